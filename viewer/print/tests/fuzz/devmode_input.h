// viewer/print/tests/fuzz/devmode_input.h — one input of the device mode and
// device names readers: the bytes as a device mode a client sent (merged
// into a queue's mode, turned into job options, traced) and as a device
// names block. What reads back writes to the same bytes.
#pragma once

#include "viewer/print/devmode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace devmodefuzz {

inline plat::PrinterDetails queue()
{
    plat::PrinterDetails printer;
    printer.name = "plain";
    printer.paperNames = {"iso_a4_210x297mm", "na_letter_8.5x11in"};
    printer.paperInUse = "iso_a4_210x297mm";
    printer.sourceNames = {"auto", "tray-3", "manual"};
    printer.sourceInUse = "tray-3";
    printer.maxCopies = 99;
    printer.colour = printer.duplex = printer.collate = true;
    return printer;
}

inline void readBlocks(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const viewer::DevMode mode = viewer::DevMode::fromBytes(bytes);
    const std::vector<std::uint8_t> kept = mode.bytes();
    // What is kept reads back whole once it holds its own lengths.
    if (kept.size() > size || kept.size() != std::size_t{mode.record().dmSize} + mode.record().dmDriverExtra ||
        (kept.size() >= offsetof(viewer::DEVMODEA, dmFields) && viewer::DevMode::fromBytes(kept).bytes() != kept))
        std::abort();
    const plat::PrinterDetails printer = queue();
    viewer::DevMode merged = viewer::devModeOfPrinter(printer);
    viewer::mergeDevMode(merged, mode.record(), printer);
    viewer::jobOptionsOf(mode.record(), printer);
    viewer::devModeTraceLines(mode.record());

    if (const auto names = viewer::readDevNames(bytes)) {
        const std::vector<std::uint8_t> block = viewer::devNamesBytes(*names);
        const auto again = viewer::readDevNames(block);
        if (!again || (names->driver.size() <= 1024 && names->device.size() <= 1024 && names->port.size() <= 1024 &&
                       (again->driver != names->driver || again->device != names->device || again->port != names->port)))
            std::abort();
    }
}

// Valid blocks: a queue's device mode with driver data after it, and the
// queue's device names.
inline std::vector<std::vector<std::uint8_t>> seeds()
{
    viewer::DevMode mode = viewer::devModeOfPrinter(queue());
    mode.record().dmDriverExtra = 4;
    std::vector<std::uint8_t> withExtra = mode.bytes();
    withExtra.insert(withExtra.end(), {1, 2, 3, 4});
    return {mode.bytes(), viewer::DevMode::fromBytes(withExtra).bytes(),
            viewer::devNamesBytes({"winspool", "plain", "ipp://localhost/printers/plain"})};
}

} // namespace devmodefuzz
