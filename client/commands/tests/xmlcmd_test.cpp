// The XML import, export and transform commands: the dialogs answered by
// headless scripts, and the XML plug-in modules loaded by name, whose status
// lines show what the commands handed them.

#include "client/commands/tests/clcmdtest.h"
#include "client/commands/tests/clscreen.h"
#include "client/commands/tests/statusbar.h"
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
#include <iterator>
#include <sstream>

using namespace clcmdtest;
using namespace clcmd;
namespace fs = std::filesystem;

namespace {

// Drives the XML import, export and transform commands from their dialogs to the plug-ins and
// judges them by return code, message boxes and collected status lines. The helpers store named
// configurations in the server cache, which fills the combo boxes, and queue answers that are used
// up later, while the command runs its modal dialogs. Hence the order in the tests: store
// configurations, build the library record, queue the answers, call the command, then read the
// lines. The library holds no items, so an export or transform that gets as far as the plug-in
// still ends in E_FAIL, and the status lines show how far it came.
constexpr UINT kNoOutputFileText = 13012;
constexpr UINT kNoExportCfgText = 13013;
constexpr UINT kOtherLibraryText = 13014;

void writeFile(const fs::path& path, const std::string& text)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete when the function returns. Binary mode keeps the line ends as given.
    std::ofstream(path, std::ios::binary) << text;
}

// Configurations of a kind with their names list in the server cache.
void storeCfgs(LONG kind, std::initializer_list<std::pair<const char*, DWORD>> cfgs, std::size_t wordOffset = 0)
{
    utlVyxList names{};
    for (const auto& [name, word] : cfgs) {
        Object cfg(kind, name);
        // Offset 0 means that no word is written, and the number paired with each name is then
        // ignored.
        if (wordOffset)
            cfg.setWord(wordOffset, word);
        cfg.store();
        const PartialObject entry = partial(kind, name);
        vyxdmobj_PartialObjectListAddObject(&names, &entry);
    }
    // The names list is what fills a dialog's combo box, in the order given here; storing the
    // objects alone would not give it these names.
    ASSERT_EQ(vyxcache_serverWriteObjectNamesList(nullptr, &names, kLibrary, kind, &kNeverCheck, 0), S_OK);
    vyxdmobj_PartialObjectListFree(&names);
}

// Queues one answer to the file dialog. A single path is typed as it is; several are each put in
// quotes with a space between, so a and b become "a" "b". The lambda holds a copy of the list
// because it runs only when the dialog opens, after a temporary passed by the caller is gone.
void chooseFiles(qantest::UiScript& ui, const std::vector<fs::path>& files)
{
    ui.answerOnce(plat::kFileDialogTemplate, [files](plat::DialogDriver& d) {
        std::string names = files.size() == 1 ? files[0].string() : std::string();
        // The size test sits in the loop condition so that a single file, already in names, skips
        // the loop and stays unquoted.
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
    // The folder is captured by value, since the answer runs after this helper has returned.
    ui.answerOnce(plat::kFolderBrowserTemplate, [folder](plat::DialogDriver& d) {
        d.type(plat::kFolderBrowserEdit, folder.string());
        d.press(plat::IDOK);
    });
}

// Import without a parent window, for the calls where only the return code and the absence of
// reading matter.
HRESULT runImport(ClientLib* lib)
{
    return vyxxmlcmd_cmdXMLImport(nullptr, nullptr, nullptr, {}, lib);
}


// Import settings whose reader stage alone runs, with the validation mode.
void storeReaderSettings(std::initializer_list<std::pair<const char*, DWORD>> cfgs)
{
    constexpr std::size_t kReaderFlags = 764;
    utlVyxList names{};
    for (const auto& [name, validation] : cfgs) {
        Object cfg(vyxDmObjTypeXMLImportCfg, name);
        cfg.setWord(kReaderFlags, 1);
        // The tests use three modes: 0 reads without checking, 1 checks the document against its
        // own DTD, and 3 asks for a second file to check against.
        cfg.setWord(1224, validation);
        cfg.store();
        const PartialObject entry = partial(vyxDmObjTypeXMLImportCfg, name);
        vyxdmobj_PartialObjectListAddObject(&names, &entry);
    }
    ASSERT_EQ(vyxcache_serverWriteObjectNamesList(nullptr, &names, kLibrary, vyxDmObjTypeXMLImportCfg, &kNeverCheck,
                                                  0),
              S_OK);
    vyxdmobj_PartialObjectListFree(&names);
}

// Picks the lines that contain the text, in their order and with repeats kept, so the size of the
// result tells how often something was reported.
std::vector<std::string> linesWith(const std::vector<std::string>& lines, const std::string& text)
{
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos)
            out.push_back(l);
    return out;
}

} // namespace

