// integration/cad/tests/fuzz/cadfuzz.h — one input through the readers of
// what the CAD integrations take from outside (see cad_fuzzer.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace cadfuzz {

// The first byte chooses the reader: 0 the hidden window's message, 1 the
// viewer's file names and request words, 2 the open dialog's
// multiple-selection buffer, 3 the editor module's settings file.
// Aborts when a reader breaks what it promises.
void oneInput(const std::uint8_t* data, std::size_t size);

} // namespace cadfuzz
