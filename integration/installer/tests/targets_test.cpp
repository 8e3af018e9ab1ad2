// integration/installer/tests/targets_test.cpp — the installer on fixture
// roots: each application found as the registry store names it, the
// registrations recorded and done in process, the groupware client's and
// the raster viewer's files changed and given back.

#include "integration/installer/cmdline.h"
#include "integration/installer/installer.h"
#include "integration/installer/tests/crudini.h"

#include "platform/association.h"
#include "platform/com.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"
#include "tests/support/windows_module.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace targetstest {

namespace fs = std::filesystem;
using integ::Installer;

// The suite's modules a root's suite folder holds, and its other files.
const char* const kSuiteModules[] = {"libQanAddin.so", "libQanExcl9.so",  "libQanWord9.so",  "libQanPpnt9.so",
                                     "libQanOutl9.so", "libQanKestoX.so", "libQanKestoI.so", "libQanKAddIn.so",
                                     "libQanMyrIO.so", "libQanAv15.so"};
// Root writes these as one-byte placeholders, since the tests only look at whether they are there.
// The modules above must be the built ones, because registering them loads them into this process.
const char* const kSuiteFiles[] = {"QanAc2K.arx", "QanUstn.ma", "QanAddin.oxt"};

// Takes the place of the string table given to the Installer: each id comes back as "#" and its
// number, so 15141 reads "#15141". A test can then tell which string was chosen without depending
// on its wording.
std::string text(UINT id) { return "#" + std::to_string(id); }

// Creates the folders on the way and replaces what the file held. Binary mode keeps the "\r\n" of
// the settings files as written, and the stream closes at the end of its statement, so the content
// is on disk on return.
void put(const fs::path& file, const std::string& content = "x")
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

std::string read(const fs::path& file) { return qantest::fileContent(file); }

// A null name writes the key's default value, which is where class ids, server commands and App
// Paths entries lie. A failed ASSERT leaves only this helper: the calling test is marked failed
// but goes on.
void setText(plat::RegistryKey hive, const std::string& key, const char* name, const std::string& value)
{
    ASSERT_EQ(plat::regWriteText(hive, key.c_str(), name, value), 0u) << key;
}

// A root with the suite's folder in it (the program's folder, placed under
// the root) holding the suite's files.
struct Root {
    // Builds the root in the order the steps need: the folder, the layout worked out from it, then
    // the suite folder and its files. A test that wants a suite file absent removes it afterwards
    // and before fill().
    explicit Root(const std::string& name)
    {
        // The tests compare whole path strings with the installer's, so links in the temporary
        // folder's path are resolved first.
        path = fs::canonical(qantest::freshFolder(name));
        // layout.suite ends with a separator: the tests, like the installer, put a file name
        // straight after it.
        layout = *integ::layoutFor(path.string(), plat::moduleFolder());
        suite = layout.suite;
        fs::create_directories(suite);
        for (const char* module : kSuiteModules) {
            std::error_code linked;
            // A hard link spares copying each module for each root. It cannot cross file systems,
            // so on an error the module is copied instead. A linked file shares its content with
            // the built module: a test may remove it here, but writing into it would change the
            // build's own file.
            fs::create_hard_link(fs::path(plat::moduleFolder()) / module, suite / module, linked);
            if (linked)
                fs::copy_file(fs::path(plat::moduleFolder()) / module, suite / module);
        }
        for (const char* file : kSuiteFiles)
            put(suite / file);
    }
    // The same folder as layout.suite, held as a path for joining names with "/".
    fs::path path, suite;
    integ::Layout layout;
};

// The registry's programs of the applications, by ProgID or by App Paths.
void registerProgram(const char* progId, const char* clsid, const std::string& command, const char* key = "LocalServer32")
{
    // Writes both steps of the lookup: the ProgID's CLSID key holds the class id, and the server
    // key under that class id holds the command line. The key parameter lets a test use the older
    // LocalServer in place of LocalServer32.
    setText(plat::HKEY_CLASSES_ROOT, std::string(progId) + "\\CLSID", nullptr, clsid);
    setText(plat::HKEY_CLASSES_ROOT, std::string("CLSID\\") + clsid + "\\" + key, nullptr, command);
}
void registerAppPath(const char* exe, const std::string& path)
{
    setText(plat::HKEY_LOCAL_MACHINE, std::string(plat::kAppPathsKey) + "\\" + exe, nullptr, path);
}
// Deletes the key with everything below it. For a ProgID this leaves the CLSID entry from
// registerProgram behind, but no ProgID leads there any more, and each test uses class ids of its
// own. The registry store does not lie under the root and outlives it, so tests must take back the
// programs they name.
void forget(plat::RegistryKey hive, const std::string& key) { plat::regDeleteTree(hive, key.c_str()); }

