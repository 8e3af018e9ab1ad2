// designer/cfgutil/cfgtree.cpp — node records of the configuration tree:
// child lists, lookups up and down, the node-type table, the children built
// from the library's object lists, the tree items that show the nodes, and
// the checks of rights and name lengths.
//
// Node records move when their parent's child array grows or shrinks, and
// die with it. Every record that a handle was given out for (a tree item's
// data, a child's parent, the copied node) is known here by address, so that
// its handle follows it when it moves and ends when it is freed.

#include "designer/cfgutil/cfginternal.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/repocfgrecords.h"
#include "platform/asciitext.h"
#include "platform/window.h"

#include <algorithm>
#include <mutex>
#include <strings.h>
#include <unordered_map>
#include <vector>

using namespace cfgutil;

namespace {

// The item types a Holdfast library's folder lists: those the library
// configures, and of the repository's others every one but the parts of the
// document model (of the classification "document part"), which every
// document item type is made of and no one edits.
constexpr std::size_t kCfgSearchNoBareItemTypes = 1860;   // LONG, 1: only configured item types
// Both low bits must be set for a document part: flags of 7 masked with 3 give 3 and match, while
// flags of 2 give 2 and do not.
constexpr DWORD kItemTypeClassification = 0x3, kItemTypeDocumentPart = 3;

// Gathers names with one search narrowed to configured types. A search that cannot be made or that
// fails yields an empty list, and each type found later is then judged by its own record in
// isDocumentModelPart.
std::vector<std::string> configuredItemTypes(ClientLib* lib)
{
    std::vector<std::string> names;
    ObjectPtr search = newSearch(lib, 1, 2, 0, vyxDmObjTypeHFItemTypeCfg, kCfgSearchPageSize);
    if (!search)
        return names;
    setLongAt(search.get(), kCfgSearchPathCount, 1);
    setLongAt(search.get(), kCfgSearchAllObjects, 1);
    setLongAt(search.get(), kCfgSearchNoBareItemTypes, 1);
    utlVyxList found{};
    if (SUCCEEDED(vyxcfgutil_cfgobjSearch(nullptr, &found, as<VyxSearch>(search), lib, {}))) {
        // The names are copied into strings here because the list that holds these entries is
        // freed before the function returns.
        const auto* entries = vyxutil_utlVyxListItems<PartialObject>(found);
        for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&found, sizeof(PartialObject)); ++i)
            names.push_back(fieldText(entries[i].hdr.achName));
    }
    vyxdmobj_PartialObjectListFree(&found);
    return names;
}

// Compares names first, since that needs no call to the library; a type's record is fetched only
// when its name is not among the configured ones. If the record cannot be made or read, the answer
// is false, so the type stays in the folder instead of vanishing from it.
bool isDocumentModelPart(const std::string& name, const std::vector<std::string>& configured, ClientLib* lib)
{
    if (std::any_of(configured.begin(), configured.end(),
                    [&](const std::string& c) { return strcasecmp(c.c_str(), name.c_str()) == 0; }))
        return false;
    ObjectPtr type = newObject(libraryType(lib), vyxDmObjTypeHFItemTypeCfg);
    if (!type)
        return false;
    // The name is the key of the retrieval below, so it has to be in the record before the call.
    setField(type->hdr.achName, name);
    if (FAILED(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(type.get(), lib, {}, 0)))
        return false;
    return (reinterpret_cast<const HFItemTypeCfg*>(type.get())->dwFlags & kItemTypeClassification) == kItemTypeDocumentPart;
}

constexpr DWORD kNodeSize = sizeof(CfgNode);
constexpr LONG kScopeAdminLibrary = 35;
constexpr LONG kScopeAdminArea = 36;

// ---- Handles of node records -----------------------------------------------------------

struct NodeHandles {
    std::mutex lock;
    // Maps the present address of a record to its slot id. A record has an entry only once a
    // handle was asked for, and the key must be changed whenever the record moves, or the next
    // lookup would give it a second handle.
    std::unordered_map<CfgNode*, std::uint32_t> ids;
};

NodeHandles& nodeHandles()
{
    // Being never destroyed, the map and its lock can still be used by records freed from static
    // destructors at process exit.
    static NodeHandles* handles = new NodeHandles;   // kept for the life of the process
    return *handles;
}

