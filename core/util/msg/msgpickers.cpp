// core/util/msg/msgpickers.cpp — the folder picker and the single and
// multi-select file pickers.

#include "core/util/msg/dmmsg.h"
#include "core/util/msg/msginternal.h"

#include "core/util/filepath.h"
#include "core/util/fileprogram.h"
#include "core/util/safestring.h"
#include "platform/filedialog.h"
#include "platform/folderbrowser.h"

#include <cstring>
#include <string>
#include <vector>

using namespace qanmsg;

namespace {

// Shows the folder picker and the two file pickers, and writes what was chosen into the caller's
// buffer. That buffer works both ways: the path it holds on entry sets the starting place, so it
// has to be read before it is overwritten. Titles and filters not given by the caller come from
// the message module. The exported functions catch exceptions and report them as a failed pick,
// and the multi-select picker returns a count of names instead of an HRESULT.
constexpr std::size_t kPathBufferSize = 261;
// One less than the buffer size, leaving room for the terminating zero.
constexpr std::size_t kPathMax = 260;
constexpr std::size_t kFolderTitleMax = 256;
constexpr std::size_t kSingleTitleMax = 99;
constexpr std::size_t kMultiTitleMax = 255;
constexpr std::size_t kFilterMax = 255;
constexpr std::size_t kNameMax = 255;
constexpr std::size_t kSeparatorMax = 9;
constexpr UINT kFolderBrowserFlags = plat::BIF_RETURNONLYFSDIRS | plat::BIF_RETURNFSANCESTORS | plat::BIF_EDITBOX |
                                     plat::BIF_NEWDIALOGSTYLE;
constexpr DWORD kSingleFlags = plat::OFN_EXPLORER | plat::OFN_FILEMUSTEXIST | plat::OFN_HIDEREADONLY;
constexpr DWORD kMultiFlags =
    plat::OFN_EXPLORER | plat::OFN_ALLOWMULTISELECT | plat::OFN_FILEMUSTEXIST | plat::OFN_HIDEREADONLY;

// Copies one byte more than allowed so that cutText can tell a text that is too long and find the
// character boundary. With max 4, "abcé" takes five bytes; all five are copied, the byte at index
// 4 continues the é, and the result is "abc". A null text gives an empty string.
std::string cut(const char* text, std::size_t max)
{
    return text ? cutText(std::string(text, strnlen(text, max + 1)), max) : std::string();
}

// The folder of the path in a caller's buffer, without trailing separators.
std::string startFolder(const char* path)
{
    char folder[kPathBufferSize] = "";
    const std::string copy = cut(path, kPathMax);
    // With an empty path the folder stays empty, which leaves the starting place to the dialog.
    if (!copy.empty())
        vyxutil_utlParseFileName(nullptr, folder, copy.c_str());
    vyxutil_filePathTrimTrailingDirSlash(folder);
    return folder;
}

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    // For "  a b " the first and last other characters are at 2 and 4, so 4 - 2 + 1 = 3 characters
    // are kept: "a b". Spaces inside stay.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Filters from a definition in vyxutil_fileFilterPrepare's form.
std::vector<plat::FileFilter> preparedFilters(const std::string& definition)
{
    // Two bytes longer than the definition and filled with zeros, so there is space for a closing
    // pair of terminators.
    std::vector<char> list(definition.size() + 2, '\0');
    vyxutil_fileFilterPrepare(list.data(), static_cast<DWORD>(list.size()), definition.c_str());
    return plat::fileFiltersFromList(list.data(), list.size());
}

// Counts matches that do not overlap. The separator must not be empty: the search would then find
// the same position again and never end.
std::size_t occurrences(const std::string& text, const std::string& separator)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, at + separator.size()))
        ++n;
    return n;
}

HRESULT pickDirectory(char* path, HWND owner, plat::ModuleHandle module, UINT titleId, va_list arguments)
{
    if (!path)
        return E_FAIL;
    plat::FolderBrowserRequest request;
    // The arguments are inserted into the default title too when titleId is 0.
    formatText(request.title, module, titleId ? titleId : VYXDMMSG_IDS_PICK_FOLDER_TITLE, arguments, kFolderTitleMax);
    request.flags = kFolderBrowserFlags;
    request.selection = cut(path, kPathMax);
    plat::FolderBrowserResult chosen;
    // A path over the limit is refused, not shortened, since a shortened one would name another
    // folder. On failure the caller's path is left as it was.
    if (!plat::browseForFolder(owner, request, chosen) || chosen.displayName.empty() || chosen.path.size() > kPathMax)
        return E_FAIL;
    vyxutil_utlSafeStrcpy(path, kPathBufferSize, chosen.path.c_str());
    return S_OK;
}

