// imaging/codecs/mmrenc.cpp — raster lines of a bilevel image to fax-coded
// bytes: modified Huffman runs, two-dimensional modes against the previous
// line, end-of-line and end codes by the coding's line structure.

#include "imaging/codecs/bilevel.h"
#include "imaging/codecs/faxcodes.h"

#include <algorithm>
#include <cstring>
#include <new>

#undef VEXA_UNIT
#define VEXA_UNIT "mmrenc"

namespace vexa {

namespace {

constexpr std::uint32_t kUnlimited = 0xFFFFFFFF;

struct Structure {
    std::uint32_t k;          // lines from one one-dimensional line to the next
    bool eolEveryLine;
    bool tagged;              // a tag bit follows every end-of-line code
    std::uint32_t endEols;    // end-of-line codes of the end code
    bool byteLines;           // every line starts on a byte boundary
};

Structure structureOf(std::int32_t algorithm)
{
    switch (algorithm) {
    case 0: return {kUnlimited, false, true, 6, false};
    case 1: return {1, true, false, 6, false};
    case 2: return {2, true, true, 6, false};
    case 3: return {4, true, true, 6, false};
    case 4: return {0, false, false, 2, false};
    default: return {1, false, false, 0, true};   // 6
    }
}

} // namespace

struct MMREnc::Coder {
    std::uint32_t width = 0;
    Structure structure{};
    std::int32_t algorithm = 4;
    bool alignEol = false;
    std::uint16_t* ref = nullptr;   // changes of the previous line, padded with the width
    std::uint16_t* cur = nullptr;
    std::uint32_t refCount = 0;
    std::uint32_t curCount = 0;
    std::uint32_t lines = 0;
    std::uint32_t sinceOneDimensional = 0;
    // Output: whole bytes in stage, the bits of an unfinished byte in acc.
    std::uint8_t* stage = nullptr;
    std::uint32_t staged = 0;
    std::uint32_t taken = 0;
    std::uint32_t acc = 0;
    std::uint32_t accBits = 0;

    ~Coder()
    {
        bilevel::release(ref);
        bilevel::release(cur);
        bilevel::release(stage);
    }

    static std::uint32_t stageSize(std::uint32_t width) { return 2 * width + 512; }

    bool init(std::uint32_t w)
    {
        width = w;
        ref = bilevel::allocate<std::uint16_t>(((w + 16) * sizeof(std::uint16_t)));
        cur = bilevel::allocate<std::uint16_t>(((w + 16) * sizeof(std::uint16_t)));
        stage = bilevel::allocate<std::uint8_t>((stageSize(w)));
        return ref && cur && stage;
    }

    void reset()
    {
        refCount = curCount = 0;
        for (int i = 0; i < 8; ++i)
            ref[i] = static_cast<std::uint16_t>(width);
        lines = 0;
        sinceOneDimensional = 0;
        staged = taken = 0;
        acc = accBits = 0;
    }

    void put(std::uint32_t bits, std::uint32_t length)
    {
        acc = (acc << length) | (bits & ((1u << length) - 1));
        accBits += length;
        while (accBits >= 8) {
            accBits -= 8;
            stage[staged++] = static_cast<std::uint8_t>(acc >> accBits);
        }
        acc &= (1u << accBits) - 1;
    }
    void put(fax::Code c) { put(c.bits, c.length); }
    void fillToByte()
    {
        if (accBits)
            put(0, 8 - accBits);
    }

    void eol(int tag)
    {
        if (alignEol)
            put(0, (8 - (accBits + fax::kEol.length) % 8) % 8);   // the code then ends a byte
        put(fax::kEol);
        if (tag >= 0)
            put(static_cast<std::uint32_t>(tag), 1);
    }

    void run(std::uint32_t length, bool black)
    {
        const fax::Code* terminating = black ? fax::kBlackTerminating : fax::kWhiteTerminating;
        const fax::Code* makeUp = black ? fax::kBlackMakeUp : fax::kWhiteMakeUp;
        while (length > fax::kLongestMakeUp - 1) {
            put(fax::kExtendedMakeUp[12]);
            length -= fax::kLongestMakeUp;
        }
        if (length >= 64) {
            const std::uint32_t k = length / 64;
            put(k < 28 ? makeUp[k] : fax::kExtendedMakeUp[k - 28]);
            length -= 64 * k;
        }
        put(terminating[length]);
    }

