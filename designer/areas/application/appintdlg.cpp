// designer/areas/application/appintdlg.cpp — the application-integration
// settings editor (dialog 23000) on the settings record of kind 33: the tab
// set by application type, the option tabs, the choice tab and the menu
// entries. The record's host part is laid out by the application type, so
// the option fields are addressed by their offsets in the record.

#include "designer/areas/application/appintdlg.h"
#include "designer/areas/application/dbmaps.h"
#include "designer/areas/application/itemkinds.h"

#include "core/objects/dmobj.h"
#include "core/objects/session/session.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/vyxtime.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/viewservices.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace cfgtw {
namespace {

using plat::ControlKind;
namespace st = plat::style;

// Types 2 to 10 index the range tables below by type - 2, so moving either bound means changing
// those arrays too. Type 7 is also the last type with an Options tab: secondTabRange and
// appIntTabs both test against it.
constexpr LONG kFirstType = 2, kLastType = 10, kMailType = 7, kGroupwareType = 10;

// Gives direct access to a double word of the record at a byte offset. Nothing checks the offset,
// so it must be a multiple of four, lie inside the record and belong to the layout of the current
// type; the same offset means something else under another type.
DWORD& word(AppIntegrationCfg& c, std::size_t offset)
{
    return *reinterpret_cast<DWORD*>(reinterpret_cast<BYTE*>(&c) + offset);
}
// The counterpart of word for character fields. It carries no length, so callers pass the field
// size (257 in this code) to fieldText or putField themselves.
char* text(AppIntegrationCfg& c, std::size_t offset) { return reinterpret_cast<char*>(&c) + offset; }

// Ties one check box to one bit of a double word in the record. loadOptions and saveOptions walk
// the rows whose type matches type_, so a new option of this form needs a row here and an id
// inside the tab ranges below.
struct Box {
    LONG type;
    int tab;   // 1 the first option tab, 2 the second
    int id;
    std::size_t offset;
    int bit;
    // True when a set bit means an unchecked box; both load and save turn the value round.
    bool inverted;
};
// Boxes of different types may share an offset and a bit, since one type is in force at a time.
// With type 4 and the word at 516 equal to 0x11, bits 0 and 4 are set: 23040 shows checked, while
// the inverted 23048 shows unchecked.
constexpr Box kBoxes[] = {
    {2, 1, 23020, 508, 0, false}, {2, 1, 23021, 508, 1, false}, {2, 1, 23022, 508, 2, false},
    {2, 1, 23023, 508, 3, false}, {2, 2, 23111, 504, 0, false}, {2, 2, 23112, 504, 1, false},
    {2, 2, 23113, 504, 2, false}, {2, 2, 23114, 504, 3, false}, {3, 1, 23030, 508, 0, false},
    {3, 1, 23031, 508, 1, false}, {3, 1, 23035, 508, 2, false}, {3, 1, 23036, 508, 3, false},
    {3, 2, 23120, 504, 0, false}, {3, 2, 23121, 504, 1, false}, {3, 2, 23122, 504, 2, false},
    {3, 2, 23123, 504, 3, false}, {4, 1, 23040, 516, 0, false}, {4, 1, 23041, 516, 1, false},
    {4, 1, 23045, 516, 2, false}, {4, 1, 23046, 516, 3, false}, {4, 1, 23048, 516, 4, true},
    {4, 2, 23130, 504, 0, false}, {4, 2, 23131, 504, 1, false}, {5, 1, 23050, 516, 0, false},
    {5, 1, 23051, 516, 1, false}, {5, 1, 23055, 516, 2, false}, {5, 1, 23056, 516, 3, false},
    {5, 2, 23140, 504, 0, false}, {5, 2, 23141, 504, 1, false}, {6, 1, 23060, 516, 0, false},
    {6, 1, 23061, 516, 1, false}, {6, 1, 23065, 516, 2, false}, {6, 1, 23066, 516, 3, false},
    {6, 2, 23150, 504, 0, false}, {6, 2, 23151, 504, 1, false}, {7, 1, 23075, 504, 2, false},
    {7, 1, 23076, 504, 3, false}, {8, 1, 23080, 508, 0, false}, {8, 1, 23081, 508, 1, false},
    {8, 1, 23085, 508, 2, false}, {9, 1, 23090, 508, 0, false}, {9, 1, 23091, 508, 1, false},
    {9, 1, 23095, 508, 2, false}, {10, 1, 23100, 7072, 0, false},
};

// A number kept in a double word and edited through a text box with a spin control. The text box
// is what saveOptions reads; the spin only writes its value into it.
struct Number {
    LONG type;
    int edit, spin;
    std::size_t offset;
    int low, high;
};
// The low bound is 1 in each row, and loadOptions and switchType show a stored 0 as the literal 1.
// A row with another low bound would need those two places changed as well.
constexpr Number kNumbers[] = {
    {3, 23033, 23034, 512, 1, 10}, {4, 23043, 23044, 520, 1, 20}, {5, 23053, 23054, 520, 1, 20},
    {6, 23063, 23064, 520, 1, 20}, {8, 23083, 23084, 512, 1, 40}, {9, 23093, 23094, 512, 1, 40},
};

// An extension list and the check box (with its bit) that switches it on.
struct Extensions {
    LONG type;
    int edit;
    std::size_t offset;
    int box;
    // The switch is bit 3 of this word for each row of the table, and saveOptions tests that bit
    // by number. The pair box and boxOffset must therefore agree with the row of the same box in
    // kBoxes.
    std::size_t boxOffset;
};
constexpr Extensions kExtensions[] = {
    {2, 23024, 516, 23023, 508}, {3, 23037, 516, 23036, 508}, {4, 23047, 524, 23046, 516},
    {5, 23057, 524, 23056, 516}, {6, 23067, 524, 23066, 516}, {7, 23077, 512, 23076, 504},
};

// Two combos of the Options tab and the double words that hold their values. A type has at most
// one row; types without a row have no such combos.
struct Choices {
    LONG type;
    int first;
    std::size_t firstOffset;
    int second;
    std::size_t secondOffset;
};
constexpr Choices kChoices[] = {
    {4, 23133, 508, 23135, 512}, {5, 23143, 508, 23145, 512}, {6, 23153, 508, 23155, 512},
    {7, 23161, 17708, 23163, 17712},
};

// An inclusive run of control ids. A last id below the first stands for an empty run.
struct Range {
    int first, last;
};
// The ids of the type's own controls on the General tab, including the labels and spins that lie
// between the boxes. Type 2 takes element 0 and type 10 takes element 8; a type outside that span
// gives the empty run.
Range firstTabRange(LONG type)
{
    static const Range ranges[] = {{23020, 23025}, {23030, 23038}, {23040, 23049}, {23050, 23058}, {23060, 23068},
                                   {23075, 23078}, {23080, 23086}, {23090, 23096}, {23100, 23102}};
    return type >= kFirstType && type <= kLastType ? ranges[type - kFirstType] : Range{0, -1};
}
// The same lookup for the Options tab, which ends at type 7, so the array has six elements. Types
// 8 to 10 get the empty run.
Range secondTabRange(LONG type)
{
    static const Range ranges[] = {{23110, 23115}, {23120, 23124}, {23130, 23136},
                                   {23140, 23146}, {23150, 23156}, {23160, 23164}};
    return type >= kFirstType && type <= kMailType ? ranges[type - kFirstType] : Range{0, -1};
}

// Check boxes that switch off the four controls after them.
constexpr int kLeadBoxes[] = {23040, 23050, 23060, 23080, 23090};

// Returns a pointer into the static table, or null when the type has no choice combos; callers
// test for null before use.
const Choices* choicesOf(LONG type)
{
    for (const Choices& c : kChoices)
        if (c.type == type)
            return &c;
    return nullptr;
}

// The offset of the double word behind the radio buttons of the choice tab. Zero means the type
// has none, which works as a marker because neither real offset is zero.
std::size_t choiceWordOffset(LONG type) { return type == kMailType ? 7336 : type == kGroupwareType ? 504 : 0; }

// Builds the dialog layout on the first call and hands out the same object afterwards. Controls
// that belong to a tab start hidden and are revealed by id range in showTab, so a control's id
// decides where it appears.
const plat::DialogTemplate& appIntTemplate()
{
    static const plat::DialogTemplate tpl = [] {
        TemplateBuilder add(kAppIntDialog, "Application Integration Settings");
        add(kAiTabs, ControlKind::kTab);
        add(kAiName - 1, ControlKind::kStatic, "Name:");
        add(kAiName, ControlKind::kEdit);
        add(kAiType - 1, ControlKind::kStatic, "Application:");
        add(kAiType, ControlKind::kCombo);
        add(kAiDescription - 1, ControlKind::kStatic, "Description:");
        add(kAiDescription, ControlKind::kEdit, "", st::kMultiline);
        // These ids come straight from the table, so a row added to kBoxes gets its control
        // without further work here.
        for (const Box& b : kBoxes)
            add(b.id, ControlKind::kCheckBox,
                b.tab == 1 ? "Option" : "Further option", st::kHidden);
        // The label takes the id just below the text box and the spin the one after it. This keeps
        // the three inside one id range, so they are shown, hidden and disabled together.
        for (const Number& n : kNumbers) {
            add(n.edit - 1, ControlKind::kStatic, "Number:", st::kHidden);
            add(n.edit, ControlKind::kEdit, "", st::kNumber | st::kHidden);
            add(n.spin, ControlKind::kSpin, "", st::kHidden);
        }
        for (const Extensions& e : kExtensions) {
            add(e.edit + 1, ControlKind::kStatic, "Extensions:", st::kHidden);
            add(e.edit, ControlKind::kEdit, "", st::kHidden);
        }
        add(23102, ControlKind::kStatic, "Text:", st::kHidden);
        add(23101, ControlKind::kEdit, "", st::kHidden);
        for (const Choices& c : kChoices) {
            add(c.first - 1, ControlKind::kStatic, "First choice:", st::kHidden);
            add(c.first, ControlKind::kCombo, "", st::kHidden);
            add(c.second - 1, ControlKind::kStatic, "Second choice:", st::kHidden);
            add(c.second, ControlKind::kCombo, "", st::kHidden);
        }
        add(kAiMenuList, ControlKind::kListView, "", st::kMultiSelect | st::kHidden);
        add(kAiMenuKind - 1, ControlKind::kStatic, "Kind:", st::kHidden);
        add(kAiMenuKind, ControlKind::kCombo, "", st::kHidden);
        add(kAiMenuLabel - 1, ControlKind::kStatic, "Label:", st::kHidden);
        add(kAiMenuLabel, ControlKind::kEdit, "", st::kHidden);
        add(kAiMenuName - 1, ControlKind::kStatic, "Menu:", st::kHidden);
        add(kAiMenuName, ControlKind::kCombo, "", st::kHidden);
        add(kAiMenuFlag - 1, ControlKind::kStatic, "Flag:", st::kHidden);
        add(kAiMenuFlag, ControlKind::kCombo, "", st::kHidden);
        add(kAiMenuAdd, ControlKind::kButton, "Add", st::kHidden);
        add(kAiMenuRemove, ControlKind::kButton, "Remove", st::kHidden);
        add(kAiMenuContext - 1, ControlKind::kStatic, "Context:", st::kHidden);
        add(kAiMenuContext, ControlKind::kCombo, "", st::kHidden);
        add(kAiCommands, ControlKind::kListView, "", st::kHidden);
        add(kAiCommandKind - 1, ControlKind::kStatic, "Kind:", st::kHidden);
        add(kAiCommandKind, ControlKind::kCombo, "", st::kHidden);
        add(kAiCommandName - 1, ControlKind::kStatic, "Name:", st::kHidden);
        add(kAiCommandName, ControlKind::kEdit, "", st::kHidden);
        add(kAiCommandAdd, ControlKind::kButton, "Add", st::kHidden);
        add(kAiCommandRemove, ControlKind::kButton, "Del", st::kHidden | st::kDisabled);
        add(kAiCommandUp, ControlKind::kButton, "Up", st::kHidden | st::kDisabled);
        add(kAiCommandDown, ControlKind::kButton, "Down", st::kHidden | st::kDisabled);
        add(kIkList, ControlKind::kListView, "", st::kMultiSelect | st::kHidden);
        static const std::pair<int, const char*> combos[] = {
            {kIkMailKind, "Item kind:"}, {kIkKindName, "Item kind:"}, {kIkSave, "Saving:"}, {kIkMode, "Filing:"},
            {kIkVariant, "Variant:"}, {kIkPlaceholderMode, "Name:"}, {kIkLinks, "Attachments:"},
            {kIkLinkMode, "Attachment filing:"}, {kIkVersions, "Versions:"}, {kIkFurther, "Further choice:"}};
        // The kind name combo alone accepts typed text; itemKindChosen later tells a typed name
        // from a listed one.
        for (auto [id, label] : combos) {
            add(id - 1, ControlKind::kStatic, label, st::kHidden);
            add(id, ControlKind::kCombo, "", st::kHidden | (id == kIkKindName ? st::kEditableCombo : 0));
        }
        add(kIkPlaceholder - 1, ControlKind::kStatic, "Name text:", st::kHidden);
        add(kIkPlaceholder, ControlKind::kEdit, "", st::kHidden);
        add(kIkPlaceholderPick, ControlKind::kButton, "Pick", st::kHidden);
        add(kIkCheck16, ControlKind::kCheckBox, "Ask before saving", st::kHidden);
        add(kIkCheck18, ControlKind::kCheckBox, "Keep the item in the mailbox", st::kHidden);
        add(kIkUseTemplate, ControlKind::kCheckBox, "Use a document template", st::kHidden);
        add(kIkTemplate - 1, ControlKind::kStatic, "Template:", st::kHidden);
        add(kIkTemplate, ControlKind::kCombo, "", st::kHidden);
        add(kIkText - 1, ControlKind::kStatic, "Text:", st::kHidden);
        add(kIkText, ControlKind::kEdit, "", st::kHidden);
        add(kIkAdd, ControlKind::kButton, "Add", st::kHidden);
        add(kIkRemove, ControlKind::kButton, "Del", st::kHidden);
        add(kDbList, ControlKind::kListView, "", st::kMultiSelect | st::kHidden);
        add(kDbPages, ControlKind::kTab, "", st::kHidden);
        // The group style marks the start of a radio group. The exclusive state is also set by
        // hand in onEvent.
        add(kDbKind0, ControlKind::kRadio, "One database name", st::kHidden | st::kGroup);
        add(23316, ControlKind::kStatic, "Database:", st::kHidden);
        add(kDbName, ControlKind::kEdit, "", st::kHidden);
        add(kDbKind1, ControlKind::kRadio, "A server and a database", st::kHidden);
        add(kDbFirstName + 1, ControlKind::kStatic, "Server:", st::kHidden);
        add(kDbFirstName, ControlKind::kEdit, "", st::kHidden);
        add(kDbSecondName, ControlKind::kEdit, "", st::kHidden);
        add(kDbText - 1, ControlKind::kStatic, "Text:", st::kHidden);
        add(kDbText, ControlKind::kEdit, "", st::kHidden);
        add(kDbLongText - 1, ControlKind::kStatic, "Long text:", st::kHidden);
        add(kDbLongText, ControlKind::kEdit, "", st::kHidden);
        for (int id : kDbTriStates1288) {
            add(id - 1, ControlKind::kStatic, "Choice:", st::kHidden);
            add(id, ControlKind::kCombo, "", st::kHidden);
        }
        add(kDbDefault, ControlKind::kCheckBox, "Default mode", st::kHidden);
        add(kDbMode, ControlKind::kCombo, "", st::kHidden);
        add(kDbModeDefault, ControlKind::kCheckBox, "Default level", st::kHidden);
        add(kDbLevel, ControlKind::kCombo, "", st::kHidden);
        add(kDbFirstDefault, ControlKind::kCheckBox, "Default first number", st::kHidden);
        add(kDbFirstNumber, ControlKind::kEdit, "", st::kHidden);
        add(kDbSecondDefault, ControlKind::kCheckBox, "Default second number", st::kHidden);
        add(kDbSecondNumber, ControlKind::kEdit, "", st::kHidden);
        for (int id : kDbTriStates1308) {
            add(id - 1, ControlKind::kStatic, "Choice:", st::kHidden);
            add(id, ControlKind::kCombo, "", st::kHidden);
        }
        add(kDbSixthDefault, ControlKind::kCheckBox, "Default folder", st::kHidden);
        add(kDbSixthText, ControlKind::kEdit, "", st::kHidden);
        add(kDbSeventhDefault, ControlKind::kCheckBox, "Default view", st::kHidden);
        add(kDbSeventhText, ControlKind::kEdit, "", st::kHidden);
        for (int id : kDbTriStates1828) {
            add(id - 1, ControlKind::kStatic, "Choice:", st::kHidden);
            add(id, ControlKind::kCombo, "", st::kHidden);
        }
        add(kDbAdd, ControlKind::kButton, "Add", st::kHidden);
        add(kDbRemove, ControlKind::kButton, "Del", st::kHidden);
        static const char* const choices[4] = {"First choice", "First choice, second way", "None", "Second choice"};
        for (int i = 0; i < 4; ++i)
            add(kAiChoice0 + i, ControlKind::kRadio, choices[i], st::kHidden | (i == 0 ? st::kGroup : 0));
        addReplicaRows(add, 23300, kAiSource, 23302, kAiTime);
        addClosingButtons(add, kAiClose, kAiSave, "Close", "Save");
        return add.done();
    }();
    return tpl;
}

} // namespace

