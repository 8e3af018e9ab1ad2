/*
 * Exercises the file helpers of vyxutil.h: extension checks, file name lists and their byte form,
 * module versions, program lookup, opening addresses and dialog filters. The plain tests need at
 * most a fresh folder, while those on the Programs fixture first register programs in the store or
 * on a made-up host desktop and then ask for them. Where a program is really started, it is a
 * helper that leaves its arguments in a file, and the test polls for that file, reads it and
 * deletes it. The store is asked before the desktop, so a test of the desktop path must leave the
 * store without an entry for its type.
 */
#include "core/util/vyxutil.h"
#include "platform/association.h"
#include "platform/bytearray.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/winerror.h"
#include "tests/support/hostdesktop.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Creates the file or replaces its content. The stream is a temporary, so the file is flushed and
// closed before the function returns.
void touchFile(const fs::path& p, const std::string& text = "x")
{
    std::ofstream(p, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty string, not an error; waitForOpened() relies on this
// after its time has run out.
std::string programFileText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> namesOf(const utlVyxList& list)
{
    std::vector<std::string> names;
    for (DWORD i = 0; i < list.dwNumInList; ++i) {
        const char* name = vyxutil_fileFileNameListEntry(&list, i);
        // A std::string must not be built from a null pointer, so a missing entry becomes a
        // visible text that fails the comparison instead.
        names.push_back(name ? name : "<null>");
    }
    return names;
}

// The program lookups on a store and a host desktop of the test's own. The
// placeholder files of the lookup go to the data home, not /tmp; the keys a
// test registers are removed after it.
class Programs : public ::testing::Test {
protected:
    void SetUp() override
    {
        tmp_ = qantest::dataHome() / "tmp";
        fs::create_directories(tmp_);
        // The folder is made first, so TMPDIR names an existing place; the 1 replaces a value
        // inherited from the environment. Tests then look in tmp_ for placeholders left behind.
        setenv("TMPDIR", tmp_.c_str(), 1);
    }
    void TearDown() override
    {
        // Whole trees are deleted, so the shell\open\command levels below a registered class go
        // with it.
        for (const auto& [root, key] : registered_)
            plat::regDeleteTree(root, key.c_str());
        // An address file left by a helper would otherwise be taken for the next test's result.
        // Removing a file that is not there is no error.
        fs::remove(opened());
    }

    // Sets the default value of a key, as an installer registers a program.
    void registerDefault(HKEY root, const std::string& key, const std::string& value)
    {
        // A failed ASSERT here returns from this function only; the calling test runs on, already
        // marked as failed.
        plat::RegistryKey k;
        ASSERT_EQ(plat::regCreateKey(root, key.c_str(), plat::KEY_ALL_ACCESS, &k, nullptr), 0u) << key;
        // A null value name means the key's default value. The size counts the terminating zero,
        // hence the + 1.
        ASSERT_EQ(plat::regSetValue(k, nullptr, plat::REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1)),
                  0u);
        plat::regCloseKey(k);
        // Only the part before the first backslash is kept: QanqdocFile\shell\open\command is
        // recorded as QanqdocFile. Without a backslash, find() gives npos and the whole key is
        // kept.
        registered_.emplace_back(root, key.substr(0, key.find('\\')));
    }
    // Registers in two steps, extension to class and class to command: ".qdoc" points to
    // "QanqdocFile", whose open command is the one given. The extension must start with its dot,
    // since substr(1) drops the first character.
    void registerOpenCommand(const std::string& extension, const std::string& command)
    {
        registerDefault(HKEY_CLASSES_ROOT, extension, "Qan" + extension.substr(1) + "File");
        registerDefault(HKEY_CLASSES_ROOT, "Qan" + extension.substr(1) + "File\\shell\\open\\command", command);
    }
    void registerProgram(const std::string& name, const std::string& path)
    {
        registerDefault(HKEY_LOCAL_MACHINE, std::string(plat::kAppPathsKey) + "\\" + name, path);
        // registerDefault() has just recorded the part before the first backslash. The full key
        // replaces it, so that TearDown() removes this program's entry alone and not the tree
        // around it.
        registered_.back().second = std::string(plat::kAppPathsKey) + "\\" + name;
    }

    // What the helper, started as a browser or viewer, was given: its
    // arguments one a line; empty when it was not started within 10 s.
    static fs::path opened() { return qantest::dataHome() / "opened-address.txt"; }
    static std::string waitForOpened()
    {
        // 1000 rounds of 10 ms make the 10 s limit; the loop ends as soon as the file appears.
        for (int i = 0; i < 1000 && !fs::exists(opened()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::string text = programFileText(opened());
        // Removed at once, because a test may open several addresses and the next wait must not
        // find this one.
        fs::remove(opened());
        return text;
    }

    qantest::HostDesktop desktop_;   // nothing of this machine's desktop is seen
    fs::path tmp_;
    // Root and key of each tree that TearDown() deletes, in order of registration.
    std::vector<std::pair<HKEY, std::string>> registered_;
};

// The table fixes these rules: case is ignored, the extension must match whole (".dw" and ".dwgx"
// are not ".dwg"), and a dot in a folder name does not count, whether the separator is a slash or
// a backslash. An entry may hold several dots, as ".tar.gz" does. An empty list accepts the name
// even when inverted.
TEST(FileExtensions, ValidateAgainstAList)
{
    struct Case {
        const char* name;
        const char* list;
        int invert;
        int expected;
    } cases[] = {
        {"A.DWG", ".dwg;.dxf", 0, 1},     {"a.dxf", ".dwg;.dxf", 0, 1},  {"a.dw", ".dwg;.dxf", 0, 0},
        {"a.dwgx", ".dwg;.dxf", 0, 0},    {"a", ".dwg;.dxf", 0, 0},      {"a.dxf", ".dwg;.dxf", 1, 0},
        {"a.pdf", ".dwg;.dxf", 1, 1},     {"a.pdf", "", 0, 1},           {"a.pdf", "", 1, 1},
        {"a", nullptr, 0, 1},             {"x.d\\a.pdf", ".d", 0, 0},    {"dir.dwg/a", ".dwg", 0, 0},
        {"a.tar.gz", ".tar.gz", 0, 1},    {"a.gz", ".tar.gz;.gz", 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vyxutil_fileValidateExtension(c.name, c.list, c.invert), c.expected)
            << c.name << " in '" << (c.list ? c.list : "(null)") << "' invert " << c.invert;
}

TEST(FileNameList, ByteArrayFormRoundTrips)
{
    utlVyxList list{};
    ASSERT_EQ(vyxutil_fileFileNameListAddFile(&list, "a"), S_OK);
    ASSERT_EQ(vyxutil_fileFileNameListAddFile(&list, "bc"), S_OK);
    ASSERT_EQ(list.dwNumInList, 2u);

    plat::Variant v;
    ASSERT_EQ(vyxutil_fileFileNameListWriteToVariant(&v, &list), S_OK);
    const auto bytes = plat::bytesOf(&v);
    // Eight bytes of header, with the count 2 in the first, then each name with its zero: 8 + 2 +
    // 3 = 13 bytes.
    const BYTE expected[] = {2, 0, 0, 0, 0, 0, 0, 0, 'a', 0, 'b', 'c', 0};
    ASSERT_EQ(bytes.size(), 13u);
    EXPECT_EQ(std::memcmp(bytes.data(), expected, 13), 0);

    utlVyxList back{};
    ASSERT_EQ(vyxutil_fileFileNameListCreateFromVariant(&back, &v), S_OK);
    EXPECT_EQ(namesOf(back), (std::vector<std::string>{"a", "bc"}));
    vyxutil_fileFileNameListFree(&back);
    vyxutil_fileFileNameListFree(&list);
    // Freeing also resets the count and the array, so the same list can be filled again, as later
    // tests do.
    EXPECT_EQ(list.dwNumInList, 0u);
    EXPECT_TRUE(list.pArray.empty());

    // A long name is cut to 260 characters on the way in.
    utlVyxList longList{};
    ASSERT_EQ(vyxutil_fileFileNameListAddFile(&longList, std::string(400, 'n').c_str()), S_OK);
    EXPECT_EQ(std::strlen(vyxutil_fileFileNameListEntry(&longList, 0)), 260u);
    vyxutil_fileFileNameListFree(&longList);
}

TEST(FileNameList, DamagedByteArraysAreRefused)
{
    // Each entry breaks one rule of the byte form: a complete header, as many names as the count
    // says, and a zero behind the last name.
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"shorter than the header", {1, 0, 0}},
        {"count beyond the names", {3, 0, 0, 0, 0, 0, 0, 0, 'a', 0, 'b', 0}},
        {"huge count", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 'a', 0}},
        {"last name without its zero", {2, 0, 0, 0, 0, 0, 0, 0, 'a', 0, 'b', 'c'}},
    };
    for (const auto& c : cases) {
        plat::Variant v = plat::byteArrayVariant(c.bytes);
        // The 7 with no names behind it is a marker: if it is still there after the refusal, the
        // reader did not touch the list before it had checked the bytes.
        utlVyxList list{7, {}};
        EXPECT_EQ(vyxutil_fileFileNameListCreateFromVariant(&list, &v), E_INVALIDARG) << c.what;
        EXPECT_EQ(list.dwNumInList, 7u) << c.what << ": the list is left as it was";
    }
    // A variant that holds a number instead of a byte array is refused with the same error.
    plat::Variant number;
    number.vt = plat::VT_I4;
    number.lVal = 5;
    utlVyxList list{};
    EXPECT_EQ(vyxutil_fileFileNameListCreateFromVariant(&list, &number), E_INVALIDARG);

    // A header alone with count 0 is valid and gives an empty list, unlike the three bytes above,
    // which are too few for a header.
    plat::Variant empty = plat::byteArrayVariant(std::vector<BYTE>{0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(vyxutil_fileFileNameListCreateFromVariant(&list, &empty), S_OK);
    EXPECT_EQ(list.dwNumInList, 0u);
}

TEST(FileNameList, FromFoldersAndWildcards)
{
    const auto dir = qantest::freshFolder();
    for (const char* name : {"a.dwg", "B.DWG", "c.dxf", "plain"})
        touchFile(dir / name);
    // A folder whose name matches the pattern; it must show up in none of the lists.
    fs::create_directory(dir / "sub.dwg");
    const std::string d = dir.string();
    // Compared as a set, because a folder is not listed in a fixed order. The paths are joined
    // with a slash even where the folder was passed with a trailing backslash.
    const std::set<std::string> drawings = {d + "/a.dwg", d + "/B.DWG"};

    // The extension may come bare, with its dot or as a wildcard, in either case; all four
    // spellings must find both drawings.
    for (const char* extension : {"dwg", ".dwg", "*.dwg", "*.DWG"}) {
        utlVyxList list{};
        ASSERT_EQ(vyxutil_fileFileNameListCreateFromDirectoryAndFileExt(&list, (d + "\\").c_str(), extension), S_OK);
        const auto names = namesOf(list);
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), drawings) << extension;
        vyxutil_fileFileNameListFree(&list);
    }

    // Filling from a folder appends: one entry plus four files make 5. A missing folder counts as
    // success and adds nothing, so the count stays at 5.
    utlVyxList list{};
    ASSERT_EQ(vyxutil_fileFileNameListAddFile(&list, "first"), S_OK);
    ASSERT_EQ(vyxutil_fileFileNameListCreateFromDirectory(&list, d.c_str()), S_OK);
    auto names = namesOf(list);
    EXPECT_EQ(names.size(), 5u) << "appended behind the entry already there, no folders";
    EXPECT_EQ(names[0], "first");
    ASSERT_EQ(vyxutil_fileFileNameListCreateFromDirectory(&list, (d + "/missing").c_str()), S_OK);
    EXPECT_EQ(list.dwNumInList, 5u);
    vyxutil_fileFileNameListFree(&list);

    ASSERT_EQ(vyxutil_fileFileNameListCreateFromFileSpec(&list, (d + "/*.DWG").c_str()), S_OK);
    names = namesOf(list);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), drawings);
    vyxutil_fileFileNameListFree(&list);
    ASSERT_EQ(vyxutil_fileFileNameListCreateFromFileSpec(&list, (d + "/*.pdf").c_str()), S_OK);
    EXPECT_EQ(list.dwNumInList, 0u);
    // A null list or an empty pattern is an error, whereas a pattern without a match, as just
    // above, succeeds with no entries.
    EXPECT_EQ(vyxutil_fileFileNameListCreateFromFileSpec(nullptr, "x"), E_FAIL);
    EXPECT_EQ(vyxutil_fileFileNameListCreateFromFileSpec(&list, ""), E_FAIL);
}

