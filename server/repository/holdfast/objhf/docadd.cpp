// server/repository/holdfast/objhf/docadd.cpp — a new document from the
// record's item type, file, profile and security list (add), and the content
// of a document written into the working folder for a copy.

#include "server/repository/holdfast/objhf/doccmd.h"

#include "server/repository/holdfast/objhf/docprops.h"
#include "server/repository/holdfast/objhf/mimemap.h"
#include "server/repository/holdfast/objhf/docmanage.h"

#include "core/objects/session/docprofile.h"
#include "core/util/safestring.h"
#include "platform/file.h"
#include "platform/servercall.h"

#include <string>

using namespace objhf;

namespace {

// Returned to the caller by refuseItemType, while the message id goes into the record's error
// block for the client.
constexpr HRESULT kNoItemType = plat::hresult(0x80044005);
constexpr const char* kNoItemTypeMessage = "DLG0399A";

// Shared by the two refusals in the add: a record with no item type, and a type name that the
// repository's definitions do not hold. Both fill the error block and give the same code, so the
// client cannot tell them apart; the trace can.
HRESULT refuseItemType(DocCmd* command)
{
    vyxobjhf_FillOutHFVyxError(nullptr, commandErrorBlock(command), kNoItemTypeMessage);
    return kNoItemType;
}

// The new item of the record's type, with its content when the record names
// a file; null (and the reason traced) when the type cannot be added.
hf::ItemPtr newDocumentItem(const hf::ItemTypeDef& def, DocCmd* command, HfConnection* connection)
{
    // The caller has already checked that the datastore is there, so it is used here without a
    // test. Nothing is stored yet: the item exists only in memory until the add.
    hf::Connection* repository = datastoreOf(connection);
    const char* fullFileSpec = command->achFullFileSpec;
    switch (def.classification) {
    // A plain item gets neither a file name nor content, even when the record names a file.
    case kClassItem:
        return repository->createItem(def.name, hf::kSemanticDocument);
    case kClassResource: {
        hf::ItemPtr item = repository->createItem(def.name, hf::kSemanticDocument);
        // A resource item is its own content holder, so type and original name go on the item
        // itself. The content file is attached later by the add, after the profile has been
        // written.
        if (fullFileSpec[0]) {
            item->setMimeType(vyxobjhf_MimeTypeOrDefault(fullFileSpec, connection));
            item->setOriginalName(command->achFileName);
        }
        setFileNameAttribute(item, command->achFileName);
        return item;
    }
    case kClassDocument: {
        hf::ItemPtr item = repository->createItem(def.name, hf::kSemanticDocument);
        setFileNameAttribute(item, command->achFileName);
        if (fullFileSpec[0]) {
            // A text-indexed part needs both the request and a type that allows it: lIndex 1 with
            // textSearchable 0 still gives a base part.
            hf::ItemPtr part = newContentPart(command->lIndex != 0 && def.textSearchable != 0, connection);
            part->setMimeType(vyxobjhf_MimeTypeOrDefault(fullFileSpec, connection));
            setCommandContentFile(part, fullFileSpec);
            part->setOriginalName(command->achFileName);
            // An id of 0 means the item has no parts attribute yet, so one is added before its
            // value is read.
            std::int16_t id = item->dataId(hf::kNameSpaceAttr, hf::kPartsAttribute);
            if (id == 0)
                id = item->addData(hf::kNameSpaceAttr, hf::kPartsAttribute);
            // A new list is put into the item before the part is added to it. The part reaches the
            // item only through this shared list, so keep the pointer and the item's value the
            // same object.
            auto parts = item->value(id).asItems();
            if (!parts) {
                parts = std::make_shared<hf::ItemList>();
                item->setValue(id, hf::Value::parts(parts));
            }
            parts->add(part);
        }
        return item;
    }
    case kClassPart:
        DOCHF_FAIL("Not handling document parts classification type directly");
        return nullptr;
    default:
        DOCHF_FAIL("DDO is NULL");
        return nullptr;
    }
}

}  // namespace

void objhf::setCommandContentFile(const hf::ItemPtr& holder, const char* fullFileSpec)
{
    // The hand-over test gets the path as the record spells it; only the library calls get the
    // native form.
    if (plat::isUploadHandedOver(fullFileSpec))
        holder->takeContentFile(plat::nativePath(fullFileSpec));
    else
        holder->setContentFile(plat::nativePath(fullFileSpec));
}

