// server/repository/brixom/objp/objpinternal.h — what the modules of the
// object layer share: tracing and the library log, the repository's objects
// and their properties, and the storage table.
#pragma once

#include "server/repository/brixom/brixom.h"
#include "server/repository/brixom/objp/objp.h"

#include "core/objects/keyed/dataobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/records.h"
#include "platform/comref.h"
#include "platform/tracelog.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct DocCmd;
struct DocIdBrixom;

namespace objp {

// Library log messages (the message library's numbers).
enum LibraryLogMessage : UINT {
    kMsgOperationStart = 0x2C00,   // name
    kMsgOperationEnd = 0x2C01,     // name, result, elapsed milliseconds
    kMsgErrorText = 0x2C04,        // result, text
    kMsgDisconnected = 0x2C06,     // user
    kMsgConnecting = 0x2C07,       // user
    kMsgConnected = 0x2C08,        // user
    kMsgDisconnecting = 0x2C09,    // user
    kMsgSessionTime = 0x2C0A,      // milliseconds
};

QanTraceLog& traceLog();
std::uint32_t tickCount();
void traceFailure(int line, const char* text);
#define OBJP_FAIL(text) ::objp::traceFailure(__LINE__, (text))

// One operation of the layer: the library log's start line now, its end
// line (name, result, elapsed milliseconds) when it goes.
class Operation {
public:
    Operation(const ObjpContext* context, const char* name);
    ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
    HRESULT finish(HRESULT hr) { result_ = hr; return hr; }

private:
    const ObjpContext* context_;
    const char* name_;
    std::uint32_t start_;
    HRESULT result_ = E_FAIL;
};

// Runs body; an exception becomes E_OUTOFMEMORY or E_FAIL with a trace.
template <class Body>
HRESULT guarded(int line, Body body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        traceFailure(line, "Out of memory");
        return E_OUTOFMEMORY;
    } catch (...) {
        traceFailure(line, "Unexpected exception");
        return E_FAIL;
    }
}
#define OBJP_GUARDED(...) ::objp::guarded(__LINE__, (__VA_ARGS__))

// A VARIANT of text, and the missing optional argument.
plat::Variant textArg(const std::string& text);
plat::Variant missingArg();
// A BSTR, or text from one (freed).
std::string takeText(BSTR text);

// The repository object of type and id (a text), as the interface iid.
HRESULT repositoryObjectGet(void** out, LONG type, const std::string& id, const plat::IID& iid, ObjpContext* context);

// ---- Custom objects --------------------------------------------------------------------

inline constexpr const char* kCustomClass = "VYXCO";
inline constexpr std::size_t kRepositoryIdLimit = 165;

// The key that a custom object of type and key is stored under, so that
// "VYXCO^<type>^<stored key>" fits the repository id's 165 characters. A
// key that fits stays as it is; a longer one keeps its head and ends in a
// digest of the whole key, so that two long keys never meet in one id.
std::string storedCustomKey(const std::string& type, const std::string& key);
std::string customRepositoryId(const std::string& type, const std::string& key);

HRESULT vyxobjp_CustomObjectCreate(brx::IBrxCustomObject** object, brx::IBrxLibrary* library);
HRESULT vyxobjp_CustomObjectOpen(brx::IBrxCustomObject** object, brx::IBrxProperties** properties,
                                 brx::IBrxLibrary* library, const char* type, const char* key, bool create);
HRESULT vyxobjp_PropertyGetText(char* out, std::size_t size, const char* name, brx::IBrxProperties* properties);
// A property's value as text; empty for no value.
HRESULT propertyValueText(char* out, std::size_t size, brx::IBrxProperty* property);
HRESULT vyxobjp_PropertySetText(const char* name, const char* text, brx::IBrxProperties* properties);
// Clears a property (no value).
HRESULT vyxobjp_PropertyClear(const char* name, brx::IBrxProperties* properties);
HRESULT vyxobjp_CustomObjectSetDefaultAccess(brx::IBrxCustomObject* object, brx::IBrxLibrary* library);
HRESULT vyxobjp_CustomObjectDelete(const char* key, LONG kind, bool deleteFile, ObjpContext* context);

// ---- Chunked texts --------------------------------------------------------------------------

inline constexpr char kFieldEnd = 0x04;
inline constexpr char kNameJoin = 0x05;
inline constexpr char kKeyNumber = 0x06;

// The key with its number replaced by the chunk number; E_FAIL for a key
// without character 6.
HRESULT vyxobjp_ChunkKey(std::string* out, const std::string& key, long chunk);

