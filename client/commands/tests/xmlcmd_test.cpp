// The XML import, export and transform commands: the dialogs answered by
// headless scripts, the plug-in modules loaded by name from beside the test
// program (tests/xmlplugin_module.cpp), and libxslt doing the transform.

#include "client/commands/tests/clcmdtest.h"
#include "client/commands/tests/clscreen.h"
#include "client/commands/xmlcmd.h"

#include "core/util/msg/dmmsg.h"
#include "platform/filedialog.h"
#include "platform/folderbrowser.h"
#include "platform/gui/qtview.h"
#include "platform/viewservices.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"

#include <QTimer>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace clcmdtest;
using namespace clcmd;
namespace fs = std::filesystem;

namespace {

constexpr UINT kNoOutputFileText = 13012;
constexpr UINT kNoExportCfgText = 13013;
constexpr UINT kOtherLibraryText = 13014;

// The plug-ins' record of their calls, taken and cleared.
std::vector<std::string> pluginCalls()
{
    const fs::path log = qantest::dataHome() / "xmlplugin.log";
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    in.close();
    fs::remove(log);
    return lines;
}


void writeFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Configurations of a kind with their names list in the server cache.
void storeCfgs(LONG kind, std::initializer_list<std::pair<const char*, DWORD>> cfgs, std::size_t wordOffset = 0)
{
    utlVyxList names{};
    for (const auto& [name, word] : cfgs) {
        Object cfg(kind, name);
        if (wordOffset)
            cfg.setWord(wordOffset, word);
        cfg.store();
        const PartialObject entry = partial(kind, name);
        vyxdmobj_PartialObjectListAddObject(&names, &entry);
    }
    ASSERT_EQ(vyxcache_serverWriteObjectNamesList(nullptr, &names, kLibrary, kind, &kNeverCheck, 0), S_OK);
    vyxdmobj_PartialObjectListFree(&names);
}

void chooseFiles(qantest::UiScript& ui, const std::vector<fs::path>& files)
{
    ui.answerOnce(plat::kFileDialogTemplate, [files](plat::DialogDriver& d) {
        std::string names = files.size() == 1 ? files[0].string() : std::string();
        for (std::size_t i = 0; files.size() > 1 && i < files.size(); ++i)
            names += (names.empty() ? "\"" : " \"") + files[i].string() + "\"";
        d.type(plat::kFileDialogName, names);
        d.press(plat::IDOK);
    });
}

void cancelFileDialog(qantest::UiScript& ui)
{
    ui.answerOnce(plat::kFileDialogTemplate, [](plat::DialogDriver& d) { d.press(plat::IDCANCEL); });
}

// The user picks the folder in the folder browser.
void pickFolder(qantest::UiScript& ui, const fs::path& folder)
{
    ui.answerOnce(plat::kFolderBrowserTemplate, [folder](plat::DialogDriver& d) {
        d.type(plat::kFolderBrowserEdit, folder.string());
        d.press(plat::IDOK);
    });
}

HRESULT runImport(ClientLib* lib)
{
    return vyxxmlcmd_cmdXMLImport(nullptr, nullptr, nullptr, {}, lib);
}

} // namespace

