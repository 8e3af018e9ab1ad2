// client/automation/module.cpp — the module's entry points: the class
// factories of the classes served here, the registration of all 29 classes of
// the type library (ProgIDs with and without the version), and the module's
// unload answer.

#include "client/automation/apimodel.h"
#include "client/automation/apinames.h"
#include "client/automation/apiobjects.h"

#include "platform/com.h"
#include "platform/comserver.h"

#include <array>
#include <string>

namespace qanapi {

HRESULT createApplication(IUnknown* outer, REFIID iid, void** object) noexcept;
HRESULT createClient(IUnknown* outer, REFIID iid, void** object) noexcept;
HRESULT createLibraries(IUnknown* outer, REFIID iid, void** object) noexcept;

namespace {

using Creator = HRESULT (*)(IUnknown*, REFIID, void**) noexcept;

struct Served {
    const CLSID* clsid;
    Creator create;
};

using LinksObject = CollectionObject<IDMCompoundDocLinks, IDMCompoundDocLink, CLSID_DMCompoundDocLinks>;

const Served kServed[] = {
    {&CLSID_ZEVoziziAPI, createApplication},
    {&CLSID_ZEVozizi, createClient},
    {&CLSID_DMLibrary, plat::createComObject<LibraryObject>},
    {&CLSID_DMLibraries, createLibraries},
    {&CLSID_DMItem, plat::createComObject<ItemObject>},
    {&CLSID_DMCompoundDocLink, plat::createComObject<LinkObject>},
    {&CLSID_DMCompoundDocLinks, plat::createComObject<LinksObject>},
    {&CLSID_DMName, plat::createComObject<NameObject>},
    {&CLSID_DMNames, plat::createComObject<NamesObject>},
    {&CLSID_DMProperty, plat::createComObject<PropertyObject>},
    {&CLSID_DMProperties, plat::createComObject<PropertiesObject>},
    {&CLSID_DMConfiguration, plat::createComObject<ConfigurationObject>},
    {&CLSID_DMContentCriterion, plat::createComObject<ContentCriterionObject>},
    {&CLSID_DMContentCriteria, plat::createComObject<ContentCriteriaObject>},
    {&CLSID_DMItems, plat::createComObject<ItemsObject>},
    {&CLSID_DMItemDescriptor, plat::createComObject<DescriptorObject>},
    {&CLSID_DMItemDescriptors, plat::createComObject<DescriptorsObject>},
    {&CLSID_DMItemProperty, plat::createComObject<ItemPropertyObject>},
    {&CLSID_DMItemProperties, plat::createComObject<ItemPropertiesObject>},
    {&CLSID_DMPropertyCriterion, plat::createComObject<PropertyCriterionObject>},
    {&CLSID_DMPropertyCriteria, plat::createComObject<PropertyCriteriaObject>},
    {&CLSID_DMSearch, plat::createComObject<SearchObject>},
    {&CLSID_DMSearchResults, plat::createComObject<SearchResultsObject>},
    {&CLSID_DMSearchResultItem, plat::createComObject<SearchResultItemObject>},
    {&CLSID_DMSearchResultItems, plat::createComObject<SearchResultItemsObject>},
    {&CLSID_DMSecurityACL, plat::createComObject<AclObject>},
    {&CLSID_DMSecurityACE, plat::createComObject<AceObject>},
    {&CLSID_DMSecurityACEs, plat::createComObject<AcesObject>},
    {&CLSID_DMDisplayView, plat::createComObject<DisplayViewObject>},
};

Creator creatorOf(REFCLSID clsid) noexcept
{
    for (const Served& s : kServed)
        if (*s.clsid == clsid)
            return s.create;
    return nullptr;
}

// The registrations of the 29 classes, with the texts they point to.
struct Registrations {
    std::array<std::string, kClassCount> description, versioned, independent;
    std::string typeLibrary;
    std::array<plat::ComClassRegistration, kClassCount> entries{};
    Registrations()
    {
        typeLibrary = plat::guidToString(LIBID_ZEVoziziAPI);
        for (std::size_t i = 0; i < kClassCount; ++i) {
            description[i] = classDescription(kClasses[i]);
            versioned[i] = versionedProgId(kClasses[i]);
            independent[i] = progId(kClasses[i]);
            entries[i] = {kClasses[i].clsid, description[i].c_str(), versioned[i].c_str(), independent[i].c_str(),
                          "Apartment", typeLibrary.c_str(), true, false};
        }
    }
};

const Registrations& registrations()
{
    static const Registrations r;
    return r;
}

} // namespace
} // namespace qanapi

using namespace qanapi;

QAN_EXPORT_C HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (clsid == nullptr || iid == nullptr)
        return E_INVALIDARG;
    const Creator create = creatorOf(*clsid);
    if (!create)
        return plat::CLASS_E_CLASSNOTAVAILABLE;
    try {
        return plat::ComObject<plat::ClassFactory>::create(nullptr, *iid, object, create);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

QAN_EXPORT_C HRESULT DllCanUnloadNow() { return plat::comServerCanUnloadNow(); }

QAN_EXPORT_C HRESULT DllRegisterServer()
{
    try {
        const std::string path = plat::comServerModulePath();
        for (const plat::ComClassRegistration& r : registrations().entries)
            if (const HRESULT hr = plat::registerComClass(path, r); FAILED(hr))
                return hr;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

QAN_EXPORT_C HRESULT DllUnregisterServer()
{
    try {
        const std::string path = plat::comServerModulePath();
        HRESULT result = S_OK;
        for (const plat::ComClassRegistration& r : registrations().entries)
            if (const HRESULT hr = plat::unregisterComClass(path, r); FAILED(hr) && SUCCEEDED(result))
                result = hr;
        return result;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
