// client/commands/propcmd.cpp — the property commands: the profile of one
// document shown in the profile form and written back (30, or 42 to view
// it only), and up to ten property changes sent to many documents at once
// from the property update dialog (54).

#include "client/commands/doccmd.h"

#include "client/dialogs/clientdlg.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/session/docprofile.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/vyxtime.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"

#include <algorithm>
#include <cstdio>

using namespace clcmd;

namespace {

constexpr LONG kProperties = 30;
constexpr LONG kViewProperties = 42;
constexpr std::size_t kChanges = kCmdData1;
constexpr DWORD kValueTypeMask = 0x1C;   // ProfileAttr flags bits 2-4
constexpr DWORD kValueTypeDate = 2u << 2;
constexpr UINT kStatusTexts = 2490;
constexpr int kMaxValueChars = 256;
constexpr UINT kPropertiesErrorCaption = 2050;
constexpr UINT kPropertiesNoFormText = 2495;    // the class has no form for the command
constexpr UINT kPropertiesNoClassText = 2496;   // the document has no class


// Whether the action configuration that gives the form can be read.
bool hasForm(const std::string& action, const ClientLib* lib)
{
    ObjectRecord record(libraryType(lib), vyxDmObjTypeActionCfg);
    return record && readCachedObject(record.get(), vyxDmObjTypeActionCfg, action, lib);
}

// The user asked for the properties and they cannot be shown: why not.
void sayFormMissing(const DocId* docId, HWND window)
{
    const std::string name = documentName(*docId);
    const std::string docClass = fieldText(docId, kDocClass, sizeof docId->achDisplay2);
    vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_ICONEXCLAMATION, kPropertiesErrorCaption,
                               docClass.empty() ? kPropertiesNoClassText : kPropertiesNoFormText, name.c_str(),
                               docClass.c_str());
}

HRESULT writeProfile(DmCmd* cmd, const DocId* docId, HWND window, ClientLib* lib)
{
    std::memcpy(textAt(cmd, kCmdDocArea), docId, sizeof *docId);
    return vyxlbcmd_cmdProcessDocumentDataCmd(docId, cmd, 5, 0, 1, 1, window, lib);
}

} // namespace

HRESULT vyxpropertiescmd_cmdProperties(utlVyxList* refresh, DocId* docId, LONG mode, DmCmd* cmd, HWND parent,
                                       ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxpropertiescmd_cmdProperties");
    if (!lib || !docId || !cmd)
        return E_FAIL;
    const HWND window = ownerOr(parent);
    if (!isInteractive(cmd))
        return writeProfile(cmd, docId, window, lib);

    // A document the validation refuses is only shown.
    if (mode == kProperties && (cmdFlags(cmd) & flag::kValidate) &&
        vyxvalidatecmd_wipcmdValidate(docId, kProperties, (cmdFlags(cmd) & flag::kSilent) ? 0 : 1, window, lib) !=
            S_OK)
        mode = kViewProperties;

    DmObj* own = nullptr;
    if (!cmd->pProfile.get()) {
        if (vyxdmobj_ObjectAllocInitialize(&own, libraryType(lib), vyxDmObjTypeDocProfile, nullptr) != S_OK)
            return E_OUTOFMEMORY;
        cmd->pProfile = plat::Slot<DmObj>::adopt(own);
        std::memcpy(textAt(cmd, kCmdDocArea), docId, sizeof *docId);
        if (vyxlbcmd_cmdProcessDocumentDataCmd(docId, cmd, 1, 0, 0, 1, window, lib) != S_OK) {
            cmd->pProfile.release();
            vyxdmobj_ObjectAllocFree(&own);
            return S_OK;
        }
    }
    DmObj* profile = cmd->pProfile.get();
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
    // The form as the action asks for it; a user who chose the command from
    // a menu or the toolbar is shown it whatever the action's flags, or told
    // why it cannot be shown, and nothing is written.
    HRESULT form = S_OK;
    bool formShown = false;
    const std::string action = fieldText(cmd, kCmdActionName, 65);
    if (profileFormAsked(cmd) || (cmdFlags(cmd) & flag::kFromMenu)) {
        if (hasForm(action, lib)) {
            form = vyxclientdlg_cmdProcess(docId, profile, mode, cmd, action.c_str(), lib, window);
            formShown = true;
        } else {
            sayFormMissing(docId, window);
            form = E_FAIL;
        }
    }
    if (mode != kViewProperties && form == S_OK) {
        // A write the server did not answer has been told; the form comes
        // back as the person left it, so that what was typed is not lost:
        // its OK sends it again (the server back, say), Cancel gives it up.
        HRESULT written = writeProfile(cmd, docId, window, lib);
        while (formShown && serverDidNotAnswer(written) &&
               vyxclientdlg_cmdProcess(docId, profile, mode, cmd, action.c_str(), lib, window) == S_OK)
            written = writeProfile(cmd, docId, window, lib);
        if (written == S_OK) {
            if (actionOptions2(cmd) & 0x1)
                vyxutilcmd_cmdDisplayDmCmdConfirmation(docId, kProperties, window);
            if (refresh)
                vyxdmobj_DocIdListAddObject(refresh, docId);
        }
    }
    if (own) {
        cmd->pProfile.release();
        vyxdmobj_ObjectAllocFree(&own);
    }
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
    return S_OK;
}

