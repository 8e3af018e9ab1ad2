// pdf_bench — figures of the picture and PDF engines beside their anchors,
// in one run on the same files:
//   - the thumbnail (300 × 200, 8 bits) of a 36-page PDF drawn by QanPScrn,
//     beside pdftoppm drawing the same page at the same size;
//   - a merge of 10 PDFs (with the bookmark each part must have) by
//     QanPdfMerge as a process of its own (pdf_merge_once) and in this
//     process, beside qpdf --empty --pages as a process.
//
// Each round runs every case and its anchor one after the other and prints
// their figures with the load average of that moment; the best of the
// rounds follows.
//
//   pdf_bench [runs a round (default 20)] [rounds (default 3)]

#include "services/engines/pdf/vyxpdfmerge.h"

#include "platform/module.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "tests/support/benchload.h"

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

#include <sys/resource.h>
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

// The processor time of this process and of its ended children, in ms.
double processorMs()
{
    double ms = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        ::getrusage(who, &u);
        ms += (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    }
    return ms;
}

// The processor time a run takes, beside the wall time: on a busy machine
// the wall time holds the waits for a processor, which the processor time
// leaves out on both sides.
double lastProcessorMs = 0;

// Milliseconds per run of the job on the wall clock, over runs runs (the
// processor time a run in lastProcessorMs).
double timed(int runs, const std::function<bool()>& job)
{
    const double cpu = processorMs();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        if (!job()) {
            std::fprintf(stderr, "a run failed\n");
            std::exit(1);
        }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    lastProcessorMs = (processorMs() - cpu) / runs;
    return took.count() / runs;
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
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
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
    const auto thumbnailRun = [&] { return run({bin + "/QanPScrn", command.string()}); };
    const auto pdftoppmRun = [&] {
        return run({"pdftoppm", "-f", "1", "-l", "1", "-scale-to-x", "300", "-scale-to-y", "200", "-png",
                    book.string(), (folder / "book").string()});
    };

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
    const std::string once = (fs::path(plat::moduleFolder()) / ".." / "bench" / "pdf_merge_once").string();
    std::vector<std::string> qpdf{"qpdf", "--empty", "--pages"};
    qpdf.insert(qpdf.end(), inputs.begin(), inputs.end());
    qpdf.push_back("--");
    qpdf.push_back((folder / "qpdf.pdf").string());

    double thumbnail = 1e300, pdftoppm = 1e300, ours = 1e300, oursProcess = 1e300, anchor = 1e300;
    std::printf("pdf_bench: %d runs a round, %d rounds; ms a run, wall clock [processor time]\n", runs, rounds);
    for (int round = 1; round <= rounds; ++round) {
        const double t = timed(runs, thumbnailRun), tCpu = lastProcessorMs;
        const double tAnchor = timed(runs, pdftoppmRun), tAnchorCpu = lastProcessorMs;
        const double m = timed(runs, [&] { return run({once, job.string()}); }), mCpu = lastProcessorMs;
        const double mHere = timed(runs, [&] { return merge(job.c_str()) == 0; }), mHereCpu = lastProcessorMs;
        const double mAnchor = timed(runs, [&] { return run(qpdf); }), mAnchorCpu = lastProcessorMs;
        std::printf("round %d, %s:\n  thumbnail %.1f [%.1f] against pdftoppm %.1f [%.1f]: %.2fx [%.2fx]\n"
                    "  merge as a process %.1f [%.1f], in process %.1f [%.1f], against qpdf %.1f [%.1f]: "
                    "%.2fx [%.2fx], %.2fx [%.2fx]\n",
                    round, qantest::loadAverageText().c_str(), t, tCpu, tAnchor, tAnchorCpu, t / tAnchor,
                    tCpu / tAnchorCpu, m, mCpu, mHere, mHereCpu, mAnchor, mAnchorCpu, m / mAnchor, mCpu / mAnchorCpu,
                    mHere / mAnchor, mHereCpu / mAnchorCpu);
        std::fflush(stdout);
        thumbnail = std::min(thumbnail, t), pdftoppm = std::min(pdftoppm, tAnchor);
        oursProcess = std::min(oursProcess, m), ours = std::min(ours, mHere), anchor = std::min(anchor, mAnchor);
    }

    std::printf("best of the %d rounds, each side (%s):\n", rounds, qantest::loadAverageText().c_str());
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
