// g4_bench — the bilevel decoder on G4 pages beside libtiff's
// TIFFReadEncodedStrip on the same pages in the same run: 300-dpi
// letter-size text pages (2550 × 3300), in pages a second.

#include "imaging/codecs/bilevel.h"

#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kWidth = 2550;
constexpr std::uint32_t kHeight = 3300;
// Rounds up to whole bytes: (2550 + 7) / 8 = 319, so a row holds 2552 bits and the last two are
// padding that stays zero. The whole-buffer comparisons in main() include those bits.
constexpr std::uint32_t kStride = (kWidth + 7) / 8;
constexpr int kPages = 6;
constexpr int kRounds = 5;

// A page of text: lines of 10-point letters made of strokes, margins,
// paragraphs and now and then a rule.
Bytes textPage(unsigned seed)
{
    // Fixed seeds and plain % on the generator's output make the pages repeatable from run to run.
    // Adding, removing or reordering a random() call changes everything drawn after it.
    std::mt19937 random(seed);
    Bytes page(std::size_t(kStride) * kHeight);
    // The leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1 of the row. There is no bounds
    // check, so the loops below must keep x and y inside the page.
    auto set = [&](std::uint32_t x, std::uint32_t y) { page[std::size_t(y) * kStride + x / 8] |= std::uint8_t(0x80u >> (x % 8)); };
    // Tops run from 300 to 2900 in steps of 50, which is 53 text lines.
    for (std::uint32_t top = 300; top + 60 < kHeight - 300; top += 50) {
        if (random() % 9 == 0)
            continue;   // paragraph break
        std::uint32_t x = 300;
        // About one line in five ends early, by up to 1199 pixels. The right edge then lies
        // between 1051 and 2250.
        const std::uint32_t end = kWidth - 300 - (random() % 5 == 0 ? random() % 1200 : 0);
        while (x + 30 < end) {
            const std::uint32_t letters = 2 + random() % 9;
            for (std::uint32_t l = 0; l < letters && x + 30 < end; ++l) {
                const std::uint32_t w = 14 + random() % 12;
                const std::uint32_t h = random() % 3 == 0 ? 40 : 28;
                for (int stroke = 0; stroke < 3; ++stroke) {
                    // A vertical stroke may reach x + w + 2, so advancing by w + 4 still leaves a
                    // white column before the next letter.
                    const std::uint32_t sx = x + random() % w;
                    // The start is at most h - 4 rows down, so a stroke four rows thick ends no
                    // lower than top + 39, the bottom row of both letter heights.
                    const std::uint32_t sy = top + 40 - h + random() % (h - 3);
                    const bool vertical = random() % 2;
                    for (std::uint32_t k = 0; k < (vertical ? h : w); ++k)
                        for (std::uint32_t t = 0; t < 4; ++t)
                            vertical ? set(sx + t, top + 40 - h + k) : set(x + k, sy + t);
                }
                x += w + 4;
            }
            x += 20;
        }
        // The rule fills rows top + 46 to top + 48, clear of the letters above it and of the next
        // line at top + 50.
        if (random() % 25 == 0)
            for (std::uint32_t k = 300; k < kWidth - 300; ++k)
                for (std::uint32_t t = 0; t < 3; ++t)
                    set(k, top + 46 + t);
    }
    return page;
}

// Coded bytes in memory.
class MemBytes : public vexa::ByteSrc {
public:
    // Keeps a reference, not a copy: the vector must outlive this object and must not be resized
    // meanwhile.
    explicit MemBytes(const Bytes& bytes) : bytes_(bytes) {}
    vexa::Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override
    {
        // Near the end the read is cut to what remains; at the end it delivers 0 and still returns
        // 0.
        delivered = std::min<std::int32_t>(count, std::int32_t(bytes_.size()) - at_);
        std::memcpy(buffer, bytes_.data() + at_, std::size_t(delivered));
        at_ += delivered;
        return 0;
    }
    vexa::Error seek(std::int32_t offset, std::int32_t, std::int32_t& position) override
    {
        // The offset counts from the start and is clamped to the data, so at_ never passes the end
        // and the remainder computed in read() cannot go negative.
        position = at_ = std::clamp<std::int32_t>(offset, 0, std::int32_t(bytes_.size()));
        return 0;
    }
    vexa::ByteSrc* clone() override { return nullptr; }

private:
    const Bytes& bytes_;
    std::int32_t at_ = 0;
};

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

} // namespace

