// server/commands/documents/cpdocs.cpp — the compound-document link layer
// (trace source "QanCdCpDocS"): listing the links of a document, adding,
// retiring and deleting links, moving them to a new version, removing
// orphaned links, the online limit, the single-parent check and the
// compound-status property of the parent.
//
// Lists are searches through the driver; single-link changes are command 16
// through this library's entry. The library type the driver reports steers
// every comparison of item ids.

#include "server/commands/documents/cdlinks.h"

#include "server/commands/documents/checkin.h"
#include "server/commands/documents/docdata.h"
#include "server/commands/utilities/cduts.h"
#include "server/drivers/librarylog.h"
#include "library/lbcmd/vyxlbcmd.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"
#include "core/util/vyxutil.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define CPDOCS_ERROR(text) ::plat::traceError(::cdtws::traceLog(), "QanCdCpDocS", __LINE__, (text))

namespace cdlinks {

namespace {

struct RelationBit {
    LONG relationType;
    DWORD bit;
};
constexpr RelationBit kRelationBits[] = {
    {0, 0x20},   {1, 0x40},     {2, 0x80},     {3, 0x400},   {4, 0x100},   {5, 0x8000},
    {6, 0x10000}, {10, 0x200},  {20, 0x800},   {21, 0x1000}, {25, 0x2000},
};

} // namespace

DWORD childCount(const CpDoc* node) { return vyxutil_utlVyxListHeldCount(&node->children, sizeof(CpDoc)); }
CpDoc* childAt(CpDoc* node, DWORD i)
{
    return static_cast<CpDoc*>(vyxutil_utlVyxListItem(&node->children, i, sizeof(CpDoc)));
}

DWORD relationMaskOf(LONG relationType)
{
    for (const RelationBit& r : kRelationBits)
        if (r.relationType == relationType)
            return r.bit;
    return kMaskAllRelations;
}

LinkFilter makeFilter(LONG direction, DWORD mask, DWORD versionOption, bool keep, bool withRetired)
{
    LinkFilter f{};
    f.lDirection = direction;
    f.lKeepRepeated = keep ? 1 : 0;
    f.lKeepVersions = keep ? 1 : 0;
    f.lWithRetired = withRetired ? 1 : 0;
    f.dwRelationMask = mask;
    f.dwVersionOption = versionOption;
    f.dwDepth = kDepthOneLevel;
    return f;
}

namespace {

template <std::size_t N>
std::string_view textOf(const char (&field)[N])
{
    return std::string_view(field, strnlen(field, N));
}

} // namespace

std::string_view itemIdOf(const DocId& id, LONG libType)
{
    switch (libType) {
    case vyxLibTypeVelcorDoc: return textOf(id.id.velcor.achDocId);
    case vyxLibTypeBrixomDS: return textOf(id.id.brixom.achItemId);
    case vyxLibTypeHoldfastMgr: return textOf(id.id.holdfast.achItemId);
    default: return {};
    }
}

bool sameItem(const DocId& a, const DocId& b, LONG libType)
{
    const std::string_view x = itemIdOf(a, libType), y = itemIdOf(b, libType);
    return !x.empty() && x.size() == y.size() && vyxutil_utlStrnicmp(x.data(), y.data(), x.size()) == 0;
}

void clearVersion(DocId* id, LONG libType)
{
    switch (libType) {
    case vyxLibTypeBrixomDS: std::memset(id->id.brixom.achVersionId, 0, sizeof id->id.brixom.achVersionId); break;
    case vyxLibTypeVelcorDoc:
        std::memset(id->id.velcor.achVersion, 0, sizeof id->id.velcor.achVersion);
        std::memset(id->id.velcor.achDraft, 0, sizeof id->id.velcor.achDraft);
        break;
    case vyxLibTypeHoldfastMgr: std::memset(id->id.holdfast.achVersion, 0, sizeof id->id.holdfast.achVersion); break;
    default: break;
    }
}

Node::Node(IVyxDmsLibrary* driver)
{
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&object_, cdtws::libraryType(driver), vyxDmObjTypeCpDocLink, nullptr)))
        vyxdmobj_ObjectAllocFree(&object_);
}

