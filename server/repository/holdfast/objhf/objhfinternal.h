// server/repository/holdfast/objhf/objhfinternal.h — what the modules of the
// object layer share: the connection's repository objects, tracing and the
// library log, exception handling, item access, the object-type table and
// the initial configuration.
#pragma once

#include "server/repository/holdfast/holdfast.h"
#include "server/repository/holdfast/objhf/objhf.h"

#include "core/objects/errors/dmerror.h"
#include "core/objects/records/records.h"
#include "core/util/safestring.h"
#include "platform/asciitext.h"
#include "platform/module.h"
#include "platform/tracelog.h"
#include "platform/utf8check.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

struct HfDatastore {
    hf::Connection connection;
};

struct HfCachedItem {
    hf::ItemPtr item;
};

struct LibCfg;

namespace objhf {

// ---- Results and messages --------------------------------------------------------

inline constexpr HRESULT kRepositoryFacility = plat::hresult(0x80040000);
inline constexpr HRESULT kLoginRefused = plat::hresult(0x80044D05);
inline constexpr HRESULT kLayerTextError = plat::hresult(0x80044822);   // message with one text
// The repository's "no such item" as the layer answers it (as a repository
// exception of that id would be answered).
inline constexpr HRESULT kItemNotStored =
    static_cast<HRESULT>(static_cast<std::uint32_t>(kRepositoryFacility) | std::uint32_t{hf::kErrItemNotFound});

// Library log messages (the message library's numbers).
enum LibraryLogMessage : UINT {
    kMsgOperationStart = 0x2C00,       // name
    kMsgOperationEnd = 0x2C01,         // name, result, elapsed milliseconds
    kMsgRepositoryException = 0x2C02,  // error id, exception name
    kMsgExceptionPlace = 0x2C03,       // source file, line
    kMsgDisconnectingCurrent = 0x2C05, // user
    kMsgDisconnectedCurrent = 0x2C06,  // user
    kMsgConnecting = 0x2C07,           // user
    kMsgConnected = 0x2C08,            // user
    kMsgDisconnecting = 0x2C09,        // user
    kMsgSessionTime = 0x2C0A,          // milliseconds
};

// The repository's return codes of a refused log-in that mean "not this user".
inline constexpr std::int32_t kRcLoginRefusedA = 7127;
inline constexpr std::int32_t kRcLoginRefusedB = 7172;

// Where the layer's own settings live: an INI file in the data home.
inline constexpr const char* kSettingsFile = "QanObjHf.ini";
inline constexpr const char* kSettingsSection = "Holdfast";
inline constexpr const char* kSettingAdminAccounts = "AdminAccounts";    // names separated by ';'
inline constexpr const char* kSettingServiceAccount = "ServiceAccount";  // the product service account

// ---- Tracing and the library log -------------------------------------------------

QanTraceLog& traceLog();
std::uint32_t tickCount();
// Level 1 "<source>(<line>) - <text>".
void traceFailure(int line, const char* text);
#define OBJHF_FAIL(text) ::objhf::traceFailure(__LINE__, (text))
// The same for the document commands, under their own source name.
#define DOCHF_FAIL(text) plat::traceError(::objhf::traceLog(), "QanDocumentHf", __LINE__, (text))
// True when the last lookup of a stored object on this thread went well and
// found no object of the key asked: a read that fails for that reason answers
// its caller "not there", which is no fault of the library, so the layers
// trace it as a detail. Every lookup sets it anew.
bool& nothingStored();
// The failure of a lookup at level 1, or at the detail level when nothing
// was stored under the key (see nothingStored).
void traceLookupFailure(int line, const char* text);
#define OBJHF_LOOKUP_FAIL(text) ::objhf::traceLookupFailure(__LINE__, (text))

VyxErrorBlock& sessionError(HfConnection* connection);

// One operation of the layer: traces " - entered" / " - exiting", writes the
// library log's start message now and its end message (name, result,
// elapsed milliseconds) when it goes; "Return: %d" at level 5.
class Operation {
public:
    Operation(HfConnection* connection, const char* name);
    ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
    HRESULT& result() { return result_; }
    HRESULT finish(HRESULT hr) { result_ = hr; return hr; }

private:
    HfConnection* connection_;
    const char* name_;
    std::uint32_t start_;
    HRESULT result_ = E_FAIL;
};

// Runs body; a repository exception goes through vyxobjhf_HandleException
// into the session's error block, any other exception becomes E_FAIL (or
// E_OUTOFMEMORY) with a trace. Nothing escapes.
HRESULT guarded(HfConnection* connection, int line, const std::function<HRESULT()>& body);
#define OBJHF_GUARDED(connection, body) ::objhf::guarded((connection), __LINE__, (body))

// The connection's repository connection, or null.
hf::Connection* datastoreOf(HfConnection* connection);

// The session's text fields, read and written through their record widths.
template <std::size_t N>
void setText(char (&field)[N], const std::string& text)
{
    vyxutil_utlSafeStrcpy(field, N, text.c_str());
}

// The layer's settings (see kSettingsFile); empty when not set.
std::string setting(const char* key);

// Copies the text cut to the buffer of size bytes (at least 1), a multibyte
// character never split. Bytes that are no character are cut where the
// buffer ends: stepping back over every byte that looks like a character's
// continuation emptied a text of such bytes, which then read as no answer.
inline void copyWhole(char* buffer, std::size_t size, std::string_view text)
{
    const std::size_t n = plat::wholeUtf8Prefix(text, size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// ---- Names and sizes the layer's sources share ----------------------------------------

inline constexpr LONG kFolderKind = 7;
inline constexpr const char* kFolderType = "VYXFolder";
inline constexpr const char* kAccessType = "VYXAccess";   // item type and link type
inline constexpr std::size_t kPathSize = 261;
inline constexpr std::size_t kKeySize = 261;
// Characters of a text data field; a longer text spills into the item's content.
inline constexpr std::size_t kTextDataLimit = 3975;
// The separator of the parts of a joined key.
inline constexpr char kJoin = 0x04;
// The access-control list that grants every right.
inline constexpr const char* kAllPrivs = "AllPrivs";
// Retrieve options of the repository: the latest version; an item to read or
// to update.
inline constexpr LONG kRetrieveLatest = 258;
inline constexpr int kRetrieveForRead = 2;
inline constexpr int kRetrieveForUpdate = 0x4002;

// The time now, in seconds since 1970.
inline LONG now() { return static_cast<LONG>(std::time(nullptr)); }

// ASCII letters upper-cased.
inline std::string upper(std::string text)
{
    for (char& c : text)
        c = plat::asciiUpper(c);
    return text;
}

// A fixed text field, without reading past its array.
template <std::size_t N>
std::string textOf(const char (&field)[N])
{
    return std::string(field, ::strnlen(field, N));
}

}  // namespace objhf

// ---- Functions of the layer, not exported ---------------------------------------------

HRESULT vyxobjhf_HandleException(HRESULT* result, VyxErrorBlock* block, const hf::Exception& exception,
                                 HfConnection* connection, const char* sourceFile, int line);
HRESULT vyxobjhf_FillOutHFVyxError(HRESULT* result, VyxErrorBlock* block, const char* text);
HRESULT vyxobjhf_GetAdminSession(HfConnection* connection);
// Steps of the administrator log-in that follow the library configuration
// read: the administrator session from the configuration's credentials.
HRESULT vyxobjhf_AdminSessionFromLibCfg(HfConnection* connection, const LibCfg* libCfg);
HRESULT vyxobjhf_CreateServerTempDir(char* path, std::size_t size, plat::ModuleHandle module);
HRESULT vyxobjhf_YRDatastoreLogout(HfDatastore** datastore, LibSession* session);
HRESULT vyxfolderhf_folderCmd(DmObj* folderCmd, VARIANT* result, HfConnection* connection);

// ---- Item access ------------------------------------------------------------------------

// A row of the field table.
struct HfFieldInfo {
    LONG field;
    const char* name;
    LONG created;       // 1: created and attached by the layer
    LONG valueKind;     // 0 text, 1 integer, 2 timestamp
    SHORT type;         // repository attribute type code: 1, 4 or 9
    SHORT charClass;
    LONG minimum;
    LONG maximum;
    LONG required;
    LONG unique;
};
inline constexpr LONG kHfFieldFirst = 1;
inline constexpr LONG kHfFieldLast = 34;
inline constexpr LONG kHfFieldObjKey = 12;
inline constexpr LONG kHfFieldObjName = 13;
inline constexpr LONG kHfFieldText1 = 14;
inline constexpr LONG kHfFieldText2 = 15;
inline constexpr LONG kHfFieldText3 = 16;
inline constexpr LONG kHfFieldNumber1 = 24;
inline constexpr LONG kHfFieldNumber8 = 31;
inline constexpr LONG kHfFieldCreateUser = 5;
inline constexpr LONG kHfFieldTextData = 34;
namespace objhf::fields {
// The n-th text and number fields, from 1.
constexpr LONG text(int n) { return kHfFieldText1 + n - 1; }
constexpr LONG number(int n) { return kHfFieldNumber1 + n - 1; }
}  // namespace objhf::fields

HRESULT vyxobjhf_DdoPropGetStringValue(const char* name, char* value, std::size_t size, const hf::ItemPtr& item,
                                       HfConnection* connection);
HRESULT vyxobjhf_DdoPropGetLongValue(const char* name, LONG* value, const hf::ItemPtr& item,
                                     HfConnection* connection);
HRESULT vyxobjhf_DdoPropGetShortValue(const char* name, SHORT* value, const hf::ItemPtr& item,
                                      HfConnection* connection);
HRESULT vyxobjhf_DdoPropSetValue(const char* name, LONG valueType, const VARIANT* value, const hf::ItemPtr& item,
                                 HfConnection* connection);
HRESULT vyxobjhf_VyxObjGetFieldInfo(const HfFieldInfo** row, LONG field);
HRESULT vyxobjhf_VyxObjPropSetValue(LONG field, const VARIANT* value, const hf::ItemPtr& item,
                                    HfConnection* connection);
HRESULT vyxobjhf_VyxObjGetPropStringValue(LONG field, char* value, std::size_t size, const hf::ItemPtr& item,
                                          HfConnection* connection);
HRESULT vyxobjhf_VyxObjGetPropLongValue(LONG field, LONG* value, const hf::ItemPtr& item, HfConnection* connection);
HRESULT vyxobjhf_DdoGetLinkCollection(std::int16_t* dataId, const hf::ItemPtr& item, const char* linkType,
                                      bool create, HfConnection* connection);
HRESULT vyxobjhf_DdoAddLink(const hf::ItemPtr& item, const hf::LinkPtr& link, HfConnection* connection);
HRESULT vyxobjhf_DdoRemoveLink(const hf::ItemPtr& item, const hf::LinkPtr& link, HfConnection* connection);
HRESULT vyxobjhf_VyxObjSave(const hf::ItemPtr& item, bool isNew, HfConnection* connection);
void vyxobjhf_ConnectionCachedYrDdoSet(const hf::ItemPtr& item, HfConnection* connection);
void vyxobjhf_ConnectionCachedYrDdoFree(HfConnection* connection);
int vyxobjhf_ConnectionCachedYrDdoMatch(hf::ItemPtr* item, const char* itemId, const char* versionId,
                                        HfConnection* connection);
HRESULT vyxobjhf_OstraObjParseConfigVal(const char* value, char* first, std::size_t firstSize, char* second,
                                        std::size_t secondSize);

// ---- Object-type table and dispatch ----------------------------------------------------

struct HfObjectInfo;
using HfObjectFn = HRESULT (*)(ObjectCmd* command, DmObj* object, const HfObjectInfo* row,
                               HfConnection* connection);

struct HfObjectInfo {
    LONG objType;
    const char* itemType;   // null: no item type
    LONG createKind;        // semantic type of new items
    HfObjectFn read;
    HfObjectFn write;
    HfObjectFn del;
};

HRESULT vyxobjhf_ObjectGetInfo(const HfObjectInfo** row, LONG objType);
HRESULT vyxobjhf_GetVyxItemType(const char** itemType, LONG objType);
HRESULT vyxobjhf_ObjectRead(ObjectCmd* command, DmObj* object, HfConnection* connection);
HRESULT vyxobjhf_ObjectWrite(ObjectCmd* command, DmObj* object, HfConnection* connection);
HRESULT vyxobjhf_ObjectDelete(ObjectCmd* command, DmObj* object, HfConnection* connection);
HRESULT vyxobjhf_BuildItemKeyFromObjTypeAndKey(char* key, std::size_t size, const char* typeName,
                                               const char* objectKey);
HRESULT vyxobjhf_VyxObjFileBuildTitleKey(char* key, std::size_t size, const char* objectKey, LONG objType);
HRESULT vyxobjhf_ThumbnailBuildKey(char* key, std::size_t size, const char* docIdText);
HRESULT vyxobjhf_AccessObjBuildKey(char* key, std::size_t size, LONG first, const char* text, LONG second,
                                   LONG keyMode);

// ---- Initial configuration and item lookups -------------------------------------------

HRESULT vyxobjhf_VyxCreateInitialConfiguration(HfConnection* connection);
HRESULT vyxobjhf_VyxObjCreateAttributes(HfConnection* connection);
HRESULT vyxobjhf_AclCreate(hf::AclDef* acl, const char* name, const char* description,
                           hf::Authorization& authorization, HfConnection* connection);
HRESULT vyxobjhf_VyxCreateIndexes(HfConnection* connection);
HRESULT vyxobjhf_VyxObjRetrieveExisting(hf::ItemPtr* item, const char* typeName, const char* key, LONG updateFlag,
                                        const HfObjectInfo* row, HfConnection* connection);
HRESULT vyxobjhf_VyxObjSearchForExisting(hf::ItemPtr* item, const char* typeName, const char* key,
                                         LONG updateFlag, const HfObjectInfo* row, HfConnection* connection);
HRESULT vyxobjhf_OstraObjRetrieveConfig(HfConnection* connection, LibCfg* libCfg);

// Quotes a text as a string literal of the repository's query language.
std::string hfQueryLiteral(const std::string& text);

// ---- Name lists and access-control lists ----------------------------------------------

// The parameter area of a name-list search record (kind 77) follows its
// search kind (500) and result kind (504); positions inside it by search kind.
inline constexpr std::size_t kNameListParameters = 508;
inline constexpr std::size_t kNameListParameterArea = 772;
inline constexpr std::size_t kUsersGroupFlag = 0;         // kind 2
inline constexpr std::size_t kUsersNameForm = 4;
inline constexpr std::size_t kUsersGroupName = 8;
inline constexpr std::size_t kGroupsUserFlag = 0;         // kind 3
inline constexpr std::size_t kGroupsUserName = 4;         // 133 bytes
inline constexpr std::size_t kPropertiesScope = 0;        // kind 4
inline constexpr std::size_t kPropertiesExclusion = 4;
inline constexpr std::size_t kPropertiesItemType = 8;
inline constexpr std::size_t kItemTypesScope = 0;         // kind 16
inline constexpr std::size_t kCollectionsRmName = 0;      // kind 19
inline constexpr std::size_t kSecurityNameFilter = 0;     // kind 20
inline constexpr std::size_t kSecurityType = 68;
inline constexpr std::size_t kSecuritySetName = 72;
inline constexpr std::size_t kAclName = 0;                // kind 21
inline constexpr std::size_t kPrivUsersPrivilege = 0;     // kind 22, 65 bytes
inline constexpr std::size_t kPrivUsersFilterUser = 65;
inline constexpr std::size_t kPrivUsersMode = 132;
inline constexpr LONG kResultSecurityList = 24;
// A security list entry as this layer fills it: the user or group name and
// the privilege set name (65 bytes each) in the entry's name field, and one
// patron kind bit in its access word.
inline constexpr std::size_t kAclEntryNameSize = 65;
inline constexpr DWORD kAclPatronUser = 1;
inline constexpr DWORD kAclPatronGroup = 2;
inline constexpr DWORD kAclPatronPublic = 4;

HRESULT vyxobjhf_NameListReadUsers(DmObj* search, utlVyxList* names, HfConnection* connection);
HRESULT vyxobjhf_NameListReadAllUsers(DmObj* search, utlVyxList* names, HfConnection* connection);
HRESULT vyxobjhf_GetGroupUserList(DmObj* search, utlVyxList* names, const char* groupName, HfConnection* connection);
HRESULT vyxobjhf_NameListReadGroups(DmObj* search, utlVyxList* names, HfConnection* connection);
HRESULT vyxobjhf_NameListReadAllGroups(DmObj* search, utlVyxList* names, HfConnection* connection);
HRESULT vyxobjhf_GetUserGroupList(DmObj* search, utlVyxList* names, const char* userName, HfConnection* connection);
HRESULT vyxobjhf_NameListReadProperties(DmObj* search, utlVyxList* names, HfConnection* connection);
HRESULT vyxobjhf_NameListReadSavedSearches(DmObj* search, utlVyxList* names, HfConnection* connection);
HRESULT vyxobjhf_NameListReadItemTypes(DmObj* search, utlVyxList* names, HfConnection* connection);
HRESULT vyxobjhf_NameListReadResourceMgrs(DmObj* search, utlVyxList* names, HfConnection* connection);
HRESULT vyxobjhf_NameListReadRmSmsCollections(DmObj* search, utlVyxList* names, HfConnection* connection);
HRESULT vyxobjhf_NameListReadSecurityNames(DmObj* search, utlVyxList* names, HfConnection* connection);
HRESULT vyxobjhf_NameListReadUsersWithPriv(DmObj* search, utlVyxList* names, HfConnection* connection);
HRESULT vyxobjhf_AclPrivSetListReadInternal(DmObj* search, utlVyxList* securityList, HfConnection* connection);
HRESULT vyxobjhf_CheckUserForPriv(const char* userName, const char* privilegeName, HfConnection* connection,
                                  LONG* hasPrivilege);
int vyxobjhf_ExcludeProperty(const char* name);
int vyxobjhf_ExcludeItemType(const char* name);
// A name against a filter: '%' any run of characters, '_' any one, letters
// without regard to case.
bool vyxobjhf_NameMatchesFilter(const std::string& name, const std::string& filter);
