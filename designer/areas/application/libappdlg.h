// designer/areas/application/libappdlg.h — the library's application
// settings: the document property names it uses, two mode choices, the
// service account of background work, the login limits and a view of the
// records-management links, all kept in its library configuration.
#pragma once

#include "designer/areas/application/editorbase.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"

#include <string>
#include <vector>

namespace cfgtw {

inline constexpr UINT kLibAppDialog = 20200;
inline constexpr const char* kDefaultServiceUser = "QANService";

enum LibAppControl : int {
    kLaTabs = 20201,
    kLaClose = 20202,
    kLaApply = 20203,
    kLaAbout = 20204,
    kLaProperty1 = 20212,   // 20214, 20216, 20218; labels one below each
    kLaMode1 = 20231,
    kLaMode2 = 20233,
    kLaItemOption = 20240,
    kLaUser = 20261,
    kLaPassword = 20263,
    kLaCheckAccount = 20264,
    kLaSwitch0 = 20310,
    kLaLimit1 = 20312,
    kLaLimit1Arrows = 20313,
    kLaLimit2 = 20315,
    kLaLimit2Arrows = 20316,
    kLaSwitch1 = 20317,
    kLaLimit3 = 20319,
    kLaLimit3Arrows = 20320,
    kLaSwitch2 = 20321,
    kLaLimit4 = 20323,
    kLaLimit4Arrows = 20324,
    kLaSwitch3 = 20325,
    kLaRecords = 20330,
    kLaRecordsText = 20332,
    kLaManualLink = 20334,
    kLaViewLink = 20336,
};

// The service user as stored: an empty one is the default account.
std::string serviceUserOf(std::string_view typed);
// Logs the account in on a copy of the library record and out again: true
// when the library takes it. The password is in its stored (encrypted) form.
bool serviceAccountLogsIn(const ClientLib* lib, const std::string& user, const char* encryptedPassword);
// True when the library answers its list of library configurations and
// keeps none: its settings were never saved.
bool keepsNoSettings(ClientLib* lib);

class LibAppDialog : public EditorDialog {
public:
    LibAppDialog(ClientLib* lib, LibCfg* record, LONG mode);
    bool save() override;

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;

private:
    LibCfg* cfg() const { return reinterpret_cast<LibCfg*>(record_); }
    void showPage();
    void applySwitches();
    LONG libType() const;

    std::vector<NameEntry> properties_;
    bool passwordTyped_ = false;
    bool filling_ = true;
    bool firstRecord_ = false;   // none stored yet: the save writes a new one
};

int runLibAppEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner);
int libAppCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);

} // namespace cfgtw
