// imaging/model/tests/pagetesting.h — what the page and document tests
// share: a presentation object of their own (plainer than the toolkit's
// image), its metaobject, a listener that records what it is told,
// and short ways to write a metaobject script.
#pragma once

#include "imaging/api/bytesrc.h"
#include "imaging/foundation/str.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/moparr.h"
#include "imaging/model/resource.h"
#include "imaging/model/tests/scriptpipe.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vexa::test {

// The figures a Shape answers its queries from. The defaults make 300 by 600 pixels at 300 dpi,
// which is 1 by 2 inches, the size that area() gives by default.
struct ObjectValues {
    std::string name;
    std::int32_t width = 300, height = 600;
    double dpi = 300.0;
    std::uint16_t bits = 1;
    std::uint32_t colour = 0;
    std::uint32_t bytes = 10;
};

// Objects alive, to show that nothing is lost or left over.
inline std::atomic<int>& liveObjects()
{
    // A static local of an inline function is one object for the whole program, so every source
    // that includes this header counts in the same place.
    static std::atomic<int> n{0};
    return n;
}

class Shape : public PData {
public:
    explicit Shape(ObjectValues v) : PData(kSimKindImage), v_(std::move(v)) { ++liveObjects(); }
    ~Shape() override { --liveObjects(); }
    Error duplicateData(PData*& copy) const override
    {
        // The copy is built from the values, so it goes through the constructor that counts it.
        // OwningShape does not override this, so its copies are plain Shapes that own no
        // metaobject, and the metaobject is still deleted just once.
        copy = new Shape(v_);
        return 0;
    }
    std::uint32_t queryType() const override { return kPresTypeImage; }
    Error queryName(Str& name) const override
    {
        // An NLStr is assigned together with the 850 that the script helpers also use, while any
        // other Str takes the plain text.
        if (auto* coded = dynamic_cast<NLStr*>(&name))
            return coded->assign(v_.name.c_str(), 0, 850);
        return name.assign(v_.name.c_str(), 0);
    }
    Error createMOSource(std::uint32_t, MOPipe*& pipe) override
    {
        // Success with a null pipe: a caller has to test the pipe itself, not only the error.
        pipe = nullptr;
        return 0;
    }
    bool isIncluded(std::uint16_t, std::uint16_t, std::uint16_t) const override { return true; }
    void querySize(std::int32_t& w, std::int32_t& h) const override
    {
        w = v_.width;
        h = v_.height;
    }
    void queryXResolution(Resolution& out) const override { out = Resolution(v_.dpi, kUnitInch); }
    void queryYResolution(Resolution& out) const override { out = Resolution(v_.dpi, kUnitInch); }
    Error queryExtents(std::int32_t unit, Ration& across, Ration& down) const override
    {
        // For kUnitPixel the extents are in 1/1440 inch, not in the object's own pixels: 300
        // pixels at 300 dpi give 300 * 1440 / 300 = 1440. The cast drops any fraction.
        if (unit == kUnitPixel) {   // 1/1440 inch
            across = Ration(std::int32_t(v_.width * 1440 / v_.dpi), 1);
            down = Ration(std::int32_t(v_.height * 1440 / v_.dpi), 1);
            return 0;
        }
        // For other units the resolution is converted to pixels per unit and the pixel count is
        // divided by it, so 600 pixels at 300 to the inch are 2 inches.
        const double perUnit = Resolution(v_.dpi, kUnitInch).convert(unit).value();
        across = Float(v_.width / perUnit).toRation();
        down = Float(v_.height / perUnit).toRation();
        return 0;
    }
    std::uint16_t queryBitsPerPixel() const override { return v_.bits; }
    std::uint32_t queryColorSpace() const override { return v_.colour; }
    Error queryByteSize(std::uint32_t& bytes) const override
    {
        bytes = v_.bytes;
        return 0;
    }
    const ObjectValues& values() const { return v_; }

private:
    ObjectValues v_;
};

