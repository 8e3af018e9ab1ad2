// Document numbering: the number dialog set from the class's number
// configuration in the client cache, and the list of numbered documents with
// its export (checked against Python's csv module) and clipboard copy.

#include "client/commands/numbercmd.h"
#include "client/commands/tests/clcmdtest.h"
#include "client/commands/tests/onscreen.h"

#include "platform/folderbrowser.h"
#include "platform/gui/qtview.h"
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

// Writes the program to a script in a fresh folder and returns what it prints. The arguments go
// through the shell in single quotes, which keeps tabs, semicolons and double quotes intact, but
// an argument must not contain a single quote itself.
std::string runPython(const std::string& program, const std::vector<std::string>& args)
{
    const fs::path script = qantest::freshFolder("numpy") / "check.py";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python starts.
    std::ofstream(script) << program;
    std::string command = "python3 '" + script.string() + "'";
    for (const std::string& a : args)
        command += " '" + a + "'";
    return commandOutput(command);
}

// Binary mode hands back line ends exactly as written, which the comparisons below depend on.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

DocId numbered(const std::string& item, const std::string& fileName)
{
    DocId id = docId(item);
    vyxutil_utlSafeStrcpy(id.achFileName, sizeof id.achFileName, fileName.c_str());
    return id;
}

// A class that numbers its documents with a number configuration.
void storeNumberedClass(const std::string& cls, const std::string& cfgName, DWORD flags, DWORD maximum)
{
    Object classCfg(vyxDmObjTypeClassCfg, cls);
    // Bit 10 of this word marks the class as one that numbers its documents. The class "Plain"
    // below is stored without it and is not offered.
    classCfg.setWord(2428, 1u << 10);
    // The text at 2692 names the number configuration, so it must equal the name that
    // configuration is stored under.
    classCfg.setText(2692, 65, cfgName);
    classCfg.setText(2757, 65, "DocNumber");
    classCfg.store();
    Object numberCfg(vyxDmObjTypeDocNumberCfg, cfgName);
    numberCfg.setWord(kNumCfgFlags, flags);
    numberCfg.setWord(kNumCfgMaximum, maximum);
    DocId source = numbered("SRC-1", "template.dwg");
    // The source document is embedded in the configuration as a whole DocId structure, so the
    // bytes are copied as they lie in memory.
    std::memcpy(reinterpret_cast<BYTE*>(numberCfg.object) + kNumCfgSource, &source, sizeof source);
    numberCfg.store();
}

// The names of the classes the client cache lists.
void storeClassNames(std::initializer_list<const char*> classes)
{
    utlVyxList names{};
    for (const char* c : classes) {
        const PartialObject p = partial(vyxDmObjTypeClassCfg, c);
        vyxdmobj_PartialObjectListAddObject(&names, &p);
    }
    EXPECT_EQ(vyxcache_serverWriteObjectNamesList(nullptr, &names, kLibrary, vyxDmObjTypeClassCfg, &kNeverCheck, 0),
              S_OK);
    // Freed once the cache has been written; the list is not needed after that.
    vyxdmobj_PartialObjectListFree(&names);
}

} // namespace