// Sets up one target for each way a program can be registered and each place an integration leaves
// its mark, then checks the whole row that fill() makes of it. None of the registered programs is
// created on the root: a registered path counts as found without its file.
TEST(InstallerDetection, EachTargetIsFoundUnderTheRootAsTheRegistryNamesIt)
{
    Root root("detect");
    // An unquoted command with a space in its path and a switch after it. The drive becomes the
    // root, the backslashes become slashes and "/Automation" is dropped, which leaves "Program
    // Files/AutoCAD/acad.exe" under the root.
    registerProgram("AutoCAD.Application", "{0D0A0001-0000-0000-0000-000000000001}",
                    "C:\\Program Files\\AutoCAD\\acad.exe /Automation");
    // Here the quotes mark where the path ends, and the command lies under LocalServer, so both
    // key names have to be tried.
    registerProgram("MicroStation.Application", "{0D0A0001-0000-0000-0000-000000000002}",
                    "\"/apps/Bentley Station/ustation.exe\" -embedding", "LocalServer");
    // The first ".." undoes "apps" and the second climbs above the root, so the path must be
    // refused rather than followed.
    registerProgram("Excel.Application", "{0D0A0001-0000-0000-0000-000000000003}", "/apps/../../outside/excel.exe");
    registerProgram("Word.Application", "{0D0A0001-0000-0000-0000-000000000004}", "/apps/office/winword.exe");
    registerAppPath("AVWIN.EXE", "/apps/av/avwin.exe");
    registerAppPath("MYRIAD32.EXE", "/apps/myriad/Myriad32.exe");
    registerAppPath("KESTO.EXE", "/apps/kesto/kesto.exe");
    // For these three targets the presence of the file is enough to count as installed; its
    // content here is just "x".
    put(root.path / "Program Files/AutoCAD/QanInteg.lsp");
    put(root.path / "apps/Bentley Station/config/appl/QanInteg.cfg");
    put(root.path / "apps/myriad/QanMyrio.ini");
    // The entry has the module's Windows name in capitals, while the suite folder holds
    // libQanAv15.so. It still counts as installed, so the match rests neither on case nor on the
    // name on disk.
    put(root.path / "Windows/avwin.ini", "[DMS]\r\nDMSDLL=" + root.layout.suite + "QANAV15.DLL\r\n");
    // The settings lie beside the program here, under a name in capitals, and the suite's add-in
    // is second in the comma-separated list, so the whole list has to be searched.
    put(root.path / "apps/kesto/KESTO.INI", "[Kesto]\r\nAddInMenus=/x.dll," + root.layout.suite + "QanKAddIn.dll\r\n");
    // Takes away the suite's file but not QanInteg.cfg, so this row must read file missing and yet
    // installed: the two are found out separately.
    fs::remove(root.suite / "QanUstn.ma");

    Installer installer(root.layout, text);
    installer.fill();
    struct Expected {
        std::size_t target;
        const char* path;   // under the root; "" not found
        int filePresent, installed;
    } expected[] = {
        {integ::kAutoCad, "Program Files/AutoCAD/acad.exe", 1, 1},
        {integ::kAutoVue, "apps/av/avwin.exe", 1, 1},
        {integ::kMyriad, "apps/myriad/Myriad32.exe", 1, 1},
        {integ::kMicroStation, "apps/Bentley Station/ustation.exe", 0, 1},
        {integ::kExcel, "", 1, 0},   // its program would lie outside the root
        {integ::kWord, "apps/office/winword.exe", 1, 0},
        {integ::kPowerPoint, "", 1, 0},
        {integ::kGroupware, "apps/kesto/kesto.exe", 1, 1},
    };
    for (const Expected& e : expected) {
        const integ::IntegTarget& t = installer.targets()[e.target];
        // The display names have consecutive ids in the order of the targets, so target 0 is
        // "#15113" and target 3 is "#15116". Moving a target in the enumeration without its string
        // breaks this.
        EXPECT_EQ(t.displayName, text(static_cast<UINT>(15113 + e.target))) << t.exeName;
        EXPECT_EQ(t.exeFound, *e.path ? 1 : 0) << t.exeName;
        EXPECT_EQ(t.exePath, *e.path ? (root.path / e.path).string() : "") << t.exeName;
        EXPECT_EQ(t.filePresent, e.filePresent) << t.exeName;
        EXPECT_EQ(t.installed, e.installed) << t.exeName;
        // The three state texts are pairs of neighbouring ids, the "no" text first: 15140 and
        // 15141 for the program, 15142 and 15143 for the suite's file, 15144 and 15145 for the
        // integration.
        EXPECT_EQ(t.foundText, text(*e.path ? 15141 : 15140)) << t.exeName;
        EXPECT_EQ(t.fileText, text(e.filePresent ? 15143 : 15142)) << t.exeName;
        EXPECT_EQ(t.installedText, text(e.installed ? 15145 : 15144)) << t.exeName;
        EXPECT_EQ(t.action, integ::kActionNothing) << t.exeName;
    }

    // A browsed program is used while it exists, only inside the root.
    put(root.path / "elsewhere/EXCEL.EXE");
    // A browsed path is one of this system, complete with the root's own path, unlike a registered
    // path, which is read from the root's top. That is why /bin/sh is refused in the next call.
    EXPECT_TRUE(installer.setOverride(integ::kExcel, (root.path / "elsewhere/EXCEL.EXE").string()));
    EXPECT_FALSE(installer.setOverride(integ::kPowerPoint, "/bin/sh"));
    // The choice must survive a new detection. Excel, whose registered program was refused above,
    // is now found, and PowerPoint is as absent as before the refused call.
    installer.fill();
    EXPECT_EQ(installer.targets()[integ::kExcel].exePath, (root.path / "elsewhere/EXCEL.EXE").string());
    EXPECT_EQ(installer.targets()[integ::kExcel].exeFound, 1);
    EXPECT_EQ(installer.targets()[integ::kPowerPoint].exeFound, 0);

    for (const char* progId : {"AutoCAD.Application", "MicroStation.Application", "Excel.Application", "Word.Application"})
        forget(plat::HKEY_CLASSES_ROOT, progId);
    for (const char* exe : {"AVWIN.EXE", "MYRIAD32.EXE", "KESTO.EXE"})
        forget(plat::HKEY_LOCAL_MACHINE, std::string(plat::kAppPathsKey) + "\\" + exe);
}

