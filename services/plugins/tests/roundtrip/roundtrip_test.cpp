// services/plugins/tests/roundtrip/roundtrip_test.cpp — fifty documents with
// files in a compound tree, in a library that qanserver serves, exported as
// an XML item document and imported into an empty second library of the
// same server; the second library then holds the same items: profiles,
// content files (compared by hash) and links with their sequence numbers and
// primary marks. xmllint accepts the exported file.

#include "services/plugins/tests/xmllibrary.h"

#include "platform/module.h"
#include "platform/xml/xmldom.h"
#include "tests/support/childprocess.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <functional>

using namespace xmltest;

namespace {

// Literals further down rest on these two: the expected count of 50, and the item P-3-S4, which
// needs at least three parts and four sheets.
constexpr int kParts = 7;
constexpr int kSheetsPerPart = 6;   // 1 + 7 + 42 = 50 documents

// Entry is the function pointer type; no argument reveals it, so the caller has to name it.
template <class Entry>
Entry entryOf(const char* module, const char* name)
{
    const plat::ModuleHandle handle = plat::loadModule(module);   // kept for the program
    EXPECT_TRUE(handle) << module << ": " << plat::moduleErrorText();
    return plat::moduleFunction<Entry>(handle, name);
}

// The same XML configuration in either library.
void configure(XmlLibrary& l)
{
    l.addClass("Assembly", {"Number"});
    l.addClass("Part", {"Number"});
    l.addClass("Sheet", {"Number"});
    l.addComponents({{"Assemblies", "Assembly"}, {"Parts", "Part"}, {"Sheets", "Sheet"}});
    // A DTD row names component groups, not classes: Parts leads through the components above to
    // the class Part. Sheet gets no row, as nothing hangs below it.
    l.addDtd("Assembly", {"Parts"});
    l.addDtd("Part", {"Sheets"});
    // One set of rows serves both directions: the library's field stands on the left, the XML
    // attribute on the right. Number P-3 thus leaves as Number='P-3' and comes back into the same
    // field, while Seq and Primary carry what belongs to the link and not to the item.
    l.addUpdate("Both", {{"%DcTitle%", "%Title%"},
                         {"%Number%", "%Number%"},
                         {"%FirstName%", "%Owner%"},
                         {"%QuorlResource%", "%File%"},
                         {"%QuorlSequence%", "%Seq%"},
                         {"%QuorlPrimary%", "%Primary%"}});
    l.addMap("Items", {{"Assembly", "Assembly", "Both"}, {"Part", "Part", "Both"}, {"Sheet", "Sheet", "Both"}});
    l.addExportSettings("Export", "Items");
    XmlLibrary::ImportSettings settings;
    settings.map = "Items";
    settings.enforcement = 1;
    l.addImportSettings("Import", settings);
}

// std::hash need only agree with itself within one run, which suffices because both sides are
// hashed in this process.
std::size_t hashOf(const std::string& bytes)
{
    return std::hash<std::string>{}(bytes);
}

// An item as the comparison sees it: its profile values, its content's hash,
// and its children in sequence with their link marks.
struct Item {
    std::string title, number, owner, cls;
    std::size_t content = 0;
    std::vector<std::string> children;   // "file name:sequence:primary"
};

// Walks the tree with a stack and keys what it finds by Number. Two items with one number would
// fall together and make the map smaller, which the size checks in the test would show. Nothing
// remembers visited items, so the links must not form a cycle.
std::map<std::string, Item> itemsBelow(XmlLibrary& l, const DocId& root)
{
    std::map<std::string, Item> out;
    std::vector<DocId> pending{root};
    while (!pending.empty()) {
        DocId id = pending.back();
        pending.pop_back();
        xmlplg::Record profile(vyxLibTypeHoldfastMgr, vyxDmObjTypeDocProfile);
        EXPECT_EQ(xmlplg::fetchProfile(profile, l.lib(), id, {}), S_OK);
        // A property the profile lacks reads as <missing>, so it differs from one that is there
        // but empty.
        const auto v = [&](const char* name) { return xmlplg::profileValue(profile, name).value_or("<missing>"); };
        Item item{v("DcTitle"), v("Number"), v("FirstName"), v(kClassProperty), hashOf(l.content(id)), {}};
        std::vector<xmlplg::ChildLink> links;
        DocId current = id;
        // The version is cleared in a copy, after the profile and the content were read with the
        // id as it came.
        xmlplg::clearVersion(current);
        EXPECT_EQ(xmlplg::fetchChildren(links, l.lib(), current, {}), S_OK);
        for (const xmlplg::ChildLink& link : links) {
            // Children are told by file name, so the text can be compared across the libraries. Of
            // the link flags only the primary bit counts.
            item.children.push_back(xmlplg::fieldText(link.child.achFileName) + ":" + std::to_string(link.sequence) + ":" +
                                    ((link.linkFlags & xmlplg::kLinkPrimary) ? "primary" : "-"));
            pending.push_back(link.child);
        }
        // Sorting makes the order in which the links were fetched irrelevant. It goes by text,
        // file name first; the sequence number still counts, being part of the text.
        std::sort(item.children.begin(), item.children.end());
        out[item.number] = item;
    }
    return out;
}

} // namespace

