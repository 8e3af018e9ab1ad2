// imaging/model/metaobj.h — metaobjects: the parsed units of a document's
// data stream as the toolkit passes them along pipes.
//
// A document, a page, an image, a block of presentation text, a graphic, a
// reference to a resource, the area that places the next presentation
// object, and the markers that close a group or end a stream. Whoever takes a
// metaobject from a pipe or a list owns it and deletes it. Constructors never
// fail: a failed step is the pending error (queryError); clone gives a
// complete copy or null.
#pragma once

#include "imaging/foundation/map.h"
#include "imaging/foundation/str.h"
#include "imaging/raster/rasfilt.h"

#include <cstdint>

namespace vexa {

class ByteSrc;
class CodedSrc;
class EncDesc;
class PData;
class PtrList;

// What each metaobject answers to queryType.
enum : std::uint32_t {
    kMetaDocument = 0x40,
    kMetaName = 0x41,
    kMetaPage = 0x42,
    kMetaEndDocument = 0x80,
    kMetaEnd = 0x100,
    kMetaImage = 0x200,
    kMetaText = 0x201,
    kMetaResourceRef = 0x202,
    kMetaGraphic = 0x203,
    kMetaArea = 0x400,
};
// A type with this bit opens a nested structure; one with the other is
// presented on the page.
constexpr std::uint32_t kOpensStructure = 0x40;
constexpr std::uint32_t kPresentationBit = 0x200;

// The decoder of an image wants its size before it can open (then asked at
// scale 1 first).
constexpr std::uint16_t kErrImageSizeNeeded = 0x610;

class Metaobj : public RasterObject {
public:
    Metaobj() = default;
    virtual ~Metaobj() = default;
    Metaobj(const Metaobj&) = delete;
    Metaobj& operator=(const Metaobj&) = delete;

    virtual Metaobj* clone() const = 0;
    virtual Error queryError() const { return pending_; }
    virtual std::uint32_t queryType() const = 0;

protected:
    Error pending_ = 0;
};

class NamedMetaobj : public Metaobj {
public:
    explicit NamedMetaobj(const NLStr& name);
    // Refused while anything is pending, a warning included.
    Error queryName(NLStr& out) const;
    // Into any string: a code-paged one gets the name as it is kept.
    Error copyName(Str& out) const;
    Error setName(const NLStr& name);
    const NLStr& name() const { return name_; }

protected:
    NLStr name_;
};

// The four metaobjects a presentation object is made from.
class PresMetaobj : public NamedMetaobj {
public:
    using NamedMetaobj::NamedMetaobj;
    // The presentation object over this metaobject, which it then owns; null
    // when there is none (out of memory, or a class the toolkit does not
    // build yet).
    virtual PData* createPData() = 0;
};

// Caller data shared by a document or page metaobject and its clones; it
// goes with the last of them.
struct SharedData {
    virtual ~SharedData() = default;
    std::uint32_t references = 1;
    void* data = nullptr;   // a block of the memory library, owned
    std::uint32_t length = 0;
};

// A named metaobject with caller data that its clones share.
class DataMetaobj : public NamedMetaobj {
public:
    ~DataMetaobj() override;
    void queryData(void*& data, std::uint32_t& length) const;
    // Seen by every clone; the data held before is freed.
    void setData(void* data, std::uint32_t length);

protected:
    // A fresh record (null: out of memory, and data is freed) taking over data.
    DataMetaobj(const NLStr& name, SharedData* fresh, void* data, std::uint32_t length);
    // One more holder of a record.
    DataMetaobj(const NLStr& name, SharedData* shared);
    SharedData* shared_;
};

class DocMetaobj : public DataMetaobj {
public:
    // Takes over data.
    DocMetaobj(const NLStr& name, void* data, std::uint32_t length);
    Metaobj* clone() const override;
    std::uint32_t queryType() const override { return kMetaDocument; }

private:
    using DataMetaobj::DataMetaobj;
};

// Opens a group: before a document's resources.
class NameMetaobj : public NamedMetaobj {
public:
    using NamedMetaobj::NamedMetaobj;
    Metaobj* clone() const override;
    std::uint32_t queryType() const override { return kMetaName; }
};

struct PageRecord : SharedData {
    std::int32_t width = 0;
    std::int32_t height = 0;
    Resolution xResolution;
    Resolution yResolution;
    std::uint32_t attribute = 0;
};

class PageMetaobj : public DataMetaobj {
public:
    PageMetaobj(const NLStr& name, std::int32_t width, std::int32_t height, const Resolution& xResolution,
                const Resolution& yResolution, std::uint32_t attribute, void* data, std::uint32_t length);
    Metaobj* clone() const override;
    std::uint32_t queryType() const override { return kMetaPage; }
    // The page's values; a page metaobject whose record could not be made
    // answers zeros.
    const PageRecord& page() const;
    // The same values to change (every clone sees the change); null when
    // the record could not be made.
    PageRecord* editPage() { return static_cast<PageRecord*>(shared_); }

private:
    using DataMetaobj::DataMetaobj;
};

// Closes a group or a document.
class EndDocMetaobj : public Metaobj {
public:
    explicit EndDocMetaobj(std::uint32_t value = 0) : value_(value) {}
    Metaobj* clone() const override;
    std::uint32_t queryType() const override { return kMetaEndDocument; }
    std::uint32_t value() const { return value_; }

private:
    std::uint32_t value_;
};

// Ends a stream: a pipe with nothing more gives one for every request.
class EndMetaobj : public Metaobj {
public:
    explicit EndMetaobj(std::uint32_t value = 0) : value_(value) {}
    Metaobj* clone() const override;
    std::uint32_t queryType() const override { return kMetaEnd; }
    std::uint32_t value() const { return value_; }

private:
    std::uint32_t value_;
};

class ImageMetaobj : public PresMetaobj {
public:
    // Takes over the coded data and the presentation encoding.
    ImageMetaobj(const NLStr& name, std::int32_t dataWidth, std::int32_t dataHeight, const Resolution& dataXResolution,
                 const Resolution& dataYResolution, std::int32_t width, std::int32_t height,
                 const Resolution& xResolution, const Resolution& yResolution, CodedSrc* coded, EncDesc* encoding);
    ~ImageMetaobj() override;
    Metaobj* clone() const override;
    std::uint32_t queryType() const override { return kMetaImage; }
    PData* createPData() override;