TEST(ModuleVersions, NumbersTextsAndTheVersionCheck)
{
    const std::string util = plat::moduleFolder() + "/libQanUtil.so";
    // Started at 9, a value the module does not have in any place, so an output left unwritten
    // would show.
    DWORD major = 9, minor = 9, build = 9, revision = 9;
    ASSERT_EQ(vyxutil_fileGetVersions(&major, &minor, &build, &revision, util.c_str()), S_OK);
    EXPECT_EQ((std::vector<DWORD>{major, minor, build, revision}), (std::vector<DWORD>{8, 3, 61, 0}));
    // Four bytes hold "8.3" and the terminating zero; a buffer too short cuts the text and the
    // call still succeeds.
    char fileVersion[32], productVersion[4];
    ASSERT_EQ(vyxutil_fileGetVersionStrings(fileVersion, sizeof fileVersion, productVersion, sizeof productVersion,
                                            util.c_str()),
              S_OK);
    EXPECT_STREQ(fileVersion, "8.3.61.0");
    EXPECT_STREQ(productVersion, "8.3") << "cut to its buffer";

    const plat::ModuleHandle versioned = plat::loadModule("QanUtilTestVersion");
    ASSERT_TRUE(versioned);
    EXPECT_EQ(vyxutil_fileCheckIfVersionMatches(versioned, 5, 2, 100), 1) << "the revision 7 is not compared";
    EXPECT_EQ(vyxutil_fileCheckIfVersionMatches(versioned, 5, 2, 101), 0);
    EXPECT_EQ(vyxutil_fileCheckIfVersionMatches(versioned, 8, 3, 61), 0);
    // Outputs the caller does not want may be null. The file name is fetched while the module is
    // still loaded, because the handle is stale after the unload below.
    ASSERT_EQ(vyxutil_fileGetVersions(nullptr, nullptr, nullptr, &revision,
                                      plat::moduleFileName(versioned).c_str()),
              S_OK);
    EXPECT_EQ(revision, 7u);
    plat::unloadModule(versioned);
    EXPECT_EQ(vyxutil_fileCheckIfVersionMatches(versioned, 5, 2, 100), 0) << "a stale handle has no file";

    const auto dir = qantest::freshFolder();
    touchFile(dir / "text.dll", "not a module");
    // A file that is no module, a missing file and an empty name all fail alike.
    for (const std::string& file : {(dir / "text.dll").string(), (dir / "missing.dll").string(), std::string()}) {
        EXPECT_EQ(vyxutil_fileGetVersions(&major, &minor, &build, &revision, file.c_str()), E_FAIL) << file;
        // On the first pass the numbers still hold 8, 3, 61 and 7 from the calls above, so the
        // zero sum shows that a failing call clears them.
        EXPECT_EQ(major + minor + build + revision, 0u) << "outputs are set to 0 first";
        EXPECT_EQ(vyxutil_fileGetVersionStrings(fileVersion, sizeof fileVersion, nullptr, 0, file.c_str()), E_FAIL);
        EXPECT_STREQ(fileVersion, "");
    }
}

