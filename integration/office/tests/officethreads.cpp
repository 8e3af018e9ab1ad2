// integration/office/tests/officethreads.cpp — a bridge of the test's own:
// the office's main thread met through a callback it runs there, and the
// document's changes heard with the thread that made each.

#include "integration/office/tests/officethreads.h"

#include <com/sun/star/awt/AsyncCallback.hpp>
#include <com/sun/star/awt/XCallback.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/util/XModifyBroadcaster.hpp>
#include <com/sun/star/util/XModifyListener.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/implbase1.hxx>
#include <osl/file.hxx>
#include <rtl/byteseq.hxx>
#include <rtl/ref.hxx>
#include <uno/threadpool.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace qantest {

namespace {

namespace css = com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

// The bridge's name of the thread that runs this: in a call from the office,
// that of the office's thread that made it.
rtl::ByteSequence currentUnoThread()
{
    sal_Sequence* id = nullptr;
    uno_getIdOfCurrentThread(&id);
    rtl::ByteSequence taken(id, rtl::BYTESEQ_NOACQUIRE);
    uno_releaseIdFromCurrentThread();
    return taken;
}

struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    rtl::ByteSequence mainThread;
    int changes = 0, offMain = 0;
};

class MainThreadProbe final : public cppu::WeakImplHelper1<css::awt::XCallback> {
public:
    explicit MainThreadProbe(std::shared_ptr<Seen> seen, std::function<void()> f = {})
        : seen_(std::move(seen)), f_(std::move(f))
    {
    }
    void SAL_CALL notify(const Any&) override
    {
        {
            std::lock_guard lock(seen_->mutex);
            seen_->mainThread = currentUnoThread();
        }
        try {
            if (f_)
                f_();
        } catch (...) {
            // what the test runs tells its own failures
        }
        std::lock_guard lock(seen_->mutex);
        done_ = true;
        seen_->changed.notify_all();
    }
    bool waitDone(std::chrono::seconds within)
    {
        std::unique_lock lock(seen_->mutex);
        return seen_->changed.wait_for(lock, within, [&] { return done_; });
    }

private:
    std::shared_ptr<Seen> seen_;
    std::function<void()> f_;
    bool done_ = false;
};

// The office tells a document's listeners of each change on the thread
// that made it.
class ChangeListener final : public cppu::WeakImplHelper1<css::util::XModifyListener> {
public:
    explicit ChangeListener(std::shared_ptr<Seen> seen) : seen_(std::move(seen)) {}
    void SAL_CALL modified(const css::lang::EventObject&) override
    {
        const rtl::ByteSequence thread = currentUnoThread();
        std::lock_guard lock(seen_->mutex);
        ++seen_->changes;
        if (thread != seen_->mainThread)
            ++seen_->offMain;
    }
    void SAL_CALL disposing(const css::lang::EventObject&) override {}

private:
    std::shared_ptr<Seen> seen_;
};

} // namespace

struct OfficeChangeWatch::Watch {
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();
    Reference<css::uno::XComponentContext> office;
    Reference<css::util::XModifyBroadcaster> document;
    rtl::Reference<ChangeListener> listener;
    std::string error;
};