// Splits at each "\r\n" and drops whatever follows the last one: "A\r\nB\r\n" gives A and B,
// "A\r\nB" only A. A command record whose last line is not ended therefore fails the comparison
// instead of passing unnoticed. Empty text gives no lines.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2)
        out.push_back(text.substr(from, end - from));
    return out;
}

// The office hosts: each registration is recorded as the command the
// system would have started and done here before the next step; the
// office's one extension is added once a run; the shared add-in goes with
// the last host.
TEST(InstallerOfficeHosts, RegistrationsAreRecordedAndDoneBeforeTheNextStep)
{
    Root root("office");
    registerProgram("Word.Application", "{0D0A0002-0000-0000-0000-000000000004}", "/apps/office/winword.exe");
    registerProgram("Excel.Application", "{0D0A0002-0000-0000-0000-000000000003}", "/apps/office/excel.exe");
    Installer installer(root.layout, text);
    installer.fill();
    const std::string s = root.layout.suite;
    // The order matters, because the expected record below lists Word's commands before Excel's.
    for (std::size_t host : {integ::kWord, integ::kExcel})
        EXPECT_EQ(installer.run(host, integ::kActionInstall), S_OK) << host;
    // The installed marks belong to the last detection, so the table is filled again after each
    // change before it is read.
    installer.fill();
    EXPECT_EQ(installer.targets()[integ::kWord].installed, 1);
    EXPECT_EQ(installer.targets()[integ::kExcel].installed, 1);
    EXPECT_EQ(installer.targets()[integ::kPowerPoint].installed, 0);

    ASSERT_EQ(installer.run(integ::kWord, integ::kActionRemove), S_OK);
    installer.fill();
    EXPECT_EQ(installer.targets()[integ::kWord].installed, 0);
    EXPECT_EQ(installer.targets()[integ::kExcel].installed, 1) << "the add-in stays for the spreadsheet";
    ASSERT_EQ(installer.run(integ::kExcel, integ::kActionRemove), S_OK);
    // Looks in the registry itself rather than in the installer's table, which shows that the
    // unregistering was really done and not just recorded.
    CLSID addin{};
    EXPECT_TRUE(FAILED(plat::clsidFromProgId("ORV.TLXQAN.Office.Addin", &addin))) << "the add-in went with the last host";

    // Installing Word gives three commands and Excel two, as the extension is already added in
    // this run. Removing Word gives only its own module, because Excel still needs the add-in.
    // Removing Excel then takes its module, the add-in and the extension. The add-in is thus
    // registered twice but unregistered once.
    const std::vector<std::string> expected = {
        "Regsvr32 /s \"" + s + "libQanWord9.so\"",    "Regsvr32 /s \"" + s + "libQanAddin.so\"",
        "unopkg add \"" + s + "QanAddin.oxt\"",       "Regsvr32 /s \"" + s + "libQanExcl9.so\"",
        "Regsvr32 /s \"" + s + "libQanAddin.so\"",
        "Regsvr32 /u /s \"" + s + "libQanWord9.so\"", "Regsvr32 /u /s \"" + s + "libQanExcl9.so\"",
        "Regsvr32 /u /s \"" + s + "libQanAddin.so\"", "unopkg remove org.qan.office.addin",
    };
    EXPECT_EQ(lines(read(installer.commandRecord())), expected);
    // Seven of the nine recorded lines are Regsvr32 commands. The two unopkg lines stand in the
    // record but are not counted as registrations.
    ASSERT_EQ(installer.registrations().size(), 7u);
    for (const Installer::Registration& r : installer.registrations())
        EXPECT_EQ(r.result, S_OK) << r.command;

    for (const char* progId : {"Excel.Application", "Word.Application"})
        forget(plat::HKEY_CLASSES_ROOT, progId);
}

