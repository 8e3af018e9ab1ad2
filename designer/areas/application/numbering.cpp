// designer/areas/application/numbering.cpp — the document numbering family:
// its folder's commands and the editor of one numbering configuration.

#include "designer/areas/application/cfgtwarea.h"
#include "designer/areas/application/classdlg.h"
#include "designer/areas/application/numberdlg.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/session.h"
#include "core/util/vyxtime.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

namespace cfgtw {
namespace {

using plat::ControlKind;
namespace st = plat::style;

// Edits one document numbering record: its step, options, reference document, number format and
// counter state. onInitDialog fills the combos, reads the record and lets fillPages copy it into
// the controls; save packs them back into the same record and calls store. The pages share one
// dialog, so showPage hides the page controls and then shows those of the selected tab. In
// between, events keep the format fields, the sample and the step edit in line with each other. At
// the end of the file, a tree command is passed to the shared folder code, with runNumberingEditor
// to open the dialog.
constexpr UINT kNumberingPageGeneral = 23708;
constexpr UINT kNumberingPageFormat = 23709;
constexpr UINT kNumberingPageCounter = 23710;
constexpr UINT kNumberingPageReplica = 23711;
constexpr HRESULT kMsgReferenceOfOtherLibrary = plat::hresult(0x80044E06);
constexpr int kStepLow = 1, kStepHigh = 100;
// These are the lengths offered for the format; the highest, 12, fits the five length bits of the
// format word, which hold up to 31.
constexpr int kLengthLow = 4, kLengthHigh = 12;
constexpr DWORD kCounterFlag = 1u << 0;
// The counter block the server keeps: from its flag word to the description.
constexpr std::size_t kCounterFirst = offsetof(DocNumberCfg, dwFlags160);
constexpr std::size_t kCounterEnd = offsetof(DocNumberCfg, achDescription);
// Copy mode clears this range as raw bytes, so a change to the fields between the two offsets has
// to be noticed here, or the clear would silently cover something else.
static_assert(kCounterEnd - kCounterFirst == 212);

// The template is built on the first call and kept, so the returned reference stays valid for
// later dialogs.
const plat::DialogTemplate& numberingTemplate()
{
    static const plat::DialogTemplate tpl = [] {
        TemplateBuilder add(kNumberingDialog, "Document Numbering");
        add.head(kNmTabs, kNmNameLabel, kNmName, kNmDescriptionLabel, kNmDescription);

        add(kNmStepLabel, ControlKind::kStatic, "Step:");
        add(kNmStep, ControlKind::kEdit, "", st::kNumber);
        add(kNmStepSpin, ControlKind::kSpin, "", st::kWrap);
        // Only the server's numbering gives most of these bits a meaning.
        static const char* const flagTexts[10] = {"Numbering option 1", "Numbering option 2",
                                                  "Start from a document", "Numbering option 4",
                                                  "Rename the file to the number", "Numbering option 6",
                                                  "Numbering option 7", "Numbering option 8",
                                                  "Numbering option 9", "Numbering option 10"};
        // Box ids do not run in bit order: bit 1 is 23730, while bit 2 is 23725, the box
        // kNmReferenceOn. fillPages and save use the same table, so texts, ids and bits must stay
        // aligned.
        for (int bit = 0; bit < 10; ++bit)
            add(kNumberingFlagBoxes[bit], ControlKind::kCheckBox, flagTexts[bit]);
        add(kNmReferenceLabel, ControlKind::kStatic, "Document:");
        add(kNmReference, ControlKind::kStatic);
        add(kNmReferenceChoose, ControlKind::kButton, "Choose...");

        add(kNmCounterFlag, ControlKind::kCheckBox, "Counter in use");
        add(23742, ControlKind::kStatic, "Held by:");
        add(kNmLockUser, ControlKind::kStatic);
        add(23744, ControlKind::kStatic, "Last number:");
        add(kNmLastNumber, ControlKind::kStatic);
        add(23746, ControlKind::kStatic, "Since:");
        add(kNmLockTime, ControlKind::kStatic);
        add(23748, ControlKind::kStatic, "Last count:");
        add(kNmFirstCounter, ControlKind::kStatic);
        add(23750, ControlKind::kStatic, "Numbers issued:");
        add(kNmSecondCounter, ControlKind::kStatic);

        add(kNmKindLabel, ControlKind::kStatic, "Format:");
        add(kNmKind, ControlKind::kCombo);
        add(kNmKindCheck, ControlKind::kCheckBox, "Add the number to the text");
        add(kNmSampleLabel, ControlKind::kStatic, "Sample:");
        add(kNmSample, ControlKind::kEdit);
        add(kNmLengthLabel, ControlKind::kStatic, "Length:");
        add(kNmLength, ControlKind::kCombo);
        add(kNmChoiceLabel, ControlKind::kStatic, "Text:");
        add(kNmChoice, ControlKind::kCombo, "", st::kEditableCombo);
        add(kNmText1Label, ControlKind::kStatic, "Before:");
        add(kNmText1, ControlKind::kEdit);
        add(kNmOptionLabel, ControlKind::kStatic, "Number:");
        add(kNmOption, ControlKind::kCombo);
        add(kNmText2Label, ControlKind::kStatic, "After:");
        add(kNmText2, ControlKind::kEdit);

        add.tail(23780, kNmCancel, kNmSave);
        return add.done();
    }();
    return tpl;
}

// Zero or a negative time means none and gives an empty string, so the field stays blank instead
// of showing a date.
std::string timeText(LONG when)
{
    char text[128] = {};
    if (when > 0)
        vyxutil_timeFormatDateTimeStringFromTime(text, sizeof text, nullptr, nullptr, 1, 1, when);
    return text;
}

} // namespace

// Kinds 0 and 5, which the format combo also offers, give an empty sample. Kind 2 with length 6
// gives "00000A".
std::string numberingSample(DWORD kind, int length)
{
    if (kind < 1 || kind > 4)
        return {};
    return versionSample(kind, length);
}

NumberingDialog::NumberingDialog(ClientLib* lib, DocNumberCfg* record, LONG mode, std::string sourceName)
    : EditorDialog(numberingTemplate(), lib, reinterpret_cast<DmObj*>(record), mode, std::move(sourceName), kNmSave,
                   kNmCancel)
{
}

// Applies to editing alone: a copy may take a new format even if its source has already issued
// numbers.
bool NumberingDialog::formatLocked() const { return mode_ == kModeEdit && numbering()->lValue154 > 0; }

bool NumberingDialog::onInitDialog()
{
    const bool activated = activateLibrary();
    const UINT title = mode_ == kModeCopy ? 23701 : mode_ == kModeEdit ? 23702 : mode_ == kModeView ? 23703 : 23700;
    setTitle(areaString(title));
    enableControl(kNmName, mode_ != kModeEdit);
    // String ids run with the lengths, 23720 for 4 up to 23728 for 12. The item data is the length
    // itself, which is what save puts into the format word.
    for (int length = kLengthLow; length <= kLengthHigh; ++length)
        control(kNmLength)->addItem(areaString(static_cast<UINT>(23720 + length - kLengthLow)),
                                    static_cast<DWORD>(length));
    control(kNmOption)->addItem(areaString(23729), 0);
    control(kNmOption)->addItem(areaString(23730), 1);
    control(kNmKind)->addItem(areaString(23733), 0);
    // The item data is the kind number, not the position in the list: kind 5 is added last and
    // stands at position 4.
    for (DWORD kind = 1; kind <= 3; ++kind)
        control(kNmKind)->addItem(areaString(23733 + kind), kind);
    control(kNmKind)->addItem(areaString(23737), 5);
    control(kNmStepSpin)->setRange(kStepLow, kStepHigh);
    control(kNmStepSpin)->setValue(kStepLow);
    setItemText(kNmStep, std::to_string(kStepLow));
    vyxcfgutil_editLimitNameLengthByLibraryType(control(kNmName)->handle(), lib_->session.hdr.libType);
    control(kNmDescription)->setTextLimit(kDescriptionLimit);
    buildTabs(false);

    if (!readStored(activated))
        return true;
    if (mode_ == kModeCopy) {
        // A copy starts counting afresh.
        auto* bytes = reinterpret_cast<BYTE*>(numbering());
        // This has to follow the read, which fills the record, and come before fillPages, which
        // shows the counters.
        std::memset(bytes + kCounterFirst, 0, kCounterEnd - kCounterFirst);
    }
    fillPages();
    buildTabs(mode_ != kModeNew && (numbering()->hdr.dwFlags & kDmObjFlagStored) != 0);
    showPage();
    return true;
}

void NumberingDialog::fillPages()
{
    const DocNumberCfg& n = *numbering();
    if (mode_ != kModeNew) {
        setItemText(kNmName, fieldText(n.hdr.achName));
        setItemText(kNmDescription, fieldText(n.achDescription));
    }
    for (int bit = 0; bit < 10; ++bit)
        setChecked(kNumberingFlagBoxes[bit], (n.dwBits >> bit) & 1u);
    // A stored step outside the range is shown as the nearest bound, so 0 appears as 1, and save
    // then writes what is shown.
    const int step = std::clamp<int>(n.lValue120, kStepLow, kStepHigh);
    control(kNmStepSpin)->setValue(step);
    setItemText(kNmStep, std::to_string(step));
    showReference();

    const DWORD kind = n.dwFlags & kFormatKindMask;
    // The same five bits serve two combos: a length, or for kind 5 the option. 0x62 is kind 2 with
    // length 6, and 0x15 is kind 5 with option 1.
    const DWORD length = (n.dwFlags & kFormatLengthMask) >> kFormatLengthShift;
    selectByData(kNmKind, kind);
    if (kind == 5)
        selectByData(kNmOption, length);
    else
        selectByData(kNmLength, length);
    setChecked(kNmKindCheck, (n.dwFlags & kFormatKindBox) ? 1 : 0);
    setItemText(kNmChoice, fieldText(n.achText62));
    // The stored sample is shown as it stands; updateSample replaces it once the kind, length or
    // option changes.
    setItemText(kNmSample, fieldText(n.achText61));
    setItemText(kNmText1, fieldText(n.achText70));
    setItemText(kNmText2, fieldText(n.achText71));

    setChecked(kNmCounterFlag, (n.dwFlags160 & kCounterFlag) ? 1 : 0);
    setItemText(kNmLockUser, fieldText(n.achText150));
    setItemText(kNmLastNumber, fieldText(n.achText151));
    setItemText(kNmLockTime, timeText(n.lValue152));
    setItemText(kNmFirstCounter, n.lValue153 > 0 ? std::to_string(n.lValue153) : std::string());
    setItemText(kNmSecondCounter, std::to_string(n.lValue154));

    showReplica(kNmSource, kNmTime);
}

void NumberingDialog::buildTabs(bool replicated)
{
    buildPageTabs(kNmTabs, {kNumberingPageGeneral, kNumberingPageFormat, kNumberingPageCounter},
                  kNumberingPageReplica, replicated);
}

// The order matters: hide, show the tab's range, let applyReference or applyKind refine it, and
// disable last. applyReference can enable controls that view mode has to keep closed.
void NumberingDialog::showPage()
{
    showRange(23720, 23784, false);
    const std::string tab = selectedTab(kNmTabs);
    if (equalNoCase(tab, areaString(kNumberingPageGeneral))) {
        showRange(23720, 23737, true);
        applyReference();
    } else if (equalNoCase(tab, areaString(kNumberingPageFormat))) {
        showRange(kNmKindLabel, kNmKind, true);
        applyKind();
    } else if (equalNoCase(tab, areaString(kNumberingPageCounter))) {
        showRange(23740, 23754, true);
    } else if (equalNoCase(tab, areaString(kNumberingPageReplica))) {
        showRange(23780, 23784, true);
    }
    // The range covers the format page alone, so the step, the options and the reference can still
    // be edited once numbers have been issued.
    if (formatLocked())
        disableRange(23760, 23777, {});
    if (mode_ == kModeView)
        disableRange(23702, 23784, {kNmCancel});
}

// Clearing the box only disables the reference controls; the chosen document stays in the record.
void NumberingDialog::applyReference()
{
    const bool on = isChecked(kNmReferenceOn) == 1;
    for (int id : {kNmReferenceLabel, kNmReference, kNmReferenceChoose})
        enableControl(id, on);
}

// Kind 0 shows no further fields. Fields hidden here keep their contents, and save stores their
// texts whatever the kind.
void NumberingDialog::applyKind()
{
    const DWORD kind = selectedData(kNmKind, 0);
    showRange(23764, 23777, false);
    if (kind >= 1 && kind <= 3)
        showRange(23765, 23768, true);
    else if (kind == 4)
        for (int id : {kNmKindCheck, kNmChoiceLabel, kNmChoice})
            showControl(id, true);
    else if (kind == 5)
        showRange(23771, 23776, true);
}

// For kind 5 the sample becomes empty. With no length chosen, 4 is assumed, so kind 1 shows
// "0001".
void NumberingDialog::updateSample()
{
    const DWORD kind = selectedData(kNmKind, 0);
    const int length = static_cast<int>(selectedData(kind == 5 ? kNmOption : kNmLength, kLengthLow));
    setItemText(kNmSample, numberingSample(kind, length));
}

// Shows the display text with the number in brackets, such as "Manual [D-100 2]", or "Manual
// [D-100]" without a version. A failed call or an empty id blanks the field.
void NumberingDialog::showReference()
{
    const DocId& doc = numbering()->document;
    char id[256] = {};
    char version[64] = {};
    std::string text;
    if (SUCCEEDED(vyxdmobj_DocIdGetIdAndVersion(id, sizeof id, version, sizeof version, &doc)) && id[0]) {
        const std::string number = version[0] ? std::string(id) + " " + version : std::string(id);
        text = fieldText(doc.achDisplay1) + " [" + number + "]";
    }
    setItemText(kNmReference, text);
}

// A document is accepted only if its library has the name of the one being edited, ignoring case;
// otherwise the old reference stays. The pick goes straight into the record, so save has no
// reference to collect.
void NumberingDialog::chooseReference()
{
    DocId picked{};
    std::string from;
    if (pickDesktopDocument(handle(), nullptr, 0, &picked, &from) != S_OK)
        return;   // nothing picked, or no client commands: the reference stays
    if (!equalNoCase(from, fieldText(lib_->session.hdr.achName))) {
        refuse(kMsgReferenceOfOtherLibrary, fieldText(lib_->session.hdr.achName).c_str());   // the library to choose from
        return;
    }
    numbering()->document = picked;
    showReference();
}

void NumberingDialog::onEvent(const plat::ControlEvent& e)
{
    using Ev = plat::ControlEvent;
    if (e.kind == Ev::kSelectionChanged && e.controlId == kNmTabs) {
        showPage();
    } else if (e.kind == Ev::kSelectionChanged && (e.controlId == kNmKind || e.controlId == kNmLength ||
                                                    e.controlId == kNmOption)) {
        if (e.controlId == kNmKind)
            applyKind();
        updateSample();
    } else if (e.kind == Ev::kClicked && e.controlId == kNmReferenceOn) {
        applyReference();
    } else if (e.kind == Ev::kValueChanged && e.controlId == kNmStepSpin) {
        // The spin's value wraps at the ends, 0 to 100 and 101 to 1, and goes to both spin and
        // edit so that they agree.
        const int v = e.item < kStepLow ? kStepHigh : e.item > kStepHigh ? kStepLow : e.item;
        control(kNmStepSpin)->setValue(v);
        setItemText(kNmStep, std::to_string(v));
    } else if (e.kind == Ev::kFocusLost && e.controlId == kNmStep) {
        // Typed numbers are clamped, not wrapped: 250 becomes 100.
        const int v = std::clamp(numberOf(kNmStep), kStepLow, kStepHigh);
        control(kNmStepSpin)->setValue(v);
        setItemText(kNmStep, std::to_string(v));
    }
    plat::Dialog::onEvent(e);
}

void NumberingDialog::onCommand(UINT id)
{
    if (static_cast<int>(id) == kNmReferenceChoose)
        chooseReference();
    else
        EditorDialog::onCommand(id);
}

// View mode reports success without touching the record. A name that takeName rejects ends the
// save before the other fields are copied.
bool NumberingDialog::save()
{
    if (mode_ == kModeView)
        return true;
    DocNumberCfg& n = *numbering();
    if (!takeName(kNmName))
        return false;
    putField(n.achDescription, itemText(kNmDescription));
    // Bits above the ten boxes have no control here, so they are carried over unchanged.
    DWORD bits = n.dwBits & ~0x3FFu;
    for (int bit = 0; bit < 10; ++bit)
        if (isChecked(kNumberingFlagBoxes[bit]) == 1)
            bits |= 1u << bit;
    n.dwBits = bits;
    n.lValue120 = std::clamp(numberOf(kNmStep), kStepLow, kStepHigh);

    const DWORD kind = selectedData(kNmKind, 0);
    const DWORD length = selectedData(kind == 5 ? kNmOption : kNmLength, 0);
    // The old kind, length and box bits are cleared first, so they cannot mix with the new ones;
    // bits from 10 up are kept. Kind 2 with length 6 gives 0x62, or 0x262 with the box ticked.
    DWORD format = n.dwFlags & ~(kFormatKindMask | kFormatLengthMask | kFormatKindBox);
    format |= kind & kFormatKindMask;
    format |= (length << kFormatLengthShift) & kFormatLengthMask;
    if (isChecked(kNmKindCheck) == 1)
        format |= kFormatKindBox;
    n.dwFlags = format;
    putField(n.achText62, itemText(kNmChoice));
    putField(n.achText61, itemText(kNmSample));
    putField(n.achText70, itemText(kNmText1));
    putField(n.achText71, itemText(kNmText2));

    // Only bit 0 comes from the dialog. The other counter values are display texts and are not
    // written back here.
    n.dwFlags160 = (n.dwFlags160 & ~kCounterFlag) | (isChecked(kNmCounterFlag) == 1 ? kCounterFlag : 0);
    return store();
}

// ---- The family --------------------------------------------------------------------

int runNumberingEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner)
{
    return runRecordEditor<DocNumberCfg, NumberingDialog>(lib, node, mode, owner, vyxDmObjTypeDocNumberCfg);
}

int numberingCommand(CfgNode**, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    return editorFamilyCommand(tree, node, command, kNodeNumberings, runNumberingEditor, true);
}

} // namespace cfgtw