TEST(XmlRoundTrip, FiftyDocumentsTravelFromOneServedLibraryIntoAnother)
{
    // Port 0 lets the system pick a free port, so the address is known only from the line the
    // server prints.
    qantest::Child server({plat::moduleFolder() + "/qanserver"},
                          qantest::environmentWith({{"QAN_HOME", qantest::dataHome().string()},
                                                    {"QAN_LISTENER_PORT", "0"},
                                                    {"QAN_LISTENER_ADDRESS", "127.0.0.1"},
                                                    {"QAN_HOLDFAST_ADMIN_USER", kAdmin},
                                                    {"QAN_HOLDFAST_ADMIN_PASSWORD", kPassword}}));
    const std::string url = server.waitFor("listening on (http://[0-9.:]+)/ ", 240);
    ASSERT_FALSE(url.empty()) << server.output();

    for (const char* module : {"QanPlatformSoap", "QanTrans", "QanLbSpC", "QanCaMgr", "QanCaSpC"})
        qantest::registerComServer(module);
    XmlLibrary from("RoundFrom", url);
    XmlLibrary into("RoundInto", url);
    ASSERT_NE(from.driver(), nullptr);
    ASSERT_NE(into.driver(), nullptr);
    configure(from);
    configure(into);

    // The tree: an assembly of seven parts of six sheets each, every item
    // with a file of its own.
    const DocId root = from.add("Assembly", {{"DcTitle", "Round pump"}, {"Number", "A-0"}, {"FirstName", "North"}},
                                "assembly.dwg", "assembly file");
    // The primary mark sits on the first part but on the second sheet, so an import that simply
    // marked the first child would be noticed.
    for (int p = 1; p <= kParts; ++p) {
        const std::string number = "P-" + std::to_string(p);
        const DocId part = from.add("Part", {{"DcTitle", "Part " + std::to_string(p)}, {"Number", number}},
                                    "part" + std::to_string(p) + ".dwg", "part file " + std::to_string(p));
        from.link(root, part, p, p == 1);
        for (int s = 1; s <= kSheetsPerPart; ++s) {
            const std::string sheetNumber = number + "-S" + std::to_string(s);
            const DocId sheet = from.add("Sheet", {{"DcTitle", "Sheet " + sheetNumber}, {"Number", sheetNumber}},
                                         "sheet-" + sheetNumber + ".dwg", "sheet content " + sheetNumber);
            from.link(part, sheet, s, s == 2);
        }
    }

    const fs::path folder = qantest::freshFolder("round-trip");
    StatusLog status;
    const auto exportEntry = entryOf<VyxXmlExportEntry>("QanXMLOt", "vyxxml_xmlExport");
    // back() on an empty vector is undefined, hence the check before it.
    ASSERT_EQ(exportEntry(from.lib(), {}, StatusLog::callback, &root, "pump.xml", folder.c_str(), "Export"), S_OK)
        << (status.lines.empty() ? "" : status.lines.back());
    const fs::path file = folder / "pump.xml";
    // A missing xmllint fails here too, since the shell then returns a nonzero status.
    EXPECT_EQ(std::system(("xmllint --noout '" + file.string() + "'").c_str()), 0);

    const auto importEntry = entryOf<VyxXmlImportEntry>("QanXMLIn", "vyxxml_xmlImport");
    ASSERT_EQ(importEntry(into.lib(), {}, StatusLog::callback, file.c_str(), "", "Import"), S_OK)
        << (status.lines.empty() ? "" : status.lines.back());

    // The imported root is found by its title, which must match exactly one item.
    const auto imported = into.titled("Round pump");
    ASSERT_EQ(imported.size(), 1u);
    const std::map<std::string, Item> before = itemsBelow(from, root);
    const std::map<std::string, Item> after = itemsBelow(into, imported[0]);
    ASSERT_EQ(before.size(), 50u);
    ASSERT_EQ(after.size(), before.size());
    // Fixed expectations come first: comparing the two maps alone would also pass if both had been
    // read wrongly in the same way.
    EXPECT_EQ(after.at("A-0").content, hashOf("assembly file"));
    EXPECT_EQ(after.at("P-3-S4").content, hashOf("sheet content P-3-S4"));
    EXPECT_EQ(after.at("A-0").children.size(), static_cast<std::size_t>(kParts));
    EXPECT_EQ(after.at("A-0").children.front(), "part1.dwg:1:primary");
    // With equal sizes and unique keys, finding each number of the first map in the second also
    // proves that the second holds nothing more.
    for (const auto& [number, item] : before) {
        const auto found = after.find(number);
        ASSERT_NE(found, after.end()) << number;
        const Item& copy = found->second;
        EXPECT_EQ(copy.title, item.title) << number;
        EXPECT_EQ(copy.owner, item.owner) << number;
        EXPECT_EQ(copy.cls, item.cls) << number;
        EXPECT_EQ(copy.content, item.content) << number;
        EXPECT_EQ(copy.children, item.children) << number;
    }
    // Both library objects still exist here; they are destroyed at the end of the scope, after the
    // server has ended.
    EXPECT_EQ(server.end(SIGINT), 0) << server.output();
}
