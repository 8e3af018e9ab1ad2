// core/objects/variants/kindforms.cpp — serialised forms of the kinds that own lists.
//
// Each form is the record bytes followed by the entries of the lists the
// record owns. Pointer words inside the record mean nothing to a reader: the
// writer puts zero in place of every list's element handle, and the reader
// rebuilds each list from the count it finds. Every count read is checked
// against the bytes that are left before anything is allocated for it, and
// every record read is checked to be of the kind its place requires: a
// record is freed by the kind its own first word names, so a foreign word
// would make the free work over bytes the place does not have, or release
// lists named by handle words that came with the stream.

#include "core/objects/variants/kindforms.h"

#include "core/objects/session/docprofile.h"
#include "core/objects/records/records.h"
#include "core/util/vyxutil.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace kindforms {
namespace {

const utlVyxList* listAt(const DmObj* obj, std::size_t offset)
{
    return reinterpret_cast<const utlVyxList*>(bytesOf(obj) + offset);
}
utlVyxList* listAt(DmObj* obj, std::size_t offset) { return reinterpret_cast<utlVyxList*>(bytesOf(obj) + offset); }

LONG recordSize(const DmObj* obj)
{
    const DmObjKind* row = nullptr;
    return SUCCEEDED(vyxdmobj_ObjectKindLookup(&row, obj->hdr.objType)) ? row->size : 0;
}

// A list owned by a record: where its head is, its entry size, whether the
// form repeats the head before the entries, and, for a list of embedded
// records, the kind of its entries.
struct ListForm {
    std::size_t offset;
    DWORD entrySize;
    bool head = false;
    utlVyxListFreeRoutine freeEntry = nullptr;
    LONG entryKind = vyxDmObjTypeNone;
};

void zeroRecord(DmObj* obj) { std::memset(static_cast<void*>(obj), 0, static_cast<std::size_t>(recordSize(obj))); }

void freeEmbeddedObject(void* entry) { vyxdmobj_ObjectFree(static_cast<DmObj*>(entry)); }

void listsFree(DmObj* obj, std::initializer_list<ListForm> lists)
{
    for (const auto& l : lists)
        vyxutil_utlVyxListFree(listAt(obj, l.offset), l.freeEntry, l.entrySize);
    zeroRecord(obj);
}

// Writes the record with the element handles of the given lists zeroed.
bool putRecord(DmObjStreamOut& out, const DmObj* obj, std::size_t size, std::initializer_list<std::size_t> handles)
{
    BYTE* start = out.at;
    if (!out.put(obj, size))
        return false;
    for (std::size_t offset : handles)
        std::memset(start + offset + offsetof(utlVyxList, pArray), 0, sizeof(plat::Slot<void>));
    return true;
}

// Whether an embedded record is of the kind its place holds, or still empty.
bool isRecordOf(const void* entry, LONG kind)
{
    LONG found;
    std::memcpy(&found, entry, sizeof found);
    return found == kind || found == vyxDmObjTypeNone;
}

// Reads the entries of a list whose count the caller has; the head is
// replaced by a fresh list of exactly that many entries. A list of embedded
// records whose entries are not all of its kind is refused and left empty.
HRESULT takeList(DmObjStreamIn& in, utlVyxList* list, DWORD count, const ListForm& form)
{
    *list = {};
    if (count == 0)
        return S_OK;
    if (!in.canHold(count, form.entrySize))
        return E_FAIL;
    if (FAILED(vyxutil_utlVyxListCreate(list, count, form.entrySize)))
        return E_OUTOFMEMORY;
    if (!in.take(list->pArray.get(), std::size_t{count} * form.entrySize))
        return E_FAIL;
    if (form.entryKind == vyxDmObjTypeNone)
        return S_OK;
    for (DWORD i = 0; i < count; ++i) {
        if (!isRecordOf(vyxutil_utlVyxListItem(list, i, form.entrySize), form.entryKind)) {
            vyxutil_utlVyxListFree(list, nullptr, form.entrySize);
            return E_FAIL;
        }
    }
    return S_OK;
}

} // namespace

