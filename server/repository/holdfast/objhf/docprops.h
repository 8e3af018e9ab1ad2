// server/repository/holdfast/objhf/docprops.h — the property model of
// documents: the ten fixed properties of every item (API properties) and the
// lookups on them, property definitions read from attribute definitions,
// blank profiles and profiles read from an item, finding a document item by
// its ids, the two access-list name tests and the view and rendition
// document commands.
#pragma once

#include "server/repository/holdfast/objhf/objhfinternal.h"

#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/docid.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct DocCmd;
struct DocSearchResults;

// One row of the API property table.
struct HfApiProperty {
    const char* name;
    const char* searchName;   // "" when the property cannot be searched
    UINT textId;              // display name in the message library
    bool required;
    bool readOnly;
    bool queryable;
    int valueFormat;          // kValueFormat…
    int dataType;             // repository attribute type code
    int charType;             // data types 1 and 2 only
    LONG bufferSize;          // value buffer, terminator included
};

// Value formats of property definitions and profile attributes.
inline constexpr int kValueFormatText = 0;
inline constexpr int kValueFormatLong = 1;
inline constexpr int kValueFormatTime = 2;
inline constexpr int kValueFormatShort = 3;

// Property definition (kind 2) bits: the first flags word…
inline constexpr DWORD kPropDefRequired = 1u << 0;
inline constexpr DWORD kPropDefReadOnly = 1u << 1;
inline constexpr unsigned kPropDefValueFormatShift = 2;   // bits 2-4
// … and the type word.
inline constexpr DWORD kPropDefReadable = 1u << 0;
inline constexpr DWORD kPropDefFurther = 1u << 1;         // the attribute's flag, copied both ways
inline constexpr DWORD kPropDefQueryable = 1u << 2;
inline constexpr DWORD kPropDefRepresentative = 1u << 11;
inline constexpr DWORD kPropDefUnique = 1u << 12;
inline constexpr DWORD kPropDefXml = 1u << 14;
inline constexpr DWORD kPropDefApiProperty = 1u << 15;

// Profile attribute bits: the flags word (required, read-only, value format,
// apply) and the library-type word.
inline constexpr DWORD kProfileAttrRequired = 1u << 0;
inline constexpr unsigned kProfileAttrValueFormatShift = 2;   // bits 2-4
inline constexpr DWORD kProfileAttrApiProperty = 1u << 0;
inline constexpr unsigned kProfileAttrDataTypeShift = 1;      // bits 1-8

// Names and sizes of the type-3 fields.
inline constexpr std::size_t kHfPidSize = 129;         // identity string, 128 characters
inline constexpr std::size_t kHfItemTypeNameSize = 16; // 15 characters

// The item type name of a type-3 profile (kind 73).
char* vyxdocumenthf_ProfileItemTypeName(DmObj* profile);
// The attribute list of a type-3 profile.
utlVyxList* vyxdocumenthf_ProfileAttrList(DmObj* profile);

// The identity string of a persistent identifier: item id, version id and
// item type separated by blanks; and back.
std::string hfPidToString(const hf::PersistentId& pid);
std::optional<hf::PersistentId> hfPidFromString(const std::string& text);

// ---- API properties ----------------------------------------------------------------------

// The row whose name or search name equals name ignoring case; E_FAIL when none.
HRESULT vyxdocumenthf_DocApiPropGetEntry(const HfApiProperty** row, const char* name);
// 1 when name is an API property, else 0.
int vyxdocumenthf_DocIsApiProperty(const char* name);
// The name under which a property is written in queries and projections.
void vyxdocumenthf_DocPropGetSearchName(char* searchName, std::size_t size, const char* name);
// The ten API properties as a name list (name and display name).
HRESULT vyxdocumenthf_DocApiPropsGetNames(utlVyxList* names);
HRESULT vyxdocumenthf_DocApiPropGetPropDef(DocPropDef* def, const char* name);

// ---- Property definitions ----------------------------------------------------------------

HRESULT vyxdocumenthf_DocPropDefObjReadFromAttrDef(DocPropDef* def, const hf::AttributeDef& attribute,
                                                   HfConnection* connection);
