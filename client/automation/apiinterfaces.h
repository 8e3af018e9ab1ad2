// client/automation/apiinterfaces.h — the dual interfaces of the automation
// server QanClientApi that are served here, in slot order (the order of the
// declarations is the order of the vtable after IDispatch's seven slots).
// Scripts call them by name; C++ callers may call them directly.
#pragma once

#include "platform/bstr.h"
#include "platform/dispatch.h"
#include "platform/guid.h"
#include "platform/types.h"
#include "platform/unknown.h"
#include "platform/variant.h"

namespace qanapi {

using plat::BSTR;
using plat::IDispatch;
using plat::IUnknown;
using plat::VARIANT;
using plat::VARIANT_BOOL;

inline constexpr IID IID_IZEVoziziAPI = plat::guidLiteral("{ED821508-C5B2-4ADB-AACE-E90A63BF2EF1}");
inline constexpr IID IID_IZEVozizi = plat::guidLiteral("{BFAA4168-1DB3-4BBC-89F4-CD42EA456B33}");
inline constexpr IID IID_IDMItem = plat::guidLiteral("{0D5C2B88-0C5A-4BCE-9CC1-17ED78AA0FA2}");
inline constexpr IID IID_IDMLibrary = plat::guidLiteral("{57CF3B4C-738E-45CE-AC9F-F435B24CA075}");
inline constexpr IID IID_IDMLibraries = plat::guidLiteral("{F09C8CEF-EB69-410D-8E0C-0C954A42929D}");
inline constexpr IID IID_IDMCompoundDocLink = plat::guidLiteral("{7C91D7F7-440C-4400-A5AC-19CE33A5A34D}");
inline constexpr IID IID_IDMCompoundDocLinks = plat::guidLiteral("{1EAA0737-16D9-4DC6-AE3E-5B8B8C410A82}");
inline constexpr IID IID_IDMName = plat::guidLiteral("{5DDB8D0C-E3C0-488B-BB96-240CC247FE77}");
inline constexpr IID IID_IDMNames = plat::guidLiteral("{071E3360-200F-4B7F-A4EB-9ED976076088}");
inline constexpr IID IID_IDMProperty = plat::guidLiteral("{B8C7EB2D-07F6-4F6A-A6CD-2C187A1DF5D8}");
inline constexpr IID IID_IDMProperties = plat::guidLiteral("{4D312266-E8A7-4262-94E5-6BB21BFEECCD}");
inline constexpr IID IID_IDMItemDescriptor = plat::guidLiteral("{4388EBD6-3D1B-476C-BFC7-5C921E9777F9}");
inline constexpr IID IID_IDMItemDescriptors = plat::guidLiteral("{12749422-AE6A-4580-B51E-AABCFF1E4D6B}");
inline constexpr IID IID_IDMItems = plat::guidLiteral("{41D79AD0-508B-4240-8564-15E9E2977BD3}");
inline constexpr IID IID_IDMItemProperty = plat::guidLiteral("{248A497E-0DD9-48F2-9B49-6F872835E003}");
inline constexpr IID IID_IDMItemProperties = plat::guidLiteral("{1FA72841-4C0C-4A83-9D2C-9DCE1D85FF5E}");
inline constexpr IID IID_IDMConfiguration = plat::guidLiteral("{9E198D46-2632-4FB1-BE27-1AD469255CEB}");
inline constexpr IID IID_IDMDisplayView = plat::guidLiteral("{41EB6D8C-6885-4471-990B-339ABC81FED5}");
inline constexpr IID IID_IDMSearch = plat::guidLiteral("{0EC3A4FF-09F4-4EE3-88C0-65227B0BBC02}");
inline constexpr IID IID_IDMPropertyCriterion = plat::guidLiteral("{0779A791-E93B-4787-B27E-F5898E202F32}");
inline constexpr IID IID_IDMContentCriterion = plat::guidLiteral("{D084D9B5-26DA-43D1-847A-DC658AD75227}");
inline constexpr IID IID_IDMPropertyCriteria = plat::guidLiteral("{7592573C-5235-4CF2-A1CA-57684255514E}");
inline constexpr IID IID_IDMContentCriteria = plat::guidLiteral("{ABAF3E98-5985-41CD-A197-A537464315D4}");
inline constexpr IID IID_IDMSearchResults = plat::guidLiteral("{0CD24A42-FBDC-4B74-BAE5-B3EC130C23C4}");
inline constexpr IID IID_IDMSearchResultItems = plat::guidLiteral("{9CD6294A-1DAA-4589-B016-9306889EDD6C}");
inline constexpr IID IID_IDMSearchResultItem = plat::guidLiteral("{79EE0729-E09B-4FAB-8720-98D5021C6488}");
inline constexpr IID IID_IDMSecurityACL = plat::guidLiteral("{A6D2AF64-4101-4B1E-B5D9-8084811377B1}");
inline constexpr IID IID_IDMSecurityACE = plat::guidLiteral("{9CEB710F-F728-4E1F-BE60-BABC044467EA}");
inline constexpr IID IID_IDMSecurityACEs = plat::guidLiteral("{7CE44E3B-A7D4-4250-B89B-8C491E5DD68A}");
inline constexpr IID IID_IEnumVARIANT = plat::guidLiteral("{00020404-0000-0000-C000-000000000046}");

struct IDMLibrary;
struct IDMItem;
struct IDMCompoundDocLink;
struct IZEVozizi;
struct IDMItemDescriptor;
struct IDMItemDescriptors;
struct IDMItemProperties;
struct IDMSecurityACL;
struct IDMConfiguration;
struct IDMSearch;
struct IDMSearchResults;

// The standard enumerator of VARIANTs.
struct IEnumVARIANT : IUnknown {
    virtual HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** copy) = 0;

protected:
    ~IEnumVARIANT() = default;
};

