// core/objects/files/publishfile.cpp — publish configuration files and
// publish state files.

#include "core/objects/files/publishfile.h"

#include "core/objects/errors/errorinternal.h"
#include "core/objects/keyed/publishforms.h"
#include "core/util/archive.h"
#include "core/util/filelist.h"
#include "core/util/filepath.h"
#include "platform/file.h"
#include "platform/profile.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

using qanobj::guarded;

namespace {

// Saves a publish configuration as an INI text, normally packed into an archive, loads it back,
// and keeps publish states in a second INI file. Writing goes from targetPath and iniPathOf
// through configurationWrites to one batch of profile writes; reading unpacks the archive, folds
// the section into a map and lets readEntries rebuild the entry lists. Both directions walk the
// kGroups table, so prefixes and element sizes agree. The state functions build a section and a
// key from ids, then go through writeState or readState. refreshEntries joins the two halves by
// copying stored state values into the configuration's entries.
constexpr std::size_t kPublishPathSize = 261;
constexpr char kConfigurationSection[] = "Configuration";
constexpr char kCfgKey[] = "CFG";
constexpr char kIniExtension[] = ".tmp";

// The entry groups of a configuration file, in reading order.
enum class Group { kDocuments, kSearches, kFolders, kNewDocuments };
// Ties a group to its key prefix and the byte size of its entry record. The size must match the
// type that configurationWrites and readEntries cast the group's items to, since list items are
// located by it.
struct GroupInfo {
    Group group;
    const char* prefix;
    DWORD elementSize;
};
// DOC and SEARCH share the PublishDocEntry layout, so only the prefix and the target list tell
// them apart.
constexpr GroupInfo kGroups[] = {
    {Group::kDocuments, "DOC", sizeof(PublishDocEntry)},
    {Group::kSearches, "SEARCH", sizeof(PublishDocEntry)},
    {Group::kFolders, "FOLDER", sizeof(PublishFolderEntry)},
    {Group::kNewDocuments, "NEWDOC", sizeof(PublishNewDocSetting)},
};

// Returns a reference because readEntries replaces the list in place; the default case serves
// kNewDocuments.
utlVyxList& listOf(PublishCfg& cfg, Group group)
{
    switch (group) {
    case Group::kDocuments: return cfg.documents;
    case Group::kSearches: return cfg.searches;
    case Group::kFolders: return cfg.folders;
    default: return cfg.newDocuments;
    }
}

// Gives keys such as "DOC0" and "DOC1". Numbers run from 0 without gaps, which readEntries relies
// on when it stops at the first missing one. The prefixes are in capitals, like the folded keys of
// sectionValues.
std::string entryKey(const GroupInfo& g, DWORD index) { return g.prefix + std::to_string(index); }

// ---- Publish state file -------------------------------------------------------------

constexpr char kDocSection[] = "PROCDOC";
constexpr char kSearchDocSectionPrefix[] = "PROCSEARCH_";
constexpr char kFolderDocSectionPrefix[] = "PROCFOLDER_";
constexpr char kSearchListSection[] = "PROCLISTSEARCH";
constexpr char kFolderListSection[] = "PROCLISTFOLDER";
// These sizes are part of how a stored state is found again: a long id could give different text
// under two sizes, so the writer, the reader and refreshEntries must use the same one for a given
// section.
constexpr std::size_t kDocKeySize = 254;        // 253 characters
constexpr std::size_t kSearchKeySize = 100;     // 99 characters
constexpr std::size_t kFolderIdTextSize = 100;  // 99 characters a folder
constexpr std::size_t kFolderPathTextMax = 1023;

// Asks for the id without a version, so the key has no separate version part. The size counts the
// terminator: 254 leaves room for 253 characters.
std::string idText(const DocId& id, std::size_t size)
{
    std::vector<char> text(size, '\0');
    vyxdmobj_DocIdGetIdAndVersion(text.data(), size, nullptr, 0, &id);
    return text.data();
}

// The folder's id text, then ";" and each path folder's (the last left out
// unless withLast).
std::string folderPathText(const FolderId& folder, const FolderLink& link, bool withLast)
{
    auto idOf = [](const FolderId& f) {
        char text[kFolderIdTextSize] = {};
        vyxdmobj_FolderIdGet(text, sizeof text, &f);
        return std::string(text);
    };
    std::string path = idOf(folder);
    // The count comes from the record, so it is held to the range of aNodes before it bounds the
    // loop. For folder F with path folders A, B, C the result is "F;A;B;C", or "F;A;B" without the
    // last. With no path folders and withLast false the signed bound is -1, and the loop does not
    // run.
    const LONG count = std::clamp<LONG>(link.lNodeCount, 0, kFolderLinkMaxNodes);
    for (LONG i = 0; i < count - (withLast ? 0 : 1); ++i)
        path += ";" + idOf(link.aNodes[i]);
    // Writers and readers both cut here, so a very long path still gives the same key each time.
    if (path.size() > kFolderPathTextMax)
        path.resize(kFolderPathTextMax);
    return path;
}

// Forms the whole text before touching the file, so a state that cannot be put into text leaves
// the stored value as it was.
HRESULT writeState(const PublishState& state, const std::string& section, const std::string& key, const char* path)
{
    char text[kPublishStateTextSize];
    if (const HRESULT hr = publishStateWrite(text, sizeof text, state); FAILED(hr))
        return hr;
    return plat::hresultFromWin32(plat::profileWriteString(section.c_str(), key.c_str(), text, path));
}

// Reports no error: when nothing is read, the state keeps what the caller put there. The exported
// readers therefore return S_OK for a missing key too.
void readState(PublishState& state, const std::string& section, const std::string& key, const char* path)
{
    char text[kPublishStateTextSize] = {};
    if (plat::profileGetString(section.c_str(), key.c_str(), "", text, sizeof text, path) > 0)
        publishStateRead(state, text);
}

// ---- Configuration file: writing ------------------------------------------------------

// The target path: the caller's with ".Vpl", or a name in a folder.
std::string targetPath(const char* path, const char* fileName, const char* folder)
{
    char target[kPublishPathSize] = {};
    // A path that is not empty wins, and fileName and folder are then ignored. For example
    // "out/set.dat" becomes "out/set.Vpl", from which iniPathOf makes "out/set.tmp".
    if (*path) {
        // The length is bounded, so a caller's buffer filled without a terminator is not read past
        // its 261 bytes.
        const std::string given(path, strnlen(path, kPublishPathSize - 1));
        vyxutil_fileBuildPathFromFilePathAndExtension(target, sizeof target, given.c_str(), kPublishCfgExtension);
        return target;
    }
    std::string place = (folder && *folder) ? folder : plat::tempFolder();
    if (place.back() != '/' && place.back() != '\\')
        place += '/';
    const std::string name = (fileName && *fileName) ? fileName : std::to_string(std::time(nullptr));
    vyxutil_fileBuildPathFromFilePathAndExtension(target, sizeof target, (place + name).c_str(), kPublishCfgExtension);
    return target;
}

std::string iniPathOf(const std::string& target)
{
    char ini[kPublishPathSize] = {};
    vyxutil_fileBuildPathFromFilePathAndExtension(ini, sizeof ini, target.c_str(), kIniExtension);
    return ini;
}

// The configuration's INI writes, in file order.
HRESULT configurationWrites(std::vector<plat::ProfileWrite>& writes, const PublishCfg& cfg)
{
    // sectionValues cuts values at this same capacity, so a text that fits here with its
    // terminator is not shortened when read back.
    std::vector<char> text(kPublishValueCapacity);
    auto add = [&](std::string key) {
        writes.push_back({kConfigurationSection, std::move(key), text.data()});
    };
    {
        std::fill(text.begin(), text.end(), '\0');
        KeyedTextWriter out(text.data(), text.size());
        dataObjHeaderFieldsAppend(out, cfg.hdr);
        dataObjCommonFieldsAppend(out, cfg.cfg);
        publishCfgFieldsAppend(out, cfg);
        // One check covers all three appends, and it comes before add so that an incomplete CFG
        // text is never queued.
        if (FAILED(out.result()))
            return out.result();
        add(kCfgKey);
    }
    const LONG libType = cfg.hdr.libType;
    for (const GroupInfo& g : kGroups) {
        // The const_cast only lets listOf serve both directions; the list is not changed here.
        const utlVyxList& list = listOf(const_cast<PublishCfg&>(cfg), g.group);
        const DWORD held = vyxutil_utlVyxListHeldCount(&list, g.elementSize);
        for (DWORD i = 0; i < held; ++i) {
            const void* item = vyxutil_utlVyxListItem(&list, i, g.elementSize);
            // Starts as a failure, so a group added to the table but not to this switch stops the
            // write instead of storing the previous entry's text again.
            HRESULT hr = E_FAIL;
            switch (g.group) {
            case Group::kDocuments:
            case Group::kSearches:
                hr = publishDocEntryWrite(text.data(), text.size(), *static_cast<const PublishDocEntry*>(item), libType);
                break;
            case Group::kFolders:
                hr = publishFolderEntryWrite(text.data(), text.size(), *static_cast<const PublishFolderEntry*>(item),
                                             libType);
                break;
            case Group::kNewDocuments:
                hr = publishNewDocSettingWrite(text.data(), text.size(),
                                               *static_cast<const PublishNewDocSetting*>(item));
                break;
            }
            if (FAILED(hr))
                return hr;
            add(entryKey(g, i));
        }
    }
    return S_OK;
}

HRESULT writeToFile(char* path, const char* fileName, const char* folder, const PublishCfg* cfg, BOOL keep,
                    BOOL pack)
{
    const std::string target = targetPath(path, fileName, folder);
    const std::string ini = iniPathOf(target);
    // With keep set, keys from an earlier write that are not written again stay in the file. An
    // old DOC5 can remain beside three new entries; readEntries passes over it when the CFG text
    // gives a count of 3.
    if (!keep)
        plat::deleteFile(ini);
    if (cfg) {
        std::vector<plat::ProfileWrite> writes;
        // All texts are formed before the first INI write, so a keyed-text error stores no keys.
        // Without a configuration this block is skipped, and an INI file kept from before can
        // still be packed.
        if (const HRESULT hr = configurationWrites(writes, *cfg); FAILED(hr))
            return hr;
        if (const DWORD e = plat::profileWriteStrings(writes, ini.c_str()); e != 0)
            return plat::hresultFromWin32(e);
    }
    std::string result = ini;
    if (pack) {
        if (const HRESULT hr = vyxutil_zipAddFileSpec(target.c_str(), ini.c_str(), 1); FAILED(hr))
            return hr;
        // The archive must exist on disk before the INI file is deleted, otherwise the only copy
        // of the configuration would be lost.
        if (plat::fileAttributes(target) == plat::kInvalidAttributes)
            return E_FAIL;
        plat::deleteFile(ini);
        result = target;
    }
    // path is input and output: the target was already derived from it above. All 261 bytes are
    // cleared and at most 260 copied, so the caller's buffer must have the full size and the
    // result is terminated.
    std::memset(path, 0, kPublishPathSize);
    std::memcpy(path, result.data(), std::min(result.size(), kPublishPathSize - 1));
    return S_OK;
}

// ---- Configuration file: reading ------------------------------------------------------

// The section's values by key, ignoring case; the first of equal keys wins.
std::map<std::string, std::string> sectionValues(const char* file)
{
    std::map<std::string, std::string> values;
    for (auto& [key, value] : plat::profileGetSection(kConfigurationSection, file)) {
        std::string folded = key;
        for (char& c : folded)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 32);
        // Leaves room for a terminator, matching the largest text that configurationWrites can
        // form.
        if (value.size() >= kPublishValueCapacity)
            value.resize(kPublishValueCapacity - 1);
        // emplace does not replace an existing key, which is what makes the first of equal keys
        // win.
        values.emplace(std::move(folded), std::move(value));
    }
    return values;
}

