// designer/areas/library/propdefdlg.h — the editor of one document property
// definition: its name, description, display name, data type with the
// type's parameters, and for a replicated definition where it came from.
#pragma once

#include "core/objects/records/repocfgrecords.h"
#include "platform/window.h"

#include <string>

struct ClientLib;

namespace cfglb {

inline constexpr UINT kPropDefDialog = 24800;

// Dialog controls.
enum PropDefControl : int {
    kPdTabs = 24809,
    kPdNameLabel = 24850,
    kPdName = 24851,
    kPdDescriptionLabel = 24852,
    kPdDescription = 24853,
    kPdDisplayNameLabel = 24854,
    kPdDisplayName = 24855,
    kPdTypeLabel = 24856,
    kPdType = 24857,
    kPdClassLabel = 24858,
    kPdClass = 24859,
    kPdParam1Label = 24860,
    kPdParam1 = 24861,
    kPdParam1Spin = 24862,
    kPdParam2Label = 24863,
    kPdParam2 = 24864,
    kPdParam2Spin = 24865,
    kPdParam3Label = 24866,
    kPdParam3 = 24867,
    kPdParam3Spin = 24868,
    kPdSourceLabel = 24870,
    kPdSource = 24871,
    kPdTimeLabel = 24872,
    kPdTime = 24873,
    kPdCancel = 24806,
    kPdApply = 24807,
};

class PropDefDialog : public plat::Dialog {
public:
    // The record holds the name (modes other than New) and the area; the
    // old name is the source of a copy.
    PropDefDialog(ClientLib* lib, DocPropDef* record, LONG mode, std::string oldName);
    bool stored() const { return stored_; }

    // The type chooser's data type (1, 2, 3, 4, 6 to 10, 18, 19).
    LONG chosenType() const;
    // Reads the fields into the record and stores it; false (the dialog
    // stays open) when a value is refused or the library refuses it.
    bool save();

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    void onOK() override;

private:
    void showType(LONG type, bool storedValues);
    void showPage();
    void filterName();
    long long fieldNumber(int id) const;

    ClientLib* lib_;
    DocPropDef* record_;
    LONG mode_;
    std::string oldName_;
    bool stored_ = false;
    bool replicated_ = false;
};

} // namespace cfglb
