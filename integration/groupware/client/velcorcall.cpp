// integration/groupware/client/velcorcall.cpp — calls by name into the
// Velcor store and the user's session.

#include "integration/groupware/client/velcorcall.h"

#include "platform/com.h"
#include "platform/guid.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>

namespace kesto {
namespace {

constexpr plat::CLSID kVelcorBridge = plat::guidLiteral("{51414E3B-524B-11D3-A495-00104BF94A28}");

std::string setting(const char* name, const char* fallback)
{
    for (const char* n : {name, fallback}) {
        const char* v = std::getenv(n);
        if (v && *v)
            return v;
    }
    return {};
}

}  // namespace

bool sameText(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

Variant call(const Ref& target, const char* member, std::vector<Variant> args)
{
    if (!target)
        throw Failure(E_POINTER, std::string("no object for ") + member);
    plat::Bstr wide(plat::bstrFromUtf8(member));
    LPOLESTR names[] = {wide.get()};
    plat::DISPID id = 0;
    HRESULT hr = target.get()->GetIDsOfNames(plat::GUID_NULL, names, 1, 0x400, &id);
    if (FAILED(hr))
        throw Failure(hr, std::string("no member ") + member);
    std::vector<VARIANT> reversed;
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        reversed.push_back(*it);
    plat::DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    Variant result;
    EXCEPINFO exception{};
    hr = target.get()->Invoke(id, plat::GUID_NULL, 0x400, plat::DISPATCH_METHOD | plat::DISPATCH_PROPERTYGET, &params,
                              &result, &exception, nullptr);
    std::string text = exception.bstrDescription ? plat::bstrToUtf8(exception.bstrDescription) : std::string();
    plat::SysFreeString(exception.bstrSource);
    plat::SysFreeString(exception.bstrDescription);
    plat::SysFreeString(exception.bstrHelpFile);
    if (FAILED(hr)) {
        if (hr == DISP_E_EXCEPTION && FAILED(exception.scode))
            hr = exception.scode;
        throw Failure(hr, std::string(member) + (text.empty() ? "" : ": " + text));
    }
    return result;
}

Ref callObject(const Ref& target, const char* member, std::vector<Variant> args)
{
    Variant v = call(target, member, std::move(args));
    if (v.vt != VT_DISPATCH || v.pdispVal == nullptr)
        return Ref();
    IDispatch* p = v.pdispVal;
    v.detach();
    return Ref(p);
}

std::string textOf(const VARIANT& v)
{
    if (v.vt == VT_EMPTY || v.vt == VT_NULL)
        return {};
    if (v.vt == VT_BSTR)
        return plat::bstrToUtf8(v.bstrVal);
    Variant t;
    if (FAILED(plat::VariantChangeType(&t, &v, 0, VT_BSTR)))
        return {};
    return plat::bstrToUtf8(t.bstrVal);
}

std::string callText(const Ref& target, const char* member, std::vector<Variant> args)
{
    return textOf(call(target, member, std::move(args)));
}

double callNumber(const Ref& target, const char* member, std::vector<Variant> args)
{
    Variant v = call(target, member, std::move(args));
    Variant n;
    if (FAILED(plat::VariantChangeType(&n, &v, 0, VT_R8)))
        return 0;
    return n.dblVal;
}

Variant objectVariant(const Ref& r)
{
    Variant v;
    v.vt = VT_DISPATCH;
    v.pdispVal = r.get();
    if (r.get())
        r.get()->AddRef();
    return v;
}

std::vector<Ref> elementsOf(const Ref& vector)
{
    std::vector<Ref> out;
    const auto count = static_cast<long>(callNumber(vector, "size"));
    for (long i = 0; i < count; ++i)
        out.push_back(callObject(vector, "elementAt", [&] {
            std::vector<Variant> a;
            a.push_back(Variant::ofI4(i));
            return a;
        }()));
    return out;
}

std::string configuredServer() { return setting("QAN_KESTO_SERVER", "QAN_VELCOR_SERVER"); }

ConnectionPtr connectTo(const std::string& requested)
{
    static std::mutex lock;
    static std::map<std::string, ConnectionPtr> sessions;
    const std::string server = requested.empty() ? configuredServer() : requested;
    if (server.empty())
        throw Failure(E_FAIL, "no groupware server is set (QAN_KESTO_SERVER)");
    std::lock_guard<std::mutex> hold(lock);
    for (auto& [name, c] : sessions)
        if (sameText(name, server))
            return c;
    auto c = std::make_shared<Connection>();
    c->server = server;
    IDispatch* bridge = nullptr;
    const HRESULT hr = plat::CoCreateInstance(kVelcorBridge, nullptr, plat::CLSCTX_INPROC_SERVER, plat::IID_IDispatch,
                                              reinterpret_cast<void**>(&bridge));
    if (FAILED(hr))
        throw Failure(hr, "the groupware store is not installed");
    c->bridge = Ref(bridge);
    std::vector<Variant> args;
    args.push_back(Variant::ofText(server));
    args.push_back(Variant::ofText(setting("QAN_KESTO_USER", "QAN_VELCOR_SHORT_NAME")));
    args.push_back(Variant::ofText(setting("QAN_KESTO_PASSWORD", "QAN_VELCOR_PASSWORD")));
    c->session = callObject(c->bridge, "getSession", std::move(args));
    if (!c->session)
        throw Failure(E_FAIL, "the groupware server refused the session");
    sessions[server] = c;
    return c;
}

std::string databasePathOf(const std::string& filePath)
{
    const std::size_t cut = filePath.find_last_of("/\\");
    const std::string name = cut == std::string::npos ? filePath : filePath.substr(cut + 1);
    return sameText(name, kSupportDatabaseName) ? std::string(kSupportDatabaseName) : filePath;
}

}  // namespace kesto