// Rebuilds the configuration in two steps: the CFG text gives the fields and the list counts, then
// each group's block is created and filled from its numbered keys. Without CFG there are no counts
// to go by, so the read fails before cfg is touched.
HRESULT readEntries(PublishCfg& cfg, const std::map<std::string, std::string>& values)
{
    const auto found = values.find(kCfgKey);
    if (found == values.end())
        return E_FAIL;
    publishCfgTextRead(cfg, found->second);
    // Taken after the CFG text is read, so that a type set by that text is the one the entries are
    // read with.
    const LONG libType = cfg.hdr.libType;
    for (const GroupInfo& g : kGroups) {
        utlVyxList& list = listOf(cfg, g.group);
        // A count cannot promise more entries than the file holds keys.
        const DWORD count = std::min<DWORD>(list.dwNumInList, static_cast<DWORD>(values.size()));
        // Cleared only after its count is taken, since the same field carries the count from the
        // CFG text. An empty group stays in this cleared state, with no block.
        list = {};
        if (count == 0)
            continue;
        if (const HRESULT hr = vyxutil_utlVyxListCreate(&list, count, g.elementSize); FAILED(hr))
            return hr;
        DWORD read = 0;
        for (; read < count; ++read) {
            const auto value = values.find(entryKey(g, read));
            if (value == values.end())
                break;   // the rest of the group is not in the file
            void* item = vyxutil_utlVyxListItem(&list, read, g.elementSize);
            switch (g.group) {
            case Group::kDocuments:
            case Group::kSearches:
                publishDocEntryRead(*static_cast<PublishDocEntry*>(item), value->second, libType);
                break;
            case Group::kFolders:
                publishFolderEntryRead(*static_cast<PublishFolderEntry*>(item), value->second, libType);
                break;
            case Group::kNewDocuments:
                publishNewDocSettingRead(*static_cast<PublishNewDocSetting*>(item), value->second);
                break;
            }
        }
        // Records what was really filled, which can be less than the block has room for. With the
        // keys CFG, DOC0 and DOC1 and a claimed count of 1000, the block is made for 3 entries,
        // DOC2 is not found, and the list ends with 2.
        list.dwNumInList = read;
        if (read < count && g.group == Group::kNewDocuments)
            break;
    }
    return S_OK;
}

