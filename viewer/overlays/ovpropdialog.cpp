// viewer/overlays/ovpropdialog.cpp — the property dialog, the note font
// dialog and the stamp chooser.

#include "viewer/overlays/ovpropdialog.h"

#include "viewer/overlays/manager.h"
#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovcolordialog.h"
#include "viewer/overlays/ovstamp.h"
#include "viewer/overlays/ovrows.h"

#include "platform/asciitext.h"
#include "platform/fontdialog.h"
#include "platform/gdisurface.h"
#include "platform/imagelist.h"
#include "platform/messagebox.h"
#include "platform/profile.h"
#include "platform/winuser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

namespace qzov {

namespace propdlg {

using plat::ControlKind;
namespace st = plat::style;

// Control ids of the property dialog. The swatch ids name a static control or a combo box
// depending on the annotation, so code that uses them checks the control's kind or listMode_
// first. kHelp is also the Help button of the stamp chooser.
enum PropertyId : int {
    kFillButton = 1138,
    kLineButton = 1139,
    kTransparent = 1142,
    kRotate = 1147,
    kTextOption = 1148,
    kPreview = 1150,
    kAngle = 1151,
    kLength = 1152,
    kText = 1154,
    kAngleUp = 1158,
    kLengthDown = 1159,
    kLengthUp = 1160,
    kAngleDown = 1161,
    kDefaults = 1166,
    kOrientation = 1185,
    kName = 1186,
    kNameLabel = 1187,
    kTitle = 1189,
    kFillSwatch = 1213,
    kLineSwatch = 1214,
    kWidthUp = 1216,
    kWidthDown = 1217,
    kWidth = 1218,
    kFont = 1219,
    kHelp = 1113,
    kOldFillSwatch = 1291,
    kOldLineSwatch = 1292,
    kFillLabel = 1230,
    kLineLabel = 1231,
    kWidthLabel = 1232,
    kAngleLabel = 1233,
    kLengthLabel = 1234,
    kOrientationLabel = 1235,
    kTextLabel = 1236,
    kTitleLabel = 1237,
};

// Ids of the note font dialog. kFaces and kSizes are combo boxes whose item text, not item data,
// carries the choice.
enum NoteFontId : int { kFaces = 1296, kSizes = 1297, kSample = 1300, kItalic = 1301, kBold = 1302, kFaceLabel = 1298, kSizeLabel = 1299 };
enum ChooserId : int { kStampList = 1173, kDeleteStamp = 1194, kStampLabel = 1172 };

// Values of GetPropertyDialogId() that switch the dialog to colour lists: a note gets lists for
// fill and line, a highlight gets one for fill and keeps a swatch for the line.
constexpr int kListModeNote = 136;
constexpr int kListModeHighlight = 126;
constexpr std::uint32_t kDialogCodePage = ovrows::kAnsiCodePage;
constexpr int kSwatchWidth = 48;
constexpr int kSwatchHeight = 16;

// The eight colours of the colour lists, in the order they are offered.
constexpr COLORREF kListColours[8] = {0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
// Runs parallel to kListColours, index for index. A COLORREF keeps red in its low byte, which is
// why 0xFF0000 is "Blue" and 0x0000FF is "Red".
const char* const kListColourNames[8] = {"Black", "Blue", "Green", "Cyan", "Red", "Magenta", "Yellow", "White"};

// Builds one template that serves every kind of annotation: all rows are created here, and
// onInitDialog hides those the annotation has no use for. Only the control types of the two colour
// rows depend on the id.
plat::DialogTemplate propertiesTemplate(int id)
{
    const bool listFill = id == kListModeNote || id == kListModeHighlight;
    const bool listLine = id == kListModeNote;
    // A swatch needs kMouseInput because a double-click on it opens the colour dialog.
    const auto swatch = [](int swatchId) { return plat::ControlTemplate{swatchId, ControlKind::kStatic, "", st::kMouseInput}; };
    std::vector<plat::ControlTemplate> c;
    c.push_back({kFillLabel, ControlKind::kStatic, "Fill colour:"});
    if (listFill) {
        c.push_back({kFillSwatch, ControlKind::kCombo});
        c.push_back({kOldFillSwatch, ControlKind::kStatic, "", st::kHidden});
    } else {
        c.push_back(swatch(kFillSwatch));
    }
    c.push_back({kLineLabel, ControlKind::kStatic, "Line colour:"});
    if (listLine) {
        c.push_back({kLineSwatch, ControlKind::kCombo});
        c.push_back({kOldLineSwatch, ControlKind::kStatic, "", st::kHidden});
    } else {
        c.push_back(swatch(kLineSwatch));
    }
    // These three arrays are read with the same index, so width, angle and head length must stay
    // in this order in each of them.
    const std::pair<int, const char*> numbers[] = {{kWidth, "Line width:"}, {kAngle, "Angle:"}, {kLength, "Head length:"}};
    const std::pair<int, int> spins[] = {{kWidthUp, kWidthDown}, {kAngleUp, kAngleDown}, {kLengthUp, kLengthDown}};
    const int labels[] = {kWidthLabel, kAngleLabel, kLengthLabel};
    for (int i = 0; i < 3; ++i) {
        c.push_back({labels[i], ControlKind::kStatic, numbers[i].second});
        c.push_back({numbers[i].first, ControlKind::kEdit});
        // Buttons that step the field once a click, and again while held.
        c.push_back({spins[i].first, ControlKind::kButton, "Up", st::kMouseInput});
        c.push_back({spins[i].second, ControlKind::kButton, "Down", st::kMouseInput});
    }
    c.push_back({kOrientationLabel, ControlKind::kStatic, "Orientation:"});
    c.push_back({kOrientation, ControlKind::kCombo});
    c.push_back({kTextLabel, ControlKind::kStatic, "Text:"});
    c.push_back({kText, ControlKind::kEdit});
    c.push_back({kNameLabel, ControlKind::kStatic, "Name:"});
    c.push_back({kName, ControlKind::kEdit});
    c.push_back({kTitleLabel, ControlKind::kStatic, "Title:"});
    c.push_back({kTitle, ControlKind::kEdit});
    c.push_back({kTransparent, ControlKind::kCheckBox, "Transparent"});
    c.push_back({kRotate, ControlKind::kCheckBox, "Turn with the image"});
    c.push_back({kTextOption, ControlKind::kCheckBox, "Keep the text settings"});
    c.push_back({kPreview, ControlKind::kCheckBox, "Preview"});
    c.push_back({kFillButton, ControlKind::kButton, "Fill..."});
    c.push_back({kLineButton, ControlKind::kButton, "Line..."});
    c.push_back({kFont, ControlKind::kButton, "Font..."});
    c.push_back({kDefaults, ControlKind::kButton, "Make Default"});
    c.push_back({kHelp, ControlKind::kButton, "Help"});
    c.push_back({plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton});
    c.push_back({plat::IDCANCEL, ControlKind::kButton, "Cancel"});
    return plat::DialogTemplate(static_cast<UINT>(id), "Annotation Properties", std::move(c), 806);
}

const plat::DialogTemplate& noteFontTemplate()
{
    // Built on the first call and kept, since a reference to it is handed out.
    static const plat::DialogTemplate t{
        COvNoteFontDlg::kTemplate, "Note Font", {
            {kFaceLabel, ControlKind::kStatic, "Face:"},
            {kFaces, ControlKind::kCombo},
            {kSizeLabel, ControlKind::kStatic, "Size:"},
            {kSizes, ControlKind::kCombo},
            {kBold, ControlKind::kCheckBox, "Bold"},
            {kItalic, ControlKind::kCheckBox, "Italic"},
            {kSample, ControlKind::kStatic, "aAbBcCdDeEfF"},
            {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
        }};
    return t;
}

const plat::DialogTemplate& chooserTemplate()
{
    static const plat::DialogTemplate t{
        COvStampChooserDlg::kTemplate, "Choose a Stamp", {
            {kStampLabel, ControlKind::kStatic, "Stamps:"},
            {kStampList, ControlKind::kListBox},
            {kDeleteStamp, ControlKind::kButton, "Delete"},
            {kHelp, ControlKind::kButton, "Help"},
            {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
        }, 802};
    return t;
}

// Makes the picture of one swatch. COLORREF has red lowest and the image wants it in bits 16 to
// 23, so red and blue change places and the alpha is set to opaque: yellow, 0x0000FFFF, becomes
// 0xFFFFFF00. Width and height must be at least 1, or the frame loops would write outside the
// pixels.
plat::Image solidImage(COLORREF c, int w, int h)
{
    plat::Image image;
    image.width = w;
    image.height = h;
    const std::uint32_t argb = 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    image.pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), argb);
    // A plain black frame one pixel wide.
    for (int x = 0; x < w; ++x)
        image.pixels[static_cast<std::size_t>(x)] = image.pixels[static_cast<std::size_t>((h - 1) * w + x)] = 0xFF000000u;
    for (int y = 0; y < h; ++y)
        image.pixels[static_cast<std::size_t>(y * w)] = image.pixels[static_cast<std::size_t>(y * w + w - 1)] = 0xFF000000u;
    return image;
}

// A signed number as typed: an optional sign and the digits after it (at
// most 20 characters are read); anything else reads as 0.
std::int32_t readNumber(const std::string& text)
{
    // strtoll stops at the first character that is no digit, so "12abc" reads as 12. Working in
    // long long and clamping afterwards makes a number too large for 32 bits end at INT32_MAX
    // instead of wrapping.
    const std::string head = text.substr(0, 20);
    const long long v = std::strtoll(head.c_str(), nullptr, 10);
    return static_cast<std::int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// True for an empty string too, so a cleared field counts as 0 in takeNumber and not as a typing
// error. A sign makes it false.
bool onlyDigits(const std::string& text)
{
    const std::string head = text.substr(0, 20);
    return std::all_of(head.begin(), head.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The interval between steps while a spin button is held, from the KeyboardSpeed setting. A
// missing, non-numeric, zero or negative entry gives 50.
int keyboardSpeedMs()
{
    char value[16] = "";
    plat::profileGetString("windows", "KeyboardSpeed", "50", value, sizeof value, "WIN.INI");
    const int ms = std::atoi(value);
    return ms > 0 ? ms : 50;
}

// strnlen bounds the read, because a name that fills the whole array has no terminator.
std::string faceOf(const OvLogFont& f) { return std::string(f.faceName, strnlen(f.faceName, sizeof f.faceName)); }

plat::TextFont textFontOf(const OvLogFont& f)
{
    plat::TextFont t;
    t.height = f.height;
    t.width = f.width;
    t.weight = f.weight ? f.weight : 400;
    t.italic = f.italic != 0;
    // A weight of 0 means "don't care" in a font description; it is measured as normal weight,
    // 400.
    t.underline = f.underline != 0;
    t.charSet = f.charSet;
    t.pitchAndFamily = f.pitchAndFamily;
    t.face = faceOf(f);
    return t;
}

// The average character width of a font, as its text metrics give it.
std::int32_t averageWidth(const OvLogFont& f)
{
    static const std::string kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    plat::gdi::Window surface(8, 8, plat::gdi::DeviceKind::trueColour);
    surface.dc().selectFont(textFontOf(f));
    plat::gdi::RECT r{0, 0, 0, 0};
    // DT_CALCRECT draws nothing; it only stores the extent of the text in r.
    surface.dc().drawText(kAlphabet, r, plat::gdi::DT_SINGLELINE | plat::gdi::DT_NOPREFIX | plat::gdi::DT_CALCRECT);
    const auto n = static_cast<std::int32_t>(kAlphabet.size());
    // Adding half the divisor rounds to the nearest pixel: 395 pixels over 52 letters give 421 /
    // 52 = 8, where plain division would give 7.
    return (r.right + n / 2) / n;
}

// The smallest rectangle around both. An empty one is left out, since its zero corners would
// otherwise stretch the result to the origin. Both must be normalized, because the edges are
// compared as they stand.
OvRect uniteRects(const OvRect& a, const OvRect& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

} // namespace propdlg

using namespace propdlg;

// One flag for the whole process, so the Preview choice carries over from one property dialog to
// the next. It is returned by reference because the check box handler writes through it.
bool& ovPropertyPreview() noexcept
{
    static bool on = true;
    return on;
}

// ---- the property dialog ----

COvPropertiesDlg::COvPropertiesDlg(CqzOvBase& annotation)
    : plat::Dialog(propertiesTemplate(annotation.GetPropertyDialogId()), ovApp().resources()), a_(annotation)
{
    const int id = annotation.GetPropertyDialogId();
    listMode_ = id == kListModeNote || id == kListModeHighlight;
    setPlacesControls(true);
    // Each number field has a pair, told apart by the sign of the step; takeNumber looks them up
    // by field and step to grey the one that has reached its limit.
    spins_ = {COvSpinButton{kWidthUp, kWidth, 1}, COvSpinButton{kWidthDown, kWidth, -1},
              COvSpinButton{kAngleUp, kAngle, 1}, COvSpinButton{kAngleDown, kAngle, -1},
              COvSpinButton{kLengthUp, kLength, 1}, COvSpinButton{kLengthDown, kLength, -1}};
}

// The window goes first, while this class's onDestroy can still be reached and the swatches still
// refer to a living image list. Destroying the list before the window would leave the controls
// holding a dead handle.
COvPropertiesDlg::~COvPropertiesDlg()
{
    destroy();
    if (swatches_)
        plat::destroyImageList(swatches_);
}

// Every id other than kWidth and kAngle is taken as the head length, here and in lowOf and highOf,
// so callers must pass one of the three number fields.
std::int32_t& COvPropertiesDlg::valueOf(int field)
{
    return field == kWidth ? lineWidth : field == kAngle ? headAngle : headLength;
}

// limits_ holds low and high bounds in pairs: 0 and 1 for the width, 2 and 3 for the angle, 4 and
// 5 for the head length.
std::uint16_t COvPropertiesDlg::lowOf(int field) const
{
    return field == kWidth ? limits_[0] : field == kAngle ? limits_[2] : limits_[4];
}

std::uint16_t COvPropertiesDlg::highOf(int field) const
{
    return field == kWidth ? limits_[1] : field == kAngle ? limits_[3] : limits_[5];
}

// Copies the annotation's settings into members, keeps a snapshot for Cancel, fills and hides
// controls, and then places them and the window. Visibility has to be settled before layOut, which
// gives hidden rows no space, and layOut has to come before the window is moved, which needs the
// final size.
bool COvPropertiesDlg::onInitDialog()
{
    CqzOvBase& a = a_;
    lineColour = a.GetLineColor();
    const COLORREF fill = a.GetFillColor();
    fillColour = fill == 0 ? 0x0000FFFF : fill;   // black shows as yellow; Cancel keeps black
    lineWidth = lastValidWidth_ = a.GetLineWidth();
    transparent = a.GetTransparent();
    rotateWithImage = a.GetRotateWithImage();
    textOption = a.GetTextOption();
    headAngle = a.GetHeadAngle();
    headLength = a.GetHeadLength();
    orientation = a.GetOrientation();
    // A null text or font leaves the optional member unset. That state decides later whether the
    // text row and the Font button are shown and whether apply and onCancel write the value.
    if (const std::string* t = a.GetText())
        text = *t;
    title = a.GetTitle();
    if (const OvLogFont* f = a.GetFont())
        font = *f;
    name = a.GetName();
    limits_[0] = a.GetLimit1();
    limits_[1] = a.GetLimit2();
    limits_[2] = a.GetLimit3();
    limits_[3] = a.GetLimit4();
    limits_[4] = a.GetLimit5();
    limits_[5] = a.GetLimit6();
    // Taken before any control can trigger a preview, because a preview writes the edited values
    // into the annotation itself. The snapshot gets the real fill, not the yellow that stands in
    // for black.
    saved_ = Saved{fill, lineColour, lineWidth, headAngle, headLength, orientation, transparent, rotateWithImage,
                   textOption, text, title, name, font};

    // The name is the manager's to give: the kinds hide it.
    a.PrepareDialog(*this);
    // Asked after PrepareDialog, which may have hidden the field.
    if (control(kName) && control(kName)->isVisible())
        control(kName)->setTextLimit(8);

    // While this is set, onEvent ignores changes to the three number fields and takeNumber starts
    // no preview, so filling the dialog does not count as editing.
    filling_ = true;
    setChecked(kTransparent, transparent);
    // Offered to the kinds that keep their text upright when they like.
    const bool offersRotate = a.IsTextKind() != 0;
    showControl(kRotate, offersRotate);
    setChecked(kRotate, offersRotate && rotateWithImage);
    showControl(kTextOption, a.IsTextKind() != 0);
    setChecked(kTextOption, textOption);
    setChecked(kPreview, ovPropertyPreview() ? 1 : 0);
    setItemText(kWidth, std::to_string(lineWidth));
    setItemText(kAngle, std::to_string(headAngle));
    setItemText(kLength, std::to_string(headLength));
    // A high limit of 0 means the annotation has no such value, and the whole row with its spin
    // buttons is hidden.
    const bool angles = highOf(kAngle) > 0, lengths = highOf(kLength) > 0;
    for (int id : {kAngleLabel, kAngle, kAngleUp, kAngleDown})
        showControl(id, angles);
    for (int id : {kLengthLabel, kLength, kLengthUp, kLengthDown})
        showControl(id, lengths);
    if (plat::Control* o = control(kOrientation)) {
        for (const char* item : {"0", "90", "180", "270"})
            o->addItem(item);
        // The item index counts quarter turns, and onEvent turns it back into degrees. An
        // orientation other than 90, 180 or 270 shows as "0".
        o->setSelection(orientation == 90 ? 1 : orientation == 180 ? 2 : orientation == 270 ? 3 : 0);
    }
    showControl(kOrientationLabel, a.IsTextKind() != 0);
    showControl(kOrientation, a.IsTextKind() != 0);
    showControl(kTextLabel, text.has_value());
    showControl(kText, text.has_value());
    if (text)
        setItemText(kText, *text);
    setItemText(kName, name);
    showControl(kFont, font.has_value());
    // Hidden for all kinds here; the note branch below shows the title again.
    showControl(kTitleLabel, false);
    showControl(kTitle, false);

    if (listMode_) {
        for (int id : {kTransparent, kFillButton, kOldFillSwatch})
            showControl(id, false);
        // Fills one colour list and selects the current colour. Items must be added in the order
        // of kListColours, since onEvent uses the item index to look the colour up there.
        const auto fillList = [this](int id, COLORREF current, bool on) {
            plat::Control* list = control(id);
            if (!list)
                return;
            for (int i = 0; i < 8; ++i)
                list->addItem(kListColourNames[i], kListColours[i]);
            const auto* at = std::find(std::begin(kListColours), std::end(kListColours), current);
            // A colour outside the eight leaves the list without a selection instead of showing a
            // wrong one.
            list->setSelection(at == std::end(kListColours) ? -1 : static_cast<int>(at - std::begin(kListColours)));
            list->setEnabled(on);
        };
        const bool note = a.GetPropertyDialogId() == kListModeNote;
        // A highlight may change its fill here; a note sees its fill and line colours in greyed
        // lists.
        fillList(kFillSwatch, fillColour, !note);
        if (note) {
            for (int id : {kLineButton, kOldLineSwatch})
                showControl(id, false);
            fillList(kLineSwatch, lineColour, false);
            showControl(kTitleLabel, true);
            showControl(kTitle, true);
            if (plat::Control* t = control(kTitle))
                t->setTextLimit(8);
            // A note without a title shows its name in the field.
            setItemText(kTitle, title.empty() ? name : title);
            enableControl(kTitle, false);
        }
    }
    enableControl(kName, false);
    showSwatches();
    layOut();
    // Beside the annotation, inside the screen.
    if (COvTracking* t = a.tracker()) {
        // The tracker's rectangle is relative to the view window, so the view's corner is added to
        // reach screen coordinates. Without a view the offset is 0.
        const plat::Window* view = plat::windowFromHandle(a.display.window);
        const int vx = view ? view->rect().x : 0, vy = view ? view->rect().y : 0;
        const OvRect tr = t->rect.normalized();
        plat::Rect r = rect();
        const int screenW = 1280, screenH = 1024;
        // Right of the annotation with a gap of 5, or left of it where the right side has no room.
        // With vx 100, an annotation from 700 to 900 and a dialog 480 wide, 100 + 900 + 5 + 480 =
        // 1485 passes 1280, so x becomes 100 + 700 - 5 - 480 = 315.
        r.x = vx + tr.right + 5 + r.width <= screenW ? vx + tr.right + 5 : vx + tr.left - 5 - r.width;
        // Top edges are aligned if the dialog fits below that line, bottom edges otherwise.
        r.y = vy + tr.top + r.height <= screenH ? vy + tr.top : vy + tr.bottom - r.height;
        // The inner max keeps the upper bound from falling below 0 when the dialog is larger than
        // the screen; std::clamp requires its bounds in order.
        r.x = std::clamp(r.x, 0, std::max(0, screenW - r.width));
        r.y = std::clamp(r.y, 0, std::max(0, screenH - r.height));
        move(r);
    }

    // Cleared last, so that changes from here on are treated as the user's.
    filling_ = false;
    return true;
}

// Stacks the visible controls from the top down with y as the running position: field rows, check
// boxes, then buttons four to a row. At the end it sizes the window around them. It must run again
// if visibility changes, since hidden controls get neither a place nor a gap.
void COvPropertiesDlg::layOut()
{
    constexpr int kLabelX = 10, kLabelW = 120, kFieldX = 135, kFieldW = 180, kSwatchW = 60, kSpinW = 50;
    constexpr int kRow = 30, kHeight = 24, kButtonW = 110, kButtonsPerRow = 4;
    int y = 10;
    const auto shown = [this](int id) {
        const plat::Control* c = control(id);
        return c && c->isVisible();
    };
    // y is captured by reference, so each call uses the row reached so far. A control that does
    // not exist is passed over.
    const auto place = [this, &y](int id, int x, int w) {
        if (plat::Control* c = control(id))
            c->setPlacement({x, y, x + w, y + kHeight});
    };
    // An up id of 0 marks a row without spin buttons.
    struct Row {
        int label, field, up, down;
    };
    const Row rows[] = {{kFillLabel, kFillSwatch, 0, 0},      {kLineLabel, kLineSwatch, 0, 0},
                        {kWidthLabel, kWidth, kWidthUp, kWidthDown}, {kAngleLabel, kAngle, kAngleUp, kAngleDown},
                        {kLengthLabel, kLength, kLengthUp, kLengthDown}, {kOrientationLabel, kOrientation, 0, 0},
                        {kTextLabel, kText, 0, 0},            {kNameLabel, kName, 0, 0},
                        {kTitleLabel, kTitle, 0, 0}};
    for (const Row& r : rows) {
        if (!shown(r.field))
            continue;
        const plat::Control* f = control(r.field);
        place(r.label, kLabelX, kLabelW);
        // A colour swatch is a static control and stays narrow; edits and combo boxes take the
        // full width.
        place(r.field, kFieldX, f->kind() == ControlKind::kStatic ? kSwatchW : kFieldW);
        if (r.up) {
            place(r.up, kFieldX + kFieldW + 5, kSpinW);
            // The buttons stand 5 pixels apart: Up runs from 320 to 370 and Down starts at 375.
            place(r.down, kFieldX + kFieldW + 10 + kSpinW, kSpinW);
        }
        y += kRow;
    }
    for (int id : {kTransparent, kRotate, kTextOption, kPreview}) {
        if (!shown(id))
            continue;
        place(id, kLabelX, kFieldX + kFieldW - kLabelX);
        // Check boxes sit closer than field rows, 26 pixels apart for a height of 24.
        y += kRow - 4;
    }
    y += 8;
    int n = 0;
    // The casts give the list a single element type; an enumerator next to the plain int of
    // plat::IDOK would not deduce.
    for (int id : {int(kFillButton), int(kLineButton), int(kFont), int(kDefaults), int(kHelp), plat::IDOK, plat::IDCANCEL}) {
        if (!shown(id))
            continue;
        // n counts visible buttons only, so a hidden one leaves no hole. With all seven shown, the
        // fifth has n = 4, starts a new row and lands in column 4 % 4 = 0.
        if (n && n % kButtonsPerRow == 0)
            y += kRow;
        place(id, kLabelX + (n % kButtonsPerRow) * (kButtonW + 5), kButtonW);
        ++n;
    }
    plat::Rect r = rect();
    r.width = kLabelX * 2 + kButtonsPerRow * (kButtonW + 5);
    // y is still the top of the last button row, so the row's own height is added here along with
    // a margin.
    r.height = y + kRow + 6;
    move(r);
}

// Repaints the colour swatches from fillColour and lineColour. It has to be called after either
// changes, because the controls show a picture and not the member.
void COvPropertiesDlg::showSwatches()
{
    // Created on first use and kept until the destructor frees it.
    if (!swatches_)
        swatches_ = plat::createImageList(kSwatchWidth, kSwatchHeight);
    if (!swatches_)
        return;
    const std::pair<int, COLORREF> shown[] = {{kFillSwatch, fillColour}, {kLineSwatch, lineColour}};
    for (int i = 0; i < 2; ++i) {
        plat::Control* c = control(shown[i].first);
        // In list mode a colour row can be a combo box, which shows its colour by its selection
        // and needs no image.
        if (!c || c->kind() != ControlKind::kStatic)
            continue;
        const plat::Image image = solidImage(shown[i].second, kSwatchWidth, kSwatchHeight);
        if (plat::imageListCount(swatches_) > i)
            plat::imageListReplace(swatches_, i, image);
        else
            plat::imageListAdd(swatches_, image);
        c->setImageList(swatches_);
        c->setImage(i);
    }
}

// Stops the repeat timer, in case the dialog closes while a spin button is held, and takes the
// image list away from the swatches. The list itself stays with the dialog, whose destructor frees
// it.
void COvPropertiesDlg::onDestroy()
{
    killTimer(kRepeatTimer);
    for (int id : {kFillSwatch, kLineSwatch})
        if (plat::Control* c = control(id); c && c->kind() == ControlKind::kStatic)
            c->setImageList({});
}

// Writes a number into a field and evaluates it as if it had been typed. takeNumber calls back
// here for a value out of range; the second pass then finds a corrected value, so the two do not
// call each other endlessly.
void COvPropertiesDlg::setField(int field, std::int32_t value)
{
    setItemText(field, std::to_string(value));
    takeNumber(field);   // the rewritten field is read again
}

// The one route by which a typed or stepped number reaches its member. It reads the field,
// corrects a value out of range by rewriting the field through setField, and otherwise stores the
// value, updates the spin buttons and previews.
void COvPropertiesDlg::takeNumber(int field)
{
    const std::string typed = itemText(field);
    std::int32_t value = readNumber(typed);
    const std::int32_t low = lowOf(field), high = highOf(field);
    // A stamp's angle may be negative and is limited by its size alone; the other numbers must lie
    // between their low and high limits.
    const bool stampAngle = field == kAngle && a_.GetTypeCode() == kOvStamp;
    // With a low limit of 0, text such as "-5" or "12a" is made to fail the range test below,
    // which puts the field back to 0. An empty field passes and counts as 0.
    if (!stampAngle && low == 0 && !onlyDigits(typed))
        value = -1;
    if (field == kWidth)
        lastValidWidth_ = lineWidth;
    if (stampAngle) {
        if (std::abs(value) > high) {
            // Whole turns drop out: with a high limit of 359, 400 becomes 400 % 360 = 40 and -400
            // becomes -40.
            setField(field, value % (high + 1));   // the remainder keeps the sign
            return;
        }
    } else if (value < low) {
        setField(field, low);
        // The nested call has already stored the corrected value and run the preview; going on
        // would store the rejected one over it.
        return;
    } else if (value > high) {
        // An angle wraps round, while width and head length stop at the limit. With a high limit
        // of 359, 365 becomes 5.
        setField(field, field == kAngle ? value % (high + 1) : high);
        return;
    }
    valueOf(field) = value;
    // A stamp's angle wraps in both directions, so its spin buttons are never greyed here.
    if (!stampAngle) {
        const auto spinOf = [this](int f, int dir) {
            for (const COvSpinButton& s : spins_)
                if (s.field == f && s.step == dir)
                    return s.id;
            return 0;
        };
        const int down = spinOf(field, -1), up = spinOf(field, 1);
        const bool downOn = value != low, upOn = value != high;
        if (!downOn || !upOn)
            setFocus(field);   // the focus leaves the spin that goes grey
        enableControl(down, downOn);
        enableControl(up, upOn);
    }
    if (!filling_)
        preview(true);
}

// Moves a field by one step from the stored value, not from the text in the field. The enabled
// test is what ends a held button at the limit, since the timer keeps calling while it is pressed.
void COvPropertiesDlg::step(const COvSpinButton& spin)
{
    const plat::Control* c = control(spin.id);
    if (!c || !c->isEnabled())
        return;
    setField(spin.field, valueOf(spin.field) + spin.step);
}

// Turns an angle below the low limit into its positive equal: with limits 0 and 359, -30 becomes
// 359 - 30 + 1 = 330. Only the member changes; the field keeps what was typed. It must run before
// apply, which casts the angle to an unsigned type.
void COvPropertiesDlg::fixAngle()
{
    const std::int32_t low = lowOf(kAngle), high = highOf(kAngle);
    if (headAngle < low)
        headAngle = high - std::abs(headAngle) + 1;
}

// Writes all edited values into the annotation and reports the area it now covers. Passing null
// leaves the area out; nothing is invalidated here, that is up to the caller.
void COvPropertiesDlg::apply(OvRect* repaint)
{
    CqzOvBase& a = a_;
    a.SetLineColor(lineColour);
    a.SetFillColor(fillColour);
    a.SetLineWidth(static_cast<std::uint16_t>(lineWidth));
    a.SetTransparent(transparent);
    a.SetRotateWithImage(rotateWithImage);
    a.SetTextOption(textOption);
    // An annotation that came without a font or text is not given one.
    if (font)
        a.SetFont(&*font);
    a.SetHeadAngle(static_cast<std::uint16_t>(headAngle));
    a.SetHeadLength(static_cast<std::uint16_t>(headLength));
    a.SetOrientation(orientation);
    if (text) {
        a.SetText(*text);
        a.SetText(*text);
    }
    a.SetTitle(title);
    // Called once font, text and orientation are in place; onCancel also calls it after restoring
    // text and font.
    a.FitFont(0);
    a.SetName(name);
    OvRect r;
    // Asked after the setters, so that the area belongs to the new look.
    a.GetUpdateRect(&r);
    if (repaint)
        *repaint = r;
    // The selection frame is kept in view coordinates and would stay at the old place if the
    // object's rectangle had changed.
    if (a.display.interactive && a.tracker())
        a.tracker()->rect = a.ImageToView(a.objectRect);
}

// Shows the edited state on the annotation itself. noteChange is true for an edit and false when
// the Preview box is clicked, which should not touch the caption of the Cancel button.
void COvPropertiesDlg::preview(bool noteChange)
{
    // Done even with the preview off, so that headAngle is in range for a later apply.
    fixAngle();
    if (!ovPropertyPreview())
        return;
    // makeDefaults changed the button's caption; the first previewed edit after it brings the
    // usual one back, since there is something to cancel again.
    if (noteChange && cancelText_ == 1) {
        setItemText(plat::IDCANCEL, ovApp().String(885));
        cancelText_ = 0;
    }
    const std::uint16_t before = a_.GetLineWidth();
    OvRect r;
    apply(&r);
    const std::uint16_t after = a_.GetLineWidth();
    // The wider outline is what must be erased.
    a_.SetLineWidth(std::max(before, after));
    // Two areas need repainting: the one covered by the last preview, where the old look must
    // vanish, and the new one. With a width going from 8 to 2, both are invalidated at width 8
    // before 2 is put back.
    a_.Invalidate(&lastRepaint_);
    a_.Invalidate(&r);
    a_.SetLineWidth(after);
    // Remembered for the next preview and for onOK and onCancel, which must clear this area as
    // well.
    lastRepaint_ = r;
}

// Shows a text under the dialog's common caption. A focusId of 0 leaves the focus where it is.
void COvPropertiesDlg::message(int textId, int focusId)
{
    plat::messageBox(handle(), ovApp().String(textId), ovApp().String(806), plat::MB_OK | plat::MB_ICONEXCLAMATION);
    if (focusId)
        setFocus(focusId);
}

void COvPropertiesDlg::chooseColour(bool fill)
{
    COvColorDialog dlg(fill ? fillColour : lineColour);
    if (dlg.doModal(handle()) != plat::IDOK)
        return;
    // A true-colour context's nearest colour is the colour itself.
    (fill ? fillColour : lineColour) = dlg.color();
    showSwatches();
    preview(true);
}

// Notes have a font dialog of their own, which takes the line colour along; other kinds get the
// general one. Leaving either without OK changes nothing.
void COvPropertiesDlg::chooseFont()
{
    if (!font)
        return;
    if (a_.GetPropertyDialogId() == kListModeNote) {
        COvNoteFontDlg dlg;
        dlg.setFont(*font, lineColour);
        if (dlg.doModal(handle()) != plat::IDOK)
            return;
        font = dlg.font();
        // Drops the width the note dialog measured, so that the test at the end measures it afresh
        // and starts the preview.
        font->width = 0;
    } else {
        plat::FontChoice choice;
        choice.face = faceOf(*font);
        // Heights are the font's pixels on a screen of 96 pixels an inch.
        choice.pointSizeTenths = std::max(10, std::abs(font->height) * 720 / 96);
        choice.underline = font->underline != 0;
        choice.strikeout = font->strikeOut != 0;
        plat::FontDialog dlg(choice, true);
        if (dlg.doModal(handle()) != plat::IDOK)
            return;
        const plat::FontChoice& got = dlg.choice();
        ovrows::setFaceName(*font, got.face);
        // The way back: 120 tenths give 120 * 96 / 720 = 16. The minus sign marks a character
        // height, as opposed to a cell height.
        font->height = -(got.pointSizeTenths * 96 / 720);
        font->underline = got.underline ? 1 : 0;
        font->strikeOut = got.strikeout ? 1 : 0;
    }
    showSwatches();
    if (font->width == 0) {
        font->width = averageWidth(*font);
        preview(true);
    }
}

// Makes the current settings the default for new annotations after a confirmation. The annotation
// is changed on the way and onCancel can restore it, but onCancel does not take the default back.
void COvPropertiesDlg::makeDefaults()
{
    if (plat::messageBox(handle(), ovApp().String(a_.GetDefaultsPromptId()), ovApp().String(806),
                         plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES)
        return;
    // An empty text is refused for every kind that has one, whereas onOK refuses it for stamps
    // alone.
    if (text && text->empty()) {
        message(805, kText);
        return;
    }
    // The default is taken from the annotation, not from the dialog's members, so the edits have
    // to be written there first. No repaint area is needed.
    apply(nullptr);
    ovApp().MakeDefaultFrom(a_.manager, &a_);
    // Until the next previewed edit the Cancel button carries another caption; cancelText_ records
    // which one is showing.
    if (cancelText_ == 0) {
        setItemText(plat::IDCANCEL, ovApp().String(894));
        cancelText_ = 1;
    }
}

// Spin buttons are handled first and swallow all their events, then fields and lists by id, then
// check boxes. Whatever is left goes to the base class, which must still see it.
void COvPropertiesDlg::onEvent(const plat::ControlEvent& e)
{
    using E = plat::ControlEvent;
    for (COvSpinButton& s : spins_) {
        if (e.controlId != s.id)
            continue;
        // Pressing does not step yet. It starts the timer with the longer first delay, so a short
        // click ends before any repeat.
        if (e.kind == E::kMouseDown) {
            s.pressed = true;
            firstTick_ = true;
            repeatMs_ = kFirstRepeatMs;
            setTimer(kRepeatTimer, repeatMs_);
        } else if (e.kind == E::kMouseUp) {
            // A release counts only if the press began on this button. After a hold, the release
            // adds one step to those the timer made.
            const bool was = s.pressed;
            s.pressed = false;
            // The timer is shared by all the spin buttons and stops once none is held.
            if (std::none_of(spins_.begin(), spins_.end(), [](const COvSpinButton& o) { return o.pressed; }))
                killTimer(kRepeatTimer);
            if (was)
                step(s);   // the release is the click
        } else if (e.kind == E::kMouseDoubleClick) {
            // The second press of a quick pair arrives as a double-click in place of a mouse-down;
            // without this step it would be lost. The release after it finds pressed false and
            // adds nothing.
            step(s);
        }
        return;
    }
    switch (e.controlId) {
    case kWidth:
    case kAngle:
    case kLength:
        if (e.kind == E::kTextChanged && !filling_)
            takeNumber(e.controlId);
        return;
    case kText:
        if (e.kind == E::kTextChanged && text) {
            text = itemText(kText);
            preview(true);
        }
        return;
    case kName:
        if (e.kind == E::kTextChanged)
            name = itemText(kName);
        return;
    case kTitle:
        if (e.kind == E::kTextChanged) {
            title = itemText(kTitle);
            // The title goes straight to the annotation, whether or not the preview is on;
            // onCancel restores the old one.
            a_.SetTitle(title);
        }
        return;
    case kOrientation:
        if (e.kind == E::kSelectionChanged) {
            const int i = e.item;
            // The inverse of the selection made in onInitDialog: item 2 gives 180, and anything
            // outside 1 to 3 gives 0.
            orientation = static_cast<std::uint16_t>(i == 1 ? 90 : i == 2 ? 180 : i == 3 ? 270 : 0);
            preview(true);
        }
        return;
    case kFillSwatch:
    case kLineSwatch: {
        const bool fill = e.controlId == kFillSwatch;
        // In list mode a double-click opens no colour dialog, not even on a highlight's line
        // swatch; the Line button does that.
        if (e.kind == E::kMouseDoubleClick && !listMode_) {
            // The bounds keep a cleared selection, or an item past the eighth, from indexing
            // outside kListColours.
            chooseColour(fill);
        } else if (e.kind == E::kSelectionChanged && e.item >= 0 && e.item < 8) {
            (fill ? fillColour : lineColour) = kListColours[e.item];
            preview(true);
        }
        return;
    }
    default:
        break;
    }
    if (e.kind == E::kClicked) {
        switch (e.controlId) {
        case kTransparent:
            transparent = isChecked(kTransparent) ? 1 : 0;
            preview(true);
            return;
        case kRotate:
            rotateWithImage = isChecked(kRotate) ? 1 : 0;
            preview(true);
            return;
        case kTextOption:
            // Starts no preview; apply passes the value on with the next preview or with OK.
            textOption = isChecked(kTextOption) ? 1 : 0;
            return;
        case kPreview:
            // Switching the preview on shows at once all edits made in the meantime. Switching it
            // off leaves the annotation as last previewed.
            ovPropertyPreview() = isChecked(kPreview) != 0;
            preview(false);
            return;
        default:
            break;
        }
    }
    Dialog::onEvent(e);
}

void COvPropertiesDlg::onCommand(UINT id)
{
    switch (id) {
    case kFillButton:
        if (!listMode_)
            chooseColour(true);
        return;
    case kLineButton:
        // A highlight chooses its line colour from the dialog although it is in list mode; a note
        // cannot change its line colour here.
        if (!listMode_ || a_.GetPropertyDialogId() == kListModeHighlight)
            chooseColour(false);
        return;
    case kFont:
        chooseFont();
        return;
    case kDefaults:
        makeDefaults();
        return;
    case kHelp:
        return;   // the help topic of the viewer's help file; none here
    default:
        Dialog::onCommand(id);
    }
}

// Steps the held spin button on each tick. After the first tick the timer is set again under the
// same id, which replaces the long first delay with the keyboard's repeat rate.
void COvPropertiesDlg::onTimer(UINT id)
{
    if (id != kRepeatTimer)
        return Dialog::onTimer(id);
    for (const COvSpinButton& s : spins_)
        if (s.pressed)
            step(s);
    if (firstTick_) {
        firstTick_ = false;
        repeatMs_ = static_cast<UINT>(keyboardSpeedMs());
        setTimer(kRepeatTimer, repeatMs_);
    }
}

// Checks the input, applies it and closes. A refused text or name shows a message and keeps the
// dialog open with the focus on the field, before anything is written by apply.
void COvPropertiesDlg::onOK()
{
    fixAngle();
    if (a_.GetTypeCode() == kOvStamp && text && text->empty()) {
        message(805, kText);
        return;
    }
    const plat::Control* n = control(kName);
    // The name is checked only if it is not empty and differs from the old one in more than letter
    // case; otherwise the annotation's own name would go through the test for new names.
    if (n && n->isVisible() && !plat::asciiLowered(name).empty() &&
        plat::asciiLowered(name) != plat::asciiLowered(saved_.name)) {
        const auto* m = dynamic_cast<const CqzOvManager*>(a_.manager);
        if (const int refused = checkOvNewName(COvHost::isLive(a_.manager) ? m : nullptr, name.c_str())) {
            // A non-zero result of the check is the id of the text that explains the refusal.
            message(refused, kName);
            return;
        }
    }
    OvRect r;
    apply(&r);
    // The last previewed area is included because the final look may be smaller and would leave
    // remains of the preview behind.
    const OvRect both = uniteRects(r.normalized(), lastRepaint_.normalized());
    a_.Invalidate(&both);
    endDialog(plat::IDOK);
}

// Puts the snapshot back with the annotation's own setters. apply cannot be used, as the members
// hold the edited values. It runs whether or not a preview took place, since the title and
// makeDefaults write to the annotation without one.
void COvPropertiesDlg::onCancel()
{
    CqzOvBase& a = a_;
    a.SetLineColor(saved_.line);
    a.SetFillColor(saved_.fill);
    a.SetLineWidth(static_cast<std::uint16_t>(saved_.width));
    a.SetTransparent(saved_.transparent);
    a.SetRotateWithImage(saved_.rotate);
    a.SetTextOption(saved_.option);
    a.SetHeadAngle(static_cast<std::uint16_t>(saved_.angle));
    a.SetHeadLength(static_cast<std::uint16_t>(saved_.length));
    a.SetOrientation(saved_.orientation);
    if (saved_.text)
        a.SetText(*saved_.text);
    a.SetTitle(saved_.title);
    if (saved_.font)
        a.SetFont(&*saved_.font);
    a.FitFont(0);
    OvRect r;
    a.GetUpdateRect(&r);
    a.SetName(saved_.name);
    // If lastRepaint_ is empty, the union is simply the restored annotation's area.
    const OvRect both = uniteRects(r.normalized(), lastRepaint_.normalized());
    a.Invalidate(&both);
    endDialog(plat::IDCANCEL);
}

// Runs the dialog modally on the annotation's window and returns its result. A dialog id of 0
// means the annotation has no properties to edit. The dialog keeps a reference, so the annotation
// must outlive the call.
int runOvPropertiesDialog(CqzOvBase& annotation)
{
    if (annotation.GetPropertyDialogId() == 0)
        return plat::kDialogFailed;
    COvPropertiesDlg dlg(annotation);
    return dlg.doModal(annotation.display.window);
}

// ---- the note font dialog ----

COvNoteFontDlg::COvNoteFontDlg() : plat::Dialog(noteFontTemplate(), ovApp().resources()) {}
COvNoteFontDlg::~COvNoteFontDlg() { destroy(); }

// Returns the pitch bits as the font description stores them: 1 for fixed, 2 for variable. The
// comparison is case-sensitive.
int COvNoteFontDlg::pitchOfFace(const std::string& face) { return face == "Courier" || face == "Courier New" ? 1 : 2; }

// Maps a point size to a pixel height at 96 pixels an inch, for example "12" to -16, negative for
// character height. Each pitch has its own table: "14" is -19 for a variable face and -21 for a
// fixed one. A size missing from the table gets that pitch's default, and a pitch other than 1 or
// 2 gives 0.
std::int32_t COvNoteFontDlg::heightForSize(int pitch, const std::string& size)
{
    static const std::map<std::string, std::int32_t> kVariable = {
        {"8", -11},  {"9", -12},  {"10", -13}, {"11", -15}, {"12", -16}, {"14", -19}, {"16", -21},
        {"18", -24}, {"20", -27}, {"22", -29}, {"24", -32}, {"26", -35}, {"28", -37}, {"36", -48}};
    static const std::map<std::string, std::int32_t> kFixed = {{"8", -11}, {"10", -13}, {"12", -16}, {"14", -21}, {"20", -27}};
    if (pitch == 2) {
        const auto it = kVariable.find(size);
        return it == kVariable.end() ? -21 : it->second;
    }
    if (pitch == 1) {
        const auto it = kFixed.find(size);
        return it == kFixed.end() ? -16 : it->second;
    }
    return 0;
}

// The way back from a height to a size text; the sign does not matter. A fixed face with an
// unlisted height, 16 included, reads as "12". Any other pitch uses the variable table.
std::string COvNoteFontDlg::sizeForHeight(int pitch, std::int32_t height)
{
    const std::int32_t h = std::abs(height);
    if (pitch == 1) {
        static const std::map<std::int32_t, const char*> kFixed = {{11, "8"}, {13, "10"}, {21, "14"}, {27, "20"}};
        const auto it = kFixed.find(h);
        return it == kFixed.end() ? "12" : it->second;
    }
    static const std::map<std::int32_t, const char*> kVariable = {
        {11, "8"},  {12, "9"},  {13, "10"}, {15, "11"}, {16, "12"}, {19, "14"}, {21, "16"},
        {24, "18"}, {27, "20"}, {29, "22"}, {32, "24"}, {35, "26"}, {37, "28"}, {48, "36"}};
    const auto it = kVariable.find(h);
    if (it != kVariable.end())
        return it->second;
    // A height between the table's entries falls to one of two sizes: 40 reads as "26", 20 as
    // "20".
    return h >= 35 ? "26" : "20";
}

// Hands over the font to edit; call it before doModal, because onInitDialog fills the controls
// from these members. A height of 0 becomes -27, which both tables read as size 20.
void COvNoteFontDlg::setFont(const OvLogFont& f, COLORREF textColour)
{
    font_ = f;
    if (font_.height == 0)
        font_.height = -27;
    face_ = faceOf(font_);
    colour_ = textColour;
    // The low two bits of pitchAndFamily hold the pitch; the family bits above them would miss the
    // tables.
    size_ = sizeForHeight(font_.pitchAndFamily & 3, font_.height);
}

// Rebuilds the size list for the current pitch, so the pitch must be up to date. A size the list
// does not offer leaves it without a selection while size_ keeps its value: "14" with Courier New
// shows nothing selected, yet still gives a height of -21.
void COvNoteFontDlg::fillSizes()
{
    plat::Control* sizes = control(kSizes);
    if (!sizes)
        return;
    sizes->clearItems();
    static const char* const kFixedSizes[] = {"8", "10", "12"};
    static const char* const kVariableSizes[] = {"8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26"};
    int selected = -1;
    const auto add = [&](const char* s) {
        const int at = sizes->addItem(s);
        if (size_ == s)
            selected = at;
    };
    if ((font_.pitchAndFamily & 3) == 1)
        for (const char* s : kFixedSizes)
            add(s);
    else
        for (const char* s : kVariableSizes)
            add(s);
    sizes->setSelection(selected);
}

bool COvNoteFontDlg::onInitDialog()
{
    if (plat::Control* faces = control(kFaces)) {
        if (kDialogCodePage != 0)
            for (const char* f : {"Arial", "Courier New", "Times New Roman"})
                faces->addItem(f);
        // A face that is not in the list leaves it without a selection; face_ still holds the name
        // and is used on OK.
        for (int i = 0; i < faces->itemCount(); ++i)
            if (faces->itemText(i) == face_)
                faces->setSelection(i);
    }
    setItemText(kSample, "aAbBcCdDeEfF");
    fillSizes();
    // Only a weight of exactly 700 shows as bold, the value the check box itself sets.
    setChecked(kBold, font_.weight == 700 ? 1 : 0);
    setChecked(kItalic, font_.italic ? 1 : 0);
    return true;
}

// Brings name, pitch and height in the font into line with the chosen face and size. The height
// depends on the pitch, so a change of face can alter it at the same size. The family bits are
// dropped, as the pitch replaces the whole byte.
void COvNoteFontDlg::takeFace()
{
    const int pitch = pitchOfFace(face_);
    if (face_ == "Courier")
        face_ = "Courier New";
    ovrows::setFaceName(font_, face_);
    font_.pitchAndFamily = static_cast<std::uint8_t>(pitch);
    font_.height = heightForSize(pitch, size_);
}

// Completes the font after a change and shows it in the sample. The width is cleared before and
// measured last, because a width left over from the old face would distort the new measurement.
void COvNoteFontDlg::update()
{
    takeFace();
    font_.width = 0;
    font_.underline = 0;
    font_.charSet = ovrows::charSetOf(kDialogCodePage);
    if (plat::Control* sample = control(kSample))
        sample->setFont(plat::ControlFont{face_, font_.height, font_.weight ? font_.weight : 400});
    font_.width = averageWidth(font_);
}

// Each handled control changes one setting and then shares the same two steps; other events go to
// the base class.
void COvNoteFontDlg::onEvent(const plat::ControlEvent& e)
{
    using E = plat::ControlEvent;
    bool changed = false;
    if (e.controlId == kFaces && e.kind == E::kSelectionChanged && e.item >= 0) {
        face_ = control(kFaces)->itemText(e.item);
        changed = true;
    } else if (e.controlId == kSizes && e.kind == E::kSelectionChanged && e.item >= 0) {
        size_ = control(kSizes)->itemText(e.item);
        changed = true;
    } else if (e.controlId == kBold && e.kind == E::kClicked) {
        font_.weight = isChecked(kBold) ? 700 : 400;
        changed = true;
    } else if (e.controlId == kItalic && e.kind == E::kClicked) {
        font_.italic = isChecked(kItalic) ? 1 : 0;
        changed = true;
    }
    if (changed) {
        update();
        // Follows update, which sets the pitch that decides which sizes are offered.
        fillSizes();
        return;
    }
    Dialog::onEvent(e);
}

// Normalizes the font even if nothing was touched: a variable face of height -40 reads as size
// "26" and leaves as -35. The width is not measured here; chooseFont does that for itself.
void COvNoteFontDlg::onOK()
{
    takeFace();
    endDialog(plat::IDOK);
}

// ---- the stamp chooser ----

COvStampChooserDlg::COvStampChooserDlg(COvHost* manager)
    : plat::Dialog(chooserTemplate(), ovApp().resources()), manager_(manager)
{
}

// Lists the stamps by their text. Each item's data is the stamp's index in ovApp().stamps(), and
// the other methods go by that index, not by the position in the list.
void COvStampChooserDlg::fill()
{
    plat::Control* list = control(kStampList);
    if (!list)
        return;
    list->clearItems();
    const auto& stamps = ovApp().stamps();
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        // A null stamp, or one without text, still gets an item with an empty text.
        const std::string* t = stamps[i] ? stamps[i]->GetText() : nullptr;
        list->addItem(t ? *t : std::string(), static_cast<plat::DWORD>(i));
    }
    list->setSelection(list->itemCount() > 0 ? 0 : -1);
    enableControl(kDeleteStamp, list->selection() >= 0);
}

// Closes at once if the manager is gone, before the list is filled.
bool COvStampChooserDlg::onInitDialog()
{
    if (!COvHost::isLive(manager_)) {
        endDialog(plat::IDCANCEL);
        return true;
    }
    fill();
    return true;
}

// A double-click in the list counts as OK. The Delete button follows the selection.
void COvStampChooserDlg::onEvent(const plat::ControlEvent& e)
{
    if (e.controlId == kStampList) {
        if (e.kind == plat::ControlEvent::kSelectionChanged)
            enableControl(kDeleteStamp, control(kStampList)->selection() >= 0);
        else if (e.kind == plat::ControlEvent::kDoubleClicked)
            onOK();
        return;
    }
    Dialog::onEvent(e);
}

void COvStampChooserDlg::onCommand(UINT id)
{
    if (id == kDeleteStamp) {
        deleteSelected();
        return;
    }
    if (id == kHelp)
        return;   // the contents of the viewer's help file; none here
    Dialog::onCommand(id);
}

// Hands the choice over through ovApp().currentStampIndex, not through the dialog's result.
// Without a selection a message appears and the dialog stays open.
void COvStampChooserDlg::onOK()
{
    const plat::Control* list = control(kStampList);
    const int at = list ? list->selection() : -1;
    if (at < 0) {
        plat::messageBox(handle(), ovApp().String(804), "", plat::MB_OK);
        return;
    }
    ovApp().currentStampIndex = static_cast<std::int32_t>(list->itemData(at));
    endDialog(plat::IDOK);
}

// Deletes the selected stamp after a confirmation, from the list and from ovApp() together. This
// takes effect immediately, and nothing in this class brings the stamp back on Cancel.
void COvStampChooserDlg::deleteSelected()
{
    plat::Control* list = control(kStampList);
    if (!list || list->itemCount() == 0)
        return;
    const int at = list->selection();
    if (at < 0)
        return;
    if (plat::messageBox(handle(), ovApp().String(801), ovApp().String(802), plat::MB_OKCANCEL) != plat::IDOK)
        return;
    // Read before the item is deleted, since its data goes with it.
    const plat::DWORD removed = list->itemData(at);
    list->deleteItem(at);
    ovApp().RemoveStamp(removed);
    // The indexes behind the removed stamp move down by one to match the shortened collection:
    // removing 1 from 0, 1, 2, 3 leaves 0, 2, 3, which becomes 0, 1, 2. Without this the later
    // items would name the wrong stamp.
    for (int i = 0; i < list->itemCount(); ++i)
        if (list->itemData(i) > removed)
            list->setItemData(i, list->itemData(i) - 1);
    if (list->itemCount() > 0) {
        // Selects the item that moved into the gap, or the new last one if the last was deleted.
        const int next = std::min(at, list->itemCount() - 1);
        list->setSelection(next);
        ovApp().currentStampIndex = static_cast<std::int32_t>(list->itemData(next));
        enableControl(kDeleteStamp, true);
        return;
    }
    plat::messageBox(handle(), ovApp().String(803), ovApp().String(802), plat::MB_OK);
    // A default stamp takes the place of the last one.
    const bool live = COvHost::isLive(manager_);
    // The manager's creating state is switched off while the default stamp is prepared and put
    // back afterwards. It is read and set only while the manager is live.
    const bool wasCreating = live && manager_->creating();
    if (live)
        manager_->setCreating(false);
    ovApp().PrepareForManager(manager_);
    if (live)
        manager_->setCreating(wasCreating);
    // Lists the stamps anew, which also selects the first one and sets the Delete button to match.
    fill();
}

} // namespace qzov
