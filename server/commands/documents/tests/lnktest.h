// server/commands/documents/tests/lnktest.h — helpers of the compound-link
// tests: link nodes and filters lent to command 16, the stored links read
// back through the link manager, the link layer's exports looked up by name,
// and a library of type 2 that keeps its links in memory.
#pragma once

#include "server/commands/documents/tests/cdtwstest.h"

#include "core/objects/commands/dmcmd.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/tests/fake_driver.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/memory.h"
#include "core/util/vyxutil.h"
#include "platform/module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace lnktest {

using cdtwstest::Command;
using cdtwstest::Reply;

inline constexpr LONG kLinkManager = 16, kFetchTree = 215;
inline constexpr std::size_t kOperation = 3828;   // command 16: the operation code
inline constexpr DWORD kFollowLatest = 1u << 3, kOnlineLimit = 1u << 5;

// The link filter's fields (a 376-byte block).
inline constexpr std::size_t kFilterSize = 376;
inline constexpr std::size_t kFilterDirection = 0, kFilterKeepRepeated = 8, kFilterKeepVersions = 12,
                             kFilterMask = 288, kFilterDepth = 296;
inline constexpr DWORD kAllRelations = 0x10010;

inline CpDoc* childAt(CpDoc* node, DWORD i)
{
    return static_cast<CpDoc*>(vyxutil_utlVyxListItem(&node->children, i, sizeof(CpDoc)));
}

// A link node (kind 4) freed with its children when it goes.
struct Link {
    DmObj* object = nullptr;
    explicit Link(LONG libType = vyxLibTypeHoldfastMgr)
    {
        vyxdmobj_ObjectAllocInitialize(&object, libType, vyxDmObjTypeCpDocLink, nullptr);
    }
    Link(const DocId& parent, const DocId& child, LONG relationType = 0, LONG libType = vyxLibTypeHoldfastMgr)
        : Link(libType)
    {
        node()->parent = parent;
        node()->child = child;
        node()->lCommandId = relationType;
    }
    ~Link() { vyxdmobj_ObjectAllocFree(&object); }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    CpDoc* node() const { return reinterpret_cast<CpDoc*>(object); }
    CpDoc* operator->() const { return node(); }
    // A child node appended (a copy of the given one).
    CpDoc* add(const CpDoc& child)
    {
        vyxutil_utlVyxListAdd(&node()->children, &child, sizeof child);
        return childAt(node(), node()->children.dwNumInList - 1);
    }
};

// A child node of a set: the child document, the relation and the operation flag.
inline CpDoc childNode(const DocId& child, LONG relationType = 0, LONG operation = 0)
{
    CpDoc node{};
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&node), vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink, nullptr);
    node.child = child;
    node.lCommandId = relationType;
    node.lOperation = operation;
    return node;
}

// A zeroed filter block, freed when it goes.
struct Filter {
    plat::Slot<BYTE> slot;
    void* block = nullptr;   // kept: a record read back may let go of the slot
    Filter(LONG direction, DWORD mask)
    {
        vyxutil_utlMemAlloc(&slot, 1, 1, kFilterSize);
        block = slot.get();
        at<LONG>(kFilterDirection) = direction;
        at<LONG>(kFilterKeepRepeated) = 1;
        at<LONG>(kFilterKeepVersions) = 1;
        at<DWORD>(kFilterMask) = mask;
        at<DWORD>(kFilterDepth) = 1;
    }
    ~Filter()
    {
        if (slot.get())
            vyxutil_utlMemFree(&slot);
        else
            vyxutil_utlMemFree(&block);
    }
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;
    template <class T>
    T& at(std::size_t offset) { return *reinterpret_cast<T*>(slot.get() + offset); }
};

// Sends command 16 (or 215) with the link lent to it for the call (and the
// filter, when given); the link is read back in place.
inline HRESULT sendLink(IVyxDmsLibrary* driver, LONG cmdId, LONG operation, Link& link,
                        Filter* filter = nullptr, cdtwstest::DocIds* ids = nullptr, Reply* replyOut = nullptr,
                        HRESULT* failure = nullptr)
{
    Command command(cmdId);
    command.at<LONG>(kOperation) = operation;
    command.docId() = link->parent;
    command.cmd()->pCpDoc = plat::Slot<DmObj>::adopt(link.object);
    if (filter)
        command.cmd()->pBlock = filter->slot;
    Reply own;
    Reply& reply = replyOut ? *replyOut : own;
    cdtwstest::send(driver, command, ids, reply);
    // The record read back into the lent blocks; they go back to their owners.
    if (DmObj* back = command.cmd()->pCpDoc.get())
        link.object = back;
    command.cmd()->pCpDoc.release();
    command.cmd()->pBlock.release();
    if (failure)
        *failure = command.failure();
    return reply.hr;
}

// Plain links (relation type 0) added through the link manager.
inline void addLinks(IVyxDmsLibrary* driver, std::initializer_list<std::pair<DocId, DocId>> pairs)
{
    for (const auto& [parent, child] : pairs) {
        Link link(parent, child, 0);
        ASSERT_EQ(sendLink(driver, kLinkManager, 1, link), S_OK);
    }
}

// One stored link as the tests compare it: the other document's item id and
// the relation type.
using Stored = std::vector<std::pair<std::string, LONG>>;

