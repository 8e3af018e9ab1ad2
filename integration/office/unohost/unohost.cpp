// integration/office/unohost/unohost.cpp — Writer, Calc and Impress through
// UNO, as the response objects' object model.

#include "integration/office/unohost/unohost.h"

#include "integration/office/unohost/unobars.h"
#include "integration/office/unohost/unotext.h"

#include "platform/filedialog.h"
#include "platform/types.h"
#include "platform/window.h"

#include <com/sun/star/beans/NamedValue.hpp>
#include <com/sun/star/beans/PropertyAttribute.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertyContainer.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/beans/XPropertySetInfo.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/configuration/theDefaultProvider.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/document/DocumentEvent.hpp>
#include <com/sun/star/document/XDocumentEventBroadcaster.hpp>
#include <com/sun/star/document/XDocumentEventListener.hpp>
#include <com/sun/star/awt/AsyncCallback.hpp>
#include <com/sun/star/awt/Point.hpp>
#include <com/sun/star/awt/PosSize.hpp>
#include <com/sun/star/awt/Rectangle.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/awt/XCallback.hpp>
#include <com/sun/star/awt/XWindow2.hpp>
#include <com/sun/star/document/XDocumentInsertable.hpp>
#include <com/sun/star/document/XStorageBasedDocument.hpp>
#include <com/sun/star/drawing/XDrawPage.hpp>
#include <com/sun/star/drawing/XDrawPages.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/drawing/XShapes.hpp>
#include <com/sun/star/embed/Aspects.hpp>
#include <com/sun/star/embed/XEmbeddedObject.hpp>
#include <com/sun/star/embed/XLinkageSupport.hpp>
#include <com/sun/star/presentation/XPresentationSupplier.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/document/XDocumentProperties.hpp>
#include <com/sun/star/document/XDocumentPropertiesSupplier.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/StartModule.hpp>
#include <com/sun/star/frame/TerminationVetoException.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XGlobalEventBroadcaster.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/frame/XTitle.hpp>
#include <com/sun/star/frame/theGlobalEventBroadcaster.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/text/SectionFileLink.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextField.hpp>
#include <com/sun/star/text/XTextFieldsSupplier.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/CloseVetoException.hpp>
#include <com/sun/star/util/DateTime.hpp>
#include <com/sun/star/util/XCloseBroadcaster.hpp>
#include <com/sun/star/util/XCloseListener.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <com/sun/star/util/XRefreshable.hpp>
#include <com/sun/star/util/XUpdatable.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/implbase1.hxx>
#include <cppuhelper/implbase2.hxx>
#include <osl/file.hxx>
#include <rtl/byteseq.hxx>
#include <rtl/ref.hxx>
#include <rtl/ustrbuf.hxx>
#include <uno/threadpool.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <strings.h>

