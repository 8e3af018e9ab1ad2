// client/automation/itemupdate.cpp — what an item writes back: its changed
// property values, access list and new content by the update's decision
// table; the access list read out and taken back; the item's descriptor; and
// the query of its compound-document links.

#include "client/automation/apimodel.h"
#include "client/automation/apiobjects.h"

#include "client/commands/vyxclcmd.h"
#include "core/objects/dmobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/session/docprofile.h"
#include "core/util/memory.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/file.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qanapi {

namespace {

constexpr LONG kCmdLinkManager = 16;
constexpr LONG kCmdWriteProperties = 30;
constexpr LONG kCmdWriteAccessList = 39;
constexpr LONG kCmdStoreContent = 50;
// The two values of 5 are unrelated: this one goes into the command's data word, kDataWrite is an
// argument of the document data call.
constexpr LONG kLinkOperationList = 5;
constexpr LONG kDataWrite = 5;
// Also two separate words: this bit is tested in the item's dwRowFlags, the next in the library
// configuration's dwItemOptions.
constexpr DWORD kIdCheckedOut = 1u << 0;
constexpr DWORD kUserListsAllowed = 1u << 0;
constexpr std::size_t kArgumentTextSize = 264;

// The link filter's fields.
constexpr std::size_t kFilterDirection = 0;
// Byte offsets into the zeroed block that fillLinkFilter gets. The last three lie four bytes
// apart, one 32-bit word each.
constexpr std::size_t kFilterRelationTypes = 288;
constexpr std::size_t kFilterVersion = 292;
constexpr std::size_t kFilterDepth = 296;
constexpr DWORD kRelationParentChild = 16;
constexpr LONG dmLinkRelTypeAll = -1;

// A profile record copied for the time of a call.
class ProfileCopy {
public:
    // A constructor can't return an error, so a failed allocation or copy shows as a null get(),
    // which the caller must test before use.
    explicit ProfileCopy(const DmObj* source) noexcept
    {
        if (SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&copy_, source->hdr.libType, vyxDmObjTypeDocProfile, nullptr)) &&
            copy_ && FAILED(vyxdmobj_ObjectCopy(copy_, source)))
            vyxdmobj_ObjectAllocFree(&copy_);
    }
    ~ProfileCopy()
    {
        if (copy_)
            vyxdmobj_ObjectAllocFree(&copy_);
    }
    // Two copies would free the same record.
    ProfileCopy(const ProfileCopy&) = delete;
    ProfileCopy& operator=(const ProfileCopy&) = delete;
    DmObj* get() const noexcept { return copy_; }

private:
    DmObj* copy_ = nullptr;
};

} // namespace

// ---- The descriptor ----------------------------------------------------------------------------

HRESULT ItemObject::get_ItemDescriptor(IDMItemDescriptor** descriptor)
{
    if (descriptor == nullptr)
        return E_POINTER;
    *descriptor = nullptr;
    // Stays null when the item has no library; the descriptor is then made without one.
    IDMLibrary* library = nullptr;
    if (library_ && FAILED(library_->QueryInterface(IID_IDMLibrary, reinterpret_cast<void**>(&library))))
        return E_NOINTERFACE;
    const HRESULT hr = makeItemDescriptor(docId_, library, descriptor);
    // Balances the reference QueryInterface added, whether or not the descriptor was made.
    if (library)
        library->Release();
    return hr;
}

// ---- Writing back -----------------------------------------------------------------------------

