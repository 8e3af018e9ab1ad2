// designer/cfgutil/cfglinks.cpp — configuration links: link paths built from
// tree nodes and from the parent-path texts the library returns, the object
// types that may stand above a linked object, link commands, and the dialogs
// built on links (propagation of a change, referring objects).

#include "designer/cfgutil/cfginternal.h"

#include "core/objects/errors/dmerror.h"
#include "core/objects/lists/typedlists.h"
#include "platform/window.h"

#include <algorithm>
#include <cstdlib>
#include <strings.h>
#include <vector>

using namespace cfgutil;

namespace {

constexpr char kElementSeparator = '\5';
constexpr char kTypeSeparator = '\4';
constexpr std::size_t kLinkErrorSize = 512;

struct DestinationRule {
    LONG linked;
    std::initializer_list<LONG> parents;
};
const DestinationRule kDestinationRules[] = {
    {6, {33}},
    {8, {10}},
    {9, {45}},
    {10, {9}},
    {11, {15, 23, 51, 67, 10, 13}},
    {12, {25, 23, 51, 67, 10, 13}},
    {55, {25, 23, 51, 67, 10, 13}},
    {13, {9}},
    {15, {25}},
    {17, {18, 13}},
    {30, {8, 9, 13, 21, 35, 36, 39, 50, 51, 69}},
    {31, {8, 9, 13, 21, 35, 36, 39, 50, 51, 69}},
    {34, {9, 51}},
    {37, {13, 9}},
    {54, {23, 25, 51, 67, 10}},
};

bool accepts(LONG parentType, LONG linkedType)
{
    for (const DestinationRule& rule : kDestinationRules)
        if (rule.linked == linkedType)
            return std::find(rule.parents.begin(), rule.parents.end(), parentType) != rule.parents.end();
    return false;
}

void setElement(DmObjHeader& element, LONG objectType, const char* name)
{
    element = {};
    element.objType = objectType;
    setField(element.achName, name ? std::string(name) : std::string());
}

LONG storedTypeOf(const CfgNode* node)
{
    LONG type = 0;
    vyxcfgutil_cfgobjGetDmObjectTypeFromCfgObjType(&type, node->nodeType);
    return type;
}

std::string typeDisplayName(LONG objectType)
{
    char text[256] = {};
    vyxcfgutil_objtypeGetDisplayName(text, objectType);
    return text;
}

// The display form of a link path: "type: name" joined by " --> ".
std::string displayPath(const CfgLink& link)
{
    std::string text;
    for (LONG i = 0; i < std::clamp<LONG>(link.lNodeCount, 0, kCfgLinkMaxNodes); ++i) {
        if (i)
            text += " --> ";
        text += typeDisplayName(link.aNodes[i].objType) + ": " + fieldText(link.aNodes[i].achName);
    }
    return text;
}

std::string parentPathOf(const PartialObject& entry)
{
    return fieldText(reinterpret_cast<const char*>(entry.summary), sizeof entry.summary);
}

CfgLink linkFromParentPath(const std::string& text)
{
    CfgLink link{};
    link.hdr.objType = vyxDmObjTypeCfgLink;
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    vyxcfgutil_BuildCfgLinkFromParentPath(&link, buffer.data());
    return link;
}

void widenColumns(plat::Control* list)
{
    for (int column = 0; column < list->columnCount(); ++column) {
        std::size_t widest = list->column(column)->text.size();
        for (int row = 0; row < list->itemCount(); ++row)
            widest = std::max(widest, list->itemText(row, column).size());
        const int width = static_cast<int>(widest) * 7 + 16;
        if (width > list->column(column)->width)
            list->setColumnWidth(column, width);
    }
}

// ---- The propagation dialog ---------------------------------------------------------------

constexpr UINT kPropagateDialog = 30620;
constexpr int kPropagateList = 30621;
constexpr int kPropagateText = 30622;
constexpr int kPropagateApply = 30623;

class PropagateDialog : public plat::Dialog {
public:
    PropagateDialog(utlVyxList* referring, const char* parentName, LONG parentType, const char* childName,
                    LONG childType, LONG subCode, ClientLib* lib)
        : Dialog(plat::DialogTemplate{kPropagateDialog, "Configuration links",
                                      {{kPropagateText, plat::ControlKind::kStatic},
                                       {kPropagateList, plat::ControlKind::kListView, {}, plat::style::kMultiSelect},
                                       {kPropagateApply, plat::ControlKind::kButton},
                                       {plat::IDOK, plat::ControlKind::kButton, "OK", plat::style::kDefaultButton},
                                       {plat::IDCANCEL, plat::ControlKind::kButton, "Cancel"}}},
                 cfgutil::resourceModule()),
          referring_(referring), parentName_(parentName ? parentName : ""), parentType_(parentType),
          childName_(childName ? childName : ""), childType_(childType), subCode_(subCode), lib_(lib)
    {
    }

protected:
    bool onInitDialog() override
    {
        const bool deleting = subCode_ == kCfgLinkDelete;
        setTitle(formatResource(30670, {parentName_.c_str()}));
        const std::string childTypeName = typeDisplayName(childType_);
        const std::string parentTypeName = typeDisplayName(parentType_);
        setItemText(kPropagateText, formatResource(deleting ? 30673 : 30672,
                                                   {childTypeName.c_str(), childName_.c_str(), parentTypeName.c_str(),
                                                    parentName_.c_str(), parentTypeName.c_str(), parentName_.c_str()}));
        setItemText(kPropagateApply, resourceString(deleting ? 30675 : 30674));
        plat::Control* list = control(kPropagateList);
        list->addColumn(resourceString(30671));
        const DWORD count = vyxutil_utlVyxListHeldCount(referring_, sizeof(PartialObject));
        const auto* entries = vyxutil_utlVyxListItems<PartialObject>(*referring_);
        for (DWORD i = 0; i < count; ++i) {
            const std::string path = parentPathOf(entries[i]);
            if (path.empty())
                continue;
            const int row = list->addItem(displayPath(linkFromParentPath(path)), i);
            list->setItemSelected(row, true);
        }
        widenColumns(list);
        enableControl(kPropagateApply, list->itemCount() > 0);
        return true;
    }
    void onEvent(const plat::ControlEvent& e) override
    {
        if (e.controlId == kPropagateList && e.kind == plat::ControlEvent::kSelectionChanged)
            enableControl(kPropagateApply, !control(kPropagateList)->selectedItems().empty());
        Dialog::onEvent(e);
    }
    void onCommand(UINT id) override
    {
        if (id == kPropagateApply) {
            if (apply())
                endDialog(plat::IDCANCEL);
            return;
        }
        Dialog::onCommand(id);
    }
    void onOK() override
    {
        apply();
        endDialog(plat::IDOK);
    }

private:
    // Sends the change below every selected row; true when every row was selected.
    bool apply()
    {
        plat::Control* list = control(kPropagateList);
        const std::vector<int> rows = list->selectedItems();
        const auto* entries = vyxutil_utlVyxListItems<PartialObject>(*referring_);
        for (int row : rows) {
            CfgLink link = linkFromParentPath(parentPathOf(entries[list->itemData(row)]));
            if (link.lNodeCount < 1 || link.lNodeCount + 2 > kCfgLinkMaxNodes)
                continue;
            setElement(link.aNodes[link.lNodeCount++], parentType_, parentName_.c_str());
            setElement(link.aNodes[link.lNodeCount++], childType_, childName_.c_str());
            if (subCode_ == kCfgLinkDelete) {
                vyxcfgutil_cfgobjProcessCfgLinkCmd(&link, nullptr, lib_, handle(), kCfgLinkDelete);
            } else {
                CfgLink source{};
                source.hdr.objType = vyxDmObjTypeCfgLink;
                source.lNodeCount = 2;
                setElement(source.aNodes[0], parentType_, parentName_.c_str());
                setElement(source.aNodes[1], childType_, childName_.c_str());
                vyxcfgutil_cfgobjProcessCfgLinkCmd(&link, &source, lib_, handle(), kCfgLinkAddWithLinks);
            }
        }
        return static_cast<int>(rows.size()) == list->itemCount();
    }

