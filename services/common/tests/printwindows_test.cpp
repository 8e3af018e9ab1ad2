// services/common/tests/printwindows_test.cpp — what the print engine asks
// of QanSCmn around a print: the names the services and the library export,
// a printing program's dialog dismissed by the keys its title is listed
// with, a submit command run with the file as one argument, and the job of
// a document found in a private CUPS scheduler's queue and seen to end.

#include "services/common/vyx3scmn.h"

#include "platform/headless.h"
#include "platform/module.h"
#include "platform/spooler/spooler.h"
#include "platform/spooler/tests/privatecupsd.h"
#include "platform/system.h"
#include "platform/window.h"
#include "platform/windowlist.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds within = 10s)
{
    for (const auto until = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < until;) {
        if (condition())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

// Other modules and the engine find these by name, as on the original.
TEST(CommonServerExports, TheServicesAndTheLibraryExportTheirPlainNames)
{
    struct Case {
        const char* module;
        std::vector<const char*> names;
    } cases[] = {
        {"libQanSCmn.so",
         {"vyx3scmn_isJobAdded", "vyx3scmn_isJobDeleted", "vyx3scmn_printExecSubmitCmd", "vyx3scmn_closePrintingDialogs",
          "vyx3scmn_sendDlgKeystroke", "vyx3scmn_isAppWindowBusy", "vyx3scmn_checkForPrintNotifications"}},
        {"QanPcSrv", {"vyxpcprc_serviceCheckForStop"}},
        {"QanNtSrv", {"vyxntprc_serviceCheckForStop"}},
    };
    for (const Case& c : cases) {
        const std::string exported =
            qantest::commandOutput("nm -D --defined-only '" + plat::moduleFolder() + "/" + c.module + "'");
        ASSERT_FALSE(exported.empty()) << c.module;
        for (const char* name : c.names)
            EXPECT_NE(exported.find(std::string(" T ") + name + "\n"), std::string::npos) << c.module << ": " << name;
    }
}

constexpr UINT kPrintDialog = 47101;
constexpr int kCopiesEdit = 47102;

// A program's print dialog: OK, Cancel and a field between.
class PrintDialog : public plat::Dialog {
public:
    explicit PrintDialog(const char* title)
        : Dialog(plat::DialogTemplate{kPrintDialog,
                                      title,
                                      {{kCopiesEdit, plat::ControlKind::kEdit},
                                       {plat::IDOK, plat::ControlKind::kButton, "OK", plat::style::kDefaultButton},
                                       {plat::IDCANCEL, plat::ControlKind::kButton, "Cancel"}}})
    {
    }
};

// The dialog shown on a thread of its own, as a printing program's thread
// shows it, until a key ends it (or the test gives up).
struct DialogThread {
    std::atomic<std::uint32_t> thread{0};
    std::atomic<int> result{0};
    std::thread runner;

    DialogThread(plat::HeadlessUi& ui, const char* title)
    {
        ui.answer(kPrintDialog, [this](plat::DialogDriver& d) {
            thread = plat::currentThreadId();
            auto* dialog = d.as<plat::Dialog>();
            for (auto until = std::chrono::steady_clock::now() + 20s;
                 !dialog->isEnded() && std::chrono::steady_clock::now() < until;) {
                plat::pumpMessages();
                std::this_thread::sleep_for(5ms);
            }
        });
        runner = std::thread([this, title] {
            PrintDialog dialog(title);
            result = dialog.doModal();
        });
    }
    void wait()
    {
        if (runner.joinable())
            runner.join();
    }
    ~DialogThread() { wait(); }
};

// QanRDlgs.ini: the Print dialog is dismissed with Tab and Return; an entry
// whose only key is no key is dropped.
TEST(PrintingDialogs, ADialogListedByItsTitleIsDismissedByItsKeys)
{
    std::ofstream(fs::path(plat::dataHome()) / "QanRDlgs.ini", std::ios::binary)
        << "[DismissDialogs]\r\nDialog1=print, tab, return, frobnicate, escape\r\nDialog2=Save As, cancel\r\n";
    plat::HeadlessUi ui;
    EXPECT_FALSE(vyx3scmn_closePrintingDialogs()) << "no dialog is shown";
    {
        DialogThread saveAs(ui, "Save As");
        ASSERT_TRUE(eventually([&] { return saveAs.thread != 0 && vyx3scmn_isAppWindowBusy(saveAs.thread); }));
        EXPECT_FALSE(vyx3scmn_isAppWindowBusy(plat::currentThreadId())) << "this thread shows none";
        EXPECT_FALSE(vyx3scmn_closePrintingDialogs()) << "its entry names no key";
        for (const plat::TopLevelWindow& w : plat::listTopLevelWindows())
            if (w.local && w.title == "Save As")
                vyx3scmn_sendDlgKeystroke(w.handle, 0x1B);   // Esc ends it
    }
    DialogThread print(ui, "Print");
    ASSERT_TRUE(eventually([&] { return print.thread != 0 && vyx3scmn_isAppWindowBusy(print.thread); }));
    EXPECT_TRUE(vyx3scmn_closePrintingDialogs());
    print.wait();
    EXPECT_EQ(print.result, plat::IDOK) << "Return pressed its default button; the keys after a word that is no key "
                                           "were not pressed";
    EXPECT_FALSE(vyx3scmn_isAppWindowBusy(print.thread));
}

std::vector<BYTE> printConfiguration(std::int32_t outputWaitSeconds)
{
    std::vector<BYTE> cfg(26408);
    std::memcpy(cfg.data() + 516, &outputWaitSeconds, sizeof outputWaitSeconds);
    return cfg;
}

std::vector<BYTE> printRequest(std::int32_t copies)
{
    std::vector<BYTE> request(2576);
    std::memcpy(request.data() + 1480, &copies, sizeof copies);
    return request;
}

BOOL stopNow(BOOL) { return 1; }

TEST(SubmitCommand, RunsWithTheFileAsOneArgumentWhateverItsName)
{
    const fs::path folder = qantest::freshFolder("submit");
    const auto cfg = printConfiguration(0);
    const auto request = printRequest(2);
    const std::string target = (folder / "copies-%numcopies.out").string();
    // Names a shell would act on, or whose quotes would end the quotes put
    // around the path: each reaches the command as one argument, under the
    // template's quotes or without them.
    const struct {
        const char* name;
        const char* fileWord;
    } cases[] = {
        {"plan; touch pwned $(touch pwned2).txt", "%filename%"},
        {"plan\" \"-f\" \"stray.txt", "%filename%"},
        {"sheet \"two\".txt", "\"%filename%\""},
        {"\"", "%filename%"},
    };
    for (const auto& c : cases) {
        const fs::path file = folder / c.name;
        std::ofstream(file, std::ios::binary) << "plotted " << c.name;
        fs::remove(folder / "copies-2.out");
        EXPECT_EQ(vyx3scmn_printExecSubmitCmd(file.c_str(),
                                              ("/bin/cp " + std::string(c.fileWord) + " \"" + target + "\"").c_str(),
                                              cfg.data(), request.data(), nullptr, nullptr),
                  S_OK)
            << c.name;
        EXPECT_TRUE(eventually([&] { return readFile(folder / "copies-2.out") == "plotted " + std::string(c.name); }))
            << c.name;
        fs::remove(file);
    }
    EXPECT_FALSE(fs::exists(folder / "pwned") || fs::exists("pwned") || fs::exists(folder / "pwned2"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);   // the copy alone
    const fs::path file = folder / "plan.txt";
    std::ofstream(file, std::ios::binary) << "plotted";

    // A program that is not there: the start's error, below 32.
    EXPECT_EQ(vyx3scmn_printExecSubmitCmd(file.c_str(), "/no/such/plotter %filename%", cfg.data(), request.data(),
                                          nullptr, nullptr),
              2);
    // A file that is not ready when the service stops: nothing runs, and no failure.
    EXPECT_EQ(vyx3scmn_printExecSubmitCmd((folder / "missing.txt").c_str(),
                                          ("/bin/cp %filename% \"" + (folder / "never.out").string() + "\"").c_str(),
                                          cfg.data(), request.data(), nullptr, stopNow),
              S_OK);
    EXPECT_FALSE(fs::exists(folder / "never.out"));
    EXPECT_EQ(vyx3scmn_printExecSubmitCmd(nullptr, "x", cfg.data(), request.data(), nullptr, nullptr), E_POINTER);
}

TEST(JobQueue, OurAddedJobIsToldOnceAndItsEndIsSeen)
{
    // One scheduler for the program: the spooler keeps to the first it reached.
    static qantest::PrivateCupsd cups(QAN_PPD_FOLDER);
    const fs::path folder = qantest::freshFolder("jobs");
    const fs::path document = folder / "pump layout.txt";
    std::ofstream(document, std::ios::binary) << "pump layout\n";

    std::uint32_t watch = 0;
    ASSERT_EQ(vyx3scmn_initJobQueueDetection(&watch, "QanRaw"), 0);
    int jobId = 0;
    EXPECT_FALSE(vyx3scmn_isJobAdded(&jobId, watch, nullptr, document.c_str())) << "nothing printed yet";

    plat::SpoolerJobOptions options;
    options.title = "Editor - pump layout";
    int submitted = 0;
    std::string why;
    ASSERT_EQ(plat::spoolerSubmitFile("QanRaw", document.string(), options, &submitted, &why), 0u) << why;

    EXPECT_FALSE(vyx3scmn_isJobAdded(&jobId, watch, "\\\\another-machine", document.c_str()));
    EXPECT_FALSE(vyx3scmn_isJobAdded(&jobId, watch, nullptr, (folder / "other.txt").c_str()));
    EXPECT_TRUE(vyx3scmn_isJobAdded(&jobId, watch, ("\\\\" + plat::computerName()).c_str(), document.c_str()));
    EXPECT_EQ(jobId, submitted);
    int again = 0;
    EXPECT_FALSE(vyx3scmn_isJobAdded(&again, watch, nullptr, document.c_str())) << "told once";

    EXPECT_TRUE(eventually([&] { return vyx3scmn_isJobDeleted("QanRaw", watch, jobId) != 0; }, 30s));
    EXPECT_FALSE(vyx3scmn_isJobDeleted("QanRaw", watch + 1000, jobId)) << "a watch that is not known";
    vyx3scmn_endJobQueueDetection(watch);
    EXPECT_FALSE(vyx3scmn_isJobAdded(&jobId, watch, nullptr, document.c_str()));
}

} // namespace
