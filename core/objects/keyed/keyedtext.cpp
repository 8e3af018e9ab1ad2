// core/objects/keyed/keyedtext.cpp — writing and reading keyed text; the header,
// common configuration and document-id blocks.

#include "core/objects/keyed/keyedtext.h"

#include "core/util/vyxutil.h"
#include "platform/tracelog.h"

#include <algorithm>
#include <cstdio>

namespace {

QanTraceLog& keyedTrace()
{
    static QanTraceLog* log = new QanTraceLog("QanObj");   // kept for the life of the process
    return *log;
}

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isWhiteSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isWhiteSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

bool isTrailByte(unsigned char c) { return (c & 0xC0) == 0x80; }

std::size_t claimedLength(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 1;
}

// Start of the last whole character of a text of length n > 0: a complete
// UTF-8 sequence at the end counts as one character, any other byte alone.
std::size_t lastCharStart(const char* text, std::size_t n)
{
    std::size_t start = n - 1;
    std::size_t trail = 0;
    while (trail < 3 && start > 0 && isTrailByte(static_cast<unsigned char>(text[start]))) {
        --start;
        ++trail;
    }
    if (trail > 0 && claimedLength(static_cast<unsigned char>(text[start])) == trail + 1)
        return start;
    return n - 1;
}

bool isControlChar(char c) { return c >= kKeyedFieldEnd && c <= kKeyedElementEnd; }

void traceRefused(LONG tag)
{
    plat::tracef(keyedTrace(), plat::kTraceError,
                 "keyed text: the value of tag %ld holds a control byte (0x04 to 0x07) and is not written",
                 static_cast<long>(tag));
}

std::string decimalText(DWORD value) { return std::to_string(value); }

} // namespace

bool dataObjHasControlChar(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), isControlChar);
}

// ---- Single fields ----------------------------------------------------------

HRESULT dataObjFieldAppend(char* text, std::size_t size, LONG tag, std::string_view value)
{
    if (!text || tag <= 0 || size == 0)
        return E_FAIL;
    const std::size_t length = ::strnlen(text, size);
    if (length >= size)
        return E_FAIL;   // no terminator within the buffer
    if (value.find(kKeyedFieldEnd) != std::string_view::npos || value.find(kKeyedTagEnd) != std::string_view::npos)
        return kDataObjControlCharRefused;

    // A text that does not end with a field end gets one in place of its last
    // character.
    std::size_t base = length;
    bool endLastChar = false;
    if (length > 0) {
        const std::size_t last = lastCharStart(text, length);
        if (!(last == length - 1 && text[last] == kKeyedFieldEnd)) {
            base = last + 1;
            endLastChar = true;
        }
    }
    const std::string digits = std::to_string(tag);
    const std::size_t valueLength = value.empty() ? 1 : value.size();
    const std::size_t total = base + digits.size() + 1 + valueLength + 1;
    if (total + 1 > size)
        return E_FAIL;   // text and terminator must stay within the buffer

    if (endLastChar)
        text[base - 1] = kKeyedFieldEnd;
    char* out = text + base;
    std::memcpy(out, digits.data(), digits.size());
    out += digits.size();
    *out++ = kKeyedTagEnd;
    if (value.empty()) {
        *out++ = ' ';
    } else {
        std::memcpy(out, value.data(), value.size());
        out += value.size();
    }
    *out++ = kKeyedFieldEnd;
    *out = '\0';
    return S_OK;
}

HRESULT dataObjFieldAppendUnsigned(char* text, std::size_t size, LONG tag, DWORD value)
{
    return dataObjFieldAppend(text, size, tag, decimalText(value));
}

HRESULT dataObjFieldAppendReal(char* text, std::size_t size, LONG tag, double value)
{
    char number[512];
    std::snprintf(number, sizeof number, "%f", value);
    return dataObjFieldAppend(text, size, tag, number);
}

