// viewer/engines/manager/configure.cpp — the engine configure dialog: the
// loaded and the known engines, moved between two lists, and on OK the
// engine list rewritten and the server's engines brought into line with it.

#include "platform/filedialog.h"
#include "platform/file.h"
#include "platform/messagebox.h"
#include "platform/profile.h"
#include "platform/window.h"
#include "viewer/engines/manager/manager.h"

#include <algorithm>
#include <cstdlib>
#include <strings.h>

namespace qzimg {

namespace {

constexpr UINT kConfigureTemplate = 2000;
constexpr int kAvailable = 1190;
constexpr int kLoaded = 1191;
constexpr int kAddButton = 1192;
constexpr int kRemoveButton = 1193;
constexpr int kDeleteButton = 1194;
constexpr int kSearchButton = 1197;
constexpr int kBrowseButton = 1111;
constexpr int kConfigureButton = 1207;
constexpr int kHelpButton = 1113;
constexpr int kTitleText = 1198;
constexpr int kPathEdit = 1008;
constexpr int kTitleLabel = 1200;
constexpr int kPathLabel = 1201;

constexpr unsigned kCaption = 20002;
constexpr unsigned kAvailableMissing = 20005;
constexpr unsigned kLoadedMissing = 20006;
constexpr unsigned kDuplicate = 20007;
constexpr unsigned kAlreadyLoaded = 20008;
constexpr unsigned kInUse = 20009;
constexpr unsigned kNotPlugin = 20010;
constexpr unsigned kOutOfMemoryText = 204;
constexpr unsigned kBrowseTitle = 11118;
constexpr std::int32_t kConfigCapability = 3001;

const plat::DialogTemplate& configureTemplate()
{
    using plat::ControlKind;
    static const plat::DialogTemplate t{
        kConfigureTemplate, "Configure Engines", {
            {1195, ControlKind::kStatic, "Available engines:", 0, 2011},
            {kAvailable, ControlKind::kListBox},
            {1196, ControlKind::kStatic, "Loaded engines:", 0, 2012},
            {kLoaded, ControlKind::kListBox},
            {kTitleLabel, ControlKind::kStatic, "Engine:", 0, 2013},
            {kTitleText, ControlKind::kStatic},
            {kPathLabel, ControlKind::kStatic, "Path:", 0, 2014},
            {kPathEdit, ControlKind::kEdit},
            {kAddButton, ControlKind::kButton, "&Load", 0, 2015},
            {kRemoveButton, ControlKind::kButton, "&Unload", 0, 2016},
            {kDeleteButton, ControlKind::kButton, "&Delete", 0, 2017},
            {kSearchButton, ControlKind::kButton, "&Search", 0, 2018},
            {kBrowseButton, ControlKind::kButton, "&Browse...", 0, 2019},
            {kConfigureButton, ControlKind::kButton, "&Configure...", 0, 2020},
            {kHelpButton, ControlKind::kButton, "&Help", 0, 2021},
            {plat::IDOK, ControlKind::kButton, "OK", plat::style::kDefaultButton, 2005},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel", 0, 2006},
        }, 2000};
    return t;
}

struct CEngineEntry {
    std::string title;
    std::string path;
};

bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Same title or same path, ignoring case.
bool matchesAny(const std::vector<CEngineEntry>& list, const CEngineEntry& e)
{
    return std::any_of(list.begin(), list.end(), [&](const CEngineEntry& o) {
        return sameIgnoringCase(o.title, e.title) || sameIgnoringCase(o.path, e.path);
    });
}

bool fileExists(const std::string& path)
{
    plat::FileStatus status;
    return plat::fileStatus(path, &status) == 0;
}

std::string managerFolder()
{
    const std::string self = plat::moduleFileName(plat::moduleOfAddress(reinterpret_cast<const void*>(&managerFolder)));
    const std::size_t cut = self.find_last_of('/');
    return cut == std::string::npos ? plat::moduleFolder() : self.substr(0, cut);
}

class CConfigureDlg : public plat::Dialog {
public:
    explicit CConfigureDlg(CqzImgServer* server) : Dialog(configureTemplate(), languageLibrary()), server_(server) {}

protected:
    bool onInitDialog() override
    {
        enableControl(kHelpButton, false);
        control(kPathEdit)->setTextLimit(256);
        // Room for the row of nine buttons.
        Window::move(plat::Rect{rect().x, rect().y, std::max(rect().width, 880), std::max(rect().height, 420)});
        const IniNames names = iniNames();
        for (int k = 1; k <= server_->enginesTotal; ++k) {
            if (k <= server_->loaded()) {
                CqzImgEngine* e = server_->engine(k);
                CEngineEntry entry{e->title, e->path};
                if (!matchesAny(loaded_, entry))
                    loaded_.push_back(entry);
                continue;
            }
            char number[32] = {};
            plat::profileGetString(names.section.c_str(), formatNumber(names.engineKey, k).c_str(), "0", number,
                                   sizeof number, names.file.c_str());
            char path[260] = {};
            plat::profileGetString(formatNumber(names.engineSection, std::atoi(number)).c_str(),
                                   names.fileName.c_str(), "", path, sizeof path, names.file.c_str());
            CEngineEntry entry{engineTitle(path, 256), path};
            if (!entry.title.empty() && !entry.path.empty() && !matchesAny(loaded_, entry) &&
                !matchesAny(available_, entry))
                available_.push_back(entry);
        }
        fill(kLoaded);
        fill(kAvailable);
        if (available_.empty())
            search();
        if (!available_.empty()) {
            control(kAvailable)->setSelection(0);
            showEntry(kAvailable, 0);
        }
        enableControl(kConfigureButton, false);
        setFocus(kAvailable);
        return false;
    }

