// client/commands/versioncmd.h — commands that send one library command
// over a list of documents in batches: index (45, 47), archive (44, 49) and
// permanent-version (48, 61) commands, the groupware version (32) and
// workflow (33) commands with their option dialogs; and the history (46) and
// view-data (210) commands. Internal to QanClCmd.
#pragma once

#include "client/commands/clcmdinternal.h"

QAN_EXPORT_C HRESULT vyxversioncmd_cmdIndex(utlVyxList* docIds, DmCmd* cmd, HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxversioncmd_cmdArchive(utlVyxList* docIds, DmCmd* cmd, HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxversioncmd_cmdPermanent(utlVyxList* docIds, DmCmd* cmd, HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxversioncmd_runBatches(DWORD* lastStart, utlVyxList* docIds, DmCmd* cmd, HWND parent,
                                              ClientLib* lib);
QAN_EXPORT_C HRESULT vyxversioncmd_cmdHistory(DocId* docId, DmCmd* cmd, VARIANT* extra, HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxversioncmd_cmdGroupwareVersions(utlVyxList* refresh, utlVyxList* docIds, DmCmd* cmd,
                                                        HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxversioncmd_cmdGroupwareWorkflow(utlVyxList* refresh, utlVyxList* docIds, DmCmd* cmd,
                                                        HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxversioncmd_showProfileForm(DocId* docId, DmCmd* cmd, HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxversioncmd_cmdViewData(utlVyxList* docIds, DmCmd* cmd, VARIANT* extra, HWND parent,
                                               ClientLib* lib);

namespace clcmd {

inline constexpr UINT kGwVersionsDialog = 2900;
inline constexpr int kGwVersionsAll = 2902;
inline constexpr int kGwVersionsSome = 2903;
inline constexpr int kGwVersionsKeep = 2904;
inline constexpr int kGwVersionsCount = 2905;
inline constexpr int kGwVersionsSpin = 2906;
inline constexpr int kGwVersionsOk = 2907;

inline constexpr UINT kGwWorkflowDialog = 2930;
inline constexpr int kGwWorkflowList = 2932;
inline constexpr int kGwWorkflowOk = 2933;

// The status texts of a command's batches; zeros for a command without them.
BatchTexts versionBatchTexts(LONG cmdId) noexcept;

class GroupwareVersionsDialog : public plat::Dialog {
public:
    explicit GroupwareVersionsDialog(DmCmd* cmd);

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;

private:
    DmCmd* cmd_;
};

class GroupwareWorkflowDialog : public plat::Dialog {
public:
    explicit GroupwareWorkflowDialog(DmCmd* cmd);

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;

private:
    DmCmd* cmd_;
};

} // namespace clcmd
