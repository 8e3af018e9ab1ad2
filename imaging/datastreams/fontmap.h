// imaging/datastreams/fontmap.h — the font-mapping file: code pages and
// fonts that documents ask for, replaced by ones the toolkit can render,
// and a default font.
//
// The file is plain text, a line of at most 255 bytes (a longer one reads
// as several), tokens split by blanks and tabs, keywords in any case:
//
//     CP 850 = CP 1252                     a code page for another
//     CPN T1V10??? = CP 500                a code page by name ('?' any one character)
//     FN C0H20000 = FGID 416 FW 144        a font by name: typeface and width
//     FGID 416 = FGID 2304                 a typeface for another
//     FGID_FW 416 144 = FGID_FW 2304 120   a typeface and width for another
//     DEFAULT = GRID 01F401F4000000A0      the default font: GCSGID, CPGID, FGID, FW
//
// A line that breaks its form is skipped with warning 1027 whose detail is
// its line number. Of two entries with the same key the first read counts.
#pragma once

#include "imaging/foundation/matchtree.h"
#include "imaging/foundation/str.h"

#include <cstdint>

namespace vexa {

// A numeric entry: a key and one or two values (-1 where there is none).
class NumberMapNode : public MatchNode<std::int32_t> {
public:
    NumberMapNode(std::int32_t key, std::int32_t first, std::int32_t second)
        : MatchNode(key), first(first), second(second)
    {
    }
    std::int32_t first;
    std::int32_t second;
};

// A name entry; a pattern ('?' in it) matches a name of its length that
// agrees wherever it has no '?', scoring 1 + the number of '?'.
class NameMapNode : public MatchNode<StrKey> {
public:
    NameMapNode(const Str& name, std::int32_t first, std::int32_t second)
        : MatchNode(StrKey{name}), first(first), second(second)
    {
    }
    std::int32_t first;
    std::int32_t second;
};

class NamePatternNode : public NameMapNode {
public:
    using NameMapNode::NameMapNode;
    int score(const StrKey& key) const override;
    int direction(const StrKey& key) const override;
    int order(const MatchNode& other) const override;
};

// Plain names first, then patterns.
struct NameMapTable {
    StrMatchTree names;
    StrMatchTree patterns;
    const NameMapNode* find(const Str& name) const;
};

struct FontMapTables {
    NameMapTable* fontNames = nullptr;
    NameMapTable* codePageNames = nullptr;
    NumberMatchTree* codePages = nullptr;
    NumberMatchTree* typefaces = nullptr;
    NumberMatchTree* typefaceWidths = nullptr;   // key FGID * 65536 + FW
    Str defaultGrid;                             // 8 bytes once a DEFAULT line was read

    FontMapTables() = default;
    ~FontMapTables() { destroy(); }
    FontMapTables(const FontMapTables&) = delete;
    FontMapTables& operator=(const FontMapTables&) = delete;
    // Drops the five tables; the default GRID keeps its text.
    void destroy();
};

// Reads the file into the tables (each made on its first entry): success,
// or the warning of the last broken line; errors of the file or of memory
// end the reading.
Error ReadFontMappingFile(const char* path, FontMapTables& tables);

// The lookups: -1 where there is no entry.
std::int32_t mapNumber(const NumberMatchTree* tree, std::int32_t key, std::int32_t* second = nullptr);

} // namespace vexa