// The six members every collection has (slots 7 to 12).
template <class Element>
struct IDMCollectionOf : IDispatch {
    virtual HRESULT get_Item(VARIANT index, Element** element) = 0;
    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT get__NewEnum(IUnknown** enumerator) = 0;
    virtual HRESULT Add(Element* element) = 0;
    virtual HRESULT Remove(VARIANT index) = 0;
    virtual HRESULT Clear() = 0;

protected:
    ~IDMCollectionOf() = default;
};

// The three members of a collection a script only reads (slots 7 to 9).
template <class Element>
struct IDMReadOnlyCollectionOf : IDispatch {
    virtual HRESULT get_Item(VARIANT index, Element** element) = 0;
    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT get__NewEnum(IUnknown** enumerator) = 0;

protected:
    ~IDMReadOnlyCollectionOf() = default;
};

struct IZEVoziziAPI : IDispatch {
    virtual HRESULT get_ApiVersion(BSTR* version) = 0;
    virtual HRESULT get_Application(IZEVoziziAPI** application) = 0;
    virtual HRESULT GetClient(LONG options, IZEVozizi** client) = 0;
    virtual HRESULT GetLibrary(BSTR displayName, BSTR libraryServerName, BSTR cacheServerName, BSTR systemName,
                               IDMLibrary** library) = 0;

protected:
    ~IZEVoziziAPI() = default;
};

struct IDMLibraries : IDMCollectionOf<IDMLibrary> {};

struct IZEVozizi : IDispatch {
    virtual HRESULT get_Libraries(IDMLibraries** libraries) = 0;
    virtual HRESULT GetResults(VARIANT selected, IDMSearchResults** results) = 0;
    virtual HRESULT SelectResults(IDMItemDescriptors* descriptors, LONG* selected) = 0;

protected:
    ~IZEVozizi() = default;
};

