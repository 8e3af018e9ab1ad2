// msgto_fuzzer — libFuzzer's entry over the message sender's control file,
// settings file and document-reference files (tests/fuzz/msgto_input.h).
// Seeds: client/messages/tests/data/msgto-seeds/; an input found wrong
// belongs there, where client_messages_tests replays it
// (MessageSenderFiles.EverySeedIsReadOrRefused).

#include "client/messages/tests/fuzz/msgto_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 14))
        return 0;
    static const qantest::FuzzFolder work("msgto_fuzzer");
    msgtofuzz::readControlFile(work.path, data, size);
    return 0;
}
