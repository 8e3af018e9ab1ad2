// designer/areas/application/formfielddlg.h — the dialog of one form field:
// a field of an action's document selection form (action mode) or of a
// search form (search mode), its type, property, label, colour and what its
// type keeps.
#pragma once

#include "designer/areas/application/controls.h"
#include "designer/areas/application/editorbase.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/entryrecords.h"

#include <string>
#include <vector>

namespace cfgtw {

inline constexpr UINT kFormFieldDialog = 21600;
inline constexpr int kFieldModeAction = 0;
inline constexpr int kFieldModeSearch = 1;

enum FormFieldControl : int {
    kFfType = 21603,
    kFfPropertyLabel = 21604,
    kFfProperty = 21605,
    kFfLabel = 21607,
    kFfValueLabel = 21608,
    kFfValue = 21609,
    kFfColour = 21611,
    kFfRequired = 21612,
    kFfReadOnly = 21613,
    kFfMultiValue = 21614,
    kFfOperatorLabel = 21615,
    kFfOperator = 21616,
    kFfMask = 21621,
    kFfMaskNote = 21622,
    kFfLinesChoice = 21661,
    kFfRadioChoice = 21671,
    kFfRadio1 = 21677,
    kFfRadio2 = 21678,
    kFfRadio3 = 21679,
    kFfRadio4 = 21680,
    kFfRadioMore = 21681,
    kFfRadio5 = 21682,
    kFfRadio6 = 21683,
    kFfCheck1 = 21691,
    kFfCheck2 = 21693,
    kFfCheck3 = 21695,
    kFfDisplayChoice = 21701,
    kFfPluginChoice = 21717,
    kFfPlugin = 21719,
};

// Where a field's type keeps its texts.
inline constexpr std::size_t kFieldMaskText = 124;    // types 2 and 8, 257
inline constexpr std::size_t kFieldPluginName = 116;  // type 10, 65
inline constexpr DWORD kFieldMultiValueBit = 1u << 6;
inline constexpr unsigned kFieldOperatorShift = 2;
inline constexpr DWORD kFieldOperatorMask = 0xFu << kFieldOperatorShift;

// The field types a mode offers, in the order of the type combo.
std::vector<LONG> fieldTypesOf(int mode);
// The value kinds of combo 21609 for a type (item data, in order).
std::vector<DWORD> valueKindsOf(LONG type, int mode);
// The operators of a value kind after the none entry, in order.
std::vector<DWORD> operatorsOf(DWORD valueKind, LONG libType);

class FormFieldDialog : public plat::Dialog {
public:
    FormFieldDialog(PropertyEntry* entry, std::vector<NameEntry> properties, int mode, LONG libType, ClientLib* lib);

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onOK() override;

private:
    LONG chosenType() const;
    void typeChanged();
    void fillValueKinds();
    void fillOperators();
    void fillPlugins();
    void load();
    bool store();
    std::string text(std::size_t offset, std::size_t size) const;

    PropertyEntry* entry_;
    std::vector<NameEntry> properties_;
    int mode_;
    LONG libType_;
    ClientLib* lib_;
    ColourSwatch swatch_{kFfColour};
    bool pluginsFilled_ = false;
};

// Runs the dialog on the caller's entry; IDOK when the entry was written.
int runFormFieldDialog(plat::HWND parent, PropertyEntry* entry, const utlVyxList* properties, int mode,
                       LONG libType, ClientLib* lib);

} // namespace cfgtw
