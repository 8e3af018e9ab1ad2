// imaging/model/docmosrc.cpp — the document metaobject source.

#include "imaging/model/docmosrc.h"

#include "imaging/foundation/str.h"
#include "imaging/model/resource.h"

#include <algorithm>
#include <limits>
#include <new>

namespace vexa {

namespace {

constexpr const char* kUnit = "docmosrc";

enum Phase { kStart, kResources, kPages, kEndDocument, kEnd, kDone };

} // namespace

struct DocMOSrc::State {
    ~State()
    {
        for (Metaobj* m : produced)
            delete m;
        delete current;
    }
    // Every metaobject produced so far; a 32-bit count, so a long document
    // never wraps round to its start.
    std::vector<Metaobj*> produced;
    std::vector<Resource*> resources, pages;
    int phase = kStart;
    MOPipe* current = nullptr;
    std::size_t index = 0;
    std::uint32_t option = 0;

    // One metaobject more, or none once the stream has ended.
    Error step(Metaobj*& out);
    // The next metaobject of list[index]'s stream, its end left out; null
    // once the list is read.
    Error fromList(std::vector<Resource*>& list, Metaobj*& out);
};

Error DocMOSrc::State::fromList(std::vector<Resource*>& list, Metaobj*& out)
{
    out = nullptr;
    for (;;) {
        if (!current) {
            if (index >= list.size())
                return 0;
            Resource* r = list[index];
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
            ++index;
            continue;
        }
        out = next;
        return 0;
    }
}

Error DocMOSrc::State::step(Metaobj*& out)
{
    out = nullptr;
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

DocMOSrc::DocMOSrc(Metaobj* document, std::vector<Resource*> resources, std::vector<Resource*> pages,
                   std::uint32_t option)
{
    if (!document) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    if (document->queryType() != kMetaDocument)
        VEXA_DIAGNOSE();
    state_ = std::make_shared<State>();
    state_->produced.push_back(document);
    state_->resources = std::move(resources);
    state_->pages = std::move(pages);
    state_->option = option;
}

DocMOSrc::DocMOSrc(std::shared_ptr<State> state, std::int32_t position) : state_(std::move(state)), position_(position)
{
}

Error DocMOSrc::reach(std::int32_t position)
{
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

Error DocMOSrc::getNext(Metaobj*& next)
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

Error DocMOSrc::nextType(std::uint32_t& type)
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

Error DocMOSrc::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    position = position_;
    if (!state_)
        return pending_ ? pending_ : VEXA_ERROR(kErrBadValue);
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
        if (VEXA_PASS(chain, reach(std::numeric_limits<std::int32_t>::max())))
            return chain;
        wanted = std::max<std::int64_t>(0, std::int64_t(state_->produced.size()) + offset);
        break;
    default:
        return VEXA_ERROR(kErrBadArgument);
    }
    if (VEXA_PASS(chain, reach(std::int32_t(std::min<std::int64_t>(wanted, std::numeric_limits<std::int32_t>::max())))))
        return chain;
    position_ = std::int32_t(std::min<std::int64_t>(wanted, std::int64_t(state_->produced.size())));
    position = position_;
    return chain;
}

MOPipe* DocMOSrc::clone()
{
    if (!state_)
        return nullptr;
    return new DocMOSrc(state_, position_);
}

} // namespace vexa
