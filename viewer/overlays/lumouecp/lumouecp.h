// viewer/overlays/lumouecp/lumouecp.h — the code-page converter the overlay
// library loads by path for the text of notes: the code page text is stored
// in, and the conversion of one string between two code pages.
#pragma once

#include "platform/export.h"

#include <cstdint>

extern "C" {

// The code page of the text the overlay file stores: 850.
QAN_EXPORT std::uint16_t CpConvertStoreCP();

// Converts sourceLength bytes (the terminator included) from one code page
// to another into a target of targetSize bytes, terminated; *targetLength
// receives the converted length with its terminator. 1 on success; 0 for a
// character the target code page lacks, an unknown code page or a target too
// small, with the target left empty.
QAN_EXPORT std::int32_t CpConvertString(std::uint16_t sourceCodePage, const char* source,
                                        std::uint16_t targetCodePage, std::int32_t sourceLength, char* target,
                                        std::int32_t targetSize, std::int32_t* targetLength);

} // extern "C"
