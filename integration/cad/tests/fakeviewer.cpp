// integration/cad/tests/fakeviewer.cpp — fakeavviewer: the vector CAD
// viewer as a person meets it, for the walks: its main window on the
// display, the suite's bridge loaded from the viewer's folder and
// registered with it, and the text commands the bridge sends it told on
// standard output. Tests only.
//
//     fakeavviewer <viewer folder>
//
// Open asks the bridge for documents of the library to view (the bridge
// shows each with VIEW); Save Markup draws a redline into a scratch file
// and saves it as a markup of the document last viewed; Exit ends.

#include "integration/cad/av15/vyxav15.h"

#include "platform/com.h"
#include "platform/control.h"
#include "platform/gui/qtview.h"
#include "platform/module.h"
#include "platform/window.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kViewed = 100, kOpen = 201, kSaveMarkup = 202, kExit = 203;

plat::ModuleHandle g_bridge;

template <class Function>
Function call(const char* name)
{
    auto f = plat::moduleFunction<Function>(g_bridge, name);
    if (!f) {
        std::fprintf(stderr, "fakeavviewer: the bridge has no %s\n", name);
        std::exit(3);
    }
    return f;
}
#define AV(function) (call<decltype(&function)>(#function))

void say(const std::string& line)
{
    std::printf("fakeavviewer: %s\n", line.c_str());
    std::fflush(stdout);
}

class ViewerWindow : public plat::Window {
public:
    explicit ViewerWindow(std::string scratch) : scratch_(std::move(scratch))
    {
        setClassName("AfxFrameOrView");
        setTitle("CAD viewer");
        addControl({kViewed, plat::ControlKind::kStatic, "Drawings of the library"});
        addControl({kOpen, plat::ControlKind::kButton, "Open..."});
        addControl({kSaveMarkup, plat::ControlKind::kButton, "Save Markup"});
        addControl({kExit, plat::ControlKind::kButton, "Exit"});
    }

    void runPending()
    {
        const UINT command = pending_;
        pending_ = 0;
        if (command == kOpen) {
            char names[VYXAV15_NAMES_SIZE] = {};
            say("select answered " + std::to_string(AV(AvSelectProc)(handle_, 0, 1, 0, "", names)));
        } else if (command == kSaveMarkup) {
            saveMarkup();
        } else if (command == kExit) {
            AV(AvUnRegisterProc)(handle_);
            destroy();
        }
    }
    void registerWith()
    {
        say("registered " + std::to_string(AV(AvRegisterProc)(&handle_, handle().id, 0)));
    }

protected:
    void onCommand(UINT id) override { pending_ = id; }
    void onClose() override { pending_ = kExit; }
    plat::LRESULT onMessage(UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override
    {
        if (message != VYXAV15_COMMAND)
            return Window::onMessage(message, wParam, lParam);
        const std::string command = reinterpret_cast<const char*>(lParam);
        say("command " + command);
        if (command.rfind("VIEW \"", 0) == 0 && command.size() > 7) {
            viewed_ = command.substr(6, command.size() - 7);
            char title[VYXAV15_PATH_SIZE] = {};
            AV(AvGetDocInfoProc)(handle_, 0, 0, 0, viewed_.c_str(), viewed_.c_str(), title, sizeof title);
            say(std::string("title ") + title);
        }
        return 0;
    }

private:
    void saveMarkup()
    {
        std::ofstream(scratch_, std::ios::binary) << "redline over " << viewed_ << "\n";
        char out[VYXAV15_PATH_SIZE] = {}, out2[VYXAV15_PATH_SIZE] = {};
        const int32_t result =
            AV(AvSaveProc)(handle_, 0, 6, viewed_.c_str(), scratch_.c_str(), 0, out, out2);
        say("markup saved " + std::to_string(result) + " " + out);
    }

    std::string scratch_;
    std::string viewed_;
    int32_t handle_ = 0;
    UINT pending_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fakeavviewer <viewer folder>\n");
        return 2;
    }
    if (!plat::gui::useQtView()) {
        std::fprintf(stderr, "fakeavviewer: no display\n");
        return 2;
    }
    const std::string folder = argv[1];
    g_bridge = plat::loadModule((folder + "/libQanAv15.so").c_str());
    if (!g_bridge) {
        std::fprintf(stderr, "fakeavviewer: %s\n", plat::moduleErrorText());
        return 3;
    }
    ViewerWindow viewer(folder + "/redline.tmp");
    viewer.create();
    viewer.show();
    viewer.registerWith();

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
