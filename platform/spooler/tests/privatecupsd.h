// platform/spooler/tests/privatecupsd.h — a private CUPS scheduler for the
// tests and benchmarks of printing: its own configuration in a temporary
// folder, served on a local socket only, with three queues that print into
// files, stopped and removed with the object.
//
//   "QanRaw"   a file: device, the file as it was sent (text, PDF, PostScript, images)
//   "QanPdf"   a file: device, PDF pages made by CUPS's filters
//   "QanJobs"  PDF pages, one file per job in jobsFolder() ("job-<id>.out")
//
// The constructor points CUPS_SERVER of this process (and so of the
// programs it starts) at the scheduler. No GoogleTest here: the benchmarks
// use it too.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qantest {

class PrivateCupsd {
public:
    // ppdFolder holds QanRaw.ppd and QanPdf.ppd. Throws std::runtime_error
    // when the scheduler does not start.
    explicit PrivateCupsd(const std::filesystem::path& ppdFolder);
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    std::string socket() const;
    std::filesystem::path rawOutput() const;    // QanRaw's device file
    std::filesystem::path pdfOutput() const;    // QanPdf's device file
    std::filesystem::path jobsFolder() const;   // QanJobs's files
    std::filesystem::path accessLog() const;    // one line a request the scheduler answered
    // Runs a CUPS command-line tool (lpadmin, lp, cupsdisable …) against
    // the scheduler; its exit code.
    int tool(const std::vector<std::string>& arguments) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace qantest