// Checks the export in two directions: Python's reader must get the names back from our text, and
// our text must equal what Python's writer produces. A separator of several characters is compared
// with a fixed string instead.
TEST(NumberList, ExportQuotesFieldsAsPythonsCsvReadsThem)
{
    // Each name but the first holds a character that could upset a reader, and the whole set runs
    // with each separator. A comma therefore also occurs where it is ordinary text.
    const std::vector<std::string> names = {"plain",        "with,comma",  "say \"hi\"",
                                            "two\nlines",   "semi;colon",  "tab\there",
                                            "http://h/a?b=1&c=2#x", "carriage\rreturn"};
    // Python reads every name back whole, in its own row, for each separator.
    const std::string reader =
        "import csv, sys, json\n"
        "rows = list(csv.reader(open(sys.argv[1], newline=''), delimiter=sys.argv[2]))\n"
        "print(json.dumps(rows))\n";
    for (const std::string separator : {",", ";", "\t"}) {
        const fs::path file = qantest::freshFolder("numcsv") / "list.txt";
        // Binary, so that the carriage return and line feed inside names reach the file unchanged.
        // The stream closes with the statement, before Python opens the file.
        std::ofstream(file, std::ios::binary) << numberListText(names, separator);
        // Builds by hand the JSON that Python prints, in the spacing json.dumps uses. The first
        // row becomes ["1", "plain"].
        std::string expected = "[";
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::string name;
            // Escapes just the characters these names contain. A name with a backslash or a letter
            // outside ASCII would need more cases here, as json.dumps escapes those too.
            for (char c : names[i]) {
                if (c == '\n') name += "\\n";
                else if (c == '\r') name += "\\r";
                else if (c == '\t') name += "\\t";
                else if (c == '"') name += "\\\"";
                else name += c;
            }
            // Rows count from 1, and the number stands in quotes because a CSV reader returns each
            // field as text.
            expected += (i ? ", " : "") + std::string("[\"") + std::to_string(i + 1) + "\", \"" + name + "\"]";
        }
        // The line feed comes from Python's print.
        expected += "]\n";
        EXPECT_EQ(runPython(reader, {file.string(), separator}), expected) << "separator " << separator;
    }

    // What Python's writer makes of names with the separator or a quote, we make too.
    const std::string writer =
        "import csv, sys\n"
        "w = csv.writer(sys.stdout, delimiter=',', lineterminator='\\n')\n"
        "for i, n in enumerate(sys.argv[1:], 1): w.writerow([i, n])\n";
    // A name that is a single quote is the tightest case: it is doubled and then enclosed, so row
    // 4 reads 4,"""". Names with line breaks are left to the reader check above.
    const std::vector<std::string> simple = {"a,b", "say \"hi\"", "plain", "\"", ","};
    EXPECT_EQ(numberListText(simple, ","), runPython(writer, simple));

    // A separator of several characters quotes the fields that hold it.
    EXPECT_EQ(numberListText({"x::y", "z"}, "::"), "1::\"x::y\"\n2::z\n");
}

// A comma gives .csv and the other separators tried give .rep, but just where the path has no
// extension yet. An empty path stays empty and does not become a bare extension.
TEST(NumberList, FileNamesGetTheExtensionOfTheSeparator)
{
    const struct {
        const char* path;
        const char* separator;
        const char* result;
    } cases[] = {
        {"/tmp/numbers", ",", "/tmp/numbers.csv"},
        {"/tmp/numbers", ";", "/tmp/numbers.rep"},
        {"/tmp/numbers", "\t", "/tmp/numbers.rep"},
        {"/tmp/numbers.txt", ";", "/tmp/numbers.txt"},
        {"", ",", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numberListPath(c.path, c.separator), c.result) << c.path << " " << c.separator;
    EXPECT_EQ(nameWithoutExtension(numbered("N1", "A-100.dwg")), "A-100");
    EXPECT_EQ(nameWithoutExtension(numbered("N1", "A-100")), "A-100");
}

// One dialog session with four exports: to the clipboard, to a new file, to the same file with the
// replacement refused, and to a folder that does not exist. The answers are scripted beforehand
// because doModal returns only when the dialog is closed.
TEST(NumberList, ExportsToAFileAndCopiesToTheClipboard)
{
    qantest::UiScript ui;
    auto lib = libraryRecord(true);
    // The second name holds both a quote and a comma, so it is quoted in the output whatever the
    // separator.
    DocList returned({numbered("N1", "A-100.dwg"), numbered("N2", "B \"draft\", v2.dwg")});
    const fs::path folder = qantest::freshFolder("numexport");

    // The list shows the rows; the file controls wait for the file choice.
    ui.answerOnce(kNumberListDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(kNumberList), (std::vector<std::string>{"1", "2"}));
        // The name column shows the file name without its extension.
        EXPECT_EQ(d.control(kNumberList)->itemText(1, 1), "B \"draft\", v2");
        EXPECT_EQ(d.checked(kNumberListCopy), 1);
        // The path is disabled while the clipboard is chosen, which is the state the dialog opens
        // in.
        EXPECT_FALSE(d.enabled(kNumberListPath));
        EXPECT_EQ(d.text(kNumberListSeparator), ",");

        // Clipboard: tab separated, nothing left in a temporary file.
        d.press(kNumberListExport);
        // A path without extension and ';': a ".rep" file.
        d.press(kNumberListToFile);
        EXPECT_TRUE(d.enabled(kNumberListPath));
        d.type(kNumberListPath, (folder / "numbers").string());
        d.type(kNumberListSeparator, ";");
        d.press(kNumberListExport);
        // The dialog writes the completed path back into the field. The next export therefore
        // meets the same file again, and its .rep is kept although the separator changes.
        EXPECT_EQ(d.text(kNumberListPath), (folder / "numbers.rep").string());
        // The same file again: the user refuses to replace it.
        d.type(kNumberListSeparator, "|");
        d.press(kNumberListExport);
        // A folder that does not exist: the user picks one, the typed name stays.
        d.type(kNumberListPath, (folder / "missing" / "out").string());
        d.type(kNumberListSeparator, ",");
        d.press(kNumberListExport);
        // The chosen folder replaces the missing one, "out" is kept from the typed path, and the
        // comma adds .csv.
        EXPECT_EQ(d.text(kNumberListPath), (folder / "out.csv").string());
        d.press(plat::IDCANCEL);
    });
    // The answers are used up in this order. The clipboard export asks nothing, so the first
    // belongs to numbers.rep, the second to the refused replacement and the third to out.csv.
    ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDNO; });   // open it? no
    ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDNO; });   // replace? no
    ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDNO; });   // open it? no
    ui.answer(plat::kFolderBrowserTemplate, [&](plat::DialogDriver& d) {
        EXPECT_TRUE(d.as<plat::FolderBrowser>()->selectFolder(folder.string()));
        d.press(plat::IDOK);
    });
    NumberListDialog dialog(&returned.list, lib.get());
    dialog.doModal();

    // Tabs separate the fields although the dialog's separator field showed a comma at that
    // moment.
    EXPECT_EQ(ui.clipboard().value_or(""), "1\tA-100\n2\t\"B \"\"draft\"\", v2\"\n")
        << "a quote puts the name in quotes";
    // Semicolons, not the bar of the third export: the refusal left the file as it was.
    EXPECT_EQ(readFile(folder / "numbers.rep"), "1;A-100\n2;\"B \"\"draft\"\", v2\"\n");
    EXPECT_EQ(readFile(folder / "out.csv"), "1,A-100\n2,\"B \"\"draft\"\", v2\"\n");
    // Picking another folder does not create the missing one on the way.
    EXPECT_FALSE(fs::exists(folder / "missing"));
    const auto boxes = ui.messageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    // The second box is the replace question, and it has to name the file at stake.
    EXPECT_NE(boxes[1].text.find("numbers.rep"), std::string::npos) << boxes[1].text;
}

