// designer/program/cfgsv.h — the designer program QanCfgSv: its main frame,
// splash window and start-up, driven step by step by the program's loop (and
// by its tests).
#pragma once

#include "core/util/vyxlist.h"
#include "platform/window.h"

#include <chrono>
#include <memory>
#include <string>

namespace cfgsv {

inline constexpr const char* kWindowClass = "Tq5CorvaneDesignerWnd";
inline constexpr const char* kIniFile = "QanCfgSv.ini";
inline constexpr UINT kCmdLibraryList = 20100;
inline constexpr UINT kCmdDesigner = 20101;
inline constexpr UINT kSplashDialog = 20010;
// The splash's picture: a bitmap of the language library, shown by the
// splash's first control, at least this many dialog units large.
inline constexpr UINT kSplashBitmap = 20010;
inline constexpr int kSplashPicture = 20014;
inline constexpr int kSplashPictureWidthUnits = 350;
inline constexpr int kSplashPictureHeightUnits = 250;
inline constexpr std::chrono::milliseconds kSplashTime{3000};

class DesignerProgram;

class MainFrame : public plat::Window {
public:
    explicit MainFrame(DesignerProgram& program) : program_(program) {}
    ~MainFrame() override;

protected:
    void onCommand(UINT id) override;

private:
    DesignerProgram& program_;
};

class DesignerProgram {
public:
    DesignerProgram();
    ~DesignerProgram();

    // The start: false when another instance runs (it is brought forward) or
    // COM cannot start; the program then ends.
    bool start();
    // One idle pass; true while it wants more idle time (the splash shows).
    bool idle();
    void command(UINT id);
    // The loop: start, idle passes and messages until the main frame is gone.
    int run();
    // The end: logout, the list freed, COM ended.
    void finish();

    bool startPending() const noexcept { return startPending_; }
    bool autoStart() const noexcept { return autoStart_; }
    MainFrame& frame() noexcept { return *frame_; }
    utlVyxList& libraries() noexcept { return libraries_; }
    const std::string& iniPath() const noexcept { return iniPath_; }
    // Tests shorten the splash.
    std::chrono::milliseconds splashTime = kSplashTime;

private:
    void startDesigner();

    std::unique_ptr<MainFrame> frame_;
    std::unique_ptr<plat::Dialog> splash_;
    std::chrono::steady_clock::time_point splashShownAt_{};
    bool startPending_ = false;
    bool splashShown_ = false;
    bool autoStart_ = true;
    bool comStarted_ = false;
    bool finished_ = false;
    std::string iniPath_;
    utlVyxList libraries_{};
};

}  // namespace cfgsv
