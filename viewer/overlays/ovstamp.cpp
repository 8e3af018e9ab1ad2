// viewer/overlays/ovstamp.cpp — the stamp annotation.

#include "viewer/overlays/ovstamp.h"

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovarchive.h"
#include "viewer/overlays/ovdraw.h"
#include "viewer/overlays/ovkind.h"
#include "viewer/overlays/ovpropdialog.h"
#include "viewer/overlays/ovrows.h"

#include "platform/gdisurface.h"
#include "platform/locale.h"
#include "platform/systemtime.h"
#include "platform/window.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qzov {

namespace stampimpl {

// Implements a text overlay whose box is worked out from its text. SetText keeps the template and
// derives displayText from it, the string that is measured and drawn. GetUpdateRect measures that
// string, turns the box into four corners and makes their bounding box objectRect, and Draw
// repeats this layout before it paints. TrackCreate writes the expanded text back over the
// template, so a placed stamp keeps its date and time. The archive and class data formats both
// store the template and pass it through SetText on reading, so placeholders still in it take the
// time of loading.
const bool kStampRegistered = (registerOvKind(kOvStamp, []() -> CqzOvBase* { return new CqzOvObjStamp; }), true);

constexpr int kIdDatePlaceholder = 862;
constexpr int kIdTimePlaceholder = 863;
constexpr int kIdDefaultFace = 864;
constexpr int kIdDefaultText = 865;
constexpr std::uint32_t kStampCodePage = ovrows::kAnsiCodePage;
// Archived coordinates are fractions of the image size in steps of 1/100000: x = 255 on an image
// 2550 wide is stored as 10000 and comes back as 255.
constexpr std::int64_t kStampArchiveScale = 100000;
// The turning angle in radians is degrees / 57.3, as stored stamps were laid out.
constexpr double kDegreesPerRadian = 57.3;

// Changes only a to z and keeps the length, so an offset found in the result is also valid in the
// original string. Bytes outside ASCII pass through untouched.
std::string upperAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Measuring and drawing share these flags; if they differed, the measured box would no longer fit
// the drawn text. DT_NOPREFIX makes an ampersand count and print as itself.
constexpr std::uint32_t kStampFormat =
    plat::gdi::DT_SINGLELINE | plat::gdi::DT_NOCLIP | plat::gdi::DT_NOPREFIX;

// What is measured and drawn: the text between two blanks.
std::string padded(const std::string& text) { return " " + text + " "; }

// The product is formed in 64 bits, the quotient is cut toward zero and the result is clamped to
// 32 bits: v = 200, to = 2550, from = 1000 gives 510. The divisor from must not be zero.
std::int32_t scaleTo(std::int32_t v, std::int64_t to, std::int64_t from)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(to * v / from, INT32_MIN, INT32_MAX));
}

// Unlike scaleTo, this refuses a value that does not fit instead of clamping it, so an archive
// operation fails rather than storing or loading a shifted box.
std::int32_t checkedArchiveValue(std::int64_t v)
{
    if (v < INT32_MIN || v > INT32_MAX)
        throwArchive(kArchiveGeneric);
    return static_cast<std::int32_t>(v);
}

// The time picture without its seconds and the separator before them.
std::string withoutSeconds(std::string picture)
{
    // Text between single quotes in a picture is literal, so an s in there is not a seconds field.
    // A doubled quote flips the flag twice and leaves it as it was.
    bool quoted = false;
    std::size_t i = 0;
    while (i < picture.size()) {
        const char c = picture[i];
        if (c == '\'') {
            quoted = !quoted;
            ++i;
            continue;
        }
        if (quoted || c != 's') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < picture.size() && picture[end] == 's')
            ++end;
        std::size_t start = i;
        // Walks back over the separator but stops at a letter or a quote, so neighbouring fields
        // and quoted literals stay whole. In "h:mm:ss tt" the run of s starts at 5, start moves to
        // 4, and erasing three characters leaves "h:mm tt".
        while (start > 0 && !std::isalpha(static_cast<unsigned char>(picture[start - 1])) && picture[start - 1] != '\'')
            --start;
        picture.erase(start, end - start);
        i = start;
    }
    return picture;
}

} // namespace stampimpl

