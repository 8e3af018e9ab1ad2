// imaging/raster/tests/fuzz/ptocaany.h — any bytes as the data of a text
// object, rendered with a font list (four faces and code pages) and without
// one, at two scales. Shared by the libFuzzer program and the sanitized test
// that runs it over mutations.
#pragma once

#include "imaging/api/bytesrc.h"
#include "imaging/api/colinfo.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/moparr.h"
#include "imaging/model/ptext.h"
#include "imaging/raster/ras2img.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace vexa::test {

// A font of a text's list: its local identifier, code page, typeface kind,
// increment and vertical size (1/1440 inch) and attribute byte.
struct TextFontSpec {
    std::int16_t id = 1;
    std::uint16_t codePage = 437;
    std::uint32_t kind = 0;
    std::uint16_t increment = 144;
    std::uint16_t vertical = 240;
    std::uint8_t attributes = 0;
};

inline PtrList* fontListOf(std::initializer_list<TextFontSpec> specs)
{
    auto* fonts = new PtrList();
    for (const TextFontSpec& f : specs) {
        void* block = nullptr;
        vexamem_Allocate(sizeof(FontEntry), &block, __LINE__, "ptocaany");
        auto* font = new (block) FontEntry();
        font->localId = f.id;
        font->codePage = f.codePage;
        font->typefaceKind = f.kind;
        font->increment = f.increment;
        font->verticalSize = f.vertical;
        font->attributes = f.attributes;
        fonts->append(font);
    }
    return fonts;
}

// Four faces: fixed pitch in code page 500, bold sans-serif in 437, italic
// serif in the euro page 1141, underlined fixed pitch in Arabic 420.
inline PtrList* renderFonts()
{
    return fontListOf({{1, 500, 0, 144, 0, 0}, {2, 437, 1, 120, 200, 0x08}, {3, 1141, 2, 100, 240, 0x80},
                       {4, 420, 0, 96, 0, 0x40}});
}

inline void renderAnything(const std::uint8_t* data, std::size_t size)
{
    for (bool withFonts : {true, false}) {
        for (double scale : {300.0 / 1440.0, 0.01}) {
            auto* block = static_cast<std::uint8_t*>(vexamem_StringMemory(std::uint32_t(size + 1), __LINE__, "ptocaany"));
            if (size)
                std::memcpy(block, data, size);
            PText text(withFonts ? renderFonts() : nullptr, new BuffSrc(block, std::int32_t(size), true), 480, 240,
                       Resolution(240.0, kUnitInch), Resolution(240.0, kUnitInch));
            const Map map(scale, 0.0, scale, 0.0);
            ColInfo bilevel(kColourBilevel);
            const RasterRequest request{&map, &bilevel, 1, 1, 0};
            ImgSrc* source = nullptr;
            text.createImgSrc(request, source);
            std::unique_ptr<ImgSrc> kept(source);
            Rect extent;
            if (source && !source->getExtent(extent) && extent.width > 0 && extent.height > 0) {
                const std::size_t line = (std::size_t(extent.width) + 31) / 32 * 4;
                std::vector<std::uint8_t> pixels(line * std::size_t(extent.height));
                Rect delivered;
                source->readRect(pixels.data(), extent, extent, 0, delivered);
            }
        }
    }
}

} // namespace vexa::test
