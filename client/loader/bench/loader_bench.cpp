// client/loader/bench/loader_bench.cpp — the item loader's unattended load
// of a thousand files into a library that a qanserver started here serves
// (one worker, and ten), beside its anchor: the same files added one by one through
// the library command runner (the add command with the same profile
// values) into a second library of the same kind. Prints both times, the
// items a second of each and the ratio. Runs in the temporary data home of
// the suite's test main; nothing here is checked against a time.

#include "client/loader/loader.h"
#include "client/loader/tests/servedlibrary.h"

#include "library/lbcmd/vyxlbcmd.h"

#include <chrono>
#include <cstdio>

using namespace loadtest;

namespace {

constexpr int kFiles = 1000;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

fs::path makeFiles(std::vector<fs::path>& files)
{
    const fs::path folder = qantest::freshFolder("bench-files");
    for (int i = 0; i < kFiles; ++i) {
        const fs::path file = folder / ("item-" + std::to_string(i) + ".txt");
        writeText(file, "content of item " + std::to_string(i) + "\n" + std::string(2048, 'x'));
        files.push_back(file);
    }
    return folder;
}

} // namespace

TEST(LoaderBench, AThousandFiles)
{
    std::vector<fs::path> files;
    const fs::path folder = makeFiles(files);

    // The loader: an item list and a definition, run as a service runs it,
    // with one worker and with ten.
    double loaderSeconds = 0, oneWorkerSeconds = 0;
    for (const int kWorkers : {1, 10}) {
        ServedLibrary library("BenchLoader" + std::to_string(kWorkers));
        std::string csv = "File,Title,Number,Class\r\n";
        for (int i = 0; i < kFiles; ++i)
            csv += files[i].string() + ",Item " + std::to_string(i) + ",N-" + std::to_string(i) + "," + kClass +
                   "\r\n";
        writeText(folder / "items.csv", csv);
        writeText(folder / "bench.vld", "[Default Process Settings]\r\nNumberThreads=" + std::to_string(kWorkers) +
                                            "\r\n[Default CpDoc Settings]\r\nProcessMode=0\r\n");
        library.writeSessionFile(folder / "session.ini");
        loader::Loader engine;
        const auto start = std::chrono::steady_clock::now();
        // Where the time goes: the status pane names each part of the run as it starts.
        std::vector<std::pair<double, std::string>> parts;
        engine.sink.pane = [&](int pane, const std::string& text) {
            if (pane == 0)
                parts.emplace_back(secondsSince(start), text);
        };
        const HRESULT hr = engine.serviceRun(
            {(folder / "session.ini").string(), (folder / "items.csv").string(), (folder / "bench.vld").string()});
        (kWorkers == 1 ? oneWorkerSeconds : loaderSeconds) = secondsSince(start);
        parts.emplace_back(secondsSince(start), "end");
        std::printf("%d worker(s):\n", kWorkers);
        for (std::size_t i = 0; i + 1 < parts.size(); ++i)
            std::printf("  %-40s %8.2f s\n", parts[i].second.c_str(), parts[i + 1].first - parts[i].first);
        std::printf("loader: %s, %zu items stored\n", SUCCEEDED(hr) ? "done" : "failed", library.stored().size());
    }

    // The anchor: one add command after the other on one session.
    double runnerSeconds = 0;
    {
        ServedLibrary library("BenchRunner");
        const auto start = std::chrono::steady_clock::now();
        int added = 0;
        for (int i = 0; i < kFiles; ++i) {
            cdtwstest::Command add(4);
            vyxutil_utlSafeStrcpy(add.text(cdtwstest::kClassField), 65, kClass);
            vyxutil_utlSafeStrcpy(add.text(kDmCmdLocalFile), 261, files[i].c_str());
            cdtwstest::Profile profile(add, {{"DocClass", kClass},
                                             {"DcTitle", "Item " + std::to_string(i)},
                                             {"Number", "N-" + std::to_string(i)}});
            added += vyxlbcmd_cmdProcessDocumentCmd(nullptr, add.cmd(), nullptr, 0, {}, library.lib()) == S_OK;
        }
        runnerSeconds = secondsSince(start);
        std::printf("runner: %d of %d added\n", added, kFiles);
    }

    std::printf("%-44s %10s %12s\n", "", "seconds", "items/s");
    std::printf("%-44s %10.2f %12.1f\n", "loader, 1000 files, 1 worker", oneWorkerSeconds, kFiles / oneWorkerSeconds);
    std::printf("%-44s %10.2f %12.1f\n", "loader, 1000 files, 10 workers", loaderSeconds, kFiles / loaderSeconds);
    std::printf("%-44s %10.2f %12.1f\n", "anchor: command runner, one by one", runnerSeconds, kFiles / runnerSeconds);
    std::printf("x_anchor (runner time / loader time): %.2f\n", runnerSeconds / loaderSeconds);
}
