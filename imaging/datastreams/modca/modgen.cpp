// imaging/datastreams/modca/modgen.cpp — the MO:DCA document and overlay writers.

#include "imaging/datastreams/modca/modgen.h"

#include "imaging/api/codepage.h"
#include "imaging/datastreams/builtin.h"
#include "imaging/datastreams/cptables.h"
#include "imaging/datastreams/ioca/iocgen.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/moparr.h"
#include "imaging/model/mopipe.h"

#include <algorithm>
#include <cstring>
#include <new>

#undef VEXA_UNIT
#define VEXA_UNIT "dsmodgen"

namespace vexa {

using namespace modca;

namespace {

// Progress of the writer, kept in state_. Most checks ask three questions: whether anything has
// been written yet (kNothing), whether the document's own data are still owed (kDocumentData), and
// whether the stream is closed (kComplete). The finer position lies in the inPage_, inGroup_ and
// inOverlay_ flags and the open_ stack.
enum : std::uint32_t {
    kNothing = 0,
    kDocumentData = 1,
    kDocument = 2,
    kPage = 3,
    kGroup = 4,
    kOverlay = 5,
    kOverlayEnded = 6,
    kGroupEnded = 7,
    kIncluded = 8,
    kImageEnded = 9,
    kPageEnded = 10,
    kTextEnded = 11,
    // Tells read() to stop asking for more; image, text, page and end metaobjects that arrive in
    // this state are refused as out of place.
    kComplete = 12,
};

// The name an overlay begun by the writer gets, in ASCII and in EBCDIC.
constexpr char kOverlayNameAscii[] = "OVL_____";
constexpr char kOverlayNameEbcdic[] = "\xD6\xE5\xD3\x6D\x6D\x6D\x6D\x6D";

// A range test, so it depends on the object codes staying contiguous between kMetaImage and
// kMetaGraphic.
bool isObject(std::uint32_t type) { return type >= kMetaImage && type <= kMetaGraphic; }

// A pipe over one metaobject: it, then the end of the stream.
class OneMOSrc : public MOPipe {
public:
    // Takes ownership of held, which is deleted with the pipe.
    explicit OneMOSrc(Metaobj* held) : held_(held) {}
    ~OneMOSrc() override { delete held_; }
    // Hands out a clone and keeps the original, so the pipe can be rewound and read again. Once
    // the object has been delivered, further calls give end metaobjects. A failed allocation
    // returns before delivered_ is set, so the object is still due on the next call.
    Error getNext(Metaobj*& next) override
    {
        next = delivered_ ? static_cast<Metaobj*>(new EndMetaobj(0)) : held_->clone();
        if (!next)
            return VEXA_ERROR(kErrNoMemory);
        delivered_ = true;
        return 0;
    }
    // The pipe has two positions, 0 before the object and 1 after it, and offsets are squeezed
    // into them. For example, offset 5 from the start gives 1, offset -1 from the end gives 0, and
    // offset 0 from the current place changes nothing.
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override
    {
        if (origin == kSeekStart)
            delivered_ = offset != 0;
        else if (origin == kSeekCurrent && offset != 0)
            delivered_ = offset > 0;
        else if (origin == kSeekEnd)
            delivered_ = offset == 0;
        position = delivered_ ? 1 : 0;
        return 0;
    }
    // The copy starts before its object even when this pipe has already delivered its own.
    MOPipe* clone() override
    {
        Metaobj* copy = held_->clone();
        return copy ? new OneMOSrc(copy) : nullptr;
    }

private:
    Metaobj* held_;
    bool delivered_ = false;
};

ByteSrc* makeDocumentGenerator(MOPipe* document, FaxOptions*, std::uint32_t)
{
    return new (std::nothrow) DsModGen(document);
}

ByteSrc* makeOverlayGenerator(MOPipe* document, FaxOptions*, std::uint32_t)
{
    return new (std::nothrow) DsMdrGen(document);
}

// The comma expression registers both makers while this unit's statics are initialised. The
// constant exists for that side effect and nothing reads it, hence maybe_unused.
[[maybe_unused]] const bool kModcaGeneratorInstalled = (setGeneratorMaker(GeneratorKind::modca, makeDocumentGenerator),
                                          setGeneratorMaker(GeneratorKind::modcaResource, makeOverlayGenerator), true);

} // namespace

DsModGen::DsModGen(MOPipe* document) : DsModGen(document, false) {}

// Takes ownership of the document. A constructor cannot return an error, so failures are parked in
// pending_, where read() finds them.
DsModGen::DsModGen(MOPipe* document, bool resource) : resource_(resource), document_(document)
{
    if (!document_) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    // An untouched copy is made before anything is read from the pipe; seek() and clone() both
    // start from it.
    origin_.reset(document_->clone());
    if (!origin_)
        pending_ = VEXA_ERROR(kErrNoMemory);
}

DsModGen::~DsModGen() = default;

// Puts the writer back to where no metaobject has been seen. It leaves document_ and pending_
// alone, so seek() has to replace those itself.
void DsModGen::restart()
{
    out_.clear();
    sent_ = 0;
    batch_.clear();
    index_ = 0;
    state_ = kNothing;
    inPage_ = inGroup_ = inOverlay_ = implicitPage_ = implicitOverlay_ = asciiNames_ = finished_ = false;
    // True means no explicit page is open, which lets writeEnvironment() take the page size from
    // the first image or text.
    pageEnded_ = true;
    open_.clear();
    heldArea_.reset();
    area_.reset();
    // Default size in units with the units per inch after it: 12240 / 1440 is 8.5 inches and 15840
    // / 1440 is 11 inches.
    page_ = Environment{12240, 15840, 1440, 1440, 1};
    overlay_ = Environment{12240, 15840, 1440, 1440, 0};
    codePage_ = 0;
    ownedData_.reset();
    // data_ does not own its stream: it may point into ownedData_ or into a metaobject of the
    // batch, both just released, so it must not survive them.
    data_ = nullptr;
}

// Pulls the stream on demand: send what out_ holds, and when that is used up run one step() to
// produce more, filling a new batch when the last is consumed. A call delivers fewer than count
// bytes without an error only at the end of the stream.
Error DsModGen::read(void* buffer, std::int32_t count, std::int32_t& delivered)
{
    delivered = 0;
    // An error is sticky. Later reads repeat it until a successful seek() to the start clears it.
    if (isError(pending_))
        return pending_;
    if (count <= 0)
        return 0;
    if (!buffer)
        return VEXA_ERROR(kErrBadArgument);
    auto* to = static_cast<std::uint8_t*>(buffer);
    for (;;) {
        // With 30 bytes waiting and 100 wanted, 30 are copied and the loop goes on to produce
        // more; with 100 waiting and 30 wanted, 70 stay in out_ for the next call.
        const std::size_t n = std::min(out_.size() - sent_, std::size_t(count - delivered));
        if (n > 0)
            std::memcpy(to + delivered, out_.data() + sent_, n);
        sent_ += n;
        delivered += std::int32_t(n);
        if (sent_ == out_.size()) {
            out_.clear();
            sent_ = 0;
        }
        // If the caller still has room here, out_ has been drained, so stopping at kComplete loses
        // no bytes.
        if (delivered == count || state_ == kComplete)
            return 0;
        Error e = 0;
        // A batch is refilled only after its last metaobject is finished. Steps that need several
        // turns move index_ back, which keeps their object, and any stream data_ borrows from it,
        // alive.
        if (index_ >= batch_.size()) {
            batch_.clear();
            index_ = 0;
            e = resource_ ? fillResource() : fill();
        }
        if (!isError(e) && index_ < batch_.size())
            e = step();
        // Bytes copied earlier in this call remain counted in delivered. Whatever the failing step
        // left in out_ is not sent, because the next read stops at pending_.
        if (isError(e)) {
            pending_ = e;
            return e;
        }
    }
}

// Rewinding to the start is the one move supported; any other offset or origin is refused.
Error DsModGen::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    position = 0;
    if (offset != 0 || origin != kSeekStart)
        return VEXA_ERROR(kErrBadArgument);
    // Without origin_ the constructor failed, and pending_ still holds the reason.
    if (!origin_)
        return pending_;
    // The pipe has moved on and the flags and open structures with it: the
    // document is taken again as it was first given.
    std::unique_ptr<MOPipe> again(origin_->clone());
    if (!again)
        return VEXA_ERROR(kErrNoMemory);
    // The new pipe is in hand before anything is changed, so a failed clone leaves the generator
    // as it was. pending_ is cleared here because restart() does not do it.
    document_ = std::move(again);
    pending_ = 0;
    restart();
    return 0;
}

