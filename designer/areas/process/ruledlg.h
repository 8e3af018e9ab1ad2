// designer/areas/process/ruledlg.h — the rule editor: one test of one
// document property against a text, a date, or today with an offset.
#pragma once

#include "designer/areas/process/editorbase.h"

#include "core/objects/records/cfgrecords2.h"

#include <string>
#include <vector>

namespace cfgpc {

inline constexpr UINT kRuleDialog = 29300;
enum RuleControl : int {
    kRlClose = 29302,
    kRlNameLabel = 29303,
    kRlName = 29304,
    kRlDescriptionLabel = 29305,
    kRlDescription = 29306,
    kRlApply = 29307,
    kRlTabs = 29308,
    kRlPropertyLabel = 29310,
    kRlProperty = 29311,
    kRlOperatorLabel = 29312,
    kRlOperator = 29313,
    kRlTextLabel = 29314,
    kRlText = 29315,
    kRlCountLabel = 29316,
    kRlCount = 29317,
    kRlUnit = 29319,
    kRlCurrentDate = 29320,
    kRlDate = 29321,
    kRlOffsetLabel = 29322,
    kRlOffsetOperator = 29323,
    kRlDateLabel = 29324,
    kRlSourceLabel = 29330,
    kRlSource = 29331,
    kRlTimeLabel = 29332,
    kRlTime = 29333,
};

// The operators a property offers, as (string id, value) in list order.
struct OperatorChoice { UINT textId; LONG value; };
std::vector<OperatorChoice> ruleOperators(LONG valueKind);

struct RuleProperty {
    std::string name;
    std::string display;
    bool date = false;
};

class CVyxRuleCfgDlg : public EditorDialog {
public:
    CVyxRuleCfgDlg(ClientLib* lib, RuleCfg* record, LONG mode, std::string oldName);
    const std::vector<RuleProperty>& properties() const { return properties_; }

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void loadRecord() override;
    bool readPages() override;
    void showPage() override;

private:
    void readProperties();
    void propertyChanged();
    void operatorChanged();
    void currentDateClicked();
    LONG valueKind() const { return valueKind_; }

    RuleCfg* rule_;
    std::vector<RuleProperty> properties_;
    LONG valueKind_ = 1;
    SYSTEMTIME remembered_{};
    std::string missingProperty_;   // a stored property the library no longer defines
};

} // namespace cfgpc
