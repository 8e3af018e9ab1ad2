// client/automation/apimodel.h — the classes of the automation server that
// describe and find documents: item descriptors and item collections, item
// properties, access lists, the configuration object and its display views,
// searches with their criteria, and search results. Internal to QanClientApi
// and its tests.
#pragma once

#include "client/automation/apiframe.h"
#include "client/automation/apinames.h"

#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/searchresults.h"
#include "core/util/vyxlist.h"

#include <string>

struct WFMapCfg;

namespace qanapi {

class ItemObject;

// The control mode of a class configuration (bits 0 to 2 of its mode word).
inline constexpr DWORD kClassControlModeMask = 0x7;
// The profile attribute's apply flag.
inline constexpr DWORD kProfileAttrApplyFlag = 1u << 5;
// The search command and where its search record names the saved-search item.
inline constexpr LONG kCmdSearch = 38;
inline constexpr LONG kSearchActionRun = 1;
inline constexpr LONG kSearchActionSave = 2;
inline constexpr LONG kSearchActionLoad = 3;
inline constexpr std::size_t kSearchSavedDocument = 8780;

// ---- Item descriptors -------------------------------------------------------------------------

const plat::DispatchTable& descriptorTable();

class DescriptorObject : public AutomationObject<IDMItemDescriptor, &descriptorTable, CLSID_DMItemDescriptor>,
                         public IQanDocumentId {
public:
    ~DescriptorObject();
    void* findInterface(REFIID iid) noexcept
    {
        if (iid == IID_IQanDocumentId)
            return static_cast<IQanDocumentId*>(this);
        return AutomationObject::findInterface(iid);
    }
    const DocId* documentId() noexcept override { return &docId_; }
    // Set once by its maker: a copy of the id and a reference to the library.
    void set(const DocId& id, IDMLibrary* library) noexcept;

    HRESULT get_Id(BSTR* id) override;
    HRESULT get_Class(BSTR* name) override;
    HRESULT get_ExistsInLibrary(VARIANT_BOOL* on) override;
    HRESULT get_FileName(BSTR* name) override;
    HRESULT get_HasContent(VARIANT_BOOL* on) override;
    HRESULT get_HasCompoundDocChildren(VARIANT_BOOL* on) override;
    HRESULT get_HasCompoundDocLinks(VARIANT_BOOL* on) override;
    HRESULT get_IsCheckedOut(VARIANT_BOOL* on) override;
    HRESULT get_IsControlled(VARIANT_BOOL* on) override;
    HRESULT get_IsItemOfRecord(VARIANT_BOOL* on) override;
    HRESULT get_Library(IDMLibrary** library) override;
    HRESULT get_PID(BSTR* pid) override;
    HRESULT get_State(BSTR* name) override;
    HRESULT get_SupportsContent(VARIANT_BOOL* on) override;
    HRESULT get_Version(BSTR* version) override;

private:
    // The class configuration of the descriptor's class, read from the cache.
    HRESULT readClass(DmObj** cls);
    DocId docId_{};
    IDMLibrary* library_ = nullptr;
};

// A new descriptor holding a copy of the id and a reference to the library.
HRESULT makeItemDescriptor(const DocId& id, IDMLibrary* library, IDMItemDescriptor** out) noexcept;

using DescriptorsObject = CollectionObject<IDMItemDescriptors, IDMItemDescriptor, CLSID_DMItemDescriptors>;
using ItemsObject = CollectionObject<IDMItems, IDMItem, CLSID_DMItems>;

// ---- Item properties ----------------------------------------------------------------------------

const plat::DispatchTable& itemPropertyTable();

class ItemPropertyObject : public AutomationObject<IDMItemProperty, &itemPropertyTable, CLSID_DMItemProperty> {
public:
    ~ItemPropertyObject();
    // The attribute at the position in the item's profile (one reference to the item).
    void bind(ItemObject* item, std::size_t index) noexcept;

