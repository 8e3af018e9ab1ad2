// core/objects/session/searchresults.h — document search result sets.
//
// A search returns a table of rows, one per document version found, each
// with the same number of text columns: 7 fixed columns that carry the
// document's identity and display texts, then one column per property. The
// texts live in one buffer; a table of offsets, row by row, points into it.
// A list of result items (which may form a hierarchy) points at rows.
//
// The record is plain data owned by its caller; the buffers it points at
// belong to it and are released by vyxdmobj_DocSearchResultsFree. Nothing
// here locks.
#pragma once

#include "core/objects/dmobj.h"

#include <cstddef>
#include <cstdint>

namespace plat {
struct VARIANT;
}
using plat::VARIANT;

// A result item, 172 bytes. The copy operations reset the words marked so;
// their meaning belongs to the repository layers.
struct DocSearchResultItem {
    DWORD dwState;          // bits 4 to 7 are reset on copy
    DWORD dwState2;         // bits 0 to 2 are reset on copy
    BYTE reserved1[4];
    LONG lLink;             // -1 after a copy
    LONG lParent;           // index of the parent item, -1 = none
    LONG lRow;              // index of the item's row, -1 = none
    DWORD dwLinkData;       // 0 after a copy
    utlVyxList indexes;     // DWORD entries: indexes of related items
    BYTE reserved2[136];
};
static_assert(sizeof(DocSearchResultItem) == 172);
static_assert(offsetof(DocSearchResultItem, lLink) == 12);
static_assert(offsetof(DocSearchResultItem, lParent) == 16);
static_assert(offsetof(DocSearchResultItem, lRow) == 20);
static_assert(offsetof(DocSearchResultItem, dwLinkData) == 24);
static_assert(offsetof(DocSearchResultItem, indexes) == 28);

inline constexpr DWORD kSearchFixedColumns = 7;
inline constexpr std::size_t kSearchColumnDescSize = 80;
inline constexpr std::size_t kSearchPropColumnArea = 3332;
// The property column descriptions that fit the record.
inline constexpr DWORD kSearchMaxPropColumns = kSearchPropColumnArea / kSearchColumnDescSize;

// A result set, 3372 bytes (no object kind, no header).
struct DocSearchResults {
    LONG lLibType;                             // library type of the library searched
    DWORD dwNumItems;
    plat::Slot<DocSearchResultItem> pItems;
    DWORD dwNumPropColumns;
    char achPropColumns[kSearchPropColumnArea];   // 80-byte descriptions, property name first
    DWORD dwNumRows;
    DWORD dwNumColumns;                        // kSearchFixedColumns + property columns
    plat::Slot<DWORD> pOffsets;                // rows × columns offsets into the text
    DWORD dwTextSize;
    plat::Slot<char> pText;                    // NUL-terminated field texts
    plat::Slot<DWORD> pRowValues;              // one flags word per row
};
static_assert(sizeof(DocSearchResults) == 3372);
static_assert(offsetof(DocSearchResults, pItems) == 8);
static_assert(offsetof(DocSearchResults, dwNumPropColumns) == 12);
static_assert(offsetof(DocSearchResults, achPropColumns) == 16);
static_assert(offsetof(DocSearchResults, dwNumRows) == 3348);
static_assert(offsetof(DocSearchResults, dwNumColumns) == 3352);
static_assert(offsetof(DocSearchResults, pOffsets) == 3356);
static_assert(offsetof(DocSearchResults, dwTextSize) == 3360);
static_assert(offsetof(DocSearchResults, pText) == 3364);
static_assert(offsetof(DocSearchResults, pRowValues) == 3368);

// The column layout a caller passes for display formatting: 80-byte column
// descriptions (data type at offset 76; for library type 3 the word at offset
// 80 picks date or time alone), and the date and time pictures.
inline constexpr std::size_t kColumnLayoutColumns = 40;
inline constexpr std::size_t kColumnLayoutDataType = 76;
inline constexpr std::size_t kColumnLayoutDatePart = 80;
inline constexpr std::size_t kColumnLayoutDatePicture = 3204;
inline constexpr std::size_t kColumnLayoutTimePicture = 3269;
inline constexpr std::size_t kColumnLayoutPictureSize = 65;
inline constexpr std::size_t kColumnLayoutSize = kColumnLayoutTimePicture + kColumnLayoutPictureSize;
inline constexpr LONG kColumnTypeDateTime = 2;
inline constexpr LONG kColumnDateOnly = 7;
inline constexpr LONG kColumnTimeOnly = 8;

