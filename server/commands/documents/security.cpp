// server/commands/documents/security.cpp — security actions (39), the
// password change (9) and document information (228).

#include "server/commands/documents/docdata.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/session/searchresults.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/memory.h"
#include "core/util/safestring.h"
#include "server/commands/utilities/cduts.h"
#include "server/drivers/librarylog.h"

#include <strings.h>

#include <string>
#include <vector>

using namespace docdata;

namespace {

inline constexpr DWORD kEntryKindAccessList = 3;
inline constexpr unsigned kActionShift = 6;
inline constexpr DWORD kActionMask = 0x1Fu << kActionShift;   // bits 6-10
inline constexpr DWORD kArgWithChildren = 1u << 0;
inline constexpr DWORD kArgKeepAccessList = 1u << 1;
inline constexpr DWORD kInfoLifecycleGroup = 1;   // entry kind 1, no rows below it

DWORD kindOf(const AccessEntry& e) { return e.dwAccess & kAccessEntryKindMask; }
DWORD levelOf(const AccessEntry& e) { return (e.dwAccess & kAccessEntryLevelMask) >> kAccessEntryLevelShift; }
DWORD actionOf(const AccessEntry& e) { return (e.dwAccess & kActionMask) >> kActionShift; }
std::string nameOf(const AccessEntry& e) { return std::string(e.achName, strnlen(e.achName, sizeof e.achName)); }

std::vector<AccessEntry> entriesOf(const utlVyxList* list)
{
    std::vector<AccessEntry> out;
    const auto* items = list ? static_cast<const AccessEntry*>(list->pArray.get()) : nullptr;
    for (DWORD i = 0; items && i < list->dwNumInList; ++i)
        out.push_back(items[i]);
    return out;
}

void replaceList(utlVyxList* list, const std::vector<AccessEntry>& entries)
{
    vyxdmobj_SecurityListFree(list);
    for (const AccessEntry& e : entries)
        vyxdmobj_SecurityListAddObject(list, &e);
}

struct Creator {
    std::string user;
    std::string group;
};

Creator creatorOf(const DmObj* profile, LONG libType)
{
    char user[151] = {};
    char group[151] = {};
    switch (libType) {
    case vyxLibTypeBrixomDS:
        vyxdmobj_DocProfileGetAttrValue(user, sizeof user, "brxAddedByUser", profile);
        vyxdmobj_DocProfileGetAttrValue(group, sizeof group, "brxAddedByGroup", profile);
        break;
    case vyxLibTypeVelcorDoc: vyxdmobj_DocProfileGetAttrValue(user, sizeof user, "Author", profile); break;
    case vyxLibTypeHoldfastMgr:
        vyxdmobj_DocProfileGetAttrValue(user, sizeof user, "SYSROOTATTRS.CREATEUSERID", profile);
        break;
    default: break;
    }
    return {user, group};
}

bool same(const AccessEntry& e, DWORD kind, const std::string& name)
{
    return kindOf(e) == kind && strcasecmp(nameOf(e).c_str(), name.c_str()) == 0;
}

// One requested entry applied to the working list.
void applyAction(std::vector<AccessEntry>& list, const AccessEntry& request, const Creator& creator)
{
    const DWORD action = actionOf(request);
    const DWORD kind = kindOf(request);
    const std::string name = nameOf(request);
    auto removeIf = [&](auto predicate) { std::erase_if(list, predicate); };
    switch (action) {
    case 1: {
        AccessEntry added = request;
        added.dwAccess &= ~kActionMask;
        for (AccessEntry& e : list) {
            if (same(e, kind, name)) {
                e = added;
                return;
            }
        }
        list.push_back(added);
        return;
    }
    case 2: removeIf([&](const AccessEntry& e) { return same(e, kind, name); }); return;
    case 3: removeIf([](const AccessEntry& e) { return kindOf(e) == kAccessEntryKindUser; }); return;
    case 4:
        removeIf([&](const AccessEntry& e) {
            return kindOf(e) == kAccessEntryKindUser && !same(e, kAccessEntryKindUser, creator.user);
        });
        return;
    case 5: removeIf([](const AccessEntry& e) { return kindOf(e) == kAccessEntryKindGroup; }); return;
    case 6:
        removeIf([&](const AccessEntry& e) {
            return kindOf(e) == kAccessEntryKindGroup && !same(e, kAccessEntryKindGroup, creator.group);
        });
        return;
    case 7:
        removeIf([&](const AccessEntry& e) {
            return same(e, kAccessEntryKindUser, creator.user) || same(e, kAccessEntryKindGroup, creator.group);
        });
        return;
    default: break;
    }
    if (action >= 8 && action <= 12) {
        for (AccessEntry& e : list)
            if (levelOf(e) == action - 8)
                e.dwAccess = (e.dwAccess & ~kAccessEntryLevelMask) | (request.dwAccess & kAccessEntryLevelMask);
    } else if (action >= 13 && action <= 17) {
        removeIf([&](const AccessEntry& e) { return levelOf(e) == action - 13; });
    }
}

// Outcome of the security actions over a list: the last transition failure
// wins over the first refusal, which wins over success.
struct SecurityOutcome {
    HRESULT firstFailure = S_OK;
    HRESULT transitionFailure = S_OK;
    HRESULT result() const { return transitionFailure != S_OK ? transitionFailure : firstFailure; }
    void failed(HRESULT hr, DmCmd* cmd, const BYTE* error)
    {
        if (firstFailure != S_OK)
            return;
        firstFailure = hr;
        if (cmd && error)
            std::memcpy(cmd->errorDesc, error, sizeof cmd->errorDesc);
    }
};

// Changes one document's list; the refusal and its error block, if any, go
// into the outcome.
HRESULT changeSecurity(DmCmd* cmd, DocId target, const std::vector<AccessEntry>& request, bool needCreator,
                    LONG libType, IVyxDmsLibrary* driver, SecurityOutcome& outcome)
{
    SecurityList current;
    Profile profile(driver);
    if (!current.get() || !profile.get()) {
        outcome.failed(E_OUTOFMEMORY, nullptr, nullptr);
        return E_OUTOFMEMORY;
    }
    const DWORD flags = kDataSecurity | (needCreator ? kDataProfile | kDataLatest : 0);
    Command reading(driver, 216);
    HRESULT hr = runDocumentData(driver, &target, kDataRead, flags, needCreator ? profile.slot() : plat::Slot<DmObj>{},
                                 current.slot(), reading.get());
    if (FAILED(hr)) {
        // A list that cannot be read is never rewritten from nothing.
        CDTWS_ERROR("ERROR: The document's security cannot be read");
        outcome.failed(hr, cmd, reading ? reading->errorDesc : nullptr);
        return hr;
    }
    std::vector<AccessEntry> working = entriesOf(current.get());
    if (libType == vyxLibTypeHoldfastMgr && !request.empty()) {
        const bool requestNamesList = kindOf(request.front()) == kEntryKindAccessList;
        const bool currentIsList = !working.empty() && kindOf(working.front()) == kEntryKindAccessList;
        if (requestNamesList || currentIsList)
            working.clear();
        const DWORD requestKind = kindOf(request.front());
        const bool requestIsEntry = requestKind == kAccessEntryKindUser || requestKind == kAccessEntryKindGroup;
        if (currentIsList && requestIsEntry && !(get<DWORD>(cmd, kArgs) & kArgKeepAccessList)) {
            // The entries the named list grants, as the starting point.
            DocCommand expand(driver, vyxDmDocCmdGetSecurity, &target);
            if (!expand) {
                outcome.failed(E_OUTOFMEMORY, nullptr, nullptr);
                return E_OUTOFMEMORY;
            }
            expand->args.lCmdFlags |= 1;
            expand.lend({}, current.slot());
            hr = expand.send();
            if (FAILED(hr)) {
                CDTWS_ERROR("ERROR: The document's access list cannot be read");
                outcome.failed(hr, cmd, reinterpret_cast<const BYTE*>(expand->errorDesc));
                return hr;
            }
            working = entriesOf(current.get());
        }
    }
    const Creator creator = needCreator ? creatorOf(profile.get(), libType) : Creator{};
    for (const AccessEntry& r : request)
        applyAction(working, r, creator);
    replaceList(current.get(), working);
    DocCommand set(driver, vyxDmDocCmdSetSecurity, &target);
    if (!set) {
        outcome.failed(E_OUTOFMEMORY, nullptr, nullptr);
        return E_OUTOFMEMORY;
    }
    set.lend({}, current.slot());
    hr = set.send();
    if (FAILED(hr))
        outcome.failed(hr, cmd, reinterpret_cast<const BYTE*>(set->errorDesc));
    return hr;
}

HRESULT securityOfOne(DmCmd* cmd, DocId* docId, IVyxDmsLibrary* driver, SecurityOutcome& outcome)
{
    const LONG libType = libraryType(driver);
    const std::vector<AccessEntry> request = entriesOf(cmd->pSecurity.get());
    bool needCreator = false;
    for (const AccessEntry& r : request) {
        const DWORD a = actionOf(r);
        needCreator = needCreator || a == 4 || a == 6 || a == 7;
    }
    // The compound-document children that belong only to this document
    // would be changed too; their set cannot be gathered yet.
    if (get<DWORD>(cmd, kArgs) & kArgWithChildren)
        CDTWS_ERROR("ERROR: The compound-document children cannot be gathered yet; only the document is changed");
    if (SUCCEEDED(changeSecurity(cmd, *docId, request, needCreator, libType, driver, outcome))) {
        vyxcduts_wipverifyCmdAuthorityByDocId(nullptr, docId, 39, 0, driver);
        if (docId->dwRowFlags & cdtws::kDocIdLifecycleControl) {
            const HRESULT t = vyxcdtws_transitionDocId(docId, 1, 39, driver);
            if (t != S_OK)
                outcome.transitionFailure = t;
        }
    }
    return outcome.result();
}

}  // namespace

