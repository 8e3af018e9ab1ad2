// viewer/overlays/ovrows.h — what the text and note annotations do alike
// with their rows: the archive's object list of rows, and the rows of the
// attribute record (the caller's row buffers and rectangles).
#pragma once

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovarchive.h"
#include "viewer/overlays/ovbase.h"
#include "viewer/overlays/ovkind.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace qzov::ovrows {

// The row list in the archive: its count, then each row's text.
template <class Row>
void archive(OvArchive& ar, std::vector<Row>& rows)
{
    if (!isOvVersion(ovApp().writeVersion()))
        throwArchive(kArchiveBadClass);
    if (ar.isStoring()) {
        writeObjectCount(ar, rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            writeObjectTag(ar, i, Row::kSchema, Row::kClass.name);
            ar.writeString(rows[i].text);
        }
        return;
    }
    const std::uint32_t n = readObjectCount(ar);
    std::vector<Row> read;
    for (std::uint32_t i = 0; i < n; ++i) {
        readObjectTag(ar, i, Row::kSchema, Row::kClass.name);
        Row row;
        row.text = ar.readString();
        read.push_back(std::move(row));
    }
    rows = std::move(read);
}

// The attach of a kind with rows: as every kind's, and when the kind's
// defaults object was copied in, its rows, caret, rectangle and angle left
// empty for the new annotation's own.
template <class Kind, std::int32_t Kind::*Caret>
int attachWithRows(Kind& k, COvHost* host)
{
    if (!k.CqzOvBase::Attach(host))
        return 0;
    bool copied = false;
    const int named = ovFinishAttach(k, &copied);
    if (copied) {
        k.objectRect = {};
        k.m_oText.clear();
        k.undoRows.clear();
        k.*Caret = 0;
        k.caretRow = 0;
        k.orientation = 0;
    }
    return named;
}

// Another annotation of the kind copied: its rows in the order they stand,
// caret, insert mode and font, and the attributes by the base's copy.
template <class Kind, std::int32_t Kind::*Caret>
void copyWithRows(Kind& to, const Kind& from)
{
    if (&to == &from)
        return;
    to.insertMode = from.insertMode;
    to.m_oText = from.m_oText;
    to.undoRows = from.undoRows;
    to.*Caret = from.*Caret;
    to.caretRow = from.caretRow;
    to.orientation = from.orientation;
    const OvLogFont kept = from.fontRecord();
    to.CqzOvBase::CopyFrom(from);
    to.font = kept;
}

// The ANSI code page the annotations' text is in (UTF-8 here).
inline constexpr std::uint32_t kAnsiCodePage = 65001;

// The character set the default fonts take for an ANSI code page.
inline std::uint8_t charSetOf(std::uint32_t codePage) noexcept
{
    switch (codePage) {
    case 932: return 128;
    case 950: return 136;
    case 949: return 129;
    case 1255: return 177;
    case 1250: return 238;
    case 1251: return 204;
    case 1252: return 0;
    default: return 1;
    }
}

// The face name, cut to 31 characters and zero-padded.
inline void setFaceName(OvLogFont& f, std::string_view face) noexcept
{
    std::memset(f.faceName, 0, sizeof f.faceName);
    std::memcpy(f.faceName, face.data(), std::min(face.size(), sizeof f.faceName - 1));
}

// The font record in the archive: the five numbers, the eight bytes, the face name.
inline void archiveFont(OvArchive& ar, OvLogFont& f)
{
    std::int32_t* numbers[] = {&f.height, &f.width, &f.escapement, &f.orientation, &f.weight};
    std::uint8_t* bytes[] = {&f.italic, &f.underline, &f.strikeOut, &f.charSet, &f.outPrecision, &f.clipPrecision,
                             &f.quality, &f.pitchAndFamily};
    if (ar.isStoring()) {
        for (std::int32_t* v : numbers)
            ar.writeI32(*v);
        for (std::uint8_t* b : bytes)
            ar.writeU8(*b);
        ar.writeString(std::string(f.faceName, strnlen(f.faceName, sizeof f.faceName)));
        return;
    }
    for (std::int32_t* v : numbers)
        *v = ar.readI32();
    for (std::uint8_t* b : bytes)
        *b = ar.readU8();
    setFaceName(f, ar.readString());
}

