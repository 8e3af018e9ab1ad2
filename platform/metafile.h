// platform/metafile.h — Windows metafiles (WMF): a recorder that writes the
// standard bytes (the 18-byte header, then META_* records, META_EOF last)
// and a reader that checks them.
//
// A metafile is a handle to its bytes, without the placeable header; that
// 22-byte header (key 0x9AC6CDD7, bounds, units per inch, checksum) is added
// only when a file asks for it and accepted in front of bytes read back. The
// device context of platform/gdisurface.h records into a metafile
// (Dc::createMetafile) and plays one back (playMetafile).
#pragma once

#include "platform/export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat::gdi {

struct BITMAPINFO;
struct RECT;

// Record functions this recorder writes and the player draws.
enum : std::uint16_t {
    META_EOF = 0x0000,
    META_SETBKCOLOR = 0x0201,
    META_SETBKMODE = 0x0102,
    META_SETMAPMODE = 0x0103,
    META_SETTEXTCOLOR = 0x0209,
    META_SETSTRETCHBLTMODE = 0x0107,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_SELECTOBJECT = 0x012D,
    META_DELETEOBJECT = 0x01F0,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_RECTANGLE = 0x041B,
    META_TEXTOUT = 0x0521,
    META_STRETCHDIB = 0x0F43,
};

inline constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7u;
inline constexpr std::size_t kPlaceableHeaderSize = 22;
inline constexpr std::size_t kMetaHeaderSize = 18;

class Metafile;

// A metafile made from the bytes (a copy), with or without the placeable
// header; null when they are not a well-formed metafile (header, record
// sizes inside the bytes, META_EOF reached).
QAN_EXPORT Metafile* setMetaFileBitsEx(std::uint32_t size, const void* bits);
// The metafile's bytes: with a null buffer their size; else copies up to
// size bytes and answers how many (0 when the buffer is too small).
QAN_EXPORT std::uint32_t getMetaFileBitsEx(const Metafile* metafile, std::uint32_t size, void* bits);
QAN_EXPORT Metafile* copyMetaFile(const Metafile* metafile);
QAN_EXPORT void deleteMetaFile(Metafile* metafile);
QAN_EXPORT const std::vector<std::uint8_t>& metafileBytes(const Metafile* metafile);
// The bytes with a placeable header in front: bounds in logical units,
// unitsPerInch (1440 is usual; 96 makes one unit a screen pixel).
QAN_EXPORT std::vector<std::uint8_t> placeableMetafile(const Metafile* metafile, const RECT& bounds,
                                                       std::uint16_t unitsPerInch);

// Builds a metafile record by record. Objects (pens, brushes) are created,
// selected and deleted again around each shape, so the object table never
// holds more than two.
class QAN_EXPORT MetafileRecorder {
public:
    MetafileRecorder();
    ~MetafileRecorder();
    MetafileRecorder(const MetafileRecorder&) = delete;
    MetafileRecorder& operator=(const MetafileRecorder&) = delete;

    void setMapMode(std::int16_t mode);
    void setWindowOrg(std::int16_t x, std::int16_t y);
    void setWindowExt(std::int16_t width, std::int16_t height);
    void setBkColor(std::uint32_t colour);
    void setBkMode(std::int16_t mode);
    void setTextColor(std::uint32_t colour);
    void setStretchBltMode(std::int16_t mode);
    // The rows of a device-independent bitmap (header, colour table, rows as
    // the header lays them out) stretched onto the destination rectangle.
    // False when the header is not one the format carries.
    bool stretchDIBits(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height, std::int16_t sx,
                       std::int16_t sy, std::int16_t sw, std::int16_t sh, const void* bits, const BITMAPINFO* info,
                       std::uint32_t usage, std::uint32_t rop);
    // A rectangle filled with a solid brush; outlined with a one-unit pen of
    // outline colour, or without an outline when outline is false.
    void rectangle(const RECT& rect, std::uint32_t fill, bool outline, std::uint32_t outlineColour);
    // Text in the current text colour, one byte per character (ANSI).
    void textOut(std::int16_t x, std::int16_t y, const std::string& text);

    // Ends the recording; the recorder is empty afterwards.
    Metafile* close();

private:
    void record(std::uint16_t function, const std::vector<std::uint16_t>& words);
    std::vector<std::uint8_t> bytes_;
    std::uint32_t largestRecordWords_ = 0;
    std::uint16_t objects_ = 0;
};

// One record of a metafile as the reader walks it.
struct MetaRecord {
    std::uint16_t function;
    const std::uint8_t* parameters;   // size words of 16 bits after the function
    std::size_t parameterBytes;
};

// The records of the bytes (placeable header allowed), META_EOF excluded;
// false for bytes that are not a well-formed metafile.
QAN_EXPORT bool readMetaRecords(const std::uint8_t* bytes, std::size_t size, std::vector<MetaRecord>& records);

} // namespace plat::gdi
