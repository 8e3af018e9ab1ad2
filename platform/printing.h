// platform/printing.h — printing: the system's printers, the print dialog,
// and print jobs of text lines or of one picture.
//
// A job goes to a printer of the system by name, or to a PDF file. The view
// prints (the Qt view through Qt's printing to CUPS or to PDF); the headless
// view prints nothing and knows no printer, so a job fails there.
#pragma once

#include "platform/export.h"
#include "platform/imagelist.h"
#include "platform/types.h"
#include "platform/window.h"

#include <optional>
#include <string>
#include <vector>

namespace plat {

// Where a job goes: a PDF file when pdfFile is set, else the named printer
// (empty: the system's default printer). The print dialog names the PDF file
// in full, and only a file that is not there or that the person said may be
// replaced.
struct PrintTarget {
    std::string printer;
    std::string pdfFile;
};

// One job: its name, and either lines of text (as many pages as they need)
// or one picture stretched over the printable area of one page.
struct PrintJob {
    std::string name;
    std::vector<std::string> lines;
    std::optional<Image> picture;
};

// The print dialog (template 1538): a printer of the system or a PDF file.
inline constexpr UINT kPrintDialogTemplate = 1538;
inline constexpr int kPrintDialogPrinter = 1139;   // combo: the printers, then "PDF file"
inline constexpr int kPrintDialogFile = 1152;      // edit: the PDF file
inline constexpr const char* kPrintToPdf = "PDF file";

// The picture of a window as the view shows it; nothing without one.
QAN_EXPORT std::optional<Image> windowPicture(WindowHandle window);
// The names of the system's printers; empty when the view knows none.
QAN_EXPORT std::vector<std::string> printerNames();
// Asks the user where to print, over owner; false when cancelled.
QAN_EXPORT bool choosePrintTarget(WindowHandle owner, PrintTarget* target) noexcept;
// Prints the job; false when it could not be printed.
QAN_EXPORT bool printJob(const PrintTarget& target, const PrintJob& job) noexcept;

} // namespace plat
