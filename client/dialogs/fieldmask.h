// client/dialogs/fieldmask.h — input masks of text fields and the quoted
// multi-value texts of the list editor: pure functions over texts.
//
// A mask: "#" a digit, "?" a letter, each optionally followed by a set in
// brackets ("#[0-5]", "?[AEIOU]") that replaces its test; any other character
// is a literal the text must hold at that place. Text position i is the i-th
// mask position outside the brackets.
#pragma once

#include <string>
#include <vector>

namespace cldlg {

struct MaskPosition {
    char kind = 0;        // '#', '?' or 0 for a literal
    char literal = 0;
    bool hasSet = false;
    std::string set;      // the set's text between the brackets
};

enum class MaskRefusal {
    kAccepted,
    kNotDigit,     // message 13605
    kNotLetter,    // message 13606
    kNotInSet,     // message 13607
    kLiteral,      // refused silently
    kNoPosition,   // beyond the mask: refused silently
};

std::vector<MaskPosition> parseMask(const std::string& mask);
// The mask without its bracketed sets: what an empty masked field shows.
std::string maskTemplate(const std::string& mask);
// Whether the template has a position to type into ("#" or "?").
bool templateHasPositions(const std::string& mask);
bool maskSetContains(const std::string& set, unsigned char c);
MaskRefusal checkMaskCharacter(const std::vector<MaskPosition>& mask, std::size_t position, unsigned char c);
// The first refusal of the whole text, checked character by character, and
// its position; kAccepted when the text passes (an empty mask passes all).
MaskRefusal checkMaskText(const std::string& mask, const std::string& text, std::size_t* position = nullptr);
// The nearest typing position ("#" or "?") from position p in a direction
// (+1 right, -1 left), turning round once at the end; -1 when none.
int maskCaretPosition(const std::vector<MaskPosition>& mask, int p, int direction);

// Multi-value texts: values joined by ", "; a value holding a comma or a
// double quote is quoted, its quotes doubled.
std::vector<std::string> splitMultiValue(const std::string& text);
std::string joinMultiValue(const std::vector<std::string>& values);

} // namespace cldlg
