// server/repository/holdfast/objhf/doccmd.cpp — the document command
// dispatcher behind vyxobjhf_DocCmd, an item's state flags, a document's
// profile read from the repository and written into an item, and the get-info
// command.

#include "server/repository/holdfast/objhf/doccmd.h"

#include "server/repository/holdfast/objhf/docprops.h"
#include "server/repository/holdfast/objhf/docmanage.h"

#include "core/objects/session/docprofile.h"
#include "core/objects/session/searchresults.h"
#include "core/util/safestring.h"

#include <cstring>
#include <string>

using namespace objhf;

namespace {

// Room for a user id or a file name in vyxdocumenthf_GetSettings, which looks only at whether the
// text is empty.
constexpr std::size_t kSettingsTextSize = 256;
constexpr DWORD kGetInfoMissing = 1u << 0;   // get info: the document does not exist (output)

// The labels the dispatcher traces, by command code.
struct CommandLabel {
    LONG code;
    const char* label;
};
// This table is also the gate of the dispatcher: a code without a row is reported as unknown and
// never reaches runCommand. A new command therefore needs a row here and a case there.
constexpr CommandLabel kCommandLabels[] = {
    {vyxDmDocCmdAdd, "Add command"},
    {vyxDmDocCmdCopy, "Copy command"},
    {vyxDmDocCmdCheckout, "Checkout command"},
    {vyxDmDocCmdCheckin, "Checkin command"},
    {vyxDmDocCmdCancelCheckout, "Cancel checkout command"},
    {vyxDmDocCmdDelete, "Delete command"},
    {vyxDmDocCmdIndex, "Index command"},
    {vyxDmDocCmdGetView, "Get View command"},
    {vyxDmDocCmdCreateBlankProfile, "Create blank profile command"},
    {vyxDmDocCmdGetProfile, "Get document profile command"},
    {vyxDmDocCmdSetProfile, "Set document profile command"},
    {vyxDmDocCmdGetSecurity, "Get security command"},
    {vyxDmDocCmdSetSecurity, "Set security command"},
    {vyxDmDocCmdGetInfo, "Get info command"},
    {vyxDmDocCmdDocRendition, "Document rendition command"},
    {vyxDmDocCmdChangePassword, "Change password command"},
    {vyxDmDocCmdVersionHistory, "Version history command"},
};

// Null means the code is not handled, and the dispatcher relies on that.
const char* labelOf(LONG code)
{
    for (const CommandLabel& row : kCommandLabels)
        if (row.code == code)
            return row.label;
    return nullptr;
}

// Runs the operation of one handled command code.
HRESULT runCommand(DocCmd* command, VARIANT* result, HfConnection* connection)
{
    VyxErrorBlock* error = commandErrorBlock(command);
    // A reference into the record, not a copy, so the operations below work on the ids that the
    // client sent.
    DocIdHoldfast& id = command->docId.id.holdfast;
    switch (command->docCmd) {
    case vyxDmDocCmdAdd: return vyxdocumenthf_docCmdAdd(command, connection);
    case vyxDmDocCmdCopy: return vyxdocumenthf_docCmdCopy(command, connection);
    case vyxDmDocCmdCheckout: return vyxdocumenthf_docCmdCheckout(command, connection);
    case vyxDmDocCmdCheckin: return vyxdocumenthf_docCmdCheckin(command, connection);
    case vyxDmDocCmdCancelCheckout: return vyxdocumenthf_docCmdCancelCheckout(command, connection);
    case vyxDmDocCmdDelete: return vyxdocumenthf_docCmdDelete(command, connection);
    case vyxDmDocCmdIndex: return vyxdocumenthf_docCmdIndex(command, connection);
    case vyxDmDocCmdGetView: {
        // Zeroed first, because the results are written out and freed even when the operation
        // fails. The caller may pass no variant; the list is freed all the same.
        DocSearchResults results{};
        HRESULT hr = vyxdocumenthf_docCmdGetView(&results, command, connection);
        if (result)
            vyxdmobj_DocSearchResultsWriteToVariant(result, &results);
        vyxdmobj_DocSearchResultsFree(&results);
        return hr;
    }
    case vyxDmDocCmdCreateBlankProfile:
        // The command flags have a different meaning for each command: here they go in as the
        // flags of the blank profile, while for the get-profile command below they are the
        // recreate argument, where a nonzero value rebuilds the attribute list.
        return vyxdocumenthf_ProfileCreateBlankProfile(command->pProfile.get(), command->args.lCmdFlags, error,
                                                       connection);
    case vyxDmDocCmdGetProfile:
        return vyxdocumenthf_DocumentGetProfile(command->pProfile.get(), &id, command->args.lCmdFlags, 0, error,
                                                connection);
    case vyxDmDocCmdSetProfile: return vyxdocumenthf_docCmdSetProfile(id.achItemId, id.achVersion, command, connection);
    case vyxDmDocCmdGetSecurity: return vyxdocumenthf_docCmdGetSecurity(command, connection);
    case vyxDmDocCmdSetSecurity: return vyxdocumenthf_docCmdSetSecurity(command, connection);
    case vyxDmDocCmdGetInfo: return vyxdocumenthf_docCmdGetInfo(command, connection);
    case vyxDmDocCmdDocRendition: return vyxdocumenthf_docCmdDocRendition(command, connection);
    case vyxDmDocCmdChangePassword: return vyxdocumenthf_docCmdChangePassword(command, connection);
    case vyxDmDocCmdVersionHistory: {
        // Same ownership as for the view: the list belongs to this case, is written to the variant
        // if there is one, and is freed on success and failure alike.
        utlVyxList ids{};
        HRESULT hr = vyxdocumenthf_docCmdVersionHistory(&ids, command, connection);
        if (result)
            vyxdmobj_DocIdListWriteToVariant(result, &ids);
        vyxdmobj_DocIdListFree(&ids);
        return hr;
    }
    default:
        // Reached only by a code that has a label but no case.
        return E_FAIL;
    }
}

// Views the same object through the Holdfast layout without any check, so it must be used only on
// profiles of that library type. Writes through the result change the profile itself.
DocProfileHoldfast* holdfastProfile(DmObj* profile) { return reinterpret_cast<DocProfileHoldfast*>(profile); }

// Changes one flag and leaves the others alone: with word 5 and bit 4, off gives 1, and on gives 5
// again.
void setBit(DWORD* word, DWORD bit, bool on) { *word = on ? (*word | bit) : (*word & ~bit); }

// The item of a profile's identity: by ids through the document lookup, or
// from the identity string; fresh tells whether it was just read from the
// repository.
HRESULT identityItem(hf::ItemPtr* item, const DocIdHoldfast* identity, VyxErrorBlock* error,
                     HfConnection* connection, bool* fresh)
{
    *fresh = false;
    // The item id wins over the identity string. When both are present and the lookup by id fails,
    // the string is not tried.
    if (identity->achItemId[0]) {
        HRESULT hr = objhf::documentByIds(item, identity->achItemId, identity->achVersion, 1, error, connection, fresh);
        if (FAILED(hr))
            plat::tracef(traceLog(), plat::kTraceError, "Error getting document: %s", identity->achItemId);
        return hr;
    }
    if (identity->achIdentity[0]) {
        // Needs both a string that parses and a connected datastore; either one missing gives the
        // same failure.
        auto pid = hfPidFromString(identity->achIdentity);
        hf::Connection* repository = datastoreOf(connection);
        if (!pid || !repository) {
            plat::tracef(traceLog(), plat::kTraceError, "Error creating DDO: %s", identity->achIdentity);
            return E_FAIL;
        }
        *item = repository->itemFromPid(pid->itemId, pid->versionId);
        *fresh = true;
        return S_OK;
    }
    // Neither an item id nor an identity string was given, so there is nothing to look up.
    plat::traceData(traceLog(), "No IDs to get docs");
    return E_FAIL;
}

}  // namespace

