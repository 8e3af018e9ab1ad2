// viewer/docauto/oleview.cpp — the page view's automation object.
#include "viewer/docauto/oleview.h"

#include "viewer/document/viewdoc.h"

#include "platform/bstr.h"
#include "platform/comserver.h"
#include "platform/guid.h"

#include <cstring>

namespace viewer {

namespace oleview_impl {

// Lets scripts drive one page view through IDispatch. A call arrives by member id, the table from
// viewTable() turns it into a call on ViewObject, and target() then locks the weakly held view and
// asks it for ViewAutomation. When either step yields nothing, members with a result answer 0 or
// false and the others return S_OK without acting. Rectangles from callers pass through the view's
// own unit conversion where page units are needed, and highlights go straight to the view's
// annotation manager.
constexpr plat::IID kIidViewerView = plat::guidLiteral("{7E34F622-26F9-101B-818D-04021C009402}");
constexpr std::uint16_t kHighlightType = 6;

// VARIANT_TRUE is -1, not 1, so a C++ bool must not be cast directly.
plat::VARIANT_BOOL vbool(bool value) { return value ? plat::VARIANT_TRUE : plat::VARIANT_FALSE; }

// Common ending of the members with an out value. The value is worked out before the pointer is
// tested, so ShowPage with a null ok has already asked the view to open the page when E_POINTER is
// returned.
template <class T, class V>
plat::HRESULT answer(T* out, V value)
{
    if (!out)
        return plat::E_POINTER;
    *out = static_cast<T>(value);
    return plat::S_OK;
}

// Declared ahead of the class because its base takes the function as a template argument; the
// definition follows the class.
const plat::DispatchTable& viewTable();

// Each call locks the view anew through target() and keeps that lock in a local, so the view
// cannot be destroyed in the middle of a call. No raw pointer to it is stored between calls.
class ViewObject : public plat::DualDispatch<IViewerView, viewTable> {
public:
    explicit ViewObject(const std::shared_ptr<CDocView>& view) : view_(view) {}

    void* findInterface(plat::REFIID iid) noexcept
    {
        // Both ids lead to the same IViewerView pointer. createViewAutomation relies on this when
        // it casts its void pointer back.
        return plat::interfaceOf(iid, {{&plat::IID_IDispatch, static_cast<IViewerView*>(this)},
                                       {&kIidViewerView, static_cast<IViewerView*>(this)}});
    }

