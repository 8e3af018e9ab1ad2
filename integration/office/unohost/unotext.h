// integration/office/unohost/unotext.h — what the bridge's sources share
// about UNO: text both ways, a named value, and UNO's exceptions as the
// host's COM errors. Seen only by the bridge and the extension (UNO inside).
#pragma once

#include "integration/office/framework/hostmodel.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/uno/Exception.hpp>
#include <com/sun/star/uno/XInterface.hpp>
#include <rtl/ustring.hxx>

#include <cstddef>
#include <deque>
#include <mutex>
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

// Over a remote bridge, what the office hands us in a call is kept until a
// few later calls have come. The office's bridge writes each call to us from
// a copy of its arguments and drops that copy only after the write; when the
// object died meanwhile in the office (a toolbar's controller disposed, an
// embedded object removed), that copy is its last reference, and its
// destructor then waits on the office's main lock inside the bridge's writer,
// while the thread holding the lock waits for the writer to send its next
// call to us: the office hangs. While we hold the object, the office's bridge
// holds it for us, and our release of it comes after a later call, so after
// the writer dropped its copy. In the office's own process there is no bridge
// and nothing is kept.
class ArrivalKeeper {
public:
    explicit ArrivalKeeper(bool overBridge) : overBridge_(overBridge) {}
    void keep(const com::sun::star::uno::Reference<com::sun::star::uno::XInterface>& object)
    {
        if (!overBridge_ || !object.is())
            return;
        std::deque<com::sun::star::uno::Reference<com::sun::star::uno::XInterface>> gone;   // released unlocked
        std::lock_guard<std::mutex> lock(mutex_);
        kept_.push_back(object);
        while (kept_.size() > kKept) {
            gone.push_back(std::move(kept_.front()));
            kept_.pop_front();
        }
    }
    void keep(const com::sun::star::uno::Any& value)
    {
        if (value.getValueTypeClass() == com::sun::star::uno::TypeClass_INTERFACE)
            keep(com::sun::star::uno::Reference<com::sun::star::uno::XInterface>(value, com::sun::star::uno::UNO_QUERY));
    }

    // Lets go of everything kept, once the office makes no more calls to
    // the keeper's owner.
    void clear()
    {
        std::deque<com::sun::star::uno::Reference<com::sun::star::uno::XInterface>> gone;   // released unlocked
        std::lock_guard<std::mutex> lock(mutex_);
        gone.swap(kept_);
    }

private:
    static constexpr std::size_t kKept = 32;
    const bool overBridge_;
    std::mutex mutex_;
    std::deque<com::sun::star::uno::Reference<com::sun::star::uno::XInterface>> kept_;
};

} // namespace unohost
