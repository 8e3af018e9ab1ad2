// The running viewer driven by a Python script in another process through
// its automation object: found in the running-object table by its ProgID,
// its members answer there, an object it gives back is driven too, and the
// comment file it creates is a compound file another reader opens.

#include "tests/support/childprocess.h"
#include "tests/support/testing.h"
#include "tests/support/virtual_screen.h"

#include "platform/module.h"
#include "platform/profile.h"
#include "platform/spooler/tests/privatecupsd.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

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

// The viewer started with the engines given (their files in order) and its
// trace at home, once its automation object is registered as running.
std::unique_ptr<qantest::Child> startViewer(const fs::path& home, const std::vector<std::string>& engines)
{
    std::vector<plat::ProfileWrite> list = {
        {"QZIMG", "EnginesTotal", std::to_string(engines.size())},
        {"QZIMG", "EnginesToLoad", std::to_string(engines.size())}};
    for (std::size_t i = 0; i < engines.size(); ++i) {
        const std::string section = "Engine_" + std::to_string(i + 1);
        list.push_back({"QZIMG", section, std::to_string(i + 1)});
        list.push_back({section, "FileName", engines[i]});
    }
    plat::profileWriteStrings(list, (home / "VUZozaro.ini").c_str());
    const fs::path trace = home / "viewer.trace";
    plat::profileWriteStrings({{"TRACE", "LUMOVIEW_TRACE_FILE", trace.string()}, {"TRACE", "LUMOVIEW_TRACE_LEVEL", "1"}},
                              (home / "lumoview.ini").c_str());
    const std::vector<std::string> environment = qantest::environmentWith(
        {{"QAN_HOME", home.string()}, {"VUZOZARO", ""}, {"DISPLAY", ""}, {"QT_QPA_PLATFORM", "minimal"},
         {"LSAN_OPTIONS", std::string("suppressions=") + QAN_VIEWER_LSAN + ":print_suppressions=0"}});
    auto viewer = std::make_unique<qantest::Child>(std::vector<std::string>{plat::moduleFolder() + "/lumoview"},
                                                   environment);
    EXPECT_TRUE(qantest::waitUntil(
        [&] { return traceLinesWith(trace, "The automation object is registered as running") == 1; },
        std::chrono::seconds(60)))
        << viewer->output();
    return viewer;
}

// A Python script of this folder run against the viewer; what it said once
// it said END (or gave up).
std::string runScript(const fs::path& home, const std::string& script, const std::vector<std::string>& arguments)
{
    const std::string modules = plat::moduleFolder();
    const std::vector<std::string> scriptEnvironment = qantest::environmentWith(
        {{"QAN_HOME", home.string()}, {"QAN_MODULE_DIR", modules}, {"PYTHONPATH", modules},
         {"PYTHONDONTWRITEBYTECODE", "1"}, {"LD_PRELOAD", qantest::sanitizerPreload()},
         {"ASAN_OPTIONS", "detect_leaks=0"}});
    std::vector<std::string> command = {"/usr/bin/python3", std::string(QAN_VIEWER_SCRIPTS) + "/" + script};
    command.insert(command.end(), arguments.begin(), arguments.end());
    qantest::Child python(command, scriptEnvironment);
    python.waitFor("(?:^|\n)END\n", 120);
    return python.output();
}

TEST(ViewerAutomation, AScriptInAnotherProcessDrivesTheRunningViewer)
{
    const fs::path home = qantest::freshFolder("automation-home");
    const fs::path folder = qantest::freshFolder("automation-documents");
    const std::string page = (folder / "page.tif").string();
    ASSERT_EQ(qantest::commandOutput(std::string("tiffcp ") + QAN_TIFF_PAGE + ",0 '" + page + "' 2>&1"), "");
    const auto viewer = startViewer(home, {QAN_ORVBR_ENGINE});
    const std::string said = runScript(home, "drive_viewer.py", {page});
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
                    "summary page.tif | Written by a script | lumoview | revision 1\n"
                    "no comment file ''\n"
                    "defaults file True\n"
                    "END\n")
        << said << "\n--- viewer ---\n" << viewer->output();
    EXPECT_TRUE(fs::exists(comment));
    EXPECT_FALSE(fs::exists("/no/such/folder/x.qzc"));
    viewer->end(SIGKILL);
}