HRESULT ItemObject::checkoutCheckin(const char* folder, const char* fileName, bool newVersion, bool checkIn)
{
    // The checkout reads the profile again and would wipe out values the script has set. They are
    // saved in a copy first and put into the fresh profile afterwards.
    std::unique_ptr<ProfileCopy> changed;
    if (propertiesChanged_) {
        changed = std::make_unique<ProfileCopy>(profile_);
        if (!changed->get())
            return E_OUTOFMEMORY;
    }
    // Without its content; the access list is read again unless the script changed it.
    const HRESULT out = checkoutItem(nullptr, nullptr, false, !securityChanged_);
    if (FAILED(out))
        return out;
    if (changed) {
        // Asked for after the checkout, since the list belongs to the profile as it is now; a
        // pointer taken earlier could be stale.
        utlVyxList* mine = attributes();
        const DmObj* copy = changed->get();
        const utlVyxList* theirs = nullptr;
        // The same choice of list as in ItemObject::attributes(), made on the copy. A library type
        // added there must be added here too, or its changes are lost on checkout.
        switch (copy->hdr.libType) {
        case vyxLibTypeHoldfastMgr: theirs = &reinterpret_cast<const DocProfileHoldfast*>(copy)->attributes; break;
        case vyxLibTypeVelcorDoc: theirs = &reinterpret_cast<const DocProfileVelcor*>(copy)->attributes; break;
        case vyxLibTypeBrixomDS: theirs = &reinterpret_cast<const DocProfileBrixom*>(copy)->groups[0]; break;
        default: break;
        }
        const DWORD count = theirs ? vyxutil_utlVyxListHeldCount(theirs, sizeof(ProfileAttr)) : 0;
        for (DWORD i = 0; i < count; ++i) {
            const auto* a = static_cast<const ProfileAttr*>(vyxutil_utlVyxListItem(theirs, i, sizeof(ProfileAttr)));
            // Just the values marked by put_Value are carried over; the rest keep what the
            // checkout has read.
            if (!(a->dwFlags & kProfileAttrApplyFlag))
                continue;
            const char* value = a->pchValue.get() ? a->pchValue.get() : "";
            // The display name is tried first; the attribute's own name serves when the display
            // name is empty or the list doesn't accept it.
            if (a->achDisplayName[0] && SUCCEEDED(vyxdmobj_ProfileAttrListSetAttrValue(value, a->achDisplayName,
                                                                                        mine, 1, 1)))
                continue;
            vyxdmobj_ProfileAttrListSetAttrValue(value, a->achName, mine, 1, 1);
        }
    }
    // Without the check-in the item stays checked out with the changes waiting in its profile,
    // ready for the write steps that follow in the plan.
    if (checkIn)
        return checkinItem(folder, fileName, newVersion, true);
    return S_OK;
}

// Decides the steps of an update from five flags alone, without touching the item, so each
// combination can be followed by reading it. New content outranks the change marks, and the order
// of the steps returned is the order in which they run.
std::vector<UpdateStep> updatePlan(bool contentGiven, bool checkedOut, bool newVersion, bool propertiesChanged,
                                   bool securityChanged)
{
    using S = UpdateStep;
    if (contentGiven) {
        // One step does it all: checkoutCheckin saves the property changes itself and keeps a
        // changed access list, so the change flags need no steps of their own.
        if (!checkedOut)
            return {newVersion ? S::CheckoutCheckinNewVersion : S::CheckoutCheckinSameVersion};
        return {newVersion ? S::StoreContentNewVersion : S::StoreContentSameVersion, S::RefreshAfterContent};
    }
    // A new version asked for without content or changes ends here too, so no empty version is
    // made.
    if (!propertiesChanged && !securityChanged)
        return {};   // nothing to send
    std::vector<UpdateStep> steps;
    if (newVersion && !checkedOut)
        return {S::CheckoutCheckinNewVersion};   // the check-in carries the changes
    // The check-in makes the version, and the item is then checked out again so that the changes
    // can be written to it. With both kinds of change on a checked-out item the plan is
    // CheckinNewVersion, CheckoutKeepingChanges, WriteProperties, WriteAccessList.
    if (newVersion) {
        steps.push_back(S::CheckinNewVersion);
        steps.push_back(S::CheckoutKeepingChanges);
    }
    if (propertiesChanged)
        steps.push_back(S::WriteProperties);
    if (securityChanged)
        steps.push_back(S::WriteAccessList);
    return steps;
}

// Stops at the first step that fails and returns its code; later steps are not run and earlier
// ones are not undone. Only the refresh after stored content is excused.
HRESULT runUpdatePlan(const std::vector<UpdateStep>& steps, const std::function<HRESULT(UpdateStep)>& run)
{
    HRESULT result = S_OK;
    for (const UpdateStep step : steps) {
        const HRESULT hr = run(step);
        if (step == UpdateStep::RefreshAfterContent) {
            // S_FALSE still counts as success, so Update clears its change marks and the stored
            // content isn't sent a second time.
            if (FAILED(hr))
                result = S_FALSE;   // the content is stored; the item could not be read again
            continue;
        }
        if (FAILED(hr))
            return hr;
    }
    return result;
}

