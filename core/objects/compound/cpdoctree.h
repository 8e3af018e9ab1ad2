// core/objects/compound/cpdoctree.h — compound-document trees: which child
// documents take part in a command (by relation type, command and operation
// flag), the ids to process, and the order of the nodes of one level.
//
// A tree is a compound-document node (CpDoc, kind 4) whose child list holds
// nodes of the same kind. The filter settings are a block of the command's
// action configuration; the caller passes a pointer to it.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/docid.h"

// The fields of the filter settings that the tree operations read.
struct CpDocFilter {
    BYTE reserved1[20];
    LONG lFilterByCmd;             // 1: filter by command too
    LONG lCmdId;                   // the command to filter by
    char achRelationType[260];     // empty: every relation type
    DWORD dwFlags;                 // kCpDocFilter… bits
    BYTE reserved2[4];
    DWORD dwDepthMode;             // bits 0 and 1: 1 = count direct children only
    BYTE reserved3[4];
    LONG lNumber;                  // under command 6: number to match (0: none)
    char achText[257];             // under command 6: text to match
};
static_assert(offsetof(CpDocFilter, lFilterByCmd) == 20);
static_assert(offsetof(CpDocFilter, lCmdId) == 24);
static_assert(offsetof(CpDocFilter, achRelationType) == 28);
static_assert(offsetof(CpDocFilter, dwFlags) == 288);
static_assert(offsetof(CpDocFilter, dwDepthMode) == 296);
static_assert(offsetof(CpDocFilter, lNumber) == 304);
static_assert(offsetof(CpDocFilter, achText) == 308);

// The children of a node: their number, and the child at an index (null past the end).
inline DWORD cpDocChildCount(const CpDoc* node) noexcept
{
    return vyxutil_utlVyxListHeldCount(&node->children, sizeof(CpDoc));
}
inline CpDoc* cpDocChild(const CpDoc* node, DWORD i) noexcept
{
    return static_cast<CpDoc*>(vyxutil_utlVyxListItem(&node->children, i, sizeof(CpDoc)));
}

// 1 when the node takes part by its relation type and its command, else 0.
QAN_EXPORT_C LONG vyxdmobj_CpDocFilterByRelType(const CpDoc* node, const CpDocFilter* filter);
// 1 when the link allows the filter's command (or the filter does not filter
// by command), else 0.
QAN_EXPORT_C LONG vyxdmobj_CpDocFilterByCmdId(const CpDoc* node, const CpDocFilter* filter);
QAN_EXPORT_C LONG vyxdmobj_CpDocFilterApplyAllFilters(const CpDoc* node, const CpDocFilter* filter);

// Adds to *counter the node (when countThis is 1) and the children the
// relation filter accepts: direct children only in depth mode 1, else the
// whole tree below.
QAN_EXPORT_C void vyxdmobj_CpDocGetNumberByRelType(LONG* counter, const CpDoc* node, const CpDocFilter* filter,
                                                   LONG countThis);
// Adds to *counter the node and every descendant whose operation flag is flag.
QAN_EXPORT_C void vyxdmobj_CpDocGetNumberByOpFlag(LONG* counter, const CpDoc* node, LONG flag);
// Every descendant (not the root) that the relation filter accepts gets the flag.
QAN_EXPORT_C void vyxdmobj_CpDocSetCpDocOpFlag(CpDoc* tree, const CpDocFilter* filter, LONG flag);
// Every descendant gets operation flag 1 when its link asks for check-out, else 2.
QAN_EXPORT_C void vyxdmobj_CpDocSetCpDocOpFlagByLinkCheckoutFlag(CpDoc* tree);
// Appends to out's child list a copy (without children) of every descendant
// that the relation filter accepts and whose operation flag is flag.
QAN_EXPORT_C HRESULT vyxdmobj_BuildCpDocSetFromSearchAndOpFlag(CpDoc* out, const CpDoc* tree,
                                                               const CpDocFilter* filter, LONG flag);
// Adds the child document id of the root and of every descendant that all
// filters accept and whose id is not empty, depth first.
QAN_EXPORT_C HRESULT vyxdmobj_CpDocGetDocIdListByFilter(utlVyxList* docIds, const CpDoc* tree,
                                                        const CpDocFilter* filter);