HRESULT vyxpropertiescmd_cmdMultiProperties(utlVyxList* refresh, utlVyxList* docIds, DmCmd* cmd, HWND parent,
                                            ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxpropertiescmd_cmdMultiProperties");
    if (!lib || !docIds || !cmd || docIds->dwNumInList == 0)
        return E_FAIL;
    if (!isInteractive(cmd))
        return S_OK;
    PropertyUpdateDialog dialog(docIds, lib, cmd);
    dialog.doModal(ownerOr(parent));
    if (dialog.applied && refresh) {
        for (DWORD i = 0; i < docIds->dwNumInList; ++i)
            vyxdmobj_DocIdListAddObject(refresh, static_cast<const DocId*>(docIds->pArray.get()) + i);
    }
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
    return S_OK;
}

// ---- The property update dialog ----------------------------------------------------------------

namespace {

constexpr int kPropertyLabel = 2458;
constexpr int kOperationLabel = 2460;
constexpr int kValueLabel = 2469;
constexpr int kStatusLabel = 2457;
constexpr UINT kColumnProperty = 2450;
constexpr UINT kColumnVersion = 2451;
constexpr UINT kColumnNumber = 2452;
constexpr UINT kColumnValue = 2453;
constexpr UINT kColumnOperation = 2454;
constexpr UINT kColumnDocument = 2455;
constexpr UINT kColumnStatus = 2456;
constexpr UINT kVersionTexts = 2460;
constexpr UINT kOperationTexts = 2470;

const plat::DialogTemplate& propertyUpdateTemplate()
{
    using plat::ControlKind;
    static const plat::DialogTemplate tpl{
        kPropertyUpdateDialog,
        "Update properties",
        {
            {kPropertyLabel, ControlKind::kStatic, "Property:"},
            {propupd::kProperty, ControlKind::kCombo},
            {kOperationLabel, ControlKind::kStatic, "Operation:"},
            {propupd::kOperation, ControlKind::kCombo},
            {kValueLabel, ControlKind::kStatic, "Value:"},
            {propupd::kValue, ControlKind::kEdit},
            {propupd::kDate, ControlKind::kDate, "", plat::style::kHidden},
            {propupd::kValueChoice, ControlKind::kRadio, "Set the value", plat::style::kGroup},
            {propupd::kVersionLabel, ControlKind::kStatic, "Version:", plat::style::kHidden},
            {propupd::kVersionChoice, ControlKind::kCombo, "", plat::style::kHidden},
            {propupd::kNumberLabel, ControlKind::kStatic, "Number:", plat::style::kHidden},
            {propupd::kNumber, ControlKind::kEdit, "", plat::style::kHidden | plat::style::kNumber},
            {propupd::kNumberSpin, ControlKind::kSpin, "", plat::style::kHidden},
            {propupd::kEntries, ControlKind::kListView, "", plat::style::kMultiSelect},
            {kStatusLabel, ControlKind::kStatic, "Results:"},
            {propupd::kStatus, ControlKind::kListView},
            {propupd::kAdd, ControlKind::kButton, "Add"},
            {propupd::kRemove, ControlKind::kButton, "Remove"},
            {propupd::kApply, ControlKind::kButton, "Apply"},
            {plat::IDCANCEL, ControlKind::kButton, "Close"},
        }};
    return tpl;
}

bool isDate(const ProfileAttr* attr)
{
    return attr && (attr->dwFlags & kValueTypeMask) == kValueTypeDate;
}

LONG holdfastDateKind(const ProfileAttr* attr)
{
    return static_cast<LONG>((attr->dwLibTypeBits >> 1) & 0xFF);
}

// The product time text of a picked date as the entry list shows it.
std::string shownDate(const SYSTEMTIME& t, LONG kind)
{
    char text[40] = {};
    if (kind == 7)
        std::snprintf(text, sizeof text, "%04u-%02u-%02u", t.wYear, t.wMonth, t.wDay);
    else if (kind == 8)
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", t.wHour, t.wMinute, t.wSecond);
    else
        std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                      t.wMinute, t.wSecond);
    return text;
}

