// designer/areas/library/export/cfgexportfile.cpp — the configuration export
// file, written through the profile functions and read by one parse of the
// file, which finds sections and keys as they do.

#include "designer/areas/library/export/cfgexportfile.h"

#include "core/objects/keyed/dataobj.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/session/session.h"
#include "core/util/memory.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/asciitext.h"
#include "platform/profile.h"
#include "platform/winerror.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

namespace cfglb {
namespace {

// Key names are written in this spelling; reading compares them without regard to case, so a file
// edited by hand may spell them otherwise.
constexpr const char* kTimeStampKey = "TimeStamp";
constexpr const char* kNameKey = "Name";
constexpr const char* kAdminDomainKey = "AdminDomain";
constexpr const char* kHeaderSettingsKey = "HeaderSettings";
constexpr const char* kLastModifiedKey = "LastModified";
constexpr const char* kDataKey = "Data";
constexpr const char* kParentPathKey = "ParentPath";
constexpr const char* kChildPathKey = "ChildPath";
constexpr const char* kSeqNumberKey = "SeqNumber";
constexpr const char* kUserDataKey = "UserData";
// The blank at the end belongs to the prefix: the number follows it directly, as in "Object 12",
// and listEntries skips a key where anything but digits comes after it.
constexpr const char* kObjectKeyPrefix = "Object ";
constexpr const char* kLinkKeyPrefix = "Link ";

bool isFileBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The result points into the storage of s, so the text behind it must outlive the view. A text of
// blanks alone comes back empty.
std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && isFileBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isFileBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A section of the parsed file: its entries in file order, the raw value of
// each (trimmed, quotes kept) and, for the data line reader, the text after
// the first "=" of the line with the line's own blanks only taken off.
struct ParsedEntry {
    std::string key;
    std::string value;
    // For the line Data = abc this holds " abc" with the blank after the "=", while value holds
    // "abc".
    std::string lineValue;
};
struct ParsedSection {
    std::vector<ParsedEntry> entries;
    // The first entry of a key wins when the section repeats it. The pointer is good for as long
    // as the parse that owns the section is held.
    const ParsedEntry* find(std::string_view key) const
    {
        for (const ParsedEntry& e : entries)
            if (plat::equalsIgnoringCase(e.key, key))
                return &e;
        return nullptr;
    }
};
struct ParsedFile {
    std::map<std::string, ParsedSection> sections;   // folded name -> first section of that name
    // Names are folded here just as parseExportFile folds them, so sections that differ in ASCII
    // case alone are one section.
    const ParsedSection* find(std::string_view name) const
    {
        auto it = sections.find(plat::asciiLowered(std::string(name)));
        return it == sections.end() ? nullptr : &it->second;
    }
};

// One pass over the lines. Quotes stay on section names and values alike: values are decoded later
// by exportFileText, and sections are looked up by the quoted form that exportSectionName gives.
std::shared_ptr<const ParsedFile> parseExportFile(const std::string& content)
{
    auto parsed = std::make_shared<ParsedFile>();
    // Null means that entry lines are dropped, which holds before the first section header and
    // below a repeated one. Otherwise it points into the map, whose nodes stay in place as more
    // sections are added.
    ParsedSection* current = nullptr;
    std::string_view rest(content);
    while (!rest.empty()) {
        // A last line without a line feed gives npos here: substr then takes the whole rest, and
        // the next statement empties rest, which ends the loop.
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        line = trimBlanks(line);
        if (line.empty())
            continue;
        if (line.front() == '[') {
            // The last bracket closes the name, so "[05_a]b]" names the section "05_a]b". Without
            // a closing bracket the rest of the line is the name.
            const std::size_t close = line.rfind(']');
            std::string_view name = line.substr(1, close == std::string_view::npos || close == 0
                                                       ? line.size() - 1
                                                       : close - 1);
            auto [it, added] = parsed->sections.try_emplace(plat::asciiLowered(std::string(trimBlanks(name))));
            current = added ? &it->second : nullptr;   // a later section of the same name is not read
            continue;
        }
        if (line.front() == ';' || !current)
            continue;
        // A line without "=" becomes an entry whose key is the whole line and whose values are
        // empty. A value may hold further "=" signs, since the first one splits the line.
        const std::size_t eq = line.find('=');
        ParsedEntry entry;
        entry.key = std::string(trimBlanks(line.substr(0, eq)));
        if (eq != std::string_view::npos) {
            entry.lineValue = std::string(line.substr(eq + 1));
            entry.value = std::string(trimBlanks(line.substr(eq + 1)));
        }
        current->entries.push_back(std::move(entry));
    }
    return parsed;
}

// The parse of a file, kept while the file's size and change time stay.
class ParsedFileCache {
public:
    // A file that cannot be queried or is over the bound gives an empty parse that is not kept, so
    // callers never get null. The caller shares ownership of the result: a later forget or a fresh
    // parse replaces the kept one without touching the one handed out.
    std::shared_ptr<const ParsedFile> get(const std::string& path)
    {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || static_cast<std::uintmax_t>(st.st_size) > kMostExportFileBytes)
            return std::make_shared<ParsedFile>();
        // Held through reading and parsing, so two threads asking for the same file do not both
        // parse it. A reader of another file waits meanwhile as well.
        std::lock_guard lock(mutex_);
        Kept& kept = kept_[path];
        if (!kept.file || kept.size != st.st_size || kept.changedSec != st.st_mtim.tv_sec ||
            kept.changedNsec != st.st_mtim.tv_nsec) {
            // Read up to the bound however the file grows meanwhile.
            std::ifstream in(path, std::ios::binary);
            std::string text(static_cast<std::size_t>(st.st_size), '\0');
            in.read(text.data(), static_cast<std::streamsize>(text.size()));
            // Fewer bytes arrive when the file has shrunk since the query, and none when it could
            // not be opened; the text is cut to what was really read.
            text.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
            kept.file = parseExportFile(text);
            // Size and time are those queried before the read, so a change that came in between
            // differs from them at the next call and leads to a new parse.
            kept.size = st.st_size;
            kept.changedSec = st.st_mtim.tv_sec;
            kept.changedNsec = st.st_mtim.tv_nsec;
        }
        return kept.file;
    }

