// integration/installer/autovue.h — the CAD viewer's settings file
// ("avwin.ini"): the suite's document-management library and its command
// tool put in and taken out, the viewer's own settings kept.
#pragma once

#include <string>

namespace integ {

// Installs into the settings file at iniPath the suite's bridge at dllPath:
// the tray icon turned off (its setting kept once), the bridge as the
// viewer's document management, and one tool entry for the suite's
// commands (an entry of an earlier install is reused). False when the file
// cannot be written.
bool autoVueInstall(const std::string& iniPath, const std::string& dllPath);
// Takes them out again: the tray setting restored, the bridge and its tool
// entry removed (the entries after it move down one).
bool autoVueRemove(const std::string& iniPath);

} // namespace integ
