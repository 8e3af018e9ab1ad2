// designer/areas/library/servicedlg.h — the notification service's advanced
// settings of one library: which notification configurations the service
// leaves aside.
#pragma once

#include "platform/window.h"

#include <string>

struct ClientLib;
struct utlVyxList;

namespace cfglb {

inline constexpr UINT kServiceAdvancedDialog = 25970;

enum ServiceAdvancedControl : int {
    kSaTabs = 25971,
    kSaList = 25972,
    kSaActive = 25973,
    kSaSet = 25974,
    kSaApply = 25975,
};

// processes: the service's process list of the library; OK and Apply
// rebuild it from the rows that are inactive.
class ServiceAdvancedDialog : public plat::Dialog {
public:
    ServiceAdvancedDialog(utlVyxList* processes, ClientLib* lib);
    void save();

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    void onOK() override;

private:
    void setState(const std::string& name, bool active);
    void showPage();

    utlVyxList* processes_;
    ClientLib* lib_;
};

} // namespace cfglb
