// server/repository/brixom/objp/valuelists.cpp — the values allowed for a
// repository property, the sizes of its values, the documents checked out
// and the library's default document class.

#include "server/repository/brixom/objp/objpsearch.h"

#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/docid.h"
#include "core/util/safestring.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

using namespace objp;

namespace {

constexpr LONG kStateHasChoices = 1;
constexpr LONG kStateDisplayTexts = 3;
constexpr LONG kStateSeveralValues = 14;
constexpr LONG kDefaultMaximum = 10000;
constexpr LONG kWidePageSize = 1000;
constexpr LONG kDefaultValueSize = 257;
constexpr LONG kSeveralValuesSize = 12000;
// Stored files are documents whose name starts so; they are no values.
constexpr const char* kStoredFilePrefix = "VyxObject\x05";

// Reaches a field of a command record by its byte offset. Nothing checks the offset or the type,
// so the caller must name an offset at which a T really lies.
template <class T>
T& objpCmdField(DmObj* command, std::size_t offset)
{
    return *reinterpret_cast<T*>(reinterpret_cast<BYTE*>(command) + offset);
}

// False means either that the state is not set or that it could not be read. Callers must look at
// *hr, which each call overwrites, before they take false as an answer.
bool objpState(brx::IBrxPropertyDescription* description, LONG state, HRESULT* hr)
{
    VARIANT_BOOL set = VARIANT_FALSE;
    *hr = description->GetState(state, &set);
    return SUCCEEDED(*hr) && set == VARIANT_TRUE;
}

// On success the caller owns a reference in *out. A call that succeeds without delivering an
// object is turned into E_FAIL, so success never comes with a null collection or item.
HRESULT objpDescription(brx::IBrxPropertyDescription** out, brx::IBrxLibrary* library, const std::string& name)
{
    *out = nullptr;
    plat::ComRef<brx::IBrxCollection> descriptions;
    HRESULT hr = library->GetPropertyDescriptions(brx::kTypeDocument, missingArg(), &descriptions.p);
    if (FAILED(hr) || !descriptions.p)
        return FAILED(hr) ? hr : E_FAIL;
    plat::ComRef<plat::IDispatch> item;
    hr = descriptions->get_Item(textArg(name), &item.p);
    if (FAILED(hr) || !item.p)
        return FAILED(hr) ? hr : E_FAIL;
    return item->QueryInterface(brx::IID_IBrxPropertyDescription, reinterpret_cast<void**>(out));
}

// The texts of one page of choices from start.
HRESULT objpPage(std::vector<std::string>* texts, brx::IBrxChoiceList* choices, const std::string& start)
{
    texts->clear();
    BSTR from = plat::bstrFromUtf8(start);
    plat::ComRef<brx::IBrxValues> page;
    HRESULT hr = choices->GetPage(from, &page.p);
    // Freed before the result is checked, so that no return path leaks the string.
    plat::SysFreeString(from);
    if (FAILED(hr) || !page.p)
        return FAILED(hr) ? hr : E_FAIL;
    LONG count = 0;
    hr = page->get_Count(&count);
    if (FAILED(hr))
        return hr;
    // The collection counts from 1. A value that cannot be read or converted to text is passed
    // over and does not fail the page.
    for (LONG i = 1; i <= count; ++i) {
        plat::Variant value;
        if (FAILED(page->get_Item(i, &value)))
            continue;
        plat::Variant text;
        if (SUCCEEDED(plat::VariantChangeType(&text, &value, 0, plat::VT_BSTR)))
            texts->push_back(plat::bstrToUtf8(text.bstrVal));
    }
    return S_OK;
}

// Walks the choices page by page; each page after the first starts at the
// last text of the one before, which it repeats and which is dropped. visit
// returns false to stop.
template <class Visit>
HRESULT objpEachChoice(brx::IBrxChoiceList* choices, Visit visit)
{
    LONG pageSize = 0;
    HRESULT hr = choices->get_PageSize(&pageSize);
    if (FAILED(hr))
        return hr;
    std::string start;
    // With a page size of 3 and the choices A to E, the first page is A B C, the second starts at
    // C and gives C D E, and the third starts at E and gives only E. The repeated C and E are
    // dropped, and the third page, being shorter than 3, ends the walk.
    for (bool first = true;; first = false) {
        std::vector<std::string> texts;
        hr = objpPage(&texts, choices, start);
        if (FAILED(hr))
            return hr;
        if (texts.empty())
            return S_OK;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // The first text is dropped only when it really equals the start; a page that begins
            // with some other text loses nothing.
            if (!first && i == 0 && texts[i] == start)
                continue;
            if (!visit(texts[i]))
                return S_OK;
        }
        // A page whose last text is its own start brings nothing further, and asking again from
        // there would fetch the same page forever.
        if (static_cast<LONG>(texts.size()) < pageSize || texts.back() == start)
            return S_OK;
        start = texts.back();
    }
}

}  // namespace

