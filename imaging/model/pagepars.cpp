// imaging/model/pagepars.cpp — a page's content: read from its parser on
// first demand, and its lists of resources and placed presentation objects.

#include "imaging/foundation/str.h"
#include "imaging/model/mopipe.h"
#include "imaging/model/page.h"
#include "imaging/model/pagebody.h"

#include <algorithm>
#include <new>

#undef VEXA_UNIT
// Reads a page on demand as a state machine over its parser and keeps what it finds in two lists
// of the page's body, resources and placed entries. The counting calls run parse, so access by
// index, search and insertion first bring the page to its end or to the step that fails.
// body.state names the step that reads next and has to agree with the parser's position, so it is
// set before a listener is told. Listed objects and resources have the page as owner; removal
// clears that and leaves them to the caller. Areas built here hold sizes in 1440ths of an inch but
// origins in the page's resolution, and the entry's map is derived from them.
#define VEXA_UNIT "pagepars"

namespace vexa {

namespace {

bool isPresentation(std::uint32_t code) { return (code & kPresentationBit) != 0; }

Error unexpectedMetaobj(Error sofar, int line) { return makeError(kErrUnexpectedMetaobj, VEXA_UNIT, line, 0, sofar); }

// A null metaobject counts as type 0, so the callers' switches and comparisons treat it as
// something unexpected without a null test of their own.
std::uint32_t typeOf(const Metaobj* m) { return m ? m->queryType() : 0; }

// A list of the page: one slot at first, a slot more whenever it is full.
Error appendTo(OwnArray*& list, OwnArray::Disposer dispose, ArraySlot element)
{
    if (!list) {
        list = new (std::nothrow) OwnArray(1, kPageListShift, true, dispose);
        if (!list)
            return VEXA_ERROR(kErrNoMemory);
        if (Error e = list->pendingError()) {
            delete list;
            // Back to null, so that the next call tries to make the list again instead of using a
            // deleted one.
            list = nullptr;
            return VEXA_SITE(e);
        }
    }
    // If the insert fails, the element is still the caller's to destroy.
    return VEXA_SITE(list->insert(list->count(), element));
}

Error insertInto(OwnArray*& list, OwnArray::Disposer dispose, std::uint32_t index, ArraySlot element)
{
    // Without a list the index is not looked at. Callers have compared it with the count
    // beforehand.
    if (!list)
        return appendTo(list, dispose, element);
    return VEXA_SITE(list->insert(index, element));
}

// Operations that only need what has been parsed go on after warning 12.
Error dropIncomplete(Error e) { return !isError(e) && codeOf(e) == kErrIncomplete ? 0 : e; }

// Run before makeArea, whose conversion of a Ration to a fraction is the unchecked one.
bool anyZeroDenominator(std::initializer_list<const Ration*> values)
{
    for (const Ration* r : values) {
        if (r->denominator() == 0)
            return true;
    }
    return false;
}

NotifyPair pairOf(const void* first, const void* second)
{
    return NotifyPair{reinterpret_cast<std::uintptr_t>(first), reinterpret_cast<std::uintptr_t>(second)};
}

} // namespace

// --- the parse ---

Error Page::parse() const
{
    // Runs steps until the page is complete or one of them fails. The method is const, yet it
    // advances the parser and fills the shared body. A step that fails without changing the state
    // is tried again by the next call, from where the parser stands.
    if (!soundBody()) {
        VEXA_DIAGNOSE();
        return isError(error_) ? error_ : VEXA_ERROR(kErrBadValue);
    }
    // A page without a parser has nothing to read; its lists are what insertions made them.
    if (!body_->parser)
        return 0;
    Error result = 0;
    if (VEXA_PASS(result, body_->lock.request(BedSem::kNoLimit)))
        return result;
    // The state is tested while the lock is held, so a caller that waited for another's parse
    // finds the page complete and reads nothing twice. A step may leave the state as it was, as
    // readResource does after presentation data; progress then lies in the parser's position.
    while (body_->state != kPageComplete) {
        Error step;
        switch (body_->state) {
        case kPageHeadRead: step = PagePars::readHead(*this); break;
        case kPageInResources: step = PagePars::readResource(*this); break;
        case kPageSkipping: step = PagePars::skipNested(*this); break;
        case kPageAfterResources: step = PagePars::afterResources(*this); break;
        case kPageAreaPending: step = PagePars::readObject(*this); break;
        case kPageAfterObject: step = PagePars::afterObject(*this); break;
        default:
            // Only a page whose page metaobject could not be read is here,
            // and it is never handed out.
            step = VEXA_ERROR(kErrBadValue);
            break;
        }
        if (VEXA_PASS(result, step))
            break;
    }
    // A failed release is reported only if the parse itself had nothing to say, so the earlier
    // result is not hidden.
    if (Error released = body_->lock.release(); released && !result)
        result = VEXA_SITE(released);
    return result;
}

// After the page metaobject: a resource group, an area, or the page's end.
Error PagePars::readHead(const Page& page)
{
    PageBody& body = *page.body_;
    if (body.state != kPageHeadRead)
        VEXA_DIAGNOSE();
    Metaobj* next = nullptr;
    Error result = 0;
    if (VEXA_PASS(result, body.parser->getNext(next))) {
        delete next;
        return result;
    }
    switch (typeOf(next)) {
    case kMetaArea:
        if (auto* area = dynamic_cast<AreaMetaobj*>(next)) {
            // The area passes to the body and waits there for readObject to pair it with the next
            // presentation object.
            body.pendingArea = area;
            body.state = kPageAreaPending;
            return result;
        }
        break;
    case kMetaName:
        if (auto* group = dynamic_cast<NameMetaobj*>(next)) {
            // The body owns one group, so an earlier one is freed before its pointer is replaced.
            delete body.resourceGroup;
            body.resourceGroup = group;
            body.state = kPageInResources;
            return result;
        }
        break;
    case kMetaEndDocument:
        // The page ends straight after its head: it is complete, with no resources or objects
        // read.
        delete next;
        body.state = kPageComplete;
        return result;
    default:
        break;
    }
    delete next;
    // Marked complete before the error is returned, so a later parse does not read on from a place
    // where the page's structure is already lost.
    body.state = kPageComplete;
    return unexpectedMetaobj(result, __LINE__);
}

// Inside the page's resource group: pages used as resources (their content
// is theirs to read, so this page's pipe skips it) and presentation data.
Error PagePars::readResource(const Page& page)
{
    PageBody& body = *page.body_;
    auto* self = const_cast<Page*>(&page);
    if (body.state != kPageInResources)
        VEXA_DIAGNOSE();
    Error result = 0;
    std::uint32_t code = 0;
    // nextType moves past the metaobject whose code it gives. That is why the branches below step
    // back by one before the metaobject is read in full.
    if (VEXA_PASS(result, body.parser->nextType(code)))
        return result;
    Resource* resource = nullptr;
    if (code == kMetaPage) {
        // The resource page gets a pipe with a position of its own. It can then read its content
        // whenever it is asked, while this page's parser goes on to skip the same stretch.
        MOPipe* pipe = body.parser->clone();
        if (!pipe)
            return VEXA_ERROR(kErrNoMemory);
        std::int32_t at = 0;
        // The step back is made on the clone, so the resource page starts at its own page
        // metaobject and this page's parser stays behind it.
        if (VEXA_PASS(result, pipe->pendingError()) || VEXA_PASS(result, pipe->seek(-1, kFromCurrent, at))) {
            delete pipe;
            return result;
        }
        auto* overlay = new Page(pipe);
        if (!overlay) {
            delete pipe;
            return VEXA_ERROR(kErrNoMemory);
        }
        // The new page holds the pipe by now, so a failure deletes the page alone.
        if (VEXA_PASS(result, overlay->queryError())) {
            delete overlay;
            return result;
        }
        resource = overlay;
    } else if (isPresentation(code)) {
        std::int32_t at = 0;
        Metaobj* next = nullptr;
        if (VEXA_PASS(result, body.parser->seek(-1, kFromCurrent, at)) ||
            VEXA_PASS(result, body.parser->getNext(next))) {
            delete next;
            return result;
        }
        auto* presentation = dynamic_cast<PresMetaobj*>(next);
        // Once made, the object has taken the metaobject over. Hence next is deleted when there is
        // no object, and only the object when it reports an error.
        PData* object = presentation ? presentation->createPData() : nullptr;
        if (!object) {
            delete next;
            return VEXA_ERROR(kErrNoMemory);
        }
        if (VEXA_PASS(result, object->queryError())) {
            delete object;
            return result;
        }
        resource = object;
    } else if (code == kMetaEndDocument) {
        // The end of the group, not of the page: areas may still follow.
        body.state = kPageAfterResources;
        return result;
    } else {
        body.state = kPageComplete;
        return unexpectedMetaobj(result, __LINE__);
    }
    if (VEXA_PASS(result, appendTo(body.resources, disposeObject<Resource>, reinterpret_cast<ArraySlot>(resource)))) {
        delete resource;
        return result;
    }
    // The owner is set after the list has accepted the resource, so a failed append leaves no
    // owner behind.
    resource->setOwner(self);
    // The resource is the page's now: the state says so before the listener
    // is told, whatever it answers.
    if (code == kMetaPage) {
        body.state = kPageSkipping;
        // Starts the count of open structures for skipNested at the resource page's own level.
        page.depth_ = 0;
    }
    NotifyPair told = pairOf(self, resource);
    // The listener gets a pointer to a local pair, which is good only during the call. Its answer
    // goes into the result but does not undo the insertion.
    VEXA_PASS(result, page.tellListener(kPageAdded, kPageAdded, &told, false));
    return result;
}

// Passes over a resource page's content, nested structures included.
Error PagePars::skipNested(const Page& page)
{
    PageBody& body = *page.body_;
    if (body.state != kPageSkipping)
        VEXA_DIAGNOSE();
    Error result = 0;
    while (body.state != kPageInResources) {
        std::uint32_t code = 0;
        if (VEXA_PASS(result, body.parser->nextType(code)))
            return result;
        // An end at depth 0 closes the resource page itself; deeper ones close a nested structure.
        // The codes open, end, end take the depth to 1, back to 0, and then return the state to
        // the resource group. As depth_ is a member, a skip that was interrupted goes on at the
        // same level.
        if (code == kMetaEndDocument) {
            if (page.depth_ == 0)
                body.state = kPageInResources;
            else
                --page.depth_;
        } else if (code & kOpensStructure) {
            ++page.depth_;
        } else if (code == kMetaEnd || code == 0) {
            // The stream ends inside the resource page: the page keeps what
            // it read. A pipe that gives nothing at all ends it too.
            body.state = kPageComplete;
            return unexpectedMetaobj(result, __LINE__);
        }
    }
    return result;
}

namespace {

// After the resource group or a presentation object: another area, or the
// page's end.
Error areaOrEnd(PageBody& body)
{
    Metaobj* next = nullptr;
    Error result = 0;
    if (VEXA_PASS(result, body.parser->getNext(next))) {
        delete next;
        return result;
    }
    if (typeOf(next) == kMetaArea) {
        if (auto* area = dynamic_cast<AreaMetaobj*>(next)) {
            // Frees an area that is still waiting before the new one takes its place.
            delete body.pendingArea;
            body.pendingArea = area;
            body.state = kPageAreaPending;
            return result;
        }
    }
    // The type is read before next is deleted. End and unexpected metaobject both complete the
    // page, but only the second is reported as an error.
    const bool end = typeOf(next) == kMetaEndDocument;
    delete next;
    body.state = kPageComplete;
    return end ? result : unexpectedMetaobj(result, __LINE__);
}

} // namespace

Error PagePars::afterResources(const Page& page)
{
    if (page.body_->state != kPageAfterResources)
        VEXA_DIAGNOSE();
    return VEXA_SITE(areaOrEnd(*page.body_));
}

Error PagePars::afterObject(const Page& page)
{
    if (page.body_->state != kPageAfterObject)
        VEXA_DIAGNOSE();
    return VEXA_SITE(areaOrEnd(*page.body_));
}

// An area waits for its object.
Error PagePars::readObject(const Page& page)
{
    PageBody& body = *page.body_;
    auto* self = const_cast<Page*>(&page);
    if (body.state != kPageAreaPending || !body.pendingArea)
        VEXA_DIAGNOSE();
    Metaobj* next = nullptr;
    Error result = 0;
    if (VEXA_PASS(result, body.parser->getNext(next))) {
        delete next;
        return result;
    }
    const std::uint32_t code = typeOf(next);
    if (code == kMetaArea && dynamic_cast<AreaMetaobj*>(next)) {
        // A second area before any object: the first is dropped.
        delete body.pendingArea;
        body.pendingArea = static_cast<AreaMetaobj*>(next);
        // The state stays as it is, so parse calls this step again and the newer area waits for an
        // object.
        return result;
    }
    if (code == kMetaEndDocument) {
        delete next;
        // An area that got no object before the end paints nothing and is dropped without an
        // error.
        delete body.pendingArea;
        body.pendingArea = nullptr;
        body.state = kPageComplete;
        return result;
    }
    auto* presentation = isPresentation(code) ? dynamic_cast<PresMetaobj*>(next) : nullptr;
    if (!presentation || !body.pendingArea) {
        delete next;
        body.state = kPageComplete;
        return unexpectedMetaobj(result, __LINE__);
    }
    // On a failure the area stays pending: a later parse goes on from here.
    PData* object = presentation->createPData();
    if (!object) {
        delete next;
        return VEXA_ERROR(kErrNoMemory);
    }
    // The object owns its metaobject here, so deleting the object frees both.
    if (VEXA_PASS(result, object->queryError())) {
        delete object;
        return result;
    }
    ObjEntry* entry = ObjArea::makeEntry(body.pendingArea, object);
    if (!entry) {
        delete object;
        return VEXA_ERROR(kErrNoMemory);
    }
    // The entry owns the area from here on. Left in the body, the area could be deleted a second
    // time when the next one arrives.
    body.pendingArea = nullptr;
    // The map is worked out before the entry joins the list, so whoever finds it there finds it
    // placed.
    VEXA_PASS(result, Page::computePlacement(body, *entry));
    if (VEXA_PASS(result, appendTo(body.entries, ObjArea::disposeEntry, reinterpret_cast<ArraySlot>(entry)))) {
        // The area goes with the entry; the state stays, so a later parse
        // reads on with no area waiting.
        ObjArea::disposeEntry(reinterpret_cast<ArraySlot>(entry));
        body.state = kPageAfterObject;
        return result;
    }
    object->setOwner(self);
    // Set before the listener is told: the object has been consumed, and if the listener fails, a
    // later parse must go on behind it.
    body.state = kPageAfterObject;
    NotifyPair told = pairOf(self, object);
    VEXA_PASS(result, page.tellListener(kPageAdded, kPageAdded, &told, false));
    return result;
}

// --- counting and access ---

Error Page::countAfterParse(std::uint32_t& count, bool resources, int line) const
{
    // Shared by both counts. A parse that ends with a warning still gives a count, while an error
    // other than the unknown format leaves it at 0 even if part of the page was read. line comes
    // from the calling method, so the error names that place.
    count = 0;
    const Error parsed = parse();
    // Tested before the results are sorted out, because the count below is read from the body.
    if (!body_)
        return parsed;
    Error result = 0;
    if (parsed && !isError(parsed)) {
        result = vexamem_CreateError(kVexaSeverityWarning, 0, 0, parsed, line, VEXA_UNIT);
    } else if (codeOf(parsed) == kErrUnknownFormat) {
        // The parser did not recognise what follows: the page is what was read.
        result = vexamem_CreateError(kVexaSeverityWarning, kErrIncomplete, 0, parsed, line, VEXA_UNIT);
    } else if (parsed) {
        return vexamem_CreateError(kVexaSeverityError, 0, 0, parsed, line, VEXA_UNIT);
    }
    count = resources ? body_->resourceCount() : body_->entryCount();
    return result;
}

Error Page::queryNumPresObj(std::uint32_t& count) const { return countAfterParse(count, false, __LINE__); }

Error Page::queryNumResources(std::uint32_t& count) const { return countAfterParse(count, true, __LINE__); }

Error Page::queryObjEntry(std::uint32_t index, ObjEntry*& entry) const
{
    // Asking for one entry parses the whole page first, whatever the index. The entry stays the
    // page's property, and the pointer is good until the entry is removed.
    entry = nullptr;
    std::uint32_t count = 0;
    Error result = dropIncomplete(queryNumPresObj(count));
    if (isError(result))
        return VEXA_SITE(result);
    // The index error is chained to what the count reported, so a warning from the parse is not
    // lost.
    if (index >= count)
        return makeError(kErrIndexBeyondCount, VEXA_UNIT, __LINE__, 0, result);
    entry = body_->entryAt(index);
    return result;
}

Error Page::queryPresObj(std::uint32_t index, PData*& object) const
{
    object = nullptr;
    ObjEntry* entry = nullptr;
    const Error e = queryObjEntry(index, entry);
    if (entry)
        object = entry->object;
    return e ? VEXA_SITE(e) : 0;
}

Error Page::queryResource(std::uint32_t index, Resource*& resource) const
{
    resource = nullptr;
    std::uint32_t count = 0;
    Error result = dropIncomplete(queryNumResources(count));
    if (isError(result))
        return VEXA_SITE(result);
    if (index >= count)
        return makeError(kErrIndexBeyondCount, VEXA_UNIT, __LINE__, 0, result);
    resource = body_->resourceAt(index);
    return result;
}

Error Page::indexOfObj(const PData* object, std::uint16_t& index) const
{
    // The index is 0 on failure as well, and 0 is also a valid place, so callers have to look at
    // the returned error. The search compares addresses, not contents.
    index = 0;
    if (!object)
        return VEXA_ERROR(kErrBadArgument);
    std::uint32_t count = 0;
    Error result = dropIncomplete(queryNumPresObj(count));
    if (isError(result))
        return VEXA_SITE(result);
    for (std::uint32_t i = 0; i < count; ++i) {
        const ObjEntry* entry = body_->entryAt(i);
        if (entry && entry->object == object) {
            index = static_cast<std::uint16_t>(i);
            return result;
        }
    }
    return VEXA_ERROR(kErrNotHeld);
}

Error Page::indexOfResource(const Resource* resource, std::uint16_t& index) const
{
    index = 0;
    if (!resource)
        return VEXA_ERROR(kErrBadArgument);
    std::uint32_t count = 0;
    Error result = dropIncomplete(queryNumResources(count));
    if (isError(result))
        return VEXA_SITE(result);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (body_->resourceAt(i) == resource) {
            index = static_cast<std::uint16_t>(i);
            return result;
        }
    }
    return VEXA_ERROR(kErrNotHeld);
}

