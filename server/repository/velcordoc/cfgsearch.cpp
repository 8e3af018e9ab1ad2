// server/repository/velcordoc/cfgsearch.cpp — configuration searches over
// the product databases: configuration objects by key, and the members of
// a folder of the suite. Every search is answered from a sorted view of the
// database, never by scanning documents.

#include "server/repository/velcordoc/objdinternal.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/session/foldersecurity.h"
#include "core/objects/records/records.h"
#include "core/objects/session/docid.h"
#include "core/objects/variants/objvariant.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace objd {
namespace {

// The search record as the configuration searches read it.
struct CfgSearchRecord {
    DmObjHeader hdr;
    BYTE reserved1[76];
    LONG lSearchKind;            // 500: 1 configuration, 8 folder links, 10 folder access, 11 folder members
    LONG lResultKind;            // 504: 1 whole objects
    char achKeyText[257];        // 508
    BYTE reserved2[515];
    LONG lObjKind;               // 1280
    char achObjTypeName[65];     // 1284
    BYTE reserved3[195];
    LONG lMore;                  // 1544
    LONG lCountOnly;             // 1548
    BYTE reserved4[4];
    // Zero means no limit. The folder member search and the queue walks cap the list with it; the
    // other searches size their lists from what they found.
    DWORD dwMaximum;             // 1556
    BYTE reserved5[4];
    // Counts what the view holds for the search before filters run, so it can be larger than
    // lInPage.
    LONG lTotal;                 // 1564
    BYTE reserved6[4];
    // Grows by the size of the returned page in the folder member search and the queue walks.
    // runCfgSearch does not clear it, so the value the caller passes in is carried forward; a
    // queue view without entries sets it to 0.
    LONG lRunningTotal;          // 1572
    LONG lInPage;                // 1576
    BYTE reserved7[260];
    LONG lSelector;              // 1840: the list searched; the sub-mode in its low three bits
};
// The record is laid over the caller's DmObj by a cast, so field positions are part of the
// contract. The reserved arrays keep those positions; resizing one shifts what follows it, and
// these assertions stop the build when a checked field moves.
static_assert(offsetof(CfgSearchRecord, achKeyText) == 508);
static_assert(offsetof(CfgSearchRecord, lObjKind) == 1280);
static_assert(offsetof(CfgSearchRecord, lMore) == 1544);
static_assert(offsetof(CfgSearchRecord, dwMaximum) == 1556);
static_assert(offsetof(CfgSearchRecord, lTotal) == 1564);
static_assert(offsetof(CfgSearchRecord, lInPage) == 1576);
static_assert(offsetof(CfgSearchRecord, lSelector) == 1840);
// The filter area, read differently by each selector, runs from 1844 to the
// end of the search record.
constexpr std::size_t kFilterAt = 1844;

// The configuration object filter: the three acceptance flags and the second name.
struct CfgObjectFilter {
    LONG lSort;
    // The flags count as set only when they equal 1. lIncludeAll overrides the other two; without
    // it, lIncludeUnnamed admits objects with no second name and lIncludeNamed admits those whose
    // second name equals achName2, ignoring case.
    LONG lIncludeUnnamed;
    LONG lIncludeNamed;
    LONG lIncludeAll;
    char achName2[65];
};

// The folder member filter: the folder's short id, or the document's item id.
struct FolderMemberFilter {
    char achFolderId[65];
    char achItemId[65];
};

constexpr LONG kKindConfiguration = 1;
constexpr LONG kKindFolderLinks = 8;
constexpr LONG kKindFolderAccess = 10;
constexpr LONG kKindFolderMembers = 11;
constexpr LONG kSubModeMask = 0x7;
constexpr LONG kSelectorObjects = 0;
constexpr LONG kSelectorLinks = 1;
constexpr LONG kSelectorPublishCfgs = 9;
constexpr LONG kSelectorNothing = 12;
constexpr LONG kResultWhole = 1;

template <class T>
const T& filterOf(const CfgSearchRecord& s)
{
    // A filter type must fit inside the caller's VyxSearch, because the reference below points
    // straight into that record.
    static_assert(kFilterAt + sizeof(T) <= sizeof(VyxSearch));
    // Nothing is copied: the filter stays valid for as long as the search record does. Which T is
    // right depends on lSearchKind and lSelector, and nothing here checks the choice.
    return *reinterpret_cast<const T*>(reinterpret_cast<const BYTE*>(&s) + kFilterAt);
}

// A key ending in "%" is matched as a prefix without it; any other exactly.
HRESULT entriesByKey(Disp* out, const Disp& view, std::string key)
{
    // A key of "abc%" becomes a prefix search for "abc", while "abc" must match the whole key. One
    // trailing "%" is removed, so "abc%%" searches for the prefix "abc%".
    bool exact = true;
    if (!key.empty() && key.back() == '%') {
        key.pop_back();
        exact = false;
    }
    return callObject(out, view, "getAllEntriesByKey", args(text(key), boolean(exact)));
}

// Reads one column of a view entry as UTF-8 text: the column values are fetched, the element is
// turned into a variant by the bridge, and the variant is coerced to a string. A failed step and
// an empty column both give an empty string, so callers cannot tell them apart; a caller that
// parses a number from it gets 0.
std::string columnText(const Disp& entry, int column, ObjdContext* context)
{
    Disp values, element;
    if (FAILED(callObject(&values, entry, "getColumnValues")) ||
        FAILED(callObject(&element, values, "elementAt", args(integer(column)))))
        return {};
    const Outcome r = invoke(held(context->bridge), "objectToVariant", args(object(element)));
    if (FAILED(r.hr) || r.value.vt == plat::VT_EMPTY || r.value.vt == plat::VT_NULL)
        return {};
    Variant t;
    if (FAILED(plat::VariantChangeType(&t, &r.value, 0, plat::VT_BSTR)))
        return {};
    return plat::bstrToUtf8(t.bstrVal);
}

// Walks a view's entries for a key; visit returns false to stop.
template <class Visit>
HRESULT walkEntries(LONG* count, const Disp& view, const std::string& key, Visit visit)
{
    Disp entries, entry;
    HRESULT hr = entriesByKey(&entries, view, key);
    if (SUCCEEDED(hr))
        hr = callLong(count, entries, "getCount");
    // An empty result is a success: hr is S_OK at this point and count tells the caller that there
    // was nothing to visit.
    if (FAILED(hr) || *count <= 0)
        return hr;
    // From here on a failed step ends the walk but not the search. The caller keeps the entries
    // visited so far, and count still holds the number the view reported.
    if (FAILED(callObject(&entry, entries, "getFirstEntry")))
        return S_OK;
    while (entry && visit(entry)) {
        Disp next;
        if (FAILED(callObject(&next, entries, "getNextEntry", args(object(entry)))))
            break;
        // The next entry is asked for relative to the current one, so entry may be replaced only
        // after that call has returned.
        entry = next;
    }
    return S_OK;
}

HRESULT openView(Disp* view, int database, const char* name, ObjdContext* context)
{
    Disp db;
    HRESULT hr = openDatabase(&db, database, context);
    return FAILED(hr) ? hr : callObject(view, db, "getView", args(text(name)));
}

// Configuration objects of the searched kind by key, as whole objects to be
// read or as headers.
HRESULT searchObjects(CfgSearchRecord& s, utlVyxList* list, ObjdContext* context)
{
    // When the caller gave only the numeric kind, the type name is worked out from it and written
    // back into the search record, so the caller sees the name that was used.
    if (!s.achObjTypeName[0]) {
        char name[kDataObjNameSize] = {};
        vyxdataobj_DmObjTypeStringFromDmObjType(name, s.lObjKind);
        storeText(s.achObjTypeName, name);
    }
    const std::string typeName = fieldText(s.achObjTypeName);
    if (typeName.empty())
        return E_FAIL;
    std::string keyText = fieldText(s.achKeyText);
    if (keyText.empty())
        keyText = "%";   // every object of the kind
    Disp view;
    HRESULT hr = openView(&view, kObjdCfgDatabase, "VyxCfgObjects", context);
    if (FAILED(hr))
        return hr;
    const CfgObjectFilter& f = filterOf<CfgObjectFilter>(s);
    const std::string wanted = fieldText(f.achName2);
    std::vector<DmObjHeader> taken;
    LONG count = 0;
    // The join character stays in the key even for a prefix search. With the key text "%" the
    // prefix is the type name plus the join, so a type whose name merely begins with the same
    // letters does not match.
    hr = walkEntries(&count, view, typeName + kKeyJoin + keyText, [&](const Disp& entry) {
        const std::string name = columnText(entry, 1, context);
        // Column 1 holds the name, optionally followed by the join and a second name. Without a
        // join, find gives npos, substr(0, npos) returns the whole text as the first name, and the
        // second name is empty.
        const std::size_t join = name.find(kKeyJoin);
        const std::string first = name.substr(0, join);
        const std::string second = join == std::string::npos ? std::string() : name.substr(join + 1);
        // Suppose achName2 is "east" and only lIncludeNamed is 1: an object with second name
        // "EAST" is taken, one with "west" is not, and one without a second name is not. With
        // lIncludeUnnamed also 1, the last one is taken too.
        const bool accept = f.lIncludeAll == 1 || (second.empty() ? f.lIncludeUnnamed == 1
                                                                  : f.lIncludeNamed == 1 && equalNoCase(second, wanted));
        if (accept) {
            DmObjHeader h{};
            h.objType = s.lObjKind;
            h.libType = vyxLibTypeVelcorDoc;
            storeText(h.achName, first);
            storeText(h.achName2, second);
            h.dwFlags = static_cast<DWORD>(std::strtoul(columnText(entry, 3, context).c_str(), nullptr, 10));
            h.lStoreTime = std::atol(columnText(entry, 2, context).c_str());
            taken.push_back(h);
        }
        return true;
    });
    if (FAILED(hr))
        return hr;
    // This is the number of entries under the key, including those the acceptance flags turned
    // away; lInPage below counts the ones taken.
    s.lTotal = count;
    const bool whole = s.lResultKind == kResultWhole;
    const DWORD n = static_cast<DWORD>(taken.size());
    if (n == 0)
        return S_OK;
    // A list that cannot be made ends the search with nothing found.
    if (FAILED(whole ? vyxdmobj_ObjectListCreate(list, n) : vyxdmobj_PartialObjectListCreate(list, n)))
        return S_OK;
    for (DWORD i = 0; i < n; ++i) {
        if (whole) {
            // Whole objects sit kDmObjLargestSize bytes apart, whatever their own type needs, so
            // the slot address is computed in bytes and not by DmObj pointer arithmetic.
            auto* slot = reinterpret_cast<DmObj*>(static_cast<BYTE*>(list->pArray.get()) +
                                                  static_cast<std::size_t>(i) * kDmObjLargestSize);
            vyxdmobj_ObjectInitialize(slot, vyxLibTypeVelcorDoc, s.lObjKind, nullptr);
            // The initialisation sets the header version for this kind, and the taken headers were
            // zeroed and never given one. The version is therefore saved across the copy of the
            // header and put back.
            const SHORT version = slot->hdr.version;
            std::memcpy(&slot->hdr, &taken[i], sizeof taken[i]);
            slot->hdr.version = version;
        } else {
            auto* entry = static_cast<PartialObject*>(list->pArray.get()) + i;
            std::memcpy(&entry->hdr, &taken[i], sizeof taken[i]);
        }
    }
    list->dwNumInList = n;
    s.lInPage = static_cast<LONG>(n);
    return S_OK;
}

// The members of a folder of the suite (sub-mode 0) or the folders of a
// document (sub-mode 1), up to the maximum.
HRESULT searchFolderMembers(CfgSearchRecord& s, utlVyxList* list, ObjdContext* context)
{
    // The sub-mode is the low three bits of the selector: 8 gives 0 and 9 gives 1. A selector such
    // as 10 gives 2 and is refused.
    const LONG mode = s.lSelector & kSubModeMask;
    if (mode != 0 && mode != 1)
        return E_FAIL;
    const FolderMemberFilter& f = filterOf<FolderMemberFilter>(s);
    const std::string key = mode == 0 ? fieldText(f.achFolderId) : fieldText(f.achItemId);
    Disp view;
    HRESULT hr = openView(&view, kObjdFolderDatabase,
                          mode == 0 ? "VyxFolderMemberObjectsByFolderId" : "VyxFolderMemberObjectsByDocId", context);
    if (FAILED(hr))
        return hr;
    Disp entries;
    LONG total = 0;
    // The id is matched exactly and passed directly, not through entriesByKey, so a "%" at its end
    // is an ordinary character here.
    hr = callObject(&entries, view, "getAllEntriesByKey", args(text(key), boolean(true)));
    if (SUCCEEDED(hr))
        hr = callLong(&total, entries, "getCount");
    if (FAILED(hr))
        return hr;
    s.lTotal = total;
    s.lMore = 0;
    // A negative count is raised to 0 before the cast, since as a DWORD it would become a huge
    // list size.
    DWORD room = static_cast<DWORD>(std::max<LONG>(total, 0));
    // With 40 members and a maximum of 25, room is 25; after a full walk lInPage is 25, lMore is 1
    // and lRunningTotal has grown by 25. With a maximum of 0, room stays 40.
    if (s.dwMaximum != 0 && s.dwMaximum < room)
        room = s.dwMaximum;
    if (room == 0 || FAILED(vyxdmobj_FolderMemberListCreate(list, room)))
        return S_OK;
    DWORD filled = 0;
    Disp entry;
    if (SUCCEEDED(callObject(&entry, entries, "getFirstEntry")))
        while (entry && filled < room) {
            // The slot is claimed as the entry is read. The loop condition has already checked
            // that filled is below room, so the write stays within the list that was created.
            auto* e = static_cast<FolderMemberEntry*>(list->pArray.get()) + filled++;
            storeText(e->achLocalFolderId, columnText(entry, 1, context));
            storeText(e->achItemId, columnText(entry, 2, context));
            Disp next;
            if (FAILED(callObject(&next, entries, "getNextEntry", args(object(entry)))))
                break;
            entry = next;
        }
    list->dwNumInList = filled;
    // Compared with what was actually filled, so a walk that broke off early also reports that
    // more members exist.
    s.lMore = static_cast<LONG>(filled) < total ? 1 : 0;
    s.lInPage = static_cast<LONG>(filled);
    s.lRunningTotal += static_cast<LONG>(filled);
    return S_OK;
}

// ---- Request queues ------------------------------------------------------------------

// The filter area of the document requests (print, rendition, notification,
// publish, text-filter and work-in-progress requests).
struct DocRequestFilter {
    // Selects the comparison made by documentRequestPasses. The filter structs for alarm, process,
    // approval and hold requests start with the same two words, but give the mode numbers their
    // own meanings.
    LONG lMode;
    DWORD dwState;
    char achText[65];
    // The explicit padding keeps the layout fixed: 4 + 4 + 65 + 3 puts alSort at 76, and its 12
    // bytes put lDueOnly at 88.
    BYTE pad1[3];
    LONG alSort[3];
    LONG lDueOnly;               // 88: the first word of the filter object name
};
static_assert(offsetof(DocRequestFilter, lDueOnly) == 88);

struct AlarmFilter {
    LONG lMode;
    DWORD dwState;
    char achText[65];
    BYTE pad1[3];
    LONG lWordA;                 // 76: the alarm type
    LONG lType;                  // 80
    LONG lObjKind;               // 84
    char achObjName[65];         // 88
};
static_assert(offsetof(AlarmFilter, lWordA) == 76 && offsetof(AlarmFilter, achObjName) == 88);

// Process and approval requests.
struct NumberedFilter {
    LONG lMode;
    DWORD dwState;
    LONG lNumber;
    char achText2[65];
    BYTE pad1[3];
    LONG lType;                  // 80
    LONG lObjKind;               // 84
    char achObjName[257];        // 88
    char achObjSubName[65];      // 345
};
static_assert(offsetof(NumberedFilter, lType) == 80 && offsetof(NumberedFilter, achObjSubName) == 345);

struct HoldFilter {
    LONG lMode;
    DWORD dwState;
    char achText[65];
    BYTE pad1[3];
    // The embedded id takes 640 bytes, from 76 up to 716, so a change in the size of DocId moves
    // lHoldType and trips the assertion below.
    DocId document;              // 76
    LONG lHoldType;              // 716
    char achHoldText[257];       // 720
};
static_assert(offsetof(HoldFilter, document) == 76 && offsetof(HoldFilter, lHoldType) == 716 &&
              offsetof(HoldFilter, achHoldText) == 720);

struct PublishCfgFilter {
    DWORD dwMode;                // a set of bits, each adding one comparison
    // Packs four 4-bit values to compare with: bits 0 to 3 and 4 to 7 against the two halves of
    // the byte field, bits 8 to 11 against the 4-bit field, bits 12 to 15 against the low part of
    // the 7-bit field.
    DWORD dwState;
    DWORD dwLast;                // the first word of the filter text
};

// The summary entries the request lists carry. The document requests share
// one head; print entries are 980 bytes, the others 912.
struct DocRequestSummary {
    char achKeyText[65];
    char achShortId[11];
    BYTE reserved1[68];
    LONG lTime;                  // 144: when the request was made
    LONG lDueTime;               // 148
    DWORD dwStatus;              // 152
    DWORD dwWord;                // 156: the whole status word of a work-in-progress request, else 0
    DocId document;              // 160
    char achText2[65];           // 800
};
// The struct may be smaller than the list entry that holds it, so entries are stepped by
// QueueKind::entrySize and not by sizeof. The upper bound keeps a write through this struct inside
// its own entry.
static_assert(offsetof(DocRequestSummary, lTime) == 144 && offsetof(DocRequestSummary, document) == 160 &&
              offsetof(DocRequestSummary, achText2) == 800 && sizeof(DocRequestSummary) <= 912);

struct AlarmSummary {
    DWORD dwState;
    LONG lTime;
    LONG lDueTime;
    char achShortId[11];
    BYTE pad1[1];
    LONG lType;                  // 24
    char achText[65];            // 28
    BYTE pad2[3];
    LONG lObjNumber1;            // 96
    LONG lObjNumber2;            // 100
    char achObjName[65];         // 104
    char achText2[65];           // 169
};
static_assert(offsetof(AlarmSummary, lType) == 24 && offsetof(AlarmSummary, lObjNumber1) == 96 &&
              offsetof(AlarmSummary, achText2) == 169 && sizeof(AlarmSummary) <= 288);

struct ApprovalSummary {
    DWORD dwState;
    LONG lTime;
    LONG lDueTime;
    char achShortId[11];
    BYTE pad1[1];
    LONG lType;                  // 24
    LONG lNumber;                // 28
    char achText[257];           // 32
    char achText2[65];           // 289
};
static_assert(offsetof(ApprovalSummary, achText) == 32 && offsetof(ApprovalSummary, achText2) == 289 &&
              sizeof(ApprovalSummary) <= 480);

struct ProcessSummary {
    DWORD dwState;
    LONG lTime;
    LONG lNumber;                // 8
    char achText[257];           // 12
    char achShortId[11];         // 269
    LONG lType;                  // 280
    LONG lNumber2;               // 284
    char achText2[65];           // 288
    char achText3[65];           // 353
};
static_assert(offsetof(ProcessSummary, achShortId) == 269 && offsetof(ProcessSummary, lType) == 280 &&
              offsetof(ProcessSummary, achText3) == 353 && sizeof(ProcessSummary) <= 484);

struct HoldSummary {
    DWORD dwStatus;
    LONG lTime;
    LONG lDueTime;
    char achShortId[11];         // 12
    char achKeyText[65];         // 23
    LONG lHoldType;              // 88
    char achText4[65];           // 92
    char achText5[65];           // 157
    BYTE pad1[2];
    DocId document;              // 224
};
static_assert(offsetof(HoldSummary, lHoldType) == 88 && offsetof(HoldSummary, document) == 224 &&
              sizeof(HoldSummary) <= 920);

struct PublishCfgSummary {
    char achName[65];
    BYTE pad1[3];
    DWORD dwPacked;              // 68: byte field 0-7, 4-bit field 8-11, 3-bit field 12-14, 7-bit field 15-21
    LONG lNumber;                // 72
    LONG lLast;                  // 76
};
// This size has to be exact, not just an upper limit, because searchPublishCfgs indexes the list
// as a plain array of this struct.
static_assert(sizeof(PublishCfgSummary) == 80);

// The family decides three things together: which filter struct is read from the record, which
// test a request must pass, and which summary struct is written. Queues that agree in all three
// share a family.
enum class QueueFamily { Document, Print, Wip, Alarm, Approval, Process, Hold };

// Ties a selector to its queue: the view to walk, the request kind the reader expects, the
// function that creates the list, and the byte distance between that list's entries. The entry
// size must agree with the list that create makes, since slots are addressed with it.
struct QueueKind {
    LONG selector;
    const char* view;
    LONG kind;
    QueueFamily family;
    HRESULT (*create)(utlVyxList*, DWORD);
    DWORD entrySize;
};

// Selectors 0, 1, 9 and 12 are absent because runCfgSearch handles them itself. A selector found
// neither there nor here makes the search fail.
constexpr QueueKind kQueueKinds[] = {
    {2, "VyxPrintQueueObjects", 24, QueueFamily::Print, vyxdmobj_PrintRequestObjectListCreate, 980},
    {3, "VyxRenditionQueueObjects", 26, QueueFamily::Document, vyxdmobj_RendRequestObjectListCreate, 912},
    {4, "VyxAlarmQueueObjects", 61, QueueFamily::Alarm, vyxdmobj_AlarmRequestObjectListCreate, 288},
    {5, "VyxApprovalQueueObjects", 63, QueueFamily::Approval, vyxdmobj_ApprovalRequestObjectListCreate, 480},
    {6, "VyxProcessQueueObjects", 62, QueueFamily::Process, vyxdmobj_ProcessRequestObjectListCreate, 484},
    {7, "VyxHoldQueueObjects", 64, QueueFamily::Hold, vyxdmobj_HoldRequestObjectListCreate, 920},
    {8, "VyxPublishQueueObjects", 52, QueueFamily::Document, vyxdmobj_PublishRequestObjectListCreate, 912},
    {10, "VyxWipQueueObjects", 28, QueueFamily::Wip, vyxdmobj_WipRequestObjectListCreate, 912},
    {11, "VyxNotificationQueueObjects", 29, QueueFamily::Document, vyxdmobj_NotificationRequestObjectListCreate, 912},
    {13, "VyxTxtFltQueueObjects", 68, QueueFamily::Document, vyxdmobj_TxtFltRequestObjectListCreate, 912},
};

const QueueKind* queueKindOf(LONG selector)
{
    for (const QueueKind& q : kQueueKinds)
        if (q.selector == selector)
            return &q;
    return nullptr;
}

// One request as its stored form holds it (the places its reader fills).
struct RequestView {
    // Not owned: the view is usable only while the DataObj it points to lives. The accessors work
    // by byte offset, and what lies at an offset depends on the request kind.
    const DataObj* data;
    LONG kind;
    const char* at(std::size_t offset) const { return reinterpret_cast<const char*>(data) + offset; }
    LONG word(std::size_t offset) const
    {
        // The four bytes are copied out, so the stored object is not accessed as if a LONG had
        // been declared at that place.
        LONG v = 0;
        std::memcpy(&v, at(offset), sizeof v);
        return v;
    }
    std::string textAt(std::size_t offset, std::size_t size) const { return fieldText(at(offset), size); }

