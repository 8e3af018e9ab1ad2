// client/commands/xmltree.cpp — the XML document tree: nodes from the
// library's compound-document links, components from the document's DTD
// configuration, children built on the first expansion.

#include "client/commands/xmltree.h"

#include "client/commands/docwindow.h"
#include "client/commands/supportimage.h"
#include "client/commands/xmllinkmgr.h"

#include "core/objects/compound/cpdoctree.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/slot.h"
#include "platform/variant.h"

#include <algorithm>
#include <cstring>
#include <tuple>

using namespace clcmd;

namespace {

constexpr UINT kNewDocumentText = 4301;
constexpr UINT kMarkupFolderText = 4302;
constexpr UINT kChildrenFolderText = 4303;
constexpr UINT kParentFolderText = 4304;
constexpr const char* kDefaultLabel = "%Title%";
constexpr const char* kLabelPadding = "                ";   // room for the icons drawn before the text

// The compound filter of the link fetch (376 bytes).
constexpr std::size_t kFilterDirection = 0;
constexpr std::size_t kFilterKeepRepeated = 8;
constexpr std::size_t kFilterRelations = 288;
constexpr std::size_t kFilterVersions = 292;
constexpr std::size_t kFilterDepth = 296;
constexpr std::size_t kFilterOptions = 300;
constexpr DWORD kRelationsBase = 0x10000;
constexpr DWORD kRelationsMarkups = 0x400;
constexpr DWORD kRelationsChildren = 0x2;
constexpr DWORD kRelationsParents = 0x10002;
constexpr LONG kMarkupOperation = 1024;
constexpr LONG kChildOperation = 2;
constexpr DWORD kLinkFlag = 1u << 3;   // link flags word: the link follows a fixed version
constexpr LONG kProfilesCmd = 231;
constexpr LONG kDocumentDataCmd = 216;
constexpr int kIconSize = 16;
constexpr UINT kDocumentIcon = 100;
constexpr UINT kOpenFolderIcon = 111;
constexpr UINT kFolderIcon = 110;
constexpr int kOpenFolderImage = 1;
constexpr int kFolderImage = 2;

std::string cutLabel(std::string text, std::size_t chars)
{
    if (text.size() > chars)
        text.resize(chars);
    return text;
}

std::string cfgText(const DmObj* cfg, std::size_t offset)
{
    return cfg ? fieldText(cfg, offset, dtdcomp::kNameSize) : std::string();
}

const CpDoc* linkAt(const utlVyxList& list, DWORD i)
{
    return static_cast<const CpDoc*>(vyxutil_utlVyxListItem(const_cast<utlVyxList*>(&list), i, sizeof(CpDoc)));
}

void freeLinks(utlVyxList& list)
{
    CpDoc* links = static_cast<CpDoc*>(list.pArray.get());
    for (DWORD i = 0; links && i < list.dwNumInList; ++i)
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&links[i]));
    vyxutil_utlVyxListFree(&list, nullptr, sizeof(CpDoc));
}

// Copies (without their children) the links of a list into another.
void copyLinks(utlVyxList& to, const utlVyxList& from)
{
    for (DWORD i = 0; i < from.dwNumInList; ++i) {
        const CpDoc* link = linkAt(from, i);
        if (!link)
            continue;
        CpDoc copy{};
        vyxdmobj_ObjectCopy(reinterpret_cast<DmObj*>(&copy), reinterpret_cast<const DmObj*>(link));
        freeLinks(copy.children);
        vyxutil_utlVyxListAdd(&to, &copy, sizeof copy);
    }
}

bool sessionLinkedTo(const ClientLib* lib, const std::string& component)
{
    std::string user, group;
    sessionUserAndGroup(lib, 64, user, group);
    const CacheKeys keys = cacheKeys(lib);
    for (const auto& [kind, name] : {std::pair<LONG, std::string>{vyxDmObjTypeUserCfg, user},
                                     std::pair<LONG, std::string>{vyxDmObjTypeGroupCfg, group}}) {
        if (name.empty())
            continue;
        auto query = std::make_unique<CfgLink>();
        std::memset(static_cast<void*>(query.get()), 0, sizeof *query);
        query->hdr.objType = vyxDmObjTypeCfgLink;
        query->aNodes[0].objType = vyxDmObjTypeDTDCompCfg;
        setFieldText(query->aNodes[0].achName, 0, sizeof query->aNodes[0].achName, component);
        query->lNodeCount = 1;
        utlVyxList links{};
        vyxcache_clientReadCfgLinksList(&links, keys.library, keys.cacheMachine, keys.soapUrl,
                                        reinterpret_cast<DmObj*>(query.get()), kind, nullptr);
        const auto* entries = static_cast<const PartialObject*>(links.pArray.get());
        bool found = false;
        for (DWORD i = 0; entries && i < links.dwNumInList && !found; ++i)
            found = equalsIgnoringCase(entries[i].hdr.achName, name);
        vyxdmobj_PartialObjectListFree(&links);
        if (found)
            return true;
    }
    return false;
}

} // namespace

