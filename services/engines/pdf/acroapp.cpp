// services/engines/pdf/acroapp.cpp — the PDF application's objects over libqpdf.

#include "services/engines/pdf/acroapp.h"

#include "services/engines/acrobat-plugin/outline.h"
#include "services/engines/pdf/batch.h"
#include "services/engines/pdf/pdfsign.h"

#include "platform/module.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace acro {

// One open PDF, held through shared_ptr by the PDDoc that opened it, by App's list of documents,
// by a PDBookmark that found a title in it and by the script objects working on it, so it lives
// until the last of them lets go. Scripts leave their mark here: addField sets changedByScript and
// signatureSign sets signer, and writeDocument later turns signer into a signature in the written
// bytes.
struct Document {
    QPDF pdf;
    // Set once by open or create; the plug-in receives a bare pointer into these bytes, so they
    // must not be resized while the document is open.
    std::vector<unsigned char> id;
    // Empty for a created document until its first successful write; runSequence does not write a
    // document back while this is empty.
    std::string path;
    std::shared_ptr<pdfsign::Identity> signer;   // a signature made when the document is written
    bool changedByScript = false;
    // Describes the last successful write only, and is not set by signatureSign itself.
    bool signedWhenWritten = false;
};

std::string sequencesFolder()
{
    // Without HOME the result is a relative path, "Documents/Adobe/Acrobat/Sequences", resolved
    // against the working directory.
    const char* home = std::getenv("HOME");
    return (fs::path(home ? home : "") / "Documents" / "Adobe" / "Acrobat" / "Sequences").string();
}

namespace {

constexpr int kInsertBeforeFirst = -1;
constexpr int kInsertAfterLast = -2;
constexpr int kAllPages = -3;
constexpr int kInsertWithBookmarks = 0x1000;

std::vector<unsigned char> freshId()
{
    std::random_device random;
    std::vector<unsigned char> id(16);
    for (auto& b : id)
        b = static_cast<unsigned char>(random());
    return id;
}

// The first string of the trailer's /ID, cut to 32 bytes. A file with no usable /ID gets 16 random
// bytes, so its instanceId differs each time it is opened.
std::vector<unsigned char> idOf(QPDF& pdf)
{
    QPDFObjectHandle ids = pdf.getTrailer().getKey("/ID");
    if (ids.isArray() && ids.getArrayNItems() > 0 && ids.getArrayItem(0).isString()) {
        const std::string bytes = ids.getArrayItem(0).getStringValue();
        if (!bytes.empty())
            return std::vector<unsigned char>(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 32));
    }
    return freshId();
}

// Guards the PDDoc calls that have no way to answer "not open" in their result; call becomes the
// start of the error text.
void requireOpen(const std::shared_ptr<Document>& doc, const char* call)
{
    if (!doc)
        throw AutomationError("QanPdfApp", std::string(call) + ": the document is not open");
}

std::vector<QPDFPageObjectHelper> pagesOf(Document& doc) { return QPDFPageDocumentHelper(doc.pdf).getAllPages(); }

// The source's bookmarks under parent of the target, pointing at the copies.
// Each item is copied once (copied holds the items met so far; a loop runs
// through items kept as objects of their own): in a damaged file an item may
// list itself, or its parent, among its children, and following it every
// time it was met made a copy that doubled at each level.
void copyBookmarks(Document& target, Document& source, QPDFObjectHandle from, QPDFObjectHandle to, int depth,
                   std::set<QPDFObjGen>& copied)
{
    // The copied set can only recognise indirect items, so the depth limit is what ends a chain of
    // items stored inline. Top-level items are handled at depth 0 and the deepest ones at depth
    // 32.
    if (depth > 32)
        return;
    for (QPDFObjectHandle item : pdfoutline::children(from)) {
        // insert reports false for an object already met, and the item is skipped together with
        // its subtree.
        if (item.isIndirect() && !copied.insert(item.getObjGen()).second)
            continue;
        QPDFObjectHandle copy = pdfoutline::appendNew(target.pdf, to, pdfoutline::title(item));
        QPDFObjectHandle page = pdfoutline::destinationPage(source.pdf, item);
        // A bookmark that leads to no page is still copied with its title, so the items below it
        // keep their parent.
        if (page.isDictionary())
            pdfoutline::setPageDestination(copy, target.pdf.copyForeignObject(page));
        // Recursing with the new copy as parent rebuilds the source's nesting in the target.
        copyBookmarks(target, source, item, copy, depth + 1, copied);
    }
}

