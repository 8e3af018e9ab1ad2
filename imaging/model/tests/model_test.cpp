// The document model's carriers: metaobjects and their pipes, metaobject and
// record lists, the presentation-data bases' default answers, and object
// areas with their units and turns.

#include "imaging/codecs/tests/memcoded.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/mobjlist.h"
#include "imaging/model/moparr.h"
#include "imaging/model/mopipe.h"
#include "imaging/model/objarea.h"
#include "imaging/model/ptext.h"
#include "imaging/model/resource.h"
#include "imaging/model/tests/scriptpipe.h"
#include "imaging/raster/ras2img.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>

namespace {

using namespace vexa;

void* callerData(const char* text)
{
    const auto n = std::uint32_t(std::strlen(text) + 1);
    void* block = vexamem_StringMemory(n, __LINE__, "test");
    std::memcpy(block, text, n);
    return block;
}

TEST(Metaobjects, PageAndDocumentDataIsSharedByClonesAndGoesWithTheLast)
{
    const Resolution inch(1440.0, kUnitInch);
    auto page = std::make_unique<PageMetaobj>(NLStr("P1", 850), 100, 200, inch, inch, 3, callerData("one"), 4);
    std::unique_ptr<Metaobj> copy(page->clone());
    ASSERT_NE(copy, nullptr);
    auto& clone = static_cast<PageMetaobj&>(*copy);
    EXPECT_EQ(clone.page().width, 100);
    EXPECT_EQ(clone.page().attribute, 3u);
    clone.setData(callerData("two"), 4);   // the old data is freed, both see the new
    void* data = nullptr;
    std::uint32_t length = 0;
    page->queryData(data, length);
    EXPECT_STREQ(static_cast<const char*>(data), "two");
    page.reset();   // the clone keeps it (ASan watches)
    clone.queryData(data, length);
    EXPECT_STREQ(static_cast<const char*>(data), "two");
    clone.setData(nullptr, 5);
    clone.queryData(data, length);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);

    DocMetaobj document(NLStr("D", 850), callerData("doc"), 4);
    std::unique_ptr<Metaobj> other(document.clone());
    static_cast<DocMetaobj&>(*other).setData(callerData("new"), 4);
    document.queryData(data, length);
    EXPECT_STREQ(static_cast<const char*>(data), "new");
    EXPECT_EQ(document.queryType(), kMetaDocument);
}

TEST(Metaobjects, NamesMarkersAndAreasCloneAndTurn)
{
    NameMetaobj group(NLStr("group", 850));
    NLStr name;
    ASSERT_EQ(group.queryName(name), 0u);
    EXPECT_EQ(std::string(name.text()), "group");
    ASSERT_EQ(group.setName(NLStr("other", 500)), 0u);
    std::unique_ptr<Metaobj> copy(group.clone());
    ASSERT_EQ(static_cast<NameMetaobj&>(*copy).queryName(name), 0u);
    EXPECT_EQ(std::string(name.text()), "other");
    EXPECT_EQ(name.codePage(), 500u);

    struct Marker { std::unique_ptr<Metaobj> m; std::uint32_t type; };
    Marker markers[] = {{std::make_unique<EndDocMetaobj>(0), kMetaEndDocument},
                        {std::make_unique<EndMetaobj>(0), kMetaEnd},
                        {std::make_unique<ResRefMetaobj>(NLStr("R", 850), 7, 2), kMetaResourceRef}};
    for (Marker& k : markers) {
        std::unique_ptr<Metaobj> c(k.m->clone());
        EXPECT_EQ(c->queryType(), k.type);
    }
    EXPECT_EQ(static_cast<ResRefMetaobj&>(*markers[2].m).level(), 2u);

    AreaValues values;
    values.mapping = kMappingCentre;
    AreaMetaobj area(values);
    EXPECT_EQ(area.rotate(180), 0u);
    EXPECT_EQ(area.rotate(180), 0u);
    EXPECT_EQ(area.values().orientation, 360);   // no reduction
    EXPECT_EQ(area.rotate(45), 0u);              // a diagnostic, added all the same
    EXPECT_EQ(area.values().orientation, 405);
    std::unique_ptr<Metaobj> areaCopy(area.clone());
    EXPECT_EQ(static_cast<AreaMetaobj&>(*areaCopy).values().mapping, kMappingCentre);
}

