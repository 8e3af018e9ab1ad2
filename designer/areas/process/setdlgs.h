// designer/areas/process/setdlgs.h — the editors of the two kinds of sets:
// rule sets (rules and rule sets, each negated or not and joined by "and"
// or "or") and action sets (external actions and action sets in the order
// they run, with plug-ins before and after). A set holds at most ten
// entries and never contains itself, directly or through other sets.
#pragma once

#include "designer/areas/process/editorbase.h"

#include "core/objects/records/cfgrecords2.h"

#include <string>
#include <vector>

namespace cfgpc {

inline constexpr UINT kRuleSetDialog = 29400;
enum RuleSetControl : int {
    kRsClose = 29402,
    kRsApply = 29407,
    kRsNameLabel = 29411,
    kRsName = 29412,
    kRsDescriptionLabel = 29413,
    kRsDescription = 29414,
    kRsTabs = 29415,
    kRsEntries = 29420,
    kRsAdd = 29421,
    kRsRemove = 29422,
    kRsAvailable = 29423,
    kRsRules = 29424,
    kRsRuleSets = 29425,
    kRsConnectiveLabel = 29426,
    kRsConnective = 29427,
    kRsNot = 29428,
};

inline constexpr UINT kActionSetDialog = 21800;
enum ActionSetControl : int {
    kAsClose = 21802,
    kAsNameLabel = 21803,
    kAsName = 21804,
    kAsDescriptionLabel = 21805,
    kAsDescription = 21806,
    kAsApply = 21807,
    kAsPerDocument = 21808,
    kAsTabs = 21809,
    kAsEntries = 21830,
    kAsAdd = 21831,
    kAsRemove = 21832,
    kAsMove = 21833,
    kAsAvailable = 21834,
    kAsActions = 21835,
    kAsActionSets = 21836,
    kAsBeforeLabel = 21840,
    kAsBefore1 = 21842,
    kAsBefore2 = 21844,
    kAsBefore3 = 21846,
    kAsAfterLabel = 21850,
    kAsAfter1 = 21852,
    kAsAfter2 = 21854,
    kAsAfter3 = 21856,
};

// Texts of refusals (area resources).
inline constexpr UINT kTextSetFull = 41001;
inline constexpr UINT kTextSetNestsItself = 41002;

class CVyxRuleSetCfgDlg : public EditorDialog {
public:
    CVyxRuleSetCfgDlg(ClientLib* lib, RuleSetCfg* record, LONG mode, std::string oldName);

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void loadRecord() override;
    bool readPages() override;

private:
    void fillAvailable();
    void rebuildEntries();
    void applyButtonRule();
    void addSelected();
    void removeSelected();

    RuleSetCfg* set_;
};

class CVyxActionSetCfgDlg : public EditorDialog {
public:
    CVyxActionSetCfgDlg(ClientLib* lib, ActionSetCfg* record, LONG mode, std::string oldName);

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void loadRecord() override;
    bool readPages() override;
    void showPage() override;

private:
    void fillAvailable();
    void rebuildEntries();
    void applyButtonRule();
    void addSelected();
    void removeSelected();
    void move(int step);
    void perDocumentClicked();

    ActionSetCfg* set_;
    int moveValue_ = 0;
};

// The nesting of the two set kinds as the cycle check follows it.
bool nestedRuleSets(ClientLib* lib, const std::string& set, std::vector<std::string>* nested);
bool nestedActionSets(ClientLib* lib, const std::string& set, std::vector<std::string>* nested);

} // namespace cfgpc
