// core/objects/tests/fuzz/objfiles_input.h — one input through the readers of
// the files that carry documents and searches between people and machines: a
// pointer file (".Vml", as it arrives by mail) read whole, by its library,
// its count and each reference; a saved search file (".Vxl") read into a
// search record; or a document history file (".Vht") read for its header,
// options, events, saved workflow map and its states and routes. The first
// byte picks the file (odd: a history file; else bit 1 clear: a pointer
// file, set: a saved search) and, in its upper bits, the library type the
// readers are given; the rest is the file. Shared by objfiles_fuzzer and the
// seed replay of core_objects_tests.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/files/dochistory.h"
#include "core/objects/files/ptrfile.h"
#include "core/objects/queries/query.h"
#include "core/objects/records/wfpublishrecords.h"
#include "core/util/vyxutil.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace objfilesfuzz {

// Past these the readers only repeat what they did.
constexpr LONG kMostReferences = 16;
constexpr LONG kMostEvents = 32;
constexpr LONG kMostStates = 8;

inline void readPointerFile(const std::string& file)
{
    utlVyxList ids{};
    ClientLib library{};
    if (SUCCEEDED(vyxdmobj_PtrFileReadDocIdListAndLibrary(&ids, &library, file.c_str())) && !ids.pArray.get())
        std::abort();   // a list said to be read holds nothing
    vyxutil_utlMemFree(&ids.pArray);

    ClientLib alone{};
    (void)vyxdmobj_PtrFileReadLibrary(&alone, file.c_str());
    LONG count = 0;
    (void)vyxdmobj_PtrFileReadDocReferenceCount(&count, file.c_str());
    for (LONG n = -1; n < std::min(count, kMostReferences); ++n) {
        DocId id{};
        char title[40] = {};
        (void)vyxdmobj_PtrFileReadDocReference(&id, title, sizeof title, n, &alone, file.c_str());
        if (::strnlen(title, sizeof title) == sizeof title)
            std::abort();   // a title cut to its buffer keeps its end
    }
    DocId first{};
    char title[8] = {};
    (void)vyxdmobj_PtrFileReadDocId(&first, title, sizeof title, &alone, file.c_str());
}

inline void readSavedSearch(const std::string& file, LONG libType)
{
    VyxSearch search{};
    if (FAILED(vyxdmobj_ObjectInitialize(asDmObj(&search), libType, vyxDmObjTypeVyxSearch, nullptr)))
        std::abort();
    (void)vyxdmobj_SavedSearchReadDataFile(asDmObj(&search), file.c_str());
    vyxdmobj_VyxQueryCriteriaListFree(&search.criteria);
    vyxdmobj_VyxQueryCriteriaListFree(&search.contents);
}

inline void readHistoryFile(const std::string& file, LONG libType)
{
    DocHistoryHeader header{};
    (void)vyxdochistory_readHeader(&header, file.c_str());
    DocHistoryOptions options{};
    (void)vyxdochistory_readWorkflowOptions(&options, file.c_str());
    LONG next = 0;
    (void)vyxdochistory_readNextEventNumber(&next, file.c_str());
    for (LONG n = 0; n <= std::min(next, kMostEvents); ++n) {
        DocHistoryEvent event{};
        (void)vyxdochistory_readEventByNumber(&event, n, file.c_str());
    }
    for (LONG n = 0; n <= kMostStates; ++n) {
        WorkflowState state{};
        (void)vyxdochistory_readWorkflowState(&state, n, file.c_str());
        WorkflowRoute route{};
        (void)vyxdochistory_readWorkflowRoute(&route, n, file.c_str());
    }
    DmObj* map = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&map, libType, vyxDmObjTypeWFMapCfg, nullptr)) || !map)
        std::abort();
    (void)vyxdochistory_readWorkflow(reinterpret_cast<WFMapCfg*>(map), file.c_str());
    vyxdmobj_ObjectAllocFree(&map);
}

inline void readFile(const std::filesystem::path& folder, const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return;
    const bool history = (data[0] & 1) != 0;
    const bool search = !history && (data[0] & 2) != 0;
    const LONG libType = 1 + (data[0] >> 2) % 3;
    const std::string file = (folder / (history ? "document.Vht" : search ? "saved.Vxl" : "mailed.Vml")).string();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    if (history)
        readHistoryFile(file, libType);
    else if (search)
        readSavedSearch(file, libType);
    else
        readPointerFile(file);
}

} // namespace objfilesfuzz
