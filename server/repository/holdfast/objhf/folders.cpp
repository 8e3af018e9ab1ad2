// server/repository/holdfast/objhf/folders.cpp — folders, their places in the
// folder tree, their access entries and members, and document lifecycles.
//
// A folder is a VYXFolder item; a folder link a VYXCfg item; an access entry
// one shared VYXAccess item that every folder granting it links to with a
// VYXAccess link; a member the document item in the folder item's folder
// contents; a lifecycle nothing but its stored file.
//
// Every query here quotes its values through hfQueryLiteral, and values
// that a record supplies are compared in code, never spliced into a query's
// syntax.

#include "server/repository/holdfast/objhf/objstore.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/util/file.h"
#include "core/util/safestring.h"

#include <cstdio>
#include <cstring>
#include <ctime>

using namespace objhf;

namespace {

// Serves both as the local id by which a link is recognised as the root and as the child text
// stored in the root's item.
constexpr const char* kRootId = "{VYXROOT}";
constexpr std::size_t kLinkTextSize = 257;
constexpr std::size_t kLinkText3Size = 65;

// The fixed fields of a folder link's data object.
struct FolderLinkForm {
    // Covers the part of the data object before the three texts. With 940 bytes here, achParent
    // starts at 940, achChild at 1197 and achText at 1454, which is the offset asserted below.
    // Changing any size moves the texts away from where the conversion puts them.
    BYTE head[940];
    char achParent[kLinkTextSize];
    char achChild[kLinkTextSize];
    char achText[kLinkText3Size];
};
static_assert(offsetof(FolderLinkForm, achText) == 1454);
static_assert(sizeof(FolderLinkForm) <= kDataObjSize);

// ---- Folders (kind 7) ----------------------------------------------------------------------

HRESULT folderRead(ObjectCmd* command, DmObj* object, const HfObjectInfo* row, HfConnection* connection)
{
    // The name as the caller gave it is kept aside, because the object is refilled from the data
    // object further down. It is put back at the end, so the caller finds the name it asked for.
    char requested[65] = {};
    vyxutil_utlSafeStrcpy(requested, sizeof requested, object->hdr.achName);
    DataObjPtr data;
    hf::ItemPtr item;
    HRESULT hr = convertAndFind(&data, &item, nullptr, object, false, row, connection);
    if (FAILED(hr))
        return hr;
    // The stored text needs a buffer, and the conversion may have left none. lTextSize must be set
    // together with the new buffer, since it is the limit given to the property read that follows.
    if (!data->pchText.get()) {
        if (FAILED(vyxutil_utlMemAlloc(&data->pchText, 1, 1, static_cast<DWORD>(kDataObjTextBufferSize)))) {
            OBJHF_FAIL("Error allocating memory");
            return E_FAIL;
        }
        data->lTextSize = kDataObjTextBufferSize;
    }
    vyxobjhf_VyxObjGetPropStringValue(kHfFieldTextData, data->pchText.get(),
                                      static_cast<std::size_t>(data->lTextSize), item, connection);
    if (FAILED(refillUnderCallersHeader(object, data.get())))
        return E_FAIL;
    // The file is fetched only if the stored folder is flagged as having one, the command asks for
    // files and it names a target folder. A failed fetch does not fail the read: the flag and path
    // are cleared, so the caller is not pointed at a file that was not delivered.
    if ((object->hdr.dwFlags & kHfFlagAssociatedFile) && asksForFiles(command) && filesOf(command)->achFolder[0]) {
        if (FAILED(vyxobjhf_VyxObjFileGet(object, filesOf(command)->achFolder, data.get(), connection))) {
            object->hdr.dwFlags &= ~kHfFlagAssociatedFile;
            std::memset(object->hdr.achFilePath, 0, sizeof object->hdr.achFilePath);
        }
    }
    vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, requested);
    return S_OK;
}

