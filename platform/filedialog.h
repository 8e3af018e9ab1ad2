// platform/filedialog.h — the common file dialogs: open and save-as, one file
// or several.
//
// A FileDialog is a dialog of the window model (platform/window.h). It shows
// one folder at a time:
//
//   1091/1088  "Look in:" and the folder's path
//   1121       the sub-folders (".." first, except at the root); a double
//              click opens one
//   1120       the files of the folder that match the chosen file type,
//              several selectable with OFN_ALLOWMULTISELECT; a double click
//              chooses the file
//   1090/1152  "File name:" and the name edit; selecting files fills it in
//              ("a.txt", or "a.txt" "b.txt" when several are selected)
//   1089/1136  "Files of type:" and the filters of the request
//   IDOK, IDCANCEL, and 1038 (Help) with OFN_SHOWHELP
//
// Hidden entries (names beginning with '.') are not listed. OK takes the
// name edit: a folder (existing, relative to the folder shown or absolute)
// is opened instead of chosen; a name with '*' or '?' becomes the pattern of
// the file list; otherwise the name or names are checked as the flags ask
// (a message box tells the user what is wrong and the dialog stays) and the
// dialog ends with the full paths. A choice that does not fit the caller's
// buffer ends the dialog with FNERR_BUFFERTOOSMALL, as the system's dialog
// does.
//
// The template is 1547 in Explorer style and 1536 in the old style (without
// OFN_EXPLORER but with OFN_ENABLETEMPLATE); callers that customise the old
// style derive from FileDialog and change the controls in onInitDialog.
#pragma once

#include "platform/export.h"
#include "platform/types.h"
#include "platform/window.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Flags of the file dialog (OFN_*), with the system's values.
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_SHOWHELP = 0x00000010;
inline constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;
inline constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr DWORD OFN_NOREADONLYRETURN = 0x00008000;
inline constexpr DWORD OFN_EXPLORER = 0x00080000;

// Why a file dialog gave no choice (CommDlgExtendedError): 0 when the user cancelled.
inline constexpr DWORD CDERR_DIALOGFAILURE = 0xFFFF;
inline constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// Templates and controls of the file dialog.
inline constexpr UINT kFileDialogTemplate = 1547;
inline constexpr UINT kOldFileDialogTemplate = 1536;
inline constexpr int kFileDialogHelp = 1038;
inline constexpr int kFileDialogFolder = 1088;
inline constexpr int kFileDialogTypeLabel = 1089;
inline constexpr int kFileDialogNameLabel = 1090;
inline constexpr int kFileDialogLookIn = 1091;
inline constexpr int kFileDialogFiles = 1120;
inline constexpr int kFileDialogFolders = 1121;
inline constexpr int kFileDialogTypes = 1136;
inline constexpr int kFileDialogName = 1152;

// One entry of the "Files of type" list: patterns separated by ';' ("*.txt;*.doc").
struct FileFilter {
    std::string description;
    std::string patterns;
};

// The filters of a zero-separated list ("Text\0*.txt\0All\0*.*\0\0"), read
// within size bytes; a description without a pattern is dropped.
QAN_EXPORT std::vector<FileFilter> fileFiltersFromList(const char* list, std::size_t size);
// The same for a list whose parts are separated by '|' ("Text|*.txt|All|*.*").
QAN_EXPORT std::vector<FileFilter> fileFiltersFromBarList(std::string_view list);

struct FileDialogRequest {
    bool save = false;
    DWORD flags = 0;
    std::string title;                  // empty: "Open" or "Save As"
    std::vector<FileFilter> filters;    // none: every file is listed
    int filterIndex = 1;                // 1-based; 0 or out of range: the first
    std::string folder;                 // the folder shown first; empty or missing: the current folder
    std::string fileName;               // the name edit's first text
    // The caller's buffer in characters: one path and its terminator must
    // fit, or, for several files, the folder and the names, each with a
    // terminator, and a final one.
    std::size_t bufferSize = 261;
    // The longest path the caller keeps (0: any). A longer one is refused
    // with a message and the dialog stays, as a cut path would name another
    // file or none.
    std::size_t longestPath = 0;
};

struct FileDialogResult {
    std::vector<std::string> paths;     // full paths, '/'-separated
    std::size_t fileOffset = 0;         // where the name begins in paths[0]
    int filterIndex = 0;                // the filter in force at the end, 1-based
    DWORD error = 0;                    // without a choice: 0 (cancelled) or a CDERR_/FNERR_ code
};

class QAN_EXPORT FileDialog : public Dialog {
public:
    explicit FileDialog(FileDialogRequest request);

    const FileDialogRequest& request() const noexcept { return request_; }
    const FileDialogResult& choice() const noexcept { return result_; }
    // The folder shown, without a trailing '/' (except the root).
    const std::string& folder() const noexcept { return folder_; }
    // Shows another folder; false (nothing changes) when it is not one.
    bool openFolder(std::string_view folder);

protected:
    bool onInitDialog() override;
    void onEvent(const ControlEvent& event) override;
    void onOK() override;
    void onCancel() override;

private:
    void fillLists();
    std::vector<std::string> typedNames() const;
    bool acceptable(const std::string& path, const std::string& name);
    bool warn(const std::string& text);

    FileDialogRequest request_;
    FileDialogResult result_;
    std::string folder_;
    std::string pattern_;   // a pattern typed by the user; empty: the chosen filter's
};

// Shows the dialog modal over owner: true with the paths in result when the
// user chose; false with result.error otherwise.
QAN_EXPORT bool showFileDialog(WindowHandle owner, const FileDialogRequest& request, FileDialogResult& result) noexcept;

} // namespace plat