    // The changes of a raster line: where a run of the other colour starts.
    void changesOf(const std::uint8_t* line)
    {
        std::uint32_t n = 0;
        std::uint32_t x = 0;
        bool black = false;
        while (x < width) {
            // Skip whole bytes of the current colour.
            const std::uint8_t same = black ? 0xFF : 0x00;
            if ((x & 7) == 0) {
                while (x + 8 <= width && line[x >> 3] == same)
                    x += 8;
                if (x >= width)
                    break;
            }
            const std::uint32_t bits = static_cast<std::uint8_t>(line[x >> 3] ^ same) << (x & 7) & 0xFF;
            if (bits == 0) {
                x = (x | 7) + 1;
                continue;
            }
            x += static_cast<std::uint32_t>(__builtin_clz(bits) - 24);
            if (x >= width)
                break;
            cur[n++] = static_cast<std::uint16_t>(x);
            black = !black;
        }
        curCount = n;
        for (int i = 0; i < 8; ++i)
            cur[n + i] = static_cast<std::uint16_t>(width);
    }

    void oneDimensional()
    {
        std::uint32_t at = 0;
        bool black = false;
        for (std::uint32_t i = 0; i <= curCount; ++i) {
            const std::uint32_t next = i < curCount ? cur[i] : width;
            run(next - at, black);
            at = next;
            black = !black;
            if (at >= width)
                break;
        }
    }

    void twoDimensional()
    {
        const std::int32_t w = static_cast<std::int32_t>(width);
        std::int32_t a0 = -1;
        std::uint32_t i = 0;   // cur index of a1
        std::uint32_t j = 0;   // ref index of b1, its parity the current colour
        bool black = false;
        auto at = [](const std::uint16_t* c, std::uint32_t count, std::uint32_t k, std::int32_t limit) {
            return k < count ? std::int32_t(c[k]) : limit;
        };
        while (a0 < w) {
            while (j < refCount && std::int32_t(ref[j]) <= a0)
                j += 2;
            const std::int32_t a1 = at(cur, curCount, i, w);
            const std::int32_t b1 = at(ref, refCount, j, w);
            const std::int32_t b2 = at(ref, refCount, j + 1, w);
            if (b2 < a1) {
                put(fax::kPass);
                a0 = b2;
                j += 2;
                continue;
            }
            const std::int32_t d = a1 - b1;
            if (d >= -3 && d <= 3) {
                put(fax::kVertical[d + 3]);
                a0 = a1;
                ++i;
                black = !black;
                j = j > 0 ? j - 1 : j + 1;
                continue;
            }
            const std::int32_t a2 = at(cur, curCount, i + 1, w);
            put(fax::kHorizontal);
            run(static_cast<std::uint32_t>(a1 - std::max(a0, 0)), black);
            run(static_cast<std::uint32_t>(a2 - a1), !black);
            a0 = a2;
            i += 2;
        }
    }

    void line(const std::uint8_t* raster)
    {
        changesOf(raster);
        bool oneDim = structure.k != 0 && (lines == 0 || sinceOneDimensional + 1 >= structure.k);
        if (structure.k == kUnlimited)
            oneDim = lines == 0;
        if (structure.k == 1)
            oneDim = true;
        if (structure.eolEveryLine || (algorithm == 0 && lines < 2))
            eol(structure.tagged ? (oneDim ? 1 : 0) : -1);
        if (oneDim) {
            oneDimensional();
            sinceOneDimensional = 0;
        } else {
            twoDimensional();
            ++sinceOneDimensional;
        }
        if (structure.byteLines)
            fillToByte();
        std::swap(ref, cur);
        refCount = curCount;
        ++lines;
    }