// ---- Nodes ---------------------------------------------------------------------------------

namespace clcmd {

VyxXmlObject::~VyxXmlObject()
{
    vyxxmlmgrcmd_xmlobjectFree(this);
}

HRESULT vyxxmlmgrcmd_xmlobjectAddToList(std::unique_ptr<VyxXmlObject> node, VyxXmlObject* parent)
{
    if (!node || !parent)
        return E_FAIL;
    if (!node->pParent)
        node->pParent = parent;
    parent->childObjectList.push_back(std::move(node));
    return S_OK;
}

HRESULT vyxxmlmgrcmd_xmlobjectDeleteFromList(std::size_t index, std::vector<std::unique_ptr<VyxXmlObject>>& list)
{
    if (index >= list.size())
        return E_FAIL;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    return S_OK;
}

HRESULT vyxxmlmgrcmd_xmlobjectFree(VyxXmlObject* node)
{
    if (!node)
        return S_OK;
    freeLinks(node->cpDocList);
    if (node->pDocProfile)
        vyxdmobj_ObjectAllocFree(&node->pDocProfile);
    node->childObjectList.clear();
    node->set(xmlnode::kChildrenBuilt, false);
    return S_OK;
}

int vyxxmlmgrcmd_LoadImage(plat::ImageListHandle images, const std::string& fileName, ClientLib* lib)
{
    return supportImageAdd(images, fileName, lib);
}

// ---- The tree ------------------------------------------------------------------------------

XmlTree::XmlTree(plat::Control* tree, ClientLib* lib) : tree_(tree), lib_(lib), root_(std::make_unique<VyxXmlObject>())
{
    if (!tree_)
        return;
    // Icons 100, 111 (open folder) and 110 (folder); a missing icon keeps its place.
    const plat::ImageListHandle images = plat::createImageList(kIconSize, kIconSize);
    for (UINT id : {kDocumentIcon, kOpenFolderIcon, kFolderIcon}) {
        const auto icon = plat::loadIcon(resources(), id, kIconSize);
        plat::imageListAdd(images, icon ? *icon : plat::Image{});
    }
    if (const plat::ImageListHandle previous = tree_->setImageList(images))
        plat::destroyImageList(previous);
}

XmlTree::~XmlTree()
{
    freeAll();
    if (tree_)
        if (const plat::ImageListHandle images = tree_->setImageList({}))
            plat::destroyImageList(images);
}

void XmlTree::freeAll()
{
    if (tree_)
        tree_->clearTree();
    items_.clear();
    root_ = std::make_unique<VyxXmlObject>();
    for (DmObj*& cfg : cfgs_)
        vyxdmobj_ObjectAllocFree(&cfg);
    cfgs_.clear();
}

int XmlTree::AddDmObjectToList(const DmObj* object)
{
    if (!object)
        return -1;
    for (std::size_t i = 0; i < cfgs_.size(); ++i)
        if (cfgs_[i]->hdr.objType == object->hdr.objType &&
            equalsIgnoringCase(cfgs_[i]->hdr.achName, object->hdr.achName))
            return static_cast<int>(i);
    DmObj* copy = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&copy, object->hdr.libType, object->hdr.objType, nullptr)))
        return -1;
    vyxdmobj_ObjectCopy(copy, object);
    cfgs_.push_back(copy);
    return static_cast<int>(cfgs_.size() - 1);
}

const DmObj* XmlTree::cfgAt(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < cfgs_.size() ? cfgs_[static_cast<std::size_t>(index)]
                                                                         : nullptr;
}

VyxXmlObject* XmlTree::nodeOf(plat::TreeItem item) const
{
    const auto found = items_.find(item);
    return found == items_.end() ? nullptr : found->second;
}