// Gives the same id for a record as long as it lives, adopting a slot on the first request. Null
// gives 0, the value that stands for no handle throughout. The mutex is not recursive, so none of
// the three functions that take it may call another while holding it.
std::uint32_t handleOf(CfgNode* node)
{
    if (!node)
        return 0;
    NodeHandles& h = nodeHandles();
    std::lock_guard guard(h.lock);
    auto it = h.ids.find(node);
    // An entry counts only while its slot still leads to this very address. When it does not, the
    // code falls through, adopts a new slot and overwrites the old entry.
    if (it != h.ids.end() && plat::Slot<CfgNode>::fromId(it->second).get() == node)
        return it->second;
    const std::uint32_t id = plat::Slot<CfgNode>::adopt(node).id();
    // An id of 0 is not recorded, so a later call for the same record tries again.
    if (id)
        h.ids[node] = id;
    return id;
}

// Ends the handle of a record about to be freed; a record that never had one is passed over.
// Without this, a later record placed at the same address would inherit the dead record's handle.
void forgetNode(CfgNode* node)
{
    NodeHandles& h = nodeHandles();
    std::lock_guard guard(h.lock);
    auto it = h.ids.find(node);
    if (it == h.ids.end())
        return;
    plat::Slot<CfgNode>::fromId(it->second).release();
    h.ids.erase(it);
}

// The record at from now lives at to.
void nodeMoved(CfgNode* from, CfgNode* to)
{
    NodeHandles& h = nodeHandles();
    std::lock_guard guard(h.lock);
    auto it = h.ids.find(from);
    if (it == h.ids.end())
        return;
    const std::uint32_t id = it->second;
    // The old key goes before the new one is set, since the old address may soon hold another
    // record. If the slot cannot be repointed, the record is left without an entry and gets a
    // fresh handle when next asked for.
    h.ids.erase(it);
    if (plat::Slot<CfgNode>::fromId(id).repoint(to))
        h.ids[to] = id;
}

// The pointer holds only until the node's child list next grows, shrinks or is freed.
CfgNode* childArray(const CfgNode* node) { return static_cast<CfgNode*>(node->children.get()); }

CfgNode* parentOf(const CfgNode* node) { return node ? node->parent.get() : nullptr; }

bool sameName(const char* a, const char* b)
{
    return plat::equalsIgnoringCase(fieldText(a, sizeof(DmObjHeader::achName)),
                                    fieldText(b, sizeof(DmObjHeader::achName)));
}

// ---- Lookups ---------------------------------------------------------------------------

CfgNode* ancestorOfType(CfgNode* node, SHORT type)
{
    // The walk begins at the parent, so a node is never its own ancestor here; callers that accept
    // the node itself use atOrAboveOfType.
    for (CfgNode* n = parentOf(node); n; n = parentOf(n))
        if (n->nodeType == type)
            return n;
    return nullptr;
}

CfgNode* atOrAboveOfType(CfgNode* node, SHORT type)
{
    if (node && node->nodeType == type)
        return node;
    return ancestorOfType(node, type);
}

// Looks through all direct children before descending, so a direct child wins over a deeper match.
// Below that the search is depth first: a match three levels down under the first child is found
// before one two levels down under the second.
CfgNode* childOfType(CfgNode* node, SHORT type)
{
    for (DWORD i = 0; i < node->childCount; ++i)
        if (CfgNode* c = vyxcfgNodeChild(node, i); c && c->nodeType == type)
            return c;
    for (DWORD i = 0; i < node->childCount; ++i)
        if (CfgNode* c = vyxcfgNodeChild(node, i))
            if (CfgNode* found = childOfType(c, type))
                return found;
    return nullptr;
}

// Searches in the same order as childOfType, with type and name both required on one node; names
// are compared without regard to case.
CfgNode* childOfTypeAndName(CfgNode* node, SHORT type, const char* name)
{
    for (DWORD i = 0; i < node->childCount; ++i)
        if (CfgNode* c = vyxcfgNodeChild(node, i); c && c->nodeType == type && sameName(c->header.achName, name))
            return c;
    for (DWORD i = 0; i < node->childCount; ++i)
        if (CfgNode* c = vyxcfgNodeChild(node, i))
            if (CfgNode* found = childOfTypeAndName(c, type, name))
                return found;
    return nullptr;
}

