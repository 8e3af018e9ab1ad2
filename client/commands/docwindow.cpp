// client/commands/docwindow.cpp — the document window of a library: a list of
// documents and the thumbnail of the selected one, whole or by tiles.

#include "client/commands/docwindow.h"

#include "core/objects/lists/typedlists.h"
#include "core/util/archive.h"
#include "core/util/filedir.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/libmg.h"
#include "platform/asciitext.h"
#include "platform/module.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

using namespace clcmd;
using plat::ControlKind;
namespace style = plat::style;
namespace fs = std::filesystem;

namespace {

// ---- The window -------------------------------------------------------------------------------

constexpr LONG kThumbnailCmd = 52;
constexpr DWORD kThumbnailKind = 2;
constexpr DWORD kThumbnailResolution = 20;
constexpr UINT kStatusOneDocument = 7001;
constexpr UINT kStatusOneOf = 7002;
constexpr UINT kStatusRange = 7003;
constexpr LONG kPickFromDesktop = 0x301;
constexpr LONG kMostFromDesktop = 100;
constexpr int kTilesOfLevel[] = {1, 4, 9, 16};
constexpr int kFirstButtonOfLevel[] = {kDocWindowWholePage, 7016, 7020, 7029};
constexpr int kLastButton = 7044;
constexpr int kPreviewWidth = 300;
constexpr int kPreviewHeight = 200;
constexpr int kWindowMargin = 5;
constexpr int kWindowRow = 25;
constexpr int kListWidth = 320;
constexpr int kTileButton = 34;

// The document windows of this process by library name; a window closed by
// the user is deleted at the next look.
std::map<std::string, std::unique_ptr<DocWindow>>& openWindows()
{
    static std::map<std::string, std::unique_ptr<DocWindow>> windows;
    return windows;
}

void forgetClosedWindows()
{
    auto& windows = openWindows();
    for (auto it = windows.begin(); it != windows.end();)
        it = it->second->exists() ? std::next(it) : windows.erase(it);
}

std::string titleOf(const char* library)
{
    return rscText(kDocWindowDialog, {library ? library : ""}).substr(0, 255);
}

const plat::DialogTemplate& docWindowTemplate()
{
    static const plat::DialogTemplate tpl = [] {
        std::vector<plat::ControlTemplate> controls = {
            {kDocWindowList, ControlKind::kListView},
            {kDocWindowClear, ControlKind::kButton, "Clear"},
            {kDocWindowVersion, ControlKind::kButton, "Version"},
            {kDocWindowAdd, ControlKind::kButton, "Add"},
            {kDocWindowVersionLabel, ControlKind::kStatic, "Version:"},
            {kDocWindowVersionNumber, ControlKind::kEdit, {}, style::kNumber},
            {kDocWindowVersionSpin, ControlKind::kSpin},
            {kDocWindowPreview, ControlKind::kStatic},
            {kDocWindowNoThumbnail, ControlKind::kStatic, "No thumbnail"},
            {kDocWindowWholePage, ControlKind::kButton, "Page", style::kHidden},
        };
        for (int id = kDocWindowFirstTile; id <= kLastButton; ++id) {
            int level = 3;
            while (level > 1 && id < kFirstButtonOfLevel[level])
                --level;
            controls.push_back({id, ControlKind::kButton, std::to_string(id - kFirstButtonOfLevel[level] + 1),
                                style::kHidden});
        }
        return plat::DialogTemplate{kDocWindowDialog, "Documents", std::move(controls), 0, true};
    }();
    return tpl;
}

} // namespace

