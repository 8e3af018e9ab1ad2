// client/desktop/desktop.h — the desktop control (QanDsk): the client's main
// window, the one registered desktop of the user's session.
//
// The control object answers IVyxDmsDesktop (by slot and by name) and
// IVyxDesktopSite, through which its host (the page that shows it, here the
// qandesktop program) hands it the page's address and cookie and makes and
// ends its window. Creating the window runs the start-up: refusal when a
// desktop is already registered, registration in the running-object table,
// cookie, cache session, windows, the cache server's version, the library
// list with web sign-on, menus, the start-up command and automatic logins.
// Ending it runs the close.
//
// The window is a window of the platform model (platform/window.h) built in
// code: the tree, the list bar, the document list, the toolbars' buttons and
// the status panes are its controls, so every behaviour is driven and tested
// headless and shown by the Qt view.
#pragma once

#include "client/commands/vyxdoclistview.h"
#include "client/desktop/desktophost.h"
#include "core/objects/dmobj.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/foldersecurity.h"
#include "core/objects/session/searchresults.h"
#include "core/objects/session/session.h"
#include "interfaces/vyxdesktoptable.h"
#include "interfaces/vyxmsgvw.h"
#include "platform/comref.h"
#include "platform/comserver.h"
#include "platform/errorinfo.h"
#include "platform/imagelist.h"
#include "platform/window.h"

class QanTraceLog;

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qandsk {

// ---- Window and control ids --------------------------------------------------------------

inline constexpr int kOuterRebar = 201;
inline constexpr int kMainToolbar = 202;
inline constexpr int kLibraryToolbar = 204;
inline constexpr int kSplitter = 205;
inline constexpr int kMessageHost = 206;   // the message pane's host, below the tree
inline constexpr int kTree = 207;
inline constexpr int kRightPane = 208;
inline constexpr int kInnerRebar = 209;
inline constexpr int kListLabel = 211;
inline constexpr int kCountLabel = 214;
inline constexpr int kViewBox = 215;
inline constexpr int kViewLabel = 216;
inline constexpr int kViewCombo = 217;
inline constexpr int kRowBox = 218;
inline constexpr int kRowLabel = 219;
inline constexpr int kRowEdit = 220;
inline constexpr int kRowSpin = 221;
inline constexpr int kListToolbar = 222;
inline constexpr int kDocList = 223;
inline constexpr int kStatusBar = 224;
inline constexpr int kLowerToolbar = 225;
inline constexpr int kPopupList = 226;
inline constexpr int kListBorder = 227;   // the bar between the tree and the list
// The four status panes are controls of their own here.
inline constexpr int kStatusPaneBase = 2240;
inline constexpr int kStatusPaneCount = 4;
constexpr int statusPaneId(int pane) { return kStatusPaneBase + pane; }

// The timer of the outer rebar: the delayed keyboard selection of the tree,
// and the automatic scrolling and opening of the tree while a folder of the
// tree is dragged.
inline constexpr UINT kTreeTimer = 201;
inline constexpr UINT kTreeSelectionDelayMs = 1000;
// While another program's data is dragged over the tree: the tree scrolls
// or a collapsed node opens when this timer comes (a resting mouse reports
// no moves).
inline constexpr UINT kDropStepTimer = 203;
inline constexpr UINT kDropScrollDelayMs = 250;
inline constexpr UINT kDropExpandDelayMs = 1000;

// The desktop's command message: wParam is the command id (login 23 ...),
// or 0 for the toolbar entry pressed last; lParam the window the command
// runs for, 0 for the desktop's own. Dropped while a command runs.
inline constexpr UINT kCommandMessage = 0x0400 + 100;
// The drop-down menu of the main toolbar's button for entry wParam, under
// the button as it is placed when the message arrives.
inline constexpr UINT kDropDownMessage = 0x0400 + 101;
// wParam 1 marks the desktop busy, as while a command runs; 0 clears it.
inline constexpr UINT kSetBusyMessage = 0x0400 + 102;
// A command for another caller (the document selection dialog): as the
// command message, kept from running inside another by a flag of the process.
inline constexpr UINT kOtherCommandMessage = 0x0400 + 103;

// The status bar's pop-up list lost the focus.
inline constexpr UINT kClosePopupMessage = 0x0400 + 110;
// A call of the interface from another thread, run on the window's thread.
inline constexpr UINT kInvokeMessage = 0x0400 + 111;
// A child's message handed to the routing as the child's subclassing would
// hand it on (lParam: a RouteCall); the view's events take the same road.
inline constexpr UINT kRouteMessage = 0x0400 + 112;

// ---- Message routing (dispatch.cpp) -------------------------------------------------------
//
// Every message of the control window (map 0) and of its children (map = the
// child's id; the list toolbar's map is 222) passes the routing: the routes
// of its map are tested in their order, and the first that matches runs its
// handler with the handled flag set. A handler that clears the flag lets
// the message go on to the next matching route and, when none keeps it, to
// the child's own behaviour (or the control window's default processing).

// The message numbers and notification codes the routing tests.
namespace wm {
inline constexpr UINT kCreate = 0x0001;
inline constexpr UINT kDestroy = 0x0002;
inline constexpr UINT kSize = 0x0005;
inline constexpr UINT kSetFocus = 0x0007;
inline constexpr UINT kKillFocus = 0x0008;
inline constexpr UINT kEraseBackground = 0x0014;
inline constexpr UINT kNotify = 0x004E;
inline constexpr UINT kContextMenu = 0x007B;
inline constexpr UINT kKeyDown = 0x0100;
inline constexpr UINT kCommand = 0x0111;
inline constexpr UINT kTimer = 0x0113;
inline constexpr UINT kMouseMove = 0x0200;
inline constexpr UINT kLButtonDown = 0x0201;
inline constexpr UINT kLButtonUp = 0x0202;
} // namespace wm
namespace nm {
inline constexpr int kDoubleClick = -3;
inline constexpr int kRightClick = -5;
inline constexpr int kCustomDraw = -12;
inline constexpr int kListItemChanging = -100;
inline constexpr int kListItemChanged = -101;
inline constexpr int kListColumnClick = -108;
inline constexpr int kListBeginDrag = -109;
inline constexpr int kListGetDispInfo = -150;
inline constexpr int kTreeSelChanged = -402;
inline constexpr int kTreeDeleteItem = -403;
inline constexpr int kTreeItemExpanding = -405;
inline constexpr int kTreeBeginDrag = -407;
inline constexpr int kTreeGetInfoTip = -413;
inline constexpr int kTipGetDispInfo = -520;
inline constexpr int kTipShow = -521;
inline constexpr int kToolbarDropDown = -710;
inline constexpr int kRebarGetObject = -832;
inline constexpr int kRebarBeginDrag = -835;
inline constexpr int kRebarEndDrag = -836;
inline constexpr int kComboSelChange = 1;   // in the high word of WM_COMMAND's wParam
} // namespace nm

// The first toolbar command id and the last the rebars route.
inline constexpr int kToolbarFirstCommand = 1024;
inline constexpr int kToolbarLastCommand = 1044;

// A notification (lParam of wm::kNotify): the sender, the code and what the
// code carries.
struct RouteNotify {
    int from = 0;
    int code = 0;
    plat::TreeItem treeItem = 0;
    int item = -1;       // a row, a button's id, a column
    int column = 0;
    bool on = false;
    DWORD drawStage = 0;     // custom draw: the stage, the item's state, the text colour
    UINT itemState = 0;
    DWORD textColour = 0;
    std::string text;        // tips and cells: the answer
    plat::ControlEvent::Cause cause = plat::ControlEvent::kByProgram;
    int x = -1;              // a point of the sender's pixels; -1: none told
    int y = -1;
    const plat::ControlEvent* event = nullptr;   // the view's event it came from, if any
};

// One message on its way through the routing.
struct RouteCall {
    int map = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    bool handled = false;   // a route kept it
};

// A point of the screen packed as a context-menu message carries it;
// (-1, -1) comes from the keyboard.
constexpr LPARAM packPoint(int x, int y)
{
    return static_cast<LPARAM>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) | static_cast<std::uint32_t>(x & 0xFFFF));
}
constexpr int pointX(LPARAM p) { return static_cast<std::int16_t>(static_cast<std::uint32_t>(p) & 0xFFFF); }
constexpr int pointY(LPARAM p) { return static_cast<std::int16_t>((static_cast<std::uint32_t>(p) >> 16) & 0xFFFF); }
inline constexpr LPARAM kKeyboardPoint = packPoint(-1, -1);

