/*
 * Loads real shared objects through the module loader and checks names, handles, exports,
 * addresses and errors. A name is mapped to a file, the file to one counted handle, and the handle
 * to symbols or a file name; moduleOfAddress goes the other way, from code to handle. Tests that
 * need several modules copy the one test library under other names or into other folders, since a
 * module is told apart by its resolved file and not by its contents. Symbols may be called only
 * while a reference to their module is held.
 */
#include "platform/module.h"

#include "platform/winerror.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using AddFunction = int (*)(int, int);

// Built on the folder the loader itself reports, so the tests do not depend on the current
// directory.
std::string binFile(const char* leaf) { return plat::moduleFolder() + "/" + leaf; }

// Restores an environment variable when the test ends.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        // The old value is copied before setenv runs, because the pointer from getenv leads into
        // the environment and may no longer hold once that changes.
        if (const char* old = std::getenv(name))
            old_ = old, hadOld_ = true;
        setenv(name, value, 1);
    }
    // A variable that was unset is removed again, not left empty. The two differ for code that
    // asks only whether it exists.
    ~ScopedEnv() { hadOld_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

private:
    // Not copied: the name must outlive this object, as the string literals passed here do.
    const char* name_;
    std::string old_;
    bool hadOld_ = false;
};

TEST(ModuleFolder, IsTheFolderOfThePlatformLibraryAndDataHomeFollowsQanHome)
{
    const std::string folder = plat::moduleFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(fs::is_regular_file(folder + "/libQanPlatform.so")) << folder;
    EXPECT_NE(folder.back(), '/');

    EXPECT_EQ(plat::dataHome(), qantest::dataHome().string());
    {
        // The folder need not exist: the value is taken as given, apart from the slash at its end.
        ScopedEnv env("QAN_HOME", "/some/where/");
        EXPECT_EQ(plat::dataHome(), "/some/where");
    }
    {
        // An empty QAN_HOME counts as none, and the data home falls back to the module's folder.
        ScopedEnv env("QAN_HOME", "");
        EXPECT_EQ(plat::dataHome(), folder);
    }
}

TEST(ModuleLoader, FindsAModuleByBareNameDllNameAndAnyCase)
{
    // Every spelling leads to libQanTestModule.so: the "lib" and ".so" are added where missing, a
    // ".dll" is dropped, and case is ignored.
    for (const char* name : {"QanTestModule", "QanTestModule.dll", "qantestmodule.DLL", "QANTESTMODULE",
                             "libQanTestModule.so"}) {
        SCOPED_TRACE(name);
        const plat::ModuleHandle m = plat::loadModule(name);
        ASSERT_TRUE(m) << plat::moduleErrorText();
        auto add = plat::moduleFunction<AddFunction>(m, "qanTestModuleAdd");
        ASSERT_NE(add, nullptr) << plat::moduleErrorText();
        EXPECT_EQ(add(2, 3), 5);
        EXPECT_EQ(plat::moduleFileName(m), fs::canonical(binFile("libQanTestModule.so")).string());
        // Unloading in each pass makes the next spelling find the file by itself, not a module
        // still loaded under an earlier one.
        EXPECT_TRUE(plat::unloadModule(m));
    }
}

TEST(ModuleLoader, CountsReferencesAndRefusesAStaleHandle)
{
    const plat::ModuleHandle first = plat::loadModule("QanTestModule");
    const plat::ModuleHandle second = plat::loadModule("qantestmodule.dll");
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second) << "one file, one handle";

    ASSERT_TRUE(plat::unloadModule(first));
    // first and second are equal handles, so the count belongs to the module and not to the
    // variable: either may be used until the last reference goes.
    EXPECT_NE(plat::moduleSymbol(second, "qanTestModuleAdd"), nullptr) << "one reference is left";
    ASSERT_TRUE(plat::unloadModule(second));

    // After the last unload the handle is refused by each call, and a further unload fails without
    // taking a reference from anyone.
    EXPECT_EQ(plat::moduleSymbol(first, "qanTestModuleAdd"), nullptr);
    EXPECT_EQ(plat::moduleErrorCode(), plat::ERROR_INVALID_HANDLE);
    EXPECT_FALSE(plat::unloadModule(first));
    EXPECT_EQ(plat::moduleErrorCode(), plat::ERROR_INVALID_HANDLE);
    EXPECT_EQ(plat::moduleFileName(first), "");
    for (std::uint32_t garbage : {0u, 1u, 0xFFFFFFFFu})
        EXPECT_FALSE(plat::unloadModule(plat::ModuleHandle{garbage})) << garbage;
}

