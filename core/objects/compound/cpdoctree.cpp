// core/objects/compound/cpdoctree.cpp — filters and operations over
// compound-document trees.

#include "core/objects/compound/cpdoctree.h"

#include "core/objects/session/docid.h"
#include "core/objects/lists/typedlists.h"
#include "core/util/filepath.h"
#include "core/util/safestring.h"
#include "core/util/vyxutil.h"

#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr DWORD bit(int n) { return 1u << n; }

// Node flags word (500).
constexpr DWORD kOwnFolder11 = bit(0), kOwnFolder13 = bit(1), kOwnFolder42 = bit(2), kOwnRelationFlag = bit(6);
// Commands the link allows (504).
constexpr DWORD kAllowsEvery = bit(0), kAllowsCheckout = bit(8);

constexpr DWORD kCpDocSize = sizeof(CpDoc);

const CpDoc* childAt(const CpDoc* node, DWORD i)
{
    return static_cast<const CpDoc*>(vyxutil_utlVyxListItem(&node->children, i, kCpDocSize));
}
CpDoc* childAt(CpDoc* node, DWORD i)
{
    return static_cast<CpDoc*>(vyxutil_utlVyxListItem(&node->children, i, kCpDocSize));
}
DWORD childCount(const CpDoc* node) { return vyxutil_utlVyxListHeldCount(&node->children, kCpDocSize); }

// Visits every node below node, depth first (the node itself when withRoot).
template <class Node, class Visit>
void forEachNode(Node* node, bool withRoot, const Visit& visit)
{
    if (withRoot)
        visit(node);
    for (DWORD i = 0; i < childCount(node); ++i)
        forEachNode(childAt(node, i), true, visit);
}

template <std::size_t N>
std::string_view textOf(const char (&field)[N])
{
    return std::string_view(field, strnlen(field, N));
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && vyxutil_utlStrnicmp(a.data(), b.data(), a.size()) == 0;
}

bool isOneOf(LONG value, std::initializer_list<LONG> set)
{
    for (LONG v : set)
        if (v == value)
            return true;
    return false;
}

// The bit of the filter flags that selects the nodes of a command; -1 for
// commands without one.
int commandBit(LONG command)
{
    switch (command) {
    case 0: return 5;
    case 1: return 6;
    case 2: return 7;
    case 3: return 10;
    case 4: return 8;
    case 5: return 15;
    case 20: return 11;
    case 21: return 12;
    case 25: return 13;
    default: return -1;
    }
}

// The answer of a filter that reads the relation flag: filterBit gives the
// relation answer, bits 1 or 2 the flag, bit 0 its opposite; -1: none of them.
int flagAnswer(DWORD flags, int filterBit, LONG relation, bool relationFlag)
{
    if (flags & bit(filterBit))
        return relation;
    if (flags & (bit(1) | bit(2)))
        return relationFlag ? 1 : 0;
    if (flags & bit(0))
        return relationFlag ? 0 : 1;
    return -1;
}

bool docIdIsEmpty(const DocId& id)
{
    DocId copy = id;
    return vyxdmobj_DocIdIsEmpty(&copy) != 0;
}

// The item id that the process-tree match compares, by library type.
std::string_view itemIdOf(const DocId& id, LONG libType)
{
    switch (libType) {
    case vyxLibTypeVelcorDoc: return textOf(id.id.velcor.achDocId);
    case vyxLibTypeHoldfastMgr: return textOf(id.id.holdfast.achItemId);
    case vyxLibTypeBrixomDS: return textOf(id.id.brixom.achItemId);
    default: return {};
    }
}

bool ownFolderSet(const CpDoc* node, DWORD flagBit, const char* folder, std::size_t size)
{
    if (node->dwFlags & flagBit)
        return true;
    const std::string_view f(folder, strnlen(folder, size));
    return !f.empty() && !sameIgnoringCase(f, ".\\") && !sameIgnoringCase(f, "./");
}

// A copy of a node without its children, for the lists built from a tree.
CpDoc childlessCopy(const CpDoc* node)
{
    CpDoc copy;
    std::memcpy(static_cast<void*>(&copy), node, sizeof copy);
    copy.children = {};
    return copy;
}

} // namespace