// Presentation data in a stream: the object it makes owns it.
class ShapeMetaobj : public PresMetaobj {
public:
    // With makes false the metaobject still passes through a stream as an image, but createPData
    // gives no object.
    explicit ShapeMetaobj(ObjectValues v, bool makes = true)
        : PresMetaobj(NLStr(v.name.c_str(), 850)), v_(std::move(v)), makes_(makes)
    {
    }
    // makes_ is carried over because ScriptPipe hands out clones, never the script's own
    // metaobjects.
    Metaobj* clone() const override { return new ShapeMetaobj(v_, makes_); }
    std::uint32_t queryType() const override { return kMetaImage; }
    PData* createPData() override
    {
        if (!makes_)
            return nullptr;
        // From here the object owns this metaobject and deletes it, so it must have come from new
        // and nobody else may delete it. After the null answer above, ownership has not moved.
        return new OwningShape(v_, this);
    }

private:
    class OwningShape : public Shape {
    public:
        OwningShape(ObjectValues v, Metaobj* m) : Shape(std::move(v)), m_(m) {}
        // This runs before ~Shape lowers the count. The base holds its own copy of the values, so
        // nothing it uses goes with the metaobject.
        ~OwningShape() override { delete m_; }

    private:
        Metaobj* m_;
    };
    ObjectValues v_;
    bool makes_;
};

// Records every event; answers 0.
class Recorder : public ExportNfy {
public:
    struct Told {
        std::uint32_t event;
        std::uintptr_t first, second;
    };
    // The counter belongs to the caller and must outlive the recorder, whose destructor raises it.
    // Null means that nobody is counting.
    explicit Recorder(std::atomic<int>* destroyed = nullptr) : ExportNfy(kSimKindNotifier), destroyed_(destroyed) {}
    ~Recorder() override
    {
        if (destroyed_)
            ++*destroyed_;
    }
    Error notify(std::uint32_t event, void* data, bool owns) override
    {
        // The lock keeps notifications from several threads apart, but told and requested are
        // public and read without it, so a test should read them once no more notifications can
        // arrive.
        std::lock_guard<std::mutex> hold(lock_);
        const auto* pair = static_cast<const NotifyPair*>(data);
        // Event 5 carries a NotifyNameRequest instead of a pair, so its data must not be read as
        // two numbers. It is recorded with zeros, as is an event without data.
        told.push_back(Told{event, pair && event != 5 ? pair->first : 0, pair && event != 5 ? pair->second : 0});
        if (event == 5) {
            auto* request = static_cast<NotifyNameRequest*>(data);
            // The text is copied into a string before the release below, after which the request
            // may not be touched. A missing request or name is recorded as an empty string, which
            // keeps one entry for each event 5.
            requested.push_back(request && request->name ? request->name->text() : "");
            if (owns && request)
                vexamem_Release(request);
        }
        // The event has been recorded by now, so a test that sets failWith still sees what was
        // told.
        return failWith ? makeError(failWith, "recorder", __LINE__) : 0;
    }
    // An error code to answer with (0: none).
    std::uint16_t failWith = 0;
    std::vector<Told> told;
    std::vector<std::string> requested;

private:
    std::mutex lock_;
    std::atomic<int>* destroyed_;
};

// Script pieces.
using Script = ScriptPipe::Script;

inline const Resolution& twips()
{
    static const Resolution r(1440.0, kUnitInch);
    return r;
}

