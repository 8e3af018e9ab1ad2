// client/dialogs/formfield.cpp — the fields of the profile forms.

#include "client/dialogs/formfield.h"

#include "client/dialogs/fieldmask.h"
#include "client/dialogs/listeditor.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/session/docprofile.h"
#include "core/util/safestring.h"
#include "core/util/vyxlist.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/vyxtime.h"
#include "library/cache/vyxcache.h"
#include "library/plugin/vyxdmplg.h"
#include "platform/messagebox.h"
#include "platform/viewservices.h"
#include "platform/winuser.h"

#include <algorithm>
#include <cstring>

namespace cldlg {

namespace {

// The picture of a date-and-time field from the display settings: the date
// and the time picture joined by a blank; without a time picture, the
// locale's time picture stands in, and without either the locale's short
// date and time pictures; the time picture alone when only it is set.
std::string dateTimeFormat(const std::string& date, const std::string& time)
{
    if (!time.empty())
        return date.empty() ? time : date + " " + time;
    char locale[126] = {};
    // If the call fails the date picture stands alone. It may be empty, and createControl then
    // writes no format into the definition.
    if (vyxutil_timeGetDateTimeFormatString(locale, sizeof locale, date.empty(), 1, 1) != S_OK)
        return date;
    return date.empty() ? std::string(locale) : date + " " + locale;
}

using plat::ControlKind;
namespace style = plat::style;

// Texts of the fields.
constexpr UINT kValidationCaption = 13600;
constexpr UINT kRequiredEmpty = 13601;
constexpr UINT kMaskNotMatched = 13602;
constexpr UINT kMaskTypingCaption = 100;
// One text for each refusal that checkMaskCharacter can explain to the user. The last one also
// takes the position's set as a second insert.
constexpr UINT kTypedNotDigit = 13605;
constexpr UINT kTypedNotLetter = 13606;
constexpr UINT kTypedNotInSet = 13607;
constexpr UINT kNoneEntry = 13631;
constexpr UINT kFieldButtonCaption = 13647;

// A date attribute: its flag bits 2 to 4 are 8.
constexpr DWORD kAttrTypeMask = 0x1C;
// Compared after masking with 0x1C: flags of 0x0B leave 0x08 and mean a date, whatever the low two
// bits say.
constexpr DWORD kAttrTypeDate = 0x08;
constexpr DWORD kAttrRequired = 0x01;
// Definition places by kind.
constexpr std::size_t kDefMask = 124;
constexpr std::size_t kDefMaskSize = 257;
// A value list with this flag gets an extra entry for "no value", which getValue turns back into
// an empty text.
constexpr std::size_t kCvlNoneFlag = 0x10;
// The room a radio button's mark and its spacing take beside the caption.
constexpr int kRadioMarkWidth = 26;

// The length is bounded by the place's size, so a text that fills its place without a terminating
// zero is not read beyond it.
std::string defText(const PropertyEntry& def, std::size_t offset, std::size_t size)
{
    const char* p = textAt(&def, offset);
    return std::string(p, strnlen(p, size));
}

// A missing attribute and one without a value buffer both read as an empty text, so callers need
// not test for either.
std::string attrValue(const ProfileAttr* attr)
{
    if (!attr || !attr->pchValue.get())
        return {};
    const char* v = attr->pchValue.get();
    return std::string(v, strnlen(v, static_cast<std::size_t>(std::max<LONG>(attr->lValueSize, 0)) + 1));
}

bool attrReadOnly(const ProfileAttr* attr) noexcept
{
    return attr && (attr->dwFlags & kProfileAttrReadOnly);
}

} // namespace

// Keeps a reference to the host and a pointer to the definition, so both must outlive the field.
// The definition is also written to: create may change its type and flags, createControl its date
// format.
FormField::FormField(FormHost& host, PropertyEntry& def, int baseId) : host_(host), def_(&def), base_(baseId) {}

// Reaches the controls through the form's window, which must therefore still exist when a field is
// destroyed.
FormField::~FormField()
{
    // Controls belong to the form's window; a field that goes hides them.
    for (int i = 0; i <= 3; ++i)
        if (plat::Control* c = window().control(base_ + i))
            c->setVisible(false);
}

plat::Control* FormField::control(int offset) const noexcept
{
    return window().control(base_ + offset);
}

// Takes over a control of the same id and kind that an earlier field left behind. Such a control
// may be hidden, disabled or hold an old text, so all three are set again below.
void FormField::addControl(int id, ControlKind kind, const std::string& text, DWORD style)
{
    plat::Control* c = window().control(id);
    if (!c || c->kind() != kind)
        c = window().addControl(plat::ControlTemplate(id, kind, text, style));
    if (!c)
        return;
    c->setText(text);
    c->setVisible(true);
    c->setEnabled((style & style::kDisabled) == 0);
}

// Binds before making the controls, because the attribute's type can turn the field into a date
// picker and its size sets the entry length. Returns null for a nameless definition that is not a
// label; otherwise the caller owns the field.
std::unique_ptr<FormField> FormField::create(FormHost& host, PropertyEntry& def, int baseId, DmObj* profile)
{
    if (def.lType != kFieldLabel && def.achName[0] == '\0')
        return nullptr;
    std::unique_ptr<FormField> field(new FormField(host, def, baseId));
    // A label field shows its text in its main control, so the label beside it stays empty and the
    // text does not appear twice.
    const std::string label = def.lType == kFieldLabel ? std::string() : defText(def, 49, sizeof def.achText);
    field->addControl(field->labelId(), ControlKind::kStatic, label, 0);
    // Written back into the definition, so that a row count of zero or less is read as one row
    // from here on.
    if (def.lNumber2 < 1)
        def.lNumber2 = 1;
    if (profile && def.achName[0]) {
        // Needed before any value is shown: storedAsPicked uses it to decide whether a time is
        // converted.
        field->libType_ = profile->hdr.libType;
        field->bind(profile);
        if (field->attr_ && (field->attr_->dwFlags & kAttrTypeMask) == kAttrTypeDate && def.lType != kFieldDate) {
            // Date attributes always get a date picker; one in place of a
            // display field only shows the date, as the field did.
            if (def.lType == kFieldDisplay)
                def.dwFlags |= kFieldReadOnly;
            def.lType = kFieldDate;
            // The mask's place in the definition also holds the picker's format. A text mask left
            // there would be taken for a date format and would keep the display settings from
            // supplying one.
            setFieldAt<LONG>(&def, kPropertyValue, kSubtypeDate);
            std::memset(textAt(&def, kDefMask), 0, kDefMaskSize);
        }
    }
    field->createControl(profile);
    return field;
}

// Makes the controls for the definition's type. Text, plug-in, combo and date fields load their
// attribute's value at once through setValue(nullptr); display, multi-line, list and check box
// fields stay without a value until setValue is called.
void FormField::createControl(DmObj* profile)
{
    (void)profile;
    const bool readOnly = (def_->dwFlags & kFieldReadOnly) != 0;
    const DWORD disabled = readOnly ? style::kDisabled : 0;
    const LONG subtype = fieldAt<LONG>(def_, kPropertyValue);
    switch (def_->lType) {
    case kFieldDisplay:
        // A field of one row keeps its value on that row: a long value (a
        // file's name) is cut in its middle, its whole text the tip, where
        // wrapped it lost its last line below the field.
        addControl(base_, ControlKind::kStatic, "", rows() <= 1 ? style::kPathEllipsis : 0);
        break;
    case kFieldText:
    case kFieldMultiLine:
    case kFieldPlugin: {
        const bool multi = (def_->dwFlags & kFieldMultiValue) != 0;
        DWORD s = disabled;
        if (def_->lType == kFieldMultiLine)
            s |= style::kMultiline;
        // A multi-value text is not typed into but changed through the list editor, which knows
        // the quoting. The digits style is tested first, so a digits field stays open to typing
        // even when it is multi-value.
        if (def_->lType == kFieldText && subtype == kSubtypeDigits)
            s |= style::kNumber;
        else if (multi)
            s |= style::kReadOnly;
        addControl(base_, ControlKind::kEdit, "", s);
        if (def_->lType != kFieldPlugin)
            mask_ = defText(*def_, kDefMask, kDefMaskSize);
        // The button has id base_ + 2, which is the third option's id in a radio field.
        // listEditorButton_ tells onEvent whether a click opens the list editor or runs the
        // plug-in.
        if (multi || def_->lType == kFieldPlugin) {
            hasButton_ = true;
            listEditorButton_ = def_->lType != kFieldPlugin;
            addControl(base_ + 2, ControlKind::kButton, text(kFieldButtonCaption, "..."), disabled);
            // The longest entry the list editor is given; it stays unset for an unbound field and
            // is not passed on for other types.
            if (def_->lType == kFieldText && attr_)
                entryLength_ = attr_->lValueSize;
        }
        if (def_->lType != kFieldMultiLine)
            setValue(nullptr);
        break;
    }
    case kFieldList:
    case kFieldCombo:
        addControl(base_, ControlKind::kCombo, "", disabled | (def_->lType == kFieldCombo ? style::kEditableCombo : 0));
        if (def_->lType == kFieldCombo)
            setValue(nullptr);
        break;
    case kFieldCheckBox:
        addControl(base_, ControlKind::kCheckBox, defText(*def_, kPropertyText116, 33), disabled);
        break;
    case kFieldRadio: {
        // The group style belongs on the first option only: it marks where the group starts, and
        // the options after it join that group.
        addControl(base_, ControlKind::kRadio, defText(*def_, kPropertyText116, 33), disabled | style::kGroup);
        addControl(base_ + 1, ControlKind::kRadio, defText(*def_, kPropertyText214, 33), disabled);
        if (def_->lNumber3 == 1)
            addControl(base_ + 2, ControlKind::kRadio, defText(*def_, kPropertyText312, 33), disabled);
        // The first option is chosen until setValue runs. From then on a value that matches no
        // option leaves them all unchecked.
        window().setChecked(base_, plat::BST_CHECKED);
        return;
    }
    case kFieldDate: {
        // Lets the picker stand for "no date", which dateText returns as an empty text.
        DWORD s = disabled | style::kShowNone;
        if (subtype == kSubtypeTime)
            s |= style::kTimeFormat;
        addControl(base_, ControlKind::kDate, "", s);
        // A format from the client's display settings is written into the definition.
        std::string format = defText(*def_, kDefMask, kDefMaskSize);
        const ClientDisplaySettings* settings = host_.formDisplaySettings();
        // A format in the definition wins; the display settings only fill an empty one. With
        // "DD.MM.YYYY" and "HH:mm" a date-and-time field gets "DD.MM.YYYY HH:mm".
        if (format.empty() && settings) {
            const std::string date(settings->achDateFormat, strnlen(settings->achDateFormat, 65));
            const std::string time(settings->achTimeFormat, strnlen(settings->achTimeFormat, 65));
            if (subtype == kSubtypeDate)
                format = date;
            else if (subtype == kSubtypeTime)
                format = time;
            else if (subtype == kSubtypeDateTime)
                format = dateTimeFormat(date, time);
            // Must come before setValue, which reads the format back from the definition to give
            // it to the picker.
            if (!format.empty())
                copyText(textAt(def_, kDefMask), kDefMaskSize, format.c_str());
        }
        setValue(nullptr);
        break;
    }
    case kFieldLabel:
        addControl(base_, ControlKind::kStatic, defText(*def_, 49, sizeof def_->achText), 0);
        break;
    default:
        break;
    }
}

// The attribute belongs to the profile and is only pointed to, so the profile must live as long as
// the binding. The pointer is cleared first, so a failed lookup leaves the field unbound and not
// tied to an earlier profile.
void FormField::bind(DmObj* profile)
{
    attr_ = nullptr;
    if (!profile || def_->achName[0] == '\0')
        return;
    ProfileAttr* attr = nullptr;
    if (vyxdmobj_DocProfileGetAttrPtr(&attr, def_->achName, profile) == S_OK)
        attr_ = attr;
}

// ---- values -------------------------------------------------------------------------

bool FormField::storedAsPicked() const noexcept
{
    // Holdfast attributes of repository type codes 7 and 8 hold local times.
    if (libType_ != vyxLibTypeHoldfastMgr || !attr_)
        return false;
    // The code sits in bits 1 to 8, and the lowest bit does not count: 0x0E and 0x0F both give 7,
    // 0x10 gives 8.
    const DWORD code = (static_cast<DWORD>(attr_->lDefinitionWord) >> 1) & 0xFF;
    return code == 7 || code == 8;
}

// Besides filling the picker, this records the text and the moment shown for it. dateText compares
// against both to tell a user's change from an untouched field.
void FormField::setDateText(const std::string& value)
{
    plat::Control* c = control();
    if (!c)
        return;
    dateSet_ = true;
    dateSetFrom_ = value;
    // Reset before the text is parsed: an empty or unreadable text then counts as "nothing shown",
    // and dateText hands that text back as long as the picker stays empty.
    dateShown_.reset();
    const std::string t = trimmed(value);
    SYSTEMTIME stored{};
    if (t.empty() || vyxutil_timeGetSystemTimeFromVyxTimeString(&stored, t.c_str()) != S_OK) {
        c->setDate(nullptr);
        return;
    }
    // Stored times are turned into local time for the picker, except those already stored as
    // local; converting these would shift them by the zone's offset.
    SYSTEMTIME shown = stored;
    if (!storedAsPicked())
        vyxutil_timeGetLocalSystemTimeFromSystemTime(&shown, &stored);
    c->setDate(&shown);
    // The converted time is kept, not the stored one, because that is what the picker will report.
    dateShown_ = shown;
}

namespace {

// The day of the week is left out: it follows from the date and need not be filled in the same way
// on both sides.
bool sameMoment(const SYSTEMTIME& a, const SYSTEMTIME& b) noexcept
{
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
           a.wMinute == b.wMinute && a.wSecond == b.wSecond && a.wMilliseconds == b.wMilliseconds;
}

} // namespace

std::string FormField::dateText() const
{
    const plat::Control* c = control();
    if (!c)
        return {};
    SYSTEMTIME shown{};
    const bool picked = c->date(shown);
    // A picker still showing what its value put there is no change: its
    // text is given back as it was, where the time written anew from the
    // picker lost the stored fraction of a second (a library's timestamp)
    // and was taken for a change, which a form with nothing changed then
    // stored.
    if (dateSet_ && picked == dateShown_.has_value() && (!picked || sameMoment(shown, *dateShown_)))
        return dateSetFrom_;
    // Reached with an empty picker when a date was shown before, so the user has cleared it.
    if (!picked)
        return {};
    SYSTEMTIME stored = shown;
    // The reverse of the conversion in setDateText. Both must ask storedAsPicked, or a date that
    // is shown and then edited would move by the zone's offset.
    if (!storedAsPicked())
        vyxutil_timeGetSystemTimeFromLocalSystemTime(&stored, &shown);
    char out[64] = {};
    vyxutil_timeGetVyxTimeStringFromSystemTime(out, sizeof out, &stored);
    return out;
}

// Null means the bound attribute's value, while an empty text really empties the field. The
// attribute itself is not touched; apply writes it.
void FormField::setValue(const char* value)
{
    const std::string t = value ? std::string(value) : attrValue(attr_);
    plat::Control* c = control();
    switch (def_->lType) {
    case kFieldDisplay:
        if (c)
            c->setText(t);
        break;
    case kFieldText:
    case kFieldMultiLine:
    case kFieldPlugin:
        if (c) {
            c->setText(t);
            // maskText_ follows what the program puts into the control, so onEvent can tell such a
            // change from typing.
            maskText_ = t;
        }
        // The link goes before the mask, so its default value fills an empty field and the
        // template appears only if the field is still empty. That is why the control's text is
        // tested below and not t.
        if (hasLink())
            refreshFromLink();
        if (c && !mask_.empty() && c->text().empty()) {
            const std::string tpl = maskTemplate(mask_);
            // A mask of literals alone, such as "A-B", has nothing to type over, so it is shown
            // without the replace-in-place handling.
            if (templateHasPositions(mask_))
                maskActive_ = true;
            if (!tpl.empty()) {
                c->setText(tpl);
                // While the mask is active the field keeps the template's
                // length itself: a typed character replaces the one at its
                // position, which an edit limited to that length would refuse.
                if (!maskActive_)
                    c->setTextLimit(static_cast<int>(tpl.size()));
                maskText_ = tpl;
            }
        }
        break;
    case kFieldList:
        // The entries must be there before the value can be looked up among them.
        fillOnce();
        if (c) {
            int index = -1;
            for (int i = 0; i < c->itemCount(); ++i)
                if (c->itemText(i) == t) {
                    index = i;
                    break;
                }
            if (index < 0 && !t.empty())
                index = c->addItem(t);   // a stored value is never lost from view
            c->setSelection(index);
        }
        notifyDependents();
        break;
    case kFieldCombo:
        fillOnce();
        // Set after the filling, which may put a link's default into the text: the value given
        // here has the last word, even when it is empty.
        if (c)
            c->setText(t);
        notifyDependents();
        break;
    case kFieldCheckBox:
        // Case does not matter. A value that differs from the checked text, even an unknown one,
        // shows as unchecked, and getValue then returns the definition's unchecked text.
        if (c)
            c->setChecked(equalsNoCase(t.c_str(), defText(*def_, kPropertyText149, 65).c_str()) ? plat::BST_CHECKED
                                                                                                : plat::BST_UNCHECKED);
        break;
    case kFieldRadio: {
        const std::size_t values[3] = {kPropertyText149, kPropertyText247, kPropertyText345};
        // Keeps two options with equal values from both being checked; the first one wins.
        bool found = false;
        for (int i = 0; i < 3; ++i) {
            plat::Control* option = control(i);
            if (!option || option->kind() != ControlKind::kRadio)
                continue;
            const bool match = !found && equalsNoCase(t.c_str(), defText(*def_, values[i], 65).c_str());
            found = found || match;
            option->setChecked(match ? plat::BST_CHECKED : plat::BST_UNCHECKED);
        }
        break;
    }
    case kFieldDate:
        setDateText(t);
        if (c)
            c->setDateFormat(defText(*def_, kDefMask, kDefMaskSize));
        notifyDependents();
        break;
    case kFieldLabel:
        if (c)
            c->setText(defText(*def_, 49, sizeof def_->achText));
        break;
    default:
        break;
    }
    // Comes last because the text limit depends on whether the mask has just become active.
    applyReadOnlyRules();
}

void FormField::applyReadOnlyRules()
{
    if (!attr_)
        return;
    plat::Control* c = control();
    const LONG k = def_->lType;
    // One below the attribute's size, which is the room copyText gets in apply: a size of 33 lets
    // 32 characters be typed. An active mask is exempt, since each typed character is first
    // inserted and then moved into place.
    if (c && (k == kFieldText || k == kFieldMultiLine || k == kFieldPlugin || k == kFieldCombo) &&
        attr_->lValueSize > 1 && !maskActive_)
        c->setTextLimit(attr_->lValueSize - 1);
    // Either side can lock the field, the form's definition or the profile's attribute. A label
    // ignores the attribute's flag.
    const bool readOnly = (def_->dwFlags & kFieldReadOnly) || (k != kFieldLabel && attrReadOnly(attr_));
    if (!readOnly)
        return;   // setting a value never enables a control
    // control() reaches the first option only, so the others are disabled one by one.
    if (k == kFieldRadio) {
        for (int i = 0; i < 3; ++i)
            if (plat::Control* option = control(i); option && option->kind() == ControlKind::kRadio)
                option->setEnabled(false);
        return;
    }
    if (c)
        c->setEnabled(false);
    // Without this the list editor or the plug-in could still change the value of a locked field.
    if (hasButton_)
        if (plat::Control* b = control(2))
            b->setEnabled(false);
}

// Unlike setValue, this does not add a value the list lacks: the field then shows no selection.
// Fields that are not lists are left alone.
void FormField::selectListValue(const char* value)
{
    if (def_->lType != kFieldList || !control())
        return;
    const std::string t = value ? std::string(value) : attrValue(attr_);
    fillOnce();
    plat::Control* c = control();
    int index = -1;
    for (int i = 0; i < c->itemCount(); ++i)
        if (c->itemText(i) == t) {
            index = i;
            break;
        }
    c->setSelection(index);
    notifyDependents();
    if ((def_->dwFlags & kFieldReadOnly) || attrReadOnly(attr_))
        c->setEnabled(false);
}

// Returns the value as it would be stored, not as it is shown: the texts behind check boxes and
// radio options, and dates in the library's form.
std::string FormField::getValue() const
{
    const plat::Control* c = control();
    switch (def_->lType) {
    case kFieldDisplay:
    case kFieldText:
    case kFieldMultiLine:
    case kFieldPlugin:
        return c ? c->text() : std::string();
    case kFieldList:
    case kFieldCombo: {
        if (!c)
            return {};
        std::string t = def_->lType == kFieldList ? (c->selection() >= 0 ? c->itemText(c->selection()) : "")
                                                  : c->text();
        // The entry for "no value" is shown as a text but stored as an empty value.
        if (hasNoneEntry_ && t == noneEntry_)
            t.clear();
        return t;
    }
    case kFieldCheckBox:
        // The definition holds one text for each state; a missing control counts as unchecked.
        return defText(*def_, c && c->checked() == plat::BST_CHECKED ? kPropertyText149 : 214, 65);
    case kFieldRadio: {
        const std::size_t values[3] = {kPropertyText149, kPropertyText247, kPropertyText345};
        for (int i = 0; i < 3; ++i) {
            const plat::Control* option = control(i);
            if (option && option->kind() == ControlKind::kRadio && option->checked() == plat::BST_CHECKED)
                return defText(*def_, values[i], 65);
        }
        return {};
    }
    case kFieldDate:
        return dateText();
    default:
        return {};
    }
}

// Checks first and writes last, so a failure leaves the attribute as it was. A field without an
// attribute or value buffer has nothing to store and succeeds.
HRESULT FormField::apply(bool skipRequired)
{
    if (!attr_ || !attr_->pchValue.get())
        return S_OK;
    std::string value = getValue();
    // Cut before the comparison below, so that the attribute is compared with what it can hold. A
    // negative size counts as zero.
    if (value.size() > static_cast<std::size_t>(std::max<LONG>(attr_->lValueSize, 0)))
        value.resize(static_cast<std::size_t>(std::max<LONG>(attr_->lValueSize, 0)));
    const bool required = (def_->dwFlags & kFieldRequired) || (attr_->dwFlags & kAttrRequired);
    // skipRequired lifts this test only; the mask below is checked either way.
    if (required && !skipRequired && value.empty()) {
        showMessage(window().handle(), plat::MB_ICONSTOP, kValidationCaption, kRequiredEmpty, attr_->achDisplayName);
        setFocus();   // the field the message names, ready to be typed into
        return E_FAIL;
    }
    if ((def_->lType == kFieldText || def_->lType == kFieldMultiLine) && control()) {
        std::size_t at = 0;
        // The mask is held against the whole text in the control, not against the value cut to the
        // attribute's size.
        const std::string shown = control()->text();
        const MaskRefusal r = checkMaskText(mask_, shown, &at);
        if (r != MaskRefusal::kAccepted) {
            const std::vector<MaskPosition> positions = parseMask(mask_);
            // A refusal comes from a character of the text, so the position lies inside it.
            const char typed[2] = {shown[at], 0};
            if (r == MaskRefusal::kNotDigit)
                showMessage(window().handle(), plat::MB_ICONSTOP, kMaskTypingCaption, kTypedNotDigit, typed);
            else if (r == MaskRefusal::kNotLetter)
                showMessage(window().handle(), plat::MB_ICONSTOP, kMaskTypingCaption, kTypedNotLetter, typed);
            else if (r == MaskRefusal::kNotInSet)
                showMessage(window().handle(), plat::MB_ICONSTOP, kMaskTypingCaption, kTypedNotInSet, typed,
                            positions[at].set.c_str());
            // Follows the message on the single character, if there was one. A wrong literal or a
            // character beyond the mask brings this message alone.
            showMessage(window().handle(), plat::MB_ICONSTOP, kValidationCaption, kMaskNotMatched, attr_->achDisplayName);
            setFocus();
            return E_FAIL;
        }
    }
    // Only a real change sets the apply flag. This relies on dateText returning an untouched
    // date's text exactly as it was stored.
    if (value != attrValue(attr_)) {
        copyText(attr_->pchValue.get(), static_cast<std::size_t>(attr_->lValueSize), value.c_str());
        attr_->dwFlags |= kProfileAttrApply;
    }
    return S_OK;
}

void FormField::setFocus()
{
    plat::Control* c = control();
    // A radio field does not take the focus, so after a refused apply it stays where it was.
    if (!c || def_->lType == kFieldRadio)
        return;
    if (def_->lType == kFieldList)
        c->setSelection(c->selection());
    window().setFocus(base_);
}

// ---- masks while typing ---------------------------------------------------------------

bool FormField::checkTyped(const std::vector<MaskPosition>& positions, std::size_t at, unsigned char ch)
{
    // A position beyond the mask comes back as kNoPosition, so positions[at] is read below only
    // for a place that exists. Wrong literals are refused without a message.
    const MaskRefusal r = checkMaskCharacter(positions, at, ch);
    const char shown[2] = {static_cast<char>(ch), 0};
    if (r == MaskRefusal::kNotDigit)
        showMessage(window().handle(), plat::MB_ICONSTOP, kMaskTypingCaption, kTypedNotDigit, shown);
    else if (r == MaskRefusal::kNotLetter)
        showMessage(window().handle(), plat::MB_ICONSTOP, kMaskTypingCaption, kTypedNotLetter, shown);
    else if (r == MaskRefusal::kNotInSet)
        showMessage(window().handle(), plat::MB_ICONSTOP, kMaskTypingCaption, kTypedNotInSet, shown,
                    positions[at].set.c_str());
    return r == MaskRefusal::kAccepted;
}

// Works out the new text from the one before and the one now in the edit. With "##-##", a 5 typed
// before the '-' gives "##5-##"; the first difference is at 2, the next typing place is 3, and the
// text becomes "##-5#".
void FormField::typedIntoMask(const std::string& typed)
{
    plat::Control* c = control();
    const std::string before = maskText_;
    // One character typed over a position: the edit shows it inserted at the
    // caret; the mask takes it in place of the character there.
    std::string after = before;
    if (typed.size() == before.size() + 1) {
        // The first difference marks the typed character. If there is none before the end, i is
        // the old length, which still lies inside typed; maskCaretPosition then turns back to the
        // last typing place.
        std::size_t i = 0;
        while (i < before.size() && typed[i] == before[i])
            ++i;
        const std::vector<MaskPosition> positions = parseMask(mask_);
        const int at = maskCaretPosition(positions, static_cast<int>(i), 1);
        const unsigned char ch = static_cast<unsigned char>(typed[i]);
        // The field may hold a value shorter than its mask, so the place found must also exist in
        // the text.
        if (at >= 0 && static_cast<std::size_t>(at) < after.size() &&
            checkTyped(positions, static_cast<std::size_t>(at), ch))
            after[static_cast<std::size_t>(at)] = static_cast<char>(ch);
    } else if (typed.size() == before.size()) {
        // Replaced in place (a selection typed over): each changed character is checked.
        const std::vector<MaskPosition> positions = parseMask(mask_);
        // Each accepted change is kept and each refused one goes back to its old character, with
        // its own message where the refusal has one.
        for (std::size_t i = 0; i < typed.size(); ++i)
            if (typed[i] != before[i] && checkTyped(positions, i, static_cast<unsigned char>(typed[i])))
                after[i] = typed[i];
    }
    // Deleting is ignored while the mask is active.
    maskText_ = after;
    if (c && c->text() != after)
        c->setText(after);
}

// ---- value lists -----------------------------------------------------------------------

bool FormField::readValues(const char* listName, bool byProperty, std::vector<std::string>& values, bool* noneFlag)
{
    ClientLib* lib = host_.formLibrary();
    if (!lib)
        return false;
    DmObj* list = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&list, lib->session.hdr.libType, vyxDmObjTypeCvlListCfg, nullptr)))
        return false;
    copyText(list->hdr.achName, sizeof list->hdr.achName, listName);
    // The status window stays out of the way while the library is asked.
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(3);
    const HRESULT hr = byProperty
                           ? vyxcache_clientReadLibPropCvlList(list, lib->session.hdr.achName, lib->session.achClientCacheServer,
                                                               lib->session.achSOAPServerURL, vyxDmObjTypeCvlListCfg, listName)
                           : vyxcache_clientReadObject(list, lib->session.hdr.achName, lib->session.achClientCacheServer,
                                                       lib->session.achSOAPServerURL, vyxDmObjTypeCvlListCfg, listName);
    // Pairs with the call before the read; a return added between the two would leave the display
    // mode changed.
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(4);
    bool ok = false;
    if (hr == S_OK) {
        // The cast holds because the object was allocated above with the value list's type.
        const auto* cvl = reinterpret_cast<const CvlListCfg*>(list);
        if (noneFlag)
            *noneFlag = (cvl->dwFlags & kCvlNoneFlag) != 0;
        const DWORD n = vyxutil_utlVyxListHeldCount(&cvl->values, sizeof(plat::Slot<char>));
        for (DWORD i = 0; i < n; ++i) {
            auto* slot = static_cast<plat::Slot<char>*>(vyxutil_utlVyxListItem(&cvl->values, i, sizeof(plat::Slot<char>)));
            const char* v = slot ? slot->get() : nullptr;
            if (v && *v)
                values.emplace_back(v);
        }
        ok = true;
    }
    // Frees the object on success and failure alike; the entries were copied into strings before.
    vyxdmobj_ObjectAllocFree(&list);
    return ok;
}

