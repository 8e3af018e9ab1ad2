// imaging/model/page.h — a page of an imaged document: its page metaobject,
// its resources, and its presentation objects each placed by an object area.
//
// A page over a format parser's pipe knows only its page metaobject until
// someone asks for its content; then it reads the rest of the page in one go
// (the page parse), under its body's lock. The content lives in a body that
// clones share; the body goes with the last page object. A page built in
// memory, or around one stand-alone presentation metaobject, is complete from
// the start.
//
// Constructors never fail outright: the first failure is the page's pending
// error (queryError). A page whose construction failed answers its pending
// error to every operation and zeros to every query, and is not handed out.
#pragma once

#include "imaging/model/resource.h"

#include <cstdint>

namespace vexa {

class AreaMetaobj;
class Metaobj;
class MOPipe;
class NLStr;
class PageMetaobj;
class PresMetaobj;
struct ObjEntry;
struct PageBody;

// Codes of the page and document model.
enum : std::uint16_t {
    kErrNotHeld = 11,         // the object or resource is not on the page or in the document
    kErrIncomplete = 12,      // warning: the page or document is not completely parsed
    kErrAlreadyHeld = 13,     // the object already has an owner
    kErrUnexpectedMetaobj = 849,   // the stream holds what its place does not allow, or ends early
};

// The parse states of a page's content.
enum : std::uint32_t {
    kPageHeadRead = 1,
    kPageInResources = 2,
    kPageSkipping = 3,
    kPageAfterResources = 4,
    kPageAreaPending = 5,
    kPageAfterObject = 6,
    kPageComplete = 7,
};

// The listener kinds a page keeps.
enum : std::uint32_t {
    kPageAdded = 4,           // the parse or insertResource added a resource or object
    kPageLocate = 5,          // asked for a resource that neither the page nor its owner has
    kPageObjectInserted = 6,
    kPageReferenceDropped = 8,
};

class Page : public Resource {
public:
    // An empty page; width and height are fractions in unit (7: pixels).
    Page(const NLStr& name, const Ration& width, const Ration& height, std::int32_t unit, std::uint32_t mixOption);
    // A page over a parser positioned at its page metaobject; takes it over.
    explicit Page(MOPipe* parser);
    // A page of one object around a stand-alone presentation metaobject,
    // which it takes over.
    explicit Page(PresMetaobj* presentation);
    ~Page() override;

    Error notify(std::uint32_t event, void* data, bool owns) override;
    // A second page object over the same body, parsed completely first.
    Resource* clone() override;
    void querySize(std::int32_t& width, std::int32_t& height) const override;
    Error queryExtents(std::int32_t unit, Ration& width, Ration& height) const override;
    void queryXResolution(Resolution& out) const override;
    void queryYResolution(Resolution& out) const override;
    Error queryMaxBitsPerPixel(std::uint16_t& bits) const override;
    Error duplicate(Resource*& copy) const override;
    Error queryName(Str& name) const override;
    // The first object that delivers other scales than the map's sets them;
    // the offsets stay.
    Error adjustMap(Map& map, const double* xScale, const double* yScale) override;
    // What the objects cover, in page pixels, within the page.
    Error queryContentRect(Rect& rect) const override;
    // The page's pixels: one source per placed object, turned and cut to its
    // area, merged in painting order.
    Error createImgSrc(const RasterRequest& request, ImgSrc*& source) override;
    Error createMOSource(std::uint32_t option, MOPipe*& pipe) override;
    std::uint32_t queryMaxColorSpace() const override;
    Error queryByteSize(std::uint32_t& bytes) const override;
    std::uint32_t queryMixOption() const override;
    // Turns the page by 90, 180 or 270 degrees: every object turns and moves
    // to where its rectangle lands.
    Error rotate(std::uint16_t angle) override;
    // Keeps the part of the page inside area (page pixels): objects outside
    // go, objects across the edge are cut, the rest move with the corner. A
    // crop that keeps nothing of the page is refused.
    Error crop(const Rect& area, std::uint32_t flag) override;

    using Resource::queryXResolution;
    using Resource::queryYResolution;

    // Installs the listener of kind 4, 5, 6 or 8; owns: the page destroys it.
    Error setCallback(ExportNfy* listener, std::uint32_t kind, bool owns);
    void setMixOption(std::uint32_t option);

    // Reads the rest of the page from its parser; 0 at once without one.
    Error parse() const;
    std::uint32_t parseState() const;

