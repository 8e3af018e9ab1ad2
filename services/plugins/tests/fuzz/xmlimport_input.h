// One input of the XML import's reader stage: the first byte picks the check
// (none, or against the document's own DTD), the rest is the XML file a person
// imports. The reader loads it or refuses it; what it loads is walked as the
// store stage walks it (elements, attributes with their declared types, the
// entities they name, text), and saved and loaded again to the same document,
// as the parser document promises of whatever it holds. A breach aborts, so
// libFuzzer and the seed replay of services_plugins_tests report it alike.
#pragma once

#include "library/plugin/vyxxmlplugin.h"
#include "platform/xml/xmldom.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace xmlimportfuzz {

inline void must(bool holds)
{
    if (!holds)
        std::abort();
}

inline void ignoreStatus(plat::HWND, const char*, ...) {}

inline void walk(plat::XmlDocument& document)
{
    std::vector<plat::XmlNode> pending{document.documentElement()};
    while (!pending.empty()) {
        const plat::XmlNode node = pending.back();
        pending.pop_back();
        if (!node)
            continue;
        (void)node.name();
        (void)node.value();
        if (node.type() == plat::XmlNodeType::kElement) {
            (void)node.directText();
            for (const auto& [name, value] : node.attributes()) {
                must(node.attribute(name) == value);
                const std::string type = node.attributeDataType(name);
                if (type == "entity")
                    (void)document.entitySystemId(value);
            }
        }
        for (const plat::XmlNode& child : node.childNodes())
            pending.push_back(child);
    }
}

// Reads the input as the file in.xml inside folder, which the caller owns,
// through the reader stage's entry.
inline void readXmlFile(VyxXmlReadEntry read, const std::filesystem::path& folder, const std::uint8_t* data,
                        std::size_t size)
{
    if (size == 0)
        return;
    const DWORD mode = data[0] % 2;   // 0: no check, 1: the document's own DTD
    const auto path = folder / "in.xml";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));

    plat::XmlDocumentRef document = plat::XmlDocumentRef::adopt(plat::XmlDocument::create());
    document->AddRef();   // the reader gives one reference back
    if (read(nullptr, plat::HWND{}, ignoreStatus, path.c_str(), "", &mode, document.get()) != 0)
        return;
    walk(*document.get());
    const std::string saved = document->xml();
    plat::XmlDocumentRef again = plat::XmlDocumentRef::adopt(plat::XmlDocument::create());
    must(again->loadXml(saved));
    must(again->xml() == saved);
}

} // namespace xmlimportfuzz
