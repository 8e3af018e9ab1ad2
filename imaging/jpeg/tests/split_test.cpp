// imaging/jpeg/tests/split_test.cpp — a stream's answer does not depend on how
// its bytes are split across calls: the fuzzing seeds, damaged copies of them
// and the fuzzer's finds (tests/data/cases), decoded whole, as a chain of
// single bytes or of random pieces, and with their scan data handed over a
// few bytes per call.

#include "imaging/jpeg/tests/jpegtesting.h"
#include "imaging/jpeg/vexajpg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

using namespace jpegtest;

namespace {

// The result and the samples; the failure's details name positions within
// the buffer at hand, which differ with the split.
struct Answer {
    std::uint32_t rc = 0;
    Bytes pels;
    bool operator==(const Answer& o) const { return rc == o.rc && pels == o.pels; }
};

// Pieces of the sizes given, cycled; one piece when sizes is empty.
std::vector<Bytes> cut(const Bytes& s, const std::vector<std::uint32_t>& sizes, std::size_t end)
{
    std::vector<Bytes> pieces;
    for (std::size_t at = 0, k = 0; at < end; ++k) {
        const std::size_t n = sizes.empty() ? end - at : std::min<std::size_t>(sizes[k % sizes.size()], end - at);
        pieces.emplace_back(s.begin() + static_cast<std::ptrdiff_t>(at), s.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    }
    return pieces;
}

// Decodes the stream into interleaved pels of the frame's size. With
// streamed, JPEGInit gets the headers as one buffer and each later call the
// next piece; otherwise JPEGInit gets the whole stream as one chain of pieces.
// The pel buffer holds `lines` lines (0: the whole picture), handed back
// after each request once its samples are copied out; option limits the
// coefficients decoded (luminance to it, 6 asking 1 of the chrominance), rgb
// asks for R, G, B pixels.
Answer decode(const Bytes& jpeg, const std::vector<std::uint32_t>& sizes, bool streamed, std::uint32_t lines = 0,
              std::uint16_t option = 0, bool rgb = false)
{
    Answer a;
    const std::size_t first = streamed ? std::min(jpeg.size(), headerLength(jpeg)) : jpeg.size();
    std::vector<Bytes> pieces = cut(jpeg, streamed ? std::vector<std::uint32_t>{} : sizes, first);
    if (pieces.empty())
        pieces.emplace_back();
    std::vector<Buf_Desc> chain(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i)
        chain[i] = {pieces[i].data(), static_cast<std::uint32_t>(pieces[i].size()), 0,
                    i + 1 < pieces.size() ? &chain[i + 1] : nullptr};
    JpegHandle h = 0;
    a.rc = JPEGInit(&h, kJpegInputChain | kJpegOutputBuffer | kJpegPelsChains, chain.data(), 0, nullptr, nullptr,
                    nullptr, 0, 0, 0, 0, 0, nullptr);
    std::uint16_t width = 0, height = 0, count = 0, room = 2;
    std::uint8_t ids[4] = {};
    Bytes block;
    Buf_Desc pelDesc{};
    if (a.rc == 0) {
        JPEGQuery(h, 1, &room, &width);
        room = 2;
        JPEGQuery(h, 2, &room, &height);
        room = 2;
        JPEGQuery(h, 3, &room, &count);
        room = 4;
        JPEGQuery(h, 4, &room, ids);
        count = std::min<std::uint16_t>(count, 4);
        if (option) {
            std::uint16_t options[4] = {};
            for (int c = 0; c < count && c < 4; ++c)
                options[c] = std::uint16_t(ids[c] << 8 | (c == 0 ? option : option == 6 ? 1 : option));
            JPEGSetParms(h, 1, 2u * std::min<std::uint16_t>(count, 4), options);
        }
        const std::uint32_t pitch = std::uint32_t{width} * count;
        block.resize(std::max<std::size_t>(1, std::size_t{pitch} * (lines ? lines : height)));
        pelDesc = {block.data(), static_cast<std::uint32_t>(block.size()), 0, nullptr};
        std::vector<JpegComponentRecord> records;
        for (std::uint16_t c = 0; c < count; ++c)
            records.push_back({ids[c], 0, static_cast<std::uint16_t>(pitch), 1, count, c, &pelDesc});
        a.rc = pitch > 65535 ? 0xFFFF
                             : JPEGSetParms(h, 7, static_cast<std::uint32_t>(sizeof(JpegComponentRecord) * count),
                                            reinterpret_cast<const std::uint16_t*>(records.data()));
        if (rgb && a.rc == 0) {
            const std::uint16_t one = 1;
            JPEGSetParms(h, 10, 2, &one);
        }
    }
    if (a.rc == 0) {
        std::vector<Bytes> rest = streamed ? cut(Bytes(jpeg.begin() + static_cast<std::ptrdiff_t>(first), jpeg.end()),
                                                 sizes, jpeg.size() - first)
                                           : std::vector<Bytes>{};
        std::vector<Buf_Desc> descs(rest.size());
        std::size_t next = 0;
        a.rc = JPEGRun(h, nullptr, 0, nullptr, nullptr, nullptr, 0);
        for (int turns = 0; turns < 1000000; ++turns) {
            if (a.rc == kJpegNeedInput && next < rest.size()) {
                // The codec reads the piece until it asks again.
                Bytes& piece = rest[next];
                descs[next] = {piece.data(), static_cast<std::uint32_t>(piece.size()), 0, nullptr};
                a.rc = JPEGRun(h, &descs[next++], 0, nullptr, nullptr, nullptr, 0);
            } else if (a.rc == kJpegNeedPels) {
                a.pels.insert(a.pels.end(), block.begin(), block.begin() + pelDesc.bufused);
                pelDesc.bufused = 0;
                a.rc = JPEGRun(h, nullptr, 0, nullptr, nullptr, &pelDesc, 0);
            } else {
                break;
            }
        }
        a.pels.insert(a.pels.end(), block.begin(), block.begin() + pelDesc.bufused);
    }
    JPEGFree(h);
    return a;
}

Bytes fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// Pels handed out a line or a few at a time, as a viewer's bridge takes
// them, with the coefficient limits and reductions a bridge asks for: the
// samples do not depend on how the stream's bytes were split either.
TEST(JpegSplitInput, PelsALineAtATimeDoNotDependOnTheSplit)
{
    std::vector<std::pair<std::string, Bytes>> corpus;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_JPEG_SEEDS))
        corpus.emplace_back(entry.path().filename().string(), fileBytes(entry.path()));
    EncodeOptions progressive420;
    progressive420.width = 37;
    progressive420.height = 29;
    progressive420.sampling[0][0] = progressive420.sampling[0][1] = 2;
    progressive420.progressive = progressive420.arithmetic = true;
    EncodeOptions restarts = progressive420;
    restarts.progressive = restarts.arithmetic = false;
    restarts.restartInterval = 1;
    for (const EncodeOptions& o : {progressive420, restarts})
        corpus.emplace_back(o.name(), encodeWithLibjpeg(o));
    struct Reading {
        std::uint32_t lines;
        std::uint16_t option;
        bool rgb;
    } readings[] = {{1, 0, false}, {1, 6, false}, {3, 0x40, false}, {1, 0, true}};
    struct Split {
        const char* what;
        std::vector<std::uint32_t> sizes;
        bool streamed;
    } splits[] = {{"byte by byte", {1}, false},
                  {"pieces 3,1,4,1,5", {3, 1, 4, 1, 5}, false},
                  {"scan data byte by byte", {1}, true},
                  {"scan data in pieces 3,1,4,1,5", {3, 1, 4, 1, 5}, true}};
    for (const auto& [name, stream] : corpus)
        for (const Reading& r : readings) {
            if (r.rgb && name.rfind("grey", 0) == 0)
                continue;   // pixels come from three components
            const Answer whole = decode(stream, {}, false, r.lines, r.option, r.rgb);
            EXPECT_EQ(whole.rc, 0u) << name << ", " << r.lines << " lines, option " << r.option;
            for (const Split& split : splits) {
                const Answer part = decode(stream, split.sizes, split.streamed, r.lines, r.option, r.rgb);
                if (split.streamed && part.rc == 0x8BD3)
                    continue;   // headers past the first buffer
                EXPECT_TRUE(part == whole) << name << ", " << split.what << ", " << r.lines << " lines, option "
                                           << r.option << (r.rgb ? ", RGB" : "");
            }
        }
}