void Page::queryObjAreaInfo(std::uint32_t index, Map& map) const
{
    // Does not start a parse: it sees the entries read so far, and an index that would exist after
    // a full parse can still miss here. A miss gives the default map.
    const ObjEntry* entry = body_ && index < body_->entryCount() ? body_->entryAt(index) : nullptr;
    if (!entry) {
        VEXA_DIAGNOSE();
        map = Map();
        return;
    }
    map = entry->entryMap;
}

Error Page::queryObjArea(std::uint32_t index, Map& map) const
{
    ObjEntry* entry = body_ && index < body_->entryCount() ? body_->entryAt(index) : nullptr;
    if (!entry) {
        VEXA_DIAGNOSE();
        map = Map();
        return VEXA_ERROR(kErrIndexBeyondCount);
    }
    // Where queryObjAreaInfo hands out the stored entryMap, this one has ObjArea::apply fill in
    // the map and can report a failure.
    return VEXA_SITE(ObjArea::apply(*entry, map));
}

// --- changes ---

// A page that held itself, a clone of itself or a page holding it would
// destroy itself with its own body, and look itself up without end.
bool Page::wouldHoldItself(const Resource& resource) const
{
    // A resource that is not a page ends the question here with no.
    auto* other = dynamic_cast<const Page*>(&resource);
    if (!other)
        return false;
    for (const Page* holder = this; holder;) {
        // Climbs from this page through its owners. If A holds B and A is offered to B, the walk
        // passes B and meets A as its owner. Comparing bodies as well catches a clone, which is
        // another Page over the same body. The walk ends at an owner that is null or not a page.
        if (holder == other || holder->body_ == other->body_)
            return true;
        holder = dynamic_cast<const Page*>(holder->queryOwner());
    }
    return false;
}

