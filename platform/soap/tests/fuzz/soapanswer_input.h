// platform/soap/tests/fuzz/soapanswer_input.h — what a server sends the SOAP
// client back. The input's first byte picks a call of the toy service's port
// (Exchange, Attach or IsPositive); its other bytes go whole down the
// connection as the answer to that call, status line and headers included,
// from a small loopback server of this process that reads the request and
// then shuts its side. "$LENGTH" in the answer's head stands for the number
// of bytes after the head, so that seeds keep a true Content-Length.
//
// The call ends (within the client's time-out) with S_OK or a failure; S_OK
// only for an answer whose status is 200, with the values the operation's
// parts give: a byte array, a text, a received-attachments collection whose
// every item can be read, a boolean result. A good answer to the next call is
// then read as it says: a damaged answer leaves nothing behind in the client
// or its kept connection.
// A call whose answer's head runs past the connection's bounds fails.
//
// Shared by soapanswer_fuzzer and the seed replay of platform_soap_tests
// (SoapAnswerSeeds.EverySeedIsReadOrRefused).
#pragma once

#include "platform/soap/soap.h"
#include "platform/bytearray.h"
#include "platform/safearray.h"
#include "tests/support/answer_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <span>
#include <string_view>
#include <vector>
#include <thread>

namespace soapanswerfuzz {

using namespace plat;
using namespace plat::soap;

[[noreturn]] inline void wrong(const char* what, std::string_view answer = {})
{
    std::fprintf(stderr, "SOAP answer: %s %.*s\n", what, static_cast<int>(std::min<std::size_t>(answer.size(), 120)),
                 answer.data());
    std::abort();
}

using qantest::AnswerServer;

inline AnswerServer& server()
{
    static AnswerServer running;
    return running;
}

inline constexpr const char* kToyNamespace = "http://qan.example/Toy/message/";

using qantest::saysOk;
using qantest::withLengths;

inline VARIANT byReference(VARTYPE vt, void* target)
{
    VARIANT v{};
    v.vt = VT_BYREF | vt;
    v.byref = target;
    return v;
}

class ToyClient {
public:
    explicit ToyClient(const std::string& wsdl)
    {
        if (createSoapClient(IID_ISoapClient, reinterpret_cast<void**>(&client_)) != S_OK)
            wrong("no client");
        Bstr timeout(bstrFromUtf8("Timeout"));
        client_->put_ConnectorProperty(timeout.get(), Variant::ofI4(3000));
        if (client_->Init(Variant::ofText(wsdl), Variant::ofText(""), Variant::ofText("Toy"),
                          Variant::ofText("ToySoapPort"), Variant::ofText(kToyNamespace)) != S_OK)
            wrong("the client does not take the toy service's description");
    }
    ~ToyClient() { client_->Release(); }
    ToyClient(const ToyClient&) = delete;
    ToyClient& operator=(const ToyClient&) = delete;

