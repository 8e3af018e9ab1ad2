// server/repository/holdfast/objhf/doccmd.h — the document command dispatcher
// and what the document operations share: the content of an item written
// into a folder, its file name, its state flags, its profile read from and
// written into the repository; the check-out cycle (check-out, cancel,
// check-in); add and copy.
#pragma once

#include "server/repository/holdfast/objhf/objhfinternal.h"

#include "core/objects/records/cmdrecords.h"

#include <cstddef>
#include <functional>

namespace objhf {

// The document command record's error block.
inline VyxErrorBlock* commandErrorBlock(DocCmd* command)
{
    static_assert(sizeof(VyxErrorBlock) == sizeof command->errorDesc);
    return reinterpret_cast<VyxErrorBlock*>(command->errorDesc);
}

// Runs a document operation's body; a repository exception fills the
// record's error block through vyxobjhf_HandleException; nothing escapes.
HRESULT runDocumentStep(VyxErrorBlock* error, HfConnection* connection, int line, const std::function<HRESULT()>& body);
#define OBJHF_DOC_STEP(command, connection, ...) \
    ::objhf::runDocumentStep(::objhf::commandErrorBlock(command), (connection), __LINE__, __VA_ARGS__)

// Classifications of item types.
inline constexpr int kClassItem = 0;
inline constexpr int kClassResource = 1;
inline constexpr int kClassDocument = 2;
inline constexpr int kClassPart = 3;

// Content part types and their semantic types.
inline constexpr const char* kPartBase = "TLXBASE";
inline constexpr const char* kPartText = "TLXBASETEXT";
inline constexpr const char* kPartAnnotation = "TLXANNOTATION";
inline constexpr int kSemanticBasePart = 0x80;
inline constexpr int kSemanticTextPart = 0x100;

inline constexpr const char* kFileNameAttribute = "FileName";

// The first base, text and annotation part of a document item, in
// collection order (null where there is none), and the parts collection.
struct DocumentParts {
    std::shared_ptr<hf::ItemList> collection;   // null: the item has no parts attribute or value
    hf::ItemPtr base;
    hf::ItemPtr text;
    hf::ItemPtr annotation;
    hf::ItemPtr content() const { return base ? base : text; }
};
DocumentParts documentParts(const hf::ItemPtr& item);

// A content part made by the data model: a text-indexed part when indexed,
// else a base part.
hf::ItemPtr newContentPart(bool indexed, HfConnection* connection);

// Sets the item's "FileName" attribute when its type has one.
void setFileNameAttribute(const hf::ItemPtr& item, const char* fileName);

// The record's file as the content that the holder's next add or update
// stores: taken into the library when it is the upload that the running
// server command handed over (nothing reads it afterwards), else copied.
void setCommandContentFile(const hf::ItemPtr& holder, const char* fullFileSpec);

// vyxdocumenthf_DocumentGetFile; retrieved: the item was just read from the
// repository, with its content, and need not be read again.
HRESULT documentFile(DocCmd* command, VyxErrorBlock* error, const hf::ItemPtr& item, HfConnection* connection,
                     bool retrieved);

}  // namespace objhf

// ---- Dispatcher and retrieval ------------------------------------------------------------

HRESULT vyxdocumenthf_docCmd(DocCmd* command, VARIANT* result, HfConnection* connection);
HRESULT vyxdocumenthf_DocumentGetFileName(char* name, std::size_t size, const hf::ItemPtr& item,
                                          HfConnection* connection);
// Writes the item's content into the command's working folder; fills the
// command's file name, the full path of the file and its annotation flag.
HRESULT vyxdocumenthf_DocumentGetFile(DocCmd* command, VyxErrorBlock* error, const hf::ItemPtr& item,
                                      HfConnection* connection);
HRESULT vyxdocumenthf_UpdateFileName(const hf::ItemPtr& item, const char* fileName, HfConnection* connection);
void vyxdocumenthf_GetSettings(LONG* checkedOut, LONG* unprotected, LONG* availableOnline, const hf::ItemPtr& item,
                               HfConnection* connection);
// identity: the item id, version id and identity string as laid out in a document id.
HRESULT vyxdocumenthf_DocumentGetProfile(DmObj* profile, const DocIdHoldfast* identity, LONG recreate, DWORD flags,
                                         VyxErrorBlock* error, HfConnection* connection);
HRESULT vyxdocumenthf_DocumentProfileSet(const hf::ItemPtr& item, DmObj* profile, HfConnection* connection);
HRESULT vyxdocumenthf_DocumentProfileSetFromAttrList(const hf::ItemPtr& item, utlVyxList* attributes,
                                                     HfConnection* connection);
HRESULT vyxdocumenthf_ProfilePropertySetAttr(const hf::ItemPtr& item, ProfileAttr* attribute,
                                             HfConnection* connection);
HRESULT vyxdocumenthf_DocPropSetValue(const hf::ItemPtr& item, const char* name, LONG dataType, const char* value,
                                      HfConnection* connection);
HRESULT vyxdocumenthf_DocApiPropSetValue(const hf::ItemPtr& item, const char* name, const char* value,
                                         HfConnection* connection);
HRESULT vyxdocumenthf_docCmdGetInfo(DocCmd* command, HfConnection* connection);

// ---- Check-out, cancel check-out, check-in ------------------------------------------------

HRESULT vyxdocumenthf_docCmdCheckout(DocCmd* command, HfConnection* connection);
HRESULT vyxdocumenthf_docCmdCancelCheckout(DocCmd* command, HfConnection* connection);
HRESULT vyxdocumenthf_docCmdCheckin(DocCmd* command, HfConnection* connection);

// ---- Add and copy ---------------------------------------------------------------------------

HRESULT vyxdocumenthf_docCmdAdd(DocCmd* command, HfConnection* connection);
HRESULT vyxdocumenthf_docCmdCopy(DocCmd* command, HfConnection* connection);