Node::Node(IVyxDmsLibrary* driver, const CpDoc& from) : Node(driver)
{
    if (!object_)
        return;
    std::memcpy(static_cast<void*>(get()), &from, offsetof(CpDoc, children));
}

Node::~Node() { vyxdmobj_ObjectAllocFree(&object_); }

namespace {

// The command-16 operation codes of a single link.
constexpr LONG kLinkAdd = 1, kLinkRetire = 2, kLinkDelete = 4;

HRESULT runLinkCommandInto(LONG operationCode, const CpDoc& link, IVyxDmsLibrary* driver, VyxErrorBlock* error)
{
    docdata::Command command(driver, 16);
    Node copy(driver, link);
    if (!command || !copy)
        return E_OUTOFMEMORY;
    cdtws::field<LONG>(command.get(), kDmCmdSubCommand) = operationCode;
    command->pCpDoc = plat::Slot<DmObj>::adopt(copy.object());
    const HRESULT hr = VyxDmCmdServerDocIdCmd(command.get(), nullptr, nullptr, driver);
    command->pCpDoc.release();
    if (error)
        std::memcpy(error, command->errorDesc, sizeof *error);
    return hr;
}

} // namespace

HRESULT runLinkCommand(LONG operationCode, const CpDoc& link, IVyxDmsLibrary* driver)
{
    return runLinkCommandInto(operationCode, link, driver, nullptr);
}

} // namespace cdlinks

using namespace cdlinks;

