// viewer/engines/text/sccvw/sccvw.h — what passes between the text engine and
// the text-viewer library SCCVW (libSCCVW.so), which opens and draws the
// engine's documents: plain text laid out and drawn itself, office documents
// converted to PDF by LibreOffice and drawn with poppler.
//
// Loading. The engine loads the library by its full path in the module
// folder:
//
//     plat::loadModule((plat::moduleFolder() + "/" + sccvw::kLibraryName).c_str())
//
// (an empty handle is the load failure). Loading registers the window class
// "SCCVIEWER" (platform/windowclass.h); unloading the last reference
// unregisters it, destroying the windows of it that are left. The exported
// SccVwRegisterViewer registers the class again should anyone have removed
// it; a loaded library needs no call.
//
// One window per open file. The engine makes it inside its hidden parent
// window and destroys it when the file closes:
//
//     plat::WindowHandle view = plat::createWindowOfClass(sccvw::kWindowClass, path, hiddenParent,
//                                                         rect, sccvw::kViewChildId);
//     ... plat::sendMessage(view, sccvw::kViewFile, 0, reinterpret_cast<plat::LPARAM>(&record)) ...
//     plat::sendMessage(view, sccvw::kDestroyFirst);  plat::sendMessage(view, sccvw::kDestroySecond);
//     plat::destroyWindowOfClass(view);
//
// Every request is a synchronous window message on the engine's thread whose
// lParam is the address of the record below (a real pointer: the message
// never leaves the process). Records keep their 32-bit layout: a text, a
// device context or a palette inside one is a 32-bit Slot id
// (platform/slot.h), never a pointer; the accessors below read them.
//
// Order of the requests: kViewFile, kFileInfo, kBeginDraw, then per page
// kPageQuery and kDrawPage; kHighlight at any time; kDestroyFirst and
// kDestroySecond when the window is being destroyed. Pages may be drawn in
// any order and again; the library keeps the document open until the window
// goes. kDrawPage for an index past the last page draws nothing and answers
// kLastPage, so a loop that waits for the last page always ends.
//
// Text pieces. While it draws a page, before it paints, the library sends the
// window's parent (the engine's hidden window) one kTextPiece message per
// piece of the page's text (lParam: a TextPieceRecord). Positions count bytes
// of the whole document's text: a piece's base is the position of its first
// byte. A kHighlight sent while the piece is handled (the engine's word scan
// does so for each hit) shows on the page being drawn; one sent at another
// time shows on the pages drawn after it.
//
// Which files are office documents: the word-processor, spreadsheet,
// presentation, database and HTML endings LibreOffice reads (.doc .docx .rtf
// .wpd .wri .wks .odt .xls .xlsx .wq1 .dbf .ods .ppt .pptx .odp .htm .html
// and their kin); a .pdf is drawn as it is; a file whose content is a JPEG
// stream is drawn as one page of its picture, whatever its name; the other
// picture endings of the engine's format table (.bmp .tif .jpg .pcx .eps
// .wmf ...) are refused (kNotSupported); everything else is plain text when its first 64 KiB hold
// no NUL byte and it is at most 64 MiB, and is refused (kNotSupported)
// otherwise. Without LibreOffice an office document is refused the same way.
//
// Settings (environment): QAN_OFFICE_PROGRAM, the folder of LibreOffice's
// soffice (unset: soffice along PATH); QAN_SCCVW_CONVERT_SECONDS, the
// time-out of one conversion (default 120), after which soffice and every
// process it started are ended. Converted PDFs are kept in
// <data home>/sccvw/cache/, named after the document's path, size and time,
// so a document is converted once until it changes.
#pragma once

#include "platform/export.h"
#include "platform/gdisurface.h"
#include "platform/slot.h"

#include <cstddef>
#include <cstdint>