    LONG time() const { return word(940); }
    LONG dueTime() const { return word(944); }
    DWORD status() const { return static_cast<DWORD>(word(948)); }
    // The document requests' key text and second text.
    std::string keyText() const { return textAt(kind == vyxDmObjTypeHoldRequest ? 9345 : 9209, 65); }
    // In both layouts the second text follows directly on the 65 bytes of the key text: 9209 + 65
    // = 9274, and for hold requests 9345 + 65 = 9410.
    std::string secondText() const { return textAt(kind == vyxDmObjTypeHoldRequest ? 9410 : 9274, 65); }
    // The id after the key's last separator, when it is one.
    std::string shortId() const
    {
        const std::string key = fieldText(data->achKey);
        const std::size_t last = key.rfind(kKeyedTagEnd);
        // A key without a separator is taken as the candidate id in full. A tail too long for
        // achShortId with its terminator gives an empty id, never a shortened one that could name
        // something else.
        const std::string tail = last == std::string::npos ? key : key.substr(last + 1);
        return tail.size() < sizeof(DmObjHeader::achShortId) ? tail : std::string();
    }
    DocId document() const
    {
        // The id starts zeroed and stays so when the request names no document. Only the document
        // families and hold requests may call this; alarm and approval requests keep other fields
        // at offset 952.
        DocId id{};
        const std::string text = textAt(952, 256);
        if (!text.empty())
            vyxdataobj_readDmDocIdFromString(&id, text.c_str());
        return id;
    }
};

// The request's state and hold bit: print requests keep them in bits 9 to
// 12 and 13 of their status word, the others in bits 0 to 3 and 4.
DWORD stateOf(const RequestView& r, QueueFamily family)
{
    // A print status of 0x2800 has bits 11 and 13 set: shifted right by 9 it is 0x14, whose low
    // four bits give state 4, and bit 13 says it is held. Read as another family, the same word
    // would give state 0 and not held.
    return family == QueueFamily::Print ? (r.status() >> 9) & 0xF : r.status() & 0xF;
}
bool holdBitOf(const RequestView& r, QueueFamily family)
{
    return ((r.status() >> (family == QueueFamily::Print ? 13 : 4)) & 1) != 0;
}

bool documentRequestPasses(const RequestView& r, QueueFamily family, const DocRequestFilter& f)
{
    // This test comes before the mode and applies to each of them. A request passes when it has no
    // due time or when its due time lies before the present second; one due now or later is
    // dropped.
    if (f.lDueOnly != 0 && r.dueTime() != 0 && r.dueTime() >= static_cast<LONG>(std::time(nullptr)))
        return false;
    const DWORD state = stateOf(r, family);
    const bool held = holdBitOf(r, family);
    // Mode 0 takes states 4 and up that are not held, and mode 4 takes states below 4 that are
    // held. Work-in-progress requests pass mode 4 whatever their state. A mode without a case here
    // filters nothing.
    switch (f.lMode) {
    case 0: return state >= 4 && !held;
    case 1: return state == f.dwState;
    case 2: return equalNoCase(r.keyText(), fieldText(f.achText));
    case 4: return family == QueueFamily::Wip || (state < 4 && held);
    default: return true;
    }
}

bool alarmPasses(const RequestView& r, const AlarmFilter& f)
{
    const LONG type = r.word(1020);
    // Alarm text is compared exactly, with case, whereas the document and hold requests compare
    // their key text without regard to case.
    const bool sameText = r.textAt(952, 65) == fieldText(f.achText);
    // An object matches only when both of its numbers and its name agree. Mode 7 further demands
    // the same text.
    const bool sameObject = r.word(1024) == f.lType && r.word(1028) == f.lObjKind &&
                            r.textAt(1032, 65) == fieldText(f.achObjName);
    switch (f.lMode) {
    case 0: return type == 1;
    case 1: return (r.status() & 0xF) == f.dwState;
    case 2: return sameText;
    case 3: return type == f.lWordA;
    case 6: return sameObject;
    case 7: return sameText && sameObject;
    default: return true;
    }
}

// Where the process and approval requests keep the fields compared.
struct NumberedPlaces {
    // Byte offsets into the stored request. The text lies directly behind the number, and object
    // is the start of a group: the kind word, then a name of 257 bytes, then a sub-name of 65.
    std::size_t number, text, type, object;
};
constexpr NumberedPlaces kApprovalPlaces{952, 956, 1216, 1220};
constexpr NumberedPlaces kProcessPlaces{956, 960, 1804, 1808};
constexpr std::size_t kProcessNumber2 = 1220;
constexpr std::size_t kProcessText2 = 1224;

bool numberedPasses(const RequestView& r, bool process, const NumberedFilter& f)
{
    const NumberedPlaces& at = process ? kProcessPlaces : kApprovalPlaces;
    const LONG type = r.word(at.type);
    const bool sameNumber = r.word(at.number) == f.lNumber;
    const bool sameState = (r.status() & 0xF) == f.dwState;
    switch (f.lMode) {
    // The type that mode 0 asks for differs by request: 1 for process requests, 0 for approval
    // requests.
    case 0: return type == (process ? 1 : 0);
    case 1: return sameState;
    case 2: return sameNumber && equalNoCase(r.textAt(at.text, 257), fieldText(f.achText2));
    case 3: return type == f.lType;
    case 5:
        // Compares the same two filter fields as mode 2, but with the second number and text,
        // which only process requests have, and with case. For an approval request this mode
        // matches nothing.
        return process && r.word(kProcessNumber2) == f.lNumber && r.textAt(kProcessText2, 65) == fieldText(f.achText2);
    case 6: {
        // An empty sub-name in the filter matches whatever sub-name the request has. The places
        // follow from the group start: the name is at +4 and the sub-name at +4 + 257 = +261, so
        // an approval request has them at 1224 and 1481.
        const std::string subName = fieldText(f.achObjSubName);
        return r.word(at.object) == f.lObjKind && r.textAt(at.object + 4, 257) == fieldText(f.achObjName) &&
               (subName.empty() || r.textAt(at.object + 261, 65) == subName);
    }
    case 7: return sameNumber;
    case 8: return sameNumber && type == f.lType;
    case 9: return sameNumber && sameState;
    default: return true;
    }
}

// The two texts stand back to back, 1208 + 65 = 1273, and the second ends at 1338, two bytes
// before the hold type.
constexpr std::size_t kHoldTypeAt = 1340;
constexpr std::size_t kHoldText4At = 1208;
constexpr std::size_t kHoldText5At = 1273;

bool holdPasses(const RequestView& r, const HoldFilter& f)
{
    switch (f.lMode) {
    case 1: return (r.status() & 0xF) == f.dwState;
    case 2: return equalNoCase(r.keyText(), fieldText(f.achText));
    case 4: {
        DocId id = r.document();
        return vyxdmobj_DocIdsAreSame(&id, &f.document) != 0;
    }
    case 7: {
        // The hold type decides which of the two stored texts is compared. A request of another
        // type is rejected before its text is looked at, so the filter text is matched only
        // against the text of its own type.
        const LONG holdType = r.word(kHoldTypeAt);
        return holdType == f.lHoldType &&
               r.textAt(holdType == kHoldTypeText4 ? kHoldText4At : kHoldText5At, 65) == fieldText(f.achHoldText);
    }
    default: return true;
    }
}

bool requestPasses(const RequestView& r, const QueueKind& q, const CfgSearchRecord& s)
{
    switch (q.family) {
    case QueueFamily::Document:
    case QueueFamily::Print:
    case QueueFamily::Wip: return documentRequestPasses(r, q.family, filterOf<DocRequestFilter>(s));
    case QueueFamily::Alarm: return alarmPasses(r, filterOf<AlarmFilter>(s));
    case QueueFamily::Approval: return numberedPasses(r, false, filterOf<NumberedFilter>(s));
    case QueueFamily::Process: return numberedPasses(r, true, filterOf<NumberedFilter>(s));
    case QueueFamily::Hold: return holdPasses(r, filterOf<HoldFilter>(s));
    }
    // Reached only by a family without a case above. Such a queue would return no entries, so a
    // new family needs a case here and one in fillSummary.
    return false;
}

template <class Summary>
Summary* summaryAt(BYTE* slot)
{
    return reinterpret_cast<Summary*>(slot);
}

// Copies one accepted request into its list entry. Everything is copied by value, so the entry
// does not depend on the request's DataObj afterwards. Bytes not assigned here, such as the
// reserved ones and the tail of the longer print entries, keep what the list creation left in
// them.
void fillSummary(BYTE* slot, const RequestView& r, const QueueKind& q)
{
    switch (q.family) {
    case QueueFamily::Document:
    case QueueFamily::Print:
    case QueueFamily::Wip: {
        auto* e = summaryAt<DocRequestSummary>(slot);
        storeText(e->achKeyText, r.keyText());
        storeText(e->achShortId, r.shortId());
        e->lTime = r.time();
        e->lDueTime = r.dueTime();
        e->dwStatus = r.status();
        e->dwWord = q.family == QueueFamily::Wip ? r.status() : 0;
        e->document = r.document();
        storeText(e->achText2, r.secondText());
        return;
    }
    case QueueFamily::Alarm: {
        auto* e = summaryAt<AlarmSummary>(slot);
        // The whole status word is passed on, although the filter compares only its low four bits
        // as the state; a reader of the summary has to mask it. Approval and process summaries do
        // the same.
        e->dwState = r.status();
        e->lTime = r.time();
        e->lDueTime = r.dueTime();
        storeText(e->achShortId, r.shortId());
        e->lType = r.word(1020);
        storeText(e->achText, r.textAt(952, 65));
        e->lObjNumber1 = r.word(1024);
        e->lObjNumber2 = r.word(1028);
        storeText(e->achObjName, r.textAt(1032, 65));
        storeText(e->achText2, r.textAt(9098, 65));
        return;
    }
    case QueueFamily::Approval: {
        auto* e = summaryAt<ApprovalSummary>(slot);
        e->dwState = r.status();
        e->lTime = r.time();
        e->lDueTime = r.dueTime();
        storeText(e->achShortId, r.shortId());
        e->lType = r.word(kApprovalPlaces.type);
        e->lNumber = r.word(kApprovalPlaces.number);
        storeText(e->achText, r.textAt(kApprovalPlaces.text, 257));
        storeText(e->achText2, r.textAt(9547, 65));
        return;
    }
    case QueueFamily::Process: {
        // This summary has no due-time field, so its number sits at offset 8, where the alarm and
        // approval summaries keep the due time.
        auto* e = summaryAt<ProcessSummary>(slot);
        e->dwState = r.status();
        e->lTime = r.time();
        e->lNumber = r.word(kProcessPlaces.number);
        storeText(e->achText, r.textAt(kProcessPlaces.text, 257));
        storeText(e->achShortId, r.shortId());
        e->lType = r.word(kProcessPlaces.type);
        e->lNumber2 = r.word(kProcessNumber2);
        storeText(e->achText2, r.textAt(kProcessText2, 65));
        storeText(e->achText3, r.textAt(10135, 65));
        return;
    }
    case QueueFamily::Hold: {
        auto* e = summaryAt<HoldSummary>(slot);
        e->dwStatus = r.status();
        e->lTime = r.time();
        e->lDueTime = r.dueTime();
        storeText(e->achShortId, r.shortId());
        storeText(e->achKeyText, r.keyText());
        e->lHoldType = r.word(kHoldTypeAt);
        storeText(e->achText4, r.textAt(kHoldText4At, 65));
        storeText(e->achText5, r.textAt(kHoldText5At, 65));
        e->document = r.document();
        return;
    }
    }
}

}  // namespace

