// core/objects/session/docprofile.cpp — document profiles: building from property
// definitions, lookups, placeholders, merging, templates, search rows and
// profile lists.

#include "core/objects/session/docprofile.h"

#include "core/objects/session/docid.h"
#include "core/objects/variants/kindforms.h"
#include "core/objects/lists/listcore.h"
#include "core/objects/variants/objvariant.h"
#include "core/objects/session/profileinternal.h"
#include "core/objects/session/searchresults.h"

#include "core/util/vyxutil.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

using namespace profileattr;

namespace {

constexpr std::size_t kProfileSize = sizeof(DocProfile);

BYTE* bytesOf(DmObj* obj) { return reinterpret_cast<BYTE*>(obj); }
const BYTE* bytesOf(const DmObj* obj) { return reinterpret_cast<const BYTE*>(obj); }

utlVyxList* listAt(const DmObj* profile, std::size_t offset)
{
    return reinterpret_cast<utlVyxList*>(const_cast<BYTE*>(bytesOf(profile)) + offset);
}

LONG longAt(const DmObj* obj, std::size_t offset)
{
    LONG value;
    std::memcpy(&value, bytesOf(obj) + offset, sizeof value);
    return value;
}

std::span<const std::size_t> listsOf(const DmObj* profile)
{
    return kindforms::profileListOffsets(profile->hdr.libType);
}

bool isRepositoryLibType(LONG type) { return type >= vyxLibTypeVelcorDoc && type <= vyxLibTypeHoldfastMgr; }

// A fixed text field as a view: up to its first NUL, never past its size.
std::string_view boundedView(const char* field, std::size_t size)
{
    return {field, typedlists::fieldLength(field, size)};
}

std::string trimmedCopy(std::string_view text)
{
    constexpr std::string_view kWhite = " \t\n\v\f\r";
    const auto first = text.find_first_not_of(kWhite);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(kWhite);
    return std::string(text.substr(first, last - first + 1));
}

ProfileAttr* firstFound(const DmObj* profile, const char* name)
{
    for (std::size_t offset : listsOf(profile)) {
        ProfileAttr* attr = nullptr;
        if (SUCCEEDED(vyxdmobj_ProfileAttrListGetAttrPtr(&attr, name, listAt(profile, offset))))
            return attr;
    }
    return nullptr;
}

// Bits 148 of an attribute, from the definition's library-type word d.
DWORD libTypeBits(LONG libType, DWORD d)
{
    auto bit = [d](unsigned n) { return (d >> n) & 1u; };
    switch (libType) {
    case vyxLibTypeVelcorDoc: return (d & 0x3u) == 0 ? 1u : 0u;
    case vyxLibTypeBrixomDS: return bit(1) | bit(2) << 1 | ((d >> 19) & 0x3u) << 2;
    case vyxLibTypeHoldfastMgr: return bit(15) | ((d >> 3) & 0xFFu) << 1;
    default: return 0;
    }
}

constexpr DWORD kDefinitionFlagBits = 0x1F;
constexpr unsigned kGroupShift = 19;
constexpr DWORD kGroupMask = 0x3;
constexpr DWORD kRefusedGroup = 3;

// ---- Merging

// Source attributes that carry the repository's own bookkeeping, never
// copied between lists.
constexpr const char* kReservedNames[] = {"eKastel", "eKastelID", "OstraAclOri"};

bool isReserved(const ProfileAttr* attr)
{
    return std::any_of(std::begin(kReservedNames), std::end(kReservedNames), [&](const char* name) {
        return typedlists::fieldEqualsIgnoringCase(attr->achName, sizeof attr->achName, name);
    });
}

// Copies value into the attribute of the destination list found by key,
// when the mode allows.
void copyByMode(utlVyxList* destination, const std::string& key, std::string_view value, LONG mode)
{
    ProfileAttr* target = nullptr;
    if (FAILED(vyxdmobj_ProfileAttrListGetAttrPtr(&target, key.c_str(), destination)))
        return;
    switch (mode) {
    case vyxProfileMergeAll: break;
    case vyxProfileMergeIntoEmpty:
        if (!valueOf(target).empty())
            return;
        break;
    case vyxProfileMergeNonEmpty:
        if (value.empty())
            return;
        break;
    default: return;
    }
    setApply(target, true);
    storeValue(target, value);
}

void listToList(utlVyxList* destination, const utlVyxList* source, LONG mode)
{
    for (DWORD i = 0, n = heldCount(source); i < n; ++i) {
        const ProfileAttr* attr = at(source, i);
        if (!hasValueBuffer(attr) || isReserved(attr))
            continue;
        copyByMode(destination, trimmedCopy(boundedView(attr->achDisplayName, sizeof attr->achDisplayName)),
                   trimmedCopy(valueOf(attr)), mode);
    }
}

// Each source value goes to the first property group that has its attribute.
void intoGroups(DmObj* destination, const utlVyxList* source, LONG mode)
{
    for (DWORD i = 0, n = heldCount(source); i < n; ++i) {
        const ProfileAttr* attr = at(source, i);
        if (!hasValueBuffer(attr) || isReserved(attr))
            continue;
        const std::string key(boundedView(attr->achDisplayName, sizeof attr->achDisplayName));
        for (std::size_t offset : listsOf(destination)) {
            ProfileAttr* target = nullptr;
            if (SUCCEEDED(vyxdmobj_ProfileAttrListGetAttrPtr(&target, key.c_str(), listAt(destination, offset)))) {
                copyByMode(listAt(destination, offset), key, valueOf(attr), mode);
                break;
            }
        }
    }
}

// ---- Placeholders

constexpr std::size_t kFieldTextSize = 2065;   // "%" name "%" and its NUL

// Appends the value that the placeholder %name% stands for: the field's part
// of the value of the attribute it names. False when it names no attribute
// with a value buffer.
bool appendValue(std::string& result, std::string_view name, const DmObj* profile)
{
    std::string field(kFieldTextSize, '\0');
    vyxutil_utlSafeSNPrintf(field.data(), field.size(), "%%%.*s%%", static_cast<int>(name.size()), name.data());
    char tag[kAttrUpdateFieldSize];
    int start = 0;
    int length = 0;
    if (FAILED(vyxutil_utlAttrUpdateExtractSpecStringByIndex(tag, sizeof tag, &start, &length, field.c_str(), 0))
        || tag[0] == '\0')
        return false;
    ProfileAttr* attr = nullptr;
    if (FAILED(vyxdmobj_DocProfileGetAttrPtr(&attr, tag, profile)) || !hasValueBuffer(attr))
        return false;
    field.resize(std::max<std::size_t>(kFieldTextSize, std::max<LONG>(attr->lValueSize, 0)), '\0');
    const std::string value(valueOf(attr));
    vyxutil_utlAttrUpdateReplaceSpecWithValue(field.data(), field.size(), value.c_str(), tag, start, length);
    result.append(field.c_str());
    return true;
}

} // namespace

