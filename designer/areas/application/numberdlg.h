// designer/areas/application/numberdlg.h — the document numbering editor:
// the general settings and reference document, the number format with its
// sample, the counter state the server keeps, and the replica details.
#pragma once

#include "designer/areas/application/editorbase.h"

#include "core/objects/records/repocfgrecords.h"

#include <string>

namespace cfgtw {

inline constexpr UINT kNumberingDialog = 23700;

enum NumberingControl : int {
    kNmTabs = 23701,
    kNmNameLabel = 23702,
    kNmName = 23703,
    kNmDescriptionLabel = 23704,
    kNmDescription = 23709,
    kNmCancel = 23710,
    kNmSave = 23711,
    // General
    kNmStepLabel = 23721,
    kNmStep = 23722,
    kNmStepSpin = 23723,
    kNmReferenceOn = 23725,
    kNmReferenceLabel = 23727,
    kNmReference = 23728,
    kNmReferenceChoose = 23729,
    // Counter
    kNmCounterFlag = 23740,
    kNmLockUser = 23743,
    kNmLastNumber = 23745,
    kNmLockTime = 23747,
    kNmFirstCounter = 23749,
    kNmSecondCounter = 23751,
    // Format
    kNmKindLabel = 23762,
    kNmKind = 23763,
    kNmKindCheck = 23764,
    kNmSampleLabel = 23765,
    kNmSample = 23766,
    kNmLengthLabel = 23767,
    kNmLength = 23768,
    kNmChoiceLabel = 23769,
    kNmChoice = 23770,
    kNmText1Label = 23771,
    kNmText1 = 23772,
    kNmOptionLabel = 23773,
    kNmOption = 23774,
    kNmText2Label = 23775,
    kNmText2 = 23776,
    // Replica
    kNmSource = 23781,
    kNmTime = 23783,
};

// The ten flag boxes in the order of the bits they hold.
inline constexpr int kNumberingFlagBoxes[10] = {23724, 23730, 23725, 23726, 23731, 23732, 23733, 23734, 23735, 23736};

// Bits of the format word: the kind, its length (or the kind-5 option), and
// the box of kind 4.
inline constexpr DWORD kFormatKindMask = 0xFu;
inline constexpr unsigned kFormatLengthShift = 4;
inline constexpr DWORD kFormatLengthMask = 0x1Fu << kFormatLengthShift;
inline constexpr DWORD kFormatKindBox = 1u << 9;

// The sample of a format kind and length: length - 1 zeros and "A" (kind 2)
// or "1" (kinds 1, 3, 4); nothing for other kinds.
std::string numberingSample(DWORD kind, int length);

class NumberingDialog : public EditorDialog {
public:
    NumberingDialog(ClientLib* lib, DocNumberCfg* record, LONG mode, std::string sourceName);
    bool save() override;
    const DocNumberCfg& record() const { return *numbering(); }

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;

private:
    DocNumberCfg* numbering() const { return reinterpret_cast<DocNumberCfg*>(record_); }
    bool formatLocked() const;
    void buildTabs(bool replicated);
    void showPage();
    void fillPages();
    void applyReference();
    void applyKind();
    void updateSample();
    void showReference();
    void chooseReference();
};

} // namespace cfgtw