    plat::HRESULT get_Zoom(plat::LONG* scale) override
    {
        const auto v = target();
        // A view that is gone reads as zoom 0, with S_OK, so a caller can't tell it from the
        // HRESULT.
        return answer(scale, v.second ? v.second->Scale() : 0);
    }
    plat::HRESULT put_Zoom(plat::LONG scale) override
    {
        if (const auto v = target(); v.second)
            v.second->SetScale(scale);
        return plat::S_OK;
    }
    plat::HRESULT get_ImageEnhance(plat::VARIANT_BOOL* on) override
    {
        const auto v = target();
        return answer(on, vbool(v.second && v.second->Enhance()));
    }
    plat::HRESULT put_ImageEnhance(plat::VARIANT_BOOL on) override
    {
        if (const auto v = target(); v.second) {
            // Any value but VARIANT_FALSE counts as on, so a script's 1 works like -1. The setter
            // only stores the flag, hence the repaint after it.
            v.second->SetEnhance(on != plat::VARIANT_FALSE);
            v.second->InvalidateWindow(false);
        }
        return plat::S_OK;
    }
    plat::HRESULT get_ImageInvert(plat::VARIANT_BOOL* on) override
    {
        const auto v = target();
        return answer(on, vbool(v.second && v.second->Invert()));
    }
    plat::HRESULT put_ImageInvert(plat::VARIANT_BOOL on) override
    {
        if (const auto v = target(); v.second) {
            v.second->SetInvert(on != plat::VARIANT_FALSE);
            v.second->InvalidateWindow(false);
        }
        return plat::S_OK;
    }
    plat::HRESULT Maximize() override
    {
        // A frame that is already maximized is left alone. Minimize and Restore go through
        // showFrame, which makes no such test.
        if (const auto v = target(); v.second && v.second->HasFrame() && !v.second->FrameMaximized())
            v.second->ShowFrame(kShowMaximized);
        return plat::S_OK;
    }
    plat::HRESULT Minimize() override { return showFrame(kShowMinimized); }
    plat::HRESULT Restore() override { return showFrame(kShowRestore); }
    plat::HRESULT ShowPage(plat::SHORT page, plat::VARIANT_BOOL* ok) override
    {
        const auto v = target();
        // The page is handed on as unsigned, so a script's -1 reaches the view as 65535; the view
        // decides whether it can open it.
        return answer(ok, vbool(v.second && v.second->OpenPage(static_cast<std::uint16_t>(page))));
    }
    plat::HRESULT Focus() override
    {
        if (const auto v = target(); v.second && v.second->HasFrame())
            v.second->FocusFrame();
        return plat::S_OK;
    }
    plat::HRESULT FitLength() override { return command(kCmdFitLength); }
    plat::HRESULT FitWidth() override { return command(kCmdFitWidth); }
    plat::HRESULT ZoomToRect(plat::LONG left, plat::LONG top, plat::LONG right, plat::LONG bottom,
                             plat::VARIANT_BOOL* ok) override
    {
        const auto v = target();
        return answer(ok, vbool(v.second && v.second->ZoomToRect({left, top, right, bottom})));
    }
    plat::HRESULT EnableRedraw(plat::VARIANT_BOOL on, plat::VARIANT_BOOL* ok) override
    {
        const auto v = target();
        if (!v.second)
            return answer(ok, plat::VARIANT_FALSE);
        v.second->SetRedraw(on != plat::VARIANT_FALSE);
        // Only switching on repaints, with erasing, since what changed while redraw was off has
        // not been painted. Switching off just sets the state.
        if (on != plat::VARIANT_FALSE)
            v.second->InvalidateWindow(true);
        return answer(ok, plat::VARIANT_TRUE);
    }
    plat::HRESULT GetZoomRectLeft(plat::LONG* out) override { return zoomEdge(out, 0); }
    plat::HRESULT GetZoomRectTop(plat::LONG* out) override { return zoomEdge(out, 1); }
    plat::HRESULT GetZoomRectRight(plat::LONG* out) override { return zoomEdge(out, 2); }
    plat::HRESULT GetZoomRectBottom(plat::LONG* out) override { return zoomEdge(out, 3); }
    plat::HRESULT GetSelectRectLeft(plat::LONG* out) override { return selectEdge(out, 0); }
    plat::HRESULT GetSelectRectTop(plat::LONG* out) override { return selectEdge(out, 1); }
    plat::HRESULT GetSelectRectRight(plat::LONG* out) override { return selectEdge(out, 2); }
    plat::HRESULT GetSelectRectBottom(plat::LONG* out) override { return selectEdge(out, 3); }
    plat::HRESULT CreateHighLight(plat::SHORT left, plat::SHORT top, plat::SHORT right, plat::SHORT bottom,
                                  plat::VARIANT_BOOL transparent, plat::VARIANT_BOOL flag2, plat::BSTR name,
                                  plat::SHORT width, plat::LONG colour, plat::LONG* made) override
    {
        const auto v = target();
        if (!v.second)
            return answer(made, 0);
        // The script gives window units while the record needs page units, so the conversion comes
        // before the record is filled.
        const ViewAutomation::Rect page = v.second->ClientToPage({left, top, right, bottom});
        const qzov::QzOvAttributes record =
            HighlightRecord(page, transparent != plat::VARIANT_FALSE, flag2 != plat::VARIANT_FALSE, width,
                            static_cast<std::uint32_t>(colour));
        // All zero: the display information carries nothing but defaults, and the look of the
        // highlight comes from the record.
        qzov::QzOvDisplayInfo display{};
        const std::string text = plat::bstrToUtf8(name);
        const std::int32_t result =
            qzOverlayObjCreate(v.second->AnnotationManager(), text.c_str(), &record, &display);
        // The library's result is reduced to 1 or 0; 0 is also the answer when there is no view.
        return answer(made, result ? 1 : 0);
    }
    plat::HRESULT DeleteHighLight(plat::BSTR name, plat::LONG* result) override
    {
        const auto v = target();
        if (!v.second)
            return answer(result, 0);
        qzOverlayObjDestroy(v.second->AnnotationManager(), plat::bstrToUtf8(name).c_str());
        // The destroy call's result is not passed on: 1 means that a view was there to take the
        // request, not that an annotation of that name existed.
        return answer(result, 1);
    }
    plat::HRESULT LockWindow(plat::VARIANT_BOOL lock) override
    {
        if (const auto v = target(); v.second)
            v.second->LockWindow(lock != plat::VARIANT_FALSE);
        return plat::S_OK;
    }

private:
    // The view while it lives, and what it offers; none once it is gone.
    std::pair<std::shared_ptr<CDocView>, ViewAutomation*> target() const
    {
        // The shared pointer is returned together with the interface pointer because the second is
        // valid only while the first is held. The dynamic_cast gives null both for an expired view
        // and for one that does not implement ViewAutomation, so callers test only second.
        std::shared_ptr<CDocView> view = view_.lock();
        ViewAutomation* offered = dynamic_cast<ViewAutomation*>(view.get());
        return {std::move(view), offered};
    }
    plat::HRESULT showFrame(int how)
    {
        if (const auto v = target(); v.second && v.second->HasFrame())
            v.second->ShowFrame(how);
        return plat::S_OK;
    }
    plat::HRESULT command(unsigned id)
    {
        if (const auto v = target(); v.second)
            v.second->Command(id);
        return plat::S_OK;
    }
    plat::HRESULT zoomEdge(plat::LONG* out, std::size_t edge)
    {
        const auto v = target();
        // Edges are indexed 0 left, 1 top, 2 right, 3 bottom. The client area is converted afresh
        // on each call, so four separate calls can straddle a scroll or zoom.
        return answer(out, v.second ? v.second->ClientToPage(v.second->VisibleRect())[edge] : 0);
    }
    plat::HRESULT selectEdge(plat::LONG* out, std::size_t edge)
    {
        const auto v = target();
        // Taken as the view gives it, without the conversion zoomEdge makes.
        return answer(out, v.second ? v.second->SelectionRect()[edge] : 0);
    }

