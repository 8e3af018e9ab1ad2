// A second process for the cache tests: rewrites one name list in the server
// cache the given number of times, alternating between a short list and a
// long one, so that a reader in the test process sees the file change under it.
//
//     cache_test_writer <library> <count>
//
// Or ends the library's cache session, as another program of the user may:
//
//     cache_test_writer --end-session <library>

#include "core/objects/lists/typedlists.h"
#include "library/cache/vyxcache.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    if (std::strcmp(argv[1], "--end-session") == 0)
        return vyxcache_clientSetLibrarySessionId(argv[2], 0) == 0 ? 0 : 1;
    const char* library = argv[1];
    const int count = std::atoi(argv[2]);
    utlVyxList lists[2] = {};
    for (int which = 0; which < 2; ++which) {
        const int entries = which == 0 ? 1 : 400;
        for (int i = 0; i < entries; ++i) {
            NameEntry entry{};
            std::snprintf(entry.achName, sizeof entry.achName, "name %d of %d", i, entries);
            std::snprintf(entry.achDisplayName, sizeof entry.achDisplayName, "shown %d", i * 7919);
            vyxdmobj_NameListAdd(&lists[which], &entry);
        }
    }
    const ClientCheck check{0, 0, 0};
    for (int i = 0; i < count; ++i)
        if (vyxcache_serverWriteNameList(&lists[i % 2], library, 16, "churn", &check, 0) != S_OK)
            return 1;
    vyxdmobj_NameListFree(&lists[0]);
    vyxdmobj_NameListFree(&lists[1]);
    return 0;
}
