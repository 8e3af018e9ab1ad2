// A second process for the utility library's tests.
//
//   util_test_helper hold <name> <ready file>   takes the named lock of a file
//                                                name, makes the ready file and
//                                                waits to be killed
//   util_test_helper <arguments...>              started as a browser or viewer:
//                                                writes its arguments, one a
//                                                line, to
//                                                $QAN_HOME/opened-address.txt

#include "core/util/vyxutil.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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
    if (argc >= 2) {
        const char* home = std::getenv("QAN_HOME");
        if (!home)
            return 2;
        const std::string out = std::string(home) + "/opened-address.txt";
        const std::string partial = out + ".part";
        std::FILE* f = std::fopen(partial.c_str(), "w");
        if (!f)
            return 2;
        for (int i = 1; i < argc; ++i) {
            if (i > 1)
                std::fputc('\n', f);
            std::fputs(argv[i], f);
        }
        std::fclose(f);
        return std::rename(partial.c_str(), out.c_str()) == 0 ? 0 : 2;
    }
    return 1;
}