// ---- What scripts see of the application -------------------------------------------------------------

using batch::ScriptError;
using batch::Value;

// The argument as text; one that is missing, undefined or null gives an empty string, so callers
// need not check how many arguments the script passed.
std::string textArg(const std::vector<Value>& args, std::size_t i)
{
    return i < args.size() && args[i].kind != Value::Undefined && args[i].kind != Value::Null ? args[i].toString()
                                                                                                 : "";
}

// The signature handler "Adobe.PPKLite": logged in with an identity file.
struct SignatureHandler : batch::Native {
    Value call(const std::string& method, std::vector<Value>& args) override
    {
        if (method == "login") {
            try {
                // The script's second argument goes to Identity first and its first argument
                // second. If the constructor throws, the assignment does not happen and an earlier
                // login stays in force.
                identity = std::make_shared<pdfsign::Identity>(textArg(args, 1), textArg(args, 0));
            } catch (const pdfsign::SigningError& e) {
                throw ScriptError("GeneralError", e.what());
            }
            return Value::of(true);
        }
        if (method == "logout") {
            // Drops only the handler's own share: a document already prepared by signatureSign
            // keeps the identity through its signer and can still be signed when written.
            identity.reset();
            return Value::of(true);
        }
        return Native::call(method, args);
    }
    std::shared_ptr<pdfsign::Identity> identity;
};

struct Security : batch::Native {
    Value call(const std::string& method, std::vector<Value>& args) override
    {
        if (method != "getHandler")
            return Native::call(method, args);
        // An unknown handler name answers null, not an error, and leaves it to the script to test
        // for it.
        if (textArg(args, 0) != "Adobe.PPKLite")
            return Value::null();
        // Each call gives a new handler that is not logged in, so logins are not shared between
        // handlers.
        return Value::of(std::make_shared<SignatureHandler>());
    }
};

// A signature field made by DocumentObject's addField. It shares the document, so the widget's
// QPDF stays alive as long as a script holds the field.
struct Field : batch::Native {
    Field(std::shared_ptr<Document> d, QPDFObjectHandle w) : doc(std::move(d)), widget(std::move(w)) {}
    Value call(const std::string& method, std::vector<Value>& args) override
    {
        if (method != "signatureSign")
            return Native::call(method, args);
        // The first argument must be a host object that really is a SignatureHandler; a missing
        // argument, a plain value or another host object all end as nullptr and raise the
        // TypeError below.
        auto* handler = args.empty() || args[0].kind != Value::Host
                            ? nullptr
                            : dynamic_cast<SignatureHandler*>(args[0].host.get());
        if (!handler)
            throw ScriptError("TypeError", "signatureSign needs a signature handler");
        if (!handler->identity)
            throw ScriptError("GeneralError", "the signature handler is not logged in");
        pdfsign::Details details;
        if (args.size() > 1 && args[1].kind == Value::Object) {
            // A detail that is absent or not a string becomes empty text; numbers are not
            // converted.
            auto text = [&](const char* key) {
                const Value* v = args[1].member(key);
                return v && v->kind == Value::String ? v->text : std::string();
            };
            // Positional: the order location, reason, contactInfo has to match the members of
            // pdfsign::Details.
            details = {text("location"), text("reason"), text("contactInfo")};
        }
        try {
            // This only prepares the field in the open document. The signature itself is made by
            // pdfsign::write, once writeDocument has the final bytes to produce.
            pdfsign::prepare(doc->pdf, widget, *handler->identity, details);
        } catch (const std::exception& e) {
            throw ScriptError("GeneralError", e.what());
        }
        // Set after prepare has succeeded, so a failed call leaves the previous signer unchanged.
        // changedByScript needs no setting here, since a Field comes only from addField, which has
        // set it.
        doc->signer = handler->identity;
        return Value::of(true);
    }
    std::shared_ptr<Document> doc;
    QPDFObjectHandle widget;
};

