// core/util/encryption.h — encrypted strings: passwords and similar values
// kept in library records, INI files and the registry.
//
// Binary form of a plaintext of n bytes (n + 8 bytes in all):
//   offset 0  8 bytes  a random salt, RC4-encrypted with key 1
//   offset 8  n bytes  the plaintext, RC4-encrypted with key 2
// Key 1 comes from the caller's key bytes, key 2 from the eight salt bytes,
// each as MD5 of the bytes turned into a 40-bit RC4 key (platform/crypto.h).
// There is no integrity check: a wrong key decrypts to wrong bytes.
//
// Text form: every byte of the binary form as two lower-case hex digits,
// then a terminator, 2 × (n + 8) + 1 characters; read in either case.
//
// Default key: used when a caller gives no key (a null key). It is a setting
// of the deployment, the environment variable QAN_ENCRYPTION_KEY holding the
// 16 key bytes as 32 hex digits; unset, the library's own default applies.
// Every installation that shares records must use the same key. A setting
// that is not 32 hex digits makes the default-key calls fail rather than
// encrypt under some other key.
//
// Callers' inputs are never changed. Calls are serialised by one lock for
// the whole process.
#pragma once

#include "platform/export.h"
#include "platform/types.h"

// Bytes the salt adds in front of the plaintext.
inline constexpr DWORD kEncryptionSaltSize = 8;

// Encrypts (encrypt non-zero) or decrypts input into output. *length is the
// output's capacity on entry and the bytes written on success. With a null
// output, or a capacity below what is needed (input length + 8 to encrypt,
// input length − 8 to decrypt), *length is set to the bytes needed and the
// result is E_FAIL. A null length, a null input or key with a non-zero
// length, and a decryption input shorter than the salt give E_FAIL with
// *length left alone. A failing provider call gives its error code.
QAN_EXPORT_C HRESULT vyxutil_utlEncryptBuffer(BYTE* output, DWORD* length, const void* input, DWORD inputLength,
                                              const void* key, DWORD keyLength, BOOL encrypt);

// Encrypts the input and writes the text form into output, whose whole size
// is *size. 1 on success; 0 for a null argument or a failure. The output is
// cleared first. When it is too small, *size is set to the characters needed,
// terminator included, and the result is 0. A null key means the default key.
QAN_EXPORT_C BOOL vyxutil_utlStringEncrypt(char* output, DWORD* size, const void* input, DWORD inputLength,
                                           const void* key, DWORD keyLength);

// Decrypts a text form into output, whose whole size is *size; on success
// *size is the plaintext length and the rest of the output is zero. 1 on
// success; 0 for a null argument, an empty text, a pair that is not two hex
// digits, a text of fewer than 16 digits or an output too small for the
// plaintext (*size is then left alone). The output is cleared first. A null
// key means the default key. An odd last digit is ignored.
QAN_EXPORT_C BOOL vyxutil_utlStringDecrypt(void* output, DWORD* size, const char* text, const void* key,
                                           DWORD keyLength);
