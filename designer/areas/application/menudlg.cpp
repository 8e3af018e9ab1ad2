// designer/areas/application/menudlg.cpp — the menu editor with its items
// page, and the command rules of the menu kinds.

#include "designer/areas/application/menudlg.h"

#include "designer/areas/application/editorrun.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/docid.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace cfgtw {
namespace {

using plat::ControlKind;
namespace st = plat::style;

constexpr UINT kGeneralPage = 25420, kItemsPage = 25421, kReplicaPage = 25422;
constexpr LONG kSwitchGated[] = {65, 72, 73};
constexpr LONG kNotInKind0[] = {31, 56, 57, 58, 70};
constexpr LONG kNotInKind1[] = {3,  7,  9,  15, 18, 19, 21, 26, 27, 28, 31, 34, 35, 36, 38, 40,
                                42, 44, 46, 47, 48, 49, 54, 56, 57, 58, 61, 68, 69, 70, 71};
constexpr LONG kOnlyInKind2[] = {13, 31, 37, 66, 68, 69, 70, 71};
constexpr int kCommandIds = 73;
constexpr int kBatchStart = 10, kBatchHigh = 100, kIconHigh = 50;
constexpr DWORD kIconBits = 0x3F;

template <std::size_t N> bool among(const LONG (&ids)[N], LONG id) { return std::find(ids, ids + N, id) != ids + N; }

const plat::DialogTemplate& menuTemplate()
{
    static const plat::DialogTemplate tpl = [] {
        TemplateBuilder add(kMenuDialog, "Menu");
        add(kMnTabs, ControlKind::kTab);
        add(kMnNameLabel, ControlKind::kStatic, "Name:");
        add(kMnName, ControlKind::kEdit);
        add(kMnKindLabel, ControlKind::kStatic, "Menu kind:");
        add(kMnKind, ControlKind::kCombo);
        add(kMnDescriptionLabel, ControlKind::kStatic, "Description:");
        add(kMnDescription, ControlKind::kEdit);
        add(kMnTextLabel, ControlKind::kStatic, "Menu text:");
        add(kMnText, ControlKind::kEdit);
        add(kMnItems, ControlKind::kListView);
        add(kMnIsCommand, ControlKind::kRadio, "Command");
        add(kMnIsSubmenu, ControlKind::kRadio, "Submenu");
        add(kMnIsUserCommand, ControlKind::kRadio, "User-defined command");
        add(kMnIsSeparator, ControlKind::kRadio, "Separator");
        add(kMnCommandLabel, ControlKind::kStatic, "Command:");
        add(kMnSubmenuLabel, ControlKind::kStatic, "Submenu:");
        add(kMnChoice, ControlKind::kCombo);
        add(kMnUserLabel, ControlKind::kStatic, "User-defined command:");
        add(kMnUserCommand, ControlKind::kCombo);
        add(kMnLabelLabel, ControlKind::kStatic, "Label:");
        add(kMnLabel, ControlKind::kEdit);
        add(kMnRuleLabel, ControlKind::kStatic, "Selection:");
        add(kMnRule3, ControlKind::kRadio, "None needed");
        add(kMnRule1, ControlKind::kRadio, "One document");
        add(kMnRule2, ControlKind::kRadio, "Several documents");
        add(kMnBatchLabel, ControlKind::kStatic, "Documents per run:");
        add(kMnBatch, ControlKind::kEdit, "", st::kNumber);
        add(kMnBatchSpin, ControlKind::kSpin, "", st::kWrap);
        add(kMnIconLabel, ControlKind::kStatic, "Icon:");
        add(kMnIcon, ControlKind::kEdit, "", st::kNumber);
        add(kMnIconSpin, ControlKind::kSpin, "", st::kWrap);
        add(kMnTemplateLabel, ControlKind::kStatic, "Template:");
        add(kMnTemplate, ControlKind::kCombo);
        add(kMnDocumentLabel, ControlKind::kStatic, "Document id:");
        add(kMnDocument, ControlKind::kEdit);
        add(kMnPickDocument, ControlKind::kButton, "Choose...");
        add(kMnShowDocument, ControlKind::kButton, "Properties...");
        add(kMnAdd, ControlKind::kButton, "Add");
        add(kMnReplace, ControlKind::kButton, "Replace");
        add(kMnRemove, ControlKind::kButton, "Remove");
        add(kMnUp, ControlKind::kButton, "Up");
        add(kMnDown, ControlKind::kButton, "Down");
        add(kMnSourceLabel, ControlKind::kStatic, "Replicated from:");
        add(kMnSource, ControlKind::kEdit, "", st::kReadOnly);
        add(kMnTimeLabel, ControlKind::kStatic, "Replicated on:");
        add(kMnTime, ControlKind::kEdit, "", st::kReadOnly);
        add(plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton);
        add(kMnClose, ControlKind::kButton, "Cancel");
        add(kMnSave, ControlKind::kButton, "Save");
        return add.done();
    }();
    return tpl;
}

bool isEmpty(const MenuEntry& item) { return item.lType == 0; }

} // namespace

