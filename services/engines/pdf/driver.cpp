// services/engines/pdf/driver.cpp — QanAdobeDriver, the PDF watermark driver:
// stamps the watermarks of the job file it is given through QanPdfMerge.
// Exit code 0 once the PDF was stamped and saved, 1 otherwise.

#include "services/engines/pdf/vyxpdfmerge.h"
#include "services/engines/leakchecker.h"

#include "platform/module.h"

#include <string>

int main(int argc, char** argv)
{
    if (argc != 2 || !argv[1][0])
        return 2;
    const plat::ModuleHandle library = plat::loadModule("QanPdfMerge");
    const auto addWatermark = plat::moduleFunction<decltype(&vyxpdfmerge_AddWaterMark)>(library, "vyxpdfmerge_AddWaterMark");
    if (!addWatermark)
        return 1;
    const int result = addWatermark(argv[1]);
    plat::unloadModule(library);
    return result == 0 ? 0 : 1;
}