namespace unohost {

namespace {

namespace css = com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using office::HostError;
using office::PropType;
using office::PropValue;
using rtl::OString;
using rtl::OStringToOUString;
using rtl::OUString;
using rtl::OUStringBuffer;
using rtl::OUStringToOString;

// The four codes travel in HostError. Their high bit is set, so each constant is built as unsigned
// and cast, and callers compare negative 32-bit numbers.
constexpr std::int32_t kHostFailed = static_cast<std::int32_t>(0x80004005u);
// Thrown by save() when the person leaves the file dialog without choosing. Because it is thrown
// and not returned, a close() that saves first stops there and the document stays open.
constexpr std::int32_t kHostCancelled = static_cast<std::int32_t>(0x80004004u);
constexpr std::int32_t kHostNoInterface = static_cast<std::int32_t>(0x80004002u);
constexpr std::int32_t kHostBadIndex = static_cast<std::int32_t>(0x8002000Bu);


// The object model hands out and takes system paths, while the office's calls take file URLs.
// Paths cross over here on the way in and through pathOfUrl on the way out.
std::string urlOfPath(const std::string& path)
{
    OUString url;
    osl::FileBase::getFileURLFromSystemPath(ustr(path), url);
    return utf8(url);
}

// A URL that has no system path, such as a document opened from a server, comes back unchanged.
// fullName() then reports the URL itself, and name() still finds the last part after its final
// slash.
std::string pathOfUrl(const OUString& url)
{
    OUString path;
    if (osl::FileBase::getSystemPathFromFileURL(url, path) != osl::FileBase::E_None)
        return utf8(url);
    return utf8(path);
}


OUString filterOfFile(const std::string& file);

// Arguments for storeAsURL. The filter has to be named, since the office does not take the format
// from the file's extension here, and Overwrite lets an existing file be replaced. In save() the
// person has already agreed to that in the dialog, which asks before overwriting.
Sequence<css::beans::PropertyValue> storeArguments(const std::string& file)
{
    Sequence<css::beans::PropertyValue> args(2);
    args[0] = namedValue("FilterName", Any(filterOfFile(file)));
    args[1] = namedValue("Overwrite", Any(true));
    return args;
}

// The filter that stores a document in the format its file name says.
OUString filterOfFile(const std::string& file)
{
    // The extension is what follows the last dot, compared without regard to case: "Report.DOCX"
    // gives "DOCX" and so the docx filter. With no dot the extension is the empty string, which
    // matches no entry and falls through to the last return.
    const std::size_t dot = file.find_last_of('.');
    const std::string ext = dot == std::string::npos ? "" : file.substr(dot + 1);
    if (strcasecmp(ext.c_str(), "docx") == 0)
        return "MS Word 2007 XML";
    if (strcasecmp(ext.c_str(), "doc") == 0)
        return "MS Word 97";
    if (strcasecmp(ext.c_str(), "rtf") == 0)
        return "Rich Text Format";
    static const struct {
        const char* ext;
        const char* filter;
    } kOthers[] = {{"ods", "calc8"},
                   {"xlsx", "Calc MS Excel 2007 XML"},
                   {"xls", "MS Excel 97"},
                   {"odp", "impress8"},
                   {"pptx", "Impress MS PowerPoint 2007 XML"},
                   {"ppt", "MS PowerPoint 97"}};
    for (const auto& o : kOthers)
        if (strcasecmp(ext.c_str(), o.ext) == 0)
            return OUString::createFromAscii(o.filter);
    return "writer8";
}

// What each host is: its documents, its name and its Save dialog.
struct HostKind {
    const char* name;
    const char* fileFilters;
    const char* extension;
    int firstControlId;   // the hosts of one office keep their controls apart
    const char* module;   // the office's module of its windows
};

// Indexed by the Host value cast to int, so the rows must stand in the order of that enumeration.
// The first control ids lie 20000 apart: Writer counts up from 1000 and would meet Calc's ids
// after 20000 controls, at 21000.
const HostKind kHostKinds[] = {
    {"LibreOffice Writer", "Text Document (*.odt)|*.odt|Word Document (*.docx)|*.docx", ".odt", 1000,
     "com.sun.star.text.TextDocument"},
    {"LibreOffice Calc", "Spreadsheet (*.ods)|*.ods|Excel Workbook (*.xlsx)|*.xlsx", ".ods", 21000,
     "com.sun.star.sheet.SpreadsheetDocument"},
    {"LibreOffice Impress", "Presentation (*.odp)|*.odp|PowerPoint Presentation (*.pptx)|*.pptx", ".odp", 41000,
     "com.sun.star.presentation.PresentationDocument"},
};

// The kind is told by the interface the model offers, not by its file name, so a new document
// without a file is recognised too. A null model, as a component without XModel gives after the
// query, belongs to no host.
bool isHostDocument(Host host, const Reference<css::frame::XModel>& model)
{
    if (!model.is())
        return false;
    // A drawing document has draw pages like a presentation but no XPresentationSupplier, which is
    // why Impress is asked for that interface and not for its pages.
    switch (host) {
    case Host::Writer: return Reference<css::text::XTextDocument>(model, UNO_QUERY).is();
    case Host::Calc: return Reference<css::sheet::XSpreadsheetDocument>(model, UNO_QUERY).is();
    case Host::Impress: return Reference<css::presentation::XPresentationSupplier>(model, UNO_QUERY).is();
    }
    return false;
}

// A window of the office that shows its start centre, or none.
Reference<css::frame::XFrame> startCentreFrame(const Reference<css::frame::XDesktop2>& desktop)
{
    // The frames are walked by index, and a window may go between getCount and the read. A frame
    // that comes back empty, or one with no controller, gives an empty XServiceInfo and is passed
    // over.
    const Reference<css::container::XIndexAccess> frames(desktop->getFrames(), UNO_QUERY);
    for (sal_Int32 i = 0; frames.is() && i < frames->getCount(); ++i) {
        Reference<css::frame::XFrame> frame;
        frames->getByIndex(i) >>= frame;
        const Reference<css::lang::XServiceInfo> shown(frame.is() ? frame->getController() : nullptr, UNO_QUERY);
        if (shown.is() && shown->supportsService("com.sun.star.frame.StartModule"))
            return frame;
    }
    return {};
}

constexpr std::int32_t kMemberNotFound = static_cast<std::int32_t>(0x80020003u);

// Points, as the hosts' object models count, in the office's 1/100 mm.
sal_Int32 hundredthsOfPoints(int points) { return static_cast<sal_Int32>(points * 2540 / 72); }

// Where the calls that touch an embedded object run. The object guards
// itself with a lock of its own and, inside it, takes the office's main lock;
// the office's main thread, drawing the object, holds the main lock and then
// takes the object's. Over a remote bridge our calls run on one of the
// office's request threads, so the two orders meet and both threads wait for
// ever. Run on the office's main thread (which holds the main lock while it
// runs them) they cannot meet the drawing: it is the same thread. The office
// runs a callback of ours there; the calls we make from inside the callback
// go to the thread that waits for it, and so run there too. So do the calls
// we make while the office's main thread waits for us (a command of ours it
// dispatched): those run at once, as the office could not take a callback
// before we answer. In the office's own process the host is called from the
// office's main thread already.
class OfficeMainThread {
public:
    // Copies share one Shared, so the documents, sheets and slides that hold their own
    // OfficeMainThread all know the main thread's id as soon as one call has learnt it.
    OfficeMainThread(Reference<css::uno::XComponentContext> context, bool overBridge)
        : shared_(std::make_shared<Shared>(std::move(context), overBridge))
    {
    }
    // Runs work there and waits for it; what it throws comes out here. An
    // office that does not take the call within the wait leaves it undone.
    void run(const std::function<void()>& work) const;

private:
    struct Shared {
        Shared(Reference<css::uno::XComponentContext> c, bool o) : context(std::move(c)), overBridge(o) {}
        const Reference<css::uno::XComponentContext> context;
        // False when the host lives in the office's own process. run() then does the work at once
        // on the calling thread and uses no callback.
        const bool overBridge;
        // Guards mainThreadId alone. It is written by a callback on one thread and may be read at
        // the same time by run() on another.
        std::mutex mutex;
        rtl::ByteSequence mainThreadId;   // as the office's calls to us carry it; empty until it called
    };
    friend class MainThreadCall;
    std::shared_ptr<Shared> shared_;
};

// The bridge's name of the thread that runs this: in a call from the office,
// the office thread's that made it.
rtl::ByteSequence currentUnoThread()
{
    // The id comes with a reference of its own, which the ByteSequence takes over without
    // acquiring again. Each get must be matched by one release of the thread's id, done before
    // returning; the bytes stay valid in the returned copy.
    sal_Sequence* id = nullptr;
    uno_getIdOfCurrentThread(&id);
    rtl::ByteSequence taken(id, rtl::BYTESEQ_NOACQUIRE);
    uno_releaseIdFromCurrentThread();
    return taken;
}

// One piece of work handed to the office's main thread. Under mutex_ it goes one of two ways:
// started and then done, or given up. started_ and givenUp_ are never both set, so the caller
// knows for certain whether the work was done.
class MainThreadCall final : public cppu::WeakImplHelper1<css::awt::XCallback> {
public:
    // The work is held by reference, not copied. That holds because wait() returns only after the
    // work has ended or was given up, and notify() does not touch work_ once givenUp_ is set, even
    // if the office calls long after the caller's function is gone.
    MainThreadCall(std::shared_ptr<OfficeMainThread::Shared> shared, const std::function<void()>& work)
        : shared_(std::move(shared)), work_(work)
    {
    }
    void SAL_CALL notify(const Any&) override
    {
        {
            // The id is noted before the test for givenUp_, so even a callback that comes too late
            // for its own work teaches later calls which thread is the main one.
            std::lock_guard known(shared_->mutex);
            shared_->mainThreadId = currentUnoThread();
        }
        {
            std::lock_guard lock(mutex_);
            if (givenUp_)
                return;   // the caller went on without it: nothing is done behind its back
            // Set without waking the waiter. The waiter wakes on the notify at the end of the
            // work, or when its time is up, and both times looks at started_ again. Work begun at
            // second 119 of 120 and still running is therefore waited for, not given up.
            started_ = true;
        }
        // An exception must not leave through the office's callback. It is stored here and thrown
        // again by wait() on the caller's thread, so a HostError from the work reaches the caller
        // as if the work had run in place.
        std::exception_ptr error;
        try {
            work_();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        error_ = error;
        // done_ and error_ are set under the same lock and before the notify, so a waiter that
        // sees done_ also sees the error that belongs to it.
        done_ = true;
        changed_.notify_all();
    }
    // False when the office did not start the work within the wait; once
    // started, the work is waited for to its end.
    bool wait(std::chrono::seconds startWithin)
    {
        // The two waits differ on purpose: the first has a limit and may give up, the second has
        // none, because work that has begun cannot be called back and still uses the caller's
        // variables through its reference.
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, startWithin, [&] { return started_; })) {
            // Set while the lock is still held from the failed wait, so notify() cannot set
            // started_ in between.
            givenUp_ = true;
            return false;
        }
        changed_.wait(lock, [&] { return done_; });
        if (error_)
            std::rethrow_exception(error_);
        return true;
    }

private:
    const std::shared_ptr<OfficeMainThread::Shared> shared_;
    const std::function<void()>& work_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false, done_ = false, givenUp_ = false;
    std::exception_ptr error_;
};

void OfficeMainThread::run(const std::function<void()>& work) const
{
    // Over a bridge the work runs at once only when the id of the main thread is known and is the
    // current one. An id not yet learnt has length 0 and is treated as another thread, so the work
    // goes through a callback.
    bool here = !shared_->overBridge;
    if (!here) {
        const rtl::ByteSequence thread = currentUnoThread();
        // The lock ends with this block, before the work runs. Held longer, it would block
        // notify(), which takes the same mutex first.
        std::lock_guard known(shared_->mutex);
        here = shared_->mainThreadId.getLength() > 0 && shared_->mainThreadId == thread;
    }
    if (here) {
        work();
        return;
    }
    // This reference keeps the call object alive until wait() returns. addCallback only queues it
    // and comes back at once, and the office's own reference covers the time until it calls
    // notify().
    rtl::Reference<MainThreadCall> call(new MainThreadCall(shared_, work));
    css::awt::AsyncCallback::create(shared_->context)->addCallback(Reference<css::awt::XCallback>(call.get()), Any());
    if (!call->wait(std::chrono::seconds(120)))
        throw HostError{kHostFailed, "the office did not take the call on its main thread"};
}

// An OLE shape showing the file, on a draw page; embedded, the link is
// broken at once, so that the file's content is the document's own. All of
// it runs on the office's main thread (see OfficeMainThread).
Reference<css::drawing::XShape> addOleShape(const OfficeMainThread& mainThread,
                                            const Reference<css::frame::XModel>& model,
                                            const Reference<css::drawing::XShapes>& page, const std::string& file,
                                            bool link, css::awt::Point at, css::awt::Size size)
{
    // Filled from inside the work, on the other thread, and read after run() has returned. run()
    // waits for the end of the work, so the two do not overlap.
    Reference<css::drawing::XShape> shape;
    mainThread.run([&] {
        Reference<css::lang::XMultiServiceFactory> factory(model, UNO_QUERY_THROW);
        shape.set(factory->createInstance("com.sun.star.drawing.OLE2Shape"), UNO_QUERY_THROW);
        // The shape goes onto the page before its link is set, so a file that yields no object
        // leaves an empty shape there. The branch below takes it off again before it throws.
        page->add(shape);
        Reference<css::beans::XPropertySet> props(shape, UNO_QUERY_THROW);
        props->setPropertyValue("LinkURL", Any(ustr(urlOfPath(file))));
        Reference<css::embed::XEmbeddedObject> object(props->getPropertyValue("EmbeddedObject"), UNO_QUERY);
        if (!object.is()) {
            page->remove(shape);
            throw HostError{kHostFailed, "the file cannot be shown as an object"};
        }
        if (!link) {
            // Breaking the link copies the content into the document's own storage, under the name
            // the shape already keeps in PersistName. After that the file may be moved or deleted
            // without harm to the document.
            Reference<css::document::XStorageBasedDocument> storage(model, UNO_QUERY_THROW);
            Reference<css::embed::XLinkageSupport>(object, UNO_QUERY_THROW)
                ->breakLink(storage->getDocumentStorage(), props->getPropertyValue("PersistName").get<OUString>());
        }
        // A caller without a size passes zeros, as CalcSheet does with an empty Size, and the
        // object is then asked for its own. If it fails or answers with nothing usable, the shape
        // becomes 8000 by 5000 hundredths of a millimetre, that is 80 by 50 mm.
        if (size.Width <= 0 || size.Height <= 0) {
            try {
                size = object->getVisualAreaSize(css::embed::Aspects::MSOLE_CONTENT);
            } catch (const css::uno::Exception&) {
            }
            if (size.Width <= 0 || size.Height <= 0)
                size = css::awt::Size(8000, 5000);
        }
        // Done last, when the size is settled. Impress passes a position and size counted from
        // points; Calc passes the selected cell's corner.
        shape->setSize(size);
        shape->setPosition(at);
    });
    return shape;
}

// Turns an office value into the object model's. The four signed integer types are widened to 64
// bits and then kept as a double, which is exact up to 2 to the 53rd. A type with no case here
// leaves the PropValue as it was constructed.
PropValue valueOfAny(const Any& any)
{
    PropValue v;
    switch (any.getValueTypeClass()) {
    case css::uno::TypeClass_STRING:
        v.kind = PropValue::Kind::Text;
        v.text = utf8(any.get<OUString>());
        break;
    case css::uno::TypeClass_BOOLEAN:
        v.kind = PropValue::Kind::Boolean;
        v.flag = any.get<bool>();
        break;
    case css::uno::TypeClass_BYTE:
    case css::uno::TypeClass_SHORT:
    case css::uno::TypeClass_LONG:
    case css::uno::TypeClass_HYPER:
        v.kind = PropValue::Kind::Number;
        v.number = static_cast<double>(any.get<sal_Int64>());
        break;
    case css::uno::TypeClass_FLOAT:
    case css::uno::TypeClass_DOUBLE:
        v.kind = PropValue::Kind::Float;
        v.number = any.get<double>();
        break;
    case css::uno::TypeClass_STRUCT: {
        // Of the structs only DateTime is read. Its fields are padded to fixed width, so the fifth
        // of March 2024, seven minutes past nine, becomes "2024-03-05 09:07:00" and such texts
        // sort in order of time.
        css::util::DateTime d;
        if (any >>= d) {
            char text[64];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.Year, d.Month, d.Day, d.Hours,
                          d.Minutes, d.Seconds);
            v.kind = PropValue::Kind::Date;
            v.text = text;
        }
        break;
    }
    default:
        break;
    }
    return v;
}

