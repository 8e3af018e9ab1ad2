// integration/cad/myrio/myrionames.cpp — the raster viewer bridge's buffers.

#include "integration/cad/myrio/myrionames.h"

#include "integration/cad/common/cadbind.h"

#include <cstring>

namespace myrio {

Selection writeSelection(char* buffer, std::size_t size, const std::vector<std::string>& files)
{
    std::string folder, form;
    for (const std::string& file : files) {
        // A path that names a folder and no file has nothing to stand in the
        // form: its empty name would end the form there, and every file after
        // it would be lost. It is left out, as an empty path is.
        if (cadbind::fileNamePart(file).empty())
            continue;
        std::string here = cadbind::folderPart(file);
        if (here.size() > 1)
            here.pop_back();   // without its trailing separator
        if (form.empty()) {
            folder = here;
            form.append(folder).push_back('\0');
        } else if (here != folder) {
            return Selection::kSeveralFolders;
        }
        form.append(cadbind::fileNamePart(file)).push_back('\0');
    }
    if (form.empty())
        return Selection::kNothing;
    form.push_back('\0');
    if (!buffer || form.size() > size) {
        if (buffer && size >= 2) {
            const std::size_t needed = form.size() > 0xFFFF ? 0xFFFF : form.size();
            buffer[0] = static_cast<char>(needed & 0xFF);
            buffer[1] = static_cast<char>(needed >> 8);
        }
        return Selection::kTooSmall;
    }
    std::memcpy(buffer, form.data(), form.size());
    return Selection::kWritten;
}

std::vector<std::string> readSelection(const char* buffer, std::size_t size)
{
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (buffer && at < size && buffer[at]) {
        const std::size_t n = strnlen(buffer + at, size - at);
        if (at + n == size)
            return {};   // not ended inside the buffer
        parts.emplace_back(buffer + at, n);
        at += n + 1;
    }
    if (at >= size)
        return {};
    return parts;
}

std::string imageTitle(const std::string& title, const std::string& path, std::size_t size)
{
    if (size == 0)
        return {};
    const std::string name = cadbind::fileNamePart(path);
    const std::string text = title.empty() ? name : title + " [" + name + "]";
    return text.substr(0, cadbind::wholeCharacters(text, size - 1));
}

} // namespace myrio
