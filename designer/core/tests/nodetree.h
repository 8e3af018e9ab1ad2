// designer/core/tests/nodetree.h — a library node with its library record
// above the node records an area test adds, as the designer's tree holds
// them, without a tree control.
#pragma once

#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "designer/core/cfgtreectrl.h"

#include <memory>

namespace designertest {

class NodeTree {
public:
    // Over the given library, or one of its own of that type.
    explicit NodeTree(LONG libType, bool rights = true, ClientLib* lib = nullptr)
    {
        if (!lib) {
            own_ = std::make_unique<ClientLib>();
            own_->session.hdr.libType = libType;
            lib = own_.get();
        }
        slot_ = plat::Slot<ClientLib>::adopt(lib);
        CfgNode library{};
        library.nodeType = 1;
        library.library = slot_;
        library.adminStatus = rights ? 1 : 0;
        vyxcfgutil_cfgobjAddToList(&library, &root_);
    }
    ~NodeTree()
    {
        vyxcfgutil_cfgobjFree(&root_);
        slot_.release();
    }
    NodeTree(const NodeTree&) = delete;
    NodeTree& operator=(const NodeTree&) = delete;

    CfgNode* library() { return vyxcfgNodeChild(&root_, 0); }
    // A node of that area and type below parent; the new child.
    CfgNode* addNode(CfgNode* parent, SHORT area, SHORT type, LONG stored, LONG editable, LONG replicated,
                     const char* name, LONG objType)
    {
        CfgNode node{};
        node.area = area;
        node.nodeType = type;
        node.stored = stored;
        node.editable = editable;
        node.replicated = replicated;
        node.header.objType = objType;
        vyxutil_utlSafeStrcpy(node.header.achName, sizeof node.header.achName, name);
        vyxcfgutil_cfgobjAddToList(&node, parent);
        return vyxcfgNodeChild(parent, parent->childCount - 1);
    }

private:
    std::unique_ptr<ClientLib> own_;
    plat::Slot<ClientLib> slot_;
    CfgNode root_{};
};

} // namespace designertest