// Must agree with valueOfAny in how it groups the integer and floating types, since CustomProperty
// takes its type from here and its value from there. An empty Any counts as String.
PropType typeOfAny(const Any& any)
{
    switch (any.getValueTypeClass()) {
    case css::uno::TypeClass_BOOLEAN: return PropType::Boolean;
    case css::uno::TypeClass_BYTE:
    case css::uno::TypeClass_SHORT:
    case css::uno::TypeClass_LONG:
    case css::uno::TypeClass_HYPER: return PropType::Number;
    case css::uno::TypeClass_FLOAT:
    case css::uno::TypeClass_DOUBLE: return PropType::Float;
    case css::uno::TypeClass_STRUCT: return PropType::Date;
    default: return PropType::String;
    }
}

// Makes the value in the type the property already has, not the one the caller happened to send.
// For a Number property the text "12.9" is read as 12.9 and cut to 12; for a Boolean one a text is
// true when it is exactly "TRUE".
Any anyOfValue(const PropValue& v, PropType type)
{
    switch (type) {
    case PropType::Boolean: return Any(v.kind == PropValue::Kind::Boolean ? v.flag : v.text == "TRUE");
    case PropType::Number: return Any(static_cast<sal_Int32>(v.kind == PropValue::Kind::Text ? std::atof(v.text.c_str()) : v.number));
    case PropType::Float: return Any(v.kind == PropValue::Kind::Text ? std::atof(v.text.c_str()) : v.number);
    default: return Any(ustr(v.text));
    }
}

// ---- properties ------------------------------------------------------------------------

class BuiltinProperty final : public office::Property {
public:
    // Chooses the getter and the setter on XDocumentProperties, where each of these has a method
    // of its own and not a property name. A new entry needs a case in value(), one in setValue()
    // and a row in BuiltinProperties.
    enum Which { kTitle, kSubject, kAuthor, kComments, kKeywords, kLastAuthor, kTemplate };
    BuiltinProperty(Reference<css::document::XDocumentProperties> props, Which which, const char* name)
        : props_(std::move(props)), which_(which), name_(name)
    {
    }
    std::string name() override { return name_; }
    PropType type() override { return PropType::String; }
    PropValue value() override
    {
        return guarded([&] {
            OUString text;
            switch (which_) {
            case kTitle: text = props_->getTitle(); break;
            case kSubject: text = props_->getSubject(); break;
            case kAuthor: text = props_->getAuthor(); break;
            case kComments: text = props_->getDescription(); break;
            case kLastAuthor: text = props_->getModifiedBy(); break;
            case kTemplate: text = props_->getTemplateName(); break;
            case kKeywords: {
                // The office keeps keywords as a list, the object model as one text. They are
                // joined with a comma and a space, the form setValue() takes apart again: "red"
                // and "blue" become "red, blue" and come back as the same two.
                OUStringBuffer joined;
                for (const OUString& k : props_->getKeywords()) {
                    if (!joined.isEmpty())
                        joined.append(", ");
                    joined.append(k);
                }
                text = joined.makeStringAndClear();
                break;
            }
            }
            return PropValue::ofText(utf8(text));
        });
    }
    void setValue(const PropValue& v) override
    {
        guarded([&] {
            const OUString text = ustr(v.kind == PropValue::Kind::Text ? v.text : v.text);
            switch (which_) {
            case kTitle: props_->setTitle(text); break;
            case kSubject: props_->setSubject(text); break;
            case kAuthor: props_->setAuthor(text); break;
            case kComments: props_->setDescription(text); break;
            case kLastAuthor: props_->setModifiedBy(text); break;
            case kTemplate: props_->setTemplateName(text); break;
            case kKeywords: {
                std::vector<OUString> words;
                std::size_t at = 0;
                const std::string& t = v.text;
                // The test is "not past the end" because at may equal the size after a closing
                // comma, where substr still gives an empty word. For "red, blue" the first comma
                // is at 3, the next search starts at 4, and " blue" loses its leading space.
                while (at <= t.size()) {
                    std::size_t comma = t.find(',', at);
                    std::string w = t.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
                    while (!w.empty() && w.front() == ' ')
                        w.erase(0, 1);
                    // Empty words are dropped, so "red,,blue" gives two keywords and an empty text
                    // clears the list.
                    if (!w.empty())
                        words.push_back(ustr(w));
                    if (comma == std::string::npos)
                        break;
                    at = comma + 1;
                }
                props_->setKeywords(Sequence<OUString>(words.data(), static_cast<sal_Int32>(words.size())));
                break;
            }
            }
        });
    }

private:
    Reference<css::document::XDocumentProperties> props_;
    Which which_;
    // Not copied: the pointer must outlive the property, as the string literals in
    // BuiltinProperties do.
    const char* name_;
};

class BuiltinProperties final : public office::Properties {
public:
    explicit BuiltinProperties(Reference<css::document::XDocumentProperties> props)
    {
        // The order of this table is the order of the indexes callers use: item(1) is Title and
        // item(7) is Last Author.
        static const std::pair<BuiltinProperty::Which, const char*> kNames[] = {
            {BuiltinProperty::kTitle, "Title"},       {BuiltinProperty::kSubject, "Subject"},
            {BuiltinProperty::kAuthor, "Author"},     {BuiltinProperty::kKeywords, "Keywords"},
            {BuiltinProperty::kComments, "Comments"}, {BuiltinProperty::kTemplate, "Template"},
            {BuiltinProperty::kLastAuthor, "Last Author"}};
        for (const auto& [which, name] : kNames)
            list_.push_back(std::make_unique<BuiltinProperty>(props, which, name));
    }
    int count() override { return static_cast<int>(list_.size()); }
    // Indexes count from 1, as in the object model, so the list is read at index - 1 and both 0
    // and count() + 1 are refused.
    office::Property& item(int index) override
    {
        if (index < 1 || index > count())
            throw HostError{kHostBadIndex, "no such property"};
        return *list_[index - 1];
    }
    office::Property* find(const std::string& name) override
    {
        for (auto& p : list_)
            if (strcasecmp(p->name().c_str(), name.c_str()) == 0)
                return p.get();
        return nullptr;
    }
    office::Property& add(const std::string&, PropType) override
    {
        throw HostError{kHostFailed, "built-in properties cannot be added"};
    }

private:
    std::vector<std::unique_ptr<BuiltinProperty>> list_;
};

// Holds the property's name and asks the office on every call, so a value or a type changed
// elsewhere is seen the next time it is read.
class CustomProperty final : public office::Property {
public:
    CustomProperty(Reference<css::beans::XPropertySet> set, OUString name) : set_(std::move(set)), name_(std::move(name))
    {
    }
    std::string name() override { return utf8(name_); }
    PropType type() override
    {
        return guarded([&] { return typeOfAny(set_->getPropertyValue(name_)); });
    }
    PropValue value() override
    {
        return guarded([&] { return valueOfAny(set_->getPropertyValue(name_)); });
    }
    void setValue(const PropValue& v) override
    {
        // The current type is read first and the new value is made to fit it. Writing the text "5"
        // to a Number property thus keeps it a number and does not turn it into text.
        guarded([&] { set_->setPropertyValue(name_, anyOfValue(v, type())); });
    }

private:
    Reference<css::beans::XPropertySet> set_;
    OUString name_;
};

class CustomProperties final : public office::Properties {
public:
    explicit CustomProperties(Reference<css::document::XDocumentProperties> props) : props_(std::move(props)) {}
    int count() override
    {
        refresh();
        return static_cast<int>(list_.size());
    }
    office::Property& item(int index) override
    {
        refresh();
        if (index < 1 || index > static_cast<int>(list_.size()))
            throw HostError{kHostBadIndex, "no such property"};
        return *list_[index - 1];
    }
    // The comparison ignores case, while refresh() matches names exactly. Where two names differ
    // only in case, the one the office lists first is returned.
    office::Property* find(const std::string& name) override
    {
        refresh();
        for (auto& p : list_)
            if (strcasecmp(p->name().c_str(), name.c_str()) == 0)
                return p.get();
        return nullptr;
    }
    office::Property& add(const std::string& name, PropType type) override
    {
        guarded([&] {
            // The office takes a property's type from its first value. For Boolean, Number and
            // Float the blank value made here therefore fixes the type that later writes keep to.
            Reference<css::beans::XPropertyContainer> container = props_->getUserDefinedProperties();
            container->addProperty(ustr(name), css::beans::PropertyAttribute::REMOVABLE,
                                   anyOfValue(PropValue{}, type));
        });
        // Looked up again through find(), which refreshes the list, so the returned object is the
        // same one later calls to item() and find() give out.
        office::Property* added = find(name);
        if (!added)
            throw HostError{kHostFailed, "the property was not added"};
        return *added;
    }

private:
    // Brings the list in line with the office's while keeping object identity: a name that is
    // still there keeps its old object, a new name gets a new one. Callers may therefore hold a
    // property across calls to count(), item() and find().
    void refresh()
    {
        guarded([&] {
            Reference<css::beans::XPropertySet> set(props_->getUserDefinedProperties(), UNO_QUERY_THROW);
            const Sequence<css::beans::Property> all = set->getPropertySetInfo()->getProperties();
            std::vector<std::unique_ptr<CustomProperty>> fresh;
            for (const css::beans::Property& p : all) {
                // Keep the objects callers hold while the list does not change.
                bool kept = false;
                // Objects taken over earlier in this walk have left a null in list_, hence the
                // test of old before its name is read.
                for (auto& old : list_)
                    if (old && old->name() == utf8(p.Name)) {
                        fresh.push_back(std::move(old));
                        kept = true;
                        break;
                    }
                if (!kept)
                    fresh.push_back(std::make_unique<CustomProperty>(set, p.Name));
            }
            // What is left in the old list has lost its name in the document. It is set aside, not
            // destroyed, because a caller may still hold a reference; these objects go with the
            // CustomProperties.
            for (auto& old : list_)
                if (old)
                    retired_.push_back(std::move(old));
            list_ = std::move(fresh);
        });
    }
    Reference<css::document::XDocumentProperties> props_;
    std::vector<std::unique_ptr<CustomProperty>> list_, retired_;
};

