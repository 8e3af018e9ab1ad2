// viewer/app/viewcommands.h — the application's File > Open: the engines'
// filter for the dialog, the dialog's choice as one list of files and the
// loop that opens them, the first as a document and the rest into it.
#pragma once

#include "platform/filedialog.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace viewer {

class CViewDoc;

// Section and keys of the viewer profile the open dialog remembers.
inline constexpr const char* kOpenFileSection = "OPEN FILE";
inline constexpr const char* kInitialDirectoryKey = "INITIAL DIRECTORY";
inline constexpr const char* kInitialFilterKey = "INITIAL FILTER";

// The engines' filter and how asking for it went.
struct EngineFilter {
    std::string text;       // '|'-separated description and pattern pairs
    bool failed = false;    // the engine manager refused even the largest buffer
};

// Asks through ask(buffer, size) with 1024 characters, doubled while it
// fails, up to the largest size the engine manager's 16-bit size can carry;
// beyond that the filter is empty and failed is set.
EngineFilter engineOpenFileFilter(const std::function<bool(char*, std::uint16_t)>& ask);
// The largest buffer the filter is asked with.
inline constexpr std::uint16_t kLargestFilterBuffer = 0xFFFF;

// The dialog's filter: the engines' one, ending in one bar, with the
// all-files entry appended unless it offers one ("ALL FILES", any case);
// the all-files entry alone when the engines give none.
std::string completeOpenFileFilter(std::string engines, const std::string& allFiles);
// The engines' filter led by an entry of every type they list (each pattern
// once, letters in any case; "*.*" is no type), so that the open dialog
// starts on every file the engines show; a filter of one type stays as it is.
std::string withAllShownTypes(const std::string& engines, const std::string& title);

// The dialog's choice as a file list: one file's full path, or the folder and
// then "|" and each name.
std::string chosenFileList(const plat::FileDialogResult& choice);
// The folder the choice was made in: the first path up to its name.
std::string chosenFolder(const plat::FileDialogResult& choice);

// Files whose upper-case path holds ".ICF" are never opened.
bool skippedOpenFile(const std::string& path);

// What the open loop does with each file: add it to a document or open it
// as a new one (null when it did not open), and whether the engine manager
// has an error to end the loop with.
struct OpenFileSteps {
    std::function<bool(CViewDoc*, const std::string&)> add;
    std::function<CViewDoc*(const std::string&)> open;
    std::function<bool()> engineFailed;
};
// Opens the paths in order: into target when given, else the first that
// opens becomes the target of the rest. A file that fails ends the loop only
// while the engine manager reports an error. The target at the end.
CViewDoc* openFileList(const std::vector<std::string>& paths, CViewDoc* target, const OpenFileSteps& steps);

} // namespace viewer
