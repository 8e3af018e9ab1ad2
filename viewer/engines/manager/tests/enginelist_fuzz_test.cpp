// The engine-list reader on its seeds and on seeded mutations of them: every
// input is read within its bounds (the fuzzer's entry aborts otherwise).
// QAN_FUZZ_ITERATIONS runs more mutations.

#include "viewer/engines/manager/tests/fuzz/enginelist_input.h"
#include "viewer/engines/manager/tests/manager_fixture.h"

#include <random>

using namespace mgrtest;

namespace {

// Runs the engine-list reader over the seed files as they are, then over random mutations of them,
// and relies on readWholeList to abort the process when a count or an entry leaves its limits.
// Every mutated input starts from a fresh copy of a seed and takes one to four edits. The
// generator has a fixed start value, so a failing run can be repeated.
int fuzzIterations()
{
    const char* text = std::getenv("QAN_FUZZ_ITERATIONS");
    const int n = text ? std::atoi(text) : 0;
    // An unset variable, text without a number, 0 and negative numbers all end up as 2000.
    return n > 0 ? n : 2000;
}

std::vector<std::string> seeds()
{
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_ENGINE_LIST_SEEDS))
        out.push_back(readFile(entry.path()));
    // Folder order is unspecified; without the sort the same random index could pick another seed
    // on another machine.
    std::sort(out.begin(), out.end());
    return out;
}

void mutateList(std::string& data, std::mt19937& random)
{
    static const std::string pieces[] = {"[", "]", "=", "\r\n", "\n", "QZIMG", "Engine_", "FileName", "EnginesTotal",
                                         "999999", "-1", "\"", "%n%s", std::string(1, '\0')};
    // The position may equal the size, which insert and resize accept. The cases that touch an
    // existing byte reduce it again, so position 5 in a 5-byte input becomes 0.
    const std::size_t at = data.empty() ? 0 : random() % (data.size() + 1);
    switch (random() % 5) {
    case 0:
        if (!data.empty())
            data[at % data.size()] ^= static_cast<char>(1u << (random() % 8));
        break;
    case 1:
        data.insert(data.begin() + static_cast<std::ptrdiff_t>(at), static_cast<char>(random()));
        break;
    case 2:
        if (!data.empty())
            data.erase(data.begin() + static_cast<std::ptrdiff_t>(at % data.size()));
        break;
    case 3:
        data.resize(at);
        break;
    default:
        data.insert(at, pieces[random() % std::size(pieces)]);
    }
}

int readList(const std::string& data)
{
    return enginelistfuzz::readWholeList(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
}

} // namespace

TEST_F(ManagerTest, TheEngineListReaderStaysInsideEveryInput)
{
    const std::vector<std::string> all = seeds();
    ASSERT_GE(all.size(), 4u);
    for (const std::string& seed : all)
        readList(seed);
    std::mt19937 random(106);
    for (int i = 0; i < fuzzIterations(); ++i) {
        std::string data = all[random() % all.size()];
        for (int m = 1 + static_cast<int>(random() % 4); m > 0; --m)
            mutateList(data, random);
        readList(data);
    }
    // The seed that names two engines reads as two.
    for (const std::string& seed : all) {
        if (seed.find("lumotext") != std::string::npos) {
            EXPECT_EQ(readList(seed), 2);
        }
    }
}