// ---- fields -------------------------------------------------------------------------------

// A docinfo field, with the code the word processor's field would have.
class DocinfoField final : public office::Field {
public:
    // warm tells that readStories() found the field's service in kFieldCodes. For other fields
    // code holds the office's own text of the field command instead.
    DocinfoField(Reference<css::text::XTextField> field, std::string code, bool warm)
        : field_(std::move(field)), code_(std::move(code)), warm_(warm)
    {
    }
    int kind() override { return warm_ ? 2 : 0; }
    bool locked() override
    {
        return guarded([&] {
            // Not every field type has IsFixed. One without it cannot be fixed and counts as
            // unlocked.
            Reference<css::beans::XPropertySet> set(field_, UNO_QUERY);
            if (!set.is() || !set->getPropertySetInfo()->hasPropertyByName("IsFixed"))
                return false;
            return set->getPropertyValue("IsFixed").get<bool>();
        });
    }
    std::string code() override { return code_; }
    void update() override
    {
        guarded([&] {
            Reference<css::util::XUpdatable> updatable(field_, UNO_QUERY);
            if (!updatable.is())
                throw HostError{kHostNoInterface, "the field cannot be updated"};
            updatable->update();
        });
    }

private:
    Reference<css::text::XTextField> field_;
    std::string code_;
    bool warm_;
};

struct FieldCode {
    const char* service;
    const char* code;   // empty: the custom property's name goes in quotes
};
// readStories() takes the first row whose service the field supports. The last row has no code of
// its own: a custom property named Project gives DOCPROPERTY "Project".
constexpr FieldCode kFieldCodes[] = {
    {"com.sun.star.text.textfield.docinfo.Title", "TITLE"},
    {"com.sun.star.text.textfield.docinfo.Subject", "SUBJECT"},
    {"com.sun.star.text.textfield.docinfo.Description", "COMMENTS"},
    {"com.sun.star.text.textfield.docinfo.Keywords", "KEYWORDS"},
    {"com.sun.star.text.textfield.docinfo.CreateAuthor", "AUTHOR"},
    {"com.sun.star.text.textfield.docinfo.ChangeAuthor", "LASTSAVEDBY"},
    {"com.sun.star.text.textfield.docinfo.Custom", ""},
};

// The fields of one text: the body, or one header or footer. readStories() fills the list from
// outside while it walks the document and does not change it after the walk.
class StoryFields final : public office::Fields {
public:
    std::vector<std::unique_ptr<DocinfoField>> list;
    // One answer for the whole text: 1 when it has fields and all are locked, otherwise 0. A
    // mixture gives 0, and so does a text without fields.
    int locked() override
    {
        if (list.empty())
            return 0;
        for (auto& f : list)
            if (!f->locked())
                return 0;
        return 1;
    }
    int count() override { return static_cast<int>(list.size()); }
    office::Field& item(int index) override
    {
        if (index < 1 || index > count())
            throw HostError{kHostBadIndex, "no such field"};
        return *list[index - 1];
    }
};

// A page style stands in for a section of the object model. It holds one entry for each distinct
// header or footer text, so a style whose left pages share the header counts one header, and one
// with a separate left header counts two.
class PageStyleSection final : public office::Section {
public:
    std::vector<std::unique_ptr<StoryFields>> headers, footers;
    int headerCount() override { return static_cast<int>(headers.size()); }
    // Counted from 1 like the other indexes; headers holds the first at 0.
    office::Fields& headerFields(int index) override { return *headers.at(index - 1); }
    int footerCount() override { return static_cast<int>(footers.size()); }
    office::Fields& footerFields(int index) override { return *footers.at(index - 1); }
};

// ---- documents ----------------------------------------------------------------------------

class OfficeApplication;

// One open document, made by OfficeApplication::of() and owned by the application's table, so app_
// outlives it. What it hands out, such as properties, fields and slides, it owns itself, and
// callers' references last as long as the document object.
class OfficeDocument final : public office::Document {
public:
    OfficeDocument(OfficeApplication& app, Host host, OfficeMainThread mainThread, Reference<css::frame::XModel> model)
        : app_(app), host_(host), mainThread_(std::move(mainThread)), model_(std::move(model))
    {
    }
    const Reference<css::frame::XModel>& model() const { return model_; }
    // Set once the document is gone by way of this object. The object itself stays, since callers
    // may hold it, but the application no longer lists it.
    bool closed = false;
    bool inQueryClosing = false;   // the office asks its close listeners now
    bool closeRequested = false;   // closed by the object from inside that question

    std::string name() override
    {
        return guarded([&] {
            if (model_->getURL().isEmpty()) {
                Reference<css::frame::XTitle> title(model_, UNO_QUERY);
                return title.is() ? utf8(title->getTitle()) : std::string("Untitled");
            }
            // With no slash find_last_of gives npos, and npos + 1 is 0, so the whole text is
            // returned. "/home/docs/a.odt" gives "a.odt".
            const std::string path = pathOfUrl(model_->getURL());
            return path.substr(path.find_last_of('/') + 1);
        });
    }
    std::string fullName() override
    {
        return guarded([&] { return model_->getURL().isEmpty() ? name() : pathOfUrl(model_->getURL()); });
    }
    bool saved() override
    {
        return guarded([&] { return !Reference<css::util::XModifiable>(model_, UNO_QUERY_THROW)->isModified(); });
    }
    void setSaved(bool saved) override
    {
        guarded([&] { Reference<css::util::XModifiable>(model_, UNO_QUERY_THROW)->setModified(!saved); });
    }
    void save() override
    {
        guarded([&] {
            Reference<css::frame::XStorable> storable(model_, UNO_QUERY_THROW);
            // A read-only document has a place but cannot be written there, so it goes the same
            // way as one without a file and asks for a new name.
            if (storable->hasLocation() && !storable->isReadonly()) {
                storable->store();
                return;
            }
            // A document without a file asks for one, as the word
            // processor's Save does.
            plat::FileDialogRequest request;
            request.save = true;
            request.flags = plat::OFN_OVERWRITEPROMPT | plat::OFN_PATHMUSTEXIST | plat::OFN_HIDEREADONLY;
            const HostKind& kind = kHostKinds[static_cast<int>(host_)];
            request.filters = plat::fileFiltersFromBarList(kind.fileFilters);
            // The title of a new document has no extension, so "Untitled 1" is offered as
            // "Untitled 1.odt" in Writer. The extension matters beyond the name: storeArguments()
            // chooses the format from what the person leaves here.
            request.fileName = name() + kind.extension;
            plat::FileDialogResult result;
            if (!plat::showFileDialog(plat::activeWindow(), request, result) || result.paths.empty())
                throw HostError{kHostCancelled, "no file was chosen"};
            const std::string file = result.paths[0];
            storable->storeAsURL(ustr(urlOfPath(file)), storeArguments(file));
        });
    }
    void saveAs() override
    {
        guarded([&] {
            Reference<css::frame::XStorable> storable(model_, UNO_QUERY_THROW);
            if (!storable->hasLocation())
                throw HostError{kHostFailed, "the document has no file"};
            // Written again to its own place, with the format taken from its file name and not
            // from how it was loaded.
            const std::string file = pathOfUrl(storable->getLocation());
            storable->storeAsURL(storable->getLocation(), storeArguments(file));
        });
    }
    void close(std::optional<bool> saveChanges) override;
    bool isMasterDocument() override
    {
        return guarded([&] {
            Reference<css::lang::XServiceInfo> info(model_, UNO_QUERY);
            return info.is() && info->supportsService("com.sun.star.text.GlobalDocument");
        });
    }
    bool isSubdocument() override { return false; }
    office::Properties& builtinProperties() override
    {
        // Made on first use and kept, so that repeated calls return the same object and references
        // to single properties stay good.
        if (!builtin_)
            builtin_ = std::make_unique<BuiltinProperties>(documentProperties());
        return *builtin_;
    }
    office::Properties& customProperties() override
    {
        if (!custom_)
            custom_ = std::make_unique<CustomProperties>(documentProperties());
        return *custom_;
    }
    office::Fields& fields() override
    {
        // Each call walks the document anew. A caller that wants several fields should keep the
        // returned reference, which stays as it was at that walk, while a second call may count
        // differently after an edit.
        readStories();
        return *body_;
    }
    int sectionCount() override
    {
        readStories();
        return static_cast<int>(sections_.size());
    }
    office::Section& section(int index) override
    {
        readStories();
        if (index < 1 || index > static_cast<int>(sections_.size()))
            throw HostError{kHostBadIndex, "no such section"};
        return *sections_[index - 1];
    }
    office::Slides& slides() override;
    void addOLEObject(const std::string& file, bool link) override
    {
        guarded([&] {
            // A sheet or a slide takes its objects through CalcSheet or ImpressShapes, which have
            // a place to put them; here the place is the view's cursor.
            if (host_ != Host::Writer)
                throw HostError{kHostNoInterface, "only a text document has an insertion point"};
            Reference<css::frame::XController> controller = model_->getCurrentController();
            Reference<css::text::XTextViewCursorSupplier> cursors(controller, UNO_QUERY_THROW);
            Reference<css::text::XTextRange> at(cursors->getViewCursor(), UNO_QUERY_THROW);
            if (!link) {
                // Embedded: the document's content at the insertion point. The
                // view's cursor takes no document: a text cursor where it
                // stands does.
                Reference<css::text::XTextCursor> there = at->getText()->createTextCursorByRange(at->getStart());
                Reference<css::document::XDocumentInsertable> insertable(there, UNO_QUERY_THROW);
                insertable->insertDocumentFromURL(ustr(urlOfPath(file)), Sequence<css::beans::PropertyValue>());
                return;
            }
            // Linked: a section that shows the file and follows it.
            Reference<css::lang::XMultiServiceFactory> factory(model_, UNO_QUERY_THROW);
            Reference<css::text::XTextContent> section(factory->createInstance("com.sun.star.text.TextSection"),
                                                       UNO_QUERY_THROW);
            css::text::SectionFileLink linkTo;
            linkTo.FileURL = ustr(urlOfPath(file));
            // The link is set while the section is still outside the text, so it arrives with its
            // file already named. The false below keeps the selected text: the section is inserted
            // and does not absorb the range.
            Reference<css::beans::XPropertySet>(section, UNO_QUERY_THROW)->setPropertyValue("FileLink", Any(linkTo));
            at->getText()->insertTextContent(at, section, false);
        });
    }

private:
    Reference<css::document::XDocumentProperties> documentProperties()
    {
        return guarded([&] {
            return Reference<css::document::XDocumentPropertiesSupplier>(model_, UNO_QUERY_THROW)->getDocumentProperties();
        });
    }