// The menu manager a script gets: its commands listed by path, File > Print
// switched off and on again, and the system menu's Close switched.
TEST(ViewerAutomation, AScriptSwitchesTheViewersCommandsOffAndOn)
{
    const fs::path home = qantest::freshFolder("automation-menus-home");
    const std::string page = (home / "page.tif").string();
    ASSERT_EQ(qantest::commandOutput(std::string("tiffcp ") + QAN_TIFF_PAGE + ",0 '" + page + "' 2>&1"), "");
    const auto viewer = startViewer(home, {QAN_ORVBR_ENGINE});
    const std::string said = runScript(home, "drive_menus.py", {page});
    EXPECT_EQ(said, "document True 1\n"
                    "listed File File|New True ''\n"
                    "disable 0 0 0 False\n"
                    "refused -2 False 0\n"
                    "unknown -1 -1 -1 False False True\n"
                    "chosen while off True\n"
                    "enable True 1 True\n"
                    "chosen while on True\n"
                    "settings True True\n"
                    "system True 1 -1 False True\n"
                    "rows posted while hidden True 1\n"
                    "END\n")
        << said << "\n--- viewer ---\n" << viewer->output();
    // Only the print chosen while the command was on reached its dialog (the
    // child's headless view has nobody to answer it).
    const std::string output = viewer->output();
    int dialogs = 0;
    for (std::size_t at = output.find("nobody answers dialog"); at != std::string::npos;
         at = output.find("nobody answers dialog", at + 1))
        ++dialogs;
    EXPECT_EQ(dialogs, 1) << output;
    viewer->end(SIGKILL);
}

// Documents made by a script: a file added, a page shown through the view
// object, two pages printed silently into a private scheduler's queue, and
// the reason of a print the engine cannot paint read back from a hidden
// document.
TEST(ViewerAutomation, AScriptMakesDocumentsShowsAPageAndPrintsThem)
{
    const fs::path home = qantest::freshFolder("automation-print-home");
    const fs::path folder = qantest::freshFolder("automation-print-documents");
    const std::string pages = (folder / "two.tif").string();
    ASSERT_EQ(qantest::commandOutput(std::string("tiffcp ") + QAN_TIFF_PAGE + ",0 " + QAN_TIFF_PAGE + ",0 '" + pages
                                     + "' 2>&1"),
              "");
    // An engine that opens ".fkc" files and cannot paint their pages.
    const fs::path blankEngine = folder / "blank.ENG";
    fs::copy_file(QAN_FAKE_ENGINE, blankEngine);
    std::ofstream(folder / "blank.ENG.script") << "accept=.fkc\nsize=100,80\nfail=ShowPage\n";
    const fs::path unpaintable = folder / "blank.fkc";
    std::ofstream(unpaintable) << 1 << "\n";

    qantest::PrivateCupsd scheduler(QAN_PPD_FOLDER);
    const auto viewer = startViewer(home, {QAN_ORVBR_ENGINE, blankEngine.string()});
    const std::string said = runScript(home, "drive_document.py", {pages, "QanRaw", unpaintable.string()});
    EXPECT_EQ(said, "empty 0 0 last error 0\n"
                    "added True pages 2 files 1\n"
                    "view shows 2 True active 2\n"
                    "printer True\n"
                    "page set-up True header True\n"
                    "refused False False False False\n"
                    "printed True\n"
                    "hidden added True pages 1\n"
                    "hidden printed False\n"
                    "reason names the error True True\n"
                    "END\n")
        << said << "\n--- viewer ---\n" << viewer->output();
    // The queue's device file is whole once pdfinfo reads it: one page a sheet.
    std::string printed;
    for (int i = 0; i < 300 && printed.empty(); ++i) {
        printed = qantest::commandOutput("pdfinfo '" + scheduler.rawOutput().string()
                                         + "' 2>/dev/null | grep '^Pages:' | tr -s ' '");
        if (printed.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(printed, "Pages: 2\n");
    viewer->end(SIGKILL);
}

} // namespace
