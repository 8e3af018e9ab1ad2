// viewer/dialogs/objectdisplaydlg.cpp — the object display dialog.
#include "viewer/dialogs/objectdisplaydlg.h"

#include "platform/control.h"
#include "platform/gdiimage.h"

namespace viewer {
namespace objectdisplay_impl {

// Draws the object once for each aspect into a picture control and writes the chosen aspect to the
// item on OK. The three picture controls share one numbering, from slotOf, for their image lists
// in pictures_. selected_ holds the chosen control's id, and drawButton reads it to decide on the
// frame, so it has to change before a redraw. The item itself is changed only in onOK, so Cancel
// leaves its aspect as it was.
const plat::DialogTemplate& objectDisplayTemplate()
{
    using plat::ControlKind;
    namespace style = plat::style;
    static const plat::DialogTemplate tpl{
        kObjectDisplayDialog,
        "Object Display",
        {
            {1071, ControlKind::kStatic, "Show the object as:"},
            {kContentButton, ControlKind::kStatic, {}, style::kMouseInput},
            {kThumbnailButton, ControlKind::kStatic, {}, style::kMouseInput | style::kHidden},
            {kIconButton, ControlKind::kStatic, {}, style::kMouseInput},
            {plat::IDOK, ControlKind::kButton, "OK", style::kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
        }};
    return tpl;
}

// Maps content, thumbnail and icon to 0, 1 and 2; -1 marks an id that is not a picture, which
// callers test before indexing pictures_.
int slotOf(int id) noexcept { return id == kContentButton ? 0 : id == kThumbnailButton ? 1 : id == kIconButton ? 2 : -1; }

} // namespace objectdisplay_impl

using namespace objectdisplay_impl;

CObjectDisplayDlg::CObjectDisplayDlg(plat::ModuleHandle resources) : Dialog(objectDisplayTemplate(), resources) {}

CObjectDisplayDlg::~CObjectDisplayDlg()
{
    // A slot stays empty until drawButton first fills it, so empty ones are skipped.
    for (plat::ImageListHandle& list : pictures_)
        if (list)
            plat::destroyImageList(list);
}

bool CObjectDisplayDlg::onInitDialog()
{
    if (!m_pItem)
        return true;
    const plat::DWORD aspect = m_pItem->GetDrawAspect();
    // An item in the thumbnail aspect leaves selected_ at 0, so no picture is framed as chosen.
    if (aspect != kAspectThumbnail)
        selected_ = aspect == kAspectIcon ? kIconButton : kContentButton;
    for (int id : {kContentButton, kThumbnailButton, kIconButton})
        drawButton(id);
    return true;
}

void CObjectDisplayDlg::drawButton(int id)
{
    const int slot = slotOf(id);
    plat::Control* control = this->control(id);
    if (slot < 0 || !control)
        return;
    using namespace plat::gdi;
    plat::gdi::Window surface(kAspectPictureWidth, kAspectPictureHeight, DeviceKind::trueColour);
    Dc& dc = surface.dc();
    RECT r{0, 0, kAspectPictureWidth, kAspectPictureHeight};
    const int saved = dc.saveDC();
    dc.selectBrush({BS_SOLID, 0xC0C0C0});
    const bool chosen = id == selected_;
    // The two pens swap colours with the choice: black outline and white inner edge for the chosen
    // picture, the reverse for the others.
    dc.selectPen({PS_SOLID, 1, chosen ? 0x000000u : 0xFFFFFFu});
    dc.rectangle(r.left, r.top, r.right, r.bottom);
    dc.selectPen({PS_SOLID, 1, chosen ? 0xFFFFFFu : 0x000000u});
    // The right and bottom edge one pixel inside.
    dc.moveTo(r.right - 2, r.top);
    dc.lineTo(r.right - 2, r.bottom - 2);
    dc.lineTo(r.left, r.bottom - 2);
    // Leaves the frame uncovered: of 120 by 90 pixels the object gets 2 to 118 across and 2 to 88
    // down, 116 by 86.
    r = {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    const plat::DWORD aspect = id == kThumbnailButton ? kAspectThumbnail : id == kIconButton ? kAspectIcon : kAspectContent;
    // Restored before the item draws, so that it does not start with the frame's brush and pen.
    dc.restoreDC(saved);
    if (m_pItem)
        m_pItem->Draw(dc, r, aspect);
    const plat::Image image = imageOfSurface(dc, {0, 0, kAspectPictureWidth, kAspectPictureHeight});
    // Each list holds one image: the first drawing adds it, later ones replace image 0, so the
    // handle is kept and index 0 stays valid.
    if (!pictures_[slot]) {
        pictures_[slot] = plat::createImageList(kAspectPictureWidth, kAspectPictureHeight, 1);
        plat::imageListAdd(pictures_[slot], image);
    } else {
        plat::imageListReplace(pictures_[slot], 0, image);
    }
    control->setImageList(pictures_[slot]);
    control->setImage(0);
}

plat::Image CObjectDisplayDlg::Picture(int id) const
{
    const int slot = slotOf(id);
    if (slot < 0 || !pictures_[slot])
        return {};
    return plat::imageListImage(pictures_[slot], 0).value_or(plat::Image{});
}

void CObjectDisplayDlg::select(int id)
{
    const int old = selected_;
    // Set before both redraws, since the old picture loses its chosen frame only when selected_ no
    // longer names it.
    selected_ = id;
    if (old)
        drawButton(old);
    drawButton(id);
}

void CObjectDisplayDlg::onEvent(const plat::ControlEvent& event)
{
    const int id = event.controlId;
    if (slotOf(id) >= 0) {
        // Does not select by itself; onOK uses what selected_ already holds, such as the choice
        // made by an earlier press.
        if (event.kind == plat::ControlEvent::kMouseDoubleClick) {
            onOK();
            return;
        }
        if (event.kind == plat::ControlEvent::kMouseDown) {
            // A press on the thumbnail is consumed without a selection, so selected_ never becomes
            // kThumbnailButton.
            if (id != kThumbnailButton)
                select(id);
            return;
        }
    }
    Dialog::onEvent(event);
}

void CObjectDisplayDlg::onOK()
{
    // With nothing selected the item gets the content aspect.
    if (m_pItem)
        m_pItem->SetDrawAspect(selected_ == kIconButton ? kAspectIcon : kAspectContent);
    endDialog(plat::IDOK);
}

} // namespace viewer
