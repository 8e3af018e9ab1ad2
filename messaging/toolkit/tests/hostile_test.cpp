// What a peer sends, damaged: NDR records and lists, wire messages and the
// settings file are read without reading or writing outside their buffers
// (the sanitizers watch) and without hanging.

#include "messaging/toolkit/tests/fuzz/fuzzany.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace {

std::vector<std::vector<std::uint8_t>> seeds(const char* prefix)
{
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_PRLY_SEEDS)) {
        if (entry.path().filename().string().rfind(prefix, 0) != 0)
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

template <class Read>
void mutate(const std::vector<std::vector<std::uint8_t>>& corpus, int rounds, std::uint32_t seed, Read read)
{
    ASSERT_FALSE(corpus.empty());
    std::mt19937 random(seed);
    for (const auto& s : corpus)
        read(s.data(), s.size());
    for (int i = 0; i < rounds; ++i) {
        std::vector<std::uint8_t> input;
        if (i % 4 == 0) {
            input.resize(random() % 200);
            for (auto& b : input)
                b = std::uint8_t(random());
        } else {
            input = corpus[random() % corpus.size()];
            for (int k = 0, n = 1 + int(random() % 6); k < n && !input.empty(); ++k)
                input[random() % input.size()] = std::uint8_t(random() % 3 == 0 ? 0xFF : random());
            if (random() % 3 == 0)
                input.resize(random() % (input.size() + 1));
        }
        read(input.data(), input.size());
    }
}

TEST(HostilePeerInput, MessagesAndRecords)
{
    const auto messages = seeds("msg-");
    mutate(messages, 4000, 20261231, prly::test::readMessageAnything);
    mutate(messages, 3000, 7, prly::test::readNdrAnything);
}

TEST(HostilePeerInput, SettingsFiles)
{
    mutate(seeds("settings-"), 300, 11, prly::test::readSettingsAnything);
}

} // namespace

#include "messaging/toolkit/tests/fuzz/transportany.h"

namespace {

std::vector<std::vector<std::uint8_t>> seedsOf(std::initializer_list<const char*> prefixes)
{
    std::vector<std::vector<std::uint8_t>> out;
    for (const char* prefix : prefixes)
        for (auto& s : seeds(prefix))
            out.push_back(std::move(s));
    return out;
}

TEST(HostilePeerInput, TransportProxiesAndAgentQueues)
{
    // Mutated lengths would have every round allocate the largest frame allowed.
    if (std::FILE* f = std::fopen(prly::settingsPath().c_str(), "wb")) {
        std::fputs("[Connectivity]\r\nWDQ_MAX_FRAME_LENGTH=65536\r\n", f);
        std::fclose(f);
    }
    mutate(seedsOf({"frame-", "tunnel-"}), 800, 31, prly::test::readTransportAnything);
    mutate(seedsOf({"proxy-"}), 1500, 37, prly::test::readProxyAnswersAnything);
    mutate(seedsOf({"fragment-"}), 1500, 41, prly::test::readFragmentsAnything);
    std::remove(prly::settingsPath().c_str());
}

} // namespace

#include "messaging/toolkit/tests/fuzz/sessionany.h"

namespace {

TEST(HostilePeerInput, OneTimeMessagesAndChannelRequests)
{
    auto corpus = seedsOf({"otm-", "msg-create-channel", "msg-send-to", "msg-accept-channel", "msg-multi-send"});
    mutate(corpus, 2500, 43, prly::test::readSessionAnything);
}

} // namespace

#include "messaging/toolkit/tests/fuzz/servicesany.h"
#include "messaging/toolkit/tests/fuzz/storageany.h"

namespace {

TEST(HostilePeerInput, ConversationAndLookupPayloads)
{
    mutate(seedsOf({"im-"}), 2000, 47, prly::test::readConversationAnything);
    mutate(seedsOf({"resolve-", "content-"}), 3000, 53, prly::test::readLookupAnything);
}

TEST(HostilePeerInput, StorageAndBuddyListMessages)
{
    mutate(seeds("svc-"), 3000, 47, prly::test::readServicesAnything);
}

TEST(HostilePeerInput, DirectoryBrowseAnswers)
{
    mutate(seedsOf({"dir-", "content-"}), 3000, 59, prly::test::readDirectoryAnything);
}

} // namespace

#include "messaging/toolkit/tests/fuzz/messengerany.h"

namespace {

TEST(HostilePeerInput, MessengerMessagesAndStoredLists)
{
    mutate(seeds("msgr-"), 3000, 61, prly::test::readMessengerAnything);
}

} // namespace
