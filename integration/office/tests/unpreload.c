/* integration/office/tests/unpreload.c — preloaded into the tests' office
 * after the sanitizer's runtime: the office's own children (gpgconf and the
 * like) must not inherit that preload, or they hang. The office's launcher
 * (oosplash) keeps it for the one child that needs it, the office's program,
 * which loads the sanitized extension. */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

__attribute__((constructor)) static void dropPreload(void)
{
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = '\0';
        const char* base = strrchr(exe, '/');
        if (base && strcmp(base + 1, "oosplash") == 0)
            return;
    }
    unsetenv("LD_PRELOAD");
}
