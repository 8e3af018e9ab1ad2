// client/dialogs/formfield.h — one field of a profile form: a field
// definition (PropertyEntry, 416 bytes) made into a label and a control of the
// form's window, bound to a profile attribute.
//
// The form (FormHost) owns its fields. A field loads its value from its
// attribute (setValue), reads what the user made of it (getValue) and writes
// it back (apply) after the required and mask checks. Value lists are read
// from the client cache on first use; fields linked to a controlling field
// follow it through the field-changed message the form passes round.
#pragma once

#include "client/dialogs/dlginternal.h"
#include "client/dialogs/fieldmask.h"
#include "core/objects/records/records.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cldlg {

enum FieldKind : LONG {
    kFieldDisplay = 1,
    kFieldText = 2,
    kFieldMultiLine = 3,
    kFieldList = 4,
    kFieldCombo = 5,
    kFieldCheckBox = 6,
    kFieldRadio = 7,
    kFieldDate = 8,
    kFieldLabel = 9,
    kFieldPlugin = 10,
};

// Flags of a field definition.
inline constexpr DWORD kFieldRequired = 0x01;
inline constexpr DWORD kFieldReadOnly = 0x02;
inline constexpr DWORD kFieldMultiValue = 0x40;

// Subtypes (the number at 116) of text and date fields.
inline constexpr LONG kSubtypeDigits = 1;
inline constexpr LONG kSubtypeDate = 2;
inline constexpr LONG kSubtypeTime = 3;
inline constexpr LONG kSubtypeDateTime = 4;

// The field-changed message a linked field sends to the fields of its form:
// wParam 2 from an edit, 4 from a combo.
inline constexpr UINT WM_VYX_FIELDCHANGED = 18001;
inline constexpr int kSenderEdit = 2;
inline constexpr int kSenderCombo = 4;

// Form command ids that change what a field does.
inline constexpr int kFormNewDocument = 4;
inline constexpr int kFormSearch = 38;
inline constexpr int kFormDocumentList = 46;

class FormField;

// What a field needs of its form.
class FormHost {
public:
    virtual ~FormHost() = default;
    virtual plat::Window& formWindow() = 0;
    virtual int formCommandId() const = 0;
    virtual ClientLib* formLibrary() = 0;
    virtual DocId* formDocId() = 0;
    virtual DmObj* formProfile() = 0;
    virtual const ClientDisplaySettings* formDisplaySettings() const = 0;
    // Sends the field-changed message to every field of the form.
    virtual void fieldChanged(FormField& sender, int senderKind) = 0;
    virtual HRESULT applyAll(bool skipRequired) = 0;
    virtual void reloadFields() = 0;
    virtual void focusFieldByName(const char* name) = 0;
};

class FormField {
public:
    // One definition becomes one field with controls base (the control),
    // base + 1 (the label) and base + 2 (a button); kind 7 uses base to
    // base + 2 for its options. Null (E_FAIL) for a definition of a kind
    // other than 9 without an attribute name. The definition is changed where
    // the rules say (rows below 1, date attributes, formats from the settings).
    static std::unique_ptr<FormField> create(FormHost& host, PropertyEntry& def, int baseId, DmObj* profile);
    ~FormField();
    FormField(const FormField&) = delete;
    FormField& operator=(const FormField&) = delete;

    LONG kind() const noexcept { return def_->lType; }
    PropertyEntry& definition() noexcept { return *def_; }
    const char* attributeName() const noexcept { return def_->achName; }
    int baseId() const noexcept { return base_; }
    ProfileAttr* attribute() const noexcept { return attr_; }
    bool isBound() const noexcept { return attr_ != nullptr; }
    bool hasButton() const noexcept { return hasButton_; }
    LONG rows() const noexcept { return def_->lNumber2; }

    // Binds the field to the profile's attribute of its name (or display name).
    void bind(DmObj* profile);
    void setLibraryType(LONG libType) noexcept { libType_ = libType; }

    void setValue(const char* text);
    void selectListValue(const char* text);
    std::string getValue() const;
    HRESULT apply(bool skipRequired);
    void setFocus();

    // Value-list links (kind 17). The field keeps a private copy.
    bool hasLink() const noexcept { return link_ != nullptr; }
    void setLink(const DmObj* link);
    void dropLink() noexcept { link_.reset(); }
    // The link's controlling attribute; empty without a link or controlling field.
    std::string linkControllingAttribute() const;
    void fillOnce();
    void refreshFromLink();
    void onFieldChanged(FormField& sender, int senderKind);

    // Geometry of the placing rules: label, control (or options, or edit and
    // button) for a control rectangle.
    void place(const plat::ControlRect& label, const plat::ControlRect& control);
    void show(bool label, bool control);

    // Controls the form routes to the field.
    bool ownsControl(int id) const noexcept { return id >= base_ && id <= base_ + 3; }
    // The label: base + 1; a radio group's options take base to base + 2,
    // so its label is base + 3.
    int labelId() const noexcept { return def_->lType == kFieldRadio ? base_ + 3 : base_ + 1; }
    void onEvent(const plat::ControlEvent& event);

    // The controlling field's current value, as the list editor and the
    // link fills take it.
    std::string currentListText() const;
    void runListEditor();
    HRESULT runPlugin();

private:
    FormField(FormHost& host, PropertyEntry& def, int baseId);
    plat::Control* control(int offset = 0) const noexcept;
    plat::Window& window() const noexcept { return host_.formWindow(); }
    void createControl(DmObj* profile);
    void addControl(int id, plat::ControlKind kind, const std::string& text, DWORD style);
    void applyReadOnlyRules();
    void notifyDependents();
    void fillFromValueList();
    void fillFromLink(bool byControllingChange);
    // The list name and default value the link gives for the controlling value.
    bool linkChoice(std::string& listName, std::string& defaultValue) const;
    bool readValues(const char* listName, bool byProperty, std::vector<std::string>& values, bool* noneFlag);
    void setDateText(const std::string& text);
    std::string dateText() const;
    bool storedAsPicked() const noexcept;
    void typedIntoMask(const std::string& typed);
    // Checks a typed character at a mask position, showing why it is refused.
    bool checkTyped(const std::vector<MaskPosition>& positions, std::size_t at, unsigned char ch);

    FormHost& host_;
    PropertyEntry* def_;
    int base_;
    ProfileAttr* attr_ = nullptr;
    LONG libType_ = 0;
    bool hasButton_ = false;
    bool listEditorButton_ = false;
    LONG entryLength_ = 0;
    std::string mask_;
    bool maskActive_ = false;
    std::string maskText_;   // the text the mask rules last accepted
    // What set value last put on a date picker (nothing: no date) and the
    // text it came from: a picker left as it was gives that text back.
    bool dateSet_ = false;
    std::optional<SYSTEMTIME> dateShown_;
    std::string dateSetFrom_;
    struct LinkEntry {
        std::string controllingValue, listName, defaultValue;
    };
    struct Link {
        std::string name, controlledAttribute, listName, defaultValue, controllingAttribute;
        std::vector<LinkEntry> entries;
    };
    std::unique_ptr<Link> link_;
    bool filled_ = false;
    bool controllingChanged_ = false;
    FormField* controlling_ = nullptr;
    int controllingKind_ = 0;
    std::string noneEntry_;
    bool hasNoneEntry_ = false;
    int lastMatch_ = -1;
    std::string controllingValue_;
};

} // namespace cldlg
