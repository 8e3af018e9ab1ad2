// office_bench — a library document opened in Writer, Calc and Impress
// through each host's response object (the library's selection, the open,
// the open-time property exchange and, in Writer, the refresh of the fields
// that show the properties) beside the same file opened in the same office
// directly, in the same run. The office is a headless one of the bench's own, reached over
// UNO's remote bridge; the client's answer (the document's local copy, its
// tracking record, its attribute values) is scripted, so that the figure is
// the integration's own share of opening a document.
//
//   office_bench [opens (default 30)]

#include "integration/office/tests/fakehost.h"
#include "integration/office/tests/officeprocess.h"
#include "integration/office/tests/officewait.h"
#include "integration/office/unohost/unohost.h"
#include "integration/office/excel/excel9.h"
#include "integration/office/powerpoint/ppnt9.h"
#include "integration/office/word/word9.h"

#include "platform/headless.h"
#include "platform/winuser.h"

#include <algorithm>
#include <chrono>
#include <csignal>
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

struct Medians {
    double direct = 0, through = 0;
};

// Opens the file directly, then through the response object, one warming
// round and then `opens` rounds.
Medians measure(office::Application& app, office::AppResponse& response, FakeClient& client, const std::string& file,
                int opens)
{
    std::vector<double> direct, through;
    for (int round = 0; round < opens + 1; ++round) {
        // Directly: the office opens the file, nobody listens.
        int events = unohost::eventsDelivered(app);
        auto t0 = Clock::now();
        office::Document& plain = app.documents().open(file);
        auto t1 = Clock::now();
        qantest::waitForOfficeEvents(app, events + 1);
        plain.setSaved(true);
        plain.close(false);
        qantest::waitForOfficeEvents(app, events + 2);

        // Through the response object: the library's selection answers with
        // the local copy, the document opens, the exchange fills its
        // properties (and refreshes the fields that show them).
        if (round == 0)
            response.doBehavior(&app, 0);
        client.running = vyxAppIntOpStatusSuccess;
        client.openAnswers = {{vyxAppIntOpStatusSuccess, file}};
        events = unohost::eventsDelivered(app);
        auto t2 = Clock::now();
        response.fileOpen(vyxAppIntOpCmdCheckout, false, false);
        qantest::waitForOfficeEvents(app, events + 1);
        auto t3 = Clock::now();
        // Closing is not measured: the desktop "goes away" so that the close
        // is the office's alone.
        client.running = vyxAppIntOpStatusNotRunning;
        if (office::Document* d = app.activeDocument()) {
            d->setSaved(true);
            d->close(false);
        }
        qantest::waitForOfficeEvents(app, events + 2);
        if (round > 0) {   // the first round warms the office up
            direct.push_back(ms(t0, t1));
            through.push_back(ms(t2, t3));
        }
    }
    response.doBehavior(nullptr, 4);
    return {median(direct), median(through)};
}

} // namespace

int main(int argc, char** argv)
{
    const int opens = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    // The bridges of the hosts not asked to end the office write to its
    // closed socket as they go.
    std::signal(SIGPIPE, SIG_IGN);
    if (qantest::OfficeProcess::program().empty()) {
        std::printf("office_bench: no office on this machine\n");
        return 0;
    }
    const fs::path folder = fs::temp_directory_path() / ("office-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string text = (folder / "library.odt").string(), sheet = (folder / "library.ods").string(),
                      deck = (folder / "library.odp").string();
    if (std::system(("/usr/bin/python3 " QAN_OFFICE_TEST_DATA "/make_odt.py '" + text + "'").c_str()) != 0 ||
        std::system(("/usr/bin/python3 " QAN_OFFICE_TEST_DATA "/make_sheet_deck.py '" + sheet + "'").c_str()) != 0 ||
        std::system(("/usr/bin/python3 " QAN_OFFICE_TEST_DATA "/make_sheet_deck.py '" + deck + "'").c_str()) != 0)
        return 1;

    qantest::OfficeProcess office;
    if (!office.start((folder / "profile").string())) {
        std::printf("office_bench: the office did not start: %s\n", office.error().c_str());
        return 1;
    }
    std::shared_ptr<office::Application> writer, calc, impress;
    std::string error;
    writer = qantest::reachHost(unohost::Host::Writer, office.port(), &error);
    if (writer) {
        calc = qantest::reachHost(unohost::Host::Calc, office.port(), &error);
        impress = qantest::reachHost(unohost::Host::Impress, office.port(), &error);
    }
    if (!writer || !calc || !impress) {
        std::printf("office_bench: the office could not be reached: %s\n", error.c_str());
        return 1;
    }

    plat::HeadlessUi ui;
    ui.answerMessageBoxes(plat::IDYES);
    FakeClient client;
    client.tracked = {{text, "Default"}, {sheet, "Default"}, {deck, "Default"}};
    client.profileValues = {{"Title", "Pump"}, {"Project", "P-7"}};
    ProfUpdateCfg& exchange = client.exchange("WordIn", kExchangeModeAlways);
    client.addExchangeEntry(exchange, 2, 0, (2u << 3) | 2u, "%Title%", "%Title%");
    client.addExchangeEntry(exchange, 2, 0, (2u << 3) | 2u, "%Project%", "%Project%");
    for (int32_t appType : {vyxAppIntAppTypeSpreadsheet, vyxAppIntAppTypePresentation}) {
        ProfUpdateCfg& x = client.exchange(appType == vyxAppIntAppTypeSpreadsheet ? "CalcIn" : "ImpressIn",
                                           kExchangeModeAlways);
        x.dwFlags = static_cast<DWORD>(appType) | (kExchangeModeAlways << 5);
        client.addExchangeEntry(x, 2, 0, 2u, "%Title%", "%Title%");
        client.addExchangeEntry(x, 2, 0, 2u, "%Project%", "%Project%");
    }
    office::WordResponse word(client.api());
    office::ExcelResponse excel(client.api());
    office::PowerPointResponse powerPoint(client.api());

    struct Row {
        const char* what;
        Medians figures;
    } rows[] = {
        {"Writer, a 4-field text (selection, open, exchange, field refresh)", measure(*writer, word, client, text, opens)},
        {"Calc, a one-sheet workbook (selection, open, exchange)", measure(*calc, excel, client, sheet, opens)},
        {"Impress, a five-slide deck (selection, open, exchange)", measure(*impress, powerPoint, client, deck, opens)},
    };
    std::printf("office_bench: %d opens of each library document, medians\n", opens);
    std::printf("  %-68s %10s %10s %7s\n", "", "ours", "anchor", "ratio");
    for (const Row& r : rows)
        std::printf("  %-68s %7.1f ms %7.1f ms %6.2fx\n", r.what, r.figures.through, r.figures.direct,
                    r.figures.direct > 0 ? r.figures.through / r.figures.direct : 0);
    std::printf("  ours: through the response object; anchor: the office opening the file directly; goal: within 1.5x\n");
    std::fflush(stdout);
    calc.reset();
    impress.reset();
    unohost::terminateOffice(*writer);
    writer.reset();
    office.stop(true);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