struct IDMLibrary : IDispatch {
    virtual HRESULT get_DisplayName(BSTR* name) = 0;
    virtual HRESULT get_ActiveGroup(BSTR* group) = 0;
    virtual HRESULT put_ActiveGroup(BSTR group) = 0;
    virtual HRESULT get_Configuration(IDMConfiguration** configuration) = 0;
    virtual HRESULT get_DMLibraryServerName(BSTR* name) = 0;
    virtual HRESULT get_ZEVoziziCacheServerName(BSTR* name) = 0;
    virtual HRESULT get_DAVeruvaCacheServerName(BSTR* name) = 0;
    virtual HRESULT put_DAVeruvaCacheServerName(BSTR name) = 0;
    virtual HRESULT get_DMSOAPServerURL(BSTR* url) = 0;
    virtual HRESULT put_DMSOAPServerURL(BSTR url) = 0;
    virtual HRESULT get_Groups(VARIANT* groups) = 0;
    virtual HRESULT get_IsLoggedIn(VARIANT_BOOL* loggedIn) = 0;
    virtual HRESULT get_SystemName(BSTR* name) = 0;
    virtual HRESULT get_UserName(BSTR* name) = 0;
    virtual HRESULT CreateItem(BSTR className, VARIANT stateName, IDMItem** item) = 0;
    virtual HRESULT CreateCompoundDocLink(IDMItemDescriptor* parent, IDMItemDescriptor* child, LONG relationshipType,
                                          IDMCompoundDocLink** link) = 0;
    virtual HRESULT CreateSearch(LONG searchType, IDMSearch** search) = 0;
    virtual HRESULT LoadSearch(IDMItemDescriptor* savedSearch, IDMSearch** search) = 0;
    virtual HRESULT Login(BSTR userName, BSTR password) = 0;
    virtual HRESULT Logout() = 0;
    virtual HRESULT RetrieveItemById(BSTR itemId, VARIANT itemVersion, IDMItem** item) = 0;
    virtual HRESULT RetrieveItemByPid(BSTR itemPid, IDMItem** item) = 0;
    virtual HRESULT RetrieveItem(IDMItemDescriptor* descriptor, IDMItem** item) = 0;

protected:
    ~IDMLibrary() = default;
};

struct IDMName : IDispatch {
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_DisplayName(BSTR* name) = 0;

protected:
    ~IDMName() = default;
};
struct IDMNames : IDMCollectionOf<IDMName> {};

struct IDMProperty : IDispatch {
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_DisplayName(BSTR* name) = 0;
    virtual HRESULT get_MaxLength(LONG* value) = 0;
    virtual HRESULT get_MaxValue(LONG* value) = 0;
    virtual HRESULT get_MinLength(LONG* value) = 0;
    virtual HRESULT get_MinValue(LONG* value) = 0;
    virtual HRESULT get_Precision(LONG* value) = 0;
    virtual HRESULT get_Scale(LONG* value) = 0;
    virtual HRESULT get_Type(LONG* type) = 0;

protected:
    ~IDMProperty() = default;
};
struct IDMProperties : IDMCollectionOf<IDMProperty> {};