// No class names the office's program on this system: the office hosts are
// found as the office's own program where Debian installs it, or in the
// folder QAN_OFFICE_PROGRAM names; the CAD editor's application is the
// module built for it. Installed on a root that is not this system, the
// extension's command is recorded for the office's user.
TEST(InstallerOfficeHosts, TheOfficeIsFoundInItsProgramFolderAndTheEditorsModuleByItsBuiltName)
{
    // A registered class would name a program of its own, so any left in the store would hide the
    // search this test is about.
    for (const char* progId : {"Excel.Application", "Word.Application", "PowerPoint.Application"})
        forget(plat::HKEY_CLASSES_ROOT, progId);
    const struct {
        std::optional<std::string> named;   // QAN_OFFICE_PROGRAM
        const char* folder;                 // where the office lies under the root
    } cases[] = {{std::nullopt, "usr/lib/libreoffice/program"}, {"/opt/office/program", "opt/office/program"}};
    for (const auto& c : cases) {
        // Set before the Installer is made and held for the whole pass, so that detection and both
        // runs see the same value. The first case has no value, to reach the default folder.
        const qantest::ScopedEnvironment office("QAN_OFFICE_PROGRAM", c.named);
        Root root("libreoffice");
        put(root.path / c.folder / "soffice");
        // With the .ma file gone, a present file can only mean that libQanUstn.so was accepted in
        // its place. That module is not among those Root links, so put() makes a new file and does
        // not write into a built one.
        fs::remove(root.suite / "QanUstn.ma");
        put(root.suite / "libQanUstn.so");
        Installer installer(root.layout, text);
        installer.fill();
        // All three hosts share the one soffice, so their paths are the same although their rows
        // are separate.
        for (std::size_t host : {integ::kExcel, integ::kWord, integ::kPowerPoint}) {
            const integ::IntegTarget& t = installer.targets()[host];
            EXPECT_EQ(t.exeFound, 1) << c.folder << ": " << t.exeName;
            EXPECT_EQ(t.exePath, (root.path / c.folder / "soffice").string()) << t.exeName;
            EXPECT_EQ(t.foundText, text(15141)) << t.exeName;
        }
        EXPECT_EQ(installer.targets()[integ::kMicroStation].filePresent, 1) << "libQanUstn.so";
        EXPECT_EQ(installer.targets()[integ::kOutlook].exeFound, 0) << "the office has no mail program";

        ASSERT_EQ(installer.run(integ::kWord, integ::kActionInstall), S_OK);
        installer.fill();
        EXPECT_EQ(installer.targets()[integ::kWord].installed, 1);
        const std::string s = root.layout.suite;
        // The extension's command stands in the record in the same form and place as in the test
        // before, and no note is left for the user.
        EXPECT_EQ(lines(read(installer.commandRecord())),
                  (std::vector<std::string>{"Regsvr32 /s \"" + s + "libQanWord9.so\"",
                                            "Regsvr32 /s \"" + s + "libQanAddin.so\"",
                                            "unopkg add \"" + s + "QanAddin.oxt\""}));
        // The message after << is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(installer.notes().empty()) << installer.notes().front();
        // The registrations went into the registry store that both passes share. Without this
        // removal the second pass would start with Word's module already registered.
        ASSERT_EQ(installer.run(integ::kWord, integ::kActionRemove), S_OK);
    }
}

