// A client form program for the tests: appends "edited by the form" to the
// file it is given, and writes its arguments, one a line, to the file
// QAN_TEST_FORM_ARGS names.

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const char* file = argv[argc - 1];
    const char* argsFile = std::getenv("QAN_TEST_FORM_ARGS");
    std::ofstream args(argsFile ? argsFile : "/dev/null");
    for (int i = 1; i < argc; ++i)
        args << argv[i] << "\n";
    std::ofstream(file, std::ios::app) << "edited by the form\n";
    return 0;
}
