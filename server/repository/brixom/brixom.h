// server/repository/brixom/brixom.h — the Brixom repository's document API
// and its search provider, as the object layer of library type 2 reaches
// them: in-process COM classes of the module "brixom", dual interfaces called
// early-bound.
//
// Objects are got from a logged-on library by type and id: 1 document, 2
// folder, 12 stored search, 15 custom object, 16 user, 17 group, 24 property
// description. Ids are texts: a document "<item>" or "<item>:<version>", a
// folder its number, a custom object "<class>^<type>^<key>", a user or group
// its name, a property description its name.
//
// Every method returns an HRESULT; a failure leaves an error object
// (IErrorInfo) for the calling thread with a description. Collections count
// from 1 and take a position or a key text. Rights are judged from the
// library's own logon: the caller's user and his groups.
#pragma once

#include "platform/bstr.h"
#include "platform/export.h"
#include "platform/guid.h"
#include "platform/types.h"
#include "platform/unknown.h"
#include "platform/variant.h"

#include <string>
#include <string_view>

namespace brx {

// ---- classes and interfaces ------------------------------------------------

inline constexpr CLSID CLSID_BrxShared = plat::guidLiteral("{63FC811F-4956-11D1-9ABE-00805FEDB6EB}");
inline constexpr CLSID CLSID_BrxLibrary = plat::guidLiteral("{084465E1-6172-11CF-A993-0020AFC549EF}");
// The search provider's connection and row set.
inline constexpr CLSID CLSID_BrxConnection = plat::guidLiteral("{5A1C3E10-7B2D-4E61-9C3A-1B0D6F2E4A01}");
inline constexpr CLSID CLSID_BrxRecordset = plat::guidLiteral("{5A1C3E11-7B2D-4E61-9C3A-1B0D6F2E4A01}");

inline constexpr IID IID_IBrxLibrary = plat::guidLiteral("{548CDFFF-A919-11D3-8927-00104BCAD342}");
inline constexpr IID IID_IBrxDocument = plat::guidLiteral("{548CDFFE-A919-11D3-8927-00104BCAD342}");
inline constexpr IID IID_IBrxFolder = plat::guidLiteral("{548CDFFD-A919-11D3-8927-00104BCAD342}");
inline constexpr IID IID_IBrxUser = plat::guidLiteral("{548CDFFB-A919-11D3-8927-00104BCAD342}");
inline constexpr IID IID_IBrxGroup = plat::guidLiteral("{548CDFFC-A919-11D3-8927-00104BCAD342}");
inline constexpr IID IID_IBrxCustomObject = plat::guidLiteral("{1DF31D72-0BDB-11D3-88C9-00104BCAD342}");
inline constexpr IID IID_IBrxValues = plat::guidLiteral("{1DF31D71-0BDB-11D3-88C9-00104BCAD342}");
inline constexpr IID IID_IBrxStoredSearch = plat::guidLiteral("{390964D2-0BDA-11D3-88C9-00104BCAD342}");
inline constexpr IID IID_IBrxPropertyDescription = plat::guidLiteral("{B103B993-0BDA-11D3-88C9-00104BCAD342}");
inline constexpr IID IID_IBrxShared = plat::guidLiteral("{5A1C3E20-7B2D-4E61-9C3A-1B0D6F2E4A01}");
inline constexpr IID IID_IBrxCollection = plat::guidLiteral("{5A1C3E21-7B2D-4E61-9C3A-1B0D6F2E4A01}");
inline constexpr IID IID_IBrxPermissions = plat::guidLiteral("{5A1C3E22-7B2D-4E61-9C3A-1B0D6F2E4A01}");
inline constexpr IID IID_IBrxPermission = plat::guidLiteral("{5A1C3E23-7B2D-4E61-9C3A-1B0D6F2E4A01}");
inline constexpr IID IID_IBrxProperties = plat::guidLiteral("{5A1C3E24-7B2D-4E61-9C3A-1B0D6F2E4A01}");
inline constexpr IID IID_IBrxProperty = plat::guidLiteral("{5A1C3E25-7B2D-4E61-9C3A-1B0D6F2E4A01}");
inline constexpr IID IID_IBrxVersion = plat::guidLiteral("{5A1C3E26-7B2D-4E61-9C3A-1B0D6F2E4A01}");
inline constexpr IID IID_IBrxChoiceList = plat::guidLiteral("{5A1C3E27-7B2D-4E61-9C3A-1B0D6F2E4A01}");
inline constexpr IID IID_IBrxConnection = plat::guidLiteral("{5A1C3E28-7B2D-4E61-9C3A-1B0D6F2E4A01}");
inline constexpr IID IID_IBrxRecordset = plat::guidLiteral("{5A1C3E29-7B2D-4E61-9C3A-1B0D6F2E4A01}");

inline constexpr const char* kLibraryProgId = "Brixom.Library";
inline constexpr const char* kSharedProgId = "Brixom.Shared";
// The provider's registered name, as a connection string names it.
inline constexpr const char* kProviderProgId = "Brixom.Provider";
inline constexpr const char* kRecordsetProgId = "Brixom.Recordset";

// ---- numbers ------------------------------------------------------------------

enum ObjectType : LONG {
    kTypeDocument = 1,
    kTypeFolder = 2,
    kTypeStoredSearch = 12,
    kTypeCustomObject = 15,
    kTypeUser = 16,
    kTypeGroup = 17,
    kTypePropertyDescription = 24,
};

// Grantee types of a permission are kTypeUser and kTypeGroup; their key is
// "<grantee>^1792" for a user and "<grantee>^1536" for a group.
inline constexpr LONG kUserKeyNumber = 1792;
inline constexpr LONG kGroupKeyNumber = 1536;

// Access levels: what a grantee may do with an object. The owner of an
// object and members of the administrator group may do everything.
enum AccessLevel : LONG {
    kLevelNone = 0,
    kLevelView = 1,       // read properties and content
    kLevelVersion = 2,    // and check out, check in, cancel a check-out
    kLevelEdit = 3,       // and change properties, file, unfile, delete
    kLevelFull = 4,       // and change permissions
};

// Logon options.
inline constexpr LONG kLogonWithPassword = 0;
inline constexpr LONG kLogonAsCaller = 2;   // the process's own account, when it may log on so

// States of a library (GetState).
enum LibraryState : LONG {
    kStateLoggedOn = 1,
    kStateMayChangePassword = 2,   // the user's password is kept here and may be changed
    kStateAdministrator = 5,       // the session's group is the administrator group
    kStateAccessDomain = 6,        // the library's access domain is on
};

// States of a document (GetState); versions answer 12 to 14 and 32 as well.
enum DocumentState : LONG {
    kStateCancelAllowed = 6,     // checked out, and the caller may cancel it
    kStateIndexed = 12,
    kStateArchived = 13,         // the version's content is offline
    kStateOnline = 14,
    kStateWithoutContent = 23,   // the document has no content: check-out and check-in move no file
    kStatePermanent = 32,
};

// Property types of a description.
enum PropertyType : LONG { kPropertyText = 8, kPropertyInteger = 3, kPropertyDate = 7 };

// Save flags of SaveWithContent and CheckIn (bits).
inline constexpr LONG kSaveWithContent = 2;      // the content file is taken
inline constexpr LONG kSaveWithoutContent = 4;   // no file moves
inline constexpr LONG kSaveKeepCheckedOut = 16;
inline constexpr LONG kSaveNewVersion = 32;

// ---- results ----------------------------------------------------------------------

inline constexpr HRESULT BRX_E_LOGON_REFUSED = plat::hresult(0x8004FA02);        // wrong user or password
inline constexpr HRESULT BRX_E_GROUP_REFUSED = plat::hresult(0x8004162B);        // not a member of the group
inline constexpr HRESULT BRX_E_ALREADY_FILED = plat::hresult(0x8004180B);
inline constexpr HRESULT BRX_E_NOT_FOUND = plat::hresult(0x8004FA0B);            // no object of that id
inline constexpr HRESULT BRX_E_VERSION_NOT_FOUND = plat::hresult(0x80041633);
inline constexpr HRESULT BRX_E_NOT_LOGGED_ON = plat::hresult(0x8004FA01);
inline constexpr HRESULT BRX_E_CHECKED_OUT = plat::hresult(0x8004FA10);          // checked out (by another)
inline constexpr HRESULT BRX_E_NOT_CHECKED_OUT = plat::hresult(0x8004FA11);
inline constexpr HRESULT BRX_E_NOT_FILED = plat::hresult(0x8004180C);
inline constexpr HRESULT BRX_E_EXISTS = plat::hresult(0x8004FA12);               // an object of that id exists
inline constexpr HRESULT BRX_E_INVALID_VALUE = plat::hresult(0x8004FA13);        // a value does not fit its property
inline constexpr HRESULT BRX_E_NOT_EMPTY = plat::hresult(0x8004FA14);            // a folder still holds sub-folders
inline constexpr HRESULT BRX_E_STORAGE = plat::hresult(0x8004FA20);              // the database or content folder failed
// A search text outside the provider's language, or naming what it lacks.
inline constexpr HRESULT BRX_E_SEARCH_SYNTAX = plat::hresult(0x80040E14);

// ---- interfaces ---------------------------------------------------------------------

struct IBrxCollection;
struct IBrxPermissions;
struct IBrxProperties;
struct IBrxProperty;
struct IBrxVersion;
struct IBrxUser;
struct IBrxFolder;
struct IBrxStoredSearch;
struct IBrxChoiceList;
struct IBrxValues;
struct IBrxPropertyDescription;

// Items of a collection are objects; Item takes a 1-based position (a
// number) or a key text.
struct QAN_EXPORT IBrxCollection : plat::IDispatch {
    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT get_Item(VARIANT indexOrKey, plat::IDispatch** item) = 0;
};

struct QAN_EXPORT IBrxPermission : plat::IDispatch {
    virtual HRESULT get_Grantee(BSTR* name) = 0;
    virtual HRESULT get_GranteeType(LONG* type) = 0;
    virtual HRESULT get_Level(LONG* level) = 0;
    virtual HRESULT put_Level(LONG level) = 0;
    virtual HRESULT get_Key(BSTR* key) = 0;
};

// The permissions of an object. Changes are kept until the object is saved.
struct QAN_EXPORT IBrxPermissions : IBrxCollection {
    virtual HRESULT Add(BSTR grantee, LONG granteeType, LONG level, IBrxPermission** added) = 0;
    virtual HRESULT Remove(VARIANT indexOrKey) = 0;
};

// A value of several values (a multi-valued property's value): items are
// VARIANTs, positions from 1.
struct QAN_EXPORT IBrxValues : plat::IDispatch {
    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT get_Item(LONG index, VARIANT* value) = 0;
    virtual HRESULT Add(VARIANT value) = 0;
    virtual HRESULT Remove(LONG index) = 0;
};

// One property of an object. A multi-valued property's value is a VT_DISPATCH
// of IBrxValues, changed in place.
struct QAN_EXPORT IBrxProperty : plat::IDispatch {
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_Value(VARIANT* value) = 0;
    virtual HRESULT put_Value(VARIANT value) = 0;
    virtual HRESULT get_Description(IBrxPropertyDescription** description) = 0;
    virtual HRESULT get_DisplayText(BSTR* text) = 0;
};

struct QAN_EXPORT IBrxProperties : plat::IDispatch {
    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT get_Item(VARIANT indexOrName, IBrxProperty** property) = 0;
};

// Choices of a property, fetched by pages in the order of their texts
// (display texts when the property has them, else values): a page begins
// with the first choice whose text is not below the start text.
struct QAN_EXPORT IBrxChoiceList : plat::IDispatch {
    virtual HRESULT get_PageSize(LONG* size) = 0;
    virtual HRESULT put_PageSize(LONG size) = 0;
    virtual HRESULT GetPage(BSTR start, IBrxValues** page) = 0;
};

// What a property is. States by number: 1 it has a list of values, 3 its
// list has display texts, 7 it has a default, 13 it is a system property,
// 14 it holds several values; the others are flags the library keeps for its
// callers.
struct QAN_EXPORT IBrxPropertyDescription : plat::IDispatch {
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_Label(BSTR* label) = 0;
    virtual HRESULT put_Label(BSTR label) = 0;
    virtual HRESULT get_Type(LONG* type) = 0;
    virtual HRESULT put_Type(LONG type) = 0;
    virtual HRESULT get_Size(LONG* size) = 0;
    virtual HRESULT put_Size(LONG size) = 0;
    virtual HRESULT get_DefaultValue(VARIANT* value) = 0;
    virtual HRESULT put_DefaultValue(VARIANT value) = 0;
    virtual HRESULT GetState(LONG state, VARIANT_BOOL* set) = 0;
    virtual HRESULT SetState(LONG state, VARIANT_BOOL set) = 0;
    virtual HRESULT get_ChoiceList(IBrxChoiceList** list) = 0;
    // Stored with the next Save.
    virtual HRESULT AddChoice(BSTR value, BSTR displayText) = 0;
    virtual HRESULT GetDisplayText(VARIANT value, BSTR* text) = 0;
    // Administrators only.
    virtual HRESULT Save() = 0;
};

struct QAN_EXPORT IBrxCustomObject : plat::IDispatch {
    virtual HRESULT get_Properties(IBrxProperties** properties) = 0;
    virtual HRESULT get_Permissions(IBrxPermissions** permissions) = 0;
    virtual HRESULT Save() = 0;
    virtual HRESULT Delete() = 0;
};

// A version of a document. Versions is a collection of documents, one per
// version ("<item>:<version>"), oldest first.
struct QAN_EXPORT IBrxVersion : plat::IDispatch {
    virtual HRESULT CheckIn(BSTR folder, BSTR fileName, LONG flags) = 0;
    virtual HRESULT CheckOut(LONG flags) = 0;
    virtual HRESULT CheckOutCopy(BSTR folder, BSTR fileName, LONG option, BSTR* path) = 0;
    virtual HRESULT Copy(BSTR folder, BSTR fileName, LONG option, BSTR* path) = 0;
    virtual HRESULT CancelCheckOut(LONG flags) = 0;
    virtual HRESULT get_Versions(IBrxCollection** versions) = 0;
    virtual HRESULT get_Indexed(VARIANT_BOOL* on) = 0;
    virtual HRESULT put_Indexed(VARIANT_BOOL on) = 0;
    virtual HRESULT get_Online(VARIANT_BOOL* on) = 0;
    virtual HRESULT put_Online(VARIANT_BOOL on) = 0;
    virtual HRESULT get_Permanent(VARIANT_BOOL* on) = 0;
    virtual HRESULT put_Permanent(VARIANT_BOOL on) = 0;
};

struct QAN_EXPORT IBrxDocument : plat::IDispatch {
    virtual HRESULT get_Properties(IBrxProperties** properties) = 0;
    virtual HRESULT GetProperty(BSTR name, IBrxProperty** property) = 0;
    virtual HRESULT get_Permissions(IBrxPermissions** permissions) = 0;
    virtual HRESULT get_Folders(IBrxCollection** folders) = 0;
    virtual HRESULT get_CurrentVersion(IBrxVersion** version) = 0;
    virtual HRESULT GetState(LONG state, VARIANT_BOOL* set) = 0;
    virtual HRESULT Save(VARIANT options) = 0;
    // The first save of a new document with its content (a path; missing
    // or empty with kSaveWithoutContent).
    virtual HRESULT SaveWithContent(VARIANT path, LONG flags) = 0;
    virtual HRESULT get_SaveSetting(LONG* setting) = 0;
    virtual HRESULT put_SaveSetting(LONG setting) = 0;
    virtual HRESULT Delete() = 0;
};

struct QAN_EXPORT IBrxFolder : plat::IDispatch {
    virtual HRESULT get_Id(VARIANT* id) = 0;
    virtual HRESULT get_Path(BSTR* path) = 0;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT get_SubFolders(IBrxCollection** folders) = 0;
    // kind 2: the stored searches kept in the folder; kind 1: its documents.
    virtual HRESULT GetContents(LONG kind, IBrxCollection** contents) = 0;
    virtual HRESULT get_Permissions(IBrxPermissions** permissions) = 0;
    virtual HRESULT CreateSubFolder(BSTR name, IBrxFolder** folder) = 0;
    virtual HRESULT CreateStoredSearch(BSTR name, IBrxStoredSearch** search) = 0;
    virtual HRESULT File(plat::IDispatch* document) = 0;
    virtual HRESULT Unfile(plat::IDispatch* document) = 0;
    virtual HRESULT Save(VARIANT options) = 0;
    virtual HRESULT Delete() = 0;
};

struct QAN_EXPORT IBrxUser : plat::IDispatch {
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_Id(VARIANT* id) = 0;
    virtual HRESULT get_FullName(BSTR* name) = 0;
    virtual HRESULT put_FullName(BSTR name) = 0;
    virtual HRESULT get_Groups(IBrxCollection** groups) = 0;
    // Administrators only.
    virtual HRESULT SetPassword(BSTR password) = 0;
    virtual HRESULT Save() = 0;
};

struct QAN_EXPORT IBrxGroup : plat::IDispatch {
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_Id(VARIANT* id) = 0;
    virtual HRESULT get_Users(IBrxCollection** users) = 0;
    // Administrators only; stored at once.
    virtual HRESULT AddUser(BSTR user) = 0;
    virtual HRESULT RemoveUser(BSTR user) = 0;
};

// A search kept in a folder. Flags by number (2: shown as a search, 4: kept
// for the library only); search properties by name ("SearchFolderName").
struct QAN_EXPORT IBrxStoredSearch : plat::IDispatch {
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT get_Id(VARIANT* id) = 0;
    virtual HRESULT get_Properties(IBrxProperties** properties) = 0;
    virtual HRESULT get_QueryText(BSTR* text) = 0;
    virtual HRESULT put_QueryText(BSTR text) = 0;
    virtual HRESULT GetFlag(LONG flag, VARIANT_BOOL* set) = 0;
    virtual HRESULT SetFlag(LONG flag, VARIANT_BOOL set) = 0;
    // Makes the search ready for a user (%UserName% in its text).
    virtual HRESULT Prepare(BSTR userName) = 0;
    virtual HRESULT GetSearchProperty(BSTR name, VARIANT* value) = 0;
    virtual HRESULT SetSearchProperty(BSTR name, VARIANT value) = 0;
    virtual HRESULT Save() = 0;
    virtual HRESULT Delete() = 0;
};

struct QAN_EXPORT IBrxLibrary : plat::IDispatch {
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT get_SystemType(LONG* type) = 0;
    virtual HRESULT put_SystemType(LONG type) = 0;
    virtual HRESULT AttachShared(plat::IDispatch* shared) = 0;
    // user, password and group may be missing (VT_ERROR DISP_E_PARAMNOTFOUND).
    virtual HRESULT Logon(VARIANT user, VARIANT password, VARIANT group, LONG option, VARIANT_BOOL* loggedOn) = 0;
    virtual HRESULT Logoff() = 0;
    virtual HRESULT GetState(LONG state, VARIANT_BOOL* set) = 0;
    virtual HRESULT get_UserName(BSTR* name) = 0;
    virtual HRESULT get_CurrentUser(IBrxUser** user) = 0;
    virtual HRESULT get_CurrentGroupName(BSTR* name) = 0;
    virtual HRESULT get_Users(IBrxCollection** users) = 0;
    virtual HRESULT get_Groups(IBrxCollection** groups) = 0;
    virtual HRESULT get_CheckedOutDocuments(IBrxCollection** documents) = 0;
    virtual HRESULT get_TopFolders(IBrxCollection** folders) = 0;
    // objectType 1 (documents); className missing for every class.
    virtual HRESULT GetPropertyDescriptions(LONG objectType, VARIANT className, IBrxCollection** descriptions) = 0;
    // A library property: brxLibAdminGroup, brxLibGeneralGroup, brxLibAccessDomain.
    virtual HRESULT GetProperty(BSTR name, IBrxProperty** property) = 0;
    virtual HRESULT ChangePassword(BSTR oldPassword, BSTR newPassword, LONG flags) = 0;
    virtual HRESULT GetObject(LONG type, VARIANT id, VARIANT reserved1, VARIANT reserved2, plat::IDispatch** object) = 0;
    // Documents: className is the class; options the integer 1 for a
    // document without content. Folders: a new top folder. Custom objects:
    // className is the class. Users, groups, property descriptions: className
    // is the name (administrators only).
    virtual HRESULT CreateObject(LONG type, VARIANT className, VARIANT options, plat::IDispatch** object) = 0;
};

// The process-wide object that every library of the process shares.
struct QAN_EXPORT IBrxShared : plat::IDispatch {
    virtual HRESULT get_LibraryCount(LONG* count) = 0;
};

// ---- the search provider ----------------------------------------------------------

// A connection string: "provider=Brixom.Provider;SystemType=2;data
// source=<repository>[^<machine>];LogonID=<user>;prompt=4". It carries no
// password: the connection is opened only for a user logged on to that
// repository through a library object of this process, and searches with his
// rights.
struct QAN_EXPORT IBrxConnection : plat::IDispatch {
    virtual HRESULT Open(BSTR connectionString, BSTR user, BSTR password, LONG options) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT get_State(LONG* state) = 0;   // 1 open, 0 closed
};

// Rows of one search text. Cursor and lock types are taken as static and
// read-only whatever is asked.
struct QAN_EXPORT IBrxRecordset : plat::IDispatch {
    virtual HRESULT putref_ActiveConnection(plat::IDispatch* connection) = 0;
    // Provider properties: "Maximum Rows" (0: no limit), "SearchFolderName"
    // (documents filed in that folder), "SupportsObjSet" (GetRows of whole
    // rows adds a last column whose first row holds an IBrxCollection of the
    // rows' documents, in their order).
    virtual HRESULT SetProperty(BSTR name, VARIANT value) = 0;
    virtual HRESULT put_MaxRecords(LONG count) = 0;
    virtual HRESULT put_CacheSize(LONG count) = 0;
    virtual HRESULT Open(BSTR text, LONG cursorType, LONG lockType, LONG options) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT get_RecordCount(LONG* count) = 0;
    virtual HRESULT get_AbsolutePosition(LONG* position) = 0;   // 1-based; 0 before the first row
    virtual HRESULT put_AbsolutePosition(LONG position) = 0;
    virtual HRESULT MoveFirst() = 0;
    virtual HRESULT Move(LONG rows) = 0;
    virtual HRESULT get_EOF(VARIANT_BOOL* atEnd) = 0;
    // Up to count rows (-1 all) from the current one: a two-dimensional
    // array of VARIANTs, columns by rows. fields: missing for all columns, a
    // column name, or an array of names. The position moves past them.
    virtual HRESULT GetRows(LONG count, VARIANT start, VARIANT fields, VARIANT* rows) = 0;
};

// ---- creating a repository ----------------------------------------------------------

// Settings of a new repository: its first administrator.
struct CreateSettings {
    std::string adminUser{};
    std::string adminPassword{};
    // From QAN_BRIXOM_ADMIN_USER and QAN_BRIXOM_ADMIN_PASSWORD.
    static CreateSettings fromEnvironment();
};

// Creates <data home>/repositories/<name>/ with its administrator, the
// groups "Administrators" and "Users" (the library's administrator and
// general groups) and the document class "Document". S_OK; BRX_E_EXISTS when
// it exists; E_INVALIDARG for a name that is not one (letters, digits, "_",
// "-" and "." not first) or a missing administrator; BRX_E_STORAGE.
QAN_EXPORT HRESULT createRepository(std::string_view name, const CreateSettings& settings) noexcept;

}  // namespace brx