// Runs the import three ways: plain over three files, paired with a second file, and the ways it
// can stop early. Answers queued for the same dialog are used in the order they were queued, so
// each block must queue exactly what its call will ask for.
TEST(XmlCommands, ImportHandsEachChosenFileToThePluginLoadedByName)
{
    qantest::UiScript ui;
    answerErrors(ui);
    StatusShown shown;
    StatusBar desktop(ui);
    Parent parent;
    storeReaderSettings({{"Plain", 0}, {"Paired", 3}});
    auto lib = libraryRecord(true);
    const fs::path folder = qantest::freshFolder("import");
    std::vector<fs::path> files;
    for (const char* name : {"a.xml", "b.xml", "c.xml"}) {
        files.push_back(folder / name);
        writeFile(files.back(), std::string("<order>") + name + "</order>");
    }
    const fs::path pair = folder / "pair.dtd";
    // This DTD declares only the element other while the files have the root order, so checking a
    // file against it has to fail.
    writeFile(pair, "<!ELEMENT other EMPTY>");

    // Through the command table: every file, in order, read by the import
    // chain's reader with the chosen settings.
    ui.answerOnce(kXmlImportDialog, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(kXmlImportCfg), (std::vector<std::string>{"Plain", "Paired"}));
        d.selectText(kXmlImportCfg, "Plain");
        d.press(kXmlImportOk);
    });
    chooseFiles(ui, files);
    CommandRecord record(vyxLibTypeHoldfastMgr, 68);
    const HandlerCall call{nullptr, nullptr, 0, record.get(), nullptr, parent.handle(), lib.get()};
    EXPECT_EQ(runHandler(68, call), S_OK);
    // Comparing whole vectors checks the order as well as the number: one line for each file, in
    // the order chosen.
    EXPECT_EQ(linesWith(desktop.lines, "Reading "),
              (std::vector<std::string>{"Reading " + files[0].string(), "Reading " + files[1].string(),
                                        "Reading " + files[2].string()}));
    EXPECT_EQ(linesWith(desktop.lines, "XML import with the settings Plain").size(), 3u);

    // A reader that needs a second file asks for it before each import
    // (here a DTD the file does not follow); cancelling the second request
    // ends the loop after the first file.
    desktop.lines.clear();
    // The lines of the first run were cleared just before, otherwise its three Reading lines would
    // be counted again below.
    ui.answerOnce(kXmlImportDialog, [](plat::DialogDriver& d) {
        d.selectText(kXmlImportCfg, "Paired");
        d.press(kXmlImportOk);
    });
    // The three queued answers serve one call: the files to import, then the DTD asked for on
    // behalf of a.xml, then the cancel when b.xml asks for its own. So one file is read and the
    // command returns E_FAIL.
    chooseFiles(ui, files);
    chooseFiles(ui, {pair});
    cancelFileDialog(ui);
    EXPECT_EQ(vyxxmlcmd_cmdXMLImport(nullptr, nullptr, nullptr, parent.handle(), lib.get()), E_FAIL);
    EXPECT_EQ(linesWith(desktop.lines, "Reading ").size(), 1u);
    EXPECT_EQ(linesWith(desktop.lines, files[0].string() + " is not valid").size(), 1u) << "checked against the second file";

    // Cancelled dialog, cancelled file choice, unknown configuration, no library.
    desktop.lines.clear();
    ui.answerOnce(kXmlImportDialog, [](plat::DialogDriver& d) { d.press(plat::IDCANCEL); });
    EXPECT_EQ(runImport(lib.get()), E_FAIL);
    ui.answerOnce(kXmlImportDialog, [](plat::DialogDriver& d) {
        d.selectText(kXmlImportCfg, "Plain");
        d.press(kXmlImportOk);
    });
    cancelFileDialog(ui);
    // Cancelling the file choice counts as success, unlike cancelling the settings dialog above,
    // which gives E_FAIL.
    EXPECT_EQ(runImport(lib.get()), S_OK) << "no file chosen";
    // OK is pressed with no settings selected. The file dialog still opens, so it needs an answer
    // as well; the import fails only after that.
    ui.answerOnce(kXmlImportDialog, [](plat::DialogDriver& d) { d.press(kXmlImportOk); });
    chooseFiles(ui, {files[0]});
    EXPECT_EQ(runImport(lib.get()), E_FAIL) << "no configuration of that name";
    EXPECT_EQ(runImport(nullptr), E_FAIL);
    // None of the four calls got as far as reading a file.
    EXPECT_TRUE(linesWith(desktop.lines, "Reading ").empty());
}

