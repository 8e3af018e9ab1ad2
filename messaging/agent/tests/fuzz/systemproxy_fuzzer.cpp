// systemproxy_fuzzer — libFuzzer's entry for the system's proxy settings the
// connection agent reads (tests/fuzz/systemproxy_input.h). Seeds:
// tests/data/systemproxy-seeds/; an input found wrong belongs there, where
// messaging_toolkit_tests replays it (SystemProxy.EverySeedIsReadAsItsSettingsSay).

#include "messaging/agent/tests/fuzz/systemproxy_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 12))
        return 0;
    systemproxyfuzz::readSettings(data, size);
    return 0;
}
