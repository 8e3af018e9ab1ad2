// server/repository/holdfast/objhf/requests.cpp — queued requests (VYXQueue
// items) written to and read from their items.
//
// Each request kind maps fields of its stored form (a DataObj with fixed
// places) to item attributes; one table per kind gives the attributes in the
// order a write sets them, and a read takes them back the same way. The
// request time sits at 940 of the stored form, the time from which the
// request is due at 944 and the state word at 948.
//
// The coded text of a request holds up to 8000 characters, VYXTextData fewer:
// a longer text goes into a package kept as the request's stored file, and
// VYXTextData then holds kRequestTextInPackage. A text attribute never takes a
// value longer than it holds: the write fails and nothing is saved.

#include "server/repository/holdfast/objhf/requests.h"

#include "core/objects/records/cfgrecords2.h"
#include "core/util/safestring.h"
#include "platform/queuebell.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <span>
#include <string>

using namespace objhf;

using objhf::fields::number;
using objhf::fields::text;

namespace {

// ---- Fields -----------------------------------------------------------------------------------


constexpr std::size_t kRequestTime = 940;
constexpr std::size_t kDueTime = 944;
constexpr std::size_t kStateWord = 948;
constexpr std::size_t kCodedTextSize = 8001;

// The hold kind number and its two texts.
constexpr std::size_t kHoldKind = 1340;
constexpr std::size_t kHoldText4 = 1208;
constexpr std::size_t kHoldText5 = 1273;
constexpr std::size_t kHoldTextWidth = 65;


enum class Map : unsigned char {
    Bits,         // bits of the state word
    Number,       // a 32-bit number
    NumberText,   // a 32-bit number kept as decimal text
    Text,         // a zero-terminated text of width bytes
    Joined3,      // number, text of 257 and text of 65 at at, at + 4, at + 261
    HoldJoined,   // the hold kind and the hold text that belongs to it
    CodedText,    // the coded text (8001), spilled into a package when long
};

enum Flags : unsigned char {
    kNone = 0,
    kNowIfNotPositive = 1,   // the request time
    kZeroIfNegative = 2,     // the due time of alarm, approval, hold and process requests
    kFatalRead = 4,          // a failed read fails the converter
};

struct Attribute {
    LONG field;
    Map map;
    std::size_t at = 0;
    unsigned shift = 0;
    unsigned width = 0;   // bits, or the text's width in bytes
    LONG readFailure = 0;
    unsigned char flags = kNone;
};

constexpr Attribute status(unsigned shift) { return {number(1), Map::Bits, kStateWord, shift, 4, 5}; }
constexpr Attribute bit(int n, unsigned shift, unsigned width = 1)
{
    return {number(n), Map::Bits, kStateWord, shift, width};
}
constexpr Attribute requestTime() { return {number(4), Map::Number, kRequestTime, 0, 0, 0, kNowIfNotPositive}; }
constexpr Attribute dueTime(unsigned char flags = kNone) { return {number(3), Map::Number, kDueTime, 0, 0, 0, flags}; }
constexpr Attribute textAt(int n, std::size_t at, unsigned width) { return {text(n), Map::Text, at, 0, width}; }
constexpr Attribute numberAt(int n, std::size_t at) { return {number(n), Map::Number, at}; }
constexpr Attribute numberTextAt(int n, std::size_t at) { return {text(n), Map::NumberText, at}; }
constexpr Attribute codedText(std::size_t at) { return {kHfFieldTextData, Map::CodedText, at}; }

// The standard layout's places.
constexpr std::size_t kDocRef = 952, kCoded = 1208, kShort = 9209, kShort2 = 9274, kLong = 9339;

constexpr Attribute kPrint[] = {
    status(9), bit(2, 13), dueTime(), requestTime(), textAt(1, kDocRef, 256), textAt(3, kLong, 256),
    textAt(4, kShort2, 65), textAt(2, kShort, 65), codedText(kCoded),
};
constexpr Attribute kRendition[] = {
    status(0), bit(5, 5), bit(2, 4), dueTime(), requestTime(), textAt(1, kDocRef, 256), textAt(3, kLong, 256),
    textAt(4, kShort2, 65), textAt(2, kShort, 65), codedText(kCoded),
};
constexpr Attribute kStandard[] = {
    status(0), bit(2, 4), dueTime(), requestTime(), textAt(1, kDocRef, 256), textAt(3, kLong, 256),
    textAt(4, kShort2, 65), textAt(2, kShort, 65), codedText(kCoded),
};
constexpr Attribute kTxtFlt[] = {
    status(0), {number(2), Map::Bits, kStateWord, 4, 1, 0, kFatalRead}, dueTime(), requestTime(),
    textAt(1, kDocRef, 256), textAt(3, kLong, 256), textAt(4, kShort2, 65), textAt(2, kShort, 65),
    codedText(kCoded),
};
// The whole state word in VYXNumber2, read after the bit fields it covers.
constexpr Attribute kWip[] = {
    status(0), bit(5, 4), dueTime(), numberAt(2, kStateWord), requestTime(), textAt(1, kDocRef, 256),
    textAt(3, kLong, 256), textAt(4, kShort2, 65), textAt(5, kShort, 65), codedText(kCoded),
};
constexpr Attribute kAlarm[] = {
    status(0), requestTime(), dueTime(kZeroIfNegative), numberAt(5, 1020), numberTextAt(5, 1024),
    numberTextAt(6, 1028), textAt(7, 1032, 65), textAt(3, 9163, 256), textAt(4, 9098, 65), textAt(2, 952, 65),
    codedText(1097),
};
constexpr Attribute kApproval[] = {
    status(0), bit(2, 4), bit(7, 5), bit(8, 6), bit(6, 8, 3), dueTime(kZeroIfNegative), requestTime(),
    numberAt(5, 1216), numberTextAt(1, 952), textAt(2, 956, 257), {text(9), Map::Joined3, 1220},
    textAt(3, 9612, 256), textAt(4, 9547, 65), codedText(1546),
};
constexpr Attribute kProcess[] = {
    status(0), bit(2, 4), bit(7, 5), bit(8, 6), bit(6, 7, 3), dueTime(kZeroIfNegative), requestTime(),
    numberAt(5, 1804), numberTextAt(1, 956), textAt(2, 960, 257), numberTextAt(5, 1220), textAt(6, 1224, 65),
    textAt(7, 1289, 257), textAt(8, 1546, 257), {text(9), Map::Joined3, 1808}, textAt(3, 10200, 256),
    textAt(4, 10135, 65), codedText(2134),
};
constexpr Attribute kHold[] = {
    requestTime(), dueTime(kZeroIfNegative), {text(9), Map::HoldJoined}, textAt(3, 9475, 256),
    textAt(4, 9410, 65), textAt(2, 9345, 65), textAt(1, 952, 256), codedText(1344),
};

// The publish configuration: attribute groups chosen by the record's part
// mask, each with the mask bit that selects it. Its bit word lies at 9272
// of the stored form, its time at 9268 and its number at 9264.
constexpr std::size_t kPublishWord = 9272;
constexpr DWORD kPublishKeyedType = 4;   // bits 0-3 of the bit word: the coded text is kept

struct PublishAttribute {
    DWORD group;
    Attribute attribute;
    bool read = true;   // false: written only
};
constexpr Attribute publishBits(int n, unsigned shift, unsigned width, LONG readFailure = 0)
{
    return {number(n), Map::Bits, kPublishWord, shift, width, readFailure};
}
constexpr PublishAttribute kPublishCfg[] = {
    {0x04, numberAt(3, 9264)},
    {0x08, {number(4), Map::Number, 9268, 0, 0, 0, kNowIfNotPositive}},
    {0x20, textAt(3, 1005, 256)},
    {0x10, textAt(4, 940, 65)},
    {0x02, publishBits(6, 15, 3)},
    {0x01, {kHfFieldObjName, Map::Text, offsetof(DmObjHeader, achName), 0, 65}},
    {0x01, numberTextAt(1, offsetof(DmObjHeader, dwFlags)), false},
    {0x01, publishBits(2, 0, 4)},
    {0x01, publishBits(5, 4, 4)},
    {0x01, publishBits(1, 8, 4, 5)},
    {0x01, publishBits(7, 12, 3)},
    {0x01, codedText(1261)},   // only while the publish type is kPublishKeyedType
};

struct RequestKind {
    LONG objType;
    std::span<const Attribute> attributes;
    const char* readFailure;
    const char* convertFailure;   // of the write; the read's is "Error converting to data object"
    const char* saveFailure;
};

constexpr RequestKind kKinds[] = {
    {24, kPrint, "Error with print request object read", "Error converting to data object",
     "Error saving the object"},
    {26, kRendition, "Error with rendition request object read", "Error converting to data object",
     "Error saving object"},
    {28, kWip, "Error with WIP request object read", "Error converting to data object", "Error saving object"},
    {29, kStandard, "Error with notification request object read", "Error converting to data object",
     "Error saving object"},
    {52, kStandard, "Error with publish request object read", "Error converting to data object",
     "Error saving object"},
    {61, kAlarm, "Error with alarm request object read", "Error converting to data object", "Error saving object"},
    {62, kProcess, "Error with process request object read", "Error converting to data object",
     "Error saving object"},
    {63, kApproval, "Error with approval request object read", "Error converting to data object",
     "Error saving object"},
    {64, kHold, "Error with hold request object read", "Error converting to data object", "Error saving object"},
    {68, kTxtFlt, "Error with text filter request object read", "Error convert to data object",
     "Error saving document"},
};

const RequestKind* kindOf(LONG objType)
{
    for (const RequestKind& kind : kKinds)
        if (kind.objType == objType)
            return &kind;
    return nullptr;
}

// ---- The stored form --------------------------------------------------------------------------

char* placeOf(DataObj* data, std::size_t at) { return reinterpret_cast<char*>(data) + at; }
LONG longAt(const DataObj* data, std::size_t at)
{
    LONG value = 0;
    std::memcpy(&value, reinterpret_cast<const char*>(data) + at, sizeof value);
    return value;
}
void setLongAt(DataObj* data, std::size_t at, LONG value) { std::memcpy(placeOf(data, at), &value, sizeof value); }
std::string textAtPlace(DataObj* data, std::size_t at, std::size_t width)
{
    const char* place = placeOf(data, at);
    return std::string(place, ::strnlen(place, width));
}
void setTextAt(DataObj* data, std::size_t at, std::size_t width, const std::string& value)
{
    vyxutil_utlSafeStrcpy(placeOf(data, at), width, value.c_str());
}
DWORD mask(unsigned width) { return width >= 32 ? ~0u : (1u << width) - 1u; }

// The leading sign and digits of a text; 0 when there are none.
LONG leadingNumber(const std::string& textValue)
{
    return static_cast<LONG>(std::strtol(textValue.c_str(), nullptr, 10));
}
std::string decimal(LONG value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(value));
    return buffer;
}

