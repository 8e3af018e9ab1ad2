// imaging/codecs/encutl.cpp — the encoding the toolkit writes for a wanted one.

#include "imaging/codecs/cd.h"

#undef VEXA_UNIT
// Turns a wanted encoding into one the toolkit writes. It works out compression, colour, depths
// and subsampling in local variables, noting whether anything differs, and then either keeps the
// description or builds a replacement. The replacement is complete and validated before the old
// description is deleted, so the caller's pointer stays usable on failure.
#define VEXA_UNIT "encutl"

namespace vexa {

namespace {

bool keptJpegFrame(std::uint32_t frame)
{
    return frame == kJpegBaseline || frame == kJpegLossless || frame == kJpegArithmeticExtended ||
           frame == kJpegArithmeticProgressive;
}

} // namespace

Error EncUtl::deriveEncoding(EncDesc*& description)
{
    EncDesc* d = description;
    if (!d || !d->compression_)
        return VEXA_ERROR(kErrBadArgument);
    // Gray coding alone forces a replacement, which is built with Gray code 0.
    bool changed = d->grayCode_ != 0;
    if (d->mirrored_) {
        d->mirrored_ = 0;
        changed = true;
        if (d->pending_)
            return d->pending_;
    }
    const Compression n = d->compression_->kind();
    const std::uint32_t c = d->colourSpace();
    const std::uint32_t s = d->bitsPerPixel();

    std::uint8_t count = d->count_;
    std::uint8_t depths[4] = {d->depths_[0], d->depths_[1], d->depths_[2], d->depths_[3]};
    // Describes the pixel as one component holding all its bits: three components totalling 24
    // bits become {24,0,0,0}.
    auto single = [&](std::uint32_t bits) {
        count = 1;
        depths[0] = static_cast<std::uint8_t>(bits);
        depths[1] = depths[2] = depths[3] = 0;
    };
    if (count <= 1) {
        // Here this just clears unused depths, so it does not count as a change. Uncompressed
        // images with several components keep them.
        single(s);
    } else if (n != Compression::None) {
        single(s);
        changed = true;
    }

    std::uint32_t subsampled = d->subsampled_;
    if (subsampled && n != Compression::None && n != Compression::Jpeg) {
        subsampled = 0;
        changed = true;
    }

    CD* compression = nullptr;   // a new one, or null to keep the old
    std::uint32_t space = c;
    bool newColour = false;
    bool wantNone = false;
    // Drops a compression chosen earlier, such as a substituted JPEG frame. wantNone tells a
    // failed allocation from "keep the old one", since compression is null in both cases.
    auto toNone = [&] {
        delete compression;
        compression = makeCD(Compression::None);
        wantNone = true;
    };
    auto toSpace = [&](std::uint32_t id, std::uint32_t bits) {
        space = id;
        newColour = true;
        single(bits);
    };
    switch (n) {
    case Compression::None:
    case Compression::PackBits:
        break;
    case Compression::OrvMmr:
    case Compression::G3Mh:
    case Compression::G3Mr:
    case Compression::G4Mmr:
    case Compression::Tiff2:
        if (c != kColourBilevel)
            toNone();
        break;
    case Compression::Jpeg: {
        std::uint32_t frame = d->compression_->value();
        if (!keptJpegFrame(frame)) {
            // For a frame that is not kept, the low three bits decide: 11 & 7 is 3 and gives
            // lossless, 9 & 7 is 1 and gives arithmetic progressive.
            frame = (frame & 7) == 3 ? kJpegLossless : kJpegArithmeticProgressive;
            compression = makeCD(Compression::Jpeg, frame);
            if (!compression)
                return VEXA_ERROR(kErrNoMemory);
        }
        // The order of these tests matters. Grey is settled before the lossless test, so it stays
        // JPEG with any frame, while other colours with a lossless frame become uncompressed. The
        // remaining colour images end up as subsampled YCbCr or YCrCb.
        if (c == kColourGrey16) {
            toSpace(kColourGrey256, 8);
        } else if (c == kColourGrey256) {
        } else if (frame == kJpegLossless) {
            toNone();
        } else if (c == kColourCustom || c == kColourBgr || c == kColourRgb) {
            toSpace(kColourYCbCr, 24);
            subsampled = 1;
        } else if (c == kColourYCrCb || c == kColourYCbCr) {
            if (!subsampled)
                changed = true;
            subsampled = 1;
        } else {
            toNone();
        }
        break;
    }
    default:
        toNone();
        break;
    }
    if (wantNone && !compression)
        return VEXA_ERROR(kErrNoMemory);
    if (compression || newColour)
        changed = true;
    if (!changed)
        return 0;

    // The kept compression is cloned because the old description, which owns it, is deleted below.
    CD* const finalCompression = compression ? compression : d->compression_->clone();
    ColInfo* const colour = newColour ? new ColInfo(space) : (d->colour_ ? d->colour_->clone() : nullptr);
    if (!finalCompression || !colour) {
        delete finalCompression;
        delete colour;
        return VEXA_ERROR(kErrNoMemory);
    }
    auto* next = new EncDesc(finalCompression, colour, d->lineOrder_, 0, d->bitOrder_, subsampled, d->negative_,
                             d->alignment_, count, depths);
    if (!next) {
        delete finalCompression;   // the constructor never ran: nothing was taken over
        delete colour;
        return VEXA_ERROR(kErrNoMemory);
    }
    // The new description already owns both parts, so deleting it frees them; the caller still has
    // the old one.
    if (Error e = next->pending_) {
        delete next;
        return VEXA_SITE(e);
    }
    delete d;
    description = next;
    return 0;
}

} // namespace vexa