// Imports a document that points outside itself in three ways: an external DTD, an entity naming a
// local file and an entity naming a network address. Each local file holds a marker word, which
// could show up in the status lines only if the parser had loaded that file.
TEST(XmlCommands, ImportedXmlLoadsNothingFromOutside)
{
    qantest::UiScript ui;
    answerErrors(ui);
    StatusShown shown;
    StatusBar desktop(ui);
    Parent parent;
    storeReaderSettings({{"Plain", 1}});   // checked against its own DTD
    auto lib = libraryRecord(true);
    const fs::path folder = qantest::freshFolder("entities");
    const fs::path secret = folder / "secret.txt";
    writeFile(secret, "TOP-SECRET");
    const fs::path dtd = folder / "outside.dtd";
    writeFile(dtd, "<!ENTITY fromDtd \"DTD-LOADED\">");
    const fs::path hostile = folder / "hostile.xml";
    // The root element refers to all three entities, so a parser that expanded them would put
    // their content into the document's text.
    writeFile(hostile, "<?xml version=\"1.0\"?>\n"
                       "<!DOCTYPE order SYSTEM \"" + dtd.string() + "\" [\n"
                       "  <!ENTITY outside SYSTEM \"" + secret.string() + "\">\n"
                       "  <!ENTITY remote SYSTEM \"http://192.0.2.1/x\">\n"
                       "]>\n<order>[&outside;][&remote;][&fromDtd;]</order>");
    ui.answerOnce(kXmlImportDialog, [](plat::DialogDriver& d) {
        d.selectText(kXmlImportCfg, "Plain");
        d.press(kXmlImportOk);
    });
    chooseFiles(ui, {hostile});
    // Its own DTD declares no element: the document is read but not valid.
    EXPECT_EQ(vyxxmlcmd_cmdXMLImport(nullptr, nullptr, nullptr, parent.handle(), lib.get()), E_FAIL);
    // These two lines prove that the document really was parsed and checked; without them the
    // search for the markers below would pass even if nothing had been read.
    EXPECT_EQ(linesWith(desktop.lines, "Reading " + hostile.string()).size(), 1u);
    EXPECT_EQ(linesWith(desktop.lines, hostile.string() + " is not valid").size(), 1u);
    for (const std::string& line : desktop.lines) {
        EXPECT_EQ(line.find("TOP-SECRET"), std::string::npos) << line;
        EXPECT_EQ(line.find("DTD-LOADED"), std::string::npos) << line;
    }
}

