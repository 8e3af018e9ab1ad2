// integration/installer/cmdline.h — the installer's command line: the
// target root it works in, and whether it shows its dialog, installs,
// removes or tells its usage, for all targets or the named ones.
#pragma once

#include "integration/installer/targets.h"

#include <array>
#include <string>
#include <string_view>

namespace integ {

enum class RunMode { Dialog = 0, Install = 1, Remove = 2, Usage = 4 };

struct CommandLine {
    RunMode mode = RunMode::Dialog;
    bool allTargets = true;
    std::array<std::int16_t, kTargetCount> actions{};   // by target, kActionNothing unless named
    std::string root;                                   // the target root, as given
    std::string error;                                  // why the line cannot be run (mode is then Usage)
};

// Reads the whole command line. "--root <folder>" (quoted when it holds
// blanks) is taken out first with its case kept; the rest is read in lower
// case.
CommandLine readCommandLine(std::string_view text);

} // namespace integ
