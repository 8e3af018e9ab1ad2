// server/repository/holdfast/objhf/checkout.cpp — the repository side of the
// check-out cycle: check-out (the content written into the working folder),
// cancel check-out and check-in.
//
// A check-in changes nothing until it knows it can store what it was given:
// a named file that is missing, or a security list that cannot be applied,
// fails the check-in and leaves the document checked out, so that the user's
// edits are neither lost in a version without them nor stored without the
// asked-for protection.

#include "server/repository/holdfast/objhf/doccmd.h"

#include "server/repository/holdfast/objhf/docprops.h"
#include "server/repository/holdfast/objhf/mimemap.h"
#include "server/repository/holdfast/objhf/docmanage.h"

#include "core/util/file.h"
#include "platform/file.h"

#include <string>

using namespace objhf;

namespace {

constexpr LONG kCheckinKeepVersion = 1 << 0;
constexpr LONG kCheckinSkipContent = 1 << 1;
constexpr HRESULT kFileNotFound = plat::hresult(0x80070002);

// The document item of the record's ids (cache option on); fresh tells
// whether it was just read from the repository.
HRESULT lookUp(hf::ItemPtr* item, DocCmd* command, HfConnection* connection, bool* fresh = nullptr)
{
    const DocIdHoldfast& id = command->docId.id.holdfast;
    return findDocumentItem(item, id.achItemId, id.achVersion, command, connection, fresh);
}

// Refreshes the record's profile from the repository; the result is not used.
void refreshProfile(DocCmd* command, HfConnection* connection)
{
    if (DmObj* profile = command->pProfile.get())
        vyxdocumenthf_DocumentGetProfile(profile, &command->docId.id.holdfast, 0, 0, commandErrorBlock(command),
                                         connection);
}

// Releases a check-out without storing anything; a refusal is traced.
void releaseCheckOut(const hf::ItemPtr& item)
{
    try {
        item->checkIn();
    } catch (const hf::Exception&) {
        DOCHF_FAIL("YRException checking in");
    }
}

bool localFileExists(const char* path) { return path[0] && vyxutil_fileDoesFileExist(path); }

// Whether the item was checked out when it was read: a read just made
// answers, with no second look at the repository.
bool checkedOutWhenRead(const hf::ItemPtr& item) { return !item->property("Checked_Out_UserID").isNull(); }

// The update option of a check-in: a new version unless asked to keep it.
int checkInOption(LONG flags)
{
    return (flags & kCheckinKeepVersion) ? hf::kUpdateCheckIn : (hf::kUpdateCheckIn | hf::kUpdateNewVersion);
}

// Puts the record's file into the item's content part (a new one when it has
// none); the update that stores it follows.
HRESULT putDocumentContent(const hf::ItemPtr& item, const hf::ItemTypeDef& def, DocCmd* command,
                           HfConnection* connection)
{
    std::int16_t id = item->dataId(hf::kNameSpaceAttr, hf::kPartsAttribute);
    if (id == 0)
        id = item->addData(hf::kNameSpaceAttr, hf::kPartsAttribute);
    DocumentParts parts = documentParts(item);
    const bool newCollection = !parts.collection;
    if (newCollection)
        parts.collection = std::make_shared<hf::ItemList>();
    hf::ItemPtr part = parts.content();
    const bool newPart = !part;
    if (newPart) {
        part = newContentPart(def.textSearchable != 0, connection);
        if (!part)
            return E_FAIL;
    }
    part->setMimeType(vyxobjhf_MimeTypeOrDefault(command->achFullFileSpec, connection));
    setCommandContentFile(part, command->achFullFileSpec);
    part->setOriginalName(command->achFileName);
    if (newPart)
        parts.collection->add(part);
    if (newCollection)
        item->setValue(id, hf::Value::parts(parts.collection));
    setFileNameAttribute(item, command->achFileName);
    return S_OK;
}

// Steps 6 to 8 of a check-in: the content by the item type's classification
// and the update that checks the item in.
HRESULT storeCheckIn(const hf::ItemPtr& item, const hf::ItemTypeDef& def, DocCmd* command,
                     HfConnection* connection)
{
    const LONG flags = command->args.lCmdFlags;
    const bool withFile = localFileExists(command->achFullFileSpec);
    switch (def.classification) {
    case kClassItem:
        item->update(checkInOption(flags));
        return S_OK;
    case kClassResource:
        if (!withFile) {
            item->update(hf::kUpdateCheckIn);
            return S_OK;
        }
        item->setMimeType(vyxobjhf_MimeTypeOrDefault(command->achFullFileSpec, connection));
        item->setOriginalName(command->achFileName);
        setFileNameAttribute(item, command->achFileName);
        setCommandContentFile(item, command->achFullFileSpec);
        item->update(checkInOption(flags));
        return S_OK;
    case kClassDocument:
        if (withFile) {
            HRESULT hr = putDocumentContent(item, def, command, connection);
            if (FAILED(hr))
                return hr;
        }
        item->update(checkInOption(flags));
        return S_OK;
    default:
        DOCHF_FAIL("Unhandled item classification");
        return E_FAIL;
    }
}

// Drops the item object: the connection's cached item goes with the cache.
void releaseItem(hf::ItemPtr& item, HfConnection* connection)
{
    if (connection->cachedItem && connection->cachedItem->item == item)
        vyxobjhf_ConnectionCachedYrDdoFree(connection);
    item.reset();
}

}  // namespace

// ---- Check-out -----------------------------------------------------------------------------------

