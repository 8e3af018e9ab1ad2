// server/commands/documents/notyetbuilt.h — routines of this library that the
// folder, version and search handlers call but that are not written yet:
// compound-document link moves, the view-data rows of an id list and the
// fetch of one document into a folder. Each answers E_NOTIMPL and changes
// nothing; the callers treat that as the failure their own rules allow for
// (a version keeps its links, a history has no rows, a saved search adds no
// criteria). They live in their own namespace so that the real routines,
// when they come, replace the calls and not the names.
#pragma once

#include "server/commands/documents/cdtws.h"

#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docid.h"
#include "core/util/vyxlist.h"
#include "platform/tracelog.h"
#include "platform/types.h"
#include "platform/variant.h"

#include <cstddef>

struct IVyxDmsLibrary;

namespace notyetbuilt {

inline HRESULT notBuilt(const char* name)
{
    plat::tracef(cdtws::traceLog(), plat::kTraceError, "QanCdTwS - %s is not available", name);
    return E_NOTIMPL;
}

// Moves the compound-document links of oldId to newId.
inline HRESULT vyxcdcpdocs_updateToNewDocIdVersion(BYTE*, DocId*, DocId*, LONG, LONG, LONG, IVyxDmsLibrary*)
{
    return notBuilt("vyxcdcpdocs_updateToNewDocIdVersion");
}
// Removes the links of the document that no longer lead anywhere.
inline HRESULT vyxcdcpdocs_deleteOrphanedLinks(DocId*, IVyxDmsLibrary*)
{
    return notBuilt("vyxcdcpdocs_deleteOrphanedLinks");
}
// The view rows of the documents of the list into the extra VARIANT (command 210).
inline HRESULT vyxcdtws_retrieveDocIdListViewData(DmCmd*, utlVyxList*, VARIANT*, IVyxDmsLibrary*)
{
    return notBuilt("vyxcdtws_retrieveDocIdListViewData");
}
// Copies (document command 2) or checks out one document into a folder.
inline HRESULT vyxcdtws_documentGetFromLibrary(BYTE*, char*, const char*, DocId*, LONG, LONG, IVyxDmsLibrary*)
{
    return notBuilt("vyxcdtws_documentGetFromLibrary");
}

} // namespace notyetbuilt
