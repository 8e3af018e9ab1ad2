// client/commands/holdcmd.cpp — process holds. A hold stops the background
// processing of a document under a hold configuration until it is released;
// in the library it is a hold request (kind 64), and the document's profile
// lists its holds in the property the configuration names. The hold command
// (62) groups the selected documents by the configurations that apply to
// them and shows a dialog per group; the monitor (58) shows the requests of
// the user's configurations, filtered by configuration or by user.

#include "client/commands/holdcmd.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/session/docprofile.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/sysutil.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/plugin/vyxdmplg.h"

#include <algorithm>
#include <map>

using namespace clcmd;

namespace {

using plat::ControlKind;
namespace style = plat::style;

constexpr int kMaxSlots = 250;
constexpr int kMaxClassGroups = 250;
constexpr std::size_t kHoldListChars = 2048;
constexpr std::size_t kHolderChars = 64;
constexpr LONG kHoldCmd = 62;
constexpr LONG kHoldProduct = 9;
constexpr LONG kHeldByUser = 4;
constexpr LONG kUserKind = 31;
constexpr LONG kCfgDelete = 9;

// Request search fields.
constexpr std::size_t kSearchResultKind = 504;
constexpr std::size_t kSearchOrder = 1544;
constexpr std::size_t kSearchMode = 1840;
constexpr std::size_t kSearchFilter = 1844;
constexpr std::size_t kSearchCfgName = 1852;
constexpr std::size_t kSearchUserKind = 2560;
constexpr std::size_t kSearchUserName = 2564;
constexpr DWORD kFilterAll = 3;
constexpr DWORD kFilterByCfg = 2;
constexpr DWORD kFilterByUser = 7;
constexpr LONG kMostHolds = 1000;

// Hold request list entries (920 bytes).
constexpr std::size_t kEntrySize = 920;
constexpr std::size_t kEntryName = 0;
constexpr std::size_t kEntrySecondName = 65;
constexpr std::size_t kEntryHolderKind = 132;
constexpr std::size_t kEntryCfg = 136;
constexpr std::size_t kEntryDocId = 224;   // where the repository's hold list puts it

// Hold requests (kind 64).
constexpr std::size_t kHoldReqDocId = 500;
constexpr std::size_t kHoldReqHolder = 1144;
constexpr std::size_t kHoldReqHolderKind = 1276;
constexpr std::size_t kHoldReqCfg = 1280;

// The configuration link that asks for a configuration's classes.
constexpr std::size_t kLinkNodeCount = 764;
constexpr std::size_t kLinkParentKind = 768;
constexpr std::size_t kLinkParentName = 780;

constexpr UINT kCfgHeading = 1800;
constexpr UINT kStateHeading = 1801;
constexpr UINT kErrorCaption = 1802;
constexpr UINT kErrorText = 1803;
constexpr UINT kCaptionNoConfig = 1805;
constexpr UINT kCaptionClassBefore = 1806;
constexpr UINT kCaptionClassAfter = 1807;
constexpr UINT kCaptionGroupB = 1808;
constexpr UINT kNewText = 1810;
constexpr UINT kReleaseText = 1811;
constexpr UINT kHeldText = 1812;
constexpr UINT kFailedText = 1813;
constexpr UINT kFilterAllText = 1820;
constexpr UINT kFilterCfgText = 1821;
constexpr UINT kFilterUserText = 1822;
constexpr UINT kGroupAName = 1830;
constexpr UINT kGroupBName = 1831;

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string holdEntry(const std::string& cfg, const std::string& holder)
{
    return cfg + "(" + holder.substr(0, kHolderChars) + ")";
}

std::string cfgName(const PartialObject& p) { return fieldText(p.hdr.achName, 0, 65); }
LONG scopeOf(const PartialObject& p) { return static_cast<LONG>(wordAt(&p, kHoldCfgScope)); }

std::string docName(const DocId& id)
{
    return fieldText(&id, id.lLibType == vyxLibTypeBrixomDS ? 472 : 468, 65);
}

bool sameDoc(const DocId& a, const DocId& b)
{
    DocId x = a, y = b;
    return vyxdmobj_DocIdsAreSame(&x, &y) == 1;
}

// The classes a configuration is linked to.
std::vector<std::string> linkedClasses(const PartialObject& cfg, ClientLib* lib)
{
    std::vector<std::string> out;
    ObjectRecord link(libraryType(lib), vyxDmObjTypeCfgLink);
    if (!link)
        return out;
    setWordAt(link.get(), kLinkNodeCount, 1);
    setWordAt(link.get(), kLinkParentKind, vyxDmObjTypeHoldCfg);
    setFieldText(link.get(), kLinkParentName, 65, cfgName(cfg));
    const CacheKeys keys = cacheKeys(lib);
    utlVyxList links{};
    if (vyxcache_clientReadCfgLinksList(&links, keys.library, keys.cacheMachine, keys.soapUrl, link.get(),
                                        vyxDmObjTypeClassCfg, nullptr) == S_OK) {
        const auto* entries = static_cast<const PartialObject*>(links.pArray.get());
        for (DWORD i = 0; entries && i < links.dwNumInList; ++i)
            out.push_back(cfgName(entries[i]));
    }
    vyxdmobj_PartialObjectListFree(&links);
    return out;
}

} // namespace