TEST(ModuleLoader, LoadsFromTheFolderOfAPathWithTheSameNameMapping)
{
    const fs::path folder = qantest::freshFolder();
    fs::copy_file(binFile("libQanTestModule.so"), folder / "libQanTestModule.so");
    const std::string relative = fs::relative(folder, fs::current_path()).string();
    // The second name uses a backslash and a relative folder: both separators are understood, and
    // the path starts from the current directory.
    for (const std::string& name : {folder.string() + "/QANTESTMODULE.dll", relative + "\\qantestmodule"}) {
        SCOPED_TRACE(name);
        const plat::ModuleHandle m = plat::loadModule(name.c_str());
        ASSERT_TRUE(m) << plat::moduleErrorText();
        // A library of this name also lies in the module's folder, so the full path is compared to
        // prove that the copy was loaded.
        EXPECT_EQ(plat::moduleFileName(m), fs::canonical(folder / "libQanTestModule.so").string());
        EXPECT_NE(plat::moduleSymbol(m, "qanTestModuleAdd"), nullptr);
        EXPECT_TRUE(plat::unloadModule(m));
    }
    // A name with a folder is looked for in that folder only.
    const std::string elsewhere = qantest::freshFolder().string() + "/QanPlatform";
    // QanPlatform exists beside the tests and is already loaded, so this would succeed if the
    // loader fell back to its usual folder or went by the leaf alone.
    EXPECT_FALSE(plat::loadModule(elsewhere.c_str()));
}

TEST(ModuleLoader, ReportsMissingModulesSymbolsAndBadFiles)
{
    const fs::path folder = qantest::freshFolder();
    {
        // The file has the mapped name, so the load finds it and fails on its contents:
        // ERROR_BAD_EXE_FORMAT, not ERROR_MOD_NOT_FOUND. It is closed before the loader reads it.
        std::FILE* f = std::fopen((folder / "libBroken.so").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("not a shared object", f);
        std::fclose(f);
    }
    struct Case {
        // An empty name and a path ending in a slash share one code, and only the error text tells
        // them apart.
        std::string name;
        plat::DWORD code;
        const char* mentions;
    } cases[] = {
        {"QanNoSuchModule", plat::ERROR_MOD_NOT_FOUND, "QanNoSuchModule"},
        {"", plat::ERROR_MOD_NOT_FOUND, "no module name"},
        {folder.string() + "/", plat::ERROR_MOD_NOT_FOUND, "names no module"},
        {folder.string() + "/Broken.dll", plat::ERROR_BAD_EXE_FORMAT, "libBroken.so"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(plat::loadModule(c.name.c_str())) << c.name;
        EXPECT_EQ(plat::moduleErrorCode(), c.code) << c.name;
        EXPECT_NE(std::string(plat::moduleErrorText()).find(c.mentions), std::string::npos)
            << c.name << ": " << plat::moduleErrorText();
    }
    EXPECT_FALSE(plat::loadModule(nullptr));

    const plat::ModuleHandle m = plat::loadModule("QanTestModule");
    ASSERT_TRUE(m);
    // Missing, not exported, and only in a dependency (the C library).
    for (const char* symbol : {"qanTestModuleMissing", "qanTestModuleHidden", "malloc"}) {
        // A plain dlsym on the handle also searches the libraries it depends on and would find
        // malloc. Only the module's own exports may count here.
        EXPECT_EQ(plat::moduleSymbol(m, symbol), nullptr) << symbol;
        EXPECT_EQ(plat::moduleErrorCode(), plat::ERROR_PROC_NOT_FOUND) << symbol;
        EXPECT_NE(std::string(plat::moduleErrorText()).find(symbol), std::string::npos) << plat::moduleErrorText();
    }
    EXPECT_TRUE(plat::unloadModule(m));
}

TEST(ModuleLoader, ThreadsLoadAndUnloadTogether)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            // With four threads the count can fall to zero and rise again at any moment, so each
            // load may find the module present, gone or just arriving. The function is called only
            // between this thread's own load and unload.
            for (int i = 0; i < 50; ++i) {
                const plat::ModuleHandle m = plat::loadModule(i % 2 ? "QanTestModule" : "qantestmodule.dll");
                // A failed ASSERT returns from this lambda alone; the other threads go on and are
                // still joined below.
                ASSERT_TRUE(m) << plat::moduleErrorText();
                auto add = plat::moduleFunction<AddFunction>(m, "qanTestModuleAdd");
                ASSERT_NE(add, nullptr) << plat::moduleErrorText();
                EXPECT_EQ(add(i, 1), i + 1);
                ASSERT_TRUE(plat::unloadModule(m));
            }
        });
    }
    for (auto& t : threads)
        t.join();
}

