// designer/areas/library/editorsupport.cpp — the records, sessions, texts,
// property lists, list columns and number fields of the area's editors.

#include "designer/areas/library/editorsupport.h"

#include "designer/areas/library/cfglbarea.h"

#include "core/objects/session/session.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/vyxtime.h"
#include "library/libmg.h"
#include "platform/langlib.h"

#include "core/objects/lists/typedlists.h"
#include "core/util/vyxlist.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/asciitext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace cfglb {
namespace {

std::string fixedText(const char* field, std::size_t size) { return std::string(field, ::strnlen(field, size)); }

} // namespace

EditedRecord::EditedRecord(ClientLib* lib, CfgNode* node, LONG kind, LONG mode)
{
    if (!lib || FAILED(vyxdmobj_ObjectAllocInitialize(&record_, lib->session.hdr.libType, kind, nullptr))) {
        record_ = nullptr;
        return;
    }
    vyxcfgutil_cfgobjGetAdminArea(record_->hdr.achName2, node);
    if (mode != kModeNew && node) {
        vyxutil_utlSafeStrcpy(record_->hdr.achName, sizeof record_->hdr.achName, node->header.achName);
        if (mode == kModeCopy)
            oldName_ = node->header.achName;
    }
}

EditedRecord::~EditedRecord()
{
    if (record_)
        vyxdmobj_ObjectAllocFree(&record_);
}

ActiveLibrary::ActiveLibrary(ClientLib* lib) : lib_(lib)
{
    activated_ = lib_ && !lib_->pIVyxDmsLibrary.get() && SUCCEEDED(vyxlibmg_libraryObjectActivate(lib_, 1, {}));
}

ActiveLibrary::~ActiveLibrary()
{
    if (activated_)
        vyxlibmg_libraryObjectRelease(lib_);
}

bool putInFront(CfgLink& path, const DmObjHeader& element)
{
    if (path.lNodeCount <= 0 || path.lNodeCount >= kCfgLinkMaxNodes || path.aNodes[0].objType == element.objType)
        return false;
    std::memmove(&path.aNodes[1], &path.aNodes[0], sizeof path.aNodes[0] * static_cast<std::size_t>(path.lNodeCount));
    path.aNodes[0] = element;
    ++path.lNodeCount;
    return true;
}

void listFolderObjects(CfgNode* folder, CfgNode objectNode, LONG kind, LONG linkKind, bool areaList,
                       const DmObjHeader* above)
{
    CfgLink link{};
    link.hdr.objType = vyxDmObjTypeCfgLink;
    vyxcfgutil_cfgobjBuildCfgLinkPath(&link, folder);
    if (above)
        putInFront(link, *above);
    if (link.lNodeCount <= 0) {
        if (!areaList)
            return;
        objectNode.editable = 1;
        vyxcfgutil_cfgobjBuildCfgList(&objectNode, folder, kind);
        return;
    }
    if (link.lNodeCount >= kCfgLinkMaxNodes)
        return;
    link.aNodes[link.lNodeCount].objType = linkKind;
    ++link.lNodeCount;
    objectNode.editable = 0;
    vyxcfgutil_cfgobjBuildCfgLinkList(&objectNode, &link, folder);
}

void addFamilyFolder(CfgNode* area, const FamilyFolder& f)
{
    CfgNode folder{};
    folder.nodeType = f.nodeType;
    folder.image = f.image;
    folder.openImage = f.openImage;
    folder.header.objType = f.kind;
    vyxutil_utlSafeStrcpy(folder.header.achName, sizeof folder.header.achName,
                          editorString(f.nameId, f.fallbackName).c_str());
    folder.editable = 1;
    folder.draggable = 1;
    folder.hasChildren = 1;
    folder.refreshAnchor = 1;
    CfgNode* above = nullptr;
    LONG kind = 0;
    constexpr LONG kAdminEnvironment = 69;
    if (f.newInEnvironmentOnly && SUCCEEDED(vyxcfgutil_cfgobjGetParentCfgNode(&above, area)) && above &&
        (FAILED(vyxcfgutil_cfgobjGetDmObjectTypeFromCfgObjType(&kind, above->nodeType)) || kind != kAdminEnvironment))
        folder.editable = 0;
    vyxcfgutil_cfgobjAddToList(&folder, area);
}

int familyCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command, bool onFolder, FamilyEditor editor,
                  LONG kind, void (*list)(CfgNode*))
{
    if (command == kAreaCmdAbout)
        vyxutilcfg_cmdAbout();
    ClientLib* lib = nullptr;
    if (FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node)) || !lib)
        return 0;
    const plat::HWND owner = treeWindow(tree);
    if (onFolder) {
        if (command == kAreaCmdNew)
            return editor(lib, node, kModeNew, owner);
        return command == kAreaCmdDelete ? deleteListed(tree, node, kind, list) : 0;
    }
    switch (command) {
    case kAreaCmdNew: return editor(lib, node, kModeNew, owner);
    case kAreaCmdCopy: return editor(lib, node, kModeCopy, owner);
    case kAreaCmdModify: return editor(lib, node, kModeModify, owner);
    case kAreaCmdView: return editor(lib, node, kModeView, owner);
    default: return 0;
    }
}

int familyDrop(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target, SHORT objectNode, LONG kind,
               SHORT folderNode, void (*list)(CfgNode*))
{
    const plat::HWND window = tree ? tree->tree : plat::HWND{};
    if (dragged->nodeType == objectNode)
        return vyxcfgutil_cfgobjGenericHandleDrop(window, dragged, target, 1, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, kind, folderNode);
    CfgNode copy = listedCopy(dragged, list);
    LONG answers[5] = {1, 0, 0, 0, 0};
    for (DWORD i = 0; i < copy.childCount; ++i)
        if (vyxcfgutil_cfgobjGenericHandleDrop(window, vyxcfgNodeChild(&copy, i), target,
                                               i + 1 == copy.childCount ? 1 : 0, &answers[0], &answers[1], &answers[2],
                                               &answers[3], &answers[4], kind, folderNode) != 0)
            break;
    vyxcfgutil_cfgobjFree(&copy);
    return 0;
}

bool storeEditedRecord(const void* record, const std::string& oldName, LONG mode, ClientLib* lib, plat::HWND window)
{
    return SUCCEEDED(vyxcfgutil_cfgobjAddToLibraryCmd(static_cast<const DmObj*>(record),
                                                      oldName.empty() ? nullptr : oldName.c_str(), mode, lib, window));
}

bool dropAllowed(CfgNode* dragged, CfgNode* target, ClientLib** from, ClientLib** to)
{
    *from = *to = nullptr;
    return SUCCEEDED(vyxcfgutil_cfgobjVerifyAdminEnviromentRequirement(dragged, target)) &&
           SUCCEEDED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(from, dragged)) &&
           SUCCEEDED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(to, target)) && *from && *to &&
           SUCCEEDED(vyxcfgutil_verifyNameLengthByLibraryType(dragged->header.achName, (*to)->session.hdr.libType));
}

bool planLink(LinkPlan& plan, CfgNode* dragged, CfgNode* target, LONG linkedKind)
{
    CfgNode* owner = nullptr;
    if (FAILED(vyxcfgutil_cfgobjGetParentCfgNode(&owner, target)) || !owner)
        return false;
    plan.destination.hdr.objType = plan.source.hdr.objType = vyxDmObjTypeCfgLink;
    vyxcfgutil_cfgobjBuildCfgLinkPath(&plan.destination, owner);
    vyxcfgutil_cfgobjBuildCfgLinkPath(&plan.source, dragged);
    if (plan.source.lNodeCount < 1 || FAILED(vyxcfgutil_verifyCorrectDestType(&plan.destination, linkedKind)) ||
        plan.destination.lNodeCount >= kCfgLinkMaxNodes)
        return false;
    plan.ownerKind = plan.destination.aNodes[plan.destination.lNodeCount - 1].objType;
    for (plan.holder = owner; plan.holder; plan.holder = plan.holder->parent.get()) {
        LONG kind = 0;
        if (SUCCEEDED(vyxcfgutil_cfgobjGetDmObjectTypeFromCfgObjType(&kind, plan.holder->nodeType)) &&
            kind == plan.ownerKind)
            break;
    }
    plan.destination.aNodes[plan.destination.lNodeCount++] = plan.source.aNodes[plan.source.lNodeCount - 1];
    return true;
}