TEST(Metaobjects, TextFontsAreCopiedAndGraphicsKeepTheirColour)
{
    PtrList fonts;
    for (std::int16_t id : {1, 2, 3}) {
        void* block = nullptr;
        ASSERT_EQ(vexamem_Allocate(sizeof(FontEntry), &block, __LINE__, "test"), 0u);
        auto* font = new (block) FontEntry();
        font->localId = id;
        font->codePage = std::uint16_t(500 + id);
        ASSERT_EQ(fonts.append(font), 0u);
    }
    auto* data = static_cast<std::uint8_t*>(vexamem_StringMemory(3, __LINE__, "test"));
    PTextMetaobj text(NLStr("T", 850), new BuffSrc(data, 2, true), &fonts, 10, 20, Resolution(1440.0, kUnitInch),
                      Resolution(1440.0, kUnitInch));
    ASSERT_EQ(text.queryError(), 0u);
    ASSERT_NE(text.fonts(), &fonts);
    ASSERT_EQ(text.fonts()->count(), 3u);
    EXPECT_EQ(static_cast<FontEntry*>(text.fonts()->at(0))->weightClass, 5);
    std::unique_ptr<Metaobj> copy(text.clone());
    ASSERT_NE(copy, nullptr);
    auto& clone = static_cast<PTextMetaobj&>(*copy);
    static_cast<FontEntry*>(clone.fonts()->at(1))->codePage = 437;
    EXPECT_EQ(static_cast<FontEntry*>(text.fonts()->at(1))->codePage, 502);
    EXPECT_EQ(clone.width(), 10);

    const Resolution dpi(300.0, kUnitInch);
    GraphicMetaobj cached(NLStr("G", 850), dpi, dpi, 5, 5, new BuffSrc(nullptr, 0, false));
    GraphicMetaobj coloured(NLStr("G", 850), dpi, dpi, 5, 5, GraphicColour{0x1234, 7});
    for (GraphicMetaobj* g : {&cached, &coloured}) {
        std::unique_ptr<Metaobj> c(g->clone());
        ASSERT_NE(c, nullptr);
        auto& graphic = static_cast<GraphicMetaobj&>(*c);
        EXPECT_EQ((g == &cached), graphic.cache() != nullptr);
    }
    // The colour comes with a clone, a cached graphic's too.
    cached.setColour(GraphicColour{0x4321, 3});
    for (GraphicMetaobj* g : {&cached, &coloured}) {
        std::unique_ptr<Metaobj> c(g->clone());
        EXPECT_EQ(static_cast<GraphicMetaobj&>(*c).colour().value, g->colour().value);
        EXPECT_EQ(static_cast<GraphicMetaobj&>(*c).colour().extra, g->colour().extra);
    }

    // A text metaobject becomes a text, a graphic metaobject a graphic; each
    // owns its metaobject.
    std::unique_ptr<PData> madeText(static_cast<PTextMetaobj*>(text.clone())->createPData());
    ASSERT_NE(madeText, nullptr);
    EXPECT_EQ(madeText->kind(), kSimKindPresText);
    EXPECT_EQ(madeText->queryType(), kPresTypeText);
    std::unique_ptr<PData> made(static_cast<GraphicMetaobj*>(coloured.clone())->createPData());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->kind(), kSimKindGraphic);
    EXPECT_EQ(made->queryType(), kPresTypeGraphic);
}