DWORD flatListSize(const utlVyxList* list, DWORD entrySize) { return 8 + list->dwNumInList * entrySize; }

HRESULT flatListWrite(DmObjStreamOut& out, const utlVyxList* list, DWORD entrySize)
{
    const DWORD count = list->dwNumInList;
    if (vyxutil_utlVyxListHeldCount(list, entrySize) < count)
        return E_FAIL;   // a count the list does not hold is not sent
    if (!out.putListHead(count))
        return E_FAIL;
    return !count || out.put(list->pArray.get(), std::size_t{count} * entrySize) ? S_OK : E_FAIL;
}

HRESULT flatListRead(utlVyxList* list, DmObjStreamIn& in, DWORD entrySize)
{
    DWORD count, ignored;
    *list = {};
    if (!in.takeLong(&count) || !in.takeLong(&ignored))
        return E_FAIL;
    return takeList(in, list, count, ListForm{0, entrySize});
}

namespace {

DWORD listsSize(const DmObj* obj, std::initializer_list<ListForm> lists)
{
    DWORD size = static_cast<DWORD>(recordSize(obj));
    for (const auto& l : lists)
        size += (l.head ? 8 : 0) + listAt(obj, l.offset)->dwNumInList * l.entrySize;
    return size;
}

HRESULT listsWrite(DmObjStreamOut& out, const DmObj* obj, std::initializer_list<ListForm> lists)
{
    BYTE* start = out.at;
    if (!out.put(obj, static_cast<std::size_t>(recordSize(obj))))
        return E_FAIL;
    for (const auto& l : lists) {
        std::memset(start + l.offset + offsetof(utlVyxList, pArray), 0, sizeof(plat::Slot<void>));
        const utlVyxList* list = listAt(obj, l.offset);
        const DWORD count = list->dwNumInList;
        if (l.head) {
            HRESULT hr = flatListWrite(out, list, l.entrySize);
            if (FAILED(hr))
                return hr;
            continue;
        }
        if (vyxutil_utlVyxListHeldCount(list, l.entrySize) < count)
            return E_FAIL;   // a count the list does not hold is not sent
        if (count && !out.put(list->pArray.get(), std::size_t{count} * l.entrySize))
            return E_FAIL;
    }
    return S_OK;
}

HRESULT listsRead(DmObj* obj, DmObjStreamIn& in, LONG kind, std::initializer_list<ListForm> lists)
{
    const DmObjKind* row = nullptr;
    if (!in.nextRecordIs({kind}) || FAILED(vyxdmobj_ObjectKindLookup(&row, kind)))
        return E_FAIL;
    const auto size = static_cast<std::size_t>(row->size);
    if (size > in.left())
        return E_FAIL;
    // The whole record is read over: it needs no clearing first.
    if (!in.take(obj, size))
        return E_FAIL;
    for (const auto& l : lists)
        listAt(obj, l.offset)->pArray = {};   // handles from elsewhere name nothing here
    for (const auto& l : lists) {
        DWORD count = listAt(obj, l.offset)->dwNumInList;
        if (l.head) {
            DWORD ignored;
            if (!in.takeLong(&count) || !in.takeLong(&ignored))
                return E_FAIL;
        }
        HRESULT hr = takeList(in, listAt(obj, l.offset), count, l);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

} // namespace

// ---------------------------------------------------------------------------
// Kinds whose form is the record and flat lists.

#define QAN_LIST_KIND(name, kind, ...)                                                              \
    DWORD name##Size(const DmObj* obj) { return listsSize(obj, {__VA_ARGS__}); }                   \
    void name##Free(DmObj* obj) { listsFree(obj, {__VA_ARGS__}); }                                 \
    HRESULT name##Write(DmObjStreamOut& out, const DmObj* obj) { return listsWrite(out, obj, {__VA_ARGS__}); } \
    HRESULT name##Read(DmObj* obj, DmObjStreamIn& in) { return listsRead(obj, in, kind, {__VA_ARGS__}); }

QAN_LIST_KIND(pluginCfg, vyxDmObjTypePluginCfg, ListForm{768, 920, true})
QAN_LIST_KIND(cvlLinkCfg, vyxDmObjTypeCvlLinkCfg, ListForm{1600, 584})
QAN_LIST_KIND(viewCfg, vyxDmObjTypeViewCfg, ListForm{3816, 396})
QAN_LIST_KIND(clientPrefs, vyxDmObjTypeClientPrefsCfg, ListForm{offsetof(ClientPrefsCfg, recentDocs), kDocIdSize},
              ListForm{offsetof(ClientPrefsCfg, favouriteDocs), kDocIdSize},
              ListForm{offsetof(ClientPrefsCfg, favouriteSearches), kDocIdSize},
              ListForm{offsetof(ClientPrefsCfg, favouritePrinters), kPartialObjSize})
QAN_LIST_KIND(wfMapCfg, vyxDmObjTypeWFMapCfg, ListForm{1608, 88}, ListForm{1616, 2592})
QAN_LIST_KIND(itemTypeCfg, vyxDmObjTypeHFItemTypeCfg,
              ListForm{1100, 1616, false, freeEmbeddedObject, vyxDmObjTypeDocPropDef})
QAN_LIST_KIND(dtdCfg, vyxDmObjTypeDTDCfg, ListForm{764, 72})
QAN_LIST_KIND(publishCfg, vyxDmObjTypePublishCfg, ListForm{1908, 932}, ListForm{1916, 932}, ListForm{1924, 8676},
              ListForm{1932, 1148})
QAN_LIST_KIND(xmlMapCfg, vyxDmObjTypeXMLMapCfg, ListForm{768, 340})

#undef QAN_LIST_KIND

// ---------------------------------------------------------------------------
// Kind 4: a compound-document node, then each child's form, depth first.

namespace {

constexpr std::size_t kChildren = 5900;
constexpr DWORD kNodeSize = 5908;

DWORD nodeSize(const DmObj* node, int depth)
{
    DWORD size = kNodeSize;
    if (depth >= kMaxTreeDepth)
        return size;
    const utlVyxList* children = listAt(node, kChildren);
    const DWORD count = vyxutil_utlVyxListHeldCount(children, kNodeSize);
    for (DWORD i = 0; i < count; ++i)
        size += nodeSize(static_cast<const DmObj*>(vyxutil_utlVyxListItem(children, i, kNodeSize)), depth + 1);
    return size;
}

HRESULT nodeWrite(DmObjStreamOut& out, const DmObj* node, int depth)
{
    if (depth > kMaxTreeDepth || !putRecord(out, node, kNodeSize, {kChildren}))
        return E_FAIL;
    const utlVyxList* children = listAt(node, kChildren);
    if (vyxutil_utlVyxListHeldCount(children, kNodeSize) < children->dwNumInList)
        return E_FAIL;
    for (DWORD i = 0; i < children->dwNumInList; ++i) {
        HRESULT hr = nodeWrite(out, static_cast<const DmObj*>(vyxutil_utlVyxListItem(children, i, kNodeSize)), depth + 1);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT nodeRead(DmObj* node, DmObjStreamIn& in, int depth)
{
    // Every node of the tree is a node: its place is freed as one.
    if (depth > kMaxTreeDepth || !in.nextRecordIs({vyxDmObjTypeCpDocLink}) || !in.take(node, kNodeSize))
        return E_FAIL;
    utlVyxList* children = listAt(node, kChildren);
    const DWORD count = children->dwNumInList;
    *children = {};
    if (count == 0)
        return S_OK;
    if (!in.canHold(count, kNodeSize))
        return E_FAIL;
    if (FAILED(vyxutil_utlVyxListCreate(children, count, kNodeSize)))
        return E_OUTOFMEMORY;
    for (DWORD i = 0; i < count; ++i) {
        HRESULT hr = nodeRead(static_cast<DmObj*>(vyxutil_utlVyxListItem(children, i, kNodeSize)), in, depth + 1);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

} // namespace

DWORD cpDocLinkSize(const DmObj* obj) { return nodeSize(obj, 0); }
void cpDocLinkFree(DmObj* obj) { listsFree(obj, {ListForm{kChildren, kNodeSize, false, freeEmbeddedObject}}); }
void cpDocLinkRelease(DmObj* obj) { vyxutil_utlVyxListFree(listAt(obj, kChildren), freeEmbeddedObject, kNodeSize); }
HRESULT cpDocLinkWrite(DmObjStreamOut& out, const DmObj* obj) { return nodeWrite(out, obj, 0); }
HRESULT cpDocLinkRead(DmObj* obj, DmObjStreamIn& in) { return nodeRead(obj, in, 0); }

// ---------------------------------------------------------------------------
// Kind 16: a controlled-vocabulary list whose values are separate texts,
// carried as one block: each value followed by 0x04, then a NUL.

namespace {

constexpr std::size_t kValues = 504;   // count at 504, array of text handles at 508
constexpr std::size_t kCvlRecordSize = 1448;
constexpr char kValueEnd = 0x04;

const plat::Slot<char>* valueSlots(const DmObj* obj)
{
    return static_cast<const plat::Slot<char>*>(listAt(obj, kValues)->pArray.get());
}

// Length L of the value block, or 0 when there is none to write.
DWORD valueBlockLength(const DmObj* obj)
{
    const utlVyxList* values = listAt(obj, kValues);
    if (values->dwNumInList == 0 || !values->pArray.get())
        return 0;
    const DWORD count = vyxutil_utlVyxListHeldCount(values, sizeof(plat::Slot<char>));
    DWORD length = 1;
    for (DWORD i = 0; i < count; ++i) {
        const char* text = valueSlots(obj)[i].get();
        length += static_cast<DWORD>((text ? std::strlen(text) : 0) + 1);
    }
    return length;
}

} // namespace

void freeValueText(void* slot) { vyxutil_utlMemFree(static_cast<plat::Slot<char>*>(slot)); }

void cvlListCfgFree(DmObj* obj) { listsFree(obj, {ListForm{kValues, sizeof(plat::Slot<char>), false, freeValueText}}); }

DWORD cvlListCfgSize(const DmObj* obj) { return kCvlRecordSize + 4 + valueBlockLength(obj); }

HRESULT cvlListCfgWrite(DmObjStreamOut& out, const DmObj* obj)
{
    if (!putRecord(out, obj, kCvlRecordSize, {kValues}))
        return E_FAIL;
    const DWORD length = valueBlockLength(obj);
    if (!out.putLong(length))
        return E_FAIL;
    if (length == 0)
        return S_OK;
    const DWORD count = vyxutil_utlVyxListHeldCount(listAt(obj, kValues), sizeof(plat::Slot<char>));
    if (count < listAt(obj, kValues)->dwNumInList)
        return E_FAIL;
    for (DWORD i = 0; i < count; ++i) {
        const char* text = valueSlots(obj)[i].get();
        if (!out.put(text ? text : "", text ? std::strlen(text) : 0) || !out.put(&kValueEnd, 1))
            return E_FAIL;
    }
    return out.put("", 1) ? S_OK : E_FAIL;
}

// The block is cut at each 0x04. An empty piece is an absent value: its slot
// stays empty and the values after it are still read, so that a list with an
// empty value in the middle keeps every value that follows.
HRESULT cvlListCfgRead(DmObj* obj, DmObjStreamIn& in)
{
    if (!in.nextRecordIs({vyxDmObjTypeCvlListCfg}) || !in.take(obj, kCvlRecordSize))
        return E_FAIL;
    utlVyxList* values = listAt(obj, kValues);
    const DWORD count = values->dwNumInList;
    values->pArray = {};
    // The writer always puts the length, also for an empty list.
    DWORD length;
    if (!in.takeLong(&length) || length > in.left())
        return E_FAIL;
    const char* block = reinterpret_cast<const char*>(in.at);
    in.at += length;
    if (count == 0 || length == 0)
        return S_OK;
    if (count >= length || block[length - 1] != '\0')
        return E_FAIL;   // every value takes at least its end mark, and the block ends in a NUL

    utlVyxList array{};
    if (FAILED(vyxutil_utlVyxListCreate(&array, count, sizeof(plat::Slot<char>))))
        return E_OUTOFMEMORY;
    auto* slots = static_cast<plat::Slot<char>*>(array.pArray.get());
    const char* piece = block;
    const char* const blockEnd = block + length - 1;   // the closing NUL
    for (DWORD i = 0; i < count && piece < blockEnd; ++i) {
        const char* mark = static_cast<const char*>(std::memchr(piece, kValueEnd, blockEnd - piece));
        const char* pieceEnd = mark ? mark : blockEnd;
        if (pieceEnd > piece) {
            void* text = nullptr;
            const DWORD n = static_cast<DWORD>(pieceEnd - piece);
            if (FAILED(vyxutil_utlMemAlloc(&text, n + 1, 1, 1))) {
                vyxutil_utlVyxListFree(&array, freeValueText, sizeof(plat::Slot<char>));
                return E_OUTOFMEMORY;
            }
            std::memcpy(text, piece, n);
            slots[i] = plat::Slot<char>::adopt(static_cast<char*>(text));
        }
        if (!mark)
            break;
        piece = mark + 1;
    }
    *values = array;
    return S_OK;
}

// ---------------------------------------------------------------------------
// Profile attributes: kind 31 and kind 73.

namespace {

constexpr DWORD kAttrSize = sizeof(ProfileAttr);
// Largest value buffer accepted from a stream; value sizes come from property
// definitions and are far smaller.
constexpr LONG kMaxValueSize = 1 << 20;

// Length of an attribute's value text, bounded by its buffer.
std::size_t valueLength(const char* value)
{
    return value ? strnlen(value, vyxutil_utlMemSize(value)) : 0;
}

} // namespace

void attrListFree(utlVyxList* list) { vyxdmobj_ProfileAttrListFree(list); }

DWORD attrListSize(const utlVyxList* list)
{
    DWORD size = 8;
    const DWORD count = vyxutil_utlVyxListHeldCount(list, kAttrSize);
    for (DWORD i = 0; i < count; ++i) {
        const auto* attr = static_cast<const ProfileAttr*>(vyxutil_utlVyxListItem(list, i, kAttrSize));
        size += kAttrSize;
        if (const char* value = attr->pchValue.get())
            size += static_cast<DWORD>(valueLength(value) + 1);
    }
    return size;
}

HRESULT attrListWrite(DmObjStreamOut& out, const utlVyxList* list)
{
    const DWORD count = list->dwNumInList;
    if (vyxutil_utlVyxListHeldCount(list, kAttrSize) < count || !out.putListHead(count))
        return E_FAIL;
    for (DWORD i = 0; i < count; ++i) {
        ProfileAttr attr;
        std::memcpy(static_cast<void*>(&attr), vyxutil_utlVyxListItem(list, i, kAttrSize), kAttrSize);
        const char* value = attr.pchValue.get();
        // The handle word tells the reader whether a value follows.
        if (!value)
            attr.pchValue = {};
        if (!out.put(&attr, kAttrSize))
            return E_FAIL;
        if (value) {
            const std::size_t n = valueLength(value);
            if (!out.put(value, n) || !out.put("", 1))
                return E_FAIL;
        }
    }
    return S_OK;
}

HRESULT attrListRead(utlVyxList* list, DmObjStreamIn& in)
{
    DWORD count, ignored;
    *list = {};
    if (!in.takeLong(&count) || !in.takeLong(&ignored))
        return E_FAIL;
    if (count == 0)
        return S_OK;
    if (!in.canHold(count, kAttrSize))
        return E_FAIL;
    if (FAILED(vyxutil_utlVyxListCreate(list, count, kAttrSize)))
        return E_OUTOFMEMORY;
    for (DWORD i = 0; i < count; ++i) {
        auto* attr = static_cast<ProfileAttr*>(vyxutil_utlVyxListItem(list, i, kAttrSize));
        if (!in.take(attr, kAttrSize))
            return E_FAIL;
        const bool hasValue = !attr->pchValue.empty();
        attr->pchValue = {};
        if (!hasValue)
            continue;
        const char* text = in.takeText();
        if (!text)
            return E_FAIL;
        const std::size_t n = std::strlen(text);
        if (attr->lValueSize < 0 || attr->lValueSize > kMaxValueSize)
            return E_FAIL;
        // The buffer always holds the value size plus one, and the text read.
        const LONG valueSize = std::max<LONG>(attr->lValueSize, static_cast<LONG>(n));
        attr->lValueSize = valueSize;
        if (FAILED(vyxutil_utlMemAlloc(&attr->pchValue, static_cast<DWORD>(valueSize) + 1, 1, 1)))
            return E_OUTOFMEMORY;
        std::memcpy(attr->pchValue.get(), text, n);
    }
    return S_OK;
}

namespace {

constexpr std::size_t kUserAttrs = offsetof(UserCfg, attributes);
constexpr std::size_t kProfileSize = 860;

constexpr std::size_t kBrixomLists[] = {offsetof(DocProfileBrixom, groups[0]), offsetof(DocProfileBrixom, groups[1]),
                                       offsetof(DocProfileBrixom, groups[2])};
constexpr std::size_t kVelcorLists[] = {offsetof(DocProfileVelcor, attributes)};
constexpr std::size_t kHoldfastLists[] = {offsetof(DocProfileHoldfast, attributes)};

} // namespace

std::span<const std::size_t> profileListOffsets(LONG libType)
{
    switch (libType) {
    case vyxLibTypeBrixomDS: return kBrixomLists;
    case vyxLibTypeVelcorDoc: return kVelcorLists;
    case vyxLibTypeHoldfastMgr: return kHoldfastLists;
    default: return {};
    }
}

void userCfgFree(DmObj* obj)
{
    attrListFree(listAt(obj, kUserAttrs));
    zeroRecord(obj);
}

void docProfileFree(DmObj* obj) { vyxdmobj_DocProfileFree(obj); }

DWORD userCfgSize(const DmObj* obj) { return sizeof(UserCfg) + attrListSize(listAt(obj, kUserAttrs)); }

HRESULT userCfgWrite(DmObjStreamOut& out, const DmObj* obj)
{
    if (!putRecord(out, obj, sizeof(UserCfg), {kUserAttrs}))
        return E_FAIL;
    return attrListWrite(out, listAt(obj, kUserAttrs));
}

HRESULT userCfgRead(DmObj* obj, DmObjStreamIn& in)
{
    if (!in.nextRecordIs({vyxDmObjTypeUserCfg}) || !in.take(obj, sizeof(UserCfg)))
        return E_FAIL;
    return attrListRead(listAt(obj, kUserAttrs), in);
}

DWORD docProfileSize(const DmObj* obj)
{
    DWORD size = kProfileSize;
    for (std::size_t offset : profileListOffsets(obj->hdr.libType))
        size += attrListSize(listAt(obj, offset));
    return size;
}

HRESULT docProfileWrite(DmObjStreamOut& out, const DmObj* obj)
{
    BYTE* start = out.at;
    if (!out.put(obj, kProfileSize))
        return E_FAIL;
    const auto lists = profileListOffsets(obj->hdr.libType);
    for (std::size_t offset : lists)
        std::memset(start + offset + offsetof(utlVyxList, pArray), 0, sizeof(plat::Slot<void>));
    for (std::size_t offset : lists) {
        HRESULT hr = attrListWrite(out, listAt(obj, offset));
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// An empty place (kind 0) of a profile list reads as a profile too.
HRESULT docProfileRead(DmObj* obj, DmObjStreamIn& in)
{
    if (!in.nextRecordIs({vyxDmObjTypeDocProfile, vyxDmObjTypeNone}) || !in.take(obj, kProfileSize))
        return E_FAIL;
    const auto lists = profileListOffsets(obj->hdr.libType);
    for (std::size_t offset : lists)
        *listAt(obj, offset) = {};
    for (std::size_t offset : lists) {
        HRESULT hr = attrListRead(listAt(obj, offset), in);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

} // namespace kindforms