// With choices the size is the longest text in UTF-8 bytes plus its terminator, so a longest
// choice of 20 bytes gives 21; otherwise it is the described size plus one. For a property of
// several values that figure moves to *oneValueSize and *valueSize becomes 12000. *oneValueSize is
// not written for a property of one value, so the caller must initialise it.
HRESULT objp::vyxobjp_PropertyValueSizes(LONG* valueSize, LONG* oneValueSize, brx::IBrxPropertyDescription* description)
{
    *valueSize = kDefaultValueSize;
    HRESULT hr = S_OK;
    const bool hasChoices = objpState(description, kStateDisplayTexts, &hr);
    if (FAILED(hr))
        return hr;
    if (hasChoices) {
        plat::ComRef<brx::IBrxChoiceList> choices;
        hr = description->get_ChoiceList(&choices.p);
        std::size_t longest = 0;
        if (SUCCEEDED(hr) && choices.p)
            hr = objpEachChoice(choices.p, [&](const std::string& text) {
                longest = std::max(longest, text.size());
                return true;
            });
        if (FAILED(hr) || !choices.p) {
            *valueSize = kDefaultValueSize;
            return FAILED(hr) ? hr : E_FAIL;
        }
        // An empty choice list, or one with only empty texts, keeps the default of 257.
        if (longest > 0)
            *valueSize = static_cast<LONG>(longest + 1);
    } else {
        LONG size = 0;
        hr = description->get_Size(&size);
        if (FAILED(hr))
            return hr;
        *valueSize = size + 1;
    }
    // A property of several values whose state cannot be read would get the
    // size of one value and have its values cut: the failure is the answer.
    const bool several = objpState(description, kStateSeveralValues, &hr);
    if (FAILED(hr))
        return hr;
    if (several) {
        *oneValueSize = *valueSize;
        *valueSize = kSeveralValuesSize;
    }
    return S_OK;
}

namespace {

constexpr LONG kStateHasDefault = 7;

// Where the description's states go in a property definition of this
// library: the bit of the type word or of the attribute word that each state
// sets, in the order the states are read.
struct ObjpStateBit {
    LONG state;
    // True puts the bit into dwFlags, false puts it into dwTypeWord.
    bool typeWord;
    unsigned bit;
};
// The entry {14, false, 1} makes state 14 set the value 2 in dwTypeWord, while {8, true, 1} makes
// state 8 set the value 2 in dwFlags. No two entries share both a word and a bit, and a new entry
// has to keep it so.
constexpr ObjpStateBit kObjpStateBits[] = {
    {13, false, 19}, {6, false, 0}, {5, true, 0},   {14, false, 1}, {8, true, 1},   {3, false, 2},
    {1, false, 3},   {2, false, 4}, {27, false, 5}, {28, false, 6}, {4, false, 7},  {12, false, 8},
    {9, false, 9},   {10, false, 10}, {19, false, 11}, {20, false, 12}, {21, false, 13}, {22, false, 14},
    {23, false, 15}, {24, false, 16}, {25, false, 17}, {26, false, 18},
};
// The type word's bits for the integer and date types.
constexpr DWORD kObjpTypeInteger = 1u << 2;
constexpr DWORD kObjpTypeDate = 1u << 3;

// Expects an initialised record, because the bits are added to the words with OR. It returns at
// the first failure and leaves the record partly filled, so the caller must not use it then.
HRESULT objpFillPropDef(DocPropDef* def, brx::IBrxPropertyDescription* description)
{
    HRESULT hr = S_OK;
    if (objpState(description, kStateHasDefault, &hr)) {
        plat::Variant value;
        hr = description->get_DefaultValue(&value);
        if (FAILED(hr))
            return hr;
        // An empty or null default leaves achText as the initialised record had it, which is not
        // treated as an error.
        if (value.vt != plat::VT_EMPTY && value.vt != plat::VT_NULL) {
            plat::Variant text;
            hr = plat::VariantChangeType(&text, &value, 0, plat::VT_BSTR);
            if (FAILED(hr))
                return hr;
            vyxutil_utlSafeStrcpy(def->achText, sizeof def->achText, plat::bstrToUtf8(text.bstrVal).c_str());
        }
    }
    // Catches a state that could not be read, which skips the block above just as an unset state
    // does.
    if (FAILED(hr))
        return hr;
    LONG type = 0;
    hr = description->get_Type(&type);
    if (FAILED(hr))
        return hr;
    // Other property types set no bit. Bits 2 and 3 of dwFlags do not meet the table below, which
    // uses only bits 0 and 1 of that word.
    if (type == brx::kPropertyInteger)
        def->dwFlags |= kObjpTypeInteger;
    else if (type == brx::kPropertyDate)
        def->dwFlags |= kObjpTypeDate;
    for (const ObjpStateBit& s : kObjpStateBits) {
        if (objpState(description, s.state, &hr))
            (s.typeWord ? def->dwFlags : def->dwTypeWord) |= 1u << s.bit;
        if (FAILED(hr))
            return hr;
    }
    NameEntry names{};
    hr = vyxobjp_PropertyDescriptionNameAndLabel(&names, description);
    if (FAILED(hr))
        return hr;
    vyxutil_utlSafeStrcpy(def->hdr.achName, sizeof def->hdr.achName, names.achName);
    vyxutil_utlSafeStrcpy(def->achDisplayName, sizeof def->achDisplayName, names.achDisplayName);
    // Both start at zero because the call below writes oneValueSize only for a property of several
    // values; for one value lDefinitionWord therefore becomes 0.
    LONG valueSize = 0, oneValueSize = 0;
    hr = vyxobjp_PropertyValueSizes(&valueSize, &oneValueSize, description);
    if (FAILED(hr))
        return hr;
    def->lValueSize = valueSize;
    def->lDefinitionWord = oneValueSize;
    return S_OK;
}

}  // namespace

