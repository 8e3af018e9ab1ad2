// imaging/datastreams/cptables.h — the graphic character set (GCSGID) that
// goes with a code page (CPGID) where a document names one but not the
// other. Whether a code page is of the ASCII family is IsKnownCodePage
// (imaging/api/codepage.h).
#pragma once

#include <cstdint>

namespace vexa {

std::uint16_t CharacterSetOfCodePage(std::uint16_t codePage);

} // namespace vexa