TEST_F(Programs, FindsTheProgramOfAFileEvenBeforeItExists)
{
    registerOpenCommand(".qdoc", std::string(QAN_UTIL_TEST_HELPER) + " \"%1\"");
    const auto dir = qantest::freshFolder();
    touchFile(dir / "doc.qdoc");

    // Room for 260 characters and the terminating zero; the lookup is given no buffer size.
    char program[261];
    ASSERT_EQ(vyxutil_fileGetExecutable(program, (dir / "doc.qdoc").c_str()), S_OK);
    EXPECT_STREQ(program, QAN_UTIL_TEST_HELPER);

    // The file does not exist and its extension is in capitals, yet the entry for ".qdoc" is
    // found.
    ASSERT_EQ(vyxutil_fileGetExecutable(program, (dir / "new.QDOC").c_str()), S_OK) << "through a placeholder";
    EXPECT_STREQ(program, QAN_UTIL_TEST_HELPER);
    EXPECT_FALSE(fs::exists(tmp_ / "new.QDOC")) << "the placeholder is gone afterwards";

    // A file with the very name the placeholder would take; the lookup has to work around it.
    touchFile(tmp_ / "theirs.qdoc", "somebody else's");
    ASSERT_EQ(vyxutil_fileGetExecutable(program, "theirs.qdoc"), S_OK);
    EXPECT_EQ(programFileText(tmp_ / "theirs.qdoc"), "somebody else's") << "a file already there is neither changed nor deleted";

    // A failed lookup empties the result, so the path found by the previous call does not linger.
    EXPECT_EQ(vyxutil_fileGetExecutable(program, (dir / "doc.unknown").c_str()), E_FAIL);
    EXPECT_STREQ(program, "");

    // A program path with blanks and without quotes: the first word names
    // nothing, the command cut after the last separator names the program.
    const fs::path spaced = dir / "my programs" / "viewer";
    fs::create_directories(spaced.parent_path());
    fs::create_symlink(QAN_UTIL_TEST_HELPER, spaced);
    registerOpenCommand(".qplan", spaced.string() + " -open %1");
    // The first word ends at ".../my". Behind the last separator stands "viewer -open %1", cut at
    // its blank to "viewer". The link's own path is returned, not its target.
    ASSERT_EQ(vyxutil_fileGetExecutable(program, "site.qplan"), S_OK);
    EXPECT_EQ(program, spaced.string());
    registerOpenCommand(".qgone", "/no/such/program %1");
    EXPECT_EQ(vyxutil_fileGetExecutable(program, "site.qgone"), E_FAIL);
}