using namespace stampimpl;

std::string expandOvStampText(std::string_view text, std::string_view datePlaceholder, std::string_view date,
                              std::string_view timePlaceholder, std::string_view time)
{
    std::string out(text);
    const std::pair<std::string_view, std::string_view> fills[] = {{datePlaceholder, date}, {timePlaceholder, time}};
    for (const auto& [placeholder, value] : fills) {
        // This test also guarantees that the loop below ends: an empty string is found at every
        // position, so the search would keep succeeding.
        if (placeholder.empty())
            continue;   // no placeholder to look for: the text stays as typed
        const std::string wanted = upperAscii(placeholder);
        std::size_t at = 0;
        // The upper-case copy is rebuilt on each pass because out has just changed. With
        // placeholder "<D>" and value "today", "on <d> <D>" matches at 3, the search resumes at 8
        // and the next match is at 9.
        while ((at = upperAscii(out).find(wanted, at)) != std::string::npos) {
            out.replace(at, wanted.size(), value);
            at += value.size();   // what was put in is not searched again
        }
    }
    return out;
}

std::string ovStampDate(const plat::SYSTEMTIME& now)
{
    std::string out;
    plat::formatDate(out, now, nullptr);
    return out;
}

std::string ovStampTime(const plat::SYSTEMTIME& now)
{
    std::string out;
    const std::string picture = withoutSeconds(plat::localeTimePicture());
    plat::formatTime(out, now, picture.c_str());
    return out;
}

const OvRuntimeClass CqzOvObjStamp::kClass{"CqzOvObjStamp", &COvGraphicBase::kClass};

CqzOvObjStamp::CqzOvObjStamp()
{
    (void)kStampRegistered;
    typeCode = kOvStamp;
    limits[0] = 0;
    limits[1] = 100;
    limits[2] = 0;
    limits[3] = 359;
    limits[4] = 0;
    limits[5] = 0;
    SetResizable(0);
    invertAllowed = 0;
    // The corners run clockwise from the top left. SetRect, GetUpdateRect and Draw index them by
    // this order.
    corners = {OvPoint{objectRect.left, objectRect.top}, OvPoint{objectRect.right, objectRect.top},
               OvPoint{objectRect.right, objectRect.bottom}, OvPoint{objectRect.left, objectRect.bottom}};
    textRect = objectRect;
    // Font and text are engaged from the start; TrackCreate, for one, dereferences the font
    // without a test.
    font.emplace();
    text.emplace();
}

CqzOvObjStamp::~CqzOvObjStamp() = default;

const OvRuntimeClass* CqzOvObjStamp::GetRuntimeClass() const { return &kClass; }

// The argument must not be a view of this object's own text: emplace destroys the old string
// before the view is read a second time for the expansion.
void CqzOvObjStamp::SetText(std::string_view t)
{
    text.emplace(t);
    // The clock is read once, so the date and the time belong to the same moment even around
    // midnight.
    const plat::SYSTEMTIME now = plat::currentLocalTime();
    const std::string datePlaceholder = ovApp().String(kIdDatePlaceholder);
    const std::string timePlaceholder = ovApp().String(kIdTimePlaceholder);
    displayText = expandOvStampText(t, datePlaceholder, datePlaceholder.empty() ? "" : ovStampDate(now),
                                    timePlaceholder, timePlaceholder.empty() ? "" : ovStampTime(now));
}

void CqzOvObjStamp::CopyStampFrom(const CqzOvObjStamp& o)
{
    text = o.text ? o.text : std::optional<std::string>(std::string());
    // The expanded string is copied as it stands, so the copy shows the source's date and time
    // until SetText runs again, as it does in Attach.
    displayText = o.displayText;
    font = o.font ? o.font : std::optional<OvLogFont>(OvLogFont{});
    corners = o.corners;
    textRect = o.textRect;
    CqzOvBase::CopyFrom(o);
    // The base copy runs after the stamp's own fields are set, so both optionals are checked
    // again; on return they are engaged whatever that copy did.
    if (!text)
        text.emplace();
    if (!font)
        font.emplace();
}

