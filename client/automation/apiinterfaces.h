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
inline constexpr IID IID_IEnumVARIANT = plat::guidLiteral("{00020404-0000-0000-C000-000000000046}");

struct IDMLibrary;
struct IDMItem;
struct IDMCompoundDocLink;
struct IZEVozizi;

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
    virtual HRESULT GetResults(VARIANT selected, IUnknown** results) = 0;
    virtual HRESULT SelectResults(IUnknown* descriptors, LONG* selected) = 0;

protected:
    ~IZEVozizi() = default;
};

struct IDMLibrary : IDispatch {
    virtual HRESULT get_DisplayName(BSTR* name) = 0;
    virtual HRESULT get_ActiveGroup(BSTR* group) = 0;
    virtual HRESULT put_ActiveGroup(BSTR group) = 0;
    virtual HRESULT get_Configuration(IUnknown** configuration) = 0;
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
    virtual HRESULT CreateCompoundDocLink(IUnknown* parent, IUnknown* child, LONG relationshipType,
                                          IDMCompoundDocLink** link) = 0;
    virtual HRESULT CreateSearch(LONG searchType, IUnknown** search) = 0;
    virtual HRESULT LoadSearch(IUnknown* savedSearch, IUnknown** search) = 0;
    virtual HRESULT Login(BSTR userName, BSTR password) = 0;
    virtual HRESULT Logout() = 0;
    virtual HRESULT RetrieveItemById(BSTR itemId, VARIANT itemVersion, IDMItem** item) = 0;
    virtual HRESULT RetrieveItemByPid(BSTR itemPid, IDMItem** item) = 0;
    virtual HRESULT RetrieveItem(IUnknown* descriptor, IDMItem** item) = 0;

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
    virtual HRESULT get_ChildItemDescriptor(IUnknown** descriptor) = 0;
    virtual HRESULT get_AvailableToCommands(LONG* commands) = 0;
    virtual HRESULT put_AvailableToCommands(LONG commands) = 0;
    virtual HRESULT get_DefaultCheckoutAction(LONG* action) = 0;
    virtual HRESULT put_DefaultCheckoutAction(LONG action) = 0;
    virtual HRESULT get_LinkCurrentChildVersionOnCheckin(VARIANT_BOOL* on) = 0;
    virtual HRESULT put_LinkCurrentChildVersionOnCheckin(VARIANT_BOOL on) = 0;
    virtual HRESULT get_ParentItemDescriptor(IUnknown** descriptor) = 0;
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
    virtual HRESULT get_ItemDescriptor(IUnknown** descriptor) = 0;
    virtual HRESULT get_ItemProperties(IUnknown** properties) = 0;
    virtual HRESULT get_Security(IUnknown** security) = 0;
    virtual HRESULT put_Security(IUnknown* security) = 0;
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
    virtual HRESULT RetrieveCompoundDocLinks(LONG listType, VARIANT recursion, VARIANT version,
                                             IDMCompoundDocLinks** links) = 0;
    virtual HRESULT Transition(BSTR destinationStateName, BSTR roleName) = 0;
    virtual HRESULT Update() = 0;

protected:
    ~IDMItem() = default;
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
