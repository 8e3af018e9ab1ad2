// messaging/messenger/msgformats.cpp — the message and list formats.

#include "messaging/messenger/msgformats.h"

#include "messaging/toolkit/ozmistr.h"
#include "platform/bstr.h"
#include "platform/safearray.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <limits>

namespace prly::messenger {

namespace {

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Scan-format readers over a cursor: each answers false, leaving the
// cursor where it failed, as a scanf conversion stops.
struct Scanner {
    // A view only, so the string being scanned must outlive the scanner, as the local strings of
    // the two readers below do.
    std::string_view text;
    std::size_t at = 0;

    bool literal(char c)
    {
        if (at >= text.size() || text[at] != c)
            return false;
        ++at;
        return true;
    }
    // A partial match is not undone: the cursor stays behind the characters that did match, so a
    // caller gives up on the line after a failure rather than trying something else.
    bool literal(std::string_view s)
    {
        for (char c : s)
            if (!literal(c))
                return false;
        return true;
    }
    void skipSpace()
    {
        while (at < text.size() && isSpace(text[at]))
            ++at;
    }
    // %d or %ld: a 32-bit decimal number with an optional sign.
    bool integer(std::int32_t& value)
    {
        skipSpace();
        // A cursor of its own, so that a failed number moves the scanner past the blanks before it
        // and no further.
        std::size_t from = at;
        bool negative = false;
        if (from < text.size() && (text[from] == '+' || text[from] == '-'))
            negative = text[from++] == '-';
        // Held in 64 bits and checked after each digit, so a long run of digits ends the loop
        // before the sum can overflow. The check lets 2147483648 through because -2147483648 is a
        // valid value; the test after the sign is applied then refuses it as a positive number.
        std::int64_t v = 0;
        std::size_t digits = 0;
        while (from < text.size() && std::isdigit(static_cast<unsigned char>(text[from]))) {
            v = v * 10 + (text[from++] - '0');
            if (v > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1)
                return false;   // beyond 32 bits: no number a sender wrote
            ++digits;
        }
        if (digits == 0)
            return false;
        v = negative ? -v : v;
        if (v > std::numeric_limits<std::int32_t>::max())
            return false;
        value = static_cast<std::int32_t>(v);
        at = from;
        return true;
    }
    // %f: a floating-point number.
    bool real(float& value)
    {
        skipSpace();
        // strtof needs a zero-ended string, which a view does not promise; the copy also bounds
        // the work to 64 bytes per number.
        const std::string rest(text.substr(at, 64));
        char* end = nullptr;
        value = std::strtof(rest.c_str(), &end);
        if (end == rest.c_str())
            return false;
        at += static_cast<std::size_t>(end - rest.c_str());
        return true;
    }
    // %s into a field of limit bytes: a run of non-blank bytes.
    bool token(std::string& out, std::size_t limit)
    {
        skipSpace();
        const std::size_t from = at;
        // The cursor passes the entire run even when out keeps only its first limit bytes, so the
        // next token starts at the next blank and not in the cut-off tail.
        while (at < text.size() && !isSpace(text[at]))
            ++at;
        if (at == from)
            return false;
        out = cutText(text.substr(from, at - from), limit);
        return true;
    }
};

std::string semicolonsToSpaces(std::string s)
{
    for (char& c : s)
        if (c == ';')
            c = ' ';
    return s;
}

std::string spacesToSemicolons(std::string_view value)
{
    std::string s = cutText(value, kStoredValueLimit);
    for (char& c : s)
        if (c == ' ')
            c = ';';
    return s;
}

} // namespace

std::string cutText(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return std::string(text);
    // text[n] is the first byte dropped. While it is a UTF-8 continuation byte (10xxxxxx) the cut
    // would split a character, so it moves back to the lead byte. For the bytes 61 C3 A9 and a
    // limit of 2, text[2] is A9, n becomes 1 and only "a" is left. Nothing but continuation bytes
    // leaves an empty string.
    std::size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return std::string(text.substr(0, n));
}

TextHeader readTextHeader(std::string_view whole)
{
    const std::string text = cutText(whole, kTextBuffer - 1);
    TextHeader h;
    Scanner s{text};
    std::int32_t type = 0, subtype = 0, reserved = 0, component = 0, priority = 0, code = 0;
    float version = 0;
    // The chain stops at the first mismatch. "[1][0][1.0][0][99][2][7]hello" gives type 1, subtype
    // 0, component 99, priority 2, code 7 and the body "hello". Version and reserved must be
    // numbers, but their values are not looked at.
    const bool numbers = s.literal('[') && s.integer(type) && s.literal("][") && s.integer(subtype) &&
                         s.literal("][") && s.real(version) && s.literal("][") && s.integer(reserved) &&
                         s.literal("][") && s.integer(component) && s.literal("][") && s.integer(priority) &&
                         s.literal("][") && s.integer(code) && s.literal(']');
    // The numbers go to locals first, so a text that fails halfway keeps the default fields, with
    // kNoHeaderComponent as its component, and is handed on whole as the body.
    if (!numbers || s.at >= text.size()) {
        h.body = text;
        return h;
    }
    h.present = true;
    h.msgType = static_cast<std::int16_t>(type);
    h.msgSubType = static_cast<std::int16_t>(subtype);
    h.componentId = component;
    h.priority = static_cast<std::int16_t>(priority);
    h.code = code;
    h.body = text.substr(s.at);
    return h;
}

std::string composeText(std::string_view text, bool withHeader, std::int32_t priority, std::int32_t code,
                        const TextLabels& labels)
{
    std::string out = "\n";
    if (withHeader) {
        const std::size_t name = priority >= 0 && priority <= 3 ? static_cast<std::size_t>(priority) : 4;
        out += labels.priority + labels.priorityNames[name] + "\n";
        out += labels.code + std::to_string(code) + "\n";
    }
    out += labels.text + "\n";
    out += text;
    // The cut comes last and covers labels and text together, so a long message loses its end
    // while the header lines stay.
    return cutText(out, kTextBuffer - 1);
}

PLYNStream writeDataBlock(const DataBlock& block)
{
    PLYNStream s;
    constexpr std::uint32_t kVersionOne = 0x3F800000u;   // 1.0f as it lies in memory
    // The order and widths of these writes must match the reads in readDataBlock: version,
    // component, priority, code, text, byte count, references.
    s.writeInt32(kVersionOne);
    s.writeULong(block.componentId);
    s.writeShort(static_cast<std::uint16_t>(block.priority));
    s.writeULong(block.code);
    const std::string text = cutText(block.text, kTextBuffer - 1);
    s.writeString(OzmiRcString(text.c_str(), static_cast<std::int64_t>(text.size())));
    // The count is in bytes, not records: two references write 3482.
    s.writeLong(static_cast<std::uint32_t>(block.references.size()));
    for (char c : block.references)
        s.writeByte(static_cast<std::uint8_t>(c));
    return s;
}

bool readDataBlock(const PLYNStream& bytes, DataBlock& block)
{
    // Reading moves the position of a stream, and the caller's is const, so a copy is read.
    PLYNStream s(bytes);
    std::uint32_t version = 0, component = 0, code = 0, n = 0;
    std::uint16_t priority = 0;
    OzmiRcString text;
    s.readInt32(version).readULong(component).readShort(priority).readULong(code).readString(text);
    // Checked once after the chained reads and before block is touched, so on false the caller's
    // block is as it was.
    if (!s.good())
        return false;
    block.componentId = component;
    block.priority = static_cast<std::int16_t>(priority);
    block.code = code;
    block.text = cutText(std::string_view(text.c_str(), text.length()), kTextBuffer - 1);
    block.references.clear();
    if (!s.readLong(n).good())
        return true;   // a block without its count carries no references
    // The count is the sender's word: no more than the block holds, in whole records.
    const std::size_t held = bytes.size() - s.readPosition();
    // With a count of 5000 and 4000 bytes left, take starts at 4000, loses the remainder 518 and
    // ends at 3482, two whole records.
    std::size_t take = std::min<std::size_t>(n, held);
    take -= take % kReferenceSize;
    block.references = bytes.bytes().substr(s.readPosition(), take);
    return true;
}

HRESULT referenceArray(std::string_view records, VARIANT* out)
{
    // Emptied first, and filled only after the last element is in place, so no record or a failure
    // leaves an empty VARIANT and never a half-built array.
    plat::VariantInit(out);
    const std::size_t n = records.size() / kReferenceSize;
    if (n == 0)
        return S_OK;
    const plat::SAFEARRAYBOUND bounds[2] = {{kReferenceFieldCount, 1}, {static_cast<ULONG>(n), 1}};
    SAFEARRAY* array = plat::SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (!array)
        return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view record = records.substr(i * kReferenceSize, kReferenceSize);
        for (std::size_t k = 0; k < kReferenceFieldCount; ++k) {
            std::string_view field = record.substr(kReferenceFields[k].offset, kReferenceFields[k].width);
            // The text ends at the first zero byte; without one, find answers npos and the minimum
            // takes the full width of the field.
            field = field.substr(0, std::min(field.find('\0'), field.size()));
            plat::Variant text = plat::Variant::ofText(field);
            const LONG at[2] = {static_cast<LONG>(k + 1), static_cast<LONG>(i + 1)};
            if (FAILED(plat::SafeArrayPutElement(array, at, &text))) {
                plat::SafeArrayDestroy(array);
                return E_OUTOFMEMORY;
            }
        }
    }
    out->vt = VT_ARRAY | VT_VARIANT;
    out->parray = array;
    return S_OK;
}

