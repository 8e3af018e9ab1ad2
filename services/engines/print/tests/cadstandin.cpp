// services/engines/print/tests/cadstandin.cpp — a stand-in of the outside
// CAD program for the print tests: a main window titled as the CAD program
// titles its own, which takes the load command of the plot engine module;
// once the module is loaded, a plot engine window that takes plot job
// records, plots the drawing to the job's printer (a PostScript page
// through the print system) or into its plot file, and answers busy until
// the job has ended.
//
// Drawings are text files of lines "LINE x1 y1 x2 y2" and "TEXT x y words"
// in millimetres on an A4 page; a drawing whose first line is "QUIT" makes
// the program end as soon as it has taken its plot job (a program that goes
// away mid-plot). Everything it is told goes to
// <data home>/logs/cadstandin.log, a line each. It runs until it is asked
// to end (SIGTERM).

#include "services/engines/print/cadplot.h"

#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/requestrecords.h"
#include "platform/module.h"
#include "platform/spooler/spooler.h"
#include "platform/statuswindow.h"
#include "platform/window.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::atomic<bool> ending{false};

void log(const std::string& line)
{
    const fs::path folder = fs::path(plat::dataHome()) / "logs";
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::ofstream(folder / "cadstandin.log", std::ios::app) << line << "\n";
}

std::string field(const unsigned char* at, std::size_t size)
{
    const char* text = reinterpret_cast<const char*>(at);
    return std::string(text, strnlen(text, size));
}

// The drawing as a PostScript page; false for a line it cannot read.
bool drawingAsPostScript(const std::string& drawing, const std::string& plotFile)
{
    std::ifstream in(drawing);
    if (!in)
        return false;
    constexpr double kPointsPerMm = 72.0 / 25.4;
    std::ostringstream page;
    page << "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 595 842\n%%Pages: 1\n%%Page: 1 1\n"
         << "/Helvetica findfont 10 scalefont setfont 0.5 setlinewidth\n";
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind;
        if (!(words >> kind))
            continue;
        if (kind == "LINE") {
            double x1, y1, x2, y2;
            if (!(words >> x1 >> y1 >> x2 >> y2))
                return false;
            page << x1 * kPointsPerMm << " " << y1 * kPointsPerMm << " moveto " << x2 * kPointsPerMm << " "
                 << y2 * kPointsPerMm << " lineto stroke\n";
        } else if (kind == "TEXT") {
            double x, y;
            std::string rest;
            if (!(words >> x >> y) || !std::getline(words >> std::ws, rest))
                return false;
            std::string escaped;
            for (const char c : rest) {
                if (c == '(' || c == ')' || c == '\\')
                    escaped += '\\';
                escaped += c;
            }
            page << x * kPointsPerMm << " " << y * kPointsPerMm << " moveto (" << escaped << ") show\n";
        } else {
            return false;
        }
    }
    page << "showpage\n%%EOF\n";
    std::ofstream out(plotFile, std::ios::binary);
    out << page.str();
    return static_cast<bool>(out);
}

struct Plot {
    std::string printer;
    int job = 0;
    bool busy = false;
    bool quit = false;
};

