// core/objects/keyed/keyedcfgfields.cpp — document ids as id texts, and lists of
// three texts, in configuration keyed texts.

#include "core/objects/keyed/keyedcfgfields.h"

#include <cstring>
#include <string>

namespace {

std::string_view textAt(const BYTE* at, std::size_t size)
{
    const char* text = reinterpret_cast<const char*>(at);
    return std::string_view(text, ::strnlen(text, size));
}

DWORD wordAt(const BYTE* at)
{
    DWORD word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

} // namespace

void cfgFieldAppend(KeyedTextWriter& out, const void* record, const CfgField& field)
{
    const BYTE* at = static_cast<const BYTE*>(record) + field.offset;
    switch (field.form) {
    case CfgFieldForm::kLines: out.lines(field.tag, textAt(at, field.size)); break;
    case CfgFieldForm::kText: out.text(field.tag, textAt(at, field.size)); break;
    case CfgFieldForm::kNumber: out.number(field.tag, wordAt(at)); break;
    case CfgFieldForm::kBits: out.bits(field.tag, wordAt(at), field.shift, field.width); break;
    }
}

void cfgFieldStore(void* record, const CfgField& field, std::string_view value)
{
    BYTE* at = static_cast<BYTE*>(record) + field.offset;
    DWORD word = wordAt(at);
    switch (field.form) {
    case CfgFieldForm::kLines: dataObjStoreLines(reinterpret_cast<char*>(at), field.size, value); return;
    case CfgFieldForm::kText: dataObjStoreText(reinterpret_cast<char*>(at), field.size, value); return;
    case CfgFieldForm::kNumber: word = dataObjDecimal(value); break;
    case CfgFieldForm::kBits: dataObjStoreBits(word, field.shift, field.width, value); break;
    }
    std::memcpy(at, &word, sizeof word);
}

const CfgField* cfgFieldFind(std::span<const CfgField> fields, LONG tag)
{
    for (const CfgField& field : fields)
        if (field.tag == tag)
            return &field;
    return nullptr;
}

void cfgFieldsAppend(KeyedTextWriter& out, const void* record, std::span<const CfgField> fields)
{
    for (const CfgField& field : fields)
        cfgFieldAppend(out, record, field);
}

bool cfgFieldsStore(void* record, std::span<const CfgField> fields, LONG tag, std::string_view value)
{
    const CfgField* field = cfgFieldFind(fields, tag);
    if (field)
        cfgFieldStore(record, *field, value);
    return field != nullptr;
}

void cfgBitsAppend(KeyedTextWriter& out, DWORD word, std::span<const CfgBitTag> bits)
{
    for (const CfgBitTag& b : bits)
        out.bits(b.tag, word, b.shift, b.width);
}

bool cfgBitsStore(DWORD& word, LONG tag, std::string_view value, std::span<const CfgBitTag> bits)
{
    for (const CfgBitTag& b : bits) {
        if (b.tag == tag) {
            dataObjStoreBits(word, b.shift, b.width, value);
            return true;
        }
    }
    return false;
}

void cfgDocIdAppend(KeyedTextWriter& out, LONG tag, const DocId& id)
{
    char text[kCfgDocIdTextSize];
    vyxdmobj_DocIdGetIdAndVersion(text, sizeof text, nullptr, 0, &id);   // empty for an id of no type
    out.text(tag, dataObjFieldText(text));
}

void cfgDocIdStore(DocId& id, std::string_view value, LONG libType)
{
    const std::string text(value);
    vyxdmobj_DocIdSetIdAndVersion(&id, libType, text.c_str(), nullptr);
}

std::string_view cfgTextListItem(std::string_view value)
{
    while (!value.empty() && value.front() == kKeyedEntryStart)
        value.remove_prefix(1);
    const std::size_t end = value.find_first_of("\x06\x07");
    return end == std::string_view::npos ? value : value.substr(0, end);
}
