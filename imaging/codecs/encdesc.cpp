// imaging/codecs/encdesc.cpp — encoding descriptions.

#include "imaging/codecs/cd.h"

#include <cstring>

#undef VEXA_UNIT
// Holds the description of how an image is encoded: compression, colour, component depths, line
// order and flags. Constructors report failure through pending_ rather than by throwing, so a new
// description must be asked for its error before use. isValid is the one place where the rules on
// combinations live; the main constructor, assignment, clone and the colour setter run it. The
// description owns its compression and colour, and copies clone both. The colour setter applies a
// change first, tests the result and puts the old values back if it is refused.
#define VEXA_UNIT "encdesc"

namespace vexa {

namespace {

bool in(std::uint32_t v, std::uint32_t low, std::uint32_t high) { return v >= low && v <= high; }

} // namespace

// Takes over compression and colour even when the combination is refused: the error lands in
// pending_, and deleting the description then frees both.
EncDesc::EncDesc(CD* compression, ColInfo* colour, std::uint32_t lineOrder, std::uint32_t grayCode,
                 std::uint32_t bitOrder, std::uint32_t subsampled, std::uint32_t negative, std::uint8_t alignment,
                 std::uint8_t count, const std::uint8_t depths[4], std::uint32_t reservedValue,
                 std::uint16_t reservedShort)
    : compression_(compression), colour_(colour), lineOrder_(lineOrder), grayCode_(grayCode), bitOrder_(bitOrder),
      count_(count), subsampled_(subsampled), negative_(negative), reservedValue_(reservedValue),
      reservedShort_(reservedShort), alignment_(alignment)
{
    // Four bytes are read whatever count is, so a non-null depths must have four entries.
    if (depths)
        std::memcpy(depths_, depths, 4);
    validate();
}

// Carries the other's pending error along and does not validate, which is why clone runs isValid
// itself. A part that existed but could not be cloned turns into an out-of-memory error.
EncDesc::EncDesc(const EncDesc& other)
    : RasterObject(other), pending_(other.pending_), lineOrder_(other.lineOrder_), grayCode_(other.grayCode_),
      bitOrder_(other.bitOrder_), count_(other.count_), subsampled_(other.subsampled_), negative_(other.negative_),
      reservedValue_(other.reservedValue_), reservedShort_(other.reservedShort_), alignment_(other.alignment_),
      mirrored_(other.mirrored_)
{
    if (!pending_)
        std::memcpy(depths_, other.depths_, 4);
    compression_ = other.compression_ ? other.compression_->clone() : nullptr;
    colour_ = other.colour_ ? other.colour_->clone() : nullptr;
    if ((other.compression_ && !compression_) || (other.colour_ && !colour_))
        pending_ = VEXA_ERROR(kErrNoMemory);
    else if (colour_ && colour_->pendingError())
        VEXA_PASS(pending_, colour_->pendingError());
}

EncDesc::~EncDesc()
{
    delete compression_;
    delete colour_;
}

EncDesc& EncDesc::operator=(const EncDesc& other)
{
    // Without this test a self-assignment would delete the parts it is about to clone.
    if (this == &other)
        return *this;
    delete compression_;
    delete colour_;
    compression_ = other.compression_ ? other.compression_->clone() : nullptr;
    colour_ = other.colour_ ? other.colour_->clone() : nullptr;
    lineOrder_ = other.lineOrder_;
    grayCode_ = other.grayCode_;
    bitOrder_ = other.bitOrder_;
    count_ = other.count_;
    std::memcpy(depths_, other.depths_, 4);
    subsampled_ = other.subsampled_;
    negative_ = other.negative_;
    alignment_ = other.alignment_;
    // An error left on the target is dropped here; the steps below set a new one if cloning or
    // validation fails.
    pending_ = 0;
    if ((other.compression_ && !compression_) || (other.colour_ && !colour_)) {
        pending_ = VEXA_ERROR(kErrNoMemory);
        return *this;
    }
    if (colour_ && colour_->pendingError() && VEXA_PASS(pending_, colour_->pendingError()))
        return *this;
    validate();
    return *this;
}

bool EncDesc::operator==(const EncDesc& other) const
{
    // A description with an error or a missing part equals nothing, not even itself.
    if (pending_ || other.pending_ || !compression_ || !other.compression_ || !colour_ || !other.colour_)
        return false;
    if (*compression_ != *other.compression_ || *colour_ != *other.colour_)
        return false;
    if (lineOrder_ != other.lineOrder_ || grayCode_ != other.grayCode_ || bitOrder_ != other.bitOrder_ ||
        count_ != other.count_ || subsampled_ != other.subsampled_ || negative_ != other.negative_ ||
        alignment_ != other.alignment_ || mirrored_ != other.mirrored_)
        return false;
    // Compares just the depths in use: with a count of 1, {8,0,0,0} and {8,8,8,8} are equal. The
    // cap at 4 keeps the comparison inside the array.
    return std::memcmp(depths_, other.depths_, count_ <= 4 ? count_ : 4) == 0;
}

// On failure copy is null and nothing is left for the caller to free.
Error EncDesc::clone(EncDesc*& copy) const
{
    copy = new EncDesc(*this);
    if (!copy)
        return VEXA_ERROR(kErrNoMemory);
    if (Error e = copy->pending_) {
        delete copy;
        copy = nullptr;
        return VEXA_SITE(e);
    }
    if (!copy->isValid()) {
        delete copy;
        copy = nullptr;
        return VEXA_ERROR(kErrInvalidEncoding);
    }
    return 0;
}

bool EncDesc::isValid() const
{
    if (pending_ || !colour_ || colour_->pendingError() || !compression_)
        return false;
    const std::uint32_t c = colour_->colourSpace();
    const std::uint32_t s = bitsPerPixel();
    // Subsampling is accepted just for the two luma-chroma spaces, stored as one 24-bit component.
    if (subsampled_ && (!(c == kColourYCrCb || c == kColourYCbCr) || count_ != 1 || depths_[0] != 24))
        return false;
    if (count_ < 1 || count_ > 4)
        return false;
    // Components must be equally deep: 8,8,8 passes and 5,6,5 does not.
    for (std::uint8_t i = 1; i < count_; ++i) {
        if (depths_[i] != depths_[0])
            return false;
    }
    if (alignment_ == 0)
        return false;
    // This relies on the numeric order of the colour space constants: those up to kColourCustom
    // take at most 8 bits per pixel. Renumbering them would change what is accepted.
    if (c <= kColourCustom && s > 8)
        return false;
    // The next tests tie small depths to the spaces that can use them. kColourGrey256 at 8 bits
    // passes, but at 4 bits it fails the two-to-four test; kColourGrey16 at 4 passes and at 8
    // fails; 1 bit is left to bilevel and custom.
    const bool takesFiveToEight = c == kColourGrey256 || c == kColourCube784 || c == kColourCube666 || c == kColourCustom;
    if (!takesFiveToEight && in(s, 5, 8))
        return false;
    const bool takesTwoToFour = c == kColourGrey16 || c == kColourFixed16 || c == kColourCustom;
    if (!takesTwoToFour && in(s, 2, 4))
        return false;
    if (c != kColourBilevel && c != kColourCustom && s == 1)
        return false;
    return true;
}

// Leaves an earlier error in place, so the first cause is the one reported.
void EncDesc::validate()
{
    if (!pending_ && !isValid())
        pending_ = VEXA_ERROR(kErrInvalidEncoding);
}

Error EncDesc::getComponentBits(std::uint32_t n, std::uint8_t& depth) const
{
    if (pending_)
        return pending_;
    // n counts from 1, so n = 1 reads depths_[0]. The separate limit of 4 guards the array should
    // count_ be larger.
    if (n < 1 || n > count_ || n > 4)
        return VEXA_ERROR(kErrBadArgument);
    depth = depths_[n - 1];
    return 0;
}

Error EncDesc::setCompression(const CD& compression)
{
    // Cloning before deleting keeps the old compression when memory runs out. isValid asks of the
    // compression just that it is present, so the swap needs no new validation.
    CD* copy = compression.clone();
    if (!copy)
        return VEXA_ERROR(kErrNoMemory);
    delete compression_;
    compression_ = copy;
    return 0;
}

// A null colour keeps the present one and null depths keep the present depths. On success the
// description owns colour; on any error it remains the caller's.
Error EncDesc::setColour(ColInfo* colour, std::uint32_t subsampled, std::uint8_t count, const std::uint8_t depths[4])
{
    if (pending_)
        return pending_;
    ColInfo* const oldColour = colour_;
    const std::uint32_t oldSubsampled = subsampled_;
    const std::uint8_t oldCount = count_;
    std::uint8_t oldDepths[4];
    std::memcpy(oldDepths, depths_, 4);
    if (colour)
        colour_ = colour;
    subsampled_ = subsampled;
    count_ = count;
    if (depths)
        std::memcpy(depths_, depths, 4);
    if (!isValid()) {
        colour_ = oldColour;
        subsampled_ = oldSubsampled;
        count_ = oldCount;
        std::memcpy(depths_, oldDepths, 4);
        return VEXA_ERROR(kErrInvalidEncoding);
    }
    // The old colour is freed only after validation, because a refused change puts it back.
    if (colour)
        delete oldColour;
    return 0;
}

Error EncDesc::setLineOrder(std::uint32_t lineOrder)
{
    if (pending_)
        return pending_;
    const std::uint32_t old = lineOrder_;
    lineOrder_ = lineOrder;
    if (!isValid()) {
        lineOrder_ = old;
        return VEXA_ERROR(kErrBadArgument);
    }
    return 0;
}

Error EncDesc::setLineAlignment(std::uint16_t alignment)
{
    // alignment_ is a single byte: 256 would be cut to 0, a value isValid refuses.
    if (alignment == 0 || alignment > 0xFF)
        return VEXA_ERROR(kErrBadArgument);
    alignment_ = static_cast<std::uint8_t>(alignment);
    return 0;
}

} // namespace vexa
