// platform/association.h — which program opens a file type or an address,
// and where a program known by its executable name lives.
//
// Two sources, the suite's own first:
//   - the registry store (platform/registry.h), read where installers register
//     programs and file types:
//       HKEY_LOCAL_MACHINE "SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\<name>",
//         default value: the path of the program known as <name> ("QanView.exe");
//       HKEY_CLASSES_ROOT "<.ext>", default value: the file type of the extension;
//       HKEY_CLASSES_ROOT "<type>\shell\open\command" (or "<.ext>\shell\open\command"
//         when the extension names no type), default value: the open command,
//         whose first word is the program and whose "%1" stands for the file.
//     Values are REG_SZ or REG_EXPAND_SZ; names are found ignoring case.
//   - the host desktop's own associations, where the store has none: the
//     freedesktop MIME database (the file name's MIME type by the shared
//     MIME-info globs, the type's default application by the mimeapps.list
//     files, the application's desktop entry), the folders of PATH for program
//     names, and xdg-open for addresses the database has no handler for.
//
// Programs are started with argument vectors only (platform/process.h): what
// a file name or an address holds never changes what is started.
#pragma once

#include "platform/export.h"
#include "platform/types.h"

#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The store's key of programs known by their executable name.
inline constexpr const char* kAppPathsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";

// --- The registry store

// The open command registered for an extension (with or without its '.'),
// read as described above. 0, or ERROR_NO_ASSOCIATION.
QAN_EXPORT DWORD associationOpenCommand(std::string_view extension, std::string* command) noexcept;

// The path registered under App Paths for an executable name. 0, or
// ERROR_NO_ASSOCIATION.
QAN_EXPORT DWORD associationProgramPath(std::string_view executableName, std::string* path) noexcept;

// --- The host

// The program the host's desktop opens a file name with: the command of the
// default application of the name's MIME type, its program found along PATH.
// The file need not exist. 0, or ERROR_NO_ASSOCIATION.
QAN_EXPORT DWORD hostProgramForFile(std::string_view file, std::string* program) noexcept;

// A program known by its executable name found along PATH: the name as it
// is, then without an ".exe" ending. 0, or ERROR_NO_ASSOCIATION.
QAN_EXPORT DWORD hostProgramPath(std::string_view executableName, std::string* path) noexcept;

// Opens an address with the host's handler: the default application of the
// address's scheme ("x-scheme-handler/https"), else of "text/html"; else
// "xdg-open" when it is on PATH. 0 once the handler started;
// ERROR_NO_ASSOCIATION when the host has none (xdg-open too finding none);
// ERROR_GEN_FAILURE when xdg-open says the program it found failed; the
// start's error otherwise. xdg-open is waited for a few seconds at most,
// the calling thread's windows painting and answering meanwhile: a browser
// it runs in its stead is left running.
QAN_EXPORT DWORD hostOpenAddress(std::string_view address) noexcept;

// --- Both

enum class AssociationSources { kStoreOnly, kStoreAndHost };

// The program of an existing file (as the shell's program lookup answers it):
// the first word of the store's open command for the file's extension, else
// (when the host may answer) the host's program for the file.
// ERROR_FILE_NOT_FOUND when the file does not exist, ERROR_NO_ASSOCIATION
// when no source asked knows its type.
QAN_EXPORT DWORD findExecutable(std::string_view file, std::string* program,
                                AssociationSources sources = AssociationSources::kStoreAndHost) noexcept;

// Starts a program for the user to work with (the application of a file),
// detached and with its output going nowhere (startDetachedProcess): a
// program whose desktop entry says it runs in a terminal ("Terminal=true")
// is started in the user's terminal emulator ("x-terminal-emulator -e
// <arguments>"). ERROR_NO_ASSOCIATION when it needs a terminal and there is
// none; otherwise the start's result.
QAN_EXPORT DWORD startUserProgram(const std::vector<std::string>& arguments,
                                  const char* workingFolder = nullptr) noexcept;

// The first word of a command line: up to the first blank, or the text in
// quotes when it starts with a quote.
QAN_EXPORT std::string commandProgram(std::string_view command);

} // namespace plat
