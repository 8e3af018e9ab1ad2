// services/engines/print/prenginternal.h — what the print engine's sources
// share: fields of the print records, status posts, the print arguments and
// the submit file. Internal to QanPrEng.
#pragma once

#include "services/engines/print/vyxpreng.h"

#include <string>
#include <vector>

namespace preng {

// Bits of a request's options word.
inline constexpr DWORD kOrientationMask = 0x7;
inline constexpr DWORD kOrientationByPaper = 0;
inline constexpr DWORD kOrientationPortrait = 1;
inline constexpr unsigned kDuplexShift = 3;
inline constexpr unsigned kColourShift = 6;
inline constexpr DWORD kCollateBit = 1u << 8;
// A paper entry's landscape flag; the method-2 use-shell option.
inline constexpr DWORD kPaperLandscape = 1u << 1;
inline constexpr DWORD kUseShellPrint = 1u << 0;
// A paper name holds at most 63 characters.
inline constexpr std::size_t kPaperNameSize = 64;

enum : unsigned {
    kMsgDriverName = 12063,
    kMsgPortName = 12064,
};

template <std::size_t N>
std::string text(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}
std::string trimmed(const std::string& value);

// Posts a message of QanMsgs to the session's status.
void post(unsigned id, int indent, int logLevel, ...);
// A message's text without arguments (labels of settings).
std::string messageText(unsigned id);
// The folder of the engine's data (the data home), with its trailing '/'.
std::string engineFolder();

std::string requestPaperSize(const PrintRequest& request);
std::string requestPaperSource(const PrintRequest& request);
void setRequestPaperSize(PrintRequest* request, const std::string& name);
int requestCopies(const PrintRequest& request);
// The configuration's entry of a paper name (ignoring case); -1 when none.
int configuredPaperIndex(const PrintCfg& cfg, const std::string& name);
// The configuration's selected paper source (the first when the selection
// lies outside the table).
std::string configuredPaperSource(const PrintCfg& cfg);
bool configSupportsColour(const PrintCfg& cfg);
void setSourceCount(PrintCfg* cfg, LONG count);

// The print application's arguments from the configuration's template:
// words split at blanks outside double quotes, each "%filename%" the bare
// file path and each "%numcopies" the number of copies, inside its own
// argument, so a file name never makes an argument of its own. False for a
// template that holds a line break or an unclosed quote.
bool printArguments(std::vector<std::string>* arguments, const std::string& commandTemplate,
                    const std::string& file, int copies);

// The submit file beside the document: its name with ".Ini" for its
// extension.
std::string submitFilePath(const std::string& document);
// Writes the submit file. E_INVALIDARG, with the key in *refused, when a
// value would break its line (a line break or a NUL in it).
HRESULT writeSubmitFile(const std::string& path, const char* outputFile, const std::string& document,
                        const PrintCfg& cfg, const PrintRequest& request, ServiceThread* session,
                        std::string* refused);

// Moves the pages a file device wrote into the output file: S_OK once
// moved, kOutputPending while the device's file is still in use or not there.
inline constexpr HRESULT kOutputPending = static_cast<HRESULT>(0x8000000A);   // E_PENDING
HRESULT takeOutput(const std::string& portFile, const std::string& outputFile);

// True for a TIFF (classic or big) whose first image directory names a next
// one. The print system's image filters print a TIFF's first page alone.
bool tiffOfSeveralPages(const std::string& path);

} // namespace preng
