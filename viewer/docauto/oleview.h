// viewer/docauto/oleview.h — one page view as an automation object: zoom,
// fit, page, enhancement and inversion, the visible and selected
// rectangles, painting locks, the frame window and named highlights. The
// object holds its view weakly: once the view is gone (or a view that does
// not offer ViewAutomation) value members answer 0 and the others do nothing.
#pragma once

#include "platform/dispatch.h"
#include "platform/unknown.h"
#include "viewer/overlays/qzoverlay.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace viewer {

class CDocView;

// What a page view offers its automation object. Rectangles are
// left, top, right, bottom.
class ViewAutomation {
public:
    using Rect = std::array<std::int32_t, 4>;
    virtual ~ViewAutomation() = default;
    virtual std::int32_t Scale() const = 0;   // per mille
    virtual void SetScale(std::int32_t scale) = 0;
    virtual bool Enhance() const = 0;
    virtual bool Invert() const = 0;
    // Store the flag; the caller repaints.
    virtual void SetEnhance(bool on) = 0;
    virtual void SetInvert(bool on) = 0;
    // The whole window repainted, with or without erasing first.
    virtual void InvalidateWindow(bool erase) = 0;
    virtual void SetRedraw(bool on) = 0;
    virtual void LockWindow(bool lock) = 0;
    // The frame window around the view; false when it has none.
    virtual bool HasFrame() const = 0;
    virtual bool FrameMaximized() const = 0;
    virtual void ShowFrame(int showCommand) = 0;   // SW_SHOWMAXIMIZED, SW_SHOWMINIMIZED, SW_RESTORE
    virtual void FocusFrame() = 0;
    virtual bool OpenPage(std::uint16_t page) = 0;
    virtual void Command(unsigned id) = 0;          // the fit commands
    virtual bool ZoomToRect(const Rect& pageRect) = 0;
    virtual Rect VisibleRect() const = 0;      // the client area, client units
    virtual Rect ClientToPage(const Rect& client) const = 0;
    virtual Rect SelectionRect() const = 0;
    virtual QZOV_HANDLE AnnotationManager() const = 0;
};

inline constexpr int kShowMaximized = 3, kShowMinimized = 2, kShowRestore = 9;
inline constexpr unsigned kCmdFitWidth = 32817, kCmdFitLength = 32818;

struct IViewerView : plat::IDispatch {
    virtual plat::HRESULT get_Zoom(plat::LONG* scale) = 0;
    virtual plat::HRESULT put_Zoom(plat::LONG scale) = 0;
    virtual plat::HRESULT get_ImageEnhance(plat::VARIANT_BOOL* on) = 0;
    virtual plat::HRESULT put_ImageEnhance(plat::VARIANT_BOOL on) = 0;
    virtual plat::HRESULT get_ImageInvert(plat::VARIANT_BOOL* on) = 0;
    virtual plat::HRESULT put_ImageInvert(plat::VARIANT_BOOL on) = 0;
    virtual plat::HRESULT Maximize() = 0;
    virtual plat::HRESULT Minimize() = 0;
    virtual plat::HRESULT Restore() = 0;
    virtual plat::HRESULT ShowPage(plat::SHORT page, plat::VARIANT_BOOL* ok) = 0;
    virtual plat::HRESULT Focus() = 0;
    virtual plat::HRESULT FitLength() = 0;
    virtual plat::HRESULT FitWidth() = 0;
    virtual plat::HRESULT ZoomToRect(plat::LONG left, plat::LONG top, plat::LONG right, plat::LONG bottom,
                                     plat::VARIANT_BOOL* ok) = 0;
    virtual plat::HRESULT EnableRedraw(plat::VARIANT_BOOL on, plat::VARIANT_BOOL* ok) = 0;
    virtual plat::HRESULT GetZoomRectLeft(plat::LONG* v) = 0;
    virtual plat::HRESULT GetZoomRectTop(plat::LONG* v) = 0;
    virtual plat::HRESULT GetZoomRectRight(plat::LONG* v) = 0;
    virtual plat::HRESULT GetZoomRectBottom(plat::LONG* v) = 0;
    virtual plat::HRESULT GetSelectRectLeft(plat::LONG* v) = 0;
    virtual plat::HRESULT GetSelectRectTop(plat::LONG* v) = 0;
    virtual plat::HRESULT GetSelectRectRight(plat::LONG* v) = 0;
    virtual plat::HRESULT GetSelectRectBottom(plat::LONG* v) = 0;
    virtual plat::HRESULT CreateHighLight(plat::SHORT left, plat::SHORT top, plat::SHORT right, plat::SHORT bottom,
                                          plat::VARIANT_BOOL transparent, plat::VARIANT_BOOL flag2, plat::BSTR name,
                                          plat::SHORT width, plat::LONG colour, plat::LONG* made) = 0;
    virtual plat::HRESULT DeleteHighLight(plat::BSTR name, plat::LONG* result) = 0;
    virtual plat::HRESULT LockWindow(plat::VARIANT_BOOL lock) = 0;
};

// The attribute record of a highlight over pageRect (page units).
qzov::QzOvAttributes HighlightRecord(const ViewAutomation::Rect& pageRect, bool transparent, bool flag2,
                                     std::int16_t width, std::uint32_t colour);

// A new automation object for view (which may be none) with one reference.
plat::IDispatch* createViewAutomation(const std::shared_ptr<CDocView>& view);

} // namespace viewer