bool referenceRecords(const VARIANT& given, std::string& records)
{
    records.clear();
    plat::Variant value;
    // VariantCopyInd follows a by-reference VARIANT, as scripting callers may pass, so the type
    // test sees the value itself.
    if (FAILED(plat::VariantCopyInd(&value, &given)) || value.vt != (VT_ARRAY | VT_VARIANT) || !value.parray ||
        plat::SafeArrayGetDim(value.parray) != 2)
        return false;
    LONG low1 = 0, high1 = 0, low2 = 0, high2 = 0;
    if (FAILED(plat::SafeArrayGetLBound(value.parray, 1, &low1)) ||
        FAILED(plat::SafeArrayGetUBound(value.parray, 1, &high1)) ||
        FAILED(plat::SafeArrayGetLBound(value.parray, 2, &low2)) ||
        FAILED(plat::SafeArrayGetUBound(value.parray, 2, &high2)))
        return false;
    // Counted in 64 bits, since a LONG counter would overflow when the upper bound is the largest
    // LONG. An array without records skips the loop and still answers true.
    for (std::int64_t i = low2; i <= high2; ++i) {
        std::string record(kReferenceSize, '\0');
        // A first dimension of fewer than nine leaves the remaining fields zero; elements beyond
        // nine are ignored.
        for (std::size_t k = 0; k < kReferenceFieldCount && low1 + std::int64_t(k) <= high1; ++k) {
            const LONG at[2] = {static_cast<LONG>(low1 + std::int64_t(k)), static_cast<LONG>(i)};
            plat::Variant element;
            if (FAILED(plat::SafeArrayGetElement(value.parray, at, &element)) || element.vt != VT_BSTR)
                continue;
            // One byte less than the field, so a zero from the prefilled record always ends the
            // text. Replacing as many bytes as are put in keeps the record at kReferenceSize.
            const std::string text = cutText(plat::bstrToUtf8(element.bstrVal), kReferenceFields[k].width - 1);
            record.replace(kReferenceFields[k].offset, text.size(), text);
        }
        records += record;
    }
    return true;
}