plat::TreeItem XmlTree::itemOf(const VyxXmlObject* node) const
{
    for (const auto& [item, n] : items_)
        if (n == node)
            return item;
    return 0;
}

plat::TreeItem XmlTree::selectedItem() const
{
    return tree_ ? tree_->treeSelection() : 0;
}

HRESULT XmlTree::AddStartXmlObject(const DocId* start)
{
    freeAll();
    std::memset(static_cast<void*>(&start_), 0, sizeof start_);
    if (start && start->lLibType != 0)
        start_ = *start;
    VyxXmlObject& root = *root_;
    if (start_.lLibType == 0) {
        root.settings = vyxXmlObjectTypeNew;
    } else {
        root.settings = vyxXmlObjectTypeItem;
        root.docId = start_;
        utlVyxList ids{};
        utlVyxList profiles{};
        vyxdmobj_DocIdListAddObject(&ids, &start_);
        if (RetrieveDocIdListData(&profiles, &ids) == S_OK && profiles.dwNumInList > 0) {
            vyxdmobj_ObjectAllocInitialize(&root.pDocProfile, libraryType(lib_), vyxDmObjTypeDocProfile, nullptr);
            if (root.pDocProfile)
                vyxdmobj_ObjectCopy(root.pDocProfile, static_cast<const DmObj*>(vyxutil_utlVyxListItem(
                                                          &profiles, 0, sizeof(DocProfile))));
        }
        vyxdmobj_DocProfileListFree(&profiles);
        vyxdmobj_DocIdListFree(&ids);
        XmlObjectItemSetDmObjListIndex(root);
    }
    root.set(xmlnode::kHasChildren, true);
    root.set(xmlnode::kBold, true);
    const plat::TreeItem item = AddXmlObjectToTree(root, 0);
    if (item && tree_) {
        tree_->setTreeItemBold(item, true);
        RebuildChildList(item, 0);
    }
    return S_OK;
}

HRESULT XmlTree::XmlObjectItemSetDmObjListIndex(VyxXmlObject& node)
{
    HRESULT result = E_FAIL;
    const CacheKeys keys = cacheKeys(lib_);
    const LONG libType = libraryType(lib_);
    VyxXmlObject* parent = node.pParent;
    if (node.iDmObjListDTDCompCfgIndex < 0 && parent && parent->type() == vyxXmlObjectTypeComponent) {
        node.iDmObjListDTDCompCfgIndex = parent->iDmObjListDTDCompCfgIndex;
        node.set(xmlnode::kMayEdit, parent->has(xmlnode::kMayEdit));
    }
    if (node.iDmObjListDTDCfgIndex < 0) {
        std::string name;
        const DmObj* component = componentOf(node);
        if (node.iDmObjListDTDCompCfgIndex >= 0 && !component)
            return E_FAIL;   // an index outside the list
        if (component) {
            if (static_cast<LONG>(wordAt(component, dtdcomp::kLinkKind)) == kLinkByClass)
                name = cfgText(component, dtdcomp::kClassName);
        } else {
            if (!node.pDocProfile) {
                plat::tracef(trace(), plat::kTraceError, "'pObj->object.item.pDocProfile' = NULL.");
                return E_FAIL;
            }
            ObjectRecord libraryCfg(libType, vyxDmObjTypeLibCfg);
            ObjectRecord clientCfg(libType, vyxDmObjTypeClientCfg);
            if (libraryCfg && clientCfg)
                vyxdsktpcmd_clientLibraryGetLibAndClientCfg(libraryCfg.get(), clientCfg.get(), lib_, nullptr);
            const std::string attribute =
                libraryCfg ? fieldText(libraryCfg.get(), offsetof(LibCfg, properties.achClass), 33) : std::string();
            if (attribute.empty()) {
                plat::tracef(trace(), plat::kTraceError, "_tcslen (pLibCfg->properties.achClass) <= 0");
                return E_FAIL;
            }
            char value[kXmlLabelSize] = {};
            vyxdmobj_DocProfileGetAttrValue(value, sizeof value, attribute.c_str(), node.pDocProfile);
            name = value;
        }
        if (!name.empty()) {
            ObjectRecord dtd(libType, vyxDmObjTypeDTDCfg);
            if (dtd && vyxcache_clientReadObject(dtd.get(), keys.library, keys.cacheMachine, keys.soapUrl,
                                                 vyxDmObjTypeDTDCfg, name.c_str()) == S_OK) {
                node.iDmObjListDTDCfgIndex = AddDmObjectToList(dtd.get());
                result = S_OK;
            } else {
                result = E_FAIL;
            }
        }
    }
    if (node.type() == vyxXmlObjectTypeItem && node.iDmObjListClassCfgIndex < 0 && node.docId.lLibType != 0) {
        const std::string cls = fieldText(&node.docId, kDocClass, 65);
        ObjectRecord classCfg(libType, vyxDmObjTypeClassCfg);
        if (!cls.empty() && classCfg &&
            vyxcache_clientReadObject(classCfg.get(), keys.library, keys.cacheMachine, keys.soapUrl,
                                      vyxDmObjTypeClassCfg, cls.c_str()) == S_OK) {
            node.iDmObjListClassCfgIndex = AddDmObjectToList(classCfg.get());
            result = S_OK;
        } else {
            result = E_FAIL;
        }
    }
    return result;
}

