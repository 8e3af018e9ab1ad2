// server/repository/brixom/objp/customobjects.cpp — custom objects of class
// "VYXCO" found by type and key, their text properties and their default
// access; the chunk keys and the split of a text form over the properties of
// a chunk.

#include "server/repository/brixom/objp/objpinternal.h"

#include "core/util/oleauto.h"
#include "core/util/safestring.h"

#include <cstdio>
#include <cstring>

namespace objp {

namespace {

std::string customIdHead(const std::string& type) { return std::string(kCustomClass) + "^" + type + "^"; }

// FNV-1a: a digest of the whole key, for keys whose id would be too long.
std::string keyDigest(const std::string& key)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : key) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char text[17] = {};
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

constexpr std::size_t kDigestPart = 17;   // "~" and 16 hex digits
constexpr std::size_t kTextValueSize = 10001;

}  // namespace

std::string storedCustomKey(const std::string& type, const std::string& key)
{
    const std::size_t head = customIdHead(type).size();
    if (head + key.size() <= kRepositoryIdLimit || head + kDigestPart >= kRepositoryIdLimit)
        return key;
    std::size_t keep = kRepositoryIdLimit - head - kDigestPart;
    while (keep > 0 && (static_cast<unsigned char>(key[keep]) & 0xC0) == 0x80)
        --keep;   // not inside a character
    return key.substr(0, keep) + "~" + keyDigest(key);
}

std::string customRepositoryId(const std::string& type, const std::string& key)
{
    return customIdHead(type) + storedCustomKey(type, key);
}

const char* const kChunkProperties[4] = {"brxCustObjText1", "brxCustObjLongString3", "brxCustObjLongString4",
                                         "brxCustObjLongString5"};

HRESULT vyxobjp_ChunkKey(std::string* out, const std::string& key, long chunk)
{
    const std::size_t mark = key.find(kKeyNumber);
    if (mark == std::string::npos)
        return E_FAIL;
    char number[24] = {};
    std::snprintf(number, sizeof number, "%02ld", chunk);
    *out = key.substr(0, mark + 1) + number;
    const std::size_t rest = key.find(kNameJoin, mark + 2);
    if (rest != std::string::npos)
        *out += key.substr(rest);
    return S_OK;
}

// Each piece is a run of whole fields with their ends, so that joining the
// pieces gives the text back byte for byte, empty fields included; an empty
// text has no pieces. A piece
// holds at most its property's limit of characters and the field end.
HRESULT vyxobjp_TextChunkSplit(ChunkPieces* out, const std::string& text)
{
    static constexpr std::size_t kLimits[4] = {2047, 253, 253, 253};
    *out = ChunkPieces{};
    std::size_t pos = 0;
    bool tookAny = false;
    for (int i = 0; i < 4 && pos < text.size(); ++i) {
        const std::size_t left = text.size() - pos;
        const std::size_t limit = kLimits[i];
        std::string piece;
        if (left <= limit + 1 && text.back() == kFieldEnd) {
            piece = text.substr(pos);
        } else if (left <= limit) {
            piece = text.substr(pos) + kFieldEnd;   // a last field without its end
        } else {
            const std::size_t end = text.rfind(kFieldEnd, pos + limit);
            if (end == std::string::npos || end < pos)
                continue;   // no whole field fits here
            piece = text.substr(pos, end + 1 - pos);
        }
        pos += std::min(piece.size(), left);
        out->pieces[i] = std::move(piece);
        tookAny = true;
    }
    if (!tookAny && !text.empty())
        return E_FAIL;   // a field too long for any property
    if (pos < text.size())
        out->rest = text.substr(pos);
    return S_OK;
}

void vyxobjp_TextChunkJoin(std::string* text, const std::string (&pieces)[4])
{
    for (const std::string& piece : pieces) {
        if (piece.empty())
            continue;
        if (!text->empty() && text->back() != kFieldEnd && piece.front() != kFieldEnd)
            text->push_back(kFieldEnd);
        *text += piece;
    }
    if (!text->empty() && text->back() != kFieldEnd)
        text->push_back(kFieldEnd);
}

HRESULT vyxobjp_CustomObjectCreate(brx::IBrxCustomObject** object, brx::IBrxLibrary* library)
{
    *object = nullptr;
    plat::ComRef<plat::IDispatch> made;
    HRESULT hr = library->CreateObject(brx::kTypeCustomObject, textArg(kCustomClass), missingArg(), &made.p);
    if (FAILED(hr) || !made.p)
        return FAILED(hr) ? hr : E_FAIL;
    return made->QueryInterface(brx::IID_IBrxCustomObject, reinterpret_cast<void**>(object));
}

