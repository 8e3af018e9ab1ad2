// viewer/overlays/ovnote.cpp — the note annotation and its popup edit.

#include "viewer/overlays/ovnote.h"

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovarchive.h"
#include "viewer/overlays/ovdraw.h"
#include "viewer/overlays/ovkind.h"
#include "viewer/overlays/ovrows.h"
#include "viewer/overlays/ovsfields.h"

#include "platform/gdisurface.h"
#include "platform/viewservices.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qzov {

namespace {

// Draws a sticky note into the view and lets its text be typed in a popup window laid over it,
// then turns what was typed back into rows. BeginEdit saves the rows for undo, opens the popup and
// fills it with the joined text; EndEdit reads the lines back, moves the note to where the popup
// stands and destroys the window. The popup keeps a raw pointer to its note and checks it for life
// before use, since ending an edit can delete the note. Rectangles are held in image pixels and
// converted to view pixels, then screen pixels, for the popup. The kind is registered with its
// factory during static initialisation.
const bool kNoteRegistered = (registerOvKind(kOvNote, []() -> CqzOvBase* { return new CqzOvObjNote; }), true);

// The edit's scroll bars, view pixels (the window model's system metrics).
constexpr std::int32_t kNoteScrollBar = 16;

OvRect noteMovedDown(OvRect r, std::int32_t by) { return {r.left, r.top + by, r.right, r.bottom + by}; }

// The product is formed in 64 bits so that a large coordinate times the scale cannot overflow
// before the division. A zero numerator or denominator counts as 1, and the result truncates
// toward zero: -35 at 1/2 gives -17.
std::int32_t noteScaled(std::int64_t v, std::int32_t num, std::int32_t den)
{
    return static_cast<std::int32_t>(v * (num ? num : 1) / (den ? den : 1));
}

std::int32_t noteRound(double v) { return roundOvHalfAway(v); }

// The place of the view window's client area on the screen. A view that is
// not shown itself is drawn into its owner (the viewer's page view into a
// pane of its frame), its rectangle counted in the owner's pixels.
plat::Rect noteViewOrigin(plat::WindowHandle view)
{
    const plat::Window* w = plat::windowFromHandle(view);
    if (!w)
        return {};
    plat::Rect r = w->rectOnScreen();
    if (!w->isVisible() && !w->isChild())
        if (const plat::Window* owner = plat::windowFromHandle(w->owner()); owner && owner != w) {
            // The hidden view's rectangle is relative to its owner, so the owner's screen position
            // is added to it. A shown view or a child window already reports its own place, and
            // adding here would shift it twice.
            const plat::Rect at = owner->rectOnScreen();
            r.x += at.x;
            r.y += at.y;
        }
    return r;
}

} // namespace

// ---- CNoteLineInfo ----

const OvRuntimeClass CNoteLineInfo::kClass{"CNoteLineInfo", nullptr};

// ---- the popup ----

COvNoteEditWnd::COvNoteEditWnd()
{
    setClassName("COvNoteEditWnd");
    setPlacesControls(true);
    addControl({kEditId, plat::ControlKind::kEdit, "", plat::style::kMultiline});
}

COvNoteEditWnd::~COvNoteEditWnd() { destroy(); }

// Returns 0 and leaves note_ alone for null, a dead annotation or another kind. The kind test is
// what makes the static_cast below valid.
int COvNoteEditWnd::SetNote(CqzOvBase* annotation)
{
    if (!annotation || !CqzOvBase::isLive(annotation) || !annotation->IsKindOf(&CqzOvObjNote::kClass))
        return 0;
    note_ = static_cast<CqzOvObjNote*>(annotation);
    return 1;
}

// The stored pointer does not own the note and may outlive it, so methods fetch it through here
// and must handle null.
CqzOvObjNote* COvNoteEditWnd::note() const noexcept
{
    return note_ && CqzOvBase::isLive(note_) ? note_ : nullptr;
}

void COvNoteEditWnd::SetBackColor(COLORREF colour) { backColour = colour; }
void COvNoteEditWnd::SetTextColor(COLORREF colour) { textColour = colour; }

