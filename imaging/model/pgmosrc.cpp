// imaging/model/pgmosrc.cpp — the page metaobject source: which resources
// go into the page's group, and each object's area and stream in turn.

#include "imaging/model/pgmosrc.h"

#include "imaging/foundation/str.h"
#include "imaging/model/objarea.h"
#include "imaging/model/resref.h"

#undef VEXA_UNIT
// Feeds a page out one metaobject per step, driven by a phase that goes from the group decision
// through the resources, then back and forth between an object's area and its content, and ends
// with two closing markers. The group decision has to come first, because it records the reference
// types by which nextResource later skips resources. Resources and objects are walked with the
// same index and the same open pipe, current, so the index must be back at zero when the objects
// begin.
#define VEXA_UNIT "pgmosrc"

namespace vexa {

namespace {

enum Phase { kGroupDecision, kResources, kArea, kContent, kEndPage, kEnd, kDone };

// The reference type of a presentation object that refers to a resource;
// 0 for every other object.
std::uint32_t referenceTypeOf(const PData& object)
{
    if (object.queryType() != kPresTypeResourceRef)
        return 0;
    // An object that carries the type tag but is no ResRef yields 0, which leftOut lets through.
    auto* reference = dynamic_cast<const ResRef*>(&object);
    return reference ? reference->referenceType() : 0;
}

bool isReference(const PData& object) { return object.queryType() == kPresTypeResourceRef; }

struct PageState : StoredMOSrc::State {
    // Still set only if the group was never opened; decideGroup clears it when it hands the object
    // out.
    ~PageState() override { delete groupStart; }

    std::vector<Resource*> resources;
    std::vector<ObjEntry*> entries;
    Metaobj* groupStart = nullptr;
    // The type under which the page's objects name each resource; 0 for one
    // that no object names, so such a resource is always written.
    std::vector<std::uint32_t> refTypes;

