// integration/office/extension/component.cpp — the office extension that
// plays the host's side of the add-in interface inside LibreOffice: a job
// run at the office's start (and at the first document when the extension
// came while the office ran), a handler for the suite's command URLs, and a
// listener on the office's end.

#include "integration/office/extension/names.h"

#include "integration/office/framework/comface.h"
#include "integration/office/unohost/unohost.h"
#include "integration/office/unohost/unotext.h"

#include "platform/com.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/windowview.h"

#include <com/sun/star/awt/SystemDependentXWindow.hpp>
#include <com/sun/star/awt/XSystemDependentWindowPeer.hpp>
#include <com/sun/star/beans/NamedValue.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/DispatchDescriptor.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XDispatch.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XFrames.hpp>
#include <com/sun/star/frame/XStatusListener.hpp>
#include <com/sun/star/frame/XTerminateListener.hpp>
#include <com/sun/star/lang/SystemDependent.hpp>
#include <com/sun/star/lang/XInitialization.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/task/XJob.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/URL.hpp>
#include <cppuhelper/implbase1.hxx>
#include <cppuhelper/implbase3.hxx>
#include <cppuhelper/implementationentry.hxx>
#include <cppuhelper/supportsservice.hxx>
#include <rtl/process.h>
#include <rtl/ref.hxx>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace css = com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using rtl::OUString;

using qanoffice::kHandlerName;
using qanoffice::kJobName;
using qanoffice::kScheme;
constexpr DWORD kLoadAtStart = 3;

// The office's hosts, each with the add-in key of the host it stands for
// and the application interface its response object asks for.
struct HostEntry {
    unohost::Host host;
    const char* addinKey;
    const IID* applicationIid;
};

const HostEntry kHosts[] = {
    {unohost::Host::Writer, "Software\\Microsoft\\Office\\Word\\Addins\\ORV.TLXQAN.Office.Addin",
     &office::IID_WordApplication},
    {unohost::Host::Calc, "Software\\Microsoft\\Office\\Excel\\Addins\\ORV.TLXQAN.Office.Addin",
     &office::IID_ExcelApplication},
    {unohost::Host::Impress, "Software\\Microsoft\\Office\\PowerPoint\\Addins\\ORV.TLXQAN.Office.Addin",
     &office::IID_PowerPointApplication},
};
constexpr std::size_t kHostCount = std::size(kHosts);

using unohost::utf8;

// Started without windows, the office is no user's: start method 2. The
// office's own argument list, as the system holds it (the office keeps some
// arguments to itself).
bool headless()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string arg;
    while (std::getline(in, arg, '\0'))
        if (arg == "--headless" || arg == "-headless")
            return true;
    return false;
}

class TerminateWatch;

// The add-ins as the office holds them, one per host, in one process.
struct Connection {
    struct Loaded {
        std::shared_ptr<office::Application> app;
        IDispatch* appObject = nullptr;
        office::IDTExtensibility2* addin = nullptr;
    };
    std::mutex mutex;
    Loaded hosts[kHostCount];
    rtl::Reference<TerminateWatch> watch;
    Reference<css::uno::XComponentContext> context;
    bool tried = false;
};

Connection& connection()
{
    static Connection* c = new Connection;   // lives as long as the office's process
    return *c;
}

void disconnect(int removeMode);

// The office's window the person works in now (the current frame's, else
// the first frame's): the suite's windows that open in the office's process
// stay above it. 0 when the office shows none.
std::uint64_t officeWindow() noexcept
{
    try {
        Reference<css::uno::XComponentContext> context = connection().context;
        if (!context.is())
            return 0;
        Reference<css::frame::XDesktop2> desktop = css::frame::Desktop::create(context);
        Reference<css::frame::XFrame> frame = desktop->getCurrentFrame();
        if (!frame.is()) {
            Reference<css::container::XIndexAccess> frames(desktop->getFrames(), UNO_QUERY);
            if (frames.is() && frames->getCount() > 0)
                frames->getByIndex(0) >>= frame;
        }
        if (!frame.is())
            return 0;
        Reference<css::awt::XSystemDependentWindowPeer> peer(frame->getContainerWindow(), UNO_QUERY);
        if (!peer.is())
            return 0;
        Sequence<sal_Int8> process(16);
        rtl_getGlobalProcessId(reinterpret_cast<sal_uInt8*>(process.getArray()));
        const Any handle = peer->getWindowHandle(process, css::lang::SystemDependent::SYSTEM_XWINDOW);
        css::awt::SystemDependentXWindow x{};
        if (handle >>= x)
            return static_cast<std::uint64_t>(x.WindowHandle);
        sal_Int64 id = 0;
        return (handle >>= id) ? static_cast<std::uint64_t>(id) : 0;
    } catch (...) {
        return 0;
    }
}

