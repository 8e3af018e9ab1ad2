// platform/spooler/printformat.cpp — the type of a print file from its first
// bytes.

#include "platform/spooler/printformat.h"

#include "platform/utf8check.h"

#include <cstring>
#include <string_view>

namespace plat::printformat {
namespace {

// The longest UTF-8 sequence, and so the most a cut can leave of one.
constexpr std::size_t kLongestSequence = 4;

// True when tail is the start of a well-formed sequence that the block's end
// cut short. Only the second byte of a sequence is narrower than 80-BF (after
// E0, ED, F0 and F4), so one of the two ends of that range completes any
// well-formed start.
bool cutSequence(std::string_view tail)
{
    if (tail.empty() || tail.size() >= kLongestSequence)
        return false;
    for (const char fill : {'\x80', '\xbf'})
        for (std::size_t missing = 1; missing + tail.size() <= kLongestSequence; ++missing) {
            std::string whole(tail);
            whole.append(missing, fill);
            if (plat::firstMalformedUtf8(whole) == std::string_view::npos)
                return true;
        }
    return false;
}

bool layoutOrPrintable(unsigned char c)
{
    if (c >= 0x80)
        return true;
    return (c >= 0x20 && c != 0x7f) || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

} // namespace

bool looksLikeText(const unsigned char* bytes, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        if (!layoutOrPrintable(bytes[i]))
            return false;
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    const std::size_t bad = plat::firstMalformedUtf8(text);
    return bad == std::string_view::npos || (size - bad < kLongestSequence && cutSequence(text.substr(bad)));
}

std::string knownFormat(const unsigned char* bytes, std::size_t size)
{
    const auto starts = [&](const char* magic, std::size_t length) {
        return size >= length && std::memcmp(bytes, magic, length) == 0;
    };
    if (starts("%PDF-", 5))
        return "application/pdf";
    if (starts("%!PS", 4))
        return "application/postscript";
    if (starts("\x89PNG\r\n\x1a\n", 8))
        return "image/png";
    if (starts("\xff\xd8\xff", 3))
        return "image/jpeg";
    if (starts("GIF87a", 6) || starts("GIF89a", 6))
        return "image/gif";
    if (starts("II*\0", 4) || starts("MM\0*", 4))
        return "image/tiff";
    if (size > 0 && looksLikeText(bytes, size))
        return "text/plain";
    return {};
}

} // namespace plat::printformat
