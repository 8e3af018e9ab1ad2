// client/commands/aboutcmd.h — the about dialog (command 3). Internal to QanClCmd.
#pragma once

#include "client/commands/clcmdinternal.h"

namespace clcmd {

inline constexpr UINT kAboutDialog = 1000;
inline constexpr int kAboutBanner = 1006;
inline constexpr int kAboutVersion = 1001;
inline constexpr int kAboutText = 1002;
inline constexpr int kAboutBuild = 1003;
inline constexpr int kAboutList = 1004;
inline constexpr int kAboutCopy = 1005;

class AboutDialog : public plat::Dialog {
public:
    explicit AboutDialog(const ClientLib* lib);
    // The rows of the list whose label and value are both set, as
    // "label=value" lines; false when the clipboard cannot be had.
    bool copyToClipboard();

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& event) override;
    void onContextMenu(int x, int y) override;

private:
    const ClientLib* lib_;
};

} // namespace clcmd