// A compression whose decoder wants the image size before it decodes at any
// scale but 1; uncompressed bytes otherwise, 4 × 3 pixels of 8 bits. Counts
// its decodings.
class SizeFirst : public CD {
public:
    static inline int decodes = 0;
    SizeFirst() : inner_(makeCD(Compression::None)) {}
    ~SizeFirst() override { delete inner_; }
    const char* getName() const override { return "SIZEFIRST"; }
    Compression kind() const override { return Compression::None; }
    CD* clone() const override { return new SizeFirst; }
    bool operator==(const CD& o) const override { return dynamic_cast<const SizeFirst*>(&o) != nullptr; }
    Error computeDecodeScale(double* x, double* y, const std::uint32_t* size, const double* up,
                             const double* down) const override
    {
        return inner_->computeDecodeScale(x, y, size, up, down);
    }
    Error createRasterDecoder(CodedSrc* coded, double* x, double* y, const ColInfo* target, std::uint32_t option,
                              const std::uint32_t* size, std::uint16_t alignment, RasFilt*& decoder) const override
    {
        ++decodes;
        const bool unknown = !size || size[0] == 0;
        if (unknown && ((x && *x != 1.0) || (y && *y != 1.0))) {
            delete coded;
            decoder = nullptr;
            return makeError(kErrImageSizeNeeded, "test", __LINE__);
        }
        const std::uint32_t own[2] = {4, 3};
        return inner_->createRasterDecoder(coded, x, y, target, option, unknown ? own : size, alignment, decoder);
    }
    Error createRunDecoder(CodedSrc* coded, double* x, double* y, const ColInfo* target, std::uint32_t option,
                           const std::uint32_t* size, std::uint16_t alignment, RasFilt*& decoder) const override
    {
        return inner_->createRunDecoder(coded, x, y, target, option, size, alignment, decoder);
    }
    Error createEncoder(RasFilt* raster, const EncDesc& target, CodedSrc*& encoder) const override
    {
        return inner_->createEncoder(raster, target, encoder);
    }

private:
    CD* inner_;
};

std::unique_ptr<ImageMetaobj> image(CD* compression, std::int32_t width, std::int32_t height)
{
    const std::uint8_t depths[4] = {8, 0, 0, 0};
    EncDesc coding(compression, new ColInfo(kColourGrey256), 1, 0, 1, 0, 0, 1, 1, depths);
    std::vector<std::uint8_t> pixels(12);
    for (int i = 0; i < 12; ++i)
        pixels[i] = std::uint8_t(i * 10);
    EncDesc* presentation = nullptr;
    coding.clone(presentation);
    const Resolution dpi(300.0, kUnitInch);
    return std::make_unique<ImageMetaobj>(NLStr("I", 850), width, height, dpi, dpi, width, height, dpi, dpi,
                                          new test::MemCoded(coding, pixels), presentation);
}