HRESULT vyxcdtws_securityactionDocId(DmCmd* cmd, DocId* docId, VARIANT*, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_securityactionDocId");
    HRESULT hr = cdtws::kNoCommandRecord;
    if (cmd && docId) {
        SecurityOutcome outcome;
        hr = securityOfOne(cmd, docId, driver, outcome);
    }
    timing.end(hr);
    return hr;
}

HRESULT vyxcdtws_securityactionDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT*, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_securityactionDocIdList");
    HRESULT hr = S_OK;
    if (!cmd) {
        hr = cdtws::kNoCommandRecord;
    } else if (!docIds) {
        hr = cdtws::kNoIdList;
    } else {
        SecurityOutcome outcome;
        auto* ids = static_cast<DocId*>(docIds->pArray.get());
        for (DWORD i = 0; ids && i < docIds->dwNumInList; ++i)
            securityOfOne(cmd, &ids[i], driver, outcome);
        hr = outcome.result();
    }
    timing.end(hr);
    return hr;
}

// ---- Password ------------------------------------------------------------------------------

HRESULT vyxcdtws_changePasswordCmd(DmCmd* cmd, VARIANT*, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_changePasswordCmd");
    if (!cmd) {
        timing.end(cdtws::kNoCommandRecord);
        return cdtws::kNoCommandRecord;
    }
    DocCommand change(driver, vyxDmDocCmdChangePassword, nullptr);
    if (!change) {
        timing.end(E_OUTOFMEMORY);
        return E_OUTOFMEMORY;
    }
    vyxutil_utlSafeStrcpy(change->args.achOldPassword, kDocCmdPasswordSize, textAt(cmd, kArgs));
    vyxutil_utlSafeStrcpy(change->args.achNewPassword, kDocCmdPasswordSize, textAt(cmd, kArgs + kDocCmdPasswordSize));
    HRESULT hr = E_FAIL;
    switch (libraryType(driver)) {
    case vyxLibTypeBrixomDS:
    case vyxLibTypeHoldfastMgr: hr = change.send(); break;
    case vyxLibTypeVelcorDoc: {
        LibSession session{};
        plat::Variant form;
        if (SUCCEEDED(driver->get_Session(&form)) &&
            SUCCEEDED(vyxdmobj_ObjectCreateFromVariant(reinterpret_cast<DmObj*>(&session), &form)))
            vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(change.get()) + 1944, 64, session.velcorDoc.achUser);
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&session));
        const bool admin = SUCCEEDED(vyxcduts_LibrarySetAdmin(1, nullptr, nullptr, driver));
        hr = change.send();
        if (admin)
            vyxcduts_LibrarySetAdmin(0, nullptr, nullptr, driver);
        break;
    }
    default: break;
    }
    if (FAILED(hr))
        change.copyErrorTo(cmd);
    timing.end(hr);
    return hr;
}