// Menus: item k of menu m has the command id (m + 1) × 256 + k.
inline constexpr int kMenuMain = 0;
inline constexpr int kMenuLibrary = 1;
inline constexpr int kMenuLower = 2;
inline constexpr int kMenuList = 3;
inline constexpr int kMenuCount = 4;
constexpr UINT menuCommandId(int menu, int item) { return static_cast<UINT>((menu + 1) * 256 + item); }

// System commands the desktop runs itself.
inline constexpr LONG kCommandLogin = 23;
inline constexpr LONG kCommandLogout = 24;
inline constexpr LONG kCommandRefresh = 43;

// The desktop's own failure codes.
inline constexpr HRESULT kErrLibraryList = plat::hresult(0x80044F01);
inline constexpr HRESULT kErrLibraryConfig = plat::hresult(0x80044F02);
inline constexpr HRESULT kErrRegistration = plat::hresult(0x80044F04);
inline constexpr HRESULT kErrGroupChange = plat::hresult(0x80044F05);
inline constexpr HRESULT kErrCacheVersion = plat::hresult(0x80044F06);
inline constexpr HRESULT kErrVersionMismatch = plat::hresult(0x80044F07);
inline constexpr HRESULT kErrMessageView = plat::hresult(0x80044F08);

// Message numbers of the messages library.
namespace msg {
inline constexpr UINT kDesktopCaption = 5120;   // also the root node's label
inline constexpr UINT kLoadingConfig = 5130;
inline constexpr UINT kLoadingMenus = 5131;
inline constexpr UINT kChangingGroup = 5134;
inline constexpr UINT kViewLabel = 5141;
inline constexpr UINT kListLabel = 5142;     // documents found
inline constexpr UINT kListLabelHidden = 5143;
inline constexpr UINT kListLabelMore = 5144;
inline constexpr UINT kCountLabel = 5145;    // documents selected
inline constexpr UINT kRowLabel = 5147;
inline constexpr UINT kPaneLibrary = 5150;
inline constexpr UINT kPaneUser = 5151;
inline constexpr UINT kPaneGroup = 5152;
inline constexpr UINT kGroupChange = 5161;
inline constexpr UINT kReadingConfig = 5162;
inline constexpr UINT kReadingUserConfig = 5163;
inline constexpr UINT kReadingClientConfig = 5164;
inline constexpr UINT kReadingViews = 5165;
inline constexpr UINT kReadingMainMenu = 5167;
inline constexpr UINT kReadingLibraryMenu = 5168;
inline constexpr UINT kReadingConfiguredMain = 5169;
inline constexpr UINT kReadingConfiguredLibrary = 5170;
inline constexpr UINT kDesktopRunning = 5178;
inline constexpr UINT kNoCurrentLibrary = 5183;
inline constexpr UINT kRefreshLabel = 1268;
inline constexpr UINT kRefreshTip = 5148;
inline constexpr UINT kDefaultViewName = 2700;   // a string of the resources library
} // namespace msg