namespace clcmd {

std::string holdListAdd(const std::string& list, const std::string& cfg, const std::string& holder)
{
    const std::string entry = holdEntry(cfg, holder);
    return list.empty() ? entry : list + ", " + entry;
}

std::string holdListRemove(const std::string& list, const std::string& cfg, const std::string& holder)
{
    const std::string entry = holdEntry(cfg, holder);
    std::string out;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos)
            comma = list.size();
        const std::string part = trimmed(list.substr(start, comma - start));
        start = comma + 1;
        if (part.empty() || equalsIgnoringCase(part, entry))
            continue;
        const std::string joined = out.empty() ? part : out + ", " + part;
        if (joined.size() > kHoldListChars)
            break;
        out = joined;
    }
    return out;
}

std::vector<HoldGroup> holdGroups(const utlVyxList* configs, const utlVyxList* docs, ClientLib* lib)
{
    std::vector<HoldGroup> classes;
    HoldGroup groupA, groupB, rest;
    groupA.name = rscText(kGroupAName);
    groupB.mode = HoldMode::kGroupB;
    groupB.name = rscText(kGroupBName);
    rest.mode = HoldMode::kNoConfig;
    const auto classGroup = [&](const std::string& name, bool create) -> HoldGroup* {
        for (HoldGroup& g : classes)
            if (equalsIgnoringCase(g.name, name))
                return &g;
        if (!create || classes.size() >= static_cast<std::size_t>(kMaxClassGroups))
            return nullptr;
        classes.push_back(HoldGroup{HoldMode::kClassOrAll, name, {}, {}});
        return &classes.back();
    };
    const auto* cfgs = configs ? static_cast<const PartialObject*>(configs->pArray.get()) : nullptr;
    for (DWORD i = 0; cfgs && i < configs->dwNumInList; ++i) {
        const PartialObject& cfg = cfgs[i];
        switch (scopeOf(cfg)) {
        case 1: groupA.configs.push_back(cfg); break;
        case 2:
            groupA.configs.push_back(cfg);
            groupB.configs.push_back(cfg);
            break;
        case 5: groupB.configs.push_back(cfg); break;
        case 4: groupB.configs.push_back(cfg); [[fallthrough]];
        case 3:
            for (const std::string& cls : linkedClasses(cfg, lib))
                if (HoldGroup* g = classGroup(cls, true))
                    g->configs.push_back(cfg);
            break;
        default: break;
        }
    }
    const auto* ids = docs ? static_cast<const DocId*>(docs->pArray.get()) : nullptr;
    ObjectRecord classCfg(libraryType(lib), vyxDmObjTypeClassCfg);
    const CacheKeys keys = cacheKeys(lib);
    for (DWORD i = 0; ids && i < docs->dwNumInList; ++i) {
        const std::string cls = fieldText(&ids[i], kDocClass, 65);
        const bool classified = classCfg && !cls.empty() &&
                                vyxcache_clientReadObject(classCfg.get(), keys.library, keys.cacheMachine,
                                                          keys.soapUrl, vyxDmObjTypeClassCfg, cls.c_str()) == S_OK;
        if (!classified)
            groupB.docs.push_back(ids[i]);
        else if (HoldGroup* g = classGroup(cls, false))
            g->docs.push_back(ids[i]);
        else if (!groupA.configs.empty())
            groupA.docs.push_back(ids[i]);
        else
            rest.docs.push_back(ids[i]);
    }
    std::vector<HoldGroup> out;
    for (HoldGroup& g : classes) {
        if (g.docs.empty())
            continue;
        g.configs.insert(g.configs.end(), groupA.configs.begin(), groupA.configs.end());
        out.push_back(std::move(g));
    }
    for (HoldGroup* g : {&groupA, &groupB, &rest})
        if (!g->docs.empty())
            out.push_back(std::move(*g));
    return out;
}

