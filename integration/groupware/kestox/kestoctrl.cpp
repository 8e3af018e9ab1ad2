// integration/groupware/kestox/kestoctrl.cpp — the form control's
// properties, its button and click, and its property pages.

#include "integration/groupware/kestox/kestoctrl.h"

#include "integration/groupware/kestoint.h"

#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/langlib.h"
#include "platform/viewservices.h"
#include "platform/winuser.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace kestox {
namespace {

// Keeps the state of a push-button form control, puts the button into a host window, and passes
// its click to the groupware integration object. The setters store into one property record and
// raise a changed flag; create reads that record once, so a later setter does not touch a button
// already made. The property pages run the other way: they fill their fields from a control's
// properties and on Apply write them back through the same setters. Texts and messages come from
// one language module.
constexpr UINT kCannotCreateCaption = 14480, kCannotCreateText = 14481;
// Position in this array is the type number: the Display page stores the index as each list
// entry's data, so reordering the ids changes what a chosen entry means.
constexpr UINT kTypeTexts[] = {14470, 14471, 14472, 14473, 14474};

// The static local asks for the module on the first call and gives the same handle to later
// callers.
plat::ModuleHandle resources()
{
    static const plat::ModuleHandle handle = vyxutil_utilGetLanguageDllHandle("QanRscs");
    return handle;
}

std::string rscText(UINT id)
{
    std::string text;
    plat::loadString(resources(), id, text);
    return text;
}

// Cuts first and trims afterwards, so leading blanks count against the limit. With most 4, "
// abcd" is cut to "  ab" and then trimmed to "ab". A text of nothing but spaces and tabs becomes
// empty.
std::string trimmed(std::string t, std::size_t most)
{
    if (t.size() > most)
        t.resize(most);
    const std::size_t first = t.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : t.substr(first, t.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// ---- The control ---------------------------------------------------------------------------

void KestoControl::setCaption(std::string caption)
{
    p_.caption = std::move(caption);
    // Raised even when the new value equals the old one; load and clearChanged lower it again. The
    // other setters do the same.
    changed_ = true;
}
void KestoControl::setEnabled(bool on)
{
    p_.enabled = on;
    changed_ = true;
}
void KestoControl::setFont(std::optional<ControlFontSpec> font)
{
    p_.font = std::move(font);
    changed_ = true;
}
void KestoControl::setItemApplied(std::string item)
{
    p_.itemApplied = std::move(item);
    changed_ = true;
}
void KestoControl::setType(int32_t type)
{
    p_.type = type;
    changed_ = true;
}
void KestoControl::setWidth(uint32_t width)
{
    // Zero never reaches the record, so a page field that holds no number ends as the default
    // width.
    p_.width = width ? width : kDefaultWidth;
    changed_ = true;
}
void KestoControl::setHeight(uint32_t height)
{
    p_.height = height ? height : kDefaultHeight;
    changed_ = true;
}
bool KestoControl::load(std::string_view persisted)
{
    // On failure the changed flag keeps its value; it is lowered only once the stored properties
    // have been read.
    if (!readProperties(persisted, &p_))
        return false;
    changed_ = false;
    return true;
}

// Looks the button up by id at each call instead of keeping a pointer; the result is null before
// create has set the host.
plat::Control* KestoControl::button() const { return host_ ? host_->control(kButtonId) : nullptr; }

bool KestoControl::create(plat::Window& host, const plat::ControlRect& place)
{
    // Must be set before resize is called below, because resize finds the button through host_.
    host_ = &host;
    // A button already in the host under this id is reused, so a second create updates it and adds
    // no duplicate.
    plat::Control* b = host.control(kButtonId);
    if (b == nullptr)
        b = host.addControl({kButtonId, plat::ControlKind::kButton, p_.caption});
    if (b == nullptr)
        return false;
    b->setText(p_.caption);
    b->setPlacement(place);
    b->setVisible(true);
    b->setEnabled(p_.enabled);
    // Without a font of its own the button keeps the one it was made with.
    if (p_.font)
        b->setFont({p_.font->face, p_.font->height, p_.font->weight});
    // Comes last because it reads back the button's text and placement; it may widen the rectangle
    // just set when the caption needs more room.
    resize(place.right - place.left, place.bottom - place.top);
    return true;
}

// The top left corner stays and the right and bottom edges move. A width of 50 with a caption
// measured at 80 gives a button 80 wide; a width of 120 stays 120.
void KestoControl::resize(int width, int height)
{
    plat::Control* b = button();
    if (b == nullptr)
        return;
    // Zero means not measured yet. A failed measurement leaves both at zero, so the next resize
    // tries again and meanwhile the requested size is used as it is.
    if (captionWidth_ == 0 || captionHeight_ == 0) {
        plat::SIZE size{};
        std::string caption = b->text();
        if (caption.size() > 127)
            caption.resize(127);
        if (plat::textExtent(b->handle(), caption, &size)) {
            captionWidth_ = size.cx;
            captionHeight_ = size.cy;
        }
    }
    // A button without a placement is treated as one at 0, 0.
    const plat::ControlRect r = b->placement() ? *b->placement() : plat::ControlRect{};
    b->setPlacement({r.left, r.top, r.left + std::max(width, captionWidth_), r.top + std::max(height, captionHeight_)});
}

// Creates the integration object for this one click and releases it afterwards. With a type that
// is neither attach nor save the object is still created, but no method is called.
void KestoControl::click()
{
    VARIANT item;
    plat::VariantInit(&item);
    item.vt = VT_BSTR;
    // The variant owns this string; the VariantClear at the end frees it on both the failure and
    // the success path.
    item.bstrVal = plat::bstrFromUtf8(p_.itemApplied);
    VARIANT missing;
    plat::VariantInit(&missing);
    // An error variant with this code is COM's way to say that an optional argument was left out.
    // It stands in the place of the document ids and holds no memory, so it needs no clearing.
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    groupware::IVyxDmKestoInt* o = nullptr;
    const HRESULT hr = plat::CoCreateInstance(groupware::CLSID_VyxDmKestoInt, nullptr,
                                              plat::CLSCTX_INPROC_SERVER | plat::CLSCTX_LOCAL_SERVER,
                                              groupware::IID_IVyxDmKestoInt, reinterpret_cast<void**>(&o));
    // Without a host the window handle is the empty one.
    const plat::WindowHandle window = host_ ? host_->handle() : plat::WindowHandle{};
    if (FAILED(hr)) {
        vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_ICONERROR, kCannotCreateCaption, kCannotCreateText,
                                   static_cast<unsigned>(hr));
    } else {
        // The integration object shows its own failures.
        if (p_.type == kButtonAttach)
            o->AttachDoc(0, missing, item);
        else if (p_.type == kButtonSave)
            o->SaveDoc(static_cast<LONG>(window.id), missing, item);
        o->Release();
    }
    plat::VariantClear(&item);
}

// ---- Property pages ------------------------------------------------------------------------

namespace {

using plat::ControlKind;
// Pixel grid of both pages. Rows start 30 apart and are 24 high, which leaves a gap of 6 between
// them.
constexpr int kLeft = 12, kLabelWidth = 110, kFieldLeft = 130, kFieldWidth = 200, kPitch = 30, kTop = 12, kLine = 24;

const plat::DialogTemplate& generalTemplate()
{
    static const plat::DialogTemplate t{kGeneralPage,
                                        "General",
                                        {
                                            {kItemLabel, ControlKind::kStatic, "Item:"},
                                            {kItemEdit, ControlKind::kEdit},
                                            {kPageApply, ControlKind::kButton, "Apply"},
                                            {kPageClose, ControlKind::kButton, "Close"},
                                        },
                                        14460};
    return t;
}

const plat::DialogTemplate& displayTemplate()
{
    static const plat::DialogTemplate t{kDisplayPage,
                                        "Display",
                                        {
                                            {kTypeLabel, ControlKind::kStatic, "Button:"},
                                            {kTypeList, ControlKind::kCombo},
                                            {kCaptionLabel, ControlKind::kStatic, "Caption:"},
                                            {kCaptionEdit, ControlKind::kEdit},
                                            {kWidthLabel, ControlKind::kStatic, "Width (cm):"},
                                            {kWidthEdit, ControlKind::kEdit},
                                            {kHeightLabel, ControlKind::kStatic, "Height (cm):"},
                                            {kHeightEdit, ControlKind::kEdit},
                                            {kDisabledCheck, ControlKind::kCheckBox, "Disabled"},
                                            {kPageApply, ControlKind::kButton, "Apply"},
                                            {kPageClose, ControlKind::kButton, "Close"},
                                        },
                                        14463};
    return t;
}

// Rows of a label and a field, then the buttons; the page's size follows.
void layOutRows(plat::Dialog& page, const std::vector<std::pair<int, int>>& rows)
{
    // One row puts the field at 12 to 36 and the buttons at 12 + 30 + 8 = 50, so the page is 50 +
    // 24 + 12 = 86 high and 130 + 200 + 12 = 342 wide. Each id in the rows must exist in the
    // page's template.
    int row = 0;
    for (const auto& [label, field] : rows) {
        const int top = kTop + row * kPitch;
        // A field id of 0 means the label is the whole row, as with the check box, and spans both
        // columns.
        if (field == 0) {
            page.control(label)->setPlacement({kLeft, top, kFieldLeft + kFieldWidth, top + kLine});
        } else {
            page.control(label)->setPlacement({kLeft, top, kLeft + kLabelWidth, top + kLine});
            page.control(field)->setPlacement({kFieldLeft, top, kFieldLeft + kFieldWidth, top + kLine});
        }
        ++row;
    }
    const int top = kTop + row * kPitch + 8;
    page.control(kPageApply)->setPlacement({kFieldLeft + kFieldWidth - 190, top, kFieldLeft + kFieldWidth - 100, top + kLine});
    page.control(kPageClose)->setPlacement({kFieldLeft + kFieldWidth - 90, top, kFieldLeft + kFieldWidth, top + kLine});
    plat::Rect r = page.rect();
    r.width = kFieldLeft + kFieldWidth + kLeft;
    r.height = top + kLine + kTop;
    page.move(r);
}

// There are 1000 hundredths of a millimetre in a centimetre: 2500 becomes "2.50".
// DisplayPage::apply multiplies by the same 1000 on the way back.
std::string centimetres(uint32_t hundredthsOfMm)
{
    char t[32];
    std::snprintf(t, sizeof t, "%.2f", hundredthsOfMm / 1000.0);
    return t;
}

}  // namespace

PropertyPage::PropertyPage(const plat::DialogTemplate& tpl, std::vector<KestoControl*> controls)
    : Dialog(tpl, resources()), controls_(std::move(controls))
{
    setPlacesControls(true);
}

// Notes edits and list choices, then hands the event on so that the dialog's own handling still
// runs.
void PropertyPage::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kTextChanged || e.kind == plat::ControlEvent::kSelectionChanged)
        dirty_ = true;
    Dialog::onEvent(e);
}

