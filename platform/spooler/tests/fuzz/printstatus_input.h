// platform/spooler/tests/fuzz/printstatus_input.h — one answer of the print
// scheduler through the spooler's readers of it: the bytes are the IPP
// message that ends an HTTP answer, parsed by libcups as a request's answer
// is, then read as a job's number, the jobs of a printer, a job's state and
// reason (for any printer and for one named), a printer's details and the
// type found for a document. What the scheduler passes on comes from
// printers and other machines. Whatever it says, a listed job has a number
// above 0 and a state the spooler knows, a job of another printer has no
// state, a printer has a name and at least one copy, and nothing is read
// outside the answer. Shared by printstatus_fuzzer and the seed replay of
// platform_spooler_tests (SchedulerAnswers.EverySeedIsReadOrRefused).
#pragma once

#include "platform/spooler/spooleranswers.h"

#include <cups/ipp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace printstatusfuzz {

[[noreturn]] inline void wrong(const char* what)
{
    std::fprintf(stderr, "scheduler answer: %s\n", what);
    std::abort();
}

inline bool known(plat::SpoolerJobState state)
{
    const int n = static_cast<int>(state);
    return n == 0 || (n >= 3 && n <= 9);
}

struct Bytes {
    const std::uint8_t* at;
    std::size_t left;
};

inline ssize_t readBytes(void* context, ipp_uchar_t* buffer, std::size_t wanted)
{
    Bytes& in = *static_cast<Bytes*>(context);
    const std::size_t n = std::min(wanted, in.left);
    std::memcpy(buffer, in.at, n);
    in.at += n;
    in.left -= n;
    return static_cast<ssize_t>(n);
}

// The answer parsed as libcups parses one off the connection; null when it
// refuses the bytes, as a request then has no answer.
inline ipp_t* parse(const std::uint8_t* data, std::size_t size)
{
    Bytes in{data, size};
    ipp_t* answer = ippNew();
    ipp_state_t state;
    while ((state = ippReadIO(&in, readBytes, 1, nullptr, answer)) != IPP_STATE_DATA)
        if (state == IPP_STATE_ERROR) {
            ippDelete(answer);
            return nullptr;
        }
    return answer;
}

inline void readAnswer(const std::uint8_t* data, std::size_t size)
{
    namespace answers = plat::spooleranswers;
    ipp_t* answer = parse(data, size);
    if (!answer)
        return;
    if (answers::jobIdOf(answer) < 0)
        wrong("a job number below 0");
    for (const plat::SpoolerJob& job : answers::jobsOf(answer))
        if (job.id <= 0 || !known(job.state))
            wrong("a job listed without a number or with a state of no name");
    std::string reason = "kept";
    if (!known(answers::jobStateOf(answer, "", &reason)))
        wrong("a state of no name");
    // A queue's address never holds a zero byte, so no job is of this one.
    reason = "kept";
    if (answers::jobStateOf(answer, std::string("No\0Printer", 10), &reason) != plat::SpoolerJobState::kUnknown
        || reason != "kept")
        wrong("the state of another printer's job");
    for (const char* printer : {"", "Office"}) {
        const plat::PrinterDetails details = answers::printerDetailsOf(answer, printer);
        if (details.maxCopies < 1 || details.copies != (details.maxCopies > 1))
            wrong("a printer's copies");
        if (*printer && details.name.empty())
            wrong("a printer of no name");
    }
    (void)answers::detectedFormatOf(answer);
    ippDelete(answer);
}

} // namespace printstatusfuzz
