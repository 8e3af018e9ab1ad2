// client/mailattach/mdblk.h — the mail attachment handler: what its command
// line asks, the registration of ".Vml" files (with the suite's registry
// store and with the host desktop's MIME database), and the hand-over of a
// pointer file to the running desktop.
#pragma once

#include "core/objects/lists/dragdrop.h"
#include "platform/registry.h"
#include "platform/types.h"

#include <string>
#include <vector>

namespace mdblk {

enum class Mode { None = 0, Install = 1, Uninstall = 2, Open = 3 };

struct CommandLine {
    Mode mode = Mode::None;
    std::string file;   // the open mode's pointer file
};

// Flags start with '-' or '/' and are compared ignoring case; any other
// parameter names the file (the last one counts).
CommandLine parseCommandLine(const std::vector<std::string>& parameters);

// Deletes the key with all its subkeys. 0 also when it does not exist,
// otherwise the failing error code.
DWORD deleteRegistryTree(plat::RegistryKey root, const char* subKey);

// The registration of ".Vml" for the program at modulePath; 0 or the first
// failing error code.
DWORD install(const std::string& modulePath);
DWORD uninstall();

// The host desktop's side: a MIME type for "*.vml", a desktop entry that
// runs the program with the file, and the type's default application, in the
// user's freedesktop folders (XDG_DATA_HOME, XDG_CONFIG_HOME).
inline constexpr const char* kMimeType = "application/x-qan-pointer";
inline constexpr const char* kDesktopEntry = "qan-mdblk.desktop";
bool installDesktopEntry(const std::string& modulePath);
void uninstallDesktopEntry();

// The operation record (26, open pointer file) for the file, one pair of
// quotes around it dropped. The record is zeroed first.
void fillOpenOperation(AppIntOperation* operation, const std::string& file);

// Hands the file to the running desktop, starting it first when none runs.
// 0 when the desktop took the operation.
int openPointerFile(const std::string& file);

int run(const std::vector<std::string>& parameters, const std::string& modulePath);

} // namespace mdblk
