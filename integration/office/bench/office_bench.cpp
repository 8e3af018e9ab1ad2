// office_bench — a library document opened in Writer through the word
// processor's response object (the library's selection, the open, the
// open-time property exchange and the refresh of the fields that show the
// properties) beside the same file opened in the same office directly, in the
// same run. The office is a headless one of the bench's own, reached over
// UNO's remote bridge; the client's answer (the document's local copy, its
// tracking record, its attribute values) is scripted, so that the figure is
// the integration's own share of opening a document.
//
//   office_bench [opens (default 30)]

#include "integration/office/tests/fakehost.h"
#include "integration/office/tests/officeprocess.h"
#include "integration/office/unohost/unohost.h"
#include "integration/office/word/word9.h"

#include "platform/headless.h"
#include "platform/winuser.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef QAN_OFFICE_TEST_DATA
#define QAN_OFFICE_TEST_DATA ""
#endif

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace fake;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

bool waitForEvents(office::Application& writer, int target)
{
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (unohost::eventsDelivered(writer) < target && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    return unohost::eventsDelivered(writer) >= target;
}

} // namespace

int main(int argc, char** argv)
{
    const int opens = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    if (qantest::OfficeProcess::program().empty()) {
        std::printf("office_bench: no office on this machine\n");
        return 0;
    }
    const fs::path folder = fs::temp_directory_path() / ("office-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string file = (folder / "library.odt").string();
    if (std::system(("python3 " QAN_OFFICE_TEST_DATA "/make_odt.py '" + file + "'").c_str()) != 0)
        return 1;

    qantest::OfficeProcess office;
    if (!office.start((folder / "profile").string())) {
        std::printf("office_bench: the office did not start: %s\n", office.error().c_str());
        return 1;
    }
    std::shared_ptr<office::Application> writer;
    std::string error;
    for (int i = 0; i < 100 && !writer; ++i) {
        writer = unohost::connectWriter("127.0.0.1", office.port(), &error);
        if (!writer)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!writer) {
        std::printf("office_bench: the office could not be reached: %s\n", error.c_str());
        return 1;
    }

    plat::HeadlessUi ui;
    ui.answerMessageBoxes(plat::IDYES);
    FakeClient client;
    client.tracked[file] = "Default";
    client.profileValues = {{"Title", "Pump"}, {"Project", "P-7"}};
    ProfUpdateCfg& exchange = client.exchange("WordIn", kExchangeModeAlways);
    client.addExchangeEntry(exchange, 2, 0, (2u << 3) | 2u, "%Title%", "%Title%");
    client.addExchangeEntry(exchange, 2, 0, (2u << 3) | 2u, "%Project%", "%Project%");
    office::WordResponse word(client.api());

    std::vector<double> direct, through;
    for (int round = 0; round < opens + 1; ++round) {
        // Directly: the office opens the file, nobody listens.
        int events = unohost::eventsDelivered(*writer);
        auto t0 = Clock::now();
        office::Document& plain = writer->documents().open(file);
        auto t1 = Clock::now();
        waitForEvents(*writer, events + 1);
        plain.setSaved(true);
        plain.close(false);
        waitForEvents(*writer, events + 2);

        // Through the response object: the library's selection answers with
        // the local copy, the document opens, the exchange fills its
        // properties and refreshes its fields.
        if (round == 0)
            word.doBehavior(writer.get(), 0);
        client.running = vyxAppIntOpStatusSuccess;
        client.openAnswers = {{vyxAppIntOpStatusSuccess, file}};
        events = unohost::eventsDelivered(*writer);
        auto t2 = Clock::now();
        word.fileOpen(vyxAppIntOpCmdCheckout, false, false);
        waitForEvents(*writer, events + 1);
        auto t3 = Clock::now();
        // Closing is not measured: the desktop "goes away" so that the close
        // is the office's alone.
        client.running = vyxAppIntOpStatusNotRunning;
        if (office::Document* d = writer->activeDocument()) {
            d->setSaved(true);
            d->close(false);
        }
        waitForEvents(*writer, events + 2);
        if (round > 0) {   // the first round warms the office up
            direct.push_back(ms(t0, t1));
            through.push_back(ms(t2, t3));
        }
    }
    word.doBehavior(nullptr, 4);
    const double anchor = median(direct), ours = median(through);
    std::printf("office_bench: %d opens of a 4-field document, medians\n", opens);
    std::printf("  through the response object (selection, open, exchange, field refresh): %8.1f ms  %.2fx\n", ours,
                anchor > 0 ? ours / anchor : 0);
    std::printf("  the office opening the file directly (anchor):                           %8.1f ms  1x\n", anchor);
    std::printf("  goal: within 1.5x\n");
    unohost::terminateOffice(*writer);
    writer.reset();
    office.stop(true);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