// ---- The dialog ------------------------------------------------------------------------------

const plat::DialogTemplate& holdTemplate()
{
    static const plat::DialogTemplate tpl{
        kHoldDialog,
        "Process Holds",
        {
            {kHoldFilterLabel, ControlKind::kStatic, "Show:"},
            {kHoldFilterKind, ControlKind::kCombo},
            {kHoldFilterValue, ControlKind::kCombo},
            {kHoldDocs, ControlKind::kListView, {}, style::kMultiSelect},
            {kHoldConfigLabel, ControlKind::kStatic, "Hold configuration:"},
            {kHoldConfig, ControlKind::kCombo},
            {kHoldDescriptionLabel, ControlKind::kStatic, "Description:"},
            {kHoldDescription, ControlKind::kEdit, {}, style::kReadOnly},
            {kHoldHold, ControlKind::kButton, "Hold"},
            {kHoldList, ControlKind::kListView, {}, style::kMultiSelect},
            {kHoldRelease, ControlKind::kButton, "Release"},
            {kHoldRefresh, ControlKind::kButton, "Refresh"},
            {kHoldReport, ControlKind::kButton, "Report"},
            {kHoldOk, ControlKind::kButton, "OK", style::kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
        }};
    return tpl;
}

HoldDialog::HoldDialog(HoldGroup group, utlVyxList* refresh, DmCmd* cmd, ClientLib* lib)
    : Dialog(holdTemplate(), resources()), group_(std::move(group)), refreshList_(refresh), cmd_(cmd), lib_(lib)
{
    if (cmd_)
        label_ = fieldText(cmd_, kCmdContextMenu, 65);
    const CacheKeys keys = cacheKeys(lib_);
    utlVyxList names{};
    if (vyxcache_clientReadNameList(&names, keys.library, keys.cacheMachine, keys.soapUrl, kUserKind, nullptr) ==
        S_OK) {
        const auto* entries = static_cast<const NameEntry*>(names.pArray.get());
        for (DWORD i = 0; entries && i < names.dwNumInList; ++i)
            users_.push_back(fieldText(entries[i].achDisplayName, 0, 257).empty()
                                 ? fieldText(entries[i].achName, 0, 257)
                                 : fieldText(entries[i].achDisplayName, 0, 257));
    }
    vyxdmobj_NameListFree(&names);
}

bool HoldDialog::onInitDialog()
{
    centerOn(owner());
    bringToTop();
    switch (group_.mode) {
    case HoldMode::kClassOrAll:
        setTitle(title() + rscText(kCaptionClassBefore) + group_.name + rscText(kCaptionClassAfter));
        break;
    case HoldMode::kGroupB: setTitle(title() + rscText(kCaptionGroupB)); break;
    case HoldMode::kNoConfig: setTitle(title() + rscText(kCaptionNoConfig)); break;
    case HoldMode::kMonitor: break;
    }
    plat::Control* combo = control(kHoldConfig);
    for (std::size_t i = 0; i < group_.configs.size(); ++i)
        combo->addItem(cfgName(group_.configs[i]), static_cast<DWORD>(i));
    if (combo->itemCount() > 0)
        combo->setSelection(0);
    setItemText(kHoldDescription,
                group_.configs.empty() ? std::string() : fieldText(&group_.configs[0], kHoldCfgDescription, 257));
    plat::Control* kinds = control(kHoldFilterKind);
    kinds->addItem(rscText(kFilterAllText), 1);
    kinds->addItem(rscText(kFilterCfgText), 2);
    kinds->addItem(rscText(kFilterUserText), 3);
    kinds->setSelection(0);

    plat::Control* docs = control(kHoldDocs);
    docs->addColumn("Document", 120);
    docs->addColumn("File", 160);
    plat::Control* holds = control(kHoldList);
    holds->addColumn(rscText(kCfgHeading), 150);
    holds->addColumn(rscText(kStateHeading), 50);
    holds->addColumn("Document", 80);
    holds->addColumn("File", 80);

    const bool monitor = group_.mode == HoldMode::kMonitor;
    for (int id : {kHoldHold, kHoldConfig, kHoldConfigLabel, kHoldDescription, kHoldDescriptionLabel})
        showControl(id, !monitor);
    for (int id : {kHoldRefresh, kHoldReport, kHoldFilterLabel, kHoldFilterKind})
        showControl(id, monitor);
    showControl(kHoldFilterValue, false);
    // The report of the hold list is the report command's.
    enableControl(kHoldReport, false);
    fillDocs();
    if (!monitor)
        refresh();
    return true;
}

void HoldDialog::fillDocs()
{
    plat::Control* list = control(kHoldDocs);
    list->clearItems();
    for (std::size_t i = 0; i < group_.docs.size(); ++i) {
        const int row = list->addItem(docName(group_.docs[i]), static_cast<DWORD>(i));
        list->setItemText(row, 1, fieldText(&group_.docs[i], offsetof(DocId, achFileName), kPathSize));
    }
}

void HoldDialog::addSlot(int row, int config, HoldState state, const std::string& holder, LONG kind)
{
    for (HoldSlot& s : slots_)
        if (s.row == row && s.config == config)
            return;
    auto free = std::find_if(slots_.begin(), slots_.end(), [](const HoldSlot& s) { return s.row < 0; });
    if (free == slots_.end()) {
        if (slots_.size() >= static_cast<std::size_t>(kMaxSlots))
            return;
        slots_.emplace_back();
        free = slots_.end() - 1;
    }
    *free = HoldSlot{row, config, state, holder.substr(0, kHolderChars), kind};
    rowSlots_.push_back(static_cast<int>(free - slots_.begin()));
    control(kHoldList)->addItem(cfgName(group_.configs[static_cast<std::size_t>(config)]));
    drawRow(static_cast<int>(rowSlots_.size()) - 1);
}

void HoldDialog::drawRow(int listRow)
{
    const HoldSlot& s = slots_[static_cast<std::size_t>(rowSlots_[static_cast<std::size_t>(listRow)])];
    UINT text = kHeldText;
    switch (s.state) {
    case HoldState::kHeld: text = kHeldText; break;
    case HoldState::kFailed: text = kFailedText; break;
    case HoldState::kNew: text = kNewText; break;
    case HoldState::kRelease: text = kReleaseText; break;
    }
    plat::Control* list = control(kHoldList);
    const DocId& doc = group_.docs[static_cast<std::size_t>(s.row)];
    list->setItemText(listRow, 0, cfgName(group_.configs[static_cast<std::size_t>(s.config)]));
    list->setItemText(listRow, 1, rscText(text));
    list->setItemText(listRow, 2, docName(doc));
    list->setItemText(listRow, 3, fieldText(&doc, offsetof(DocId, achFileName), kPathSize));
}

void HoldDialog::redraw()
{
    for (std::size_t i = 0; i < rowSlots_.size(); ++i)
        drawRow(static_cast<int>(i));
}

void HoldDialog::refresh()
{
    const bool monitor = group_.mode == HoldMode::kMonitor;
    if (monitor) {
        slots_.clear();
        rowSlots_.clear();
        control(kHoldList)->clearItems();
        group_.docs.clear();
    }
    ObjectRecord s(libraryType(lib_), vyxDmObjTypeVyxSearch);
    if (!s)
        return;
    auto* search = reinterpret_cast<VyxSearch*>(s.get());
    search->lSearchType = 1;
    search->lObjKind = vyxDmObjTypeHoldRequest;
    search->lLimit2 = kMostHolds;
    setWordAt(search, kSearchResultKind, 7);
    setWordAt(search, kSearchOrder, 0);
    setWordAt(search, kSearchMode, 7);
    setWordAt(search, 2824, 0);
    setWordAt(search, 2828, 1);
    setWordAt(search, 2832, 1);
    DWORD filter = kFilterAll;
    const plat::Control* kinds = control(kHoldFilterKind);
    const plat::Control* value = control(kHoldFilterValue);
    const DWORD kind = monitor && kinds->selection() >= 0 ? kinds->itemData(kinds->selection()) : 1;
    if (kind == 2 && value->selection() >= 0) {
        filter = kFilterByCfg;
        setFieldText(search, kSearchCfgName, 65, value->itemText(value->selection()));
    } else if (kind == 3 && value->selection() >= 0) {
        filter = kFilterByUser;
        setWordAt(search, kSearchUserKind, 4);
        setFieldText(search, kSearchUserName, 65, value->itemText(value->selection()));
    }
    setWordAt(search, kSearchFilter, filter);
    utlVyxList found{};
    if (vyxlbcmd_cmdProcessCfgSearch(&found, search, handle(), lib_) != S_OK) {
        vyxdmobj_HoldRequestObjectListFree(&found);
        return;
    }
    struct Found {
        int config;
        DocId doc;
        std::string holder;
        LONG kind;
    };
    std::vector<Found> counted;
    for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&found, kEntrySize); ++i) {
        const auto* entry = static_cast<const BYTE*>(vyxutil_utlVyxListItem(&found, i, kEntrySize));
        const std::string cfg = fieldText(entry, kEntryCfg, 65);
        int config = -1;
        for (std::size_t c = 0; c < group_.configs.size() && config < 0; ++c)
            if (equalsIgnoringCase(cfgName(group_.configs[c]), cfg))
                config = static_cast<int>(c);
        if (config < 0)
            continue;
        Found f{config, {}, {}, static_cast<LONG>(wordAt(entry, kEntryHolderKind))};
        std::memcpy(&f.doc, entry + kEntryDocId, sizeof f.doc);
        f.holder = fieldText(entry, f.kind == kHeldByUser ? kEntryName : kEntrySecondName, 65);
        counted.push_back(f);
    }
    vyxdmobj_HoldRequestObjectListFree(&found);
    if (monitor) {
        for (const Found& f : counted)
            if (std::none_of(group_.docs.begin(), group_.docs.end(), [&](const DocId& d) { return sameDoc(d, f.doc); }))
                group_.docs.push_back(f.doc);
        fillDocs();
    }
    for (const Found& f : counted) {
        for (std::size_t row = 0; row < group_.docs.size(); ++row)
            if (sameDoc(group_.docs[row], f.doc)) {
                addSlot(static_cast<int>(row), f.config, HoldState::kHeld, f.holder, f.kind);
                break;
            }
    }
}