// ---- Library entries ------------------------------------------------------------------------

// The twelve windows every library entry reaches through one block.
struct PaneHandles {
    std::array<HWND, 12> windows{};
};
// The places of the list bar's windows in the block.
enum PaneHandle : std::size_t {
    kPaneControl = 0,
    kPaneTree = 1,
    kPaneInnerRebar = 2,
    kPaneRightPane = 3,
    kPaneViewLabel = 4,
    kPaneViewCombo = 5,
    kPaneRowLabel = 6,
    kPaneRowEdit = 7,
    kPaneRowSpin = 8,
    kPaneListToolbar = 9,
    kPaneFoundLabel = 10,
    kPaneSelectedLabel = 11,
};

struct ViewItem {
    std::string name;      // 65 characters
    std::string display;   // 65 characters
};

// One entry per library record, in the order of the library list.
struct DesktopLib {
    DesktopLib() = default;
    ~DesktopLib();
    DesktopLib(const DesktopLib&) = delete;
    DesktopLib& operator=(const DesktopLib&) = delete;

    plat::TreeItem treeItem = 0;
    ClientLib* lib = nullptr;        // record i of the control's library list
    DmObj* libCfg = nullptr;         // kind 1
    utlVyxList propDefs{};
    utlVyxList clientCfgNames{};     // partial objects
    DmObj* clientCfg = nullptr;      // kind 21
    DmObj* search = nullptr;         // kind 77
    std::vector<ViewItem> views;
    DocSearchResults results{};      // a result set read for the list, until it is loaded into it
    int listMode = 0;                // 0 the list shows search results, 1 a home-folder list
    BYTE searchView[kViewSettingsSize]{};   // the view definition the list uses
    std::string chosenView;          // a view the user chose; empty: the list's own
    ViewItem extraView;              // a view in the combo box that is not among the views
    // The client commands' state of the document list: its window, its view
    // configuration (kind 19), the user's sort, the display properties, the
    // rows and their images (doclist.cpp).
    DocListViewState listState{};
    DWORD documentCount = 0;         // documents loaded into the list state
    int listWindow = kDocList;
    DWORD displayFlags = 0;
    PaneHandles* panes = nullptr;
    std::string fileFilter;          // set only in the selection dialog's entries
    // Its library and client configurations read for its session: false
    // from its login, logout or group change until loadUserConfiguration
    // has read them, while other programs' calls are answered between the
    // reads.
    bool configurationRead = false;

    ClientCfg* client() const noexcept { return reinterpret_cast<ClientCfg*>(clientCfg); }
    const char* name() const noexcept { return lib ? lib->login.hdr.achName : ""; }
    bool loggedIn() const noexcept { return lib && lib->session.lLoggedIn != 0; }
};

// What the tree keeps per node (foldertree.cpp). Kinds 5 to 9 are the
// special folders under a library's home node.
enum NodeKind : int {
    kNodeRoot = 0,
    kNodeLibrary = 1,
    kNodeFolder = 2,
    kNodeHome = 4,
    kNodeRecent = 5,
    kNodeCheckedOut = 7,
    kNodeMine = 8,
    kNodeWorkInProgress = 9,
};

struct TreeNode {
    bool childrenLoaded = false;
    DesktopLib* entry = nullptr;
    plat::TreeItem item = 0;
    int kind = kNodeRoot;
    // A folder node's folder as read; a library node's root (a desktop
    // folder id "{VYXROOT}" of the library's repository type).
    DesktopFolder folder{};
    // A folder link made by dragging a folder onto another: it shows the
    // dragged folder again under the target.
    bool link = false;
    // The short ids of the desktop folders above the node, each after the
    // character 5 (at most 256 characters); empty below a library node.
    std::string folderPath;
};
// The folder path of a folder node's children: the node's own path, the
// character 5 and the node's short folder id.
std::string childFolderPath(const TreeNode& parent);

