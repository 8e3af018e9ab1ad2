// imaging/datastreams/ascii/dsascii.cpp — the ready-text parser, the ASCII
// generator and the text formats' makers in the built-in module.

#include "imaging/datastreams/ascii/dsascii.h"

#include "imaging/datastreams/builtin.h"
#include "imaging/datastreams/ppds/dsppds.h"
#include "imaging/foundation/map.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/moparr.h"
#include "imaging/raster/ptx2asc.h"

#include <algorithm>
#include <cstring>
#include <new>

#undef VEXA_UNIT
// Errors and allocations of the parser below carry this name; those of the generator pass kGenUnit
// instead.
#define VEXA_UNIT "dsptoca"

namespace vexa {

namespace {

constexpr const char* kGenUnit = "dsascgen";

} // namespace

// --- the ready PTOCA page

DsPtoca::DsPtoca(ByteSrc* source, const TextFormatOptions* options) : DsSkel(source, 3)
{
    if (isError(pending_))
        return;
    if (!options) {
        pending_ = makeError(kErrBadOptionBlock, VEXA_UNIT, __LINE__);
        return;
    }
    auto copy = std::make_shared<TextFormatOptions>();
    // The copy is bounded by both the caller's stated size and the size known here. A shorter
    // block leaves the later fields as a new TextFormatOptions has them, and a longer one is cut.
    // The size field must therefore be right before the call.
    std::memcpy(copy.get(), options, std::min<std::uint32_t>(options->size, kTextOptionsSize));
    options_ = std::move(copy);
}

// Copies share one options block, which nothing here changes after construction.
DsPtoca::DsPtoca(const DsPtoca& other) : DsSkel(other), options_(other.options_) {}

DsPtoca::~DsPtoca() = default;

MOPipe* DsPtoca::clone()
{
    auto* copy = new DsPtoca(*this);
    if (!copy)
        makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    return copy;
}

// The first call, at index 0, builds the whole document as two stored objects, the text page and
// the end mark. Later calls skip the building and only deliver what is stored.
Error DsPtoca::parseNext(Metaobj*& next)
{
    next = nullptr;
    if (!options_)
        return makeError(kErrBadOptionBlock, VEXA_UNIT, __LINE__);
    ByteSrc* from = source();
    // The text becomes a single page object, so an incomplete source is an error here and is not
    // parsed in part.
    if (!from || !from->isComplete())
        return makeError(kErrDataEndedEarly, VEXA_UNIT, __LINE__);
    const std::uint32_t remembered = index();
    std::int32_t position = 0;
    if (remembered == 0) {
        const TextFormatOptions& o = *options_;
        std::uint16_t fgid = 416;
        std::uint32_t family = 0, step = 4;
        // Each family has a base number and a step. Attribute bit 1 adds one step and bit 2 adds
        // two, so Helvetica with both gives 2304 + 1 + 2 = 2307, and the default family 416 + 4 +
        // 8 = 428. The double-byte family has step 0 and keeps its number, though the attribute
        // flags are still set.
        switch (o.fontFamily) {
        case kFontHelvetica: fgid = 2304; family = 1; step = 1; break;
        case kFontTimes: fgid = 2308; family = 2; step = 1; break;
        case kFontDoubleByte: fgid = 53559; family = 3; step = 0; break;
        default: break;
        }
        std::uint8_t attributes = 0;
        if (o.attributes & 1) {
            fgid = static_cast<std::uint16_t>(fgid + step);
            attributes |= 8;
        }
        if (o.attributes & 2) {
            fgid = static_cast<std::uint16_t>(fgid + 2 * step);
            attributes |= 128;
        }
        ByteSrc* text = from->clone();
        if (!text)
            return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
        std::int32_t at = 0;
        // The page's text has to begin at the first byte, wherever the clone happens to stand.
        text->seek(0, kSeekStart, at);
        PtrList fonts;
        void* block = nullptr;
        if (vexamem_Allocate(sizeof(FontEntry), &block, __LINE__, VEXA_UNIT) || !block) {
            delete text;
            return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
        }
        // The entry is constructed in memory from vexamem_Allocate, so it must go back through
        // vexamem_Free and never through delete.
        auto* font = new (block) FontEntry();
        font->localId = 1;
        font->characterSet = static_cast<std::uint16_t>(o.characterSet);
        font->codePage = static_cast<std::uint16_t>(o.codePage);
        font->typeface = fgid;
        font->nominalIncrement = font->increment = static_cast<std::uint16_t>(o.characterWidth);
        font->weightClass = 5;
        font->typefaceKind = family;
        font->attributes = attributes;
        if (isError(fonts.append(font))) {
            vexamem_Free(&block, __LINE__, VEXA_UNIT);
            delete text;
            return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
        }
        // Page sizes are in 1440ths of an inch: a width of 12240 is 8.5 inches.
        const Resolution perInch(1440.0, kUnitInch);
        auto* page = new PTextMetaobj(NLStr("", 850), text, &fonts, static_cast<std::int32_t>(o.pageWidth),
                                                     static_cast<std::int32_t>(o.pageLength), perInch, perInch);
        if (!page) {
            delete text;
            return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
        }
        Error result = 0;
        // Storing does not by itself move on, so each object is followed by a step of one. The
        // chain stops at the first failure, and the index is then put back where it was, so that
        // the parser is not left halfway through the pair.
        if (passOn(result, storePage(page), VEXA_UNIT, __LINE__) ||
            passOn(result, seekPage(1, kSeekCurrent, position), VEXA_UNIT, __LINE__) ||
            passOn(result, storePage(new EndMetaobj(0)), VEXA_UNIT, __LINE__) ||
            passOn(result, seekPage(1, kSeekCurrent, position), VEXA_UNIT, __LINE__)) {
            seekPage(static_cast<std::int32_t>(remembered), kSeekStart, position);
            return result;
        }
    }
    // The steps above have moved the index, so the value remembered on entry is passed: 0 on the
    // first call, which is the page.
    return VEXA_SITE(deliverStored(remembered, next));
}

// --- the ASCII generator

// The document the generator reads and, kept apart, a copy at its start
// from which a rewind reads again. Shared by the clones of a generator.
struct DsAscGen::Document {
    std::unique_ptr<MOPipe> pipe;
    std::unique_ptr<MOPipe> start;
};

DsAscGen::DsAscGen(MOPipe* document) : document_(std::make_shared<Document>())
{
    document_->pipe.reset(document);
    // The copy must be taken before anything is read from the pipe, or a rewind would begin
    // partway through.
    if (document)
        document_->start.reset(document->clone());
    converter_.reset(new PTX2ASC());
    // The generator owns the document from here on. A null one is reported as a bad argument, and
    // only through pending_, since a constructor returns nothing.
    if (!document || !converter_)
        pending_ = makeError(document ? kErrNoMemory : kErrBadArgument, kGenUnit, __LINE__);
}

DsAscGen::DsAscGen(std::shared_ptr<Document> document) : document_(std::move(document))
{
    converter_.reset(new PTX2ASC());
    if (!converter_)
        pending_ = makeError(kErrNoMemory, kGenUnit, __LINE__);
}

DsAscGen::~DsAscGen()
{
    dropText();
}

void DsAscGen::dropText()
{
    // The text came from the converter's getText() and is released through vexamem_Free.
    if (text_) {
        void* block = text_;
        vexamem_Free(&block, __LINE__, kGenUnit);
    }
    text_ = nullptr;
    length_ = position_ = 0;
}

// Fills the buffer across object boundaries, converting one text object at a time. With texts of 5
// and 10 bytes and a count of 8, it copies 5, converts the second, copies 3 and leaves 7 for the
// next read. If a later object fails, delivered still counts the bytes already copied.
Error DsAscGen::read(void* buffer, std::int32_t count, std::int32_t& delivered)
{
    delivered = 0;
    if (count <= 0)
        return pending_;
    if (isError(pending_))
        return pending_;
    if (!buffer)
        return makeError(kErrBadArgument, kGenUnit, __LINE__);
    auto* out = static_cast<char*>(buffer);
    while (delivered < count) {
        if (!text_ || position_ >= length_) {
            dropText();
            MOPipe* pipe = document_->pipe.get();
            Metaobj* next = nullptr;
            for (;;) {
                Error e = 0;
                if (passOn(e, pipe->getNext(next), kGenUnit, __LINE__))
                    return e;
                if (!next)
                    return makeError(kErrBadValue, kGenUnit, __LINE__);
                const std::uint32_t type = next->queryType();
                // The end is not an error: the caller sees fewer bytes than it asked for, and
                // finally zero.
                if (type == kMetaEnd) {
                    delete next;   // the pipe gives it again to every later read
                    return pending_;
                }
                if (type == kMetaText)
                    break;
                // Objects other than text add nothing to the output and are dropped.
                delete next;
            }
            Error e = 0;
            if (passOn(e, converter_->setObject(static_cast<PTextMetaobj*>(next), 240, 144), kGenUnit, __LINE__))
                return e;
            char* text = nullptr;
            std::uint32_t length = 0;
            if (passOn(e, converter_->getText(text, length, true, false), kGenUnit, __LINE__))
                return e;
            text_ = text;
            // An object without text gets length 0, so the next pass of the loop frees whatever
            // there is and goes on to the following object.
            length_ = text ? length : 0;
            position_ = 0;
            continue;
        }
        const auto m = static_cast<std::uint32_t>(std::min<std::int64_t>(count - delivered, length_ - position_));
        std::memcpy(out + delivered, text_ + position_, m);
        position_ += m;
        delivered += static_cast<std::int32_t>(m);
    }
    return pending_;
}

// The only move supported is back to the start; anything else is refused before any state changes.
Error DsAscGen::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    if (offset != 0 || origin != kSeekStart)
        return makeError(kErrBadArgument, kGenUnit, __LINE__);
    dropText();
    position = 0;
    // A fresh converter and a fresh copy of the document's start: the replay
    // begins exactly as the first reading did.
    if (document_->start) {
        // The start copy is itself cloned and never read, so it can serve any number of rewinds.
        // The new pipe replaces the one in the shared Document, so clones of this generator read
        // on from it as well.
        MOPipe* again = document_->start->clone();
        if (!again)
            return makeError(kErrNoMemory, kGenUnit, __LINE__);
        document_->pipe.reset(again);
    }
    converter_.reset(new PTX2ASC());
    if (!converter_)
        return pending_ = makeError(kErrNoMemory, kGenUnit, __LINE__);
    return 0;
}