inline std::shared_ptr<Metaobj> doc(const char* name = "D") { return std::make_shared<DocMetaobj>(NLStr(name, 850), nullptr, 0); }
// The default size in 1/1440 inch is 8.5 by 11 inches: 12240 / 1440 and 15840 / 1440.
inline std::shared_ptr<Metaobj> page(const char* name = "P", std::int32_t w = 12240, std::int32_t h = 15840)
{
    return std::make_shared<PageMetaobj>(NLStr(name, 850), w, h, twips(), twips(), 0, nullptr, 0);
}
inline std::shared_ptr<Metaobj> group(const char* name = "G") { return std::make_shared<NameMetaobj>(NLStr(name, 850)); }
// Closes whatever the script has open, be it a group, a page or the document, so nested parts need
// one each. streamEnd() makes the metaobject that ends the whole stream, as ScriptPipe does by
// itself after its script.
inline std::shared_ptr<Metaobj> end() { return std::make_shared<EndDocMetaobj>(); }
inline std::shared_ptr<Metaobj> streamEnd(std::uint32_t value = 0) { return std::make_shared<EndMetaobj>(value); }
inline std::shared_ptr<Metaobj> shape(const char* name = "S", std::int32_t w = 300, std::int32_t h = 600,
                                     double dpi = 300.0, std::uint16_t bits = 1)
{
    ObjectValues v;
    v.name = name;
    v.width = w;
    v.height = h;
    v.dpi = dpi;
    v.bits = bits;
    return std::make_shared<ShapeMetaobj>(v);
}
// Presentation data whose object cannot be made.
inline std::shared_ptr<Metaobj> barren(const char* name = "F")
{
    ObjectValues v;
    v.name = name;
    return std::make_shared<ShapeMetaobj>(v, false);
}
inline std::shared_ptr<Metaobj> area(std::int32_t x = 0, std::int32_t y = 0, std::int32_t w = 1440, std::int32_t h = 2880,
                                    std::int16_t orientation = 0, std::uint32_t mix = 0)
{
    AreaValues a;
    a.orientation = orientation;
    a.mix = mix;
    a.xResolution = a.yResolution = twips();
    a.originX = x;
    a.originY = y;
    a.width = w;
    a.height = h;
    a.mapping = kMappingPosition;
    a.sizeKnown = 1;
    return std::make_shared<AreaMetaobj>(a);
}

inline std::string nameOf(const Resource& r)
{
    NLStr name;
    // The error is not looked at; a name without text comes back as an empty string.
    r.queryName(name);
    return name.text() ? name.text() : "";
}

// A request for a resource by name, in memory of the library (the receiver
// frees it when it is handed over).
inline NotifyNameRequest* requestFor(const NLStr& name, Resource** slot)
{
    void* block = vexamem_StringMemory(sizeof(NotifyNameRequest), __LINE__, "test");
    auto* request = static_cast<NotifyNameRequest*>(block);
    // Only the two pointers are stored, so the name and the slot must live as long as the request
    // does.
    request->name = &name;
    request->outputSlot = slot;
    return request;
}

// Presentation text for an area of 1 by 1/3 inch: "Hi" a sixth of an inch
// down in the fixed-pitch face.
inline PTextMetaobj* hiText()
{
    static const std::uint8_t data[] = {0x2B, 0xD3, 0x04, 0xD2, 0x00, 0xF0, 'H', 'i'};
    PtrList fonts;
    void* block = nullptr;
    if (vexamem_Allocate(sizeof(FontEntry), &block, __LINE__, "test") != 0)
        return nullptr;
    // The entry is constructed in place because the block comes from the library's allocator and
    // not from new.
    auto* font = new (block) FontEntry();
    font->codePage = 437;
    font->increment = 144;
    font->verticalSize = 240;
    fonts.append(font);
    // The block is one byte longer than the data, but only the 8 data bytes are copied and given
    // to the source as its length.
    auto* copy = static_cast<std::uint8_t*>(vexamem_StringMemory(sizeof data + 1, __LINE__, "test"));
    std::memcpy(copy, data, sizeof data);
    return new PTextMetaobj(NLStr("T", 850), new BuffSrc(copy, sizeof data, true), &fonts, 1440, 480, twips(),
                            twips());
}

} // namespace vexa::test
