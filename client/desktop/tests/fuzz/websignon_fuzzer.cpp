// websignon_fuzzer — libFuzzer's entry for the answer of a library's single
// sign-on credentials address (tests/fuzz/websignon_input.h). Seeds:
// tests/data/websignon-seeds/; an input found wrong belongs there, where
// client_desktop_signon_tests replays it (WebSignOn.EverySeedNamesItsUserWholeOrNobody).

#include "client/desktop/tests/fuzz/websignon_input.h"

#include "platform/tracelog.h"

// The library's trace, which the sign-on's reading does not write.
namespace qandsk {
QanTraceLog& trace() noexcept
{
    static QanTraceLog log("QanDsk");
    return log;
}
} // namespace qandsk

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 17))
        return 0;
    websignonfuzz::takeAnswer(data, size);
    return 0;
}