HRESULT XmlTree::ObjectAddToObjectListFromCpDocList(const utlVyxList& links, VyxXmlObject& parent, int direction)
{
    for (DWORD i = 0; i < links.dwNumInList; ++i) {
        const CpDoc* link = linkAt(links, i);
        if (!link)
            continue;
        auto node = std::make_unique<VyxXmlObject>();
        node->settings = vyxXmlObjectTypeItem | xmlnode::kHasChildren;
        node->pCpDoc = link;
        node->docId = direction == 0 ? link->child : link->parent;
        vyxxmlmgrcmd_xmlobjectAddToList(std::move(node), &parent);
    }
    return S_OK;
}

void XmlTree::addComponentNodes(VyxXmlObject& node)
{
    const auto* dtd = reinterpret_cast<const DTDCfg*>(cfgAt(node.iDmObjListDTDCfgIndex));
    if (!dtd)
        return;
    const CacheKeys keys = cacheKeys(lib_);
    const auto* entries = static_cast<const DTDComponentEntry*>(dtd->components.pArray.get());
    for (DWORD e = 0; entries && e < dtd->components.dwNumInList; ++e) {
        if (entries[e].dwFlags & 0x1)
            continue;   // not shown in the tree
        const std::string name = fieldText(entries[e].achName, 0, sizeof entries[e].achName);
        auto component = std::make_unique<VyxXmlObject>();
        component->settings = vyxXmlObjectTypeComponent;
        component->docId = node.docId;
        component->pParent = &node;
        ObjectRecord cfg(libraryType(lib_), vyxDmObjTypeDTDCompCfg);
        if (cfg && vyxcache_clientReadObject(cfg.get(), keys.library, keys.cacheMachine, keys.soapUrl,
                                             vyxDmObjTypeDTDCompCfg, name.c_str()) == S_OK) {
            component->iDmObjListDTDCompCfgIndex = AddDmObjectToList(cfg.get());
            component->set(xmlnode::kMayEdit, sessionLinkedTo(lib_, name));
        }
        XmlObjectItemSetDmObjListIndex(*component);
        const std::string cls = cfgText(componentOf(*component), dtdcomp::kClassName);
        for (DWORD i = 0; i < node.cpDocList.dwNumInList; ++i) {
            const CpDoc* link = linkAt(node.cpDocList, i);
            if (link && link->lCommandId == kXmlComponentRelation &&
                equalsIgnoringCase(fieldText(&link->child, kDocClass, 65), cls)) {
                vyxdmobj_CpDocListCreateSequencedCpDocList(&component->cpDocList, &node.cpDocList, i);
                break;
            }
        }
        ObjectAddToObjectListFromCpDocList(component->cpDocList, *component, 0);
        component->set(xmlnode::kHasChildren, !component->childObjectList.empty());
        component->set(xmlnode::kChildrenBuilt, false);
        vyxxmlmgrcmd_xmlobjectAddToList(std::move(component), &node);
    }
}