// A path that would end the command's quotes, or make it longer than the
// system's command line, is not registered at all.
TEST(InstallerOfficeHosts, ASuiteFolderThatWouldBreakTheCommandIsNotRegistered)
{
    // The first name holds a quote, which would end the quoted path in the Regsvr32 command early.
    // The second makes the command too long, yet at 240 characters it is still short enough for a
    // folder name on the usual file systems, so the folder can be created.
    for (const std::string& folder : {std::string("quote\"d"), std::string(240, 'a')}) {
        const fs::path top = fs::canonical(qantest::freshFolder("bad-suite"));
        // Built by hand because the suite has to lie in the odd folder and not where Root would
        // put it. The closing "/" keeps the rule that file names are appended directly.
        integ::Layout layout{top, (top / folder).string() + "/"};
        fs::create_directories(layout.suite);
        put(fs::path(layout.suite) / "QanWord9.dll");
        put(fs::path(layout.suite) / "QanAddin.dll");
        registerProgram("Word.Application", "{0D0A0003-0000-0000-0000-000000000004}", "/winword.exe");
        Installer installer(layout, text);
        installer.fill();
        EXPECT_EQ(installer.run(integ::kWord, integ::kActionInstall), E_FAIL) << folder.size();
        // Neither a registration nor a record file exists, so the path has to be checked before
        // the command is written down or carried out.
        EXPECT_TRUE(installer.registrations().empty()) << folder.size();
        EXPECT_FALSE(fs::exists(installer.commandRecord())) << folder.size();
        forget(plat::HKEY_CLASSES_ROOT, "Word.Application");
    }
}

