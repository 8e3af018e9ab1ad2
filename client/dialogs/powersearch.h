// client/dialogs/powersearch.h — the power search: criteria built row by row
// from the library's property definitions, joined by "and" or "or" and
// grouped with parentheses, edited straight in the search record.
#pragma once

#include "client/dialogs/searchdlg.h"

#include <memory>
#include <string>
#include <vector>

namespace cldlg {

inline constexpr UINT kPowerTemplate = 13940;
inline constexpr int kPowerViewCombo = 13941;
inline constexpr int kPowerViewLabel = 13942;
inline constexpr int kPowerSearch = 13943;
inline constexpr int kPowerCancel = 13944;
inline constexpr int kPowerClear = 13945;
inline constexpr int kPowerSave = 13946;
inline constexpr int kPowerSaveAs = 13947;
inline constexpr int kPowerOpen = 13948;
inline constexpr int kPowerStatusBar = 13949;
inline constexpr int kPowerTabs = 13950;
inline constexpr int kPowerList = 13960;
inline constexpr int kPowerPropertyLabel = 13961;
inline constexpr int kPowerProperty = 13962;
inline constexpr int kPowerOperatorLabel = 13963;
inline constexpr int kPowerOperator = 13964;
inline constexpr int kPowerValueLabel = 13965;
inline constexpr int kPowerValueCombo = 13966;
inline constexpr int kPowerValueEdit = 13967;
inline constexpr int kPowerValueDate = 13968;
inline constexpr int kPowerAdd = 13969;
inline constexpr int kPowerDelete = 13970;
inline constexpr int kPowerInsert = 13971;
inline constexpr int kPowerClearAll = 13972;
inline constexpr int kPowerUp = 13973;
inline constexpr int kPowerDown = 13974;

// Commands of the criteria list's context menu.
inline constexpr UINT kPowerMenuAdd = 10;
inline constexpr UINT kPowerMenuInsert = 11;
inline constexpr UINT kPowerMenuDelete = 12;
inline constexpr UINT kPowerMenuGroupAnd = 13;
inline constexpr UINT kPowerMenuGroupOr = 14;
inline constexpr UINT kPowerMenuClearAll = 15;
inline constexpr UINT kPowerMenuUp = 16;
inline constexpr UINT kPowerMenuDown = 17;

class PowerSearchDlg : public plat::Dialog {
public:
    explicit PowerSearchDlg(plat::HWND parent);
    ~PowerSearchDlg() override;

    VyxSearch* search = nullptr;
    DmCmd* cmd = nullptr;
    ClientLib* lib = nullptr;
    LONG libType() const noexcept { return lib ? lib->session.hdr.libType : 0; }

    // --- what the handlers do, callable from tests
    bool collect();
    void clearAll();
    void showCriteria();
    void fillFromSearch();
    void layoutAll();
    // The context menu's entries for the current selection.
    std::vector<UINT> menuCommands() const;
    void runMenuCommand(UINT command);
    SearchPages& pages() noexcept { return pages_; }

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    void onOK() override;
    void onCancel() override;
    void onSize(int width, int height) override;

private:
    class RecordStore;
    struct Property {
        std::string name, display;
        LONG dataType = 0;
        LONG dateFormat = 0;
    };
    void readProperties();
    void fillPropertyCombo();
    void propertyChanged(bool refillValues);
    const Property* selectedProperty() const;
    bool buildCriterion(VyxCriteria& out);
    void add();
    void insert();
    void remove();
    void moveRow(int direction);
    void group(const char* link);
    void buildTabs();
    void showPage();
    void layoutCriteriaPage(const plat::ControlRect& page);
    plat::ControlRect clientRect() const;
    std::string valueShown(const VyxCriteria& row) const;
    void save(bool asNew);
    void open();

    std::unique_ptr<RecordStore> store_;
    SearchPages pages_;
    std::vector<Property> properties_;
    int page_ = 0;
    int lastTab_ = -1;
    bool inLayout_ = false;
};

} // namespace cldlg
