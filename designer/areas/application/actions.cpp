// designer/areas/application/actions.cpp — the action family: the actions
// folder with the default action of each command, the editor of one action
// and the dialog of its command entries.

#include "designer/areas/application/actiondlg.h"
#include "designer/areas/application/formfielddlg.h"

#include "client/dialogs/clientdlg.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/session.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace cfgtw {
namespace {

using plat::ControlKind;
namespace st = plat::style;

// Turns an action's command into the options, pages and events it offers, edits an action record
// and its command entries in two dialogs, and fills the actions branch of the tree. Command,
// library type and selection switch give masks, masks give rows, and rows read and write bits of
// the record's three option words. The dialog takes the command from its combo, so a change there
// rebuilds tabs, page, masks and rows in that order. Options, fields, events and entries go
// straight into the record; readSelection gathers the selection page for preview and save. Default
// actions are recognized by their name.
constexpr UINT kActionPageGeneral = 21304, kActionPageSelection = 21305, kActionPageOptions = 21306,
               kActionPageEvents = 21307, kActionPageReplica = 21309;
constexpr UINT kActionEventColumns = 21670, kActionEventNames = 21681, kActionNoPlugin = 21686;
constexpr DWORD kActionPluginKind = 2;
constexpr int kActionEventCombos[] = {kAcEventPlugin1, kAcEventPlugin2, kAcEventPlugin3};
// These string ids double as the item data of the sub-tabs. Their numbers overlap control ids,
// 21400 being kAcSelectionBox too, but tab data and control ids are looked up separately.
constexpr UINT kActionSubForm = 21400, kActionSubHeader = 21401, kActionSubBody = 21402;
constexpr UINT kActionFlagSet = 21640, kActionFlagClear = 21641, kActionYes = 21480, kActionNo = 21481;
// A size or column count of 0 stands for unset. Loading the record and readSelection both replace
// it with the last value of the line, so a stored width of 0 shows as 300 rather than as the low
// bound of 100.
constexpr int kActionSizeLow = 100, kActionSizeHigh = 2000, kActionSizeEmpty = 300;
constexpr int kActionColumnsLow = 1, kActionColumnsHigh = 15, kActionColumnsEmpty = 2;
// Bits of dwClientFormFlags. The first sends results to the default folder and leaves the stored
// path empty, the second holds the check box about running the search without asking. Other bits
// of that word are kept when the page is read back.
constexpr DWORD kActionSelectionDefaultPath = 1u << 0, kActionSelectionOption = 1u << 1;
constexpr SHORT kActionNodeGroupsOfAction = kNodeGroups, kActionNodeUsersOfAction = kNodeUsers;

// Gives a word with the listed bit numbers set: 0, 1 and 4 give 0x13. A number must lie in 0 to
// 31, since a shift by the width of the word or more is undefined.
DWORD optionBits(std::initializer_list<int> list)
{
    DWORD v = 0;
    for (int b : list)
        v |= 1u << b;
    return v;
}
// Both ends are included, so 2 to 5 gives 0x3C. With first above last the loop does not run and
// the result is 0.
DWORD bitRange(int first, int last)
{
    DWORD v = 0;
    for (int b = first; b <= last; ++b)
        v |= 1u << b;
    return v;
}

// One option of a command's own word: its label, bits and values.
struct CommandOption {
    UINT label;
    // The lowest bit of the field within the third option word; width counts the bits upward from
    // it. Shift 3 with width 3 covers 0x38 and can hold 0 to 7.
    unsigned shift;
    unsigned width;
    // Left empty for a flag. optionRows copies the list into the row, and an empty list is what
    // makes the dialog show the check box instead of the value combo.
    std::vector<std::pair<DWORD, UINT>> values;
};
using ActionValues = std::vector<std::pair<DWORD, UINT>>;
// Pairs of field value and string id. A stored value without a pair, such as 5 in a three-bit
// field, shows as empty text in the options list and stays stored until the option is applied.
const ActionValues kActionLookupValues{{0, 21652}, {1, 21653}, {2, 21654}};
const ActionValues kActionDeclareValues{{0, 21661}, {1, 21662}, {2, 21663}};
const ActionValues kActionNoYesValues{{0, 21655}, {1, 21656}};
const ActionValues kActionChildrenValues{{0, 21657}, {1, 21658}};

CommandOption flagOption(UINT label, unsigned bit) { return {label, bit, 1, {}}; }

// The command's options in the order the list shows them. A bit the commands
// give no meaning is not offered; what the record holds there is kept.
std::vector<CommandOption> commandOptions(LONG command)
{
    // The fields of one command must not overlap, because writing a row replaces its whole field.
    // Command 4, for example, uses bits 0, 1 and 2 singly, 3 to 5 as one value, 6, 7 and 8 singly,
    // and 9 to 11 as one value.
    switch (command) {
    case 4:
        return {flagOption(21614, 7), flagOption(21615, 8), flagOption(21610, 0), flagOption(21611, 1), flagOption(21612, 2),
                {21613, 3, 3, kActionLookupValues}, flagOption(21540, 6), {21616, 9, 3, kActionDeclareValues}};
    case 10:
        return {flagOption(21570, 0), flagOption(21571, 1), flagOption(21572, 2), {21573, 3, 3, kActionLookupValues},
                {21574, 6, 3, kActionNoYesValues}, flagOption(21540, 9), flagOption(21575, 10), flagOption(21576, 11), flagOption(21577, 13),
                flagOption(21578, 14), flagOption(21579, 12), flagOption(21580, 15), {21581, 16, 3, kActionDeclareValues}};
    case 11: return {{21590, 0, 3, kActionChildrenValues}, flagOption(21592, 6), flagOption(21595, 9)};
    case 13: return {{21600, 0, 3, kActionChildrenValues}, flagOption(21602, 6), flagOption(21604, 8)};
    case 37: return {flagOption(21550, 0), flagOption(21551, 1), flagOption(21552, 2), flagOption(21553, 3)};
    case 42:
        return {{21560, 0, 3, kActionChildrenValues}, flagOption(21562, 6), flagOption(21563, 7), flagOption(21567, 9),
                flagOption(21565, 10)};
    case 46:
        return {flagOption(21620, 3), flagOption(21621, 4), flagOption(21622, 5), flagOption(21624, 6), flagOption(21625, 7),
                flagOption(21626, 8), flagOption(21627, 9), flagOption(21628, 10), flagOption(21629, 11), flagOption(21630, 12), flagOption(21631, 0),
                flagOption(21632, 1), flagOption(21633, 2)};
    default: return {};
    }
}

constexpr DWORD kActionSendCopyField = 0x7u << 1;   // bits 1-3 of the second word

const plat::DialogTemplate& actionTemplate()
{
    // Built once, on the first call, and kept until the program ends, so the reference handed to
    // the dialog's constructor stays valid for each later dialog as well.
    static const plat::DialogTemplate tpl = [] {
        TemplateBuilder add(kActionDialog, "Action");
        add(kAcTabs, ControlKind::kTab);
        add(kAcNameLabel, ControlKind::kStatic, "Name:");
        add(kAcName, ControlKind::kEdit);
        add(kAcCommandLabel, ControlKind::kStatic, "Command:");
        add(kAcCommand, ControlKind::kCombo);
        add(kAcDescriptionLabel, ControlKind::kStatic, "Description:");
        add(kAcDescription, ControlKind::kEdit);

        add(kAcGeneralBox, ControlKind::kStatic, "Default action", st::kGroupBox);
        add(kAcGeneralNote, ControlKind::kStatic);

        add(kAcOptions, ControlKind::kListView, "", st::kMultiSelect);
        add(kAcFlag, ControlKind::kCheckBox, "Set");
        add(kAcValueLabel, ControlKind::kStatic, "Value:");
        add(kAcValue, ControlKind::kCombo);
        add(kAcApply, ControlKind::kButton, "Apply");
        add(kAcEntries, ControlKind::kButton, "Command Entries...");

        add(kAcEvents, ControlKind::kListView, "", st::kMultiSelect);
        add(kAcEventPluginLabel1, ControlKind::kStatic, "Plug-in 1:");
        add(kAcEventPlugin1, ControlKind::kCombo);
        add(kAcEventPluginLabel2, ControlKind::kStatic, "Plug-in 2:");
        add(kAcEventPlugin2, ControlKind::kCombo);
        add(kAcEventPluginLabel3, ControlKind::kStatic, "Plug-in 3:");
        add(kAcEventPlugin3, ControlKind::kCombo);
        add(kAcEventApply, ControlKind::kButton, "Apply");

        add(kAcSelectionBox, ControlKind::kStatic, "Documents", st::kGroupBox);
        add(kAcSelectionOn, ControlKind::kCheckBox, "Let the user choose the documents first");
        add(kAcByForm, ControlKind::kRadio, "With a form", st::kGroup);
        add(kAcBySearch, ControlKind::kRadio, "With a saved search");
        add(kAcPreview, ControlKind::kButton, "Preview...");
        add(kAcSubTabs, ControlKind::kTab);
        add(kAcTitleLabel, ControlKind::kStatic, "Title:");
        add(kAcTitle, ControlKind::kEdit);
        add(kAcOkLabel, ControlKind::kStatic, "OK button:");
        add(kAcOkText, ControlKind::kEdit);
        add(kAcCancelLabel, ControlKind::kStatic, "Cancel button:");
        add(kAcCancelText, ControlKind::kEdit);
        add(kAcResizable, ControlKind::kCheckBox, "Resizable, with a status bar");
        add(kAcWidthLabel, ControlKind::kStatic, "Width:");
        add(kAcWidth, ControlKind::kEdit, "", st::kNumber);
        add(kAcWidthSpin, ControlKind::kSpin);
        add(kAcHeightLabel, ControlKind::kStatic, "Height:");
        add(kAcHeight, ControlKind::kEdit, "", st::kNumber);
        add(kAcHeightSpin, ControlKind::kSpin);
        // The header and body halves get the same set of controls from two rows of ids. Only the
        // id of Up is listed; the other four buttons are reached as up + 1 to up + 4, so the enum
        // must keep Up, Down, Add, Edit and Remove consecutive and in this order, or captions land
        // on the wrong buttons.
        for (const auto& [box, captionLabel, caption, columnsLabel, columns, spin, list, up] :
             {std::array<int, 8>{kAcHeaderBox, kAcHeaderCaptionLabel, kAcHeaderCaption, kAcHeaderColumnsLabel,
                                 kAcHeaderColumns, kAcHeaderColumnsSpin, kAcHeaderFields, kAcHeaderUp},
              std::array<int, 8>{kAcBodyBox, kAcBodyCaptionLabel, kAcBodyCaption, kAcBodyColumnsLabel,
                                 kAcBodyColumns, kAcBodyColumnsSpin, kAcBodyFields, kAcBodyUp}}) {
            add(box, ControlKind::kCheckBox, "Frame the fields");
            add(captionLabel, ControlKind::kStatic, "Caption:");
            add(caption, ControlKind::kEdit);
            add(columnsLabel, ControlKind::kStatic, "Columns:");
            add(columns, ControlKind::kEdit, "", st::kNumber);
            add(spin, ControlKind::kSpin);
            add(list, ControlKind::kListView, "", st::kMultiSelect);
            add(up, ControlKind::kButton, "Up");
            add(up + 1, ControlKind::kButton, "Down");
            add(up + 2, ControlKind::kButton, "Add...");
            add(up + 3, ControlKind::kButton, "Edit...");
            add(up + 4, ControlKind::kButton, "Remove");
        }
        add(kAcSearchLabel, ControlKind::kStatic, "Saved search:");
        add(kAcSearch, ControlKind::kEdit, "", st::kReadOnly);
        add(kAcSearchChoose, ControlKind::kButton, "Choose...");
        add(kAcSearchOpen, ControlKind::kButton, "Open");
        add(kAcPathOwn, ControlKind::kRadio, "Results into this folder:", st::kGroup);
        add(kAcPathDefault, ControlKind::kRadio, "Results into the default folder");
        add(kAcPath, ControlKind::kEdit);
        add(kAcDtdLabel, ControlKind::kStatic, "DTD component:");
        add(kAcDtd, ControlKind::kCombo);
        add(kAcSearchOption, ControlKind::kCheckBox, "Run the search without asking");

        // The two captions have no enum names. Their ids sit beside kAcSource and kAcTime so that
        // showPage can show and hide all four with the range 21575 to 21579.
        add(21575, ControlKind::kStatic, "Replicated from:");
        add(kAcSource, ControlKind::kStatic);
        add(21577, ControlKind::kStatic, "Replicated on:");
        add(kAcTime, ControlKind::kStatic);
        add(plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton);
        add(kAcClose, ControlKind::kButton, "Close");
        add(kAcSave, ControlKind::kButton, "Save");
        return add.done();
    }();
    return tpl;
}

const plat::DialogTemplate& entryTemplate()
{
    static const plat::DialogTemplate tpl = [] {
        TemplateBuilder add(kCommandEntryDialog, "Command Entries");
        add(kCeTabs, ControlKind::kTab);
        add(kCeList, ControlKind::kListView, "", st::kMultiSelect);
        add(kCeTextLabel, ControlKind::kStatic, "Text:");
        add(kCeText, ControlKind::kEdit);
        add(kCeTypeLabel, ControlKind::kStatic, "Type:");
        add(kCeType, ControlKind::kCombo);
        add(kCeAdd, ControlKind::kButton, "Add");
        add(kCeRemove, ControlKind::kButton, "Remove");
        add(plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton);
        add(plat::IDCANCEL, ControlKind::kButton, "Cancel");
        return add.done();
    }();
    return tpl;
}

// Types 20, 21 and 25 have labels out of sequence; another type is offset from 3020, so type 5
// gives 3025. The result is only meaningful for types that commandEntryTypes offers or that have a
// string at that offset.
UINT entryTypeString(LONG type)
{
    switch (type) {
    case 20: return 3028;
    case 21: return 3029;
    case 25: return 3032;
    default: return static_cast<UINT>(3020 + type);
    }
}

// A field without a property name is listed only when its type is 9. Other nameless slots stay out
// of the list, which is why list rows carry their slot number as item data.
bool fieldShown(const PropertyEntry& e) { return e.achName[0] != 0 || e.lType == 9; }

// Counts filled slots from the front and stops at the first one with neither type nor name, so it
// relies on the array having no gaps. The result is also the index of the next free slot; when the
// array is full it equals limit and must not be used as an index.
int usedFields(const PropertyEntry* f, int limit)
{
    int n = 0;
    while (n < limit && (f[n].lType != 0 || f[n].achName[0] != 0))
        ++n;
    return n;
}

bool hasSelectionPage(LONG command)
{
    // For the commands of the combo this agrees with the selection column of actionCommands(), so
    // the two have to be changed together. Command 50 has the page as well although the combo
    // table does not list it.
    return command == 4 || command == 10 || command == 11 || command == 30 || command == 37 || command == 46 ||
           command == 50;
}

bool withoutListLinks(LONG command)
{
    // actionExpand asks this to decide on the list links folder. Command 0, which stands for a
    // command that could not be determined, is not named here, so such an action does get the
    // folder.
    return command == 8 || command == 18 || command == 28 || command == 35 || command == 40 || command == 42;
}

} // namespace

