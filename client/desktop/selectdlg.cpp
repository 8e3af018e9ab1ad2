// client/desktop/selectdlg.cpp — the document selection dialog.
//
// The tree is a copy of the desktop's (what the caller's options leave in).
// Each library copy has a document list state of its own, bound to the
// dialog's list and holding a copy of the desktop's view, and reaches the
// dialog's list bar (views, row limit, counts, the refresh button) through
// the dialog's pane handles, so the desktop's own list-bar code drives it.
// The list shows the current copy's columns and rows, its cells read from
// that state when shown. Folder content, searches and logins run through
// the desktop's own code, with the desktop told that it acts for the dialog
// (its dialogLib and dialogList) for the length of each call.

#include "client/desktop/selectdlg.h"

#include "client/commands/dropcmd.h"
#include "client/commands/searchcmd.h"
#include "client/commands/vyxclcmd.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/session/docid.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/dutl/dutl.h"
#include "core/util/langdll.h"
#include "core/util/safestring.h"
#include "platform/imagelist.h"
#include "platform/langlib.h"
#include "platform/system.h"
#include "platform/tracelog.h"
#include "platform/viewservices.h"
#include "platform/variant.h"
#include "platform/windowview.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace qandsk {
namespace {

constexpr int kSelectBandBorder = kListBorder;   // between the tree's band and the list's
constexpr int kListRefresh = static_cast<int>(menuCommandId(kMenuList, 0));
constexpr int kListToolbarLast = kListRefresh + 20;
constexpr int kRowLimitDigits = 8;
constexpr std::size_t kViewNameChars = 65;
constexpr DWORD kMarkedList = 1u << 4;   // the list state's mark of option 0x2000

constexpr UINT kTitleOne = 5180;
constexpr UINT kTitleMany = 5181;
constexpr UINT kFileTitleOne = 5180;     // strings of the resources library
constexpr UINT kFileTitleMany = 5181;
constexpr UINT kFileFilter = 5182;

constexpr LONG kSearchCommand = 38;
constexpr LONG kPowerSearchCommand = 26;
constexpr LONG kRunSavedSearch = 42;
constexpr INT kTakeSelectedRows = 2;
constexpr INT kFullRefresh = 0x11;
constexpr int kSelectDocIdList = 0;   // the result is a document id list (else a result set)

// The template's size and margin (the search button's left edge); the size
// grip sits in the lower right corner, inside the margin.
constexpr int kTemplateWidth = 760;
constexpr int kTemplateHeight = 480;
constexpr int kMargin = 12;
constexpr int kGripSize = kMargin;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 6;
constexpr int kBandBorder = 4;
constexpr int kMinBand = 10;
constexpr std::size_t kMultiFileBuffer = 200000;
constexpr std::size_t kPathChars = 260;
constexpr UINT kMouseLeftButton = 0x0001;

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

// In the order the tab key goes: the tree, the list bar, the list, the
// buttons, the size grip.
const plat::DialogTemplate& selectTemplate()
{
    using plat::ControlKind;
    namespace style = plat::style;
    static const plat::DialogTemplate tpl{
        kSelectDialog,
        "Select Documents",
        {
            {kSelectTree, ControlKind::kTree},
            {kSelectBandBorder, ControlKind::kStatic, "", style::kSizeBar},
            {kViewLabel, ControlKind::kStatic, "", style::kDisabled},
            {kViewCombo, ControlKind::kCombo, "", style::kDisabled | style::kSorted},
            {kRowLabel, ControlKind::kStatic, "", style::kDisabled},
            {kRowEdit, ControlKind::kEdit, "", style::kDisabled | style::kNumber},
            {kRowSpin, ControlKind::kSpin, "", style::kDisabled},
            {kListRefresh, ControlKind::kButton, "", style::kHidden | style::kToolButton},
            {kListLabel, ControlKind::kStatic, "", style::kDisabled},
            {kCountLabel, ControlKind::kStatic, "", style::kDisabled},
            {kDocList, ControlKind::kListView, "", style::kOwnerData},
            {kSelectSearch, ControlKind::kButton, kLowerButtons[0].text},
            {kSelectPowerSearch, ControlKind::kButton, kLowerButtons[1].text},
            {kSelectFiles, ControlKind::kButton, kLowerButtons[2].text},
            {plat::IDOK, ControlKind::kButton, "OK", style::kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
            {kSelectGrip, ControlKind::kStatic, "", style::kMouseInput},
        },
    };
    return tpl;
}

// The size grip's picture: three rows of dots down to the corner.
plat::Image gripPicture()
{
    plat::Image picture{kGripSize, kGripSize, std::vector<std::uint32_t>(kGripSize * kGripSize, 0)};
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; a + b < 3; ++b) {
            const int x = kGripSize - 3 - 3 * a;
            const int y = kGripSize - 3 - 3 * b;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    picture.pixels[static_cast<std::size_t>((y + dy) * kGripSize + x + dx)] =
                        dx + dy == 0 ? 0xFFFFFFFFu : 0xFF808080u;
        }
    }
    return picture;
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
        : desktop_(dialog.desktop_), lib_(desktop_.dialogLib), list_(desktop_.dialogList), tree_(desktop_.dialogTree)
    {
        desktop_.dialogLib = dialog.current_;
        desktop_.dialogList = dialog.control(kDocList);
        desktop_.dialogTree = &dialog.tree_;
    }
    ~ActingForDialog()
    {
        desktop_.dialogLib = lib_;
        desktop_.dialogList = list_;
        desktop_.dialogTree = tree_;
    }
    ActingForDialog(const ActingForDialog&) = delete;
    ActingForDialog& operator=(const ActingForDialog&) = delete;

private:
    DesktopControl& desktop_;
    DesktopLib* lib_;
    plat::Control* list_;
    const NodeTree* tree_;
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
    if (desktop_.dialogList == control(kDocList))
        desktop_.dialogList = nullptr;
    if (desktop_.dialogTree == &tree_)
        desktop_.dialogTree = nullptr;
    if (desktop_.dialogLib && std::any_of(copies_.begin(), copies_.end(),
                                          [&](const auto& c) { return c.get() == desktop_.dialogLib; }))
        desktop_.dialogLib = nullptr;
    panes_ = {};
    desktop_.destroyToolbarImages(this);
    if (plat::Control* grip = control(kSelectGrip))
        if (const plat::ImageListHandle pictures = grip->setImageList({}))
            plat::destroyImageList(pictures);
}

