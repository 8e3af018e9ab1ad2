// viewer/frames/inplaceframe.cpp — the in-place frame and its bars in the
// container's windows.
#include "viewer/frames/inplaceframe.h"

#include "viewer/frames/bardraw.h"
#include "viewer/frames/oldbars.h"

#include "platform/control.h"
#include "platform/gdiimage.h"
#include "platform/gui/qtview.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace viewer {
namespace {

// Shows two toolbars and a view area inside windows that belong to a container program.
// CInPlaceFrame is the view's window and owns one CInPlaceBarWindow per bar, which draws the items
// of a CBaseBar into a picture and lays real combo boxes over it. CreateControlBars has to run
// before there is anything to see: it fills the bars, creates the windows, moves them into the
// container's windows and then sets visibility, button states and zoom text. Later changes arrive
// as commands, as control events or through the idle pass, which reaches the frames through a
// shared list.
constexpr int kBarFace = kInPlaceBarFace;
constexpr int kBarMargin = 4;   // right of the last item

// The window starts with the face alone, the static control that carries the bar's picture;
// showBox adds the combo boxes when they are first needed.
plat::DialogTemplate barTemplate(const char* title)
{
    plat::DialogTemplate tpl(0, title,
                             {plat::ControlTemplate(kBarFace, plat::ControlKind::kStatic, "", plat::style::kMouseInput)});
    return tpl;
}

// The width ends 4 pixels after the last item: a last item ending at 200 gives 204. An empty bar
// is still 4 wide, so repaint has a surface to draw on.
int barWidth(const CBaseBar& bar)
{
    const int n = bar.buttonCount();
    return n > 0 ? bar.GetItemRect(n - 1).right + kBarMargin : kBarMargin;
}

// With buttons 24 high and a border of 2 this gives 24 + 4 + 2 = 30. The lowest of these rows is
// the bottom border that repaint draws.
int barHeight(const CBaseBar& bar)
{
    return static_cast<int>(bar.buttonSize().cy) + 2 * barDrawData().borderY + 2;
}

// The frames that live, for the idle pass (user-interface thread only).
std::vector<CInPlaceFrame*>& liveInPlaceFrames()
{
    // Created on first use. A frame enters itself in its constructor and leaves in its destructor,
    // so the list holds no frame that is already destroyed.
    static std::vector<CInPlaceFrame*> frames;
    return frames;
}

} // namespace

// One bar's window in the container's frame window: the bar's face with its
// buttons as one picture, and a combo box over each hosted control's place.
class CInPlaceBarWindow : public plat::Window {
public:
    // Keeps a reference to the bar and installs a callback in it, so the bar has to outlive this
    // window.
    explicit CInPlaceBarWindow(CBaseBar& bar) : plat::Window(barTemplate(bar.title().c_str())), bar_(bar)
    {
        setPlacesControls(true);
        setAccelerators({{0x0D, 0, static_cast<UINT>(plat::IDOK)}, {0x1B, 0, static_cast<UINT>(plat::IDCANCEL)}});
        // A drop, a removed item or an options change rebuilds the bar: its
        // picture follows.
        bar_.onRebuilt = [this] {
            // The bar can be rebuilt while the window is not yet created or already destroyed;
            // then there is nothing to paint.
            if (exists())
                repaint();
        };
    }
    ~CInPlaceBarWindow() override
    {
        // Cleared first, because the callback captures this window and the bar lives on. The
        // picture is freed last, after the window that shows it.
        bar_.onRebuilt = nullptr;
        if (exists())
            destroy();
        if (face_)
            plat::destroyImageList(face_);
    }

    int width() const { return barWidth(bar_); }
    int height() const { return barHeight(bar_); }

