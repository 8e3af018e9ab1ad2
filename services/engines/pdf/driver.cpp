// services/engines/pdf/driver.cpp — QanAdobeDriver, the PDF watermark driver:
// stamps the watermarks of the job file it is given through QanPdfMerge.
// Exit code 0 once the PDF was stamped and saved, 1 otherwise.

#include "services/engines/pdf/vyxpdfmerge.h"
#include "services/engines/leakchecker.h"

#include "platform/commandline.h"
#include "platform/module.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

int main(int argc, char** argv)
{
    const char* usage = "usage: QanAdobeDriver <job file>\n"
                        "Stamps the watermarks the job file names on its PDF (the rendition service starts it).\n";
    if (const std::optional<int> code = plat::answerHelpOrUnknownOption(argc, argv, "QanAdobeDriver", usage, 2))
        return *code;
    if (argc != 2 || !argv[1][0]) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(argv[1], ec)) {
        std::fprintf(stderr, "QanAdobeDriver: the job file %s cannot be read\n", argv[1]);
        return 1;
    }
    const plat::ModuleHandle library = plat::loadModule("QanPdfMerge");
    const auto addWatermark = plat::moduleFunction<decltype(&vyxpdfmerge_AddWaterMark)>(library, "vyxpdfmerge_AddWaterMark");
    if (!addWatermark)
        return 1;
    const int result = addWatermark(argv[1]);
    plat::unloadModule(library);
    return result == 0 ? 0 : 1;
}
