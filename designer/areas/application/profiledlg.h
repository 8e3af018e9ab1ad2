// designer/areas/application/profiledlg.h — the profile update editor: up to
// ten rules, for one application type, by which the application add-ins
// fill a document's profile from its file and the file from the profile,
// and the dialog that builds a substring field for a rule.
#pragma once

#include "designer/areas/application/editorbase.h"

#include "core/objects/records/clientcfgrecords.h"

#include <string>
#include <vector>

namespace cfgtw {

inline constexpr UINT kProfileUpdateDialog = 22100;
inline constexpr UINT kSubstringDialog = 22250;

enum ProfileUpdateControl : int {
    kPuTabs = 22101,
    kPuNameLabel = 22102,
    kPuName = 22103,
    kPuTypeLabel = 22104,
    kPuType = 22105,
    kPuOptionLabel = 22106,
    kPuOption = 22107,
    kPuDescriptionLabel = 22108,
    kPuDescription = 22109,
    kPuClose = 22110,
    kPuApply = 22111,
    kPuAdd = 22120,
    kPuReplace = 22131,
    kPuDelete = 22132,
    kPuRules = 22133,
    kPuSourceLabel = 22134,
    kPuSource = 22135,
    kPuDirectionLabel = 22136,
    kPuDirection = 22137,
    kPuPropertyLabel = 22139,
    kPuProperty = 22140,
    kPuPick = 22141,
    kPuSubstring = 22143,
    kPuSourceNameLabel = 22240,
    kPuSourceName = 22241,
    kPuTimeLabel = 22242,
    kPuTime = 22243,
};

enum SubstringControl : int {
    kSsRead = 22250,
    kSsCancel = 22251,
    kSsStart = 22252,
    kSsStartSpin = 22253,
    kSsStartLabel = 22254,
    kSsLength = 22255,
    kSsLengthSpin = 22256,
    kSsLengthLabel = 22257,
    kSsSourceLabel = 22258,
    kSsSource = 22259,
    kSsNameLabel = 22260,
    kSsName = 22261,
};

inline constexpr int kProfileRuleMax = static_cast<int>(kProfUpdateEntryCount);
inline constexpr int kSubstringHigh = 2056;

// The application types the type combo offers, in its order.
std::vector<LONG> profileAppTypes();
// The sources a rule of the type may have, and the one a new rule starts with.
std::vector<LONG> profileSources(LONG appType);
LONG profileDefaultSource(LONG appType);
// "%Name[start,length]%".
std::string substringField(const std::string& name, int start, int length);
// The field appended to what the target edit holds.
std::string withField(const std::string& target, const std::string& field);

// The rules of the record that the list shows: those with a property text
// up to the first without one (an add stores over that one).
int profileRuleCount(const ProfUpdateCfg& cfg);
void deleteProfileRule(ProfUpdateCfg& cfg, int index);
// A new application type: the rules of the old one go.
void changeProfileType(ProfUpdateCfg& cfg, LONG appType);

class ProfileUpdateDialog : public EditorDialog {
public:
    ProfileUpdateDialog(ClientLib* lib, ProfUpdateCfg* record, LONG mode, std::string sourceName);
    bool save() override;

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& event) override;

private:
    ProfUpdateCfg* cfg() const { return reinterpret_cast<ProfUpdateCfg*>(record_); }
    LONG appType() const;
    void buildTabs(bool replicated);
    void showPage();
    void typeChanged(bool clearRules);
    void fillSources();
    void applySource();
    void buildColumns();
    void fillRows();
    void writeRow(int row, const ProfileUpdateEntry& rule);
    void loadRule(int index);
    void storeRule(int index);
    void updateButtons();
    void addSubstring();

    int page_ = -1;
};

class SubstringDialog : public plat::Dialog {
public:
    explicit SubstringDialog(LONG source);
    const std::string& name() const { return name_; }
    int start() const { return start_; }
    int length() const { return length_; }

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& event) override;
    void onOK() override;

private:
    // Reads the three fields; false (after saying why) when the start is
    // not below the length.
    bool readFields();
    LONG source_;
    std::string name_;
    int start_ = 1;
    int length_ = kSubstringHigh;
};

} // namespace cfgtw