// Puts off asking the library until the entries are needed, by a value to show or by the focus. A
// linked field gets its entries through the link, others from their attribute's own list.
void FormField::fillOnce()
{
    if (filled_ || (def_->lType != kFieldList && def_->lType != kFieldCombo) || !control())
        return;
    if (hasLink())
        fillFromLink(false);
    else
        fillFromValueList();
}

void FormField::fillFromValueList()
{
    plat::Control* c = control();
    c->clearItems();
    // Keeps the user from working in the form while the library is asked; switched back on below
    // whether or not the read succeeded.
    window().enable(false);
    const plat::CursorHandle before = plat::setCursor(plat::kWaitCursor);
    std::vector<std::string> values;
    readValues(def_->achName, true, values, nullptr);
    // An entry that is found counts as a duplicate only if its text equals the value exactly.
    for (const std::string& v : values)
        if (c->findItemText(v) < 0 || c->itemText(c->findItemText(v)) != v)
            c->addItem(v);
    plat::setCursor(before);
    c->setSelection(-1);
    window().enable(true);
    // Set even after a failed read, so the library is not asked again each time the field gets the
    // focus.
    filled_ = true;
}

// The text other fields' links compare with. Unlike getValue it keeps the "(none)" entry's own
// text, so a link can have an entry for it.
std::string FormField::currentListText() const
{
    const plat::Control* c = control();
    if (!c)
        return {};
    if (def_->lType == kFieldList || def_->lType == kFieldCombo) {
        if (def_->lType == kFieldCombo)
            return c->text();
        return c->selection() >= 0 ? c->itemText(c->selection()) : std::string();
    }
    if (def_->lType == kFieldDate)
        return dateText();
    return c->text();
}