namespace {

// Search record of a link search (kind 77): search kind 12, scope 20, object
// kind 4, at most 2000 links; the node (without children) and then the
// filter are carried in its area from offset 1840.
constexpr LONG kLinkSearchKind = 12;
constexpr LONG kLinkSearchScope = 20;
constexpr DWORD kLinkSearchMaximum = 2000;
constexpr std::size_t kLinkSearchNode = offsetof(VyxSearch, dwCriteriaFlags);
constexpr std::size_t kLinkSearchFilter = kLinkSearchNode + sizeof(CpDoc);
static_assert(kLinkSearchFilter + sizeof(LinkFilter) <= offsetof(VyxSearch, criteria));

// Relation types that the single-parent check passes without looking.
bool exemptFromSingleParent(LONG relation) { return relation == 3 || relation == 20 || relation == 21 || relation == 25; }
// Relation types counted by the compound status.
bool countsAsChild(LONG relation) { return relation == 0 || relation == 1 || relation == 2 || relation == 4 || relation == 5; }

// Compound-status bits.
constexpr long kStatusChildren = 1L << 0, kStatusRedlines = 1L << 1;

// The library configuration's administrator switch.
constexpr DWORD kAdminLoginAllowed = 1u << 0;

using cdtws::AdminSession;
using cdtws::Record;

// Runs an export's body with its library-log lines; nothing thrown leaves it.
template <class Body>
HRESULT exported(IVyxDmsLibrary* driver, const char* name, Body body)
{
    qan::LibraryLogTiming timing(driver, name);
    HRESULT hr = E_FAIL;
    try {
        hr = body();
    } catch (...) {
        CPDOCS_ERROR("ERROR: exception in the compound-document link layer");
        hr = E_FAIL;
    }
    timing.end(hr);
    return hr;
}

// A configuration command (3 add, 5 update, 9 delete) on one link through
// the library; its error block goes to error when given.
HRESULT configureLink(LONG code, const CpDoc& link, IVyxDmsLibrary* driver, VyxErrorBlock* error = nullptr)
{
    Record command(driver, vyxDmObjTypeCfgCmd);
    Node copy(driver, link);
    if (!command.object || !copy)
        return E_OUTOFMEMORY;
    cdtws::field<LONG>(command.object, kCfgCmdOperation) = code;
    const HRESULT hr = vyxlbcmd_cmdProcessServiceCfgCmd(copy.object(), command.as<CfgCmd>(), driver);
    if (FAILED(hr) && error)
        std::memcpy(error, &command.as<CfgCmd>()->errorDesc, sizeof *error);
    return hr;
}

// The links of one side of a document: a node whose parent (children) or
// child (parents) is the document, filled by the search.
HRESULT listLinks(Node& list, const DocId& document, const LinkFilter& filter, IVyxDmsLibrary* driver)
{
    if (!list)
        return E_OUTOFMEMORY;
    if (filter.lDirection == kDirectionChildren) {
        list->parent = document;
        return vyxcdcpdocs_getChildrenList(list.get(), &filter, 0, driver);
    }
    list->child = document;
    return vyxcdcpdocs_getParentsList(list.get(), &filter, 0, driver);
}

// The version number that the online limit sorts by (type 1: the draft).
long versionNumber(const DocId& id, LONG libType)
{
    const std::string text(libType == vyxLibTypeVelcorDoc ? textOf(id.id.velcor.achDraft)
                           : libType == vyxLibTypeBrixomDS ? textOf(id.id.brixom.achVersionId)
                                                           : textOf(id.id.holdfast.achVersion));
    return std::strtol(text.c_str(), nullptr, 10);
}

// Whether the driver says the document exists; a failure of the question is
// taken as "exists", so that nothing is deleted on a guess.
bool documentExists(const DocId& id, IVyxDmsLibrary* driver)
{
    cdtws::DocCommand info(driver, vyxDmDocCmdGetInfo, &id);
    if (!info || FAILED(info.send()))
        return true;
    return (info->args.lCmdFlags & 1) == 0;
}

// Orphan removal on one item; depth bounds the recursion into the other side.
void deleteOrphans(const DocId& item, IVyxDmsLibrary* driver, int depth)
{
    constexpr int kMaxDepth = 16;
    if (depth > kMaxDepth)
        return;
    for (const LONG direction : {kDirectionChildren, kDirectionParents}) {
        Node list(driver);
        LinkFilter filter = makeFilter(direction, kMaskAllRelations, 0, direction == kDirectionChildren, false);
        listLinks(list, item, filter, driver);
        if (!list)
            continue;
        for (DWORD i = 0; i < childCount(list.get()); ++i) {
            CpDoc* link = childAt(list.get(), i);
            // This side is the item itself; the other is followed when it is gone.
            const DocId& near = direction == kDirectionChildren ? link->parent : link->child;
            const DocId& far = direction == kDirectionChildren ? link->child : link->parent;
            if (!documentExists(near, driver)) {
                runLinkCommand(kLinkDelete, *link, driver);
            } else if (linkKind(link) == kLinkDocument && !documentExists(far, driver)) {
                deleteOrphans(far, driver, depth + 1);
                runLinkCommand(kLinkDelete, *link, driver);
            }
        }
    }
}

// Marks the single parents of a tree's children (exempt links and their
// subtrees skipped).
void markSingleParents(CpDoc* node, LONG operationFlag, IVyxDmsLibrary* driver)
{
    for (DWORD i = 0; i < childCount(node); ++i) {
        CpDoc* child = childAt(node, i);
        if (linkKind(child) == kLinkReference || exemptFromSingleParent(relationType(child)))
            continue;
        if (SUCCEEDED(vyxcdcpdocs_verifySingleParentForCpDoc(reinterpret_cast<DmObj*>(child), driver)) &&
            singleParent(child) == 1)
            operation(child) = operationFlag;
        markSingleParents(child, operationFlag, driver);
    }
}

// The child resolved to its latest version: validation by list (53) of the
// id with its version cleared.
void resolveToLatest(CpDoc* node, IVyxDmsLibrary* driver)
{
    constexpr std::size_t kWantVersion = 3828 + 140, kWantFileName = 3828 + 148;
    docdata::Command validate(driver, 53);
    if (!validate)
        return;
    cdtws::field<LONG>(validate.get(), kWantVersion) = 1;
    cdtws::field<LONG>(validate.get(), kWantFileName) = 1;
    utlVyxList ids{};
    DocId id = node->child;
    clearVersion(&id, cdtws::libraryType(driver));
    if (SUCCEEDED(vyxdmobj_DocIdListAddObject(&ids, &id))) {
        vyxcdtws_validateDocIdDataByList(validate.get(), &ids, nullptr, driver);
        node->child = *static_cast<DocId*>(ids.pArray.get());
    }
    vyxdmobj_DocIdListFree(&ids);
}

} // namespace

