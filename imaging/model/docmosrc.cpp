// imaging/model/docmosrc.cpp — the document metaobject source, and the
// reading that it and the page's source share.

#include "imaging/model/docmosrc.h"

#include "imaging/foundation/str.h"
#include "imaging/model/resource.h"

#include <algorithm>
#include <limits>
#include <new>

#undef VEXA_UNIT
// Turns a document into one stream of metaobjects, made one at a time as readers ask for them.
// getNext and seek call reach, which calls step until the wanted position is held; step makes a
// framing metaobject or pulls the next one from a resource's or page's own stream. What was made
// stays in a State that clones share, so one clone's reading fills the store for the others, while
// each keeps its own position_. A source needs a state, from start or from the source it was
// cloned from, before it can be read.
#define VEXA_UNIT "docmosrc"

namespace vexa {

namespace {

// The order of the stream, which only moves forward. Two resources and no pages give the head, a
// name metaobject, both resource streams, an end-of-document closing the group, another closing
// the document, and the end. In kDone step makes nothing more, which tells reach that the stream
// is over.
enum Phase { kStart, kResources, kPages, kEndDocument, kEnd, kDone };

struct DocState : StoredMOSrc::State {
    std::vector<Resource*> resources, pages;

    Error step(Metaobj*& out) override;
    // The next metaobject of list[index]'s stream, its end left out; null
    // once the list is read.
    Error fromList(std::vector<Resource*>& list, Metaobj*& out);
};

Error DocState::fromList(std::vector<Resource*>& list, Metaobj*& out)
{
    out = nullptr;
    for (;;) {
        if (!current) {
            if (index >= list.size())
                return 0;
            Resource* r = list[index];
            // A null entry, or one that gives no pipe, is diagnosed and passed over, so one bad
            // page does not stop the stream.
            if (!r) {
                VEXA_DIAGNOSE();
                ++index;
                continue;
            }
            Error chain = 0;
            if (VEXA_PASS(chain, r->createMOSource(option, current)))
                return chain;
            if (!current) {
                VEXA_DIAGNOSE();
                ++index;
                continue;
            }
        }
        Error chain = 0;
        if (VEXA_PASS(chain, pull(current, out)))
            return chain;
        if (out)
            return 0;
        // pull has destroyed current and set it to null, so the next turn opens the following
        // entry. A failure returns before this and leaves index alone, so a retry goes on in the
        // same stream.
        ++index;
    }
}

Error DocState::step(Metaobj*& out)
{
    out = nullptr;
    // A phase may change without making anything, as when there are no resources or a list has run
    // out, so the loop goes on until there is a metaobject or the stream is done.
    while (!out) {
        switch (phase) {
        case kStart:
            if (!resources.empty()) {
                out = new NameMetaobj(NLStr("", 850));
                phase = kResources;
            } else {
                phase = pages.empty() ? kEndDocument : kPages;
            }
            break;
        case kResources: {
            Error chain = 0;
            if (VEXA_PASS(chain, fromList(resources, out)))
                return chain;
            if (!out) {
                out = new EndDocMetaobj(0);
                // Both lists are walked with the same index. Without this reset, three resources
                // would make the first three pages drop out of the stream.
                index = 0;
                phase = pages.empty() ? kEndDocument : kPages;
            }
            break;
        }
        case kPages: {
            Error chain = 0;
            if (VEXA_PASS(chain, fromList(pages, out)))
                return chain;
            if (!out) {
                index = 0;
                phase = kEndDocument;
            }
            break;
        }
        case kEndDocument:
            out = new EndDocMetaobj(0);
            phase = kEnd;
            break;
        case kEnd:
            out = new EndMetaobj(0);
            phase = kDone;
            break;
        default:
            return 0;
        }
    }
    if (Error e = out->queryError(); isError(e)) {
        delete out;
        out = nullptr;
        return VEXA_SITE(e);
    }
    return 0;
}

} // namespace

StoredMOSrc::State::~State()
{
    // Runs when the last source sharing the state is gone; current is non-null only if reading
    // stopped in the middle of a resource or page.
    for (Metaobj* m : produced)
        delete m;
    delete current;
}

Error StoredMOSrc::State::pull(MOPipe*& current, Metaobj*& out)
{
    out = nullptr;
    Metaobj* next = nullptr;
    Error chain = 0;
    if (VEXA_PASS(chain, current->getNext(next))) {
        delete next;
        return chain;
    }
    if (!next || next->queryType() == kMetaEnd) {
        delete next;
        delete current;
        current = nullptr;
        return chain;
    }
    out = next;
    return chain;
}

void StoredMOSrc::start(std::shared_ptr<State> state, Metaobj* head, std::uint32_t option)
{
    // With a null head state_ stays null, and each later read or seek returns the error kept in
    // pending_.
    if (!head) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    state->produced.push_back(head);
    state->option = option;
    state_ = std::move(state);
}

Error StoredMOSrc::reach(std::int32_t position)
{
    // What was made before a failure stays in the store, so a later call goes on from there. A
    // position beyond the end is no error: the callers clamp it.
    while (std::size_t(position) >= state_->produced.size()) {
        Metaobj* next = nullptr;
        Error chain = 0;
        if (VEXA_PASS(chain, state_->step(next)))
            return chain;
        if (!next)
            return 0;
        state_->produced.push_back(next);
    }
    return 0;
}

Error StoredMOSrc::getNext(Metaobj*& next)
{
    next = nullptr;
    if (!state_)
        return pending_ ? pending_ : VEXA_ERROR(kErrBadValue);
    Error chain = 0;
    if (VEXA_PASS(chain, reach(position_)))
        return chain;
    // At the end every read gives the end metaobject again.
    if (std::size_t(position_) >= state_->produced.size())
        position_ = std::int32_t(state_->produced.size()) - 1;
    // The stored metaobject stays with the state for seeks and clones, so the caller gets a copy
    // to own. With 5 held and position_ at 5, the clamp gives 4, the end metaobject, and position_
    // goes back to 5.
    next = state_->produced[std::size_t(position_)]->clone();
    if (!next)
        return VEXA_ERROR(kErrNoMemory);
    if (Error e = next->queryError(); isError(e)) {
        delete next;
        next = nullptr;
        return VEXA_SITE(e);
    }
    ++position_;
    return chain;
}

Error StoredMOSrc::nextType(std::uint32_t& type)
{
    type = 0;
    if (!state_)
        return pending_ ? pending_ : VEXA_ERROR(kErrBadValue);
    Error chain = 0;
    if (VEXA_PASS(chain, reach(position_)))
        return chain;
    if (std::size_t(position_) >= state_->produced.size())
        position_ = std::int32_t(state_->produced.size()) - 1;
    type = state_->produced[std::size_t(position_)]->queryType();
    ++position_;
    return chain;
}

Error StoredMOSrc::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    position = position_;
    if (!state_)
        return pending_ ? pending_ : VEXA_ERROR(kErrBadValue);
    // Worked out in 64 bits, because position_ plus a large offset can pass the 32-bit range
    // before it is clamped.
    std::int64_t wanted = 0;
    Error chain = 0;
    switch (origin) {
    case 0:
        if (offset < 0)
            return VEXA_ERROR(kErrBadArgument);
        wanted = offset;
        break;
    case 1:
        wanted = std::max<std::int64_t>(0, std::int64_t{position_} + offset);
        break;
    case 2:
        if (offset > 0)
            return VEXA_ERROR(kErrBadArgument);
        // The length is known only once everything has been made, so seeking from the end runs
        // through all resources and pages.
        if (VEXA_PASS(chain, reach(std::numeric_limits<std::int32_t>::max())))
            return chain;
        wanted = std::max<std::int64_t>(0, std::int64_t(state_->produced.size()) + offset);
        break;
    default:
        return VEXA_ERROR(kErrBadArgument);
    }
    if (VEXA_PASS(chain, reach(std::int32_t(std::min<std::int64_t>(wanted, std::numeric_limits<std::int32_t>::max())))))
        return chain;
    // Clamped to one past the last metaobject: with 5 held, offset -1 from the end gives 4 and
    // offset 0 gives 5. position_ changes only here, so a failed seek leaves the reader where it
    // was.
    position_ = std::int32_t(std::min<std::int64_t>(wanted, std::int64_t(state_->produced.size())));
    position = position_;
    return chain;
}

DocMOSrc::DocMOSrc(Metaobj* document, std::vector<Resource*> resources, std::vector<Resource*> pages,
                   std::uint32_t option)
{
    // A head of another type is only diagnosed and still opens the stream; a null one is refused
    // in start.
    if (document && document->queryType() != kMetaDocument)
        VEXA_DIAGNOSE();
    auto state = std::make_shared<DocState>();
    state->resources = std::move(resources);
    state->pages = std::move(pages);
    start(std::move(state), document, option);
}

MOPipe* DocMOSrc::clone()
{
    if (!state_)
        return nullptr;
    // The clone starts at this source's present position, not at the head.
    return new DocMOSrc(state_, position_);
}

} // namespace vexa
