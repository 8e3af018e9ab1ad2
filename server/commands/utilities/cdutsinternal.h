// server/commands/utilities/cdutsinternal.h — what the modules of QanCdUtS
// share: tracing, the driver's session, owned records and the search record
// of a configuration-link search.
#pragma once

#include "server/commands/utilities/cduts.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/session/session.h"
#include "platform/tracelog.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace cduts {

QanTraceLog& traceLog();
// Level 1 "QanCdUtS(<line>) - <text>".
#define CDUTS_ERROR(text) ::plat::traceError(::cduts::traceLog(), "QanCdUtS", __LINE__, (text))

// The driver's session record, freed when it goes.
struct Session {
    LibSession record;
    HRESULT hr = E_FAIL;
    explicit Session(IVyxDmsLibrary* driver);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    // The names the cache reads go by.
    const char* library() const { return record.hdr.achName; }
    const char* cacheMachine() const { return record.achServerCacheMachine; }
    const char* soapUrl() const { return record.achSOAPServerURL; }
    LONG libType() const { return record.hdr.libType; }
    // The session's user and group.
    void userAndGroup(std::string& user, std::string& group) const;
};

// A record of a kind, allocated and freed with the object functions.
struct Record {
    DmObj* object = nullptr;
    HRESULT hr = E_FAIL;
    Record(LONG libType, LONG kind, const char* name = nullptr);
    ~Record();
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    template <class T>
    T* as() const { return reinterpret_cast<T*>(object); }
};

// A configuration-link search (search category 1, link path mode) for the
// path of (kind, name) levels; the last level names the kind linked to.
inline constexpr LONG kSearchCfgLinks = 1;
inline constexpr LONG kSearchModeLinkPath = 2;
inline constexpr std::size_t kLinkLevelCount = 1844;   // LONG
inline constexpr std::size_t kLinkLevels = 1848;       // 424-byte headers
inline constexpr LONG kLinkLevelMax = 4;
inline constexpr LONG kLinkResultLimit = 500;
HRESULT buildLinkSearch(Record& search, LONG libType, std::initializer_list<std::pair<LONG, const char*>> levels);
// The names a link search finds for the path of (kind, name) levels, read
// from the source (1 the cache first, any other the library).
HRESULT linkedNames(std::vector<std::string>& names, IVyxDmsLibrary* driver, LONG libType, LONG source,
                    std::initializer_list<std::pair<LONG, const char*>> levels);
LONG linkLevelCount(const VyxSearch* search);
const DmObjHeader* linkLevel(const VyxSearch* search, LONG index);

// The entry of a partial object list.
inline const PartialObject& partialAt(const utlVyxList& list, DWORD i)
{
    return static_cast<const PartialObject*>(list.pArray.get())[i];
}

// Texts of a record field, never read past the field.
template <std::size_t N>
std::string textOf(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

bool sameText(const char* a, const char* b);

// Replaces the class and state of every document id of the list with those
// its stored profile holds, read for the driver's login by one document-id
// check (command 53) for the whole list. An id whose profile the login may
// not read, or whose library names no class or state property, is left
// without them: a document keeps no class the client could lend it.
HRESULT storedClassesAndStates(utlVyxList* ids, LONG libType, IVyxDmsLibrary* driver);

} // namespace cduts