// The copy is made from origin_, so it begins at the start of the document however far this
// generator has read. It keeps the same resource mode.
ByteSrc* DsModGen::clone()
{
    MOPipe* copy = origin_ ? origin_->clone() : nullptr;
    if (!copy) {
        VEXA_ERROR(kErrNoMemory);
        return nullptr;
    }
    auto* made = new (std::nothrow) DsModGen(copy, resource_);
    if (!made) {
        delete copy;
        VEXA_ERROR(kErrNoMemory);
    }
    return made;
}

// The pipe's next metaobject; one that gives none without an error is 14.
Error DsModGen::take(std::unique_ptr<Metaobj>& next)
{
    Metaobj* m = nullptr;
    const Error e = document_->getNext(m);
    // Ownership is taken before the error test, so an object handed over together with an error is
    // still freed.
    next.reset(m);
    if (isError(e))
        return VEXA_SITE(e);
    if (!next)
        return VEXA_ERROR(kErrBadValue);
    return e;
}

// A batch: one document, group or object metaobject, or one page from its
// begin to its end, after any ends, graphics and object areas before it.
Error DsModGen::fill()
{
    Error chain = 0;
    // Depth is relative to where this batch began and may go negative, since a batch can open with
    // the ends of structures begun in earlier ones.
    std::int32_t depth = 0, endDepth = 0;
    std::uint32_t endType = 0;
    // Caps a batch at 1,048,576 metaobjects, so a page without an end gives an error and does not
    // grow the batch without limit.
    for (int guard = 0; guard < 1 << 20; ++guard) {
        std::unique_ptr<Metaobj> next;
        if (VEXA_PASS(chain, take(next)))
            return chain;
        const std::uint32_t type = next->queryType();
        batch_.push_back(std::move(next));
        const std::int32_t before = depth;
        if (type == kMetaDocument || type == kMetaName || type == kMetaPage)
            ++depth;
        else if (type == kMetaEndDocument)
            --depth;
        // The first metaobject that is not an end, a graphic or an area decides where the batch
        // stops. A page stops at the end that returns to the depth before it; other types match
        // themselves at once. For example, with an end, a page, a text and an end, depth runs -1,
        // 0, 0, -1 and endDepth is -1, so the last end closes the batch. The whole page must be
        // gathered because writeEnvironment() looks ahead for its fonts and overlays.
        if (endType == 0) {
            if (type == kMetaPage) {
                endType = kMetaEndDocument;
                endDepth = before;
            } else if (type != kMetaEndDocument && type != kMetaGraphic && type != kMetaArea) {
                endType = type;
                endDepth = depth;
            }
        }
        if (type == kMetaEnd || (endType != 0 && type == endType && depth == endDepth))
            return chain;
    }
    return VEXA_ERROR(kErrBadValue);
}

