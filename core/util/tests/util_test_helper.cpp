// A second process for the utility library's tests.
//
//   util_test_helper hold <name> <ready file>   takes the named lock of a file
//                                                name, makes the ready file and
//                                                waits to be killed

#include "core/util/vyxutil.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "hold") == 0) {
        DWORD lock = VYXUTIL_NO_LOCK;
        if (vyxutil_fileGetLock(&lock, argv[2]) != S_OK)
            return 2;
        if (std::FILE* f = std::fopen(argv[3], "w"))
            std::fclose(f);
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return 1;
}
