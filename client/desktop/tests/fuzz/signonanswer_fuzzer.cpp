// signonanswer_fuzzer — libFuzzer's entry for the whole answer a library's
// single sign-on credentials address sends, status line and headers
// included, as the sign-on's request gets it from a loopback server
// (tests/fuzz/websignon_input.h, takeServedAnswer). Seeds:
// tests/data/signonanswer-seeds/; an input found wrong belongs there, where
// client_desktop_signon_tests replays it
// (WebSignOn.EveryServedAnswerSeedChangesTheRecordOnlyAsItSays).

#include "client/desktop/tests/fuzz/websignon_input.h"

#include "platform/tracelog.h"

// The library's trace: the sign-on writes what it refused there.
namespace qandsk {
QanTraceLog& trace() noexcept
{
    static QanTraceLog log("QanDsk");
    return log;
}
} // namespace qandsk

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    websignonfuzz::takeServedAnswer(data, size);
    return 0;
}