// Picks the value list and default that hold now. With a controlling field they come from the
// entry matching its value, otherwise from the link itself. When no entry matches, it returns
// false and leaves both texts as they were.
bool FormField::linkChoice(std::string& listName, std::string& defaultValue) const
{
    if (!link_)
        return false;
    if (controlling_ && !link_->controllingAttribute.empty()) {
        // A value put aside by runListEditor goes before the controlling field's present text.
        const std::string value = controllingValue_.empty() ? controlling_->currentListText() : controllingValue_;
        bool found = false;
        for (const LinkEntry& e : link_->entries)
            if (equalsNoCase(e.controllingValue.c_str(), value.c_str())) {
                listName = e.listName;   // with several equal entries the last one counts
                defaultValue = e.defaultValue;
                found = true;
            }
        return found;
    }
    listName = link_->listName;
    defaultValue = link_->defaultValue;
    return true;
}

void FormField::fillFromLink(bool byControllingChange)
{
    plat::Control* c = control();
    std::string listName, defaultValue;
    // If no entry fits the controlling value, the list name stays empty: the old entries are
    // removed and nothing is read.
    linkChoice(listName, defaultValue);
    // Must be read before the entries are cleared, or the selection it comes from is gone.
    const std::string previous = c->selection() >= 0 ? c->itemText(c->selection()) : c->text();
    c->clearItems();
    if (!listName.empty()) {
        window().enable(false);
        const plat::CursorHandle before = plat::setCursor(plat::kWaitCursor);
        std::vector<std::string> values;
        bool none = false;
        readValues(listName.c_str(), false, values, &none);
        // Added first, so it heads the list; a value with the same text is then dropped as a
        // duplicate.
        if (none) {
            noneEntry_ = text(kNoneEntry, "(none)");
            hasNoneEntry_ = true;
            c->addItem(noneEntry_);
        }
        for (const std::string& v : values) {
            bool present = false;
            for (int i = 0; i < c->itemCount() && !present; ++i)
                present = c->itemText(i) == v;
            if (!present)
                c->addItem(v);
        }
        plat::setCursor(before);
        auto selectStarting = [&](const std::string& prefix) {
            for (int i = 0; i < c->itemCount(); ++i)
                if (startsWithNoCase(c->itemText(i), prefix)) {
                    c->setSelection(i);
                    // A combo's text is set as well as its selection, so that getValue, which
                    // reads the text, returns the chosen entry.
                    if (def_->lType == kFieldCombo)
                        c->setText(c->itemText(i));
                    return true;
                }
            return false;
        };
        // After a change of the controlling field the old choice belongs to another list, so it is
        // given up for the default.
        const bool kept = !byControllingChange && !previous.empty() && selectStarting(previous);
        if (!kept) {
            c->setSelection(-1);
            if (!defaultValue.empty())
                selectStarting(defaultValue);
        }
        window().enable(true);
    }
    // Told even when the list came out empty, since fields that hang on this one must follow in
    // that case too.
    notifyDependents();
    filled_ = true;
}

