// core/objects/session/profileattr.cpp — profile attributes and attribute lists.
//
// An attribute's value buffer holds its value size plus one byte. Writes
// never go past the smaller of the value size and the block really
// allocated, so an attribute whose size word disagrees with its buffer (one
// read from elsewhere, say) still cannot be written past its end.

#include "core/objects/session/docprofile.h"
#include "core/objects/lists/listcore.h"
#include "core/objects/session/profileinternal.h"

#include "core/util/vyxutil.h"

#include <algorithm>
#include <cstring>

using namespace typedlists;

namespace profileattr {

// Keeps profile attributes, each with a separately allocated value text, and the lists that hold
// them. The small helpers read and write one attribute within the size of its block, and the
// functions that walk a list stop at the count heldCount reports. Getting or setting a value by
// name first finds the entry through vyxdmobj_ProfileAttrListGetAttrPtr. An attribute without a
// value buffer can be found by name but takes no value.
std::string_view valueOf(const ProfileAttr* attr) noexcept
{
    const char* value = attr->pchValue.get();
    if (!value)
        return {};
    return {value, strnlen(value, vyxutil_utlMemSize(value))};
}

bool hasValueBuffer(const ProfileAttr* attr) noexcept { return attr->pchValue.get() != nullptr; }

bool matches(const ProfileAttr* attr, const char* name) noexcept
{
    return fieldEqualsIgnoringCase(attr->achDisplayName, sizeof attr->achDisplayName, name)
        || fieldEqualsIgnoringCase(attr->achName, sizeof attr->achName, name);
}

void setApply(ProfileAttr* attr, bool on) noexcept
{
    attr->dwFlags = on ? (attr->dwFlags | kProfileAttrApply) : (attr->dwFlags & ~kProfileAttrApply);
}

HRESULT storeValue(ProfileAttr* attr, std::string_view value) noexcept
{
    char* buffer = attr->pchValue.get();
    if (!buffer)
        return E_FAIL;
    const std::size_t held = vyxutil_utlMemSize(buffer);
    // The size word is brought between 1 and the block's size: 500 on a block of 33 bytes gives
    // 33, and 0 or less gives 1.
    const std::size_t capacity = std::clamp<std::size_t>(attr->lValueSize > 0 ? attr->lValueSize : 1, 1, held);
    vyxutil_utlSafeStrncpy(buffer, capacity, value.data(), value.size());
    return S_OK;
}

DWORD heldCount(const utlVyxList* list) noexcept { return vyxutil_utlVyxListHeldCount(list, sizeof(ProfileAttr)); }

ProfileAttr* at(const utlVyxList* list, DWORD index) noexcept
{
    return static_cast<ProfileAttr*>(vyxutil_utlVyxListItem(list, index, sizeof(ProfileAttr)));
}

} // namespace profileattr

using namespace profileattr;

namespace {

void releaseAttr(void* entry) { vyxdmobj_ProfileAttrFree(static_cast<ProfileAttr*>(entry)); }

constexpr ListFamily kProfileAttr{sizeof(ProfileAttr), releaseAttr};

// Goes by achName alone, whereas matches also tries the display name. Adding uniquely and
// comparing lists therefore ignore display names.
bool namesEqual(const ProfileAttr* a, const ProfileAttr* b)
{
    return vyxutil_utlStrnicmp(a->achName, b->achName, sizeof a->achName) == 0;
}

} // namespace

// ---- Attributes

HRESULT vyxdmobj_ProfileAttrAllocAndAssignString(plat::Slot<char>* value, LONG size, const char* text)
{
    // The slot is reset below without being freed, so it must own no buffer on entry.
    if (!value)
        return E_FAIL;
    *value = {};
    if (size < 0)
        return E_FAIL;
    // The extra byte is for the terminator: a size of 32 allocates 33 bytes. Converting before
    // adding keeps the largest LONG from overflowing.
    const DWORD bytes = static_cast<DWORD>(size) + 1;
    HRESULT hr = vyxutil_utlMemAlloc(value, bytes, 1, 1);
    if (FAILED(hr))
        return hr;
    char* copy = nullptr;
    if (!text || FAILED(vyxutil_utlStrdup(&copy, text)))
        return S_OK;   // the buffer stays empty
    // Trimming changes the text in place, so it works on a private copy and leaves the caller's
    // text alone.
    vyxutil_utlTrimSpace(copy);
    vyxutil_utlSafeStrcpy(value->get(), bytes, copy);
    void* block = copy;
    vyxutil_utlMemFree(&block);
    return S_OK;
}

// Frees the value buffer and zeroes the record, but does not free the memory of the record itself.
void vyxdmobj_ProfileAttrFree(ProfileAttr* attr)
{
    if (!attr)
        return;
    vyxutil_utlMemFree(&attr->pchValue);
    std::memset(static_cast<void*>(attr), 0, sizeof *attr);
}

// ---- Attribute lists

HRESULT vyxdmobj_ProfileAttrListCreate(utlVyxList* list, DWORD count) { return create(list, count, kProfileAttr); }
HRESULT vyxdmobj_ProfileAttrListFree(utlVyxList* list) { return release(list, kProfileAttr); }

HRESULT vyxdmobj_ProfileAttrListAddAttr(utlVyxList* list, const ProfileAttr* attr)
{
    if (!attr)
        return E_FAIL;
    return add(list, attr, kProfileAttr);
}