HRESULT fileSelect(char* path, const char* title, const char* filter, HWND owner)
{
    if (!path)
        return E_FAIL;
    plat::FileDialogRequest request;
    request.folder = startFolder(path);
    // Cleared only after startFolder has read it. From here a cancelled dialog leaves the caller
    // with an empty path.
    path[0] = '\0';
    // Only null selects the default here; an empty title is used as given. multiFileOpen takes the
    // default for both.
    request.title = title ? cut(title, kSingleTitleMax)
                          : loadText(messageModule(), VYXDMMSG_IDS_PICK_FILE_TITLE, kSingleTitleMax);
    request.filters = preparedFilters(filter ? cut(filter, kFilterMax)
                                             : loadText(messageModule(), VYXDMMSG_IDS_PICK_FILE_FILTER, kFilterMax));
    request.flags = kSingleFlags;
    request.filterIndex = 0;
    request.bufferSize = kPathBufferSize;
    plat::FileDialogResult result;
    // The order of the tests matters: the first path may be read only once the dialog has
    // succeeded.
    if (!plat::showFileDialog(owner ? owner : plat::activeWindow(), request, result) || result.paths.front().empty())
        return E_FAIL;
    vyxutil_utlSafeStrcpy(path, kPathBufferSize, result.paths.front().c_str());
    return S_OK;
}

// Returns how many names were written to the buffer, joined by the separator, or 0 if none were.
// Names are taken in the dialog's order and the loop stops at the first that cannot be used, so
// the result is a leading part of the selection, never one with gaps.
int multiFileOpen(char* buffer, DWORD size, const char* title, const char* filter, int filterIndex,
                  const char* separator, HWND owner)
{
    if (!buffer || size == 0)
        return 0;
    plat::FileDialogRequest request;
    request.folder = startFolder(buffer);
    buffer[0] = '\0';
    request.title = title && *title ? cut(title, kMultiTitleMax)
                                    : loadText(messageModule(), VYXDMMSG_IDS_PICK_FILE_TITLE, kMultiTitleMax);
    request.filters = plat::fileFiltersFromBarList(
        filter && *filter ? cut(filter, kFilterMax)
                          : loadText(messageModule(), VYXDMMSG_IDS_PICK_FILE_FILTER, kFilterMax));
    request.flags = kMultiFlags;
    request.filterIndex = filterIndex;
    // The caller's size, not kPathBufferSize, because several names share this buffer.
    request.bufferSize = size;
    plat::FileDialogResult result;
    if (!plat::showFileDialog(owner ? owner : plat::activeWindow(), request, result))
        return 0;

    const std::string joiner = cut(separator, kSeparatorMax);
    std::string joined;
    for (std::size_t i = 0; i < result.paths.size(); ++i) {
        const std::string name = trimmed(result.paths[i]);
        // A longer path would come out cut, naming another file.
        if (name.empty() || name.size() > kNameMax)
            break;
        if (i > 0 && joiner.empty())
            break;   // without a separator the names could not be told apart
        // Counts the name together with the separator before it, so a separator is never written
        // without its name. With size 10, "a.txt" fits, but "a.txt;b.txt" needs 11 characters and
        // ends the loop, leaving "a.txt". Using >= reserves the byte for the terminating zero.
        const std::size_t length = joined.size() + (i > 0 ? joiner.size() : 0) + name.size();
        if (length >= size)
            break;
        if (i > 0)
            joined += joiner;
        joined += name;
    }
    joined = trimmed(joined);
    vyxutil_utlSafeStrcpy(buffer, size, joined.c_str());
    if (joined.empty())
        return 0;
    // Counted from the finished text, so it agrees with what a caller finds by splitting the
    // buffer: "a.txt;b.txt" has one separator and gives 2. An empty joiner means a single name,
    // and must not reach occurrences.
    return static_cast<int>(1 + (joiner.empty() ? 0 : occurrences(joined, joiner)));
}

} // namespace

HRESULT vyxdmmsg_dialogsPickDirectory(char* path, HWND owner, plat::ModuleHandle module, UINT titleId, ...)
{
    va_list arguments;
    va_start(arguments, titleId);
    HRESULT result = E_FAIL;
    try {
        // The arguments belong to the title text alone.
        result = pickDirectory(path, owner, module, titleId, arguments);
    } catch (...) {
        result = E_FAIL;
    }
    va_end(arguments);
    return result;
}

HRESULT vyxdmmsg_dialogsFileSelect(char* path, const char* title, const char* filter, int unused, HWND owner)
{
    (void)unused;
    try {
        return fileSelect(path, title, filter, owner);
    } catch (...) {
        return E_FAIL;
    }
}

int vyxdmmsg_dialogsMultiFileOpen(char* buffer, DWORD size, const char* title, const char* filter, int unused,
                                  int filterIndex, const char* separator, HWND owner)
{
    (void)unused;
    try {
        // An exception gives 0, the same answer as a cancelled dialog.
        return multiFileOpen(buffer, size, title, filter, filterIndex, separator, owner);
    } catch (...) {
        return 0;
    }
}
