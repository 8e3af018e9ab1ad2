// designer/areas/process/holddlg.h — the hold editor: which documents a hold
// applies to (any class, or the classes linked to it), whether the client
// lists it second, and the document property the client records it in.
#pragma once

#include "designer/areas/process/editorbase.h"

#include "core/objects/records/cfgrecords2.h"

#include <string>
#include <vector>

#include "platform/export.h"

// The hold monitor: the client's process-hold window over the library, for
// the client commands and the designer alike (always modal); returns 0.
QAN_EXPORT_C int vyxcfgholdmon_showMonitorDlg(ClientLib* lib, plat::HWND parent, int modeless);

namespace cfgpc {

inline constexpr UINT kHoldDialog = 21900;
enum HoldControl : int {
    kHdClose = 21902,
    kHdNameLabel = 21904,
    kHdName = 21905,
    kHdDescriptionLabel = 21906,
    kHdApply = 21907,
    kHdDescription = 21909,
    kHdTabs = 21912,
    kHdAnyClass = 21920,
    kHdSecondList = 21921,
    kHdRecordInProperty = 21922,
    kHdProperty = 21923,
    kHdPropertyLabel = 21924,
    kHdSourceLabel = 21930,
    kHdSource = 21931,
    kHdTimeLabel = 21932,
    kHdTime = 21933,
};

// The hold type from the two check boxes, and back: 1 any class, 2 any
// class and second list, 3 linked classes, 4 linked classes and second list.
LONG holdTypeOf(bool anyClass, bool secondList);
// False for a type outside 1 to 4.
bool holdChecksOf(LONG type, bool* anyClass, bool* secondList);
// Types 3 and 4 apply to the classes linked to the hold.
inline bool holdUsesClasses(LONG type) { return type == 3 || type == 4; }

class CVyxHoldCfgDlg : public EditorDialog {
public:
    CVyxHoldCfgDlg(ClientLib* lib, HoldCfg* record, LONG mode, std::string oldName);

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    void loadRecord() override;
    bool readPages() override;
    void showPage() override;

private:
    struct Property {
        std::string name;
        std::string display;
    };
    void enableProperty();

    HoldCfg* hold_;
    std::vector<Property> properties_;
    std::string missingProperty_;   // stored, no longer defined, kept
};

} // namespace cfgpc