// Gathers the arguments, lets updatePlan choose the steps and runs them through the lambdas below.
// The folder argument alone decides whether content is given; a file name without a folder doesn't
// start a content update.
HRESULT ItemObject::Update(LONG createNewVersion, VARIANT contentFilePath, VARIANT contentFileName)
{
    ClientLib* lib = library();
    if (!lib)
        return E_UNEXPECTED;
    const bool newVersion = isVariantTrue(createNewVersion);
    char folder[kArgumentTextSize] = {};
    char name[kArgumentTextSize] = {};
    int folderGiven = 0;
    int nameGiven = 0;
    if (HRESULT hr = getOptionalString(folder, sizeof folder, contentFilePath, &folderGiven); FAILED(hr))
        return hr;
    if (HRESULT hr = getOptionalString(name, sizeof name, contentFileName, &nameGiven); FAILED(hr))
        return hr;
    utlVyxList list{};
    if (const HRESULT hr = withDocList(&list); FAILED(hr))
        return hr;
    // Frees the list on each return from here on. The lambdas hold the list by reference, so it
    // has to outlive the run of the plan.
    struct ListScope {
        utlVyxList* list;
        ~ListScope() { vyxdmobj_DocIdListFree(list); }
    } listScope{&list};
    // Taken before the first step, as the steps themselves check the item in and out.
    const bool checkedOut = (docId_.dwRowFlags & kIdCheckedOut) != 0;
    // Without a name from the script, the item's own file name is used.
    const std::string file = nameGiven ? name : fieldString(docId_.achFileName, sizeof docId_.achFileName);
    // The library's name joined to the script's folder stays in that folder.
    if (!nameGiven && folderGiven && !file.empty() && !plat::isPlainFileName(file))
        return E_INVALIDARG;

    const auto storeContent = [&](bool replaceCurrent) {
        DmCmd* built = nullptr;
        HRESULT hr = buildCommand(lib, kCmdStoreContent, &list, folder, file.c_str(), &built);
        // Takes charge of the command before the result is looked at, so a command left by a
        // failed build is covered as well.
        Command cmd(built);
        if (SUCCEEDED(hr)) {
            DmCmd* c = cmd.get();
            if (replaceCurrent)
                setWordAt(c, kCmdData, 1);
            // The profile and access list travel with the content, which is why the plan for a
            // checked-out item has no separate write steps after it.
            c->pProfile = plat::Slot<DmObj>::adopt(profile_);
            c->pSecurity = plat::Slot<utlVyxList>::adopt(securityList_);
            hr = runCommand(&list, c);
        }
        return hr;
    };
    const auto writeProperties = [&] {
        DmCmd* built = nullptr;
        HRESULT hr = buildCommand(lib, kCmdWriteProperties, &list, nullptr, nullptr, &built);
        Command carrier(built);
        if (SUCCEEDED(hr)) {
            DmCmd* c = carrier.get();
            c->pProfile = plat::Slot<DmObj>::adopt(profile_);
            // The data command needs the item's identity inside the command as well as in the
            // argument of the call.
            std::memcpy(reinterpret_cast<BYTE*>(c) + kCmdDocId, &docId_, sizeof docId_);
            hr = vyxlbcmd_cmdProcessDocumentDataCmd(&docId_, c, kDataWrite, 0, 1, 0, {}, lib);
            if (FAILED(hr))
                hr = report(hr, errorRecordOf(c));
        }
        return hr;
    };
    const auto writeAccessList = [&] {
        DmCmd* built = nullptr;
        HRESULT hr = buildCommand(lib, kCmdWriteAccessList, &list, nullptr, nullptr, &built);
        Command cmd(built);
        if (SUCCEEDED(hr)) {
            DmCmd* c = cmd.get();
            c->pSecurity = plat::Slot<utlVyxList>::adopt(securityList_);
            hr = vyxlbcmd_cmdProcessDocumentCmd(&list, c, nullptr, 0, {}, lib);
            // Any result other than S_OK counts as failure here: a success code such as S_FALSE is
            // reported as E_FAIL, so the change mark stays set.
            if (hr != S_OK)
                hr = reportCommand(FAILED(hr) ? hr : E_FAIL, c, lib);
        }
        return hr;
    };
    // The plan is fixed from the flags as they stand now; what a step does to the item doesn't
    // alter the steps after it.
    const HRESULT result = runUpdatePlan(
        updatePlan(folderGiven != 0, checkedOut, newVersion, propertiesChanged_ != 0, securityChanged_ != 0),
        [&](UpdateStep step) -> HRESULT {
            using S = UpdateStep;
            switch (step) {
            case S::CheckoutCheckinSameVersion: return checkoutCheckin(folder, file.c_str(), false, true);
            case S::CheckoutCheckinNewVersion:
                // This step also serves updates without content. Null for both then tells the
                // check-in that there is no file, where the empty buffers would look like given
                // arguments.
                return checkoutCheckin(folderGiven ? folder : nullptr, folderGiven ? file.c_str() : nullptr, true,
                                       true);
            case S::StoreContentSameVersion: return storeContent(true);
            case S::StoreContentNewVersion: return storeContent(false);
            case S::RefreshAfterContent: return refreshFromLibrary(true, true);
            case S::CheckinNewVersion: return checkinItem(nullptr, nullptr, true, true);
            // The version was made by the step before, so checkIn is false and newVersion has no
            // effect.
            case S::CheckoutKeepingChanges: return checkoutCheckin(nullptr, nullptr, true, false);
            case S::WriteProperties: return writeProperties();
            case S::WriteAccessList: return writeAccessList();
            }
            return E_UNEXPECTED;
        });
    if (SUCCEEDED(result)) {
        // Marks are cleared only once everything was sent: a failed update is tried again.
        propertiesChanged_ = 0;
        securityChanged_ = 0;
    }
    return result;
}