    void end()
    {
        for (std::uint32_t k = 0; k < structure.endEols; ++k)
            eol(structure.tagged ? 1 : -1);
        fillToByte();
    }
};

MMREnc::MMREnc(RasFilt* raster, const EncDesc& target, std::int32_t algorithm, std::uint32_t alignEol)
    : CodedSrc(target), raster_(raster), algorithm_(algorithm), alignEol_(alignEol)
{
    if (pending_)
        return;
    if (!raster_) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    std::uint32_t position = 0;
    if (Error e = raster_->getExtent(extent_); isError(e)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    if (Error e = raster_->getBytesPerLine(bytesPerLine_); isError(e)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    if (Error e = raster_->seekLine(0, kLineFromStart, position); isError(e)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    // An image without lines reports no extent; its lines would have had
    // the width of its raster lines.
    const std::uint32_t width =
        extent_.width > 0 ? static_cast<std::uint32_t>(extent_.width) : bytesPerLine_ * 8;
    if (width == 0 || width > 0xFFF0 || bytesPerLine_ * 8 < width) {
        pending_ = makeError(kErrEncoderSetup, VEXA_UNIT, __LINE__, 0x4F0A);
        return;
    }
    std::uint32_t stripBytes = 0;
    std::uint16_t strips = 0;
    if (Error e = ImgUtl::imageSize(1, bytesPerLine_ * 8, static_cast<std::uint32_t>(std::max(extent_.height, 1)),
                                    bandLines_, stripBytes, strips, band_);
        isError(e)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    if (!band_ || bandLines_ == 0) {
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    coder_ = new (std::nothrow) Coder;
    if (!coder_ || !coder_->init(width)) {
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    coder_->structure = structureOf(algorithm_);
    coder_->algorithm = algorithm_;
    coder_->alignEol = alignEol_ != 0 && (algorithm_ == 1 || algorithm_ == 2 || algorithm_ == 3);
    coder_->reset();
}

MMREnc::~MMREnc()
{
    delete coder_;
    bilevel::release(band_);
    delete raster_;
}

Error MMREnc::restart()
{
    std::uint32_t position = 0;
    if (Error e = raster_->seekLine(0, kLineFromStart, position); isError(e))
        return VEXA_SITE(e);
    coder_->reset();
    bandHeld_ = bandNext_ = 0;
    delivered_ = 0;
    inputEnded_ = finished_ = false;
    return 0;
}

Error MMREnc::nextLine(bool& got)
{
    got = false;
    if (inputEnded_ || (extent_.height >= 0 && coder_->lines >= std::uint32_t(extent_.height)))
        return 0;
    if (bandNext_ >= bandHeld_) {
        std::uint32_t lines = 0;
        if (Error e = raster_->readLines(band_, bandLines_, lines); isError(e))
            return VEXA_SITE(e);
        bandHeld_ = lines;
        bandNext_ = 0;
        if (lines == 0) {
            inputEnded_ = true;
            return 0;
        }
        // A negative description decodes coded white as 1: code the raster
        // so that the stream decodes to it under the description it carries.
        if (encoding() && encoding()->negative())
            for (std::size_t i = 0, n = std::size_t(lines) * bytesPerLine_; i < n; ++i)
                band_[i] = static_cast<std::uint8_t>(~band_[i]);
    }
    coder_->line(band_ + std::size_t(bandNext_++) * bytesPerLine_);
    got = true;
    return 0;
}

Error MMREnc::read(void* buffer, std::int32_t count, std::int32_t& delivered)
{
    delivered = 0;
    if (pending_ && isError(pending_))
        return pending_;
    if (!buffer || count < 0)
        return VEXA_ERROR(kErrBadArgument);
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (delivered < count) {
        Coder& c = *coder_;
        if (c.taken < c.staged) {
            const std::uint32_t n = std::min<std::uint32_t>(c.staged - c.taken, std::uint32_t(count - delivered));
            std::memcpy(out + delivered, c.stage + c.taken, n);
            c.taken += n;
            delivered += static_cast<std::int32_t>(n);
            continue;
        }
        if (finished_)
            break;
        c.staged = c.taken = 0;
        bool got = false;
        if (Error e = nextLine(got)) {
            delivered_ += delivered;
            return e;
        }
        if (!got) {
            c.end();
            finished_ = true;
        }
    }
    delivered_ += delivered;
    return 0;
}

Error MMREnc::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    position = delivered_;
    if (pending_ && isError(pending_))
        return pending_;
    if (origin == kSeekStart) {
        if (offset != 0)
            return VEXA_ERROR(kErrBadArgument);
        if (delivered_ > 0)
            if (Error e = restart())
                return e;
        position = 0;
        return 0;
    }
    if (origin == kSeekCurrent)
        return offset == 0 ? 0 : VEXA_ERROR(kErrBadArgument);
    return VEXA_ERROR(kErrBadValue);
}

ByteSrc* MMREnc::clone()
{
    VEXA_DIAGNOSE();
    return nullptr;
}

} // namespace vexa