void COvNoteEditWnd::SetEditFont(const OvLogFont* font)
{
    const CqzOvObjNote* n = note();
    if (!font || !n)
        return;
    // A zero width means the font leaves it open; half the height stands in for it, just to give
    // the box being converted some extent.
    const std::int32_t width = font->width ? std::abs(font->width) : std::abs(font->height) / 2;
    const OvRect box = n->ImageToView(OvRect{0, 0, width, std::abs(font->height)}).normalized();
    // faceName is a fixed array that may be full to the last byte without a terminator, hence the
    // bounded length.
    editFont.face.assign(font->faceName, strnlen(font->faceName, sizeof font->faceName));
    // A negative height asks for character height rather than cell height, as in GDI. The floor of
    // 1 keeps a tiny view scale from yielding 0, which would mean a default size.
    editFont.height = -std::max(1, box.height());
    editFont.weight = font->weight ? font->weight : 400;
    if (plat::Control* edit = control(kEditId))
        edit->setFont(editFont);
}

void COvNoteEditWnd::CloseEdit()
{
    CqzOvObjNote* n = note();
    if (!n)
        return;
    // Cleared before the edit ends, so that a second close arriving meanwhile finds no note and
    // returns. The local n carries the call through.
    note_ = nullptr;
    OvRect area;
    // The area is invalidated at the old place first, because EndEdit may move the note to
    // wherever the user dragged the popup.
    n->GetUpdateRect(&area);
    n->Invalidate(&area);
    // Last: a note left empty deletes itself, and this popup with it.
    n->EndEdit(1, nullptr);
}

// Needs SetNote to have succeeded beforehand, and refuses a popup that is already open. The edit
// is fitted after the move, since it takes its size from the window's rectangle.
bool COvNoteEditWnd::Open(plat::WindowHandle view, const plat::Rect& rect, std::string_view caption)
{
    if (!note() || !plat::isWindow(view) || exists())
        return false;
    setTitle(caption);
    if (!create(view))
        return false;
    move(rect);
    windowRect = rect;
    FitEdit();
    show();
    return true;
}

std::string COvNoteEditWnd::EditText() const { return itemText(kEditId); }

void COvNoteEditWnd::SetEditText(std::string_view text)
{
    setItemText(kEditId, text);
    // The caret may have been set for a longer text, so it is pulled back to the end of the new
    // one. BeginEdit relies on this by setting caretOffset before the text.
    caretOffset = std::min<std::int32_t>(caretOffset, static_cast<std::int32_t>(text.size()));
}