// Takes the export dialog through its refusals before a complete answer, then checks that the
// folder is kept for next time although the export itself fails.
TEST(XmlCommands, ExportAsksForAFileAndAConfigurationAndRemembersTheFolder)
{
    qantest::UiScript ui;
    answerErrors(ui);
    StatusShown shown;
    StatusBar desktop(ui);
    Parent parent;
    storeCfgs(vyxDmObjTypeXMLExportCfg, {{"Orders", 0}});
    Object library(vyxDmObjTypeLibCfg, "Library Configuration");
    library.store();
    auto lib = libraryRecord(true);
    const fs::path first = qantest::freshFolder("export-first");
    const fs::path chosen = qantest::freshFolder("export-chosen");
    std::string remembered = first.string() + "/";
    // Despite its name this call stores the folder when the last argument is 0; with 1, as further
    // down, it reads it back into the buffer. The 69 is the command the folder is kept for.
    vyxutilcmd_inifileGetLastDirectoryByCmdId(remembered.data(), 69, 0);
    DocList selection({docId("X1"), docId("X2")});

    ui.answerOnce(kXmlExportDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.text(kXmlExportFolder), first.string()) << "the remembered folder without its separator";
        // With an entry missing, OK shows a message and leaves the dialog open, which is why the
        // same answer can go on typing and press OK again.
        d.press(kXmlExportOk);   // no file name
        d.type(kXmlExportFile, "order.xml");
        d.press(kXmlExportOk);   // no configuration
        d.press(kXmlExportBrowse);   // the folder picker is cancelled
        EXPECT_EQ(d.text(kXmlExportFolder), first.string());
        d.type(kXmlExportFolder, chosen.string());
        d.selectText(kXmlExportCfg, "Orders");
        d.press(kXmlExportOk);
    });
    // Queued after the export dialog's answer but used in the middle of it, when Browse is
    // pressed. Answers are matched by dialog template, so it only has to be queued before the
    // command starts.
    ui.answerOnce(plat::kFolderBrowserTemplate, [](plat::DialogDriver& d) { d.press(plat::IDCANCEL); });
    // The export plug-in reads the chosen settings; this library has no
    // items to write, so nothing is written and the export fails.
    EXPECT_EQ(vyxxmlcmd_cmdXMLExport(nullptr, &selection.list, nullptr, parent.handle(), lib.get()), E_FAIL);
    // Turns the box texts back into their resource numbers. An unexpected text becomes 0, so the
    // comparison fails for an extra box, a missing one or a wrong order.
    std::vector<UINT> texts;
    for (const auto& box : ui.messageBoxes())
        texts.push_back(box.text == rscText(kNoOutputFileText) ? kNoOutputFileText
                        : box.text == rscText(kNoExportCfgText) ? kNoExportCfgText
                                                                : 0);
    EXPECT_EQ(texts, (std::vector<UINT>{kNoOutputFileText, kNoExportCfgText}));
    EXPECT_EQ(linesWith(desktop.lines, "Reading the XML export settings Orders").size(), 1u);
    EXPECT_FALSE(fs::exists(chosen / "order.xml"));
    char folder[kPathSize] = {};
    vyxutilcmd_inifileGetLastDirectoryByCmdId(folder, 69, 1);
    // The folder typed in the dialog has replaced the remembered one, and it comes back without a
    // trailing separator.
    EXPECT_EQ(std::string(folder), chosen.string());

    desktop.lines.clear();
    ui.answerOnce(kXmlExportDialog, [](plat::DialogDriver& d) { d.press(plat::IDCANCEL); });
    EXPECT_EQ(vyxxmlcmd_cmdXMLExport(nullptr, &selection.list, nullptr, {}, lib.get()), E_FAIL);
    EXPECT_EQ(vyxxmlcmd_cmdXMLExport(nullptr, nullptr, nullptr, {}, lib.get()), E_FAIL) << "nothing selected";
    // Neither the cancelled dialog nor the missing selection got as far as the plug-in, which
    // would have reported its progress.
    EXPECT_TRUE(desktop.lines.empty());
}

