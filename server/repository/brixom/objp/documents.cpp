// server/repository/brixom/objp/documents.cpp — what the document commands
// share with the folder commands, the searches and the stored files: a
// document fetched by item and version, its properties as text and from
// text, and the values of a document profile read from and set on it.

#include "server/repository/brixom/objp/objpinternal.h"

#include "core/objects/session/docprofile.h"
#include "core/util/oleauto.h"
#include "core/util/safestring.h"
#include "core/util/vyxtime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace objp {

namespace {

// Longest id text the document lookup keeps, without its terminator: item id, colon and version
// together. With a 16-character item id, two characters are left for the version, since snprintf
// cuts at the buffer's end.
constexpr std::size_t kDocObjectIdLimit = 19;
constexpr std::size_t kOneValueTextSize = 256;

// The flag is written on failure too, as false, so a caller that needs to tell "off" from "could
// not be asked" must look at the HRESULT.
HRESULT docsDescriptionState(brx::IBrxPropertyDescription* description, LONG state, bool* set)
{
    VARIANT_BOOL on = VARIANT_FALSE;
    const HRESULT hr = description->GetState(state, &on);
    *set = SUCCEEDED(hr) && on == VARIANT_TRUE;
    return hr;
}

// One value of several, as the join writes it: in double quotes with inner
// quotes doubled when it holds a comma or a quote.
std::string docsQuotedValue(const std::string& value)
{
    // A value such as a,b comes out as "a,b" in quotes, and 5" disk as "5"" disk"; plain values
    // stay as they are. splitValueText undoes exactly this quoting, so the two must change
    // together.
    if (value.find_first_of(",\"") == std::string::npos)
        return value;
    std::string out = "\"";
    for (char c : value) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

// Appends to the text it is given, so callers start with an empty string. On failure the string
// may already hold the first values, and the callers then drop it.
HRESULT docsJoinValues(std::string* out, brx::IBrxValues* values)
{
    LONG count = 0;
    HRESULT hr = values->get_Count(&count);
    if (FAILED(hr))
        return hr;
    // The repository's collections count from 1, so the last item is count itself.
    for (LONG i = 1; i <= count; ++i) {
        plat::Variant value;
        hr = values->get_Item(i, &value);
        if (FAILED(hr))
            return hr;
        char text[kOneValueTextSize + 1] = {};
        hr = vyxutil_oleGetStringFromVariant(text, sizeof text, &value);
        if (FAILED(hr))
            return hr;
        // The blank after the comma is for the reader; splitValueText skips it. It does matter
        // when propertyValueSetText compares the joined text with the new one.
        if (i > 1)
            *out += ", ";
        *out += docsQuotedValue(text);
    }
    return S_OK;
}

// Success without a property becomes E_FAIL, so callers may use the pointer after checking the
// HRESULT alone. The reference belongs to the caller.
HRESULT docsProperty(brx::IBrxProperty** property, brx::IBrxDocument* document, const char* name)
{
    *property = nullptr;
    BSTR text = plat::bstrFromUtf8(name);
    const HRESULT hr = document->GetProperty(text, property);
    plat::SysFreeString(text);
    if (SUCCEEDED(hr) && !*property)
        return E_FAIL;
    return hr;
}

}  // namespace

// Reads a list as docsJoinValues writes it, and also looser text typed by hand. The text a, "b,c",
// , d gives the three values a, then b,c, then d: the quoted comma does not split, and the blank
// piece is dropped.
std::vector<std::string> splitValueText(const std::string& text)
{
    std::vector<std::string> values;
    std::size_t i = 0;
    const auto trim = [](std::string s) {
        const std::size_t b = s.find_first_not_of(' ');
        if (b == std::string::npos)
            return std::string();
        return s.substr(b, s.find_last_not_of(' ') - b + 1);
    };
    // The position runs one past the text's size to mark the end. Empty text therefore makes one
    // round, yields an empty value and returns an empty list.
    while (i <= text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        std::string value;
        if (i < text.size() && text[i] == '"') {
            ++i;
            while (i < text.size()) {
                if (text[i] == '"') {
                    // A doubled quote stands for one quote inside the value; a single one closes
                    // it. From "5"" disk" comes 5" disk.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        value += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i++];
            }
            // The search starts behind the closing quote, so commas inside the quotes no longer
            // count, and whatever stands between that quote and the next comma is ignored. If the
            // closing quote is absent, the value takes the rest of the text.
            const std::size_t comma = text.find(',', i);
            i = comma == std::string::npos ? text.size() + 1 : comma + 1;
        } else {
            const std::size_t comma = text.find(',', i);
            const std::size_t end = comma == std::string::npos ? text.size() : comma;
            value = trim(text.substr(i, end - i));
            std::string unquoted;
            // Doubled quotes are halved in unquoted values as well: 5"" disk becomes 5" disk,
            // while a single quote stays as it is.
            for (std::size_t k = 0; k < value.size(); ++k) {
                unquoted += value[k];
                if (value[k] == '"' && k + 1 < value.size() && value[k + 1] == '"')
                    ++k;
            }
            value = unquoted;
            i = end + 1;
        }
        // Empty pieces are dropped, so a,,b gives two values and empty text gives none. That is
        // how setting a multi-value property to empty text clears it.
        if (!value.empty())
            values.push_back(value);
    }
    return values;
}

// The library is asked for "item:version" when a version is given and for the item id alone when
// it is null or empty. On success the caller owns the document reference; on an early return the
// pointer is already null.
HRESULT vyxdocumentp_DocumentObjectGet(brx::IBrxDocument** document, const char* itemId, const char* versionId,
                                       ObjpContext* context)
{
    *document = nullptr;
    if (!itemId || !*itemId)
        return E_INVALIDARG;
    if (!context || !context->library)
        return E_FAIL;
    char id[kDocObjectIdLimit + 1] = {};
    if (versionId && *versionId)
        std::snprintf(id, sizeof id, "%s%c%s", itemId, ':', versionId);
    else
        vyxutil_utlSafeStrcpy(id, sizeof id, itemId);
    plat::ComRef<plat::IDispatch> got;
    HRESULT hr = context->library->GetObject(brx::kTypeDocument, textArg(id), missingArg(), missingArg(), &got.p);
    // A successful call that delivers no object is turned into E_FAIL, because the QueryInterface
    // below needs a pointer.
    if (FAILED(hr) || !got.p)
        return FAILED(hr) ? hr : E_FAIL;
    return got->QueryInterface(brx::IID_IBrxDocument, reinterpret_cast<void**>(document));
}

// Works like docsDescriptionState, but on the document itself: the flag is false whenever the
// query fails.
HRESULT documentState(brx::IBrxDocument* document, LONG state, bool* set)
{
    VARIANT_BOOL on = VARIANT_FALSE;
    const HRESULT hr = document->GetState(state, &on);
    *set = SUCCEEDED(hr) && on == VARIANT_TRUE;
    return hr;
}

// A state that cannot be read counts as false, so such a document is treated as having content.
bool withoutContent(brx::IBrxDocument* document)
{
    bool set = false;
    return SUCCEEDED(documentState(document, brx::kStateWithoutContent, &set)) && set;
}

// The conversion follows the type of the stored value: null gives empty text and success, single
// values go through the variant conversion, and lists are joined. Unless the buffer itself is
// refused, it is emptied first, so a failed read does not leave the caller's old text there.
HRESULT propertyValueAsText(char* out, std::size_t size, brx::IBrxProperty* property, bool pickValue)
{
    if (!out || !size)
        return E_INVALIDARG;
    out[0] = 0;
    plat::Variant value;
    HRESULT hr = property->get_Value(&value);
    if (FAILED(hr))
        return hr;
    // The display text is used for everything but dates and lists; those two take the conversions
    // below even when the caller asks for the shown value.
    if (pickValue && value.vt != plat::VT_DATE && value.vt != plat::VT_DISPATCH) {
        BSTR shown = nullptr;
        hr = property->get_DisplayText(&shown);
        if (FAILED(hr))
            return hr;
        vyxutil_utlSafeStrcpy(out, size, takeText(shown).c_str());
        return S_OK;
    }
    switch (value.vt) {
    case plat::VT_NULL:
    case plat::VT_EMPTY: return S_OK;
    case plat::VT_BSTR:
    case plat::VT_I4:
    case plat::VT_I2:
    case plat::VT_DATE: return vyxutil_oleGetStringFromVariant(out, size, &value);
    // A multi-value property hands out a collection instead of a value. An object that is not such
    // a collection is an error, not empty text.
    case plat::VT_DISPATCH: {
        plat::ComRef<brx::IBrxValues> values;
        if (!value.pdispVal ||
            FAILED(value.pdispVal->QueryInterface(brx::IID_IBrxValues, reinterpret_cast<void**>(&values.p))))
            return E_FAIL;
        std::string joined;
        hr = docsJoinValues(&joined, values.p);
        if (SUCCEEDED(hr))
            vyxutil_utlSafeStrcpy(out, size, joined.c_str());
        return hr;
    }
    default: return E_FAIL;
    }
}

// Fetches the property by name and leaves the conversion to propertyValueAsText. The buffer is
// emptied before the fetch, so an unknown property also ends in empty text.
HRESULT documentPropertyGetText(char* out, std::size_t size, brx::IBrxDocument* document, const char* name,
                                bool pickValue)
{
    if (!out || !size)
        return E_INVALIDARG;
    out[0] = 0;
    plat::ComRef<brx::IBrxProperty> property;
    const HRESULT hr = docsProperty(&property.p, document, name);
    return FAILED(hr) ? hr : propertyValueAsText(out, size, property.p, pickValue);
}

// Only a value that reads as the number 1 is true. A null property gives empty text, which atol
// turns into 0, and a property that cannot be read is false too. The 24 bytes hold the longest
// 64-bit number with its sign.
bool documentFlagProperty(brx::IBrxDocument* document, const char* name)
{
    char text[24] = {};
    return SUCCEEDED(documentPropertyGetText(text, sizeof text, document, name, false)) && std::atol(text) == 1;
}

// The order is: check that the property may be written, compare with the current value, convert
// the text to the right type, then write. Null text means empty text. The document is not saved
// here.
HRESULT propertyValueSetText(brx::IBrxProperty* property, const char* name, const char* text)
{
    if (!text)
        text = "";
    plat::ComRef<brx::IBrxPropertyDescription> description;
    HRESULT hr = property->get_Description(&description.p);
    if (FAILED(hr) || !description.p)
        return FAILED(hr) ? hr : E_FAIL;
    bool readOnly = false;
    bool required = false;
    hr = docsDescriptionState(description.p, 8, &readOnly);
    if (SUCCEEDED(hr))
        hr = docsDescriptionState(description.p, 5, &required);
    if (FAILED(hr))
        return hr;
    // This comes before the comparison with the current value, so a read-only property fails even
    // when the text would change nothing. profileValuesSet for that reason leaves such properties
    // out beforehand.
    if (readOnly || (required && !*text))
        return E_FAIL;
    // The name is the exception to the rule that an unchanged value is not written: both
    // comparisons below let it through.
    const bool isName = std::strcmp(name, "brxName") == 0;
    plat::Variant current;
    hr = property->get_Value(&current);
    if (FAILED(hr))
        return hr;
    // A multi-value property is changed inside its own collection, by removing and adding, and
    // never reaches put_Value.
    if (current.vt == plat::VT_DISPATCH) {
        plat::ComRef<brx::IBrxValues> values;
        if (!current.pdispVal ||
            FAILED(current.pdispVal->QueryInterface(brx::IID_IBrxValues, reinterpret_cast<void**>(&values.p))))
            return E_FAIL;
        std::string joined;
        hr = docsJoinValues(&joined, values.p);
        if (FAILED(hr))
            return hr;
        // The comparison is by text, not by values: "a,b" against a stored "a, b" counts as a
        // change, and the same two values are written again.
        if (joined == text && !isName)
            return S_OK;
        LONG count = 0;
        hr = values->get_Count(&count);
        // Removing from the last item down keeps the remaining indexes valid: with three values it
        // goes 3, 2, 1. Going upwards would shift the items under the loop.
        for (LONG i = count; SUCCEEDED(hr) && i >= 1; --i)
            hr = values->Remove(i);
        // After the first failure nothing more is added, and the old values are already gone from
        // the collection by then. The caller gets the error and should not save the document.
        for (const std::string& one : splitValueText(text))
            if (SUCCEEDED(hr))
                hr = values->Add(textArg(one));
        return hr;
    }
    std::vector<char> now(kDocPropertyTextSize);
    if (current.vt != plat::VT_NULL && current.vt != plat::VT_EMPTY) {
        // The conversion works on a copy, so current keeps its type, by which the branches below
        // choose how to write the new value.
        plat::Variant copy;
        plat::VariantCopy(&copy, &current);
        vyxutil_oleGetStringFromVariant(now.data(), now.size(), &copy);
    } else if (!*text) {
        return S_OK;   // a null property stays null
    }
    if (!isName && std::strcmp(now.data(), text) == 0)
        return S_OK;
    LONG type = 0;
    // A null value says nothing about its type, so only then is the description asked. A value
    // that is set decides by its own type, and type stays 0.
    const bool unset = current.vt == plat::VT_NULL || current.vt == plat::VT_EMPTY;
    if (unset) {
        hr = description->get_Type(&type);
        if (FAILED(hr))
            return hr;
    }
    plat::Variant next;
    // The whole text has to be a number: "12" is written as 12, while "12a" stops at the a and
    // fails. Empty text fails as well, so an integer that is set cannot be emptied this way.
    if ((unset && type == brx::kPropertyInteger) || current.vt == plat::VT_I4 || current.vt == plat::VT_I2) {
        char* end = nullptr;
        const long number = std::strtol(text, &end, 10);
        if (!*text || (end && *end))
            return E_FAIL;
        next = plat::Variant::ofI4(static_cast<LONG>(number));
    } else if ((unset && type == brx::kPropertyDate) || current.vt == plat::VT_DATE) {
        hr = vyxutil_oleGetDateVariantFromVyxTimeString(&next, text);
        if (FAILED(hr))
            return hr;
    } else {
        // Whatever is neither integer nor date is written as text, including an unset property
        // whose description names some other type.
        next = textArg(text);
    }
    return property->put_Value(next);
}

HRESULT documentPropertySetText(brx::IBrxDocument* document, const char* name, const char* text)
{
    plat::ComRef<brx::IBrxProperty> property;
    const HRESULT hr = docsProperty(&property.p, document, name);
    return FAILED(hr) ? hr : propertyValueSetText(property.p, name, text);
}

// ---- Profiles ---------------------------------------------------------------------------

utlVyxList* profileList(DmObj* profile, int index)
{
    // Points into the profile, so changes to the list are changes to the profile. The index is not
    // checked; the loops below use 0 to 2.
    return &reinterpret_cast<DocProfileBrixom*>(profile)->groups[index];
}

DWORD& profileFlags(DmObj* profile)
{
    // Returns a reference into the record, so an assignment to the result changes the profile. The
    // profile must not be null.
    return *reinterpret_cast<DWORD*>(reinterpret_cast<BYTE*>(profile) + kProfileFlagsOffset);
}

namespace {

// A property that only the repository sets (its description's state 8): a
// profile carries its value to be read, never to be written back.
bool docsPropertyIsReadOnly(brx::IBrxDocument* document, const char* name)
{
    // Any failure on the way answers false. The write then goes ahead, and documentPropertySetText
    // reports the error where it can be returned.
    plat::ComRef<brx::IBrxProperty> property;
    plat::ComRef<brx::IBrxPropertyDescription> description;
    bool readOnly = false;
    if (SUCCEEDED(docsProperty(&property.p, document, name)) &&
        SUCCEEDED(property->get_Description(&description.p)) && description.p)
        docsDescriptionState(description.p, 8, &readOnly);
    return readOnly;
}

}  // namespace

// Each list is applied in two passes, the document type first and then the rest. The first failure
// ends the work, with the properties written before it still set on the document, so the caller
// decides whether anything is saved.
HRESULT profileValuesSet(DmObj* profile, brx::IBrxDocument* document)
{
    if (!profile)
        return S_OK;
    for (int list = 0; list < 3; ++list) {
        utlVyxList* attrs = profileList(profile, list);
        ProfileAttr* items = vyxutil_utlVyxListItems<ProfileAttr>(*attrs);
        if (!items)
            continue;
        // An empty string counts as a value and clears the property; a null pointer means that
        // there is nothing to apply.
        const auto applies = [](const ProfileAttr& a) {
            return a.pchValue.get() && (a.dwFlags & kProfileAttrApply);
        };
        // The type goes first so that the other attributes of the list are set on a document that
        // already has it. An empty type is passed over and leaves the document's type alone.
        for (DWORD i = 0; i < attrs->dwNumInList; ++i)
            if (applies(items[i]) && std::strcmp(items[i].achName, "brxDocType") == 0 && items[i].pchValue.get()[0]) {
                const HRESULT hr = documentPropertySetText(document, items[i].achName, items[i].pchValue.get());
                if (FAILED(hr))
                    return hr;
            }
        for (DWORD i = 0; i < attrs->dwNumInList; ++i) {
            const ProfileAttr& a = items[i];
            if (!applies(a) || std::strcmp(a.achName, "brxDocType") == 0)
                continue;
            // An empty limit means "leave it as it is" here, unlike other attributes, whose empty
            // value is passed on to be set.
            if (std::strcmp(a.achName, "brxDocOnlineLimit") == 0 && !a.pchValue.get()[0])
                continue;
            // A check-in applies every system property it was handed and a
            // revision every property: the version number or file name they
            // hold was read before the new version and is the repository's
            // to set, so it neither fails nor undoes the command.
            if (docsPropertyIsReadOnly(document, a.achName))
                continue;
            const HRESULT hr = documentPropertySetText(document, a.achName, a.pchValue.get());
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

// Fills the attributes that have a buffer, whether or not they are marked to be applied.
// Attributes the document lacks end up empty and are not an error, so the result is S_OK
// throughout. Unlike profileValuesSet, it needs a profile that is not null.
HRESULT profileValuesRead(DmObj* profile, brx::IBrxDocument* document)
{
    for (int list = 0; list < 3; ++list) {
        utlVyxList* attrs = profileList(profile, list);
        ProfileAttr* items = vyxutil_utlVyxListItems<ProfileAttr>(*attrs);
        for (DWORD i = 0; items && i < attrs->dwNumInList; ++i) {
            ProfileAttr& a = items[i];
            // The size check also guards the casts below: a negative size would turn into a huge
            // unsigned one.
            if (!a.pchValue.get() || a.lValueSize <= 0)
                continue;
            // Clearing comes before the lookup, so an attribute the document does not have loses
            // its earlier value instead of showing it as current.
            std::memset(a.pchValue.get(), 0, static_cast<std::size_t>(a.lValueSize));
            plat::ComRef<brx::IBrxProperty> property;
            if (FAILED(docsProperty(&property.p, document, a.achName)))
                continue;
            plat::ComRef<brx::IBrxPropertyDescription> description;
            bool readOnly = false;
            if (SUCCEEDED(property->get_Description(&description.p)) && description.p)
                docsDescriptionState(description.p, 8, &readOnly);
            // Only the read-only bit changes, in either direction; the other flags, such as the
            // one that marks the attribute to be applied, are kept.
            a.dwFlags = readOnly ? (a.dwFlags | kProfileAttrReadOnly) : (a.dwFlags & ~kProfileAttrReadOnly);
            propertyValueAsText(a.pchValue.get(), static_cast<std::size_t>(a.lValueSize), property.p, false);
        }
    }
    return S_OK;
}

}  // namespace objp