HRESULT folderWrite(ObjectCmd* command, DmObj* object, const HfObjectInfo* row, HfConnection* connection)
{
    // Stamped before the conversion, so the data object is built from a header that already
    // carries the new time. The same value goes into VYXNumber8 below.
    object->hdr.lStoreTime = now();
    DataObjPtr data;
    hf::ItemPtr item;
    bool created = false;
    HRESULT hr = convertAndFind(&data, &item, &created, object, true, row, connection);
    if (FAILED(hr))
        return hr;
    if (!data->pchText.get()) {
        OBJHF_FAIL("Data object is NULL");
        return E_FAIL;
    }
    std::string name = data->hdr.achName;
    // The second name is joined on only when there is one: "A" and "B" are stored as "A", the
    // kKeyedTagEnd character and "B", while "A" alone stays "A".
    if (data->hdr.achName2[0])
        name += std::string(1, kKeyedTagEnd) + data->hdr.achName2;
    char flags[32] = {};
    // The flags are stored as signed decimal text, so with a 32-bit LONG a value with the top bit
    // set is written as a negative number: 0x80000000 becomes "-2147483648".
    std::snprintf(flags, sizeof flags, "%ld", static_cast<long>(static_cast<LONG>(data->hdr.dwFlags)));
    const struct {
        LONG field;
        const char* attribute;
        plat::Variant value;
    } values[] = {
        {kHfFieldObjName, "VYXObjName", plat::Variant::ofText(name)},
        {kHfFieldText1, "VYXText1", plat::Variant::ofText(flags)},
        {kHfFieldNumber8, "VYXNumber8", plat::Variant::ofI4(object->hdr.lStoreTime)},
        {kHfFieldTextData, "VYXTextData", plat::Variant::ofText(data->pchText.get())},
    };
    for (const auto& v : values) {
        hr = vyxobjhf_VyxObjPropSetValue(v.field, &v.value, item, connection);
        if (FAILED(hr)) {
            plat::tracef(traceLog(), plat::kTraceError, "Error setting value for property: %s", v.attribute);
            return hr;
        }
    }
    // A flagged folder whose path names no existing file skips this step and is still stored. When
    // there is a file, it is saved before the item, so that a failure can return before VyxObjSave
    // runs.
    if ((object->hdr.dwFlags & kHfFlagAssociatedFile) && vyxutil_fileDoesFileExist(object->hdr.achFilePath) &&
        asksForFiles(command)) {
        hr = vyxobjhf_VyxObjFileSave(object->hdr.achFilePath, data.get(), row, connection);
        if (FAILED(hr)) {   // a folder whose file was not kept is not stored as if it had been
            OBJHF_FAIL("Error saving file");
            return hr;
        }
    }
    hr = vyxobjhf_VyxObjSave(item, created, connection);
    if (FAILED(hr))
        OBJHF_FAIL("Error saving object");
    return hr;
}

// ---- Folder links (kind 57) ------------------------------------------------------------------

bool isRootLink(const DmObj* object)
{
    const auto* link = reinterpret_cast<const FolderLink*>(object);
    // The root has exactly one node, and the comparison is case-sensitive.
    return link->lNodeCount == 1 && std::strcmp(link->aNodes[0].achLocalId, kRootId) == 0;
}

HRESULT setFolderLinkValues(const hf::ItemPtr& item, const std::string& parent, const std::string& child,
                            const std::string& text, HfConnection* connection)
{
    // Parent, child and text go to VYXText1, VYXText2 and VYXText3. folderLinkRead reads them back
    // in the same pairing, so the two must change together.
    const struct {
        LONG field;
        const char* attribute;
        plat::Variant value;
    } values[] = {
        {kHfFieldText1, "VYXText1", plat::Variant::ofText(parent)},
        {kHfFieldText2, "VYXText2", plat::Variant::ofText(child)},
        {kHfFieldText3, "VYXText3", plat::Variant::ofText(text)},
        {kHfFieldNumber8, "VYXNumber8", plat::Variant::ofI4(now())},
    };
    for (const auto& v : values) {
        HRESULT hr = vyxobjhf_VyxObjPropSetValue(v.field, &v.value, item, connection);
        if (FAILED(hr)) {
            plat::tracef(traceLog(), plat::kTraceError, "Error setting value for property: %s", v.attribute);
            return hr;
        }
    }
    return S_OK;
}