    // The grid the coded data holds; decoded once to learn it when unknown.
    Error queryImageSize(std::int32_t& width, std::int32_t& height);
    // The image as raster lines, rewound; null on an error.
    Error openRaster(RasFilt*& filter, double* xScale, double* yScale, const ColInfo* target,
                     std::uint32_t targetOption, std::uint16_t flags);
    // The image as run-end lines where its encoding allows; else 0 and null.
    Error openRuns(RasFilt*& runs, double* xScale, double* yScale, const ColInfo* target,
                   std::uint32_t targetOption, std::uint16_t flags);

    CodedSrc* coded() const { return coded_; }
    const EncDesc* presentationEncoding() const { return encoding_; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    const Resolution& xResolution() const { return xResolution_; }
    const Resolution& yResolution() const { return yResolution_; }
    const Resolution& dataXResolution() const { return dataXResolution_; }
    const Resolution& dataYResolution() const { return dataYResolution_; }
    // A new presented resolution (across or down); the data grid's follows in
    // the same ratio, in unit code 2.
    void rescaleResolution(bool across, const Resolution& resolution);
    // Takes over the description; the old one is destroyed.
    void replaceEncoding(EncDesc* encoding);

private:
    CodedSrc* coded_;
    std::int32_t dataWidth_, dataHeight_;
    Resolution dataXResolution_, dataYResolution_;
    std::int32_t width_, height_;
    Resolution xResolution_, yResolution_;
    EncDesc* encoding_;
};

// One font of a text (the key its control sequences select it by first).
struct FontEntry {
    std::int16_t localId = 0;
    std::uint16_t characterSet = 0;
    std::uint16_t codePage = 0;
    std::uint16_t typeface = 0;
    std::uint16_t nominalIncrement = 0;   // 1/1440 inch
    std::uint16_t increment = 0;          // 1/1440 inch
    std::uint16_t verticalSize = 0;       // 0: from the increment
    std::uint16_t weightClass = 5;
    std::uint32_t typefaceKind = 0;       // 0 fixed pitch, 1 sans-serif, 2 serif, 3 and 4 double-byte
    std::uint8_t attributes = 0;          // 0x80 italic, 0x40 underline, 0x08 bold
    std::uint16_t rotation = 0;
};

class PTextMetaobj : public PresMetaobj {
public:
    // Takes over the text source; the fonts are copied, entry by entry.
    PTextMetaobj(const NLStr& name, ByteSrc* text, PtrList* fonts, std::int32_t width, std::int32_t height,
                 const Resolution& xUnits, const Resolution& yUnits);
    ~PTextMetaobj() override;
    Metaobj* clone() const override;
    std::uint32_t queryType() const override { return kMetaText; }
    PData* createPData() override;