// ---- Lists -------------------------------------------------------------------------------------

HRESULT vyxcdcpdocs_getList(CpDoc* node, DmCmd* cmd, LONG validate, LONG, IVyxDmsLibrary* driver)
{
    return exported(driver, "vyxcdcpdocs_getList", [&]() -> HRESULT {
        const auto* filter = cmd ? reinterpret_cast<const LinkFilter*>(cmd->pBlock.get()) : nullptr;
        if (!node || !filter)
            return E_FAIL;
        // A set whose document is not named yet is the command's document's.
        DocId& side = filter->lDirection == kDirectionParents ? node->child : node->parent;
        if (docIdEmpty(side))
            side = cdtws::currentDocId(cmd);
        HRESULT hr;
        switch (filter->lDirection) {
        case kDirectionChildren: hr = vyxcdcpdocs_getChildrenList(node, filter, 0, driver); break;
        case kDirectionParents: hr = vyxcdcpdocs_getParentsList(node, filter, 0, driver); break;
        default: return E_FAIL;
        }
        if (SUCCEEDED(hr) && validate == 1)
            vyxcdcpdocs_validateDocIdData(node, filter->lDirection, 0, driver);
        return hr;
    });
}

HRESULT vyxcdcpdocs_getChildrenList(CpDoc* node, const LinkFilter* filter, LONG, IVyxDmsLibrary* driver)
{
    return exported(driver, "vyxcdcpdocs_getChildrenList",
                    [&] { return vyxcdcpdocs_getListInternal(node, filter, 0, driver); });
}

HRESULT vyxcdcpdocs_getParentsList(CpDoc* node, const LinkFilter* filter, LONG, IVyxDmsLibrary* driver)
{
    return exported(driver, "vyxcdcpdocs_getParentsList",
                    [&] { return vyxcdcpdocs_getListInternal(node, filter, 0, driver); });
}

HRESULT vyxcdcpdocs_getListInternal(CpDoc* node, const LinkFilter* filter, LONG, IVyxDmsLibrary* driver)
{
    return exported(driver, "vyxcdcpdocs_getListInternal", [&]() -> HRESULT {
        if (!node || !filter)
            return E_FAIL;
        const LONG libType = cdtws::libraryType(driver);
        DocId* id = filter->lDirection == kDirectionParents ? &node->child : &node->parent;
        if (filter->dwVersionOption & 0x7) {
            // The exact version: an id without one names the current version.
            if (vyxdmobj_DocIdVersionIsEmpty(id)) {
                docdata::Profile profile(driver);
                DocId current = *id;
                if (profile.get() && SUCCEEDED(docdata::runDocumentData(driver, &current, docdata::kDataRead,
                                                                         docdata::kDataProfile | docdata::kDataLatest,
                                                                         profile.slot(), {})))
                    *id = current;
            }
        } else {
            clearVersion(id, libType);
        }
        return vyxcdcpdocs_searchProcess(node, filter, 0, driver);
    });
}