    // The docinfo fields of the main text and of every page style's headers
    // and footers, read afresh for each walk.
    void readStories()
    {
        guarded([&] {
            auto body = std::make_unique<StoryFields>();
            std::vector<std::unique_ptr<PageStyleSection>> sections;
            Reference<css::text::XTextDocument> text(model_, UNO_QUERY_THROW);
            // Held as XInterface because that is how UNO tells whether two references mean the
            // same object. The comparisons below need this form on both sides.
            const Reference<css::uno::XInterface> mainText(text->getText(), UNO_QUERY);
            struct Story {
                Reference<css::uno::XInterface> text;
                StoryFields* fields;
            };
            // The pointers in this list stay good while the owners are moved about: moving a
            // unique_ptr into a section or a vector does not move the StoryFields it points to.
            std::vector<Story> stories{{mainText, body.get()}};
            Reference<css::style::XStyleFamiliesSupplier> families(model_, UNO_QUERY_THROW);
            Reference<css::container::XNameAccess> pageStyles(families->getStyleFamilies()->getByName("PageStyles"),
                                                              UNO_QUERY_THROW);
            for (const OUString& styleName : pageStyles->getElementNames()) {
                Reference<css::beans::XPropertySet> style(pageStyles->getByName(styleName), UNO_QUERY_THROW);
                auto section = std::make_unique<PageStyleSection>();
                for (const char* on : {"HeaderIsOn", "FooterIsOn"}) {
                    if (!style->getPropertyValue(OUString::createFromAscii(on)).get<bool>())
                        continue;
                    // The first letter tells the two switches apart: H for the header, F for the
                    // footer.
                    const bool header = on[0] == 'H';
                    // Both tables have three entries so that the choice between them below is
                    // still an array the loop can walk. Tables of different lengths would not
                    // compile there.
                    static const char* const kHeaders[] = {"HeaderText", "HeaderTextLeft", "HeaderTextFirst"};
                    static const char* const kFooters[] = {"FooterText", "FooterTextLeft", "FooterTextFirst"};
                    for (const char* which : header ? kHeaders : kFooters) {
                        if (!style->getPropertySetInfo()->hasPropertyByName(OUString::createFromAscii(which)))
                            continue;
                        Reference<css::uno::XInterface> story(style->getPropertyValue(OUString::createFromAscii(which)),
                                                              UNO_QUERY);
                        if (!story.is())
                            continue;
                        // Without this test a text shared by the right and left pages would be
                        // listed twice, and as the later match wins below, its fields would all
                        // land in the second copy and leave the first empty.
                        bool known = false;
                        for (const Story& s : stories)
                            known = known || s.text == story;
                        if (known)
                            continue;   // a left or first page sharing the text
                        auto fields = std::make_unique<StoryFields>();
                        stories.push_back({story, fields.get()});
                        (header ? section->headers : section->footers).push_back(std::move(fields));
                    }
                }
                // Styles with neither header nor footer make no section, so the section count can
                // be 0 and its order follows the office's list of page styles, not the pages of
                // the document.
                if (!section->headers.empty() || !section->footers.empty())
                    sections.push_back(std::move(section));
            }
            Reference<css::text::XTextFieldsSupplier> supplier(model_, UNO_QUERY_THROW);
            Reference<css::container::XEnumeration> all = supplier->getTextFields()->createEnumeration();
            while (all->hasMoreElements()) {
                Reference<css::text::XTextField> field(all->nextElement(), UNO_QUERY);
                if (!field.is())
                    continue;
                // The text that directly holds the field. A field in a table cell or a text frame
                // has that cell or frame as its text, matches no story and is left out.
                Reference<css::uno::XInterface> owner(field->getAnchor()->getText(), UNO_QUERY);
                StoryFields* story = nullptr;
                for (const Story& s : stories)
                    if (s.text == owner)
                        story = s.fields;
                if (!story)
                    continue;
                Reference<css::lang::XServiceInfo> info(field, UNO_QUERY);
                std::string code;
                bool warm = false;
                for (const FieldCode& c : kFieldCodes) {
                    if (!info->supportsService(OUString::createFromAscii(c.service)))
                        continue;
                    warm = true;
                    // An empty code in the table means the name must be read from the field
                    // itself, as the service alone does not say which custom property it shows.
                    if (*c.code) {
                        code = c.code;
                    } else {
                        Reference<css::beans::XPropertySet> set(field, UNO_QUERY_THROW);
                        code = "DOCPROPERTY \"" + utf8(set->getPropertyValue("Name").get<OUString>()) + "\"";
                    }
                    break;
                }
                if (!warm)
                    code = utf8(field->getPresentation(true));
                story->list.push_back(std::make_unique<DocinfoField>(field, code, warm));
            }
            // Earlier walks' objects stay until the document goes: a caller
            // may still hold them.
            if (body_)
                oldBodies_.push_back(std::move(body_));
            for (auto& s : sections_)
                oldSections_.push_back(std::move(s));
            body_ = std::move(body);
            sections_ = std::move(sections);
        });
    }

    // A reference, used by close() for the desktop and the context.
    OfficeApplication& app_;
    const Host host_;
    const OfficeMainThread mainThread_;
    Reference<css::frame::XModel> model_;
    std::unique_ptr<office::Slides> slides_;
    std::unique_ptr<BuiltinProperties> builtin_;
    std::unique_ptr<CustomProperties> custom_;
    std::unique_ptr<StoryFields> body_;
    std::vector<std::unique_ptr<PageStyleSection>> sections_;
    std::vector<std::unique_ptr<StoryFields>> oldBodies_;
    std::vector<std::unique_ptr<PageStyleSection>> oldSections_;
};

// ---- sheets and slides --------------------------------------------------------------------

class CalcOleObject final : public office::OleObject {
public:
    // Keeps the page as well as the shape, because a shape is removed by the page that holds it
    // and not by itself.
    CalcOleObject(Reference<css::drawing::XShapes> page, Reference<css::drawing::XShape> shape)
        : page_(std::move(page)), shape_(std::move(shape))
    {
    }
    void invoke(std::int32_t dispid) override
    {
        guarded([&] {
            // Deleting is the one member offered. The shape is let go afterwards, so a second
            // delete is answered with an error and does not ask the page to remove a shape it no
            // longer has.
            if (dispid != office::kOleObjectDelete)
                throw HostError{kMemberNotFound, "the object has no such member"};
            if (!shape_.is())
                throw HostError{kHostFailed, "the object was deleted"};
            page_->remove(shape_);
            shape_.clear();
        });
    }

private:
    Reference<css::drawing::XShapes> page_;
    Reference<css::drawing::XShape> shape_;
};

