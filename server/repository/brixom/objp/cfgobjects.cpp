// server/repository/brixom/objp/cfgobjects.cpp — configuration objects as
// chunks of custom objects, the storage table that routes reads, writes and
// deletes by kind, and the object-list entry points.
//
// A text form too long for one custom object goes on in chunks 1, 2, ...,
// each marked in brxCustObjInteger10 when another follows; an empty text
// form still has its chunk 0. A rewrite clears the properties and the mark
// that the new text no longer fills and deletes the chunks behind its last
// one, so that a reader never meets old text.

#include "server/repository/brixom/objp/objpinternal.h"

#include "core/util/safestring.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

using namespace objp;

namespace {

constexpr const char* kMoreProperty = "brxCustObjInteger10";
constexpr std::size_t kPieceBufferSize = 10001;

DmObj* objpSlotAt(utlVyxList* objects, DWORD index)
{
    auto* base = static_cast<BYTE*>(objects->pArray.get());
    return reinterpret_cast<DmObj*>(base + static_cast<std::size_t>(index) * kDmObjLargestSize);
}

std::string objpDecimal(long value)
{
    char text[24] = {};
    std::snprintf(text, sizeof text, "%ld", value);
    return text;
}

// The name as the chunk stores it: name, or name, character 5, second name.
std::string objpStoredName(const DmObjHeader& hdr)
{
    std::string name(hdr.achName, ::strnlen(hdr.achName, sizeof hdr.achName));
    const std::size_t second = ::strnlen(hdr.achName2, sizeof hdr.achName2);
    if (second)
        name += kNameJoin + std::string(hdr.achName2, second);
    return name;
}

}  // namespace

