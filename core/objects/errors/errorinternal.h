// core/objects/errors/errorinternal.h — what the error units of QanObj share. Not
// offered to other modules.
#pragma once

#include "platform/types.h"

#include <string>

namespace qanobj {

// The product message of a code (the string of its low 16 bits in the
// messages language library), or the general failure's text when the code
// has none; empty when neither can be loaded. At most maxLength bytes, cut
// between whole characters.
std::string productMessage(HRESULT code, std::size_t maxLength);

// What a message shows in place of an insert that came empty, so that it
// says something is missing instead of leaving a gap.
inline constexpr std::size_t kMissingInsertMax = 64;
std::string missingInsertText();

// Whether path names an existing file (not a folder).
bool fileExists(const char* path) noexcept;

// Runs body; an exception (out of memory) becomes E_OUTOFMEMORY, as none may
// leave an exported function.
template <class Body>
HRESULT guarded(Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

} // namespace qanobj
