// designer/areas/application/classes.cpp — the document class family: the
// class folder with the default class, item types with their class, the
// children of a class by its kind, the commands that open the editor, and
// the lifecycle map node that hands the viewer a map request.

#include "designer/areas/application/cfgtwarea.h"
#include "designer/areas/application/classdlg.h"

#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/session.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "interfaces/wfmapexports.h"
#include "platform/winerror.h"

#include <cstring>
#include <memory>

namespace cfgtw {
namespace {

// The item type's second flag word: it holds document classes of its own.
// (Bits 0-1 of the first word are its classification.)
// The map request in the command record's data area: flags of the header,
// then mode, edit flag, class option and the class name.
constexpr DWORD kMapRequestFlags = (1u << 5) | (1u << 11) | (1u << 12);
// Byte offset at which newMapRequest writes its block through a raw pointer. The assertion ties
// the number to the record's real layout, so a change that moves commandData stops the build
// instead of shifting the data.
constexpr std::size_t kMapRequestData = 3828;
static_assert(kMapRequestData == offsetof(DmCmd, commandData));
constexpr DWORD kClassOptionMapBit = 1u << 1;

// Deleter for records handed out by the allocator. The free call takes the address of a pointer,
// so it is given the address of the deleter's own parameter, not of the pointer inside the
// unique_ptr.
struct ObjectFree {
    void operator()(DmObj* o) const { vyxdmobj_ObjectAllocFree(&o); }
};
using Object = std::unique_ptr<DmObj, ObjectFree>;

// Allocates a record of the given type, puts the name in its header as the key and reads the rest
// from the library. The result is empty for a null library, a failed allocation or a failed read,
// so callers test it before casting to the concrete record.
Object readObject(ClientLib* lib, LONG kind, const std::string& name)
{
    DmObj* object = nullptr;
    if (!lib || FAILED(vyxdmobj_ObjectAllocInitialize(&object, lib->session.hdr.libType, kind, nullptr)))
        return {};
    putField(object->hdr.achName, name);
    // Ownership is taken before the read, so the early return on a failed read also frees the
    // record.
    Object owned(object);
    if (FAILED(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(object, lib, {}, 0)))
        return {};
    return owned;
}

// Walks from the node itself towards the root and returns the nearest one of the type. A node of
// the wanted type therefore finds itself, and null means that neither it nor a parent has that
// type.
CfgNode* above(CfgNode* node, SHORT type)
{
    for (CfgNode* n = node; n; n = n->parent.get())
        if (n->nodeType == type)
            return n;
    return nullptr;
}

// The class a node belongs to (the item type's name for its single class).
std::string classNameOf(CfgNode* node, LONG libType)
{
    // The single class node under an item type carries a fixed label, so the item type's name
    // stands in for it. This test comes before the search for an ordinary class node, which serves
    // the remaining cases.
    if (libType == vyxLibTypeHoldfastMgr && above(node, kNodeItemTypeClass))
        if (CfgNode* itemType = above(node, kNodeItemType))
            return vyxcfgNodeName(itemType);
    if (CfgNode* cls = above(node, kNodeClass))
        return vyxcfgNodeName(cls);
    return {};
}

// Fills a class folder. One prepared node holds the properties shared by the entries; the default
// class is a copy of it with a name of its own, and listFolderObjects uses it for the stored
// classes.
void listClasses(CfgNode* folder)
{
    CfgNode object{};
    object.area = kAreaApplication;
    object.nodeType = kNodeClass;
    object.image = 15;
    object.openImage = 16;
    object.header.objType = vyxDmObjTypeClassCfg;
    object.stored = 1;
    object.draggable = 1;
    LONG libType = vyxLibTypeNone;
    vyxcfgutil_cfgobjGetLibType(&libType, folder);
    CfgLink path{};
    vyxcfgutil_cfgobjBuildCfgLinkPath(&path, folder);
    const std::string defaultName = areaString(kDefaultClassName, 64);
    // The classes can be opened only when the link path built for the folder counts no nodes. The
    // default entry is added under the same condition, and then only outside an administration
    // area and outside a Holdfast library.
    if (path.lNodeCount <= 0) {
        object.hasChildren = 1;
        if (!adminAreaAbove(folder) && libType != vyxLibTypeHoldfastMgr) {
            CfgNode def = object;
            def.editable = 1;
            putField(def.header.achName, defaultName);
            vyxcfgutil_cfgobjAddToList(&def, folder);
        }
    }
    listFolderObjects(folder, object);
    if (libType == vyxLibTypeHoldfastMgr)
        keepClassesOfItemType(folder);
    // In these two cases no default entry was added, and a class of that name coming from the
    // library is taken out as well. The loop leaves right after the deletion, because the indexes
    // behind it have shifted.
    if (adminAreaAbove(folder) || libType == vyxLibTypeHoldfastMgr)
        for (DWORD i = 0; i < folder->childCount; ++i)
            if (equalNoCase(vyxcfgNodeName(vyxcfgNodeChild(folder, i)), defaultName)) {
                vyxcfgutil_cfgobjDeleteFromList(i, vyxcfgNodeChildList(folder));
                break;
            }
}

// Reads the class to learn its kind from the low three bits of dwMode and adds the children that
// kind has. For example, 0x2B & 0x7 gives 3, so the node gets actions, templates and the XML entry
// but no lifecycle map. A class that cannot be read counts as kind 0.
void addClassChildren(CfgNode* node)
{
    ClientLib* lib = nullptr;
    vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node);
    const std::string name = classNameOf(node, lib ? lib->session.hdr.libType : vyxLibTypeNone);
    const Object cls = lib ? readObject(lib, vyxDmObjTypeClassCfg, name) : Object{};
    const DWORD kind = cls ? reinterpret_cast<const ClassCfg*>(cls.get())->dwMode & kClassKindMask : 0;
    if (kind == 0)
        stateExpand(node);
    CfgNode actions = folderNode(node, kNodeActions, 31140, vyxDmObjTypeActionCfg);
    vyxcfgutil_cfgobjAddToList(&actions, node);
    CfgNode templates = linkFolderNode(kNodeTemplates, 31106, 23, 34, false);
    vyxcfgutil_cfgobjAddToList(&templates, node);
    if (kind == 0) {
        CfgNode map{};
        map.area = kAreaApplication;
        map.nodeType = kNodeLifecycleMap;
        map.image = map.openImage = 33;
        map.stored = 1;
        map.editable = 1;
        putField(map.header.achName, areaString(31105, 64));
        vyxcfgutil_cfgobjAddToList(&map, node);
    }
    CfgNode xml{};
    xml.area = kAreaApplication;
    xml.nodeType = kNodeClassXml;
    xml.image = 15;
    xml.openImage = 16;
    xml.stored = 1;
    putField(xml.header.achName, areaString(31115, 64));
    vyxcfgutil_cfgobjAddToList(&xml, node);
}

// An item type opens in one of two ways: a folder when it holds classes of its own, otherwise one
// class node directly below it. That node shows a text from the resources, which is why commands
// on it get the real name through classNameOf.
void expandItemType(CfgNode* node)
{
    ClientLib* lib = nullptr;
    if (FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node)))
        return;
    const Object itemType = readObject(lib, vyxDmObjTypeHFItemTypeCfg, vyxcfgNodeName(node));
    if (!itemType)
        return;
    if (itemTypeHoldsOwnClasses(*reinterpret_cast<const HFItemTypeCfg*>(itemType.get()))) {
        CfgNode folder = folderNode(node, kNodeClasses, 31103, vyxDmObjTypeClassCfg, true);
        vyxcfgutil_cfgobjAddToList(&folder, node);
        return;
    }
    CfgNode cls{};
    cls.area = kAreaApplication;
    cls.nodeType = kNodeItemTypeClass;
    cls.image = 15;
    cls.openImage = 16;
    cls.header.objType = vyxDmObjTypeClassCfg;
    cls.stored = 1;
    cls.draggable = 1;
    cls.hasChildren = 1;
    cls.editable = 1;
    putField(cls.header.achName, areaString(31110, 64));
    vyxcfgutil_cfgobjAddToList(&cls, node);
}

} // namespace