// The client configuration's settings of the tree and the document list.
struct ClientTreeSettings {
    LONG folderSource = 0;      // 0 client cache, 1 library server, 2 and 3 none
    LONG rootsShown = 0;        // 0 both, 1 desktop folders only, 2 repository folders only, other none
    DWORD homeSwitches = 0;     // bits 1 to 4 of the flags word
    std::string doubleClickMenu;
};
ClientTreeSettings clientTreeSettings(const ClientCfg* cfg) noexcept;

// A tree of library and folder nodes with the records of its items: the
// control's own, or the document selection dialog's copy of it, which the
// control's node code fills the same way.
struct NodeTree {
    plat::Control* tree = nullptr;
    std::map<plat::TreeItem, TreeNode>* nodes = nullptr;
};

// A folder read for the tree, before it is inserted.
struct FolderChild {
    std::string text;
    TreeNode record;
    bool hasChildren = false;
};

// The image of a node by its record (0 to 36 of the tree's image list);
// selected adds one where the list has a selected image.
int nodeImage(const TreeNode& node, bool selected) noexcept;
// The order of two children of a library node: negative when a goes first.
int compareNodes(const TreeNode* a, const TreeNode* b) noexcept;

// How the main toolbar's buttons are drawn, asked at each stage of its
// drawing (custom draw): the drawing stage (kDrawPrePaint, kDrawItemPrePaint
// or another), the item's state bits (kItemHot ...) and the text colour
// (0x00BBGGRR), which the answer may change; the answer's bits say what the
// toolbar does.
inline constexpr DWORD kDrawPrePaint = 0x00000001;
inline constexpr DWORD kDrawItemPrePaint = 0x00010001;
inline constexpr UINT kItemHot = 0x0040;
inline constexpr DWORD kDrawDefault = 0x00000000;
inline constexpr DWORD kDrawNotifyItems = 0x00000020;
inline constexpr DWORD kDrawNoEdges = 0x00010000;
inline constexpr DWORD kHotToolbarText = 0x0000A000;   // green 160
DWORD mainToolbarDraw(DWORD stage, UINT itemState, DWORD* textColour) noexcept;

// The configuration values of a client configuration that the desktop reads.
struct ClientMenuSettings {
    std::string mainMenu;
    std::string libraryMenu;
    std::string lowerMenu;
    DWORD toolbarFlags = 0;    // bit 0: library toolbar labels; bit 2: lower toolbar labels
    bool messagePane = false;
    std::string listMenu;     // the document list's context menu
    std::string folderMenu;   // a folder node's context menu
};
ClientMenuSettings clientMenuSettings(const ClientCfg* cfg) noexcept;

// The accelerators of the menus: Alt + the letter after the first single "&".
struct Accelerator {
    UINT key = 0;          // the upper-cased character
    UINT command = 0;
};
// The character after the first "&" of a label that is not part of "&&"; 0 when none.
UINT acceleratorKey(const char* label) noexcept;

// ---- The control -----------------------------------------------------------------------------

class DesktopControl;

// The control's window: its handlers go to the control.
class DesktopWindow : public plat::Window {
public:
    explicit DesktopWindow(DesktopControl& control);
    ~DesktopWindow() override;

protected:
    void onCreate() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    void onTimer(UINT id) override;
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onDestroy() override;
    void onSize(int width, int height) override;
    DWORD onDragOver(plat::IDataObject* data, const plat::DropPoint& at) override;
    void onDragLeave() override;
    DWORD onDrop(plat::IDataObject* data, const plat::DropPoint& at) override;
    // A close that comes while one of the window's handlers runs waits for
    // it to end: a command, or a library call that lets the messages go on
    // meanwhile, would go on with the libraries the close freed (the desktop
    // stopped by Ctrl-C while it read a list again read freed memory).
    void onClose() override;

private:
    struct Handling {
        explicit Handling(DesktopWindow& w) noexcept : window(w) { ++window.handling_; }
        ~Handling();
        Handling(const Handling&) = delete;
        Handling& operator=(const Handling&) = delete;
        DesktopWindow& window;
    };
    DesktopControl& control_;
    int handling_ = 0;
    bool closeWaiting_ = false;
};

