// designer/areas/library/doctemplatedlg.h — the editor of one document
// template: the property values a new document receives, the security and
// folder actions carried out for it, and on libraries of type 1 the folder
// new documents are filed in.
#pragma once

#include "designer/areas/library/editorsupport.h"

#include "core/objects/records/clientcfgrecords.h"
#include "platform/window.h"

#include <map>
#include <string>
#include <vector>

struct ClientLib;

namespace cfglb {

inline constexpr UINT kDocTemplateDialog = 23600;

// Dialog controls.
enum DocTemplateControl : int {
    kDtCancel = 23606,
    kDtApply = 23607,
    kDtTabs = 23610,
    kDtAdd = 23631,
    kDtRemove = 23632,
    kDtSecurityEdit = 23641,
    kDtFoldersEdit = 23651,
    kDtFilingChoose = 23662,
    kDtNameLabel = 23670,
    kDtName = 23671,
    kDtDescriptionLabel = 23672,
    kDtDescription = 23673,
    kDtPropertyLabel = 23674,
    kDtProperty = 23675,
    kDtValueLabel = 23676,
    kDtValue = 23677,
    kDtValues = 23678,
    kDtSecurity = 23679,
    kDtFolders = 23680,
    kDtFilingLabel = 23681,
    kDtFilingPath = 23682,
    kDtFilingTagLabel = 23683,
    kDtFilingTag = 23684,
    kDtSourceLabel = 23690,
    kDtSource = 23691,
    kDtTimeLabel = 23692,
    kDtTime = 23693,
};

class DocTemplateDialog : public plat::Dialog {
public:
    // The tab pages, in the order they may appear.
    enum Page { kValuesPage, kSecurityPage, kFoldersPage, kFilingPage, kReplicationPage };

    DocTemplateDialog(ClientLib* lib, DocTemplateCfg* record, LONG mode, std::string oldName);
    bool stored() const { return stored_; }
    const DocTemplateCfg& record() const { return *record_; }
    const std::vector<Page>& pages() const { return pages_; }

    bool save();

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    void onOK() override;

private:
    void showPage();
    void showValues();
    void showSecurity();
    void showFolders();
    void resetValue();
    void addValue();
    void removeValues();
    void editSecurity();
    void editFolders();
    void chooseFilingFolder();
    int usedValues() const;
    int valueRows() const;
    std::string userDisplayName(int userKind, const std::string& name);

    ClientLib* lib_;
    DocTemplateCfg* record_;
    LONG mode_;
    std::string oldName_;
    std::vector<PropertyName> properties_;
    std::vector<Page> pages_;
    std::map<std::string, std::string> users_, groups_;
    bool namesRead_ = false;
    bool stored_ = false;
};

} // namespace cfglb