    HRESULT get_Value(VARIANT* value) override;
    HRESULT put_Value(VARIANT value) override;
    HRESULT get_Name(BSTR* name) override;
    HRESULT get_DisplayName(BSTR* name) override;
    HRESULT get_IsLibrarySystemProperty(VARIANT_BOOL* on) override;
    HRESULT get_IsReadOnly(VARIANT_BOOL* on) override;
    HRESULT get_IsRequired(VARIANT_BOOL* on) override;
    HRESULT get_Type(LONG* type) override;

private:
    // The attribute the property shows now: the one at its position while it
    // still has the name it had when bound, else the one of that name.
    ProfileAttr* attribute() noexcept;
    ItemObject* item_ = nullptr;
    std::size_t index_ = 0;
    std::string name_;
};

using ItemPropertiesObject = ReadOnlyCollectionObject<IDMItemProperties, IDMItemProperty, CLSID_DMItemProperties>;

// The attribute type code of a profile attribute (bits 1 to 8 of its type word).
LONG attributeTypeCode(const ProfileAttr& attribute) noexcept;

// ---- Access lists ------------------------------------------------------------------------------

// A type or name type that was never set.
inline constexpr LONG kNotSet = -1;
inline constexpr LONG dmSecurityACLTypeSystem = 0, dmSecurityACLTypeUser = 1;
inline constexpr LONG dmSecurityNameTypeUser = 0, dmSecurityNameTypeGroup = 1;

const plat::DispatchTable& aclTable();
const plat::DispatchTable& aceTable();

class AceObject : public AutomationObject<IDMSecurityACE, &aceTable, CLSID_DMSecurityACE> {
public:
    HRESULT get_Name(BSTR* name) override;
    HRESULT put_Name(BSTR name) override;
    HRESULT get_PrivilegeSetName(BSTR* name) override;
    HRESULT put_PrivilegeSetName(BSTR name) override;
    HRESULT get_NameType(LONG* type) override;
    HRESULT put_NameType(LONG type) override;

private:
    std::string name_;
    std::string privilegeSet_;
    LONG nameType_ = kNotSet;
};

using AcesObject = CollectionObject<IDMSecurityACEs, IDMSecurityACE, CLSID_DMSecurityACEs>;

class AclObject : public AutomationObject<IDMSecurityACL, &aclTable, CLSID_DMSecurityACL> {
public:
    ~AclObject();
    HRESULT get_SystemACLName(BSTR* name) override;
    HRESULT put_SystemACLName(BSTR name) override;
    HRESULT get_Type(LONG* type) override;
    HRESULT put_Type(LONG type) override;
    HRESULT get_UserSecurityACEs(IDMSecurityACEs** entries) override;
    HRESULT put_UserSecurityACEs(IDMSecurityACEs* entries) override;

private:
    LONG type_ = kNotSet;
    std::string systemName_;
    IDMSecurityACEs* entries_ = nullptr;
};

// The access list object of an item's security list (AccessEntry records).
HRESULT aclFromSecurityList(const utlVyxList* list, IDMSecurityACL** out) noexcept;
// The security list of an access list object into an empty list the caller
// owns; userListsAllowed is asked only for a user list. On failure the list
// is left empty.
HRESULT securityListFromAcl(IDMSecurityACL* acl, bool userListsAllowed, utlVyxList* out) noexcept;

// ---- The configuration object and display views --------------------------------------------------

const plat::DispatchTable& configurationTable();
const plat::DispatchTable& displayViewTable();

class ConfigurationObject : public AutomationObject<IDMConfiguration, &configurationTable, CLSID_DMConfiguration> {
public:
    ~ConfigurationObject();
    HRESULT setLibrary(IDMLibrary* library) noexcept;

    HRESULT get_Library(IDMLibrary** library) override;
    HRESULT GetDMSystemPropertyName(LONG property, BSTR* name) override;
    HRESULT GetPropertyDefinition(BSTR propertyName, LONG isDisplayName, IDMProperty** property) override;
    HRESULT GetPropertyDefinitions(IDMProperties** properties) override;
    HRESULT GetViewDefinition(BSTR viewName, IDMDisplayView** view) override;
    HRESULT LabelNameForTransition(BSTR className, BSTR sourceStateName, BSTR destStateName,
                                   BSTR* labelName) override;
    HRESULT ListObjectNames(LONG configType, VARIANT className, IDMNames** names) override;
    HRESULT ListUserRoleNames(BSTR className, BSTR stateName, IDMNames** names) override;
    HRESULT StateNamesForAdd(BSTR className, IDMNames** names) override;
    HRESULT StateNamesForTransition(BSTR className, BSTR sourceStateName, BSTR roleName, IDMNames** names) override;

