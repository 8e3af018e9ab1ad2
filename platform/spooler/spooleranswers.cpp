// platform/spooler/spooleranswers.cpp — the readers of the print scheduler's answers.

#include "platform/spooler/spooleranswers.h"

#include <cups/cups.h>

#include <cstring>

namespace plat::spooleranswers {
namespace {

// libcups returns null for a missing or non-text value, and building a std::string from null is
// undefined, so null becomes an empty text here.
std::string text(const char* value) { return value ? value : ""; }

std::vector<std::string> keywords(ipp_attribute_t* attribute)
{
    std::vector<std::string> out;
    // A null attribute gives an empty list, so callers pass the result of a find unchecked. Values
    // that hold no text, such as integers, are skipped.
    for (int i = 0; attribute && i < ippGetCount(attribute); ++i)
        if (const char* value = ippGetString(attribute, i, nullptr))
            out.emplace_back(value);
    return out;
}

std::string firstOf(ipp_attribute_t* attribute)
{
    const std::vector<std::string> values = keywords(attribute);
    return values.empty() ? std::string() : values.front();
}

bool offers(ipp_attribute_t* attribute, const char* value)
{
    // The whole keyword must match, so "color" is not found in "auto-color".
    for (const std::string& k : keywords(attribute))
        if (k == value)
            return true;
    return false;
}

// The host of a device URI that sends the jobs on to another machine.
std::string remoteServer(const std::string& deviceUri)
{
    for (const char* scheme : {"ipp://", "ipps://", "http://", "https://", "lpd://", "socket://", "smb://"}) {
        if (deviceUri.rfind(scheme, 0) == 0) {
            const std::size_t start = std::strlen(scheme);
            // The host ends at the port or the path, whichever comes first. With an lpd URI for
            // office/queue, start is 6 and end is 12, which leaves "office"; with neither mark the
            // rest of the URI is the host.
            const std::size_t end = deviceUri.find_first_of(":/", start);
            return deviceUri.substr(start, end == std::string::npos ? std::string::npos : end - start);
        }
    }
    return {};
}

// A job state as the scheduler numbers them; any other number is no state
// (taken as an int: a number outside ipp_jstate_t's values is no value of it).
SpoolerJobState stateOf(int state)
{
    // Numbers 3 to 9 each have a case: 5 gives kProcessing, while 2 or 10 falls through to
    // kUnknown.
    switch (state) {
    case IPP_JSTATE_PENDING: return SpoolerJobState::kPending;
    case IPP_JSTATE_HELD: return SpoolerJobState::kHeld;
    case IPP_JSTATE_PROCESSING: return SpoolerJobState::kProcessing;
    case IPP_JSTATE_STOPPED: return SpoolerJobState::kStopped;
    case IPP_JSTATE_CANCELED: return SpoolerJobState::kCancelled;
    case IPP_JSTATE_ABORTED: return SpoolerJobState::kAborted;
    case IPP_JSTATE_COMPLETED: return SpoolerJobState::kCompleted;
    default: return SpoolerJobState::kUnknown;
    }
}

} // namespace

// The null test must come first, as a request without an answer has no status to judge. Status
// codes up to 2, the successful ones, pass.
bool answered(ipp_t* response) { return response && ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING; }

int jobIdOf(ipp_t* response)
{
    if (!answered(response))
        return 0;
    ipp_attribute_t* a = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER);
    // Zero and negative numbers fold into 0, so a caller has a single value to test for "no job".
    const int id = a ? ippGetInteger(a, 0) : 0;
    return id > 0 ? id : 0;
}

std::vector<SpoolerJob> jobsOf(ipp_t* response)
{
    std::vector<SpoolerJob> out;
    if (!answered(response))
        return out;
    SpoolerJob job{};
    bool inJob = false;
    // Closes the job being gathered. A group without a usable number is dropped, and the reset
    // keeps its title, user or state from leaking into the next job.
    const auto flush = [&] {
        if (inJob && job.id > 0)
            out.push_back(job);
        job = SpoolerJob{};
        inJob = false;
    };
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        // libcups parts neighbouring groups with a nameless attribute, which is what ends one job
        // before the next begins. The name must also be known non-null before it becomes a string
        // below.
        if (ippGetGroupTag(a) != IPP_TAG_JOB || !ippGetName(a)) {
            flush();
            continue;
        }
        inJob = true;
        const std::string name = ippGetName(a);
        // The value tag is checked because a sender may give the name with another type; such a
        // value is passed over and the field keeps its default.
        if (name == "job-id" && ippGetValueTag(a) == IPP_TAG_INTEGER)
            job.id = ippGetInteger(a, 0);
        else if (name == "job-name")
            job.title = text(ippGetString(a, 0, nullptr));
        else if (name == "job-originating-user-name")
            job.user = text(ippGetString(a, 0, nullptr));
        else if (name == "job-state" && ippGetValueTag(a) == IPP_TAG_ENUM)
            job.state = stateOf(ippGetInteger(a, 0));
    }
    // No separator follows the last group, so without this call the final job would be lost.
    flush();
    return out;
}

