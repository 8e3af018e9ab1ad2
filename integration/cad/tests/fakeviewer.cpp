// integration/cad/tests/fakeviewer.cpp — fakeviewer: the two outside CAD
// viewers as a person meets them, for the walks: the viewer's main window
// on the display and the suite's bridge loaded from the viewer's folder,
// each step told on standard output. Tests only.
//
//     fakeviewer vector <viewer folder>
//     fakeviewer raster <viewer folder>
//
// The vector viewer registers with its bridge, which drives it with text
// commands (VIEW shows a file); the raster viewer asks its bridge for file
// names as it would ask the open and save dialogs. Open asks for documents
// of the library to view; Save Markup saves a redline as a markup of the
// document last viewed; Exit ends (the raster viewer is done with its
// document first).

#include "integration/cad/av15/vyxav15.h"
#include "integration/cad/myrio/vyxmyrio.h"

#include "platform/com.h"
#include "platform/control.h"
#include "platform/gui/qtview.h"
#include "platform/module.h"
#include "platform/window.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kViewed = 100, kOpen = 201, kSaveMarkup = 202, kExit = 203;

plat::ModuleHandle g_bridge;

template <class Function>
Function call(const char* name)
{
    auto f = plat::moduleFunction<Function>(g_bridge, name);
    if (!f) {
        std::fprintf(stderr, "fakeviewer: the bridge has no %s\n", name);
        std::exit(3);
    }
    return f;
}
#define BRIDGE(function) (call<decltype(&function)>(#function))

void say(const std::string& line)
{
    std::printf("fakeviewer: %s\n", line.c_str());
    std::fflush(stdout);
}

class ViewerWindow : public plat::Window {
public:
    ViewerWindow(bool raster, std::string scratch) : raster_(raster), scratch_(std::move(scratch))
    {
        setClassName(raster ? VYXMYRIO_MAIN_WINDOW : "AfxFrameOrView");
        setTitle(raster ? "Raster viewer" : "CAD viewer");
        addControl({kViewed, plat::ControlKind::kStatic, "Drawings of the library"});
        addControl({kOpen, plat::ControlKind::kButton, "Open..."});
        addControl({kSaveMarkup, plat::ControlKind::kButton, "Save Markup"});
        addControl({kExit, plat::ControlKind::kButton, "Exit"});
    }

    void runPending()
    {
        const UINT command = pending_;
        pending_ = 0;
        if (command == kOpen)
            raster_ ? openRaster() : openVector();
        else if (command == kSaveMarkup)
            raster_ ? saveRasterMarkup() : saveVectorMarkup();
        else if (command == kExit)
            exit();
    }
    void registerWith()
    {
        if (!raster_)
            say("registered " + std::to_string(BRIDGE(AvRegisterProc)(&handle_, handle().id, 0)));
    }

protected:
    void onCommand(UINT id) override
    {
        if (id == kOpen)
            say("open asked");
        pending_ = id;
    }
    void onClose() override { pending_ = kExit; }
    plat::LRESULT onMessage(UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override
    {
        if (raster_ || message != VYXAV15_COMMAND)
            return Window::onMessage(message, wParam, lParam);
        const std::string command = reinterpret_cast<const char*>(lParam);
        say("command " + command);
        if (command.rfind("VIEW \"", 0) == 0 && command.size() > 7) {
            viewed_ = command.substr(6, command.size() - 7);
            char title[VYXAV15_PATH_SIZE] = {};
            BRIDGE(AvGetDocInfoProc)(handle_, 0, 0, 0, viewed_.c_str(), viewed_.c_str(), title, sizeof title);
            say(std::string("title ") + title);
        }
        return 0;
    }

private:
    void openVector()
    {
        char names[VYXAV15_NAMES_SIZE] = {};
        say("select answered " + std::to_string(BRIDGE(AvSelectProc)(handle_, 0, 1, 0, "", names)));
    }
    void saveVectorMarkup()
    {
        std::ofstream(scratch_, std::ios::binary) << "redline over " << viewed_ << "\n";
        char out[VYXAV15_PATH_SIZE] = {}, out2[VYXAV15_PATH_SIZE] = {};
        const int32_t result = BRIDGE(AvSaveProc)(handle_, 0, 6, viewed_.c_str(), scratch_.c_str(), 0, out, out2);
        say("markup saved " + std::to_string(result) + " " + out);
    }
    // The open dialog's answer: a folder and the names chosen in it.
    void openRaster()
    {
        std::vector<char> buffer(1024, '\0');
        VyxOpenFileName ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFile = buffer.data();
        ofn.nMaxFile = static_cast<uint32_t>(buffer.size());
        const int32_t chosen = BRIDGE(getOpenImageName)(&ofn);
        say("open answered " + std::to_string(chosen));
        const std::string folder = buffer.data();
        const char* name = buffer.data() + folder.size() + 1;
        if (!chosen || !*name)
            return;
        viewed_ = folder + "/" + name;
        char title[VYXAV15_PATH_SIZE] = {};
        BRIDGE(getImageTitle)(viewed_.c_str(), title, sizeof title);
        say("viewing " + viewed_ + ", title " + title);
    }
    void saveRasterMarkup()
    {
        std::vector<char> buffer(VYXAV15_PATH_SIZE, '\0');
        VyxOpenFileName ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFile = buffer.data();
        ofn.nMaxFile = static_cast<uint32_t>(buffer.size());
        const int32_t result = BRIDGE(getSaveMarkupName)(&ofn, viewed_.c_str());
        if (result == 1 && buffer[0])
            std::ofstream(buffer.data(), std::ios::binary) << "redline over " << viewed_ << "\n";
        say("markup saved " + std::to_string(result) + " " + buffer.data());
    }
    void exit()
    {
        if (raster_ && !viewed_.empty())
            BRIDGE(doneWithDocument)(viewed_.c_str());
        if (!raster_)
            BRIDGE(AvUnRegisterProc)(handle_);
        destroy();
    }

    bool raster_;
    std::string scratch_;
    std::string viewed_;
    int32_t handle_ = 0;
    UINT pending_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    const bool raster = argc == 3 && std::strcmp(argv[1], "raster") == 0;
    if (argc != 3 || (!raster && std::strcmp(argv[1], "vector") != 0)) {
        std::fprintf(stderr, "usage: fakeviewer vector|raster <viewer folder>\n");
        return 2;
    }
    if (!plat::gui::useQtView()) {
        std::fprintf(stderr, "fakeviewer: no display\n");
        return 2;
    }
    const std::string folder = argv[2];
    // The raster viewer's bridge finds its main window as it loads.
    ViewerWindow viewer(raster, folder + "/redline.tmp");
    viewer.create();
    g_bridge = plat::loadModule((folder + (raster ? "/libQanMyrIO.so" : "/libQanAv15.so")).c_str());
    if (!g_bridge) {
        std::fprintf(stderr, "fakeviewer: %s\n", plat::moduleErrorText());
        return 3;
    }
    viewer.show();
    viewer.registerWith();
    say("ready");

    qt.setQuitOnLastWindowClosed(false);
    while (viewer.exists()) {
        plat::waitForMessages(50);
        plat::pumpMessages();
        QApplication::processEvents();
        viewer.runPending();
    }
    say("ended");
    return 0;
}
