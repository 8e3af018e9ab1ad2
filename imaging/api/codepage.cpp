// imaging/api/codepage.cpp — code-page translation and classification.

#include "imaging/api/codepage.h"

#include "imaging/api/codepagetables.h"
#include "imaging/foundation/str.h"

#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#undef VEXA_UNIT
// Translates text between single-byte code pages in place and classifies page numbers. A
// translation first maps both pages through their aliases, then prefers built-in tables, then the
// C library's iconv, and finally the tables of a base page. The built-in route goes through a
// common character index: one table turns a byte into the index, another turns the index into the
// target byte. Expanding Arabic ligatures is a separate step because it can lengthen the text.
#define VEXA_UNIT "codepage"

namespace vexa {

namespace {

constexpr std::uint32_t kPcBase = 437;
constexpr std::uint32_t kHostBase = 500;
constexpr std::uint32_t kKeyboardCodePage = 437;   // the OEM code page of English (United States)

// Finds the tables by the exact number, without applying aliases; null sends translate to its
// fallbacks.
const CodePageTables* tablesOf(std::uint32_t codePage)
{
    for (std::size_t i = 0; i < kBuiltInCodePageCount; ++i) {
        if (kBuiltInCodePages[i].codePage == codePage)
            return &kBuiltInCodePages[i];
    }
    return nullptr;
}

// The run time names its code sets "ORV-%03d"; on this system the same
// tables are the C library's "IBM%03d" sets, and its Windows pages (1250 to
// 1258 and the like, which it has under no IBM name) are its "CP" sets.
iconv_t openRuntime(std::uint32_t from, std::uint32_t to)
{
    // Pads to three digits, so page 37 with the first prefix becomes IBM037.
    auto name = [](const char* prefix, std::uint32_t codePage) {
        char text[24];
        std::snprintf(text, sizeof text, "%s%03u", prefix, codePage);
        return std::string(text);
    };
    const iconv_t failed = reinterpret_cast<iconv_t>(-1);
    for (const char* toPrefix : {"IBM", "CP"}) {
        for (const char* fromPrefix : {"IBM", "CP"}) {
            // iconv_open takes the target name first. Both IBM names are tried before any CP name,
            // so that pair wins when several would open.
            const iconv_t cd = iconv_open(name(toPrefix, to).c_str(), name(fromPrefix, from).c_str());
            if (cd != failed)
                return cd;
        }
    }
    return failed;
}

// The run time's conversion, in place; only a conversion that keeps the
// length counts as done.
bool convertByRuntime(std::uint32_t from, std::uint32_t to, char* buffer, std::uint16_t length)
{
    iconv_t cd = openRuntime(from, to);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // Four output bytes for each input byte, plus four, lets a conversion that grows finish and be
    // rejected by its length: 10 bytes get room for 44.
    std::vector<char> out(std::size_t{length} * 4 + 4);
    char* in = buffer;
    std::size_t inLeft = length;
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const std::size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    const std::size_t written = out.size() - outLeft;
    // The caller's buffer has not been written yet, so after a failure translate can still run its
    // fallback on the original bytes.
    if (r == static_cast<std::size_t>(-1) || inLeft != 0 || written != length)
        return false;
    std::memcpy(buffer, out.data(), length);
    return true;
}

// Picks the page whose tables stand in when neither built-in tables nor iconv can help: 943 is
// known and gives 437, while 1026 is not and gives 500.
std::uint32_t familyBase(std::uint32_t codePage) { return IsKnownCodePage(codePage) ? kPcBase : kHostBase; }

struct Range {
    std::uint32_t first, last;
};

bool inRanges(std::uint32_t codePage, const Range* ranges, std::size_t n)
{
    return std::any_of(ranges, ranges + n, [&](const Range& r) { return codePage >= r.first && codePage <= r.last; });
}

// Lam-alef ligatures: the two bytes each becomes in the Windows and PC
// Arabic layouts.
struct Ligature {
    std::uint32_t from;
    std::uint8_t byte;
    std::uint8_t first, second;
};
// The byte order depends on the source page: for 420 the 225 comes second, for 864 it comes first.
// There is no target column, so both targets get the same pair.
constexpr Ligature kLigatures[] = {
    {420, 178, 194, 225}, {420, 179, 194, 225}, {420, 180, 195, 225}, {420, 181, 195, 225},
    {420, 184, 199, 225}, {420, 185, 199, 225}, {864, 153, 225, 195}, {864, 154, 225, 195},
    {864, 157, 225, 199}, {864, 158, 225, 199}, {864, 249, 225, 194}, {864, 250, 225, 194},
};

} // namespace

namespace CodePage {

// One step is enough, because no result is itself an alias: 942 gives 943, which stays 943.
std::uint32_t alias(std::uint32_t codePage)
{
    switch (codePage) {
    case 737: return 813;
    case 932:
    case 942: return 943;
    case 936:
    case 1381: return 1386;
    case 949: return 1363;
    default: return codePage;
    }
}

bool hasBuiltInTables(std::uint32_t codePage) { return tablesOf(codePage) != nullptr; }

Error translate(std::uint32_t from, std::uint32_t to, char* buffer, std::uint16_t length)
{
    from = alias(from);
    to = alias(to);
    // Equal pages return before the buffer is checked, so 932 to 943 succeeds without touching the
    // text.
    if (from == to)
        return 0;
    if (length > 0 && !buffer)
        return VEXA_ERROR(kErrBadArgument);
    if (!tablesOf(from)) {
        if (convertByRuntime(from, to, buffer, length))
            return 0;
        // Replaced before the target is looked at, so a later iconv attempt converts from the base
        // page and not from the page first asked for.
        from = familyBase(from);
    }
    if (!tablesOf(to)) {
        if (convertByRuntime(from, to, buffer, length))
            return 0;
        to = familyBase(to);
    }
    const CodePageTables* source = tablesOf(from);
    const CodePageTables* target = tablesOf(to);
    if (!source || !target)
        return makeError(kErrBadArgument, VEXA_UNIT, __LINE__, source ? to : from);
    for (std::uint16_t i = 0; i < length; ++i) {
        // The cast matters where char is signed: byte 0xE4 would otherwise index the table at -28.
        // An index beyond the repertoire uses the target's entry 0.
        const std::uint16_t character = source->source[static_cast<std::uint8_t>(buffer[i])];
        buffer[i] = static_cast<char>(target->target[character < kRepertoireCapacity ? character : 0]);
    }
    return 0;
}

Error translateStr(std::uint32_t from, std::uint32_t to, Str& text)
{
    if (Error e = text.pendingError())
        return e;
    // The translation keeps the length, so the string's bytes change in place.
    return translate(from, to, const_cast<char*>(text.text()), text.length());
}

// Returns 0 when done or when the target needs no expansion, -1 when no table fits the pair of
// pages, and -2 when the result does not fit. Buffer and length change only when the whole text
// has been converted.
int expandArabicLigatures(std::uint32_t from, std::uint32_t to, char* buffer, std::uint32_t capacity,
                          std::uint16_t& length)
{
    if (to != 1256 && to != 720)
        return 0;
    const ArabicTable* table = nullptr;
    for (const ArabicTable& t : kArabicTables) {
        if (t.from == from && t.to == to)
            table = &t;
    }
    if (!table)
        return -1;
    // Built apart from the input, because a ligature writes two bytes for one and would overwrite
    // text not yet read. Twice the length is the most it can need.
    std::vector<char> out;
    out.reserve(std::size_t{length} * 2);
    for (std::uint16_t i = 0; i < length; ++i) {
        const auto byte = static_cast<std::uint8_t>(buffer[i]);
        const Ligature* ligature = nullptr;
        for (const Ligature& l : kLigatures) {
            if (l.from == from && l.byte == byte)
                ligature = &l;
        }
        if (ligature) {
            // From page 420, byte 178 becomes 194 and 225, so a text of 3 bytes holding one such
            // byte grows to 4 and needs a capacity of 5.
            out.push_back(static_cast<char>(ligature->first));
            out.push_back(static_cast<char>(ligature->second));
        } else {
            out.push_back(static_cast<char>(table->bytes[byte]));
        }
    }
    // The text and its terminating zero must fit the caller's buffer, and
    // the length its 16-bit count.
    if (out.size() + 1 > capacity || out.size() > 0xFFFF)
        return -2;
    std::memcpy(buffer, out.data(), out.size());
    buffer[out.size()] = '\0';
    length = static_cast<std::uint16_t>(out.size());
    return 0;
}

} // namespace CodePage

bool IsDoubleByteCodePage(std::uint32_t codePage)
{
    constexpr std::uint32_t kPages[] = {300, 301, 834, 835, 837, 839, 926, 927, 929, 947, 951, 1380};
    return std::find(std::begin(kPages), std::end(kPages), codePage) != std::end(kPages);
}

bool IsMixedByteCodePage(std::uint32_t codePage)
{
    // Both ends of a range belong to it, so 932 to 935 covers four pages.
    constexpr Range kPages[] = {{930, 930}, {932, 935}, {937, 939}, {942, 944}, {948, 950},
                                {1363, 1363}, {1381, 1381}, {1386, 1386}};
    return inRanges(codePage, kPages, std::size(kPages));
}

// familyBase relies on this list too: adding a page here also moves its fallback from 500 to 437.
// The list overlaps the double-byte one, for example at 301 and 951, so the two tests do not
// exclude each other.
bool IsKnownCodePage(std::uint32_t codePage)
{
    constexpr Range kPages[] = {
        {301, 301},   {367, 367},   {371, 371},   {437, 437},   {813, 813},   {819, 819},   {850, 853},
        {855, 857},   {860, 866},   {868, 869},   {874, 874},   {876, 877},   {891, 891},   {895, 899},
        {903, 904},   {906, 907},   {909, 916},   {920, 920},   {926, 929},   {932, 932},   {934, 934},
        {936, 936},   {938, 938},   {942, 944},   {947, 951},   {1004, 1004}, {1006, 1006}, {1008, 1021},
        {1023, 1023}, {1029, 1029}, {1034, 1034}, {1036, 1036}, {1038, 1038}, {1040, 1044}, {1046, 1046},
        {1050, 1058}, {1086, 1086}, {1088, 1090}, {1092, 1092}, {1098, 1098}, {1100, 1109}, {1111, 1111},
        {1114, 1115}, {1251, 1251}, {1363, 1363}, {1380, 1381}, {1386, 1386},
    };
    return inRanges(codePage, kPages, std::size(kPages));
}

// Gives the same fixed page on each call; no keyboard or system setting is consulted.
void QueryKeyboardCodePage(std::uint32_t& codePage) { codePage = kKeyboardCodePage; }

} // namespace vexa