// ---- Document information ---------------------------------------------------------------

HRESULT vyxcdtws_getinfoDocId(DmCmd* cmd, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_getinfoDocId");
    if (!cmd) {
        timing.end(cdtws::kNoCommandRecord);
        return cdtws::kNoCommandRecord;
    }
    DocCommand info(driver, vyxDmDocCmdGetInfo, &cdtws::currentDocId(cmd));
    if (info) {
        info.send();
        const bool notFound = info->args.lCmdFlags & 1;
        DWORD args = get<DWORD>(cmd, kArgs);
        args = notFound ? (args | 2u) : (args & ~2u);
        put<DWORD>(cmd, kArgs, args);
    }
    timing.end(S_OK);
    return S_OK;
}

HRESULT vyxcdtws_getdocinfoCmd(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_getdocinfoCmd");
    if (!cmd) {
        timing.end(cdtws::kNoCommandRecord);
        return cdtws::kNoCommandRecord;
    }
    const DWORD args = get<DWORD>(cmd, kArgs);
    DocSearchResults results{};
    results.lLibType = libraryType(driver);
    HRESULT hr = S_OK;
    if (args & 1u)
        hr = vyxcdtws_getinfoDocId(cmd, driver);
    // The related-document, rendition and part groups need the document's
    // compound-document children and their view data, which cannot be read
    // yet: the tree has at most its lifecycle group and no rows.
    if ((args & 4u) && vyxcddochists_lifecycleExists(&cdtws::currentDocId(cmd), driver) == S_OK &&
        SUCCEEDED(vyxutil_utlMemAlloc(&results.pItems, 1, 1, sizeof(DocSearchResultItem)))) {
        // The lifecycle group: a top group without rows.
        DocSearchResultItem& group = *results.pItems.get();
        group.dwState = kInfoLifecycleGroup;
        group.lParent = -1;
        group.lRow = -1;
        results.dwNumItems = 1;
    }
    if (extra) {
        plat::VariantClear(extra);
        const HRESULT written = vyxdmobj_DocSearchResultsWriteToVariant(extra, &results);
        if (FAILED(written) && hr == S_OK)
            hr = written;
    }
    vyxdmobj_DocSearchResultsFree(&results);
    timing.end(hr);
    return hr;
}
