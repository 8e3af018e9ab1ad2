// designer/areas/application/statedlg.h — the lifecycle state editor: what
// happens to a document entering the state (transition and version
// actions, security, callbacks, repository options, records declaration),
// and the picker of print and rendition configurations.
#pragma once

#include "designer/areas/application/editorbase.h"

#include "core/objects/records/cfgrecords.h"

#include <string>
#include <vector>

namespace cfgtw {

inline constexpr UINT kStateDialog = 29800;
inline constexpr UINT kConfigPickerDialog = 29940;

enum StateControl : int {
    kStTabs = 29801,
    kStName = 29803,
    kStNameLabel = 29804,
    kStKind = 29805,
    kStKindLabel = 29806,
    kStDisplay = 29807,
    kStDisplayLabel = 29808,
    kStDescription = 29809,
    kStClose = 29810,
    kStSave = 29811,
    kStDescriptionLabel = 29812,
    // Security page: the three boxes of the state's flag word (bits 0-2).
    kStNewDocumentsStart = 29830,
    kStRevisionsStart = 29831,
    kStSecurityToChildren = 29832,
    kStSecurityActions = 29834,
    // Callbacks page.
    kStPreLabel = 29840,
    kStPre1 = 29842,
    kStPre2 = 29844,
    kStPre3 = 29846,
    kStPostLabel = 29848,
    kStPost1 = 29849,
    kStPost2 = 29851,
    kStPost3 = 29853,
    // Transition page.
    kStCaseChange = 29860,
    kStCaseDirection = 29861,
    kStRenditions = 29862,
    kStPrints = 29863,
    kStFolderActions = 29864,
    kStDeleteLifecycle = 29865,
    kStDeleteRenditions = 29866,
    kStDeleteDocument = 29867,
    kStFolderActionsEdit = 29868,
    kStPrintsPick = 29869,
    kStRenditionsPick = 29870,
    kStRevision1 = 29871,
    kStRevision2 = 29872,
    kStNumbering = 29873,
    kStLinkVersions = 29874,
    kStLinkVersionsSet = 29875,
    kStLinkVersionsClear = 29876,
    // Versions page.
    kStWip = 29880,
    kStWipOption = 29881,
    kStWipState = 29882,
    kStSinglePrevious = 29885,
    kStMovePrevious = 29886,
    kStPreviousState = 29887,
    kStAddVersion = 29888,
    kStAddVersionOption = 29889,
    kStDeleteThis = 29890,
    kStMovePreviousHere = 29891,
    kStModifyParents = 29892,
    kStMoveThis = 29893,
    kStThisState = 29894,
    kStMerge = 29895,
    kStStateCheck = 29896,
    kStStateCheckKind = 29897,
    // Repository page, library type 2.
    kStHfOn = 29900,
    kStHfNumber = 29901,
    kStHfSpin = 29902,
    kStHfOption = 29903,
    kStHfLabel = 29904,
    // Library type 1.
    kStVlOn = 29910,
    kStVlRadioSet = 29911,
    kStVlRadioClear = 29912,
    kStVlCount = 29913,
    kStVlSpin = 29914,
    kStVlDependent = 29915,
    kStVlOption1 = 29916,
    kStVlChoice = 29917,
    kStVlOption4 = 29918,
    kStVlLabel = 29919,
    // Library type 3.
    kStRmOn = 29920,
    kStRmNotDeclared = 29921,
    kStRmDeclared = 29922,
    kStRmPathLabel = 29923,
    kStRmPath = 29924,
    kStRmTypeLabel = 29925,
    kStRmType = 29926,
    kStRmViewLabel = 29927,
    kStRmView = 29928,
    kStRmPick = 29929,
    // Replication page.
    kStSourceLabel = 29935,
    kStSource = 29936,
    kStTimeLabel = 29937,
    kStTime = 29938,
};

enum StatePage : UINT {
    kPageGeneralState = 29811,
    kPageTransition = 29812,
    kPageVersion = 29813,
    kPageSecurity = 29814,
    kPageRepository = 29815,
    kPageReplication = 29816,
};

// Bits of the version actions word.
namespace version {
inline constexpr DWORD kMovePrevious = 1u << 0;
inline constexpr DWORD kWip = 1u << 1;
inline constexpr unsigned kWipOptionShift = 2;
inline constexpr DWORD kWipOptionMask = 0x7u << kWipOptionShift;
inline constexpr DWORD kSinglePrevious = 1u << 5;
inline constexpr DWORD kAddVersion = 1u << 6;
inline constexpr DWORD kAddVersionOption = 1u << 7;
inline constexpr DWORD kMovePreviousHere = 1u << 8;
inline constexpr DWORD kDeleteThis = 1u << 9;
inline constexpr DWORD kMoveThis = 1u << 10;
inline constexpr DWORD kMerge = 1u << 11;
inline constexpr DWORD kModifyParents = 1u << 12;
inline constexpr DWORD kSingleGroup = 0x7Fu << 6;   // bits 6-12, kept while bit 5 is clear
inline constexpr DWORD kStateCheck = 1u << 13;
inline constexpr unsigned kStateCheckShift = 14;
inline constexpr DWORD kStateCheckMask = 0x7u << kStateCheckShift;
} // namespace version

// Repository type 2 keeps its number in bits 1-5.
inline constexpr unsigned kHfNumberShift = 1;
inline constexpr DWORD kHfNumberMask = 0x1Fu << kHfNumberShift;
inline constexpr int kHfNumberMax = 31;
// State-name fields of the record hold 32 characters.
inline constexpr std::size_t kStateNameField = 33;

// The other-state name fields are narrower than a state's name.
static_assert(sizeof(StateCfg::achText3700) == kStateNameField);
// The classification entry at the record's end, as the records list lays
// one out.
static_assert(offsetof(StateCfg, lValue64440) == 64440);
static_assert(offsetof(StateCfg, achText64444) == 64444);
static_assert(offsetof(StateCfg, achText64701) == 64701);
static_assert(offsetof(StateCfg, lValue64960) == 64960);
static_assert(offsetof(StateCfg, lValue64964) == 64964);
static_assert(offsetof(StateCfg, lValue64968) == 64968);

// The callback names as stored: the chosen ones packed from the first slot,
// the none entry and empty choices left out.
std::vector<std::string> packCallbacks(const std::vector<std::string>& chosen, const std::string& noneEntry);

class StateDialog : public EditorDialog {
public:
    StateDialog(ClientLib* lib, StateCfg* record, LONG mode, std::string sourceName, LONG cache);
    bool save() override;
    const StateCfg& record() const { return *state(); }

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;

private:
    StateCfg* state() const { return reinterpret_cast<StateCfg*>(record_); }
    void buildTabs(bool replicated);
    void showPage();
    void load();
    void loadSinglePrevious(DWORD word);
    void applyDependencies();
    bool collectGeneral();
    void collectTransitions();
    bool collectVersions();
    void collectCallbacks();
    bool collectRepository();
    void pickClassification();
    bool otherStateFits(int combo);

    LONG libType_ = 0;
    LONG cache_ = 0;
    LibCfg libCfg_{};
    plat::ModuleHandle ter_{};
    LONG componentId_ = 0, recordTypeId_ = 0, viewId_ = 0;
};

// The picker of up to three print (23) or rendition (25) configurations.
class ConfigPickerDialog : public plat::Dialog {
public:
    ConfigPickerDialog(ClientLib* lib, LONG objectType, std::string adminArea, const std::vector<std::string>& chosen);
    const std::vector<std::string>& chosen() const { return chosen_; }

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    void onOK() override;

private:
    void take();
    ClientLib* lib_;
    LONG objectType_;
    std::string adminArea_;
    std::vector<std::string> chosen_;
};

} // namespace cfgtw