// The result holds at least one line: empty text gives one empty line. A trailing break gives an
// empty last line, so "a\r\nb\n" becomes "a", "b" and "".
std::vector<std::string> COvNoteEditWnd::EditLines() const
{
    const std::string text = EditText();
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (true) {
        const std::size_t lf = text.find('\n', at);
        std::string line = text.substr(at, lf == std::string::npos ? std::string::npos : lf - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        if (lf == std::string::npos)
            break;
        at = lf + 1;
    }
    return lines;
}

int COvNoteEditWnd::LineOfOffset(int offset) const
{
    const std::string text = EditText();
    const std::size_t end = std::min<std::size_t>(static_cast<std::size_t>(std::max(offset, 0)), text.size());
    return static_cast<int>(std::count(text.begin(), text.begin() + std::ptrdiff_t(end), '\n'));
}

// Only the position changes, not the size. With no border or caption, a window at x 0 of width 100
// and a limit starting at x 200 has its inner right edge at 99; dx becomes 200 + 2 - 99 = 103,
// which puts that edge at 202, 2 pixels inside. Where the limit is too small to satisfy both
// sides, the right and bottom tests win because they come last.
plat::Rect COvNoteEditWnd::KeepOnImage(const plat::Rect& window, const plat::Rect& limit, int border, int caption)
{
    const int frame = border + 1;
    const int left = window.x + frame, top = window.y + frame + caption;
    const int right = window.x + window.width - frame, bottom = window.y + window.height - frame;
    const int limitRight = limit.x + limit.width, limitBottom = limit.y + limit.height;
    int dx = 0, dy = 0;
    if (right - 2 < limit.x)
        dx = limit.x + 2 - right;
    if (bottom - 2 < limit.y)
        dy = limit.y + 2 - bottom;
    if (limitRight < left + 2)
        dx = limitRight - 2 - left;
    if (limitBottom < top + 2)
        dy = limitBottom - 2 - top;
    return {window.x + dx, window.y + dy, window.width, window.height};
}

// Intersects the view's client area with the destination rectangle of the image. When the two do
// not meet, the size is clamped to 0 rather than going negative. On false the limit is left
// untouched.
bool COvNoteEditWnd::ImageLimit(plat::Rect& limit) const
{
    const CqzOvObjNote* n = note();
    if (!n || !plat::windowFromHandle(this->owner()) || !control(kEditId))
        return false;
    const plat::Rect o = noteViewOrigin(this->owner());
    const OvRect& d = n->display.destination;
    const int left = std::max(o.x, o.x + d.left), top = std::max(o.y, o.y + d.top);
    const int right = std::min(o.x + o.width, o.x + d.right), bottom = std::min(o.y + o.height, o.y + d.bottom);
    limit = {left, top, std::max(0, right - left), std::max(0, bottom - top)};
    return true;
}

void COvNoteEditWnd::MoveTo(const plat::Rect& rect)
{
    plat::Rect r = rect;
    plat::Rect limit;
    // Border and caption are passed as 0 because the popup's rectangle is already its client area.
    // Without a limit to apply, the window goes where it was asked to.
    if (ImageLimit(limit))
        r = KeepOnImage(r, limit, 0, 0);
    move(r);
    if (!isMinimized())
        windowRect = this->rect();
}

void COvNoteEditWnd::FitEdit()
{
    if (plat::Control* edit = control(kEditId)) {
        const plat::Rect r = rect();
        edit->setPlacement({0, 0, r.width, r.height});
    }
}

void COvNoteEditWnd::onCreate() { FitEdit(); }

void COvNoteEditWnd::onEvent(const plat::ControlEvent& event)
{
    // Typing leaves the caret after what was typed.
    if (event.controlId == kEditId && event.kind == plat::ControlEvent::kTextChanged)
        caretOffset = static_cast<std::int32_t>(EditText().size());
    Window::onEvent(event);
}

void COvNoteEditWnd::onSize(int, int)
{
    FitEdit();
    // A minimised window's rectangle is not a place worth keeping, so windowRect stays at the last
    // normal one.
    if (!isMinimized())
        windowRect = rect();
}

// The window is not destroyed here; EndEdit does that after it has read the text out of the edit.
void COvNoteEditWnd::onClose() { CloseEdit(); }

// ---- CqzOvObjNote ----

const OvRuntimeClass CqzOvObjNote::kClass{"CqzOvObjNote", &CqzOvBase::kClass};

CqzOvObjNote::CqzOvObjNote()
{
    (void)kNoteRegistered;
    typeCode = kOvNote;
    invertAllowed = 0;
    textKind = 1;
    rotateWithImage = 0;
    orientation = 0;
    limits[0] = 0;
    limits[1] = 100;
    // font is optional and fontRecord dereferences it unchecked, so it has to hold a record from
    // construction on. EditProperties and AfterLoad refill it for the same reason.
    font = OvLogFont{};
}

// The window goes while the note is still whole, also for a note that was never active and so
// skips Deactivate.
CqzOvObjNote::~CqzOvObjNote()
{
    if (noteActive)
        Deactivate();
    popup.destroy();
}

const OvRuntimeClass* CqzOvObjNote::GetRuntimeClass() const { return &kClass; }

void CqzOvObjNote::Serialize(OvArchive& ar)
{
    CqzOvBase::Serialize(ar);
    ovrows::archiveWithRows<CqzOvObjNote, &CqzOvObjNote::caretOffset>(ar, *this);
    // The title follows the base data and the rows in the archive. Reading must keep the same
    // order as writing, or the fields after it are misread.
    if (ar.isStoring())
        ar.writeString(title);
    else
        title = ar.readString();
}

int CqzOvObjNote::WriteStructuredFields() { return sf::writeTextSequence(*this); }
int CqzOvObjNote::ReadStructuredFields() { return sf::readTextSequence(*this); }

int CqzOvObjNote::Attach(COvHost* host) { return ovrows::attachWithRows<CqzOvObjNote, &CqzOvObjNote::caretOffset>(*this, host); }

void CqzOvObjNote::CopyFrom(const CqzOvBase& other)
{
    // Copying a note onto itself or from another kind takes the base path, which keeps
    // CopyFromNote free of self-assignment.
    if (other.IsKindOf(&kClass) && &other != this)
        CopyFromNote(static_cast<const CqzOvObjNote&>(other));
    else
        CqzOvBase::CopyFrom(other);
}

int CqzOvObjNote::CopyFromNote(const CqzOvObjNote& other)
{
    ovrows::copyWithRows<CqzOvObjNote, &CqzOvObjNote::caretOffset>(*this, other);
    return 1;
}

// Links the popup to this note and ends any other edit before the base sets the note up. A base
// result below 1 is handed back with noteActive still 0, so the note can be tried again.
int CqzOvObjNote::TrackCreate(int interactive, int programmatic, QzOvRepaint* repaint)
{
    if (noteActive)
        return 0;
    popup.SetNote(this);
    ovEndOtherEdit(*this);
    const int made = CqzOvBase::TrackCreate(interactive, programmatic, repaint);
    if (made < 1)
        return made;
    if (!programmatic) {
        // Ten characters by two rows, and room for the edit's scroll bars.
        const OvLogFont& f = fontRecord();
        const std::int32_t w = f.width ? 10 * f.width : 10 * (f.height / 2);
        const double toImage = double(display.scaleDenominator) / double(display.scaleNumerator ? display.scaleNumerator : 1);
        const std::int32_t bars = noteRound(kNoteScrollBar * toImage);
        const OvRect& at = display.working;
        // The font's height may be negative, hence the abs calls. A height of -35 with width 0
        // gives 10 * 17 = 170 by 70; at scale 1:1 two bars of 16 are added each way, making 202 by
        // 102. At scale 1/2 a bar counts as 32 image pixels, so it keeps its size on the screen.
        objectRect = {at.left, at.top, at.left + std::abs(w) + 2 * bars, at.top + std::abs(2 * f.height) + 2 * bars};
    }
    if (COvTracking* t = tracker())
        t->rect = ImageToView(objectRect);
    // An active note must have at least one row, since BeginEdit, EndEdit, SetRect and Draw give
    // up on an empty list. Rows set beforehand are kept.
    if (m_oText.empty())
        m_oText.push_back(CNoteLineInfo{std::string(), objectRect});
    if (programmatic) {
        FitFont(1);
        GetUpdateRect(nullptr);
    }
    noteActive = 1;
    return 1;
}

// A second call returns 0 without touching anything, so the destructor and other callers need not
// coordinate.
int CqzOvObjNote::Deactivate()
{
    if (!noteActive)
        return 0;
    // An edit still running ends here with its popup; the note is on its
    // way out, so nothing is deleted or selected.
    if (editing) {
        ovForgetEdit(*this);
        undoRows.clear();
    }
    popup.destroy();
    m_oText.clear();
    noteActive = 0;
    return CqzOvBase::Deactivate();
}

int CqzOvObjNote::CanBeginEdit() { return noteActive && !editing && IsActive() ? 1 : 0; }

// With negative heights, "smaller" means larger text. For height -35, m -16000 and s 200, -16000
// is below 200 * -35 = -7000, so the height becomes -80 and the width grows by 80/35. At s 1000
// the product is -35000, the test fails and the font stays as it is. A zero scale or height also
// returns it unchanged, which avoids dividing by zero.
OvLogFont CqzOvObjNote::FontAtScale(const OvLogFont& f, std::int32_t m, std::int32_t s)
{
    OvLogFont out = f;
    if (s != 0 && f.height != 0 && std::int64_t{m} < std::int64_t{s} * f.height) {
        out.height = m / s;
        out.width = static_cast<std::int32_t>(std::int64_t{f.width} * out.height / f.height);
    }
    return out;
}

// Rows are taken whole: the first one that does not fit ends the text, and the rows after it are
// left out even if they are short.
std::string CqzOvObjNote::JoinedText(bool* cut) const
{
    std::string text;
    if (cut)
        *cut = false;
    for (std::size_t i = 0; i < m_oText.size(); ++i) {
        const std::string& row = m_oText[i].text;
        if (text.size() + row.size() > kMaxText) {
            if (cut)
                *cut = true;
            break;
        }
        if (i > 0)
            text += "\r\n";
        text += row;
    }
    return text;
}

int CqzOvObjNote::BeginEdit()
{
    if (!noteActive || editing || m_oText.empty() || !COvHost::isLive(manager))
        return 0;
    popup.SetNote(this);
    const int index = manager->selectedIndex();
    if (index < 0)
        return 0;
    // EndEdit uses this index to reselect or delete the entry, so it is remembered before the
    // entry is deselected.
    editIndex = index;
    manager->selectEntry(editIndex, false);
    // The copy is what EndEdit restores when the edit is cancelled, so it has to be taken before
    // any typing is possible.
    undoRows = m_oText;
    // Over the note's tracker, on the screen (the popup's rectangle is its client area).
    const OvRect v = tracker() ? tracker()->rect.normalized() : ImageToView(objectRect).normalized();
    const plat::Rect origin = noteViewOrigin(display.window);
    const plat::Rect at{origin.x + v.left, origin.y + v.top, std::max(1, v.width()), std::max(1, v.height())};
    if (title.empty())
        title = name;
    if (!popup.Open(display.window, at, title)) {
        undoRows.clear();
        RecordError(kErrBadArgument, 830);
        return 0;
    }
    popup.SetTextColor(lineColor);
    popup.SetBackColor(fillColor);
    // Called directly because editing is still 0; the setters on the note reach the popup only
    // once it is set.
    ShowEditFont();
    bool cut = false;
    popup.caretOffset = caretOffset;
    popup.SetEditText(JoinedText(&cut));
    if (cut)
        plat::messageBeep();
    savedActive = plat::activeWindow();
    savedFocus = plat::focusWindow();
    popup.bringToTop();
    popup.setFocus(COvNoteEditWnd::kEditId);
    editing = 1;
    manager->setObjectUnderEdit(this);
    return 1;
}

void CqzOvObjNote::ShowEditFont()
{
    // The edit's font: never smaller on the screen than a little under the minimum note size.
    std::int32_t m = ovApp().minimumNoteFontHeight;
    // These three settings are lowered by 3000 for the edit alone; Draw passes the setting on
    // unchanged. For example -16000 becomes -19000 here.
    if (m == -16000 || m == -13000 || m == -11000)
        m -= 3000;
    const OvLogFont shown = FontAtScale(fontRecord(), m, display.scaleNumerator);
    popup.SetEditFont(&shown);
}

// Expects display to hold the new view already and before to hold the old one. A changed window,
// or a change in none of the source, rotation and scale, leaves the popup where it is.
void CqzOvObjNote::FollowView(const QzOvDisplayInfo& before)
{
    const QzOvDisplayInfo now = display;
    if (!editing || !popup.exists() || before.window != now.window ||
        (before.source == now.source && before.rotation == now.rotation &&
         before.scaleNumerator == now.scaleNumerator && before.scaleDenominator == now.scaleDenominator))
        return;
    // Where the popup stands (moved or sized by the user, perhaps) on the
    // image as the view showed it, then on the view as it shows it now.
    const plat::Rect origin = noteViewOrigin(now.window);
    const plat::Rect p = popup.rect();
    // ViewToImage works from display, so the old view is put in place for this one conversion. It
    // must be switched back before ImageToView, or the popup would land where it already stands.
    display = before;
    const OvRect image =
        ViewToImage(OvRect{p.x - origin.x, p.y - origin.y, p.x - origin.x + p.width, p.y - origin.y + p.height});
    display = now;
    const OvRect v = ImageToView(image).normalized();
    popup.MoveTo({origin.x + v.left, origin.y + v.top, std::max(1, v.width()), std::max(1, v.height())});
    ShowEditFont();
}

void CqzOvObjNote::ResetRows()
{
    m_oText.assign(1, CNoteLineInfo{std::string(), objectRect});
    caretOffset = caretRow = 0;
}

void CqzOvObjNote::TakeEditLines()
{
    ResetRows();
    caretOffset = popup.caretOffset;
    caretRow = popup.LineOfOffset(popup.caretOffset);
    const std::int32_t h = std::abs(fontRecord().height);
    std::size_t total = 0;
    const std::vector<std::string> lines = popup.EditLines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i].substr(0, kMaxLine);
        total += line.size() + 2;
        if (total > kMaxText)
            break;
        // Rows are spaced by the font height: with a box top of 100 and a height of 35, the third
        // row starts at 170. GetUpdateRect later measures the true extents.
        CNoteLineInfo row{std::move(line), noteMovedDown(objectRect, static_cast<std::int32_t>(i) * h)};
        if (i == 0)
            m_oText[0] = std::move(row);
        else
            m_oText.push_back(std::move(row));
    }
}

