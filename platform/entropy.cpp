// platform/entropy.cpp — unpredictable bytes from the operating system.

#include "platform/entropy.h"

#include <cerrno>
#include <sys/random.h>

namespace plat {

// Asks getrandom until the buffer is full, since one call may deliver only part: of 300 bytes
// wanted and 256 got, the next round asks for 44.
bool fillRandomBytes(void* buffer, std::size_t size) noexcept
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = getrandom(bytes + filled, size - filled, 0);
        if (got < 0) {
            // A signal arrived before any byte was delivered; the same request is made again.
            if (errno == EINTR)
                continue;
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace plat