TEST(Metaobjects, ImagesOpenAndLearnTheirSizeOnce)
{
    // The size known: no decoding to tell it.
    auto known = image(new SizeFirst, 4, 3);
    SizeFirst::decodes = 0;
    std::int32_t w = 0, h = 0;
    ASSERT_EQ(known->queryImageSize(w, h), 0u);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(SizeFirst::decodes, 0);

    // Unknown: opening at scale 2 meets 1552, learns the size at scale 1 and
    // opens; the size is then known without decoding again.
    auto unknown = image(new SizeFirst, 0, 0);
    double two = 2.0, alsoTwo = 2.0;
    RasFilt* lines = nullptr;
    ASSERT_EQ(unknown->openRaster(lines, &two, &alsoTwo, nullptr, 0, 1), 0u);
    ASSERT_NE(lines, nullptr);
    delete lines;
    const int decodesToOpen = SizeFirst::decodes;
    EXPECT_EQ(decodesToOpen, 3);
    ASSERT_EQ(unknown->queryImageSize(w, h), 0u);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(SizeFirst::decodes, decodesToOpen);

    // Lines come rewound and as stored.
    ASSERT_EQ(known->openRaster(lines, nullptr, nullptr, nullptr, 0, 1), 0u);
    EXPECT_EQ(test::readAll(*lines, 4), (std::vector<std::vector<std::uint8_t>>{{0, 10, 20, 30}, {40, 50, 60, 70},
                                                                                 {80, 90, 100, 110}}));
    delete lines;
    // No run decoder for uncompressed data: nothing and no failure.
    RasFilt* runs = reinterpret_cast<RasFilt*>(1);
    EXPECT_EQ(known->openRuns(runs, nullptr, nullptr, nullptr, 0, 1), 0u);
    EXPECT_EQ(runs, nullptr);
    std::unique_ptr<Metaobj> copy(known->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(static_cast<ImageMetaobj&>(*copy).width(), 4);
}

TEST(MOPipe, NextTypeTakesTheMetaobjectAndTheEndRepeats)
{
    const Resolution inch(1440.0, kUnitInch);
    test::ScriptPipe pipe({std::make_shared<PageMetaobj>(NLStr("P", 850), 1, 1, inch, inch, 0, nullptr, 0),
                           std::make_shared<NameMetaobj>(NLStr("N", 850))});
    std::uint32_t type = 0;
    EXPECT_EQ(pipe.nextType(type), 0u);
    EXPECT_EQ(type, kMetaPage);
    EXPECT_EQ(pipe.nextType(type), 0u);
    EXPECT_EQ(type, kMetaName);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pipe.nextType(type), 0u);
        EXPECT_EQ(type, kMetaEnd);
    }
    test::ScriptPipe unknown({}, 0);
    EXPECT_EQ(codeOf(unknown.nextType(type)), kErrUnknownFormat);
    EXPECT_EQ(type, 0u);
}

TEST(Lists, MetaobjectsComeBackLastFirstAndRecordsByTheirId)
{
    for (bool freeBoxes : {true, false}) {
        EndMetaobj a(1), b(2);
        MObjList list(freeBoxes);
        Metaobj* pa = &a;
        Metaobj* pb = &b;
        ASSERT_EQ(list.append(pa), 0u);
        ASSERT_EQ(list.append(pb), 0u);
        Metaobj* out = nullptr;
        ASSERT_EQ(list.removeFirst(out), 0u);
        EXPECT_EQ(out, &b);
        ASSERT_EQ(list.removeFirst(out), 0u);
        EXPECT_EQ(out, &a);
        const Error empty = list.removeFirst(out);
        EXPECT_EQ(codeOf(empty), kErrListEmpty);
        EXPECT_FALSE(isError(empty));
        EXPECT_EQ(out, &a);
        ASSERT_EQ(list.append(pa), 0u);
        list.clear();   // neither box nor metaobject is lost (ASan and LSan watch)
        EXPECT_EQ(list.count(), 0u);
        EXPECT_EQ(a.value(), 1u);
    }

    PtrList records;
    EXPECT_EQ(FindRecordById(records, 1), nullptr);
    std::vector<std::uint16_t> capacities;
    for (int i = 0; i < 100; ++i) {
        void* block = nullptr;
        ASSERT_EQ(vexamem_Allocate(4, &block, __LINE__, "test"), 0u);
        const std::int16_t id[2] = {std::int16_t(i % 50), std::int16_t(i)};
        std::memcpy(block, id, 4);
        ASSERT_EQ(records.append(block), 0u) << i;
        if (i < 3)
            capacities.push_back(records.blocks.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<std::uint16_t>{2, 2, 4}));
    EXPECT_EQ(records.count(), 100u);
    auto* found = static_cast<std::int16_t*>(FindRecordById(records, 7));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found[1], 7);   // the first of the two with id 7
    EXPECT_EQ(FindRecordById(records, 99), nullptr);
}

// Presentation data that overrides only what every class must.
class Plain : public PData {
public:
    explicit Plain(std::uint32_t kind = kSimKindImage) : PData(kind) {}
    Error duplicateData(PData*& copy) const override { copy = nullptr; return 0; }
    std::uint32_t queryType() const override { return kPresTypeImage; }
    Error queryName(Str& name) const override { return name.assign("plain", 0); }
    Error createMOSource(std::uint32_t, MOPipe*& pipe) override { pipe = nullptr; return 0; }
    bool isIncluded(std::uint16_t, std::uint16_t, std::uint16_t) const override { return true; }
};

