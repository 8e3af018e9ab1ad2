// services/engines/leakchecker.h — for the engine programs that draw text
// (include in the file with main only): in sanitized builds, fontconfig keeps
// the configuration and patterns it parsed for poppler's and cairo's fonts for
// the life of the process, which the leak checker would report as the
// program's own leaks and turn into a failed exit code.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif
