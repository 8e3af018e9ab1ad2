// platform/stream.h — byte streams between objects: ISequentialStream and
// IStream, in their slot order.
//
// Only reading and writing in sequence have meaning here; an object that
// offers no more answers the other members with E_NOTIMPL. Positions and
// sizes are 64-bit numbers; the statistics record is opaque to callers of
// this platform (no object fills it).
#pragma once

#include "platform/export.h"
#include "platform/guid.h"
#include "platform/types.h"
#include "platform/unknown.h"

#include <cstdint>

namespace plat {

struct STATSTG;

struct QAN_EXPORT ISequentialStream : IUnknown {
    // Reads up to size bytes; *done (may be null) says how many came. S_FALSE
    // at the end of the stream.
    virtual HRESULT Read(void* buffer, ULONG size, ULONG* done) = 0;
    // Writes the bytes; *done (may be null) says how many went.
    virtual HRESULT Write(const void* buffer, ULONG size, ULONG* done) = 0;

protected:
    ~ISequentialStream() = default;
};

struct QAN_EXPORT IStream : ISequentialStream {
    virtual HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* position) = 0;
    virtual HRESULT SetSize(std::uint64_t size) = 0;
    virtual HRESULT CopyTo(IStream* target, std::uint64_t size, std::uint64_t* read, std::uint64_t* written) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(std::uint64_t offset, std::uint64_t size, DWORD type) = 0;
    virtual HRESULT UnlockRegion(std::uint64_t offset, std::uint64_t size, DWORD type) = 0;
    virtual HRESULT Stat(STATSTG* statistics, DWORD flags) = 0;
    virtual HRESULT Clone(IStream** copy) = 0;

protected:
    ~IStream() = default;
};

inline constexpr IID IID_ISequentialStream = guidLiteral("{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");
inline constexpr IID IID_IStream = guidLiteral("{0000000C-0000-0000-C000-000000000046}");

} // namespace plat

using plat::ISequentialStream;
using plat::IStream;
