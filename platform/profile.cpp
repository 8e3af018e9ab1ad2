// platform/profile.cpp — INI files read and rewritten whole, under the file's
// share lock.
//
// A file is held as its bytes and walked line by line where it is used: no
// record is made of each line, so that a file of a million empty lines costs
// its own size and no more. A write first brings the file into the form it
// is written in (every line ended by CRLF) and then splices its change into
// that text.

#include "platform/profile.h"
#include "platform/asciitext.h"

#include "platform/file.h"
#include "platform/module.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace plat {
namespace {

// How long a read or write waits for another process's hold on the file.
constexpr auto kLockPatience = std::chrono::seconds(2);

constexpr std::string_view kLineEnd = "\r\n";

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
// a name with a line break finds what was written under it, and a lone CR
// that another program left inside a name or value reads as that blank.
std::string oneLine(std::string_view text)
{
    std::string line(text);
    for (char& c : line)
        if (c == '\r' || c == '\n')
            c = ' ';
    return line;
}

// A character as lookups compare it: ASCII letters folded, line breaks blank.
char lookupChar(char c) { return c == '\r' || c == '\n' ? ' ' : asciiLower(c); }

bool sameName(std::string_view held, std::string_view wanted)
{
    if (held.size() != wanted.size())
        return false;
    for (std::size_t i = 0; i < held.size(); ++i)
        if (lookupChar(held[i]) != lookupChar(wanted[i]))
            return false;
    return true;
}

// What one line of the file is. Names and values point into the line, line
// breaks not yet turned into blanks.
struct Line {
    enum class Kind { kOther, kSection, kEntry };
    Kind kind = Kind::kOther;
    std::string_view name;    // section name or key, trimmed
    std::string_view value;   // entries: trimmed, quotes removed
};

Line classify(std::string_view raw)
{
    Line line;
    const std::string_view t = trim(raw);
    if (!t.empty() && t.front() == '[') {
        // The name ends at the line's last ']', as Windows reads it, so
        // that a name holding ']' finds its own section.
        const std::size_t close = t.rfind(']');
        line.kind = Line::Kind::kSection;
        line.name = trim(t.substr(1, close == std::string_view::npos ? t.size() - 1 : close - 1));
    } else if (!t.empty() && t.front() != ';') {
        line.kind = Line::Kind::kEntry;
        const std::size_t eq = t.find('=');
        line.name = trim(t.substr(0, eq));
        std::string_view v = eq == std::string_view::npos ? std::string_view() : trim(t.substr(eq + 1));
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        line.value = v;
    }
    return line;
}

// The lines of a text one after the other, each without its LF and the CR
// before it; a last line without a line end counts as a line.
class LineWalker {
public:
    explicit LineWalker(std::string_view text, std::size_t from = 0) : text_(text), next_(from) {}