namespace objp {

HRESULT vyxobjp_CfgObjChunkWrite(const DataObj& data, const std::string& text, long chunk, std::string* rest,
                                 ObjpContext* context)
{
    std::string key;
    HRESULT hr = vyxobjp_ChunkKey(&key, data.achKey, chunk);
    if (FAILED(hr))
        return hr;
    ChunkPieces pieces;
    hr = vyxobjp_TextChunkSplit(&pieces, text);
    if (FAILED(hr)) {
        OBJP_FAIL("A field of the object is too long to be stored");
        return hr;
    }
    plat::ComRef<brx::IBrxCustomObject> object;
    plat::ComRef<brx::IBrxProperties> props;
    hr = vyxobjp_CustomObjectOpen(&object.p, &props.p, context->library, data.achTypeName, key.c_str(), true);
    if (FAILED(hr))
        return hr;
    hr = vyxobjp_PropertySetText("brxCustObjLongString1", objpStoredName(data.hdr).c_str(), props.p);
    if (SUCCEEDED(hr))
        hr = vyxobjp_PropertySetText("brxCustObjString3", objpDecimal(static_cast<long>(data.hdr.dwFlags)).c_str(),
                                     props.p);
    if (SUCCEEDED(hr))
        hr = vyxobjp_PropertySetText("brxCustObjString8", objpDecimal(data.hdr.lStoreTime).c_str(), props.p);
    for (int i = 0; i < 4 && SUCCEEDED(hr); ++i)
        hr = pieces.pieces[i].empty() ? vyxobjp_PropertyClear(kChunkProperties[i], props.p)
                                      : vyxobjp_PropertySetText(kChunkProperties[i], pieces.pieces[i].c_str(), props.p);
    if (SUCCEEDED(hr))
        hr = pieces.rest.empty() ? vyxobjp_PropertyClear(kMoreProperty, props.p)
                                 : vyxobjp_PropertySetText(kMoreProperty, "1", props.p);
    if (SUCCEEDED(hr))
        hr = vyxobjp_CustomObjectSetDefaultAccess(object.p, context->library);
    if (SUCCEEDED(hr))
        *rest = std::move(pieces.rest);
    return hr;
}

void vyxobjp_CfgObjChunksDeleteFrom(const DataObj& data, long first, LONG kind, ObjpContext* context)
{
    for (long chunk = first;; ++chunk) {
        std::string key;
        if (FAILED(vyxobjp_ChunkKey(&key, data.achKey, chunk)))
            return;
        if (FAILED(vyxobjp_CustomObjectDelete(key.c_str(), kind, false, context)))
            return;
    }
}

HRESULT vyxobjp_CfgObjChunkRead(const DataObj& data, long chunk, std::string* text, bool* more, ObjpContext* context)
{
    std::string key;
    HRESULT hr = vyxobjp_ChunkKey(&key, data.achKey, chunk);
    if (FAILED(hr))
        return hr;
    plat::ComRef<brx::IBrxCustomObject> object;
    plat::ComRef<brx::IBrxProperties> props;
    hr = vyxobjp_CustomObjectOpen(&object.p, &props.p, context->library, data.achTypeName, key.c_str(), false);
    if (FAILED(hr))
        return hr;
    std::string pieces[4];
    std::vector<char> buffer(kPieceBufferSize);
    for (int i = 0; i < 4; ++i)
        if (SUCCEEDED(vyxobjp_PropertyGetText(buffer.data(), buffer.size(), kChunkProperties[i], props.p)))
            pieces[i] = buffer.data();
    vyxobjp_TextChunkJoin(text, pieces);
    char mark[24] = {};
    *more = SUCCEEDED(vyxobjp_PropertyGetText(mark, sizeof mark, kMoreProperty, props.p)) && std::atol(mark) != 0;
    return S_OK;
}

HRESULT vyxobjp_CfgObjWrite(ObjectCmd* request, DmObj* object, ObjpContext* context)
{
    Operation op(context, "vyxobjp_CfgObjWrite");
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        object->hdr.lStoreTime = static_cast<LONG>(std::time(nullptr));
        DataObjPtr data;
        HRESULT hr = dataFromObject(&data, object);
        if (FAILED(hr))
            return hr;
        if (!data->pchText.get())
            return E_FAIL;
        // Chunk 0 is written even for an empty text: the object exists as
        // long as its chunk 0 does, so an object without fields is kept too.
        std::string text = data->pchText.get();
        long chunk = 0;
        do {
            std::string rest;
            hr = vyxobjp_CfgObjChunkWrite(*data, text, chunk, &rest, context);
            if (FAILED(hr))
                return hr;
            text = std::move(rest);
            ++chunk;
        } while (!text.empty());
        vyxobjp_CfgObjChunksDeleteFrom(*data, chunk, object->hdr.objType, context);
        if (objectFileTravels(request, object))
            return vyxobjp_VyxCustomObjectAddFile(object->hdr.achFilePath, data.get(), context);
        return S_OK;
    }));
}

HRESULT vyxobjp_CfgObjRead(ObjectCmd* request, DmObj* object, ObjpContext* context)
{
    Operation op(context, "vyxobjp_CfgObjRead");
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        char name[sizeof object->hdr.achName];
        std::memcpy(name, object->hdr.achName, sizeof name);
        DataObjPtr data;
        HRESULT hr = dataFromObject(&data, object);
        if (FAILED(hr))
            return hr;
        if (!data->pchText.get() || data->lTextSize <= 0)
            return E_FAIL;
        std::string text;
        for (long chunk = 0;; ++chunk) {
            bool more = false;
            hr = vyxobjp_CfgObjChunkRead(*data, chunk, &text, &more, context);
            if (FAILED(hr)) {
                if (chunk == 0)
                    return hr;
                break;
            }
            if (!more)
                break;
        }
        vyxutil_utlSafeStrcpy(data->pchText.get(), static_cast<std::size_t>(data->lTextSize), text.c_str());
        hr = vyxobjp_RefillUnderCallersHeader(object, data.get());
        if (FAILED(hr))
            return hr;
        hr = vyxobjp_ObjectFileFetch(request, object, data.get(), context);
        std::memcpy(object->hdr.achName, name, sizeof name);
        return hr;
    }));
}