// A worksheet: its OLE objects are the OLE shapes of its draw page, put at
// the selected cell.
class CalcSheet final : public office::Sheet, public office::OleObjects {
public:
    CalcSheet(OfficeMainThread mainThread, Reference<css::frame::XModel> model,
              Reference<css::sheet::XSpreadsheet> sheet)
        : mainThread_(std::move(mainThread)), model_(std::move(model)), sheet_(std::move(sheet))
    {
    }
    office::OleObjects& oleObjects() override { return *this; }
    office::OleObject& add(const std::string& file, bool link) override
    {
        // The return type is spelt out because a lambda would otherwise return by value, and the
        // caller needs the very object kept in objects_.
        return guarded([&]() -> office::OleObject& {
            // The workbook's draw pages go in the order of its sheets.
            const sal_Int16 index =
                Reference<css::sheet::XCellRangeAddressable>(sheet_, UNO_QUERY_THROW)->getRangeAddress().Sheet;
            Reference<css::drawing::XShapes> page(
                Reference<css::drawing::XDrawPagesSupplier>(model_, UNO_QUERY_THROW)->getDrawPages()->getByIndex(index),
                UNO_QUERY_THROW);
            // The top left corner of the sheet, used when there is no view or when what is
            // selected has no Position. For a cell, Position is already in the office's 1/100 mm
            // and needs no conversion.
            css::awt::Point at(0, 0);
            if (Reference<css::frame::XController> controller = model_->getCurrentController(); controller.is())
                if (Reference<css::view::XSelectionSupplier> selection{controller, UNO_QUERY}; selection.is())
                    if (Reference<css::beans::XPropertySet> cell{selection->getSelection(), UNO_QUERY};
                        cell.is() && cell->getPropertySetInfo()->hasPropertyByName("Position"))
                        cell->getPropertyValue("Position") >>= at;
            // Owned here through a pointer, so the returned reference stays good as more objects
            // are added and the vector grows.
            objects_.push_back(std::make_unique<CalcOleObject>(
                page, addOleShape(mainThread_, model_, page, file, link, at, css::awt::Size())));
            return *objects_.back();
        });
    }

private:
    OfficeMainThread mainThread_;
    Reference<css::frame::XModel> model_;
    Reference<css::sheet::XSpreadsheet> sheet_;
    std::vector<std::unique_ptr<CalcOleObject>> objects_;
};

class ImpressShapes final : public office::Shapes {
public:
    ImpressShapes(OfficeMainThread mainThread, Reference<css::frame::XModel> model,
                  Reference<css::drawing::XShapes> page)
        : mainThread_(std::move(mainThread)), model_(std::move(model)), page_(std::move(page))
    {
    }
    void addOLEObject(int left, int top, int width, int height, const std::string& file, bool link) override
    {
        guarded([&] {
            // Both corners and sizes are turned from points: 72 points give 2540 hundredths of a
            // millimetre, one inch, and 10 points give 352, as the division drops the rest. A
            // width or height of 0 stays 0 and makes addOleShape use the object's own size.
            addOleShape(mainThread_, model_, page_, file, link,
                        css::awt::Point(hundredthsOfPoints(left), hundredthsOfPoints(top)),
                        css::awt::Size(hundredthsOfPoints(width), hundredthsOfPoints(height)));
        });
    }

private:
    OfficeMainThread mainThread_;
    Reference<css::frame::XModel> model_;
    Reference<css::drawing::XShapes> page_;
};

class ImpressSlide final : public office::Slide {
public:
    ImpressSlide(OfficeMainThread mainThread, Reference<css::frame::XModel> model,
                 Reference<css::drawing::XShapes> page)
        : shapes_(std::move(mainThread), std::move(model), std::move(page))
    {
    }
    office::Shapes& shapes() override { return shapes_; }

private:
    ImpressShapes shapes_;
};

class ImpressSlides final : public office::Slides {
public:
    ImpressSlides(OfficeMainThread mainThread, Reference<css::frame::XModel> model)
        : mainThread_(std::move(mainThread)), model_(std::move(model))
    {
    }
    int count() override { return guarded([&] { return static_cast<int>(pages()->getCount()); }); }
    office::Slide& item(int index) override
    {
        return guarded([&]() -> office::Slide& {
            Reference<css::drawing::XDrawPages> all = pages();
            // The office counts pages from 0 and the object model from 1. The count is asked of
            // the same pages object the slide is then taken from.
            if (index < 1 || index > all->getCount())
                throw HostError{kHostBadIndex, "no such slide"};
            Reference<css::drawing::XShapes> page(all->getByIndex(index - 1), UNO_QUERY_THROW);
            // Callers may hold earlier slides: they stay until the document goes.
            made_.push_back(std::make_unique<ImpressSlide>(mainThread_, model_, page));
            return *made_.back();
        });
    }

private:
    Reference<css::drawing::XDrawPages> pages()
    {
        return Reference<css::drawing::XDrawPagesSupplier>(model_, UNO_QUERY_THROW)->getDrawPages();
    }
    OfficeMainThread mainThread_;
    Reference<css::frame::XModel> model_;
    std::vector<std::unique_ptr<ImpressSlide>> made_;
};

office::Slides& OfficeDocument::slides()
{
    // The slides object is kept after the first call, and still sees slides added later, because
    // it fetches the pages from the model on each call.
    if (host_ != Host::Impress)
        throw HostError{kHostNoInterface, "the document has no slides"};
    if (!slides_)
        slides_ = std::make_unique<ImpressSlides>(mainThread_, model_);
    return *slides_;
}

// ---- events ----------------------------------------------------------------------------------

class EventListener final
    : public cppu::WeakImplHelper2<css::document::XDocumentEventListener, css::util::XCloseListener> {
public:
    EventListener(OfficeApplication* app, bool overBridge) : app_(app), arrivals_(overBridge) {}
    // Called when the application goes. The office may still hold the listener and send events;
    // with app_ empty these end at once and touch nothing that has been destroyed.
    void detach() { app_ = nullptr; }
    void SAL_CALL documentEventOccured(const css::document::DocumentEvent& event) override;
    void SAL_CALL queryClosing(const css::lang::EventObject& event, sal_Bool ownership) override;
    void SAL_CALL notifyClosing(const css::lang::EventObject& event) override { arrivals_.keep(event.Source); }
    void SAL_CALL disposing(const css::lang::EventObject& event) override { arrivals_.keep(event.Source); }

private:
    OfficeApplication* app_;
    ArrivalKeeper arrivals_;
};

// Calls from the program and events from the office may come on different threads, so the sink and
// the table of documents each have a lock. Neither lock is held during a call to the sink or into
// the office, because both may call back into this object.
class OfficeApplication final : public office::Application, public office::Documents {
public:
    // mainThread_ is made from the member context_, not from the parameter, which has already been
    // moved from. This relies on context_ being declared before mainThread_.
    OfficeApplication(Host host, Reference<css::uno::XComponentContext> context, bool overBridge)
        : host_(host), context_(std::move(context)), mainThread_(context_, overBridge)
    {
        // The office's main thread is met once now, while it waits for
        // nothing of ours, so that a command of ours it dispatches later is
        // known to run on it.
        try {
            // A failure here is not fatal. If the office is busy for the whole wait, its later
            // callback still notes the thread's id, and work sent there before that goes by
            // callback as usual.
            mainThread_.run([] {});
        } catch (const HostError&) {
        }
        desktop_ = css::frame::Desktop::create(context_);
        // The bars must exist before the listener is registered below: an event for a new document
        // goes straight to opened(), which puts the bars on its frame. Both lambdas hold this, so
        // the bars may not outlive the application.
        bars_ = std::make_unique<UnoBars>(
            context_, kHostKinds[static_cast<int>(host_)].module, [this] { return frames(); },
            [this] {
                // With no sink the answer stays false and the office shows its own menu.
                bool cancel = false;
                if (office::AppEvents* sink = currentSink())
                    sink->windowBeforeRightClick(cancel);
                return cancel;
            },
            kHostKinds[static_cast<int>(host_)].firstControlId, overBridge);
        listener_ = new EventListener(this, overBridge);
        css::frame::theGlobalEventBroadcaster::get(context_)->addDocumentEventListener(docListener());
        for (OfficeDocument* d : hostDocuments())
            watch(*d);
    }
    ~OfficeApplication() override
    {
        try {
            // The bars go first, while the documents, the context and the lambdas' owner are still
            // whole. The listener is then cut off before it is unregistered, so an event arriving
            // between the two calls is ignored.
            bars_.reset();
            listener_->detach();
            css::frame::theGlobalEventBroadcaster::get(context_)->removeDocumentEventListener(docListener());
            for (auto& [key, d] : documents_)
                if (!d->closed)
                    if (Reference<css::util::XCloseBroadcaster> b{d->model(), UNO_QUERY}; b.is())
                        b->removeCloseListener(closeListener());
        } catch (const css::uno::Exception&) {
            // The office went first.
        }
    }