    // A write of ours: the next read parses again, even when size and change
    // time (whose clock is coarse) stayed the same.
    void forget(const std::string& path)
    {
        std::lock_guard lock(mutex_);
        kept_.erase(path);
    }

private:
    struct Kept {
        std::shared_ptr<const ParsedFile> file;
        off_t size = 0;
        time_t changedSec = 0;
        long changedNsec = 0;
    };
    std::mutex mutex_;
    std::map<std::string, Kept> kept_;
};

// One cache serves every ExportFile object, so a write through one of them is seen by reads
// through another on the same path.
ParsedFileCache& parsedFiles()
{
    static ParsedFileCache cache;
    return cache;
}

// Tells whether a text would change if it were written bare: blanks at its ends would be trimmed,
// an enclosing pair of quotes taken off, a line break would end the line. A backslash alone needs
// no quotes, because escapes are decoded only between double quotes.
bool needsQuotes(std::string_view text)
{
    if (text.empty())
        return false;
    if (isFileBlank(text.front()) || isFileBlank(text.back()) || text.front() == '"')
        return true;
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'')
        return true;
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// A decimal of 32 bits, signed or not ("%ld" or "%lu"); none for anything else.
std::optional<DWORD> parseWord(std::string_view text)
{
    text = trimBlanks(text);
    long long value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars takes a minus sign but no plus sign, so a leading plus is stepped over. A "+"
    // alone leaves nothing to parse and gives none.
    if (!text.empty() && text.front() == '+')
        ++first;
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || first == last || value < -2147483648LL || value > 4294967295LL)
        return std::nullopt;
    // Both spellings of the same 32 bits meet here: "-1" and "4294967295" each give 0xFFFFFFFF,
    // and the caller casts to LONG where the field is signed.
    return static_cast<DWORD>(static_cast<uint32_t>(value));
}

// A list counter: absent or below 1 counts as 1.
long long nextNumber(const ParsedFile& file, const char* section, const char* key)
{
    const ParsedSection* s = file.find(section);
    const ParsedEntry* e = s ? s->find(key) : nullptr;
    if (!e)
        return 1;
    long long n = 0;
    const std::string text = exportFileText(e->value);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    (void)end;
    return ec == std::errc() && n >= 1 ? n : 1;
}