HRESULT vyxcdcpdocs_searchProcess(CpDoc* node, const LinkFilter* filter, LONG, IVyxDmsLibrary* driver)
{
    return exported(driver, "vyxcdcpdocs_searchProcess", [&]() -> HRESULT {
        if (!node || !filter || !driver)
            return E_FAIL;
        Record search(driver, vyxDmObjTypeVyxSearch);
        Node found(driver);
        if (!search.object || !found)
            return E_OUTOFMEMORY;
        VyxSearch* s = search.as<VyxSearch>();
        s->lSearchType = kLinkSearchKind;
        s->lSubType = kLinkSearchScope;
        s->lObjKind = vyxDmObjTypeCpDocLink;
        s->lLimit2 = static_cast<LONG>(kLinkSearchMaximum);
        std::memcpy(&cdtws::field<BYTE>(s, kLinkSearchNode), node, offsetof(CpDoc, children));
        std::memcpy(&cdtws::field<BYTE>(s, kLinkSearchFilter), filter, sizeof *filter);

        plat::Variant searchForm, nodeForm;
        HRESULT hr = vyxdmobj_ObjectWriteToVariant(&searchForm, search.object);
        if (SUCCEEDED(hr))
            hr = vyxdmobj_ObjectWriteToVariant(&nodeForm, reinterpret_cast<DmObj*>(node));
        if (FAILED(hr))
            return hr;
        hr = driver->SearchForObjects(&searchForm, &nodeForm);
        if (FAILED(hr))
            return hr;   // the node stays as it was
        if (FAILED(vyxdmobj_ObjectCreateFromVariant(found.object(), &nodeForm)))
            return E_FAIL;
        // The node takes over what was found, children and all.
        vyxdmobj_CpDocListFree(&node->children);
        std::memcpy(static_cast<void*>(node), found.get(), sizeof(CpDoc));
        found->children = {};
        return S_OK;
    });
}

HRESULT vyxcdcpdocs_validateDocIdData(CpDoc* node, LONG side, LONG reserved, IVyxDmsLibrary* driver)
{
    return exported(driver, "vyxcdcpdocs_validateDocIdData", [&]() -> HRESULT {
        if (!node)
            return S_OK;
        for (DWORD i = 0; i < childCount(node); ++i) {
            CpDoc* link = childAt(node, i);
            DocId& id = side == kDirectionParents ? link->parent : link->child;
            docdata::Profile profile(driver);
            DocId current = id;   // the link keeps its own version
            if (profile.get() &&
                SUCCEEDED(docdata::runDocumentData(driver, &current, docdata::kDataRead,
                                                    docdata::kDataProfile | docdata::kDataLatest |
                                                        docdata::kDataPartialBlank,
                                                    profile.slot(), {}))) {
                vyxcdtws_validateDocIdData(&id, profile.get(), 1, 1, 0, 1, 1, nullptr, driver);
                vyxutil_utlSafeStrcpy(fileName(link), kNodeFileNameSize, id.achFileName);
                checkedOut(link) = (id.dwRowFlags & kDocIdSettingCheckedOut) ? 1 : 0;
            }
            vyxcdcpdocs_validateDocIdData(link, side, reserved, driver);
        }
        return S_OK;
    });
}

// ---- Writing links ------------------------------------------------------------------------------

HRESULT vyxcdcpdocs_addNewCpDocLink(CpDoc* link, CpDoc* existing, LONG cfgCmd, IVyxDmsLibrary* driver)
{
    return exported(driver, "vyxcdcpdocs_addNewCpDocLink", [&]() -> HRESULT {
        if (!link)
            return E_FAIL;
        const LONG libType = cdtws::libraryType(driver);
        Node own(driver);
        CpDoc* list = existing;
        if (!list) {
            LinkFilter filter = makeFilter(kDirectionChildren, relationMaskOf(relationType(link)), kVersionExact,
                                           true, false);
            listLinks(own, link->parent, filter, driver);
            list = own.get();
        }
        // One link from a parent to an item: the earlier ones go.
        for (DWORD i = 0; list && i < childCount(list); ++i)
            if (sameItem(childAt(list, i)->child, link->child, libType))
                runLinkCommand(kLinkDelete, *childAt(list, i), driver);
        const HRESULT hr = configureLink(cfgCmd, *link, driver);
        if (SUCCEEDED(hr) && cfgCmd == 3 && existing) {
            Node added(driver, *link);
            if (added)
                vyxdmobj_CpDocListAddObject(&existing->children, added.object());
        }
        return hr;
    });
}

