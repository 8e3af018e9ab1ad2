// core/util/safestring.cpp — bounded strings and case-insensitive comparison.

#include "core/util/safestring.h"

#include "core/util/memory.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kLargestSize = 2147483647;

bool acceptableSize(std::size_t size) { return size != 0 && size <= kLargestSize; }

// Copies at most limit characters of source into destination, which has room
// for capacity characters including the terminator (capacity >= 1).
HRESULT copyBounded(char* destination, std::size_t capacity, const char* source, std::size_t limit)
{
    if (!source)
        source = "";
    std::size_t i = 0;
    while (i + 1 < capacity && i < limit && source[i] != '\0') {
        destination[i] = source[i];
        ++i;
    }
    destination[i] = '\0';
    const bool sourceEnded = i == limit || source[i] == '\0';
    return sourceEnded ? S_OK : plat::STRSAFE_E_INSUFFICIENT_BUFFER;
}

unsigned char upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

} // namespace

HRESULT vyxutil_utlSafeStrcpy(char* destination, std::size_t size, const char* source)
{
    if (!destination || !acceptableSize(size))
        return E_INVALIDARG;
    return copyBounded(destination, size, source, kLargestSize);
}

HRESULT vyxutil_utlSafeStrncpy(char* destination, std::size_t size, const char* source, std::size_t n)
{
    if (!destination || !acceptableSize(size) || n > kLargestSize)
        return E_INVALIDARG;
    return copyBounded(destination, size, source, n);
}

HRESULT vyxutil_utlSafeStrcat(char* destination, std::size_t size, const char* source)
{
    if (!destination || !acceptableSize(size))
        return E_INVALIDARG;
    const void* end = std::memchr(destination, '\0', size);
    if (!end)
        return E_INVALIDARG;
    const std::size_t length = static_cast<const char*>(end) - destination;
    return copyBounded(destination + length, size - length, source, kLargestSize);
}

HRESULT vyxutil_utlSafeVSNPrintf(char* destination, std::size_t size, const char* format, va_list arguments)
{
    if (!destination || !acceptableSize(size))
        return E_INVALIDARG;
    if (!format)
        format = "";
    const int produced = std::vsnprintf(destination, size, format, arguments);
    if (produced < 0 || static_cast<std::size_t>(produced) > size - 1) {
        destination[size - 1] = '\0';
        return plat::STRSAFE_E_INSUFFICIENT_BUFFER;
    }
    return S_OK;
}

HRESULT vyxutil_utlSafeSNPrintf(char* destination, std::size_t size, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    HRESULT hr = vyxutil_utlSafeVSNPrintf(destination, size, format, arguments);
    va_end(arguments);
    return hr;
}

int vyxutil_utlStrnicmp(const char* a, const char* b, std::size_t n)
{
    const auto* x = reinterpret_cast<const unsigned char*>(a ? a : "");
    const auto* y = reinterpret_cast<const unsigned char*>(b ? b : "");
    for (std::size_t i = 0; i < n; ++i) {
        const int d = upper(x[i]) - upper(y[i]);
        if (d != 0 || x[i] == '\0')
            return d;
    }
    return 0;
}

int vyxutil_utlStricmp(const char* a, const char* b) { return vyxutil_utlStrnicmp(a, b, SIZE_MAX); }

HRESULT vyxutil_utlStrdup(char** copy, const char* text)
{
    if (!copy)
        return E_FAIL;
    *copy = nullptr;
    if (!text)
        return E_FAIL;
    const std::size_t length = std::strlen(text);
    if (length >= kLargestSize)
        return E_FAIL;
    void* block = nullptr;
    HRESULT hr = vyxutil_utlMemAlloc(&block, static_cast<DWORD>(length + 1), 1, 1);
    if (FAILED(hr))
        return hr;
    std::memcpy(block, text, length + 1);
    *copy = static_cast<char*>(block);
    return S_OK;
}