namespace clcmd {

int thumbnailButton(int level, int tile) noexcept
{
    if (level == 0)
        return kDocWindowWholePage;
    if (level < 1 || level > 3 || tile < 1 || tile > kTilesOfLevel[level])
        return 0;
    return kFirstButtonOfLevel[level] + tile - 1;
}

// ---- DocWindow -------------------------------------------------------------------------------

DocWindow::DocWindow(const ClientLib* lib, const DmCmd* cmd)
    : Dialog(docWindowTemplate(), resources()), cmd_(sizeof(DmCmd), 0)
{
    vyxdmobj_ClientLibCopy(&lib_, lib);
    if (cmd) {
        std::memcpy(cmd_.data(), cmd, sizeof(DmCmd));
        menuName_ = fieldText(cmd, kCmdContextMenu, 72);
    }
    libraryName_ = lib_.session.hdr.achName;
    setPlacesControls(true);
}

DocWindow::~DocWindow()
{
    destroy();
    if (previewImages_)
        plat::destroyImageList(previewImages_);
    vyxdmobj_ClientLibFree(&lib_);
}

void DocWindow::onDestroy()
{
    // The thumbnails go with the window.
    if (!folder_.empty())
        vyxutil_fileDeleteDirAndAllFiles(folder_.c_str());
    folder_.clear();
    docs_.clear();
}

bool DocWindow::onInitDialog()
{
    setTitle(titleOf(libraryName_.c_str()));
    plat::Control* list = control(kDocWindowList);
    list->setStyle(style::kMultiSelect, true);
    for (const auto& [title, width] : {std::pair{"Document", 150}, std::pair{"Class", 80}, std::pair{"File", 80}})
        list->addColumn(title, width);
    const bool versions = libraryType(&lib_) != vyxLibTypeVelcorDoc;
    for (int id : {kDocWindowVersion, kDocWindowVersionLabel, kDocWindowVersionNumber, kDocWindowVersionSpin})
        showControl(id, versions);
    move({rect().x, rect().y, kListWidth + kPreviewWidth + 4 * kWindowMargin + 4 * kTileButton, 380});
    centerOn();
    layout();
    showBitmap({});
    return true;
}

void DocWindow::onSize(int, int)
{
    layout();
}

void DocWindow::layout()
{
    const plat::Rect area = rect();
    if (area.width <= 0)
        return;
    const int listBottom = area.height - 2 * kWindowRow - 3 * kWindowMargin;
    if (plat::Control* list = control(kDocWindowList))
        list->setPlacement({kWindowMargin, kWindowMargin, kWindowMargin + kListWidth, std::max(kWindowMargin + kWindowRow, listBottom)});
    int x = kWindowMargin;
    const int buttons = listBottom + kWindowMargin;
    for (int id : {kDocWindowClear, kDocWindowVersion, kDocWindowAdd}) {
        control(id)->setPlacement({x, buttons, x + 100, buttons + kWindowRow});
        x += 100 + kWindowMargin;
    }
    const int version = buttons + kWindowRow + kWindowMargin;
    control(kDocWindowVersionLabel)->setPlacement({kWindowMargin, version, kWindowMargin + 70, version + kWindowRow});
    control(kDocWindowVersionNumber)->setPlacement({kWindowMargin + 75, version, kWindowMargin + 145, version + kWindowRow});
    control(kDocWindowVersionSpin)->setPlacement({kWindowMargin + 150, version, kWindowMargin + 170, version + kWindowRow});

    const int left = 2 * kWindowMargin + kListWidth;
    control(kDocWindowPreview)->setPlacement({left, kWindowMargin, left + previewWidth_, kWindowMargin + previewHeight_});
    const int textTop = kWindowMargin + previewHeight_ / 2 - kWindowRow / 2;
    control(kDocWindowNoThumbnail)->setPlacement({left, textTop, left + kPreviewWidth, textTop + kWindowRow});
    const int tilesTop = kWindowMargin + std::max(previewHeight_, kPreviewHeight) + kWindowMargin;
    control(kDocWindowWholePage)->setPlacement({left, tilesTop, left + 60, tilesTop + kWindowRow});
    for (int level = 1; level <= 3; ++level) {
        const int side = level + 1;
        for (int tile = 1; tile <= kTilesOfLevel[level]; ++tile) {
            const int col = (tile - 1) % side, row = (tile - 1) / side;
            const int bx = left + 70 + col * (kTileButton + 2), by = tilesTop + row * (kWindowRow + 2);
            control(thumbnailButton(level, tile))->setPlacement({bx, by, bx + kTileButton, by + kWindowRow});
        }
    }
}

bool DocWindow::hasDocument(const DocId& doc) const
{
    return std::any_of(docs_.begin(), docs_.end(), [&](const DocId& d) { return vyxdmobj_DocIdsAreSame(&d, &doc); });
}

std::vector<std::string> DocWindow::shownItems() const
{
    std::vector<std::string> out;
    const plat::Control* list = control(kDocWindowList);
    for (int r = 0; list && r < list->itemCount(); ++r)
        out.push_back(list->itemText(r));
    return out;
}

HRESULT DocWindow::addDocuments(const utlVyxList* docs)
{
    const DWORD total = docs ? docs->dwNumInList : 0;
    const auto* ids = docs ? static_cast<const DocId*>(docs->pArray.get()) : nullptr;
    if (total == 0 || !ids)
        return E_FAIL;
    DWORD batchSize = total;
    const DWORD perCall = wordAt(cmd_.data(), kCmdDocsPerBatch);
    if (perCall > 0 && perCall < batchSize)
        batchSize = perCall;
    else if (perCall == 0 && total > 49)
        batchSize = 50;
    const bool wasEmpty = docs_.empty();
    LONG opened = 0;
    SHORT cancelled = 0;
    if (total > 1)
        vyxdmmsg_dialogsStatusMsgSetCancelOption(&cancelled, 1);
    DWORD next = 0;
    while (next < total && cancelled != 1) {
        utlVyxList batch{};
        const DWORD first = next;
        DWORD examined = 0;
        while (next < total && batch.dwNumInList < batchSize) {
            const DocId& doc = ids[next++];
            ++examined;
            bool inBatch = false;
            for (DWORD k = 0; k < batch.dwNumInList && !inBatch; ++k)
                inBatch = vyxdmobj_DocIdsAreSame(&static_cast<const DocId*>(batch.pArray.get())[k], &doc);
            if (!hasDocument(doc) && !inBatch)
                vyxdmobj_DocIdListAddObject(&batch, &doc);
        }
        if (batch.dwNumInList == 0)
            break;
        if (total == 1)
            vyxdmmsg_dialogsStatusMsgDisplay(handle(), &opened, resources(), kVyxStatusAddLine, 0, kStatusOneDocument);
        else if (examined == 1)
            vyxdmmsg_dialogsStatusMsgDisplay(handle(), &opened, resources(), kVyxStatusAddLine, 0, kStatusOneOf,
                                             static_cast<LONG>(first + 1), static_cast<LONG>(total));
        else
            vyxdmmsg_dialogsStatusMsgDisplay(handle(), &opened, resources(), kVyxStatusAddLine, 0, kStatusRange,
                                             static_cast<LONG>(first + 1), static_cast<LONG>(next),
                                             static_cast<LONG>(total));
        plat::pumpMessages();
        fetchThumbnails(&batch);
        plat::Control* list = control(kDocWindowList);
        filling_ = true;
        for (DWORD k = 0; k < batch.dwNumInList; ++k) {
            const DocId& doc = static_cast<const DocId*>(batch.pArray.get())[k];
            char name[kLibraryAndIdNameSize] = {};
            vyxdmobj_DocIdBuildLibraryAndIdNameString(name, &doc, &lib_);
            const int row = list->addItem(name, static_cast<DWORD>(docs_.size()));
            list->setItemText(row, 1, fieldText(&doc, kDocClass, 65));
            list->setItemText(row, 2, fieldText(&doc, offsetof(DocId, achFileName), sizeof doc.achFileName));
            docs_.push_back(doc);
        }
        filling_ = false;
        vyxdmobj_DocIdListFree(&batch);
    }
    vyxdmmsg_dialogsStatusMsgSetCancelOption(nullptr, 0);
    vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, resources(), kVyxStatusClose, 0, 0);
    if (wasEmpty && !docs_.empty()) {
        control(kDocWindowList)->setSelection(0);
        selectDocument(0);
    }
    return S_OK;
}

void DocWindow::fetchThumbnails(utlVyxList* batch)
{
    if (folder_.empty()) {
        char folder[kPathSize] = {};
        if (vyxutil_fileCreateUniqueTempDir(folder, sizeof folder, nullptr) != S_OK)
            return;
        folder_ = folder;
    }
    CommandRecord cmd(libraryType(&lib_), kThumbnailCmd);
    if (cmd) {
        setWordAt(cmd.get(), kCmdData2, kThumbnailKind);
        setWordAt(cmd.get(), kCmdData1, kThumbnailResolution);
        setFieldText(cmd.get(), kDmCmdWorkingFolder, kPathSize, folder_);
        // A failed request shows no error: the documents show the no-thumbnail text.
        vyxlbcmd_cmdProcessDocumentCmd(batch, cmd.get(), nullptr, 0, handle(), &lib_);
    }
    expandThumbnails();
}

void DocWindow::expandThumbnails()
{
    if (folder_.empty())
        return;
    std::error_code error;
    std::vector<fs::path> sets;
    for (const auto& entry : fs::directory_iterator(folder_, error))
        if (entry.is_regular_file(error) && plat::asciiLowered(entry.path().extension().string()) == ".dix")
            sets.push_back(entry.path());
    for (const fs::path& set : sets) {
        const HRESULT hr = vyxutil_zipExpand(set.string().c_str(), folder_.c_str(), nullptr);
        if (hr != S_OK)
            plat::tracef(trace(), plat::kTraceError, "The thumbnail set %s could not be expanded (0x%08X).",
                         set.filename().string().c_str(), static_cast<unsigned>(hr));
        fs::remove(set, error);
    }
}