HRESULT folderLinkWrite(DmObj* object, const HfObjectInfo* row, HfConnection* connection)
{
    object->hdr.lStoreTime = now();
    DataObjPtr data;
    hf::ItemPtr item;
    bool created = false;
    HRESULT hr = convertAndFind(&data, &item, &created, object, true, row, connection);
    if (FAILED(hr))
        return hr;
    // The texts are taken from the converted data object through the overlay, not from the
    // caller's record, whose layout differs.
    const auto* form = reinterpret_cast<const FolderLinkForm*>(data.get());
    hr = setFolderLinkValues(item, form->achParent, form->achChild, form->achText, connection);
    if (FAILED(hr))
        return hr;
    hr = vyxobjhf_VyxObjSave(item, created, connection);
    if (FAILED(hr))
        OBJHF_FAIL("Error saving object");
    return hr;
}

HRESULT folderLinkRead(DmObj* object, const HfObjectInfo* row, HfConnection* connection)
{
    DataObjPtr data;
    hf::ItemPtr item;
    HRESULT hr = convertAndFind(&data, &item, nullptr, object, false, row, connection);
    // The data object is needed because its type name and key identify the item to create; if the
    // conversion left none, the failure stands. A link other than the root is never created by a
    // read.
    if (FAILED(hr) && data && isRootLink(object)) {
        // The top of the tree is made the first time it is asked for.
        bool created = false;
        hr = vyxobjhf_VyxObjGet(&item, &created, data->achTypeName, data->achKey, true, true, row, connection);
        if (FAILED(hr) || !item) {
            OBJHF_FAIL("Error getting object");
            return FAILED(hr) ? hr : E_FAIL;
        }
        // The root has no parent, so its parent text is empty and the root id stands as the child.
        hr = setFolderLinkValues(item, "", kRootId, "", connection);
        if (FAILED(hr))
            return hr;
        hr = vyxobjhf_VyxObjSave(item, created, connection);
        if (FAILED(hr)) {
            OBJHF_FAIL("Error saving object");
            return hr;
        }
    }
    // After the root has been made, hr holds the success of its save, so control falls through and
    // the new item is read back like any other link.
    if (FAILED(hr))
        return hr;
    auto* form = reinterpret_cast<FolderLinkForm*>(data.get());
    // The conversion filled these fields from the request. They are cleared so that what the
    // caller gets back comes from the stored item and not from its own input.
    std::memset(form->achParent, 0, sizeof form->achParent);
    std::memset(form->achChild, 0, sizeof form->achChild);
    std::memset(form->achText, 0, sizeof form->achText);
    vyxobjhf_VyxObjGetPropStringValue(kHfFieldText1, form->achParent, sizeof form->achParent, item, connection);
    vyxobjhf_VyxObjGetPropStringValue(kHfFieldText2, form->achChild, sizeof form->achChild, item, connection);
    vyxobjhf_VyxObjGetPropStringValue(kHfFieldText3, form->achText, sizeof form->achText, item, connection);
    LONG modified = 0;
    // A link without a readable time is still a valid answer; its store time is then 0.
    if (FAILED(vyxobjhf_VyxObjGetPropLongValue(kHfFieldNumber8, &modified, item, connection)))
        modified = 0;
    object->hdr.lStoreTime = modified;
    return refillUnderCallersHeader(object, data.get());
}

// ---- Folder access entries (kind 58) -----------------------------------------------------------

