#include "platform/association.h"
#include "platform/registry.h"
#include "platform/version.h"
#include "platform/window.h"
#include "platform/winerror.h"
#include "tests/support/hostdesktop.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Sets the default value of a key of the store, as an installer registers it.
void registerDefault(plat::RegistryKey root, const std::string& key, const std::string& value,
                     DWORD type = plat::REG_SZ)
{
    plat::RegistryKey k;
    ASSERT_EQ(plat::regCreateKey(root, key.c_str(), plat::KEY_ALL_ACCESS, &k, nullptr), 0u) << key;
    ASSERT_EQ(plat::regSetValue(k, nullptr, type, value.c_str(), static_cast<DWORD>(value.size() + 1)), 0u) << key;
    plat::regCloseKey(k);
}

// A lookup's result and answer against a case's expectation (null: no
// association).
void expectAnswer(DWORD error, const std::string& answer, const char* expected, const char* what)
{
    if (expected) {
        EXPECT_EQ(error, 0u) << what;
        EXPECT_EQ(answer, expected) << what;
    } else {
        EXPECT_EQ(error, plat::ERROR_NO_ASSOCIATION) << what;
    }
}

TEST(Association, ReadsTheStoreAsTheShellDoes)
{
    qantest::HostDesktop nothingOnTheHost;
    registerDefault(HKEY_CLASSES_ROOT, ".htm", "htmlfile");
    registerDefault(HKEY_CLASSES_ROOT, "HTMLFile\\shell\\open\\command",
                    "\"/opt/web browser/bin/browse\" --new \"%1\"", plat::REG_EXPAND_SZ);
    registerDefault(HKEY_CLASSES_ROOT, ".dwg\\shell\\open\\command", "/usr/bin/cad %1");
    registerDefault(HKEY_CLASSES_ROOT, ".typed", "typewithoutcommand");
    registerDefault(HKEY_CLASSES_ROOT, ".typed\\shell\\open\\command", "/not/asked %1");
    registerDefault(HKEY_CLASSES_ROOT, ".escape", "..\\.dwg");
    registerDefault(HKEY_LOCAL_MACHINE, std::string(plat::kAppPathsKey) + "\\QanView.exe", "/opt/qan/QanView");

    struct Case {
        const char* extension;
        const char* command;   // null: no association
    } cases[] = {
        {".HTM", "\"/opt/web browser/bin/browse\" --new \"%1\""},   // through the file type, ignoring case
        {"htm", "\"/opt/web browser/bin/browse\" --new \"%1\""},
        {".dwg", "/usr/bin/cad %1"},                                 // no type: the extension's own command
        {".typed", nullptr},                                         // a type without a command
        {".escape", nullptr},                                        // a type naming another key's path
        {".pdf", nullptr},
        {".", nullptr},
        {"..\\.dwg", nullptr},
    };
    for (const Case& c : cases) {
        std::string command;
        expectAnswer(plat::associationOpenCommand(c.extension, &command), command, c.command, c.extension);
    }

    const auto dir = qantest::freshFolder();
    std::ofstream(dir / "page.HTM") << "x";
    std::ofstream(dir / "plain") << "x";
    std::string program;
    ASSERT_EQ(plat::findExecutable((dir / "page.HTM").string(), &program), 0u);
    EXPECT_EQ(program, "/opt/web browser/bin/browse");
    EXPECT_EQ(plat::findExecutable((dir / "missing.htm").string(), &program), plat::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(plat::findExecutable((dir / "plain").string(), &program), plat::ERROR_NO_ASSOCIATION);

    std::string path;
    ASSERT_EQ(plat::associationProgramPath("qanview.EXE", &path), 0u);
    EXPECT_EQ(path, "/opt/qan/QanView");
    EXPECT_EQ(plat::associationProgramPath("other.exe", &path), plat::ERROR_NO_ASSOCIATION);
    EXPECT_EQ(plat::associationProgramPath("..\\App Paths\\QanView.exe", &path), plat::ERROR_NO_ASSOCIATION);
    EXPECT_EQ(plat::hostProgramPath("QanView.exe", &path), plat::ERROR_NO_ASSOCIATION) << "not on the host";

    for (const char* key : {".htm", "htmlfile", ".dwg", ".typed", ".escape"})
        plat::regDeleteTree(HKEY_CLASSES_ROOT, key);
    plat::regDeleteTree(HKEY_LOCAL_MACHINE, (std::string(plat::kAppPathsKey) + "\\QanView.exe").c_str());
}

TEST(HostAssociation, FindsTheDesktopsDefaultApplication)
{
    qantest::HostDesktop desktop;
    for (const char* program : {"viewer", "archiver", "zipper", "editor", "other-editor", "c-editor", "cpp-editor"})
        desktop.addProgram(program, QAN_TEST_HELPER);

    desktop.addGlob(50, "application/pdf", "*.pdf");
    desktop.addGlob(50, "application/x-tar", "*.tar");
    desktop.addGlob(50, "application/x-compressed-tar", "*.tar.gz");   // the longer pattern wins
    desktop.addGlob(50, "application/gzip", "*.gz");
    desktop.addGlob(50, "text/x-csrc", "*.c");
    desktop.addGlob(50, "text/x-c++src", "*.C", "cs");
    desktop.addGlob(10, "text/plain", "*.txt");
    desktop.addGlob(60, "text/x-readme", "README");
    desktop.addGlob(50, "application/x-unhandled", "*.none");
    desktop.addGlob(50, "application/x-hidden", "*.hid");
    desktop.addGlob(50, "application/zip", "*.zip");

    desktop.addApplication("viewer.desktop", "viewer --page 1 %U");
    desktop.addApplication("archiver.desktop", "\"archiver\" %f");
    desktop.addApplication("zipper.desktop", "zipper");
    desktop.addApplication("c-editor.desktop", "c-editor %F");
    desktop.addApplication("cpp-editor.desktop", "cpp-editor %F");
    desktop.addApplication("hidden.desktop", "viewer %f", "Hidden=true\n");
    desktop.addApplication("untried.desktop", "viewer %f", "TryExec=no-such-program\n");
    // The user's folder has no cache: its entries declare their types.
    desktop.addApplication("kde/zipview.desktop", "zipper %f", "MimeType=application/x-other;application/zip;\n");
    desktop.addApplication("archive-view.desktop", "archiver %f", "MimeType=application/zip\n");
    // Shared: a mimeinfo.cache of applications that declare text types.
    desktop.addApplication("editor.desktop", "editor %f", {}, true);
    desktop.addApplication("vendor/other-editor.desktop", "other-editor %f", {}, true);
    std::filesystem::create_directories(desktop.shared() / "applications");
    std::ofstream(desktop.shared() / "applications" / "mimeinfo.cache")
        << "[MIME Cache]\ntext/plain=editor.desktop;vendor-other-editor.desktop;\n"
           "text/x-readme=editor.desktop;\n";

    desktop.setDefault("application/pdf", "gone.desktop;viewer.desktop;");   // the first installed one
    desktop.setDefault("application/x-tar", "archiver.desktop");
    desktop.setDefault("application/x-compressed-tar", "zipper.desktop");
    desktop.setDefault("text/x-csrc", "c-editor.desktop");
    desktop.setDefault("text/x-c++src", "cpp-editor.desktop");
    desktop.setDefault("application/x-hidden", "hidden.desktop;untried.desktop;");
    // A default of the shared list loses to the user's.
    desktop.writeMimeApps("[Default Applications]\napplication/pdf=zipper.desktop\n",
                          desktop.shared() / "applications");
    desktop.writeMimeApps("[Removed Associations]\ntext/plain=editor.desktop;\n");

    struct Case {
        const char* file;
        const char* program;   // null: no association
    } cases[] = {
        {"/docs/report.pdf", "viewer"},
        {"REPORT.PDF", "viewer"},           // globs ignore case
        {"backup.tar", "archiver"},         // a quoted program
        {"backup.tar.gz", "zipper"},
        {"unit.c", "c-editor"},
        {"unit.C", "cpp-editor"},           // a case-sensitive pattern
        {"notes.txt", "other-editor"},      // the cache, less the removed one; id to sub-folder
        {"/src/README", "editor"},          // a literal pattern
        {"bundle.zip", "archiver"},         // declared in entries: the first id in order
        {"data.none", nullptr},             // a type without an application
        {"secret.hid", nullptr},            // hidden, or its TryExec program missing
        {"archive.unknown", nullptr},
        {"noextension", nullptr},
    };
    for (const Case& c : cases) {
        std::string program;
        const std::string expected = c.program ? (desktop.bin() / c.program).string() : std::string();
        expectAnswer(plat::hostProgramForFile(c.file, &program), program, c.program ? expected.c_str() : nullptr,
                     c.file);
    }

    // The store's entry for a type comes first; without one the host answers.
    const auto dir = qantest::freshFolder();
    std::ofstream(dir / "a.pdf") << "x";
    std::string program;
    ASSERT_EQ(plat::findExecutable((dir / "a.pdf").string(), &program), 0u);
    EXPECT_EQ(program, (desktop.bin() / "viewer").string());
    EXPECT_EQ(plat::findExecutable((dir / "a.pdf").string(), &program, plat::AssociationSources::kStoreOnly),
              plat::ERROR_NO_ASSOCIATION);
    registerDefault(HKEY_CLASSES_ROOT, ".pdf\\shell\\open\\command", "/opt/reader %1");
    ASSERT_EQ(plat::findExecutable((dir / "a.pdf").string(), &program), 0u);
    EXPECT_EQ(program, "/opt/reader");
    plat::regDeleteTree(HKEY_CLASSES_ROOT, ".pdf");

    // Programs by executable name: along PATH, with or without ".exe".
    for (const char* name : {"viewer", "viewer.exe", "viewer.EXE"}) {
        std::string path;
        EXPECT_EQ(plat::hostProgramPath(name, &path), 0u) << name;
    }
    std::string path;
    EXPECT_EQ(plat::hostProgramPath("bin/viewer", &path), plat::ERROR_NO_ASSOCIATION) << "names only";
    EXPECT_EQ(plat::hostProgramPath(".exe", &path), plat::ERROR_NO_ASSOCIATION);
}

// With no program of its own for web pages the host's opener is asked: it
// gets the address as one argument, its own "none found" (3) and "the one
// found failed" (4) come back as failures, and one still running after its
// look-ups (a browser it runs itself) counts as opened and is left to run.
TEST(HostAssociation, AnAddressTheOpenerCannotOpenIsAFailure)
{
    qantest::HostDesktop desktop;
    const auto dir = qantest::freshFolder();
    const std::string got = (dir / "got").string(), stop = (dir / "stop").string();
    const std::string address = "file:///tmp/a page.htm";
    struct Case {
        const char* script;
        DWORD result;
    } cases[] = {
        {"exit 3", plat::ERROR_NO_ASSOCIATION},
        {"exit 4", plat::ERROR_GEN_FAILURE},
        {"exit 0", 0},
        {"while [ ! -e \"$STOP\" ]; do /bin/sleep 0.05; done", 0},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(got);
        std::ofstream(desktop.bin() / "xdg-open") << "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$#\" > '" << got
                                                  << "'\nSTOP='" << stop << "'\n" << c.script << "\n";
        std::filesystem::permissions(desktop.bin() / "xdg-open", std::filesystem::perms::owner_all);
        EXPECT_EQ(plat::hostOpenAddress(address), c.result) << c.script;
        std::ifstream in(got);
        const std::string said{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(said, address + "|1") << c.script;
    }
    std::ofstream(stop) << "";
}

// A window of the asking thread whose timer makes a file once another has
// been made (the opener has started) and two of its ticks have come since.
class OpenerReleasingWindow : public plat::Window {
public:
    OpenerReleasingWindow(std::string started, std::string released)
        : started_(std::move(started)), released_(std::move(released))
    {
        create();
        setTimer(1, 100);
    }
    int ticksWhileOpening = 0;

protected:
    void onTimer(UINT) override
    {
        if (std::filesystem::exists(started_) && ++ticksWhileOpening == 2)
            std::ofstream(released_) << "";
    }

private:
    std::string started_;
    std::string released_;
};

// While the opener looks for a program the asking thread's windows go on
// with their messages and timers: a desktop whose Help waited on the opener
// stood still, unpainted, for the whole of its look-ups. Here the opener
// ends only once a timer of the thread has come twice, and its answer
// still counts.
TEST(HostAssociation, TheAskingThreadsWindowsGoOnWhileTheOpenerLooks)
{
    qantest::HostDesktop desktop;
    const auto dir = qantest::freshFolder();
    const std::string got = (dir / "got").string(), go = (dir / "go").string();
    std::ofstream(desktop.bin() / "xdg-open") << "#!/bin/sh\n: > '" << got << "'\nn=0\nwhile [ ! -e '" << go
                                              << "' ]; do n=$((n + 1)); [ $n -gt 400 ] && exit 9; /bin/sleep 0.05; "
                                                 "done\nexit 4\n";
    std::filesystem::permissions(desktop.bin() / "xdg-open", std::filesystem::perms::owner_all);
    OpenerReleasingWindow window(got, go);
    EXPECT_EQ(plat::hostOpenAddress("file:///tmp/help.htm"), plat::ERROR_GEN_FAILURE)
        << "the opener's answer was not waited for while the thread's timers came";
    EXPECT_GE(window.ticksWhileOpening, 2);
    std::ofstream(go) << "";
}

TEST(ModuleVersion, EveryDeliverableCarriesItsRecord)
{
    plat::VersionResource r;
    ASSERT_EQ(r.load(QAN_PLATFORM_FILE), 0u);
    const void* data = nullptr;
    UINT length = 0;
    ASSERT_TRUE(r.query("\\", &data, &length));
    ASSERT_EQ(length, 52u);
    const auto* fixed = static_cast<const plat::FixedFileInfo*>(data);
    EXPECT_EQ(fixed->signature, plat::kFixedFileInfoSignature);
    EXPECT_EQ(fixed->fileVersionMS, (8u << 16) | 3u);
    EXPECT_EQ(fixed->fileVersionLS, (61u << 16) | 0u);

    ASSERT_TRUE(r.query("\\VarFileInfo\\Translation", &data, &length));
    ASSERT_EQ(length, 4u);
    WORD translation[2];
    std::memcpy(translation, data, 4);
    char block[64];
    std::snprintf(block, sizeof block, "\\StringFileInfo\\%04x%04x\\FileVersion", translation[0], translation[1]);
    ASSERT_TRUE(r.query(block, &data, &length));
    EXPECT_STREQ(static_cast<const char*>(data), "8.3.61.0");
    std::snprintf(block, sizeof block, "\\StringFileInfo\\%04x%04x\\FileDescription", translation[0], translation[1]);
    ASSERT_TRUE(r.query(block, &data, &length));
    EXPECT_STREQ(static_cast<const char*>(data), "QanPlatform");
    std::snprintf(block, sizeof block, "\\StringFileInfo\\%04x%04x\\ProductVersion", translation[0], 1252);
    EXPECT_FALSE(r.query(block, &data, &length)) << "no strings under another code page";
}

TEST(ModuleVersion, FilesWithoutARecordHaveNoVersion)
{
    const auto dir = qantest::freshFolder();
    // A cut copy of a real module: headers that point past the end of the file.
    std::ifstream in(QAN_PLATFORM_FILE, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(dir / "cut.so", std::ios::binary).write(bytes.data(), 4096);
    std::ofstream(dir / "text.dll") << "not a module";

    struct Case {
        std::string file;
        DWORD error;
    } cases[] = {
        {QAN_TEST_HELPER, plat::ERROR_RESOURCE_TYPE_NOT_FOUND},   // a test program gets no record
        {(dir / "cut.so").string(), plat::ERROR_RESOURCE_TYPE_NOT_FOUND},
        {(dir / "text.dll").string(), plat::ERROR_RESOURCE_TYPE_NOT_FOUND},
        {(dir / "missing.dll").string(), plat::ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        plat::VersionResource r;
        EXPECT_EQ(r.load(c.file), c.error) << c.file;
        EXPECT_FALSE(r.query("\\", nullptr, nullptr)) << c.file;
    }
}

} // namespace
