// One input of the client cache's readers of its files: the first byte picks
// the file, the rest is its bytes as the disk holds them (a header, then the
// payload the reader decodes: a configuration object, a list of objects, of
// names, of partial objects, of links or of libraries). The reader takes the
// file from this machine's own cache folder, as a machine that serves its own
// cache does, reads it whole and decodes it; the header is read alone too.
// Whatever the bytes, each read answers, with what it decoded or an error,
// and a decoded list holds no more entries than its bytes can stand for; a
// breach aborts, so libFuzzer and the seed replay of library_cache_tests
// report it alike. Each file's valid form comes from the cache's own writers
// (validForms), the seeds of the corpus.
#pragma once

#include "library/cache/cacheinternal.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace cachefuzz {

inline constexpr const char* kLibrary = "FuzzLib";
inline constexpr const char* kLibraryListName = "FuzzLibraries";

inline void must(bool holds)
{
    if (!holds)
        std::abort();
}

enum Reader : std::uint8_t {
    kLibraryCfg, kClassCfg, kStateCfg, kObjectList, kNamesList, kNameList, kLinksList, kLibraryList, kReaders
};

inline std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The files of the server cache folder (the cache's own writers put each
// reader's file there).
inline std::vector<std::filesystem::path> cacheFiles()
{
    char folder[1024];
    std::vector<std::filesystem::path> files;
    if (!vyxcache_fileServerGetRootPath(folder, sizeof folder))
        return files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file())
            files.push_back(it->path());
    return files;
}

struct Object {
    DmObj* object = nullptr;
    Object(LONG kind, const char* name)
    {
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, kind, nullptr);
        vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, name);
    }
    ~Object() { vyxdmobj_ObjectAllocFree(&object); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
};

// The link whose target list the links reader reads: a class's states.
inline CfgLink classStates()
{
    CfgLink link{};
    link.hdr.objType = vyxDmObjTypeCfgLink;
    link.aNodes[0].objType = vyxDmObjTypeClassCfg;
    std::strcpy(link.aNodes[0].achName, "Drawing");
    link.lNodeCount = 1;
    return link;
}

inline PartialObject partial(LONG kind, const char* name)
{
    PartialObject entry{};
    entry.hdr.objType = kind;
    std::strcpy(entry.hdr.achName, name);
    return entry;
}

// Writes the reader's file in its valid form through the cache's writer.
inline void writeValid(Reader reader)
{
    const ClientCheck never{0, 0, 0};
    const auto writeObject = [&](LONG kind, const char* name) {
        must(vyxcache_serverWriteObject(Object(kind, name).object, kLibrary, &never, 0) == S_OK);
    };
    switch (reader) {
    case kLibraryCfg: writeObject(vyxDmObjTypeLibCfg, "Library Configuration"); break;
    case kClassCfg: writeObject(vyxDmObjTypeClassCfg, "Drawing"); break;
    case kStateCfg: {
        Object state(vyxDmObjTypeStateCfg, "S1");
        std::strcpy(reinterpret_cast<StateCfg*>(state.object)->achStateName, "Released");
        must(vyxcache_serverWriteObject(state.object, kLibrary, &never, 0) == S_OK);
        break;
    }
    case kObjectList: {
        utlVyxList list{};
        for (const char* name : {"S1", "S2"})
            vyxdmobj_ObjectListAddObject(&list, Object(vyxDmObjTypeStateCfg, name).object);
        must(vyxcache_serverWriteObjectList(&list, kLibrary, vyxDmObjTypeStateCfg, nullptr, &never, 0) == S_OK);
        vyxdmobj_ObjectListFree(&list);
        break;
    }
    case kNamesList: {
        utlVyxList list{};
        for (const char* name : {"Act Copy", "Act Checkin"}) {
            const PartialObject entry = partial(vyxDmObjTypeActionCfg, name);
            vyxdmobj_PartialObjectListAddObject(&list, &entry);
        }
        must(vyxcache_serverWriteObjectNamesList(nullptr, &list, kLibrary, vyxDmObjTypeActionCfg, &never, 0) == S_OK);
        vyxdmobj_PartialObjectListFree(&list);
        break;
    }
    case kNameList: {
        utlVyxList list{};
        for (const char* name : {"Pumps", "Valves"}) {
            NameEntry entry{};
            std::strcpy(entry.achName, name);
            std::strcpy(entry.achDisplayName, name);
            vyxdmobj_NameListAdd(&list, &entry);
        }
        must(vyxcache_serverWriteNameList(&list, kLibrary, vyxDmObjTypeClassCfg, "names", &never, 0) == S_OK);
        vyxdmobj_NameListFree(&list);
        break;
    }
    case kLinksList: {
        utlVyxList list{};
        for (const char* name : {"S1", "S2"}) {
            const PartialObject entry = partial(vyxDmObjTypeStateCfg, name);
            vyxdmobj_PartialObjectListAddObject(&list, &entry);
        }
        const CfgLink link = classStates();
        must(vyxcache_serverWriteCfgLinksList(nullptr, &list, kLibrary, asDmObj(&link), vyxDmObjTypeStateCfg, nullptr,
                                              &never, 0) == S_OK);
        vyxdmobj_PartialObjectListFree(&list);
        break;
    }
    default: {
        utlVyxList list{};
        for (const char* name : {"Plant", "Archive"}) {
            ClientLib lib{};
            std::strcpy(lib.login.hdr.achName, name);
            vyxdmobj_ClientLibListAddLib(&list, &lib);
        }
        must(vyxcache_serverWriteLibList(kLibraryListName, &list, &never, 0) == S_OK);
        vyxdmobj_ClientLibListFree(&list);
        break;
    }
    }
}

