// platform/spooler/spooleranswers.h — what the spooler takes from the print
// scheduler's answers: a job's number, the jobs of a printer, a job's state
// and the reason for it, a printer's details and the type found for a job's
// document. The scheduler passes on what printers and other machines tell
// it (a remote printer's state message, a job's name as its sender gave it),
// so each reader takes any answer libcups parses, keeping only attributes of
// the kind and group it asks for. Inside the spooler library only (libcups
// stays inside it).
#pragma once

#include "platform/spooler/spooler.h"

#include <cups/ipp.h>

#include <string>
#include <vector>

namespace plat::spooleranswers {

// True for an answer that did what was asked (some attributes may be ignored).
bool answered(ipp_t* response);

// The job's number an answer to a print or create request gives; 0 without one.
int jobIdOf(ipp_t* response);

// The jobs an answer to Get-Jobs lists: each job group with a number above 0.
std::vector<SpoolerJob> jobsOf(ipp_t* response);

// A job's state from an answer to Get-Job-Attributes, kUnknown for a job of
// another printer than the one named (empty: any printer), with the
// printer's message or the state's reasons when reason is not null.
SpoolerJobState jobStateOf(ipp_t* response, const std::string& printer, std::string* reason);

// A printer's details from an answer to Get-Printer-Attributes about the
// printer named.
PrinterDetails printerDetailsOf(ipp_t* response, const std::string& printer);

// The type the scheduler found for a job's document; empty when it tells none.
std::string detectedFormatOf(ipp_t* response);

} // namespace plat::spooleranswers
