// services/engines/snapshot/pscrnrules.h — the snapshot renderer's rules that
// are plain functions of their inputs: the command file, the view and its
// sections, the snapshot bitmap, and the answers of the export callbacks.
#pragma once

#include "services/engines/snapshot/pctl/pctl.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pscrn {

struct Command {
    std::string sourceFile;
    std::string outputFile;
    int gridSize = 1;   // n of the n × n grid
    int section = 1;
    int width = 300;
    int height = 200;
    int colorDepth = 4;
    std::uint32_t backgroundColor = 0;   // red + 256 green + 65536 blue
    int format = 0;                      // 0 DIB, 1 TIFF
    int subFormat = 0;
    bool debug = false;
};

// The command file named by the command line: every double quote removed, at
// most 255 characters.
std::string commandFilePath(const std::string& commandLine);
// Reads [PScrnCmd]; nullopt when the run cannot go on (no source, no
// output, a format or sub-format out of range).
std::optional<Command> readCommand(const std::string& commandFile);
int gridSizeOf(int numSections);
std::uint32_t colorValueOf(const std::string& text);   // "%d,%d,%d"

// The view: 1 % of the x span around the extents, or one cell of the grid.
pctl::Extents withMargin(pctl::Extents e);
pctl::Extents sectionOf(const pctl::Extents& e, int gridSize, int section);

// The drawing laid over a raster source of the same base name; empty when
// none exists.
std::string overlayCandidate(const std::string& source, const std::function<bool(const std::string&)>& exists);

// How an overlay drawing lies on its base: base = overlay · scale + offset
// in x, base = y offset − overlay · scale in y.
struct Alignment {
    double scale = 1.0, xOffset = 0.0, yOffset = 0.0;
};
// From the two files' information and page extents.
Alignment alignmentOf(const pctl::FileInfo& base, const pctl::FileInfo& overlay, const pctl::Extents& basePage,
                      const pctl::Extents& overlayPage);
// The overlay's extents in base coordinates, ordered.
pctl::Extents toBase(const pctl::Extents& overlay, const Alignment& a);
// The overlay's view for the base's view corners (drawing coordinates).
pctl::Extents overlayView(const pctl::Point& corner1, const pctl::Point& corner2, const Alignment& a);

// ---- The snapshot bitmap ---------------------------------------------------------------------

struct SnapshotBitmap {
    pctl::Bitmap bitmap{};
    std::vector<std::uint8_t> bits;
};
// width × height at depth bits, with the colour table the rules give it
// (palette of paletteDepth entries when given); with limit both sides shrink
// by 0.75 steps until neither exceeds 1000. Null when smaller than 10.
std::unique_ptr<SnapshotBitmap> createSnapshot(int width, int height, int paletteDepth, int depth, bool limit,
                                               const pctl::Palette* palette);
void fillWhite(SnapshotBitmap& s);

// The bits per pixel taken from a sub-format's list for ColorDepth.
int bitsFromList(int colorDepth, const std::vector<std::uint16_t>& list);

// Answers of the export callbacks that read the renderer's settings file:
// the value read for a key (nullopt when absent or empty).
struct IntAnswer {
    int result;   // 1 found, 0 not
    std::optional<int> value;   // the output, when it is written
};
IntAnswer intSettingAnswer(const std::string& key, const std::optional<std::string>& valueRead, int fallback);
// The settings key looked up for a key the control asks.
std::string intSettingKey(const std::string& key);

int pixelAt(const pctl::Bitmap& b, int x, int y);   // -1 outside or another depth
int rowBytes(const pctl::Bitmap& b, int x, int y, int count, std::uint8_t* out);   // bytes copied, -1 outside

// The next pixel run of the bitmap, moving the table's row and column.
void nextRun(const pctl::Bitmap& b, double pageWidth, double pageHeight, pctl::ExportTable& state,
             std::vector<int>& rowValues, pctl::RunRecord& run);

// The bitmap as a DIB file (file header, info header, colour table, rows).
std::vector<std::uint8_t> dibFile(const pctl::Bitmap& b);

} // namespace pscrn