class TerminateWatch final : public cppu::WeakImplHelper1<css::frame::XTerminateListener> {
public:
    void SAL_CALL queryTermination(const css::lang::EventObject&) override {}
    void SAL_CALL notifyTermination(const css::lang::EventObject&) override { disconnect(0); }
    void SAL_CALL disposing(const css::lang::EventObject&) override {}
};

void connect(const Reference<css::uno::XComponentContext>& context, int connectMode)
{
    Connection& c = connection();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.tried)
        return;
    c.tried = true;
    // An office with windows is a user's: the client's questions and
    // dialogs get real widgets in the office's process (the Qt view, which
    // its library offers once loaded); without windows they stay headless.
    if (!headless()) {
        c.context = context;
        plat::setHostWindowSource(&officeWindow);
        plat::loadModule("QanPlatformGui");
    }
    bool any = false;
    for (std::size_t i = 0; i < kHostCount; ++i) {
        // The registry store's add-in key of each host says whether the
        // add-in loads there.
        if (plat::regReadDword(plat::HKEY_CURRENT_USER, kHosts[i].addinKey, "LoadBehavior").value_or(0) !=
            kLoadAtStart)
            continue;
        Connection::Loaded& h = c.hosts[i];
        h.app = unohost::hostOfContext(kHosts[i].host, context.get());
        if (!h.app)
            continue;
        plat::CoInitialize(nullptr);
        CLSID clsid{};
        if (FAILED(plat::clsidFromProgId("ORV.TLXQAN.Office.Addin", &clsid)) ||
            FAILED(plat::CoCreateInstance(clsid, nullptr, plat::CLSCTX_INPROC_SERVER, office::IID_IDTExtensibility2,
                                          reinterpret_cast<void**>(&h.addin)))) {
            h.addin = nullptr;
            h.app.reset();
            continue;
        }
        h.appObject = office::newHostApplicationObject(h.app, *kHosts[i].applicationIid);
        SAFEARRAY* custom = office::newCustomArray(headless() ? 2 : 1);
        h.addin->OnConnection(h.appObject, connectMode, nullptr, &custom);
        if (connectMode == 1)
            h.addin->OnStartupComplete(&custom);
        plat::SafeArrayDestroy(custom);
        any = true;
    }
    if (!any)
        return;
    c.watch = new TerminateWatch;
    css::frame::Desktop::create(context)->addTerminateListener(c.watch.get());
}

void disconnect(int removeMode)
{
    Connection& c = connection();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (Connection::Loaded& h : c.hosts) {
        if (!h.addin)
            continue;
        SAFEARRAY* custom = office::newCustomArray(headless() ? 2 : 1);
        if (removeMode == 0)
            h.addin->OnBeginShutdown(&custom);
        h.addin->OnDisconnection(removeMode, &custom);
        plat::SafeArrayDestroy(custom);
        h.addin->Release();
        h.addin = nullptr;
        h.appObject->Release();
        h.appObject = nullptr;
        h.app.reset();
    }
}

// The job of the office's start (ConnectMode 1) and of its first document
// when the extension was added while the office ran (ConnectMode 0).
class StartJob final : public cppu::WeakImplHelper3<css::task::XJob, css::lang::XServiceInfo, css::lang::XInitialization> {
public:
    explicit StartJob(Reference<css::uno::XComponentContext> context) : context_(std::move(context)) {}
    Any SAL_CALL execute(const Sequence<css::beans::NamedValue>& arguments) override
    {
        std::string event;
        for (const css::beans::NamedValue& a : arguments) {
            if (a.Name != "Environment")
                continue;
            Sequence<css::beans::NamedValue> environment;
            a.Value >>= environment;
            for (const css::beans::NamedValue& e : environment)
                if (e.Name == "EventName") {
                    OUString name;
                    e.Value >>= name;
                    event = utf8(name);
                }
        }
        connect(context_, event == "OnStartApp" ? 1 : 0);
        return Any();
    }
    void SAL_CALL initialize(const Sequence<Any>&) override {}
    OUString SAL_CALL getImplementationName() override { return OUString::createFromAscii(kJobName); }
    sal_Bool SAL_CALL supportsService(const OUString& name) override { return cppu::supportsService(this, name); }
    Sequence<OUString> SAL_CALL getSupportedServiceNames() override
    {
        Sequence<OUString> names(1);
        names[0] = OUString::createFromAscii(kJobName);
        return names;
    }

private:
    Reference<css::uno::XComponentContext> context_;
};