TEST_F(Programs, FindsTheHostsProgramWhereTheStoreHasNone)
{
    // The desktop is asked in a chain: the pattern gives the type, the type its default entry, and
    // the entry's command a program that is looked up along PATH.
    desktop_.addGlob(50, "application/pdf", "*.pdf");
    desktop_.addApplication("qanviewer.desktop", "qanviewer --single %U");
    desktop_.setDefault("application/pdf", "qanviewer.desktop");
    const fs::path viewer = desktop_.addProgram("qanviewer", QAN_UTIL_TEST_HELPER);

    char program[261];
    ASSERT_EQ(vyxutil_fileGetExecutable(program, "report.pdf"), S_OK) << "a document not there yet";
    EXPECT_EQ(program, viewer.string());
    EXPECT_FALSE(fs::exists(tmp_ / "report.pdf"));
    // The host has no file named qanviewer.exe; the name is found there without its ".exe".
    ASSERT_EQ(vyxutil_fileGetExecutablePathFromRegistry(program, "qanviewer.exe"), S_OK) << "along PATH";
    EXPECT_EQ(program, viewer.string());

    // Now both sides know the type, which decides the order between them.
    registerOpenCommand(".pdf", std::string(QAN_UTIL_TEST_HELPER) + " %1");
    ASSERT_EQ(vyxutil_fileGetExecutable(program, "report.pdf"), S_OK);
    EXPECT_STREQ(program, QAN_UTIL_TEST_HELPER) << "the store comes first";
}

