// core/objects/keyed/keyedcfgfields.h — field forms that several configuration
// codecs share beyond the blocks of keyedtext.h: document ids kept as their
// id text, and lists of three short texts. Internal to QanObj.
#pragma once

#include "core/objects/session/docid.h"
#include "core/objects/keyed/keyedtext.h"

#include <cstddef>
#include <span>
#include <string_view>

// The description's tag, the same in every configuration record.
inline constexpr LONG kTagDescription = 30;
// Name lists of configuration records hold three names.
inline constexpr std::size_t kNameTripleCount = 3;

// ---- Tables of plain fields ---------------------------------------------------
// Kinds with many plain fields describe them in a table in writing order; one
// table serves the formatter and the parser.

enum class CfgFieldForm {
    kLines,    // a text whose line breaks travel as 0x06
    kText,
    kNumber,   // 32-bit
    kBits,     // bits shift .. shift + width - 1 of a 32-bit word
};

struct CfgField {
    LONG tag;
    CfgFieldForm form;
    std::size_t offset;
    std::size_t size = 0;   // texts: the field's width
    unsigned shift = 0;
    unsigned width = 1;
};

constexpr CfgField cfgLinesField(LONG tag, std::size_t offset, std::size_t size)
{
    return {tag, CfgFieldForm::kLines, offset, size};
}
constexpr CfgField cfgTextField(LONG tag, std::size_t offset, std::size_t size)
{
    return {tag, CfgFieldForm::kText, offset, size};
}
constexpr CfgField cfgNumberField(LONG tag, std::size_t offset) { return {tag, CfgFieldForm::kNumber, offset}; }
constexpr CfgField cfgBitsField(LONG tag, std::size_t offset, unsigned shift, unsigned width = 1)
{
    return {tag, CfgFieldForm::kBits, offset, 0, shift, width};
}

void cfgFieldAppend(KeyedTextWriter& out, const void* record, const CfgField& field);
void cfgFieldStore(void* record, const CfgField& field, std::string_view value);
// The field of the tag, or null.
const CfgField* cfgFieldFind(std::span<const CfgField> fields, LONG tag);
// Every field of the table, in its order.
void cfgFieldsAppend(KeyedTextWriter& out, const void* record, std::span<const CfgField> fields);
// Stores the value when the tag is one of the table's; false otherwise.
bool cfgFieldsStore(void* record, std::span<const CfgField> fields, LONG tag, std::string_view value);

// ---- Bit fields of flag words ------------------------------------------------------
// Kinds that carry a flags word as several tagged fields list them in writing
// order.

struct CfgBitTag {
    LONG tag;
    unsigned shift;
    unsigned width = 1;
};

void cfgBitsAppend(KeyedTextWriter& out, DWORD word, std::span<const CfgBitTag> bits);
// Stores the value when the tag is one of the bit fields; false otherwise.
bool cfgBitsStore(DWORD& word, LONG tag, std::string_view value, std::span<const CfgBitTag> bits);

// ---- Document ids held by configuration records -------------------------------
// Only the id text travels (no version, at most 64 characters); reading gives
// the id the library type of the conversion.

inline constexpr std::size_t kCfgDocIdTextSize = 65;

void cfgDocIdAppend(KeyedTextWriter& out, LONG tag, const DocId& id);
void cfgDocIdStore(DocId& id, std::string_view value, LONG libType);

// ---- Lists of up to three texts -----------------------------------------------------
// Written one field per item, from the first up to the first empty item.
// Read: each field of the tag goes into the next item, the first into the
// first empty one; the text is what follows any leading 0x06, up to the next
// 0x06 or 0x07; a field beyond the third item is ignored.

inline constexpr std::size_t kCfgTextListCount = 3;

template <std::size_t N>
void cfgTextListAppend(KeyedTextWriter& out, LONG tag, const char (&items)[kCfgTextListCount][N])
{
    for (const auto& item : items) {
        const std::string_view text = dataObjFieldText(item);
        if (text.empty())
            break;
        out.text(tag, text);
    }
}

// The text of a list field as the reader keeps it.
std::string_view cfgTextListItem(std::string_view value);

// The reading position of one list during one parse.
class CfgTextListReader {
public:
    template <std::size_t N>
    void read(char (&items)[kCfgTextListCount][N], std::string_view value)
    {
        if (next_ < 0) {
            next_ = 0;
            while (next_ < static_cast<int>(kCfgTextListCount) && items[next_][0] != '\0')
                ++next_;
        }
        if (next_ >= static_cast<int>(kCfgTextListCount))
            return;
        dataObjStoreText(items[next_++], cfgTextListItem(value));
    }

private:
    int next_ = -1;   // not placed yet: the first empty item
};