// ---- Rules -----------------------------------------------------------------------------------

bool menuCommandAllowed(LONG menuKind, LONG commandId, bool librarySwitch)
{
    switch (menuKind) {
    case 0: return !among(kNotInKind0, commandId) && (librarySwitch || !among(kSwitchGated, commandId));
    case 1: return !among(kNotInKind1, commandId) && (librarySwitch || !among(kSwitchGated, commandId));
    case 2: return among(kOnlyInKind2, commandId);
    default: return false;
    }
}

int menuItemCount(const MenuEntry (&items)[kMenuEntryCount])
{
    int n = 0;
    for (const MenuEntry& item : items)
        n += isEmpty(item) ? 0 : 1;
    return n;
}

void removeMenuItem(MenuEntry (&items)[kMenuEntryCount], int index)
{
    if (index < 0 || index >= kMenuItemMax)
        return;
    std::memmove(&items[index], &items[index + 1], (kMenuItemMax - index - 1) * sizeof items[0]);
    items[kMenuItemMax - 1] = MenuEntry{};
}

int dropDisallowedItems(MenuEntry (&items)[kMenuEntryCount], LONG menuKind, bool librarySwitch)
{
    int removed = 0;
    for (int i = 0; i < kMenuItemMax;) {
        if (items[i].lType == kItemCommand && !menuCommandAllowed(menuKind, items[i].area.type1.lValue, librarySwitch)) {
            removeMenuItem(items, i);
            ++removed;
        } else {
            ++i;
        }
    }
    return removed;
}

int addMenuItem(MenuEntry (&items)[kMenuEntryCount], const MenuEntry& item)
{
    const int count = menuItemCount(items);
    if (count >= kMenuItemMax)
        return -1;
    if (item.lType != kItemSeparator) {
        const std::string label = fieldText(item.achText);
        for (int i = 0; i < count; ++i)
            if (items[i].lType != kItemSeparator && equalNoCase(fieldText(items[i].achText), label)) {
                items[i] = item;
                return i;
            }
    }
    items[count] = item;
    return count;
}

std::vector<DmCmdTypeData> menuCommandTable(LONG libType)
{
    static const std::initializer_list<LONG> leftOut1 = {6, 44, 45, 47, 48, 49, 61};
    static const std::initializer_list<LONG> leftOut2 = {32, 33};
    static const std::initializer_list<LONG> leftOut3 = {6, 44, 48, 49, 61, 32, 33};
    const std::initializer_list<LONG>* leftOut = libType == vyxLibTypeVelcorDoc   ? &leftOut1
                                                 : libType == vyxLibTypeBrixomDS  ? &leftOut2
                                                 : libType == vyxLibTypeHoldfastMgr ? &leftOut3 : nullptr;
    std::vector<DmCmdTypeData> table(kCommandIds);
    for (int id = 1; id <= kCommandIds; ++id) {
        DmCmdTypeData& d = table[id - 1];
        d = DmCmdTypeData{};
        if (leftOut && std::find(leftOut->begin(), leftOut->end(), id) != leftOut->end())
            continue;
        if (FAILED(vyxdmobj_DmCmdGetDataByCmdType(&d, id)))
            d.achName[0] = '\0';   // no description: not offered
    }
    return table;
}