// ---- Writing ----------------------------------------------------------------------------------

HRESULT failedSet(LONG field, HRESULT hr)
{
    const HfFieldInfo* info = nullptr;
    vyxobjhf_VyxObjGetFieldInfo(&info, field);
    char message[128];
    std::snprintf(message, sizeof message, "Error setting value for property: %s", info ? info->name : "");
    OBJHF_FAIL(message);
    return hr;
}

HRESULT setNumber(LONG field, LONG value, const hf::ItemPtr& item, HfConnection* connection)
{
    const plat::Variant v = plat::Variant::ofI4(value);
    const HRESULT hr = vyxobjhf_VyxObjPropSetValue(field, &v, item, connection);
    return FAILED(hr) ? failedSet(field, hr) : hr;
}

// A text longer than the attribute holds is refused here, before the
// repository sees it.
HRESULT setTextValue(LONG field, const std::string& value, const hf::ItemPtr& item, HfConnection* connection)
{
    const HfFieldInfo* info = nullptr;
    if (SUCCEEDED(vyxobjhf_VyxObjGetFieldInfo(&info, field)) && info->maximum > 0 &&
        value.size() > static_cast<std::size_t>(info->maximum)) {
        char message[128];
        std::snprintf(message, sizeof message, "Text too long for property: %s", info->name);
        OBJHF_FAIL(message);
        return kRequestTextTooLong;
    }
    const plat::Variant v = plat::Variant::ofText(value);
    const HRESULT hr = vyxobjhf_VyxObjPropSetValue(field, &v, item, connection);
    return FAILED(hr) ? failedSet(field, hr) : hr;
}