int CqzOvObjNote::EndEdit(int keep, QzOvRepaint* repaint)
{
    if (!noteActive || !editing || !COvHost::isLive(manager) || manager->objectUnderEdit() != this ||
        m_oText.empty())
        return 0;
    // Both marks are cleared before the window work below, so that a nested call caused by closing
    // the popup fails the test above and returns 0.
    editing = 0;
    manager->setObjectUnderEdit(nullptr);
    if (popup.exists()) {
        if (keep)
            TakeEditLines();
        // Where the popup was moved or sized to, the note goes.
        const plat::Rect origin = noteViewOrigin(display.window);
        const plat::Rect p = popup.rect();
        OvRect v{p.x - origin.x, p.y - origin.y, p.x - origin.x + p.width, p.y - origin.y + p.height};
        ConstrainRect(kHandleMiddle, v);
        if (COvTracking* t = tracker())
            t->rect = v;
        // The popup must still exist up to here, since its text and place are both read from it.
        // SetRect then carries the rows along with the box.
        const OvRect image = ViewToImage(v);
        SetRect(image.left, image.top, image.right, image.bottom);
        popup.destroy();
        // The former focus window is preferred; the former active window serves when that one is
        // gone.
        if (plat::Window* w = plat::windowFromHandle(plat::isWindow(savedFocus) ? savedFocus : savedActive))
            w->bringToTop();
        savedFocus = {};
        savedActive = {};
    }
    // A cancelled edit gets its old text back, but the box still takes the popup's place.
    if (!keep) {
        m_oText = undoRows;
        caretOffset = caretRow = 0;
    }
    undoRows.clear();
    COvHost* host = manager;
    const int index = editIndex;
    // Only a single empty row deletes the note, and this holds after a cancel too, as when a new
    // note is abandoned. Text of just one line break gives two empty rows, so that note stays.
    if (m_oText.size() == 1 && m_oText[0].text.empty()) {
        display.interactive = 1;
        return ovDeleteAfterEdit(host, index, repaint);   // gone from here on
    }
    OvRect area;
    GetUpdateRect(&area);
    Invalidate(&area);
    FillRepaintRecord(repaint);
    host->selectEntry(index, true);
    return 1;
}