void PropertyPage::onCommand(UINT id)
{
    if (id == static_cast<UINT>(kPageApply)) {
        apply();
        dirty_ = false;
        return;
    }
    // A click on the check box arrives as a command, not as a text or selection event, so it is
    // noted here and then falls through to the base class.
    if (id == static_cast<UINT>(kDisabledCheck))
        dirty_ = true;
    // Closing does not call apply, so edits not yet applied are dropped.
    if (id == static_cast<UINT>(kPageClose) || id == static_cast<UINT>(plat::IDCANCEL)) {
        endDialog(plat::IDCANCEL);
        return;
    }
    Dialog::onCommand(id);
}

GeneralPage::GeneralPage(std::vector<KestoControl*> controls) : PropertyPage(generalTemplate(), std::move(controls)) {}

bool GeneralPage::onInitDialog()
{
    layOutRows(*this, {{kItemLabel, kItemEdit}});
    // With several controls there is no single value to show, so the field stays empty.
    if (controls_.size() == 1)
        setItemText(kItemEdit, controls_[0]->properties().itemApplied);
    // Lowered after the fields are filled, so that filling them does not count as an edit by the
    // user.
    dirty_ = false;
    centerOn(owner());
    return true;
}

void GeneralPage::apply()
{
    const std::string item = trimmed(itemText(kItemEdit), 127);
    for (KestoControl* c : controls_)
        c->setItemApplied(item);
}