// Gives access to one function object that walkQueue calls with the document it has just visited,
// before it moves on to the next. It is returned by reference so that it can be assigned; while it
// is empty nothing is called. It lies outside the unnamed namespace and so can be reached from
// other translation units.
std::function<void(const Disp&)>& queueWalkHook()
{
    static std::function<void(const Disp&)> hook;
    return hook;
}

namespace {

// The document a view call answers: S_OK with none at the end of the view,
// the call's failure when it fails.
HRESULT documentOf(Disp* out, const Disp& target, const char* name, Args arguments = {})
{
    *out = Disp();
    // The output has already been emptied, so it must not be the same object as the target. It
    // also means that an old document cannot be mistaken for the answer when the call fails.
    Outcome r = invoke(target, name, std::move(arguments));
    if (FAILED(r.hr))
        return r.hr;
    if (r.value.vt == plat::VT_DISPATCH && r.value.pdispVal) {
        // The result variant keeps its own reference to the document, so another is added for the
        // Disp that out receives.
        r.value.pdispVal->AddRef();
        *out = Disp(r.value.pdispVal);
    }
    return S_OK;
}

std::string noteIdOf(const Disp& document)
{
    std::string id;
    callText(&id, document, "getNoteID");
    return id;
}

// Whether the document is still stored; a look that fails counts as stored.
bool stillStored(const Disp& document)
{
    const std::string id = noteIdOf(document);
    Disp database, again;
    // Without an id or a database the question cannot be settled. Answering "stored" makes
    // nextDocument accept the end of the view instead of starting over on a guess.
    if (id.empty() || FAILED(callObject(&database, document, "getParentDatabase")))
        return true;
    // Only a lookup that succeeds and returns no document proves the removal.
    return SUCCEEDED(documentOf(&again, database, "getDocumentByID", args(text(id)))) ? bool(again) : true;
}

// The document after current in view order. A view knows no place for a
// document that another session removed while the walk stood on it: the
// walk then goes on with the first one it has not been through, rather
// than ending there with part of the view.
HRESULT nextDocument(Disp* next, const Disp& view, const Disp& current, const std::vector<std::string>& visited)
{
    HRESULT hr = documentOf(next, view, "getNextSibling", args(object(current)));
    // No next document has two possible meanings. If the current one is still stored, the view has
    // really ended; if it is gone, the view has lost the place and the search below finds a new
    // one.
    if (FAILED(hr) || *next || stillStored(current))
        return hr;
    // The ids are searched one by one for each candidate. That cost arises only after a removal;
    // an ordinary step does not get this far.
    const auto seen = [&](const Disp& d) { return std::find(visited.begin(), visited.end(), noteIdOf(d)) != visited.end(); };
    Disp candidate;
    hr = documentOf(&candidate, view, "getFirstDocument");
    // Take a view of A, B, C and D where B disappears while the walk stands on it. The restart
    // finds A, which was visited, then C, which was not, and the walk goes on from C. If
    // everything left was visited, candidate ends up empty and so does next, which ends the walk.
    while (SUCCEEDED(hr) && candidate && seen(candidate)) {
        Disp after;
        hr = documentOf(&after, view, "getNextSibling", args(object(candidate)));
        candidate = after;
    }
    if (SUCCEEDED(hr))
        *next = candidate;
    return hr;
}

// The list entries of a queue view's top-level documents in view order,
// until the list is full or the view ends. A visit answers S_OK when it took
// the document, S_FALSE when it passed it over, and a failure that ends the
// search: a view call or a read that fails fails it with no entries, where a
// part of the list would read as the whole of it.
template <class Visit>
HRESULT walkQueue(CfgSearchRecord& s, utlVyxList* list, const Disp& view, HRESULT (*create)(utlVyxList*, DWORD),
                  Visit visit)
{
    // The total is the view's own count, taken before the filter has seen a single document. It
    // also bounds the size of the list.
    LONG total = 0;
    HRESULT hr = callLong(&total, view, "getTopLevelEntryCount");
    if (FAILED(hr))
        return hr;
    if (total <= 0) {
        s.lRunningTotal = 0;
        return S_OK;
    }
    s.lTotal = total;
    // A count-only search stops before a list is created or a document is opened, so the total it
    // reports is not narrowed by the filter.
    if (s.lCountOnly != 0)
        return S_OK;
    DWORD room = static_cast<DWORD>(total);
    // Decided from the view's size: with 40 documents and a maximum of 25, room is 25 and lMore is
    // 1 before the first document is read.
    if (s.dwMaximum != 0 && s.dwMaximum < room) {
        room = s.dwMaximum;
        s.lMore = 1;
    }
    if (FAILED(create(list, room)))
        return S_OK;   // no list: nothing found, the total stays
    DWORD filled = 0;
    std::vector<std::string> visited;
    Disp document;
    hr = documentOf(&document, view, "getFirstDocument");
    // Room limits the entries taken, not the documents visited: a document that is passed over
    // uses no slot, and the walk goes on. The same test keeps the writes inside the list when the
    // view gains documents during the walk.
    while (SUCCEEDED(hr) && document && filled < room) {
        hr = visit(document, filled);
        if (FAILED(hr))
            break;
        // The visitor writes to slot number filled, and only S_OK moves that number on. After
        // S_FALSE the next document gets the same slot, so a visitor must decide before it writes.
        if (hr == S_OK)
            ++filled;
        // Recorded whether it was taken or passed over, and before nextDocument runs; otherwise a
        // restart from the top of the view could return this document again.
        visited.push_back(noteIdOf(document));
        if (const auto& hook = queueWalkHook())
            hook(document);
        Disp next;
        hr = nextDocument(&next, view, document, visited);
        document = next;
    }
    // Entries already filled are given up together with the list, which is then reset so that the
    // caller does not hold freed storage. lRunningTotal is left as it was, because this page
    // returned nothing.
    if (FAILED(hr)) {
        vyxutil_utlVyxListFree(list, nullptr, 0);
        *list = {};
        s.lInPage = 0;
        return hr;
    }
    list->dwNumInList = filled;
    s.lInPage = static_cast<LONG>(filled);
    s.lRunningTotal += static_cast<LONG>(filled);
    return S_OK;
}

HRESULT searchQueue(CfgSearchRecord& s, const QueueKind& q, utlVyxList* list, ObjdContext* context)
{
    Disp view;
    HRESULT hr = openView(&view, kObjdQueueDatabase, q.view, context);
    if (FAILED(hr))
        return hr;
    return walkQueue(s, list, view, q.create, [&](const Disp& document, DWORD filled) -> HRESULT {
        // Owns the stored form for this one visit. The request view below borrows it, and the
        // summary has copied what it needs by the time it is released.
        DataObjPtr data;
        const HRESULT read = readRequestDocument(&data, q.kind, document);
        if (FAILED(read))
            return read;   // the document stands in the queue's view: a request the services cannot see
        const RequestView request{data.get(), q.kind};
        if (!requestPasses(request, q, s))
            return S_FALSE;
        // The slot is found in bytes with the queue's own entry size: entry 3 of a print list
        // starts at 3 * 980 = 2940.
        fillSummary(static_cast<BYTE*>(list->pArray.get()) + static_cast<std::size_t>(filled) * q.entrySize, request, q);
        return S_OK;
    });
}

// Publish configurations: each bit of the filter mode adds one comparison.
bool publishCfgPasses(const PublishCfgSummary& c, const PublishCfgFilter& f)
{
    // For example, a packed value of 0x325 has byte field 0x25 and 4-bit field 3. Mode 7 sets bits
    // 0, 1 and 2, and dwState 0x325 then matches 5, 2 and 3 in turn. Mode 0 makes no comparison,
    // so everything passes.
    const DWORD byteField = c.dwPacked & 0xFF;
    const DWORD field4 = (c.dwPacked >> 8) & 0xF;
    const DWORD field7 = (c.dwPacked >> 15) & 0x7F;
    // An upper limit and not an equality: the last number may be at most the filter's. Both are
    // compared as unsigned values.
    if ((f.dwMode & (1u << 4)) && static_cast<DWORD>(c.lLast) > f.dwLast)
        return false;
    if ((f.dwMode & (1u << 2)) && field4 != ((f.dwState >> 8) & 0xF))
        return false;
    if ((f.dwMode & (1u << 3)) && (field7 & 0x7) != ((f.dwState >> 12) & 0xF))
        return false;
    if ((f.dwMode & (1u << 0)) && (byteField & 0xF) != (f.dwState & 0xF))
        return false;
    if ((f.dwMode & (1u << 1)) && ((byteField >> 4) & 0xF) != ((f.dwState >> 4) & 0xF))
        return false;
    return true;
}

HRESULT searchPublishCfgs(CfgSearchRecord& s, utlVyxList* list, ObjdContext* context)
{
    Disp view;
    HRESULT hr = openView(&view, kObjdCfgDatabase, "VyxPublishCfgObjects", context);
    if (FAILED(hr))
        return hr;
    const PublishCfgFilter& f = filterOf<PublishCfgFilter>(s);
    return walkQueue(s, list, view, vyxdmobj_PublishCfgObjectListCreate,
                     [&](const Disp& document, DWORD filled) -> HRESULT {
        PublishCfgSummary c{};
        std::string name;
        const HRESULT read = readPublishCfgDocument(&name, &c.dwPacked, &c.lNumber, &c.lLast, document);
        if (FAILED(read))
            return read;
        storeText(c.achName, name);
        // Keeps bits 0 to 21, the 8 + 4 + 3 + 7 bits of the four fields, so that nothing above
        // them reaches the comparison or the returned entry.
        c.dwPacked &= 0x3FFFFF;
        if (!publishCfgPasses(c, f))
            return S_FALSE;
        static_cast<PublishCfgSummary*>(list->pArray.get())[filled] = c;
        return S_OK;
    });
}

// ---- Configuration links -----------------------------------------------------------------

// The path of a link search: the object headers along it and the link mode
// (0 by parent path, 1 by child path, 2 by text).
struct CfgLinkFilter {
    // Supplied by the caller and clamped to between 0 and kCfgLinkMaxNodes before it is used as a
    // length.
    LONG lCount;
    DmObjHeader aNodes[kCfgLinkMaxNodes];
    LONG lLinkMode;
};

// A configuration link in a buffer big enough for the largest object, seen either as a DmObj or as
// a CfgLink. The constructor initialises the object and the destructor frees its contents, so pass
// it by reference: a copy would free the same contents again.
struct CfgLinkRecord {
    std::vector<BYTE> bytes = std::vector<BYTE>(kDmObjLargestSize);
    DmObj* get() { return reinterpret_cast<DmObj*>(bytes.data()); }
    CfgLink* link() { return reinterpret_cast<CfgLink*>(bytes.data()); }
    CfgLinkRecord() { vyxdmobj_ObjectInitialize(get(), vyxLibTypeVelcorDoc, vyxDmObjTypeCfgLink, nullptr); }
    ~CfgLinkRecord() { vyxdmobj_ObjectFree(get()); }
    std::string key(LONG form)
    {
        char key[kDataObjNameSize] = {};
        // The form chooses which part of the link's key is built: the parent path, the child path
        // or the pattern. They all come from the path currently in the record, so aNodes and
        // lNodeCount must be set first.
        vyxdataobj_DataObjBuildKeyFromDmObj(key, get(), 0, vyxDmObjTypeCfgLink, kDataObjKeyLetter, form);
        return key;
    }
};

// The linked object of a stored link: the last header of the path its
// parent and child parts give.
bool childOfLink(DmObjHeader* child, CfgLinkRecord& search, const std::string& parent, const std::string& childPart)
{
    // The view gives only the text parts of a link, so the link is rebuilt from them. The search
    // link is converted to its stored form, its parent and child parts are replaced by those of
    // the entry, and the result is converted back, which leaves the full path in found.
    DataObjPtr data;
    DataObj* raw = nullptr;
    if (FAILED(vyxdataobj_DataObjAlloc(&raw)) || raw == nullptr)
        return false;
    data.reset(raw);
    if (FAILED(vyxdataobj_DataObjFromDmObj(data.get(), search.get(), vyxLibTypeVelcorDoc)))
        return false;
    DataObjCfgLinkView* view = cfgLinkView(data.get());
    storeText(view->achParent, parent);
    storeText(view->achChild, childPart);
    CfgLinkRecord found;
    // The constructor has already initialised this record. Its contents are freed before the
    // conversion fills it anew, and the destructor later frees what the conversion put there.
    vyxdmobj_ObjectFree(found.get());
    if (FAILED(vyxdataobj_DmObjFromDataObj(found.get(), data.get(), vyxLibTypeVelcorDoc)))
        return false;
    const CfgLink* link = found.link();
    // The count is used as an index next, so a path of 0 nodes, which would read aNodes[-1], is
    // refused along with one beyond the array. A path of 3 nodes gives aNodes[2].
    if (link->lNodeCount <= 0 || link->lNodeCount > kCfgLinkMaxNodes)
        return false;
    *child = link->aNodes[link->lNodeCount - 1];
    child->libType = vyxLibTypeVelcorDoc;
    return true;
}

// The search record's link-mode words: 2 in the first asks for the links
// that end in the path (by text), 1 in the second for the links that start
// with it (by parent path); otherwise the filter's own mode stands.
constexpr std::size_t kLinkEndWordAt = 4484;
constexpr std::size_t kLinkStartWordAt = 4488;
constexpr LONG kLinkModeByParent = 0;
constexpr LONG kLinkModeByText = 2;

LONG cfgLinkModeOf(const CfgSearchRecord& s, const CfgLinkFilter& f)
{
    // The first word is tested before the second, so when both are set the text search wins.
    // Neither word can ask for the child path; mode 1 comes only from the filter itself.
    LONG end = 0, start = 0;
    std::memcpy(&end, reinterpret_cast<const BYTE*>(&s) + kLinkEndWordAt, sizeof end);
    std::memcpy(&start, reinterpret_cast<const BYTE*>(&s) + kLinkStartWordAt, sizeof start);
    return end == 2 ? kLinkModeByText : start == 1 ? kLinkModeByParent : f.lLinkMode;
}

HRESULT searchCfgLinks(CfgSearchRecord& s, utlVyxList* list, ObjdContext* context)
{
    const CfgLinkFilter& f = filterOf<CfgLinkFilter>(s);
    // The two link-mode words belong to the same record, so the filter has to end before them;
    // otherwise a long path would be read as a mode.
    static_assert(kFilterAt + sizeof(CfgLinkFilter) <= kLinkEndWordAt);
    CfgLinkRecord search;
    search.link()->lNodeCount = std::clamp<LONG>(f.lCount, 0, kCfgLinkMaxNodes);
    // The length uses the clamped count, so the copy stays within both node arrays even when the
    // caller's count is negative or too large.
    std::memcpy(search.link()->aNodes, f.aNodes, sizeof(DmObjHeader) * static_cast<std::size_t>(search.link()->lNodeCount));
    std::vector<PartialObject> taken;
    // Used where a link is returned as its key text: the text goes into the summary and only the
    // library type is set in the header. Mode 0 returns the header of the linked object instead.
    auto takeText = [&](const std::string& keyText) {
        PartialObject p{};
        p.hdr.libType = vyxLibTypeVelcorDoc;
        storeText(reinterpret_cast<char*>(p.summary), sizeof p.summary, keyText);
        taken.push_back(p);
    };
    Disp view;
    HRESULT hr = S_OK;
    LONG count = 0;
    switch (cfgLinkModeOf(s, f)) {
    case 1:
        hr = openView(&view, kObjdCfgDatabase, "VyxCfgLinkObjectsByChildPath", context);
        if (SUCCEEDED(hr))
            hr = walkEntries(&count, view, search.key(vyxDataObjKeyChild), [&](const Disp& entry) {
                takeText(columnText(entry, 2, context));
                return true;
            });
        break;
    case 0: {
        // The level: the kind the last header of the path asks for, or any.
        const std::string level = search.key(vyxDataObjKeyPattern);
        // The pattern begins either with "%", which accepts linked objects of each kind, or with
        // the number of the kind wanted. atol reads that number up to the first character that is
        // not a digit, so the rest of the pattern does no harm.
        const bool anyLevel = !level.empty() && level.front() == '%';
        const LONG wanted = std::atol(level.c_str());
        const std::string parent = search.key(vyxDataObjKeyParent);
        hr = openView(&view, kObjdCfgDatabase, "VyxCfgLinkObjectsByParentPath", context);
        if (SUCCEEDED(hr))
            hr = walkEntries(&count, view, parent, [&](const Disp& entry) {
                // The child part starts with the kind of the linked object.
                const std::string childPart = columnText(entry, 2, context);
                if (!anyLevel && std::atol(childPart.c_str()) != wanted)
                    return true;
                PartialObject p{};
                // A link whose path cannot be rebuilt is left out of the list but stays in the
                // total, which counts view entries.
                if (childOfLink(&p.hdr, search, parent, childPart))
                    taken.push_back(p);
                return true;
            });
        break;
    }
    case 2: {
        // There is no view keyed for this search, so the stored links are walked in full and the
        // path text is looked for in both parts. It may stand at any place in them, and case
        // matters. Empty path text takes nothing, although it would be found in every string.
        const std::string wanted = search.key(vyxDataObjKeyChild);
        hr = openView(&view, kObjdCfgDatabase, kAllObjectsView, context);
        if (SUCCEEDED(hr))
            hr = walkEntries(&count, view, "VYXCfgLink%", [&](const Disp& entry) {
                const std::string parent = columnText(entry, 17, context);
                const std::string child = columnText(entry, 18, context);
                if (!wanted.empty() && (parent.find(wanted) != std::string::npos || child.find(wanted) != std::string::npos))
                    takeText(parent + kKeyJoin + child);
                return true;
            });
        break;
    }
    default:
        // An unknown link mode is not an error: the search succeeds with a total of 0 and an empty
        // list.
        return S_OK;
    }
    if (FAILED(hr))
        return hr;
    s.lTotal = count;
    if (taken.empty() || FAILED(vyxdmobj_PartialObjectListCreate(list, static_cast<DWORD>(taken.size()))))
        return S_OK;
    std::copy(taken.begin(), taken.end(), static_cast<PartialObject*>(list->pArray.get()));
    list->dwNumInList = static_cast<DWORD>(taken.size());
    s.lInPage = static_cast<LONG>(taken.size());
    return S_OK;
}

// ---- Folder links and folder access -----------------------------------------------------

constexpr std::size_t kFolderPathCountAt = 1844;
// Where the path starts in a parent path search. A folder access search reads its folder id at the
// same offset, which is possible because the search kind decides how the area is read.
constexpr std::size_t kFolderPathAt = 1848;
constexpr std::size_t kFolderChildPathAt = 1856;   // the first path entry's local id, read as a path
constexpr std::size_t kFolderChildPathSize = 257;
constexpr std::size_t kFolderSinceAt = 9168;
constexpr std::size_t kFolderAccessIdAt = 1848;
constexpr std::size_t kFolderIdPathAt = offsetof(FolderId, achLocalId) + sizeof(FolderId::achLocalId);
constexpr std::size_t kFolderIdPathSize = 257;
// The path is written as raw bytes directly behind the local id, so this checks that it cannot run
// into lLibType.
static_assert(kFolderIdPathAt + kFolderIdPathSize <= offsetof(FolderId, lLibType));

const char* recordAt(const CfgSearchRecord& s, std::size_t offset)
{
    return reinterpret_cast<const char*>(&s) + offset;
}

// The parent path key of the folder link whose path holds the search's folder ids.
std::string folderParentKey(const CfgSearchRecord& s)
{
    auto link = std::make_unique<FolderLink>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(link.get()), vyxLibTypeVelcorDoc, vyxDmObjTypeFolderLink, nullptr);
    LONG n = 0;
    std::memcpy(&n, recordAt(s, kFolderPathCountAt), sizeof n);
    // Clamped before it serves as the copy length below, as the count comes from the caller.
    link->lNodeCount = std::clamp<LONG>(n, 0, kFolderLinkMaxNodes);
    std::memcpy(link->aNodes, recordAt(s, kFolderPathAt), sizeof(FolderId) * static_cast<std::size_t>(link->lNodeCount));
    char key[kDataObjNameSize] = {};
    vyxdataobj_DataObjBuildKeyFromDmObj(key, reinterpret_cast<DmObj*>(link.get()), 0, vyxDmObjTypeFolderLink,
                                        kDataObjKeyLetter, vyxDataObjKeyPattern);
    // Frees what the link holds; the memory of the link itself belongs to the unique_ptr. The key
    // was built into a local buffer, so it outlives both.
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(link.get()));
    return key;
}

