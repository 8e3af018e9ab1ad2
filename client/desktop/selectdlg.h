// client/desktop/selectdlg.h — the document selection dialog: a small copy
// of the desktop (its library and folder tree, a document list) in which
// another program's user picks documents, saved searches or files.
//
// The dialog works on private copies of the desktop's library entries, so
// browsing and searching in it leave the desktop's tree and list as they
// were; the library records (and so their logins) are the desktop's.
#pragma once

#include "client/desktop/desktop.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qandsk {

inline constexpr UINT kSelectDialog = 14700;
inline constexpr int kSelectTree = 250;
inline constexpr int kSelectSearch = 14701;
inline constexpr int kSelectPowerSearch = 14702;
inline constexpr int kSelectFiles = 14703;
inline constexpr int kSelectGrip = 254;   // the size grip in the lower right corner

// The caller's option bits.
namespace selectopt {
inline constexpr DWORD kMany = 0x1;
inline constexpr DWORD kFileButton = 0x2;
inline constexpr DWORD kFileDialog = 0x4;
inline constexpr DWORD kNoRecent = 0x10;
inline constexpr DWORD kNoCheckedOut = 0x20;
inline constexpr DWORD kNoMine = 0x40;
inline constexpr DWORD kNoWorkInProgress = 0x80;
inline constexpr DWORD kNoHome = 0x100;
inline constexpr DWORD kCurrentLibraryOnly = 0x200;
inline constexpr DWORD kNoTree = 0x400;
inline constexpr DWORD kNoSearch = 0x800;
inline constexpr DWORD kNoViews = 0x1000;
inline constexpr DWORD kMarkList = 0x2000;
} // namespace selectopt

// What the dialog ended with.
inline constexpr LONG kSelectedRows = 0;
inline constexpr LONG kSelectCancelled = 2;
inline constexpr LONG kSelectFilesByCaller = 3;
inline constexpr LONG kSelectedFiles = 4;

class SelectDialog : public plat::Dialog {
public:
    SelectDialog(DesktopControl& desktop, VARIANT* docList, LONG maxDocs, VARIANT* search, std::string fileFilter,
                 DWORD flags, int docListType);
    ~SelectDialog() override;

    LONG status = kSelectCancelled;
    std::string libraryName;   // the library of the choice

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    void onSize(int width, int height) override;
    void onDestroy() override;

private:
    void copyTree(plat::TreeItem from, plat::TreeItem parent, DesktopLib* libraryCopy);
    bool leftOut(const TreeNode& node) const noexcept;
    DesktopLib* copyEntry(const DesktopLib& from);
    void fillEntryCopy(DesktopLib& to, const DesktopLib& from);
    static void copyView(DesktopLib& to, const DesktopLib& from);
    void fillFromDesktopList();
    void runGivenSearch();
    void onSelectionChanged(plat::TreeItem item);
    void onExpanding(plat::TreeItem item);
    void recopyAfterLogin(DesktopLib& copy);
    void onListSelectionChanged(const plat::ControlEvent& event);
    void takeRows();
    void onDoubleClick(int row);
    void onFiles();
    void onSearchButton(LONG command);
    void refreshList();
    void updateSearchButtons();
    void cell(int row, int column, plat::VirtualCell& out);
    TreeNode* node(plat::TreeItem item) noexcept;
    void makeGrip();
    void onGrip(const plat::ControlEvent& event);
    void layOut(int width, int height);

    // The desktop acts for the dialog: its commands and its list code work
    // on the dialog's current library copy and show in the dialog's list.
    class ActingForDialog;

    DesktopControl& desktop_;
    VARIANT* docList_;
    LONG maxDocs_;
    VARIANT* search_;
    std::string fileFilter_;
    DWORD flags_;
    int docListType_;
    DesktopLib* current_ = nullptr;
    bool suppress_ = false;
    plat::TreeItem initial_ = 0;
    plat::TreeItem lastSelection_ = 0;
    std::map<plat::TreeItem, TreeNode> nodes_;
    NodeTree tree_;   // the tree control and nodes_, for the desktop's node code
    std::vector<std::unique_ptr<DesktopLib>> copies_;
    // The windows the library copies show their state in: the dialog's
    // counterpart of the desktop's pane handles.
    PaneHandles panes_;
    int treeWidth_ = 0;        // the tree's band; kept as the dialog changes size
    bool gripHeld_ = false;    // the size grip is dragged from (gripX_, gripY_)
    int gripX_ = 0;
    int gripY_ = 0;
};

} // namespace qandsk
