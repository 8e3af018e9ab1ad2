// client/desktop/selectdlg.cpp — the document selection dialog.
//
// The tree is a copy of the desktop's (what the caller's options leave in).
// Each library copy has a document list state of its own, bound to the
// dialog's list and holding a copy of the desktop's view; the list shows the
// current copy's columns and rows, its cells read from that state when shown. Folder content, searches and logins run through the
// desktop's own code, with the desktop told that it acts for the dialog
// (its dialogLib and dialogList) for the length of each call.

#include "client/desktop/selectdlg.h"

#include "client/commands/dropcmd.h"
#include "client/commands/vyxclcmd.h"
#include "core/objects/session/docid.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/dutl/dutl.h"
#include "core/util/langdll.h"
#include "core/util/safestring.h"
#include "platform/langlib.h"
#include "platform/system.h"
#include "platform/tracelog.h"
#include "platform/viewservices.h"
#include "platform/variant.h"
#include "platform/windowview.h"

#include <algorithm>
#include <cstring>

namespace qandsk {
namespace {

constexpr int kSelectViewLabel = 216;
constexpr int kSelectViewCombo = 217;
constexpr int kSelectListLabel = 211;
constexpr int kSelectCountLabel = 214;
constexpr int kSelectList = 223;

constexpr UINT kTitleOne = 5180;
constexpr UINT kTitleMany = 5181;
constexpr UINT kFileTitleOne = 5180;     // strings of the resources library
constexpr UINT kFileTitleMany = 5181;
constexpr UINT kFileFilter = 5182;

constexpr LONG kSearchCommand = 38;
constexpr LONG kPowerSearchCommand = 26;
constexpr LONG kRunSavedSearch = 42;
constexpr INT kTakeSelectedRows = 2;
constexpr int kSelectDocIdList = 0;   // the result is a document id list (else a result set)

constexpr int kMargin = 7;
constexpr int kButtonHeight = 25;
constexpr int kFieldHeight = 23;
constexpr int kGap = 6;
constexpr std::size_t kMultiFileBuffer = 200000;
constexpr std::size_t kPathChars = 260;

// The home folders each option leaves out.
struct HomeOption {
    int kind;
    DWORD option;
};
constexpr HomeOption kHomeOptions[] = {
    {kNodeHome, selectopt::kNoHome},
    {kNodeRecent, selectopt::kNoRecent},
    {kNodeCheckedOut, selectopt::kNoCheckedOut},
    {kNodeMine, selectopt::kNoMine},
    {kNodeWorkInProgress, selectopt::kNoWorkInProgress},
};

struct ButtonSpec {
    int id;
    const char* text;
    int width;
};
constexpr ButtonSpec kLowerButtons[] = {
    {kSelectSearch, "&Search...", 96},
    {kSelectPowerSearch, "&Power Search...", 124},
    {kSelectFiles, "&Files...", 96},
};
constexpr ButtonSpec kEndButtons[] = {
    {plat::IDOK, "OK", 84},
    {plat::IDCANCEL, "Cancel", 84},
};

const plat::DialogTemplate& selectTemplate()
{
    static const plat::DialogTemplate tpl{
        kSelectDialog,
        "Select Documents",
        {
            {kSelectTree, plat::ControlKind::kTree},
            {kSelectViewLabel, plat::ControlKind::kStatic, "View:", 0, msg::kViewLabel},
            {kSelectViewCombo, plat::ControlKind::kCombo},
            {kSelectListLabel, plat::ControlKind::kStatic, "Documents", 0, msg::kListLabel},
            {kSelectCountLabel, plat::ControlKind::kStatic, ""},
            {kSelectList, plat::ControlKind::kListView, "", plat::style::kOwnerData},
            {kSelectSearch, plat::ControlKind::kButton, kLowerButtons[0].text},
            {kSelectPowerSearch, plat::ControlKind::kButton, kLowerButtons[1].text},
            {kSelectFiles, plat::ControlKind::kButton, kLowerButtons[2].text},
            {plat::IDOK, plat::ControlKind::kButton, "OK", plat::style::kDefaultButton},
            {plat::IDCANCEL, plat::ControlKind::kButton, "Cancel"},
        },
    };
    return tpl;
}

std::string resourceString(UINT id, const char* fallback)
{
    std::string text;
    if (plat::loadString(vyxutil_utilGetLanguageDllHandle("QanRscs"), id, text) != 0 || text.empty())
        return fallback;
    return text;
}

plat::Rect screenRect()
{
    return plat::windowView().screen();
}

} // namespace

// ---- Acting for the dialog -------------------------------------------------------------------------

class SelectDialog::ActingForDialog {
public:
    ActingForDialog(SelectDialog& dialog)
        : desktop_(dialog.desktop_), lib_(desktop_.dialogLib), list_(desktop_.dialogList)
    {
        desktop_.dialogLib = dialog.current_;
        desktop_.dialogList = dialog.control(kSelectList);
    }
    ~ActingForDialog()
    {
        desktop_.dialogLib = lib_;
        desktop_.dialogList = list_;
    }
    ActingForDialog(const ActingForDialog&) = delete;
    ActingForDialog& operator=(const ActingForDialog&) = delete;

private:
    DesktopControl& desktop_;
    DesktopLib* lib_;
    plat::Control* list_;
};

// ---- Life ----------------------------------------------------------------------------------------------

SelectDialog::SelectDialog(DesktopControl& desktop, VARIANT* docList, LONG maxDocs, VARIANT* search,
                           std::string fileFilter, DWORD flags, int docListType)
    : Dialog(selectTemplate()), desktop_(desktop), docList_(docList), maxDocs_(maxDocs), search_(search),
      fileFilter_(std::move(fileFilter)), flags_(flags & 0xFFFF), docListType_(docListType)
{
    setPlacesControls(true);
}

SelectDialog::~SelectDialog()
{
    destroy();   // onDestroy is this class's
}

void SelectDialog::onDestroy()
{
    if (desktop_.dialogList == control(kSelectList))
        desktop_.dialogList = nullptr;
    if (desktop_.dialogLib && std::any_of(copies_.begin(), copies_.end(),
                                          [&](const auto& c) { return c.get() == desktop_.dialogLib; }))
        desktop_.dialogLib = nullptr;
}

bool SelectDialog::onInitDialog()
{
    const plat::Rect screen = screenRect();
    plat::Rect r = rect();
    if (r.width < 760)
        r.width = 760;
    if (r.height < 480)
        r.height = 480;
    if (r.width > screen.width) {
        r.x = 0;
        r.width = screen.width;
    }
    if (r.height > screen.height) {
        r.y = 0;
        r.height = screen.height;
    }
    move(r);
    setTitle(messageText((flags_ & selectopt::kMany) ? kTitleMany : kTitleOne));

    plat::Control* t = control(kSelectTree);
    if (plat::Control* desktopTree = desktop_.tree())
        t->setImageList(desktopTree->imageList());
    plat::Control* list = control(kSelectList);
    vyxdoclistview_InitializeCtrl(controlHandle(kSelectList), (flags_ & selectopt::kMany) ? 1 : 0);
    list->setVirtualRowSource([this](int row, int column, plat::VirtualCell& out) { cell(row, column, out); });
    showControl(kSelectTree, !(flags_ & selectopt::kNoTree));
    for (int id : {kSelectViewLabel, kSelectViewCombo})
        showControl(id, !(flags_ & selectopt::kNoViews));
    showControl(kSelectFiles, (flags_ & selectopt::kFileButton) && docListType_ == kSelectDocIdList);
    showControl(kSelectSearch, !(flags_ & selectopt::kNoSearch));
    showControl(kSelectPowerSearch, !(flags_ & selectopt::kNoSearch));

    suppress_ = true;
    if (plat::Control* desktopTree = desktop_.tree())
        for (plat::TreeItem top : desktopTree->treeChildren(0))
            copyTree(top, 0, nullptr);
    suppress_ = false;

    onSize(rect().width, rect().height);
    if (search_ && search_->vt != plat::VT_EMPTY) {
        suppress_ = true;
        t->selectTreeItem(initial_);
        suppress_ = false;
        runGivenSearch();
    } else if (!fileFilter_.empty()) {
        t->selectTreeItem(initial_);
    } else {
        suppress_ = true;
        t->selectTreeItem(initial_);
        suppress_ = false;
        fillFromDesktopList();
    }
    updateSearchButtons();
    setFocus(kSelectTree);
    return false;
}

// ---- The tree ------------------------------------------------------------------------------------------

bool SelectDialog::leftOut(const TreeNode& n) const noexcept
{
    if (n.kind == kNodeLibrary && (flags_ & selectopt::kCurrentLibraryOnly))
        return desktop_.currentLib == nullptr || n.entry != desktop_.currentLib;
    for (const HomeOption& home : kHomeOptions)
        if (home.kind == n.kind && (flags_ & home.option))
            return true;
    return false;
}

void SelectDialog::copyTree(plat::TreeItem from, plat::TreeItem parent, DesktopLib* libraryCopy)
{
    plat::Control* source = desktop_.tree();
    plat::Control* t = control(kSelectTree);
    const TreeNode* original = desktop_.node(from);
    if (source == nullptr || original == nullptr || leftOut(*original))
        return;
    Node copy;
    copy.record = *original;
    copy.desktopItem = from;
    if (original->kind == kNodeLibrary && original->entry)
        libraryCopy = copyEntry(*original->entry);
    if (libraryCopy)
        copy.record.entry = libraryCopy;
    const plat::TreeItem item = t->insertTreeItem(parent, plat::kTreeLast, source->treeItemText(from));
    if (item == 0)
        return;
    copy.record.item = item;
    if (original->kind == kNodeLibrary && libraryCopy)
        libraryCopy->treeItem = item;
    t->setTreeItemImage(item, source->treeItemImage(from), source->treeItemImage(from, true));
    t->setTreeItemHasChildren(item, source->treeItemHasChildren(from));
    nodes_[item] = copy;
    if (from == source->treeSelection())
        initial_ = item;
    for (plat::TreeItem child : source->treeChildren(from))
        copyTree(child, item, libraryCopy);
    if (source->treeItemExpanded(from))
        t->expandTreeItem(item, true);
}

DesktopLib* SelectDialog::copyEntry(const DesktopLib& from)
{
    auto entry = std::make_unique<DesktopLib>();
    entry->lib = from.lib;   // the library record is the desktop's: so is its login
    const LONG type = from.lib ? from.lib->login.hdr.libType : 0;
    const auto copyObject = [type](DmObj*& to, const DmObj* source, LONG kind) {
        if (FAILED(vyxdmobj_ObjectAllocInitialize(&to, type, kind, nullptr)))
            return;
        if (source)
            vyxdmobj_ObjectCopy(to, source);
    };
    copyObject(entry->libCfg, from.libCfg, vyxDmObjTypeLibCfg);
    copyObject(entry->clientCfg, from.clientCfg, vyxDmObjTypeClientCfg);
    copyObject(entry->search, from.search, vyxDmObjTypeVyxSearch);
    vyxdmobj_DocSearchResultsCopy(&entry->results, &from.results);
    entry->views = from.views;
    entry->listMode = from.listMode;
    std::memcpy(entry->searchView, from.searchView, sizeof entry->searchView);
    entry->chosenView = from.chosenView;
    entry->listWindow = kSelectList;
    entry->displayFlags = from.displayFlags;
    // The copy's own list state, bound to the dialog's list, with a copy of
    // the desktop's view: the copy frees it when it goes.
    desktop_.prepareListState(*entry, controlHandle(kSelectList));
    copyView(*entry, from);
    if (flags_ & selectopt::kNoSearch)
        entry->fileFilter = fileFilter_;
    copies_.push_back(std::move(entry));
    return copies_.back().get();
}

SelectDialog::Node* SelectDialog::node(plat::TreeItem item) noexcept
{
    auto it = nodes_.find(item);
    return it == nodes_.end() ? nullptr : &it->second;
}

void SelectDialog::onSelectionChanged(plat::TreeItem item)
{
    Node* n = node(item);
    if (n == nullptr)
        return;
    current_ = n->record.entry && n->record.entry->lib ? n->record.entry : nullptr;
    if (!suppress_)
        showLibrary(current_);
    if (!suppress_ && current_) {
        ActingForDialog acting(*this);
        TreeNode asShown = n->record;
        asShown.item = n->desktopItem;   // the folder link is read from the desktop's tree
        if (n->record.kind == kNodeLibrary || n->record.kind == kNodeFolder)
            desktop_.showFolderContent(*current_, asShown);
        else if (n->record.kind != kNodeHome)
            desktop_.showHomeFolderList(*current_, n->record.kind);
    }
    if (!suppress_ && current_ == nullptr) {
        control(kSelectList)->setSelection(-1);
        control(kSelectList)->setVirtualItemCount(0);
    }
    updateSearchButtons();
}

void SelectDialog::onExpanding(plat::TreeItem item)
{
    Node* n = node(item);
    plat::Control* t = control(kSelectTree);
    if (n == nullptr || n->record.entry == nullptr || n->record.entry->lib == nullptr)
        return;
    DesktopLib& entry = *n->record.entry;
    if (n->record.kind == kNodeLibrary) {
        if (t->treeSelection() != item)
            t->selectTreeItem(item);
        if (!entry.loggedIn()) {
            ActingForDialog acting(*this);
            plat::sendMessage(desktop_.hwnd(), kCommandMessage, static_cast<WPARAM>(kCommandLogin),
                              static_cast<LPARAM>(handle().id));
        }
    }
    if (!t->treeChildren(item).empty() || !entry.loggedIn() ||
        (n->record.kind != kNodeLibrary && n->record.kind != kNodeFolder))
        return;
    // Children the desktop has not read yet: read here, for the dialog only.
    const std::vector<FolderChild> children = desktop_.readFolderChildren(entry, n->record.folder, false);
    for (const FolderChild& child : children) {
        const plat::TreeItem added = t->insertTreeItem(item, plat::kTreeLast, child.text);
        if (added == 0)
            continue;
        Node copy;
        copy.record = child.record;
        copy.record.entry = &entry;
        copy.record.item = added;
        const int image = nodeImage(copy.record, false);
        t->setTreeItemImage(added, image, image);
        t->setTreeItemHasChildren(added, child.hasChildren);
        nodes_[added] = copy;
    }
    t->setTreeItemHasChildren(item, !t->treeChildren(item).empty());
    updateSearchButtons();
}

// ---- The list ------------------------------------------------------------------------------------------

void SelectDialog::copyView(DesktopLib& to, const DesktopLib& from)
{
    // The view configuration is an object of its own (copied, never shared);
    // the sort and the display properties are plain records.
    auto* view = reinterpret_cast<DmObj*>(to.listState.viewCfg);
    vyxdmobj_ObjectFree(view);
    vyxdmobj_ObjectInitialize(view, to.lib ? to.lib->login.hdr.libType : vyxLibTypeHoldfastMgr, vyxDmObjTypeViewCfg,
                              nullptr);
    vyxdmobj_ObjectCopy(view, reinterpret_cast<const DmObj*>(from.listState.viewCfg));
    to.listState.userSort = from.listState.userSort;
    to.listState.display = from.listState.display;
    std::memcpy(to.searchView, from.searchView, sizeof to.searchView);
}

void SelectDialog::showLibrary(DesktopLib* copy)
{
    if (copy == shownCopy_)
        return;
    ActingForDialog acting(*this);
    // The rows of the library shown before go with its columns.
    if (shownCopy_)
        desktop_.clearDocListWithColumns(*shownCopy_, false, false);
    shownCopy_ = copy;
    if (copy == nullptr)
        return;
    const auto* view = reinterpret_cast<const ViewCfg*>(copy->listState.viewCfg);
    if (!view->hdr.achName[0] && copy->loggedIn()) {
        // Logged in here after the copy was made: the desktop's view if it
        // has one by now, else the library's own.
        const auto original = std::find_if(desktop_.libEntries.begin(), desktop_.libEntries.end(),
                                           [&](const auto& e) { return e->lib == copy->lib; });
        if (original != desktop_.libEntries.end() &&
            reinterpret_cast<const ViewCfg*>((*original)->listState.viewCfg)->hdr.achName[0])
            copyView(*copy, **original);
        else if (const ClientCfg* cfg = copy->client())
            desktop_.loadView(*copy, std::string(cfg->achText80, strnlen(cfg->achText80, sizeof cfg->achText80)).c_str());
    }
    vyxdoclistview_InsertDocListColumns(&copy->listState);
}

void SelectDialog::cell(int row, int column, plat::VirtualCell& out)
{
    // The cells of the library copy shown, from its list state.
    if (current_ == nullptr || current_ != shownCopy_)
        return;
    char text[1024] = {};
    vyxdoclistview_GetDispInfo(text, sizeof text, row, column, &current_->listState);
    out.text = text;
}

void SelectDialog::fillFromDesktopList()
{
    DesktopLib* shown = desktop_.currentLib;
    if (current_ == nullptr || shown == nullptr || shown->lib != current_->lib)
        return;
    showLibrary(current_);
    vyxdmobj_DocSearchResultsFree(&current_->results);
    vyxdmobj_DocSearchResultsCopy(&current_->results, &shown->listState.results);
    ActingForDialog acting(*this);
    desktop_.showResults(*current_);
}

void SelectDialog::runGivenSearch()
{
    if (current_ == nullptr || current_->search == nullptr)
        return;
    showLibrary(current_);
    const LONG type = current_->lib->login.hdr.libType;
    vyxdmobj_ObjectFree(current_->search);
    vyxdmobj_ObjectInitialize(current_->search, type, vyxDmObjTypeVyxSearch, nullptr);
    if (FAILED(vyxdmobj_ObjectCreateFromVariant(current_->search, search_)))
        return;
    DocSearchResults results{};
    vyxDmCmdDocSearch(current_->search, &results, nullptr, handle(), current_->lib, desktop_.self());
    plat::Variant searchForm;
    plat::Variant resultForm;
    vyxdmobj_ObjectWriteToVariant(&searchForm, current_->search);
    vyxdmobj_DocSearchResultsWriteToVariant(&resultForm, &results);
    vyxdmobj_DocSearchResultsFree(&results);
    ActingForDialog acting(*this);
    current_->chosenView.clear();
    desktop_.LoadSearchAndResults(&searchForm, &resultForm);
}

// ---- The choice ----------------------------------------------------------------------------------------

void SelectDialog::takeRows()
{
    if (current_ == nullptr)
        return;
    libraryName = current_->name();
    if (docList_ && current_->listState.results.dwNumRows > 0) {
        ActingForDialog acting(*this);
        desktop_.GetDesktopDocList(docList_, kTakeSelectedRows, nullptr, 0, nullptr, docListType_);
    }
}

void SelectDialog::onDoubleClick(int row)
{
    if (row < 0)
        return;
    takeRows();
    if (docList_ && docListType_ == kSelectDocIdList) {
        utlVyxList ids{};
        if (SUCCEEDED(vyxdmobj_DocIdListCreateFromVariant(&ids, docList_)) && ids.dwNumInList == 1) {
            auto* id = static_cast<DocId*>(ids.pArray.get());
            if (id && vyxdmobj_DocIdIsSearch(id)) {
                vyxdmobj_DocIdListFree(&ids);
                MenuItem item{};
                item.lType = vyxMenuItemTypeCommand;
                item.lValue1 = 1;   // the command works on the selected rows
                item.area.type1.lValue = kRunSavedSearch;
                {
                    ActingForDialog acting(*this);
                    vyxDmMenuCmd(desktop_.self(), &item, handle());
                }
                plat::VariantClear(docList_);
                            return;   // the saved search ran in the dialog's list: the dialog stays
            }
        }
        vyxdmobj_DocIdListFree(&ids);
    }
    status = kSelectedRows;
    endDialog(plat::IDOK);
}

void SelectDialog::onFiles()
{
    if (!(flags_ & selectopt::kFileDialog)) {
        status = kSelectFilesByCaller;
        endDialog(plat::IDOK);
        return;
    }
    status = kSelectedFiles;
    const std::string filter = resourceString(kFileFilter, "All files (*.*)|*.*|");
    std::vector<std::string> paths;
    if (flags_ & selectopt::kMany) {
        std::vector<char> buffer(kMultiFileBuffer, '\0');
        const std::string title = resourceString(kFileTitleMany, "Select Files");
        if (vyxdutl_fileMultiFileOpen(buffer.data(), static_cast<DWORD>(buffer.size()), title.c_str(), filter.c_str(), 0,
                                      1, "|", handle()) > 0) {
            std::vector<char*> names(buffer.size() / 2 + 1);
            const int count = vyxdutl_fileGetFileNamesFromBuffer(names.data(), static_cast<int>(names.size()),
                                                                 buffer.data(), "|");
            for (int i = 0; i < count; ++i)
                if (names[static_cast<std::size_t>(i)] && *names[static_cast<std::size_t>(i)])
                    paths.emplace_back(names[static_cast<std::size_t>(i)]);
        }
    } else {
        char path[kPathChars + 1] = {};
        const std::string title = resourceString(kFileTitleOne, "Select a File");
        if (vyxdutl_fileFileSelect(path, title.c_str(), filter.c_str(), 1, handle()) == S_OK && path[0])
            paths.emplace_back(path);
    }
    if (docList_) {
        utlVyxList ids{};
        vyxdmobj_DocIdListCreate(&ids, 0);
        for (const std::string& path : paths) {
            DocId id{};
            vyxutil_utlSafeStrcpy(id.achFileName, sizeof id.achFileName, path.c_str());   // the file-path field
            vyxdmobj_DocIdListAddObject(&ids, &id);
        }
        plat::VariantClear(docList_);
        vyxdmobj_DocIdListWriteToVariant(docList_, &ids);
        vyxdmobj_DocIdListFree(&ids);
    }
    endDialog(plat::IDOK);
}

void SelectDialog::onSearchButton(LONG command)
{
    if (current_ == nullptr)
        return;
    ActingForDialog acting(*this);
    plat::sendMessage(desktop_.hwnd(), kSetBusyMessage, 1);
    plat::sendMessage(desktop_.hwnd(), kOtherCommandMessage, static_cast<WPARAM>(command),
                      static_cast<LPARAM>(handle().id));
    plat::sendMessage(desktop_.hwnd(), kSetBusyMessage, 0);
}

void SelectDialog::updateSearchButtons()
{
    if ((flags_ & ~selectopt::kNoSearch) == 0)
        return;   // the template's state
    const bool on = current_ && current_->loggedIn();
    enableControl(kSelectSearch, on);
    enableControl(kSelectPowerSearch, on);
}

// ---- Messages ------------------------------------------------------------------------------------------

void SelectDialog::onEvent(const plat::ControlEvent& event)
{
    using Event = plat::ControlEvent;
    if (event.controlId == kSelectTree && event.kind == Event::kSelectionChanged) {
        onSelectionChanged(event.treeItem);
        return;
    }
    if (event.controlId == kSelectTree && event.kind == Event::kExpanding) {
        if (event.on)
            onExpanding(event.treeItem);
        return;
    }
    if (event.controlId == kSelectList && event.kind == Event::kDoubleClicked) {
        onDoubleClick(event.item);
        return;
    }
    if (event.controlId == kSelectList && event.kind == Event::kSelectionChanged && maxDocs_ > 0 &&
        (flags_ & selectopt::kMany)) {
        // No more rows than the caller takes: the newest selection beyond the limit is undone.
        plat::Control* list = control(kSelectList);
        if (event.on && static_cast<LONG>(list->selectedItems().size()) > maxDocs_)
            list->setItemSelected(event.item, false);
        return;
    }
    Dialog::onEvent(event);
}

void SelectDialog::onCommand(UINT id)
{
    switch (id) {
    case plat::IDOK:
        takeRows();
        status = kSelectedRows;
        endDialog(plat::IDOK);
        return;
    case plat::IDCANCEL:
        status = kSelectCancelled;
        endDialog(plat::IDCANCEL);
        return;
    case kSelectSearch: onSearchButton(kSearchCommand); return;
    case kSelectPowerSearch: onSearchButton(kPowerSearchCommand); return;
    case kSelectFiles: onFiles(); return;
    default: Dialog::onCommand(id);
    }
}

// ---- Layout --------------------------------------------------------------------------------------------

void SelectDialog::onSize(int width, int height)
{
    const plat::Rect screen = screenRect();
    const int parts = rect().width >= screen.width ? 4 : 3;   // a narrow screen gives the tree a quarter
    const int bottom = std::max(kMargin, height - kMargin - kButtonHeight - kMargin);
    const bool withTree = !(flags_ & selectopt::kNoTree);
    const int treeRight = withTree ? kMargin + (width - 2 * kMargin) / parts : kMargin - kGap;
    if (plat::Control* t = control(kSelectTree))
        t->setPlacement({kMargin, kMargin, treeRight, bottom});
    const int left = treeRight + kGap;
    const int right = width - kMargin;
    int top = kMargin;
    if (!(flags_ & selectopt::kNoViews)) {
        control(kSelectViewLabel)->setPlacement({left, top + 4, left + 48, top + kFieldHeight});
        control(kSelectViewCombo)->setPlacement({left + 52, top, std::min(right, left + 52 + 220), top + kFieldHeight});
        top += kFieldHeight + kGap;
    }
    const int labelWidth = std::max(0, (right - left) / 2 - kGap);
    control(kSelectListLabel)->setPlacement({left, top, left + labelWidth, top + kFieldHeight - 4});
    control(kSelectCountLabel)->setPlacement({right - labelWidth, top, right, top + kFieldHeight - 4});
    top += kFieldHeight;
    control(kSelectList)->setPlacement({left, top, right, std::max(top, bottom)});

    const int buttonTop = height - kMargin - kButtonHeight;
    int x = kMargin;
    const bool filesFirst = (flags_ & selectopt::kNoSearch) != 0;
    for (const ButtonSpec& b : kLowerButtons) {
        // Without the search buttons the file button takes the first place.
        const bool hiddenSearch = filesFirst && b.id != kSelectFiles;
        control(b.id)->setPlacement({kMargin, buttonTop, kMargin + b.width, buttonTop + kButtonHeight});
        if (hiddenSearch)
            continue;
        control(b.id)->setPlacement({x, buttonTop, x + b.width, buttonTop + kButtonHeight});
        x += b.width + kGap;
    }
    int end = width - kMargin;
    for (auto it = std::rbegin(kEndButtons); it != std::rend(kEndButtons); ++it) {
        const int start = std::max(end - it->width, x);
        control(it->id)->setPlacement({start, buttonTop, start + it->width, buttonTop + kButtonHeight});
        end = start - kGap;
    }
}

// ---- The entry from the interface --------------------------------------------------------------------

LONG runSelectDialog(DesktopControl& desktop, HWND owner, VARIANT* docList, LONG maxDocs, VARIANT* search,
                     const std::string& fileFilter, DWORD flags, int docListType, std::string* libraryName)
{
    SelectDialog dialog(desktop, docList, maxDocs, search, fileFilter, flags, docListType);
    if (dialog.doModal(owner) == plat::kDialogFailed)
        plat::tracef(trace(), plat::kTraceError, "the document selection dialog could not be shown");
    if (libraryName)
        *libraryName = dialog.libraryName;
    return dialog.status;
}

} // namespace qandsk