int CqzOvObjNote::GetAttributes(QzOvAttributes* r)
{
    if (!CqzOvBase::GetAttributes(r))
        return 0;
    r->rotateWithImage = rotateWithImage;
    r->insertMode = insertMode;
    // Despite the field's name this is the offset in the whole joined text, not a column within
    // caretRow. SetAttributes reads it back the same way.
    r->caretColumn = static_cast<std::uint16_t>(caretOffset);
    r->caretRow = static_cast<std::uint16_t>(caretRow);
    r->font = fontRecord();
    ovrows::toRecord(m_oText, *r);
    const std::size_t n = std::min<std::size_t>(title.size(), 0xFFFF);
    // A title longer than the titleLength found in the record is not copied at all, but its length
    // is still returned below, so the caller can ask again with more room.
    if (char* out = r->title.get(); out && r->titleLength >= n) {
        std::memcpy(out, title.data(), n);
        out[n] = 0;
    }
    r->titleLength = static_cast<std::uint16_t>(n);
    return 1;
}

// Rows and title are checked before the base call, so a bad record is refused while the note is
// still unchanged. Rows are replaced only when the count and both arrays are present; otherwise
// the present ones stay.
int CqzOvObjNote::SetAttributes(const QzOvAttributes* r)
{
    if (!r) {
        RecordError(kErrBadArgument, 872);
        return 0;
    }
    std::vector<CNoteLineInfo> rows;
    const bool withRows = r->rowCount && r->rows.get() && r->rowRects.get();
    if (withRows)
        if (const int error = ovrows::fromRecord(*r, rows)) {
            RecordError(error, 872);
            return 0;
        }
    const char* newTitle = r->title.get();
    // A handle that is set but yields no pointer is an error, while an unset one means the title
    // is to be left alone.
    if (r->title.id() != 0 && !newTitle) {
        RecordError(kErrBadArgument, 872);
        return 0;
    }
    if (!CqzOvBase::SetAttributes(r))
        return 0;
    insertMode = r->insertMode ? 1 : 0;
    caretOffset = r->caretColumn;
    caretRow = r->caretRow;
    font = r->font;
    if (withRows) {
        // The replaced rows are kept in undoRows, the same store BeginEdit fills.
        undoRows = m_oText;
        m_oText = std::move(rows);
    }
    if (newTitle)
        SetTitle(std::string_view(newTitle, strnlen(newTitle, r->titleLength)));
    return 1;
}