std::size_t dataObjFieldRead(LONG* tag, char* value, std::size_t valueSize, std::string_view text, std::size_t pos)
{
    constexpr std::size_t none = std::string_view::npos;
    if (tag)
        *tag = 0;
    if (value && valueSize > 0)
        value[0] = '\0';
    text = text.substr(0, text.find('\0'));
    if (pos >= text.size())
        return none;

    const std::size_t separator = text.find(kKeyedTagEnd, pos);
    if (separator == none || separator == pos)
        return none;
    const LONG number = dataObjDecimalSigned(text.substr(pos, separator - pos));
    if (number <= 0)
        return none;
    if (tag)
        *tag = number;
    if (separator + 1 >= text.size())
        return none;

    const std::size_t valueStart = separator + 1;
    const std::size_t end = text.find(kKeyedFieldEnd, valueStart);
    const std::size_t valueEnd = end == none ? text.size() : end;
    if (value && valueSize > 0) {
        const std::string_view whole = text.substr(valueStart, valueEnd - valueStart);
        const std::string_view kept = trimmed(whole.substr(0, valueSize - 1));
        std::memcpy(value, kept.data(), kept.size());
        value[kept.size()] = '\0';
    }
    return end == none ? none : end + 1;
}

DWORD dataObjDecimal(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isWhiteSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    DWORD value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<DWORD>(text[i] - '0');
    return negative ? 0u - value : value;
}

// ---- Writing ------------------------------------------------------------------

void KeyedTextWriter::append(LONG tag, std::string_view value)
{
    if (!text_)
        return;
    const HRESULT hr = dataObjFieldAppend(text_, size_, tag, value);
    if (hr == kDataObjControlCharRefused) {
        traceRefused(tag);
        refuse(hr);
    }
    // A field that does not fit is dropped; the next one may still fit.
}

void KeyedTextWriter::text(LONG tag, std::string_view value)
{
    if (dataObjHasControlChar(value)) {
        traceRefused(tag);
        refuse(kDataObjControlCharRefused);
        return;
    }
    append(tag, value);
}

void KeyedTextWriter::lines(LONG tag, std::string_view value)
{
    if (dataObjHasControlChar(value)) {
        traceRefused(tag);
        refuse(kDataObjControlCharRefused);
        return;
    }
    append(tag, dataObjLinesToKeyed(value));
}

void KeyedTextWriter::number(LONG tag, DWORD value) { append(tag, decimalText(value)); }

void KeyedTextWriter::real(LONG tag, double value)
{
    char number[512];
    std::snprintf(number, sizeof number, "%f", value);
    append(tag, number);
}

void KeyedTextWriter::entry(LONG tag, std::string_view value) { append(tag, value); }

std::string dataObjLinesToKeyed(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            out += c;
            continue;
        }
        out += kKeyedEntryStart;
        // CR LF and LF CR are one break.
        if (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != c)
            ++i;
    }
    return out;
}

namespace {

// Bytes of the text buffer that may be used: the size recorded at 944 when it
// is set, never more than the block holds.
std::size_t textBufferSize(const DataObj* data, const char* buffer)
{
    const std::size_t held = vyxutil_utlMemSize(buffer);
    if (data->lTextSize > 0)
        return std::min(held, static_cast<std::size_t>(data->lTextSize));
    return held;
}

} // namespace

KeyedTextWriter dataObjTextWriter(DataObj* data)
{
    char* buffer = data ? data->pchText.get() : nullptr;
    if (!buffer)
        return KeyedTextWriter(nullptr, 0);
    return KeyedTextWriter(buffer, textBufferSize(data, buffer));
}

HRESULT dataObjTextAlloc(DataObj* data, LONG size)
{
    if (!data || size <= 0)
        return E_FAIL;
    if (data->pchText.get())
        return S_OK;
    const HRESULT hr = vyxutil_utlMemAlloc(&data->pchText, 1, 1, static_cast<DWORD>(size));
    if (SUCCEEDED(hr))
        data->lTextSize = size;
    return hr;
}

// ---- Reading --------------------------------------------------------------------

