// viewer/view/zoomdlg.cpp — the zoom dialog.
#include "viewer/view/zoomdlg.h"

#include "viewer/view/viewscroll.h"
#include "viewer/view/viewzoom.h"

#include "platform/control.h"
#include "platform/langlib.h"
#include "platform/messagebox.h"
#include "platform/profile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace viewer {
namespace {

// Runs a zoom dialog around one number, percent_, which the edit field, the step buttons and the
// presets change. A change made by button or preset goes through updateAll(), which limits the
// number, then writes the text and redraws the sample; typing skips the text so the user's input
// stays put. The fit percentages are worked out afresh from the page view whenever they are
// needed. The view itself keeps its zoom until OK, when onOK() checks the typed text again and
// passes it to applyZoom(). The view counts in tenths of a per cent, so 75 % here is scale 750
// there.
constexpr int kSampleWidth = 96, kSampleHeight = 120;

// Built once, on the first call, and then shared by reference. The six preset ids must stay
// consecutive, because updatePresets() and onEvent() treat kZoom100 to kZoomFitPage as one range.
const plat::DialogTemplate& zoomTemplate()
{
    using plat::ControlKind;
    namespace st = plat::style;
    static const plat::DialogTemplate tpl{
        kZoomDialog,
        "Zoom",
        {
            {kZoomSample, ControlKind::kStatic},
            {kZoom100, ControlKind::kRadio, "&100%", st::kGroup},
            {kZoom75, ControlKind::kRadio, "&75%"},
            {kZoom50, ControlKind::kRadio, "&50%"},
            {kZoom25, ControlKind::kRadio, "&25%"},
            {kZoomFitWidth, ControlKind::kRadio, "Fit &width"},
            {kZoomFitPage, ControlKind::kRadio, "Fit &page"},
            {1056, ControlKind::kStatic, "&Zoom:"},
            {kZoomPercent, ControlKind::kEdit},
            // Buttons that step the zoom once a click, and again and again
            // while held.
            {kZoomUp, ControlKind::kButton, "Zoom in (+1%)", st::kMouseInput},
            {kZoomDown, ControlKind::kButton, "Zoom out (-1%)", st::kMouseInput},
            {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
        }};
    return tpl;
}

std::uint32_t keyboardRepeatMs()
{
    char value[16] = "";
    plat::profileGetString("windows", "KeyboardSpeed", "50", value, sizeof value, "win.ini");
    // Text that is not a number reads as 0, so it falls back to 50 just as zero and negative
    // values do.
    const long ms = std::strtol(value, nullptr, 10);
    return ms > 0 ? static_cast<std::uint32_t>(ms) : 50u;
}

// A sample page: grey lines of text on white, with a heading.
plat::Image samplePicture(const ZoomSample& s)
{
    // Starts out grey all over; whatever the page does not cover stays as the background, which
    // makes a small zoom look like a small sheet.
    plat::Image img{kSampleWidth, kSampleHeight,
                    std::vector<std::uint32_t>(static_cast<std::size_t>(kSampleWidth) * kSampleHeight, 0xFFC0C0C0u)};
    // Relies on zoomSample() keeping the drawn size within the sample area, since x and y index
    // the pixels unchecked.
    for (int y = 0; y < s.drawnHeight; ++y)
        for (int x = 0; x < s.drawnWidth; ++x) {
            // The point of the sample page this pixel shows, in 0..1.
            const double px = (x + 0.5) / s.drawnWidth * s.sourceWidth;
            const double py = (y + 0.5) / s.drawnHeight * s.sourceHeight;
            std::uint32_t colour = 0xFFFFFFFFu;
            // The page is cut into 24 bands, and odd ones inside the margins carry ink. At py 0.15
            // the band is 3, a dark heading that stops at 0.6 of the width; at 0.22 it is 5, a
            // grey text line; at 0.18 it is 4, a white gap.
            const int line = static_cast<int>(py * 24);
            const bool inText = px > 0.1 && px < 0.9 && py > 0.08 && py < 0.92;
            if (inText && line % 2 == 1 && (line > 3 || px < 0.6))
                colour = line <= 3 ? 0xFF303030u : 0xFF808080u;
            img.pixels[static_cast<std::size_t>(y) * kSampleWidth + static_cast<std::size_t>(x)] = colour;
        }
    return img;
}

} // namespace

ZoomViewState zoomViewState(const CViewView& view)
{
    ZoomViewState s;
    s.scale = view.scale;
    s.minimumScale = view.minScale;
    s.maximumScale = view.maxScale;
    s.windowAlive = view.exists();
    const plat::gdi::RECT c = view.ClientRect();
    s.clientWidth = c.right - c.left;
    s.clientHeight = c.bottom - c.top;
    s.pageWidth = view.pageWidth;
    s.pageHeight = view.pageHeight;
    return s;
}

void applyZoom(CViewView& view, std::uint32_t scale, std::uint16_t fitMode)
{
    // The fit mode is written after the scale, so it is the value that remains. With 0 the mode
    // stays as SetScale() left it.
    SetScale(view, scale);
    if (fitMode)
        view.fitMode = fitMode;
}

// Compares the percentage with the one that just fills the window, separately for width and
// height. With a fit of 100, 50 % draws the 96 pixel width as 48 and shows the whole page width.
// At 200 % the width would be 192, so it is cut to 96 and the source share becomes 96 / 192 = 0.5.
ZoomSample zoomSample(int width, int height, std::uint32_t percent, std::uint32_t fitWidthPercent,
                      std::uint32_t fitHeightPercent) noexcept
{
    ZoomSample s;
    if (percent == 0)
        percent = 1;
    // A fit of 0 means there is nothing to compare with, so the page fills the area in that
    // direction.
    const double xf = fitWidthPercent ? static_cast<double>(percent) / fitWidthPercent : 1.0;
    const double yf = fitHeightPercent ? static_cast<double>(percent) / fitHeightPercent : 1.0;
    s.drawnWidth = static_cast<int>(width * xf);
    s.drawnHeight = static_cast<int>(height * yf);
    if (s.drawnWidth > width) {
        s.sourceWidth = static_cast<double>(width) / s.drawnWidth;
        s.drawnWidth = width;
    }
    if (s.drawnHeight > height) {
        s.sourceHeight = static_cast<double>(height) / s.drawnHeight;
        s.drawnHeight = height;
    }
    // Rounding down can give 0 at very small zooms; at least one pixel is kept so that something
    // is drawn.
    s.drawnWidth = std::max(s.drawnWidth, 1);
    s.drawnHeight = std::max(s.drawnHeight, 1);
    return s;
}

CZoomDialog::CZoomDialog(CViewView* view, plat::ModuleHandle resources)
    : Dialog(zoomTemplate(), resources), view_(view)
{
    if (view_) {
        const ZoomViewState limits = zoomViewState(*view_);
        // Converts scale to per cent, rounding down, so a minimum scale below 10 gives a minimum
        // of 0 %. Without a view the defaults of 1 and 1000 stay.
        minimum_ = (limits.minimumScale ? limits.minimumScale : 1) / 10;
        maximum_ = (limits.maximumScale ? limits.maximumScale : 1000) / 10;
    }
}

// The dialog owns the image list. onDestroy() detaches it from the picture control, and the list
// itself is freed here.
CZoomDialog::~CZoomDialog()
{
    if (sample_)
        plat::destroyImageList(sample_);
}

std::uint32_t CZoomDialog::fitWidthPercent() const noexcept
{
    if (!view_)
        return 0;
    const ZoomViewState v = zoomViewState(*view_);
    if (!v.windowAlive || v.pageWidth <= 0)
        return 0;
    // A window 600 wide on a page 800 wide gives 75. The fraction is dropped so the page does not
    // come out wider than the window, and the arithmetic is in double so that the product cannot
    // overflow an int.
    return static_cast<std::uint32_t>(std::max(v.clientWidth, 1) * 100.0 / v.pageWidth);
}

std::uint32_t CZoomDialog::fitHeightPercent() const noexcept
{
    if (!view_)
        return 0;
    const ZoomViewState v = zoomViewState(*view_);
    if (!v.windowAlive || v.pageHeight <= 0)
        return 0;
    return static_cast<std::uint32_t>(std::max(v.clientHeight, 1) * 100.0 / v.pageHeight);
}

std::uint32_t CZoomDialog::fitPagePercent() const noexcept
{
    if (!view_)
        return 0;
    const ZoomViewState v = zoomViewState(*view_);
    // The longer side decides: a landscape page is fitted by width, a portrait or square one by
    // height.
    return v.pageWidth > v.pageHeight ? fitWidthPercent() : fitHeightPercent();
}

bool CZoomDialog::onInitDialog()
{
    percent_ = 3;
    // The view's scale loses its last digit here: 756 opens as 75 %.
    if (view_)
        percent_ = clampScale(zoomViewState(*view_).scale / 10, minimum_, maximum_);
    sample_ = plat::createImageList(kSampleWidth, kSampleHeight);
    if (plat::Control* picture = control(kZoomSample))
        picture->setImageList(sample_);
    updateAll();
    setFocus(kZoomPercent);
    // By the usual dialog convention, false says the focus has already been set and should not be
    // moved to the default control.
    return false;
}

void CZoomDialog::updateAll()
{
    // Must come first, because it also brings percent_ within the limits, and the text and the
    // sample are made from the result.
    updatePresets();
    updateText();
    updateSample();
}

void CZoomDialog::updatePresets()
{
    for (int id = kZoom100; id <= kZoomFitPage; ++id)
        setChecked(id, 0);
    int on = 0;
    // The fixed percentages win over the fits: if fit width works out at 75, the 75 % button is
    // the one checked.
    switch (percent_) {
    case 100: on = kZoom100; break;
    case 75: on = kZoom75; break;
    case 50: on = kZoom50; break;
    case 25: on = kZoom25; break;
    default:
        if (percent_ == fitWidthPercent())
            on = kZoomFitWidth;
        else if (percent_ == fitPagePercent())
            on = kZoomFitPage;
        break;
    }
    if (on)
        setChecked(on, 1);
    enableControl(kZoomUp, true);
    enableControl(kZoomDown, true);
    // At a limit the matching button is released before it is disabled. onEvent() ignores a
    // disabled button, so the later mouse release would not clear the pressed flag and the repeat
    // timer would keep running. The focus moves first, so it is not left on a disabled control.
    if (percent_ >= maximum_) {
        percent_ = maximum_;
        if (focus() == kZoomUp)
            setFocus(kZoomPercent);
        press(kZoomUp, false);
        enableControl(kZoomUp, false);
    }
    if (percent_ <= minimum_) {
        percent_ = minimum_;
        if (focus() == kZoomDown)
            setFocus(kZoomPercent);
        press(kZoomDown, false);
        enableControl(kZoomDown, false);
    }
}

void CZoomDialog::updateText()
{
    char text[24];
    std::snprintf(text, sizeof text, "%lu%%", static_cast<unsigned long>(percent_));
    setItemText(kZoomPercent, text);
}

void CZoomDialog::updateSample()
{
    if (!sample_)
        return;
    const plat::Image img =
        samplePicture(zoomSample(kSampleWidth, kSampleHeight, percent_, fitWidthPercent(), fitHeightPercent()));
    // The list holds a single picture at index 0: added the first time, replaced from then on.
    if (plat::imageListCount(sample_) == 0)
        plat::imageListAdd(sample_, img);
    else
        plat::imageListReplace(sample_, 0, img);
    if (plat::Control* picture = control(kZoomSample))
        picture->setImage(0);
}

void CZoomDialog::step(int by)
{
    // percent_ is unsigned, so stepping down from 0 would wrap to 4294967295 and then be limited
    // to the maximum.
    if (by < 0 && percent_ == 0)
        return;
    percent_ = static_cast<std::uint32_t>(static_cast<std::int64_t>(percent_) + by);
    updateAll();
}

// Keeps the pressed flags and the one timer both buttons share in step. Calls that change nothing
// return early, so updatePresets() may release a button that is not held. The timer stops once
// neither button is down.
void CZoomDialog::press(int button, bool down)
{
    bool& pressed = button == kZoomUp ? upPressed_ : downPressed_;
    if (pressed == down)
        return;
    pressed = down;
    if (down) {
        timer_ = kZoomRepeatTimer;
        setTimer(timer_, kZoomFirstRepeatMs);
        firstRepeat_ = true;
    } else if (!upPressed_ && !downPressed_ && timer_) {
        killTimer(timer_);
        timer_ = 0;
    }
}

void CZoomDialog::onEvent(const plat::ControlEvent& event)
{
    using E = plat::ControlEvent;
    const int id = event.controlId;
    if ((id == kZoomUp || id == kZoomDown) && (event.kind == E::kMouseDown || event.kind == E::kMouseUp)) {
        const plat::Control* button = control(id);
        if (!button || !button->isEnabled())
            return;
        if (event.kind == E::kMouseDown) {
            press(id, true);
            return;
        }
        // Released: a click steps once; the repeats stop.
        const bool wasPressed = id == kZoomUp ? upPressed_ : downPressed_;
        press(id, false);
        if (wasPressed)
            step(id == kZoomUp ? 1 : -1);
        return;
    }
    if (id == kZoomPercent && event.kind == E::kTextChanged) {
        std::uint64_t value = 0;
        if (!parsePercent(itemText(kZoomPercent), value))
            return;
        // Limited while still 64 bits wide, so a huge number cannot wrap when narrowed. With a
        // maximum of 1000, typing 5000 sets percent_ to 1000 but leaves the text alone, and onOK()
        // will still refuse it.
        percent_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(value, maximum_));
        updatePresets();
        // While the typed number is out of range, as when only the first digit of a longer one is
        // in, the sample keeps its last picture.
        if (value >= minimum_ && value <= maximum_)
            updateSample();
        return;
    }
    if (event.kind == E::kClicked) {
        std::uint32_t preset = 0;
        switch (id) {
        case kZoom100: preset = 100; break;
        case kZoom75: preset = 75; break;
        case kZoom50: preset = 50; break;
        case kZoom25: preset = 25; break;
        case kZoomFitWidth: preset = fitWidthPercent(); break;
        case kZoomFitPage: preset = fitPagePercent(); break;
        default: break;
        }
        if (id >= kZoom100 && id <= kZoomFitPage) {
            // A fit preset is 0 when there is no view or window; the percentage then stays, and
            // updateAll() puts the check mark back to match it.
            if (preset)
                percent_ = preset;
            updateAll();
            return;
        }
    }
    Dialog::onEvent(event);
}