class DesktopControl : public plat::DualDispatch<IVyxDmsDesktop, vyxDmsDesktopDispatchTable>,
                       public plat::ISupportErrorInfo,
                       public IVyxDesktopSite {
public:
    DesktopControl();
    virtual ~DesktopControl();

    void* findInterface(REFIID iid) noexcept;

    // --- IVyxDmsDesktop
    HRESULT put_BackColor(OLE_COLOR color) override;
    HRESULT get_BackColor(OLE_COLOR* color) override;
    HRESULT get_CacheServer(BSTR* pVal) override;
    HRESULT put_CacheServer(BSTR newVal) override;
    HRESULT get_LibraryGroup(BSTR* pVal) override;
    HRESULT put_LibraryGroup(BSTR newVal) override;
    HRESULT GetDesktopDocList(VARIANT* pDocList, INT iFlags, VARIANT* pParentIdList, INT iChildType,
                              BSTR pComponentCfgName, INT iDocListType) override;
    HRESULT LoadSearchAndResults(VARIANT* pSearch, VARIANT* pResults) override;
    HRESULT RefreshDesktopDocList(VARIANT* pDocIdList, INT iFlags) override;
    HRESULT get_hWnd(LONG* pVal) override;
    HRESULT SelectDocuments(VARIANT* pDocList, LONG lMaxDocs, VARIANT* pSearch, BSTR pFileExtFilter,
                            LONG* plStatus, INT iFlags, INT iDocListType, BSTR* pLibName, INT hwndParent) override;
    HRESULT AppIntOperation(VARIANT* pAppIntOperation) override;
    HRESULT ChangeGroup(BSTR pGroup, VARIANT_BOOL bShowMsgs, VARIANT Library) override;
    HRESULT GetClientLibrary(BSTR bstrLibName, VARIANT* pClientLibrary) override;
    HRESULT SetClientLibrary(VARIANT ClientLibrary, VARIANT_BOOL MakeActive) override;
    HRESULT get_DesktopURL(BSTR* pVal) override;
    HRESULT get_HelpURL(BSTR* pVal) override;
    HRESULT GetDesktopLibList(VARIANT* pLibList, INT iFlags) override;
    HRESULT GetDesktopFolderList(VARIANT* pFolderList, INT iFlags) override;
    HRESULT RefreshDesktopFolderList(VARIANT* pFolderList) override;
    HRESULT PostStatusMsg(BSTR bstrMsg) override;
    HRESULT GetLibraryCfgData(BSTR bstrLibName, VARIANT* pLibCfg, VARIANT* pClientCfg) override;
    HRESULT GetLibraryViewData(BSTR bstrLibName, VARIANT* pViewCfg, VARIANT* pUserSort, VARIANT* pViewDisplayProps,
                               LONG* pListViewWnd) override;
    HRESULT GetSelectedFolderLink(VARIANT* pFolderLink) override;
    HRESULT get_HideBrowserToolbar(BSTR* pVal) override;
    HRESULT put_HideBrowserToolbar(BSTR newVal) override;
    HRESULT get_HideBrowserStatusBar(BSTR* pVal) override;
    HRESULT put_HideBrowserStatusBar(BSTR newVal) override;
    HRESULT get_SOAPServerURL(BSTR* pVal) override;
    HRESULT put_SOAPServerURL(BSTR newVal) override;
    HRESULT get__Cookie(BSTR* pVal) override;
    HRESULT get_IsReady(VARIANT_BOOL* pIsReady) override;
    HRESULT HighlightDesktopDocList(VARIANT* pDocIdList, INT* piNumHighlighted) override;

    // --- IDispatch: a call from another thread (another program's, through
    // the running-object table) runs on the window's thread, between its
    // messages, as the control is single-threaded.
    HRESULT Invoke(plat::DISPID id, REFIID iid, plat::LCID locale, WORD flags, plat::DISPPARAMS* params,
                   VARIANT* result, plat::EXCEPINFO* exception, UINT* argumentError) override;
    struct ForwardedCall {
        plat::DISPID id;
        WORD flags;
        plat::DISPPARAMS* params;
        VARIANT* result;
        plat::EXCEPINFO* exception;
        UINT* argumentError;
        HRESULT hr;
    };
    void runForwardedCall(ForwardedCall& call);

    // --- ISupportErrorInfo: only IVyxDmsDesktop leaves error objects.
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

    // --- IVyxDesktopSite
    HRESULT SetPage(BSTR pageUrl, BSTR cookie, BSTR containerName) override;
    HRESULT CreateControlWindow(LONG owner, LONG* window) override;
    HRESULT DestroyControlWindow() override;

    // --- What the parts of the control share.
    HWND hwnd() const noexcept;
    DesktopWindow& window() noexcept { return *window_; }
    plat::Control* tree() noexcept { return window_->control(kTree); }
    IVyxDmsDesktop* self() noexcept { return this; }

    // Start-up after the window exists (the steps after registration).
    void startUp();
    // The close, run when the window is destroyed.
    void close();

    // Window tree (desktopwindows.cpp).
    void createChildWindows();
    // A toolbar's buttons, in the control's window or another that holds
    // buttons of the same ids (the document selection dialog's list toolbar).
    void fillToolbar(int menu, bool withText, plat::Window* on = nullptr);
    // The pictures of a toolbar's buttons (menus.cpp).
    void fillToolbarImages(int menu, plat::Window* on = nullptr);
    // The picture of a button of a user-defined command (a menu plug-in of
    // the library in use); nothing keeps the default picture.
    std::optional<plat::Image> pluginButtonPicture(const MenuEntry& entry, HWND owner);
    void destroyToolbarImages(plat::Window* on = nullptr);
    void resetToolbar(int menu);

    // Library list and tree roots (desktoplibs.cpp).
    void loadLibraryList();
    DesktopLib* findEntry(const char* libraryName) noexcept;   // ignoring case; empty: the one in use
    DesktopLib* entryInUse() noexcept { return dialogLib ? dialogLib : currentLib; }
    void loadUserConfiguration(DesktopLib& entry, HWND owner);
    void resetEntry(DesktopLib& entry);
    void showCurrentLibraryInStatusBar();
    void showPaneText(int pane, UINT messageId, ...);
    void setPaneText(int pane, const std::string& text);
    ClientLib* record(std::size_t i) noexcept;
    std::size_t recordCount() const noexcept { return clientLibs.dwNumInList; }

    // Current library and tree selection (selection.cpp).
    void onTreeSelectionChanged(plat::TreeItem item, bool fromKeyboard);
    void onTreeExpanding(plat::TreeItem item);
    void onTreeTimer();
    void applyTreeSelection(plat::TreeItem item, bool load);
    TreeNode* node(plat::TreeItem item) noexcept;
    void resetLibraryNode(DesktopLib& entry);
    void expandLibraryNode(DesktopLib& entry);
    bool loginPosted = false;         // a login command waits in the window's queue

    // Library record updates (libupdates.cpp).
    void replaceLibraryRecord(DesktopLib& entry, ClientLib& record);
    void reloadLibraryConfiguration(DesktopLib& entry);
    void libraryLoggedIn(DesktopLib& entry);
    void libraryLoggedOut(DesktopLib& entry);

    // The library and folder tree (foldertree.cpp).
    // The node code works on the control's tree, or on the one given.
    HRESULT fillNode(plat::TreeItem item, bool withHome, bool fromServer, const NodeTree* in = nullptr);
    std::vector<FolderChild> readFolderChildren(DesktopLib& entry, const DesktopFolder& parent, bool fromServer);
    int insertChildren(plat::TreeItem parent, const std::vector<FolderChild>& children, plat::TreeItem after,
                       const NodeTree* in = nullptr);
    void updateNodeImages(plat::TreeItem item, bool selected);
    HRESULT folderLinkOf(FolderLink& link, plat::TreeItem item, const NodeTree* in = nullptr);
    HRESULT refreshFromFolderLink(const FolderLink* link);
    std::string nodeTip(plat::TreeItem item);
    plat::TreeItem insertNode(plat::TreeItem parent, plat::TreeItem after, const std::string& text, TreeNode node,
                              const NodeTree* in = nullptr);
    NodeTree ownNodeTree() noexcept { return {tree(), &treeNodes}; }
    void deleteNodeChildren(plat::TreeItem item);
    void statusText(UINT messageId);
    LONG statusOpened = 0;
    bool treeDragging = false;

    // The document list and its searches (doclist.cpp).
    void showFolderContent(DesktopLib& entry, const TreeNode& node);
    void showHomeFolderList(DesktopLib& entry, int nodeKind);
    // The list read again; a read that failed gives its result. One whose
    // server was not reached keeps the rows shown.
    HRESULT refreshDocList(DesktopLib* entry, const utlVyxList* docIds, INT flags);
    // A command of a menu (its result) run on the current list's selected
    // rows: when it failed, the list is read again, so that a document
    // another user deleted or checked out since the list was read shows as
    // the library now holds it, where the person went on choosing it.
    void documentCommandEnded(HRESULT result, bool rowsSelected);
    void clearDocList(DesktopLib& entry, bool resetSearch = false);
    void clearDocListWithColumns(DesktopLib& entry, bool resetView, bool resetSearch);
    void showResults(DesktopLib& entry);
    void onDocListDoubleClick();
    // The selected row's context, as a double click and the context menu
    // find it: whether it is a row of the results, its kind, and the
    // compound document above a child row. False without a selected row.
    struct RowContext {
        BOOL found = 0;
        LONG rowKind = 0;
        DocId parent{};
        bool hasParent = false;
    };
    bool docListRowContext(RowContext& context);
    void docListCell(int row, int column, plat::VirtualCell& cell);
    void docListTip(plat::InfoTipRequest& request);
    void prepareListState(DesktopLib& entry, HWND list);
    void loadResults(DesktopLib& entry, DocSearchResults& results);
    // The result row of a list row (its item's row), -1 for a group row or none.
    LONG listResultRow(const DesktopLib& entry, int row);
    bool listDocId(DesktopLib& entry, int row, DocId& id);
    // The documents of the rows selected in the entry's list, and those rows
    // selected (the first row of each document); how many were found.
    std::vector<DocId> selectedDocIds(DesktopLib& entry);
    int selectRowsOf(DesktopLib& entry, const DocId* ids, std::size_t count);
    bool onDocListEvent(const plat::ControlEvent& event);
    int rowLimit(const DesktopLib* entry = nullptr);
    bool refreshing = false;

    // The list bar: counts, views and the row limit (listbar.cpp). The
    // controls are those of the entry's pane handles.
    void updateListCounts(DesktopLib& entry);
    void updateSelectedCount(DesktopLib& entry);
    HRESULT fillViewCombo(DesktopLib* entry, PaneHandles* panes, bool reset);
    void applyChosenView(DesktopLib& entry, bool byUser);
    void selectViewByName(DesktopLib& entry, const char* viewName);
    HRESULT loadView(DesktopLib& entry, const char* viewName);
    void setUpRowLimit(DesktopLib& entry);
    void onRowLimitLeft(DesktopLib& entry);
    // The view combo box, the row-limit field and its up-down control of
    // these panes, for the entry they show (none: nothing is applied).
    bool onListBarControlEvent(DesktopLib* entry, const PaneHandles& panes, const plat::ControlEvent& event);

    // Menus, accelerators, message pane (menus.cpp).
    void loadMenus();
    void setUpMessagePane(bool wanted);
    void destroyMessageHost();
    void hideMessagePaneWithoutLogin();
    MenuCfg* menu(int m) noexcept { return reinterpret_cast<MenuCfg*>(menus_[static_cast<std::size_t>(m)]); }
    const std::vector<Accelerator>& accelerators() const noexcept { return accelerators_; }

    // Status bar panes (statusbar.cpp).
    void onPaneClicked(int pane);
    void choosePopupLine();
    void closePopup();
    int popupPane = -1;
    HWND focusBeforePopup;

    // Where the controls go (layout.cpp): on every change of the window's
    // size, of the toolbars' buttons and of the message pane.
    void onWindowSized(int width, int height);
    void relayOut();
    void layOut(int width, int height);
    bool onBarDragged(int id, int offset);   // false: not a bar of the layout
    void centreSplitter();                   // the bar over the message pane, to the middle
    // The list bar and the document list in the right pane of a window that
    // holds them under the control's ids (the control's, or the selection dialog's).
    void placeRightPane(plat::Window& w, int left, int top, int right, int height);
    void placePopup();
    struct Layout {
        int width = 0;
        double treeWidthShare = 1.0 / 3.0;   // of the window's width
        int treeWidth = 0;                   // as last placed
        int treeShare = -1;     // the tree's share of its column over the message pane,
                                // in 1/10000; -1 until the pane is first shown
        int columnHeight = 0;   // the tree's column, for the splitter's bar
    } layout;

    // Commands of the toolbars and the command message. A button (or its
    // accelerator) copies its entry and posts the command message, so the
    // command runs after the button's own processing.
    void runPostedCommand(LONG commandId, HWND window, bool otherCaller);
    void runCommand(LONG commandId, HWND window = {});
    MenuEntry pendingEntry{};
    bool commandBusy = false;
    // The command menus (the main toolbar's submenus, the tree's and the
    // list's pop-up menus, the list's double click) run their commands at
    // once, inside the message that opened them: while a posted command
    // runs they open nothing, as a posted command is dropped then.
    bool menusOpen() const noexcept { return !commandBusy; }
    void showDropDownMenu(int index);
    // A submenu's button clicked while a command ran (the login still
    // reading the library, which the person cannot see) opens its menu
    // once the command has ended, where the click once did nothing and the
    // person had to click again; -1 when none waits.
    int deferredDropDown = -1;
    void endCommandBusy();
    // A library the web sign-on named its user for: false when it is logged
    // in already (its login is skipped); else its session gets that user.
    bool prepareSignOnLogin();
    // Where a menu is read: the current library's own when it is logged
    // in, else the control's cache server and SOAP address, no library.
    struct MenuContext {
        std::string library;
        std::string cacheMachine;
        std::string soapUrl;
    };
    MenuContext menuContext() const;
    // A toolbar's button (kind 1 main, 2 library, 3 lower, 4 list toolbar)
    // by its index, as a click or an accelerator presses it.
    void toolbarCommand(int kind, int index);
    // The context menus of the tree and of the document list at a point of
    // the screen; kKeyboardPoint: at the selected node or row.
    void showTreeContextMenu(LPARAM at);
    void showListContextMenu(LPARAM at);
    plat::Rect controlScreenRect(int id) const;

    // Message routing (dispatch.cpp): the routes of the map, then the
    // child's own behaviour. False when no route kept the message.
    bool route(RouteCall& call);
    LRESULT notify(int map, RouteNotify& what, bool* handled = nullptr);
    // A view's event as the message its subclassed child would see; false
    // when no route kept it.
    bool routeViewEvent(const plat::ControlEvent& event);
    // Focus memory: the child lost the focus to the receiving window.
    void noteFocusLeft(int child, HWND receiving);
    void restoreFocus();
    bool bandDragging = false;     // between the main rebar's band-drag begin and end
    HWND topLevelWindow;           // of the control, found at the first loss of the focus

    // Drops of other programs' files and item lists (dragdrop.cpp).
    DWORD dragOver(plat::IDataObject* data, const plat::DropPoint& at);
    void dragLeave() noexcept;
    DWORD drop(plat::IDataObject* data, const plat::DropPoint& at);
    bool acceptableDropNode(plat::TreeItem item) noexcept;
    bool dropAllowedAt(const plat::DropPoint& at) noexcept;
    // Over the tree at the last point: the drop highlight, then what the
    // tree does by itself if the mouse stays (scroll or open a node).
    void overTreeAt(plat::TreeItem item, bool allowed);
    void scheduleDropSteps(plat::TreeItem item);
    void cancelDropSteps() noexcept;
    void dropStep();
    void setListDropRow(int row);
    // The selected rows of the document list dragged out to another program.
    void beginListDrag();
    // A folder of the tree dragged onto another folder becomes a link there.
    bool onTreeDragEvent(const plat::ControlEvent& event);
    bool beginFolderDrag(plat::TreeItem item);
    void endFolderDrag(plat::TreeItem target);
    bool acceptableFolderLinkTarget(const TreeNode& dragged, const TreeNode& target) noexcept;
    struct DropState {
        bool listDrag = false;          // the control's own rows are dragged
        bool treeDrag = false;          // a folder node of the tree is dragged
        plat::TreeItem dragItem = 0;    // that node
        bool hasPoint = false;          // the last point of the drag, in the window's pixels
        int x = 0;
        int y = 0;
        int treeX = 0;                  // the last point in the tree's rows area
        int treeY = 0;
        plat::TreeItem pointItem = 0;   // the tree item under the last point
        bool overTree = false;
        bool overList = false;
        plat::TreeItem treeNode = 0;    // the node a drop would go to
        int listRow = -1;               // the row a drop would go to
        // What happens when the mouse stays: scroll, or open expandItem.
        bool scrollUp = false;
        bool scrollDown = false;
        bool scrollLeft = false;
        bool scrollRight = false;
        bool expand = false;
        plat::TreeItem expandItem = 0;
        std::int64_t stepAt = 0;        // steady milliseconds; 0: nothing waits
        plat::TreeItem expanding = 0;
    } dropState;

    // --- Fields of the control.
    std::unique_ptr<DesktopWindow> window_;
    utlVyxList clientLibs{};
    std::vector<std::unique_ptr<DesktopLib>> libEntries;
    DesktopLib* currentLib = nullptr;
    DesktopLib* dialogLib = nullptr;
    // The list the entry in use shows in: the selection dialog's while the
    // desktop acts for it, else the desktop's own.
    plat::Control* dialogList = nullptr;
    // The selection dialog's tree, whose folders its searches name, while
    // the desktop acts for it.
    const NodeTree* dialogTree = nullptr;
    bool defaultMenus = false;
    std::string cacheServer;       // 256 characters
    std::string soapServerUrl;     // 260 characters
    std::string libraryGroup;      // 256 characters
    bool hideBrowserToolbar = true;
    bool hideBrowserStatusBar = true;
    std::u16string pageCookie;
    bool hasPageCookie = false;
    std::string pageUrl;           // the page's address, as its host tells it
    std::string containerName;     // the display name of the page's container
    bool rotRegistered = false;
    DWORD rotCookie = 0;
    bool isReady = false;
    bool closing = false;
    OLE_COLOR backColor = 0x80000005;   // the window colour of the system
    PaneHandles paneHandles;
    std::array<std::string, 20> statusHistory;
    int statusHistorySize = 20;
    int statusHistoryNext = 0;
    std::map<plat::TreeItem, TreeNode> treeNodes;
    plat::TreeItem pendingSelection = 0;
    plat::TreeItem lastTreeSelection = 0;
    bool selectionPending = false;
    HWND lastFocusChild;                  // the child that last lost the focus to another window
    bool messageHost = false;             // the message pane's host exists and holds the control
    plat::ComRef<IMsgVw> messageView;     // the hosted message view control, while the host lives

private:
    SIZE textSize(const std::string& text) const;
    int placeToolbar(int menu, int top, int width);   // the toolbar's height
    void placeTreeColumn(int top, int height);

    std::thread::id windowThread_;
    std::array<DmObj*, kMenuCount> menus_{};
    std::vector<Accelerator> accelerators_;
};

