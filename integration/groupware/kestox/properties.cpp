// integration/groupware/kestox/properties.cpp — the control's properties
// written as and read from a property bag's text.

#include "integration/groupware/kestox/properties.h"

#include <charconv>

namespace kestox {
namespace {

// Turns a ControlProperties into lines of text and back. The writer puts its lines out in a fixed
// order and replaces line breaks inside texts with spaces, since a break would start a new line
// for the reader. The reader splits the text into lines, hands numbers to number() and the font to
// readFont(), and works on a copy, so the caller's object changes only once the whole text has
// been accepted.
constexpr std::size_t kMostText = 4096;
constexpr std::size_t kMostFace = 31;
constexpr int kMostFontHeight = 1000, kLeastWeight = 1, kMostWeight = 1000;

// Succeeds only when the parse uses up the whole text: "12" gives 12, while "12x", " 12", an empty
// text and a value out of range for T all fail.
template <class T>
bool number(std::string_view text, T* out)
{
    const auto r = std::from_chars(text.data(), text.data() + text.size(), *out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// "height,weight,face": a height within ±1000 pixels, a weight 1 to 1000, a
// face of at most 31 characters (an empty one: the default face).
bool readFont(std::string_view value, ControlFontSpec* out)
{
    // Only the first two commas divide the value, so a face may hold commas itself: "-12,700,A,B"
    // gives -12, 700 and "A,B".
    const std::size_t first = value.find(','), second = first == std::string_view::npos ? first : value.find(',', first + 1);
    if (second == std::string_view::npos)
        return false;
    ControlFontSpec f;
    if (!number(value.substr(0, first), &f.height) || !number(value.substr(first + 1, second - first - 1), &f.weight) ||
        f.height < -kMostFontHeight || f.height > kMostFontHeight || f.weight < kLeastWeight || f.weight > kMostWeight)
        return false;
    const std::string_view face = value.substr(second + 1);
    if (face.size() > kMostFace)
        return false;
    f.face = std::string(face);
    *out = std::move(f);
    return true;
}

}  // namespace

// ---- Persisted properties ------------------------------------------------------------------

std::string writeProperties(const ControlProperties& p)
{
    const auto oneLine = [](std::string t) {
        for (char& c : t)
            if (c == '\n' || c == '\r')
                c = ' ';
        return t;
    };
    std::string font;
    // Without a font no line is written, and reading the text back then leaves the target's font
    // as it was.
    if (p.font)
        font = "Font=" + std::to_string(p.font->height) + "," + std::to_string(p.font->weight) + "," +
               oneLine(p.font->face.substr(0, kMostFace)) + "\n";
    return "_cx=" + std::to_string(p.width) + "\n_cy=" + std::to_string(p.height) + "\nCaption=" + oneLine(p.caption) +
           "\nEnabled=" + (p.enabled ? "1" : "0") + "\n" + font + "ItemApplied=" + oneLine(p.itemApplied) +
           "\nType=" + std::to_string(p.type) + "\n";
}

bool readProperties(std::string_view text, ControlProperties* out)
{
    ControlProperties p = *out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        // After a last line without a line break this lies one past the end, which still ends the
        // loop.
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return false;
        const std::string_view name = line.substr(0, eq), value = line.substr(eq + 1);
        if (value.size() > kMostText)
            return false;
        if (name == "_cx" || name == "_cy") {
            // A size of 0 is replaced by its default, so a successful read never stores 0 from the
            // text.
            uint32_t v = 0;
            if (!number(value, &v))
                return false;
            (name == "_cx" ? p.width : p.height) = v ? v : (name == "_cx" ? kDefaultWidth : kDefaultHeight);
        } else if (name == "Type") {
            if (!number(value, &p.type))
                return false;
        } else if (name == "Enabled") {
            if (value != "0" && value != "1")
                return false;
            p.enabled = value == "1";
        } else if (name == "Font") {
            ControlFontSpec f;
            if (!readFont(value, &f))
                return false;
            p.font = std::move(f);
        } else if (name == "Caption") {
            p.caption = std::string(value);
        } else if (name == "ItemApplied") {
            p.itemApplied = std::string(value);
        }
    }
    *out = std::move(p);
    return true;
}

}  // namespace kestox