// Returns 1 only once the stamp has its values and a name. For a new stamp the user's choice goes
// through the kind's default object, so it also becomes the starting point for the next one.
int CqzOvObjStamp::Attach(COvHost* host)
{
    if (!CqzOvBase::Attach(host))
        return 0;
    CqzOvApp& app = ovApp();
    if (host->creating()) {
        COvStampChooserDlg chooser(host);
        const int result = chooser.doModal(plat::activeWindow());
        if (result == plat::IDCANCEL) {
            // Only a cancel by the user sets this flag; the other early returns leave it alone,
            // which lets a caller tell a cancel from a failure.
            creationCancelled = 1;
            return 0;
        }
        if (result == 3 || result == plat::kDialogFailed)
            return 0;
        // The choice becomes the kind's defaults, which the new stamp then takes.
        const auto& stamps = app.stamps();
        const std::int32_t chosen = app.currentStampIndex;
        auto* defaults = dynamic_cast<CqzOvObjStamp*>(app.FindDefault(kOvStamp));
        // An index below zero or past the end of the list leaves the defaults as they were, and
        // the new stamp takes those.
        if (defaults && chosen >= 0 && static_cast<std::size_t>(chosen) < stamps.size())
            if (const auto* s = dynamic_cast<const CqzOvObjStamp*>(stamps[static_cast<std::size_t>(chosen)].get()))
                defaults->CopyStampFrom(*s);
    }
    // This runs for each attach, not only for a stamp being created. The comparison with this
    // keeps the default object itself from being copied onto itself and losing its rectangle.
    if (const auto* d = dynamic_cast<const CqzOvObjStamp*>(app.FindDefault(kOvStamp)); d && d != this) {
        CopyStampFrom(*d);
        // The default's position must not carry over; an interactive TrackCreate gives the stamp
        // its place later.
        objectRect = {};
    }
    if (!text)
        text.emplace();
    if (!font)
        font.emplace();
    // Expands the template again with the current time, replacing the default's older displayText.
    // The temporary copy is needed because SetText destroys *text while it still uses its
    // argument.
    SetText(std::string(*text));
    const std::string made = host->makeName();
    if (made.empty())
        return 0;
    SetName(made);
    return 1;
}

// Results below 1 from the base are passed on before any stamp field is touched. A programmatic
// placement keeps the rectangle it was given as the start of the layout.
int CqzOvObjStamp::TrackCreate(int, int programmatic, QzOvRepaint*)
{
    const int made = CqzOvBase::TrackCreate(0, programmatic, nullptr);
    if (made < 1)
        return made;
    text = displayText;   // the placeholders' values at placement are kept for good
    if (!programmatic) {
        const OvLogFont& f = *font;
        // A first guess at the box until the text is measured. With height -96 and width 0 a
        // character counts as 96 * 2 / 3 = 64 pixels, so eight characters give a box of 512 by 96.
        const std::int32_t charWidth = f.width ? std::abs(f.width) : std::abs(f.height) * 2 / 3;
        const OvPoint at{display.working.left, display.working.top};
        const auto chars = static_cast<std::int32_t>(displayText.size());
        objectRect = {at.x, at.y, at.x + charWidth * chars, at.y + std::abs(f.height)};
        textRect = objectRect;
    }
    OvRect update;
    GetUpdateRect(&update);
    // Must follow GetUpdateRect, which replaces the guessed objectRect with the measured one.
    previousRect = objectRect;
    Invalidate(&update);
    return 1;
}

std::uint32_t CqzOvObjStamp::GetOptions() const
{
    // The base's own idea of the move and resize bit is dropped; for a stamp the bit reports
    // movable alone.
    const std::uint32_t o = CqzOvBase::GetOptions() & ~kOptionMoveResize;
    return movable ? o | kOptionMoveResize : o;
}

int CqzOvObjStamp::SetOptions(std::uint32_t options)
{
    CqzOvBase::SetOptions(options);
    SetResizable(0);   // the bit moves a stamp; its size is its text's
    return 1;
}