Error Page::insertResource(std::uint32_t index, Resource* resource)
{
    if (!soundBody()) {
        VEXA_DIAGNOSE();
        return error_ ? error_ : VEXA_ERROR(kErrBadValue);
    }
    if (!resource)
        return VEXA_ERROR(kErrBadArgument);
    // One owner at a time, since the list's disposer would otherwise delete the resource twice. A
    // refusal in this method leaves the resource with the caller, unlike most refusals in
    // insertPresObj.
    if (resource->queryOwner())
        return VEXA_ERROR(kErrAlreadyHeld);
    if (wouldHoldItself(*resource))
        return VEXA_ERROR(kErrBadArgument);
    std::uint32_t count = 0;
    Error result = dropIncomplete(queryNumResources(count));
    if (isError(result))
        return VEXA_SITE(result);
    // An index equal to the count is allowed and appends.
    if (index > count)
        return VEXA_ERROR(kErrIndexBeyondCount);
    if (VEXA_PASS(result,
                  insertInto(body_->resources, disposeObject<Resource>, index, reinterpret_cast<ArraySlot>(resource))))
        return result;
    resource->setOwner(this);
    NotifyPair told = pairOf(this, resource);
    // The resource is already in the page here. A listener's failure is reported, yet the page
    // keeps the resource and the caller must not delete it.
    VEXA_PASS(result, tellListener(kPageAdded, kPageAdded, &told, false));
    return result;
}