TEST(JpegSplitInput, EverySplitGivesTheSameAnswer)
{
    std::vector<std::pair<std::string, Bytes>> corpus;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_JPEG_SEEDS))
        corpus.emplace_back(entry.path().filename().string(), fileBytes(entry.path()));
    ASSERT_GE(corpus.size(), 5u);
    std::sort(corpus.begin(), corpus.end());
    std::mt19937 random(2027);
    const std::size_t seeds = corpus.size();
    // Damaged copies: flipped bits, bytes set to 0xFF, cut short.
    for (std::size_t s = 0; s < seeds; ++s)
        for (int i = 0; i < 150; ++i) {
            Bytes damaged = corpus[s].second;
            for (int e = 1 + static_cast<int>(random() % 3); e > 0; --e) {
                const std::size_t at = random() % damaged.size();
                switch (random() % 3) {
                case 0: damaged[at] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
                case 1: damaged[at] = 0xFF; break;
                default: damaged.resize(std::max<std::size_t>(at, 4)); break;
                }
            }
            corpus.emplace_back(corpus[s].first + " damaged " + std::to_string(i), std::move(damaged));
        }
    // Streams the fuzzer found: a second frame header inside one image (its
    // new size once read past a component's row of samples), a lossless
    // frame followed by a DCT frame (whose transform ran or not by where the
    // caller's buffers ended).
    for (const auto& entry : std::filesystem::directory_iterator(QAN_JPEG_CASES))
        corpus.emplace_back(entry.path().filename().string(), fileBytes(entry.path()));
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        const auto& [name, stream] = corpus[i];
        const Answer whole = decode(stream, {}, false);
        if (i < seeds) {
            EXPECT_EQ(whole.rc, 0u) << name;
        }
        std::vector<std::uint32_t> pieces;
        for (int k = 0; k < 16; ++k)
            pieces.push_back(1 + static_cast<std::uint32_t>(random() % 61));
        struct Split {
            const char* what;
            std::vector<std::uint32_t> sizes;
            bool streamed;
        } splits[] = {{"byte by byte", {1}, false}, {"random pieces", pieces, false},
                      {"scan data byte by byte", {1}, true}, {"scan data in random pieces", pieces, true}};
        for (const Split& split : splits) {
            const Answer part = decode(stream, split.sizes, split.streamed);
            // Headers that run past where their lengths say cannot be read
            // from the first buffer alone: no answer to compare.
            if (split.streamed && part.rc == 0x8BD3 && whole.rc != 0x8BD3)
                continue;
            EXPECT_TRUE(part == whole) << name << ", " << split.what << ": rc " << std::hex << part.rc << " against "
                                       << whole.rc;
        }
    }
}