HRESULT vyxobjp_CustomObjectOpen(brx::IBrxCustomObject** object, brx::IBrxProperties** properties,
                                 brx::IBrxLibrary* library, const char* type, const char* key, bool create)
{
    *object = nullptr;
    if (properties)
        *properties = nullptr;
    if (!library)
        return E_FAIL;
    if (!type || !*type || !key || !*key)
        return E_FAIL;
    plat::ComRef<brx::IBrxCustomObject> found;
    plat::ComRef<brx::IBrxProperties> props;
    plat::ComRef<plat::IDispatch> got;
    HRESULT hr = library->GetObject(brx::kTypeCustomObject, textArg(customRepositoryId(type, key)), missingArg(),
                                    missingArg(), &got.p);
    if (SUCCEEDED(hr) && got.p)
        hr = got->QueryInterface(brx::IID_IBrxCustomObject, found.out());
    else if (SUCCEEDED(hr))
        hr = E_FAIL;
    if (SUCCEEDED(hr)) {
        if (properties) {
            hr = found->get_Properties(&props.p);
            if (FAILED(hr))
                return hr;
        }
    } else {
        if (!create)
            return hr;
        hr = vyxobjp_CustomObjectCreate(&found.p, library);
        if (SUCCEEDED(hr))
            hr = found->get_Properties(&props.p);
        if (SUCCEEDED(hr))
            hr = vyxobjp_PropertySetText("brxCustObjType", type, props.p);
        if (SUCCEEDED(hr))
            hr = vyxobjp_PropertySetText("brxCustObjKey", storedCustomKey(type, key).c_str(), props.p);
        if (FAILED(hr))
            return hr;
    }
    *object = found.release();
    if (properties)
        *properties = props.release();
    return S_OK;
}

HRESULT vyxobjp_PropertyGetText(char* out, std::size_t size, const char* name, brx::IBrxProperties* properties)
{
    if (!out || !size)
        return E_INVALIDARG;
    out[0] = 0;
    plat::ComRef<brx::IBrxProperty> property;
    HRESULT hr = properties->get_Item(textArg(name), &property.p);
    if (FAILED(hr) || !property.p)
        return FAILED(hr) ? hr : E_FAIL;
    return propertyValueText(out, size, property.p);
}

HRESULT propertyValueText(char* out, std::size_t size, brx::IBrxProperty* property)
{
    out[0] = 0;
    plat::Variant value;
    HRESULT hr = property->get_Value(&value);
    if (FAILED(hr))
        return hr;
    if (value.vt == plat::VT_NULL || value.vt == plat::VT_EMPTY)
        return S_OK;
    return vyxutil_oleGetStringFromVariant(out, size, &value);
}

HRESULT vyxobjp_PropertySetText(const char* name, const char* text, brx::IBrxProperties* properties)
{
    plat::ComRef<brx::IBrxProperty> property;
    HRESULT hr = properties->get_Item(textArg(name), &property.p);
    if (FAILED(hr) || !property.p)
        return FAILED(hr) ? hr : E_FAIL;
    return property->put_Value(textArg(text ? text : ""));
}

HRESULT vyxobjp_PropertyClear(const char* name, brx::IBrxProperties* properties)
{
    plat::ComRef<brx::IBrxProperty> property;
    HRESULT hr = properties->get_Item(textArg(name), &property.p);
    if (FAILED(hr) || !property.p)
        return FAILED(hr) ? hr : E_FAIL;
    plat::Variant none;
    none.vt = plat::VT_NULL;
    return property->put_Value(none);
}

HRESULT vyxobjp_CustomObjectSetDefaultAccess(brx::IBrxCustomObject* object, brx::IBrxLibrary* library)
{
    plat::ComRef<brx::IBrxPermissions> permissions;
    HRESULT hr = object->get_Permissions(&permissions.p);
    if (FAILED(hr) || !permissions.p)
        return FAILED(hr) ? hr : E_FAIL;
    LONG count = 0;
    hr = permissions->get_Count(&count);
    if (FAILED(hr))
        return hr;
    for (LONG i = count; i >= 1; --i) {
        hr = permissions->Remove(plat::Variant::ofI4(i));
        if (FAILED(hr))
            return hr;
    }
    char group[257] = {};
    hr = vyxobjp_CatalogGetProperty(group, sizeof group, "brxLibGeneralGroup", library);
    if (FAILED(hr))
        return hr;
    BSTR grantee = plat::bstrFromUtf8(group);
    plat::ComRef<brx::IBrxPermission> added;
    hr = permissions->Add(grantee, brx::kTypeGroup, brx::kLevelEdit, &added.p);
    plat::SysFreeString(grantee);
    if (FAILED(hr))
        return hr;
    return object->Save();
}

HRESULT vyxobjp_CustomObjectDelete(const char* key, LONG kind, bool deleteFile, ObjpContext* context)
{
    char type[kDataObjNameSize] = {};
    if (kind == 4)
        vyxutil_utlSafeStrcpy(type, sizeof type, "VYX_REL");
    else if (FAILED(vyxdataobj_DmObjTypeStringFromDmObjType(type, kind)))
        return E_FAIL;
    plat::ComRef<brx::IBrxCustomObject> object;
    HRESULT hr = vyxobjp_CustomObjectOpen(&object.p, nullptr, context->library, type, key, false);
    if (FAILED(hr))
        return hr;
    if (deleteFile) {
        std::string titleKey;
        if (SUCCEEDED(vyxobjp_TitleKeyBuild(&titleKey, key, kind)))
            vyxobjp_VyxFileDeleteByTitleKey(titleKey, context);
    }
    return object->Delete();
}

}  // namespace objp