// ---- Profiles

HRESULT vyxdmobj_DocProfileAddAttrFromDefinition(DmObj* profile, const DmObj* definition)
{
    if (!profile || !definition)
        return E_FAIL;
    const LONG libType = definition->hdr.libType;
    // A list of another type would land on the id fields of the profile's own.
    if (libType != profile->hdr.libType)
        return E_FAIL;
    const DWORD d = static_cast<DWORD>(longAt(definition, kPropDefLibTypeWord));

    std::size_t listOffset;
    switch (libType) {
    case vyxLibTypeBrixomDS: {
        const DWORD group = (d >> kGroupShift) & kGroupMask;
        if (group == kRefusedGroup)
            return E_FAIL;
        listOffset = offsetof(DocProfileBrixom, groups) + group * sizeof(utlVyxList);
        break;
    }
    case vyxLibTypeVelcorDoc: listOffset = offsetof(DocProfileVelcor, attributes); break;
    case vyxLibTypeHoldfastMgr: listOffset = offsetof(DocProfileHoldfast, attributes); break;
    default: return E_FAIL;
    }

    ProfileAttr attr{};
    vyxutil_utlSafeStrncpy(attr.achName, sizeof attr.achName, definition->hdr.achName,
                           typedlists::fieldLength(definition->hdr.achName, sizeof definition->hdr.achName));
    const char* displayName = reinterpret_cast<const char*>(bytesOf(definition) + kPropDefDisplayName);
    vyxutil_utlSafeStrncpy(attr.achDisplayName, sizeof attr.achDisplayName, displayName,
                           typedlists::fieldLength(displayName, sizeof attr.achDisplayName));
    attr.lValueSize = longAt(definition, kPropDefValueSize);
    attr.lDefinitionWord = longAt(definition, kPropDefDefinitionWord);
    attr.dwFlags = static_cast<DWORD>(longAt(definition, kPropDefFlags)) & kDefinitionFlagBits;
    attr.dwLibTypeBits = libTypeBits(libType, d);
    HRESULT hr = vyxdmobj_ProfileAttrAllocAndAssignString(&attr.pchValue, attr.lValueSize, nullptr);
    if (FAILED(hr))
        return hr;
    hr = vyxdmobj_ProfileAttrListAddAttr(listAt(profile, listOffset), &attr);
    if (FAILED(hr))
        vyxdmobj_ProfileAttrFree(&attr);
    return hr;
}