// An output file named like a file the folder holds is written over only
// when the person says so: No keeps the dialog open with the file as it was.
TEST(XmlCommands, ExportOverAFileThatIsThereAsksFirst)
{
    qantest::UiScript ui;
    answerErrors(ui);
    StatusShown shown;
    StatusBar desktop(ui);
    Parent parent;
    storeCfgs(vyxDmObjTypeXMLExportCfg, {{"Orders", 0}});
    Object library(vyxDmObjTypeLibCfg, "Library Configuration");
    library.store();
    auto lib = libraryRecord(true);
    const fs::path folder = qantest::freshFolder("export-over");
    std::ofstream(folder / "order.xml") << "the user's own";
    DocList selection({docId("X1")});
    // No comes first and Yes second, on the same file. Both rounds expect the old content, so the
    // first must not have changed it either.
    for (const int answer : {plat::IDNO, plat::IDYES}) {
        desktop.lines.clear();
        std::vector<std::string> asked;
        ui.answerMessageBoxOnce([&](const plat::SeenMessageBox& box) {
            asked.push_back(box.text);
            return answer;
        });
        bool stayedOpen = false;
        ui.answerOnce(kXmlExportDialog, [&](plat::DialogDriver& d) {
            d.type(kXmlExportFile, "order.xml");
            d.type(kXmlExportFolder, folder.string());
            d.selectText(kXmlExportCfg, "Orders");
            d.press(kXmlExportOk);
            // Whether the dialog has ended is looked at right after OK, because the question is
            // asked and answered inside that press. After No the dialog is still open and must be
            // cancelled, or its modal loop would not return.
            stayedOpen = !d.as<plat::Dialog>()->isEnded();
            if (stayedOpen)
                d.press(plat::IDCANCEL);
        });
        // Both rounds fail, for different reasons: after No the dialog is cancelled, after Yes the
        // plug-in finds no items to export. The status lines checked below tell the two apart.
        EXPECT_EQ(vyxxmlcmd_cmdXMLExport(nullptr, &selection.list, nullptr, parent.handle(), lib.get()), E_FAIL) << answer;
        ASSERT_EQ(asked.size(), 1u) << answer;
        // The question has to name the full path, so that the person knows which file is at stake.
        EXPECT_NE(asked[0].find((folder / "order.xml").string()), std::string::npos) << asked[0];
        EXPECT_EQ(stayedOpen, answer == plat::IDNO);
        EXPECT_EQ(linesWith(desktop.lines, "Reading the XML export settings Orders").size(), answer == plat::IDYES ? 1u : 0u)
            << answer << ": the export runs only once the person agreed";
        std::ifstream in(folder / "order.xml");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's own") << "this library writes nothing";
    }
}

// Follows a transform from its dialog to the plug-in, then tries a style sheet from another
// library. The same script serves both halves, so the second counts message boxes from where the
// first left off.
TEST(XmlCommands, TransformHandsTheSourceStyleSheetAndANewPageToThePlugin)
{
    qantest::UiScript ui;
    answerErrors(ui);
    StatusShown shown;
    StatusBar desktop(ui);
    Parent parent;
    storeCfgs(vyxDmObjTypeXMLExportCfg, {{"Orders", 0}});
    // A client configuration without copy settings: the user picks the folder.
    Object client(vyxDmObjTypeClientCfg, "Default Template");
    std::strcpy(client.as<ClientCfg>()->mainTool.achName, "Main");
    client.store();
    auto lib = libraryRecord(true);
    const fs::path sheets = qantest::freshFolder("sheets");
    const fs::path sheet = sheets / "page.xsl";
    writeFile(sheet, "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'/>");
    const fs::path output = qantest::freshFolder("pages");
    DocList selection({docId("X7")});
    CommandRecord record(vyxLibTypeHoldfastMgr, 71);

    // Without a copy folder in the client configuration the user picks one.
    ui.answerOnce(kXmlTransformDialog, [&](plat::DialogDriver& d) {
        // The box starts checked, so pressing it once clears it.
        EXPECT_EQ(d.checked(kXmlTransformOpenResult), 1);
        d.press(kXmlTransformOpenResult);   // no browser in the tests
        d.press(kXmlTransformOk);   // no style sheet
        d.type(kXmlTransformStyleSheet, sheet.string());
        d.press(kXmlTransformOk);   // no configuration
        d.selectText(kXmlTransformCfg, "Orders");
        d.press(kXmlTransformOk);
    });
    pickFolder(ui, output);
    // The plug-in exports the selected document with the chosen settings
    // first: this library has no items, so the transform fails there.
    EXPECT_EQ(vyxxmlcmd_cmdXMLTransform(nullptr, &selection.list, record.get(), parent.handle(), lib.get()), E_FAIL);
    EXPECT_EQ(linesWith(desktop.lines, "Making the source XML").size(), 1u);
    // Only the presence of the line counts here, not how often the settings are read.
    EXPECT_FALSE(linesWith(desktop.lines, "Reading the XML export settings Orders").empty());
    const auto folders = linesWith(desktop.lines, "Working folder ");
    ASSERT_EQ(folders.size(), 1u);
    bool madeInside = false;
    // The chosen folder was created empty, so a directory found in it was made by this transform.
    for (const auto& entry : fs::directory_iterator(output))
        madeInside = madeInside || entry.is_directory();
    EXPECT_TRUE(madeInside) << "a new folder inside the chosen one for the page";

    // Another library's style sheet is refused.
    auto other = libraryRecord(true);
    // Renaming the session makes this record a different library from the one the desktop reports,
    // which is a copy of lib. A style sheet selected there therefore belongs to a library other
    // than the one the dialog works for.
    vyxutil_utlSafeStrcpy(other->session.hdr.achName, sizeof other->session.hdr.achName, "Other");
    desktop.selected.assign({docId("XSL1")});
    vyxdmobj_ClientLibCopy(&desktop.library, lib.get());
    // The two incomplete OK presses above may have left boxes in the list already, so only the
    // increase is checked.
    const std::size_t boxesBefore = ui.messageBoxes().size();
    ui.answerOnce(kXmlTransformDialog, [&](plat::DialogDriver& d) {
        d.press(kXmlTransformSelect);
        EXPECT_EQ(d.text(kXmlTransformStyleSheet), "") << "the refused choice changes nothing";
        d.press(plat::IDCANCEL);
    });
    EXPECT_EQ(vyxxmlcmd_cmdXMLTransform(nullptr, &selection.list, record.get(), {}, other.get()), E_FAIL);
    ASSERT_EQ(ui.messageBoxes().size(), boxesBefore + 1);
    // The message is built with the name Other, the library the dialog was opened for.
    EXPECT_EQ(ui.messageBoxes().back().text, rscText(kOtherLibraryText, {"Other"}));
}

