// imaging/model/tests/fuzz/moany.h — a metaobject stream coded in bytes, as
// a format parser would deliver it, and a document read from any such bytes
// with every page queried.
//
// The document is then read back as a generator reads it, through its
// metaobject source, before and after a crop and a turn of every page that
// the input's last bytes choose.
//
// One letter per metaobject, then its fields as bytes:
//   D name        the document         G name   a name (opens a group)
//   P name w h    a page (x100 twips)  E        the end of a structure
//   I name w h b  an image of b bits   F name   presentation data that makes no object
//   A x y w h     an object area (x100 twips)   Z   the end of the stream
//   M name w h d n bytes   an image of the toolkit's own: w x h pixels at
//                 1440 per inch, its coding chosen by d (compression, depth,
//                 bit and line order, presentation), and n bytes of data
// A name is a length byte (taken modulo 16) and that many bytes. Any other
// letter is data the parser does not recognise (1105). A record cut short
// is the end of the stream once the source is complete; before that the
// pipe answers that its data ended and stays where it was, to be asked again
// when more data have come.
#pragma once

#include "imaging/api/bytesrc.h"
#include "imaging/api/colinfo.h"
#include "imaging/codecs/codedsrc.h"
#include "imaging/model/doc.h"
#include "imaging/model/image.h"
#include "imaging/model/mopipe.h"
#include "imaging/model/objarea.h"
#include "imaging/model/page.h"
#include "imaging/model/pagemap.h"
#include "imaging/model/tests/pagetesting.h"
#include "imaging/api/device.h"
#include "imaging/raster/dsp.h"
#include "platform/gdisurface.h"
#include "imaging/raster/ras2img.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vexa::test {

class CodedPipe : public MOPipe {
public:
    // Takes over the source.
    explicit CodedPipe(ByteSrc* source) : source_(source)
    {
        if (!source_)
            pending_ = makeError(kErrNoMemory, "codedpipe", __LINE__);
    }
    ~CodedPipe() override { delete source_; }