    std::string name() override { return kHostKinds[static_cast<int>(host_)].name; }
    std::string version() override
    {
        return guarded([&] {
            // The version is read from the office's configuration through the context, so it is
            // that of the office connected to and not of the libraries this side was built with.
            Reference<css::lang::XMultiServiceFactory> config = css::configuration::theDefaultProvider::get(context_);
            const Any path(css::beans::NamedValue("nodepath", Any(OUString("/org.openoffice.Setup/Product"))));
            Reference<css::container::XNameAccess> product(
                config->createInstanceWithArguments("com.sun.star.configuration.ConfigurationAccess",
                                                    Sequence<Any>(&path, 1)),
                UNO_QUERY_THROW);
            return utf8(product->getByName("ooSetupVersionAboutBox").get<OUString>());
        });
    }
    office::Documents& documents() override { return *this; }
    office::Document* activeDocument() override
    {
        return guarded([&]() -> office::Document* {
            Reference<css::frame::XModel> model(desktop_->getCurrentComponent(), UNO_QUERY);
            // The window in front may belong to another host of the same office, for instance a
            // spreadsheet while this is Writer. Then there is no active document here, which is no
            // error.
            if (!isHostDocument(host_, model))
                return nullptr;
            OfficeDocument& d = of(model);
            return d.closed ? nullptr : &d;
        });
    }
    office::Sheet& activeSheet() override
    {
        return guarded([&]() -> office::Sheet& {
            Reference<css::frame::XModel> model(desktop_->getCurrentComponent(), UNO_QUERY);
            if (host_ != Host::Calc || !isHostDocument(host_, model))
                throw HostError{kHostNoInterface, "no workbook is active"};
            Reference<css::sheet::XSpreadsheetView> view(model->getCurrentController(), UNO_QUERY_THROW);
            Reference<css::sheet::XSpreadsheet> sheet = view->getActiveSheet();
            if (!sheet.is())
                throw HostError{kHostNoInterface, "the active sheet is not a worksheet"};
            // Each call makes a new object, even for the same sheet, and the earlier ones are
            // kept.
            sheets_.push_back(std::make_unique<CalcSheet>(mainThread_, model, sheet));
            return *sheets_.back();
        });
    }
    office::CommandBars& commandBars() override { return *bars_; }
    void activate() override {}
    void advise(office::AppEvents* sink) override
    {
        // The lock covers the pointer alone. A null sink ends the events: each place that sends
        // one asks currentSink() first and skips the call.
        std::lock_guard<std::mutex> lock(sinkMutex_);
        sink_ = sink;
    }

    // office::Documents
    int count() override { return static_cast<int>(hostDocuments().size()); }
    office::Document& item(int index) override
    {
        // The list is taken once and both the range test and the lookup use it, so a document
        // closed meanwhile in the office cannot shift the index between the two.
        const std::vector<OfficeDocument*> all = hostDocuments();
        if (index < 1 || index > static_cast<int>(all.size()))
            throw HostError{kHostBadIndex, "no such document"};
        return *all[index - 1];
    }
    office::Document& open(const std::string& file) override
    {
        return guarded([&]() -> office::Document& {
            // "private:factory/swriter" makes a new document.
            const std::string url = file.rfind("private:", 0) == 0 ? file : urlOfPath(file);
            // Into the window of the office's start centre where one shows,
            // as the office opens a document from it (on the office's main
            // thread, which owns that window); else a window of its own.
            Reference<css::lang::XComponent> component;
            // With no start centre the reference is empty and the second branch opens a new
            // window. In the first, "_self" loads the document into that frame, in place of the
            // start centre.
            if (const Reference<css::frame::XComponentLoader> start(startCentreFrame(desktop_), UNO_QUERY); start.is())
                mainThread_.run([&] {
                    component = start->loadComponentFromURL(ustr(url), "_self", 0, Sequence<css::beans::PropertyValue>());
                });
            else
                component =
                    desktop_->loadComponentFromURL(ustr(url), "_blank", 0, Sequence<css::beans::PropertyValue>());
            Reference<css::frame::XModel> model(component, UNO_QUERY);
            if (!model.is())
                throw HostError{kHostFailed, "the file could not be opened"};
            // The office's own load event may have entered the document in the table already. of()
            // then finds it, and the caller and the event's handler get the same object.
            return of(model);
        });
    }

    // The one way from the office's model to our document object: the same model gives the same
    // object for as long as the application lives. The key is the XInterface, which UNO keeps the
    // same for one object whichever interface the caller came with.
    OfficeDocument& of(const Reference<css::frame::XModel>& model)
    {
        Reference<css::uno::XInterface> key(model, UNO_QUERY);
        OfficeDocument* document = nullptr;
        bool added = false;
        {
            // No call into the office while the table is held: the office may
            // be sending an event for the same document meanwhile.
            std::lock_guard<std::mutex> lock(documentsMutex_);
            auto it = documents_.find(key.get());
            if (it == documents_.end()) {
                it = documents_
                         .emplace(key.get(), std::make_unique<OfficeDocument>(*this, host_, mainThread_, model))
                         .first;
                // The table is keyed by a bare address. Without this reference the object could be
                // freed and a later document get the same address, and with it the old document's
                // entry, perhaps marked closed.
                keys_.push_back(key);
                added = true;
            }
            document = it->second.get();
        }
        // Done outside the lock for the reason given above, and by the thread that added the
        // entry, so two threads meeting the same new document do not both do it here.
        if (added)
            watch(*document);
        return *document;
    }
    void watch(OfficeDocument& d)
    {
        if (Reference<css::util::XCloseBroadcaster> b{d.model(), UNO_QUERY}; b.is())
            b->addCloseListener(closeListener());
    }
    std::vector<OfficeDocument*> hostDocuments()
    {
        std::vector<OfficeDocument*> out;
        guarded([&] {
            // The office is asked each time, so documents opened or closed by hand are noticed.
            // Documents met for the first time are entered in the table and watched through of().
            Reference<css::container::XEnumeration> e = desktop_->getComponents()->createEnumeration();
            while (e->hasMoreElements()) {
                Reference<css::frame::XModel> model(e->nextElement(), UNO_QUERY);
                if (isHostDocument(host_, model)) {
                    OfficeDocument& d = of(model);
                    if (!d.closed)
                        out.push_back(&d);
                }
            }
        });
        return out;
    }

    // The frames of the open text documents.
    std::vector<Reference<css::frame::XFrame>> frames()
    {
        std::vector<Reference<css::frame::XFrame>> out;
        // A document without a controller has no window and gives no frame, as one loaded hidden
        // or still being loaded may.
        for (OfficeDocument* d : hostDocuments())
            if (Reference<css::frame::XController> c = d->model()->getCurrentController(); c.is())
                out.push_back(c->getFrame());
        return out;
    }
    void opened(const Reference<css::frame::XModel>& model)
    {
        if (!isHostDocument(host_, model))
            return;
        // Counts on the way out, however the function ends, and so after the sink has been told.
        // Whoever waits for delivered() to rise can rely on the handler having finished. Documents
        // of other hosts return above and are not counted.
        struct Count {
            std::atomic<int>& n;
            ~Count() { ++n; }
        } count{delivered_};
        OfficeDocument& d = of(model);
        // A failure to place the bars is reported and goes no further, so the sink still hears of
        // the document.
        try {
            if (Reference<css::frame::XController> c = model->getCurrentController(); c.is())
                bars_->frameAdded(c->getFrame());
        } catch (const HostError& e) {
            std::fprintf(stderr, "unohost: the suite's bars are not on the new window: %s\n", e.description.c_str());
        }
        if (office::AppEvents* sink = currentSink())
            sink->documentOpen(d);
    }
    // Saving and printing are told, not asked: the office's events come
    // after the fact has begun, so a cancel is not carried back.
    void saving(const Reference<css::frame::XModel>& model, bool print)
    {
        if (!isHostDocument(host_, model))
            return;
        OfficeDocument& d = of(model);
        // The sink's interface wants a place for the answer; what is written there is not read.
        bool cancel = false;
        if (office::AppEvents* sink = currentSink())
            print ? sink->documentBeforePrint(d, cancel) : sink->documentBeforeSave(d, cancel);
    }
    // Returns true when the close is to be refused. While the sink is asked, inQueryClosing is
    // set, so a close() from inside the handler is noted and not carried out; it is cleared on
    // both ways out, since a flag left set would turn later closes into mere notes.
    bool closing(const Reference<css::frame::XModel>& model)
    {
        if (!isHostDocument(host_, model))
            return false;
        OfficeDocument& d = of(model);
        bool cancel = false;
        d.inQueryClosing = true;
        try {
            if (office::AppEvents* sink = currentSink())
                sink->documentBeforeClose(d, cancel);
        } catch (...) {
            d.inQueryClosing = false;
            ++delivered_;
            throw;
        }
        d.inQueryClosing = false;
        ++delivered_;
        // A document the object closed itself goes, whatever the answer.
        if (d.closeRequested) {
            // Set here because close() returned early when it was called from inside the question,
            // without marking the document closed itself.
            d.closed = true;
            return false;
        }
        return cancel;
    }
    int delivered() const { return delivered_.load(); }
    const Reference<css::uno::XComponentContext>& context() const { return context_; }
    const Reference<css::frame::XDesktop2>& desktop() const { return desktop_; }
    bool runCommand(const std::string& url)
    {
        // True means that the URL belonged to a control of these bars, not that its handler did
        // anything; the result of click() is not passed on.
        UnoControl* control = bars_->controlOfUrl(url);
        if (!control)
            return false;
        control->click();
        return true;
    }
    bool terminate()
    {
        try {
            // False when something in the office refused to let it end, for instance a document
            // with unsaved changes.
            return desktop_->terminate();
        } catch (const css::uno::Exception&) {
            return true;   // the bridge went down with the office
        }
    }

private:
    Reference<css::document::XDocumentEventListener> docListener()
    {
        return Reference<css::document::XDocumentEventListener>(listener_.get());
    }
    Reference<css::util::XCloseListener> closeListener() { return Reference<css::util::XCloseListener>(listener_.get()); }
    office::AppEvents* currentSink()
    {
        // The pointer is copied under the lock and used after it is released, so a handler may
        // itself call advise() without blocking.
        std::lock_guard<std::mutex> lock(sinkMutex_);
        return sink_;
    }
    const Host host_;
    Reference<css::uno::XComponentContext> context_;
    const OfficeMainThread mainThread_;
    Reference<css::frame::XDesktop2> desktop_;
    std::vector<std::unique_ptr<CalcSheet>> sheets_;   // callers may still hold them
    rtl::Reference<EventListener> listener_;
    std::unique_ptr<UnoBars> bars_;
    std::mutex sinkMutex_;
    office::AppEvents* sink_ = nullptr;
    std::mutex documentsMutex_;
    std::map<void*, std::unique_ptr<OfficeDocument>> documents_;
    std::vector<Reference<css::uno::XInterface>> keys_;   // keeps the keys' objects alive
    std::atomic<int> delivered_{0};
};