// The object must be a value list link, as the cast does not check it. All texts are copied, so
// the link does not point into the object afterwards.
void FormField::setLink(const DmObj* object)
{
    const auto* cfg = reinterpret_cast<const CvlLinkCfg*>(object);
    auto link = std::make_unique<Link>();
    link->name = cfg->hdr.achName;
    link->controlledAttribute = std::string(cfg->achText1, strnlen(cfg->achText1, sizeof cfg->achText1));
    link->listName = std::string(cfg->achName, strnlen(cfg->achName, sizeof cfg->achName));
    link->defaultValue = std::string(cfg->achText2, strnlen(cfg->achText2, sizeof cfg->achText2));
    link->controllingAttribute = std::string(cfg->achText3, strnlen(cfg->achText3, sizeof cfg->achText3));
    const DWORD n = vyxutil_utlVyxListHeldCount(&cfg->links, sizeof(CvlLinkEntry));
    for (DWORD i = 0; i < n; ++i) {
        const auto* e = static_cast<const CvlLinkEntry*>(vyxutil_utlVyxListItem(&cfg->links, i, sizeof(CvlLinkEntry)));
        if (!e)
            continue;
        // Filled by position, so the order must match LinkEntry's members. achText1 is the
        // controlling value here, while in the link itself it is the controlled attribute.
        link->entries.push_back({std::string(e->achText1, strnlen(e->achText1, sizeof e->achText1)),
                                 std::string(e->achName, strnlen(e->achName, sizeof e->achName)),
                                 std::string(e->achText2, strnlen(e->achText2, sizeof e->achText2))});
    }
    link_ = std::move(link);
    controllingChanged_ = false;
}