// The entries "<prefix>n" of a list, n from 0 up to its counter, in number
// order; walked over the keys the file holds, so a huge counter costs nothing.
std::vector<std::pair<long long, std::string>> listEntries(const ParsedFile& file, const char* section,
                                                           const char* counterKey, const char* prefix,
                                                           const std::atomic<bool>* cancel)
{
    std::vector<std::pair<long long, std::string>> found;
    const ParsedSection* s = file.find(section);
    const ParsedEntry* counter = s ? s->find(counterKey) : nullptr;
    if (!counter)
        return found;
    long long next = 0;
    const std::string counterText = exportFileText(counter->value);
    auto [end, ec] = std::from_chars(counterText.data(), counterText.data() + counterText.size(), next);
    if (ec != std::errc() || end != counterText.data() + counterText.size() || next < 1)
        return found;
    const std::size_t prefixLength = std::strlen(prefix);
    // The map also puts the entries in number order, whatever their order in the file. "Object 7"
    // and "Object 07" are the same number, and the one further up in the file stays.
    std::map<long long, std::string> byNumber;   // the first key of a number wins
    for (const ParsedEntry& e : s->entries) {
        if (cancel && cancel->load())
            break;
        if (e.key.size() <= prefixLength || !plat::equalsIgnoringCase(e.key.substr(0, prefixLength), prefix))
            continue;
        long long number = -1;
        const char* digits = e.key.data() + prefixLength;
        auto [digitsEnd, digitsEc] = std::from_chars(digits, e.key.data() + e.key.size(), number);
        if (digitsEc != std::errc() || digitsEnd != e.key.data() + e.key.size() || number < 0 || number >= next)
            continue;
        byNumber.try_emplace(number, exportFileText(e.value));
    }
    found.assign(byNumber.begin(), byNumber.end());
    return found;
}

// The limit counts bytes, not characters.
std::string cut(std::string text, std::size_t max)
{
    if (text.size() > max)
        text.resize(max);
    return text;
}

std::string decimal(long long value) { return std::to_string(value); }

// The header fields of the stored form from a section; E_FAIL when the
// section names no object.
HRESULT readHeaderFields(DataObj* data, const ParsedSection& section)
{
    auto text = [&](const char* key) {
        const ParsedEntry* e = section.find(key);
        return e ? cut(exportFileText(e->value), kHeaderTextMax) : std::string();
    };
    const std::string name = text(kNameKey);
    if (name.empty())
        return E_FAIL;
    vyxutil_utlSafeStrcpy(data->hdr.achName, sizeof data->hdr.achName, name.c_str());
    vyxutil_utlSafeStrcpy(data->hdr.achName2, sizeof data->hdr.achName2, text(kAdminDomainKey).c_str());
    if (const ParsedEntry* e = section.find(kHeaderSettingsKey))
        if (auto flags = parseWord(exportFileText(e->value)))
            data->hdr.dwFlags = *flags;
    if (const ParsedEntry* e = section.find(kLastModifiedKey))
        if (auto when = parseWord(exportFileText(e->value)))
            data->hdr.lStoreTime = static_cast<LONG>(*when);
    return S_OK;
}

// A stored text as the data-object codec writes it: fields "tag 0x05 value
// 0x04" back to back, each tag a positive decimal number and no value holding
// either separator. A value that was cut short or has bytes overwritten is
// no such text, and reading it would make an object of whatever fields
// happen to parse.
bool isWholeStoredText(std::string_view text)
{
    constexpr char kValueStart = 0x05, kFieldEnd = 0x04;
    if (text.empty())
        return false;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = text.find(kValueStart, pos);
        const std::size_t end = text.find(kFieldEnd, pos);
        if (start == std::string_view::npos || end == std::string_view::npos || end < start)
            return false;
        const std::string_view tag = text.substr(pos, start - pos);
        // Refuses an empty tag, one with anything but digits, and one of zeros alone such as "0"
        // or "00".
        if (tag.empty() || tag.find_first_not_of("0123456789") != std::string_view::npos ||
            tag.find_first_not_of('0') == std::string_view::npos)
            return false;
        // A second value start before the field end means that a field end was lost between two
        // fields.
        if (text.substr(start + 1, end - start - 1).find(kValueStart) != std::string_view::npos)
            return false;
        pos = end + 1;
    }
    return true;
}

