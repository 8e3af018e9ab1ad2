// server/repository/brixom/objp/requests.cpp — queued requests, each one
// custom object of class "VYXCO" whose numbered properties carry the
// request's state, times and searchable texts.
//
// A request's stored form keeps its fields in fixed places: the creation
// time at 940, the due time at 944 and the state word at 948, the rest by
// kind. One table per kind names the properties in the order a write sets
// them; a read takes them back in the same order, so that a property holding
// the whole state word is read after the bit fields it covers. Numbers are
// kept as decimal text. Unlike configuration objects a request is never cut
// into chunks: its tagged text fits brxCustObjText1 whole.

#include "server/repository/brixom/objp/objpinternal.h"

#include "core/objects/session/docid.h"
#include "core/util/safestring.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <span>
#include <string>

namespace objp {

namespace {

constexpr std::size_t kRqCreated = 940;
constexpr std::size_t kRqDue = 944;
constexpr std::size_t kRqState = 948;
constexpr std::size_t kRqTaggedSize = 8001;
constexpr std::size_t kRqReadBufferSize = 10001;

// The hold request's owner: its type and the two name slots, one for owner
// type 4 and one for the other type.
constexpr std::size_t kRqOwnerType = 1340;
constexpr std::size_t kRqOwnerName4 = 1208;
constexpr std::size_t kRqOwnerNameOther = 1273;
constexpr std::size_t kRqOwnerNameSize = 65;
constexpr LONG kRqOwnerTypeNamed = 4;

enum class RqMap : unsigned char {
    Bits,     // bits of the state word
    Number,   // a 32-bit number
    Text,     // a text of width bytes
    Triple,   // number at, text of 257 at at + 4, text of 65 at at + 261, joined by 0x04
    Owner,    // the hold request's owner type and the name that belongs to it
};

enum RqFlags : unsigned char {
    kRqNone = 0,
    kRqNowBelowOne = 1,     // the creation time: now when it is below 1
    kRqZeroNegative = 2,    // the due time of alarm, process, approval and hold requests
    kRqWriteOnly = 4,
    kRqNotReadBack = 8,     // written, and its read leaves the slot as it is
};

struct RqProperty {
    const char* name;
    RqMap map;
    std::size_t at;
    unsigned shift = 0;
    unsigned width = 0;       // bits, or the text's width in bytes
    LONG readDefault = 0;     // a number that cannot be read
    unsigned char flags = kRqNone;
};

constexpr RqProperty rqStatus(unsigned shift) { return {"brxCustObjString1", RqMap::Bits, kRqState, shift, 4, 5}; }
constexpr RqProperty rqBits(const char* name, unsigned shift, unsigned width = 1, unsigned char flags = kRqNone)
{
    return {name, RqMap::Bits, kRqState, shift, width, 0, flags};
}
constexpr RqProperty rqCreated() { return {"brxCustObjString4", RqMap::Number, kRqCreated, 0, 0, 0, kRqNowBelowOne}; }
constexpr RqProperty rqDue(unsigned char flags = kRqNone)
{
    return {"brxCustObjString3", RqMap::Number, kRqDue, 0, 0, 0, flags};
}
constexpr RqProperty rqNumber(const char* name, std::size_t at) { return {name, RqMap::Number, at}; }
constexpr RqProperty rqText(const char* name, std::size_t at, unsigned width) { return {name, RqMap::Text, at, 0, width}; }

// The standard layout: document text, tagged text, texts A, B and C.
constexpr std::size_t kDocText = 952, kTagged = 1208, kTextA = 9209, kTextB = 9274, kTextC = 9339;

#define RQ_STANDARD_TAIL                                                                                    \
    rqCreated(), rqText("brxCustObjLongString1", kDocText, 256), rqText("brxCustObjLongString3", kTextC, 256), \
        rqText("brxCustObjLongString4", kTextB, 65), rqText("brxCustObjLongString2", kTextA, 65),              \
        rqText("brxCustObjText1", kTagged, kRqTaggedSize)

constexpr RqProperty kRqStandard[] = {rqStatus(0), rqBits("brxCustObjString2", 4), rqDue(), RQ_STANDARD_TAIL};
constexpr RqProperty kRqPrint[] = {rqStatus(9), rqBits("brxCustObjString2", 13), rqDue(), RQ_STANDARD_TAIL};
constexpr RqProperty kRqWip[] = {
    rqStatus(0),
    rqBits("brxCustObjString2", 4, 1, kRqNotReadBack),
    rqBits("brxCustObjInteger1", 5, 3, kRqWriteOnly),
    rqDue(),
    rqNumber("brxCustObjInteger2", kRqState),   // the whole state word
    RQ_STANDARD_TAIL,
};
#undef RQ_STANDARD_TAIL

constexpr RqProperty kRqAlarm[] = {
    rqStatus(0),
    rqCreated(),
    rqDue(kRqZeroNegative),
    rqNumber("brxCustObjString5", 1020),
    rqNumber("brxCustObjInteger1", 1024),
    rqNumber("brxCustObjInteger2", 1028),
    rqText("brxCustObjString6", 1032, 65),
    rqText("brxCustObjLongString3", 9163, 256),
    rqText("brxCustObjLongString4", 9098, 65),
    rqText("brxCustObjLongString2", 952, 65),
    rqText("brxCustObjText1", 1097, kRqTaggedSize),
};

constexpr RqProperty kRqProcess[] = {
    rqStatus(0),
    rqBits("brxCustObjInteger2", 4),
    rqBits("brxCustObjInteger3", 5),
    rqBits("brxCustObjInteger4", 6),
    rqBits("brxCustObjInteger6", 7, 3),
    rqCreated(),
    rqDue(kRqZeroNegative),
    rqNumber("brxCustObjString5", 1804),
    rqNumber("brxCustObjString6", 956),
    rqText("brxCustObjString7", 960, 257),
    rqNumber("brxCustObjString8", 1220),
    rqText("brxCustObjString9", 1224, 65),
    rqText("brxCustObjLongString1", 1289, 257),
    rqText("brxCustObjLongString2", 1546, 257),
    {"brxCustObjLongString5", RqMap::Triple, 1808},
    rqText("brxCustObjLongString3", 10200, 256),
    rqText("brxCustObjLongString4", 10135, 65),
    rqText("brxCustObjText1", 2134, kRqTaggedSize),
};

constexpr RqProperty kRqApproval[] = {
    rqStatus(0),
    rqBits("brxCustObjInteger2", 4),
    rqBits("brxCustObjInteger3", 5),
    rqBits("brxCustObjInteger4", 6),
    rqBits("brxCustObjInteger6", 8, 3),
    rqCreated(),
    rqDue(kRqZeroNegative),
    rqNumber("brxCustObjString5", 1216),
    rqNumber("brxCustObjString6", 952),
    rqText("brxCustObjString7", 956, 257),
    {"brxCustObjLongString5", RqMap::Triple, 1220},
    rqText("brxCustObjLongString3", 9612, 256),
    rqText("brxCustObjLongString4", 9547, 65),
    rqText("brxCustObjText1", 1546, kRqTaggedSize),
};

constexpr RqProperty kRqHold[] = {
    rqCreated(),
    rqDue(kRqZeroNegative),
    rqText("brxCustObjLongString1", kDocText, 256),
    {"brxCustObjString6", RqMap::Owner, kRqOwnerType},
    rqText("brxCustObjLongString3", 9475, 256),
    rqText("brxCustObjLongString4", 9410, 65),
    rqText("brxCustObjLongString2", 9345, 65),
    rqText("brxCustObjText1", 1344, kRqTaggedSize),
};

struct RqKind {
    LONG kind;
    const char* readName;
    const char* writeName;
    std::span<const RqProperty> properties;
};

constexpr RqKind kRqKinds[] = {
    {24, "vyxobjp_PrintRequestObjRead", "vyxobjp_PrintRequestObjWrite", kRqPrint},
    {26, "vyxobjp_RendRequestObjRead", "vyxobjp_RendRequestObjWrite", kRqStandard},
    {28, "vyxobjp_WipRequestObjRead", "vyxobjp_WipRequestObjWrite", kRqWip},
    {29, "vyxobjp_NotificationRequestObjRead", "vyxobjp_NotificationRequestObjWrite", kRqStandard},
    {52, "vyxobjp_PublishRequestObjRead", "vyxobjp_PublishRequestObjWrite", kRqStandard},
    {61, "vyxobjp_AlarmRequestObjRead", "vyxobjp_AlarmRequestObjWrite", kRqAlarm},
    {62, "vyxobjp_ProcessRequestObjRead", "vyxobjp_ProcessRequestObjWrite", kRqProcess},
    {63, "vyxobjp_ApprovalRequestObjRead", "vyxobjp_ApprovalRequestObjWrite", kRqApproval},
    {64, "vyxobjp_HoldRequestObjRead", "vyxobjp_HoldRequestObjWrite", kRqHold},
    {68, "vyxobjp_TxtFltRequestObjRead", "vyxobjp_TxtFltRequestObjWrite", kRqStandard},
};

const RqKind* rqKindOf(LONG kind)
{
    for (const RqKind& k : kRqKinds)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

// ---- The stored form's places --------------------------------------------------------------

char* rqPlace(DataObj* data, std::size_t at) { return reinterpret_cast<char*>(data) + at; }
LONG rqLong(DataObj* data, std::size_t at)
{
    LONG value = 0;
    std::memcpy(&value, rqPlace(data, at), sizeof value);
    return value;
}
void rqSetLong(DataObj* data, std::size_t at, LONG value) { std::memcpy(rqPlace(data, at), &value, sizeof value); }
std::string rqTextAt(DataObj* data, std::size_t at, std::size_t width)
{
    return std::string(rqPlace(data, at), ::strnlen(rqPlace(data, at), width));
}
void rqSetText(DataObj* data, std::size_t at, std::size_t width, const std::string& value)
{
    vyxutil_utlSafeStrcpy(rqPlace(data, at), width, value.c_str());
}
DWORD rqMask(unsigned width) { return width >= 32 ? ~0u : (1u << width) - 1u; }
std::string rqDecimal(LONG value)
{
    char text[16] = {};
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
    return text;
}

// The part of a 0x04-joined text at index; missing parts are empty.
std::string rqPart(const std::string& joined, int index)
{
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) {
        const std::size_t next = joined.find(kFieldEnd, start);
        if (next == std::string::npos)
            return {};
        start = next + 1;
    }
    const std::size_t end = joined.find(kFieldEnd, start);
    return joined.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// ---- Writing and reading one property --------------------------------------------------------

HRESULT rqWrite(const RqProperty& p, DataObj* data, brx::IBrxProperties* props)
{
    std::string value;
    switch (p.map) {
    case RqMap::Bits:
        value = rqDecimal(static_cast<LONG>((static_cast<DWORD>(rqLong(data, p.at)) >> p.shift) & rqMask(p.width)));
        break;
    case RqMap::Number: {
        LONG number = rqLong(data, p.at);
        if ((p.flags & kRqNowBelowOne) && number < 1) {
            number = static_cast<LONG>(std::time(nullptr));
            rqSetLong(data, p.at, number);
        }
        if ((p.flags & kRqZeroNegative) && number < 0)
            number = 0;
        value = rqDecimal(number);
        break;
    }
    case RqMap::Text: value = rqTextAt(data, p.at, p.width); break;
    case RqMap::Triple:
        value = rqDecimal(rqLong(data, p.at)) + kFieldEnd + rqTextAt(data, p.at + 4, 257) + kFieldEnd +
                rqTextAt(data, p.at + 4 + 257, 65);
        break;
    case RqMap::Owner: {
        const LONG type = rqLong(data, kRqOwnerType);
        value = rqDecimal(type) + kFieldEnd +
                rqTextAt(data, type == kRqOwnerTypeNamed ? kRqOwnerName4 : kRqOwnerNameOther, kRqOwnerNameSize);
        break;
    }
    }
    return vyxobjp_PropertySetText(p.name, value.c_str(), props);
}

// A number property's value; false when it has none or it is not a number.
bool rqReadNumber(LONG* number, const char* name, brx::IBrxProperties* props)
{
    char text[64] = {};
    if (FAILED(vyxobjp_PropertyGetText(text, sizeof text, name, props)) || !text[0])
        return false;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text)
        return false;
    *number = static_cast<LONG>(value);
    return true;
}

std::string rqReadText(const char* name, brx::IBrxProperties* props)
{
    std::string buffer(kRqReadBufferSize, '\0');
    if (FAILED(vyxobjp_PropertyGetText(buffer.data(), buffer.size(), name, props)))
        return {};
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

void rqRead(const RqProperty& p, DataObj* data, brx::IBrxProperties* props)
{
    if (p.flags & (kRqWriteOnly | kRqNotReadBack))
        return;
    switch (p.map) {
    case RqMap::Bits: {
        LONG value = p.readDefault;
        rqReadNumber(&value, p.name, props);
        const DWORD mask = rqMask(p.width) << p.shift;
        const DWORD word = static_cast<DWORD>(rqLong(data, p.at));
        rqSetLong(data, p.at, static_cast<LONG>((word & ~mask) | ((static_cast<DWORD>(value) << p.shift) & mask)));
        return;
    }
    case RqMap::Number: {
        LONG value = p.readDefault;
        rqReadNumber(&value, p.name, props);
        rqSetLong(data, p.at, value);
        return;
    }
    case RqMap::Text: rqSetText(data, p.at, p.width, rqReadText(p.name, props)); return;
    case RqMap::Triple: {
        const std::string joined = rqReadText(p.name, props);
        rqSetLong(data, p.at, static_cast<LONG>(std::strtol(rqPart(joined, 0).c_str(), nullptr, 10)));
        rqSetText(data, p.at + 4, 257, rqPart(joined, 1));
        rqSetText(data, p.at + 4 + 257, 65, rqPart(joined, 2));
        return;
    }
    case RqMap::Owner: {
        const std::string joined = rqReadText(p.name, props);
        LONG type = 0;
        char name[kRqOwnerNameSize] = {};
        if (!joined.empty() && SUCCEEDED(vyxdmobj_OwnerFromString(&type, name, sizeof name, joined.c_str()))) {
            rqSetLong(data, kRqOwnerType, type);
            rqSetText(data, type == kRqOwnerTypeNamed ? kRqOwnerName4 : kRqOwnerNameOther, kRqOwnerNameSize, name);
        }
        return;
    }
    }
}

void rqClearSlots(DataObj* data)
{
    constexpr std::size_t kArea = offsetof(DataObj, pchText);
    std::memset(rqPlace(data, kArea), 0, sizeof(DataObj) - kArea);
}

}  // namespace

HRESULT vyxobjp_RequestObjWrite(ObjectCmd* request, DmObj* object, ObjpContext* context)
{
    // A change of a stored request only (a modify): one that another session
    // deleted since it was read fails with the library's own "no such
    // object" and is not made again.
    const ObjpRequestFiles* flags = request ? requestFiles(request) : nullptr;
    const bool storedOnly = flags && (flags->dwFlags & kObjectCmdStoredOnly);
    const RqKind* kind = object ? rqKindOf(object->hdr.objType) : nullptr;
    Operation op(context, kind ? kind->writeName : "vyxobjp_RequestObjWrite");
    if (!kind)
        return op.finish(E_FAIL);
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        // A new request gets its short id stamped before its key is stored,
        // so that the key it is read and deleted by is the one written.
        if (!object->hdr.achShortId[0]) {
            char key[kDataObjNameSize] = {};
            vyxdataobj_DataObjBuildKeyFromDmObj(key, object, 0, object->hdr.objType, kDataObjKeyLetter,
                                                vyxDataObjKeyFull);
        }
        DataObjPtr data;
        HRESULT hr = dataFromObject(&data, object);
        if (FAILED(hr))
            return hr;
        plat::ComRef<brx::IBrxCustomObject> custom;
        plat::ComRef<brx::IBrxProperties> props;
        hr = vyxobjp_CustomObjectOpen(&custom.p, &props.p, context->library, data->achTypeName, data->achKey,
                                      !storedOnly);
        if (FAILED(hr))
            return hr;
        for (const RqProperty& p : kind->properties) {
            hr = rqWrite(p, data.get(), props.p);
            if (FAILED(hr))
                return hr;
        }
        return vyxobjp_CustomObjectSetDefaultAccess(custom.p, context->library);
    }));
}

