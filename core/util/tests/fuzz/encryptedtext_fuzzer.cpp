// encryptedtext_fuzzer — libFuzzer's entry over the reader of the encrypted
// password texts that sessions, library records and configurations carry in
// from outside (vyxutil_utlStringDecrypt), with the default key in a data
// home of the program's own. The first byte sizes the output as callers do
// (0 to 255 bytes, in a buffer of exactly that size); the rest is the text.
// The program stops on a plaintext longer than its output, bytes left after
// it, or one that does not come back through an encryption and decryption.

#include "core/util/encryption.h"
#include "tests/support/fuzz_folder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    static const qantest::FuzzFolder work("encryptedtext_fuzzer");
    static const bool ready = [] { return setenv("QAN_HOME", work.path.c_str(), 1) == 0; }();
    (void)ready;
    const DWORD capacity = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);   // cut at a NUL, as read
    auto output = std::make_unique<std::uint8_t[]>(capacity ? capacity : 1);
    DWORD length = capacity;
    if (!vyxutil_utlStringDecrypt(output.get(), &length, text.c_str(), nullptr, 0))
        return 0;
    if (length > capacity)
        std::abort();
    for (DWORD i = length; i < capacity; ++i)
        if (output[i] != 0)
            std::abort();
    char again[1024] = {};
    DWORD againSize = sizeof again;
    if (!vyxutil_utlStringEncrypt(again, &againSize, output.get(), length, nullptr, 0))
        return 0;   // a plaintext too long for the text buffer
    std::uint8_t back[256] = {};
    DWORD backLength = sizeof back;
    if (!vyxutil_utlStringDecrypt(back, &backLength, again, nullptr, 0) || backLength != length ||
        std::memcmp(back, output.get(), length) != 0)
        std::abort();
    return 0;
}