std::string packageTitleKey(const DataObj* data) { return vyxobjhf_VyxObjPackageTitleKey(data, kHfFlagTextInFile); }

bool holdsPackage(const hf::ItemPtr& item, HfConnection* connection)
{
    char value[64] = {};
    vyxobjhf_VyxObjGetPropStringValue(kHfFieldTextData, value, sizeof value, item, connection);
    return std::strcmp(value, kRequestTextInPackage) == 0;
}

HRESULT writeCodedText(DataObj* data, std::size_t at, bool created, const hf::ItemPtr& item,
                       HfConnection* connection)
{
    const std::string coded = textAtPlace(data, at, kCodedTextSize);
    const bool hadPackage = !created && holdsPackage(item, connection);
    if (coded.size() + 1 >= kTextDataLimit) {
        HRESULT hr = vyxobjhf_TextPackageSave(data->achTypeName, coded.c_str(), packageTitleKey(data), connection);
        if (FAILED(hr)) {
            OBJHF_FAIL("Error saving the text package");
            return hr;
        }
        return setTextValue(kHfFieldTextData, kRequestTextInPackage, item, connection);
    }
    HRESULT hr = setTextValue(kHfFieldTextData, coded, item, connection);
    if (SUCCEEDED(hr) && hadPackage)
        vyxobjhf_VyxResourceDeleteFileByTitleKey(packageTitleKey(data).c_str(), connection);
    return hr;
}