HRESULT fillFolderIds(CfgSearchRecord& s, utlVyxList* list, const Disp& entries, LONG total, ObjdContext* context)
{
    s.lTotal = total;
    if (total <= 0 || FAILED(vyxdmobj_FolderIdListCreate(list, static_cast<DWORD>(total))))
        return S_OK;
    DWORD filled = 0;
    Disp entry;
    if (SUCCEEDED(callObject(&entry, entries, "getFirstEntry")))
        while (entry && filled < static_cast<DWORD>(total)) {
            const std::string shortId = columnText(entry, 3, context);
            // An entry without a short id cannot be named to the caller, so it takes no slot.
            // lInPage can then be lower than lTotal.
            if (!shortId.empty()) {
                FolderId& id = static_cast<FolderId*>(list->pArray.get())[filled++];
                id.lLibType = vyxLibTypeVelcorDoc;
                storeText(id.achLocalId, shortId);
                storeText(reinterpret_cast<char*>(&id) + kFolderIdPathAt, kFolderIdPathSize, columnText(entry, 2, context));
            }
            Disp next;
            if (FAILED(callObject(&next, entries, "getNextEntry", args(object(entry)))))
                break;
            entry = next;
        }
    list->dwNumInList = filled;
    s.lInPage = static_cast<LONG>(filled);
    return S_OK;
}

