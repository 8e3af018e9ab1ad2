// server/repository/velcor/tests/vctest.h — a fresh groupware server per test
// and calls by name, as the object layer makes them.
#pragma once

#include "server/repository/velcor/objects.h"
#include "server/repository/velcor/setup.h"

#include "platform/bstr.h"
#include "platform/safearray.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace vctest {

using plat::Variant;

inline constexpr const char* kUser = "alee";
inline constexpr const char* kPassword = "web-secret-1";
inline constexpr const char* kCanonical = "CN=Ann Lee/O=Acme";

// A server name of its own for the running test.
inline std::string freshServerName()
{
    static int counter = 0;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info ? info->name() : "server") + "_" + std::to_string(counter++);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            c = '_';
    return name;
}

// One held object reference.
class Ref {
public:
    Ref() = default;
    explicit Ref(IDispatch* p) : p_(p) {}   // takes the reference
    Ref(const Ref& o) : p_(o.p_)
    {
        if (p_)
            p_->AddRef();
    }
    Ref& operator=(Ref o)
    {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Ref()
    {
        if (p_)
            p_->Release();
    }
    IDispatch* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    IDispatch* p_ = nullptr;
};

struct Result {
    HRESULT hr = S_OK;
    WORD code = 0;   // the exception's 16-bit code
    std::string description;   // the exception's words
    Variant value;

    bool ok() const { return SUCCEEDED(hr); }
    std::string text() const
    {
        Variant t;
        if (value.vt == VT_EMPTY || FAILED(VariantChangeType(&t, &value, 0, VT_BSTR)))
            return {};
        return plat::bstrToUtf8(t.bstrVal);
    }
    long number() const
    {
        Variant n;
        if (FAILED(VariantChangeType(&n, &value, 0, VT_I4)))
            return -9999;
        return n.lVal;
    }
    Ref object() const
    {
        if (value.vt != VT_DISPATCH || value.pdispVal == nullptr)
            return Ref();
        value.pdispVal->AddRef();
        return Ref(value.pdispVal);
    }
    bool isNullObject() const { return value.vt == VT_DISPATCH && value.pdispVal == nullptr; }
};

inline Variant text(const std::string& s) { return Variant::ofText(s); }
inline Variant number(double n) { return Variant::ofR8(n); }
inline Variant boolean(bool b) { return Variant::ofBool(b); }
inline Variant object(const Ref& r)
{
    Variant v;
    v.vt = VT_DISPATCH;
    v.pdispVal = r.get();
    if (r.get())
        r.get()->AddRef();
    return v;
}

// GetIDsOfNames (locale 0x400), then Invoke.
inline Result call(const Ref& target, const char* name, std::vector<Variant> args = {},
                   WORD flags = plat::DISPATCH_METHOD | plat::DISPATCH_PROPERTYGET)
{
    Result r;
    plat::Bstr wide(plat::bstrFromUtf8(name));
    LPOLESTR names[] = {wide.get()};
    DISPID id = 0;
    r.hr = target.get()->GetIDsOfNames(plat::GUID_NULL, names, 1, 0x400, &id);
    if (FAILED(r.hr))
        return r;
    std::vector<VARIANT> reversed;
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        reversed.push_back(*it);
    DISPID putId = plat::DISPID_PROPERTYPUT;
    const bool put = flags & (plat::DISPATCH_PROPERTYPUT | plat::DISPATCH_PROPERTYPUTREF);
    plat::DISPPARAMS params{reversed.data(), put ? &putId : nullptr, static_cast<UINT>(reversed.size()),
                            put ? 1u : 0u};
    EXCEPINFO exception{};
    UINT argErr = 0;
    r.hr = target.get()->Invoke(id, plat::GUID_NULL, 0x400, flags, &params, &r.value, &exception, &argErr);
    r.code = exception.wCode;
    if (exception.bstrDescription)
        r.description = plat::bstrToUtf8(exception.bstrDescription);
    plat::SysFreeString(exception.bstrSource);
    plat::SysFreeString(exception.bstrDescription);
    plat::SysFreeString(exception.bstrHelpFile);
    return r;
}

inline Result put(const Ref& target, const char* name, Variant value)
{
    std::vector<Variant> args;
    args.push_back(std::move(value));
    return call(target, name, std::move(args), plat::DISPATCH_PROPERTYPUT);
}

// The object a call gives; fails the test when there is none.
inline Ref get(const Ref& target, const char* name, std::vector<Variant> args = {})
{
    Result r = call(target, name, std::move(args));
    EXPECT_TRUE(r.ok()) << name << " " << std::hex << r.hr;
    Ref o = r.object();
    EXPECT_TRUE(o) << name << " gave no object";
    return o;
}

inline void writeFile(const std::filesystem::path& p, const std::string& content)
{
    std::ofstream out(p, std::ios::binary);
    out << content;
}

inline std::string readFile(const std::filesystem::path& p)
{
    return qantest::fileContent(p);
}

inline std::size_t contentFileCount(const std::string& server)
{
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(velcor::Server::folderOf(server) / "attachments")) {
        (void)e;
        ++n;
    }
    return n;
}

// A fresh server with a type-1 library and one user; the two components
// logged in as that user.
struct Fixture {
    std::string server = freshServerName();
    velcor::LibraryLayout layout;
    Ref bridge, session, api, library;

    Fixture()
    {
        velcor::Server s(server);
        layout = velcor::createTypeOneLibrary(s, {});
        velcor::addPerson(s, {kCanonical, "Ann Lee"}, kUser, kPassword);
        bridge = Ref(velcor::com::makeBridgeObject());
        session = get(bridge, "getSession", vars(text(server), text(kUser), text(kPassword)));
        api = Ref(velcor::com::makeLibraryApiObject());
        EXPECT_TRUE(call(api, "SetHttpLogin", vars(text(kUser), text(kPassword))).ok());
        library = get(api, "GetLibrary", vars(text("http://" + server + "/veldoc/EngLib.znq")));
    }
    template <class... V>
    static std::vector<Variant> vars(V&&... v)
    {
        std::vector<Variant> out;
        (out.push_back(std::move(v)), ...);
        return out;
    }
    Ref database(const std::string& path) { return get(session, "getDatabase", vars(text(""), text(path), boolean(false))); }
};

template <class... V>
std::vector<Variant> vars(V&&... v)
{
    return Fixture::vars(std::forward<V>(v)...);
}

}  // namespace vctest
