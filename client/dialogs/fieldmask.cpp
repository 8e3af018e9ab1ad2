// client/dialogs/fieldmask.cpp — input masks and multi-value texts.

#include "client/dialogs/fieldmask.h"

#include "client/dialogs/dlginternal.h"

#include <cctype>

namespace cldlg {

// Makes one entry for each mask character outside the brackets, so an index into the result is
// also an index into the text. "#[0-5]-?" gives three: a digit place with the set "0-5", the
// literal '-' and a letter place.
std::vector<MaskPosition> parseMask(const std::string& mask)
{
    std::vector<MaskPosition> positions;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        MaskPosition p;
        const char c = mask[i];
        if (c == '#' || c == '?') {
            p.kind = c;
            // A '[' opens a set only straight after '#' or '?', and only if a ']' follows;
            // otherwise it becomes a literal of its own.
            if (i + 1 < mask.size() && mask[i + 1] == '[') {
                const std::size_t close = mask.find(']', i + 2);
                if (close != std::string::npos) {
                    // Kept apart from the set's text because "#[]" has an empty set, which accepts
                    // no character, while a plain "#" accepts digits.
                    p.hasSet = true;
                    p.set = mask.substr(i + 2, close - i - 2);
                    // Stops on the ']' itself; the loop's own step then moves past it.
                    i = close;
                }
            }
        } else {
            p.literal = c;
        }
        positions.push_back(p);
    }
    return positions;
}

std::string maskTemplate(const std::string& mask)
{
    std::string out;
    for (const MaskPosition& p : parseMask(mask))
        out += p.kind ? p.kind : p.literal;
    return out;
}

bool templateHasPositions(const std::string& mask)
{
    for (const MaskPosition& p : parseMask(mask))
        if (p.kind)
            return true;
    return false;
}

bool maskSetContains(const std::string& set, unsigned char c)
{
    // In "A-CX" the first round tests A to C and skips to 'X'. In "a-c-e" the second '-' stands
    // for itself, as the range before it has used up the 'c'.
    for (std::size_t i = 0; i < set.size(); ++i) {
        // Compared unsigned, so that bytes from 0x80 up sort above the ASCII characters and not as
        // negative values.
        const unsigned char a = static_cast<unsigned char>(set[i]);
        // A '-' between two characters makes a range, in either order; at the
        // start or the end it stands for itself.
        if (i + 2 < set.size() && set[i + 1] == '-') {
            const unsigned char b = static_cast<unsigned char>(set[i + 2]);
            const unsigned char low = a < b ? a : b;
            const unsigned char high = a < b ? b : a;
            if (c >= low && c <= high)
                return true;
            i += 2;
            continue;
        }
        if (c == a)
            return true;
    }
    return false;
}

MaskRefusal checkMaskCharacter(const std::vector<MaskPosition>& mask, std::size_t position, unsigned char c)
{
    if (position >= mask.size())
        return MaskRefusal::kNoPosition;
    const MaskPosition& p = mask[position];
    if (p.kind == 0)
        return c == static_cast<unsigned char>(p.literal) ? MaskRefusal::kAccepted : MaskRefusal::kLiteral;
    if (p.hasSet)
        return maskSetContains(p.set, c) ? MaskRefusal::kAccepted : MaskRefusal::kNotInSet;
    if (p.kind == '#')
        return std::isdigit(c) ? MaskRefusal::kAccepted : MaskRefusal::kNotDigit;
    // Bytes from 0x80 up count as letters whatever the locale's isalpha says.
    return (c >= 0x80 || std::isalpha(c)) ? MaskRefusal::kAccepted : MaskRefusal::kNotLetter;
}

// The loop runs over the text, not the mask, so a text shorter than its mask passes: "12"
// satisfies "####", while "12345" is refused at position 4.
MaskRefusal checkMaskText(const std::string& mask, const std::string& text, std::size_t* position)
{
    if (mask.empty())
        return MaskRefusal::kAccepted;
    const std::vector<MaskPosition> positions = parseMask(mask);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const MaskRefusal r = checkMaskCharacter(positions, i, static_cast<unsigned char>(text[i]));
        if (r != MaskRefusal::kAccepted) {
            // Written on a refusal only; after an accepted text the caller's variable keeps its
            // old value.
            if (position)
                *position = i;
            return r;
        }
    }
    return MaskRefusal::kAccepted;
}

// In "##-##" position 2 is a literal: going right gives 3, going left gives 1. The direction must
// be +1 or -1, since a step of 0 would never leave a literal.
int maskCaretPosition(const std::vector<MaskPosition>& mask, int p, int direction)
{
    const int n = static_cast<int>(mask.size());
    if (n == 0)
        return -1;
    // A place outside the mask moves to the nearer end and searches inwards, whatever direction
    // was asked for.
    if (p < 0) {
        p = 0;
        direction = 1;
    } else if (p >= n) {
        p = n - 1;
        direction = -1;
    }
    for (int turn = 0; turn < 2; ++turn, direction = -direction)
        for (int i = p; i >= 0 && i < n; i += direction)
            if (mask[static_cast<std::size_t>(i)].kind)
                return i;
    return -1;
}

// Reads back what joinMultiValue writes: a, "b,c", "d""e" becomes the three values a and b,c and
// d"e.
std::vector<std::string> splitMultiValue(const std::string& text)
{
    std::vector<std::string> values;
    std::size_t i = 0;
    while (i < text.size()) {
        // Blanks go first so that a quote after ", " is seen as an opening one; a quote later in
        // an unquoted value is an ordinary character.
        while (i < text.size() && text[i] == ' ')
            ++i;
        if (i >= text.size())
            break;
        std::string value;
        if (text[i] == '"') {
            // Runs to the next quote that is not doubled.
            ++i;
            // Without a closing quote the value runs to the end of the text.
            while (i < text.size()) {
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        value += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i++];
            }
            while (i < text.size() && (text[i] == ',' || text[i] == ' '))
                ++i;
        } else {
            const std::size_t comma = text.find(',', i);
            value = text.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
            i = comma == std::string::npos ? text.size() : comma + 1;
        }
        // Empty values are dropped, so "a,,b" yields two values and empty ones do not survive a
        // join and split.
        value = trimmed(value);
        if (!value.empty())
            values.push_back(value);
    }
    return values;
}

// The quoting lets splitMultiValue find the borders again: b,c is written "b,c" and d"e is written
// "d""e".
std::string joinMultiValue(const std::vector<std::string>& values)
{
    std::string out;
    for (const std::string& v : values) {
        if (!out.empty())
            out += ", ";
        if (v.find_first_of(",\"") == std::string::npos) {
            out += v;
            continue;
        }
        out += '"';
        for (char c : v) {
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

} // namespace cldlg
