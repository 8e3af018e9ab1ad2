// designer/areas/application/listlinkdlg.h — the list-link editor: which
// value list gives a property its values and default, alone or by the value
// of a parent property.
#pragma once

#include "designer/areas/application/editorbase.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords2.h"

#include <string>
#include <vector>

namespace cfgtw {

inline constexpr UINT kListLinkDialog = 24020;

enum ListLinkControl : int {
    kLlTabs = 24021,
    kLlNameLabel = 24022,
    kLlName = 24023,
    kLlDescriptionLabel = 24024,
    kLlDescription = 24025,
    kLlClose = 24026,
    kLlSave = 24027,
    kLlProperty = 24031,
    kLlValueList = 24033,
    kLlDefault = 24035,
    kLlIndependent = 24037,
    kLlDependent = 24038,
    kLlParent = 24039,
    kLlParentValue = 24041,
    kLlTable = 24042,
    kLlAddMapping = 24043,
    kLlRemoveMapping = 24044,
    kLlUp = 24045,
    kLlDown = 24046,
    kLlSource = 24051,
    kLlTime = 24053,
};

class ListLinkDialog : public EditorDialog {
public:
    ListLinkDialog(ClientLib* lib, CvlLinkCfg* record, LONG mode, std::string sourceName);
    bool save() override;
    // How many times a value list was read for the default values.
    int listReads() const { return listReads_; }

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;

private:
    CvlLinkCfg* link() const { return reinterpret_cast<CvlLinkCfg*>(record_); }
    void drawTable(int selected);
    void showPage();
    void applyEnabling();
    void fillParents();
    void loadValues();
    void load();
    void addMapping();
    void removeMappings();
    void moveMapping(int step);
    void showMapping(int row);

    std::vector<NameEntry> properties_;
    std::vector<CvlLinkEntry> table_;
    std::string loadedList_;
    bool loadedOnce_ = false;
    int listReads_ = 0;
};

} // namespace cfgtw
