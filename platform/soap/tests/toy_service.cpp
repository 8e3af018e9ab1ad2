// platform/soap/tests/toy_service.cpp — the module serving the toy service
// class of the listener's tests.
#include "platform/soap/tests/toy_service.h"

#include "platform/bytearray.h"
#include "platform/comserver.h"
#include "platform/dispatch.h"
#include "platform/environment.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace soaptest;
using namespace plat::soap;

// Slow calls still running when a test is done with its listener: ended on
// request, so that the listener's stop does not wait out their time.
struct SlowCalls {
    std::mutex m;
    std::condition_variable ended;
    // A count instead of a flag, so nothing has to be reset: each call compares it with the value
    // it saw on entry.
    unsigned endings = 0;
    unsigned running = 0;
};
// The served object and the exported functions below reach the same instance through this, created
// on first use. Hold m for any access to its counters.
SlowCalls& slowCalls()
{
    static SlowCalls calls;
    return calls;
}

const plat::DispatchTable& toyTable()
{
    using T = plat::DispatchTableOf<IToyService>;
    // The numbers are the dispatch ids. IsPositive alone marks a result, and its types list gives
    // VT_BOOL for the second parameter.
    static const plat::DispatchTable table(IID_IToyService, {
        T::method<&IToyService::Exchange>("Exchange", 1),
        T::method<&IToyService::Attach>("Attach", 2),
        T::method<&IToyService::Slow>("Slow", 3),
        T::method<&IToyService::Fail>("Fail", 4),
        T::method<&IToyService::IsPositive>("IsPositive", 5, {.result = true, .types = {0, VT_BOOL}}),
    });
    return table;
}