TEST(PData, TheDefaultAnswers)
{
    Plain plain;
    std::uint16_t bits = 9;
    EXPECT_EQ(plain.queryMaxBitsPerPixel(bits), 0u);
    EXPECT_EQ(bits, plain.queryBitsPerPixel());
    EXPECT_EQ(bits, 0);
    EXPECT_EQ(plain.queryMaxColorSpace(), plain.queryColorSpace());
    std::uint32_t bytes = 9;
    EXPECT_EQ(plain.queryByteSize(bytes), 0u);
    EXPECT_EQ(bytes, 0u);
    Rect content{1, 1, 1, 1};
    EXPECT_EQ(plain.queryContentRect(content), 0u);
    EXPECT_EQ(content, Rect{});
    std::int32_t w = 9, h = 9;
    plain.querySize(w, h);
    EXPECT_EQ(w + h, 0);
    Ration across(5, 1), down(5, 1);
    EXPECT_EQ(plain.queryExtents(kUnitInch, across, down), 0u);
    EXPECT_EQ(across.numerator(), 0);
    EXPECT_EQ(down.denominator(), 1);
    Resolution r(5.0, 4);
    plain.queryXResolution(r);
    EXPECT_EQ(r.value().value(), 0.0);
    EXPECT_EQ(r.getUnit(), kUnitInch);
    EXPECT_EQ(plain.queryMixOption(), 0u);
    EXPECT_EQ(plain.clone(), nullptr);
    struct Refusal { const char* what; Error e; std::uint16_t code; bool error; };
    ImgSrc* source = reinterpret_cast<ImgSrc*>(1);
    RasterRequest request{};
    for (const Refusal& c : {Refusal{"crop", plain.crop(Rect{0, 1, 0, 1}, 0), 14, false},
                             Refusal{"rotate", plain.rotate(90), 14, true},
                             Refusal{"scale", plain.scale(2, 2), 14, true},
                             Refusal{"createImgSrc", plain.createImgSrc(request, source),
                                     14, false}}) {
        EXPECT_EQ(codeOf(c.e), c.code) << c.what;
        EXPECT_EQ(isError(c.e), c.error) << c.what;
    }
    EXPECT_EQ(source, nullptr);
    PText text;
    EXPECT_FALSE(isError(text.crop(Rect{0, 1, 0, 1}, 0)));
    EXPECT_EQ(codeOf(text.crop(Rect{0, 1, 0, 1}, 0)), 14);
    // The abstract kinds raise a diagnostic only; the object is sound.
    Plain anyData(kSimKindPresObject), anyResource(kSimKindResource);
    EXPECT_EQ(anyData.queryError(), 0u);
    EXPECT_EQ(anyResource.queryError(), 0u);
    Plain owner;
    plain.setOwner(&owner);
    EXPECT_EQ(plain.queryOwner(), &owner);
}

// An object with a grid, resolutions, extents and a rotate of its own choosing.
class Placed : public Plain {
public:
    Placed(std::int32_t w, std::int32_t h, double dpi, bool turns = false) : w_(w), h_(h), dpi_(dpi), turns_(turns) {}
    void querySize(std::int32_t& w, std::int32_t& h) const override { w = w_; h = h_; }
    void queryXResolution(Resolution& out) const override { out = Resolution(dpi_, kUnitInch); }
    void queryYResolution(Resolution& out) const override { out = Resolution(dpi_, kUnitInch); }
    Error queryExtents(std::int32_t unit, Ration& across, Ration& down) const override
    {
        if (dpi_ == 0 || w_ == 0) {
            across = down = Ration(0, 1);
            return 0;
        }
        const double perUnit = Resolution(dpi_, kUnitInch).convert(unit).value();
        across = Float(w_ / perUnit).toRation();
        down = Float(h_ / perUnit).toRation();
        return 0;
    }
    Error rotate(std::uint16_t angle) override
    {
        rotations.push_back(angle);
        return turns_ ? 0 : makeError(kErrBadValue, "test", __LINE__);
    }
    std::vector<std::uint16_t> rotations;

private:
    std::int32_t w_, h_;
    double dpi_;
    bool turns_;
};