HRESULT writeAttribute(const Attribute& a, DataObj* data, bool created, const hf::ItemPtr& item,
                       HfConnection* connection)
{
    switch (a.map) {
    case Map::Bits:
        return setNumber(a.field, static_cast<LONG>((static_cast<DWORD>(longAt(data, a.at)) >> a.shift) & mask(a.width)),
                         item, connection);
    case Map::Number: {
        LONG value = longAt(data, a.at);
        if ((a.flags & kNowIfNotPositive) && value <= 0) {
            value = static_cast<LONG>(std::time(nullptr));
            setLongAt(data, a.at, value);
        }
        if ((a.flags & kZeroIfNegative) && value < 0)
            value = 0;
        return setNumber(a.field, value, item, connection);
    }
    case Map::NumberText:
        return setTextValue(a.field, decimal(longAt(data, a.at)), item, connection);
    case Map::Text:
        return setTextValue(a.field, textAtPlace(data, a.at, a.width), item, connection);
    case Map::Joined3:
        return setTextValue(a.field,
                            decimal(longAt(data, a.at)) + kJoin + textAtPlace(data, a.at + 4, 257) + kJoin +
                                textAtPlace(data, a.at + 4 + 257, 65),
                            item, connection);
    case Map::HoldJoined: {
        const LONG kind = longAt(data, kHoldKind);
        return setTextValue(a.field,
                            decimal(kind) + kJoin +
                                textAtPlace(data, kind == 4 ? kHoldText4 : kHoldText5, kHoldTextWidth),
                            item, connection);
    }
    case Map::CodedText:
        return writeCodedText(data, a.at, created, item, connection);
    }
    return E_FAIL;
}

// ---- Reading ----------------------------------------------------------------------------------

std::string readText(LONG field, const hf::ItemPtr& item, HfConnection* connection)
{
    char value[kCodedTextSize] = {};
    if (FAILED(vyxobjhf_VyxObjGetPropStringValue(field, value, sizeof value, item, connection)))
        return {};
    return value;
}

// Splits at each 0x04 in turn; missing parts are empty.
std::string part(const std::string& joined, int index)
{
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) {
        const std::size_t next = joined.find(kJoin, start);
        if (next == std::string::npos)
            return {};
        start = next + 1;
    }
    const std::size_t end = joined.find(kJoin, start);
    return joined.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

HRESULT readCodedText(DataObj* data, std::size_t at, const hf::ItemPtr& item, HfConnection* connection)
{
    std::string coded = readText(kHfFieldTextData, item, connection);
    if (coded == kRequestTextInPackage) {
        HRESULT hr = vyxobjhf_TextPackageLoad(&coded, packageTitleKey(data), connection);
        if (FAILED(hr)) {
            OBJHF_FAIL("Error reading the text package");
            return hr;
        }
    }
    setTextAt(data, at, kCodedTextSize, coded);
    return S_OK;
}

HRESULT readAttribute(const Attribute& a, DataObj* data, const hf::ItemPtr& item, HfConnection* connection)
{
    switch (a.map) {
    case Map::Bits: {
        LONG value = 0;
        const HRESULT hr = vyxobjhf_VyxObjGetPropLongValue(a.field, &value, item, connection);
        if (FAILED(hr)) {
            if (a.flags & kFatalRead)
                return hr;
            value = a.readFailure;
        }
        const DWORD m = mask(a.width) << a.shift;
        const DWORD word = static_cast<DWORD>(longAt(data, a.at));
        setLongAt(data, a.at,
                  static_cast<LONG>((word & ~m) | ((static_cast<DWORD>(value) << a.shift) & m)));
        return S_OK;
    }
    case Map::Number: {
        LONG value = 0;
        if (FAILED(vyxobjhf_VyxObjGetPropLongValue(a.field, &value, item, connection)))
            value = a.readFailure;
        setLongAt(data, a.at, value);
        return S_OK;
    }
    case Map::NumberText:
        setLongAt(data, a.at, leadingNumber(readText(a.field, item, connection)));
        return S_OK;
    case Map::Text:
        setTextAt(data, a.at, a.width, readText(a.field, item, connection));
        return S_OK;
    case Map::Joined3: {
        const std::string joined = readText(a.field, item, connection);
        setLongAt(data, a.at, leadingNumber(part(joined, 0)));
        setTextAt(data, a.at + 4, 257, part(joined, 1));
        setTextAt(data, a.at + 4 + 257, 65, part(joined, 2));
        return S_OK;
    }
    case Map::HoldJoined: {
        const std::string joined = readText(a.field, item, connection);
        const LONG kind = leadingNumber(part(joined, 0));
        setLongAt(data, kHoldKind, kind);
        setTextAt(data, kind == 4 ? kHoldText4 : kHoldText5, kHoldTextWidth, part(joined, 1));
        return S_OK;
    }
    case Map::CodedText:
        return readCodedText(data, a.at, item, connection);
    }
    return E_FAIL;
}

