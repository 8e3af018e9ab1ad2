// imaging/datastreams/builtin.h — the built-in format module: the toolkit's
// fourteen formats, which of them it reads and writes, how it recognises
// one from the first bytes of a source, and which parser or generator it
// starts for each.
//
// The parsers and generators live with their formats; each format's code
// installs its maker here. A format whose maker is not installed is listed
// all the same, and asking to read or write it is 1104 (not supported).
#pragma once

#include "imaging/datastreams/dsmodule.h"
#include "imaging/datastreams/textopts.h"
#include "imaging/foundation/numbers.h"

#include <cstdint>

namespace vexa {

struct BuiltinFormat {
    const char* name;
    std::uint32_t canGenerate;   // every built-in format can be parsed
};
// In the order the module describes them (and the manager lists them).
extern const BuiltinFormat kBuiltinFormats[14];

extern "C" {
VexaError BuiltinDsDescribe(DSFormat*** formats, std::uint32_t* count);
VexaError BuiltinDsParse(ByteSrc* source, const Str* name, TextFormatOptions* options, std::uint32_t strict,
                         MOPipe** pipe);
VexaError BuiltinDsGenerate(MOPipe* document, const Str* name, void* options, ByteSrc** out);
VexaError BuiltinDsDetermine(ByteSrc* source, Str* name);
}

// The parsers and generators the module starts.
enum class ParserKind { modca, ioca, ppds, ptoca, tiff, bmp, jpeg, gif, pcx, dcx, count };
enum class GeneratorKind { modca, modcaResource, ioca, ascii, tiff, bmp, jpeg, count };

// A parser over the source, which it takes (also when it fails); null when
// out of memory (the source is then still the caller's). The strict flag
// serves the MO:DCA and IOCA parsers, the block the text parsers, the mode
// the IOCA parser.
using ParserMaker = MOPipe* (*)(ByteSrc* source, std::uint32_t strict, const TextFormatOptions* options,
                                std::uint32_t mode);

// The TIFF generator's option block as the module converts the caller's
// fax block: the internal resolution unit and the two resolutions.
struct FaxOptions {
    std::int32_t unit;
    Ration xResolution;
    Ration yResolution;
    std::uint32_t rotate;
};

// A generator over the document pipe, which it takes; it owns fax (null
// for the formats without a block). mode serves the TIFF generator. Null
// when out of memory (pipe and block are then still the caller's).
using GeneratorMaker = ByteSrc* (*)(MOPipe* document, FaxOptions* fax, std::uint32_t mode);

// Installs a format's maker; returns the one it replaces.
ParserMaker setParserMaker(ParserKind kind, ParserMaker maker);
GeneratorMaker setGeneratorMaker(GeneratorKind kind, GeneratorMaker maker);

// The text rules: the default block for "ASCII" without one, for the
// keyboard's code page.
TextFormatOptions defaultTextOptions(std::uint32_t keyboardCodePage);
// A block with all four margins 0 and a positive page size asks for ready
// presentation text of one page.
bool asksForReadyText(const TextFormatOptions* options);

// The caller's fax block for "TIFF_V6_FF" and "TIFF_V6_FS" (24 or 28 bytes,
// 32-bit words: size, unit code, x numerator, x denominator, y numerator,
// y denominator, rotate); errors 1109 for a bad block, 1 out of memory.
Error convertFaxOptions(const void* block, FaxOptions*& out);

} // namespace vexa