bool SelectDialog::onInitDialog()
{
    // The template's size, within the screen: on a screen narrower than
    // the dialog the tree takes a quarter of the width, else a third.
    const plat::Rect screen = screenRect();
    plat::Rect r = rect();
    r.width = std::max(r.width, kTemplateWidth);
    r.height = std::max(r.height, kTemplateHeight);
    const bool wider = r.width > screen.width;
    if (wider) {
        r.x = 0;
        r.width = screen.width;
    }
    if (r.height > screen.height) {
        r.y = 0;
        r.height = screen.height;
    }
    move(r);
    treeWidth_ = r.width / (wider ? 4 : 3);
    setTitle(messageText((flags_ & selectopt::kMany) ? kTitleMany : kTitleOne));

    plat::Control* t = control(kSelectTree);
    tree_ = {t, &nodes_};
    if (plat::Control* desktopTree = desktop_.tree())
        t->setImageList(desktopTree->imageList());
    // The list bar and the list as the desktop builds its own.
    setItemText(kViewLabel, messageText(msg::kViewLabel));
    setItemText(kRowLabel, messageText(msg::kRowLabel));
    control(kRowEdit)->setTextLimit(kRowLimitDigits);
    setItemText(kListLabel, messageText(msg::kListLabel, 0));
    setItemText(kCountLabel, messageText(msg::kCountLabel, 0));
    desktop_.fillToolbar(kMenuList, true, this);
    enableControl(kListRefresh, false);
    plat::Control* list = control(kDocList);
    vyxdoclistview_InitializeCtrl(controlHandle(kDocList), (flags_ & selectopt::kMany) ? 1 : 0);
    list->setVirtualRowSource([this](int row, int column, plat::VirtualCell& out) { cell(row, column, out); });
    const bool withTree = !(flags_ & selectopt::kNoTree);
    showControl(kSelectTree, withTree);
    showControl(kSelectBandBorder, withTree);
    for (int id : {kViewLabel, kViewCombo})
        showControl(id, !(flags_ & selectopt::kNoViews));
    makeGrip();
    showControl(kSelectFiles, (flags_ & selectopt::kFileButton) && docListType_ == kSelectDocIdList);
    showControl(kSelectSearch, !(flags_ & selectopt::kNoSearch));
    showControl(kSelectPowerSearch, !(flags_ & selectopt::kNoSearch));

    panes_.windows = {handle(),
                      controlHandle(kSelectTree),
                      {},
                      {},
                      controlHandle(kViewLabel),
                      controlHandle(kViewCombo),
                      controlHandle(kRowLabel),
                      controlHandle(kRowEdit),
                      controlHandle(kRowSpin),
                      controlHandle(kListRefresh),
                      controlHandle(kListLabel),
                      controlHandle(kCountLabel)};
    layOut(rect().width, rect().height);

    suppress_ = true;
    if (plat::Control* desktopTree = desktop_.tree())
        for (plat::TreeItem top : desktopTree->treeChildren(0))
            copyTree(top, 0, nullptr);
    suppress_ = false;

    // The initial node: its content comes from the caller's search, from
    // its own listing through the file filter, or from the desktop's list.
    const auto selectInitial = [&](bool suppressed) {
        suppress_ = suppressed;
        t->selectTreeItem(initial_);
        suppress_ = false;
        if ((flags_ & selectopt::kMarkList) && current_)
            current_->listState.dwOptions |= kMarkedList;
    };
    if (search_ && search_->vt != plat::VT_EMPTY) {
        selectInitial(true);
        runGivenSearch();
    } else if (!fileFilter_.empty()) {
        selectInitial(false);
    } else {
        selectInitial(true);
        fillFromDesktopList();
    }
    updateSearchButtons();
    setFocus(kSelectTree);
    return false;
}