std::string_view dataObjText(const DataObj* data)
{
    const char* buffer = data ? data->pchText.get() : nullptr;
    if (!buffer)
        return {};
    const std::size_t size = textBufferSize(data, buffer);
    return std::string_view(buffer, ::strnlen(buffer, size));
}

KeyedTextReader::KeyedTextReader(std::string_view text, std::size_t valueSize)
    : text_(text.substr(0, text.find('\0'))), value_(std::max<std::size_t>(valueSize, 1), '\0')
{
}

bool KeyedTextReader::next(LONG* tag)
{
    LONG found = 0;
    if (done_) {
        value_[0] = '\0';
    } else {
        const std::size_t after = dataObjFieldRead(&found, value_.data(), value_.size(), text_, pos_);
        if (after == std::string_view::npos)
            done_ = true;   // the field read in this last step still counts
        else
            pos_ = after;
    }
    if (tag)
        *tag = found;
    return found > 0;
}

// ---- Storing read values -------------------------------------------------------------

void dataObjStoreText(char* field, std::size_t size, std::string_view value)
{
    if (!field || size == 0)
        return;
    const std::size_t n = std::min(value.size(), size - 1);
    if (n)   // an empty view may have no data at all
        std::memcpy(field, value.data(), n);
    field[n] = '\0';
}

void dataObjStoreLines(char* field, std::size_t size, std::string_view value)
{
    if (!field || size == 0)
        return;
    std::size_t n = 0;
    for (char c : value) {
        if (c == kKeyedEntryStart) {
            if (n + 2 > size - 1)
                break;
            field[n++] = '\r';
            field[n++] = '\n';
        } else {
            if (n + 1 > size - 1)
                break;
            field[n++] = c;
        }
    }
    field[n] = '\0';
}

// ---- Shared blocks ----------------------------------------------------------------------

namespace {

enum HeaderTag : LONG {
    kTagName = 1,
    kTagShortId = 2,
    kTagName2 = 9,
    kTagFlagStored = 10,
    kTagFlagHasFile = 11,
    kTagFlagFileKind = 12,
    kTagFlagBit4 = 13,
    kTagStoreTime = 14,
};

enum CommonTag : LONG {
    kTagReplicatedFrom = 20,
    kTagReplicatedTime = 21,
};

enum DocIdTag : LONG {
    kTagDocIdLibType = 30,
    kTagDocIdDisplay2 = 31,
    kTagDocIdDisplay3 = 32,
    kTagBrixomItemId = 41,
    kTagBrixomVersionId = 42,
    kTagVelcorDocId = 45,
    kTagVelcorVersion = 46,
    kTagVelcorDraft = 47,
    kTagHoldfastItemId = 50,
    kTagHoldfastVersion = 51,
};

} // namespace

void dataObjHeaderFieldsAppend(KeyedTextWriter& out, const DmObjHeader& hdr)
{
    out.text(kTagName, hdr.achName);
    out.text(kTagShortId, hdr.achShortId);
    out.text(kTagName2, hdr.achName2);
    out.bits(kTagFlagStored, hdr.dwFlags, 0);
    out.bits(kTagFlagHasFile, hdr.dwFlags, 2);
    out.bits(kTagFlagFileKind, hdr.dwFlags, 3);
    out.bits(kTagFlagBit4, hdr.dwFlags, 4);
    out.number(kTagStoreTime, hdr.lStoreTime);
}

HRESULT dataObjHeaderFieldSet(DmObjHeader& hdr, LONG tag, std::string_view value)
{
    switch (tag) {
    case kTagName: dataObjStoreText(hdr.achName, value); break;
    case kTagShortId: dataObjStoreText(hdr.achShortId, value); break;
    case kTagName2: dataObjStoreText(hdr.achName2, value); break;
    case kTagFlagStored: dataObjStoreBits(hdr.dwFlags, 0, 1, value); break;
    case kTagFlagHasFile: dataObjStoreBits(hdr.dwFlags, 2, 1, value); break;
    case kTagFlagFileKind: dataObjStoreBits(hdr.dwFlags, 3, 1, value); break;
    case kTagFlagBit4: dataObjStoreBits(hdr.dwFlags, 4, 1, value); break;
    case kTagStoreTime: dataObjStoreNumber(hdr.lStoreTime, value); break;
    default: return E_FAIL;
    }
    return S_OK;
}

