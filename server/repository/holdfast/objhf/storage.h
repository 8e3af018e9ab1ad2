// server/repository/holdfast/objhf/storage.h — where objects live in the
// repository: the item of a stored object, the resource items that hold the
// files of objects (found by their title key), and the configuration objects
// and links kept in VYXCfg items.
#pragma once

#include "server/repository/holdfast/objhf/objhfinternal.h"

#include "core/objects/keyed/dataobj.h"
#include "core/objects/records/cmdrecords.h"

#include <cstddef>
#include <memory>
#include <string>

namespace objhf {

// A zeroed stored form, released with its text when it goes.
struct DataObjDeleter {
    void operator()(DataObj* data) const { vyxdataobj_DataObjAllocFree(&data); }
};
using DataObjPtr = std::unique_ptr<DataObj, DataObjDeleter>;

inline DataObjPtr newDataObj()
{
    DataObj* data = nullptr;
    vyxdataobj_DataObjAlloc(&data);
    return DataObjPtr(data);
}


// The object command record's flags word (bit 0: fetch stored files) and
// target folder follow its sub-command.
struct ObjectCmdFiles {
    DWORD dwFlags;
    char achFolder[261];
};
static_assert(sizeof(ObjectCmdFiles) <= sizeof(ObjectCmd::reserved));

inline const ObjectCmdFiles* filesOf(const ObjectCmd* command)
{
    return command ? reinterpret_cast<const ObjectCmdFiles*>(command->reserved) : nullptr;
}
inline bool asksForFiles(const ObjectCmd* command) { return command && (filesOf(command)->dwFlags & 1u); }
}  // namespace objhf

// VYXTextData of a request whose coded text lies in its text package (the
// stored file's own title key). No coded text starts with 0x06.
inline constexpr const char* kRequestTextInPackage = "\x06" "VyxPackage";

// Header flags of stored objects.
inline constexpr DWORD kHfFlagAssociatedFile = 0x04;   // the object carries a file, kept as its stored file
inline constexpr DWORD kHfFlagTextInFile = 0x20;       // the keyed text lies in the stored file

// ---- The item of a stored object ------------------------------------------------------------

// Finds the item whose VYXObjKey is the item key of typeName and key: exactly,
// then (except for configuration links) without regard to case. With create,
// a missing item is made (unsaved, created set, VYXObjKey filled); the caller
// adds it after filling it.
HRESULT vyxobjhf_VyxObjGet(hf::ItemPtr* item, bool* created, const char* typeName, const char* key, bool create,
                           bool forUpdate, const HfObjectInfo* row, HfConnection* connection);
// Whether objType is a queued request's kind (a VYXQueue item, whose
// VYXText1 names the request's document).
bool vyxobjhf_IsRequestKind(LONG objType);
// Deletes the item of an object and, when its flags word says so, its stored file.
HRESULT vyxobjhf_VyxObjDelete(const char* key, const HfObjectInfo* row, HfConnection* connection);

// ---- Resource items ---------------------------------------------------------------------------

// update: retrieve for update and create when missing; content: with content.
HRESULT vyxobjhf_VyxResourceGetByTitleKey(hf::ItemPtr* item, bool* created, const char* titleKey, bool update,
                                          bool content, HfConnection* connection);
HRESULT vyxobjhf_VyxResourceSaveFileByTitleKey(const char* path, const char* titleKey, HfConnection* connection);
HRESULT vyxobjhf_VyxResourceDeleteFileByTitleKey(const char* titleKey, HfConnection* connection);
// Writes the resource's content into folder under its stored file name.
HRESULT vyxobjhf_VyxResourceGetFile(char* path, std::size_t size, const char* folder, const hf::ItemPtr& item,
                                    HfConnection* connection);

// ---- The stored file of an object ---------------------------------------------------------------

HRESULT vyxobjhf_VyxObjFileFind(bool* found, char* path, std::size_t size, const char* folder,
                                const DataObj* stored, bool fetch, HfConnection* connection);
HRESULT vyxobjhf_VyxObjFileGet(DmObj* object, const char* folder, const DataObj* stored, HfConnection* connection);
HRESULT vyxobjhf_VyxObjFileSave(const char* path, const DataObj* stored, const HfObjectInfo* row,
                                HfConnection* connection);
// The title key of the text package of a stored form whose flags word is
// flags: the stored file's own, or beside an associated file the stored
// file's followed by 0x05 and "Text".
std::string vyxobjhf_VyxObjPackageTitleKey(const DataObj* stored, DWORD flags);
// A text kept as a package: "<name>.dat" (the text and its NUL) packed into
// "<name>.Vpz" and stored as the resource of titleKey; and read back.
HRESULT vyxobjhf_TextPackageSave(const char* name, const char* text, const std::string& titleKey,
                                 HfConnection* connection);
HRESULT vyxobjhf_TextPackageLoad(std::string* text, const std::string& titleKey, HfConnection* connection);
// Saves the item of an object (added when created); before that, withFile,
// stores the object's associated file as its stored file when the object
// carries one that exists and the command asks for files. The store's result
// does not change the save's.
HRESULT vyxobjhf_VyxObjSaveWithFile(ObjectCmd* command, const DmObj* object, const DataObj* data, bool withFile,
                                    const hf::ItemPtr& item, bool created, const HfObjectInfo* row,
                                    HfConnection* connection);
HRESULT vyxobjhf_VyxObjFileDelete(const DataObj* stored, const HfObjectInfo* row, HfConnection* connection);

// ---- Document thumbnails (the document's item id names them) --------------------------------

HRESULT vyxobjhf_ThumbnailAdd(const char* path, const char* itemId, HfConnection* connection);
// Rendition operations 2 (the file into the working folder) and 4 (the id
// only): the thumbnail item's id into the command's rendition document id.
HRESULT vyxobjhf_ThumbnailGet(DocCmd* command, HfConnection* connection);
HRESULT vyxobjhf_ThumbnailDelete(const char* itemId, HfConnection* connection);

// ---- Configuration objects and links (entries of the object-type table) ---------------------------



HRESULT vyxobjhf_CfgObjRead(ObjectCmd* command, DmObj* object, const HfObjectInfo* row, HfConnection* connection);
HRESULT vyxobjhf_CfgObjWrite(ObjectCmd* command, DmObj* object, const HfObjectInfo* row, HfConnection* connection);
HRESULT vyxobjhf_CfgObjDelete(ObjectCmd* command, DmObj* object, const HfObjectInfo* row, HfConnection* connection);
HRESULT vyxobjhf_CfgLinkObjRead(ObjectCmd* command, DmObj* object, const HfObjectInfo* row,
                                HfConnection* connection);
HRESULT vyxobjhf_CfgLinkObjWrite(ObjectCmd* command, DmObj* object, const HfObjectInfo* row,
                                 HfConnection* connection);