DisplayPage::DisplayPage(std::vector<KestoControl*> controls) : PropertyPage(displayTemplate(), std::move(controls)) {}

bool DisplayPage::onInitDialog()
{
    layOutRows(*this, {{kTypeLabel, kTypeList}, {kCaptionLabel, kCaptionEdit}, {kWidthLabel, kWidthEdit},
                       {kHeightLabel, kHeightEdit}, {kDisabledCheck, 0}});
    plat::Control* list = control(kTypeList);
    for (DWORD v = 0; v < std::size(kTypeTexts); ++v)
        list->addItem(rscText(kTypeTexts[v]), v);
    if (controls_.size() == 1) {
        const ControlProperties& p = controls_[0]->properties();
        // Matches on the entry's data, not its position. A type outside the list leaves nothing
        // selected.
        for (int i = 0; i < list->itemCount(); ++i)
            if (static_cast<int32_t>(list->itemData(i)) == p.type)
                list->setSelection(i);
        setItemText(kCaptionEdit, p.caption);
        setItemText(kWidthEdit, centimetres(p.width));
        setItemText(kHeightEdit, centimetres(p.height));
        // The box says disabled while the property says enabled, so the value is turned round here
        // and again in apply.
        setChecked(kDisabledCheck, p.enabled ? 0 : 1);
    }
    dirty_ = false;
    centerOn(owner());
    return true;
}

void DisplayPage::apply()
{
    const plat::Control* list = control(kTypeList);
    const int s = list->selection();
    // No selection gives type 0.
    const int32_t type = s < 0 ? 0 : static_cast<int32_t>(list->itemData(s));
    const std::string caption = trimmed(itemText(kCaptionEdit), 127);
    const auto extent = [&](int id) {
        // Text that does not start with a number reads as 0, which setWidth and setHeight turn
        // into the default; "2.5" becomes 2500.
        return static_cast<uint32_t>(std::strtod(trimmed(itemText(id), 63).c_str(), nullptr) * 1000);
    };
    const uint32_t width = extent(kWidthEdit), height = extent(kHeightEdit);
    const bool enabled = isChecked(kDisabledCheck) == 0;
    // The fields were read once above, so all controls of the page receive the same values.
    for (KestoControl* c : controls_) {
        c->setType(type);
        c->setCaption(caption);
        c->setWidth(width);
        c->setHeight(height);
        c->setEnabled(enabled);
    }
}

}  // namespace kestox
