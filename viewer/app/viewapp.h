// viewer/app/viewapp.h — what the viewer's start-up reads and sets before it
// makes a window, and the application-wide answers other parts rely on: the
// message-box answer while boxes are switched off and the exception texts.
#pragma once

#include "platform/module.h"
#include "platform/types.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qzov {
struct OvException;
}

namespace viewer {

// The print switches of section PRINT, in this order.
inline constexpr const char* kPrintSwitches[] = {"NEW_OVERLAY_PRINT", "NEW_DOCUMENT_PROPERTIES",
                                                 "ALTERNATE_ROTATED_PRINTING", "USE_DEVICE_PAGE_SIZE"};
using PrintSwitches = std::array<std::int32_t, 4>;

// Reads the four switches; a missing key or the value 99 is written back as 0.
PrintSwitches readPrintSwitches(const char* profile);

// VEX_AFP_ROTATE of section Settings (a missing value is written back as
// "FALSE"): "TRUE" in any letter case sets the variable of that name for the
// engines, anything else removes it. Returns the value the engines see.
std::string applyAfpRotate(const char* profile);

// The viewer's folder from the program path VUZOZARO names: the text before
// its last slash or backslash (one in the first position does not count),
// the whole text when it has none, empty when the variable is not set.
std::string viewerFolderOf(const std::string& programPath);

// The answer of a message box that is not shown: its default button's.
int silentMessageBoxAnswer(plat::UINT style) noexcept;

// Every message box of the viewer: shown while message boxes are enabled,
// else answered with its default button without appearing (an automation
// client switches them off, and so do adding files and silent printing).
int viewerMessageBox(std::string_view text, plat::UINT style);
void enableMessageBoxes(bool on) noexcept;
bool messageBoxesEnabled() noexcept;

// The command line's switches: "/INSTALL" (the whole line, any case), and
// Automation and Embedding after a slash or a hyphen, taken off the line.
bool isInstallCommand(std::string_view commandLine) noexcept;
bool takeSwitch(std::string& commandLine, std::string_view name);

// The text of the resource library that tells of a caught exception; when the
// library cannot give it, the fixed text with reboot advice.
std::string exceptionText(plat::ModuleHandle resources, const qzov::OvException* exception);
inline constexpr const char* kExceptionTextLost =
    "An Exception occurred and could not access the resource to retrieve a meaningful error.  "
    "System might be unstable.  Please reboot as soon as possible.";

} // namespace viewer