TEST(XmlCommands, ImportHandsEachChosenFileToThePluginLoadedByName)
{
    qantest::UiScript ui;
    answerErrors(ui);
    storeCfgs(vyxDmObjTypeXMLImportCfg, {{"Plain", 0}, {"Paired", 3}}, 1224);
    auto lib = libraryRecord(true);
    const fs::path folder = qantest::freshFolder("import");
    std::vector<fs::path> files;
    for (const char* name : {"a.xml", "b.xml", "c.xml"}) {
        files.push_back(folder / name);
        writeFile(files.back(), std::string("<order>") + name + "</order>");
    }
    const fs::path pair = folder / "pair.dat";
    writeFile(pair, "x");
    pluginCalls();

    // Through the command table: every file, in order, with no second file.
    ui.answerOnce(kXmlImportDialog, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(kXmlImportCfg), (std::vector<std::string>{"Plain", "Paired"}));
        d.selectText(kXmlImportCfg, "Plain");
        d.press(kXmlImportOk);
    });
    chooseFiles(ui, files);
    CommandRecord record(vyxLibTypeHoldfastMgr, 68);
    const HandlerCall call{nullptr, nullptr, 0, record.get(), nullptr, plat::HWND{}, lib.get()};
    EXPECT_EQ(runHandler(68, call), S_OK);
    const std::string name = kLibrary;
    EXPECT_EQ(pluginCalls(), (std::vector<std::string>{
                                 "import|" + name + "|" + files[0].string() + "||Plain|order:a.xml",
                                 "import|" + name + "|" + files[1].string() + "||Plain|order:b.xml",
                                 "import|" + name + "|" + files[2].string() + "||Plain|order:c.xml",
                             }));

    // A reader that needs a second file asks for it before each import;
    // cancelling the second request ends the loop after the first file.
    ui.answerOnce(kXmlImportDialog, [](plat::DialogDriver& d) {
        d.selectText(kXmlImportCfg, "Paired");
        d.press(kXmlImportOk);
    });
    chooseFiles(ui, files);
    chooseFiles(ui, {pair});
    cancelFileDialog(ui);
    EXPECT_EQ(runImport(lib.get()), S_OK);
    EXPECT_EQ(pluginCalls(), (std::vector<std::string>{"import|" + name + "|" + files[0].string() + "|" +
                                                       pair.string() + "|Paired|order:a.xml"}));

    // Cancelled dialog, cancelled file choice, unknown configuration, no library.
    ui.answerOnce(kXmlImportDialog, [](plat::DialogDriver& d) { d.press(plat::IDCANCEL); });
    EXPECT_EQ(runImport(lib.get()), E_FAIL);
    ui.answerOnce(kXmlImportDialog, [](plat::DialogDriver& d) {
        d.selectText(kXmlImportCfg, "Plain");
        d.press(kXmlImportOk);
    });
    cancelFileDialog(ui);
    EXPECT_EQ(runImport(lib.get()), S_OK) << "no file chosen";
    ui.answerOnce(kXmlImportDialog, [](plat::DialogDriver& d) { d.press(kXmlImportOk); });
    chooseFiles(ui, {files[0]});
    EXPECT_EQ(runImport(lib.get()), E_FAIL) << "no configuration of that name";
    EXPECT_EQ(runImport(nullptr), E_FAIL);
    EXPECT_TRUE(pluginCalls().empty());
}

TEST(XmlCommands, ImportedXmlLoadsNothingFromOutside)
{
    qantest::UiScript ui;
    answerErrors(ui);
    storeCfgs(vyxDmObjTypeXMLImportCfg, {{"Plain", 0}}, 1224);
    auto lib = libraryRecord(true);
    const fs::path folder = qantest::freshFolder("entities");
    const fs::path secret = folder / "secret.txt";
    writeFile(secret, "TOP-SECRET");
    const fs::path dtd = folder / "outside.dtd";
    writeFile(dtd, "<!ENTITY fromDtd \"DTD-LOADED\">");
    const fs::path hostile = folder / "hostile.xml";
    writeFile(hostile, "<?xml version=\"1.0\"?>\n"
                       "<!DOCTYPE order SYSTEM \"" + dtd.string() + "\" [\n"
                       "  <!ENTITY outside SYSTEM \"" + secret.string() + "\">\n"
                       "  <!ENTITY remote SYSTEM \"http://192.0.2.1/x\">\n"
                       "]>\n<order>[&outside;][&remote;][&fromDtd;]</order>");
    pluginCalls();
    ui.answerOnce(kXmlImportDialog, [](plat::DialogDriver& d) {
        d.selectText(kXmlImportCfg, "Plain");
        d.press(kXmlImportOk);
    });
    chooseFiles(ui, {hostile});
    EXPECT_EQ(runImport(lib.get()), S_OK);
    const std::vector<std::string> calls = pluginCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].find("TOP-SECRET"), std::string::npos) << calls[0];
    EXPECT_EQ(calls[0].find("DTD-LOADED"), std::string::npos) << calls[0];
    EXPECT_NE(calls[0].find("|order:"), std::string::npos) << "the document itself is read: " << calls[0];
}