    utlVyxList* referring_;
    std::string parentName_;
    LONG parentType_;
    std::string childName_;
    LONG childType_;
    LONG subCode_;
    ClientLib* lib_;
};

// ---- The referring objects dialog ----------------------------------------------------------

constexpr UINT kReferringDialog = 30610;
constexpr int kReferringList = 30611;

class ReferringDialog : public plat::Dialog {
public:
    ReferringDialog(CfgNode* node)
        : Dialog(plat::DialogTemplate{kReferringDialog, "Referring objects",
                                      {{kReferringList, plat::ControlKind::kListView},
                                       {plat::IDOK, plat::ControlKind::kButton, "OK", plat::style::kDefaultButton}}},
                 cfgutil::resourceModule()),
          node_(node)
    {
    }

protected:
    bool onInitDialog() override
    {
        char pathName[65] = {};
        vyxcfgutil_cfgobjGetPathName(pathName, node_);
        setTitle(formatResource(30660, {pathName}));
        plat::Control* list = control(kReferringList);
        list->addColumn(resourceString(30661));
        ClientLib* lib = nullptr;
        if (SUCCEEDED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node_))) {
            const LONG type = storedTypeOf(node_);
            std::vector<LONG> types{type};
            if (type == 12 || type == 54 || type == 55)
                types = {12, 54, 55};
            for (LONG t : types) {
                utlVyxList referring{};
                vyxcfgutil_cfgobjGetParentList(&referring, pathName, t, lib, handle());
                const DWORD count = vyxutil_utlVyxListHeldCount(&referring, sizeof(PartialObject));
                const auto* entries = vyxutil_utlVyxListItems<PartialObject>(referring);
                for (DWORD i = 0; i < count; ++i)
                    if (const std::string path = parentPathOf(entries[i]); !path.empty())
                        list->addItem(displayPath(linkFromParentPath(path)));
                vyxdmobj_PartialObjectListFree(&referring);
            }
        }
        widenColumns(list);
        return true;
    }