struct IDMCompoundDocLink : IDispatch {
    virtual HRESULT get_ChildItemDescriptor(IDMItemDescriptor** descriptor) = 0;
    virtual HRESULT get_AvailableToCommands(LONG* commands) = 0;
    virtual HRESULT put_AvailableToCommands(LONG commands) = 0;
    virtual HRESULT get_DefaultCheckoutAction(LONG* action) = 0;
    virtual HRESULT put_DefaultCheckoutAction(LONG action) = 0;
    virtual HRESULT get_LinkCurrentChildVersionOnCheckin(VARIANT_BOOL* on) = 0;
    virtual HRESULT put_LinkCurrentChildVersionOnCheckin(VARIANT_BOOL on) = 0;
    virtual HRESULT get_ParentItemDescriptor(IDMItemDescriptor** descriptor) = 0;
    virtual HRESULT get_RelationshipType(LONG* type) = 0;
    virtual HRESULT get_RetrieveCurrentChildVersion(VARIANT_BOOL* on) = 0;
    virtual HRESULT put_RetrieveCurrentChildVersion(VARIANT_BOOL on) = 0;
    virtual HRESULT get_IsPrimary(VARIANT_BOOL* on) = 0;
    virtual HRESULT put_IsPrimary(VARIANT_BOOL on) = 0;
    virtual HRESULT get_Sequence(LONG* sequence) = 0;
    virtual HRESULT put_Sequence(LONG sequence) = 0;
    virtual HRESULT get_XmlComponentName(BSTR* name) = 0;
    virtual HRESULT put_XmlComponentName(BSTR name) = 0;
    virtual HRESULT get_XmlComponentType(LONG* type) = 0;
    virtual HRESULT put_XmlComponentType(LONG type) = 0;
    virtual HRESULT get_UserData(BSTR* data) = 0;
    virtual HRESULT put_UserData(BSTR data) = 0;
    virtual HRESULT get_UserDefinedId(BSTR* id) = 0;
    virtual HRESULT put_UserDefinedId(BSTR id) = 0;
    virtual HRESULT Add() = 0;
    virtual HRESULT Delete() = 0;
    virtual HRESULT Update() = 0;

protected:
    ~IDMCompoundDocLink() = default;
};
struct IDMCompoundDocLinks : IDMCollectionOf<IDMCompoundDocLink> {};

struct IDMItem : IDispatch {
    virtual HRESULT get_ItemDescriptor(IDMItemDescriptor** descriptor) = 0;
    virtual HRESULT get_ItemProperties(IDMItemProperties** properties) = 0;
    virtual HRESULT get_Security(IDMSecurityACL** security) = 0;
    virtual HRESULT put_Security(IDMSecurityACL* security) = 0;
    virtual HRESULT Add(VARIANT contentFilePath, VARIANT indexContent, VARIANT keepLocalCopy) = 0;
    virtual HRESULT CancelCheckout() = 0;
    virtual HRESULT Checkin(VARIANT contentFileDir, VARIANT contentFileName) = 0;
    virtual HRESULT Checkout(VARIANT contentFileDir, VARIANT contentFileName, VARIANT overwriteExistingFile) = 0;
    virtual HRESULT Delete() = 0;
    virtual HRESULT Print(BSTR printConfigName, LONG priority, LONG processImmediately,
                          VARIANT scheduledProcessTime) = 0;
    virtual HRESULT Render(BSTR renditionConfigName, LONG priority, LONG processImmediately,
                           VARIANT scheduledProcessTime) = 0;
    virtual HRESULT Rename(BSTR newFileName) = 0;
    virtual HRESULT RetrieveContent(BSTR contentFileDir, VARIANT contentFileName, VARIANT overwriteExistingFile) = 0;
    virtual HRESULT RetrieveCompoundDocLinks(LONG listType, LONG relationshipTypes, LONG recursionLevel,
                                             LONG linkVersion, IDMCompoundDocLinks** links) = 0;
    virtual HRESULT Transition(BSTR destinationStateName, BSTR roleName) = 0;
    virtual HRESULT Update(LONG createNewVersion, VARIANT contentFilePath, VARIANT contentFileName) = 0;

protected:
    ~IDMItem() = default;
};

