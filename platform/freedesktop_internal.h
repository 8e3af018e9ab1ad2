// platform/freedesktop_internal.h — the host desktop's own file associations,
// read from the freedesktop.org files every Linux desktop keeps. Not for use
// outside platform/; the association interface (platform/association.h)
// offers what callers need.
//
// Three lookups, each as the desktop's own tools make it:
//   - a file name's MIME type from the shared MIME-info glob lists
//     ("mime/globs2" of each data folder);
//   - a MIME type's default application from the "mimeapps.list" files of the
//     configuration and data folders, else an application that declares the
//     type (in the "applications/mimeinfo.cache" of a data folder, or in its
//     desktop entries where the folder has no cache);
//   - the application's command from its desktop entry ("Exec").
// Folders: XDG_CONFIG_HOME (default ~/.config), XDG_CONFIG_DIRS (/etc/xdg),
// XDG_DATA_HOME (~/.local/share) and XDG_DATA_DIRS (/usr/local/share and
// /usr/share), read at every call, so that a change of the environment holds
// at once.
//
// Not through GIO: GIO reads the folders once in a process's life and sees
// later changes only through file monitors, and it finds the applications
// that declare a type only in a folder's mimeinfo.cache, which a machine
// without desktop-file-utils never has (Debian installs none with the office
// or an editor), so there it knows no application for any type.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::detail {

// The data folders (XDG_DATA_HOME, then XDG_DATA_DIRS) and the configuration
// folders (XDG_CONFIG_HOME, then XDG_CONFIG_DIRS), in order of precedence.
std::vector<std::string> dataFolders();
std::vector<std::string> configFolders();

// A key file of the desktop (desktop entries, mimeapps.list, index.theme):
// groups of "key=value" lines. Keys are case-sensitive; the first of a key
// in a group holds, as the desktop's readers take it. Empty when the file
// cannot be read.
using KeyGroup = std::map<std::string, std::string>;
using KeyFile = std::map<std::string, KeyGroup>;
KeyFile readKeyFile(const std::string& path);
// The value of a key of a group; null when either is missing.
const std::string* keyValue(const KeyFile& file, const char* group, const std::string& key);

// The MIME type of a file name (its last path component counts) by the glob
// lists: the match of the highest weight, then of the longest pattern. Empty
// when no pattern matches.
std::string mimeTypeOfFileName(std::string_view fileName);

// An installed application as its desktop entry describes it.
struct DesktopApplication {
    std::string entryPath;   // the desktop entry file
    std::string name;        // "Name"
    std::string icon;        // "Icon"
    std::string exec;        // "Exec", with the escapes of the entry format resolved
    bool terminal = false;   // "Terminal": the program runs in a terminal emulator
};

// The user's terminal emulator ("x-terminal-emulator" along PATH, as Debian
// names the one the user chose); empty when there is none. An application
// whose entry asks for a terminal counts as installed only when there is one.
std::string terminalEmulator();

// Whether a program (a path or a name along PATH) runs in a terminal: a
// desktop entry that starts it says "Terminal=true", and none that starts it
// says otherwise.
bool programNeedsTerminal(const std::string& program);

// The default application for a MIME type (such as "application/pdf" or
// "x-scheme-handler/https"); nothing when the desktop has none installed.
std::optional<DesktopApplication> defaultApplication(std::string_view mimeType);

// The argument vector that starts the application for one file or address:
// the Exec line split as the desktop entry format quotes it, with the target
// put in place of its file or address field code (or added at the end when it
// has none) and the other field codes filled in or dropped. Empty when the
// Exec line cannot be read (an unclosed quote, no program, a field code in
// the program).
std::vector<std::string> applicationCommand(const DesktopApplication& application, std::string_view target);

} // namespace plat::detail