Error Page::insertPresObj(std::uint32_t index, PData* object, const Ration& originX, const Ration& originY,
                          const Ration& width, const Ration& height, const Ration& offsetX, const Ration& offsetY,
                          std::int32_t unit, std::uint32_t mapping, std::uint32_t mix)
{
    if (!object)
        return VEXA_ERROR(kErrBadArgument);
    // Tested before the page takes charge of the object: one that another holder owns must not be
    // destroyed by a refusal here.
    if (object->queryOwner())
        return VEXA_ERROR(kErrAlreadyHeld);
    // From here on the page answers for the object: a refusal destroys it.
    const auto refuse = [&](Error e) {
        delete object;
        return e;
    };
    if (!soundBody()) {
        VEXA_DIAGNOSE();
        return refuse(error_ ? error_ : VEXA_ERROR(kErrBadValue));
    }
    if (anyZeroDenominator({&originX, &originY, &width, &height, &offsetX, &offsetY}))
        return refuse(VEXA_ERROR(kErrBadArgument));
    std::uint32_t count = 0;
    Error result = dropIncomplete(queryNumPresObj(count));
    if (isError(result))
        return refuse(VEXA_SITE(result));
    if (index > count)
        return refuse(VEXA_ERROR(kErrIndexBeyondCount));
    AreaMetaobj* area = nullptr;
    // makeArea takes mix before mapping, the reverse of this method's parameters. Both are the
    // same integer type, so the compiler would not notice them exchanged.
    if (VEXA_PASS(result, PagePars::makeArea(*this, originX, originY, width, height, offsetX, offsetY, unit, mix,
                                             mapping, area))) {
        // makeArea can hand back an area along with an error, so it has to be freed here.
        delete area;
        return refuse(result);
    }
    ObjEntry* entry = ObjArea::makeEntry(area, object);
    if (!entry) {
        delete area;
        return refuse(VEXA_ERROR(kErrNoMemory));
    }
    VEXA_PASS(result, computePlacement(*body_, *entry));
    if (VEXA_PASS(result, insertInto(body_->entries, ObjArea::disposeEntry, index, reinterpret_cast<ArraySlot>(entry)))) {
        // The entry holds both area and object by now, and disposing of it destroys both. Calling
        // refuse as well would delete the object twice.
        ObjArea::disposeEntry(reinterpret_cast<ArraySlot>(entry));
        return result;
    }
    object->setOwner(this);
    NotifyPair told = pairOf(this, object);
    VEXA_PASS(result, tellListener(kPageObjectInserted, kPageObjectInserted, &told, false));
    return result;
}

