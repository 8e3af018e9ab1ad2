// viewer/frames/mainframe.h — the viewer's top-level window: menu bar,
// toolbar, the documents' area, the status bar with its file and page
// indicators, and the commands of the bars and thumbnails. The settings file
// is read when the frame is made and written when it goes.
#pragma once

#include "viewer/app/menumanager.h"
#include "viewer/app/viewsettings.h"

#include "platform/window.h"

#include <cstdint>
#include <functional>
#include <string>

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

// What the frame asks of the rest of the viewer.
struct FrameHost {
    ViewSettings* settings = nullptr;
    CMenuManager* menus = nullptr;   // null: every command enabled
    SettingsHost settingsHost;
    // There is an active page view (for the page and file panes).
    std::function<bool()> hasActiveView;
    // The rows of thumbnails the view area has room for; null: none.
    std::function<int()> thumbnailMaxRows;
    // The active view's annotation being edited is ended; true when there was one.
    std::function<bool()> endAnnotationEditing;
    // Documents are told that what they draw changed (hint: all or 0).
    std::function<void(bool)> updateAllDocuments;
    // The menu-items dialog (32899) runs.
    std::function<void()> showMenuItems;
    // A command no frame handler takes goes on to the application; true when it took it.
    std::function<bool(std::uint32_t)> applicationCommand;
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
    // Replaces the settings file's path at saving (the toolbar configuration's).
    void setSettingsPathOverride(std::string path) { settingsPathOverride_ = std::move(path); }
    const std::string& settingsPath() const noexcept { return settingsPath_; }

    bool thumbnailBarVisible() const noexcept { return thumbnailBarShown_; }
    void showThumbnailBar(bool on);
    // Lays the bars and the documents' area out in a client area of this size.
    void layOut(int width, int height);
    // The idle hook: the viewer always asks for more idle time.
    bool onIdleHook(long) const noexcept { return true; }

protected:
    void onCreate() override;
    void onDestroy() override;
    void onCommand(UINT id) override;
    void onInitMenuPopup(plat::Menu& menu) override;
    void onClose() override;
    void onSize(int width, int height) override;

private:
    bool menuEnabled(std::uint32_t id);
    void toggleBar(int id, std::int32_t ViewSettings::*setting);
    void refreshThumbnails(bool erase);

    FrameHost host_;
    std::string settingsPath_;
    std::string settingsPathOverride_;
    bool thumbnailBarShown_ = false;
};

// The frame's menu bar (frame resource 142): File, View, Options, Help.
plat::Menu viewerFrameMenu();

} // namespace viewer