    Error getNext(Metaobj*& next) override
    {
        next = nullptr;
        std::int32_t at = position_;
        std::uint8_t op = 0;
        if (!byteAt(at, op))
            return ended(next);
        Metaobj* made = nullptr;
        std::string name;
        std::uint8_t f[4] = {};
        switch (op) {
        case 'D':
            if (!nameAt(at, name))
                return ended(next);
            made = new DocMetaobj(NLStr(name.c_str(), 850), nullptr, 0);
            break;
        case 'G':
            if (!nameAt(at, name))
                return ended(next);
            made = new NameMetaobj(NLStr(name.c_str(), 850));
            break;
        case 'P':
            if (!nameAt(at, name) || !fieldsAt(at, f, 2))
                return ended(next);
            made = new PageMetaobj(NLStr(name.c_str(), 850), f[0] * 100, f[1] * 100, twips(), twips(), 0, nullptr, 0);
            break;
        case 'E': made = new EndDocMetaobj(0); break;
        case 'Z': made = new EndMetaobj(0); break;
        case 'I':
        case 'F': {
            ObjectValues v;
            if (!nameAt(at, name) || (op == 'I' && !fieldsAt(at, f, 3)))
                return ended(next);
            v.name = name;
            v.width = f[0] * 4;
            v.height = f[1] * 4;
            v.bits = std::uint16_t(1 + f[2] % 24);
            made = new ShapeMetaobj(v, op == 'I');
            break;
        }
        case 'M': {
            std::uint8_t n = 0;
            if (!nameAt(at, name) || !fieldsAt(at, f, 3) || !byteAt(at, n))
                return ended(next);
            std::string bytes;
            for (int i = 0; i < n; ++i) {
                std::uint8_t b = 0;
                if (!byteAt(at, b))
                    return ended(next);
                bytes += char(b);
            }
            made = anyImage(name, 1 + f[0] % 64, 1 + f[1] % 64, f[2], bytes);
            break;
        }
        case 'A': {
            if (!fieldsAt(at, f, 4))
                return ended(next);
            AreaValues a;
            a.xResolution = a.yResolution = twips();
            a.originX = f[0] * 100;
            a.originY = f[1] * 100;
            a.width = f[2] * 100;
            a.height = f[3] * 100;
            a.sizeKnown = 1;
            made = new AreaMetaobj(a);
            break;
        }
        default: return makeError(kErrUnknownFormat, "codedpipe", __LINE__);
        }
        last_ = position_;
        position_ = at;
        ++index_;
        next = made;
        return 0;
    }
    // From the start, or one step back over the metaobject just taken.
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override
    {
        if (origin == 0 && offset == 0) {
            position_ = 0;
            index_ = 0;
            last_ = -1;
        } else if (origin == 1 && offset == -1 && last_ >= 0) {
            position_ = last_;
            last_ = -1;
            --index_;
        } else if (!(origin == 1 && offset == 0)) {
            return makeError(kErrBadArgument, "codedpipe", __LINE__);
        }
        position = index_;
        return 0;
    }
    MOPipe* clone() override
    {
        auto* copy = new CodedPipe(source_ ? source_->clone() : nullptr);
        copy->position_ = position_;
        copy->last_ = last_;
        copy->index_ = index_;
        return copy;
    }

private:
    // An image metaobject over the bytes, coded as the description byte says.
    static Metaobj* anyImage(const std::string& name, std::int32_t width, std::int32_t height, std::uint8_t d,
                             const std::string& bytes)
    {
        static constexpr Compression kCompressions[] = {Compression::None, Compression::G4Mmr, Compression::G3Mh,
                                                        Compression::PackBits, Compression::Jpeg, Compression::Abic};
        static constexpr struct { std::uint32_t colour; std::uint8_t depth; } kKinds[] = {
            {kColourBilevel, 1}, {kColourGrey256, 8}, {kColourRgb, 24}, {kColourGrey16, 4}};
        const auto kind = kKinds[(d / 6) % 4];
        auto describe = [&](Compression c) {
            const std::uint8_t depths[4] = {kind.depth, 0, 0, 0};
            return new EncDesc(makeCD(c), new ColInfo(kind.colour), d & 0x80 ? 0 : 1, 0, d & 0x40 ? 0 : 1, 0, 0, 1, 1,
                               depths);
        };
        std::unique_ptr<EncDesc> data(describe(kCompressions[d % 6]));
        // Every other image declares itself as the coding it has; the rest as G4.
        EncDesc* shown = nullptr;
        if (d & 0x20)
            shown = describe(Compression::G4Mmr);
        else if (data->clone(shown))
            shown = nullptr;
        void* block = nullptr;
        if (!bytes.empty() && !vexamem_Allocate(std::uint32_t(bytes.size()), &block, __LINE__, "codedpipe") && block)
            std::memcpy(block, bytes.data(), bytes.size());
        auto* coded = new EncSrcFwd(new BuffSrc(block, block ? std::int32_t(bytes.size()) : 0, block != nullptr), *data);
        const Resolution twips(1440.0, kUnitInch);
        return new ImageMetaobj(NLStr(name.c_str(), 850), width, height, twips, twips, width, height, twips, twips,
                                coded, shown);
    }
    bool byteAt(std::int32_t& at, std::uint8_t& b)
    {
        std::int32_t got = 0, delivered = 0;
        if (!source_ || source_->seek(at, kSeekStart, got) || got != at)
            return false;
        if (source_->read(&b, 1, delivered) || delivered != 1)
            return false;
        ++at;
        return true;
    }
    bool fieldsAt(std::int32_t& at, std::uint8_t* f, int n)
    {
        for (int i = 0; i < n; ++i) {
            if (!byteAt(at, f[i]))
                return false;
        }
        return true;
    }
    bool nameAt(std::int32_t& at, std::string& name)
    {
        std::uint8_t n = 0;
        if (!byteAt(at, n))
            return false;
        for (int i = 0; i < n % 16; ++i) {
            std::uint8_t c = 0;
            if (!byteAt(at, c))
                return false;
            name += char(c ? c : ' ');
        }
        return true;
    }
    Error ended(Metaobj*& next)
    {
        if (source_ && !source_->isComplete())
            return makeError(kErrDataEnded, "codedpipe", __LINE__);
        next = new EndMetaobj(0);
        return 0;
    }

    ByteSrc* source_;
    std::int32_t position_ = 0;
    std::int32_t last_ = -1;
    std::int32_t index_ = 0;
};