namespace sccvw {

// --- Loading
inline constexpr const char* kLibraryName = "SCCVW.DLL";       // libSCCVW.so
inline constexpr const char* kRegisterEntry = "SccVwRegisterViewer";
inline constexpr const char* kWindowClass = "SCCVIEWER";
inline constexpr int kViewChildId = 1000;

// --- Messages to the view window (wParam 0 unless said otherwise)
inline constexpr std::uint32_t kViewFile = 2076;      // ViewFileRecord
inline constexpr std::uint32_t kFileInfo = 2034;      // FileInfoRecord
inline constexpr std::uint32_t kBeginDraw = 2078;     // lParam 0
inline constexpr std::uint32_t kPageQuery = 2043;     // PageQueryRecord
inline constexpr std::uint32_t kDrawPage = 2077;      // DrawPageRecord
inline constexpr std::uint32_t kHighlight = 1147;     // HighlightRecord, wParam kHighlightWParam
inline constexpr std::uint32_t kDestroyFirst = 2081;  // lParam 0
inline constexpr std::uint32_t kDestroySecond = 2025; // lParam 0
// The 32-bit value 1 - 0x8000; the library compares the low 32 bits only.
inline constexpr std::uint32_t kHighlightWParam = 0xFFFF8001u;

// --- Message to the view window's parent
inline constexpr std::uint32_t kTextPiece = 1146;     // TextPieceRecord

// --- Answers (LRESULT)
inline constexpr long kOk = 0;
inline constexpr long kLastPage = 1;           // kDrawPage: this was the last page
inline constexpr long kNotSupported = -105;    // the file is of no format the library shows
inline constexpr long kBadRequest = -1;        // a null or short record, or no file open
inline constexpr long kCannotRead = -101;      // the file cannot be opened or read
inline constexpr long kConversionFailed = -106;   // LibreOffice made no PDF of it
inline constexpr long kConversionTimedOut = -107; // LibreOffice ran past the time-out (ended)
inline constexpr long kUnreadablePdf = -108;   // poppler cannot read the PDF made

// --- File identifiers (FileInfoRecord::fileId)
inline constexpr std::uint32_t kFileIdPlainText = 1;
// Documents drawn from their PDF: the engine makes their page bitmaps
// 612 x 792, a letter page at 72 pixels per inch.
inline constexpr std::uint32_t kFileIdPaged = 1557;

// --- Page kinds (PageQueryRecord::pageKind)
inline constexpr std::uint32_t kPageKindText = 1;   // drawn inside the engine's 36-pixel frame
inline constexpr std::uint32_t kPageKindFull = 3;   // drawn over the whole bitmap

// kViewFile: the file to open. Bytes 16-295 are zero.
struct ViewFileRecord {
    std::uint32_t size = sizeof(ViewFileRecord);   // 296
    std::uint32_t specType = 2;     // 2: path is an 8-bit (UTF-8) text
    std::uint32_t path = 0;         // Slot<char> id of the zero-terminated path
    std::uint32_t flags = 0;
    std::uint8_t reserved[280] = {};
};
static_assert(sizeof(ViewFileRecord) == 296);
static_assert(offsetof(ViewFileRecord, path) == 8);
static_assert(offsetof(ViewFileRecord, flags) == 12);

// kFileInfo: the engine sets size; the library fills the rest.
struct FileInfoRecord {
    std::uint32_t size = sizeof(FileInfoRecord);   // 608
    char formatName[256] = {};      // "Plain text", "Office document", zero-terminated
    std::uint32_t reserved260 = 0;
    std::uint32_t fileId = 0;       // kFileIdPlainText or kFileIdPaged
    std::uint32_t pageCount = 0;    // the pages kDrawPage will draw, at least 1
    std::uint8_t reserved[336] = {};
};
static_assert(sizeof(FileInfoRecord) == 608);
static_assert(offsetof(FileInfoRecord, fileId) == 264);
static_assert(offsetof(FileInfoRecord, pageCount) == 268);

// kPageQuery: the engine sets size; the library fills the rest (the same for
// every page of a document).
struct PageQueryRecord {
    std::uint32_t size = sizeof(PageQueryRecord);   // 144
    std::uint32_t pageCount = 0;
    std::uint32_t pageWidth = 0;    // the document's page, 1440 units per inch
    std::uint32_t pageHeight = 0;
    std::uint8_t reserved[124] = {};
    std::uint32_t pageKind = 0;     // kPageKindText or kPageKindFull
};
static_assert(sizeof(PageQueryRecord) == 144);
static_assert(offsetof(PageQueryRecord, pageKind) == 140);

// kDrawPage: the library draws page pageIndex into memoryDc (a plat::gdi::Dc
// with the page bitmap selected), scaled into the output area (pixels of the
// bitmap, right and bottom exclusive), before it answers: kLastPage for the
// last page, kOk when more follow, a negative answer for a failure.
struct DrawPageRecord {
    std::uint32_t size = sizeof(DrawPageRecord);   // 72
    std::uint32_t pageIndex = 0;    // first page 0
    std::uint32_t reserved8 = 0;
    std::uint32_t flags = 9;
    std::uint32_t unitsPerInch = 1440;
    std::uint32_t pageWidth = 0;    // in those units
    std::uint32_t pageHeight = 0;
    std::int32_t top = 0;           // output area
    std::int32_t left = 0;
    std::int32_t bottom = 0;
    std::int32_t right = 0;
    std::uint8_t reserved44[16] = {};
    std::uint32_t memoryDc = 0;     // Slot<plat::gdi::Dc> id
    std::uint32_t screenDc = 0;     // Slot<plat::gdi::Dc> id, or 0
    std::uint32_t palette = 0;      // out: Slot<PagePalette> id the engine then owns, or 0
};
static_assert(sizeof(DrawPageRecord) == 72);
static_assert(offsetof(DrawPageRecord, top) == 28);
static_assert(offsetof(DrawPageRecord, right) == 40);
static_assert(offsetof(DrawPageRecord, memoryDc) == 60);
static_assert(offsetof(DrawPageRecord, screenDc) == 64);
static_assert(offsetof(DrawPageRecord, palette) == 68);

// A palette the library hands back with a page (only for a palette device;
// a true-colour page comes back with none). The engine takes it with
// plat::Slot<PagePalette>::fromId(id).release() and deletes it.
struct PagePalette {
    int count = 0;
    plat::gdi::PaletteColour entries[256] = {};
};

// kHighlight: bytes [position, position + length) of the document's text
// drawn in the given colours (0x00BBGGRR). Answers kOk, or kBadRequest.
struct HighlightRecord {
    std::int32_t position = 0;
    std::int32_t length = 0;
    std::uint32_t textColour = 0;
    std::uint32_t backColour = 0;
};
static_assert(sizeof(HighlightRecord) == 16);

// kTextPiece: count bytes of the document's text (8-bit, not
// zero-terminated) starting at position base. The id is live only while the
// message is handled.
struct TextPieceRecord {
    std::int32_t base = 0;
    std::int32_t count = 0;
    std::uint32_t chars = 0;        // Slot<char> id
};
static_assert(sizeof(TextPieceRecord) == 12);

// --- Accessors of the Slot fields (null for 0 or a stale id)
inline const char* pathOf(const ViewFileRecord& r) { return plat::Slot<char>::fromId(r.path).get(); }
inline const char* charsOf(const TextPieceRecord& r) { return plat::Slot<char>::fromId(r.chars).get(); }
inline plat::gdi::Dc* memoryDcOf(const DrawPageRecord& r) { return plat::Slot<plat::gdi::Dc>::fromId(r.memoryDc).get(); }
inline plat::gdi::Dc* screenDcOf(const DrawPageRecord& r) { return plat::Slot<plat::gdi::Dc>::fromId(r.screenDc).get(); }

} // namespace sccvw

// Registers the class "SCCVIEWER" when it is not registered; 1 when it is
// registered on return, else 0.
QAN_EXPORT_C int SccVwRegisterViewer();