// The same for the nodes whose operation flag is flag (0: every node).
QAN_EXPORT_C HRESULT vyxdmobj_CpDocGetDocIdListByCpDocOpFilter(utlVyxList* docIds, const CpDoc* tree, LONG flag);
// A list search of links, level by level. The links of a node are read by
// its searched document: its parent in the children direction, its child in
// the parent direction. An entry brings the other side into the tree: its
// child, whose children are the next level, or its parent, the user whose
// users are.
inline DocId& cpDocSearchedId(CpDoc& node, bool children) noexcept { return children ? node.parent : node.child; }
inline const DocId& cpDocSearchedId(const CpDoc& node, bool children) noexcept
{
    return children ? node.parent : node.child;
}
inline const DocId& cpDocBroughtId(const CpDoc& entry, bool children) noexcept
{
    return children ? entry.child : entry.parent;
}
// Whether the id is the searched document of a node of the tree.
inline bool cpDocSearchedInTree(const DocId& id, const CpDoc* tree, bool children)
{
    if (vyxdmobj_DocIdsAreSame(&id, &cpDocSearchedId(*tree, children)))
        return true;
    for (DWORD i = 0; i < cpDocChildCount(tree); ++i)
        if (cpDocSearchedInTree(id, cpDocChild(tree, i), children))
            return true;
    return false;
}
// Searches below each entry of the node in turn for the document it brings
// into the tree, which stands in the entry for its searched document while
// below(entry) runs and is put back after. An entry with the stop flag, or
// one whose document skip(id) refuses, is not followed; put(entry, id) sets
// the searched document. The first failure below stops the walk.
template <class Skip, class Put, class Below>
HRESULT cpDocSearchEachEntry(CpDoc* node, bool children, Skip skip, Put put, Below below)
{
    for (DWORD i = 0; i < cpDocChildCount(node); ++i) {
        CpDoc* entry = cpDocChild(node, i);
        const DocId next = cpDocBroughtId(*entry, children);
        if (entry->lRelationFromFlag != 0 || skip(next))
            continue;
        const DocId kept = cpDocSearchedId(*entry, children);
        put(*entry, next);
        const HRESULT hr = below(entry);
        put(*cpDocChild(node, i), kept);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}
// The same, where the searched document is set in the entry alone.
template <class Skip, class Below>
HRESULT cpDocSearchEachEntry(CpDoc* node, bool children, Skip skip, Below below)
{
    return cpDocSearchEachEntry(node, children, skip,
                                [children](CpDoc& entry, const DocId& id) { cpDocSearchedId(entry, children) = id; },
                                below);
}
// 1 when the id is the parent or child id of a node of the tree, else 0.
QAN_EXPORT_C LONG vyxdmobj_CpDocIsAlreadyNodeInTree(const DocId* id, const CpDoc* tree);
// 1 when the id is the parent id of a node of the tree, else 0.
QAN_EXPORT_C LONG vyxdmobj_CpDocIsAlreadyParentNodeInTree(const DocId* id, const CpDoc* tree);
// Adds to the root's children a node that downloads one file of the library
// to the local path: the path and its file name in the node's process text,
// the name as the child id's file name, the folder (with its separator) as
// the folder of copies, operation 2. E_INVALIDARG without root or path.
QAN_EXPORT_C HRESULT vyxdmobj_CpDocAddDownloadNode(CpDoc* root, const char* localPath);
// 1 when a node taking part (operation flag 1 or 2) sets its own download
// folder for the command (11 and 12, 13 and 14, or 42), else 0.
QAN_EXPORT_C LONG vyxdmobj_CpDocIsThereUniqueDownloadDirectorySpecified(const CpDoc* node, LONG cmdId);
// Each node of the tree whose child document carries the item id of a node
// of the process tree takes over that node's child document id and process
// text; the last match stands. S_OK.
QAN_EXPORT_C HRESULT vyxdmobj_CpDocUpdateProcessAndDocIdFromProcessList(CpDoc* tree, const CpDoc* processTree);
// Appends to out copies (without children) of the nodes of the list that
// belong with the node at index (same command; under command 6 the same
// number and text), ordered by sequence number and numbered 1, 2, 3 ...
// S_OK; E_FAIL for a null list or an index outside the list.
QAN_EXPORT_C HRESULT vyxdmobj_CpDocListCreateSequencedCpDocList(utlVyxList* out, const utlVyxList* nodes, DWORD index);
// A new list (head zeroed first) with one id per node: the child document
// id with selector 1, else the parent id. The number of ids.
QAN_EXPORT_C LONG vyxdmobj_DocIdListFromCpDocList(utlVyxList* docIds, const utlVyxList* nodes, LONG selector);
