// integration/installer/tests/fuzz/installerfuzz.h — what the installer
// reads from outside, one input at a time: the version resource of a
// module made for Windows, the CAD program's start-up scripts and the
// installer's own command line.
#pragma once

#include <cstddef>
#include <cstdint>

namespace installerfuzz {

// The first byte chooses the reader (0 the version resource, 1 and 2 the
// start-up script by the "Acad.lsp" and "AcadDoc.lsp" rules, 3 the command
// line), modulo 4; the rest is its input. Aborts when a reader breaks what it promises.
void oneInput(const std::uint8_t* data, std::size_t size);

} // namespace installerfuzz
