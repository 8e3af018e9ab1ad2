// services/plugins/tests/xmlexport_test.cpp — the XML export on a Holdfast
// library on disk: a three-level compound tree in DTD order with a component
// listed twice, the attribute values of the field texts and markers,
// content files beside the document, and the failures that write nothing.

#include "services/plugins/tests/xmllibrary.h"

#include "platform/module.h"
#include "platform/xml/xmldom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace xmltest;
using plat::XmlNode;

namespace {


VyxXmlExportEntry exportEntry()
{
    static const plat::ModuleHandle module = plat::loadModule("QanXMLOt");
    EXPECT_TRUE(module) << plat::moduleErrorText();
    return plat::moduleFunction<VyxXmlExportEntry>(module, "vyxxml_xmlExport");
}

// The library of the export tests: assemblies of parts and sheets, parts of
// sheets.
class ExportLibrary : public XmlLibrary {
public:
    explicit ExportLibrary(const std::string& name) : XmlLibrary(name)
    {
        for (const char* cls : {"Assembly", "Part", "Sheet"})
            addClass(cls);
        addComponents({{"Assemblies", "Assembly"}, {"Parts", "Part"}, {"Sheets", "Sheet"}});
        addDtd("Assembly", {"Parts", "Sheets", "Parts"});
        addDtd("Part", {"Sheets"});
        addUpdate("Common", {{"%DcTitle%", "%Title%"},
                             {"%QuorlResource%", "%File%"},
                             {"%QuorlSequence%", "%Seq%"},
                             {"%QuorlPrimary%", "%Primary%"},
                             {"%FirstName% %LastName%", "%Author%"},
                             {"%Number[3,5]%", "%Short%"},
                             {"100%%", "%Rate%"},
                             {"%Missing%", "%Gone%"},
                             {"%Code%", "%ElementText%"},
                             {"%Number%", "%ImportOnly%", 1}});
        addUpdate("Extra", {{"%Number[9,12]%", "%Far%"}, {"%DcTitle%", "%Blanked%", 3, 3}, {"%DcTitle%", "%a% %b%"}});
        addMap("Items", {{"Assembly", "Assembly", "Common", "Extra"}, {"Part", "Part", "Common"},
                         {"Sheet", "Sheet", "Common"}});
        addExportSettings("Export", "Items");
    }
};

} // namespace

TEST(XmlFieldTexts, RangesAreFirstAndLastCharacters)
{
    const std::map<std::string, std::string> profile{{"Number", "AB12345"}, {"Title", "%Title%"}, {"Name", "Ünïcode"}};
    const auto lookup = [&](const std::string& name) -> std::optional<std::string> {
        const auto it = profile.find(name);
        return it == profile.end() ? std::nullopt : std::optional(it->second);
    };
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"%Number[3,5]%", "123"},   {"%Number[9,12]%", ""},       {"%Number[5,99]%", "345"},
        {"%Number[0,2]%", "AB"},    {"%Number[ 3 , 4 ]%", "12"},  {"%Number[4,3]%", ""},
        {"100%%", "100%%"},         {"%Missing%", ""},            {"a %Number% b", "a AB12345 b"},
        {"%Title%", "%Title%"},     {"%Name[2,3]%", "nï"},        {"% Number %", "AB12345"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xmlplg::expandFields(c.text, lookup), c.expected) << c.text;
    // The same fields as the profile-update reader of the core utilities finds.
    for (const char* text : {"%A%", "x%B[3,5]%y%C%", "100%%%D%", "%E[7]%"}) {
        const auto fields = xmlplg::fieldsOf(text);
        for (std::size_t i = 0; i <= fields.size(); ++i) {
            char tag[100] = {};
            int first = 0, last = 0;
            const HRESULT hr = vyxutil_utlAttrUpdateExtractSpecStringByIndex(tag, sizeof tag, &first, &last, text,
                                                                             static_cast<int>(i));
            if (i == fields.size()) {
                EXPECT_NE(hr, S_OK) << text;
                continue;
            }
            EXPECT_EQ(fields[i].name, tag) << text;
            EXPECT_EQ(fields[i].first, first) << text;
            EXPECT_EQ(fields[i].last, last) << text;
        }
    }
}

