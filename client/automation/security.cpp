// client/automation/security.cpp — access lists: a system list naming one
// list kept in the repository, or a user list of entries granting privilege
// sets to users and groups; and their conversion to and from an item's
// security list.

#include "client/automation/apimodel.h"

#include "core/objects/lists/typedlists.h"
#include "core/util/safestring.h"

#include <cstring>

namespace qanapi {

namespace {

// Fields of a security list entry: the name, then the privilege set's name.
constexpr std::size_t kEntryNameSize = 65;
constexpr std::size_t kEntryPrivilegeSet = 65;
constexpr DWORD kEntryUser = 1;
constexpr DWORD kEntryGroup = 2;
constexpr DWORD kEntrySystemList = 3;
constexpr DWORD kEntryOtherGroup = 4;
// Bits 6 to 10: set to 1 in every entry written here.
constexpr unsigned kEntryMarkShift = 6;
constexpr DWORD kEntryMarkMask = 0x1Fu << kEntryMarkShift;

HRESULT storeText(std::string& field, BSTR text) noexcept
{
    try {
        field = ansiOf(text);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

AccessEntry entryOf(DWORD kind, const std::string& name, const std::string& privilegeSet) noexcept
{
    AccessEntry e{};
    vyxutil_utlSafeStrcpy(e.achName, kEntryNameSize, name.c_str());
    vyxutil_utlSafeStrcpy(e.achName + kEntryPrivilegeSet, kEntryNameSize, privilegeSet.c_str());
    e.dwAccess = kind | (1u << kEntryMarkShift);
    static_assert(kEntryPrivilegeSet + kEntryNameSize <= sizeof e.achName);
    static_assert((kEntryMarkMask & kAccessEntryKindMask) == 0);
    return e;
}

std::string aceText(IDMSecurityACE* ace, HRESULT (IDMSecurityACE::*getter)(BSTR*), HRESULT* hr)
{
    BSTR text = nullptr;
    *hr = (ace->*getter)(&text);
    std::string out = SUCCEEDED(*hr) ? ansiOf(text) : std::string();
    plat::SysFreeString(text);
    return out;
}

} // namespace

// ---- The entry ----------------------------------------------------------------------------------

const plat::DispatchTable& aceTable()
{
    using T = plat::DispatchTableOf<IDMSecurityACE>;
    using A = IDMSecurityACE;
    static const plat::DispatchTable table(IID_IDMSecurityACE, {
        T::propget<&A::get_Name>("Name", 0),
        T::propput<&A::put_Name>("Name", 0),
        T::propget<&A::get_PrivilegeSetName>("PrivilegeSetName", 1),
        T::propput<&A::put_PrivilegeSetName>("PrivilegeSetName", 1),
        T::propget<&A::get_NameType>("NameType", 2),
        T::propput<&A::put_NameType>("NameType", 2),
    });
    return table;
}

HRESULT AceObject::get_Name(BSTR* name) { return giveText(name, name_.c_str(), name_.size()); }
HRESULT AceObject::put_Name(BSTR name) { return storeText(name_, name); }
HRESULT AceObject::get_PrivilegeSetName(BSTR* name)
{
    return giveText(name, privilegeSet_.c_str(), privilegeSet_.size());
}
HRESULT AceObject::put_PrivilegeSetName(BSTR name) { return storeText(privilegeSet_, name); }
HRESULT AceObject::get_NameType(LONG* type) { return giveLong(type, nameType_); }
HRESULT AceObject::put_NameType(LONG type)
{
    if (type != dmSecurityNameTypeUser && type != dmSecurityNameTypeGroup)
        return E_INVALIDARG;
    nameType_ = type;
    return S_OK;
}

// ---- The list -----------------------------------------------------------------------------------

const plat::DispatchTable& aclTable()
{
    using T = plat::DispatchTableOf<IDMSecurityACL>;
    using L = IDMSecurityACL;
    static const plat::DispatchTable table(IID_IDMSecurityACL, {
        T::propget<&L::get_SystemACLName>("SystemACLName", 0),
        T::propput<&L::put_SystemACLName>("SystemACLName", 0),
        T::propget<&L::get_Type>("Type", 1),
        T::propput<&L::put_Type>("Type", 1),
        T::propget<&L::get_UserSecurityACEs>("UserSecurityACEs", 2),
        T::propputref<&L::put_UserSecurityACEs>("UserSecurityACEs", 2),
    });
    return table;
}

AclObject::~AclObject()
{
    if (entries_)
        entries_->Release();
}

HRESULT AclObject::get_SystemACLName(BSTR* name)
{
    if (name == nullptr)
        return E_POINTER;
    if (type_ != dmSecurityACLTypeSystem)
        return E_FAIL;
    return giveText(name, systemName_.c_str(), systemName_.size());
}
HRESULT AclObject::put_SystemACLName(BSTR name)
{
    if (type_ != dmSecurityACLTypeSystem)
        return E_FAIL;
    return storeText(systemName_, name);
}
HRESULT AclObject::get_Type(LONG* type) { return giveLong(type, type_); }
HRESULT AclObject::put_Type(LONG type)
{
    if (type != dmSecurityACLTypeSystem && type != dmSecurityACLTypeUser)
        return E_INVALIDARG;
    type_ = type;
    return S_OK;
}

HRESULT AclObject::get_UserSecurityACEs(IDMSecurityACEs** entries)
{
    if (entries == nullptr)
        return E_POINTER;
    *entries = nullptr;
    if (type_ != dmSecurityACLTypeUser)
        return E_FAIL;
    if (!entries_) {
        // A list made a user list has no entries yet: it starts with an empty collection.
        if (const HRESULT hr = createObject<AcesObject>(&entries_); FAILED(hr))
            return hr;
    }
    return entries_->QueryInterface(IID_IDMSecurityACEs, reinterpret_cast<void**>(entries));
}

HRESULT AclObject::put_UserSecurityACEs(IDMSecurityACEs* entries)
{
    if (type_ != dmSecurityACLTypeUser)
        return E_FAIL;
    if (entries == nullptr)
        return E_POINTER;
    IDMSecurityACEs* held = nullptr;
    if (const HRESULT hr = entries->QueryInterface(IID_IDMSecurityACEs, reinterpret_cast<void**>(&held));
        FAILED(hr) || !held)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    if (entries_)
        entries_->Release();
    entries_ = held;
    return S_OK;
}

// ---- Conversions ---------------------------------------------------------------------------------

HRESULT aclFromSecurityList(const utlVyxList* list, IDMSecurityACL** out) noexcept
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    IDMSecurityACL* acl = nullptr;
    if (const HRESULT hr = createObject<AclObject>(&acl); FAILED(hr))
        return hr;
    const DWORD count = list ? vyxutil_utlVyxListHeldCount(list, sizeof(AccessEntry)) : 0;
    const auto entryAt = [&](DWORD i) {
        return static_cast<const AccessEntry*>(vyxutil_utlVyxListItem(list, i, sizeof(AccessEntry)));
    };
    const auto fieldText = [](const char* field) { return std::string(field, strnlen(field, kEntryNameSize - 1)); };
    try {
        if (count == 1 && (entryAt(0)->dwAccess & kAccessEntryKindMask) == kEntrySystemList) {
            acl->put_Type(dmSecurityACLTypeSystem);
            plat::Bstr name = plat::Bstr::fromUtf8(fieldText(entryAt(0)->achName));
            acl->put_SystemACLName(name.get());
            *out = acl;
            return S_OK;
        }
        acl->put_Type(dmSecurityACLTypeUser);
        IDMSecurityACEs* entries = nullptr;
        if (const HRESULT hr = createObject<AcesObject>(&entries); FAILED(hr)) {
            acl->Release();
            return hr;
        }
        for (DWORD i = 0; i < count; ++i) {
            const AccessEntry* e = entryAt(i);
            const DWORD kind = e->dwAccess & kAccessEntryKindMask;
            LONG nameType = kNotSet;
            if (kind == kEntryUser)
                nameType = dmSecurityNameTypeUser;
            else if (kind == kEntryGroup || kind == kEntryOtherGroup)
                nameType = dmSecurityNameTypeGroup;
            else
                break;   // an entry of another kind ends the list there
            IDMSecurityACE* ace = nullptr;
            if (FAILED(createObject<AceObject>(&ace)))
                break;
            plat::Bstr name = plat::Bstr::fromUtf8(fieldText(e->achName));
            plat::Bstr set = plat::Bstr::fromUtf8(fieldText(e->achName + kEntryPrivilegeSet));
            ace->put_Name(name.get());
            ace->put_NameType(nameType);
            ace->put_PrivilegeSetName(set.get());
            const HRESULT added = entries->Add(ace);
            ace->Release();
            if (FAILED(added))
                break;
        }
        const HRESULT hr = acl->put_UserSecurityACEs(entries);
        entries->Release();
        if (FAILED(hr)) {
            acl->Release();
            return hr;
        }
    } catch (...) {
        acl->Release();
        return E_OUTOFMEMORY;
    }
    *out = acl;
    return S_OK;
}

HRESULT securityListFromAcl(IDMSecurityACL* acl, bool userListsAllowed, utlVyxList* out) noexcept
{
    if (acl == nullptr || out == nullptr)
        return E_POINTER;
    LONG type = kNotSet;
    if (const HRESULT hr = acl->get_Type(&type); FAILED(hr))
        return hr;
    HRESULT hr = S_OK;
    try {
        if (type == dmSecurityACLTypeSystem) {
            BSTR name = nullptr;
            hr = acl->get_SystemACLName(&name);
            const std::string text = SUCCEEDED(hr) ? ansiOf(name) : std::string();
            plat::SysFreeString(name);
            if (SUCCEEDED(hr)) {
                const AccessEntry e = entryOf(kEntrySystemList, text, "");
                hr = vyxdmobj_SecurityListAddObject(out, &e);
            }
        } else if (type == dmSecurityACLTypeUser) {
            if (!userListsAllowed)
                return E_INVALIDARG;
            IDMSecurityACEs* entries = nullptr;
            hr = acl->get_UserSecurityACEs(&entries);
            LONG count = 0;
            if (SUCCEEDED(hr))
                hr = entries->get_Count(&count);
            for (LONG i = 1; SUCCEEDED(hr) && i <= count; ++i) {
                IDMSecurityACE* ace = nullptr;
                hr = entries->get_Item(plat::Variant::ofI4(i), &ace);
                if (FAILED(hr))
                    break;
                LONG nameType = kNotSet;
                hr = ace->get_NameType(&nameType);
                const std::string name = SUCCEEDED(hr) ? aceText(ace, &IDMSecurityACE::get_Name, &hr) : std::string();
                const std::string set =
                    SUCCEEDED(hr) ? aceText(ace, &IDMSecurityACE::get_PrivilegeSetName, &hr) : std::string();
                ace->Release();
                if (FAILED(hr))
                    break;
                if (nameType != dmSecurityNameTypeUser && nameType != dmSecurityNameTypeGroup) {
                    hr = E_INVALIDARG;
                    break;
                }
                const AccessEntry e =
                    entryOf(nameType == dmSecurityNameTypeUser ? kEntryUser : kEntryGroup, name, set);
                hr = vyxdmobj_SecurityListAddObject(out, &e);
            }
            if (entries)
                entries->Release();
        }
        // A list whose type was never set gives an empty list.
    } catch (...) {
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr))
        vyxdmobj_SecurityListFree(out);
    return hr;
}

} // namespace qanapi
