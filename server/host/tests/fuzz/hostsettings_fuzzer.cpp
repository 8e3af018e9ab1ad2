// hostsettings_fuzzer — libFuzzer's entry for qanserver's settings from the
// environment (tests/fuzz/hostsettings_input.h). Seeds:
// tests/data/settings-seeds/; an input found wrong belongs there, where
// server_host_tests replays it (HostSettings.EverySeedIsTakenOrRefused).

#include "server/host/tests/fuzz/hostsettings_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 12))
        return 0;
    hostsettingsfuzz::readSettings(data, size);
    return 0;
}
