// The running viewer driven by a Python script in another process through
// its automation object: found in the running-object table by its ProgID,
// its members answer there, an object it gives back is driven too, and the
// comment file it creates is a compound file another reader opens.

#include "tests/support/childprocess.h"
#include "tests/support/testing.h"
#include "tests/support/virtual_screen.h"

#include "platform/module.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

int traceLinesWith(const fs::path& trace, const std::string& text)
{
    std::ifstream in(trace);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        n += line.find(text) != std::string::npos;
    return n;
}

TEST(ViewerAutomation, AScriptInAnotherProcessDrivesTheRunningViewer)
{
    const fs::path home = qantest::freshFolder("automation-home");
    const fs::path folder = qantest::freshFolder("automation-documents");
    const std::string page = (folder / "page.tif").string();
    ASSERT_EQ(qantest::commandOutput(std::string("tiffcp ") + QAN_TIFF_PAGE + ",0 '" + page + "' 2>&1"), "");
    plat::profileWriteStrings({{"QZIMG", "EnginesTotal", "1"},
                               {"QZIMG", "EnginesToLoad", "1"},
                               {"QZIMG", "Engine_1", "1"},
                               {"Engine_1", "FileName", QAN_ORVBR_ENGINE}},
                              (home / "VUZozaro.ini").c_str());
    const fs::path trace = home / "viewer.trace";
    plat::profileWriteStrings({{"TRACE", "LUMOVIEW_TRACE_FILE", trace.string()}, {"TRACE", "LUMOVIEW_TRACE_LEVEL", "1"}},
                              (home / "lumoview.ini").c_str());
    const std::string modules = plat::moduleFolder();
    const std::vector<std::string> environment = qantest::environmentWith(
        {{"QAN_HOME", home.string()}, {"VUZOZARO", ""}, {"DISPLAY", ""}, {"QT_QPA_PLATFORM", "minimal"},
         {"LSAN_OPTIONS", std::string("suppressions=") + QAN_VIEWER_LSAN + ":print_suppressions=0"}});
    qantest::Child viewer({modules + "/lumoview"}, environment);
    ASSERT_TRUE(qantest::waitUntil(
        [&] { return traceLinesWith(trace, "The automation object is registered as running") == 1; },
        std::chrono::seconds(60)))
        << viewer.output();

    const std::vector<std::string> scriptEnvironment = qantest::environmentWith(
        {{"QAN_HOME", home.string()}, {"QAN_MODULE_DIR", modules}, {"PYTHONPATH", modules},
         {"PYTHONDONTWRITEBYTECODE", "1"}, {"LD_PRELOAD", qantest::sanitizerPreload()},
         {"ASAN_OPTIONS", "detect_leaks=0"}});
    qantest::Child python({"/usr/bin/python3", std::string(QAN_VIEWER_SCRIPTS) + "/drive_viewer.py", page},
                          scriptEnvironment);
    python.waitFor("(?:^|\n)END\n", 120);
    const std::string said = python.output();
    const std::string comment = (folder / "page").string() + ".qzc";
    EXPECT_EQ(said, "window True\n"
                    "last error 0\n"
                    "thumbnails 2 True\n"
                    "large True\n"
                    "thumbnails 0 False\n"
                    "pages 0\n"
                    "set pages 0 True -1\n"
                    "set mode 2 True set mode 3 False mode 2\n"
                    "execute without a name False\n"
                    "set name True /tmp/capture.tif\n"
                    "capture types 0 title ''\n"
                    "parsed 2 /scans/two.tif\n"
                    "comment file " + comment + "\n"
                    "summary page.tif | Written by a script | lumoview\n"
                    "no comment file ''\n"
                    "END\n")
        << python.output() << "\n--- viewer ---\n" << viewer.output();
    EXPECT_TRUE(fs::exists(comment));
    EXPECT_FALSE(fs::exists("/no/such/folder/x.qzc"));
    viewer.end(SIGKILL);
}

} // namespace