// The pieces of one chunk in the properties brxCustObjText1,
// brxCustObjLongString3 to 5, and what remains for the next chunk. E_FAIL
// when a field is too long for any property.
struct ChunkPieces {
    std::string pieces[4];
    std::string rest;
};
HRESULT vyxobjp_TextChunkSplit(ChunkPieces* out, const std::string& text);
// Appends the pieces to text, field ends kept.
void vyxobjp_TextChunkJoin(std::string* text, const std::string (&pieces)[4]);
extern const char* const kChunkProperties[4];

// A zeroed data object, released with its text when it goes.
struct DataObjDeleter {
    void operator()(DataObj* data) const { vyxdataobj_DataObjAllocFree(&data); }
};
using DataObjPtr = std::unique_ptr<DataObj, DataObjDeleter>;
DataObjPtr newDataObj();

// ---- The storage table ------------------------------------------------------------------

struct ObjpStorageRow;
using ObjpObjectFn = HRESULT (*)(ObjectCmd* request, DmObj* object, ObjpContext* context);
using ObjpDeleteFn = HRESULT (*)(ObjectCmd* request, DmObj* object, ObjpContext* context, bool everyChunk);

struct ObjpStorageRow {
    LONG kind;
    bool deleteEveryChunk;
    ObjpObjectFn read;
    ObjpObjectFn write;
    ObjpDeleteFn del;
};
const ObjpStorageRow* storageTable();   // 85 rows, kinds 0 to 84

HRESULT vyxobjp_ObjectRead(ObjectCmd* request, DmObj* object, ObjpContext* context);
HRESULT vyxobjp_ObjectWrite(ObjectCmd* request, DmObj* object, ObjpContext* context);
HRESULT vyxobjp_ObjectDelete(ObjectCmd* request, DmObj* object, ObjpContext* context);
HRESULT vyxobjp_CfgObjRead(ObjectCmd* request, DmObj* object, ObjpContext* context);
HRESULT vyxobjp_CfgObjWrite(ObjectCmd* request, DmObj* object, ObjpContext* context);
HRESULT vyxobjp_CfgObjDelete(ObjectCmd* request, DmObj* object, ObjpContext* context, bool everyChunk);
HRESULT vyxobjp_CfgLinkObjRead(ObjectCmd* request, DmObj* object, ObjpContext* context);
HRESULT vyxobjp_CfgLinkObjWrite(ObjectCmd* request, DmObj* object, ObjpContext* context);
// One chunk of a chunked text under the data object's type and key with the
// chunk number: name, header flags and time stamp, the pieces of text, the
// mark when more follows; default access and save. rest is what the next
// chunk must take.
HRESULT vyxobjp_CfgObjChunkWrite(const DataObj& data, const std::string& text, long chunk, std::string* rest,
                                 ObjpContext* context);
// Appends one chunk's text to text; more is its mark.
HRESULT vyxobjp_CfgObjChunkRead(const DataObj& data, long chunk, std::string* text, bool* more,
                                ObjpContext* context);
// Deletes the chunks of the data object's key from first on until one is missing.
void vyxobjp_CfgObjChunksDeleteFrom(const DataObj& data, long first, LONG kind, ObjpContext* context);
// The object's stored form (library type 2); E_FAIL when it has none.
HRESULT dataFromObject(DataObjPtr* data, DmObj* object);
// Rebuilds object from data under the object's own header.
HRESULT vyxobjp_RefillUnderCallersHeader(DmObj* object, DataObj* data);

// ---- Name lists ---------------------------------------------------------------------------

// The description's name, and its label with the system-property suffix.
HRESULT vyxobjp_PropertyDescriptionNameAndLabel(NameEntry* entry, brx::IBrxPropertyDescription* description);

// The size of a property's values: the longest choice (or the description's
// size) and 1; a property of several values gets 12000 and oneValueSize.
HRESULT vyxobjp_PropertyValueSizes(LONG* valueSize, LONG* oneValueSize, brx::IBrxPropertyDescription* description);
// The property definition (kind 2) of the document property named by the
// object's name, from the repository's description of it.
HRESULT vyxobjp_DocPropDefObjRead(ObjectCmd* request, DmObj* object, ObjpContext* context);
// The default document class named by the library's document-type control object.
HRESULT vyxobjp_CatalogGetDefaultClass(char* out, std::size_t size, ObjpContext* context);

// ---- Access lists and permissions ------------------------------------------------------------

// Bit 11 of a security entry's access word: the entry reached the repository.
inline constexpr DWORD kAccessEntryApplied = 1u << 11;
// A folder access entry: the grantee record (kind 31 user, 30 group, its
// name the grantee's) and the level.
struct ObjpAccessEntry {
    DmObjHeader grantee;
    LONG lLevel;
};
static_assert(sizeof(ObjpAccessEntry) == 428);
inline constexpr LONG kGranteeKindUser = 31;
inline constexpr LONG kGranteeKindGroup = 30;

