// imaging/datastreams/builtin.cpp — the built-in format module.

#include "imaging/datastreams/builtin.h"

#include "imaging/api/bytesrc.h"
#include "imaging/api/codepage.h"
#include "imaging/model/mopipe.h"
#include "imaging/rasterformats/bmp/bmpsig.h"
#include "imaging/rasterformats/tiff/tifheader.h"

#include <cstring>
#include <iterator>

#undef VEXA_UNIT
// Turns format names into running parsers and generators, and the first bytes of a source into a
// format name. A name is looked up in one of two fixed route tables, the route gives a kind, and
// the kind indexes a table of maker functions, which has to be filled through setParserMaker or
// setGeneratorMaker before that format can be started. What a maker returns is checked for a
// pending error before the caller gets it. Recognition does without these tables: it reads from
// the source's current position, tries one signature after another and then puts the position
// back.
#define VEXA_UNIT "dsmodule"

namespace vexa {

// The flags have to agree with kGeneratorRoutes by hand: PPDS_LVL3, GIF, PCX and DCX carry 0 here
// and have no route there, while the other ten names have one.
const BuiltinFormat kBuiltinFormats[14] = {
    {"MO:DCA_P_IS2", 1}, {"IOCA_FS11", 1}, {"MO:DCA_P_RES", 1}, {"PPDS_LVL3", 0}, {"ASCII", 1},
    {"TIFF_V6", 1},      {"TIFF_V6_FF", 1}, {"TIFF_V6_FS", 1}, {"TIFF_V6_SS", 1}, {"KW7_BMP", 1},
    {"JPG", 1},          {"GIF", 0},        {"PCX", 0},        {"DCX", 0},
};

namespace {

// Which parser each format name starts, in the order the names are tried.
struct ParserRoute {
    const char* name;
    ParserKind kind;
    std::uint32_t mode;
};
// The four TIFF names share one parser and one mode, so the choice between them matters when
// generating, not when parsing.
constexpr ParserRoute kParserRoutes[] = {
    {"MO:DCA_P_IS2", ParserKind::modca, 0}, {"MO:DCA_P_RES", ParserKind::modca, 0},
    {"IOCA_FS11", ParserKind::ioca, 1},     {"PPDS_LVL3", ParserKind::ppds, 0},
    {"ASCII", ParserKind::ppds, 0},         {"TIFF_V6", ParserKind::tiff, 0},
    {"TIFF_V6_FF", ParserKind::tiff, 0},    {"TIFF_V6_FS", ParserKind::tiff, 0},
    {"TIFF_V6_SS", ParserKind::tiff, 0},    {"KW7_BMP", ParserKind::bmp, 0},
    {"JPG", ParserKind::jpeg, 0},           {"GIF", ParserKind::gif, 0},
    {"PCX", ParserKind::pcx, 0},            {"DCX", ParserKind::dcx, 0},
};

// Which generator each name starts; the TIFF names set the generator's
// mode, and two of them take the fax block.
struct GeneratorRoute {
    const char* name;
    GeneratorKind kind;
    std::uint32_t mode;
    // When false, BuiltinDsGenerate ignores the caller's options: a block passed for TIFF_V6 is
    // neither read nor checked.
    bool faxBlock;
};
constexpr GeneratorRoute kGeneratorRoutes[] = {
    {"IOCA_FS11", GeneratorKind::ioca, 0, false},   {"MO:DCA_P_IS2", GeneratorKind::modca, 0, false},
    {"MO:DCA_P_RES", GeneratorKind::modcaResource, 0, false}, {"ASCII", GeneratorKind::ascii, 0, false},
    {"TIFF_V6", GeneratorKind::tiff, 2, false},     {"TIFF_V6_SS", GeneratorKind::tiff, 2, false},
    {"TIFF_V6_FF", GeneratorKind::tiff, 1, true},   {"TIFF_V6_FS", GeneratorKind::tiff, 0, true},
    {"KW7_BMP", GeneratorKind::bmp, 0, false},      {"JPG", GeneratorKind::jpeg, 0, false},
};

// Null until a maker is installed. The table is constant-initialised, so a maker installed from
// another file's static initialiser is not wiped by a later start-up step here.
ParserMaker gParsers[static_cast<int>(ParserKind::count)] = {};
GeneratorMaker gGenerators[static_cast<int>(GeneratorKind::count)] = {};

// A null name equals nothing, so a caller who passes none gets the "not supported" error of an
// unknown name.
bool named(const Str* name, const char* text) { return name && *name == Str(text); }

// The route of a format name, or null.
template <class Route, std::size_t N>
const Route* routeOf(const Route (&routes)[N], const Str* name)
{
    for (const Route& r : routes) {
        if (named(name, r.name))
            return &r;
    }
    return nullptr;
}

// The caller's fax block unit codes as the generator's internal units.
constexpr std::int32_t kFaxUnits[] = {2, 0, 7, 3, 4, 6, 1, 8};

// Both sizes are in units of 1440 to the inch: 8.5 x 1440 = 12240 and 11 x 1440 = 15840.
constexpr std::uint32_t kLetterWidth = 12240;    // 8.5 inches
constexpr std::uint32_t kLetterLength = 15840;   // 11 inches

} // namespace

// The kind is the index, so it has to be below count. A null maker takes the format out of service
// again, and the returned one lets a caller restore the former state.
ParserMaker setParserMaker(ParserKind kind, ParserMaker maker)
{
    ParserMaker& slot = gParsers[static_cast<int>(kind)];
    const ParserMaker old = slot;
    slot = maker;
    return old;
}

GeneratorMaker setGeneratorMaker(GeneratorKind kind, GeneratorMaker maker)
{
    GeneratorMaker& slot = gGenerators[static_cast<int>(kind)];
    const GeneratorMaker old = slot;
    slot = maker;
    return old;
}

// The block starts zeroed, so the left and top margins stay 0 while the right and bottom ones hold
// the full page width and length. These two keep asksForReadyText false for a default block.
TextFormatOptions defaultTextOptions(std::uint32_t keyboardCodePage)
{
    TextFormatOptions o{};
    o.size = kTextOptionsSize;
    o.rightMargin = kLetterWidth;
    o.bottomMargin = kLetterLength;
    o.pageWidth = kLetterWidth;
    o.pageLength = kLetterLength;
    if (IsMixedByteCodePage(keyboardCodePage) || IsDoubleByteCodePage(keyboardCodePage)) {
        o.lineSpacing = 260;
        o.fontFamily = kFontDoubleByte;
        o.characterWidth = 240;
    } else {
        o.lineSpacing = 240;
        o.fontFamily = kFontCourier;
        o.characterWidth = 144;
    }
    return o;
}

// The page size test keeps a zero-filled block from counting as ready text, since its margins are
// all 0 too. A null block gives false.
bool asksForReadyText(const TextFormatOptions* o)
{
    return o && o->leftMargin == 0 && o->rightMargin == 0 && o->topMargin == 0 && o->bottomMargin == 0 &&
           o->pageWidth > 0 && o->pageLength > 0;
}

// On success the caller owns the block in out and has to hand it to a generator or release it with
// vexamem_Release; on an error out is null.
Error convertFaxOptions(const void* block, FaxOptions*& out)
{
    out = nullptr;
    std::uint32_t w[7] = {};
    // The first word tells how long the block is, so it is read alone, and the rest is copied once
    // the length is known to be 24 or 28. Copying 28 bytes at once would read past the end of a
    // 24-byte block.
    std::memcpy(w, block, 4);
    if (w[0] != 24 && w[0] != 28)
        return makeError(kErrBadOptionBlock, VEXA_UNIT, __LINE__, 1);
    std::memcpy(w, block, w[0]);
    // A zero numerator is refused as well as a zero denominator, before either Ration is built.
    if (w[2] == 0 || w[3] == 0 || w[4] == 0 || w[5] == 0)
        return makeError(kErrBadOptionBlock, VEXA_UNIT, __LINE__, 2);
    const Ration x(static_cast<std::int32_t>(w[2]), static_cast<std::int32_t>(w[3]));
    const Ration y(static_cast<std::int32_t>(w[4]), static_cast<std::int32_t>(w[5]));
    // Keeps the table index in range: codes run from 0 to 7, and code 2, for example, becomes
    // internal unit 7.
    if (w[1] >= std::size(kFaxUnits))
        return makeError(kErrBadOptionBlock, VEXA_UNIT, __LINE__, 3);
    auto* converted = static_cast<FaxOptions*>(vexamem_ObjectMemoryAt(sizeof(FaxOptions), __LINE__, VEXA_UNIT));
    if (!converted)
        return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    *converted = FaxOptions{kFaxUnits[w[1]], x, y, w[0] == 28 ? w[6] : 0};
    out = converted;
    return 0;
}

extern "C" {

VexaError BuiltinDsDescribe(DSFormat*** formats, std::uint32_t* count)
{
    *formats = nullptr;
    *count = 0;
    constexpr std::uint32_t n = std::size(kBuiltinFormats);
    void* block = nullptr;
    if (Error e = vexamem_Allocate(n * sizeof(DSFormat*), &block, __LINE__, VEXA_UNIT))
        return e;
    auto** array = static_cast<DSFormat**>(block);
    // Zeroed slots let the clean-up below delete every slot however far the loop got, since
    // deleting null does nothing.
    std::memset(array, 0, n * sizeof(DSFormat*));
    *formats = array;
    Error result = 0;
    for (std::uint32_t i = 0; i < n && (i == 0 || array[i - 1]); ++i) {
        array[i] = new DSFormat(Str(kBuiltinFormats[i].name), Str(), kBuiltinFormatAttribute, 1,
                                kBuiltinFormats[i].canGenerate);
        if (array[i])
            passOn(result, array[i]->pendingError(), VEXA_UNIT, __LINE__);
    }
    if (!array[n - 1] || isError(result)) {
        // Nothing half-described reaches the record.
        for (std::uint32_t i = 0; i < n; ++i)
            delete array[i];
        vexamem_Free(&block, __LINE__, VEXA_UNIT);
        *formats = nullptr;
        return array[n - 1] ? result : makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    }
    *count = n;
    return result;
}

// Past the null check the source is taken on success and on failure alike: each error return has
// deleted it, directly or through the parser, so the caller must not touch it again.
VexaError BuiltinDsParse(ByteSrc* source, const Str* name, TextFormatOptions* options, std::uint32_t strict,
                         MOPipe** pipe)
{
    *pipe = nullptr;
    if (!source)
        return makeError(kErrBadArgument, VEXA_UNIT, __LINE__);
    const ParserRoute* route = routeOf(kParserRoutes, name);
    Error result = 0;
    if (!route) {
        delete source;
        return makeError(kErrFormatNotSupported, VEXA_UNIT, __LINE__);
    }
    ParserKind kind = route->kind;
    // Declared outside the branch that fills it because block may still point here when the maker
    // is called. It ends with this function, so a parser that reads its options later needs a copy
    // of its own.
    TextFormatOptions defaults{};
    const TextFormatOptions* block = options;
    if (kind == ParserKind::ppds) {
        // PPDS_LVL3 without options gets no such default; its parser is handed a null block.
        if (!options && named(name, "ASCII")) {
            std::uint32_t keyboard = 0;
            QueryKeyboardCodePage(keyboard);
            defaults = defaultTextOptions(keyboard);
            block = &defaults;
        } else if (asksForReadyText(options)) {
            // Both text names can end up here: margins of 0 on a page of 12240 by 15840 lead to
            // the ready-text parser instead of the ppds one. No entry of the route table names
            // ptoca directly.
            kind = ParserKind::ptoca;
        }
    }
    const ParserMaker maker = gParsers[static_cast<int>(kind)];
    // The extra 1 tells a known format without an installed maker from an unknown name, which
    // gives the same error code.
    if (!maker) {
        delete source;
        return makeError(kErrFormatNotSupported, VEXA_UNIT, __LINE__, 1);
    }
    MOPipe* parser = maker(source, strict, block, route->mode);
    if (!parser) {
        delete source;
        return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    }
    if (passOn(result, parser->pendingError(), VEXA_UNIT, __LINE__)) {
        delete parser;   // the source went with it
        return result;
    }
    *pipe = parser;
    return result;
}

// Follows the ownership rule of BuiltinDsParse with the document in the source's place: past the
// null check the pipe belongs to the generator or has been deleted.
VexaError BuiltinDsGenerate(MOPipe* document, const Str* name, void* options, ByteSrc** out)
{
    *out = nullptr;
    if (!document)
        return makeError(kErrBadArgument, VEXA_UNIT, __LINE__);
    const GeneratorRoute* route = routeOf(kGeneratorRoutes, name);
    if (!route) {
        delete document;
        return makeError(kErrFormatNotSupported, VEXA_UNIT, __LINE__);
    }
    Error result = 0;
    FaxOptions* fax = nullptr;
    // The block is converted before the maker is looked up, so a bad one is reported even when no
    // TIFF generator is installed. A failed conversion leaves fax null, which is why the document
    // is all there is to delete.
    if (route->faxBlock && options && passOn(result, convertFaxOptions(options, fax), VEXA_UNIT, __LINE__)) {
        delete document;
        return result;
    }
    const GeneratorMaker maker = gGenerators[static_cast<int>(route->kind)];
    ByteSrc* generator = maker ? maker(document, fax, route->mode) : nullptr;
    // Covers a maker that is not installed and one that ran out of memory. Pipe and block are
    // still ours in both cases, and the maker pointer picks the error code.
    if (!generator) {
        vexamem_Release(fax);
        delete document;
        return maker ? makeError(kErrNoMemory, VEXA_UNIT, __LINE__) : makeError(kErrFormatNotSupported, VEXA_UNIT, __LINE__, 1);
    }
    if (passOn(result, generator->pendingError(), VEXA_UNIT, __LINE__)) {
        // The generator owns the pipe and the fax block by now; deleting either here as well would
        // free it twice.
        delete generator;
        return result;
    }
    *out = generator;
    return result;
}

} // extern "C"

namespace {

// High byte first on any machine: 0xA8 followed by 0xDF gives 0xA8DF, the value of kBeginOverlay.
std::uint16_t be16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }

constexpr std::uint8_t kSfIntroducer = 0xD3;
constexpr std::uint8_t kCarriageControl = 0x5A;
constexpr std::uint16_t kNoOperation = 0xEEEE;
constexpr std::uint16_t kBeginDocument = 0xA8A8;
constexpr std::uint16_t kBeginOverlay = 0xA8DF;
constexpr std::uint16_t kLongestField = 0x7FFF;

// The first bytes of a source as the tests see them, with the position
// the tests started from.
class Window {
public:
    explicit Window(ByteSrc& source) : source_(source) {}
    // Once filled, w[0] is the byte eight places before the source's position. The skip distances
    // in testModca depend on this.
    std::uint8_t w[8] = {};

