// designer/cfgutil/cfgobjops.cpp — reading, adding, copying, deleting and
// replicating one configuration object, with the checks and messages the
// designer shows around them.

#include "designer/cfgutil/cfginternal.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/file.h"
#include "core/util/msg/dmmsg.h"
#include "interfaces/vyxdms.h"
#include "library/libmg.h"
#include "platform/asciitext.h"
#include "platform/langlib.h"
#include "platform/messagebox.h"
#include "platform/variant.h"
#include "platform/window.h"

using namespace cfgutil;

namespace {

constexpr const char* kGlobalArea = "Global Area";
// The characters a stored name cannot keep (they cannot stand in a file name).
constexpr const char* kNameRefusedCharacters = "\\/:*?\"<>|";

std::string areaOf(const DmObj* object)
{
    const std::string area = fieldText(object->hdr.achName2);
    return area.empty() ? kGlobalArea : area;
}

std::string itemTypeOf(const DmObj* object)
{
    return fieldText(reinterpret_cast<const ClassCfg*>(object)->lib.achHoldfast);
}

// A copy of the caller's object, so that what the library returns stays here.
ObjectPtr copyOf(const DmObj* object, LONG libType)
{
    ObjectPtr copy = newObject(libType, object->hdr.objType);
    if (copy) {
        vyxdmobj_ObjectFree(copy.get());
        if (FAILED(vyxdmobj_ObjectCopy(copy.get(), object)))
            vyxdmobj_ObjectInitialize(copy.get(), libType, object->hdr.objType, nullptr);
    }
    return copy;
}

// ---- Replicate options (dialog 30640) --------------------------------------------------------

constexpr UINT kReplicateDialog = 30640;
constexpr int kReplicateCancel = 30641;
constexpr int kReplicateCopyAsk = 30642;
constexpr int kReplicateCopyAll = 30643;
constexpr int kReplicateMarkAsk = 30644;
constexpr int kReplicateMarkAll = 30645;
constexpr int kReplicateOverwrite = 30646;
constexpr int kReplicateLinks = 30647;
constexpr int kReplicateUsers = 30648;

struct ReplicateOptions {
    LONG ask = 1;
    LONG independent = 1;
    LONG overwrite = 0;
    LONG links = 1;
    LONG usersAndGroups = 1;
};

class ReplicateDialog : public plat::Dialog {
public:
    ReplicateDialog(ReplicateOptions options, bool showLinkOptions, std::string source, std::string target,
                    std::string name, std::string type)
        : Dialog(plat::DialogTemplate{kReplicateDialog, "Replicate",
                                      {{30653, plat::ControlKind::kStatic, "From library:"},
                                       {30649, plat::ControlKind::kStatic},
                                       {30654, plat::ControlKind::kStatic, "To library:"},
                                       {30650, plat::ControlKind::kStatic},
                                       {30655, plat::ControlKind::kStatic, "Name:"},
                                       {30651, plat::ControlKind::kStatic},
                                       {30656, plat::ControlKind::kStatic, "Type:"},
                                       {30652, plat::ControlKind::kStatic},
                                       {kReplicateOverwrite, plat::ControlKind::kCheckBox, "Overwrite"},
                                       {kReplicateLinks, plat::ControlKind::kCheckBox, "Include links"},
                                       {kReplicateUsers, plat::ControlKind::kCheckBox, "Include users and groups"},
                                       {kReplicateCopyAsk, plat::ControlKind::kButton, "Copy"},
                                       {kReplicateCopyAll, plat::ControlKind::kButton, "Copy all"},
                                       {kReplicateMarkAsk, plat::ControlKind::kButton, "Replicate"},
                                       {kReplicateMarkAll, plat::ControlKind::kButton, "Replicate all"},
                                       {kReplicateCancel, plat::ControlKind::kButton, "Cancel"}}},
                 cfgutil::resourceModule()),
          options(options), showLinks_(showLinkOptions), texts_{std::move(source), std::move(target),
                                                                  std::move(name), std::move(type)}
    {
    }
    ReplicateOptions options;

protected:
    bool onInitDialog() override
    {
        for (int i = 0; i < 4; ++i)
            setItemText(30649 + i, texts_[i]);
        setChecked(kReplicateOverwrite, options.overwrite ? BST_CHECKED : BST_UNCHECKED);
        setChecked(kReplicateLinks, options.links ? BST_CHECKED : BST_UNCHECKED);
        setChecked(kReplicateUsers, options.usersAndGroups ? BST_CHECKED : BST_UNCHECKED);
        showControl(kReplicateLinks, showLinks_);
        showControl(kReplicateUsers, showLinks_);
        enableControl(kReplicateUsers, options.links != 0);
        return true;
    }
    void onCommand(UINT id) override
    {
        switch (id) {
        case kReplicateLinks:
            enableControl(kReplicateUsers, isChecked(kReplicateLinks) == BST_CHECKED);
            return;
        case kReplicateCopyAsk: close(1, 1); return;
        case kReplicateCopyAll: close(1, 0); return;
        case kReplicateMarkAsk: close(0, 1); return;
        case kReplicateMarkAll: close(0, 0); return;
        case kReplicateCancel: endDialog(plat::IDCANCEL); return;
        default: Dialog::onCommand(id);
        }
    }

private:
    void close(LONG independent, LONG ask)
    {
        options.independent = independent;
        options.ask = ask;
        options.overwrite = isChecked(kReplicateOverwrite) == BST_CHECKED;
        options.links = isChecked(kReplicateLinks) == BST_CHECKED;
        options.usersAndGroups = isChecked(kReplicateUsers) == BST_CHECKED;
        endDialog(plat::IDOK);
    }