HRESULT searchFolderLinks(CfgSearchRecord& s, utlVyxList* list, ObjdContext* context)
{
    const LONG mode = s.lSelector & kSubModeMask;
    Disp database, view, entries;
    HRESULT hr = openDatabase(&database, kObjdCfgDatabase, context);
    if (FAILED(hr))
        return hr;
    // Mode 2 asks for the links whose number field is above a given value; mode 0 looks up by
    // child path, and the remaining sub-modes look up by parent path.
    if (mode == 2) {
        LONG since = 0;
        std::memcpy(&since, recordAt(s, kFolderSinceAt), sizeof since);
        char query[64] = {};
        // A value of 500 gives the query "([VYXNumber8] > 500)". The longest number has 11
        // characters with its sign, which makes 28 in all and fits the buffer.
        std::snprintf(query, sizeof query, "([%s] > %d)", "VYXNumber8", static_cast<int>(since));
        LONG matched = 0;
        // The index is brought up to date first so that recently stored links can be found.
        // FTSearch then narrows the view itself, which is why getAllEntries must come after it and
        // returns just the matches.
        hr = callVoid(database, "updateFTIndex", args(boolean(true)));
        if (SUCCEEDED(hr))
            hr = callObject(&view, database, "getView", args(text("VyxFolderLinkObjectsByChildPath")));
        if (SUCCEEDED(hr))
            hr = callLong(&matched, view, "FTSearch", args(text(query)));
        if (SUCCEEDED(hr))
            hr = callObject(&entries, view, "getAllEntries");
    } else {
        const bool byChild = mode == 0;
        // The child path is used as the caller wrote it, while the parent path must be built from
        // the folder ids. Both are then matched exactly.
        std::string key = byChild ? fieldText(recordAt(s, kFolderChildPathAt), kFolderChildPathSize) : folderParentKey(s);
        hr = callObject(&view, database, "getView",
                        args(text(byChild ? "VyxFolderLinkObjectsByChildPath" : "VyxFolderLinkObjectsByParentPath")));
        if (SUCCEEDED(hr))
            hr = callObject(&entries, view, "getAllEntriesByKey", args(text(key), boolean(true)));
    }
    LONG total = 0;
    if (SUCCEEDED(hr))
        hr = callLong(&total, entries, "getCount");
    return FAILED(hr) ? hr : fillFolderIds(s, list, entries, total, context);
}