    void onEvent(const plat::ControlEvent& e) override
    {
        if ((e.controlId == kAvailable || e.controlId == kLoaded) && e.kind == plat::ControlEvent::kFocusGained) {
            focusList(e.controlId);
            return;
        }
        if ((e.controlId == kAvailable || e.controlId == kLoaded) &&
            e.kind == plat::ControlEvent::kSelectionChanged) {
            const int index = control(e.controlId)->selection();
            if (index != remembered(e.controlId)) {
                remembered(e.controlId) = index;
                showEntry(e.controlId, index);
            }
            return;
        }
        if (e.controlId == kPathEdit && e.kind == plat::ControlEvent::kTextChanged) {
            if (!selfWrite_) {
                std::vector<CEngineEntry>& list = entries(current_);
                const int index = control(current_)->selection();
                if (index >= 0 && index < static_cast<int>(list.size()))
                    list[static_cast<std::size_t>(index)].path = itemText(kPathEdit);
            }
            return;
        }
        Dialog::onEvent(e);
    }

    void onCommand(UINT id) override
    {
        switch (id) {
        case kAddButton: moveEntry(kAvailable, kLoaded); return;
        case kRemoveButton: moveEntry(kLoaded, kAvailable); return;
        case kDeleteButton: deleteEntry(); return;
        case kSearchButton:
            search();
            focusList(kAvailable);
            keepFocus(kAvailable);
            return;
        case kBrowseButton: browse(); return;
        case kConfigureButton: configureEngine(); return;
        case kHelpButton: return;
        default: Dialog::onCommand(id);
        }
    }

    void onOK() override
    {
        for (int i = static_cast<int>(available_.size()) - 1; i >= 0; --i) {
            const CEngineEntry& e = available_[static_cast<std::size_t>(i)];
            if (fileExists(e.path))
                continue;
            if (box(formatText(formatString(kAvailableMissing, "s"), e.path.c_str()),
                    plat::MB_YESNO | plat::MB_ICONQUESTION) == plat::IDYES) {
                pointAt(kAvailable, i);
                return;
            }
        }
        for (int i = static_cast<int>(loaded_.size()) - 1; i >= 0; --i) {
            const CEngineEntry& e = loaded_[static_cast<std::size_t>(i)];
            if (fileExists(e.path))
                continue;
            box(formatText(formatString(kLoadedMissing, "s"), e.path.c_str()), plat::MB_OK | plat::MB_ICONWARNING);
            pointAt(kLoaded, i);
            return;
        }
        rewriteIni();
        // Engines the list no longer holds go first, from the highest number down.
        for (int n = server_->loaded(); n >= 1; --n) {
            CqzImgEngine* e = server_->engine(n);
            const bool kept = std::any_of(loaded_.begin(), loaded_.end(), [&](const CEngineEntry& l) {
                return sameIgnoringCase(l.title, e->title) && sameIgnoringCase(l.path, e->path);
            });
            if (!kept)
                server_->engines.erase(server_->engines.begin() + (n - 1));
        }
        server_->renumber();
        const int total = static_cast<int>(loaded_.size() + available_.size());
        for (std::size_t i = 0; i < loaded_.size(); ++i) {
            const CEngineEntry& l = loaded_[i];
            auto& engines = server_->engines;
            auto it = std::find_if(engines.begin(), engines.end(), [&](const std::unique_ptr<CqzImgEngine>& e) {
                return sameIgnoringCase(l.title, e->title) && sameIgnoringCase(l.path, e->path);
            });
            if (it != engines.end()) {
                const std::size_t from = static_cast<std::size_t>(it - engines.begin());
                const std::size_t to = std::min(i, engines.size() - 1);
                if (from > to)
                    std::rotate(engines.begin() + static_cast<std::ptrdiff_t>(to), it, it + 1);
                else if (from < to)
                    std::rotate(it, it + 1, engines.begin() + static_cast<std::ptrdiff_t>(to) + 1);
                engines[to]->section = static_cast<std::uint16_t>(i + 1);
                server_->renumber();
                continue;
            }
            const int before = server_->loaded();
            const int r = server_->loadEngine(static_cast<int>(i + 1), static_cast<int>(i + 1), false,
                                              static_cast<int>(loaded_.size()), false);
            if (r < 0 || server_->loaded() == before) {
                if (const ErrorRecord* record = errorRecordOf(server_); record && record->code != 0)
                    box(errorText(server_, record->code), plat::MB_OK | plat::MB_ICONWARNING);
                endDialog(plat::IDCANCEL);
                return;
            }
        }
        server_->enginesTotal = total;
        endDialog(plat::IDOK);
    }

private:
    std::vector<CEngineEntry>& entries(int list) { return list == kLoaded ? loaded_ : available_; }
    int& remembered(int list) { return list == kLoaded ? loadedSelection_ : availableSelection_; }