std::string DocWindow::thumbnailPath(const DocId& doc, int level, int tile) const
{
    char path[kPathSize] = {};
    vyxdmobj_DocIdBuildThumbnailFileName(path, sizeof path, folder_.c_str(), 0, level, level == 0 ? 0 : tile, &doc);
    return path;
}

void DocWindow::selectDocument(int row)
{
    const plat::Control* list = control(kDocWindowList);
    if (!list || !list->hasItem(row))
        return;
    const DWORD index = list->itemData(row);
    if (index >= docs_.size())
        return;
    const DocId& doc = docs_[index];
    showBitmap({});
    for (int id = kDocWindowWholePage; id <= kLastButton; ++id)
        showControl(id, false);
    available_.fill(false);
    std::error_code error;
    const bool page = !folder_.empty() && fs::exists(thumbnailPath(doc, 0, 0), error);
    int level = -1;
    for (int l = 1; l <= 3 && level < 0; ++l)
        for (int t = 1; t <= 16 && level < 0; ++t)
            if (t <= kTilesOfLevel[l] && fs::exists(thumbnailPath(doc, l, t), error))
                level = l;
    if (level < 0 && page)
        level = 0;
    const int previousTile = tile_;
    const int previousLevel = level_;
    level_ = level;
    if (level >= 0) {
        available_[0] = page;
        showControl(kDocWindowWholePage, page);
        for (int t = 1; level > 0 && t <= kTilesOfLevel[level]; ++t) {
            available_[static_cast<std::size_t>(t)] = fs::exists(thumbnailPath(doc, level, t), error);
            showControl(thumbnailButton(level, t), available_[static_cast<std::size_t>(t)]);
        }
        // The tile shown before stays when this document has it.
        if (previousLevel > 0 && previousTile >= 1 && previousTile <= kTilesOfLevel[level] && level > 0 &&
            available_[static_cast<std::size_t>(previousTile)]) {
            showThumbnail(level, previousTile);
        } else if (page) {
            showThumbnail(0, 0);
        } else {
            for (int t = 1; level > 0 && t <= kTilesOfLevel[level]; ++t)
                if (available_[static_cast<std::size_t>(t)]) {
                    showThumbnail(level, t);
                    break;
                }
        }
    }
    // The version spin: 1 to the document's version.
    int version = 1;
    if (doc.lLibType == vyxLibTypeBrixomDS || doc.lLibType == vyxLibTypeHoldfastMgr) {
        const std::string text = doc.lLibType == vyxLibTypeBrixomDS
                                     ? fieldText(doc.id.brixom.achVersionId, 0, sizeof doc.id.brixom.achVersionId)
                                     : fieldText(doc.id.holdfast.achVersion, 0, sizeof doc.id.holdfast.achVersion);
        version = std::max(1, std::atoi(text.c_str()));
    }
    if (plat::Control* spin = control(kDocWindowVersionSpin)) {
        spin->setRange(1, version);
        spin->setValue(version);
    }
    setItemText(kDocWindowVersionNumber, std::to_string(version));
}