void CqzOvObjNote::SetRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    if (!noteActive || m_oText.empty())
        return;
    // The row shifts are measured from the old box, so they are worked out before the base call.
    // Each edge moves by its own amount: a box going from 10..110 to 20..140 turns a row at 10..60
    // into 20..90.
    const OvRect old = objectRect;
    for (CNoteLineInfo& row : m_oText)
        row.rect = {row.rect.left + left - old.left, row.rect.top + top - old.top, row.rect.right + right - old.right,
                    row.rect.bottom + bottom - old.bottom};
    CqzOvBase::SetRect(left, top, right, bottom);
}

int CqzOvObjNote::EditProperties()
{
    if (!font)
        font = OvLogFont{};
    return CqzOvBase::EditProperties();
}

// The flag is dropped and the base gets 0, so the FitFont(1) in TrackCreate has the same effect as
// FitFont(0).
int CqzOvObjNote::FitFont(int) { return CqzOvBase::FitFont(0); }

// Also refreshes the row rectangles, which is why callers pass null when they want only that.
// DT_CALCRECT measures without drawing. Without a view context, a saved state, a mapping or a
// font, the rows keep the rectangles they have.
void CqzOvObjNote::GetUpdateRect(OvRect* out)
{
    if (plat::gdi::Dc* dc = ViewDc()) {
        OvDcState state(dc);
        const auto f = CreateFont();
        if (state.saved() && SetupImageMapping(*dc) && f) {
            dc->selectFont(f);
            const std::int32_t h = std::abs(fontRecord().height);
            for (std::size_t i = 0; i < m_oText.size(); ++i) {
                CNoteLineInfo& row = m_oText[i];
                // The top goes back to the box first; otherwise the step down by i * h would add
                // up with each call.
                row.rect.top = objectRect.top;
                plat::gdi::RECT g{row.rect.left, row.rect.top, row.rect.right, row.rect.bottom};
                if (dc->drawText(row.text, g,
                                 plat::gdi::DT_CALCRECT | plat::gdi::DT_NOPREFIX | plat::gdi::DT_NOCLIP |
                                     plat::gdi::DT_SINGLELINE)) {
                    row.rect.right = g.right;
                    row.rect.bottom = g.bottom;
                }
                row.rect = noteMovedDown(row.rect, static_cast<std::int32_t>(i) * h);
            }
        }
    }
    CqzOvBase::GetUpdateRect(out);
}