// ---- The access list ----------------------------------------------------------------------------

HRESULT ItemObject::get_Security(IDMSecurityACL** security)
{
    if (security == nullptr)
        return E_POINTER;
    *security = nullptr;
    // Built from the list the item holds, so a list set by put_Security but not yet sent by Update
    // is what comes back.
    return aclFromSecurityList(securityList_, security);
}

// Replaces the held list and marks it for the next Update; the library is not written here. The
// checks and the conversion come first, so a rejected list leaves the item as it was.
HRESULT ItemObject::put_Security(IDMSecurityACL* security)
{
    if (security == nullptr)
        return E_POINTER;
    // The new entries are copied into this list, so it must exist.
    if (!securityList_)
        return E_OUTOFMEMORY;
    LONG type = kNotSet;
    if (const HRESULT hr = security->get_Type(&type); FAILED(hr))
        return hr;
    bool userLists = false;
    // A list of the user type is accepted only if the library's configuration allows it; other
    // types skip the configuration lookup.
    if (type == dmSecurityACLTypeUser) {
        const LibCfg* cfg = nullptr;
        if (const HRESULT hr = libraryConfiguration(&cfg); FAILED(hr))
            return hr;
        userLists = (cfg->dwItemOptions & kUserListsAllowed) != 0;
        if (!userLists)
            return E_INVALIDARG;
    }
    utlVyxList built{};
    if (const HRESULT hr = securityListFromAcl(security, userLists, &built); FAILED(hr))
        return hr;   // the item keeps its old list
    // The list head stays where it is and just its entries are replaced: the old ones are freed,
    // then refilled from the built list, which is freed whatever the copy returned.
    vyxdmobj_SecurityListFree(securityList_);
    const HRESULT hr = vyxdmobj_SecurityListCopy(securityList_, &built);
    vyxdmobj_SecurityListFree(&built);
    if (FAILED(hr))
        return hr;
    // Besides planning the write, this mark keeps checkoutCheckin from reading the library's list
    // over the new one.
    securityChanged_ = 1;
    return S_OK;
}

// ---- Compound-document links ----------------------------------------------------------------------

HRESULT ItemObject::fillLinkFilter(BYTE* filter, LONG listType, LONG relationshipTypes, LONG recursionLevel,
                                   LONG linkVersion) noexcept
{
    // The caller's block must be at least kCmdBlockSize bytes. It is cleared before the checks, so
    // a rejected argument leaves it all zero and fields not set below are zero too.
    std::memset(filter, 0, kCmdBlockSize);
    if (listType != 0 && listType != 1)
        return E_INVALIDARG;
    // A mask of zero could match no link.
    if (relationshipTypes == 0)
        return E_INVALIDARG;
    if (recursionLevel != 0 && recursionLevel != 1)
        return E_INVALIDARG;
    if (linkVersion < 0 || linkVersion > 4)
        return E_INVALIDARG;
    // The filter's sense is reversed for both listType and recursionLevel: 0 is written as 1, and
    // 1 as 0.
    setWordAt(filter, kFilterDirection, listType == 0 ? 1 : 0);
    // The query is the same whatever types were asked for; RetrieveCompoundDocLinks uses
    // relationshipTypes to sort the answers.
    setWordAt(filter, kFilterRelationTypes, kRelationParentChild);
    // The check above limits the version to 0 to 4, which fits in three bits, so the mask changes
    // no accepted value.
    setWordAt(filter, kFilterVersion, static_cast<DWORD>(linkVersion) & 0x7);
    setWordAt(filter, kFilterDepth, recursionLevel == 0 ? 1 : 0);
    return S_OK;
}