    // The bar as it stands: its face and buttons, its controls.
    void repaint()
    {
        // Measured anew at each repaint, so a bar that gained or lost items gets a picture and a
        // window of the right size.
        const int w = width(), h = height();
        plat::gdi::Window surface(w, h, plat::gdi::DeviceKind::trueColour);
        plat::gdi::Dc& dc = surface.dc();
        const BarDrawData& colours = barDrawData();
        dc.selectPen({plat::gdi::PS_NULL, 1, 0});
        dc.selectBrush({plat::gdi::BS_SOLID, colours.buttonFace});
        dc.rectangle(0, 0, w + 1, h + 1);
        dc.selectBrush({plat::gdi::BS_SOLID, colours.buttonShadow});
        // Fills just the last row, as the null pen leaves out the right and bottom edge: with h =
        // 30 that is row 29.
        dc.rectangle(0, h - 1, w + 1, h + 1);   // the bar's bottom border
        for (int i = 0; i < bar_.buttonCount(); ++i) {
            const plat::gdi::RECT r = bar_.GetItemRect(i);
            bar_.drawButton(dc, i, r.left, r.top);
        }
        if (plat::Control* face = control(kBarFace)) {
            face->setPlacement({0, 0, w, h});
            showBarPicture(*face, face_, plat::gdi::imageOfSurface(dc, {0, 0, w, h}));
        }
        // The cast gives null for an item without a control and for controls of other kinds, so
        // just the combo boxes are placed.
        for (const CToolbarItem& item : bar_.items())
            if (auto* box = dynamic_cast<CComboBox*>(item.control.get()))
                showBox(*box);
        // Only the size changes; the position is kept because showBar stacks the windows by it.
        plat::Rect r = rect();
        r.width = w;
        r.height = h;
        move(r);
    }

protected:
    void onEvent(const plat::ControlEvent& e) override
    {
        if (e.kind == plat::ControlEvent::kClicked && (e.controlId == plat::IDOK || e.controlId == plat::IDCANCEL)) {
            endTyping(e.controlId);
            return;
        }
        auto* box = dynamic_cast<CComboBox*>(bar_.findControl(e.controlId));
        if (!box)
            return;
        const plat::Control* c = control(e.controlId);
        switch (e.kind) {
        case plat::ControlEvent::kFocusGained: box->edit().onSetFocus(); break;
        case plat::ControlEvent::kTextChanged:
            // Copied only on a difference, so an event that reports text the bar's box already has
            // changes nothing.
            if (c && c->text() != box->text())
                box->setText(c->text());
            break;
        case plat::ControlEvent::kSelectionChanged: box->setSelection(e.item); break;
        default: break;
        }
    }
    // Return and Escape typed on the display, before the box sees them.
    void onCommand(UINT id) override
    {
        if (id == plat::IDOK || id == plat::IDCANCEL)
            endTyping(static_cast<int>(id));
    }

private:
    // Enter and Escape in the window are keys of the box with the focus.
    void endTyping(int id)
    {
        // 13 and 27 are the key codes of Return and Escape. The bar's box handles the key and may
        // change its text, so showBox then copies the result back to the window. Without a focused
        // combo box the key does nothing.
        if (auto* focused = dynamic_cast<CComboBox*>(bar_.findControl(focus()))) {
            focused->edit().onKeyUp(id == plat::IDOK ? 13 : 27);
            showBox(*focused);
        }
    }

    void showBox(CComboBox& box)
    {
        plat::Control* c = control(box.controlId());
        // The control is made at the first show and reused later; the box's entries are copied
        // into it only at that moment.
        if (!c) {
            c = addControl(plat::ControlTemplate(box.controlId(), plat::ControlKind::kCombo, "",
                                                 plat::style::kEditableCombo));
            if (!c)
                return;
            for (const std::string& entry : box.entries())
                c->addItem(entry);
        }
        const plat::gdi::RECT r = box.placement();
        c->setPlacement({r.left, r.top, r.right, r.bottom});
        // Written only when different, so a repaint leaves a box that is up to date alone.
        if (c->text() != box.text())
            c->setText(box.text());
        c->setEnabled(box.enabled());
        c->setVisible(box.visible());
    }

    CBaseBar& bar_;
    plat::ImageListHandle face_{};
};

// Prepares the frame without creating a window; CreateControlBars does that. The settings are
// optional, and without them documentBarShown_ keeps its initial value.
CInPlaceFrame::CInPlaceFrame(InPlaceFrameHost host)
    : plat::Window(plat::DialogTemplate(
          0, "", {plat::ControlTemplate(kInPlaceViewArea, plat::ControlKind::kStatic, "", plat::style::kMouseInput)})),
      host_(std::move(host))
{
    setPlacesControls(true);
    if (host_.settings)
        documentBarShown_ = host_.settings->documentToolbarShown != 0;
    liveInPlaceFrames().push_back(this);
}