HRESULT vyxobjp_CfgObjDelete(ObjectCmd* /*request*/, DmObj* object, ObjpContext* context, bool everyChunk)
{
    Operation op(context, "vyxobjp_CfgObjDelete");
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        DataObjPtr data;
        HRESULT hr = dataFromObject(&data, object);
        if (FAILED(hr))
            return hr;
        const bool withFile = (object->hdr.dwFlags & kDmObjFlagHasFile) != 0;
        if (everyChunk) {
            std::string first;
            hr = vyxobjp_ChunkKey(&first, data->achKey, 0);
            if (FAILED(hr))
                return hr;
            hr = vyxobjp_CustomObjectDelete(first.c_str(), object->hdr.objType, withFile, context);
            if (SUCCEEDED(hr))
                vyxobjp_CfgObjChunksDeleteFrom(*data, 1, object->hdr.objType, context);
            return hr;
        }
        return vyxobjp_CustomObjectDelete(data->achKey, object->hdr.objType, withFile, context);
    }));
}

HRESULT dataFromObject(DataObjPtr* data, DmObj* object)
{
    *data = newDataObj();
    if (!*data || FAILED(vyxdataobj_DataObjFromDmObj(data->get(), object, vyxLibTypeBrixomDS))) {
        OBJP_FAIL("Error converting to data object");
        return E_FAIL;
    }
    return S_OK;
}

HRESULT vyxobjp_RefillUnderCallersHeader(DmObj* object, DataObj* data)
{
    std::memcpy(&data->hdr, &object->hdr, sizeof data->hdr);
    vyxdmobj_ObjectFree(object);
    if (FAILED(vyxdataobj_DmObjFromDataObj(object, data, vyxLibTypeBrixomDS))) {
        OBJP_FAIL("Error converting data object to dm object");
        return E_FAIL;
    }
    return S_OK;
}

const ObjpStorageRow* storageTable()
{
    static const auto table = [] {
        struct Table {
            ObjpStorageRow rows[kObjpLastKind + 1];
        } t{};
        for (LONG kind = 0; kind <= kObjpLastKind; ++kind)
            t.rows[kind].kind = kind;
        const auto cfg = [&](LONG kind, bool everyChunk) {
            t.rows[kind] = {kind, everyChunk, vyxobjp_CfgObjRead, vyxobjp_CfgObjWrite, vyxobjp_CfgObjDelete};
        };
        for (LONG kind : {1, 5, 6, 25, 27, 53, 60, 67, 70, 71, 72})
            cfg(kind, true);
        for (LONG kind = 8; kind <= 23; ++kind)
            cfg(kind, true);
        for (LONG kind = 30; kind <= 50; ++kind)
            cfg(kind, true);
        for (LONG kind : {65, 66, 69})
            cfg(kind, false);
        t.rows[2] = {2, false, vyxobjp_DocPropDefObjRead, nullptr, nullptr};
        t.rows[3] = {3, false, vyxobjp_CfgLinkObjRead, vyxobjp_CfgLinkObjWrite, vyxobjp_CfgObjDelete};
        t.rows[4] = {4, false, vyxobjp_CpDocLinkObjRead, vyxobjp_CpDocLinkObjWrite, vyxobjp_CpDocLinkObjDelete};
        t.rows[51] = {51, true, vyxobjp_PublishCfgObjRead, vyxobjp_PublishCfgObjWrite, vyxobjp_CfgObjDelete};
        t.rows[56] = {56, false, vyxobjp_LifeCycleObjRead, vyxobjp_LifeCycleObjWrite, vyxobjp_LifeCycleObjDelete};
        for (LONG kind : {24, 26, 28, 29, 52, 61, 62, 63, 64, 68})
            t.rows[kind] = {kind, true, vyxobjp_RequestObjRead, vyxobjp_RequestObjWrite, vyxobjp_RequestObjDelete};
        t.rows[7] = {7, true, vyxobjp_FolderObjRead, vyxobjp_FolderObjWrite, vyxobjp_FolderObjDelete};
        t.rows[57] = {57, false, vyxobjp_FolderLinkObjRead, vyxobjp_FolderLinkObjWrite, vyxobjp_CfgObjDelete};
        t.rows[58] = {58, false, vyxobjp_FolderAccessObjRead, vyxobjp_FolderAccessObjWrite,
                      vyxobjp_FolderAccessObjDelete};
        t.rows[59] = {59, false, vyxobjp_FolderMemberObjRead, vyxobjp_FolderMemberObjWrite,
                      vyxobjp_FolderMemberObjDelete};
        return t;
    }();
    return table.rows;
}

