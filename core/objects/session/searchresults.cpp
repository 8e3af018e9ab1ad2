// core/objects/session/searchresults.cpp — search result sets: buffers, the
// variant form, copies, merging and field texts.
//
// Counts and offsets of a set may come from another process. Every walk over
// a buffer is bounded by what the buffer really holds, and every field text
// is looked up through fieldText, which refuses an offset outside the text.

#include "core/objects/session/searchresults.h"

#include "core/objects/variants/objvariant.h"

#include "core/util/vyxutil.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Builds, grows, copies, merges and reads document search result sets. A set is a record of counts
// with four buffers: texts, a table of text offsets by row and column, one value for each row, and
// items that refer to rows and other items by index and may own an index list. Copying goes
// through the variant form, which writeForm writes and readForm reads back; merging builds a new
// set and moves it into the destination. Counts and buffers must agree, so walks are preceded by
// holdsCounts or bounded by the held size.
constexpr std::size_t kItemSize = sizeof(DocSearchResultItem);
constexpr DWORD kItemStateReset = 0xE0;   // bits 5 to 7
constexpr DWORD kItemStateCopied = 0x10;  // bit 4
constexpr DWORD kItemState2Reset = 0x7;   // bits 0 to 2
constexpr LONG kNone = -1;

// Multiplies in 64 bits: 70000 rows of 70000 columns are 4900000000 cells, which a DWORD product
// would wrap to 605032704.
std::uint64_t cellCount(const DocSearchResults* results)
{
    return std::uint64_t{results->dwNumRows} * results->dwNumColumns;
}

template <class T>
std::size_t heldBytes(const plat::Slot<T>& slot)
{
    return vyxutil_utlMemSize(slot.get());
}

// Whether every buffer holds what the counts say.
bool holdsCounts(const DocSearchResults* results)
{
    return heldBytes(results->pText) >= results->dwTextSize
        && heldBytes(results->pOffsets) >= cellCount(results) * sizeof(DWORD)
        && heldBytes(results->pRowValues) >= std::uint64_t{results->dwNumRows} * sizeof(DWORD)
        && heldBytes(results->pItems) >= std::uint64_t{results->dwNumItems} * kItemSize;
}

DocSearchResultItem* items(const DocSearchResults* results) { return results->pItems.get(); }

// The index lists can only be reached through the items, so this must run before releaseBuffers.
// The walk stops at the items the block really holds, whatever dwNumItems says.
void releaseIndexLists(DocSearchResults* results)
{
    const std::size_t held = heldBytes(results->pItems) / kItemSize;
    const std::size_t count = std::min<std::size_t>(results->dwNumItems, held);
    for (std::size_t i = 0; i < count; ++i)
        vyxdmobj_VyxIndexListFree(&items(results)[i].indexes);
}

void releaseBuffers(DocSearchResults* results)
{
    vyxutil_utlMemFree(&results->pText);
    vyxutil_utlMemFree(&results->pOffsets);
    vyxutil_utlMemFree(&results->pRowValues);
    vyxutil_utlMemFree(&results->pItems);
}

// Grows (or makes) a buffer to count entries of size bytes; nothing for 0.
template <class T>
HRESULT growTo(plat::Slot<T>* slot, std::uint64_t count, DWORD size)
{
    if (count == 0)
        return S_OK;
    // Refuses a byte size beyond 32 bits before the count is narrowed: for 4-byte entries the
    // largest count is 1073741823.
    if (count > UINT32_MAX / size)
        return E_OUTOFMEMORY;
    return vyxutil_utlMemAlloc(slot, static_cast<DWORD>(count), 1, size);
}

// A new index list holding the entries of source, each raised by shift.
HRESULT recreateIndexList(utlVyxList* list, const utlVyxList* source, DWORD shift)
{
    *list = {};
    const DWORD count = source->dwNumInList;
    if (count == 0)
        return S_OK;
    // A list that claims more entries than its array holds is refused, or the copy loop would read
    // past the array.
    if (vyxutil_utlVyxListHeldCount(source, sizeof(DWORD)) < count)
        return E_FAIL;
    HRESULT hr = vyxdmobj_VyxIndexListCreate(list, count);
    if (FAILED(hr))
        return hr;
    const auto* from = vyxutil_utlVyxListItems<DWORD>(*source);
    auto* to = vyxutil_utlVyxListItems<DWORD>(*list);
    for (DWORD i = 0; i < count; ++i)
        to[i] = from[i] + shift;
    return S_OK;
}