bool readStoredList(std::string_view text, std::vector<StoredEntry>& entries)
{
    std::size_t start = 0;
    bool first = true;
    int lastGroup = -1;
    // With <= an empty text still gets one pass, as an empty first line, and fails the version
    // test. A last line without a line feed is read too, since end is then the text's size and
    // start moves beyond it.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string line = cutText(text.substr(start, end - start), kStoredLineLimit - 1);
        start = end + 1;
        Scanner s{line};
        if (first) {
            float version = 0;
            // Only a leading number is asked for: of "Version=3.1.3" it reads 3.1, leaves the rest
            // and compares nothing.
            if (!(s.literal("Version=") && s.real(version)))
                return false;
            first = false;
            continue;
        }
        if (line.empty() || (line[0] != 'G' && line[0] != 'U'))
            continue;
        s.literal(line[0]);
        std::string one, two;
        if (!s.token(one, kStoredValueLimit) || !s.token(two, kStoredValueLimit))
            continue;
        StoredEntry e;
        if (line[0] == 'G') {
            // The last character of the id token is the type digit, read here and removed below.
            // "G team2 My;Team O" gives the personal group "team" named "My Team".
            e.group = true;
            // A run of stray UTF-8 bytes cut to the field can leave nothing.
            e.type = !one.empty() && one.back() == '2' ? 1 : 2;
            if (!one.empty())
                one.pop_back();
            e.id = semicolonsToSpaces(one);
            e.name = semicolonsToSpaces(two);
            // The index this group gets in entries when it is pushed below; the user lines that
            // follow refer to it until the next group line.
            lastGroup = static_cast<int>(entries.size());
        } else {
            const std::size_t mark = one.find("::");
            if (mark == std::string::npos) {
                e.id = one;
            } else {
                // The digit before "::" is the type, what follows is the community. "U jo1::
                // Jo;Doe,JD" has its mark at 3, so the type is 1, the id "jo" and the community
                // empty. Without a mark the token is all id and the type stays 1.
                e.type = mark > 0 && one[mark - 1] == '1' ? 1 : 2;
                e.id = one.substr(0, mark > 0 ? mark - 1 : 0);
                e.community = semicolonsToSpaces(one.substr(mark + 2));
            }
            e.id = semicolonsToSpaces(e.id);
            // Split at the last comma, so "Doe,Jo,JD" gives the name "Doe,Jo" and the nickname
            // "JD". Without a comma the whole token is the name.
            const std::size_t comma = two.rfind(',');
            e.name = semicolonsToSpaces(two.substr(0, comma));
            if (comma != std::string::npos)
                e.nick = semicolonsToSpaces(two.substr(comma + 1));
            e.groupIndex = lastGroup;
        }
        entries.push_back(std::move(e));
    }
    return !first;
}

std::string storedGroupLine(std::int32_t groupType, std::string_view id, std::string_view name)
{
    // The type digit is joined to the id without a blank, where readStoredList looks for it.
    // Blanks separate the tokens, which is why those inside values are replaced first.
    return "G " + spacesToSemicolons(id) + (groupType == 2 ? "3" : "2") + " " + spacesToSemicolons(name) + " O\n";
}

std::string storedUserLine(std::int32_t userType, std::string_view id, std::string_view shortName,
                           std::string_view nickName)
{
    // Type 1, "jo", "Jo Doe" and "JD" make "U jo1:: Jo;Doe,JD". Any type other than 2 is written
    // as a user of the own server.
    return "U " + spacesToSemicolons(id) + (userType == 2 ? "2::AOL;Instant;Messenger " : "1:: ") +
           spacesToSemicolons(shortName) + "," + spacesToSemicolons(nickName) + "\n";
}

} // namespace prly::messenger