Error PagePars::makeArea(const Page& page, const Ration& originX, const Ration& originY, const Ration& width,
                         const Ration& height, const Ration& offsetX, const Ration& offsetY, std::int32_t unit,
                         std::uint32_t mix, std::uint32_t mapping, AreaMetaobj*& area)
{
    area = nullptr;
    const Resolution rx = page.queryXResolution(), ry = page.queryYResolution();
    // Sizes and offsets are area units of 1440 per inch.
    const auto areaUnits = [unit](const Ration& value) {
        const double fraction = Float::fromRationUnchecked(value).value();
        // Pixel values are taken as area units as they are; other units are scaled to 1440 per
        // inch. A width of 17/2 inch gives 8.5 * 1440 = 12240. Fractions are rounded up, so 1/1000
        // inch, or 1.44 units, becomes 2 and a small size does not vanish.
        return Float(unit == kUnitPixel ? fraction : fraction * kTwips.convert(unit).value()).ceil();
    };
    AreaValues values;
    values.xResolution = values.yResolution = kTwips;
    // The origin is a place on the page and is therefore stored in the page's resolution, not in
    // twips like the sizes. queryPresObjArea reads it back the same way, so both must change
    // together.
    values.originX = PageUnits::from(originX, unit, rx);
    values.originY = PageUnits::from(originY, unit, ry);
    values.width = areaUnits(width);
    values.height = areaUnits(height);
    values.contentX = areaUnits(offsetX);
    values.contentY = areaUnits(offsetY);
    values.orientation = 0;
    values.mix = mix;
    values.mapping = mapping;
    values.sizeKnown = 1;
    area = new AreaMetaobj(values);
    if (!area)
        return VEXA_ERROR(kErrNoMemory);
    // On an error the area is still handed out, and the caller has to delete it.
    return VEXA_SITE(area->queryError());
}

