// server/repository/brixom/objp/permissions.cpp — the permissions of
// repository objects as security lists and folder access entries.
//
// Permission changes stay in the object until it is saved, so a list that
// cannot be written whole is undone in the collection before the caller
// could save half of it.

#include "server/repository/brixom/objp/objpinternal.h"

#include "core/util/safestring.h"

#include <cstring>
#include <string>
#include <vector>

using namespace objp;

namespace {

constexpr std::size_t kGranteeNameSize = 65;

struct ObjpGrant {
    std::string grantee;
    LONG type = 0;
    LONG level = 0;
};

HRESULT objpRead(ObjpGrant* grant, brx::IBrxPermission* permission)
{
    BSTR name = nullptr;
    HRESULT hr = permission->get_Grantee(&name);
    grant->grantee = takeText(name);
    if (FAILED(hr))
        return hr;
    if (grant->grantee.empty())
        return E_FAIL;
    if (grant->grantee.size() >= kGranteeNameSize)
        grant->grantee.resize(kGranteeNameSize - 1);
    hr = permission->get_GranteeType(&grant->type);
    if (SUCCEEDED(hr))
        hr = permission->get_Level(&grant->level);
    return hr;
}

bool objpLevelFits(LONG level) { return level >= brx::kLevelNone && level <= brx::kLevelFull; }

HRESULT objpItem(brx::IBrxPermission** out, brx::IBrxPermissions* permissions, LONG i)
{
    *out = nullptr;
    plat::ComRef<plat::IDispatch> item;
    HRESULT hr = permissions->get_Item(plat::Variant::ofI4(i), &item.p);
    if (FAILED(hr) || !item.p)
        return FAILED(hr) ? hr : E_FAIL;
    return item->QueryInterface(brx::IID_IBrxPermission, reinterpret_cast<void**>(out));
}

HRESULT objpAdd(brx::IBrxPermissions* permissions, const ObjpGrant& grant)
{
    BSTR grantee = plat::bstrFromUtf8(grant.grantee);
    plat::ComRef<brx::IBrxPermission> added;
    const HRESULT hr = permissions->Add(grantee, grant.type, grant.level, &added.p);
    plat::SysFreeString(grantee);
    return hr;
}

AccessEntry* objpEntries(utlVyxList* list) { return static_cast<AccessEntry*>(list->pArray.get()); }

}  // namespace

HRESULT objp::vyxobjp_SecurityEntryFromPermission(AccessEntry* entry, brx::IBrxPermission* permission)
{
    std::memset(entry, 0, sizeof *entry);
    ObjpGrant grant;
    HRESULT hr = objpRead(&grant, permission);
    if (FAILED(hr))
        return hr;
    DWORD kind = 0;
    if (grant.type == brx::kTypeUser)
        kind = kAccessEntryKindUser;
    else if (grant.type == brx::kTypeGroup)
        kind = kAccessEntryKindGroup;
    if (!kind || !objpLevelFits(grant.level)) {
        std::memset(entry, 0, sizeof *entry);
        return E_FAIL;
    }
    vyxutil_utlSafeStrcpy(entry->achName, kGranteeNameSize, grant.grantee.c_str());
    entry->dwAccess = kind | (static_cast<DWORD>(grant.level) << kAccessEntryLevelShift);
    return S_OK;
}

HRESULT objp::vyxobjp_AccessEntryFromPermission(ObjpAccessEntry* entry, brx::IBrxPermission* permission)
{
    std::memset(entry, 0, sizeof *entry);
    ObjpGrant grant;
    HRESULT hr = objpRead(&grant, permission);
    if (FAILED(hr))
        return hr;
    LONG kind = 0;
    if (grant.type == brx::kTypeUser)
        kind = kGranteeKindUser;
    else if (grant.type == brx::kTypeGroup)
        kind = kGranteeKindGroup;
    if (!kind || !objpLevelFits(grant.level)) {
        std::memset(entry, 0, sizeof *entry);
        return E_FAIL;
    }
    entry->grantee.objType = kind;
    vyxutil_utlSafeStrcpy(entry->grantee.achName, sizeof entry->grantee.achName, grant.grantee.c_str());
    entry->lLevel = grant.level;
    return S_OK;
}

