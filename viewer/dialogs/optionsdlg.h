// viewer/dialogs/optionsdlg.h — the viewer options dialog: the thumbnail bar
// and annotation view settings. The caller fills the members, runs it and
// applies them when it ends with OK.
#pragma once

#include "platform/window.h"

#include <cstdint>

namespace viewer {

inline constexpr plat::UINT kOptionsDialog = 112;
inline constexpr int kOptionsLargeThumbnails = 1059, kOptionsShowThumbnails = 1060, kOptionsThumbnailRows = 1061,
                     kOptionsAdvanced = 1062, kOptionsThumbnailAnnotations = 1063, kOptionsRowsLabel = 1082,
                     kOptionsHideAnnotations = 1103, kOptionsPlainThumbnails = 1105,
                     kOptionsBuildThumbnails = 1106, kOptionsKeepTool = 1133;

class COptionsDlg : public plat::Dialog {
public:
    explicit COptionsDlg(plat::ModuleHandle resources = {});

    std::int32_t lastThumbnailsState = 1;   // the state the thumbnail controls were last set for
    std::int32_t thumbnailsShown = 0;
    std::int32_t largeThumbnails = 0;
    std::int32_t thumbnailRows = 0;         // 1 to 999
    std::int32_t thumbnailAnnotations = 0;
    std::int32_t annotationsHidden = 0;
    std::int32_t thumbnailBuilding = 0;
    std::int32_t plainThumbnails = 0;
    std::int32_t keepTool = 0;

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onOK() override;

private:
    void applyThumbnailsRule();

    plat::ModuleHandle resources_;
};

} // namespace viewer
