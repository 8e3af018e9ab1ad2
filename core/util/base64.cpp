// core/util/base64.cpp — base64 of buffers, files and byte arrays, and the
// records-management token.

#include "core/util/base64.h"

#include "core/util/memory.h"
#include "platform/base64.h"
#include "platform/bstr.h"
#include "platform/bytearray.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/tracelog.h"
#include "platform/winerror.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Blocks of the file conversions: multiples of 3 and 4, so that converting
// block by block gives the conversion of the whole file.
constexpr DWORD kPlainBlock = 3072;
constexpr DWORD kEncodedBlock = 4096;
static_assert(kPlainBlock % 3 == 0 && kEncodedBlock % 4 == 0 && kPlainBlock / 3 * 4 == kEncodedBlock);

// The token's text limit (bytes of UTF-8, the ANSI code page here).
constexpr std::size_t kTokenTextMax = 256;
// The records-management server's mask, a deployment setting. Unset, no mask.
constexpr const char* kTokenMaskSetting = "QAN_OSTRA_TOKEN_MASK";
constexpr std::array<BYTE, 3> kDefaultTokenMask = {0x00, 0x00, 0x00};

QanTraceLog& base64Trace() noexcept
{
    static QanTraceLog* log = new QanTraceLog("QanTraceLog");   // kept for the life of the process
    return *log;
}

void encode(char* out, const BYTE* in, DWORD n) noexcept { plat::base64EncodeTo(out, in, n); }

// Decodes text; false (nothing written) for text that is not base64.
// *written counts the bytes stored. reverse: null for the standard alphabet.
bool decode(BYTE* out, DWORD* written, const char* in, DWORD n, const BYTE* reverse) noexcept
{
    std::size_t made = 0;
    bool ok = false;
    try {
        ok = plat::base64DecodeTo(out, &made, in, n, reverse);
    } catch (...) {
        ok = false;   // no memory for the checked copy
    }
    *written = ok ? static_cast<DWORD>(made) : 0;
    return ok;
}

// The mask from the setting: six hex digits; nothing when it is malformed.
bool tokenMask(std::array<BYTE, 3>& mask)
{
    const auto setting = plat::environmentVariable(kTokenMaskSetting);
    if (!setting || setting->empty()) {
        mask = kDefaultTokenMask;
        return true;
    }
    if (setting->size() != 6)
        return false;
    for (std::size_t i = 0; i < 3; ++i) {
        unsigned value = 0;
        for (std::size_t k = 0; k < 2; ++k) {
            const char c = (*setting)[2 * i + k];
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            if (digit < 0)
                return false;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        mask[i] = static_cast<BYTE>(value);
    }
    return true;
}

enum class Direction { kEncode, kDecode };

DWORD convertFile(const char* function, Direction direction, const char* destination, const char* source)
{
    plat::TraceScope scope(base64Trace(), function);
    const bool encoding = direction == Direction::kEncode;
    const DWORD inBlock = encoding ? kPlainBlock : kEncodedBlock;
    const DWORD outBlock = encoding ? kEncodedBlock : kPlainBlock;
    UtlMemBlock in(inBlock), out(outBlock);
    if (FAILED(in.result()) || FAILED(out.result())) {
        const HRESULT hr = FAILED(in.result()) ? in.result() : out.result();
        plat::tracef(base64Trace(), plat::kTraceDetail, "iStatus:%d", hr);
        return static_cast<DWORD>(hr);
    }
    if (!destination || !source)
        return plat::ERROR_INVALID_PARAMETER;

    plat::File from, to;
    DWORD status = from.open(source, plat::File::kRead, plat::File::kShareNone, plat::File::Disposition::kOpenExisting);
    if (status != 0) {
        plat::tracef(base64Trace(), plat::kTraceError, "Invalid file handle for %s file, filename: %s",
                     encoding ? "input" : "encoded", source);
    } else {
        status = to.open(destination, plat::File::kWrite, plat::File::kShareNone,
                         plat::File::Disposition::kCreateAlways);
        if (status != 0)
            plat::tracef(base64Trace(), plat::kTraceError, "Invalid file handle for %s file, filename: %s",
                         encoding ? "encoded" : "output", destination);
    }
    bool madeDestination = status == 0;
    while (status == 0) {
        std::size_t got = 0;
        status = from.read(in.as<char>(), inBlock, &got);
        if (status != 0 || got == 0)
            break;
        DWORD produced = 0;
        if (encoding) {
            encode(out.as<char>(), in.as<BYTE>(), static_cast<DWORD>(got));
            produced = vyxutilBase64EncodedLength(static_cast<DWORD>(got));
        } else if (!decode(out.as<BYTE>(), &produced, in.as<char>(), static_cast<DWORD>(got), nullptr)) {
            status = plat::ERROR_INVALID_DATA;
            break;
        }
        status = to.write(out.as<char>(), produced);
    }
    if (status == 0) {
        FILETIME lastWrite{};
        if (from.times(nullptr, nullptr, &lastWrite) == 0)
            to.setTimes(nullptr, nullptr, &lastWrite);
    }
    to.close();
    from.close();
    if (status != 0 && madeDestination)
        plat::deleteFile(destination);   // no half-converted file stays behind
    plat::tracef(base64Trace(), plat::kTraceDetail, "iStatus:%d", static_cast<int>(status));
    return status;
}

} // namespace