    // The display name of a configuration object of a kind.
    HRESULT configDisplayName(LONG kind, const std::string& name, std::string* display);

private:
    ClientLib* lib() const noexcept;
    // Reads a record of the kind by name into an allocated record.
    HRESULT readObject(LONG kind, const std::string& name, DmObj** out);
    HRESULT readMap(BSTR className, DmObj** map);
    // The library's property definitions; a failure is reported.
    HRESULT readDefinitions(utlVyxList* definitions);
    HRESULT namesOfKind(LONG kind, bool ownDisplayName, IDMNames* names);
    HRESULT namesBySearch(LONG selector, IDMNames* names);
    IDMLibrary* library_ = nullptr;
};

class DisplayViewObject : public AutomationObject<IDMDisplayView, &displayViewTable, CLSID_DMDisplayView> {
public:
    DisplayViewObject();
    ~DisplayViewObject();
    DisplayViewObject(const DisplayViewObject&) = delete;
    DisplayViewObject& operator=(const DisplayViewObject&) = delete;
    HRESULT setView(const DmObj* view) noexcept;
    const ViewCfg& view() const noexcept { return view_; }

    HRESULT get_Name(IDMName** name) override;
    HRESULT put_Name(IDMName* name) override;
    HRESULT get_ItemsReturnedIncrement(LONG* value) override;
    HRESULT put_ItemsReturnedIncrement(LONG value) override;
    HRESULT get_MaxColumnWidth(LONG* value) override;
    HRESULT put_MaxColumnWidth(LONG value) override;
    HRESULT get_MaxItemsReturned(LONG* value) override;
    HRESULT put_MaxItemsReturned(LONG value) override;
    HRESULT get_PropertyNames(VARIANT* names) override;
    HRESULT put_PropertyNames(VARIANT names) override;

private:
    ViewCfg view_{};
};

// The lifecycle map's walks, on a map record as the cache gives it.
// The to-states a role may reach from a state, once per matching route and
// role, in route order (a vote gives both outcomes, first then second).
// E_UNEXPECTED for a route of an unknown type.
HRESULT transitionTargets(const WFMapCfg& map, const std::string& from, const std::string& role,
                          std::vector<std::string>* targets) noexcept;
// The label of the last route from a state to a state; E_FAIL for none,
// E_UNEXPECTED for a route of an unknown type.
HRESULT transitionLabel(const WFMapCfg& map, const std::string& from, const std::string& to,
                        std::string* label) noexcept;

// ---- Searches and criteria ---------------------------------------------------------------------------

inline constexpr LONG dmSearchTypeQueryString = 0, dmSearchTypeCriteria = 1;

const plat::DispatchTable& searchTable();
const plat::DispatchTable& propertyCriterionTable();
const plat::DispatchTable& contentCriterionTable();

class PropertyCriterionObject
    : public AutomationObject<IDMPropertyCriterion, &propertyCriterionTable, CLSID_DMPropertyCriterion> {
public:
    HRESULT get_PropertyName(BSTR* name) override;
    HRESULT put_PropertyName(BSTR name) override;
    HRESULT get_CompareOp(LONG* op) override;
    HRESULT put_CompareOp(LONG op) override;
    HRESULT get_LogicalOp(LONG* op) override;
    HRESULT put_LogicalOp(LONG op) override;
    HRESULT get_PropertyValue(VARIANT* value) override;
    HRESULT put_PropertyValue(VARIANT value) override;

private:
    std::string name_;
    LONG compareOp_ = 0;
    LONG logicalOp_ = 0;
    plat::Variant value_;
};

class ContentCriterionObject
    : public AutomationObject<IDMContentCriterion, &contentCriterionTable, CLSID_DMContentCriterion> {
public:
    HRESULT get_SearchString(BSTR* text) override;
    HRESULT put_SearchString(BSTR text) override;
    HRESULT get_LogicalOp(LONG* op) override;
    HRESULT put_LogicalOp(LONG op) override;

private:
    std::string text_;
    LONG logicalOp_ = 0;
};

using PropertyCriteriaObject = CollectionObject<IDMPropertyCriteria, IDMPropertyCriterion, CLSID_DMPropertyCriteria>;
using ContentCriteriaObject = CollectionObject<IDMContentCriteria, IDMContentCriterion, CLSID_DMContentCriteria>;

// The operator texts of criteria: written from the enumerations, read back
// ignoring case. E_INVALIDARG for a value outside a table, E_UNEXPECTED for a
// text outside it.
HRESULT compareOpText(LONG op, const char** text) noexcept;
HRESULT compareOpOfText(const char* text, LONG* op) noexcept;
HRESULT logicalOpText(LONG op, const char** text) noexcept;
HRESULT logicalOpOfText(const char* text, LONG* op) noexcept;

class SearchObject : public AutomationObject<IDMSearch, &searchTable, CLSID_DMSearch> {
public:
    SearchObject();
    ~SearchObject();
    SearchObject(const SearchObject&) = delete;
    SearchObject& operator=(const SearchObject&) = delete;

