// imaging/model/doc.cpp — the document object and the parse that reads its
// structure from a format parser's stream.

#include "imaging/model/doc.h"
#include "imaging/model/docmosrc.h"

#include "imaging/foundation/str.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/mopipe.h"
#include "imaging/model/page.h"

#include <cstring>
#include <new>

#undef VEXA_UNIT
// Passed with the line number to makeError and vexamem_Allocate, to tell where an error or a block
// comes from.
#define VEXA_UNIT "doc"

namespace vexa {

namespace {

// Lists of a document: four slots at first and four more whenever full.
constexpr std::uint16_t kDocListSlots = 4;
constexpr std::uint16_t kDocListShift = 4;

constexpr std::int32_t kFromStart = 0;

// Wraps the error so far in kErrUnexpectedMetaobj. The line is a parameter because __LINE__ in
// here would name this helper and not the place that met the object.
Error unexpected(Error sofar, int line) { return makeError(kErrUnexpectedMetaobj, VEXA_UNIT, line, 0, sofar); }

// Makes a list that disposes of its elements as Resource objects. Null stands for both a failed
// allocation and a list that reports an error of its own; the callers answer either with
// kErrNoMemory.
OwnArray* newList()
{
    auto* list = new (std::nothrow) OwnArray(kDocListSlots, kDocListShift, true, disposeObject<Resource>);
    if (list && list->pendingError()) {
        delete list;
        return nullptr;
    }
    return list;
}

// A slot holds a Resource pointer, stored that way by the insert calls. It has to be read back as
// Resource first and only then cast down to Page, because the two addresses may differ.
Page* pageAt(OwnArray& list, std::uint32_t i) { return static_cast<Page*>(reinterpret_cast<Resource*>(list[i])); }

// Room for one more, four slots at a time.
Error makeRoom(OwnArray& list)
{
    if (list.count() < list.capacity())
        return 0;
    // Summed in 32 bits so that it can't wrap a 16-bit capacity before it is cut to kMaxSlots. A
    // list already at kMaxSlots is refused instead.
    const std::uint32_t grown = std::uint32_t(list.capacity()) + kDocListSlots;
    if (list.capacity() == Array::kMaxSlots)
        return VEXA_ERROR(kErrBadArgument);
    return VEXA_SITE(list.setCapacity(static_cast<std::uint16_t>(grown > Array::kMaxSlots ? Array::kMaxSlots : grown)));
}

// Linear search by address. A null list gives kErrNotHeld like a missing page, and index is
// written only on success.
Error find(OwnArray* list, const Page* page, std::uint16_t& index)
{
    for (std::uint32_t i = 0; list && i < list->count(); ++i) {
        if (pageAt(*list, i) == page) {
            index = static_cast<std::uint16_t>(i);
            return 0;
        }
    }
    return VEXA_ERROR(kErrNotHeld);
}

// Returns a vexamem block that the caller owns. On failure it returns null, and e may then still
// be 0 when no block came back, so callers fall back to kErrNoMemory.
void* copyBlock(const void* data, std::uint32_t length, Error& e)
{
    void* block = nullptr;
    e = vexamem_Allocate(length, &block, __LINE__, VEXA_UNIT);
    if (e || !block)
        return nullptr;
    std::memcpy(block, data, length);
    return block;
}

// Deletes the listener only when it is owned, and clears both fields through the references, so a
// second call does nothing.
void releaseListener(ExportNfy*& listener, bool& owns)
{
    if (owns)
        delete listener;
    listener = nullptr;
    owns = false;
}

} // namespace

// --- construction ---

Doc::Doc(const NLStr& name) : ExportNfy(kSimKindDocument)
{
    // A document made from a name has no parser; its pages come through insertPage.
    metaobj_ = new DocMetaobj(name, nullptr, 0);
    if (!metaobj_) {
        error_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    if (VEXA_PASS(error_, metaobj_->queryError()))
        return;
    pages_ = newList();
    if (!pages_) {
        error_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    // The first parse only finishes it.
    state_ = kDocFinishing;
}

// Takes over the parser: finish deletes it after a full parse, the destructor otherwise. The
// constructor can't return an error, so a null parser is recorded in error_ for later calls to
// report.
Doc::Doc(MOPipe* parser) : ExportNfy(kSimKindDocument), parser_(parser)
{
    if (!parser_) {
        error_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    pages_ = newList();
    if (!pages_)
        error_ = VEXA_ERROR(kErrNoMemory);
}

// The lists dispose of the pages they hold. A pending page is in no list yet and is deleted on its
// own; append clears the pending field on insertion, so no page is deleted twice.
Doc::~Doc()
{
    delete resources_;
    delete pages_;
    delete metaobj_;
    delete parser_;
    delete pendingPage_;
    delete pendingResource_;
    releaseListener(locate_.listener, locate_.owns);
    releaseListener(resourceAdded_.listener, resourceAdded_.owns);
    releaseListener(pageAdded_.listener, pageAdded_.owns);
    releaseListener(parsed_.listener, parsed_.owns);
}

// Maps an event kind to its slot. Null for other kinds, which setCallback and tell each treat as
// nothing to do.
Doc::Listener* Doc::listenerOf(std::uint32_t kind)
{
    switch (kind) {
    case kDocParsed: return &parsed_;
    case kDocPageAdded: return &pageAdded_;
    case kDocResourceAdded: return &resourceAdded_;
    case kDocLocate: return &locate_;
    default: return nullptr;
    }
}

// Sets the listener of one kind, replacing the one before. One object may serve several kinds, but
// at most one slot may own it, since each slot deletes what it owns.
Error Doc::setCallback(ExportNfy* listener, std::uint32_t kind, bool owns)
{
    if (error_)
        VEXA_DIAGNOSE();
    if (!listener)
        return VEXA_ERROR(kErrBadArgument);
    Listener* slot = listenerOf(kind);
    // A kind without a slot is no error: the listener is dropped, and deleted if it was handed
    // over.
    if (!slot) {
        if (owns)
            delete listener;
        return 0;
    }
    // Setting the same listener again may change just its ownership, so it must not be deleted
    // here.
    if (slot->owns && slot->listener != listener)
        delete slot->listener;
    slot->listener = listener;
    slot->owns = owns;
    return 0;
}

// Without a listener this succeeds at once. The pair lives on this stack frame and is passed with
// owns false, so a listener must copy what it wants to keep and must not release it.
Error Doc::tell(std::uint32_t kind, std::uintptr_t first, std::uintptr_t second)
{
    Listener* slot = listenerOf(kind);
    if (!slot || !slot->listener)
        return 0;
    NotifyPair told{first, second};
    return VEXA_SITE(slot->listener->notify(kind, &told, false));
}

Error Doc::checkComplete() const
{
    // Depends on the numeric order of the states: up to kDocLooseObjects there are objects still
    // to come, after it through kDocFinished the contents are complete. A new state must be placed
    // on the right side of these bounds.
    if (state_ <= kDocLooseObjects)
        return VEXA_WARNING(kErrIncomplete);
    if (state_ <= kDocFinished)
        return 0;
    VEXA_DIAGNOSE();
    return VEXA_WARNING(kErrIncomplete);
}

// --- events ---

Error Doc::notify(std::uint32_t event, void* data, bool owns)
{
    if (error_)
        VEXA_DIAGNOSE();
    // Starts from the error kept at construction, so that it is part of what is returned.
    Error result = error_;
    switch (event) {
    case kDocAppended:
    case kDocSourceComplete: {
        // These two events carry no data. What comes with them anyway is released if it was handed
        // over, and the parse runs all the same.
        if (data) {
            VEXA_DIAGNOSE();
            if (owns)
                vexamem_Release(data);
        }
        Error parsed = parseAll();
        // Only the end of the source makes an unknown format final; after an append more bytes may
        // follow that settle it.
        if (event == kDocSourceComplete && codeOf(parsed) == kErrUnknownFormat)
            parsed = makeError(kErrStreamNotRecognised, VEXA_UNIT, __LINE__, 0, parsed);
        VEXA_PASS(result, parsed);
        return result;
    }
    case kDocLocate:
        locate(data, owns);
        return result;
    default:
        if (data && owns)
            vexamem_Release(data);
        return result;
    }
}

// The document's resources, then its kind-5 listener.
Error Doc::locate(void* data, bool owns)
{
    auto* request = static_cast<NotifyNameRequest*>(data);
    if (!request || !request->name) {
        VEXA_DIAGNOSE();
        if (request && owns)
            vexamem_Release(request);
        return VEXA_ERROR(kErrBadArgument);
    }
    // Releases an owned request on the way out. Each return from here on must use it, except the
    // one that passes the request and its ownership on to the listener.
    const auto done = [&](Error e) {
        if (owns)
            vexamem_Release(request);
        return e;
    };
    std::uint32_t count = 0;
    const Error counted = queryNumResources(count);
    // During a parse the count comes with the incomplete warning. Testing isError lets that
    // through, so resources already read can be found while others are still to come.
    if (isError(counted))
        return done(counted);
    for (std::uint32_t i = 0; i < count; ++i) {
        Page* resource = pageAt(*resources_, i);
        NLStr name;
        // A resource whose name can't be read is passed over, not treated as a failure of the
        // search. The first match wins.
        if (!resource || isError(resource->queryName(name)) || !(name == *request->name))
            continue;
        // The requester gets a clone to own; the original stays in the list, which disposes of it.
        Resource* copy = resource->clone();
        if (!copy)
            return done(VEXA_ERROR(kErrNoMemory));
        if (Error bad = copy->queryError()) {
            delete copy;
            return done(VEXA_SITE(bad));
        }
        // Without an output slot nobody would own the clone, so it is deleted and the request
        // still counts as met.
        if (request->outputSlot)
            *request->outputSlot = copy;
        else
            delete copy;
        return done(0);
    }
    if (locate_.listener)
        return VEXA_SITE(locate_.listener->notify(kDocLocate, request, owns));
    return done(0);
}

// --- pages and resources ---

Error Doc::queryNumPages(std::uint32_t& count) const
{
    if (error_)
        VEXA_DIAGNOSE();
    count = pages_ ? pages_->count() : 0;
    if (!pages_)
        return isError(error_) ? error_ : VEXA_ERROR(kErrBadValue);
    // While the parse is unfinished the count covers the pages so far and the return is a warning,
    // so a caller must test with isError and not for zero.
    return checkComplete();
}

// Lends the page: the document still owns it. The pointer is null whenever an error is returned.
Error Doc::queryPage(std::uint32_t index, Page*& page) const
{
    page = nullptr;
    if (error_)
        VEXA_DIAGNOSE();
    if (!pages_ || index >= pages_->count())
        return VEXA_ERROR(kErrIndexBeyondCount);
    page = pageAt(*pages_, index);
    return 0;
}

Error Doc::insertPage(std::uint32_t index, Page* page)
{
    if (error_)
        VEXA_DIAGNOSE();
    if (!pages_)
        return isError(error_) ? error_ : VEXA_ERROR(kErrBadValue);
    if (!page)
        return VEXA_ERROR(kErrBadArgument);
    // An owner means that some document's list holds the page. Taking it into a second list would
    // have both dispose of it.
    if (page->queryOwner())
        return VEXA_ERROR(kErrAlreadyHeld);
    // An index equal to the count is allowed and appends.
    if (index > pages_->count())
        return VEXA_ERROR(kErrIndexBeyondCount);
    Error result = 0;
    if (VEXA_PASS(result, makeRoom(*pages_)) ||
        VEXA_PASS(result, pages_->insert(index, reinterpret_cast<ArraySlot>(static_cast<Resource*>(page)))))
        return result;
    // Set only after the insertion worked, so a page that was refused still belongs to the caller.
    // An error from the listener below comes too late for that: the page is then in the list and
    // must not be deleted by the caller.
    page->setOwner(this);
    VEXA_PASS(result, tell(kDocPageAdded, reinterpret_cast<std::uintptr_t>(this), reinterpret_cast<std::uintptr_t>(page)));
    return result;
}

Error Doc::removePage(Page* page)
{
    if (error_)
        VEXA_DIAGNOSE();
    std::uint16_t index = 0;
    if (Error e = find(pages_, page, index))
        return e;
    Error result = 0;
    if (VEXA_PASS(result, pages_->remove(index)))
        return result;
    // The list has let the page go without disposing of it. With no owner it belongs to the caller
    // again, and can be inserted elsewhere.
    page->setOwner(nullptr);
    return result;
}

Error Doc::removePageAt(std::uint32_t index, Page*& page)
{
    page = nullptr;
    if (error_)
        VEXA_DIAGNOSE();
    if (!pages_ || index >= pages_->count())
        return VEXA_ERROR(kErrIndexBeyondCount);
    Page* found = pageAt(*pages_, index);
    Error result = 0;
    if (VEXA_PASS(result, pages_->remove(index)))
        return result;
    found->setOwner(nullptr);
    // Handed out only after the removal worked, so the caller never gets a page that the list
    // still holds.
    page = found;
    return result;
}

Error Doc::queryNumResources(std::uint32_t& count) const
{
    if (error_)
        VEXA_DIAGNOSE();
    Error result = checkComplete();
    // The resource list is made on first need, so a missing one means zero resources and not an
    // error, unlike the page list.
    count = resources_ ? resources_->count() : 0;
    return result;
}

Error Doc::queryResource(std::uint32_t index, Page*& resource) const
{
    resource = nullptr;
    if (error_)
        VEXA_DIAGNOSE();
    if (!resources_ || index >= resources_->count())
        return VEXA_ERROR(kErrIndexBeyondCount);
    resource = pageAt(*resources_, index);
    return 0;
}

Error Doc::insertResource(std::uint32_t index, Page* resource)
{
    if (error_)
        VEXA_DIAGNOSE();
    if (!resource)
        return VEXA_ERROR(kErrBadArgument);
    if (resource->queryOwner())
        return VEXA_ERROR(kErrAlreadyHeld);
    // Makes the list on the first insertion. Unlike insertPage, this method tells no listener.
    if (!resources_ && !(resources_ = newList()))
        return VEXA_ERROR(kErrNoMemory);
    if (index > resources_->count())
        return VEXA_ERROR(kErrIndexBeyondCount);
    Error result = 0;
    if (VEXA_PASS(result, makeRoom(*resources_)) ||
        VEXA_PASS(result, resources_->insert(index, reinterpret_cast<ArraySlot>(static_cast<Resource*>(resource)))))
        return result;
    resource->setOwner(this);
    return result;
}

Error Doc::removeResource(Page* resource)
{
    if (error_)
        VEXA_DIAGNOSE();
    std::uint16_t index = 0;
    if (Error e = find(resources_, resource, index))
        return e;
    Error result = 0;
    if (VEXA_PASS(result, resources_->remove(index)))
        return result;
    resource->setOwner(nullptr);
    return result;
}

Error Doc::removeResourceAt(std::uint32_t index, Page*& resource)
{
    resource = nullptr;
    if (error_)
        VEXA_DIAGNOSE();
    if (!resources_ || index >= resources_->count())
        return VEXA_ERROR(kErrIndexBeyondCount);
    Page* found = pageAt(*resources_, index);
    Error result = 0;
    if (VEXA_PASS(result, resources_->remove(index)))
        return result;
    // As with pages, clearing the owner passes the resource to the caller.
    found->setOwner(nullptr);
    resource = found;
    return result;
}

// --- name and data ---

Error Doc::ensureMetaobj()
{
    // Makes an empty document metaobject for documents whose stream gave none, such as one that
    // starts with a page.
    if (metaobj_)
        return 0;
    metaobj_ = new DocMetaobj(NLStr("", 850), nullptr, 0);
    if (!metaobj_)
        return VEXA_ERROR(kErrNoMemory);
    // An object that failed to build is removed again, so metaobj_ is either null or usable and a
    // later call can try afresh.
    if (Error e = metaobj_->queryError()) {
        delete metaobj_;
        metaobj_ = nullptr;
        return VEXA_SITE(e);
    }
    return 0;
}

// A name set before the parse lasts only if the stream has no document object of its own, because
// parseStart replaces the whole metaobject.
Error Doc::setName(const NLStr& name)
{
    if (error_)
        VEXA_DIAGNOSE();
    Error result = 0;
    if (VEXA_PASS(result, ensureMetaobj()) || VEXA_PASS(result, metaobj_->setName(name)))
        return result;
    // The name is already set here; the result may still be the incomplete warning.
    VEXA_PASS(result, checkComplete());
    return result;
}

Error Doc::getName(NLStr& name) const
{
    if (error_)
        VEXA_DIAGNOSE();
    Error result = 0;
    if (metaobj_)
        name = metaobj_->name();
    else
        VEXA_PASS(result, name.assign("", 0, 850));
    if (VEXA_PASS(result, name.pendingError()))
        return result;
    VEXA_PASS(result, checkComplete());
    return result;
}

// With adopt the document takes over the block, even on failure, when refuse releases it; such a
// block must therefore come from vexamem. Without adopt it stores a copy and the caller keeps the
// original.
Error Doc::setData(void* data, std::uint32_t length, bool adopt)
{
    const auto refuse = [&](Error e) {
        if (adopt && data)
            vexamem_Release(data);
        return e;
    };
    if (Error e = ensureMetaobj())
        return refuse(VEXA_SITE(e));
    if (!adopt && data && length > 0) {
        Error e = 0;
        void* copy = copyBlock(data, length, e);
        if (!copy)
            return e ? VEXA_SITE(e) : VEXA_ERROR(kErrNoMemory);
        metaobj_->setData(copy, length);
        return 0;
    }
    metaobj_->setData(data, length);
    return 0;
}

// Gives the caller a copy to release with vexamem_Release. No data is a success with null and 0,
// and the outputs are filled only once the copy exists.
Error Doc::getData(void*& data, std::uint32_t& length) const
{
    data = nullptr;
    length = 0;
    if (!metaobj_)
        return 0;
    void* held = nullptr;
    std::uint32_t n = 0;
    metaobj_->queryData(held, n);
    if (!held || n == 0)
        return 0;
    Error e = 0;
    void* copy = copyBlock(held, n, e);
    if (!copy)
        return e ? VEXA_SITE(e) : VEXA_ERROR(kErrNoMemory);
    data = copy;
    length = n;
    return 0;
}

Error Doc::createDSSource(std::uint32_t option, MOPipe*& source)
{
    source = nullptr;
    if (isError(error_))
        return error_;
    Error chain = 0;
    // The parse runs first so that the lists are complete. What it leaves in chain short of a
    // failure is returned together with the source.
    if (VEXA_PASS(chain, parseAll()) || VEXA_PASS(chain, ensureMetaobj()))
        return chain;
    // The source gets its own copy of the head, so the document keeps its metaobject.
    Metaobj* head = metaobj_->clone();
    if (!head)
        return VEXA_ERROR(kErrNoMemory);
    auto listOf = [](OwnArray* list) {
        std::vector<Resource*> out;
        for (std::uint32_t i = 0; list && i < list->count(); ++i)
            out.push_back(static_cast<Resource*>(reinterpret_cast<Page*>((*list)[i])));
        return out;
    };
    auto* made = new DocMOSrc(head, listOf(resources_), listOf(pages_), option);
    if (!made) {
        delete head;
        return VEXA_ERROR(kErrNoMemory);
    }
    if (Error e = made->pendingError(); isError(e)) {
        // Once the source exists the head goes with it, so only the source is deleted here;
        // deleting the head too would free it twice.
        delete made;
        return VEXA_SITE(e);
    }
    source = made;
    return chain;
}

// --- the parse ---

Error Doc::parseAll()
{
    if (isError(error_) || !pages_) {
        // A document whose construction failed is never handed out.
        VEXA_DIAGNOSE();
        return isError(error_) ? error_ : VEXA_ERROR(kErrBadValue);
    }
    // A listener told of a page may feed the source more data: the parse
    // that runs goes on to read them.
    if (parsing_)
        return 0;
    // Clears the flag on each way out. If an early return left it set, every later parse would
    // return 0 without reading anything.
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(parsing_);
    Error result = 0;
    // From kDocFinishing on no parser is needed: a document made from a name has none, and finish
    // deletes the one that was there.
    if (state_ < kDocFinishing && !parser_) {
        VEXA_DIAGNOSE();
        return VEXA_ERROR(kErrBadValue);
    }
    if (state_ == kDocStart) {
        std::int32_t at = 0;
        // Rewinds only while nothing has been recognised, so a retry after more data reads the
        // start again. In the other states the parser goes on from where it stands.
        if (VEXA_PASS(result, parser_->seek(0, kFromStart, at)))
            return result;
        if (at != 0)
            VEXA_DIAGNOSE();
    }
    // Each state handles the next part of the stream and sets the state that follows. kDocStart
    // leads to the body, a bare first page, loose objects or the finish. The body goes to
    // kDocSkipPage or kDocResources and comes back until its end gives kDocEnded, and from there
    // kDocFinishing leads to kDocFinished.
    while (state_ != kDocFinished) {
        Error step = 0;
        switch (state_) {
        case kDocStart: step = parseStart(); break;
        case kDocBody: step = parseBody(); break;
        case kDocSkipPage: step = skipPage(); break;
        case kDocResources: step = parseResources(); break;
        case kDocSkipResource: step = skipResource(); break;
        case kDocSkipFirstPage: step = skipFirstPage(); break;
        case kDocLooseObjects: step = parseLooseObjects(); break;
        case kDocEnded: step = parseEnd(); break;
        case kDocFinishing: step = finish(); break;
        default: VEXA_DIAGNOSE(); return VEXA_ERROR(kErrBadValue);
        }
        // state_ keeps its value on failure, so the next kDocAppended or kDocSourceComplete
        // resumes in the state that stopped.
        if (VEXA_PASS(result, step))
            return result;
    }
    return result;
}

// The end of the stream was just taken: one step back, so that the kind-1
// listener is told the value of that end and not of the one after it.
Error Doc::reachEnd()
{
    std::int32_t at = 0;
    // Only with a listener does finish read the end object, so without one there is nothing to
    // step back for.
    if (parsed_.listener)
        parser_->seek(-1, kFromCurrent, at);
    state_ = kDocFinishing;
    return 0;
}

Error Doc::clonePipe(MOPipe*& pipe)
{
    // The clone stands where the parser does, just past the page object that nextType took. One
    // step back puts it on that object, while the parser goes on and skips the page's content. On
    // failure the pipe is deleted and null.
    pipe = parser_->clone();
    if (!pipe)
        return VEXA_ERROR(kErrNoMemory);
    Error result = 0;
    std::int32_t at = 0;
    if (VEXA_PASS(result, pipe->pendingError()) || VEXA_PASS(result, pipe->seek(-1, kFromCurrent, at))) {
        delete pipe;
        pipe = nullptr;
    }
    return result;
}

// A page over the pipe, standing at its page metaobject; the pipe goes with it.
Error Doc::openPage(MOPipe* pipe, Page*& pending)
{
    if (!pipe || pending) {
        VEXA_DIAGNOSE();
        delete pending;
        pending = nullptr;
    }
    auto* page = new Page(pipe);
    if (!page) {
        // No page exists to take the pipe, so it is deleted here. Past this point the page owns
        // it, and deleting the page is enough.
        delete pipe;
        return VEXA_ERROR(kErrNoMemory);
    }
    Error result = 0;
    if (VEXA_PASS(result, page->queryError())) {
        delete page;
        return result;
    }
    pending = page;
    return result;
}

// Moves a pending page into the list, sets the next state and tells the listener of that kind. If
// the insertion fails, the page stays pending and the state as it was.
Error Doc::append(OwnArray& list, Page*& pending, std::uint32_t kind, std::uint32_t next)
{
    if (!pending) {
        VEXA_DIAGNOSE();
        state_ = next;
        return 0;
    }
    Error result = 0;
    if (VEXA_PASS(result, makeRoom(list)) ||
        VEXA_PASS(result, list.insert(list.count(), reinterpret_cast<ArraySlot>(static_cast<Resource*>(pending)))))
        return result;
    Page* page = pending;
    // Cleared as soon as the list holds the page, so that it has one owner before the listener
    // runs.
    pending = nullptr;
    page->setOwner(this);
    // The page is the document's: the state says so before the listener is
    // told, whatever it answers.
    state_ = next;
    VEXA_PASS(result, tell(kind, reinterpret_cast<std::uintptr_t>(this), reinterpret_cast<std::uintptr_t>(page)));
    return result;
}

Error Doc::appendPage(std::uint32_t next) { return VEXA_SITE(append(*pages_, pendingPage_, kDocPageAdded, next)); }

Error Doc::appendResource(std::uint32_t next)
{
    // parseBody makes the list when the group opens; this covers a call that arrives without one.
    if (!resources_) {
        VEXA_DIAGNOSE();
        if (!(resources_ = newList()))
            return VEXA_ERROR(kErrNoMemory);
    }
    return VEXA_SITE(append(*resources_, pendingResource_, kDocResourceAdded, next));
}

// The start of the stream: a document, a page without document, bare
// presentation data, or nothing at all.
Error Doc::parseStart()
{
    Error result = 0;
    std::uint32_t code = 0;
    if (VEXA_PASS(result, parser_->nextType(code)))
        return result;
    if (code == kMetaDocument) {
        std::int32_t at = 0;
        Metaobj* next = nullptr;
        // nextType has already moved past the object and gave only its code. To get the object
        // itself the parser steps back one and reads it again.
        if (VEXA_PASS(result, parser_->seek(-1, kFromCurrent, at)) || VEXA_PASS(result, parser_->getNext(next))) {
            delete next;
            return result;
        }
        auto* document = dynamic_cast<DocMetaobj*>(next);
        // An object with the document code but another class is dropped, and the parse goes on;
        // ensureMetaobj can supply an empty one later.
        if (!document) {
            VEXA_DIAGNOSE();
            delete next;
        } else {
            delete metaobj_;
            metaobj_ = document;
        }
        state_ = kDocBody;
        return result;
    }
    if (code == kMetaPage) {
        MOPipe* pipe = nullptr;
        if (VEXA_PASS(result, clonePipe(pipe)) || VEXA_PASS(result, openPage(pipe, pendingPage_)) ||
            VEXA_PASS(result, ensureMetaobj()))
            return result;
        // Counts the structures open inside the page, so it must be 0 before the skipping starts.
        depth_ = 0;
        state_ = kDocSkipFirstPage;
        return result;
    }
    // Tests a bit and not a whole code, so it covers a family of objects. The step back leaves the
    // object for parseLooseObjects to read.
    if (code & kPresentationBit) {
        std::int32_t at = 0;
        if (VEXA_PASS(result, parser_->seek(-1, kFromCurrent, at)))
            return result;
        state_ = kDocLooseObjects;
        return result;
    }
    if (code & kMetaEnd) {
        // A stream that holds nothing gives a finished document without pages.
        reachEnd();
        return result;
    }
    return unexpected(result, __LINE__);
}

// Inside the document: pages, a resource group, the document's end.
Error Doc::parseBody()
{
    Error result = 0;
    std::uint32_t code = 0;
    if (VEXA_PASS(result, parser_->nextType(code)))
        return result;
    // kMetaEndDocument closes whatever is open: the document here, a page in skipContent, the
    // resource group in parseResources. The state tells which one is meant.
    switch (code) {
    case kMetaPage: {
        MOPipe* pipe = nullptr;
        if (VEXA_PASS(result, clonePipe(pipe)) || VEXA_PASS(result, openPage(pipe, pendingPage_)))
            return result;
        depth_ = 0;
        state_ = kDocSkipPage;
        return result;
    }
    case kMetaName:
        // The list exists once a group has opened, even an empty one, and a second group adds to
        // the same list.
        if (!resources_ && !(resources_ = newList()))
            return VEXA_ERROR(kErrNoMemory);
        state_ = kDocResources;
        return result;
    case kMetaEndDocument:
        state_ = kDocEnded;
        return result;
    default:
        return unexpected(result, __LINE__);
    }
}

Error Doc::skipContent(bool resource, std::uint32_t next)
{
    Error result = 0;
    std::uint32_t code = 0;
    if (VEXA_PASS(result, parser_->nextType(code)))
        return result;
    // Takes one object a call; parseAll calls again while the state stands. For the codes open,
    // end, end the depth goes 0, 1, 0, and the second end finds 0 and so closes the page itself,
    // which is then appended.
    if (code == kMetaEndDocument) {
        if (depth_ > 0) {
            --depth_;
            return result;
        }
        VEXA_PASS(result, resource ? appendResource(next) : appendPage(next));
        return result;
    }
    if (code & kOpensStructure) {
        ++depth_;
        return result;
    }
    if (code == kMetaEnd || code == 0) {
        // The stream ends inside the page: the pages before it stay; a pipe
        // that gives nothing at all ends it too.
        return unexpected(result, __LINE__);
    }
    return result;
}

Error Doc::skipPage() { return VEXA_SITE(skipContent(false, kDocBody)); }

// A page without a document has no body to return to, so the stream's end is expected next.
Error Doc::skipFirstPage() { return VEXA_SITE(skipContent(false, kDocEnded)); }

Error Doc::skipResource() { return VEXA_SITE(skipContent(true, kDocResources)); }

// Inside the document's resource group: resource pages, and presentation
// data that become pages of one object each.
Error Doc::parseResources()
{
    Error result = 0;
    std::uint32_t code = 0;
    if (VEXA_PASS(result, parser_->nextType(code)))
        return result;
    // As for a page in the body, the resource gets a clone of the pipe and the parser skips its
    // content.
    if (code == kMetaPage) {
        MOPipe* pipe = nullptr;
        if (VEXA_PASS(result, clonePipe(pipe)) || VEXA_PASS(result, openPage(pipe, pendingResource_)))
            return result;
        depth_ = 0;
        state_ = kDocSkipResource;
        return result;
    }
    if (code & kPresentationBit) {
        std::int32_t at = 0;
        Metaobj* next = nullptr;
        if (VEXA_PASS(result, parser_->seek(-1, kFromCurrent, at)) || VEXA_PASS(result, parser_->getNext(next))) {
            delete next;
            return result;
        }
        auto* presentation = dynamic_cast<PresMetaobj*>(next);
        if (!presentation) {
            delete next;
            return unexpected(result, __LINE__);
        }
        if (pendingResource_) {
            VEXA_DIAGNOSE();
            delete pendingResource_;
        }
        // The new page takes over the presentation object, so from here deleting the page is
        // enough.
        pendingResource_ = new Page(presentation);
        if (!pendingResource_) {
            delete presentation;
            return VEXA_ERROR(kErrNoMemory);
        }
        if (VEXA_PASS(result, pendingResource_->queryError())) {
            delete pendingResource_;
            pendingResource_ = nullptr;
            return result;
        }
        // Such a resource is a single object with no content to skip, so it is appended at once
        // and the state stays in the group.
        VEXA_PASS(result, appendResource(kDocResources));
        return result;
    }
    if (code == kMetaEndDocument) {
        state_ = kDocBody;
        return result;
    }
    return unexpected(result, __LINE__);
}

// Presentation data outside any page: a page of one object each.
Error Doc::parseLooseObjects()
{
    Error result = 0;
    // Loops by itself until reachEnd sets kDocFinishing, where the other steps return to parseAll
    // after each object.
    while (state_ != kDocFinishing) {
        Metaobj* next = nullptr;
        if (VEXA_PASS(result, parser_->getNext(next))) {
            delete next;
            return result;
        }
        // A missing object is taken as the end of the stream, so the loop stops. The code is kept
        // because the object is deleted before the code is tested for the end.
        const std::uint32_t code = next ? next->queryType() : kMetaEnd;
        if (!next)
            VEXA_DIAGNOSE();
        if (code & kPresentationBit) {
            auto* presentation = dynamic_cast<PresMetaobj*>(next);
            if (!presentation) {
                delete next;
                // The error is noted in result and the loop reads on, so objects after this one
                // still become pages.
                result = unexpected(result, __LINE__);
                continue;
            }
            if (pendingPage_) {
                VEXA_DIAGNOSE();
                delete pendingPage_;
            }
            pendingPage_ = new Page(presentation);
            if (!pendingPage_) {
                delete presentation;
                return VEXA_ERROR(kErrNoMemory);
            }
            if (VEXA_PASS(result, pendingPage_->queryError())) {
                delete pendingPage_;
                pendingPage_ = nullptr;
                return result;
            }
            // The state is set to the same value again, which keeps the loop going. When the
            // listener answers with an error the page is already in the list.
            if (VEXA_PASS(result, appendPage(kDocLooseObjects)))
                return result;
            continue;
        }
        delete next;
        if (code == kMetaEnd)
            reachEnd();
        else
            result = unexpected(result, __LINE__);
    }
    return result;
}

Error Doc::parseEnd()
{
    Error result = 0;
    std::uint32_t code = 0;
    if (VEXA_PASS(result, parser_->nextType(code)))
        return result;
    // After the document's end, or after a bare page, nothing but the end of the stream may
    // follow.
    if (code & kMetaEnd) {
        reachEnd();
        return result;
    }
    return unexpected(result, __LINE__);
}

// Tells the kind-1 listener with the end's value, and lets the parser go.
Error Doc::finish()
{
    Error result = 0;
    if (parsed_.listener) {
        // Stays 0 for a document without parser, whose listener is told all the same.
        std::uint32_t value = 0;
        if (parser_) {
            Metaobj* end = nullptr;
            if (VEXA_PASS(result, parser_->getNext(end))) {
                delete end;
                return result;
            }
            if (!end || !(end->queryType() & kMetaEnd))
                VEXA_DIAGNOSE();
            if (auto* closing = dynamic_cast<EndMetaobj*>(end))
                value = closing->value();
            delete end;
        }
        // An error returns before the parser is deleted and leaves the state at kDocFinishing, so
        // the document doesn't count as finished.
        if (VEXA_PASS(result, tell(kDocParsed, reinterpret_cast<std::uintptr_t>(this), value)))
            return result;
    }
    // The pages read from the stream have cloned pipes of their own, so the parser can go. In
    // kDocFinished a further parseAll skips its loop, and the listener isn't told twice.
    delete parser_;
    parser_ = nullptr;
    state_ = kDocFinished;
    return result;
}

} // namespace vexa