void SelectDialog::makeGrip()
{
    plat::Control* grip = control(kSelectGrip);
    const plat::ImageListHandle pictures = grip ? plat::createImageList(kGripSize, kGripSize) : plat::ImageListHandle{};
    if (!pictures)
        return;
    plat::imageListAdd(pictures, gripPicture());
    grip->setImageList(pictures);
    grip->setImage(0);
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
    TreeNode copy = *original;
    if (original->kind == kNodeLibrary && original->entry)
        libraryCopy = copyEntry(*original->entry);
    if (libraryCopy)
        copy.entry = libraryCopy;
    const plat::TreeItem item = t->insertTreeItem(parent, plat::kTreeLast, source->treeItemText(from));
    if (item == 0)
        return;
    copy.item = item;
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
    fillEntryCopy(*entry, from);
    copies_.push_back(std::move(entry));
    return copies_.back().get();
}

void SelectDialog::fillEntryCopy(DesktopLib& entry, const DesktopLib& from)
{
    entry.lib = from.lib;   // the library record is the desktop's: so is its login
    const LONG type = from.lib ? from.lib->login.hdr.libType : 0;
    const auto copyObject = [type](DmObj*& to, const DmObj* source, LONG kind) {
        if (FAILED(vyxdmobj_ObjectAllocInitialize(&to, type, kind, nullptr)))
            return;
        if (source)
            vyxdmobj_ObjectCopy(to, source);
    };
    copyObject(entry.libCfg, from.libCfg, vyxDmObjTypeLibCfg);
    copyObject(entry.clientCfg, from.clientCfg, vyxDmObjTypeClientCfg);
    copyObject(entry.search, from.search, vyxDmObjTypeVyxSearch);
    vyxdmobj_PartialObjectListCopy(&entry.clientCfgNames, &from.clientCfgNames);
    vyxdmobj_ObjectListCopy(&entry.propDefs, &from.propDefs);
    vyxdmobj_DocSearchResultsCopy(&entry.results, &from.results);
    entry.views = from.views;
    entry.configurationRead = from.configurationRead;
    entry.listMode = from.listMode;
    std::memcpy(entry.searchView, from.searchView, sizeof entry.searchView);
    entry.chosenView = from.chosenView;
    entry.listWindow = kDocList;
    entry.displayFlags = from.displayFlags;
    // The copy's own list state, bound to the dialog's list, with a copy of
    // the desktop's view: the copy frees it when it goes. Its list bar is
    // the dialog's.
    desktop_.prepareListState(entry, controlHandle(kDocList));
    copyView(entry, from);
    entry.panes = &panes_;
    if (flags_ & selectopt::kNoSearch)
        entry.fileFilter = fileFilter_;
}