    bool showLinks_;
    std::string texts_[4];
};

// A driver for the call: the record's own, or one activated here and released after.
class ActiveDriver {
public:
    explicit ActiveDriver(ClientLib* lib) : lib_(lib)
    {
        if (!lib_->pIVyxDmsLibrary.get())
            activated_ = SUCCEEDED(vyxlibmg_libraryObjectActivate(lib_, 1, {}));
    }
    ~ActiveDriver()
    {
        if (activated_)
            vyxlibmg_libraryObjectRelease(lib_);
    }
    IVyxDmsLibrary* get() const { return lib_->pIVyxDmsLibrary.get(); }

private:
    ClientLib* lib_;
    bool activated_ = false;
};

}  // namespace

HRESULT vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(DmObj* object, ClientLib* lib, plat::HWND window, LONG showError)
{
    if (!object || !lib)
        return E_INVALIDARG;
    ObjectPtr command = newCommand(lib, vyxDmCfgCmdRead);
    if (!command)
        return E_OUTOFMEMORY;
    const HRESULT hr = vyxcfgutil_cfgobjCmd(nullptr, object, as<CfgCmd>(command), lib, window);
    if (FAILED(hr) && showError == 1)
        showLibraryError(as<CfgCmd>(command), window);
    return hr;
}

HRESULT vyxcfgutil_cfgobjRetrieveCfg(DmObj* object, ClientLib* lib, plat::HWND window)
{
    return vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(object, lib, window, 1);
}

