// core/objects/keyed/keyedtext.h — the toolkit of the kind codecs: writing and
// reading keyed text, the field blocks many kinds share, and the helpers for
// numbers, bit fields and multi-line texts. Internal to QanObj.
//
// Grammar. A keyed text is a run of fields "tag 0x05 value 0x04"; the tag is
// a positive decimal number. There is no escaping, so a value must not hold
// 0x04 or 0x05; entries inside a value use 0x06 (entry start) and 0x07 (end
// of each element), see entryforms.h. An empty value is written as one blank;
// readers trim white space, so an empty or blank value reads back empty.
//
// A formatter writes through a KeyedTextWriter and returns its result():
// texts taken from a record that hold a control byte (0x04 to 0x07) are
// refused, the field is left out and the conversion fails with
// kDataObjControlCharRefused. A field that does not fit the text buffer is
// dropped and the writer goes on with the next, as stored texts always did.
//
// A parser walks the fields with dataObjParseFields (or a KeyedTextReader)
// and stores values with the dataObjStore… helpers, which cut texts to their
// field and keep other bits of a flag word as they were.
#pragma once

#include "core/objects/keyed/dataobj.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

// ---- Texts of records ----------------------------------------------------------

// The text of a char array up to its first NUL, never past the array.
template <std::size_t N>
std::string_view dataObjFieldText(const char (&field)[N])
{
    return std::string_view(field, ::strnlen(field, N));
}

// True when the text holds one of the bytes 0x04 to 0x07.
bool dataObjHasControlChar(std::string_view text);

// ---- Single fields ----------------------------------------------------------------
// text is a buffer of size bytes (terminator included) holding a terminated
// keyed text: a text kind passes its buffer size (10001), a fixed-field kind
// the size of its char array (10001, 8001 or 256 for the texts of 10000,
// 8000 and 255 characters). The appenders keep text and terminator within size, refuse a
// tag of 0 or less, and leave the text unchanged when they fail (E_FAIL; a
// value holding 0x04 or 0x05: kDataObjControlCharRefused). When the text does
// not end with 0x04, its last character becomes 0x04 before the new field.

HRESULT dataObjFieldAppend(char* text, std::size_t size, LONG tag, std::string_view value);
// The value as unsigned decimal ("%lu" of a 32-bit number).
HRESULT dataObjFieldAppendUnsigned(char* text, std::size_t size, LONG tag, DWORD value);
// The value with "%f" (six decimals).
HRESULT dataObjFieldAppendReal(char* text, std::size_t size, LONG tag, double value);

// Reads the field that starts at pos of text (a bounded view; a NUL ends it).
// The tag is 0 and the value empty unless a field was found; the value is cut
// to valueSize - 1 bytes, then trimmed of white space. Returns the position
// after the field's 0x04, or std::string_view::npos when reading must stop:
// no 0x05, a tag that is not above 0, nothing after the 0x05 (tag set, value
// empty), or no final 0x04 (the field itself is read).
std::size_t dataObjFieldRead(LONG* tag, char* value, std::size_t valueSize, std::string_view text,
                             std::size_t pos = 0);

// The decimal reader of stored numbers: leading white space, an optional
// sign, digits up to the first other character, 32-bit wrap-around. Every
// 32-bit pattern written as unsigned decimal reads back unchanged.
DWORD dataObjDecimal(std::string_view text);
inline LONG dataObjDecimalSigned(std::string_view text) { return static_cast<LONG>(dataObjDecimal(text)); }

// ---- Bit fields -------------------------------------------------------------------------

constexpr DWORD dataObjBitMask(unsigned width) { return width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u); }
// Bits shift .. shift + width - 1 of word, shifted down.
constexpr DWORD dataObjBits(DWORD word, unsigned shift, unsigned width)
{
    return (word >> shift) & dataObjBitMask(width);
}
// Stores value masked into those bits; the other bits stay.
constexpr void dataObjSetBits(DWORD& word, unsigned shift, unsigned width, DWORD value)
{
    const DWORD mask = dataObjBitMask(width) << shift;
    word = (word & ~mask) | ((value << shift) & mask);
}

// ---- Writing -------------------------------------------------------------------------------