// Replaces the stored text of a text kind entirely.
HRESULT replaceStoredText(DataObj* data, const std::string& text)
{
    vyxutil_utlMemFree(&data->pchText);
    const DWORD size = static_cast<DWORD>(std::max<std::size_t>(text.size() + 1, data->lTextSize > 0 ? data->lTextSize : 0));
    const HRESULT hr = vyxutil_utlMemAlloc(&data->pchText, 1, 1, size);
    if (FAILED(hr))
        return hr;
    std::memset(data->pchText.get(), 0, size);
    std::memcpy(data->pchText.get(), text.data(), text.size());
    data->lTextSize = static_cast<LONG>(size);
    return S_OK;
}

// Gives the data object back on every way out of a function. The constructor reports no failure,
// so users test data for null before the first use.
struct OwnedDataObj {
    OwnedDataObj() { vyxdataobj_DataObjAlloc(&data); }
    ~OwnedDataObj() { vyxdataobj_DataObjAllocFree(&data); }
    OwnedDataObj(const OwnedDataObj&) = delete;
    OwnedDataObj& operator=(const OwnedDataObj&) = delete;
    DataObj* data = nullptr;
};

// At least two digits: kind 5 gives "05", kind 123 gives "123". Section names and list entries
// both use this form, so a change here would keep existing files from being found.
std::string kindText(LONG kind)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", static_cast<int>(kind));
    return text;
}

} // namespace

// The counterpart of exportFileText, which must give back the same text. A line break between a
// and b becomes a backslash and an n inside double quotes, which keeps the value on one line.
// Double quotes inside the text are not escaped, since reading takes off the outermost pair alone.
std::string exportFileValue(std::string_view text)
{
    if (!needsQuotes(text))
        return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += c; break;
        }
    }
    out += '"';
    return out;
}

// Single quotes are taken off without decoding anything; escapes count between double quotes only.
// A value that is one lone quote character is returned as it is.
std::string exportFileText(std::string_view value)
{
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
        return std::string(value.substr(1, value.size() - 2));
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return std::string(value);
    std::string out;
    const std::string_view inner = value.substr(1, value.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        // The text is walked in pairs, so a doubled backslash followed by n gives one backslash
        // and an n, not a line feed. A backslash before another character, or at the very end, is
        // kept.
        if (inner[i] == '\\' && i + 1 < inner.size()) {
            const char next = inner[i + 1];
            if (next == '\\' || next == 'r' || next == 'n') {
                out += next == '\\' ? '\\' : next == 'r' ? '\r' : '\n';
                ++i;
                continue;
            }
        }
        out += inner[i];
    }
    return out;
}

std::string exportSectionName(std::string_view name) { return exportFileValue(name); }

// Kind 5 named Main gives "05_Main". writeObject, runStamp and readObject all build the name here,
// which is what makes them meet in the same section.
std::string exportObjectSection(LONG kind, std::string_view name)
{
    return exportSectionName(kindText(kind) + "_" + std::string(name));
}

// Two nodes x and y with the kind names A and B give "A_x->B_y". The result serves both as the
// link's list entry and as its section name. Anything but a link gives an empty path.
std::string exportLinkPath(const DmObj* object)
{
    if (!object || object->hdr.objType != vyxDmObjTypeCfgLink)
        return {};
    const auto* link = reinterpret_cast<const CfgLink*>(object);
    // The record's count is not taken on trust: a negative or too large one is brought into range
    // before it bounds the loop.
    const LONG count = std::clamp<LONG>(link->lNodeCount, 0, kCfgLinkMaxNodes);
    std::string path;
    for (LONG i = 0; i < count; ++i) {
        const DmObjHeader& node = link->aNodes[i];
        // A name may fill its array without an ending zero, so its length is measured within the
        // array.
        const std::string_view name(node.achName, ::strnlen(node.achName, sizeof node.achName));
        if (name.empty())
            break;
        char display[256] = {};
        vyxcfgutil_objtypeGetDisplayName(display, node.objType);
        std::string element = cut(std::string(display) + "_" + std::string(name), kLinkPathElementMax);
        const std::string joined = path.empty() ? element : path + "->" + element;
        if (joined.size() > kLinkPathMax)
            break;   // a path is never cut inside an element
        path = joined;
    }
    return path;
}