// The folder item named by a folder id, found without creating it, and its
// item key.
HRESULT folderItemNamed(hf::ItemPtr* item, std::string* itemKey, const char* folderName, bool forUpdate,
                        HfConnection* connection)
{
    // A temporary folder record is built only so that the usual conversion derives the type name
    // and key. The folder is then found under the same key that folderRead and folderWrite use.
    FolderCfg folder{};
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&folder), vyxLibTypeHoldfastMgr, kFolderKind, nullptr);
    vyxutil_utlSafeStrcpy(folder.hdr.achName, sizeof folder.hdr.achName, folderName);
    DataObjPtr data = newDataObj();
    const HRESULT converted =
        data ? vyxdataobj_DataObjFromDmObj(data.get(), reinterpret_cast<DmObj*>(&folder), vyxLibTypeHoldfastMgr)
             : E_FAIL;
    // Freed as soon as the conversion is over and before its result is tested, so no return below
    // has to release it.
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&folder));
    if (FAILED(converted)) {
        OBJHF_FAIL("Error converting to data object from dm object");
        return E_FAIL;
    }
    const HfObjectInfo* row = nullptr;
    // The folder's own row is fetched here, because the row the access routines hold belongs to
    // the access kind.
    if (FAILED(vyxobjhf_ObjectGetInfo(&row, kFolderKind))) {
        OBJHF_FAIL("Error getting object info");
        return E_FAIL;
    }
    char key[kKeySize] = {};
    // The key is handed out before the lookup, so the caller has it even when the folder does not
    // exist. It stays untouched if the conversion or the row lookup fails.
    vyxobjhf_BuildItemKeyFromObjTypeAndKey(key, sizeof key, data->achTypeName, data->achKey);
    *itemKey = key;
    // Nothing is created, and a success without an item counts as a failure below. The callers
    // here pass false for forUpdate and check the folder out later, only once they know that it
    // has to change.
    HRESULT hr = vyxobjhf_VyxObjGet(item, nullptr, data->achTypeName, data->achKey, false, forUpdate, row, connection);
    if (FAILED(hr) || !*item) {
        OBJHF_LOOKUP_FAIL("Error getting object");
        return FAILED(hr) ? hr : E_FAIL;
    }
    return S_OK;
}

// The value is part of the key along with the number and the name, so the same name with another
// value is another access item. That is why accessWrite has to look for links to the old value and
// remove them.
std::string accessKey(const FolderAccess* access)
{
    char key[kKeySize] = {};
    vyxobjhf_AccessObjBuildKey(key, sizeof key, access->lNumber, access->achName, access->lValue, 0);
    return key;
}

// An item without a key yields an empty string instead of a conversion of null.
std::string storedKey(const hf::ItemPtr& item)
{
    const hf::Value key = item->attribute("VYXObjKey");
    return key.isNull() ? std::string() : key.asText();
}

// The access items that the folder links to, by the outbound VYXAccess links.
std::vector<hf::ItemPtr> grantedEntries(const std::string& folderKey, HfConnection* connection)
{
    // The query goes from the folder with this key over its outbound VYXAccess links to the items
    // they point to. Both sides of the key comparison are in upper case, so the case in which the
    // folder was named does not matter.
    const std::string query = "/" + std::string(kFolderType) + " [UPPER(@VYXObjKey) = " +
                              hfQueryLiteral(upper(folderKey)) + "] /OUTBOUNDLINK[@LINKTYPE = " +
                              hfQueryLiteral(kAccessType) + "] /@TARGETITEMREF => " + kAccessType;
    return datastoreOf(connection)->evaluate(query, hf::kQueryLanguage, {});
}

// Checks the folder item out for a change when it is not checked out yet,
// and in again when it goes, only when it was checked out here.
class FolderCheckOut {
public:
    explicit FolderCheckOut(hf::ItemPtr item) : item_(std::move(item)) {}
    ~FolderCheckOut()
    {
        if (mine_) {
            // The destructor may run while another exception is unwinding, and one that left it
            // would end the process.
            try {
                item_->checkIn();
            } catch (...) {   // a failed check-in leaves the item checked out; the change is stored
            }
        }
    }
    // A copy would check the same item in a second time.
    FolderCheckOut(const FolderCheckOut&) = delete;
    FolderCheckOut& operator=(const FolderCheckOut&) = delete;
    // The item was retrieved with check-out here: check it in whatever follows.
    void own() { mine_ = true; }
    // Does nothing if the item is already checked out, whether here or before this object was
    // made; in the second case the destructor leaves it checked out. Repeated calls are harmless,
    // which the loop in accessWrite relies on.
    void take()
    {
        if (!mine_ && !item_->isCheckedOut()) {
            item_->checkOut();
            mine_ = true;
        }
    }

private:
    hf::ItemPtr item_;
    bool mine_ = false;
};

