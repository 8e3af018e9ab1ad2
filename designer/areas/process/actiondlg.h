// designer/areas/process/actiondlg.h — the external action editor: one task
// of a type (document command, plug-in, security change, lifecycle
// transition, folder action, notification, records declaration, XML import
// or export) with its parameters and plug-ins before and after it.
#pragma once

#include "designer/areas/process/editorbase.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/module.h"

#include <string>
#include <vector>

namespace cfgpc {

inline constexpr UINT kActionDialog = 20800;
enum ActionControl : int {
    kXaClose = 20802,
    kXaNameLabel = 20804,
    kXaName = 20805,
    kXaDescriptionLabel = 20806,
    kXaDescription = 20807,
    kXaApply = 20809,
    kXaTabs = 20810,
    kXaTypeLabel = 20815,
    kXaType = 20816,
    kXaPerDocument = 20817,
    kXaCommandText = 20900,
    kXaPluginLabel = 20950,
    kXaPlugin = 20951,
    kXaSecurity = 20975,
    kXaSecurityText = 20976,
    kXaStateLabel = 21000,
    kXaState = 21001,
    kXaNoticeLabel = 21025,
    kXaNotice = 21026,
    kXaFolderKindLabel = 21050,
    kXaFolderKind = 21051,
    kXaFolderEdit = 21052,
    kXaFolderLabel = 21053,
    kXaFolder = 21054,
    kXaFolderIdLabel = 21055,
    kXaFolderId = 21056,
    kXaClassClassification = 21100,
    kXaOwnClassification = 21101,
    kXaPlanLabel = 21102,
    kXaPlan = 21103,
    kXaRecordTypeLabel = 21104,
    kXaRecordType = 21105,
    kXaViewLabel = 21106,
    kXaView = 21107,
    kXaClassify = 21108,
    kXaBeforeLabel = 21126,
    kXaBefore1 = 21127,
    kXaBefore2 = 21129,
    kXaBefore3 = 21131,
    kXaAfterLabel = 21151,
    kXaAfter1 = 21152,
    kXaAfter2 = 21154,
    kXaAfter3 = 21156,
    kXaImportLabel = 21175,
    kXaImport = 21176,
    kXaImportPath1Label = 21177,
    kXaImportPath1 = 21178,
    kXaImportPath2Label = 21179,
    kXaImportPath2 = 21180,
    kXaExportLabel = 21190,
    kXaExport = 21191,
    kXaExportFolderLabel = 21192,
    kXaExportFolder = 21193,
    kXaExportBrowse = 21194,
    kXaExportPathLabel = 21195,
    kXaExportPath = 21196,
    kXaSourceLabel = 21200,
    kXaSource = 21201,
    kXaTimeLabel = 21202,
    kXaTime = 21203,
};

// The types the type list offers for a library type, in order.
std::vector<LONG> offeredActionTypes(LONG libType);

inline constexpr UINT kTextClassificationIncomplete = 41003;

class CVyxXActionCfgDlg : public EditorDialog {
public:
    CVyxXActionCfgDlg(ClientLib* lib, XActionCfg* record, LONG mode, std::string oldName);
    ~CVyxXActionCfgDlg() override;

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void loadRecord() override;
    bool readPages() override;
    void showPage() override;

private:
    LONG chosenType() const { return static_cast<LONG>(selectedData(kXaType, 0)); }
    void typeChosen(LONG type);
    void rebuildTabs();
    void importChosen();
    void showFolderAction();
    void showClassification();
    void classify();

    XActionCfg* action_;
    CfgFolderAction folderAction_{};
    LONG componentId_ = 0, recordTypeId_ = 0, viewId_ = 0;
    std::string recordType_, planPath_;
    LibCfg libCfg_{};
    plat::ModuleHandle ter_;
    bool importUsesSecondPath_ = true;
};

} // namespace cfgpc