class KeyedTextWriter {
public:
    // size: the buffer's size in bytes, terminator included. A null buffer
    // writes nothing.
    KeyedTextWriter(char* text, std::size_t size) : text_(text), size_(size) {}
    // The inline text of a fixed-field kind: the whole char array is the
    // buffer (a char[8001] holds at most 8000 characters).
    template <std::size_t N>
    explicit KeyedTextWriter(char (&text)[N]) : text_(text), size_(N)
    {
    }

    // A text of a record; refused when it holds a control byte.
    void text(LONG tag, std::string_view value);
    template <std::size_t N>
    void text(LONG tag, const char (&field)[N])
    {
        text(tag, dataObjFieldText(field));
    }
    // A text whose line breaks (CR, LF, CR LF, LF CR) are written as 0x06; the
    // record is not changed.
    void lines(LONG tag, std::string_view value);
    template <std::size_t N>
    void lines(LONG tag, const char (&field)[N])
    {
        lines(tag, dataObjFieldText(field));
    }
    // A 32-bit number as unsigned decimal.
    void number(LONG tag, DWORD value);
    void number(LONG tag, LONG value) { number(tag, static_cast<DWORD>(value)); }
    // Bits of a word, shifted down ("0"/"1" for one bit).
    void bits(LONG tag, DWORD word, unsigned shift, unsigned width = 1)
    {
        number(tag, dataObjBits(word, shift, width));
    }
    void real(LONG tag, double value);
    // A value made by an entry form: it may hold 0x06 and 0x07 (the form has
    // checked its element texts), never 0x04 or 0x05.
    void entry(LONG tag, std::string_view value);
    // Records a refusal that the caller found itself (an entry form's).
    void refuse(HRESULT hr)
    {
        if (SUCCEEDED(result_))
            result_ = hr;
    }

    // S_OK, or the first refusal.
    HRESULT result() const { return result_; }
    char* buffer() const { return text_; }
    std::size_t size() const { return size_; }

private:
    void append(LONG tag, std::string_view value);

    char* text_;
    std::size_t size_;
    HRESULT result_ = S_OK;
};

// A text's line breaks as 0x06 (the form written by KeyedTextWriter::lines).
std::string dataObjLinesToKeyed(std::string_view text);

// The writer over the text buffer of a text kind's data object (size from
// offset 944, bounded by the buffer actually held); writes nothing without a
// buffer.
KeyedTextWriter dataObjTextWriter(DataObj* data);

// For kinds that size their text buffer themselves: a zeroed buffer of size
// bytes, its size stored at 944; a buffer the data object already has is kept.
HRESULT dataObjTextAlloc(DataObj* data, LONG size);

// ---- Reading ---------------------------------------------------------------------------------

// The keyed text of a text kind's data object, up to its NUL and never past
// the buffer held; empty without a buffer.
std::string_view dataObjText(const DataObj* data);

// Walks the fields of a keyed text as the parser loop reads them: apply(tag,
// value) for each field read, the last one included (a value of at most
// valueSize - 1 bytes, trimmed).
class KeyedTextReader {
public:
    explicit KeyedTextReader(std::string_view text, std::size_t valueSize = kDataObjValueCapacity);