// ---- The rules -------------------------------------------------------------------

const std::vector<ActionCommand>& actionCommands()
{
    // The order matters beyond looks: onInitDialog selects the first row, so a new action starts
    // as command 4. A default name of 0, as for command 40, keeps that command from being
    // recognized by name.
    static const std::vector<ActionCommand> commands{
        {21325, 4, 31146, true},  {21326, 10, 31147, true}, {21327, 11, 31148, true},
        {21338, 13, 31149, false}, {21336, 42, 31151, false}, {21332, 30, 31150, true},
        {21333, 37, 31152, true}, {21334, 40, 0, false},     {21335, 46, 31153, true},
    };
    return commands;
}

UINT defaultActionName(LONG command)
{
    // Maps the two sharing commands onto the rows that hold the names, so 12 yields 31148 and 14
    // yields 31149. A command without a row yields 0, which commandChanged shows as an empty note.
    if (command == 12)
        command = 11;
    if (command == 14)
        command = 13;
    for (const ActionCommand& c : actionCommands())
        if (c.command == command)
            return c.defaultName;
    return 0;
}

LONG defaultActionCommand(const std::string& name)
{
    if (name.empty())
        return 0;
    // Rows without a default name are skipped before areaString is called, so string id 0 is not
    // looked up. The first match wins, and since 12 and 14 have no rows of their own, a shared
    // name comes back as 11 or 13.
    for (const ActionCommand& c : actionCommands())
        if (c.defaultName && equalNoCase(name, areaString(c.defaultName)))
            return c.command;
    return 0;
}

