// core/util/textutil.cpp — trimming, replacing, substitution, path quoting,
// environment expansion and GUID text.

#include "core/util/textutil.h"

#include "core/util/safestring.h"
#include "core/util/textinternal.h"
#include "platform/entropy.h"
#include "platform/environment.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

using namespace qanutil;

namespace {

// Environment expansion reads and builds its text in buffers of this size,
// and takes values of at most kLongestValue characters.
constexpr std::size_t kExpandBufferSize = 512;
constexpr std::size_t kLongestValue = 259;

// Folding works byte by byte and leaves the length as it was, so an offset found in the copy is
// valid in the original text too.
std::string upperCopy(std::string_view s)
{
    std::string copy(s);
    for (char& c : copy)
        c = upperAscii(c);
    return copy;
}

} // namespace

void vyxutil_utlTrimSpace(char* text)
{
    if (!text || !*text)
        return;
    // The kept part is a view into text itself, so source and target overlap and memmove is
    // needed. For "  ab " the two kept bytes move from offset 2 to 0 and the terminator lands at
    // offset 2.
    const std::string_view kept = trimmed(text);
    std::memmove(text, kept.data(), kept.size());
    text[kept.size()] = '\0';
}

void vyxutil_utlTrimAllSpace(char* text)
{
    if (!text)
        return;
    // Compacts in place: out never gets ahead of in, so no byte is overwritten before it is read.
    // "a b\tc" becomes "abc".
    char* out = text;
    for (const char* in = text; *in; ++in)
        if (!isWhiteSpace(*in))
            *out++ = *in;
    *out = '\0';
}

void vyxutil_utlReplaceChar(char* text, std::size_t size, const char* find, const char* replacement)
{
    guardedVoid([&] {
        std::string_view s;
        const std::string_view from = firstChar(find);
        const std::string_view to = firstChar(replacement);
        if (!textWithin(text, size, s) || from.empty() || to.empty())
            return;
        // Built apart from text because a replacement may take more bytes than the character it
        // replaces, and writing in place would then overrun unread input.
        std::string result;
        for (std::size_t i = 0; i < s.size();) {
            // Steps by whole characters so that a trail byte inside a longer character is not
            // compared on its own.
            const std::size_t n = charLength(s, i);
            const std::string_view c = s.substr(i, n);
            // One byte of size is kept for the terminator. With size 6, replacing ',' by a
            // three-byte character in "a,b,c" gives 1 + 3 + 1 = 5 bytes; the second replacement no
            // longer fits, and the loop ends there.
            if (!appendBounded(result, c == from ? to : c, size - 1))
                break;
            i += n;
        }
        storeBounded(text, size, result);
    });
}

void vyxutil_utlReplaceLineReturnChar(char* text, const char* replacement)
{
    guardedVoid([&] {
        const std::string_view to = firstChar(replacement);
        if (!text || to.empty())
            return;
        const std::string_view s(text);
        const auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
        std::string result;
        for (std::size_t i = 0; i < s.size();) {
            std::string_view piece;
            if (isBreak(s[i])) {
                // Breaks are taken in pairs, whichever of the two characters they are: CR LF and
                // LF LF each yield one replacement, three LFs in a row yield two.
                i += (i + 1 < s.size() && isBreak(s[i + 1])) ? 2 : 1;
                piece = to;
            } else {
                const std::size_t n = charLength(s, i);
                piece = s.substr(i, n);
                i += n;
            }
            // No buffer size is passed in, so the text's own length is the only room known to
            // exist. In "a\nb" a three-byte replacement would need 1 + 3 bytes where 3 are
            // allowed, so the loop stops after "a".
            if (!appendBounded(result, piece, s.size()))
                break;
        }
        storeBounded(text, s.size() + 1, result);
    });
}

void vyxutil_utlRemoveCharFromString(const char* source, char* destination, std::size_t size, char character)
{
    guardedVoid([&] {
        if (!source || !destination || size == 0)
            return;
        const std::string_view s(source);
        // Collected separately and stored at the end, which is what lets destination be the source
        // buffer.
        std::string result;
        for (std::size_t i = 0; i < s.size();) {
            const std::size_t n = charLength(s, i);
            std::string_view piece = s.substr(i, n);
            if (n == 1 && s[i] == character) {
                // Pairs are matched from the left: without '&', "a&&b&c" becomes "a&bc", and "&&&"
                // becomes "&", since the first two count as a pair and the third stands alone.
                const bool doubled = i + 1 < s.size() && s[i + 1] == character;
                if (!doubled)
                    piece = {};
                i += doubled ? 2 : 1;
            } else {
                i += n;
            }
            if (!appendBounded(result, piece, size - 1))
                break;
        }
        storeBounded(destination, size, result);
    });
}