HRESULT vyxdocumenthf_docCmdCheckout(DocCmd* command, HfConnection* connection)
{
    Operation op(connection, "vyxdocumenthf_docCmdCheckout");
    hf::ItemPtr item;
    bool checkedOut = false;
    HRESULT hr = OBJHF_DOC_STEP(command, connection, [&]() -> HRESULT {
        HRESULT found = lookUp(&item, command, connection);
        if (FAILED(found))
            return found;
        // Tested, read again and checked out in one step: the content
        // written is the one stored when the check-out began.
        if (!item->retrieveToCheckOut(hf::kRetrieveContent)) {
            DOCHF_FAIL("Already checked out");
            // Its holder named, and what to do: the person whose list did
            // not show it held (another user took it since) was told a bare
            // code.
            std::string holder;
            try {
                holder = item->checkedOutBy().value_or("");
            } catch (const hf::Exception&) {
            }
            if (!holder.empty()) {
                // Short: the text is an argument of the repository's error
                // message, which holds 64 characters.
                const std::string text = "Checked out to " + holder + ", who must check it in first.";
                vyxobjhf_FillOutHFVyxError(nullptr, commandErrorBlock(command), text.c_str());
            }
            return E_FAIL;
        }
        checkedOut = true;
        HRESULT got = documentFile(command, commandErrorBlock(command), item, connection, true);
        if (FAILED(got)) {
            plat::traceDetail(traceLog(), "Failed to get file, release checkout");
            return got;
        }
        checkedOut = false;   // kept: the user has it now
        refreshProfile(command, connection);
        return got;
    });
    // A check-out whose content could not be written leaves no check-out behind.
    if (checkedOut && item)
        releaseCheckOut(item);
    return op.finish(hr);
}

// ---- Cancel check-out -------------------------------------------------------------------------------

HRESULT vyxdocumenthf_docCmdCancelCheckout(DocCmd* command, HfConnection* connection)
{
    Operation op(connection, "vyxdocumenthf_docCmdSetCancelCheckout");
    return op.finish(OBJHF_DOC_STEP(command, connection, [&]() -> HRESULT {
        hf::ItemPtr item;
        HRESULT hr = lookUp(&item, command, connection);
        if (FAILED(hr))
            return hr;
        if (!item->isCheckedOut()) {
            plat::traceDetail(traceLog(), "Document is not checked out");
            return S_OK;
        }
        item->checkIn();
        return hr;
    }));
}

// ---- Check-in ----------------------------------------------------------------------------------------

HRESULT vyxdocumenthf_docCmdCheckin(DocCmd* command, HfConnection* connection)
{
    Operation op(connection, "vyxdocumenthf_docCmdSetCheckin");
    return op.finish(OBJHF_DOC_STEP(command, connection, [&]() -> HRESULT {
        const LONG flags = command->args.lCmdFlags;
        hf::ItemPtr item;
        bool fresh = false;
        HRESULT hr = lookUp(&item, command, connection, &fresh);
        if (FAILED(hr))
            return hr;
        if (!fresh)
            item->retrieve(0);
        if (!checkedOutWhenRead(item)) {
            DOCHF_FAIL("Document was not checked out");
            return E_FAIL;
        }
        hf::Connection* repository = datastoreOf(connection);
        if (!repository) {
            DOCHF_FAIL("Error getting datastore def");
            return E_FAIL;
        }
        auto def = repository->definitions().itemType(item->itemTypeName());
        if (!def) {
            DOCHF_FAIL("Probem getting item type def");
            return E_FAIL;
        }
        // A file named but missing: the edits are not here, so nothing is stored.
        const bool storesContent = !(flags & kCheckinSkipContent) && def->classification != kClassItem;
        if (storesContent && command->achFullFileSpec[0] && !localFileExists(command->achFullFileSpec)) {
            plat::tracef(traceLog(), plat::kTraceError, "File does not exist: %s", command->achFullFileSpec);
            return kFileNotFound;
        }
        if (DmObj* profile = command->pProfile.get()) {
            hr = vyxdocumenthf_DocumentProfileSet(item, profile, connection);
            if (FAILED(hr))
                return hr;
        }
        if (utlVyxList* security = command->pSecurity.get()) {
            hr = vyxdocumenthf_DocumentSetSecurity(item, security, commandErrorBlock(command), connection);
            if (FAILED(hr)) {
                DOCHF_FAIL("Error setting security");
                return hr;
            }
        }
        if (flags & kCheckinSkipContent)
            return S_OK;

        const std::string versionBefore = item->pid().versionId;
        hr = storeCheckIn(item, *def, command, connection);
        const std::string itemId = item->pid().itemId;
        const std::string versionStored = item->pid().versionId;
        const hf::ItemPtr stored = item;
        releaseItem(item, connection);
        if (FAILED(hr))
            return hr;

        // The record names the current version from now on: a new version
        // is the current one, when the user may still read the document
        // under the access list the check-in stored.
        std::string version;
        if (versionStored != versionBefore) {
            if (!stored->userHolds(kPrivilegeItemRead)) {
                OBJHF_FAIL("Error getting document");
                return E_FAIL;
            }
            version = versionStored;
        } else {
            hf::ItemPtr current;
            HRESULT found = findDocumentItem(&current, itemId.c_str(), "", command, connection, &fresh);
            if (FAILED(found))
                return found;
            if (!fresh)
                current->retrieve(0);
            char text[kHfVersionIdSize] = {};
            vyxdocumenthf_DocApiPropGetValue(text, sizeof text, "VERSIONID", current, connection);
            version = text;
        }
        vyxutil_utlSafeStrcpy(command->docId.id.holdfast.achVersion, sizeof command->docId.id.holdfast.achVersion,
                              version.c_str());
        refreshProfile(command, connection);
        return S_OK;
    }));
}