void DocWindow::showThumbnail(int level, int tile)
{
    const plat::Control* list = control(kDocWindowList);
    const int row = list ? list->selection() : -1;
    if (row < 0 || list->itemData(row) >= docs_.size())
        return;
    const DocId& doc = docs_[list->itemData(row)];
    tile_ = level == 0 ? 0 : tile;
    if (level > 0)
        level_ = level;
    showBitmap(thumbnailPath(doc, level, tile));
    const int pressed = thumbnailButton(level, tile);
    for (int id = kDocWindowWholePage; id <= kLastButton; ++id)
        if (plat::Control* button = control(id))
            button->setEnabled(id != pressed);   // the button of the picture shown is the pressed one
}

void DocWindow::showBitmap(const std::string& path)
{
    std::error_code error;
    plat::Control* preview = control(kDocWindowPreview);
    if (!path.empty() && fs::exists(path, error) && dib_.read(path)) {
        previewPath_ = path;
        const plat::Image full = dib_.image();
        const DibDrawSize size = dibDrawSize(full.width, full.height, kPreviewWidth, kPreviewHeight);
        if (!full.empty() && size.width > 0 && size.height > 0) {
            previewWidth_ = size.width;
            previewHeight_ = size.height;
            const plat::ImageListHandle images = plat::createImageList(size.width, size.height);
            plat::imageListAdd(images, plat::scaleImage(full, size.width, size.height));
            if (const plat::ImageListHandle previous = preview->setImageList(images))
                plat::destroyImageList(previous);
            previewImages_ = images;
            preview->setImage(0);
            showControl(kDocWindowPreview, true);
            showControl(kDocWindowNoThumbnail, false);
            layout();
            return;
        }
    }
    // Nothing to show: the holder is emptied and the text says so.
    dib_.release();
    previewPath_.clear();
    previewWidth_ = kPreviewWidth;
    previewHeight_ = kPreviewHeight;
    preview->setImage(-1);
    showControl(kDocWindowPreview, false);
    showControl(kDocWindowNoThumbnail, true);
    layout();
}

void DocWindow::clear()
{
    docs_.clear();
    if (!folder_.empty())
        vyxutil_fileDeleteDirAndAllFiles(folder_.c_str());
    folder_.clear();
    control(kDocWindowList)->clearItems();
    showBitmap({});
    for (int id = kDocWindowWholePage; id <= kLastButton; ++id)
        showControl(id, false);
}

void DocWindow::addFromDesktop()
{
    ClientLib current{};
    if (vyxdsktpcmd_libraryGetClientLib(&current, nullptr, nullptr) != S_OK) {
        vyxdmobj_ClientLibFree(&current);
        return;
    }
    const bool same = libraryType(&current) == libraryType(&lib_) &&
                      equalsIgnoringCase(current.session.hdr.achName, libraryName_);
    vyxdmobj_ClientLibFree(&current);
    if (!same)
        return;
    utlVyxList chosen{};
    LONG status = 0;
    ClientLib from{};
    vyxdsktpcmd_documentSelectDocuments(&chosen, &from, kMostFromDesktop, nullptr, nullptr, kPickFromDesktop, &status,
                                        handle(), nullptr);
    vyxdmobj_ClientLibFree(&from);
    if (chosen.dwNumInList > 0)
        addDocuments(&chosen);
    vyxdmobj_DocIdListFree(&chosen);
}

