// viewer/app/viewcommands.cpp — File > Open: the filter, the choice and the
// open loop.

#include "viewer/app/viewcommands.h"

#include "viewer/app/viewapp.h"
#include "viewer/app/viewtrace.h"
#include "viewer/automation/filenameparser.h"
#include "viewer/document/viewdoc.h"
#include "viewer/engines/manager/lumoieng.h"
#include "viewer/frames/mainframe.h"

#include "platform/langlib.h"
#include "platform/profile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace viewer {

namespace {

// String 616: the all-files entry of the open dialog's filter; 617 the
// entry of every type the engines show, which the dialog starts on.
constexpr plat::UINT kAllFilesFilterString = 616;
constexpr plat::UINT kAllShownTypesString = 617;
// Sizes both the dialog's name buffer and the buffer the remembered folder is read into.
constexpr std::size_t kOpenNameBuffer = 2048;

std::string upperCase(std::string text)
{
    // The lambda takes unsigned char because toupper is undefined for negative values, which a
    // plain char above 0x7F can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

} // namespace

// A refusing engine manager is asked seven times: with 1024, 2048 and so on to 32768, then with
// 65535, the cap on 65536.
EngineFilter engineOpenFileFilter(const std::function<bool(char*, std::uint16_t)>& ask)
{
    // The size travels in 16 bits: doubling past the largest would wrap.
    std::uint32_t size = 1024;
    for (;;) {
        const auto asked = static_cast<std::uint16_t>(std::min<std::uint32_t>(size, kLargestFilterBuffer));
        std::vector<char> buffer(asked, '\0');
        if (ask(buffer.data(), asked)) {
            // Ends the text inside the buffer even if the call filled it to the last character,
            // since the string is built up to the first null.
            buffer.back() = '\0';
            return {std::string(buffer.data()), false};
        }
        if (asked == kLargestFilterBuffer)
            return {{}, true};
        size *= 2;
    }
}

std::string completeOpenFileFilter(std::string engines, const std::string& allFiles)
{
    if (engines.empty())
        return allFiles;
    if (upperCase(engines).find("ALL FILES") != std::string::npos)
        return engines;
    // An empty description ends the list, so an entry appended after "||" would be lost: "A|*.a||"
    // becomes "A|*.a|" before the all-files entry follows.
    if (engines.size() >= 2 && engines.compare(engines.size() - 2, 2, "||") == 0)
        engines.pop_back();
    return engines + allFiles;
}

// With the title "Shown", "JPEG|*.jpg;*.jpeg|TIFF|*.tif||" gets "Shown|*.jpg;*.jpeg;*.tif|" put in
// front; the engines' own entries follow unchanged, closing bars included.
std::string withAllShownTypes(const std::string& engines, const std::string& title)
{
    std::vector<std::string> types;
    // Counts every entry read, one whose only pattern is "*.*" too, though that adds nothing to
    // types.
    int entries = 0;
    // Description and pattern alternate, each ended by a bar; an empty
    // description ends the list.
    std::size_t at = 0;
    while (at < engines.size()) {
        const std::size_t bar = engines.find('|', at);
        if (bar == std::string::npos || bar == at)
            break;
        const std::size_t end = engines.find('|', bar + 1);
        const std::string pattern = engines.substr(bar + 1, (end == std::string::npos ? engines.size() : end) - bar - 1);
        ++entries;
        // Runs while p <= size, so a pattern without a semicolon still gets its one pass; after
        // the last piece p is size + 1, which ends the loop.
        for (std::size_t p = 0; p <= pattern.size();) {
            const std::size_t semi = std::min(pattern.find(';', p), pattern.size());
            const std::string one = pattern.substr(p, semi - p);
            const std::string up = upperCase(one);
            // A doubled or trailing semicolon yields an empty piece, dropped here. Duplicates are
            // compared in upper case, but the first spelling met is kept.
            if (!one.empty() && up != "*.*" &&
                std::none_of(types.begin(), types.end(), [&](const std::string& t) { return upperCase(t) == up; }))
                types.push_back(one);
            p = semi + 1;
        }
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    if (entries < 2 || types.empty() || title.empty())
        return engines;
    std::string all;
    for (const std::string& t : types)
        all += (all.empty() ? "" : ";") + t;
    return title + "|" + all + "|" + engines;
}

// For "/data/a.tif" with fileOffset 6 the result is "/data", without the slash.
std::string chosenFolder(const plat::FileDialogResult& choice)
{
    if (choice.paths.empty())
        return {};
    const std::string& first = choice.paths.front();
    const std::size_t name = std::min(choice.fileOffset, first.size());
    // An offset of 0 means no folder part; name - 1 would wrap round and return the whole path.
    return name == 0 ? std::string() : first.substr(0, name - 1);
}

// "/data/a.tif" and "/data/b.tif" give "/data|a.tif|b.tif". Only the first path supplies the
// folder, so the others must lie in it too.
std::string chosenFileList(const plat::FileDialogResult& choice)
{
    if (choice.paths.size() == 1)
        return choice.paths.front();
    std::string list = chosenFolder(choice);
    for (const std::string& path : choice.paths)
        list += "|" + path.substr(path.rfind('/') + 1);
    return list;
}

// The match may lie anywhere in the path, a folder's name included.
bool skippedOpenFile(const std::string& path) { return upperCase(path).find(".ICF") != std::string::npos; }

// Without a target, if a.tif fails with no engine error and b.tif opens, c.tif is added to b.tif's
// document. Null comes back only when no target was given and nothing opened.
CViewDoc* openFileList(const std::vector<std::string>& paths, CViewDoc* target, const OpenFileSteps& steps)
{
    for (const std::string& path : paths) {
        if (skippedOpenFile(path))
            continue;
        bool done = false;
        if (target) {
            done = steps.add(target, path);
        } else if (CViewDoc* opened = steps.open(path)) {
            target = opened;
            done = true;
        }
        // The engine manager is asked only after a failure, so an error still standing after a
        // file that went in does not stop the loop.
        if (!done && steps.engineFailed())
            break;
    }
    return target;
}

// Cancelling returns null even when a target was given, and leaves the remembered folder and
// filter as they were.
CViewDoc* CViewApp::openFiles(CViewDoc* target)
{
    CMainFrame* main = frame();
    const std::uint32_t server = engineServer();
    if (!main || !server || qzImgGet(server, qzimg::QZENG_GET_FIRST_ENGINE, 0, nullptr) == 0) {
        showEngineError();
        return nullptr;
    }
    const EngineFilter engines = engineOpenFileFilter(
        [server](char* buffer, std::uint16_t size) { return qzImgGetOpenFileFilter(server, buffer, size) != 0; });
    // Not fatal: the filter text is empty then, so the dialog still opens with the all-files entry
    // alone.
    if (engines.failed)
        showEngineError();
    std::string allFiles;
    plat::loadString(resources_, kAllFilesFilterString, allFiles);

    plat::FileDialogRequest request;
    request.flags = plat::OFN_ALLOWMULTISELECT | plat::OFN_HIDEREADONLY;
    std::string allShown;
    plat::loadString(resources_, kAllShownTypesString, allShown);
    // The shown-types entry goes in first; the other way round the appended all-files entry would
    // count as a second one and a single type would get a needless lead.
    request.filters = plat::fileFiltersFromBarList(completeOpenFileFilter(withAllShownTypes(engines.text, allShown), allFiles));
    request.bufferSize = kOpenNameBuffer;
    char folder[kOpenNameBuffer] = {};
    plat::profileGetString(kOpenFileSection, kInitialDirectoryKey, "", folder, sizeof folder, kViewerProfile);
    request.folder = folder;
    char index[16] = {};
    plat::profileGetString(kOpenFileSection, kInitialFilterKey, "0", index, sizeof index, kViewerProfile);
    request.filterIndex = std::atoi(index);
    plat::FileDialogResult choice;
    if (!plat::showFileDialog(main->handle(), request, choice) || choice.paths.empty())
        return nullptr;
    plat::profileWriteString(kOpenFileSection, kInitialDirectoryKey, chosenFolder(choice).c_str(), kViewerProfile);
    // Only the low 16 bits of the index are kept.
    plat::profileWriteString(kOpenFileSection, kInitialFilterKey,
                             std::to_string(choice.filterIndex & 0xFFFF).c_str(), kViewerProfile);

    automation::CFileNameParser parser;
    std::vector<std::string> paths;
    // A list that does not parse leaves paths empty, and openFileList then returns target
    // untouched.
    if (parser.Parse(chosenFileList(choice)))
        for (std::int16_t i = 0; i < parser.GetNumFileNames(); ++i)
            paths.push_back(parser.GetFileName(i));
    OpenFileSteps steps;
    steps.add = [](CViewDoc* document, const std::string& path) {
        return document->AddFileToDocument(path.c_str(), nullptr);
    };
    steps.open = [this](const std::string& path) { return OpenDocumentFile(path); };
    // Fetches the server anew at each failure, as it may have gone since the dialog opened; no
    // server counts as an error and ends the loop.
    steps.engineFailed = [this] {
        const std::uint32_t now = engineServer();
        std::uint16_t level = 0;
        return !now || qzImgGetLastError(now, &level) != 0;
    };
    traceLine("viewcommands", __LINE__, "Opening " + std::to_string(paths.size()) + " chosen file(s)");
    return openFileList(paths, target, steps);
}

} // namespace viewer
