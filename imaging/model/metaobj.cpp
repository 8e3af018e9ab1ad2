// imaging/model/metaobj.cpp — metaobjects.

#include "imaging/model/metaobj.h"
#include "imaging/model/ptext.h"

#include "imaging/model/graphic.h"
#include "imaging/model/image.h"
#include "imaging/model/resref.h"

#include "imaging/codecs/bilevel.h"
#include "imaging/codecs/codedsrc.h"
#include "imaging/model/moparr.h"

#include <cstring>
#include <new>

#undef VEXA_UNIT
// Makes, copies and destroys metaobjects and opens an image's coded data for decoding.
// Constructors record a failure in pending_, which several later calls test before they work.
// Document and page copies share one counted record, while image, text and graphic copies clone
// their byte sources and own the clones. Image decoding goes from openRaster or openRuns through
// buildChain to a pipe that opens a fresh clone of the coded data, so the image's own source
// serves as a template. A grid size learned on the way is kept in the image for later calls.
#define VEXA_UNIT "metaobj"

namespace vexa {

namespace {

void releaseData(void* data)
{
    if (data)
        vexamem_Release(data);
}

// Takes over data and frees the block held before. The length is forced to 0 for null data, so a
// reader of the record never sees a length without a block.
void* setShared(SharedData* shared, void* data, std::uint32_t length)
{
    releaseData(shared->data);
    shared->data = data;
    shared->length = data ? length : 0;
    return data;
}

// A copy of a byte source through its clone slot, its pending error chained.
Error cloneSource(ByteSrc* source, ByteSrc*& copy)
{
    copy = source ? source->clone() : nullptr;
    if (!copy)
        return VEXA_ERROR(kErrNoMemory);
    // A coded source can be cloned and still carry a pending error. Any nonzero value, a warning
    // too, discards the copy, so the caller gets either 0 with a copy or an error with null.
    if (auto* coded = dynamic_cast<CodedSrc*>(copy)) {
        if (Error e = coded->pendingError()) {
            delete copy;
            copy = nullptr;
            return VEXA_SITE(e);
        }
    }
    return 0;
}

// The image's coded data opened anew for every decoding chain.
class ClonePipe : public EncPipe {
public:
    // Borrows the coded source without owning it, so the image must outlive the pipe. A null
    // source is accepted here and makes openCodedSrc answer null.
    explicit ClonePipe(CodedSrc* coded) : EncPipe(coded ? coded->encoding() : nullptr), coded_(coded) {}
    CodedSrc* openCodedSrc() override
    {
        ByteSrc* copy = nullptr;
        if (cloneSource(coded_, copy))
            return nullptr;
        // cloneSource gives a plain ByteSrc, so the type is checked again; a copy of another kind
        // is deleted here because nobody else holds it.
        auto* coded = dynamic_cast<CodedSrc*>(copy);
        if (!coded)
            delete copy;
        return coded;
    }

private:
    CodedSrc* coded_;
};

} // namespace

// --- NamedMetaobj ---

NamedMetaobj::NamedMetaobj(const NLStr& name) : name_(name)
{
    if (Error e = name_.pendingError())
        VEXA_PASS(pending_, e);
}

Error NamedMetaobj::queryName(NLStr& out) const
{
    if (pending_)
        return pending_;
    // The target string is refused if it already carries an error, so that error is reported and
    // not covered by the assignment.
    if (Error e = out.pendingError())
        return e;
    out = name_;
    return out.pendingError();
}

Error NamedMetaobj::copyName(Str& out) const
{
    // The test is on the real type of the string. An NLStr goes through queryName and its pending
    // check; another Str is assigned directly, and pending_ is not consulted.
    if (auto* coded = dynamic_cast<NLStr*>(&out))
        return VEXA_SITE(queryName(*coded));
    out = name_;
    return VEXA_SITE(out.pendingError());
}

Error NamedMetaobj::setName(const NLStr& name)
{
    // Less strict than queryName: a pending warning does not stop the change, an error does.
    if (isError(pending_))
        return pending_;
    if (Error e = name.pendingError())
        return e;
    name_ = name;
    // A bad argument was refused above with the old name intact. A failure in the assignment
    // itself has already touched name_, so it becomes the pending error of the whole metaobject.
    if (Error e = name_.pendingError()) {
        pending_ = e;
        return e;
    }
    return 0;
}

// --- document and page ---

DataMetaobj::DataMetaobj(const NLStr& name, SharedData* fresh, void* data, std::uint32_t length)
    : NamedMetaobj(name), shared_(fresh)
{
    // The constructor has taken over data even when there is no record to hold it, so the block
    // must be released here. The missing record replaces an earlier name error in pending_.
    if (!shared_) {
        releaseData(data);
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    // A fresh record starts with a count of 1, which stands for this object, so nothing is added
    // here.
    setShared(shared_, data, length);
}

DataMetaobj::DataMetaobj(const NLStr& name, SharedData* shared) : NamedMetaobj(name), shared_(shared)
{
    // The record must not be null; the clone methods test shared_ before they come here. The count
    // is a plain integer, so copies used on several threads need a lock around making and
    // destroying them.
    ++shared_->references;
}

DataMetaobj::~DataMetaobj()
{
    // With an original and two clones the count runs 3, 2, 1, 0, and the last holder frees. The
    // block goes first because the record's destructor does not release it; that destructor is
    // virtual, so a page record is destroyed whole.
    if (shared_ && --shared_->references == 0) {
        releaseData(shared_->data);
        delete shared_;
    }
}

void DataMetaobj::queryData(void*& data, std::uint32_t& length) const
{
    data = shared_ ? shared_->data : nullptr;
    length = shared_ ? shared_->length : 0;
}

void DataMetaobj::setData(void* data, std::uint32_t length)
{
    // Ownership of data passes in either case: without a record to keep it, the block is freed at
    // once.
    if (shared_)
        setShared(shared_, data, length);
    else
        releaseData(data);
}

DocMetaobj::DocMetaobj(const NLStr& name, void* data, std::uint32_t length)
    : DataMetaobj(name, new (std::nothrow) SharedData, data, length)
{
}

Metaobj* DocMetaobj::clone() const { return shared_ ? new DocMetaobj(name_, shared_) : nullptr; }

namespace {

// Null when memory runs out; the DataMetaobj constructor then frees the caller's data and sets the
// pending error.
PageRecord* pageRecord(std::int32_t width, std::int32_t height, const Resolution& xResolution,
                       const Resolution& yResolution, std::uint32_t attribute)
{
    auto* record = new (std::nothrow) PageRecord;
    if (record) {
        record->width = width;
        record->height = height;
        record->xResolution = xResolution;
        record->yResolution = yResolution;
        record->attribute = attribute;
    }
    return record;
}

} // namespace

PageMetaobj::PageMetaobj(const NLStr& name, std::int32_t width, std::int32_t height, const Resolution& xResolution,
                         const Resolution& yResolution, std::uint32_t attribute, void* data, std::uint32_t length)
    : DataMetaobj(name, pageRecord(width, height, xResolution, yResolution, attribute), data, length)
{
}

Metaobj* PageMetaobj::clone() const { return shared_ ? new PageMetaobj(name_, shared_) : nullptr; }

const PageRecord& PageMetaobj::page() const
{
    // The result is a reference, so the zero record must be static to outlive the call. The
    // downcast holds because a page's record comes from pageRecord or from another page.
    static const PageRecord none{};
    return shared_ ? static_cast<const PageRecord&>(*shared_) : none;
}

// --- the markers ---

Metaobj* NameMetaobj::clone() const { return new NameMetaobj(name_); }
Metaobj* EndDocMetaobj::clone() const { return new EndDocMetaobj(value_); }
Metaobj* EndMetaobj::clone() const { return new EndMetaobj(value_); }
Metaobj* AreaMetaobj::clone() const { return new AreaMetaobj(values_); }

Error AreaMetaobj::rotate(std::int16_t angle)
{
    if (angle % 90 != 0)
        VEXA_DIAGNOSE();
    // Added as unsigned values so the sum wraps at 16 bits. 270 and 180 give 450, which is not
    // reduced to 90; 32760 and 90 give -32686. Readers of the orientation must do their own
    // reduction.
    values_.orientation = static_cast<std::int16_t>(static_cast<std::uint16_t>(values_.orientation) +
                                                    static_cast<std::uint16_t>(angle));
    return 0;
}

// --- image ---

ImageMetaobj::ImageMetaobj(const NLStr& name, std::int32_t dataWidth, std::int32_t dataHeight,
                           const Resolution& dataXResolution, const Resolution& dataYResolution, std::int32_t width,
                           std::int32_t height, const Resolution& xResolution, const Resolution& yResolution,
                           CodedSrc* coded, EncDesc* encoding)
    : PresMetaobj(name), coded_(coded), dataWidth_(dataWidth), dataHeight_(dataHeight),
      dataXResolution_(dataXResolution), dataYResolution_(dataYResolution), width_(width), height_(height),
      xResolution_(xResolution), yResolution_(yResolution), encoding_(encoding)
{
}

ImageMetaobj::~ImageMetaobj()
{
    delete coded_;
    delete encoding_;
}

// Needs both the coded data and the presentation encoding; if either is missing or cannot be
// copied, the result is null. The data size goes along, so a size learned by decoding is not
// worked out again for the copy.
Metaobj* ImageMetaobj::clone() const
{
    ByteSrc* data = nullptr;
    if (cloneSource(coded_, data))
        return nullptr;
    auto* coded = dynamic_cast<CodedSrc*>(data);
    EncDesc* encoding = nullptr;
    if (!coded || !encoding_ || encoding_->clone(encoding) || !encoding) {
        delete data;
        return nullptr;
    }
    auto* copy = new ImageMetaobj(name_, dataWidth_, dataHeight_, dataXResolution_, dataYResolution_, width_, height_,
                                  xResolution_, yResolution_, coded, encoding);
    if (!copy) {
        delete coded;
        delete encoding;
    }
    return copy;
}

PData* ImageMetaobj::createPData() { return new Image(this); }

void ImageMetaobj::rescaleResolution(bool across, const Resolution& resolution)
{
    Resolution& presented = across ? xResolution_ : yResolution_;
    Resolution& data = across ? dataXResolution_ : dataYResolution_;
    // The ratio must be taken before the presented resolution is overwritten. Going from 300 to
    // 600 per inch gives 2, so a data resolution of 200 becomes 400. The old presented value is
    // the divisor and must not be zero.
    const Float ratio = resolution.convert(kUnitInch) / presented.convert(kUnitInch);
    data = Resolution(data.convert(kUnitInch) * ratio, kUnitInch);
    presented = resolution;
}

// Pointers obtained earlier from presentationEncoding are dead after this call.
void ImageMetaobj::replaceEncoding(EncDesc* encoding)
{
    delete encoding_;
    encoding_ = encoding;
}

namespace {

Error openRasterOf(ImageMetaobj& image, RasFilt*& out, double* xScale, double* yScale, const ColInfo* target,
                   std::uint32_t option, std::uint16_t flags, const std::uint32_t* size)
{
    ClonePipe pipe(image.coded());
    return EncPipe::openRasterPipe(pipe, out, xScale, yScale, target, option, size, flags);
}

// Has the same parameters as openRasterOf so that buildChain can call either one; the caller's
// flags are ignored here and a fixed value is passed.
Error openRunsOf(ImageMetaobj& image, RasFilt*& out, double* xScale, double* yScale, const ColInfo* target,
                 std::uint32_t option, std::uint16_t, const std::uint32_t* size)
{
    ClonePipe pipe(image.coded());
    return EncPipe::openRunPipe(pipe, out, xScale, yScale, target, option, size, 4);
}

using OpenWith = Error (*)(ImageMetaobj&, RasFilt*&, double*, double*, const ColInfo*, std::uint32_t, std::uint16_t,
                           const std::uint32_t*);

// Builds a chain; when the decoder asks for the size first, opens once at
// scale 1 to learn it and builds again.
Error buildChain(OpenWith open, ImageMetaobj& image, std::int32_t& dataWidth, std::int32_t& dataHeight,
                 RasFilt*& out, double* xScale, double* yScale, const ColInfo* target, std::uint32_t option,
                 std::uint16_t flags)
{
    // Width and height are references to the image's own fields, so a size found here stays. On an
    // error the chain may still be set, and the caller has to delete it.
    out = nullptr;
    std::uint32_t size[2] = {static_cast<std::uint32_t>(dataWidth), static_cast<std::uint32_t>(dataHeight)};
    Error e = open(image, out, xScale, yScale, target, option, flags, size);
    if (codeOf(e) == kErrImageSizeNeeded) {
        delete out;
        out = nullptr;
        // The probe gets scales of its own, so it cannot write to the caller's.
        double one = 1.0, alsoOne = 1.0;
        RasFilt* probe = nullptr;
        e = open(image, probe, &one, &alsoOne, target, option, flags, size);
        if (probe && !isError(e)) {
            Rect extent;
            // With a stored size of 0 by 0 and a probe extent of 1728 by 2200, the second build is
            // given 1728 and 2200. If the probe fails, the stored values stay and are tried once
            // more.
            if (!isError(probe->getExtent(extent))) {
                dataWidth = extent.width;
                dataHeight = extent.height;
            }
        }
        delete probe;
        size[0] = static_cast<std::uint32_t>(dataWidth);
        size[1] = static_cast<std::uint32_t>(dataHeight);
        // This result replaces the probe's, so a probe failure is not itself reported.
        e = open(image, out, xScale, yScale, target, option, flags, size);
    }
    return e;
}

} // namespace

Error ImageMetaobj::queryImageSize(std::int32_t& width, std::int32_t& height)
{
    if (isError(pending_))
        return pending_;
    // Both sides must be known: 1700 by 0 counts as unknown and is decoded.
    if (dataWidth_ != 0 && dataHeight_ != 0) {
        width = dataWidth_;
        height = dataHeight_;
        return 0;
    }
    if (!coded_ || !coded_->encoding())
        return VEXA_ERROR(kErrNoMemory);
    double one = 1.0, alsoOne = 1.0;
    RasFilt* filter = nullptr;
    Error chain = 0;
    const std::uint32_t size[2] = {static_cast<std::uint32_t>(dataWidth_), static_cast<std::uint32_t>(dataHeight_)};
    // Each step runs only if the one before it passed, and the filter is deleted below whatever
    // the outcome.
    if (!VEXA_PASS(chain, openRasterOf(*this, filter, &one, &alsoOne, coded_->encoding()->colour(), 0, 1, size)) &&
        filter && !VEXA_PASS(chain, filter->pendingError())) {
        Rect extent;
        if (!VEXA_PASS(chain, filter->getExtent(extent))) {
            dataWidth_ = extent.width;
            dataHeight_ = extent.height;
        }
    }
    delete filter;
    // Set on failure too, with the stored values, which may be zero; the returned error tells the
    // two cases apart.
    width = dataWidth_;
    height = dataHeight_;
    return chain;
}

Error ImageMetaobj::openRaster(RasFilt*& filter, double* xScale, double* yScale, const ColInfo* target,
                               std::uint32_t targetOption, std::uint16_t flags)
{
    filter = nullptr;
    if (isError(pending_))
        return pending_;
    Error chain = 0;
    VEXA_PASS(chain, buildChain(openRasterOf, *this, dataWidth_, dataHeight_, filter, xScale, yScale, target,
                                targetOption, flags));
    // The chain is checked for its own pending error before it is moved to the first line, where
    // the reader starts.
    if (filter && !isError(chain)) {
        VEXA_PASS(chain, filter->pendingError());
        std::uint32_t at = 0;
        if (!isError(chain))
            VEXA_PASS(chain, filter->seekLine(0, kLineFromStart, at));
    }
    // Only an error drops the chain. A warning is returned together with a usable filter, so
    // callers must test with isError and not for nonzero.
    if (isError(chain)) {
        delete filter;
        filter = nullptr;
    }
    return chain;
}

Error ImageMetaobj::openRuns(RasFilt*& runs, double* xScale, double* yScale, const ColInfo* target,
                             std::uint32_t targetOption, std::uint16_t flags)
{
    runs = nullptr;
    if (isError(pending_))
        return pending_;
    const EncDesc* encoding = coded_ ? coded_->encoding() : nullptr;
    // A missing encoding is an error, while an unsuitable one below gives 0 with null runs;
    // callers must therefore check the pointer as well as the result.
    if (!encoding)
        return VEXA_ERROR(kErrNoMemory);
    // Only a compression with a run decoder, stored top-down without a
    // reserved value, has runs to give.
    if (!encoding->compression() || !encoding->compression()->supportsRunDecode() || encoding->lineOrder() == 0 ||
        encoding->reservedValue() != 0)
        return 0;
    Error chain = 0;
    VEXA_PASS(chain, buildChain(openRunsOf, *this, dataWidth_, dataHeight_, runs, xScale, yScale, target,
                                targetOption, flags));
    if (runs && !isError(chain)) {
        VEXA_PASS(chain, runs->pendingError());
        // Run sources are rewound by their byte seek; they refuse line seeks.
        std::int32_t at = 0;
        // The byte seek belongs to RunSrc, so a chain of another type cannot be rewound and is
        // turned into an error.
        auto* source = dynamic_cast<RunSrc*>(runs);
        if (!isError(chain))
            VEXA_PASS(chain, source ? source->seek(0, 0, at) : VEXA_ERROR(kErrBadValue));
    }
    if (isError(chain)) {
        delete runs;
        runs = nullptr;
    }
    return chain;
}

// --- text ---

PTextMetaobj::PTextMetaobj(const NLStr& name, ByteSrc* text, PtrList* fonts, std::int32_t width, std::int32_t height,
                           const Resolution& xUnits, const Resolution& yUnits)
    : PresMetaobj(name), text_(text), xUnits_(xUnits), yUnits_(yUnits), width_(width), height_(height)
{
    // No font list is a valid text; fonts_ then stays null. The later early returns leave a
    // constructed object whose destructor still deletes the text source.
    if (!fonts)
        return;
    fonts_ = new (std::nothrow) PtrList();
    if (!fonts_) {
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    if (Error e = fonts_->pendingError()) {
        VEXA_PASS(pending_, e);
        return;
    }
    for (std::uint16_t i = 0; i < fonts->count(); ++i) {
        const void* from = fonts->at(i);
        // Empty slots are left out, so positions can shift: a list of A, null, B is copied as A,
        // B.
        if (!from)
            continue;
        void* block = nullptr;
        if (vexamem_Allocate(sizeof(FontEntry), &block, __LINE__, VEXA_UNIT) || !block) {
            pending_ = VEXA_ERROR(kErrNoMemory);
            return;
        }
        auto* entry = new (block) FontEntry();
        // A byte copy, so FontEntry must stay trivially copyable; a string or other owning member
        // would break it.
        std::memcpy(entry, from, sizeof(FontEntry));
        if (Error e = fonts_->append(entry)) {
            // The list did not take the entry, so the block is still ours to free.
            vexamem_Free(&block, __LINE__, VEXA_UNIT);
            VEXA_PASS(pending_, e);
            return;
        }
    }
}

PTextMetaobj::~PTextMetaobj()
{
    delete text_;
    delete fonts_;
}

Metaobj* PTextMetaobj::clone() const
{
    if (isError(pending_))
        return nullptr;
    ByteSrc* text = nullptr;
    // A text without a source cannot be cloned, since cloneSource answers null with an error.
    if (cloneSource(text_, text))
        return nullptr;
    auto* copy = new PTextMetaobj(name_, text, fonts_, width_, height_, xUnits_, yUnits_);
    if (!copy)
        delete text;
    return copy;
}

PData* PTextMetaobj::createPData() { return new PText(this); }

// --- resource reference and graphic ---

Metaobj* ResRefMetaobj::clone() const { return new ResRefMetaobj(name_, type_, level_); }

PData* ResRefMetaobj::createPData() { return new ResRef(this); }

GraphicMetaobj::GraphicMetaobj(const NLStr& name, const Resolution& xResolution, const Resolution& yResolution,
                               std::int32_t width, std::int32_t height, ByteSrc* cache)
    : PresMetaobj(name), width_(width), height_(height), xResolution_(xResolution), yResolution_(yResolution),
      cache_(cache)
{
}

GraphicMetaobj::GraphicMetaobj(const NLStr& name, const Resolution& xResolution, const Resolution& yResolution,
                               std::int32_t width, std::int32_t height, GraphicColour colour)
    : PresMetaobj(name), width_(width), height_(height), xResolution_(xResolution), yResolution_(yResolution),
      colour_(colour)
{
}

GraphicMetaobj::~GraphicMetaobj() { delete cache_; }

Metaobj* GraphicMetaobj::clone() const
{
    // The cache decides which constructor is used. The one with a cache does not set the colour,
    // so it has to be copied afterwards.
    if (!cache_)
        return new GraphicMetaobj(name_, xResolution_, yResolution_, width_, height_, colour_);
    ByteSrc* cache = cache_->clone();
    if (!cache)
        return nullptr;
    auto* copy = new GraphicMetaobj(name_, xResolution_, yResolution_, width_, height_, cache);
    if (!copy) {
        delete cache;
        return nullptr;
    }
    copy->colour_ = colour_;   // the cached graphic keeps its colour too
    return copy;
}

PData* GraphicMetaobj::createPData() { return new Graphic(this); }

} // namespace vexa