struct DocumentObject : batch::Native {
    explicit DocumentObject(std::shared_ptr<Document> d) : doc(std::move(d)) {}
    Value get(const std::string& name) override
    {
        if (name == "path")
            return Value::of(doc->path);
        if (name == "numPages")
            return Value::of(static_cast<double>(pagesOf(*doc).size()));
        // An unknown property gives a default Value and raises no error.
        return {};
    }
    Value call(const std::string& method, std::vector<Value>& args) override
    {
        if (method != "addField")
            return Native::call(method, args);
        if (textArg(args, 1) != "signature")
            throw ScriptError("NotSupportedError", "fields of type " + textArg(args, 1) + " cannot be added");
        // Zero-based page, the first one when the argument is missing or not a number. The cast
        // drops fractions, so 2.9 means page 2.
        const int page = args.size() > 2 && args[2].kind == Value::Number ? static_cast<int>(args[2].number) : 0;
        try {
            QPDFObjectHandle widget = pdfsign::addField(doc->pdf, textArg(args, 0), page);
            // Reached only when the field was added; this flag is what makes runSequence write the
            // document back.
            doc->changedByScript = true;
            return Value::of(std::make_shared<Field>(doc, widget));
        } catch (const std::exception& e) {
            throw ScriptError("GeneralError", e.what());
        }
    }
    std::shared_ptr<Document> doc;
};

} // namespace

// The base class is initialised before the members, so what() is built from src and desc while
// they still hold their text; only then are they moved.
AutomationError::AutomationError(std::string src, std::string desc)
    : std::runtime_error(src + " - " + desc), source(std::move(src)), description(std::move(desc))
{
}

// ---- PDDoc -------------------------------------------------------------------------------------

PDDoc::PDDoc(App& app) : app_(app) {}
// Closing takes the document off App's list through app_, so the App must outlive each PDDoc.
PDDoc::~PDDoc() { close(); }

bool PDDoc::open(const std::string& path)
{
    // The previous document goes first, even if the new file then proves unreadable; after a false
    // answer this PDDoc has no document.
    close();
    auto doc = std::make_shared<Document>();
    try {
        doc->pdf.setSuppressWarnings(true);
        doc->pdf.processFile(path.c_str());
        doc->id = idOf(doc->pdf);
        doc->path = path;
    } catch (const std::exception&) {
        return false;
    }
    // Published only after parsing and reading the id succeeded, so App and the plug-in do not see
    // a half-opened document.
    doc_ = doc;
    app_.opened(doc_);
    return true;
}

bool PDDoc::close()
{
    if (!doc_)
        return false;
    // App finds its entry by this pointer, so it has to be told before doc_ is reset.
    app_.closed(doc_);
    doc_.reset();
    return true;
}

bool PDDoc::create()
{
    close();
    auto doc = std::make_shared<Document>();
    doc->pdf.emptyPDF();
    // An empty PDF brings no /ID of its own, so instanceId has something to show only because one
    // is drawn here.
    doc->id = freshId();
    doc_ = doc;
    app_.opened(doc_);
    return true;
}

int PDDoc::pageCount() const
{
    requireOpen(doc_, "PageCount");
    return static_cast<int>(pagesOf(*doc_).size());
}

std::string PDDoc::fileName() const
{
    requireOpen(doc_, "GetFileName");
    return fs::path(doc_->path).filename().string();
}

std::string PDDoc::instanceId() const
{
    requireOpen(doc_, "GetInstanceID");
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    // Two digits per byte: 0x4F gives "4F", and 16 bytes give 32 characters.
    for (unsigned char b : doc_->id) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 0xF]);
    }
    return text;
}