HRESULT XmlTree::RetrieveDocIdListData(utlVyxList* profiles, const utlVyxList* docIds)
{
    if (!profiles || !docIds || docIds->dwNumInList == 0 || !lib_)
        return E_FAIL;
    CommandRecord cmd(libraryType(lib_), kProfilesCmd);
    if (!cmd)
        return E_OUTOFMEMORY;
    utlVyxList empty{};
    plat::Variant extra;
    vyxdmobj_DocProfileListWriteToVariant(&extra, &empty);
    utlVyxList ids{};
    for (DWORD i = 0; i < docIds->dwNumInList; ++i)
        if (const auto* id = static_cast<const DocId*>(vyxutil_utlVyxListItem(docIds, i, sizeof(DocId))))
            vyxdmobj_DocIdListAddObject(&ids, id);
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(&ids, cmd.get(), &extra, 1, ownerOr({}), lib_);
    vyxdmobj_DocIdListFree(&ids);
    if (hr == S_OK)
        vyxdmobj_DocProfileListCreateFromVariant(profiles, &extra);
    return hr;
}

void XmlTree::attachProfiles(VyxXmlObject& parent)
{
    // The document nodes one level below the new children.
    std::vector<VyxXmlObject*> documents;
    for (auto& child : parent.childObjectList) {
        if (child->type() == vyxXmlObjectTypeItem)
            documents.push_back(child.get());
        for (auto& grandchild : child->childObjectList)
            if (grandchild->type() == vyxXmlObjectTypeItem)
                documents.push_back(grandchild.get());
    }
    if (documents.empty())
        return;
    utlVyxList ids{};
    for (VyxXmlObject* d : documents)
        vyxdmobj_DocIdListAddObject(&ids, &d->docId);
    utlVyxList profiles{};
    if (RetrieveDocIdListData(&profiles, &ids) == S_OK) {
        // One profile per id, in the order asked.
        for (std::size_t i = 0; i < documents.size() && i < profiles.dwNumInList; ++i) {
            const auto* entry = static_cast<const DmObj*>(
                vyxutil_utlVyxListItem(&profiles, static_cast<DWORD>(i), sizeof(DocProfile)));
            VyxXmlObject* d = documents[i];
            if (!entry || d->pDocProfile)
                continue;
            vyxdmobj_ObjectAllocInitialize(&d->pDocProfile, libraryType(lib_), vyxDmObjTypeDocProfile, nullptr);
            if (d->pDocProfile)
                vyxdmobj_ObjectCopy(d->pDocProfile, entry);
        }
    }
    vyxdmobj_DocProfileListFree(&profiles);
    vyxdmobj_DocIdListFree(&ids);
    for (VyxXmlObject* d : documents)
        XmlObjectItemSetDmObjListIndex(*d);
}

HRESULT XmlTree::fetchLinks(utlVyxList& links, const VyxXmlObject& node, int direction, DWORD relations,
                            bool linkFlag)
{
    if (!lib_)
        return E_FAIL;
    const LONG libType = libraryType(lib_);
    CommandRecord cmd(libType, kDocumentDataCmd);
    DmObj* tree = nullptr;
    if (!cmd || FAILED(vyxdmobj_ObjectAllocInitialize(&tree, libType, vyxDmObjTypeCpDocLink, nullptr)))
        return E_OUTOFMEMORY;
    DocId id = node.docId;
    if (linkFlag) {
        // The fixed version goes: the links of every version are fetched.
        std::memset(id.id.velcor.achVersion, 0, sizeof id.id.velcor.achVersion);
        if (id.lLibType == vyxLibTypeBrixomDS)
            std::memset(id.id.brixom.achVersionId, 0, sizeof id.id.brixom.achVersionId);
        else if (id.lLibType == vyxLibTypeHoldfastMgr)
            std::memset(id.id.holdfast.achVersion, 0, sizeof id.id.holdfast.achVersion);
    }
    auto* root = reinterpret_cast<CpDoc*>(tree);
    (direction == 0 ? root->parent : root->child) = id;
    std::vector<BYTE> filter(kCmdBlockSize, 0);
    setWordAt(filter.data(), kFilterDirection, static_cast<DWORD>(direction));
    setWordAt(filter.data(), kFilterKeepRepeated, 1);
    setWordAt(filter.data(), kFilterRelations, relations);
    if (direction == 0)
        setWordAt(filter.data(), kFilterVersions, linkFlag ? 0x3 : 0x1);
    setWordAt(filter.data(), kFilterDepth, 0x1);
    setWordAt(filter.data(), kFilterOptions, 0);
    std::memcpy(textAt(cmd.get(), kCmdDocArea), &id, sizeof id);
    setWordAt(cmd.get(), kCmdData1, 1);
    setWordAt(cmd.get(), kCmdData2, 0x1);
    cmd.get()->pCpDoc = plat::Slot<DmObj>::adopt(tree);
    cmd.get()->pBlock = plat::Slot<BYTE>::adopt(filter.data());
    const HRESULT hr =
        vyxlbcmd_cmdProcessDocumentDataCmd(&id, cmd.get(), 1, 1, 0, 1, tree_ ? tree_->window().handle() : HWND{},
                                           lib_);
    cmd.get()->pCpDoc.release();
    cmd.get()->pBlock.release();
    LONG opened = 1;
    vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, resources(), kVyxStatusClose, 0, 0);
    if (hr == S_OK)
        copyLinks(links, root->children);
    vyxdmobj_ObjectAllocFree(&tree);
    return hr;
}

