// client/commands/holdcmd.h — process holds: the hold command (62) sorts the
// selected documents by the hold configurations that apply to them and shows
// a hold dialog per group; the hold monitor (58, and the monitors of the
// process configuration editors) shows the hold requests of the user's hold
// configurations. Internal to QanClCmd.
#pragma once

#include "client/commands/clcmdinternal.h"

#include "core/objects/lists/typedlists.h"

#include <string>
#include <vector>

QAN_EXPORT_C HRESULT vyxprocessholdcmd_cmdProcessHold(utlVyxList* refresh, utlVyxList* docIds, DmCmd* cmd,
                                                       HWND parent, ClientLib* lib);

namespace clcmd {

inline constexpr UINT kHoldDialog = 1800;
inline constexpr int kHoldDocs = 1801;
inline constexpr int kHoldList = 1802;
inline constexpr int kHoldConfig = 1803;
inline constexpr int kHoldDescription = 1804;
inline constexpr int kHoldHold = 1805;
inline constexpr int kHoldRelease = 1806;
inline constexpr int kHoldConfigLabel = 1807;
inline constexpr int kHoldDescriptionLabel = 1808;
inline constexpr int kHoldOk = 1811;
inline constexpr int kHoldRefresh = 1812;
inline constexpr int kHoldFilterLabel = 1813;
inline constexpr int kHoldFilterKind = 1814;
inline constexpr int kHoldFilterValue = 1815;
inline constexpr int kHoldReport = 1816;

// Hold configuration entries (752-byte partial objects).
inline constexpr std::size_t kHoldCfgDescription = 424;
inline constexpr std::size_t kHoldCfgProperty = 681;
inline constexpr std::size_t kHoldCfgScope = 748;

enum class HoldState { kHeld = 1, kFailed = 2, kNew = 3, kRelease = 4 };
enum class HoldMode { kMonitor = 0, kClassOrAll = 1, kGroupB = 2, kNoConfig = 3 };

// The document's hold list (a profile property): entries "config(holder)"
// separated by ", ". Adding appends; removing drops every entry equal to it
// (ignoring case), keeping the list within 2048 characters.
std::string holdListAdd(const std::string& list, const std::string& cfg, const std::string& holder);
std::string holdListRemove(const std::string& list, const std::string& cfg, const std::string& holder);

// One dialog's share of the documents.
struct HoldGroup {
    HoldMode mode = HoldMode::kClassOrAll;
    std::string name;                      // the class, or empty
    std::vector<PartialObject> configs;
    std::vector<DocId> docs;
};

// The documents sorted into the dialogs that show them, in the order they
// open: the class groups, group A, group B, the rest; groups without
// documents are left out.
std::vector<HoldGroup> holdGroups(const utlVyxList* configs, const utlVyxList* docs, ClientLib* lib);

struct HoldSlot {
    int row = -1;        // document row; -1 free
    int config = -1;     // configuration index; -1 free
    HoldState state = HoldState::kHeld;
    std::string holder;
    LONG holderKind = 0;
};

// The dialogs of the hold command (with documents) or the monitor (without),
// once the plug-in product's files are in place.
HRESULT runHoldDialogs(utlVyxList* refresh, utlVyxList* docIds, DmCmd* cmd, HWND window, ClientLib* lib);

class HoldDialog : public plat::Dialog {
public:
    HoldDialog(HoldGroup group, utlVyxList* refresh, DmCmd* cmd, ClientLib* lib);
    const std::vector<HoldSlot>& slots() const noexcept { return slots_; }

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;

private:
    void refresh();
    void fillDocs();
    void addSlot(int row, int config, HoldState state, const std::string& holder, LONG kind);
    void drawRow(int listRow);
    void redraw();
    void hold();
    void release();
    bool process();
    void filterKindChosen();
    void editHoldList(const DocId& doc, int config, const std::string& holder, bool adding);

    HoldGroup group_;
    utlVyxList* refreshList_;
    DmCmd* cmd_;
    ClientLib* lib_;
    std::string label_;
    std::vector<std::string> users_;
    std::vector<HoldSlot> slots_;
    std::vector<int> rowSlots_;   // slot of each row of the hold list
};

} // namespace clcmd
