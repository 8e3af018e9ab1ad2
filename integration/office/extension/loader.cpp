// integration/office/extension/loader.cpp — the library the office loads
// from QanAddin.oxt. The office copies an extension into its own profile, so
// nothing beside this library is the suite's: it links only the office's own
// UNO libraries and the C++ runtime, finds the suite's folder where the suite
// recorded it, and hands the office the factories of the suite's component
// library from there. Without the suite it stays loaded and says why the
// suite's commands do nothing, in the office and to the command's sender,
// rather than failing the office's start.
//
// The suite's folder, first found wins:
//   $QAN_BIN                                   (the folder of built programs,
//                                               as scripts/run.sh names it)
//   $XDG_CONFIG_HOME/qan/suite-folder          (~/.config/qan/suite-folder)
//   <each of $XDG_CONFIG_DIRS>/qan/suite-folder (/etc/xdg/qan/suite-folder)
// A record file holds the folder on its first line; QanInteg writes it when
// it adds the extension.

#include "names.h"   // beside this file: the loader takes nothing else of the tree

#include <com/sun/star/awt/MessageBoxButtons.hpp>
#include <com/sun/star/awt/MessageBoxType.hpp>
#include <com/sun/star/awt/Toolkit.hpp>
#include <com/sun/star/awt/XMessageBox.hpp>
#include <com/sun/star/awt/XMessageBoxFactory.hpp>
#include <com/sun/star/awt/XWindowPeer.hpp>
#include <com/sun/star/beans/NamedValue.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/DispatchDescriptor.hpp>
#include <com/sun/star/frame/DispatchResultEvent.hpp>
#include <com/sun/star/frame/DispatchResultState.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/XDispatchResultListener.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XNotifyingDispatch.hpp>
#include <com/sun/star/frame/XStatusListener.hpp>
#include <com/sun/star/lang/XInitialization.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/task/XJob.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/URL.hpp>
#include <cppuhelper/implbase3.hxx>
#include <cppuhelper/implementationentry.hxx>
#include <cppuhelper/supportsservice.hxx>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

constexpr const char* kComponentLibrary = "libQanOfficeComponent.so";
constexpr const char* kRecordName = "/qan/suite-folder";
using qanoffice::kHandlerName;
using qanoffice::kJobName;
using qanoffice::kScheme;
constexpr const char* kProtocolHandler = "com.sun.star.frame.ProtocolHandler";
constexpr const char* kTitle = "Document Library";

using Factory = void* (*)(const char*, void*, void*);

std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string firstLineOf(const std::string& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    while (line.size() > 1 && line.back() == '/')
        line.pop_back();
    return line;
}

// The suite's folder and where it was named, or an empty folder.
struct Found {
    std::string folder, source;
};

Found suiteFolder()
{
    if (std::string bin = variable("QAN_BIN"); !bin.empty())
        return {bin, "QAN_BIN"};
    std::vector<std::string> places;
    std::string home = variable("XDG_CONFIG_HOME");
    if (home.empty() && !variable("HOME").empty())
        home = variable("HOME") + "/.config";
    if (!home.empty())
        places.push_back(home);
    std::string dirs = variable("XDG_CONFIG_DIRS");
    if (dirs.empty())
        dirs = "/etc/xdg";
    for (std::size_t at = 0; at <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        if (end > at)
            places.push_back(dirs.substr(at, end - at));
        at = end + 1;
    }
    for (const std::string& place : places) {
        const std::string record = place + kRecordName;
        if (std::string folder = firstLineOf(record); !folder.empty())
            return {folder, record};
    }
    return {};
}

// The suite's component library, loaded once for the process; the reason
// when it is not there.
struct Suite {
    Factory factory = nullptr;
    std::string failure;
};

const Suite& suite()
{
    static const Suite loaded = [] {
        Suite s;
        const Found found = suiteFolder();
        if (found.folder.empty()) {
            s.failure = "The document-management suite's folder is not recorded: no QAN_BIN, and no file "
                        "~/.config/qan/suite-folder or /etc/xdg/qan/suite-folder naming it. Run QanInteg from the "
                        "suite's folder to add the office integration again.";
            return s;
        }
        const std::string library = found.folder + "/" + kComponentLibrary;
        void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle)
            s.factory = reinterpret_cast<Factory>(::dlsym(handle, "component_getFactory"));
        if (!s.factory) {
            const char* why = ::dlerror();
            s.failure = "The document-management suite was not found in " + found.folder + " (named by " +
                        found.source + "): " + (why ? why : "its office component cannot be loaded") +
                        ". Run QanInteg from the suite's folder to add the office integration again.";
        }
        return s;
    }();
    return loaded;
}

bool headless()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string arg;
    while (std::getline(in, arg, '\0'))
        if (arg == "--headless" || arg == "-headless")
            return true;
    return false;
}

OUString text(const std::string& utf8)
{
    return rtl::OStringToOUString(rtl::OString(utf8.data(), static_cast<sal_Int32>(utf8.size())),
                                  RTL_TEXTENCODING_UTF8);
}

Sequence<OUString> oneName(const char* name)
{
    Sequence<OUString> names(1);
    names.getArray()[0] = OUString::createFromAscii(name);
    return names;
}

