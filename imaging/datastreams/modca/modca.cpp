// imaging/datastreams/modca/modca.cpp — the MO:DCA pipe and the document
// level: documents, stand-alone overlays, pages, resource groups and the
// page-environment group.

#include "imaging/datastreams/modca/modctx.h"

#include "imaging/api/codepage.h"
#include "imaging/datastreams/builtin.h"
#include "imaging/datastreams/dsskel.h"
#include "imaging/model/moparr.h"
#include "imaging/model/mopipe.h"

#include <cstring>
#include <new>

#undef VEXA_UNIT
// Turns a stream of structured fields into document, page and end objects, one parse step per
// field. A step reads an introducer and offers it to the document-level switch; what that leaves
// is handled, skipped or refused according to docState. docState is 0 before the start, 1 between
// pages, 3 in a page, 4 in its resource group, 5 in an overlay there, 2 in a stand-alone overlay,
// 6 in a page-environment group and 7 after the end. Objects made while collecting is set wait in
// pending; once it is cleared, the pipe class stores them in order and gives the reader a clone.
#define VEXA_UNIT "dsmodca"

namespace vexa {
namespace modca {

namespace {

enum : std::uint8_t {
    kTripletCharacterSet = 0x01,
    kTripletFullName = 0x02,
    kTripletInterchangeSet = 0x18,
};

// The line is passed in by the caller, so the record points at the check that failed and not at
// this helper.
Error outOfPlace(int line) { return makeError(kErrOutOfPlace, VEXA_UNIT, line, kDetailState); }
} // namespace

// Works in two parts, the name and a look at the following field, each guarded by its own flag so
// that it is done once. The second part overwrites the field buffer, so docName has to be complete
// before it.
Error Context::beginDocument(Metaobj*& made)
{
    Error chain = 0;
    if (!bdtNameDone) {
        if (VEXA_PASS(chain, readData()))
            return chain;
        const std::uint32_t n = dataLength();
        // sfLength counts the 8 introducer bytes: 16 is a bare 8-byte name, and 24 leaves 16 data
        // bytes for the name, two reserved bytes and triplets. Lengths between the two are refused
        // only when strict.
        if (strict && sfLength != 16 && sfLength < 24)
            return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailLength);
        const std::uint8_t* d = data();
        bool fullName = false;
        nameCodePage = 500;   // until a character-set triplet names another
        if (sfLength <= 16) {
            nameCodePage = 500;
            // A tolerant parse takes a name shorter than 8 bytes as long as it is: sfLength 13
            // gives n = 5 and a name of 5 bytes.
            docName = NLStr(reinterpret_cast<const char*>(d), std::uint16_t(n < 8 ? n : 8), 500);
            nameStack.push_back(docName);
            fullName = true;   // the token name is all there is
        } else {
            std::uint32_t at = 10;
            // Triplets normally start at offset 10, behind two zero bytes. When these are not
            // zero, a tolerant parse takes them for the first triplet's length and identifier and
            // starts at 8.
            if (d[8] != 0 || d[9] != 0) {
                if (strict)
                    return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailValue);
                at = 8;
            }
            bool seenCharacterSet = false, seenInterchange = false;
            while (at + 2 < n) {
                std::uint32_t length = 0;
                bool stop = false;
                if (VEXA_PASS(chain, tripletLength(at, n, length, stop)))
                    return chain;
                if (stop)
                    break;
                const std::uint8_t* t = d + at;
                switch (t[1]) {
                case kTripletCharacterSet:
                    if (strict && seenCharacterSet)
                        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailConflict);
                    if (length < 6 || (strict && length > 6))
                        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailValue);
                    seenCharacterSet = true;
                    gcsgid = std::uint32_t(t[2]) << 8 | t[3];
                    // Holds for names decoded from here on; a full name in an earlier triplet was
                    // already read with code page 500.
                    nameCodePage = std::uint32_t(t[4]) << 8 | t[5];
                    codePageKnown = IsKnownCodePage(nameCodePage);
                    break;
                case kTripletFullName:
                    // Only this type and format of the name triplet names the document. Others are
                    // passed over, and the token name stands if none fits.
                    if (length >= 4 && t[2] == 0x01 && t[3] == 0x00) {
                        if (strict && fullName)
                            return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailConflict);
                        docName = NLStr(reinterpret_cast<const char*>(t + 4), std::uint16_t(length - 4), nameCodePage);
                        nameStack.push_back(docName);
                        fullName = true;
                    }
                    break;
                case kTripletInterchangeSet:
                    if (strict && seenInterchange)
                        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailConflict);
                    if (length < 5 || (strict && length > 5))
                        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailValue);
                    if (t[2] != 0x01 || t[4] != 0x00 || (strict && t[3] == 0x00))
                        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailValue);
                    seenInterchange = true;
                    // Only 0x00, 0x09 and 0x0C change the value. Another code passes even when
                    // strict and leaves interchangeSet as it was.
                    if (t[3] == 0x00)
                        interchangeSet = 0;
                    else if (t[3] == 0x09)
                        interchangeSet = 1;
                    else if (t[3] == 0x0C)
                        interchangeSet = 2;
                    break;
                default:
                    break;
                }
                at += length;
            }
            if (strict && at < n)
                return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailLength);
        }
        // Done after the walk, so the 8-byte token name is decoded with the code page a
        // character-set triplet gave, wherever that triplet stood.
        if (!fullName) {
            docName = NLStr(reinterpret_cast<const char*>(d), 8, nameCodePage);
            nameStack.push_back(docName);
        }
        bdtNameDone = true;
    }
    if (!bdtLookaheadDone) {
        std::int32_t got = 0;
        if (VEXA_PASS(chain, readIntroducer(got)))
            return chain;
        bdtLookaheadDone = true;
    }
    void* privateData = nullptr;
    std::uint32_t privateLength = 0;
    // A No Operation field directly behind Begin Document is kept as the document's private data;
    // an empty one leaves a null pointer and length 0.
    if (sfCode == kNOP) {
        if (VEXA_PASS(chain, readData()))
            return chain;
        privateLength = dataLength();
        if (privateLength) {
            if (vexamem_Allocate(privateLength, &privateData, __LINE__, VEXA_UNIT) || !privateData)
                return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
            std::memcpy(privateData, data(), privateLength);
        }
    } else {
        std::int32_t at = 0;
        // The field looked at belongs to the next step, so its introducer is given back. Eight
        // bytes back is the introducer itself, behind any carriage-control byte, which the reader
        // treats as optional.
        source->seek(-std::int32_t(kIntroducerSize), kSeekCurrent, at);
    }
    made = new DocMetaobj(docName, privateData, privateLength);
    if (!made) {
        // The block is freed here only when there is no object to hand it to.
        if (privateData)
            vexamem_Free(&privateData, __LINE__, VEXA_UNIT);
        return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    }
    return VEXA_SITE(made->queryError());
}