namespace {

// One bridge to each office for the program's life (with the local
// runtime that made it): one that goes while the next is made would take the
// next one's first call with it. A bridge found gone is made again.
struct Bridge {
    Reference<css::uno::XComponentContext> local, office;
};

std::mutex bridgesMutex;
// Never destroyed: UNO's runtime is gone by the time the program's statics
// go, and a release then would crash the program's end.
std::map<int, Bridge>& bridges = *new std::map<int, Bridge>;

Reference<css::uno::XComponentContext> officeOnPort(int port)
{
    std::lock_guard lock(bridgesMutex);
    Bridge& bridge = bridges[port];
    if (!bridge.office.is()) {
        if (!std::getenv("URE_BOOTSTRAP"))
            ::setenv("URE_BOOTSTRAP", "vnd.sun.star.pathname:/usr/lib/libreoffice/program/fundamentalrc", 0);
        if (!bridge.local.is())
            bridge.local = cppu::defaultBootstrap_InitialComponentContext();
        const rtl::OUString url = "uno:socket,host=127.0.0.1,port=" + rtl::OUString::number(port) +
                                  ";urp;StarOffice.ComponentContext";
        bridge.office.set(css::bridge::UnoUrlResolver::create(bridge.local)->resolve(url), UNO_QUERY_THROW);
    }
    return bridge.office;
}

void forgetBridge(int port)
{
    std::lock_guard lock(bridgesMutex);
    bridges[port].office.clear();
}

} // namespace

OfficeChangeWatch::OfficeChangeWatch(int port, const std::string& file) : watch_(std::make_unique<Watch>())
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            watch(port, file);
            return;
        } catch (const css::lang::DisposedException& e) {
            watch_->error = rtl::OUStringToOString(e.Message, RTL_TEXTENCODING_UTF8).getStr();
            std::fprintf(stderr, "the test's bridge to the office went (%s): made again\n", watch_->error.c_str());
            forgetBridge(port);
        } catch (const css::uno::Exception& e) {
            watch_->error = rtl::OUStringToOString(e.Message, RTL_TEXTENCODING_UTF8).getStr();
            return;
        }
    }
}

void OfficeChangeWatch::watch(int port, const std::string& file)
{
    watch_->error.clear();
    watch_->document.clear();
    {
        Reference<css::uno::XComponentContext> office = officeOnPort(port);

        watch_->office = office;
        if (!callOnTheMainThread({})) {
            watch_->error = "the office's main thread did not take the callback";
            return;
        }

        rtl::OUString fileUrl;
        osl::FileBase::getFileURLFromSystemPath(rtl::OStringToOUString(file.c_str(), RTL_TEXTENCODING_UTF8), fileUrl);
        Reference<css::container::XEnumeration> open =
            css::frame::Desktop::create(office)->getComponents()->createEnumeration();
        while (open->hasMoreElements() && !watch_->document.is()) {
            Reference<css::frame::XModel> model(open->nextElement(), UNO_QUERY);
            if (model.is() && model->getURL() == fileUrl)
                watch_->document.set(model, UNO_QUERY);
        }
        if (!watch_->document.is()) {
            watch_->error = "the document is not open in the office: " + file;
            return;
        }
        watch_->listener = new ChangeListener(watch_->seen);
        watch_->document->addModifyListener(watch_->listener.get());
    }
}

OfficeChangeWatch::~OfficeChangeWatch()
{
    try {
        if (watch_->document.is() && watch_->listener.is())
            watch_->document->removeModifyListener(watch_->listener.get());
    } catch (const css::uno::Exception&) {
        // the document or the office went first
    }
}

bool OfficeChangeWatch::callOnTheMainThread(const std::function<void()>& f)
{
    rtl::Reference<MainThreadProbe> probe(new MainThreadProbe(watch_->seen, f));
    css::awt::AsyncCallback::create(watch_->office)->addCallback(Reference<css::awt::XCallback>(probe.get()), Any());
    return probe->waitDone(std::chrono::seconds(60));
}

bool OfficeChangeWatch::onTheMainThread(const std::function<void()>& f)
{
    try {
        return callOnTheMainThread(f);
    } catch (const css::uno::Exception&) {
        return false;
    }
}

const std::string& OfficeChangeWatch::error() const { return watch_->error; }

int OfficeChangeWatch::changes() const
{
    std::lock_guard lock(watch_->seen->mutex);
    return watch_->seen->changes;
}

int OfficeChangeWatch::changesOffTheMainThread() const
{
    std::lock_guard lock(watch_->seen->mutex);
    return watch_->seen->offMain;
}

} // namespace qantest