// The path is resolved once. Queries, cache and writes then use the same string, so forget removes
// the very entry that get made.
ExportFile::ExportFile(std::string path) : path_(plat::profilePath(path.c_str())) {}

bool ExportFile::exists() const
{
    struct stat st {};
    return ::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads of such a file behave as if it were empty, so a caller needs this to tell it from an
// export without objects.
bool ExportFile::tooLarge() const
{
    struct stat st {};
    return ::stat(path_.c_str(), &st) == 0 && static_cast<std::uintmax_t>(st.st_size) > kMostExportFileBytes;
}

// An existing file is left as it is, and later writes add to its lists. In a new one both counters
// start at 1, so the first object is "Object 1".
HRESULT ExportFile::prepare() const
{
    if (exists())
        return S_OK;
    return writeAll({{kObjectListSection, kNextObjectNumberKey, "1"}, {kLinkListSection, kNextLinkNumberKey, "1"}});
}

HRESULT ExportFile::writeAll(const std::vector<plat::ProfileWrite>& writes) const
{
    const DWORD rc = plat::profileWriteStrings(writes, path_.c_str());
    // Done after the write and also when it failed: forgetting earlier would let another thread
    // keep the old content again, and a failed write may still have changed the file.
    parsedFiles().forget(path_);
    return rc == 0 ? S_OK : E_FAIL;
}

// The conversion comes before the first write, so an object that cannot be converted leaves
// neither a list entry nor a raised counter behind.
HRESULT ExportFile::writeObject(DmObj* object, DWORD runStamp, LONG libType) const
{
    if (!object)
        return E_POINTER;
    if (object->hdr.objType == vyxDmObjTypeCfgLink)
        return writeLink(object, libType);
    const LONG kind = object->hdr.objType;
    const std::string listedName(object->hdr.achName, ::strnlen(object->hdr.achName, sizeof object->hdr.achName));
    // The stored text takes the blanks off a name's ends when it is read, so
    // such an object would come back under another name: it fails here.
    if (trimBlanks(listedName).size() != listedName.size())
        return E_INVALIDARG;
    OwnedDataObj stored;
    if (!stored.data)
        return E_OUTOFMEMORY;
    // An output into another library is written without its login's password.
    std::unique_ptr<RenditionOutputCfg> withoutPassword;
    if (kind == vyxDmObjTypeRenditionOutputCfg) {
        withoutPassword = std::make_unique<RenditionOutputCfg>(*reinterpret_cast<const RenditionOutputCfg*>(object));
        vyxdmobj_RendOutputClearPassword(&withoutPassword->output.type1);
        object = reinterpret_cast<DmObj*>(withoutPassword.get());
    }
    const HRESULT hr = vyxdataobj_DataObjFromDmObj(stored.data, object, libType);
    if (FAILED(hr))
        return hr;

    const long long n = nextNumber(*parsedFiles().get(path_), kObjectListSection, kNextObjectNumberKey);
    const std::string section = exportObjectSection(kind, listedName);
    const DmObjHeader& h = stored.data->hdr;
    // With the counter at 4 the object becomes "Object 4" and the counter 5. Writing the same
    // object again sets the keys of its one section anew but adds another list entry; runStamp
    // tells a caller beforehand whether the section is there and which run wrote it.
    std::vector<plat::ProfileWrite> writes = {
        {kObjectListSection, kNextObjectNumberKey, decimal(n + 1)},
        {kObjectListSection, kObjectKeyPrefix + decimal(n), exportFileValue(kindText(kind) + "," + listedName)},
        {section, kTimeStampKey, decimal(runStamp)},
        {section, kNameKey, exportFileValue(std::string_view(h.achName, ::strnlen(h.achName, sizeof h.achName)))},
        {section, kAdminDomainKey,
         exportFileValue(std::string_view(h.achName2, ::strnlen(h.achName2, sizeof h.achName2)))},
        {section, kHeaderSettingsKey, decimal(static_cast<LONG>(h.dwFlags))},
        {section, kLastModifiedKey, decimal(h.lStoreTime)},
    };
    // Without a stored text no Data key is written, and readObject then keeps the text it
    // converted from the caller's record.
    if (const char* text = stored.data->pchText.get())
        writes.push_back({section, kDataKey, exportFileValue(text)});
    return writeAll(writes);
}

HRESULT ExportFile::writeLink(DmObj* link, LONG libType) const
{
    if (!link || link->hdr.objType != vyxDmObjTypeCfgLink)
        return E_INVALIDARG;
    const std::string path = exportLinkPath(link);
    OwnedDataObj stored;
    if (!stored.data)
        return E_OUTOFMEMORY;
    const HRESULT hr = vyxdataobj_DataObjFromDmObj(stored.data, link, libType);
    if (FAILED(hr))
        return hr;
    const DataObjCfgLinkView* view = cfgLinkView(stored.data);
    // Cuts before quoting, so the limit applies to the plain text and the closing quote cannot be
    // lost.
    auto field = [](const char* text, std::size_t size) {
        return exportFileValue(cut(std::string(text, ::strnlen(text, size)), kLinkTextMax));
    };
    // Links have a list and a counter of their own, so "Link 4" and "Object 4" can stand side by
    // side.
    const long long n = nextNumber(*parsedFiles().get(path_), kLinkListSection, kNextLinkNumberKey);
    const std::vector<plat::ProfileWrite> writes = {
        {kLinkListSection, kNextLinkNumberKey, decimal(n + 1)},
        {kLinkListSection, kLinkKeyPrefix + decimal(n), exportFileValue(path)},
        {exportSectionName(path), kParentPathKey, field(view->achParent, sizeof view->achParent)},
        {exportSectionName(path), kChildPathKey, field(view->achChild, sizeof view->achChild)},
        {exportSectionName(path), kSeqNumberKey, decimal(view->lNumber)},
        {exportSectionName(path), kUserDataKey, field(view->achText, sizeof view->achText)},
    };
    return writeAll(writes);
}

// None when the section or its stamp is absent or the stamp is no 32-bit number.
std::optional<DWORD> ExportFile::runStamp(LONG kind, std::string_view name) const
{
    // Held in a local because section and e point into the parse; another thread's write may drop
    // it from the cache meanwhile.
    const auto file = parsedFiles().get(path_);
    const ParsedSection* section = file->find(exportObjectSection(kind, name));
    const ParsedEntry* e = section ? section->find(kTimeStampKey) : nullptr;
    return e ? parseWord(exportFileText(e->value)) : std::nullopt;
}

std::vector<ExportEntry> ExportFile::objectList(const std::atomic<bool>* cancel) const
{
    std::vector<ExportEntry> list;
    const auto file = parsedFiles().get(path_);
    for (auto& [number, value] :
         listEntries(*file, kObjectListSection, kNextObjectNumberKey, kObjectKeyPrefix, cancel)) {
        // Split at the first comma, since a name may hold commas itself: "05,a,b" is kind 5 with
        // the name "a,b". An entry without a comma or with a kind that is no number is passed
        // over.
        const std::size_t comma = value.find(',');
        if (comma == std::string::npos)
            continue;
        LONG kind = 0;
        const std::string_view kindPart = trimBlanks(std::string_view(value).substr(0, comma));
        auto [end, ec] = std::from_chars(kindPart.data(), kindPart.data() + kindPart.size(), kind);
        if (ec != std::errc() || end != kindPart.data() + kindPart.size())
            continue;
        list.push_back({kind, value.substr(comma + 1)});
    }
    return list;
}

std::vector<ExportEntry> ExportFile::linkList(const std::atomic<bool>* cancel) const
{
    std::vector<ExportEntry> list;
    const auto file = parsedFiles().get(path_);
    // The value is the link path in plain form, as readLink expects it. An empty one is left out.
    for (auto& [number, value] : listEntries(*file, kLinkListSection, kNextLinkNumberKey, kLinkKeyPrefix, cancel))
        if (!value.empty())
            list.push_back({vyxDmObjTypeCfgLink, value});
    return list;
}

// The caller sets kind and name beforehand, as objectList gives them; they pick the section. The
// record is converted to its stored form, overlaid with the header fields and text of the file,
// and converted back, so what the file does not hold stays as the record had it.
HRESULT ExportFile::readObject(DmObj* object, LONG libType) const
{
    if (!object)
        return E_POINTER;
    const std::string listedName(object->hdr.achName, ::strnlen(object->hdr.achName, sizeof object->hdr.achName));
    const auto file = parsedFiles().get(path_);
    const ParsedSection* section = file->find(exportObjectSection(object->hdr.objType, listedName));
    if (!section)
        return E_FAIL;
    OwnedDataObj stored;
    if (!stored.data)
        return E_OUTOFMEMORY;
    HRESULT hr = vyxdataobj_DataObjFromDmObj(stored.data, object, libType);
    const ParsedEntry* data = section->find(kDataKey);
    // The file's text replaces the record's: a record that cannot be
    // written as it starts (a client configuration before its main tool
    // comes from the file) still takes it.
    if (FAILED(hr) && data && stored.data->achTypeName[0])
        hr = S_OK;
    if (SUCCEEDED(hr))
        hr = readHeaderFields(stored.data, *section);
    if (SUCCEEDED(hr) && data) {
        // A blank typed by hand after the "=" is still in this text; the first tag then does not
        // begin with a digit and the object is refused.
        const std::string text = exportFileText(data->lineValue);
        hr = isWholeStoredText(text) ? replaceStoredText(stored.data, text) : E_FAIL;
    }
    if (SUCCEEDED(hr))
        hr = vyxdataobj_DmObjFromDataObj(object, stored.data, libType);
    // The object is the one listed: a stored text that names another (a file
    // whose object was renamed by hand) must not write over that other one.
    if (SUCCEEDED(hr))
        vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, listedName.c_str());
    return hr;
}

