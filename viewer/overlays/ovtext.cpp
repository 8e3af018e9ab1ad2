// viewer/overlays/ovtext.cpp — the text annotation: its rows, their layout
// and drawing, the class data and archive, and typing into it in place.

#include "viewer/overlays/ovtext.h"

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovarchive.h"
#include "viewer/overlays/ovkind.h"
#include "viewer/overlays/ovrows.h"

#include "platform/gdisurface.h"
#include "platform/viewservices.h"
#include "platform/winuser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace qzov {

namespace {

// Keeps a text as a list of byte-string rows with rectangles in image pixels, and registers its
// kind during static initialisation. TrackCreate gives it a first row, BeginEdit snapshots the
// rows and puts the object under edit at its manager, and EndEdit keeps or restores them. In
// between, keys and characters change the rows in HandleKey and HandleChar, then RowsChanged lays
// them out through GetUpdateRect and RemakeCaret follows. The caret column is a byte offset, moved
// by whole UTF-8 sequences. Draw measures in image pixels but paints in view units.
const bool kTextRegistered = (registerOvKind(kOvText, []() -> CqzOvBase* { return new CqzOvObjText; }), true);

// Virtual keys the text takes.
constexpr std::uint32_t kKeyEnd = 0x23, kKeyHome = 0x24, kKeyLeft = 0x25, kKeyUp = 0x26, kKeyRight = 0x27,
                        kKeyDown = 0x28, kKeyInsert = 0x2D, kKeyDelete = 0x2E;
constexpr std::uint32_t kCharBackspace = 8, kCharReturn = 13;

// Measuring and drawing share these flags, so the measured extents fit what is drawn. DT_NOPREFIX
// keeps an ampersand as a character.
constexpr std::uint32_t kRowFormat = plat::gdi::DT_NOPREFIX | plat::gdi::DT_NOCLIP | plat::gdi::DT_SINGLELINE;

// The length of the UTF-8 sequence at i; 1 for a byte that starts none.
std::size_t textSequenceAt(std::string_view s, std::size_t i) noexcept
{
    const auto b = static_cast<unsigned char>(s[i]);
    // Bytes that cannot lead a sequence count as one: stray continuation bytes, 0xC0, 0xC1 and
    // everything above 0xF4. Thus a row with broken text can still be stepped through.
    const std::size_t n = b < 0x80 ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3
                                                                    : (b >= 0xF0 && b <= 0xF4) ? 4 : 1;
    // A sequence cut off by the end of the row is taken byte by byte, so that the callers never
    // step past the end.
    if (i + n > s.size())
        return 1;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 1;
    return n;
}

OvRect textUnite(const OvRect& a, const OvRect& b)
{
    // An empty rectangle is not ignored: {0,0,0,0} would pull the union to the origin. Callers
    // therefore start from their first row's rectangle.
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

OvRect textMovedDown(OvRect r, std::int32_t by) { return {r.left, r.top + by, r.right, r.bottom + by}; }

std::int32_t textScaled(std::int64_t v, std::int32_t num, std::int32_t den)
{
    // The product is formed in 64 bits before the division, which truncates towards zero: 5 at 1/2
    // gives 2. A zero numerator or denominator counts as 1.
    return static_cast<std::int32_t>(v * (num ? num : 1) / (den ? den : 1));
}

plat::gdi::RECT textGdiRect(const OvRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// A character typed as a code point (a byte below 0x100 stands for itself).
std::string textTypedBytes(std::uint32_t c)
{
    std::string out;
    // One raw byte goes in, so a multi-byte character delivered byte by byte joins up in the row.
    // Larger code points are encoded here: 0x20AC becomes E2 82 AC. From 0x110000 up the result is
    // empty.
    if (c < 0x100) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x110000) {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return out;
}

} // namespace

// ---- the caret's steps ----

namespace textcaret {

std::size_t before(std::string_view row, std::size_t col) noexcept
{
    // The walk starts at the row's beginning because a sequence's length is known only from its
    // first byte.
    col = std::min(col, row.size());
    std::size_t i = 0, last = 0;
    if (col == 0)
        return 0;
    while (i < col) {
        const std::size_t n = textSequenceAt(row, i);
        // The column lies inside a sequence, so step back a single byte. In a row of one letter
        // and a three-byte character, column 4 gives 1, but column 3 gives 2.
        if (i + n > col)
            return col - 1;
        last = i;
        i += n;
    }
    return last;
}

std::size_t after(std::string_view row, std::size_t col) noexcept
{
    // From a column inside a sequence this advances one byte, since a continuation byte counts as
    // one.
    return col >= row.size() ? row.size() : col + textSequenceAt(row, col);
}

std::size_t onBoundary(std::string_view row, std::size_t col) noexcept
{
    col = std::min(col, row.size());
    std::size_t i = 0;
    // Rounds up to the end of the sequence: with one letter followed by a three-byte character,
    // column 2 becomes 4.
    while (i < col)
        i += textSequenceAt(row, i);
    return i;
}

std::size_t wordLeft(std::string_view row, std::size_t col) noexcept
{
    std::size_t i = std::min(col, row.size());
    // Spaces go first, then the word: in "one two" column 7 leads to 4, and column 4 leads to 0.
    // Going by bytes is fine because a space byte never occurs inside a UTF-8 sequence.
    while (i > 0 && row[i - 1] == ' ')
        --i;
    while (i > 0 && row[i - 1] != ' ')
        --i;
    return i;
}

std::size_t wordRight(std::string_view row, std::size_t col) noexcept
{
    std::size_t i = std::min(col, row.size());
    // The reverse order of wordLeft, to land on the start of the next word: in "one two" column 0
    // runs to 3 and then to 4.
    while (i < row.size() && row[i] != ' ')
        ++i;
    while (i < row.size() && row[i] == ' ')
        ++i;
    return i;
}

} // namespace textcaret

// ---- CTextLineInfo ----

const OvRuntimeClass CTextLineInfo::kClass{"CTextLineInfo", nullptr};

// ---- CqzOvObjText ----

const OvRuntimeClass CqzOvObjText::kClass{"CqzOvObjText", &COvGraphicBase::kClass};

CqzOvObjText::CqzOvObjText()
{
    (void)kTextRegistered;
    typeCode = kOvText;
    invertAllowed = 0;
    textKind = 1;
    orientation = 0;
    font = OvLogFont{};
}

CqzOvObjText::~CqzOvObjText()
{
    // Needed here because once this destructor has run, the base can no longer reach this class's
    // rows, caret and edit state.
    if (textActive)
        Deactivate();
}

const OvRuntimeClass* CqzOvObjText::GetRuntimeClass() const { return &kClass; }

void CqzOvObjText::Serialize(OvArchive& ar)
{
    // The base part comes first in the archive; swapping the two calls would change the stored
    // layout.
    CqzOvBase::Serialize(ar);
    ovrows::archiveWithRows<CqzOvObjText, &CqzOvObjText::caretColumn>(ar, *this);
}

int CqzOvObjText::Attach(COvHost* host) { return ovrows::attachWithRows<CqzOvObjText, &CqzOvObjText::caretColumn>(*this, host); }

void CqzOvObjText::CopyFrom(const CqzOvBase& other)
{
    // Another kind of object, or this object itself, gets the base copy, which leaves the row
    // handling out.
    if (other.IsKindOf(&kClass) && &other != this)
        CopyFromText(static_cast<const CqzOvObjText&>(other));
    else
        CqzOvBase::CopyFrom(other);
}

int CqzOvObjText::CopyFromText(const CqzOvObjText& other)
{
    ovrows::copyWithRows<CqzOvObjText, &CqzOvObjText::caretColumn>(*this, other);
    return 1;
}

int CqzOvObjText::TrackCreate(int interactive, int programmatic, QzOvRepaint* repaint)
{
    if (textActive)
        return 0;
    ovEndOtherEdit(*this);
    // An answer below 1 is passed on with textActive still 0, so no text operation runs on a
    // half-made object.
    const int made = CqzOvBase::TrackCreate(interactive, programmatic, repaint);
    if (made < 1)
        return made;
    const OvLogFont& f = fontRecord();
    const std::int32_t h = std::abs(f.height);
    if (!programmatic) {
        // Without a width in the font, half its height stands in: height -96 and width 0 give a
        // first box of 48 by 96 at the working corner.
        const std::int32_t w = f.width ? std::abs(f.width) : h / 2;
        objectRect = {display.working.left, display.working.top, display.working.left + w, display.working.top + h};
    }
    if (COvTracking* t = tracker())
        t->rect = ImageToView(objectRect);
    plat::createCaret(display.window, 0, textScaled(h, display.scaleNumerator, display.scaleDenominator));
    // One empty row is the least a live text has; editing, layout and drawing all refuse an empty
    // list.
    if (m_oText.empty())
        m_oText.push_back(CTextLineInfo{std::string(), objectRect});
    if (programmatic) {
        FitFont(1);
        OvRect area;
        // Called for its effect: it measures the rows and sets objectRect. The area itself is not
        // used.
        GetUpdateRect(&area);
    }
    textActive = 1;
    return 1;
}

int CqzOvObjText::Deactivate()
{
    if (!textActive)
        return 0;
    // An edit still running ends here, without the deletion it may lead to:
    // the text is on its way out already.
    if (editing) {
        ovForgetEdit(*this);
        // BeginEdit has set the flag to 0 for the time of the edit, so the user's value has to
        // come back here.
        rotateWithImage = savedRotateWithImage;
        undoRows.clear();
    }
    m_oText.clear();
    // The caret is destroyed only if it stands in this object's window, as another window may have
    // taken it meanwhile.
    if (plat::caretState().window == display.window)
        plat::destroyCaret();
    textActive = 0;
    return CqzOvBase::Deactivate();
}

int CqzOvObjText::CanBeginEdit() { return textActive && !editing && IsActive() ? 1 : 0; }

int CqzOvObjText::BeginEdit()
{
    // These conditions keep a second BeginEdit from overwriting savedRotateWithImage and undoRows
    // with values from the running edit.
    if (!textActive || editing || m_oText.empty() || !COvHost::isLive(manager))
        return 0;
    const int index = manager->selectedIndex();
    if (index < 0)
        return 0;
    savedRotateWithImage = rotateWithImage;
    // Must come before the flag is cleared, while the object still describes the place where the
    // turned text stands.
    if (rotateWithImage)
        Invalidate(nullptr);
    rotateWithImage = 0;
    editIndex = index;
    manager->selectEntry(editIndex, false);
    editing = 1;   // the layout of an edit leaves the rows where they are
    plat::destroyCaret();
    plat::createCaret(display.window, 0,
                      textScaled(std::abs(fontRecord().height), display.scaleNumerator, display.scaleDenominator));
    OvRect area;
    // Relays the rows upright, as rotateWithImage is now 0. The caret is placed after this because
    // its position comes from the rows' rectangles.
    GetUpdateRect(&area);
    Invalidate(&area);
    PlaceCaret();
    plat::showCaret();
    // Taken after the layout, so a cancelled edit gets back rows with upright rectangles, which
    // EndEdit then lays out again.
    undoRows = m_oText;
    // EndEdit demands that the manager names this object, so an edit that was never announced here
    // could not be ended.
    manager->setObjectUnderEdit(this);
    return 1;
}

int CqzOvObjText::EndEdit(int keep, QzOvRepaint* repaint)
{
    if (!textActive || !editing || !COvHost::isLive(manager) || manager->objectUnderEdit() != this ||
        m_oText.empty())
        return 0;
    editing = 0;
    manager->setObjectUnderEdit(nullptr);
    if (keep) {
        // Trailing rows of spaces become empty rows; they stay.
        for (std::size_t i = m_oText.size(); i-- > 0;) {
            std::string& t = m_oText[i].text;
            if (t.find_first_not_of(' ') == std::string::npos)
                t.clear();
            if (!t.empty())
                break;
        }
    } else {
        m_oText = undoRows;
        // The old position may not exist in the restored rows, so the caret goes back to the
        // start.
        caretColumn = caretRow = 0;
    }
    undoRows.clear();
    if (plat::caretState().window == display.window)
        plat::destroyCaret();
    // Copied to locals because the object may be deleted below, after which its members must not
    // be read.
    COvHost* host = manager;
    const int index = editIndex;
    // A text left with a single empty row has nothing to show and is deleted, also when a
    // cancelled edit restored that state.
    if (m_oText.size() == 1 && m_oText[0].text.empty()) {
        display.interactive = 1;
        return ovDeleteAfterEdit(host, index, repaint);   // gone from here on
    }
    // The layout below depends on this flag, so it is restored first. A kept text that does not
    // turn needs no new layout pass.
    rotateWithImage = savedRotateWithImage;
    if (!keep || rotateWithImage) {
        OvRect area;
        GetUpdateRect(&area);
        Invalidate(&area);
    }
    FillRepaintRecord(repaint);
    host->selectEntry(index, true);
    return 1;
}

bool CqzOvObjText::CaretRowValid() const noexcept
{
    // Only the row is checked. A column past the end is allowed and is clamped where it is used.
    return caretRow >= 0 && static_cast<std::size_t>(caretRow) < m_oText.size();
}

void CqzOvObjText::RemakeCaret()
{
    // A caret's height is fixed when it is created, so a changed font or scale needs a new one. A
    // new caret starts hidden, hence the show after placing it.
    plat::destroyCaret();
    plat::createCaret(display.window, 0,
                      textScaled(std::abs(fontRecord().height), display.scaleNumerator, display.scaleDenominator));
    PlaceCaret();
    plat::showCaret();
}

void CqzOvObjText::PlaceCaret()
{
    if (!CaretRowValid())
        return;
    const CTextLineInfo& row = m_oText[std::size_t(caretRow)];
    OvRect r = row.rect;
    // The column can come unchecked from SetAttributes, so it is held within the row before the
    // text is cut at it.
    const auto col = static_cast<std::size_t>(std::clamp<std::int32_t>(caretColumn, 0, std::int32_t(row.text.size())));
    r.right = r.left;
    if (col > 0) {
        // The width of the text before the caret gives its place. At column 0, or when measuring
        // fails, the caret stays at the row's left edge.
        OvRect measured = r;
        if (MeasureRow(std::string_view(row.text).substr(0, col), measured, false))
            r.right = measured.right;
    }
    // Rows are stacked down the image, but upright text must run down the turned view. The offsets
    // match Draw's, taken in image pixels: at height 20, row 2 has d = 40, and at 180 degrees the
    // rectangle moves up by 80, undoing the 40 and going 40 the other way.
    if (!rotateWithImage && caretRow > 0) {
        const std::int32_t d = std::abs(fontRecord().height) * caretRow;
        switch (display.rotation) {
        case 90: r = {r.left + d, r.top - d, r.right + d, r.bottom - d}; break;
        case 180: r = {r.left, r.top - 2 * d, r.right, r.bottom - 2 * d}; break;
        case 270: r = {r.left - d, r.top - d, r.right - d, r.bottom - d}; break;
        default: break;
        }
    }
    const OvRect v = ImageToView(r);
    plat::setCaretPos(v.right, v.top);
}

bool CqzOvObjText::MeasureRow(std::string_view text, OvRect& rect, bool rotated)
{
    plat::gdi::Dc* dc = ViewDc();
    if (!dc)
        return false;
    OvDcState state(dc);
    if (!state.saved() || !SetupImageMapping(*dc))
        return false;
    // Asking for the rotated font on a text that does not turn yields none, so the measurement
    // fails and the rectangle keeps its values.
    const auto f = rotated ? CreateRotatedFont() : CreateFont();
    if (!f)
        return false;
    dc->selectFont(f);
    plat::gdi::RECT r = textGdiRect(rect);
    if (!dc->drawText(text, r, kRowFormat | plat::gdi::DT_CALCRECT))
        return false;
    // Only right and bottom are written, and only on success; left and top stay the caller's
    // anchor.
    rect.right = r.right;
    rect.bottom = r.bottom;
    return true;
}

void CqzOvObjText::GetUpdateRect(OvRect* out)
{
    // With no rows the output is not touched, so callers pass a rectangle that is already
    // initialised.
    if (m_oText.empty())
        return;
    if (previousRect.isEmpty())
        previousRect = objectRect;
    COvTracking* t = tracker();
    if (t)
        t->rect = ImageToView(objectRect);
    // The tracker's area before the layout, in view units; it is united with the new one at the
    // end so that a repaint also clears the old place.
    const OvRect before = t ? t->trueRect().normalized() : OvRect{};

    plat::gdi::Dc* dc = ViewDc();
    OvDcState state(dc);
    if (!dc || !state.saved() || !SetupImageMapping(*dc)) {
        // Without a context to measure in, the rows stay as they are.
        if (out)
            *out = before;
        return;
    }
    const auto f = rotateWithImage ? CreateRotatedFont() : CreateFont();
    if (f)
        dc->selectFont(f);
    else
        layoutPending = 1;

    // Which sides of objectRect may move. Without a grip all four follow the measured rows.
    bool left = true, top = true, right = true, bottom = true;
    if (grip != kHandleNone) {
        const auto in = [this](std::initializer_list<int> grips) {
            return std::find(grips.begin(), grips.end(), grip) != grips.end();
        };
        // The corner grips 0 to 3 belong to two sides, the edge grips 4 to 7 to one: grip 0 is
        // both left and top, grip 5 only right.
        const bool l0 = in({0, 7, 3}), t0 = in({0, 4, 1}), r0 = in({1, 5, 2}), b0 = in({3, 6, 2});
        // The grip is named as seen in the view, the rectangle lies in the image. At 90 degrees,
        // pulling grip 4, the top, moves only the image's left side. This table must agree with
        // the one in SetRect.
        const int turn = rotateWithImage ? display.rotation : 0;
        switch (turn) {
        case 0: left = l0, top = t0, right = r0, bottom = b0; break;
        case 90: left = t0, top = r0, right = b0, bottom = l0; break;
        case 180: left = r0, top = b0, right = l0, bottom = t0; break;
        case 270: left = b0, top = l0, right = t0, bottom = r0; break;
        default: return;
        }
    }
    const OvLogFont& font0 = fontRecord();
    const std::int32_t lineH = std::abs(font0.height), charW = std::abs(font0.width);
    const OvSize minimum = t ? t->minimumSize : OvSize{1, 1};
    // Kept apart from objectRect as the fixed anchors for all rows: top0 for stacking down,
    // bottom0 for stacking up.
    const std::int32_t top0 = objectRect.top, bottom0 = objectRect.bottom;
    const auto n = static_cast<std::int32_t>(m_oText.size());
    OvRect united;
    for (std::int32_t i = 0; i < n; ++i) {
        OvRect& r = m_oText[std::size_t(i)].rect;
        // The old extents, slid to the object's top, supply the edge that stays in place when a
        // side is pulled.
        const OvRect copy = textMovedDown(r, top0 - r.top);
        r.top = top0;
        plat::gdi::RECT g = textGdiRect(r);
        if (dc->drawText(m_oText[std::size_t(i)].text, g, kRowFormat | plat::gdi::DT_CALCRECT)) {
            r.right = g.right;
            r.bottom = g.bottom;
        }
        // An empty row measures no width, so it gets one character's width, or the tracker's
        // minimum if the font names none. The height below is treated likewise.
        if (r.right <= r.left)
            r.right = r.left + (charW ? charW : minimum.cx);
        if (r.bottom <= r.top)
            r.bottom = r.top + (lineH ? lineH : minimum.cy);
        const std::int32_t w = r.width(), h = r.height();
        // With all four flags set, right overrides left and bottom overrides top, so the rows end
        // up anchored at the old left edge and top0.
        if (!editing) {
            if (left)
                r = {copy.right - w, r.top, copy.right, r.bottom};
            // Stacks upwards from the fixed bottom: with three rows of height 20, row 0 starts at
            // bottom0 - 60 and row 2 at bottom0 - 20.
            if (top)
                r = {r.left, bottom0 - (n - i) * h, r.right, bottom0 - (n - i) * h + h};
            if (right)
                r = {copy.left, r.top, copy.left + w, r.bottom};
            if (bottom)
                r = {r.left, top0, r.right, top0 + h};
        }
        // The rows still lie on top of each other at top0 and are spread by the font height, so
        // row 2 at 20 moves down 40. Rows stacked from the bottom are already in place and must
        // not be moved twice.
        if (i > 0 && (!top || grip == kHandleNone))
            r = textMovedDown(r, i * lineH);
        united = i == 0 ? r : textUnite(united, r);
    }
    // A side that is not being moved keeps its value, even if the rows reach past it.
    if (left) objectRect.left = united.left;
    if (top) objectRect.top = united.top;
    if (right) objectRect.right = united.right;
    if (bottom) objectRect.bottom = united.bottom;
    if (t)
        t->rect = ImageToView(objectRect);
    if (out)
        *out = textUnite(before, t ? t->trueRect().normalized() : ImageToView(objectRect).normalized());
}

int CqzOvObjText::GetLongestLine() { return static_cast<int>(ovrows::longest(m_oText)); }
int CqzOvObjText::GetLineCount() { return std::max<int>(1, static_cast<int>(m_oText.size())); }

int CqzOvObjText::FitFont(int flag)
{
    // The flag counts only while a side or corner is held. The call in TrackCreate therefore
    // passes 0 on unless a grip is set.
    return CqzOvBase::FitFont(grip == kHandleNone || grip == kHandleMiddle ? 0 : flag);
}

void CqzOvObjText::SetRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    if (!textActive || m_oText.empty())
        return;
    // The row shifts are differences against the old rectangle, so they are worked out before any
    // side of objectRect changes.
    const OvRect old = objectRect;
    for (CTextLineInfo& row : m_oText)
        row.rect = {row.rect.left + left - old.left, row.rect.top + top - old.top, row.rect.right + right - old.right,
                    row.rect.bottom + bottom - old.bottom};
    // The sides the grip moves, turned with the view when the text turns.
    enum Side { kLeft, kTop, kRight, kBottom };
    std::vector<Side> sides;
    switch (grip) {
    case kHandleTopLeft: sides = {kTop, kLeft}; break;
    case kHandleTopRight: sides = {kTop, kRight}; break;
    case kHandleBottomRight: sides = {kBottom, kRight}; break;
    case kHandleBottomLeft: sides = {kBottom, kLeft}; break;
    case kHandleTop: sides = {kTop}; break;
    case kHandleRight: sides = {kRight}; break;
    case kHandleBottom: sides = {kBottom}; break;
    case kHandleLeft: sides = {kLeft}; break;
    default: sides = {kLeft, kTop, kRight, kBottom}; break;
    }
    const int turn = rotateWithImage ? display.rotation : 0;
    const OvRect given{left, top, right, bottom};
    for (Side s : sides) {
        // Turns a side of the view into a side of the image: at 90 degrees the top grip takes only
        // the new left value. Each turn maps the four sides one to one, so without a side or
        // corner grip the whole rectangle is taken at any angle.
        Side taken = s;
        switch (turn) {
        case 90: taken = s == kTop ? kLeft : s == kLeft ? kBottom : s == kBottom ? kRight : kTop; break;
        case 180: taken = s == kTop ? kBottom : s == kBottom ? kTop : s == kLeft ? kRight : kLeft; break;
        case 270: taken = s == kTop ? kRight : s == kLeft ? kTop : s == kBottom ? kLeft : kBottom; break;
        default: break;
        }
        switch (taken) {
        case kLeft: objectRect.left = given.left; break;
        case kTop: objectRect.top = given.top; break;
        case kRight: objectRect.right = given.right; break;
        case kBottom: objectRect.bottom = given.bottom; break;
        }
    }
}

int CqzOvObjText::EditProperties()
{
    // A font is put in place first so that the base's editing finds a record to work on.
    if (!font)
        font = OvLogFont{};
    const int result = CqzOvBase::EditProperties();
    // The font may have a new height now, and the caret's size depends on it.
    if (result != -1 && editing) {
        RemakeCaret();
    }
    return result;
}

std::optional<plat::TextFont> CqzOvObjText::CreateRotatedFont() const
{
    if (!rotateWithImage)
        return std::nullopt;
    auto f = CreateFont();
    if (!f)
        return std::nullopt;
    // Font angles are in tenths of a degree and run counter-clockwise, the view's rotation the
    // other way: rotation 90 with orientation 0 gives 2700.
    f->escapement = f->orientation = 3600 - (display.rotation + orientation) * 10;
    return f;
}

void CqzOvObjText::SetOrientation(std::uint16_t) {}

std::optional<OvLogFont> CqzOvObjText::DefaultFont() const
{
    // Shared by all texts in the process, not kept per object: the first call returns the built-in
    // values even to a text with its own font.
    static bool built = false;
    // A text with a font of its own keeps it once the defaults are built.
    if (built && font && font->height != 0)
        return *font;
    built = true;
    OvLogFont f;
    f.height = ovrows::kAnsiCodePage == 1255 ? 56 : 96;
    f.width = 48;
    f.escapement = 3600;
    f.orientation = 3600;
    f.weight = 700;
    f.charSet = ovrows::charSetOf(ovrows::kAnsiCodePage);
    f.quality = 2;
    const std::string face = ovApp().String(864);
    ovrows::setFaceName(f, face);
    f.pitchAndFamily = face == "Courier" ? 2 : 1;
    return f;
}

void CqzOvObjText::AfterLoad(COvHost* host, const QzOvDisplayInfo* info)
{
    CqzOvBase::AfterLoad(host, info);
    if (!font)
        font = OvLogFont{};
    // Read after the font is ensured, since the row spacing comes from it.
    const std::int32_t h = std::abs(fontRecord().height);
    // Stored row rectangles are replaced: each row gets the whole object's rectangle, one font
    // height lower than the last. Real widths come with the next measurement.
    for (std::size_t i = 0; i < m_oText.size(); ++i)
        m_oText[i].rect = textMovedDown(objectRect, static_cast<std::int32_t>(i) * h);
}

void CqzOvObjText::Draw()
{
    if (!textActive || m_oText.empty())
        return;
    plat::gdi::Dc* dc = ViewDc();
    if (!dc)
        return;
    OvDcState state(dc);
    if (!state.saved())
        return;
    if (layoutPending) {
        // Cleared before the call, because GetUpdateRect sets it again when the font still cannot
        // be made.
        layoutPending = 0;
        GetUpdateRect(nullptr);
    }
    const std::int32_t num = display.scaleNumerator, den = display.scaleDenominator;
    const bool plain = !rotateWithImage || editing;
    auto imageFont = plain ? CreateFont() : CreateRotatedFont();
    // Measuring pass, in image pixels.
    if (imageFont && SetupImageMapping(*dc)) {
        dc->selectFont(imageFont);
        OvRect united;
        bool any = false;
        for (CTextLineInfo& row : m_oText) {
            // An empty row keeps its rectangle and takes no part in the union, so it does not
            // widen the box.
            if (row.text.empty())
                continue;
            plat::gdi::RECT g = textGdiRect(row.rect);
            if (dc->drawText(row.text, g, kRowFormat | plat::gdi::DT_CALCRECT)) {
                row.rect.right = g.right;
                row.rect.bottom = g.bottom;
            }
            united = any ? textUnite(united, row.rect) : row.rect;
            any = true;
        }
        // A draw that is not interactive leaves the object's rectangle alone, so painting
        // elsewhere does not change the stored geometry.
        if (any && den != 999 && display.interactive)
            objectRect = united;
    }
    // From here on coordinates are view units, converted with ImageToView, so the image mapping
    // set for measuring must be gone.
    dc->setMapping(plat::gdi::DcMapping{});
    COvTracking* t = tracker();
    // Put back at the end of a draw that is not interactive, which needs the tracker only for a
    // moment.
    const OvRect savedTracker = t ? t->rect : OvRect{};
    if (t)
        t->rect = ImageToView(objectRect);
    // The box: a transparent one darkens the page by its fill colour.
    const OvRect box = ImageToView(objectRect).normalized();
    // The null pen keeps the rectangle from getting an outline of its own.
    dc->selectPen(plat::gdi::DcPen{plat::gdi::PS_NULL, 0, 0});
    dc->selectBrush(plat::gdi::DcBrush{plat::gdi::BS_SOLID, fillColor});
    const int rop = dc->setROP2(ovKindRop(*this));
    dc->rectangle(box.left, box.top, box.right, box.bottom);
    // Restored before the rows are drawn, so that the box's raster operation applies to the fill
    // alone.
    dc->setROP2(rop);
    dc->setTextColor(lineColor);
    dc->setBkMode(plat::gdi::TRANSPARENT);
    if (imageFont) {
        // The font at the view's scale.
        plat::TextFont viewFont = *imageFont;
        viewFont.height = textScaled(viewFont.height, num, den);
        viewFont.width = textScaled(viewFont.width, num, den);
        dc->selectFont(viewFont);
        const std::int32_t lineH = std::abs(fontRecord().height);
        for (std::size_t i = 0; i < m_oText.size(); ++i) {
            OvRect v = ImageToView(m_oText[i].rect);
            const std::int32_t w = std::abs(v.width()), h = std::abs(v.height());
            std::int32_t dx = 0, dy = 0;
            // A rotated font runs from its starting corner, so the rectangle is moved to put its
            // top left there: at 90 degrees the text starts at the right edge and runs down, at
            // 180 at the bottom right, at 270 at the bottom left.
            if (rotateWithImage) {
                switch (display.rotation) {
                case 0: break;
                case 90: dx = w; break;
                case 180: dx = w, dy = h; break;
                case 270: dy = h; break;
                default: return;
                }
            } else if (i > 0) {
                // Upright rows on a turned view are moved back under each other. With font height
                // 20 at scale 2/1, row 1 has f = 40 and at 180 degrees moves down 80: 40 to cancel
                // the turned offset and 40 for its own line.
                const std::int32_t f = textScaled(std::int64_t{lineH} * std::int64_t(i), num, den);
                switch (display.rotation) {
                case 0: break;
                case 90: dx = f, dy = f; break;
                case 180: dy = 2 * f; break;
                case 270: dx = -f, dy = f; break;
                default: return;
                }
            }
            if (i % 2 == 1)
                dx -= 1;   // odd rows stand one unit to the left
            v = {v.left + dx, v.top + dy, v.right + dx, v.bottom + dy};
            // Turning can swap a rectangle's edges, so it is put in order before the text is
            // aligned to it.
            plat::gdi::RECT g = textGdiRect(v.normalized());
            dc->drawText(m_oText[i].text, g, kRowFormat);
        }
    }
    // The box and rows may have been remeasured above, so the caret is set anew after them.
    if (editing && display.interactive)
        RemakeCaret();
    else if (!display.interactive && t)
        t->rect = savedTracker;
}

std::string CqzOvObjText::GetKindName() const { return ovApp().String(1162); }
std::string CqzOvObjText::GetKindText() const { return ovApp().String(1163); }

// ---- attributes ----

int CqzOvObjText::GetAttributes(QzOvAttributes* r)
{
    if (!CqzOvBase::GetAttributes(r))
        return 0;
    r->rotateWithImage = rotateWithImage;
    r->insertMode = insertMode;
    // Caret positions are narrowed to 16 bits in the record.
    r->caretColumn = static_cast<std::uint16_t>(caretColumn);
    r->caretRow = static_cast<std::uint16_t>(caretRow);
    r->font = fontRecord();
    ovrows::toRecord(m_oText, *r);
    return 1;
}

int CqzOvObjText::SetAttributes(const QzOvAttributes* r)
{
    if (!r) {
        RecordError(kErrBadArgument, 872);
        return 0;
    }
    std::vector<CTextLineInfo> rows;
    const bool attached = COvHost::isLive(manager) && attachedToManager;
    if (attached)
        if (const int error = ovrows::fromRecord(*r, rows)) {
            // The rows are converted into a local list before any member or the base is touched,
            // so a bad record leaves the object unchanged.
            RecordError(error, 872);
            return 0;
        }
    if (!CqzOvBase::SetAttributes(r))
        return 0;
    rotateWithImage = r->rotateWithImage ? 1 : 0;
    insertMode = r->insertMode ? 1 : 0;
    // Not checked against the new rows; the key handlers and PlaceCaret test the row and clamp the
    // column on use.
    caretColumn = r->caretColumn;
    caretRow = r->caretRow;
    font = r->font;
    if (attached) {
        // The replaced rows become the undo state, so during an edit a cancel returns to them. An
        // object that is not attached takes the attributes but not the rows.
        undoRows = m_oText;
        m_oText = std::move(rows);
    }
    return 1;
}

// ---- class data ----

int CqzOvObjText::GetClassDataSize() const
{
    std::size_t size = kClassHeaderSize;
    // A row counts at most 65535 bytes of text because its length is stored in 16 bits.
    // WriteClassData applies the same limit, and the two must stay equal or the buffer size is
    // wrong. Rows "abc" and "" need the header, two row headers and 3 bytes.
    for (const CTextLineInfo& row : m_oText)
        size += kRowHeaderSize + std::min<std::size_t>(row.text.size(), std::numeric_limits<std::uint16_t>::max());
    return static_cast<int>(std::min<std::size_t>(size, std::numeric_limits<int>::max()));
}

void CqzOvObjText::WriteClassData(plat::BYTE* buffer)
{
    if (!buffer)
        return;
    const OvLogFont& f = fontRecord();
    // The buffer's size is not passed in, so the caller must provide at least GetClassDataSize()
    // bytes.
    OvClassDataWriter out(buffer);
    out.u16(static_cast<std::uint16_t>(ovrows::kAnsiCodePage));
    for (std::int32_t v : {f.height, f.width, f.escapement, f.orientation, f.weight})
        out.i32(v);
    const std::uint8_t bytes[] = {f.italic, f.underline, f.strikeOut, f.charSet, f.outPrecision, f.clipPrecision,
                                  f.quality, f.pitchAndFamily};
    out.bytes(bytes, sizeof bytes);
    // The name may fill its field without a terminator, hence strnlen. The zeroed copy keeps
    // leftover bytes after the name out of the record.
    char face[sizeof f.faceName] = {};
    std::memcpy(face, f.faceName, strnlen(f.faceName, sizeof f.faceName));
    out.bytes(face, sizeof face);
    const std::uint8_t rotate = rotateWithImage ? 1 : 0;
    out.bytes(&rotate, 1);
    // The length of the row block alone, which ReadClassData uses to find where the rows end.
    out.i32(static_cast<std::int32_t>(GetClassDataSize() - static_cast<int>(kClassHeaderSize)));
    for (const CTextLineInfo& row : m_oText) {
        const std::size_t n = std::min<std::size_t>(row.text.size(), std::numeric_limits<std::uint16_t>::max());
        out.u16(static_cast<std::uint16_t>(n));
        for (std::int32_t v : {row.rect.left, row.rect.top, row.rect.right, row.rect.bottom})
            out.i32(v);
        out.bytes(row.text.data(), n);
    }
}

int CqzOvObjText::ReadClassData(const plat::BYTE* buffer, std::size_t size)
{
    // The fixed part must be there whole; the rows are read only as far as
    // both the row block's own length and the record hold them.
    if (!buffer || size < kClassHeaderSize)
        return 0;
    OvClassDataReader in(buffer, size);
    std::uint16_t page = 0;
    OvLogFont f;
    in.u16(page);
    for (std::int32_t* v : {&f.height, &f.width, &f.escapement, &f.orientation, &f.weight})
        in.i32(*v);
    std::uint8_t bytes[8] = {};
    in.bytes(bytes, sizeof bytes);
    std::uint8_t* fields[] = {&f.italic, &f.underline, &f.strikeOut, &f.charSet, &f.outPrecision, &f.clipPrecision,
                              &f.quality, &f.pitchAndFamily};
    for (std::size_t i = 0; i < 8; ++i)
        *fields[i] = bytes[i];
    in.bytes(f.faceName, sizeof f.faceName);
    // A stored name can fill the whole field, so the last byte is forced to zero.
    f.faceName[sizeof f.faceName - 1] = 0;
    std::uint8_t rotate = 0;
    in.bytes(&rotate, 1);
    std::int32_t length = 0;
    in.i32(length);
    // The sign is tested before the cast, as a negative length would turn into a huge unsigned one
    // and could not be compared sensibly.
    if (length < 0 || static_cast<std::size_t>(length) > in.left())
        return 0;
    const std::size_t end = in.consumed() + static_cast<std::size_t>(length);
    std::vector<CTextLineInfo> rows;
    try {
        while (in.consumed() < end) {
            std::uint16_t n = 0;
            CTextLineInfo row;
            // The row's text must end inside the row block. This is tested before the string is
            // resized, so a false length cannot cause a read beyond it.
            if (!in.u16(n) || !in.i32(row.rect.left) || !in.i32(row.rect.top) || !in.i32(row.rect.right) ||
                !in.i32(row.rect.bottom) || in.consumed() + n > end)
                return 0;
            row.text.resize(n);
            in.bytes(row.text.data(), n);
            rows.push_back(std::move(row));
        }
    } catch (const std::bad_alloc&) {
        RecordError(kErrUserDataAlloc, 872);
        return 0;
    }
    // Members change only once every row has been read, so a record that breaks off halfway leaves
    // the text as it was.
    codePage = page;
    font = f;
    rotateWithImage = rotate ? 1 : 0;
    m_oText = std::move(rows);
    return 1;
}

// ---- typing ----

int CqzOvObjText::OnKeyDown(std::uint32_t key, std::int32_t lParam, QzOvRepaint* repaint)
{
    // The base sees every key first, even when the text is not being edited; its answer is not
    // used.
    CqzOvBase::OnKeyDown(key, lParam, repaint);
    if (!IsEditable())
        return 0;
    switch (key) {
    case kKeyEnd:
    case kKeyHome:
    case kKeyLeft:
    case kKeyUp:
    case kKeyRight:
    case kKeyDown:
    case kKeyInsert:
    case kKeyDelete: return HandleKey(key, repaint);
    default: return 0;
    }
}

int CqzOvObjText::OnChar(std::uint32_t character, std::int32_t lParam, QzOvRepaint* repaint)
{
    CqzOvBase::OnChar(character, lParam, repaint);
    return IsEditable() ? HandleChar(character, repaint) : 0;
}

void CqzOvObjText::MoveRowsDown(std::size_t from, std::int32_t by)
{
    // A negative distance moves the rows up. A start past the last row does nothing, which covers
    // removing the last row.
    for (std::size_t i = from; i < m_oText.size(); ++i)
        m_oText[i].rect = textMovedDown(m_oText[i].rect, by);
}

void CqzOvObjText::RowsChanged(QzOvRepaint* repaint)
{
    const OvRect before = objectRect;
    // Set before the layout, since GetUpdateRect overwrites objectRect.
    previousRect = before;
    OvRect area;
    GetUpdateRect(&area);
    Invalidate(&area);
    if (repaint) {
        FillRepaintRecord(repaint);
        // Written after FillRepaintRecord so that the rectangle from before the change is the one
        // that remains.
        repaint->oldRect = before.normalized();
    }
}

int CqzOvObjText::HandleKey(std::uint32_t key, QzOvRepaint* repaint)
{
    if (!textActive || !editing || m_oText.empty() || !CaretRowValid())
        return 0;
    const bool ctrl = plat::keyHeld(plat::VK_CONTROL);
    const std::int32_t lineH = std::abs(fontRecord().height);
    const std::int32_t rowBefore = caretRow, colBefore = caretColumn;
    const auto last = static_cast<std::int32_t>(m_oText.size()) - 1;
    // Looks up caretRow at each call, so after the caret changes rows it gives the new row's text.
    auto rowText = [this]() -> std::string& { return m_oText[std::size_t(caretRow)].text; };
    // Every branch below indexes the row with this column, so it is brought into range first.
    caretColumn = std::clamp<std::int32_t>(caretColumn, 0, std::int32_t(rowText().size()));
    auto col = static_cast<std::size_t>(caretColumn);
    bool changed = false;
    switch (key) {
    case kKeyEnd:
        if (ctrl)
            caretRow = last;
        col = rowText().size();
        break;
    case kKeyHome:
        if (ctrl)
            caretRow = 0;
        col = 0;
        break;
    case kKeyLeft:
        // At the start of a row the caret goes to the end of the row above; in the very first row
        // it stays.
        if (col == 0) {
            if (caretRow > 0) {
                --caretRow;
                col = rowText().size();
            }
        } else {
            col = ctrl ? textcaret::wordLeft(rowText(), col) : textcaret::before(rowText(), col);
        }
        break;
    case kKeyUp:
    case kKeyDown:
        if ((key == kKeyUp && caretRow > 0) || (key == kKeyDown && caretRow < last)) {
            caretRow += key == kKeyUp ? -1 : 1;
            // The byte column is kept, not the horizontal place, and moved up to a character
            // boundary: column 2 in a row of one letter and a three-byte character becomes 4.
            col = textcaret::onBoundary(rowText(), std::min(col, rowText().size()));
        }
        break;
    case kKeyRight:
        if (col < rowText().size()) {
            col = ctrl ? textcaret::wordRight(rowText(), col) : textcaret::after(rowText(), col);
        } else if (caretRow < last) {
            ++caretRow;
            col = 0;
        }
        break;
    case kKeyInsert: insertMode = insertMode ? 0 : 1; break;
    case kKeyDelete:
        if (col < rowText().size()) {
            // Removes the whole character, so a three-byte one goes with a single key press.
            rowText().erase(col, textcaret::after(rowText(), col) - col);
            changed = true;
        } else if (caretRow < last) {
            // At the end of a row the next one is joined on. After the erase, index next names the
            // row that followed it, so the move up starts there.
            const std::size_t next = std::size_t(caretRow) + 1;
            rowText() += m_oText[next].text;
            m_oText.erase(m_oText.begin() + std::ptrdiff_t(next));
            MoveRowsDown(next, -lineH);
            changed = true;
        }
        break;
    default: return 0;
    }
    caretColumn = static_cast<std::int32_t>(col);
    // The layout comes before the caret, because PlaceCaret reads the rows' rectangles.
    if (changed)
        RowsChanged(repaint);
    if (changed || caretRow != rowBefore || caretColumn != colBefore)
        RemakeCaret();
    return 1;
}

int CqzOvObjText::HandleChar(std::uint32_t character, QzOvRepaint* repaint)
{
    if (!textActive || !editing || m_oText.empty() || !CaretRowValid())
        return 0;
    const std::int32_t lineH = std::abs(fontRecord().height);
    std::string& row = m_oText[std::size_t(caretRow)].text;
    // The column is worked out locally and stored at the end, as the row reference is no longer
    // valid once rows are inserted or removed.
    auto col = std::min<std::size_t>(static_cast<std::size_t>(std::max(caretColumn, 0)), row.size());
    const auto index = static_cast<std::size_t>(caretRow);
    if (character == kCharBackspace) {
        if (col > 0) {
            const std::size_t from = textcaret::before(row, col);
            row.erase(from, col - from);
            col = from;
        } else if (caretRow > 0) {
            // The text is moved out before its row is erased. Joining "cd" to "ab" gives "abcd"
            // with the caret at column 2, the old end of the upper row.
            std::string moved = std::move(row);
            CTextLineInfo& above = m_oText[index - 1];
            col = above.text.size();
            above.text += moved;
            m_oText.erase(m_oText.begin() + std::ptrdiff_t(index));
            --caretRow;
            MoveRowsDown(index, -lineH);
        } else {
            return 1;
        }
    } else if (character == kCharReturn) {
        if (col == 0) {
            // Return at column 0 puts an empty row above, and the caret goes down with its text.
            // The rows are moved before the insertion, so the new one is not shifted as well.
            CTextLineInfo fresh{std::string(), textMovedDown(objectRect, caretRow * lineH)};
            MoveRowsDown(index, lineH);
            m_oText.insert(m_oText.begin() + std::ptrdiff_t(index), std::move(fresh));
            ++caretRow;
        } else {
            // Splits the row at the caret: "abcd" at column 2 leaves "ab", and "cd" starts the
            // next row with the caret at column 0.
            std::string rest = row.substr(col);
            row.erase(col);
            const std::int32_t at = caretRow + 1;
            MoveRowsDown(std::size_t(at), lineH);
            m_oText.insert(m_oText.begin() + at, CTextLineInfo{std::move(rest), textMovedDown(objectRect, at * lineH)});
            caretRow = at;
            col = 0;
        }
    } else {
        // The limit counts bytes and is tested before the insertion. The character is taken as
        // handled but dropped.
        if (col >= static_cast<std::size_t>(kMaxColumn))
            return 1;
        const std::string typed = textTypedBytes(character);
        // In overwrite mode the whole character under the caret is replaced, whatever the two
        // lengths: a one-byte letter over a three-byte character shortens the row by 2. At the
        // row's end both modes append.
        if (insertMode || col >= row.size())
            row.insert(col, typed);
        else
            row.replace(col, textcaret::after(row, col) - col, typed);
        col += typed.size();
    }
    caretColumn = static_cast<std::int32_t>(col);
    RowsChanged(repaint);
    RemakeCaret();
    return 1;
}

} // namespace qzov
