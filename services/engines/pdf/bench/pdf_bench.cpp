// pdf_bench — figures of the picture and PDF engines beside their anchors,
// in one run on the same files:
//   - the thumbnail (300 × 200, 8 bits) of a 36-page PDF drawn by QanPScrn,
//     beside pdftoppm drawing the same page at the same size;
//   - a merge of 10 PDFs (with the bookmark each part must have) by
//     QanPdfMerge as a process of its own (pdf_merge_once) and in this
//     process, beside qpdf --empty --pages as a process.
//
//   pdf_bench [runs (default 20)]

#include "services/engines/pdf/vyxpdfmerge.h"

#include "platform/module.h"
#include "platform/process.h"
#include "platform/profile.h"

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool run(const std::vector<std::string>& arguments)
{
    plat::Process p;
    if (p.start(arguments, nullptr, std::getenv("PDF_BENCH_VERBOSE") == nullptr) != 0)
        return false;
    p.wait(0xFFFFFFFF);
    return p.exitCode() == 0;
}

// Milliseconds per run of the job, the best of three rounds of runs.
double timed(int runs, const std::function<bool()>& job)
{
    double best = 1e300;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < runs; ++i)
            if (!job()) {
                std::fprintf(stderr, "a run failed\n");
                std::exit(1);
            }
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / runs);
    }
    return best;
}

// A PDF of pages, each with a line of text and a filled box.
void makePdf(const fs::path& path, int pages)
{
    const fs::path program = path.string() + ".ps";
    {
        std::ofstream ps(program);
        ps << "1 1 " << pages << " { /n exch def /Helvetica findfont 36 scalefont setfont 72 600 moveto\n"
           << "(Page ) show n 3 string cvs show 0.2 0.4 0.8 setrgbcolor 72 72 300 300 rectfill\n"
           << "[/Title (Page ) n 3 string cvs concatstrings /OUT pdfmark showpage } for\n";
    }
    if (!run({"gs", "-q", "-dNOSAFER", "-sDEVICE=pdfwrite", "-o", path.string(), program.string()})) {
        std::fprintf(stderr, "gs could not make %s\n", path.c_str());
        std::exit(1);
    }
}

void report(const char* what, double ours, double anchor, const char* anchorName)
{
    std::printf("%-34s %9.1f ms   %-22s %9.1f ms   ratio %.2f\n", what, ours, anchorName, anchor, ours / anchor);
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const fs::path folder = fs::temp_directory_path() / ("pdf_bench." + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string bin = plat::moduleFolder();

    const fs::path book = folder / "book.pdf";
    makePdf(book, 36);
    const fs::path command = folder / "pscrncmd.ini";
    const fs::path dib = folder / "book.dib";
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"SourceFile", book.string()}, {"OutputFile", dib.string()}, {"Width", "300"},
             {"Height", "200"}, {"ColorDepth", "8"}, {"BackgroundColor", "255,255,255"}})
        plat::profileWriteString("PScrnCmd", key.c_str(), value.c_str(), command.c_str());
    const double thumbnail = timed(runs, [&] { return run({bin + "/QanPScrn", command.string()}); });
    const double pdftoppm = timed(runs, [&] {
        return run({"pdftoppm", "-f", "1", "-l", "1", "-scale-to-x", "300", "-scale-to-y", "200", "-png",
                    book.string(), (folder / "book").string()});
    });

    std::vector<std::string> inputs;
    const fs::path job = folder / "merge.ini";
    plat::profileWriteString("AdobeAPIMergeParams", "NumFiles", "10", job.c_str());
    plat::profileWriteString("AdobeAPIMergeParams", "TargetFileName", (folder / "merged.pdf").c_str(), job.c_str());
    for (int i = 1; i <= 10; ++i) {
        const fs::path input = folder / ("part" + std::to_string(i) + ".pdf");
        makePdf(input, 4);
        inputs.push_back(input.string());
        const std::string key = "File" + std::to_string(i);
        plat::profileWriteString("AdobeAPIMergeParams", key.c_str(), input.c_str(), job.c_str());
        plat::profileWriteString("AdobeAPIMergeParams", (key + "BMarkTitle").c_str(), ("Part " + std::to_string(i)).c_str(),
                                 job.c_str());
    }
    const auto merge = plat::moduleFunction<decltype(&vyxpdfmerge_MergePDFFiles)>(plat::loadModule("QanPdfMerge"),
                                                                                 "vyxpdfmerge_MergePDFFiles");
    if (!merge) {
        std::fprintf(stderr, "QanPdfMerge is not there\n");
        return 1;
    }
    const double ours = timed(runs, [&] { return merge(job.c_str()) == 0; });
    const std::string once = (fs::path(plat::moduleFolder()) / ".." / "bench" / "pdf_merge_once").string();
    const double oursProcess = timed(runs, [&] { return run({once, job.string()}); });
    std::vector<std::string> qpdf{"qpdf", "--empty", "--pages"};
    qpdf.insert(qpdf.end(), inputs.begin(), inputs.end());
    qpdf.push_back("--");
    qpdf.push_back((folder / "qpdf.pdf").string());
    const double anchor = timed(runs, [&] { return run(qpdf); });

    std::printf("pdf_bench: %d runs a round, best of 3 rounds\n", runs);
    report("thumbnail of a 36-page PDF (QanPScrn)", thumbnail, pdftoppm, "pdftoppm");
    report("merge of 10 PDFs, as a process", oursProcess, anchor, "qpdf --empty --pages");
    report("  the same in this process", ours, anchor, "qpdf --empty --pages");
    // A merge that draws no watermark needs no drawing library.
    std::ifstream maps("/proc/self/maps");
    const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    std::printf("  libraries of drawing loaded by the merges: %s\n",
                mapped.find("libcairo") != std::string::npos ? "cairo" : "none");
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}