// ---- Rules ------------------------------------------------------------------------

std::vector<UINT> appIntTabs(LONG t, LONG libType, bool replicated)
{
    // The result depends on the type, the library type and the replica state alone. Type 2 gives
    // General and Options, type 8 gives General only, and type 7 gives General, Menus, Options,
    // the item kinds and the choice tab. An unknown type gives no tabs at all, not even the
    // replica tab.
    std::vector<UINT> tabs;
    if (t < kFirstType || t > kLastType)
        return tabs;
    tabs.push_back(kTabGeneral);
    if ((t >= 4 && t <= kMailType) || t == kGroupwareType)
        tabs.push_back(kTabMenus);
    if (t <= kMailType)
        tabs.push_back(kTabOptions);
    if (t == kMailType || t == kGroupwareType) {
        tabs.push_back(kTabItemKinds);
        tabs.push_back(kTabChoice);
    }
    // The database tab needs both the groupware type and one of these two library types, so the
    // same record can show different tabs in different libraries.
    if (t == kGroupwareType && (libType == vyxLibTypeVelcorDoc || libType == vyxLibTypeHoldfastMgr))
        tabs.push_back(kTabDatabases);
    if (replicated)
        tabs.push_back(kTabReplica);
    return tabs;
}

// Works out the tabs after a change of type while keeping the order of those already there. Going
// from type 2 (General, Options) to type 4 gives General, Options, Menus, whereas appIntTabs alone
// would put Menus second.
std::vector<UINT> adjustAppIntTabs(const std::vector<UINT>& current, LONG appType, LONG libType, bool replicated)
{
    const std::vector<UINT> wanted = appIntTabs(appType, libType, replicated);
    std::vector<UINT> out;
    // First pass: keep what is still wanted. The replica tab is held back in both passes and added
    // at the end, which keeps it last however many tabs are appended.
    for (UINT tab : current)
        if (tab != kTabReplica && std::find(wanted.begin(), wanted.end(), tab) != wanted.end())
            out.push_back(tab);
    for (UINT tab : wanted)
        if (tab != kTabReplica && std::find(out.begin(), out.end(), tab) == out.end())
            out.push_back(tab);
    if (replicated)
        out.push_back(kTabReplica);
    return out;
}

// Turns a typed list into bare extensions joined by semicolons. For "*.doc;.xls" the first turn
// cuts "*.doc" at the semicolon and drops everything up to the dot, the second does the same with
// ".xls", and the result is "doc;xls".
std::string normaliseExtensions(std::string_view rest)
{
    std::string result;
    while (true) {
        // The separators are tried in order of rank, not of position: a semicolon anywhere in the
        // rest wins over a space, and a space over a comma.
        std::size_t end = rest.find(';');
        if (end == std::string_view::npos)
            end = rest.find(' ');
        if (end == std::string_view::npos)
            end = rest.find(',');
        const bool separated = end != std::string_view::npos;
        std::string_view item = rest.substr(0, separated ? end : rest.size());
        // Cuts after the first dot, so "*.tar.gz" becomes "tar.gz" and an item without a dot stays
        // whole.
        if (const std::size_t dot = item.find('.'); dot != std::string_view::npos)
            item.remove_prefix(dot + 1);
        // Empty items add nothing, so "doc;;xls" gives "doc;xls". While the result is still empty
        // the item is assigned without a leading semicolon.
        if (result.empty())
            result = std::string(item);
        else if (!item.empty())
            result += ";" + std::string(item);
        // A separator in last place ends the loop here, before remove_prefix would leave an empty
        // rest to scan again.
        if (!separated || end + 1 >= rest.size())
            break;
        rest.remove_prefix(end + 1);
    }
    return result;
}

// Steps a value within an inclusive range and jumps to the opposite end when it leaves. In the
// range 1 to 10, a step of 1 from 10 gives 1, and a step of -1 from 1 gives 10. A step larger than
// 1 also lands exactly on the end.
int wrapSpin(int position, int step, int low, int high)
{
    const int next = position + step;
    if (next < low)
        return high;
    if (next > high)
        return low;
    return next;
}

// Packs the chosen radio button into two three-bit fields: the low one at bits 0 to 2, the high
// one at bits 3 to 5. Button 23286 gives 2 with a high field of 1, that is 10. An unknown id
// counts as 23285.
DWORD choiceWordOf(int button)
{
    switch (button) {
    case 23287: return 0;
    case 23288: return 1;
    case 23285: return 2;
    case 23286: return 2 | (1u << 3);
    default: return 2;
    }
}

// The inverse of choiceWordOf for the four values it can produce; bits above the sixth are
// ignored. Any other pair of fields gives 0, which loadOptions takes as a sign to leave the radio
// buttons as they are.
int choiceButtonOf(DWORD w)
{
    const DWORD low = w & 0x7u, high = (w >> 3) & 0x7u;
    if (low == 0 && high == 0)
        return 23287;
    if (low == 1 && high == 0)
        return 23288;
    if (low == 2 && high == 0)
        return 23285;
    if (low == 2 && high == 1)
        return 23286;
    return 0;
}

