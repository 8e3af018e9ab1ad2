// client/commands/transition.h — the lifecycle transition command (40): the
// route records of a lifecycle map as the dialog reads them, and the
// transition dialog. Internal to QanClCmd but for the exports.
#pragma once

#include "client/commands/macrocmd.h"

#include <memory>
#include <string>
#include <vector>

QAN_EXPORT_C HRESULT vyxtransitioncmd_cmdTransition(utlVyxList* refresh, utlVyxList* docIds, DmCmd* cmd, HWND window,
                                                    ClientLib* lib);
// Sends the documents in batches of the command's documents per call with
// the request (may be null); the ids the library answers replace the
// batch's. The first index of the last batch (may be null).
QAN_EXPORT_C HRESULT vyxtransitioncmd_cmdTransitionProcess(DWORD* lastBatchStart, utlVyxList* docIds,
                                                           const DmObj* request, DmCmd* cmd, HWND window,
                                                           ClientLib* lib);

namespace clcmd::lifecycle {

// A route of a lifecycle map (2592 bytes).
inline constexpr std::size_t kRouteSize = 2592;
inline constexpr DWORD kRouteTypeMask = 0x7;
inline constexpr DWORD kRouteTransition = 0;
inline constexpr DWORD kRouteVote = 1;
inline constexpr DWORD kRouteAuthenticate = 0x80;
inline constexpr std::size_t kRouteRoleTable = 4;        // 25 entries of 80 bytes
inline constexpr std::size_t kRouteRoles = 25;
inline constexpr std::size_t kRouteRoleSize = 80;
inline constexpr std::size_t kRouteRoleNameSize = 65;
inline constexpr std::size_t kRouteName = 2004;          // vote: the state it starts from
inline constexpr std::size_t kRouteFrom = 2069;          // vote: the state after approval
inline constexpr std::size_t kRouteTo = 2134;            // vote: the approving choice
inline constexpr std::size_t kRouteRejectState = 2260;
inline constexpr std::size_t kRouteRejectChoice = 2325;
inline constexpr std::size_t kRouteVoterProperty = 2517;
inline constexpr std::size_t kRouteDynamicMode = 2588;
inline constexpr DWORD kDynamicUserByDocProperty = 3;
inline constexpr DWORD kAllowAdhocRouting = 2;           // the map's option word

// The voters of a vote from a document property: its comma-separated parts,
// trimmed, become the route's role entries in order (at most 25; an empty
// part leaves its entry empty). The number of names.
DWORD setVotersFromProperty(BYTE* route, const std::string& value);
// What a role may choose from a state: the names of its transition routes and
// both choices of its votes, in the map's order.
std::vector<std::string> routeChoices(DmObj* map, const std::string& stateName, const std::string& role);

} // namespace clcmd::lifecycle

namespace clcmd {

inline constexpr UINT kTransitionDialog = 2200;
inline constexpr int kTransitionGo = 2201;
inline constexpr int kTransitionDone = 2202;
inline constexpr int kTransitionDocs = 2203;
inline constexpr int kTransitionViewMap = 2204;
inline constexpr int kTransitionNext = 2205;
inline constexpr int kTransitionRoles = 2208;
inline constexpr int kTransitionChoice1 = 2210;
inline constexpr int kTransitionChoice2 = 2211;
inline constexpr int kTransitionRoutes = 2212;
inline constexpr int kTransitionNoRole = 2213;
inline constexpr int kTransitionNoRoute = 2214;
inline constexpr int kTransitionStatus = 2215;

class TransitionDialog : public plat::Dialog {
public:
    TransitionDialog(utlVyxList* docIds, DmCmd* cmd, ClientLib* lib);
    ~TransitionDialog() override;
    HRESULT result = S_OK;
    int sent = 0;   // transitions sent to the library

    // What the dialog shows now: class, state name and the documents.
    std::string currentClass() const;
    std::string currentStateName() const;
    std::vector<std::string> shownItems() const;

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& event) override;

private:
    void buildStatusColumns();
    void buildClassList();
    void buildStateList();
    void buildDocIdList();
    void buildTransitionDocIdList(int index);
    void buildRoleList();
    void buildRouteList();
    void updateTransitionButton();
    void showLifecycleUnread(const std::string& cls);
    void prepareVoters();
    bool processClassList();
    bool processStateList();
    bool processDocIdList();
    void processList();
    void onTransition();
    bool transitionRouteAndRole(BYTE** route, std::string* role, std::string* target, LONG* vote);
    HRESULT processTransition(const DmObj* request, utlVyxList* docs, DmCmd* cmd);
    void setStatusForDocument(const DocId& id);
    const DocId* chosenDocument();
    bool adhocRouting() const;

    utlVyxList* docIds_;
    DmCmd* cmd_;
    ClientLib* lib_;
    std::string user_, group_, tempFolder_;
    utlVyxList classes_{};
    utlVyxList states_{};
    utlVyxList groupDocs_{};
    utlVyxList shownDocs_{};
    int classIndex_ = -1;
    int stateIndex_ = -1;
    int docIndex_ = -1;
    ObjectRecord classCfg_;
    ObjectRecord classMap_;
    DmObj* map_ = nullptr;
    std::unique_ptr<ObjectRecord> profile_;
    DocListPane docList_;
};

} // namespace clcmd