// The overlay resource: the first page, or the first image or text, and
// nothing after it; resource groups are passed over.
Error DsModGen::fillResource()
{
    Error chain = 0;
    // The overlay has been gathered already, so a further call supplies just an end and leaves the
    // pipe alone.
    if (finished_) {
        batch_.emplace_back(new EndMetaobj(0));
        return 0;
    }
    std::int32_t depth = 0, endDepth = 0, documentLevel = -1;
    std::uint32_t endType = 0;
    for (int guard = 0; guard < 1 << 20; ++guard) {
        std::unique_ptr<Metaobj> held;
        if (VEXA_PASS(chain, take(held)))
            return chain;
        const std::uint32_t type = held->queryType();
        // The two top bits of the low byte give the nesting: 0x40 opens a level and 0x80 closes
        // one.
        if ((type & 0xC0) == 0x40)
            ++depth;
        else if ((type & 0xC0) == 0x80)
            --depth;
        bool keep = true;
        if (type == kMetaName) {
            // A resource group is passed over whole; its end with it.
            const std::int32_t level = depth - 1;
            keep = false;
            while (depth > level) {
                std::uint32_t t = 0;
                if (VEXA_PASS(chain, document_->nextType(t)))
                    return chain;
                if ((t & 0xC0) == 0x40)
                    ++depth;
                else if ((t & 0xC0) == 0x80)
                    --depth;
                // The stream ran out inside the group, so the batch is closed with an end of its
                // own.
                if (t == kMetaEnd || t == 0) {
                    batch_.emplace_back(new EndMetaobj(0));
                    finished_ = true;
                    return chain;
                }
            }
        } else if (endType == 0 && type == kMetaDocument) {
            // Remembers the depth the document's end will return to, so that end can be dropped
            // like its begin. A resource has no document around it, and stepResource() would take
            // a stray end for the overlay's.
            documentLevel = depth - 1;
            keep = false;
        } else if (endType == 0 && type == kMetaResourceRef) {
            keep = false;
        } else if (type == kMetaEndDocument && depth == documentLevel) {
            documentLevel = -1;
            keep = false;
        }
        // The first kept page, image or text settles the extent. For a page inside a document
        // depth is 2, so endDepth is 1 and the page's own end finishes the batch.
        if (endType == 0 && keep) {
            if (type == kMetaPage) {
                endType = kMetaEndDocument;
                endDepth = depth - 1;
            } else if (type == kMetaEnd || type == kMetaImage || type == kMetaText) {
                endType = type;
                endDepth = depth;
            }
        }
        if (keep)
            batch_.push_back(std::move(held));
        if (type == kMetaEnd || (keep && endType != 0 && type == endType && depth == endDepth)) {
            finished_ = true;
            return chain;
        }
    }
    return VEXA_ERROR(kErrBadValue);
}