HRESULT vyxcdcpdocs_updateToNewDocIdVersion(VyxErrorBlock* error, DocId* newId, DocId* oldId, LONG moveChildren,
                                            LONG moveParents, LONG retireOld, IVyxDmsLibrary* driver)
{
    return exported(driver, "vyxcdcpdocs_updateToNewDocIdVersion", [&]() -> HRESULT {
        if (!newId || !oldId)
            return E_FAIL;
        for (const LONG direction : {kDirectionChildren, kDirectionParents}) {
            if ((direction == kDirectionChildren ? moveChildren : moveParents) != 1)
                continue;
            Node list(driver);
            listLinks(list, *oldId, makeFilter(direction, kMaskAllRelations, kVersionExact, true, false), driver);
            for (DWORD i = 0; list && i < childCount(list.get()); ++i) {
                CpDoc* old = childAt(list.get(), i);
                Node moved(driver, *old);
                if (!moved)
                    continue;
                (direction == kDirectionChildren ? moved->parent : moved->child) = *newId;
                runLinkCommand(kLinkAdd, *moved.get(), driver);
                if (retireOld == 1)
                    runLinkCommandInto(kLinkRetire, *old, driver, error);
            }
        }
        return S_OK;
    });
}

HRESULT vyxcdcpdocs_deleteAllCpDocLinksForDocId(DocId* docId, LONG asParent, LONG asChild, IVyxDmsLibrary* driver)
{
    return exported(driver, "vyxcdcpdocs_deleteAllCpDocLinksForDocId", [&]() -> HRESULT {
        if (!docId)
            return E_FAIL;
        for (const LONG direction : {kDirectionChildren, kDirectionParents}) {
            if ((direction == kDirectionChildren ? asParent : asChild) != 1)
                continue;
            Node list(driver);
            listLinks(list, *docId, makeFilter(direction, kMaskAllRelations, 0, true, true), driver);
            for (DWORD i = 0; list && i < childCount(list.get()); ++i)
                runLinkCommand(kLinkDelete, *childAt(list.get(), i), driver);
        }
        return S_OK;
    });
}

HRESULT vyxcdcpdocs_deleteOrphanedLinks(DocId* docId, IVyxDmsLibrary* driver)
{
    return exported(driver, "vyxcdcpdocs_deleteOrphanedLinks", [&]() -> HRESULT {
        if (docId)
            deleteOrphans(*docId, driver, 0);
        return S_OK;
    });
}

HRESULT vyxcdcpdocs_processOnlineLimitLinks(CpDoc* link, IVyxDmsLibrary* driver)
{
    return exported(driver, "vyxcdcpdocs_processOnlineLimitLinks", [&]() -> HRESULT {
        const LONG libType = cdtws::libraryType(driver);
        if (!link || libType == vyxLibTypeHoldfastMgr || !(link->dwFlags & kLinkOnlineLimit))
            return S_OK;
        Node list(driver);
        listLinks(list, link->parent, makeFilter(kDirectionChildren, relationMaskOf(relationType(link)), 0, true, true),
                  driver);
        std::vector<CpDoc*> same;
        for (DWORD i = 0; list && i < childCount(list.get()); ++i) {
            CpDoc* l = childAt(list.get(), i);
            if (!sameItem(l->child, link->child, libType))
                continue;
            if (libType == vyxLibTypeVelcorDoc &&
                (textOf(l->parent.id.velcor.achDraft) == "0" ||
                 textOf(l->parent.id.velcor.achVersion) != textOf(link->parent.id.velcor.achVersion)))
                continue;
            same.push_back(l);
        }
        const std::size_t limit = static_cast<std::size_t>(std::max<LONG>(onlineLimit(link), 0));
        if (same.size() <= limit)
            return S_OK;
        // Newest first: by the parent's version, then by the child's.
        std::stable_sort(same.begin(), same.end(), [&](const CpDoc* a, const CpDoc* b) {
            const long pa = versionNumber(a->parent, libType), pb = versionNumber(b->parent, libType);
            if (pa != pb)
                return pa > pb;
            return versionNumber(a->child, libType) > versionNumber(b->child, libType);
        });
        for (std::size_t i = limit; i < same.size(); ++i)
            runLinkCommand(kLinkDelete, *same[i], driver);
        return S_OK;
    });
}

// ---- Single parents ----------------------------------------------------------------------------

