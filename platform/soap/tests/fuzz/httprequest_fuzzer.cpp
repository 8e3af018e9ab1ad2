// soaphttp_fuzzer — libFuzzer's entry over what a caller sends the listener's
// HTTP server: request lines, headers and bodies, sent whole down a loopback
// connection (tests/fuzz/httprequest_input.h). Seeds:
// platform/soap/tests/data/http-seeds/; an input found wrong belongs there,
// where platform_soap_tests replays it (SoapHttpSeeds.EverySeedIsAnsweredOrClosed).

#include "platform/soap/tests/fuzz/httprequest_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const qantest::FuzzFolder work("soaphttp_fuzzer");
    if (size > (1u << 16))
        return 0;
    httpfuzz::readRequest(data, size, work.path);
    return 0;
}