bool commandAllowsRule(const DmCmdTypeData& command, LONG rule)
{
    switch (rule) {
    case 3: return command.settings[0] != 0;
    case 1: return command.settings[1] != 0;
    case 2: return command.settings[2] != 0;
    default: return false;
    }
}

bool commandAllowsBatching(const DmCmdTypeData& command) { return command.settings[4] != 0; }

BatchSpin batchSpinOf(const DmCmdTypeData& command)
{
    if (commandAllowsRule(command, 2) && commandAllowsBatching(command) && command.lCount > 0)
        return {1, static_cast<int>(command.lCount), std::min(static_cast<int>(command.lCount), kBatchStart)};
    return {1, kBatchHigh, kBatchStart};
}

// ---- The dialog ------------------------------------------------------------------------------

MenuDialog::MenuDialog(ClientLib* lib, MenuCfg* record, LONG mode, std::string sourceName)
    : EditorDialog(menuTemplate(), lib, reinterpret_cast<DmObj*>(record), mode, std::move(sourceName), kMnSave, kMnClose)
{
}

LONG MenuDialog::menuKind() const { return static_cast<LONG>(selectedData(kMnKind, 0)); }

LONG MenuDialog::itemKind() const
{
    if (isChecked(kMnIsSubmenu) == 1)
        return kItemSubmenu;
    if (isChecked(kMnIsUserCommand) == 1)
        return kItemUserCommand;
    if (isChecked(kMnIsSeparator) == 1)
        return kItemSeparator;
    return kItemCommand;
}

LONG MenuDialog::chosenRule() const
{
    if (isChecked(kMnRule3) == 1)
        return 3;
    if (isChecked(kMnRule1) == 1)
        return 1;
    return 2;
}

const DmCmdTypeData* MenuDialog::chosenCommand() const
{
    if (itemKind() != kItemCommand)
        return nullptr;
    const DWORD id = selectedData(kMnChoice, 0);
    return id >= 1 && id <= commands_.size() ? &commands_[id - 1] : nullptr;
}

