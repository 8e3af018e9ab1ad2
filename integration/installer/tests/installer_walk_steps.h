// integration/installer/tests/installer_walk_steps.h — the installer
// dialog as the walks meet it: where its parts lie and how a row reads.
#pragma once

#include "tests/support/testing.h"
#include "tests/support/virtual_screen.h"

#include <sstream>
#include <string>

namespace qantest::installerwalk {

inline constexpr const char* kInstaller = "Integration Installer";
// Where the dialog's parts lie, from its top left corner (its layout:
// rows of 18 pixels below the list's header, the buttons below the list).
inline constexpr int kRowX = 100, kFirstRowY = 39, kRowHeight = 18;
inline constexpr int kSetActionX = 257, kRunX = 757, kActionsY = 363, kCancelX = 757, kCancelY = 395;

// The dialog's lines as a reader sees them in a picture of the screen
// (tesseract over the dialog's part, enlarged): the row of a target is the
// line that names it.
inline std::string rowShown(const qantest::VirtualScreen& screen, const std::string& pictureFile,
                            const std::string& target)
{
    const auto [left, top, width, height] = screen.geometry(kInstaller);
    const std::string read = qantest::commandOutput(
        "convert '" + pictureFile + "' -crop " + std::to_string(width) + "x" + std::to_string(height) + "+" +
        std::to_string(left) + "+" + std::to_string(top) + " -resize 300% -colorspace Gray png:- | "
        "timeout 60 tesseract - - 2>/dev/null");
    std::istringstream lines(read);
    for (std::string line; std::getline(lines, line);)
        if (line.find(target) != std::string::npos)
            return line;
    // Not the target's own text: a caller looks for it in the answer.
    return "(no such line in:\n" + read + ")";
}

}  // namespace qantest::installerwalk