// Finds the menu entry array for a type and reports its capacity, not the number of entries in
// use. Types 4 to 6 share one layout and type 7 has its own; for other types the result is null
// with a count of 0, so loops over the count do nothing. The pointer leads into the record itself.
AppLinkEntry* menuEntries(AppIntegrationCfg& c, LONG t, std::size_t* count)
{
    if (t >= 4 && t <= 6) {
        *count = kAppIntLinkCount;
        return c.area.linked.links;
    }
    if (t == kMailType) {
        *count = kAppIntManyLinkCount;
        return c.area.many.links;
    }
    *count = 0;
    return nullptr;
}

// Stores an entry in the first slot that is unused or holds the same key, and returns its index,
// or -1 when the array is full and no key matches. The key is lValue1, joined by lValue3 when
// contexts count, so adding the same kind again replaces the old entry.
int putMenuEntry(AppLinkEntry* entries, std::size_t count, const AppLinkEntry& entry, bool withContext)
{
    for (std::size_t i = 0; i < count; ++i) {
        AppLinkEntry& e = entries[i];
        // An empty achText1 marks a free slot. The search stops at the first one, so the entries
        // must stay packed at the front: a match behind a gap would not be reached.
        const bool unused = !e.achText1[0];
        const bool same = !unused && e.lValue1 == entry.lValue1 && (!withContext || e.lValue3 == entry.lValue3);
        if (unused || same) {
            e = entry;
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Closes the gap by moving the later entries down and blanks the last slot. With four slots and at
// equal to 1, slots 2 and 3 move to 1 and 2, and slot 3 is cleared. This keeps the packing that
// putMenuEntry relies on; an index out of range does nothing.
void removeMenuEntry(AppLinkEntry* entries, std::size_t count, std::size_t at)
{
    if (at >= count)
        return;
    std::memmove(&entries[at], &entries[at + 1], (count - at - 1) * sizeof(AppLinkEntry));
    entries[count - 1] = AppLinkEntry{};
}

// Carries the menu entries over when the type changes, because the two layouts keep them in
// different places of the same record. A new type without menu entries leaves the record
// untouched.
void moveMenuEntries(AppIntegrationCfg& c, LONG oldType, LONG newType, LONG mode)
{
    // The source is read from a copy of the whole record, as the old and the new array may overlap
    // in it. The copy lives on the heap because the record is large: its offsets reach past 17,000
    // bytes.
    auto copy = std::make_unique<AppIntegrationCfg>(c);
    std::size_t oldCount = 0, newCount = 0;
    const AppLinkEntry* from = menuEntries(*copy, oldType, &oldCount);
    AppLinkEntry* to = menuEntries(c, newType, &newCount);
    if (!to)
        return;
    // At most kAppIntLinkCount entries travel, whichever array they come from. If the old type had
    // no array, the target is cleared for a new record only; in the other modes its bytes stay.
    if (from)
        std::memcpy(to, from, kAppIntLinkCount * sizeof(AppLinkEntry));
    else if (mode == kModeNew)
        std::memset(to, 0, kAppIntLinkCount * sizeof(AppLinkEntry));
}

// Contexts count from 1, so 8 gives "Mail Items". Anything outside 1 to 10 gives an empty text.
// showMenuEntry compares rows by this text, so the ten must stay distinct.
const char* outlookContextText(LONG context)
{
    static const char* const texts[10] = {"Entire Application", "Explorer Windows", "Item Windows",
                                          "Appointment Items", "Contact Items", "Distribution List Items",
                                          "Journal Items", "Mail Items", "Task Items", "Post Items"};
    return context >= 1 && context <= 10 ? texts[context - 1] : "";
}

// ---- The dialog -----------------------------------------------------------------------

AppIntDialog::AppIntDialog(ClientLib* lib, AppIntegrationCfg* record, LONG mode, std::string sourceName)
    : EditorDialog(appIntTemplate(), lib, reinterpret_cast<DmObj*>(record), mode, std::move(sourceName), kAiSave,
                   kAiClose)
{
}

LONG AppIntDialog::libType() const { return lib_->session.hdr.libType; }

// Fills the controls in an order that matters: combos and lists first, then the tabs for the first
// offered type, then the stored record with its values. Loading earlier would select values in
// combos that are still empty.
bool AppIntDialog::onInitDialog()
{
    // The library stays active through the lookups and the read below. The returned flag goes back
    // to releaseLibrary, which is called before the read result is tested, so the failing path
    // releases it too.
    const bool activated = activateLibrary();
    setTitle(areaString(mode_ == kModeCopy ? 23001 : mode_ == kModeEdit ? 23002 : mode_ == kModeView ? 23003 : 23000));
    // An existing record keeps its name while it is edited; in a copy or a new record the name can
    // be typed.
    enableControl(kAiName, mode_ != kModeEdit);
    plat::Control* types = control(kAiType);
    for (LONG t = kFirstType; t <= kLastType; ++t) {
        // The buffer starts zeroed, so a type for which no display name is written is left out of
        // the combo.
        char name[257] = {};
        vyxcfgutil_apptypeGetDisplayName(name, t);
        if (name[0])
            types->addItem(name, static_cast<DWORD>(t));
    }
    // Spin ranges, choice and menu controls.
    for (const Number& n : kNumbers)
        control(n.spin)->setRange(n.low, n.high);
    for (DWORD kind = 1; kind <= 7; ++kind)
        control(kAiMenuKind)->addItem(areaString(23030 + kind - 1), kind);
    control(kAiMenuKind)->setSelection(0);
    for (LONG ctx = 1; ctx <= 10; ++ctx)
        control(kAiMenuContext)->addItem(outlookContextText(ctx), static_cast<DWORD>(ctx));
    control(kAiMenuContext)->setSelection(0);
    control(kAiMenuFlag)->addItem(areaString(23050), 0);
    control(kAiMenuFlag)->addItem(areaString(23051), 1);
    control(kAiMenuFlag)->setSelection(1);
    for (UINT column : {23020u, 23021u, 23022u, 23023u})
        control(kAiMenuList)->addColumn(areaString(column), 90);
    // Menu configurations of menu kind 1, with their menu texts.
    for (const std::string& name : configurationNames(lib_, vyxDmObjTypeMenuCfg, fieldText(cfg()->hdr.achName2))) {
        // Each configuration is read into an object of its own to learn its kind and its menu
        // text. If the allocation fails, that menu is skipped; otherwise the object is freed at
        // the end of the turn, whether or not the read succeeded.
        DmObj* object = nullptr;
        if (FAILED(vyxdmobj_ObjectAllocInitialize(&object, libType(), vyxDmObjTypeMenuCfg, nullptr)))
            continue;
        // The name must be in the header before the call below, as it is what tells the read which
        // configuration is meant.
        putField(object->hdr.achName, name);
        if (SUCCEEDED(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(object, lib_, {}, 0))) {
            const auto* menu = reinterpret_cast<const MenuCfg*>(object);
            if (menu->lValue == 1)
                menus_.emplace_back(name, fieldText(menu->achName));
        }
        vyxdmobj_ObjectAllocFree(&object);
    }
    for (const auto& m : menus_)
        control(kAiMenuName)->addItem(m.first);
    control(kAiMenuName)->setSelection(0);
    menuChosen();
    setChecked(kAiChoice0, 1);
    for (DWORD kind = 1; kind <= 7; ++kind)
        control(kAiCommandKind)->addItem(areaString(23200 + kind - 1), kind);
    control(kAiCommandKind)->setSelection(0);
    control(kAiCommandName)->setTextLimit(64);
    control(kAiCommands)->addColumn(areaString(23310), 160);
    control(kAiCommands)->addColumn(areaString(23311), 320);
    // Both calls must come before switchType, which reaches the item-kind lists through
    // adjustItemKinds and the enabling rules through showTab.
    prepareItemKinds();
    prepareDbMaps();
    vyxcfgutil_editLimitNameLengthByLibraryType(control(kAiName)->handle(), libType());
    control(kAiDescription)->setTextLimit(kDescriptionLimit);
    types->setSelection(0);
    switchType(static_cast<LONG>(selectedData(kAiType, kFirstType)));
    bool read = true;
    if (mode_ != kModeNew)
        read = SUCCEEDED(vyxcfgutil_cfgobjRetrieveCfg(record_, lib_, handle()));
    releaseLibrary(activated);
    // Without a readable record the dialog closes as cancelled. The return comes before any field
    // is filled from the record.
    if (!read) {
        endDialog(plat::IDCANCEL);
        return true;
    }
    if (mode_ != kModeNew) {
        const AppIntegrationCfg& c = *cfg();
        setItemText(kAiName, fieldText(c.hdr.achName));
        setItemText(kAiDescription, fieldText(c.achDescription));
        // The type occupies the low four bits of dwType; the bits above it are kept apart and
        // survive a save.
        selectByData(kAiType, c.dwType & 0xFu);
        const LONG stored = static_cast<LONG>(c.dwType & 0xFu);
        // The type is set directly here. Going through switchType would treat the stored type as a
        // change made by the user and move the menu entries of the record just read. The load
        // calls below all branch on type_, so it must be set before them.
        type_ = stored;
        setTabs(appIntTabs(stored, libType(), (c.hdr.dwFlags & kDmObjFlagStored) != 0));
        setItemText(kAiSource, fieldText(c.cfg.achReplicatedFrom));
        setItemText(kAiTime, replicaTimeText(c.cfg.lReplicatedTime));
        loadOptions();
        loadMenus();
        loadCommands();
        // Must precede loadItemKinds: it creates the columns and fills the combos from which the
        // row texts are taken.
        adjustItemKinds();
        loadItemKinds();
        loadDbMappings();
    }
    // The type decides the layout of the record, so it can be changed only while a new record or a
    // copy is being made.
    enableControl(kAiType, mode_ == kModeNew || mode_ == kModeCopy);
    showTab(true);
    return true;
}

// Rebuilds the tab control and keeps the selected tab if the new set still has it; otherwise the
// first one is selected. The selection must be read before the items are cleared.
void AppIntDialog::setTabs(const std::vector<UINT>& tabs)
{
    plat::Control* c = control(kAiTabs);
    const DWORD current = selectedData(kAiTabs, 0);
    c->clearItems();
    for (UINT tab : tabs)
        c->addItem(areaString(tab), tab);
    const int at = c->findItemData(current);
    c->setSelection(at >= 0 ? at : 0);
    // No tab position equals -1, so the next showTab repaints even if the position has not
    // changed.
    shownTab_ = -1;
}

// Brings tabs, columns, record and combos over to another type. The steps hang together through
// type_: some need the new value and the menu move needs the old one, so their order must be kept.
void AppIntDialog::switchType(LONG t)
{
    // Selecting the same type again must not rebuild the tabs or move the menu entries onto
    // themselves.
    if (t == type_)
        return;
    const bool replicated = (cfg()->hdr.dwFlags & kDmObjFlagStored) != 0;
    std::vector<UINT> current;
    for (int i = 0; i < control(kAiTabs)->itemCount(); ++i)
        current.push_back(control(kAiTabs)->itemData(i));
    setTabs(adjustAppIntTabs(current, t, libType(), replicated));
    control(kAiMenuList)->clearItems();
    const LONG old = type_;
    // adjustMenuColumns reads type_, so the new value is lent to it for one call. The old value is
    // then restored, because moveMenuEntries needs it as its source.
    type_ = t;
    adjustMenuColumns();
    type_ = old;
    // A negative type_ means that no type has been in force yet, as on the first call from
    // onInitDialog; there is nothing to move then.
    if (type_ >= 0)
        moveMenuEntries(*cfg(), type_, t, mode_);
    type_ = t;
    fillChoices();
    adjustItemKinds();
    // A number never stored shows, and is saved as, the bottom of its range.
    for (const Number& n : kNumbers)
        if (n.type == t && itemText(n.edit).empty()) {
            const LONG value = static_cast<LONG>(word(*cfg(), n.offset));
            control(n.spin)->setValue(value ? value : 1);
            setItemText(n.edit, std::to_string(value ? value : 1));
        }
    showTab(true);
}

// Fills the two choice combos of the current type from the string table and the record. The first
// offers the values 3 to 7, the second just the value 0.
void AppIntDialog::fillChoices()
{
    const Choices* ch = choicesOf(type_);
    if (!ch)
        return;
    plat::Control* first = control(ch->first);
    plat::Control* second = control(ch->second);
    // Once both combos have items they are left alone. showTab calls this whenever the Options tab
    // is shown, and refilling would throw away a choice not yet written to the record.
    if (first->itemCount() > 0 && second->itemCount() > 0)
        return;
    first->clearItems();
    second->clearItems();
    for (DWORD v = 3; v <= 7; ++v)
        first->addItem(areaString(23030 + v - 1), v);
    second->addItem(areaString(23050), 0);
    // Zero counts as never stored: the first combo then shows value 4 and the second value 0,
    // whatever the second double word holds.
    const LONG stored = static_cast<LONG>(word(*cfg(), ch->firstOffset));
    selectByData(ch->first, stored ? static_cast<DWORD>(stored) : 4u);
    selectByData(ch->second, stored ? word(*cfg(), ch->secondOffset) : 0u);
    if (second->selection() < 0)
        second->setSelection(0);
}

// Shows the controls of the selected tab: everything in the range is hidden, then the id runs of
// the tab and type are revealed. Unless forced, it returns when the selected position is already
// on show.
void AppIntDialog::showTab(bool force)
{
    const int at = control(kAiTabs)->selection();
    if (!force && at == shownTab_)
        return;
    shownTab_ = at;
    // This range covers the controls of all tabs but not the name, type and description fields,
    // whose ids must stay outside it to remain visible.
    showRange(23020, 23359, false);
    switch (selectedData(kAiTabs, kTabGeneral)) {
    case kTabGeneral: {
        const Range r = firstTabRange(type_);
        showRange(r.first, r.last, true);
        if (type_ == 7)
            showRange(23070, 23074, false);
        // For type 6 this box is fixed: it is checked and locked each time the tab is shown, so
        // bit 2 of the word at 516 is set when the options are next saved.
        if (type_ == 6) {
            setChecked(23065, 1);
            enableControl(23065, false);
        }
        break;
    }
    case kTabOptions: {
        const Range r = secondTabRange(type_);
        showRange(r.first, r.last, true);
        fillChoices();
        break;
    }
    case kTabMenus:
        // Types with menu entries get the entry list, with the context controls added for the mail
        // type. The groupware type gets its command list on the same tab instead.
        if (type_ != kGroupwareType) {
            showRange(23170, 23181, true);
            showRange(23210, 23212, type_ == kMailType);
        } else {
            showRange(23225, 23234, true);
        }
        break;
    case kTabChoice:
        showRange(23285, 23289, true);
        showRange(23290, 23291, type_ == kMailType);
        showRange(23295, 23296, type_ == kGroupwareType);
        break;
    case kTabItemKinds:
        showRange(23240, 23264, true);
        showRange(23270, 23271, type_ == kMailType);
        showRange(23275, 23281, type_ == kGroupwareType);
        break;
    case kTabDatabases: showDbPage(); break;
    case kTabReplica: showRange(23300, 23304, true); break;
    default: break;
    }
    applyRules();
    if (mode_ == kModeView) {
        // This must follow applyRules, so that nothing it might enable stays open in view mode.
        // The tabs are enabled last, as the pages still have to be turned.
        disableRange(23002, 23359, {kAiClose});
        enableControl(plat::IDOK, false);
        enableControl(kAiTabs, true);
    }
}

// Recomputes which controls are enabled from the current check states. It changes no values: a box
// that gets disabled keeps its check, and saveOptions still stores it. The controls of other types
// are handled too, which does no harm while they are hidden.
void AppIntDialog::applyRules()
{
    if (mode_ == kModeView)
        return;
    enableControl(23021, isChecked(23020) != 1);
    // Box 23030 blocks the four ids after it, that is the box 23031 and the number with its label
    // and spin. Boxes 23035 and 23036 stay free.
    const bool lead3 = isChecked(23030) == 1;
    for (int id = 23031; id <= 23034; ++id)
        enableControl(id, !lead3);
    // Works by position: for 23040 the ids 23041 to 23044 are a box, a label, a text box and a
    // spin. New controls inserted between these ids would be switched along with them.
    for (int lead : kLeadBoxes) {
        const bool on = isChecked(lead) == 1;
        for (int id = lead + 1; id <= lead + 4; ++id)
            enableControl(id, !on);
    }
    // The list stays readable in its disabled text box, and its text is still saved while the box
    // is off.
    for (const Extensions& e : kExtensions)
        enableControl(e.edit, isChecked(e.box) == 1);
    enableControl(23101, isChecked(23100) == 1);
    if (type_ == 6)
        enableControl(23065, false);
    itemKindRules();
    dbRules();
}

// Copies the option fields of the current type from the record into the controls. Controls of
// other types are not touched, and type_ must already match the layout of the record.
void AppIntDialog::loadOptions()
{
    AppIntegrationCfg& c = *cfg();
    for (const Box& b : kBoxes)
        if (b.type == type_) {
            const bool set = (word(c, b.offset) >> b.bit) & 1u;
            setChecked(b.id, b.inverted ? !set : set);
        }
    for (const Number& n : kNumbers)
        if (n.type == type_) {
            const LONG value = static_cast<LONG>(word(c, n.offset));
            control(n.spin)->setValue(value ? value : 1);
            setItemText(n.edit, std::to_string(value ? value : 1));
        }
    for (const Extensions& e : kExtensions)
        if (e.type == type_)
            setItemText(e.edit, fieldText(text(c, e.offset), 257));
    if (type_ == kGroupwareType)
        setItemText(23101, fieldText(text(c, 7076), 257));
    if (const Choices* ch = choicesOf(type_)) {
        const DWORD first = word(c, ch->firstOffset);
        selectByData(ch->first, first ? first : 4u);
        selectByData(ch->second, first ? word(c, ch->secondOffset) : 0u);
    }
    if (const std::size_t at = choiceWordOffset(type_)) {
        if (const int button = choiceButtonOf(word(c, at)))
            for (int id = kAiChoice0; id <= kAiChoice0 + 3; ++id)
                setChecked(id, id == button);
    }
    // The check states have just changed, so the controls that depend on them must be brought into
    // line.
    applyRules();
}

// Writes the option controls of the current type into the record in memory; nothing reaches the
// library until store. It is also run when the first choice combo changes.
void AppIntDialog::saveOptions()
{
    AppIntegrationCfg& c = *cfg();
    for (const Box& b : kBoxes)
        if (b.type == type_) {
            const bool checked = isChecked(b.id) == 1;
            const bool set = b.inverted ? !checked : checked;
            // Only the bit of this box changes. Other boxes share the same double word, so
            // assigning it as a whole would lose their bits.
            word(c, b.offset) = set ? word(c, b.offset) | (1u << b.bit) : word(c, b.offset) & ~(1u << b.bit);
        }
    for (const Number& n : kNumbers)
        if (n.type == type_)
            word(c, n.offset) = static_cast<DWORD>(std::atoi(itemText(n.edit).substr(0, 100).c_str()));
    for (const Extensions& e : kExtensions)
        if (e.type == type_) {
            // The cut to 256 characters leaves room for the terminator in the 257-byte field.
            std::string list = itemText(e.edit).substr(0, 256);
            // Reads the switch bit from the record, not from the box, so the loop over kBoxes must
            // have run first. With the switch off, the text is stored as typed.
            if ((word(c, e.boxOffset) >> 3) & 1u)
                list = normaliseExtensions(list);
            putField(text(c, e.offset), 257, list);
        }
    // The text is written only while its box is checked; otherwise the record keeps the text it
    // had.
    if (type_ == kGroupwareType && isChecked(23100) == 1)
        putField(text(c, 7076), 257, itemText(23101));
    if (const Choices* ch = choicesOf(type_)) {
        word(c, ch->firstOffset) = selectedData(ch->first, 4);
        word(c, ch->secondOffset) = selectedData(ch->second, 0);
    }
    if (const std::size_t at = choiceWordOffset(type_)) {
        // If none of the four buttons is checked, the first one counts as chosen. The result
        // replaces the whole double word, including bits outside the two fields.
        int button = kAiChoice0;
        for (int id : {23287, 23288, 23285, 23286})
            if (isChecked(id) == 1) {
                button = id;
                break;
            }
        word(c, at) = choiceWordOf(button);
    }
}

// Refills the menu list from the record. The columns are settled first, since showMenuEntry places
// its texts by the layout of the current type. Slots with an empty achText1 are unused and
// skipped.
void AppIntDialog::loadMenus()
{
    std::size_t count = 0;
    AppLinkEntry* entries = menuEntries(*cfg(), type_, &count);
    plat::Control* list = control(kAiMenuList);
    adjustMenuColumns();
    list->clearItems();
    for (std::size_t i = 0; i < count; ++i)
        if (entries[i].achText1[0])
            showMenuEntry(entries[i]);
}

// The mail type has a context column in second place, the other types do not. Columns are rebuilt
// only when the layout differs.
void AppIntDialog::adjustMenuColumns()
{
    plat::Control* list = control(kAiMenuList);
    const bool mail = type_ == kMailType;
    // The column count is the sole record of the layout in force: five columns mean that the
    // context is shown. A further column in either layout would break this test.
    const bool hasContext = list->columnCount() == 5;
    if (mail == hasContext)
        return;
    list->clearColumns();
    if (mail)
        for (UINT column : {23020u, 23024u, 23021u, 23022u, 23023u})
            list->addColumn(areaString(column), 90);
    else
        for (UINT column : {23020u, 23021u, 23022u, 23023u})
            list->addColumn(areaString(column), 90);
}

// ---- The groupware command list ------------------------------------------------------

void AppIntDialog::loadCommands()
{
    // The list is emptied for any type, but filled for the groupware type alone. Entries with a
    // kind of 0 are passed on too and dropped in showCommand.
    plat::Control* list = control(kAiCommands);
    list->clearItems();
    if (type_ != kGroupwareType)
        return;
    for (const AppIntSettingsC& e : cfg()->area.settings.settingsC)
        showCommand(e.dwFlags & 0xFu, fieldText(e.achName), -1);
    commandButtons();
}

// Adds a command or renames the one of the same kind, so the list has at most one row for each
// kind. Kind 0 marks an unused entry and is ignored. A position of -1 is passed on by both callers
// to add at the end.
void AppIntDialog::showCommand(DWORD kind, const std::string& name, int position)
{
    if (kind == 0)
        return;
    plat::Control* list = control(kAiCommands);
    const std::string kindText = areaString(23200 + kind - 1);
    int row = list->findItemData(kind);
    if (row < 0)
        row = list->insertItem(position, kindText, kind);
    // Without a name the text of the kind is shown instead. saveCommands reads this cell, so that
    // text is then stored as the name.
    list->setItemText(row, 1, name.empty() ? kindText : name);
}

// Up needs a row above the selected one and Down a row below it; with no selection, at is -1 and
// all three buttons are off. It has to be called after each change to the list or its selection.
void AppIntDialog::commandButtons()
{
    if (mode_ == kModeView)
        return;
    const plat::Control* list = control(kAiCommands);
    const int at = list->selection();
    enableControl(kAiCommandRemove, at >= 0);
    enableControl(kAiCommandUp, at > 0);
    enableControl(kAiCommandDown, at >= 0 && at + 1 < list->itemCount());
}

// Moves the selected command one place by deleting and inserting its row. A move past either end,
// or one without a selection, does nothing.
void AppIntDialog::moveCommand(int by)
{
    plat::Control* list = control(kAiCommands);
    const int at = list->selection();
    const int to = at + by;
    if (at < 0 || to < 0 || to >= list->itemCount())
        return;
    const DWORD kind = list->itemData(at);
    const std::string kindText = list->itemText(at), name = list->itemText(at, 1);
    // The index needs no correction after the deletion. With rows A, B, C and A moved down, to is
    // 1; B and C remain, and inserting at 1 gives B, A, C. The texts must be read before the row
    // is deleted.
    list->deleteItem(at);
    const int row = list->insertItem(to, kindText, kind);
    list->setItemText(row, 1, name);
    list->setSelection(row);
    commandButtons();
}

// The list on screen is the working copy of the commands: their order and names reach the record
// only here, unlike the menu entries, which are written when they are added.
void AppIntDialog::saveCommands()
{
    // This test protects the other layouts. For the mail type the double word at 7336 is the
    // choice word, which the clearing below would wipe.
    if (type_ != kGroupwareType)
        return;
    AppIntegrationCfg& c = *cfg();
    // The four bytes before the entries go with them, as the add-in reads them.
    std::memset(reinterpret_cast<BYTE*>(&c) + 7336, 0, 508);
    const plat::Control* list = control(kAiCommands);
    // The area was cleared, so slots after the last row read as kind 0 and are skipped on the next
    // load. Rows beyond the capacity of the array are not stored.
    for (int row = 0; row < list->itemCount() && row < static_cast<int>(kAppIntSettingsCCount); ++row) {
        AppIntSettingsC& e = c.area.settings.settingsC[row];
        e.dwFlags = list->itemData(row) & 0xFu;
        putField(e.achName, list->itemText(row, 1));
    }
}

// Shows one entry in the list, replacing the row with the same kind, and for the mail type the
// same context. This mirrors the key used by putMenuEntry, so an entry replaced in the record is
// replaced on screen as well.
void AppIntDialog::showMenuEntry(const AppLinkEntry& e)
{
    plat::Control* list = control(kAiMenuList);
    const bool mail = type_ == kMailType;
    const std::string kind = areaString(23030 + static_cast<UINT>(e.lValue1) - 1);
    int row = -1;
    for (int r = 0; r < list->itemCount() && row < 0; ++r)
        if (equalNoCase(list->itemText(r), kind) && (!mail || list->itemText(r, 1) == outlookContextText(e.lValue3)))
            row = r;
    if (row < 0)
        row = list->addItem(kind);
    // The running column number lets the mail type insert its context while the later cells simply
    // move one to the right.
    int column = 1;
    if (mail)
        list->setItemText(row, column++, outlookContextText(e.lValue3));
    list->setItemText(row, column++, fieldText(e.achText1));
    list->setItemText(row, column++, e.lValue2 == 0 ? areaString(23050) : e.lValue2 == 1 ? areaString(23051) : "");
    list->setItemText(row, column, fieldText(e.achText2));
}

// Builds an entry from the controls and writes it straight into the record; the list is updated
// only if a slot was found. When the array is full and no entry has the same key, nothing changes.
void AppIntDialog::addMenuEntry()
{
    std::size_t count = 0;
    AppLinkEntry* entries = menuEntries(*cfg(), type_, &count);
    if (!entries)
        return;
    AppLinkEntry e{};
    e.lValue1 = static_cast<LONG>(selectedData(kAiMenuKind, 1));
    putField(e.achText2, itemText(kAiMenuLabel));
    putField(e.achText1, selectedText(kAiMenuName));
    e.lValue2 = static_cast<LONG>(selectedData(kAiMenuFlag, 1));
    if (type_ == kMailType)
        e.lValue3 = static_cast<LONG>(selectedData(kAiMenuContext, 1));
    if (!e.achText1[0])
        return;   // no menu configuration to name
    if (putMenuEntry(entries, count, e, type_ == kMailType) >= 0)
        showMenuEntry(e);
}

// Removes the selected rows from the list and the record. A row number serves directly as the slot
// index, so list and array must be in the same order and without gaps.
void AppIntDialog::removeMenuEntries()
{
    std::size_t count = 0;
    AppLinkEntry* entries = menuEntries(*cfg(), type_, &count);
    plat::Control* list = control(kAiMenuList);
    std::vector<int> rows = list->selectedItems();
    // Highest row first: each deletion shifts the rows after it, and the numbers still to be
    // handled must stay valid.
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows) {
        if (entries && row >= 0 && static_cast<std::size_t>(row) < count)
            removeMenuEntry(entries, count, static_cast<std::size_t>(row));
        list->deleteItem(row);
    }
}

// Proposes the menu text of the chosen configuration as the label, replacing what was typed. If
// the name is not in menus_, the label is emptied.
void AppIntDialog::menuChosen()
{
    const std::string chosen = selectedText(kAiMenuName);
    std::string label;
    for (const auto& m : menus_)
        if (equalNoCase(m.first, chosen)) {
            label = m.second;
            break;
        }
    setItemText(kAiMenuLabel, label);
}

// Reacts to changes in the controls. The tests are independent rather than a chain, so one event
// can pass through several of them, and each event is handed to the base class at the end.
void AppIntDialog::onEvent(const plat::ControlEvent& e)
{
    if (e.controlId == kAiTabs && e.kind == plat::ControlEvent::kSelectionChanged)
        showTab(false);
    if (e.controlId == kAiType && e.kind == plat::ControlEvent::kSelectionChanged)
        switchType(static_cast<LONG>(selectedData(kAiType, kFirstType)));
    if (e.controlId == kAiMenuName && e.kind == plat::ControlEvent::kSelectionChanged)
        menuChosen();
    if (e.kind == plat::ControlEvent::kSelectionChanged &&
        (e.controlId == kIkMode || e.controlId == kIkVariant || e.controlId == kIkPlaceholderMode ||
         e.controlId == kIkLinks))
        itemKindRules();
    // The groupware kind can be typed, so it is examined when the field is left; the mail kind
    // comes from a fixed list and is examined at once.
    if ((e.controlId == kIkMailKind && e.kind == plat::ControlEvent::kSelectionChanged) ||
        (e.controlId == kIkKindName && e.kind == plat::ControlEvent::kFocusLost))
        itemKindChosen();
    if (e.controlId == kAiMenuList && e.kind == plat::ControlEvent::kSelectionChanged && e.on) {
        std::size_t count = 0;
        const AppLinkEntry* entries = menuEntries(*cfg(), type_, &count);
        if (entries && e.item >= 0 && static_cast<std::size_t>(e.item) < count) {
            const AppLinkEntry& m = entries[e.item];
            selectByData(kAiMenuKind, static_cast<DWORD>(m.lValue1));
            setItemText(kAiMenuLabel, fieldText(m.achText2));
            plat::Control* names = control(kAiMenuName);
            const std::string menu = fieldText(m.achText1);
            // The stored name is compared with the beginning of each item, ignoring case, and the
            // first hit is selected.
            for (int i = 0; i < names->itemCount(); ++i)
                if (names->itemText(i).size() >= menu.size() && equalNoCase(names->itemText(i).substr(0, menu.size()), menu)) {
                    names->setSelection(i);
                    break;
                }
            selectByData(kAiMenuFlag, static_cast<DWORD>(m.lValue2));
            if (type_ == kMailType)
                selectByData(kAiMenuContext, static_cast<DWORD>(m.lValue3));
        }
    }
    if (e.controlId == kIkList && e.kind == plat::ControlEvent::kSelectionChanged && e.on &&
        type_ == kGroupwareType) {
        // Loads the selected item kind back into the controls, for the groupware type only. The
        // entry is looked up by its name, not by its row number.
        std::size_t count = 0;
        const AppIntSettingsA* entries = itemKindEntries(&count);
        const int at = findItemKindEntry(entries, count, 0, control(kIkList)->itemText(e.item), true);
        if (at >= 0) {
            const AppIntSettingsA& k = entries[at];
            // The settings are packed into one double word. For 0x4A31 the kind is 1 (bits 0 to
            // 3), the variant 3 (from bit 4), the name mode 2 (from bit 8), the saving value 1
            // (from bit 11) and the filing mode 2 (from bit 13).
            const DWORD w = k.dwFlags;
            // The name has to be in place before itemKindChosen, which adds or removes the variant
            // 0 according to it. The variant can be selected only after that.
            setItemText(kIkKindName, fieldText(k.achText1));
            itemKindChosen();
            selectByData(kIkSave, (w >> 11) & 0x3u);
            selectByData(kIkMode, (w >> 13) & 0x7u);
            selectByData(kIkVariant, (w >> 4) & 0xFu);
            selectByData(kIkPlaceholderMode, (w >> 8) & 0x7u);
            setItemText(kIkPlaceholder, fieldText(k.achText3));
            setChecked(kIkCheck16, (w >> 16) & 1u);
            setChecked(kIkCheck18, (w >> 18) & 1u);
            setChecked(kIkUseTemplate, (w >> 17) & 1u);
            plat::Control* templates = control(kIkTemplate);
            const std::string name = fieldText(k.achText4);
            for (int i = 0; i < templates->itemCount() && !name.empty(); ++i)
                if (templates->itemText(i).rfind(name, 0) == 0) {
                    templates->setSelection(i);
                    break;
                }
            selectByData(kIkLinks, (w >> 19) & 0x3u);
            selectByData(kIkLinkMode, (w >> 21) & 0x3u);
            selectByData(kIkVersions, (w >> 23) & 0x3u);
            selectByData(kIkFurther, k.dwFlags2 & 0x3u);
            setItemText(kIkText, fieldText(k.achText2));
            itemKindRules();
            const std::string kept = fieldText(k.achText3);
            if (((w >> 8) & 0x7u) == 2)
                setItemText(kIkPlaceholder, kept);
        }
    }
    if (e.controlId == kDbPages && e.kind == plat::ControlEvent::kSelectionChanged)
        showDbPage();
    if (e.controlId == kDbList && e.kind == plat::ControlEvent::kSelectionChanged && e.on)
        selectDbRow(e.item);
    if (e.kind == plat::ControlEvent::kSelectionChanged && (e.controlId == kDbChoiceC || e.controlId == kDbMode))
        dbRules();
    if (e.controlId == kAiCommands && e.kind == plat::ControlEvent::kSelectionChanged) {
        const plat::Control* list = control(kAiCommands);
        if (const int at = list->selection(); at >= 0) {
            selectByData(kAiCommandKind, list->itemData(at));
            setItemText(kAiCommandName, list->itemText(at, 1));
        }
        commandButtons();
    }
    if (e.kind == plat::ControlEvent::kClicked) {
        // The two states are set explicitly, so exactly one of the pair is checked before the
        // rules read them.
        if (e.controlId == kDbKind0 || e.controlId == kDbKind1) {
            setChecked(kDbKind0, e.controlId == kDbKind0);
            setChecked(kDbKind1, e.controlId == kDbKind1);
        }
        if (e.controlId >= kAiChoice0 && e.controlId <= kAiChoice0 + 3)
            for (int id = kAiChoice0; id <= kAiChoice0 + 3; ++id)
                setChecked(id, id == e.controlId);
        applyRules();
    }
    // Copies the spin value into its text box, which is the control that gets saved.
    if (e.kind == plat::ControlEvent::kValueChanged)
        for (const Number& n : kNumbers)
            if (e.controlId == n.spin)
                setItemText(n.edit, std::to_string(control(n.spin)->value()));
    // Writes the options into the record in memory as soon as the first choice changes, so a later
    // reload of the combos from the record finds the current value.
    if (e.kind == plat::ControlEvent::kSelectionChanged)
        if (const Choices* ch = choicesOf(type_); ch && e.controlId == ch->first)
            saveOptions();
    plat::Dialog::onEvent(e);
}

// Carries out the buttons. In view mode the listed buttons that change data do nothing. The first
// test covers the command buttons as one id run, so their ids must stay consecutive from Add to
// Down.
void AppIntDialog::onCommand(UINT id)
{
    if (mode_ == kModeView && ((id >= kAiCommandAdd && id <= kAiCommandDown) || id == kIkAdd || id == kIkRemove))
        return;
    if (mode_ == kModeView && (id == kDbAdd || id == kDbRemove))
        return;
    if (id == kDbAdd) {
        addDbMapping();
        return;
    }
    if (id == kDbRemove) {
        removeDbMappings();
        return;
    }
    if (id == kIkAdd) {
        addItemKind();
        return;
    }
    if (id == kIkPlaceholderPick) {
        // For the groupware type the kind is the position of the name in the combo plus one, so
        // the second listed name gives 2. A name that is not listed gives kTypedKindName.
        DWORD kind = selectedData(kIkMailKind, 0);
        if (type_ == kGroupwareType) {
            const std::vector<std::string> names = groupwareKindNames();
            kind = kTypedKindName;
            for (std::size_t i = 0; i < names.size(); ++i)
                if (equalNoCase(names[i], itemText(kIkKindName)))
                    kind = static_cast<DWORD>(i + 1);
        }
        const std::string name = pickPropertyName(handle(), type_ == kGroupwareType, kind);
        // The placeholder goes through the clipboard into the name text.
        if (!name.empty() && plat::setClipboardText(placeholderOf(name)))
            if (const auto pasted = plat::clipboardText())
                setItemText(kIkPlaceholder, itemText(kIkPlaceholder) + *pasted);
        return;
    }
    if (id == kIkRemove) {
        removeItemKinds();
        return;
    }
    if (id == kAiCommandAdd) {
        // Add doubles as rename: if the kind is already listed, showCommand changes the name in
        // its row.
        showCommand(selectedData(kAiCommandKind, 1), trimmed(itemText(kAiCommandName)), -1);
        commandButtons();
    } else if (id == kAiCommandRemove) {
        control(kAiCommands)->deleteItem(control(kAiCommands)->selection());
        commandButtons();
    } else if (id == kAiCommandUp || id == kAiCommandDown) {
        moveCommand(id == kAiCommandUp ? -1 : 1);
    } else if (id == kAiMenuAdd && mode_ != kModeView)
        addMenuEntry();
    else if (id == kAiMenuRemove && mode_ != kModeView)
        removeMenuEntries();
    else
        EditorDialog::onCommand(id);
}

// Gathers what is still only in the controls and stores the record. Menu entries, item kinds and
// database mappings are absent here because their Add and Remove buttons have already changed the
// record in memory.
bool AppIntDialog::save()
{
    if (mode_ == kModeView)
        return true;
    AppIntegrationCfg& c = *cfg();
    if (!takeName(kAiName))
        return false;
    putField(c.achDescription, itemText(kAiDescription));
    // Replaces the low four bits only. The rest of dwType goes back as it was read.
    c.dwType = (c.dwType & ~0xFu) | (selectedData(kAiType, kFirstType) & 0xFu);
    saveOptions();
    saveCommands();
    return store();
}


// ---- Item-kind save settings ------------------------------------------------------------

namespace {

// The fixed items of one combo. The first pair is the one preselected by offer, so the order is
// not just a matter of display.
struct Offered {
    int combo;
    std::vector<std::pair<DWORD, UINT>> values;   // value, text
};
// Each list starts with the value 1, which is therefore the preselected one. The values are what
// the record stores, while the second numbers are string ids and can change without affecting
// stored data.
const std::vector<Offered>& offeredChoices()
{
    static const std::vector<Offered> offered = {
        {kIkSave, {{1, 23070}, {2, 23071}, {0, 23072}}},
        {kIkMode, {{1, 23070}, {2, 23080}, {0, 23081}, {3, 23082}, {4, 23083}}},
        {kIkPlaceholderMode, {{1, 23070}, {0, 23090}, {2, 23091}}},
        {kIkLinks, {{1, 23070}, {2, 23071}, {0, 23072}}},
        {kIkLinkMode, {{1, 23070}, {0, 23095}, {2, 23096}, {3, 23097}}},
        {kIkVersions, {{1, 23070}, {0, 23073}, {2, 23074}}},
    };
    return offered;
}

// Replaces the items of a combo and selects the first. Any earlier selection is lost, so stored
// values must be selected afterwards.
void offer(plat::Control* combo, const std::vector<std::pair<DWORD, UINT>>& values)
{
    combo->clearItems();
    for (auto [value, textId] : values)
        combo->addItem(areaString(textId), value);
    combo->setSelection(0);
}

// The text a combo shows for a value; empty when it offers none.
std::string textOf(const plat::Control* combo, DWORD value)
{
    const int at = combo->findItemData(value);
    return at >= 0 ? combo->itemText(at) : std::string();
}

constexpr UINT kItemKindFull = 23383, kMappingFull = 23384, kFullCaption = 23380;

} // namespace

// One-time setup of the combos whose items do not depend on the type; adjustItemKinds fills the
// others.
void AppIntDialog::prepareItemKinds()
{
    for (const Offered& o : offeredChoices())
        offer(control(o.combo), o.values);
    control(kIkPlaceholder)->setTextLimit(256);
    control(kIkText)->setTextLimit(256);
    plat::Control* templates = control(kIkTemplate);
    for (const std::string& name :
         configurationNames(lib_, vyxDmObjTypeDocTemplateCfg, fieldText(cfg()->hdr.achName2)))
        templates->addItem(name);
    templates->setSelection(0);
}

// Rebuilds the item-kind list and the combos that depend on the type. All rows are dropped, so a
// caller that wants the stored entries shown must run loadItemKinds afterwards.
void AppIntDialog::adjustItemKinds()
{
    plat::Control* list = control(kIkList);
    list->clearColumns();
    list->clearItems();
    // The column count must match the cells of showItemKindRow: the kind plus ten cells gives 11
    // columns up to 23140, and the groupware type adds two for 13.
    const UINT last = type_ == kGroupwareType ? 23142 : 23140;
    // The width is estimated from the heading: seven units for each character plus 16, so ten
    // characters give 86.
    for (UINT column = 23130; column <= last; ++column)
        list->addColumn(areaString(column), static_cast<int>(areaString(column).size()) * 7 + 16);
    if (type_ == kMailType) {
        std::vector<std::pair<DWORD, UINT>> kinds;
        for (DWORD k = 1; k <= 7; ++k)
            kinds.emplace_back(k, 23180 + k - 1);
        offer(control(kIkMailKind), kinds);
        control(kIkVariant)->clearItems();
        itemKindChosen();
    } else if (type_ == kGroupwareType) {
        std::vector<std::pair<DWORD, UINT>> kinds;
        for (DWORD k = 1; k <= 4; ++k)
            kinds.emplace_back(k, 23100 + k - 1);
        offer(control(kIkKindName), kinds);
        // The variant 2 is not offered, and the values 3 to 11 take the string ids 23112 to 23120.
        std::vector<std::pair<DWORD, UINT>> variants{{1, 23070}, {0, 23110}};
        for (DWORD v = 3; v <= 11; ++v)
            variants.emplace_back(v, 23112 + v - 3);
        offer(control(kIkVariant), variants);
        offer(control(kIkFurther), {{1, 23070}, {2, 23075}, {0, 23076}});
    }
    itemKindRules();
}

// Finds the item-kind array of the current type with its capacity, or null and 0 for types without
// one. Both layouts use the same entry type, so the code working on the entries can be shared.
AppIntSettingsA* AppIntDialog::itemKindEntries(std::size_t* count)
{
    if (type_ == kMailType) {
        *count = kAppIntSettingsBCount;
        return cfg()->area.many.settings;
    }
    if (type_ == kGroupwareType) {
        *count = kAppIntSettingsACount;
        return cfg()->area.settings.settingsA;
    }
    *count = 0;
    return nullptr;
}

// Returns the listed names in combo order. The order carries meaning: a name's position plus one
// is its kind number.
std::vector<std::string> AppIntDialog::groupwareKindNames() const
{
    std::vector<std::string> names;
    const plat::Control* kinds = control(kIkKindName);
    for (int i = 0; i < kinds->itemCount(); ++i)
        names.push_back(kinds->itemText(i));
    return names;
}

// Adapts the variants to the chosen kind. For the mail type the list is rebuilt with the variants
// allowed for that kind; for the groupware type only the variant 0 comes and goes.
void AppIntDialog::itemKindChosen()
{
    plat::Control* variants = control(kIkVariant);
    if (type_ == kMailType) {
        DWORD selected = 0;
        variants->clearItems();
        for (DWORD v : mailVariants(selectedData(kIkMailKind, 0), &selected))
            variants->addItem(areaString(v == 0 ? 23196 : 23190 + v - 1), v);
        variants->setSelection(variants->findItemData(selected));
    } else if (type_ == kGroupwareType) {
        const std::string typed = itemText(kIkKindName);
        bool listed = false;
        for (const std::string& n : groupwareKindNames())
            listed = listed || equalNoCase(n, typed);
        // Variant 0 is available for the listed kinds alone. A typed name loses it and the first
        // remaining variant is selected; going back to a listed name puts it at the top again.
        // Testing for its presence keeps it from being added twice.
        const int zero = variants->findItemData(0);
        if (!listed && zero >= 0) {
            variants->deleteItem(zero);
            variants->setSelection(0);
        } else if (listed && zero < 0) {
            variants->insertItem(0, areaString(23110), 0);
        }
    }
    itemKindRules();
}

// Enables the item-kind controls according to the filing, variant, name and attachment choices.
// Unlike a pure enabling pass, it can also empty the name text.
void AppIntDialog::itemKindRules()
{
    if (mode_ == kModeView || !control(kIkMode))
        return;
    const DWORD mode = selectedData(kIkMode, 0);
    for (int id = 23248; id <= 23254; ++id)
        enableControl(id, mode != 0);
    if (type_ == kGroupwareType) {
        const DWORD variant = selectedData(kIkVariant, 0);
        // The further choice applies to variants 1 and 3 only, and never while the filing mode is
        // 0.
        const bool further = mode != 0 && (variant == 1 || variant == 3);
        enableControl(23275, further);
        enableControl(kIkFurther, further);
    }
    if (mode != 0) {
        // Free name text belongs to name mode 2. In another mode the text is cleared at once, so
        // it cannot end up in an entry added later.
        const bool placeholder = selectedData(kIkPlaceholderMode, 0) == 2;
        if (!placeholder)
            setItemText(kIkPlaceholder, "");
        enableControl(kIkPlaceholder, placeholder);
        enableControl(kIkPlaceholderPick, placeholder);
    }
    // Attachment filing needs an attachment choice other than 0 and a filing mode other than 2.
    // showItemKindRow leaves the cell blank under the same conditions, so the two must be changed
    // together.
    const bool linkMode = mode != 2 && selectedData(kIkLinks, 0) != 0;
    enableControl(23260, linkMode);
    enableControl(kIkLinkMode, linkMode);
    enableControl(kIkTemplate, isChecked(kIkUseTemplate) == 1);
}

// Writes one entry as a row, replacing the row of the same kind if there is one. Groupware rows
// are recognised by name, ignoring case, and mail rows by the kind number kept as item data.
void AppIntDialog::showItemKindRow(const AppIntSettingsA& e)
{
    plat::Control* list = control(kIkList);
    const DWORD w = e.dwFlags, kind = w & 0xFu;
    const bool groupware = type_ == kGroupwareType;
    const std::string first = groupware ? fieldText(e.achText1) : areaString(23180 + kind - 1);
    int row = -1;
    for (int r = 0; r < list->itemCount() && row < 0; ++r)
        if (groupware ? equalNoCase(list->itemText(r), first) : list->itemData(r) == kind)
            row = r;
    if (row < 0)
        row = list->addItem(first, kind);
    const DWORD mode = (w >> 13) & 0x7u, links = (w >> 19) & 0x3u;
    const std::string yes = areaString(23075), no = areaString(23076);
    // The cells follow the column order, and settings without effect are left blank: a filing mode
    // of 0 blanks the variant, the name and the question before saving. Most texts come from the
    // combos, but the mail variant is taken from the string table, as that combo holds just the
    // variants of the kind now selected.
    std::vector<std::string> cells = {
        textOf(control(kIkSave), (w >> 11) & 0x3u),
        textOf(control(kIkMode), mode),
        mode ? (groupware ? textOf(control(kIkVariant), (w >> 4) & 0xFu)
                          : ((w >> 4) & 0xFu) == 0 ? areaString(23070) : areaString(23190 + ((w >> 4) & 0xFu) - 1))
             : std::string(),
        mode ? (((w >> 8) & 0x7u) == 2 ? fieldText(e.achText3) : textOf(control(kIkPlaceholderMode), (w >> 8) & 0x7u))
             : std::string(),
        mode ? ((w >> 16) & 1u ? yes : no) : std::string(),
        (w >> 18) & 1u ? yes : no,
        (w >> 17) & 1u ? fieldText(e.achText4) : std::string(),
        textOf(control(kIkLinks), links),
        mode == 2 || links == 0 ? std::string() : textOf(control(kIkLinkMode), (w >> 21) & 0x3u),
        textOf(control(kIkVersions), (w >> 23) & 0x3u),
    };
    if (groupware) {
        cells.push_back(mode ? textOf(control(kIkFurther), e.dwFlags2 & 0x3u) : std::string());
        cells.push_back(fieldText(e.achText2));
    }
    // Column 0 holds the kind, so cell 0 goes into column 1.
    for (std::size_t c = 0; c < cells.size(); ++c)
        list->setItemText(row, static_cast<int>(c) + 1, cells[c]);
}

// An entry whose low four bits are 0 is unused. Entries are tested one by one, so the loop does
// not depend on their being packed.
void AppIntDialog::loadItemKinds()
{
    std::size_t count = 0;
    const AppIntSettingsA* entries = itemKindEntries(&count);
    control(kIkList)->clearItems();
    for (std::size_t i = 0; i < count; ++i)
        if (entries[i].dwFlags & 0xFu)
            showItemKindRow(entries[i]);
}

// Collects the controls into an ItemKindChoices, packs that into an entry and writes it to the
// record in memory. The row is shown only if the entry found a slot.
void AppIntDialog::addItemKind()
{
    std::size_t count = 0;
    AppIntSettingsA* entries = itemKindEntries(&count);
    if (!entries)
        return;
    const bool groupware = type_ == kGroupwareType;
    // The groupware list is limited to ten rows; with ten present a message is shown and nothing
    // is read or changed.
    if (groupware && control(kIkList)->itemCount() > 9) {
        vyxdmmsg_dialogsDisplayMsg(handle(), areaResources(), plat::MB_OK, kFullCaption, kItemKindFull, "");
        return;
    }
    ItemKindChoices c;
    c.save = selectedData(kIkSave, 0);
    c.mode = selectedData(kIkMode, 0);
    c.variant = selectedData(kIkVariant, 0);
    c.placeholderMode = selectedData(kIkPlaceholderMode, 0);
    c.placeholder = itemText(kIkPlaceholder);
    c.check16 = isChecked(kIkCheck16) == 1;
    c.check18 = isChecked(kIkCheck18) == 1;
    c.useTemplate = isChecked(kIkUseTemplate) == 1;
    c.templateName = selectedText(kIkTemplate);
    c.links = selectedData(kIkLinks, 0);
    c.linkMode = selectedData(kIkLinkMode, 0);
    c.versions = selectedData(kIkVersions, 0);
    c.kind = selectedData(kIkMailKind, 0);
    c.kindName = itemText(kIkKindName);
    c.further = selectedData(kIkFurther, 0);
    c.text = itemText(kIkText);
    if (groupware && trimmed(c.kindName).empty())
        return;
    const AppIntSettingsA e = itemKindEntry(c, groupware, groupwareKindNames());
    // A kind of 0 would mark the slot as unused, so such an entry is not stored.
    if ((e.dwFlags & 0xFu) == 0)
        return;
    if (putItemKindEntry(entries, count, e, groupware) >= 0)
        showItemKindRow(e);
}

void AppIntDialog::removeItemKinds()
{
    std::size_t count = 0;
    AppIntSettingsA* entries = itemKindEntries(&count);
    plat::Control* list = control(kIkList);
    std::vector<int> rows = list->selectedItems();
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows) {
        // The entry is found by the kind or the name shown in the row, so row and slot numbers
        // need not agree. The row disappears from the list even if no entry was found.
        const int at = entries ? findItemKindEntry(entries, count, list->itemData(row), list->itemText(row),
                                                   type_ == kGroupwareType)
                               : -1;
        if (at >= 0)
            removeItemKindEntry(entries, count, static_cast<std::size_t>(at));
        list->deleteItem(row);
    }
}


// ---- Database mappings -----------------------------------------------------------------

namespace {

// The stored values of a three-way choice: 1 leaves it to the default, 2 is yes and 0 is no. The
// default comes first and is therefore preselected.
const std::vector<std::pair<DWORD, UINT>> kTriState = {{1, 23070}, {2, 23075}, {0, 23076}};
// Listed in display order, which is not numerical. dbRules compares the values themselves: those
// above 2 involve a level, and 10 also involves the two numbers.
const std::vector<std::pair<DWORD, UINT>> kDbModes = {{1, 23350}, {2, 23351}, {4, 23352},
                                                      {5, 23353}, {3, 23354}, {10, 23355}};
const std::vector<std::pair<DWORD, UINT>> kDbLevels = {{100, 23360}, {101, 23361}, {102, 23362}};

// Gives an empty text for a value that is not in the list, such as 3 in a two-bit field that
// offers only 0 to 2.
std::string valueText(const std::vector<std::pair<DWORD, UINT>>& values, DWORD value)
{
    for (auto [v, textId] : values)
        if (v == value)
            return areaString(textId);
    return {};
}

} // namespace

// One-time setup of the database tab. Nothing here depends on the type, so a change of type does
// not repeat it.
void AppIntDialog::prepareDbMaps()
{
    plat::Control* list = control(kDbList);
    // Twenty columns, matching the mapping name plus the nineteen cells of showDbRow; adding a
    // cell there needs a column here.
    for (UINT column = 23330; column <= 23349; ++column)
        list->addColumn(areaString(column), static_cast<int>(areaString(column).size()) * 7 + 16);
    for (UINT page = 23320; page <= 23323; ++page)
        control(kDbPages)->addItem(areaString(page), page);
    control(kDbPages)->setSelection(0);
    setChecked(kDbKind0, 1);
    for (int id : {int(kDbName), int(kDbSecondName), int(kDbText)})
        control(id)->setTextLimit(256);
    control(kDbLongText)->setTextLimit(511);
    // Nine digits keep the largest entry, 999999999, within a 32-bit signed number.
    control(kDbFirstNumber)->setTextLimit(9);
    control(kDbSecondNumber)->setTextLimit(9);
    offer(control(kDbMode), kDbModes);
    offer(control(kDbLevel), kDbLevels);
    for (int id : kDbTriStates1288)
        offer(control(id), kTriState);
    for (int id : kDbTriStates1308)
        offer(control(id), kTriState);
    for (int id : kDbTriStates1828)
        offer(control(id), kTriState);
}

// Turns the inner pages of the database tab. The list and page controls up to 23313 stay visible
// on each page, and the rest are hidden before the chosen page is revealed.
void AppIntDialog::showDbPage()
{
    showRange(23305, 23359, false);
    showRange(23305, 23313, true);
    // The page numbers are string ids kept as item data. They overlap with control ids in value,
    // but the two have nothing to do with each other.
    switch (selectedData(kDbPages, 23320)) {
    case 23320: showRange(23314, 23324, true); break;
    case 23321: showRange(23325, 23344, true); break;
    case 23322: showRange(23345, 23354, true); break;
    case 23323: showRange(23355, 23358, true); break;
    default: break;
    }
    dbRules();
}

// Enables the mapping controls according to the name form, the default boxes and the mode. Mode 1
// opens neither level nor numbers, mode 4 opens the level, and mode 10 opens both.
void AppIntDialog::dbRules()
{
    if (mode_ == kModeView || !control(kDbList))
        return;
    const bool pair = isChecked(kDbKind1) == 1;
    for (int id : {23315, 23316})
        enableControl(id, !pair);
    for (int id : {23318, 23319, 23320})
        enableControl(id, pair);
    const bool choiceC = selectedData(kDbChoiceC, 0) != 0;
    enableControl(23335, choiceC);
    enableControl(23336, choiceC);
    const bool useDefault = isChecked(kDbDefault) == 1;
    const DWORD mode = selectedData(kDbMode, 1);
    enableControl(kDbMode, !useDefault);
    // With the default mode in force the actual mode is not fixed here, so the level and the
    // numbers stay open as they would for mode 10. A field's own default box still locks it.
    const bool modeDefaultOn = useDefault || mode > 2;
    const bool numbersOn = useDefault || mode == 10;
    enableControl(kDbModeDefault, modeDefaultOn);
    enableControl(kDbLevel, (useDefault || mode >= 3) && isChecked(kDbModeDefault) != 1);
    enableControl(kDbFirstDefault, numbersOn);
    enableControl(kDbSecondDefault, numbersOn);
    enableControl(kDbFirstNumber, numbersOn && isChecked(kDbFirstDefault) != 1);
    enableControl(kDbSecondNumber, numbersOn && isChecked(kDbSecondDefault) != 1);
    enableControl(kDbSixthText, isChecked(kDbSixthDefault) != 1);
    enableControl(kDbSeventhText, isChecked(kDbSeventhDefault) != 1);
}

// Writes one mapping as a row, replacing the row with the same mapping name regardless of case.
// That name is also what selection and removal use to find the mapping again.
void AppIntDialog::showDbRow(const AppIntSettingsD& m)
{
    plat::Control* list = control(kDbList);
    const std::string name = dbMappingName(m);
    int row = -1;
    for (int r = 0; r < list->itemCount() && row < 0; ++r)
        if (equalNoCase(list->itemText(r), name))
            row = r;
    if (row < 0)
        row = list->addItem(name);
    const DWORD w = m.dwFlags2;
    const std::string byDefault = areaString(23070);
    std::vector<std::string> cells = {fieldText(m.achText3), fieldText(m.achText4)};
    // Six choices of two bits each lie in bits 0 to 11. With 0x1006 the first is 2 (yes), the
    // second 1 (default) and the others 0 (no), while bit 12 shows the mode as default.
    for (int i = 0; i < 6; ++i)
        cells.push_back(valueText(kTriState, (w >> (2 * i)) & 0x3u));
    cells.push_back(w & (1u << 12) ? byDefault : valueText(kDbModes, static_cast<DWORD>(m.lValue1)));
    // These conditions match the enabling in dbRules, so a level or number that could not be
    // edited for the mode is shown blank.
    const bool level = (w & (1u << 12)) || m.lValue1 > 2, numbers = (w & (1u << 12)) || m.lValue1 == 10;
    cells.push_back(level ? (w & (1u << 13) ? byDefault : valueText(kDbLevels, static_cast<DWORD>(m.lValue2))) : "");
    cells.push_back(numbers ? (w & (1u << 14) ? byDefault : std::to_string(m.lValue3)) : "");
    cells.push_back(numbers ? (w & (1u << 15) ? byDefault : std::to_string(m.lValue4)) : "");
    const DWORD w3 = m.dwFlags3;
    // The cells do not follow the bit order here: bits 0 and 1 come first, then 4 and 5, then 2
    // and 3. In the same way bit 6 goes with achText6 and bit 7 with achText5.
    cells.push_back(valueText(kTriState, w3 & 0x3u));
    cells.push_back(valueText(kTriState, (w3 >> 4) & 0x3u));
    cells.push_back(valueText(kTriState, (w3 >> 2) & 0x3u));
    cells.push_back(w3 & (1u << 6) ? byDefault : fieldText(m.achText6));
    cells.push_back(w3 & (1u << 7) ? byDefault : fieldText(m.achText5));
    cells.push_back(valueText(kTriState, m.dwFlags4 & 0x3u));
    cells.push_back(valueText(kTriState, (m.dwFlags4 >> 2) & 0x3u));
    for (std::size_t c = 0; c < cells.size(); ++c)
        list->setItemText(row, static_cast<int>(c) + 1, cells[c]);
}

// The database mappings exist in the groupware layout only; for other types the same bytes mean
// something else and must not be read. An empty achText1 marks an unused slot.
void AppIntDialog::loadDbMappings()
{
    control(kDbList)->clearItems();
    if (type_ != kGroupwareType)
        return;
    for (const AppIntSettingsD& m : cfg()->area.settings.settingsD)
        if (m.achText1[0])
            showDbRow(m);
}

// Loads the mapping behind a row into the controls. It is looked up by the name in the first
// column, and nothing changes if the name is not found.
void AppIntDialog::selectDbRow(int row)
{
    AppIntSettingsD* maps = cfg()->area.settings.settingsD;
    const int at = findDbMapping(maps, kAppIntSettingsDCount, control(kDbList)->itemText(row));
    if (at < 0)
        return;
    const AppIntSettingsD& m = maps[at];
    const bool pair = (m.dwFlags1 & 0x3u) == 1;
    setChecked(kDbKind0, !pair);
    setChecked(kDbKind1, pair);
    // achText1 serves both forms of name, and the form decides which text box receives it. The
    // other box keeps its earlier text, which addDbMapping does not read for this form.
    setItemText(pair ? kDbFirstName : kDbName, fieldText(m.achText1));
    setItemText(kDbSecondName, fieldText(m.achText2));
    setItemText(kDbText, fieldText(m.achText3));
    setItemText(kDbLongText, fieldText(m.achText4));
    for (int i = 0; i < 6; ++i)
        selectByData(kDbTriStates1288[i], (m.dwFlags2 >> (2 * i)) & 0x3u);
    for (int i = 0; i < 3; ++i)
        selectByData(kDbTriStates1308[i], (m.dwFlags3 >> (2 * i)) & 0x3u);
    for (int i = 0; i < 2; ++i)
        selectByData(kDbTriStates1828[i], (m.dwFlags4 >> (2 * i)) & 0x3u);
    setChecked(kDbDefault, (m.dwFlags2 >> 12) & 1u);
    setChecked(kDbModeDefault, (m.dwFlags2 >> 13) & 1u);
    setChecked(kDbFirstDefault, (m.dwFlags2 >> 14) & 1u);
    setChecked(kDbSecondDefault, (m.dwFlags2 >> 15) & 1u);
    selectByData(kDbMode, static_cast<DWORD>(m.lValue1));
    selectByData(kDbLevel, static_cast<DWORD>(m.lValue2));
    setItemText(kDbFirstNumber, std::to_string(m.lValue3));
    setItemText(kDbSecondNumber, std::to_string(m.lValue4));
    setChecked(kDbSixthDefault, (m.dwFlags3 >> 6) & 1u);
    setChecked(kDbSeventhDefault, (m.dwFlags3 >> 7) & 1u);
    setItemText(kDbSixthText, fieldText(m.achText6));
    setItemText(kDbSeventhText, fieldText(m.achText5));
    // Runs last because the rules depend on the check boxes and combos just set.
    dbRules();
}

// Builds a mapping from the controls and puts it into the record in memory. Disabled controls are
// read like the others; dbMapping turns the collected choices into the stored form.
void AppIntDialog::addDbMapping()
{
    // The list is limited to ten mappings; a further one is refused with a message before the
    // controls are read.
    if (control(kDbList)->itemCount() > 9) {
        vyxdmmsg_dialogsDisplayMsg(handle(), areaResources(), plat::MB_OK, kFullCaption, kMappingFull, "");
        return;
    }
    DbMapChoices c;
    c.kind = isChecked(kDbKind1) == 1 ? 1 : 0;
    c.firstName = itemText(c.kind ? kDbFirstName : kDbName);
    c.secondName = itemText(kDbSecondName);
    c.text = itemText(kDbText);
    c.longText = itemText(kDbLongText);
    for (int i = 0; i < 6; ++i)
        c.tri1288[i] = selectedData(kDbTriStates1288[i], 0);
    for (int i = 0; i < 3; ++i)
        c.tri1308[i] = selectedData(kDbTriStates1308[i], 0);
    for (int i = 0; i < 2; ++i)
        c.tri1828[i] = selectedData(kDbTriStates1828[i], 0);
    c.useDefault = isChecked(kDbDefault) == 1;
    c.modeDefault = isChecked(kDbModeDefault) == 1;
    c.firstDefault = isChecked(kDbFirstDefault) == 1;
    c.secondDefault = isChecked(kDbSecondDefault) == 1;
    c.mode = static_cast<LONG>(selectedData(kDbMode, 1));
    c.level = static_cast<LONG>(selectedData(kDbLevel, 100));
    c.firstNumber = itemText(kDbFirstNumber);
    c.secondNumber = itemText(kDbSecondNumber);
    c.sixthDefault = isChecked(kDbSixthDefault) == 1;
    c.seventhDefault = isChecked(kDbSeventhDefault) == 1;
    c.sixthText = itemText(kDbSixthText);
    c.seventhText = itemText(kDbSeventhText);
    const AppIntSettingsD m = dbMapping(c);
    // Without a first name the slot would count as unused and could not be found again, so nothing
    // is added.
    if (!m.achText1[0])
        return;
    if (putDbMapping(cfg()->area.settings.settingsD, kAppIntSettingsDCount, m) >= 0)
        showDbRow(m);
}

// Deletes the selected mappings from the record and the list. Rows go from the highest down so
// that the remaining numbers stay valid, and each mapping is found by name rather than by row.
void AppIntDialog::removeDbMappings()
{
    plat::Control* list = control(kDbList);
    AppIntSettingsD* maps = cfg()->area.settings.settingsD;
    std::vector<int> rows = list->selectedItems();
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows) {
        const int at = findDbMapping(maps, kAppIntSettingsDCount, list->itemText(row));
        if (at >= 0)
            removeDbMapping(maps, kAppIntSettingsDCount, static_cast<std::size_t>(at));
        list->deleteItem(row);
    }
}

