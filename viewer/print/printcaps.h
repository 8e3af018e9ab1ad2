// viewer/print/printcaps.h — what the printer's device context tells of its
// page, as the device-capability query asks it: resolution, printable area
// and its offsets, for a CUPS queue with the paper and orientation of a
// device mode, measured by Qt's printer on that queue. Needs a running Qt
// application (the Qt view); without one nothing is measured.
#pragma once

#include "viewer/print/devmode.h"

#include <optional>
#include <string>

namespace viewer {

// The indices of the device-capability query the printing uses.
enum : int {
    TECHNOLOGY = 2,
    HORZSIZE = 4,     // printable width, millimetres
    VERTSIZE = 6,
    HORZRES = 8,      // printable width, device pixels
    VERTRES = 10,
    LOGPIXELSX = 88,  // pixels per inch
    LOGPIXELSY = 90,
    PHYSICALWIDTH = 110,   // the whole paper, device pixels
    PHYSICALHEIGHT = 111,
    PHYSICALOFFSETX = 112, // the printable area's top left on the paper
    PHYSICALOFFSETY = 113,
};

struct PrinterCaps {
    int horzSize = 0, vertSize = 0;
    int horzRes = 0, vertRes = 0;
    int logPixelsX = 0, logPixelsY = 0;
    int physicalWidth = 0, physicalHeight = 0;
    int physicalOffsetX = 0, physicalOffsetY = 0;

    // The answer of the query for an index; 0 for one it does not know.
    int deviceCaps(int index) const noexcept;
};

// The queue's page with the mode's paper (when it names a known one) and
// orientation; nothing when the queue is unknown to Qt or no Qt
// application runs.
std::optional<PrinterCaps> printerCaps(const std::string& printer, const DEVMODEA& mode);

} // namespace viewer
