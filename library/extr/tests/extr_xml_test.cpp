// library/extr/tests/extr_xml_test.cpp — link extraction from Word XML
// documents and XML schemas: included texts, OLE monikers, registered
// schemas, schema includes, merged duplicates, and links that are not
// followed. Where xmllint (libxml2-utils) reads the same fixture, the report
// is compared with what it finds.

#include "library/extr/tests/extrfixture.h"

#include "platform/process.h"
#include "platform/registry.h"
#include "tests/support/textmatch.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <set>

using namespace extrtest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

std::vector<std::string> scanWordXml(const fs::path& document, int wordMlSchemaMgmt = 0)
{
    const fs::path report = document.parent_path() / "scan.Out";
    fs::remove(report);
    EXPECT_EQ(extr::scanFileOfType(controlFor(document, report, wordMlSchemaMgmt), extr::kFileTypeWordXml), S_OK);
    return reportLines(report);
}

// What xmllint's XPath query finds as values of the named attribute.
std::vector<std::string> xmllintAttributeValues(const fs::path& document, const std::string& xpath,
                                                const std::string& attribute, bool substituteEntities = false)
{
    const fs::path output = document.parent_path() / (document.filename().string() + ".xpath");
    plat::Process xmllint;
    // The paths travel as arguments; the shell only sends the output to a file.
    EXPECT_EQ(xmllint.start({"/bin/sh", "-c", "exec xmllint $4 --xpath \"$1\" \"$2\" > \"$3\" 2>/dev/null", "sh", xpath,
                             document.string(), output.string(), substituteEntities ? "--noent" : "--nonet"}),
              0u);
    EXPECT_TRUE(xmllint.wait(30000));
    const std::string text = readText(output);
    std::vector<std::string> values;
    for (const auto& m : qantest::allMatches(text, " " + attribute + "=\"([^\"]*)\""))
        values.push_back(m[1]);
    return values;
}

std::string lowered(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return std::tolower(c); });
    return result;
}

class ExtrXml : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(plat::searchPath("xmllint").empty()) << "xmllint (libxml2-utils) is missing: run scripts/deps.sh";
        folder_ = qantest::freshFolder();
    }

    fs::path file(const std::string& relative, const std::string& text = "x")
    {
        writeText(folder_ / relative, text);
        return folder_ / relative;
    }
    std::string path(const std::string& relative) const { return (folder_ / relative).string(); }

    fs::path folder_;
};

TEST_F(ExtrXml, IncludedTextsOneLevelDeepWithTheirMonikers)
{
    file("links/a.xls");
    file("links/inner.doc");
    file("links/deep.doc");
    file("links/never.doc");
    // The included document's own include is two levels down: not followed.
    file("sub/inc.xml", wordDocument(oleLink(path("links/inner.doc")) + includeField("two.xml")));
    file("sub/two.xml", wordDocument(oleLink(path("links/never.doc"))));
    file("deep.xml", wordDocument(oleLink(path("links/deep.doc"))));
    // A relative include is taken from the document's folder, not the
    // current one; the field code doubles its backslashes.
    const fs::path main = file("main.xml", wordDocument(includeField(fieldCodePath("sub\\inc.xml")) +
                                                        includeField("deep.xml", 2) + oleLink(path("links/a.xls"))));
    ASSERT_NE(fs::current_path(), folder_);

    EXPECT_THAT(scanWordXml(main), ElementsAre(path("sub/inc.xml"), path("links/a.xls"), path("links/inner.doc")));
}

TEST_F(ExtrXml, LinksOfTheSameFileNameAreMergedIntoOne)
{
    file("links/B.doc");
    file("links/c.doc");
    file("other/c.doc");
    const std::vector<std::string> monikers = {
        path("missing/b.doc"), path("links/B.doc"),   // the second replaces the missing first
        path("links/c.doc"), path("other/c.doc"),     // both exist: the first stays
        path("gone1/d.doc"), path("gone2/d.doc"),     // neither exists: the first, as its link line
    };
    std::string body;
    for (const std::string& moniker : monikers)
        body += oleLink(moniker);
    const fs::path main = file("main.xml", wordDocument(body));

    const std::vector<std::string> report = scanWordXml(main);
    EXPECT_THAT(report, ElementsAre(path("links/B.doc"), path("links/c.doc"), "EMBED_" + path("gone1/d.doc")));

    // One report line for each file name that xmllint finds among the monikers.
    std::set<std::string> linked, reported;
    for (const std::string& moniker : xmllintAttributeValues(main, "//*[local-name()='OLEObject']/@Moniker", "Moniker"))
        linked.insert(lowered(extr::nameOf(moniker)));
    for (const std::string& line : report)
        reported.insert(lowered(extr::nameOf(line)));
    EXPECT_EQ(linked.size(), 3u);
    EXPECT_EQ(reported, linked);
}

