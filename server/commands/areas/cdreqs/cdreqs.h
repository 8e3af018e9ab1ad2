// server/commands/areas/cdreqs/cdreqs.h — what the print, rendition and hold
// command servers (QanCdPrS, QanCdRnS, QanCdPcS) share: the requesting
// user of a session, records made for one call, and the folder command that
// none of them carries out.
//
// Requests are filed under the user and group of the driver's session, never
// under names that a client put into its command: the services act on a
// request with the rights of the user it names.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docid.h"
#include "core/util/vyxlist.h"
#include "platform/tracelog.h"
#include "platform/types.h"
#include "platform/variant.h"

#include <cstring>
#include <memory>

struct IVyxDmsLibrary;

namespace cdreqs {

inline constexpr std::size_t kNameSize = 65;
// The requesting user and group of print, rendition and hold requests.
inline constexpr std::size_t kRequestUser = 1144;
inline constexpr std::size_t kRequestGroup = 1209;
// The document of print, rendition and hold requests.
inline constexpr std::size_t kRequestDocId = 500;

// A record of one kind made for one call, freed with its owned parts.
struct ObjectDeleter {
    void operator()(DmObj* obj) const noexcept { vyxdmobj_ObjectAllocFree(&obj); }
};
using ObjectPtr = std::unique_ptr<DmObj, ObjectDeleter>;

// A new record of the kind for the library type; null on failure.
ObjectPtr makeObject(LONG kind, LONG libType);
// The driver's library type (0 when it cannot say).
LONG libraryTypeOf(IVyxDmsLibrary* driver);

// The user and group of the driver's session into the request's user and
// group fields (kRequestUser, kRequestGroup). E_FAIL when the session cannot
// be read or names no user: a request is never filed without its user.
HRESULT fileUnderSessionUser(DmObj* request, IVyxDmsLibrary* driver);

// The result word of a DocId.
inline HRESULT resultOf(const DocId* id)
{
    HRESULT hr;
    std::memcpy(&hr, id->reserved, sizeof hr);
    return hr;
}
inline void setResult(DocId* id, HRESULT hr) { std::memcpy(id->reserved, &hr, sizeof hr); }

inline DWORD docIdCount(const utlVyxList* ids) { return vyxutil_utlVyxListHeldCount(ids, sizeof(DocId)); }
inline DocId* docIdAt(utlVyxList* ids, DWORD i)
{
    return static_cast<DocId*>(vyxutil_utlVyxListItem(ids, i, sizeof(DocId)));
}

// A document command for a request kind: the kind and size of the template
// that the client puts at the start of the command's arguments, and the
// command id whose lifecycle authority decides which documents get one.
struct RequestCommand {
    const char* source;       // trace source file
    LONG cmdId;
    LONG kind;
    std::size_t templateSize;
};

// Submits one request per document of the list that the lifecycle check
// lets through; each document's result is its submission's. 0 unless the
// command record is missing (E_FAIL).
HRESULT submitRequests(QanTraceLog& log, const RequestCommand& form, DmCmd* cmd, utlVyxList* docIds,
                       IVyxDmsLibrary* driver);

}  // namespace cdreqs