// Checks every range before touching the target, so a refused range leaves it unchanged. Page
// positions are zero-based in both documents.
bool PDDoc::insertPages(int insertAfter, PDDoc& source, int firstPage, int pageCount, int flags)
{
    requireOpen(doc_, "InsertPages");
    if (!source.doc_)
        throw AutomationError("QanPdfApp", "InsertPages: the source document is not open");
    Document& target = *doc_;
    Document& from = *source.doc_;
    std::vector<QPDFPageObjectHelper> sourcePages = pagesOf(from);
    const int available = static_cast<int>(sourcePages.size());
    // firstPage may equal the page count: together with -3 that inserts nothing and still
    // succeeds.
    if (firstPage < 0 || firstPage > available)
        throw AutomationError("QanPdfApp", "InsertPages: the first page is outside the source");
    // With 5 source pages and firstPage 2, -3 gives 3 pages. Other negative counts are refused by
    // the next check.
    const int count = pageCount == kAllPages ? available - firstPage : pageCount;
    if (count < 0 || firstPage + count > available)
        throw AutomationError("QanPdfApp", "InsertPages: the pages are outside the source");
    QPDFPageDocumentHelper helper(target.pdf);
    std::vector<QPDFPageObjectHelper> targetPages = helper.getAllPages();
    const int total = static_cast<int>(targetPages.size());
    // The page after which the new pages go; -1 before the first.
    int after = insertAfter == kInsertBeforeFirst ? -1 : insertAfter == kInsertAfterLast ? total - 1 : insertAfter;
    // An empty target has total 0, so -2 becomes -1 and passes, while naming page 0 is refused
    // because no such page exists.
    if (after < -1 || after >= total)
        throw AutomationError("QanPdfApp", "InsertPages: no page to insert after");
    // Each copy goes after the one before it, which keeps the source order. With three target
    // pages, insertAfter 0 and two pages to insert, the copies land at positions 1 and 2 and the
    // old page 1 moves to 3.
    for (int i = 0; i < count; ++i) {
        QPDFPageObjectHelper copy(target.pdf.copyForeignObject(sourcePages[static_cast<std::size_t>(firstPage + i)].getObjectHandle()));
        // Read again on every round, because the previous insertion shifted the positions that
        // after indexes.
        std::vector<QPDFPageObjectHelper> now = helper.getAllPages();
        if (after < 0 && !now.empty())
            helper.addPageAt(copy, true, now.front());
        else if (after < 0)
            helper.addPage(copy, false);
        else
            helper.addPageAt(copy, false, now[static_cast<std::size_t>(after)]);
        // After an insertion before the first page this turns -1 into 0, the copy just placed, so
        // the following pages go behind it.
        ++after;
    }
    // Bookmarks come after the pages: copyForeignObject returns the existing copy when asked again
    // for the same source object, so a bookmark points at the page inserted above.
    if (flags & kInsertWithBookmarks) {
        QPDFObjectHandle from_root = pdfoutline::root(from.pdf, false);
        if (from_root.isDictionary()) {
            // The root counts as met from the start, so a damaged item listing the root as its
            // child does not bring in the whole tree again.
            std::set<QPDFObjGen> copied{from_root.getObjGen()};
            copyBookmarks(target, from, from_root, pdfoutline::root(target.pdf, true), 0, copied);
        }
    }
    return true;
}

// Writes the document beside the file and moves it over: the document may
// still be reading from the file it replaces.
static void writeDocument(Document& doc, const std::string& path)
{
    // The process id keeps two processes saving the same file apart. The temporary name stays in
    // the target's folder, as in "a.pdf.saving-412", because a rename cannot cross file systems.
    const std::string temporary = path + ".saving-" + std::to_string(::getpid());
    try {
        pdfoutline::recount(doc.pdf);
        // All bytes are produced in memory first, so a failure while writing the PDF or signing it
        // leaves the existing file as it was.
        const std::string bytes = pdfsign::write(doc.pdf, doc.signer.get());
        {
            // The inner block closes the stream before the rename.
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            // The flush forces buffered bytes out, so a full disk shows up here, before the old
            // file is replaced.
            if (!out.flush())
                throw std::runtime_error("cannot write " + temporary);
        }
        fs::rename(temporary, path);
    } catch (const std::exception&) {
        std::error_code ignored;
        // The error_code form does not throw, so a failed removal cannot hide the error that is
        // rethrown next.
        fs::remove(temporary, ignored);
        throw;
    }
    // Changed only after the rename: after a failed save the document keeps its old path and
    // signedWhenWritten.
    doc.path = path;
    doc.signedWhenWritten = doc.signer != nullptr;
}

bool PDDoc::signedWhenWritten() const { return doc_ && doc_->signedWhenWritten; }