// The object is input and output at once: its header names the property to look up, and on success
// the whole record is replaced by the definition. Its memory must therefore hold a full
// DocPropDef.
HRESULT objp::vyxobjp_DocPropDefObjRead(ObjectCmd* /*request*/, DmObj* object, ObjpContext* context)
{
    Operation op(context, "vyxobjp_DocPropDefObjRead");
    if (!object || !context)
        return op.finish(E_INVALIDARG);
    if (!context->library)
        return op.finish(E_FAIL);
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        const std::string name(object->hdr.achName, ::strnlen(object->hdr.achName, sizeof object->hdr.achName));
        plat::ComRef<brx::IBrxPropertyDescription> description;
        HRESULT hr = objpDescription(&description.p, context->library, name);
        if (FAILED(hr))
            return hr;
        // Filled aside, so that a description that cannot be read whole
        // leaves the caller's record as it was.
        std::vector<BYTE> bytes(sizeof(DocPropDef));
        auto* def = reinterpret_cast<DocPropDef*>(bytes.data());
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(def), vyxLibTypeBrixomDS, vyxDmObjTypeDocPropDef, nullptr);
        hr = objpFillPropDef(def, description.p);
        if (FAILED(hr))
            return hr;
        // The old content is released only after the new record is complete. The copy then hands
        // over whatever the new record holds: def is not freed as an object, only its bytes go
        // with the vector, so nothing is released twice.
        vyxdmobj_ObjectFree(object);
        std::memcpy(static_cast<void*>(object), def, sizeof(DocPropDef));
        return S_OK;
    }));
}