// The file the writer wrote last (the writers write beside the file and
// rename over it).
inline std::filesystem::path newestCacheFile()
{
    std::filesystem::path newest;
    std::filesystem::file_time_type when{};
    for (const auto& file : cacheFiles())
        if (const auto t = std::filesystem::last_write_time(file); newest.empty() || t > when) {
            newest = file;
            when = t;
        }
    must(!newest.empty());
    return newest;
}

// The path of each reader's file, found by writing its valid form once into
// the data home the caller set (QAN_HOME); the library and list names are the
// fuzzer's own.
inline const std::vector<std::filesystem::path>& readerFiles()
{
    static const std::vector<std::filesystem::path> files = [] {
        std::vector<std::filesystem::path> found;
        for (int r = 0; r < kReaders; ++r) {
            writeValid(static_cast<Reader>(r));
            found.push_back(newestCacheFile());
        }
        return found;
    }();
    return files;
}

// Removes the readers' files.
inline void removeReaderFiles()
{
    for (const auto& file : readerFiles())
        std::filesystem::remove(file);
}

inline constexpr const char* kReaderNames[kReaders] = {"library-configuration", "class", "state", "object-list",
                                                       "names-list", "name-list", "links-list", "library-list"};

// Each reader's valid file, with the byte that picks it in front.
inline std::vector<std::vector<std::uint8_t>> validForms()
{
    std::vector<std::vector<std::uint8_t>> forms;
    (void)readerFiles();
    for (int r = 0; r < kReaders; ++r) {
        writeValid(static_cast<Reader>(r));
        std::vector<std::uint8_t> form{static_cast<std::uint8_t>(r)};
        const auto bytes = fileBytes(readerFiles()[r]);
        form.insert(form.end(), bytes.begin(), bytes.end());
        forms.push_back(std::move(form));
    }
    removeReaderFiles();
    return forms;
}

// A decoded list holds no more entries than its payload has bytes.
inline void bounded(const utlVyxList& list, std::size_t payload)
{
    must(list.dwNumInList <= payload);
}

// Reads the input through the reader its first byte picks: the read's answer.
inline HRESULT readCacheFile(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return E_INVALIDARG;
    const auto reader = static_cast<Reader>(data[0] % kReaders);
    const auto& path = readerFiles()[reader];
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    const std::size_t payload = size - 1;

    CacheFileHeader header{};
    (void)vyxcache_fileCacheFileRead(nullptr, &header, path.c_str());
    HRESULT hr = E_FAIL;
    switch (reader) {
    case kLibraryCfg:
    case kClassCfg:
    case kStateCfg: {
        const LONG kind = reader == kLibraryCfg ? vyxDmObjTypeLibCfg
                          : reader == kClassCfg ? vyxDmObjTypeClassCfg
                                                : vyxDmObjTypeStateCfg;
        Object read(kind, "");
        hr = vyxcache_clientReadObject(read.object, kLibrary, "", "", kind, reader == kClassCfg ? "Drawing" : "S1");
        break;
    }
    case kObjectList: {
        utlVyxList list{};
        if ((hr = vyxcache_clientReadObjectList(&list, kLibrary, "", "", vyxDmObjTypeStateCfg, nullptr)) == S_OK)
            bounded(list, payload);
        vyxdmobj_ObjectListFree(&list);
        break;
    }
    case kNamesList: {
        utlVyxList list{};
        if ((hr = vyxcache_clientReadObjectNamesList(&list, kLibrary, "", "", vyxDmObjTypeActionCfg)) == S_OK)
            bounded(list, payload);
        vyxdmobj_PartialObjectListFree(&list);
        break;
    }
    case kNameList: {
        utlVyxList list{};
        if ((hr = vyxcache_clientReadNameList(&list, kLibrary, "", "", vyxDmObjTypeClassCfg, "names")) == S_OK)
            bounded(list, payload);
        vyxdmobj_NameListFree(&list);
        break;
    }
    case kLinksList: {
        utlVyxList list{};
        const CfgLink link = classStates();
        hr = vyxcache_clientReadCfgLinksList(&list, kLibrary, "", "", asDmObj(&link), vyxDmObjTypeStateCfg, nullptr);
        if (hr == S_OK)
            bounded(list, payload);
        vyxdmobj_PartialObjectListFree(&list);
        break;
    }
    default: {
        utlVyxList list{};
        if ((hr = vyxcache_clientReadLibList(&list, kLibraryListName, "", "")) == S_OK)
            bounded(list, payload);
        vyxdmobj_ClientLibListFree(&list);
        break;
    }
    }
    return hr;
}

} // namespace cachefuzz