void HoldDialog::hold()
{
    const plat::Control* combo = control(kHoldConfig);
    if (combo->selection() < 0)
        return;
    const int config = static_cast<int>(combo->itemData(combo->selection()));
    const std::vector<int> rows = control(kHoldDocs)->selectedItems();
    if (rows.empty() || rows.size() > group_.docs.size())
        return;
    std::string user, group;
    sessionUserAndGroup(lib_, kHolderChars, user, group);
    for (int row : rows)
        addSlot(static_cast<int>(control(kHoldDocs)->itemData(row)), config, HoldState::kNew, user, kHeldByUser);
}

void HoldDialog::release()
{
    plat::Control* list = control(kHoldList);
    std::vector<int> rows = list->selectedItems();
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows) {
        HoldSlot& s = slots_[static_cast<std::size_t>(rowSlots_[static_cast<std::size_t>(row)])];
        if (s.state == HoldState::kHeld) {
            s.state = HoldState::kRelease;
        } else if (s.state == HoldState::kRelease) {
            s.state = HoldState::kHeld;
        } else if (s.state == HoldState::kNew) {
            s = HoldSlot{};
            list->deleteItem(row);
            rowSlots_.erase(rowSlots_.begin() + row);
        }
    }
    redraw();
}

void HoldDialog::editHoldList(const DocId& doc, int config, const std::string& holder, bool adding)
{
    const std::string property = fieldText(&group_.configs[static_cast<std::size_t>(config)], kHoldCfgProperty, 65);
    if (property.empty())
        return;
    ObjectRecord profile(libraryType(lib_), vyxDmObjTypeDocProfile);
    CommandRecord data(libraryType(lib_), 216);
    if (!profile || !data)
        return;
    DocId id = doc;
    if (vyxutilcmd_getDocumentData(&id, nullptr, nullptr, profile.get(), nullptr, handle(), lib_) != S_OK)
        return;
    char value[kHoldListChars + 1] = {};
    vyxdmobj_DocProfileGetAttrValue(value, sizeof value, property.c_str(), profile.get());
    const std::string cfg = cfgName(group_.configs[static_cast<std::size_t>(config)]);
    const std::string changed = adding ? holdListAdd(value, cfg, holder) : holdListRemove(value, cfg, holder);
    vyxdmobj_DocProfileSetAttrValue(changed.c_str(), property.c_str(), profile.get());
    vyxdmobj_DocProfileSetAttrApplyFlag(profile.get(), 1, property.c_str());
    data.get()->pProfile = plat::Slot<DmObj>::adopt(profile.get());
    std::memcpy(textAt(data.get(), kCmdDocArea), &id, sizeof id);
    vyxlbcmd_cmdProcessDocumentDataCmd(&id, data.get(), 5, 1, 0, 1, handle(), lib_);
    data.get()->pProfile.release();
    if (refreshList_)
        vyxdmobj_DocIdListAddObject(refreshList_, &id);
}