struct ApplyContext {
    PropertyUpdateDialog* dialog;
    plat::Control* status;
    LONG libType;
};

} // namespace

namespace clcmd {

PropertyUpdateDialog::PropertyUpdateDialog(utlVyxList* docs, ClientLib* lib, DmCmd* callerCmd)
    : Dialog(propertyUpdateTemplate(), resources()), docs_(docs), lib_(lib), callerCmd_(callerCmd),
      own_(libraryType(lib), kProperties)
{
}

PropertyUpdateDialog::~PropertyUpdateDialog()
{
    vyxdmobj_ObjectAllocFree(&profile_);
}

bool PropertyUpdateDialog::brixom() const
{
    return libraryType(lib_) == vyxLibTypeBrixomDS;
}

std::vector<PropertyChange> PropertyUpdateDialog::entries() const
{
    std::vector<PropertyChange> out;
    if (!own_)
        return out;
    for (std::size_t i = 0; i < kMaxPropertyChanges; ++i) {
        PropertyChange change{};
        std::memcpy(&change, textAt(own_.get(), kChanges + i * sizeof change), sizeof change);
        if (!change.achName[0])
            break;
        out.push_back(change);
    }
    return out;
}

bool PropertyUpdateDialog::onInitDialog()
{
    plat::Control* entries = control(propupd::kEntries);
    for (UINT id : {kColumnProperty, kColumnValue, kColumnOperation})
        entries->addColumn(rscTextOr(id, id == kColumnProperty ? "Property" : id == kColumnValue ? "Value" : "Operation"));
    if (brixom()) {
        entries->addColumn(rscTextOr(kColumnVersion, "Version"));
        entries->addColumn(rscTextOr(kColumnNumber, "Number"));
    }
    plat::Control* status = control(propupd::kStatus);
    status->addColumn(rscTextOr(kColumnDocument, "Document"));
    status->addColumn(rscTextOr(kColumnStatus, "Status"));

    control(propupd::kNumberSpin)->setRange(1, 9999);
    control(propupd::kNumberSpin)->setValue(1);
    setItemText(propupd::kNumber, "1");
    plat::Control* version = control(propupd::kVersionChoice);
    const char* versions[] = {"Current version", "Current minus number", "Version number", "Every version"};
    for (DWORD i = 0; i < 4; ++i)
        version->addItem(rscTextOr(kVersionTexts + i, versions[i]), i);
    version->setSelection(0);

    if (vyxdmobj_ObjectAllocInitialize(&profile_, libraryType(lib_), vyxDmObjTypeDocProfile, nullptr) == S_OK)
        vyxcache_clientCreateBlankDocProfile(profile_, 0, lib_);
    plat::Control* property = control(propupd::kProperty);
    const auto addList = [&](const utlVyxList& list) {
        for (DWORD i = 0; i < list.dwNumInList; ++i) {
            const auto& attr = static_cast<const ProfileAttr*>(list.pArray.get())[i];
            if (attr.dwFlags & kProfileAttrReadOnly)
                continue;
            property->addItem(attr.achDisplayName[0] ? attr.achDisplayName : attr.achName);
        }
    };
    if (profile_) {
        if (brixom()) {
            for (const utlVyxList& list : reinterpret_cast<const DocProfileBrixom*>(profile_)->groups)
                addList(list);
        } else if (libraryType(lib_) == vyxLibTypeHoldfastMgr) {
            addList(reinterpret_cast<const DocProfileHoldfast*>(profile_)->attributes);
        } else {
            addList(reinterpret_cast<const DocProfileVelcor*>(profile_)->attributes);
        }
    }
    if (property->itemCount() > 0)
        property->setSelection(0);
    propertyChosen();

    plat::Control* operation = control(propupd::kOperation);
    const char* operations[] = {"Replace", "Append", "Clear"};
    const DWORD codes[] = {0, 1, 3};
    for (int i = 0; i < 3; ++i)
        operation->addItem(rscTextOr(kOperationTexts + static_cast<UINT>(i), operations[i]), codes[i]);
    operation->setSelection(0);
    setChecked(propupd::kValueChoice, 1);
    for (int id = propupd::kVersionLabel; id <= propupd::kNumberSpin; ++id)
        showControl(id, brixom());
    enableControl(propupd::kNumberLabel, false);
    enableControl(propupd::kNumber, false);
    enableControl(propupd::kNumberSpin, false);
    setButtonStates();
    return true;
}

const ProfileAttr* PropertyUpdateDialog::chosenProperty() const
{
    const plat::Control* property = control(propupd::kProperty);
    if (!profile_ || property->selection() < 0)
        return nullptr;
    ProfileAttr* attr = nullptr;
    const std::string name = property->itemText(property->selection());
    if (vyxdmobj_DocProfileGetAttrPtr(&attr, name.c_str(), profile_) != S_OK)
        return nullptr;
    return attr;
}

void PropertyUpdateDialog::propertyChosen()
{
    const bool date = isDate(chosenProperty());
    showControl(propupd::kDate, date);
    showControl(propupd::kValue, !date);
}

void PropertyUpdateDialog::onEvent(const plat::ControlEvent& event)
{
    if (event.controlId == propupd::kProperty && event.kind == plat::ControlEvent::kSelectionChanged)
        propertyChosen();
    if (event.controlId == propupd::kVersionChoice && event.kind == plat::ControlEvent::kSelectionChanged) {
        const DWORD choice = control(propupd::kVersionChoice)->itemData(event.item);
        const bool numbered = choice == 1 || choice == 2;
        for (int id : {propupd::kNumberLabel, propupd::kNumber, propupd::kNumberSpin})
            enableControl(id, numbered);
    }
    if (event.controlId == propupd::kNumberSpin && event.kind == plat::ControlEvent::kValueChanged) {
        char text[8] = {};
        std::snprintf(text, sizeof text, "%hd", static_cast<short>(control(propupd::kNumberSpin)->value()));
        setItemText(propupd::kNumber, text);
    }
    Dialog::onEvent(event);
}

void PropertyUpdateDialog::onCommand(UINT id)
{
    switch (static_cast<int>(id)) {
    case propupd::kAdd: addEntry(); break;
    case propupd::kRemove: removeEntries(); break;
    case propupd::kApply: apply(); break;
    default: Dialog::onCommand(id); break;
    }
}

void PropertyUpdateDialog::setButtonStates()
{
    enableControl(propupd::kAdd, rows_ < static_cast<int>(kMaxPropertyChanges));
    enableControl(propupd::kRemove, rows_ > 0);
}

void PropertyUpdateDialog::addEntry()
{
    if (!own_)
        return;
    const plat::Control* property = control(propupd::kProperty);
    if (property->selection() < 0)
        return;
    PropertyChange change{};
    const std::string name = property->itemText(property->selection());
    vyxutil_utlSafeStrcpy(change.achName, sizeof change.achName, name.c_str());
    const plat::Control* operation = control(propupd::kOperation);
    change.lOperation = static_cast<LONG>(operation->itemData(std::max(0, operation->selection())));
    const DWORD choice = control(propupd::kVersionChoice)->itemData(std::max(0, control(propupd::kVersionChoice)->selection()));
    if (brixom()) {
        change.lVersionChoice = static_cast<LONG>(choice);
        vyxutil_utlSafeStrcpy(change.achVersion, sizeof change.achVersion, itemText(propupd::kNumber).c_str());
    }
    std::string shown;
    if (change.lOperation != 3) {
        const ProfileAttr* attr = chosenProperty();
        SYSTEMTIME picked{};
        if (isDate(attr) && control(propupd::kDate)->date(picked)) {
            const bool holdfast = libraryType(lib_) == vyxLibTypeHoldfastMgr;
            const LONG kind = holdfast ? holdfastDateKind(attr) : 0;
            SYSTEMTIME stored = picked;
            if (!(holdfast && (kind == 7 || kind == 8)))
                vyxutil_timeGetSystemTimeFromLocalSystemTime(&stored, &picked);
            vyxutil_timeGetVyxTimeStringFromSystemTime(change.achValue, sizeof change.achValue, &stored);
            shown = shownDate(picked, kind);
        } else {
            std::string value = itemText(propupd::kValue);
            if (value.size() > static_cast<std::size_t>(kMaxValueChars - 1))
                value.resize(kMaxValueChars - 1);
            vyxutil_utlSafeStrcpy(change.achValue, sizeof change.achValue, value.c_str());
            shown = value;
        }
    }

    // The same property (ignoring case) is replaced in place; a new one takes
    // the first free place, while there is one.
    std::vector<PropertyChange> current = entries();
    std::size_t place = current.size();
    for (std::size_t i = 0; i < current.size(); ++i)
        if (equalsIgnoringCase(current[i].achName, change.achName))
            place = i;
    if (place >= kMaxPropertyChanges)
        return;
    std::memcpy(textAt(own_.get(), kChanges + place * sizeof change), &change, sizeof change);
    plat::Control* list = control(propupd::kEntries);
    if (place == current.size()) {
        list->addItem(name);
        ++rows_;
    }
    const int row = static_cast<int>(place);
    list->setItemText(row, 0, name);
    list->setItemText(row, 1, shown);
    list->setItemText(row, 2, operation->itemText(std::max(0, operation->selection())));
    if (brixom()) {
        list->setItemText(row, 3, control(propupd::kVersionChoice)->itemText(static_cast<int>(choice)));
        list->setItemText(row, 4, (choice == 0 || choice == 3) ? "---" : change.achVersion);
    }
    setButtonStates();
}

void PropertyUpdateDialog::removeEntries()
{
    plat::Control* list = control(propupd::kEntries);
    std::vector<int> rows = list->selectedItems();
    std::sort(rows.rbegin(), rows.rend());
    std::vector<PropertyChange> kept = entries();
    for (int row : rows) {
        if (row < 0 || row >= static_cast<int>(kept.size()))
            continue;
        kept.erase(kept.begin() + row);
        list->deleteItem(row);
        --rows_;
    }
    std::memset(textAt(own_.get(), kChanges), 0, kMaxPropertyChanges * sizeof(PropertyChange));
    for (std::size_t i = 0; i < kept.size(); ++i)
        std::memcpy(textAt(own_.get(), kChanges + i * sizeof(PropertyChange)), &kept[i], sizeof(PropertyChange));
    setButtonStates();
}

void PropertyUpdateDialog::apply()
{
    if (!own_)
        return;
    applied = true;
    setWordAt(own_.get(), kCmdDocsPerBatch, wordAt(callerCmd_, kCmdDocsPerBatch));
    ApplyContext context{this, control(propupd::kStatus), libraryType(lib_)};
    const VyxBatchStep step = [](utlVyxList* batch, void* data) {
        auto* c = static_cast<ApplyContext*>(data);
        for (DWORD i = 0; i < batch->dwNumInList; ++i) {
            const DocId& doc = static_cast<const DocId*>(batch->pArray.get())[i];
            const std::string text = fieldText(&doc, c->libType == vyxLibTypeBrixomDS ? 472 : 468, 27);
            char result[200] = {};
            vyxutilcmd_cmdGetReturnStatusStringForDocId(result, sizeof result, &doc);
            const int row = c->status->addItem(text);
            c->status->setItemText(row, 1, result);
        }
    };
    vyxutilcmd_multidocProcessDocumentCmd(docs_, own_.get(), handle(), lib_, kStatusTexts, 1, step, &context,
                                          nullptr);
}

} // namespace clcmd