    int box(const std::string& text, UINT type) { return plat::messageBox(handle(), text, rs(kCaption), type); }

    void fill(int list)
    {
        plat::Control* c = control(list);
        c->clearItems();
        for (const CEngineEntry& e : entries(list))
            c->addItem(e.title);
    }

    void writePath(const std::string& text)
    {
        selfWrite_ = true;
        setItemText(kPathEdit, text);
        selfWrite_ = false;
    }

    void focusList(int list)
    {
        current_ = list;
        control(list == kLoaded ? kAvailable : kLoaded)->setSelection(-1);
        const bool has = !entries(list).empty();
        enableControl(kAddButton, list == kAvailable && has);
        enableControl(kDeleteButton, list == kAvailable && has);
        enableControl(kRemoveButton, list == kLoaded && has);
        for (int id : {kTitleText, kPathEdit, kTitleLabel, kPathLabel})
            enableControl(id, has);
        const int index = remembered(list);
        if (has && index >= 0 && index < static_cast<int>(entries(list).size())) {
            control(list)->setSelection(index);
            showEntry(list, index);
        } else {
            setItemText(kTitleText, "");
            writePath("");
            enableControl(kConfigureButton, false);
        }
    }

    void showEntry(int list, int index)
    {
        const std::vector<CEngineEntry>& l = entries(list);
        if (index < 0 || index >= static_cast<int>(l.size()))
            return;
        const CEngineEntry& e = l[static_cast<std::size_t>(index)];
        setItemText(kTitleText, e.title);
        writePath(e.path);
        bool configurable = false;
        for (auto& engine : server_->engines) {
            if (engine->title == e.title) {
                Resolved r;
                r.server = server_;
                configurable = dispatchGet(r, QZENG_GET_CAPS, engine->number,
                                           reinterpret_cast<void*>(std::intptr_t{kConfigCapability})) != 0;
                break;
            }
        }
        enableControl(kConfigureButton, configurable);
    }

    // The focus returns to the list when the control that had it went disabled.
    void keepFocus(int list)
    {
        const plat::Control* focused = control(focus());
        if (!focused || !focused->isEnabled())
            setFocus(list);
    }

    void moveEntry(int from, int to)
    {
        std::vector<CEngineEntry>& source = entries(from);
        std::vector<CEngineEntry>& target = entries(to);
        const int index = control(from)->selection();
        if (index < 0 || index >= static_cast<int>(source.size()))
            return;
        const CEngineEntry entry = source[static_cast<std::size_t>(index)];
        if (from == kLoaded) {
            if (engineInUse(entry)) {
                box(rs(kInUse), plat::MB_OK);
                return;
            }
            if (matchesAny(target, entry)) {
                box(rs(kDuplicate), plat::MB_OK);
                return;
            }
        } else if (matchesAny(target, entry)) {
            box(rs(kAlreadyLoaded), plat::MB_OK);
            return;
        }
        target.push_back(entry);
        source.erase(source.begin() + index);
        fill(from);
        fill(to);
        remembered(to) = static_cast<int>(target.size()) - 1;
        if (source.empty()) {
            remembered(from) = -1;
            focusList(to);
            keepFocus(to);
            return;
        }
        const int next = std::min(index, static_cast<int>(source.size()) - 1);
        remembered(from) = next;
        focusList(from);
        keepFocus(from);
    }

    bool engineInUse(const CEngineEntry& entry) const
    {
        for (auto& doc : documentList())
            for (auto& ed : doc->engDocs)
                if (CqzImgEngine* e = ed->engine(); e && e->title == entry.title && e->path == entry.path)
                    return true;
        return false;
    }