OptionMasks optionMasks(LONG command, LONG libType, bool selectionOn)
{
    // The masks only decide which rows are offered. Bits of the record outside them are not
    // cleared, so values stored for another library type survive an edit.
    OptionMasks m;
    const bool t1 = libType == 1, t2 = libType == 2, t3 = libType == 3;
    switch (command) {
    case 4:
        // In library type 1 the first word gets bits 2 to 13 (0x3FFC); types 2 and 3 add bits 0
        // and 1 (0x3FFF). Multi-bit options in the third word are named by their lowest bit alone,
        // here bit 3 for the value held in bits 3 to 5.
        m.a = bitRange(2, 13) | (t2 || t3 ? optionBits({0, 1}) : 0);
        m.b = optionBits({0, 1, 4, 5, 6});
        m.c = optionBits({0, 1, 2, 3, 6, 8}) | (t1 ? optionBits({7}) : 0) | (t3 ? optionBits({9}) : 0);
        break;
    case 10:
        m.a = bitRange(2, 7) | bitRange(10, 13) | (t2 ? optionBits({0, 1}) : 0);
        m.b = optionBits({0, 4, 5, 6});
        m.c = optionBits({0, 1, 2, 3, 6}) | bitRange(9, 15) | (t3 ? optionBits({16}) : 0);
        break;
    case 11:
        m.b = optionBits({0});
        // A bit set here without an option in commandOptions produces no row. Command 11 has
        // options at bits 0, 6 and 9, so those three are what the list shows of this word.
        m.c = optionBits({0, 3, 6, 7, 9, 10});
        break;
    case 13:
        m.a = optionBits({8, 9});
        m.b = optionBits({0});
        m.c = optionBits({0, 3, 6, 8, 9});
        break;
    case 8: case 18: case 30: case 40: m.b = optionBits({0, 1}); break;
    case 37:
        m.a = bitRange(4, 9) | (t2 ? optionBits({0, 1}) : 0);
        m.b = optionBits({0, 4, 5, 6});
        m.c = bitRange(0, 3);
        break;
    case 42: m.c = optionBits({0, 3}) | bitRange(6, 11); break;
    case 46:
        m.c = optionBits({3, 4, 5, 13}) | (t2 ? optionBits({6, 7, 8, 9, 11, 12}) : 0) | (t3 ? optionBits({0, 1, 2}) : 0);
        break;
    case 50:
        m.a = optionBits({6, 7}) | bitRange(10, 13) | (t2 ? optionBits({0, 1}) : 0);
        m.b = optionBits({0, 1, 4, 5, 6});
        break;
    case 19: case 20: m.b = optionBits({1}); break;
    case 28: case 35: m.b = optionBits({0}); break;
    default: break;
    }
    // Applied after the switch so that it holds for every command. The kept bits are 0xD555; for
    // command 4 in library type 2 the mask 0x3FFF becomes 0x1555, leaving bits 0, 2, 4, 6, 8, 10
    // and 12.
    if (!selectionOn)
        m.a &= 0x5555u | (1u << 15);
    return m;
}

// The first word's rows are the document form's check boxes, but for the
// copy command bit 8 asks for the copy's folder and file name.
constexpr UINT kActionCopySaveAs = 21524;
UINT firstWordLabel(LONG command, unsigned bit)
{
    // The regular labels run from 21510 for bit 0 to 21523 for bit 13, so the copy label 21524 is
    // the first id after them and collides with none.
    return command == 13 && bit == 8 ? kActionCopySaveAs : static_cast<UINT>(21510 + bit);
}

std::vector<OptionRow> optionRows(LONG command, const OptionMasks& masks)
{
    std::vector<OptionRow> rows;
    // Rows come out word by word, first, second, third, and the list control shows them in this
    // order. That keeps a list row's index equal to its index in rows_, which optionSelected and
    // applyOption depend on.
    for (unsigned bit = 0; bit <= 13; ++bit)
        if (masks.a & (1u << bit))
            rows.push_back({0, bit, 1u << bit, firstWordLabel(command, bit), {}});
    if (masks.b & 1u)
        rows.push_back({1, 0, 1u, 21535, {}});
    // Bit 1 of the mask stands for the whole three-bit field, so the row carries the field's mask
    // 0xE and a shift of 1 instead of a single bit.
    if (masks.b & (1u << 1))
        rows.push_back({1, 1, kActionSendCopyField, 21536, {}});
    // Bits 4, 5 and 6 take the labels 21537, 21538 and 21539.
    for (unsigned bit = 4; bit <= 6; ++bit)
        if (masks.b & (1u << bit))
            rows.push_back({1, bit, 1u << bit, static_cast<UINT>(21537 + bit - 4), {}});
    for (const CommandOption& o : commandOptions(command)) {
        // With shift 3 and width 3 the field is 0x38 and its lowest bit 0x08. For a flag the two
        // are the same bit.
        const DWORD field = ((1u << o.width) - 1u) << o.shift;
        const DWORD lowest = 1u << o.shift;
        // A wide option is offered when the mask has its lowest bit and none of its others. A mask
        // with bits 3 and 4 both set would therefore drop a value option at bits 3 to 5, as the
        // bits then count as separate flags.
        if (!(masks.c & lowest) || (o.width > 1 && (masks.c & field & ~lowest)))
            continue;
        rows.push_back({2, o.shift, field, o.label, o.values});
    }
    return rows;
}

bool optionFlagSet(const OptionRow& row, const DWORD (&words)[3])
{
    // The field is brought down to bit 0 first, so the send-copy field 0xE holding 0x8 reads as 4.
    // In that field 1, 2 and 4 count as set, while 3, 5, 6 and 7 read as clear.
    const DWORD v = (words[row.word] & row.mask) >> row.shift;
    if (row.word == 1 && row.mask == kActionSendCopyField)
        return v == 4 || v == 2 || v == 1;   // a stored 1 reads as 4
    return v != 0;
}

DWORD optionValue(const OptionRow& row, const DWORD (&words)[3])
{
    return (words[row.word] & row.mask) >> row.shift;
}

void setOptionFlag(const OptionRow& row, DWORD (&words)[3], bool on, LONG command)
{
    // Setting the send-copy row writes 4, or 2 for command 19, into bits 1 to 3, giving 0x8 or 0x4
    // in the word. A stored 1 reads as set and turns into one of these once the flag is applied
    // again. Clearing writes 0 to the whole field.
    DWORD value = on ? 1u : 0u;
    if (row.word == 1 && row.mask == kActionSendCopyField)
        value = on ? (command == 19 ? 2u : 4u) : 0u;
    words[row.word] = (words[row.word] & ~row.mask) | ((value << row.shift) & row.mask);
}

void setOptionValue(const OptionRow& row, DWORD (&words)[3], DWORD value)
{
    // Bits of the value that do not fit the field are cut off, so 9 written to a three-bit field
    // stores 1 and the neighbouring options stay untouched.
    words[row.word] = (words[row.word] & ~row.mask) | ((value << row.shift) & row.mask);
}

bool commandHasEntries(LONG command) { return command == 4 || command == 10 || command == 42; }

std::vector<LONG> commandEntryTypes(LONG command)
{
    // Command 42 takes a single entry type. In the list for the other commands type 0 comes first
    // and is selected when the dialog opens, but addCommandEntry refuses it, so the user has to
    // pick a type before Add has an effect.
    if (command == 42)
        return {3};
    return {0, 1, 2, 4, 5, 20, 21, 25, 3};
}

bool addCommandEntry(ActionValueEntry (&entries)[kActionValueCount], LONG type, const std::string& text)
{
    if (type == 0 || text.empty())
        return false;
    // Cut before the comparison below, so a long text is matched by the same 20 characters that
    // would be stored. Without that, adding a long text twice would not find the first entry.
    const std::string kept = text.substr(0, kCommandEntryTextLimit);
    ActionValueEntry* slot = nullptr;
    // Looked for before a free slot, so a match is replaced even when the array is full. With an
    // entry "Save" of type 1, adding "SAVE" as type 2 overwrites that slot; the same text under
    // another type does not match and gets a second slot.
    for (ActionValueEntry& e : entries)
        if (e.lType == 1 && equalNoCase(fieldText(e.u.one.achText), kept)) {
            slot = &e;
            break;
        }
    if (!slot)
        for (ActionValueEntry& e : entries)
            if (e.lType == 0) {
                slot = &e;
                break;
            }
    if (!slot)
        return false;
    // Cleared first so that nothing of a replaced entry's union remains behind the new text. Type
    // 0 marks a free slot, which is why it was turned away at the top.
    std::memset(slot, 0, sizeof *slot);
    slot->lType = type;
    putField(slot->u.one.achText, kept);
    return true;
}

void removeCommandEntry(ActionValueEntry (&entries)[kActionValueCount], int index)
{
    if (index < 0 || index >= kActionValueCount)
        return;
    // Closes the gap and then clears the last slot, which would otherwise repeat its neighbour.
    // Later entries change index, so a caller removing several must go from the highest index
    // down.
    std::move(entries + index + 1, entries + kActionValueCount, entries + index);
    std::memset(&entries[kActionValueCount - 1], 0, sizeof entries[0]);
}

std::vector<int> actionEventRows(LONG command)
{
    // The numbers are both the first index into aachPlugins and the offset of the row's name from
    // kActionEventNames. For a command that returns none, buildTabs leaves the events page out.
    if (command == 4 || command == 10 || command == 30 || command == 37 || command == 50)
        return {0, 1};
    return {};
}

void putEventPlugins(char (&slots)[3][65], const std::array<std::string, 3>& names)
{
    // The old names go first, so slots beyond the new ones end up empty. The names "", "A" and "B"
    // are stored as "A", "B" and "". The index cannot pass the third slot, because there are at
    // most three names.
    std::memset(slots, 0, sizeof slots);
    int next = 0;
    for (const std::string& name : names)
        if (!name.empty())
            putField(slots[next++], name);
}