// ---- Nodes ----------------------------------------------------------------------------

bool isAppIntNode(SHORT t) { return t == kNodeIntegrations || t == kNodeIntegration; }

// Runs a tree command on an integration node or its folder. The result is that of
// deleteFolderObjects for a folder deletion; otherwise it is 1 when a new or copied record was
// stored and 0 in all other cases, including a saved edit.
int appIntCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    ClientLib* lib = nullptr;
    if (FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node)))
        return 0;
    if (node->nodeType == kNodeIntegrations && command == kCmdDelete)
        return deleteFolderObjects(tree, node);
    const LONG mode = editorModeOf(command);
    // A command that opens no editor gives mode 0 and ends here. On the folder node only the
    // creation of a new record is possible, as there is no single record to edit, copy or view.
    if (!mode || (node->nodeType == kNodeIntegrations && mode != kModeNew))
        return 0;
    // The record is declared before the dialog, which works on it through a plain pointer and so
    // must be destroyed first. It must be initialised with its kind and library type before
    // prepareEditorRecord gets it.
    auto record = std::make_unique<AppIntegrationCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), lib->session.hdr.libType,
                              vyxDmObjTypeAppIntegrationCfg, nullptr);
    const std::string source = prepareEditorRecord(reinterpret_cast<DmObj*>(record.get()), node, mode);
    AppIntDialog dialog(lib, record.get(), mode, source);
    dialog.doModal(treeWindow(tree));
    return mode == kModeEdit ? 0 : (dialog.stored() ? 1 : 0);
}

} // namespace cfgtw