class XmlExport : public ::testing::Test {
protected:
    static void SetUpTestSuite() { library_ = new ExportLibrary("xml-export"); }
    static void TearDownTestSuite()
    {
        delete library_;
        library_ = nullptr;
    }
    static ExportLibrary* library_;
};
ExportLibrary* XmlExport::library_ = nullptr;

// The export folder may be one others write to: the folder the content files
// are staged in is made anew, so a link put first under a name the export
// could be foreseen to take (here to a folder of the user's holding a file
// of the content's name) neither receives the content nor loses it.
TEST_F(XmlExport, ContentIsStagedInAFolderMadeAnew)
{
    ExportLibrary& l = *library_;
    const DocId root = l.add("Assembly", {{"DcTitle", "Staged"}}, "notes.txt", "exported content");
    const fs::path out = qantest::freshFolder("xml-export-staged");
    const fs::path victim = qantest::freshFolder("xml-export-victim");
    std::ofstream(victim / "notes.txt") << "the user's own";
    for (int n = 1; n <= 200; ++n)
        fs::create_directory_symlink(victim, out / (".export-" + std::to_string(::getpid()) + "-" + std::to_string(n)));
    ASSERT_EQ(exportEntry()(l.lib(), {}, StatusLog::callback, &root, "staged.xml", out.c_str(), "Export"), S_OK);
    EXPECT_EQ(readAll(victim / "notes.txt"), "the user's own");
    EXPECT_EQ(readAll(out / "notes.txt"), "exported content");
}

// The export folder may be a home folder: a file of the folder's own that
// bears a content file's name is never written over, nor is a content file
// by the document; the content takes the next free numbered name, and the
// document names the file it went to.
TEST_F(XmlExport, AFileOfTheFoldersOwnIsNeverWrittenOver)
{
    ExportLibrary& l = *library_;
    struct Case {
        const char* content;
        std::vector<const char*> there;
        const char* expected;
    } cases[] = {
        {".bashrc", {".bashrc"}, ".bashrc-2"},
        {"notes.txt", {"notes.txt"}, "notes-2.txt"},
        {"notes.txt", {"notes.txt", "notes-2.txt"}, "notes-3.txt"},
        {"home.xml", {}, "home-2.xml"},   // the document's own name
    };
    for (const Case& c : cases) {
        const DocId root = l.add("Assembly", {{"DcTitle", "Home"}}, c.content, "exported content");
        const fs::path out = qantest::freshFolder("xml-export-home");
        for (const char* name : c.there)
            std::ofstream(out / name) << "the user's own " << name;
        ASSERT_EQ(exportEntry()(l.lib(), {}, StatusLog::callback, &root, "home.xml", out.c_str(), "Export"), S_OK)
            << c.content;
        for (const char* name : c.there)
            EXPECT_EQ(readAll(out / name), std::string("the user's own ") + name) << c.content;
        auto doc = plat::XmlDocumentRef::adopt(plat::XmlDocument::create());
        ASSERT_TRUE(doc->load((out / "home.xml").string())) << c.content;
        EXPECT_EQ(doc->documentElement().attribute("File"), (out / c.expected).string()) << c.content;
        EXPECT_EQ(readAll(out / c.expected), "exported content") << c.content;
    }
}

