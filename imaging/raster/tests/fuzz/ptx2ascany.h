// imaging/raster/tests/fuzz/ptx2ascany.h — any bytes as the data of a text
// metaobject, converted to plain text at several grids. Shared by the
// libFuzzer program and the sanitized test that runs it over mutations.
#pragma once

#include "imaging/api/bytesrc.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/moparr.h"
#include "imaging/raster/ptx2asc.h"

#include <cstring>

namespace vexa::test {

// A font list of two fonts: code page 500 (translated) and 437 (not).
inline PtrList* fuzzFonts()
{
    auto* fonts = new PtrList();
    for (std::uint16_t codePage : {500, 437}) {
        void* block = nullptr;
        vexamem_Allocate(sizeof(FontEntry), &block, __LINE__, "ptx2ascany");
        auto* font = new (block) FontEntry();
        font->localId = static_cast<std::int16_t>(codePage == 500 ? 1 : 2);
        font->codePage = codePage;
        font->nominalIncrement = codePage == 500 ? 144 : 120;
        fonts->append(font);
    }
    return fonts;
}

inline PTextMetaobj* textOf(const std::uint8_t* data, std::size_t size)
{
    auto* block = static_cast<std::uint8_t*>(vexamem_StringMemory(std::uint32_t(size + 1), __LINE__, "ptx2ascany"));
    if (size)
        std::memcpy(block, data, size);
    PtrList* fonts = fuzzFonts();
    auto* text = new PTextMetaobj(NLStr("", 850), new BuffSrc(block, std::int32_t(size), true), fonts, 0, 0,
                                  Resolution(1440.0, kUnitInch), Resolution(1440.0, kUnitInch));
    delete fonts;
    return text;
}

inline void convertAnything(const std::uint8_t* data, std::size_t size)
{
    struct Grid { std::uint16_t lines, columns; bool omitRules, flow; };
    static constexpr Grid kGrids[] = {{240, 144, false, false}, {12, 8, false, false}, {240, 144, true, true},
                                      {24, 12, false, true}};
    PTX2ASC converter;
    for (const Grid& g : kGrids) {
        if (converter.setObject(textOf(data, size), g.lines, g.columns))
            continue;
        char* text = nullptr;
        std::uint32_t length = 0;
        converter.getText(text, length, g.omitRules, g.flow);
        if (text) {
            void* block = text;
            vexamem_Free(&block, __LINE__, "ptx2ascany");
        }
    }
}

} // namespace vexa::test