// The greatest row length in bytes.
template <class Row>
std::size_t longest(const std::vector<Row>& rows)
{
    std::size_t n = 0;
    for (const Row& r : rows)
        n = std::max(n, r.text.size());
    return n;
}

// The rows into the record: their count and the longest row (terminator
// included), and, where the caller gave buffers, each row's text and
// rectangle. A buffer takes at most longestRow bytes as the caller gave it.
template <class Row>
void toRecord(const std::vector<Row>& rows, QzOvAttributes& r)
{
    const std::uint16_t givenLongest = r.longestRow;
    const std::uint16_t givenCount = r.rowCount;
    std::uint32_t* buffers = r.rows.get();
    std::int32_t* rects = r.rowRects.get();
    for (std::size_t i = 0; i < rows.size() && i < givenCount; ++i) {
        if (buffers) {
            if (char* out = plat::Slot<char>::fromId(buffers[i]).get(); out && givenLongest > 0) {
                const std::size_t n = std::min<std::size_t>(rows[i].text.size(), givenLongest - 1u);
                std::memcpy(out, rows[i].text.data(), n);
                out[n] = 0;
            }
        }
        if (rects) {
            const OvRect& q = rows[i].rect;
            std::int32_t* o = rects + 4 * i;
            o[0] = q.left, o[1] = q.top, o[2] = q.right, o[3] = q.bottom;
        }
    }
    r.rowCount = static_cast<std::uint16_t>(std::min<std::size_t>(rows.size(), std::numeric_limits<std::uint16_t>::max()));
    r.longestRow = static_cast<std::uint16_t>(std::min<std::size_t>(longest(rows) + 1, std::numeric_limits<std::uint16_t>::max()));
}

// The record's rows (rowCount buffers of at most longestRow bytes each,
// and their rectangles) in place of out's. 0, or the error to record
// (out unchanged): 8 when a buffer cannot be read, 27 without memory.
template <class Row>
int fromRecord(const QzOvAttributes& r, std::vector<Row>& out)
{
    const std::uint32_t* buffers = r.rows.get();
    const std::int32_t* rects = r.rowRects.get();
    if (r.rowCount == 0 || !buffers || !rects)
        return kErrBadArgument;
    std::vector<Row> read;
    try {
        read.reserve(r.rowCount);
        for (std::uint16_t i = 0; i < r.rowCount; ++i) {
            const char* text = plat::Slot<char>::fromId(buffers[i]).get();
            if (!text)
                return kErrBadArgument;
            Row row;
            row.text.assign(text, strnlen(text, r.longestRow ? r.longestRow : 1));
            const std::int32_t* q = rects + 4 * i;
            row.rect = OvRect{q[0], q[1], q[2], q[3]};
            read.push_back(std::move(row));
        }
    } catch (const std::bad_alloc&) {
        return kErrUserDataAlloc;
    }
    out = std::move(read);
    return 0;
}

// A kind with rows in the archive, after the base's data: its rows, the
// edit's rows, insert mode, caret, angle and font.
template <class Kind, std::int32_t Kind::*Caret>
void archiveWithRows(OvArchive& ar, Kind& k)
{
    if (!isOvVersion(ovApp().writeVersion()))
        throwArchive(kArchiveBadClass);
    archive(ar, k.m_oText);
    archive(ar, k.undoRows);
    if (ar.isStoring()) {
        ar.writeI32(k.insertMode);
        ar.writeI32(k.*Caret);
        ar.writeI32(k.caretRow);
        ar.writeU16(k.orientation);
    } else {
        k.insertMode = ar.readI32();
        k.*Caret = ar.readI32();
        k.caretRow = ar.readI32();
        k.orientation = ar.readU16();
    }
    archiveFont(ar, k.fontRecord());
}

} // namespace qzov::ovrows