// ---- The action editor -------------------------------------------------------------

ActionDialog::ActionDialog(ClientLib* lib, ActionCfg* record, LONG mode, std::string sourceName)
    : EditorDialog(actionTemplate(), lib, reinterpret_cast<DmObj*>(record), mode, std::move(sourceName), kAcSave,
                   kAcClose)
{
}

// Taken from the combo and not from the record, so pages, masks and entry types follow a choice
// that has not been saved. The record's own command changes when save() writes it.
LONG ActionDialog::command() const { return static_cast<LONG>(selectedData(kAcCommand, 4)); }

PropertyEntry* ActionDialog::fields(const FieldList& l) const
{
    // The array returned must have at least l.limit slots, since the callers index up to that
    // bound. The header and body lists differ in length, so the limit has to come from the same
    // FieldList.
    return l.list == kAcHeaderFields ? action()->form.aHeaderFields : action()->form.aBodyFields;
}

bool ActionDialog::onInitDialog()
{
    const bool activated = activateLibrary();
    const UINT title = mode_ == kModeCopy ? 21301 : mode_ == kModeEdit ? 21302 : mode_ == kModeView ? 21303 : 21300;
    setTitle(areaString(title));
    enableControl(kAcName, mode_ != kModeEdit);
    enableControl(kAcCommand, mode_ != kModeEdit);
    if (mode_ == kModeView)
        enableControl(kAcSave, false);
    setChecked(kAcByForm, 1);
    setChecked(kAcPathDefault, 1);
    // The combo has to be filled and have a selection before buildTabs and commandChanged run
    // below, as both read the command from it.
    for (const ActionCommand& c : actionCommands())
        control(kAcCommand)->addItem(areaString(c.label), static_cast<DWORD>(c.command));
    control(kAcCommand)->setSelection(0);

    properties_ = propertyNames();
    for (int list : {kAcHeaderFields, kAcBodyFields})
        for (UINT column : {21490u, 21491u, 21492u, 21494u, 21495u})
            control(list)->addColumn(areaString(column), 90);
    // Range, spin position and edit text are set together for each pair, since the spin and its
    // edit are kept equal by this class in stepSpin and clampEdit. The last number is the start
    // value of a new action, 700 by 600 with one header column and two body columns.
    for (const auto& [spin, edit, low, high, value] :
         {std::array<int, 5>{kAcWidthSpin, kAcWidth, kActionSizeLow, kActionSizeHigh, 700},
          std::array<int, 5>{kAcHeightSpin, kAcHeight, kActionSizeLow, kActionSizeHigh, 600},
          std::array<int, 5>{kAcHeaderColumnsSpin, kAcHeaderColumns, kActionColumnsLow, kActionColumnsHigh, 1},
          std::array<int, 5>{kAcBodyColumnsSpin, kAcBodyColumns, kActionColumnsLow, kActionColumnsHigh, 2}}) {
        control(spin)->setRange(low, high);
        control(spin)->setValue(value);
        setItemText(edit, std::to_string(value));
    }
    setItemText(kAcOkText, areaString(13650));
    setItemText(kAcCancelText, areaString(13651));
    control(kAcOptions)->addColumn(areaString(21500), 300);
    control(kAcOptions)->addColumn(areaString(21501), 60);
    setChecked(kAcFlag, 1);
    const std::string area = fieldText(action()->hdr.achName2);
    for (UINT column = 0; column < 4; ++column)
        control(kAcEvents)->addColumn(areaString(kActionEventColumns + column), column ? 100 : 140);
    const std::vector<std::string> plugins = callbackPluginNames(lib_, area, true, static_cast<std::size_t>(-1),
                                                                 kActionPluginKind);
    for (int combo : kActionEventCombos)
        fillNameCombo(control(combo), areaString(kActionNoPlugin), plugins);
    // Entry 0 stands for no component. readSelection relies on that position and stores the
    // combo's text only for a selection above 0.
    control(kAcDtd)->addItem(areaString(21686), 0);
    for (const std::string& name : configurationNames(lib_, 39, area))
        control(kAcDtd)->addItem(name, 1);
    control(kAcDtd)->setSelection(0);

    control(kAcName)->setTextLimit(lib_->session.hdr.libType == vyxLibTypeBrixomDS ? 28 : 64);
    control(kAcDescription)->setTextLimit(kDescriptionLimit);
    for (int id : {kAcTitle, kAcOkText, kAcCancelText, kAcHeaderCaption, kAcBodyCaption})
        control(id)->setTextLimit(32);
    action()->hdr.libType = lib_->session.hdr.libType;

    // Prepares the page for the command selected so far. For an existing action loadRecord runs it
    // again, because the stored command can differ and the replica tab depends on flags that have
    // not been read yet.
    buildTabs();
    commandChanged();
    if (mode_ != kModeNew) {
        const std::string name = fieldText(action()->hdr.achName);
        const LONG byName = defaultActionCommand(name);
        // Only the type bits are replaced. For a default action the name decides the command, so
        // this is repeated after the record has been read and may have brought another one.
        if (byName)
            action()->dwAction = (action()->dwAction & ~kActionTypeMask) | static_cast<DWORD>(byName);
        if (!byName) {
            if (!readStored(activated))
                return true;
        } else {
            // A default action need not be stored: without one it opens on its command.
            if (FAILED(vyxcfgutil_cfgobjRetrieveCfg(record_, lib_, handle())))
                action()->dwAction = static_cast<DWORD>(byName);
            else
                action()->dwAction = (action()->dwAction & ~kActionTypeMask) | static_cast<DWORD>(byName);
            releaseLibrary(activated);
        }
        // Reached for stored actions and for default actions without a record. In the second case
        // the controls show the record as it is in memory with just the command set.
        loadRecord();
    } else {
        releaseLibrary(activated);
    }
    return true;
}

void ActionDialog::loadRecord()
{
    const ActionCfg& a = *action();
    setItemText(kAcName, fieldText(a.hdr.achName));
    setItemText(kAcDescription, fieldText(a.achDescription));
    // Selected before commandChanged at the end of this method, which derives the tabs, the note
    // and the visible page from the combo.
    selectByData(kAcCommand, a.dwAction & kActionTypeMask);
    setChecked(kAcSelectionOn, (a.dwAction & kActionSelectionOn) ? 1 : 0);
    setChecked(kAcByForm, (a.dwAction & kActionBySearch) ? 0 : 1);
    setChecked(kAcBySearch, (a.dwAction & kActionBySearch) ? 1 : 0);
    const FormDef& f = a.form;
    setItemText(kAcTitle, fieldText(f.achTitle));
    setItemText(kAcOkText, f.achOkCaption[0] ? fieldText(f.achOkCaption) : areaString(13650));
    setItemText(kAcCancelText, f.achCancelCaption[0] ? fieldText(f.achCancelCaption) : areaString(13651));
    for (const auto& [spin, edit, value] : {std::array<int, 3>{kAcWidthSpin, kAcWidth, f.lWidth},
                                            std::array<int, 3>{kAcHeightSpin, kAcHeight, f.lHeight}}) {
        const int shown = value ? value : kActionSizeEmpty;
        control(spin)->setValue(shown);
        setItemText(edit, std::to_string(shown));
    }
    setChecked(kAcResizable, (f.dwWindowFlags & 1u) ? 1 : 0);
    setChecked(kAcHeaderBox, (f.dwHeaderFlags & 1u) ? 1 : 0);
    setItemText(kAcHeaderCaption, fieldText(f.achHeaderCaption));
    setChecked(kAcBodyBox, (f.dwBodyFlags & 1u) ? 1 : 0);
    setItemText(kAcBodyCaption, fieldText(f.achBodyCaption));
    for (const auto& [spin, edit, value] :
         {std::array<int, 3>{kAcHeaderColumnsSpin, kAcHeaderColumns, f.lHeaderColumns},
          std::array<int, 3>{kAcBodyColumnsSpin, kAcBodyColumns, f.lBodyColumns}}) {
        // Other than the sizes above, a stored column count is brought into 1 to 15 for display:
        // 40 shows as 15, and 0 shows as 2 instead of being clamped to 1.
        const int shown = value ? std::clamp(value, kActionColumnsLow, kActionColumnsHigh) : kActionColumnsEmpty;
        control(spin)->setValue(shown);
        setItemText(edit, std::to_string(shown));
    }
    char id[256] = {}, version[64] = {};
    if (SUCCEEDED(vyxdmobj_DocIdGetIdAndVersion(id, sizeof id, version, sizeof version, &a.clientFormDoc)) && id[0])
        setItemText(kAcSearch, version[0] ? std::string(id) + " " + version : std::string(id));
    // An empty path counts as the default folder even when the flag is not set, so the own-folder
    // choice comes up only when there is a path to show.
    const bool defaultPath = (a.dwClientFormFlags & kActionSelectionDefaultPath) != 0 || !a.achClientFormText1[0];
    setChecked(kAcPathDefault, defaultPath ? 1 : 0);
    setChecked(kAcPathOwn, defaultPath ? 0 : 1);
    setItemText(kAcPath, fieldText(a.achClientFormText1));
    setChecked(kAcSearchOption, (a.dwClientFormFlags & kActionSelectionOption) ? 1 : 0);
    // A component the library does not list is added to the combo and selected, so that saving
    // without touching it writes the same name back.
    if (a.achClientFormText2[0] && selectByText(kAcDtd, fieldText(a.achClientFormText2)) < 0)
        control(kAcDtd)->setSelection(control(kAcDtd)->addItem(fieldText(a.achClientFormText2), 1));
    fillFields(header_);
    fillFields(body_);
    showReplica(kAcSource, kAcTime);
    commandChanged();
}