void vyxdmobj_DocProfileFree(DmObj* profile)
{
    if (!profile)
        return;
    for (std::size_t offset : listsOf(profile))
        vyxdmobj_ProfileAttrListFree(listAt(profile, offset));
    std::memset(static_cast<void*>(profile), 0, kProfileSize);
}

void vyxdmobj_DocProfileClearValues(DmObj* profile)
{
    if (!profile)
        return;
    for (std::size_t offset : listsOf(profile))
        vyxdmobj_ProfileAttrListClearValues(listAt(profile, offset));
}

int vyxdmobj_DocProfileCompare(const DmObj* a, const DmObj* b)
{
    if (!a || !b)
        return a != b ? 1 : 0;
    if (!isRepositoryLibType(a->hdr.libType))
        return 0;
    // Profiles of two types keep different fields where the lists would be.
    if (b->hdr.libType != a->hdr.libType)
        return 1;
    for (std::size_t offset : listsOf(a)) {
        if (vyxdmobj_ProfileAttrListCompare(listAt(a, offset), listAt(b, offset)))
            return 1;
    }
    return 0;
}

void vyxdmobj_DocProfileSetApplyFlag(DmObj* profile, LONG onlyNonEmpty, LONG value)
{
    if (!profile)
        return;
    for (std::size_t offset : listsOf(profile))
        vyxdmobj_ProfileAttrListSetApplyFlag(listAt(profile, offset), onlyNonEmpty, value);
}

void vyxdmobj_DocProfileSetReadOnlyFlag(DmObj* profile, LONG value)
{
    if (!profile)
        return;
    for (std::size_t offset : listsOf(profile))
        vyxdmobj_ProfileAttrListSetReadOnlyFlag(listAt(profile, offset), value);
}

void vyxdmobj_DocProfileSetAttrApplyFlag(DmObj* profile, LONG value, const char* name)
{
    if (!profile || !name)
        return;
    if (ProfileAttr* attr = firstFound(profile, name))
        setApply(attr, value != 0);
}

HRESULT vyxdmobj_DocProfileIsApplyFlagSetForAnyAttr(const DmObj* profile)
{
    if (!profile)
        return E_FAIL;
    for (std::size_t offset : listsOf(profile)) {
        if (vyxdmobj_ProfileAttrListIsApplyFlagSetForAnyAttr(listAt(profile, offset)))
            return 1;
    }
    return 0;
}

HRESULT vyxdmobj_DocProfileGetAttrPtr(ProfileAttr** attr, const char* name, const DmObj* profile)
{
    if (!attr)
        return E_FAIL;
    *attr = nullptr;
    if (!name || !profile || !isRepositoryLibType(profile->hdr.libType))
        return E_FAIL;
    *attr = firstFound(profile, name);
    return *attr ? S_OK : E_FAIL;
}

HRESULT vyxdmobj_DocProfileGetAttrValue(char* buffer, std::size_t size, const char* name, const DmObj* profile)
{
    if (!buffer)
        return E_FAIL;
    if (size)
        buffer[0] = '\0';
    ProfileAttr* attr = nullptr;
    HRESULT hr = vyxdmobj_DocProfileGetAttrPtr(&attr, name, profile);
    if (FAILED(hr))
        return hr;
    if (hasValueBuffer(attr) && size) {
        const std::string_view value = valueOf(attr);
        vyxutil_utlSafeStrncpy(buffer, size, value.data(), value.size());
    }
    return S_OK;
}

HRESULT vyxdmobj_DocProfileSetAttrValue(const char* value, const char* name, DmObj* profile)
{
    if (!value || !name || !profile)
        return E_FAIL;
    ProfileAttr* attr = nullptr;
    HRESULT hr = vyxdmobj_DocProfileGetAttrPtr(&attr, name, profile);
    if (FAILED(hr))
        return hr;
    hr = storeValue(attr, value);
    if (SUCCEEDED(hr))
        setApply(attr, true);
    return hr;
}

