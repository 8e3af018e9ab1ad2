// platform/profile.cpp — INI files read and rewritten whole, under the file's
// share lock.

#include "platform/profile.h"
#include "platform/asciitext.h"

#include "platform/file.h"
#include "platform/module.h"
#include "platform/winerror.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string_view>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace plat {
namespace {

// How long a read or write waits for another process's hold on the file.
constexpr auto kLockPatience = std::chrono::seconds(2);


bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A section name, key or value as one line of the file: a line break inside
// it would end its line and make the rest a section or key of its own, so
// each CR and LF becomes a blank. Names are looked up the same way, so that
// a name with a line break finds what was written under it.
std::string oneLine(std::string_view text)
{
    std::string line(text);
    for (char& c : line)
        if (c == '\r' || c == '\n')
            c = ' ';
    return line;
}

struct Line {
    enum class Kind { kOther, kSection, kEntry };
    Kind kind = Kind::kOther;
    std::string text;   // as read, without its line end
    std::string name;   // section name or key
    std::string value;  // entries: trimmed, quotes removed
};

std::vector<Line> parse(std::string_view content)
{
    std::vector<Line> lines;
    while (!content.empty()) {
        std::size_t end = content.find('\n');
        std::string_view raw = content.substr(0, end);
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        Line line;
        line.text = std::string(raw);
        const std::string_view t = trim(raw);
        if (!t.empty() && t.front() == '[') {
            // The name ends at the line's last ']', as Windows reads it, so
            // that a name holding ']' finds its own section.
            const std::size_t close = t.rfind(']');
            line.kind = Line::Kind::kSection;
            line.name = oneLine(trim(t.substr(1, close == std::string_view::npos ? t.size() - 1 : close - 1)));
        } else if (!t.empty() && t.front() != ';') {
            line.kind = Line::Kind::kEntry;
            const std::size_t eq = t.find('=');
            // A lone CR inside a name (another program wrote it) reads as the
            // blank every lookup turns it into, so that each reader finds it
            // and a write replaces its line.
            line.name = oneLine(trim(t.substr(0, eq)));
            std::string_view v = eq == std::string_view::npos ? std::string_view() : trim(t.substr(eq + 1));
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            // So does a lone CR inside a value: what is read is then what a
            // write of it puts in the file, and reads back the same.
            line.value = oneLine(v);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Index of the first "[section]" line, or npos.
std::size_t findSection(const std::vector<Line>& lines, std::string_view section)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == Line::Kind::kSection && equalsIgnoringCase(lines[i].name, section))
            return i;
    return std::string::npos;
}

// One past the last line of the section that starts at index start.
std::size_t sectionEnd(const std::vector<Line>& lines, std::size_t start)
{
    std::size_t i = start + 1;
    while (i < lines.size() && lines[i].kind != Line::Kind::kSection)
        ++i;
    return i;
}

// Takes the share lock of an open INI file, waiting a little for another
// process that holds it.
bool lockFile(int fd, int mode)
{
    const auto giveUp = std::chrono::steady_clock::now() + kLockPatience;
    for (;;) {
        if (flock(fd, mode | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool readAll(int fd, std::string* content)
{
    content->clear();
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        content->append(buffer, static_cast<std::size_t>(n));
    }
}

// The file's lines; empty when it is missing or cannot be read.
std::vector<Line> load(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string content;
    const bool ok = lockFile(fd, LOCK_SH) && readAll(fd, &content);
    ::close(fd);
    return ok ? parse(content) : std::vector<Line>{};
}

// Copies text into out with the value-cut rule; returns the count written.
DWORD copyValue(std::string_view text, char* out, DWORD size)
{
    const std::size_t n = text.size() < size ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<DWORD>(n);
}

// Copies a list of names with the list-cut rule; returns the count written.
DWORD copyList(const std::vector<std::string_view>& names, char* out, DWORD size)
{
    std::string list;
    for (std::string_view name : names) {
        list.append(name);
        list.push_back('\0');
    }
    if (size < 2) {
        out[0] = '\0';
        return 0;
    }
    if (list.size() + 1 <= size) {
        std::memcpy(out, list.data(), list.size());
        out[list.size()] = '\0';
        if (list.empty())
            out[1] = '\0';
        return static_cast<DWORD>(list.size());
    }
    std::memcpy(out, list.data(), size - 2);
    out[size - 2] = '\0';
    out[size - 1] = '\0';
    return size - 2;
}

std::string render(const std::vector<Line>& lines)
{
    std::string out;
    for (const Line& line : lines) {
        out += line.text;
        out += "\r\n";
    }
    return out;
}

// A value as its line holds it: one with blanks at an end, which the reader
// trims, goes between double quotes, which the reader takes off again. One
// already between matching quotes is written as it stands: those quotes are
// the file's own (a writer that keeps blanks or escapes in a value, as the
// export file does, puts them there) and the reader takes them off.
std::string writtenValue(const std::string& value)
{
    const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                        value.back() == value.front();
    if (!value.empty() && !quoted && (isBlank(value.front()) || isBlank(value.back())))
        return '"' + value + '"';
    return value;
}

Line entryLine(const std::string& key, const std::string& value)
{
    Line line;
    line.kind = Line::Kind::kEntry;
    line.name = key;
    line.value = value;
    line.text = key + "=" + writtenValue(value);
    return line;
}

Line sectionLine(const std::string& section)
{
    Line line;
    line.kind = Line::Kind::kSection;
    line.name = section;
    line.text = "[" + section + "]";
    return line;
}

// Applies one write to the lines; false when nothing changes. A null key
// removes the section, a null value the key.
bool apply(std::vector<Line>& lines, const char* sectionName, const char* keyName, const char* newValue)
{
    const std::string section = oneLine(sectionName);
    const std::size_t start = findSection(lines, trim(section));
    if (!keyName) {   // remove the section
        if (start == std::string::npos)
            return false;
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(start),
                    lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd(lines, start)));
        return true;
    }
    const std::string key = oneLine(keyName);
    const std::string value = newValue ? oneLine(newValue) : std::string();
    if (start == std::string::npos) {
        if (!newValue)
            return false;
        lines.push_back(sectionLine(section));
        lines.push_back(entryLine(key, value));
        return true;
    }
    const std::size_t end = sectionEnd(lines, start);
    const std::string_view trimmedKey = trim(key);
    std::size_t lastEntry = start;
    for (std::size_t i = start + 1; i < end; ++i) {
        if (lines[i].kind != Line::Kind::kEntry)
            continue;
        if (equalsIgnoringCase(lines[i].name, trimmedKey)) {
            if (!newValue)
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            else
                lines[i] = entryLine(key, value);
            return true;
        }
        lastEntry = i;
    }
    if (!newValue)
        return false;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastEntry + 1), entryLine(key, value));
    return true;
}

} // namespace