HRESULT vyxobjp_SecurityEntryFromPermission(AccessEntry* entry, brx::IBrxPermission* permission);
HRESULT vyxobjp_AccessEntryFromPermission(ObjpAccessEntry* entry, brx::IBrxPermission* permission);
HRESULT vyxobjp_PermissionsRemoveAll(brx::IBrxPermissions* permissions);
HRESULT vyxobjp_SecurityListRead(utlVyxList* list, brx::IBrxPermissions* permissions);
// All entries or none: a list with an entry that does not convert, or whose
// add the repository refuses, leaves the permissions as they were.
HRESULT vyxobjp_SecurityListWrite(brx::IBrxPermissions* permissions, utlVyxList* list);


// ---- Stored files --------------------------------------------------------------------

// A document search on a search connection opened for it (the library's
// name and the logged-in user) and closed again; the context's own
// connection is kept aside meanwhile.
HRESULT vyxobjp_DocSearchOnOwnConnection(DmObj* search, DocSearchResults* results, ObjpContext* context);

// The object request's file block, as the configuration dispatcher fills it:
// bit 0 of the flags, files travel with the objects; the folder stored files
// are fetched into.
struct ObjpRequestFiles {
    DWORD dwFlags;
    char achFolder[261];
};
inline constexpr std::size_t kObjpRequestFiles = 504;
const ObjpRequestFiles* requestFiles(const ObjectCmd* request);
// The object has a file (header flag bit 2) that exists and the request asks
// for files.
bool objectFileTravels(const ObjectCmd* request, const DmObj* object);

// "VyxObject", character 5, and the key's own part (see the builder); E_FAIL
// for a key without character 6.
HRESULT vyxobjp_TitleKeyBuild(std::string* titleKey, const char* key, LONG kind);
HRESULT vyxobjp_VyxFileGetItemIdByTitleKey(std::string* itemId, const std::string& titleKey, bool useGivenSession,
                                           ObjpContext* context);
HRESULT vyxobjp_VyxFileAddByTitleKey(const char* filePath, const std::string& titleKey, bool generalGroup,
                                     bool currentUser, ObjpContext* context);
HRESULT vyxobjp_VyxFileFindByTitleKey(std::string* fullPath, const char* targetFolder, const std::string& titleKey,
                                      bool fetch, ObjpContext* context);
HRESULT vyxobjp_VyxFileDeleteById(const std::string& itemId, ObjpContext* context);
// Every document of the title key the file session finds (its object goes).
HRESULT vyxobjp_VyxFileDeleteByTitleKey(const std::string& titleKey, ObjpContext* context);
HRESULT vyxobjp_VyxCustomObjectAddFile(const char* filePath, const DataObj* data, ObjpContext* context);
HRESULT vyxobjp_VyxCustomObjectFindFile(DmObj* object, const char* targetFolder, const DataObj* data, bool fetch,
                                        ObjpContext* context);
// Step 4 of a read: the stored file fetched into the request's folder when
// the object has one and the request asks for files.
HRESULT vyxobjp_ObjectFileFetch(ObjectCmd* request, DmObj* object, const DataObj* data, ObjpContext* context);

// ---- Special kinds ------------------------------------------------------------------------

HRESULT vyxobjp_CpDocLinkObjRead(ObjectCmd* request, DmObj* object, ObjpContext* context);
HRESULT vyxobjp_CpDocLinkObjWrite(ObjectCmd* request, DmObj* object, ObjpContext* context);
HRESULT vyxobjp_CpDocLinkObjDelete(ObjectCmd* request, DmObj* object, ObjpContext* context, bool everyChunk);
HRESULT vyxobjp_PublishCfgObjRead(ObjectCmd* request, DmObj* object, ObjpContext* context);
HRESULT vyxobjp_PublishCfgObjWrite(ObjectCmd* request, DmObj* object, ObjpContext* context);
HRESULT vyxobjp_LifeCycleObjRead(ObjectCmd* request, DmObj* object, ObjpContext* context);
HRESULT vyxobjp_LifeCycleObjWrite(ObjectCmd* request, DmObj* object, ObjpContext* context);
HRESULT vyxobjp_LifeCycleObjDelete(ObjectCmd* request, DmObj* object, ObjpContext* context, bool everyChunk);

// Queued requests of kinds 24, 26, 28, 29, 52, 61 to 64 and 68, one custom
// object each; the kind chooses the properties.
HRESULT vyxobjp_RequestObjRead(ObjectCmd* request, DmObj* object, ObjpContext* context);
HRESULT vyxobjp_RequestObjWrite(ObjectCmd* request, DmObj* object, ObjpContext* context);
HRESULT vyxobjp_RequestObjDelete(ObjectCmd* request, DmObj* object, ObjpContext* context, bool everyChunk);