// Each load resolves the file as it is at that moment: a link to a module
// (as the module's folder or as the file) names the file it leads to, and a
// link replaced by a file is that file at the next load.
TEST(ModuleLoader, LoadsBesideAModuleWhatItsLinksLeadToNow)
{
    // Both folders are made free of links first, since moduleFileName reports resolved paths and
    // the strings are compared directly.
    const fs::path folder = fs::canonical(qantest::freshFolder());
    const fs::path elsewhere = fs::canonical(qantest::freshFolder());
    fs::copy_file(binFile("libQanTestModule.so"), folder / "libQanTestModule.so");
    fs::copy_file(binFile("libQanTestModule.so"), elsewhere / "libQanTestModule.so");
    const plat::ModuleHandle m = plat::loadModule((folder / "QanTestModule").c_str());
    ASSERT_TRUE(m) << plat::moduleErrorText();
    // An address inside m tells loadModuleBeside whose folder to search, so m stays loaded until
    // the last use of the anchor.
    const void* anchor = plat::moduleSymbol(m, "qanTestModuleAdd");
    ASSERT_NE(anchor, nullptr);

    const fs::path linkedFolder = qantest::freshFolder() / "linked";
    fs::create_directory_symlink(folder, linkedFolder);
    // This load takes a second reference to m, given back on the next line; the first lasts to the
    // end of the test.
    EXPECT_EQ(plat::loadModule((linkedFolder / "qantestmodule.dll").c_str()), m) << "one file, one handle";
    EXPECT_TRUE(plat::unloadModule(m));

    fs::create_symlink(elsewhere / "libQanTestModule.so", folder / "libQanSibling.so");
    plat::ModuleHandle sibling = plat::loadModuleBeside(anchor, "QanSibling");
    ASSERT_TRUE(sibling) << plat::moduleErrorText();
    // The file was found under the link's name beside the anchor, but the module is known by the
    // file the link leads to.
    EXPECT_EQ(plat::moduleFileName(sibling), (elsewhere / "libQanTestModule.so").string());
    EXPECT_EQ(plat::moduleOfAddress(plat::moduleSymbol(sibling, "qanTestModuleAdd")), sibling);
    EXPECT_TRUE(plat::unloadModule(sibling));

    // The link has to go first, because copy_file fails when its target exists, and a link to a
    // file counts as existing.
    fs::remove(folder / "libQanSibling.so");
    fs::copy_file(binFile("libQanTestModule.so"), folder / "libQanSibling.so");
    sibling = plat::loadModuleBeside(anchor, "QanSibling.dll");
    ASSERT_TRUE(sibling) << plat::moduleErrorText();
    EXPECT_EQ(plat::moduleFileName(sibling), (folder / "libQanSibling.so").string());
    // Both files have the same bytes, yet they are two modules, each mapped at its own address
    // while m is still loaded.
    EXPECT_NE(plat::moduleSymbol(sibling, "qanTestModuleAdd"), anchor) << "its own copy, not the first";
    EXPECT_TRUE(plat::unloadModule(sibling));
    EXPECT_TRUE(plat::unloadModule(m));
}

