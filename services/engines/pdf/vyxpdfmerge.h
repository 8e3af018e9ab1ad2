// services/engines/pdf/vyxpdfmerge.h — QanPdfMerge, the PDF assembly
// library: one export per kind of job, each reading a PDF job parameter file
// (an INI file naming the inputs, the output and the options) and driving
// the PDF application and its plug-in.
//
// Every job answers 0 once its PDF was written, and 0x80004005 when the job
// file is incomplete or the application refused a step; what went wrong is
// posted to the status window that [System] ExternalMsgs names.
#pragma once

#include "services/engines/acrobat-plugin/adobeapi.h"

#include "platform/export.h"

#include <string>
#include <vector>

QAN_EXPORT_C int vyxpdfmerge_MergePDFFiles(const char* jobFile);
QAN_EXPORT_C int vyxpdfmerge_ExtractPDFSection(const char* jobFile);
QAN_EXPORT_C int vyxpdfmerge_SignPDFDoc(const char* jobFile);
QAN_EXPORT_C int vyxpdfmerge_AddWaterMark(const char* jobFile);
// Formats message id of the message library with the arguments and sends it
// to the job's status window: the send's result, 0 when nothing was sent.
QAN_EXPORT_C int vyxpdfmerge_PostStatusMsg(const char* jobFile, int logLevel, unsigned id, ...);

namespace pdfjob {

// A bookmark entry titled so at that page (the title cut to 256 bytes).
adobeapi::BookmarkEntry bookmarkEntry(const std::string& title, int page);
// The [Watermarks] records of a job file, the last one flagged.
std::vector<adobeapi::WatermarkRecord> watermarkRecords(const std::string& jobFile);

struct SigningParams {
    std::string password, identityFile, location, reason, contactInfo, appearance;
};
// The script that signs the open document, and the one-line batch sequence
// that runs it.
std::string signingScript(const SigningParams& params);
std::string signingSequence(const std::string& script);

} // namespace pdfjob