// ---- Dispatcher -----------------------------------------------------------------------------

HRESULT vyxdocumenthf_docCmd(DocCmd* command, VARIANT* result, HfConnection* connection)
{
    plat::traceEntered(traceLog(), "vyxdocumenthf_docCmd");
    // Stays in force for a null command and for an unhandled code, so both return a failure.
    HRESULT hr = E_FAIL;
    if (command) {
        // The label lookup decides whether the command runs at all, not just what is traced.
        if (const char* label = labelOf(command->docCmd)) {
            plat::traceData(traceLog(), label);
            hr = runCommand(command, result, connection);
        } else {
            plat::traceData(traceLog(), "Unknown/unhandled command");
        }
        // A failure the operation did not describe reaches the client as the block's code.
        VyxErrorBlock* error = commandErrorBlock(command);
        // The code is filled in only when the block has no source and no failing code of its own.
        // With hr E_FAIL, source 0 and hrCode S_OK, the block gets E_FAIL; if hrCode already holds
        // a failure, that more specific code is kept. An unknown command also passes through here.
        if (FAILED(hr) && error->dwSource == 0 && !FAILED(error->hrCode))
            error->hrCode = hr;
    }
    plat::tracef(traceLog(), plat::kTraceDetail, "Return: %d", static_cast<int>(hr));
    plat::traceExiting(traceLog(), "vyxdocumenthf_docCmd");
    return hr;
}