class ToyService : public plat::DualDispatch<IToyService, toyTable> {
public:
    void* findInterface(REFIID iid) noexcept
    {
        // IToyService derives from IDispatch, so one pointer answers for both interfaces.
        return plat::interfaceOf(iid, {{&IID_IToyService, static_cast<IToyService*>(this)},
                                       {&plat::IID_IDispatch, static_cast<IToyService*>(this)}});
    }
    HRESULT Exchange(VARIANT* bytes, LONG* number, BSTR text, BSTR* echoed) override
    {
        std::span<BYTE> view = plat::bytesOf(bytes);
        // Reversed in place, in the caller's own array: 01 02 03 becomes 03 02 01.
        std::reverse(view.begin(), view.end());
        *number = static_cast<LONG>(static_cast<std::uint32_t>(*number) + 1u);   // wraps at the top
        *echoed = plat::bstrFromUtf8(plat::bstrToUtf8(text) + "!");
        return S_OK;
    }
    HRESULT Attach(VARIANT* downloads, ISoapReceivedAttachments* uploads, LONG* count) override
    {
        if (uploads == nullptr || downloads == nullptr)
            return E_POINTER;
        // This method holds one reference to the collection, which either moves into downloads at
        // the end or is released on failure.
        ISoapSentAttachments* sent = nullptr;
        HRESULT hr = createSentAttachments(IID_ISoapSentAttachments, reinterpret_cast<void**>(&sent));
        if (FAILED(hr))
            return hr;
        uploads->get_Count(count);
        const std::string home = std::getenv("QAN_HOME");
        // The first failure ends the loop, and hr carries it past the remaining steps to the
        // release at the end.
        for (LONG i = 0; i < *count && SUCCEEDED(hr); ++i) {
            ISoapReceivedAttachment* item = nullptr;
            hr = uploads->get_Item(plat::Variant::ofI4(i), &item);
            // Large ones go back as files, never held here.
            const std::string echo = home + "/toy-echo-" + std::to_string(i) + ".bin";
            plat::Bstr echoName(plat::bstrFromUtf8(echo));
            if (SUCCEEDED(hr))
                hr = item->SaveToFile(echoName.get(), VARIANT_TRUE);
            std::error_code ec;
            // A file of exactly 1048576 bytes is still copied into memory; one byte more and it is
            // attached by name.
            if (SUCCEEDED(hr) && std::filesystem::file_size(echo, ec) > kEchoInMemoryBytes)
                hr = addFile(sent, echo);
            else if (SUCCEEDED(hr))
                hr = addContents(sent, item);
            if (item)
                item->Release();
            // A file attached by name has to stay on disk until it is sent, and its attachment
            // then removes it. One whose bytes were copied, or whose step failed, is removed here.
            if (FAILED(hr) || std::filesystem::file_size(echo, ec) <= kEchoInMemoryBytes)
                std::filesystem::remove(echo, ec);
        }
        // Written anew on each call, because addFile marks it for removal after sending.
        const std::string path = home + "/toy-sent.bin";
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fputs("file bytes", f);
            std::fclose(f);
        }
        if (SUCCEEDED(hr))
            hr = addFile(sent, path);
        if (SUCCEEDED(hr)) {
            // Whatever the caller's variant held is freed before it is overwritten. The reference
            // to sent then passes to the variant, hence no Release on this path.
            plat::VariantClear(downloads);
            downloads->vt = VT_UNKNOWN;
            downloads->punkVal = sent;
            return S_OK;
        }
        sent->Release();
        return hr;
    }
    // Decides both how an echo is attached and whether its file is removed, so the two tests must
    // use the same limit.
    static constexpr std::uintmax_t kEchoInMemoryBytes = 1u << 20;

    // The received attachment's bytes as a byte-array attachment.
    static HRESULT addContents(ISoapSentAttachments* sent, ISoapReceivedAttachment* item)
    {
        // Each step runs only if the one before succeeded, and the single exit drops this
        // function's reference to copy whether or not Add took it.
        plat::Variant contents;
        HRESULT hr = item->get_Contents(&contents);
        ISoapByteArrayAttachment* copy = nullptr;
        if (SUCCEEDED(hr))
            hr = createByteArrayAttachment(IID_ISoapByteArrayAttachment, reinterpret_cast<void**>(&copy));
        if (SUCCEEDED(hr))
            hr = copy->put_Contents(contents);
        if (SUCCEEDED(hr))
            hr = sent->Add(copy);
        if (copy)
            copy->Release();
        return hr;
    }

    // The file as a file attachment removed once sent.
    static HRESULT addFile(ISoapSentAttachments* sent, const std::string& path)
    {
        ISoapFileAttachment* file = nullptr;
        HRESULT hr = createFileAttachment(IID_ISoapFileAttachment, reinterpret_cast<void**>(&file));
        if (SUCCEEDED(hr)) {
            plat::Bstr name(plat::bstrFromUtf8(path));
            file->put_FileName(name.get());
            file->put_DeleteAfterSending(VARIANT_TRUE);
            hr = sent->Add(file);
            file->Release();
        }
        return hr;
    }

    HRESULT Slow(LONG milliseconds) override
    {
        SlowCalls& calls = slowCalls();
        std::unique_lock lock(calls.m);
        // Read in the same locked stretch that raises running, so a call already visible in
        // soaptoy_slowCallsRunning is sure to be ended by a later soaptoy_endSlowCalls. With
        // endings at 4 on entry, the wait ends once it is 5; a call entering then records 5 and
        // waits its own time.
        const unsigned endings = calls.endings;
        ++calls.running;
        // The mutex is released while waiting, so other slow calls and the exported functions can
        // get in. The predicate keeps a spurious wakeup from ending the call early.
        calls.ended.wait_for(lock, std::chrono::milliseconds(milliseconds),
                             [&] { return calls.endings != endings; });
        --calls.running;
        return S_OK;
    }
    // The caller picks the outcome: -2147467259 comes back as 0x80004005, a failure, while zero or
    // above counts as success.
    HRESULT Fail(LONG code) override { return static_cast<HRESULT>(code); }
    HRESULT IsPositive(LONG value, VARIANT_BOOL* positive) override
    {
        *positive = value > 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
};

constexpr plat::ComClassRegistration kToy{CLSID_ToyService, "Toy SOAP service", "QanSoap.Toy.1", nullptr,
                                          "Apartment", nullptr, false, false};
const plat::ComClassEntry kClasses[] = {{kToy, plat::createComObject<ToyService>}};

} // namespace

// Ends the slow calls running now at once (they answer S_OK); later ones
// take their time again.
QAN_EXPORT_C void soaptoy_endSlowCalls()
{
    SlowCalls& calls = slowCalls();
    {
        // Changed under the mutex, so that a call between testing the predicate and going to sleep
        // cannot miss it. The lock is gone before the notification, so woken calls need not wait
        // for this thread.
        const std::lock_guard lock(calls.m);
        ++calls.endings;
    }
    calls.ended.notify_all();
}

QAN_EXPORT_C unsigned soaptoy_slowCallsRunning()
{
    SlowCalls& calls = slowCalls();
    // The count is a snapshot and may have changed by the time the caller looks at it.
    const std::lock_guard lock(calls.m);
    return calls.running;
}

QAN_COM_SERVER_ENTRY_POINTS(kClasses)
QAN_COM_SERVER_REGISTRATION(kClasses)
