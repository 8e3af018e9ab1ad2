// designer/areas/application/roledlg.h — the role editor and the display of
// the users and groups a role has for one class and state.
#pragma once

#include "designer/areas/application/editorbase.h"

#include "core/objects/records/clientcfgrecords.h"

namespace cfgtw {

inline constexpr UINT kRoleDialog = 29200;
inline constexpr UINT kMembersDialog = 29250;

enum RoleControl : int {
    kRlTabs = 29201,
    kRlName = 29203,
    kRlNameLabel = 29204,
    kRlCancel = 29206,
    kRlSave = 29207,
    kRlDescriptionLabel = 29221,
    kRlDescription = 29211,
    kRlSourceLabel = 29240,
    kRlSource = 29241,
    kRlTimeLabel = 29242,
    kRlTime = 29243,
};

// The ten flag boxes in the order of the bits they hold.
inline constexpr int kRoleFlagBoxes[10] = {29210, 29212, 29213, 29214, 29215, 29216, 29217, 29218, 29220, 29219};

enum MembersControl : int {
    kMbClassLabel = 29251,
    kMbClass = 29252,
    kMbStateLabel = 29253,
    kMbState = 29254,
    kMbRoleLabel = 29255,
    kMbRole = 29256,
    kMbList = 29257,
    kMbClose = 29258,
    kMbOther = 29259,
};

class RoleDialog : public EditorDialog {
public:
    RoleDialog(ClientLib* lib, RoleCfg* record, LONG mode, std::string sourceName);
    bool save() override;

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;

private:
    RoleCfg* role() const { return reinterpret_cast<RoleCfg*>(record_); }
    void buildTabs(bool replicated);
    void showPage();
};

} // namespace cfgtw