// Converts a copy, so the metaobject's name is unchanged. Until beginDocument() sets codePage_ it
// is 0 and names pass through as they are, which is the case for a whole overlay resource.
std::string DsModGen::nameOf(const NLStr& name) const
{
    NLStr copy(name);
    if (codePage_ != 0 && copy.codePage() != codePage_)
        copy.convertTo(codePage_);
    return std::string(copy.text() ? copy.text() : "", copy.length());
}

// Null when no area is held. The result belongs to area_ and lasts until the next call that finds
// a held area, or until restart().
modca::ObjectArea* DsModGen::area()
{
    if (!heldArea_)
        return nullptr;
    const AreaValues& v = heldArea_->values();
    area_.reset(new ObjectArea{perInch(v.xResolution), perInch(v.yResolution), v.originX, v.originY, v.width,
                               v.height, v.contentX, v.contentY, v.orientation, v.mix, v.mapping});
    return area_.get();
}

// With null, begins a document the input did not supply. Nothing is pushed on open_ for it, so its
// end is written when kMetaEnd arrives.
Error DsModGen::beginDocument(Metaobj* document)
{
    if (!document) {
        writeBeginDocument(out_, nullptr, 697, 500);
        codePage_ = 500;
        asciiNames_ = false;
        state_ = kDocument;
        return 0;
    }
    auto& d = static_cast<DocMetaobj&>(*document);
    const NLStr& name = d.name();
    // A name without a code page is taken as 500, which then becomes the code page later names are
    // converted to.
    const std::uint32_t codePage = name.codePage() ? name.codePage() : 500;
    asciiNames_ = IsKnownCodePage(name.codePage());
    codePage_ = codePage;
    const std::string bytes(name.text() ? name.text() : "", name.length());
    const std::string_view view(bytes);
    writeBeginDocument(out_, &view, CharacterSetOfCodePage(std::uint16_t(codePage)), std::uint16_t(codePage));
    void* data = nullptr;
    std::uint32_t length = 0;
    d.queryData(data, length);
    // Data go out in a separate step: state_ becomes kDocumentData, step() meets the same
    // metaobject again and writes the data as a no-operation field, and only then is the document
    // pushed on open_.
    if (data && length) {
        state_ = kDocumentData;
        --index_;   // the same metaobject again, for its data
    } else {
        state_ = kDocument;
    }
    return 0;
}

// Supplies the structures an object needs but the input left out. What it opens is marked implicit
// so that closeImplicit() can end it. Callers writing an object first move index_ back onto it,
// because the environment is worked out from the batch starting at index_.
Error DsModGen::openContainers(bool needObject, bool needGroup, bool noEnvironment)
{
    Error chain = 0;
    // Sampled before the group branch below can set inGroup_, so an object counts as inside a
    // group only if the group was open on entry.
    const bool wasInGroup = inGroup_;
    if (resource_) {
        // The overlay is opened once; later objects find it already begun.
        if (state_ != kNothing)
            return 0;
        const std::string_view name = asciiNames_ ? kOverlayNameAscii : kOverlayNameEbcdic;
        VEXA_PASS(chain, writeBegin(out_, kFieldBMO, &name, true));
        state_ = kOverlay;
        inOverlay_ = implicitOverlay_ = true;
        overlay_.mixing = 0;
        VEXA_PASS(chain, writeEnvironment(true));
        return chain;
    }
    if (state_ == kNothing)
        VEXA_PASS(chain, beginDocument(nullptr));
    if (needObject && !inPage_) {
        writeBegin(out_, kFieldBPG, nullptr, false);
        implicitPage_ = true;
        if (!needGroup && !noEnvironment && VEXA_PASS(chain, writeEnvironment(false)))
            return chain;
        inPage_ = true;
    }
    if (needGroup && !inGroup_) {
        writeBegin(out_, kFieldBRG, nullptr, false);
        inGroup_ = true;
        state_ = kGroup;
    }
    // An object placed straight in a resource group is wrapped in an overlay of its own.
    if (needObject && wasInGroup && !inOverlay_) {
        const std::string_view name = asciiNames_ ? kOverlayNameAscii : kOverlayNameEbcdic;
        writeBegin(out_, kFieldBMO, &name, true);
        state_ = kOverlay;
        implicitOverlay_ = inOverlay_ = true;
        if (!noEnvironment && VEXA_PASS(chain, writeEnvironment(true)))
            return chain;
    }
    return chain;
}

// Ends at most one structure per call, the overlay before the page around it. A page stays open
// while a group is inside it, so the end of the group calls this again. In a resource the overlay
// is the whole stream, so closing it completes the output.
void DsModGen::closeImplicit()
{
    if (implicitOverlay_ && inOverlay_) {
        writeEnd(out_, kFieldEMO);
        implicitOverlay_ = inOverlay_ = false;
        state_ = resource_ ? kComplete : kOverlayEnded;
    } else if (implicitPage_ && inPage_ && !inGroup_) {
        writeEnd(out_, kFieldEPG);
        implicitPage_ = inPage_ = false;
        state_ = kPageEnded;
    }
}