// path first names the archive, then is overwritten with the extracted INI file's path, so its
// buffer must hold 261 writable bytes. The archive name is copied beforehand because it is needed
// for the split and the expansion.
HRESULT readFromFile(PublishCfg* cfg, char* path)
{
    char name[kPublishPathSize] = {}, folder[kPublishPathSize] = {};
    const std::string archive(path, strnlen(path, kPublishPathSize - 1));
    vyxutil_utlParseFileName(name, folder, archive.c_str());
    utlVyxList extracted{};
    HRESULT hr = vyxutil_zipExpand(archive.c_str(), folder, &extracted);
    const char* first = vyxutil_fileFileNameListEntry(&extracted, 0);
    if (SUCCEEDED(hr) && !first)
        hr = E_FAIL;
    if (SUCCEEDED(hr)) {
        // first belongs to the extracted list, so it has to be copied out before the list is freed
        // below.
        std::memset(path, 0, kPublishPathSize);
        std::memcpy(path, first, strnlen(first, kPublishPathSize - 1));
    }
    vyxutil_fileFileNameListFree(&extracted);
    // Without a record the call ends here as a plain extraction, with path already set.
    if (FAILED(hr) || !cfg)
        return hr;

    // Covers the bytes from dwLocal up to lLocal2540, 336 by the header's offsets 2204 and 2540.
    // They are put back after readEntries whether it succeeded or not, so loading a file does not
    // replace the caller's local values. The copy depends on the order of the fields in
    // PublishCfg.
    BYTE local[offsetof(PublishCfg, lLocal2540) - offsetof(PublishCfg, dwLocal)];
    std::memcpy(local, &cfg->dwLocal, sizeof local);
    const LONG local2540 = cfg->lLocal2540;
    hr = readEntries(*cfg, sectionValues(path));
    std::memcpy(&cfg->dwLocal, local, sizeof local);
    cfg->lLocal2540 = local2540;
    return hr;
}

