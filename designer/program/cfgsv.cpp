// designer/program/cfgsv.cpp — the designer program: splash, library list
// from its INI file, automatic logins, then the designer over that list.

#include "designer/program/cfgsv.h"

#include "core/objects/session/session.h"
#include "core/util/formatmsg.h"
#include "core/util/langdll.h"
#include "designer/core/cfgtreectrl.h"
#include "library/libmg.h"
#include "platform/com.h"
#include "platform/imagelist.h"
#include "platform/langlib.h"
#include "platform/menu.h"
#include "platform/module.h"
#include "platform/stopsignals.h"
#include "platform/viewservices.h"
#include "platform/winuser.h"
#include "platform/windowlist.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace cfgsv {

namespace {

// Runs the designer behind a small main frame. start() creates the frame, COM and the splash;
// idle() waits for the splash time to pass, reads the library list and, unless Shift was held,
// opens the designer; run() alternates such passes with message pumping. The library list is the
// shared state: the login, list and designer calls all work on it, and command() writes it back to
// the INI file. Closing the designer destroys the frame, which ends the loop, and finish() then
// logs out before it frees the list.
constexpr UINT kTitleString = 20000;
constexpr const char* kProgramTitle = "Orv Tq5 Corvane Designer";
constexpr int kScreenDpi = 96;
// The dialog font's base units at that resolution (average character width
// and height, in pixels): four horizontal and eight vertical dialog units each.
constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;

plat::ModuleHandle resources() { return vyxutil_utilGetLanguageDllHandle("QanRscs"); }

std::string resourceText(UINT id)
{
    std::string text;
    plat::loadString(resources(), id, text);
    return text;
}

// A font from a string resource: face, a line feed, the point size. Nothing
// without a line feed; an empty string stands for the dialog font at 8 points.
bool fontFromString(UINT id, bool bold, plat::ControlFont* font)
{
    std::string description = resourceText(id);
    if (description.empty())
        description = "MS Sans Serif\n8";
    const std::size_t lineFeed = description.find('\n');
    if (lineFeed == std::string::npos)
        return false;
    const int points = std::atoi(description.c_str() + lineFeed + 1);
    font->face = description.substr(0, std::min<std::size_t>(lineFeed, 31));
    // Points to pixels at 96 dpi, with 36 added to round to the nearest: 8 points give (768 + 36)
    // / 72 = 11, stored as -11. A size without digits reads as 0 and gives height 0.
    font->height = -((points * kScreenDpi + 36) / 72);
    font->weight = bold ? 700 : 400;
    return true;
}

class SplashDialog : public plat::Dialog {
public:
    SplashDialog()
        : Dialog(plat::DialogTemplate{kSplashDialog, kProgramTitle,
                                      {{kSplashPicture, plat::ControlKind::kStatic},
                                       {20011, plat::ControlKind::kStatic},
                                       {20012, plat::ControlKind::kStatic},
                                       {20013, plat::ControlKind::kStatic}}},
                 resources())
    {
    }

    ~SplashDialog() override { dropPicture(); }

protected:
    bool onInitDialog() override
    {
        showPicture();
        plat::ControlFont font;
        char version[256] = {};
        vyxutil_utlRscFormatMsg(version, sizeof version, resources(), 20010, 8, 3, 0, 61);
        // A description without a line feed leaves the control with the font it already has; the
        // text is set either way.
        if (fontFromString(120, true, &font))
            control(20011)->setFont(font);
        setItemText(20011, version);
        if (fontFromString(121, true, &font))
            control(20012)->setFont(font);
        setItemText(20012, resourceText(20011));
        setItemText(20013, resourceText(20012));
        centerOn();
        bringToTop();
        return false;
    }

    void onDestroy() override { dropPicture(); }

private:
    // The picture at least its least size (a picture short of it by up to 3
    // pixels stays as drawn); hidden when the language library has none.
    void showPicture()
    {
        dropPicture();
        plat::Control* picture = control(kSplashPicture);
        std::optional<plat::Image> image = plat::loadBitmap(resources(), kSplashBitmap);
        if (!image) {
            picture->setVisible(false);
            return;
        }
        // Dialog units to pixels, rounded: (350 * 6 + 2) / 4 = 525 wide and (250 * 13 + 4) / 8 =
        // 406 high.
        const int width = (kSplashPictureWidthUnits * kBaseUnitX + 2) / 4;
        const int height = (kSplashPictureHeightUnits * kBaseUnitY + 4) / 8;
        // Each side grows on its own and neither shrinks, so a 400 x 500 picture becomes 525 x 500
        // and its proportions may change.
        if (image->width < width - 3 || image->height < height - 3)
            *image = plat::scaleImage(*image, std::max(image->width, width), std::max(image->height, height));
        pictureList_ = plat::createImageList(image->width, image->height, 1);
        if (plat::imageListAdd(pictureList_, *image) < 0) {
            picture->setVisible(false);
            return;
        }
        picture->setImageList(pictureList_);
        picture->setImage(0);
    }

    void dropPicture() noexcept
    {
        if (!pictureList_)
            return;
        // The control lets go of the list before it is destroyed, or it would keep a dead handle.
        // Clearing the handle afterwards makes the second call, from the destructor after
        // onDestroy, return at once.
        if (plat::Control* picture = control(kSplashPicture))
            picture->setImageList({});
        plat::destroyImageList(pictureList_);
        pictureList_ = {};
    }