void XmlTree::expandItem(VyxXmlObject& node)
{
    if (node.type() != vyxXmlObjectTypeItem) {
        plat::tracef(trace(), plat::kTraceData, "pObj->settings.bType != vyxXmlObjectTypeItem.");
        return;
    }
    node.childObjectList.clear();
    XmlObjectItemSetDmObjListIndex(node);
    const DmObj* component = componentOf(node);
    bool markups = true, others = true, parents = true;
    if (component) {
        const DWORD flags = wordAt(component, dtdcomp::kFlags);
        markups = flags & dtdcomp::kShowMarkups;
        others = flags & dtdcomp::kShowChildren;
        parents = flags & dtdcomp::kShowParents;
    } else if (node.pParent && node.pParent->type() == vyxXmlObjectTypeMarkupFolder) {
        markups = others = parents = false;
    }
    DWORD relations = kRelationsBase;
    if (markups)
        relations |= kRelationsMarkups;
    if (others)
        relations |= kRelationsChildren;
    const bool linkFlag = node.pCpDoc && (node.pCpDoc->dwFlags & kLinkFlag);
    freeLinks(node.cpDocList);
    fetchLinks(node.cpDocList, node, 0, relations, linkFlag);

    if (node.cpDocList.dwNumInList > 0) {
        CpDoc all{};
        all.children = node.cpDocList;   // borrowed for the search
        for (const auto& [shown, operation, type] :
             {std::tuple{markups, kMarkupOperation, vyxXmlObjectTypeMarkupFolder},
              std::tuple{others, kChildOperation, vyxXmlObjectTypeChildrenFolder}}) {
            if (!shown)
                continue;
            CpDoc set{};
            vyxdmobj_BuildCpDocSetFromSearchAndOpFlag(&set, &all, nullptr, operation);
            if (set.children.dwNumInList == 0) {
                freeLinks(set.children);
                continue;
            }
            auto folder = std::make_unique<VyxXmlObject>();
            folder->settings = type;
            folder->cpDocList = set.children;
            ObjectAddToObjectListFromCpDocList(folder->cpDocList, *folder, 0);
            folder->set(xmlnode::kHasChildren, !folder->childObjectList.empty());
            vyxxmlmgrcmd_xmlobjectAddToList(std::move(folder), &node);
        }
        all.children = {};
    }
    if (parents) {
        auto folder = std::make_unique<VyxXmlObject>();
        folder->settings = vyxXmlObjectTypeParentFolder | xmlnode::kHasChildren;
        folder->docId = node.docId;
        vyxxmlmgrcmd_xmlobjectAddToList(std::move(folder), &node);
    }
    addComponentNodes(node);
    attachProfiles(node);
}

HRESULT XmlTree::resendAndRebuildComponent(VyxXmlObject& component, plat::TreeItem item)
{
    RebuildChildList(item, 1);
    const HRESULT hr = sendComponentLinks(kLinkOpWriteSet, component.docId,
                                          static_cast<const CpDoc*>(component.cpDocList.pArray.get()),
                                          component.cpDocList.dwNumInList,
                                          tree_ ? tree_->window().handle() : HWND{}, lib_);
    component.childObjectList.clear();
    if (component.cpDocList.dwNumInList > 0) {
        utlVyxList sequenced{};
        vyxdmobj_CpDocListCreateSequencedCpDocList(&sequenced, &component.cpDocList, 0);
        freeLinks(component.cpDocList);
        component.cpDocList = sequenced;
    }
    ObjectAddToObjectListFromCpDocList(component.cpDocList, component, 0);
    attachProfiles(component);
    component.set(xmlnode::kHasChildren, !component.childObjectList.empty());
    component.set(xmlnode::kChildrenBuilt, false);
    if (tree_)
        tree_->setTreeItemHasChildren(item, component.has(xmlnode::kHasChildren));
    RebuildChildList(item, 0);
    return hr;
}

