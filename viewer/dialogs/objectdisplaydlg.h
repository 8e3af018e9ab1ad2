// viewer/dialogs/objectdisplaydlg.h — how an object on a page is shown: as
// its content or as an icon. Each choice is a picture of the object drawn
// in that aspect; a click chooses it, a double click chooses and closes.
#pragma once

#include "viewer/document/cntritem.h"

#include "platform/imagelist.h"
#include "platform/window.h"

namespace viewer {

inline constexpr plat::UINT kObjectDisplayDialog = 113;
inline constexpr int kContentButton = 1068;
inline constexpr int kThumbnailButton = 1069;
inline constexpr int kIconButton = 1070;
// The size of each picture, pixels.
inline constexpr int kAspectPictureWidth = 120;
inline constexpr int kAspectPictureHeight = 90;

class CObjectDisplayDlg : public plat::Dialog {
public:
    explicit CObjectDisplayDlg(plat::ModuleHandle resources = {});
    ~CObjectDisplayDlg() override;

    // Set before doModal; the item's aspect is set on OK.
    CViewerCntrItem* m_pItem = nullptr;
    // The selected picture's control (0: none).
    int selected() const noexcept { return selected_; }
    // The picture of a control as it is drawn.
    plat::Image Picture(int id) const;
    // What a control event and the OK button do, for the tests.
    void onEventForTest(const plat::ControlEvent& event) { onEvent(event); }
    void endWithOk() { onOK(); }

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onOK() override;

private:
    void select(int id);
    void drawButton(int id);

    int selected_ = 0;
    plat::ImageListHandle pictures_[3]{};
};

} // namespace viewer