void ActionDialog::buildTabs()
{
    const LONG cmd = command();
    std::vector<UINT> pages{kActionPageGeneral};
    if (hasSelectionPage(cmd))
        pages.push_back(kActionPageSelection);
    pages.push_back(kActionPageOptions);
    if (!actionEventRows(cmd).empty())
        pages.push_back(kActionPageEvents);
    // A new action has nothing to show on the replica page, and a copied or existing one shows it
    // only if its record carries the stored flag.
    const bool replicated = mode_ != kModeNew && (action()->hdr.dwFlags & kDmObjFlagStored) != 0;
    const std::string before = selectedTab(kAcTabs);
    plat::Control* tabs = control(kAcTabs);
    tabs->clearItems();
    for (UINT page : pages)
        tabs->addItem(areaString(page), page);
    if (replicated)
        tabs->addItem(areaString(kActionPageReplica), kActionPageReplica);
    // The tab is found again by its text because its position depends on the command. A user on
    // the events page who changes from command 4 to 42 loses that page and lands on the first tab.
    const int again = before.empty() ? -1 : tabs->findItemText(before);
    tabs->setSelection(again >= 0 ? again : 0);
}

void ActionDialog::commandChanged()
{
    buildTabs();
    const UINT name = defaultActionName(command());
    setItemText(kAcGeneralNote, name ? areaString(name) : std::string());
    showPage();
}

void ActionDialog::showPage()
{
    // Hides the controls of all pages and sub-pages, then the branches show what belongs to the
    // chosen tab. The ids from 21301 to 21309, name, command and the dialog's buttons among them,
    // lie outside the range and stay visible.
    showRange(21325, 21579, false);
    const DWORD page = control(kAcTabs)->hasItem(control(kAcTabs)->selection())
                           ? control(kAcTabs)->itemData(control(kAcTabs)->selection()) : kActionPageGeneral;
    if (page == kActionPageGeneral) {
        showRange(21325, 21326, true);
    } else if (page == kActionPageSelection) {
        showRange(21400, 21408, true);
        // The form and the saved search share the page, so one of the two sets is shown. onEvent
        // therefore answers a click on either radio with showPage, where a mere change of enabled
        // state would not do.
        if (isChecked(kAcBySearch) == 1) {
            showRange(21520, 21531, true);
        } else {
            buildSubTabs();
            showSubPage();
        }
        applySelection();
    } else if (page == kActionPageOptions) {
        showRange(21345, 21349, true);
        // The order is fixed: the rows are made from the masks, and optionSelected indexes the
        // rows. The masks also depend on the selection switch, which may have changed on the other
        // page.
        computeMasks();
        fillOptions();
        optionSelected();
        showControl(kAcEntries, command() == 4 || command() == 10 || command() == 42 || command() == 50);
    } else if (page == kActionPageEvents) {
        showRange(21360, 21367, true);
        fillEvents();
    } else if (page == kActionPageReplica) {
        showRange(21575, 21579, true);
    }
    // Comes last so that it overrules what the branches enabled. Close, the lists, the sub-tabs,
    // Preview and the entries button are passed as exceptions, so a record opened for viewing can
    // still be browsed.
    if (mode_ == kModeView)
        disableRange(21302, 21579, {kAcClose, kAcOptions, kAcEntries, kAcPreview, kAcSubTabs, kAcHeaderFields,
                                    kAcBodyFields});
}

void ActionDialog::buildSubTabs()
{
    plat::Control* tabs = control(kAcSubTabs);
    const int before = tabs->selection();
    // Remembered by item data, because command 46 has no header tab and positions shift. If the
    // header tab was open and the command becomes 46, the search fails and the form tab is chosen.
    const DWORD was = tabs->hasItem(before) ? tabs->itemData(before) : kActionSubForm;
    tabs->clearItems();
    tabs->addItem(areaString(kActionSubForm), kActionSubForm);
    if (command() != 46)
        tabs->addItem(areaString(kActionSubHeader), kActionSubHeader);
    tabs->addItem(areaString(kActionSubBody), kActionSubBody);
    const int again = tabs->findItemData(was);
    tabs->setSelection(again >= 0 ? again : 0);
}

void ActionDialog::showSubPage()
{
    showRange(21419, 21419, true);
    showRange(21420, 21513, false);
    plat::Control* tabs = control(kAcSubTabs);
    const DWORD sub = tabs->hasItem(tabs->selection()) ? tabs->itemData(tabs->selection()) : kActionSubForm;
    if (sub == kActionSubForm)
        showRange(21425, 21438, true);
    else if (sub == kActionSubHeader)
        showRange(21450, 21462, true);
    else
        showRange(21501, 21513, true);
    // The range calls only change what is visible. Which buttons can be used depends on the fields
    // chosen and on free slots, so it is worked out again for both lists.
    updateFieldButtons(header_);
    updateFieldButtons(body_);
}

void ActionDialog::applySelection()
{
    if (mode_ == kModeView)
        return;
    const bool on = isChecked(kAcSelectionOn) == 1;
    // The switch itself stays enabled so the selection can be turned on again, and the sub-tabs
    // and field lists stay usable for looking. Several ids in the range have no control, hence the
    // check.
    for (int id = 21400; id <= 21531; ++id)
        if (id != kAcSelectionOn && id != kAcSubTabs && id != kAcHeaderFields && id != kAcBodyFields && control(id))
            enableControl(id, on);
    // The visibility of the switch tells whether the selection page is in front. Without that test
    // a call made while another page is open would bring the button up there.
    showControl(kAcPreview, isChecked(kAcBySearch) != 1 && control(kAcSelectionOn)->isVisible());
    if (on) {
        // Must follow the loop, which enables the whole range. These calls then narrow it:
        // captions need their frame box, the path needs the own-folder choice, and the field
        // buttons need a suitable list selection.
        enableControl(kAcHeaderCaptionLabel, isChecked(kAcHeaderBox) == 1);
        enableControl(kAcHeaderCaption, isChecked(kAcHeaderBox) == 1);
        enableControl(kAcBodyCaptionLabel, isChecked(kAcBodyBox) == 1);
        enableControl(kAcBodyCaption, isChecked(kAcBodyBox) == 1);
        enableControl(kAcPath, isChecked(kAcPathOwn) == 1);
        updateFieldButtons(header_);
        updateFieldButtons(body_);
    }
    // The switch removes or restores options of the first word, so masks_ is brought up to date
    // here even though the rows are not rebuilt until the options page is shown.
    computeMasks();
}

void ActionDialog::computeMasks()
{
    masks_ = optionMasks(command(), lib_->session.hdr.libType, isChecked(kAcSelectionOn) == 1);
}

void ActionDialog::fillOptions()
{
    // Replaces the vector, so pointers and references into the old rows_ are invalid from here on.
    // optionSelected looks its row up anew, and applyOption calls this method as its last step.
    rows_ = optionRows(command(), masks_);
    plat::Control* list = control(kAcOptions);
    const std::vector<int> selected = list->selectedItems();
    list->clearItems();
    for (const OptionRow& row : rows_) {
        std::string value;
        if (row.values.empty()) {
            value = areaString(optionFlagSet(row, action()->adwOptions) ? kActionFlagSet : kActionFlagClear);
        } else {
            const DWORD v = optionValue(row, action()->adwOptions);
            for (const auto& [data, label] : row.values)
                if (data == v)
                    value = areaString(label);
        }
        const int at = list->addItem(areaString(row.label));
        list->setItemText(at, 1, value);
    }
    // The options' names are whole, however long.
    widenColumns(list);
    // The selection is restored by row index. That keeps the same options selected after
    // applyOption, where the rows are unchanged; after a change of command or masks an index can
    // stand for another option.
    for (int row : selected)
        if (list->hasItem(row))
            list->setItemSelected(row, true);
}