std::string FormField::linkControllingAttribute() const
{
    return link_ ? link_->controllingAttribute : std::string();
}

// The counterpart of fillFromLink for edits: it offers the link's default only to an empty field
// and reads no list.
void FormField::refreshFromLink()
{
    plat::Control* c = control();
    if (!c || !link_)
        return;
    std::string listName, candidate;
    const bool have = linkChoice(listName, candidate);
    // An edit never overwrites text that is already there.
    if (c->text().empty() && have && !candidate.empty()) {
        c->setText(candidate);
        maskText_ = candidate;
    }
    notifyDependents();
    filled_ = true;
}

// A field without a link of its own reports nothing to the host.
void FormField::notifyDependents()
{
    if (!link_)
        return;
    const LONG k = def_->lType;
    const int senderKind = (k == kFieldList || k == kFieldCombo) ? kSenderCombo : kSenderEdit;
    host_.fieldChanged(*this, senderKind);
}

// Reacts only if the sender's attribute is the one this field's link names. The sender is kept as
// a pointer and asked for its text later, so it must not go before this field stops using it.
void FormField::onFieldChanged(FormField& sender, int senderKind)
{
    if (&sender == this || !link_ || link_->controllingAttribute.empty())
        return;
    if (!equalsNoCase(link_->controllingAttribute.c_str(), sender.attributeName()))
        return;
    controlling_ = &sender;
    controllingKind_ = senderKind;
    // Drops the value put aside by the list editor, so that linkChoice reads the sender's new
    // text.
    controllingValue_.clear();
    const LONG k = def_->lType;
    if (k == kFieldList || k == kFieldCombo) {
        controllingChanged_ = true;
        filled_ = false;
        fillFromLink(true);
    } else if (k == kFieldText || k == kFieldMultiLine || k == kFieldPlugin) {
        refreshFromLink();
    }
}

