// imaging/model/pagebody.h — what a page and its clones share: the page's
// content and the lock its parse runs under. Inner to the page's units.
#pragma once

#include "imaging/api/bedsem.h"
#include "imaging/foundation/array.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/objarea.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace vexa {

class MOPipe;
class Page;

struct PageListener {
    ExportNfy* listener = nullptr;
    bool owns = false;

    void replace(ExportNfy* with, bool flag)
    {
        if (owns && listener != with)
            delete listener;
        listener = with;
        owns = flag;
    }
    void release()
    {
        if (owns)
            delete listener;
        listener = nullptr;
        owns = false;
    }
};

struct PageBody {
    PageBody() = default;
    ~PageBody();
    PageBody(const PageBody&) = delete;
    PageBody& operator=(const PageBody&) = delete;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* memory) noexcept;

    // The page metaobject when the head the parser gave is one.
    PageMetaobj* page() const { return head ? dynamic_cast<PageMetaobj*>(head) : nullptr; }
    std::uint32_t resourceCount() const { return resources ? resources->count() : 0; }
    std::uint32_t entryCount() const { return entries ? entries->count() : 0; }
    Resource* resourceAt(std::uint32_t i) const { return reinterpret_cast<Resource*>((*resources)[i]); }
    ObjEntry* entryAt(std::uint32_t i) const { return reinterpret_cast<ObjEntry*>((*entries)[i]); }
    PageListener& listenerOf(std::uint32_t kind);
    // The page objects sharing the body. leave gives the first one left
    // (null, and last set, when none is).
    void join(Page* page);
    Page* leave(Page* page, bool& last);

    Error error = 0;
    MOPipe* parser = nullptr;
    // The page metaobject (what the parser gave first, whatever its type).
    Metaobj* head = nullptr;
    std::uint32_t state = 0;
    // Elements are the body's: it disposes of them.
    OwnArray* resources = nullptr;
    OwnArray* entries = nullptr;
    PageListener inserted;    // kind 6
    PageListener added;       // kind 4
    PageListener locate;      // kind 5
    PageListener dropped;     // kind 8
    AreaMetaobj* pendingArea = nullptr;
    NameMetaobj* resourceGroup = nullptr;
    BedSem lock;
    // Clones may be made and dropped from two threads at once.
    std::mutex sharersLock;
    std::vector<Page*> sharers;
};

// Lists of a page: created with one slot, segments of 16, grown a slot at a
// time.
constexpr std::uint16_t kPageListShift = 4;

// Page units are 1440 per inch; unit 7 counts them directly.
namespace PageUnits {
// A page-unit value from a fraction in unit, at the page's resolution,
// rounded up.
std::int32_t from(const Ration& value, std::int32_t unit, const Resolution& pageResolution);
// A stored page-unit value as a fraction in unit.
Ration to(std::int32_t stored, std::int32_t unit, const Resolution& pageResolution);
} // namespace PageUnits

} // namespace vexa