int CqzOvObjNote::GetLongestLine() { return static_cast<int>(ovrows::longest(m_oText)); }
// Reports 1 for a note without rows, so callers never see a count of 0.
int CqzOvObjNote::GetLineCount() { return std::max<int>(1, static_cast<int>(m_oText.size())); }

// The new title is stored in any case, and an open popup shows it at once. The colour and font
// setters below follow the same pattern.
void CqzOvObjNote::SetTitle(std::string_view t)
{
    title.assign(t);
    if (editing && popup.exists())
        popup.setTitle(title);
}

void CqzOvObjNote::SetFillColor(COLORREF c)
{
    CqzOvBase::SetFillColor(c);
    if (editing && popup.exists())
        popup.SetBackColor(c);
}

void CqzOvObjNote::SetLineColor(COLORREF c)
{
    CqzOvBase::SetLineColor(c);
    if (editing && popup.exists())
        popup.SetTextColor(c);
}

void CqzOvObjNote::SetFont(const OvLogFont* f)
{
    CqzOvBase::SetFont(f);
    if (editing && popup.exists())
        popup.SetEditFont(f);
}

std::optional<OvLogFont> CqzOvObjNote::DefaultFont() const
{
    OvLogFont f;
    const bool hebrew = ovrows::kAnsiCodePage == 1255;
    f.height = hebrew ? -16 : -35;
    f.escapement = 3600;
    f.orientation = 3600;
    f.weight = 400;
    f.charSet = ovrows::charSetOf(ovrows::kAnsiCodePage);
    f.outPrecision = 4;
    f.quality = 2;
    f.pitchAndFamily = hebrew ? 1 : 2;
    ovrows::setFaceName(f, ovApp().String(864));
    return f;
}

