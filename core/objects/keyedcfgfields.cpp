// core/objects/keyedcfgfields.cpp — document ids as id texts, and lists of
// three texts, in configuration keyed texts.

#include "core/objects/keyedcfgfields.h"

#include <string>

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