Error Page::computePlacement(const PageBody& body, ObjEntry& entry)
{
    const PageMetaobj* head = body.page();
    // Without an area or a page metaobject the entry's map is left as it was and no error results.
    // Callers therefore start with a default map where an old one could remain.
    if (!entry.area || !head) {
        VEXA_DIAGNOSE();
        return 0;
    }
    Resolution areaX, areaY;
    ObjArea::queryPageXResolution(entry, areaX);
    ObjArea::queryPageYResolution(entry, areaY);
    const AreaValues& a = entry.area->values();
    // Takes area pixels to page pixels: the area's origin gives the offset, and the resolutions of
    // area and page give the scale.
    entry.entryMap.setFromResolutions(a.originX, a.originY, areaX, areaY, head->page().xResolution,
                                      head->page().yResolution);
    return 0;
}

Error PagePars::setPresObjArea(Page& page, std::uint32_t index, const Ration& originX, const Ration& originY,
                               const Ration& width, const Ration& height, const Ration& offsetX,
                               const Ration& offsetY, std::int32_t unit, std::uint32_t mapping, std::uint32_t mix)
{
    if (anyZeroDenominator({&originX, &originY, &width, &height, &offsetX, &offsetY}))
        return VEXA_ERROR(kErrBadArgument);
    ObjEntry* entry = nullptr;
    Error result = page.queryObjEntry(index, entry);
    if (isError(result) || !entry)
        return result ? VEXA_SITE(result) : VEXA_ERROR(kErrIndexBeyondCount);
    AreaMetaobj* area = nullptr;
    // The new area is complete before the old one is touched, so a failure leaves the entry with
    // its former area and map.
    if (VEXA_PASS(result, makeArea(page, originX, originY, width, height, offsetX, offsetY, unit, mix, mapping, area))) {
        delete area;
        return result;
    }
    delete entry->area;
    entry->area = area;
    // Cleared first, because computePlacement may return without setting it and the old placement
    // does not fit the new area.
    entry->entryMap = Map();
    VEXA_PASS(result, Page::computePlacement(*page.body_, *entry));
    return result;
}

