// services/plugins/tests/xmltransform_test.cpp — the XML transform: sources
// copied out of the library, exported through XML export settings, or taken
// from a file, transformed in the XSLT processor's own process (or the
// outside engine) into the destination, compared with xsltproc's output over
// the same files; style sheets that do not parse, and style sheets that try
// to read, write or take what they must not.

#include "services/plugins/tests/xmllibrary.h"

#include "platform/module.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

using namespace xmltest;

namespace {



// Calls the transform plug-in through its exported entry point and judges it by the page it
// leaves, the status texts it reports and the files it must not touch. The tests share one
// library, made before the first and deleted after the last, and keep their files in fresh folders
// of their own. Good pages are compared with the output of xsltproc over the same sheet and
// source, so no expected page is written out here. Limits for the processor are passed through
// environment variables, which stay set for the whole process until the test removes them. The
// module may be named or given by path, and is never unloaded here.
VyxXmlTransformEntry transformEntry(const char* module = "QanXMLXfrm")
{
    const plat::ModuleHandle handle = plat::loadModule(module);   // kept for the program
    EXPECT_TRUE(handle) << module << ": " << plat::moduleErrorText();
    return plat::moduleFunction<VyxXmlTransformEntry>(handle, "vyxxml_xmlTransform");
}

// What xsltproc makes of the files.
std::string xsltproc(const fs::path& sheet, const fs::path& source)
{
    // A fresh folder, so a page of an earlier run cannot pass for this one's.
    const fs::path out = qantest::freshFolder("xsltproc") / "out.html";
    const std::string command = "xsltproc --nonet -o '" + out.string() + "' '" + sheet.string() + "' '" +
                                source.string() + "' 2>/dev/null";
    // The program's own messages are thrown away, so the command is shown when it fails, as it
    // also does where xsltproc is not installed. The quotes around the paths let names with spaces
    // through.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return readAll(out);
}

// Goes by the Title attribute and not by element names, so it suits both the handwritten sources
// and an export. <Sheet Title='x'/> becomes a paragraph of class Sheet with the text x, in
// document order.
constexpr const char* kSheet = "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                               "<xsl:output method='html'/>"
                               "<xsl:template match='/'><html><body><xsl:for-each select='//*[@Title]'>"
                               "<p class='{name()}'><xsl:value-of select='@Title'/></p>"
                               "</xsl:for-each></body></html></xsl:template></xsl:stylesheet>";

// The least configuration an export needs: a class whose items may hold items of the same class,
// and a map from their profile to attributes.
class TransformLibrary : public XmlLibrary {
public:
    explicit TransformLibrary(const std::string& name) : XmlLibrary(name)
    {
        addClass("Sheet");
        addComponents({{"Sheets", "Sheet"}});
        addDtd("Sheet", {"Sheets"});
        // Puts the title into the Title attribute, which kSheet looks for. The rows leave the
        // direction at its default of 3, so they count for export.
        addUpdate("Out", {{"%DcTitle%", "%Title%"}, {"%Number%", "%Number%"}});
        addMap("Items", {{"Sheet", "Sheet", "Out"}});
        // The export settings lead to the map by its name; the test passes "Export" as the source
        // name to choose them.
        addExportSettings("Export", "Items");
    }
};

class XmlTransform : public ::testing::Test {
protected:
    // Making a repository and logging in is done once for all tests of the fixture. They add to
    // the same library, so titles should stay distinct.
    static void SetUpTestSuite() { library_ = new TransformLibrary("xml-transform"); }
    static void TearDownTestSuite()
    {
        delete library_;
        // Leaves no pointer to the deleted library behind.
        library_ = nullptr;
    }
    static TransformLibrary* library_;
};
TransformLibrary* XmlTransform::library_ = nullptr;

} // namespace

