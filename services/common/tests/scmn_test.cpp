// services/common/tests/scmn_test.cpp — the common server functions.

#include "services/common/vyx3scmn.h"

#include "platform/file.h"
#include "platform/profile.h"
#include "platform/statuswindow.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::vector<BYTE> printRequestWithCopies(std::int32_t copies)
{
    std::vector<BYTE> request(2576);
    std::memcpy(request.data() + 1480, &copies, sizeof copies);
    return request;
}

TEST(PrintCommandArguments, FileNameAndCopiesAreFilledIn)
{
    const auto request = printRequestWithCopies(2);
    struct Case {
        const char* what;
        const char* commandTemplate;
        const char* path;
        std::size_t size;
        HRESULT result;
        const char* expected;
    };
    const Case cases[] = {
        {"quoted file name", "lp -n %numcopies \"%FileName%\"", "/tmp/a b.ps", 512, S_OK, "lp -n 2 \"/tmp/a b.ps\""},
        {"bare file name gets quotes", "lp %filename% -n%numcopies", "/tmp/a b.ps", 512, S_OK,
         "lp \"/tmp/a b.ps\" -n2"},
        {"every occurrence", "\"%filename%\" \"%filename%\"", "/f", 512, S_OK, "\"/f\" \"/f\""},
        {"a path that reads like a template stays as it is", "print %filename%", "/tmp/%numcopies", 512, S_OK,
         "print \"/tmp/%numcopies\""},
        {"too long", "print %filename%", "/a/long/path/name", 10, E_FAIL, ""},
    };
    for (const Case& c : cases) {
        char out[512] = {};
        EXPECT_EQ(vyx3scmn_printCmdSubstituteArgs(out, c.size, c.commandTemplate, c.path, request.data()), c.result)
            << c.what;
        if (c.result == S_OK) {
            EXPECT_STREQ(out, c.expected) << c.what;
        }
    }
    char out[16];
    EXPECT_EQ(vyx3scmn_printCmdSubstituteArgs(out, sizeof out, nullptr, "/f", request.data()), E_POINTER);
}

std::atomic<int> gStopAfter{0};
BOOL stopAfterSomeCalls(BOOL) { return --gStopAfter <= 0 ? 1 : 0; }

TEST(FileWait, EndsWhenTheFileIsThereAndFree)
{
    const fs::path folder = qantest::freshFolder();
    const std::string ready = (folder / "ready.ps").string();
    std::ofstream(ready) << "x";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(vyx3scmn_delayUntilFileDone(ready.c_str(), 60, 0, nullptr), S_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "the limit was waited out";

    // Missing: fails at the limit.
    const std::string missing = (folder / "missing.ps").string();
    EXPECT_EQ(vyx3scmn_delayUntilFileDone(missing.c_str(), 1, 0, nullptr), E_FAIL);

    // Held open by its writer: waits until the writer lets it go.
    const std::string busy = (folder / "busy.ps").string();
    auto writer = std::make_unique<plat::File>();
    ASSERT_EQ(writer->open(busy, plat::File::kWrite, plat::File::kShareNone, plat::File::Disposition::kCreateAlways),
              0u);
    const auto busyStart = std::chrono::steady_clock::now();   // before the release's clock starts
    std::thread release([&] {
        std::this_thread::sleep_for(1200ms);
        writer->close();
    });
    EXPECT_EQ(vyx3scmn_delayUntilFileDone(busy.c_str(), 1, 0, nullptr), S_OK);   // the limit grew
    EXPECT_GE(std::chrono::steady_clock::now() - busyStart, 1s);
    release.join();

    // A stop ends the wait for a file that never comes.
    gStopAfter = 3;
    const auto stopStart = std::chrono::steady_clock::now();
    EXPECT_EQ(vyx3scmn_delayUntilFileDone(missing.c_str(), 0, 0, stopAfterSomeCalls), E_FAIL);
    EXPECT_LT(std::chrono::steady_clock::now() - stopStart, 60s) << "the default limit, ten minutes, was waited out";
}

TEST(PrinterLock, OneThreadAtATimeAndAStopEndsTheWait)
{
    ASSERT_TRUE(vyx3scmn_systemPrinterLock(nullptr));
    std::atomic<int> result{-1};
    gStopAfter = 2;
    std::thread other([&] { result = vyx3scmn_systemPrinterLock(stopAfterSomeCalls); });
    other.join();
    EXPECT_EQ(result, 0);   // stopped while the lock was held
    vyx3scmn_systemPrinterRelease();
    std::thread again([&] {
        result = vyx3scmn_systemPrinterLock(nullptr);
        vyx3scmn_systemPrinterRelease();
    });
    again.join();
    EXPECT_EQ(result, 1);
}

TEST(DefaultPrinter, WrittenOnceAsDeviceOfWinIni)
{
    const fs::path ini = fs::path(plat::profilePath("WIN.INI"));
    vyx3scmn_setDefaultPrinter("Office", "winspool", "ipp://host/printers/office");
    char device[256] = {};
    plat::profileGetString("windows", "device", "", device, sizeof device, "WIN.INI");
    EXPECT_STREQ(device, "Office,winspool,ipp://host/printers/office");
    const auto written = fs::last_write_time(ini);
    std::this_thread::sleep_for(20ms);
    vyx3scmn_setDefaultPrinter("OFFICE", "WinSpool", "ipp://host/printers/office");   // the same, in other case
    EXPECT_EQ(fs::last_write_time(ini), written);
}

TEST(Paths, JoinedWithOneSeparator)
{
    char out[261];
    for (const auto& [folder, name, expected] : {std::tuple{"/a/b", "c.txt", "/a/b/c.txt"},
                                                 std::tuple{"/a/b/", "c.txt", "/a/b/c.txt"},
                                                 std::tuple{"/a/b\\", "/c.txt", "/a/b/c.txt"}}) {
        EXPECT_EQ(vyx3scmn_getFullFileSpec(out, folder, name), S_OK);
        EXPECT_STREQ(out, expected) << folder << " + " << name;
    }
    char folder[261];
    vyx3scmn_productBuildPath(folder, {});
    EXPECT_TRUE(std::string(folder).ends_with("/")) << folder;
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
}

TEST(StatusWindowTexts, ArriveWithIndentAndLevel)
{
    plat::StatusWindowEndpoint window;
    ASSERT_EQ(window.create("scmn", 520), 0u);
    std::thread sender([&] { vyx3scmn_externalPostStatusStringMsg(window.handleText().c_str(), 3, 2, "printing page 1"); });
    std::string text;
    std::int32_t indent = 0, level = 0;
    for (int i = 0; i < 200 && text.empty(); ++i) {
        window.dispatch([&](const void* record, std::size_t size) {
            ASSERT_EQ(size, 520u);
            text = static_cast<const char*>(record);
            std::memcpy(&indent, static_cast<const BYTE*>(record) + 512, 4);
            std::memcpy(&level, static_cast<const BYTE*>(record) + 516, 4);
        });
        std::this_thread::sleep_for(10ms);
    }
    sender.join();
    EXPECT_EQ(text, "printing page 1");
    EXPECT_EQ(indent, 3);
    EXPECT_EQ(level, 2);
    // No such window: nothing happens.
    EXPECT_EQ(vyx3scmn_externalPostStatusStringMsg("0.nowhere", 0, 1, "lost"), 0);
    EXPECT_EQ(vyx3scmn_externalPostStatusStringMsg(nullptr, 0, 1, "lost"), 0);
}

} // namespace