HRESULT vyxobjp_RequestObjRead(ObjectCmd* /*request*/, DmObj* object, ObjpContext* context)
{
    const RqKind* kind = object ? rqKindOf(object->hdr.objType) : nullptr;
    Operation op(context, kind ? kind->readName : "vyxobjp_RequestObjRead");
    if (!kind)
        return op.finish(E_FAIL);
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        DataObjPtr data;
        HRESULT hr = dataFromObject(&data, object);
        if (FAILED(hr))
            return hr;
        rqClearSlots(data.get());
        plat::ComRef<brx::IBrxCustomObject> custom;
        plat::ComRef<brx::IBrxProperties> props;
        hr = vyxobjp_CustomObjectOpen(&custom.p, &props.p, context->library, data->achTypeName, data->achKey, false);
        if (FAILED(hr))
            return hr;
        for (const RqProperty& p : kind->properties)
            rqRead(p, data.get(), props.p);
        return vyxobjp_RefillUnderCallersHeader(object, data.get());
    }));
}

HRESULT vyxobjp_RequestObjDelete(ObjectCmd* /*request*/, DmObj* object, ObjpContext* context, bool /*everyChunk*/)
{
    Operation op(context, "vyxobjp_CfgObjDelete");
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        DataObjPtr data;
        HRESULT hr = dataFromObject(&data, object);
        if (FAILED(hr))
            return hr;
        return vyxobjp_CustomObjectDelete(data->achKey, object->hdr.objType, false, context);
    }));
}

}  // namespace objp
