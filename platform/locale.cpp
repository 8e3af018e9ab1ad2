// platform/locale.cpp — locale facts and date and time pictures.

#include "platform/locale.h"

#include "platform/environment.h"
#include "platform/systemtime.h"

#include <cstdio>
#include <string_view>
#include <vector>

namespace plat {
namespace {

// Turns environment settings into a language abbreviation, a language identifier and date and time
// pictures, writes dates and times from such pictures, and reads typed text back into a DATE. One
// picture walker serves both writers and also finds the field order for reading. Reading splits
// the text into tokens, then tries a date and after it a time, both moving one shared position
// forward. This code caches none of the settings. Output parameters are assigned only once the
// whole result is ready, so a failure leaves them as they were.
constexpr const char* kDefaultLanguage = "ENU";

// Locales and the abbreviations their languages go by. A row with no
// territory gives the language's abbreviation for territories not listed.
struct LocaleRow {
    std::string_view language;
    std::string_view territory;
    const char* abbreviation;
};
// The first matching row wins, so a language's row with an empty territory must come after its
// rows with territories; placed before them it would hide them. Codes are compared exactly, case
// included.
constexpr LocaleRow kLocales[] = {
    {"ar", "SA", "ARA"}, {"ar", "EG", "ARE"}, {"ar", "", "ARA"},
    {"cs", "", "CSY"},
    {"da", "", "DAN"},
    {"de", "DE", "DEU"}, {"de", "AT", "DEA"}, {"de", "CH", "DES"}, {"de", "", "DEU"},
    {"el", "", "ELL"},
    {"en", "US", "ENU"}, {"en", "GB", "ENG"}, {"en", "AU", "ENA"}, {"en", "CA", "ENC"},
    {"en", "NZ", "ENZ"}, {"en", "IE", "ENI"}, {"en", "", "ENU"},
    {"es", "ES", "ESN"}, {"es", "MX", "ESM"}, {"es", "", "ESN"},
    {"fi", "", "FIN"},
    {"fr", "FR", "FRA"}, {"fr", "BE", "FRB"}, {"fr", "CA", "FRC"}, {"fr", "CH", "FRS"}, {"fr", "", "FRA"},
    {"he", "", "HEB"},
    {"hu", "", "HUN"},
    {"it", "IT", "ITA"}, {"it", "CH", "ITS"}, {"it", "", "ITA"},
    {"ja", "", "JPN"},
    {"ko", "", "KOR"},
    {"nb", "", "NOR"}, {"no", "", "NOR"}, {"nn", "", "NON"},
    {"nl", "NL", "NLD"}, {"nl", "BE", "NLB"}, {"nl", "", "NLD"},
    {"pl", "", "PLK"},
    {"pt", "BR", "PTB"}, {"pt", "PT", "PTG"}, {"pt", "", "PTB"},
    {"ru", "", "RUS"},
    {"sl", "", "SLV"},
    {"sv", "SE", "SVE"}, {"sv", "FI", "SVF"}, {"sv", "", "SVE"},
    {"tr", "", "TRK"},
    {"zh", "CN", "CHS"}, {"zh", "TW", "CHT"}, {"zh", "", "CHS"},
};

// "en_GB.UTF-8@euro": language "en", territory "GB".
std::string abbreviationOfLocale(std::string_view locale)
{
    // The encoding and modifier go first, so that they cannot end up in the territory. With
    // neither present, find_first_of gives npos and substr keeps the whole name.
    const std::string_view name = locale.substr(0, locale.find_first_of(".@"));
    const auto underscore = name.find('_');
    const std::string_view language = name.substr(0, underscore);
    const std::string_view territory = underscore == std::string_view::npos ? "" : name.substr(underscore + 1);
    // "de_LU" passes the DE, AT and CH rows and stops at the row without a territory, giving DEU.
    // "C" or an empty name matches no language and falls through to the default.
    for (const LocaleRow& row : kLocales)
        if (row.language == language && (row.territory == territory || row.territory.empty()))
            return row.abbreviation;
    return kDefaultLanguage;
}

// A variable that is set but empty counts as not set, so an empty LC_ALL still lets LANG decide.
std::string setting(const char* name, const char* fallback)
{
    const auto value = environmentVariable(name);
    return value && !value->empty() ? *value : std::string(fallback);
}

constexpr const char* kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};

// digits is a least width, not a limit: 7 with 2 digits gives "07", and 12 with 1 digit gives
// "12".
void appendNumber(std::string& out, unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*u", digits, value);
    out += text;
}

// Walks a picture: literals are copied, runs of the letters the formatter
// knows go to the callback with their length.
template <class Letter>
void walkPicture(std::string& out, std::string_view picture, std::string_view letters, Letter&& letter)
{
    for (std::size_t i = 0; i < picture.size();) {
        const char c = picture[i];
        if (c == '\'') {
            // This test must come before the quoted-text loop, which would otherwise take the
            // first quote as an opening one. In ''' the first two therefore give a quote character
            // and the third opens quoted text.
            if (i + 1 < picture.size() && picture[i + 1] == '\'') {   // '' outside a quote
                out += '\'';
                i += 2;
                continue;
            }
            // Copies up to the closing quote; a doubled quote inside gives one quote and stays in
            // the quoted text. A quote that is never closed runs to the end of the picture without
            // an error.
            for (++i; i < picture.size(); ++i) {
                if (picture[i] == '\'') {
                    if (i + 1 < picture.size() && picture[i + 1] == '\'') {
                        out += '\'';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += picture[i];
            }
            continue;
        }
        // Letters outside the formatter's set are literals, which is why an "h" in a date picture
        // comes out as "h".
        if (letters.find(c) == std::string_view::npos) {
            out += c;
            ++i;
            continue;
        }
        // Equal letters are counted before the callback sees them, so "dddd" arrives once as ('d',
        // 4), not as four single days.
        std::size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c)
            ++run;
        letter(c, run);
        i += run;
    }
}

bool pictureGiven(const char* picture) { return picture && *picture; }

// The date part of a record whose day of the week is filled.
std::string writeDate(const SYSTEMTIME& date, std::string_view picture)
{
    std::string text;
    walkPicture(text, picture, "dMyg", [&](char c, std::size_t run) {
        switch (c) {
        case 'd':
            // One or two letters write the day of the month, three the first three letters of the
            // weekday, and longer runs its full name. The remainder keeps the index inside the
            // table.
            if (run <= 2)
                appendNumber(text, date.wDay, static_cast<int>(run));
            else
                text += std::string_view(kDayNames[date.wDayOfWeek % 7]).substr(0, run == 3 ? 3 : std::string_view::npos);
            break;
        case 'M':
            // Months count from 1 and the table from 0: adding 11 modulo 12 takes 1 to 0 and 12 to
            // 11, and even a month of 0 stays inside the table.
            if (run <= 2)
                appendNumber(text, date.wMonth, static_cast<int>(run));
            else
                text += std::string_view(kMonthNames[(date.wMonth + 11) % 12]).substr(0, run == 3 ? 3 : std::string_view::npos);
            break;
        case 'y':
            // For 2005, "y" gives "5", "yy" gives "05", and three or more letters give "2005".
            if (run <= 2)
                appendNumber(text, date.wYear % 100u, static_cast<int>(run));
            else
                appendNumber(text, date.wYear, 4);
            break;
        default:   // 'g'
            text += "A.D.";
            break;
        }
    });
    return text;
}

} // namespace

std::string localeLanguageAbbreviation() noexcept
{
    try {
        std::string code = setting("QAN_LANGUAGE", "");
        if (code.empty()) {
            // The inner setting is evaluated first and serves as the fallback; its temporary
            // string lives until the outer call has returned, so the pointer stays valid.
            const std::string locale = setting("LC_ALL", setting("LANG", "").c_str());
            code = abbreviationOfLocale(locale);
        }
        // This also runs over a value taken from QAN_LANGUAGE, which is not checked against any
        // table: "xyz" is returned as "XYZ".
        for (char& c : code)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        return code;
    } catch (...) {
        return kDefaultLanguage;
    }
}

WORD userDefaultLanguageId() noexcept
{
    struct Language {
        const char* abbreviation;
        WORD id;
    };
    // Holds more abbreviations than the locale table yields, such as THA or ROM; those are reached
    // only through QAN_LANGUAGE. DES shows the layout: 0x0807 is language 7 in the low ten bits
    // and sub-language 2 above.
    static constexpr Language kLanguages[] = {
        {"ARA", 0x0401}, {"ARE", 0x0C01}, {"CHT", 0x0404}, {"CHS", 0x0804}, {"CSY", 0x0405}, {"DAN", 0x0406},
        {"DEU", 0x0407}, {"DEA", 0x0C07}, {"DES", 0x0807}, {"ELL", 0x0408}, {"ENU", 0x0409}, {"ENG", 0x0809},
        {"ENA", 0x0C09}, {"ENC", 0x1009}, {"ENZ", 0x1409}, {"ENI", 0x1809}, {"ESN", 0x0C0A}, {"ESM", 0x080A},
        {"FIN", 0x040B}, {"FRA", 0x040C}, {"FRB", 0x080C}, {"FRC", 0x0C0C}, {"FRS", 0x100C}, {"HEB", 0x040D},
        {"HUN", 0x040E}, {"ITA", 0x0410}, {"ITS", 0x0810}, {"JPN", 0x0411}, {"KOR", 0x0412}, {"NLD", 0x0413},
        {"NLB", 0x0813}, {"NOR", 0x0414}, {"NON", 0x0814}, {"PLK", 0x0415}, {"PTB", 0x0416}, {"PTG", 0x0816},
        {"ROM", 0x0418}, {"RUS", 0x0419}, {"HRV", 0x041A}, {"SKY", 0x041B}, {"SVE", 0x041D}, {"SVF", 0x081D},
        {"THA", 0x041E}, {"TRK", 0x041F}, {"SLV", 0x0424}, {"ETI", 0x0425}, {"LVI", 0x0426}, {"LTH", 0x0427},
    };
    const std::string code = localeLanguageAbbreviation();
    for (const Language& l : kLanguages) {
        if (code == l.abbreviation)
            return l.id;
    }
    return 0x0409;
}

std::string localeShortDatePicture() noexcept
{
    try {
        return setting("QAN_SHORT_DATE_FORMAT", "M/d/yyyy");
    } catch (...) {
        return {};
    }
}

std::string localeLongDatePicture() noexcept
{
    try {
        return setting("QAN_LONG_DATE_FORMAT", "dddd, MMMM d, yyyy");
    } catch (...) {
        return {};
    }
}

std::string localeTimePicture() noexcept
{
    try {
        return setting("QAN_TIME_FORMAT", "h:mm:ss tt");
    } catch (...) {
        return {};
    }
}

bool formatDate(std::string& out, const SYSTEMTIME& date, const char* picture) noexcept
{
    // Only the date is copied, so an invalid time in the caller's record cannot make the
    // conversion fail. Going to ticks and back both validates the date and supplies the weekday
    // that "ddd" and "dddd" need.
    SYSTEMTIME midnight{};
    midnight.wYear = date.wYear;
    midnight.wMonth = date.wMonth;
    midnight.wDay = date.wDay;
    FILETIME ticks{};
    if (!systemTimeToFileTime(midnight, ticks) || !fileTimeToSystemTime(ticks, midnight))   // fills the weekday
        return false;
    try {
        const std::string chosen = pictureGiven(picture) ? std::string(picture) : localeShortDatePicture();
        out = writeDate(midnight, chosen);
        return true;
    } catch (...) {
        return false;
    }
}

bool formatTime(std::string& out, const SYSTEMTIME& time, const char* picture, unsigned flags) noexcept
{
    if (time.wHour >= 24 || time.wMinute >= 60 || time.wSecond >= 60 || time.wMilliseconds >= 1000)
        return false;
    try {
        const std::string chosen = pictureGiven(picture) ? std::string(picture) : localeTimePicture();
        const bool force24 = (flags & kTimeForce24HourFormat) != 0;
        const bool noMarker = (flags & kTimeNoTimeMarker) != 0;
        std::string text;
        bool skipBlanks = false;   // after a marker left out at the start
        // The blank is among the letters so that runs of blanks reach the callback, which can then
        // drop those next to a marker left out. The walker and the callback append to the same
        // text, which lets the marker case trim what is already written.
        walkPicture(text, chosen, "hHmst ", [&](char c, std::size_t run) {
            if (c == ' ') {
                if (!skipBlanks)
                    text.append(run, ' ');
                return;
            }
            skipBlanks = false;
            // Runs longer than two are written like two, so "hhh" gives the same as "hh".
            const int digits = run >= 2 ? 2 : 1;
            switch (c) {
            case 'h': {
                unsigned hour = time.wHour;
                // On the 12-hour clock 0 and 12 both become 12, and 13 becomes 1; with the 24-hour
                // flag the hour is written unchanged.
                if (!force24) {
                    hour %= 12;
                    if (hour == 0)
                        hour = 12;
                }
                appendNumber(text, hour, digits);
                break;
            }
            case 'H': appendNumber(text, time.wHour, digits); break;
            case 'm': appendNumber(text, time.wMinute, digits); break;
            case 's': appendNumber(text, time.wSecond, digits); break;
            default: {   // 't'
                // At 14:05:09, "h:mm:ss tt" has "2:05:09 " written by now and loses its last
                // blank. In "tt h:mm" nothing is written yet, so the blanks that follow are
                // skipped instead. A marker in the middle loses only the blanks before it, which
                // keeps its neighbours apart.
                if (noMarker) {
                    while (!text.empty() && text.back() == ' ')
                        text.pop_back();
                    skipBlanks = text.empty();
                    break;
                }
                const char* marker = time.wHour < 12 ? "AM" : "PM";
                text.append(marker, run == 1 ? 1 : 2);
                break;
            }
            }
        });
        out = std::move(text);
        return true;
    } catch (...) {
        return false;
    }
}

namespace {

// A piece of typed date text: a run of digits, a run of letters or one other
// character. Blanks only part them.
struct DateToken {
    enum Kind { kNumber, kWord, kMark } kind;
    std::string text;
};

bool isDateDigit(char c) { return c >= '0' && c <= '9'; }
bool isDateLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "3:05PM" becomes 3, ":", 05 and PM, so no blank is needed before a marker. Control characters
// and bytes outside ASCII make the whole text fail.
bool splitDateText(std::string_view text, std::vector<DateToken>& out)
{
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E)
            return false;
        std::size_t end = i + 1;
        DateToken::Kind kind = DateToken::kMark;
        if (isDateDigit(c)) {
            kind = DateToken::kNumber;
            while (end < text.size() && isDateDigit(text[end]))
                ++end;
        } else if (isDateLetter(c)) {
            kind = DateToken::kWord;
            while (end < text.size() && isDateLetter(text[end]))
                ++end;
        }
        out.push_back({kind, std::string(text.substr(i, end - i))});
        i = end;
    }
    return true;
}