bool HoldDialog::process()
{
    std::string user, group;
    sessionUserAndGroup(lib_, kHolderChars, user, group);
    // New holds, a library call per configuration.
    for (std::size_t c = 0; c < group_.configs.size(); ++c) {
        utlVyxList docs{};
        std::vector<std::size_t> slotOf;
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].row >= 0 && slots_[i].state == HoldState::kNew && slots_[i].config == static_cast<int>(c)) {
                vyxdmobj_DocIdListAddObject(&docs, &group_.docs[static_cast<std::size_t>(slots_[i].row)]);
                slotOf.push_back(i);
            }
        }
        if (slotOf.empty())
            continue;
        CommandRecord cmd(libraryType(lib_), kHoldCmd);
        HRESULT hr = E_OUTOFMEMORY;
        if (cmd) {
            setFieldText(cmd.get(), kCmdData1, 65, cfgName(group_.configs[c]));
            hr = vyxlbcmd_cmdProcessDocumentCmd(&docs, cmd.get(), nullptr, 1, handle(), lib_);
        }
        const auto* back = static_cast<const DocId*>(docs.pArray.get());
        for (std::size_t k = 0; k < slotOf.size(); ++k) {
            HoldSlot& s = slots_[slotOf[k]];
            const bool held = hr == S_OK && back && k < docs.dwNumInList && wordAt(&back[k], kDocStatus) == 0;
            s.state = held ? HoldState::kHeld : HoldState::kFailed;
            if (held)
                editHoldList(group_.docs[static_cast<std::size_t>(s.row)], s.config, user, true);
        }
        vyxdmobj_DocIdListFree(&docs);
    }
    // Releases, one request at a time.
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        HoldSlot& s = slots_[i];
        if (s.row < 0 || s.state != HoldState::kRelease)
            continue;
        ObjectRecord request(libraryType(lib_), vyxDmObjTypeHoldRequest);
        ObjectRecord command(libraryType(lib_), vyxDmObjTypeCfgCmd);
        HRESULT hr = E_OUTOFMEMORY;
        if (request && command) {
            const DocId& doc = group_.docs[static_cast<std::size_t>(s.row)];
            std::memcpy(reinterpret_cast<BYTE*>(request.get()) + kHoldReqDocId, &doc, sizeof doc);
            setFieldText(request.get(), kHoldReqCfg, 65, cfgName(group_.configs[static_cast<std::size_t>(s.config)]));
            setWordAt(request.get(), kHoldReqHolderKind, static_cast<DWORD>(s.holderKind));
            setFieldText(request.get(), kHoldReqHolder, 65, s.holder);
            setWordAt(command.get(), kCfgCmdOperation, kCfgDelete);
            hr = vyxlbcmd_cmdProcessCfgCmd(request.get(), reinterpret_cast<CfgCmd*>(command.get()), handle(), lib_);
        }
        if (hr != S_OK) {
            s.state = HoldState::kFailed;
            continue;
        }
        editHoldList(group_.docs[static_cast<std::size_t>(s.row)], s.config, s.holder, false);
        const auto row = std::find(rowSlots_.begin(), rowSlots_.end(), static_cast<int>(i));
        if (row != rowSlots_.end()) {
            control(kHoldList)->deleteItem(static_cast<int>(row - rowSlots_.begin()));
            rowSlots_.erase(row);
        }
        s = HoldSlot{};
    }
    const bool failed = std::any_of(slots_.begin(), slots_.end(),
                                    [](const HoldSlot& s) { return s.row >= 0 && s.state == HoldState::kFailed; });
    redraw();
    return !failed;
}