ByteSrc* DsAscGen::clone()
{
    // The clone shares the pipe but not the text already converted, so it continues with the next
    // object the pipe gives. To read from the beginning it needs a seek to 0 first.
    auto* copy = new (std::nothrow) DsAscGen(document_);
    if (!copy)
        makeError(kErrNoMemory, kGenUnit, __LINE__);
    return copy;
}

// --- the makers

namespace {

MOPipe* makePpds(ByteSrc* source, std::uint32_t, const TextFormatOptions* options, std::uint32_t)
{
    return new DsPPDS(source, options);
}

MOPipe* makePtoca(ByteSrc* source, std::uint32_t, const TextFormatOptions* options, std::uint32_t)
{
    return new DsPtoca(source, options);
}

ByteSrc* makeAscii(MOPipe* document, FaxOptions*, std::uint32_t)
{
    return new (std::nothrow) DsAscGen(document);
}

} // namespace

void RegisterTextFormats()
{
    // Until these calls have run, the three makers above are not known to the module. Running them
    // again sets the same makers.
    setParserMaker(ParserKind::ppds, makePpds);
    setParserMaker(ParserKind::ptoca, makePtoca);
    setGeneratorMaker(GeneratorKind::ascii, makeAscii);
}

namespace {
// The initialiser runs the registration when the program or library is loaded; the comma
// expression only supplies a value to store.
const bool kRegistered = (RegisterTextFormats(), true);
}

} // namespace vexa
