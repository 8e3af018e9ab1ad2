// server/repository/holdfast/objhf/mimemap.cpp — the MIME map (see mimemap.h).

#include "server/repository/holdfast/objhf/mimemap.h"

#include "core/util/file.h"
#include "core/util/fileini.h"
#include "core/util/safestring.h"
#include "platform/namedlock.h"
#include "platform/profile.h"
#include "platform/utf8check.h"

#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <iterator>
#include <new>
#include <optional>
#include <string>

using namespace objhf;

namespace {

constexpr const char* kExtensions = "Extensions";
constexpr const char* kMimeTypes = "MIME Types";
constexpr std::size_t kSuffixListLimit = 512;

std::mutex providerMutex;
HfMimeTypeProvider& provider()
{
    static HfMimeTypeProvider p;
    return p;
}

// The repository's own MIME type definitions, through the connection's
// datastore definition.
class RepositoryMimeTypes : public HfMimeTypeManagement {
public:
    explicit RepositoryMimeTypes(hf::Connection& connection) : definitions_(connection.definitions()) {}
    std::vector<HfMimeTypeDef> all() override
    {
        std::vector<HfMimeTypeDef> out;
        for (auto& def : definitions_.mimeTypes())
            out.push_back({std::move(def.name), std::move(def.suffixes)});
        return out;
    }
    std::optional<HfMimeTypeDef> find(const std::string& name) override
    {
        auto def = definitions_.mimeType(name);
        return def ? std::optional<HfMimeTypeDef>(HfMimeTypeDef{def->name, def->suffixes}) : std::nullopt;
    }

private:
    hf::Definitions definitions_;
};

// The management a lookup uses: the installed provider's, else the
// repository's (owned by the lookup).
std::shared_ptr<HfMimeTypeManagement> managementOf(HfConnection* connection)
{
    std::shared_ptr<HfMimeTypeManagement> management;
    std::unique_lock<std::mutex> guard(providerMutex);
    if (provider()) {
        management = std::shared_ptr<HfMimeTypeManagement>(provider()(connection), [](HfMimeTypeManagement*) {});
    } else {
        guard.unlock();
        if (hf::Connection* datastore = datastoreOf(connection); datastore && datastore->isConnected())
            management = std::make_shared<RepositoryMimeTypes>(*datastore);
    }
    if (!management)
        OBJHF_FAIL("Datastores or Mimetype mgmt NULL");
    return management;
}

// The INI form of a key: "=" would end it.
std::string iniKey(std::string key)
{
    for (char& c : key)
        if (c == '=')
            c = '_';
    return key;
}

// Whether a key can be an entry of the map: written as "key=value", a key
// starting with '[' would read as a section and hide every entry after it
// (a suffix "[x" once emptied the rest of the map), and one starting with
// ';' as a comment.
bool keyFitsTheMap(const std::string& key)
{
    const std::size_t first = key.find_first_not_of(" \t");
    return first != std::string::npos && key[first] != '[' && key[first] != ';';
}

// A text as one line of the map, as the INI writer puts it: a line break
// would end its entry and start a section or an entry of its own.
std::string oneLine(std::string text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

std::vector<std::string> suffixWords(std::string list)
{
    if (list.size() > kSuffixListLimit)
        list.resize(kSuffixListLimit);
    std::vector<std::string> words;
    std::string word;
    for (char c : list) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

std::string mapPath()
{
    char path[261] = {};
    vyxutil_fileGetIniFilePath(path, kMimeMapFile, 0);
    return path;
}

// The map's two sections as last read, kept while the file stays as it was
// (same inode, size and change times), so that a lookup parses the file again
// only after it changed. A file changed less than kMimeMapSettleSeconds before
// it was read may change again within one tick of the file times unseen: such
// a reading is kept with the bytes it was parsed from, and used again only
// while the file still holds those bytes.
constexpr int kMimeMapSettleSeconds = 2;

struct MimeMapFileState {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const MimeMapFileState& o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

struct MimeMapSections {
    std::shared_ptr<const plat::ProfileSection> extensions;
    std::shared_ptr<const plat::ProfileSection> types;
    std::shared_ptr<const plat::ProfileSection> of(const char* section) const
    {
        return std::strcmp(section, kExtensions) == 0 ? extensions : types;
    }
};

struct ParsedMimeMap {
    std::string path;
    MimeMapFileState state;
    MimeMapSections sections;
    // The bytes the sections were parsed from, while the file had not
    // settled; none once it had.
    std::optional<std::string> unsettledBytes;
};

std::mutex parsedMapMutex;
ParsedMimeMap& parsedMap()
{
    static ParsedMimeMap map;
    return map;
}

bool mimeMapFileState(const std::string& path, MimeMapFileState* state)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    *state = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    return true;
}

bool mimeMapSettled(const MimeMapFileState& state)
{
    return std::chrono::system_clock::now() - std::chrono::seconds(kMimeMapSettleSeconds) >
           std::chrono::system_clock::time_point(std::chrono::seconds(state.modified.tv_sec) +
                                                 std::chrono::nanoseconds(state.modified.tv_nsec));
}

// The whole file; nullopt when it cannot be read.
std::optional<std::string> mimeMapBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

// Forgets the parsed map after this process wrote the file.
void forgetParsedMap()
{
    std::lock_guard<std::mutex> guard(parsedMapMutex);
    parsedMap() = {};
}

// The sections kept from an earlier reading of the file at path, when the
// file is still in the state given and, for a reading made before the file
// had settled, still holds the bytes it was parsed from.
std::optional<MimeMapSections> keptMapSections(const std::string& path, const MimeMapFileState& state)
{
    ParsedMimeMap kept;
    {
        std::lock_guard<std::mutex> guard(parsedMapMutex);
        const ParsedMimeMap& map = parsedMap();
        if (!map.sections.extensions || map.path != path || !(map.state == state))
            return std::nullopt;
        if (!map.unsettledBytes)
            return map.sections;
        kept = map;
    }
    const std::optional<std::string> bytes = mimeMapBytes(path);
    if (!bytes || *bytes != *kept.unsettledBytes)
        return std::nullopt;
    // Bytes still the same once the file has settled: later changes move
    // its times, and the bytes need not be compared again.
    if (mimeMapSettled(state)) {
        std::lock_guard<std::mutex> guard(parsedMapMutex);
        ParsedMimeMap& map = parsedMap();
        if (map.sections.extensions == kept.sections.extensions && map.state == state)
            map.unsettledBytes.reset();
    }
    return kept.sections;
}

// The section of the map file at path, parsed again only when the file changed.
std::shared_ptr<const plat::ProfileSection> mapSection(const std::string& path, const char* section)
{
    MimeMapFileState state;
    if (!mimeMapFileState(path, &state))
        return nullptr;
    if (const auto kept = keptMapSections(path, state))
        return kept->of(section);
    const bool settled = mimeMapSettled(state);
    std::optional<std::string> before;
    if (!settled)
        before = mimeMapBytes(path);
    ParsedMimeMap fresh{path, state,
                        {std::make_shared<const plat::ProfileSection>(kExtensions, path.c_str()),
                         std::make_shared<const plat::ProfileSection>(kMimeTypes, path.c_str())},
                        std::nullopt};
    auto wanted = fresh.sections.of(section);
    MimeMapFileState after;
    if (!mimeMapFileState(path, &after) || !(after == state))
        return wanted;
    if (!settled) {
        const std::optional<std::string> parsedFrom = mimeMapBytes(path);
        if (!before || !parsedFrom || *before != *parsedFrom)
            return wanted;
        fresh.unsettledBytes = std::move(before);
    }
    std::lock_guard<std::mutex> guard(parsedMapMutex);
    parsedMap() = std::move(fresh);
    return wanted;
}

// The section of the map file at path as kept from an earlier reading, when
// the file is still as it was then; null when nothing current is kept. The
// file is not parsed.
std::shared_ptr<const plat::ProfileSection> keptMapSection(const std::string& path, const char* section)
{
    MimeMapFileState state;
    if (!mimeMapFileState(path, &state))
        return nullptr;
    const auto kept = keptMapSections(path, state);
    return kept ? kept->of(section) : nullptr;
}

// A value of a section as the INI reader gives it: empty when the key or the
// value is missing, cut to 260 bytes (whole characters) or at a zero byte.
std::string sectionValue(const plat::ProfileSection& entries, const std::string& key)
{
    constexpr std::size_t kValueLimit = 260, kKeyLimit = 512;
    const std::string stored = iniKey(key);
    const std::string* value = entries.find(std::string_view(stored).substr(0, kKeyLimit));
    if (!value)
        return {};
    // A zero byte (a damaged map) ends the value, as it ends the C text the
    // value is answered in: read whole, a value of zero bytes was a hit that
    // answered S_OK with nothing.
    const std::string_view text = std::string_view(*value).substr(0, value->find('\0'));
    return std::string(text.substr(0, plat::wholeUtf8Prefix(text, kValueLimit)));
}

// A value of the map as the INI reader gives it: empty when the file, the key
// or the value is missing, cut to 260 characters.
std::string readSetting(const std::string& path, const char* section, const std::string& key)
{
    try {
        const auto entries = mapSection(path, section);
        return entries ? sectionValue(*entries, key) : std::string();
    } catch (const std::bad_alloc&) {
        return {};   // as the INI reader answers when it runs out of memory
    }
}

// The extension of a file name, the key of the map's extensions.
std::string extensionKey(const char* fileName)
{
    const std::string name = fileName ? std::filesystem::path(fileName).filename().string() : "";
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? "" : name.substr(dot + 1);
}

// True when the map is missing or old enough to be rebuilt on a miss.
bool mayRegenerate(const std::string& path)
{
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(path, ec);
    if (ec)
        return true;
    const auto age = std::filesystem::file_time_type::clock::now() - written;
    return age >= std::chrono::seconds(kMimeMapMinimumAge);
}

// The map's lock, opened once per map file for the process: opening and
// closing it on every lookup made and removed its lock file each time.
DWORD mapLockHandle(const std::string& path)
{
    static std::mutex handlesMutex;
    static std::map<std::string, DWORD> handles;
    std::lock_guard<std::mutex> guard(handlesMutex);
    if (const auto it = handles.find(path); it != handles.end())
        return it->second;
    DWORD handle = VYXUTIL_NO_LOCK;
    if (FAILED(vyxutil_fileCreateMutex(&handle, path.c_str())))
        return VYXUTIL_NO_LOCK;
    handles.emplace(path, handle);
    return handle;
}

// Holds the map's file lock for a scope. A lock its holder abandoned is
// given back and counts as not had, as for the other file locks.
class MapLock {
public:
    explicit MapLock(const std::string& path) : handle_(mapLockHandle(path))
    {
        const plat::LockWait wait =
            handle_ == VYXUTIL_NO_LOCK ? plat::LockWait::kFailed : plat::namedLockWait(handle_, kMapLockWaitMs);
        if (wait == plat::LockWait::kAbandoned)
            plat::namedLockRelease(handle_);
        held_ = wait == plat::LockWait::kAcquired;
        if (!held_)
            OBJHF_FAIL("Error getting file lock");
    }
    ~MapLock()
    {
        if (held_)
            plat::namedLockRelease(handle_);
    }
    MapLock(const MapLock&) = delete;
    MapLock& operator=(const MapLock&) = delete;
    bool held() const { return held_; }

private:
    static constexpr DWORD kMapLockWaitMs = 120000;
    DWORD handle_;
    bool held_ = false;
};

// Adds one definition's entries to the map, in place.
void addDefinition(const std::string& path, const HfMimeTypeDef& def)
{
    const auto words = suffixWords(def.suffixes);
    if (words.empty())
        return;
    forgetParsedMap();
    for (const auto& word : words)
        if (keyFitsTheMap(word))
            vyxutil_filePutIniFileSetting(def.name.c_str(), kExtensions, iniKey(word).c_str(), path.c_str());
    if (keyFitsTheMap(oneLine(def.name)))
        vyxutil_filePutIniFileSetting(words.front().c_str(), kMimeTypes, iniKey(def.name).c_str(), path.c_str());
}

}  // namespace

void vyxdocumenthf_SetMimeTypeProvider(HfMimeTypeProvider p)
{
    std::lock_guard<std::mutex> guard(providerMutex);
    provider() = std::move(p);
}

void vyxdocumenthf_RegenerateMimeMapIni(const char* path, HfMimeTypeManagement* management)
{
    if (!path || !management)
        return;
    forgetParsedMap();
    std::filesystem::remove(path);
    // Entries collected in the repository's order: a later suffix replaces
    // an earlier one in place. The map's keys are found ignoring case, so
    // "TIF" listed after "tif" is the same key: written twice, the reader
    // would find the first and the type listed last would be lost.
    std::vector<std::pair<std::string, std::string>> extensions, types;
    std::map<std::string, std::size_t> extensionIndex;
    const auto foldedKey = [](std::string key) {
        for (char& c : key)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return key;
    };
    try {
        for (const auto& def : management->all()) {
            const auto words = suffixWords(def.suffixes);
            if (words.empty())
                continue;
            const std::string name = oneLine(def.name);
            for (const auto& word : words) {
                if (!keyFitsTheMap(word))
                    continue;
                const std::string key = iniKey(word);
                auto [it, added] = extensionIndex.emplace(foldedKey(key), extensions.size());
                if (added)
                    extensions.emplace_back(key, name);
                else
                    extensions[it->second].second = name;
            }
            if (keyFitsTheMap(name))
                types.emplace_back(iniKey(name), words.front());
        }
    } catch (const hf::Exception&) {
        plat::tracef(traceLog(), plat::kTraceError, "Repository exception caught while reading the MIME type information");
    }
    if (extensions.empty() && types.empty())
        return;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << '[' << kExtensions << "]\n";
    for (const auto& [key, value] : extensions)
        out << key << '=' << value << '\n';
    out << '[' << kMimeTypes << "]\n";
    for (const auto& [key, value] : types)
        out << key << '=' << value << '\n';
    out.close();
    forgetParsedMap();
}

HRESULT vyxdocumenthf_GetValidMimeTypeFromExtension(char* mimeType, std::size_t size, const char* fileName,
                                                    HfConnection* connection)
{
    if (!mimeType || size == 0) {
        OBJHF_FAIL("Mime type name is NULL");
        return E_FAIL;
    }
    mimeType[0] = '\0';
    auto management = managementOf(connection);
    if (!management)
        return E_FAIL;
    const std::string path = mapPath();
    try {
        // A map read before and unchanged on disk since answers without its
        // lock: a writer holding the lock has either not touched the file
        // yet, which is the same as asking just before it, or has changed
        // its state, which sends the lookup the locked way.
        const std::string key = extensionKey(fileName);
        if (!key.empty()) {
            if (const auto kept = keptMapSection(path, kExtensions)) {
                const std::string found = sectionValue(*kept, key);
                if (!found.empty() && management->find(found)) {
                    copyWhole(mimeType, size, found.c_str());
                    return S_OK;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        // the locked way answers
    } catch (const hf::Exception& e) {
        HRESULT hr = E_FAIL;
        vyxobjhf_HandleException(&hr, nullptr, e, connection, "QanObjHf", __LINE__);
        return hr;
    }
    MapLock lock(path);
    if (!lock.held())
        return E_FAIL;
    try {
        const std::string key = extensionKey(fileName);
        std::string found = key.empty() ? "" : readSetting(path, kExtensions, key);
        bool stale = false;
        if (!found.empty() && !management->find(found)) {
            found.clear();
            stale = true;
        }
        if (found.empty() && !key.empty() && (stale || mayRegenerate(path))) {
            vyxdocumenthf_RegenerateMimeMapIni(path.c_str(), management.get());
            found = readSetting(path, kExtensions, key);
        }
        copyWhole(mimeType, size, found.c_str());
        return found.empty() ? E_FAIL : S_OK;
    } catch (const hf::Exception& e) {
        HRESULT hr = E_FAIL;
        vyxobjhf_HandleException(&hr, nullptr, e, connection, "QanObjHf", __LINE__);
        return hr;
    }
}

HRESULT vyxdocumenthf_GetExtensionFromMimeType(char* extension, std::size_t size, const char* mimeType,
                                               HfConnection* connection)
{
    if (!extension || size == 0 || !mimeType || !mimeType[0]) {
        OBJHF_FAIL("Extension or Mimetype name are NULL or empty");
        return E_FAIL;
    }
    extension[0] = '\0';
    const std::string path = mapPath();
    MapLock lock(path);
    if (!lock.held())
        return E_FAIL;
    std::string found = readSetting(path, kMimeTypes, mimeType);
    if (found.empty()) {
        // Only this type is asked of the repository; the map gains its entries.
        if (auto management = managementOf(connection)) {
            try {
                if (auto def = management->find(mimeType)) {
                    addDefinition(path, *def);
                    found = readSetting(path, kMimeTypes, mimeType);
                }
            } catch (const hf::Exception& e) {
                HRESULT hr = E_FAIL;
                vyxobjhf_HandleException(&hr, nullptr, e, connection, "QanObjHf", __LINE__);
                return hr;
            }
        }
    }
    copyWhole(extension, size, found.c_str());
    return found.empty() ? E_FAIL : S_OK;
}

HRESULT vyxdocumenthf_CreateFileNameFromMimeType(char* fileName, std::size_t size, bool hasContent,
                                                 const char* mimeType, HfConnection* connection)
{
    if (!fileName || size == 0) {
        OBJHF_FAIL("Filename pointer is NULL");
        return E_FAIL;
    }
    fileName[0] = '\0';
    if (!hasContent) {
        plat::traceDetail(traceLog(), "Having no content is not an error, leave filename blank");
        return S_OK;
    }
    char extension[256] = {};
    if (!mimeType || FAILED(vyxdocumenthf_GetExtensionFromMimeType(extension, sizeof extension, mimeType, connection)))
        vyxutil_utlSafeStrcpy(extension, sizeof extension, "bin");
    // Cut before a character that does not fit whole: half of one makes a
    // name no file manager shows right.
    char stem[16] = {};
    vyxutil_utlSafeSNPrintf(stem, sizeof stem, "%x.", static_cast<unsigned>(tickCount()));
    copyWhole(fileName, size, std::string(stem) + extension);
    plat::tracef(traceLog(), plat::kTraceData, "Filename: %s", fileName);
    return S_OK;
}

std::string vyxobjhf_MimeTypeOrDefault(const char* path, HfConnection* connection)
{
    char mimeType[256] = {};
    if (FAILED(vyxdocumenthf_GetValidMimeTypeFromExtension(mimeType, sizeof mimeType, path, connection)) ||
        !mimeType[0])
        return kMimeTypeOfAnyBytes;
    return mimeType;
}