void XmlTree::expandParentFolder(VyxXmlObject& node)
{
    if (node.type() != vyxXmlObjectTypeParentFolder) {
        plat::tracef(trace(), plat::kTraceData, "pObj->settings.bType != vyxXmlObjectTypeParentFolder.");
        return;
    }
    node.childObjectList.clear();
    freeLinks(node.cpDocList);
    fetchLinks(node.cpDocList, node, 1, kRelationsParents, false);
    ObjectAddToObjectListFromCpDocList(node.cpDocList, node, 1);
    attachProfiles(node);
}

void XmlTree::expand(plat::TreeItem item)
{
    VyxXmlObject* node = nodeOf(item);
    if (!node) {
        plat::tracef(trace(), plat::kTraceData, "Function 'GetItemData' returned NULL.");
        return;
    }
    if (node->has(xmlnode::kChildrenBuilt))
        return;
    if (node->type() == vyxXmlObjectTypeItem)
        expandItem(*node);
    else if (node->type() == vyxXmlObjectTypeParentFolder)
        expandParentFolder(*node);
    node->set(xmlnode::kChildrenBuilt, true);
    for (auto& child : node->childObjectList)
        AddXmlObjectToTree(*child, item);
    if (node->childObjectList.empty()) {
        node->set(xmlnode::kHasChildren, false);
        tree_->setTreeItemHasChildren(item, false);
    }
}

bool XmlTree::onEvent(const plat::ControlEvent& event)
{
    if (!tree_ || event.controlId != tree_->id())
        return false;
    if (event.kind == plat::ControlEvent::kExpanding && event.on) {
        if (expanding_)
            return true;
        expanding_ = true;
        VyxXmlObject* node = nodeOf(event.treeItem);
        if (node && node->has(xmlnode::kHasChildren))
            expand(event.treeItem);
        expanding_ = false;
        return true;
    }
    if (event.kind == plat::ControlEvent::kSelectionChanged) {
        if (onSelected)
            onSelected(event.treeItem);
        if (event.cause != plat::ControlEvent::kByProgram && event.treeItem)
            tree_->expandTreeItem(event.treeItem, true);
        return true;
    }
    return false;
}

void XmlTree::RebuildChildList(plat::TreeItem item, int mode)
{
    VyxXmlObject* node = nodeOf(item);
    if (!tree_ || !node)
        return;
    if (mode == 1) {
        tree_->expandTreeItem(item, false);
        for (plat::TreeItem child : tree_->treeChildren(item)) {
            std::vector<plat::TreeItem> stack{child};
            while (!stack.empty()) {
                const plat::TreeItem t = stack.back();
                stack.pop_back();
                for (plat::TreeItem c : tree_->treeChildren(t))
                    stack.push_back(c);
                items_.erase(t);
            }
            tree_->deleteTreeItem(child);
        }
        node->set(xmlnode::kChildrenBuilt, false);
        tree_->setTreeItemHasChildren(item, node->has(xmlnode::kHasChildren));
        return;
    }
    if (!tree_->treeItemExpanded(item)) {
        if (node->has(xmlnode::kHasChildren) && !node->has(xmlnode::kChildrenBuilt)) {
            expanding_ = true;
            expand(item);
            expanding_ = false;
        }
        tree_->expandTreeItem(item, true);
    }
    tree_->selectTreeItem(item);
    if (onSelected)
        onSelected(item);
}

std::string XmlTree::iconNameOf(const VyxXmlObject& node) const
{
    const DmObj* component = componentOf(node);
    std::string name;
    if (node.type() == vyxXmlObjectTypeComponent)
        return cfgText(component, dtdcomp::kIconName);
    if (node.type() != vyxXmlObjectTypeItem)
        return {};
    if (component) {
        const bool primary = node.pCpDoc && (node.pCpDoc->dwFlags & kLinkPrimary);
        name = cfgText(component, primary ? dtdcomp::kPrimaryIconName : dtdcomp::kDocumentIconName);
    }
    return name;
}