bool MenuDialog::onInitDialog()
{
    const bool activated = activateLibrary();
    const UINT title = mode_ == kModeCopy ? 25401 : mode_ == kModeEdit ? 25402 : mode_ == kModeView ? 25403 : 25400;
    if (const std::string t = areaString(title); !t.empty())
        setTitle(t);
    enableControl(kMnName, mode_ != kModeEdit);
    enableControl(kMnKind, mode_ != kModeEdit);
    adminArea_ = fieldText(menu()->hdr.achName2);

    plat::Control* items = control(kMnItems);
    for (UINT header = 25440; header <= 25447; ++header)
        items->addColumn(areaString(header), 60);
    widenColumns(items);   // every heading whole, before there are rows
    setChecked(kMnIsCommand, 1);
    setChecked(kMnRule2, 1);
    control(kMnBatchSpin)->setRange(1, kBatchHigh);
    control(kMnBatchSpin)->setValue(kBatchStart);
    setItemText(kMnBatch, std::to_string(kBatchStart));
    control(kMnIconSpin)->setRange(1, kIconHigh);
    control(kMnIconSpin)->setValue(1);
    setItemText(kMnIcon, "1");
    const LONG libType = lib_->session.hdr.libType;
    commands_ = menuCommandTable(libType);
    plat::Control* kinds = control(kMnKind);
    for (LONG k = 0; k <= 2; ++k)
        kinds->addItem(areaString(25425 + k), static_cast<DWORD>(k));
    kinds->setSelection(0);

    vyxcfgutil_editLimitNameLengthByLibraryType(control(kMnName)->handle(), libType);
    control(kMnDescription)->setTextLimit(kDescriptionLimit);
    control(kMnText)->setTextLimit(64);
    control(kMnLabel)->setTextLimit(99);
    control(kMnDocument)->setTextLimit(64);
    buildTabs(false);

    LibCfg libCfg{};
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&libCfg), libType, vyxDmObjTypeLibCfg, nullptr);
    librarySwitch_ = SUCCEEDED(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(reinterpret_cast<DmObj*>(&libCfg), lib_,
                                                                           handle(), 0)) &&
                     (libCfg.dwLibOptions & 1u) != 0;
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&libCfg));

    bool readOk = true;
    if (mode_ != kModeNew)
        readOk = SUCCEEDED(vyxcfgutil_cfgobjRetrieveCfg(record_, lib_, handle()));
    releaseLibrary(activated);
    if (!readOk) {
        endDialog(plat::IDCANCEL);
        return true;
    }
    if (mode_ != kModeNew) {
        const MenuCfg& m = *menu();
        setItemText(kMnName, fieldText(m.hdr.achName));
        setItemText(kMnDescription, fieldText(m.achDescription));
        setItemText(kMnText, fieldText(m.achName));
        selectByData(kMnKind, static_cast<DWORD>(m.lValue));
        showReplica(kMnSource, kMnTime);
        buildTabs((m.hdr.dwFlags & kDmObjFlagStored) != 0);
    }
    applyMenuKind();
    showPage();
    return true;
}

void MenuDialog::buildTabs(bool replicated)
{
    buildPageTabs(kMnTabs, {kGeneralPage, kItemsPage}, kReplicaPage, replicated);
    page_ = -1;
}

bool MenuDialog::itemsShown() const { return equalNoCase(selectedTab(kMnTabs), areaString(kItemsPage)); }

void MenuDialog::showPage()
{
    showRange(25420, 25484, false);
    const std::string tab = selectedTab(kMnTabs);
    if (equalNoCase(tab, areaString(kGeneralPage))) {
        showRange(25420, 25422, true);
    } else if (itemsShown()) {
        showRange(25430, 25477, true);
        applyMenuKind();
    } else if (equalNoCase(tab, areaString(kReplicaPage))) {
        showRange(25480, 25484, true);
    }
    if (mode_ == kModeView)
        disableRange(25402, 25484, {kMnClose, kMnItems});
}

void MenuDialog::loadSubmenus()
{
    if (submenusLoaded_)
        return;
    submenusLoaded_ = true;
    for (const std::string& name : configurationNames(lib_, vyxDmObjTypeMenuCfg, adminArea_)) {
        OwnedRecord<MenuCfg> other(lib_->session.hdr.libType, vyxDmObjTypeMenuCfg);
        putField(other.get()->hdr.achName, name);
        if (SUCCEEDED(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(reinterpret_cast<DmObj*>(other.get()), lib_, handle(), 0)))
            submenus_.push_back({name, fieldText(other.get()->achName), other.get()->lValue});
    }
}

void MenuDialog::applyMenuKind()
{
    fillChoices();
    dropDisallowedItems(menu()->entries, menuKind(), librarySwitch_);
    fillRows();
    applyItemKind();
}