std::string profilePath(const char* file)
{
    std::string name = file ? nativePath(file) : std::string();
    if (name.empty() || name.find('/') != std::string::npos)
        return name;
    return dataHome() + "/" + name;
}

DWORD profileGetString(const char* section, const char* key, const char* defaultValue, char* out, DWORD size,
                       const char* file) noexcept
{
    if (!out || size == 0)
        return 0;
    try {
        const std::vector<Line> lines = file ? load(profilePath(file)) : std::vector<Line>{};
        if (!section) {
            std::vector<std::string_view> names;
            for (const Line& line : lines)
                if (line.kind == Line::Kind::kSection)
                    names.push_back(line.name);
            return copyList(names, out, size);
        }
        const std::size_t start = findSection(lines, trim(oneLine(section)));
        if (!key) {
            std::vector<std::string_view> names;
            if (start != std::string::npos)
                for (std::size_t i = start + 1, end = sectionEnd(lines, start); i < end; ++i)
                    if (lines[i].kind == Line::Kind::kEntry)
                        names.push_back(lines[i].name);
            return copyList(names, out, size);
        }
        if (start != std::string::npos) {
            const std::string wantedKey = oneLine(key);
            const std::string_view wanted = trim(wantedKey);
            for (std::size_t i = start + 1, end = sectionEnd(lines, start); i < end; ++i)
                if (lines[i].kind == Line::Kind::kEntry && equalsIgnoringCase(lines[i].name, wanted))
                    return copyValue(lines[i].value, out, size);
        }
        std::string_view fallback = defaultValue ? defaultValue : "";
        while (!fallback.empty() && fallback.back() == ' ')
            fallback.remove_suffix(1);
        return copyValue(fallback, out, size);
    } catch (...) {
        out[0] = '\0';
        return 0;
    }
}

