// core/objects/keyed/dataobj.h — the stored form of objects: `DataObj`, its keyed
// text, storage keys, and the conversions between object records and it.
//
// The repositories never store a binary object record. Every configuration
// object and every queued request goes to them as a DataObj: the record's
// header, a type name, a storage key by which the repository finds it, and
// the kind's fields — as keyed text (tag, 0x05, value, 0x04, …) for the text
// kinds, or as fixed places from offset 940 for links, folder entries and
// requests. The codecs of the kinds plug into the data-object kind table
// (see dataobjcodecs.h); the toolkit they build on is keyedtext.h.
//
// Conversions change their input as callers rely on: the storage conversion
// stores the library type into the object and makes its name a valid file
// name, and the key builders stamp a request's tick field (and name
// administration nodes "Admin") the first time a key is built, so the key
// stays the same afterwards. Kind formatters themselves never change the
// object record.
#pragma once

#include "core/objects/session/docid.h"
#include "core/objects/dmobj.h"

#include <cstddef>

// Control bytes of keyed text and storage keys.
inline constexpr char kKeyedFieldEnd = 0x04;     // ends a field; in keys: between a node's kind and name
inline constexpr char kKeyedTagEnd = 0x05;       // between tag and value; in keys: between parts
inline constexpr char kKeyedEntryStart = 0x06;   // opens an entry inside a value; in keys: after the letter
inline constexpr char kKeyedElementEnd = 0x07;   // ends each element of an entry

inline constexpr std::size_t kDataObjSize = 13520;
inline constexpr std::size_t kDataObjNameSize = 257;        // type name and storage key, NUL included
inline constexpr LONG kDataObjTextBufferSize = 10001;       // text buffer of the text kinds
inline constexpr std::size_t kDataObjValueCapacity = 10000; // value buffer of the parsers, NUL included

// A data object, 13520 bytes, always zeroed before use.
struct DataObj {
    DmObjHeader hdr;                      // copy of the object's header
    char achTypeName[kDataObjNameSize];   // the kind's type name ("VYXLibCfg" …)
    char achKey[kDataObjNameSize];        // storage key
    BYTE pad[2];
    // Text kinds: the keyed text, owned by this record, and its buffer size.
    // Fixed-field kinds lay their own fields out from here instead.
    plat::Slot<char> pchText;
    LONG lTextSize;
    BYTE area[12572];
};
static_assert(sizeof(DataObj) == kDataObjSize);
static_assert(offsetof(DataObj, achTypeName) == 424);
static_assert(offsetof(DataObj, achKey) == 681);
static_assert(offsetof(DataObj, pchText) == 940);
static_assert(offsetof(DataObj, lTextSize) == 944);

// The fixed fields of a compound-document link (kind 4), a view of the same
// 13520 bytes: its coded text, the relation type and link property joined by
// 0x05, the parent and child key parts, and its numbers.
inline constexpr std::size_t kCpDocTextSize = 10001;   // coded text, at most 10000 characters
struct DataObjCpDoc {
    DmObjHeader hdr;
    char achTypeName[kDataObjNameSize];
    char achKey[kDataObjNameSize];
    BYTE pad[2];
    char achText[kCpDocTextSize];
    char achRelation[2049];   // relation type 0x05 link property
    char achParent[kDataObjNameSize];
    char achChild[kDataObjNameSize];
    LONG lCommandId;          // the link's relation type
    LONG lSequence;
    LONG lRelationFromFlag;   // the link's link type
    LONG lTick;
};
static_assert(sizeof(DataObjCpDoc) == kDataObjSize);
static_assert(offsetof(DataObjCpDoc, achText) == 940);
static_assert(offsetof(DataObjCpDoc, achRelation) == 10941);
static_assert(offsetof(DataObjCpDoc, achParent) == 12990);
static_assert(offsetof(DataObjCpDoc, achChild) == 13247);
static_assert(offsetof(DataObjCpDoc, lCommandId) == 13504);
static_assert(offsetof(DataObjCpDoc, lTick) == 13516);

// The fixed fields of a configuration link (kind 3), a view of the same
// bytes: the parent path and child parts of its key, its number and its text.
struct DataObjCfgLinkView {
    BYTE head[940];
    char achParent[kDataObjNameSize];
    char achChild[kDataObjNameSize];
    BYTE pad[2];
    LONG lNumber;
    char achText[257];
};
static_assert(offsetof(DataObjCfgLinkView, achChild) == 1197);
static_assert(offsetof(DataObjCfgLinkView, lNumber) == 1456);
static_assert(offsetof(DataObjCfgLinkView, achText) == 1460);
static_assert(sizeof(DataObjCfgLinkView) <= kDataObjSize);
inline DataObjCfgLinkView* cfgLinkView(DataObj* data) { return reinterpret_cast<DataObjCfgLinkView*>(data); }

// The fixed-field layout shared by the queued requests of kinds 24, 26, 28,
// 29, 52 and 68: a view of the same 13520 bytes.
struct DataObjRequest {
    DmObjHeader hdr;
    char achTypeName[kDataObjNameSize];
    char achKey[kDataObjNameSize];
    BYTE pad[2];
    LONG lValue1;
    LONG lValue2;
    LONG lValue3;
    char achDocIdText[256];   // document-id block, at most 255 characters
    char achText[8001];       // keyed text, at most 8000 characters
    char achText1[65];
    char achText2[65];
    char achText3[256];
    BYTE rest[3925];
};
static_assert(sizeof(DataObjRequest) == kDataObjSize);
static_assert(offsetof(DataObjRequest, lValue1) == 940);
static_assert(offsetof(DataObjRequest, lValue2) == 944);
static_assert(offsetof(DataObjRequest, lValue3) == 948);
static_assert(offsetof(DataObjRequest, achDocIdText) == 952);
static_assert(offsetof(DataObjRequest, achText) == 1208);
static_assert(offsetof(DataObjRequest, achText1) == 9209);
static_assert(offsetof(DataObjRequest, achText2) == 9274);
static_assert(offsetof(DataObjRequest, achText3) == 9339);

