// designer/areas/application/actiondlg.h — the action editor: what a
// document command offers and does once it runs (its options, the document
// selection form or saved search the user gets first, the command entries
// it carries), and the rules that decide which options a command has.
#pragma once

#include "designer/areas/application/editorbase.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"

#include <array>
#include <string>
#include <vector>

namespace cfgtw {

inline constexpr UINT kActionDialog = 21300;
inline constexpr UINT kCommandEntryDialog = 21730;

enum ActionControl : int {
    kAcTabs = 21301,
    kAcNameLabel = 21302,
    kAcName = 21303,
    kAcCommandLabel = 21304,
    kAcCommand = 21305,
    kAcDescriptionLabel = 21306,
    kAcDescription = 21307,
    kAcClose = 21308,
    kAcSave = 21309,
    // General
    kAcGeneralBox = 21325,
    kAcGeneralNote = 21326,
    // Options
    kAcOptions = 21345,
    kAcFlag = 21346,
    kAcValueLabel = 21347,
    kAcValue = 21348,
    kAcApply = 21349,
    kAcEntries = 21350,
    // Event plug-ins
    kAcEvents = 21360,
    kAcEventPluginLabel1 = 21361,
    kAcEventPlugin1 = 21362,
    kAcEventPluginLabel2 = 21363,
    kAcEventPlugin2 = 21364,
    kAcEventPluginLabel3 = 21365,
    kAcEventPlugin3 = 21366,
    kAcEventApply = 21367,
    // Document selection
    kAcSelectionBox = 21400,
    kAcSelectionOn = 21401,
    kAcByForm = 21402,
    kAcBySearch = 21403,
    kAcPreview = 21404,
    kAcSubTabs = 21419,
    kAcTitleLabel = 21425,
    kAcTitle = 21426,
    kAcOkLabel = 21427,
    kAcOkText = 21428,
    kAcCancelLabel = 21429,
    kAcCancelText = 21430,
    kAcResizable = 21431,
    kAcWidthLabel = 21432,
    kAcWidth = 21433,
    kAcWidthSpin = 21434,
    kAcHeightLabel = 21435,
    kAcHeight = 21436,
    kAcHeightSpin = 21437,
    kAcHeaderBox = 21450,
    kAcHeaderCaptionLabel = 21451,
    kAcHeaderCaption = 21452,
    kAcHeaderColumnsLabel = 21453,
    kAcHeaderColumns = 21454,
    kAcHeaderColumnsSpin = 21455,
    kAcHeaderFields = 21456,
    kAcHeaderUp = 21457,
    kAcHeaderDown = 21458,
    kAcHeaderAdd = 21459,
    kAcHeaderEdit = 21460,
    kAcHeaderRemove = 21461,
    kAcBodyBox = 21501,
    kAcBodyCaptionLabel = 21502,
    kAcBodyCaption = 21503,
    kAcBodyColumnsLabel = 21504,
    kAcBodyColumns = 21505,
    kAcBodyColumnsSpin = 21506,
    kAcBodyFields = 21507,
    kAcBodyUp = 21508,
    kAcBodyDown = 21509,
    kAcBodyAdd = 21510,
    kAcBodyEdit = 21511,
    kAcBodyRemove = 21512,
    kAcSearchLabel = 21520,
    kAcSearch = 21521,
    kAcSearchChoose = 21522,
    kAcSearchOpen = 21523,
    kAcPathOwn = 21525,
    kAcPathDefault = 21526,
    kAcPath = 21527,
    kAcDtdLabel = 21528,
    kAcDtd = 21529,
    kAcSearchOption = 21530,
    // Replication
    kAcSource = 21576,
    kAcTime = 21578,
    // Command entries
    kCeTabs = 21731,
    kCeList = 21740,
    kCeTextLabel = 21741,
    kCeText = 21742,
    kCeTypeLabel = 21743,
    kCeType = 21744,
    kCeAdd = 21745,
    kCeRemove = 21746,
};

// Bits of the action word beside the command id.
inline constexpr DWORD kActionSelectionOn = 1u << 8;
inline constexpr DWORD kActionBySearch = 1u << 9;
inline constexpr int kHeaderFieldLimit = kFormHeaderFieldCount;   // 30
inline constexpr int kBodyFieldLimit = kFormBodyFieldCount;       // 80
inline constexpr int kCommandEntryTextLimit = 20;

// The commands an action can stand for, in the order of the command combo.
struct ActionCommand {
    UINT label;
    LONG command;
    UINT defaultName;   // 0: the command has no default action
    bool selection;     // the document selection tab
};
const std::vector<ActionCommand>& actionCommands();
// The command a default action's name stands for (ignoring case), 0 for
// any other name. Commands 12 and 14 share the names of 11 and 13.
LONG defaultActionCommand(const std::string& name);
UINT defaultActionName(LONG command);

// Which rows of the three option words a command offers in a library type.
struct OptionMasks {
    DWORD a = 0, b = 0, c = 0;
    bool operator==(const OptionMasks&) const = default;
};
// With the document selection off only the even bits 0 to 14 and bit 15
// of the first word stay.
OptionMasks optionMasks(LONG command, LONG libType, bool selectionOn);

// One row of the options list: the word (0, 1, 2) and bits it holds, its
// label, and for a value option its values with their strings.
struct OptionRow {
    int word;
    unsigned shift;
    DWORD mask;   // the field's bits within the word, shifted
    UINT label;
    std::vector<std::pair<DWORD, UINT>> values;   // empty for a flag
};
// The rows the masks leave, in the order the list shows them.
std::vector<OptionRow> optionRows(LONG command, const OptionMasks& masks);
// A row's value as the list shows it: a set flag or the value's string.
bool optionFlagSet(const OptionRow& row, const DWORD (&words)[3]);
DWORD optionValue(const OptionRow& row, const DWORD (&words)[3]);
void setOptionFlag(const OptionRow& row, DWORD (&words)[3], bool on, LONG command);
void setOptionValue(const OptionRow& row, DWORD (&words)[3], DWORD value);

// The events whose plug-ins a command's action names (rows of the events
// page: 0 before the command, 1 after it); none for other commands, whose
// stored names are kept as they are.
std::vector<int> actionEventRows(LONG command);
// Up to three plug-in names into an event's slots, packed from the first:
// empty names (the none entry) leave no gap before a filled slot.
void putEventPlugins(char (&slots)[3][65], const std::array<std::string, 3>& names);

// The entry types dialog 21730 offers for a command (item data, in order).
std::vector<LONG> commandEntryTypes(LONG command);
bool commandHasEntries(LONG command);
// Adds an entry of that type and text as the dialog does: into the first
// unused slot, or over an entry of type 1 with the same text (ignoring
// case). False when nothing was added.
bool addCommandEntry(ActionValueEntry (&entries)[kActionValueCount], LONG type, const std::string& text);
// Removes the entry and moves the later ones up.
void removeCommandEntry(ActionValueEntry (&entries)[kActionValueCount], int index);

class ActionDialog : public EditorDialog {
public:
    ActionDialog(ClientLib* lib, ActionCfg* record, LONG mode, std::string sourceName);
    bool save() override;
    const ActionCfg& record() const { return *action(); }
    const OptionMasks& masks() const { return masks_; }

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    // The page of the chosen tab, with the controls it enables.
    void showPage();

private:
    struct FieldList {
        int list, up, down, add, edit, remove, limit;
    };
    ActionCfg* action() const { return reinterpret_cast<ActionCfg*>(record_); }
    LONG command() const;
    PropertyEntry* fields(const FieldList& l) const;
    void commandChanged();
    void buildTabs();
    void buildSubTabs();
    void showSubPage();
    void applySelection();
    void computeMasks();
    void fillOptions();
    void optionSelected();
    void applyOption();
    // The property's display name where the library gives one.
    std::string displayName(const PropertyEntry& e) const;
    void fillFields(const FieldList& l);
    void updateFieldButtons(const FieldList& l);
    void fieldCommand(const FieldList& l, int id);
    void loadRecord();
    void readSelection();
    void stepSpin(int spin, int edit, int value);
    void clampEdit(int edit, int spin);
    void preview();
    void chooseSearch();
    void openSearch();
    void runEntries();
    void fillEvents();
    void eventSelected();
    void applyEvent();

    OptionMasks masks_;
    std::vector<OptionRow> rows_;
    std::vector<NameEntry> properties_;
    FieldList header_{kAcHeaderFields, kAcHeaderUp, kAcHeaderDown, kAcHeaderAdd, kAcHeaderEdit, kAcHeaderRemove,
                      kHeaderFieldLimit};
    FieldList body_{kAcBodyFields, kAcBodyUp, kAcBodyDown, kAcBodyAdd, kAcBodyEdit, kAcBodyRemove, kBodyFieldLimit};
};

// The command entries of an action (dialog 21730); IDOK when kept.
class CommandEntryDialog : public plat::Dialog {
public:
    CommandEntryDialog(ActionValueEntry (&entries)[kActionValueCount], LONG command);

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    void onCancel() override;

private:
    void fill();
    ActionValueEntry (&entries_)[kActionValueCount];
    std::array<ActionValueEntry, kActionValueCount> kept_{};
    LONG command_;
    bool owned_;
};

} // namespace cfgtw