    // Counting (parses first; a stream the parser does not recognise counts
    // what was read, with warning 12) and access. What is handed out stays
    // the page's.
    Error queryNumPresObj(std::uint32_t& count) const;
    Error queryNumResources(std::uint32_t& count) const;
    Error queryPresObj(std::uint32_t index, PData*& object) const;
    Error queryObjEntry(std::uint32_t index, ObjEntry*& entry) const;
    Error queryResource(std::uint32_t index, Resource*& resource) const;
    Error indexOfObj(const PData* object, std::uint16_t& index) const;
    Error indexOfResource(const Resource* resource, std::uint16_t& index) const;
    // For an index below the count only.
    void queryObjAreaInfo(std::uint32_t index, Map& map) const;
    Error queryObjArea(std::uint32_t index, Map& map) const;

    Error insertResource(std::uint32_t index, Resource* resource);
    // Takes the object over unless it is refused with 13 (held elsewhere).
    Error insertPresObj(std::uint32_t index, PData* object, const Ration& originX, const Ration& originY,
                        const Ration& width, const Ration& height, const Ration& offsetX, const Ration& offsetY,
                        std::int32_t unit, std::uint32_t mapping, std::uint32_t mix);
    Error queryPresObjArea(std::uint32_t index, std::int32_t unit, Ration& originX, Ration& originY, Ration& width,
                           Ration& height, Ration& offsetX, Ration& offsetY, std::uint32_t& mapping) const;
    // The object or resource leaves the page free-standing.
    Error removeObj(PData* object);
    Error removePresObjAt(std::uint32_t index, PData*& object);
    Error removeResource(Resource* resource);
    Error removeResourceAt(std::uint32_t index, Resource*& resource);
    // The resolution of the last object whose resolution is positive; 1.0
    // per inch without one.
    Resolution queryPresObjXResolution() const;
    Resolution queryPresObjYResolution() const;
    // The largest vertical (queryMaxResolution) and horizontal
    // (queryMaxResolution2) resolution of the objects, per inch; 1.0 per
    // inch without one. What a rendering must reach to lose none of them.
    Resolution queryMaxResolution() const;
    Resolution queryMaxResolution2() const;

    // Takes the area's place onto page pixels into the entry's map.
    static Error computePlacement(const PageBody& body, ObjEntry& entry);

private:
    friend class PagePars;
    struct BlankBody {};
    // A clone over a complete body.
    explicit Page(PageBody* shared);
    // A complete page with an empty body, for a copy.
    explicit Page(BlankBody);
    // The body and its page metaobject when the page is sound; else null.
    PageBody* soundBody() const;
    const PageMetaobj* head() const;
    // Counts after a parse, with 1105 turned into warning 12.
    Error countAfterParse(std::uint32_t& count, bool resources, int line) const;
    Resolution lastPositiveResolution(bool across) const;
    Resolution largestResolution(bool across) const;
    bool wouldHoldItself(const Resource& resource) const;
    Error tellListener(std::uint32_t kind, std::uint32_t event, void* data, bool owns) const;
    Error locate(void* request, bool owns);

    PageBody* body_ = nullptr;
    // Nesting depth while the parse skips a nested structure.
    mutable std::uint16_t depth_ = 0;
};

// The page operations that set what the page reads, and the steps of the
// page parse.
// The crop in a measurement unit, rounded to page pixels.
namespace PageEdit {
Error crop(Page& page, std::int32_t unit, const Ration& x, const Ration& y, const Ration& width, const Ration& height);
// The page's first resource of the same name as resource; null when none.
Error findResource(const Page& page, const Resource* resource, Resource*& found);
} // namespace PageEdit

class PagePars {
public:
    static Error setName(Page& page, const NLStr& name);
    // Adopt 0 copies the caller's bytes; otherwise the page takes the block.
    static Error setData(Page& page, void* data, std::uint32_t length, bool adopt);
    // A fresh copy of the caller data (a block of the memory library), or
    // null and 0.
    static Error getData(const Page& page, void*& data, std::uint32_t& length);
    static Error setExtents(Page& page, std::int32_t unit, const Ration& width, const Ration& height);
    static Error setPresObjArea(Page& page, std::uint32_t index, const Ration& originX, const Ration& originY,
                                const Ration& width, const Ration& height, const Ration& offsetX,
                                const Ration& offsetY, std::int32_t unit, std::uint32_t mapping, std::uint32_t mix);
    static Error rotatePresObj(Page& page, std::uint32_t index, std::uint16_t angle);
    // A new area at 1440 per inch from a place given in unit.
    static Error makeArea(const Page& page, const Ration& originX, const Ration& originY, const Ration& width,
                          const Ration& height, const Ration& offsetX, const Ration& offsetY, std::int32_t unit,
                          std::uint32_t mix, std::uint32_t mapping, AreaMetaobj*& area);

private:
    friend class Page;
    static Error readHead(const Page& page);
    static Error readResource(const Page& page);
    static Error skipNested(const Page& page);
    static Error afterResources(const Page& page);
    static Error readObject(const Page& page);
    static Error afterObject(const Page& page);
};

} // namespace vexa