void ActionDialog::optionSelected()
{
    // The first selected row decides which control is shown and what it holds. With nothing
    // selected the check box is shown and keeps its last state.
    const std::vector<int> selected = control(kAcOptions)->selectedItems();
    const OptionRow* row = selected.empty() || selected.front() >= static_cast<int>(rows_.size())
                               ? nullptr : &rows_[selected.front()];
    const bool value = row && !row->values.empty();
    showControl(kAcFlag, !value);
    showControl(kAcValueLabel, value);
    showControl(kAcValue, value);
    if (!row)
        return;
    if (value) {
        plat::Control* combo = control(kAcValue);
        combo->clearItems();
        for (const auto& [data, label] : row->values)
            combo->addItem(areaString(label), data);
        selectByData(kAcValue, optionValue(*row, action()->adwOptions));
    } else {
        setChecked(kAcFlag, optionFlagSet(*row, action()->adwOptions) ? 1 : 0);
    }
}

void ActionDialog::applyOption()
{
    const std::vector<int> selected = control(kAcOptions)->selectedItems();
    if (selected.empty() || mode_ == kModeView)
        return;
    const OptionRow& first = rows_.at(static_cast<std::size_t>(selected.front()));
    // A value option is applied to the first selected row alone, since the combo holds that
    // option's values. A flag goes to each selected flag row, and value rows in the same selection
    // are passed over.
    if (!first.values.empty()) {
        setOptionValue(first, action()->adwOptions, selectedData(kAcValue, 0));
    } else {
        const bool on = isChecked(kAcFlag) == 1;
        for (int index : selected) {
            // Found again by its label among the options the command offers.
            const std::string label = control(kAcOptions)->itemText(index);
            for (const OptionRow& row : rows_)
                if (row.values.empty() && areaString(row.label) == label)
                    setOptionFlag(row, action()->adwOptions, on, command());
        }
    }
    fillOptions();
}

// Looks the property up by name, ignoring case, in the list read when the dialog opened. An
// unknown property, or one without a display name, is shown under its stored name.
std::string ActionDialog::displayName(const PropertyEntry& e) const
{
    const std::string name = fieldText(e.achName);
    for (const NameEntry& p : properties_)
        if (equalNoCase(fieldText(p.achName), name) && p.achDisplayName[0])
            return fieldText(p.achDisplayName);
    return name;
}

void ActionDialog::fillFields(const FieldList& l)
{
    plat::Control* list = control(l.list);
    list->clearItems();
    const PropertyEntry* f = fields(l);
    for (int slot = 0; slot < l.limit; ++slot) {
        const PropertyEntry& e = f[slot];
        if (!fieldShown(e))
            continue;
        // The slot is kept as item data because hidden fields are skipped: with slot 1 hidden, the
        // second row of the list stands for slot 2. fieldCommand turns rows back into slots
        // through it.
        const int at = list->addItem(displayName(e), static_cast<DWORD>(slot));
        list->setItemText(at, 1, fieldText(e.achText));
        list->setItemText(at, 2, e.lType >= 1 && e.lType <= 10 ? areaString(static_cast<UINT>(21424 + e.lType)) : "");
        list->setItemText(at, 3, areaString((e.dwFlags & 1u) ? kActionYes : kActionNo));
        list->setItemText(at, 4, areaString((e.dwFlags & kFieldMultiValueBit) ? kActionYes : kActionNo));
    }
    updateFieldButtons(l);
}

void ActionDialog::updateFieldButtons(const FieldList& l)
{
    // With the selection switched off applySelection has already disabled these buttons, so
    // enabling them by list state would undo that.
    if (mode_ == kModeView || isChecked(kAcSelectionOn) != 1)
        return;
    const std::size_t chosen = control(l.list)->selectedItems().size();
    // Add needs a free slot, the moves and Edit need exactly one chosen field, and Remove takes
    // several. After a refill this runs again, since both conditions may have changed.
    enableControl(l.add, usedFields(fields(l), l.limit) < l.limit);
    enableControl(l.up, chosen == 1);
    enableControl(l.down, chosen == 1);
    enableControl(l.edit, chosen == 1);
    enableControl(l.remove, chosen >= 1);
}

void ActionDialog::fieldCommand(const FieldList& l, int id)
{
    PropertyEntry* f = fields(l);
    plat::Control* list = control(l.list);
    std::vector<int> rows = list->selectedItems();
    utlVyxList names{};
    vyxcfgutil_cfgGetPropertyList(nullptr, &names, lib_, 0, handle());
    // Frees the property list and redraws the fields from the record. It has to run once on each
    // path through the method, which is why the branches below fall through to the end instead of
    // returning early.
    const auto done = [&] {
        vyxdmobj_NameListFree(&names);
        fillFields(l);
    };
    if (id == l.add) {
        PropertyEntry entry{};
        if (runFormFieldDialog(handle(), &entry, &names, kFieldModeAction, lib_->session.hdr.libType, lib_) ==
            plat::IDOK) {
            // A field of a property the list shows already is replaced.
            const std::string shown = displayName(entry);
            int slot = -1;
            for (int row = 0; row < list->itemCount() && !shown.empty(); ++row)
                if (equalNoCase(list->itemText(row), shown))
                    slot = static_cast<int>(list->itemData(row));
            // A matching field is overwritten even when the list is full. Otherwise the entry goes
            // into the first free slot, and when there is none it is dropped.
            const int used = usedFields(f, l.limit);
            if (slot < 0 && used < l.limit)
                slot = used;
            if (slot >= 0)
                f[slot] = entry;
        }
    } else if (rows.size() == 1 && (id == l.up || id == l.down || id == l.edit)) {
        const int slot = static_cast<int>(list->itemData(rows.front()));
        if (id == l.edit) {
            // Edited as a copy, so that leaving the dialog without OK leaves the field as it was.
            PropertyEntry entry = f[slot];
            if (runFormFieldDialog(handle(), &entry, &names, kFieldModeAction, lib_->session.hdr.libType, lib_) ==
                plat::IDOK)
                f[slot] = entry;
        } else {
            const int other = id == l.up ? slot - 1 : slot + 1;
            // A swap stays within the used slots. Moving the first field up gives -1 and moving
            // the last one down reaches the free slot after it; both are ignored, which keeps the
            // array free of gaps.
            if (other >= 0 && other < usedFields(f, l.limit))
                std::swap(f[slot], f[other]);
        }
    } else if (id == l.remove && !rows.empty()) {
        std::vector<int> slots;
        for (int row : rows)
            slots.push_back(static_cast<int>(list->itemData(row)));
        // Highest slot first, because each removal moves the later fields up by one. Removing 1
        // before 3 would make the old slot 4 the next to go.
        std::sort(slots.rbegin(), slots.rend());
        for (int slot : slots) {
            std::move(f + slot + 1, f + l.limit, f + slot);
            std::memset(&f[l.limit - 1], 0, sizeof f[0]);
        }
    }
    done();
}

void ActionDialog::stepSpin(int spin, int edit, int value)
{
    int low = 0, high = 0;
    const bool size = spin == kAcWidthSpin || spin == kAcHeightSpin;
    low = size ? kActionSizeLow : kActionColumnsLow;
    high = size ? kActionSizeHigh : kActionColumnsHigh;
    // Wraps around at the ends: with columns 1 to 15, a reported 16 becomes 1 and a 0 becomes 15.
    // The corrected value goes to both spin and edit to keep them equal.
    const int v = value < low ? high : value > high ? low : value;
    control(spin)->setValue(v);
    setItemText(edit, std::to_string(v));
}

void ActionDialog::clampEdit(int edit, int spin)
{
    // Runs when a column field loses the focus and, unlike the spin, stops at the ends: 40 becomes
    // 15 and 0 becomes 1.
    const int v = std::clamp(numberOf(edit), kActionColumnsLow, kActionColumnsHigh);
    control(spin)->setValue(v);
    setItemText(edit, std::to_string(v));
}