namespace detail {

inline void readAll(ByteSrc& source)
{
    std::uint8_t block[4096];
    std::int32_t got = 0;
    for (int i = 0; i < 64 && source.read(block, sizeof block, got) == 0 && got > 0; ++i) {
    }
}

// The page composed small into a G4 and a 24-bit raster, turned and not,
// and its images measured, copied and asked for their content.
inline void composeAll(Page& page)
{
    std::int32_t width = 0, height = 0;
    page.querySize(width, height);
    const double most = std::max({width, height, 1});
    const Map small(32.0 / most, 0.0, 32.0 / most, 0.0);
    ColInfo bilevel(kColourBilevel), rgb(kColourRgb);
    const std::uint8_t one[4] = {1, 0, 0, 0}, full[4] = {24, 0, 0, 0};
    for (int pass = 0; pass < 2; ++pass) {
        RasterRequest request{&small, pass ? &rgb : &bilevel, std::uint16_t(pass ? 24 : 1), 1, 0};
        request.reserved = pass ? 90 : 0;
        auto* target = new EncDesc(makeCD(pass ? Compression::None : Compression::G4Mmr),
                                   new ColInfo(pass ? kColourRgb : kColourBilevel), 1, 0, 1, 0, 0, 1, 1,
                                   pass ? full : one);
        ByteSrc* out = nullptr;
        Rect extent;
        PageMap::buildRaster(page, Rect::make(0, width, 0, height), request, target, out, extent, 1);
        if (out)
            readAll(*out);
        delete out;
    }
    std::uint32_t objects = 0;
    page.queryNumPresObj(objects);
    for (std::uint32_t i = 0; i < objects; ++i) {
        PData* object = nullptr;
        if (page.queryPresObj(i, object) || !object || object->queryType() != kPresTypeImage ||
            !dynamic_cast<Image*>(object))
            continue;
        Rect content;
        object->queryContentRect(content);
        PData* copy = nullptr;
        object->duplicateData(copy);
        std::uint32_t bytes = 0;
        if (copy)
            copy->queryByteSize(bytes);
        delete copy;
    }
}

// The page fitted small onto a true-colour and a palette device, drawn,
// negated, turned and drawn again.
inline void displayAll(Page& page)
{
    for (bool palette : {false, true}) {
        DeviceCaps caps;
        if (palette) {
            caps.bitsPerPixel = 8;
            caps.paletteSupport = true;
            caps.paletteSize = 256;
        }
        DeviceContext context(caps);
        SysRes resource(&context);
        DspParams params;
        params.mode = kDspFit;
        params.dest = Rect::make(0, 48, 0, 48);
        params.targetX = Resolution(96.0, kUnitInch);
        params.targetY = Resolution(96.0, kUnitInch);
        Dsp* raw = nullptr;
        Dsp2::createFromPage(raw, &resource, false, page, params);
        std::unique_ptr<Dsp> display(raw);
        if (!display || display->pendingError())
            continue;
        plat::gdi::Window window(64, 64, palette ? plat::gdi::DeviceKind::palette8 : plat::gdi::DeviceKind::trueColour);
        display->display(&window.dc(), &window, Rect{}, Point{});
        display->negate();
        display->rotate(90);
        display->display(&window.dc(), &window, Rect{}, Point{-3, 5});
        display->display2(&window.dc(), &window, Rect::make(0, 64, 0, 64), Rect::make(0, 16, 0, 16));
    }
}

inline void queryPage(Page& page, Doc& doc, int depth)
{
    std::uint32_t objects = 0, resources = 0;
    page.queryNumPresObj(objects);
    page.queryNumResources(resources);
    for (std::uint32_t i = 0; i < objects; ++i) {
        PData* object = nullptr;
        page.queryPresObj(i, object);
        Ration x, y, w, h, ox, oy;
        std::uint32_t mapping = 0;
        page.queryPresObjArea(i, kUnitPixel, x, y, w, h, ox, oy, mapping);
        page.queryPresObjArea(i, kUnitInch, x, y, w, h, ox, oy, mapping);
        Map map;
        page.queryObjAreaInfo(i, map);
        page.queryObjArea(i, map);
    }
    for (std::uint32_t i = 0; i < resources; ++i) {
        Resource* resource = nullptr;
        page.queryResource(i, resource);
        if (resource && resource->kind() == kSimKindPage && depth < 3)
            queryPage(static_cast<Page&>(*resource), doc, depth + 1);
    }
    std::uint16_t bits = 0;
    page.queryMaxBitsPerPixel(bits);
    page.queryMaxColorSpace();
    std::uint32_t bytes = 0;
    page.queryByteSize(bytes);
    page.queryPresObjXResolution();
    page.queryPresObjYResolution();
    Ration across, down;
    page.queryExtents(kUnitInch, across, down);
    nameOf(page);
    if (depth > 0)
        return;
    composeAll(page);
    displayAll(page);
    // A resource the page may not hold: its own, then the document's.
    const NLStr wanted("A", 850);
    Resource* found = nullptr;
    page.notify(kPageLocate, requestFor(wanted, &found), true);
    delete found;
    std::unique_ptr<Resource> clone(page.clone());
    Resource* copy = nullptr;
    page.duplicate(copy);
    std::unique_ptr<Resource> duplicate(copy);
    if (duplicate)
        queryPage(static_cast<Page&>(*duplicate), doc, depth + 1);
}

// Reads a metaobject source to its end, again from the end, and a clone
// from where the source stood.
inline void readStream(MOPipe& pipe)
{
    for (int i = 0; i < 4096; ++i) {
        Metaobj* m = nullptr;
        const Error e = pipe.getNext(m);
        const bool ended = !m || m->queryType() == kMetaEnd;
        delete m;
        if (isError(e) || ended)
            break;
    }
    std::int32_t at = 0;
    std::uint32_t type = 0;
    pipe.seek(-1, 2, at);
    pipe.nextType(type);
    pipe.seek(1, 0, at);
    std::unique_ptr<MOPipe> other(pipe.clone());
    Metaobj* m = nullptr;
    if (other)
        other->getNext(m);
    delete m;
}

// The input's bytes from its end, one a choice, round again when used up.
class Choices {
public:
    Choices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t operator()() { return size_ ? data_[size_ - 1 - next_++ % size_] : 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t next_ = 0;
};

// A crop somewhere in or about the page, a turn (not always a right one),
// and the page read back through its own source.
inline void editPage(Page& page, Choices& pick)
{
    std::int32_t width = 0, height = 0;
    page.querySize(width, height);
    const auto part = [&](std::int32_t whole) { return std::int32_t(std::int64_t(whole) * pick() / 200) - 4; };
    const std::int32_t x = part(width), y = part(height);
    page.crop(Rect::make(x, part(width) + 8, y, part(height) + 8), 0);
    static constexpr std::uint16_t kAngles[] = {0, 90, 180, 270, 45, 450};
    page.rotate(kAngles[pick() % 6]);
    MOPipe* pipe = nullptr;
    page.createMOSource(pick() & 1, pipe);
    std::unique_ptr<MOPipe> owned(pipe);
    if (pipe)
        readStream(*pipe);
}

inline void readBack(Doc& doc, std::uint32_t option)
{
    MOPipe* pipe = nullptr;
    doc.createDSSource(option, pipe);
    std::unique_ptr<MOPipe> owned(pipe);
    if (pipe)
        readStream(*pipe);
}

} // namespace detail

// Reads a document from the bytes and asks every page for everything.
inline void readAnyDocument(const std::uint8_t* data, std::size_t size)
{
    auto* source = new BuffSrc(data, static_cast<std::int32_t>(size), false);
    source->setComplete();
    Recorder told;
    Doc doc(new CodedPipe(source));
    for (std::uint32_t kind : {kDocParsed, kDocPageAdded, kDocResourceAdded, kDocLocate})
        doc.setCallback(&told, kind, false);
    doc.parseAll();
    doc.notify(kDocSourceComplete, nullptr, false);
    std::uint32_t pages = 0, resources = 0;
    doc.queryNumPages(pages);
    doc.queryNumResources(resources);
    for (std::uint32_t i = 0; i < pages; ++i) {
        Page* page = nullptr;
        if (!doc.queryPage(i, page) && page)
            detail::queryPage(*page, doc, 0);
    }
    for (std::uint32_t i = 0; i < resources; ++i) {
        Page* resource = nullptr;
        if (!doc.queryResource(i, resource) && resource)
            detail::queryPage(*resource, doc, 1);
    }
    NLStr name;
    doc.getName(name);

    detail::Choices pick(data, size);
    detail::readBack(doc, pick() & 1);
    for (std::uint32_t i = 0; i < pages; ++i) {
        Page* page = nullptr;
        if (!doc.queryPage(i, page) && page)
            detail::editPage(*page, pick);
    }
    detail::readBack(doc, pick() & 1);
}

} // namespace vexa::test
