// platform/commandline.h — what a program typed at a terminal answers
// before it reads its own arguments.
//
// A first argument of --help or -h shows the program's usage on standard
// output and ends it with 0. Any other first argument that starts with '-'
// is an option the program does not know: it is named, the usage follows on
// standard error, and the program ends with the code it gives for a bad
// command line. Anything else is the program's to read.
#pragma once

#include "platform/export.h"

#include <optional>

namespace plat {

// The exit code main returns at once, or nothing when main goes on.
// program is the name the messages begin with.
QAN_EXPORT std::optional<int> answerHelpOrUnknownOption(int argc, char** argv, const char* program, const char* usage,
                                                        int unknownCode) noexcept;

// Whether the first argument asks for the usage.
QAN_EXPORT bool asksForHelp(int argc, char** argv) noexcept;

} // namespace plat