// The access entries of one folder: who (user or group) and with what rights.
HRESULT searchFolderAccess(CfgSearchRecord& s, utlVyxList* list, ObjdContext* context)
{
    Disp view;
    HRESULT hr = openView(&view, kObjdFolderDatabase, "VyxFolderAccessObjectsByFolderId", context);
    if (FAILED(hr))
        return hr;
    std::vector<FolderAccessEntry> taken;
    LONG count = 0;
    const std::string folder = fieldText(recordAt(s, kFolderAccessIdAt), sizeof(FolderId::achLocalId));
    Disp entries;
    hr = callObject(&entries, view, "getAllEntriesByKey", args(text(folder), boolean(true)));
    if (SUCCEEDED(hr))
        hr = callLong(&count, entries, "getCount");
    if (FAILED(hr))
        return hr;
    Disp entry;
    if (count > 0 && SUCCEEDED(callObject(&entry, entries, "getFirstEntry")))
        while (entry) {
            const std::string grantee = columnText(entry, 2, context);
            const std::size_t join = grantee.find(kKeyJoin);
            // Column 2 joins the grantee's type number and name. Both sides must be present: an
            // entry that starts or ends with the join, or lacks it, is skipped but still counted
            // in lTotal.
            if (join != std::string::npos && join > 0 && join + 1 < grantee.size()) {
                FolderAccessEntry e{};
                e.hdr.objType = std::atol(grantee.substr(0, join).c_str());
                e.hdr.libType = vyxLibTypeVelcorDoc;
                storeText(e.hdr.achName, grantee.substr(join + 1));
                // A column that cannot be read gives level 0, because atol returns 0 for empty
                // text.
                e.lLevel = std::atol(columnText(entry, 3, context).c_str());
                taken.push_back(e);
            }
            Disp next;
            if (FAILED(callObject(&next, entries, "getNextEntry", args(object(entry)))))
                break;
            entry = next;
        }
    s.lTotal = count;
    if (taken.empty() || FAILED(vyxdmobj_FolderAccessListCreate(list, static_cast<DWORD>(taken.size()))))
        return S_OK;
    std::copy(taken.begin(), taken.end(), static_cast<FolderAccessEntry*>(list->pArray.get()));
    list->dwNumInList = static_cast<DWORD>(taken.size());
    s.lInPage = static_cast<LONG>(taken.size());
    return S_OK;
}