std::int32_t plotJob(Plot& plot, const cadplot::WindowRecord& r)
{
    if (r.message == cadplot::kMsgPlotBusy)
        return plot.busy ? 1 : 0;
    if (r.message == cadplot::kMsgPlotCancel) {
        log("cancel");
        if (plot.job)
            plat::spoolerCancelJob(plot.printer, plot.job);
        plot.busy = false;
        return 0;
    }
    if (r.message != cadplot::kMsgCopyData || r.data != cadplot::kPlotJobData || r.size != cadplot::kPlotJobSize)
        return 0;
    PrintCfg cfg{};
    std::memcpy(&cfg, r.bytes + cadplot::kJobConfig, sizeof cfg);
    PrintRequest request{};
    std::memcpy(&request, r.bytes + cadplot::kJobRequest, sizeof request);
    const std::string drawing = field(r.bytes + cadplot::kJobDocument, cadplot::kPathSize);
    const std::string plotFile = field(r.bytes + cadplot::kJobPlotFile, cadplot::kPathSize);
    plot.printer = std::string(cfg.print.type0.achText1, strnlen(cfg.print.type0.achText1, sizeof cfg.print.type0.achText1));
    log("plot " + drawing + " -> " + plotFile + " on " + plot.printer + " options "
        + std::to_string(cfg.print.type0.dwOptions) + " second "
        + std::string(cfg.print.type0.achPath2, strnlen(cfg.print.type0.achPath2, sizeof cfg.print.type0.achPath2)));
    {
        std::ifstream in(drawing);
        std::string first;
        if (std::getline(in, first) && first == "QUIT") {
            log("quits mid-plot");
            // Mid-plot until it is gone: a poll already queued behind the
            // job is answered busy, as the program would answer it.
            plot.quit = true;
            plot.busy = true;
            return 1;
        }
    }
    if (!drawingAsPostScript(drawing, plotFile)) {
        log("unreadable drawing");
        return 0;
    }
    constexpr DWORD kPlotToFile = 1u << 23;
    if (plot.printer.empty() || (cfg.print.type0.dwOptions & kPlotToFile)) {
        log("plotted into the file");
        return 1;
    }
    plat::SpoolerJobOptions options;
    options.title = fs::path(drawing).filename().string();
    options.copies = request.lValue3 > 0 ? request.lValue3 : 1;
    std::string why;
    if (plat::spoolerSubmitFile(plot.printer, plotFile, options, &plot.job, &why) != 0) {
        log("not submitted: " + why);
        return 0;
    }
    log("job " + std::to_string(plot.job));
    plot.busy = true;
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGTERM, [](int) { ending = true; });
    std::string arguments;
    for (int i = 1; i < argc; ++i)
        arguments += std::string(" ") + argv[i];
    log("started " + std::to_string(getpid()) + arguments);

    constexpr const char* kMainClass = "CadStandInFrame";
    plat::Window main;
    main.setTitle("AutoCAD 2004 - [Drawing1.dwg]");
    main.setClassName(kMainClass);
    main.create();
    main.show();
    plat::StatusWindowEndpoint mainEndpoint;
    if (mainEndpoint.create(kMainClass, sizeof(cadplot::WindowRecord)) != 0)
        return 2;

    std::unique_ptr<plat::Window> plotWindow;
    plat::StatusWindowEndpoint plotEndpoint;
    Plot plot;
    while (!ending) {
        mainEndpoint.dispatchAnswering([&](const void* bytes, std::size_t) -> std::int32_t {
            const auto& r = *static_cast<const cadplot::WindowRecord*>(bytes);
            if (r.message != cadplot::kMsgCopyData || r.data != cadplot::kLoadCommandData)
                return 0;
            const std::string command = field(r.bytes, std::min<std::size_t>(r.size, sizeof r.bytes));
            log("command " + command.substr(0, command.find('\n')));
            const bool loads = command.rfind("(arxload \"", 0) == 0
                               && (command.find("QanAc2K4P.arx\")") != std::string::npos
                                   || command.find("QanAc2KP.arx\")") != std::string::npos);
            if (loads && !plotWindow) {
                plotWindow = std::make_unique<plat::Window>();
                plotWindow->setTitle("Plot engine");
                plotWindow->setClassName(cadplot::kPlotWindowClass);
                plotWindow->create();
                if (plotEndpoint.create(cadplot::kPlotWindowClass, sizeof(cadplot::WindowRecord)) != 0)
                    log("no plot engine endpoint");
            }
            return 1;
        });
        plotEndpoint.dispatchAnswering([&](const void* bytes, std::size_t) {
            return plotJob(plot, *static_cast<const cadplot::WindowRecord*>(bytes));
        });
        if (plot.quit)
            _exit(3);
        if (plot.busy && plot.job) {
            std::string reason;
            const plat::SpoolerJobState state = plat::spoolerJobState(plot.printer, plot.job, &reason);
            if (plat::spoolerJobEnded(state)) {
                log("job " + std::to_string(plot.job) + " ended "
                    + (state == plat::SpoolerJobState::kCompleted ? "completed" : "unprinted"));
                plot.busy = false;
                plot.job = 0;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    log("ended");
    return 0;
}