// The stored form's type name and key, from the item's VYXObjKey.
void keyFromItem(DataObj* data, const hf::ItemPtr& item, HfConnection* connection)
{
    const std::string itemKey = readText(kHfFieldObjKey, item, connection);
    const std::size_t split = itemKey.find(kKeyedTagEnd);
    if (split == std::string::npos)
        return;
    vyxutil_utlSafeStrcpy(data->achTypeName, sizeof data->achTypeName, itemKey.substr(0, split).c_str());
    vyxutil_utlSafeStrcpy(data->achKey, sizeof data->achKey, itemKey.substr(split + 1).c_str());
}

HRESULT convert(const RequestKind& kind, DmObj* object, const hf::ItemPtr& item, HfConnection* connection)
{
    DataObjPtr data = newDataObj();
    if (!data)
        return E_OUTOFMEMORY;
    keyFromItem(data.get(), item, connection);
    std::memcpy(&data->hdr, &object->hdr, sizeof data->hdr);
    for (const Attribute& a : kind.attributes) {
        const HRESULT hr = readAttribute(a, data.get(), item, connection);
        if (FAILED(hr)) {
            OBJHF_FAIL(a.flags & kFatalRead ? "Error getting process delayed" : "Error reading request text");
            return hr;
        }
    }
    vyxdmobj_ObjectFree(object);
    if (FAILED(vyxdataobj_DmObjFromDataObj(object, data.get(), vyxLibTypeHoldfastMgr))) {
        OBJHF_FAIL("Error converting data object to dm object");
        return E_FAIL;
    }
    if (kind.objType == vyxDmObjTypePrintRequest) {
        auto* print = reinterpret_cast<PrintRequest*>(object);
        char user[sizeof print->achName1] = {};
        vyxobjhf_VyxObjGetPropStringValue(kHfFieldCreateUser, user, sizeof user, item, connection);
        vyxutil_utlSafeStrcpy(print->achName1, sizeof print->achName1, user);
    }
    return S_OK;
}

// A print request's requester is the repository's word, not the record's: a
// read gives the user who created the item, and the group beside him is the
// one that user's login was active in when it created the item (a group the
// repository holds him to be in), never one the writer of the record names.
// A later write (the print service's, as it moves the request on) keeps it.
HRESULT keepRequesterGroup(const RequestKind& kind, DmObj* object, DataObjPtr* data, const hf::ItemPtr& item,
                           bool created, HfConnection* connection)
{
    auto* print = reinterpret_cast<PrintRequest*>(object);
    char group[sizeof print->achName2] = {};
    if (created) {
        const LibSession& session = connection->session;
        vyxutil_utlSafeStrcpy(group, sizeof group,
                              std::string(session.holdfast.achGroup,
                                          strnlen(session.holdfast.achGroup, sizeof session.holdfast.achGroup))
                                  .c_str());
    } else {
        auto stored = std::make_unique<PrintRequest>();
        DmObj* storedObject = reinterpret_cast<DmObj*>(stored.get());
        vyxdmobj_ObjectInitialize(storedObject, vyxLibTypeHoldfastMgr, vyxDmObjTypePrintRequest, nullptr);
        std::memcpy(&storedObject->hdr, &object->hdr, sizeof object->hdr);
        const HRESULT hr = convert(kind, storedObject, item, connection);
        if (SUCCEEDED(hr))
            vyxutil_utlSafeStrcpy(group, sizeof group, stored->achName2);
        vyxdmobj_ObjectFree(storedObject);
        if (FAILED(hr))
            return hr;
    }
    if (std::strncmp(group, print->achName2, sizeof group) == 0)
        return S_OK;
    std::memcpy(print->achName2, group, sizeof group);
    DataObjPtr rebuilt = newDataObj();
    if (!rebuilt || FAILED(vyxdataobj_DataObjFromDmObj(rebuilt.get(), object, vyxLibTypeHoldfastMgr))) {
        OBJHF_FAIL(kind.convertFailure);
        return E_FAIL;
    }
    *data = std::move(rebuilt);
    return S_OK;
}