ObjEntry entry(AreaValues values, Placed* object)
{
    ObjEntry e;
    e.area = new AreaMetaobj(values);
    e.object = object;
    return e;
}

struct EntryHolder {
    ObjEntry e;
    ~EntryHolder()
    {
        delete e.area;
        delete e.object;
    }
};

AreaValues twips(std::int32_t width, std::int32_t height, std::uint32_t mapping = kMappingPosition)
{
    AreaValues v;
    v.xResolution = v.yResolution = Resolution(1440.0, kUnitInch);
    v.width = width;
    v.height = height;
    v.mapping = mapping;
    v.sizeKnown = 1;
    return v;
}

TEST(ObjectAreas, MapsSizesAndTurns)
{
    // 300 per inch into 1440 per inch: pixel (100, 100) is unit (480, 480).
    EntryHolder position{entry(twips(4800, 4800), new Placed(1000, 1000, 300))};
    Map map;
    ASSERT_EQ(ObjArea::computeMap(position.e, map), 0u);
    const Point p = map.mapPoint(Point{100, 100});
    EXPECT_EQ(p.x, 480);
    EXPECT_EQ(p.y, 480);

    // Centred in an area of its own size: no offsets. Fitted: the smaller factor.
    EntryHolder centred{entry(twips(4800, 2400, kMappingCentre), new Placed(1000, 500, 300))};
    ASSERT_EQ(ObjArea::computeMap(centred.e, map), 0u);
    EXPECT_EQ(map.xOffset().value(), 0.0);
    EXPECT_EQ(map.yOffset().value(), 0.0);
    EntryHolder fitted{entry(twips(2400, 4800, kMappingFit), new Placed(1000, 1000, 300))};
    ASSERT_EQ(ObjArea::computeMap(fitted.e, map), 0u);
    EXPECT_DOUBLE_EQ(map.xScale().value(), 2.4);
    EXPECT_DOUBLE_EQ(map.yScale().value(), 2.4);

    // No resolution: a warning for a reference, an error otherwise.
    EntryHolder flat{entry(twips(10, 10), new Placed(10, 10, 0))};
    EXPECT_TRUE(isError(ObjArea::computeMap(flat.e, map)));

    struct Turn { std::int16_t orientation; std::int32_t w, h; std::uint16_t read; };
    for (const Turn& t : {Turn{90, 200, 100, 90}, Turn{180, 100, 200, 180}, Turn{-90, 200, 100, 270},
                          Turn{360, 100, 200, 0}}) {
        AreaValues v = twips(100, 200);
        v.orientation = t.orientation;
        EntryHolder turned{entry(v, new Placed(10, 10, 300))};
        std::int32_t w = 0, h = 0;
        ObjArea::querySize(turned.e, w, h);
        EXPECT_EQ(w, t.w) << t.orientation;
        EXPECT_EQ(h, t.h) << t.orientation;
        EXPECT_EQ(ObjArea::normalisedOrientation(t.orientation), t.read) << t.orientation;
    }

    // A size derived from the object's extents is kept; no extents, no size.
    AreaValues derived = twips(0, 0);
    derived.sizeKnown = 0;
    EntryHolder fromObject{entry(derived, new Placed(300, 600, 300))};
    std::int32_t w = 0, h = 0;
    ObjArea::querySize(fromObject.e, w, h);
    EXPECT_EQ(w, 1440);
    EXPECT_EQ(h, 2880);
    EXPECT_EQ(fromObject.e.area->values().sizeKnown, 1u);
    EntryHolder empty{entry(derived, new Placed(0, 0, 300))};
    ObjArea::querySize(empty.e, w, h);
    EXPECT_EQ(w + h, 0);
    EXPECT_EQ(empty.e.area->values().sizeKnown, 0u);

    // Turning: 0 and 360 leave the object alone; an object that cannot turn
    // leaves it to the area; one that can gets a new, unturned area.
    auto* stays = new Placed(10, 20, 300);
    EntryHolder still{entry(twips(100, 200), stays)};
    EXPECT_EQ(ObjArea::rotate(still.e, 360), 0u);
    EXPECT_EQ(ObjArea::rotate(still.e, 0), 0u);
    EXPECT_TRUE(stays->rotations.empty());
    EXPECT_EQ(ObjArea::rotate(still.e, 90), 0u);
    EXPECT_EQ(stays->rotations, (std::vector<std::uint16_t>{90}));
    EXPECT_EQ(still.e.area->values().orientation, 90);
    AreaValues offset = twips(480, 960);
    offset.xResolution = Resolution(1440.0, kUnitInch);
    offset.yResolution = Resolution(720.0, kUnitInch);
    EntryHolder turning{entry(offset, new Placed(100, 200, 300, true))};
    AreaMetaobj* before = turning.e.area;
    EXPECT_EQ(ObjArea::rotate(turning.e, 90), 0u);
    ASSERT_NE(turning.e.area, before);
    EXPECT_EQ(turning.e.area->values().orientation, 0);
    EXPECT_EQ(turning.e.area->values().width, 960);
    EXPECT_EQ(turning.e.area->values().height, 480);
    EXPECT_EQ(turning.e.area->values().xResolution.value().value(), 720.0);
}

