// core/util/bench/implode_bench.cpp — throughput and ratio of our implode and
// explode next to StormLib's, on text (C headers) and on machine code.
//
// Counters: "MB" per second is uncompressed megabytes (10^6) per second in
// both directions; "ratio" is compressed size over uncompressed size.

#include "core/util/implode.h"
#include "core/util/tests/implodeio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
// Times compression and expansion of the same input by two implementations. gather builds each
// corpus once from files on the machine, and Implode and Explode choose the side by a flag and the
// corpus by a number. Both sides read and write memory through the same pipe callbacks, so the
// codec calls differ and the input and output handling does not. Results go to report after the
// timed loop, and a run that fails or has no corpus is skipped with a message.
unsigned int implode(unsigned int (*read)(char*, unsigned int*, void*), void (*write)(char*, unsigned int*, void*),
                     char* work, void* param, unsigned int* type, unsigned int* dictSize);
unsigned int explode(unsigned int (*read)(char*, unsigned int*, void*), void (*write)(char*, unsigned int*, void*),
                     char* work, void* param);
}

namespace {

using implodeio::Bytes;
namespace fs = std::filesystem;

// An upper bound of 4 × 1,048,576 = 4,194,304 bytes; a machine with fewer matching files gives a
// smaller corpus.
constexpr std::size_t kCorpusSize = 4u << 20;
constexpr std::size_t kStormWorkSize = 1u << 18;

// A file that cannot be opened gives an empty result, which adds nothing to a corpus.
Bytes readFile(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Files in name order, concatenated up to the corpus size.
Bytes gather(const fs::path& root, bool recursive, bool (*wanted)(const fs::path&, const Bytes&))
{
    std::vector<fs::path> files;
    std::error_code ec;
    // The error_code overloads report failure instead of throwing. A walk that meets an error
    // stops there and keeps the files found so far; a missing root leaves the corpus empty.
    if (recursive) {
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_regular_file(ec))
                files.push_back(it->path());
    } else {
        for (auto it = fs::directory_iterator(root, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            if (it->is_regular_file(ec))
                files.push_back(it->path());
    }
    // Directory order is unspecified, so sorting is what makes the corpus the same on each run
    // over the same files.
    std::sort(files.begin(), files.end());
    Bytes out;
    for (const auto& f : files) {
        if (out.size() >= kCorpusSize)
            break;
        const Bytes data = readFile(f);
        if (wanted(f, data))
            out.insert(out.end(), data.begin(), data.end());
    }
    // The last file may overshoot: 4,000,000 bytes plus a file of 500,000 is cut from 4,500,000 to
    // 4,194,304. The min keeps a short corpus from being padded with zeros.
    out.resize(std::min(out.size(), kCorpusSize));
    return out;
}

const Bytes& textCorpus()
{
    static const Bytes corpus = gather("/usr/include", true, [](const fs::path& p, const Bytes&) {
        return p.extension() == ".h";
    });
    return corpus;
}

const Bytes& binaryCorpus()
{
    static const Bytes corpus = gather("/usr/bin", false, [](const fs::path&, const Bytes& d) {
        // The size test comes first because the next four tests index the data. The four bytes are
        // the ELF signature, so scripts are left out.
        return d.size() > 4 && d[0] == 0x7F && d[1] == 'E' && d[2] == 'L' && d[3] == 'F';
    });
    return corpus;
}

const Bytes& corpus(int which)
{
    return which == 0 ? textCorpus() : binaryCorpus();   // kText, kBinary below
}

unsigned stormCompress(const Bytes& in, Bytes& out)
{
    // Kept between calls, so its allocation is not timed on each iteration. Calls share it and
    // must not overlap.
    static std::vector<char> work(kStormWorkSize);
    implodeio::Pipe p{in.data(), in.size(), 0, SIZE_MAX, {}, SIZE_MAX};
    p.out.reserve(in.size() / 2 + 64);
    unsigned type = dcl::kBinary;
    unsigned dictSize = dcl::kDictionary4096;
    const unsigned rc = ::implode(implodeio::pipeRead, implodeio::pipeWrite, work.data(), &p, &type, &dictSize);
    out = std::move(p.out);
    return rc;
}

// expected only sizes the reservation; the caller checks the length that was really produced.
unsigned stormExpand(const Bytes& in, Bytes& out, std::size_t expected)
{
    static std::vector<char> work(kStormWorkSize);
    implodeio::Pipe p{in.data(), in.size(), 0, SIZE_MAX, {}, SIZE_MAX};
    p.out.reserve(expected);
    const unsigned rc = ::explode(implodeio::pipeRead, implodeio::pipeWrite, work.data(), &p);
    out = std::move(p.out);
    return rc;
}

unsigned oursExpand(const Bytes& in, Bytes& out, std::size_t expected)
{
    std::vector<char> work(dcl::kExplodeWorkSize);
    implodeio::Pipe p{in.data(), in.size(), 0, SIZE_MAX, {}, SIZE_MAX};
    p.out.reserve(expected);
    const unsigned rc = dcl::explode(implodeio::pipeRead, implodeio::pipeWrite, work.data(), &p);
    out = std::move(p.out);
    return rc;
}

// input must not be empty, since its size is the divisor of the ratio.
void report(benchmark::State& state, const Bytes& input, std::size_t packed)
{
    state.counters["MB"] = benchmark::Counter(static_cast<double>(input.size()) * state.iterations() / 1e6,
                                                benchmark::Counter::kIsRate);
    state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(input.size());
    state.counters["in"] = static_cast<double>(input.size());
}

void Implode(benchmark::State& state, bool ours, int which)
{
    const Bytes& input = corpus(which);
    if (input.empty()) {
        state.SkipWithError("no corpus on this machine");
        return;
    }
    Bytes packed;
    for (auto _ : state) {
        const unsigned rc = ours ? implodeio::compress(input, packed) : stormCompress(input, packed);
        if (rc != 0) {
            state.SkipWithError("implode failed");
            return;
        }
        benchmark::DoNotOptimize(packed.data());
    }
    report(state, input, packed.size());
}

void Explode(benchmark::State& state, bool ours, int which)
{
    const Bytes& input = corpus(which);
    if (input.empty()) {
        state.SkipWithError("no corpus on this machine");
        return;
    }
    // Each side expands its own stream, as it would in use.
    Bytes packed;
    // Compression runs once, before the loop, so it is not part of the expansion time.
    if ((ours ? implodeio::compress(input, packed) : stormCompress(input, packed)) != 0) {
        state.SkipWithError("implode failed");
        return;
    }
    Bytes out;
    for (auto _ : state) {
        const unsigned rc = ours ? oursExpand(packed, out, input.size()) : stormExpand(packed, out, input.size());
        // Only the length is compared while timing; the full byte comparison waits until the loop
        // has ended.
        if (rc != 0 || out.size() != input.size()) {
            state.SkipWithError("explode failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    if (out != input)
        state.SkipWithError("explode gave other bytes");
    report(state, input, packed.size());
}

// The values must match corpus(), where 0 is text and any other number is machine code.
enum Corpus { kText, kBinary };

BENCHMARK_CAPTURE(Implode, ours_text, true, kText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Implode, stormlib_text, false, kText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Implode, ours_binary, true, kBinary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Implode, stormlib_binary, false, kBinary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Explode, ours_text, true, kText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Explode, stormlib_text, false, kText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Explode, ours_binary, true, kBinary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Explode, stormlib_binary, false, kBinary)->Unit(benchmark::kMillisecond);

} // namespace

// Expands to main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
