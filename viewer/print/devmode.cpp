// viewer/print/devmode.cpp — device modes and device names, and the
// options of a CUPS job made from them.

#include "viewer/print/devmode.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace viewer {
namespace {

// Builds a device mode from a print queue's details, reads and writes device modes as bytes, and
// turns them into job options. A queue's defaults come first, a client's values are merged over
// them, and the job options are read from a mode; the merge and the job options put values through
// the same acceptance check. Papers and sources are matched by keyword through two tables, and
// sources outside the table are numbered by their place in the queue's list, so such a code has
// meaning only with that list. The device names block is separate and has its own writer and
// reader.
constexpr std::array<PaperKind, 11> kPapers{{
    {DMPAPER_LETTER, "na_letter_8.5x11in", 2159, 2794},
    {DMPAPER_TABLOID, "na_ledger_11x17in", 2794, 4318},
    {DMPAPER_LEGAL, "na_legal_8.5x14in", 2159, 3556},
    {DMPAPER_EXECUTIVE, "na_executive_7.25x10.5in", 1842, 2667},
    {DMPAPER_A3, "iso_a3_297x420mm", 2970, 4200},
    {DMPAPER_A4, "iso_a4_210x297mm", 2100, 2970},
    {DMPAPER_A5, "iso_a5_148x210mm", 1480, 2100},
    {DMPAPER_B5, "jis_b5_182x257mm", 1820, 2570},
    {DMPAPER_ENV_10, "na_number-10_4.125x9.5in", 1048, 2413},
    {DMPAPER_ENV_DL, "iso_dl_110x220mm", 1100, 2200},
    {DMPAPER_ENV_C5, "iso_c5_162x229mm", 1620, 2290},
}};

struct SourceKind {
    std::int16_t code;
    const char* name;   // the IPP media-source keyword
};
// A keyword listed here keeps its fixed code and is left out of the user numbering, so adding one
// lowers the codes of the user sources after it on queues that have it.
constexpr std::array<SourceKind, 7> kSources{{
    {DMBIN_UPPER, "top"},
    {DMBIN_LOWER, "bottom"},
    {DMBIN_MIDDLE, "middle"},
    {DMBIN_MANUAL, "manual"},
    {DMBIN_ENVELOPE, "envelope"},
    {DMBIN_AUTO, "auto"},
    {DMBIN_LARGECAPACITY, "large-capacity"},
}};

bool has(const std::vector<std::string>& list, const std::string& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The sources of the queue without a code of their own, in its order.
std::vector<std::string> userSources(const plat::PrinterDetails& printer)
{
    // With the sources top, tray-7, auto and tray-9 this gives tray-7 and tray-9, which then have
    // the codes 256 and 257.
    std::vector<std::string> out;
    for (const std::string& name : printer.sourceNames)
        if (std::none_of(kSources.begin(), kSources.end(), [&](const SourceKind& s) { return name == s.name; }))
            out.push_back(name);
    return out;
}

// The queue's source keyword of a code; empty when it has none.
std::string sourceOfCode(std::int16_t code, const plat::PrinterDetails& printer)
{
    for (const SourceKind& s : kSources)
        if (s.code == code)
            return has(printer.sourceNames, s.name) ? s.name : std::string();
    const std::vector<std::string> user = userSources(printer);
    // The lower bound is tested first, so the subtraction is never negative when cast. With two
    // user sources 257 gives the second and 258 gives nothing.
    if (code >= DMBIN_USER && static_cast<std::size_t>(code - DMBIN_USER) < user.size())
        return user[static_cast<std::size_t>(code - DMBIN_USER)];
    return {};
}

// Answers 0 for an unknown name, which no source can have: the table's codes start at 1 and the
// user codes at 256.
std::int16_t codeOfSource(const std::string& name, const plat::PrinterDetails& printer)
{
    for (const SourceKind& s : kSources)
        if (name == s.name)
            return s.code;
    const std::vector<std::string> user = userSources(printer);
    const auto at = std::find(user.begin(), user.end(), name);
    return at == user.end() ? 0 : static_cast<std::int16_t>(DMBIN_USER + (at - user.begin()));
}

void copyName(char (&to)[32], const std::string& name)
{
    // Clearing the whole field removes any longer earlier name, and copying at most 31 bytes keeps
    // the last one zero. A name of 40 characters is cut to 31.
    std::memset(to, 0, sizeof to);
    std::memcpy(to, name.data(), std::min(name.size(), sizeof to - 1));
}

} // namespace

const PaperKind* paperByCode(std::int16_t code) noexcept
{
    for (const PaperKind& p : kPapers)
        if (p.code == code)
            return &p;
    return nullptr;
}

// The whole media name must match exactly, including its size part. The pointer leads into the
// static table, so it stays valid and is not to be freed.
const PaperKind* paperByMedia(const std::string& media) noexcept
{
    for (const PaperKind& p : kPapers)
        if (media == p.media)
            return &p;
    return nullptr;
}

DevMode::DevMode()
{
    record_.dmSpecVersion = DM_SPECVERSION;
    // With dmDriverExtra left at zero, a fresh mode is exactly the 156 bytes of the fixed record.
    record_.dmSize = sizeof(DEVMODEA);
}

DevMode DevMode::fromBytes(std::span<const std::uint8_t> bytes)
{
    DevMode mode;
    // The constructor's values are wiped first; otherwise input too short to reach dmSize would
    // seem to claim 156 bytes.
    mode.record_ = {};
    if (!bytes.empty())
        std::memcpy(&mode.record_, bytes.data(), std::min(bytes.size(), sizeof(DEVMODEA)));
    DEVMODEA& r = mode.record_;
    // What the record claims, bounded by what came.
    const std::size_t kept = std::min<std::size_t>(std::size_t{r.dmSize} + r.dmDriverExtra, bytes.size());
    // Saved now because the clearing below can wipe dmSize itself when fewer than 38 bytes are
    // kept.
    const std::uint16_t size = r.dmSize;
    // Zeros past what is kept, then the lengths cut to match: a record kept
    // short of its own length fields still says what it keeps.
    if (kept < sizeof(DEVMODEA))
        std::memset(reinterpret_cast<std::uint8_t*>(&r) + kept, 0, sizeof(DEVMODEA) - kept);
    // Lengths of 156 and 50 with 180 bytes received keep 180, so they become 156 and 24. With only
    // 100 bytes received they become 100 and 0.
    r.dmSize = static_cast<std::uint16_t>(std::min<std::size_t>(size, kept));
    r.dmDriverExtra = static_cast<std::uint16_t>(kept - r.dmSize);
    if (kept > sizeof(DEVMODEA))
        mode.extra_.assign(bytes.begin() + sizeof(DEVMODEA), bytes.begin() + static_cast<std::ptrdiff_t>(kept));
    return mode;
}

std::string DevMode::deviceName() const
{
    // The name may fill all 32 bytes without an ending zero, so the search for its end is bounded.
    return std::string(record_.dmDeviceName, strnlen(record_.dmDeviceName, sizeof record_.dmDeviceName));
}

void DevMode::setDeviceName(const std::string& name) { copyName(record_.dmDeviceName, name); }

std::vector<std::uint8_t> DevMode::bytes() const
{
    const std::size_t length = std::size_t{record_.dmSize} + record_.dmDriverExtra;
    // The buffer holds at least the fixed record, so the record can be copied whole even if it is
    // kept shorter; the resize then cuts it. The driver data fits because fromBytes keeps extra_
    // in step with the two lengths, which callers changing them through record() must preserve.
    std::vector<std::uint8_t> out(std::max(length, sizeof(DEVMODEA)));
    std::memcpy(out.data(), &record_, sizeof(DEVMODEA));
    std::copy(extra_.begin(), extra_.end(), out.begin() + sizeof(DEVMODEA));
    out.resize(length);
    return out;
}

DevMode devModeOfPrinter(const plat::PrinterDetails& printer)
{
    DevMode mode;
    DEVMODEA& r = mode.record();
    mode.setDeviceName(printer.name);
    r.dmDriverVersion = 1;
    // Only fields that get a value on every queue are marked here; paper, form and source add
    // their bits below when they are known.
    r.dmFields = DM_ORIENTATION | DM_SCALE | DM_COPIES | DM_COLOR | DM_DUPLEX | DM_COLLATE;
    r.dmOrientation = DMORIENT_PORTRAIT;
    r.dmScale = 100;
    r.dmCopies = 1;
    r.dmColor = printer.colour ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
    r.dmDuplex = DMDUP_SIMPLEX;
    r.dmCollate = printer.collate ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
    if (const PaperKind* paper = paperByMedia(printer.paperInUse)) {
        r.dmPaperSize = paper->code;
        r.dmPaperWidth = paper->width;
        r.dmPaperLength = paper->length;
        r.dmFields |= DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH;
    }
    // A paper missing from the table still passes on its media name as the form name, though
    // without a code or size.
    if (!printer.paperInUse.empty()) {
        copyName(r.dmFormName, printer.paperInUse);
        r.dmFields |= DM_FORMNAME;
    }
    if (const std::int16_t source = codeOfSource(printer.sourceInUse, printer); source != 0) {
        r.dmDefaultSource = source;
        r.dmFields |= DM_DEFAULTSOURCE;
    }
    return mode;
}

bool devModeFieldAccepted(std::uint32_t field, std::int16_t value, const plat::PrinterDetails& printer)
{
    // The field must be a single bit: a combination of bits matches no case and is refused.
    switch (field) {
    case DM_ORIENTATION:
        return value == DMORIENT_PORTRAIT || value == DMORIENT_LANDSCAPE;
    case DM_PAPERSIZE: {
        // The paper must be in the table and also among those the queue takes.
        const PaperKind* paper = paperByCode(value);
        return paper && has(printer.paperNames, paper->media);
    }
    case DM_PAPERLENGTH:
    case DM_PAPERWIDTH:
    case DM_SCALE:
        return value > 0;
    case DM_COPIES:
        // A queue that reports a maximum of zero or less still accepts one copy.
        return value >= 1 && value <= std::max(printer.maxCopies, 1);
    case DM_DEFAULTSOURCE:
        return !sourceOfCode(value, printer).empty();
    case DM_PRINTQUALITY:
        // The quality codes run from -4 to -1, so zero lies in neither range and is refused.
        return (value >= DMRES_HIGH && value <= DMRES_DRAFT) || (value >= 1 && value <= 9600);
    case DM_COLOR:
        return value == DMCOLOR_MONOCHROME || (value == DMCOLOR_COLOR && printer.colour);
    case DM_DUPLEX:
        return value == DMDUP_SIMPLEX || ((value == DMDUP_VERTICAL || value == DMDUP_HORIZONTAL) && printer.duplex);
    case DM_COLLATE:
        // Both values pass whatever the queue can do; jobOptionsOf checks the queue's own ability.
        return value == DMCOLLATE_FALSE || value == DMCOLLATE_TRUE;
    default:
        return false;
    }
}

void mergeDevMode(DevMode& printerMode, const DEVMODEA& requested, const plat::PrinterDetails& printer)
{
    DEVMODEA& r = printerMode.record();
    const struct {
        std::uint32_t bit;
        std::int16_t DEVMODEA::*field;
    } fields[] = {
        {DM_ORIENTATION, &DEVMODEA::dmOrientation}, {DM_PAPERSIZE, &DEVMODEA::dmPaperSize},
        {DM_PAPERLENGTH, &DEVMODEA::dmPaperLength}, {DM_PAPERWIDTH, &DEVMODEA::dmPaperWidth},
        {DM_SCALE, &DEVMODEA::dmScale},             {DM_COPIES, &DEVMODEA::dmCopies},
        {DM_DEFAULTSOURCE, &DEVMODEA::dmDefaultSource}, {DM_PRINTQUALITY, &DEVMODEA::dmPrintQuality},
        {DM_COLOR, &DEVMODEA::dmColor},             {DM_DUPLEX, &DEVMODEA::dmDuplex},
        {DM_COLLATE, &DEVMODEA::dmCollate},
    };
    for (const auto& f : fields) {
        // The values alone decide, as requested.dmFields is not consulted. A zero, such as a short
        // record leaves, is refused for every field here except dmCollate, where it means not
        // collated.
        const std::int16_t value = requested.*f.field;
        // Each field stands alone: 500 copies on a queue that allows 99 leaves the printer's count
        // and bit as they were, while the other fields still merge.
        if (value != r.*f.field && devModeFieldAccepted(f.bit, value, printer)) {
            r.*f.field = value;
            r.dmFields |= f.bit;
        }
    }
}

plat::SpoolerJobOptions jobOptionsOf(const DEVMODEA& mode, const plat::PrinterDetails& printer)
{
    plat::SpoolerJobOptions options;
    const auto accepted = [&](std::uint32_t bit, std::int16_t value) {
        return devModeFieldAccepted(bit, value, printer);
    };
    options.copies = accepted(DM_COPIES, mode.dmCopies) ? mode.dmCopies : 1;
    // The lookup cannot give null here, because acceptance already required the paper to be in the
    // table.
    if (accepted(DM_PAPERSIZE, mode.dmPaperSize))
        options.media = paperByCode(mode.dmPaperSize)->media;
    if (accepted(DM_DEFAULTSOURCE, mode.dmDefaultSource))
        options.mediaSource = sourceOfCode(mode.dmDefaultSource, printer);
    // Acceptance leaves three possible values, so the last branch can only be simplex.
    if (accepted(DM_DUPLEX, mode.dmDuplex))
        options.sides = mode.dmDuplex == DMDUP_VERTICAL     ? "two-sided-long-edge"
                        : mode.dmDuplex == DMDUP_HORIZONTAL ? "two-sided-short-edge"
                                                            : "one-sided";
    if (accepted(DM_COLOR, mode.dmColor))
        options.colorMode = mode.dmColor == DMCOLOR_COLOR ? "color" : "monochrome";
    // The strings are the IPP orientation values, 3 for portrait and 4 for landscape.
    if (accepted(DM_ORIENTATION, mode.dmOrientation))
        options.orientation = mode.dmOrientation == DMORIENT_LANDSCAPE ? "4" : "3";
    if (printer.collate && accepted(DM_COLLATE, mode.dmCollate))
        options.collate = mode.dmCollate;
    return options;
}

std::vector<std::uint8_t> devNamesBytes(const DeviceNames& names)
{
    // With this limit the largest offset is 1024 + 9 + 1024 + 1 = 2058, well within 16 bits.
    constexpr std::size_t kLongest = 1024;
    const std::string driver = names.driver.substr(0, kLongest), device = names.device.substr(0, kLongest),
                      port = names.port.substr(0, kLongest);
    // The extra 11 bytes are the 8 of the header and one ending zero per name. The block starts
    // zeroed, so those endings need no writing.
    std::vector<std::uint8_t> block(driver.size() + device.size() + port.size() + 11, 0);
    const auto word = [&](std::size_t at, std::size_t value) {
        block[at] = static_cast<std::uint8_t>(value & 0xFF);
        block[at + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    // For three names of 3 bytes each, the driver starts at 8, the device at 12 and the port at
    // 16, in a block of 20 bytes.
    const std::size_t deviceAt = driver.size() + 9, portAt = deviceAt + device.size() + 1;
    word(0, 8);
    word(2, deviceAt);
    word(4, portAt);
    word(6, 0);
    std::copy(driver.begin(), driver.end(), block.begin() + 8);
    std::copy(device.begin(), device.end(), block.begin() + static_cast<std::ptrdiff_t>(deviceAt));
    std::copy(port.begin(), port.end(), block.begin() + static_cast<std::ptrdiff_t>(portAt));
    return block;
}

std::optional<DeviceNames> readDevNames(std::span<const std::uint8_t> block)
{
    if (block.size() < 8)
        return std::nullopt;
    const auto nameAt = [&](std::size_t word) -> std::optional<std::string> {
        // The offset is read low byte first, as devNamesBytes writes it. One below 8 would point
        // into the header.
        const std::size_t at = block[word] | (std::size_t{block[word + 1]} << 8);
        if (at < 8 || at >= block.size())
            return std::nullopt;
        // The search stops at the end of the block, so an unterminated name is refused rather than
        // read past it.
        const auto end = std::find(block.begin() + static_cast<std::ptrdiff_t>(at), block.end(), 0);
        if (end == block.end())
            return std::nullopt;
        return std::string(block.begin() + static_cast<std::ptrdiff_t>(at), end);
    };
    // The arguments are the byte positions of the offsets; the word at 6 is not read. One bad name
    // rejects the whole block.
    auto driver = nameAt(0), device = nameAt(2), port = nameAt(4);
    if (!driver || !device || !port)
        return std::nullopt;
    return DeviceNames{std::move(*driver), std::move(*device), std::move(*port)};
}

std::vector<std::string> devModeTraceLines(const DEVMODEA& mode)
{
    char line[160];
    std::vector<std::string> out;
    const auto add = [&](int n) {
        // snprintf returns the length the full text needs, or a negative number on failure, so the
        // count is capped at what the buffer holds. The text is copied out before the next line
        // overwrites the buffer.
        if (n > 0)
            out.emplace_back(line, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 1));
    };
    add(std::snprintf(line, sizeof line, "Printer Name: %.32s",
                      std::string(mode.dmDeviceName, strnlen(mode.dmDeviceName, 32)).c_str()));
    add(std::snprintf(line, sizeof line, "Driver version: %u", unsigned{mode.dmDriverVersion}));
    add(std::snprintf(line, sizeof line, "Fields Specified: %X", unsigned{mode.dmFields}));
    add(std::snprintf(line, sizeof line, "Orientation (1-Portrait, 2-Landscape): %u",
                      unsigned{static_cast<std::uint16_t>(mode.dmOrientation)}));
    add(std::snprintf(line, sizeof line, "Paper size: %u", unsigned{static_cast<std::uint16_t>(mode.dmPaperSize)}));
    add(std::snprintf(line, sizeof line, "Scaling Factor: %u", unsigned{static_cast<std::uint16_t>(mode.dmScale)}));
    add(std::snprintf(line, sizeof line, "Number of copies: %d", int{mode.dmCopies}));
    add(std::snprintf(line, sizeof line, "Source: %u", unsigned{static_cast<std::uint16_t>(mode.dmDefaultSource)}));
    // Going through 16 bits first prints a quality of -4 as 65532 rather than as a 32-bit number.
    add(std::snprintf(line, sizeof line, "Print Quality: %u", unsigned{static_cast<std::uint16_t>(mode.dmPrintQuality)}));
    return out;
}

} // namespace viewer
