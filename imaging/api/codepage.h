// imaging/api/codepage.h — translation of single-byte text between code pages.
//
// The built-in code pages translate through a common repertoire of
// characters; other code pages go through the run time's code-set
// conversion, and failing that are treated as the base page of their family
// (437 for the ASCII-based ones, 500 for the others). Translations keep the
// length: one byte for one byte, in place.
#pragma once

#include "imaging/foundation/vexaerr.h"

#include <cstdint>

namespace vexa {

class Str;

namespace CodePage {

Error translate(std::uint32_t from, std::uint32_t to, char* buffer, std::uint16_t length);
Error translateStr(std::uint32_t from, std::uint32_t to, Str& text);

// Arabic text of code page 420 or 864 for code page 1256 or 720: each byte
// becomes the target's byte, and each lam-alef ligature two bytes. Returns 0
// when done or not needed (another target), -1 for another source, and -2
// when the expanded text does not fit in capacity bytes (the buffer is then
// unchanged). length is in and out.
int expandArabicLigatures(std::uint32_t from, std::uint32_t to, char* buffer, std::uint32_t capacity,
                          std::uint16_t& length);

// The code page a translation uses in place of the one asked for.
std::uint32_t alias(std::uint32_t codePage);
bool hasBuiltInTables(std::uint32_t codePage);

} // namespace CodePage

bool IsDoubleByteCodePage(std::uint32_t codePage);
bool IsMixedByteCodePage(std::uint32_t codePage);
// The ASCII-based code pages.
bool IsKnownCodePage(std::uint32_t codePage);
// The code page of the system keyboard; never fails.
void QueryKeyboardCodePage(std::uint32_t& codePage);

} // namespace vexa
