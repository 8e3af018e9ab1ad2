// services/plugins/bench/xml_bench.cpp — the XML import of a compound tree
// (an assembly of 100 parts sharing the sheets) at 1,001 and at 10,001 items,
// each into a Holdfast library of its own on disk, their rates, processor time
// an item and the load beside each other, then the export of the larger tree;
// beside `xmllint --stream` reading the same files, and the memory the export
// takes for a part and for the whole tree (the document is streamed, so the
// two should be alike).
//
//     QAN_XML_BENCH_ITEMS=1001,10001 build/<config>/bench/xml_bench
//
// QAN_XML_BENCH_ITEMS lists the tree sizes (each at least 200), smallest
// first; one size runs that import alone (as under callgrind).
//
// Runs in a temporary data home (the test programs' main), as one "test"
// that prints its figures; it is no test of the suite (not in ctest).

#include "services/plugins/tests/xmllibrary.h"

#include "platform/module.h"
#include "tests/support/benchload.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <time.h>
#include <unistd.h>

using namespace xmltest;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The processor time of the process so far: on a shared machine it moves
// less with the load than the wall time does.
double processorSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The time the process's threads have waited for a processor while
// runnable: what the wall time holds beyond the processor time and this is
// time blocked, mostly in the syncs.
double runQueueSeconds() { return qantest::scheduledTimes().waitingForOne; }

