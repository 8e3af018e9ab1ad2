// server/repository/holdfast/objhf/search.h — the searches of the layer:
// configuration searches with their members (configuration objects and
// links, requests, publish configurations, folders, folder access entries
// and folder members) and document searches (by criteria, of a folder's
// contents, of a list of ids, of compound-document links).
#pragma once

#include "core/objects/records/requestrecords.h"
#include "server/repository/holdfast/objhf/searchrecord.h"
#include "server/repository/holdfast/objhf/storage.h"

#include <functional>
#include <string>
#include <vector>

struct CpDoc;

// ---- Configuration searches ---------------------------------------------------------------

// Every member and the dispatcher: (search record, result list, connection).
#define OBJHF_CFG_SEARCH(name) HRESULT name(DmObj* search, utlVyxList* results, HfConnection* connection)
OBJHF_CFG_SEARCH(vyxsearchhf_CfgSearchExec);
OBJHF_CFG_SEARCH(vyxsearchhf_CfgSearchExecCfg);
OBJHF_CFG_SEARCH(vyxsearchhf_CfgSearchExecCfgLink);
OBJHF_CFG_SEARCH(vyxsearchhf_CfgSearchExecPrintRequest);
OBJHF_CFG_SEARCH(vyxsearchhf_CfgSearchExecRendRequest);
OBJHF_CFG_SEARCH(vyxsearchhf_CfgSearchExecAlarmRequest);
OBJHF_CFG_SEARCH(vyxsearchhf_CfgSearchExecApprovalRequest);
OBJHF_CFG_SEARCH(vyxsearchhf_CfgSearchExecProcessRequest);
OBJHF_CFG_SEARCH(vyxsearchhf_CfgSearchExecHoldRequest);
OBJHF_CFG_SEARCH(vyxsearchhf_CfgSearchExecPublishRequest);
OBJHF_CFG_SEARCH(vyxsearchhf_CfgSearchExecPublishCfg);
OBJHF_CFG_SEARCH(vyxsearchhf_CfgSearchExecWipRequest);
OBJHF_CFG_SEARCH(vyxsearchhf_CfgSearchExecNotifyRequest);
OBJHF_CFG_SEARCH(vyxsearchhf_CfgSearchExecLifeCycle);
OBJHF_CFG_SEARCH(vyxsearchhf_CfgSearchExecTxtFltRequest);
OBJHF_CFG_SEARCH(vyxsearchhf_CfgSearchExecFolders);
OBJHF_CFG_SEARCH(vyxsearchhf_CfgSearchExecFolderAccess);
OBJHF_CFG_SEARCH(vyxsearchhf_CfgSearchExecFolderMembers);
#undef OBJHF_CFG_SEARCH

namespace objhf {

// The entries of the queue entry lists: the summary of one request.
using QueueEntry = RequestListEntry;
inline constexpr std::size_t kQueueEntryHead = offsetof(QueueEntry, document);

// The entries of the hold request list: who holds the document (the user or
// the group by the holder kind) under which hold configuration, then the
// request's summary.
struct HoldQueueEntry {
    char achUser[65];            // 0
    char achGroup[65];           // 65
    BYTE pad1[2];
    LONG lHolderKind;            // 132: 4 the user, 5 the group
    char achHoldName[65];        // 136: the hold configuration
    char achRequestId[11];       // 201
    LONG lRequestTime;           // 212
    LONG lDueTime;
    LONG lStatus;
    DocId document;              // 224
};
static_assert(offsetof(HoldQueueEntry, achGroup) == 65);
static_assert(offsetof(HoldQueueEntry, lHolderKind) == 132);
static_assert(offsetof(HoldQueueEntry, achHoldName) == 136);
static_assert(offsetof(HoldQueueEntry, document) == 224 && sizeof(HoldQueueEntry) <= 920);

// Runs a member as one operation of the layer under its own name; nothing
// escapes it.
HRESULT runSearchMember(const char* name, DmObj* search, utlVyxList* results, HfConnection* connection,
                        const std::function<HRESULT()>& body);
// Runs a member's query: the query text when given, else the text built
// from the query record. Traces a failure and, with nothingFound, an empty result.
HRESULT runSearchQuery(std::vector<hf::ItemPtr>* found, DmObj* search, VyxQuery* query, const char* text,
                       const char* nothingFound, HfConnection* connection);
// Creates a member's list of count zeroed entries; on failure traces it and
// leaves the list empty.
bool createSearchList(utlVyxList* results, std::size_t count, HRESULT (*create)(utlVyxList*, DWORD),
                      const char* failure);

// Whether an item that a search found is still stored: another session may
// have deleted it between the query and the read of its values. A failed
// look counts as stored, so that the read's failure stands.
bool stillStored(const hf::ItemPtr& item, HfConnection* connection);
// Called with each item that a request or publish configuration search
// found, just before it is read; empty in the product. The tests change the
// repository there from a second session, as another process would.
std::function<void(const hf::ItemPtr&)>& foundItemReadHook();

// The item key of the suite folder named name, as the folder's routines store it.
std::string folderItemKey(const char* name);

// Sets the list's count and the search's number returned to the entries
// stored, on every way out of a member.
struct StoredCount {
    utlVyxList* results;
    SearchHead* head;
    DWORD n = 0;
    ~StoredCount()
    {
        if (results->pArray.get())
            results->dwNumInList = n;
        head->lReturned = static_cast<LONG>(n);
    }
};

}  // namespace objhf

// ---- Document searches ---------------------------------------------------------------------

HRESULT vyxsearchhf_DocSearchExec(DmObj* search, DocSearchResults* results, HfConnection* connection);
HRESULT vyxsearchhf_CpDocListSearchExec(DmObj* search, DmObj* node, HfConnection* connection);