    // Weak, so a script that keeps the object does not keep a closed view alive.
    std::weak_ptr<CDocView> view_;
};

const plat::DispatchTable& viewTable()
{
    using T = plat::DispatchTableOf<IViewerView>;
    using I = IViewerView;
    constexpr plat::VARTYPE B = plat::VT_BOOL;
    // Built on the first call and then shared by all view objects. A property's get and put share
    // one id, so the 26 entries use ids 1 to 23. VARIANT_BOOL is a short in C++, so the B entries
    // say which positions are booleans; a 0 leaves the type to the signature. With result set, the
    // last parameter is the member's return value.
    static const plat::DispatchTable table(kIidViewerView, {
        T::propget<&I::get_Zoom>("Zoom", 1),
        T::propput<&I::put_Zoom>("Zoom", 1),
        T::propget<&I::get_ImageEnhance>("ImageEnhance", 2, {.types = {B}}),
        T::propput<&I::put_ImageEnhance>("ImageEnhance", 2, {.types = {B}}),
        T::propget<&I::get_ImageInvert>("ImageInvert", 3, {.types = {B}}),
        T::propput<&I::put_ImageInvert>("ImageInvert", 3, {.types = {B}}),
        T::method<&I::Maximize>("Maximize", 4),
        T::method<&I::Minimize>("Minimize", 5),
        T::method<&I::Restore>("Restore", 6),
        T::method<&I::ShowPage>("ShowPage", 7, {.result = true, .types = {0, B}}),
        T::method<&I::Focus>("Focus", 8),
        T::method<&I::FitLength>("FitLength", 9),
        T::method<&I::FitWidth>("FitWidth", 10),
        T::method<&I::ZoomToRect>("ZoomToRect", 11, {.result = true, .types = {0, 0, 0, 0, B}}),
        T::method<&I::EnableRedraw>("EnableRedraw", 12, {.result = true, .types = {B, B}}),
        T::method<&I::GetZoomRectLeft>("GetZoomRectLeft", 13, {.result = true}),
        T::method<&I::GetZoomRectTop>("GetZoomRectTop", 14, {.result = true}),
        T::method<&I::GetZoomRectRight>("GetZoomRectRight", 15, {.result = true}),
        T::method<&I::GetZoomRectBottom>("GetZoomRectBottom", 16, {.result = true}),
        T::method<&I::GetSelectRectLeft>("GetSelectRectLeft", 17, {.result = true}),
        T::method<&I::GetSelectRectTop>("GetSelectRectTop", 18, {.result = true}),
        T::method<&I::GetSelectRectRight>("GetSelectRectRight", 19, {.result = true}),
        T::method<&I::GetSelectRectBottom>("GetSelectRectBottom", 20, {.result = true}),
        T::method<&I::CreateHighLight>("CreateHighLight", 21, {.result = true, .types = {0, 0, 0, 0, B, B}}),
        T::method<&I::DeleteHighLight>("DeleteHighLight", 22, {.result = true}),
        T::method<&I::LockWindow>("LockWindow", 23, {.types = {B}}),
    });
    return table;
}

} // namespace oleview_impl

using namespace oleview_impl;

qzov::QzOvAttributes HighlightRecord(const ViewAutomation::Rect& pageRect, bool transparent, bool flag2,
                                     std::int16_t width, std::uint32_t colour)
{
    qzov::QzOvAttributes record;
    // Fields that are not assigned below therefore stay zero as well.
    std::memset(static_cast<void*>(&record), 0, sizeof record);   // every byte, the padding too
    record.typeCode = kHighlightType;
    record.objectRect = {pageRect[0], pageRect[1], pageRect[2], pageRect[3]};
    // The switch scripts know only as flag2 ends up here.
    record.liveTracking = flag2 ? 1 : 0;
    // These are on for every highlight made here, whatever the caller passes.
    record.movable = record.deletable = record.visible = record.selectable = record.editable = 1;
    record.textOption = 0;
    record.transparent = transparent ? 1 : 0;
    record.rotateWithImage = 1;
    record.fillColor = colour;
    record.lineWidth = static_cast<std::uint16_t>(width);
    return record;
}

plat::IDispatch* createViewAutomation(const std::shared_ptr<CDocView>& view)
{
    void* made = nullptr;
    // An empty view is accepted: the object is still made and behaves like one whose view has
    // gone. Null is returned only when creation itself fails.
    if (FAILED(plat::ComObject<ViewObject>::create(nullptr, kIidViewerView, &made, view)))
        return nullptr;
    // Valid because the object was asked for by kIidViewerView, for which findInterface hands out
    // an IViewerView pointer.
    return static_cast<IViewerView*>(made);
}

} // namespace viewer
