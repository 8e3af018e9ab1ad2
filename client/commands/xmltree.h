// client/commands/xmltree.h — the XML document tree of the XML manager: one
// XML document of the library shown as its components (from the document's
// DTD configuration) with the documents linked to each, its markups, its
// other compound children and the documents that hold it. Nodes are built
// from the library's compound-document links, children lazily on the first
// expansion. Internal to QanClCmd.
#pragma once

#include "client/commands/clcmdinternal.h"
#include "core/objects/records/cfgrecords.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace clcmd {

// Node types.
enum XmlNodeType : DWORD {
    vyxXmlObjectTypeNew = 0,
    vyxXmlObjectTypeComponent = 1,
    vyxXmlObjectTypeItem = 2,
    vyxXmlObjectTypeMarkupFolder = 3,
    vyxXmlObjectTypeChildrenFolder = 4,
    vyxXmlObjectTypeParentFolder = 5,
};

// Bits of a node's settings word.
namespace xmlnode {
inline constexpr DWORD kTypeMask = 0x7;
inline constexpr DWORD kMayEdit = 1u << 3;
inline constexpr DWORD kHasChildren = 1u << 6;
inline constexpr DWORD kChildrenBuilt = 1u << 7;
inline constexpr DWORD kAttributesSet = 1u << 8;
inline constexpr DWORD kOwnColour = 1u << 9;
inline constexpr DWORD kBold = 1u << 10;
inline constexpr DWORD kItalic = 1u << 11;
} // namespace xmlnode

inline constexpr LONG kXmlComponentRelation = 6;
inline constexpr LONG kLinkByClass = 9;
inline constexpr std::size_t kXmlLabelSize = 256;

// DTD component configuration (kind 39) fields the manager reads.
namespace dtdcomp {
inline constexpr std::size_t kFlags = 504;
inline constexpr DWORD kComponentBold = 1u << 0, kComponentItalic = 1u << 1, kDocumentBold = 1u << 2,
                       kDocumentItalic = 1u << 3, kPrimaryBold = 1u << 4, kPrimaryItalic = 1u << 5,
                       kShowMarkups = 1u << 6, kShowChildren = 1u << 7, kShowParents = 1u << 8;
inline constexpr std::size_t kDisplayName = 508;
inline constexpr std::size_t kIconName = 573;
inline constexpr std::size_t kComponentMenus = 638;   // menu bar, command bar, popup: 65 bytes each
inline constexpr std::size_t kDocumentMenus = 833;
inline constexpr std::size_t kLabelTemplate = 1028;
inline constexpr std::size_t kPrimaryIconName = 1093;
inline constexpr std::size_t kDocumentIconName = 1158;
inline constexpr std::size_t kSearchView = 1223;
inline constexpr std::size_t kComponentColour = 1288;
inline constexpr std::size_t kDocumentColour = 1292;
inline constexpr std::size_t kPrimaryColour = 1296;
inline constexpr std::size_t kClassName = 1557;
inline constexpr std::size_t kLinkKind = 1624;
inline constexpr std::size_t kScopeDocument = 1628;
inline constexpr std::size_t kShownCount = 2268;
inline constexpr std::size_t kMaxLinks = 2272;
inline constexpr std::size_t kMaxPrimary = 2276;
inline constexpr std::size_t kNameSize = 65;
} // namespace dtdcomp

// A link of a component marked primary (flags word of the link).
inline constexpr DWORD kLinkPrimary = 1u << 7;

// One node of the tree.
struct VyxXmlObject {
    VyxXmlObject() = default;
    ~VyxXmlObject();
    VyxXmlObject(const VyxXmlObject&) = delete;
    VyxXmlObject& operator=(const VyxXmlObject&) = delete;

    std::string achText;
    DWORD settings = 0;
    int iDmObjListDTDCfgIndex = -1;
    int iDmObjListDTDCompCfgIndex = -1;
    int iDmObjListClassCfgIndex = -1;
    int iImage = -1;
    int iExpandedImage = -1;
    DWORD crText = 0;
    DocId docId{};
    utlVyxList cpDocList{};          // CpDoc links, owned
    const CpDoc* pCpDoc = nullptr;   // the link the node was made from (its parent's list)
    DmObj* pDocProfile = nullptr;    // owned; document nodes only
    VyxXmlObject* pParent = nullptr;
    std::vector<std::unique_ptr<VyxXmlObject>> childObjectList;

