// viewer/overlays/tests/overlay_fixture.h — what the manager and tracker
// tests share: a minimal annotation kind (a box in its fill colour), a view
// window of the window model whose picture takes the mouse, a page surface
// behind a device-context handle, and a manager made through the C
// interface.
#pragma once

#include "viewer/engines/manager/devicecontext.h"
#include "viewer/overlays/manager.h"
#include "viewer/overlays/ovbase.h"
#include "viewer/overlays/qzoverlay.h"

#include "platform/gdisurface.h"
#include "platform/gui/qtview.h"
#include "platform/slot.h"
#include "platform/window.h"
#include "platform/windowview.h"

#include <deque>
#include <string>
#include <vector>

namespace ovtest {

using qzov::OvRect;

// A box: it fills its rectangle, mapped to the view, with grey.
class TestBox : public qzov::CqzOvBase {
public:
    explicit TestBox(std::uint16_t type = qzov::kOvRectangle) { typeCode = type; }
    std::uint16_t GetTypeCode() const override { return typeCode; }
    std::string GetKindName() const override { return "Box"; }
    // The messages it takes: the button pressed, and the keys.
    int OnLButtonDown(std::uint32_t, std::int32_t lParam) override
    {
        heard.push_back(lParam);
        return 1;
    }
    int OnKeyDown(std::uint32_t wParam, std::int32_t, qzov::QzOvRepaint*) override
    {
        heard.push_back(static_cast<std::int32_t>(wParam));
        return 1;
    }
    int EraseAt(qzov::OvPoint, OvRect* changed) override
    {
        if (changed)
            *changed = objectRect;
        return 1;
    }
    std::vector<std::int32_t> heard;
    void Draw() override
    {
        ++draws;
        if (plat::gdi::Dc* dc = ViewDc()) {
            const OvRect v = ImageToView(objectRect).normalized();
            dc->fillRect(plat::gdi::RECT{v.left, v.top, v.right, v.bottom}, plat::gdi::LTGRAY_BRUSH);
        }
    }
    int draws = 0;
};

// One step of the user's hand on the view's picture.
struct Step {
    plat::ControlEvent::Kind kind = plat::ControlEvent::kMouseMove;
    int x = 0;
    int y = 0;
    bool escape = false;
    bool close = false;   // the view window goes away
};

inline Step moveTo(int x, int y) { return {plat::ControlEvent::kMouseMove, x, y}; }
inline Step releaseAt(int x, int y) { return {plat::ControlEvent::kMouseUp, x, y}; }
inline Step rightClickAt(int x, int y) { return {plat::ControlEvent::kRightMouseUp, x, y}; }
inline Step escapeKey() { return {plat::ControlEvent::kMouseMove, 0, 0, true}; }
inline Step closeView() { return {plat::ControlEvent::kMouseMove, 0, 0, false, true}; }

// The viewer's view: a window whose picture (control 1) reports the mouse.
// Scripted steps are posted to it and reach it, one message each, when a
// modal loop pumps, as a person's input would.
class View : public plat::Window {
public:
    static constexpr int kPicture = 1;
    static constexpr UINT kStepMessage = plat::WM_USER + 7;

    View()
        : Window(plat::DialogTemplate{0, "Page view", {{kPicture, plat::ControlKind::kStatic, "",
                                                        plat::style::kMouseInput}}})
    {
        create();
        show();
    }
    void script(std::vector<Step> steps)
    {
        for (const Step& s : steps) {
            steps_.push_back(s);
            plat::postMessage(handle(), kStepMessage);
        }
    }

protected:
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != kStepMessage || steps_.empty())
            return Window::onMessage(message, wParam, lParam);
        const Step s = steps_.front();
        steps_.pop_front();
        plat::UserInput hand(*this);
        if (s.close)
            destroy();
        else if (s.escape)
            hand.pressEscape();
        else
            hand.mouse(kPicture, s.kind, s.x, s.y, s.kind == plat::ControlEvent::kMouseUp ? 0 : 0x0001);
        return 0;
    }

private:
    std::deque<Step> steps_;
};

// A surface the view draws into, behind a device-context handle.
class Page {
public:
    Page(int width, int height) : surface_(width, height, plat::gdi::DeviceKind::trueColour)
    {
        context_.width = width;
        context_.height = height;
        context_.surface = &surface_.dc();
        id_ = plat::Slot<qzimg::DeviceContext>::adopt(&context_).id();
    }
    ~Page() { plat::Slot<qzimg::DeviceContext>::fromId(id_).release(); }
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    std::uint32_t handle() const { return id_; }
    plat::gdi::Dc& dc() { return surface_.dc(); }

private:
    plat::gdi::Window surface_;
    qzimg::DeviceContext context_;
    std::uint32_t id_ = 0;
};

// The view of a whole image at a scale and rotation: source the image,
// destination the window pixels it fills.
inline qzov::QzOvDisplayInfo viewOf(const View& view, const Page* page, int imageW, int imageH, int rotation = 0,
                                    int numerator = 1, int denominator = 1)
{
    qzov::QzOvDisplayInfo d;
    d.source = OvRect{0, 0, imageW, imageH};
    const bool turned = rotation == 90 || rotation == 270;
    const int w = (turned ? imageH : imageW) * numerator / denominator;
    const int h = (turned ? imageW : imageH) * numerator / denominator;
    d.destination = OvRect{0, 0, w, h};
    d.working = OvRect{0, 0, imageW, imageH};
    d.window = view.handle();
    d.deviceContext = page ? page->handle() : 0;
    d.rotation = rotation;
    d.scaleNumerator = numerator;
    d.scaleDenominator = denominator;
    d.interactive = 1;
    return d;
}

inline qzov::QzOvDisplayInfo at(qzov::QzOvDisplayInfo d, int x, int y)
{
    d.working = OvRect{x, y, x, y};
    return d;
}

// The texts of a text or note annotation's rows, top to bottom.
template <class Kind>
std::vector<std::string> rowTexts(const Kind& k)
{
    std::vector<std::string> out;
    for (const auto& r : k.m_oText)
        out.push_back(r.text);
    return out;
}

// The Qt view for one test, the view before it afterwards.
class QtViewScope {
public:
    QtViewScope() : previous_(&plat::windowView()) { usable = plat::gui::useQtView(); }
    ~QtViewScope() { plat::setWindowView(previous_); }
    QtViewScope(const QtViewScope&) = delete;
    QtViewScope& operator=(const QtViewScope&) = delete;
    bool usable = false;

private:
    plat::WindowView* previous_;
};

// A manager of an image, made and ended through the C interface.
class Overlay {
public:
    Overlay(int width, int height) : handle(qzOverlayInitImage(width, height)) {}
    ~Overlay() { qzOverlayDeInitImage(handle); }
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    qzov::CqzOvManager& manager() const { return *qzov::CqzOvManager::fromHandle(handle); }

    // A box appended on top, attached and with its tracker, as a created
    // annotation stands.
    TestBox* add(const OvRect& r, const qzov::QzOvDisplayInfo& view, std::uint16_t type = qzov::kOvRectangle,
                 const char* name = "")
    {
        auto* a = new TestBox(type);
        a->SetName(name);
        a->Attach(&manager());
        a->objectRect = r;
        a->SetDisplayInfo(view);
        a->display.working = r;
        a->MakeTracker();
        manager().append(a);
        return a;
    }

    QZOV_HANDLE handle = 0;
};

} // namespace ovtest