TEST_F(XmlExport, WritesTheTreeInDtdOrderWithItsAttributesAndFiles)
{
    ExportLibrary& l = *library_;
    const DocId root = l.add("Assembly",
                             {{"DcTitle", "Pump"}, {"FirstName", "North"}, {"LastName", "Field"},
                              {"Number", "AB12345"}, {"Code", "P-1 & co"}},
                             "plan.dwg", "assembly content");
    const DocId p1 = l.add("Part", {{"DcTitle", "Impeller"}}, "sheet.dwg", "first sheet file");
    const DocId p2 = l.add("Part", {{"DcTitle", "Casing"}});
    const DocId s1 = l.add("Sheet", {{"DcTitle", "Overview"}}, "sheet.dwg", "second sheet file");
    const DocId s2 = l.add("Sheet", {{"DcTitle", "Detail"}});
    l.link(root, p1, 1, true);
    l.link(root, s1, 2);
    l.link(root, p2, 3);
    l.link(p1, s2, 1);

    const fs::path out = qantest::freshFolder("xml-export-out");
    StatusLog status;
    ASSERT_EQ(exportEntry()(l.lib(), {}, StatusLog::callback, &root, "pump.xml", out.c_str(), "Export"), S_OK);
    const fs::path file = out / "pump.xml";
    const std::string text = readAll(file);
    ASSERT_EQ(text.rfind("<?xml version='1.0'?>\n<Assembly ", 0), 0u) << text;
    EXPECT_EQ(std::system(("xmllint --noout " + file.string()).c_str()), 0);

    auto doc = plat::XmlDocumentRef::adopt(plat::XmlDocument::create());
    ASSERT_TRUE(doc->load(file.string())) << doc->parseError().reason;
    const XmlNode top = doc->documentElement();
    std::vector<std::string> order;
    for (const XmlNode& e : top.childElements())
        order.push_back(e.name() + ":" + e.attribute("Title").value_or("?"));
    EXPECT_EQ(order, (std::vector<std::string>{"Part:Impeller", "Part:Casing", "Sheet:Overview", "Part:Impeller",
                                               "Part:Casing"}));

    // The root: expanded field texts, no link attributes, the text row.
    EXPECT_EQ(top.attribute("Title"), "Pump");
    EXPECT_EQ(top.attribute("Author"), "North Field");
    EXPECT_EQ(top.attribute("Short"), "123");
    EXPECT_EQ(top.attribute("Rate"), "100%%");
    EXPECT_EQ(top.attribute("Gone"), "");
    EXPECT_EQ(top.attribute("Far"), "");
    EXPECT_EQ(top.attribute("Blanked"), "") << "value mode 3 writes an empty value";
    EXPECT_EQ(top.attribute("Seq"), std::nullopt);
    EXPECT_EQ(top.attribute("Primary"), std::nullopt);
    EXPECT_EQ(top.attribute("ImportOnly"), std::nullopt);
    EXPECT_EQ(top.attribute("ElementText"), std::nullopt);
    EXPECT_EQ(top.attribute("a"), std::nullopt) << "a name text of two fields names no attribute";
    EXPECT_EQ(top.directText(), "P-1 & co");
    EXPECT_EQ(readAll(top.attribute("File").value_or("")), "assembly content");
    EXPECT_EQ(fs::path(*top.attribute("File")).parent_path(), out);

    const auto children = top.childElements();
    EXPECT_EQ(children[0].attribute("Primary"), "Yes");
    EXPECT_EQ(children[0].attribute("Seq"), "1");
    EXPECT_EQ(children[1].attribute("Primary"), std::nullopt);
    EXPECT_EQ(children[1].attribute("Seq"), "3");
    EXPECT_EQ(children[1].attribute("File"), std::nullopt) << "an item without content names no file";
    ASSERT_EQ(children[0].childElements().size(), 1u);
    EXPECT_EQ(children[0].childElements()[0].attribute("Title"), "Detail");
    // Two files named alike both survive.
    const std::string first = children[0].attribute("File").value_or("");
    const std::string second = children[2].attribute("File").value_or("");
    EXPECT_NE(first, second);
    EXPECT_EQ(readAll(first) + "|" + readAll(second), "first sheet file|second sheet file");
    for (const auto& entry : fs::directory_iterator(out))
        EXPECT_NE(entry.path().filename().string().rfind(".export-", 0), 0u) << "the staging folder is gone";
    EXPECT_TRUE(status.has("Saving " + file.string()));
    EXPECT_TRUE(status.has("Author = North Field"));

    // The caller's id is untouched, and a folder with a trailing separator
    // gives the same file.
    const fs::path again = qantest::freshFolder("xml-export-again");
    ASSERT_EQ(exportEntry()(l.lib(), {}, StatusLog::callback, &root, "pump.xml", (again.string() + "/").c_str(),
                            "Export"),
              S_OK);
    EXPECT_TRUE(fs::exists(again / "pump.xml"));
}

