// imaging/api/simtsrc.cpp — the exports over byte sources: made over a file
// or the caller's memory, fed, read, sought, measured, cloned, completed
// and destroyed.

#include "imaging/api/apiargs.h"
#include "imaging/api/bytesrc.h"
#include "imaging/api/filesrc.h"
#include "imaging/api/frame.h"
#include "imaging/api/vexaapi.h"

#include <cstring>
#include <new>

#undef VEXA_UNIT
// Gives clients byte sources by handle and passes their calls on to the source objects. A source
// starts from a file or from memory; a buffer source can be fed more data until it is marked
// complete. The length, and the room left for an append, are found by seeking to the end and back,
// so the read position is moved and restored. Under kSimBufferAdopt the caller's block is taken
// over even when the call fails.
#define VEXA_UNIT "simtsrc"

namespace vexa {
namespace {

constexpr std::uint32_t kFileFlagAllowed = 0x800;
// Sources count in signed 32-bit integers, so a length has to stay below 2^31 to survive the
// casts.
constexpr std::uint32_t kLengthLimit = 0x80000000u;

constexpr std::int32_t kSimSourceComplete = 3028;
constexpr std::int32_t kSimNoReadBuffer = 6309;
constexpr std::int32_t kSimNoFileName = 6319;
constexpr std::int32_t kSimBadOrigin = 6351;

// Accepts 1 to 0x7FFFFFFF; zero is refused too.
bool lengthFits(std::uint32_t length) { return length != 0 && length < kLengthLimit; }

void releaseData(void*& data)
{
    vexamem_Free(&data, __LINE__, VEXA_UNIT);
}

// Hands data to a buffer source as its mode says; an adopted block is the
// source's from here on, whatever happens.
Error appendByMode(BuffSrc& source, void*& data, std::uint32_t length, std::uint32_t mode)
{
    const auto n = static_cast<std::int32_t>(length);
    // The block stays the caller's and is not copied, so it must remain valid as long as the
    // source uses it.
    if (mode == kSimBufferRefer)
        return source.append(data, n, false);
    if (mode == kSimBufferAdopt) {
        // data is a reference to the export's own pointer. Setting it to null tells the export
        // that the block has gone; otherwise its clean-up after a failed append would free the
        // block a second time.
        void* adopted = data;
        data = nullptr;
        return source.append(adopted, n, true);
    }
    // The source owns this copy, and the caller keeps the original.
    void* copy = nullptr;
    if (Error e = vexamem_Allocate(length, &copy, __LINE__, VEXA_UNIT))
        return e;
    std::memcpy(copy, data, length);
    return source.append(copy, n, true);
}

} // namespace
} // namespace vexa

using namespace vexa;

extern "C" {

std::int32_t SimTbsCreateByteFileSrc(const char* fileName, std::uint32_t flags, SimHandle* source, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70f10, rc);
    if (!call.output(source) || !call.require(fileName != nullptr, kSimNoFileName, __LINE__) ||
        !call.require((flags & ~kFileFlagAllowed) == 0, kSimBadOption, __LINE__))
        return call.finish();
    *source = 0;
    auto* file = new (std::nothrow) File(fileName);
    if (!file) {
        call.run(makeError(kErrNoMemory, VEXA_UNIT, __LINE__), __LINE__);
        return call.finish();
    }
    auto* made = new FileSrc(file, flags);   // takes the file in every outcome
    if (!made) {
        delete file;
        call.run(makeError(kErrNoMemory, VEXA_UNIT, __LINE__), __LINE__);
    } else if (Error e = made->pendingError()) {
        // The error was copied into e before the source is deleted, so it can still be reported.
        delete made;
        call.run(e, __LINE__);
    } else {
        *source = made->handle();
    }
    return call.finish();
}

std::int32_t SimTbsCreateByteBufferSrc(void* data, std::uint32_t length, std::uint32_t mode, SimHandle* source,
                                       rcStruct* rc)
{
    if (source)
        *source = 0;
    ExportFrame call(VEXA_UNIT, 0x70f06, rc);
    // With null data neither length nor mode is checked, and the result is an empty source to be
    // filled by later appends.
    if (call.output(source) &&
        (!data || (call.require(lengthFits(length), kSimBadLength, __LINE__) &&
                   call.require(mode <= kSimBufferCopy, kSimBadOption, __LINE__)))) {
        auto* made = new NfyBufSrc;
        if (!made) {
            call.run(makeError(kErrNoMemory, VEXA_UNIT, __LINE__), __LINE__);
        } else if (Error e = made->pendingError()) {
            delete made;
            call.run(e, __LINE__);
        } else if (data && !call.run(appendByMode(*made, data, length, mode), __LINE__)) {
            delete made;
        } else {
            *source = made->handle();
        }
    }
    // The code is needed before the clean-up. An adopted block is released here only if the call
    // failed before appendByMode took it, which shows in data still being non-null. After a
    // failure in this mode the caller must not free the block.
    const std::int32_t code = call.finish();
    if (code != 0 && mode == kSimBufferAdopt && data)
        releaseData(data);
    return code;
}

