// viewer/frames/inplaceserver.h — a viewer document that a container
// activates in place: the document's server item and a page view of its own
// go into the in-place frame, whose view area (kInPlaceViewArea) shows the
// view's page at the size of the item in the container, and whose bars go
// into the container's frame window.
#pragma once

#include "viewer/frames/inplaceframe.h"

#include "platform/gdisurface.h"

#include <memory>

namespace viewer {

class CViewDoc;
class CViewView;
class CViewerSrvrItem;

class CInPlaceServer {
public:
    // The frame's host: empty zoom, scale and focus hooks go to the view.
    CInPlaceServer(CViewDoc& document, InPlaceFrameHost host);
    ~CInPlaceServer();
    CInPlaceServer(const CInPlaceServer&) = delete;
    CInPlaceServer& operator=(const CInPlaceServer&) = delete;

    // In-place activation at the item's rectangle in the container's
    // document window (its pixels): the frame and its bars, a view of the
    // document showing its first page, the server item drawing at the
    // rectangle's size. False (nothing left active) when the frame cannot
    // be made or the document has no page.
    bool Activate(IInPlaceContainer* container, const plat::gdi::RECT& position);
    // The frame, the bars and the view go; the document stays.
    void Deactivate();
    bool IsInPlaceActive() const noexcept { return frame_ != nullptr; }

    // The item moved or changed its size in the container.
    void SetItemPosition(const plat::gdi::RECT& position);
    // The view's page, as it now looks, into the frame's view area.
    void ShowPage();

    CInPlaceFrame* Frame() const noexcept { return frame_.get(); }
    CViewView* View() const noexcept { return view_.get(); }
    CViewerSrvrItem* Item() const noexcept;

private:
    CViewDoc& document_;
    InPlaceFrameHost host_;
    std::unique_ptr<CInPlaceFrame> frame_;
    std::shared_ptr<CViewView> view_;
    std::unique_ptr<CViewerSrvrItem> item_;
    plat::gdi::RECT position_{};
    bool wasInPlace_ = false;
};

} // namespace viewer