// Hands out the expanded text, not the template, so feeding the record back through SetAttributes
// turns placeholders into fixed text.
int CqzOvObjStamp::GetAttributes(QzOvAttributes* r)
{
    if (!CqzOvBase::GetAttributes(r))
        return 0;
    r->textRect = textRect;
    r->font = font ? *font : OvLogFont{};
    const std::size_t n = std::min<std::size_t>(displayText.size(), 0xFFFF);
    // The caller's length says what its buffer holds besides the terminator.
    if (char* buffer = r->stampText.get(); buffer && n <= r->stampTextLength) {
        std::memcpy(buffer, displayText.data(), n);
        buffer[n] = '\0';
    }
    // The full length is reported even when nothing was copied. With eight characters of text and
    // a length of 5 the buffer stays untouched and 8 comes back, so a caller can allocate 8 + 1
    // bytes and ask again.
    r->stampTextLength = static_cast<std::uint16_t>(n);
    return 1;
}

// An attached stamp must be given text; one that is not attached yet may come without it and then
// gets an empty template. The stamp's own fields change only after the base has accepted the
// record.
int CqzOvObjStamp::SetAttributes(const QzOvAttributes* r)
{
    const char* given = r ? r->stampText.get() : nullptr;
    const bool attached = COvHost::isLive(manager) && attachedToManager;
    if (!r || (attached && (r->stampTextLength == 0 || !given))) {
        RecordError(kErrBadArgument, 872);
        return 0;
    }
    if (!CqzOvBase::SetAttributes(r))
        return 0;
    textRect = r->textRect;
    font = r->font;
    // The face name comes from the caller and may fill the whole array, so the last byte is forced
    // to be a terminator.
    font->faceName[sizeof font->faceName - 1] = '\0';
    // The search for the terminator is bounded by the stated length, so a buffer without one is
    // not read past its end; an earlier terminator shortens the text.
    const std::size_t n = given ? strnlen(given, r->stampTextLength) : 0;
    SetText(r->stampTextLength && given ? std::string_view(given, n) : std::string_view());
    return 1;
}

void CqzOvObjStamp::SetRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    const OvRect old = objectRect;
    if (old == OvRect{left, top, right, bottom})
        return;
    // Each edge's shift goes to the two corners on that edge and to the same edge of textRect. In
    // a plain move the shifts are equal in x and in y, so a turned stamp keeps its shape too.
    const std::int32_t dl = left - old.left, dt = top - old.top, dr = right - old.right, db = bottom - old.bottom;
    corners[0].x += dl;
    corners[3].x += dl;
    textRect.left += dl;
    corners[0].y += dt;
    corners[1].y += dt;
    textRect.top += dt;
    corners[1].x += dr;
    corners[2].x += dr;
    textRect.right += dr;
    corners[2].y += db;
    corners[3].y += db;
    textRect.bottom += db;
    CqzOvBase::SetRect(left, top, right, bottom);
}

int CqzOvObjStamp::EditProperties()
{
    if (!font)
        font.emplace();
    if (!text)
        text.emplace();
    return CqzOvBase::EditProperties();
}

int CqzOvObjStamp::FitFont(int) { return 0; }   // the rectangle follows the font, never the other way

// Sets only the right and bottom of textRect, from its left and top, and leaves the size alone if
// the text cannot be measured. Callers must fetch the context again afterwards, since this may
// clear it.
void CqzOvObjStamp::MeasureText()
{
    plat::gdi::Dc* dc = ViewDc();
    CqzOvApp& app = ovApp();
    if (!dc || !app.SaveDc(dc)) {
        display.deviceContext = 0;   // nothing is drawn until the manager gives a new one
        return;
    }
    SetupImageMapping(*dc);   // measured in image pixels
    const std::optional<plat::TextFont> made = CreateFont();
    std::optional<plat::TextFont> before;
    // A separate flag is needed because before may be empty even though a font was selected, and
    // the old state still has to be put back.
    bool selected = false;
    if (made) {
        // Tries whether the context can still save its state before a font is selected into it. If
        // not, the text is measured with the font already in the context.
        if (const int probe = dc->saveDC()) {
            dc->restoreDC(probe);
            before = dc->selectFont(made);
            selected = true;
        } else {
            layoutFailed = 1;
        }
    }
    // DT_CALCRECT draws nothing and extends this empty rectangle to the right and down to the size
    // of the text.
    plat::gdi::RECT r{textRect.left, textRect.top, textRect.left, textRect.top};
    if (dc->drawText(padded(displayText), r, kStampFormat | plat::gdi::DT_CALCRECT)) {
        textRect.right = r.right;
        textRect.bottom = r.bottom;
    }
    if (selected)
        dc->selectFont(before);
    app.RestoreDc();
}

