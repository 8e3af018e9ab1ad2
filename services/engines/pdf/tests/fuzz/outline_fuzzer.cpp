// outline_fuzzer — libFuzzer's entry for the PDF bookmark readers of the
// merge and extraction jobs: the input is a PDF they take in
// (tests/fuzz/outline_input.h). Seeds: tests/data/outline-seeds/; an input
// found wrong belongs there, where services_engines_pdf_tests replays it
// (PdfOutlines.EverySeedGoesThroughTheJobs).

#include "services/engines/pdf/tests/fuzz/outline_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 17))
        return 0;
    static const qantest::FuzzFolder work("outline_fuzzer");
    outlinefuzz::throughTheJobs(work.path, data, size);
    return 0;
}
