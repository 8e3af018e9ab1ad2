// server/repository/brixom/objp/cpdocsearch.cpp — the compound-document
// link tree of a node: the links below the node's parent document (or those
// that use its child document), searched over the "VYX_REL" custom objects,
// filtered, each document once, and followed down level by level.

#include "server/repository/brixom/objp/objpsearch.h"

#include "core/objects/compound/cpdoctree.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/docid.h"
#include "core/util/safestring.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace objp {

namespace {

// The settings of a compound-document list search, after the copy of the
// node that the search record carries from its mode word on; the link
// filter shares the same bytes from its own start.
struct CdSettings {
    LONG lDirection;   // 0: the links below the node's parent document
    LONG lUnused;
    LONG lRepeat;      // 1: no check against documents already in the tree
    LONG lVersions;    // 1: keep every version of a document
    LONG lRemoved;     // 1: keep links whose sequence number is negative
};
constexpr std::size_t kCdNodeCopy = offsetof(SearchHead, lSearchMode);
constexpr std::size_t kCdSettings = kCdNodeCopy + sizeof(CpDoc);
static_assert(kCdSettings == 7748);
static_assert(offsetof(CpDocFilter, lFilterByCmd) == sizeof(CdSettings));
constexpr DWORD kCdFirstLevelOnly = 0x3;
// Below this depth a tree is not searched further: a document that keeps
// referring to itself must not run away.
constexpr int kCdMaxDepth = 64;
constexpr std::size_t kCdTextSize = 10001;

const CpDocFilter* cdFilter(DmObj* search)
{
    return reinterpret_cast<const CpDocFilter*>(reinterpret_cast<const BYTE*>(search) + kCdSettings);
}
const CdSettings* cdSettings(DmObj* search)
{
    return reinterpret_cast<const CdSettings*>(reinterpret_cast<const BYTE*>(search) + kCdSettings);
}

// One row (key, String4, String1, String2, String3, String5, Text1) into a link.
HRESULT cdLinkFromRow(CpDoc* link, const plat::Variant& rows, LONG row)
{
    DataObjPtr data = newDataObj();
    if (!data)
        return E_OUTOFMEMORY;
    auto* form = reinterpret_cast<DataObjCpDoc*>(data.get());
    form->hdr.objType = vyxDmObjTypeCpDocLink;
    form->hdr.libType = vyxLibTypeBrixomDS;
    vyxutil_utlSafeStrcpy(form->achTypeName, sizeof form->achTypeName, "VYX_REL");
    vyxutil_utlSafeStrcpy(form->achKey, sizeof form->achKey, searchRowText(rows, 0, row).c_str());
    vyxutil_utlSafeStrcpy(form->achParent, sizeof form->achParent, searchRowText(rows, 1, row).c_str());
    vyxutil_utlSafeStrcpy(form->achChild, sizeof form->achChild, searchRowText(rows, 2, row).c_str());
    form->lCommandId = std::atol(searchRowText(rows, 3, row).c_str());
    form->lRelationFromFlag = std::atol(searchRowText(rows, 4, row).c_str());
    form->lSequence = std::atol(searchRowText(rows, 5, row).c_str());
    const std::string text = searchRowText(rows, 6, row);
    vyxutil_utlSafeStrcpy(form->achText, kCdTextSize, text.c_str());
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(link), vyxLibTypeBrixomDS, vyxDmObjTypeCpDocLink, nullptr);
    return vyxdataobj_DmObjFromDataObj(reinterpret_cast<DmObj*>(link), data.get(), vyxLibTypeBrixomDS);
}

// Whether the link joins the node's list; may instead keep the later
// version in an entry that names the same document.
bool cdJoins(CpDoc* node, CpDoc* root, CpDoc* link, bool children, const CdSettings* settings)
{
    if (link->lRelationFromFlag != 0)
        return true;
    DocId& linked = children ? link->child : link->parent;
    if (settings->lVersions != 1) {
        for (DWORD i = 0; i < cpDocChildCount(node); ++i) {
            DocId& known = children ? cpDocChild(node, i)->child : cpDocChild(node, i)->parent;
            if (vyxdmobj_IfDocIdsAreSameGetLatestVersion(&known, &known, &linked))
                return false;
        }
    }
    if (settings->lRepeat != 1) {
        if (children && node != root && vyxdmobj_DocIdsAreSame(&node->parent, &link->child) &&
            vyxdmobj_DocIdsAreSame(&node->child, &link->parent))
            return false;
        if (vyxdmobj_CpDocIsAlreadyNodeInTree(&linked, root))
            return false;
    }
    return true;
}

