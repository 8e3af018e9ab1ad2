// integration/office/unohost/unotext.h — what the bridge's sources share
// about UNO: text both ways, a named value, and UNO's exceptions as the
// host's COM errors. Seen only by the bridge and the extension (UNO inside).
#pragma once

#include "integration/office/framework/hostmodel.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/uno/Exception.hpp>
#include <rtl/ustring.hxx>

#include <string>

namespace unohost {

inline std::string utf8(const rtl::OUString& text)
{
    return rtl::OUStringToOString(text, RTL_TEXTENCODING_UTF8).getStr();
}

inline rtl::OUString ustr(const std::string& text)
{
    return rtl::OStringToOUString(rtl::OString(text.c_str()), RTL_TEXTENCODING_UTF8);
}

inline com::sun::star::beans::PropertyValue namedValue(const char* name, const com::sun::star::uno::Any& value)
{
    com::sun::star::beans::PropertyValue p;
    p.Name = rtl::OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

inline constexpr std::int32_t kUnoCallFailed = static_cast<std::int32_t>(0x80004005u);

// Runs f; a UNO exception comes out as the host's COM error.
template <class F>
auto guarded(F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const office::HostError&) {
        throw;
    } catch (const com::sun::star::uno::Exception& e) {
        throw office::HostError{kUnoCallFailed, utf8(e.Message)};
    }
}

} // namespace unohost
