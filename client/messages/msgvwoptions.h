// client/messages/msgvwoptions.h — the options dialog of the message view.
#pragma once

#include "platform/window.h"

namespace msgvw {

class CMsgVw;
struct CContactList;

// The values 15412 and 15413 occur here and again among the kOpt constants below, as kOptFormat1
// and kOptBeep. A bare number therefore does not tell which group it came from, so keep the two
// groups apart when passing an id on.
inline constexpr UINT kErrBuddyListKept = 15412;
inline constexpr UINT kErrNoListSlot = 15413;
inline constexpr UINT kErrNoListType = 15414;
inline constexpr UINT kAskDeleteList = 15415;
inline constexpr UINT kErrListName = 15417;

inline constexpr int kOptMaxMessages = 15381;
inline constexpr int kOptShowSendReport = 15383;
inline constexpr int kOptHiddenColumns = 15390;
inline constexpr int kOptShownColumns = 15391;
inline constexpr int kOptColumnUp = 15392;
inline constexpr int kOptColumnDown = 15393;
inline constexpr int kOptColumnShow = 15394;
inline constexpr int kOptColumnHide = 15395;
inline constexpr int kOptLists = 15441;
inline constexpr int kOptEditList = 15442;
inline constexpr int kOptDeleteList = 15443;
inline constexpr int kOptAddList = 15444;
inline constexpr int kOptNewListName = 15446;
inline constexpr int kOptNameDisplay = 15448;
inline constexpr int kOptHideOffline = 15449;
inline constexpr int kOptIncludeDocs = 15401;
inline constexpr int kOptTextHeader = 15402;
inline constexpr int kOptFormat0 = 15411;
inline constexpr int kOptFormat1 = 15412;
inline constexpr int kOptBeep = 15413;
inline constexpr int kOptLogin = 15421;
inline constexpr int kOptPassword = 15423;
inline constexpr int kOptServer = 15431;
inline constexpr int kOptPort = 15433;

class CMsgVwOptionsDlg : public plat::Dialog {
public:
    // The dialog keeps a reference to view and takes no copy, so the view has to outlive the
    // dialog.
    explicit CMsgVwOptionsDlg(CMsgVw& view);

protected:
    void onCreate() override;
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& e) override;
    void onCommand(UINT id) override;
    void onOK() override;

private:
    void fillColumnLists();
    void showTab(int index);
    void keepMaximumInRange();
    void moveRows(int from, int to);
    void swapShown(int step);
    void addListRow(const CContactList& list, int slot);
    CContactList* selectedList(int* row);
    void addList();
    void deleteList();

    // Not owned. As a reference it is bound once in the constructor and cannot be pointed at
    // another view later.
    CMsgVw& view_;
    // -1 lies outside the tab indexes counted from 0, so at the start no such index equals it and
    // no tab counts as shown.
    int shownTab_ = -1;
};

} // namespace msgvw
