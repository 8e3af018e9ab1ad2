// client/messages/listedit.h — the contact list editor (dialog 15317): the
// groups and members of one contact list, members added by a name the
// server resolves or from a server directory in the directory browser
// (dialog 15319).
#pragma once

#include "platform/imagelist.h"
#include "platform/window.h"

#include <string>
#include <vector>

namespace msgvw {

class CMsgVw;
struct CContactGroup;
struct CContactList;
struct CListNode;
struct DirectoryRow;

inline constexpr UINT kListEditTemplate = 15317;
inline constexpr int kEdGroups = 15350;
inline constexpr int kEdMembers = 15351;
inline constexpr int kEdName = 15352;
inline constexpr int kEdNickname = 15353;
inline constexpr int kEdAddMember = 15354;
inline constexpr int kEdAddGroup = 15355;
inline constexpr int kEdDirectory = 15356;
inline constexpr int kEdGroupName = 15357;
inline constexpr int kEdPublic = 15358;
inline constexpr int kEdRemove = 15359;

inline constexpr UINT kDirectoryTemplate = 15319;
inline constexpr int kDirNames = 15360;
inline constexpr int kDirStart = 15361;
inline constexpr int kDirList = 15362;
inline constexpr int kDirEntries = 15363;

// The editor changes the groups and entries in memory and marks what
// changed; the lists are stored when the options dialog ends with OK.
class CListEditDlg final : public plat::Dialog {
public:
    CListEditDlg(CMsgVw& view, CContactList& list);
    ~CListEditDlg() override;

    // What the directory browser asks of the editor.
    bool hasGroup(const std::string& name) const;
    bool hasMember(const std::string& id) const;
    void addGroup(const std::string& name, bool isPublic);
    void addMember(const std::string& id, const std::string& name, const std::string& nickname);
    CMsgVw& view() const noexcept { return view_; }

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& e) override;
    void onCommand(UINT id) override;

private:
    void fillGroups();
    void fillMembers();
    CContactGroup* selectedGroup() const;
    bool belongs(const CContactGroup& group) const;
    void addGroupClicked();
    void addMemberClicked();
    void removeClicked();

    CMsgVw& view_;
    CContactList& list_;
    std::vector<CContactGroup*> groupRows_;
    std::vector<CListNode*> memberRows_;
    plat::ImageListHandle groupImages_, memberImages_;
};

class CDirectoryDlg final : public plat::Dialog {
public:
    CDirectoryDlg(CMsgVw& view, CListEditDlg& editor);
    ~CDirectoryDlg() override;

    // A person's display name as the list shows it: "Ann Lee" as "Lee, Ann".
    static std::string ShownName(const std::string& displayName, int kind);

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onOK() override;

private:
    void list();

    CMsgVw& view_;
    CListEditDlg& editor_;
    std::vector<DirectoryRow> rows_;
    plat::ImageListHandle images_;
};

} // namespace msgvw
