// core/util/base64.h — base64 (standard alphabet and padding, no line breaks)
// of memory buffers, whole files and byte-array VARIANTs, and the token of the
// records-management server's request address.
//
// Decoding is strict: every character must belong to the alphabet, '=' may
// only pad the last group ("x=" or "=="), and the text must be whole groups
// of four. Anything else is refused rather than read as zeros.
#pragma once

#include "platform/export.h"
#include "platform/types.h"
#include "platform/variant.h"

// Characters written for n bytes: 4 × ceil(n ÷ 3).
inline constexpr DWORD vyxutilBase64EncodedLength(DWORD n) { return (n + 2) / 3 * 4; }

// A reverse table entry above 63 marks a character outside the alphabet.
inline constexpr BYTE VYXUTIL_BASE64_INVALID = 0xFF;

// Writes the encoded text of input (no terminator) and stores its length.
// 0; E_POINTER for a null output or length, or a null input of non-zero length.
QAN_EXPORT_C HRESULT vyxutil_base64EncodeBuffer(char* output, DWORD* outputLength, const BYTE* input,
                                                DWORD inputLength);
// Decodes input into output (room for 3 bytes per 4 characters) and stores
// the bytes written. reverse: 256 entries giving each character's 6-bit value
// (entries above 63 refuse the character), or null for the standard alphabet.
// 0; E_POINTER as above; E_INVALIDARG for a character outside the alphabet,
// misplaced padding or a partial final group, with *outputLength = 0.
QAN_EXPORT_C HRESULT vyxutil_base64DecodeBuffer(BYTE* output, DWORD* outputLength, const char* input,
                                                DWORD inputLength, const BYTE* reverse);

// Whole files; the destination gets the source's last-write time. 0, the
// allocator's code, the system error of a file that cannot be opened, read or
// written, or (decoding) ERROR_INVALID_DATA for text that is not base64, in
// which case the destination is removed.
QAN_EXPORT_C DWORD vyxutil_base64EncodeFile(const char* destination, const char* source);
QAN_EXPORT_C DWORD vyxutil_base64DecodeFile(const char* destination, const char* source);

// A non-empty byte array becomes a VT_BSTR of its encoded text, and a
// non-empty VT_BSTR of base64 becomes a byte array. E_FAIL (value unchanged)
// for anything else, text that is not base64, or a failed allocation;
// E_OUTOFMEMORY when the array cannot be made (the value is cleared then).
QAN_EXPORT_C HRESULT vyxutil_base64EncodeVariantSafearray(plat::VARIANT* value);
QAN_EXPORT_C HRESULT vyxutil_base64DecodeVariantSafearray(plat::VARIANT* value);

// The token of a text (at most 256 bytes): each byte combined with the token
// mask (byte i with mask byte i mod 3), then encoded, into a new terminated
// block freed with vyxutil_utlMemFree. The mask is the deployment's setting
// QAN_OSTRA_TOKEN_MASK (six hex digits). 0; E_FAIL for a null text or output,
// a longer text, a mask setting that is not six hex digits, or no memory.
QAN_EXPORT_C HRESULT vyxutil_base64AllocateAndEncodeOstraToken(char** token, DWORD* tokenLength, const char* text);