// ---- geometry ------------------------------------------------------------------------------

void FormField::place(const plat::ControlRect& label, const plat::ControlRect& k)
{
    if (plat::Control* l = window().control(labelId()))
        l->setPlacement(label);
    if (def_->lType == kFieldRadio) {
        // The options spread over the rectangle by the definition's rows.
        int options = 0;
        for (int i = 0; i < 3; ++i)
            if (plat::Control* o = control(i); o && o->kind() == ControlKind::kRadio)
                ++options;
        const int n = def_->lNumber2 > 0 ? def_->lNumber2 : 1;
        const int h = k.height() / n;
        const int width = k.width();
        auto put = [&](int i, int left, int top, int w) {
            // Options have a fixed height of 23 pixels however tall a row is.
            if (plat::Control* o = control(i))
                o->setPlacement({left, top, left + w, top + 23});
        };
        if (n == 1) {
            // Side by side, 5 pixels apart. Equal shares, unless a longer
            // caption needs more: then each option gets what its caption
            // needs and an equal part of the rest.
            const int gaps = 5 * (options - 1);
            // Three options in 310 pixels leave 300 after two gaps, so 100 each. The lower bound
            // of 1 avoids dividing by zero when no option exists.
            std::vector<int> widths(static_cast<std::size_t>(options), (width - gaps) / std::max(options, 1));
            std::vector<int> need(static_cast<std::size_t>(options), 0);
            int total = 0;
            for (int i = 0; i < options; ++i) {
                plat::SIZE extent{};
                const std::string caption = control(i)->text();
                // If the text cannot be measured, six pixels a character are assumed: "Active"
                // then needs 36 + 26 = 62.
                if (!plat::textExtent(control(i)->handle(), caption, &extent))
                    extent.cx = static_cast<LONG>(caption.size()) * 6;
                need[static_cast<std::size_t>(i)] = static_cast<int>(extent.cx) + kRadioMarkWidth;
                total += need[static_cast<std::size_t>(i)];
            }
            bool equalFits = true;
            for (int i = 0; i < options; ++i)
                equalFits = equalFits && need[static_cast<std::size_t>(i)] <= widths[static_cast<std::size_t>(i)];
            // With needs of 140, 60 and 70 in 300 pixels, equal shares of 100 fail; 30 are left
            // over, 10 each, giving 150, 70 and 80. If even the needs do not fit, the equal shares
            // stay. With no options equalFits holds, so the division is never by zero.
            if (!equalFits && total <= width - gaps) {
                const int spare = (width - gaps - total) / options;
                for (int i = 0; i < options; ++i)
                    widths[static_cast<std::size_t>(i)] = need[static_cast<std::size_t>(i)] + spare;
            }
            int left = k.left;
            for (int i = 0; i < options; ++i) {
                put(i, left, k.top, widths[static_cast<std::size_t>(i)]);
                left += widths[static_cast<std::size_t>(i)] + 5;
            }
        } else if (n == 2 && options == 3) {
            // Two rows for three options: the first two share the upper row and the third goes
            // below the first.
            const int w = (width - 5) / 2;
            put(0, k.left, k.top, w);
            put(1, k.left + w + 5, k.top, w);
            put(2, k.left, k.top + h, w);
        } else {
            // One option to a row: three rows in a height of 90 start at 0, 30 and 60.
            for (int i = 0; i < options; ++i)
                put(i, k.left, k.top + i * h, width);
        }
        return;
    }
    // A button 22 pixels wide stands 5 pixels from the edit: with a right edge of 200 the edit
    // ends at 173 and the button covers 178 to 200.
    if (hasButton_) {
        if (plat::Control* c = control())
            c->setPlacement({k.left, k.top, k.right - 27, k.bottom});
        if (plat::Control* b = control(2))
            b->setPlacement({k.right - 22, k.top, k.right, k.top + 22});
        return;
    }
    if (plat::Control* c = control()) {
        plat::ControlRect r = k;
        // A closed drop-down shows one line; the rest of its rectangle is the
        // room its list opens into.
        if (c->kind() == ControlKind::kCombo)
            r.bottom = r.top + 23;
        c->setPlacement(r);
    }
}