long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The peak of resident memory above its level at the start, while the
// function runs.
template <class F>
long peakGrowthKiB(F&& run)
{
    const long base = residentKiB();
    std::atomic<bool> done{false};
    std::atomic<long> peak{base};
    std::thread sampler([&] {
        while (!done) {
            peak = std::max(peak.load(), residentKiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    run();
    done = true;
    sampler.join();
    return std::max(0L, peak.load() - base);
}

void configure(XmlLibrary& l)
{
    l.addClass("Assembly", {"Number"});
    l.addClass("Part", {"Number"});
    l.addClass("Sheet", {"Number"});
    l.addComponents({{"Assemblies", "Assembly"}, {"Parts", "Part"}, {"Sheets", "Sheet"}});
    l.addDtd("Assembly", {"Parts"});
    l.addDtd("Part", {"Sheets"});
    l.addUpdate("Both", {{"%DcTitle%", "%Title%"}, {"%Number%", "%Number%"}, {"%QuorlSequence%", "%Seq%"}});
    l.addMap("Items", {{"Assembly", "Assembly", "Both"}, {"Part", "Part", "Both"}, {"Sheet", "Sheet", "Both"}});
    l.addExportSettings("Export", "Items");
    XmlLibrary::ImportSettings settings;
    settings.map = "Items";
    l.addImportSettings("Import", settings);
}

std::vector<int> itemCounts()
{
    const char* text = std::getenv("QAN_XML_BENCH_ITEMS");
    std::vector<int> counts;
    std::stringstream list(text && *text ? text : "1001,10001");
    for (std::string one; std::getline(list, one, ',');)
        if (const int n = std::atoi(one.c_str()); n >= 200)
            counts.push_back(n);
    return counts.empty() ? std::vector<int>{1001, 10001} : counts;
}

double loadAverage()
{
    double load[1] = {0};
    return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}

// The tree as an XML item document: an assembly of 100 parts sharing the
// sheets.
std::string treeDocument(int items, int* parts, int* sheetsPerPart)
{
    *parts = 100;
    *sheetsPerPart = (items - 1 - *parts) / *parts;
    std::string xml = "<?xml version='1.0'?>\n<Assembly Title='Bench root' Number='A'>";
    for (int p = 1; p <= *parts; ++p) {
        const std::string number = "P" + std::to_string(p);
        xml += "<Part Title='Part " + number + "' Number='" + number + "' Seq='" + std::to_string(p) + "'>";
        for (int s = 1; s <= *sheetsPerPart; ++s) {
            const std::string sheet = number + "-" + std::to_string(s);
            xml += "<Sheet Title='Sheet " + sheet + "' Number='" + sheet + "' Seq='" + std::to_string(s) + "'/>";
        }
        xml += "</Part>";
    }
    return xml + "</Assembly>\n";
}

double lintSeconds(const fs::path& file)
{
    const auto start = Clock::now();
    EXPECT_EQ(std::system(("xmllint --stream --noout '" + file.string() + "'").c_str()), 0);
    return secondsSince(start);
}

// One import's figures.
struct ImportRun {
    int items = 0;
    double seconds = 0;
    double cpu = 0;
    double waited = 0;   // for a processor
    double loadBefore = 0;
    double loadAfter = 0;
    fs::path input;
};

HRESULT importTree(XmlLibrary& library, int items, ImportRun* run, int* sheetsPerPart)
{
    int parts = 0;
    const std::string xml = treeDocument(items, &parts, sheetsPerPart);
    run->items = 1 + parts * (1 + *sheetsPerPart);
    const fs::path folder = qantest::freshFolder("xml-bench-input");
    run->input = folder / "input.xml";
    writeText(run->input, xml);
    configure(library);
    const auto importEntry = [] {
        static const plat::ModuleHandle m = plat::loadModule("QanXMLIn");
        return plat::moduleFunction<VyxXmlImportEntry>(m, "vyxxml_xmlImport");
    }();
    if (!importEntry)
        return E_FAIL;
    run->loadBefore = loadAverage();
    const auto start = Clock::now();
    const double cpuStart = processorSeconds();
    const double waitStart = runQueueSeconds();
    const HRESULT hr = importEntry(library.lib(), {}, StatusLog::callback, run->input.c_str(), "", "Import");
    run->seconds = secondsSince(start);
    run->cpu = processorSeconds() - cpuStart;
    run->waited = runQueueSeconds() - waitStart;
    run->loadAfter = loadAverage();
    return hr;
}

std::string failures(const StatusLog& status)
{
    std::string shown;
    for (const std::string& line : status.lines)
        if (line.find(" not ") != std::string::npos || line.find("fail") != std::string::npos)
            shown += line + "\n";
    return shown;
}

} // namespace

TEST(XmlBench, ImportAndExportBesideXmllint)
{
    const std::vector<int> counts = itemCounts();
    std::vector<ImportRun> runs;
    std::unique_ptr<XmlLibrary> library;
    StatusLog status;
    int sheetsPerPart = 0;
    for (const int count : counts) {
        library.reset();
        status.lines.clear();
        library = std::make_unique<XmlLibrary>("BenchLibrary" + std::to_string(count));
        ImportRun run;
        ASSERT_EQ(importTree(*library, count, &run, &sheetsPerPart), S_OK) << failures(status);
        runs.push_back(run);
    }
    const int total = runs.back().items;
    const auto roots = library->titled("Bench root");
    const auto firstPart = library->titled("Part P1");
    ASSERT_EQ(roots.size(), 1u);
    ASSERT_EQ(firstPart.size(), 1u);

    const fs::path folder = qantest::freshFolder("xml-bench");
    const auto exportEntry = [] {
        static const plat::ModuleHandle m = plat::loadModule("QanXMLOt");
        return plat::moduleFunction<VyxXmlExportEntry>(m, "vyxxml_xmlExport");
    }();
    ASSERT_TRUE(exportEntry);
    HRESULT hr = E_FAIL;
    status.lines.clear();
    const long partGrowth = peakGrowthKiB([&] {
        hr = exportEntry(library->lib(), {}, StatusLog::callback, &firstPart[0], "part.xml", folder.c_str(), "Export");
    });
    ASSERT_EQ(hr, S_OK) << status.lines.back();
    double exportSeconds = 0, exportCpu = 0;
    status.lines.clear();
    const long treeGrowth = peakGrowthKiB([&] {
        const auto start = Clock::now();
        const double cpuStart = processorSeconds();
        hr = exportEntry(library->lib(), {}, StatusLog::callback, &roots[0], "tree.xml", folder.c_str(), "Export");
        exportSeconds = secondsSince(start);
        exportCpu = processorSeconds() - cpuStart;
    });
    ASSERT_EQ(hr, S_OK) << status.lines.back();
    const fs::path exported = folder / "tree.xml";

    std::printf("\n%-40s %10s %10s %12s %12s %12s\n", "", "seconds", "items/s", "CPU seconds", "CPU ms/item",
                "load");
    const auto row = [&](const std::string& what, int items, double seconds, double cpu, double load) {
        std::printf("%-40s %10.3f %10.0f", what.c_str(), seconds, items / seconds);
        if (cpu > 0)
            std::printf(" %12.3f %12.3f", cpu, 1000 * cpu / items);
        if (load >= 0)
            std::printf(" %12.1f", load);
        std::printf("\n");
    };
    for (const ImportRun& run : runs) {
        row("import of " + std::to_string(run.items) + " items", run.items, run.seconds, run.cpu,
            (run.loadBefore + run.loadAfter) / 2);
        row("xmllint --stream over that file", run.items, lintSeconds(run.input), 0, -1);
    }
    row("export of " + std::to_string(total) + " items", total, exportSeconds, exportCpu, loadAverage());
    row("xmllint --stream over the exported file", total, lintSeconds(exported), 0, -1);
    std::printf("\nload at the start and end of each import:");
    for (const ImportRun& run : runs)
        std::printf(" %d items %.1f to %.1f;", run.items, run.loadBefore, run.loadAfter);
    std::printf("\nthe import's wall, ms an item: processor, waiting for a processor, the rest (blocked, mostly "
                "in the syncs):");
    for (const ImportRun& run : runs)
        std::printf(" %d items %.2f + %.2f + %.2f;", run.items, 1000 * run.cpu / run.items,
                    1000 * run.waited / run.items, 1000 * (run.seconds - run.cpu - run.waited) / run.items);
    std::printf("\n");
    if (runs.size() > 1) {
        const ImportRun& small = runs.front();
        const ImportRun& large = runs.back();
        const double rates = (small.items / small.seconds) / (large.items / large.seconds);
        const double cpus = (large.cpu / large.items) / (small.cpu / small.items);
        std::printf("import, %d items against %d: %.0f against %.0f items/s (goal: at least 300 at %d); the rate "
                    "at %d over the rate at %d %.2fx, processor time an item %.2fx (goal: within 1.3x)\n",
                    large.items, small.items, large.items / large.seconds, small.items / small.seconds, large.items,
                    small.items, large.items, rates, cpus);
    }
    std::printf("exported file: %.0f KiB; resident memory the export adds: %ld KiB for %d items, %ld KiB for %d "
                "items\n",
                static_cast<double>(fs::file_size(exported)) / 1024.0, partGrowth, 1 + sheetsPerPart, treeGrowth,
                total);
}
