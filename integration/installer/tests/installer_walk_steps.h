// integration/installer/tests/installer_walk_steps.h — the installer
// dialog as the walks meet it: where its parts lie and how a row reads.
#pragma once

#include "tests/support/screen_words.h"
#include "tests/support/testing.h"
#include "tests/support/virtual_screen.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace qantest::installerwalk {

inline constexpr const char* kInstaller = "Integration Installer";
// Where the dialog's parts lie, from its top left corner (its layout:
// rows of 18 pixels below the list's header, the buttons below the list).
inline constexpr int kRowX = 100, kFirstRowY = 39, kRowHeight = 18;
inline constexpr int kSetActionX = 257, kRunX = 757, kActionsY = 363, kCancelX = 757, kCancelY = 395;

// The dialog's lines as a reader sees them in a picture of the screen
// (tesseract over the dialog's part, enlarged): the row of a target is the
// line that names it and holds each of the texts after its name.
inline std::string rowShown(const qantest::VirtualScreen& screen, const std::string& pictureFile,
                            const std::string& target, const std::vector<std::string>& holding = {})
{
    const auto [left, top, width, height] = screen.geometry(kInstaller);
    // As the walks' word reader does (tests/support/screen_words.h): one
    // thread each, since the reader's threads otherwise wait on one another
    // on a loaded machine (one reading of the dialog ran past its 60 s and
    // gave nothing), and an empty reading is read again; a target not read
    // enlarged three times is looked for enlarged four times, as the reader
    // takes a word of a picture for another the same way each time.
    std::string read, all;
    for (const int enlargement : {qantest::kFirstEnlargement, qantest::kSecondEnlargement}) {
        read.clear();
        for (int attempt = 0; attempt < 3 && read.find_first_not_of(" \n\f") == std::string::npos; ++attempt)
            read = qantest::commandOutput(
                "env MAGICK_THREAD_LIMIT=1 convert '" + pictureFile + "' -crop " + std::to_string(width) + "x" +
                std::to_string(height) + "+" + std::to_string(left) + "+" + std::to_string(top) + " -resize " +
                std::to_string(enlargement * 100) +
                "% -colorspace Gray png:- | OMP_THREAD_LIMIT=1 timeout 60 tesseract - - 2>/dev/null");
        std::istringstream lines(read);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t named = line.find(target);
            if (named != std::string::npos &&
                std::all_of(holding.begin(), holding.end(),
                            [&](const std::string& t) { return line.find(t, named) != std::string::npos; }))
                return line;
        }
        all += read;
    }
    // Not the target's own text: a caller looks for it in the answer.
    return "(no such line in:\n" + all + ")";
}

}  // namespace qantest::installerwalk