void FormField::show(bool label, bool controls)
{
    if (plat::Control* l = window().control(labelId()))
        l->setVisible(label);
    for (int i = 0; i <= 2; ++i) {
        // Places this field does not use are skipped, because a control hidden by an earlier field
        // may still sit at that id and must not come back.
        if (i == 1 && def_->lType != kFieldRadio)
            continue;
        if (i == 2 && !hasButton_ && def_->lType != kFieldRadio)
            continue;
        if (plat::Control* c = control(i))
            c->setVisible(controls);
    }
}

// ---- user input ---------------------------------------------------------------------------

void FormField::onEvent(const plat::ControlEvent& e)
{
    const LONG k = def_->lType;
    // hasButton_ is needed because a radio field's third option has the same id as the button.
    if (e.controlId == base_ + 2 && e.kind == plat::ControlEvent::kClicked && hasButton_) {
        if (listEditorButton_)
            runListEditor();
        else
            runPlugin();
        return;
    }
    if (e.controlId != base_)
        return;
    if ((k == kFieldText || k == kFieldMultiLine) && e.kind == plat::ControlEvent::kTextChanged && maskActive_) {
        // Events caused by the program's own setText find the two texts equal and are passed over.
        if (plat::Control* c = control(); c && c->text() != maskText_)
            typedIntoMask(c->text());
        return;
    }
    if (k == kFieldList || k == kFieldCombo) {
        if (e.kind == plat::ControlEvent::kFocusGained)
            fillOnce();
        if (e.kind == plat::ControlEvent::kSelectionChanged)
            notifyDependents();
        if (e.kind == plat::ControlEvent::kTextChanged && k == kFieldCombo) {
            // Type-ahead: the first entry that begins with the typed text.
            plat::Control* c = control();
            const std::string typed = c->text();
            for (int i = 0; i < c->itemCount(); ++i)
                if (!typed.empty() && startsWithNoCase(c->itemText(i), typed)) {
                    // Selects only when the match changes, so typing on within the same entry does
                    // not select it again with each key.
                    if (i != lastMatch_) {
                        lastMatch_ = i;
                        c->setSelection(i);
                    }
                    break;
                }
        }
    }
}

