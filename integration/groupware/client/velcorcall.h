// integration/groupware/client/velcorcall.h — the groupware client stand-in's
// road to the Velcor store: its objects reached by member name, and the
// session of the client's user.
//
// The user and the server come from the settings QAN_KESTO_SERVER,
// QAN_KESTO_USER and QAN_KESTO_PASSWORD; each falls back to the Velcor
// store's own first-user setting (QAN_VELCOR_SERVER, QAN_VELCOR_SHORT_NAME,
// QAN_VELCOR_PASSWORD), so the client logs in to the server `make run` made.
#pragma once

#include "platform/bstr.h"
#include "platform/unknown.h"
#include "platform/variant.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kesto {

using plat::Variant;

// A failed call; the HRESULT travels to the caller of the stand-in's member.
class Failure : public std::runtime_error {
public:
    Failure(HRESULT hr, const std::string& what) : std::runtime_error(what), hr_(hr) {}
    HRESULT hr() const noexcept { return hr_; }

private:
    HRESULT hr_;
};

// One held reference to an object.
class Ref {
public:
    Ref() = default;
    explicit Ref(IDispatch* p) noexcept : p_(p) {}   // takes the reference
    Ref(const Ref& o) noexcept : p_(o.p_)
    {
        if (p_)
            p_->AddRef();
    }
    Ref& operator=(Ref o) noexcept
    {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Ref()
    {
        if (p_)
            p_->Release();
    }
    IDispatch* get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

private:
    IDispatch* p_ = nullptr;
};

// The member called by name, arguments in call order; throws Failure.
Variant call(const Ref& target, const char* member, std::vector<Variant> args = {});
Ref callObject(const Ref& target, const char* member, std::vector<Variant> args = {});   // null when none
std::string callText(const Ref& target, const char* member, std::vector<Variant> args = {});
double callNumber(const Ref& target, const char* member, std::vector<Variant> args = {});

std::string textOf(const VARIANT& v);
Variant objectVariant(const Ref& r);
// The elements of a store vector object.
std::vector<Ref> elementsOf(const Ref& vector);

// OLE dates (days since 30 December 1899) and the store's seconds since 1970.
inline double oleDateOfSeconds(double seconds) { return seconds / 86400.0 + 25569.0; }
inline double secondsOfOleDate(double date) { return (date - 25569.0) * 86400.0; }

// The logged-in user's session on the server: the store's bridge and session.
struct Connection {
    std::string server;
    Ref bridge;
    Ref session;
};
using ConnectionPtr = std::shared_ptr<Connection>;

// The session for the server (empty: the configured one); one per server
// and process, made on first use. Throws Failure when the login is refused.
ConnectionPtr connectTo(const std::string& server);
std::string configuredServer();

// The store's database path of a file path the client is given: the
// support database is known by its file name wherever it lies.
std::string databasePathOf(const std::string& filePath);
inline constexpr const char* kSupportDatabaseName = "qankestoi.kdb";

// The ASCII case fold used for names.
bool sameText(const std::string& a, const std::string& b);

}  // namespace kesto