void CqzOvObjNote::AfterLoad(COvHost* host, const QzOvDisplayInfo* info)
{
    CqzOvBase::AfterLoad(host, info);
    if (!font)
        font = OvLogFont{};
    const std::int32_t h = std::abs(fontRecord().height);
    // The loaded rectangles are replaced: each row gets the full box moved down by its index times
    // the font height, until GetUpdateRect measures it.
    for (std::size_t i = 0; i < m_oText.size(); ++i)
        m_oText[i].rect = noteMovedDown(objectRect, static_cast<std::int32_t>(i) * h);
}

void CqzOvObjNote::Draw()
{
    // While the note is being edited the popup shows the text, so drawing it underneath as well
    // would show it twice.
    if (!noteActive || m_oText.empty() || editing)
        return;
    plat::gdi::Dc* dc = ViewDc();
    if (!dc)
        return;
    OvDcState state(dc);
    if (!state.saved())
        return;
    GetUpdateRect(nullptr);
    // From here on coordinates are plain view pixels, so the box and the font are scaled by hand
    // rather than by the context's mapping.
    dc->setMapping(plat::gdi::DcMapping{});
    const OvRect v = ImageToView(objectRect).normalized();
    dc->setTextColor(lineColor);
    // "Transparent Sticky Notes" draws every note transparent; the note's own flag stays as stored.
    const bool see = transparent || ovApp().transparentStickyNotes;
    // The mask mode combines the fill with the pixels below it, so the image shows through; the
    // copy mode covers them.
    ovDrawFilledRect(dc, &v, lineColor, lineWidth, fillColor, see ? kR2MaskPen : kR2CopyPen);
    const std::int32_t num = display.scaleNumerator, den = display.scaleDenominator;
    auto f = CreateFont();
    if (!f)
        return;
    // The minimum is divided by the numerator and then multiplied by it again below, so its size
    // on the screen does not follow the zoom. With setting -16000 and scale 200/1000, a height of
    // -35 would come out at 7 pixels; it becomes -80 and is drawn at 16.
    const OvLogFont drawn = FontAtScale(fontRecord(), ovApp().minimumNoteFontHeight, num);
    f->height = noteScaled(drawn.height, num, den);
    f->width = noteScaled(drawn.width, num, den);
    dc->selectFont(f);
    dc->setBkMode(plat::gdi::TRANSPARENT);
    constexpr std::uint32_t kFormat = plat::gdi::DT_EDITCONTROL | plat::gdi::DT_NOPREFIX | plat::gdi::DT_SINGLELINE;
    std::int32_t y = v.top;
    for (const CNoteLineInfo& row : m_oText) {
        plat::gdi::RECT r{v.left, y, v.right, v.bottom};
        if (!dc->drawText(row.text, r, kFormat | plat::gdi::DT_CALCRECT))
            break;
        // Advances by the measured height before the margin is added, so the margin shifts the
        // block of rows once and does not widen the gaps between them.
        y += r.bottom - r.top;
        r = {r.left + kMargin, r.top + kMargin, r.right + kMargin, r.bottom + kMargin};
        if (r.right > v.right)
            r.right = v.right - kMargin;
        // A row reaching past the box is trimmed to the margin, and drawing stops when nothing of
        // it is left. With a box of 0..100 and rows 30 high, the fourth row would span 98..128;
        // trimmed to 92 it ends above its own top, so the loop ends.
        if (r.bottom > v.bottom) {
            r.bottom = v.bottom - kMargin;
            if (r.bottom <= r.top)
                break;
        }
        if (r.bottom < v.bottom)
            dc->drawText(row.text, r, kFormat);
    }
}

std::string CqzOvObjNote::GetKindName() const { return ovApp().String(1144); }
std::string CqzOvObjNote::GetKindText() const { return ovApp().String(1148); }

} // namespace qzov