// Lays the stamp out and, if out is given, returns the view area to repaint: the tracker's old
// place joined with the new one. It changes textRect, corners, objectRect and the tracker even
// when out is null.
void CqzOvObjStamp::GetUpdateRect(OvRect* out)
{
    // The old place must be read here, before the layout below moves the tracker.
    if (out)
        *out = tracker() ? tracker()->trueRect() : OvRect{};
    // An unturned text box starts at the rectangle's top left, so one left elsewhere is put back
    // there. A turned box may start inside its bounding box and is not touched.
    if (headAngle == 0 && textRect.left != objectRect.left && textRect.top != objectRect.top)
        textRect = {objectRect.left, objectRect.top, objectRect.left, objectRect.top};
    MeasureText();
    if (previousRect.isEmpty())
        previousRect = objectRect;
    const OvLogFont f = font ? *font : OvLogFont{};
    const OvSize minimum = tracker() ? tracker()->minimumSize : OvSize{1, 1};
    // Text that measured to nothing still gets a box with some extent, from the font if it names a
    // size, otherwise from the tracker's minimum.
    if (textRect.width() == 0)
        textRect.right = textRect.left + (f.width ? std::abs(f.width) : minimum.cx);
    if (textRect.height() == 0)
        textRect.bottom = textRect.top + (f.height ? std::abs(f.height) : minimum.cy);

    const std::int32_t left = textRect.left, top = textRect.top;
    corners[0] = {left, top};
    if (headAngle != 0) {
        const double a = headAngle / kDegreesPerRadian;
        const double w = std::abs(textRect.width()), h = std::abs(textRect.height());
        const double d = std::trunc(std::sqrt(w * w + h * h));
        // The angle between the left side and the diagonal; added to the turning angle it gives
        // the direction of the bottom right corner.
        const double t = std::atan2(w, h);
        const auto at = [&](double dx, double dy) {
            return OvPoint{left + static_cast<std::int32_t>(std::trunc(dx)), top + static_cast<std::int32_t>(std::trunc(dy))};
        };
        // With y growing downward, a negative sine turns the top edge upward, counter-clockwise. A
        // box 300 by 100 at 90 degrees puts corners 1 to 3 at (0,-299), (99,-299) and (99,0) from
        // the top left; each offset is cut toward zero.
        corners[1] = at(w * std::cos(-a), w * std::sin(-a));
        corners[2] = at(d * std::sin(a + t), d * std::cos(a + t));
        corners[3] = at(h * std::sin(a), h * std::cos(a));
    } else {
        corners[1] = {textRect.right, top};
        corners[2] = {textRect.right, textRect.bottom};
        corners[3] = {left, textRect.bottom};
    }
    OvRect box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const OvPoint& p : corners) {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
    }
    objectRect = box;
    // The thumbnail bar draws with the denominator 999: the tracker stays.
    if (display.scaleDenominator != 999 && visible && tracker())
        tracker()->rect = ImageToView(objectRect);
    if (out) {
        const OvRect now = tracker() ? tracker()->trueRect().normalized() : ImageToView(objectRect).normalized();
        const OvRect o = out->normalized();
        // An empty old area is left out; joining it would stretch the repaint to wherever its zero
        // coordinates lie.
        OvRect u = o.isEmpty() ? now
                               : OvRect{std::min(o.left, now.left), std::min(o.top, now.top), std::max(o.right, now.right),
                                        std::max(o.bottom, now.bottom)};
        // The frame is centred on the outline, so the area grows by the pen width at the view's
        // scale: width 4 at 1 to 2 adds 2 on each side.
        const std::int32_t grow = lineWidth * display.scaleNumerator / std::max(display.scaleDenominator, 1);
        *out = {u.left - grow, u.top - grow, u.right + grow, u.bottom + grow};
    }
}

int CqzOvObjStamp::GetLongestLine() { return static_cast<int>(displayText.size()); }