HRESULT vyxcfgutil_cfgobjVerifyIfExists(const DmObj* object, ClientLib* lib, plat::HWND window)
{
    if (!object || !lib)
        return E_INVALIDARG;
    ObjectPtr existing = newObject(libraryType(lib), object->hdr.objType);
    if (!existing)
        return E_OUTOFMEMORY;
    existing->hdr.objType = object->hdr.objType;
    std::memcpy(existing->hdr.achName, object->hdr.achName, sizeof existing->hdr.achName);
    if (FAILED(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(existing.get(), lib, window, 0)))
        return S_OK;
    // A read that answers with an object of another name found none of this
    // name: a property definition sent with no name read back another
    // property, and the question offered to replace that one.
    const std::string name = fieldText(existing->hdr.achName);
    if (!plat::equalsIgnoringCase(name, fieldText(object->hdr.achName)))
        return S_OK;
    char typeName[256] = {};
    vyxcfgutil_objtypeGetDisplayName(typeName, object->hdr.objType);
    const std::string existingArea = areaOf(existing.get());
    const bool otherArea = !plat::equalsIgnoringCase(existingArea, areaOf(object));
    if (object->hdr.objType == vyxDmObjTypeClassCfg && libraryType(lib) == vyxLibTypeHoldfastMgr) {
        const std::string existingItemType = itemTypeOf(existing.get());
        if (!existingItemType.empty() && !plat::equalsIgnoringCase(existingItemType, itemTypeOf(object))) {
            if (otherArea)
                showMessage(VYXCFG_E_EXISTS_OTHER_AREA, window, MB_ICONERROR,
                            {typeName, name.c_str(), existingItemType.c_str(), existingArea.c_str()});
            else
                showMessage(VYXCFG_E_CLASS_OTHER_ITEM_TYPE, window, MB_ICONERROR,
                            {typeName, name.c_str(), existingItemType.c_str()});
            return E_FAIL;
        }
    }
    if (otherArea) {
        showMessage(VYXCFG_E_EXISTS_OTHER_AREA, window, MB_ICONERROR, {typeName, name.c_str(), existingArea.c_str()});
        return E_FAIL;
    }
    const int answer = showMessage(VYXCFG_Q_REPLACE, window, MB_ICONQUESTION | MB_YESNO, {typeName, name.c_str()});
    return answer == plat::IDYES ? S_OK : E_FAIL;
}

HRESULT vyxcfgutil_cfgobjAddToLibraryCmd(const DmObj* object, const char* copiedFrom, LONG code, ClientLib* lib,
                                         plat::HWND window)
{
    if (!object || !lib)
        return E_INVALIDARG;
    if (code == vyxDmCfgCmdAdd || code == vyxDmCfgCmdCopy) {
        // The library keeps a name as a file name, each of these characters
        // written '_': "A/B" would be stored as "A_B" (or replace the object
        // of that name), so a new name holding one is refused, saying why.
        const std::string name = fieldText(object->hdr.achName);
        if (name.find_first_of(kNameRefusedCharacters) != std::string::npos) {
            char typeName[256] = {};
            vyxcfgutil_objtypeGetDisplayName(typeName, object->hdr.objType);
            showMessage(VYXCFG_E_NAME_CHARACTERS, window, MB_ICONERROR, {typeName, name.c_str()});
            return E_FAIL;
        }
        if (const HRESULT hr = vyxcfgutil_cfgobjVerifyIfExists(object, lib, window); hr != S_OK)
            return hr;
    }
    ObjectPtr command = newCommand(lib, code);
    ObjectPtr sent = copyOf(object, libraryType(lib));
    if (!command || !sent)
        return E_OUTOFMEMORY;
    if (object->hdr.achFilePath[0] && vyxutil_fileDoesFileExist(object->hdr.achFilePath))
        setLongAt(command.get(), kCfgCmdDocumentFlag, 1);
    if (code == vyxDmCfgCmdCopy && copiedFrom)
        setTextAt(command.get(), kCfgCmdSubCode, 65, copiedFrom);
    const HRESULT hr = vyxcfgutil_cfgobjCmd(nullptr, sent.get(), as<CfgCmd>(command), lib, window);
    if (FAILED(hr))
        showLibraryError(as<CfgCmd>(command), window);
    return hr;
}

LONG vyxcfgutil_cfgobjDelete(const DmObj* object, ClientLib* lib, LONG askIfReferenced, plat::HWND window)
{
    if (!object || !lib)
        return 0;
    if (askIfReferenced == 1) {
        utlVyxList referring{};
        vyxcfgutil_cfgobjGetParentList(&referring, object->hdr.achName, object->hdr.objType, lib, window);
        const bool referred = referring.dwNumInList > 0;
        vyxdmobj_PartialObjectListFree(&referring);
        if (referred) {
            const std::string name = fieldText(object->hdr.achName);
            const std::string text = formatResource(30610, {name.c_str()});
            std::string caption;
            plat::loadString(messageModule(), 2050, caption);
            if (plat::messageBox(plat::focusWindow(), text, caption, MB_ICONWARNING | MB_YESNO) != plat::IDYES)
                return 0;
        }
    }
    ObjectPtr command = newCommand(lib, vyxDmCfgCmdDelete);
    ObjectPtr sent = copyOf(object, libraryType(lib));
    if (!command || !sent)
        return 0;
    if (FAILED(vyxcfgutil_cfgobjCmd(nullptr, sent.get(), as<CfgCmd>(command), lib, window))) {
        showLibraryError(as<CfgCmd>(command), window);
        return 0;
    }
    return 1;
}

