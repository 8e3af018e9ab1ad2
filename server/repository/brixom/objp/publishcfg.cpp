// server/repository/brixom/objp/publishcfg.cpp — publish settings (kind 51):
// one custom object whose parts are chosen by the record's part mask, the
// coded text of a keyed publish source whole or in chunks 1, 2, ...
//
// The part mask (bits 0 to 5) selects what a read or a write touches: 0x01
// name, flags, time stamp, the state word's low groups and the coded text;
// 0x02 the state word's bits 15 to 17; 0x04 the number; 0x08 the time;
// 0x10 the short text; 0x20 the long text.

#include "server/repository/brixom/objp/objpinternal.h"

#include "core/util/safestring.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

using namespace objp;

namespace {

// The stored form's fixed places of kind 51.
struct PublishData {
    BYTE head[940];
    char achShortText[65];
    char achLongText[256];
    char achText[8001];   // the coded text, at most 8000 characters
    BYTE pad[2];
    LONG lNumber;
    LONG lTime;
    DWORD dwState;
};
static_assert(offsetof(PublishData, achLongText) == 1005);
static_assert(offsetof(PublishData, achText) == 1261);
static_assert(offsetof(PublishData, lNumber) == 9264);
static_assert(offsetof(PublishData, lTime) == 9268);
static_assert(offsetof(PublishData, dwState) == 9272);
static_assert(sizeof(PublishData) <= kDataObjSize);

constexpr std::size_t kPublishPartMask = 2540;   // LONG in the record
constexpr DWORD kPublishKeyedSource = 4;         // state word bits 0-3: the coded text is kept
constexpr std::size_t kPublishWholeTextLimit = 2049;
constexpr const char* kPublishMore = "brxCustObjInteger10";

// State word groups stored under part 0x01: property, shift, width.
struct PublishBits {
    const char* property;
    unsigned shift;
    unsigned width;
};
constexpr PublishBits kPublishNameBits[] = {
    {"brxCustObjString5", 0, 4}, {"brxCustObjString6", 4, 4}, {"brxCustObjString1", 8, 4},
    {"brxCustObjString2", 12, 3}};
constexpr PublishBits kPublishStateBits = {"brxCustObjString7", 15, 3};

DWORD publishMask(const DmObj* object)
{
    LONG mask = 0;
    std::memcpy(&mask, reinterpret_cast<const char*>(object) + kPublishPartMask, sizeof mask);
    return static_cast<DWORD>(mask);
}

DWORD publishBitsOf(DWORD word, const PublishBits& b) { return (word >> b.shift) & ((1u << b.width) - 1u); }
void publishBitsSet(DWORD* word, const PublishBits& b, DWORD value)
{
    const DWORD field = ((1u << b.width) - 1u) << b.shift;
    *word = (*word & ~field) | ((value << b.shift) & field);
}

HRESULT publishSetNumber(const char* name, long value, brx::IBrxProperties* props)
{
    return vyxobjp_PropertySetText(name, std::to_string(value).c_str(), props);
}

long publishGetNumber(const char* name, brx::IBrxProperties* props)
{
    char text[24] = {};
    return SUCCEEDED(vyxobjp_PropertyGetText(text, sizeof text, name, props)) ? std::atol(text) : 0;
}

bool publishKeyed(const PublishData& d) { return (d.dwState & 0xFu) == kPublishKeyedSource; }

// The coded text: whole in brxCustObjText1 when it is short and the short
// text is set, else in chunks 1, 2, ... with the main object marked. Chunks
// that a shorter text no longer needs go, and so does the mark, so that a
// reader never joins old text.
HRESULT publishWriteText(const DataObj& data, const PublishData& d, brx::IBrxProperties* props, LONG kind,
                         ObjpContext* context)
{
    std::string text(d.achText, ::strnlen(d.achText, sizeof d.achText));
    if (d.achShortText[0] && text.size() <= kPublishWholeTextLimit) {
        HRESULT hr = vyxobjp_PropertySetText("brxCustObjText1", text.c_str(), props);
        if (SUCCEEDED(hr))
            hr = vyxobjp_PropertyClear(kPublishMore, props);
        if (SUCCEEDED(hr))
            vyxobjp_CfgObjChunksDeleteFrom(data, 1, kind, context);
        return hr;
    }
    long chunk = 1;
    while (!text.empty()) {
        std::string rest;
        const HRESULT hr = vyxobjp_CfgObjChunkWrite(data, text, chunk, &rest, context);
        if (FAILED(hr))
            return hr;
        text = std::move(rest);
        ++chunk;
    }
    vyxobjp_CfgObjChunksDeleteFrom(data, chunk, kind, context);
    return publishSetNumber(kPublishMore, 1, props);
}

HRESULT publishReadText(const DataObj& data, PublishData* d, brx::IBrxProperties* props, ObjpContext* context)
{
    if (publishGetNumber(kPublishMore, props) != 1)
        return vyxobjp_PropertyGetText(d->achText, sizeof d->achText, "brxCustObjText1", props);
    std::string text;
    for (long chunk = 1;; ++chunk) {
        bool more = false;
        if (FAILED(vyxobjp_CfgObjChunkRead(data, chunk, &text, &more, context)) || !more)
            break;
    }
    vyxutil_utlSafeStrcpy(d->achText, sizeof d->achText, text.c_str());
    return S_OK;
}

}  // namespace