// The groupware client: its settings found through the user's data folder
// under the root, the menu add-in put in after the others and taken out.
TEST(InstallerGroupware, TheMenuAddInGoesIntoTheSettingsTheClientReads)
{
    Root root("groupware");
    registerAppPath("KESTO.EXE", "/apps/kesto/kesto.exe");
    // The value is a Windows path whose drive stands for the root:
    // "C:\\Users\\ann\\AppData\\Local" leads to Users/ann/AppData/Local under it, where the
    // client's own subfolders and kesto.ini follow.
    setText(plat::HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
            "Local AppData", "C:\\Users\\ann\\AppData\\Local");
    const fs::path ini = root.path / "Users/ann/AppData/Local/Nerin/Kesto/Data/kesto.ini";
    put(ini, "[Kesto]\r\nAddInMenus=/opt/Other/Menu.dll\r\n");
    put(root.path / "apps/kesto/kesto.exe");

    Installer installer(root.layout, text);
    // The settings name the add-in by its Windows name, though the file in the suite folder is
    // libQanKAddIn.so.
    const std::string entry = root.layout.suite + "QanKAddIn.dll";
    // The second pass finds the entry already there and must leave the list as it is: one foreign
    // add-in, a comma and the suite's entry, not the entry twice.
    for (int run = 1; run <= 2; ++run) {
        installer.fill();
        ASSERT_EQ(installer.run(integ::kGroupware, integ::kActionInstall), S_OK) << run;
        EXPECT_EQ(installertest::crudini(ini)["Kesto/AddInMenus"], "/opt/Other/Menu.dll," + entry) << run;
    }
    installer.fill();
    EXPECT_EQ(installer.targets()[integ::kGroupware].installed, 1);
    ASSERT_EQ(installer.run(integ::kGroupware, integ::kActionRemove), S_OK);
    // The comma has to go along with the entry, so that the list is again exactly what it was
    // before the first install.
    EXPECT_EQ(installertest::crudini(ini)["Kesto/AddInMenus"], "/opt/Other/Menu.dll");
    installer.fill();
    EXPECT_EQ(installer.targets()[integ::kGroupware].installed, 0);
    // Both integration modules registered twice and unregistered, in order.
    ASSERT_EQ(installer.registrations().size(), 6u);
    // Two modules over two installs and one removal make six: 0 and 1 are the first install, 2 and
    // 3 the second, 4 and 5 the removal. The menu add-in is not among them; it is only named in
    // the settings.
    EXPECT_EQ(installer.registrations()[0].command, "Regsvr32 /s \"" + root.layout.suite + "libQanKestoX.so\"");
    EXPECT_EQ(installer.registrations()[1].command, "Regsvr32 /s \"" + root.layout.suite + "libQanKestoI.so\"");
    EXPECT_EQ(installer.registrations()[5].command, "Regsvr32 /u /s \"" + root.layout.suite + "libQanKestoI.so\"");
    for (const Installer::Registration& r : installer.registrations())
        EXPECT_EQ(r.result, S_OK) << r.command;

    // No settings file anywhere: the step fails.
    fs::remove(ini);
    installer.fill();
    // The client's program is still on the root, so the failure comes from the missing settings
    // alone. The installer does not make up a settings file of its own.
    EXPECT_EQ(installer.run(integ::kGroupware, integ::kActionInstall), E_FAIL);
    forget(plat::HKEY_LOCAL_MACHINE, std::string(plat::kAppPathsKey) + "\\KESTO.EXE");
}

// The raster viewer's own file-interface library is kept aside once and
// given back; the suite's bridge takes its place.
TEST(InstallerMyriad, TheViewersOwnLibraryIsKeptOnceAndGivenBack)
{
    if (!qantest::canMakeWindowsModules())
        GTEST_SKIP() << "the mingw-w64 tools are not installed (scripts/deps.sh installs them)";
    Root root("myriad");
    registerAppPath("MYRIAD32.EXE", "/apps/myriad/myriad32.exe");
    const fs::path folder = root.path / "apps/myriad";
    put(folder / "myriad32.exe");
    ASSERT_TRUE(qantest::makeWindowsModule(folder / "Myrio.dll",
                                           {"040904e4", {{"CompanyName", "Informative Graphics Corp."}}, "0x409, 1252"}));
    // Both contents are read before the first install, because afterwards Myrio.dll holds the
    // bridge.
    const std::string own = read(folder / "Myrio.dll");
    const std::string bridge = read(root.suite / "libQanMyrIO.so");

    Installer installer(root.layout, text);
    // On the second pass Myrio.dll is already the bridge. Keeping it aside again would overwrite
    // Myrio.delivery with the bridge and lose the viewer's own library, so the kept file must
    // still equal the original.
    for (int run = 1; run <= 2; ++run) {
        installer.fill();
        ASSERT_EQ(installer.run(integ::kMyriad, integ::kActionInstall), S_OK) << run;
        EXPECT_EQ(read(folder / "Myrio.delivery"), own) << run;
        EXPECT_EQ(read(folder / "Myrio.dll"), bridge) << run;
        EXPECT_EQ(installertest::crudini(folder / "QanMyrio.ini")["QanControl/QanPath"], root.layout.suite) << run;
    }
    installer.fill();
    EXPECT_EQ(installer.targets()[integ::kMyriad].installed, 1);
    // The kept library goes back under its own name and the kept copy disappears with the
    // settings, which leaves the folder as it was before the first install.
    ASSERT_EQ(installer.run(integ::kMyriad, integ::kActionRemove), S_OK);
    EXPECT_EQ(read(folder / "Myrio.dll"), own);
    EXPECT_FALSE(fs::exists(folder / "Myrio.delivery"));
    EXPECT_FALSE(fs::exists(folder / "QanMyrio.ini"));

    // Removing while the viewer's own library is in place only takes the settings.
    put(folder / "Myrio.delivery", "older");
    put(folder / "QanMyrio.ini");
    // Myrio.dll is not the bridge here, so there is nothing to give back: copying the "older" file
    // over it would replace a library that is in use.
    ASSERT_EQ(installer.run(integ::kMyriad, integ::kActionRemove), S_OK);
    EXPECT_EQ(read(folder / "Myrio.dll"), own);
    EXPECT_EQ(read(folder / "Myrio.delivery"), "older");
    EXPECT_FALSE(fs::exists(folder / "QanMyrio.ini"));

    // A library of another maker is kept aside too rather than lost.
    fs::remove(folder / "Myrio.delivery");
    ASSERT_TRUE(qantest::makeWindowsModule(folder / "Myrio.dll", {"040904b0", {{"CompanyName", "Other"}}, "0x409, 1200"}));
    const std::string other = read(folder / "Myrio.dll");
    // The kept file was removed above, so its place is free and this library is taken into it. The
    // removal below then brings back exactly these bytes.
    ASSERT_EQ(installer.run(integ::kMyriad, integ::kActionInstall), S_OK);
    EXPECT_EQ(read(folder / "Myrio.delivery"), other);
    ASSERT_EQ(installer.run(integ::kMyriad, integ::kActionRemove), S_OK);
    EXPECT_EQ(read(folder / "Myrio.dll"), other);
    forget(plat::HKEY_LOCAL_MACHINE, std::string(plat::kAppPathsKey) + "\\MYRIAD32.EXE");
}