struct NodeTypeRow {
    SHORT nodeType;
    LONG objectType;
};
// Several node types can stand for one object type, as 5007 and 5011 both give 9, so the table
// cannot be read backwards to a single node type. Each node type occurs once, so the order of the
// rows does not affect the result of the linear search.
constexpr NodeTypeRow kNodeTypes[] = {
    {20, 69},   {21, 35},   {1002, 11}, {1021, 14}, {1101, 12}, {1103, 54}, {1105, 55}, {1221, 30},
    {1231, 31}, {1241, 34}, {2001, 23}, {2102, 25}, {2103, 15}, {2211, 46}, {2221, 47}, {2231, 48},
    {2241, 49}, {2251, 50}, {2262, 45}, {2301, 51}, {2401, 67}, {5006, 37}, {5007, 9},  {5011, 9},
    {5012, 27}, {5015, 39}, {5017, 70}, {5019, 71}, {5020, 38}, {5022, 72}, {5121, 10}, {5131, 8},
    {5141, 13}, {5151, 20}, {5161, 19}, {5170, 18}, {5171, 18}, {5181, 6},  {5191, 16}, {5192, 16},
    {5193, 17}, {5194, 17}, {5201, 21}, {5211, 33}, {1253, 65}, {1254, 66},
};

// ---- Tree items ------------------------------------------------------------------------

// Depth first from start and its following siblings; a sibling walk stops at
// the first item without data.
template <class Match>
plat::TreeItem findItem(const plat::Control& tree, plat::TreeItem start, Match match)
{
    for (plat::TreeItem item = start; item; item = tree.treeNextSibling(item)) {
        const DWORD data = tree.treeItemData(item);
        // This ends the walk at the current level only. When it happens among an item's children,
        // the caller one level up goes on with that item's next sibling.
        if (!data)
            return 0;
        // An item is tested before its children, so matches come in the order the tree shows them.
        // A match function that always returns false therefore visits the items in turn and can
        // collect from them.
        if (match(item, data))
            return item;
        if (plat::TreeItem child = tree.treeChild(item))
            if (plat::TreeItem found = findItem(tree, child, match))
                return found;
    }
    return 0;
}

// Sends the tree's window one of two messages, chosen by whether keepSelection is exactly 1. The
// answer to the message is not looked at, so S_OK means that it was sent, not that the reload
// succeeded.
HRESULT reloadItem(plat::HWND tree, plat::TreeItem item, LONG keepSelection)
{
    const plat::HWND window = treeWindowOf(tree);
    if (!window || !item)
        return E_FAIL;
    plat::sendMessage(window, keepSelection == 1 ? WM_VYXCFG_RELOAD : WM_VYXCFG_RELOADSHOW, 0,
                      static_cast<LPARAM>(item));
    return S_OK;
}

}  // namespace

// ---- Node records ------------------------------------------------------------------------

DWORD vyxcfgutil_cfgobjNodeHandle(CfgNode* node)
{
    return handleOf(node);
}

// Returns null for 0 and for a handle whose record has been freed, so callers can keep a handle
// across reloads and test it when they need the record.
CfgNode* vyxcfgutil_cfgobjNodeFromHandle(DWORD handle)
{
    return handle ? plat::Slot<CfgNode>::fromId(handle).get() : nullptr;
}

// Puts a copy of node below parent. A child of the same name in any case is overwritten in place,
// whatever its type, and keeps its address and handle; otherwise the copy is appended. Appending
// can move all siblings, so pointers into the parent's children must be fetched again afterwards.
HRESULT vyxcfgutil_cfgobjAddToList(const CfgNode* node, CfgNode* parent)
{
    if (!node || !parent)
        return E_INVALIDARG;
    const CfgNode copy = *node;   // the new record may live in the array that grows
    for (DWORD i = 0; i < parent->childCount; ++i) {
        CfgNode* child = vyxcfgNodeChild(parent, i);
        if (!child || !sameName(child->header.achName, copy.header.achName))
            continue;
        // The replaced record's own children would be lost with it.
        if (child->children.id() != copy.children.id())
            vyxcfgutil_cfgobjFree(child);
        *child = copy;
        // The assignment above also overwrote the parent. A copy that names no parent would leave
        // the child cut off from lookups that climb the tree.
        if (!child->parent.get())
            child->parent = plat::Slot<CfgNode>::fromId(handleOf(parent));
        return S_OK;
    }
    // Taken before the list grows, because the old block may be gone afterwards. From then on
    // these addresses serve only as keys for finding handles and are not read through.
    CfgNode* before = childArray(parent);
    const DWORD count = parent->childCount;
    const HRESULT hr = vyxutil_utlVyxListAdd(vyxcfgNodeChildList(parent), &copy, kNodeSize);
    if (FAILED(hr))
        return hr;
    CfgNode* after = childArray(parent);
    // Children name their parent by handle, so repointing the moved records also keeps the parent
    // links of their own children right.
    if (before && after != before)
        for (DWORD i = 0; i < count; ++i)
            nodeMoved(before + i, after + i);
    CfgNode* added = after + parent->childCount - 1;
    if (!added->parent.get())
        added->parent = plat::Slot<CfgNode>::fromId(handleOf(parent));
    return hr;
}

