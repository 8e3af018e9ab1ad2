// viewer/frames/oldbars.cpp — fonts and layouts of the viewer's bars.
#include "viewer/frames/oldbars.h"

#include "viewer/app/viewsettings.h"

#include <algorithm>
#include <cstdlib>

namespace viewer {
namespace {

constexpr int kNewShellPoints = 8;
constexpr int kOldShellPoints = 10;
constexpr int kPointsPerInch = 72;
constexpr std::size_t kFaceLimit = 31;
constexpr int kVariableSwiss = 0x22;

struct CodePageCharset {
    int codePage;
    int charset;
};
constexpr CodePageCharset kCharsets[] = {{932, 128}, {949, 129}, {950, 136}, {1252, 0}, {1255, 177}};

constexpr std::uint32_t kCommentTools[] = {32787, 32788, 32794, 32795, 32859, 32860, 32798, 32866, 32867, 0, 32789,
                                           0,     32887, 32793, 0,     32801, 32802, 0,     32817, 32818, 0};
constexpr std::uint32_t kExtraTools[] = {32771, 32772, 32773, 32774, 0, 32775, 32776, 0, 32844, 0};

} // namespace

int mulDiv(int a, int b, int c) noexcept
{
    if (c == 0)
        return -1;
    const long long product = static_cast<long long>(a) * b;
    const long long half = std::llabs(static_cast<long long>(c)) / 2;
    const bool negative = (product < 0) != (c < 0);
    const long long magnitude = (std::llabs(product) + half) / std::llabs(static_cast<long long>(c));
    return static_cast<int>(negative ? -magnitude : magnitude);
}

int charsetOfCodePage(int oemCodePage) noexcept
{
    for (const CodePageCharset& c : kCharsets)
        if (c.codePage == oemCodePage)
            return c.charset;
    return 0;
}

StatusFontSpec statusFontSpec(plat::ModuleHandle resources, bool newShell, int pixelsPerInchY, int oemCodePage,
                              bool doubleByteSystem)
{
    StatusFontSpec spec;
    spec.height = -mulDiv(newShell ? kNewShellPoints : kOldShellPoints, pixelsPerInchY, kPointsPerInch);
    spec.charset = charsetOfCodePage(oemCodePage);
    const std::string named = resourceString(resources, kStringStatusFont);
    if (!named.empty()) {
        const std::size_t lineBreak = named.find('\n');
        spec.face = named.substr(0, std::min(lineBreak, kFaceLimit));
        if (lineBreak != std::string::npos) {
            const int points = std::atoi(named.c_str() + lineBreak + 1);
            if (points > 0)
                spec.height = mulDiv(points, pixelsPerInchY, kPointsPerInch);
        }
    } else if (!doubleByteSystem) {
        spec.pitchAndFamily = kVariableSwiss;
    }
    return spec;
}

int statusBarHeight(int textHeight, int internalLeading, int borderTop, int borderBottom, bool newShell) noexcept
{
    return textHeight - internalLeading + borderTop + borderBottom + 4 - (newShell ? 0 : 1);
}

std::array<std::uint32_t, kCommentBarSlots> commentBarSlots(bool extraTools)
{
    std::array<std::uint32_t, kCommentBarSlots> cells;
    cells.fill(kEmptySlot);
    std::size_t at = 0;
    for (std::uint32_t id : kCommentTools)
        cells[at++] = id;
    if (extraTools)
        for (std::uint32_t id : kExtraTools)
            cells[at++] = id;
    return cells;
}

std::vector<std::uint32_t> rebuiltButtons(const std::array<std::uint32_t, kCommentBarSlots>& cells)
{
    std::vector<std::uint32_t> buttons;
    for (std::uint32_t id : cells) {
        if (id == kEmptySlot)
            continue;
        if (id == 0 && (buttons.empty() || buttons.back() == 0))
            continue;
        buttons.push_back(id);
    }
    while (!buttons.empty() && buttons.back() == 0)
        buttons.pop_back();
    return buttons;
}

} // namespace viewer
