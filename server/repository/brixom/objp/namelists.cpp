// server/repository/brixom/objp/namelists.cpp — the repository's users,
// groups and document property descriptions as name lists.

#include "server/repository/brixom/objp/objpinternal.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cmdrecords.h"
#include "core/util/formatmsg.h"
#include "core/util/safestring.h"

#include <cstring>
#include <string>
#include <vector>

using namespace objp;

namespace {

constexpr UINT kMsgSystemPropertySuffix = 8222;
constexpr LONG kStateSystemProperty = 13;

template <class T>
T& objpField(DmObj* command, std::size_t offset)
{
    return *reinterpret_cast<T*>(reinterpret_cast<BYTE*>(command) + offset);
}

std::string objpCommandText(DmObj* command, std::size_t offset)
{
    const char* field = &objpField<char>(command, offset);
    return std::string(field, ::strnlen(field, 65));
}

// Item i (from 1) of a collection, asked for iid.
template <class I>
HRESULT objpItem(I** out, brx::IBrxCollection* collection, LONG i, const plat::IID& iid)
{
    *out = nullptr;
    plat::ComRef<plat::IDispatch> item;
    HRESULT hr = collection->get_Item(plat::Variant::ofI4(i), &item.p);
    if (FAILED(hr) || !item.p)
        return FAILED(hr) ? hr : E_FAIL;
    return item->QueryInterface(iid, reinterpret_cast<void**>(out));
}


template <class I>
std::string objpIdOf(I* object)
{
    plat::Variant id;
    if (FAILED(object->get_Id(&id)))
        return {};
    plat::Variant text;
    if (FAILED(plat::VariantChangeType(&text, &id, 0, plat::VT_BSTR)))
        return {};
    return plat::bstrToUtf8(text.bstrVal);
}

template <class I>
std::string objpNameOf(I* object)
{
    BSTR name = nullptr;
    return SUCCEEDED(object->get_Name(&name)) ? takeText(name) : std::string();
}

NameEntry objpEntry(const std::string& first, const std::string& second)
{
    NameEntry entry{};
    vyxutil_utlSafeStrcpy(entry.achName, sizeof entry.achName, first.c_str());
    vyxutil_utlSafeStrcpy(entry.achDisplayName, sizeof entry.achDisplayName, second.c_str());
    return entry;
}

// Fills the list from the collection's items; read gives an item's two
// texts, or fails. An item that cannot be read is skipped unless
// stopOnFailure; the result is then that of the last position, so a caller
// learns that the list may be short.
template <class I>
HRESULT objpFillList(utlVyxList* names, brx::IBrxCollection* collection, const plat::IID& iid, bool stopOnFailure,
                     DmObj* command, HRESULT (*read)(I*, std::string*, std::string*))
{
    LONG count = 0;
    HRESULT hr = collection->get_Count(&count);
    if (FAILED(hr))
        return hr;
    std::vector<NameEntry> entries;
    HRESULT lastPosition = S_OK;
    for (LONG i = 1; i <= count; ++i) {
        plat::ComRef<I> item;
        hr = objpItem(&item.p, collection, i, iid);
        std::string first, second;
        if (SUCCEEDED(hr))
            hr = read(item.p, &first, &second);
        lastPosition = hr;
        if (FAILED(hr)) {
            if (stopOnFailure)
                return hr;
            continue;
        }
        if (first.empty() || second.empty())
            continue;
        entries.push_back(objpEntry(first, second));
    }
    for (const NameEntry& entry : entries) {
        hr = vyxdmobj_NameListAdd(names, &entry);
        if (FAILED(hr))
            return hr;
    }
    objpField<LONG>(command, kNameCmdCount) = static_cast<LONG>(entries.size());
    return lastPosition;
}

template <class I>
HRESULT objpIdAndName(I* object, std::string* first, std::string* second)
{
    *first = objpIdOf(object);
    *second = objpNameOf(object);
    return S_OK;
}

HRESULT objpDescriptionTexts(brx::IBrxPropertyDescription* description, std::string* first, std::string* second)
{
    NameEntry entry{};
    HRESULT hr = vyxobjp_PropertyDescriptionNameAndLabel(&entry, description);
    *first = entry.achName;
    *second = entry.achDisplayName;
    return hr;
}

template <class I>
HRESULT objpGetByName(I** out, brx::IBrxLibrary* library, LONG type, const std::string& name, const plat::IID& iid)
{
    plat::ComRef<plat::IDispatch> got;
    HRESULT hr = library->GetObject(type, textArg(name), missingArg(), missingArg(), &got.p);
    if (FAILED(hr) || !got.p)
        return FAILED(hr) ? hr : E_FAIL;
    return got->QueryInterface(iid, reinterpret_cast<void**>(out));
}

HRESULT objpReadUsers(DmObj* command, utlVyxList* names, ObjpContext* context)
{
    Operation op(context, "vyxobjp_NameListReadUsers");
    const LONG scope = objpField<LONG>(command, kNameCmdScope);
    plat::ComRef<brx::IBrxCollection> users;
    HRESULT hr = E_FAIL;
    if (scope == 0) {
        hr = context->library->get_Users(&users.p);
    } else if (scope == 1) {
        plat::ComRef<brx::IBrxGroup> group;
        hr = objpGetByName(&group.p, context->library, brx::kTypeGroup, objpCommandText(command, kNameCmdGroupName),
                           brx::IID_IBrxGroup);
        if (SUCCEEDED(hr))
            hr = group->get_Users(&users.p);
    }
    if (FAILED(hr) || !users.p)
        return op.finish(FAILED(hr) ? hr : E_FAIL);
    return op.finish(objpFillList<brx::IBrxUser>(names, users.p, brx::IID_IBrxUser, false, command,
                                                 objpIdAndName<brx::IBrxUser>));
}

HRESULT objpReadGroups(DmObj* command, utlVyxList* names, ObjpContext* context)
{
    Operation op(context, "vyxobjp_NameListReadGroups");
    const LONG scope = objpField<LONG>(command, kNameCmdScope);
    plat::ComRef<brx::IBrxCollection> groups;
    HRESULT hr = E_FAIL;
    if (scope == 0) {
        hr = context->library->get_Groups(&groups.p);
    } else if (scope == 1) {
        plat::ComRef<brx::IBrxUser> user;
        hr = objpGetByName(&user.p, context->library, brx::kTypeUser, objpCommandText(command, kNameCmdUserName),
                           brx::IID_IBrxUser);
        if (SUCCEEDED(hr))
            hr = user->get_Groups(&groups.p);
    }
    if (FAILED(hr) || !groups.p)
        return op.finish(FAILED(hr) ? hr : E_FAIL);
    return op.finish(objpFillList<brx::IBrxGroup>(names, groups.p, brx::IID_IBrxGroup, true, command,
                                                  objpIdAndName<brx::IBrxGroup>));
}

HRESULT objpReadProperties(DmObj* command, utlVyxList* names, ObjpContext* context)
{
    Operation op(context, "vyxobjp_NameListReadProperties");
    const LONG scope = objpField<LONG>(command, kNameCmdScope);
    if (scope != 0 && scope != 1)
        return op.finish(E_FAIL);
    plat::ComRef<brx::IBrxCollection> descriptions;
    HRESULT hr = context->library->GetPropertyDescriptions(
        brx::kTypeDocument, scope == 0 ? missingArg() : textArg(objpCommandText(command, kNameCmdUserName)),
        &descriptions.p);
    if (FAILED(hr) || !descriptions.p)
        return op.finish(FAILED(hr) ? hr : E_FAIL);
    return op.finish(objpFillList<brx::IBrxPropertyDescription>(names, descriptions.p,
                                                                brx::IID_IBrxPropertyDescription, false, command,
                                                                objpDescriptionTexts));
}

}  // namespace

