// imaging/raster/ptextren.h — presentation text drawn into a 1-bit bitmap:
// the process-wide font settings, the bitmap of one rendering, the font of
// a text's current state, text runs with their code-page translation and
// spacing, and rules.
//
// Positions, sizes and increments are in the text's grid (1440 per inch);
// the context maps that grid onto the target bitmap. Every rendering runs
// under the process-wide text mutex, which the text object takes.
//
// Environment: "VEXADBCSFONT" names the face of double-byte text in the
// Chinese, Japanese and Korean languages (used when such a face can be made;
// at most 50 characters); "VEXACOURIERHEIGHT" the height factor of the
// fixed-pitch face (default 320, at least 110); "VEX_SVI" (set) chooses the
// proportional faces with measured widths and justified spaces; "VEX_EURO"
// (set) keeps the euro byte 0x80 of every run.
#pragma once

#include "imaging/foundation/vexaerr.h"

#include <cstdint>
#include <string>

namespace vexa {

class BedSem;
class PText;

namespace PTextRen {

// Keyboard (OEM) and ANSI code pages of this system.
constexpr std::uint32_t kKeyboardCodePage = 437;
constexpr std::uint32_t kAnsiCodePage = 1252;

// Prepares the process-wide state once; again after terminate.
Error initialize();
Error terminate();
bool initialized();
// The text mutex; null before initialize.
BedSem* textMutex();
// The face of double-byte text and the character set of every font.
std::string doubleByteFace();
std::int32_t characterSet();

Error beginBitmap(PText& text);
void endBitmap(PText& text);
Error getBits(PText& text, void* buffer, std::uint32_t bytes);
Error createFont(PText& text);
void applySpacing(PText& text);
// The run of count bytes at run, at the current position, which it advances.
Error drawRun(PText& text, const std::uint8_t* run, std::uint32_t count);
// A rule from start to end (grid pixels): a line when either coordinate is
// shared, else a bar.
void drawRule(PText& text, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);

} // namespace PTextRen

} // namespace vexa