// The class folder of an item type holds that type's classes: a class names
// its item type, and one made in another type's folder is not this one's (a
// class that names none stays, as before).
void keepClassesOfItemType(CfgNode* folder)
{
    CfgNode* itemType = above(folder, kNodeItemType);
    ClientLib* lib = nullptr;
    // A folder that does not lie under an item type is left as listed.
    if (!itemType || FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, folder)))
        return;
    const std::string typeName = vyxcfgNodeName(itemType);
    // The loop runs backwards so that a deletion moves only children already checked. With three
    // children it visits 2, 1 and 0, and with none the test fails at once. A class that cannot be
    // read yields an empty owner and stays in the list.
    for (DWORD i = folder->childCount; i-- > 0;) {
        const Object cls = readObject(lib, vyxDmObjTypeClassCfg, vyxcfgNodeName(vyxcfgNodeChild(folder, i)));
        const std::string owner = cls ? fieldText(reinterpret_cast<const ClassCfg*>(cls.get())->lib.achHoldfast) : "";
        if (!owner.empty() && !equalNoCase(owner, typeName))
            vyxcfgutil_cfgobjDeleteFromList(i, vyxcfgNodeChildList(folder));
    }
}

// Adds one level of children for the opened node; deeper levels are filled when their own node is
// opened. Node types without a case get nothing.
void classExpand(CfgNode* node)
{
    switch (node->nodeType) {
    case kNodeAreaRoot: {
        CfgNode folder = folderNode(node, kNodeClasses, 31103, vyxDmObjTypeClassCfg, true);
        vyxcfgutil_cfgobjAddToList(&folder, node);
        return;
    }
    case kNodeItemType: expandItemType(node); return;
    case kNodeClasses: listClasses(node); return;
    case kNodeClass:
    case kNodeItemTypeClass: addClassChildren(node); return;
    default: return;
    }
}

