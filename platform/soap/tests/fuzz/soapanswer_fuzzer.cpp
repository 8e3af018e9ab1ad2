// soapanswer_fuzzer — libFuzzer's entry over what a server sends the SOAP
// client back (tests/fuzz/soapanswer_input.h): the first byte picks the call,
// the rest is the raw answer. Seeds: tests/data/answer-seeds/; an input found
// wrong belongs there, where platform_soap_tests replays it
// (SoapAnswerSeeds.EverySeedIsReadOrRefused).

#include "platform/soap/tests/fuzz/soapanswer_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 18))
        return 0;
    static const qantest::FuzzFolder work("soapanswer_fuzzer");
    static const std::string wsdl =
        soapanswerfuzz::wsdlAt(work.path, std::string(QAN_SOURCE_DIR) + "/platform/soap/tests/data/Toy.wsdl");
    soapanswerfuzz::readAnswer(wsdl, data, size);
    return 0;
}
