// viewer/frames/mainframe.h — the viewer's top-level window: menu bar,
// toolbar, the documents' area, the status bar with its file and page
// indicators, and the commands of the bars and thumbnails. The settings file
// is read when the frame is made and written when it goes.
#pragma once

#include "viewer/app/menumanager.h"
#include "viewer/app/viewsettings.h"
#include "viewer/frames/controlbar.h"
#include "viewer/frames/oldbars.h"
#include "viewer/frames/thumbbar.h"
#include "viewer/frames/toolbarconfig.h"

#include "platform/unknown.h"
#include "platform/menu.h"
#include "platform/window.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace viewer {

// The class name that marks a running viewer to a second one.
inline constexpr const char* kViewerWindowClass = "qzWndClass_Quintrel_Viewer";
inline constexpr const char* kViewerTitle = "Tq5 Corvane Viewer";

// Control ids of the frame.
inline constexpr int kToolbarId = 59392;
inline constexpr int kStatusBarId = 59393;
inline constexpr int kCommentBarId = 32766;
inline constexpr int kThumbnailBarId = 32767;
inline constexpr int kDocumentAreaId = 59648;
inline constexpr int kFilePaneId = 635;
inline constexpr int kPagePaneId = 625;
inline constexpr int kCapsPaneId = 59137;
inline constexpr int kNumPaneId = 59138;
inline constexpr int kScrollPaneId = 59139;

// Commands the frame carries.
inline constexpr std::uint32_t kCmdHideAnnotations = 32887;
inline constexpr std::uint32_t kCmdMenuItems = 32899;
inline constexpr std::uint32_t kCmdLargeThumbnails = 32907;
inline constexpr std::uint32_t kCmdThumbnailAnnotations = 32908;
inline constexpr std::uint32_t kCmdPlainThumbnails = 32909;
inline constexpr std::uint32_t kCmdThumbnailRows1 = 32910;   // to 32919 for ten rows
inline constexpr std::uint32_t kCmdThumbnailBar = 32920;

// What a command's update sets; handled false lets it go on to other targets.
struct CommandState {
    bool handled = false;
    bool enabled = true;
    bool checked = false;
};

// Window messages the frame answers besides commands.
inline constexpr UINT kMsgSetCursor = plat::WM_SETCURSOR; // wParam: the window under the cursor; lParam: hit test, mouse message
inline constexpr UINT kMsgIdleUpdate = 0x0363;           // the idle command update
inline constexpr UINT kMsgRepositoryDocument = 0x0464;   // lParam: the slot of the automation object
inline constexpr UINT kMsgPaletteChanged = 0x0311;       // wParam: the window that changed it
inline constexpr UINT kMsgQueryNewPalette = 0x030F;
inline constexpr int kHitError = -2;
inline constexpr UINT kSysCommandClose = 61536;
// The size grip the view puts in the corner of a window with a minimum size.
inline constexpr int kSizeGripSize = 17;

// The annotation tools of a document, as the tool cursor knows them.
inline constexpr int kToolSelect = 0;
inline constexpr int kToolNote = 10;
inline constexpr int kToolErase = 500;
// The cursor of a tool: a cursor of the viewer's, the frame's own cursor, or
// none (the platform's cursor stays).
struct ToolCursor {
    enum Kind { platform, frameCursor, resource } kind = platform;
    unsigned resourceId = 0;
};
ToolCursor toolCursor(int tool) noexcept;
// The handle a cursor of the viewer's resources goes by.
plat::CursorHandle viewerCursor(unsigned resourceId) noexcept;