    // The next field into tag and value(); false when there is none. A field
    // read in the step that ended the text still counts.
    bool next(LONG* tag);
    const char* value() const { return value_.data(); }
    std::string_view valueView() const { return std::string_view(value_.data()); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    bool done_ = false;
    std::string value_;
};

template <class Apply>
void dataObjForEachField(std::string_view text, Apply apply, std::size_t valueSize = kDataObjValueCapacity)
{
    KeyedTextReader reader(text, valueSize);
    LONG tag = 0;
    while (reader.next(&tag))
        apply(tag, reader.valueView());
}

// ---- Storing read values ------------------------------------------------------------------

// Copies the value into the field, cut to the field's size.
void dataObjStoreText(char* field, std::size_t size, std::string_view value);
template <std::size_t N>
void dataObjStoreText(char (&field)[N], std::string_view value)
{
    dataObjStoreText(field, N, value);
}
// The same with every 0x06 turned back into CR LF.
void dataObjStoreLines(char* field, std::size_t size, std::string_view value);
template <std::size_t N>
void dataObjStoreLines(char (&field)[N], std::string_view value)
{
    dataObjStoreLines(field, N, value);
}
inline void dataObjStoreNumber(DWORD& field, std::string_view value) { field = dataObjDecimal(value); }
inline void dataObjStoreNumber(LONG& field, std::string_view value) { field = dataObjDecimalSigned(value); }
inline void dataObjStoreBits(DWORD& word, unsigned shift, unsigned width, std::string_view value)
{
    dataObjSetBits(word, shift, width, dataObjDecimal(value));
}

// ---- Shared blocks ------------------------------------------------------------------------------

// Header block, tags 1, 2, 9, 10 to 13 (flag bits 0, 2, 3, 4) and 14, in
// that order.
void dataObjHeaderFieldsAppend(KeyedTextWriter& out, const DmObjHeader& hdr);
// S_OK when the tag is one of the block's; E_FAIL (nothing stored) otherwise.
HRESULT dataObjHeaderFieldSet(DmObjHeader& hdr, LONG tag, std::string_view value);

// Common configuration block at offset 424, tags 20 and 21.
void dataObjCommonFieldsAppend(KeyedTextWriter& out, const DmObjCfgBlock& cfg);
HRESULT dataObjCommonFieldSet(DmObjCfgBlock& cfg, LONG tag, std::string_view value);

// The common block of a record that has one (every configuration kind with
// keyed text keeps it at offset 424).
inline DmObjCfgBlock& dataObjCfgBlockOf(DmObj* obj) { return *reinterpret_cast<DmObjCfgBlock*>(obj + 1); }
inline const DmObjCfgBlock& dataObjCfgBlockOf(const DmObj* obj)
{
    return *reinterpret_cast<const DmObjCfgBlock*>(obj + 1);
}

// Both blocks, which the keyed text of a configuration kind starts with.
void dataObjBlocksAppend(KeyedTextWriter& out, const DmObj* obj);
// The writer of a text kind with both blocks written.
KeyedTextWriter dataObjBlocksWriter(DataObj* data, const DmObj* obj);

// The record of the kind a DmObj stands for.
template <class Record>
const Record& dataObjRecordOf(const DmObj* obj)
{
    return *reinterpret_cast<const Record*>(obj);
}
template <class Record>
Record& dataObjRecordOf(DmObj* obj)
{
    return *reinterpret_cast<Record*>(obj);
}

// Document-id block, tags 30 to 32 and those of the library type (41, 42 for
// type 2; 45 to 47 for type 1; 50, 51 for type 3). Tag 30 carries libType.
void dataObjDocIdFieldsAppend(KeyedTextWriter& out, const DocId& id, LONG libType);
HRESULT dataObjDocIdFieldSet(DocId& id, LONG tag, std::string_view value);
// Reads the block's fields (values of at most 254 bytes) up to the first
// field that is not one of them.
void dataObjDocIdFieldsRead(DocId& id, std::string_view text);

// The parser loop: each field of the keyed text goes to the header block,
// then the common block, then own(tag, value); tags nobody knows are skipped.
// For the inline text of a fixed-field kind (a request's text at 1208).
template <class Own>
void dataObjParseText(DmObj* obj, std::string_view text, Own own)
{
    dataObjForEachField(text, [&](LONG tag, std::string_view value) {
        if (SUCCEEDED(dataObjHeaderFieldSet(obj->hdr, tag, value)))
            return;
        if (SUCCEEDED(dataObjCommonFieldSet(dataObjCfgBlockOf(obj), tag, value)))
            return;
        own(tag, value);
    });
}

// The same over the text buffer of a text kind's data object.
template <class Own>
void dataObjParseFields(DmObj* obj, const DataObj* data, Own own)
{
    dataObjParseText(obj, dataObjText(data), own);
}

// ---- Keys --------------------------------------------------------------------------------------

// The storage key as vyxdataobj_DataObjBuildKeyFromDmObj builds it, without
// changing the record: a tick field that is still empty is not stamped (the
// key is built as if it held the current tick count), and administration
// nodes are named "Admin" in the key only. For formatters, which run after
// the storage conversion has built the key once, stamping the record.
HRESULT dataObjBuildKey(char* key, const DmObj* obj, LONG number, LONG kind, char letter, LONG mode);
