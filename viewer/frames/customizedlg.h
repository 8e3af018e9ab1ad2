// viewer/frames/customizedlg.h — the modeless customize dialog: the
// categories of the catalogue, the panel of their buttons (a press shows the
// command's prompt and starts dragging a copy onto a bar), and the options
// large buttons, alternate images and tooltips.
#pragma once

#include "viewer/frames/toolbarconfig.h"

#include "platform/imagelist.h"
#include "platform/module.h"
#include "platform/window.h"

#include <functional>

namespace viewer {

inline constexpr UINT kCustomizeDialog = 109;
inline constexpr int kCustomizeCategories = 1026;
inline constexpr int kCustomizePanel = 1028;
inline constexpr int kCustomizePanelHint = 1029;
// The panel shows a category's buttons in rows 25 pixels apart.
inline constexpr int kCustomizePanelWidth = 352;
inline constexpr int kCustomizePanelHeight = 50;
inline constexpr int kCustomizePrompt = 1037;
inline constexpr int kCustomizeAlternate = 1041;
inline constexpr int kCustomizeLarge = 1042;
inline constexpr int kCustomizeToolTips = 1043;
inline constexpr int kCustomizeClose = 2;
inline constexpr int kCustomizeHelp = 57670;
inline constexpr int kCustomizeResetPath = 57671;

class CCustomizeDialog : public plat::Dialog {
public:
    explicit CCustomizeDialog(CToolMaster& master, plat::ModuleHandle resources = {});
    ~CCustomizeDialog() override;

    // What the help and the settings-path buttons do (the frame's).
    std::function<void()> onHelp;
    std::function<void()> onResetSettingsPath;

    // A press at a point of the panel: the prompt of the entry under it (""
    // when none), and with an entry a drag of a catalogue copy starts.
    const CategoryEntry* pressPanel(int x, int y);
    // The category the panel shows; null when none is selected.
    const Category* shownCategory() const;

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCancel() override;
    void onDestroy() override;

private:
    void applyButtonOptions();
    // The selected category's buttons painted into the panel.
    void showPanel();

    CToolMaster& master_;
    plat::ModuleHandle resources_;
    plat::ImageListHandle panelPicture_{};
};

// The panel's picture of a category: light grey, the catalogue's buttons,
// a control's entry as its label in a white sunken box; separators are gaps.
void paintPanel(plat::gdi::Dc& dc, const Category& category, const CToolMaster& master);

// The prompt of a command: its string up to the first line break.
std::string commandPrompt(plat::ModuleHandle resources, std::uint32_t commandId);

} // namespace viewer
