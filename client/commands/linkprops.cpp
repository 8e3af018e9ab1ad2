// client/commands/linkprops.cpp — the properties of one compound-document
// link: its target, relation type, how the child is treated when the parent
// is processed, the commands the child comes along with, and the folders it
// is downloaded into. The dialog works on its own copy of the link; the
// caller copies it back unless the dialog was cancelled.

#include "client/commands/doccmd.h"

#include <algorithm>
#include <cstdlib>
#include <string>

using namespace clcmd;
using namespace clcmd::linkprops;

namespace {

// Flag bits of the link word (+500) and the command scope word (+504).
constexpr DWORD kFlagLink = 1u << 3;
constexpr DWORD kFlagFollowLatest = 1u << 4;
constexpr DWORD kFlagKeepOnline = 1u << 5;
constexpr DWORD kFlagCarryOn = 1u << 6;
constexpr DWORD kFlagTypeSix = 1u << 7;
constexpr DWORD kScopeAll = 0x1;
constexpr DWORD kScopeCommands = 0xFE;   // bits 1 to 7
constexpr DWORD kScopeCheckOutTogether = 1u << 8;

// The scope checks and their bits, in the order the scope word keeps them.
struct ScopeCheck {
    int control;
    DWORD bit;
};
constexpr ScopeCheck kScopeChecks[] = {
    {kWithCheckout, 1u << 1}, {kWithCopy, 1u << 2},  {kWithView, 1u << 3},   {kWithMarkupView, 1u << 4},
    {kWithPrint, 1u << 5},    {kWithRender, 1u << 6}, {kWithRevise, 1u << 7},
};

// The rows of the folder list: the command, its check, its folder field
// and its own-folder bit.
struct FolderRow {
    UINT textId;
    const char* fallback;
    int check;
    std::size_t folder;
    DWORD bit;
};
constexpr FolderRow kFolderRows[] = {
    {3008, "Check out", kWithCheckout, kLinkFolder11, 0x1},
    {3009, "Copy", kWithCopy, kLinkFolder13, 0x2},
    {3010, "View", kWithView, kLinkFolder42, 0x4},
};

constexpr LONG kOfferedTypes[] = {0, 1, 2, 3, 4, 5, 21};

bool typeHasNoScope(LONG type)
{
    return (type >= 20 && type <= 23) || type == 25;
}

const plat::DialogTemplate& linkPropsTemplate()
{
    using plat::ControlKind;
    using namespace plat::style;
    static const plat::DialogTemplate tpl{
        kLinkPropsDialog,
        "Link properties",
        {
            {kTabs, ControlKind::kTab},
            // The general page.
            {3312, ControlKind::kStatic, "Parent document:"},
            {kParentNumber, ControlKind::kEdit, "", kReadOnly},
            {3314, ControlKind::kStatic, "Parent version:"},
            {kParentVersion, ControlKind::kEdit, "", kReadOnly},
            {3316, ControlKind::kStatic, "Parent file:"},
            {kParentFile, ControlKind::kEdit, "", kReadOnly},
            {3319, ControlKind::kStatic, "Child document:"},
            {kChildNumber, ControlKind::kEdit, "", kReadOnly},
            {3321, ControlKind::kStatic, "Child version:"},
            {kChildVersion, ControlKind::kEdit, "", kReadOnly},
            {3323, ControlKind::kStatic, "Child file:"},
            {kChildFile, ControlKind::kEdit, "", kReadOnly},
            {3330, ControlKind::kStatic, "Target:"},
            {kTargetKind, ControlKind::kCombo},
            {3332, ControlKind::kStatic, "Relation type:"},
            {kRelationType, ControlKind::kCombo},
            {kLinkFlag, ControlKind::kCheckBox, "Link flag"},
            {kFollowLatest, ControlKind::kCheckBox, "Follow the child's latest version"},
            {kKeepOnline, ControlKind::kCheckBox, "Keep versions online"},
            {3340, ControlKind::kStatic, "Versions online:"},
            {kOnlineCount, ControlKind::kEdit, "", kNumber},
            {kOnlineSpin, ControlKind::kSpin, "", kWrap},
            {kCarryOn, ControlKind::kCheckBox, "Keep the link when the parent is checked in"},
            {3350, ControlKind::kStatic, "Number:"},
            {kTypeNumber, ControlKind::kEdit, "", kNumber},
            {kTypeNumberSpin, ControlKind::kSpin, "", kWrap},
            {3354, ControlKind::kStatic, "Text:"},
            {kTypeText, ControlKind::kEdit, "", kMultiline},
            {3370, ControlKind::kStatic, "Target text:"},
            {kTargetText, ControlKind::kEdit},
            {kTypeSixFlag, ControlKind::kCheckBox, "Extra option"},
            // The options page.
            {kAllCommands, ControlKind::kCheckBox, "With every command"},
            {kWithCheckout, ControlKind::kCheckBox, "With check-out"},
            {kWithCopy, ControlKind::kCheckBox, "With copy"},
            {kWithView, ControlKind::kCheckBox, "With view"},
            {kWithMarkupView, ControlKind::kCheckBox, "With view of markups"},
            {kWithPrint, ControlKind::kCheckBox, "With print"},
            {kWithRender, ControlKind::kCheckBox, "With render"},
            {kWithRevise, ControlKind::kCheckBox, "With revise"},
            {kCheckoutLabel, ControlKind::kStatic, "At check-out:"},
            {kCheckoutMode, ControlKind::kCombo},
            {kFolderList, ControlKind::kListView, "", kMultiSelect},
            {kFolderEditLabel, ControlKind::kStatic, "Folder:"},
            {kFolder, ControlKind::kEdit},
            {kOwnFolder, ControlKind::kCheckBox, "Use this folder"},
            {kApplyFolder, ControlKind::kButton, "Apply"},
            {kOk, ControlKind::kButton, "OK", kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
        }};
    return tpl;
}

} // namespace

namespace clcmd {

LinkPropertiesDialog::LinkPropertiesDialog(const ClientLib* lib, LONG mode)
    : Dialog(linkPropsTemplate(), resources()), lib_(lib), mode_(mode)
{
    setPlacesControls(true);
}

bool LinkPropertiesDialog::holdfast() const
{
    return lib_ && libraryType(lib_) == vyxLibTypeHoldfastMgr;
}

LONG LinkPropertiesDialog::selectedType() const
{
    const plat::Control* combo = control(kRelationType);
    return combo->selection() < 0 ? 0 : static_cast<LONG>(combo->itemData(combo->selection()));
}

LONG LinkPropertiesDialog::selectedTargetKind() const
{
    const plat::Control* combo = control(kTargetKind);
    return combo->selection() < 0 ? 0 : static_cast<LONG>(combo->itemData(combo->selection()));
}

// Both pages are laid out below the tab bar, each in its own column of
// rows; only one page is shown at a time. Buttons go to the bottom right.
void LinkPropertiesDialog::placeControls()
{
    constexpr int kMargin = 10, kRow = 26, kGap = 4, kLabel = 170, kInput = 320, kButton = 90;
    const int width = kMargin * 3 + kLabel + kInput;
    const int top = kMargin + kRow + kGap;
    int y[2] = {top, top};
    const auto pageOf = [](int id) { return id >= 3390 && id <= 3420 ? 1 : 0; };
    const auto tall = [](const plat::Control& c) {
        if (c.kind() == plat::ControlKind::kListView)
            return 4 * 26;
        return c.hasStyle(plat::style::kMultiline) ? 3 * 26 : 26 - 4;
    };
    control(kTabs)->setPlacement({kMargin, kMargin, width - kMargin, kMargin + kRow});
    for (int i = 0; i < controlCount(); ++i) {
        plat::Control& c = controlAt(i);
        if (c.id() < 3310 || c.id() > 3480)
            continue;
        int& row = y[pageOf(c.id())];
        const bool labelled = c.kind() == plat::ControlKind::kStatic && i + 1 < controlCount() &&
                              controlAt(i + 1).kind() != plat::ControlKind::kStatic &&
                              controlAt(i + 1).kind() != plat::ControlKind::kCheckBox &&
                              controlAt(i + 1).kind() != plat::ControlKind::kButton;
        if (labelled) {
            plat::Control& input = controlAt(++i);
            const int h = tall(input);
            c.setPlacement({kMargin, row, kMargin + kLabel, row + 22});
            int right = kMargin * 2 + kLabel + kInput;
            // A spinner rides beside its number.
            if (i + 1 < controlCount() && controlAt(i + 1).kind() == plat::ControlKind::kSpin) {
                controlAt(++i).setPlacement({right - 20, row, right, row + h});
                right -= 22;
            }
            input.setPlacement({kMargin * 2 + kLabel, row, right, row + h});
            row += h + kGap;
        } else if (c.kind() == plat::ControlKind::kButton) {
            c.setPlacement({kMargin * 2 + kLabel + kInput - kButton, row, kMargin * 2 + kLabel + kInput, row + 26});
            row += 26 + kGap;
        } else {
            const int h = tall(c);
            c.setPlacement({kMargin, row, kMargin * 2 + kLabel + kInput, row + h});
            row += h + kGap;
        }
    }
    const int bottom = std::max(y[0], y[1]) + kMargin;
    control(kOk)->setPlacement({width - 2 * kButton - kMargin - kGap, bottom, width - kButton - kMargin - kGap,
                                bottom + 26});
    control(plat::IDCANCEL)->setPlacement({width - kButton - kMargin, bottom, width - kMargin, bottom + 26});
    plat::Rect r = rect();
    r.width = width;
    r.height = bottom + 26 + kMargin;
    move(r);
}

bool LinkPropertiesDialog::onInitDialog()
{
    plat::Control* tabs = control(kTabs);
    tabs->addItem(rscTextOr(3000, "General"));
    tabs->addItem(rscTextOr(3001, "Options"));
    tabs->setSelection(0);
    plat::Control* types = control(kRelationType);
    for (LONG t : kOfferedTypes)
        types->addItem(relationTypeName(t), static_cast<DWORD>(t));
    types->setSelection(0);
    control(kTargetKind)->addItem(rscTextOr(3040, "Document"), 0);
    control(kTargetKind)->setSelection(0);
    control(kTypeNumberSpin)->setRange(1, 5000);
    control(kTypeNumberSpin)->setValue(1);
    setItemText(kTypeNumber, "1");
    control(kOnlineSpin)->setRange(1, 100);
    control(kOnlineSpin)->setValue(1);
    setItemText(kOnlineCount, "1");
    control(kTypeText)->setTextLimit(1790);
    plat::Control* folders = control(kFolderList);
    folders->addColumn(rscTextOr(3005, "Command"));
    folders->addColumn(rscTextOr(3006, "Own folder"));
    folders->addColumn(rscTextOr(3007, "Folder"));
    plat::Control* checkout = control(kCheckoutMode);
    checkout->addItem(rscTextOr(3015, "Copy the child"), 0);
    checkout->addItem(rscTextOr(3016, "Check the child out"), 1);
    checkout->setSelection(0);
    loadLink();
    placeControls();
    showPage(0);
    return true;
}

void LinkPropertiesDialog::loadLink()
{
    control(kTargetKind)->setSelection(std::max(0, control(kTargetKind)->findItemData(wordAt(&link, kLinkTargetKind))));
    control(kRelationType)
        ->setSelection(std::max(0, control(kRelationType)->findItemData(wordAt(&link, kLinkRelationType))));
    const DWORD flags = wordAt(&link, kLinkFlags);
    setChecked(kLinkFlag, (flags & kFlagLink) ? 1 : 0);
    setChecked(kFollowLatest, (flags & kFlagFollowLatest) ? 1 : 0);
    setChecked(kKeepOnline, (flags & kFlagKeepOnline) ? 1 : 0);
    setChecked(kCarryOn, (flags & kFlagCarryOn) ? 1 : 0);
    setChecked(kTypeSixFlag, (selectedType() == 6 && (flags & kFlagTypeSix)) ? 1 : 0);
    if (flags & kFlagKeepOnline) {
        const int count = std::clamp(static_cast<int>(wordAt(&link, kLinkOnlineCount)), 1, 100);
        control(kOnlineSpin)->setValue(count);
        setItemText(kOnlineCount, std::to_string(count));
    }
    const auto show = [&](const DocId& id, int number, int version, int file) {
        if (!id.lLibType && !id.achFileName[0] && !id.id.raw[0])
            return;
        setItemText(number, fieldText(&id, id.lLibType == vyxLibTypeBrixomDS ? 472 : 468, 27));
        setItemText(version, fieldText(&id, id.lLibType == vyxLibTypeBrixomDS ? 482 : 495, 10));
        setItemText(file, id.achFileName);
    };
    show(link.parent, kParentNumber, kParentVersion, kParentFile);
    if (selectedTargetKind() != 0)
        setItemText(kTargetText, fieldText(&link, kLinkTargetText, 257));
    else
        show(link.child, kChildNumber, kChildVersion, kChildFile);
    if (selectedType() == 10)
        setItemText(kTypeText, fieldText(&link, kLinkTypeText, 1791));
    DWORD scope = wordAt(&link, kLinkScope);
    if (scope & kScopeAll)
        scope |= kScopeCommands;
    setChecked(kAllCommands, (scope & kScopeAll) ? 1 : 0);
    for (const ScopeCheck& s : kScopeChecks)
        setChecked(s.control, (scope & s.bit) ? 1 : 0);
    control(kCheckoutMode)->setSelection((scope & kScopeCheckOutTogether) ? 1 : 0);
    fillFolderList();
}

void LinkPropertiesDialog::showPage(int page)
{
    page_ = page;
    for (int i = 0; i < controlCount(); ++i) {
        plat::Control& c = controlAt(i);
        if (c.id() >= 3310 && c.id() <= 3480)
            c.setVisible(false);
    }
    const auto showRange = [&](int from, int to, bool on) {
        for (int i = 0; i < controlCount(); ++i) {
            plat::Control& c = controlAt(i);
            if (c.id() >= from && c.id() <= to)
                c.setVisible(on);
        }
    };
    if (page == 0) {
        showRange(3310, 3340, true);
        showRange(selectedTargetKind() == 0 ? 3360 : 3370, selectedTargetKind() == 0 ? 3369 : 3379, true);
        updateForRelationType();
        showRange(kKeepOnline, kOnlineSpin, !holdfast());
        if (holdfast())
            showControl(3340, false);
    } else {
        showRange(3390, 3420, true);
        enableScopeByRelationType();
        enableFolderButtons();
        allCommandsSwitched();
    }
    applyMode();
}

void LinkPropertiesDialog::updateForRelationType()
{
    const LONG kind = selectedTargetKind();
    const LONG type = selectedType();
    const bool general = page_ == 0;
    const auto showRange = [&](int from, int to, bool on) {
        for (int id = from; id <= to; ++id)
            if (control(id))
                showControl(id, on && general);
    };
    if (kind != 0) {
        enableControl(kRelationType, false);
        showRange(3318, 3325, false);
        showRange(3350, 3356, false);
        for (int id : {kLinkFlag, kFollowLatest, kKeepOnline})
            enableControl(id, true);
        setChecked(kCarryOn, 1);
        enableControl(kCarryOn, true);
    } else {
        enableControl(kRelationType, mode_ == kNew);
        showRange(3318, 3325, true);
        showControl(kTypeSixFlag, general && type == 6);
        if (type == 0 || type == 1 || type == 2 || type == 4 || type == 10) {
            for (int id : {kLinkFlag, kFollowLatest, kKeepOnline})
                enableControl(id, true);
            setChecked(kCarryOn, 1);
            enableControl(kCarryOn, type == 10);
        } else if (type == 3 || typeHasNoScope(type)) {
            for (int id : {kLinkFlag, kFollowLatest, kKeepOnline, kCarryOn}) {
                setChecked(id, 0);
                enableControl(id, false);
            }
        }
        showRange(3350, 3356, type == 10);
    }
    const bool online = isChecked(kKeepOnline) == 1;
    enableControl(kOnlineCount, online);
    enableControl(kOnlineSpin, online);
}

void LinkPropertiesDialog::enableScopeByRelationType()
{
    const bool none = typeHasNoScope(selectedType());
    for (int id : {kAllCommands, kWithView, kWithCheckout, kWithCopy, kWithPrint, kWithRender, kWithMarkupView,
                   kCheckoutLabel, kCheckoutMode}) {
        enableControl(id, !none);
        if (none)
            setChecked(id, 0);
    }
    enableControl(kWithRevise, true);
}

void LinkPropertiesDialog::allCommandsSwitched()
{
    const bool all = isChecked(kAllCommands) == 1;
    const bool scoped = !typeHasNoScope(selectedType());
    for (const ScopeCheck& s : kScopeChecks) {
        if (all)
            setChecked(s.control, 1);
        enableControl(s.control, !all && (scoped || s.control == kWithRevise));
    }
    const bool checkout = isChecked(kWithCheckout) == 1 && scoped;
    enableControl(kCheckoutLabel, checkout);
    enableControl(kCheckoutMode, checkout);
    fillFolderList();
}

void LinkPropertiesDialog::fillFolderList()
{
    plat::Control* list = control(kFolderList);
    list->clearItems();
    const DWORD flags = wordAt(&link, kLinkFlags);
    for (const FolderRow& r : kFolderRows) {
        if (isChecked(r.check) != 1)
            continue;
        const int row = list->addItem(rscTextOr(r.textId, r.fallback));
        list->setItemText(row, 1, (flags & r.bit) ? rscTextOr(3011, "Yes") : rscTextOr(3012, "No"));
        const std::string folder = fieldText(&link, r.folder, kPathSize);
        list->setItemText(row, 2, folder.empty() ? " " : folder);
    }
    enableFolderButtons();
}

void LinkPropertiesDialog::enableFolderButtons()
{
    const bool selected = !control(kFolderList)->selectedItems().empty() && mode_ != kReadOnly;
    for (int id : {kFolderEditLabel, kFolder, kApplyFolder, kOwnFolder})
        enableControl(id, selected);
}

void LinkPropertiesDialog::applyFolder()
{
    const plat::Control* list = control(kFolderList);
    DWORD flags = wordAt(&link, kLinkFlags);
    for (int row : list->selectedItems()) {
        const std::string text = list->itemText(row);
        for (const FolderRow& r : kFolderRows) {
            if (text != rscTextOr(r.textId, r.fallback))
                continue;
            setFieldText(&link, r.folder, kPathSize, itemText(kFolder));
            flags = isChecked(kOwnFolder) == 1 ? (flags | r.bit) : (flags & ~r.bit);
        }
    }
    setWordAt(&link, kLinkFlags, flags);
    fillFolderList();
}

void LinkPropertiesDialog::applyMode()
{
    if (mode_ == kExisting) {
        for (int id = 3330; id <= 3333; ++id)
            enableControl(id, false);
    } else if (mode_ == kReadOnly) {
        for (int i = 0; i < controlCount(); ++i) {
            plat::Control& c = controlAt(i);
            if (c.id() >= 3310 && c.id() <= 3480)
                c.setEnabled(false);
        }
    }
}

void LinkPropertiesDialog::onEvent(const plat::ControlEvent& event)
{
    using Kind = plat::ControlEvent;
    const int id = event.controlId;
    if (id == kTabs && event.kind == Kind::kSelectionChanged) {
        showPage(event.item);
    } else if ((id == kRelationType || id == kTargetKind) && event.kind == Kind::kSelectionChanged) {
        updateForRelationType();
        applyMode();
    } else if (id == kKeepOnline && event.kind == Kind::kClicked) {
        const bool online = isChecked(kKeepOnline) == 1;
        enableControl(kOnlineCount, online);
        enableControl(kOnlineSpin, online);
    } else if (id == kAllCommands && event.kind == Kind::kClicked) {
        allCommandsSwitched();
    } else if ((id == kWithCheckout || id == kWithCopy || id == kWithView) && event.kind == Kind::kClicked) {
        if (id == kWithCheckout) {
            enableControl(kCheckoutLabel, isChecked(kWithCheckout) == 1);
            enableControl(kCheckoutMode, isChecked(kWithCheckout) == 1);
        }
        fillFolderList();
    } else if (id == kFolderList && event.kind == Kind::kSelectionChanged) {
        enableFolderButtons();
    } else if (id == kApplyFolder && event.kind == Kind::kClicked) {
        applyFolder();
        return;
    } else if ((id == kOnlineSpin || id == kTypeNumberSpin) && event.kind == Kind::kValueChanged) {
        setItemText(id == kOnlineSpin ? kOnlineCount : kTypeNumber, std::to_string(control(id)->value()));
    } else if (id == kOk && event.kind == Kind::kClicked) {
        onOK();
        return;
    }
    Dialog::onEvent(event);
}

void LinkPropertiesDialog::storeLink()
{
    setWordAt(&link, kLinkTargetKind, static_cast<DWORD>(selectedTargetKind()));
    setWordAt(&link, kLinkRelationType, static_cast<DWORD>(selectedType()));
    DWORD flags = wordAt(&link, kLinkFlags) & ~(kFlagLink | kFlagFollowLatest | kFlagKeepOnline | kFlagCarryOn |
                                                kFlagTypeSix);
    if (isChecked(kLinkFlag) == 1)
        flags |= kFlagLink;
    if (isChecked(kFollowLatest) == 1)
        flags |= kFlagFollowLatest;
    if (isChecked(kKeepOnline) == 1 && !holdfast())
        flags |= kFlagKeepOnline;
    if (isChecked(kCarryOn) == 1)
        flags |= kFlagCarryOn;
    if (selectedType() == 6 && isChecked(kTypeSixFlag) == 1)
        flags |= kFlagTypeSix;
    setWordAt(&link, kLinkFlags, flags);
    if (flags & kFlagKeepOnline) {
        const std::string count = itemText(kOnlineCount);
        setWordAt(&link, kLinkOnlineCount, count.empty() ? 1 : static_cast<DWORD>(std::strtoul(count.c_str(), nullptr, 10)));
    }
    if (selectedTargetKind() != 0)
        setFieldText(&link, kLinkTargetText, 257, itemText(kTargetText));
    if (selectedType() == 10)
        setFieldText(&link, kLinkTypeText, 1791, itemText(kTypeText));

    DWORD scope = wordAt(&link, kLinkScope) & ~(kScopeAll | kScopeCommands | kScopeCheckOutTogether);
    if (isChecked(kAllCommands) == 1) {
        scope |= kScopeAll | kScopeCommands;
    } else {
        for (const ScopeCheck& s : kScopeChecks)
            if (isChecked(s.control) == 1)
                scope |= s.bit;
    }
    const plat::Control* checkout = control(kCheckoutMode);
    if (checkout->selection() >= 0 && checkout->itemData(checkout->selection()) == 1)
        scope |= kScopeCheckOutTogether;
    setWordAt(&link, kLinkScope, scope);
}

void LinkPropertiesDialog::onOK()
{
    if (mode_ != kReadOnly)
        storeLink();
    endDialog(plat::IDOK);
}

} // namespace clcmd