// Removes one child and keeps the handles of the others. The order matters: the child's subtree
// and handle end while the record is still in its place, and only then does the array close the
// gap.
HRESULT vyxcfgutil_cfgobjDeleteFromList(DWORD index, utlVyxList* children)
{
    if (!children || index >= vyxutil_utlVyxListHeldCount(children, kNodeSize))
        return E_FAIL;
    CfgNode* before = static_cast<CfgNode*>(children->pArray.get());
    const DWORD count = children->dwNumInList;
    vyxcfgutil_cfgobjFree(before + index);
    forgetNode(before + index);
    const HRESULT hr = vyxutil_utlVyxListDeleteItem(children, index, kNodeSize);
    if (FAILED(hr))
        return hr;
    CfgNode* after = static_cast<CfgNode*>(children->pArray.get());
    // Going upwards means each target address has just been vacated. With index 0, record 1 goes
    // to place 0 and then record 2 to place 1; in the other direction record 2's handle would
    // overwrite the entry of record 1 before that one had moved.
    for (DWORD i = 0; i < count; ++i) {
        if (i == index)
            continue;
        // Records after the removed one sit one place lower, so with index 0 the record at 40 is
        // found at 39. Those before it need a new entry only if the whole array moved.
        CfgNode* to = after ? after + (i > index ? i - 1 : i) : nullptr;
        if (to && to != before + i)
            nodeMoved(before + i, to);
    }
    return hr;
}

// Frees everything below the node but neither the record itself nor its handle, so a tree item
// that shows the node still resolves. A caller that is also discarding the record must call
// forgetNode, as the loop here does for each child.
HRESULT vyxcfgutil_cfgobjFree(CfgNode* node)
{
    if (!node)
        return E_INVALIDARG;
    CfgNode* children = childArray(node);
    for (DWORD i = 0; children && i < node->childCount; ++i) {
        // The child's own subtree goes first, since the records in it are reached through the
        // child's array.
        vyxcfgutil_cfgobjFree(children + i);
        forgetNode(children + i);
    }
    vyxutil_utlVyxListFree(vyxcfgNodeChildList(node), nullptr, kNodeSize);
    node->childCount = 0;
    node->children = {};
    node->expanded = 0;
    return S_OK;
}

// Finds the nearest node marked as stored, starting with the node itself, so a stored node is its
// own result. Nodes that only group others are passed over on the way up.
HRESULT vyxcfgutil_cfgobjGetParentCfgNode(CfgNode** result, CfgNode* node)
{
    if (!result)
        return E_INVALIDARG;
    *result = nullptr;
    for (CfgNode* n = node; n; n = parentOf(n))
        if (n->stored == 1) {
            *result = n;
            return S_OK;
        }
    return E_FAIL;
}

// Looks strictly above the node. On failure the result is set to null, so a value left from an
// earlier call cannot be mistaken for a match.
HRESULT vyxcfgutil_cfgobjGetParentNodeByType(CfgNode** result, CfgNode* node, SHORT nodeType)
{
    if (!result)
        return E_INVALIDARG;
    *result = ancestorOfType(node, nodeType);
    return *result ? S_OK : E_FAIL;
}

HRESULT vyxcfgutil_cfgobjGetChildNodeByType(CfgNode** result, CfgNode* node, SHORT nodeType)
{
    if (!result)
        return E_INVALIDARG;
    *result = node ? childOfType(node, nodeType) : nullptr;
    return *result ? S_OK : E_FAIL;
}

// Climbs to the library above the node and then searches that whole library, not just the node's
// own branch. The library node itself is not a valid starting point, because the climb begins at
// its parent.
HRESULT vyxcfgutil_cfgobjFindNodeByTypeAndName(CfgNode** result, CfgNode* node, const char* name, SHORT nodeType)
{
    if (!result)
        return E_INVALIDARG;
    *result = nullptr;
    CfgNode* library = ancestorOfType(node, kCfgNodeLibrary);
    if (!library || !name)
        return E_FAIL;
    *result = childOfTypeAndName(library, nodeType, name);
    return *result ? S_OK : E_FAIL;
}