CInPlaceFrame::~CInPlaceFrame()
{
    // Leaves the list first, so that an idle pass can no longer reach this frame. The bar windows
    // go next, while the bars they refer to, members of this frame, still exist.
    std::erase(liveInPlaceFrames(), this);
    documentWindow_.reset();
    commentWindow_.reset();
    if (exists())
        destroy();
}

void CInPlaceFrame::makeBar(CBaseBar& bar, const char* title, std::uint32_t id)
{
    bar.CreateBar(host_.master, title, id);
    // Set before CreateControlBars puts any items into the bar.
    bar.controlHost = {host_.zoom, host_.message, host_.focusView};
    bar.SetContextMenuEnabled(false);
}

bool CInPlaceFrame::CreateControlBars(IInPlaceContainer* container)
{
    if (!host_.master)
        return false;
    // The ids stay 0 without a container, and a window whose id is 0 is not moved into another
    // one. A negative result from GetWindows ends the call.
    std::uint64_t frameWindow = 0, documentWindow = 0;
    if (container && container->GetWindows(&frameWindow, &documentWindow) < 0)
        return false;

    makeBar(documentBar_, kInPlaceDocumentBarTitle, kInPlaceDocumentBarId);
    // A bar that holds items already (a stored configuration) keeps them; a
    // new one takes the default layout.
    documentBar_.LoadDefaultButtons(!documentBar_.items().empty());
    makeBar(commentBar_, kInPlaceCommentBarTitle, kInPlaceCommentBarId);
    if (commentBar_.items().empty())
        for (std::uint32_t id : rebuiltButtons(commentBarSlots(true)))
            commentBar_.InsertItem(-1, id);
    // Must come before the bar windows are made, since they take their width and height from the
    // bar's items.
    commentBar_.RebuildButtons();

    if (!exists() && !create())
        return false;
    if (documentWindow)
        plat::gui::setNativeParent(handle(), documentWindow);
    // Each window is created before it is given its parent, as that needs its handle, and is
    // painted last. Both start at the top left corner; showBar puts them below each other
    // afterwards.
    for (auto* slot : {&documentWindow_, &commentWindow_}) {
        CBaseBar& bar = slot == &documentWindow_ ? documentBar_ : commentBar_;
        *slot = std::make_unique<CInPlaceBarWindow>(bar);
        if (!(*slot)->create())
            return false;
        if (frameWindow)
            plat::gui::setNativeParent((*slot)->handle(), frameWindow);
        (*slot)->move({0, 0, (*slot)->width(), (*slot)->height()});
        (*slot)->repaint();
    }
    // Without settings the comment bar is shown. Visibility is set after the loop because showBar
    // acts on the windows made there.
    const bool comments = !host_.settings || host_.settings->commentToolbarShown != 0;
    showBar(kInPlaceDocumentBarId, documentBarShown_);
    showBar(kInPlaceCommentBarId, comments);
    show(true);
    updateButtons();
    refreshZoomBox();
    return true;
}

// Null for an unknown id and for a bar whose window has not been made yet, so callers check the
// result.
plat::Window* CInPlaceFrame::barWindow(std::uint32_t barId) const noexcept
{
    if (barId == kInPlaceDocumentBarId)
        return documentWindow_.get();
    if (barId == kInPlaceCommentBarId)
        return commentWindow_.get();
    return nullptr;
}

bool CInPlaceFrame::barVisible(std::uint32_t barId) const noexcept
{
    const plat::Window* w = barWindow(barId);
    return w && w->isVisible();
}

void CInPlaceFrame::showBar(std::uint32_t barId, bool on)
{
    CBaseBar& bar = barId == kInPlaceDocumentBarId ? documentBar_ : commentBar_;
    // The bar's own flag is set even when it has no window yet.
    bar.setShown(on);
    if (plat::Window* w = barWindow(barId))
        w->show(on);
    // The shown bars lie one below the other from the top of the container's
    // frame window: a hidden bar leaves no gap.
    int top = 0;
    // With a document bar 30 high the comment bar lies at 30; hiding the document bar moves it up
    // to 0. Both positions are worked out again at each call.
    for (CInPlaceBarWindow* w : {documentWindow_.get(), commentWindow_.get()}) {
        if (!w || !w->isVisible())
            continue;
        plat::Rect r = w->rect();
        r.y = top;
        w->move(r);
        top += r.height;
    }
}