// Raising 2 by 10 gives 12, while kNone stays -1; adding to it would make a missing parent or row
// look like a real one.
LONG raised(LONG index, DWORD by) { return index == kNone ? kNone : static_cast<LONG>(static_cast<DWORD>(index) + by); }

// Records are copied and cleared as plain bytes of this size. Such a copy holds the same buffer
// handles as its original, so only one of the two may free them.
constexpr std::size_t kRecordSize = sizeof(DocSearchResults);

} // namespace

namespace searchresults {

// Turns row and column into a cell, reads the offset there and returns the text at that place: row
// 2, column 1 of a set with 5 columns is cell 11. Null means that a position lies outside the set
// or that the text has no terminator within the buffer, so callers may use strlen on what they
// get. The pointer leads into the set's own text buffer and lasts no longer than it.
const char* fieldText(const DocSearchResults* results, DWORD row, DWORD column) noexcept
{
    if (!results || row >= results->dwNumRows || column >= results->dwNumColumns)
        return nullptr;
    const std::uint64_t cell = std::uint64_t{row} * results->dwNumColumns + column;
    if (heldBytes(results->pOffsets) / sizeof(DWORD) <= cell)
        return nullptr;
    const DWORD offset = results->pOffsets.get()[cell];
    const char* text = results->pText.get();
    const std::size_t limit = std::min<std::size_t>(results->dwTextSize, heldBytes(results->pText));
    if (!text || offset >= limit)
        return nullptr;
    return std::memchr(text + offset, '\0', limit - offset) ? text + offset : nullptr;
}

} // namespace searchresults

// Allocates buffers for the counts already in the record. The old handles are dropped without
// being freed, so they must be empty or owned elsewhere; vyxdmobj_DocSearchResultsAppend relies on
// this when it starts from a byte copy of the destination.
HRESULT vyxdmobj_DocSearchResultsAlloc(DocSearchResults* results)
{
    if (!results)
        return E_FAIL;
    results->pItems = {};
    results->pOffsets = {};
    results->pText = {};
    results->pRowValues = {};
    // A set without text, rows and items is an error here, which is why readForm returns before
    // this call for an empty set.
    if (results->dwTextSize == 0 && results->dwNumRows == 0 && results->dwNumItems == 0)
        return E_FAIL;
    HRESULT hr = growTo(&results->pText, results->dwTextSize, 1);
    if (SUCCEEDED(hr))
        hr = growTo(&results->pOffsets, cellCount(results), sizeof(DWORD));
    if (SUCCEEDED(hr))
        hr = growTo(&results->pRowValues, results->dwNumRows, sizeof(DWORD));
    if (SUCCEEDED(hr))
        hr = growTo(&results->pItems, results->dwNumItems, kItemSize);
    if (FAILED(hr))
        releaseBuffers(results);
    return hr;
}

// Adds room for n rows, n items and n * textBytesPerRow bytes of text. With 100 text bytes, 2 rows
// and 5 columns, a call with 10 and 50 gives 600 bytes, 12 rows and 60 offsets.
HRESULT vyxdmobj_DocSearchResultsExtend(DocSearchResults* results, DWORD n, DWORD textBytesPerRow)
{
    if (!results)
        return E_FAIL;
    const std::uint64_t textSize = results->dwTextSize + std::uint64_t{n} * textBytesPerRow;
    const std::uint64_t rows = std::uint64_t{results->dwNumRows} + n;
    const std::uint64_t itemCount = std::uint64_t{results->dwNumItems} + n;
    // The sums are tested before the record changes, so a count that would overflow leaves the set
    // as it was.
    if (textSize > UINT32_MAX || rows > UINT32_MAX || itemCount > UINT32_MAX)
        return E_OUTOFMEMORY;

    results->dwTextSize = static_cast<DWORD>(textSize);
    HRESULT hr = growTo(&results->pText, textSize, 1);
    if (FAILED(hr))
        return hr;
    // The new row count must be stored before cellCount is called, because cellCount reads it from
    // the record.
    results->dwNumRows = static_cast<DWORD>(rows);
    hr = growTo(&results->pOffsets, cellCount(results), sizeof(DWORD));
    if (SUCCEEDED(hr))
        hr = growTo(&results->pRowValues, rows, sizeof(DWORD));
    if (FAILED(hr))
        return hr;
    results->dwNumItems = static_cast<DWORD>(itemCount);
    return growTo(&results->pItems, itemCount, kItemSize);
}