    ByteSrc* text() const { return text_; }
    PtrList* fonts() const { return fonts_; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    const Resolution& xUnits() const { return xUnits_; }
    const Resolution& yUnits() const { return yUnits_; }

private:
    ByteSrc* text_;
    PtrList* fonts_ = nullptr;
    Resolution xUnits_, yUnits_;
    std::int32_t width_, height_;
};

class ResRefMetaobj : public PresMetaobj {
public:
    ResRefMetaobj(const NLStr& name, std::uint32_t type, std::uint32_t level)
        : PresMetaobj(name), type_(type), level_(level)
    {
    }
    Metaobj* clone() const override;
    std::uint32_t queryType() const override { return kMetaResourceRef; }
    PData* createPData() override;
    std::uint32_t referenceType() const { return type_; }
    std::uint32_t level() const { return level_; }

private:
    std::uint32_t type_;
    std::uint32_t level_;
};

struct GraphicColour {
    std::uint16_t value = 0;
    std::uint8_t extra = 0;
};

class GraphicMetaobj : public PresMetaobj {
public:
    // Takes over the cache.
    GraphicMetaobj(const NLStr& name, const Resolution& xResolution, const Resolution& yResolution, std::int32_t width,
                   std::int32_t height, ByteSrc* cache);
    GraphicMetaobj(const NLStr& name, const Resolution& xResolution, const Resolution& yResolution, std::int32_t width,
                   std::int32_t height, GraphicColour colour);
    ~GraphicMetaobj() override;
    // A clone keeps the colour, with a cache or without.
    Metaobj* clone() const override;
    std::uint32_t queryType() const override { return kMetaGraphic; }
    PData* createPData() override;
    GraphicColour colour() const { return colour_; }
    void setColour(GraphicColour colour) { colour_ = colour; }
    ByteSrc* cache() const { return cache_; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    const Resolution& xResolution() const { return xResolution_; }
    const Resolution& yResolution() const { return yResolution_; }

private:
    std::int32_t width_, height_;
    Resolution xResolution_, yResolution_;
    GraphicColour colour_;
    ByteSrc* cache_ = nullptr;
};

// How object pixels fill an area.
enum : std::uint32_t {
    kMappingPosition = 0,
    kMappingPositionToo = 1,
    kMappingFit = 2,
    kMappingCentre = 3,
};

struct AreaValues {
    Resolution xResolution;   // area units per measurement unit, across
    Resolution yResolution;
    std::int32_t originX = 0, originY = 0;   // page pixels
    std::int32_t width = 0, height = 0;      // area units, unturned frame
    std::int32_t contentX = 0, contentY = 0;   // the object's top-left pixel in the area
    std::int16_t orientation = 0;   // degrees, the sum of all turns
    std::uint32_t mix = 0;
    std::uint32_t mapping = kMappingPosition;
    std::uint32_t sizeKnown = 0;
};

// The object area that places the next presentation object.
class AreaMetaobj : public Metaobj {
public:
    explicit AreaMetaobj(const AreaValues& values) : values_(values) {}
    Metaobj* clone() const override;
    std::uint32_t queryType() const override { return kMetaArea; }
    // Adds the angle to the orientation, 16 bits round, no reduction; an
    // angle other than a quarter turn is a diagnostic and added all the same.
    Error rotate(std::int16_t angle);
    AreaValues& values() { return values_; }
    const AreaValues& values() const { return values_; }

private:
    AreaValues values_;
};

} // namespace vexa