std::int32_t SimTbsAppendByteBufferSrc(SimHandle source, void* data, std::uint32_t length, std::uint32_t mode,
                                       std::uint32_t reserved, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70f08, rc);
    BuffSrc* buffer = nullptr;
    if (call.handle(source, kSimKindBufferSource, buffer) && call.output(data) &&
        call.require(lengthFits(length), kSimBadLength, __LINE__) &&
        call.require(mode <= kSimBufferCopy, kSimBadOption, __LINE__)) {
        std::int32_t here = 0, end = 0, back = 0;
        // Notes the position, finds the end and goes back, so that a reader of this source carries
        // on where it was.
        buffer->seek(0, kSeekCurrent, here);
        buffer->seek(0, kSeekEnd, end);
        buffer->seek(here, kSeekStart, back);
        if (back != here)
            makeError(kErrBadValue, VEXA_UNIT, __LINE__);
        // Added in 64 bits so the sum cannot wrap. A source of 0x7FFFFFF0 bytes takes 0x0F more,
        // but 0x10 would make 0x80000000 and is refused.
        if (call.require(std::uint64_t(std::uint32_t(end)) + length < kLengthLimit, kSimBadLength, __LINE__) &&
            call.require(buffer->isComplete() == 0, kSimSourceComplete, __LINE__) &&
            call.require(reserved == 0, kSimReservedNotZero, __LINE__))
            call.run(appendByMode(*buffer, data, length, mode), __LINE__);
    }
    // The same rule as at creation: an adopted block not yet handed on is freed when the call
    // fails.
    const std::int32_t code = call.finish();
    if (code != 0 && mode == kSimBufferAdopt && data)
        releaseData(data);
    return code;
}

std::int32_t SimTbsSetByteSrcComplete(SimHandle source, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70f0a, rc);
    Source* src = nullptr;
    // Completing a source that is already complete succeeds and does nothing, so setComplete is
    // not run twice.
    if (call.handle(source, kSimKindByteSource, src) && src->isComplete() == 0)
        call.run(src->setComplete(), __LINE__);
    return call.finish();
}

std::int32_t SimTbsReadByteSrc(SimHandle source, void* buffer, std::uint32_t count, std::uint32_t* delivered,
                               std::uint32_t reserved, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70f04, rc);
    Source* src = nullptr;
    if (call.handle(source, kSimKindByteSource, src) && call.require(buffer != nullptr, kSimNoReadBuffer, __LINE__) &&
        call.require(lengthFits(count), kSimBadLength, __LINE__) && call.output(delivered) &&
        call.require(reserved == 0, kSimReservedNotZero, __LINE__)) {
        *delivered = 0;
        std::int32_t got = 0;
        // delivered stays 0 when the read fails. On success it may be less than count, and 0 at
        // the end of the source.
        if (call.run(src->read(buffer, static_cast<std::int32_t>(count), got), __LINE__))
            *delivered = static_cast<std::uint32_t>(got);
    }
    return call.finish();
}

std::int32_t SimTbsSeekByteSrc(SimHandle source, std::int32_t offset, std::uint32_t origin, std::uint32_t* position,
                               rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70f12, rc);
    Source* src = nullptr;
    // Origins 0 to 2 are accepted; the position written back is the one the source reports, which
    // can differ from the one asked for.
    if (call.handle(source, kSimKindByteSource, src) && call.output(position) &&
        call.require(origin <= 2, kSimBadOrigin, __LINE__)) {
        std::int32_t at = 0;
        if (call.run(src->seek(offset, static_cast<std::int32_t>(origin), at), __LINE__))
            *position = static_cast<std::uint32_t>(at);
    }
    return call.finish();
}

std::int32_t SimTbsQuerySrcLength(SimHandle source, std::uint32_t* length, std::uint32_t, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70f02, rc);
    Source* src = nullptr;
    if (call.handle(source, kSimKindByteSource, src) && call.output(length)) {
        *length = 0;
        std::int32_t here = 0, end = 0, back = 0;
        // The end position is the length. With 10 bytes and a reader at 4, this goes to 10, stores
        // it and returns to 4. The length stays set even if the way back fails.
        if (call.run(src->seek(0, kSeekCurrent, here), __LINE__) && call.run(src->seek(0, kSeekEnd, end), __LINE__)) {
            *length = static_cast<std::uint32_t>(end);
            call.run(src->seek(here, kSeekStart, back), __LINE__);
        }
    }
    return call.finish();
}

std::int32_t SimTbsCloneByteSrc(SimHandle source, SimHandle* clone, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70f0e, rc);
    Source* src = nullptr;
    if (call.handle(source, kSimKindByteSource, src) && call.output(clone)) {
        *clone = 0;
        ByteSrc* copy = src->clone();
        if (!copy) {
            call.run(makeError(kErrNoMemory, VEXA_UNIT, __LINE__), __LINE__);
        } else if (isError(copy->pendingError())) {
            const Error e = copy->pendingError();
            delete copy;
            // Only a source that has a Source side can be given a handle.
            call.run(e, __LINE__);
        } else if (Source* made = Source::of(copy)) {
            *clone = made->handle();
        } else {
            delete copy;   // a source the client cannot hold
            call.run(makeError(kErrBadValue, VEXA_UNIT, __LINE__), __LINE__);
        }
    }
    return call.finish();
}

std::int32_t SimTbsDuplicateByteSrc(SimHandle source, SimHandle* duplicate, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70f0c, rc);
    Source* src = nullptr;
    if (call.handle(source, kSimKindByteSource, src) && call.output(duplicate))
        *duplicate = 0;
    return call.finish();
}

std::int32_t SimTbsDestroySrc(SimHandle source, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70f00, rc);
    Export* src = nullptr;
    // Looks the object up as the general source kind and deletes it as an Export, so one call
    // serves sources of different kinds.
    if (call.handle(source, kSimKindSource, src))
        delete src;
    return call.finish();
}

} // extern "C"