int main()
{
    using namespace vexa;
    const std::string dir = std::filesystem::temp_directory_path().string();
    std::vector<Bytes> pages;
    std::vector<Bytes> coded;
    std::vector<std::string> files;
    for (int p = 0; p < kPages; ++p) {
        pages.push_back(textPage(unsigned(p + 1)));
        const std::string path = dir + "/g4_bench_" + std::to_string(p) + ".tif";
        TIFF* t = TIFFOpen(path.c_str(), "w");
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        // One strip holds the whole page, which is why strip 0 is the only one written or read.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kHeight);
        TIFFWriteEncodedStrip(t, 0, pages.back().data(), tmsize_t(pages.back().size()));
        TIFFClose(t);
        t = TIFFOpen(path.c_str(), "r");
        Bytes raw(std::size_t(TIFFRawStripSize(t, 0)));
        // Fetches the strip still compressed, so both decoders work on the same coded data.
        TIFFReadRawStrip(t, 0, raw.data(), tmsize_t(raw.size()));
        TIFFClose(t);
        coded.push_back(raw);
        files.push_back(path);
    }

    Bytes out(std::size_t(kStride) * kHeight);
    // Larger than any real round, so the first measurement replaces it.
    double ours = 1e30;
    double theirs = 1e30;
    bool same = true;
    for (int round = 0; round < kRounds; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        for (int p = 0; p < kPages; ++p) {
            MMRDec d(new MemBytes(coded[std::size_t(p)]), kWidth, kHeight, nullptr, 1, 0, kBilevelG4, false,
                     true);
            std::int32_t got = 0;
            d.read(out.data(), std::int32_t(out.size()), got);
            // The comparison runs inside the timed span here and in the libtiff loop, so both
            // times carry its cost.
            same &= got == std::int32_t(out.size()) && out == pages[std::size_t(p)];
        }
        ours = std::min(ours, seconds(std::chrono::steady_clock::now() - t0));

        std::vector<TIFF*> open;
        // Opening happens before the clock starts and closing after it is read, so neither counts
        // in the libtiff time.
        for (const std::string& f : files)
            open.push_back(TIFFOpen(f.c_str(), "r"));
        t0 = std::chrono::steady_clock::now();
        for (int p = 0; p < kPages; ++p) {
            TIFFReadEncodedStrip(open[std::size_t(p)], 0, out.data(), tmsize_t(out.size()));
            same &= out == pages[std::size_t(p)];
        }
        theirs = std::min(theirs, seconds(std::chrono::steady_clock::now() - t0));
        for (TIFF* t : open)
            TIFFClose(t);
    }
    std::size_t bytes = 0;
    for (const Bytes& c : coded)
        bytes += c.size();
    std::printf("G4, %d text pages of %ux%u (300 dpi letter), %zu coded bytes a page, best of %d rounds\n", kPages,
                kWidth, kHeight, bytes / kPages, kRounds);
    std::printf("  toolkit MMRDec          %8.1f pages/s\n", kPages / ours);
    std::printf("  libtiff ReadEncodedStrip %8.1f pages/s\n", kPages / theirs);
    // Times are inverse to speeds, so the quotient is turned round: 0.05 s for ours and 0.10 s for
    // theirs gives 2.00, and above 1 the toolkit is faster.
    std::printf("  ratio (toolkit / libtiff) %6.2f%s\n", theirs / ours, same ? "" : "   (OUTPUTS DIFFER)");
    for (const std::string& f : files)
        std::filesystem::remove(f);
    // One differing page in any round makes the exit status 1.
    return same ? 0 : 1;
}