std::optional<plat::TextFont> CqzOvObjStamp::CreateRotatedFont() const
{
    if (!rotateWithImage)
        return std::nullopt;
    std::optional<plat::TextFont> f = CreateFont();
    // Font angles are in tenths of a degree. Adding 360 keeps a small head angle from going
    // negative: 30 degrees on an image turned by 90 gives (30 - 90 + 360) * 10 = 3000.
    if (f)
        f->escapement = f->orientation = (headAngle - display.rotation + 360) * 10;
    return f;
}

void CqzOvObjStamp::PrepareDialog(plat::Dialog& dialog)
{
    // The view lays the dialog out without the hidden name rows: nothing to shorten.
    CqzOvBase::PrepareDialog(dialog);
}

std::optional<OvLogFont> CqzOvObjStamp::DefaultFont() const
{
    OvLogFont f;
    f.height = 96;
    // 3600 tenths of a degree is a full turn, so the text lies level; Draw uses the same value for
    // a head angle of zero.
    f.escapement = 3600;
    f.orientation = 3600;
    f.weight = 700;
    f.charSet = ovrows::charSetOf(kStampCodePage);
    f.quality = 2;
    f.pitchAndFamily = 2;
    ovrows::setFaceName(f, ovApp().String(kIdDefaultFace));
    return f;
}

std::optional<std::string> CqzOvObjStamp::DefaultText() const { return ovApp().String(kIdDefaultText); }

void CqzOvObjStamp::AfterLoad(COvHost* host, const QzOvDisplayInfo* info)
{
    const std::uint32_t version = ovApp().writeVersion();
    if (COvHost::isLive(host) && (version == kOvVersion20002 || version == kOvVersion20021)) {
        // In these two versions the box refers to the stored image size, with 1000 standing in for
        // a missing one. A left edge of 200 becomes 510 on an image 2550 wide. Version 20022 is
        // scaled in Serialize instead.
        const std::int64_t sw = storedImageWidth ? storedImageWidth : 1000;
        const std::int64_t sh = storedImageHeight ? storedImageHeight : 1000;
        const std::int32_t W = host->imageWidth(), H = host->imageHeight();
        textRect = {scaleTo(textRect.left, W, sw), scaleTo(textRect.top, H, sh), scaleTo(textRect.right, W, sw),
                    scaleTo(textRect.bottom, H, sh)};
    }
    CqzOvBase::AfterLoad(host, info);
    if (!font)
        font.emplace();
    if (!text)
        text.emplace();
}