// Accepts the library node itself as well as any node below it. It also fails when the library
// node is found but its slot no longer leads to a client library.
HRESULT vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(ClientLib** result, CfgNode* node)
{
    if (!result)
        return E_INVALIDARG;
    CfgNode* library = atOrAboveOfType(node, kCfgNodeLibrary);
    if (!library)
        return E_FAIL;
    *result = library->library.get();
    return *result ? S_OK : E_FAIL;
}

HRESULT vyxcfgutil_cfgobjGetLibType(LONG* libType, CfgNode* node)
{
    if (!libType)
        return E_INVALIDARG;
    ClientLib* lib = nullptr;
    if (FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node))) {
        *libType = vyxLibTypeNone;
        return E_FAIL;
    }
    *libType = libraryType(lib);
    return S_OK;
}

// An empty name is the sign that no administration area lies at or above the node; the return
// value is S_OK in both cases. The buffer must hold as many bytes as a record's name field.
HRESULT vyxcfgutil_cfgobjGetAdminArea(char* name, CfgNode* node)
{
    if (!name)
        return E_INVALIDARG;
    name[0] = '\0';
    if (CfgNode* area = atOrAboveOfType(node, kCfgNodeAdminArea))
        setTextAt(name, 0, sizeof(DmObjHeader::achName), area->header.achName);
    return S_OK;
}

// An unknown node type leaves the caller's value untouched, so the return value has to be checked
// before the object type is used.
HRESULT vyxcfgutil_cfgobjGetDmObjectTypeFromCfgObjType(LONG* objectType, SHORT nodeType)
{
    if (!objectType)
        return E_INVALIDARG;
    for (const NodeTypeRow& row : kNodeTypes)
        if (row.nodeType == nodeType) {
            *objectType = row.objectType;
            return S_OK;
        }
    return E_FAIL;
}

// Gives the node's own name except for a class of a Holdfast library, which goes by the item type
// above it: class "Spec" below item type "Drawing" yields "Drawing". Without such an item type the
// class keeps its own name.
HRESULT vyxcfgutil_cfgobjGetPathName(char* name, CfgNode* node)
{
    if (!name || !node)
        return E_INVALIDARG;
    const char* pathName = node->header.achName;
    LONG libType = vyxLibTypeNone;
    if (node->nodeType == kCfgNodeItemTypeClass && SUCCEEDED(vyxcfgutil_cfgobjGetLibType(&libType, node)) &&
        libType == vyxLibTypeHoldfastMgr)
        if (CfgNode* itemType = ancestorOfType(node, kCfgNodeItemType))
            pathName = itemType->header.achName;
    setTextAt(name, 0, sizeof(DmObjHeader::achName), pathName);
    return S_OK;
}