TEST_F(Programs, FindsProgramsByExecutableName)
{
    registerProgram("QanTool.exe", QAN_UTIL_TEST_HELPER);
    registerProgram("Gone.exe", "/no/such/program");
    char program[261];
    // Names are matched without regard to case, here and in the general lookup below.
    ASSERT_EQ(vyxutil_fileGetExecutablePathFromRegistry(program, "qantool.exe"), S_OK);
    EXPECT_STREQ(program, QAN_UTIL_TEST_HELPER);
    ASSERT_EQ(vyxutil_fileGetExecutable(program, "QANTOOL.EXE"), S_OK);
    EXPECT_STREQ(program, QAN_UTIL_TEST_HELPER);

    // This call reports the registered path without looking at the disk;
    // vyxutil_fileGetExecutable() also requires the program to exist.
    ASSERT_EQ(vyxutil_fileGetExecutablePathFromRegistry(program, "Gone.exe"), S_OK);
    EXPECT_EQ(vyxutil_fileGetExecutable(program, "Gone.exe"), E_FAIL) << "a registered program that is not there";
    EXPECT_EQ(vyxutil_fileGetExecutablePathFromRegistry(program, "Other.exe"),
              plat::hresultFromWin32(plat::ERROR_NO_ASSOCIATION));
    EXPECT_EQ(vyxutil_fileGetExecutablePathFromRegistry(program, ""), E_FAIL);
}