void CqzOvObjStamp::Draw()
{
    plat::gdi::Dc* dc = ViewDc();
    if (!dc)
        return;
    // Lays out first so that textRect and corners fit the current text and font; the repaint area
    // itself is not needed here.
    GetUpdateRect(nullptr);
    layoutFailed = 0;
    if (!(dc = ViewDc()))
        return;   // the layout found the context unusable
    OvDcState state(dc);
    if (!state.saved())
        return;
    // The coordinates below have already been through ImageToView, so a mapping left in the
    // context would scale them twice.
    dc->setMapping(plat::gdi::DcMapping{});
    dc->setTextColor(lineColor);
    dc->setBkColor(fillColor);
    dc->setBkMode(transparent ? plat::gdi::TRANSPARENT : plat::gdi::OPAQUE);
    std::optional<plat::TextFont> f = rotateWithImage ? CreateRotatedFont() : CreateFont();
    if (f && !rotateWithImage)
        f->escapement = f->orientation = headAngle ? headAngle * 10 : 3600;
    const std::int32_t num = display.scaleNumerator, den = std::max(display.scaleDenominator, 1);
    if (f) {
        // The font at the view's scale, turned about the text's top left.
        f->height = static_cast<std::int32_t>(std::int64_t{f->height} * num / den);
        f->width = static_cast<std::int32_t>(std::int64_t{f->width} * num / den);
        dc->selectFont(f);
    }
    OvRect v = ImageToView(textRect).normalized();
    if (rotateWithImage) {
        // Turned text runs from its own top left, which the normalized rectangle no longer has at
        // its top left. For (100,100)-(300,140) at 180 degrees the start moves to (300,140), and
        // the text runs left and up from there, back over the box.
        const std::int32_t w = v.width(), h = v.height();
        if (display.rotation == 90 || display.rotation == 180)
            v = {v.left + w, v.top, v.right + w, v.bottom};
        if (display.rotation == 180 || display.rotation == 270)
            v = {v.left, v.top + h, v.right, v.bottom + h};
    }
    plat::gdi::RECT r{v.left, v.top, v.right, v.bottom};
    // Windows code pages 1255 and 1256 are Hebrew and Arabic, which read from right to left.
    const std::uint32_t rtl = ovrows::kAnsiCodePage == 1255 || ovrows::kAnsiCodePage == 1256
                                  ? plat::gdi::DT_RTLREADING | plat::gdi::DT_RIGHT
                                  : 0;
    dc->drawText(padded(displayText), r, kStampFormat | rtl);
    // A line width of zero means a stamp without a frame.
    if (lineWidth == 0)
        return;
    // The outline through the corners in the view: turned with the image, or only placed by it.
    std::array<OvPoint, 4> c{};
    const double scale = double(num) / double(den);
    const OvPoint origin = ImageToView(corners[0]);
    for (std::size_t i = 0; i < 4; ++i)
        c[i] = rotateWithImage ? ImageToView(corners[i])
                               : OvPoint{origin.x + roundOvHalfAway((corners[i].x - corners[0].x) * scale),
                                         origin.y + roundOvHalfAway((corners[i].y - corners[0].y) * scale)};
    dc->selectPen(plat::gdi::DcPen{plat::gdi::PS_SOLID, lineWidth, lineColor});
    // With a transparent stamp the pen is combined with the pixels below by AND, so dark image
    // content stays visible under the frame.
    dc->setROP2(transparent ? kR2MaskPen : kR2CopyPen);
    // a is the top edge and b the bottom edge, both from left to right; the path below therefore
    // visits the right end of b before its left end to go round the box.
    OvRect a{c[0].x, c[0].y, c[1].x, c[1].y};
    OvRect b{c[3].x, c[3].y, c[2].x, c[2].y};
    if (rotateWithImage && (display.rotation == 90 || display.rotation == 270)) {
        std::swap(a.left, a.right);
        std::swap(b.left, b.right);
    }
    dc->moveTo(a.left, a.top);
    dc->lineTo(a.right - 1, a.bottom);
    dc->lineTo(b.right - 1, b.bottom - 1);
    dc->lineTo(b.left, b.top - 1);
    dc->lineTo(a.left, a.top);
}

std::string CqzOvObjStamp::GetKindName() const { return ovApp().String(1160); }
std::string CqzOvObjStamp::GetKindText() const { return ovApp().String(1161); }

// Reading and writing must keep the same order: base fields, text, four edges, font.
void CqzOvObjStamp::Serialize(OvArchive& ar)
{
    CqzOvBase::Serialize(ar);
    const std::uint32_t version = ovApp().writeVersion();
    if (!isOvVersion(version))
        throwArchive(kArchiveBadClass);
    const COvHost* host = COvHost::isLive(manager) ? manager : nullptr;
    // Fractions need an image to refer to, so without a live host with a non-empty image the edges
    // are stored and read as they are.
    const bool scaled = version == kOvVersion20022 && host && host->imageWidth() > 0 && host->imageHeight() > 0;
    OvLogFont& f = font ? *font : font.emplace();
    if (ar.isStoring()) {
        // The template is stored, not displayText; placeholders not yet replaced stay live in the
        // archive.
        ar.writeString(text ? *text : std::string());
        const std::int32_t r[4] = {textRect.left, textRect.top, textRect.right, textRect.bottom};
        for (int i = 0; i < 4; ++i) {
            std::int64_t v = r[i];
            // Even indexes are left and right and scale with the width, odd ones are top and
            // bottom and scale with the height.
            if (scaled)
                v = v * kStampArchiveScale / (i % 2 == 0 ? host->imageWidth() : host->imageHeight());
            ar.writeI32(checkedArchiveValue(v));
        }
        ovrows::archiveFont(ar, f);
        return;
    }
    SetText(ar.readString());
    std::int32_t r[4];
    for (int i = 0; i < 4; ++i) {
        std::int64_t v = ar.readI32();
        if (scaled)
            v = v * (i % 2 == 0 ? host->imageWidth() : host->imageHeight()) / kStampArchiveScale;
        r[i] = checkedArchiveValue(v);
    }
    textRect = {r[0], r[1], r[2], r[3]};
    ovrows::archiveFont(ar, f);   // the face read is cut to 31 characters
}

