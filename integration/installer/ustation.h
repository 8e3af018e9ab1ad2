// integration/installer/ustation.h — the CAD editor's configuration file
// that loads the suite's module ("QanInteg.cfg" in its application
// configuration folder).
#pragma once

#include <string>

namespace integ {

// Writes "QanInteg.cfg" anew into configFolder (the editor's CONFIG/APPL
// folder), naming the module of each editor version in suiteFolder (ending
// with its separator); the old integrations' files there are deleted.
// False when the file cannot be made.
bool microStationInstall(const std::string& configFolder, const std::string& suiteFolder);
// Deletes them all.
bool microStationRemove(const std::string& configFolder);

} // namespace integ
