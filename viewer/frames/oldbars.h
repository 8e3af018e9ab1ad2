// viewer/frames/oldbars.h — the viewer's self-drawn bars: the status bar
// with its panes and shared font, the toolbar the thumbnail bar is built on,
// and the button layout of the in-place comment bar.
#pragma once

#include "platform/control.h"
#include "platform/gdisurface.h"
#include "platform/module.h"
#include "platform/types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace viewer {

// The face, size and character set the status bar's font is made with.
struct StatusFontSpec {
    int height = 0;    // negative: a character height in pixels
    int weight = 400;
    int charset = 0;
    int pitchAndFamily = 0;
    std::string face = "SYSTEM";
};

// String 62000 of the resource library may name the face, optionally with a
// line break and a point size.
inline constexpr unsigned kStringStatusFont = 62000;

// The character set of the OEM code page: 932 → 128, 949 → 129, 950 → 136,
// 1255 → 177, any other (1252 included) → 0.
int charsetOfCodePage(int oemCodePage) noexcept;

// The status font: 8 points with the new shell, else 10, at the screen's
// vertical pixels per inch; the resource library's face and size win.
StatusFontSpec statusFontSpec(plat::ModuleHandle resources, bool newShell, int pixelsPerInchY, int oemCodePage,
                              bool doubleByteSystem);

// The fixed height of the status bar for a font of this height and internal
// leading and the bar's top and bottom borders.
int statusBarHeight(int textHeight, int internalLeading, int borderTop, int borderBottom, bool newShell) noexcept;

// As the Windows MulDiv: a * b / c rounded half away from zero; -1 for c 0.
int mulDiv(int a, int b, int c) noexcept;

// The 31 button cells of the in-place comment bar: command ids, 0 for a
// separator, kEmptySlot where nothing was put.
inline constexpr std::uint32_t kEmptySlot = 0xFFFFFFFFu;
inline constexpr std::size_t kCommentBarSlots = 31;
std::array<std::uint32_t, kCommentBarSlots> commentBarSlots(bool extraTools);
// The buttons a bar shows of its cells: empty cells go, and so do separators
// at either end and a separator after another.
std::vector<std::uint32_t> rebuiltButtons(const std::array<std::uint32_t, kCommentBarSlots>& cells);

// --- The status bar

// Pane styles.
inline constexpr std::uint32_t kPaneNoBorders = 0x100;
inline constexpr std::uint32_t kPaneDisabled = 0x04000000;   // the text is not drawn
inline constexpr std::uint32_t kPaneStretch = 0x08000000;    // takes the width the others leave

struct StatusPane {
    std::uint32_t id = 0;
    std::uint32_t style = 0;
    int width = 0;
    std::optional<std::string> text;   // an empty text is kept as none
};

// A status bar that keeps its own panes and draws them: the frame lays the
// panes out by paneRect and shows what paneShownText gives.
class COldStatusBar {
public:
    static constexpr int kFixedWidth = 32767;
    static constexpr int kPaneGap = 2;

    // resources: the library whose strings name the indicators and may name
    // the font (string 62000). oemCodePage and doubleByteSystem choose the
    // font's character set and pitch.
    explicit COldStatusBar(plat::ModuleHandle resources = {}, int oemCodePage = 1252, bool doubleByteSystem = false);

    // Makes the bar; the first bar of the process makes the font all share.
    bool Create(int id);
    int id() const noexcept { return id_; }
    // One pane per id, its width from the id's string (the indicator's text).
    bool SetIndicators(const std::uint32_t* ids, int count);
    bool SetPaneInfo(int index, std::uint32_t id, std::uint32_t style, int width);
    int CommandToIndex(std::uint32_t id) const noexcept;
    // An equal text changes nothing (false); with update the pane is repainted.
    bool SetPaneText(int index, std::string_view text, bool update = true);
    std::string GetPaneText(int index) const;
    // The command update of a pane: a disabled pane keeps its text and draws none.
    void EnablePane(int index, bool on) noexcept;
    // The bar's own text is its first pane's.
    bool SetWindowText(std::string_view text) { return SetPaneText(0, text, true); }
    std::string GetWindowText() const { return GetPaneText(0); }
    std::size_t GetWindowTextLength() const { return GetPaneText(0).size(); }
    // The text the pane shows: none while it is disabled.
    std::string paneShownText(int index) const;