namespace {

// Where the document's window lies when it is the one window the office
// shows; none when the office shows no window (headless) or others too.
std::optional<css::awt::Rectangle> placeOfLastWindow(const Reference<css::frame::XDesktop2>& desktop,
                                                     const Reference<css::frame::XModel>& model)
{
    // Must be asked before the document is closed, as the frame and the window go with it.
    const Reference<css::frame::XController> controller = model->getCurrentController();
    const Reference<css::frame::XFrame> frame = controller.is() ? controller->getFrame() : nullptr;
    if (!frame.is())
        return std::nullopt;
    const Reference<css::awt::XWindow2> window(frame->getContainerWindow(), UNO_QUERY);
    const Reference<css::container::XIndexAccess> frames(desktop->getFrames(), UNO_QUERY);
    // Exactly one frame means the document's own. A hidden window counts as none, so an office run
    // without a display gets no start centre.
    if (!window.is() || !window->isVisible() || !frames.is() || frames->getCount() != 1)
        return std::nullopt;
    return window->getPosSize();
}

// The office's start centre in a window of its own at the place, as the
// office's own Close leaves its last window.
void showStartCentre(const Reference<css::uno::XComponentContext>& context,
                     const Reference<css::frame::XDesktop2>& desktop, const css::awt::Rectangle& place)
{
    const Reference<css::frame::XFrame> frame = desktop->findFrame("_blank", 0);   // a new one
    if (!frame.is())
        return;
    const Reference<css::awt::XWindow> container = frame->getContainerWindow();
    // Placed while still hidden, so the window does not jump on the screen from the office's
    // default place.
    container->setPosSize(place.X, place.Y, place.Width, place.Height, css::awt::PosSize::POSSIZE);
    const Reference<css::frame::XController> start = css::frame::StartModule::createWithParentWindow(context, container);
    const Reference<css::awt::XWindow> startWindow(start, UNO_QUERY);
    // The new frame must not be left behind empty: if the start centre cannot be put in it, it is
    // closed again and no window appears.
    if (!startWindow.is() || !frame->setComponent(startWindow, start)) {
        Reference<css::util::XCloseable>(frame, UNO_QUERY_THROW)->close(true);
        return;
    }
    // The frame knows the controller from setComponent; this tells the controller its frame. The
    // window is shown last, when both sides are joined.
    start->attachFrame(frame);
    container->setVisible(true);
}

} // namespace

void OfficeDocument::close(std::optional<bool> saveChanges)
{
    guarded([&] {
        // closeRequested counts as closed too, so a handler that calls close() twice during one
        // question gets the error on the second call.
        if (closed || closeRequested)
            throw HostError{kHostFailed, "the document is closed"};
        // With no value given nothing is saved and the modified mark is left alone. If the save
        // fails or is cancelled it throws, and the close below is not reached.
        if (saveChanges && *saveChanges)
            save();
        // Throwing the changes away means marking the document unmodified, so that the office sees
        // nothing left to save.
        if (saveChanges && !*saveChanges)
            setSaved(true);
        if (inQueryClosing) {
            // The office is asking whether it may close this document: a
            // second close from inside would dispose it under the first.
            // The close under way does it, unvetoed.
            closeRequested = true;
            return;
        }
        const std::optional<css::awt::Rectangle> lastWindow = placeOfLastWindow(app_.desktop(), model_);
        Reference<css::util::XCloseable> closeable(model_, UNO_QUERY_THROW);
        // This leads back into queryClosing() on our own listener, and so to the sink, before it
        // returns. A veto comes out as an exception and skips the next line, so the document still
        // counts as open. The true hands over ownership: whoever vetoes must close the document
        // later.
        closeable->close(true);
        closed = true;
        // Closed alone, the office's last document takes its window with
        // it, and the person sees no office any more (which runs on) once
        // the one document open was added to the library: the office shows
        // its start centre there, as after its own Close of a last document.
        if (!lastWindow)
            return;
        try {
            // Looked at again after the close: a window the office opened in the meantime makes
            // the start centre unnecessary.
            const Reference<css::container::XIndexAccess> frames(app_.desktop()->getFrames(), UNO_QUERY);
            if (frames.is() && frames->getCount() == 0)
                mainThread_.run([&] { showStartCentre(app_.context(), app_.desktop(), *lastWindow); });
        } catch (const HostError&) {
            // The office did not take it: the document is closed all the same.
        } catch (const css::uno::Exception&) {
        }
    });
}

void EventListener::documentEventOccured(const css::document::DocumentEvent& event)
{
    // Done before the test of app_, so objects that arrive with events after detach() are handed
    // to the keeper as well.
    arrivals_.keep(event.Source);
    arrivals_.keep(event.ViewController);
    arrivals_.keep(event.Supplement);
    if (!app_)
        return;
    try {
        // Both a loaded and a newly made document count as opened. Errors end here because the
        // caller is the office, which has no use for them, and the next event must still be
        // delivered.
        if (event.EventName == "OnLoad" || event.EventName == "OnNew")
            app_->opened(Reference<css::frame::XModel>(event.Source, UNO_QUERY));
        else if (event.EventName == "OnSave" || event.EventName == "OnSaveAs" || event.EventName == "OnPrint")
            app_->saving(Reference<css::frame::XModel>(event.Source, UNO_QUERY), event.EventName == "OnPrint");
    } catch (const HostError&) {
    } catch (const css::uno::Exception&) {
    }
}

void EventListener::queryClosing(const css::lang::EventObject& event, sal_Bool)
{
    arrivals_.keep(event.Source);
    if (!app_)
        return;
    // Stays false when the handler fails, so an error on our side does not keep the person from
    // closing the document.
    bool cancel = false;
    try {
        cancel = app_->closing(Reference<css::frame::XModel>(event.Source, UNO_QUERY));
    } catch (const HostError&) {
    } catch (const css::uno::Exception&) {
    }
    // Thrown outside the try on purpose: CloseVetoException is a css::uno::Exception, and the
    // catch above would swallow it and let the document close.
    if (cancel)
        throw css::util::CloseVetoException("the library keeps the document open", static_cast<cppu::OWeakObject*>(this));
}

void setBootstrapDefault()
{
    // The local side of the bridge starts its own small UNO runtime from
    // the office's installation.
    if (!std::getenv("URE_BOOTSTRAP"))
        ::setenv("URE_BOOTSTRAP", "vnd.sun.star.pathname:/usr/lib/libreoffice/program/fundamentalrc", 0);
}

} // namespace

std::shared_ptr<office::Application> connectHost(Host which, const std::string& host, int port, std::string* error)
{
    try {
        // Must come before the local context is made, because the runtime reads the variable while
        // it starts. A value already in the environment is kept.
        setBootstrapDefault();
        Reference<css::uno::XComponentContext> local = cppu::defaultBootstrap_InitialComponentContext();
        Reference<css::bridge::XUnoUrlResolver> resolver = css::bridge::UnoUrlResolver::create(local);
        const std::string url =
            "uno:socket,host=" + host + ",port=" + std::to_string(port) + ";urp;StarOffice.ComponentContext";
        // Two contexts are in play: the local one serves just to resolve the address, and the
        // remote one, the office's own, is what the application works with from here on.
        Reference<css::uno::XComponentContext> remote(resolver->resolve(ustr(url)), UNO_QUERY_THROW);
        return std::make_shared<OfficeApplication>(which, remote, true);
    } catch (const css::uno::Exception& e) {
        // The caller tells failure by the null result; error may be null when the reason is not
        // wanted, and is left untouched on success.
        if (error)
            *error = utf8(e.Message);
    } catch (const HostError& e) {
        if (error)
            *error = e.description;
    }
    return nullptr;
}

std::shared_ptr<office::Application> hostOfContext(Host which, void* context)
{
    // The pointer must be a css::uno::XComponentContext and nothing else, as the cast from void
    // cannot check it. The Reference acquires its own count, so the caller keeps and releases its
    // own as before.
    Reference<css::uno::XComponentContext> ctx(static_cast<css::uno::XComponentContext*>(context));
    if (!ctx.is())
        return nullptr;
    // False for the bridge: the host runs in the office's process, so calls go through directly.
    // Unlike connectHost there is no error text here; what the constructor throws reaches the
    // caller.
    return std::make_shared<OfficeApplication>(which, ctx, false);
}

std::shared_ptr<office::Application> connectWriter(const std::string& host, int port, std::string* error)
{
    return connectHost(Host::Writer, host, port, error);
}

std::shared_ptr<office::Application> writerOfContext(void* context)
{
    return hostOfContext(Host::Writer, context);
}

int eventsDelivered(office::Application& application)
{
    // Works for all three hosts despite the variable's name, as they share one class. Another
    // implementation of office::Application gives a null pointer and the answer 0.
    auto* writer = dynamic_cast<OfficeApplication*>(&application);
    return writer ? writer->delivered() : 0;
}

bool runCommand(office::Application& application, const std::string& url)
{
    auto* writer = dynamic_cast<OfficeApplication*>(&application);
    // False both for a foreign application and for a URL that no control of the bars answers to.
    return writer && writer->runCommand(url);
}

bool terminateOffice(office::Application& application)
{
    auto* writer = dynamic_cast<OfficeApplication*>(&application);
    return writer && writer->terminate();
}

} // namespace unohost