    plat::ImageListHandle pictureList_;
};

plat::Menu frameMenu()
{
    plat::Menu bar;
    plat::Menu& file = bar.appendPopup("&File");
    file.append(kCmdLibraryList, "&Library list...");
    file.append(kCmdDesigner, "&Designer...");
    return bar;
}

}  // namespace

MainFrame::~MainFrame()
{
    destroy();
}

void MainFrame::onCommand(UINT id)
{
    // The designer command ends by destroying this window, so it can be gone when the call
    // returns; the MainFrame object itself lives on in the program.
    if (id == kCmdLibraryList || id == kCmdDesigner)
        program_.command(id);
    else
        Window::onCommand(id);
}

DesignerProgram::DesignerProgram() : frame_(std::make_unique<MainFrame>(*this)) {}

DesignerProgram::~DesignerProgram()
{
    finish();
}

bool DesignerProgram::start()
{
    // One instance at a time: a running one is brought forward instead.
    for (const plat::TopLevelWindow& window : plat::listTopLevelWindows())
        if (window.className == kWindowClass && window.handle != frame_->handle()) {
            plat::bringWindowForward(window.handle);   // another process's too
            // Nothing has been created yet on this path, so run() goes straight to finish() with
            // an empty library list.
            return false;
        }
    startPending_ = false;
    splashShown_ = false;
    iniPath_ = plat::dataHome() + "/" + kIniFile;
    vyxdmobj_ClientLibListFree(&libraries_);
    libraries_ = {};
    frame_->setClassName(kWindowClass);
    const std::string title = resourceText(kTitleString);
    frame_->setTitle(title.empty() ? kProgramTitle : title);
    frame_->setMenu(frameMenu());
    frame_->create();
    frame_->move({20, 20, 300, 3 * 8 + 3 * 24});
    frame_->centerOn();
    frame_->show();
    frame_->bringToTop();
    // On failure comStarted_ stays false, so finish() skips CoUninitialize, which must only answer
    // a successful start; the frame created above is still destroyed there.
    if (FAILED(plat::CoInitializeEx(nullptr, plat::COINIT_APARTMENTTHREADED)))
        return false;
    comStarted_ = true;
    // The libraries of the list are reached over HTTP through the SOAP
    // clients of their library and cache services.
    plat::registerModuleClasses({"QanPlatformSoap", "QanTrans", "QanLbSpC", "QanCaMgr", "QanCaSpC"});
    startPending_ = true;
    splashShown_ = true;
    splash_ = std::make_unique<SplashDialog>();
    splash_->createModeless(frame_->handle());
    splashShownAt_ = std::chrono::steady_clock::now();
    return true;
}

bool DesignerProgram::idle()
{
    if (!startPending_)
        return false;
    // Asked on every pass while the start is pending. One pass with Shift down is enough, as
    // nothing sets autoStart_ back to true.
    if (plat::keyHeld(plat::VK_SHIFT))
        autoStart_ = false;
    if (splashShown_ && std::chrono::steady_clock::now() - splashShownAt_ <= splashTime)
        return true;
    if (splash_)
        splash_->destroy();
    splash_.reset();
    splashShown_ = false;
    // Cleared before the list is read, so later passes return at once and the INI file is read a
    // single time.
    startPending_ = false;
    frame_->minimize(false);
    frame_->show();
    vyxlibmg_libraryListReadFromIni(&libraries_, iniPath_.c_str(), nullptr);
    if (autoStart_) {
        autoStart_ = false;
        startDesigner();
    }
    return false;
}

void DesignerProgram::startDesigner()
{
    // Keeps the frame's menu from starting a command on the list while the logins still work on
    // it.
    frame_->enable(false);
    vyxlibmg_libraryListAutoLoginLibraries(&libraries_, 1, frame_->handle());
    frame_->enable(true);
    command(kCmdDesigner);
}

void DesignerProgram::command(UINT id)
{
    if (id == kCmdLibraryList) {
        vyxlibmg_libraryListConfigureDialog(&libraries_, frame_->handle());
        vyxlibmg_libraryListWriteToIni(iniPath_.c_str(), nullptr, &libraries_);
    } else if (id == kCmdDesigner) {
        frame_->minimize(true);
        frame_->enable(false);
        vyxConfigure(&libraries_, frame_->handle(), 1);
        // Written after the designer has returned with its changes and before finish() frees the
        // list; destroying the frame then ends run().
        vyxlibmg_libraryListWriteToIni(iniPath_.c_str(), nullptr, &libraries_);
        frame_->destroy();
    }
}

int DesignerProgram::run()
{
    if (!start()) {
        finish();
        return 0;
    }
    // A stop signal ends it as closing the frame does, with no questions.
    while (frame_->exists() && !plat::stopAsked()) {
        const bool more = idle();
        plat::pumpMessages();
        // While the splash is up the loop turns without waiting. Afterwards it sleeps for up to
        // 100 ms at a time, so a stop signal is noticed even when no message arrives.
        if (!more && frame_->exists())
            plat::waitForMessages(100);
    }
    finish();
    return 0;
}

void DesignerProgram::finish()
{
    // run() calls this and the destructor calls it again; the flag turns the second call into
    // nothing.
    if (finished_)
        return;
    finished_ = true;
    // The sessions are part of the list's records, so the logout has to come before the list is
    // freed.
    vyxlibmg_libraryListLogoutLibraries(&libraries_);
    vyxdmobj_ClientLibListFree(&libraries_);
    if (comStarted_)
        plat::CoUninitialize();
    comStarted_ = false;
    if (splash_)
        splash_->destroy();
    frame_->destroy();
}

}  // namespace cfgsv
