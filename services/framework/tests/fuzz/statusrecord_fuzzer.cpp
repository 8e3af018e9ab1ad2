// statusrecord_fuzzer — libFuzzer's entry for the records other programs send
// a session's status window (tests/fuzz/statusrecord_input.h), the framework's
// sources compiled in. It runs in a data home of its own, removed at exit.
// Seeds: tests/data/statusrecord-seeds/; an input found wrong belongs there,
// where services_framework_tests replays it
// (StatusRecords.EverySeedIsPostedAsItsRecordSays).

#include "services/framework/tests/fuzz/statusrecord_input.h"
#include "tests/support/fuzz_folder.h"

namespace {

const qantest::FuzzFolder& home()
{
    static const qantest::FuzzFolder folder("statusrecord_fuzzer", qantest::memoryBackedTemp());
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("QAN_HOME", home().path.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static statusrecordfuzz::Session session(home().path);
    if (size > (1u << 14))
        return 0;
    statusrecordfuzz::sendRecords(session, data, size);
    return 0;
}
