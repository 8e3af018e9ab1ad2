// server/repository/holdfast/objhf/cfgsearch.cpp — every search that is not a
// document search: configuration objects and links, the queued requests that
// the background services poll, publish configurations, and (by dispatch)
// the folder searches.
//
// A member fills a query record with criteria, fields and one sort field,
// has the query builder run it, and turns each found item into one entry of
// the caller's list. Criteria are gathered first and joined with "and"
// afterwards, so that the last one never carries a conjunction, whatever
// the state selector adds.

#include "server/repository/holdfast/objhf/querybuild.h"
#include "server/repository/holdfast/objhf/requests.h"
#include "server/repository/holdfast/objhf/search.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/queries/query.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"
#include "platform/asciitext.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <span>
#include <string>
#include <vector>

using namespace objhf;

using objhf::fields::number;
using objhf::fields::text;

namespace {

constexpr LONG kFieldCreateTime = 4;
constexpr std::size_t kRequestDocId = 500;   // the document id of the requests that carry one

// ---- Query records -------------------------------------------------------------------------

// A query record of one search, freed when the search ends.
struct Query {
    VyxQuery q{};
    ~Query() { vyxdmobj_VyxQueryFree(&q); }
};

struct Criterion {
    LONG field;
    std::string op;
    std::string value;
};

// Adds the criteria joined by "and"; the last one has no conjunction.
HRESULT addCriteria(VyxQuery* query, const std::vector<Criterion>& criteria)
{
    for (std::size_t i = 0; i < criteria.size(); ++i) {
        const Criterion& c = criteria[i];
        const char* conjunction = i + 1 < criteria.size() ? "and" : nullptr;
        HRESULT hr = vyxsearchhf_CriteriaListAddCriteria(&query->criteria, c.field, c.value.c_str(), c.op.c_str(),
                                                         conjunction, nullptr, 0, 0);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT addFields(VyxQuery* query, std::span<const LONG> fields)
{
    for (LONG field : fields) {
        HRESULT hr = vyxsearchhf_FieldListAddCfgField(&query->fields, field);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

std::string decimalText(long value) { return std::to_string(value); }

std::string itemText(LONG field, const hf::ItemPtr& item, HfConnection* connection)
{
    char value[kKeySize] = {};
    vyxobjhf_VyxObjGetPropStringValue(field, value, sizeof value, item, connection);
    return value;
}

LONG itemNumber(LONG field, const hf::ItemPtr& item, HfConnection* connection)
{
    LONG value = 0;
    vyxobjhf_VyxObjGetPropLongValue(field, &value, item, connection);
    return value;
}

// ---- Reading what a search found ------------------------------------------------------------

// readFoundItem's answer for an item deleted since the query: not listed,
// and no failure of the search.
constexpr HRESULT kFoundItemGone = S_FALSE;

// Reads one found item into its record with the kind's converter. When the
// read fails because another session deleted the item meanwhile, the record
// is freed and kFoundItemGone answered; any other failure (the item still
// stored) is the search's, the record freed as well.
HRESULT readFoundItem(HRESULT (*convert)(DmObj*, const hf::ItemPtr&, HfConnection*), DmObj* object,
                      const hf::ItemPtr& item, HfConnection* connection)
{
    if (const auto& hook = foundItemReadHook())
        hook(item);
    const HRESULT read = convert(object, item, connection);
    if (SUCCEEDED(read))
        return S_OK;
    vyxdmobj_ObjectFree(object);
    if (!stillStored(item, connection)) {
        plat::traceDetail(traceLog(), "A found item was deleted before it was read; it is not listed");
        return kFoundItemGone;
    }
    return read;
}

// A search that fails hands back no entries: a part of the list would read
// as the whole of it.
HRESULT failWithEmptyList(HRESULT failure, utlVyxList* results, StoredCount* count)
{
    vyxutil_utlVyxListFree(results, nullptr, 0);
    *results = {};
    count->n = 0;
    return failure;
}

// ---- Request searches -----------------------------------------------------------------------

enum class Family { Document, Wip, Alarm, Approval, Process, Hold };

using ListCreate = HRESULT (*)(utlVyxList*, DWORD);
using ListAdd = HRESULT (*)(utlVyxList*, const void*);
using Converter = HRESULT (*)(DmObj*, const hf::ItemPtr&, HfConnection*);

struct RequestMember {
    const char* name;
    const char* what;            // "print request" in messages
    LONG kind;
    Family family;
    bool due;
    bool dedup;
    std::span<const LONG> fields;
    ListCreate create;
    ListAdd add;
    DWORD entrySize;
    Converter convert;
};

constexpr LONG kPrintFields[] = {number(1), number(2), number(3), number(4), text(1),
                                 text(3),   text(4),   text(2),   kHfFieldTextData};
constexpr LONG kRendFields[] = {number(1), number(5), number(2), number(3), number(4),
                                text(1),   text(3),   text(4),   text(2),   kHfFieldTextData};
constexpr LONG kWipFields[] = {number(1), number(5), number(3), number(4), number(2),
                               text(1),   text(3),   text(4),   text(5),   kHfFieldTextData};
constexpr LONG kAlarmFields[] = {number(1), number(3), number(4), number(5), text(5), text(6),
                                 text(7),   text(3),   text(4),   text(2),   kHfFieldTextData};
constexpr LONG kApprovalFields[] = {number(1), number(2), number(7), number(8), number(6), number(3), number(4),
                                    number(5), text(1),   text(2),   text(9),   text(3),   text(4),   kHfFieldTextData};
constexpr LONG kProcessFields[] = {number(1), number(2), number(7), number(8), number(6), number(3),
                                   number(4), number(5), text(1),   text(2),   text(5),   text(6),
                                   text(7),   text(8),   text(9),   text(3),   text(4),   kHfFieldTextData};
constexpr LONG kHoldFields[] = {number(3), number(4), text(9), text(1), text(3), text(4), text(2), kHfFieldTextData};

const RequestMember kPrintMember{"vyxsearchhf_CfgSearchExecPrintRequest", "print request", 24, Family::Document,
                           true, true, kPrintFields, vyxdmobj_PrintRequestObjectListCreate,
                           vyxdmobj_PrintRequestObjectListAddObject, 980, vyxobjhf_PrintRequestObjReadFromVyxObj};
const RequestMember kRendMember{"vyxsearchhf_CfgSearchExecRendRequest", "rendition request", 26, Family::Document,
                          true, true, kRendFields, vyxdmobj_RendRequestObjectListCreate,
                          vyxdmobj_RendRequestObjectListAddObject, 912, vyxobjhf_RendRequestObjReadFromVyxObj};
const RequestMember kNotifyMember{"vyxsearchhf_CfgSearchExecNotifyRequest", "notification request", 29,
                            Family::Document, true, true, kPrintFields,
                            vyxdmobj_NotificationRequestObjectListCreate,
                            vyxdmobj_NotificationRequestObjectListAddObject, 912,
                            vyxobjhf_NotificationRequestObjReadFromVyxObj};
const RequestMember kPublishMember{"vyxsearchhf_CfgSearchExecPublishRequest", "publish request", 52, Family::Document,
                             true, true, kPrintFields, vyxdmobj_PublishRequestObjectListCreate,
                             vyxdmobj_PublishRequestObjectListAddObject, 912,
                             vyxobjhf_PublishRequestObjReadFromVyxObj};
const RequestMember kTxtFltMember{"vyxsearchhf_CfgSearchExecTxtFltRequest", "text filter request", 68,
                            Family::Document, true, true, kPrintFields, vyxdmobj_TxtFltRequestObjectListCreate,
                            vyxdmobj_TxtFltRequestObjectListAddObject, 912, vyxobjhf_TxtFltRequestObjReadFromVyxObj};
const RequestMember kWipMember{"vyxsearchhf_CfgSearchExecWipRequest", "WIP request", 28, Family::Wip, true, false,
                         kWipFields, vyxdmobj_WipRequestObjectListCreate, vyxdmobj_WipRequestObjectListAddObject, 912,
                         vyxobjhf_WipRequestObjReadFromVyxObj};
const RequestMember kAlarmMember{"vyxsearchhf_CfgSearchExecAlarmRequest", "alarm request", 61, Family::Alarm, false,
                           false, kAlarmFields, vyxdmobj_AlarmRequestObjectListCreate,
                           vyxdmobj_AlarmRequestObjectListAddObject, 288, vyxobjhf_AlarmRequestObjReadFromVyxObj};
const RequestMember kApprovalMember{"vyxsearchhf_CfgSearchExecApprovalRequest", "approval request", 63,
                              Family::Approval, false, false, kApprovalFields,
                              vyxdmobj_ApprovalRequestObjectListCreate, vyxdmobj_ApprovalRequestObjectListAddObject,
                              480, vyxobjhf_ApprovalRequestObjReadFromVyxObj};
const RequestMember kProcessMember{"vyxsearchhf_CfgSearchExecProcessRequest", "process request", 62, Family::Process,
                             false, false, kProcessFields, vyxdmobj_ProcessRequestObjectListCreate,
                             vyxdmobj_ProcessRequestObjectListAddObject, 484,
                             vyxobjhf_ProcessRequestObjReadFromVyxObj};
const RequestMember kHoldMember{"vyxsearchhf_CfgSearchExecHoldRequest", "hold request", 64, Family::Hold, false, false,
                          kHoldFields, vyxdmobj_HoldRequestObjectListCreate, vyxdmobj_HoldRequestObjectListAddObject,
                          920, vyxobjhf_HoldRequestObjReadFromVyxObj};

// The criteria of a state selector; none for a selector the member does not list.
std::vector<Criterion> selectorCriteria(const RequestMember& m, DmObj* search)
{
    const auto* p = searchParameters<RequestSearchParams>(search);
    const std::string status = decimalText(p->lStatus);
    const std::string keyText = textOf(p->achKeyText);
    const LONG keyField = m.family == Family::Wip ? text(5) : text(2);
    switch (m.family) {
    case Family::Document:
    case Family::Wip: {
        const LONG flagField = m.family == Family::Wip ? number(5) : number(2);
        switch (p->lState) {
        case 0: return {{number(1), ">=", "4"}, {flagField, "<>", "1"}};
        case 4:
            if (m.family == Family::Wip)
                return {};
            return {{number(1), ">=", "4"}, {flagField, "=", "1"}};
        case 3: return {{number(1), ">=", "-100"}};
        case 1: return {{number(1), "=", status}};
        case 2: return {{keyField, "=", keyText}};
        default: return {};
        }
    }
    case Family::Alarm: {
        const auto* a = searchParameters<AlarmSearchParams>(search);
        const std::vector<Criterion> texts = {
            {text(5), "=", decimalText(a->lText5)},
            {text(6), "=", decimalText(a->lText6)},
            {text(7), "=", textOf(a->achText7)}};
        switch (a->lState) {
        case 0: return {{number(1), ">=", "4"}};
        case 4: return {{number(1), ">=", "-100"}};
        case 3: return {{number(5), "=", decimalText(a->lNumber5)}};
        case 1: return {{number(1), "=", status}};
        case 2: return {{text(2), "=", keyText}};
        case 6: return texts;
        case 7: {
            std::vector<Criterion> both = {{text(2), "=", keyText}};
            both.insert(both.end(), texts.begin(), texts.end());
            return both;
        }
        default: return {};
        }
    }
    case Family::Approval:
    case Family::Process: {
        const auto* a = searchParameters<ApprovalSearchParams>(search);
        const Criterion text1{text(1), "=", decimalText(a->lText1)};
        switch (a->lState) {
        case 0:
            if (m.family == Family::Approval)
                return {{number(1), ">=", "4"}, {number(5), "<>", "0"}};
            return {{number(1), ">=", "4"}, {number(5), "=", "1"}};
        case 4: return {{number(1), ">=", "-100"}};
        case 3: return {{number(5), "=", decimalText(a->lNumber5)}};
        case 1: return {{number(1), "=", status}};
        case 6: {
            const std::string suffix = textOf(a->achPatternSuffix);
            std::string pattern = decimalText(a->lPatternNumber) + kJoin + textOf(a->achPatternText) + kJoin;
            pattern += suffix.empty() ? std::string("%") : suffix;
            return {{text(9), "like", pattern}};
        }
        case 7: return {text1};
        case 9: return {text1, {number(1), "=", status}};
        case 8: return {text1, {number(5), "=", decimalText(a->lNumber5)}};
        case 2: return {text1, {text(2), "=", textOf(a->achText2)}};
        case 5:
            if (m.family == Family::Process)
                return {{text(5), "=", decimalText(a->lText1)}, {text(6), "=", textOf(a->achText2)}};
            return {};
        default: return {};
        }
    }
    case Family::Hold: {
        const auto* h = searchParameters<HoldSearchParams>(search);
        switch (h->lState) {
        case 0:
        case 3: return {{number(4), ">=", "0"}};
        case 2: return {{text(2), "=", textOf(h->achKeyText)}};
        case 4: {
            char id[kKeySize] = {};
            vyxdmobj_DocIdGetPart(id, sizeof id, &h->document, 1);
            return {{text(1), "like", std::string("%") + id + "%"}};
        }
        case 7: {
            char owner[kKeySize + 16] = {};
            char ownerName[sizeof h->achOwnerName] = {};
            vyxutil_utlSafeStrcpy(ownerName, sizeof ownerName, h->achOwnerName);
            vyxdmobj_OwnerToString(h->lOwnerType, ownerName, owner, sizeof owner, kJoin);
            return {{text(9), "=", owner}};
        }
        default: return {};
        }
    }
    }
    return {};
}

// The one sort field that reaches the query: key text, then status, then creation.
HRESULT addRequestSort(VyxQuery* query, const RequestMember& m, DmObj* search)
{
    LONG byKey = 0, byCreation = 0, byStatus = 0;
    switch (m.family) {
    case Family::Document:
    case Family::Wip: {
        const auto* p = searchParameters<RequestSearchParams>(search);
        byKey = p->lSortByKey, byCreation = p->lSortByCreation, byStatus = p->lSortByStatus;
        break;
    }
    case Family::Alarm: {
        const auto* p = searchParameters<AlarmSearchParams>(search);
        byKey = p->lSortByKey, byCreation = p->lSortByCreation, byStatus = p->lSortByStatus;
        break;
    }
    case Family::Approval:
    case Family::Process: {
        const auto* p = searchParameters<ApprovalSearchParams>(search);
        byKey = p->lSortByKey, byCreation = p->lSortByCreation, byStatus = p->lSortByStatus;
        break;
    }
    case Family::Hold:
        byCreation = searchParameters<HoldSearchParams>(search)->lSortByCreation;
        break;
    }
    if (byKey)
        return vyxsearchhf_SortListAddCfgField(&query->sortFields, m.family == Family::Wip ? text(5) : text(2), 0);
    if (byStatus)
        return vyxsearchhf_SortListAddCfgField(&query->sortFields, number(1), 1);
    if (byCreation)
        return vyxsearchhf_SortListAddCfgField(&query->sortFields, kFieldCreateTime, 0);
    return S_OK;
}

// The queue entry of one request: texts and numbers from its item, the
// request id and (where the entry holds one) the document id from its record.
void fillHoldEntry(BYTE* slot, const DmObj* record, const hf::ItemPtr& item, HfConnection* connection)
{
    const auto* hold = reinterpret_cast<const HoldRequest*>(record);
    HoldQueueEntry entry{};
    vyxutil_utlSafeStrcpy(entry.achUser, sizeof entry.achUser, hold->achHoldText4);
    vyxutil_utlSafeStrcpy(entry.achGroup, sizeof entry.achGroup, hold->achHoldText5);
    entry.lHolderKind = hold->lHoldType;
    vyxutil_utlSafeStrcpy(entry.achHoldName, sizeof entry.achHoldName, hold->achHoldName);
    vyxutil_utlSafeStrcpy(entry.achRequestId, sizeof entry.achRequestId, record->hdr.achShortId);
    entry.lRequestTime = itemNumber(number(4), item, connection);
    entry.lDueTime = itemNumber(number(3), item, connection);
    entry.lStatus = itemNumber(number(1), item, connection);
    entry.document = hold->docId;
    std::memcpy(slot, &entry, sizeof entry);
}

void fillQueueEntry(BYTE* slot, const RequestMember& m, const DmObj* record, const hf::ItemPtr& item,
                    HfConnection* connection)
{
    if (m.family == Family::Hold) {
        fillHoldEntry(slot, record, item, connection);
        return;
    }
    QueueEntry entry{};
    const std::string key = itemText(m.family == Family::Wip ? text(5) : text(2), item, connection);
    vyxutil_utlSafeStrcpy(entry.achKeyText, sizeof entry.achKeyText, key.c_str());
    vyxutil_utlSafeStrcpy(entry.achRequestId, sizeof entry.achRequestId, record->hdr.achShortId);
    const std::string user = itemText(kHfFieldCreateUser, item, connection);
    vyxutil_utlSafeStrcpy(entry.achUser, sizeof entry.achUser, user.c_str());
    entry.lRequestTime = itemNumber(number(4), item, connection);
    entry.lDueTime = itemNumber(number(3), item, connection);
    entry.lStatus = itemNumber(number(1), item, connection);
    if (m.family == Family::Wip)
        entry.lState = itemNumber(number(2), item, connection);
    const bool withDocument = m.entrySize >= sizeof(QueueEntry);
    if (withDocument)
        std::memcpy(&entry.document, reinterpret_cast<const BYTE*>(record) + kRequestDocId, sizeof entry.document);
    std::memcpy(slot, &entry, withDocument ? sizeof entry : kQueueEntryHead);
}

HRESULT searchRequests(const RequestMember& m, DmObj* search, utlVyxList* results, HfConnection* connection)
{
    *results = {};
    SearchHead* head = searchHead(search);
    fillTypeName(head);
    Query query;
    std::vector<Criterion> criteria;
    char pattern[sizeof head->achObjTypeName + 2] = {};
    std::snprintf(pattern, sizeof pattern, "%s%c", head->achObjTypeName, '%');
    criteria.push_back({kHfFieldObjKey, "like", pattern});
    const auto* common = searchParameters<RequestSearchParams>(search);
    if (m.due && common->lDueTimeOn == 1)
        criteria.push_back({number(3), "<=", decimalText(common->lDueTime ? common->lDueTime : now())});
    const std::vector<Criterion> selected = selectorCriteria(m, search);
    criteria.insert(criteria.end(), selected.begin(), selected.end());
    HRESULT hr = addCriteria(&query.q, criteria);
    if (SUCCEEDED(hr))
        hr = addFields(&query.q, m.fields);
    if (SUCCEEDED(hr))
        hr = addRequestSort(&query.q, m, search);
    if (FAILED(hr))
        return hr;

    std::vector<hf::ItemPtr> found;
    hr = runSearchQuery(&found, search, &query.q, nullptr, "No results found", connection);
    if (FAILED(hr) || found.empty())
        return hr;
    const bool appending = m.dedup && common->lState == 4;
    const std::string failure = "Error creating " + std::string(m.what) + " object list";
    if (!appending && !createSearchList(results, found.size(), m.create, failure.c_str()))
        return hr;
    StoredCount count{results, head};
    std::vector<BYTE> record(kDmObjLargestSize);
    std::vector<BYTE> entry(m.entrySize);
    for (const auto& item : found) {
        DmObj* object = reinterpret_cast<DmObj*>(record.data());
        vyxdmobj_ObjectInitialize(object, vyxLibTypeHoldfastMgr, m.kind, nullptr);
        const HRESULT read = readFoundItem(m.convert, object, item, connection);
        if (read == kFoundItemGone)
            continue;
        if (FAILED(read)) {
            const std::string message = "Error reading " + std::string(m.what) + " object";
            OBJHF_FAIL(message.c_str());
            return failWithEmptyList(read, results, &count);
        }
        std::fill(entry.begin(), entry.end(), BYTE{0});
        fillQueueEntry(entry.data(), m, object, item, connection);
        vyxdmobj_ObjectFree(object);
        if (!appending) {
            std::memcpy(static_cast<BYTE*>(results->pArray.get()) + std::size_t{count.n} * m.entrySize, entry.data(),
                        m.entrySize);
            ++count.n;
            continue;
        }
        const auto* key = reinterpret_cast<const QueueEntry*>(entry.data())->achKeyText;
        bool present = false;
        for (DWORD i = 0; i < count.n && !present; ++i) {
            const auto* other = static_cast<const BYTE*>(results->pArray.get()) + std::size_t{i} * m.entrySize;
            present = plat::equalsIgnoringCase(reinterpret_cast<const QueueEntry*>(other)->achKeyText, key);
        }
        if (!present && SUCCEEDED(m.add(results, entry.data())))
            ++count.n;
    }
    return hr;
}

// ---- Publish configurations -----------------------------------------------------------------

HRESULT searchPublishCfg(DmObj* search, utlVyxList* results, HfConnection* connection)
{
    constexpr DWORD kHandledBits = 0x1F;
    constexpr DWORD kPublishCfgEntrySize = 80;
    *results = {};
    SearchHead* head = searchHead(search);
    fillTypeName(head);
    auto* p = searchParameters<PublishCfgSearchParams>(search);
    auto nibble = [&](unsigned shift) { return decimalText(static_cast<long>((p->dwPacked >> shift) & 0xF)); };
    std::vector<Criterion> criteria;
    criteria.push_back((p->dwMask & 0x4) ? Criterion{number(1), "=", nibble(8)} : Criterion{number(1), ">=", "4"});
    if (p->dwMask & 0x10)
        criteria.push_back({number(4), "<=", decimalText(p->lTime ? p->lTime : now())});
    if (p->dwMask & 0x2)
        criteria.push_back({number(5), "=", nibble(4)});
    if (p->dwMask & 0x1)
        criteria.push_back({number(2), "=", nibble(0)});
    if (p->dwMask & 0x8)
        criteria.push_back({number(6), "=", nibble(12)});
    p->dwMask &= ~kHandledBits;
    static constexpr LONG kFields[] = {number(3), number(4), text(3),   text(4),   number(6),
                                       kHfFieldObjName, number(2), number(5), number(7), number(1)};
    Query query;
    HRESULT hr = addCriteria(&query.q, criteria);
    if (SUCCEEDED(hr))
        hr = addFields(&query.q, kFields);
    if (SUCCEEDED(hr)) {
        if (p->lSortByName)
            hr = vyxsearchhf_SortListAddCfgField(&query.q.sortFields, kHfFieldObjName, 0);
        else if (p->lSortByStatus)
            hr = vyxsearchhf_SortListAddCfgField(&query.q.sortFields, number(1), 1);
        else if (p->lSortByCreation)
            hr = vyxsearchhf_SortListAddCfgField(&query.q.sortFields, kFieldCreateTime, 0);
    }
    if (FAILED(hr))
        return hr;
    std::vector<hf::ItemPtr> found;
    hr = runSearchQuery(&found, search, &query.q, nullptr, "No results found", connection);
    if (FAILED(hr) || found.empty() ||
        !createSearchList(results, found.size(), vyxdmobj_PublishCfgObjectListCreate,
                          "Error creating publish config object list"))
        return hr;
    StoredCount count{results, head};
    std::vector<BYTE> record(kDmObjLargestSize);
    for (const auto& item : found) {
        DmObj* object = reinterpret_cast<DmObj*>(record.data());
        vyxdmobj_ObjectInitialize(object, vyxLibTypeHoldfastMgr, vyxDmObjTypePublishCfg, nullptr);
        const HRESULT read = readFoundItem(vyxobjhf_PublishCfgObjReadFromVyxObj, object, item, connection);
        if (read == kFoundItemGone)
            continue;
        if (FAILED(read)) {
            OBJHF_FAIL("Error reading publish config object");
            return failWithEmptyList(read, results, &count);
        }
        std::memcpy(static_cast<BYTE*>(results->pArray.get()) + std::size_t{count.n} * kPublishCfgEntrySize,
                    object, offsetof(DmObjHeader, achShortId));
        vyxdmobj_ObjectFree(object);
        ++count.n;
    }
    return hr;
}

// ---- Configuration objects ------------------------------------------------------------------

HRESULT searchCfgObjects(DmObj* search, utlVyxList* results, HfConnection* connection)
{
    *results = {};
    SearchHead* head = searchHead(search);
    head->lFound = 0;
    head->lReturned = 0;
    head->lMoreResults = 0;
    fillTypeName(head);
    const auto* p = searchParameters<CfgObjectSearchParams>(search);
    if (!head->achKeyPattern[0])
        vyxdataobj_DataObjBuildKeyFromDmObj(head->achKeyPattern, nullptr, 0, head->lObjType, kDataObjKeyLetter,
                                            vyxDataObjKeyPattern);
    char itemKey[kKeySize] = {};
    char keyPattern[sizeof head->achKeyPattern] = {};
    vyxutil_utlSafeStrcpy(keyPattern, sizeof keyPattern, head->achKeyPattern);
    vyxobjhf_BuildItemKeyFromObjTypeAndKey(itemKey, sizeof itemKey, head->achObjTypeName, keyPattern);
    char escape[33] = {};
    const bool wildcard = vyxsearchhf_TranslateWildcards(itemKey, escape, sizeof escape) != 0;
    Query query;
    static constexpr LONG kFields[] = {kHfFieldObjName, number(8), text(1)};
    HRESULT hr = addCriteria(&query.q, {{kHfFieldObjKey, wildcard ? "like" : "=", itemKey}});
    if (SUCCEEDED(hr))
        hr = addFields(&query.q, kFields);
    if (SUCCEEDED(hr) && p->lSortByName)
        hr = vyxsearchhf_SortListAddCfgField(&query.q.sortFields, kHfFieldObjName, 0);
    if (FAILED(hr))
        return hr;
    // The maximum is a page: the query finds every match, this call takes
    // the page after those earlier calls went through (counted in the
    // record, which the caller sends again while more results are flagged).
    const DWORD pageSize = head->dwMaxResults;
    head->dwMaxResults = 0;
    std::vector<hf::ItemPtr> found;
    hr = runSearchQuery(&found, search, &query.q, nullptr, "No results found", connection);
    head->dwMaxResults = pageSize;
    const std::size_t first = pageSize ? std::min<std::size_t>(head->dwProcessed, found.size()) : 0;
    const std::size_t room = pageSize ? std::min<std::size_t>(found.size() - first, pageSize) : found.size();
    const bool full = head->lResultKind == 1;
    const DWORD entrySize = full ? kDmObjLargestSize : sizeof(PartialObject);
    if (FAILED(hr) || room == 0 ||
        !createSearchList(results, room, full ? vyxdmobj_ObjectListCreate : vyxdmobj_PartialObjectListCreate,
                          full ? "Error creating object list" : "Error creating partial object list"))
        return hr;
    StoredCount count{results, head};
    const std::string wantedName2 = textOf(p->achName2);
    std::size_t next = first;
    for (; next < found.size() && count.n < room; ++next) {
        const hf::ItemPtr& item = found[next];
        DmObjHeader header{};
        header.objType = head->lObjType;
        header.libType = vyxLibTypeHoldfastMgr;
        const std::string stored = itemText(kHfFieldObjName, item, connection);
        const std::size_t separator = stored.find(kKeyedTagEnd);
        const bool named2 = separator != std::string::npos;
        vyxutil_utlSafeStrcpy(header.achName, sizeof header.achName, stored.substr(0, separator).c_str());
        if (named2)
            vyxutil_utlSafeStrcpy(header.achName2, sizeof header.achName2, stored.substr(separator + 1).c_str());
        const bool keep = p->lIncludeAll == 1 ||
                          (named2 ? p->lIncludeMatching == 1 &&
                                        plat::equalsIgnoringCase(header.achName2, wantedName2)
                                  : p->lIncludeUnnamed == 1);
        if (!keep)
            continue;
        header.lStoreTime = itemNumber(number(8), item, connection);
        header.dwFlags = static_cast<DWORD>(std::strtol(itemText(text(1), item, connection).c_str(), nullptr, 10));
        BYTE* slot = static_cast<BYTE*>(results->pArray.get()) + std::size_t{count.n} * entrySize;
        if (full)
            vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(slot), vyxLibTypeHoldfastMgr, head->lObjType, nullptr);
        std::memcpy(slot, &header, sizeof header);
        ++count.n;
    }
    if (pageSize) {
        head->dwProcessed = static_cast<DWORD>(next);
        head->lMoreResults = next < found.size() ? 1 : 0;
    }
    return hr;
}

// ---- Configuration links --------------------------------------------------------------------

HRESULT searchCfgLinks(DmObj* search, utlVyxList* results, HfConnection* connection)
{
    constexpr LONG kLinkKind = 3;
    *results = {};
    SearchHead* head = searchHead(search);
    head->lFound = 0;
    head->lReturned = 0;
    head->lMoreResults = 0;
    fillTypeName(head);
    const auto* p = searchParameters<CfgLinkSearchParams>(search);
    std::vector<BYTE> linkBytes(kDmObjLargestSize);
    DmObj* link = reinterpret_cast<DmObj*>(linkBytes.data());
    vyxdmobj_ObjectInitialize(link, vyxLibTypeHoldfastMgr, kLinkKind, nullptr);
    struct FreeLink {
        DmObj* link;
        ~FreeLink() { vyxdmobj_ObjectFree(link); }
    } freeLink{link};
    auto* path = reinterpret_cast<CfgLink*>(link);
    path->lNodeCount = std::clamp<LONG>(p->lNodeCount, 0, kCfgLinkMaxNodes);
    for (LONG i = 0; i < path->lNodeCount; ++i)
        std::memcpy(&path->aNodes[i], &p->aNodes[i], sizeof(DmObjHeader));
    auto linkKey = [&](LONG mode) {
        char key[kDataObjNameSize] = {};
        vyxdataobj_DataObjBuildKeyFromDmObj(key, link, 0, kLinkKind, kDataObjKeyLetter, mode);
        return std::string(key);
    };
    auto itemKeyOf = [&](const std::string& key) {
        char itemKey[kKeySize] = {};
        vyxobjhf_BuildItemKeyFromObjTypeAndKey(itemKey, sizeof itemKey, head->achObjTypeName, key.c_str());
        return std::string(itemKey);
    };
    auto allOfType = [&] {
        char pattern[kDataObjNameSize] = {};
        vyxdataobj_DataObjBuildKeyFromDmObj(pattern, nullptr, 0, head->lObjType, kDataObjKeyLetter,
                                            vyxDataObjKeyPattern);
        return itemKeyOf(pattern);
    };
    std::vector<Criterion> criteria;
    switch (p->lMode) {
    case 0:
        criteria = {{kHfFieldObjKey, "like", itemKeyOf(linkKey(vyxDataObjKeyFullToo)) + kKeyedTagEnd + '%'},
                    {text(1), "=", linkKey(vyxDataObjKeyParent)},
                    {text(2), "like", linkKey(vyxDataObjKeyPattern)}};
        break;
    case 1:
        criteria = {{kHfFieldObjKey, "like", allOfType()}, {text(2), "=", linkKey(vyxDataObjKeyChild)}};
        break;
    default:
        criteria = {{kHfFieldObjKey, "like", allOfType()}, {kHfFieldObjKey, "like", linkKey(vyxDataObjKeyChild)}};
        break;
    }
    static constexpr LONG kFields[] = {text(1), text(2)};
    Query query;
    HRESULT hr = addCriteria(&query.q, criteria);
    if (SUCCEEDED(hr))
        hr = addFields(&query.q, kFields);
    if (SUCCEEDED(hr) && p->lSortFlag)
        hr = vyxsearchhf_SortListAddCfgField(&query.q.sortFields, text(2), 0);
    if (FAILED(hr))
        return hr;
    std::vector<hf::ItemPtr> found;
    hr = runSearchQuery(&found, search, &query.q, nullptr, "No results found", connection);
    if (FAILED(hr) || found.empty() ||
        !createSearchList(results, found.size(), vyxdmobj_PartialObjectListCreate,
                          "Error creating partial object list"))
        return hr;
    StoredCount count{results, head};
    auto* entries = static_cast<PartialObject*>(results->pArray.get());
    for (const auto& item : found) {
        char parent[kKeySize] = {};
        char child[kKeySize] = {};
        HRESULT read = vyxobjhf_VyxObjGetPropStringValue(text(1), parent, sizeof parent, item, connection);
        const char* failing = "VYXText1";
        if (SUCCEEDED(read)) {
            read = vyxobjhf_VyxObjGetPropStringValue(text(2), child, sizeof child, item, connection);
            failing = "VYXText2";
        }
        if (FAILED(read)) {
            plat::tracef(traceLog(), plat::kTraceError, "Error getting value for property: %s", failing);
            return read;
        }
        PartialObject& entry = entries[count.n];
        if (p->lMode == 0) {
            // The child of the stored link is the last object of its path.
            DataObjPtr data = newDataObj();
            std::vector<BYTE> parsed(kDmObjLargestSize);
            DmObj* parsedLink = reinterpret_cast<DmObj*>(parsed.data());
            bool ok = data && SUCCEEDED(vyxdataobj_DataObjFromDmObj(data.get(), link, vyxLibTypeHoldfastMgr));
            if (ok) {
                DataObjCfgLinkView* view = cfgLinkView(data.get());
                vyxutil_utlSafeStrcpy(view->achParent, sizeof view->achParent, parent);
                vyxutil_utlSafeStrcpy(view->achChild, sizeof view->achChild, child);
                ok = SUCCEEDED(vyxdataobj_DmObjFromDataObj(parsedLink, data.get(), vyxLibTypeHoldfastMgr));
            }
            const auto* form = reinterpret_cast<const CfgLink*>(parsedLink);
            if (ok && form->lNodeCount > 0 && form->lNodeCount <= kCfgLinkMaxNodes)
                std::memcpy(&entry.hdr, &form->aNodes[form->lNodeCount - 1], sizeof entry.hdr);
            vyxdmobj_ObjectFree(parsedLink);
        } else {
            entry.hdr.libType = vyxLibTypeHoldfastMgr;
            const std::string summary =
                p->lMode == 1 ? std::string(parent) : std::string(parent) + kKeyedTagEnd + child;
            vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(entry.summary), sizeof entry.summary, summary.c_str());
        }
        ++count.n;
    }
    return hr;
}

// ---- Dispatch -------------------------------------------------------------------------------

using Member = HRESULT (*)(DmObj*, utlVyxList*, HfConnection*);

HRESULT runRequests(const RequestMember& m, DmObj* search, utlVyxList* results, HfConnection* connection)
{
    return runSearchMember(m.name, search, results, connection,
                     [&] { return searchRequests(m, search, results, connection); });
}

}  // namespace

#define OBJHF_REQUEST_SEARCH(name, member)                                               \
    HRESULT name(DmObj* search, utlVyxList* results, HfConnection* connection)           \
    {                                                                                    \
        return runRequests(member, search, results, connection);                        \
    }
OBJHF_REQUEST_SEARCH(vyxsearchhf_CfgSearchExecPrintRequest, kPrintMember)
OBJHF_REQUEST_SEARCH(vyxsearchhf_CfgSearchExecRendRequest, kRendMember)
OBJHF_REQUEST_SEARCH(vyxsearchhf_CfgSearchExecAlarmRequest, kAlarmMember)
OBJHF_REQUEST_SEARCH(vyxsearchhf_CfgSearchExecApprovalRequest, kApprovalMember)
OBJHF_REQUEST_SEARCH(vyxsearchhf_CfgSearchExecProcessRequest, kProcessMember)
OBJHF_REQUEST_SEARCH(vyxsearchhf_CfgSearchExecHoldRequest, kHoldMember)
OBJHF_REQUEST_SEARCH(vyxsearchhf_CfgSearchExecPublishRequest, kPublishMember)
OBJHF_REQUEST_SEARCH(vyxsearchhf_CfgSearchExecWipRequest, kWipMember)
OBJHF_REQUEST_SEARCH(vyxsearchhf_CfgSearchExecNotifyRequest, kNotifyMember)
OBJHF_REQUEST_SEARCH(vyxsearchhf_CfgSearchExecTxtFltRequest, kTxtFltMember)
#undef OBJHF_REQUEST_SEARCH

HRESULT vyxsearchhf_CfgSearchExecPublishCfg(DmObj* search, utlVyxList* results, HfConnection* connection)
{
    return runSearchMember("vyxsearchhf_CfgSearchExecPublishCfgRequest", search, results, connection,
                     [&] { return searchPublishCfg(search, results, connection); });
}

HRESULT vyxsearchhf_CfgSearchExecCfg(DmObj* search, utlVyxList* results, HfConnection* connection)
{
    return runSearchMember("vyxsearchhf_CfgSearchExecCfg", search, results, connection,
                     [&] { return searchCfgObjects(search, results, connection); });
}

HRESULT vyxsearchhf_CfgSearchExecCfgLink(DmObj* search, utlVyxList* results, HfConnection* connection)
{
    return runSearchMember("vyxsearchhf_CfgSearchExecCfgLink", search, results, connection,
                     [&] { return searchCfgLinks(search, results, connection); });
}

HRESULT vyxsearchhf_CfgSearchExecLifeCycle(DmObj*, utlVyxList*, HfConnection*)
{
    return S_OK;
}

HRESULT vyxsearchhf_CfgSearchExec(DmObj* search, utlVyxList* results, HfConnection* connection)
{
    static constexpr Member kByCfgKind[] = {
        vyxsearchhf_CfgSearchExecCfg,           vyxsearchhf_CfgSearchExecCfgLink,
        vyxsearchhf_CfgSearchExecPrintRequest,  vyxsearchhf_CfgSearchExecRendRequest,
        vyxsearchhf_CfgSearchExecAlarmRequest,  vyxsearchhf_CfgSearchExecApprovalRequest,
        vyxsearchhf_CfgSearchExecProcessRequest, vyxsearchhf_CfgSearchExecHoldRequest,
        vyxsearchhf_CfgSearchExecPublishRequest, vyxsearchhf_CfgSearchExecPublishCfg,
        vyxsearchhf_CfgSearchExecWipRequest,    vyxsearchhf_CfgSearchExecNotifyRequest,
        vyxsearchhf_CfgSearchExecLifeCycle,     vyxsearchhf_CfgSearchExecTxtFltRequest,
    };
    if (!search)
        return E_INVALIDARG;
    const SearchHead* head = searchHead(search);
    Member member = nullptr;
    switch (head->lSearchKind) {
    case kSearchKindConfiguration:
        if (head->lSearchMode >= 0 && head->lSearchMode < static_cast<LONG>(std::size(kByCfgKind)))
            member = kByCfgKind[head->lSearchMode];
        break;
    case kSearchKindFolders: member = vyxsearchhf_CfgSearchExecFolders; break;
    case kSearchKindFolderAccess: member = vyxsearchhf_CfgSearchExecFolderAccess; break;
    case kSearchKindFolderMembers: member = vyxsearchhf_CfgSearchExecFolderMembers; break;
    default: break;
    }
    const HRESULT hr = member ? member(search, results, connection) : E_FAIL;
    plat::tracef(traceLog(), plat::kTraceDetail, "Return: %d", static_cast<int>(hr));
    return hr;
}