// Each Begin or End field checks docState and moves it on. took tells the caller whether the field
// belonged to this level; it stays true on an error, and only the default case clears it.
Error Context::dispatchDocField(Metaobj*& made, bool& took)
{
    took = true;
    Error chain = 0;
    // Taken before any case reads data, while the source still stands right behind the introducer.
    // The Begin cases remember it so that the End cases can compute a length.
    const std::int32_t introducerAt = tell(*source) - std::int32_t(kIntroducerSize);
    // Called after the end name was checked, so the length runs from the Begin introducer to where
    // that check left the source.
    auto endLength = [&](std::int32_t begin) { return std::uint32_t(tell(*source) - begin); };
    switch (sfCode) {
    case kBDT:
        if (docState != 0)
            return outOfPlace(__LINE__);
        if (VEXA_PASS(chain, beginDocument(made)))
            return chain;
        docState = 1;
        return chain;
    case kEDT:
        if (docState != 1)
            return outOfPlace(__LINE__);
        if (VEXA_PASS(chain, checkEndName()))
            return chain;
        made = new EndDocMetaobj(std::uint32_t(tell(*source)));
        docState = 7;
        return made ? chain : makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    case kBPG:
        if (docState != 1)
            return outOfPlace(__LINE__);
        pageStart = introducerAt;
        if (VEXA_PASS(chain, beginPage()))
            return chain;
        // From here the page's objects are held back in pending. Everything reset below belongs to
        // one page and must not leak from the page before.
        collecting = true;
        pageEnvSeen = false;
        dropFonts();
        objectArea = AreaSpec();
        imageXRes = imageYRes = Resolution(1.0, kUnitInch);
        imageWidth = imageHeight = 0;
        delete textSource;
        textSource = nullptr;
        docState = 3;
        return chain;
    case kEPG: {
        if (docState != 3)
            return outOfPlace(__LINE__);
        if (VEXA_PASS(chain, checkEndName()))
            return chain;
        // A page that ends without its environment group is refused, since pageEnvSeen was cleared
        // at its start.
        if (!pageEnvSeen)
            return outOfPlace(__LINE__);
        auto* end = new EndDocMetaobj(endLength(pageStart));
        if (!end)
            return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
        pageArea = AreaSpec();
        dropFonts();
        delete textSource;
        textSource = nullptr;
        docState = 1;
        // When nothing released the held objects before the page's end, the end object goes in
        // last and the oldest one is returned. With A and B held, A is returned now, and B and the
        // end object follow from the queue.
        if (collecting) {
            collecting = false;
            pending.push_back(end);
            made = pending.front();
            pending.pop_front();
        } else {
            made = end;
        }
        return chain;
    }
    case kBRG:
        groupStart = introducerAt;
        if (VEXA_PASS(chain, beginResourceGroup(made)))
            return chain;
        // The group's field is read before the state is known to fit, so an object already made
        // has to be deleted here.
        if (docState != 3) {
            delete made;
            made = nullptr;
            return outOfPlace(__LINE__);
        }
        docState = 4;
        return chain;
    case kERG:
        if (docState != 4)
            return outOfPlace(__LINE__);
        if (VEXA_PASS(chain, checkEndName()))
            return chain;
        made = new EndDocMetaobj(endLength(groupStart));
        docState = 3;
        return made ? chain : makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    case kBMO:
        overlayStart = introducerAt;
        if (VEXA_PASS(chain, beginOverlay()))
            return chain;
        overlayEnvSeen = false;
        // An overlay at the very start is a document of its own (state 2); one in a page's
        // resource group is state 5. Begin Overlay anywhere else is refused.
        if (docState == 0)
            docState = 2;
        else if (docState == 4)
            docState = 5;
        else
            return outOfPlace(__LINE__);
        return chain;
    case kEMO:
        if (docState != 2 && docState != 5)
            return outOfPlace(__LINE__);
        if (VEXA_PASS(chain, checkEndName()))
            return chain;
        // The end of a stand-alone overlay ends the whole input, as End Document does. An overlay
        // in a group goes back to state 4 and drops its fonts, so that the next overlay or the
        // page starts without them.
        if (docState == 2) {
            if (!overlayEnvSeen)
                return outOfPlace(__LINE__);
            docState = 7;
        } else {
            // Only an overlay of one image and one text, unmixed, keeps its
            // name for the page's includes.
            if (!(imageCount == 1 && textCount == 1 && mixingMode == 0) && !overlayNames.empty())
                overlayNames.pop_back();
            dropFonts();
            docState = 4;
        }
        made = new EndDocMetaobj(endLength(overlayStart));
        return made ? chain : makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    case kBPEG: {
        if (docState != 1)
            return outOfPlace(__LINE__);
        // The page-environment group is accepted only by a tolerant parse, which takes the
        // defaults in it through state 6.
        if (strict)
            return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailUnknownTriplet);
        NLStr name;
        if (VEXA_PASS(chain, readBeginName(name, false)))
            return chain;
        docState = 6;
        return chain;
    }
    case kEPEG:
        if (docState != 6)
            return outOfPlace(__LINE__);
        if (VEXA_PASS(chain, checkEndName()))
            return chain;
        docState = 1;
        return chain;
    default:
        // Not an error: the field is left unread for the docState switch in parseStep.
        took = false;
        return 0;
    }
}