// The suite's command URLs, wherever the office dispatches them from.
class CommandHandler final
    : public cppu::WeakImplHelper3<css::frame::XDispatchProvider, css::frame::XDispatch, css::lang::XServiceInfo> {
public:
    explicit CommandHandler(Reference<css::uno::XComponentContext>) {}
    Reference<css::frame::XDispatch> SAL_CALL queryDispatch(const css::util::URL& url, const OUString&, sal_Int32) override
    {
        return utf8(url.Complete).rfind(kScheme, 0) == 0 ? this : nullptr;
    }
    Sequence<Reference<css::frame::XDispatch>> SAL_CALL
    queryDispatches(const Sequence<css::frame::DispatchDescriptor>& requests) override
    {
        Sequence<Reference<css::frame::XDispatch>> out(requests.getLength());
        for (sal_Int32 i = 0; i < requests.getLength(); ++i)
            out[i] = queryDispatch(requests[i].FeatureURL, requests[i].FrameName, requests[i].SearchFlags);
        return out;
    }
    void SAL_CALL dispatch(const css::util::URL& url, const Sequence<css::beans::PropertyValue>&) override
    {
        Connection& c = connection();
        std::vector<std::shared_ptr<office::Application>> apps;
        {
            std::lock_guard<std::mutex> lock(c.mutex);
            for (const Connection::Loaded& h : c.hosts)
                if (h.app)
                    apps.push_back(h.app);
        }
        // Each host's controls have numbers of their own.
        for (const auto& app : apps)
            if (unohost::runCommand(*app, utf8(url.Complete)))
                return;
    }
    void SAL_CALL addStatusListener(const Reference<css::frame::XStatusListener>&, const css::util::URL&) override {}
    void SAL_CALL removeStatusListener(const Reference<css::frame::XStatusListener>&, const css::util::URL&) override
    {
    }
    OUString SAL_CALL getImplementationName() override { return OUString::createFromAscii(kHandlerName); }
    sal_Bool SAL_CALL supportsService(const OUString& name) override { return cppu::supportsService(this, name); }
    Sequence<OUString> SAL_CALL getSupportedServiceNames() override
    {
        Sequence<OUString> names(1);
        names[0] = "com.sun.star.frame.ProtocolHandler";
        return names;
    }
};

Reference<css::uno::XInterface> SAL_CALL createJob(const Reference<css::uno::XComponentContext>& context)
{
    return static_cast<cppu::OWeakObject*>(new StartJob(context));
}

Reference<css::uno::XInterface> SAL_CALL createHandler(const Reference<css::uno::XComponentContext>& context)
{
    return static_cast<cppu::OWeakObject*>(new CommandHandler(context));
}

OUString SAL_CALL jobName() { return OUString::createFromAscii(kJobName); }
OUString SAL_CALL handlerName() { return OUString::createFromAscii(kHandlerName); }

Sequence<OUString> SAL_CALL jobServices()
{
    Sequence<OUString> names(1);
    names[0] = OUString::createFromAscii(kJobName);
    return names;
}

Sequence<OUString> SAL_CALL handlerServices()
{
    Sequence<OUString> names(1);
    names[0] = "com.sun.star.frame.ProtocolHandler";
    return names;
}

const cppu::ImplementationEntry kEntries[] = {
    {createJob, jobName, jobServices, cppu::createSingleComponentFactory, nullptr, 0},
    {createHandler, handlerName, handlerServices, cppu::createSingleComponentFactory, nullptr, 0},
    {nullptr, nullptr, nullptr, nullptr, nullptr, 0},
};

} // namespace

extern "C" SAL_DLLPUBLIC_EXPORT void* component_getFactory(const char* name, void* serviceManager, void* registryKey)
{
    return cppu::component_getFactoryHelper(name, serviceManager, registryKey, kEntries);
}