// BAG ... EAG for what the rest of the batch holds: its fonts, its overlay
// includes, the page's size and, with text, the text's.
Error DsModGen::writeEnvironment(bool overlay)
{
    Error chain = 0;
    writeBegin(out_, kFieldBAG, nullptr, false);
    std::vector<FontKey> fonts;
    std::vector<std::string> overlayNames;
    std::vector<OverlayKey> overlays;
    bool text = false;
    // One level is already open, the page or overlay being described; its end brings depth to 0
    // and stops the scan.
    std::int32_t depth = 1;
    const AreaMetaobj* current = nullptr;
    for (std::size_t i = index_; i < batch_.size() && depth > 0; ++i) {
        Metaobj& m = *batch_[i];
        const std::uint32_t type = m.queryType();
        if (type == kMetaEnd)
            break;
        if (type == kMetaDocument || type == kMetaName || type == kMetaPage) {
            ++depth;
        } else if (type == kMetaEndDocument) {
            if (--depth < 0)
                return VEXA_ERROR(kErrOutOfPlace);
        }
        if (type == kMetaArea) {
            current = static_cast<const AreaMetaobj*>(&m);
            continue;
        }
        if (type == kMetaText) {
            text = true;
            PtrList* list = static_cast<PTextMetaobj&>(m).fonts();
            for (std::uint16_t k = 0; list && k < list->count(); ++k) {
                const auto* f = static_cast<const FontEntry*>(list->at(k));
                if (!f)
                    return VEXA_ERROR(kErrBadValue);
                fonts.push_back({f->localId, f->characterSet, f->codePage, f->typeface, f->nominalIncrement});
            }
        }
        // With no explicit page, the page takes its size from the area before the object, or
        // failing that from the object. The mixing value is carried over in each case.
        if ((type == kMetaImage || type == kMetaText) && pageEnded_ && !overlay) {
            if (current) {
                const AreaValues& v = current->values();
                page_ = Environment{v.width, v.height, perInch(v.xResolution), perInch(v.yResolution), page_.mixing};
            } else if (type == kMetaImage) {
                auto& image = static_cast<ImageMetaobj&>(m);
                page_ = Environment{image.width(), image.height(), perInch(image.xResolution()),
                                    perInch(image.yResolution()), page_.mixing};
            } else {
                auto& t = static_cast<PTextMetaobj&>(m);
                page_ = Environment{t.width(), t.height(), perInch(t.xUnits()), perInch(t.yUnits()), page_.mixing};
            }
        }
        if (type == kMetaResourceRef) {
            auto& r = static_cast<ResRefMetaobj&>(m);
            overlayNames.push_back(nameOf(r.name()));
            overlays.push_back({{}, r.referenceType(), r.level()});
        }
        if (type != kMetaImage && type != kMetaText && type != kMetaResourceRef)
            current = nullptr;
    }
    // Names are attached after both vectors have stopped growing. Growth can move the strings,
    // which would break anything that refers to their characters.
    for (std::size_t k = 0; k < overlays.size(); ++k)
        overlays[k].name = overlayNames[k];
    if (VEXA_PASS(chain, writeMapFonts(out_, fonts)))
        return chain;
    // Overlay includes are mapped for a page, not from within an overlay, so inOverlay_ has to be
    // set before an overlay's environment is written.
    if (!overlays.empty() && !inOverlay_ && VEXA_PASS(chain, writeMapOverlays(out_, overlays)))
        return chain;
    const Environment& e = overlay ? overlay_ : page_;
    writePageDescriptor(out_, e, overlay);
    if (text)
        writeTextDescriptor(out_, e);
    writeEnd(out_, kFieldEAG);
    return chain;
}