    int paneCount() const noexcept { return static_cast<int>(panes_.size()); }
    const StatusPane& pane(int index) const { return panes_.at(static_cast<std::size_t>(index)); }
    const StatusFontSpec& font() const noexcept { return font_; }

    // Width 32767, and the height of the font's line with the borders.
    plat::SIZE CalcFixedLayout() const noexcept;
    // The bar laid out across this width (its height is the fixed one).
    void setBarWidth(int width) noexcept { barWidth_ = width; }
    // A size grip this wide at the bar's right end (0: none): the panes leave it free.
    void setSizeGrip(int width) noexcept { sizeGrip_ = width > 0 ? width : 0; }
    int sizeGrip() const noexcept { return sizeGrip_; }
    // A pane's rectangle in the bar; a stretch pane takes what is left.
    plat::gdi::RECT paneRect(int index) const;
    // The rectangles given to repaint, in order.
    const std::vector<plat::gdi::RECT>& repaints() const noexcept { return repaints_; }

private:
    plat::ModuleHandle resources_;
    int oemCodePage_;
    bool doubleByteSystem_;
    int id_ = 0;
    StatusFontSpec font_;
    std::vector<StatusPane> panes_;
    int barWidth_ = 0;
    int sizeGrip_ = 0;
    std::vector<plat::gdi::RECT> repaints_;
};

// --- The toolbar the thumbnail bar is built on

inline constexpr std::uint32_t kButtonSeparator = 0x0001;
inline constexpr std::uint32_t kButtonPressed = 0x0100;

struct OldToolButton {
    std::uint32_t id = 0;      // 0 for a separator
    std::uint32_t style = 0;
    int image = -1;
};

// A toolbar that keeps its own buttons and draws them: buttons and separators
// laid out one after the other along the bar.
class COldToolBar {
public:
    static constexpr int kSeparatorWidth = 8;

    COldToolBar() = default;
    virtual ~COldToolBar() = default;
    COldToolBar(const COldToolBar&) = delete;
    COldToolBar& operator=(const COldToolBar&) = delete;

    bool Create(int id);
    int id() const noexcept { return id_; }
    // Command ids in order; 0 makes a separator. Images are numbered along the buttons.
    bool SetButtons(const std::uint32_t* ids, int count);
    // The buttons as given: a separator with an image above 0 is that wide.
    void SetButtonTable(std::vector<OldToolButton> buttons) { buttons_ = std::move(buttons); }
    // The classic sizes until set: buttons 23 by 22, images 16 by 15.
    void SetSizes(plat::SIZE button, plat::SIZE image) noexcept;
    void SetHeight(int height) noexcept { height_ = height; }
    plat::SIZE buttonSize() const noexcept { return button_; }
    plat::SIZE imageSize() const noexcept { return image_; }
    int height() const noexcept;
    int buttonCount() const noexcept { return static_cast<int>(buttons_.size()); }
    const OldToolButton& button(int index) const { return buttons_.at(static_cast<std::size_t>(index)); }

    // The rectangle of button n in the bar's client area.
    virtual plat::gdi::RECT GetItemRect(int index) const;
    // The button (not a separator) under a client point; -1 when none.
    virtual int HitTest(int x, int y) const;

    // The left button pressed and released: the button under both presses
    // gives its command (0 when none); it is drawn pressed between them.
    void LButtonDown(int x, int y);
    std::uint32_t LButtonUp(int x, int y);
    int pressedIndex() const noexcept { return pressed_; }

    // The bar's face and its buttons, raised, the pressed one sunken.
    virtual void DoPaint(plat::gdi::Dc& dc, int width);

private:
    int id_ = 0;
    std::vector<OldToolButton> buttons_;
    plat::SIZE button_{23, 22};
    plat::SIZE image_{16, 15};
    int height_ = 0;   // 0: from the button height
    int pressed_ = -1;
};

} // namespace viewer