// Runs three pairs of source and style sheet, so that each kind of source and both kinds of style
// sheet occur at least once.
TEST_F(XmlTransform, EverySourceKindGivesWhatXsltprocGives)
{
    TransformLibrary& l = *library_;
    const fs::path in = qantest::freshFolder("xml-transform-in");
    writeText(in / "sheet.xsl", kSheet);
    // The escaped characters and the nested element show that text is neither decoded twice nor
    // lost, and that inner items are reached.
    const std::string sourceXml = "<?xml version='1.0'?>\n<Sheet Title='From a file &amp; more'>"
                                  "<Sheet Title='Inner &lt;one&gt;'/></Sheet>\n";
    writeText(in / "source.xml", sourceXml);
    const DocId asDocument = l.add("Sheet", {{"DcTitle", "Stored source"}}, "stored.xml", sourceXml);
    const DocId sheetDocument = l.add("Sheet", {{"DcTitle", "Stored sheet"}}, "stored.xsl", kSheet);
    const DocId exported = l.add("Sheet", {{"DcTitle", "Exported root"}});
    const DocId child = l.add("Sheet", {{"DcTitle", "Exported child"}});
    // The link makes the child part of the root's export, which is checked below.
    l.link(exported, child, 1);

    const std::string sheetPath = (in / "sheet.xsl").string();
    const std::string sourcePath = (in / "source.xml").string();
    const std::string expected = xsltproc(in / "sheet.xsl", in / "source.xml");
    // Checks the reference itself: were it empty, an empty page from the plug-in would compare
    // equal.
    ASSERT_NE(expected.find("From a file &amp; more"), std::string::npos) << expected;
    struct Case {
        const char* what;
        int sourceKind;
        const DocId* source;
        const char* sourceName;
        int xslKind;
        // Its type depends on xslKind: a path as characters for a file, a DocId for a document.
        // The pointers refer to locals of the test, which outlive the loop.
        const void* xsl;
    } cases[] = {
        {"a document copied out", kVyxXmlSourceDocument, &asDocument, nullptr, kVyxXmlStyleSheetFile,
         sheetPath.c_str()},
        {"a file", kVyxXmlSourceFile, nullptr, sourcePath.c_str(), kVyxXmlStyleSheetDocument, &sheetDocument},
        {"an export", kVyxXmlSourceExport, &exported, "Export", kVyxXmlStyleSheetFile, sheetPath.c_str()},
    };
    for (const Case& c : cases) {
        const fs::path out = qantest::freshFolder("xml-transform-out");
        const fs::path page = out / "page.html";
        // The destination exists beforehand, so a transform that leaves it alone or adds to it is
        // noticed.
        writeText(page, "an older page");
        StatusLog status;
        ASSERT_EQ(transformEntry()(l.lib(), {}, StatusLog::callback, c.sourceKind, c.source, c.sourceName, c.xslKind,
                                   c.xsl, kVyxXmlDestinationFile, page.c_str(), kVyxXmlEngineParser),
                  S_OK)
            << c.what;
        // The exported XML is not known in advance, so the reference is made from the file the
        // export left beside the page.
        if (c.sourceKind == kVyxXmlSourceExport) {
            fs::path exportedFile;
            for (const auto& e : fs::directory_iterator(out))
                if (e.path().extension() == ".xml")
                    exportedFile = e.path();
            ASSERT_FALSE(exportedFile.empty()) << "the export lies beside the destination";
            // The file's name is eight upper-case hexadecimal digits.
            EXPECT_EQ(exportedFile.stem().string().size(), 8u);
            EXPECT_EQ(exportedFile.stem().string().find_first_not_of("0123456789ABCDEF"), std::string::npos);
            EXPECT_EQ(readAll(page), xsltproc(in / "sheet.xsl", exportedFile)) << c.what;
            // The comparison alone would pass if the export lacked the child; this shows that the
            // link was followed.
            EXPECT_NE(readAll(page).find("Exported child"), std::string::npos);
        } else {
            EXPECT_EQ(readAll(page), expected) << c.what;
        }
        EXPECT_TRUE(status.has("Transforming with the XML parser")) << c.what;
        for (const std::string& line : status.lines) {
            // The prefix is 15 characters long with its space, so what follows is the folder's
            // path. By now the call has returned, and the folder has to be gone.
            if (line.rfind("Working folder ", 0) == 0) {
                EXPECT_FALSE(fs::exists(line.substr(15))) << c.what << ": the working folder goes";
            }
        }
    }
}

