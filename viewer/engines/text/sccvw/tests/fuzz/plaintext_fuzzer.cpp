// plaintext_fuzzer — libFuzzer's entry for a plain text file opened in the
// viewer (tests/fuzz/plaintext_input.h). Seeds: tests/data/plaintext-seeds/;
// an input found wrong belongs there, where viewer_sccvw_tests replays it
// (PlainTextPages.EverySeedIsPagedWithoutALostByte). Fontconfig keeps its
// configuration for the life of the process: run with
// LSAN_OPTIONS=suppressions=platform/gui/tests/lsan.supp.

#include "viewer/engines/text/sccvw/tests/fuzz/plaintext_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 14))
        return 0;
    static const qantest::FuzzFolder work("plaintext_fuzzer");
    plaintextfuzz::readText(work.path / "document.txt", data, size);
    return 0;
}