// Adds or removes the folder's VYXAccess link to target and stamps the folder.
HRESULT changeAccessLink(const hf::ItemPtr& folder, const hf::ItemPtr& target, bool add, LONG modified,
                         HfConnection* connection)
{
    // The folder's links are loaded before the link is added or removed. The caller must have the
    // folder checked out by now.
    folder->retrieve(hf::kRetrieveAttributes | hf::kRetrieveLinks);
    // For a removal too, the link is built anew from its type, folder and target rather than
    // picked out of the folder's loaded links.
    auto link = std::make_shared<hf::Link>(kAccessType, folder, target);
    HRESULT hr = add ? vyxobjhf_DdoAddLink(folder, link, connection) : vyxobjhf_DdoRemoveLink(folder, link, connection);
    if (FAILED(hr)) {
        OBJHF_FAIL(add ? "Error creating link" : "Error removing link");
        return hr;
    }
    // The time of the change is kept on the folder, in the same VYXNumber8 that folderWrite sets,
    // and accessRead reports it from there. The update below stores it with the link change.
    const plat::Variant value = plat::Variant::ofI4(modified);
    hr = vyxobjhf_VyxObjPropSetValue(kHfFieldNumber8, &value, folder, connection);
    if (FAILED(hr)) {
        plat::tracef(traceLog(), plat::kTraceError, "Error setting value for property: %s", "VYXNumber8");
        return hr;
    }
    folder->update();
    return S_OK;
}

const FolderAccess* accessOf(const DmObj* object) { return reinterpret_cast<const FolderAccess*>(object); }

// Every access routine stamps the entry with the time now and needs its folder.
HRESULT startAccess(hf::ItemPtr* folder, std::string* folderKey, DmObj* object, HfConnection* connection)
{
    object->hdr.lStoreTime = now();
    return folderItemNamed(folder, folderKey, accessOf(object)->folder.achLocalId, false, connection);
}

// An entry's folder, its existing access item (null when there is none) and
// whether the folder grants it.
struct Grant {
    hf::ItemPtr folder;
    std::string folderKey;
    hf::ItemPtr entry;
    bool granted = false;
};

HRESULT findGrant(Grant* grant, DmObj* object, const HfObjectInfo* row, HfConnection* connection)
{
    HRESULT hr = startAccess(&grant->folder, &grant->folderKey, object, connection);
    if (FAILED(hr))
        return hr;
    const std::string key = accessKey(accessOf(object));
    // A missing access item is an answer and not an error: entry stays null, granted stays false
    // and the result is S_OK. Only a failure to find the folder is returned, and each caller
    // decides what a missing entry means to it.
    if (FAILED(vyxobjhf_VyxObjGet(&grant->entry, nullptr, kAccessType, key.c_str(), false, false, row, connection)) ||
        !grant->entry) {
        grant->entry.reset();
        return S_OK;
    }
    // The linked items are matched by stored key, ignoring case. An entry that exists only because
    // some other folder grants it leaves granted false.
    const std::string wanted = upper(storedKey(grant->entry));
    for (const auto& candidate : grantedEntries(grant->folderKey, connection))
        grant->granted = grant->granted || upper(storedKey(candidate)) == wanted;
    return S_OK;
}

HRESULT accessRead(DmObj* object, const HfObjectInfo* row, HfConnection* connection)
{
    Grant grant;
    HRESULT hr = findGrant(&grant, object, row, connection);
    if (FAILED(hr))
        return hr;
    if (!grant.entry) {
        OBJHF_FAIL("Error getting access object");
        return E_FAIL;
    }
    if (!grant.granted) {
        OBJHF_FAIL("No results found");
        return E_FAIL;
    }
    // The time reported is the folder's, since the access item is shared and says nothing about
    // when this folder granted it. It replaces the time now that startAccess put in the header,
    // and is 0 if it cannot be read.
    LONG modified = 0;
    vyxobjhf_VyxObjGetPropLongValue(kHfFieldNumber8, &modified, grant.folder, connection);
    object->hdr.lStoreTime = modified;
    return S_OK;
}