// Runs a paged search and adds one child per object found, each a copy of the template with the
// object's name. Children already there under the same names are replaced, so calling it again
// refreshes the folder without doubling entries, though a replaced child loses the subtree it had.
HRESULT vyxcfgutil_cfgobjBuildCfgList(const CfgNode* templateNode, CfgNode* parent, LONG objectType)
{
    if (!parent)
        return E_INVALIDARG;
    WaitCursor wait;
    ClientLib* lib = nullptr;
    if (FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, parent)))
        return E_FAIL;
    ObjectPtr search = newSearch(lib, 1, 2, 0, objectType, kCfgSearchPageSize);
    if (!search)
        return E_OUTOFMEMORY;
    setLongAt(search.get(), kCfgSearchPathCount, 1);
    const bool holdfast = libraryType(lib) == vyxLibTypeHoldfastMgr;
    // Limits the search to the administration area at or above the parent, or to global objects
    // when there is none. It is a lambda because two of the three cases below need it, while
    // Holdfast item types are searched without regard to areas.
    auto areaRule = [&] {
        if (CfgNode* area = atOrAboveOfType(parent, kCfgNodeAdminArea)) {
            setLongAt(search.get(), kCfgSearchAreaFlag, 1);
            setTextAt(search.get(), kCfgSearchAreaName, 65, area->header.achName);
        } else {
            setLongAt(search.get(), kCfgSearchGlobalObjects, 1);
        }
    };
    if (holdfast && objectType == vyxDmObjTypeClassCfg) {
        setLongAt(search.get(), kCfgSearchItemTypeFlag, 1);
        if (CfgNode* itemType = atOrAboveOfType(parent, kCfgNodeItemType))
            setTextAt(search.get(), kCfgSearchItemTypeName, 65, itemType->header.achName);
        areaRule();
    } else if (holdfast && objectType == vyxDmObjTypeHFItemTypeCfg) {
        setLongAt(search.get(), kCfgSearchAllObjects, 1);
    } else {
        areaRule();
    }
    const bool itemTypes = holdfast && objectType == vyxDmObjTypeHFItemTypeCfg;
    // Fetched once before the paging loop, so the search for configured types is not repeated for
    // each page or entry.
    const std::vector<std::string> configured = itemTypes ? configuredItemTypes(lib) : std::vector<std::string>{};
    CfgNode blank{};
    const CfgNode& model = templateNode ? *templateNode : blank;
    HRESULT hr;
    for (;;) {
        utlVyxList found{};
        hr = vyxcfgutil_cfgobjSearch(nullptr, &found, as<VyxSearch>(search), lib, {});
        const DWORD count = vyxutil_utlVyxListHeldCount(&found, sizeof(PartialObject));
        // An empty page ends the list with the search's own result, which may be a success. After
        // a failure on a later page, the children added from earlier pages stay.
        if (FAILED(hr) || count == 0) {
            vyxdmobj_PartialObjectListFree(&found);
            return hr;
        }
        auto* entries = vyxutil_utlVyxListItems<PartialObject>(found);
        std::vector<const PartialObject*> sorted;
        for (DWORD i = 0; i < count; ++i)
            sorted.push_back(entries + i);
        // Sorts pointers and leaves the entries where they are. Only one page is ordered at a
        // time, and names that differ only in case keep the order in which the search gave them.
        std::stable_sort(sorted.begin(), sorted.end(), [](const PartialObject* a, const PartialObject* b) {
            return strcasecmp(fieldText(a->hdr.achName).c_str(), fieldText(b->hdr.achName).c_str()) < 0;
        });
        for (const PartialObject* entry : sorted) {
            if (!entry->hdr.achName[0])
                continue;
            if (itemTypes && isDocumentModelPart(fieldText(entry->hdr.achName), configured, lib))
                continue;
            CfgNode child = model;
            // The template's child list must not be carried over, or all the new nodes would refer
            // to one array and freeing one would take it from the rest.
            child.childCount = 0;
            child.children = {};
            setField(child.header.achName, fieldText(entry->hdr.achName));
            child.replicated = (entry->hdr.dwFlags & 1u) ? 1 : 0;
            vyxcfgutil_cfgobjAddToList(&child, parent);
        }
        vyxdmobj_PartialObjectListFree(&found);
        if (longAt(search.get(), kCfgSearchMoreResults) != 1)
            return hr;
    }
}

// ---- Tree items --------------------------------------------------------------------------

HRESULT vyxcfgutil_cfgobjDeleteTreeChildNodes(plat::HWND tree, plat::TreeItem item)
{
    plat::Control* control = treeControlOf(tree);
    if (!control || !item)
        return S_OK;
    // Asks for the first child afresh each time, because the item just deleted can no longer lead
    // to its next sibling.
    while (plat::TreeItem child = control->treeChild(item))
        control->deleteTreeItem(child);
    return S_OK;
}

// Unlike findItem, this walk does not stop at items without data. A start of 0 means the root; the
// recursive calls always pass a real child, so they never fall back to the root.
plat::TreeItem vyxcfgutil_treeviewFindByItemData(plat::HWND tree, plat::TreeItem start, DWORD value)
{
    plat::Control* control = treeControlOf(tree);
    if (!control)
        return 0;
    if (!start)
        start = control->treeRoot();
    for (plat::TreeItem item = start; item; item = control->treeNextSibling(item)) {
        if (control->treeItemData(item) == value)
            return item;
        if (plat::TreeItem child = control->treeChild(item))
            if (plat::TreeItem found = vyxcfgutil_treeviewFindByItemData(tree, child, value))
                return found;
    }
    return 0;
}

LONG vyxcfgutil_treeviewSetCurSelByItemData(plat::HWND tree, DWORD value)
{
    plat::Control* control = treeControlOf(tree);
    const plat::TreeItem item = vyxcfgutil_treeviewFindByItemData(tree, 0, value);
    if (!control || !item)
        return 0;
    return control->selectTreeItem(item) ? 1 : 0;
}