HRESULT FormField::runPlugin()
{
    // Plug-in fields keep the plug-in's name where check boxes and radio fields keep their
    // caption.
    const std::string name = defText(*def_, kPropertyText116, 65);
    if (name.empty())
        return E_FAIL;
    DmObj* profile = host_.formProfile();
    const int cmd = host_.formCommandId();
    // The form's values go into the profile first, so the plug-in sees what the user has entered.
    // A document list or search form skips this, and below also the reload and the focus change.
    if (profile && cmd != kFormDocumentList && cmd != kFormSearch)
        host_.applyAll(true);
    PluginExitReturn result{};
    char names[65] = {};
    copyText(names, sizeof names, name.c_str());
    vyxdmplg_clientsideProcessPluginSet(&result, host_.formDocId(), profile, names, 1, window().handle(),
                                        host_.formLibrary());
    // result starts as zeros, so a call that did not report a run ends here without a message.
    if (!result.lRan)
        return S_OK;
    if (result.achMessage[0])
        plat::messageBox(window().handle(), result.achMessage, name, plat::MB_ICONINFORMATION);
    if (cmd == kFormDocumentList || cmd == kFormSearch)
        return S_OK;
    if (result.lRefreshMode == 1)
        host_.reloadFields();
    // After the reload, so that the focus is set on the reloaded fields.
    if (result.achFocusProperty[0])
        host_.focusFieldByName(result.achFocusProperty);
    return S_OK;
}

} // namespace cldlg

namespace cldlg {

void FormField::runListEditor()
{
    plat::Control* c = control();
    if (!c)
        return;
    std::vector<std::string> values;
    if (link_) {
        // Puts the controlling field's text aside for linkChoice; the next change of that field
        // clears it again.
        if (controlling_)
            controllingValue_ = controlling_->currentListText();
        std::string listName, defaultValue;
        // A link with no fitting entry, or one that names no list, opens the editor without
        // offered values.
        if (linkChoice(listName, defaultValue) && !listName.empty())
            readValues(listName.c_str(), false, values, nullptr);
    } else {
        readValues(def_->achName, true, values, nullptr);
    }
    std::string value = c->text();
    // The qualifier is needed because this method hides the free function of the same name. The
    // text goes in and comes back through value; when the call returns false the field is left as
    // it was.
    if (!cldlg::runListEditor(window().handle(), value, def_->lType == kFieldText ? entryLength_ : 0, values,
                              !link_))
        return;
    c->setText(value);
    maskText_ = value;
    notifyDependents();
}

} // namespace cldlg