HRESULT runCfgSearch(CfgSearchRecord& s, utlVyxList* list, ObjdContext* context)
{
    // The results of an earlier search in the same record are cleared first, so that a search that
    // stops early does not report them. lRunningTotal is left alone because it adds up over
    // successive calls.
    s.lTotal = 0;
    s.lInPage = 0;
    s.lMore = 0;
    switch (s.lSearchKind) {
    case kKindConfiguration:
        // Configuration searches compare the whole selector, while the folder searches below use
        // its low three bits as a sub-mode or, for folder access, ignore it.
        if (s.lSelector == kSelectorObjects)
            return searchObjects(s, list, context);
        // Known but without a search of its own: it succeeds with an empty list, whereas an
        // unknown selector fails.
        if (s.lSelector == kSelectorNothing)
            return S_OK;
        if (s.lSelector == kSelectorPublishCfgs)
            return searchPublishCfgs(s, list, context);
        if (const QueueKind* q = queueKindOf(s.lSelector))
            return searchQueue(s, *q, list, context);
        return s.lSelector == kSelectorLinks ? searchCfgLinks(s, list, context) : E_FAIL;
    case kKindFolderMembers:
        return searchFolderMembers(s, list, context);
    case kKindFolderLinks:
        return searchFolderLinks(s, list, context);
    case kKindFolderAccess:
        return searchFolderAccess(s, list, context);
    default:
        return E_FAIL;
    }
}

}  // namespace
}  // namespace objd

