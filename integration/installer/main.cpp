// integration/installer/main.cpp — QanInteg: connects the suite to the
// outside applications under a target root, and disconnects it.
//
//     QanInteg --root <folder>                   the selection dialog
//     QanInteg --root <folder> -i|-u [all | <program>[,<program>...]]
//     QanInteg -h                                 the usage message

#include "integration/installer/cmdline.h"
#include "integration/installer/dialog.h"

#include "platform/com.h"
#include "platform/gui/qtview.h"
#include "platform/leakcheck.h"
#include "platform/messagebox.h"
#include "platform/module.h"
#include "platform/winuser.h"

#include <strings.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr UINT kCaption = 15100, kUsage = 15161;

// The arguments as the one command line the installer reads; an argument
// with blanks in it is quoted, as it was given.
std::string commandLineOf(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        line += (i > 1 ? " " : "") + (word.find_first_of(" \t") != std::string::npos ? "\"" + word + "\"" : word);
    }
    return line;
}

// The usage message, in a message box when there is a screen for one.
int usage(const std::string& why, bool shown)
{
    const std::string text = (why.empty() ? "" : why + "\n\n") + integ::languageText(kUsage);
    std::fprintf(stderr, "%s%s\n", why.empty() ? "usage: " : "", text.c_str());
    if (shown)
        plat::messageBox({}, text, integ::languageText(kCaption), plat::MB_OK | plat::MB_ICONINFORMATION);
    return why.empty() ? 0 : 2;
}

// The first word of the command line other than --root and its folder: a
// usage that was not asked for (-h) names it.
std::string unaskedWord(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (strcasecmp(word.c_str(), "--root") == 0) {
            ++i;
            continue;
        }
        if (strcasecmp(word.c_str(), "-h") == 0)
            return "";
        return word[0] == '-' ? "QanInteg: unknown option " + word : "QanInteg: " + word + " is neither -i nor -u";
    }
    return "";
}

} // namespace

int main(int argc, char** argv)
{
    // Asked for at a terminal, the usage is shown there only.
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::printf("usage: %s\n", integ::languageText(kUsage).c_str());
        return 0;
    }
    integ::CommandLine line = integ::readCommandLine(commandLineOf(argc, argv));
    if (line.mode == integ::RunMode::Usage && line.error.empty())
        line.error = unaskedWord(argc, argv);
    // Only the dialog and the usage message need the screen.
    const bool screen =
        (line.mode == integ::RunMode::Dialog || line.mode == integ::RunMode::Usage) && plat::gui::useQtView();
    if (line.mode == integ::RunMode::Usage)
        return usage(line.error, screen);
    if (line.mode == integ::RunMode::Dialog && !screen) {
        std::fprintf(stderr, "QanInteg: no display for the selection dialog\n");
        return 2;
    }
    const std::string program = plat::moduleFileName({});
    if (program.empty())
        return 1;
    const std::optional<integ::Layout> layout =
        integ::layoutFor(line.root, std::filesystem::path(program).parent_path().string());
    if (!layout) {
        const std::string why = line.root.empty() ? "QanInteg works only on a target root: --root <folder>"
                                                  : "The target root \"" + line.root + "\" is no folder.";
        return usage(why, screen);
    }
    plat::CoInitialize(nullptr);
    integ::Installer installer(*layout);
    installer.fill();
    if (line.mode == integ::RunMode::Dialog) {
        integ::CVyxIntegDlg dialog(installer);
        dialog.doModal();
    } else {
        integ::runCommandLine(installer, line);
        for (const std::string& note : installer.notes())
            std::printf("QanInteg: %s\n", note.c_str());
    }
    plat::CoUninitialize();
    plat::checkLeaksAtTheEndOfMain();   // while Qt's own threads still run
    return 0;
}
