// viewer/engines/text/formats.cpp — the document formats the engine shows
// through the outside text viewer: format code, type code, open-file filter
// text and whether the engine offers the type.

#include "viewer/engines/text/engine.h"

namespace lumotext {
namespace {

// Maps between format codes and type codes, and supplies the open-file filter text, from one fixed
// table. FormatTable::build copies these rows into the object, and the lookups and the filter text
// then work on that copy, so build has to run before them. Each lookup walks the rows from the top
// and stops at the first match, which makes the row order part of the behaviour: where a type
// stands in several rows, the topmost one answers for it. A row with an empty filter text takes
// part in the lookups but adds no entry to the filter.
constexpr FormatEntry kRows[] = {
    {1, 215, "Ascii Text (*.txt)|*.txt", 1}, {0x10001, 213, "", 1}, {0x40001, 215, "", 1}, {0x50001, 215, "", 1},
    {0x28, 215, "", 1}, {0x10028, 215, "", 1}, {0x20028, 215, "", 1},
    {2, 229, "EBCDIC (*.*)|*.*", 1},
    {3, 209, "COM.FORMAT (*.*)|*.*", 1},
    {4, 230, "WordStar (*.*)|*.*", 1}, {0x10004, 231, "", 1}, {0x20004, 14, "", 1}, {0x30004, 13, "", 1},
    {0x40004, 37, "", 1}, {0x50004, 60, "", 1}, {0x60004, 77, "", 1},
    {9, 15, "WordStar 2000 (*.*)|*.*", 1}, {0x10009, 15, "", 1},
    {0x10025, 254, "WordStar Win (*.*)|*.*", 1},
    {5, 232, "MS WORD (*.doc)|*.doc", 1}, {0x10005, 11, "", 1}, {0x20005, 12, "", 1}, {0x15D, 2626, "", 1},
    {0x2C, 64, "", 1}, {0x1002C, 75, "", 1}, {0x31, 92, "", 1},
    {6, 233, "WordPerfect (*.wp*)|*.wp*", 1}, {0x10006, 34, "", 1}, {7, 16, "", 1}, {0x10007, 49, "", 1},
    {0x30, 85, "", 1}, {0x10030, 107, "", 1},
    {8, 236, "Professional Write (*.*)|*.*", 1}, {0x10008, 234, "", 1}, {0x40008, 235, "", 1},
    {0x20008, 237, "First Choice (*.*)|*.*", 1}, {0x30008, 239, "", 1}, {0x50008, 240, "", 1},
    {0xA, 241, "MultiMate (*.*)|*.*", 1}, {0x1000A, 17, "", 1}, {0x2000A, 242, "", 1}, {0x3000A, 50, "", 1},
    {0xB, 31, "Volkswriter (*.*)|*.*", 1}, {0xE, 31, "", 1},
    {0xD, 27, "House Writer (*.*)|*.*", 1},
    {0x1000E, 35, "Total Word (*.*)|*.*", 1},
    {0x2000F, 19, "House Writer II (*.*)|*.*", 1}, {0xF, 19, "", 1}, {0x1000F, 63, "", 1}, {0x3000F, 63, "", 1},
    {0x10, 61, "Office Writer (*.*)|*.*", 1}, {0x10010, 61, "", 1}, {0x20010, 61, "", 1},
    {0x11, 44, "XyWrite (*.*)|*.*", 1}, {0x10011, 44, "", 1},
    {0x20011, 44, "Signature (*.*)|*.*", 1}, {0x30011, 44, "", 1},
    {0x12, 30, "Navy DIF (*.*)|*.*", 1}, {0x10012, 30, "", 1},
    {0x13, 39, "MS Rich Text Format (*.rtf)|*.rtf", 1}, {0x10013, 39, "", 1}, {0x20013, 39, "", 1},
    {0x16, 22, "Samna Word (*.*)|*.*", 1},
    {0x17, 51, "Q&A Write (*.*)|*.*", 1},
    {0x18, 55, "Brand Writer (*.*)|*.*", 1},
    {0x19, 244, "Rapid File (*.*)|*.*", 1}, {0x10019, 245, "", 1},
    {0x1A, 38, "WANG PC (IWP) (*.*)|*.*", 1},
    {0x1B, 246, "PeachText (*.*)|*.*", 1},
    {0x1C, 56, "Enable (*.*)|*.*", 1},
    {0x1D, 111, "Framework (*.*)|*.*", 1}, {0x1001D, 247, "", 1},
    {0x1E, 248, "Digital DX (*.*)|*.*", 1},
    {0x1F, 42, "MASS11 (*.*)|*.*", 1}, {0x1001F, 42, "", 1},
    {0x20, 249, "Final Form Text (*.*)|*.*", 1},
    {0x21, 67, "Brand Writer Plus (*.bwp)|*.bwp", 1}, {0x10021, 67, "", 1},
    {0x22, 250, "Wang WITA (*.*)|*.*", 1},
    {0x23, 251, "Interleaf Publisher (*.*)|*.*", 1}, {0x2E, 251, "", 1},
    {0x24, 252, "CTOS DEF (*.*)|*.*", 1},
    {0x25, 253, "Leagacy (*.*)|*.*", 1},
    {0x20025, 255, "Uniplex OnGo (*.*)|*.*", 1},
    {0x27, 103, "MS Works (*.wks)|*.wks", 1},
    {0x2A, 2560, "FrameMaker (*.*)|*.*", 1}, {0x1002A, 2561, "", 1}, {0x1002A, 2561, "", 1},
    {0x2B, 57, "Windows Write (*.wri)|*.wri", 1},
    {0x2D, 2562, "Digital WPS-PLUS (*.*)|*.*", 1},
    {0x2F, 2563, "WiziWord (*.*)|*.*", 1},
    {0x33, 2564, "MacWrite (*.*)|*.*", 1}, {0x34, 43, "", 1},
    {0x36, 40, "MacWord (*.*)|*.*", 1}, {0x10036, 41, "", 1}, {0x20036, 83, "", 1},
    {0x37, 2565, "FullWrite (*.*)|*.*", 1},
    {0x3B, 46, "WordPerfect Mac (*.*)|*.*", 1}, {0x3C, 69, "", 1}, {0x1003C, 90, "", 1}, {0x2003C, 90, "", 1},
    {0x3003C, 90, "", 1},
    {0x3E, 2566, "WriteNow (*.*)|*.*", 1}, {0x2BD, 2567, "", 1}, {0x102BD, 2568, "", 1},
    {0x102BF, 125, "Paradox 3.5,4.0 (*.db)|*.db", 1},
    {0x2C1, 2569, "Word MailMerge (*.*)|*.*", 1},
    {0x2C3, 2570, "WordPerfect MailMerge (*.*)|*.*", 1},
    {0x2C4, 122, "First Choice DB (*.*)|*.*", 1},
    {0x302, 109, "dBase Files (*.dbf)|*.dbf", 1}, {0x10302, 110, "", 1},
    {0xFFFF0303, 2571, "Access 2.0(*.mdb)|*.mdb", 1},
    {0x14, 131, "Brand Sheet (*.bsh)|*.bsh", 1}, {0x10014, 131, "", 1}, {0x20014, 132, "", 1},
    {0x30014, 150, "", 1},
    {0x15, 134, "MS Excel (*.xls)|*.xls", 1}, {0x10015, 144, "", 1}, {0x20015, 148, "", 1}, {0x40015, 153, "", 1},
    {0x321, 156, "Quattro Pro (*.wq*)|*.wq*", 1}, {0x10321, 149, "", 1},
    {0x65, 2572, "UNIPLEX V7 (*.*)|*.*", 1},
    {0x66, 2573, "ICL OfficePower (*.*)|*.*", 1}, {0x10066, 2574, "", 1},
    {0x67, 2575, "Xerox XIF (*.*)|*.*", 1},
    {0x68, 102, "DG GEOWrite (*.*)|*.*", 1},
    {0x69, 2576, "Crystal DMS (*.*)|*.*", 1},
    {0x1F5, 4, "Paint Brush (*.pcx)|*.pcx", 0},
    {0x1F6, 1, "TIFF (*.tif)|*.tif", 1},
    {0x1F7, 159, "Encapsulated PostScript (*.eps)|*.eps", 1},
    {0x1FB, 2577, "Microsoft Paint (*.msp)|*.msp", 1}, {0x1FC, 2578, "", 1},
    {0x201, 9, "Bitmap (*.bmp)|*.bmp;*.dib", 1}, {0x30201, 9, "", 1},
    {0x205, 170, "Windows Icon (*.ico)|*.ico", 1},
    {0x40201, 169, "Other System Bitmap (*.bmp)|*.bmp;*.dib", 1},
    {0x50201, 2579, "Other System Icon (*.ico)|*.ico", 1},
    {0x208, 2580, "Corel Draw (*.cdr)|*.cdr", 1},
    {0x209, 8, "JPEG (*.jpg)|*.jpg", 1},
    {0x20A, 2581, "Sun Raster (*.ras)|*.ras", 1},
    {0x259, 164, "Brand Picture (*.bpc)|*.bpc", 1},
    {0x25A, 165, "Macintosh PICT (*.pct)|*.pct", 1},
    {0x25B, 182, "Computer Graphics (*.cgm)|*.cgm", 1},
    {0x25D, 2582, "Clipboard Files (*.clp)|*.clp", 1},
    {0x25E, 162, "WordPerfect Graphics (*.wpg)|*.wpg", 1}, {0x267, 181, "", 1},
    {0x25F, 2583, "IGES (*.*)|*.*", 1},
    {0x262, 163, "Windows MetaFile (*.wmf)|*.wmf", 1},
    {0x263, 2585, "InterLeaf Graphics (*.*)|*.*", 1},
    {0x265, 2586, "RGIP Graphics (*.*)|*.*", 1},
    {0x266, 2587, "Brand Drawing (*.bdw)|*.bdw", 1},
    {0x268, 2588, "XIF Graphics (*.xif)|*.xif", 1},
    {0x269, 2589, "WiziDraw/SysDraw (*.*)|*.*", 1},
    {0x6C, 2594, "HTML (*.htm)|*.htm", 1}, {0x1006C, 2594, "", 1}, {0x2006C, 2594, "", 1}, {0x3006C, 2594, "", 1},
    {0x4006C, 2594, "", 1}, {0x5006C, 2594, "", 1}, {0x6006C, 2594, "", 1},
};
// Pins the number of rows, so a row added or dropped by accident stops the build; change the
// number together with the table.
static_assert(std::size(kRows) == 161);

} // namespace

// Appends to whatever rows are already there, so it is meant to run once per table: a second run
// would double count(), although the lookups would still stop at the same first rows.
bool FormatTable::build()
{
    try {
        for (const FormatEntry& row : kRows)
            rows_.push_back(row);
        return true;
    } catch (...) {
        // Running out of memory is turned into false here rather than passed on. Rows copied
        // before the failure stay in the table, so after false it holds just the beginning of the
        // list.
        return false;
    }
}

// Several formats can share a type, and the first row wins: type 215 stands in the rows of 1,
// 0x40001, 0x28 and others, and gives 1. When no row has the type, format is left as the caller
// set it, so the answer must be tested before the value is used.
bool FormatTable::typeToFormat(std::uint32_t type, std::uint32_t& format) const
{
    for (const FormatEntry& row : rows_)
        if (row.type == type) {
            format = row.format;
            return true;
        }
    return false;
}

// Not an exact inverse of typeToFormat: format 0x10028 gives type 215, but type 215 gives format 1
// back. Format 0x1002A stands in two rows, which does no harm as both carry type 2561. On false,
// type is left untouched.
bool FormatTable::formatToType(std::uint32_t format, std::uint32_t& type) const
{
    for (const FormatEntry& row : rows_)
        if (row.format == format) {
            type = row.type;
            return true;
        }
    return false;
}

// Builds the text on the first call and keeps it in filter_, which is why the method is not const;
// later calls return a copy of the kept text. Called before build, it would find no rows and keep
// a lone "|", which is not empty and so would never be rebuilt.
std::string FormatTable::filterString()
{
    if (filter_.empty()) {
        // Reads the first character of the filter, so a row needs an empty string, not a null
        // pointer, to be left out.
        for (const FormatEntry& row : rows_)
            if (*row.filter) {
                filter_ += row.filter;
                // The row's own text already has a bar between label and pattern; this one closes
                // the pair, as in "Ascii Text (*.txt)|*.txt|".
                filter_ += '|';
            }
        // With the bar after the last pair this makes the "||" that ends a filter list.
        filter_ += '|';
    }
    return filter_;
}

// Takes the flag of the first row with the type, so variants further down have no say. Type 4
// gives 0 and type 1 gives 1.
std::int32_t FormatTable::isOffered(std::uint32_t type) const
{
    for (const FormatEntry& row : rows_)
        if (row.type == type)
            return row.offered;
    // An unknown type gives the same 0 as a known one that is not offered; typeToFormat can tell
    // the two apart.
    return 0;
}

} // namespace lumotext