namespace {

HRESULT objpRow(const ObjpStorageRow** row, const DmObj* object)
{
    if (!object)
        return E_INVALIDARG;
    const LONG kind = object->hdr.objType;
    if (kind < kObjpFirstKind || kind > kObjpLastKind)
        return E_INVALIDARG;
    *row = &storageTable()[kind];
    return (*row)->kind == kind ? S_OK : E_FAIL;
}

}  // namespace

HRESULT vyxobjp_ObjectRead(ObjectCmd* request, DmObj* object, ObjpContext* context)
{
    const ObjpStorageRow* row = nullptr;
    const HRESULT hr = objpRow(&row, object);
    return FAILED(hr) ? hr : row->read ? row->read(request, object, context) : E_FAIL;
}

HRESULT vyxobjp_ObjectWrite(ObjectCmd* request, DmObj* object, ObjpContext* context)
{
    const ObjpStorageRow* row = nullptr;
    const HRESULT hr = objpRow(&row, object);
    return FAILED(hr) ? hr : row->write ? row->write(request, object, context) : E_FAIL;
}

HRESULT vyxobjp_ObjectDelete(ObjectCmd* request, DmObj* object, ObjpContext* context)
{
    const ObjpStorageRow* row = nullptr;
    const HRESULT hr = objpRow(&row, object);
    return FAILED(hr) ? hr : row->del ? row->del(request, object, context, row->deleteEveryChunk) : E_FAIL;
}

}  // namespace objp

namespace {

HRESULT objpEachStopping(ObjectCmd* request, utlVyxList* objects, ObjpContext* context,
                         HRESULT (*one)(ObjectCmd*, DmObj*, ObjpContext*))
{
    if (!context)
        return E_INVALIDARG;
    if (!objects || !objects->pArray.get())
        return S_OK;
    for (DWORD i = 0; i < objects->dwNumInList; ++i) {
        const HRESULT hr = one(request, objpSlotAt(objects, i), context);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

}  // namespace

HRESULT vyxobjp_ObjectListRead(ObjectCmd* request, utlVyxList* objects, ObjpContext* context)
{
    Operation op(context, "vyxobjp_ObjectListRead");
    return op.finish(OBJP_GUARDED([&] { return objpEachStopping(request, objects, context, vyxobjp_ObjectRead); }));
}

HRESULT vyxobjp_ObjectListWrite(ObjectCmd* request, utlVyxList* objects, ObjpContext* context)
{
    Operation op(context, "vyxobjp_ObjectListWrite");
    return op.finish(OBJP_GUARDED([&] { return objpEachStopping(request, objects, context, vyxobjp_ObjectWrite); }));
}

HRESULT vyxobjp_ObjectListDelete(ObjectCmd* request, utlVyxList* objects, ObjpContext* context)
{
    Operation op(context, "vyxobjp_ObjectListDelete");
    OBJP_GUARDED([&]() -> HRESULT {
        if (!context || !objects || !objects->pArray.get())
            return S_OK;
        for (DWORD i = 0; i < objects->dwNumInList; ++i)
            vyxobjp_ObjectDelete(request, objpSlotAt(objects, i), context);
        return S_OK;
    });
    return op.finish(S_OK);
}