private:
    CfgNode* node_;
};

}  // namespace

HRESULT vyxcfgutil_cfgobjBuildCfgLinkPath(CfgLink* link, CfgNode* node)
{
    if (!link)
        return E_INVALIDARG;
    const LONG startType = node ? storedTypeOf(node) : 0;
    const bool userOrGroup = node && node->stored == 1 && (startType == 31 || startType == 30);
    std::vector<DmObjHeader> elements;
    for (CfgNode* n = node; n && elements.size() < kCfgLinkMaxNodes; n = n->parent.get()) {
        const LONG type = storedTypeOf(n);
        if (n->stored == 1 && type != 37 && (type != 69 || userOrGroup)) {
            DmObjHeader element{};
            char pathName[65] = {};
            vyxcfgutil_cfgobjGetPathName(pathName, n);
            setElement(element, type, pathName);
            elements.push_back(element);
        }
        if (type == 37 || type == 69)
            break;
    }
    std::memset(link->aNodes, 0, sizeof link->aNodes);
    link->lNodeCount = static_cast<LONG>(elements.size());
    std::reverse_copy(elements.begin(), elements.end(), link->aNodes);
    return S_OK;
}

void vyxcfgutil_BuildCfgLinkFromParentPath(CfgLink* link, char* parentPath)
{
    if (!link)
        return;
    link->lNodeCount = 0;
    char* rest = parentPath;
    while (rest && *rest && link->lNodeCount < kCfgLinkMaxNodes) {
        char* cut = std::strchr(rest, kElementSeparator);
        if (cut)
            *cut = '\0';
        char* separator = std::strchr(rest, kTypeSeparator);
        if (!separator)
            return;
        *separator = '\0';
        const char* name = separator + 1;
        char* end = nullptr;
        const long type = std::strtol(rest, &end, 10);
        if (!rest[0] || *end != '\0' || type < 1 || !name[0])
            return;
        setElement(link->aNodes[link->lNodeCount++], static_cast<LONG>(type), name);
        rest = cut ? cut + 1 : nullptr;
    }
}

HRESULT vyxcfgutil_verifyCorrectDestType(CfgLink* link, LONG linkedType)
{
    if (!link)
        return E_INVALIDARG;
    link->lNodeCount = std::clamp<LONG>(link->lNodeCount, 0, kCfgLinkMaxNodes);
    while (link->lNodeCount > 0) {
        DmObjHeader& last = link->aNodes[link->lNodeCount - 1];
        if (accepts(last.objType, linkedType))
            return S_OK;
        last.objType = 0;
        last.achName[0] = '\0';
        --link->lNodeCount;
    }
    return E_FAIL;
}