HRESULT vyxcdcpdocs_verifySingleParentForCpDoc(DmObj* object, IVyxDmsLibrary* driver)
{
    return exported(driver, "vyxcdcpdocs_verifySingleParentForCpDoc", [&]() -> HRESULT {
        CpDoc* node = reinterpret_cast<CpDoc*>(object);
        if (!node || linkKind(node) == kLinkReference)
            return E_FAIL;
        if (exemptFromSingleParent(relationType(node)))
            return S_OK;
        singleParent(node) = 0;
        Node parents(driver);
        const HRESULT hr =
            listLinks(parents, node->child, makeFilter(kDirectionParents, kMaskChildren, 0, false, false), driver);
        if (FAILED(hr))
            return hr;
        singleParent(node) = 1;
        const LONG libType = cdtws::libraryType(driver);
        for (DWORD i = 0; i < childCount(parents.get()); ++i)
            if (!sameItem(childAt(parents.get(), i)->parent, node->parent, libType)) {
                singleParent(node) = 0;
                break;
            }
        return hr;
    });
}

HRESULT vyxcdcpdocs_verifySingleParentsForCpDocSet(CpDoc* set, LONG operationFlag, IVyxDmsLibrary* driver)
{
    return exported(driver, "vyxcdcpdocs_verifySingleParentsForCpDocSet", [&]() -> HRESULT {
        if (set)
            markSingleParents(set, operationFlag, driver);
        return S_OK;
    });
}

// ---- A parent's link set -------------------------------------------------------------------------

namespace {

// Whether any child of the set is the child of a stored link, to any version
// of it and from any document; a child that cannot be asked counts as linked.
bool anyChildLinked(CpDoc* set, IVyxDmsLibrary* driver)
{
    for (DWORD i = 0; i < childCount(set); ++i) {
        CpDoc* child = childAt(set, i);
        if (linkKind(child) == kLinkReference || docIdEmpty(child->child))
            return true;
        Node parents(driver);
        if (!parents ||
            FAILED(listLinks(parents, child->child, makeFilter(kDirectionParents, kMaskAllRelations, 0, true, true),
                             driver)) ||
            childCount(parents.get()) > 0)
            return true;
    }
    return false;
}

} // namespace

HRESULT vyxcdcpdocs_cpdocUpdateRelTypeObject(LONG, CpDoc* node, CpDoc* existing, LONG reverseToo,
                                             IVyxDmsLibrary* driver)
{
    return exported(driver, "vyxcdcpdocs_cpdocUpdateRelTypeObject", [&]() -> HRESULT {
        if (!node)
            return E_FAIL;
        if (linkKind(node) != kLinkReference && (docIdEmpty(node->parent) || docIdEmpty(node->child)))
            return S_OK;
        switch (operation(node)) {
        case kOpKeep: break;
        case kOpLatest: resolveToLatest(node, driver); break;
        case kOpRetire: sequence(node) = kSequenceRetired; break;
        default:
            sequence(node) = kSequenceWritten;
            if (relationType(node) == kRelationRedline) {
                vyxcduts_wipverifyCmdAuthorityByDocId(nullptr, &node->parent, 212, 0, driver);
                if (node->parent.dwRowFlags & cdtws::kDocIdLifecycleControl)
                    vyxcdtws_transitionDocId(&node->parent, 1, 212, driver);
            }
            break;
        }
        HRESULT hr = vyxcdcpdocs_addNewCpDocLink(node, existing, 3, driver);
        if (relationType(node) == kRelationMutual && reverseToo == 1) {
            Node reverse(driver, *node);
            if (reverse) {
                std::swap(reverse->parent, reverse->child);
                const HRESULT back = vyxcdcpdocs_addNewCpDocLink(reverse.get(), nullptr, 3, driver);
                if (SUCCEEDED(hr))
                    hr = back;
            }
        }
        if (node->dwFlags & kLinkOnlineLimit)
            vyxcdcpdocs_processOnlineLimitLinks(node, driver);
        return hr;
    });
}