struct IDMItemDescriptor : IDispatch {
    virtual HRESULT get_Id(BSTR* id) = 0;
    virtual HRESULT get_Class(BSTR* name) = 0;
    virtual HRESULT get_ExistsInLibrary(VARIANT_BOOL* on) = 0;
    virtual HRESULT get_FileName(BSTR* name) = 0;
    virtual HRESULT get_HasContent(VARIANT_BOOL* on) = 0;
    virtual HRESULT get_HasCompoundDocChildren(VARIANT_BOOL* on) = 0;
    virtual HRESULT get_HasCompoundDocLinks(VARIANT_BOOL* on) = 0;
    virtual HRESULT get_IsCheckedOut(VARIANT_BOOL* on) = 0;
    virtual HRESULT get_IsControlled(VARIANT_BOOL* on) = 0;
    virtual HRESULT get_IsItemOfRecord(VARIANT_BOOL* on) = 0;
    virtual HRESULT get_Library(IDMLibrary** library) = 0;
    virtual HRESULT get_PID(BSTR* pid) = 0;
    virtual HRESULT get_State(BSTR* name) = 0;
    virtual HRESULT get_SupportsContent(VARIANT_BOOL* on) = 0;
    virtual HRESULT get_Version(BSTR* version) = 0;

protected:
    ~IDMItemDescriptor() = default;
};
struct IDMItemDescriptors : IDMCollectionOf<IDMItemDescriptor> {};
struct IDMItems : IDMCollectionOf<IDMItem> {};

struct IDMItemProperty : IDispatch {
    virtual HRESULT get_Value(VARIANT* value) = 0;
    virtual HRESULT put_Value(VARIANT value) = 0;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_DisplayName(BSTR* name) = 0;
    virtual HRESULT get_IsLibrarySystemProperty(VARIANT_BOOL* on) = 0;
    virtual HRESULT get_IsReadOnly(VARIANT_BOOL* on) = 0;
    virtual HRESULT get_IsRequired(VARIANT_BOOL* on) = 0;
    virtual HRESULT get_Type(LONG* type) = 0;

protected:
    ~IDMItemProperty() = default;
};
struct IDMItemProperties : IDMReadOnlyCollectionOf<IDMItemProperty> {};

struct IDMSecurityACE : IDispatch {
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT get_PrivilegeSetName(BSTR* name) = 0;
    virtual HRESULT put_PrivilegeSetName(BSTR name) = 0;
    virtual HRESULT get_NameType(LONG* type) = 0;
    virtual HRESULT put_NameType(LONG type) = 0;

protected:
    ~IDMSecurityACE() = default;
};
struct IDMSecurityACEs : IDMCollectionOf<IDMSecurityACE> {};

struct IDMSecurityACL : IDispatch {
    virtual HRESULT get_SystemACLName(BSTR* name) = 0;
    virtual HRESULT put_SystemACLName(BSTR name) = 0;
    virtual HRESULT get_Type(LONG* type) = 0;
    virtual HRESULT put_Type(LONG type) = 0;
    virtual HRESULT get_UserSecurityACEs(IDMSecurityACEs** entries) = 0;
    virtual HRESULT put_UserSecurityACEs(IDMSecurityACEs* entries) = 0;

protected:
    ~IDMSecurityACL() = default;
};

struct IDMDisplayView : IDispatch {
    virtual HRESULT get_Name(IDMName** name) = 0;
    virtual HRESULT put_Name(IDMName* name) = 0;
    virtual HRESULT get_ItemsReturnedIncrement(LONG* value) = 0;
    virtual HRESULT put_ItemsReturnedIncrement(LONG value) = 0;
    virtual HRESULT get_MaxColumnWidth(LONG* value) = 0;
    virtual HRESULT put_MaxColumnWidth(LONG value) = 0;
    virtual HRESULT get_MaxItemsReturned(LONG* value) = 0;
    virtual HRESULT put_MaxItemsReturned(LONG value) = 0;
    virtual HRESULT get_PropertyNames(VARIANT* names) = 0;
    virtual HRESULT put_PropertyNames(VARIANT names) = 0;

protected:
    ~IDMDisplayView() = default;
};