    // The next line; false at the end. begin() is where it starts.
    bool next(std::string_view* line)
    {
        if (next_ >= text_.size())
            return false;
        begin_ = next_;
        const std::size_t end = text_.find('\n', begin_);
        std::string_view raw = text_.substr(begin_, end == std::string_view::npos ? end : end - begin_);
        next_ = end == std::string_view::npos ? text_.size() : end + 1;
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        *line = raw;
        return true;
    }
    std::size_t begin() const { return begin_; }
    // Where the line after the last one given starts.
    std::size_t following() const { return next_; }

private:
    std::string_view text_;
    std::size_t begin_ = 0;
    std::size_t next_;
};

constexpr std::size_t kNoSection = std::string::npos;

// Where the first "[section]" line starts and where its entries start, or
// kNoSection.
struct SectionAt {
    std::size_t header = kNoSection;
    std::size_t body = kNoSection;
};

SectionAt sectionIn(std::string_view text, std::string_view section)
{
    LineWalker walker(text);
    for (std::string_view raw; walker.next(&raw);) {
        const Line line = classify(raw);
        if (line.kind == Line::Kind::kSection && sameName(line.name, section))
            return {walker.begin(), walker.following()};
    }
    return {};
}

// Calls visit(line, begin, following) for each entry of the section whose
// entries start at body, until it answers false; returns where the section
// ends (the start of the next section's line, or the text's end).
std::size_t forEachEntry(std::string_view text, std::size_t body,
                         const std::function<bool(const Line&, std::size_t, std::size_t)>& visit)
{
    LineWalker walker(text, body);
    for (std::string_view raw; walker.next(&raw);) {
        const Line line = classify(raw);
        if (line.kind == Line::Kind::kSection)
            return walker.begin();
        if (line.kind == Line::Kind::kEntry && !visit(line, walker.begin(), walker.following()))
            return walker.following();
    }
    return text.size();
}

// A 32-bit hash of a name as lookups compare it (ASCII letters folded, line
// breaks as blanks), for the index of a snapshot. Its start is drawn once a
// process, so that no file can be made whose names all share one hash.
class NameHash {
public:
    NameHash() : h_(kBasis ^ seed()) {}
    void add(std::string_view name)
    {
        for (const char c : name)
            mix(static_cast<unsigned char>(lookupChar(c)));
    }
    // Between a section's name and a key: no character hashes so.
    void separate() { mix(0x100); }
    std::uint32_t value() const
    {
        std::uint64_t x = h_ ^ (h_ >> 31);
        x *= 0x7fb5d329728ea185ull;
        return static_cast<std::uint32_t>(x >> 32);
    }

private:
    static constexpr std::uint64_t kBasis = 0xcbf29ce484222325ull;
    static constexpr std::uint64_t kPrime = 0x100000001b3ull;
    static std::uint64_t seed()
    {
        static const std::uint64_t drawn = [] {
            std::random_device random;
            return (static_cast<std::uint64_t>(random()) << 32) ^ random();
        }();
        return drawn;
    }
    void mix(unsigned value)
    {
        h_ ^= value;
        h_ *= kPrime;
    }
    std::uint64_t h_;
};

// An index slot: the hash above the start of the line it was taken from, so
// that the slots of one hash sort together and in file order.
std::uint64_t indexSlot(const NameHash& hash, std::uint32_t line)
{
    return (static_cast<std::uint64_t>(hash.value()) << 32) | line;
}
bool sameHash(std::uint64_t slot, const NameHash& hash) { return (slot >> 32) == hash.value(); }
std::size_t slotLine(std::uint64_t slot) { return static_cast<std::size_t>(slot & 0xFFFFFFFFu); }
std::vector<std::uint64_t>::const_iterator firstSlot(const std::vector<std::uint64_t>& slots, const NameHash& hash)
{
    return std::lower_bound(slots.begin(), slots.end(), static_cast<std::uint64_t>(hash.value()) << 32);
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

// Opens an INI file; only a regular file is one (a pipe or a device named
// in its place would hang a reader or never end). -1 with errno set else.
int openProfile(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

enum class ReadResult { kRead, kFailed, kTooLarge };

// Reads the open file whole, refusing one past the limit before reading it;
// a file grown past it while read is refused too.
ReadResult readAll(int fd, std::string* content)
{
    content->clear();
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return ReadResult::kFailed;
    if (static_cast<std::uint64_t>(st.st_size) > kProfileFileLimit)
        return ReadResult::kTooLarge;
    content->reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ReadResult::kFailed;
        }
        if (n == 0)
            return ReadResult::kRead;
        if (content->size() + static_cast<std::size_t>(n) > kProfileFileLimit) {
            content->clear();
            return ReadResult::kTooLarge;
        }
        content->append(buffer, static_cast<std::size_t>(n));
    }
}

// Copies text into out with the value-cut rule, line breaks as blanks;
// returns the count written.
DWORD copyValue(std::string_view text, char* out, DWORD size)
{
    const std::size_t n = text.size() < size ? text.size() : size - 1;
    for (std::size_t i = 0; i < n; ++i)
        out[i] = text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
    out[n] = '\0';
    return static_cast<DWORD>(n);
}

// Copies a list of names, each ended by its zero, with the list-cut rule;
// returns the count written.
DWORD copyList(const std::string& list, char* out, DWORD size)
{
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

void appendName(std::string* list, std::string_view name)
{
    list->append(oneLine(name));
    list->push_back('\0');
}

// The file's lines as a write leaves them: each ended by CRLF.
std::string writtenForm(std::string_view content)
{
    std::string text;
    text.reserve(content.size() + content.size() / 8);
    LineWalker walker(content);
    for (std::string_view line; walker.next(&line);) {
        text.append(line);
        text.append(kLineEnd);
    }
    return text;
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

std::string entryLine(const std::string& key, const std::string& value)
{
    return key + "=" + writtenValue(value) + std::string(kLineEnd);
}

// Applies one write to the text in its written form; false when nothing
// changes. A null key removes the section, a null value the key.
bool apply(std::string& text, const char* sectionName, const char* keyName, const char* newValue)
{
    const std::string section = oneLine(sectionName);
    const SectionAt at = sectionIn(text, trim(section));
    if (!keyName) {   // remove the section
        if (at.header == kNoSection)
            return false;
        const std::size_t end = forEachEntry(text, at.body, [](const Line&, std::size_t, std::size_t) { return true; });
        text.erase(at.header, end - at.header);
        return true;
    }
    const std::string key = oneLine(keyName);
    const std::string value = newValue ? oneLine(newValue) : std::string();
    if (at.header == kNoSection) {
        if (!newValue)
            return false;
        text += "[" + section + "]" + std::string(kLineEnd) + entryLine(key, value);
        return true;
    }
    const std::string_view trimmedKey = trim(key);
    std::size_t insertAt = at.body;   // after the section's last entry
    std::size_t found = kNoSection, foundEnd = kNoSection;
    forEachEntry(text, at.body, [&](const Line& line, std::size_t begin, std::size_t following) {
        if (sameName(line.name, trimmedKey)) {
            found = begin;
            foundEnd = following;
            return false;
        }
        insertAt = following;
        return true;
    });
    if (found != kNoSection) {
        if (!newValue)
            text.erase(found, foundEnd - found);
        else
            text.replace(found, foundEnd - found, entryLine(key, value));
        return true;
    }
    if (!newValue)
        return false;
    text.insert(insertAt, entryLine(key, value));
    return true;
}

// Applies the writes to the file in one read-modify-write under its
// exclusive share lock.
DWORD rewrite(const char* file, bool creating, const std::function<bool(std::string&)>& change)
{
    const std::string path = profilePath(file);
    const int fd = openProfile(path, O_RDWR | (creating ? O_CREAT : 0));
    if (fd < 0)
        return errno == ENOENT && !creating ? ERROR_SUCCESS : errorFromErrno(errno);
    DWORD result = ERROR_SUCCESS;
    std::string content;
    if (!lockFile(fd, LOCK_EX)) {
        result = ERROR_SHARING_VIOLATION;
    } else if (const ReadResult read = readAll(fd, &content); read != ReadResult::kRead) {
        result = read == ReadResult::kTooLarge ? ERROR_FILE_TOO_LARGE : errorFromErrno(errno);
    } else {
        std::string text = writtenForm(content);
        content = std::string();
        if (change(text)) {
            if (text.size() > kProfileFileLimit)
                result = ERROR_FILE_TOO_LARGE;   // it would not be read again
            else if (lseek(fd, 0, SEEK_SET) != 0)
                result = errorFromErrno(errno);
            else
                result = writeAll(fd, text);
            if (result == ERROR_SUCCESS && ftruncate(fd, static_cast<off_t>(text.size())) != 0)
                result = errorFromErrno(errno);
        }
    }
    ::close(fd);
    return result;
}

} // namespace

std::string profilePath(const char* file)
{
    std::string name = file ? nativePath(file) : std::string();
    if (name.empty() || name.find('/') != std::string::npos)
        return name;
    return dataHome() + "/" + name;
}

ProfileSnapshot::ProfileSnapshot(const char* file) noexcept : ProfileSnapshot(file, true) {}

ProfileSnapshot::ProfileSnapshot(const char* file, bool indexed) noexcept
{
    if (!file)
        return;
    try {
        const int fd = openProfile(profilePath(file), O_RDONLY);
        if (fd < 0)
            return;
        if (lockFile(fd, LOCK_SH)) {
            const ReadResult read = readAll(fd, &content_);
            tooLarge_ = read == ReadResult::kTooLarge;
            if (read != ReadResult::kRead)
                content_.clear();
        }
        ::close(fd);
        if (indexed)
            buildIndex();
    } catch (...) {
        content_.clear();
        headers_.clear();
        sections_.clear();
        entries_.clear();
        indexed_ = false;
    }
}

// Lines are indexed by the start of their line, which fits the index's 32 bits.
static_assert(kProfileFileLimit < (1ull << 32));

void ProfileSnapshot::buildIndex()
{
    NameHash sectionKeys;   // the current section's name, ready for a key
    bool inSection = false;
    LineWalker walker(content_);
    for (std::string_view raw; walker.next(&raw);) {
        const Line line = classify(raw);
        const auto at = static_cast<std::uint32_t>(walker.begin());
        if (line.kind == Line::Kind::kSection) {
            NameHash name;
            name.add(line.name);
            headers_.push_back(at);
            sections_.push_back(indexSlot(name, at));
            sectionKeys = name;
            sectionKeys.separate();
            inSection = true;
        } else if (line.kind == Line::Kind::kEntry && inSection) {
            NameHash key = sectionKeys;
            key.add(line.name);
            entries_.push_back(indexSlot(key, at));
        }
    }
    std::sort(sections_.begin(), sections_.end());
    std::sort(entries_.begin(), entries_.end());
    indexed_ = true;
}

std::pair<std::size_t, std::size_t> ProfileSnapshot::findSection(std::string_view name) const
{
    if (!indexed_) {
        const SectionAt at = sectionIn(content_, name);
        return {at.header, at.body};
    }
    NameHash hash;
    hash.add(name);
    // The slots of the hash in file order: the first whose name is the name.
    for (auto slot = firstSlot(sections_, hash); slot != sections_.end() && sameHash(*slot, hash); ++slot) {
        LineWalker walker(content_, slotLine(*slot));
        std::string_view raw;
        walker.next(&raw);
        if (sameName(classify(raw).name, name))
            return {walker.begin(), walker.following()};
    }
    return {kNoSection, kNoSection};
}

std::size_t ProfileSnapshot::findEntry(std::pair<std::size_t, std::size_t> section, std::string_view sectionName,
                                       std::string_view key) const
{
    if (!indexed_) {
        std::size_t found = kNoSection;
        forEachEntry(content_, section.second, [&](const Line& line, std::size_t begin, std::size_t) {
            if (!sameName(line.name, key))
                return true;
            found = begin;
            return false;
        });
        return found;
    }
    NameHash hash;
    hash.add(sectionName);
    hash.separate();
    hash.add(key);
    for (auto slot = firstSlot(entries_, hash); slot != entries_.end() && sameHash(*slot, hash); ++slot) {
        const std::size_t at = slotLine(*slot);
        // The line's section: the last one that starts before it. A key of a
        // later section of the same name is never read.
        const auto header = std::upper_bound(headers_.begin(), headers_.end(), at) - 1;
        if (*header != section.first)
            continue;
        LineWalker walker(content_, at);
        std::string_view raw;
        walker.next(&raw);
        if (sameName(classify(raw).name, key))
            return at;
    }
    return kNoSection;
}

DWORD ProfileSnapshot::getString(const char* section, const char* key, const char* defaultValue, char* out,
                                 DWORD size) const noexcept
{
    if (!out || size == 0)
        return 0;
    try {
        if (!section) {
            std::string names;
            LineWalker walker(content_);
            for (std::string_view raw; walker.next(&raw);)
                if (const Line line = classify(raw); line.kind == Line::Kind::kSection)
                    appendName(&names, line.name);
            return copyList(names, out, size);
        }
        const std::string wantedSection = oneLine(section);
        const std::string_view sectionName = trim(wantedSection);
        const auto at = findSection(sectionName);
        if (!key) {
            std::string names;
            if (at.first != kNoSection)
                forEachEntry(content_, at.second, [&](const Line& line, std::size_t, std::size_t) {
                    appendName(&names, line.name);
                    return true;
                });
            return copyList(names, out, size);
        }
        if (at.first != kNoSection) {
            const std::string wantedKey = oneLine(key);
            if (const std::size_t line = findEntry(at, sectionName, trim(wantedKey)); line != kNoSection) {
                LineWalker walker(content_, line);
                std::string_view raw;
                walker.next(&raw);
                return copyValue(classify(raw).value, out, size);
            }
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

std::vector<std::pair<std::string, std::string>> ProfileSnapshot::section(const char* section) const noexcept
{
    std::vector<std::pair<std::string, std::string>> entries;
    if (!section)
        return entries;
    try {
        const std::string wanted = oneLine(section);
        const auto at = findSection(trim(wanted));
        if (at.first != kNoSection)
            forEachEntry(content_, at.second, [&](const Line& line, std::size_t, std::size_t) {
                entries.emplace_back(oneLine(line.name), oneLine(line.value));
                return true;
            });
        return entries;
    } catch (...) {
        return {};
    }
}

DWORD profileGetString(const char* section, const char* key, const char* defaultValue, char* out, DWORD size,
                       const char* file) noexcept
{
    if (!out || size == 0)
        return 0;
    return ProfileSnapshot(file, false).getString(section, key, defaultValue, out, size);
}

DWORD profileWriteString(const char* section, const char* key, const char* value, const char* file) noexcept
{
    if (!section || !file || !*file)
        return ERROR_INVALID_PARAMETER;
    try {
        return rewrite(file, key && value, [&](std::string& text) { return apply(text, section, key, value); });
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
        return rewrite(file, true, [&](std::string& text) {
            bool changed = false;
            for (const ProfileWrite& w : writes)
                changed = apply(text, w.section.c_str(), w.key.c_str(), w.value.c_str()) || changed;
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
        const std::string line = oneLine(text) + std::string(kLineEnd);
        const int fd = openProfile(profilePath(file), O_WRONLY | O_APPEND | O_CREAT);
        if (fd < 0)
            return errorFromErrno(errno);
        DWORD result = ERROR_SHARING_VIOLATION;
        if (lockFile(fd, LOCK_EX)) {
            struct stat st {};
            if (::fstat(fd, &st) != 0)
                result = errorFromErrno(errno);
            else if (static_cast<std::uint64_t>(st.st_size) + line.size() > kProfileFileLimit)
                result = ERROR_FILE_TOO_LARGE;
            else
                result = writeAll(fd, line);
        }
        ::close(fd);
        return result;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

std::vector<std::pair<std::string, std::string>> profileGetSection(const char* section, const char* file) noexcept
{
    if (!section || !file)
        return {};
    return ProfileSnapshot(file, false).section(section);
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

ProfileSection::ProfileSection(const char* section, const char* file) : ProfileSection(section, ProfileSnapshot(file)) {}

ProfileSection::ProfileSection(const char* section, const ProfileSnapshot& file) : entries_(file.section(section))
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
