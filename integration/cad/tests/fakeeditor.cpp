// integration/cad/tests/fakeeditor.cpp — fakeustation: the CAD editor as a
// person meets it, for the walks: its main window "MstnTop" on the display
// with the active design file's title tag, and the file commands its MDL
// application would run through the suite's module. Tests only.
//
//     fakeustation <editor folder> <design file> <library>
//
// The editor folder holds the module (libQanUstn.so) and the fake MDL
// library (libUSTATION.so) beside it, as the editor's own folder does. Open
// hands the active file over and opens one from the library; Save Tag
// writes the typed title into the TITLE tag; Exit hands the file over and
// ends. Around each hand-over the properties are exchanged as the MDL
// application does: read from the drawing before, written into a drawing
// just fetched. Each step is told on standard output.

#include "integration/cad/tests/fakeustation.h"
#include "integration/cad/ustn/vyx3ustn.h"

#include "platform/com.h"
#include "platform/control.h"
#include "platform/gui/qtview.h"
#include "platform/module.h"
#include "platform/window.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kTitleLabel = 100, kTitleEdit = 101, kOpen = 201, kSaveTag = 202, kExit = 203;
constexpr const char* kTitleTag = "TITLE";

plat::ModuleHandle g_module;

template <class Function>
Function call(const char* name)
{
    auto f = plat::moduleFunction<Function>(g_module, name);
    if (!f) {
        std::fprintf(stderr, "fakeustation: the module has no %s\n", name);
        std::exit(3);
    }
    return f;
}
#define USTN(function) (call<decltype(&function)>(#function))

void say(const std::string& line)
{
    std::printf("fakeustation: %s\n", line.c_str());
    std::fflush(stdout);
}

// The MDL application's callbacks: a tag string the module is done with is
// released here, as it was allocated by the MDL library.
intptr_t releaseTagString(intptr_t address, intptr_t)
{
    char** s = reinterpret_cast<char**>(address);
    std::free(*s);
    *s = nullptr;
    return 0;
}
intptr_t textHook(intptr_t, intptr_t) { return 0; }

class EditorWindow : public plat::Window {
public:
    EditorWindow(FakeUstation* state, FakeUstationReadTag readTag, FakeUstationWriteTag writeTag, std::string library)
        : state_(state), readTag_(readTag), writeTag_(writeTag), library_(std::move(library))
    {
        setClassName("MstnTop");
        addControl({kTitleLabel, plat::ControlKind::kStatic, "Title tag:"});
        addControl({kTitleEdit, plat::ControlKind::kEdit});
        addControl({kOpen, plat::ControlKind::kButton, "Open..."});
        addControl({kSaveTag, plat::ControlKind::kButton, "Save Tag"});
        addControl({kExit, plat::ControlKind::kButton, "Exit"});
        move({40, 600, 460, 150});
    }

    // The command the person gave, run from the message loop rather than
    // inside the click: the module's requests run dialogs of their own.
    void runPending()
    {
        const UINT command = pending_;
        pending_ = 0;
        if (command == kOpen)
            open();
        else if (command == kSaveTag)
            saveTag();
        else if (command == kExit)
            exit();
    }
    void showFile()
    {
        const std::string& file = state_->activeFile;
        setTitle("Design editor - " + file.substr(file.find_last_of('/') + 1));
        char value[256] = {};
        readTag_(kTitleTag, value, sizeof value);
        setItemText(kTitleEdit, value);
        say(std::string("showing ") + file + ", TITLE \"" + value + "\"");
    }

protected:
    void onCommand(UINT id) override { pending_ = id; }
    void onClose() override { pending_ = kExit; }

private:
    // The library the active file came from, empty when it is not tracked.
    std::string trackedLibrary() const
    {
        char library[101] = {};
        return USTN(vyx3ustn_dlmDocIsTracked)(library, state_->activeFile.c_str()) ? library : "";
    }
    void exchange(int direction, const std::string& library)
    {
        USTN(vyx3ustn_dlmPropertyExchange)(direction, 0, state_->activeFile.c_str(), library.c_str(),
                                           reinterpret_cast<void*>(&releaseTagString),
                                           reinterpret_cast<void*>(&textHook));
    }
    void open()
    {
        if (const std::string library = trackedLibrary(); !library.empty())
            exchange(0, library);
        char buffer[VYX3USTN_PATH_SIZE] = {};
        std::snprintf(buffer, sizeof buffer, "%s", state_->activeFile.c_str());
        const int code = USTN(vyx3ustn_dlmCmdFileOpen)(buffer, library_.c_str());
        say("open answered " + std::to_string(code));
        if (code != VYX3USTN_OPEN_FETCHED && code != VYX3USTN_OPEN_LOCAL)
            return;
        state_->activeFile = buffer;
        if (const std::string library = trackedLibrary(); !library.empty())
            exchange(1, library);
        showFile();
    }
    void saveTag()
    {
        const std::string value = itemText(kTitleEdit);
        say(writeTag_(kTitleTag, value.c_str()) == 0 ? "TITLE saved \"" + value + "\"" : "TITLE not saved");
    }
    void exit()
    {
        if (const std::string library = trackedLibrary(); !library.empty())
            exchange(0, library);
        const int code = USTN(vyx3ustn_dlmCmdExit)(state_->activeFile.c_str(), library_.c_str());
        say("exit answered " + std::to_string(code));
        destroy();
    }

    FakeUstation* state_;
    FakeUstationReadTag readTag_;
    FakeUstationWriteTag writeTag_;
    std::string library_;
    UINT pending_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: fakeustation <editor folder> <design file> <library>\n");
        return 2;
    }
    if (!plat::gui::useQtView()) {
        std::fprintf(stderr, "fakeustation: no display\n");
        return 2;
    }
    plat::CoInitialize(nullptr);
    const std::string folder = argv[1];
    const plat::ModuleHandle mdl = plat::loadModule((folder + "/libUSTATION.so").c_str());
    g_module = plat::loadModule((folder + "/libQanUstn.so").c_str());
    auto state = plat::moduleFunction<FakeUstationState>(mdl, "fakeustn_state");
    auto readTag = plat::moduleFunction<FakeUstationReadTag>(mdl, "fakeustn_readTag");
    auto writeTag = plat::moduleFunction<FakeUstationWriteTag>(mdl, "fakeustn_writeTag");
    if (!g_module || !state || !readTag || !writeTag) {
        std::fprintf(stderr, "fakeustation: %s\n", plat::moduleErrorText());
        return 3;
    }
    state()->activeFile = argv[2];

    EditorWindow editor(state(), readTag, writeTag, argv[3]);
    editor.create();
    editor.showFile();
    editor.show();
    const int32_t bound = USTN(vyx3ustn_dlmLoadLibraryCalls)();
    say(bound == 0 ? "the suite is bound" : "the suite did not bind: " + std::to_string(bound));

    qt.setQuitOnLastWindowClosed(false);
    while (editor.exists()) {
        plat::waitForMessages(50);
        plat::pumpMessages();
        QApplication::processEvents();
        editor.runPending();
    }
    USTN(vyx3ustn_dlmUnloadLibraryCalls)();
    say("ended");
    return 0;
}