// Finds the item by the record's handle, so node must be the record the tree shows and not a copy
// of it. For copies there is vyxcfgutil_cfgobjRefreshNodeInTree, which compares contents.
HRESULT vyxcfgutil_cfgobjNodeRefreshByCfgObj(CfgNode* node, plat::TreeItem start, LONG keepSelection,
                                             plat::HWND tree)
{
    plat::Control* control = treeControlOf(tree);
    if (!control || !node)
        return E_FAIL;
    const DWORD handle = handleOf(node);
    const plat::TreeItem item =
        findItem(*control, start ? start : control->treeRoot(), [&](plat::TreeItem, DWORD data) { return data == handle; });
    if (!item)
        return E_FAIL;
    return reloadItem(tree, item, keepSelection);
}

HRESULT vyxcfgutil_cfgobjRefreshNodeInTree(plat::TreeItem start, const CfgNode* node, SHORT childNodeType,
                                           LONG keepSelection, plat::HWND tree)
{
    plat::Control* control = treeControlOf(tree);
    if (!control || !node)
        return E_FAIL;
    if (!start)
        start = control->treeRoot();
    // The node passed in may be a copy at another address, so its item is recognised by type,
    // parent handle and name together.
    const plat::TreeItem same = findItem(*control, start, [&](plat::TreeItem, DWORD data) {
        const CfgNode* n = vyxcfgutil_cfgobjNodeFromHandle(data);
        return n && n->nodeType == node->nodeType && n->parent.id() == node->parent.id() &&
               sameName(n->header.achName, node->header.achName);
    });
    if (!same)
        return E_FAIL;
    CfgNode* typed = nullptr;
    // The walk begins with the matched item itself and takes the first node of the wanted type.
    // The match function stores the record as a side effect, since findItem returns only the item.
    findItem(*control, same, [&](plat::TreeItem, DWORD data) {
        CfgNode* n = vyxcfgutil_cfgobjNodeFromHandle(data);
        if (n && n->nodeType == childNodeType)
            typed = n;
        return typed != nullptr;
    });
    CfgNode* anchor = typed;
    // The node found need not be one that can be reloaded, so the climb goes on to the nearest one
    // marked as a refresh anchor, which may be the node itself.
    while (anchor && anchor->refreshAnchor != 1)
        anchor = parentOf(anchor);
    if (!anchor)
        return E_FAIL;
    const plat::TreeItem item = vyxcfgutil_treeviewFindByItemData(tree, 0, handleOf(anchor));
    return item ? reloadItem(tree, item, keepSelection) : E_FAIL;
}

// Copies the record below the new parent, adds an item for it and, if asked, does the same for
// each child item. Whatever deleteOld says, this function leaves the old record in its parent's
// list; only the tree item is removed.
HRESULT vyxcfgutil_cfgobjTransferNodeInTree(plat::HWND tree, plat::TreeItem item, plat::TreeItem newParent,
                                            LONG recursive, LONG deleteOld)
{
    plat::Control* control = treeControlOf(tree);
    if (!control)
        return S_OK;
    CfgNode* node = vyxcfgutil_cfgobjNodeFromHandle(control->treeItemData(item));
    CfgNode* parent = vyxcfgutil_cfgobjNodeFromHandle(control->treeItemData(newParent));
    if (!node || !parent)
        return S_OK;
    // The moved record gets children of its own: those of the old item are
    // transferred below it one by one, never shared with the old record.
    CfgNode moved = *node;
    // Has to be set here, because vyxcfgutil_cfgobjAddToList fills in a parent only where there is
    // none and would otherwise keep the old one.
    moved.parent = plat::Slot<CfgNode>::fromId(handleOf(parent));
    moved.childCount = 0;
    moved.children = {};
    moved.expanded = recursive == 1 ? node->expanded : 0;
    // Copied before the add, which may move or replace records and so leave node pointing at
    // something else.
    const std::string name = fieldText(node->header.achName);
    if (FAILED(vyxcfgutil_cfgobjAddToList(&moved, parent)))
        return S_OK;
    // The add does not report where the record ended up, so it is looked up by name, which is
    // unique among the children.
    CfgNode* placed = nullptr;
    for (DWORD i = 0; i < parent->childCount && !placed; ++i)
        if (sameName(vyxcfgNodeChild(parent, i)->header.achName, name.c_str()))
            placed = vyxcfgNodeChild(parent, i);
    const plat::TreeItem added = control->insertTreeItem(newParent, plat::kTreeSort, name, handleOf(placed));
    control->setTreeItemImage(added, control->treeItemImage(item), control->treeItemImage(item, true));
    control->setTreeItemHasChildren(added, true);
    // The recursive calls leave the old child items alone, since the list being walked comes from
    // the old item and they go with it when it is deleted below.
    if (recursive == 1)
        for (plat::TreeItem child : control->treeChildren(item))
            vyxcfgutil_cfgobjTransferNodeInTree(tree, child, added, 1, 0);
    if (deleteOld == 1)
        control->deleteTreeItem(item);
    return S_OK;
}