HRESULT objp::vyxobjp_PropertyDescriptionNameAndLabel(NameEntry* entry, brx::IBrxPropertyDescription* description)
{
    std::memset(entry, 0, sizeof *entry);
    BSTR name = nullptr;
    HRESULT hr = description->get_Name(&name);
    const std::string nameText = takeText(name);
    if (FAILED(hr))
        return hr;
    BSTR label = nullptr;
    hr = description->get_Label(&label);
    std::string labelText = takeText(label);
    if (FAILED(hr))
        return hr;
    VARIANT_BOOL system = VARIANT_FALSE;
    if (SUCCEEDED(description->GetState(kStateSystemProperty, &system)) && system == VARIANT_TRUE) {
        char suffix[65] = {};
        vyxutil_utlRscFormatMsg(suffix, sizeof suffix, plat::ModuleHandle{}, kMsgSystemPropertySuffix);
        labelText += " ";
        labelText += suffix;
    }
    vyxutil_utlSafeStrcpy(entry->achName, sizeof entry->achName, nameText.c_str());
    vyxutil_utlSafeStrcpy(entry->achDisplayName, sizeof entry->achDisplayName, labelText.c_str());
    return S_OK;
}

HRESULT vyxobjp_NameListRead(DmObj* command, utlVyxList* names, ObjpContext* context)
{
    Operation op(context, "vyxobjp_NameListRead");
    if (!command || !names || !context)
        return op.finish(E_INVALIDARG);
    if (!context->library)
        return op.finish(E_FAIL);
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        vyxdmobj_NameListFree(names);
        switch (reinterpret_cast<DmCmd*>(command)->cmdId) {
        case kNameCmdUsers: return objpReadUsers(command, names, context);
        case kNameCmdGroups: return objpReadGroups(command, names, context);
        case kNameCmdProperties: return objpReadProperties(command, names, context);
        default: return E_FAIL;
        }
    }));
}