bool PDDoc::save(int /*flags*/, const std::string& path)
{
    // Outside the try block on purpose of the result: no open document raises AutomationError,
    // while a failed write answers false.
    requireOpen(doc_, "Save");
    try {
        writeDocument(*doc_, path);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// ---- Views and bookmarks ---------------------------------------------------------------------------

AVDoc::AVDoc(App& app) : app_(app), doc_(app) {}
// viewClosed is called through app_, so the App must outlive its views.
AVDoc::~AVDoc() { close(true); }

bool AVDoc::open(const std::string& path, const std::string& /*title*/)
{
    if (!doc_.open(path))
        return false;
    currentPage = 0;
    // Opening another file in a view already open must not list it twice; it keeps its place in
    // views_.
    if (!open_)
        app_.viewOpened(this);
    open_ = true;
    return true;
}

PDDoc& AVDoc::pdDoc()
{
    if (!open_)
        throw AutomationError("QanPdfApp", "GetPDDoc: the view is not open");
    return doc_;
}

bool AVDoc::close(bool /*noSave*/)
{
    if (!open_)
        return false;
    // With the flag cleared first, a second close, such as the destructor's, answers false and
    // does nothing.
    open_ = false;
    app_.viewClosed(this);
    doc_.close();
    return true;
}

// Reads the view at each call, so it follows later changes by PDBookmark::perform; the view has to
// outlive the PageView.
int PageView::pageNumber() const { return view_.currentPage; }

// Searches level by level, so of several bookmarks with the same title the one nearest the root
// wins. When none matches, the bookmark taken earlier stays as it was.
bool PDBookmark::getByTitle(PDDoc& doc, const std::string& title)
{
    std::shared_ptr<Document> d = doc.document();
    if (!d)
        return false;
    // Each bookmark is looked at once: in a damaged file a bookmark may list
    // itself or its parent among its children, and following such an item
    // every time it is met doubles the search at every level, so a title
    // below it was never reached.
    std::vector<QPDFObjectHandle> pending;
    std::set<QPDFObjGen> seen;
    const auto queue = [&](QPDFObjectHandle parent) {
        for (QPDFObjectHandle child : pdfoutline::children(parent))
            if (!child.isIndirect() || seen.insert(child.getObjGen()).second)
                pending.push_back(child);
    };
    queue(pdfoutline::root(d->pdf, false));
    // The loop runs by index because queue appends to pending while it is being walked, which
    // would invalidate iterators.
    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (pdfoutline::title(pending[i]) == title) {
            QPDFObjectHandle page = pdfoutline::destinationPage(d->pdf, pending[i]);
            std::vector<QPDFPageObjectHelper> pages = pagesOf(*d);
            // A matching title is a success even without a page in the document; page_ then stays
            // -1 and perform answers false.
            page_ = -1;
            for (std::size_t p = 0; p < pages.size(); ++p)
                if (page.isDictionary() && pages[p].getObjectHandle().isSameObjectAs(page))
                    page_ = static_cast<int>(p);
            doc_ = d;
            return true;
        }
        queue(pending[i]);
    }
    return false;
}

bool PDBookmark::perform(AVDoc& view)
{
    if (!doc_ || page_ < 0)
        return false;
    view.currentPage = page_;
    return true;
}

// ---- The application ------------------------------------------------------------------------------

PluginApi::~PluginApi()
{
    // The plug-in made the object, so the plug-in frees it. calls_ refers to App's plugin_, which
    // means a PluginApi must be gone before its App.
    if (object_)
        calls_.release(object_);
}

App::App()
{
    listSequence(kSigningMenuItem, (fs::path(sequencesFolder()) / "SignDoc.sequ").string());
    // Positional: the callbacks must stand in the order of adobeapi::Host's members. This comes
    // before the plug-in starts, since the handshake hands it the address of host_.
    host_ = adobeapi::Host{this, documentCount, documentAt, activeView, reportError, executeMenuItem};
    // Plug-ins are loaded at the start, as the application loads its own.
    const plat::ModuleHandle module = plat::loadModule("QanAdobePlugin");
    auto main = module ? plat::moduleFunction<adobeapi::PlugInMainFunction>(module, "PlugInMain") : nullptr;
    // A missing module or entry point is no error; pluginLoaded_ stays false and getInterface
    // answers null.
    if (main) {
        plugin_.version = adobeapi::kHandshakeVersion;
        plugin_.host = &host_;
        // The plug-in counts as loaded only if its main function accepts the handshake and fills
        // in create, which getInterface calls without a further check.
        pluginLoaded_ = main(&plugin_) != 0 && plugin_.create;
    }
}

App::~App() { closeAllDocs(); }

std::unique_ptr<PluginApi> App::getInterface(const std::string& name)
{
    if (!pluginLoaded_ || !plugin_.extensionName || name != plugin_.extensionName)
        return nullptr;
    // Each call creates a new object, and the returned PluginApi owns it.
    adobeapi::Object* object = plugin_.create(&host_);
    return object ? std::make_unique<PluginApi>(plugin_, object) : nullptr;
}

bool App::closeAllDocs()
{
    // Works on a copy, because each close removes its view from views_.
    std::vector<AVDoc*> views = views_;
    for (AVDoc* view : views)
        view->close(true);
    // Also drops documents opened by a PDDoc without a view. Such a PDDoc keeps its own share, and
    // its later close simply finds nothing to remove.
    documents_.clear();
    return true;
}

bool App::exit() { return true; }

void App::opened(const std::shared_ptr<Document>& doc) { documents_.push_back(doc); }
void App::closed(const std::shared_ptr<Document>& doc)
{
    documents_.erase(std::remove(documents_.begin(), documents_.end(), doc), documents_.end());
}
void App::viewOpened(AVDoc* view) { views_.push_back(view); }
void App::viewClosed(AVDoc* view) { views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end()); }