// An object in pieces: its begin and descriptors on the first call, then one
// data field a call, and its end.
Error DsModGen::writeObject(Metaobj& m, bool& done)
{
    Error chain = 0;
    done = false;
    const std::uint32_t type = m.queryType();
    // A null data_ marks the first call for an object. Later calls skip the set-up and go straight
    // to the data.
    if (!data_) {
        auto& named = static_cast<NamedMetaobj&>(m);
        // Object names are cut to eight bytes after conversion: INVOICE2024 becomes INVOICE2.
        const std::string name = nameOf(named.name()).substr(0, 8);
        const std::string_view view(name);
        if (type == kMetaImage) {
            auto& image = static_cast<ImageMetaobj&>(m);
            writeBegin(out_, kFieldBIM, &view, false);
            writeBegin(out_, kFieldBOG, nullptr, false);
            ObjectArea* a = area();
            const ObjectExtent extent{image.width(), image.height(), perInch(image.xResolution()),
                                      perInch(image.yResolution())};
            writeAreaDescriptor(out_, a, &extent, inOverlay_ ? overlay_ : page_, inOverlay_);
            if (VEXA_PASS(chain, writeAreaPosition(out_, a, page_)))
                return chain;
            // The mapping field is written just when an area was given and asks for something
            // other than kMappingFit.
            if (a && a->mapping != kMappingFit && VEXA_PASS(chain, writeMapImage(out_, a->mapping)))
                return chain;
            std::int32_t w = 0, h = 0;
            if (VEXA_PASS(chain, image.queryImageSize(w, h)) ||
                VEXA_PASS(chain, writeImageDescriptor(out_, perInch(image.dataXResolution()),
                                                      perInch(image.dataYResolution()), w, h)))
                return chain;
            writeEnd(out_, kFieldEOG);
            // The area has served this image. The pointer a remains good because it refers to
            // area_, not to heldArea_.
            heldArea_.reset();
            // The image generator reads from a pipe it can own, so it gets a clone wrapped in one;
            // the batch keeps the original.
            Metaobj* copy = image.clone();
            auto* one = copy ? new OneMOSrc(copy) : nullptr;
            if (!one) {
                delete copy;
                return VEXA_ERROR(kErrNoMemory);
            }
            auto* segment = new (std::nothrow) DsIocGen(one);
            if (!segment) {
                delete one;
                return VEXA_ERROR(kErrNoMemory);
            }
            // Ownership goes to ownedData_ first, so the segment is freed even if its constructor
            // left an error, which is checked next.
            ownedData_.reset(segment);
            if (VEXA_PASS(chain, segment->pendingError()))
                return chain;
            data_ = segment;
            dataCode_ = kFieldIPD;
            endCode_ = kFieldEIM;
            endState_ = kImageEnded;
        } else if (type == kMetaText) {
            auto& t = static_cast<PTextMetaobj&>(m);
            writeBegin(out_, kFieldBPT, &view, false);
            if (!t.text())
                return VEXA_ERROR(kErrNoMemory);
            // The text stream belongs to the metaobject and may stand anywhere, so it is rewound
            // before its data are copied.
            std::int32_t at = 0;
            if (VEXA_PASS(chain, t.text()->seek(0, kSeekStart, at)))
                return chain;
            data_ = t.text();
            dataCode_ = kFieldPTX;
            endCode_ = kFieldEPT;
            endState_ = kTextEnded;
        } else {
            auto& g = static_cast<GraphicMetaobj&>(m);
            // The graphics fields take 16-bit sizes; clamping stops wraparound, so 70000 becomes
            // 65535 and a negative size becomes 0.
            const auto w = std::uint16_t(std::clamp(g.width(), 0, 0xFFFF));
            const auto h = std::uint16_t(std::clamp(g.height(), 0, 0xFFFF));
            // With no cached data the object is complete after this one call, and state_ is
            // untouched.
            if (!g.cache()) {
                writeGraphics(out_, w, h, false);
                done = true;
                return chain;
            }
            writeGraphics(out_, w, h, true);
            std::int32_t at = 0;
            if (VEXA_PASS(chain, g.cache()->seek(0, kSeekStart, at)))
                return chain;
            data_ = g.cache();
            dataCode_ = kFieldGAD;
            endCode_ = kFieldEGR;
            // A graphic leaves the state as it found it, unlike an image or a text.
            endState_ = state_;
        }
        return chain;   // the data come with the next steps
    }
    // One data field per call keeps out_ small for large objects; read() drains it between steps.
    bool complete = false;
    if (VEXA_PASS(chain, writeObjectData(out_, dataCode_, *data_, complete)))
        return chain;
    if (complete) {
        // data_ is dropped before its owner, and a null data_ is also what lets the next object
        // begin with its own set-up.
        data_ = nullptr;
        ownedData_.reset();
        writeEnd(out_, endCode_);
        state_ = endState_;
        done = true;
    }
    return chain;
}