// How a lookup takes the item: to read it, to write it (made when missing),
// or to change it only where it is stored.
enum class Lookup { Read, Write, StoredOnly };

Lookup writeLookup(const ObjectCmd* command)
{
    return command && (filesOf(command)->dwFlags & kObjectCmdStoredOnly) ? Lookup::StoredOnly : Lookup::Write;
}

// The stored form of the record and its item. A write of a request stored
// no more (deleted by another session since it was read) fails with the
// repository's "no such item" under Lookup::StoredOnly.
HRESULT find(DataObjPtr* data, hf::ItemPtr* item, bool* created, DmObj* object, Lookup lookup,
             const char* convertFailure, const HfObjectInfo* row, HfConnection* connection)
{
    const bool write = lookup != Lookup::Read;
    // A new request gets its request id before its key is stored: the key of
    // a named request built before the id is set would lack it, so the next
    // write or read would not find the item, and two requests of one name
    // would share one.
    if (write && !object->hdr.achShortId[0]) {
        char key[kDataObjNameSize] = {};
        vyxdataobj_DataObjBuildKeyFromDmObj(key, object, 0, object->hdr.objType, kDataObjKeyLetter,
                                            vyxDataObjKeyFull);
    }
    *data = newDataObj();
    if (!*data || FAILED(vyxdataobj_DataObjFromDmObj(data->get(), object, vyxLibTypeHoldfastMgr))) {
        OBJHF_FAIL(convertFailure);
        return E_FAIL;
    }
    const HRESULT hr = vyxobjhf_VyxObjGet(item, created, (*data)->achTypeName, (*data)->achKey,
                                          lookup == Lookup::Write, write, row, connection);
    if (FAILED(hr) || !*item) {
        OBJHF_LOOKUP_FAIL("Error getting object");
        if (lookup == Lookup::StoredOnly && nothingStored())
            return kItemNotStored;
        return FAILED(hr) ? hr : E_FAIL;
    }
    return S_OK;
}

// Whether a request as stored waits for its service: its state (the 4 bits
// of the state word its kind keeps it in) is one of the waiting ones.
bool waitsToBeTaken(const RequestKind& kind, DataObj* data)
{
    constexpr DWORD kFirstWaiting = 4, kLastWaiting = 6;
    for (const Attribute& a : kind.attributes)
        if (a.map == Map::Bits && a.field == number(1) && a.width == 4) {
            const DWORD state = (static_cast<DWORD>(longAt(data, a.at)) >> a.shift) & mask(a.width);
            return state >= kFirstWaiting && state <= kLastWaiting;
        }
    return false;
}

// Tells the sessions that serve the request's queue on this machine to look
// now (the write is committed by then), rather than at their next look. Only
// a new request rings: one set waiting again (by a plug-in that wants it
// later, by an errored pass) waits for the look its service's run gives it,
// so that no request goes round and round the queue as fast as it can.
void ringQueueOf(const RequestKind& kind, HfConnection* connection)
{
    const char* store = connection->session.holdfast.achLibrarySystem;
    const std::string name(store, strnlen(store, sizeof connection->session.holdfast.achLibrarySystem));
    if (!name.empty())
        plat::ringQueueBell(plat::queueBellName(name, kind.objType));
}

HRESULT requestRead(const RequestKind& kind, DmObj* object, const HfObjectInfo* row, HfConnection* connection)
{
    DataObjPtr data;
    hf::ItemPtr item;
    HRESULT hr = find(&data, &item, nullptr, object,
                      Lookup::Read, kind.objType == vyxDmObjTypeTxtFltRequest ? "Error converting to data object from dm object"
                                                                       : "Error converting to data object",
                      row, connection);
    if (FAILED(hr))
        return hr;
    hr = convert(kind, object, item, connection);
    if (FAILED(hr))
        OBJHF_FAIL(kind.readFailure);
    return hr;
}

