// viewer/overlays/lumouecp/lumouecp.cpp — code pages through glibc's iconv.
#include "viewer/overlays/lumouecp/lumouecp.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <string>

namespace {

// Turns code page numbers into iconv names and converts one string between two of them, with the
// code page of stored text given by a call of its own. No state outlives a call.
constexpr std::uint16_t kStoreCodePage = 850;
constexpr std::uint16_t kUtf8 = 65001;

std::string iconvName(std::uint16_t codePage)
{
    if (codePage == kUtf8)
        return "UTF-8";
    return "CP" + std::to_string(codePage);
}

} // namespace

std::uint16_t CpConvertStoreCP() { return kStoreCodePage; }

std::int32_t CpConvertString(std::uint16_t sourceCodePage, const char* source, std::uint16_t targetCodePage,
                             std::int32_t sourceLength, char* target, std::int32_t targetSize,
                             std::int32_t* targetLength)
{
    if (!source || !target || targetSize <= 0 || sourceLength < 1)
        return 0;
    // Emptied before iconv opens, so an unknown code page too leaves an empty string and length 0.
    target[0] = 0;
    if (targetLength)
        *targetLength = 0;
    // The length counts the terminator; a string ends at its first 0 byte.
    std::size_t inLeft = strnlen(source, std::size_t(sourceLength - 1));
    const iconv_t cd = ::iconv_open(iconvName(targetCodePage).c_str(), iconvName(sourceCodePage).c_str());
    if (cd == iconv_t(-1))
        return 0;
    char* in = const_cast<char*>(source);
    char* out = target;
    std::size_t outLeft = std::size_t(targetSize) - 1;   // room for the terminator
    // The second call, without input, lets iconv write out what it still holds back, such as a
    // closing shift sequence.
    bool ok = ::iconv(cd, &in, &inLeft, &out, &outLeft) != std::size_t(-1) &&
              ::iconv(cd, nullptr, nullptr, &out, &outLeft) != std::size_t(-1);
    ::iconv_close(cd);
    if (!ok) {
        target[0] = 0;
        return 0;
    }
    *out = 0;
    // With three converted bytes this is 4.
    if (targetLength)
        *targetLength = std::int32_t(out - target) + 1;
    return 1;
}
