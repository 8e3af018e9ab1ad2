// designer/wfmap/routedlg.h — the route dialog: one route of a lifecycle map
// (a transition or a vote), its names and labels, priority, lines and
// participants, edited on a copy of the leg that the model stores on OK.
#pragma once

#include "designer/wfmap/wfmapmodel.h"
#include "platform/window.h"

#include <map>
#include <string>
#include <vector>

namespace wfmap {

class CVyxWFMapDlg;

inline constexpr int kMaxParticipants = 25;

class CVyxWFMapRouteDlg : public plat::Dialog {
public:
    CVyxWFMapRouteDlg(CVyxWFMapModel& model, const CVyxWFMapDlg* viewer, const CVyxWFMapRoute& leg, int source,
                      int destination, LONG mode, LONG participantsEditable);

    // The save chain: the pages' values into the leg; false (the dialog
    // stays open) when a vote's value list or property is missing.
    bool saveChain();
    void showPage();
    void chooseCandidates();
    void addParticipants();
    void removeParticipants();
    // The members of the role chosen in a list, shown by QanCfgTw.
    void showRoleMembers(int list);

    CVyxWFMapRoute leg;     // the copy being edited
    LONG mode;
    LONG participantsEditable;

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;

private:
    void layout();
    void fillGeneral();
    void fillLines();
    void fillParticipants();
    void fillStateCombo(int id, bool skipSource);
    void fillUsers();
    void fillProperties();
    void fillValueLists();
    void listValues();
    DmObj* readValueList(const std::string& name) const;
    void enableParticipantButtons();
    void limitVoteNumber();
    bool isVote() const;
    bool usersChosen() const;
    int participantCount() const;

    CVyxWFMapModel& model_;
    const CVyxWFMapDlg* viewer_;
    int source_;
    int destination_;
    bool usersFilled_ = false;
    bool propertiesFilled_ = false;
    bool valueListsFilled_ = false;
    std::map<std::string, std::string> userName_;   // id to display name
    std::map<std::string, std::string> userId_;     // display name to id
    int currentTab_ = -1;
};

// EditRoute's dialog: opens the dialog on the leg (or a new one) and stores
// the result in the model; E_FAIL when cancelled or not stored.
HRESULT runRouteDialog(CVyxWFMapModel& model, const CVyxWFMapDlg& viewer, int leg, int source, int destination,
                       LONG mode, LONG participantsEditable);

} // namespace wfmap