namespace {

// Applies the writes to the file in one read-modify-write under its
// exclusive share lock.
DWORD rewrite(const char* file, bool creating, const std::function<bool(std::vector<Line>&)>& change)
{
    const std::string path = profilePath(file);
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (creating ? O_CREAT : 0), 0666);
    if (fd < 0)
        return errno == ENOENT && !creating ? ERROR_SUCCESS : errorFromErrno(errno);
    DWORD result = ERROR_SUCCESS;
    std::string content;
    if (!lockFile(fd, LOCK_EX)) {
        result = ERROR_SHARING_VIOLATION;
    } else if (!readAll(fd, &content)) {
        result = errorFromErrno(errno);
    } else {
        std::vector<Line> lines = parse(content);
        if (change(lines)) {
            const std::string text = render(lines);
            result = lseek(fd, 0, SEEK_SET) == 0 ? writeAll(fd, text) : errorFromErrno(errno);
            if (result == ERROR_SUCCESS && ftruncate(fd, static_cast<off_t>(text.size())) != 0)
                result = errorFromErrno(errno);
        }
    }
    ::close(fd);
    return result;
}

} // namespace

DWORD profileWriteString(const char* section, const char* key, const char* value, const char* file) noexcept
{
    if (!section || !file || !*file)
        return ERROR_INVALID_PARAMETER;
    try {
        return rewrite(file, key && value,
                       [&](std::vector<Line>& lines) { return apply(lines, section, key, value); });
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD profileWriteStrings(const std::vector<ProfileWrite>& writes, const char* file) noexcept
{
    if (!file || !*file)
        return ERROR_INVALID_PARAMETER;
    if (writes.empty())
        return ERROR_SUCCESS;
    try {
        return rewrite(file, true, [&](std::vector<Line>& lines) {
            bool changed = false;
            for (const ProfileWrite& w : writes)
                changed = apply(lines, w.section.c_str(), w.key.c_str(), w.value.c_str()) || changed;
            return changed;
        });
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD profileAppendLine(const char* file, std::string_view text) noexcept
{
    if (!file || !*file)
        return ERROR_INVALID_PARAMETER;
    try {
        const std::string line = oneLine(text) + "\r\n";
        const int fd = ::open(profilePath(file).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            return errorFromErrno(errno);
        const DWORD result = lockFile(fd, LOCK_EX) ? writeAll(fd, line) : ERROR_SHARING_VIOLATION;
        ::close(fd);
        return result;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

std::vector<std::pair<std::string, std::string>> profileGetSection(const char* section, const char* file) noexcept
{
    std::vector<std::pair<std::string, std::string>> entries;
    if (!section || !file)
        return entries;
    try {
        const std::vector<Line> lines = load(profilePath(file));
        const std::size_t start = findSection(lines, trim(oneLine(section)));
        if (start == std::string::npos)
            return entries;
        for (std::size_t i = start + 1, end = sectionEnd(lines, start); i < end; ++i)
            if (lines[i].kind == Line::Kind::kEntry)
                entries.emplace_back(lines[i].name, lines[i].value);
        return entries;
    } catch (...) {
        return {};
    }
}

namespace {

// A key as lookups compare it: one line, trimmed, ASCII letters folded.
std::string lookupKey(std::string_view key)
{
    std::string folded(trim(oneLine(key)));
    for (char& c : folded)
        c = asciiLower(c);
    return folded;
}

} // namespace

ProfileSection::ProfileSection(const char* section, const char* file) : entries_(profileGetSection(section, file))
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        byKey_.emplace(lookupKey(entries_[i].first), i);   // an earlier key of the name stays
}

const std::string* ProfileSection::find(std::string_view key) const
{
    const auto found = byKey_.find(lookupKey(key));
    return found == byKey_.end() ? nullptr : &entries_[found->second].second;
}

} // namespace plat
