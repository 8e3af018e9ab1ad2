// platform/commandline.cpp — --help and options a program does not know.
#include "platform/commandline.h"

#include <cstdio>
#include <cstring>

namespace plat {

bool asksForHelp(int argc, char** argv) noexcept
{
    return argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}

std::optional<int> answerHelpOrUnknownOption(int argc, char** argv, const char* program, const char* usage,
                                             int unknownCode) noexcept
{
    if (asksForHelp(argc, argv)) {
        std::fputs(usage, stdout);
        std::fflush(stdout);
        return 0;
    }
    if (argc > 1 && argv[1][0] == '-') {
        std::fprintf(stderr, "%s: unknown option %s\n", program, argv[1]);
        std::fputs(usage, stderr);
        return unknownCode;
    }
    return std::nullopt;
}

} // namespace plat