// Returns 1 when the attribute was added. A null argument, a namesake already in the list and a
// failed add all give 0.
int vyxdmobj_ProfileAttrListAddUnique(utlVyxList* list, const ProfileAttr* attr)
{
    if (!list || !attr)
        return 0;
    for (DWORD i = 0, n = heldCount(list); i < n; ++i) {
        if (namesEqual(at(list, i), attr))
            return 0;
    }
    return SUCCEEDED(vyxdmobj_ProfileAttrListAddAttr(list, attr)) ? 1 : 0;
}

void vyxdmobj_ProfileAttrListClearValues(utlVyxList* list)
{
    for (DWORD i = 0, n = heldCount(list); i < n; ++i) {
        ProfileAttr* attr = at(list, i);
        if (char* value = attr->pchValue.get()) {
            const std::size_t size = attr->lValueSize > 0 ? static_cast<std::size_t>(attr->lValueSize) : 0;
            std::memset(value, 0, std::min(size, vyxutil_utlMemSize(value)));
        }
        setApply(attr, false);
    }
}

// Returns 0 for lists taken as equal and 1 at the first difference found. Each named entry of a is
// looked up in b, so the two may be in different order; a null list counts as empty.
int vyxdmobj_ProfileAttrListCompare(const utlVyxList* a, const utlVyxList* b)
{
    const DWORD countA = a ? a->dwNumInList : 0;
    const DWORD countB = b ? b->dwNumInList : 0;
    if (countA != countB)
        return 1;
    if (countA == 0)
        return 0;
    for (DWORD i = 0, n = heldCount(a); i < n; ++i) {
        const ProfileAttr* x = at(a, i);
        if (x->achName[0] == '\0')
            continue;
        bool namesake = false;
        for (DWORD j = 0, m = heldCount(b); j < m; ++j) {
            const ProfileAttr* y = at(b, j);
            if (!namesEqual(x, y))
                continue;
            namesake = true;
            // Values are compared, case included, only when both sides have a buffer; a namesake
            // without one is accepted.
            if (hasValueBuffer(x) && hasValueBuffer(y) && valueOf(x) != valueOf(y))
                return 1;
        }
        if (!namesake && hasValueBuffer(x))
            return 1;
    }
    return 0;
}

// With onlyNonEmpty set, attributes whose value is empty keep the flag they had; this call does
// not clear it.
void vyxdmobj_ProfileAttrListSetApplyFlag(utlVyxList* list, LONG onlyNonEmpty, LONG value)
{
    for (DWORD i = 0, n = heldCount(list); i < n; ++i) {
        ProfileAttr* attr = at(list, i);
        if (hasValueBuffer(attr) && (onlyNonEmpty == 0 || !valueOf(attr).empty()))
            setApply(attr, value != 0);
    }
}

void vyxdmobj_ProfileAttrListSetReadOnlyFlag(utlVyxList* list, LONG value)
{
    for (DWORD i = 0, n = heldCount(list); i < n; ++i) {
        ProfileAttr* attr = at(list, i);
        if (hasValueBuffer(attr))
            attr->dwFlags = value ? (attr->dwFlags | kProfileAttrReadOnly) : (attr->dwFlags & ~kProfileAttrReadOnly);
    }
}

int vyxdmobj_ProfileAttrListIsApplyFlagSetForAnyAttr(const utlVyxList* list)
{
    for (DWORD i = 0, n = heldCount(list); i < n; ++i) {
        const ProfileAttr* attr = at(list, i);
        if (hasValueBuffer(attr) && (attr->dwFlags & kProfileAttrApply))
            return 1;
    }
    return 0;
}

HRESULT vyxdmobj_ProfileAttrListGetAttrPtr(ProfileAttr** attr, const char* name, const utlVyxList* list)
{
    if (!attr)
        return E_FAIL;
    *attr = nullptr;
    // An empty name names no attribute: it equalled the empty display name
    // of the first attribute that has none, whose value was then read or
    // written in place of the one meant.
    if (!name || !name[0] || !list || !list->pArray.get())
        return E_FAIL;
    // The first match in list order wins: an earlier entry whose name matches is taken before a
    // later one whose display name does. The pointer handed out is the list's own entry, so
    // writing through it changes the list.
    for (DWORD i = 0, n = heldCount(list); i < n; ++i) {
        if (matches(at(list, i), name)) {
            *attr = at(list, i);
            return S_OK;
        }
    }
    return E_FAIL;
}

// A found attribute without a value buffer gives an empty text and S_OK. With a size of 0 nothing
// is written and the lookup alone decides the result.
HRESULT vyxdmobj_ProfileAttrListGetAttrValue(char* buffer, std::size_t size, const char* name,
                                             const utlVyxList* list)
{
    if (!buffer)
        return E_FAIL;
    if (size)
        buffer[0] = '\0';
    ProfileAttr* attr = nullptr;
    HRESULT hr = vyxdmobj_ProfileAttrListGetAttrPtr(&attr, name, list);
    if (FAILED(hr))
        return hr;
    if (hasValueBuffer(attr) && size) {
        const std::string_view value = valueOf(attr);
        vyxutil_utlSafeStrncpy(buffer, size, value.data(), value.size());
    }
    return S_OK;
}

HRESULT vyxdmobj_ProfileAttrListSetAttrValue(const char* value, const char* name, utlVyxList* list, LONG setApplyFlag,
                                             LONG applyValue)
{
    if (!value)
        return E_FAIL;
    ProfileAttr* attr = nullptr;
    HRESULT hr = vyxdmobj_ProfileAttrListGetAttrPtr(&attr, name, list);
    if (FAILED(hr))
        return hr;
    // setApplyFlag says whether to touch the flag at all; applyValue then says whether it is set
    // or cleared.
    if (setApplyFlag)
        setApply(attr, applyValue != 0);
    return storeValue(attr, value);
}
