// services/plugins/bench/xml_bench.cpp — the XML export and import of a
// compound tree of 10,000 items (an assembly of 100 parts of 99 sheets; the
// count is the first argument) on a Holdfast library on disk, beside
// `xmllint --stream` reading the same file, and the memory the export takes
// for a part of 100 items and for the whole tree (the document is streamed,
// so the two should be alike).
//
//     build/<config>/bench/xml_bench [items]
//
// Runs in a temporary data home (the test programs' main), as one "test"
// that prints its figures; it is no test of the suite (not in ctest).

#include "services/plugins/tests/xmllibrary.h"

#include "platform/module.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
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

int itemCount()
{
    const char* text = std::getenv("QAN_XML_BENCH_ITEMS");
    const int n = text ? std::atoi(text) : 10000;
    return n >= 200 ? n : 10000;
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

} // namespace

TEST(XmlBench, ImportAndExportBesideXmllint)
{
    int parts = 0, sheetsPerPart = 0;
    const std::string xml = treeDocument(itemCount(), &parts, &sheetsPerPart);
    const int total = 1 + parts * (1 + sheetsPerPart);
    const fs::path folder = qantest::freshFolder("xml-bench");
    const fs::path input = folder / "input.xml";
    writeText(input, xml);

    XmlLibrary library("BenchLibrary");
    configure(library);
    StatusLog status;
    const auto exportEntry = [] {
        static const plat::ModuleHandle m = plat::loadModule("QanXMLOt");
        return plat::moduleFunction<VyxXmlExportEntry>(m, "vyxxml_xmlExport");
    }();
    const auto importEntry = [] {
        static const plat::ModuleHandle m = plat::loadModule("QanXMLIn");
        return plat::moduleFunction<VyxXmlImportEntry>(m, "vyxxml_xmlImport");
    }();
    ASSERT_TRUE(exportEntry && importEntry);

    auto start = Clock::now();
    double cpuStart = processorSeconds();
    ASSERT_EQ(importEntry(library.lib(), {}, StatusLog::callback, input.c_str(), "", "Import"), S_OK) << [&] {
        std::string shown;
        for (const std::string& line : status.lines)
            if (line.find(" not ") != std::string::npos || line.find("fail") != std::string::npos)
                shown += line + "\n";
        return shown;
    }();
    const double importSeconds = secondsSince(start);
    const double importCpu = processorSeconds() - cpuStart;
    const auto roots = library.titled("Bench root");
    const auto firstPart = library.titled("Part P1");
    ASSERT_EQ(roots.size(), 1u);
    ASSERT_EQ(firstPart.size(), 1u);

    HRESULT hr = E_FAIL;
    status.lines.clear();
    const long partGrowth = peakGrowthKiB([&] {
        hr = exportEntry(library.lib(), {}, StatusLog::callback, &firstPart[0], "part.xml", folder.c_str(), "Export");
    });
    ASSERT_EQ(hr, S_OK) << status.lines.back();
    double exportSeconds = 0, exportCpu = 0;
    status.lines.clear();
    const long treeGrowth = peakGrowthKiB([&] {
        start = Clock::now();
        cpuStart = processorSeconds();
        hr = exportEntry(library.lib(), {}, StatusLog::callback, &roots[0], "tree.xml", folder.c_str(), "Export");
        exportSeconds = secondsSince(start);
        exportCpu = processorSeconds() - cpuStart;
    });
    ASSERT_EQ(hr, S_OK) << status.lines.back();
    const fs::path exported = folder / "tree.xml";

    std::printf("\n%-46s %10s %12s %12s\n", "", "seconds", "items/s", "CPU seconds");
    const auto row = [&](const std::string& what, double seconds, double cpu) {
        std::printf("%-46s %10.3f %12.0f", what.c_str(), seconds, total / seconds);
        if (cpu > 0)
            std::printf(" %12.3f", cpu);
        std::printf("\n");
    };
    row("import of " + std::to_string(total) + " items", importSeconds, importCpu);
    row("xmllint --stream over the imported file", lintSeconds(input), 0);
    row("export of " + std::to_string(total) + " items", exportSeconds, exportCpu);
    row("xmllint --stream over the exported file", lintSeconds(exported), 0);
    std::printf("\nexported file: %.0f KiB; resident memory the export adds: %ld KiB for %d items, %ld KiB for %d "
                "items\n",
                static_cast<double>(fs::file_size(exported)) / 1024.0, partGrowth, 1 + sheetsPerPart, treeGrowth,
                total);
}