// Takes the path unquoted and quotes it for the lookup. Parent and child come from their own keys,
// not from splitting the path. An absent text key clears its field, while an absent or unreadable
// sequence number leaves the record's number.
HRESULT ExportFile::readLink(DmObj* link, std::string_view linkPath, LONG libType) const
{
    if (!link || link->hdr.objType != vyxDmObjTypeCfgLink)
        return E_INVALIDARG;
    const auto file = parsedFiles().get(path_);
    const ParsedSection* section = file->find(exportSectionName(linkPath));
    if (!section)
        return E_FAIL;
    OwnedDataObj stored;
    if (!stored.data)
        return E_OUTOFMEMORY;
    HRESULT hr = vyxdataobj_DataObjFromDmObj(stored.data, link, libType);
    if (FAILED(hr))
        return hr;
    // Changes made through the view land in the stored form, which the last statement turns back
    // into the link.
    DataObjCfgLinkView* view = cfgLinkView(stored.data);
    auto text = [&](const char* key) {
        const ParsedEntry* e = section->find(key);
        return e ? cut(exportFileText(e->value), kLinkTextMax) : std::string();
    };
    vyxutil_utlSafeStrcpy(view->achParent, sizeof view->achParent, text(kParentPathKey).c_str());
    vyxutil_utlSafeStrcpy(view->achChild, sizeof view->achChild, text(kChildPathKey).c_str());
    vyxutil_utlSafeStrcpy(view->achText, sizeof view->achText, text(kUserDataKey).c_str());
    if (const ParsedEntry* e = section->find(kSeqNumberKey))
        if (auto number = parseWord(exportFileText(e->value)))
            view->lNumber = static_cast<LONG>(*number);
    return vyxdataobj_DmObjFromDataObj(link, stored.data, libType);
}

// The section name has to come in its written form, as exportObjectSection returns it, for nothing
// is quoted here. None means that there is no such section or no Data key; an empty text means
// that the key is there without a value.
std::optional<std::string> ExportFile::readData(std::string_view sectionName) const
{
    const auto file = parsedFiles().get(path_);
    const ParsedSection* section = file->find(sectionName);
    const ParsedEntry* e = section ? section->find(kDataKey) : nullptr;
    if (!e)
        return std::nullopt;
    return exportFileText(e->lineValue);
}

// Same rules for the section name as in readData, but the value is taken with the blanks after the
// "=" trimmed off.
std::optional<std::string> ExportFile::readValue(std::string_view sectionName, std::string_view key) const
{
    const auto file = parsedFiles().get(path_);
    const ParsedSection* section = file->find(sectionName);
    const ParsedEntry* e = section ? section->find(key) : nullptr;
    if (!e)
        return std::nullopt;
    return exportFileText(e->value);
}

} // namespace cfglb
