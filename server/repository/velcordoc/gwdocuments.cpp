// server/repository/velcordoc/gwdocuments.cpp — the product databases and the
// small document operations every stored object goes through: opening a
// database once per login, finding a document by its key, items, saving.

#include "server/repository/velcordoc/objdinternal.h"

#include "platform/crypto.h"

#include <cstdio>

namespace objd {
namespace {

constexpr const char* kDatabaseWords[kObjdDatabaseCount] = {"QuorlCfg",    "QuorlCpDoc",  "QuorlQueue",
                                                            "QuorlFolder", "QuorlLCycle", "QuorlRend"};
constexpr std::size_t kDocumentKeyLimit = 260;
constexpr std::size_t kDigestPart = 17;   // "~" and 16 hex digits

std::string keyDigest(const std::string& key)
{
    plat::Md5Digest digest{};
    plat::md5Digest(key.data(), key.size(), &digest);
    char hex[17] = {};
    for (int i = 0; i < 8; ++i)
        std::snprintf(hex + 2 * i, 3, "%02X", digest[i]);
    return hex;
}

}  // namespace

std::string productDatabasePath(int number, const ObjdContext* context)
{
    std::string base = fieldText(context->session->velcorDoc.achLibrarySystem);
    for (const char separator : {'/', '\\'}) {
        const std::size_t at = base.rfind(separator);
        if (at != std::string::npos)
            base = base.substr(at + 1);
    }
    return std::string("quorldoc/") + kDatabaseWords[number - 1] + base + ".znq";
}

HRESULT openDatabase(Disp* out, int number, ObjdContext* context)
{
    if (number < 1 || number > kObjdDatabaseCount || context == nullptr || context->session == nullptr)
        return E_FAIL;
    plat::IDispatch*& slot = context->databases[number - 1];
    if (slot == nullptr) {
        Disp database;
        HRESULT hr = callObject(&database, held(context->gwSession), "getDatabase",
                                args(text(""), text(productDatabasePath(number, context)), boolean(false)));
        if (FAILED(hr))
            return hr;
        bool open = false;
        callBool(&open, database, "isOpen");
        if (!open)
            return E_FAIL;   // the slot stays empty: the next call tries again
        slot = database.release();
    }
    *out = held(slot);
    return S_OK;
}

std::string documentKey(const std::string& typeName, const std::string& key)
{
    std::string whole = typeName + kKeyJoin + key;
    if (whole.size() <= kDocumentKeyLimit)
        return whole;
    // Cutting alone would let two keys that share their first 260
    // characters find each other's document.
    return whole.substr(0, kDocumentKeyLimit - kDigestPart) + "~" + keyDigest(whole);
}

HRESULT findDocument(Disp* out, const Disp& database, const std::string& typeName, const std::string& key, bool create)
{
    if (typeName.empty() || key.empty())
        return E_FAIL;
    Disp view;
    HRESULT hr = callObject(&view, database, "getView", args(text(kAllObjectsView)));
    if (FAILED(hr))
        return hr;
    const std::string stored = documentKey(typeName, key);
    Outcome found = invoke(view, "getDocumentByKey", args(text(stored), boolean(true)));
    if (FAILED(found.hr))
        return found.hr;
    if (found.value.vt == plat::VT_DISPATCH && found.value.pdispVal) {
        *out = held(found.value.pdispVal);
        return S_OK;
    }
    if (!create)
        return E_FAIL;
    Disp document;
    hr = callObject(&document, database, "createDocument");
    if (FAILED(hr))
        return hr;
    hr = writeTextItem(document, kKeyItem, stored);
    if (FAILED(hr))
        return hr;
    *out = document;
    return S_OK;
}

HRESULT writeItem(const Disp& document, const char* item, Variant value)
{
    Disp written;
    HRESULT hr = callObject(&written, document, "replaceItemValue", args(text(item), std::move(value)));
    if (FAILED(hr))
        return hr;
    return callVoid(written, "setSummary", args(boolean(true)));
}

HRESULT writeTextItem(const Disp& document, const char* item, const std::string& value)
{
    return writeItem(document, item, text(value));
}

HRESULT writeLongItem(const Disp& document, const char* item, LONG value)
{
    return writeItem(document, item, integer(value));
}

HRESULT readTextItem(std::string* out, const Disp& document, const char* item)
{
    return callText(out, document, "getItemValueString", args(text(item)));
}

HRESULT readLongItem(LONG* out, const Disp& document, const char* item)
{
    *out = 0;
    return callLong(out, document, "getItemValueInteger", args(text(item)));
}

HRESULT saveDocument(const Disp& document)
{
    Disp database, view;
    if (SUCCEEDED(callObject(&database, document, "getParentDatabase")))
        callObject(&view, database, "getView", args(text(kAllObjectsView)));
    Outcome save = invoke(document, "save", args(boolean(true), boolean(false), boolean(false)));
    if (save.hr == DISP_E_EXCEPTION && save.code == kObjdDocumentMissingCode)
        return kObjdDocumentMissing;   // removed by another session since it was opened
    if (FAILED(save.hr))
        return save.hr;
    const bool saved = save.value.vt == plat::VT_BOOL && save.value.boolVal == plat::VARIANT_TRUE;
    if (!saved)
        return E_FAIL;
    if (view)
        callVoid(view, "refresh");
    return S_OK;
}

HRESULT storedFormOf(DataObjPtr* out, DmObj* object)
{
    DataObj* made = nullptr;
    HRESULT hr = vyxdataobj_DataObjAlloc(&made);
    if (FAILED(hr) || made == nullptr)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    DataObjPtr data(made);
    hr = vyxdataobj_DataObjFromDmObj(data.get(), object, vyxLibTypeVelcorDoc);
    if (FAILED(hr))
        return E_FAIL;
    *out = std::move(data);
    return S_OK;
}

}  // namespace objd

void vyxobjd_ContextRelease(ObjdContext* context)
{
    if (context == nullptr)
        return;
    objd::releaseSearchCache(context);
    for (plat::IDispatch*& slot : context->databases)
        if (slot) {
            slot->Release();
            slot = nullptr;
        }
}
