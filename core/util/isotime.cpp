// core/util/isotime.cpp — ISO 8601 text to and from the product time string.

#include "core/util/vyxtime.h"

#include "core/util/safestring.h"
#include "platform/systemtime.h"

#include <cstdio>
#include <string_view>

namespace {

// The shapes, in the order they are tried. In a pattern Y is the year (four
// digits); M D h m s the month, day, hour, minute and second, H and O the hours
// and minutes of the zone offset (two digits each); F the fraction (one or
// more digits). Any other character stands for itself.
struct IsoShape {
    std::string_view pattern;
    char offsetSign;   // '+' or '-' when the shape ends in a zone offset, else 0
};
constexpr IsoShape kIsoShapes[] = {
    {"Y-M-DTh:m:s.F-H:O", '-'},
    {"Y-M-DTh:m:s.F+H:O", '+'},
    {"Y-M-DTh:m:s-H:O", '-'},
    {"Y-M-DTh:m:s+H:O", '+'},
    {"Y-M-DTh:m:s.FZ", 0},
    {"Y-M-DTh:m-H:O", '-'},
    {"Y-M-DTh:m+H:O", '+'},
    {"Y-M-DTh:m:sZ", 0},
    {"Y-M-DTh:mZ", 0},
    {"Y-M-D", 0},
    {"Y-M", 0},
    {"Y", 0},
};

constexpr int kFractionDigits = 6;

// The numbers of an ISO text, in the order of the product time string.
struct IsoFields {
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    int microseconds = 0;
    bool hasFraction = false;
    int offsetHours = 0, offsetMinutes = 0;
    char offsetSign = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool readDigits(std::string_view& text, int count, int& value)
{
    if (text.size() < static_cast<std::size_t>(count))
        return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
        if (!isDigit(text[i]))
            return false;
        value = value * 10 + (text[i] - '0');
    }
    text.remove_prefix(static_cast<std::size_t>(count));
    return true;
}

// The first six digits of the fraction, padded on the right with zeros.
bool readFraction(std::string_view& text, int& microseconds)
{
    if (text.empty() || !isDigit(text.front()))
        return false;
    microseconds = 0;
    int used = 0;
    while (!text.empty() && isDigit(text.front())) {
        if (used < kFractionDigits) {
            microseconds = microseconds * 10 + (text.front() - '0');
            ++used;
        }
        text.remove_prefix(1);
    }
    for (; used < kFractionDigits; ++used)
        microseconds *= 10;
    return true;
}

// Matches one shape: every number of the pattern must be there; what follows
// the last number is not looked at.
bool matchShape(std::string_view text, const IsoShape& shape, IsoFields& fields)
{
    IsoFields found;
    const std::string_view pattern = shape.pattern;
    const std::size_t lastNumber = pattern.find_last_not_of("-T:.+Z");
    for (std::size_t i = 0; i <= lastNumber; ++i) {
        bool ok = true;
        switch (pattern[i]) {
        case 'Y': ok = readDigits(text, 4, found.year); break;
        case 'M': ok = readDigits(text, 2, found.month); break;
        case 'D': ok = readDigits(text, 2, found.day); break;
        case 'h': ok = readDigits(text, 2, found.hour); break;
        case 'm': ok = readDigits(text, 2, found.minute); break;
        case 's': ok = readDigits(text, 2, found.second); break;
        case 'H': ok = readDigits(text, 2, found.offsetHours); break;
        case 'O': ok = readDigits(text, 2, found.offsetMinutes); break;
        case 'F': ok = found.hasFraction = readFraction(text, found.microseconds); break;
        default:
            ok = !text.empty() && text.front() == pattern[i];
            if (ok)
                text.remove_prefix(1);
            break;
        }
        if (!ok)
            return false;
    }
    found.offsetSign = shape.offsetSign;
    fields = found;
    return true;
}

bool readIso(const char* iso, IsoFields& fields)
{
    if (!iso)
        return false;
    const std::string_view text(iso);
    for (const IsoShape& shape : kIsoShapes)
        if (matchShape(text, shape, fields))
            return true;
    return false;
}

void writeFields(char* text, std::size_t size, const IsoFields& f)
{
    vyxutil_utlSafeSNPrintf(text, size, "%4d-%02d-%02d-%02d.%02d.%02d.%06d", f.year, f.month, f.day, f.hour,
                            f.minute, f.second, f.microseconds);
}

} // namespace

BOOL vyxutil_timeStringIsISO8601TimeString(const char* text)
{
    IsoFields fields;
    return readIso(text, fields) ? 1 : 0;
}

void vyxutil_timeGetVyxTimeStringFromISO8601TimeString(char* text, std::size_t size, const char* iso)
{
    IsoFields fields;
    if (!text || size == 0 || !readIso(iso, fields))
        return;
    if (!fields.offsetSign) {
        writeFields(text, size, fields);
        return;
    }

    // The local reading, read back as a product time string, moved by the
    // offset to UTC: "-05:00" is five hours behind UTC, so they are added.
    char local[32];
    writeFields(local, sizeof local, fields);
    SYSTEMTIME time{};
    FILETIME ticks{};
    if (FAILED(vyxutil_timeGetSystemTimeFromVyxTimeString(&time, local)) || !plat::systemTimeToFileTime(time, ticks))
        return;
    const std::int64_t offsetSeconds = (fields.offsetHours * 60LL + fields.offsetMinutes) * 60;
    const std::int64_t shift = (fields.offsetSign == '-' ? offsetSeconds : -offsetSeconds) *
                               static_cast<std::int64_t>(plat::kFileTimeTicksPerSecond);
    const auto moved = static_cast<std::int64_t>(plat::fileTimeTicks(ticks)) + shift;
    if (moved < 0 || !plat::fileTimeToSystemTime(plat::fileTimeFromTicks(static_cast<std::uint64_t>(moved)), time))
        return;
    time.wMilliseconds = fields.hasFraction ? static_cast<WORD>(fields.microseconds / 1000) : 0;
    vyxutil_timeGetVyxTimeStringFromSystemTime(text, size, &time);
}

void vyxutil_timeGetISO8601TimeStringFromVyxTimeString(char* iso, std::size_t size, const char* text)
{
    if (!iso || size == 0 || !text)
        return;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char tenths = 0;
    if (std::sscanf(text, "%d-%d-%d-%d.%d.%d.%c", &year, &month, &day, &hour, &minute, &second, &tenths) != 7)
        return;
    vyxutil_utlSafeSNPrintf(iso, size, "%4d-%02d-%02dT%02d:%02d:%02d.%cZ", year, month, day, hour, minute, second,
                            tenths);
}