HRESULT vyxcdcpdocs_cpdocUpdateRelTypeObjects(LONG, DmObj* object, LONG mode, IVyxDmsLibrary* driver)
{
    return exported(driver, "vyxcdcpdocs_cpdocUpdateRelTypeObjects", [&]() -> HRESULT {
        CpDoc* parent = reinterpret_cast<CpDoc*>(object);
        if (!parent) {
            CPDOCS_ERROR("ERROR: Function argument 'pCpDocLink' is NULL");
            return E_FAIL;
        }
        if (!driver) {
            CPDOCS_ERROR("ERROR: Function argument 'pIVyxDmsLibrary' is NULL");
            return E_FAIL;
        }
        // The parent's stored links are looked up for the set's children
        // alone: a set without children (a plain check-in) needs no search,
        // and neither does one whose children no document links to yet (the
        // items an import has just made), since only earlier links to them
        // would go. Their own links are found from their side, however many
        // children the parent holds.
        Node current(driver);
        if (childCount(parent) > 0 && anyChildLinked(parent, driver))
            listLinks(current, parent->parent,
                      makeFilter(kDirectionChildren, kMaskAllRelations, kVersionExact, true, false), driver);
        HRESULT hr = E_FAIL;
        for (DWORD i = 0; i < childCount(parent); ++i) {
            CpDoc* child = childAt(parent, i);
            child->parent = parent->parent;
            hr = vyxcdcpdocs_cpdocUpdateRelTypeObject(0, child, current.get(), 1, driver);
        }
        vyxcdcpdocs_cpdocUpdateVyxSettings(parent, mode, driver);
        return hr;
    });
}

HRESULT vyxcdcpdocs_cpdocUpdateVyxSettings(CpDoc* node, LONG mode, IVyxDmsLibrary* driver)
{
    return exported(driver, "vyxcdcpdocs_cpdocUpdateVyxSettings", [&]() -> HRESULT {
        if (!node)
            return S_OK;
        Record cfg(driver, vyxDmObjTypeLibCfg);
        if (!cfg.object || FAILED(vyxcduts_cfgRead(cfg.object, driver, 1)))
            return S_OK;
        const LibCfg* library = cfg.as<LibCfg>();
        char property[sizeof library->properties.achCompoundRelation + 1] = {};
        std::memcpy(property, library->properties.achCompoundRelation, sizeof library->properties.achCompoundRelation);
        if (!property[0])
            return S_OK;

        // Other modes count the links stored for the parent's current version.
        const LONG libType = cdtws::libraryType(driver);
        Node stored(driver);
        CpDoc* counted = node;
        if (mode != 1 && stored) {
            DocId current = node->parent;
            clearVersion(&current, libType);
            listLinks(stored, current, makeFilter(kDirectionChildren, kMaskAllRelations, kVersionExact, true, false),
                      driver);
            for (DWORD i = 0; i < childCount(stored.get()); ++i)
                operation(childAt(stored.get(), i)) = kOpKeep;
            counted = stored.get();
        }
        bool children = false, redlines = false;
        for (DWORD i = 0; i < childCount(counted); ++i) {
            CpDoc* link = childAt(counted, i);
            if (sequence(link) < 0 || operation(link) == kOpRetire)
                continue;
            children = children || countsAsChild(relationType(link));
            redlines = redlines || relationType(link) == kRelationRedline;
        }

        AdminSession admin(library && (library->dwAdminLoginOptions & kAdminLoginAllowed), nullptr, nullptr, driver);
        docdata::Profile profile(driver);
        DocId parent = node->parent;
        if (!profile.get() ||
            FAILED(docdata::runDocumentData(driver, &parent, docdata::kDataRead, docdata::kDataProfile, profile.slot(), {})))
            return S_OK;
        char value[64] = {};
        vyxdmobj_DocProfileGetAttrValue(value, sizeof value, property, profile.get());
        long status = std::strtol(value, nullptr, 10);
        status = children ? (status | kStatusChildren) : (status & ~kStatusChildren);
        status = redlines ? (status | kStatusRedlines) : (status & ~kStatusRedlines);
        std::snprintf(value, sizeof value, "%ld", status);
        vyxdmobj_DocProfileSetAttrValue(value, property, profile.get());
        docdata::runDocumentData(driver, &parent, docdata::kDataWrite, docdata::kDataProfile | docdata::kDataPartialBlank,
                                 profile.slot(), {});
        return S_OK;
    });
}