LONG vyxcfgutil_cfgobjRemoveReplicateFlag(CfgNode* node, plat::HWND)
{
    ClientLib* lib = nullptr;
    LONG objectType = 0;
    if (!node || FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node)) ||
        FAILED(vyxcfgutil_cfgobjGetDmObjectTypeFromCfgObjType(&objectType, node->nodeType)))
        return 0;
    ObjectPtr object = newObject(libraryType(lib), objectType);
    ObjectPtr command = newCommand(lib, vyxDmCfgCmdClearReplicateFlag);
    if (!object || !command)
        return 0;
    vyxcfgutil_cfgobjGetPathName(object->hdr.achName, node);
    return SUCCEEDED(vyxcfgutil_cfgobjCmd(nullptr, object.get(), as<CfgCmd>(command), lib, {})) ? 1 : 0;
}

HRESULT vyxcfgutil_cfgobjReplicate(const DmObj* object, ClientLib* target, ClientLib* source, LONG* ask,
                                   LONG* independent, LONG* overwrite, LONG* links, LONG* usersAndGroups,
                                   LONG showLinkOptions, plat::HWND window)
{
    if (!object || !target || !source)
        return E_INVALIDARG;
    ReplicateOptions options;
    if (ask) options.ask = *ask;
    if (independent) options.independent = *independent;
    if (overwrite) options.overwrite = *overwrite;
    if (links) options.links = *links;
    if (usersAndGroups) options.usersAndGroups = *usersAndGroups;
    if (const HRESULT hr = vyxcfgutil_cfgobjVerifyIfExists(object, target, window); hr != S_OK)
        return hr;
    if (options.ask == 1) {
        char typeName[256] = {};
        vyxcfgutil_objtypeGetDisplayName(typeName, object->hdr.objType);
        ReplicateDialog dialog(options, showLinkOptions == 1, fieldText(source->session.hdr.achName),
                               fieldText(target->session.hdr.achName), fieldText(object->hdr.achName), typeName);
        plat::Window* parent = plat::windowFromHandle(window);
        if (parent)
            parent->enable(false);
        const int result = dialog.doModal(window);
        if (parent)
            parent->enable(true);
        if (result != plat::IDOK)
            return E_FAIL;
        options = dialog.options;
        if (ask) *ask = options.ask;
        if (independent) *independent = options.independent;
        if (overwrite) *overwrite = options.overwrite;
        if (links) *links = options.links;
        if (usersAndGroups) *usersAndGroups = options.usersAndGroups;
    }
    LibraryCallFrame frame(window);
    ObjectPtr command = newCommand(source, vyxDmCfgCmdReplicate);
    ObjectPtr sent = copyOf(object, libraryType(source));
    if (!command || !sent)
        return E_OUTOFMEMORY;
    setLongAt(command.get(), kCfgCmdParameters, options.independent);
    setLongAt(command.get(), kCfgCmdParameters + 4, options.overwrite);
    setLongAt(command.get(), kCfgCmdParameters + 8, options.links);
    setLongAt(command.get(), kCfgCmdParameters + 12, options.usersAndGroups);
    plat::Variant commandForm;
    plat::Variant listForm;
    utlVyxList list{};
    HRESULT hr = vyxdmobj_ObjectWriteToVariant(&commandForm, command.get());
    if (SUCCEEDED(hr))
        hr = vyxdmobj_ObjectListCreate(&list, 0);
    if (SUCCEEDED(hr))
        hr = vyxdmobj_ObjectListAddObject(&list, sent.get());
    if (SUCCEEDED(hr))
        hr = vyxdmobj_ObjectListWriteToVariant(&listForm, &list);
    vyxdmobj_ObjectListFree(&list);
    if (FAILED(hr))
        return hr;
    ActiveDriver from(source);
    ActiveDriver to(target);
    if (!from.get() || !to.get())
        return E_FAIL;
    return from.get()->CfgReplicate(&commandForm, &listForm, to.get());
}
