// core/util/tests/implode_crosscheck.cpp — our implode streams against
// StormLib's, an independent implementation of the same format.

#include "core/util/implode.h"
#include "core/util/tests/implodeio.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

// StormLib exports the library-style calls with C linkage but leaves them out
// of its public header.
extern "C" {
unsigned int implode(unsigned int (*read)(char*, unsigned int*, void*), void (*write)(char*, unsigned int*, void*),
                     char* work, void* param, unsigned int* type, unsigned int* dictSize);
unsigned int explode(unsigned int (*read)(char*, unsigned int*, void*), void (*write)(char*, unsigned int*, void*),
                     char* work, void* param);
}

namespace {

using implodeio::Bytes;

// StormLib's work records hold pointers and are larger on 64-bit hosts than
// the sizes callers of the original library pass.
constexpr std::size_t kStormWorkSize = 1u << 18;

unsigned stormCompress(const Bytes& in, unsigned type, unsigned dictSize, Bytes& out)
{
    std::vector<char> work(kStormWorkSize);
    implodeio::Pipe p{in.data(), in.size(), 0, SIZE_MAX, {}, SIZE_MAX};
    const unsigned rc = ::implode(implodeio::pipeRead, implodeio::pipeWrite, work.data(), &p, &type, &dictSize);
    out = std::move(p.out);
    return rc;
}

unsigned stormExpand(const Bytes& in, Bytes& out)
{
    std::vector<char> work(kStormWorkSize);
    implodeio::Pipe p{in.data(), in.size(), 0, SIZE_MAX, {}, SIZE_MAX};
    const unsigned rc = ::explode(implodeio::pipeRead, implodeio::pipeWrite, work.data(), &p);
    out = std::move(p.out);
    return rc;
}

std::vector<implodeio::Sample> inputs()
{
    auto samples = implodeio::sampleInputs();
    // A real executable: machine code, tables and strings.
    std::ifstream self("/proc/self/exe", std::ios::binary);
    Bytes exe((std::istreambuf_iterator<char>(self)), std::istreambuf_iterator<char>());
    exe.resize(std::min<std::size_t>(exe.size(), 512 * 1024));
    samples.push_back({"this executable", std::move(exe)});
    return samples;
}

TEST(ImplodeCrossCheck, StormLibExpandsOurStreams)
{
    for (const auto& sample : inputs()) {
        Bytes ours;
        ASSERT_EQ(implodeio::compress(sample.data, ours), dcl::kOk) << sample.name;
        Bytes back;
        const unsigned rc = stormExpand(ours, back);
        if (sample.data.empty()) {
            // StormLib refuses any stream of four bytes or fewer, so it cannot
            // expand the (valid) stream of an empty input.
            EXPECT_EQ(ours.size(), 4u);
            continue;
        }
        ASSERT_EQ(rc, 0u) << sample.name;
        EXPECT_TRUE(back == sample.data) << sample.name;
    }
}

TEST(ImplodeCrossCheck, WeExpandStormLibStreamsOfEveryModeAndDictionary)
{
    const auto samples = inputs();
    for (unsigned type : {dcl::kBinary, dcl::kAscii}) {
        for (unsigned dictSize : {dcl::kDictionary1024, dcl::kDictionary2048, dcl::kDictionary4096}) {
            for (const auto& sample : samples) {
                const std::string what = sample.name + " mode " + std::to_string(type) + " dictionary " +
                                         std::to_string(dictSize);
                Bytes theirs;
                ASSERT_EQ(stormCompress(sample.data, type, dictSize, theirs), 0u) << what;
                Bytes back;
                ASSERT_EQ(implodeio::expand(theirs, back, 777), dcl::kOk) << what;
                EXPECT_TRUE(back == sample.data) << what;
            }
        }
    }
}

TEST(ImplodeCrossCheck, CompressesAtLeastAsWellAsStormLib)
{
    std::size_t ourTotal = 0;
    std::size_t theirTotal = 0;
    for (const auto& sample : inputs()) {
        Bytes ours;
        Bytes theirs;
        ASSERT_EQ(implodeio::compress(sample.data, ours), dcl::kOk) << sample.name;
        ASSERT_EQ(stormCompress(sample.data, dcl::kBinary, dcl::kDictionary4096, theirs), 0u) << sample.name;
        ourTotal += ours.size();
        theirTotal += theirs.size();
    }
    EXPECT_LE(ourTotal, theirTotal);
}

} // namespace
