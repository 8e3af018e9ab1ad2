// A second process for the core objects' tests.
//
//   objects_test_helper trace <file name> <lines> <letter>
//       appends that many lines to the library trace file, each a long run
//       of the letter, as fast as it can

#include "core/objects/tracelogfile.h"

#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "trace") == 0) {
        const int lines = std::atoi(argv[3]);
        const std::string text(12000, argv[4][0]);
        for (int i = 0; i < lines; ++i)
            if (vyxdmobj_TraceLogWriteMessage(1, 1, argv[2], 0, text.c_str()) != S_OK)
                return 2;
        return 0;
    }
    return 1;
}