TreeNode* SelectDialog::node(plat::TreeItem item) noexcept
{
    auto it = nodes_.find(item);
    return it == nodes_.end() ? nullptr : &it->second;
}

void SelectDialog::onSelectionChanged(plat::TreeItem item)
{
    // The nodes' looks, as in the desktop's tree.
    plat::Control* t = control(kSelectTree);
    for (const auto& [shown, selected] : {std::pair{lastSelection_, false}, std::pair{item, true}})
        if (const TreeNode* n = node(shown))
            t->setTreeItemImage(shown, nodeImage(*n, selected), nodeImage(*n, selected));
    lastSelection_ = item;
    TreeNode* n = node(item);
    if (n == nullptr)
        return;
    // The selection applied as the desktop applies its own, on the dialog's
    // copies and list bar: a library of its own brings its views.
    const bool load = !suppress_;
    DesktopLib* entry = n->entry && n->entry->lib ? n->entry : nullptr;
    ActingForDialog acting(*this);
    if (entry != current_) {
        if (current_)
            desktop_.clearDocListWithColumns(*current_, false, true);
        current_ = entry;
        desktop_.dialogLib = current_;
        desktop_.fillViewCombo(current_, &panes_, load);
    }
    if (load && current_) {
        desktop_.clearDocList(*current_, true);
        const TreeNode selected = *n;   // the record is copied: the search may change the tree
        if (selected.kind == kNodeLibrary || selected.kind == kNodeFolder)
            desktop_.showFolderContent(*current_, selected);
        else if (selected.kind != kNodeHome)
            desktop_.showHomeFolderList(*current_, selected.kind);
    }
    if (current_ == nullptr) {
        control(kDocList)->setSelection(-1);
        control(kDocList)->setVirtualItemCount(0);
        control(kDocList)->clearColumns();
    } else {
        desktop_.updateListCounts(*current_);
    }
    updateSearchButtons();
    setFocus(kSelectTree);
}

void SelectDialog::onExpanding(plat::TreeItem item)
{
    TreeNode* n = node(item);
    plat::Control* t = control(kSelectTree);
    if (n == nullptr || n->entry == nullptr || n->entry->lib == nullptr)
        return;
    DesktopLib& entry = *n->entry;
    if (n->kind == kNodeLibrary) {
        if (t->treeSelection() != item)
            t->selectTreeItem(item);
        if (!entry.loggedIn()) {
            {
                ActingForDialog acting(*this);
                plat::sendMessage(desktop_.hwnd(), kCommandMessage, static_cast<WPARAM>(kCommandLogin),
                                  static_cast<LPARAM>(handle().id));
            }
            if (entry.loggedIn())
                recopyAfterLogin(entry);
        }
    }
    // The children as the desktop reads its own, into the dialog's tree
    // (a login that failed leaves them out).
    desktop_.fillNode(item, !(flags_ & selectopt::kNoHome), false, &tree_);
    updateSearchButtons();
}