// The characters a picture puts between its fields, besides the usual ones.
std::string pictureSeparators(std::string_view picture, std::string_view usual)
{
    std::string separators(usual);
    for (const char c : picture)
        if (c != '\'' && c != ' ' && !isDateLetter(c) && !isDateDigit(c) && separators.find(c) == std::string::npos)
            separators += c;
    return separators;
}

// The order of day, month and year in the short date picture ("Mdy" for
// "M/d/yyyy"); a picture that lacks one of them reads as month, day, year.
std::string dateFieldOrder(std::string_view picture)
{
    std::string order, ignored;
    walkPicture(ignored, picture, "dMy", [&](char c, std::size_t) {
        if (order.find(c) == std::string::npos)
            order += c;
    });
    return order.size() == 3 ? order : "Mdy";
}

// The digit limit counts leading zeros too, and with the limits of 2 and 4 used here the value can
// neither overflow nor exceed a WORD.
bool readDateNumber(const DateToken& token, std::size_t maxDigits, unsigned& value)
{
    if (token.kind != DateToken::kNumber || token.text.size() > maxDigits)
        return false;
    value = 0;
    for (const char c : token.text)
        value = value * 10 + static_cast<unsigned>(c - '0');
    return true;
}

// 0 for no marker, 1 for AM, 2 for PM.
int timeMarker(const DateToken& token)
{
    if (token.kind != DateToken::kWord || token.text.size() > 2)
        return 0;
    std::string word;
    for (const char c : token.text)
        word += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (word == "A" || word == "AM")
        return 1;
    if (word == "P" || word == "PM")
        return 2;
    return 0;
}