void MenuDialog::applyItemKind()
{
    const LONG kind = itemKind();
    const bool shown = itemsShown();
    const auto show = [&](std::initializer_list<int> ids, bool on) {
        for (int id : ids)
            showControl(id, shown && on);
    };
    show({kMnCommandLabel, kMnSubmenuLabel, kMnChoice, kMnLabelLabel, kMnLabel, kMnRuleLabel, kMnRule3, kMnRule1,
          kMnRule2, kMnUserLabel, kMnUserCommand},
         false);
    switch (kind) {
    case kItemSubmenu: show({kMnSubmenuLabel, kMnChoice, kMnLabelLabel, kMnLabel}, true); break;
    case kItemCommand:
        show({kMnCommandLabel, kMnChoice, kMnLabelLabel, kMnLabel, kMnRuleLabel, kMnRule3, kMnRule1, kMnRule2}, true);
        break;
    case kItemUserCommand:
        show({kMnLabelLabel, kMnLabel, kMnRuleLabel, kMnRule3, kMnRule1, kMnRule2, kMnUserLabel, kMnUserCommand}, true);
        if (!pluginsLoaded_) {
            pluginsLoaded_ = true;
            for (const std::string& name : callbackPluginNames(lib_, adminArea_, false, 1))
                control(kMnUserCommand)->addItem(name);
            control(kMnUserCommand)->setSelection(control(kMnUserCommand)->itemCount() ? 0 : -1);
        }
        break;
    default: break;
    }
    show({kMnBatchLabel, kMnBatch, kMnBatchSpin}, false);
    fillChoices();
}

void MenuDialog::fillChoices()
{
    plat::Control* choice = control(kMnChoice);
    choice->clearItems();
    const LONG kind = itemKind(), mk = menuKind();
    if (kind == kItemCommand) {
        for (const DmCmdTypeData& d : commands_)
            if (d.achName[0] && d.cmdId != kCommandNeverOffered && menuCommandAllowed(mk, d.cmdId, librarySwitch_))
                choice->addItem(fieldText(d.achName), static_cast<DWORD>(d.cmdId));
    } else if (kind == kItemSubmenu) {
        loadSubmenus();
        const std::string self = fieldText(menu()->hdr.achName);
        for (const SubMenu& s : submenus_) {
            const bool fits = mk == 0 ? s.kind == 0 || s.kind == 1 : s.kind == mk;
            if (fits && !s.name.empty() && !(mode_ == kModeEdit && equalNoCase(s.name, self)))
                choice->addItem(s.name);
        }
    }
    choice->setSelection(choice->itemCount() ? 0 : -1);
    commandChanged();
}

void MenuDialog::commandChanged()
{
    setItemText(kMnLabel, "");
    applyDefaults(0);
    const DmCmdTypeData* command = chosenCommand();
    const bool withTemplate = command && command->cmdId == kCommandWithTemplate && itemsShown();
    if (withTemplate && !templatesLoaded_) {
        templatesLoaded_ = true;
        for (const std::string& name : configurationNames(lib_, vyxDmObjTypeDocTemplateCfg, adminArea_))
            control(kMnTemplate)->addItem(name);
        control(kMnTemplate)->setSelection(control(kMnTemplate)->itemCount() ? 0 : -1);
    }
    for (int id = 25460; id <= 25465; ++id)
        showControl(id, withTemplate);
}

