// core/objects/tests/fuzz/publish_input.h — one input through the readers of
// the publishing files: a configuration file (".Vpl") or a publish state
// file. The first byte picks (odd: a state file; even: a configuration); the
// rest is the file. A configuration's bytes are its INI text, packed into the
// archive as the writer packs it, so that the mutations reach the reader of
// the text and not only the archive's checks (archive_fuzzer has those). A
// state file is read for a document, a search, a search's document, a folder
// and a folder's document of a configuration whose entries are known, and
// refreshes that configuration's entries. Shared by publish_fuzzer and the
// seed replay of core_objects_tests.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/files/publishfile.h"
#include "core/util/archive.h"
#include "core/util/memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace publishfuzz {

// A configuration owning its entry blocks.
struct Cfg {
    std::unique_ptr<PublishCfg> cfg = std::make_unique<PublishCfg>();
    Cfg() { std::memset(static_cast<void*>(cfg.get()), 0, sizeof(PublishCfg)); }
    ~Cfg()
    {
        for (utlVyxList* list : {&cfg->documents, &cfg->searches, &cfg->folders, &cfg->newDocuments})
            vyxutil_utlMemFree(&list->pArray);
    }
    Cfg(const Cfg&) = delete;
    Cfg& operator=(const Cfg&) = delete;
};

inline DocId brixomDoc(const char* id, const char* version)
{
    DocId doc{};
    vyxdmobj_DocIdSetIdAndVersion(&doc, vyxLibTypeBrixomDS, id, version);
    return doc;
}

inline FolderId folderId(const char* id)
{
    FolderId f{};
    vyxdmobj_FolderIdSet(&f, 1, vyxLibTypeBrixomDS, 0, id);
    return f;
}

template <class T>
T& item(utlVyxList& list, DWORD i)
{
    return static_cast<T*>(list.pArray.get())[i];
}

// Every list says no more than its block holds.
inline void checkLists(PublishCfg& cfg)
{
    const std::pair<utlVyxList*, DWORD> lists[] = {{&cfg.documents, sizeof(PublishDocEntry)},
                                                   {&cfg.searches, sizeof(PublishDocEntry)},
                                                   {&cfg.folders, sizeof(PublishFolderEntry)},
                                                   {&cfg.newDocuments, sizeof(PublishNewDocSetting)}};
    for (auto [list, size] : lists)
        if (list->dwNumInList > vyxutil_utlVyxListHeldCount(list, size))
            std::abort();
}

inline void readConfiguration(const std::filesystem::path& folder, const std::uint8_t* data, std::size_t size)
{
    const std::string ini = (folder / "site.tmp").string(), archive = (folder / "site.Vpl").string();
    std::filesystem::remove(archive);
    {
        std::ofstream out(ini, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    if (FAILED(vyxutil_zipAddFileSpec(archive.c_str(), ini.c_str(), 1)))
        return;
    std::filesystem::remove(ini);
    char path[261] = {};
    std::strncpy(path, archive.c_str(), sizeof path - 1);
    Cfg read;
    if (SUCCEEDED(vyxdmobj_PublishCfgReadFromFile(read.cfg.get(), path)))
        checkLists(*read.cfg);
    if (::strnlen(path, sizeof path) == sizeof path)
        std::abort();
    // What was read is written and read again.
    Cfg again;
    char back[261] = {};
    std::strncpy(back, (folder / "again").string().c_str(), sizeof back - 1);
    if (SUCCEEDED(vyxdmobj_PublishCfgWriteToFile(back, nullptr, nullptr, read.cfg.get(), 0, 1)) &&
        SUCCEEDED(vyxdmobj_PublishCfgReadFromFile(again.cfg.get(), back)))
        checkLists(*again.cfg);
}

inline void checkState(const PublishState& state)
{
    if (::strnlen(state.achText, sizeof state.achText) == sizeof state.achText)
        std::abort();   // the text keeps its terminator
}

inline void readStateFile(const std::filesystem::path& folder, const std::uint8_t* data, std::size_t size)
{
    const std::string file = (folder / "state.ini").string();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    PublishDocState doc{brixomDoc("B0001", "2"), {}};
    PublishDocState search{brixomDoc("S0009", "1"), {}};
    auto state = std::make_unique<PublishFolderState>();
    std::memset(static_cast<void*>(state.get()), 0, sizeof *state);
    state->folder = folderId("F-3");
    state->link.lNodeCount = 2;
    state->link.aNodes[0] = folderId("F-1");
    state->link.aNodes[1] = folderId("F-2");
    const char* path = file.c_str();
    if (FAILED(vyxdmobj_PublishCfgReadDocUpdate(&doc, path)) || FAILED(vyxdmobj_PublishCfgReadSearchUpdate(&search, path)) ||
        FAILED(vyxdmobj_PublishCfgReadSearchDocUpdate(&doc, &search, path)) ||
        FAILED(vyxdmobj_PublishCfgReadFolderDocUpdate(&doc, &state->folder, &state->link, path)) ||
        FAILED(vyxdmobj_PublishCfgReadFolderUpdate(state.get(), path)))
        std::abort();   // a state file's reads always answer
    checkState(doc.state);
    checkState(search.state);
    checkState(state->state);

    Cfg c;
    if (FAILED(vyxutil_utlVyxListCreate(&c.cfg->documents, 1, sizeof(PublishDocEntry))) ||
        FAILED(vyxutil_utlVyxListCreate(&c.cfg->searches, 1, sizeof(PublishDocEntry))) ||
        FAILED(vyxutil_utlVyxListCreate(&c.cfg->folders, 1, sizeof(PublishFolderEntry))))
        std::abort();
    item<PublishDocEntry>(c.cfg->documents, 0).document = doc.document;
    item<PublishDocEntry>(c.cfg->searches, 0).document = search.document;
    auto& entry = item<PublishFolderEntry>(c.cfg->folders, 0);
    entry.folder = state->folder;
    entry.lPathCount = 2;
    entry.path[0] = folderId("F-1");
    entry.path[1] = folderId("F-2");
    if (FAILED(vyxdmobj_PublishCfgReadDocUpdateList(c.cfg.get(), path)))
        std::abort();
}

inline void readFile(const std::filesystem::path& folder, const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return;
    if (data[0] & 1)
        readStateFile(folder, data + 1, size - 1);
    else
        readConfiguration(folder, data + 1, size - 1);
}

} // namespace publishfuzz
