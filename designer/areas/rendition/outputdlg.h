// designer/areas/rendition/outputdlg.h — the rendition output editor: where
// a rendition goes, into this library as a new document (with its profile,
// template, class, state and parent-id settings) or into a directory.
#pragma once

#include "core/objects/records/cfgrecords2.h"
#include "platform/window.h"

#include <memory>
#include <string>
#include <vector>

struct ClientLib;

namespace cfgrn {

inline constexpr UINT kOutputDialog = 28830;

enum OutputKind : DWORD { kOutputLibrary = 1, kOutputDirectory = 2 };
// The library flags of a library output.
inline constexpr DWORD kOutThisLibrary = 1u << 0, kOutCopyProfile = 1u << 1, kOutTemplate = 1u << 2,
                       kOutClass = 1u << 3, kOutState = 1u << 4, kOutTemplateModeShift = 5,
                       kOutTemplateModeMask = 0xFu << 5, kOutReserved9 = 1u << 9, kOutParentId = 1u << 10,
                       kOutOption11 = 1u << 11;

enum OutputControl : int {
    kOcNameLabel = 41160, kOcName, kOcDescriptionLabel, kOcDescription, kOcKindLabel, kOcKind,
    kOcDestination, kOcCopyProfile, kOcTemplate, kOcTemplateList, kOcTemplateModeLabel, kOcTemplateMode,
    kOcClass, kOcClassList, kOcState, kOcStateName, kOcParentId, kOcParentIdList, kOcOption11,
    kOcFolderLabel, kOcFolder, kOcApply, kOcThisLibrary, kOcOtherLibrary, kOcConfigure,
    kOcSecurity, kOcSecurityEdit, kOcFolderActions, kOcFolderActionsEdit,
};

class OutputDialog : public plat::Dialog {
public:
    OutputDialog(ClientLib* lib, RenditionOutputCfg* record, LONG mode, std::string oldName);
    ~OutputDialog() override;
    bool stored() const { return stored_; }
    bool save();

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onOK() override;
    void onEvent(const plat::ControlEvent& e) override;

private:
    void kindChanged();
    void enableOptions();
    void refuse(UINT message, const char* insert = "");
    std::string chosen(int combo) const;
    void select(int combo, const std::string& text);
    // The library a library output goes into: the edited one, or the other
    // one while its session is logged in; none otherwise.
    ClientLib* destination() const;
    void destinationChanged();
    void configureOther();
    void logInOther(LONG flags);
    void logOutOther();
    void fillProperties();
    void editActions(int button);

    ClientLib* lib_;
    RenditionOutputCfg* record_;
    LONG mode_;
    std::string oldName_;
    bool stored_ = false;
    bool otherLibrary_ = false;
    std::unique_ptr<ClientLib> other_;   // the other library's record
    bool otherLoggedIn_ = false;
    std::vector<std::string> propertyNames_;
};

int runOutputEditor(ClientLib* lib, const char* name, const char* oldName, const char* adminArea, LONG mode,
                    plat::HWND owner);

} // namespace cfgrn
