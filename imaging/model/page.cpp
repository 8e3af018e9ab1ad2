// imaging/model/page.cpp — the page object: its body shared by clones, its
// listeners, the resource lookup, and the page-level attributes.

#include "imaging/model/page.h"

#include "imaging/foundation/str.h"
#include "imaging/model/mopipe.h"
#include "imaging/model/pagebody.h"
#include "imaging/model/pgmosrc.h"

#include <cstring>
#include <new>
#include <vector>

#undef VEXA_UNIT
// Implements a page as a handle on a body that its clones share: the last handle to go deletes the
// body, and an earlier one passes its ownership marks to a survivor. A page is either built whole
// or starts with a head and a parser, and its content is then read on demand, which is why copying
// parses first and the totals begin with a count. soundBody is the gate to the body and closes
// after an error. A clone shares names, data and sizes with its original, while duplicate builds
// an independent body.
#define VEXA_UNIT "page"

namespace vexa {

namespace {

// The size of a page around an object whose extents have no denominator.
constexpr std::int32_t kUnboundedSize = Ration::kBound;

// Null with e at 0 is possible when the allocator reports nothing yet gives no block, so callers
// answer e when it is set and kErrNoMemory otherwise.
void* copyPageBlock(const void* data, std::uint32_t length, Error& e)
{
    void* block = nullptr;
    e = vexamem_Allocate(length, &block, __LINE__, VEXA_UNIT);
    if (e || !block)
        return nullptr;
    std::memcpy(block, data, length);
    return block;
}

} // namespace

// --- the body ---

namespace PageUnits {

std::int32_t from(const Ration& value, std::int32_t unit, const Resolution& pageResolution)
{
    const double fraction = Float::fromRationUnchecked(value).value();
    if (unit == kUnitPixel) {
        const double r = perInch(pageResolution);
        return Float(r == kTwipsPerInch ? fraction : fraction * (kTwipsPerInch / r)).ceil();
    }
    // Rounded up so that the page is not smaller than asked: 8.27 inches at 1440 per inch make
    // 11908.8 and are stored as 11909.
    return Float(pageResolution.convert(unit).value() * fraction).ceil();
}

Ration to(std::int32_t stored, std::int32_t unit, const Resolution& pageResolution)
{
    if (unit == kUnitPixel) {
        const double r = perInch(pageResolution);
        if (r == kTwipsPerInch)
            return Ration(stored, 1);
        // The answer counts twips and is rounded down: 101 stored at 1000 per inch make 145.44 and
        // read as 145.
        return Ration(Float(stored * (kTwipsPerInch / r)).floor(), 1);
    }
    const double perUnit = pageResolution.convert(unit).value();
    return Float(perUnit == 0.0 ? 0.0 : stored / perUnit).toRation();
}

} // namespace PageUnits

// Being noexcept, it makes the new expression yield null without running the constructor when
// memory is out, and the null checks behind each new PageBody rely on that.
void* PageBody::operator new(std::size_t size) noexcept
{
    return vexamem_ObjectMemoryAt(static_cast<std::uint32_t>(size), __LINE__, VEXA_UNIT);
}

void PageBody::operator delete(void* memory) noexcept { vexamem_Release(memory); }

PageBody::~PageBody()
{
    delete pendingArea;
    delete resourceGroup;
    delete resources;
    delete entries;
    delete head;
    delete parser;
    // Released after the content, so that a notice raised while objects are being deleted would
    // still find its listener.
    dropped.release();
    locate.release();
    added.release();
    inserted.release();
}

PageListener& PageBody::listenerOf(std::uint32_t kind)
{
    switch (kind) {
    case kPageAdded: return added;
    case kPageLocate: return locate;
    case kPageObjectInserted: return inserted;
    // Any kind not named above ends here, so setCallback sorts out unknown kinds before it calls.
    default: return dropped;
    }
}

void PageBody::join(Page* page)
{
    std::lock_guard<std::mutex> hold(sharersLock);
    sharers.push_back(page);
}

Page* PageBody::leave(Page* page, bool& last)
{
    std::lock_guard<std::mutex> hold(sharersLock);
    for (std::size_t i = 0; i < sharers.size(); ++i) {
        if (sharers[i] == page) {
            sharers.erase(sharers.begin() + std::ptrdiff_t(i));
            break;
        }
    }
    // Decided under the same lock as the removal, so of two pages leaving at once exactly one is
    // last and deletes the body. The heir is the page that joined earliest among those left.
    last = sharers.empty();
    return last ? nullptr : sharers.front();
}

// --- construction ---

Page::Page(const NLStr& name, const Ration& width, const Ration& height, std::int32_t unit, std::uint32_t mixOption)
    : Resource(kSimKindPage)
{
    body_ = new PageBody;
    if (!body_) {
        error_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    body_->join(this);
    if (width.denominator() == 0 || height.denominator() == 0) {
        // An unbounded size has no pixel count.
        error_ = body_->error = VEXA_ERROR(kErrBadArgument);
        return;
    }
    std::int32_t w, h;
    // The head is kept in twips, and a size in kUnitPixel already counts twips; other units are
    // converted, so 8.5 inches become 8.5 * 1440 = 12240.
    if (unit == kUnitPixel) {
        w = Float(width.numerator(), width.denominator()).ceil();
        h = Float(height.numerator(), height.denominator()).ceil();
    } else {
        const double perUnit = kTwips.convert(unit).value();
        w = Float(perUnit * Float::fromRationUnchecked(width).value()).ceil();
        h = Float(perUnit * Float::fromRationUnchecked(height).value()).ceil();
    }
    auto* head = new PageMetaobj(name, w, h, kTwips, kTwips, mixOption, nullptr, 0);
    if (!head) {
        error_ = body_->error = VEXA_ERROR(kErrNoMemory);
        return;
    }
    // Attached before its error is looked at, so the body frees a faulty head together with
    // itself.
    body_->head = head;
    if (Error e = head->queryError()) {
        VEXA_PASS(body_->error, e);
        error_ = body_->error;
        return;
    }
    body_->state = kPageComplete;
}

Page::Page(MOPipe* parser) : Resource(kSimKindPage)
{
    body_ = new PageBody;
    if (!body_) {
        // The page takes over the parser with the call, even when there is no body to keep it.
        delete parser;
        error_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    body_->join(this);
    body_->parser = parser;
    if (!parser) {
        error_ = body_->error = VEXA_ERROR(kErrBadArgument);
        return;
    }
    Metaobj* head = nullptr;
    if (Error e = parser->getNext(head)) {
        // Only an error ends the construction; a warning stays in the body's error and the head is
        // used.
        if (VEXA_PASS(body_->error, e)) {
            delete head;
            error_ = body_->error;
            return;
        }
    }
    if (!head || head->queryType() != kMetaPage || !dynamic_cast<PageMetaobj*>(head))
        VEXA_DIAGNOSE();
    body_->head = head;
    // Only the head has been taken; the rest waits in the parser until the page is parsed.
    body_->state = kPageHeadRead;
    error_ = body_->error;
}

Page::Page(PresMetaobj* presentation) : Resource(kSimKindPage)
{
    body_ = new PageBody;
    if (!body_) {
        delete presentation;
        error_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    body_->join(this);
    // An alias of the body's error, so each exit copies it to error_, which soundBody looks at.
    Error& e = body_->error;
    // An object made here has taken over presentation, so the later exits delete the object alone.
    PData* object = presentation ? presentation->createPData() : nullptr;
    if (!object) {
        delete presentation;   // no object took it over
        e = makeError(kErrBadArgument, VEXA_UNIT, __LINE__, 0, e);
        error_ = e;
        return;
    }
    if (VEXA_PASS(e, object->queryError())) {
        delete object;
        error_ = e;
        return;
    }
    Ration across, down;
    VEXA_PASS(e, object->queryExtents(kUnitPixel, across, down));
    const std::int32_t width = across.denominator() ? across.numerator() / across.denominator() : kUnboundedSize;
    const std::int32_t height = down.denominator() ? down.numerator() / down.denominator() : kUnboundedSize;
    auto* head = new PageMetaobj(NLStr("", 850), width, height, kTwips, kTwips, 1, nullptr, 0);
    if (!head) {
        delete object;
        error_ = e = VEXA_ERROR(kErrNoMemory);
        return;
    }
    body_->head = head;
    if (VEXA_PASS(e, head->queryError())) {
        delete object;
        error_ = e;
        return;
    }
    body_->state = kPageComplete;
    // The single area covers the page exactly, in twips, and its size is marked as known, so
    // querySize need not ask the object.
    AreaValues place;
    place.xResolution = place.yResolution = kTwips;
    place.width = width;
    place.height = height;
    place.mapping = kMappingPositionToo;
    place.sizeKnown = 1;
    auto* area = new AreaMetaobj(place);
    ObjEntry* entry = area ? ObjArea::makeEntry(area, object) : nullptr;
    body_->entries = entry ? new (std::nothrow) OwnArray(1, kPageListShift, true, ObjArea::disposeEntry) : nullptr;
    // One test covers three allocations, as a missing area or entry leaves entries null as well.
    // An entry that was made owns both parts and is disposed whole; without one they are deleted
    // singly.
    if (!body_->entries) {
        if (entry)
            ObjArea::disposeEntry(reinterpret_cast<ArraySlot>(entry));
        else {
            delete area;
            delete object;
        }
        error_ = e = VEXA_ERROR(kErrNoMemory);
        return;
    }
    // A failed placement is recorded but does not end the constructor, since the entry has to
    // reach its slot for the body to free it.
    VEXA_PASS(e, computePlacement(*body_, *entry));
    (*body_->entries)[0] = reinterpret_cast<ArraySlot>(entry);
    object->setOwner(this);
    error_ = e;
}

Page::Page(PageBody* shared) : Resource(kSimKindPage), body_(shared)
{
    // Sharers expect a body read to its end, which is why clone parses first.
    if (body_->state != kPageComplete)
        VEXA_DIAGNOSE();
    body_->join(this);
}

Page::Page(BlankBody) : Resource(kSimKindPage)
{
    body_ = new PageBody;
    if (!body_) {
        error_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    body_->join(this);
    body_->state = kPageComplete;
}

Page::~Page()
{
    if (!body_)
        return;
    bool last = false;
    Page* heir = body_->leave(this, last);
    if (last) {
        delete body_;
        return;
    }
    // The body lives on in a clone: what named this page object as its
    // owner names the clone from now on.
    body_->lock.request(BedSem::kNoLimit);
    for (std::uint32_t i = 0; i < body_->resourceCount(); ++i) {
        // Only objects naming this page are moved to the heir; a link to another sharer is still
        // good, and one left on this page would dangle.
        if (Resource* r = body_->resourceAt(i); r && r->queryOwner() == this)
            r->setOwner(heir);
    }
    for (std::uint32_t i = 0; i < body_->entryCount(); ++i) {
        ObjEntry* entry = body_->entryAt(i);
        if (entry && entry->object && entry->object->queryOwner() == this)
            entry->object->setOwner(heir);
    }
    body_->lock.release();
}

// Warnings do not count: the body is withheld only after an error. Callers that return an Error
// then answer error_ when it is set, so the page's own failure is reported, and kErrBadValue
// otherwise.
PageBody* Page::soundBody() const { return isError(error_) || !body_ ? nullptr : body_; }

const PageMetaobj* Page::head() const { return body_ ? body_->page() : nullptr; }

std::uint32_t Page::parseState() const { return body_ ? body_->state : 0; }

// --- sharing and copying ---

Resource* Page::clone()
{
    if (!soundBody())
        return nullptr;
    // The new page shares the body, so reading is done before a second page can reach it. Data of
    // unknown format count as a warning only, and what was read is still shared.
    Error e = parse();
    if (codeOf(e) == kErrUnknownFormat)
        e = makeWarning(kErrIncomplete, VEXA_UNIT, __LINE__);
    if (isError(e))
        return nullptr;
    auto* copy = new Page(body_);
    if (!copy) {
        VEXA_ERROR(kErrNoMemory);
        return nullptr;
    }
    if (copy->queryError()) {
        delete copy;
        return nullptr;
    }
    return copy;
}

// Builds the copy from a blank page in the order head, resources, entries, resource group, and
// sets out only at the end. Each piece is hung into the new body as soon as it exists, because
// fail deletes the copy and with it what is attached; a piece not attached yet is deleted by hand
// first.
Error Page::duplicate(Resource*& out) const
{
    out = nullptr;
    PageBody* source = soundBody();
    if (!source)
        return error_ ? error_ : VEXA_ERROR(kErrBadValue);
    Error e = parse();
    if (codeOf(e) == kErrUnknownFormat)
        e = makeWarning(kErrIncomplete, VEXA_UNIT, __LINE__, 0);
    if (isError(e))
        return VEXA_SITE(e);

    auto* copy = new Page(BlankBody{});
    if (!copy)
        return VEXA_ERROR(kErrNoMemory);
    if (Error bad = copy->queryError()) {
        delete copy;
        return VEXA_SITE(bad);
    }
    PageBody* body = copy->body_;
    Error result = e;
    const auto fail = [&](Error failure) {
        delete copy;
        return failure;
    };
    // A page metaobject of its own: a clone would share its values and
    // caller data with the original, and the copy would not be independent.
    const PageMetaobj* from = source->page();
    if (!from)
        return fail(VEXA_ERROR(kErrBadValue));
    const PageRecord& values = from->page();
    void* data = nullptr;
    // An absent or empty block is not copied, and the new head then gets null and length 0.
    if (values.data && values.length) {
        Error copied = 0;
        data = copyPageBlock(values.data, values.length, copied);
        if (!data)
            return fail(copied ? VEXA_SITE(copied) : VEXA_ERROR(kErrNoMemory));
    }
    auto* head = new PageMetaobj(from->name(), values.width, values.height, values.xResolution, values.yResolution,
                                 values.attribute, data, data ? values.length : 0);
    // A head that was made has taken over data; only without one is the block released here.
    if (!head) {
        if (data)
            vexamem_Release(data);
        return fail(VEXA_ERROR(kErrNoMemory));
    }
    body->head = head;
    if (VEXA_PASS(result, head->queryError()))
        return fail(result);

    if (const std::uint32_t n = source->resourceCount()) {
        body->resources = new (std::nothrow)
            OwnArray(static_cast<std::uint16_t>(n), kPageListShift, true, disposeObject<Resource>);
        if (!body->resources)
            return fail(VEXA_ERROR(kErrNoMemory));
        if (VEXA_PASS(result, body->resources->pendingError()))
            return fail(result);
        for (std::uint32_t i = 0; i < n; ++i) {
            Resource* copied = nullptr;
            Resource* original = source->resourceAt(i);
            const Error made = original ? original->duplicate(copied) : VEXA_ERROR(kErrBadValue);
            // Stored before the result is examined, so a copy handed out beside an error is freed
            // with the array.
            if (copied) {
                (*body->resources)[i] = reinterpret_cast<ArraySlot>(copied);
                copied->setOwner(copy);
            }
            if (VEXA_PASS(result, made))
                return fail(result);
            if (!copied)
                return fail(VEXA_ERROR(kErrNoMemory));
            if (VEXA_PASS(result, copied->queryError()))
                return fail(result);
        }
    }

    if (const std::uint32_t n = source->entryCount()) {
        body->entries = new (std::nothrow)
            OwnArray(static_cast<std::uint16_t>(n), kPageListShift, true, ObjArea::disposeEntry);
        if (!body->entries)
            return fail(VEXA_ERROR(kErrNoMemory));
        if (VEXA_PASS(result, body->entries->pendingError()))
            return fail(result);
        for (std::uint32_t i = 0; i < n; ++i) {
            const ObjEntry* from = source->entryAt(i);
            if (!from || !from->area || !from->object) {
                // An incomplete entry is passed over without failing; its slot is not filled, and
                // the entries behind it keep their index.
                VEXA_DIAGNOSE();
                continue;
            }
            auto* area = static_cast<AreaMetaobj*>(from->area->clone());
            if (!area)
                return fail(VEXA_ERROR(kErrNoMemory));
            if (VEXA_PASS(result, area->queryError())) {
                delete area;
                return fail(result);
            }
            Resource* copied = nullptr;
            const Error made = from->object->duplicate(copied);
            auto* object = static_cast<PData*>(copied);
            if (isError(made) || !object) {
                delete area;
                delete copied;
                return fail(isError(made) ? VEXA_SITE(made) : VEXA_ERROR(kErrNoMemory));
            }
            VEXA_PASS(result, made);
            if (VEXA_PASS(result, object->queryError())) {
                delete area;
                delete object;
                return fail(result);
            }
            ObjEntry* entry = ObjArea::makeEntry(area, object);
            if (!entry) {
                delete area;
                delete object;
                return fail(VEXA_ERROR(kErrNoMemory));
            }
            (*body->entries)[i] = reinterpret_cast<ArraySlot>(entry);
            object->setOwner(copy);
            // The placement is computed anew from the copied area and object instead of being
            // taken over from the source.
            if (VEXA_PASS(result, computePlacement(*body, *entry)))
                return fail(result);
        }
    }

    if (source->resourceGroup) {
        body->resourceGroup = static_cast<NameMetaobj*>(source->resourceGroup->clone());
        if (!body->resourceGroup)
            return fail(VEXA_ERROR(kErrNoMemory));
    }
    out = copy;
    return result;
}

// --- listeners and the resource lookup ---

Error Page::setCallback(ExportNfy* listener, std::uint32_t kind, bool owns)
{
    PageBody* body = soundBody();
    if (!body) {
        VEXA_DIAGNOSE();
        // With owns set the page is answerable for the listener from the call on, so a refused one
        // is deleted, here and for an unknown kind below.
        if (owns)
            delete listener;
        return error_ ? error_ : VEXA_ERROR(kErrBadValue);
    }
    if (!listener)
        return VEXA_ERROR(kErrBadArgument);
    switch (kind) {
    case kPageAdded:
    case kPageLocate:
    case kPageObjectInserted:
    case kPageReferenceDropped:
        body->listenerOf(kind).replace(listener, owns);
        return 0;
    default:
        if (owns)
            delete listener;
        return 0;
    }
}

Error Page::tellListener(std::uint32_t kind, std::uint32_t event, void* data, bool owns) const
{
    ExportNfy* listener = body_ ? body_->listenerOf(kind).listener : nullptr;
    return listener ? VEXA_SITE(listener->notify(event, data, owns)) : 0;
}

Error Page::notify(std::uint32_t event, void* data, bool owns)
{
    if (event == kPageLocate) {
        locate(data, owns);
        return error_;
    }
    // Other events need nothing from the page; a block handed over is still released, or nobody
    // would do it.
    if (data && owns)
        vexamem_Release(data);
    return error_;
}

// The page's resources, then its owner (the document), then the listener.
Error Page::locate(void* data, bool owns)
{
    auto* request = static_cast<NotifyNameRequest*>(data);
    if (!request || !request->name) {
        VEXA_DIAGNOSE();
        if (request && owns)
            vexamem_Release(request);
        return VEXA_ERROR(kErrBadArgument);
    }
    // Releases the request when this method ends the search itself. It must not run once the
    // request has been passed on with owns, since the receiver then has that duty.
    const auto done = [&](Error e) {
        if (owns)
            vexamem_Release(request);
        return e;
    };
    if (!soundBody())
        return done(error_ ? error_ : VEXA_ERROR(kErrBadValue));
    std::uint32_t count = 0;
    Error e = queryNumResources(count);
    if (isError(e))
        return done(e);
    for (std::uint32_t i = 0; i < count; ++i) {
        Resource* resource = body_->resourceAt(i);
        NLStr name;
        // A queryName that answers any code, even a warning, passes the resource over rather than
        // ending the search.
        if (!resource || resource->queryName(name))
            continue;
        if (!(name == *request->name))
            continue;
        // The asker gets a clone of its own, so the page keeps its resource whatever becomes of
        // the answer.
        Resource* copy = resource->clone();
        if (!copy)
            return done(VEXA_ERROR(kErrNoMemory));
        if (Error bad = copy->queryError()) {
            delete copy;
            return done(VEXA_SITE(bad));
        }
        // Without an output slot the request only asks whether the name is known, and the clone
        // has no taker.
        if (request->outputSlot)
            *request->outputSlot = copy;
        else
            delete copy;
        return done(0);
    }
    // With an owner the listener is not asked, even when the owner finds nothing.
    if (ExportNfy* owner = queryOwner())
        return VEXA_SITE(owner->notify(kPageLocate, request, owns));
    if (ExportNfy* listener = body_->locate.listener)
        return VEXA_SITE(listener->notify(kPageLocate, request, owns));
    // Nothing found is answered with 0 and an untouched output slot, so the asker has to look at
    // the slot and not at the code.
    return done(0);
}

// --- name, data, size ---

Error PagePars::setName(Page& page, const NLStr& name)
{
    PageBody* body = page.soundBody();
    PageMetaobj* head = body ? body->page() : nullptr;
    if (!head) {
        VEXA_DIAGNOSE();
        return page.error_ ? page.error_ : VEXA_ERROR(kErrBadValue);
    }
    // The head sits in the shared body, so the clones carry the new name too.
    return VEXA_SITE(head->setName(name));
}

Error Page::queryName(Str& out) const
{
    const PageMetaobj* meta = soundBody() ? head() : nullptr;
    if (!meta) {
        VEXA_DIAGNOSE();
        out.assign("", 0);
        return error_ ? error_ : VEXA_ERROR(kErrBadValue);
    }
    // A target that is an NLStr gets the name converted to its code page; the conversion runs on a
    // copy, which keeps the page's own name as it is. A plain Str takes the name unconverted.
    if (auto* coded = dynamic_cast<NLStr*>(&out)) {
        NLStr name(meta->name());
        if (name.codePage() != coded->codePage()) {
            if (Error e = name.convertTo(coded->codePage()))
                return VEXA_SITE(e);
        }
        *coded = name;
        return VEXA_SITE(coded->pendingError());
    }
    out = meta->name();
    return VEXA_SITE(out.pendingError());
}

Error PagePars::setData(Page& page, void* data, std::uint32_t length, bool adopt)
{
    PageBody* body = page.soundBody();
    PageMetaobj* head = body ? body->page() : nullptr;
    if (!head) {
        VEXA_DIAGNOSE();
        // Adoption holds for a refused call as well, so the block is released and not left to the
        // caller.
        if (adopt && data)
            vexamem_Release(data);
        return page.error_ ? page.error_ : VEXA_ERROR(kErrBadValue);
    }
    // Without adoption the head gets a copy, so the caller may free its block after the call.
    if (!adopt && data && length > 0) {
        Error e = 0;
        void* copy = copyPageBlock(data, length, e);
        if (!copy)
            return e ? VEXA_SITE(e) : VEXA_ERROR(kErrNoMemory);
        head->setData(copy, length);
        return 0;
    }
    head->setData(data, length);
    return 0;
}

Error PagePars::getData(const Page& page, void*& data, std::uint32_t& length)
{
    data = nullptr;
    length = 0;
    const PageMetaobj* head = page.soundBody() ? page.head() : nullptr;
    if (!head) {
        VEXA_DIAGNOSE();
        return page.error_ ? page.error_ : VEXA_ERROR(kErrBadValue);
    }
    void* held = nullptr;
    std::uint32_t n = 0;
    head->queryData(held, n);
    if (n == 0 || !held)
        return 0;
    Error e = 0;
    void* copy = copyPageBlock(held, n, e);
    if (!copy)
        return e ? VEXA_SITE(e) : VEXA_ERROR(kErrNoMemory);
    data = copy;
    length = n;
    return 0;
}

void Page::setMixOption(std::uint32_t option)
{
    PageMetaobj* meta = soundBody() ? body_->page() : nullptr;
    if (PageRecord* record = meta ? meta->editPage() : nullptr)
        record->attribute = option;
}

std::uint32_t Page::queryMixOption() const
{
    const PageMetaobj* meta = soundBody() ? head() : nullptr;
    return meta ? meta->page().attribute : 0;
}

void Page::querySize(std::int32_t& width, std::int32_t& height) const
{
    const PageMetaobj* meta = soundBody() ? head() : nullptr;
    width = meta ? meta->page().width : 0;
    height = meta ? meta->page().height : 0;
}

void Page::queryXResolution(Resolution& out) const
{
    const PageMetaobj* meta = soundBody() ? head() : nullptr;
    // A page in error reads as resolution 0, just as its size reads as 0 by 0.
    out = meta ? meta->page().xResolution : Resolution(0.0, kUnitInch);
}

void Page::queryYResolution(Resolution& out) const
{
    const PageMetaobj* meta = soundBody() ? head() : nullptr;
    out = meta ? meta->page().yResolution : Resolution(0.0, kUnitInch);
}

Error PagePars::setExtents(Page& page, std::int32_t unit, const Ration& width, const Ration& height)
{
    PageMetaobj* head = page.soundBody() ? page.body_->page() : nullptr;
    if (!head) {
        VEXA_DIAGNOSE();
        return page.error_ ? page.error_ : VEXA_ERROR(kErrBadValue);
    }
    if (width.denominator() == 0 || height.denominator() == 0)
        return VEXA_ERROR(kErrBadArgument);
    const PageRecord& record = head->page();
    const std::int32_t w = PageUnits::from(width, unit, record.xResolution);
    const std::int32_t h = PageUnits::from(height, unit, record.yResolution);
    PageRecord* writable = head->editPage();
    // Both sizes are checked before either is written, so a refused call changes nothing. As from
    // rounds up, a tiny positive width still gives 1 and passes.
    if (w == 0 || h == 0 || !writable)
        return VEXA_ERROR(kErrBadArgument);
    writable->width = w;
    writable->height = h;
    return 0;
}

Error Page::queryExtents(std::int32_t unit, Ration& width, Ration& height) const
{
    // Set first, so a failing call leaves the caller 0 over 1, a value that can still be divided
    // out.
    width = Ration(0, 1);
    height = Ration(0, 1);
    const PageMetaobj* meta = soundBody() ? head() : nullptr;
    if (!meta) {
        VEXA_DIAGNOSE();
        return error_ ? error_ : VEXA_ERROR(kErrBadValue);
    }
    const PageRecord& record = meta->page();
    width = PageUnits::to(record.width, unit, record.xResolution);
    height = PageUnits::to(record.height, unit, record.yResolution);
    return 0;
}

// --- aggregate queries ---

Error Page::queryMaxBitsPerPixel(std::uint16_t& bits) const
{
    bits = 1;
    std::uint32_t count = 0;
    Error e = queryNumPresObj(count);
    // A page read only in part is judged by the objects it has, and the warning is dropped.
    if (codeOf(e) == kErrIncomplete && !isError(e))
        e = 0;
    if (isError(e))
        return VEXA_SITE(e);
    for (std::uint32_t i = 0; i < count; ++i) {
        const ObjEntry* entry = body_->entryAt(i);
        if (entry && entry->object && entry->object->queryBitsPerPixel() > bits)
            bits = entry->object->queryBitsPerPixel();
    }
    return e;
}

std::uint32_t Page::queryMaxColorSpace() const
{
    std::uint32_t count = 0;
    if (isError(queryNumPresObj(count)))
        return 0;
    // Compared as plain numbers; a page without objects, like a count that failed, gives 0.
    std::uint32_t space = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const ObjEntry* entry = body_->entryAt(i);
        if (entry && entry->object && entry->object->queryColorSpace() > space)
            space = entry->object->queryColorSpace();
    }
    return space;
}

Error Page::queryByteSize(std::uint32_t& bytes) const
{
    bytes = 0;
    std::uint32_t objects = 0, resources = 0;
    Error result = queryNumPresObj(objects);
    if (isError(result))
        return VEXA_SITE(result);
    for (std::uint32_t i = 0; i < objects; ++i) {
        const ObjEntry* entry = body_->entryAt(i);
        std::uint32_t n = 0;
        if (!entry || !entry->object)
            continue;
        if (VEXA_PASS(result, entry->object->queryByteSize(n)))
            return result;
        // Added up in place, so after a failure midway bytes holds the sum of the objects before
        // it and is of use only with a good answer.
        bytes += n;
    }
    if (VEXA_PASS(result, queryNumResources(resources)))
        return result;
    for (std::uint32_t i = 0; i < resources; ++i) {
        const Resource* resource = body_->resourceAt(i);
        std::uint32_t n = 0;
        if (!resource)
            continue;
        if (VEXA_PASS(result, resource->queryByteSize(n)))
            return result;
        bytes += n;
    }
    return result;
}

Error Page::createMOSource(std::uint32_t option, MOPipe*& pipe)
{
    pipe = nullptr;
    PageBody* body = soundBody();
    if (!body)
        return error_ ? error_ : VEXA_ERROR(kErrBadValue);
    // What parsing on demand could not read is left out, with warning 12.
    std::uint32_t resources = 0, objects = 0;
    Error chain = 0;
    // The two counts are not used; the calls make the page read on, so that the lists below are
    // taken from what parsing yielded.
    if (VEXA_PASS(chain, queryNumResources(resources)) || VEXA_PASS(chain, queryNumPresObj(objects)))
        return chain;
    Metaobj* head = body->head ? body->head->clone() : nullptr;
    if (!head)
        return VEXA_ERROR(kErrNoMemory);
    if (Error e = head->queryError(); isError(e)) {
        delete head;
        return VEXA_SITE(e);
    }
    // These lists carry the body's own pointers, while head and resource group are clones.
    std::vector<Resource*> resourceList;
    std::vector<ObjEntry*> entryList;
    for (std::uint32_t i = 0; i < body->resourceCount(); ++i)
        resourceList.push_back(body->resourceAt(i));
    for (std::uint32_t i = 0; i < body->entryCount(); ++i)
        entryList.push_back(body->entryAt(i));
    Metaobj* group = nullptr;
    if (body->resourceGroup) {
        group = body->resourceGroup->clone();
        if (!group || isError(group->queryError())) {
            const Error e = group ? VEXA_SITE(group->queryError()) : VEXA_ERROR(kErrNoMemory);
            delete group;
            delete head;
            return e;
        }
    }
    auto* made = new PgMOSrc(head, std::move(resourceList), std::move(entryList), group, option);
    if (!made)
        return VEXA_ERROR(kErrNoMemory);
    if (Error e = made->pendingError(); isError(e)) {
        delete made;
        return VEXA_SITE(e);
    }
    pipe = made;
    // chain can still hold a warning from the counting, so a pipe may come with a code that is not
    // 0.
    return chain;
}

} // namespace vexa