void HoldDialog::filterKindChosen()
{
    const plat::Control* kinds = control(kHoldFilterKind);
    const DWORD kind = kinds->selection() >= 0 ? kinds->itemData(kinds->selection()) : 1;
    plat::Control* value = control(kHoldFilterValue);
    value->clearItems();
    showControl(kHoldFilterValue, kind != 1);
    if (kind == 2)
        for (const PartialObject& c : group_.configs)
            value->addItem(cfgName(c));
    else if (kind == 3)
        for (const std::string& u : users_)
            value->addItem(u);
    if (value->itemCount() > 0)
        value->setSelection(0);
}

void HoldDialog::onEvent(const plat::ControlEvent& event)
{
    using E = plat::ControlEvent;
    if (event.controlId == kHoldConfig && event.kind == E::kSelectionChanged) {
        const plat::Control* combo = control(kHoldConfig);
        if (combo->selection() >= 0)
            setItemText(kHoldDescription, fieldText(&group_.configs[combo->itemData(combo->selection())],
                                                    kHoldCfgDescription, 257));
        return;
    }
    if (event.controlId == kHoldFilterKind && event.kind == E::kSelectionChanged) {
        filterKindChosen();
        return;
    }
    if (event.controlId == kHoldDocs && event.kind == E::kRightClicked) {
        const std::vector<int> rows = control(kHoldDocs)->selectedItems();
        if (rows.empty() || label_.empty())
            return;
        utlVyxList chosen{};
        for (int row : rows)
            vyxdmobj_DocIdListAddObject(&chosen, &group_.docs[control(kHoldDocs)->itemData(row)]);
        const VyxPoint point{rect().x, rect().y};
        vyxDmDialogPopupMenu(&point, label_.c_str(), kHoldCmd, &chosen, handle(), lib_);
        vyxdmobj_DocIdListFree(&chosen);
        return;
    }
    Dialog::onEvent(event);
}

