// core/objects/datakeys.cpp — storage keys and search patterns.
//
// A key is the letter, 0x06, a two-digit number and the object's parts
// joined with 0x05; the repositories find, replace and delete objects by it
// and search with prefixes ending in '%'. Key parts come from record texts,
// which must not hold the control bytes the key is built from.

#include "core/objects/dataobj.h"

#include "core/objects/keyedtext.h"
#include "core/util/vyxutil.h"

#include <string>

namespace {

constexpr char kWildcard = '%';
constexpr std::size_t kKeyLength = kDataObjNameSize - 1;

// Builds one key. obj may be null where the mode allows it; stamp is the
// record that first-time tick fields and administration node names are
// written into (obj itself), or null to leave every record unchanged.
class KeyBuilder {
public:
    KeyBuilder(const DmObj* obj, DmObj* stamp, LONG number, char letter, LONG mode)
        : obj_(obj), stamp_(stamp), number_(number), letter_(letter), mode_(mode)
    {
    }

    HRESULT build(LONG kind, std::string& key);

private:
    HRESULT generic(LONG kind);

    // A text taken from the record; remembers a control byte in it.
    std::string_view part(std::string_view text)
    {
        if (dataObjHasControlChar(text))
            refused_ = true;
        return text;
    }
    std::string numberText() const;

    const DmObj* obj_;
    DmObj* stamp_;
    LONG number_;
    char letter_;
    LONG mode_;
    std::string key_;
    bool refused_ = false;
};

std::string twoDigits(LONG value)
{
    char text[16];
    vyxutil_utlSafeSNPrintf(text, sizeof text, "%02ld", static_cast<long>(value));
    return text;
}

std::string KeyBuilder::numberText() const { return twoDigits(number_); }

HRESULT KeyBuilder::build(LONG kind, std::string& key)
{
    HRESULT hr = generic(kind);
    if (SUCCEEDED(hr) && refused_)
        hr = kDataObjControlCharRefused;
    key = SUCCEEDED(hr) ? key_ : std::string();
    return hr;
}

// Configuration objects: letter 0x06 number 0x05 name.
HRESULT KeyBuilder::generic(LONG kind)
{
    if (mode_ != vyxDataObjKeyPattern && !obj_)
        return E_FAIL;
    std::string_view name;
    if (kind == vyxDmObjTypeLibCfg)
        name = "VYXLibCfg";   // a library has exactly one library configuration
    else if (obj_)
        name = part(dataObjFieldText(obj_->hdr.achName));

    key_ += letter_;
    key_ += kKeyedEntryStart;
    if (mode_ == vyxDataObjKeyPattern) {
        key_ += "00";
        if (!name.empty()) {
            key_ += kKeyedTagEnd;
            key_ += name;
        }
        key_ += kWildcard;
        return S_OK;
    }
    key_ += numberText();
    if (!name.empty()) {
        key_ += kKeyedTagEnd;
        key_ += name;
    }
    if (letter_ == 'H') {
        key_ += kKeyedTagEnd;
        key_ += part(dataObjFieldText(obj_->hdr.achShortId));
    }
    return S_OK;
}

HRESULT buildKey(char* key, const DmObj* obj, DmObj* stamp, LONG number, LONG kind, char letter, LONG mode)
{
    if (!key)
        return E_FAIL;
    key[0] = '\0';
    if (kind < vyxDmObjTypeFirst || kind > vyxDmObjTypeLast)
        return E_FAIL;
    try {
        std::string text;
        KeyBuilder builder(obj, stamp, number, letter, mode);
        const HRESULT hr = builder.build(kind, text);
        if (SUCCEEDED(hr))
            vyxutil_utlSafeStrncpy(key, kDataObjNameSize, text.c_str(), kKeyLength);
        return hr;
    } catch (...) {
        key[0] = '\0';
        return E_OUTOFMEMORY;
    }
}

} // namespace

HRESULT vyxdataobj_DataObjBuildKeyFromDmObj(char* key, DmObj* obj, LONG number, LONG kind, char letter, LONG mode)
{
    return buildKey(key, obj, obj, number, kind, letter, mode);
}

HRESULT dataObjBuildKey(char* key, const DmObj* obj, LONG number, LONG kind, char letter, LONG mode)
{
    return buildKey(key, obj, nullptr, number, kind, letter, mode);
}
