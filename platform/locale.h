// platform/locale.h — the facts of the default locale that the suite reads,
// and date and time pictures.
//
// The suite was written against one default locale of the machine, named by
// a three-letter abbreviation of its language ("ENU" English (United States),
// "ENG" English (United Kingdom), "ESM" Spanish (Mexico), "JPN", "HEB",
// "ARE" Arabic (Egypt) …). Here it comes from settings in the environment:
//
//   QAN_LANGUAGE            the abbreviation itself, when set and not empty;
//                           otherwise it is derived from LC_ALL, else LANG
//                           ("en_GB.UTF-8" gives "ENG"), through a small table
//                           of locales; "C", "POSIX", an unknown or missing
//                           locale give "ENU".
//   QAN_SHORT_DATE_FORMAT   the short date picture, default "M/d/yyyy"
//   QAN_LONG_DATE_FORMAT    the long date picture, default "dddd, MMMM d, yyyy"
//   QAN_TIME_FORMAT         the time picture, default "h:mm:ss tt"
//
// The defaults are those of English (United States), whatever the language;
// day and month names and the AM/PM markers are English.
//
// Pictures (as the Windows date and time formatters read them):
//   date:  d dd ddd dddd   day, two digits, abbreviated name, full name
//          M MM MMM MMMM   month, two digits, abbreviated name, full name
//          y yy yyyy       year in two digits without / with a leading zero,
//                          year in full (yyy and longer runs give it in full)
//          g gg            era ("A.D.")
//   time:  h hh H HH       hour 12- or 24-hour, without or with a leading zero
//          m mm s ss       minute, second
//          t tt            "A"/"P", "AM"/"PM"
//   Text between single quotes is copied as it stands; two single quotes give
//   one. Any other character is copied as it stands, and so are the time
//   letters in a date picture and the date letters in a time picture.
#pragma once

#include "platform/export.h"
#include "platform/types.h"

#include <string>
#include <string_view>

namespace plat {

// The abbreviated language name of the default locale, in upper case.
QAN_EXPORT std::string localeLanguageAbbreviation() noexcept;
// The Windows language identifier of that language ("ENU" 0x0409, "JPN"
// 0x0411, "CHT" 0x0404 ...): primary language in the low ten bits, the
// sub-language above. An abbreviation without one gives 0x0409.
QAN_EXPORT WORD userDefaultLanguageId() noexcept;

QAN_EXPORT std::string localeShortDatePicture() noexcept;
QAN_EXPORT std::string localeLongDatePicture() noexcept;
QAN_EXPORT std::string localeTimePicture() noexcept;

// Options of formatTime (the values of the Windows flags).
enum TimeFormatFlags : unsigned {
    kTimeNoTimeMarker = 0x4,       // leave out the AM/PM marker and the blanks beside it
    kTimeForce24HourFormat = 0x8,  // h and hh read as H and HH
};

// Writes the date part of the record with the picture, or with the short
// date picture when picture is null or empty. Only the year, month and day
// are looked at, and the day of the week is worked out from them. False, and
// out untouched, when they are not a valid date of the years 1601 to 30827.
QAN_EXPORT bool formatDate(std::string& out, const SYSTEMTIME& date, const char* picture) noexcept;

// Writes the time part with the picture, or with the time picture when
// picture is null or empty. False, and out untouched, when the hour, minute,
// second or milliseconds are out of range.
QAN_EXPORT bool formatTime(std::string& out, const SYSTEMTIME& time, const char* picture, unsigned flags = 0) noexcept;

// Automation dates as text, as automation values show and read them.
//
// Written: the short date picture, a blank and the time picture, to the
// nearest second; the date alone when the time is midnight, the time alone
// on the zero day (30 December 1899, the value's whole part 0). False for a
// value that is no date of the years 100 to 9999.
QAN_EXPORT bool dateToText(std::string& out, DATE date) noexcept;

// Read: what a user types in the order of the short date picture, with or
// without a time, or a time alone (which falls on the zero day). The date is
// three numbers joined by one separator ("/", "-", "." or the picture's own);
// a year of one or two digits falls in 1930 to 2029, one of three or four is
// taken as it stands (100 to 9999). The time is the hour, then optionally the
// minutes and seconds, joined by ":" or the time picture's separator, with or
// without an AM/PM marker ("AM", "PM", "A", "P", any case; 12 AM is
// midnight); an hour alone needs the marker. Blanks around the parts are
// allowed. False, and out untouched, for anything else: a day the month does
// not have, an hour past 23, a marker on hour 0 or above 12, text left over.
QAN_EXPORT bool dateFromText(std::string_view text, DATE& out) noexcept;

} // namespace plat
