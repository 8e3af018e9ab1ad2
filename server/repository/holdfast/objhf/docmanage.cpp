// server/repository/holdfast/objhf/docmanage.cpp — delete, security,
// password change and version history of documents.
//
// A document's access rights are the repository access-control list its item
// names. A security list is either one entry naming such a list, or user,
// group and public entries, for which a shared product list ("QAN_…") with
// exactly those entries is found or made. The administrator connection does
// work for a user only after the user's own right on the document is tested.

#include "server/repository/holdfast/objhf/docmanage.h"

#include "server/repository/holdfast/objhf/compound.h"
#include "server/repository/holdfast/objhf/docprops.h"
#include "server/repository/holdfast/objhf/search.h"
#include "server/repository/holdfast/objhf/searchrecord.h"

#include "core/objects/compound/cpdoctree.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/util/encryption.h"
#include "core/util/safestring.h"
#include "core/util/sysutil.h"
#include "core/util/vyxlist.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace objhf;

namespace {

constexpr const char* kModule = "QanDocumentHf";

// Patron kind bits of an access entry; both user and group bits name an
// existing access-control list.
constexpr DWORD kEntryNamedAcl = kAclPatronUser | kAclPatronGroup;

constexpr const char* kUserAclPrefix = "QAN_";
constexpr const char* kUserAclDescription = "QAN User ACL for documents";
constexpr int kUserAclAttempts = 11;

constexpr std::size_t kPasswordSize = 64;

HRESULT findDocument(hf::ItemPtr* item, DocCmd* command, HfConnection* connection)
{
    const DocIdHoldfast& id = command->docId.id.holdfast;
    return findDocumentItem(item, id.achItemId, id.achVersion, command, connection);
}

// A refusal for want of a right: the repository's "not authorized", with a
// text in the record's error block.
HRESULT refuseRight(DocCmd* command, const char* text)
{
    OBJHF_FAIL(text);
    vyxobjhf_FillOutHFVyxError(nullptr, commandErrorBlock(command), text);
    return static_cast<HRESULT>(static_cast<std::uint32_t>(kRepositoryFacility) |
                                static_cast<std::uint32_t>(hf::kErrNotAuthorized));
}

// The record's document, retrieved, when the user holds the privilege on it;
// else refused with the text.
HRESULT documentWithRight(hf::ItemPtr* item, const char* privilege, const char* refusal, DocCmd* command,
                          HfConnection* connection)
{
    HRESULT hr = findDocument(item, command, connection);
    if (FAILED(hr))
        return hr;
    (*item)->retrieve(hf::kRetrieveAttributes);
    return userHoldsItemPrivilege(*item, privilege, connection) ? S_OK : refuseRight(command, refusal);
}

// ---- Access entries ---------------------------------------------------------------------------

struct Entry {
    std::string name;
    std::string privilegeSet;
    DWORD kind;
};

Entry entryOf(const AccessEntry& e)
{
    return {std::string(e.achName, strnlen(e.achName, kAclEntryNameSize - 1)),
            std::string(e.achName + kAclEntryNameSize, strnlen(e.achName + kAclEntryNameSize, kAclEntryNameSize - 1)),
            e.dwAccess & kAccessEntryKindMask};
}

std::vector<Entry> entriesOf(const utlVyxList* list)
{
    std::vector<Entry> out;
    const DWORD count = list ? vyxutil_utlVyxListHeldCount(list, sizeof(AccessEntry)) : 0;
    for (DWORD i = 0; i < count; ++i)
        out.push_back(entryOf(*static_cast<const AccessEntry*>(vyxutil_utlVyxListItem(list, i, sizeof(AccessEntry)))));
    return out;
}

// The rule an entry stands for, or a reason why it cannot be applied.
std::optional<hf::AclRule> ruleOf(const Entry& e, hf::Connection& repository, std::string* why)
{
    if (!repository.authorization().privilegeSet(e.privilegeSet)) {
        *why = "no privilege set " + e.privilegeSet;
        return std::nullopt;
    }
    switch (e.kind) {
    case kAclPatronUser:
        if (!repository.users().user(e.name)) {
            *why = "no user";
            return std::nullopt;
        }
        return hf::AclRule{e.name, hf::kPatronUser, e.privilegeSet};
    case kAclPatronGroup:
        if (!repository.users().group(e.name)) {
            *why = "no group";
            return std::nullopt;
        }
        return hf::AclRule{e.name, hf::kPatronGroup, e.privilegeSet};
    case kAclPatronPublic:
        return hf::AclRule{hf::kPublicPatron, hf::kPatronPublic, e.privilegeSet};
    default:
        *why = "unknown security type";
        return std::nullopt;
    }
}

using RuleKey = std::tuple<int, std::string, std::string>;
std::vector<RuleKey> sortedRules(const std::vector<hf::AclRule>& rules)
{
    std::vector<RuleKey> keys;
    for (const auto& r : rules)
        keys.emplace_back(r.patronType, r.patron, r.privilegeSet);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The first product list whose entries are exactly the rules.
std::optional<std::string> sharedUserAcl(hf::Authorization& authorization, const std::vector<hf::AclRule>& rules)
{
    const auto wanted = sortedRules(rules);
    for (const auto& name : authorization.aclNames()) {
        if (!vyxdocumenthf_AclIsQANUserACL(name.c_str()))
            continue;
        if (auto acl = authorization.acl(name); acl && sortedRules(acl->rules) == wanted)
            return name;
    }
    return std::nullopt;
}

// A new product list with the rules: made under a random name not yet
// taken, then named after the code the repository gave it. Should that name
// be taken already (a list named so by hand), the list keeps its first name,
// which is unique too.
std::optional<std::string> newUserAcl(hf::Authorization& authorization, const std::vector<hf::AclRule>& rules)
{
    for (int attempt = 0; attempt < kUserAclAttempts; ++attempt) {
        char name[33] = {};
        std::snprintf(name, sizeof name, "%s%08X", kUserAclPrefix,
                      static_cast<unsigned>(vyxutil_utlGenerateRandomNumber(0, 0xFFFFFFFFu)));
        if (authorization.acl(name))
            continue;
        const std::int64_t code = authorization.addAcl({0, name, kUserAclDescription, rules});
        const std::string final = kUserAclPrefix + std::to_string(code);
        if (authorization.acl(final)) {
            plat::tracef(traceLog(), plat::kTraceDetail, "ACL name %s is taken; keeping %s", final.c_str(), name);
            return std::string(name);
        }
        authorization.updateAcl({code, final, kUserAclDescription, rules});
        return final;
    }
    return std::nullopt;
}

void setItemAcl(const hf::ItemPtr& item, const std::string& name)
{
    item->setProperty(hf::kAclCodeProperty, hf::Value::text(name));
    item->update();
}

// ---- Links to a document being deleted ----------------------------------------------------

// The compound-document list search that finds the links naming a document
// as child: search kind 12, result kind 20, object kind 4, at most 2000
// results; the node is copied over the search flags and the view area, and
// the search's settings follow the copy (direction first, 1: the parents).
constexpr LONG kCpDocSearchKind = 12;
constexpr LONG kCpDocResultKind = 20;
constexpr DWORD kCpDocSearchMaximum = 2000;
constexpr std::size_t kSearchNodeCopy = offsetof(SearchHead, lSearchMode);
constexpr std::size_t kSearchCpDocDirection = kSearchNodeCopy + sizeof(CpDoc);
constexpr LONG kCpDocDirectionParents = 1;
constexpr DWORD kCpDocFilterEveryRelation = 1u << 4;
static_assert(kSearchCpDocDirection + sizeof(LONG) + sizeof(CpDocFilter) <= sizeof(VyxSearch));

template <class T>
void putAt(VyxSearch* search, std::size_t offset, T value)
{
    std::memcpy(reinterpret_cast<BYTE*>(search) + offset, &value, sizeof value);
}

void prepareCpDocParentSearch(VyxSearch* search, const CpDoc* node)
{
    vyxdmobj_ObjectInitialize(asDmObj(search), vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr);
    SearchHead* head = searchHead(asDmObj(search));
    head->lSearchKind = kCpDocSearchKind;
    head->lResultKind = kCpDocResultKind;
    head->lObjType = vyxDmObjTypeCpDocLink;
    head->dwMaxResults = kCpDocSearchMaximum;
    std::memcpy(reinterpret_cast<BYTE*>(search) + kSearchNodeCopy, node, sizeof(CpDoc));
    putAt(search, kSearchCpDocDirection, kCpDocDirectionParents);
    // The filter that follows the direction lets links of every relation through.
    putAt(search, kSearchCpDocDirection + offsetof(CpDocFilter, dwFlags), kCpDocFilterEveryRelation);
}

// Removes every compound-document link whose child is the document; the
// search and the removals run on the administrator connection when it can be
// had (the caller has tested the user's right to delete the document).
void removeLinksTo(DocCmd* command, HfConnection* connection)
{
    HfConnection* worker = SUCCEEDED(vyxobjhf_GetAdminSession(connection)) ? connection->adminConnection : connection;
    auto search = std::make_unique<VyxSearch>();
    auto node = std::make_unique<CpDoc>();
    vyxdmobj_ObjectInitialize(asDmObj(node.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink, nullptr);
    node->child = command->docId;
    prepareCpDocParentSearch(search.get(), node.get());
    const HRESULT hr = vyxsearchhf_CpDocListSearchExec(asDmObj(search.get()), asDmObj(node.get()), worker);
    const DWORD count = vyxutil_utlVyxListHeldCount(&node->children, sizeof(CpDoc));
    if (FAILED(hr))
        OBJHF_FAIL("Error searching for cpdoc list");
    else if (count == 0)
        plat::traceDetail(traceLog(), "Nothing in cpdoc list");
    for (DWORD i = 0; i < count; ++i)
        vyxobjhf_CpDocLinkObjDeleteInternal(
            static_cast<DmObj*>(vyxutil_utlVyxListItem(&node->children, i, sizeof(CpDoc))), worker);
    vyxdmobj_ObjectFree(asDmObj(node.get()));
}

// ---- Passwords --------------------------------------------------------------------------------

// A decrypted password, wiped when it goes.
class ClearPassword {
public:
    explicit ClearPassword(const char* encrypted)
    {
        DWORD size = sizeof text_;
        ok_ = encrypted && *encrypted && vyxutil_utlStringDecrypt(text_, &size, encrypted, nullptr, 0) && size > 0;
        text_[sizeof text_ - 1] = '\0';
        if (!ok_)
            wipe();
    }
    ~ClearPassword() { wipe(); }
    ClearPassword(const ClearPassword&) = delete;
    ClearPassword& operator=(const ClearPassword&) = delete;
    bool ok() const { return ok_; }
    const char* text() const { return text_; }

private:
    void wipe()
    {
        volatile char* p = text_;
        for (std::size_t i = 0; i < sizeof text_; ++i)
            p[i] = 0;
    }
    char text_[kPasswordSize] = {};
    bool ok_ = false;
};

}  // namespace

HRESULT objhf::findDocumentItem(hf::ItemPtr* item, const char* itemId, const char* versionId, DocCmd* command,
                                HfConnection* connection, bool* fresh)
{
    HRESULT hr = documentByIds(item, itemId, versionId, BOOL{1}, commandErrorBlock(command), connection, fresh);
    if (FAILED(hr) || !*item) {
        OBJHF_FAIL("Error getting document");
        // A document deleted since the caller listed it (by another user,
        // say) is refused in words, where a bare code told the person
        // nothing.
        hf::ItemPtr stored;
        if (command && documentIfStored(&stored, itemId, "", connection) == S_FALSE)
            vyxobjhf_FillOutHFVyxError(nullptr, commandErrorBlock(command),
                                       "The document is no longer in the library. Refresh the list.");
        return FAILED(hr) ? hr : E_FAIL;
    }
    return S_OK;
}

// ---- Delete -----------------------------------------------------------------------------------

HRESULT vyxdocumenthf_docCmdDelete(DocCmd* command, HfConnection* connection)
{
    Operation op(connection, "vyxdocumenthf_docCmdDelete");
    if (!command || !connection)
        return op.finish(E_INVALIDARG);
    const HRESULT hr = OBJHF_DOC_STEP(command, connection, [&]() -> HRESULT {
        hf::ItemPtr item;
        HRESULT found = documentWithRight(&item, kPrivilegeItemDelete, "The user may not delete this document",
                                          command, connection);
        if (FAILED(found))
            return found;
        try {
            item->del();
            return S_OK;
        } catch (const hf::Exception& e) {
            HRESULT refused = E_FAIL;
            vyxobjhf_HandleException(&refused, commandErrorBlock(command), e, connection, kModule, __LINE__);
            if (e.errorId() != hf::kErrReferenced)
                return refused;
        }
        // Links of compound documents still name it: remove them, then delete again.
        std::memset(command->errorDesc, 0, sizeof command->errorDesc);
        removeLinksTo(command, connection);
        item->del();
        return S_OK;
    });
    vyxobjhf_ConnectionCachedYrDdoFree(connection);
    return op.finish(hr);
}

// ---- Security ---------------------------------------------------------------------------------

HRESULT vyxdocumenthf_docCmdGetSecurity(DocCmd* command, HfConnection* connection)
{
    Operation op(connection, "vyxdocumenthf_docCmdGetSecurity");
    if (!command || !connection || !command->pSecurity.get())
        return op.finish(E_INVALIDARG);
    utlVyxList* security = command->pSecurity.get();
    vyxdmobj_SecurityListFree(security);
    return op.finish(OBJHF_DOC_STEP(command, connection, [&]() -> HRESULT {
        hf::ItemPtr item;
        HRESULT hr = documentWithRight(&item, kPrivilegeItemRead, "The user may not read this document", command,
                                       connection);
        if (FAILED(hr))
            return hr;
        HfConnection* worker =
            SUCCEEDED(vyxobjhf_GetAdminSession(connection)) ? connection->adminConnection : connection;
        const std::string aclName = itemAclName(item, worker);
        if (aclName.empty()) {
            plat::traceDetail(traceLog(), "The document names no ACL");
            return S_OK;
        }
        const bool expand = command->args.lCmdFlags & 1;
        if (!vyxdocumenthf_AclIsDynamicVyx(aclName.c_str()) && !vyxdocumenthf_AclIsQANUserACL(aclName.c_str()) &&
            !expand) {
            AccessEntry entry{};
            vyxutil_utlSafeStrcpy(entry.achName, kAclEntryNameSize, aclName.c_str());
            entry.dwAccess = kEntryNamedAcl;
            return vyxdmobj_SecurityListAddObject(security, &entry);
        }
        plat::traceDetail(traceLog(), "Get ACL contents");
        auto search = std::make_unique<VyxSearch>();
        vyxdmobj_ObjectInitialize(asDmObj(search.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr);
        search->lSearchType = 21;
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(search.get()) + kNameListParameters + kAclName,
                              kAclEntryNameSize, aclName.c_str());
        vyxobjhf_AclPrivSetListReadInternal(asDmObj(search.get()), security, worker);
        vyxdmobj_ObjectFree(asDmObj(search.get()));
        return S_OK;
    }));
}

HRESULT vyxdocumenthf_DocumentSetSecurity(const hf::ItemPtr& item, utlVyxList* securityList, VyxErrorBlock* error,
                                          HfConnection* connection)
{
    Operation op(connection, "vyxdocumenthf_DocumentSetSecurity");
    const std::vector<Entry> entries = entriesOf(securityList);
    if (entries.empty()) {
        plat::traceDetail(traceLog(), "Treat empty security list as success");
        return op.finish(S_OK);
    }
    hf::Connection* repository = datastoreOf(connection);
    if (!item || !repository) {
        OBJHF_FAIL("Error getting datastore def");
        return op.finish(E_FAIL);
    }
    return op.finish(guarded(connection, __LINE__, [&]() -> HRESULT {
        try {
            auto authorization = repository->authorization();
            const std::string oldAcl = itemAclName(item, connection);
            if (entries.front().kind == kEntryNamedAcl) {   // the other entries do not count
                setItemAcl(item, entries.front().name);
                if (vyxdocumenthf_AclIsDynamicVyx(oldAcl.c_str())) {
                    try {
                        authorization.deleteAcl(oldAcl);
                    } catch (const hf::Exception&) {
                        plat::traceDetail(traceLog(), "Ignore errors");
                    }
                }
                return S_OK;
            }
            // Every entry must apply: a list that grants less, or other,
            // than it says is not set at all.
            std::vector<hf::AclRule> rules;
            std::string refused;
            for (const auto& e : entries) {
                std::string why;
                if (auto rule = ruleOf(e, *repository, &why))
                    rules.push_back(*rule);
                else
                    refused += (refused.empty() ? "" : "; ") + e.name + " (" + why + ")";
            }
            if (!refused.empty()) {
                const std::string text = "Security entries that cannot be applied: " + refused;
                HRESULT hr = E_FAIL;
                vyxobjhf_FillOutHFVyxError(&hr, error, text.c_str());
                return hr;
            }
            std::optional<std::string> acl = sharedUserAcl(authorization, rules);
            if (!acl)
                acl = newUserAcl(authorization, rules);
            if (!acl) {
                OBJHF_FAIL("No free name for a new ACL");
                return E_FAIL;
            }
            setItemAcl(item, *acl);
            plat::traceDetail(traceLog(), "Cleanup");
            return S_OK;
        } catch (const hf::Exception& e) {
            HRESULT hr = E_FAIL;
            vyxobjhf_HandleException(&hr, error, e, connection, kModule, __LINE__);
            return hr;
        }
    }));
}

HRESULT vyxdocumenthf_docCmdSetSecurity(DocCmd* command, HfConnection* connection)
{
    Operation op(connection, "vyxdocumenthf_docCmdSetSecurity");
    if (!command || !connection)
        return op.finish(E_INVALIDARG);
    utlVyxList* security = command->pSecurity.get();
    if (!security || vyxutil_utlVyxListHeldCount(security, sizeof(AccessEntry)) == 0) {
        OBJHF_FAIL("Security list is NULL or empty");
        return op.finish(E_INVALIDARG);
    }
    return op.finish(OBJHF_DOC_STEP(command, connection, [&]() -> HRESULT {
        hf::ItemPtr item;
        HRESULT hr = findDocument(&item, command, connection);
        if (FAILED(hr))
            return hr;
        item->retrieve(hf::kRetrieveAttributes);
        ItemCheckOut checkOut(item);
        hr = vyxdocumenthf_DocumentSetSecurity(item, security, commandErrorBlock(command), connection);
        if (FAILED(hr))
            OBJHF_FAIL("Error setting security");
        return hr;
    }));
}

// ---- Password ---------------------------------------------------------------------------------

HRESULT vyxdocumenthf_docCmdChangePassword(DocCmd* command, HfConnection* connection)
{
    Operation op(connection, "vyxdocumenthf_docCmdChangePassword");
    hf::Connection* repository = datastoreOf(connection);
    if (!command || !repository)
        return op.finish(E_INVALIDARG);
    return op.finish(OBJHF_DOC_STEP(command, connection, [&]() -> HRESULT {
        const ClearPassword newPassword(command->args.achNewPassword);
        const ClearPassword oldPassword(command->args.achOldPassword);
        if (!newPassword.ok() || !oldPassword.ok()) {
            OBJHF_FAIL("Error decrypting password");
            return E_INVALIDARG;
        }
        // The old password is always tested: a session left open is no
        // licence to change its user's password.
        repository->users().changePassword(repository->userName(), oldPassword.text(), newPassword.text());
        return S_OK;
    }));
}

// ---- Version history --------------------------------------------------------------------------

HRESULT vyxdocumenthf_docCmdVersionHistory(utlVyxList* result, DocCmd* command, HfConnection* connection)
{
    Operation op(connection, "vyxdocumenthf_docCmdVersionHistory");
    hf::Connection* repository = datastoreOf(connection);
    if (!result || !command || !repository)
        return op.finish(E_INVALIDARG);
    vyxdmobj_DocIdListFree(result);
    return op.finish(OBJHF_DOC_STEP(command, connection, [&]() -> HRESULT {
        const std::string query = "/* [@ITEMID = " + hfQueryLiteral(command->docId.id.holdfast.achItemId) + "]";
        const hf::QueryOptions options{{"RETRIEVE_OPTION", hf::Value::longInt(hf::kRetrieveContent)},
                                       {"End", hf::Value::longInt(0)}};
        const std::vector<hf::ItemPtr> versions = repository->evaluate(query, hf::kQueryLanguage, options);
        if (versions.empty()) {
            OBJHF_FAIL("No results returned");
            return E_FAIL;
        }
        const std::size_t wanted = static_cast<std::size_t>(std::max<LONG>(command->args.lCmdFlags, 0));
        std::vector<DocId> ids;
        for (const auto& version : versions) {
            if (ids.size() >= wanted)
                break;
            DocId id{};
            id.lLibType = vyxLibTypeHoldfastMgr;
            if (SUCCEEDED(vyxdocumenthf_DocumentUpdateVyxDocId(&id, version)))
                ids.push_back(id);
        }
        if (!ids.empty()) {
            if (FAILED(vyxdmobj_DocIdListCreate(result, static_cast<DWORD>(ids.size())))) {
                OBJHF_FAIL("Error creating document ID list");
                return E_FAIL;
            }
            std::memcpy(result->pArray.get(), ids.data(), ids.size() * sizeof(DocId));
        }
        plat::tracef(traceLog(), plat::kTraceData, "Number of docs: %d", static_cast<int>(ids.size()));
        return S_OK;
    }));
}