// Marks a field text as a time.
inline constexpr char kSearchTimeMarker[] = "{QAN_TIME}";

// Allocates the zeroed buffers for the counts and text size the record holds
// (its buffer slots are cleared first). E_FAIL for a set with no text, rows
// or items; an allocation error releases everything allocated.
QAN_EXPORT_C HRESULT vyxdmobj_DocSearchResultsAlloc(DocSearchResults* results);
// Grows the set by n rows and n items and its text by n × textBytesPerRow;
// stops at the first failing step (the counts raised so far stay raised).
QAN_EXPORT_C HRESULT vyxdmobj_DocSearchResultsExtend(DocSearchResults* results, DWORD n, DWORD textBytesPerRow);
// Releases every buffer and item index list and zeroes the record.
QAN_EXPORT_C void vyxdmobj_DocSearchResultsFree(DocSearchResults* results);

QAN_EXPORT_C HRESULT vyxdmobj_DocSearchResultsWriteToVariant(VARIANT* variant, const DocSearchResults* results);
// The record is zeroed first; a form that does not fit its bytes is refused
// (E_FAIL, record zeroed).
QAN_EXPORT_C HRESULT vyxdmobj_DocSearchResultsCreateFromVariant(DocSearchResults* results, const VARIANT* variant);
QAN_EXPORT_C HRESULT vyxdmobj_DocSearchResultsCopy(DocSearchResults* destination, const DocSearchResults* source);
// Appends the source's rows and items. E_FAIL for differing column counts;
// an allocation error leaves the destination as it was.
QAN_EXPORT_C HRESULT vyxdmobj_DocSearchResultsAppend(DocSearchResults* destination, const DocSearchResults* source);
// Copies a source row into a destination row, its texts at the text cursor
// (advanced past them), and points the destination item at that row.
// E_FAIL, nothing changed, for a row or item out of range, differing column
// counts, or texts that do not fit the destination's text buffer.
QAN_EXPORT_C HRESULT vyxdmobj_DocSearchResultsCopyDoc(DocSearchResults* destination, DWORD destinationItem,
                                                      DWORD destinationRow, DWORD* textCursor,
                                                      const DocSearchResults* source, DWORD sourceRow);
// Copies a source item, reset for its new set, and its row when it has one.
QAN_EXPORT_C HRESULT vyxdmobj_DocSearchResultsCopyItem(DocSearchResults* destination, DWORD destinationItem,
                                                       DWORD destinationRow, DWORD* textCursor,
                                                       const DocSearchResults* source, DWORD sourceItem);
// The text of a field (the empty text and E_FAIL for a row or column out of
// range). With format set the column counts from the first property column
// and, given a layout, times are formatted for display into a buffer of the
// calling thread that the next formatting call overwrites. isTime (may be
// null) receives 1 for a time text, else 0.
QAN_EXPORT_C HRESULT vyxdmobj_DocSearchResultsGetDocFieldString(const char** text, LONG* isTime, DWORD row,
                                                                DWORD column, BOOL format,
                                                                const DocSearchResults* results,
                                                                const void* columnLayout);

namespace searchresults {
// The text of column column of row row, or null when the row or column is
// out of range or the field does not lie within the text buffer. Internal to
// QanObj.
const char* fieldText(const DocSearchResults* results, DWORD row, DWORD column) noexcept;

// The serialised form of a set, also carried after a command record: the
// record with its buffer handles written as 0, the text, the offsets, the row
// values, the items and each item's index list. formSize is 0 when the set's
// buffers do not hold its counts. readForm fills a zeroed record; on failure
// what it allocated stays in the record for vyxdmobj_DocSearchResultsFree.
std::uint64_t formSize(const DocSearchResults* results);
HRESULT writeForm(DmObjStreamOut& out, const DocSearchResults* results);
HRESULT readForm(DocSearchResults* results, DmObjStreamIn& in);
} // namespace searchresults
