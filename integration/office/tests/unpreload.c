/* integration/office/tests/unpreload.c — preloaded into the tests' office
 * after the sanitizer's runtime: the office's own children (gpgconf and the
 * like) must not inherit that preload, or they hang. */
#include <stdlib.h>

__attribute__((constructor)) static void dropPreload(void) { unsetenv("LD_PRELOAD"); }
