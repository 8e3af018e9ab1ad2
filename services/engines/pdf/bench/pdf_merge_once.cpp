// pdf_merge_once — one merge through QanPdfMerge in a process of its own, for
// pdf_bench to time beside qpdf as a process: loads the library by name, as
// the services do, and runs the merge job file it is given.
//
//   pdf_merge_once <job file>     exit 0 when the merge succeeded

#include "services/engines/pdf/vyxpdfmerge.h"

#include "platform/module.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const plat::ModuleHandle library = plat::loadModule("QanPdfMerge");
    const auto merge = plat::moduleFunction<decltype(&vyxpdfmerge_MergePDFFiles)>(library, "vyxpdfmerge_MergePDFFiles");
    return merge && merge(argv[1]) == 0 ? 0 : 1;
}
