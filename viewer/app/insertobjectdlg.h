// viewer/app/insertobjectdlg.h — the insert-object dialog: a new object of
// one of the classes offered.
#pragma once

#include "viewer/view/viewitems.h"

#include "platform/window.h"

#include <optional>
#include <string>
#include <vector>

namespace viewer {

inline constexpr plat::UINT kInsertObjectDialog = 2100;
inline constexpr int kInsertObjectCreateNew = 2101;
inline constexpr int kInsertObjectTypeLabel = 2102;
inline constexpr int kInsertObjectTypes = 2103;

class CInsertObjectDlg : public plat::Dialog {
public:
    // classes in the order listed; an entry named hiddenName is never listed.
    CInsertObjectDlg(std::vector<InsertableClass> classes, std::string hiddenName,
                     plat::ModuleHandle resources = {});

    // After OK: the class chosen.
    std::optional<plat::CLSID> chosen;

protected:
    bool onInitDialog() override;
    void onOK() override;

private:
    std::vector<InsertableClass> classes_;
    std::string hiddenName_;
};

// The dialog over owner: the class chosen, none when cancelled.
std::optional<plat::CLSID> askInsertObject(plat::WindowHandle owner, const std::vector<InsertableClass>& classes,
                                           const std::string& hiddenName, plat::ModuleHandle resources);

} // namespace viewer