// The reason told: on the office's error output always, and in a message
// box over the office's window when the office shows windows.
void tell(const Reference<css::uno::XComponentContext>& context, const std::string& reason)
{
    std::fprintf(stderr, "QanAddin.oxt: %s\n", reason.c_str());
    if (headless() || !context.is())
        return;
    try {
        Reference<css::awt::XWindowPeer> parent;
        Reference<css::frame::XDesktop2> desktop = css::frame::Desktop::create(context);
        if (Reference<css::frame::XFrame> frame = desktop->getCurrentFrame(); frame.is())
            parent.set(frame->getContainerWindow(), UNO_QUERY);
        Reference<css::awt::XMessageBoxFactory> boxes(css::awt::Toolkit::create(context), UNO_QUERY);
        if (!boxes.is())
            return;
        Reference<css::awt::XMessageBox> box = boxes->createMessageBox(
            parent, css::awt::MessageBoxType_ERRORBOX, css::awt::MessageBoxButtons::BUTTONS_OK, text(kTitle),
            text(reason));
        if (box.is())
            box->execute();
    } catch (const css::uno::Exception&) {
        // No window to show it in: the error output has it.
    }
}

// Without the suite, the start job tells the person once, at the office's
// start (or the first document).
class MissingSuiteJob final
    : public cppu::WeakImplHelper3<css::task::XJob, css::lang::XServiceInfo, css::lang::XInitialization> {
public:
    explicit MissingSuiteJob(Reference<css::uno::XComponentContext> context) : context_(std::move(context)) {}
    Any SAL_CALL execute(const Sequence<css::beans::NamedValue>&) override
    {
        static std::once_flag told;
        std::call_once(told, [this] { tell(context_, suite().failure); });
        return Any();
    }
    void SAL_CALL initialize(const Sequence<Any>&) override {}
    OUString SAL_CALL getImplementationName() override { return OUString::createFromAscii(kJobName); }
    sal_Bool SAL_CALL supportsService(const OUString& name) override { return cppu::supportsService(this, name); }
    Sequence<OUString> SAL_CALL getSupportedServiceNames() override
    {
        return oneName(kJobName);
    }

private:
    Reference<css::uno::XComponentContext> context_;
};

// Without the suite, each of the suite's commands says why it did nothing,
// and a sender that asks for the result gets the reason as a failure.
class MissingSuiteHandler final : public cppu::WeakImplHelper3<css::frame::XDispatchProvider,
                                                               css::frame::XNotifyingDispatch, css::lang::XServiceInfo> {
public:
    explicit MissingSuiteHandler(Reference<css::uno::XComponentContext> context) : context_(std::move(context)) {}
    Reference<css::frame::XDispatch> SAL_CALL queryDispatch(const css::util::URL& url, const OUString&,
                                                            sal_Int32) override
    {
        return url.Complete.startsWith(OUString::createFromAscii(kScheme)) ? this : nullptr;
    }
    Sequence<Reference<css::frame::XDispatch>> SAL_CALL
    queryDispatches(const Sequence<css::frame::DispatchDescriptor>& requests) override
    {
        Sequence<Reference<css::frame::XDispatch>> out(requests.getLength());
        for (sal_Int32 i = 0; i < requests.getLength(); ++i)
            out.getArray()[i] = queryDispatch(requests[i].FeatureURL, requests[i].FrameName, requests[i].SearchFlags);
        return out;
    }
    void SAL_CALL dispatch(const css::util::URL&, const Sequence<css::beans::PropertyValue>&) override
    {
        tell(context_, suite().failure);
    }
    void SAL_CALL dispatchWithNotification(const css::util::URL& url, const Sequence<css::beans::PropertyValue>& args,
                                           const Reference<css::frame::XDispatchResultListener>& listener) override
    {
        dispatch(url, args);
        if (listener.is())
            listener->dispatchFinished(css::frame::DispatchResultEvent(
                static_cast<cppu::OWeakObject*>(this), css::frame::DispatchResultState::FAILURE,
                Any(text(suite().failure))));
    }
    void SAL_CALL addStatusListener(const Reference<css::frame::XStatusListener>&, const css::util::URL&) override {}
    void SAL_CALL removeStatusListener(const Reference<css::frame::XStatusListener>&, const css::util::URL&) override
    {
    }
    OUString SAL_CALL getImplementationName() override { return OUString::createFromAscii(kHandlerName); }
    sal_Bool SAL_CALL supportsService(const OUString& name) override { return cppu::supportsService(this, name); }
    Sequence<OUString> SAL_CALL getSupportedServiceNames() override
    {
        return oneName(kProtocolHandler);
    }

private:
    Reference<css::uno::XComponentContext> context_;
};

Reference<css::uno::XInterface> SAL_CALL createJob(const Reference<css::uno::XComponentContext>& context)
{
    return static_cast<cppu::OWeakObject*>(new MissingSuiteJob(context));
}

Reference<css::uno::XInterface> SAL_CALL createHandler(const Reference<css::uno::XComponentContext>& context)
{
    return static_cast<cppu::OWeakObject*>(new MissingSuiteHandler(context));
}

OUString SAL_CALL jobName() { return OUString::createFromAscii(kJobName); }
OUString SAL_CALL handlerName() { return OUString::createFromAscii(kHandlerName); }
Sequence<OUString> SAL_CALL jobServices() { return oneName(kJobName); }
Sequence<OUString> SAL_CALL handlerServices() { return oneName(kProtocolHandler); }

const cppu::ImplementationEntry kMissingSuite[] = {
    {createJob, jobName, jobServices, cppu::createSingleComponentFactory, nullptr, 0},
    {createHandler, handlerName, handlerServices, cppu::createSingleComponentFactory, nullptr, 0},
    {nullptr, nullptr, nullptr, nullptr, nullptr, 0},
};

} // namespace

extern "C" SAL_DLLPUBLIC_EXPORT void* component_getFactory(const char* name, void* serviceManager, void* registryKey)
{
    if (const Suite& s = suite(); s.factory)
        return s.factory(name, serviceManager, registryKey);
    return cppu::component_getFactoryHelper(name, serviceManager, registryKey, kMissingSuite);
}