LONG vyxdmobj_CpDocFilterByRelType(const CpDoc* node, const CpDocFilter* filter)
{
    if (!node || !filter)
        return 0;
    const std::string_view wanted = textOf(filter->achRelationType);
    const LONG r = wanted.empty() || sameIgnoringCase(wanted, textOf(node->achRelationType)) ? 1 : 0;
    const DWORD flags = filter->dwFlags;
    const LONG c = node->lCommandId;
    const bool relationFlag = (node->dwFlags & kOwnRelationFlag) != 0;

    if (c == 6) {
        if (!(flags & bit(16)))
            return 0;
        if (filter->lNumber == 0 || textOf(filter->achText).empty())
            return r;
        if (filter->lNumber != node->lTick)
            return 0;
        return sameIgnoringCase(textOf(filter->achText), textOf(node->achTickText)) ? r : 0;
    }
    if (flags & bit(4))
        return r;
    if (flags & bit(3))
        return c != 1 ? 1 : 0;
    if (node->lRelationFromFlag == 1) {
        const int answer = flagAnswer(flags, 14, r, relationFlag);
        if (answer >= 0)
            return answer;
    }
    if (c == 10) {
        const int answer = flagAnswer(flags, 9, r, relationFlag);
        if (answer >= 0)
            return answer;
    }
    const int own = commandBit(c);
    if (own >= 0 && (flags & bit(own)))
        return r;
    if (flags & bit(1))
        return isOneOf(c, {3, 20, 21, 25}) ? 0 : r;
    if (flags & bit(2))
        return isOneOf(c, {1, 3, 20, 21, 22}) ? 0 : r;
    if (flags & bit(0))
        return isOneOf(c, {3, 20, 21, 22}) ? r : 0;
    return 0;
}

LONG vyxdmobj_CpDocFilterByCmdId(const CpDoc* node, const CpDocFilter* filter)
{
    if (!node || !filter)
        return 0;
    const DWORD allowed = node->dwAllowedCommands;
    if (filter->lFilterByCmd == 0 || (allowed & kAllowsEvery))
        return 1;
    DWORD needed;
    switch (filter->lCmdId) {
    case 11: case 12: needed = bit(1); break;
    case 13: needed = bit(2); break;
    case 28: needed = bit(5); break;
    case 35: needed = bit(6); break;
    case 37: needed = bit(7); break;
    case 42: needed = node->lCommandId == 3 ? bit(4) : bit(3); break;
    default: return 1;
    }
    return (allowed & needed) ? 1 : 0;
}

LONG vyxdmobj_CpDocFilterApplyAllFilters(const CpDoc* node, const CpDocFilter* filter)
{
    if (vyxdmobj_CpDocFilterByRelType(node, filter) != 1)
        return 0;
    return filter->lFilterByCmd == 1 ? vyxdmobj_CpDocFilterByCmdId(node, filter) : 1;
}

void vyxdmobj_CpDocGetNumberByRelType(LONG* counter, const CpDoc* node, const CpDocFilter* filter, LONG countThis)
{
    if (!counter || !node || !filter)
        return;
    if (countThis == 1 && vyxdmobj_CpDocFilterByRelType(node, filter))
        ++*counter;
    const bool directOnly = (filter->dwDepthMode & 0x3) == 1;
    for (DWORD i = 0; i < childCount(node); ++i) {
        if (directOnly) {
            if (vyxdmobj_CpDocFilterByRelType(childAt(node, i), filter))
                ++*counter;
        } else {
            vyxdmobj_CpDocGetNumberByRelType(counter, childAt(node, i), filter, 1);
        }
    }
}

void vyxdmobj_CpDocGetNumberByOpFlag(LONG* counter, const CpDoc* node, LONG flag)
{
    if (!counter || !node)
        return;
    forEachNode(node, true, [&](const CpDoc* n) {
        if (n->lOperation == flag)
            ++*counter;
    });
}

void vyxdmobj_CpDocSetCpDocOpFlag(CpDoc* tree, const CpDocFilter* filter, LONG flag)
{
    if (!tree || !filter)
        return;
    forEachNode(tree, false, [&](CpDoc* n) {
        if (vyxdmobj_CpDocFilterByRelType(n, filter))
            n->lOperation = flag;
    });
}