void dataObjCommonFieldsAppend(KeyedTextWriter& out, const DmObjCfgBlock& cfg)
{
    out.text(kTagReplicatedFrom, cfg.achReplicatedFrom);
    out.number(kTagReplicatedTime, cfg.lReplicatedTime);
}

void dataObjBlocksAppend(KeyedTextWriter& out, const DmObj* obj)
{
    dataObjHeaderFieldsAppend(out, obj->hdr);
    dataObjCommonFieldsAppend(out, dataObjCfgBlockOf(obj));
}

KeyedTextWriter dataObjBlocksWriter(DataObj* data, const DmObj* obj)
{
    KeyedTextWriter out = dataObjTextWriter(data);
    dataObjBlocksAppend(out, obj);
    return out;
}

HRESULT dataObjCommonFieldSet(DmObjCfgBlock& cfg, LONG tag, std::string_view value)
{
    switch (tag) {
    case kTagReplicatedFrom: dataObjStoreText(cfg.achReplicatedFrom, value); break;
    case kTagReplicatedTime: dataObjStoreNumber(cfg.lReplicatedTime, value); break;
    default: return E_FAIL;
    }
    return S_OK;
}

void dataObjDocIdFieldsAppend(KeyedTextWriter& out, const DocId& id, LONG libType)
{
    out.number(kTagDocIdLibType, libType);
    out.text(kTagDocIdDisplay2, id.achDisplay2);
    out.text(kTagDocIdDisplay3, id.achDisplay3);
    switch (libType) {
    case vyxLibTypeBrixomDS:
        out.text(kTagBrixomItemId, id.id.brixom.achItemId);
        out.text(kTagBrixomVersionId, id.id.brixom.achVersionId);
        break;
    case vyxLibTypeVelcorDoc:
        out.text(kTagVelcorDocId, id.id.velcor.achDocId);
        out.text(kTagVelcorVersion, id.id.velcor.achVersion);
        out.text(kTagVelcorDraft, id.id.velcor.achDraft);
        break;
    case vyxLibTypeHoldfastMgr:
        out.text(kTagHoldfastItemId, id.id.holdfast.achItemId);
        out.text(kTagHoldfastVersion, id.id.holdfast.achVersion);
        break;
    default:
        break;
    }
}

HRESULT dataObjDocIdFieldSet(DocId& id, LONG tag, std::string_view value)
{
    switch (tag) {
    case kTagDocIdLibType: dataObjStoreNumber(id.lLibType, value); break;
    case kTagDocIdDisplay2: dataObjStoreText(id.achDisplay2, value); break;
    case kTagDocIdDisplay3: dataObjStoreText(id.achDisplay3, value); break;
    case kTagBrixomItemId: dataObjStoreText(id.id.brixom.achItemId, value); break;
    case kTagBrixomVersionId: dataObjStoreText(id.id.brixom.achVersionId, value); break;
    case kTagVelcorDocId: dataObjStoreText(id.id.velcor.achDocId, value); break;
    case kTagVelcorVersion: dataObjStoreText(id.id.velcor.achVersion, value); break;
    case kTagVelcorDraft: dataObjStoreText(id.id.velcor.achDraft, value); break;
    case kTagHoldfastItemId: dataObjStoreText(id.id.holdfast.achItemId, value); break;
    case kTagHoldfastVersion: dataObjStoreText(id.id.holdfast.achVersion, value); break;
    default: return E_FAIL;
    }
    return S_OK;
}

void dataObjDocIdFieldsRead(DocId& id, std::string_view text)
{
    constexpr std::size_t kDocIdValueSize = 255;
    KeyedTextReader reader(text, kDocIdValueSize);
    LONG tag = 0;
    while (reader.next(&tag))
        if (FAILED(dataObjDocIdFieldSet(id, tag, reader.valueView())))
            break;
}