// Prepares a record for the dialog and runs it modally. The record must be initialised for the
// library type before fields are set, and it outlives the dialog, which works on it by pointer.
// The result is 1 only when something was stored in a mode other than view.
int runClassEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner)
{
    auto record = std::make_unique<ClassCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), lib->session.hdr.libType,
                              vyxDmObjTypeClassCfg, nullptr);
    char area[65] = {};
    vyxcfgutil_cfgobjGetAdminArea(area, node);
    putField(record->hdr.achName2, area);
    // Binds the class to the item type it is opened under. keepClassesOfItemType compares this
    // same field, so a class stored with another type's name would drop out of this folder.
    if (lib->session.hdr.libType == vyxLibTypeHoldfastMgr)
        if (CfgNode* itemType = above(node, kNodeItemType))
            putField(record->lib.achHoldfast, vyxcfgNodeName(itemType));
    std::string source;
    if (mode != kModeNew) {
        // The displayed text of an item type's single class is a label and not a key, so its name
        // comes from classNameOf. A copy also keeps the name as its source, while the record
        // starts with that same name.
        const std::string name = node->nodeType == kNodeItemTypeClass ? classNameOf(node, lib->session.hdr.libType)
                                                                      : std::string(vyxcfgNodeName(node));
        putField(record->hdr.achName, name);
        if (mode == kModeCopy)
            source = name;
    }
    ClassDialog dialog(lib, record.get(), mode, source);
    dialog.doModal(owner);
    return mode == kModeView ? 0 : dialog.stored() ? 1 : 0;
}

int classCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    // Map nodes are handled first because their commands open the map viewer and not the class
    // editor.
    if (node->nodeType == kNodeLifecycleMap) {
        const int result = mapNodeCommand(tree, node, command);
        if (result == 1)
            *refresh = node->parent.get();
        return result;
    }
    ClientLib* lib = nullptr;
    if (FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node)))
        return 0;
    const LONG mode = editorModeOf(command);
    // A folder takes delete and new; the other editor modes need a class node. Commands that
    // editorModeOf turns into zero open nothing.
    if (node->nodeType == kNodeClasses) {
        if (command == kCmdDelete)
            return deleteFolderObjects(tree, node);
        return mode == kModeNew ? runClassEditor(lib, node, mode, treeWindow(tree)) : 0;
    }
    if ((node->nodeType == kNodeClass || node->nodeType == kNodeItemTypeClass) && mode)
        return runClassEditor(lib, node, mode, treeWindow(tree));
    return 0;
}

// Builds the request the map viewer reads: three LONG values followed by a name field of 65
// characters. With four-byte LONGs the name starts at 3828 + 12 = 3840. Edit mode with class
// options 0x6 gives the values kModeEdit, 1 and 1, since 0x6 & 0x2 is not zero. The caller owns
// the result and must free it; null means the allocation failed.
DmCmd* newMapRequest(ClientLib* lib, const char* className, LONG mode, DWORD classOptions)
{
    DmObj* object = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&object, lib->session.hdr.libType, vyxDmObjTypeDmCmd, nullptr)))
        return nullptr;
    auto* command = reinterpret_cast<DmCmd*>(object);
    command->hdr.dwFlags |= kMapRequestFlags;
    BYTE* data = reinterpret_cast<BYTE*>(command) + kMapRequestData;
    const LONG values[3] = {mode, mode == kModeEdit ? 1 : 0, (classOptions & kClassOptionMapBit) ? 1 : 0};
    std::memcpy(data, values, sizeof values);
    putField(reinterpret_cast<char*>(data + sizeof values), 65, className ? className : "");
    return command;
}

// Properties opens the map for viewing and edit opens it for editing. If the class cannot be read
// its options count as 0, and the viewer still opens with the class name.
int mapNodeCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    if (command != kCmdProperties && command != kCmdEdit)
        return 0;
    ClientLib* lib = nullptr;
    if (FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node)))
        return 0;
    const std::string name = classNameOf(node, lib->session.hdr.libType);
    const Object cls = readObject(lib, vyxDmObjTypeClassCfg, name);
    const DWORD options = cls ? reinterpret_cast<const ClassCfg*>(cls.get())->dwLifeCycle : 0;
    DmCmd* request = newMapRequest(lib, name.c_str(), command == kCmdEdit ? kModeEdit : kModeView, options);
    if (!request)
        return 0;
    VyxWFMapView(nullptr, request, treeWindow(tree), lib);
    // The request remains owned here and is released once the viewer call has returned. The free
    // call needs a DmObj pointer it can take the address of.
    DmObj* object = reinterpret_cast<DmObj*>(request);
    vyxdmobj_ObjectAllocFree(&object);
    return 0;
}

} // namespace cfgtw