TEST(ObjectAreas, EntriesAreRemovedTruncatedAndCopied)
{
    OwnArray entries(4, 1, true, ObjArea::disposeEntry);
    for (int i = 0; i < 4; ++i)
        entries[i] = reinterpret_cast<ArraySlot>(ObjArea::makeEntry(new AreaMetaobj(twips(1, 1)), new Plain));
    OwnArray* copy = nullptr;
    ASSERT_EQ(ObjArea::copyEntries(entries, copy), 0u);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->count(), 4u);
    EXPECT_EQ((*copy)[2], entries[2]);
    delete copy;   // does not own them
    ASSERT_EQ(ObjArea::removeEntry(entries, 1), 0u);
    EXPECT_EQ(entries.count(), 3u);
    ASSERT_EQ(ObjArea::truncateEntries(entries, 1), 0u);
    EXPECT_EQ(entries.count(), 1u);
    EXPECT_NE(ObjArea::removeEntry(entries, 40), 0u);
}

// The unit table's exact fractions, as Python's fractions module reduces them.
TEST(Units, ConversionsEqualExactFractions)
{
    struct Case { std::int32_t unit; const char* fraction; };
    const Case cases[] = {{0, "127/50"}, {1, "508/91"}, {2, "1"}, {3, "1"}, {4, "127/5"}, {5, "1"}, {6, "6"},
                          {8, "1440"}, {9, "1"}};
    std::ostringstream script;
    script << "python3 -c \"from fractions import Fraction as F; print(' '.join(repr(float(F(37) * F(f))) for f in [";
    for (const Case& c : cases)
        script << "'" << c.fraction << "',";
    script << "]))\"";
    std::string out;
    if (FILE* pipe = ::popen(script.str().c_str(), "r")) {
        char buffer[1024];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    std::istringstream values(out);
    for (const Case& c : cases) {
        double exact = 0;
        ASSERT_TRUE(values >> exact) << out;
        EXPECT_DOUBLE_EQ(Resolution(37.0, c.unit).convert(kUnitInch).value(), exact) << c.unit;
    }
    EXPECT_EQ(Resolution(37.0, kUnitInch).convert(kUnitPixel).value(), 1.0);
}

} // namespace
