// client/automation/itemproperties.cpp — item properties: live views of the
// attributes of an item's profile that its class's item type defines; values
// typed by the attribute type, changes marked to be applied by the next
// update.

#include "client/automation/apimodel.h"
#include "client/automation/apiobjects.h"

#include "core/objects/dmobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/oleauto.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"

#include <cstring>

namespace qanapi {

namespace {

// The required and read-only bits are tested in an attribute's dwFlags, the system-property bit in
// its dwLibTypeBits. Two of the three masks have the value 1, so using one on the other's field
// compiles and gives a wrong answer.
constexpr DWORD kAttrRequiredFlag = 1u << 0;
constexpr DWORD kAttrReadOnlyFlag = 1u << 1;
constexpr DWORD kTypeSystemProperty = 1u << 0;
constexpr unsigned kTypeCodeShift = 1;
constexpr DWORD kTypeCodeMask = 0xFF;

// The name may fill its array with no terminator, so the length is bounded by the array.
std::string nameOf(const ProfileAttr& a) { return std::string(a.achName, strnlen(a.achName, sizeof a.achName)); }

// Gives null for a null list or an index past the held count, so callers can pass a stale index
// and test the result. The pointer leads into the list itself: put_Value changes the profile
// through it, and it must not be kept across a new read of the profile.
ProfileAttr* attributeAt(utlVyxList* list, std::size_t index) noexcept
{
    if (!list || index >= vyxutil_utlVyxListHeldCount(list, sizeof(ProfileAttr)))
        return nullptr;
    return static_cast<ProfileAttr*>(vyxutil_utlVyxListItem(list, static_cast<DWORD>(index), sizeof(ProfileAttr)));
}

} // namespace

// Bit 0 of dwLibTypeBits is the system-property mark and the eight bits above it are the type
// code. For 0x0B the shift drops the mark and leaves code 5.
LONG attributeTypeCode(const ProfileAttr& attribute) noexcept
{
    return static_cast<LONG>((attribute.dwLibTypeBits >> kTypeCodeShift) & kTypeCodeMask);
}

// The table is built on the first call and shared by later ones. Value has id 0 for both get and
// put, the id Automation uses for an object's default member; callers bound early hold these
// numbers, so they must stay stable.
const plat::DispatchTable& itemPropertyTable()
{
    using T = plat::DispatchTableOf<IDMItemProperty>;
    using P = IDMItemProperty;
    static const plat::DispatchTable table(IID_IDMItemProperty, {
        T::propget<&P::get_Value>("Value", 0),
        T::propput<&P::put_Value>("Value", 0),
        T::propget<&P::get_Name>("Name", 1),
        T::propget<&P::get_DisplayName>("DisplayName", 2),
        T::propget<&P::get_IsLibrarySystemProperty>("IsLibrarySystemProperty", 3, {.types = {plat::VT_BOOL}}),
        T::propget<&P::get_IsReadOnly>("IsReadOnly", 4, {.types = {plat::VT_BOOL}}),
        T::propget<&P::get_IsRequired>("IsRequired", 5, {.types = {plat::VT_BOOL}}),
        T::propget<&P::get_Type>("Type", 6),
    });
    return table;
}

// Gives back the reference bind took, which keeps the item alive as long as a script holds one of
// its properties.
ItemPropertyObject::~ItemPropertyObject()
{
    if (item_)
        static_cast<IDMItem*>(item_)->Release();
}

// Ties the property to one attribute by position and name. No attribute pointer is stored, because
// the item may read its profile again while the property lives.
void ItemPropertyObject::bind(ItemObject* item, std::size_t index) noexcept
{
    // The new item is referenced before the old one is released: binding again to the same item
    // could otherwise drop its last reference.
    if (item)
        static_cast<IDMItem*>(item)->AddRef();
    if (item_)
        static_cast<IDMItem*>(item_)->Release();
    item_ = item;
    index_ = index;
    const ProfileAttr* a = item ? attributeAt(item->attributes(), index) : nullptr;
    // Copying the name can throw on lack of memory, and bind is noexcept. The name is then left
    // empty, and attribute() finds no attribute that has a name.
    try {
        name_ = a ? nameOf(*a) : std::string();
    } catch (...) {
        name_.clear();
    }
}

// Finds the attribute anew for each access. The remembered position is tried first and counts only
// if the name there still matches; otherwise the list is searched. If the attribute moved from
// position 3 to 5, the search stores 5 and the next access hits at once.
ProfileAttr* ItemPropertyObject::attribute() noexcept
{
    if (!item_)
        return nullptr;
    utlVyxList* list = item_->attributes();
    ProfileAttr* at = attributeAt(list, index_);
    if (at && vyxutil_utlStricmp(at->achName, name_.c_str()) == 0)
        return at;
    // The profile was read again and its attributes moved: the property
    // follows its attribute by name.
    const DWORD count = list ? vyxutil_utlVyxListHeldCount(list, sizeof(ProfileAttr)) : 0;
    for (DWORD i = 0; i < count; ++i) {
        ProfileAttr* a = attributeAt(list, i);
        if (vyxutil_utlStricmp(a->achName, name_.c_str()) == 0) {
            index_ = i;
            return a;
        }
    }
    // The getters and put_Value turn this null into E_UNEXPECTED.
    return nullptr;
}

HRESULT ItemPropertyObject::get_Value(VARIANT* value)
{
    if (value == nullptr)
        return E_POINTER;
    const ProfileAttr* a = attribute();
    if (!a) {
        // The caller gets an empty variant along with the failure, so clearing it afterwards is
        // harmless.
        plat::VariantInit(value);
        return E_UNEXPECTED;   // no item, or its profile no longer holds the attribute
    }
    // An attribute with no value buffer reads as an empty string, converted by the same type code
    // as a stored value.
    return variantFromAttrString(a->pchValue.get() ? a->pchValue.get() : "", attributeTypeCode(*a), value);
}

// The new value is converted to text in a local buffer first, so a value that can't be converted
// leaves the attribute's old value and marks untouched.
HRESULT ItemPropertyObject::put_Value(VARIANT value)
{
    ProfileAttr* a = attribute();
    if (!a)
        return E_UNEXPECTED;
    plat::Variant copy;
    if (const HRESULT hr = plat::VariantCopy(&copy, &value); FAILED(hr))
        return hr;
    // Room for lValueSize characters and the terminator: 20 gives 21 bytes, while 0 or a negative
    // size gives 1, which holds just an empty string.
    const std::size_t size = static_cast<std::size_t>(a->lValueSize > 0 ? a->lValueSize : 0) + 1;
    std::string text(size, '\0');
    if (const HRESULT hr = vyxutil_oleGetStringFromVariant(text.data(), size, &copy); FAILED(hr))
        return hr;
    // An attribute that never had a value has no buffer yet, and the copy below needs one.
    if (!a->pchValue.get()) {
        if (const HRESULT hr = vyxdmobj_ProfileAttrAllocAndAssignString(&a->pchValue, a->lValueSize, nullptr);
            FAILED(hr))
            return hr;
    }
    vyxutil_utlSafeStrcpy(a->pchValue.get(), size, text.c_str());
    // Both marks are needed: the one on the attribute tells checkoutCheckin which values to carry
    // over a checkout, the one on the item makes Update plan a write. Nothing is sent to the
    // library here.
    a->dwFlags |= kProfileAttrApplyFlag;
    item_->markPropertiesChanged();
    return S_OK;
}

HRESULT ItemPropertyObject::get_Name(BSTR* name)
{
    const ProfileAttr* a = attribute();
    // With no attribute the error depends on the caller's pointer: E_POINTER if it is null, else
    // E_UNEXPECTED. The getters below follow the same pattern.
    return a ? giveText(name, a->achName, sizeof a->achName) : (name ? E_UNEXPECTED : E_POINTER);
}
HRESULT ItemPropertyObject::get_DisplayName(BSTR* name)
{
    const ProfileAttr* a = attribute();
    return a ? giveText(name, a->achDisplayName, sizeof a->achDisplayName) : (name ? E_UNEXPECTED : E_POINTER);
}
HRESULT ItemPropertyObject::get_IsLibrarySystemProperty(VARIANT_BOOL* on)
{
    const ProfileAttr* a = attribute();
    return a ? giveBool(on, a->dwLibTypeBits & kTypeSystemProperty) : (on ? E_UNEXPECTED : E_POINTER);
}
HRESULT ItemPropertyObject::get_IsReadOnly(VARIANT_BOOL* on)
{
    const ProfileAttr* a = attribute();
    return a ? giveBool(on, a->dwFlags & kAttrReadOnlyFlag) : (on ? E_UNEXPECTED : E_POINTER);
}
HRESULT ItemPropertyObject::get_IsRequired(VARIANT_BOOL* on)
{
    const ProfileAttr* a = attribute();
    return a ? giveBool(on, a->dwFlags & kAttrRequiredFlag) : (on ? E_UNEXPECTED : E_POINTER);
}
HRESULT ItemPropertyObject::get_Type(LONG* type)
{
    if (type == nullptr)
        return E_POINTER;
    // The stored type code is the library's own; it is mapped to the numbering that scripts see.
    const ProfileAttr* a = attribute();
    if (!a)
        return E_UNEXPECTED;
    *type = propertyTypeFromAttrType(attributeTypeCode(*a));
    return S_OK;
}

// ---- The item's property collection --------------------------------------------------------------

utlVyxList* ItemObject::attributes() noexcept
{
    if (!profile_)
        return nullptr;
    // The header's library type tells which record layout profile_ really has, so each cast is
    // valid just under its own case. For Brixom only the first attribute group is used. Callers
    // must expect null, both without a profile and for another library type.
    switch (profile_->hdr.libType) {
    case vyxLibTypeHoldfastMgr: return &reinterpret_cast<DocProfileHoldfast*>(profile_)->attributes;
    case vyxLibTypeVelcorDoc: return &reinterpret_cast<DocProfileVelcor*>(profile_)->attributes;
    case vyxLibTypeBrixomDS: return &reinterpret_cast<DocProfileBrixom*>(profile_)->groups[0];
    default: return nullptr;
    }
}

HRESULT ItemObject::get_ItemProperties(IDMItemProperties** properties)
{
    if (properties == nullptr)
        return E_POINTER;
    *properties = nullptr;
    ClientLib* lib = library();
    if (!lib)
        return E_UNEXPECTED;
    IDMItemProperties* made = nullptr;
    if (const HRESULT hr = createObject<ItemPropertiesObject>(&made); FAILED(hr))
        return hr;
    auto* collection = static_cast<ItemPropertiesObject*>(made);

    // The class record is read for one thing, the name of its item type, which selects the
    // property definitions.
    DmObj* cls = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&cls, commandLibType(lib), vyxDmObjTypeClassCfg, nullptr)) || !cls) {
        made->Release();
        return E_OUTOFMEMORY;
    }
    const auto cacheRead = [&](DmObj* record, LONG kind, const char* name) {
        return vyxcache_clientReadObject(record, lib->session.hdr.achName, lib->session.achClientCacheServer,
                                         lib->session.achSOAPServerURL, kind, name);
    };
    if (const HRESULT hr = cacheRead(cls, vyxDmObjTypeClassCfg, docId_.achDisplay2); FAILED(hr)) {
        vyxdmobj_ObjectAllocFree(&cls);
        made->Release();
        return report(hr);
    }
    const ClassCfg* c = reinterpret_cast<const ClassCfg*>(cls);
    // Copied out because the record holding the text is freed on the next line.
    const std::string itemType(c->lib.achHoldfast, strnlen(c->lib.achHoldfast, sizeof c->lib.achHoldfast));
    vyxdmobj_ObjectAllocFree(&cls);

    utlVyxList definitions{};
    const auto readDefinitions = [&](const char* listName) {
        return vyxcache_clientReadObjectList(&definitions, lib->session.hdr.achName, lib->session.achClientCacheServer,
                                             lib->session.achSOAPServerURL, vyxDmObjTypeDocPropDef, listName);
    };
    // The definitions of the item type; a library that keeps one list for
    // all its item types answers with that one.
    if (FAILED(readDefinitions(itemType.c_str()))) {
        // Whatever the first read left is freed and the list reset, so that the second read starts
        // empty. If that fails too, the method goes on with an empty definition list and reports
        // no error.
        vyxdmobj_ObjectListFree(&definitions);
        definitions = {};
        if (FAILED(readDefinitions(nullptr))) {
            vyxdmobj_ObjectListFree(&definitions);
            definitions = {};
        }
    }

    HRESULT hr = S_OK;
    utlVyxList* list = attributes();
    const DWORD count = list ? vyxutil_utlVyxListHeldCount(list, sizeof(ProfileAttr)) : 0;
    for (DWORD i = 0; i < count && SUCCEEDED(hr); ++i) {
        const ProfileAttr* a = attributeAt(list, i);
        DmObj* definition = nullptr;
        if (FAILED(vyxdmobj_DocPropDefListGetPropDefPtr(&definition, &definitions, a->achName, 0)))
            continue;   // attributes the item type does not define are not shown
        IDMItemProperty* property = nullptr;
        hr = createObject<ItemPropertyObject>(&property);
        if (SUCCEEDED(hr)) {
            // The index is the position in the profile's attribute list, not in the collection. If
            // attribute 0 is skipped as undefined, the collection's first property is bound to 1.
            static_cast<ItemPropertyObject*>(property)->bind(this, i);
            hr = collection->append(property);
            // Drops the loop's own reference, whether or not append succeeded.
            property->Release();
        }
    }
    vyxdmobj_ObjectListFree(&definitions);
    if (FAILED(hr)) {
        made->Release();   // a failure hands out no collection
        return hr;
    }
    *properties = made;
    return S_OK;
}

} // namespace qanapi