struct IDMConfiguration : IDispatch {
    virtual HRESULT get_Library(IDMLibrary** library) = 0;
    virtual HRESULT GetDMSystemPropertyName(LONG property, BSTR* name) = 0;
    virtual HRESULT GetPropertyDefinition(BSTR propertyName, LONG isDisplayName, IDMProperty** property) = 0;
    virtual HRESULT GetPropertyDefinitions(IDMProperties** properties) = 0;
    virtual HRESULT GetViewDefinition(BSTR viewName, IDMDisplayView** view) = 0;
    virtual HRESULT LabelNameForTransition(BSTR className, BSTR sourceStateName, BSTR destStateName,
                                           BSTR* labelName) = 0;
    virtual HRESULT ListObjectNames(LONG configType, VARIANT className, IDMNames** names) = 0;
    virtual HRESULT ListUserRoleNames(BSTR className, BSTR stateName, IDMNames** names) = 0;
    virtual HRESULT StateNamesForAdd(BSTR className, IDMNames** names) = 0;
    virtual HRESULT StateNamesForTransition(BSTR className, BSTR sourceStateName, BSTR roleName,
                                            IDMNames** names) = 0;

protected:
    ~IDMConfiguration() = default;
};

struct IDMPropertyCriterion : IDispatch {
    virtual HRESULT get_PropertyName(BSTR* name) = 0;
    virtual HRESULT put_PropertyName(BSTR name) = 0;
    virtual HRESULT get_CompareOp(LONG* op) = 0;
    virtual HRESULT put_CompareOp(LONG op) = 0;
    virtual HRESULT get_LogicalOp(LONG* op) = 0;
    virtual HRESULT put_LogicalOp(LONG op) = 0;
    virtual HRESULT get_PropertyValue(VARIANT* value) = 0;
    virtual HRESULT put_PropertyValue(VARIANT value) = 0;

protected:
    ~IDMPropertyCriterion() = default;
};
struct IDMContentCriterion : IDispatch {
    virtual HRESULT get_SearchString(BSTR* text) = 0;
    virtual HRESULT put_SearchString(BSTR text) = 0;
    virtual HRESULT get_LogicalOp(LONG* op) = 0;
    virtual HRESULT put_LogicalOp(LONG op) = 0;

protected:
    ~IDMContentCriterion() = default;
};
struct IDMPropertyCriteria : IDMCollectionOf<IDMPropertyCriterion> {};
struct IDMContentCriteria : IDMCollectionOf<IDMContentCriterion> {};

struct IDMSearchResultItem : IDispatch {
    virtual HRESULT get_ItemDescriptor(IDMItemDescriptor** descriptor) = 0;
    virtual HRESULT get_ViewValues(VARIANT* values) = 0;

protected:
    ~IDMSearchResultItem() = default;
};
struct IDMSearchResultItems : IDMReadOnlyCollectionOf<IDMSearchResultItem> {};

struct IDMSearchResults : IDispatch {
    virtual HRESULT get_PropertyDisplayNames(VARIANT* names) = 0;
    virtual HRESULT get_SearchResultItems(IDMSearchResultItems** items) = 0;
    virtual HRESULT get_ViewName(BSTR* name) = 0;

protected:
    ~IDMSearchResults() = default;
};

struct IDMSearch : IDispatch {
    virtual HRESULT get_ContentCriteria(IDMContentCriteria** criteria) = 0;
    virtual HRESULT put_ContentCriteria(IDMContentCriteria* criteria) = 0;
    virtual HRESULT get_IsCaseSensitive(LONG* on) = 0;
    virtual HRESULT put_IsCaseSensitive(LONG on) = 0;
    virtual HRESULT get_ItemTypeList(VARIANT* names) = 0;
    virtual HRESULT put_ItemTypeList(VARIANT names) = 0;
    virtual HRESULT get_Library(IDMLibrary** library) = 0;
    virtual HRESULT get_LibraryQueryString(BSTR* query) = 0;
    virtual HRESULT put_LibraryQueryString(BSTR query) = 0;
    virtual HRESULT get_PropertyCriteria(IDMPropertyCriteria** criteria) = 0;
    virtual HRESULT put_PropertyCriteria(IDMPropertyCriteria* criteria) = 0;
    virtual HRESULT get_SearchAllItemTypes(LONG* on) = 0;
    virtual HRESULT put_SearchAllItemTypes(LONG on) = 0;
    virtual HRESULT get_SearchType(LONG* type) = 0;
    virtual HRESULT Execute(VARIANT viewName, IDMSearchResults** results) = 0;
    virtual HRESULT Save(IDMItem* savedSearchItem) = 0;
    virtual HRESULT Update() = 0;

protected:
    ~IDMSearch() = default;
};

} // namespace qanapi