// ---- Refresh ------------------------------------------------------------------------

// Calls refresh on each entry the list's block holds.
template <class Entry, class Refresh>
void forEachEntry(utlVyxList& list, Refresh refresh)
{
    // The element size must be that of the type the items are cast to, hence both come from Entry.
    const DWORD held = vyxutil_utlVyxListHeldCount(&list, sizeof(Entry));
    for (DWORD i = 0; i < held; ++i)
        refresh(*static_cast<Entry*>(vyxutil_utlVyxListItem(&list, i, sizeof(Entry))));
}

// The state of a document (or a search's document) under section, keyed by its id.
PublishState docState(const DocId& document, const char* section, std::size_t keySize, const char* path)
{
    // Starts from a fresh state, so for a document without a stored key the caller receives that
    // initial state, and refreshEntries overwrites the entry's old values with it.
    PublishDocState doc{};
    doc.document = document;
    readState(doc.state, section, idText(doc.document, keySize), path);
    return doc.state;
}

// Looks up each entry with the same section and key text that the matching write function uses; a
// change to one side must be made on the other. New-document settings have no state and are left
// alone.
void refreshEntries(PublishCfg& cfg, const char* path)
{
    forEachEntry<PublishDocEntry>(cfg.documents, [&](PublishDocEntry& entry) {
        const PublishState state = docState(entry.document, kDocSection, kDocKeySize, path);
        entry.settings.lValues[4] = static_cast<LONG>(state.dwValue8);
        entry.settings.lValues[5] = static_cast<LONG>(state.dwValue12);
    });
    forEachEntry<PublishDocEntry>(cfg.searches, [&](PublishDocEntry& entry) {
        const PublishState state = docState(entry.document, kSearchListSection, kSearchKeySize, path);
        // Just one value is taken for a search; lValues[5] keeps its content, unlike for a
        // document.
        entry.settings.lValues[4] = static_cast<LONG>(state.dwValue8);
    });
    forEachEntry<PublishFolderEntry>(cfg.folders, [&](PublishFolderEntry& entry) {
        auto folder = std::make_unique<PublishFolderState>();
        // Copies the fields before the state, including the folder id and link needed for the key.
        // This works because PublishFolderEntry and PublishFolderState begin alike; the last
        // static_assert below checks that the copied length ends where the entry's settings begin.
        std::memcpy(static_cast<void*>(folder.get()), &entry, offsetof(PublishFolderState, state));
        readState(folder->state, kFolderListSection, folderPathText(folder->folder, folder->link, false), path);
        entry.settings.lValues[4] = static_cast<LONG>(folder->state.dwValue8);
    });
}

} // namespace