HRESULT vyxutil_base64EncodeBuffer(char* output, DWORD* outputLength, const BYTE* input, DWORD inputLength)
{
    if (!output || !outputLength || (!input && inputLength))
        return E_POINTER;
    encode(output, input, inputLength);
    *outputLength = vyxutilBase64EncodedLength(inputLength);
    return S_OK;
}

HRESULT vyxutil_base64DecodeBuffer(BYTE* output, DWORD* outputLength, const char* input, DWORD inputLength,
                                   const BYTE* reverse)
{
    if (!output || !outputLength || (!input && inputLength))
        return E_POINTER;
    return decode(output, outputLength, input, inputLength, reverse) ? S_OK
                                                                                                  : E_INVALIDARG;
}

DWORD vyxutil_base64EncodeFile(const char* destination, const char* source)
{
    try {
        return convertFile("vyxutil_base64EncodeFile", Direction::kEncode, destination, source);
    } catch (...) {
        return plat::ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD vyxutil_base64DecodeFile(const char* destination, const char* source)
{
    try {
        return convertFile("vyxutil_base64DecodeFile", Direction::kDecode, destination, source);
    } catch (...) {
        return plat::ERROR_NOT_ENOUGH_MEMORY;
    }
}

HRESULT vyxutil_base64EncodeVariantSafearray(plat::VARIANT* value)
{
    plat::TraceScope scope(base64Trace(), "vyxutil_base64EncodeVariantSafearray");
    HRESULT hr = E_FAIL;
    if (plat::isNonEmptyByteArray(value)) {
        const auto bytes = plat::bytesOf(value);
        const std::size_t length = (bytes.size() + 2) / 3 * 4;
        UtlMemBlock text(static_cast<DWORD>(std::min<std::size_t>(length + 1, plat::kBstrMaxBytes)));
        if (length < plat::kBstrMaxBytes && SUCCEEDED(text.result())) {
            encode(text.as<char>(), bytes.data(), static_cast<DWORD>(bytes.size()));
            if (BSTR encoded = plat::bstrFromUtf8(std::string_view(text.as<char>(), length))) {
                plat::VariantClear(value);
                value->vt = plat::VT_BSTR;
                value->bstrVal = encoded;
                hr = S_OK;
            }
        }
    }
    plat::tracef(base64Trace(), plat::kTraceDetail, "Returned: %d", hr);
    return hr;
}

HRESULT vyxutil_base64DecodeVariantSafearray(plat::VARIANT* value)
{
    plat::TraceScope scope(base64Trace(), "vyxutil_base64DecodeVariantSafearray");
    HRESULT hr = E_FAIL;
    if (value && value->vt == plat::VT_BSTR && plat::SysStringLen(value->bstrVal) > 0) {
        try {
            const std::string text = plat::bstrToUtf8(value->bstrVal);
            std::vector<BYTE> bytes(text.size() / 4 * 3 + 3);
            DWORD written = 0;
            if (text.size() <= 0xFFFFFFFFu &&
                decode(bytes.data(), &written, text.data(), static_cast<DWORD>(text.size()), nullptr)) {
                plat::VariantClear(value);
                hr = plat::replaceWithByteArray(value, bytes.data(), written);
                if (FAILED(hr))
                    hr = E_OUTOFMEMORY;
            }
        } catch (...) {
            hr = E_FAIL;
        }
    }
    plat::tracef(base64Trace(), plat::kTraceDetail, "Returned: %d", hr);
    return hr;
}

HRESULT vyxutil_base64AllocateAndEncodeOstraToken(char** token, DWORD* tokenLength, const char* text)
{
    plat::TraceScope scope(base64Trace(), "vyxutil_base64AllocateAndEncodeOstraToken");
    HRESULT hr = E_FAIL;
    std::array<BYTE, 3> mask{};
    if (token && tokenLength && text && std::strlen(text) <= kTokenTextMax && tokenMask(mask)) {
        const DWORD n = static_cast<DWORD>(std::strlen(text));
        BYTE scrambled[kTokenTextMax];
        for (DWORD i = 0; i < n; ++i)
            scrambled[i] = static_cast<BYTE>(static_cast<BYTE>(text[i]) ^ mask[i % 3]);
        UtlMemBlock out(vyxutilBase64EncodedLength(n) + 1);
        if (SUCCEEDED(out.result())) {
            encode(out.as<char>(), scrambled, n);
            out.as<char>()[vyxutilBase64EncodedLength(n)] = '\0';
            *token = static_cast<char*>(out.release());
            *tokenLength = vyxutilBase64EncodedLength(n);
            hr = S_OK;
        }
    }
    plat::tracef(base64Trace(), plat::kTraceDetail, "Returned: %d", hr);
    return hr;
}