HRESULT vyxcfgutil_cfgobjProcessCfgLinkCmd(const CfgLink* link, const CfgLink* source, ClientLib* lib,
                                           plat::HWND window, LONG subCode)
{
    if (!link || !lib)
        return E_INVALIDARG;
    if (subCode == kCfgLinkAddWithLinks && !source)
        return E_FAIL;
    ObjectPtr command = newCommand(lib, vyxDmCfgCmdLink);
    ObjectPtr object = newObject(libraryType(lib), vyxDmObjTypeCfgLink);
    if (!command || !object)
        return E_OUTOFMEMORY;
    setLongAt(command.get(), kCfgCmdSubCode, subCode);
    if (source) {
        const LONG count = std::clamp<LONG>(source->lNodeCount, 0, kCfgLinkMaxNodes);
        std::memcpy(reinterpret_cast<BYTE*>(command.get()) + kCfgCmdSecondPath, source->aNodes,
                    sizeof source->aNodes);
        setLongAt(command.get(), kCfgCmdSecondPathCount, count);
    }
    auto* sent = as<CfgLink>(object);
    sent->lNodeCount = std::clamp<LONG>(link->lNodeCount, 0, kCfgLinkMaxNodes);
    std::memcpy(sent->aNodes, link->aNodes, sizeof link->aNodes);
    // Path elements carry the library's type, as its stored keys are built by it.
    for (DmObjHeader& element : sent->aNodes)
        if (element.objType && !element.libType)
            element.libType = libraryType(lib);
    auto* second = reinterpret_cast<DmObjHeader*>(reinterpret_cast<BYTE*>(command.get()) + kCfgCmdSecondPath);
    for (int i = 0; i < kCfgLinkMaxNodes; ++i)
        if (second[i].objType && !second[i].libType)
            second[i].libType = libraryType(lib);
    const HRESULT hr = vyxcfgutil_cfgobjCmd(nullptr, object.get(), as<CfgCmd>(command), lib, window);
    if (FAILED(hr)) {
        char text[kLinkErrorSize + 1] = {};
        vyxdmerror_formatVyxMsg(text, kLinkErrorSize, &as<CfgCmd>(command)->errorDesc);
        if (text[0])
            showMessage(VYXCFG_E_LIBRARY_ERROR, window, MB_ICONERROR, {text});
        return hr;
    }
    const auto* returned = as<CfgLink>(object);
    if (returned->lNodeCount == 2) {
        const DmObjHeader& first = returned->aNodes[0];
        const DmObjHeader& second = returned->aNodes[1];
        if (first.objType == vyxDmObjTypeStateCfg || first.objType == vyxDmObjTypeRole ||
            first.objType == vyxDmObjTypeActionCfg) {
            utlVyxList referring{};
            const std::string parentName = fieldText(first.achName);
            const std::string childName = fieldText(second.achName);
            if (SUCCEEDED(vyxcfgutil_cfgobjGetParentList(&referring, parentName.c_str(), first.objType, lib, window)) &&
                referring.dwNumInList > 0)
                vyxcfgutil_cfgobjAddDeleteLink(&referring, parentName.c_str(), first.objType, childName.c_str(),
                                               second.objType, subCode, lib, window);
            vyxdmobj_PartialObjectListFree(&referring);
        }
    }
    return S_OK;
}

void vyxcfgutil_cfgobjAddDeleteLink(utlVyxList* referring, const char* parentName, LONG parentType,
                                    const char* childName, LONG childType, LONG subCode, ClientLib* lib,
                                    plat::HWND window)
{
    if (!referring || !lib)
        return;
    PropagateDialog dialog(referring, parentName, parentType, childName, childType, subCode, lib);
    dialog.doModal(window);
}

HRESULT vyxcfgutil_cfgobjBuildCfgLinkList(const CfgNode* templateNode, const CfgLink* link, CfgNode* parent)
{
    if (!link || !parent)
        return E_INVALIDARG;
    WaitCursor wait;
    ClientLib* lib = nullptr;
    if (FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, parent)))
        return E_FAIL;
    utlVyxList found{};
    const HRESULT hr = vyxcfgutil_cfgobjGetCfgLinkList(&found, reinterpret_cast<const DmObj*>(link), lib);
    const DWORD count = vyxutil_utlVyxListHeldCount(&found, sizeof(PartialObject));
    auto* entries = vyxutil_utlVyxListItems<PartialObject>(found);
    std::vector<const PartialObject*> sorted;
    for (DWORD i = 0; i < count; ++i)
        sorted.push_back(entries + i);
    std::stable_sort(sorted.begin(), sorted.end(), [](const PartialObject* a, const PartialObject* b) {
        return strcasecmp(fieldText(a->hdr.achName).c_str(), fieldText(b->hdr.achName).c_str()) < 0;
    });
    CfgNode blank{};
    for (const PartialObject* entry : sorted) {
        if (!entry->hdr.achName[0])
            continue;
        CfgNode child = templateNode ? *templateNode : blank;
        child.childCount = 0;
        child.children = {};
        setField(child.header.achName, fieldText(entry->hdr.achName));
        child.replicated = (entry->hdr.dwFlags & 1u) ? 1 : 0;
        vyxcfgutil_cfgobjAddToList(&child, parent);
    }
    vyxdmobj_PartialObjectListFree(&found);
    return hr;
}

void vyxcfgutil_cfgobjReferencedBy(CfgNode* node, plat::HWND window)
{
    if (!node)
        return;
    ReferringDialog dialog(node);
    dialog.doModal(window);
}

HRESULT vyxcfgutil_BuildUserCfgLink(const CfgLink* link, ClientLib* lib, plat::HWND window)
{
    return runUserGroupDialog(false, link, nullptr, 0, lib, 1, window);
}

HRESULT vyxcfgutil_BuildGroupCfgLink(const CfgLink* link, ClientLib* lib, plat::HWND window)
{
    return runUserGroupDialog(true, link, nullptr, 0, lib, 1, window);
}