void CZoomDialog::onTimer(plat::UINT id)
{
    if (id != kZoomRepeatTimer) {
        Dialog::onTimer(id);
        return;
    }
    if (upPressed_)
        step(1);
    else if (downPressed_)
        step(-1);
    // The first tick swaps the long initial delay for the keyboard's interval. The step above may
    // have hit a limit and stopped the timer, so timer_ is tested again before restarting it.
    if (firstRepeat_ && timer_) {
        killTimer(timer_);
        setTimer(timer_, keyboardRepeatMs());
        firstRepeat_ = false;
    }
}

void CZoomDialog::onDestroy()
{
    if (timer_)
        killTimer(timer_);
    timer_ = 0;
    if (plat::Control* picture = control(kZoomSample))
        picture->setImageList({});
}

void CZoomDialog::refuse(const std::string& text)
{
    plat::messageBox(handle(), text, "", plat::MB_OK);
    setFocus(kZoomPercent);
}

void CZoomDialog::onOK()
{
    // Works from the text rather than percent_, which has already been limited and would hide an
    // entry that is out of range.
    std::uint64_t value = 0;
    if (!parsePercent(itemText(kZoomPercent), value)) {
        std::string text = "The zoom must be a whole number of per cent.";
        plat::loadString(resourceModule(), kZoomInvalidString, text);
        refuse(text);
        return;
    }
    if (value < minimum_ || value > maximum_) {
        std::string format = "The zoom must lie between %lu%% and %lu%%.";
        plat::loadString(resourceModule(), kZoomRangeString, format);
        // The loaded format has to take two unsigned longs, minimum first. A message longer than
        // 51 characters is cut off.
        char text[52];
        std::snprintf(text, sizeof text, format.c_str(), static_cast<unsigned long>(minimum_),
                      static_cast<unsigned long>(maximum_));
        refuse(text);
        return;
    }
    percent_ = static_cast<std::uint32_t>(value);
    // Brings the preset buttons up to date with the final number, since the fit mode below is read
    // from them.
    updateAll();
    if (view_) {
        // Fit width passes mode 3 and fit page 7; any other choice passes 0 and sets just the
        // scale.
        const int fit = isChecked(kZoomFitWidth) == 1 ? 3 : isChecked(kZoomFitPage) == 1 ? 7 : 0;
        applyZoom(*view_, percent_ * 10, static_cast<std::uint16_t>(fit));
    }
    endDialog(plat::IDOK);
}

} // namespace viewer