void ActionDialog::readSelection()
{
    ActionCfg& a = *action();
    // Both bits are cleared and then set from the controls. The command bits are left alone here;
    // save() writes them.
    DWORD word = a.dwAction & ~(kActionSelectionOn | kActionBySearch);
    if (isChecked(kAcSelectionOn) == 1)
        word |= kActionSelectionOn;
    if (isChecked(kAcBySearch) == 1)
        word |= kActionBySearch;
    a.dwAction = word;
    const bool defaultPath = isChecked(kAcPathDefault) == 1;
    a.dwClientFormFlags = (a.dwClientFormFlags & ~(kActionSelectionDefaultPath | kActionSelectionOption)) |
                          (defaultPath ? kActionSelectionDefaultPath : 0) |
                          (isChecked(kAcSearchOption) == 1 ? kActionSelectionOption : 0);
    // Choosing the default folder erases the own path in the record, though the edit keeps its
    // text while the dialog is open. The component is stored only for an entry after the first,
    // which stands for none.
    putField(a.achClientFormText1, defaultPath ? std::string() : itemText(kAcPath));
    putField(a.achClientFormText2, control(kAcDtd)->selection() > 0 ? selectedText(kAcDtd) : std::string());
    FormDef& f = a.form;
    putField(f.achTitle, itemText(kAcTitle));
    putField(f.achOkCaption, itemText(kAcOkText));
    putField(f.achCancelCaption, itemText(kAcCancelText));
    const auto size = [&](int edit) {
        const int v = numberOf(edit);
        return v == 0 ? kActionSizeEmpty : v;
    };
    f.lWidth = size(kAcWidth);
    f.lHeight = size(kAcHeight);
    // Bit 0 of each flag word belongs to the check box. The other bits have no control in this
    // dialog and are carried over.
    f.dwWindowFlags = (f.dwWindowFlags & ~1u) | (isChecked(kAcResizable) == 1 ? 1u : 0u);
    f.dwHeaderFlags = (f.dwHeaderFlags & ~1u) | (isChecked(kAcHeaderBox) == 1 ? 1u : 0u);
    putField(f.achHeaderCaption, itemText(kAcHeaderCaption));
    f.lHeaderColumns = numberOf(kAcHeaderColumns) ? numberOf(kAcHeaderColumns) : kActionColumnsEmpty;
    f.dwBodyFlags = (f.dwBodyFlags & ~1u) | (isChecked(kAcBodyBox) == 1 ? 1u : 0u);
    putField(f.achBodyCaption, itemText(kAcBodyCaption));
    f.lBodyColumns = numberOf(kAcBodyColumns) ? numberOf(kAcBodyColumns) : kActionColumnsEmpty;
}

void ActionDialog::preview()
{
    // The preview works on the record, so the controls are read into it first. In view mode this
    // changes the copy in memory, which save() then does not store.
    readSelection();
    vyxclientdlg_cmdPreview(record_, lib_, handle());
    // Width and height are shown from the record again after the call, so a size it holds at that
    // point reaches the edits and spins. Otherwise the next readSelection would write the old
    // numbers back.
    for (const auto& [spin, edit, value] :
         {std::array<int, 3>{kAcWidthSpin, kAcWidth, action()->form.lWidth},
          std::array<int, 3>{kAcHeightSpin, kAcHeight, action()->form.lHeight}}) {
        const int shown = value ? value : kActionSizeEmpty;
        control(spin)->setValue(shown);
        setItemText(edit, std::to_string(shown));
    }
}

void ActionDialog::chooseSearch()
{
    DocId picked{};
    if (!chooseLibraryDocument(".Vxl", 112, picked))
        return;
    // Set only after a document was picked, so cancelling keeps the earlier search. The choice
    // reaches the library with the next save.
    action()->clientFormDoc = picked;
    char id[256] = {}, version[64] = {};
    vyxdmobj_DocIdGetIdAndVersion(id, sizeof id, version, sizeof version, &picked);
    setItemText(kAcSearch, version[0] ? std::string(id) + " " + version : std::string(id));
}

void ActionDialog::openSearch()
{
    // A copy gets the session's library type, so opening the search does not alter the record
    // being edited.
    DocId document = action()->clientFormDoc;
    document.lLibType = lib_->session.hdr.libType;
    if (FAILED(cfgarea::showDocumentProperties(document, handle())))
        refuse(kMsgClientCommandsMissing);
}

void ActionDialog::fillEvents()
{
    plat::Control* list = control(kAcEvents);
    const std::vector<int> selected = list->selectedItems();
    list->clearItems();
    for (int event : actionEventRows(command())) {
        const int row = list->addItem(areaString(kActionEventNames + static_cast<UINT>(event)),
                                      static_cast<DWORD>(event));
        for (int slot = 0; slot < 3; ++slot)
            list->setItemText(row, slot + 1, fieldText(action()->aachPlugins[event][slot]));
    }
    for (int row : selected)
        if (list->hasItem(row))
            list->setItemSelected(row, true);
    // The combos are set again from the record, so after applyEvent they show the names as they
    // were packed and not as they were picked.
    eventSelected();
}

void ActionDialog::eventSelected()
{
    const plat::Control* list = control(kAcEvents);
    const std::vector<int> selected = list->selectedItems();
    if (mode_ != kModeView)
        enableControl(kAcEventApply, !selected.empty());
    if (selected.empty())
        return;
    const DWORD event = list->itemData(selected.front());
    // With several events selected the combos show the plug-ins of the first one. With none
    // selected the method has returned above and the combos keep what they had.
    for (int slot = 0; slot < 3; ++slot) {
        const std::string name = fieldText(action()->aachPlugins[event][slot]);
        const int combo = kActionEventCombos[slot];
        if (name.empty()) {
            control(combo)->setSelection(0);
        } else if (selectByText(combo, name) < 0) {
            // A plug-in the library no longer offers stays chosen until changed.
            control(combo)->setSelection(control(combo)->addItem(name));
        }
    }
}

void ActionDialog::applyEvent()
{
    if (mode_ == kModeView)
        return;
    std::array<std::string, 3> names;
    const std::string none = areaString(kActionNoPlugin);
    for (int slot = 0; slot < 3; ++slot) {
        const std::string chosen = selectedText(kActionEventCombos[slot]);
        names[static_cast<std::size_t>(slot)] = equalNoCase(chosen, none) ? std::string() : chosen;
    }
    // The same three names go to each selected event and replace what it had, including names that
    // were not on display because the combos show only the first event.
    const plat::Control* list = control(kAcEvents);
    for (int row : list->selectedItems())
        putEventPlugins(action()->aachPlugins[list->itemData(row)], names);
    fillEvents();
}

void ActionDialog::runEntries()
{
    // The entries are edited in place through a reference to the record's array, and the dialog
    // puts them back itself when cancelled. That is why its result need not be looked at.
    CommandEntryDialog dialog(action()->aValues, command());
    dialog.doModal(handle());
}

void ActionDialog::onEvent(const plat::ControlEvent& e)
{
    using Ev = plat::ControlEvent;
    if (e.kind == Ev::kSelectionChanged && e.controlId == kAcTabs) {
        showPage();
    } else if (e.kind == Ev::kSelectionChanged && e.controlId == kAcCommand) {
        commandChanged();
    } else if (e.kind == Ev::kSelectionChanged && e.controlId == kAcSubTabs) {
        // The sub-page is shown first; applySelection then sets the enabled state of what has
        // become visible.
        showSubPage();
        applySelection();
    } else if (e.kind == Ev::kSelectionChanged && e.controlId == kAcOptions) {
        optionSelected();
    } else if (e.kind == Ev::kSelectionChanged && e.controlId == kAcEvents) {
        eventSelected();
    } else if (e.kind == Ev::kSelectionChanged && (e.controlId == kAcHeaderFields || e.controlId == kAcBodyFields)) {
        updateFieldButtons(e.controlId == kAcHeaderFields ? header_ : body_);
    } else if (e.kind == Ev::kClicked && (e.controlId == kAcByForm || e.controlId == kAcBySearch)) {
        showPage();
    } else if (e.kind == Ev::kClicked && (e.controlId == kAcSelectionOn || e.controlId == kAcHeaderBox ||
                                          e.controlId == kAcBodyBox || e.controlId == kAcPathOwn ||
                                          e.controlId == kAcPathDefault)) {
        applySelection();
    } else if (e.kind == Ev::kValueChanged) {
        if (e.controlId == kAcWidthSpin)
            stepSpin(kAcWidthSpin, kAcWidth, e.item);
        else if (e.controlId == kAcHeightSpin)
            stepSpin(kAcHeightSpin, kAcHeight, e.item);
        else if (e.controlId == kAcHeaderColumnsSpin)
            stepSpin(kAcHeaderColumnsSpin, kAcHeaderColumns, e.item);
        else if (e.controlId == kAcBodyColumnsSpin)
            stepSpin(kAcBodyColumnsSpin, kAcBodyColumns, e.item);
    } else if (e.kind == Ev::kFocusLost && e.controlId == kAcHeaderColumns) {
        clampEdit(kAcHeaderColumns, kAcHeaderColumnsSpin);
    } else if (e.kind == Ev::kFocusLost && e.controlId == kAcBodyColumns) {
        clampEdit(kAcBodyColumns, kAcBodyColumnsSpin);
    }
    plat::Dialog::onEvent(e);
}

void ActionDialog::onCommand(UINT id)
{
    const int c = static_cast<int>(id);
    if (c == kAcApply)
        applyOption();
    else if (c == kAcEntries)
        runEntries();
    else if (c == kAcEventApply)
        applyEvent();
    else if (c == kAcPreview)
        preview();
    else if (c == kAcSearchChoose)
        chooseSearch();
    else if (c == kAcSearchOpen)
        openSearch();
    else if (c >= kAcHeaderUp && c <= kAcHeaderRemove)
        fieldCommand(header_, c);
    else if (c >= kAcBodyUp && c <= kAcBodyRemove)
        fieldCommand(body_, c);
    else
        EditorDialog::onCommand(id);
}