// Works on a copy of the text and builds the result apart, so that the
// caller's text changes only when some placeholder was really replaced.
HRESULT vyxdmobj_DocProfileModifyString(char* text, std::size_t size, const DmObj* profile)
{
    if (!text || size == 0 || !profile || !text[0])
        return S_OK;
    try {
        const std::string_view original(text, strnlen(text, size));
        if (original.size() == size)
            return S_OK;   // not a text within its buffer
        std::size_t open = original.find('%');
        if (open == std::string_view::npos)
            return S_OK;

        std::string result;
        std::size_t segment = 0;   // start of the text not yet appended
        bool replaced = false;
        while (true) {
            const std::size_t close = original.find('%', open + 1);
            if (close == std::string_view::npos) {
                // A lone '%' is text: keep it and what follows it.
                result.append(original.substr(segment));
                break;
            }
            result.append(original.substr(segment, open - segment));
            if (appendValue(result, original.substr(open + 1, close - open - 1), profile))
                replaced = true;
            else
                result.append(original.substr(open, close - open + 1));
            segment = close + 1;
            if (segment >= original.size())
                break;
            open = original.find('%', segment);
            if (open == std::string_view::npos) {
                result.append(original.substr(segment));
                break;
            }
        }
        if (replaced)
            vyxutil_utlSafeStrncpy(text, size, result.data(), result.size());
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT vyxdmobj_DocProfileUpdateFromProfile(DmObj* destination, const DmObj* source, LONG mode)
{
    if (!destination || !source)
        return E_FAIL;
    try {
        const LONG to = destination->hdr.libType;
        const LONG from = source->hdr.libType;
        const auto fromLists = listsOf(source);
        const auto toLists = listsOf(destination);
        const bool toSingle = to == vyxLibTypeVelcorDoc || to == vyxLibTypeHoldfastMgr;
        const bool fromSingle = from == vyxLibTypeVelcorDoc || from == vyxLibTypeHoldfastMgr;
        if (from == vyxLibTypeBrixomDS && to == vyxLibTypeBrixomDS) {
            for (std::size_t i = 0; i < fromLists.size(); ++i)
                listToList(listAt(destination, toLists[i]), listAt(source, fromLists[i]), mode);
        } else if (from == vyxLibTypeBrixomDS && to == vyxLibTypeVelcorDoc) {
            for (std::size_t offset : fromLists)
                listToList(listAt(destination, toLists[0]), listAt(source, offset), mode);
        } else if (from == vyxLibTypeBrixomDS && to == vyxLibTypeHoldfastMgr) {
            listToList(listAt(destination, toLists[0]), listAt(source, fromLists[0]), mode);
        } else if (fromSingle && toSingle) {
            listToList(listAt(destination, toLists[0]), listAt(source, fromLists[0]), mode);
        } else if (fromSingle && to == vyxLibTypeBrixomDS) {
            intoGroups(destination, listAt(source, fromLists[0]), mode);
        }
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT vyxdmobj_DocProfileSetFromDocTemplate(DmObj* profile, const DmObj* docTemplate, LONG mode)
{
    if (!profile || !docTemplate)
        return E_FAIL;
    if (mode == vyxProfileMergeNone)
        return S_OK;
    try {
        for (std::size_t i = 0; i < kDocTemplateValueCount; ++i) {
            const char* entry = reinterpret_cast<const char*>(bytesOf(docTemplate) + kDocTemplateValues)
                + i * 2 * kDocTemplateTextSize;
            const std::string_view name = boundedView(entry, kDocTemplateTextSize);
            const std::string_view value = boundedView(entry + kDocTemplateTextSize, kDocTemplateTextSize);
            if (name.empty())
                continue;
            bool wanted = false;
            if (mode == vyxProfileMergeAll) {
                wanted = true;
            } else if (mode == vyxProfileMergeIntoEmpty) {
                ProfileAttr* attr = nullptr;
                wanted = SUCCEEDED(vyxdmobj_DocProfileGetAttrPtr(&attr, std::string(name).c_str(), profile))
                    && valueOf(attr).empty();
            } else if (mode == vyxProfileMergeNonEmpty) {
                wanted = !value.empty();
            }
            if (wanted)
                vyxdmobj_DocProfileSetAttrValue(trimmedCopy(value).c_str(), trimmedCopy(name).c_str(), profile);
        }
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT vyxdmobj_DocProfileFillFromSearchResultDoc(DmObj* profile, const DocSearchResults* results, DWORD row)
{
    if (!profile || !results || row >= results->dwNumRows)
        return E_FAIL;
    DocId id;
    HRESULT hr = vyxdmobj_DocIdGetFromDocSearchResults(&id, results, row);
    if (FAILED(hr))
        return hr;
    // The id fields of one type lie over the attribute lists of another.
    if (isRepositoryLibType(profile->hdr.libType) && profile->hdr.libType != id.lLibType)
        return E_FAIL;

    vyxdmobj_DocProfileClearValues(profile);
    profile->hdr.libType = id.lLibType;
    BYTE* fields = bytesOf(profile);
    switch (id.lLibType) {
    case vyxLibTypeBrixomDS:
        std::memcpy(fields + offsetof(DocProfileBrixom, reserved2), id.id.raw, 24);
        break;
    case vyxLibTypeVelcorDoc:
        std::memcpy(fields + offsetof(DocProfileVelcor, achDocId), id.id.raw, sizeof(DocIdVelcor));
        break;
    case vyxLibTypeHoldfastMgr:
        std::memcpy(fields + offsetof(DocProfileHoldfast, achItemId), id.id.raw, sizeof id.id.raw);
        break;
    default: break;
    }

    const DWORD columns = std::min(results->dwNumPropColumns, kSearchMaxPropColumns);
    for (DWORD i = 0; i < columns && i + kSearchFixedColumns < results->dwNumColumns; ++i) {
        const char* text = searchresults::fieldText(results, row, i + kSearchFixedColumns);
        if (!text)
            continue;
        std::string_view value(text);
        if (const auto marker = value.find(kSearchTimeMarker); marker != std::string_view::npos)
            value = value.substr(0, marker);
        char name[kSearchColumnDescSize + 1] = {};
        std::memcpy(name, results->achPropColumns + i * kSearchColumnDescSize, kSearchColumnDescSize);
        try {
            vyxdmobj_DocProfileSetAttrValue(std::string(value).c_str(), name, profile);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    vyxdmobj_DocProfileSetApplyFlag(profile, 0, 0);
    return S_OK;
}

// ---- Profile lists

namespace {

void releaseProfile(void* entry) { vyxdmobj_DocProfileFree(static_cast<DmObj*>(entry)); }

constexpr typedlists::ListFamily kDocProfile{sizeof(DocProfile), releaseProfile};

const DmObj* profileAt(const utlVyxList* list, DWORD index)
{
    return static_cast<const DmObj*>(vyxutil_utlVyxListItem(list, index, sizeof(DocProfile)));
}

} // namespace

HRESULT vyxdmobj_DocProfileListCreate(utlVyxList* list, DWORD count)
{
    return typedlists::create(list, count, kDocProfile);
}
HRESULT vyxdmobj_DocProfileListExtend(utlVyxList* list, DWORD n) { return typedlists::extend(list, n, kDocProfile); }

HRESULT vyxdmobj_DocProfileListAddDocProfile(utlVyxList* list, DmObj* profile)
{
    if (!profile)
        return E_FAIL;
    HRESULT hr = typedlists::add(list, profile, kDocProfile);
    if (SUCCEEDED(hr))
        profile->hdr.objType = vyxDmObjTypeNone;   // the entry owns its lists now
    return hr;
}

HRESULT vyxdmobj_DocProfileListFree(utlVyxList* list) { return typedlists::release(list, kDocProfile); }

HRESULT vyxdmobj_DocProfileListWriteToVariant(VARIANT* variant, const utlVyxList* list)
{
    if (!list || vyxutil_utlVyxListHeldCount(list, sizeof(DocProfile)) < list->dwNumInList)
        return E_FAIL;
    try {
        std::uint64_t size = 8;
        for (DWORD i = 0; i < list->dwNumInList; ++i)
            size += kindforms::docProfileSize(profileAt(list, i));
        if (size > UINT32_MAX)
            return E_OUTOFMEMORY;
        return vyxdmobj_WriteVariantForm(variant, static_cast<DWORD>(size), [&](DmObjStreamOut& out) {
            if (!out.putListHead(list->dwNumInList))
                return E_FAIL;
            for (DWORD i = 0; i < list->dwNumInList; ++i) {
                HRESULT hr = kindforms::docProfileWrite(out, profileAt(list, i));
                if (FAILED(hr))
                    return hr;
            }
            return S_OK;
        });
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT vyxdmobj_DocProfileListCreateFromVariant(utlVyxList* list, const VARIANT* variant)
{
    if (!list)
        return E_INVALIDARG;
    try {
        return vyxdmobj_ReadVariantForm(variant, [&](DmObjStreamIn& in) {
            *list = {};
            DWORD count = 0;
            DWORD pointerWord = 0;
            if (!in.takeLong(&count) || !in.takeLong(&pointerWord))
                return E_FAIL;
            if (count == 0)
                return S_OK;
            if (!in.canHold(count, kProfileSize))
                return E_FAIL;
            HRESULT hr = vyxdmobj_DocProfileListCreate(list, count);
            if (FAILED(hr))
                return hr;
            for (DWORD i = 0; i < count; ++i) {
                // The reader refuses an entry of another kind.
                hr = kindforms::docProfileRead(const_cast<DmObj*>(profileAt(list, i)), in);
                if (FAILED(hr))
                    return hr;
            }
            return S_OK;
        });
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