Error DsModGen::step()
{
    Error chain = 0;
    // index_ moves on before the metaobject is handled; a branch that needs the same one again
    // moves it back.
    Metaobj& m = *batch_[index_++];
    const std::uint32_t type = m.queryType();
    // A held area is meant for what directly follows it, so a page, group or end in between
    // discards it.
    if (!isObject(type) && type != kMetaArea)
        heldArea_.reset();
    if (resource_) {
        chain = stepResource(m);
    } else {
        switch (type) {
        case kMetaDocument:
            if (state_ == kNothing)
                chain = beginDocument(&m);
            else if (state_ == kDocumentData) {
                void* data = nullptr;
                std::uint32_t length = 0;
                static_cast<DocMetaobj&>(m).queryData(data, length);
                writeNop(out_, static_cast<const std::uint8_t*>(data), length);
                state_ = kDocument;
            } else {
                return VEXA_ERROR(kErrOutOfPlace);
            }
            // Skipped while data are still owed; otherwise the second visit would push the
            // document twice.
            if (!isError(chain) && state_ != kDocumentData)
                open_.push_back(kMetaDocument);
            break;
        case kMetaName: {
            // Groups do not nest and cannot start inside an overlay.
            if (inOverlay_ || inGroup_ || state_ == kComplete)
                return VEXA_ERROR(kErrOutOfPlace);
            // Opens a page if needed but without its environment, which is written after the group
            // has ended.
            if (VEXA_PASS(chain, openContainers(true, false, true)))
                return chain;
            const std::string name = nameOf(static_cast<NamedMetaobj&>(m).name());
            const std::string_view view(name);
            writeBegin(out_, kFieldBRG, &view, false);
            inGroup_ = true;
            state_ = kGroup;
            open_.push_back(kMetaName);
            break;
        }
        // The same metaobject stands for two things: outside a group it is a page, inside one it
        // is an overlay.
        case kMetaPage: {
            auto& p = static_cast<PageMetaobj&>(m);
            const PageRecord& r = p.page();
            const std::string name = nameOf(p.name());
            const std::string_view view(name);
            if (!inGroup_) {
                if (inPage_ || inOverlay_ || state_ == kComplete)
                    return VEXA_ERROR(kErrOutOfPlace);
                // Keeps writeEnvironment() from replacing the page record's size with that of the
                // first object.
                pageEnded_ = false;
                page_ = Environment{r.width, r.height, perInch(r.xResolution), perInch(r.yResolution), r.attribute};
                if (VEXA_PASS(chain, openContainers(false, false, false)))
                    return chain;
                writeBegin(out_, kFieldBPG, &view, false);
                void* data = nullptr;
                std::uint32_t length = 0;
                p.queryData(data, length);
                if (data && length)
                    writeNop(out_, static_cast<const std::uint8_t*>(data), length);
                // When a group comes first in the page, the environment waits for the group's end,
                // so the group precedes it in the output.
                if (index_ < batch_.size() && batch_[index_]->queryType() != kMetaName &&
                    VEXA_PASS(chain, writeEnvironment(false)))
                    return chain;
                inPage_ = true;
                state_ = kPage;
            } else {
                if (inOverlay_ || state_ == kComplete)
                    return VEXA_ERROR(kErrOutOfPlace);
                overlay_ = Environment{r.width, r.height, perInch(r.xResolution), perInch(r.yResolution), r.attribute};
                if (VEXA_PASS(chain, writeBegin(out_, kFieldBMO, &view, true)))
                    return chain;
                // Set before the environment is written, so that no overlay includes are mapped
                // inside an overlay.
                inOverlay_ = true;
                state_ = kOverlay;
                if (VEXA_PASS(chain, writeEnvironment(true)))
                    return chain;
            }
            open_.push_back(kMetaPage);
            break;
        }
        // One end metaobject serves documents, groups and pages, and open_ tells which is meant.
        // With a document and a page open, the first end writes the page's end and the second the
        // document's.
        case kMetaEndDocument: {
            if (open_.empty() || state_ == kComplete)
                return VEXA_ERROR(kErrOutOfPlace);
            const std::uint32_t ended = open_.back();
            open_.pop_back();
            if (ended == kMetaDocument) {
                writeEnd(out_, kFieldEDT);
                state_ = kComplete;
            } else if (ended == kMetaName) {
                writeEnd(out_, kFieldERG);
                inGroup_ = false;
                state_ = kGroupEnded;
                // The environment put off when the group began; the scan covers what is left of
                // the batch after the group.
                if (VEXA_PASS(chain, writeEnvironment(false)))
                    return chain;
                // Ends the page if it was opened just to hold this group.
                closeImplicit();
            } else if (!inOverlay_) {
                writeEnd(out_, kFieldEPG);
                pageEnded_ = true;
                inPage_ = false;
                state_ = kPageEnded;
            } else {
                writeEnd(out_, kFieldEMO);
                inOverlay_ = false;
                state_ = kOverlayEnded;
            }
            break;
        }
        case kMetaEnd:
            if (!open_.empty())
                return VEXA_ERROR(kErrOutOfPlace);
            // Input that ends before anything was begun completes with no bytes at all.
            if (state_ == kNothing)
                state_ = kComplete;
            if (inGroup_) {
                writeEnd(out_, kFieldERG);
                inGroup_ = false;
                if (VEXA_PASS(chain, writeEnvironment(false)))
                    return chain;
            }
            if (inPage_) {
                writeEnd(out_, kFieldEPG);
                inPage_ = false;
            }
            // Closes a document begun without a document metaobject. A lone image thus gives a
            // document begin, a page with its environment and the image, the page end, and here
            // the document end.
            if (state_ != kComplete) {
                writeEnd(out_, kFieldEDT);
                state_ = kComplete;
            }
            break;
        case kMetaImage:
        case kMetaText:
        case kMetaGraphic: {
            if (state_ == kComplete)
                return VEXA_ERROR(kErrOutOfPlace);
            // Moved back so that the environment's scan includes this object, whose fonts or size
            // it needs; restored before the object is written.
            --index_;
            if (!data_ && VEXA_PASS(chain, openContainers(true, false, false)))
                return chain;
            ++index_;
            bool done = false;
            if (VEXA_PASS(chain, writeObject(m, done)))
                return chain;
            // An unfinished object is stepped again through the same index_. Its implicit page or
            // overlay is closed only after its last data field.
            if (done)
                closeImplicit();
            else
                --index_;
            break;
        }
        case kMetaResourceRef: {
            if (!inPage_ || inGroup_ || state_ == kComplete)
                return VEXA_ERROR(kErrOutOfPlace);
            if (VEXA_PASS(chain, openContainers(true, false, false)))
                return chain;
            auto& r = static_cast<ResRefMetaobj&>(m);
            const std::string name = nameOf(r.name());
            if (VEXA_PASS(chain, writeIncludeOverlay(out_, {name, r.referenceType(), r.level()}, area(), page_)))
                return chain;
            state_ = kIncluded;
            closeImplicit();
            break;
        }
        case kMetaArea: {
            Metaobj* copy = m.clone();
            if (!copy)
                return VEXA_ERROR(kErrNoMemory);
            // A copy is held, so the area does not depend on its batch entry.
            heldArea_.reset(static_cast<AreaMetaobj*>(copy));
            break;
        }
        default: break;
        }
    }
    // One step uses up the area. An object that takes several steps has no further need of it,
    // since its descriptors went out in the first.
    if (type != kMetaArea)
        heldArea_.reset();
    return chain;
}

