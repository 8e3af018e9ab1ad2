// pdfpicture_fuzzer — libFuzzer's entry for a PDF file or a JPEG picture
// opened in the viewer's text engine (tests/fuzz/pdfpicture_input.h), the
// library's readers compiled in. Seeds: tests/data/pdfpicture-seeds/; an
// input found wrong belongs there, where viewer_sccvw_docs_tests replays it
// (PdfAndPictureFiles.EverySeedIsOpenedAndDrawnOrRefused). Fontconfig keeps
// its configuration for the life of the process: run with
// LSAN_OPTIONS=suppressions=platform/gui/tests/lsan.supp.

#include "viewer/engines/text/sccvw/tests/fuzz/pdfpicture_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    static const qantest::FuzzFolder work("pdfpicture_fuzzer");
    pdfpicturefuzz::readFile(work.path, data, size);
    return 0;
}
