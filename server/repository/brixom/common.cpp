// server/repository/brixom/common.cpp — errors, texts and times of the module.

#include "server/repository/brixom/internal.h"

#include "platform/bstr.h"

#include <cstdio>
#include <cmath>

namespace brx::detail {

// Turns exceptions into COM results and converts between Automation values and the module's UTF-8
// text. Bodies run inside guarded, where a thrown ApiError carries its own HRESULT and other
// exceptions map to a general one. The bad_alloc handler must stand before the one for
// std::exception, its base class, or running out of memory would be reported as a storage error.
// Dates are held as UTC text such as 20240131T120000Z, and oleDateOfText and textOfOleDate convert
// that form to and from OLE day counts.
HRESULT guarded(REFIID iid, const std::function<void()>& body) noexcept
{
    HRESULT hr = S_OK;
    std::string text;
    try {
        body();
        return S_OK;
    } catch (const ApiError& e) {
        hr = e.hr;
        text = e.text;
    } catch (const search::SearchError& e) {
        hr = BRX_E_SEARCH_SYNTAX;
        text = e.what();
    } catch (const sql::StoreError& e) {
        hr = e.constraint() ? BRX_E_EXISTS : BRX_E_STORAGE;
        text = e.what();
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
        text = "out of memory";
    } catch (const std::exception& e) {
        hr = BRX_E_STORAGE;
        text = e.what();
    } catch (...) {
        hr = E_FAIL;
        text = "unexpected failure";
    }
    return plat::reportError(iid, "Brixom", text.c_str(), hr);
}

std::string utf8(BSTR text) { return plat::bstrToUtf8(text); }

BSTR newBstr(std::string_view text)
{
    BSTR out = plat::bstrFromUtf8(text);
    // Thrown inside guarded, this becomes E_OUTOFMEMORY.
    if (out == nullptr)
        throw std::bad_alloc();
    return out;
}

bool isMissing(const VARIANT& v)
{
    const VARIANT* p = &v;
    if (p->vt == (plat::VT_BYREF | plat::VT_VARIANT) && p->pvarVal)
        p = p->pvarVal;
    // Automation passes an omitted optional argument as an error variant with this code.
    return p->vt == plat::VT_ERROR && p->scode == DISP_E_PARAMNOTFOUND;
}

std::optional<std::string> textOf(const VARIANT& v)
{
    const VARIANT* p = &v;
    if (p->vt == (plat::VT_BYREF | plat::VT_VARIANT) && p->pvarVal)
        p = p->pvarVal;
    // No value differs from an empty BSTR, which yields an engaged optional holding "".
    if (isMissing(*p) || p->vt == plat::VT_EMPTY || p->vt == plat::VT_NULL)
        return std::nullopt;
    if (p->vt == plat::VT_DATE)
        return textOfOleDate(p->date);
    plat::Variant text;
    if (FAILED(plat::VariantChangeType(&text, p, 0, plat::VT_BSTR)))
        refuse(BRX_E_INVALID_VALUE, "a value that is no text");
    return utf8(text.bstrVal);
}

std::string timeText(std::time_t t)
{
    std::tm tm{};
    gmtime_r(&t, &tm);
    char out[96];
    std::snprintf(out, sizeof out, "%04d%02d%02dT%02d%02d%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min, tm.tm_sec);
    return out;
}

std::string nowText() { return timeText(std::time(nullptr)); }

namespace {
// OLE dates count days from 1899-12-30.
constexpr double kOleEpochOffsetDays = 25569.0;   // 1970-01-01
constexpr double kSecondsPerDay = 86400.0;
}  // namespace

std::optional<double> oleDateOfText(const std::string& text)
{
    int y, mo, d, h, mi, s;
    char t = 0, z = 0;
    if (text.size() != 16 || std::sscanf(text.c_str(), "%4d%2d%2d%c%2d%2d%2d%c", &y, &mo, &d, &t, &h, &mi, &s, &z) != 8 ||
        t != 'T' || z != 'Z' || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // timegm reads the fields as UTC. For 19700102T120000Z it gives 129600 seconds, which is 1.5
    // days, so the result is 25570.5.
    const std::time_t when = timegm(&tm);
    return kOleEpochOffsetDays + static_cast<double>(when) / kSecondsPerDay;
}

std::string textOfOleDate(double date)
{
    // NaN compares false with both bounds, so it needs the isfinite test.
    if (!std::isfinite(date) || date < -657434.0 || date > 2958465.0)
        refuse(BRX_E_INVALID_VALUE, "a date out of range");
    // Most times of day have no exact binary fraction. Rounding keeps a product just below a whole
    // second from losing that second in the cast.
    const double seconds = std::round((date - kOleEpochOffsetDays) * kSecondsPerDay);
    return timeText(static_cast<std::time_t>(seconds));
}

}  // namespace brx::detail