TEST(DocNumberCommand, TheDialogStartsFromTheNumberConfiguration)
{
    qantest::UiScript ui;
    auto lib = libraryRecord(true);
    // several, may choose a source, based on (may change), keep names on (may change), folders fixed off
    storeNumberedClass("Pump", "PumpNumbers", 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20, 25);
    // With no flags and maximum 0 this class shows the other end: its options are off and its
    // count is fixed at 1.
    storeNumberedClass("Valve", "ValveNumbers", 0x0, 0);
    Object plain(vyxDmObjTypeClassCfg, "Plain");   // numbers nothing
    plain.store();
    Object orphan(vyxDmObjTypeClassCfg, "Orphan");   // names a configuration that is not there
    orphan.setWord(2428, 1u << 10);
    orphan.setText(2692, 65, "Missing");
    orphan.store();
    // Listed out of order and with three names that must not be offered: Plain does not number,
    // the configuration of Orphan is missing, and Gone is not stored as a class at all.
    storeClassNames({"Valve", "Plain", "Orphan", "Gone", "Pump"});

    CommandRecord cmd(vyxLibTypeHoldfastMgr, 55);
    // Without a library the command fails; with one but without the interactive flag it succeeds
    // and shows nothing.
    EXPECT_EQ(vyxdocnumcmd_cmdDocNumber(cmd.get(), {}, nullptr), E_FAIL);
    EXPECT_EQ(vyxdocnumcmd_cmdDocNumber(cmd.get(), {}, lib.get()), S_OK);
    EXPECT_TRUE(ui.windows().empty()) << "not interactive: nothing shown";

    // The same record again, now interactive, so the next call opens the dialog.
    setCmdFlags(cmd.get(), flag::kInteractive);
    ui.answerOnce(kDocNumberDialog, [&](plat::DialogDriver& d) {
        const auto classes = d.items(kDocNumberClass);
        // Of the five listed names two remain, in alphabetical order and not in the order of the
        // cache.
        EXPECT_EQ(classes, (std::vector<std::string>{"Pump", "Valve"}));
        d.selectText(kDocNumberClass, "Pump");
        EXPECT_EQ(d.text(kDocNumberCfgName), "PumpNumbers");
        EXPECT_EQ(d.text(kDocNumberCount), "1");
        EXPECT_TRUE(d.enabled(kDocNumberCount));
        // The upper end of the spin range is the maximum from the class's configuration.
        EXPECT_EQ(d.control(kDocNumberSpin)->rangeHigh(), 25);
        EXPECT_EQ(d.checked(kDocNumberBased), 1);
        EXPECT_TRUE(d.enabled(kDocNumberBased));
        EXPECT_EQ(d.checked(kDocNumberKeepNames), 1);
        EXPECT_TRUE(d.enabled(kDocNumberKeepNames));
        EXPECT_FALSE(d.enabled(kDocNumberFolders));
        EXPECT_FALSE(d.enabled(kDocNumberCheckout));
        EXPECT_EQ(d.text(kDocNumberSource), "template.dwg [SRC-1]");
        EXPECT_TRUE(d.enabled(kDocNumberChoose));
        d.stepSpin(kDocNumberSpin, 3);
        EXPECT_EQ(d.text(kDocNumberCount), "4");
        // From 4 a step of 100 would give 104; the maximum of 25 stops it.
        d.stepSpin(kDocNumberSpin, 100);
        EXPECT_EQ(d.text(kDocNumberCount), "25") << "kept within the range";
        // Unchecking the source option disables its sub-options.
        d.press(kDocNumberBased);
        EXPECT_FALSE(d.enabled(kDocNumberKeepNames));

        // Maximum 0 and no "several": the count stays 1 and is disabled.
        d.selectText(kDocNumberClass, "Valve");
        EXPECT_EQ(d.text(kDocNumberCount), "1");
        EXPECT_FALSE(d.enabled(kDocNumberCount));
        EXPECT_FALSE(d.enabled(kDocNumberSpin));
        EXPECT_FALSE(d.enabled(kDocNumberBased));
        EXPECT_EQ(d.checked(kDocNumberBased), 0);
        EXPECT_FALSE(d.enabled(kDocNumberChoose));
        d.press(plat::IDCANCEL);
    });
    EXPECT_EQ(vyxdocnumcmd_cmdDocNumber(cmd.get(), {}, lib.get()), S_OK);
    // Shows that the dialog really opened. The checks in the scripted answer would otherwise be
    // skipped without any failure.
    EXPECT_EQ(ui.lastWindow(kDocNumberDialog).templateId, kDocNumberDialog);
}