bool ActionDialog::save()
{
    if (mode_ == kModeView)
        return true;
    // Reads everything on the selection page, whichever tab is open, since the controls exist all
    // the time and are merely hidden.
    readSelection();
    ActionCfg& a = *action();
    putField(a.achDescription, itemText(kAcDescription));
    // Replaces the type bits and keeps the two selection bits that readSelection has just set. A
    // refused name ends the save before store(), with the other values already in the record.
    a.dwAction = (a.dwAction & ~kActionTypeMask) | (selectedData(kAcCommand, 4) & kActionTypeMask);
    if (!takeName(kAcName))
        return false;
    return store();
}

// ---- Command entries -----------------------------------------------------------------

CommandEntryDialog::CommandEntryDialog(ActionValueEntry (&entries)[kActionValueCount], LONG command)
    : plat::Dialog(entryTemplate()), entries_(entries), command_(command), owned_(commandHasEntries(command))
{
    // Kept for onCancel, because Add and Remove change the caller's array at once. The array must
    // outlive the dialog, which holds a reference to it.
    std::copy(std::begin(entries), std::end(entries), kept_.begin());
}

bool CommandEntryDialog::onInitDialog()
{
    setTitle(areaString(21690));
    control(kCeTabs)->addItem(areaString(21690));
    control(kCeList)->addColumn(areaString(21691), 160);
    control(kCeList)->addColumn(areaString(21692), 160);
    control(kCeText)->setTextLimit(kCommandEntryTextLimit);
    for (LONG type : commandEntryTypes(command_))
        control(kCeType)->addItem(areaString(entryTypeString(type)), static_cast<DWORD>(type));
    // Command 42 starts on its single type 3. The others start on type 0, which cannot be added,
    // so an entry needs a deliberate choice of type.
    control(kCeType)->setSelection(control(kCeType)->findItemData(command_ == 42 ? 3u : 0u));
    fill();
    return true;
}

void CommandEntryDialog::fill()
{
    plat::Control* list = control(kCeList);
    list->clearItems();
    int used = 0;
    // For a command without entries of its own the list stays empty and Add disabled, whatever the
    // array holds, and onCommand ignores both buttons.
    if (owned_)
        for (int slot = 0; slot < kActionValueCount; ++slot) {
            const ActionValueEntry& e = entries_[slot];
            if (e.lType == 0)
                continue;
            ++used;
            // Free slots are skipped, so the slot goes along as item data for the removal. The
            // array itself may have free slots between used ones.
            const int at = list->addItem(fieldText(e.u.one.achText), static_cast<DWORD>(slot));
            list->setItemText(at, 1, areaString(entryTypeString(e.lType)));
        }
    enableControl(kCeAdd, owned_ && used < kActionValueCount);
    enableControl(kCeRemove, !list->selectedItems().empty());
}

void CommandEntryDialog::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kSelectionChanged && e.controlId == kCeList)
        enableControl(kCeRemove, !control(kCeList)->selectedItems().empty());
    plat::Dialog::onEvent(e);
}

void CommandEntryDialog::onCommand(UINT id)
{
    if (static_cast<int>(id) == kCeAdd && owned_) {
        const auto type = static_cast<LONG>(control(kCeType)->itemData(control(kCeType)->selection()));
        addCommandEntry(entries_, type, trimmed(itemText(kCeText)));
        fill();
    } else if (static_cast<int>(id) == kCeRemove && owned_) {
        std::vector<int> slots;
        for (int row : control(kCeList)->selectedItems())
            slots.push_back(static_cast<int>(control(kCeList)->itemData(row)));
        // From the highest slot down, as removeCommandEntry moves the later entries up and would
        // shift slots still waiting to be removed.
        std::sort(slots.rbegin(), slots.rend());
        for (int slot : slots)
            removeCommandEntry(entries_, slot);
        fill();
    } else {
        plat::Dialog::onCommand(id);
    }
}

void CommandEntryDialog::onCancel()
{
    std::copy(kept_.begin(), kept_.end(), std::begin(entries_));
    plat::Dialog::onCancel();
}

// ---- The family --------------------------------------------------------------------

int runActionEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner)
{
    // The record type, the dialog class and the object type belong together: the dialog casts its
    // generic record pointer back to ActionCfg, so another type here would be read with the wrong
    // layout.
    return runRecordEditor<ActionCfg, ActionDialog>(lib, node, mode, owner, vyxDmObjTypeActionCfg);
}

void actionExpand(CfgNode* node)
{
    if (node->nodeType == kNodeAction) {
        const std::string name = fieldText(node->header.achName);
        // The folders for groups and users appear only under actions whose name is not a default
        // one.
        if (defaultActionCommand(name) == 0) {
            CfgNode groups = linkFolderNode(kActionNodeGroupsOfAction, 31144, 13, vyxDmObjTypeGroupCfg, true);
            vyxcfgutil_cfgobjAddToList(&groups, node);
            CfgNode users = linkFolderNode(kActionNodeUsersOfAction, 31145, 13, vyxDmObjTypeUserCfg, true);
            vyxcfgutil_cfgobjAddToList(&users, node);
        }
        ClientLib* lib = nullptr;
        // The name supplies the command first, 0 for an ordinary action, and a record that can be
        // read replaces it below. If there is no library pointer or the read fails, this value
        // decides about the list links.
        LONG command = defaultActionCommand(name);
        if (SUCCEEDED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node)) && lib) {
            auto record = std::make_unique<ActionCfg>();
            auto* object = reinterpret_cast<DmObj*>(record.get());
            vyxdmobj_ObjectInitialize(object, lib->session.hdr.libType, vyxDmObjTypeActionCfg, nullptr);
            putField(record->hdr.achName, name);
            putField(record->hdr.achName2, fieldText(node->header.achName2));
            // A default action the library does not store is its command
            // as it stands: that it cannot be read is no error to show.
            if (SUCCEEDED(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(object, lib, {}, command == 0 ? 1 : 0)))
                command = static_cast<LONG>(record->dwAction & kActionTypeMask);
            // Runs whether the read succeeded or not, and before the unique_ptr releases the
            // memory. The command has been copied out by then.
            vyxdmobj_ObjectFree(object);
        }
        if (!withoutListLinks(command)) {
            CfgNode links = folderNode(node, kNodeListLinks, 31142, 17);
            vyxcfgutil_cfgobjAddToList(&links, node);
        }
        return;
    }
    CfgNode object{};
    object.area = kAreaApplication;
    object.nodeType = kNodeAction;
    object.image = 15;
    object.openImage = 16;
    object.header.objType = vyxDmObjTypeActionCfg;
    object.stored = 1;
    object.hasChildren = 1;
    CfgLink path{};
    path.hdr.objType = vyxDmObjTypeCfgLink;
    vyxcfgutil_cfgobjBuildCfgLinkPath(&path, node);
    // The default actions are listed only where the link path of the folder has no nodes. A folder
    // reached through a link shows just the objects it lists.
    if (path.lNodeCount <= 0) {
        object.editable = 1;
        // These are the commands of the combo table that have a default name. Command 40 is left
        // out because its name id is 0, and a command added here needs a name in that table.
        for (LONG command : {4L, 10L, 11L, 13L, 30L, 37L, 42L, 46L}) {
            CfgNode preset = object;
            preset.draggable = 0;
            putField(preset.header.achName, areaString(defaultActionName(command)));
            vyxcfgutil_cfgobjAddToList(&preset, node);
        }
    }
    object.draggable = 1;
    const DWORD defaults = node->childCount;
    listFolderObjects(node, object);
    // A stored action of a default name takes the default's place.
    for (DWORD i = defaults; i-- > 0;) {
        const std::string name = fieldText(vyxcfgNodeChild(node, i)->header.achName);
        for (DWORD j = defaults; j < node->childCount; ++j)
            if (equalNoCase(fieldText(vyxcfgNodeChild(node, j)->header.achName), name)) {
                vyxcfgutil_cfgobjDeleteFromList(i, vyxcfgNodeChildList(node));
                break;
            }
    }
    const bool underAdminArea = adminAreaAbove(node);
    // Goes backwards because deleting a child moves the later ones down. Children with a default
    // name, whether presets or stored, are removed under an admin area; elsewhere they stay but
    // cannot be dragged.
    for (DWORD i = node->childCount; i-- > 0;) {
        CfgNode* child = vyxcfgNodeChild(node, i);
        if (defaultActionCommand(fieldText(child->header.achName)) == 0)
            continue;
        if (underAdminArea)
            vyxcfgutil_cfgobjDeleteFromList(i, vyxcfgNodeChildList(node));
        else
            child->draggable = 0;
    }
}

int actionCommand(CfgNode**, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    // The shared handler receives runActionEditor as a function, so opening an action from the
    // tree leads through runRecordEditor to ActionDialog.
    return editorFamilyCommand(tree, node, command, kNodeActions, runActionEditor, false);
}

} // namespace cfgtw