TEST(XmlCommands, ExportAsksForAFileAndAConfigurationAndRemembersTheFolder)
{
    qantest::UiScript ui;
    answerErrors(ui);
    storeCfgs(vyxDmObjTypeXMLExportCfg, {{"Orders", 0}});
    auto lib = libraryRecord(true);
    const fs::path first = qantest::freshFolder("export-first");
    const fs::path chosen = qantest::freshFolder("export-chosen");
    std::string remembered = first.string() + "/";
    vyxutilcmd_inifileGetLastDirectoryByCmdId(remembered.data(), 69, 0);
    DocList selection({docId("X1"), docId("X2")});
    pluginCalls();

    ui.answerOnce(kXmlExportDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.text(kXmlExportFolder), first.string()) << "the remembered folder without its separator";
        d.press(kXmlExportOk);   // no file name
        d.type(kXmlExportFile, "order.xml");
        d.press(kXmlExportOk);   // no configuration
        d.press(kXmlExportBrowse);   // the folder picker is cancelled
        EXPECT_EQ(d.text(kXmlExportFolder), first.string());
        d.type(kXmlExportFolder, chosen.string());
        d.selectText(kXmlExportCfg, "Orders");
        d.press(kXmlExportOk);
    });
    ui.answerOnce(plat::kFolderBrowserTemplate, [](plat::DialogDriver& d) { d.press(plat::IDCANCEL); });
    EXPECT_EQ(vyxxmlcmd_cmdXMLExport(nullptr, &selection.list, nullptr, {}, lib.get()), S_OK);
    std::vector<UINT> texts;
    for (const auto& box : ui.messageBoxes())
        texts.push_back(box.text == rscText(kNoOutputFileText) ? kNoOutputFileText
                        : box.text == rscText(kNoExportCfgText) ? kNoExportCfgText
                                                                : 0);
    EXPECT_EQ(texts, (std::vector<UINT>{kNoOutputFileText, kNoExportCfgText}));
    EXPECT_EQ(pluginCalls(), (std::vector<std::string>{"export|X1|order.xml|" + chosen.string() + "|Orders"}));
    EXPECT_NE(fileText(chosen / "order.xml").find("<item>X1</item>"), std::string::npos);
    char folder[kPathSize] = {};
    vyxutilcmd_inifileGetLastDirectoryByCmdId(folder, 69, 1);
    EXPECT_EQ(std::string(folder), chosen.string());

    ui.answerOnce(kXmlExportDialog, [](plat::DialogDriver& d) { d.press(plat::IDCANCEL); });
    EXPECT_EQ(vyxxmlcmd_cmdXMLExport(nullptr, &selection.list, nullptr, {}, lib.get()), E_FAIL);
    EXPECT_EQ(vyxxmlcmd_cmdXMLExport(nullptr, nullptr, nullptr, {}, lib.get()), E_FAIL) << "nothing selected";
    EXPECT_TRUE(pluginCalls().empty());
}

namespace {

constexpr const char* kStyleSheet = R"XSL(<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html"/>
  <xsl:template match="/document">
    <html><body><p class="item"><xsl:value-of select="item"/></p></body></html>
  </xsl:template>
</xsl:stylesheet>
)XSL";

// A style sheet that reaches for a file of the machine.
constexpr const char* kPryingStyleSheet = R"XSL(<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:template match="/"><html><xsl:value-of select="document('SECRET')"/></html></xsl:template>
</xsl:stylesheet>
)XSL";

} // namespace