HRESULT vyxobjd_CfgSearch(DmObj* search, utlVyxList* objects, ObjdContext* context)
{
    // A null argument is refused before anything is written. After this point the list is reset,
    // and the counts of the search go back to the caller through the same record.
    if (search == nullptr || objects == nullptr || context == nullptr)
        return E_POINTER;
    *objects = {};
    auto& s = *reinterpret_cast<objd::CfgSearchRecord*>(search);
    HRESULT hr = objd::guarded([&] { return objd::runCfgSearch(s, objects, context); });
    // Headers, the other kinds of search and empty or failed results are complete as they stand.
    // Only a list of whole objects goes on, since searchObjects has filled nothing but the headers
    // of its slots.
    if (FAILED(hr) || s.lSearchKind != objd::kKindConfiguration || s.lSelector != objd::kSelectorObjects ||
        s.lResultKind != objd::kResultWhole || objects->dwNumInList == 0)
        return hr;
    // Whole objects are read in place from their documents.
    ObjectCmd request{};
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&request), vyxLibTypeVelcorDoc, vyxDmObjTypeObjectCmd, nullptr);
    request.lOperation = 2;
    // The headers already in the list tell the read which objects to fetch. Its result replaces
    // that of the search, so a failed read fails the call.
    hr = vyxobjd_ObjectListRead(&request, objects, context);
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&request));
    return hr;
}

HRESULT vyxobjd_CpDocListSearch(DmObj* search, DmObj* compound, ObjdContext* context)
{
    if (search == nullptr || compound == nullptr || context == nullptr)
        return E_POINTER;
    // The compound object is cast without a check, so the caller must pass a CpDoc. There is no
    // list to reset here; search and compound go straight to the internal function.
    return objd::guarded([&] { return objd::cpDocListSearch(search, reinterpret_cast<CpDoc*>(compound), context); });
}