// Handles one field. made may stay null without an error, when a field yields no object or its
// object went into pending.
Error Context::parseStep(Metaobj*& made)
{
    made = nullptr;
    Error chain = 0;
    // With sfPending set, the current field was read before but not yet handled, so no new
    // introducer is read.
    if (!sfPending) {
        std::int32_t got = 0;
        if (VEXA_PASS(chain, readIntroducer(got)))
            return chain;
        // No bytes at all after state 7 is the regular end of the input.
        if (got == 0 && docState == 7) {
            made = new EndMetaobj(std::uint32_t(tell(*source)));
            if (!made)
                return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
            // Clearing collecting with made null makes parseNext release the queue, with the end
            // object as its last entry.
            if (collecting) {
                pending.push_back(made);
                made = nullptr;
                collecting = false;
            }
            return chain;
        }
    }
    // Inside an object of a page (pageSubState not 0) and for a pending field the document level
    // is bypassed, and the field goes straight to the switch below.
    if (pageSubState == 0 && !sfPending) {
        bool took = false;
        if (VEXA_PASS(chain, dispatchDocField(made, took)) || took)
            return chain;
    }
    switch (docState) {
    case 0:
        if (sfCode == kNOP)
            return skipData();
        return outOfPlace(__LINE__);
    case 1:
        // Between pages a strict parse passes over just these five fields; a tolerant one skips
        // whatever the document level did not take.
        if (strict && !(sfCode == kBDI || sfCode == kEDI || sfCode == kIEL || sfCode == kIMM || sfCode == kNOP))
            return outOfPlace(__LINE__);
        return skipData();
    case 2:
    case 5:
        return parsePageField(made, false);
    case 3:
        return parsePageField(made, true);
    case 4:
        // A field a resource group does not know is passed by its length,
        // so that its data is never read as introducers.
        if (strict)
            return outOfPlace(__LINE__);
        return skipData();
    case 6:
        if (sfCode == kMDD || sfCode == kPGD) {
            // 20 is the introducer and 12 data bytes, the least a descriptor is read from here.
            if (sfLength < 20)
                return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailLength);
            if (VEXA_PASS(chain, readData()))
                return chain;
            if (VEXA_PASS(chain, readDescriptorUnits(defaultWidth, defaultHeight, defaultResolution)))
                return chain;
            defaultEnvSet = true;
            return chain;
        }
        return skipData();
    default:
        return outOfPlace(__LINE__);
    }
}