void DocWindow::onEvent(const plat::ControlEvent& event)
{
    if (!filling_ && event.controlId == kDocWindowList && event.kind == plat::ControlEvent::kSelectionChanged &&
        event.on)
        selectDocument(event.item);
    if (event.controlId == kDocWindowVersionSpin && event.kind == plat::ControlEvent::kValueChanged)
        setItemText(kDocWindowVersionNumber, std::to_string(event.item));
    if (event.controlId == kDocWindowList && event.kind == plat::ControlEvent::kRightClicked && !menuName_.empty()) {
        utlVyxList selected{};
        for (int row : control(kDocWindowList)->selectedItems())
            if (control(kDocWindowList)->itemData(row) < docs_.size())
                vyxdmobj_DocIdListAddObject(&selected, &docs_[control(kDocWindowList)->itemData(row)]);
        if (selected.dwNumInList > 0)
            vyxDmDialogPopupMenu(nullptr, menuName_.c_str(), 27, &selected, handle(), &lib_);
        vyxdmobj_DocIdListFree(&selected);
    }
    Dialog::onEvent(event);
}

void DocWindow::onCommand(UINT id)
{
    const int button = static_cast<int>(id);
    if (button >= kDocWindowWholePage && button <= kLastButton) {
        for (int level = 0; level <= 3; ++level)
            for (int tile = level == 0 ? 0 : 1; tile <= (level == 0 ? 0 : kTilesOfLevel[level]); ++tile)
                if (thumbnailButton(level, tile) == button)
                    showThumbnail(level, tile);
        return;
    }
    switch (id) {
    case kDocWindowClear: clear(); return;
    case kDocWindowAdd: addFromDesktop(); return;
    case kDocWindowVersion: return;   // what the chosen version is for is not settled
    case plat::IDCANCEL: destroy(); return;
    default: Dialog::onCommand(id);
    }
}

void DocWindow::onClose()
{
    destroy();
}

LRESULT DocWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kDocWindowAddDocuments) {
        addDocuments(reinterpret_cast<const utlVyxList*>(lParam));
        return 0;
    }
    if (message == kDocWindowDestroy) {
        destroy();
        return 0;
    }
    return Dialog::onMessage(message, wParam, lParam);
}

} // namespace clcmd

HRESULT vyxdocwndcmd_findLibraryWindow(HWND* window, const char* library)
{
    if (!window)
        return E_FAIL;
    *window = {};
    forgetClosedWindows();
    const auto found = openWindows().find(plat::asciiLowered(library ? library : ""));
    if (found == openWindows().end() || found->second->title() != titleOf(library))
        return E_FAIL;
    *window = found->second->handle();
    return S_OK;
}

HRESULT vyxdocwndcmd_closeLibraryWindow(const char* library)
{
    HWND window{};
    if (vyxdocwndcmd_findLibraryWindow(&window, library) == S_OK)
        plat::sendMessage(window, kDocWindowDestroy, static_cast<WPARAM>(-1), static_cast<LPARAM>(-1));
    forgetClosedWindows();
    return S_OK;
}

HRESULT vyxdocwndcmd_cmdDocWindow(utlVyxList* docs, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    if (!lib || !docs || docs->dwNumInList == 0)
        return E_FAIL;
    HWND open{};
    if (vyxdocwndcmd_findLibraryWindow(&open, lib->session.hdr.achName) == S_OK) {
        plat::sendMessage(open, kDocWindowAddDocuments, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(docs));
        return S_OK;
    }
    // The window lives until it is closed.
    auto window = std::make_unique<DocWindow>(lib, cmd);
    if (!window->createModeless(ownerOr(parent)))
        return E_FAIL;
    DocWindow* shown = window.get();
    openWindows()[plat::asciiLowered(lib->session.hdr.achName)] = std::move(window);
    shown->show();
    shown->addDocuments(docs);
    return S_OK;
}
