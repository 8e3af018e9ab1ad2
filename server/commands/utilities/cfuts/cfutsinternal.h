// server/commands/utilities/cfuts/cfutsinternal.h — what the two modules of
// QanCfUtS share: records made for one call, raw fields by offset, traces.
#pragma once

#include "server/commands/utilities/cfuts/vyxcfuts.h"
#include "server/commands/utilities/librarylock.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/session/session.h"
#include "platform/tracelog.h"

#include <cstring>
#include <memory>
#include <string>

namespace cfuts {

QanTraceLog& trace() noexcept;

inline void error(const char* source, int line, const char* text) { plat::traceError(trace(), source, line, text); }
#define CFUTS_ERROR(text) ::cfuts::error("QanCfUtS", __LINE__, (text))
#define CFCAS_ERROR(text) ::cfuts::error("QanCfCaS", __LINE__, (text))

// A 32-bit field of a record by its offset.
template <class Record>
LONG field(const Record* record, std::size_t offset)
{
    LONG value;
    std::memcpy(&value, reinterpret_cast<const BYTE*>(record) + offset, sizeof value);
    return value;
}
template <class Record>
void setField(Record* record, std::size_t offset, LONG value)
{
    std::memcpy(reinterpret_cast<BYTE*>(record) + offset, &value, sizeof value);
}
template <class Record>
char* text(Record* record, std::size_t offset)
{
    return reinterpret_cast<char*>(record) + offset;
}
template <class Record>
const char* text(const Record* record, std::size_t offset)
{
    return reinterpret_cast<const char*>(record) + offset;
}

// A record of one kind made for one call, freed with its owned parts.
struct ObjectDeleter {
    void operator()(DmObj* obj) const noexcept { vyxdmobj_ObjectAllocFree(&obj); }
};
using ObjectPtr = std::unique_ptr<DmObj, ObjectDeleter>;

// A new record of the kind for the driver's library type; null on failure.
ObjectPtr makeObject(LONG kind, IVyxDmsLibrary* driver);
template <class Record>
Record* as(const ObjectPtr& p)
{
    return reinterpret_cast<Record*>(p.get());
}

// A copy of an object in a record of its kind (the largest size when the
// kind is unknown).
ObjectPtr copyObject(const DmObj* object);

// The driver's session record; null when it cannot be read.
std::unique_ptr<LibSession> sessionOf(IVyxDmsLibrary* driver);
// The same with the user and group it logged in as (at most 256
// characters each, empty when it cannot be read).
std::unique_ptr<LibSession> sessionUserAndGroup(IVyxDmsLibrary* driver, char (&user)[257], char (&group)[257]);

// A configuration search of links or objects, made for the driver: class 1,
// the result list kind, object kind and rows per call.
ObjectPtr makeSearch(IVyxDmsLibrary* driver, LONG resultKind, LONG objectKind, LONG rows);

// The link search mode of a Holdfast library (other types read the words
// at 4484 and 4488 instead).
void setHoldfastLinkMode(VyxSearch* search, LONG mode, IVyxDmsLibrary* driver);

// Appends a path element (kind and name) to a search's criteria path.
void searchAddPathElement(VyxSearch* search, LONG kind, const char* name);

// Partial object entries of a search's results, one by one.
struct PartialResults {
    utlVyxList list{};
    ~PartialResults() { vyxdmobj_PartialObjectListFree(&list); }
    DWORD count() const { return vyxutil_utlVyxListHeldCount(&list, sizeof(PartialObject)); }
    const PartialObject* at(DWORD i) const
    {
        return static_cast<const PartialObject*>(vyxutil_utlVyxListItem(&list, i, sizeof(PartialObject)));
    }
};

// The kinds of the requests queued for the services (not the publish
// configuration, which is configuration).
bool isQueuedRequest(LONG kind);
bool isRequestOrCacheCfg(LONG kind);

// Writes of the library's cache configurations, the server's own pending
// marks and the cache managers' stamps alike, hold this for their read,
// change and write, so that neither is lost to the other. It is the
// library's own lock: a cache manager writes through a driver of its own,
// in its own process, beside the servers that mark.
class CacheCfgLock {
public:
    explicit CacheCfgLock(IVyxDmsLibrary* driver);
    CacheCfgLock(const CacheCfgLock&) = delete;
    CacheCfgLock& operator=(const CacheCfgLock&) = delete;

private:
    cduts::LibraryLock hold_;
};

}  // namespace cfuts
