// server/repository/velcordoc/cpdocsearch.cpp — the compound-document link
// search: the links below a document (or the links that name it as their
// child) read from the compound-document database's views into a tree, level
// by level.

#include "server/repository/velcordoc/objdinternal.h"

#include "core/objects/compound/cpdoctree.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docid.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace objd {
namespace {

// The search record carries a copy of the node from 1840, then the settings
// and the link filter.
struct LinkSearchSettings {
    LONG lDirection;             // 0: the children of the node's parent document, else its parents
    LONG lUnused;
    LONG lLoops;                 // 1: a document may come back in the tree
    LONG lDuplicates;            // 1: every version of a document is kept
    LONG lIncludeAll;            // 1: links with a negative sequence value too
};
constexpr std::size_t kNodeCopyAt = 1840;
constexpr std::size_t kSettingsAt = kNodeCopyAt + sizeof(CpDoc);
constexpr std::size_t kRowsInPageAt = 1576;
static_assert(offsetof(CpDocFilter, lFilterByCmd) == sizeof(LinkSearchSettings));
static_assert(kSettingsAt + sizeof(CpDocFilter) <= sizeof(VyxSearch));
constexpr DWORD kFirstLevelOnly = 0x3;   // bits 0 and 1 of the filter's depth word
// A tree that keeps referring to itself stops here whatever the switches say.
constexpr int kMaxDepth = 64;

struct LinkSearch {
    DmObj* record;
    const LinkSearchSettings* settings;
    const CpDocFilter* filter;
    bool children;
    Disp view;
    Disp bridge;
    CpDoc* root;
};


// The lookup key of the node: its child part (parents), or the type name,
// character 5 and the pattern of its parent part (children).
std::string nodeKey(CpDoc* node, bool children)
{
    std::vector<BYTE> bytes(sizeof(CpDoc));
    std::memcpy(bytes.data(), static_cast<const void*>(node), offsetof(CpDoc, children));
    auto* copy = reinterpret_cast<DmObj*>(bytes.data());
    copy->hdr.objType = vyxDmObjTypeCpDocLink;
    copy->hdr.libType = vyxLibTypeVelcorDoc;
    char key[kDataObjNameSize] = {};
    vyxdataobj_DataObjBuildKeyFromDmObj(key, copy, 0, vyxDmObjTypeCpDocLink,
                                        kDataObjKeyLetter, children ? vyxDataObjKeyPattern : vyxDataObjKeyPartial);
    if (!children)
        return key;
    char typeName[kDataObjNameSize] = {};
    vyxdataobj_DmObjTypeStringFromDmObjType(typeName, vyxDmObjTypeCpDocLink);
    return std::string(typeName) + kKeyJoin + key;
}

// Whether a link joins the node's list: not a second version of a document
// listed already, and not a way back into the tree.
bool joins(LinkSearch& s, CpDoc* node, CpDoc* link)
{
    if (link->lRelationFromFlag != 0)
        return true;   // the stop flag
    DocId& linked = s.children ? link->child : link->parent;
    if (s.settings->lDuplicates != 1)
        for (DWORD i = 0; i < cpDocChildCount(node); ++i) {
            DocId& known = s.children ? cpDocChild(node, i)->child : cpDocChild(node, i)->parent;
            if (vyxdmobj_IfDocIdsAreSameGetLatestVersion(&known, &known, &linked))
                return false;
        }
    if (s.settings->lLoops != 1) {
        if (s.children && node != s.root && vyxdmobj_DocIdsAreSame(&node->parent, &link->child) &&
            vyxdmobj_DocIdsAreSame(&node->child, &link->parent))
            return false;
        if (vyxdmobj_CpDocIsAlreadyNodeInTree(&linked, s.root))
            return false;
    }
    return true;
}

// One level below the node, then (unless the filter asks for one level)
// every taken link in turn. Single lookups that fail leave the level empty.
void searchLevel(LinkSearch& s, CpDoc* node, int depth)
{
    std::memcpy(reinterpret_cast<BYTE*>(s.record) + kNodeCopyAt, static_cast<const void*>(node),
                offsetof(CpDoc, children));
    std::string key = nodeKey(node, s.children);
    const bool prefix = !key.empty() && key.back() == '%';
    if (prefix)
        key.pop_back();
    Disp keys, documents, document;
    LONG count = 0;
    if (FAILED(callObject(&keys, s.bridge, "newVector")) || FAILED(callVoid(keys, "addElement", args(text(key)))) ||
        FAILED(callObject(&documents, s.view, "getAllDocumentsByKey", args(object(keys), boolean(!prefix)))) ||
        FAILED(callLong(&count, documents, "getCount")) || count <= 0)
        return;
    std::vector<BYTE> bytes(sizeof(CpDoc));
    auto* link = reinterpret_cast<CpDoc*>(bytes.data());
    for (HRESULT hr = callObject(&document, documents, "getFirstDocument"); SUCCEEDED(hr) && document;) {
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(link), vyxLibTypeVelcorDoc, vyxDmObjTypeCpDocLink, nullptr);
        const bool kept = SUCCEEDED(readCpDocLinkDocument(reinterpret_cast<DmObj*>(link), document)) &&
                          (s.settings->lIncludeAll == 1 || link->lSequence >= 0) &&
                          vyxdmobj_CpDocFilterApplyAllFilters(link, s.filter) == 1 && joins(s, node, link);
        if (!kept || FAILED(vyxdmobj_CpDocListAddObject(&node->children, reinterpret_cast<DmObj*>(link))))
            vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(link));
        Disp next;
        hr = callObject(&next, documents, "getNextDocument", args(object(document)));
        document = next;
    }
    const LONG taken = static_cast<LONG>(cpDocChildCount(node));
    std::memcpy(reinterpret_cast<BYTE*>(s.record) + kRowsInPageAt, &taken, sizeof taken);
    if ((s.filter->dwDepthMode & kFirstLevelOnly) || depth >= kMaxDepth)
        return;
    cpDocSearchEachEntry(
        node, s.children, [&](const DocId& next) { return cpDocSearchedInTree(next, s.root, s.children); },
        [&](CpDoc* entry) {
            searchLevel(s, entry, depth + 1);
            return S_OK;
        });
}

}  // namespace

HRESULT cpDocListSearch(DmObj* search, CpDoc* tree, ObjdContext* context)
{
    const auto* bytes = reinterpret_cast<const BYTE*>(search);
    LinkSearch s{search,
                 reinterpret_cast<const LinkSearchSettings*>(bytes + kSettingsAt),
                 reinterpret_cast<const CpDocFilter*>(bytes + kSettingsAt),
                 false, Disp(), held(context->bridge), tree};
    s.children = s.settings->lDirection == 0;
    Disp database;
    HRESULT hr = openDatabase(&database, kObjdCpDocDatabase, context);
    if (FAILED(hr))
        return hr;
    if (FAILED(callObject(&s.view, database, "getView",
                          args(text(s.children ? "VyxCpDocLinkObjectsByKey" : "VyxCpDocLinkObjectsByChildPath")))))
        return S_OK;
    searchLevel(s, tree, 0);
    return S_OK;
}

}  // namespace objd
