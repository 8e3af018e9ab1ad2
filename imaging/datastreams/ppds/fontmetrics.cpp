// imaging/datastreams/ppds/fontmetrics.cpp — the faces' widths from FreeType.
//
// The widths follow how the printer's fonts were measured: a face asked for
// with a cell height H and an average width W is scaled across so that its
// average character width (the OS/2 table's xAvgCharWidth) is W, and each
// advance is the glyph's advance in font units scaled by W / xAvgCharWidth,
// rounded to the nearest 1/1440 inch.

#include "imaging/datastreams/ppds/fontmetrics.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <map>
#include <mutex>
#include <string>

namespace vexa {

namespace {

// Windows-1252 above 0x7F; 0 where the code page has no character.
constexpr std::uint16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::uint32_t unicodeOf(int byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return kHigh[byte - 0x80];
    return static_cast<std::uint32_t>(byte);
}

const char* substituteOf(std::string_view face)
{
    if (face == "Courier New")
        return "Liberation Mono";
    if (face == "Helvetica")
        return "Liberation Sans";
    if (face == "Times New Roman")
        return "Liberation Serif";
    return nullptr;
}

// Advances in font units and the scaling values of one face file.
struct FaceUnits {
    std::uint16_t status = 0;
    std::array<std::int32_t, 256> advances{};
    std::int32_t averageWidth = 0;
};

class FreeTypeMetrics final : public FontMetrics {
public:
    ~FreeTypeMetrics() override
    {
        if (library_)
            FT_Done_FreeType(library_);
    }

    std::uint16_t widths(std::string_view face, int pointSize, bool bold, bool italic, FaceWidths& out) override
    {
        const char* family = substituteOf(face);
        if (!family)
            return kUnknownFamily;
        std::lock_guard hold(lock_);
        const std::string key = std::string(family) + (bold ? "/b" : "/") + (italic ? "i" : "");
        auto found = faces_.find(key);
        if (found == faces_.end())
            found = faces_.emplace(key, load(family, bold, italic)).first;
        const FaceUnits& units = found->second;
        if (units.status)
            return units.status;
        const std::int64_t w = 8 * std::int64_t{pointSize};
        for (int c = 0; c < 256; ++c) {
            const std::int64_t scaled = units.advances[static_cast<std::size_t>(c)] * w;
            out.widths[static_cast<std::size_t>(c)] =
                static_cast<std::int32_t>((2 * scaled + units.averageWidth) / (2 * std::int64_t{units.averageWidth}));
        }
        out.average = static_cast<std::int32_t>(w);
        return 0;
    }

private:
    FaceUnits load(const char* family, bool bold, bool italic)
    {
        FaceUnits units;
        if (!library_ && FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            units.status = kNoScaling;
            return units;
        }
        const std::string file = fileOf(family, bold, italic);
        FT_Face face = nullptr;
        if (file.empty() || FT_New_Face(library_, file.c_str(), 0, &face) != 0) {
            units.status = kNoFace;
            return units;
        }
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        if (!os2 || os2->xAvgCharWidth <= 0) {
            FT_Done_Face(face);
            units.status = kNoMetrics;
            return units;
        }
        units.averageWidth = os2->xAvgCharWidth;
        for (int c = 0; c < 256; ++c) {
            const std::uint32_t code = unicodeOf(c);
            const FT_UInt glyph = code ? FT_Get_Char_Index(face, code) : 0;
            FT_Fixed advance = 0;
            if (FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance) != 0) {
                units.status = kNoWidths;
                break;
            }
            units.advances[static_cast<std::size_t>(c)] = static_cast<std::int32_t>(advance);
        }
        FT_Done_Face(face);
        return units;
    }

    // The file fontconfig gives for the family in the style, only when the
    // family is really the one asked for (not a substitute of its own).
    static std::string fileOf(const char* family, bool bold, bool italic)
    {
        FcPattern* pattern = FcPatternCreate();
        if (!pattern)
            return {};
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        std::string file;
        FcChar8* matchedFamily = nullptr;
        FcChar8* path = nullptr;
        if (match && FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch &&
            std::string_view(reinterpret_cast<const char*>(matchedFamily)) == family &&
            FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
            file = reinterpret_cast<const char*>(path);
        if (match)
            FcPatternDestroy(match);
        FcPatternDestroy(pattern);
        return file;
    }

    std::mutex lock_;
    FT_Library library_ = nullptr;
    std::map<std::string, FaceUnits> faces_;
};

} // namespace

FontMetrics& FontMetrics::system()
{
    static FreeTypeMetrics metrics;
    return metrics;
}

} // namespace vexa