void CInPlaceFrame::refreshZoomBox()
{
    const std::uint32_t scale = host_.viewScale ? host_.viewScale() : 0;
    // Zero means that no scale is known, and the box keeps its text.
    if (scale == 0)
        return;
    char text[24];
    // The scale is in tenths of a percent and the division drops the last digit: 1000 shows as
    // 100%, 1255 as 125%.
    std::snprintf(text, sizeof text, "%lu%%", static_cast<unsigned long>(scale / 10));
    // The zoom box can be on either bar. The document bar is asked first, and if neither has the
    // box the cast below gives null and nothing happens.
    CBaseBar* bar = documentBar_.findControl(kZoomBoxId) ? &documentBar_ : &commentBar_;
    if (auto* box = dynamic_cast<CComboBox*>(bar->findControl(kZoomBoxId))) {
        box->setText(text);
        CInPlaceBarWindow* w = bar == &documentBar_ ? documentWindow_.get() : commentWindow_.get();
        if (w)
            w->repaint();
        plat::gui::refreshNow();
    }
}

// Returns whether the command was carried out. The two bar ids toggle their bar and record the new
// state in the settings, if there are any; what is not handled here goes to the host, and without
// a host handler the answer is false.
bool CInPlaceFrame::runCommand(std::uint32_t id)
{
    switch (id) {
    case kInPlaceDocumentBarId:
        documentBarShown_ = !documentBarShown_;
        showBar(id, documentBarShown_);
        if (host_.settings)
            host_.settings->documentToolbarShown = documentBarShown_ ? 1 : 0;
        return true;
    case kInPlaceCommentBarId: {
        // This bar's next state comes from its window, whereas the document bar toggles the flag
        // kept in the frame.
        const bool on = !barVisible(id);
        showBar(id, on);
        if (host_.settings)
            host_.settings->commentToolbarShown = on ? 1 : 0;
        return true;
    }
    case kCmdCustomize:
        return host_.master && host_.master->SetCustomizeMode(true, handle());
    default:
        return host_.command && host_.command(id);
    }
}

void CInPlaceFrame::updateButtons()
{
    for (CBaseBar* bar : {&documentBar_, &commentBar_}) {
        bool changed = false;
        for (const CToolbarItem& item : bar->items()) {
            // Separators have no state to update, and hosted controls are not switched here.
            if (item.isSeparator() || item.control)
                continue;
            // Without a callback from the host every command counts as enabled.
            const bool on = !host_.commandEnabled || host_.commandEnabled(item.commandId);
            if (bar->IsButtonEnabled(item.commandId) == on)
                continue;
            bar->SetButtonEnabled(item.commandId, on);
            changed = true;
        }
        CInPlaceBarWindow* w = bar == &documentBar_ ? documentWindow_.get() : commentWindow_.get();
        // One repaint for all changes of a bar, and none when nothing changed, which keeps the
        // repeated idle pass cheap.
        if (changed && w && w->exists())
            w->repaint();
    }
}

void idleUpdateInPlaceFrames()
{
    // Walks a copy, so the loop's iterators stay valid if the list changes while the host's
    // callbacks run.
    const std::vector<CInPlaceFrame*> frames = liveInPlaceFrames();
    for (CInPlaceFrame* frame : frames)
        frame->updateButtons();
}

plat::LRESULT CInPlaceFrame::onMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam)
{
    // The message asks one frame for the update that idleUpdateInPlaceFrames gives to all of them.
    if (message == kMsgInPlaceIdleUpdate) {
        updateButtons();
        return 0;
    }
    return plat::Window::onMessage(message, wParam, lParam);
}

void CInPlaceFrame::onCommand(plat::UINT id)
{
    runCommand(id);
}

void CInPlaceFrame::onSize(int width, int height)
{
    // The view area always fills the whole window. It is looked up at each call, and a size that
    // arrives before the control exists is ignored.
    if (plat::Control* area = control(kInPlaceViewArea))
        area->setPlacement({0, 0, width, height});
}

} // namespace viewer