// Fills the value list with the choices of the property named in the command. The list's header
// and names are set before the property is looked up, so they are in place even when a later step
// fails.
HRESULT vyxobjp_LibPropCvlListRead(DmObj* command, DmObj* valueList, ObjpContext* context)
{
    Operation op(context, "vyxobjp_LibPropCvlListRead");
    if (!command || !valueList || !context)
        return op.finish(E_INVALIDARG);
    if (!context->library)
        return op.finish(E_FAIL);
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        const char* nameField = &objpCmdField<char>(command, kNameCmdCvlProperty);
        // The name is read from at most 64 bytes, since the field may lack a terminator.
        const std::string property(nameField, ::strnlen(nameField, 64));
        vyxdmobj_ObjectInitialize(valueList, vyxLibTypeBrixomDS, 16, nullptr);
        auto* list = reinterpret_cast<CvlListCfg*>(valueList);
        // Replaces the low four bits by 5 and keeps the rest: 0x13 becomes 0x15.
        list->dwFlags = (list->dwFlags & ~0xFu) | 0x5u;
        vyxutil_utlSafeStrcpy(list->hdr.achName, sizeof list->hdr.achName, property.c_str());
        vyxutil_utlSafeStrcpy(list->limit.achText, sizeof list->limit.achText, property.c_str());

        plat::ComRef<brx::IBrxPropertyDescription> description;
        HRESULT hr = objpDescription(&description.p, context->library, property);
        if (FAILED(hr))
            return hr;
        // A property without choices returns the successful result of the state read, and the
        // caller gets a named list without values.
        if (!objpState(description.p, kStateHasChoices, &hr))
            return hr;
        // Only the failure matters here; whether the state is set does not change the list.
        objpState(description.p, kStateDisplayTexts, &hr);
        if (FAILED(hr))
            return hr;
        // Zero or a negative number in the command selects the default of 10000 values.
        LONG maximum = objpCmdField<LONG>(command, kNameCmdCvlMaximum);
        if (maximum <= 0)
            maximum = kDefaultMaximum;
        plat::ComRef<brx::IBrxChoiceList> choices;
        hr = description->get_ChoiceList(&choices.p);
        if (FAILED(hr) || !choices.p)
            return FAILED(hr) ? hr : E_FAIL;
        LONG pageSize = 0;
        // The page size is raised, never lowered, to need fewer calls. A failure here is ignored
        // because objpEachChoice reads the size in force again and works with whichever it finds.
        if (SUCCEEDED(choices->get_PageSize(&pageSize)) && pageSize < kWidePageSize)
            choices->put_PageSize(kWidePageSize);
        // Stored files can appear only among document names, so the prefix filter applies to
        // brxName alone. Both comparisons ignore case, and a filtered text does not count towards
        // the maximum.
        const bool nameProperty = ::strcasecmp(property.c_str(), "brxName") == 0;
        const std::size_t prefix = std::strlen(kStoredFilePrefix);
        std::vector<std::string> values;
        hr = objpEachChoice(choices.p, [&](const std::string& text) {
            if (nameProperty && text.size() >= prefix && ::strncasecmp(text.c_str(), kStoredFilePrefix, prefix) == 0)
                return true;
            values.push_back(text);
            // With a maximum of 2 the second value makes this false and the walk stops with two
            // values. That counts as success, so the caller cannot tell a cut list from a complete
            // one by the result.
            return static_cast<LONG>(values.size()) < maximum;
        });
        if (FAILED(hr))
            return hr;
        // These pointers lead into the strings of `values`, which must stay unchanged until the
        // list has been stored.
        std::vector<const char*> texts;
        for (const std::string& v : values)
            texts.push_back(v.c_str());
        return vyxdmobj_CvlListStoreValues(&list->values, texts.data(), static_cast<DWORD>(texts.size()));
    }));
}