// What the frame asks of the rest of the viewer.
struct FrameHost {
    ViewSettings* settings = nullptr;
    CMenuManager* menus = nullptr;   // null: every command enabled
    SettingsHost settingsHost;
    // The resource library's frame menu is in a language read right to left
    // (Arabic or Hebrew, and none in English): the window is mirrored.
    bool rightToLeft = false;
    // There is an active page view (for the page and file panes).
    std::function<bool()> hasActiveView;
    // The active document's pages as the thumbnail bar shows them; the frame
    // gives the bar its area and lays itself out when the bar shows or hides.
    ThumbBarHost thumbnails;
    // The bar is about to show: the open documents get the page pictures
    // they do not have yet.
    std::function<void()> thumbnailBarShowing;
    // The active view's annotation being drawn or edited: its type code, 0
    // when it has no object, 0xFFFF when none is (or there is no view).
    std::function<std::uint16_t()> annotationBeingEdited;
    // The document's tool becomes the select tool and the view ends the editing.
    std::function<void()> endAnnotationEditing;
    // The frame is to close: false keeps it open (a changed document's
    // question was cancelled).
    std::function<bool()> mayCloseDocuments;
    // The active view is let go before the frame closes.
    std::function<void()> deactivateView;
    // The active page view selects the select tool and its document's select mode.
    std::function<void()> selectSelectTool;
    // Documents are told that what they draw changed (hint: all or 0).
    std::function<void(bool)> updateAllDocuments;
    // The menu-items dialog (32899) runs.
    std::function<void()> showMenuItems;

    // Files dropped at a point of the frame's client area: a page view there
    // takes them (true); false when no view lies at the point.
    std::function<bool(int x, int y, const std::vector<std::string>& files)> dropOnView;
    // Opens a file as a new document: its id, 0 when it did not open.
    std::function<std::uintptr_t(const std::string& path)> openDocumentFile;
    std::function<bool(std::uintptr_t document, const std::string& path)> addFileToDocument;

    // The tool cursor: the active document's annotation tool, -1 without a document.
    std::function<int()> activeTool;
    // The window is a page view.
    std::function<bool(plat::WindowHandle)> isPageView;
    // Notes are annotations (the note tool has its cursor).
    bool notesAreAnnotations = true;
    // The view places a note that the overlay library already edits and
    // keep-tool is off: the placing ends (the document's tool becomes 0).
    std::function<bool()> notePlacingDone;
    std::function<void()> stopPlacingNote;

    // The active view's selected item is active in place and not being moved.
    std::function<bool()> inPlaceItemSettled;
    // The repository document made from an automation object, as
    // CreateDBDocument makes it; the document object it gives is released.
    std::function<void(plat::IDispatch*)> createRepositoryDocument;
    // The active child frame's view: it realises its palette (true when it did).
    std::function<bool()> realizeViewPalette;
    std::function<void()> viewPaletteChanged;
    // The View menu's page commands (zoom, rotation, fits) on the active page
    // view: a command's state (false: not one of them), and running one
    // (false: not one of them).
    std::function<bool(std::uint32_t id, bool& enabled, bool& checked)> pageCommandState;
    std::function<bool(std::uint32_t id)> pageCommand;
    // A command no frame handler takes goes on to the application; true when it took it.
    std::function<bool(std::uint32_t)> applicationCommand;
    // The documents' area moved or changed its size (frame client coordinates).
    std::function<void(const plat::ControlRect& before, const plat::ControlRect& after)> documentAreaMoved;
};

class CMainFrame : public plat::Window {
public:
    explicit CMainFrame(FrameHost host);
    ~CMainFrame() override;

    // The update rule of a command, as the menus and the toolbar show it.
    CommandState updateCommand(std::uint32_t id);
    // Runs a command; false when the frame does not carry it.
    bool runCommand(std::uint32_t id);

    void setStatusText(const std::string& text);
    void setFileIndicator(bool on);
    void setPageIndicator(unsigned page, unsigned count);
    // The main frame has no zoom box: nothing changes.
    void refreshZoomBox() noexcept {}
    // Replaces the settings file's path at saving (the toolbar configuration's).
    void setSettingsPathOverride(std::string path) { settingsPathOverride_ = std::move(path); }
    const std::string& settingsPath() const noexcept { return settingsPath_; }