int vyxutil_utlSubstituteString(char* destination, std::size_t size, const char* text, const char* search,
                                const char* replacement)
{
    return guarded(0, [&]() -> int {
        if (!destination || size == 0)
            return 0;
        const std::size_t capacity = size - 1;
        const std::string_view s = text ? text : "";
        const std::string_view sought = search ? search : "";
        const std::string_view put = replacement ? replacement : "";
        // The whole result is gathered here before destination is written, because text may point
        // into the same buffer.
        std::string work;
        int count = 0;
        std::size_t pos = 0;
        // An empty search text would be found at pos again and again without moving it on, so it
        // is skipped and the text is copied as it stands.
        if (!sought.empty()) {
            // Matching on ASCII-upper-cased copies keeps byte positions, so hits
            // index the text itself.
            const std::string upperText = upperCopy(s);
            const std::string upperSought = upperCopy(sought);
            for (std::size_t hit; (hit = upperText.find(upperSought, pos)) != std::string::npos;) {
                ++count;
                const bool fitted =
                    appendBounded(work, s.substr(pos, hit - pos), capacity) && appendBounded(work, put, capacity);
                // The search resumes behind the matched text and never looks into what was
                // inserted. Replacing "aa" by "b" in "aaa" gives "ba" and a count of 1.
                pos = hit + sought.size();
                if (!fitted) {
                    storeBounded(destination, size, work);
                    return count;
                }
            }
        }
        // What follows the last hit, or the entire text when there was none.
        appendBounded(work, s.substr(pos), capacity);
        storeBounded(destination, size, work);
        return count;
    });
}

BOOL vyxutil_utlStringContainsChars(const char* text, const char* characters)
{
    if (!text || !characters)
        return 0;
    const std::string_view s(text);
    const std::string_view set(characters);
    // Whole characters are compared, not bytes: the UTF-8 forms of é (C3 A9) and © (C2 A9) share a
    // byte and still do not match.
    for (std::size_t i = 0; i < s.size(); i += charLength(s, i)) {
        const std::string_view c = s.substr(i, charLength(s, i));
        for (std::size_t j = 0; j < set.size(); j += charLength(set, j))
            if (set.substr(j, charLength(set, j)) == c)
                return 1;
    }
    return 0;
}

HRESULT vyxutil_utlQuotePath(char* path, std::size_t size)
{
    return guarded(E_FAIL, [&]() -> HRESULT {
        std::string_view s;
        if (!textWithin(path, size, s))
            return E_FAIL;
        std::string result;
        // Trimming comes before the quotes are dropped, so blanks just inside a quoted path
        // survive. An already quoted path loses its quotes here and regains one pair below.
        for (char c : trimmed(s))
            if (c != '"')
                result += c;
        if (result.find(' ') != std::string::npos)
            result = '"' + result + '"';
        // The terminator needs a byte as well: a b grows to five characters with its quotes and
        // needs a size of 6.
        if (result.size() >= size)
            return E_FAIL;   // a cut path would name another file
        storeBounded(path, size, result);
        return S_OK;
    });
}

void vyxutil_utlExpandEnvVariablesInString(char* text, std::size_t size)
{
    guardedVoid([&] {
        std::string_view whole;
        if (!textWithin(text, size, whole))
            return;
        const std::size_t capacity = kExpandBufferSize - 1;
        // A private copy, since text is overwritten at the end; it is cut at a whole character.
        const std::string copy(whole.substr(0, wholePrefix(whole, capacity)));
        std::string result;
        std::size_t pos = 0;
        for (;;) {
            const std::size_t open = copy.find('%', pos);
            if (open == std::string::npos)
                break;
            // Percent signs pair up from left to right, whatever stands between them. In "100% of
            // %X%" the first pair encloses " of ", so X is not looked up and the last sign is
            // ordinary text.
            const std::size_t close = copy.find('%', open + 1);
            if (close == std::string::npos)
                break;
            const std::string name = copy.substr(open + 1, close - open - 1);
            appendBounded(result, std::string_view(copy).substr(pos, open - pos), capacity);
            const auto value = plat::environmentVariable(name);
            if (value && !value->empty() && value->size() <= kLongestValue)
                appendBounded(result, *value, capacity);
            else
                appendBounded(result, '%' + name + '%', capacity);
            // Continues behind the closing sign, so that sign cannot open another name, and an
            // inserted value is not itself expanded.
            pos = close + 1;
        }
        appendBounded(result, std::string_view(copy).substr(pos), capacity);
        if (!result.empty())
            storeBounded(text, size, result);
    });
}

HRESULT vyxutil_utlGenerateGUID(char* buffer, std::size_t size)
{
    if (!buffer)
        return E_FAIL;
    unsigned char b[16];
    if (!plat::fillRandomBytes(b, sizeof b))
        return E_FAIL;
    // Only the upper half of the byte is fixed, the lower half stays random: 0xA7 becomes 0x47.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);   // version 4: random
    // The top two bits become 10, so this byte's first hex digit is 8, 9, a or b: 0x3F becomes
    // 0xBF.
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);   // the standard variant
    // 32 hex digits, 4 hyphens and the terminator.
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return vyxutil_utlSafeStrcpy(buffer, size, text);
}
