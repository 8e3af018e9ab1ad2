// core/util/dutl/dutlfile.cpp — the single and multi-select file pickers and
// the joined name buffers.

#include "core/util/dutl/dutl.h"
#include "core/util/dutl/dutlinternal.h"

#include "core/util/filepath.h"
#include "core/util/safestring.h"

#include <cstring>
#include <string>

namespace qandutl {

std::string cutText(const char* text, std::size_t max)
{
    if (!text)
        return {};
    std::size_t n = strnlen(text, max + 1);
    if (n > max) {
        n = max;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    return std::string(text, n);
}

std::vector<plat::FileFilter> barSeparatedFilters(const char* filter)
{
    return plat::fileFiltersFromBarList(cutText(filter, kFilterMax));
}

std::string trimmedText(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace qandutl

using namespace qandutl;

namespace {

constexpr std::size_t kNameMax = 260;
constexpr std::size_t kSeparatorMax = 11;

// The folder of the path in a caller's buffer, without trailing separators.
std::string startFolder(const char* path)
{
    char folder[kPathBufferSize] = "";
    const std::string copy = cutText(path, kPathMax);
    if (!copy.empty())
        vyxutil_utlParseFileName(nullptr, folder, copy.c_str());
    std::size_t n = std::strlen(folder);
    while (n > 1 && (folder[n - 1] == '/' || folder[n - 1] == '\\'))
        folder[--n] = '\0';
    return folder;
}

std::size_t separatorCount(const std::string& text, const std::string& separator)
{
    if (separator.empty())
        return 0;
    std::size_t n = 0;
    for (std::size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, at + separator.size()))
        ++n;
    return n;
}

HRESULT fileSelect(char* path, const char* title, const char* filter, int mode, HWND owner)
{
    if (!path)
        return E_FAIL;
    plat::FileDialogRequest request;
    request.folder = startFolder(path);
    path[0] = '\0';
    request.save = mode == 0;
    request.flags = plat::OFN_EXPLORER | plat::OFN_HIDEREADONLY | (mode == 1 ? plat::OFN_FILEMUSTEXIST : 0);
    request.title = cutText(title, kTitleMax);
    request.filters = barSeparatedFilters(filter);
    request.filterIndex = 0;
    request.bufferSize = kPathBufferSize;
    request.longestPath = kPathMax;
    plat::FileDialogResult result;
    if (!plat::showFileDialog(owner ? owner : plat::activeWindow(), request, result) || result.paths.front().empty())
        return E_FAIL;
    vyxutil_utlSafeStrcpy(path, kPathBufferSize, result.paths.front().c_str());
    return S_OK;
}

int multiFileOpen(char* buffer, DWORD size, const char* title, const char* filter, int filterIndex,
                  const char* separator, HWND owner)
{
    if (!buffer || size == 0)
        return 0;
    plat::FileDialogRequest request;
    request.folder = startFolder(buffer);
    buffer[0] = '\0';
    request.flags = plat::OFN_EXPLORER | plat::OFN_ALLOWMULTISELECT | plat::OFN_FILEMUSTEXIST | plat::OFN_HIDEREADONLY;
    request.title = cutText(title, kTitleMax);
    request.filters = barSeparatedFilters(filter);
    request.filterIndex = filterIndex;
    request.bufferSize = size;
    request.longestPath = kNameMax;
    plat::FileDialogResult result;
    if (!plat::showFileDialog(owner ? owner : plat::activeWindow(), request, result))
        return 0;

    const std::string joiner = separator ? separator : "";
    std::string joined;
    for (const std::string& path : result.paths) {
        const std::string name = trimmedText(path);
        if (name.empty())
            continue;
        // A longer path would come out cut, naming another file.
        if (name.size() > kNameMax)
            break;
        const bool first = joined.empty();
        if (!first && joiner.empty())
            break;   // without a separator the names could not be told apart
        if (joined.size() + (first ? 0 : joiner.size()) + name.size() >= size - 1)
            break;
        if (!first)
            joined += joiner;
        joined += name;
    }
    vyxutil_utlSafeStrcpy(buffer, size, joined.c_str());
    return vyxdutl_fileGetFileFromBufferByIndex(nullptr, -1, buffer, 0, separator);
}

} // namespace

HRESULT vyxdutl_fileFileSelect(char* path, const char* title, const char* filter, int mode, HWND owner)
{
    try {
        return fileSelect(path, title, filter, mode, owner);
    } catch (...) {
        return E_FAIL;
    }
}

int vyxdutl_fileMultiFileOpen(char* buffer, DWORD size, const char* title, const char* filter, int unused,
                              int filterIndex, const char* separator, HWND owner)
{
    (void)unused;
    try {
        return multiFileOpen(buffer, size, title, filter, filterIndex, separator, owner);
    } catch (...) {
        return 0;
    }
}

int vyxdutl_fileGetFileNamesFromBuffer(char** names, int capacity, char* buffer, const char* separator)
{
    if (!names || capacity <= 0 || !buffer || !*buffer)
        return 0;
    const std::size_t separatorLength = separator ? std::strlen(separator) : 0;
    int filled = 0;
    char* at = buffer;
    while (*at && filled < capacity) {
        names[filled++] = at;
        char* found = separatorLength ? std::strstr(at, separator) : nullptr;
        if (!found)
            break;
        *found = '\0';
        at = found + separatorLength;
    }
    return filled;
}

int vyxdutl_fileGetFileFromBufferByIndex(char* name, int index, char* buffer, int unused, const char* separator)
{
    (void)unused;
    try {
        if (!buffer || !*buffer)
            return 0;
        const std::string text = trimmedText(buffer);
        std::memmove(buffer, text.c_str(), text.size() + 1);
        if (text.empty())
            return 0;
        const std::string joiner = separator ? cutText(separator, kSeparatorMax) : std::string();
        const int count = static_cast<int>(1 + separatorCount(text, joiner));
        if (index == -1 || !name)
            return count;
        name[0] = '\0';
        if (index < 0 || index >= count)
            return 0;
        if (index == 0 && count == 1) {
            vyxutil_utlSafeStrcpy(name, kPathBufferSize, cutText(text.c_str(), kNameMax).c_str());
            return 1;
        }
        std::size_t at = 0;
        for (int i = 0; i < index; ++i)
            at = text.find(joiner, at) + joiner.size();
        const std::size_t end = text.find(joiner, at);
        const std::string found = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        vyxutil_utlSafeStrcpy(name, kPathBufferSize, cutText(found.c_str(), kNameMax).c_str());
        return index;
    } catch (...) {
        return 0;
    }
}