TEST_F(Programs, OpensAnAddressInTheBrowserAsOneArgument)
{
    // Has to run before the registration below, while neither side knows a browser.
    EXPECT_EQ(vyxutil_fileExecuteURL("http://host/", "x"), E_FAIL) << "no browser in the store or on the host";
    registerOpenCommand(".htm", std::string(QAN_UTIL_TEST_HELPER) + " %1");

    ASSERT_EQ(vyxutil_fileExecuteURL("http://host/a b/", "page?q=<x>;$(id)"), S_OK);
    // The blank and the angle brackets are escaped, while ;$(id) arrives literally. All of it
    // stands on one line, so the helper received a single argument and no shell took it apart.
    EXPECT_EQ(waitForOpened(), "http://host/a%20b/page?q=%3Cx%3E;$(id)");
    ASSERT_EQ(vyxutil_fileExecuteURL("http://host/only", nullptr), S_OK);
    EXPECT_EQ(waitForOpened(), "http://host/only");
    EXPECT_FALSE(fs::exists(tmp_ / "1.htm"));
    // The browser would read a leading dash as one of its own options, so such a text is refused
    // before anything is started.
    EXPECT_EQ(vyxutil_fileExecuteURL("--help", nullptr), E_FAIL) << "an option is no address";
}

TEST_F(Programs, OpensAnAddressWithTheHostsHandlerWhereTheStoreHasNone)
{
    // The handler of the address's scheme, started through its desktop entry.
    desktop_.addApplication("qanbrowser.desktop",
                            std::string("\"") + QAN_UTIL_TEST_HELPER + "\" --name=%c \"%u stays\" %u %i %d",
                            "Icon=qan-web\n");
    // This command has no field for the address, which is why the address is expected at its end.
    desktop_.addApplication("qanpages.desktop", std::string(QAN_UTIL_TEST_HELPER) + " --pages");
    desktop_.setDefault("x-scheme-handler/https", "qanbrowser.desktop");
    desktop_.setDefault("text/html", "qanpages.desktop");

    ASSERT_EQ(vyxutil_fileExecuteURL("https://host/a b", nullptr), S_OK);
    // %c became the entry's name, the quoted %u stayed as text, the bare %u became the address, %i
    // became two arguments, and %d vanished.
    EXPECT_EQ(waitForOpened(), "--name=qanbrowser.desktop\n%u stays\nhttps://host/a%20b\n--icon\nqan-web");
    // Another scheme: the handler of web pages, the address added at the end.
    ASSERT_EQ(vyxutil_fileExecuteURL("ftp://host/", "f;$(id)"), S_OK);
    EXPECT_EQ(waitForOpened(), "--pages\nftp://host/f;$(id)");

    // Where the desktop's lists know no handler, its own opener.
    qantest::HostDesktop bare;
    // The only program here is the opener itself, with no entries or defaults.
    bare.addProgram("xdg-open", QAN_UTIL_TEST_HELPER);
    ASSERT_EQ(vyxutil_fileExecuteURL("https://host/", "x"), S_OK);
    EXPECT_EQ(waitForOpened(), "https://host/x");
}

TEST(DialogFilters, BecomeZeroSeparatedLists)
{
    char out[64];
    // The filler shows which bytes were written and which were not.
    std::memset(out, '#', sizeof out);
    vyxutil_fileFilterPrepare(out, sizeof out, "Text|*.txt|All|*.*|");
    // The 19 characters keep their places with each bar turned into a zero, and two more zeros
    // follow, 21 bytes in all. The explicit length is needed because the text holds zeros.
    EXPECT_EQ(std::string(out, 21), std::string("Text\0*.txt\0All\0*.*\0\0", 21));

    std::memset(out, '#', sizeof out);
    vyxutil_fileFilterPrepare(out, 8, "Text;*.txt;");
    // Semicolons separate as well. Of the 8 bytes, 6 hold "Text", a zero and "*", and the last 2
    // are the closing zeros; the ninth byte keeps its filler.
    EXPECT_EQ(std::string(out, 9), std::string("Text\0*\0\0#", 9)) << "cut, still ending with two zeros";

    vyxutil_fileFilterPrepare(out, sizeof out, nullptr);
    EXPECT_GT(std::strlen(out), 0u) << "the library's default filter";
    // The second string starts one past the first one's zero.
    const std::size_t first = std::strlen(out);
    EXPECT_GT(std::strlen(out + first + 1), 0u) << "a description and a pattern";
}

} // namespace