void vyxdmobj_DocSearchResultsFree(DocSearchResults* results)
{
    if (!results)
        return;
    releaseIndexLists(results);
    releaseBuffers(results);
    std::memset(static_cast<void*>(results), 0, kRecordSize);
}

// ---- The variant form

namespace searchresults {

// Size of the form, or 0 when the set's buffers do not hold its counts.
std::uint64_t formSize(const DocSearchResults* results)
{
    // This check keeps the item walk below inside its buffer. The 0 for failure cannot be mistaken
    // for a size, because a valid form has at least the record's bytes.
    if (!holdsCounts(results))
        return 0;
    std::uint64_t size = kRecordSize + std::uint64_t{results->dwTextSize} + cellCount(results) * sizeof(DWORD)
        + std::uint64_t{results->dwNumRows} * sizeof(DWORD) + std::uint64_t{results->dwNumItems} * kItemSize;
    for (DWORD i = 0; i < results->dwNumItems; ++i) {
        const utlVyxList& indexes = items(results)[i].indexes;
        if (vyxutil_utlVyxListHeldCount(&indexes, sizeof(DWORD)) < indexes.dwNumInList)
            return 0;
        size += std::uint64_t{indexes.dwNumInList} * sizeof(DWORD);
    }
    return size;
}

HRESULT writeForm(DmObjStreamOut& out, const DocSearchResults* results)
{
    // The handles are cleared in a copy, so the set being written keeps its own. The order is
    // text, offsets, row values, items, index entries; readForm takes the parts in that order and
    // formSize counts the same bytes, so the three must change together.
    DocSearchResults record;
    std::memcpy(static_cast<void*>(&record), results, kRecordSize);
    record.pItems = {};
    record.pOffsets = {};
    record.pText = {};
    record.pRowValues = {};
    if (!out.put(&record, kRecordSize) || !out.put(results->pText.get(), results->dwTextSize)
        || !out.put(results->pOffsets.get(), cellCount(results) * sizeof(DWORD))
        || !out.put(results->pRowValues.get(), std::size_t{results->dwNumRows} * sizeof(DWORD)))
        return E_FAIL;
    for (DWORD i = 0; i < results->dwNumItems; ++i) {
        DocSearchResultItem item = items(results)[i];
        // Only the array handle is cleared; dwNumInList goes out with the item and tells readForm
        // how many index entries to take.
        item.indexes.pArray = {};
        if (!out.put(&item, kItemSize))
            return E_FAIL;
    }
    for (DWORD i = 0; i < results->dwNumItems; ++i) {
        const utlVyxList& indexes = items(results)[i].indexes;
        if (!out.put(indexes.pArray.get(), std::size_t{indexes.dwNumInList} * sizeof(DWORD)))
            return E_FAIL;
    }
    return S_OK;
}

// Fills results, which must own nothing yet. An error can leave buffers in results;
// vyxdmobj_DocSearchResultsCreateFromVariant frees them.
HRESULT readForm(DocSearchResults* results, DmObjStreamIn& in)
{
    DocSearchResults record;
    if (!in.take(&record, kRecordSize))
        return E_FAIL;
    record.pItems = {};   // handles from elsewhere name nothing here
    record.pOffsets = {};
    record.pText = {};
    record.pRowValues = {};
    // Every count is checked against the bytes left before anything is allocated.
    const std::uint64_t fixed = std::uint64_t{record.dwTextSize} + cellCount(&record) * sizeof(DWORD)
        + std::uint64_t{record.dwNumRows} * sizeof(DWORD) + std::uint64_t{record.dwNumItems} * kItemSize;
    if (fixed > in.left())
        return E_FAIL;
    std::memcpy(static_cast<void*>(results), &record, kRecordSize);
    if (fixed == 0)
        return S_OK;
    HRESULT hr = vyxdmobj_DocSearchResultsAlloc(results);
    if (FAILED(hr))
        return hr;
    if (!in.take(results->pText.get(), results->dwTextSize)
        || !in.take(results->pOffsets.get(), cellCount(results) * sizeof(DWORD))
        || !in.take(results->pRowValues.get(), std::size_t{results->dwNumRows} * sizeof(DWORD))
        || !in.take(results->pItems.get(), std::size_t{results->dwNumItems} * kItemSize))
        return E_FAIL;
    DocSearchResultItem* all = items(results);
    // The counts are set aside and every list is emptied before the first one is made. If a later
    // item then fails, freeing the set meets only lists made here or empty ones, not handles that
    // came with the form.
    std::vector<DWORD> counts(results->dwNumItems);
    for (DWORD i = 0; i < results->dwNumItems; ++i) {
        counts[i] = all[i].indexes.dwNumInList;
        all[i].indexes = {};
    }
    for (DWORD i = 0; i < results->dwNumItems; ++i) {
        if (counts[i] == 0)
            continue;
        // Index entries were not part of the fixed size, so each count is checked against the
        // bytes left before its list is allocated.
        if (!in.canHold(counts[i], sizeof(DWORD)))
            return E_FAIL;
        hr = vyxdmobj_VyxIndexListCreate(&all[i].indexes, counts[i]);
        if (FAILED(hr))
            return hr;
        if (!in.take(all[i].indexes.pArray.get(), std::size_t{counts[i]} * sizeof(DWORD)))
            return E_FAIL;
    }
    return S_OK;
}

} // namespace searchresults

