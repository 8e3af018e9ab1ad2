// imaging/raster/ptextprv.h — the PTOCA interpreter of a text's rendering:
// the reader that splits the text data into text runs and control
// sequences, the font selection, and the control-sequence handlers.
//
// A chain of control sequences starts with 2B D3; each sequence is its
// length (counting itself and the type), its function type and its
// parameters; an odd type chains another sequence, an even one ends the
// chain. Every other byte is text. Values in text units are converted to
// the grid (1440 per inch) by the text's two ratios before they are kept.
#pragma once

#include "imaging/foundation/vexaerr.h"

#include <cstdint>

namespace vexa {

class PText;
struct FontEntry;

// A malformed control sequence or an inconsistent stream, and a repeat
// string too short to hold its count.
constexpr std::uint16_t kErrBadSequence = 1344;
constexpr std::uint16_t kErrShortRepeat = 1345;

namespace PTextPrv {

constexpr std::uint16_t kReadBuffer = 1024;

// Kinds of the items the reader gives.
enum : int {
    kItemSequence = 0,
    kItemRun = 1,
};

// The default state, the drawing record and the text area.
Error prepare(PText& text);
void selectFont(PText& text);
void selectFontById(PText& text);
void applyFontEntry(PText& text, const FontEntry& entry);
// Reads and draws the whole text.
Error drawText(PText& text);
// The next item at the state's current item; length 0 at the end.
Error nextItem(PText& text, std::uint16_t& length, int& kind);
// Executes the control sequence at the current item.
Error dispatch(PText& text);

} // namespace PTextPrv

} // namespace vexa
