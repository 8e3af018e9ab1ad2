// client/automation/apinames.h — a configuration name with its display name,
// a property definition, and their collections. Internal to QanClientApi.
#pragma once

#include "client/automation/apiframe.h"

#include "core/objects/records/repocfgrecords.h"

#include <string>

namespace qanapi {

const plat::DispatchTable& nameTable();
const plat::DispatchTable& propertyTable();

class NameObject : public AutomationObject<IDMName, &nameTable, CLSID_DMName> {
public:
    void set(const std::string& name, const std::string& displayName);
    HRESULT get_Name(BSTR* name) override;
    HRESULT get_DisplayName(BSTR* name) override;

private:
    std::string name_;
    std::string displayName_;
};

class PropertyObject : public AutomationObject<IDMProperty, &propertyTable, CLSID_DMProperty> {
public:
    PropertyObject();
    ~PropertyObject();
    PropertyObject(const PropertyObject&) = delete;
    PropertyObject& operator=(const PropertyObject&) = delete;

    // Holds a copy of the definition (kind 2); E_FAIL when it cannot be copied.
    HRESULT setDefinition(const DmObj* definition) noexcept;
    DmObj* definition() noexcept;

    HRESULT get_Name(BSTR* name) override;
    HRESULT get_DisplayName(BSTR* name) override;
    HRESULT get_MaxLength(LONG* value) override;
    HRESULT get_MaxValue(LONG* value) override;
    HRESULT get_MinLength(LONG* value) override;
    HRESULT get_MinValue(LONG* value) override;
    HRESULT get_Precision(LONG* value) override;
    HRESULT get_Scale(LONG* value) override;
    HRESULT get_Type(LONG* type) override;

private:
    DocPropDef def_{};
};

using NamesObject = CollectionObject<IDMNames, IDMName, CLSID_DMNames>;
using PropertiesObject = CollectionObject<IDMProperties, IDMProperty, CLSID_DMProperties>;

} // namespace qanapi