TEST(XmlCommands, TransformRunsTheStyleSheetWithLibxsltIntoANewFolder)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    storeCfgs(vyxDmObjTypeXMLExportCfg, {{"Orders", 0}});
    // A client configuration without copy settings: the user picks the folder.
    Object client(vyxDmObjTypeClientCfg, "Default Template");
    std::strcpy(client.as<ClientCfg>()->mainTool.achName, "Main");
    client.store();
    auto lib = libraryRecord(true);
    const fs::path sheets = qantest::freshFolder("sheets");
    const fs::path secret = sheets / "secret.txt";
    writeFile(secret, "<s>TOP-SECRET</s>");
    const fs::path sheet = sheets / "page.xsl";
    writeFile(sheet, kStyleSheet);
    const fs::path prying = sheets / "prying.xsl";
    std::string text = kPryingStyleSheet;
    text.replace(text.find("SECRET"), 6, secret.string());
    writeFile(prying, text);
    const fs::path output = qantest::freshFolder("pages");
    DocList selection({docId("X7")});
    CommandRecord record(vyxLibTypeHoldfastMgr, 71);
    pluginCalls();

    // Without a copy folder in the client configuration the user picks one.
    ui.answerOnce(kXmlTransformDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.checked(kXmlTransformOpenResult), 1);
        d.press(kXmlTransformOpenResult);   // no browser in the tests
        d.press(kXmlTransformOk);   // no style sheet
        d.type(kXmlTransformStyleSheet, sheet.string());
        d.press(kXmlTransformOk);   // no configuration
        d.selectText(kXmlTransformCfg, "Orders");
        d.press(kXmlTransformOk);
    });
    pickFolder(ui, output);
    // A typed path is not a chosen file: the plug-in gets no style sheet.
    EXPECT_EQ(vyxxmlcmd_cmdXMLTransform(nullptr, &selection.list, record.get(), {}, lib.get()), E_FAIL);
    auto calls = pluginCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rfind("transform|3|X7|Orders|0||4|", 0), 0u) << calls[0];
    EXPECT_EQ(calls[0].substr(calls[0].rfind('|')), "|1") << "no outside engine: libxslt";

    // A file chosen with the browse button is passed as a file.
    ui.answerOnce(kXmlTransformDialog, [&](plat::DialogDriver& d) {
        d.press(kXmlTransformOpenResult);
        d.press(kXmlTransformBrowse);
        EXPECT_EQ(d.text(kXmlTransformStyleSheet), sheet.string());
        d.selectText(kXmlTransformCfg, "Orders");
        d.press(kXmlTransformOk);
    });
    chooseFiles(ui, {sheet});
    pickFolder(ui, output);
    EXPECT_EQ(vyxxmlcmd_cmdXMLTransform(nullptr, &selection.list, record.get(), {}, lib.get()), S_OK);
    calls = pluginCalls();
    ASSERT_EQ(calls.size(), 1u);
    const std::string page = calls[0].substr(calls[0].rfind("|4|") + 3, calls[0].rfind('|') - calls[0].rfind("|4|") - 3);
    EXPECT_EQ(fs::path(page).extension(), ".html");
    EXPECT_EQ(fs::path(page).parent_path().parent_path(), output) << "a new folder inside the chosen one";
    const std::string html = fileText(page);
    EXPECT_NE(html.find("<p class=\"item\">X7</p>"), std::string::npos) << html;
    EXPECT_TRUE(fs::exists(fs::path(page).replace_extension(".xml"))) << "the exported document stays beside it";

    // A style sheet may not read the machine's files: the transform fails.
    ui.answerOnce(kXmlTransformDialog, [&](plat::DialogDriver& d) {
        d.press(kXmlTransformOpenResult);
        d.press(kXmlTransformBrowse);
        d.selectText(kXmlTransformCfg, "Orders");
        d.press(kXmlTransformOk);
    });
    chooseFiles(ui, {prying});
    pickFolder(ui, output);
    EXPECT_EQ(vyxxmlcmd_cmdXMLTransform(nullptr, &selection.list, record.get(), {}, lib.get()), E_FAIL);
    calls = pluginCalls();
    ASSERT_EQ(calls.size(), 1u);
    const std::string refused = calls[0].substr(calls[0].rfind("|4|") + 3, calls[0].rfind('|') - calls[0].rfind("|4|") - 3);
    EXPECT_EQ(fileText(refused).find("TOP-SECRET"), std::string::npos);

    // A style sheet of the library: the document id goes to the plug-in, and
    // a path typed afterwards does not replace it. Another library is refused.
    desktop.selected.assign({docId("XSL1")});
    vyxdmobj_ClientLibCopy(&desktop.library, lib.get());
    ui.answerOnce(kXmlTransformDialog, [&](plat::DialogDriver& d) {
        d.press(kXmlTransformOpenResult);
        d.press(kXmlTransformSelect);
        EXPECT_EQ(d.text(kXmlTransformStyleSheet).rfind("XSL1", 0), 0u);
        d.type(kXmlTransformStyleSheet, sheet.string());
        d.selectText(kXmlTransformCfg, "Orders");
        d.press(kXmlTransformOk);
    });
    pickFolder(ui, output);
    EXPECT_EQ(vyxxmlcmd_cmdXMLTransform(nullptr, &selection.list, record.get(), {}, lib.get()), E_FAIL);
    calls = pluginCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find("|1|doc:XSL1|4|"), std::string::npos) << calls[0];

    auto other = libraryRecord(true);
    vyxutil_utlSafeStrcpy(other->session.hdr.achName, sizeof other->session.hdr.achName, "Other");
    const std::size_t boxesBefore = ui.messageBoxes().size();
    ui.answerOnce(kXmlTransformDialog, [&](plat::DialogDriver& d) {
        d.press(kXmlTransformSelect);
        EXPECT_EQ(d.text(kXmlTransformStyleSheet), "") << "the refused choice changes nothing";
        d.press(plat::IDCANCEL);
    });
    EXPECT_EQ(vyxxmlcmd_cmdXMLTransform(nullptr, &selection.list, record.get(), {}, other.get()), E_FAIL);
    ASSERT_EQ(ui.messageBoxes().size(), boxesBefore + 1);
    EXPECT_EQ(ui.messageBoxes().back().text, rscText(kOtherLibraryText, {"Other"}));
    EXPECT_TRUE(pluginCalls().empty());
}

