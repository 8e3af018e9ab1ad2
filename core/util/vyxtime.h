// core/util/vyxtime.h — time conversions, the product time string, ISO 8601
// text and dates for display.
//
// Product time string: "yyyy-MM-dd-HH.mm.ss.ffffff", 26 characters, always
// UTC, with microseconds written as milliseconds × 1000; for example
// "2024-01-31-13.45.07.123000". The all-zero text of that shape marks an
// unset time and reads as 1601-01-01 00:00:00.000.
//
// Automation dates (VT_DATE) always hold local time; SYSTEMTIME records and
// seconds since 1970 hold UTC unless a name says local. Local time is the
// C library's (platform/systemtime.h), so TZ decides it.
//
// Results are S_OK or E_FAIL unless a routine says otherwise. Every routine
// that writes text is given the buffer's whole size, terminator included, and
// never writes past it. None keeps state.
#pragma once

#include "platform/export.h"
#include "platform/types.h"
#include "platform/variant.h"

#include <cstddef>

// ---- Conversions (out argument first) --------------------------------------
// E_FAIL for a null argument or a moment the conversion cannot hold.

QAN_EXPORT_C HRESULT vyxutil_timeGetLocalSystemTimeFromSystemTime(SYSTEMTIME* local, const SYSTEMTIME* utc);
QAN_EXPORT_C HRESULT vyxutil_timeGetSystemTimeFromLocalSystemTime(SYSTEMTIME* utc, const SYSTEMTIME* local);
// Seconds since 1970 to the record; the record is cleared first.
QAN_EXPORT_C HRESULT vyxutil_timeGetSystemTimeFromTime(SYSTEMTIME* utc, LONG seconds);
QAN_EXPORT_C HRESULT vyxutil_timeGetSystemTimeFromTime64(SYSTEMTIME* utc, LONGLONG seconds);
// The record to whole seconds since 1970 (rounded down; negative before
// 1970), cleared first. The 32-bit form keeps the low 32 bits.
QAN_EXPORT_C HRESULT vyxutil_timeGetTimeFromSystemTime(LONG* seconds, const SYSTEMTIME* utc);
QAN_EXPORT_C HRESULT vyxutil_timeGetTime64FromSystemTime(LONGLONG* seconds, const SYSTEMTIME* utc);

// The out VARIANT is initialised (made empty) first, and becomes VT_DATE in
// local time, to the second.
QAN_EXPORT_C HRESULT vyxutil_oleGetDateVariantFromSystemTime(VARIANT* date, const SYSTEMTIME* utc);
// Reads the VARIANT's date value whatever its type says.
QAN_EXPORT_C HRESULT vyxutil_oleGetSystemTimeFromDateVariant(SYSTEMTIME* utc, const VARIANT* date);
// 0 and -1 (0xFFFFFFFF) mean no time and give VT_NULL.
QAN_EXPORT_C HRESULT vyxutil_oleGetDateVariantFromTime(VARIANT* date, LONG seconds);
QAN_EXPORT_C HRESULT vyxutil_oleGetTimeFromDateVariant(LONG* seconds, const VARIANT* date);
// The same two, under the names scripting clients call.
QAN_EXPORT_C HRESULT vyxutil_oleVbGetDateVariantFromTime(VARIANT* date, LONG seconds);
QAN_EXPORT_C HRESULT vyxutil_oleVbGetTimeFromDateVariant(LONG* seconds, const VARIANT* date);
// A null or empty text gives VT_NULL; otherwise the reader's result.
QAN_EXPORT_C HRESULT vyxutil_oleGetDateVariantFromVyxTimeString(VARIANT* date, const char* text);
QAN_EXPORT_C HRESULT vyxutil_oleGetVyxTimeStringFromDateVariant(char* text, std::size_t size, const VARIANT* date);

// ---- Product time string -----------------------------------------------------