QAN_INTERFACE_ID(qanapi::IZEVoziziAPI, qanapi::IID_IZEVoziziAPI)
QAN_INTERFACE_ID(qanapi::IZEVozizi, qanapi::IID_IZEVozizi)
QAN_INTERFACE_ID(qanapi::IDMItem, qanapi::IID_IDMItem)
QAN_INTERFACE_ID(qanapi::IDMLibrary, qanapi::IID_IDMLibrary)
QAN_INTERFACE_ID(qanapi::IDMLibraries, qanapi::IID_IDMLibraries)
QAN_INTERFACE_ID(qanapi::IDMCompoundDocLink, qanapi::IID_IDMCompoundDocLink)
QAN_INTERFACE_ID(qanapi::IDMCompoundDocLinks, qanapi::IID_IDMCompoundDocLinks)
QAN_INTERFACE_ID(qanapi::IDMName, qanapi::IID_IDMName)
QAN_INTERFACE_ID(qanapi::IDMNames, qanapi::IID_IDMNames)
QAN_INTERFACE_ID(qanapi::IDMProperty, qanapi::IID_IDMProperty)
QAN_INTERFACE_ID(qanapi::IDMProperties, qanapi::IID_IDMProperties)
QAN_INTERFACE_ID(qanapi::IDMItemDescriptor, qanapi::IID_IDMItemDescriptor)
QAN_INTERFACE_ID(qanapi::IDMItemDescriptors, qanapi::IID_IDMItemDescriptors)
QAN_INTERFACE_ID(qanapi::IDMItems, qanapi::IID_IDMItems)
QAN_INTERFACE_ID(qanapi::IDMItemProperty, qanapi::IID_IDMItemProperty)
QAN_INTERFACE_ID(qanapi::IDMItemProperties, qanapi::IID_IDMItemProperties)
QAN_INTERFACE_ID(qanapi::IDMConfiguration, qanapi::IID_IDMConfiguration)
QAN_INTERFACE_ID(qanapi::IDMDisplayView, qanapi::IID_IDMDisplayView)
QAN_INTERFACE_ID(qanapi::IDMSearch, qanapi::IID_IDMSearch)
QAN_INTERFACE_ID(qanapi::IDMPropertyCriterion, qanapi::IID_IDMPropertyCriterion)
QAN_INTERFACE_ID(qanapi::IDMContentCriterion, qanapi::IID_IDMContentCriterion)
QAN_INTERFACE_ID(qanapi::IDMPropertyCriteria, qanapi::IID_IDMPropertyCriteria)
QAN_INTERFACE_ID(qanapi::IDMContentCriteria, qanapi::IID_IDMContentCriteria)
QAN_INTERFACE_ID(qanapi::IDMSearchResults, qanapi::IID_IDMSearchResults)
QAN_INTERFACE_ID(qanapi::IDMSearchResultItems, qanapi::IID_IDMSearchResultItems)
QAN_INTERFACE_ID(qanapi::IDMSearchResultItem, qanapi::IID_IDMSearchResultItem)
QAN_INTERFACE_ID(qanapi::IDMSecurityACL, qanapi::IID_IDMSecurityACL)
QAN_INTERFACE_ID(qanapi::IDMSecurityACE, qanapi::IID_IDMSecurityACE)
QAN_INTERFACE_ID(qanapi::IDMSecurityACEs, qanapi::IID_IDMSecurityACEs)