    HRESULT call(const char* operation, std::vector<VARIANT> args, VARIANT* result = nullptr)
    {
        std::u16string name = toUtf16(operation);
        LPOLESTR names[] = {name.data()};
        DISPID id = DISPID_UNKNOWN;
        if (client_->GetIDsOfNames(GUID_NULL, names, 1, 0x400, &id) != S_OK)
            wrong("the toy service's operation is not known", operation);
        std::reverse(args.begin(), args.end());
        DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
        return client_->Invoke(id, GUID_NULL, 0x400, DISPATCH_METHOD, &params, result, nullptr, nullptr);
    }

private:
    ISoapClient* client_ = nullptr;
};

inline void checkResult(HRESULT hr, const std::string& answer)
{
    if (hr != S_OK && !FAILED(hr))
        wrong("a call that neither succeeds nor fails", answer);
    if (hr == S_OK && !saysOk(answer))
        wrong("an answer without status 200 read as a success", answer);
    if (hr == S_OK && qantest::headRunsPastItsBound(answer))
        wrong("an answer whose head runs past its bound read as a success", answer);
}

// damagedBefore: the answer is the good one, served after that damaged one.
inline void exchange(ToyClient& toy, const std::string& answer, const std::string* damagedBefore = nullptr)
{
    SAFEARRAY* bytes = nullptr;
    LONG number = 41;
    BSTR echoed = nullptr;
    const HRESULT hr = toy.call("Exchange", {byReference(VT_ARRAY | VT_UI1, &bytes), byReference(VT_I4, &number),
                                             Variant::ofText("sent"), byReference(VT_BSTR, &echoed)});
    checkResult(hr, answer);
    // Every byte of the array is read, as a caller reads them.
    VARIANT array{};
    array.vt = VT_ARRAY | VT_UI1;
    array.parray = bytes;
    const std::span<const BYTE> got = bytes ? bytesOf(&array) : std::span<const BYTE>();
    const std::string held(reinterpret_cast<const char*>(got.data()), got.size());
    const std::string text = echoed ? bstrToUtf8(echoed) : std::string();
    if (damagedBefore && (hr != S_OK || number != 42 || text != "sent!" || held != "\x01\x02\x03"))
        wrong("a good answer after a damaged one read otherwise", *damagedBefore);
    if (bytes)
        SafeArrayDestroy(bytes);
    SysFreeString(echoed);
}

inline void attach(ToyClient& toy, const std::string& answer)
{
    Variant downloads;
    VARIANT downloadsRef{};
    downloadsRef.vt = VT_BYREF | VT_VARIANT;
    downloadsRef.pvarVal = &downloads;
    LONG count = -1;
    const HRESULT hr = toy.call("Attach", {Variant(), downloadsRef, byReference(VT_I4, &count)});
    checkResult(hr, answer);
    if (hr != S_OK || downloads.vt != VT_UNKNOWN || !downloads.punkVal)
        return;
    ISoapReceivedAttachments* received = nullptr;
    if (downloads.punkVal->QueryInterface(IID_ISoapReceivedAttachments, reinterpret_cast<void**>(&received)) != S_OK)
        wrong("the downloads are no received attachments", answer);
    LONG n = -1;
    if (received->get_Count(&n) != S_OK || n < 0)
        wrong("received attachments without a count", answer);
    for (LONG i = 0; i < n; ++i) {
        ISoapReceivedAttachment* item = nullptr;
        if (received->get_Item(Variant::ofI4(i), &item) != S_OK || !item)
            wrong("a counted attachment that is not there", answer);
        Variant contents;
        item->get_Contents(&contents);
        item->Release();
    }
    received->Release();
}

inline void isPositive(ToyClient& toy, const std::string& answer)
{
    Variant result;
    const HRESULT hr = toy.call("IsPositive", {Variant::ofI4(5)}, &result);
    checkResult(hr, answer);
    if (hr == S_OK && result.vt != VT_BOOL)
        wrong("a boolean result of another type", answer);
}

inline const std::string& goodExchangeAnswer()
{
    static const std::string answer = withLengths(
        "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: $LENGTH\r\n\r\n"
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<soap:Envelope "
        "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><m:ExchangeResponse "
        "xmlns:m=\"http://qan.example/Toy/message/\"><Bytes>AQID</Bytes><Number>42</Number>"
        "<Echoed>sent!</Echoed></m:ExchangeResponse></soap:Body></soap:Envelope>");
    return answer;
}

// The toy service's description with its address at the server, written
// once into folder.
inline std::string wsdlAt(const std::filesystem::path& folder, const std::string& toyWsdl)
{
    std::ifstream in(toyWsdl, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string from = "http://localhost/Toy";
    const std::size_t at = text.find(from);
    if (at == std::string::npos)
        wrong("the toy service's description has no address", toyWsdl);
    text.replace(at, from.size(), "http://127.0.0.1:" + std::to_string(server().port()) + "/Toy");
    const std::filesystem::path file = folder / "Toy.wsdl";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    return file.string();
}

inline void readAnswer(const std::string& wsdl, const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    const std::string answer = withLengths(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    ToyClient toy(wsdl);
    server().answer(answer);
    switch (data[0] % 3) {
    case 0:
        exchange(toy, answer);
        break;
    case 1:
        attach(toy, answer);
        break;
    default:
        isPositive(toy, answer);
        break;
    }
    server().answer(goodExchangeAnswer());
    exchange(toy, goodExchangeAnswer(), &answer);
}

} // namespace soapanswerfuzz