// Checks the message format and the life of the status window: setup opens it, messages go into
// its history, kill closes it. In the pattern %1 is a string and %2!d! a decimal number, so
// "a.xml" and 12 give "a.xml read with 12 rows".
TEST(XmlCommands, StatusLinesAreFormattedMessageStyle)
{
    qantest::UiScript ui;
    plat::Window parent;
    parent.create();
    vyxxml_xmlSetupDisplayDialog(parent.handle(), 13005);
    vyxxmlcmd_xmlStatusMsg(parent.handle(), "%1 read with %2!d! rows", "a.xml", 12);
    const HWND status = ui.liveWindow(VYXDMMSG_IDD_STATUS);
    ASSERT_TRUE(status);
    // The text resource given at setup stays as the heading while messages go to the history
    // lines.
    EXPECT_EQ(ui.driver(status)->text(VYXDMMSG_IDC_STATUS_TEXT), "XML Import");
    EXPECT_EQ(ui.driver(status)->text(VYXDMMSG_IDC_STATUS_HISTORY3), "a.xml read with 12 rows");
    vyxxml_xmlKillDisplayDialog(parent.handle());
    EXPECT_FALSE(ui.liveWindow(VYXDMMSG_IDD_STATUS));
}

TEST(XmlCommandsOnScreen, TheThreeDialogsLayOutTheirControls)
{
    // The second name is long on purpose, to show how the combo boxes of the export and transform
    // dialogs cope with it.
    storeCfgs(vyxDmObjTypeXMLExportCfg, {{"Orders", 0}, {"Invoices with a long configuration name", 0}});
    auto lib = libraryRecord(true);
    XmlImportDialog import(lib.get());
    clcmdtest::renderAndCheck(import, "xml-import.png");
    XmlExportDialog exportDialog(lib.get());
    // Set before rendering, so that the folder field is drawn with text in it.
    exportDialog.folder = "/home/user/exports";
    clcmdtest::renderAndCheck(exportDialog, "xml-export.png");
    XmlTransformDialog transform(lib.get());
    clcmdtest::renderAndCheck(transform, "xml-transform.png");
    plat::setWindowView(nullptr);
}
