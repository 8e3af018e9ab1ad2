// core/util/textsort.cpp — the numeric-or-text sort order.

#include "core/util/textutil.h"

#include "core/util/textinternal.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/uvernum.h>

#include <dlfcn.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

using namespace qanutil;

namespace {

// Numbers are read from at most this many characters.
constexpr std::size_t kLongestNumber = 63;

// ICU's collation, loaded the first time a text is sorted by the locale: the
// two ICU libraries cost every process that loads this library 2 ms or more
// of symbol binding at start-up, and most of the suite's short processes
// never sort a text. The names are ICU's versioned ones (ucol_open_72), as
// the headers rename them.
#define QAN_ICU_NAME(function) QAN_ICU_TEXT(function)
#define QAN_ICU_TEXT(name) #name

struct IcuCollation {
    decltype(&uloc_getDefault) getDefault = nullptr;
    decltype(&ucol_open) open = nullptr;
    decltype(&ucol_close) close = nullptr;
    decltype(&ucol_strcollUTF8) strcollUTF8 = nullptr;

    IcuCollation()
    {
        // Kept for the life of the process, as a linked library would be.
        void* library = ::dlopen("libicui18n.so." U_ICU_VERSION_SHORT, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return;
        getDefault = reinterpret_cast<decltype(getDefault)>(::dlsym(library, QAN_ICU_NAME(uloc_getDefault)));
        open = reinterpret_cast<decltype(open)>(::dlsym(library, QAN_ICU_NAME(ucol_open)));
        close = reinterpret_cast<decltype(close)>(::dlsym(library, QAN_ICU_NAME(ucol_close)));
        strcollUTF8 = reinterpret_cast<decltype(strcollUTF8)>(::dlsym(library, QAN_ICU_NAME(ucol_strcollUTF8)));
        if (!getDefault || !open || !close || !strcollUTF8)
            open = nullptr;
    }
};

// The collator of the user's locale (ICU's default locale, from the
// process's locale settings), opened once. Comparisons on it are safe from
// any thread. A process left in the C or POSIX locale has chosen no language;
// it sorts as English (United States), the suite's default user locale,
// rather than by code point. Without ICU it sorts by code point.
class LocaleCollator {
public:
    LocaleCollator()
    {
        if (!icu_.open)
            return;
        const char* locale = icu_.getDefault();
        if (std::strcmp(locale, "en_US_POSIX") == 0)
            locale = "en_US";
        UErrorCode status = U_ZERO_ERROR;
        collator_ = icu_.open(locale, &status);
        if (U_FAILURE(status) && collator_) {
            icu_.close(collator_);
            collator_ = nullptr;
        }
    }
    ~LocaleCollator()
    {
        if (collator_)
            icu_.close(collator_);
    }
    LocaleCollator(const LocaleCollator&) = delete;
    LocaleCollator& operator=(const LocaleCollator&) = delete;

    int compare(std::string_view a, std::string_view b) const
    {
        if (collator_) {
            UErrorCode status = U_ZERO_ERROR;
            const UCollationResult r = icu_.strcollUTF8(collator_, a.data(), static_cast<int32_t>(a.size()),
                                                        b.data(), static_cast<int32_t>(b.size()), &status);
            if (U_SUCCESS(status))
                return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
        }
        const int c = a.compare(b);   // no collator: code-point order
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }

private:
    IcuCollation icu_;
    UCollator* collator_ = nullptr;
};

const LocaleCollator& localeCollator()
{
    static const LocaleCollator collator;
    return collator;
}

bool isNumberText(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// Reads as much of the text as forms a number; 0 when none does.
double numberOf(std::string_view s)
{
    s = s.substr(0, kLongestNumber);
    double value = 0;
    if (std::from_chars(s.data(), s.data() + s.size(), value).ec != std::errc())
        return 0;
    return value;
}

bool upperCopy(const char* text, std::string& copy) noexcept
{
    try {
        copy = text;
    } catch (...) {
        return false;
    }
    for (char& c : copy)
        c = upperAscii(c);
    return true;
}

} // namespace

int vyxutil_utlSortByNumberAndString(const char* a, const char* b)
{
    const bool aEmpty = !a || !*a;
    const bool bEmpty = !b || !*b;
    if (aEmpty)
        return bEmpty ? 0 : -1;
    if (bEmpty)
        return 1;

    if (isNumberText(a) && isNumberText(b)) {
        const double x = numberOf(a);
        const double y = numberOf(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }

    std::string upperA, upperB;
    if (!upperCopy(a, upperA))
        return -1;
    if (!upperCopy(b, upperB))
        return 1;
    const LocaleCollator& collator = localeCollator();
    if (upperA.size() == upperB.size())
        return collator.compare(upperA, upperB);

    // Compare over the shorter length, the longer text cut on a whole
    // character; a text that equals the start of the other goes first.
    const std::size_t common = std::min(upperA.size(), upperB.size());
    const std::string_view headA = std::string_view(upperA).substr(0, wholePrefix(upperA, common));
    const std::string_view headB = std::string_view(upperB).substr(0, wholePrefix(upperB, common));
    if (const int c = collator.compare(headA, headB); c != 0)
        return c;
    return upperA.size() < upperB.size() ? -1 : 1;
}