// The version strings: the Translation's code page first, then 1200.
TEST(InstallerMyriad, VersionStringsFallBackToTheUnicodeTable)
{
    if (!qantest::canMakeWindowsModules())
        GTEST_SKIP() << "the mingw-w64 tools are not installed (scripts/deps.sh installs them)";
    const fs::path folder = qantest::freshFolder("versions");
    // A table's key is the language and the code page in four hex digits each, so 040904e4 is
    // language 0x409 with code page 1252, and 04b0 at the end means 1200. In the second case
    // 040904e4 is missing and 040904b0 gives "B". Without a translation the language is 0, so
    // 000004e4 is found and gives "C", while a lone 040704e4 is never asked for and the name stays
    // empty.
    struct Case {
        const char* what;
        qantest::WindowsModuleVersion version;
        const char* company;
    } cases[] = {
        {"the translation's table", {"040704e4", {{"CompanyName", "A"}, {"FileVersion", "2"}}, "0x407, 1252"}, "A"},
        {"only a Unicode table", {"040904b0", {{"CompanyName", "B"}, {"FileVersion", "2"}}, "0x409, 1252"}, "B"},
        {"no translation: language 0", {"000004e4", {{"CompanyName", "C"}, {"FileVersion", "2"}}, ""}, "C"},
        {"another language only", {"040704e4", {{"CompanyName", "D"}}, ""}, ""},
    };
    for (const Case& c : cases) {
        const fs::path module = folder / "m.dll";
        ASSERT_TRUE(qantest::makeWindowsModule(module, c.version)) << c.what;
        // Made anew for each case, so that a name from the case before cannot pass for this one's.
        integ::VersionStrings v;
        // The last case succeeds too: a version resource without a matching table is no error, it
        // just leaves the strings empty.
        ASSERT_EQ(integ::readVersionStrings(module.string(), &v), S_OK) << c.what;
        EXPECT_EQ(v.companyName, c.company) << c.what;
    }
    integ::VersionStrings v;
    // The three ways to fail: no path, no such file, and a file that begins like a Windows module
    // but has no version resource to read.
    EXPECT_EQ(integ::readVersionStrings("", &v), E_FAIL);
    EXPECT_EQ(integ::readVersionStrings((folder / "none.dll").string(), &v), E_FAIL);
    put(folder / "plain.dll", "MZ but nothing more");
    EXPECT_EQ(integ::readVersionStrings((folder / "plain.dll").string(), &v), E_FAIL);
}