void MenuDialog::applyDefaults(LONG rule)
{
    const LONG kind = itemKind();
    const bool shown = itemsShown();
    if (itemText(kMnLabel).empty()) {
        std::string label;
        if (kind == kItemSubmenu) {
            const std::string chosen = selectedText(kMnChoice);
            for (const SubMenu& s : submenus_)
                if (s.name == chosen)
                    label = s.text.empty() ? s.name : s.text;
        } else if (const DmCmdTypeData* c = chosenCommand()) {
            label = fieldText(c->achName);
        }
        setItemText(kMnLabel, label);
    }
    const DmCmdTypeData* c = chosenCommand();
    if (c || kind == kItemUserCommand) {
        const auto allowed = [&](LONG r) { return c ? commandAllowsRule(*c, r) : true; };
        const int allowedCount = allowed(1) + allowed(2) + allowed(3);
        if (shown) {
            enableControl(kMnRule3, allowed(3) && allowedCount > 1);
            enableControl(kMnRule1, allowed(1) && allowedCount > 1);
            enableControl(kMnRule2, allowed(2) && allowedCount > 1);
        }
        LONG checked = rule;
        if (!checked)
            checked = allowed(2) ? 2 : allowed(1) ? 1 : allowed(3) ? 3 : 2;
        setChecked(kMnRule3, checked == 3);
        setChecked(kMnRule1, checked == 1);
        setChecked(kMnRule2, checked == 2);
        if (menuKind() != 0)
            for (int id : {kMnRuleLabel, kMnRule3, kMnRule1, kMnRule2})
                showControl(id, false);
    }
    const bool batch = shown && menuKind() == 0 && c && commandAllowsBatching(*c) && chosenRule() == 2;
    for (int id : {kMnBatchLabel, kMnBatch, kMnBatchSpin})
        showControl(id, batch);
    if (c) {
        const BatchSpin spin = batchSpinOf(*c);
        control(kMnBatchSpin)->setRange(spin.low, spin.high);
        control(kMnBatchSpin)->setValue(spin.start);
        setItemText(kMnBatch, std::to_string(spin.start));
    }
    for (int id : {kMnIconLabel, kMnIcon, kMnIconSpin})
        showControl(id, shown && menuKind() == 1);
    if (mode_ == kModeView)
        disableRange(25402, 25484, {kMnClose, kMnItems});
}

void MenuDialog::writeRow(int row, const MenuEntry& item)
{
    plat::Control* list = control(kMnItems);
    const std::string label = item.lType == kItemSeparator ? " " : fieldText(item.achText);
    if (row < 0 || row >= list->itemCount())
        row = list->addItem(label);
    else
        list->setItemText(row, 0, label);
    for (int c = 1; c < 8; ++c)
        list->setItemText(row, c, "");
    if (item.lType >= 1 && item.lType <= 4)
        list->setItemText(row, 1, areaString(25450 + item.lType - 1));
    if (item.lType != kItemSeparator) {
        const UINT ruleText = item.lValue1 == 3 ? 25460 : item.lValue1 == 1 ? 25462 : item.lValue1 == 2 ? 25463 : 25461;
        list->setItemText(row, 2, areaString(ruleText));
        if (item.lType == kItemCommand) {
            const LONG id = item.area.type1.lValue;
            list->setItemText(row, 3, id >= 1 && id <= kCommandIds ? fieldText(commands_[id - 1].achName)
                                                                    : std::to_string(id));
        } else if (item.lType == kItemSubmenu) {
            list->setItemText(row, 4, fieldText(item.area.achText100, 65));
        } else if (item.lType == kItemUserCommand) {
            list->setItemText(row, 5, fieldText(item.area.achText65));
        }
        if (menuKind() == 0) {
            list->setItemText(row, 6, std::to_string(item.lValue3));
        } else {
            list->setItemText(row, 6, "1");
            list->setItemText(row, 7, std::to_string(std::max<DWORD>(1, static_cast<DWORD>(item.lValue2) & kIconBits)));
        }
    }
    widenColumns(list);
}

void MenuDialog::fillRows()
{
    control(kMnItems)->clearItems();
    for (const MenuEntry& item : menu()->entries)
        if (!isEmpty(item))
            writeRow(-1, item);
    updateButtons();
}

