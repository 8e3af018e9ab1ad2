// viewer/frames/inplaceserver.cpp — the viewer document active in place.
#include "viewer/frames/inplaceserver.h"

#include "viewer/document/dochost.h"
#include "viewer/document/srvritem.h"
#include "viewer/document/viewdoc.h"
#include "viewer/view/viewview.h"

#include "platform/imagelist.h"

#include <algorithm>

namespace viewer {

// Runs one document inside a container's window: activation builds the frame, then a view of the
// document, then places both at the item's rectangle, and deactivation takes the view down before
// the frame. The page reaches the frame as a picture that ShowPage takes from the view, so a new
// scale shows only after another ShowPage. The zoom and scale hooks filled in here outlive an
// activation, which is why they test view_ and frame_.
CInPlaceServer::CInPlaceServer(CViewDoc& document, InPlaceFrameHost host) : document_(document), host_(std::move(host))
{
    if (!host_.zoom)
        host_.zoom = [this](std::int32_t value) {
            if (!view_)
                return;
            if (value < 0) {
                view_->FitImage(kFitPageWithin);
            } else {
                view_->scale = static_cast<std::uint32_t>(value);
                view_->Invalidate(true);
            }
            ShowPage();
            if (frame_)
                frame_->refreshZoomBox();
        };
    if (!host_.viewScale)
        host_.viewScale = [this] { return view_ ? view_->scale : 0u; };
}

CInPlaceServer::~CInPlaceServer()
{
    Deactivate();
}

CViewerSrvrItem* CInPlaceServer::Item() const noexcept
{
    return item_.get();
}

bool CInPlaceServer::Activate(IInPlaceContainer* container, const plat::gdi::RECT& position)
{
    // A call while active succeeds without using its container or position; a moved item goes
    // through SetItemPosition.
    if (frame_)
        return true;
    if (document_.TotalPages() == 0)
        return false;
    // Saved before it is overwritten; Deactivate puts it back once frame_ is set, so a failure
    // further down restores it too.
    wasInPlace_ = documentHost().inPlace;
    documentHost().inPlace = true;
    frame_ = std::make_unique<CInPlaceFrame>(host_);
    if (!frame_->CreateControlBars(container)) {
        Deactivate();
        return false;
    }
    view_ = std::make_shared<CViewView>(&document_);
    if (!view_->create()) {
        Deactivate();
        return false;
    }
    document_.AddView(view_);
    // The item is kept from one activation to the next; Deactivate clears only its position.
    if (!item_)
        item_ = document_.OnGetEmbeddedItem();
    SetItemPosition(position);
    view_->OnInitialUpdate();
    // Activated in place, the view leaves its drawing off until the frame
    // is in place: it is, now.
    view_->ActivateView(true);
    view_->SetRedraw(true);
    // The whole page within the item's rectangle.
    view_->FitImage(kFitPageWithin);
    frame_->refreshZoomBox();
    ShowPage();
    frame_->show();
    return true;
}

// Also undoes an Activate that failed halfway, so each part is tested first and a second call does
// nothing.
void CInPlaceServer::Deactivate()
{
    if (view_) {
        view_->ClosePage();
        document_.RemoveView(view_.get());
        if (view_->exists())
            view_->destroy();
        view_.reset();
    }
    if (item_)
        item_->inPlacePosition.reset();
    if (frame_) {
        frame_.reset();
        documentHost().inPlace = wasInPlace_;
    }
}

void CInPlaceServer::SetItemPosition(const plat::gdi::RECT& position)
{
    position_ = position;
    // An empty or reversed rectangle still gives one pixel: left 40, right 40 makes a width of 1.
    const int w = std::max(position.right - position.left, 1);
    const int h = std::max(position.bottom - position.top, 1);
    if (item_)
        item_->inPlacePosition = position;
    if (frame_)
        frame_->move({position.left, position.top, w, h});
    if (view_)
        view_->move({0, 0, w, h});
}

void CInPlaceServer::ShowPage()
{
    plat::Control* area = frame_ ? frame_->control(kInPlaceViewArea) : nullptr;
    if (!area || !view_)
        return;
    view_->Invalidate(true);
    const plat::Image picture = view_->Picture();
    const plat::ImageListHandle shown = plat::createImageList(picture.width, picture.height);
    plat::imageListAdd(shown, picture);
    const plat::ImageListHandle before = area->imageList();
    // The new list goes in before the old one is destroyed, so the control never refers to a
    // destroyed list.
    area->setImageList(shown);
    area->setImage(0);
    if (before)
        plat::destroyImageList(before);
}

} // namespace viewer