// Pins the slots refreshEntries fills: with 4-byte values, lValues starts at 908, so lValues[4] is
// at 908 + 16 = 924 and lValues[5] at 928. The folder entry's array starts at 8648, which gives
// 8664.
static_assert(offsetof(PublishDocEntry, settings) + offsetof(PublishSettings, lValues) + 4 * sizeof(LONG) == 924);
static_assert(offsetof(PublishFolderEntry, settings) + offsetof(PublishSettings, lValues) + 4 * sizeof(LONG) == 8664);
static_assert(offsetof(PublishFolderEntry, settings) == offsetof(PublishFolderState, state));

HRESULT vyxdmobj_PublishCfgWriteToFile(char* path, const char* fileName, const char* folder, const PublishCfg* cfg,
                                       BOOL keep, BOOL pack)
{
    if (!path)
        return E_FAIL;
    return guarded([&] { return writeToFile(path, fileName, folder, cfg, keep, pack); });
}

HRESULT vyxdmobj_PublishCfgReadFromFile(PublishCfg* cfg, char* path)
{
    if (!path)
        return E_FAIL;
    return guarded([&] { return readFromFile(cfg, path); });
}

// Stores the state under the key that refreshEntries later looks up for the configuration's
// document entries.
HRESULT vyxdmobj_PublishCfgWriteDocUpdate(const PublishDocState* doc, const char* path)
{
    if (!doc || !path)
        return E_FAIL;
    return guarded([&] { return writeState(doc->state, kDocSection, idText(doc->document, kDocKeySize), path); });
}