TEST_F(XmlExport, FailuresWriteNothing)
{
    ExportLibrary& l = *library_;
    const DocId leaf = l.add("Sheet", {{"DcTitle", "Alone"}});
    const DocId noComponent = [&] {
        l.addClass("Loose");
        return l.add("Loose", {{"DcTitle", "Loose"}});
    }();
    struct Case {
        const char* what;
        const DocId* root;
        const char* settings;
        const char* lastStatus;
    } cases[] = {
        {"settings not in the cache", &leaf, "No such settings", "Reading the XML export settings No such settings"},
        {"a class without a component", &noComponent, "Export", "Looking up the item's class"},
        {"a root without a DTD configuration", &leaf, "Export", nullptr},
    };
    for (const Case& c : cases) {
        const fs::path out = qantest::freshFolder("xml-export-fail");
        StatusLog status;
        EXPECT_EQ(exportEntry()(l.lib(), {}, StatusLog::callback, c.root, "x.xml", out.c_str(), c.settings), E_FAIL)
            << c.what;
        EXPECT_TRUE(fs::is_empty(out)) << c.what;
        if (c.lastStatus) {
            ASSERT_FALSE(status.lines.empty()) << c.what;
            EXPECT_EQ(status.lines.back(), c.lastStatus) << c.what;
        }
    }
}

TEST_F(XmlExport, WhatItWritesLoadsAgainAndAValueXmlCannotCarryFailsItsItem)
{
    ExportLibrary& l = *library_;
    // Everything XML can carry comes back as it was: line ends and tabs in
    // attributes and text, markup characters, characters beyond ASCII.
    const std::string title = "a\tb\nc\rd \"q\" 'a' <x> & ü €";
    const std::string code = "line 1\r\nline 2\r<&>";
    const DocId root = l.add("Assembly", {{"DcTitle", title}, {"Code", code}});
    // The library keeps control characters as they are (bytes that are not
    // UTF-8 it already stores as U+FFFD); the writer's own test covers those.
    struct Bad {
        const char* what;
        std::string title;
        std::size_t byte;   // 1-based, as the status names it
    } bad[] = {
        {"a control character", "bell\x07", 5},
        {"a form feed", "x\x0Cy", 2},
        {"an escape sequence", "\x1B[1mbold", 1},
        {"U+FFFE", "ab\xEF\xBF\xBE", 3},
    };
    int seq = 1;
    for (const Bad& b : bad)
        l.link(root, l.add("Part", {{"DcTitle", b.title}}), seq++);
    l.link(root, l.add("Part", {{"DcTitle", "kept"}}), seq++);

    const fs::path out = qantest::freshFolder("xml-export-carry");
    StatusLog status;
    // The document is written without the items that cannot be, and the
    // export says it is not whole.
    EXPECT_EQ(exportEntry()(l.lib(), {}, StatusLog::callback, &root, "c.xml", out.c_str(), "Export"), E_FAIL);
    const fs::path file = out / "c.xml";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(std::system(("xmllint --noout " + file.string()).c_str()), 0);
    auto doc = plat::XmlDocumentRef::adopt(plat::XmlDocument::create());
    ASSERT_TRUE(doc->load(file.string())) << doc->parseError().reason;
    const XmlNode top = doc->documentElement();
    EXPECT_EQ(top.attribute("Title"), title);
    EXPECT_EQ(top.directText(), code);
    std::vector<std::string> children;
    for (const XmlNode& e : top.childElements())
        children.push_back(e.attribute("Title").value_or("?"));
    // The Parts group stands twice in the assembly's DTD, and so each part.
    EXPECT_EQ(children, (std::vector<std::string>{"kept", "kept"}));
    EXPECT_TRUE(status.has(std::to_string(2 * std::size(bad)) + " items could not be exported whole"));
    for (const Bad& b : bad) {
        const bool named = std::any_of(status.lines.begin(), status.lines.end(), [&](const std::string& line) {
            return line.rfind("The value of Title of item ", 0) == 0 &&
                   line.find("(byte " + std::to_string(b.byte) + ")") != std::string::npos;
        });
        EXPECT_TRUE(named) << b.what;
    }

    // A root that cannot be written fails the export and leaves no file.
    const DocId badRoot = l.add("Assembly", {{"DcTitle", "ok"}, {"Code", "esc\x1B[0m"}});
    const fs::path none = qantest::freshFolder("xml-export-carry-root");
    EXPECT_EQ(exportEntry()(l.lib(), {}, StatusLog::callback, &badRoot, "r.xml", none.c_str(), "Export"), E_FAIL);
    EXPECT_TRUE(fs::is_empty(none));
}