using searchresults::formSize;
using searchresults::readForm;
using searchresults::writeForm;

HRESULT vyxdmobj_DocSearchResultsWriteToVariant(VARIANT* variant, const DocSearchResults* results)
{
    if (!results)
        return E_FAIL;
    const std::uint64_t size = formSize(results);
    if (size == 0)
        return E_FAIL;
    if (size > UINT32_MAX)
        return E_OUTOFMEMORY;
    try {
        return vyxdmobj_WriteVariantForm(variant, static_cast<DWORD>(size),
                                         [&](DmObjStreamOut& out) { return writeForm(out, results); });
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// The record is cleared, not freed, so results must own nothing on entry. After a failed read it
// is an empty set.
HRESULT vyxdmobj_DocSearchResultsCreateFromVariant(DocSearchResults* results, const VARIANT* variant)
{
    if (!results)
        return E_FAIL;
    std::memset(static_cast<void*>(results), 0, kRecordSize);
    try {
        // The variant holds the set and nothing after it.
        HRESULT hr = vyxdmobj_ReadVariantForm(variant, [&](DmObjStreamIn& in) {
            HRESULT read = readForm(results, in);
            return SUCCEEDED(read) && in.left() != 0 ? E_FAIL : read;
        });
        if (FAILED(hr))
            vyxdmobj_DocSearchResultsFree(results);
        return hr;
    } catch (...) {
        vyxdmobj_DocSearchResultsFree(results);
        return E_OUTOFMEMORY;
    }
}

// Writing the form and reading it back gives the destination its own buffers and index lists.
// Buffers already in the destination are not freed, and a source that cannot be written leaves it
// untouched.
HRESULT vyxdmobj_DocSearchResultsCopy(DocSearchResults* destination, const DocSearchResults* source)
{
    plat::Variant form;
    HRESULT hr = vyxdmobj_DocSearchResultsWriteToVariant(&form, source);
    return FAILED(hr) ? hr : vyxdmobj_DocSearchResultsCreateFromVariant(destination, &form);
}

// ---- Merging and copying rows

HRESULT vyxdmobj_DocSearchResultsAppend(DocSearchResults* destination, const DocSearchResults* source)
{
    if (!destination || !source)
        return E_FAIL;
    if (source->dwNumItems == 0)
        return S_OK;
    // Without items in the destination the source replaces it whole, and any text or rows it had
    // are freed. The copy is made first, so a failed copy leaves the destination as it was.
    if (destination->dwNumItems == 0) {
        DocSearchResults copy;
        HRESULT hr = vyxdmobj_DocSearchResultsCopy(&copy, source);
        if (FAILED(hr))
            return hr;
        vyxdmobj_DocSearchResultsFree(destination);
        std::memcpy(static_cast<void*>(destination), &copy, kRecordSize);
        return S_OK;
    }
    // Column counts have to agree only when both sets have rows, because only rows have cells in
    // the offset table. A destination without rows takes the source's column count below.
    if (destination->dwNumRows && source->dwNumRows && destination->dwNumColumns != source->dwNumColumns)
        return E_FAIL;
    if (!holdsCounts(destination) || !holdsCounts(source))
        return E_FAIL;

    const DocSearchResults& d = *destination;
    const DocSearchResults& s = *source;
    DocSearchResults merged;
    // Brings over the fields that merging does not change. The handles copied along are still the
    // destination's; vyxdmobj_DocSearchResultsAlloc replaces them with new buffers.
    std::memcpy(static_cast<void*>(&merged), &d, kRecordSize);
    if (d.dwNumRows == 0)
        merged.dwNumColumns = s.dwNumColumns;
    const std::uint64_t textSize = std::uint64_t{d.dwTextSize} + s.dwTextSize;
    const std::uint64_t rows = std::uint64_t{d.dwNumRows} + s.dwNumRows;
    const std::uint64_t itemCount = std::uint64_t{d.dwNumItems} + s.dwNumItems;
    if (textSize > UINT32_MAX || rows > UINT32_MAX || itemCount > UINT32_MAX)
        return E_OUTOFMEMORY;
    merged.dwTextSize = static_cast<DWORD>(textSize);
    merged.dwNumRows = static_cast<DWORD>(rows);
    merged.dwNumItems = static_cast<DWORD>(itemCount);
    HRESULT hr = vyxdmobj_DocSearchResultsAlloc(&merged);
    if (FAILED(hr))
        return hr;

    char* text = merged.pText.get();
    DWORD* offsets = merged.pOffsets.get();
    DWORD* values = merged.pRowValues.get();
    DocSearchResultItem* all = items(&merged);
    const std::size_t destinationCells = cellCount(destination);
    const std::size_t sourceCells = cellCount(source);
    if (d.dwTextSize)
        std::memcpy(text, d.pText.get(), d.dwTextSize);
    if (s.dwTextSize)
        std::memcpy(text + d.dwTextSize, s.pText.get(), s.dwTextSize);
    if (destinationCells)
        std::memcpy(offsets, d.pOffsets.get(), destinationCells * sizeof(DWORD));
    // Source offsets count from the start of the source text, which now follows the destination's:
    // with 100 bytes before it, offset 7 becomes 107.
    for (std::size_t i = 0; i < sourceCells; ++i)
        offsets[destinationCells + i] = s.pOffsets.get()[i] + d.dwTextSize;
    if (d.dwNumRows)
        std::memcpy(values, d.pRowValues.get(), std::size_t{d.dwNumRows} * sizeof(DWORD));
    if (s.dwNumRows)
        std::memcpy(values + d.dwNumRows, s.pRowValues.get(), std::size_t{s.dwNumRows} * sizeof(DWORD));
    // For a while both sets hold the same index lists. Until one of them has its handles cleared,
    // freeing both would free each list twice.
    std::memcpy(static_cast<void*>(all), items(destination), std::size_t{d.dwNumItems} * kItemSize);
    for (DWORD i = 0; i < s.dwNumItems; ++i) {
        DocSearchResultItem& item = all[d.dwNumItems + i];
        const DocSearchResultItem& from = items(source)[i];
        item = from;
        // Rows and items of the source move behind the destination's. With 10 items and 4 rows
        // there, parent 2 becomes 12 and row 0 becomes 4.
        item.lParent = raised(from.lParent, d.dwNumItems);
        item.lRow = raised(from.lRow, d.dwNumRows);
        // The assignment above copied the source's list handle; this call puts a new list in its
        // place, so the source keeps its own.
        hr = recreateIndexList(&item.indexes, &from.indexes, d.dwNumItems);
        if (FAILED(hr)) {
            // The destination's index lists stay the destination's.
            for (DWORD j = 0; j < d.dwNumItems; ++j)
                all[j].indexes = {};
            for (DWORD j = i + 1; j < s.dwNumItems; ++j)
                all[d.dwNumItems + j].indexes = {};
            vyxdmobj_DocSearchResultsFree(&merged);
            return hr;
        }
    }
    // The merged set now holds the destination's index lists.
    std::memset(static_cast<void*>(items(destination)), 0, std::size_t{d.dwNumItems} * kItemSize);
    // The zeroed items have no lists to release, so this frees the old buffers while the lists
    // live on in merged.
    vyxdmobj_DocSearchResultsFree(destination);
    std::memcpy(static_cast<void*>(destination), &merged, kRecordSize);
    return S_OK;
}

// Copies one row: its texts go to the destination's text buffer at the cursor, its offsets and
// value to destinationRow, and destinationItem becomes an item of that row without a parent. The
// caller passes the same cursor from call to call so that texts follow one another; it moves only
// on success.
HRESULT vyxdmobj_DocSearchResultsCopyDoc(DocSearchResults* destination, DWORD destinationItem, DWORD destinationRow,
                                         DWORD* textCursor, const DocSearchResults* source, DWORD sourceRow)
{
    if (!destination || !source || !textCursor)
        return E_FAIL;
    if (sourceRow >= source->dwNumRows || destinationRow >= destination->dwNumRows
        || destination->dwNumColumns != source->dwNumColumns || destinationItem >= destination->dwNumItems
        || !holdsCounts(destination) || !holdsCounts(source))
        return E_FAIL;
    const DWORD columns = source->dwNumColumns;
    // Everything is checked before anything is written: the texts must exist
    // and fit the destination's text buffer after the cursor.
    std::uint64_t needed = 0;
    for (DWORD c = 0; c < columns; ++c) {
        const char* text = searchresults::fieldText(source, sourceRow, c);
        if (!text)
            return E_FAIL;
        // The added byte is the terminator. Texts of 3 and 5 characters need 10 bytes, so with a
        // text size of 100 the cursor may be at most 90.
        needed += std::strlen(text) + 1;
    }
    if (std::uint64_t{*textCursor} + needed > destination->dwTextSize)
        return E_FAIL;

    DWORD cursor = *textCursor;
    char* text = destination->pText.get();
    DWORD* offsets = destination->pOffsets.get() + std::size_t{destinationRow} * columns;
    for (DWORD c = 0; c < columns; ++c) {
        const char* from = searchresults::fieldText(source, sourceRow, c);
        const std::size_t n = std::strlen(from) + 1;
        // memmove allows the ranges to overlap, which can happen when both arguments name the same
        // set.
        std::memmove(text + cursor, from, n);
        offsets[c] = cursor;
        cursor += static_cast<DWORD>(n);
    }
    *textCursor = cursor;
    destination->pRowValues.get()[destinationRow] = source->pRowValues.get()[sourceRow];
    DocSearchResultItem& item = items(destination)[destinationItem];
    item.lRow = static_cast<LONG>(destinationRow);
    item.lParent = kNone;
    return S_OK;
}

// Copies an item without its ties to others: the parent and the index list count positions in the
// source and would name the wrong items here. If the item has a row,
// vyxdmobj_DocSearchResultsCopyDoc brings it along.
HRESULT vyxdmobj_DocSearchResultsCopyItem(DocSearchResults* destination, DWORD destinationItem, DWORD destinationRow,
                                          DWORD* textCursor, const DocSearchResults* source, DWORD sourceItem)
{
    if (!destination || !source || destinationItem >= destination->dwNumItems || sourceItem >= source->dwNumItems
        || !holdsCounts(destination) || !holdsCounts(source))
        return E_FAIL;
    DocSearchResultItem item = items(source)[sourceItem];
    // A state of 0xE3 becomes 0x13: bits 5 to 7 go, bit 4 is set and the lower bits stay.
    item.dwState = (item.dwState & ~kItemStateReset) | kItemStateCopied;
    item.dwState2 &= ~kItemState2Reset;
    item.lLink = kNone;
    item.lParent = kNone;
    item.dwLinkData = 0;
    item.indexes = {};
    DocSearchResultItem& target = items(destination)[destinationItem];
    // The target's own list has to be freed before the item is overwritten, or its handle would be
    // lost.
    vyxdmobj_VyxIndexListFree(&target.indexes);
    target = item;
    if (item.lRow == kNone)
        return S_OK;
    if (item.lRow < 0)
        return E_FAIL;
    return vyxdmobj_DocSearchResultsCopyDoc(destination, destinationItem, destinationRow, textCursor, source,
                                            static_cast<DWORD>(item.lRow));
}

// ---- Field texts

namespace {

bool isTimeText(const char* text)
{
    return std::strstr(text, kSearchTimeMarker) || vyxutil_timeStringIsVyxTimeString(text);
}

// Copies the bytes out, since the layout is an untyped block whose offsets need not be aligned for
// a LONG.
LONG layoutLong(const void* layout, std::size_t offset)
{
    LONG value;
    std::memcpy(&value, static_cast<const BYTE*>(layout) + offset, sizeof value);
    return value;
}

// A picture of the layout, bounded by its field.
void layoutPicture(char (&picture)[kColumnLayoutPictureSize + 1], const void* layout, std::size_t offset)
{
    const char* field = static_cast<const char*>(layout) + offset;
    // The array has one byte more than the field, so a picture that fills its field still gets a
    // terminator.
    const std::size_t n = strnlen(field, kColumnLayoutPictureSize);
    std::memcpy(picture, field, n);
    picture[n] = '\0';
}

// The display form of a date-and-time field. Each thread has its own
// buffer, which its next formatting call overwrites.
const char* formatted(const char* text, bool time, DWORD column, LONG libType, const void* layout)
{
    // Only the layout's own column descriptions say anything about a column.
    const bool described = column < kColumnLayoutColumns;
    const std::size_t description = std::size_t{column} * kSearchColumnDescSize;
    // A column past the layout's descriptions gets type 0 here instead of a read beyond them.
    const LONG dataType = described ? layoutLong(layout, description + kColumnLayoutDataType) : 0;
    if (dataType != kColumnTypeDateTime && !time)
        return text;
    if (!text[0])
        return "";
    SYSTEMTIME when{};
    if (FAILED(vyxutil_timeGetSystemTimeFromVyxTimeString(&when, text)))
        return text;
    char datePicture[kColumnLayoutPictureSize + 1];
    char timePicture[kColumnLayoutPictureSize + 1];
    // The pictures belong to the whole layout: their offsets do not depend on the column.
    layoutPicture(datePicture, layout, kColumnLayoutDatePicture);
    layoutPicture(timePicture, layout, kColumnLayoutTimePicture);
    BOOL date = 1;
    BOOL clock = 1;
    BOOL local = 1;
    // Date and clock are both shown by default. Only for this library type can the column's
    // description narrow that to one of the two, and then local is turned off as well.
    if (libType == vyxLibTypeHoldfastMgr && described) {
        const LONG part = layoutLong(layout, description + kColumnLayoutDatePart);
        if (part == kColumnDateOnly || part == kColumnTimeOnly) {
            date = part == kColumnDateOnly;
            clock = part == kColumnTimeOnly;
            local = 0;
        }
    }
    thread_local char display[257];
    display[0] = '\0';
    vyxutil_timeFormatDateTimeStringFromSystemTime(display, sizeof display, datePicture, timePicture, date, clock,
                                                   1, &when, local);
    return display;
}

} // namespace

// The text returned is the set's own, the thread's display buffer or a constant, so the caller
// must not free it. isTime may be null and is written only once the field is found.
HRESULT vyxdmobj_DocSearchResultsGetDocFieldString(const char** text, LONG* isTime, DWORD row, DWORD column,
                                                   BOOL format, const DocSearchResults* results,
                                                   const void* columnLayout)
{
    if (!text)
        return E_FAIL;
    *text = "";
    if (!results)
        return E_FAIL;
    // With format set, column counts from the first field after the fixed ones: the lookup adds
    // kSearchFixedColumns, while the layout is asked for the column as given. The 64-bit sum keeps
    // a very large column from wrapping round to a low field.
    const std::uint64_t c = std::uint64_t{column} + (format ? kSearchFixedColumns : 0);
    if (c > UINT32_MAX)
        return E_FAIL;
    const char* field = searchresults::fieldText(results, row, static_cast<DWORD>(c));
    if (!field)
        return E_FAIL;
    const bool time = isTimeText(field);
    if (isTime)
        *isTime = time ? 1 : 0;
    *text = format && columnLayout ? formatted(field, time, column, results->lLibType, columnLayout)
                                   : field;
    return S_OK;
}
