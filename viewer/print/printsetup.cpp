// viewer/print/printsetup.cpp — the current printer, the print options and
// the silent print's page range.

#include "viewer/print/printsetup.h"

#include "platform/bstr.h"
#include "platform/safearray.h"

#include <algorithm>
#include <cstdio>

namespace viewer {

// Holds the current printer with its device mode and checks the options and page ranges a print is
// started with. A printer is looked up by name among the spooler's queues, and take then replaces
// names, details and mode together, so the three describe one queue. The printSetup calls change
// that state, and jobOptions later turns it into options for the spooler. A lookup that fails
// leaves the former printer in place.
std::uint32_t cellsPerSheet(const PrintOptions& options) noexcept
{
    if (options.onePagePerSheet)
        return 1;
    // Widened first: two 16-bit values would be multiplied as int, which 65535 by 65535 overflows.
    return std::uint32_t{options.rows} * std::uint32_t{options.columns};
}

bool sheetLayoutAccepted(std::uint32_t rows, std::uint32_t columns) noexcept
{
    return rows >= 1 && columns >= 1 && rows <= kMostCellsPerSheet && columns <= kMostCellsPerSheet
           && std::uint64_t{rows} * columns <= kMostCellsPerSheet;
}

bool configurePrintOptions(PrintOptions& options, std::int32_t printAnnotations, std::int32_t sheetFrames,
                           std::int32_t onePagePerSheet, std::int32_t acrossFirst, std::int32_t pageNumbers,
                           std::int16_t rows, std::int16_t columns) noexcept
{
    // The signed arguments are taken as unsigned 16-bit counts, so -1 is judged as 65535. A
    // refused layout leaves options as they were.
    const auto r = static_cast<std::uint16_t>(rows), c = static_cast<std::uint16_t>(columns);
    if (!sheetLayoutAccepted(r, c))
        return false;
    options = {printAnnotations, sheetFrames, onePagePerSheet, acrossFirst, pageNumbers, r, c};
    return true;
}

bool printRangeAccepted(std::int16_t from, std::int16_t to, std::int16_t totalPages) noexcept
{
    if (from < 0 || to < 0)
        return false;
    // Both ends are zero or both are positive: 0 and 0 passes, 0 and 3 does not.
    if ((from > 0) != (to > 0))
        return false;
    return from <= totalPages && to <= totalPages;
}

CPrinterSetup::CPrinterSetup(Trace trace) : trace_(std::move(trace)) {}

void CPrinterSetup::trace(const std::string& line) const
{
    if (trace_)
        trace_(line);
}

void CPrinterSetup::traceMode(const DEVMODEA& mode) const
{
    for (const std::string& line : devModeTraceLines(mode))
        trace(line);
}

plat::SpoolerJobOptions CPrinterSetup::jobOptions(const std::string& title) const
{
    plat::SpoolerJobOptions options = jobOptionsOf(devMode_.record(), printer_);
    options.title = title;
    return options;
}

bool CPrinterSetup::findPrinter(const std::string& name, plat::PrinterDetails* found) const
{
    if (name.empty())
        return false;
    // The name is compared as well, so that only details of the very queue asked for are accepted
    // here.
    if (plat::spoolerPrinterDetails(name, found) == 0 && found->name == name)
        return true;
    // A device mode carries at most 31 bytes of the queue's name.
    std::string match;
    // Cuts each queue's name the way a device mode does and compares the result, so a shortened
    // name still finds its queue.
    for (const std::string& queue : plat::spoolerPrinterNames()) {
        DevMode cut;
        cut.setDeviceName(queue);
        if (cut.deviceName() != name)
            continue;
        // Two long names with the same first 31 bytes cannot be told apart, so neither is chosen.
        if (!match.empty())
            return false;   // two queues answer to it
        match = queue;
    }
    return !match.empty() && plat::spoolerPrinterDetails(match, found) == 0;
}

void CPrinterSetup::take(const plat::PrinterDetails& printer, DevMode mode)
{
    devNames_ = devNamesBytes({printer.driver, printer.name, printer.port});
    printer_ = printer;
    devMode_ = std::move(mode);
}

bool CPrinterSetup::selectPrinterByName(const std::string& name)
{
    plat::PrinterDetails printer;
    if (!findPrinter(name, &printer)) {
        trace("No printer is named " + name);
        return false;
    }
    // Starts from the printer's own mode; orientation and paper set for the former printer do not
    // carry over.
    DevMode mode = devModeOfPrinter(printer);
    traceMode(mode.record());
    take(printer, std::move(mode));
    return true;
}

bool CPrinterSetup::printSetup1(std::int16_t orientation, std::int16_t paperSize, const std::string& name)
{
    // Has to come before the two fields are written, as selecting a printer replaces the whole
    // mode. An empty name keeps the current printer.
    if (!name.empty() && !selectPrinterByName(name))
        return false;
    if (!hasPrinter())
        return false;
    devMode_.record().dmOrientation = orientation;
    devMode_.record().dmPaperSize = paperSize;
    return true;
}

bool CPrinterSetup::printSetup2(std::optional<std::span<const std::uint8_t>> mode, std::optional<std::string> name,
                                bool hasView, ViewPrintRequest* request)
{
    if (!mode) {
        trace("Invalid SafeArray");
        return false;
    }
    DevMode requested = DevMode::fromBytes(*mode);
    DEVMODEA& r = requested.record();
    traceMode(r);
    // An empty name that was passed still counts as passed: it is refused below rather than
    // replaced by the mode's device name.
    const bool passed = name.has_value();
    std::string printerName = passed ? *name : requested.deviceName();
    if (passed)
        trace("Using passed in printer name");
    ViewPrintRequest view;
    // Read before dmScale is set to 100 further down, which would lose the flags.
    view.printFlags = r.dmScale;
    if (!hasView) {
        trace("Exiting because m_pView is NULL - Impossible error");
        return false;
    }
    // The copy count moves to the view's request and the mode is left at one, so the number is not
    // held in two places.
    view.copies = r.dmCopies;
    r.dmCopies = 1;
    if (printerName.empty()) {
        trace("Exiting because printer name was null");
        return false;
    }
    plat::PrinterDetails printer;
    bool found = findPrinter(printerName, &printer);
    // A passed name that finds nothing gets a second try with the device name in the mode.
    if (!found && passed)
        found = findPrinter(requested.deviceName(), &printer);
    if (!found) {
        trace("No printer is named " + printerName + "; the printer set-up is kept");
        return false;
    }
    if (r.dmScale > 0)
        r.dmScale = 100;
    DevMode merged = devModeOfPrinter(printer);
    mergeDevMode(merged, r, printer);
    traceMode(merged.record());
    take(printer, std::move(requested));
    // Written only on success; a null request is allowed.
    if (request)
        *request = view;
    return true;
}

bool CPrinterSetup::printSetup2(const plat::VARIANT& mode, const plat::VARIANT& name, bool hasView,
                                ViewPrintRequest* request)
{
    std::optional<std::span<const std::uint8_t>> bytes;
    SAFEARRAY* array = nullptr;
    // The array is held directly or, with VT_BYREF, through a pointer that may be null.
    if (mode.vt & plat::VT_ARRAY)
        array = !(mode.vt & plat::VT_BYREF) ? mode.parray : mode.pparray ? *mode.pparray : nullptr;
    LONG lower = 0, upper = -1;
    void* data = nullptr;
    // Takes only one-dimensional arrays of single bytes. Access is asked for last, so readable is
    // true exactly when there is an access to release.
    const bool readable = array && plat::SafeArrayGetDim(array) == 1 && plat::SafeArrayGetElemsize(array) == 1
                          && plat::SafeArrayGetLBound(array, 1, &lower) == plat::S_OK
                          && plat::SafeArrayGetUBound(array, 1, &upper) == plat::S_OK
                          && plat::SafeArrayAccessData(array, &data) == plat::S_OK;
    if (readable) {
        // Bounds 0 to 219 give 220 bytes; the subtraction is widened because extreme bounds could
        // overflow LONG.
        const std::size_t count = upper >= lower ? static_cast<std::size_t>(std::int64_t{upper} - lower + 1) : 0;
        bytes = std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data), count);
    }
    std::optional<std::string> printerName;
    // A null BSTR is an empty name, which still counts as passed; another variant type means no
    // name, and the mode's own is used.
    if (name.vt == plat::VT_BSTR)
        printerName = name.bstrVal ? plat::bstrToUtf8(name.bstrVal) : std::string();
    const bool ok = printSetup2(bytes, printerName, hasView, request);
    // Released only after the call, since bytes points into the array's memory.
    if (readable)
        plat::SafeArrayUnaccessData(array);
    return ok;
}

} // namespace viewer
