// designer/areas/application/formfielddlg.cpp — the form field dialog of
// action and search forms.

#include "designer/areas/application/formfielddlg.h"

#include "core/objects/session/session.h"
#include "platform/windowfit.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstring>

namespace cfgtw {
namespace {

using plat::ControlKind;
namespace st = plat::style;

constexpr UINT kNoPluginEntry = 21686;
// Message 41400: a property name longer than the entry's field holds.
constexpr HRESULT kMsgPropertyTooLong = plat::hresult(0x8004A1B8);
// Field sizes count the terminating zero, so the edits are limited to one character less: 256 for
// the mask and 64 for the plug-in name.
constexpr std::size_t kMaskSize = 257;
constexpr std::size_t kPluginSize = 65;
// The four choice combos share strings 21440 to 21447, stored as item data 1 to 8.
constexpr int kFirstChoice = 21440, kChoiceCount = 8;

// The type block's texts of types 6 and 7: control, place and size.
struct BlockText {
    int control;
    std::size_t offset, size;
};
// Types 6 and 7 lay their texts over the same part of the entry: the first three offsets are
// common to both tables. The bytes therefore have a meaning only together with the entry's type,
// and load and store must pick the table by that type.
constexpr BlockText kCheckTexts[] = {
    {kFfCheck1, kPropertyText116, 33}, {kFfCheck2, kPropertyText149, 65}, {kFfCheck3, kPropertyText214, 65}};
constexpr BlockText kRadioTexts[] = {{kFfRadio1, kPropertyText116, 33}, {kFfRadio2, kPropertyText149, 65},
                                     {kFfRadio3, kPropertyText214, 33}, {kFfRadio4, kPropertyText247, 65},
                                     {kFfRadio5, kPropertyText312, 33}, {kFfRadio6, kPropertyText345, 65}};

// The template is built on the first call and shared by later dialogs. Its control ids matter
// beyond identity: typeChanged shows and hides the rows by number ranges, so a new row for a type
// needs an id inside that type's range.
const plat::DialogTemplate& formFieldTemplate()
{
    static const plat::DialogTemplate tpl = [] {
        TemplateBuilder add(kFormFieldDialog, "Form Field");
        add(21602, ControlKind::kStatic, "Type:");
        add(kFfType, ControlKind::kCombo);
        add(kFfPropertyLabel, ControlKind::kStatic, "Property:");
        add(kFfProperty, ControlKind::kCombo);
        add(21606, ControlKind::kStatic, "Label:");
        add(kFfLabel, ControlKind::kEdit);
        add(kFfValueLabel, ControlKind::kStatic, "Value:");
        add(kFfValue, ControlKind::kCombo);
        add(kFfColour, ControlKind::kButton, "Colour...");
        add(kFfRequired, ControlKind::kCheckBox, "Required");
        add(kFfReadOnly, ControlKind::kCheckBox, "Read-only");
        add(kFfMultiValue, ControlKind::kCheckBox, "Several values");
        add(kFfOperatorLabel, ControlKind::kStatic, "Operator:");
        add(kFfOperator, ControlKind::kCombo);
        add(21620, ControlKind::kStatic, "Mask:");
        add(kFfMask, ControlKind::kEdit);
        add(kFfMaskNote, ControlKind::kStatic);
        add(21630, ControlKind::kStatic, "A list of the property's values.");
        add(21640, ControlKind::kStatic, "A drop-down list of the property's values.");
        add(21660, ControlKind::kStatic, "Lines:");
        add(kFfLinesChoice, ControlKind::kCombo);
        add(21670, ControlKind::kStatic, "Columns:");
        add(kFfRadioChoice, ControlKind::kCombo);
        add(21672, ControlKind::kStatic, "First value and text:");
        add(kFfRadio1, ControlKind::kEdit);
        add(kFfRadio2, ControlKind::kEdit);
        add(21673, ControlKind::kStatic, "Second value and text:");
        add(kFfRadio3, ControlKind::kEdit);
        add(kFfRadio4, ControlKind::kEdit);
        add(kFfRadioMore, ControlKind::kCheckBox, "A third button");
        add(21684, ControlKind::kStatic, "Third value and text:");
        add(kFfRadio5, ControlKind::kEdit);
        add(kFfRadio6, ControlKind::kEdit);
        add(21690, ControlKind::kStatic, "Checked value:");
        add(kFfCheck1, ControlKind::kEdit);
        add(21692, ControlKind::kStatic, "Checked text:");
        add(kFfCheck2, ControlKind::kEdit);
        add(21694, ControlKind::kStatic, "Cleared text:");
        add(kFfCheck3, ControlKind::kEdit);
        add(21700, ControlKind::kStatic, "Width:");
        add(kFfDisplayChoice, ControlKind::kCombo);
        add(21710, ControlKind::kStatic, "A label shows its text only.");
        add(21715, ControlKind::kStatic, "Width:");
        add(kFfPluginChoice, ControlKind::kCombo);
        add(21718, ControlKind::kStatic, "Plug-in:");
        add(kFfPlugin, ControlKind::kCombo);
        add(plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton);
        add(plat::IDCANCEL, ControlKind::kButton, "Cancel");
        return add.done();
    }();
    return tpl;
}

// The type block is reached by byte offset, and copying the bytes avoids any demand on alignment.
// Nothing checks the offset, so the caller must keep the offset plus the size of T within the
// entry.
template <class T> T fieldAt(const PropertyEntry& e, std::size_t offset)
{
    T value{};
    std::memcpy(&value, reinterpret_cast<const BYTE*>(&e) + offset, sizeof value);
    return value;
}

template <class T> void setFieldAt(PropertyEntry& e, std::size_t offset, T value)
{
    std::memcpy(reinterpret_cast<BYTE*>(&e) + offset, &value, sizeof value);
}

} // namespace

// The order here is the order in the type combo, which is why the type is kept as item data and
// not taken from the position. A search form has no types 1, 3, 9 and 10.
std::vector<LONG> fieldTypesOf(int mode)
{
    if (mode == kFieldModeSearch)
        return {2, 4, 5, 6, 7, 8};
    return {1, 9, 2, 3, 4, 5, 6, 7, 8, 10};
}

// The list is never empty, so the value combo has a first entry to select for any type. Only type
// 8 depends on the mode: kinds 2, 3 and 4 on an action form, just 2 otherwise.
std::vector<DWORD> valueKindsOf(LONG type, int mode)
{
    if (type == 8)
        return mode == kFieldModeAction ? std::vector<DWORD>{2, 3, 4} : std::vector<DWORD>{2};
    if (type == 2 || type == 5)
        return {0, 1};
    return {0};
}

// The codes come in display order. For kind 0 the codes 1 and 2 are added last, and only when the
// library is not of the type tested here; an unknown kind has no operators.
std::vector<DWORD> operatorsOf(DWORD valueKind, LONG libType)
{
    switch (valueKind) {
    case 0: {
        std::vector<DWORD> ops{3, 4, 5, 6, 7, 8};
        if (libType != vyxLibTypeVelcorDoc)
            ops.insert(ops.end(), {1, 2});
        return ops;
    }
    case 1: return {1, 2, 3, 4, 5, 6};
    case 2:
    case 3:
    case 4: return {5, 4};
    default: return {};
    }
}

// The entry is borrowed and must outlive the dialog, since load reads it and store writes it in
// place. The library may be null, which leaves the plug-in combo without names.
FormFieldDialog::FormFieldDialog(PropertyEntry* entry, std::vector<NameEntry> properties, int mode, LONG libType,
                                 ClientLib* lib)
    : plat::Dialog(formFieldTemplate(), areaResources()), entry_(entry), properties_(std::move(properties)),
      mode_(mode), libType_(libType), lib_(lib)
{
}

// Type 2 stands in while nothing is selected, the same fallback load uses for an entry without a
// valid type.
LONG FormFieldDialog::chosenType() const
{
    const plat::Control* c = control(kFfType);
    return c->selection() >= 0 ? static_cast<LONG>(c->itemData(c->selection())) : 2;
}

std::string FormFieldDialog::text(std::size_t offset, std::size_t size) const
{
    return fieldText(reinterpret_cast<const char*>(entry_) + offset, size);
}

// The combos must be filled and the text limits set before load runs, because load selects among
// existing items and puts the stored texts into the edits.
bool FormFieldDialog::onInitDialog()
{
    // The fields a type offers show when it is chosen: the dialog takes
    // their room and gives it back (sized for every type's fields at once,
    // it stood the height of the screen, the mask's note far below its field).
    plat::setWindowFitsContents(handle(), true);
    centerOn();
    // Each type's text is string 21424 plus the type, so type 2 shows string 21426.
    for (LONG type : fieldTypesOf(mode_))
        control(kFfType)->addItem(areaString(static_cast<UINT>(21424 + type)), static_cast<DWORD>(type));
    for (int combo : {kFfLinesChoice, kFfDisplayChoice, kFfRadioChoice, kFfPluginChoice}) {
        for (int i = 0; i < kChoiceCount; ++i)
            control(combo)->addItem(areaString(static_cast<UINT>(kFirstChoice + i)), static_cast<DWORD>(i + 1));
        control(combo)->setSelection(0);
    }
    // Items are added in list order, so position, item data and index in properties_ agree; load
    // selects by position and store looks the name up by item data.
    for (std::size_t i = 0; i < properties_.size(); ++i)
        control(kFfProperty)->addItem(fieldText(properties_[i].achDisplayName), static_cast<DWORD>(i));
    // This gives a new entry a property and a label to start with. For an entry that already has a
    // type, load replaces the label with the stored text.
    if (!properties_.empty()) {
        control(kFfProperty)->setSelection(0);
        setItemText(kFfLabel, control(kFfProperty)->itemText(0));
    }
    swatch_.setColour(0);
    control(kFfLabel)->setTextLimit(64);
    control(kFfMask)->setTextLimit(static_cast<int>(kMaskSize - 1));
    for (const BlockText& t : kCheckTexts)
        control(t.control)->setTextLimit(static_cast<int>(t.size - 1));
    for (const BlockText& t : kRadioTexts)
        control(t.control)->setTextLimit(static_cast<int>(t.size - 1));
    control(kFfPlugin)->setTextLimit(static_cast<int>(kPluginSize - 1));
    load();
    const bool search = mode_ == kFieldModeSearch;
    showControl(kFfOperatorLabel, search);
    showControl(kFfOperator, search);
    if (search)
        showControl(kFfReadOnly, false);
    return true;
}

void FormFieldDialog::load()
{
    const PropertyEntry& e = *entry_;
    // A new entry has type 0; it and any number outside 1 to 10 open as type 2.
    const LONG type = e.lType >= 1 && e.lType <= 10 ? e.lType : 2;
    if (control(kFfType)->findItemData(static_cast<DWORD>(type)) >= 0)
        control(kFfType)->setSelection(control(kFfType)->findItemData(static_cast<DWORD>(type)));
    else
        control(kFfType)->setSelection(control(kFfType)->findItemData(2));
    // This must come before the selections below: it shows the rows of the type and fills the
    // value, operator and plug-in combos they search.
    typeChanged();
    swatch_.setColour(static_cast<DWORD>(e.lNumber));
    if (type == 2 || type == 3)
        setChecked(kFfMultiValue, (e.dwFlags & kFieldMultiValueBit) ? 1 : 0);
    if (mode_ == kFieldModeAction) {
        // Bit 0 of the flags is the required mark and bit 1 the read-only mark, as store writes
        // them.
        setChecked(kFfRequired, e.dwFlags & 1u);
        setChecked(kFfReadOnly, (e.dwFlags >> 1) & 1u);
    }
    // The entry keeps the property's achName while the combo shows display names, so the match
    // goes through properties_. When no name matches, the first property stays selected.
    if (type != 9 && e.achName[0]) {
        const std::string name = fieldText(e.achName);
        for (std::size_t i = 0; i < properties_.size(); ++i)
            if (equalNoCase(fieldText(properties_[i].achName), name))
                control(kFfProperty)->setSelection(static_cast<int>(i));
    }
    if (e.lType != 0)
        setItemText(kFfLabel, fieldText(e.achText));
    // Choices start at 1, so a stored 0 or negative number counts as the first one.
    const LONG choice = std::max<LONG>(e.lNumber2, 1);
    if (type == 2 || type == 8 || (type == 5 && mode_ == kFieldModeAction)) {
        const int at = control(kFfValue)->findItemData(fieldAt<DWORD>(e, kPropertyValue));
        if (at >= 0)
            control(kFfValue)->setSelection(at);
        // The operators offered depend on the value kind just selected. The refill also resets the
        // operator to its first item, so the stored operator can only be selected after this.
        fillOperators();
        if (type != 5)
            setItemText(kFfMask, text(kFieldMaskText, kMaskSize));
    }
    if (mode_ == kFieldModeSearch) {
        // The operator code is cut out of its bits in the flags. A code the list does not offer
        // gives -1, which max turns into item 0, the entry with code 0.
        const int at = control(kFfOperator)->findItemData((e.dwFlags & kFieldOperatorMask) >> kFieldOperatorShift);
        control(kFfOperator)->setSelection(std::max(at, 0));
    }
    // Zero means the type has no choice combo; the four types named here keep their choice in
    // lNumber2.
    const int choiceCombo = type == 1 ? kFfDisplayChoice : type == 3 ? kFfLinesChoice : type == 7 ? kFfRadioChoice
                                                          : type == 10 ? kFfPluginChoice : 0;
    if (choiceCombo) {
        const int at = control(choiceCombo)->findItemData(static_cast<DWORD>(choice));
        control(choiceCombo)->setSelection(std::max(at, 0));
    }
    if (type == 6)
        for (const BlockText& t : kCheckTexts)
            setItemText(t.control, text(t.offset, t.size));
    if (type == 7) {
        for (const BlockText& t : kRadioTexts)
            setItemText(t.control, text(t.offset, t.size));
        // lNumber3 is 1 when the third button is in use; its two edits are enabled only then.
        setChecked(kFfRadioMore, e.lNumber3 == 1 ? 1 : 0);
        enableControl(kFfRadio5, e.lNumber3 == 1);
        enableControl(kFfRadio6, e.lNumber3 == 1);
    }
    if (type == 10) {
        const std::string plugin = text(kFieldPluginName, kPluginSize);
        plat::Control* c = control(kFfPlugin);
        // An empty name, or one the combo does not list, selects item 0, the entry for no plug-in.
        const int at = plugin.empty() ? -1 : c->findItemText(plugin);
        c->setSelection(at >= 0 ? at : 0);
    }
}

// Runs from load and whenever another type is picked. It first hides all the rows that belong to
// single types and then shows those of the chosen one, so nothing remains from the type before.
void FormFieldDialog::typeChanged()
{
    const LONG type = chosenType();
    const bool action = mode_ == kFieldModeAction;
    // Not every number in the range is a control, hence the test before each call.
    for (int id = 21620; id <= 21725; ++id)
        if (control(id))
            showControl(id, false);
    auto show = [&](int first, int last) {
        for (int id = first; id <= last; ++id)
            if (control(id))
                showControl(id, true);
    };
    switch (type) {
    case 1: show(21700, 21702); break;
    case 2:
    case 8:
        if (type == 8 || action) {
            show(21650, 21651);
            show(21620, 21623);
        }
        break;
    case 3:
        show(21660, 21662);
        show(21620, 21623);
        break;
    case 4:
        if (action)
            show(21630, 21631);
        break;
    case 5:
        if (action)
            show(21640, 21641);
        break;
    case 6: show(21690, 21696); break;
    case 7: show(21670, 21684); break;
    case 9: show(21710, 21711); break;
    case 10: show(21715, 21725); break;
    default: break;
    }
    // These are string numbers; the controls 21710 and 21711 that type 9 shows are unrelated to
    // them.
    setItemText(kFfMaskNote, areaString(type == 8 ? 21711 : 21710));
    // The kinds follow the type, and the refill selects the first kind and the first operator, so
    // changing the type drops the earlier picks of both.
    fillValueKinds();
    showControl(kFfMultiValue, type == 2 || type == 3);
    // Type 9 is a plain label: it has neither a property nor a value, and store skips the property
    // for it too.
    for (int id : {int(kFfPropertyLabel), int(kFfProperty), int(kFfValueLabel), int(kFfValue)})
        showControl(id, type != 9);
    showControl(kFfRequired, action && type != 9);
    if (type == 7) {
        enableControl(kFfRadio5, isChecked(kFfRadioMore) == 1);
        enableControl(kFfRadio6, isChecked(kFfRadioMore) == 1);
    }
    if (type == 10)
        fillPlugins();
}

void FormFieldDialog::fillValueKinds()
{
    plat::Control* c = control(kFfValue);
    c->clearItems();
    // The string numbers do not follow the kinds in order: kind 0 is 21700, kinds 2, 3 and 4 are
    // 21701, 21702 and 21703, and kind 1 is 21704.
    for (DWORD kind : valueKindsOf(chosenType(), mode_))
        c->addItem(areaString(kind == 0 ? 21700 : kind == 1 ? 21704 : 21699 + kind), kind);
    c->setSelection(0);
    fillOperators();
}

// Rebuilds the list for the selected value kind and must run after each change of that kind. An
// empty value combo counts as kind 0.
void FormFieldDialog::fillOperators()
{
    plat::Control* c = control(kFfOperator);
    c->clearItems();
    // The entry with code 0 comes first whatever the kind, so item 0 exists even when operatorsOf
    // gives nothing. The others use string 21460 plus the code, 21465 for code 5.
    c->addItem(areaString(21460), 0);
    const plat::Control* value = control(kFfValue);
    const DWORD kind = value->selection() >= 0 ? value->itemData(value->selection()) : 0;
    for (DWORD op : operatorsOf(kind, libType_))
        c->addItem(areaString(21460 + op), op);
    c->setSelection(0);
}

void FormFieldDialog::fillPlugins()
{
    // The names are read from the library only when type 10 is first chosen, and once per dialog.
    // Returning early also keeps the user's selection when the type is changed away and back.
    if (pluginsFilled_)
        return;
    pluginsFilled_ = true;
    plat::Control* c = control(kFfPlugin);
    // Load and store recognise this entry by its position 0, so it must stay ahead of the names.
    c->addItem(areaString(kNoPluginEntry), 0);
    if (lib_)
        for (const std::string& name : callbackPluginNames(lib_, "", false, static_cast<std::size_t>(-1), 2))
            c->addItem(name, 1);
    c->setSelection(0);
}

void FormFieldDialog::onEvent(const plat::ControlEvent& e)
{
    using Ev = plat::ControlEvent;
    // The swatch sees each event first, and one it handles goes no further.
    if (swatch_.onEvent(e))
        return;
    if (e.kind == Ev::kSelectionChanged) {
        if (e.controlId == kFfType) {
            typeChanged();
        } else if (e.controlId == kFfValue) {
            fillOperators();
        } else if (e.controlId == kFfProperty && e.item >= 0) {
            // Picking a property puts its display name in the label, replacing whatever was typed
            // there.
            setItemText(kFfLabel, control(kFfProperty)->itemText(e.item));
        }
    } else if (e.kind == Ev::kClicked && e.controlId == kFfRadioMore) {
        enableControl(kFfRadio5, isChecked(kFfRadioMore) == 1);
        enableControl(kFfRadio6, isChecked(kFfRadioMore) == 1);
    }
    plat::Dialog::onEvent(e);
}

// A refusal keeps the dialog open with the user's input still in it.
void FormFieldDialog::onOK()
{
    if (store())
        endDialog(plat::IDOK);
}

// The only check that can refuse comes before the first write, so a refused dialog leaves the
// entry as it was. Afterwards the common fields are written, then those of the chosen type.
bool FormFieldDialog::store()
{
    const LONG type = chosenType();
    const bool action = mode_ == kFieldModeAction;
    std::string property;
    if (type != 9) {
        const plat::Control* c = control(kFfProperty);
        // With no property selected, or an index outside the list, the name stays empty and is
        // stored as such.
        if (c->selection() >= 0 && c->itemData(c->selection()) < properties_.size())
            property = fieldText(properties_[c->itemData(c->selection())].achName);
        // The entry keeps 32 characters: a longer name would name another
        // property or none, so it is refused rather than cut.
        if (property.size() >= sizeof entry_->achName) {
            showRefusal(handle(), kMsgPropertyTooLong, property.c_str());
            return false;
        }
    }
    PropertyEntry& e = *entry_;
    e.lType = type;
    e.lNumber = static_cast<LONG>(swatch_.colour());
    // Cleared for every type and set again only for types 2 and 3, so the mark does not survive a
    // change to a type that hides its box.
    e.dwFlags &= ~kFieldMultiValueBit;
    if (type == 2 || type == 3)
        e.dwFlags |= isChecked(kFfMultiValue) == 1 ? kFieldMultiValueBit : 0;
    if (!action) {
        const plat::Control* op = control(kFfOperator);
        const DWORD code = op->selection() >= 0 ? op->itemData(op->selection()) : 0;
        // Only the operator's bits are replaced and the other flags are kept; load takes the code
        // out again with the same mask and shift.
        e.dwFlags = (e.dwFlags & ~kFieldOperatorMask) | ((code << kFieldOperatorShift) & kFieldOperatorMask);
    } else {
        // The required box is hidden for type 9, so its bit is left alone there, while the
        // read-only bit is written for every type.
        if (type != 9)
            e.dwFlags = (e.dwFlags & ~1u) | (isChecked(kFfRequired) == 1 ? 1u : 0u);
        e.dwFlags = (e.dwFlags & ~2u) | (isChecked(kFfReadOnly) == 1 ? 2u : 0u);
    }
    if (type != 9)
        putField(e.achName, property);
    putField(e.achText, 65, itemText(kFfLabel));
    // Types without a choice combo store 1; types 1, 3, 7 and 10 overwrite it below.
    e.lNumber2 = 1;
    auto choiceOf = [&](int combo) {
        const plat::Control* c = control(combo);
        return c->selection() >= 0 ? static_cast<LONG>(c->itemData(c->selection())) : 1;
    };
    auto putText = [&](std::size_t offset, std::size_t size, const std::string& value) {
        putField(reinterpret_cast<char*>(&e) + offset, size, value);
    };
    const plat::Control* value = control(kFfValue);
    const DWORD valueKind = value->selection() >= 0 ? value->itemData(value->selection()) : 0;
    // Only the fields of the chosen type are written. Bytes that another type left elsewhere in
    // the entry remain.
    switch (type) {
    case 1: e.lNumber2 = choiceOf(kFfDisplayChoice); break;
    case 3: e.lNumber2 = choiceOf(kFfLinesChoice); break;
    case 2:
    case 8:
        putText(kFieldMaskText, kMaskSize, itemText(kFfMask));
        setFieldAt<DWORD>(e, kPropertyValue, valueKind);
        break;
    // The value kind of type 5 is stored on action forms only, matching the condition under which
    // load reads it.
    case 5:
        if (action)
            setFieldAt<DWORD>(e, kPropertyValue, valueKind);
        break;
    case 6:
        for (const BlockText& t : kCheckTexts)
            putText(t.offset, t.size, itemText(t.control));
        break;
    case 7:
        // All six texts are stored, those of the third button too when its box is cleared;
        // lNumber3 alone tells whether that button counts.
        for (const BlockText& t : kRadioTexts)
            putText(t.offset, t.size, itemText(t.control));
        e.lNumber2 = choiceOf(kFfRadioChoice);
        e.lNumber3 = isChecked(kFfRadioMore) == 1 ? 1 : 0;
        break;
    case 10: {
        e.lNumber2 = choiceOf(kFfPluginChoice);
        const plat::Control* c = control(kFfPlugin);
        // Position 0 and no selection both mean no plug-in and store an empty name; otherwise the
        // entry's display text would be saved as if it were a plug-in.
        const bool none = c->selection() <= 0;
        putText(kFieldPluginName, kPluginSize, none ? std::string() : c->itemText(c->selection()));
        break;
    }
    default: break;
    }
    return true;
}

// The entry changes only when OK stores it; closing by Cancel leaves it untouched. The result is
// that of doModal.
int runFormFieldDialog(plat::HWND parent, PropertyEntry* entry, const utlVyxList* properties, int mode,
                       LONG libType, ClientLib* lib)
{
    std::vector<NameEntry> names;
    // A null list gives an empty property combo. The entries are copied, so the dialog does not
    // depend on the list while it is open.
    if (properties) {
        const DWORD count = vyxutil_utlVyxListHeldCount(properties, sizeof(NameEntry));
        const auto* entries = vyxutil_utlVyxListItems<NameEntry>(*properties);
        names.assign(entries, entries + count);
    }
    FormFieldDialog dialog(entry, std::move(names), mode, libType, lib);
    return dialog.doModal(parent);
}

} // namespace cfgtw
