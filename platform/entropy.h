// platform/entropy.h — unpredictable bytes from the operating system.
#pragma once

#include "platform/export.h"

#include <cstddef>

namespace plat {

// Fills the buffer with random bytes fit for identifiers; false when the
// system could not supply them (the buffer is then of no use).
QAN_EXPORT bool fillRandomBytes(void* buffer, std::size_t size) noexcept;

} // namespace plat
