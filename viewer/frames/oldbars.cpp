// viewer/frames/oldbars.cpp — fonts and layouts of the viewer's bars.
#include "viewer/frames/oldbars.h"

#include "viewer/app/viewsettings.h"
#include "viewer/frames/bardraw.h"

#include <algorithm>
#include <cstdlib>

namespace viewer {
namespace {

constexpr int kNewShellPoints = 8;
constexpr int kOldShellPoints = 10;
constexpr int kPointsPerInch = 72;
constexpr std::size_t kFaceLimit = 31;
constexpr int kVariableSwiss = 0x22;

struct CodePageCharset {
    int codePage;
    int charset;
};
constexpr CodePageCharset kCharsets[] = {{932, 128}, {949, 129}, {950, 136}, {1252, 0}, {1255, 177}};

constexpr std::uint32_t kCommentTools[] = {32787, 32788, 32794, 32795, 32859, 32860, 32798, 32866, 32867, 0, 32789,
                                           0,     32887, 32793, 0,     32801, 32802, 0,     32817, 32818, 0};
constexpr std::uint32_t kExtraTools[] = {32771, 32772, 32773, 32774, 0, 32775, 32776, 0, 32844, 0};

} // namespace

int mulDiv(int a, int b, int c) noexcept
{
    if (c == 0)
        return -1;
    const long long product = static_cast<long long>(a) * b;
    const long long half = std::llabs(static_cast<long long>(c)) / 2;
    const bool negative = (product < 0) != (c < 0);
    const long long magnitude = (std::llabs(product) + half) / std::llabs(static_cast<long long>(c));
    return static_cast<int>(negative ? -magnitude : magnitude);
}

int charsetOfCodePage(int oemCodePage) noexcept
{
    for (const CodePageCharset& c : kCharsets)
        if (c.codePage == oemCodePage)
            return c.charset;
    return 0;
}

StatusFontSpec statusFontSpec(plat::ModuleHandle resources, bool newShell, int pixelsPerInchY, int oemCodePage,
                              bool doubleByteSystem)
{
    StatusFontSpec spec;
    spec.height = -mulDiv(newShell ? kNewShellPoints : kOldShellPoints, pixelsPerInchY, kPointsPerInch);
    spec.charset = charsetOfCodePage(oemCodePage);
    const std::string named = resourceString(resources, kStringStatusFont);
    if (!named.empty()) {
        const std::size_t lineBreak = named.find('\n');
        spec.face = named.substr(0, std::min(lineBreak, kFaceLimit));
        if (lineBreak != std::string::npos) {
            const int points = std::atoi(named.c_str() + lineBreak + 1);
            if (points > 0)
                spec.height = mulDiv(points, pixelsPerInchY, kPointsPerInch);
        }
    } else if (!doubleByteSystem) {
        spec.pitchAndFamily = kVariableSwiss;
    }
    return spec;
}

int statusBarHeight(int textHeight, int internalLeading, int borderTop, int borderBottom, bool newShell) noexcept
{
    return textHeight - internalLeading + borderTop + borderBottom + 4 - (newShell ? 0 : 1);
}

std::array<std::uint32_t, kCommentBarSlots> commentBarSlots(bool extraTools)
{
    std::array<std::uint32_t, kCommentBarSlots> cells;
    cells.fill(kEmptySlot);
    std::size_t at = 0;
    for (std::uint32_t id : kCommentTools)
        cells[at++] = id;
    if (extraTools)
        for (std::uint32_t id : kExtraTools)
            cells[at++] = id;
    return cells;
}

std::vector<std::uint32_t> rebuiltButtons(const std::array<std::uint32_t, kCommentBarSlots>& cells)
{
    std::vector<std::uint32_t> buttons;
    for (std::uint32_t id : cells) {
        if (id == kEmptySlot)
            continue;
        if (id == 0 && (buttons.empty() || buttons.back() == 0))
            continue;
        buttons.push_back(id);
    }
    while (!buttons.empty() && buttons.back() == 0)
        buttons.pop_back();
    return buttons;
}

// --- COldStatusBar

COldStatusBar::COldStatusBar(plat::ModuleHandle resources, int oemCodePage, bool doubleByteSystem)
    : resources_(resources), oemCodePage_(oemCodePage), doubleByteSystem_(doubleByteSystem)
{
}

bool COldStatusBar::Create(int id)
{
    BarDrawData& shared = barDrawData();
    if (!shared.statusFont)
        shared.statusFont = statusFontSpec(resources_, shared.newShell, shared.pixelsPerInchY, oemCodePage_,
                                           doubleByteSystem_);
    font_ = *shared.statusFont;
    id_ = id;
    return true;
}

bool COldStatusBar::SetIndicators(const std::uint32_t* ids, int count)
{
    if (count < 0 || (count > 0 && !ids))
        return false;
    panes_.assign(static_cast<std::size_t>(count), StatusPane{});
    // The font's average character is about half its height wide.
    const int charWidth = std::max(1, std::abs(font_.height) / 2);
    for (int i = 0; i < count; ++i) {
        StatusPane& p = panes_[static_cast<std::size_t>(i)];
        p.id = ids[i];
        if (p.id == 0)
            continue;
        const std::string text = resourceString(resources_, p.id);
        p.width = static_cast<int>(text.size()) * charWidth;
        if (!text.empty())
            p.text = text;
    }
    return true;
}

bool COldStatusBar::SetPaneInfo(int index, std::uint32_t id, std::uint32_t style, int width)
{
    if (index < 0 || index >= paneCount() || width < 0)
        return false;
    StatusPane& p = panes_[static_cast<std::size_t>(index)];
    p.id = id;
    p.style = style;
    p.width = width;
    return true;
}

int COldStatusBar::CommandToIndex(std::uint32_t id) const noexcept
{
    for (int i = 0; i < paneCount(); ++i)
        if (panes_[static_cast<std::size_t>(i)].id == id)
            return i;
    return -1;
}

bool COldStatusBar::SetPaneText(int index, std::string_view text, bool update)
{
    if (index < 0 || index >= paneCount())
        return false;
    StatusPane& p = panes_[static_cast<std::size_t>(index)];
    const std::string_view now = p.text ? std::string_view(*p.text) : std::string_view();
    if (now == text)
        return true;
    if (text.empty())
        p.text.reset();
    else
        p.text = std::string(text);
    if (update) {
        plat::gdi::RECT r = paneRect(index);
        if (p.style & kPaneNoBorders) {
            --r.bottom;
        } else {
            ++r.left, ++r.top;
            --r.right, --r.bottom;
        }
        repaints_.push_back(r);
    }
    return true;
}

std::string COldStatusBar::GetPaneText(int index) const
{
    if (index < 0 || index >= paneCount())
        return {};
    const StatusPane& p = panes_[static_cast<std::size_t>(index)];
    return p.text ? *p.text : std::string();
}

void COldStatusBar::EnablePane(int index, bool on) noexcept
{
    if (index < 0 || index >= paneCount())
        return;
    std::uint32_t& style = panes_[static_cast<std::size_t>(index)].style;
    style = on ? (style & ~kPaneDisabled) : (style | kPaneDisabled);
}

std::string COldStatusBar::paneShownText(int index) const
{
    if (index < 0 || index >= paneCount() || (panes_[static_cast<std::size_t>(index)].style & kPaneDisabled))
        return {};
    return GetPaneText(index);
}

plat::SIZE COldStatusBar::CalcFixedLayout() const noexcept
{
    const BarDrawData& shared = barDrawData();
    // A font made by character height: its line less the internal leading is that height.
    const int textHeight = std::abs(font_.height);
    return {kFixedWidth, statusBarHeight(textHeight, 0, shared.borderY, shared.borderY, shared.newShell)};
}

plat::gdi::RECT COldStatusBar::paneRect(int index) const
{
    if (index < 0 || index >= paneCount())
        return {0, 0, 0, 0};
    const int height = CalcFixedLayout().cy;
    const int border = barDrawData().borderX;
    int fixed = 0;
    for (const StatusPane& p : panes_)
        fixed += kPaneGap + ((p.style & kPaneStretch) ? 0 : p.width);
    const int spare = std::max(0, barWidth_ - sizeGrip_ - 2 * border - fixed + kPaneGap);
    int x = border;
    bool spareGiven = false;   // only the first stretch pane takes it
    for (int i = 0; i < paneCount(); ++i) {
        const StatusPane& p = panes_[static_cast<std::size_t>(i)];
        int w = p.width;
        if (p.style & kPaneStretch) {
            w = spareGiven ? 0 : spare;
            spareGiven = true;
        }
        if (i == index)
            return {x, border, x + w, height};
        x += w + kPaneGap;
    }
    return {0, 0, 0, 0};
}

// --- COldToolBar

bool COldToolBar::Create(int id)
{
    id_ = id;
    return true;
}

bool COldToolBar::SetButtons(const std::uint32_t* ids, int count)
{
    if (count < 0 || (count > 0 && !ids))
        return false;
    buttons_.clear();
    int image = 0;
    for (int i = 0; i < count; ++i) {
        OldToolButton b;
        b.id = ids[i];
        if (b.id == 0)
            b.style = kButtonSeparator;
        else
            b.image = image++;
        buttons_.push_back(b);
    }
    return true;
}

void COldToolBar::SetSizes(plat::SIZE button, plat::SIZE image) noexcept
{
    if (button.cx > 0 && button.cy > 0)
        button_ = button;
    if (image.cx > 0 && image.cy > 0)
        image_ = image;
}

int COldToolBar::height() const noexcept
{
    return height_ > 0 ? height_ : static_cast<int>(button_.cy) + 2 * barDrawData().borderY + 2;
}

plat::gdi::RECT COldToolBar::GetItemRect(int index) const
{
    if (index < 0 || index >= buttonCount())
        return {0, 0, 0, 0};
    const BarDrawData& shared = barDrawData();
    int x = shared.borderX;
    const int top = shared.borderY + 1;
    for (int i = 0;; ++i) {
        const OldToolButton& b = buttons_[static_cast<std::size_t>(i)];
        const int w = (b.style & kButtonSeparator) ? (b.image > 0 ? b.image : kSeparatorWidth)
                                                   : static_cast<int>(button_.cx);
        if (i == index)
            return {x, top, x + w, top + static_cast<int>(button_.cy)};
        x += w;
    }
}

int COldToolBar::HitTest(int x, int y) const
{
    for (int i = 0; i < buttonCount(); ++i) {
        if (buttons_[static_cast<std::size_t>(i)].style & kButtonSeparator)
            continue;
        const plat::gdi::RECT r = GetItemRect(i);
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return i;
    }
    return -1;
}

void COldToolBar::LButtonDown(int x, int y)
{
    pressed_ = HitTest(x, y);
    if (pressed_ >= 0)
        buttons_[static_cast<std::size_t>(pressed_)].style |= kButtonPressed;
}

std::uint32_t COldToolBar::LButtonUp(int x, int y)
{
    const int was = pressed_;
    pressed_ = -1;
    if (was < 0)
        return 0;
    OldToolButton& b = buttons_[static_cast<std::size_t>(was)];
    b.style &= ~kButtonPressed;
    return HitTest(x, y) == was ? b.id : 0;
}

void COldToolBar::DoPaint(plat::gdi::Dc& dc, int width)
{
    dc.fillRect({0, 0, width, height()}, plat::gdi::LTGRAY_BRUSH);
    for (int i = 0; i < buttonCount(); ++i) {
        const OldToolButton& b = buttons_[static_cast<std::size_t>(i)];
        if (b.style & kButtonSeparator)
            continue;
        plat::gdi::RECT r = GetItemRect(i);
        drawFrame3D(&dc, &r, (b.style & kButtonPressed) == 0, false, false);
    }
}

} // namespace viewer