// Builds one DocId for each checked-out document that can be read. The search is optional; without
// it only the ids and the file name are filled.
HRESULT vyxobjp_CheckoutListGet(utlVyxList* docIds, DmObj* search, ObjpContext* context)
{
    Operation op(context, "vyxobjp_CheckoutListGet");
    if (!docIds || !context)
        return op.finish(E_INVALIDARG);
    if (!context->library)
        return op.finish(E_FAIL);
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        // The old entries are released and the list is reset before the repository is asked, so a
        // failure after this point leaves an empty list and not outdated documents.
        vyxutil_utlVyxListFree(docIds, nullptr, sizeof(DocId));
        *docIds = {};
        plat::ComRef<brx::IBrxCollection> documents;
        HRESULT hr = context->library->get_CheckedOutDocuments(&documents.p);
        if (FAILED(hr) || !documents.p)
            return FAILED(hr) ? hr : E_FAIL;
        LONG count = 0;
        hr = documents->get_Count(&count);
        if (FAILED(hr))
            return hr;
        // Having no checked-out documents is reported as E_FAIL, not as success with an empty
        // list.
        if (count == 0)
            return E_FAIL;
        for (LONG i = 1; i <= count; ++i) {
            plat::ComRef<plat::IDispatch> item;
            plat::ComRef<brx::IBrxDocument> document;
            hr = documents->get_Item(plat::Variant::ofI4(i), &item.p);
            if (SUCCEEDED(hr) && item.p)
                hr = item->QueryInterface(brx::IID_IBrxDocument, document.out());
            if (FAILED(hr) || !document.p)
                continue;
            DocId id{};
            id.lLibType = vyxLibTypeBrixomDS;
            // Reads one property as text into a fixed field of the id. The reads below form a
            // chain in which each runs only if the one before succeeded, so a document with an
            // unreadable property is not added.
            const auto read = [&](const char* name, char* out, std::size_t size) {
                BSTR propertyName = plat::bstrFromUtf8(name);
                plat::ComRef<brx::IBrxProperty> property;
                HRESULT got = document->GetProperty(propertyName, &property.p);
                plat::SysFreeString(propertyName);
                if (SUCCEEDED(got) && property.p)
                    got = propertyValueText(out, size, property.p);
                return got;
            };
            hr = read("brxId", id.id.brixom.achItemId, sizeof id.id.brixom.achItemId);
            if (SUCCEEDED(hr))
                hr = read("brxVerId", id.id.brixom.achVersionId, sizeof id.id.brixom.achVersionId);
            if (SUCCEEDED(hr))
                hr = read("brxVerFileName", id.achFileName, sizeof id.achFileName);
            // The texts the search's view shows: title, subtitle, and the status
            // as the two status bits of a search row.
            const DocViewDef* view = search ? &objhf::docSearchArea(search)->view : nullptr;
            if (SUCCEEDED(hr) && view && view->achName1Prop[0])
                hr = read(view->achName1Prop, id.achDisplay1, sizeof id.achDisplay1);
            if (SUCCEEDED(hr) && view && view->achName2Prop[0])
                hr = read(view->achName2Prop, id.achDisplay2, sizeof id.achDisplay2);
            if (SUCCEEDED(hr) && view && view->achStateProp[0]) {
                char status[257] = {};
                hr = read(view->achStateProp, status, sizeof status);
                // Only the two lowest bits of the number are kept: "2" gives 2, "7" gives 3, and
                // text that is not a number gives 0. The mask keeps a larger status from spilling
                // into neighbouring row flags.
                id.dwRowFlags |= (static_cast<DWORD>(std::atol(status)) & 3u) << kRowStatusShift;
            }
            if (SUCCEEDED(hr))
                hr = vyxutil_utlVyxListAdd(docIds, &id, sizeof id);
        }
        return hr;
    }));
}

// The default class is the third field, separated by colons, of a text kept in one control object
// of the library. `out` is emptied before anything can fail, so after an error it holds an empty
// string.
HRESULT objp::vyxobjp_CatalogGetDefaultClass(char* out, std::size_t size, ObjpContext* context)
{
    if (!out || !size)
        return E_INVALIDARG;
    out[0] = 0;
    if (!context || !context->library)
        return E_FAIL;
    return OBJP_GUARDED([&]() -> HRESULT {
        plat::ComRef<plat::IDispatch> got;
        HRESULT hr = context->library->GetObject(brx::kTypeCustomObject,
                                                 textArg("KELDROPG^DOCTYPE^DOCTYPE_CONTROL_OBJECT"), missingArg(),
                                                 missingArg(), &got.p);
        if (FAILED(hr) || !got.p)
            return FAILED(hr) ? hr : E_FAIL;
        plat::ComRef<brx::IBrxCustomObject> control;
        hr = got->QueryInterface(brx::IID_IBrxCustomObject, control.out());
        plat::ComRef<brx::IBrxProperties> props;
        // Each step runs only if the one before succeeded, and the single check after the text is
        // read covers them all.
        if (SUCCEEDED(hr))
            hr = control->get_Properties(&props.p);
        std::vector<char> text(2049);
        if (SUCCEEDED(hr))
            hr = vyxobjp_PropertyGetText(text.data(), text.size(), "brxCustObjText1", props.p);
        if (FAILED(hr))
            return hr;
        const std::string whole = text.data();
        const std::size_t first = whole.find(':');
        // The second search runs only if a first colon exists; otherwise npos is passed on, so one
        // check covers both missing colons.
        const std::size_t second = first == std::string::npos ? first : whole.find(':', first + 1);
        if (second == std::string::npos)
            return E_FAIL;
        const std::size_t third = whole.find(':', second + 1);
        // In "a:b:INVOICE:x" the colons stand at 1, 3 and 11, so 7 characters from position 4 give
        // "INVOICE". Without a third colon the rest of the text is the class. "a:b:" gives an
        // empty class and still succeeds.
        const std::string cls = whole.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
        vyxutil_utlSafeStrcpy(out, size, cls.c_str());
        return S_OK;
    });
}