    Error step(Metaobj*& out) override;
    Error decideGroup(Metaobj*& out);
    Error nextResource(Metaobj*& out);
    Error nextContent(Metaobj*& out);
    // Left out of this output: never (type 4), or under option 1 (types 1
    // and 3).
    bool leftOut(std::uint32_t type) const { return type == 4 || (option != 0 && (type == 1 || type == 3)); }
};

Error PageState::decideGroup(Metaobj*& out)
{
    const std::uint32_t afterGroup = entries.empty() ? kEndPage : kArea;
    if (resources.empty() || entries.empty()) {
        phase = afterGroup;
        return 0;
    }
    // Option 0 opens the group whatever the references say. Otherwise one resource must be named
    // by a reference that stays in: with option 1 and types 1 and 2, type 2 opens the group and
    // nextResource then skips the type 1 resource.
    bool included = option == 0;
    Error chain = 0;
    for (std::size_t i = 0; i < resources.size(); ++i) {
        if (!resources[i]) {
            VEXA_DIAGNOSE();
            continue;
        }
        NLStr name;
        if (VEXA_PASS(chain, resources[i]->queryName(name)))
            return chain;
        for (const ObjEntry* entry : entries) {
            if (!entry || !entry->object || !isReference(*entry->object))
                continue;
            NLStr named;
            if (VEXA_PASS(chain, entry->object->queryName(named)))
                return chain;
            if (!(named == name))
                continue;
            // The first object that names the resource settles its type, and the search stops
            // there.
            refTypes[i] = referenceTypeOf(*entry->object);
            if (!leftOut(refTypes[i]))
                included = true;
            break;
        }
    }
    if (!included) {
        // Leaves out null; the loop in step then goes straight on with the next phase.
        phase = afterGroup;
        return chain;
    }
    if (groupStart) {
        out = groupStart;
        // The receiver owns the object now, so the destructor must not delete it as well.
        groupStart = nullptr;
    } else {
        out = new NameMetaobj(NLStr("", 850));
    }
    phase = kResources;
    return chain;
}

Error PageState::nextResource(Metaobj*& out)
{
    while (!out) {
        if (!current) {
            if (index >= resources.size()) {
                // Closes the group. The index starts again at zero because the objects are counted
                // with it next.
                out = new EndDocMetaobj(0);
                phase = entries.empty() ? kEndPage : kArea;
                index = 0;
                return 0;
            }
            // Entries of refTypes match resources by position, so a skipped resource still takes
            // up its index.
            if (leftOut(refTypes[index]) || !resources[index]) {
                ++index;
                continue;
            }
            Error chain = 0;
            if (VEXA_PASS(chain, resources[index]->createMOSource(option, current)))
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
        // Moves on only when the pull gave no object and left no pipe open; as long as current is
        // set, the next turn pulls from the same resource.
        if (!out && !current)
            ++index;
    }
    return 0;
}

// An object takes several calls: the first returns its area and switches to kContent, later ones
// return its content one by one, and the call that finds the pipe empty goes on to the next
// entry's area.
Error PageState::nextContent(Metaobj*& out)
{
    while (!out) {
        if (phase == kArea) {
            if (index >= entries.size()) {
                phase = kEndPage;
                index = 0;
                return 0;
            }
            const ObjEntry* entry = entries[index];
            if (!entry || !entry->area || !entry->object) {
                VEXA_DIAGNOSE();
                ++index;
                continue;
            }
            if (isReference(*entry->object) && leftOut(referenceTypeOf(*entry->object))) {
                ++index;
                continue;
            }
            // The stream gives its objects away, while the area belongs to the page, so a copy
            // goes out.
            out = entry->area->clone();
            if (!out)
                return VEXA_ERROR(kErrNoMemory);
            phase = kContent;
            return 0;
        }
        Error chain = 0;
        // Null on the first call after the area; later calls go on with the pipe opened then.
        if (!current) {
            if (VEXA_PASS(chain, entries[index]->object->createMOSource(option, current)))
                return chain;
            if (!current) {
                VEXA_DIAGNOSE();
                ++index;
                phase = kArea;
                continue;
            }
        }
        if (VEXA_PASS(chain, pull(current, out)))
            return chain;
        if (!out) {
            ++index;
            phase = kArea;
        }
    }
    return 0;
}

Error PageState::step(Metaobj*& out)
{
    out = nullptr;
    // A phase may finish without an object, for example kArea after the last entry, so the loop
    // runs until there is one or kDone is reached. Null with result 0 therefore means the end of
    // the stream.
    while (!out && phase != kDone) {
        Error chain = 0;
        switch (phase) {
        case kGroupDecision: chain = decideGroup(out); break;
        case kResources: chain = nextResource(out); break;
        case kArea:
        case kContent: chain = nextContent(out); break;
        case kEndPage:
            out = new EndDocMetaobj(0);
            phase = kEnd;
            break;
        case kEnd:
            out = new EndMetaobj(0);
            phase = kDone;
            break;
        default:
            VEXA_DIAGNOSE();
            return 0;
        }
        if (isError(chain))
            return VEXA_SITE(chain);
    }
    if (!out)
        return 0;
    // An object that carries an error is deleted here, so the caller gets either a usable object
    // or an error.
    if (Error e = out->queryError(); isError(e)) {
        delete out;
        out = nullptr;
        return VEXA_SITE(e);
    }
    return 0;
}

} // namespace

PgMOSrc::PgMOSrc(Metaobj* page, std::vector<Resource*> resources, std::vector<ObjEntry*> entries, Metaobj* groupStart,
                 std::uint32_t option)
{
    auto state = std::make_shared<PageState>();
    // Must precede the move below, which takes the contents of resources and with them the count.
    state->refTypes.assign(resources.size(), 0);
    state->resources = std::move(resources);
    state->entries = std::move(entries);
    state->groupStart = groupStart;
    start(std::move(state), page, option);
}

MOPipe* PgMOSrc::clone()
{
    if (!state_)
        return nullptr;
    // Passes on the existing state and the current position, so the page's lists are not gathered
    // again.
    return new PgMOSrc(state_, position_);
}

} // namespace vexa