HRESULT accessWrite(DmObj* object, const HfObjectInfo* row, HfConnection* connection)
{
    const FolderAccess* access = accessOf(object);
    hf::ItemPtr folder;
    std::string folderKey;
    HRESULT hr = startAccess(&folder, &folderKey, object, connection);
    if (FAILED(hr))
        return hr;
    hf::ItemPtr entry;
    bool created = false;
    const std::string key = accessKey(access);
    // Creates the access item if no folder has needed it so far; otherwise the existing one is
    // shared.
    hr = vyxobjhf_VyxObjGet(&entry, &created, kAccessType, key.c_str(), true, false, row, connection);
    if (FAILED(hr) || !entry) {
        OBJHF_FAIL("Error getting the object");
        return FAILED(hr) ? hr : E_FAIL;
    }
    // An existing item already carries its values, and as they are part of its key they cannot
    // differ from the ones wanted. Only a new item is filled, and it is saved before a link points
    // to it.
    if (created) {
        char text[kLinkTextSize] = {};
        // The number is padded to two digits: 3 with the name "X" gives "03", the kKeyedTagEnd
        // character and "X". The value goes into VYXNumber1 separately.
        std::snprintf(text, sizeof text, "%02d%c%s", static_cast<int>(access->lNumber), kKeyedTagEnd,
                      access->achName);
        const plat::Variant first = plat::Variant::ofText(text);
        const plat::Variant second = plat::Variant::ofI4(access->lValue);
        if (FAILED(hr = vyxobjhf_VyxObjPropSetValue(kHfFieldText1, &first, entry, connection)) ||
            FAILED(hr = vyxobjhf_VyxObjPropSetValue(kHfFieldNumber1, &second, entry, connection))) {
            OBJHF_FAIL("Error setting value for property");
            return hr;
        }
        hr = vyxobjhf_VyxObjSave(entry, true, connection);
        if (FAILED(hr)) {
            OBJHF_FAIL("Error saving the object");
            return hr;
        }
    }
    // The entries of the same first number and name: the same key up to the
    // separator before the second number.
    const std::string full = upper(storedKey(entry));
    // The separator stays at the end of the prefix, so an entry for "X" does not also match one
    // for "XY".
    const std::string sameEntry = full.substr(0, full.rfind(kKeyedTagEnd) + 1);
    // Declared before the loop, so one check-out covers all removals and the final add, and the
    // folder is checked in on every return below.
    FolderCheckOut checkOut(folder);
    bool linked = false;
    for (const auto& granted : grantedEntries(folderKey, connection)) {
        const std::string grantedKey = upper(storedKey(granted));
        if (grantedKey.compare(0, sameEntry.size(), sameEntry) != 0)
            continue;
        // The first link to the wanted entry is kept; a second link to the same entry is removed
        // like an outdated one. If value 5 is written while the folder links to values 3 and 5 for
        // the same name, the link to 3 goes, the link to 5 stays, and nothing is added.
        if (!linked && grantedKey == full) {
            plat::traceDetail(traceLog(), "Already linked");
            linked = true;
            continue;
        }
        // Taken only when a link really has to go, so writing an entry that is already in place
        // neither checks the folder out nor changes its time.
        checkOut.take();
        hr = changeAccessLink(folder, granted, false, object->hdr.lStoreTime, connection);
        if (FAILED(hr))
            return hr;
    }
    if (linked)
        return S_OK;
    checkOut.take();
    return changeAccessLink(folder, entry, true, object->hdr.lStoreTime, connection);
}

HRESULT accessDelete(DmObj* object, const HfObjectInfo* row, HfConnection* connection)
{
    Grant grant;
    HRESULT hr = findGrant(&grant, object, row, connection);
    if (FAILED(hr))
        return hr;
    if (!grant.entry || !grant.granted) {
        plat::traceDetail(traceLog(), "Error getting access object");
        return S_OK;   // the folder does not grant it: nothing to remove
    }
    FolderCheckOut checkOut(grant.folder);
    checkOut.take();
    // Only this folder's link is removed. The access item itself stays, because other folders may
    // link to it.
    return changeAccessLink(grant.folder, grant.entry, false, object->hdr.lStoreTime, connection);
}

// ---- Folder members (kind 59) ------------------------------------------------------------------

struct Membership {
    hf::ItemPtr folder;   // null: no such folder
    hf::ItemPtr document; // null: no such document
    bool filed = false;
};

