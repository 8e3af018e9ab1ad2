// imaging/raster/c14241.cpp — four 1-bit planes into 4-bit pixels.
//
// The upstream (a bit-plane decoder) is read once, plane after plane, into
// four memory stores; blocks of every plane are then merged into the store
// of the image, from which every later read and seek is served. No buffer
// holds more than 65,524 bytes.

#include "imaging/api/filesrc.h"
#include "imaging/raster/raskern.h"
#include "imaging/raster/rasfilters.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#undef VEXA_UNIT
// Turns a one-bit upstream that delivers four planes in succession into a seekable raster of 4-bit
// pixels. Construction only checks sizes; the first readLines call runs assemble, which drains the
// upstream into plane stores and has assembleBlocks merge them into store_. From then on store_
// answers the reads, and current_ alone says which line comes next. A construction failure stays
// in pending_ and blocks reads and seeks.
#define VEXA_UNIT "c14241"

namespace vexa {

namespace {

constexpr std::uint32_t kPlanes = 4;

// Frees its memory on every way out of a scope, which lets the functions below return in the
// middle of a loop. It must stay the single holder of the pointer, or the memory would be freed
// twice.
struct Block {
    void* memory = nullptr;
    ~Block()
    {
        if (memory)
            vexamem_Free(&memory, __LINE__, VEXA_UNIT);
    }
    std::uint8_t* bytes() const { return static_cast<std::uint8_t*>(memory); }
};

} // namespace

// Takes ownership of upstream and adopts its pending error, if it has one, before asking it for
// sizes.
C14241::C14241(RasFilt* upstream) : upstream_(upstream)
{
    if (!upstream_) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    if ((pending_ = upstream_->pendingError()) != 0)
        return;
    if (VEXA_PASS(pending_, upstream_->getExtent(extent_)) ||
        VEXA_PASS(pending_, upstream_->getBytesPerLine(planeBytesPerLine_)))
        return;
    // The 4-bit line, aligned to 4.
    const std::uint64_t packed = (std::uint64_t(std::max(extent_.width, 0)) + 1) / 2;
    // Two pixels share a byte and lines are padded to four bytes: a width of 10 packs into 5 bytes
    // and gives a line of 8.
    const std::uint64_t aligned = (packed + 3) / 4 * 4;
    const std::uint64_t image = aligned * std::uint64_t(std::max(extent_.height, 0));
    // These limits carry the later arithmetic: a non-zero plane line allows the divisions, one
    // line of all four planes fits a block, and the totals of image and plane fit the signed
    // 32-bit sizes and offsets of the stores.
    if (planeBytesPerLine_ == 0 || planeBytesPerLine_ * std::uint64_t{kPlanes} >= ImgUtl::kLineLimit ||
        aligned >= ImgUtl::kLineLimit || image > 0x7FFFFFFF ||
        std::uint64_t(planeBytesPerLine_) * std::max(extent_.height, 0) > 0x7FFFFFFF) {
        pending_ = VEXA_ERROR(kErrLineTooLong);
        return;
    }
    bytesPerLine_ = static_cast<std::uint32_t>(aligned);
}

C14241::~C14241()
{
    delete store_;
    delete upstream_;
}

Error C14241::getBitsPerPixel(std::uint16_t& depth)
{
    depth = 4;
    return pending_;
}

Error C14241::getBytesPerLine(std::uint32_t& bytes)
{
    bytes = bytesPerLine_;
    return pending_;
}

Error C14241::getExtent(Rect& extent)
{
    extent = extent_;
    return pending_;
}

Error C14241::getScale(double& x, double& y) { return upstream_ ? upstream_->getScale(x, y) : pending_; }

// Merges the four plane stores, a block of lines of each at a time.
Error C14241::assembleBlocks(VMSrc* const planes[4])
{
    const auto height = static_cast<std::uint32_t>(std::max(extent_.height, 0));
    // One output line needs a line from each plane, so 100-byte plane lines use 400 bytes per
    // output line and a block gets kLineLimit / 400 lines.
    const std::uint32_t blockLines = std::max<std::uint32_t>(1, ImgUtl::kLineLimit / (kPlanes * planeBytesPerLine_));
    const std::size_t planeBlock = std::size_t{blockLines} * planeBytesPerLine_;
    Block planeBuffer, pixels;
    Error chain = 0;
    if (VEXA_PASS(chain, vexamem_Allocate(static_cast<std::uint32_t>(kPlanes * planeBlock), &planeBuffer.memory,
                                          __LINE__, VEXA_UNIT)) ||
        VEXA_PASS(chain, vexamem_Allocate(blockLines * bytesPerLine_, &pixels.memory, __LINE__, VEXA_UNIT)))
        return chain;
    for (std::uint32_t done = 0; done < height;) {
        const std::uint32_t lines = std::min(blockLines, height - done);
        // Planes are packed by the size of this block, not of a full one, and the same size goes
        // to the kernel as their spacing. A last block of 3 lines of 100 bytes puts the planes at
        // 0, 300, 600 and 900.
        const std::size_t planeSize = std::size_t{lines} * planeBytesPerLine_;
        for (std::uint32_t p = 0; p < kPlanes; ++p) {
            std::uint8_t* into = planeBuffer.bytes() + p * planeSize;
            std::int32_t got = 0;
            if (VEXA_PASS(chain, planes[p]->read(into, static_cast<std::int32_t>(planeSize), got)))
                return chain;
            // A plane the decoder ended early reads as zero bits.
            const std::size_t have = static_cast<std::size_t>(std::max(got, 0));
            if (have < planeSize)
                std::memset(into + have, 0, planeSize - have);
        }
        kernel::assemblePlanes(lines, planeSize, bytesPerLine_, planeBytesPerLine_, pixels.bytes(),
                               planeBuffer.bytes());
        // Blocks are appended in line order, so the store ends up holding the image from top to
        // bottom.
        if (VEXA_PASS(chain, store_->write(pixels.bytes(), static_cast<std::int32_t>(lines * bytesPerLine_))))
            return chain;
        done += lines;
    }
    return chain;
}

// Creates store_ before the work that can fail, so on an error it may be left empty or half
// filled; readLines discards it then. The plane stores are released on return, when the image no
// longer needs them.
Error C14241::assemble()
{
    store_ = new (std::nothrow) VMSrc();
    if (!store_)
        return VEXA_ERROR(kErrNoMemory);
    std::unique_ptr<VMSrc> planes[kPlanes];
    for (auto& plane : planes) {
        plane.reset(new (std::nothrow) VMSrc());
        if (!plane)
            return VEXA_ERROR(kErrNoMemory);
    }
    // Each plane in turn from the upstream, as many lines a read as fit.
    const auto height = static_cast<std::uint32_t>(std::max(extent_.height, 0));
    const std::uint32_t perRead = std::max<std::uint32_t>(1, ImgUtl::kLineLimit / planeBytesPerLine_);
    Block lines;
    Error chain = 0;
    if (VEXA_PASS(chain, vexamem_Allocate(perRead * planeBytesPerLine_, &lines.memory, __LINE__, VEXA_UNIT)))
        return chain;
    for (auto& plane : planes) {
        for (std::uint32_t done = 0; done < height;) {
            const std::uint32_t want = std::min(perRead, height - done);
            std::uint32_t got = 0;
            if (VEXA_PASS(chain, upstream_->readLines(lines.bytes(), want, got)))
                return chain;
            // Bounds the count by what was asked for, so that the write below stays inside the
            // buffer and done cannot pass height.
            got = std::min(got, want);
            // No more lines for this plane: it stays short, and assembleBlocks fills the rest with
            // zeros.
            if (got == 0)
                break;
            if (VEXA_PASS(chain, plane->write(lines.bytes(), static_cast<std::int32_t>(got * planeBytesPerLine_))))
                return chain;
            done += got;
        }
        std::int32_t at = 0;
        // Writing left the position at the end, and assembleBlocks reads each plane onward from
        // its current position without seeking.
        if (VEXA_PASS(chain, plane->seek(0, kSeekStart, at)))
            return chain;
    }
    VMSrc* const stores[kPlanes] = {planes[0].get(), planes[1].get(), planes[2].get(), planes[3].get()};
    return VEXA_SITE(assembleBlocks(stores));
}

Error C14241::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    Error chain = 0;
    // A non-null store_ means a complete image, so a failed assembly must clear it or later reads
    // would serve a partial one. This runs before the count is looked at, so even a read of 0
    // lines triggers the assembly.
    if (!store_ && VEXA_PASS(chain, assemble())) {
        delete store_;
        store_ = nullptr;
        return chain;
    }
    if (count == 0 || bytesPerLine_ == 0)
        return chain;
    const std::uint64_t bytes = std::uint64_t{count} * bytesPerLine_;
    if (bytes > 0x7FFFFFFF)
        return VEXA_ERROR(kErrBadArgument);
    std::int32_t at = 0;
    std::int32_t got = 0;
    // Seeking before each read is needed because assembly leaves the store at its end and seekLine
    // moves only current_. The product fits, as current_ never exceeds the height and the
    // constructor bounded the image size.
    if (VEXA_PASS(chain, store_->seek(static_cast<std::int32_t>(current_ * bytesPerLine_), kSeekStart, at)) ||
        VEXA_PASS(chain, store_->read(buffer, static_cast<std::int32_t>(bytes), got)))
        return chain;
    delivered = static_cast<std::uint32_t>(std::max(got, 0)) / bytesPerLine_;
    current_ += delivered;
    return chain;
}

// Moves only current_, so it works before the image is assembled and does not start that work.
// Targets past the end stop at height, where no lines are left.
Error C14241::seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position)
{
    if (pending_)
        return pending_;
    Rect extent;
    if (Error e = upstream_->getExtent(extent); isError(e))
        return VEXA_SITE(e);
    const std::int64_t height = std::max(extent.height, 0);
    switch (origin) {
    case kLineFromStart:
        if (offset < 0)
            return VEXA_ERROR(kErrBadArgument);
        current_ = static_cast<std::uint32_t>(std::min<std::int64_t>(offset, height));
        break;
    case kLineFromCurrent: {
        const std::int64_t target = std::int64_t{current_} + offset;
        if (target < 0)
            return VEXA_ERROR(kErrBadArgument);
        current_ = static_cast<std::uint32_t>(std::min(target, height));
        break;
    }
    case kLineFromEnd:
        if (offset > 0)
            return VEXA_ERROR(kErrBadArgument);
        current_ = static_cast<std::uint32_t>(std::clamp<std::int64_t>(height + offset, 0, height));
        break;
    default: VEXA_DIAGNOSE(); break;
    }
    position = current_;
    return 0;
}

} // namespace vexa