Error Page::queryPresObjArea(std::uint32_t index, std::int32_t unit, Ration& originX, Ration& originY, Ration& width,
                             Ration& height, Ration& offsetX, Ration& offsetY, std::uint32_t& mapping) const
{
    ObjEntry* entry = nullptr;
    Error result = queryObjEntry(index, entry);
    if (isError(result) || !entry)
        return result ? VEXA_SITE(result) : VEXA_ERROR(kErrIndexBeyondCount);
    std::int32_t w = 0, h = 0;
    ObjArea::querySize(*entry, w, h);
    Resolution areaX, areaY;
    ObjArea::queryPageXResolution(*entry, areaX);
    ObjArea::queryPageYResolution(*entry, areaY);
    // Sizes are converted with the area's resolutions and the origin below with the page's, the
    // counterpart of how makeArea stores them. Sizes that were rounded up there come back as
    // rounded.
    width = PageUnits::to(w, unit, areaX);
    height = PageUnits::to(h, unit, areaY);
    if (VEXA_PASS(result, ObjArea::queryOffsetIn(*entry, unit, offsetX, offsetY)))
        return result;
    const AreaValues& a = entry->area->values();
    originX = PageUnits::to(a.originX, unit, queryXResolution());
    originY = PageUnits::to(a.originY, unit, queryYResolution());
    mapping = a.mapping;
    return result;
}