HRESULT findMembership(Membership* out, const FolderMember* member, HfConnection* connection)
{
    std::string folderKey;
    hf::ItemPtr folder;
    // The result is not needed: a folder that was not found shows as a null folder in the output,
    // and the caller judges that by operation.
    folderItemNamed(&folder, &folderKey, member->folder.achLocalId, false, connection);
    out->folder = folder;
    const char* itemId = member->member.id.holdfast.achItemId;
    // Finds the document only as a target of this folder's folder-content links, so any hit means
    // that it is filed there. The folder is matched by key regardless of case, the document by its
    // exact item id.
    const std::string query = "/" + std::string(kFolderType) + " [UPPER(@VYXObjKey) = " +
                              hfQueryLiteral(upper(folderKey)) + "] /OUTBOUNDLINK[@LINKTYPE = " +
                              hfQueryLiteral(hf::kFolderLinkType) + "] /@TARGETITEMREF => * [@ITEMID = " +
                              hfQueryLiteral(itemId) + "]";
    const auto found = datastoreOf(connection)->evaluate(query, hf::kQueryLanguage, {});
    out->filed = !found.empty();
    // An empty id is not looked up and leaves document null. A Holdfast exception from the lookup
    // or the retrieve means the same as no such document; other exceptions pass on to the caller.
    if (itemId[0]) {
        try {
            out->document = datastoreOf(connection)->itemFromPid(itemId);
            out->document->retrieve(hf::kRetrieveAttributes);
        } catch (const hf::Exception&) {
            out->document.reset();
        }
    }
    return S_OK;
}

enum class MemberOp { Read, Write, Delete };

HRESULT memberRoutine(MemberOp what, DmObj* object, HfConnection* connection)
{
    const auto* member = reinterpret_cast<const FolderMember*>(object);
    // For a folder flagged as the repository's own, read, write and delete all succeed without
    // touching the store.
    if (member->folder.dwFlags & kFolderIdRepository) {
        plat::traceDetail(traceLog(), "Native folder");
        return S_OK;
    }
    if (!datastoreOf(connection))
        return E_FAIL;
    Membership m;
    HRESULT hr = findMembership(&m, member, connection);
    if (FAILED(hr))
        return hr;
    switch (what) {
    case MemberOp::Read:
        if (!m.filed) {
            OBJHF_FAIL("No results found");
            return E_FAIL;
        }
        return S_OK;
    case MemberOp::Write: {
        // Filing a document that is already there succeeds without checking the folder out, so the
        // write can be repeated.
        if (m.filed)
            return S_OK;
        if (!m.folder || !m.document) {
            OBJHF_FAIL(!m.folder ? "Error getting object" : "Error getting document");
            return E_FAIL;
        }
        // The guard exists before the retrieve but owns the check-out only after it has succeeded.
        // If the retrieve throws, nothing is checked in; if a later step throws, the folder still
        // is.
        FolderCheckOut held(m.folder);
        m.folder->retrieve(hf::kRetrieveAttributes | hf::kRetrieveLinks | hf::kRetrieveCheckOut);
        held.own();
        m.folder->folderAdd(m.document);
        m.folder->update();
        return S_OK;
    }
    case MemberOp::Delete: {
        // A missing folder or document counts as already removed, whereas the write reports either
        // one as an error.
        if (!m.filed || !m.folder || !m.document)
            return S_OK;   // not filed: nothing to remove
        FolderCheckOut held(m.folder);
        m.folder->retrieve(hf::kRetrieveAttributes | hf::kRetrieveLinks | hf::kRetrieveCheckOut);
        held.own();
        m.folder->folderRemove(m.document);
        return S_OK;
    }
    }
    return E_FAIL;
}

// ---- Document lifecycles (kind 56) ---------------------------------------------------------------

HRESULT convertFolder(DataObjPtr* data, DmObj* object)
{
    *data = newDataObj();
    // Used for lifecycle records. They have no item to find, so the conversion alone is enough to
    // identify the stored file.
    if (!*data || FAILED(vyxdataobj_DataObjFromDmObj(data->get(), object, vyxLibTypeHoldfastMgr))) {
        OBJHF_FAIL("Error converting to data object");
        return E_FAIL;
    }
    return S_OK;
}