// The stored links of a document through the link manager's list (16,
// operation 5): its children (direction 0) or its parents (1), sorted.
inline Stored storedLinks(IVyxDmsLibrary* driver, const DocId& document, LONG direction = 0)
{
    Link list;
    (direction == 0 ? list->parent : list->child) = document;
    Filter filter(direction, kAllRelations);
    EXPECT_EQ(sendLink(driver, kLinkManager, 5, list, &filter), S_OK) << "list of links";
    Stored found;
    for (DWORD i = 0; i < list->children.dwNumInList; ++i) {
        const CpDoc* l = childAt(list.node(), i);
        const DocId& other = direction == 0 ? l->child : l->parent;
        found.emplace_back(other.id.holdfast.achItemId, l->lCommandId);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Link searches (kind 12) of the test driver go to the object layer's link
// search, as the library driver sends them.
inline void routeLinkSearches(cmdtest::HoldfastDriver* driver)
{
    using Search = HRESULT (*)(DmObj*, DmObj*, HfConnection*);
    static const plat::ModuleHandle layer = plat::loadModule("QanObjHf");
    static const Search search = plat::moduleFunction<Search>(layer, "vyxobjhf_CpDocListSearch");
    ASSERT_NE(search, nullptr);
    driver->intercept = [driver](cmdtest::Call call, VARIANT* first, VARIANT* second) -> std::optional<HRESULT> {
        if (call != cmdtest::Call::SearchForObjects || !first || !second)
            return std::nullopt;
        DmObj* record = nullptr;
        vyxdmobj_ObjectAllocInitialize(&record, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr);
        const bool links = SUCCEEDED(vyxdmobj_ObjectCreateFromVariant(record, first)) &&
                           reinterpret_cast<VyxSearch*>(record)->lSubType == 20;
        if (!links) {
            vyxdmobj_ObjectAllocFree(&record);
            return std::nullopt;
        }
        Link node;
        HRESULT hr = vyxdmobj_ObjectCreateFromVariant(node.object, second);
        if (SUCCEEDED(hr))
            hr = search(record, node.object, driver->connection());
        if (SUCCEEDED(hr)) {
            plat::VariantClear(second);
            hr = vyxdmobj_ObjectWriteToVariant(second, node.object);
        }
        vyxdmobj_ObjectAllocFree(&record);
        return hr;
    };
}

// An export of the link layer, looked up by name in the library.
template <class Function>
Function linkExport(const char* name)
{
    static const plat::ModuleHandle library = plat::loadModule("QanCdTwS");
    return plat::moduleFunction<Function>(library, name);
}

// A type-2 library that keeps its links in memory: link searches answer the
// links of the node's parent item, configuration command 9 removes a link.
// Only for what the repository of that type would do and no built object
// layer offers here.
class MemoryLinkLibrary final : public objtest::FakeDriver {
public:
    std::vector<CpDoc> links;

    static DocId id(const char* item, const char* version)
    {
        DocId d{};
        d.lLibType = vyxLibTypeBrixomDS;
        std::strcpy(d.id.brixom.achItemId, item);
        std::strcpy(d.id.brixom.achVersionId, version);
        return d;
    }

    HRESULT get_LibraryType(LONG* type) override
    {
        *type = vyxLibTypeBrixomDS;
        return S_OK;
    }
    HRESULT SearchForObjects(VARIANT* search, VARIANT* result) override
    {
        Link node(vyxLibTypeBrixomDS);
        if (FAILED(vyxdmobj_ObjectCreateFromVariant(node.object, result)))
            return E_FAIL;
        (void)search;
        for (const CpDoc& l : links)
            if (std::strcmp(l.parent.id.brixom.achItemId, node->parent.id.brixom.achItemId) == 0)
                node.add(l);
        plat::VariantClear(result);
        return vyxdmobj_ObjectWriteToVariant(result, node.object);
    }
    HRESULT CfgCmd(VARIANT* command, VARIANT* objects, IUnknown** download, BSTR) override
    {
        if (download)
            *download = nullptr;
        DmObj* cmd = nullptr;
        vyxdmobj_ObjectAllocInitialize(&cmd, vyxLibTypeBrixomDS, vyxDmObjTypeCfgCmd, nullptr);
        vyxdmobj_ObjectCreateFromVariant(cmd, command);
        const LONG code = *reinterpret_cast<LONG*>(reinterpret_cast<BYTE*>(cmd) + kCfgCmdOperation);
        vyxdmobj_ObjectAllocFree(&cmd);
        utlVyxList list{};
        if (code != 9 || FAILED(vyxdmobj_ObjectListCreateFromVariant(&list, objects)))
            return E_FAIL;
        for (DWORD i = 0; i < list.dwNumInList; ++i) {
            const CpDoc* gone = static_cast<const CpDoc*>(vyxutil_utlVyxListItem(&list, i, kDmObjLargestSize));
            std::erase_if(links, [&](const CpDoc& l) {
                return std::memcmp(&l.parent.id, &gone->parent.id, sizeof l.parent.id) == 0 &&
                       std::memcmp(&l.child.id, &gone->child.id, sizeof l.child.id) == 0;
            });
        }
        vyxdmobj_ObjectListFree(&list);
        return S_OK;
    }
};

} // namespace lnktest