void XmlTree::setGraphicAttributes(VyxXmlObject& node)
{
    if (node.has(xmlnode::kAttributesSet))
        return;
    node.set(xmlnode::kAttributesSet, true);
    if (node.type() == vyxXmlObjectTypeChildrenFolder || node.type() == vyxXmlObjectTypeParentFolder) {
        node.iImage = kFolderImage;
        node.iExpandedImage = kOpenFolderImage;
    }
    if (const std::string icon = iconNameOf(node); !icon.empty() && tree_)
        node.iImage = node.iExpandedImage = vyxxmlmgrcmd_LoadImage(tree_->imageList(), icon, lib_);
    const DmObj* component = componentOf(node);
    if (!component)
        return;
    const DWORD flags = wordAt(component, dtdcomp::kFlags);
    if (node.type() == vyxXmlObjectTypeComponent) {
        node.set(xmlnode::kBold, flags & dtdcomp::kComponentBold);
        node.set(xmlnode::kItalic, flags & dtdcomp::kComponentItalic);
        node.crText = wordAt(component, dtdcomp::kComponentColour);
        node.set(xmlnode::kOwnColour, true);
    } else if (node.type() == vyxXmlObjectTypeItem) {
        const bool primary = node.pCpDoc && (node.pCpDoc->dwFlags & kLinkPrimary);
        node.set(xmlnode::kBold, flags & (primary ? dtdcomp::kPrimaryBold : dtdcomp::kDocumentBold));
        node.set(xmlnode::kItalic, flags & (primary ? dtdcomp::kPrimaryItalic : dtdcomp::kDocumentItalic));
        node.crText = wordAt(component, primary ? dtdcomp::kPrimaryColour : dtdcomp::kDocumentColour);
        node.set(xmlnode::kOwnColour, true);
    }
}

std::string XmlTree::labelOf(const VyxXmlObject& node) const
{
    switch (node.type()) {
    case vyxXmlObjectTypeNew: return cutLabel(rscText(kNewDocumentText), kXmlLabelSize - 1);
    case vyxXmlObjectTypeMarkupFolder: return cutLabel(rscText(kMarkupFolderText), kXmlLabelSize - 1);
    case vyxXmlObjectTypeChildrenFolder: return cutLabel(rscText(kChildrenFolderText), kXmlLabelSize - 1);
    case vyxXmlObjectTypeParentFolder: return cutLabel(rscText(kParentFolderText), kXmlLabelSize - 1);
    case vyxXmlObjectTypeComponent: return cfgText(componentOf(node), dtdcomp::kDisplayName);
    default: break;
    }
    std::string label;
    if (node.pDocProfile) {
        std::string pattern = cfgText(componentOf(node), dtdcomp::kLabelTemplate);
        if (pattern.empty())
            pattern = kDefaultLabel;
        char text[kXmlLabelSize] = {};
        vyxutil_utlSafeStrcpy(text, sizeof text, pattern.c_str());
        vyxdmobj_DocProfileModifyString(text, sizeof text, node.pDocProfile);
        label = text;
    }
    if (label.empty() || label == kDefaultLabel) {
        char text[kLibraryAndIdNameSize] = {};
        vyxdmobj_DocIdBuildLibraryAndIdNameString(text, &node.docId, lib_);
        label = text;
    }
    return cutLabel(label, kXmlLabelSize - 1);
}

plat::TreeItem XmlTree::AddXmlObjectToTree(VyxXmlObject& node, plat::TreeItem parent)
{
    if (!tree_)
        return 0;
    setGraphicAttributes(node);
    node.achText = labelOf(node);
    if (node.achText.empty())
        return 0;
    const std::string shown = cutLabel(node.achText + kLabelPadding, kXmlLabelSize - 1);
    const plat::TreeItem item = tree_->insertTreeItem(parent, parent ? plat::kTreeLast : plat::kTreeFirst, shown);
    if (!item)
        return 0;
    items_[item] = &node;
    tree_->setTreeItemHasChildren(item, node.has(xmlnode::kHasChildren));
    if (!parent || node.has(xmlnode::kBold))
        tree_->setTreeItemBold(item, true);
    if (node.iImage >= 0)
        tree_->setTreeItemImage(item, node.iImage, node.iExpandedImage);
    return item;
}

} // namespace clcmd
