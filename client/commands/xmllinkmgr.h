// client/commands/xmllinkmgr.h — the link manager of one component of an XML
// document: the documents linked to the component, added from a library
// selection, deleted, reordered and marked primary, sent to the library as
// link commands. Internal to QanClCmd.
#pragma once

#include "client/commands/clcmdinternal.h"
#include "core/objects/records/cfgrecords.h"

namespace clcmd {

inline constexpr UINT kLinkMgrDialog = 4500;
inline constexpr int kLinkMgrList = 4501;
inline constexpr int kLinkMgrDone = 4502;
inline constexpr int kLinkMgrApply = 4503;
inline constexpr int kLinkMgrAdd = 4504;
inline constexpr int kLinkMgrDelete = 4505;
inline constexpr int kLinkMgrUp = 4506;
inline constexpr int kLinkMgrDown = 4507;
inline constexpr int kLinkMgrProperties = 4508;
inline constexpr int kLinkMgrPrimary = 4509;
inline constexpr int kLinkMgrShownCount = 4513;
inline constexpr int kLinkMgrMaxLinks = 4515;
inline constexpr int kLinkMgrMaxPrimary = 4517;

// Link commands (16) on a component: one link deleted, or the whole set
// written again with every link kept (operation word 5 on each).
inline constexpr LONG kLinkOpDelete = 2;
inline constexpr LONG kLinkOpWriteSet = 6;
HRESULT sendComponentLinks(LONG operation, const DocId& parent, const CpDoc* links, DWORD count, HWND owner,
                           ClientLib* lib);

class XmlLinkMgrDialog : public plat::Dialog {
public:
    XmlLinkMgrDialog();
    const DmObj* component = nullptr;   // DTD component configuration (kind 39)
    utlVyxList* links = nullptr;        // the component's CpDoc links, edited in place
    DocId parent{};
    ClientLib* lib = nullptr;
    int editable = 0;
    int changed = 0;

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& event) override;
    void onContextMenu(int x, int y) override;

private:
    void ProcessMenuCmd(int x, int y);
    CpDoc* linkOfRow(int row) const;
    bool locked() const;
    void fillList();
    void setButtonStates();
    void add();
    void remove();
    void move(int step);
    void togglePrimary();
    void apply();
    void resequence();
    bool filling_ = false;
};

} // namespace clcmd
