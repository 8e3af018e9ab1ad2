// platform/langlib.cpp — string table files of the language libraries.

#include "platform/langlib.h"

#include "platform/module_internal.h"
#include "platform/winerror.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace plat {
namespace detail {
namespace {

// Far more than any language library holds; a larger file is not one.
constexpr off_t kMaxTableFileSize = 4 << 20;
constexpr std::uint32_t kMaxStringId = 65535;

bool readWholeFile(const std::string& path, std::string& bytes, std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxTableFileSize;
    if (!ok) {
        error = path + ": not a string table file of at most 4 MiB";
    } else {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        bytes.resize(done);   // the file may have shrunk meanwhile; what was read is checked below
    }
    ::close(fd);
    return ok;
}

// Turns the escapes of a text into their characters; false for an unknown one.
bool unescape(std::string_view text, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i]) {
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default: return false;
        }
    }
    return true;
}

// Reads "<number><TAB><text>"; the reason of a failure in error.
bool parseLine(std::string_view line, std::uint32_t& id, std::string& text, const char*& error)
{
    std::size_t i = 0;
    id = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
        id = id * 10 + static_cast<std::uint32_t>(line[i] - '0');
        if (id > kMaxStringId) {
            error = "string number above 65535";
            return false;
        }
        ++i;
    }
    if (i == 0 || i == line.size() || line[i] != '\t') {
        error = "expected <number><TAB><text>";
        return false;
    }
    const std::string_view raw = line.substr(i + 1);
    if (raw.find('\0') != std::string_view::npos) {
        error = "NUL character in text";
        return false;
    }
    if (!unescape(raw, text)) {
        error = "unknown escape (only \\t \\n \\r \\\\)";
        return false;
    }
    if (text.empty()) {
        error = "empty text";
        return false;
    }
    return true;
}

} // namespace

std::shared_ptr<const StringTable> readStringTable(const std::string& path, std::string& error)
{
    std::string bytes;
    if (!readWholeFile(path, bytes, error))
        return nullptr;
    std::string_view rest(bytes);
    if (rest.starts_with("\xEF\xBB\xBF"))
        rest.remove_prefix(3);

    auto table = std::make_shared<StringTable>();
    std::string text;
    for (unsigned lineNumber = 1; !rest.empty(); ++lineNumber) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;

        std::uint32_t id = 0;
        const char* reason = nullptr;
        if (!parseLine(line, id, text, reason)) {
            error = path + " line " + std::to_string(lineNumber) + ": " + reason;
            return nullptr;
        }
        if (!table->strings.emplace(id, text).second) {
            error = path + " line " + std::to_string(lineNumber) + ": string " + std::to_string(id) +
                    " given twice";
            return nullptr;
        }
    }
    return table;
}

} // namespace detail

ModuleHandle openLanguageLibrary(const char* baseName, const char* language) noexcept
{
    if (!baseName || !language)
        return loadModule(nullptr);   // fails with the loader's own error
    char name[260];
    const int n = std::snprintf(name, sizeof name, "%s%s.dll", baseName, language);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof name)
        return loadModule(nullptr);
    return loadModule(name);
}

DWORD loadString(ModuleHandle module, UINT id, std::string& text) noexcept
{
    try {
        std::shared_ptr<const detail::StringTable> table;
        switch (detail::stringTableOf(module, table)) {
        case detail::TableLookup::staleHandle: return ERROR_INVALID_HANDLE;
        case detail::TableLookup::noTable: return ERROR_RESOURCE_TYPE_NOT_FOUND;
        case detail::TableLookup::found: break;
        }
        const auto it = table->strings.find(id);
        if (it == table->strings.end())
            return ERROR_RESOURCE_NAME_NOT_FOUND;
        text = it->second;
        return ERROR_SUCCESS;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace plat