bool MenuDialog::collect(MenuEntry& item) const
{
    item = MenuEntry{};
    item.lType = itemKind();
    if (item.lType == kItemSeparator) {
        putField(item.achText, " ");
        return true;
    }
    item.lValue1 = item.lType == kItemSubmenu ? 3 : chosenRule();
    putField(item.achText, itemText(kMnLabel).substr(0, 99));
    item.lValue2 = static_cast<LONG>(std::clamp(numberOf(kMnIcon), 1, kIconHigh) & kIconBits);
    if (item.lType == kItemCommand) {
        const DmCmdTypeData* c = chosenCommand();
        if (!c)
            return false;
        item.area.type1.lValue = c->cmdId;
        item.lValue3 = c->lCount;
        if (!commandAllowsBatching(*c)) {
            item.lValue3 = 1;
        } else if (item.lValue1 == 2) {
            const int n = numberOf(kMnBatch);
            const BatchSpin spin = batchSpinOf(*c);
            item.lValue3 = n == 0 ? kBatchStart : std::clamp(n, spin.low, spin.high);
        }
        if (c->cmdId == kCommandWithTemplate) {
            const std::string tpl = selectedText(kMnTemplate), doc = trimmed(itemText(kMnDocument));
            if (tpl.empty() || doc.empty())
                return false;
            putField(item.area.type1.achText1, tpl);
            putField(item.area.type1.achText2, doc);
        }
    } else if (item.lType == kItemSubmenu) {
        const std::string name = selectedText(kMnChoice);
        if (name.empty())
            return false;
        putField(item.area.achText100, 65, name);
    } else {
        const std::string name = selectedText(kMnUserCommand);
        if (name.empty())
            return false;
        putField(item.area.achText65, name);
    }
    return !fieldText(item.achText).empty();
}

void MenuDialog::showItem(int index)
{
    const MenuEntry& item = menu()->entries[index];
    setChecked(kMnIsCommand, item.lType == kItemCommand);
    setChecked(kMnIsSubmenu, item.lType == kItemSubmenu);
    setChecked(kMnIsUserCommand, item.lType == kItemUserCommand);
    setChecked(kMnIsSeparator, item.lType == kItemSeparator);
    applyItemKind();
    if (item.lType == kItemCommand) {
        selectByData(kMnChoice, static_cast<DWORD>(item.area.type1.lValue));
        commandChanged();
        if (item.lValue1 == 2) {
            setItemText(kMnBatch, std::to_string(item.lValue3 ? item.lValue3 : kBatchStart));
            control(kMnBatchSpin)->setValue(item.lValue3 ? item.lValue3 : kBatchStart);
        }
        applyDefaults(item.lValue1);
        if (item.area.type1.lValue == kCommandWithTemplate) {
            selectByText(kMnTemplate, fieldText(item.area.type1.achText1));
            setItemText(kMnDocument, fieldText(item.area.type1.achText2));
        }
    } else if (item.lType == kItemSubmenu) {
        selectByText(kMnChoice, fieldText(item.area.achText100, 65));
        commandChanged();
    } else if (item.lType == kItemUserCommand) {
        selectByText(kMnUserCommand, fieldText(item.area.achText65));
        applyDefaults(item.lValue1);
    }
    if (item.lType != kItemSeparator)
        setItemText(kMnLabel, fieldText(item.achText));
    const DWORD icon = std::max<DWORD>(1, static_cast<DWORD>(item.lValue2) & kIconBits);
    setItemText(kMnIcon, std::to_string(icon));
    control(kMnIconSpin)->setValue(static_cast<int>(icon));
}

void MenuDialog::updateButtons()
{
    const plat::Control* list = control(kMnItems);
    const int rows = list->itemCount();
    const std::vector<int> selected = list->selectedItems();
    enableControl(kMnAdd, rows < kMenuItemMax);
    enableControl(kMnReplace, selected.size() == 1);
    enableControl(kMnRemove, !selected.empty());
    enableControl(kMnUp, rows >= 2 && !selected.empty() && selected.front() > 0);
    enableControl(kMnDown, rows >= 2 && !selected.empty() && selected.front() < rows - 1);
    if (mode_ == kModeView)
        disableRange(25402, 25484, {kMnClose, kMnItems});
}