// Holds a reference, so the token list must outlive the reader and stay unchanged while it is in
// use. A failed date leaves the position alone, so a time can be tried from the same token; a
// failed time may have moved it.
struct DateTextReader {
    const std::vector<DateToken>& tokens;
    std::size_t at = 0;

    const DateToken* next(std::size_t ahead = 0) const
    {
        return at + ahead < tokens.size() ? &tokens[at + ahead] : nullptr;
    }
    bool markIn(std::size_t ahead, std::string_view separators) const
    {
        const DateToken* t = next(ahead);
        return t && t->kind == DateToken::kMark && separators.find(t->text[0]) != std::string_view::npos;
    }

    // Three numbers joined by one separator, in the picture's order.
    bool date(SYSTEMTIME& out, std::string_view order, std::string_view separators)
    {
        // The fields stand at offsets 0, 2 and 4 and the marks at 1 and 3. Both marks are checked
        // first, so the comparison never follows a null pointer; "1/2-99" fails on it.
        if (!markIn(1, separators) || !markIn(3, separators) || next(1)->text != next(3)->text)
            return false;
        SYSTEMTIME read = out;   // out changes only when the whole date reads
        unsigned year = 0;
        std::size_t yearDigits = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const DateToken* t = next(2 * k);
            unsigned value = 0;
            const char field = order[k];
            if (!t || !readDateNumber(*t, field == 'y' ? 4 : 2, value))
                return false;
            if (field == 'd')
                read.wDay = static_cast<WORD>(value);
            else if (field == 'M')
                read.wMonth = static_cast<WORD>(value);
            else
                year = value, yearDigits = t->text.size();
        }
        // The digits typed decide, not the value: "29" becomes 2029 and "30" becomes 1930, but
        // "0029" stays 29.
        if (yearDigits <= 2)
            year += year < 30 ? 2000 : 1900;
        read.wYear = static_cast<WORD>(year);
        out = read;
        at += 5;
        return true;
    }

    // The hour and optionally minutes and seconds, with a marker before or after.
    bool time(SYSTEMTIME& out, std::string_view separators)
    {
        int marker = next() ? timeMarker(*next()) : 0;
        if (marker)
            ++at;
        unsigned fields[3] = {};
        std::size_t count = 0;
        // A separator commits to another number, so "3:" fails, while "3:05" ends the loop with
        // count 2 and the seconds still 0.
        for (; count < 3; ++count) {
            if (count > 0) {
                if (!markIn(0, separators))
                    break;
                ++at;
            }
            if (!next() || !readDateNumber(*next(), 2, fields[count]))
                return false;
            ++at;
        }
        // Looked for only when none came before; in "PM 3 PM" the second marker stays unread and
        // the caller rejects it as text left over.
        if (!marker && next() && timeMarker(*next())) {
            marker = timeMarker(*next());
            ++at;
        }
        if (count == 1 && !marker)
            return false;   // a lone number is no time
        unsigned hour = fields[0];
        if (marker) {
            if (hour == 0 || hour > 12)
                return false;
            // The remainder turns 12 into 0 before the afternoon is added: 12 AM is 0, 12 PM is 12
            // and 3 PM is 15.
            hour = hour % 12 + (marker == 2 ? 12 : 0);
        }
        if (hour > 23 || fields[1] > 59 || fields[2] > 59)
            return false;
        out.wHour = static_cast<WORD>(hour);
        out.wMinute = static_cast<WORD>(fields[1]);
        out.wSecond = static_cast<WORD>(fields[2]);
        return true;
    }
};

} // namespace