// Folder configuration objects (kind 7) and folder links (kind 57).
HRESULT vyxobjp_FolderObjRead(ObjectCmd* request, DmObj* object, ObjpContext* context);
HRESULT vyxobjp_FolderObjWrite(ObjectCmd* request, DmObj* object, ObjpContext* context);
HRESULT vyxobjp_FolderObjDelete(ObjectCmd* request, DmObj* object, ObjpContext* context, bool everyChunk);
HRESULT vyxobjp_FolderLinkObjRead(ObjectCmd* request, DmObj* object, ObjpContext* context);
HRESULT vyxobjp_FolderLinkObjWrite(ObjectCmd* request, DmObj* object, ObjpContext* context);
// A repository folder's id as text; empty when it has none.
std::string vyxobjp_FolderIdText(brx::IBrxFolder* folder);

HRESULT vyxobjp_FolderAccessObjRead(ObjectCmd* request, DmObj* object, ObjpContext* context);
HRESULT vyxobjp_FolderAccessObjWrite(ObjectCmd* request, DmObj* object, ObjpContext* context);
HRESULT vyxobjp_FolderAccessObjDelete(ObjectCmd* request, DmObj* object, ObjpContext* context, bool everyChunk);
HRESULT vyxobjp_FolderMemberObjRead(ObjectCmd* request, DmObj* object, ObjpContext* context);
HRESULT vyxobjp_FolderMemberObjWrite(ObjectCmd* request, DmObj* object, ObjpContext* context);
HRESULT vyxobjp_FolderMemberObjDelete(ObjectCmd* request, DmObj* object, ObjpContext* context, bool everyChunk);

// ---- Documents ---------------------------------------------------------------------------

inline constexpr std::size_t kDocPropertyTextSize = 2049;
// The flags word of a type-2 profile: bit 1 checked out, 2 protected, 3 available.
inline constexpr std::size_t kProfileFlagsOffset = 500;

// The values of a multi-valued property's text: quoted values run to the
// closing quote (a doubled quote is one), others end at a comma; blanks
// around values go, empty values are skipped.
std::vector<std::string> splitValueText(const std::string& text);
HRESULT vyxdocumentp_DocumentObjectGet(brx::IBrxDocument** document, const char* itemId, const char* versionId,
                                       ObjpContext* context);
HRESULT documentState(brx::IBrxDocument* document, LONG state, bool* set);
// The document has no content file (the repository's own state for it):
// what the "no content" bits of its id and profile tell the rest of the
// suite. The repository's "protected" property means something else.
bool withoutContent(brx::IBrxDocument* document);
// A property's value as text; several values joined by ", ", a value with a
// comma or quote in double quotes. With pickValue, a value that is neither a
// date nor several values is the property's display text.
HRESULT propertyValueAsText(char* out, std::size_t size, brx::IBrxProperty* property, bool pickValue);
HRESULT documentPropertyGetText(char* out, std::size_t size, brx::IBrxDocument* document, const char* name,
                                bool pickValue);
// The property's number is 1.
bool documentFlagProperty(brx::IBrxDocument* document, const char* name);
// Sets the property from text by its type; refused (E_FAIL) for a read-only
// property and for a required one with an empty text.
HRESULT propertyValueSetText(brx::IBrxProperty* property, const char* name, const char* text);
HRESULT documentPropertySetText(brx::IBrxDocument* document, const char* name, const char* text);
utlVyxList* profileList(DmObj* profile, int index);
DWORD& profileFlags(DmObj* profile);
// The profile's applied values set on the document (the class first).
HRESULT profileValuesSet(DmObj* profile, brx::IBrxDocument* document);
HRESULT profileValuesRead(DmObj* profile, brx::IBrxDocument* document);
HRESULT vyxdocumentp_ProfileCreateBlankProfile(DmObj* profile, LONG flags, const DocIdBrixom* id,
                                               ObjpContext* context);
HRESULT vyxdocumentp_ProfileGetByDocId(DmObj* profile, const DocIdBrixom* id, bool rebuild, LONG flags,
                                       ObjpContext* context);
HRESULT vyxdocumentp_docCmdGetView(DocSearchResults* results, DocCmd* command, ObjpContext* context);
// The thumbnail operations of the rendition command.
HRESULT vyxobjp_ThumbnailCmd(DocCmd* command, ObjpContext* context);
// A document command run as the driver runs it.
HRESULT vyxobjp_DocCmdRun(DocCmd* command, VARIANT* data, ObjpContext* context);

// ---- Sessions ------------------------------------------------------------------------------

// A second context logged in as the library configuration's administrator.
HRESULT vyxobjp_GetAdminConnection(ObjpContext* admin, ObjpContext* current);


}  // namespace objp