namespace {

// The pipe side of the parser: the skeleton stores the pages, the context holds the parse state.
class DsModCa : public DsSkel {
public:
    DsModCa(ByteSrc* source, std::uint32_t strict) : DsSkel(source, 5)
    {
        if (!isError(pending_) && DsSkel::source()) {
            context_ = std::shared_ptr<Context>(new (std::nothrow) Context(DsSkel::source(), strict));
            if (!context_)
                pending_ = makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
        }
    }
    // The copy shares context_ with its original, so a parse step made through either one advances
    // the same state and the same source.
    DsModCa(const DsModCa& other) = default;
    // The context goes before the skeleton's source.
    ~DsModCa() override { context_.reset(); }
    MOPipe* clone() override { return new DsModCa(*this); }

protected:
    Error parseNext(Metaobj*& next) override;

private:
    Error store(Metaobj* made, Metaobj*& next);
    std::shared_ptr<Context> context_;
};

// Takes made on every path. The skeleton keeps made itself, and next receives a clone that belongs
// to the caller.
Error DsModCa::store(Metaobj* made, Metaobj*& next)
{
    Error chain = 0;
    if (VEXA_PASS(chain, made->queryError())) {
        delete made;
        return chain;
    }
    Metaobj* copy = made->clone();
    if (!copy) {
        delete made;
        return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    }
    if (VEXA_PASS(chain, storePage(made))) {
        // Only the clone is deleted: made has been handed to storePage.
        delete copy;
        return chain;
    }
    std::int32_t at = 0;
    // Steps over the page just stored, so that the next one is stored behind it.
    seekPage(1, kSeekCurrent, at);
    next = copy;
    return chain;
}

// Runs one parse step; a return with next null and no error means that the step gave nothing to
// deliver yet.
Error DsModCa::parseNext(Metaobj*& next)
{
    Context& c = *context_;
    Metaobj* made = nullptr;
    Error chain = 0;
    if (VEXA_PASS(chain, c.parseStep(made))) {
        delete made;
        return chain;
    }
    if (made && c.collecting) {
        c.pending.push_back(made);
        return chain;
    }
    // Nothing was made, and the queue is either still being filled or empty.
    if (!made && (c.collecting || c.pending.empty()))
        return chain;
    if (!made) {
        made = c.pending.front();
        c.pending.pop_front();
    }
    // An object made in the step that ended collecting goes before the held ones: with P made and
    // A, B held, the order is P, A, B.
    if (VEXA_PASS(chain, store(made, next)))
        return chain;
    // What was held back follows in its order; the reader goes on behind
    // the first.
    std::int32_t stored = 0;
    while (!c.pending.empty()) {
        Metaobj* held = c.pending.front();
        c.pending.pop_front();
        Metaobj* copy = nullptr;
        if (VEXA_PASS(chain, store(held, copy)))
            break;
        delete copy;
        ++stored;
    }
    std::int32_t at = 0;
    // Each store moved one page on, so the position goes back by the held ones only. After P, A, B
    // it moves back 2 and stands behind P, and A is read next.
    seekPage(-stored, kSeekCurrent, at);
    return chain;
}

MOPipe* makeModcaParser(ByteSrc* source, std::uint32_t strict, const TextFormatOptions*, std::uint32_t)
{
    return createModcaParser(source, strict);
}

// The comma expression registers the maker while this constant is initialised, so no explicit call
// is needed.
const bool gInstalled = (setParserMaker(ParserKind::modca, makeModcaParser), true);

} // namespace
} // namespace modca

MOPipe* createModcaParser(ByteSrc* source, std::uint32_t strict)
{
    (void)modca::gInstalled;
    return new modca::DsModCa(source, strict);
}

} // namespace vexa
