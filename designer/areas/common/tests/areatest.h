// designer/areas/common/tests/areatest.h — what the print and rendition
// area tests share: a node tree under a library node, the context menu a
// node gets, the types of a node's children and the names a service
// process list holds.
#pragma once

#include "designer/areas/common/queuearea.h"

#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"

#include <memory>
#include <string>
#include <vector>

namespace areatest {

class NodeTree {
public:
    explicit NodeTree(LONG libType, bool rights = true, ClientLib* lib = nullptr)
    {
        if (!lib) {
            own_ = std::make_unique<ClientLib>();
            own_->session.hdr.libType = libType;
            lib = own_.get();
        }
        slot_ = plat::Slot<ClientLib>::adopt(lib);
        CfgNode library{};
        library.nodeType = cfgarea::kNodeLibrary;
        library.library = slot_;
        library.adminStatus = rights ? 1 : 0;
        vyxcfgutil_cfgobjAddToList(&library, &root_);
    }
    ~NodeTree()
    {
        vyxcfgutil_cfgobjFree(&root_);
        slot_.release();
    }
    CfgNode* library() { return vyxcfgNodeChild(&root_, 0); }
    CfgNode* add(CfgNode* parent, SHORT area, SHORT type, LONG stored = 0, LONG editable = 1, LONG replicated = 0,
                 const char* name = "", LONG objType = 0)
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

inline std::vector<std::string> menuOf(const cfgarea::CommandTable& table)
{
    plat::Menu menu;
    cfgarea::appendCommandTable(menu, table);
    std::vector<std::string> items;
    for (int i = 0; i < menu.count(); ++i)
        items.push_back(menu.item(i).isSeparator() ? "-" : menu.item(i).text);
    return items;
}

inline std::vector<SHORT> childTypes(const CfgNode* node)
{
    std::vector<SHORT> types;
    for (DWORD i = 0; i < node->childCount; ++i)
        types.push_back(vyxcfgNodeChild(node, i)->nodeType);
    return types;
}

inline std::vector<std::string> childNames(const CfgNode* node)
{
    std::vector<std::string> names;
    for (DWORD i = 0; i < node->childCount; ++i)
        names.emplace_back(vyxcfgNodeName(vyxcfgNodeChild(node, i)));
    return names;
}

// "name-" for an inactive entry, "name+" for an active one.
inline std::vector<std::string> processNames(utlVyxList& list)
{
    std::vector<std::string> out;
    for (DWORD i = 0; i < list.dwNumInList; ++i) {
        const auto* p = static_cast<const ServiceProcess*>(vyxutil_utlVyxListItem(&list, i, sizeof(ServiceProcess)));
        out.push_back(std::string(p->achName) + (p->lActive ? "+" : "-"));
    }
    return out;
}

inline void addProcess(utlVyxList& list, const char* name, LONG active)
{
    ServiceProcess p{};
    vyxutil_utlSafeStrcpy(p.achName, sizeof p.achName, name);
    p.lActive = active;
    vyxdmobj_ServiceProcessListAdd(&list, &p);
}

} // namespace areatest
