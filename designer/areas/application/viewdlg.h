// designer/areas/application/viewdlg.h — the view editor: a view's columns,
// sort keys and count settings, and its display options and colour rules,
// which tell the desktop's document list how to mark rows.
#pragma once

#include "designer/areas/application/controls.h"
#include "designer/areas/application/editorbase.h"

#include "core/objects/records/clientcfgrecords.h"

#include <string>
#include <vector>

namespace cfgtw {

inline constexpr UINT kViewDialog = 30900;
inline constexpr UINT kDisplayRulesDialog = 30970;

enum ViewControl : int {
    kVwTabs = 30901,
    kVwNameLabel = 30902,
    kVwName = 30903,
    kVwDescriptionLabel = 30904,
    kVwDescription = 30905,
    kVwClose = 30906,
    kVwSave = 30907,
    kVwDisplayLabel = 30920,
    kVwDisplay = 30921,
    kVwCount1Label = 30922,
    kVwCount1 = 30923,
    kVwCount1Spin = 30924,
    kVwCount2Label = 30925,
    kVwCount2 = 30926,
    kVwCount2Spin = 30927,
    kVwCountSwitch = 30928,
    kVwCount3 = 30929,
    kVwCount3Spin = 30930,
    kVwAvailable = 30940,
    kVwColumns = 30941,
    kVwColumnAdd = 30942,
    kVwColumnRemove = 30943,
    kVwColumnUp = 30944,
    kVwColumnDown = 30945,
    kVwDisplayRules = 30946,
    kVwSortKeys = 30950,
    kVwSortLabel = 30951,
    kVwSortProperty = 30952,
    kVwAscending = 30954,
    kVwSortAdd = 30956,
    kVwSortDelete = 30957,
    kVwSortUp = 30958,
    kVwSortDown = 30959,
    kVwSourceLabel = 30960,
    kVwSource = 30961,
    kVwTimeLabel = 30962,
    kVwTime = 30963,
};

enum DisplayRulesControl : int {
    kDrTabs = 30971,
    kDrClose = 30972,
    kDrApply = 30973,
    kDrRules = 31000,
    kDrKindLabel = 31002,
    kDrKind = 31003,
    kDrTextLabel = 31004,
    kDrText = 31005,
    kDrColour = 31006,
    kDrColumnLabel = 31007,
    kDrColumn = 31008,
    kDrOperatorLabel = 31009,
    kDrOperator = 31010,
    kDrValueLabel = 31011,
    kDrValue = 31012,
    kDrAdd = 31013,
    kDrDelete = 31014,
};

// The option checks of the display options, bit 0 to 8 in order.
inline constexpr int kDisplayOptionBoxes[9] = {30981, 30982, 30983, 30984, 30986, 30987, 30988, 30989, 30990};
inline constexpr DWORD kDisplayGroupBit = 1u << 4;
inline constexpr DWORD kDisplayGroupedBits = 0xFu << 5;

// ---- The rules the dialogs keep on the record ----------------------------------------------

inline constexpr int kViewColumnMax = static_cast<int>(kViewTextCount);
inline constexpr int kViewSortMax = static_cast<int>(kViewValueCount);

// The view's columns in order (they are kept without gaps).
std::vector<std::string> viewColumns(const ViewCfg& view);
// Appends a column; false when the view shows it already (whole name,
// ignoring case) or holds 40 columns.
bool addViewColumn(ViewCfg& view, const std::string& name);
void removeViewColumn(ViewCfg& view, int index);
void swapViewColumns(ViewCfg& view, int a, int b);

// Adds a sort key, or changes the direction of the key for that property
// (whole name, ignoring case); the slot used, -1 when five keys exist.
int putSortKey(ViewCfg& view, const std::string& name, bool descending);
void removeSortKey(ViewCfg& view, int index);
void swapSortKeys(ViewCfg& view, int a, int b);
int sortKeyCount(const ViewCfg& view);

// Display option flags as stored: the grouped bits only with bit 4.
DWORD displayOptions(DWORD flags);
// How a view of a type 2 library may use a property, by its definition's
// property bits: as a column and sort key (0x400), as a column only (2).
struct ViewPropertyUse {
    bool column, sort;
};
ViewPropertyUse brixomViewPropertyUse(DWORD definitionBits);

// A colour rule: kind in bits 0-3, operator in bits 4-7.
ViewColumn colourRule(DWORD kind, DWORD op, const std::string& column, const std::string& value, DWORD rgb,
                      const std::string& text);
// Replaces the rule with the same kind, column and value (ignoring case)
// or appends it; the index of the rule.
int putColourRule(ViewCfg& view, const ViewColumn& rule);
void removeColourRule(ViewCfg& view, int index);
int colourRuleCount(const ViewCfg& view);
// The text of the rule's last list column: its colour for kind 0, its text
// for kind 1.
std::string colourRuleDetail(const ViewColumn& rule);

// Count settings as stored: each clamped to its range.
struct ViewCounts {
    LONG first, second, third;
};
ViewCounts clampedCounts(LONG first, LONG second, LONG third);

// ---- The dialogs ----------------------------------------------------------------------------

class ViewDialog : public EditorDialog {
public:
    ViewDialog(ClientLib* lib, ViewCfg* record, LONG mode, std::string sourceName);
    ~ViewDialog() override;
    bool save() override;

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& event) override;

private:
    ViewCfg* view() const { return reinterpret_cast<ViewCfg*>(record_); }
    void buildTabs(bool replicated);
    void showPage();
    void fillColumns();
    void fillSortKeys();
    void updateButtons();
    std::string displayNameOf(const std::string& name) const;
    std::string nameOfDisplay(const std::string& display) const;

    struct Property {
        std::string name, display;
    };
    std::vector<Property> columnProperties_;
    std::vector<Property> sortProperties_;
    int page_ = -1;
};

class DisplayRulesDialog : public plat::Dialog {
public:
    DisplayRulesDialog(ViewCfg* view, LONG mode, std::vector<std::string> columnDisplayNames);

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& event) override;
    void onOK() override;

private:
    void showPage();
    void showKindControls();
    void writeRow(int row, const ViewColumn& rule);
    void showRule(int index);
    void updateButtons();
    void readOptions();
    std::string displayOf(const std::string& column) const;

    ViewCfg* view_;
    LONG mode_;
    std::vector<std::string> displays_;   // by column slot
    ColourSwatch swatch_{kDrColour};
    int page_ = -1;
};

} // namespace cfgtw
