// One input of the snapshot renderer's readers of outside files: the first
// byte picks the file, the rest is its bytes.
//  - even: the command file a service hands the renderer ([PScrnCmd]); a
//    command read is one the renderer can carry out (a picture of a size it
//    makes, a grid and section, a depth and format it knows), and the
//    snapshot made for it fits the size the rules give;
//  - odd: a DXF drawing opened by the control library, its extents finite,
//    then drawn at every depth, as a base and as an overlay, into bitmaps
//    with a guard band around them; the control's window point read back.
// A step outside a bitmap, the guard band changed or a command the renderer
// could not carry out aborts, so libFuzzer and the seed replay of
// services_engines_snapshot_tests report it alike.
#pragma once

#include "services/engines/snapshot/pctl/pctl.h"
#include "services/engines/snapshot/pscrnrules.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

extern "C" int PAN_LoadControls(const char* settingsFile, int);
extern "C" pctl::Control* PAN_CreateControl(void* parent, int id, const pctl::Rect* rect, int, pctl::NotifyCallback notify);
extern "C" void PAN_DestroyControl(pctl::Control* control);
extern "C" std::intptr_t PAN_SendMessage(pctl::Control* c, unsigned message, std::intptr_t wParam, std::intptr_t lParam);

namespace snapshotfuzz {

inline void expect(bool holds)
{
    if (!holds)
        std::abort();
}

inline void checkCommand(const std::filesystem::path& file)
{
    const std::optional<pscrn::Command> command = pscrn::readCommand(file.string());
    if (!command)
        return;
    expect(!command->sourceFile.empty() && !command->outputFile.empty());
    expect(command->width > 0 && command->height > 0 && command->gridSize >= 1);
    expect(command->colorDepth == 1 || command->colorDepth == 4 || command->colorDepth == 8);
    expect(command->format == 0 || command->format == 1);
    expect(command->subFormat >= 0 && command->subFormat <= 3);
    for (const bool limit : {true, false}) {
        const auto snapshot = pscrn::createSnapshot(command->width, command->height, command->colorDepth,
                                                    command->colorDepth, limit, nullptr);
        if (!snapshot)
            continue;
        const pctl::Bitmap& b = snapshot->bitmap;
        expect(b.width <= command->width && b.height <= command->height);
        expect(std::int64_t(b.width) * b.height <= (std::int64_t(1) << 26));
        expect(!limit || (b.width <= 1000 && b.height <= 1000));
        expect(snapshot->bits.size() == std::size_t(b.stride) * std::size_t(b.height));
    }
    const pctl::Extents page{0, 0, 0, 200, 100, 0};
    const pctl::Extents cell = pscrn::sectionOf(page, command->gridSize, command->section);
    expect(std::isfinite(cell.xMin) && std::isfinite(cell.yMin) && std::isfinite(cell.xMax) && std::isfinite(cell.yMax));
}

inline void checkDrawing(const std::filesystem::path& file)
{
    static const int loaded = PAN_LoadControls("", 0);
    (void)loaded;
    const pctl::Rect rect{0, 0, 64, 48};
    pctl::Control* control = PAN_CreateControl(nullptr, 1, &rect, 0, nullptr);
    if (PAN_SendMessage(control, pctl::kOpen, 0, reinterpret_cast<std::intptr_t>(file.c_str()))) {
        pctl::FileInfo info{};
        expect(PAN_SendMessage(control, pctl::kFileInfo, 0, reinterpret_cast<std::intptr_t>(&info)) == pctl::kKindVector);
        const pctl::Extents& e = info.extents;
        expect(std::isfinite(e.xMin) && std::isfinite(e.yMin) && std::isfinite(e.xMax) && std::isfinite(e.yMax));
        expect(e.xMin <= e.xMax && e.yMin <= e.yMax);
        const pctl::Extents view = pscrn::withMargin(e);
        constexpr std::uint8_t kGuard = 0x5A;
        constexpr std::size_t kBand = 64;
        for (const int depth : {1, 4, 8, 24})
            for (const std::int32_t flags : {std::int32_t(pctl::kDrawBase), std::int32_t(pctl::kDrawOverlay)}) {
                auto snapshot = pscrn::createSnapshot(61, 47, depth, depth, false, nullptr);
                expect(snapshot != nullptr);
                pctl::Bitmap& b = snapshot->bitmap;
                std::vector<std::uint8_t> guarded(snapshot->bits.size() + 2 * kBand, kGuard);
                b.bits = guarded.data() + kBand;
                std::memset(b.bits, 0xFF, snapshot->bits.size());
                pctl::DrawRecord record{};
                record.dc = reinterpret_cast<std::uintptr_t>(&b);
                record.extents = view;
                record.flags = flags;
                record.width = b.width;
                record.height = b.height;
                PAN_SendMessage(control, pctl::kDrawInto, 0, reinterpret_cast<std::intptr_t>(&record));
                for (std::size_t i = 0; i < kBand; ++i)
                    expect(guarded[i] == kGuard && guarded[guarded.size() - 1 - i] == kGuard);
            }
        pctl::Point corner{64, 48, 0};
        PAN_SendMessage(control, pctl::kWindowToDrawing, 0, reinterpret_cast<std::intptr_t>(&corner));
    }
    PAN_DestroyControl(control);
}

// The input's file is written into folder (drawing.dxf or pscrncmd.ini).
inline void readInput(const std::uint8_t* data, std::size_t size, const std::filesystem::path& folder)
{
    if (size == 0)
        return;
    const bool drawing = (data[0] & 1) != 0;
    const std::filesystem::path file = folder / (drawing ? "drawing.dxf" : "pscrncmd.ini");
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    if (drawing)
        checkDrawing(file);
    else
        checkCommand(file);
}

} // namespace snapshotfuzz
