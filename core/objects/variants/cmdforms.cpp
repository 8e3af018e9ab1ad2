// core/objects/variants/cmdforms.cpp — serialised forms and free functions of the
// command record (kind 76), the search record (kind 77) and the document
// command record (kind 78).
//
// A command record carries attached blocks by slot; its form is the record,
// then the form of each attached block in slot order. A slot word in the
// stream only says whether a block's form follows: it is never looked up.
// The reader reads an attached form into the block that the caller's record
// already holds in that slot (a record of the same kind, with a block of the
// right size from vyxutil_utlMemAlloc), and otherwise reads it into a
// temporary block that it frees again, so that the data is skipped.

#include "core/objects/variants/kindforms.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/session/searchresults.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/vyxutil.h"

#include <cstring>
#include <span>

namespace kindforms {
namespace {

// ---------------------------------------------------------------------------
// Kind 77.

constexpr DWORD kSearchSize = sizeof(VyxSearch);
constexpr DWORD kCriteriaSize = sizeof(VyxCriteria);

const VyxSearch* asSearch(const void* p) { return static_cast<const VyxSearch*>(p); }
VyxSearch* asSearch(void* p) { return static_cast<VyxSearch*>(p); }

// ---------------------------------------------------------------------------
// The external file tree: a 3504-byte node whose child list (at 804) holds
// nodes of the same kind; the form is the node, then each child's form.

const utlVyxList* fileChildren(const void* node)
{
    return reinterpret_cast<const utlVyxList*>(static_cast<const BYTE*>(node) + kExternalFileChildList);
}
utlVyxList* fileChildren(void* node)
{
    return reinterpret_cast<utlVyxList*>(static_cast<BYTE*>(node) + kExternalFileChildList);
}

DWORD fileTreeSize(const void* node, int depth)
{
    DWORD size = kExternalFileSize;
    if (depth >= kMaxTreeDepth)
        return size;
    const DWORD count = vyxutil_utlVyxListHeldCount(fileChildren(node), kExternalFileSize);
    for (DWORD i = 0; i < count; ++i)
        size += fileTreeSize(vyxutil_utlVyxListItem(fileChildren(node), i, kExternalFileSize), depth + 1);
    return size;
}

HRESULT fileTreeWrite(DmObjStreamOut& out, const void* node, int depth)
{
    BYTE* start = out.at;
    if (depth > kMaxTreeDepth || !out.put(node, kExternalFileSize))
        return E_FAIL;
    std::memset(start + kExternalFileChildList + offsetof(utlVyxList, pArray), 0, sizeof(plat::Slot<void>));
    const utlVyxList* children = fileChildren(node);
    if (vyxutil_utlVyxListHeldCount(children, kExternalFileSize) < children->dwNumInList)
        return E_FAIL;
    for (DWORD i = 0; i < children->dwNumInList; ++i) {
        HRESULT hr = fileTreeWrite(out, vyxutil_utlVyxListItem(children, i, kExternalFileSize), depth + 1);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT fileTreeRead(void* node, DmObjStreamIn& in, int depth)
{
    if (depth > kMaxTreeDepth || !in.take(node, kExternalFileSize))
        return E_FAIL;
    utlVyxList* children = fileChildren(node);
    const DWORD count = children->dwNumInList;
    *children = {};
    if (count == 0)
        return S_OK;
    if (!in.canHold(count, kExternalFileSize))
        return E_FAIL;
    if (FAILED(vyxdmobj_ExternalFileListCreate(children, count)))
        return E_OUTOFMEMORY;
    for (DWORD i = 0; i < count; ++i) {
        HRESULT hr = fileTreeRead(vyxutil_utlVyxListItem(children, i, kExternalFileSize), in, depth + 1);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// ---------------------------------------------------------------------------
// Attached blocks: what each slot holds and how its form is made.

template <class T>
plat::Slot<T> slotAt(const BYTE* word)
{
    std::uint32_t id;
    std::memcpy(&id, word, sizeof id);
    return plat::Slot<T>::fromId(id);
}

template <class T>
void* blockAt(const BYTE* word) { return slotAt<T>(word).get(); }

template <class T>
HRESULT allocAt(BYTE* word, DWORD size)
{
    plat::Slot<T> slot;
    HRESULT hr = vyxutil_utlMemAlloc(&slot, 1, 1, size);
    const std::uint32_t id = slot.id();
    std::memcpy(word, &id, sizeof id);
    return hr;
}

template <class T>
void releaseAt(BYTE* word)
{
    plat::Slot<T> slot = slotAt<T>(word);
    vyxutil_utlMemFree(&slot);
    std::memset(word, 0, sizeof(std::uint32_t));
}

struct Attachment {
    std::size_t offset;   // of the slot in the record
    DWORD blockSize;
    void* (*block)(const BYTE* word);
    HRESULT (*alloc)(BYTE* word, DWORD size);
    void (*release)(BYTE* word);
    DWORD (*size)(const void* block);
    HRESULT (*write)(DmObjStreamOut& out, const void* block);
    HRESULT (*read)(void* block, DmObjStreamIn& in);   // into an empty, zeroed block
    void (*empty)(void* block);                        // frees what the block owns and zeroes it
};

template <class T>
constexpr Attachment attachment(std::size_t offset, DWORD blockSize, DWORD (*size)(const void*),
                                HRESULT (*write)(DmObjStreamOut&, const void*), HRESULT (*read)(void*, DmObjStreamIn&),
                                void (*empty)(void*))
{
    return {offset, blockSize, blockAt<T>, allocAt<T>, releaseAt<T>, size, write, read, empty};
}

const DmObj* asObj(const void* p) { return static_cast<const DmObj*>(p); }
DmObj* asObj(void* p) { return static_cast<DmObj*>(p); }

// Compound-document tree.
DWORD treeSize(const void* b) { return cpDocLinkSize(asObj(b)); }
HRESULT treeWrite(DmObjStreamOut& out, const void* b) { return cpDocLinkWrite(out, asObj(b)); }
HRESULT treeRead(void* b, DmObjStreamIn& in) { return cpDocLinkRead(asObj(b), in); }
void treeEmpty(void* b)
{
    cpDocLinkRelease(asObj(b));
    std::memset(b, 0, sizeof(CpDoc));   // the whole block, whatever kind its word names
}

// The 376-byte block, moved as bytes.
DWORD bytesSize(const void*) { return kCmdBlockSize; }
HRESULT bytesWrite(DmObjStreamOut& out, const void* b) { return out.put(b, kCmdBlockSize) ? S_OK : E_FAIL; }
HRESULT bytesRead(void* b, DmObjStreamIn& in) { return in.take(b, kCmdBlockSize) ? S_OK : E_FAIL; }
void bytesEmpty(void* b) { std::memset(b, 0, kCmdBlockSize); }

// External file tree.
DWORD filesSize(const void* b) { return fileTreeSize(b, 0); }
HRESULT filesWrite(DmObjStreamOut& out, const void* b) { return fileTreeWrite(out, b, 0); }
HRESULT filesRead(void* b, DmObjStreamIn& in) { return fileTreeRead(b, in, 0); }
void filesEmpty(void* b)
{
    vyxdmobj_ExternalFileListFree(fileChildren(b));
    std::memset(b, 0, kExternalFileSize);
}

// Document profile.
DWORD profileSize(const void* b) { return docProfileSize(asObj(b)); }
HRESULT profileWrite(DmObjStreamOut& out, const void* b) { return docProfileWrite(out, asObj(b)); }
HRESULT profileRead(void* b, DmObjStreamIn& in) { return docProfileRead(asObj(b), in); }
void profileEmpty(void* b) { vyxdmobj_DocProfileFree(asObj(b)); }

// Security and folder action lists: a list head in the block.
template <DWORD EntrySize>
DWORD listSize(const void* b) { return flatListSize(static_cast<const utlVyxList*>(b), EntrySize); }
template <DWORD EntrySize>
HRESULT listWrite(DmObjStreamOut& out, const void* b)
{
    return flatListWrite(out, static_cast<const utlVyxList*>(b), EntrySize);
}
template <DWORD EntrySize>
HRESULT listRead(void* b, DmObjStreamIn& in) { return flatListRead(static_cast<utlVyxList*>(b), in, EntrySize); }
void securityEmpty(void* b)
{
    vyxdmobj_SecurityListFree(static_cast<utlVyxList*>(b));
    *static_cast<utlVyxList*>(b) = {};
}
void actionsEmpty(void* b)
{
    vyxdmobj_FolderActionListFree(static_cast<utlVyxList*>(b));
    *static_cast<utlVyxList*>(b) = {};
}

// Search record.
DWORD searchSize(const void* b) { return vyxSearchSize(asObj(b)); }
HRESULT searchWrite(DmObjStreamOut& out, const void* b) { return vyxSearchWrite(out, asObj(b)); }
HRESULT searchRead(void* b, DmObjStreamIn& in) { return vyxSearchRead(asObj(b), in); }
void searchEmpty(void* b)
{
    vyxSearchFree(asObj(b));
    std::memset(b, 0, kSearchSize);
}

// Result set. A set too large for a form is written as nothing, which fails.
DWORD resultsSize(const void* b)
{
    const std::uint64_t size = searchresults::formSize(static_cast<const DocSearchResults*>(b));
    return size > UINT32_MAX / 2 ? 0 : static_cast<DWORD>(size);
}
HRESULT resultsWrite(DmObjStreamOut& out, const void* b)
{
    const auto* results = static_cast<const DocSearchResults*>(b);
    return searchresults::formSize(results) ? searchresults::writeForm(out, results) : E_FAIL;
}
HRESULT resultsRead(void* b, DmObjStreamIn& in) { return searchresults::readForm(static_cast<DocSearchResults*>(b), in); }
void resultsEmpty(void* b) { vyxdmobj_DocSearchResultsFree(static_cast<DocSearchResults*>(b)); }

constexpr Attachment kCmdAttachments[] = {
    attachment<DmObj>(offsetof(DmCmd, pCpDoc), sizeof(CpDoc), treeSize, treeWrite, treeRead, treeEmpty),
    attachment<BYTE>(offsetof(DmCmd, pBlock), kCmdBlockSize, bytesSize, bytesWrite, bytesRead, bytesEmpty),
    attachment<BYTE>(offsetof(DmCmd, pExternalFiles), kExternalFileSize, filesSize, filesWrite, filesRead, filesEmpty),
    attachment<DmObj>(offsetof(DmCmd, pProfile), sizeof(DocProfile), profileSize, profileWrite, profileRead, profileEmpty),
    attachment<utlVyxList>(offsetof(DmCmd, pSecurity), sizeof(utlVyxList), listSize<sizeof(AccessEntry)>,
                           listWrite<sizeof(AccessEntry)>, listRead<sizeof(AccessEntry)>, securityEmpty),
    attachment<utlVyxList>(offsetof(DmCmd, pFolderActions), sizeof(utlVyxList), listSize<kFolderActionSize>,
                           listWrite<kFolderActionSize>, listRead<kFolderActionSize>, actionsEmpty),
    attachment<DmObj>(offsetof(DmCmd, pVyxSearch), kSearchSize, searchSize, searchWrite, searchRead, searchEmpty),
    attachment<DocSearchResults>(offsetof(DmCmd, pResults), sizeof(DocSearchResults), resultsSize, resultsWrite,
                                 resultsRead, resultsEmpty),
};

constexpr Attachment kDocCmdAttachments[] = {
    attachment<DmObj>(offsetof(DocCmd, pProfile), sizeof(DocProfile), profileSize, profileWrite, profileRead, profileEmpty),
    attachment<utlVyxList>(offsetof(DocCmd, pSecurity), sizeof(utlVyxList), listSize<sizeof(AccessEntry)>,
                           listWrite<sizeof(AccessEntry)>, listRead<sizeof(AccessEntry)>, securityEmpty),
};

struct CommandForm {
    LONG kind;
    DWORD recordSize;
    std::span<const Attachment> slots;
    // A slot whose value belongs to this process: never taken from a stream
    // (0 for none).
    std::size_t ownSlot = 0;
};

// The result ids of a folder-content search are never sent: the slot stays
// the reader's own, and a word a stream carries there names nothing.
constexpr CommandForm kDmCmdForm{vyxDmObjTypeDmCmd, sizeof(DmCmd), kCmdAttachments, offsetof(DmCmd, pDocIds)};
constexpr CommandForm kDocCmdForm{vyxDmObjTypeDocCmd, sizeof(DocCmd), kDocCmdAttachments};

// The block attached in a slot of a record, or null when the slot names
// nothing live or a block too small for what the slot holds.
void* attached(const DmObj* obj, const Attachment& a)
{
    void* block = a.block(bytesOf(obj) + a.offset);
    return block && vyxutil_utlMemSize(block) >= a.blockSize ? block : nullptr;
}

DWORD commandSize(const DmObj* obj, const CommandForm& form)
{
    DWORD size = form.recordSize;
    for (const Attachment& a : form.slots)
        if (const void* block = attached(obj, a))
            size += a.size(block);
    return size;
}

HRESULT commandWrite(DmObjStreamOut& out, const DmObj* obj, const CommandForm& form)
{
    BYTE* start = out.at;
    if (!out.put(obj, form.recordSize))
        return E_FAIL;
    // A slot's word only tells the reader whether a form follows.
    for (const Attachment& a : form.slots)
        if (!attached(obj, a))
            std::memset(start + a.offset, 0, sizeof(std::uint32_t));
    for (const Attachment& a : form.slots) {
        if (const void* block = attached(obj, a)) {
            HRESULT hr = a.write(out, block);
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

// Reads one attached form into a temporary block and frees it again.
HRESULT skipAttached(const Attachment& a, DmObjStreamIn& in)
{
    void* block = nullptr;
    if (FAILED(vyxutil_utlMemAlloc(&block, 1, 1, a.blockSize)))
        return E_OUTOFMEMORY;
    HRESULT hr = a.read(block, in);
    a.empty(block);
    vyxutil_utlMemFree(&block);
    return hr;
}

// Blocks of the caller's record are emptied before the attached forms are
// read into them, unless the caller has just made them (zeroed, owning nothing).
enum class CallersBlocks { InUse, Fresh };

HRESULT commandRead(DmObj* obj, DmObjStreamIn& in, const CommandForm& form, CallersBlocks blocks = CallersBlocks::InUse)
{
    if (!in.nextRecordIs({form.kind}) || in.left() < form.recordSize)
        return E_FAIL;
    // The caller's blocks: only a record of this kind has any.
    const bool callersRecord = obj->hdr.objType == form.kind;
    std::uint32_t own = 0;
    if (form.ownSlot && callersRecord)
        std::memcpy(&own, bytesOf(obj) + form.ownSlot, sizeof own);
    std::uint32_t callers[std::size(kCmdAttachments)] = {};
    for (std::size_t i = 0; i < form.slots.size(); ++i) {
        const Attachment& a = form.slots[i];
        if (callersRecord && attached(obj, a))
            std::memcpy(&callers[i], bytesOf(obj) + a.offset, sizeof callers[i]);
        else if (callersRecord)
            a.release(bytesOf(obj) + a.offset);   // a block too small to hold the slot's data
    }
    if (!in.take(obj, form.recordSize))
        return E_FAIL;
    if (form.ownSlot)
        std::memcpy(bytesOf(obj) + form.ownSlot, &own, sizeof own);
    bool follows[std::size(kCmdAttachments)] = {};
    for (std::size_t i = 0; i < form.slots.size(); ++i) {
        const Attachment& a = form.slots[i];
        std::uint32_t word;
        std::memcpy(&word, bytesOf(obj) + a.offset, sizeof word);
        follows[i] = word != 0;
        // The slot keeps the caller's block; a word from the stream names nothing here.
        std::memcpy(bytesOf(obj) + a.offset, &callers[i], sizeof callers[i]);
    }
    HRESULT hr = S_OK;
    for (std::size_t i = 0; i < form.slots.size(); ++i) {
        const Attachment& a = form.slots[i];
        void* block = attached(obj, a);
        if (block && blocks == CallersBlocks::InUse)
            a.empty(block);
        if (block && !follows[i]) {
            a.release(bytesOf(obj) + a.offset);   // the record sent had nothing here
            continue;
        }
        if (!follows[i] || FAILED(hr))
            continue;
        hr = block ? a.read(block, in) : skipAttached(a, in);
    }
    return hr;
}

// Frees what every attached block owns and zeroes the record; the blocks
// stay attached, empty.
void commandFree(DmObj* obj, const CommandForm& form)
{
    std::uint32_t words[std::size(kCmdAttachments)] = {};
    for (std::size_t i = 0; i < form.slots.size(); ++i) {
        const Attachment& a = form.slots[i];
        std::memcpy(&words[i], bytesOf(obj) + a.offset, sizeof words[i]);
        if (void* block = attached(obj, a))
            a.empty(block);
    }
    std::memset(static_cast<void*>(obj), 0, form.recordSize);
    for (std::size_t i = 0; i < form.slots.size(); ++i)
        std::memcpy(bytesOf(obj) + form.slots[i].offset, &words[i], sizeof words[i]);
}

// Allocates a record of the form's kind with a zeroed block in every slot
// that the variant's record uses, then reads the variant into it, all in one
// pass over the variant's bytes. A variant that holds no record of the kind
// still gives the caller a record, initialised and empty.
HRESULT commandAllocCreate(DmObj** obj, const VARIANT* variant, const CommandForm& form)
{
    if (!obj)
        return E_INVALIDARG;
    *obj = nullptr;
    bool recordFollows = false;
    HRESULT hr = vyxdmobj_ReadVariantForm(variant, [&](DmObjStreamIn& in) -> HRESULT {
        if (!in.nextRecordIs({form.kind}) || in.left() < form.recordSize)
            return E_FAIL;
        recordFollows = true;
        HRESULT made = vyxdmobj_ObjectAllocInitialize(obj, vyxLibTypeNone, form.kind, nullptr);
        if (FAILED(made))
            return made;
        for (const Attachment& a : form.slots) {
            std::uint32_t word;
            std::memcpy(&word, in.at + a.offset, sizeof word);
            if (word == 0)
                continue;
            made = a.alloc(bytesOf(*obj) + a.offset, a.blockSize);
            if (FAILED(made))
                return made;
        }
        return commandRead(*obj, in, form, CallersBlocks::Fresh);
    });
    if (recordFollows || hr == E_INVALIDARG)
        return hr;
    HRESULT made = vyxdmobj_ObjectAllocInitialize(obj, vyxLibTypeNone, form.kind, nullptr);
    return FAILED(made) ? made : hr;
}

void commandAllocFree(DmObj** obj, const CommandForm& form)
{
    if (!obj || !*obj)
        return;
    // A record freed before keeps its blocks with its kind word zeroed; its
    // bytes were cleared then and are not cleared again. Its blocks are
    // emptied once more: their owner may have refilled them for reuse.
    const LONG kind = (*obj)->hdr.objType;
    if (kind == form.kind || kind == vyxDmObjTypeNone) {
        if (kind == form.kind) {
            commandFree(*obj, form);
        } else {
            for (const Attachment& a : form.slots)
                if (void* block = attached(*obj, a))
                    a.empty(block);
        }
        for (const Attachment& a : form.slots)
            a.release(bytesOf(*obj) + a.offset);
    }
    // The record is all zero now: its kind word no longer names a kind, so
    // this releases the block without clearing it again.
    vyxdmobj_ObjectAllocFree(obj);
}

} // namespace

// ---------------------------------------------------------------------------
// Kind 77: the record, then for a criteria search its two criteria lists.

DWORD vyxSearchSize(const DmObj* obj)
{
    const VyxSearch* search = asSearch(obj);
    if (!vyxSearchOwnsCriteria(search))
        return kSearchSize;
    return kSearchSize + flatListSize(&search->criteria, kCriteriaSize) + flatListSize(&search->contents, kCriteriaSize);
}

HRESULT vyxSearchWrite(DmObjStreamOut& out, const DmObj* obj)
{
    const VyxSearch* search = asSearch(obj);
    BYTE* start = out.at;
    if (!out.put(obj, kSearchSize))
        return E_FAIL;
    // A folder-content search's folder id travels whole; list handles never.
    if (vyxSearchCarriesFolderId(search))
        return S_OK;
    for (std::size_t offset : {offsetof(VyxSearch, criteria), offsetof(VyxSearch, contents)})
        std::memset(start + offset + offsetof(utlVyxList, pArray), 0, sizeof(plat::Slot<void>));
    if (!vyxSearchOwnsCriteria(search))
        return S_OK;
    HRESULT hr = flatListWrite(out, &search->criteria, kCriteriaSize);
    return FAILED(hr) ? hr : flatListWrite(out, &search->contents, kCriteriaSize);
}

HRESULT vyxSearchRead(DmObj* obj, DmObjStreamIn& in)
{
    if (!in.nextRecordIs({vyxDmObjTypeVyxSearch}) || !in.take(obj, kSearchSize))
        return E_FAIL;
    VyxSearch* search = asSearch(obj);
    if (vyxSearchCarriesFolderId(search))
        return S_OK;   // its folder id, not list handles
    search->criteria = {};   // handles from elsewhere name nothing here
    search->contents = {};
    if (!vyxSearchOwnsCriteria(search))
        return S_OK;
    HRESULT hr = flatListRead(&search->criteria, in, kCriteriaSize);
    return FAILED(hr) ? hr : flatListRead(&search->contents, in, kCriteriaSize);
}

void vyxSearchFree(DmObj* obj)
{
    VyxSearch* search = asSearch(obj);
    if (!vyxSearchOwnsCriteria(search))
        return;
    vyxutil_utlVyxListFree(&search->criteria, nullptr, kCriteriaSize);
    vyxutil_utlVyxListFree(&search->contents, nullptr, kCriteriaSize);
}

// ---------------------------------------------------------------------------
// Kinds 76 and 78.

DWORD dmCmdSize(const DmObj* obj) { return commandSize(obj, kDmCmdForm); }

HRESULT dmCmdWrite(DmObjStreamOut& out, const DmObj* obj)
{
    // The result ids of a folder-content search belong to this process: the
    // slot is cleared in the record itself before it is written, as the
    // command layers expect of a record that was sent.
    const_cast<DmCmd*>(reinterpret_cast<const DmCmd*>(obj))->pDocIds = {};
    return commandWrite(out, obj, kDmCmdForm);
}

HRESULT dmCmdRead(DmObj* obj, DmObjStreamIn& in) { return commandRead(obj, in, kDmCmdForm); }
void dmCmdFree(DmObj* obj) { commandFree(obj, kDmCmdForm); }

DWORD docCmdSize(const DmObj* obj) { return commandSize(obj, kDocCmdForm); }
HRESULT docCmdWrite(DmObjStreamOut& out, const DmObj* obj) { return commandWrite(out, obj, kDocCmdForm); }
HRESULT docCmdRead(DmObj* obj, DmObjStreamIn& in) { return commandRead(obj, in, kDocCmdForm); }
void docCmdFree(DmObj* obj) { commandFree(obj, kDocCmdForm); }

HRESULT dmCmdAllocCreate(DmObj** obj, const VARIANT* variant) { return commandAllocCreate(obj, variant, kDmCmdForm); }
void dmCmdAllocFree(DmObj** obj) { commandAllocFree(obj, kDmCmdForm); }
HRESULT docCmdAllocCreate(DmObj** obj, const VARIANT* variant) { return commandAllocCreate(obj, variant, kDocCmdForm); }
void docCmdAllocFree(DmObj** obj) { commandAllocFree(obj, kDocCmdForm); }

} // namespace kindforms