// ---- Checks ------------------------------------------------------------------------------

HRESULT vyxcfgutil_cfgobjVerifyAdminRights(CfgNode* node, LONG scope, plat::HWND, LONG)
{
    // For any other scope the nearest area decides alone: if one exists without admin status, the
    // check fails even when the library above it has that status. The library is asked only where
    // there is no area.
    CfgNode* holder = nullptr;
    if (scope == kScopeAdminLibrary)
        holder = atOrAboveOfType(node, kCfgNodeLibrary);
    else if (scope == kScopeAdminArea)
        holder = atOrAboveOfType(node, kCfgNodeAdminArea);
    else if (!(holder = atOrAboveOfType(node, kCfgNodeAdminArea)))
        holder = atOrAboveOfType(node, kCfgNodeLibrary);
    return holder && holder->adminStatus == 1 ? S_OK : E_FAIL;
}

namespace {
std::size_t nameLimit(LONG libType) { return libType == vyxLibTypeBrixomDS ? 28 : 65; }
}  // namespace

// Counts bytes up to the terminator: with a limit of 28, a name of 28 passes and one of 29 is
// refused. A null name is refused with the same message.
HRESULT vyxcfgutil_verifyNameLengthByLibraryType(const char* name, LONG libType)
{
    if (name && std::strlen(name) <= nameLimit(libType))
        return S_OK;
    showMessage(VYXCFG_E_NAME_TOO_LONG, {}, MB_ICONERROR, {});
    return E_FAIL;
}

LONG vyxcfgutil_editLimitNameLengthByLibraryType(plat::HWND edit, LONG libType)
{
    plat::Control* control = plat::controlFromHandle(edit);
    if (!control)
        return 0;
    // No more than the record's name holds: a 65th character typed would be
    // shown in the field and left off the name stored.
    constexpr std::size_t kNameFieldChars = sizeof(DmObjHeader::achName) - 1;
    // With limits of 28 and 65 and a name field of 65 bytes, the edit field takes 28 or 64
    // characters.
    control->setTextLimit(static_cast<int>(std::min(nameLimit(libType), kNameFieldChars)));
    return 1;
}

// Reloads the folders that show the same object in other places of the tree. Items are first
// collected and then reloaded, because a reload during the walk could delete the items the walk
// stands on.
void cfgutil::reloadOtherListings(plat::HWND tree, CfgNode* deleted)
{
    plat::Control* control = treeControlOf(tree);
    if (!control || !deleted)
        return;
    ClientLib* lib = nullptr;
    if (FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, deleted)))
        return;
    const DWORD deletedHandle = handleOf(deleted);
    const plat::TreeItem deletedItem =
        findItem(*control, control->treeRoot(), [&](plat::TreeItem, DWORD data) { return data == deletedHandle; });
    // The folders that list the object elsewhere, each once; none that holds
    // the deleted node, whose records the caller still reads.
    std::vector<plat::TreeItem> folders;
    findItem(*control, control->treeRoot(), [&](plat::TreeItem item, DWORD data) {
        CfgNode* n = vyxcfgutil_cfgobjNodeFromHandle(data);
        if (!n || data == deletedHandle || n->header.objType != deleted->header.objType ||
            !sameName(n->header.achName, deleted->header.achName))
            return false;
        // An object of the same type and name in another library is a different object, so the
        // client libraries are compared as well.
        ClientLib* its = nullptr;
        if (FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&its, n)) || its != lib)
            return false;
        const plat::TreeItem folder = control->treeParent(item);
        bool holdsDeleted = false;
        // Climbs from the deleted node's item to the root to see whether this folder lies on that
        // path. If the deleted node has no item, the loop does not run and no folder is held back.
        for (plat::TreeItem up = deletedItem; up && !holdsDeleted; up = control->treeParent(up))
            holdsDeleted = up == folder;
        if (folder && !holdsDeleted && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
        return false;
    });
    for (plat::TreeItem folder : folders)
        if (control->isTreeItem(folder))
            reloadItem(tree, folder, 1);
}