Error Page::removeObj(PData* object)
{
    std::uint16_t index = 0;
    Error result = indexOfObj(object, index);
    if (isError(result))
        return VEXA_SITE(result);
    ObjEntry* entry = body_->entryAt(index);
    // The entry is used again below, so taking it out of the list must not dispose of it.
    if (VEXA_PASS(result, body_->entries->remove(index)))
        return result;
    object->setOwner(nullptr);
    // disposeEntry destroys an object that is still in the entry. Detached first, the object
    // survives for the caller, who now owns it, and only the area and the entry go.
    entry->object = nullptr;
    ObjArea::disposeEntry(reinterpret_cast<ArraySlot>(entry));
    return result;
}

Error Page::removePresObjAt(std::uint32_t index, PData*& object)
{
    object = nullptr;
    PData* found = nullptr;
    Error result = queryPresObj(index, found);
    if (isError(result))
        return VEXA_SITE(result);
    if (VEXA_PASS(result, removeObj(found)))
        return result;
    // Handed out after the removal has succeeded; on failure the caller gets null and the page
    // still owns the object.
    object = found;
    return result;
}

Error Page::removeResource(Resource* resource)
{
    std::uint16_t index = 0;
    Error result = indexOfResource(resource, index);
    if (isError(result))
        return VEXA_SITE(result);
    if (VEXA_PASS(result, body_->resources->remove(index)))
        return result;
    // The page has let go of the resource without deleting it. Without this step a later
    // insertResource would refuse it as already held.
    resource->setOwner(nullptr);
    return result;
}

Error Page::removeResourceAt(std::uint32_t index, Resource*& resource)
{
    resource = nullptr;
    Resource* found = nullptr;
    Error result = queryResource(index, found);
    if (isError(result))
        return VEXA_SITE(result);
    // queryResource has parsed the page and checked the index, so the list exists and has this
    // slot.
    if (VEXA_PASS(result, body_->resources->remove(index)))
        return result;
    found->setOwner(nullptr);
    resource = found;
    return result;
}

// Objects are turned with the page editing, not one by one.
Error PagePars::rotatePresObj(Page&, std::uint32_t, std::uint16_t) { return 0; }

// --- resolution summaries ---

Resolution Page::lastPositiveResolution(bool across) const
{
    // The answer for a page that has no usable resolution or cannot be counted: 1 per inch, which
    // keeps a divisor from being zero.
    Resolution result(1.0, kUnitInch);
    std::uint32_t count = 0;
    if (isError(queryNumPresObj(count)))
        return result;
    for (std::uint32_t i = 0; i < count; ++i) {
        const ObjEntry* entry = body_->entryAt(i);
        if (!entry || !entry->object)
            continue;
        const Resolution r = across ? entry->object->queryXResolution() : entry->object->queryYResolution();
        // Compared per inch, since objects may use different units, but returned in the object's
        // own unit. The loop does not stop at a hit, so the last positive value wins: 300, 0, 200
        // gives 200.
        if (r.convert(kUnitInch).value() > 0.0)
            result = r;
    }
    return result;
}

Resolution Page::queryPresObjXResolution() const { return lastPositiveResolution(true); }

Resolution Page::queryPresObjYResolution() const { return lastPositiveResolution(false); }

Resolution Page::largestResolution(bool across) const
{
    double largest = 0.0;
    std::uint32_t count = 0;
    if (!isError(queryNumPresObj(count)))
        for (std::uint32_t i = 0; i < count; ++i) {
            const ObjEntry* entry = body_->entryAt(i);
            if (!entry || !entry->object)
                continue;
            const Resolution r = across ? entry->object->queryXResolution() : entry->object->queryYResolution();
            // Compared and returned per inch. Zero or negative values cannot win over the starting
            // 0, so 300, 0, 600 gives 600, and a page with no positive value gives 1.
            largest = std::max(largest, r.convert(kUnitInch).value());
        }
    return Resolution(largest > 0.0 ? largest : 1.0, kUnitInch);
}

// Looks at the vertical resolutions only; queryMaxResolution2 does the same for the horizontal
// ones. A caller that needs the larger of both axes has to ask both.
Resolution Page::queryMaxResolution() const { return largestResolution(false); }

Resolution Page::queryMaxResolution2() const { return largestResolution(true); }

} // namespace vexa