    DWORD type() const noexcept { return settings & xmlnode::kTypeMask; }
    bool has(DWORD bit) const noexcept { return (settings & bit) != 0; }
    void set(DWORD bit, bool on) noexcept { settings = on ? (settings | bit) : (settings & ~bit); }
};

// Appends a node to the parent's children; its parent is set when it has none.
HRESULT vyxxmlmgrcmd_xmlobjectAddToList(std::unique_ptr<VyxXmlObject> node, VyxXmlObject* parent);
HRESULT vyxxmlmgrcmd_xmlobjectDeleteFromList(std::size_t index, std::vector<std::unique_ptr<VyxXmlObject>>& list);
// Frees what the node owns and all nodes below it; the node stays.
HRESULT vyxxmlmgrcmd_xmlobjectFree(VyxXmlObject* node);

// A ".ico" or ".bmp" support file of the library added to the image list
// (supportImageAdd); the image's index, or -1.
int vyxxmlmgrcmd_LoadImage(plat::ImageListHandle images, const std::string& fileName, ClientLib* lib);

// The tree over a tree control (kind kTree) of the manager dialog.
class XmlTree {
public:
    XmlTree(plat::Control* tree, ClientLib* lib);
    ~XmlTree();
    XmlTree(const XmlTree&) = delete;
    XmlTree& operator=(const XmlTree&) = delete;

    // Builds the tree anew for the start document (null or empty: a new document).
    HRESULT AddStartXmlObject(const DocId* start);
    const DocId& startDocument() const noexcept { return start_; }
    VyxXmlObject& root() noexcept { return *root_; }

    // Tree control events: expansion builds children, selection calls the
    // selection hook. True when handled.
    bool onEvent(const plat::ControlEvent& event);
    // Mode 1: collapse the item, drop its tree children and mark its node
    // unbuilt; other modes: expand, show and select it.
    void RebuildChildList(plat::TreeItem item, int mode);

    VyxXmlObject* nodeOf(plat::TreeItem item) const;
    plat::TreeItem itemOf(const VyxXmlObject* node) const;
    plat::TreeItem selectedItem() const;
    VyxXmlObject* selectedNode() const { return nodeOf(selectedItem()); }

    // The configuration list the nodes index.
    int AddDmObjectToList(const DmObj* object);
    const DmObj* cfgAt(int index) const;
    const DmObj* componentOf(const VyxXmlObject& node) const { return cfgAt(node.iDmObjListDTDCompCfgIndex); }

    HRESULT XmlObjectItemSetDmObjListIndex(VyxXmlObject& node);
    HRESULT ObjectAddToObjectListFromCpDocList(const utlVyxList& links, VyxXmlObject& parent, int direction);
    // The component nodes of a document node from its DTD configuration and links.
    void addComponentNodes(VyxXmlObject& node);
    plat::TreeItem AddXmlObjectToTree(VyxXmlObject& node, plat::TreeItem parent);
    std::string labelOf(const VyxXmlObject& node) const;
    HRESULT RetrieveDocIdListData(utlVyxList* profiles, const utlVyxList* docIds);
    // Sends a component's links to the library again (each kept as it is)
    // and builds its branch anew from them in sequence order; the result of
    // the link command.
    HRESULT resendAndRebuildComponent(VyxXmlObject& component, plat::TreeItem item);

    // Called after every selection change and rebuild (the manager's toolbars).
    std::function<void(plat::TreeItem)> onSelected;

    ClientLib* library() const noexcept { return lib_; }
    plat::Control* control() const noexcept { return tree_; }

private:
    void expand(plat::TreeItem item);
    void expandItem(VyxXmlObject& node);
    void expandParentFolder(VyxXmlObject& node);
    HRESULT fetchLinks(utlVyxList& links, const VyxXmlObject& node, int direction, DWORD relations, bool linkFlag);
    void attachProfiles(VyxXmlObject& parent);
    void setGraphicAttributes(VyxXmlObject& node);
    std::string iconNameOf(const VyxXmlObject& node) const;
    void freeAll();

    plat::Control* tree_;
    ClientLib* lib_;
    DocId start_{};
    std::unique_ptr<VyxXmlObject> root_;
    std::vector<DmObj*> cfgs_;
    std::map<plat::TreeItem, VyxXmlObject*> items_;
    bool expanding_ = false;
};

} // namespace clcmd