// Gives the tests an address that lies in the test program itself and not in a library.
int functionOfTheProgram() { return 0; }

TEST(ModuleLoader, FindsTheModuleOfAnAddress)
{
    const plat::ModuleHandle m = plat::loadModule("QanTestModule");
    ASSERT_TRUE(m);
    EXPECT_EQ(plat::moduleOfAddress(plat::moduleSymbol(m, "qanTestModuleAdd")), m);

    // A linked module: its handle stays valid and it stays loaded.
    const plat::ModuleHandle platform = plat::moduleOfAddress(reinterpret_cast<const void*>(&plat::loadModule));
    ASSERT_TRUE(platform) << plat::moduleErrorText();
    EXPECT_EQ(plat::moduleFileName(platform), fs::canonical(binFile("libQanPlatform.so")).string());
    EXPECT_EQ(plat::loadModule("QanPlatform.dll"), platform);
    // Gives back only the reference taken on the line above. The library is linked to the program,
    // so the handle must go on answering afterwards.
    EXPECT_TRUE(plat::unloadModule(platform));
    EXPECT_EQ(plat::moduleFileName(platform), fs::canonical(binFile("libQanPlatform.so")).string());
    // The mangled name of plat::loadModule(const char*), which is how a C++ function is exported.
    EXPECT_NE(plat::moduleSymbol(platform, "_ZN4plat10loadModuleEPKc"), nullptr) << plat::moduleErrorText();

    const plat::ModuleHandle program = plat::moduleOfAddress(reinterpret_cast<const void*>(&functionOfTheProgram));
    ASSERT_TRUE(program);
    EXPECT_EQ(plat::moduleFileName(program), fs::canonical("/proc/self/exe").string());
    // An empty handle means the program itself here, whereas a stale one yields an empty string.
    EXPECT_EQ(plat::moduleFileName(plat::ModuleHandle{}), fs::canonical("/proc/self/exe").string());

    // A stack address belongs to no loaded file, so the look-up must fail and not name the nearest
    // module.
    int onTheStack = 0;
    EXPECT_FALSE(plat::moduleOfAddress(&onTheStack));
    EXPECT_EQ(plat::moduleErrorCode(), plat::ERROR_MOD_NOT_FOUND);
    EXPECT_TRUE(plat::unloadModule(m));
}