// Writes the product time string of the record, cut to size (still S_OK when
// cut). E_FAIL, with the buffer emptied, for a record that is not a valid
// date and time.
QAN_EXPORT_C HRESULT vyxutil_timeGetVyxTimeStringFromSystemTime(char* text, std::size_t size, const SYSTEMTIME* utc);
// Reads a product time string, or, when the text holds no '.' and no '-'
// after its first character, a number of seconds since 1970 (leading blanks
// and a sign allowed, read up to the first other character). Fields that are
// missing read as 0; a text that is not a valid time reads as 1601-01-01
// 00:00:00.000. E_FAIL only for a null record or a null or empty text.
QAN_EXPORT_C HRESULT vyxutil_timeGetSystemTimeFromVyxTimeString(SYSTEMTIME* utc, const char* text);
// 1 when the first 26 characters have the shape "0000-00-00-00.00.00.000000"
// (a digit wherever it has '0'); later characters are not looked at.
QAN_EXPORT_C BOOL vyxutil_timeStringIsVyxTimeString(const char* text);

// ---- ISO 8601 -----------------------------------------------------------------
//
// The shapes read, tried in this order (Y M D h m s one decimal digit each, f
// one or more digits of fraction, of which the first six count):
//    1 YYYY-MM-DDThh:mm:ss.f-hh:mm     7 YYYY-MM-DDThh:mm+hh:mm
//    2 YYYY-MM-DDThh:mm:ss.f+hh:mm     8 YYYY-MM-DDThh:mm:ssZ
//    3 YYYY-MM-DDThh:mm:ss-hh:mm       9 YYYY-MM-DDThh:mmZ
//    4 YYYY-MM-DDThh:mm:ss+hh:mm      10 YYYY-MM-DD
//    5 YYYY-MM-DDThh:mm:ss.fZ         11 YYYY-MM
//    6 YYYY-MM-DDThh:mm-hh:mm         12 YYYY
// A shape matches when all of its numbers are there; what follows the last
// number is not looked at, so a missing final "Z" still reads as UTC
// ("2024-01-31T13:45:07" is shape 8).

// 1 when the text matches one of the shapes, else 0.
QAN_EXPORT_C BOOL vyxutil_timeStringIsISO8601TimeString(const char* text);
// Writes the product time string of an ISO 8601 text: a time with an offset
// is moved to UTC; a time without one is taken as UTC; missing fields are 0
// (day and month 1). Nothing is written for a text of no shape, and a time
// with an offset that is not a valid time ends without writing.
QAN_EXPORT_C void vyxutil_timeGetVyxTimeStringFromISO8601TimeString(char* text, std::size_t size, const char* iso);
// Writes "yyyy-MM-ddTHH:mm:ss.fZ" with the first digit of the fraction;
// nothing when the text cannot be read as a product time string.
QAN_EXPORT_C void vyxutil_timeGetISO8601TimeStringFromVyxTimeString(char* iso, std::size_t size, const char* text);

// ---- Display ------------------------------------------------------------------
// Pictures are those of platform/locale.h. E_FAIL also when the text does not
// fit the buffer (the buffer then holds what fitted).

// The locale's date picture (short or long) and/or time picture, joined by a
// blank when both are asked for.
QAN_EXPORT_C HRESULT vyxutil_timeGetDateTimeFormatString(char* text, std::size_t size, BOOL date, BOOL shortDate,
                                                         BOOL time);
// The locale's short date followed by " - " when date is set, then the time
// in 24-hour form without AM/PM when time is set: "1/31/2024 - 13:45:07".
// when is a local time, or null for now.
QAN_EXPORT_C HRESULT vyxutil_timeGetDateTimeString(char* text, std::size_t size, BOOL date, BOOL time,
                                                   const SYSTEMTIME* when);
QAN_EXPORT_C HRESULT vyxutil_timeGetCurrentDateTimeString(char* text, std::size_t size, BOOL date, BOOL time);
// Formats the record (taken as UTC and shown in local time when local is set)
// with the pictures, or the locale's short date and time pictures when they
// are null or empty: the date when date is exactly 1, then, when time is
// exactly 1, a blank (with blank set and a date before it) and the time.
QAN_EXPORT_C HRESULT vyxutil_timeFormatDateTimeStringFromSystemTime(char* text, std::size_t size,
                                                                    const char* datePicture, const char* timePicture,
                                                                    BOOL date, BOOL time, BOOL blank,
                                                                    const SYSTEMTIME* when, BOOL local);
// The same for seconds since 1970, shown in local time with the blank.
QAN_EXPORT_C HRESULT vyxutil_timeFormatDateTimeStringFromTime(char* text, std::size_t size, const char* datePicture,
                                                              const char* timePicture, BOOL date, BOOL time,
                                                              LONG seconds);
