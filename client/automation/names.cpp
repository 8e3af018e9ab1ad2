// client/automation/names.cpp — names with their display names, property
// definitions and their collections: snapshots their makers fill.

#include "client/automation/apinames.h"

#include "core/objects/dmobj.h"
#include "core/objects/variants/objvariant.h"

#include <cstring>

namespace qanapi {

namespace {
constexpr std::size_t kDefNameSize = 65;

HRESULT giveNumber(LONG* out, LONG value) noexcept
{
    if (out == nullptr)
        return E_POINTER;
    *out = value;
    return S_OK;
}
} // namespace

const plat::DispatchTable& nameTable()
{
    using T = plat::DispatchTableOf<IDMName>;
    static const plat::DispatchTable table(IID_IDMName, {
        T::propget<&IDMName::get_Name>("Name", 0),
        T::propget<&IDMName::get_DisplayName>("DisplayName", 1),
    });
    return table;
}

const plat::DispatchTable& propertyTable()
{
    using T = plat::DispatchTableOf<IDMProperty>;
    static const plat::DispatchTable table(IID_IDMProperty, {
        T::propget<&IDMProperty::get_Name>("Name", 0),
        T::propget<&IDMProperty::get_DisplayName>("DisplayName", 1),
        T::propget<&IDMProperty::get_MaxLength>("MaxLength", 2),
        T::propget<&IDMProperty::get_MaxValue>("MaxValue", 3),
        T::propget<&IDMProperty::get_MinLength>("MinLength", 4),
        T::propget<&IDMProperty::get_MinValue>("MinValue", 5),
        T::propget<&IDMProperty::get_Precision>("Precision", 6),
        T::propget<&IDMProperty::get_Scale>("Scale", 7),
        T::propget<&IDMProperty::get_Type>("Type", 8),
    });
    return table;
}

void NameObject::set(const std::string& name, const std::string& displayName)
{
    name_ = name;
    displayName_ = displayName;
}
HRESULT NameObject::get_Name(BSTR* name) { return giveText(name, name_.c_str(), name_.size()); }
HRESULT NameObject::get_DisplayName(BSTR* name) { return giveText(name, displayName_.c_str(), displayName_.size()); }

PropertyObject::PropertyObject()
{
    vyxdmobj_ObjectInitialize(definition(), vyxLibTypeHoldfastMgr, vyxDmObjTypeDocPropDef, nullptr);
}
PropertyObject::~PropertyObject() { vyxdmobj_ObjectFree(definition()); }
HRESULT PropertyObject::setDefinition(const DmObj* definition) noexcept
{
    if (!definition)
        return E_FAIL;
    vyxdmobj_ObjectFree(this->definition());
    return SUCCEEDED(vyxdmobj_ObjectCopy(this->definition(), definition)) ? S_OK : E_FAIL;
}
DmObj* PropertyObject::definition() noexcept { return reinterpret_cast<DmObj*>(&def_); }

HRESULT PropertyObject::get_Name(BSTR* name) { return giveText(name, def_.hdr.achName, kDefNameSize); }
HRESULT PropertyObject::get_DisplayName(BSTR* name)
{
    return giveText(name, def_.achDisplayName, sizeof def_.achDisplayName);
}
HRESULT PropertyObject::get_MaxLength(LONG* value) { return giveNumber(value, def_.lValue3); }
HRESULT PropertyObject::get_MaxValue(LONG* value) { return giveNumber(value, def_.lValue2); }
HRESULT PropertyObject::get_MinLength(LONG* value) { return giveNumber(value, def_.lValue2); }
HRESULT PropertyObject::get_MinValue(LONG* value) { return giveNumber(value, def_.lValue1); }
HRESULT PropertyObject::get_Precision(LONG* value) { return giveNumber(value, def_.lValue1); }
HRESULT PropertyObject::get_Scale(LONG* value) { return giveNumber(value, def_.lValue2); }
HRESULT PropertyObject::get_Type(LONG* type)
{
    constexpr DWORD mask = (1u << kPropDefDataTypeWidth) - 1;
    const auto code = static_cast<LONG>((def_.dwTypeWord >> kPropDefDataTypeShift) & mask);
    return giveNumber(type, propertyTypeFromAttrType(code));
}

} // namespace qanapi
