// platform/locale.cpp — locale facts and date and time pictures.

#include "platform/locale.h"

#include "platform/environment.h"
#include "platform/systemtime.h"

#include <cstdio>
#include <string_view>

namespace plat {
namespace {

constexpr const char* kDefaultLanguage = "ENU";

// Locales and the abbreviations their languages go by. A row with no
// territory gives the language's abbreviation for territories not listed.
struct LocaleRow {
    std::string_view language;
    std::string_view territory;
    const char* abbreviation;
};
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
    const std::string_view name = locale.substr(0, locale.find_first_of(".@"));
    const auto underscore = name.find('_');
    const std::string_view language = name.substr(0, underscore);
    const std::string_view territory = underscore == std::string_view::npos ? "" : name.substr(underscore + 1);
    for (const LocaleRow& row : kLocales)
        if (row.language == language && (row.territory == territory || row.territory.empty()))
            return row.abbreviation;
    return kDefaultLanguage;
}

std::string setting(const char* name, const char* fallback)
{
    const auto value = environmentVariable(name);
    return value && !value->empty() ? *value : std::string(fallback);
}

constexpr const char* kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};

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
            if (i + 1 < picture.size() && picture[i + 1] == '\'') {   // '' outside a quote
                out += '\'';
                i += 2;
                continue;
            }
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
        if (letters.find(c) == std::string_view::npos) {
            out += c;
            ++i;
            continue;
        }
        std::size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c)
            ++run;
        letter(c, run);
        i += run;
    }
}

bool pictureGiven(const char* picture) { return picture && *picture; }

} // namespace

std::string localeLanguageAbbreviation() noexcept
{
    try {
        std::string code = setting("QAN_LANGUAGE", "");
        if (code.empty()) {
            const std::string locale = setting("LC_ALL", setting("LANG", "").c_str());
            code = abbreviationOfLocale(locale);
        }
        for (char& c : code)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        return code;
    } catch (...) {
        return kDefaultLanguage;
    }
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
    SYSTEMTIME midnight{};
    midnight.wYear = date.wYear;
    midnight.wMonth = date.wMonth;
    midnight.wDay = date.wDay;
    FILETIME ticks{};
    if (!systemTimeToFileTime(midnight, ticks) || !fileTimeToSystemTime(ticks, midnight))   // fills the weekday
        return false;
    try {
        const std::string chosen = pictureGiven(picture) ? std::string(picture) : localeShortDatePicture();
        std::string text;
        walkPicture(text, chosen, "dMyg", [&](char c, std::size_t run) {
            switch (c) {
            case 'd':
                if (run <= 2)
                    appendNumber(text, date.wDay, static_cast<int>(run));
                else
                    text += std::string_view(kDayNames[midnight.wDayOfWeek]).substr(0, run == 3 ? 3 : std::string_view::npos);
                break;
            case 'M':
                if (run <= 2)
                    appendNumber(text, date.wMonth, static_cast<int>(run));
                else
                    text += std::string_view(kMonthNames[date.wMonth - 1]).substr(0, run == 3 ? 3 : std::string_view::npos);
                break;
            case 'y':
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
        out = std::move(text);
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
        walkPicture(text, chosen, "hHmst ", [&](char c, std::size_t run) {
            if (c == ' ') {
                if (!skipBlanks)
                    text.append(run, ' ');
                return;
            }
            skipBlanks = false;
            const int digits = run >= 2 ? 2 : 1;
            switch (c) {
            case 'h': {
                unsigned hour = time.wHour;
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

} // namespace plat