// The process's live desktop: the one that passed the single-instance check
// and registered itself; null when none.
DesktopControl* liveDesktop() noexcept;

// The desktop's trace log.
QanTraceLog& trace() noexcept;

// The document selection dialog, modal over owner: the caller's status
// (selectdlg.h) and the library of the choice.
LONG runSelectDialog(DesktopControl& desktop, HWND owner, VARIANT* docList, LONG maxDocs, VARIANT* search,
                     const std::string& fileFilter, DWORD flags, int docListType, std::string* libraryName);

// The clipboard format of the suite's own drag-and-drop item lists.
UINT dragDropFormat() noexcept;

// A cell of a document list as the client commands' list state describes
// it: its text (display info) and its look (custom draw): colours, font,
// the first column's indent, open box, icon and state images.
void docListCellOf(DocListViewState& state, int row, int column, plat::VirtualCell& cell);
// The tip of a document list's cell: its whole text where the column cuts it.
std::string docListTipOf(DocListViewState& state, int row, int column);

// The text of a message of the messages library formatted with its inserts
// (a text of up to 256 characters).
std::string messageText(UINT id, ...);

// Shows a failure of the desktop with the client dialogs' error window: the
// code's message with the texts, and the cause.
void showError(HRESULT code, HRESULT cause, const ClientLib* lib, HWND owner, const char* first = nullptr,
               const char* second = nullptr);

} // namespace qandsk
