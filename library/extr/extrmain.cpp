// library/extr/extrmain.cpp — QanExtr: the link extraction program. Its one
// argument is the path of the control file; the exit code is the scan's
// result (E_FAIL without a readable control file).

#include "library/extr/extr.h"
#include "platform/commandline.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

int main(int argc, char** argv)
{
    const char* usage = "usage: QanExtr <control file>\n"
                        "Scans the file the control file names for its links and writes the report it names.\n";
    if (const std::optional<int> code = plat::answerHelpOrUnknownOption(argc, argv, "QanExtr", usage, static_cast<int>(E_FAIL)))
        return *code;
    const HRESULT hr = vyxextr_main(argc, argv);
    if (FAILED(hr)) {
        const std::string control = extr::controlPathFromArguments(argc, argv);
        std::error_code ec;
        if (argc < 2)
            std::fputs(usage, stderr);
        else if (!std::filesystem::is_regular_file(control, ec))
            std::fprintf(stderr, "QanExtr: the control file %s cannot be read\n", control.c_str());
    }
    return static_cast<int>(hr);
}