HRESULT lifecycleRead(ObjectCmd* command, DmObj* object, HfConnection* connection)
{
    DataObjPtr data;
    HRESULT hr = convertFolder(&data, object);
    if (FAILED(hr))
        return hr;
    bool found = false;
    const char* folder = command ? filesOf(command)->achFolder : "";
    hr = vyxobjhf_VyxObjFileFind(&found, object->hdr.achFilePath, sizeof object->hdr.achFilePath, folder,
                                 data.get(), asksForFiles(command), connection);
    // The flag follows what was found, not what the caller passed in, and is set before the result
    // is tested. A lifecycle without a file thus reads successfully with the flag cleared,
    // provided the search itself succeeded.
    if (found)
        object->hdr.dwFlags |= kHfFlagAssociatedFile;
    else
        object->hdr.dwFlags &= ~kHfFlagAssociatedFile;
    if (FAILED(hr))
        OBJHF_FAIL("Error finding file");
    return hr;
}

// Saves the associated file as the lifecycle's stored file, or deletes that
// file (a missing one is no failure); the outcome is the caller's.
HRESULT lifecycleStore(bool save, DmObj* object, const HfObjectInfo* row, HfConnection* connection)
{
    DataObjPtr data;
    HRESULT hr = convertFolder(&data, object);
    if (FAILED(hr))
        return hr;
    // Both calls identify the stored file by the converted data object; only saving also needs the
    // path of the local file.
    hr = save ? vyxobjhf_VyxObjFileSave(object->hdr.achFilePath, data.get(), row, connection)
              : vyxobjhf_VyxObjFileDelete(data.get(), row, connection);
    if (FAILED(hr))
        OBJHF_FAIL(save ? "Error saving file" : "Error deleting file");
    return hr;
}

}  // namespace

// Each routine of the table runs as one operation of the layer.
#define OBJHF_ROUTINE(name, body)                                                                      \
    HRESULT name(ObjectCmd* command, DmObj* object, const HfObjectInfo* row, HfConnection* connection) \
    {                                                                                                  \
        return operation(connection, #name, object, row, [&]() -> HRESULT {                            \
            (void)command;                                                                             \
            (void)row;                                                                                 \
            return body;                                                                               \
        });                                                                                            \
    }

// All routines share one signature, and the macro silences the parameters that a body does not
// use. Folders and folder links have only read and write here, while access entries, members and
// lifecycles also have delete. The routine's own name is passed on as the operation's name.
OBJHF_ROUTINE(vyxobjhf_FolderObjRead, folderRead(command, object, row, connection))
OBJHF_ROUTINE(vyxobjhf_FolderObjWrite, folderWrite(command, object, row, connection))
OBJHF_ROUTINE(vyxobjhf_FolderLinkObjRead, folderLinkRead(object, row, connection))
OBJHF_ROUTINE(vyxobjhf_FolderLinkObjWrite, folderLinkWrite(object, row, connection))
OBJHF_ROUTINE(vyxobjhf_FolderAccessObjRead, accessRead(object, row, connection))
OBJHF_ROUTINE(vyxobjhf_FolderAccessObjWrite, accessWrite(object, row, connection))
OBJHF_ROUTINE(vyxobjhf_FolderAccessObjDelete, accessDelete(object, row, connection))
OBJHF_ROUTINE(vyxobjhf_FolderMemberObjRead, memberRoutine(MemberOp::Read, object, connection))
OBJHF_ROUTINE(vyxobjhf_FolderMemberObjWrite, memberRoutine(MemberOp::Write, object, connection))
OBJHF_ROUTINE(vyxobjhf_FolderMemberObjDelete, memberRoutine(MemberOp::Delete, object, connection))
OBJHF_ROUTINE(vyxobjhf_LifeCycleObjRead, lifecycleRead(command, object, connection))
OBJHF_ROUTINE(vyxobjhf_LifeCycleObjWrite, lifecycleStore(true, object, row, connection))
OBJHF_ROUTINE(vyxobjhf_LifeCycleObjDelete, lifecycleStore(false, object, row, connection))
#undef OBJHF_ROUTINE
