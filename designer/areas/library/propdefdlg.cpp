// designer/areas/library/propdefdlg.cpp — the document property definition
// editor: the type table with each type's parameters, ranges and defaults,
// the name's characters, and the checks before the definition is stored.

#include "designer/areas/library/propdefdlg.h"

#include "designer/areas/library/cfglbarea.h"
#include "designer/areas/library/editorsupport.h"

#include "core/objects/session/session.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/vyxtime.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "library/libmg.h"
#include "platform/control.h"
#include "platform/langlib.h"
#include "platform/winerror.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace cfglb {
namespace {

using plat::ControlKind;
namespace st = plat::style;

constexpr UINT kTitleBase = 24800;          // New, Copy, Modify, View
constexpr UINT kTypeTextBase = 24820;
constexpr UINT kClassTextBase = 24840;
constexpr UINT kGeneralPage = 24810;
constexpr UINT kReplicationPage = 24811;
constexpr UINT kErrorCaption = 2050;
constexpr HRESULT kMaxBelowMinLength = plat::hresult(0x80044E09);
constexpr HRESULT kMaxBelowMinValue = plat::hresult(0x80044E0A);
constexpr int kTypeShift = 3;
constexpr DWORD kTypeMask = 0xFFu << kTypeShift;
constexpr std::size_t kHoldfastNameLimit = 15;
constexpr int kDescriptionLimit = 256;

struct ParamSpec {
    const char* label;
    long long low, high, initial;
};
struct TypeSpec {
    LONG type;
    bool characterClass;
    ParamSpec params[3];   // label null: not shown
};

// The chooser's order; the parameters of each type as the record keeps them.
constexpr TypeSpec kTypes[] = {
    {1, true, {{nullptr, 0, 0, 0}, {"Minimum length:", 0, 254, 0}, {"Maximum length:", 0, 32647, 2048}}},
    {2, true, {{nullptr, 0, 0, 0}, {"Length:", 0, 254, 254}, {nullptr, 0, 0, 0}}},
    {3, false, {{"Minimum:", -32768, 32767, -32768}, {"Maximum:", -32768, 32767, 32767}, {nullptr, 0, 0, 0}}},
    {4, false, {{"Minimum:", INT_MIN, INT_MAX, INT_MIN}, {"Maximum:", INT_MIN, INT_MAX, INT_MAX}, {nullptr, 0, 0, 0}}},
    {6, false, {{"Precision:", 0, 31, 5}, {"Scale:", 0, 31, 2}, {nullptr, 0, 0, 0}}},
    {7, false, {}},
    {8, false, {}},
    {9, false, {}},
    {10, false, {}},
    {18, false, {{"Size:", 0, INT_MAX, 1024}, {nullptr, 0, 0, 0}, {nullptr, 0, 0, 0}}},
    {19, false, {{"Size:", 0, INT_MAX, 1024}, {nullptr, 0, 0, 0}, {nullptr, 0, 0, 0}}},
};
constexpr LONG kClasses[] = {1, 2, 4, 8, 16};
constexpr LONG kDefaultClass = 2;
constexpr int kParamIds[3][3] = {{kPdParam1Label, kPdParam1, kPdParam1Spin},
                                 {kPdParam2Label, kPdParam2, kPdParam2Spin},
                                 {kPdParam3Label, kPdParam3, kPdParam3Spin}};

const TypeSpec* typeSpec(LONG type)
{
    for (const TypeSpec& t : kTypes)
        if (t.type == type)
            return &t;
    return nullptr;
}

plat::ModuleHandle editorResources() { return vyxutil_utilGetLanguageDllHandle("QanRscs"); }

LONG* paramField(DocPropDef* r, int i) { return i == 0 ? &r->lValue1 : i == 1 ? &r->lValue2 : &r->lValue3; }

const plat::DialogTemplate& propDefTemplate()
{
    static const plat::DialogTemplate tpl{
        kPropDefDialog, "Document Property",
        {
            {kPdTabs, ControlKind::kTab},
            {kPdNameLabel, ControlKind::kStatic, "Name:"},
            {kPdName, ControlKind::kEdit},
            {kPdDescriptionLabel, ControlKind::kStatic, "Description:"},
            {kPdDescription, ControlKind::kEdit},
            {kPdDisplayNameLabel, ControlKind::kStatic, "Display name:"},
            {kPdDisplayName, ControlKind::kEdit},
            {kPdTypeLabel, ControlKind::kStatic, "Data type:"},
            {kPdType, ControlKind::kCombo},
            {kPdClassLabel, ControlKind::kStatic, "Characters:"},
            {kPdClass, ControlKind::kCombo},
            {kPdParam1Label, ControlKind::kStatic, "Minimum:"},
            {kPdParam1, ControlKind::kEdit},
            {kPdParam1Spin, ControlKind::kSpin},
            {kPdParam2Label, ControlKind::kStatic, "Maximum:"},
            {kPdParam2, ControlKind::kEdit},
            {kPdParam2Spin, ControlKind::kSpin},
            {kPdParam3Label, ControlKind::kStatic, "Maximum length:"},
            {kPdParam3, ControlKind::kEdit},
            {kPdParam3Spin, ControlKind::kSpin},
            {kPdSourceLabel, ControlKind::kStatic, "Replicated from:"},
            {kPdSource, ControlKind::kEdit, "", st::kReadOnly},
            {kPdTimeLabel, ControlKind::kStatic, "Replicated on:"},
            {kPdTime, ControlKind::kEdit, "", st::kReadOnly},
            {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
            {kPdCancel, ControlKind::kButton, "Cancel"},
            {kPdApply, ControlKind::kButton, "Apply"},
        }};
    return tpl;
}

bool nameCharacterAllowed(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

} // namespace

PropDefDialog::PropDefDialog(ClientLib* lib, DocPropDef* record, LONG mode, std::string oldName)
    : plat::Dialog(propDefTemplate(), editorResources()), lib_(lib), record_(record), mode_(mode),
      oldName_(std::move(oldName))
{
}

LONG PropDefDialog::chosenType() const
{
    const plat::Control* type = control(kPdType);
    const int at = type ? type->selection() : -1;
    return at >= 0 ? static_cast<LONG>(type->itemData(at)) : kTypes[0].type;
}

bool PropDefDialog::onInitDialog()
{
    const bool activated = !lib_->pIVyxDmsLibrary.get() && SUCCEEDED(vyxlibmg_libraryObjectActivate(lib_, 1, {}));
    const UINT titleOffset = mode_ == kModeCopy ? 1 : mode_ == kModeModify ? 2 : mode_ == kModeView ? 3 : 0;
    setTitle(editorString(kTitleBase + titleOffset, "Document Property"));
    plat::Control* type = control(kPdType);
    for (const TypeSpec& t : kTypes)
        type->addItem(editorString(kTypeTextBase + static_cast<UINT>(&t - kTypes), "Type"), static_cast<DWORD>(t.type));
    plat::Control* classes = control(kPdClass);
    for (std::size_t i = 0; i < std::size(kClasses); ++i)
        classes->addItem(editorString(kClassTextBase + static_cast<UINT>(i), "Class"), static_cast<DWORD>(kClasses[i]));
    const LONG libType = lib_->session.hdr.libType;
    int nameLimit = libType == vyxLibTypeBrixomDS ? 28 : 65;
    if (libType == vyxLibTypeHoldfastMgr)
        nameLimit = static_cast<int>(kHoldfastNameLimit);
    control(kPdName)->setTextLimit(nameLimit);
    control(kPdDescription)->setTextLimit(kDescriptionLimit);

    bool readOk = true;
    if (mode_ != kModeNew)
        readOk = SUCCEEDED(vyxcfgutil_cfgobjRetrieveCfg(reinterpret_cast<DmObj*>(record_), lib_, handle()));
    if (activated)
        vyxlibmg_libraryObjectRelease(lib_);
    if (!readOk) {
        endDialog(plat::IDCANCEL);
        return true;
    }
    replicated_ = (record_->hdr.dwFlags & kDmObjFlagStored) != 0;
    plat::Control* tabs = control(kPdTabs);
    tabs->addItem(editorString(kGeneralPage, "General"));
    if (replicated_)
        tabs->addItem(editorString(kReplicationPage, "Replication"));
    tabs->setSelection(0);

    LONG typeValue = kTypes[0].type;
    if (mode_ != kModeNew) {
        setItemText(kPdName, record_->hdr.achName);
        setItemText(kPdDescription, std::string(reinterpret_cast<const char*>(record_->reserved1),
                                                ::strnlen(reinterpret_cast<const char*>(record_->reserved1),
                                                          sizeof record_->reserved1)));
        setItemText(kPdDisplayName, record_->achDisplayName[0] ? record_->achDisplayName : record_->hdr.achName);
        typeValue = static_cast<LONG>((record_->dwTypeWord & kTypeMask) >> kTypeShift);
        if (!typeSpec(typeValue))
            typeValue = kTypes[0].type;
        setItemText(kPdSource, record_->cfg.achReplicatedFrom);
        char when[128] = {};
        if (record_->cfg.lReplicatedTime)
            vyxutil_timeFormatDateTimeStringFromTime(when, sizeof when, nullptr, nullptr, 1, 1,
                                                     record_->cfg.lReplicatedTime);
        setItemText(kPdTime, when);
    }
    type->setSelection(type->findItemData(static_cast<DWORD>(typeValue)));
    showType(typeValue, mode_ != kModeNew);
    enableControl(kPdName, mode_ == kModeNew || mode_ == kModeCopy);
    enableControl(kPdType, mode_ == kModeNew || mode_ == kModeCopy);
    showPage();
    return true;
}

void PropDefDialog::showType(LONG type, bool storedValues)
{
    const TypeSpec* spec = typeSpec(type);
    if (!spec)
        return;
    showControl(kPdClassLabel, spec->characterClass);
    showControl(kPdClass, spec->characterClass);
    if (spec->characterClass) {
        plat::Control* classes = control(kPdClass);
        const LONG value = storedValues ? record_->lValue1 : kDefaultClass;
        const int at = classes->findItemData(static_cast<DWORD>(value));
        classes->setSelection(at >= 0 ? at : classes->findItemData(static_cast<DWORD>(kDefaultClass)));
    }
    const bool named = !itemText(kPdName).empty();
    for (int i = 0; i < 3; ++i) {
        const ParamSpec& p = spec->params[i];
        const bool shown = p.label != nullptr;
        for (int id : kParamIds[i])
            showControl(id, shown);
        if (!shown)
            continue;
        setItemText(kParamIds[i][0], p.label);
        plat::Control* spin = control(kParamIds[i][2]);
        spin->setRange(static_cast<int>(p.low), static_cast<int>(p.high));
        long long value = p.initial;
        if (storedValues && named)
            value = *paramField(record_, i);
        spin->setValue(static_cast<int>(std::clamp(value, p.low, p.high)));
        setItemText(kParamIds[i][1], std::to_string(std::clamp(value, p.low, p.high)));
    }
}

void PropDefDialog::showPage()
{
    const plat::Control* tabs = control(kPdTabs);
    const bool general = tabs->selection() <= 0;
    for (int id = kPdNameLabel; id <= kPdParam3Spin; ++id)
        if (control(id) && (general || control(id)->isVisible()))
            showControl(id, general && control(id)->isVisible());
    if (general)
        showType(chosenType(), true);
    for (int id = kPdSourceLabel; id <= kPdTime; ++id)
        showControl(id, !general);
    if (mode_ == kModeView)
        for (int id = kPdNameLabel; id <= kPdTime; ++id)
            enableControl(id, false);
    enableControl(kPdApply, mode_ != kModeView);
}

void PropDefDialog::filterName()
{
    const std::string typed = itemText(kPdName);
    std::string kept;
    for (char c : typed)
        if (nameCharacterAllowed(c))
            kept += c;
    if (kept != typed)
        setItemText(kPdName, kept);
}

void PropDefDialog::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kTextChanged && e.controlId == kPdName) {
        filterName();
    } else if (e.kind == plat::ControlEvent::kSelectionChanged && e.controlId == kPdTabs) {
        showPage();
    } else if (e.kind == plat::ControlEvent::kSelectionChanged && e.controlId == kPdType) {
        showType(chosenType(), true);
    } else if (e.kind == plat::ControlEvent::kValueChanged) {
        for (const auto& ids : kParamIds)
            if (e.controlId == ids[2]) {
                const plat::Control* spin = control(ids[2]);
                setItemText(ids[1], std::to_string(std::clamp(e.item, spin->rangeLow(), spin->rangeHigh())));
            }
    }
    plat::Dialog::onEvent(e);
}