    HRESULT setLibrary(IDMLibrary* library) noexcept;
    HRESULT setSearchType(LONG type) noexcept;
    HRESULT setSearchRecord(const DmObj* search) noexcept;
    VyxSearch& record() noexcept { return *reinterpret_cast<VyxSearch*>(search_); }
    bool hasRecord() const noexcept { return search_ != nullptr; }

    HRESULT get_ContentCriteria(IDMContentCriteria** criteria) override;
    HRESULT put_ContentCriteria(IDMContentCriteria* criteria) override;
    HRESULT get_IsCaseSensitive(LONG* on) override;
    HRESULT put_IsCaseSensitive(LONG on) override;
    HRESULT get_ItemTypeList(VARIANT* names) override;
    HRESULT put_ItemTypeList(VARIANT names) override;
    HRESULT get_Library(IDMLibrary** library) override;
    HRESULT get_LibraryQueryString(BSTR* query) override;
    HRESULT put_LibraryQueryString(BSTR query) override;
    HRESULT get_PropertyCriteria(IDMPropertyCriteria** criteria) override;
    HRESULT put_PropertyCriteria(IDMPropertyCriteria* criteria) override;
    HRESULT get_SearchAllItemTypes(LONG* on) override;
    HRESULT put_SearchAllItemTypes(LONG on) override;
    HRESULT get_SearchType(LONG* type) override;
    HRESULT Execute(VARIANT viewName, IDMSearchResults** results) override;
    HRESULT Save(IDMItem* savedSearchItem) override;
    HRESULT Update() override;

    // The command record of a search run: command 38, the flags of a quiet
    // run whose results come back to the caller.
    DmCmd* buildExecuteCommand(LONG libType, DocSearchResults* results) noexcept;

private:
    HRESULT getFlag(DWORD bit, LONG* on) const noexcept;
    void putFlag(DWORD bit, LONG on) noexcept;
    DocId& savedSearch() noexcept;
    // An allocated record: records that travel with a command are read by their allocation.
    DmObj* search_ = nullptr;
    IDMLibrary* library_ = nullptr;
};

// ---- Search results ---------------------------------------------------------------------------------------

const plat::DispatchTable& searchResultsTable();
const plat::DispatchTable& searchResultItemTable();

class SearchResultItemObject
    : public AutomationObject<IDMSearchResultItem, &searchResultItemTable, CLSID_DMSearchResultItem> {
public:
    ~SearchResultItemObject();
    void set(IDMItemDescriptor* descriptor, plat::SAFEARRAY* values) noexcept;   // takes both

    HRESULT get_ItemDescriptor(IDMItemDescriptor** descriptor) override;
    HRESULT get_ViewValues(VARIANT* values) override;

private:
    IDMItemDescriptor* descriptor_ = nullptr;
    plat::SAFEARRAY* values_ = nullptr;
};

using SearchResultItemsObject =
    ReadOnlyCollectionObject<IDMSearchResultItems, IDMSearchResultItem, CLSID_DMSearchResultItems>;

class SearchResultsObject : public AutomationObject<IDMSearchResults, &searchResultsTable, CLSID_DMSearchResults> {
public:
    ~SearchResultsObject();
    HRESULT setResults(const DocSearchResults& results) noexcept;
    HRESULT setLibrary(IDMLibrary* library) noexcept;
    void setViewName(const std::string& name) { viewName_ = name; }

    HRESULT get_PropertyDisplayNames(VARIANT* names) override;
    HRESULT get_SearchResultItems(IDMSearchResultItems** items) override;
    HRESULT get_ViewName(BSTR* name) override;

private:
    std::string viewName_;
    DocSearchResults results_{};
    IDMLibrary* library_ = nullptr;
};

// The column values of a row of a result set, typed by their columns.
plat::SAFEARRAY* buildViewValues(const DocSearchResults& results, DWORD row) noexcept;

// A new results object over a copy of the set, with the library.
HRESULT makeSearchResults(const DocSearchResults& results, IDMLibrary* library, const std::string* viewName,
                          IDMSearchResults** out) noexcept;

// ---- Creation ----------------------------------------------------------------------------------------------

HRESULT newConfiguration(IDMLibrary* library, IDMConfiguration** out) noexcept;
HRESULT newSearch(SearchObject** object, IDMSearch** search) noexcept;

} // namespace qanapi