// ---- State flags ------------------------------------------------------------------------------

void vyxdocumenthf_GetSettings(LONG* checkedOut, LONG* unprotected, LONG* availableOnline, const hf::ItemPtr& item,
                               HfConnection* connection)
{
    plat::traceEntered(traceLog(), "vyxdocumenthf_GetSettings");
    // One buffer serves both lookups below, and only its first character is tested.
    char text[kSettingsTextSize] = {};
    // Each output is optional: a null pointer means the caller does not want that flag, and its
    // lookup is skipped. A document counts as checked out when the property holds a user id.
    if (checkedOut) {
        vyxobjhf_DdoPropGetStringValue("Checked_Out_UserID", text, sizeof text, item, connection);
        *checkedOut = text[0] ? 1 : 0;
        plat::tracef(traceLog(), plat::kTraceData, "CheckedOut: %d", static_cast<int>(*checkedOut));
    }
    if (unprotected) {
        // Cleared so that a user id left from the check-out lookup cannot be taken for a file
        // name.
        text[0] = '\0';
        // A document without a file name is reported as unprotected; the callers turn this value
        // into their no-content flag.
        vyxdocumenthf_DocumentGetFileName(text, sizeof text, item, connection);
        *unprotected = text[0] ? 0 : 1;
        plat::tracef(traceLog(), plat::kTraceData, "UnProtected: %d", static_cast<int>(*unprotected));
    }
    // No lookup is made: an item that was found is always reported as online.
    if (availableOnline) {
        *availableOnline = 1;
        plat::tracef(traceLog(), plat::kTraceData, "AvailableOnline: %d", 1);
    }
    plat::traceExiting(traceLog(), "vyxdocumenthf_GetSettings");
}

// ---- Profile of a document ----------------------------------------------------------------------

HRESULT vyxdocumenthf_DocumentGetProfile(DmObj* profile, const DocIdHoldfast* identity, LONG recreate, DWORD flags,
                                         VyxErrorBlock* error, HfConnection* connection)
{
    Operation op(connection, "vyxdocumenthf_DocumentGetProfile");
    // Refused before the step starts, so the error block is not filled for a missing argument.
    if (!profile || !identity)
        return op.finish(E_INVALIDARG);
    return op.finish(runDocumentStep(error, connection, __LINE__, [&]() -> HRESULT {
        hf::ItemPtr item;
        bool fresh = false;
        // From here on the item is usable, but its attributes are loaded only if fresh is true.
        HRESULT hr = identityItem(&item, identity, error, connection, &fresh);
        if (FAILED(hr))
            return hr;
        // An item that was not just read may hold old attributes or none, so they are read again
        // before its type, flags and values are used. A fresh one saves that trip to the
        // repository.
        if (!fresh)
            item->retrieve(hf::kRetrieveAttributes);
        DocProfileHoldfast* p = holdfastProfile(profile);
        // Taken before anything is freed, as it decides both whether to rebuild and whether there
        // is an old list to free. For example, recreate 0 with 12 attributes keeps the list,
        // recreate 1 frees and rebuilds it, and an empty list is built without freeing.
        const bool empty = p->attributes.dwNumInList == 0;
        if (recreate || empty) {
            if (!empty)
                vyxdmobj_ObjectFree(profile);
            char itemType[kHfItemTypeNameSize] = {};
            // The type name comes from the item found, not from what the caller put into the
            // profile. It must be in place before the blank profile is made, since that call is
            // given no item to take the type from. Copying the whole zeroed buffer also wipes the
            // tail of a longer earlier name.
            vyxutil_utlSafeStrcpy(itemType, sizeof itemType, item->itemTypeName().c_str());
            std::memcpy(vyxdocumenthf_ProfileItemTypeName(profile), itemType, sizeof itemType);
            hr = vyxdocumenthf_ProfileCreateBlankProfile(profile, flags, error, connection);
            if (FAILED(hr)) {
                DOCHF_FAIL("Error creating blank profile");
                return hr;
            }
        }
        // The ids, flags and values are written after the rebuild, which would otherwise discard
        // them. All three identity fields come from the item, so a profile asked for by identity
        // string also receives its item and version ids.
        const hf::PersistentId& pid = item->pid();
        vyxutil_utlSafeStrcpy(p->achItemId, sizeof p->achItemId, pid.itemId.c_str());
        vyxutil_utlSafeStrcpy(p->achVersion, sizeof p->achVersion, pid.versionId.c_str());
        vyxutil_utlSafeStrcpy(p->achIdentity, sizeof p->achIdentity, hfPidToString(pid).c_str());
        LONG checkedOut = 0, unprotected = 0, online = 0;
        vyxdocumenthf_GetSettings(&checkedOut, &unprotected, &online, item, connection);
        // Each flag is set or cleared explicitly, because a reused profile may still carry the
        // state of an earlier read.
        setBit(&p->dwFlags, kDocProfileCheckedOut, checkedOut != 0);
        setBit(&p->dwFlags, kDocProfileNoContent, unprotected != 0);
        setBit(&p->dwFlags, kDocProfileAvailableOnline, online != 0);
        // Fills values into the attributes that the list already has, which is why an empty list
        // had to be built first.
        hr = vyxdocumenthf_ProfileGetAttrList(vyxdocumenthf_ProfileAttrList(profile), item, connection);
        if (FAILED(hr)) {
            DOCHF_FAIL("Error getting attribute list");
            return hr;
        }
        return S_OK;
    }));
}