HRESULT cdSearch(DmObj* search, CpDoc* node, CpDoc* root, int depth, ObjpContext* context)
{
    Operation op(context, "vyxsearchp_CpDocListSearchExecInternal");
    CpDoc* copy = reinterpret_cast<CpDoc*>(reinterpret_cast<BYTE*>(search) + kCdNodeCopy);
    std::memcpy(static_cast<void*>(copy), node, offsetof(CpDoc, children));
    copy->hdr.objType = vyxDmObjTypeCpDocLink;
    copy->hdr.libType = vyxLibTypeBrixomDS;
    const CdSettings* settings = cdSettings(search);
    const bool children = settings->lDirection == 0;
    char key[kDataObjNameSize] = {};
    vyxdataobj_DataObjBuildKeyFromDmObj(key, reinterpret_cast<DmObj*>(copy), 0, vyxDmObjTypeCpDocLink,
                                        kDataObjKeyLetter, children ? vyxDataObjKeyPattern : vyxDataObjKeyPartial);
    if (!key[0])
        return op.finish(S_OK);
    SearchHead* head = objhf::searchHead(search);
    head->lObjType = vyxDmObjTypeCpDocLink;
    std::memset(head->achObjTypeName, 0, sizeof head->achObjTypeName);
    SearchQuery query;
    vyxobjp_CfgSearchBaseQuery(&query, search);
    if (children)
        addCriterion(&query, "brxCustObjKey", "like", key);
    else
        addCriterion(&query, "brxCustObjString1", "like", key);
    for (const char* field : {"brxCustObjString4", "brxCustObjString1", "brxCustObjString2", "brxCustObjString3",
                              "brxCustObjString5", "brxCustObjText1"})
        query.fields.push_back(field);
    query.sort.emplace_back("brxDateAdded", false);
    SearchPaging paging;
    plat::Variant rows;
    HRESULT hr = vyxsearchp_AdoQueryExec(&rows, &paging, query, context, "vyxsearchp_CpDocListSearchExecInternal");
    if (FAILED(hr))
        return op.finish(hr);
    const LONG count = searchRowCount(rows);
    std::vector<BYTE> bytes(kDmObjLargestSize);
    CpDoc* link = reinterpret_cast<CpDoc*>(bytes.data());
    for (LONG r = 0; r < count; ++r) {
        const bool read = SUCCEEDED(cdLinkFromRow(link, rows, r));
        const bool kept = read && (link->lSequence >= 0 || settings->lRemoved == 1) &&
                          vyxdmobj_CpDocFilterApplyAllFilters(link, cdFilter(search)) == 1 &&
                          cdJoins(node, root, link, children, settings);
        if (kept)
            vyxdmobj_CpDocListAddObject(&node->children, reinterpret_cast<DmObj*>(link));
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(link));
    }
    head->lReturned = static_cast<LONG>(cpDocChildCount(node));
    if (!(cdFilter(search)->dwDepthMode & kCdFirstLevelOnly) && depth < kCdMaxDepth) {
        cpDocSearchEachEntry(
            node, children, [&](const DocId& next) { return node != root && cpDocSearchedInTree(next, root, children); },
            [&](CpDoc* entry) {
                cdSearch(search, entry, root, depth + 1, context);   // a failure below leaves that branch as it is
                return S_OK;
            });
    }
    return op.finish(S_OK);
}

}  // namespace

}  // namespace objp

using namespace objp;

HRESULT vyxsearchp_CpDocListSearchExec(DmObj* search, DmObj* node, ObjpContext* context)
{
    if (!search || !node || !context || !context->library)
        return E_INVALIDARG;
    CpDoc* tree = reinterpret_cast<CpDoc*>(node);
    return OBJP_GUARDED([&] { return cdSearch(search, tree, tree, 0, context); });
}

HRESULT vyxobjp_CpDocListSearch(DmObj* search, DmObj* node, ObjpContext* context)
{
    return vyxsearchp_CpDocListSearchExec(search, node, context);
}