void SelectDialog::recopyAfterLogin(DesktopLib& copy)
{
    // The login read the library's configuration into the desktop's entry:
    // the copy starts again from it, keeping its node, and its views fill
    // the dialog's combo box.
    const auto original = std::find_if(desktop_.libEntries.begin(), desktop_.libEntries.end(), [&](const auto& e) {
        return e->lib && vyxutil_utlStricmp(e->name(), copy.name()) == 0;
    });
    if (original == desktop_.libEntries.end())
        return;
    const plat::TreeItem item = copy.treeItem;
    std::destroy_at(&copy);
    std::construct_at(&copy);
    fillEntryCopy(copy, **original);
    copy.treeItem = item;
    ActingForDialog acting(*this);
    if (&copy == current_)
        desktop_.fillViewCombo(&copy, &panes_, true);
    if (const TreeNode* n = node(item))
        control(kSelectTree)->setTreeItemImage(item, nodeImage(*n, true), nodeImage(*n, true));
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

void SelectDialog::cell(int row, int column, plat::VirtualCell& out)
{
    // The cells of the current library copy, drawn as the desktop's.
    if (current_ != nullptr)
        docListCellOf(current_->listState, row, column, out);
}

void SelectDialog::fillFromDesktopList()
{
    // The desktop's rows in the desktop's view: its columns, then its rows.
    DesktopLib* shown = desktop_.currentLib;
    if (current_ == nullptr || shown == nullptr || shown->lib != current_->lib)
        return;
    vyxdoclistview_InsertDocListColumns(&current_->listState);
    vyxdmobj_DocSearchResultsFree(&current_->results);
    vyxdmobj_DocSearchResultsCopy(&current_->results, &shown->listState.results);
    ActingForDialog acting(*this);
    desktop_.showResults(*current_);
}

void SelectDialog::runGivenSearch()
{
    if (current_ == nullptr || current_->search == nullptr)
        return;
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
    // The view the copy showed last is forgotten, so the search's view is applied again.
    current_->chosenView.clear();
    std::memset(current_->searchView + clcmd::searchview::kName, 0, kViewNameChars);
    auto* view = reinterpret_cast<DmObj*>(current_->listState.viewCfg);
    vyxdmobj_ObjectFree(view);
    vyxdmobj_ObjectInitialize(view, type, vyxDmObjTypeViewCfg, nullptr);
    desktop_.LoadSearchAndResults(&searchForm, &resultForm);
}

void SelectDialog::onListSelectionChanged(const plat::ControlEvent& event)
{
    if (current_ == nullptr)
        return;
    plat::Control* list = control(kDocList);
    if (event.on && event.cause != plat::ControlEvent::kByProgram && list->selectedCount() > 1) {
        // A row joins the selection only as the document list's rules allow,
        // and no more rows than the caller takes.
        list->setItemSelected(event.item, false);
        const DocListItemChanging change{event.item, 1, 1};
        if (vyxdoclistview_HandleItemChanging(&current_->listState, maxDocs_, &change) == 0)
            list->setItemSelected(event.item, true);
    }
    desktop_.updateSelectedCount(*current_);
}

void SelectDialog::refreshList()
{
    if (current_ == nullptr)
        return;
    ActingForDialog acting(*this);
    desktop_.refreshDocList(current_, nullptr, kFullRefresh);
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
    if (event.controlId == kDocList) {
        switch (event.kind) {
        case Event::kDoubleClicked: onDoubleClick(event.item); return;
        case Event::kSelectionChanged: onListSelectionChanged(event); return;
        case Event::kColumnClicked:
            if (current_)
                vyxdoclistview_UserSortHandleColumnClick(&current_->listState, event.item, handle());
            return;
        default: break;
        }
    }
    if (event.controlId == kSelectBandBorder && event.kind == Event::kValueChanged) {
        // Only the border between the tree and the list moves.
        treeWidth_ = std::max(0, treeWidth_ + event.item);
        layOut(rect().width, rect().height);
        return;
    }
    if (event.controlId == kSelectGrip) {
        onGrip(event);
        return;
    }
    {
        // The view combo box, the row limit: the desktop's list bar code on
        // the dialog's current library and its panes.
        ActingForDialog acting(*this);
        if (desktop_.onListBarControlEvent(current_, panes_, event))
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
    default:
        // The list toolbar: its first button refreshes the list; no other does anything.
        if (static_cast<int>(id) >= kListRefresh && static_cast<int>(id) <= kListToolbarLast) {
            if (static_cast<int>(id) == kListRefresh)
                refreshList();
            return;
        }
        Dialog::onCommand(id);
    }
}

// ---- Size and layout ------------------------------------------------------------------------------

void SelectDialog::onGrip(const plat::ControlEvent& event)
{
    // Dragging the grip drags the dialog's lower right corner; the grip
    // follows the corner, so the mouse keeps its place on it.
    using Event = plat::ControlEvent;
    switch (event.kind) {
    case Event::kMouseDown:
        gripHeld_ = true;
        gripX_ = event.x;
        gripY_ = event.y;
        return;
    case Event::kMouseMove: {
        if (!gripHeld_ || !(event.keys & kMouseLeftButton))
            return;
        plat::Rect r = rect();
        r.width = std::max(kGripSize, r.width + event.x - gripX_);
        r.height = std::max(kGripSize, r.height + event.y - gripY_);
        if (r.width != rect().width || r.height != rect().height)
            move(r);
        return;
    }
    case Event::kMouseUp: gripHeld_ = false; return;
    default: return;
    }
}

void SelectDialog::onSize(int width, int height)
{
    layOut(width, height);
}

void SelectDialog::layOut(int width, int height)
{
    // The tree's band and the list's (the right pane) take what the buttons
    // leave below them, never less than nothing; the tree's band keeps its
    // width, the list's takes the rest.
    const int m = kMargin;
    const int top = m;
    const int left = m;
    const int right = std::max(left, width - m);
    const int bandHeight = std::max(0, height - kButtonHeight - (5 * m) / 2 - top);
    int paneLeft = left;
    if (!(flags_ & selectopt::kNoTree)) {
        const int room = right - left - kBandBorder;
        int tree = std::min(treeWidth_, room - kMinBand);
        tree = std::max(tree, std::min(kMinBand, std::max(0, room)));
        tree = std::max(0, tree);
        control(kSelectTree)->setPlacement({left, top, left + tree, top + bandHeight});
        control(kSelectBandBorder)->setPlacement({left + tree, top, left + tree + kBandBorder, top + bandHeight});
        paneLeft = std::min(right, left + tree + kBandBorder);
    }
    desktop_.placeRightPane(*this, paneLeft, top, right, bandHeight);

    // The buttons along the foot: the search buttons from the left (the
    // file button in the first place when they are hidden), OK and Cancel
    // at the right, but never over the file button's place.
    const int buttonTop = height - m - kButtonHeight;
    const bool filesFirst = (flags_ & selectopt::kNoSearch) != 0;
    int x = m;
    int filesRight = m;
    for (const ButtonSpec& b : kLowerButtons) {
        if (filesFirst && b.id != kSelectFiles) {
            control(b.id)->setPlacement({m, buttonTop, m + b.width, buttonTop + kButtonHeight});
            continue;
        }
        control(b.id)->setPlacement({x, buttonTop, x + b.width, buttonTop + kButtonHeight});
        if (b.id == kSelectFiles)
            filesRight = x + b.width;
        x += b.width + kButtonGap;
    }
    const int endWidth = kEndButtons[0].width + kButtonGap + kEndButtons[1].width;
    const int okLeft = std::max(width - m - endWidth, filesRight + m);
    control(plat::IDOK)->setPlacement({okLeft, buttonTop, okLeft + kEndButtons[0].width, buttonTop + kButtonHeight});
    const int cancelLeft = okLeft + kEndButtons[0].width + kButtonGap;
    control(plat::IDCANCEL)
        ->setPlacement({cancelLeft, buttonTop, cancelLeft + kEndButtons[1].width, buttonTop + kButtonHeight});
    control(kSelectGrip)->setPlacement({width - kGripSize, height - kGripSize, width, height});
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