HRESULT objp::vyxobjp_PermissionsRemoveAll(brx::IBrxPermissions* permissions)
{
    LONG count = 0;
    HRESULT hr = permissions->get_Count(&count);
    if (FAILED(hr))
        return hr;
    hr = S_OK;
    for (LONG i = count; i >= 1; --i)
        hr = permissions->Remove(plat::Variant::ofI4(i));
    return hr;
}

HRESULT objp::vyxobjp_SecurityListRead(utlVyxList* list, brx::IBrxPermissions* permissions)
{
    vyxdmobj_SecurityListFree(list);
    LONG count = 0;
    HRESULT hr = permissions->get_Count(&count);
    if (FAILED(hr))
        return hr;
    hr = S_OK;
    for (LONG i = 1; i <= count; ++i) {
        plat::ComRef<brx::IBrxPermission> permission;
        hr = objpItem(&permission.p, permissions, i);
        AccessEntry entry{};
        if (SUCCEEDED(hr))
            hr = vyxobjp_SecurityEntryFromPermission(&entry, permission.p);
        if (SUCCEEDED(hr))
            hr = vyxdmobj_SecurityListAddObject(list, &entry);
    }
    return hr;
}

HRESULT objp::vyxobjp_SecurityListWrite(brx::IBrxPermissions* permissions, utlVyxList* list)
{
    const DWORD n = list && list->pArray.get() ? list->dwNumInList : 0;
    // Every entry must convert before anything changes.
    std::vector<ObjpGrant> wanted;
    for (DWORD i = 0; i < n; ++i) {
        AccessEntry& entry = objpEntries(list)[i];
        entry.dwAccess &= ~kAccessEntryApplied;
        ObjpGrant grant;
        grant.grantee.assign(entry.achName, ::strnlen(entry.achName, kGranteeNameSize - 1));
        const DWORD kind = entry.dwAccess & kAccessEntryKindMask;
        grant.type = kind == kAccessEntryKindUser ? brx::kTypeUser : kind == kAccessEntryKindGroup ? brx::kTypeGroup : 0;
        grant.level = static_cast<LONG>((entry.dwAccess & kAccessEntryLevelMask) >> kAccessEntryLevelShift);
        if (!grant.type || !objpLevelFits(grant.level) || grant.grantee.empty())
            return E_FAIL;
        wanted.push_back(std::move(grant));
    }
    // What is there now, to put back when an add is refused.
    std::vector<ObjpGrant> before;
    LONG count = 0;
    HRESULT hr = permissions->get_Count(&count);
    if (FAILED(hr))
        return hr;
    for (LONG i = 1; i <= count; ++i) {
        plat::ComRef<brx::IBrxPermission> permission;
        ObjpGrant grant;
        hr = objpItem(&permission.p, permissions, i);
        if (SUCCEEDED(hr))
            hr = objpRead(&grant, permission.p);
        if (FAILED(hr))
            return hr;
        before.push_back(std::move(grant));
    }
    hr = vyxobjp_PermissionsRemoveAll(permissions);
    if (FAILED(hr))
        return hr;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        hr = objpAdd(permissions, wanted[i]);
        if (FAILED(hr)) {
            vyxobjp_PermissionsRemoveAll(permissions);
            for (const ObjpGrant& grant : before)
                objpAdd(permissions, grant);
            for (DWORD j = 0; j < n; ++j)
                objpEntries(list)[j].dwAccess &= ~kAccessEntryApplied;
            return hr;
        }
        objpEntries(list)[i].dwAccess |= kAccessEntryApplied;
    }
    return S_OK;
}
