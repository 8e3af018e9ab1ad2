// imaging/raster/rasneg.cpp — the negation filter.

#include "imaging/raster/rasfilters.h"

#include <cstring>

namespace vexa {

namespace {

constexpr const char* kUnit = "rasneg";

void invertBytes(std::size_t count, std::uint8_t* buffer)
{
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        std::uint32_t word;
        std::memcpy(&word, buffer + i, 4);
        word = ~word;
        std::memcpy(buffer + i, &word, 4);
    }
    for (; i < count; ++i)
        buffer[i] = static_cast<std::uint8_t>(~buffer[i]);
}

} // namespace

Error RasNeg::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    Error chain = 0;
    if (VEXA_PASS(chain, RasFiltForward::readLines(buffer, count, delivered)))
        return chain;
    if (delivered > 0) {
        std::uint32_t bytes = 0;
        if (VEXA_PASS(chain, upstream_->getBytesPerLine(bytes)))
            return chain;
        invertBytes(std::size_t{delivered} * bytes, static_cast<std::uint8_t*>(buffer));
    }
    return chain;
}

} // namespace vexa