CfgNode listedCopy(CfgNode* folder, void (*list)(CfgNode*))
{
    CfgNode copy = *folder;
    copy.childCount = 0;
    copy.children = {};
    list(&copy);
    return copy;
}

int deleteListed(CVyxCfgTreeCtrl* tree, CfgNode* folder, LONG kind, void (*list)(CfgNode*))
{
    CfgNode copy = listedCopy(folder, list);
    LONG confirm = 1;
    for (DWORD i = 0; i < copy.childCount; ++i)
        if (vyxcfgutil_cfgobjHandleGenericDelete(tree ? tree->tree : plat::HWND{}, vyxcfgNodeChild(&copy, i), kind,
                                                 &confirm, 1, 0) != 1)
            break;
    vyxcfgutil_cfgobjFree(&copy);
    return 1;
}

std::string fieldText(const char* field, std::size_t size) { return fixedText(field, size); }

bool nameToStore(std::string& name, const std::string& typed, plat::HWND window)
{
    constexpr std::size_t kNameLimit = 64;
    constexpr UINT kErrorCaption = 2050;
    constexpr UINT kMsgNameMissing = 0x4E02;
    const std::string cut = typed.substr(0, kNameLimit);
    const std::size_t first = cut.find_first_not_of(' ');
    name = first == std::string::npos ? std::string() : cut.substr(first, cut.find_last_not_of(' ') - first + 1);
    if (!name.empty())
        return true;
    vyxdmmsg_dialogsDisplayMsg(window, vyxutil_utilGetLanguageDllHandle("QanMsgs"), plat::MB_ICONERROR, kErrorCaption,
                               kMsgNameMissing);
    return false;
}

std::string editorString(UINT id, const char* fallback)
{
    std::string text;
    return plat::loadString(vyxutil_utilGetLanguageDllHandle("QanRscs"), id, text) == 0 && !text.empty()
               ? text
               : std::string(fallback);
}

std::string editorTitle(UINT base, LONG mode, const char* fallback)
{
    const UINT offset = mode == kModeCopy ? 1 : mode == kModeModify ? 2 : mode == kModeView ? 3 : 0;
    return editorString(base + offset, fallback);
}

std::string replicationTimeText(LONG time)
{
    char when[128] = {};
    if (time)
        vyxutil_timeFormatDateTimeStringFromTime(when, sizeof when, nullptr, nullptr, 1, 1, time);
    return when;
}

namespace {

// A name list of the library as pairs; the name stands in for an empty display name.
std::vector<PropertyName> namesOf(HRESULT read, utlVyxList& names)
{
    std::vector<PropertyName> result;
    if (SUCCEEDED(read)) {
        const DWORD count = vyxutil_utlVyxListHeldCount(&names, sizeof(NameEntry));
        const auto* entries = vyxutil_utlVyxListItems<NameEntry>(names);
        for (DWORD i = 0; i < count; ++i) {
            PropertyName p{fixedText(entries[i].achName, sizeof entries[i].achName),
                           fixedText(entries[i].achDisplayName, sizeof entries[i].achDisplayName)};
            if (p.display.empty())
                p.display = p.name;
            if (!p.name.empty())
                result.push_back(std::move(p));
        }
    }
    vyxdmobj_NameListFree(&names);
    return result;
}

} // namespace

std::vector<PropertyName> libraryProperties(ClientLib* lib, plat::HWND window)
{
    utlVyxList names{};
    return namesOf(vyxcfgutil_cfgGetPropertyList(nullptr, &names, lib, 0, window), names);
}

std::vector<PropertyName> libraryUsers(ClientLib* lib, plat::HWND window)
{
    utlVyxList names{};
    return namesOf(vyxcfgutil_cfgGetUserList(nullptr, &names, lib, window), names);
}

std::vector<PropertyName> libraryGroups(ClientLib* lib, plat::HWND window)
{
    utlVyxList names{};
    return namesOf(vyxcfgutil_cfgGetGroupList(nullptr, &names, lib, window), names);
}

std::string propertyDisplayName(const std::vector<PropertyName>& properties, const std::string& name)
{
    for (const PropertyName& p : properties)
        if (plat::equalsIgnoringCase(p.name, name))
            return p.display;
    return {};
}

} // namespace cfglb