int App::documentCount(void* context) { return static_cast<int>(static_cast<App*>(context)->documents_.size()); }

// Positions follow the order of opening. The pointers handed out belong to the document and hold
// only while it is open.
int App::documentAt(void* context, int index, adobeapi::HostDocument* out)
{
    App* app = static_cast<App*>(context);
    if (index < 0 || static_cast<std::size_t>(index) >= app->documents_.size())
        return 0;
    Document& doc = *app->documents_[static_cast<std::size_t>(index)];
    *out = adobeapi::HostDocument{&doc.pdf, doc.id.data(), static_cast<int>(doc.id.size())};
    return 1;
}

int App::activeView(void* context, adobeapi::HostDocument* out, int* currentPage)
{
    App* app = static_cast<App*>(context);
    if (app->views_.empty())
        return 0;
    // The view opened last counts as the active one; closing it makes the one before it active.
    AVDoc* view = app->views_.back();
    std::shared_ptr<Document> doc = view->doc_.document();
    if (!doc)
        return 0;
    *out = adobeapi::HostDocument{&doc->pdf, doc->id.data(), static_cast<int>(doc->id.size())};
    *currentPage = view->currentPage;
    return 1;
}

void App::reportError(void* context, const char* text) { static_cast<App*>(context)->errorsReported.push_back(text ? text : ""); }

// One file per menu item: listing an item again replaces its file.
void App::listSequence(const std::string& menuItem, const std::string& path)
{
    for (auto& [item, file] : sequences_)
        if (item == menuItem) {
            file = path;
            return;
        }
    sequences_.emplace_back(menuItem, path);
}

// The file is read at each run, so edits to it take effect without a restart. Once the sequence is
// accepted the answer is true, even if scripts or saving fail; those errors appear only in
// console.
bool App::runSequence(const std::string& menuItem)
{
    auto listed = std::find_if(sequences_.begin(), sequences_.end(), [&](const auto& s) { return s.first == menuItem; });
    if (listed == sequences_.end())
        return false;
    std::ifstream in(listed->second, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that could not be opened and one that does not parse are both reported by the same
    // message below.
    const std::optional<batch::Sequence> sequence = in ? batch::parseSequence(text.str()) : std::nullopt;
    if (!sequence) {
        console.push_back("the batch sequence " + listed->second + " cannot be read");
        return false;
    }
    constexpr int kOpenFiles = 3;
    constexpr int kSameFolder = 2;
    if (sequence->inputVariation != kOpenFiles) {
        console.push_back("the batch sequence asks for files this application does not choose");
        return false;
    }
    // One Security object serves all scripts of the run; it holds no state, and logins live in the
    // handlers it gives out.
    const std::map<std::string, batch::Value> globals{{"security", batch::Value::of(std::make_shared<Security>())}};
    // The copied list keeps each document alive and the loop valid should the list of open
    // documents change during the run.
    const std::vector<std::shared_ptr<Document>> documents = documents_;
    for (const std::shared_ptr<Document>& doc : documents) {
        for (const batch::Command& command : sequence->commands) {
            if (command.handler != "JavaScript") {
                console.push_back("the batch command " + command.handler + " is not known");
                // An unknown command is passed over, and the remaining commands still run on this
                // document.
                continue;
            }
            const std::string error =
                batch::run(command.script, globals, batch::Value::of(std::make_shared<DocumentObject>(doc)), console);
            // An uncaught script error does not stop the run: later commands, the write below and
            // the other documents still follow.
            if (!error.empty())
                console.push_back(error);
        }
        // The output goes over the file itself: same folder, same name. A
        // document the scripts left as it was is not written again.
        if (doc->changedByScript && sequence->outputVariation == kSameFolder && !sequence->addToBaseName &&
            !doc->path.empty()) {
            // Caught per document, so one that cannot be saved does not keep the rest from being
            // processed.
            try {
                writeDocument(*doc, doc->path);
            } catch (const std::exception& e) {
                console.push_back(std::string("the document cannot be saved: ") + e.what());
            }
        }
    }
    return true;
}

// The plug-in's way to start a sequence: bool becomes 1 or 0 for its C-style interface, and a null
// name is looked up as empty text.
int App::executeMenuItem(void* context, const char* name)
{
    return static_cast<App*>(context)->runSequence(name ? name : "") ? 1 : 0;
}

} // namespace acro