    void search()
    {
        for (auto& [title, path] : scanPlugins(managerFolder())) {
            CEngineEntry entry{title, path};
            if (!matchesAny(loaded_, entry) && !matchesAny(available_, entry))
                available_.push_back(entry);
        }
        fill(kAvailable);
    }

    void deleteEntry()
    {
        const int index = control(kAvailable)->selection();
        if (index < 0 || index >= static_cast<int>(available_.size()))
            return;
        available_.erase(available_.begin() + index);
        fill(kAvailable);
        if (!available_.empty()) {
            availableSelection_ = std::min(index, static_cast<int>(available_.size()) - 1);
            focusList(kAvailable);
        } else {
            availableSelection_ = -1;
            focusList(kLoaded);
            keepFocus(kLoaded);
        }
    }

    void browse()
    {
        plat::FileDialogRequest request;
        request.flags = plat::OFN_HIDEREADONLY | plat::OFN_FILEMUSTEXIST;
        request.title = rs(kBrowseTitle);
        request.filters = plat::fileFiltersFromBarList(rs(20022));
        for (;;) {
            plat::FileDialogResult result;
            if (!plat::showFileDialog(handle(), request, result) || result.paths.empty())
                return;
            CEngineEntry entry;
            try {
                entry = {engineTitle(result.paths[0], 256), result.paths[0]};
            } catch (const std::bad_alloc&) {
                box(rs(kOutOfMemoryText), plat::MB_OK);
                continue;
            }
            if (entry.title.empty()) {
                box(rs(kNotPlugin), plat::MB_OK);
                continue;
            }
            if (matchesAny(loaded_, entry) || matchesAny(available_, entry)) {
                box(rs(kDuplicate), plat::MB_OK);
                continue;
            }
            available_.push_back(entry);
            fill(kAvailable);
            if (availableSelection_ < 0)
                availableSelection_ = 0;
            return;
        }
    }

    void configureEngine()
    {
        int list = kLoaded;
        int index = control(kLoaded)->selection();
        if (index < 0) {
            list = kAvailable;
            index = control(kAvailable)->selection();
        }
        if (index < 0 || index >= static_cast<int>(entries(list).size()))
            return;
        const std::string& title = entries(list)[static_cast<std::size_t>(index)].title;
        int number = 0;
        for (auto& e : server_->engines)
            if (e->title == title)
                number = e->number;
        Resolved r;
        r.server = server_;
        dispatchDo(r, QZENG_DO_CONFIGURE, number, reinterpret_cast<void*>(std::uintptr_t{handle().id}));
    }

    void pointAt(int list, int index)
    {
        remembered(list) = index;
        setFocus(list);
        control(list)->setSelection(index);
        showEntry(list, index);
        setFocus(kPathEdit);
    }

    void rewriteIni()
    {
        const IniNames names = iniNames();
        plat::profileWriteString(names.section.c_str(), nullptr, nullptr, names.file.c_str());
        for (int t = 1; t <= server_->enginesTotal; ++t)
            plat::profileWriteString(formatNumber(names.engineSection, t).c_str(), nullptr, nullptr,
                                     names.file.c_str());
        std::vector<const CEngineEntry*> all;
        for (const CEngineEntry& e : loaded_)
            all.push_back(&e);
        for (const CEngineEntry& e : available_)
            all.push_back(&e);
        std::vector<plat::ProfileWrite> writes;
        writes.push_back({names.section, names.total, std::to_string(all.size())});
        writes.push_back({names.section, names.toLoad, std::to_string(loaded_.size())});
        for (std::size_t i = 1; i <= all.size(); ++i)
            writes.push_back({names.section, formatNumber(names.engineKey, static_cast<long>(i)), std::to_string(i)});
        for (std::size_t i = 1; i <= all.size(); ++i)
            writes.push_back({formatNumber(names.engineSection, static_cast<long>(i)), names.fileName, all[i - 1]->path});
        plat::profileWriteStrings(writes, names.file.c_str());
    }

    CqzImgServer* server_;
    std::vector<CEngineEntry> available_;
    std::vector<CEngineEntry> loaded_;
    int availableSelection_ = 0;
    int loadedSelection_ = 0;
    int current_ = kAvailable;
    bool selfWrite_ = false;
};

} // namespace

int runConfigureDialog(CqzImgServer* server, std::uint32_t parent)
{
    if (!languageLibrary()) {
        recordError(server, kErrNoMemory, whereClass("CConfigureDlg", "Configure"));
        return -1;
    }
    CConfigureDlg dialog(server);
    const plat::WindowHandle owner{parent};
    const int result = dialog.doModal(plat::isWindow(owner) ? owner : plat::WindowHandle{});
    return result == plat::kDialogFailed ? -1 : result;
}

} // namespace qzimg