void vyxdmobj_CpDocSetCpDocOpFlagByLinkCheckoutFlag(CpDoc* tree)
{
    if (!tree)
        return;
    forEachNode(tree, false, [](CpDoc* n) { n->lOperation = (n->dwAllowedCommands & kAllowsCheckout) ? 1 : 2; });
}

HRESULT vyxdmobj_BuildCpDocSetFromSearchAndOpFlag(CpDoc* out, const CpDoc* tree, const CpDocFilter* filter, LONG flag)
{
    if (!out || !tree || !filter)
        return E_FAIL;
    // Collected first: the out node may belong to the tree.
    std::vector<CpDoc> found;
    forEachNode(tree, false, [&](const CpDoc* n) {
        if (vyxdmobj_CpDocFilterByRelType(n, filter) && n->lOperation == flag)
            found.push_back(childlessCopy(n));
    });
    for (const CpDoc& node : found) {
        HRESULT hr = vyxutil_utlVyxListAdd(&out->children, &node, kCpDocSize);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

namespace {

HRESULT addChildIds(utlVyxList* docIds, const CpDoc* tree, const std::function<bool(const CpDoc*)>& takes)
{
    if (!docIds || !tree)
        return E_FAIL;
    HRESULT hr = S_OK;
    forEachNode(tree, true, [&](const CpDoc* n) {
        if (SUCCEEDED(hr) && takes(n) && !docIdIsEmpty(n->child))
            hr = vyxdmobj_DocIdListAddObject(docIds, &n->child);
    });
    return hr;
}

LONG treeHoldsId(const DocId* id, const CpDoc* tree, bool childrenToo)
{
    if (!id || !tree)
        return 0;
    LONG found = 0;
    forEachNode(tree, true, [&](const CpDoc* n) {
        if (vyxdmobj_DocIdsAreSame(id, &n->parent) || (childrenToo && vyxdmobj_DocIdsAreSame(id, &n->child)))
            found = 1;
    });
    return found;
}

} // namespace

HRESULT vyxdmobj_CpDocGetDocIdListByFilter(utlVyxList* docIds, const CpDoc* tree, const CpDocFilter* filter)
{
    if (!filter)
        return E_FAIL;
    return addChildIds(docIds, tree, [&](const CpDoc* n) { return vyxdmobj_CpDocFilterApplyAllFilters(n, filter) == 1; });
}

HRESULT vyxdmobj_CpDocGetDocIdListByCpDocOpFilter(utlVyxList* docIds, const CpDoc* tree, LONG flag)
{
    return addChildIds(docIds, tree, [&](const CpDoc* n) { return flag == 0 || n->lOperation == flag; });
}

LONG vyxdmobj_CpDocIsAlreadyNodeInTree(const DocId* id, const CpDoc* tree) { return treeHoldsId(id, tree, true); }

LONG vyxdmobj_CpDocIsAlreadyParentNodeInTree(const DocId* id, const CpDoc* tree)
{
    return treeHoldsId(id, tree, false);
}

LONG vyxdmobj_CpDocIsThereUniqueDownloadDirectorySpecified(const CpDoc* node, LONG cmdId)
{
    if (!node)
        return 0;
    if (node->lOperation == 1 || node->lOperation == 2) {
        switch (cmdId) {
        case 11: case 12:
            if (ownFolderSet(node, kOwnFolder11, node->achFolder11, sizeof node->achFolder11))
                return 1;
            break;
        case 13: case 14:
            if (ownFolderSet(node, kOwnFolder13, node->achFolder13, sizeof node->achFolder13))
                return 1;
            break;
        case 42:
            if (ownFolderSet(node, kOwnFolder42, node->achFolder42, sizeof node->achFolder42))
                return 1;
            break;
        default:
            return 0;
        }
    }
    for (DWORD i = 0; i < childCount(node); ++i)
        if (vyxdmobj_CpDocIsThereUniqueDownloadDirectorySpecified(childAt(node, i), cmdId))
            return 1;
    return 0;
}

// Nodes whose document carries no item id match nothing.
HRESULT vyxdmobj_CpDocUpdateProcessAndDocIdFromProcessList(CpDoc* tree, const CpDoc* processTree)
{
    if (!tree || !processTree)
        return S_OK;
    const LONG libType = tree->hdr.libType;
    forEachNode(tree, true, [&](CpDoc* node) {
        forEachNode(processTree, true, [&](const CpDoc* process) {
            const std::string_view mine = itemIdOf(node->child, libType);
            if (!mine.empty() && sameIgnoringCase(mine, itemIdOf(process->child, libType))) {
                node->child = process->child;
                std::memcpy(node->processText, process->processText, sizeof node->processText);
            }
        });
    });
    return S_OK;
}

HRESULT vyxdmobj_CpDocListCreateSequencedCpDocList(utlVyxList* out, const utlVyxList* nodes, DWORD index)
{
    if (!out || !nodes || index >= vyxutil_utlVyxListHeldCount(nodes, kCpDocSize))
        return E_FAIL;
    const auto* reference = static_cast<const CpDoc*>(vyxutil_utlVyxListItem(nodes, index, kCpDocSize));
    const LONG command = reference->lCommandId;
    for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(nodes, kCpDocSize); ++i) {
        const auto* node = static_cast<const CpDoc*>(vyxutil_utlVyxListItem(nodes, i, kCpDocSize));
        if (node->lCommandId != command)
            continue;
        if (command == 6
            && (node->lTick != reference->lTick
                || !sameIgnoringCase(textOf(node->achTickText), textOf(reference->achTickText))))
            continue;
        const CpDoc copy = childlessCopy(node);
        HRESULT hr = vyxutil_utlVyxListAdd(out, &copy, kCpDocSize);
        if (FAILED(hr))
            return hr;
    }
    const DWORD count = vyxutil_utlVyxListHeldCount(out, kCpDocSize);
    if (count <= 1)
        return S_OK;
    auto* entries = static_cast<CpDoc*>(vyxutil_utlVyxListItem(out, 0, kCpDocSize));
    for (DWORD i = 0; i < count; ++i)
        if (entries[i].lSequence < 1)
            entries[i].lSequence = static_cast<LONG>(i) + 1;
    for (DWORD j = 0; j + 1 < count; ++j) {
        for (DWORD l = j + 1; l < count; ++l) {
            if (entries[l].lSequence < entries[j].lSequence)
                std::swap(entries[l], entries[j]);
            else if (entries[l].lSequence == entries[j].lSequence)
                ++entries[l].lSequence;
        }
    }
    for (DWORD i = 0; i < count; ++i)
        entries[i].lSequence = static_cast<LONG>(i) + 1;
    return S_OK;
}

LONG vyxdmobj_DocIdListFromCpDocList(utlVyxList* docIds, const utlVyxList* nodes, LONG selector)
{
    if (!docIds)
        return 0;
    *docIds = {};
    const DWORD count = nodes ? vyxutil_utlVyxListHeldCount(nodes, kCpDocSize) : 0;
    for (DWORD i = 0; i < count; ++i) {
        const auto* node = static_cast<const CpDoc*>(vyxutil_utlVyxListItem(nodes, i, kCpDocSize));
        if (FAILED(vyxdmobj_DocIdListAddObject(docIds, selector == 1 ? &node->child : &node->parent)))
            break;
    }
    return static_cast<LONG>(docIds->dwNumInList);
}

HRESULT vyxdmobj_CpDocAddDownloadNode(CpDoc* root, const char* localPath)
{
    if (!root || !localPath)
        return E_INVALIDARG;
    constexpr std::size_t kText = 261;   // the path, then the name, in the node's process text
    constexpr LONG kOperationDownload = 2;
    try {
        auto node = std::make_unique<CpDoc>();   // value-initialised: all zero
        node->hdr.objType = vyxDmObjTypeCpDocLink;
        node->hdr.libType = root->hdr.libType;
        char* path = reinterpret_cast<char*>(node->processText);
        char* name = path + kText;
        vyxutil_utlSafeStrcpy(path, kText, localPath);
        char parsedName[kText] = {}, parsedFolder[kText] = {};
        vyxutil_utlParseFileName(parsedName, parsedFolder, path);
        vyxutil_utlSafeStrcpy(name, kText, parsedName);
        vyxutil_utlSafeStrcpy(node->child.achFileName, sizeof node->child.achFileName, parsedName);
        vyxutil_utlSafeStrcpy(node->achFolder13, sizeof node->achFolder13, parsedFolder);
        node->lOperation = kOperationDownload;
        return vyxdmobj_CpDocListAddObject(&root->children, reinterpret_cast<DmObj*>(node.get()));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