// The module of an address and a module's exports are answered from what the
// loader found before, for as long as the module stays loaded: a module
// unloaded and another loaded, perhaps where it was, is answered anew.
TEST(ModuleLoader, AnswersAddressesAndExportsOfTheModulesLoadedNow)
{
    const fs::path folder = fs::canonical(qantest::freshFolder());
    for (const char* leaf : {"libQanFirstCopy.so", "libQanSecondCopy.so"})
        fs::copy_file(binFile("libQanTestModule.so"), folder / leaf);
    // Repeated so that a later round can meet addresses an earlier one left behind.
    for (int round = 0; round < 3; ++round) {
        const plat::ModuleHandle first = plat::loadModule((folder / "QanFirstCopy").c_str());
        ASSERT_TRUE(first) << plat::moduleErrorText();
        const auto add = plat::moduleFunction<AddFunction>(first, "qanTestModuleAdd");
        ASSERT_NE(add, nullptr) << plat::moduleErrorText();
        // Asked twice on purpose: the second answer may come from what the first look-up kept and
        // must be the same.
        EXPECT_EQ(plat::moduleFunction<AddFunction>(first, "qanTestModuleAdd"), add);
        EXPECT_EQ(add(round, 2), round + 2);
        EXPECT_EQ(plat::moduleOfAddress(reinterpret_cast<const void*>(add)), first);
        EXPECT_EQ(plat::moduleSymbol(first, "qanTestModuleHidden"), nullptr) << "not exported";
        EXPECT_EQ(plat::moduleErrorCode(), plat::ERROR_PROC_NOT_FOUND);
        ASSERT_TRUE(plat::unloadModule(first));

        EXPECT_EQ(plat::moduleSymbol(first, "qanTestModuleAdd"), nullptr) << "a stale handle finds no export";
        EXPECT_EQ(plat::moduleErrorCode(), plat::ERROR_INVALID_HANDLE);
        // From the unload on, add is just a number to look up; calling it would run code that is
        // no longer mapped.
        EXPECT_FALSE(plat::moduleOfAddress(reinterpret_cast<const void*>(add))) << "its file is closed";

        const plat::ModuleHandle second = plat::loadModule((folder / "QanSecondCopy").c_str());
        ASSERT_TRUE(second) << plat::moduleErrorText();
        const auto other = plat::moduleFunction<AddFunction>(second, "qanTestModuleAdd");
        ASSERT_NE(other, nullptr) << plat::moduleErrorText();
        EXPECT_EQ(other(round, 3), round + 3);
        // The second copy may be mapped where the first one was, so that other equals add. An
        // answer kept from the first module would then name the wrong file, which the checks below
        // would show.
        const plat::ModuleHandle holder = plat::moduleOfAddress(reinterpret_cast<const void*>(other));
        EXPECT_EQ(holder, second);
        EXPECT_EQ(plat::moduleFileName(holder), (folder / "libQanSecondCopy.so").string());
        ASSERT_TRUE(plat::unloadModule(second));
    }
}

} // namespace

// A module whose constructors load another takes the table's lock inside
// the loader's own; a look-up asking the loader while holding the table's
// lock then waits on it for ever. Looks for a name the module lacks (never
// kept, so the loader is asked every time) run beside loads and unloads of
// such a module.
TEST(ModuleLoader, LooksUpExportsWhileAModuleLoadsAnotherAsItLoads)
{
    // Run in a child with a limit of 120 seconds, so that a deadlock fails this test and does not
    // hang the whole run. The lambda reports by its result: 0 for success, 1 if the first load
    // failed, 2 for a failure later on.
    EXPECT_TRUE(qantest::endsInAChild([] {
        const plat::ModuleHandle held = plat::loadModule("QanTestModule");
        if (!held)
            return 1;
        std::atomic<bool> loading{true};
        // Failures are counted across both threads and decide the child's result at the end.
        std::atomic<int> failures{0};
        std::thread looker([&] {
            while (loading.load())
                if (plat::moduleSymbol(held, "qanTestModuleAbsent") || plat::moduleErrorCode() != plat::ERROR_PROC_NOT_FOUND)
                    ++failures;
        });
        for (int i = 0; i < 300; ++i) {
            const plat::ModuleHandle m = plat::loadModule("QanTestLoadingModule");
            auto heldByIt = m ? plat::moduleFunction<int (*)()>(m, "qanTestLoadingModuleHeld") : nullptr;
            // The order matters: the function is called before unloadModule takes its code away,
            // and a failed load skips both.
            if (!heldByIt || heldByIt() != 1 || !plat::unloadModule(m))
                ++failures;
        }
        // Must come before the join, since the looker runs until it sees this. The held module is
        // unloaded only after that, as the looker uses its handle.
        loading = false;
        looker.join();
        return failures.load() == 0 && plat::unloadModule(held) ? 0 : 2;
    }, std::chrono::seconds(120)));
}