// Asks the library for the links on one side of this item and returns them as a collection. A
// query node carries the question out and the answers back, and each answer is copied into a link
// object of its own.
HRESULT ItemObject::RetrieveCompoundDocLinks(LONG listType, LONG relationshipTypes, LONG recursionLevel,
                                             LONG linkVersion, IDMCompoundDocLinks** links)
{
    if (links == nullptr)
        return E_POINTER;
    *links = nullptr;
    ClientLib* lib = library();
    if (!lib)
        return E_UNEXPECTED;
    const LONG libType = commandLibType(lib);
    void* block = nullptr;
    if (FAILED(vyxutil_utlMemAlloc(&block, 1, 1, kCmdBlockSize)) || !block)
        return E_OUTOFMEMORY;
    BYTE* filter = static_cast<BYTE*>(block);
    // Frees the block on every return below, including the one for a rejected filter.
    struct BlockScope {
        void* block;
        ~BlockScope() { vyxutil_utlMemFree(&block); }
    } blockScope{block};
    if (const HRESULT hr = fillLinkFilter(filter, listType, relationshipTypes, recursionLevel, linkVersion);
        FAILED(hr))
        return hr;
    const bool parents = listType == 0;

    DmObj* nodeRecord = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&nodeRecord, libType, vyxDmObjTypeCpDocLink, nullptr)) || !nodeRecord)
        return E_OUTOFMEMORY;
    struct NodeScope {
        DmObj* node;
        ~NodeScope() { vyxdmobj_ObjectAllocFree(&node); }
    } nodeScope{nodeRecord};
    // With listType 0 the parents are wanted, so this item takes the child end of the node; with 1
    // it takes the parent end.
    CpDoc* node = reinterpret_cast<CpDoc*>(nodeRecord);
    (parents ? node->child : node->parent) = docId_;

    // Declared after the two scopes and so destroyed before them, while the node and block its
    // slots point to still exist.
    Command cmd(libType, kCmdLinkManager);
    if (!cmd)
        return E_OUTOFMEMORY;
    DmCmd* c = cmd.get();
    setWordAt(c, kCmdData, kLinkOperationList);
    c->pCpDoc = plat::Slot<DmObj>::adopt(nodeRecord);
    c->pBlock = plat::Slot<BYTE>::adopt(filter);
    // The item is named in the node, so the document list the call takes stays empty.
    utlVyxList none{};
    if (const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(&none, c, nullptr, 0, {}, lib); hr != S_OK) {
        return reportCommand(FAILED(hr) ? hr : E_FAIL, c, lib);
    }

    IDMCompoundDocLinks* collection = nullptr;
    if (const HRESULT hr = createObject<CollectionObject<IDMCompoundDocLinks, IDMCompoundDocLink,
                                                         CLSID_DMCompoundDocLinks>>(&collection);
        FAILED(hr))
        return hr;
    HRESULT hr = S_OK;
    // The answers arrive as children of the very node that was sent, so the node must live until
    // the loop has copied them.
    const DWORD count = vyxutil_utlVyxListHeldCount(&node->children, sizeof(CpDoc));
    for (DWORD i = 0; i < count && SUCCEEDED(hr); ++i) {
        const auto* found = static_cast<const CpDoc*>(vyxutil_utlVyxListItem(&node->children, i, sizeof(CpDoc)));
        LinkObject* object = nullptr;
        IDMCompoundDocLink* link = nullptr;
        hr = newLink(&object, &link);
        if (FAILED(hr))
            break;
        object->setLibrary(library_);
        // A new link's node is already set up; its contents are freed before the copy overwrites
        // them. The node is part of the link object, so the record itself must not be freed.
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&object->node()));
        hr = vyxdmobj_ObjectCopy(reinterpret_cast<DmObj*>(&object->node()), reinterpret_cast<const DmObj*>(found));
        if (SUCCEEDED(hr)) {
            (parents ? object->node().child : object->node().parent) = docId_;
            // The relationship types asked for: the library lists parent-child
            // links, and the others are kept only when asked for too.
            LONG type = 0;
            // Type 16 is kept for a request of 16 or 48 and dropped for 32. With dmLinkRelTypeAll
            // the type isn't read at all; otherwise a link whose type can't be read is left out
            // without failing the call.
            const bool wanted = relationshipTypes == dmLinkRelTypeAll ||
                                (SUCCEEDED(link->get_RelationshipType(&type)) && (type & relationshipTypes) != 0);
            if (wanted)
                hr = collection->Add(link);
        }
        // Drops the loop's reference for kept and unwanted links alike, and after a failed copy or
        // Add.
        link->Release();
    }
    if (FAILED(hr)) {
        collection->Release();   // a failure hands out no collection
        return hr;
    }
    *links = collection;
    return S_OK;
}

} // namespace qanapi
