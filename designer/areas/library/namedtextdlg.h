// designer/areas/library/namedtextdlg.h — the editor of a configuration
// object that is a name and one text: a status message setting (its status
// text) or an administration area (its description), with the replication
// page of a replicated object.
#pragma once

#include "core/objects/dmobj.h"
#include "platform/window.h"

#include <string>

struct ClientLib;

namespace cfglb {

// What tells one such editor from the other: its template, texts and
// control ids. The controls are base + 0 (tabs) to base + 8.
struct NamedTextSpec {
    UINT templateId;
    const char* caption;
    UINT titleBase;        // New, Copy, Modify, View
    UINT firstTab;
    UINT replicationTab;
    int cancelId;
    int applyId;
    int baseId;
    const char* textLabel;
    bool nameLimitByLibrary;   // else 64 characters
};

enum NamedTextControl : int {
    kNtTabs = 0,
    kNtNameLabel,
    kNtName,
    kNtTextLabel,
    kNtText,
    kNtSourceLabel,
    kNtSource,
    kNtTimeLabel,
    kNtTime,
};

inline constexpr UINT kStatusMsgDialog = 25680;
inline constexpr UINT kAdminAreaDialog = 23500;
const NamedTextSpec& statusMessageSpec();
const NamedTextSpec& adminAreaSpec();

// The text sits at 500 in both records, 257 bytes with its end.
class NamedTextDialog : public plat::Dialog {
public:
    NamedTextDialog(const NamedTextSpec& spec, ClientLib* lib, DmObj* record, LONG mode, std::string oldName);
    bool stored() const { return stored_; }
    // The control id of one of the editor's controls.
    int id(NamedTextControl c) const { return spec_.baseId + c; }
    bool save();

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    void onOK() override;

private:
    void showPage();

    const NamedTextSpec& spec_;
    ClientLib* lib_;
    DmObj* record_;
    LONG mode_;
    std::string oldName_;
    bool stored_ = false;
};

} // namespace cfglb
