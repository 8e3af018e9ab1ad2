// recordsanswer_fuzzer — libFuzzer's entry over what the records client reads
// of a records server's answers: the input is one answer's body, which every
// request reads (tests/fuzz/answers_input.h). Seeds:
// library/ter/tests/data/answer-seeds/; an input found wrong belongs there,
// where library_ter_tests replays it (TerAnswerSeeds.EverySeedIsReadOrRefused).

#include "library/ter/tests/fuzz/answers_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static const qantest::FuzzFolder home("recordsanswer_fuzzer");
    setenv("QAN_HOME", home.path.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 18))
        return 0;
    answersfuzz::readAnswer(data, size);
    return 0;
}