TEST(XmlCommands, StatusLinesAreFormattedMessageStyle)
{
    qantest::UiScript ui;
    plat::Window parent;
    parent.create();
    vyxxml_xmlSetupDisplayDialog(parent.handle(), 13005);
    vyxxmlcmd_xmlStatusMsg(parent.handle(), "%1 read with %2!d! rows", "a.xml", 12);
    const HWND status = ui.liveWindow(VYXDMMSG_IDD_STATUS);
    ASSERT_TRUE(status);
    EXPECT_EQ(ui.driver(status)->text(VYXDMMSG_IDC_STATUS_TEXT), "XML Import");
    EXPECT_EQ(ui.driver(status)->text(VYXDMMSG_IDC_STATUS_HISTORY3), "a.xml read with 12 rows");
    vyxxml_xmlKillDisplayDialog(parent.handle());
    EXPECT_FALSE(ui.liveWindow(VYXDMMSG_IDD_STATUS));
}

TEST(XmlCommandsOnScreen, TheThreeDialogsLayOutTheirControls)
{
    storeCfgs(vyxDmObjTypeXMLExportCfg, {{"Orders", 0}, {"Invoices with a long configuration name", 0}});
    auto lib = libraryRecord(true);
    XmlImportDialog import(lib.get());
    clcmdtest::renderAndCheck(import, "xml-import.png");
    XmlExportDialog exportDialog(lib.get());
    exportDialog.folder = "/home/user/exports";
    clcmdtest::renderAndCheck(exportDialog, "xml-export.png");
    XmlTransformDialog transform(lib.get());
    clcmdtest::renderAndCheck(transform, "xml-transform.png");
    plat::setWindowView(nullptr);
}