inline DataObjRequest* asDataObjRequest(DataObj* data) { return reinterpret_cast<DataObjRequest*>(data); }
inline const DataObjRequest* asDataObjRequest(const DataObj* data)
{
    return reinterpret_cast<const DataObjRequest*>(data);
}

// Modes of the key builders.
enum vyxDataObjKeyMode : LONG {
    vyxDataObjKeyFull = 0,      // the key as stored
    vyxDataObjKeyPattern = 1,   // a search pattern (ends in '%') or partial value
    vyxDataObjKeyPartial = 2,   // the kind's own partial key or pattern
    vyxDataObjKeyParent = 3,    // links: the parent part alone
    vyxDataObjKeyChild = 4,     // links and folder entries: the child part alone
    vyxDataObjKeyFullToo = 5,   // as vyxDataObjKeyFull (configuration and folder links)
};

// The prefix letter of configuration keys; requests use 'R' whatever is given.
inline constexpr char kDataObjKeyLetter = 'D';

// A value or key part held one of the control bytes 0x04 to 0x07, which would
// break the stored record: the write is refused.
inline constexpr HRESULT kDataObjControlCharRefused = E_INVALIDARG;

// ---- Records and lists --------------------------------------------------------

// A zeroed DataObj; a null out pointer returns S_OK and does nothing.
QAN_EXPORT_C HRESULT vyxdataobj_DataObjAlloc(DataObj** data);
// Releases the text buffer of a text kind, then clears the record; any other
// kind is only cleared. Null is ignored.
QAN_EXPORT_C void vyxdataobj_DataObjFree(DataObj* data);
// Frees as above, releases the record and nulls the caller's pointer.
QAN_EXPORT_C void vyxdataobj_DataObjAllocFree(DataObj** data);
// A list of count zeroed DataObj elements.
QAN_EXPORT_C HRESULT vyxdataobj_DataObjListCreate(utlVyxList* list, DWORD count);
// Frees every element, releases the list and clears its head; S_OK.
QAN_EXPORT_C HRESULT vyxdataobj_DataObjListFree(utlVyxList* list);

// ---- Conversions ----------------------------------------------------------------

// Storage conversion: key, header, type name and the kind's fields. The
// object's library type and name are updated first (see above). E_FAIL for an
// unknown kind; kDataObjControlCharRefused when a value or key part holds a
// control byte (the data object is then not fit to be stored).
QAN_EXPORT_C HRESULT vyxdataobj_DataObjFromDmObj(DataObj* data, DmObj* obj, LONG libType);
// Read conversion: header and the kind's fields. The record should come
// emptied; fields the stored form does not carry stay as they were. Stores the
// buffer size of a text kind into the data object.
QAN_EXPORT_C HRESULT vyxdataobj_DmObjFromDataObj(DmObj* obj, DataObj* data, LONG libType);
// Element by element; the first failure ends the walk and is returned.
QAN_EXPORT_C HRESULT vyxdataobj_DataObjListFromDmObjList(utlVyxList* dataList, const utlVyxList* objList,
                                                         LONG libType);
// Into an object list that is already made (elements kDmObjLargestSize bytes
// apart), for as many elements as both lists hold.
QAN_EXPORT_C HRESULT vyxdataobj_DmObjListFromDataObjList(utlVyxList* objList, const utlVyxList* dataList,
                                                         LONG libType);

// ---- Keys and type names -----------------------------------------------------------

// The storage key of the object (null allowed in pattern mode) into key, a
// char[257]: the kind's own builder, else the generic key. The key is empty on
// failure: E_FAIL for a null key, an unknown kind or what the kind refuses;
// kDataObjControlCharRefused when a key part holds a control byte.
QAN_EXPORT_C HRESULT vyxdataobj_DataObjBuildKeyFromDmObj(char* key, DmObj* obj, LONG number, LONG kind, char letter,
                                                         LONG mode);
// The kind's type name into a char[257]; E_FAIL for a kind outside 1 to 84.
QAN_EXPORT_C HRESULT vyxdataobj_DmObjTypeStringFromDmObjType(char* name, LONG kind);
// The first kind whose type name equals name ignoring case, else 0; S_OK.
QAN_EXPORT_C HRESULT vyxdataobj_DmObjTypeFromDmObjTypeString(const char* name, LONG* kind);

// ---- Small parsers ---------------------------------------------------------------------

// A configuration-link path as the repositories return it ("kind 0x04 name"):
// the record becomes an empty kind 3 record with at most that one node. S_OK.
QAN_EXPORT_C HRESULT vyxdataobj_CfgLinkFromPath(DmObj* link, const char* path);
// The document-id fields (tags 30 to 51) of a keyed text into id, up to the
// first field that is not one of them. S_OK.
QAN_EXPORT_C HRESULT vyxdataobj_readDmDocIdFromString(DocId* id, const char* text);
// The parent folders of a folder link (kind 57) from folder ids joined with
// 0x05: at most 14, each cut to 10 characters, up to the first empty part.
// E_FAIL for a null record or a null or empty text.
QAN_EXPORT_C HRESULT vyxdataobj_folderlinkParseParentIntoLink(DmObj* link, const char* text);