int CqzOvObjStamp::GetClassDataSize() const
{
    // The fixed part is 2 for the code page, 20 for five font numbers, 8 font bytes, 32 for the
    // face, 16 for textRect, 32 for the corners and 2 for the text length: 112. The text is capped
    // because its length is stored in 16 bits.
    return kClassDataFixedSize + static_cast<int>(std::min<std::size_t>(text ? text->size() : 0, 0xFFFF));
}

// The buffer comes without a size and must hold at least GetClassDataSize() bytes; a change to the
// fields here has to be matched there and in ReadClassData.
void CqzOvObjStamp::WriteClassData(plat::BYTE* buffer)
{
    if (!buffer)
        return;
    const OvLogFont f = font ? *font : OvLogFont{};
    OvClassDataWriter out(buffer);
    out.u16(static_cast<std::uint16_t>(kStampCodePage));
    for (std::int32_t v : {f.height, f.width, f.escapement, f.orientation, f.weight})
        out.i32(v);
    const std::uint8_t bytes[8] = {f.italic, f.underline, f.strikeOut, f.charSet,
                                   f.outPrecision, f.clipPrecision, f.quality, f.pitchAndFamily};
    out.bytes(bytes, sizeof bytes);
    // The face is copied into a zeroed array, so bytes behind its terminator do not reach the
    // output.
    char face[32] = {};
    std::memcpy(face, f.faceName, strnlen(f.faceName, sizeof f.faceName));
    out.bytes(face, sizeof face);
    for (std::int32_t v : {textRect.left, textRect.top, textRect.right, textRect.bottom})
        out.i32(v);
    for (const OvPoint& p : corners) {
        out.i32(p.x);
        out.i32(p.y);
    }
    const std::string t = text ? *text : std::string();
    const std::size_t n = std::min<std::size_t>(t.size(), 0xFFFF);
    out.u16(static_cast<std::uint16_t>(n));
    out.bytes(t.data(), n);
}

// Everything is read into locals first and stored only when the whole record was there, so a short
// buffer returns 0 and leaves the stamp unchanged.
int CqzOvObjStamp::ReadClassData(const plat::BYTE* buffer, std::size_t size)
{
    OvClassDataReader in(buffer, size);
    std::uint16_t codePage = 0, length = 0;
    OvLogFont f;
    std::uint8_t bytes[8] = {};
    char face[32] = {};
    std::int32_t r[4] = {};
    std::array<OvPoint, 4> c{};
    bool ok = in.u16(codePage) && in.i32(f.height) && in.i32(f.width) && in.i32(f.escapement) &&
              in.i32(f.orientation) && in.i32(f.weight) && in.bytes(bytes, sizeof bytes) && in.bytes(face, sizeof face);
    // Once a read has failed, the && stops the later ones, so no field is filled from the wrong
    // offset.
    for (std::int32_t& v : r)
        ok = ok && in.i32(v);
    for (OvPoint& p : c)
        ok = ok && in.i32(p.x) && in.i32(p.y);
    ok = ok && in.u16(length);
    std::string t(length, '\0');
    ok = ok && in.bytes(t.data(), length);
    if (!ok || in.consumed() != std::size_t(kClassDataFixedSize) + length)
        return 0;
    // The code page is only recorded; the text bytes below are taken over without conversion.
    classCodePage = codePage;
    f.italic = bytes[0];
    f.underline = bytes[1];
    f.strikeOut = bytes[2];
    f.charSet = bytes[3];
    f.outPrecision = bytes[4];
    f.clipPrecision = bytes[5];
    f.quality = bytes[6];
    f.pitchAndFamily = bytes[7];
    // Copies one byte less than the array holds, which keeps the last place for the terminator
    // when the stored face fills its field.
    std::memcpy(f.faceName, face, sizeof f.faceName - 1);
    font = f;
    textRect = {r[0], r[1], r[2], r[3]};
    corners = c;
    SetText(t);
    return 1;
}

} // namespace qzov