void PropDefDialog::onCommand(UINT id)
{
    if (id == kPdApply) {
        save();
        return;
    }
    if (id == kPdCancel) {
        endDialog(plat::IDCANCEL);
        return;
    }
    plat::Dialog::onCommand(id);
}

void PropDefDialog::onOK()
{
    if (mode_ == kModeView || save())
        endDialog(plat::IDOK);
}

long long PropDefDialog::fieldNumber(int id) const { return std::strtoll(itemText(id).c_str(), nullptr, 10); }

bool PropDefDialog::save()
{
    if (mode_ == kModeView)
        return true;
    const std::string name = itemText(kPdName).substr(0, 64);
    vyxutil_utlSafeStrcpy(record_->hdr.achName, sizeof record_->hdr.achName, name.c_str());
    char* description = reinterpret_cast<char*>(record_->reserved1);
    vyxutil_utlSafeStrcpy(description, sizeof record_->reserved1, itemText(kPdDescription).c_str());
    std::string display = itemText(kPdDisplayName);
    if (display.empty())
        display = name;
    vyxutil_utlSafeStrcpy(record_->achDisplayName, sizeof record_->achDisplayName, display.c_str());
    const LONG type = chosenType();
    record_->dwTypeWord = (record_->dwTypeWord & ~kTypeMask) | ((static_cast<DWORD>(type) << kTypeShift) & kTypeMask);
    const plat::Control* classes = control(kPdClass);
    const LONG characterClass =
        classes->selection() >= 0 ? static_cast<LONG>(classes->itemData(classes->selection())) : kDefaultClass;
    auto refuse = [&](HRESULT message) {
        vyxdmmsg_dialogsDisplayMsg(handle(), vyxutil_utilGetLanguageDllHandle("QanMsgs"), plat::MB_ICONERROR,
                                   kErrorCaption, static_cast<UINT>(message) & 0xFFFFu);
        return false;
    };
    switch (type) {
    case 1: {
        const auto low = static_cast<DWORD>(fieldNumber(kPdParam2));
        const auto high = static_cast<DWORD>(fieldNumber(kPdParam3));
        if (high < low)
            return refuse(kMaxBelowMinLength);
        record_->lValue1 = characterClass;
        record_->lValue2 = static_cast<LONG>(low);
        record_->lValue3 = static_cast<LONG>(high);
        break;
    }
    case 2:
        record_->lValue1 = characterClass;
        record_->lValue2 = static_cast<LONG>(fieldNumber(kPdParam2));
        break;
    case 3:
    case 4: {
        const auto low = static_cast<LONG>(fieldNumber(kPdParam1));
        const auto high = static_cast<LONG>(fieldNumber(kPdParam2));
        if (high < low)
            return refuse(kMaxBelowMinValue);
        record_->lValue1 = low;
        record_->lValue2 = high;
        break;
    }
    case 6:
        record_->lValue1 = static_cast<LONG>(fieldNumber(kPdParam1));
        record_->lValue2 = static_cast<LONG>(fieldNumber(kPdParam2));
        break;
    case 18:
    case 19:
        record_->lValue1 = static_cast<LONG>(fieldNumber(kPdParam1));
        break;
    default:
        break;
    }
    if (FAILED(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<DmObj*>(record_),
                                                oldName_.empty() ? nullptr : oldName_.c_str(), mode_, lib_, handle())))
        return false;
    stored_ = true;
    return true;
}

} // namespace cfglb
