// A client form program for the tests: appends "edited by the form" to the
// file it is given, and writes its arguments, one a line, to "<file>.args".

#include <fstream>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const char* file = argv[argc - 1];
    std::ofstream args(std::string(file) + ".args");
    for (int i = 1; i < argc; ++i)
        args << argv[i] << "\n";
    std::ofstream(file, std::ios::app) << "edited by the form\n";
    return 0;
}
