// client/commands/tests/requestqueue.h — a Holdfast library on disk, logged
// in as its administrator, and the requests (print, rendition, hold) that the
// commands left in it, read back through the library as the services find
// them: the request search of the kind, then each request by its id.
#pragma once

#include "client/commands/tests/clcmdtest.h"

#include "library/lbcmd/vyxlbcmd.h"

#include <vector>

namespace clcmdtest {

// The searches of the request queues.
struct RequestQueue {
    LONG kind;
    LONG resultKind;
    LONG member;
    LONG allState;
    DWORD entrySize;
    std::size_t recordSize;
};
inline constexpr RequestQueue kPrintRequests{vyxDmObjTypePrintRequest, 5, 2, 3, 980, 2576};
inline constexpr RequestQueue kRenditionRequests{vyxDmObjTypeRendRequest, 6, 3, 3, 912, 2184};

// A logged-in library of its own; null (with a test failure) when the login fails.
inline std::unique_ptr<ClientLib> loggedInLibrary(const std::string& repository)
{
    auto lib = holdfastLibrary(repository);
    vyxdmobj_SessionSetUserGroupPassword(&lib->login, kAdmin, nullptr, kAdminPassword, 0);
    clcmd::CommandRecord login(vyxLibTypeHoldfastMgr, 23);
    clcmd::setWordAt(login.get(), clcmd::kCmdData1, 6);
    EXPECT_EQ(vyxlogincmd_cmdLogin(login.get(), {}, lib.get()), S_OK);
    EXPECT_EQ(vyxlibmg_libraryObjectActivate(lib.get(), 0, {}), S_OK);
    return lib;
}

// Stores a configuration object into the server cache of a library.
inline void storeIn(const std::string& library, const Object& object)
{
    ASSERT_EQ(vyxcache_serverWriteObject(object.object, library.c_str(), &kNeverCheck, 0), S_OK);
}
inline void storeNamesIn(const std::string& library, LONG kind, const std::vector<std::string>& names)
{
    utlVyxList list{};
    for (const std::string& n : names) {
        const PartialObject p = partial(kind, n);
        vyxdmobj_PartialObjectListAddObject(&list, &p);
    }
    EXPECT_EQ(vyxcache_serverWriteObjectNamesList(nullptr, &list, library.c_str(), kind, &kNeverCheck, 0), S_OK);
    vyxdmobj_PartialObjectListFree(&list);
}

// The entries of the queue's search, as the library lists them.
inline std::vector<std::vector<BYTE>> queueEntries(ClientLib* lib, const RequestQueue& q)
{
    constexpr std::size_t kResultKind = 504;
    constexpr std::size_t kMember = 1840;
    constexpr std::size_t kState = 1844;
    std::vector<std::vector<BYTE>> out;
    Object s(vyxDmObjTypeVyxSearch, "");
    auto* search = s.as<VyxSearch>();
    search->lSearchType = 1;
    search->lObjKind = q.kind;
    search->lLimit2 = 1000;
    s.setWord(kResultKind, static_cast<DWORD>(q.resultKind));
    s.setWord(kMember, static_cast<DWORD>(q.member));
    s.setWord(kState, static_cast<DWORD>(q.allState));
    utlVyxList found{};
    EXPECT_EQ(vyxlbcmd_cmdProcessCfgSearch(&found, search, {}, lib), S_OK);
    for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&found, q.entrySize); ++i) {
        const auto* entry = static_cast<const BYTE*>(vyxutil_utlVyxListItem(&found, i, q.entrySize));
        out.emplace_back(entry, entry + q.entrySize);
    }
    vyxdmobj_HoldRequestObjectListFree(&found);   // a flat list of any entry size
    return out;
}

// Each stored request of a print or rendition queue, whole, as raw bytes.
inline std::vector<std::vector<BYTE>> storedRequests(ClientLib* lib, const RequestQueue& q)
{
    constexpr std::size_t kEntryShortId = 65;
    constexpr std::size_t kEntryDocId = 160;
    constexpr LONG kGet = 1;
    std::vector<std::vector<BYTE>> out;
    for (const auto& entry : queueEntries(lib, q)) {
        Object request(q.kind, "");
        std::memcpy(reinterpret_cast<BYTE*>(request.object) + 500, entry.data() + kEntryDocId, sizeof(DocId));
        vyxutil_utlSafeStrcpy(request.object->hdr.achShortId, 11,
                              reinterpret_cast<const char*>(entry.data()) + kEntryShortId);
        Object command(vyxDmObjTypeCfgCmd, "");
        command.setWord(kCfgCmdOperation, kGet);
        EXPECT_EQ(vyxlbcmd_cmdProcessCfgCmd(request.object, command.as<CfgCmd>(), {}, lib), S_OK);
        const auto* bytes = reinterpret_cast<const BYTE*>(request.object);
        out.emplace_back(bytes, bytes + q.recordSize);
    }
    return out;
}

inline DWORD wordOf(const std::vector<BYTE>& record, std::size_t offset)
{
    return clcmd::wordAt(record.data(), offset);
}
inline std::string textOf(const std::vector<BYTE>& record, std::size_t offset, std::size_t size = 65)
{
    return clcmd::fieldText(record.data(), offset, size);
}

} // namespace clcmdtest