HRESULT objp::vyxobjp_PublishCfgObjWrite(ObjectCmd* request, DmObj* object, ObjpContext* context)
{
    Operation op(context, "vyxobjp_PublishCfgObjWrite");
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        object->hdr.lStoreTime = static_cast<LONG>(std::time(nullptr));
        DataObjPtr data;
        HRESULT hr = dataFromObject(&data, object);
        if (FAILED(hr))
            return hr;
        auto* d = reinterpret_cast<PublishData*>(data.get());
        const DWORD mask = publishMask(object);
        plat::ComRef<brx::IBrxCustomObject> custom;
        plat::ComRef<brx::IBrxProperties> props;
        hr = vyxobjp_CustomObjectOpen(&custom.p, &props.p, context->library, data->achTypeName, data->achKey, true);
        if (FAILED(hr))
            return hr;
        if (mask & 0x04)
            hr = publishSetNumber("brxCustObjString10", d->lNumber, props.p);
        if (SUCCEEDED(hr) && (mask & 0x08))
            hr = publishSetNumber("brxCustObjString4", d->lTime < 1 ? static_cast<long>(std::time(nullptr)) : d->lTime,
                                  props.p);
        if (SUCCEEDED(hr) && (mask & 0x20))
            hr = vyxobjp_PropertySetText("brxCustObjLongString3", d->achLongText, props.p);
        if (SUCCEEDED(hr) && (mask & 0x10))
            hr = vyxobjp_PropertySetText("brxCustObjLongString4", d->achShortText, props.p);
        if (SUCCEEDED(hr) && (mask & 0x02))
            hr = publishSetNumber(kPublishStateBits.property, publishBitsOf(d->dwState, kPublishStateBits), props.p);
        if (SUCCEEDED(hr) && (mask & 0x01)) {
            const std::string name = std::string(data->hdr.achName, ::strnlen(data->hdr.achName, sizeof data->hdr.achName)) +
                                     kNameJoin +
                                     std::string(data->hdr.achName2, ::strnlen(data->hdr.achName2, sizeof data->hdr.achName2));
            hr = vyxobjp_PropertySetText("brxCustObjLongString1", name.c_str(), props.p);
            if (SUCCEEDED(hr))
                hr = publishSetNumber("brxCustObjString3", static_cast<long>(data->hdr.dwFlags), props.p);
            if (SUCCEEDED(hr))
                hr = publishSetNumber("brxCustObjString8", data->hdr.lStoreTime, props.p);
            for (const PublishBits& b : kPublishNameBits)
                if (SUCCEEDED(hr))
                    hr = publishSetNumber(b.property, publishBitsOf(d->dwState, b), props.p);
            if (SUCCEEDED(hr) && publishKeyed(*d))
                hr = publishWriteText(*data, *d, props.p, object->hdr.objType, context);
        }
        if (FAILED(hr))
            return hr;
        if (objectFileTravels(request, object)) {
            hr = vyxobjp_VyxCustomObjectAddFile(object->hdr.achFilePath, data.get(), context);
            if (FAILED(hr))
                return hr;
        }
        return vyxobjp_CustomObjectSetDefaultAccess(custom.p, context->library);
    }));
}

HRESULT objp::vyxobjp_PublishCfgObjRead(ObjectCmd* request, DmObj* object, ObjpContext* context)
{
    Operation op(context, "vyxobjp_PublishCfgObjRead");
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        DataObjPtr data;
        HRESULT hr = dataFromObject(&data, object);
        if (FAILED(hr))
            return hr;
        plat::ComRef<brx::IBrxCustomObject> custom;
        plat::ComRef<brx::IBrxProperties> props;
        hr = vyxobjp_CustomObjectOpen(&custom.p, &props.p, context->library, data->achTypeName, data->achKey, false);
        if (FAILED(hr))
            return hr;
        auto* d = reinterpret_cast<PublishData*>(data.get());
        std::memset(d->achShortText, 0, sizeof d->achShortText);
        std::memset(d->achLongText, 0, sizeof d->achLongText);
        std::memset(d->achText, 0, sizeof d->achText);
        d->lNumber = d->lTime = 0;
        d->dwState = 0;
        const DWORD mask = publishMask(object);
        if (mask & 0x04)
            d->lNumber = publishGetNumber("brxCustObjString10", props.p);
        if (mask & 0x08)
            d->lTime = publishGetNumber("brxCustObjString4", props.p);
        if (mask & 0x20)
            vyxobjp_PropertyGetText(d->achLongText, sizeof d->achLongText, "brxCustObjLongString3", props.p);
        if (mask & 0x10)
            vyxobjp_PropertyGetText(d->achShortText, sizeof d->achShortText, "brxCustObjLongString4", props.p);
        if (mask & 0x02)
            publishBitsSet(&d->dwState, kPublishStateBits,
                           static_cast<DWORD>(publishGetNumber(kPublishStateBits.property, props.p)));
        if (mask & 0x01) {
            for (const PublishBits& b : kPublishNameBits)
                publishBitsSet(&d->dwState, b, static_cast<DWORD>(publishGetNumber(b.property, props.p)));
            if (publishKeyed(*d))
                publishReadText(*data, d, props.p, context);
        }
        hr = vyxobjp_RefillUnderCallersHeader(object, data.get());
        std::memcpy(reinterpret_cast<char*>(object) + kPublishPartMask, &mask, sizeof mask);
        if (FAILED(hr))
            return hr;
        return vyxobjp_ObjectFileFetch(request, object, data.get(), context);
    }));
}