// Follows the command from the number dialog through the run to the list of results. The library
// has no driver, so the list that opens at the end is empty.
TEST(DocNumberCommand, RunsThroughTheProcessorAndListsWhatCameBack)
{
    qantest::UiScript ui;
    answerErrors(ui);
    auto lib = libraryRecord(true);
    // With flag 0x1 and a maximum of 5 the count can be raised from 1 to 2 below.
    storeNumberedClass("Pump", "PumpNumbers", 0x1, 5);
    storeClassNames({"Pump"});
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 55);
    setCmdFlags(cmd.get(), flag::kInteractive);
    // Records that the second dialog appeared; its absence would otherwise pass unnoticed.
    bool listed = false;
    ui.answerOnce(kDocNumberDialog, [&](plat::DialogDriver& d) {
        d.stepSpin(kDocNumberSpin, 1);
        d.press(kDocNumberRun);   // a library without a driver numbers nothing
        EXPECT_TRUE(static_cast<plat::Dialog&>(d.window()).isEnded()) << "the dialog closes after the run";
    });
    ui.answerOnce(kNumberListDialog, [&](plat::DialogDriver& d) {
        listed = true;
        // The list opens even when no document came back.
        EXPECT_TRUE(d.items(kNumberList).empty());
        d.press(plat::IDCANCEL);
    });
    EXPECT_EQ(vyxdocnumcmd_cmdDocNumber(cmd.get(), {}, lib.get()), S_OK);
    EXPECT_TRUE(listed);
    ui.takeFailures();
}

// ---- What people see --------------------------------------------------------------------------


TEST(DocNumberDialogsOnScreen, BothDialogsLayOutTheirControls)
{
    auto lib = libraryRecord(true);
    // 0x3FF sets the ten lowest flag bits together, so the dialog is drawn with these options
    // switched on.
    storeNumberedClass("Pump", "PumpNumbers", 0x3FF, 25);
    storeClassNames({"Pump"});
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 55);
    {
        // Built directly, without running the command. The inner block ends this dialog before the
        // list dialog is created.
        DocNumberDialog dialog(cmd.get(), lib.get());
        renderAndCheck(dialog, "doc-number.png");
    }
    // Two rows, so that the list is drawn with contents and not just its frame.
    DocList returned({numbered("N1", "A-100.dwg"), numbered("N2", "A-101.dwg")});
    NumberListDialog list(&returned.list, lib.get());
    renderAndCheck(list, "number-list.png");
}