void HoldDialog::onCommand(UINT id)
{
    switch (id) {
    case kHoldHold: hold(); break;
    case kHoldRelease: release(); break;
    case kHoldRefresh: refresh(); break;
    case kHoldOk: {
        HCURSOR saved{};
        vyxutil_utlSetWaitCursor(1, owner(), &saved);
        const bool done = process();
        vyxutil_utlSetWaitCursor(0, owner(), &saved);
        if (done)
            endDialog(plat::IDOK);
        else
            vyxdmmsg_dialogsDisplayError(owner(), resources(), 0, kErrorCaption, kErrorText);
        break;
    }
    default: Dialog::onCommand(id);
    }
}

} // namespace clcmd

namespace clcmd {

HRESULT runHoldDialogs(utlVyxList* refresh, utlVyxList* docIds, DmCmd* cmd, HWND window, ClientLib* lib)
{
    CacheKeys keys = cacheKeys(lib);
    const std::string cacheMachine = keys.cacheMachine && *keys.cacheMachine
                                         ? std::string(keys.cacheMachine)
                                         : fieldText(lib->session.achServerCacheMachine, 0, 65);
    std::string user, group;
    sessionUserAndGroup(lib, 64, user, group);
    utlVyxList configs{};
    vyxcache_clientReadUserGroupHoldCfgList(&configs, keys.library, cacheMachine.c_str(), keys.soapUrl,
                                            user.c_str(), group.c_str());
    if (docIds && docIds->dwNumInList > 0) {
        for (HoldGroup& g : holdGroups(&configs, docIds, lib)) {
            HoldDialog dialog(std::move(g), refresh, cmd, lib);
            dialog.doModal(window);
        }
    } else {
        HoldGroup monitor;
        monitor.mode = HoldMode::kMonitor;
        const auto* cfgs = static_cast<const PartialObject*>(configs.pArray.get());
        for (DWORD i = 0; cfgs && i < configs.dwNumInList; ++i)
            monitor.configs.push_back(cfgs[i]);
        HoldDialog dialog(std::move(monitor), refresh, cmd, lib);
        dialog.doModal(window);
    }
    vyxdmobj_PartialObjectListFree(&configs);
    return S_OK;
}

} // namespace clcmd

HRESULT vyxprocessholdcmd_cmdProcessHold(utlVyxList* refresh, utlVyxList* docIds, DmCmd* cmd, HWND parent,
                                         ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxprocessholdcmd_cmdProcessHold");
    if (!lib)
        return E_FAIL;
    const HWND window = ownerOr(parent);
    // The hold monitors of the process configuration editors come with the product.
    if (vyxdmplg_processPluginProduct(kHoldProduct, lib, 1, 1, 0, 0, 1, window) != S_OK)
        return E_FAIL;
    return runHoldDialogs(refresh, docIds, cmd, window, lib);
}