    bool thumbnailBarVisible() const noexcept { return thumbnailBarShown_; }
    void showThumbnailBar(bool on);
    // The bar's pages read again and drawn (after pictures were rebuilt).
    void refreshThumbnails(bool erase);
    // Show or hide the toolbar or the comment bar (when the frame has it).
    void showToolbar(bool on);
    void showCommentBar(bool on);
    // A print preview shows without the bars: those shown are hidden and
    // named in the result, and shown again after it.
    struct PreviewBars {
        bool thumbnails = false, comments = false, toolbar = false;
    };
    PreviewBars hideBarsForPreview();
    void showBarsAfterPreview(const PreviewBars& hidden);
    // Whether the bar of that id (the toolbar or the comment bar) shows.
    bool barVisible(int id) const;
    // The client area less the visible status and thumbnail bars (the
    // toolbar is not taken off).
    plat::gdi::RECT viewArea() const;
    // Lays the bars and the documents' area out in a client area of this size.
    void layOut(int width, int height);
    // The layout waits for the next idle update.
    void delayLayout() noexcept { layoutPending_ = true; }
    bool layoutPending() const noexcept { return layoutPending_; }
    // The idle hook: the viewer always asks for more idle time.
    bool onIdleHook(long) const noexcept { return true; }

    COldStatusBar& statusBar() noexcept { return status_; }
    // The thumbnail bar (there when the frame has settings).
    CThumbBar* thumbnailBar() noexcept { return thumbBar_.get(); }
    // The toolbar catalogue and the frame's bar made from it.
    CToolMaster& toolMaster() noexcept { return toolMaster_; }
    CBaseBar& toolbar() noexcept { return toolbar_; }
    // The cursor the tool cursor gave a window as its own; empty when none.
    plat::CursorHandle classCursor(plat::WindowHandle window) const;
    // The window's system menu: its close item, disabled, keeps the frame open.
    plat::Menu* systemMenu() noexcept { return systemMenu_.get(); }

protected:
    void onCreate() override;
    void onDestroy() override;
    void onCommand(UINT id) override;
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onInitMenuPopup(plat::Menu& menu) override;
    void onClose() override;
    void onSize(int width, int height) override;
    void onContextMenu(int x, int y) override;
    DWORD onDragOver(plat::IDataObject* data, const plat::DropPoint& at) override;
    DWORD onDrop(plat::IDataObject* data, const plat::DropPoint& at) override;

private:
    bool menuEnabled(std::uint32_t id);
    void toggleBar(int id, std::int32_t ViewSettings::*setting);
    void updateMenu(plat::Menu& menu);
    void idleUpdate();
    LRESULT setToolCursor(WPARAM window, LPARAM hit);
    void showPane(int index);
    int paneControl(int index) const noexcept;
    void paintThumbnails();
    void readToolbarConfiguration();
    std::string configurationStreamName() const;

    FrameHost host_;
    COldStatusBar status_;
    std::unique_ptr<plat::Menu> systemMenu_;
    std::string settingsPath_;
    std::string settingsPathOverride_;
    bool thumbnailBarShown_ = false;
    std::vector<std::uint32_t> offByClient_;   // greyed only because a client switched them off
    bool layoutPending_ = false;
    std::map<std::uint32_t, plat::CursorHandle> classCursors_;
    CToolMaster toolMaster_;
    CBaseBar toolbar_;
    // The tool buttons' pictures, from the toolbar's strips (normal, greyed).
    plat::ImageListHandle toolPictures_{}, toolPicturesOff_{};
    void showToolButtonPictures();
    std::unique_ptr<CThumbBar> thumbBar_;
};

// The frame's menu bar (frame resource 142): File, View (the bars, the
// thumbnails, then the page view's commands), Options, Help.
plat::Menu viewerFrameMenu();
// The menu of the documents' area (resource 157): its first sub-menu pops up.
plat::Menu viewerClientMenu();

} // namespace viewer
