// platform/folderbrowser.h — the shell's folder browser.
//
// A FolderBrowser is a dialog of the window model (platform/window.h): the
// caller's text (14145) above a tree of the file system's folders (14146),
// from the root "/" down, each folder's sub-folders read when it is opened,
// the caller's folder (or else the user's home folder) selected and in sight;
// with BIF_EDITBOX a "Folder:" edit (14148) shows the selected folder's name
// and takes a name or path typed by the user. Hidden folders (names beginning
// with '.') are not shown, but can be typed.
//
// OK chooses the selected folder, or the typed one (absolute, or relative to
// the selection) when the edit holds another name; a typed name that is not a
// folder is refused with a message box and the dialog stays. Only folders of
// the file system are offered, so BIF_RETURNONLYFSDIRS always holds.
#pragma once

#include "platform/export.h"
#include "platform/types.h"
#include "platform/window.h"

#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Flags of the folder browser (BIF_*), with the system's values.
inline constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
inline constexpr UINT BIF_RETURNFSANCESTORS = 0x0008;
inline constexpr UINT BIF_EDITBOX = 0x0010;
inline constexpr UINT BIF_NEWDIALOGSTYLE = 0x0040;

// The template and controls of the folder browser.
inline constexpr UINT kFolderBrowserTemplate = 14144;
inline constexpr int kFolderBrowserText = 14145;
inline constexpr int kFolderBrowserTree = 14146;
inline constexpr int kFolderBrowserEditLabel = 14147;
inline constexpr int kFolderBrowserEdit = 14148;

struct FolderBrowserRequest {
    std::string title;       // the text above the tree
    UINT flags = 0;
    std::string selection;   // selected when the browser starts, when it is a folder; else $HOME
};

struct FolderBrowserResult {
    std::string path;          // '/'-separated, without a trailing '/' (except the root)
    std::string displayName;   // the folder's own name; "/" for the root
};

class QAN_EXPORT FolderBrowser : public Dialog {
public:
    explicit FolderBrowser(FolderBrowserRequest request);

    const FolderBrowserResult& choice() const noexcept { return result_; }
    // The selected folder; empty when none is.
    std::string selectedFolder() const;
    // Opens the tree down to the folder and selects it; false when it is not
    // a folder (the selection then stays).
    bool selectFolder(std::string_view path);

protected:
    bool onInitDialog() override;
    void onEvent(const ControlEvent& event) override;
    void onOK() override;

private:
    TreeItem addFolder(TreeItem parent, const std::string& path, const std::string& name);
    void loadChildren(TreeItem item);

    FolderBrowserRequest request_;
    FolderBrowserResult result_;
    std::vector<std::string> paths_;    // tree item data indexes this
    std::vector<bool> loaded_;
};

// Shows the browser modal over owner: true with the chosen folder in result,
// false when the user cancelled or chose nothing.
QAN_EXPORT bool browseForFolder(WindowHandle owner, const FolderBrowserRequest& request,
                                FolderBrowserResult& result) noexcept;

} // namespace plat