// ---- Add ---------------------------------------------------------------------------------------

HRESULT vyxdocumenthf_docCmdAdd(DocCmd* command, HfConnection* connection)
{
    Operation op(connection, "vyxdocumenthf_docCmdAdd");
    // The returns inside the body leave only the lambda, so each result still passes through
    // runDocumentStep and op.finish.
    return op.finish(OBJHF_DOC_STEP(command, connection, [&]() -> HRESULT {
        char itemType[kDocCmdItemTypeSize] = {};
        // An empty type is refused before the datastore is touched.
        vyxutil_utlSafeStrcpy(itemType, sizeof itemType, command->args.achItemType);
        if (!itemType[0]) {
            DOCHF_FAIL("An item type must be specified");
            return refuseItemType(command);
        }
        hf::Connection* repository = datastoreOf(connection);
        if (!repository) {
            DOCHF_FAIL("Error getting datastore def");
            return E_FAIL;
        }
        auto def = repository->definitions().itemType(itemType);
        if (!def) {
            DOCHF_FAIL("Error getting item type def");
            return refuseItemType(command);
        }
        // Null stands for a part type or an unknown classification; the reason is already traced,
        // so only the code is returned.
        hf::ItemPtr item = newDocumentItem(*def, command, connection);
        if (!item)
            return E_FAIL;

        if (DmObj* profile = command->pProfile.get()) {
            // The record's file name goes into the profile's attribute list before that list is
            // written to the item, so that FileName in the list agrees with the name
            // newDocumentItem set.
            vyxdmobj_ProfileAttrListSetAttrValue(command->achFileName, kFileNameAttribute,
                                                 vyxdocumenthf_ProfileAttrList(profile), 1, 1);
            HRESULT hr = vyxdocumenthf_DocumentProfileSet(item, profile, connection);
            if (FAILED(hr))
                return hr;
        }
        // Must come before the add, which stores the content. A document-class item is left out
        // because its content part already received the file in newDocumentItem.
        if (def->classification == kClassResource && command->achFullFileSpec[0])
            setCommandContentFile(item, command->achFullFileSpec);
        // The profile asked for is read from the add's own transaction.
        if (command->pProfile.get() && !command->pSecurity.get())
            item->addForRead();
        else
            item->add();

        if (utlVyxList* security = command->pSecurity.get()) {
            // Security is set on the stored item while it is held checked out, so this step has to
            // follow the add.
            ItemCheckOut held(item);
            HRESULT hr = vyxdocumenthf_DocumentSetSecurity(item, security, commandErrorBlock(command), connection);
            // Released before the result is looked at, so that success and failure give up the
            // check-out at the same point.
            held.release();
            if (FAILED(hr)) {
                DOCHF_FAIL("Setting security after document add");
                return hr;
            }
        }
        // The new ids must be in the record before the profile is read back, because that read
        // finds the document through them. Recreate is 0, so a profile that already has attributes
        // keeps its list and one without any gets a blank list first.
        vyxdocumenthf_DocumentUpdateVyxDocId(&command->docId, item);
        if (command->pProfile.get())
            vyxdocumenthf_DocumentGetProfile(command->pProfile.get(), &command->docId.id.holdfast, 0, 0,
                                             commandErrorBlock(command), connection);
        // The server command's next step asks for this document again.
        vyxobjhf_ConnectionCachedYrDdoSet(item, connection);
        return S_OK;
    }));
}

// ---- Copy -------------------------------------------------------------------------------------

HRESULT vyxdocumenthf_docCmdCopy(DocCmd* command, HfConnection* connection)
{
    Operation op(connection, "vyxdocumenthf_docCmdCopy");
    return op.finish(OBJHF_DOC_STEP(command, connection, [&]() -> HRESULT {
        const DocIdHoldfast& id = command->docId.id.holdfast;
        hf::ItemPtr item;
        bool fresh = false;
        // The flag set here travels on to documentFile, which skips a second read when the item
        // has just come from the repository. Passing true for an item that was not just read would
        // leave its content unloaded.
        HRESULT hr = findDocumentItem(&item, id.achItemId, id.achVersion, command, connection, &fresh);
        if (FAILED(hr))
            return hr;
        hr = documentFile(command, commandErrorBlock(command), item, connection, fresh);
        if (FAILED(hr))
            DOCHF_FAIL("Error getting document file");
        return hr;
    }));
}
