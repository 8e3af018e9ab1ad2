// communityframes_fuzzer — libFuzzer's entry over what one connection sends
// the community server (tests/fuzz/frames_input.h says how the input is
// read). It runs in a data home of its own, removed at exit. Seeds:
// messaging/community/tests/data/frame-seeds/; an input found wrong belongs
// there, where messaging_community_tests replays it
// (CommunityFrames.EverySeedIsReadAndLeavesNothingBehind).

#include "messaging/community/tests/fuzz/frames_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static const qantest::FuzzFolder home("communityframes_fuzzer");
    setenv("QAN_HOME", home.path.c_str(), 1);
    setenv("QAN_PASSWORD_HASH_COST", "minimal", 1);   // a login's check costs a run no more than its other reads
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    communityfuzz::readFramesOf(data, size);
    return 0;
}