HRESULT requestWrite(const RequestKind& kind, const ObjectCmd* command, DmObj* object, const HfObjectInfo* row,
                     HfConnection* connection)
{
    DataObjPtr data;
    hf::ItemPtr item;
    bool created = false;
    HRESULT hr = find(&data, &item, &created, object, writeLookup(command), kind.convertFailure, row, connection);
    if (FAILED(hr))
        return hr;
    if (kind.objType == vyxDmObjTypePrintRequest) {
        hr = keepRequesterGroup(kind, object, &data, item, created, connection);
        if (FAILED(hr))
            return hr;
    }
    for (const Attribute& a : kind.attributes) {
        hr = writeAttribute(a, data.get(), created, item, connection);
        if (FAILED(hr))
            return hr;
    }
    hr = vyxobjhf_VyxObjSave(item, created, connection);
    if (FAILED(hr))
        OBJHF_FAIL(kind.saveFailure);
    else if (created && waitsToBeTaken(kind, data.get()))
        ringQueueOf(kind, connection);
    return hr;
}

// ---- The publish configuration ----------------------------------------------------------------

DWORD partMask(const DmObj* object)
{
    LONG mask = 0;
    std::memcpy(&mask, reinterpret_cast<const char*>(object) + kPublishPartMaskOffset, sizeof mask);
    return static_cast<DWORD>(mask);
}

bool keyedType(const DataObj* data) { return (static_cast<DWORD>(longAt(data, kPublishWord)) & 0xFu) == kPublishKeyedType; }

HRESULT publishConvert(DmObj* object, const hf::ItemPtr& item, HfConnection* connection)
{
    DataObjPtr data = newDataObj();
    if (!data)
        return E_OUTOFMEMORY;
    keyFromItem(data.get(), item, connection);
    std::memcpy(&data->hdr, &object->hdr, sizeof data->hdr);
    const DWORD mask = partMask(object);
    for (const PublishAttribute& p : kPublishCfg) {
        if (!(mask & p.group) || !p.read)
            continue;
        if (p.attribute.map == Map::CodedText && !keyedType(data.get()))
            continue;
        const HRESULT hr = readAttribute(p.attribute, data.get(), item, connection);
        if (FAILED(hr))
            return hr;
    }
    if (FAILED(vyxdataobj_DmObjFromDataObj(object, data.get(), vyxLibTypeHoldfastMgr))) {
        OBJHF_FAIL("Error converting data object to dm object");
        return E_FAIL;
    }
    return S_OK;
}

HRESULT publishRead(ObjectCmd* command, DmObj* object, const HfObjectInfo* row, HfConnection* connection)
{
    DataObjPtr data;
    hf::ItemPtr item;
    HRESULT hr = find(&data, &item, nullptr, object, Lookup::Read, "Error converting to data object", row, connection);
    if (FAILED(hr))
        return hr;
    hr = publishConvert(object, item, connection);
    if (FAILED(hr)) {
        OBJHF_FAIL("Error with publish cfg object read");
        return hr;
    }
    if ((partMask(object) & 0x01) && (object->hdr.dwFlags & kHfFlagAssociatedFile) && asksForFiles(command) &&
        filesOf(command)->achFolder[0]) {
        hr = vyxobjhf_VyxObjFileGet(object, filesOf(command)->achFolder, data.get(), connection);
        if (FAILED(hr)) {
            object->hdr.dwFlags &= ~kHfFlagAssociatedFile;
            std::memset(object->hdr.achFilePath, 0, sizeof object->hdr.achFilePath);
        }
    }
    return hr;
}

HRESULT publishWrite(ObjectCmd* command, DmObj* object, const HfObjectInfo* row, HfConnection* connection)
{
    DataObjPtr data;
    hf::ItemPtr item;
    bool created = false;
    HRESULT hr = find(&data, &item, &created, object, writeLookup(command), "Error converting to data object", row,
                      connection);
    if (FAILED(hr))
        return hr;
    const DWORD mask = partMask(object);
    for (const PublishAttribute& p : kPublishCfg) {
        if (!(mask & p.group))
            continue;
        if (p.attribute.map == Map::CodedText && !keyedType(data.get()))
            continue;
        hr = writeAttribute(p.attribute, data.get(), created, item, connection);
        if (FAILED(hr))
            return hr;
    }
    return vyxobjhf_VyxObjSaveWithFile(command, object, data.get(), (mask & 0x01) != 0, item, created, row,
                                       connection);
}

template <class Body>
HRESULT operation(HfConnection* connection, const char* name, DmObj* object, Body body)
{
    Operation op(connection, name);
    if (!object)
        return op.finish(E_INVALIDARG);
    return op.finish(OBJHF_GUARDED(connection, body));
}

}  // namespace