SpoolerJobState jobStateOf(ipp_t* response, const std::string& printer, std::string* reason)
{
    if (!answered(response))
        return SpoolerJobState::kUnknown;
    // A job of another printer is not the one asked for.
    ipp_attribute_t* printerUri = ippFindAttribute(response, "job-printer-uri", IPP_TAG_URI);
    const std::string queue = printerUri ? text(ippGetString(printerUri, 0, nullptr)) : std::string();
    // The slash makes the match cover the whole queue name: "Office" fits a URI ending in
    // "/Office" but not one ending in "/BackOffice". The size test keeps the subtraction from
    // wrapping below zero.
    const std::string tail = "/" + printer;
    const bool ours = printer.empty()
                      || (queue.size() > tail.size() && queue.compare(queue.size() - tail.size(), tail.size(), tail) == 0);
    // Returning here leaves reason untouched, which the fuzz harness checks. An answer without a
    // printer URI also ends here unless printer is empty.
    if (!ours)
        return SpoolerJobState::kUnknown;
    SpoolerJobState state = SpoolerJobState::kUnknown;
    if (ipp_attribute_t* s = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
        state = stateOf(ippGetInteger(s, 0));
    if (reason) {
        ipp_attribute_t* m = ippFindAttribute(response, "job-printer-state-message", IPP_TAG_TEXT);
        ipp_attribute_t* r = ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD);
        // A non-empty printer message wins over the first state reason; with neither, reason is
        // cleared.
        const std::string message = m ? text(ippGetString(m, 0, nullptr)) : std::string();
        *reason = !message.empty() ? message : r ? text(ippGetString(r, 0, nullptr)) : std::string();
    }
    return state;
}

PrinterDetails printerDetailsOf(ipp_t* response, const std::string& printer)
{
    // IPP_TAG_ZERO matches a value of any type, since media names may arrive as keywords or as
    // names.
    const auto find = [&](const char* name) { return ippFindAttribute(response, name, IPP_TAG_ZERO); };
    const auto first = [&](const char* name) { return firstOf(find(name)); };
    // A default the printer gives only as a member of its default medium.
    const auto collectionDefault = [&](const char* name, const char* member) {
        std::string value = first(name);
        // Without the collection, ippGetCollection gives null and the value stays empty.
        if (value.empty())
            if (ipp_t* col = ippGetCollection(ippFindAttribute(response, "media-col-default", IPP_TAG_BEGIN_COLLECTION), 0))
                value = firstOf(ippFindAttribute(col, member, IPP_TAG_ZERO));
        return value;
    };
    PrinterDetails d;
    d.name = first("printer-name");
    // The name asked for stands in when the answer carries none.
    if (d.name.empty())
        d.name = printer;
    d.driver = first("printer-make-and-model");
    d.port = first("device-uri");
    d.server = remoteServer(d.port);
    d.paperNames = keywords(find("media-supported"));
    d.paperInUse = first("media-default");
    d.sourceNames = keywords(find("media-source-supported"));
    d.sourceInUse = collectionDefault("media-source-default", "media-source");
    d.duplex = offers(find("sides-supported"), CUPS_SIDES_TWO_SIDED_PORTRAIT);
    d.colour = offers(find("print-color-mode-supported"), CUPS_PRINT_COLOR_MODE_COLOR);
    if (ipp_attribute_t* copies = ippFindAttribute(response, "copies-supported", IPP_TAG_RANGE)) {
        int upper = 1;
        // ippGetRange writes the upper bound through the pointer. A range of 1 to 99 gives copies
        // true and maxCopies 99; an upper bound of 0 gives false and 1, so copies is true exactly
        // when maxCopies exceeds 1.
        ippGetRange(copies, 0, &upper);
        d.copies = upper > 1;
        d.maxCopies = upper > 0 ? upper : 1;
    }
    d.collate = offers(find("multiple-document-handling-supported"), "separate-documents-collated-copies");
    return d;
}

std::string detectedFormatOf(ipp_t* response)
{
    if (!answered(response))
        return {};
    // The detected type is preferred, and the plain document format serves only when no detected
    // one is present.
    ipp_attribute_t* a = ippFindAttribute(response, "document-format-detected", IPP_TAG_MIMETYPE);
    if (!a)
        a = ippFindAttribute(response, "document-format", IPP_TAG_MIMETYPE);
    return a ? text(ippGetString(a, 0, nullptr)) : std::string();
}

} // namespace plat::spooleranswers