    Error readEight()
    {
        std::int32_t got = 0;
        if (Error e = source_.read(w, 8, got))
            return withSite(e, VEXA_UNIT, __LINE__);
        // A source with fewer than eight bytes fails here before any test has run, and
        // BuiltinDsDetermine passes that code on.
        return got < 8 ? makeError(kErrDataEndedEarly, VEXA_UNIT, __LINE__) : 0;
    }
    Error readOne(std::uint8_t& x)
    {
        std::int32_t got = 0;
        if (Error e = source_.read(&x, 1, got))
            return withSite(e, VEXA_UNIT, __LINE__);
        return got < 1 ? makeError(kErrDataEndedEarly, VEXA_UNIT, __LINE__) : 0;
    }
    Error skip(std::int32_t n)
    {
        std::int32_t position = 0;
        return withSite(source_.seek(n, kSeekCurrent, position), VEXA_UNIT, __LINE__);
    }
    // A structured field behind carriage control: the window moves one byte on.
    Error dropCarriageControl()
    {
        // In a plain field the introducer stands at w[2]; finding it at w[3] behind 0x5A shows
        // that the field starts one byte later.
        if (w[0] != kCarriageControl || w[3] != kSfIntroducer)
            return 0;
        std::memmove(w, w + 1, 7);
        // The moved window's eighth byte is cleared, not fetched, as the field tests look no
        // further than w[4]. The skip then steps over it in the source, which is again eight bytes
        // past w[0].
        w[7] = 0;
        return skip(1);
    }
    bool isField(std::uint16_t code) const { return w[2] == kSfIntroducer && be16(w + 3) == code; }
    std::uint16_t fieldLength() const { return be16(w); }

private:
    ByteSrc& source_;
};

// The MO:DCA test on the window: No Operation fields are stepped over (each
// moves the source at least 8 bytes on, so the walk ends with the data);
// one too short to step over ends the test without a match.
Error testModca(Window& win, const char*& result)
{
    Error status = 0;
    if (passOn(status, win.dropCarriageControl(), VEXA_UNIT, __LINE__))
        return status;
    while (win.isField(kNoOperation)) {
        const std::uint16_t length = win.fieldLength();
        if (length < 8 || length > kLongestField)
            return status;
        // The source is already eight bytes into the field, so a field of length 12 needs a skip
        // of 4 before the next eight bytes are read. The next field may have its own carriage
        // control, hence the drop inside the loop.
        if (passOn(status, win.skip(length - 8), VEXA_UNIT, __LINE__) ||
            passOn(status, win.readEight(), VEXA_UNIT, __LINE__) ||
            passOn(status, win.dropCarriageControl(), VEXA_UNIT, __LINE__))
            return status;
    }
    const std::uint16_t length = win.fieldLength();
    if (win.isField(kBeginDocument) && length >= 8 && length <= kLongestField)
        result = "MO:DCA_P_IS2";
    else if (win.isField(kBeginOverlay) && length >= 16 && length <= kLongestField)
        result = "MO:DCA_P_RES";
    return status;
}

const char* testSignatures(const std::uint8_t* w)
{
    if (w[0] == 0xFF && w[1] == 0xD8)
        return "JPG";
    // w[4] is left open, so both GIF87a and GIF89a match.
    if (std::memcmp(w, "GIF8", 4) == 0 && w[5] == 'a')
        return "GIF";
    if (w[0] == 0x0A && w[1] <= 5 && w[2] == 0x01)
        return "PCX";
    if (w[0] == 0xB1 && w[1] == 0x68 && w[2] == 0xDE && w[3] == 0x3A)
        return "DCX";
    return nullptr;
}

// The IOCA and MO:DCA tests go first and may move the source, so the TIFF and bitmap tests each
// seek back to start; the last signatures need just the window. Plain text is not recognised, and
// a TIFF source is named TIFF_V6 whatever it contains.
Error determine(ByteSrc& source, std::int32_t start, const char*& result)
{
    result = nullptr;
    Window win(source);
    Error status = 0;
    if (passOn(status, win.readEight(), VEXA_UNIT, __LINE__))
        return status;
    std::int32_t position = 0;
    if (win.w[0] == 0x70) {
        if (win.w[1] == 0x00 && win.w[2] == 0x91 && win.w[3] == 0x01 && win.w[4] == 0xFF) {
            result = "IOCA_FS11";
            return status;
        }
        // The second byte is the number of bytes before the 0x91: none in the case above, four
        // here. That puts 0x91 0x01 at w[6] and w[7], and the 0xFF becomes a ninth byte to be read
        // by itself.
        if (win.w[1] == 0x04) {
            std::uint8_t x = 0;
            if (passOn(status, win.readOne(x), VEXA_UNIT, __LINE__))
                return status;
            if (win.w[6] == 0x91 && win.w[7] == 0x01 && x == 0xFF) {
                result = "IOCA_FS11";
                return status;
            }
            // Gives the ninth byte back, so that the source is eight bytes past the window's start
            // again when testModca runs.
            if (passOn(status, win.skip(-1), VEXA_UNIT, __LINE__))
                return status;
        }
    }
    if (passOn(status, testModca(win, result), VEXA_UNIT, __LINE__) || result)
        return status;

    // The TIFF and bitmap tests fail for anything else: their errors only
    // say that the source is not of their format.
    if (passOn(status, source.seek(start, kSeekStart, position), VEXA_UNIT, __LINE__))
        return status;
    std::uint32_t firstDirectory = 0;
    bool bigEndian = false;
    if (!isError(TiffReadHeader(source, firstDirectory, bigEndian))) {
        result = "TIFF_V6";
        return status;
    }
    if (passOn(status, source.seek(start, kSeekStart, position), VEXA_UNIT, __LINE__))
        return status;
    std::uint16_t signature = 0;
    if (!isError(BmpTestSignature(source, signature)) &&
        (signature == kBmpSignatureArray || signature == kBmpSignatureBitmap)) {
        result = "KW7_BMP";
        return status;
    }
    result = testSignatures(win.w);
    return result ? 0 : makeError(kErrFormatNotSupported, VEXA_UNIT, __LINE__);
}

} // namespace

extern "C" VexaError BuiltinDsDetermine(ByteSrc* source, Str* name)
{
    if (!source || !name)
        return makeError(kErrBadArgument, VEXA_UNIT, __LINE__);
    std::int32_t start = 0;
    // The tests start where the caller's source stands, which need not be its beginning.
    if (Error e = source->seek(0, kSeekCurrent, start))
        return withSite(e, VEXA_UNIT, __LINE__);
    const char* result = nullptr;
    Error status = determine(*source, start, result);
    std::int32_t position = 0;
    // Done after a failed test too, so that the caller can go on with the source from the same
    // position.
    passOn(status, source->seek(start, kSeekStart, position), VEXA_UNIT, __LINE__);
    // Lack of memory and an early end keep their own codes; other errors, a failed read included,
    // are reported as an unsupported format.
    if (isError(status) && codeOf(status) != kErrNoMemory && codeOf(status) != kErrDataEndedEarly)
        return makeError(kErrFormatNotSupported, VEXA_UNIT, __LINE__);
    if (isError(status))
        return status;
    // Reached with a match in hand, so the failures above leave the caller's name as it was.
    if (Error e = name->assign(result, 0))
        return withSite(e, VEXA_UNIT, __LINE__);
    return status;
}

} // namespace vexa
