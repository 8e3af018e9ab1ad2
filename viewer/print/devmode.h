// viewer/print/devmode.h — the printer's device mode and device names as
// the platform lays them out (ANSI form, byte for byte), filled from a CUPS
// queue and turned into the options of its jobs.
//
// A device mode arrives from automation clients as bytes: every reader here
// works on a copy zero-padded to the fixed record, so a short or lying
// record reads as zeros past its end and never beyond it.
#pragma once

#include "platform/spooler/spooler.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace viewer {

#pragma pack(push, 1)
struct DEVMODEA {
    char dmDeviceName[32];
    std::uint16_t dmSpecVersion;
    std::uint16_t dmDriverVersion;
    std::uint16_t dmSize;
    std::uint16_t dmDriverExtra;
    std::uint32_t dmFields;
    std::int16_t dmOrientation;
    std::int16_t dmPaperSize;
    std::int16_t dmPaperLength;   // tenths of a millimetre
    std::int16_t dmPaperWidth;
    std::int16_t dmScale;
    std::int16_t dmCopies;
    std::int16_t dmDefaultSource;
    std::int16_t dmPrintQuality;
    std::int16_t dmColor;
    std::int16_t dmDuplex;
    std::int16_t dmYResolution;
    std::int16_t dmTTOption;
    std::int16_t dmCollate;
    char dmFormName[32];
    std::uint16_t dmLogPixels;
    std::uint32_t dmBitsPerPel;
    std::uint32_t dmPelsWidth;
    std::uint32_t dmPelsHeight;
    std::uint32_t dmDisplayFlags;
    std::uint32_t dmDisplayFrequency;
    std::uint32_t dmICMMethod;
    std::uint32_t dmICMIntent;
    std::uint32_t dmMediaType;
    std::uint32_t dmDitherType;
    std::uint32_t dmReserved1;
    std::uint32_t dmReserved2;
    std::uint32_t dmPanningWidth;
    std::uint32_t dmPanningHeight;
};
#pragma pack(pop)
static_assert(sizeof(DEVMODEA) == 156);
static_assert(offsetof(DEVMODEA, dmFields) == 40 && offsetof(DEVMODEA, dmOrientation) == 44);
static_assert(offsetof(DEVMODEA, dmCollate) == 68 && offsetof(DEVMODEA, dmFormName) == 70);
static_assert(offsetof(DEVMODEA, dmBitsPerPel) == 104 && offsetof(DEVMODEA, dmPanningHeight) == 152);

inline constexpr std::uint16_t DM_SPECVERSION = 0x0401;

enum : std::uint32_t {
    DM_ORIENTATION = 0x1,
    DM_PAPERSIZE = 0x2,
    DM_PAPERLENGTH = 0x4,
    DM_PAPERWIDTH = 0x8,
    DM_SCALE = 0x10,
    DM_COPIES = 0x100,
    DM_DEFAULTSOURCE = 0x200,
    DM_PRINTQUALITY = 0x400,
    DM_COLOR = 0x800,
    DM_DUPLEX = 0x1000,
    DM_YRESOLUTION = 0x2000,
    DM_TTOPTION = 0x4000,
    DM_COLLATE = 0x8000,
    DM_FORMNAME = 0x10000,
};

enum : std::int16_t { DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2 };
enum : std::int16_t { DMCOLOR_MONOCHROME = 1, DMCOLOR_COLOR = 2 };
enum : std::int16_t { DMDUP_SIMPLEX = 1, DMDUP_VERTICAL = 2, DMDUP_HORIZONTAL = 3 };
enum : std::int16_t { DMCOLLATE_FALSE = 0, DMCOLLATE_TRUE = 1 };
enum : std::int16_t {
    DMPAPER_LETTER = 1,
    DMPAPER_TABLOID = 3,
    DMPAPER_LEGAL = 5,
    DMPAPER_EXECUTIVE = 7,
    DMPAPER_A3 = 8,
    DMPAPER_A4 = 9,
    DMPAPER_A5 = 11,
    DMPAPER_B5 = 13,
    DMPAPER_ENV_10 = 20,
    DMPAPER_ENV_DL = 27,
    DMPAPER_ENV_C5 = 28,
};
enum : std::int16_t {
    DMBIN_UPPER = 1,
    DMBIN_LOWER = 2,
    DMBIN_MIDDLE = 3,
    DMBIN_MANUAL = 4,
    DMBIN_ENVELOPE = 5,
    DMBIN_AUTO = 7,
    DMBIN_LARGECAPACITY = 11,
    DMBIN_USER = 256,   // 256 + n: the queue's n-th source that has no code of its own
};
enum : std::int16_t { DMRES_HIGH = -4, DMRES_DRAFT = -1 };

// One paper the device mode names by code, with its media name and size.
struct PaperKind {
    std::int16_t code;
    const char* media;     // the IPP media name
    std::int16_t width;    // tenths of a millimetre, portrait
    std::int16_t length;
};
// The known papers; null for a code or name not among them.
const PaperKind* paperByCode(std::int16_t code) noexcept;
const PaperKind* paperByMedia(const std::string& media) noexcept;

// A device mode as bytes: the record with the driver's data after it.
class DevMode {
public:
    DevMode();
    // The bytes as a client sent them: at most dmSize + dmDriverExtra of
    // them are kept, and no more than came; the lengths are cut to match.
    static DevMode fromBytes(std::span<const std::uint8_t> bytes);

    DEVMODEA& record() noexcept { return record_; }
    const DEVMODEA& record() const noexcept { return record_; }
    std::string deviceName() const;
    void setDeviceName(const std::string& name);
    // The record and its driver data, dmSize + dmDriverExtra bytes.
    std::vector<std::uint8_t> bytes() const;

private:
    DEVMODEA record_{};
    std::vector<std::uint8_t> extra_;   // the driver's data; a longer record's tail first
};

// The device mode of a queue with its defaults: paper, source, copies 1,
// portrait, simplex, colour when it prints colour, collated, scale 100.
DevMode devModeOfPrinter(const plat::PrinterDetails& printer);

// Whether a field's value can go to the queue (DM_ORIENTATION,
// DM_PAPERSIZE, ... one bit): orientation 1 or 2; a paper the queue takes;
// a source it has; copies 1 to its most; colour and duplex among what it
// offers; collate 0 or 1; a print quality of a draft-to-high code or 1 to
// 9600 dots per inch. Paper length, width and scale take any positive value.
bool devModeFieldAccepted(std::uint32_t field, std::int16_t value, const plat::PrinterDetails& printer);

// The driver's merge: the requested fields that differ and are accepted
// overwrite the printer's mode, each setting its dmFields bit.
void mergeDevMode(DevMode& printerMode, const DEVMODEA& requested, const plat::PrinterDetails& printer);

// The options a job gets from the device mode: the accepted fields only,
// the printer's own for the rest.
plat::SpoolerJobOptions jobOptionsOf(const DEVMODEA& mode, const plat::PrinterDetails& printer);

// The device names: three offsets and the default flag, then the driver,
// printer and port names, each ending in a zero byte. Names are cut to
// 1024 bytes so the offsets always fit.
struct DeviceNames {
    std::string driver;
    std::string device;
    std::string port;
};
std::vector<std::uint8_t> devNamesBytes(const DeviceNames& names);
// The names back from a block; nothing when an offset lies outside it or a
// name has no ending zero.
std::optional<DeviceNames> readDevNames(std::span<const std::uint8_t> block);

// The device mode's main fields, one trace line each.
std::vector<std::string> devModeTraceLines(const DEVMODEA& mode);

} // namespace viewer