// ---- A profile written into an item -------------------------------------------------------------

namespace {

// Whether the item has no value under the name, as an attribute or as a
// property, or nothing of that name at all; false when that cannot be told,
// so that the value is set, and any fault reported, the usual way.
bool holdsNoValue(const hf::ItemPtr& item, const char* name)
{
    // Answering false sends the value down the normal path, where a null item is dealt with by the
    // setter.
    if (!item)
        return false;
    try {
        // The attribute is tried first and decides alone when it exists; id 0 means there is none,
        // and only then is the name looked up as a property.
        if (const std::int16_t id = item->dataId(hf::kNameSpaceAttr, name))
            return item->value(id).isNull();
        return !item->hasProperty(name) || item->property(name).isNull();
    } catch (const hf::Exception&) {
        return false;
    }
}

}  // namespace

HRESULT vyxdocumenthf_DocumentProfileSet(const hf::ItemPtr& item, DmObj* profile, HfConnection* connection)
{
    // A missing profile is an error here, whereas a profile without an attribute list passes as
    // nothing to do in the function below.
    if (!profile)
        return E_INVALIDARG;
    HRESULT hr = vyxdocumenthf_DocumentProfileSetFromAttrList(item, vyxdocumenthf_ProfileAttrList(profile), connection);
    if (FAILED(hr))
        DOCHF_FAIL("Error setting doc profile from attr list");
    return hr;
}

