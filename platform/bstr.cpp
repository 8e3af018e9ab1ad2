// platform/bstr.cpp — BSTR allocation.
//
// One block holds the 32-bit byte length, the text (an odd length padded
// with a zero byte) and a two-byte NUL; the
// BSTR points just past the length. Freeing hands the block start back to
// the allocator, so a BSTR freed twice or a pointer that never was a BSTR is
// caught by the memory checkers rather than passing silently.

#include "platform/bstr.h"

#include <cstdlib>
#include <cstring>

namespace plat {
namespace {

constexpr std::size_t kPrefixBytes = sizeof(DWORD);
constexpr std::size_t kTerminatorBytes = sizeof(OLECHAR);

char* blockOf(BSTR text) { return reinterpret_cast<char*>(text) - kPrefixBytes; }

// A zeroed BSTR of `bytes` bytes; null when out of memory or too long. An
// odd length gets one more zero byte before the NUL, so that the text read
// a character at a time, as a name handed to GetIDsOfNames is, ends on a
// whole zero character inside the block: with the NUL alone straddling the
// last character, such a reader ran a byte past the block.
BSTR allocate(std::size_t bytes)
{
    if (bytes > kBstrMaxBytes)
        return nullptr;
    const std::size_t padding = bytes % sizeof(OLECHAR);
    char* block = static_cast<char*>(std::calloc(1, kPrefixBytes + bytes + padding + kTerminatorBytes));
    if (block == nullptr)
        return nullptr;
    const DWORD length = static_cast<DWORD>(bytes);
    std::memcpy(block, &length, sizeof length);
    return reinterpret_cast<BSTR>(block + kPrefixBytes);
}

} // namespace

BSTR SysAllocString(const OLECHAR* text) noexcept
{
    if (text == nullptr)
        return nullptr;
    std::size_t length = 0;
    while (text[length] != 0) {
        if (++length > kBstrMaxBytes / sizeof(OLECHAR))
            return nullptr;
    }
    return SysAllocStringLen(text, static_cast<UINT>(length));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) noexcept
{
    BSTR s = allocate(static_cast<std::size_t>(length) * sizeof(OLECHAR));
    if (s != nullptr && text != nullptr && length > 0)
        std::memcpy(s, text, static_cast<std::size_t>(length) * sizeof(OLECHAR));
    return s;
}

BSTR SysAllocStringByteLen(const char* bytes, UINT length) noexcept
{
    BSTR s = allocate(length);
    if (s != nullptr && bytes != nullptr && length > 0)
        std::memcpy(s, bytes, length);
    return s;
}

void SysFreeString(BSTR text) noexcept
{
    if (text != nullptr)
        std::free(blockOf(text));
}

UINT SysStringByteLen(BSTR text) noexcept
{
    if (text == nullptr)
        return 0;
    DWORD length;
    std::memcpy(&length, blockOf(text), sizeof length);
    return length;
}

UINT SysStringLen(BSTR text) noexcept { return SysStringByteLen(text) / sizeof(OLECHAR); }

BSTR bstrFromUtf8(std::string_view utf8) noexcept
{
    const std::size_t units = utf16LengthOf(utf8);
    if (units > kBstrMaxBytes / sizeof(OLECHAR))
        return nullptr;
    BSTR s = SysAllocStringLen(nullptr, static_cast<UINT>(units));
    if (s != nullptr)
        utf8ToUtf16(s, units, utf8);
    return s;
}

HRESULT bstrToUtf8(char* out, std::size_t size, BSTR text) noexcept
{
    if (out == nullptr || size == 0)
        return E_INVALIDARG;
    const std::u16string_view view = bstrView(text);
    const std::size_t written = utf16ToUtf8(out, size - 1, view);
    out[written] = '\0';
    return written == utf8LengthOf(view) ? S_OK : STRSAFE_E_INSUFFICIENT_BUFFER;
}

} // namespace plat