// Runs one faulty or forbidden style sheet after another against the same small source, then a
// slow one, then a source path that is too long.
TEST_F(XmlTransform, StyleSheetsThatDoNotParseOrReachOutAreRefused)
{
    TransformLibrary& l = *library_;
    const fs::path in = qantest::freshFolder("xml-transform-bad");
    writeText(in / "source.xml", "<Sheet Title='x'/>");
    // Lies beside the folder of the source and sheet, not in it. A page with this text proves that
    // a sheet read past its folder; the outside sheet below carries the same text.
    writeText(in.parent_path() / "transform-secret.txt", "SECRET-OUTSIDE");
    const fs::path outsideSheet = in.parent_path() / "transform-outside.xsl";
    writeText(outsideSheet, "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                            "<xsl:template match='/'>SECRET-OUTSIDE</xsl:template></xsl:stylesheet>");
    // Stays absent throughout; looked for after all the cases have run.
    const fs::path written = in.parent_path() / "written-by-sheet.txt";
    const std::string head = "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
                             "xmlns:exsl='http://exslt.org/common' extension-element-prefixes='exsl'>";
    struct Case {
        const char* what;
        std::string sheet;
        // The text a refusal has to report. Null where the result is left open: a document() that
        // may not be read can end the transform or give nothing, so such a case is held only to
        // not showing the secret. The memory case is open too; it doubles 10 characters 40 times,
        // which would make some 11 million million.
        const char* status;
    } cases[] = {
        {"not well-formed", head + "\n<xsl:template match='/'>\n  <p></q></xsl:template></xsl:stylesheet>",
         "The style sheet does not parse: line 3, position "},
        {"reads outside its folders",
         head + "<xsl:template match='/'><xsl:copy-of select=\"document('" +
             (in.parent_path() / "transform-secret.txt").string() + "')\"/></xsl:template></xsl:stylesheet>",
         nullptr},
        {"imports a style sheet outside its folders",
         head + "<xsl:import href='" + outsideSheet.string() + "'/><xsl:template match='/'><xsl:apply-imports/>"
                "</xsl:template></xsl:stylesheet>",
         "The style sheet does not parse"},
        {"includes one by a relative path that leads out",
         head + "<xsl:include href='../transform-outside.xsl'/></xsl:stylesheet>", "The style sheet does not parse"},
        {"writes a file",
         head + "<xsl:template match='/'><exsl:document href='" + written.string() +
             "'>x</exsl:document></xsl:template></xsl:stylesheet>",
         "The transform failed"},
        {"reads the network",
         head + "<xsl:template match='/'><xsl:copy-of select=\"document('http://127.0.0.1:9/x.xml')\"/>"
                "</xsl:template></xsl:stylesheet>",
         nullptr},
        {"takes too much memory",
         head + "<xsl:template name='grow'><xsl:param name='s'/><xsl:param name='n'/><xsl:choose>"
                "<xsl:when test='$n &gt; 0'><xsl:call-template name='grow'><xsl:with-param name='s' "
                "select='concat($s, $s)'/><xsl:with-param name='n' select='$n - 1'/></xsl:call-template></xsl:when>"
                "<xsl:otherwise><xsl:value-of select='string-length($s)'/></xsl:otherwise></xsl:choose>"
                "</xsl:template><xsl:template match='/'><xsl:call-template name='grow'>"
                "<xsl:with-param name='s' select=\"'0123456789'\"/><xsl:with-param name='n' select='40'/>"
                "</xsl:call-template></xsl:template></xsl:stylesheet>",
         nullptr},
    };
    ::setenv("QAN_XSLT_MEMORY_MB", "256", 1);
    ::setenv("QAN_XSLT_TIMEOUT_SECONDS", "20", 1);
    // The limits set just above are in force for each case. The sheet is written to the same path
    // every time, while the destination folder is new, so a page found there belongs to this case.
    for (const Case& c : cases) {
        writeText(in / "sheet.xsl", c.sheet);
        const fs::path out = qantest::freshFolder("xml-transform-bad-out");
        StatusLog status;
        const HRESULT hr = transformEntry()(l.lib(), {}, StatusLog::callback, kVyxXmlSourceFile, nullptr,
                                            (in / "source.xml").c_str(), kVyxXmlStyleSheetFile,
                                            (in / "sheet.xsl").c_str(), kVyxXmlDestinationFile,
                                            (out / "page.html").c_str(), kVyxXmlEngineParser);
        const std::string page = readAll(out / "page.html");
        // Asked of every case, also of those whose result is left open.
        EXPECT_EQ(page.find("SECRET-OUTSIDE"), std::string::npos) << c.what;
        if (c.status) {
            EXPECT_EQ(hr, E_FAIL) << c.what;
            EXPECT_TRUE(status.has(c.status)) << c.what << "\n" << (status.lines.empty() ? "" : status.lines.back());
            // A refused sheet must leave no destination file, not even an empty or partial one.
            EXPECT_FALSE(fs::exists(out / "page.html")) << c.what;
        }
    }
    // A transform that runs past its time is stopped.
    std::string nodes;
    // Four nested loops over 200 nodes write 200 x 200 x 200 x 200 = 1,600,000,000 characters, far
    // more than fits in the one second allowed.
    for (int i = 0; i < 200; ++i)
        nodes += "<n/>";
    writeText(in / "many.xml", "<r>" + nodes + "</r>");
    writeText(in / "sheet.xsl", head + "<xsl:template match='/'><xsl:for-each select='//n'><xsl:for-each select='//n'>"
                                       "<xsl:for-each select='//n'><xsl:for-each select='//n'>x</xsl:for-each>"
                                       "</xsl:for-each></xsl:for-each></xsl:for-each></xsl:template></xsl:stylesheet>");
    ::setenv("QAN_XSLT_TIMEOUT_SECONDS", "1", 1);
    {
        StatusLog status;
        const fs::path out = qantest::freshFolder("xml-transform-slow");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(transformEntry()(l.lib(), {}, StatusLog::callback, kVyxXmlSourceFile, nullptr,
                                   (in / "many.xml").c_str(), kVyxXmlStyleSheetFile, (in / "sheet.xsl").c_str(),
                                   kVyxXmlDestinationFile, (out / "page.html").c_str(), kVyxXmlEngineParser),
                  E_FAIL);
        // The time allowed is one second; the rest is room for starting and stopping the process
        // on a busy machine. A steady clock is used because a change of the system time does not
        // move it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
        // Either text will do: the memory limit of 256 is still set, and output of this size may
        // meet it before the time runs out.
        EXPECT_TRUE(status.has("took too long") || status.has("The transform failed")) << status.lines.back();
        EXPECT_FALSE(fs::exists(out / "page.html"));
    }
    ::unsetenv("QAN_XSLT_MEMORY_MB");
    ::unsetenv("QAN_XSLT_TIMEOUT_SECONDS");
    // Covers all the sheets above at once, since the path is the same one throughout.
    EXPECT_FALSE(fs::exists(written)) << "the style sheet wrote a file";

    // A source path too long fails before any style sheet work.
    StatusLog status;
    // 262 characters with the slash. The file need not exist, as the length alone is to stop it.
    const std::string longPath = "/" + std::string(261, 'p');
    EXPECT_EQ(transformEntry()(l.lib(), {}, StatusLog::callback, kVyxXmlSourceFile, nullptr, longPath.c_str(),
                               kVyxXmlStyleSheetFile, (in / "sheet.xsl").c_str(), kVyxXmlDestinationFile,
                               (in / "never.html").c_str(), kVyxXmlEngineParser),
              E_FAIL);
    ASSERT_FALSE(status.lines.empty());
    // The last text is that of the source step, which shows that no later step was announced.
    // sheet.xsl still holds the slow sheet, so going on would also cost time.
    EXPECT_EQ(status.lines.back(), "Making the source XML");
}

// The engine is a program looked for beside the plug-in, so the test builds a folder with both and
// loads the plug-in from there.
TEST_F(XmlTransform, TheOutsideEngineIsStartedWithItsArguments)
{
    // A module folder of its own, with the engine beside the plug-in.
    const fs::path modules = qantest::freshFolder("xml-transform-engine");
    fs::copy_file(plat::moduleFolder() + "/libQanXMLXfrm.so", modules / "libQanXMLXfrm.so");
    fs::copy_file(QAN_XML_TEST_DATA "/XsltEngine.exe", modules / "XsltEngine.exe");
    // The full path picks the copy in the new folder and not the module the other tests load by
    // name.
    const auto transform = transformEntry((modules / "libQanXMLXfrm.so").c_str());
    // Stops here if the entry is missing, since the next step calls through it.
    ASSERT_NE(transform, nullptr);
    const fs::path in = qantest::freshFolder("xml-transform-engine-in");
    writeText(in / "sheet.xsl", kSheet);
    // The space in the name shows whether the path reaches the engine as one argument.
    writeText(in / "with space.xml", "<Sheet Title='By the engine'/>");
    const fs::path page = in / "page.html";
    StatusLog status;
    // An assertion that ends the test, because without a page the comparison below has nothing to
    // work on.
    ASSERT_EQ(transform(library_->lib(), {}, StatusLog::callback, kVyxXmlSourceFile, nullptr,
                        (in / "with space.xml").c_str(), kVyxXmlStyleSheetFile, (in / "sheet.xsl").c_str(),
                        kVyxXmlDestinationFile, page.c_str(), kVyxXmlEngineProgram),
              S_OK);
    EXPECT_EQ(readAll(page), xsltproc(in / "sheet.xsl", in / "with space.xml"));
    EXPECT_TRUE(status.has("Transforming with the outside engine"));
    // The command line is reported as a status text, with the source path in double quotes.
    EXPECT_TRUE(status.has("-xml \"" + (in / "with space.xml").string() + "\""));
    // Any other engine transforms nothing.
    EXPECT_EQ(transform(library_->lib(), {}, StatusLog::callback, kVyxXmlSourceFile, nullptr,
                        (in / "with space.xml").c_str(), kVyxXmlStyleSheetFile, (in / "sheet.xsl").c_str(),
                        kVyxXmlDestinationFile, (in / "other.html").c_str(), 7),
              E_FAIL);
}