bool vyxobjhf_IsRequestKind(LONG objType) { return kindOf(objType) != nullptr; }

HRESULT vyxobjhf_RequestObjRead(ObjectCmd*, DmObj* object, const HfObjectInfo* row, HfConnection* connection)
{
    const RequestKind* kind = object && row ? kindOf(row->objType) : nullptr;
    if (!kind)
        return E_INVALIDARG;
    return requestRead(*kind, object, row, connection);
}

HRESULT vyxobjhf_RequestObjWrite(ObjectCmd* command, DmObj* object, const HfObjectInfo* row, HfConnection* connection)
{
    const RequestKind* kind = object && row ? kindOf(row->objType) : nullptr;
    if (!kind)
        return E_INVALIDARG;
    return requestWrite(*kind, command, object, row, connection);
}

HRESULT vyxobjhf_RequestObjReadFromVyxObj(DmObj* object, const hf::ItemPtr& item, HfConnection* connection)
{
    const RequestKind* kind = object ? kindOf(object->hdr.objType) : nullptr;
    if (!kind || !item)
        return E_INVALIDARG;
    return convert(*kind, object, item, connection);
}

// The named entry points of each kind: read, write and converter, each one
// operation of the layer.
#define OBJHF_REQUEST_KIND(Name, kindNumber)                                                                      \
    HRESULT vyxobjhf_##Name##ObjRead(ObjectCmd* command, DmObj* object, const HfObjectInfo* row,               \
                                     HfConnection* connection)                                                 \
    {                                                                                                          \
        return operation(connection, "vyxobjhf_" #Name "ObjRead", object, [&] {                                \
            return vyxobjhf_RequestObjRead(command, object, row, connection);                                  \
        });                                                                                                    \
    }                                                                                                          \
    HRESULT vyxobjhf_##Name##ObjWrite(ObjectCmd* command, DmObj* object, const HfObjectInfo* row,              \
                                      HfConnection* connection)                                                \
    {                                                                                                          \
        return operation(connection, "vyxobjhf_" #Name "ObjWrite", object, [&] {                               \
            return vyxobjhf_RequestObjWrite(command, object, row, connection);                                 \
        });                                                                                                    \
    }                                                                                                          \
    HRESULT vyxobjhf_##Name##ObjReadFromVyxObj(DmObj* object, const hf::ItemPtr& item, HfConnection* connection) \
    {                                                                                                          \
        if (object && object->hdr.objType != (kindNumber))                                                        \
            return E_INVALIDARG;                                                                               \
        return OBJHF_GUARDED(connection, [&] { return vyxobjhf_RequestObjReadFromVyxObj(object, item, connection); }); \
    }

OBJHF_REQUEST_KIND(PrintRequest, 24)
OBJHF_REQUEST_KIND(RendRequest, 26)
OBJHF_REQUEST_KIND(WipRequest, 28)
OBJHF_REQUEST_KIND(NotificationRequest, 29)
OBJHF_REQUEST_KIND(PublishRequest, 52)
OBJHF_REQUEST_KIND(AlarmRequest, 61)
OBJHF_REQUEST_KIND(ProcessRequest, 62)
OBJHF_REQUEST_KIND(ApprovalRequest, 63)
OBJHF_REQUEST_KIND(HoldRequest, 64)
OBJHF_REQUEST_KIND(TxtFltRequest, 68)

#undef OBJHF_REQUEST_KIND

HRESULT vyxobjhf_PublishCfgObjRead(ObjectCmd* command, DmObj* object, const HfObjectInfo* row,
                                   HfConnection* connection)
{
    return operation(connection, "vyxobjhf_PublishCfgObjRead", object,
                     [&] { return row ? publishRead(command, object, row, connection) : E_INVALIDARG; });
}

HRESULT vyxobjhf_PublishCfgObjWrite(ObjectCmd* command, DmObj* object, const HfObjectInfo* row,
                                    HfConnection* connection)
{
    return operation(connection, "vyxobjhf_PublishCfgObjWrite", object,
                     [&] { return row ? publishWrite(command, object, row, connection) : E_INVALIDARG; });
}

HRESULT vyxobjhf_PublishCfgObjReadFromVyxObj(DmObj* object, const hf::ItemPtr& item, HfConnection* connection)
{
    if (!object || !item || object->hdr.objType != vyxDmObjTypePublishCfg)
        return E_INVALIDARG;
    return OBJHF_GUARDED(connection, [&] { return publishConvert(object, item, connection); });
}
