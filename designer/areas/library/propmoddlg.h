// designer/areas/library/propmoddlg.h — the editor of one property
// modification: which document property changes and how, its value or
// number, and up to five composition entries that take pieces of other
// properties or of the processing request.
#pragma once

#include "designer/areas/library/editorsupport.h"

#include "core/objects/records/cfgrecords.h"
#include "platform/window.h"

#include <string>
#include <vector>

struct ClientLib;

namespace cfglb {

inline constexpr UINT kPropModDialog = 22000;

// Dialog controls.
enum PropModControl : int {
    kPmCancel = 22008,
    kPmApply = 22009,
    kPmTabs = 22010,
    kPmAdd = 22041,
    kPmRemove = 22042,
    kPmNameLabel = 22060,
    kPmName = 22061,
    kPmDescriptionLabel = 22062,
    kPmDescription = 22063,
    kPmChoiceLabel = 22064,
    kPmChoice = 22065,
    kPmKindLabel = 22066,
    kPmKind = 22067,
    kPmPropertyLabel = 22068,
    kPmProperty = 22069,
    kPmValue0Label = 22070,
    kPmValue0 = 22071,
    kPmValue1Label = 22072,
    kPmValue1 = 22073,
    kPmNumberLabel = 22074,
    kPmNumber = 22075,
    kPmNumberSpin = 22076,
    kPmEntries = 22077,
    kPmEntryNameLabel = 22078,
    kPmEntryName = 22079,
    kPmEntryKindLabel = 22080,
    kPmEntryKind = 22081,
    kPmEntrySourceLabel = 22082,
    kPmEntrySource = 22083,
    kPmStartLabel = 22084,
    kPmStart = 22085,
    kPmStartSpin = 22086,
    kPmLengthLabel = 22087,
    kPmLength = 22088,
    kPmLengthSpin = 22089,
    kPmEntryTextLabel = 22090,
    kPmEntryText = 22091,
    kPmFirstLabel = 22092,
    kPmFirst = 22093,
    kPmFirstSpin = 22094,
    kPmSecondLabel = 22095,
    kPmSecond = 22096,
    kPmSecondSpin = 22097,
    kPmSourceLabel = 22100,
    kPmSource = 22101,
    kPmTimeLabel = 22102,
    kPmTime = 22103,
};

// Modification kinds (bits 2-5 of the settings word).
inline constexpr DWORD kPropModKindShift = 2;
// Composition entry kinds (bits 0-3 of the entry word) and the request
// field of a kind-1 entry (bits 4-7).
inline constexpr DWORD kPropModEntryKindMask = 0xFu;
inline constexpr DWORD kPropModRequestFieldShift = 4;
inline constexpr DWORD kPropModRequestFieldMask = 0xFu << kPropModRequestFieldShift;

class PropModDialog : public plat::Dialog {
public:
    // The record holds the name (modes other than New) and the area; the
    // old name is the source of a copy.
    PropModDialog(ClientLib* lib, PropModCfg* record, LONG mode, std::string oldName);
    bool stored() const { return stored_; }
    // The composition entries as Add and Remove keep them.
    const PropModEntry* entries() const { return record_->aEntries; }

    // Reads the fields into the record and stores it; false (the dialog
    // stays open) when the name is empty or the library refuses it.
    bool save();

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    void onOK() override;

private:
    void showRecord();
    void showKind();
    void showEntryKind();
    void showPage();
    void showEntry(int position);
    void addEntry();
    void removeEntries();
    void writeRow(int position);
    void clampField(int edit);
    void enableRemove();
    int chosenKind() const;
    int chosenEntryKind() const;
    std::string displayOf(const std::string& property) const;
    int propertyIndex(const std::string& name) const;

    ClientLib* lib_;
    PropModCfg* record_;
    LONG mode_;
    std::string oldName_;
    std::vector<PropertyName> properties_;
    bool stored_ = false;
    bool replicated_ = false;
};

} // namespace cfglb