// Writes the attributes in list order and stops at the first failure. Those set before it stay set
// on the item in memory, so the caller must not go on to store the item after a failure.
HRESULT vyxdocumenthf_DocumentProfileSetFromAttrList(const hf::ItemPtr& item, utlVyxList* attributes,
                                                     HfConnection* connection)
{
    if (!attributes)
        return S_OK;
    // The loop runs over the count this helper gives for records of this size, rather than reading
    // the list's own number directly.
    const DWORD count = vyxutil_utlVyxListHeldCount(attributes, sizeof(ProfileAttr));
    for (DWORD i = 0; i < count; ++i) {
        auto* attribute = static_cast<ProfileAttr*>(vyxutil_utlVyxListItem(attributes, i, sizeof(ProfileAttr)));
        HRESULT hr = vyxdocumenthf_ProfilePropertySetAttr(item, attribute, connection);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT vyxdocumenthf_ProfilePropertySetAttr(const hf::ItemPtr& item, ProfileAttr* attribute,
                                             HfConnection* connection)
{
    if (!attribute)
        return E_INVALIDARG;
    const char* value = attribute->pchValue.get();
    // Three cases are skipped with success, so that one of them does not stop the rest of the
    // list: not marked to be applied, read-only, or no value at all. A null value means leave
    // alone, while an empty string means clear.
    if (!(attribute->dwFlags & kProfileAttrApply) || (attribute->dwFlags & kProfileAttrReadOnly) || !value) {
        plat::traceData(traceLog(), "Attribute settings not to be applied, or read-only, or Value is NULL");
        return S_OK;
    }
    // One byte longer than the field and zeroed, so the name is terminated even when it fills the
    // whole field.
    char name[sizeof attribute->achName + 1] = {};
    std::memcpy(name, attribute->achName, sizeof attribute->achName);
    // An empty value clears the item's value. Where the item holds none (every
    // attribute of a new item but those the add set itself, or one the item
    // type does not have) it would change nothing, and a profile that names
    // every property of the library sends most of them so.
    if (!value[0] && !(attribute->dwLibTypeBits & kProfileAttrApiProperty) && holdsNoValue(item, name))
        return S_OK;
    HRESULT hr;
    // The same bits word carries both the marker for API properties and the data type, so the
    // marker is tested first. An API property goes to a function that only checks the name; an
    // ordinary one is written to the item.
    if (attribute->dwLibTypeBits & kProfileAttrApiProperty) {
        hr = vyxdocumenthf_DocApiPropSetValue(item, name, value, connection);
    } else {
        // The data type is one byte inside the bits word: the shift brings it down and the mask
        // drops whatever lies above it.
        const LONG dataType = static_cast<LONG>((attribute->dwLibTypeBits >> kProfileAttrDataTypeShift) & 0xFF);
        hr = vyxdocumenthf_DocPropSetValue(item, name, dataType, value, connection);
    }
    plat::tracef(traceLog(), plat::kTraceDetail, "Property name: %s, Value set: %s", name, value);
    return hr;
}

HRESULT vyxdocumenthf_DocPropSetValue(const hf::ItemPtr& item, const char* name, LONG dataType, const char* value,
                                      HfConnection* connection)
{
    // A null value is turned into empty text, so here it clears the property instead of being
    // skipped.
    const plat::Variant text = plat::Variant::ofText(value ? value : "");
    HRESULT hr = vyxobjhf_DdoPropSetValue(name, dataType, &text, item, connection);
    plat::tracef(traceLog(), plat::kTraceDetail, "Property: %s, Value: %s", name ? name : "", value ? value : "");
    return hr;
}

HRESULT vyxdocumenthf_DocApiPropSetValue(const hf::ItemPtr& /*item*/, const char* name, const char* value,
                                         HfConnection* /*connection*/)
{
    // An empty value passes this test; only a null one is refused.
    if (!name || !name[0] || !value) {
        DOCHF_FAIL("Property name is NULL or empty, or Value is NULL");
        return E_INVALIDARG;
    }
    const HfApiProperty* row = nullptr;
    // The lookup serves only to tell a known name from an unknown one. A known name succeeds
    // without a write, so a profile that lists system properties can still be saved; an unknown
    // one fails and ends the attribute loop of the caller.
    if (FAILED(vyxdocumenthf_DocApiPropGetEntry(&row, name))) {
        plat::tracef(traceLog(), plat::kTraceError, "Error getting entry for property: %s", name);
        return E_FAIL;
    }
    // Every API property is a system property of the repository: none is written.
    plat::traceData(traceLog(), "Entry is Read-only");
    return S_OK;
}

// ---- Get info ----------------------------------------------------------------------------------

HRESULT vyxdocumenthf_docCmdGetInfo(DocCmd* command, HfConnection* connection)
{
    Operation op(connection, "vyxdocumenthf_docCmdGetInfo");
    // The bit is output only, so a value sent by the client or left from an earlier call is
    // cleared before the lookup. Flags 5 become 4 here, and return to 5 only if the document is
    // not found.
    command->args.lCmdFlags &= ~static_cast<LONG>(kGetInfoMissing);
    return op.finish(OBJHF_DOC_STEP(command, connection, [&]() -> HRESULT {
        DocIdHoldfast& id = command->docId.id.holdfast;
        hf::ItemPtr item;
        bool fresh = false;
        // A document that cannot be found is an answer here, not an error of the command.
        if (FAILED(objhf::documentByIds(&item, id.achItemId, id.achVersion, 1, nullptr, connection, &fresh))) {
            plat::traceDetail(traceLog(), "Error getting document - assume does not exist");
            command->args.lCmdFlags |= static_cast<LONG>(kGetInfoMissing);
            return S_OK;
        }
        // The flags and ids below are read from the attributes, so an item that was not just read
        // is refreshed first.
        if (!fresh)
            item->retrieve(hf::kRetrieveAttributes);
        command->docId.lLibType = vyxLibTypeHoldfastMgr;
        LONG checkedOut = 0, unprotected = 0, online = 0;
        vyxdocumenthf_GetSettings(&checkedOut, &unprotected, &online, item, connection);
        // A reference into the record: the changes below reach the client directly, and row flags
        // other than these three are kept.
        DWORD& settings = command->docId.dwRowFlags;
        setBit(&settings, kDocIdSettingCheckedOut, checkedOut != 0);
        setBit(&settings, kDocIdSettingNoContent, unprotected != 0);
        setBit(&settings, kDocIdSettingAvailableOnline, online != 0);
        // The ids are refreshed from the item found, and the result of that step is the result of
        // the command.
        return vyxdocumenthf_DocumentUpdateVyxDocId(&command->docId, item);
    }));
}