// The resource counterpart of the switch in step(): a single overlay with no document, page or
// group fields around it.
Error DsModGen::stepResource(Metaobj& m)
{
    Error chain = 0;
    const std::uint32_t type = m.queryType();
    switch (type) {
    case kMetaPage: {
        if (state_ != kNothing)
            return VEXA_ERROR(kErrOutOfPlace);
        auto& p = static_cast<PageMetaobj&>(m);
        const PageRecord& r = p.page();
        // The page record gives the overlay its size, but mixing is set to 0 and the record's
        // attribute is not used.
        overlay_ = Environment{r.width, r.height, perInch(r.xResolution), perInch(r.yResolution), 0};
        const std::string name = nameOf(p.name());
        const std::string_view view(name);
        if (VEXA_PASS(chain, writeBegin(out_, kFieldBMO, &view, true)))
            return chain;
        inOverlay_ = true;
        state_ = kOverlay;
        if (VEXA_PASS(chain, writeEnvironment(true)))
            return chain;
        open_.push_back(kMetaPage);
        return chain;
    }
    // Only the page is ever pushed here, so its end closes the overlay and completes the stream.
    case kMetaEndDocument:
        if (open_.empty() || state_ == kComplete)
            return VEXA_ERROR(kErrOutOfPlace);
        open_.pop_back();
        writeEnd(out_, kFieldEMO);
        inOverlay_ = false;
        state_ = kComplete;
        return chain;
    case kMetaEnd:
        if (!open_.empty())
            return VEXA_ERROR(kErrOutOfPlace);
        if (inOverlay_)
            writeEnd(out_, kFieldEMO);
        state_ = kComplete;
        return chain;
    case kMetaImage:
    case kMetaText: {
        if (state_ == kComplete)
            return VEXA_ERROR(kErrOutOfPlace);
        // As in step(), the object must be in view while the environment is worked out.
        --index_;
        if (!data_ && VEXA_PASS(chain, openContainers(true, false, false))) {
            heldArea_.reset();
            return chain;
        }
        ++index_;
        bool done = false;
        if (VEXA_PASS(chain, writeObject(m, done))) {
            heldArea_.reset();
            return chain;
        }
        if (done)
            closeImplicit();
        else
            --index_;
        return chain;
    }
    case kMetaArea: {
        Metaobj* copy = m.clone();
        if (!copy)
            return VEXA_ERROR(kErrNoMemory);
        heldArea_.reset(static_cast<AreaMetaobj*>(copy));
        return chain;
    }
    // Other metaobjects, graphics and overlay references among them, add nothing to the resource.
    default: return chain;
    }
}

} // namespace vexa