void MenuDialog::onCommand(UINT id)
{
    MenuCfg& m = *menu();
    plat::Control* list = control(kMnItems);
    switch (id) {
    case kMnIsCommand:
    case kMnIsSubmenu:
    case kMnIsUserCommand:
    case kMnIsSeparator: applyItemKind(); return;
    case kMnRule3:
    case kMnRule1:
    case kMnRule2: applyDefaults(id == kMnRule3 ? 3 : id == kMnRule1 ? 1 : 2); return;
    case kMnAdd: {
        MenuEntry item{};
        if (list->itemCount() >= kMenuItemMax || control(kMnKind)->selection() < 0 || !collect(item))
            break;
        // The entry added (or replaced) is selected and scrolled into sight.
        if (const int at = addMenuItem(m.entries, item); at >= 0) {
            fillRows();
            list->setItemSelected(at, true);
            list->ensureItemVisible(at);
        }
        break;
    }
    case kMnReplace: {
        MenuEntry item{};
        const std::vector<int> selected = list->selectedItems();
        if (selected.size() != 1 || !collect(item))
            break;
        m.entries[selected.front()] = item;
        writeRow(selected.front(), item);
        break;
    }
    case kMnRemove: {
        const std::vector<int> selected = list->selectedItems();
        for (auto it = selected.rbegin(); it != selected.rend(); ++it)
            removeMenuItem(m.entries, *it);
        fillRows();
        break;
    }
    case kMnUp:
    case kMnDown: {
        const std::vector<int> selected = list->selectedItems();
        if (selected.empty())
            break;
        const int at = selected.front(), to = at + (id == kMnUp ? -1 : 1);
        if (to < 0 || to >= list->itemCount())
            break;
        std::swap(m.entries[at], m.entries[to]);
        fillRows();
        list->setItemSelected(to, true);
        list->ensureItemVisible(to);
        break;
    }
    case kMnPickDocument: {
        DocId picked{};
        if (chooseLibraryDocument(nullptr, 0, picked, kMsgChooseFromThisLibrary)) {
            char text[256] = {}, version[64] = {};
            vyxdmobj_DocIdGetIdAndVersion(text, sizeof text, version, sizeof version, &picked);
            setItemText(kMnDocument, text);
        }
        return;
    }
    case kMnShowDocument: showDocument(itemText(kMnDocument)); return;
    default: EditorDialog::onCommand(id); return;
    }
    updateButtons();
}

void MenuDialog::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kSelectionChanged) {
        switch (e.controlId) {
        case kMnTabs: showPage(); break;
        case kMnKind: applyMenuKind(); break;
        case kMnChoice: commandChanged(); break;
        case kMnItems: {
            const std::vector<int> selected = control(kMnItems)->selectedItems();
            if (!selected.empty())
                showItem(selected.front());
            updateButtons();
            break;
        }
        default: break;
        }
    } else if (e.kind == plat::ControlEvent::kValueChanged && (e.controlId == kMnBatchSpin || e.controlId == kMnIconSpin)) {
        setItemText(e.controlId - 1, std::to_string(control(e.controlId)->value()));
    }
    plat::Dialog::onEvent(e);
}

bool MenuDialog::save()
{
    if (mode_ == kModeView)
        return true;
    MenuCfg& m = *menu();
    if (!takeName(kMnName))
        return false;
    putField(m.achDescription, itemText(kMnDescription));
    const std::string text = itemText(kMnText).substr(0, 64);
    putField(m.achName, text.empty() ? fieldText(m.hdr.achName) : text);
    m.lValue = menuKind();
    m.lEntryCount = menuItemCount(m.entries);
    return store();
}

int menuCommand(CfgNode**, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    return editorFamilyCommand(tree, node, command, kNodeMenus,
                               [](ClientLib* lib, CfgNode* n, LONG mode, plat::HWND owner) {
                                   return runRecordEditor<MenuCfg, MenuDialog>(lib, n, mode, owner, vyxDmObjTypeMenuCfg);
                               },
                               false);
}

} // namespace cfgtw