bool dateToText(std::string& out, DATE date) noexcept
{
    SYSTEMTIME moment{};
    if (!variantTimeToSystemTime(date, moment))
        return false;
    try {
        // The zero day stands for no date, so its time is written even at midnight. With the
        // default pictures 0 gives "12:00:00 AM" and 1.5 gives "12/31/1899 12:00:00 PM".
        const bool zeroDay = moment.wYear == 1899 && moment.wMonth == 12 && moment.wDay == 30;
        const bool midnight = moment.wHour == 0 && moment.wMinute == 0 && moment.wSecond == 0;
        std::string text;
        if (!zeroDay)
            text = writeDate(moment, localeShortDatePicture());
        if (zeroDay || !midnight) {
            std::string time;
            if (!formatTime(time, moment, nullptr))
                return false;
            text += text.empty() ? time : " " + time;
        }
        out = std::move(text);
        return true;
    } catch (...) {
        return false;
    }
}

bool dateFromText(std::string_view text, DATE& out) noexcept
{
    try {
        std::vector<DateToken> tokens;
        if (!splitDateText(text, tokens) || tokens.empty())
            return false;
        const std::string shortPicture = localeShortDatePicture();
        const std::string dateSeparators = pictureSeparators(shortPicture, "/-.");
        const std::string timeSeparators = pictureSeparators(localeTimePicture(), ":");

        SYSTEMTIME moment{};
        moment.wYear = 1899;   // the zero day, for a time alone
        moment.wMonth = 12;
        moment.wDay = 30;
        DateTextReader reader{tokens};
        const bool hasDate = reader.date(moment, dateFieldOrder(shortPicture), dateSeparators);
        // A time must be read when there was no date or when tokens remain after it; a date that
        // uses up the text keeps the midnight that moment began with.
        if ((!hasDate || reader.next()) && !reader.time(moment, timeSeparators))
            return false;
        if (reader.next())
            return false;   // text left over
        DATE value = 0;
        // The reader limits only the digits of day and month, so a date such as 2/30 gets this far
        // and is refused by the conversion.
        if (!systemTimeToVariantTime(moment, value))
            return false;   // no such day, or a year out of range
        out = value;
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace plat
