// viewer/print/printsetup.h — the viewer's current printer (its device mode
// and device names), chosen by name or by a client's device mode through the
// spooler; the n-up print options; and the page range a silent print takes.
#pragma once

#include "viewer/print/devmode.h"

#include "platform/spooler/spooler.h"
#include "platform/variant.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace viewer {

// The application-wide n-up options, as the program starts with them.
struct PrintOptions {
    std::int32_t printAnnotations = 1;
    std::int32_t sheetFrames = 1;
    std::int32_t onePagePerSheet = 1;
    std::int32_t acrossFirst = 1;
    std::int32_t pageNumbers = 1;
    std::uint16_t rows = 2;
    std::uint16_t columns = 2;
    bool operator==(const PrintOptions&) const = default;
};

// The most cells a sheet holds: page numbers are 16-bit.
inline constexpr std::uint32_t kMostCellsPerSheet = 65535;

// Cells on one sheet: 1 with one page per sheet, else rows × columns
// (a 32-bit product).
std::uint32_t cellsPerSheet(const PrintOptions& options) noexcept;
// Rows and columns a sheet can be laid out with: each 1 or more, their
// product no more than kMostCellsPerSheet.
bool sheetLayoutAccepted(std::uint32_t rows, std::uint32_t columns) noexcept;
// The client's seven values stored in the order of the options; rows and
// columns arrive as 16-bit numbers and are read unsigned. A layout that
// sheetLayoutAccepted refuses changes nothing and gives false.
bool configurePrintOptions(PrintOptions& options, std::int32_t printAnnotations, std::int32_t sheetFrames,
                           std::int32_t onePagePerSheet, std::int32_t acrossFirst, std::int32_t pageNumbers,
                           std::int16_t rows, std::int16_t columns) noexcept;

// Whether a silent print takes the range: (0, 0) is every page, both above
// 0 a range (a descending one too); a negative value, one of them 0 or a
// page past the last is refused. Signed 16-bit, as the client sends them.
bool printRangeAccepted(std::int16_t from, std::int16_t to, std::int16_t totalPages) noexcept;

// What a device-mode set-up asks of the view once it has been taken.
struct ViewPrintRequest {
    std::int32_t printFlags = 1;   // the device mode's dmScale
    std::int32_t copies = 1;       // its dmCopies
};

class CPrinterSetup {
public:
    using Trace = std::function<void(const std::string&)>;

    // trace: where the set-up writes its lines (the viewer's trace file).
    explicit CPrinterSetup(Trace trace = {});

    bool hasPrinter() const noexcept { return !devNames_.empty(); }
    const plat::PrinterDetails& printer() const noexcept { return printer_; }
    const DevMode& devMode() const noexcept { return devMode_; }
    const std::vector<std::uint8_t>& devNames() const noexcept { return devNames_; }
    // The options of a job on the current printer.
    plat::SpoolerJobOptions jobOptions(const std::string& title) const;

    // Makes the named queue (its whole name) the current printer with its
    // defaults; false, and nothing changed, when there is no such queue.
    bool selectPrinterByName(const std::string& name);
    // Orientation and paper of the current printer, after selecting the
    // named one when a name is given; false when there is no printer.
    bool printSetup1(std::int16_t orientation, std::int16_t paperSize, const std::string& name);
    // A client's device mode (its bytes; nothing: no array came) for the
    // named printer (nothing: use the mode's own device name). The mode,
    // with dmCopies 1 and a positive dmScale made 100, becomes the current
    // printer's. False, and nothing changed, for no array, no view, no
    // name or a printer that cannot be found; else the view's part in
    // *request.
    bool printSetup2(std::optional<std::span<const std::uint8_t>> mode, std::optional<std::string> name, bool hasView,
                     ViewPrintRequest* request);
    // The same from the automation arguments: a one-dimensional array of
    // bytes (also by reference), and a string (a null string is no name;
    // any other type uses the mode's name).
    bool printSetup2(const plat::VARIANT& mode, const plat::VARIANT& name, bool hasView, ViewPrintRequest* request);

private:
    void trace(const std::string& line) const;
    void traceMode(const DEVMODEA& mode) const;
    // The queue of that whole name, or the one whose device-mode name (the
    // queue's name cut to 31 bytes) is that name; false when none or
    // several are.
    bool findPrinter(const std::string& name, plat::PrinterDetails* found) const;
    void take(const plat::PrinterDetails& printer, DevMode mode);

    Trace trace_;
    plat::PrinterDetails printer_;
    DevMode devMode_;
    std::vector<std::uint8_t> devNames_;
};

} // namespace viewer
