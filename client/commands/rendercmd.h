// client/commands/rendercmd.h — the rename command (34) and its dialog, the
// render command (35) with its dialog that queues rendition requests (kind
// 26), the cache purge (7) and the pass-through commands (228, 232).
// Internal to QanClCmd.
#pragma once

#include "client/commands/clcmdinternal.h"

#include <ctime>
#include <string>
#include <vector>

QAN_EXPORT_C HRESULT vyxrenamecmd_cmdRename(utlVyxList* refresh, DocId* docId, DmCmd* cmd, HWND parent,
                                            ClientLib* lib);
QAN_EXPORT_C HRESULT vyxrendercmd_cmdRender(utlVyxList* docIds, DmCmd* cmd, HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxcachecmd_cmdPurgeCache(HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxpassthroughcmd_cmdPassThrough(DmCmd* cmd, VARIANT* extra, HWND parent, ClientLib* lib);

namespace clcmd {

inline constexpr UINT kRenameDocDialog = 1100;
inline constexpr int kRenameDocOk = 1101;
inline constexpr int kRenameDocCurrent = 1103;
inline constexpr int kRenameDocNew = 1105;

inline constexpr UINT kRenderDialog = 5100;
inline constexpr int kRenderRender = 5101;
inline constexpr int kRenderConfigs = 5102;
inline constexpr int kRenderPriority = 5105;
inline constexpr int kRenderNow = 5107;
inline constexpr int kRenderLater = 5108;
inline constexpr int kRenderTime = 5109;
inline constexpr int kRenderMinutes = 5110;
inline constexpr int kRenderDate = 5111;
inline constexpr int kRenderDays = 5112;
inline constexpr int kRenderResults = 5113;

// The rendition request (kind 26) fields the render command writes.
inline constexpr std::size_t kRendReqOptions = 1140;
inline constexpr std::size_t kRendReqUser = 1144;
inline constexpr std::size_t kRendReqCfgName = 1274;
inline constexpr std::size_t kRendReqTime = 1340;
inline constexpr std::size_t kRendReqSize = 2184;
inline constexpr std::size_t kCmdRenderAfterRequest = 6012;

class RenameDocDialog : public plat::Dialog {
public:
    RenameDocDialog(const DocId* docId, DmCmd* cmd);

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;

private:
    const DocId* docId_;
    DmCmd* cmd_;
};

class RenderDialog : public plat::Dialog {
public:
    RenderDialog(utlVyxList* docIds, DmCmd* cmd, ClientLib* lib);
    std::time_t created = 0;

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;

private:
    void configChosen();
    void fillPriorities();
    void showTimes();
    void render();

    utlVyxList* docs_;
    DmCmd* cmd_;
    ClientLib* lib_;
    ObjectRecord cfg_;
    ObjectRecord request_;
    bool chosen_ = false;
    LONG minuteOffset_ = 0;
    LONG dayOffset_ = 0;
};

} // namespace clcmd