TEST_F(ExtrXml, SchemasOfTheOfficeSchemaLibrary)
{
    file("schemas/x.xsd", "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"/>");
    const std::string library = "Software\\Microsoft\\Schema Library\\";
    const DWORD english = 1033;
    plat::RegistryKey key;
    ASSERT_EQ(plat::regCreateKey(HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\11.0\\Common\\LanguageResources",
                                 plat::KEY_ALL_ACCESS, &key, nullptr), 0u);
    ASSERT_EQ(plat::regSetValue(key, "InstallLanguage", plat::REG_DWORD, &english, sizeof english), 0u);
    plat::regCloseKey(key);
    ASSERT_EQ(plat::regWriteText(HKEY_CURRENT_USER, (library + "urn:x\\0").c_str(), "Location", path("schemas/x.xsd")), 0u);
    ASSERT_EQ(plat::regWriteText(HKEY_CURRENT_USER, (library + "urn:x\\0\\Alias").c_str(), "1033", "XAlias"), 0u);
    ASSERT_EQ(plat::regWriteText(HKEY_CURRENT_USER, (library + "urn:y\\0").c_str(), "Location", path("schemas/y.xsd")), 0u);
    ASSERT_EQ(plat::regWriteText(HKEY_CURRENT_USER, (library + "urn:y\\0\\Alias").c_str(), "1033", "YAlias"), 0u);
    const fs::path main = file("main.xml", wordDocument(oleLink(path("links/none.doc")),
                                                        " xmlns:ns0=\"urn:x\" xmlns:ns1=\"urn:y\" xmlns:ns2=\"urn:unknown\""));

    // A registered schema that exists brings its user data; one that does not
    // stays a link line without it.
    EXPECT_THAT(scanWordXml(main, 0), ElementsAre(path("schemas/x.xsd"), "WORDMLURI_urn:x|XAlias",
                                                  "EMBED_" + path("schemas/y.xsd"), "EMBED_" + path("links/none.doc")));
    // When the schemas are managed elsewhere the library is not looked at.
    EXPECT_THAT(scanWordXml(main, 1), ElementsAre("EMBED_" + path("links/none.doc")));
}

TEST_F(ExtrXml, SchemaIncludesFromTheSchemasFolder)
{
    const std::string schema = "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">";
    file("b.xsd", schema + "<xs:include schemaLocation=\"d.xsd\"/></xs:schema>");
    file("c.xsd", schema + "</xs:schema>");
    file("d.xsd", schema + "</xs:schema>");
    // A location's file name is taken from the including schema's folder:
    // neither the web nor a sub-folder is reached.
    const fs::path main = file("a.xsd", schema + "<xs:include schemaLocation=\"http://example.com/s/b.xsd\"/>"
                                                 "<xs:include schemaLocation=\"sub/c.xsd\"/></xs:schema>");
    const fs::path report = folder_ / "scan.Out";
    ASSERT_EQ(extr::scanFileOfType(controlFor(main, report), extr::kFileTypeXml), S_OK);

    EXPECT_THAT(reportLines(report), ElementsAre(path("b.xsd"), path("c.xsd")));
    std::vector<std::string> names;
    for (const std::string& location :
         xmllintAttributeValues(main, "//*[local-name()='include']/@schemaLocation", "schemaLocation"))
        names.push_back(path(std::string(extr::nameOf(location))));
    EXPECT_EQ(names, reportLines(report));
}

TEST_F(ExtrXml, ExternalEntitiesAndUrlLinksAreNotFollowed)
{
    file("links/ok.doc");
    file("links/leak.doc");
    const std::string leak = "<o:OLEObject xmlns:o=\"urn:schemas-microsoft-com:office:office\" Moniker=\"" +
                             path("links/leak.doc") + "\"/>";
    file("secret.xml", leak);
    file("secret.dtd", "<!ENTITY other SYSTEM \"secret.xml\">");
    file("url/inc.xml", wordDocument(oleLink(path("links/leak.doc"))));
    const std::string doctype = "<!DOCTYPE w:wordDocument SYSTEM \"http://127.0.0.1:9/word.dtd\" [\n"
                                "<!ENTITY ext SYSTEM \"" + path("secret.xml") + "\">\n"
                                "<!ENTITY % pe SYSTEM \"secret.dtd\"> %pe;\n]>\n";
    std::string document = wordDocument("<w:p>&ext;</w:p>\n" +
                                        includeField("file://" + path("url/inc.xml")) +
                                        includeField("http://127.0.0.1:9/url/inc.xml") +
                                        includeField(fieldCodePath("\\\\localhost\\share\\inc.xml")) +
                                        includeField("/" + path("url/inc.xml")) +
                                        oleLink(path("links/ok.doc")));
    document.insert(document.find("<w:wordDocument"), doctype);
    const fs::path main = file("main.xml", document);

    // A parser that loads external entities would find the leaked link.
    ASSERT_THAT(xmllintAttributeValues(main, "//*[local-name()='OLEObject']/@Moniker", "Moniker", true),
                ::testing::Contains(path("links/leak.doc")));
    const std::vector<std::string> report = scanWordXml(main);
    for (const std::string& line : report)
        EXPECT_EQ(line.find("leak.doc"), std::string::npos) << line;
    EXPECT_THAT(report, ::testing::Contains(path("links/ok.doc")));
}

TEST(ExtrPaths, OnlyLocalPathsAreFollowed)
{
    const struct {
        const char* path;
        bool local;
    } cases[] = {
        {"/data/doc.xml", true},          {"sub\\inc.xml", true},           {"inc.xml", true},
        {"C:\\Docs\\Part.doc", true},     {"\\Docs\\Part.doc", true},       {"http://host/x.xml", false},
        {"file:///data/x.xml", false},    {"HTTPS://host/x", false},        {"\\\\server\\share\\x.xml", false},
        {"//server/share/x.xml", false},  {"\\/server/x.xml", false},       {"", false},
        {"urn:x", false},                 {"a+b.c-d:rest", false},          {"1a:b", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extr::isLocalPath(c.path), c.local) << c.path;
}

} // namespace