HRESULT vyxdocumenthf_DocPropDefGetStringSettings(DocPropDef* def, const hf::AttributeDef& attribute);
HRESULT vyxdocumenthf_DocPropDefGetIntegerSettings(DocPropDef* def, const hf::AttributeDef& attribute);
// The read of object kind 2, by the name in def; def is left unchanged on failure.
HRESULT vyxdocumenthf_DocPropDefObjRead(ObjectCmd* command, DmObj* def, HfConnection* connection);
// The attribute definitions of an item type in its order, with the type's own
// nullable and unique settings; attributes the repository lacks are left out.
std::vector<hf::AttributeDef> hfItemTypeAttributeDefs(hf::Definitions& definitions, const hf::ItemTypeDef& type);
// The repository attribute type of a property (2 when it cannot be told).
LONG vyxdocumenthf_GetPropertyType(const char* name, HfConnection* connection);

// ---- Profiles ----------------------------------------------------------------------------

// A new list of the ten API property attributes, with empty values.
HRESULT vyxdocumenthf_ProfileCreateApiProps(utlVyxList* attributes);
// The blank profile of the item type named in the profile.
HRESULT vyxdocumenthf_ProfileCreateBlankProfile(DmObj* profile, DWORD flags, VyxErrorBlock* error,
                                                HfConnection* connection);
// Reads the item's values into every attribute that has a value buffer; always 0.
HRESULT vyxdocumenthf_ProfileGetAttrList(utlVyxList* attributes, const hf::ItemPtr& item, HfConnection* connection);
HRESULT vyxdocumenthf_ProfilePropertyGetAttr(ProfileAttr* attribute, const hf::ItemPtr& item,
                                             HfConnection* connection);
HRESULT vyxdocumenthf_DocApiPropGetValue(char* value, std::size_t size, const char* name, const hf::ItemPtr& item,
                                         HfConnection* connection);
HRESULT vyxdocumenthf_DocPropGetValue(char* value, std::size_t size, const char* name, const hf::ItemPtr& item,
                                      HfConnection* connection);

// ---- Documents ---------------------------------------------------------------------------

// The document item of an item id and (when not empty) a version id, as the
// user may read it. With useCache the connection's cached item answers when
// it is that version, and the item found becomes the cached item. An item
// read from the repository comes retrieved; the cached item is as it was.
HRESULT vyxdocumenthf_DocumentGet(hf::ItemPtr* item, const char* itemId, const char* versionId, BOOL useCache,
                                  VyxErrorBlock* error, HfConnection* connection);
namespace objhf {
// The same, and whether the item was read from the repository by this call
// (fresh), so that the caller need not retrieve it again.
HRESULT documentByIds(hf::ItemPtr* item, const char* itemId, const char* versionId, BOOL useCache,
                     VyxErrorBlock* error, HfConnection* connection, bool* fresh);
// The stored item read by its head only (hf::Item::retrieveHead), never the
// connection's cached item: for a change that reads it whole.
HRESULT documentHeadByIds(hf::ItemPtr* item, const char* itemId, const char* versionId, HfConnection* connection);
// The stored item, as documentByIds reads it without the cache; S_FALSE with
// no item, and no error logged, when none is stored under the ids (a
// document just deleted).
HRESULT documentIfStored(hf::ItemPtr* item, const char* itemId, const char* versionId, HfConnection* connection);
}  // namespace objhf
// Library type 3 and the item's ids in the document id; always 0.
HRESULT vyxdocumenthf_DocumentUpdateVyxDocId(DocId* id, const hf::ItemPtr& item);

// The view command (code 10): the row of the command's document under the
// command's view definition. The rendition command (code 17): with rendition
// type 20, operation 1 stores the thumbnail file, 2 and 4 fetch it, 3 deletes it.
HRESULT vyxdocumenthf_docCmdGetView(DocSearchResults* results, DocCmd* command, HfConnection* connection);
HRESULT vyxdocumenthf_docCmdDocRendition(DocCmd* command, HfConnection* connection);

// ---- Access-control list names -----------------------------------------------------------

// "VYX", decimal digits, "ACL" (letters ignoring case).
int vyxdocumenthf_AclIsDynamicVyx(const char* name);
// "QAN_" followed by letters and digits only.
int vyxdocumenthf_AclIsQANUserACL(const char* name);
