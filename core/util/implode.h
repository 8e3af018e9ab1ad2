// core/util/implode.h — the compression kit: implode and explode streams.
//
// The stream is the one of the PKWARE Data Compression Library: two header
// bytes (literal mode, dictionary size in bits) and then an LSB-first bit
// stream of literals and length/distance pairs under the library's fixed
// codes, closed by the end-of-stream length. Object variants, the product
// archive and ZIP entries (method 10) all carry such streams, so the calls
// below keep the library's interface: data come in through a read routine and
// go out through a write routine, and all working state lives in a work buffer
// the caller provides, so nothing is allocated inside.
#pragma once

#include "platform/export.h"
#include "platform/types.h"

namespace dcl {

// Hands out up to *size bytes into buffer; returns how many it delivered, 0 at
// the end of the input. It must never deliver more than *size.
using ReadRoutine = plat::UINT (*)(char* buffer, plat::UINT* size, void* param);
// Takes all *size bytes of buffer.
using WriteRoutine = void (*)(char* buffer, plat::UINT* size, void* param);

// Literal modes (the first header byte).
inline constexpr plat::UINT kBinary = 0;
inline constexpr plat::UINT kAscii = 1;

// Dictionary sizes a stream may use; implode writes kDictionary4096 only.
inline constexpr plat::UINT kDictionary1024 = 1024;
inline constexpr plat::UINT kDictionary2048 = 2048;
inline constexpr plat::UINT kDictionary4096 = 4096;

// The least work buffer sizes. Callers may pass larger buffers; contents on
// entry do not matter.
inline constexpr plat::UINT kImplodeWorkSize = 36312;
inline constexpr plat::UINT kExplodeWorkSize = 12596;

// Results.
inline constexpr plat::UINT kOk = 0;
inline constexpr plat::UINT kInvalidDictSize = 1;   // not a dictionary size this side supports
inline constexpr plat::UINT kInvalidMode = 2;       // not a literal mode this side supports
inline constexpr plat::UINT kBadData = 3;           // damaged or truncated stream
inline constexpr plat::UINT kAbort = 4;             // null argument, or a read routine that over-delivered

// Compresses everything the read routine delivers. Supports *type == kBinary
// with *dictSize == kDictionary4096, the only form the suite writes.
QAN_EXPORT plat::UINT implode(ReadRoutine read, WriteRoutine write, char* work, void* param,
                              plat::UINT* type, plat::UINT* dictSize) noexcept;
// The same stream, byte for byte, found faster where the input is records
// (fields of fixed width, mostly runs of zeros) and slower where it is not
// (text, executables): for the compressed forms of records and lists.
QAN_EXPORT plat::UINT implodeRecords(ReadRoutine read, WriteRoutine write, char* work, void* param,
                                     plat::UINT* type, plat::UINT* dictSize) noexcept;

// Expands one stream of either literal mode and any of the three dictionary
// sizes. Input after the end-of-stream code is ignored. On failure, what was
// written so far is what the stream held up to the fault.
QAN_EXPORT plat::UINT explode(ReadRoutine read, WriteRoutine write, char* work, void* param) noexcept;

} // namespace dcl