HRESULT vyxdmobj_PublishCfgReadDocUpdate(PublishDocState* doc, const char* path)
{
    if (!doc || !path)
        return E_FAIL;
    return guarded([&] {
        readState(doc->state, kDocSection, idText(doc->document, kDocKeySize), path);
        return S_OK;
    });
}

// The search gives the section and the document the key, so a document found by two searches has a
// separate state for each. Only the id of search is used; its state is not stored.
HRESULT vyxdmobj_PublishCfgWriteSearchDocUpdate(const PublishDocState* doc, const PublishDocState* search,
                                                const char* path)
{
    if (!doc || !search || !path)
        return E_FAIL;
    return guarded([&] {
        return writeState(doc->state, kSearchDocSectionPrefix + idText(search->document, kDocKeySize),
                          idText(doc->document, kDocKeySize), path);
    });
}

// Fills doc->state alone; both ids must be set beforehand because they form the section and the
// key.
HRESULT vyxdmobj_PublishCfgReadSearchDocUpdate(PublishDocState* doc, const PublishDocState* search, const char* path)
{
    if (!doc || !search || !path)
        return E_FAIL;
    return guarded([&] {
        readState(doc->state, kSearchDocSectionPrefix + idText(search->document, kDocKeySize),
                  idText(doc->document, kDocKeySize), path);
        return S_OK;
    });
}

// Uses the full path text, last folder included, as part of the section name. For folder F with
// path A, B the section is [PROCFOLDER_F;A;B], while the folder's own state is keyed "F;A".
HRESULT vyxdmobj_PublishCfgWriteFolderDocUpdate(const PublishDocState* doc, const FolderId* folder,
                                                const FolderLink* link, const char* path)
{
    if (!doc || !folder || !link || !path)
        return E_FAIL;
    return guarded([&] {
        return writeState(doc->state, kFolderDocSectionPrefix + folderPathText(*folder, *link, true),
                          idText(doc->document, kDocKeySize), path);
    });
}

HRESULT vyxdmobj_PublishCfgReadFolderDocUpdate(PublishDocState* doc, const FolderId* folder, const FolderLink* link,
                                               const char* path)
{
    if (!doc || !folder || !link || !path)
        return E_FAIL;
    return guarded([&] {
        readState(doc->state, kFolderDocSectionPrefix + folderPathText(*folder, *link, true),
                  idText(doc->document, kDocKeySize), path);
        return S_OK;
    });
}

// Keys the search by the shorter 100-byte id text, not the 254-byte one used in the section names
// of its documents.
HRESULT vyxdmobj_PublishCfgWriteSearchUpdate(const PublishDocState* search, const char* path)
{
    if (!search || !path)
        return E_FAIL;
    return guarded(
        [&] { return writeState(search->state, kSearchListSection, idText(search->document, kSearchKeySize), path); });
}

HRESULT vyxdmobj_PublishCfgReadSearchUpdate(PublishDocState* search, const char* path)
{
    if (!search || !path)
        return E_FAIL;
    return guarded([&] {
        readState(search->state, kSearchListSection, idText(search->document, kSearchKeySize), path);
        return S_OK;
    });
}

// The last path folder is left out of the key, as it is in refreshEntries.
HRESULT vyxdmobj_PublishCfgWriteFolderUpdate(const PublishFolderState* folder, const char* path)
{
    if (!folder || !path)
        return E_FAIL;
    return guarded([&] {
        return writeState(folder->state, kFolderListSection, folderPathText(folder->folder, folder->link, false),
                          path);
    });
}

HRESULT vyxdmobj_PublishCfgReadFolderUpdate(PublishFolderState* folder, const char* path)
{
    if (!folder || !path)
        return E_FAIL;
    return guarded([&] {
        readState(folder->state, kFolderListSection, folderPathText(folder->folder, folder->link, false), path);
        return S_OK;
    });
}

// Expects a configuration whose lists are already filled, and changes entries in memory only; the
// state file is just read.
HRESULT vyxdmobj_PublishCfgReadDocUpdateList(PublishCfg* cfg, const char* path)
{
    if (!cfg || !path)
        return E_FAIL;
    return guarded([&] {
        refreshEntries(*cfg, path);
        return S_OK;
    });
}