// From the command line: only the named targets run, and a target whose
// application is not there is passed over.
TEST(InstallerCommandLine, RemovesOnlyTheNamedTarget)
{
    Root root("cmdline");
    registerProgram("AutoCAD.Application", "{0D0A0004-0000-0000-0000-000000000001}", "/apps/acad/acad.exe");
    registerProgram("MicroStation.Application", "{0D0A0004-0000-0000-0000-000000000002}", "/apps/ustn/ustation.exe");
    // Only the folders are made, because the installer writes into them; the programs themselves
    // need not exist to be found.
    fs::create_directories(root.path / "apps/acad");
    fs::create_directories(root.path / "apps/ustn/config/appl");
    Installer installer(root.layout, text);
    installer.fill();
    // "-i" with no name after it means all targets. The results are indexed by target, like
    // targets().
    const auto installed = integ::runCommandLine(installer, integ::readCommandLine("-i"));
    EXPECT_EQ(installed[integ::kAutoCad], S_OK);
    EXPECT_EQ(installed[integ::kMicroStation], S_OK);
    EXPECT_TRUE(fs::exists(root.path / "apps/acad/QanInteg.lsp"));
    EXPECT_TRUE(fs::exists(root.path / "apps/ustn/config/appl/QanInteg.cfg"));
    // A target is named by its program's file name. The other editor's file, checked below, has to
    // survive this.
    integ::runCommandLine(installer, integ::readCommandLine("-u acad.exe"));
    EXPECT_FALSE(fs::exists(root.path / "apps/acad/QanInteg.lsp"));
    EXPECT_TRUE(fs::exists(root.path / "apps/ustn/config/appl/QanInteg.cfg"));
    for (const char* progId : {"AutoCAD.Application", "MicroStation.Application"})
        forget(plat::HKEY_CLASSES_ROOT, progId);
}

// The program itself: the root from its command line, its own folder as the
// suite folder under it; without a root it does nothing and says why.
TEST(InstallerCommandLine, TheProgramInstallsOnTheRootItIsGiven)
{
    Root root("program");
    // Written by this process but read by the program started below, which works because both use
    // the registry store under the same QAN_HOME.
    registerProgram("AutoCAD.Application", "{0D0A0006-0000-0000-0000-000000000001}", "/apps/acad/acad.exe");
    fs::create_directories(root.path / "apps/acad");
    // The offscreen platform lets the Qt program start on a machine without a display.
    const std::vector<std::string> environment =
        qantest::environmentWith({{"QAN_HOME", qantest::dataHome().string()}, {"QT_QPA_PLATFORM", "offscreen"}});
    {
        qantest::Child program({QAN_INTEG_PROGRAM, "--root", root.path.string(), "-i", "acad.exe"}, environment);
        // Waits up to 60 seconds before the program is killed, so a dialog left open by mistake
        // ends as a failed check and not as a test that hangs.
        EXPECT_EQ(program.endWithin(60, SIGKILL), 0) << program.output();
    }
    // The search text begins at the opening quote, so the path in the loader must start with the
    // suite folder as worked out here. This shows that the program derived the same folder from
    // its own place.
    EXPECT_NE(read(root.path / "apps/acad/QanInteg.lsp").find("(arxload \"" + root.layout.suite + "QanAc2K.arx"),
              std::string::npos);
    // The root had no Acad.lsp before, so the install has to create it to hold the marked block.
    EXPECT_NE(read(root.path / "apps/acad/Acad.lsp").find(";QANINTEG_BEGIN"), std::string::npos);
    // One call gives no root at all, the other a folder that does not exist. Both must end with 2,
    // which tells them apart from a run that worked, and neither may fall back to some other root.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-i"}, std::vector<std::string>{"--root", (root.path / "missing").string(), "-u"}}) {
        std::vector<std::string> argv{QAN_INTEG_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        qantest::Child program(argv, environment);
        EXPECT_EQ(program.endWithin(60, SIGKILL), 2) << program.output();
    }
    EXPECT_TRUE(fs::exists(root.path / "apps/acad/QanInteg.lsp")) << "nothing removed without its root";
    forget(plat::HKEY_CLASSES_ROOT, "AutoCAD.Application");
}

} // namespace targetstest
