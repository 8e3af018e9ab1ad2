// client/automation/apiframe.h — what every class of the automation server
// shares: the class table (the type information the dispatch tables stand
// beside), the enumerations, error reporting with the product's texts, the
// argument conversions, the collection pattern and the form of an object.
// Internal to QanClientApi and its tests.
#pragma once

#include "client/automation/apiinterfaces.h"

#include "core/objects/errors/dmerror.h"
#include "platform/comserver.h"
#include "platform/errorinfo.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct ClientLib;
struct DmCmd;
struct DocId;

namespace qanapi {

// ---- The type information ---------------------------------------------------------

inline constexpr GUID LIBID_ZEVoziziAPI = plat::guidLiteral("{7C8382B2-F7D6-4F90-A078-D1107B85A95C}");
inline constexpr const char* kTypeLibraryName = "ZEVoziziAPI";
inline constexpr const char* kTypeLibraryHelp = "ZEVoziziAPI 1.0 Type Library";

struct ClassInfo {
    const char* name;        // coclass name, the ProgID stem
    CLSID clsid;
    const char* interfaceName;
    IID iid;
    UINT members;            // the interface's own slots after IDispatch's seven
    bool errorInfo;          // answers ISupportErrorInfo
};
inline constexpr std::size_t kClassCount = 29;
extern const ClassInfo kClasses[kClassCount];
// The class of a CLSID; null when it is none of ours.
const ClassInfo* classInfo(REFCLSID clsid) noexcept;
// "ZEVoziziAPI.<name>.1", "ZEVoziziAPI.<name>", "<name> Class", "I<name> Interface".
std::string versionedProgId(const ClassInfo& c);
std::string progId(const ClassInfo& c);
std::string classDescription(const ClassInfo& c);     // the registry's default value
std::string classHelpString(const ClassInfo& c);      // the coclass's help string
std::string interfaceHelpString(const ClassInfo& c);

struct EnumValue {
    const char* name;
    LONG value;
};
struct EnumInfo {
    const char* name;
    const char* help;
    std::vector<EnumValue> values;
};
const std::vector<EnumInfo>& enumerations();

// Class ids of the classes served here.
inline constexpr CLSID CLSID_ZEVoziziAPI = plat::guidLiteral("{1386C590-BF8A-4B07-8D2B-36547E5043CC}");
inline constexpr CLSID CLSID_ZEVozizi = plat::guidLiteral("{A7BB1018-3FCE-4656-B7BD-CE3121609CC9}");
inline constexpr CLSID CLSID_DMItem = plat::guidLiteral("{93544E4A-36EA-41DB-9253-25B1082BF4A8}");
inline constexpr CLSID CLSID_DMLibrary = plat::guidLiteral("{F3399EA2-912A-4080-84D3-878CF8275575}");
inline constexpr CLSID CLSID_DMLibraries = plat::guidLiteral("{2AB6BA3E-B5CF-4CD3-84D0-289BF7F1B639}");
inline constexpr CLSID CLSID_DMCompoundDocLink = plat::guidLiteral("{C4BFE484-5D93-4070-9E31-F2E59F50D23C}");
inline constexpr CLSID CLSID_DMCompoundDocLinks = plat::guidLiteral("{C54CBA59-7828-4BA4-B49D-2A02979CD686}");
inline constexpr CLSID CLSID_DMName = plat::guidLiteral("{A5FDD4A6-3A5B-4C8C-B111-88886DBC7D9E}");
inline constexpr CLSID CLSID_DMNames = plat::guidLiteral("{AB40F574-A13F-4CDC-A419-7F04632E7D39}");
inline constexpr CLSID CLSID_DMProperty = plat::guidLiteral("{3A17F73E-B127-40F4-B330-65A66FBACD48}");
inline constexpr CLSID CLSID_DMProperties = plat::guidLiteral("{EC6CC92D-57F3-4A31-9142-663FBC8A510A}");
inline constexpr CLSID CLSID_DMConfiguration = plat::guidLiteral("{5AF1A518-C0AC-47C4-A808-27692D0F75D5}");
inline constexpr CLSID CLSID_DMContentCriterion = plat::guidLiteral("{A4E27959-67B4-4689-B570-F0BC92D8B7D1}");
inline constexpr CLSID CLSID_DMContentCriteria = plat::guidLiteral("{01FB3818-9D42-4FC8-9627-BDCB44F9A420}");
inline constexpr CLSID CLSID_DMItems = plat::guidLiteral("{26D4A443-963E-487D-B0D7-84C774C5C74B}");
inline constexpr CLSID CLSID_DMItemDescriptor = plat::guidLiteral("{3E0A48B3-3867-432F-A9FE-0E129793B605}");
inline constexpr CLSID CLSID_DMItemDescriptors = plat::guidLiteral("{E522D741-2CD4-4763-8BCE-E84637303F3E}");
inline constexpr CLSID CLSID_DMItemProperty = plat::guidLiteral("{4F6EED7B-160D-4CD9-9B6D-6B2C93794B0A}");
inline constexpr CLSID CLSID_DMItemProperties = plat::guidLiteral("{C385CB26-708F-4936-AD5F-6665D5000AF8}");
inline constexpr CLSID CLSID_DMPropertyCriterion = plat::guidLiteral("{40836D44-D3A0-43BF-B033-6AC19A389E16}");
inline constexpr CLSID CLSID_DMPropertyCriteria = plat::guidLiteral("{290147A7-7B8F-4989-A4F5-28B0B0240436}");
inline constexpr CLSID CLSID_DMSearch = plat::guidLiteral("{213097D7-34EC-440E-9485-D14A9604A330}");
inline constexpr CLSID CLSID_DMSearchResults = plat::guidLiteral("{A47992C5-7B2F-402D-8FB0-FD66CFFDB863}");
inline constexpr CLSID CLSID_DMSearchResultItem = plat::guidLiteral("{76ADFC4A-421E-4612-84BB-9EC390C347B2}");
inline constexpr CLSID CLSID_DMSearchResultItems = plat::guidLiteral("{DF714841-A558-4B20-AF3E-0C8480A498A4}");
inline constexpr CLSID CLSID_DMSecurityACL = plat::guidLiteral("{B6496589-16CF-4CC6-BF2D-3D805BDB818D}");
inline constexpr CLSID CLSID_DMSecurityACE = plat::guidLiteral("{449EA549-E5D9-4E64-9795-08851DBC8208}");
inline constexpr CLSID CLSID_DMSecurityACEs = plat::guidLiteral("{D6E8AC81-8607-4286-8590-818A421244BF}");
inline constexpr CLSID CLSID_DMDisplayView = plat::guidLiteral("{925DD26E-B9F9-4AA4-A90B-4747F5B290E0}");

// Enumeration values the classes here use.
inline constexpr LONG dmPropertyTypeDate = 0, dmPropertyTypeDecimal = 1, dmPropertyTypeDouble = 2,
                      dmPropertyTypeFloat = 3, dmPropertyTypeLong = 4, dmPropertyTypeShort = 5,
                      dmPropertyTypeString = 6, dmPropertyTypeTime = 7, dmPropertyTypeTimestamp = 8;
inline constexpr LONG dmGetClientOptionOpen = 1;

// ---- Results -------------------------------------------------------------------------

// The product's general error code: its message stands in for codes without one.
inline constexpr HRESULT kGeneralError = plat::hresult(0x80044818);
// A member whose class is not served by this module yet.
inline constexpr HRESULT kNotServed = E_NOTIMPL;

// Reports a result to the script: 0 is S_OK and nothing; E_FAIL becomes the
// record's own negative product code, else the general code; any other
// non-zero code is kept. The thread's error object gets the product text of
// the record, the class's versioned ProgID as source and GUID_NULL.
HRESULT reportResult(REFCLSID clsid, HRESULT code, const VyxErrorBlock* record) noexcept;
// The error record a command record keeps.
const VyxErrorBlock* errorRecordOf(const DmCmd* cmd) noexcept;
// The result of a command run for a library record: the error record is the
// command's when it holds the failure, else the library record's own (the
// login keeps its failure there), else the product message of the code.
HRESULT reportCommandResult(REFCLSID clsid, HRESULT code, const DmCmd* cmd, const ClientLib* lib) noexcept;

// ---- Argument conversions --------------------------------------------------------------

inline bool isMissing(const VARIANT& v) noexcept
{
    return v.vt == plat::VT_ERROR && v.scode == plat::DISP_E_PARAMNOTFOUND;
}
// VARIANT_TRUE gives 1, any other Boolean 0; missing gives the default.
HRESULT getOptionalBool(int* value, const VARIANT& argument, int defaultValue) noexcept;
// Text cut to size less one; a null string is an empty one. given: 0 when missing.
HRESULT getOptionalString(char* buffer, std::size_t size, const VARIANT& argument, int* given) noexcept;
// Seconds since 1970 UTC of a date or a text that reads as one.
HRESULT getOptionalDate(LONG* time, const VARIANT& argument, int* given) noexcept;
// The text as the variant type of an attribute type code (1 to 10).
HRESULT variantFromAttrString(const char* text, LONG attrType, VARIANT* out) noexcept;
LONG propertyTypeFromAttrType(LONG attrType) noexcept;

// ---- Text -------------------------------------------------------------------------------

// A BSTR as the system's 8-bit text; a null BSTR is empty.
std::string ansiOf(BSTR text);
// Copies a BSTR into a field of size bytes, cut to size less one.
void copyToField(char* field, std::size_t size, BSTR text) noexcept;
// A new BSTR of a field (read no further than its size).
BSTR newBstr(const char* field, std::size_t size) noexcept;
HRESULT giveText(BSTR* out, const char* field, std::size_t size) noexcept;
// The text of a fixed-size field (read no further than its size).
std::string fieldString(const char* field, std::size_t size);

// ---- Results of getters ----------------------------------------------------------------

inline HRESULT giveBool(VARIANT_BOOL* out, bool on) noexcept
{
    if (out == nullptr)
        return E_POINTER;
    *out = on ? plat::VARIANT_TRUE : plat::VARIANT_FALSE;
    return S_OK;
}
inline HRESULT giveLong(LONG* out, LONG value) noexcept
{
    if (out == nullptr)
        return E_POINTER;
    *out = value;
    return S_OK;
}
// An automation Boolean passed as a 32-bit word: true only when its low 16
// bits are VARIANT_TRUE's.
inline bool isVariantTrue(LONG value) noexcept { return (static_cast<DWORD>(value) & 0xFFFF) == 0xFFFF; }

// ---- The library record behind an IDMLibrary --------------------------------------------

// Answered by this module's library objects only: an interface of another
// implementation has no record to read.
inline constexpr IID IID_IQanLibraryRecord = plat::guidLiteral("{5C0E7B51-3D0A-4E57-9A61-2F4C8D1E0A85}");
struct IQanLibraryRecord : IUnknown {
    virtual ClientLib* libraryRecord() noexcept = 0;

protected:
    ~IQanLibraryRecord() = default;
};
// The record of the library, or null when it is not one of ours.
ClientLib* libraryRecordOf(IUnknown* library) noexcept;
// Replaces the held library by the given one's IDMLibrary (a counted reference).
HRESULT holdLibrary(IDMLibrary** held, IDMLibrary* library) noexcept;
// The held library into out; E_UNEXPECTED when there is none (an object a
// script made itself belongs to no library).
HRESULT giveLibrary(IDMLibrary* held, IDMLibrary** out) noexcept;

// ---- The document an object names ----------------------------------------------------

// Answered by this module's descriptors and items: the document id they hold.
inline constexpr IID IID_IQanDocumentId = plat::guidLiteral("{8B3F6E2A-51C4-4D0B-9E7A-6C2D1F4B8A93}");
struct IQanDocumentId : IUnknown {
    virtual const DocId* documentId() noexcept = 0;

protected:
    ~IQanDocumentId() = default;
};
// A copy of the document id an object of ours holds; E_INVALIDARG for an
// object of another implementation.
HRESULT documentIdOf(IUnknown* object, DocId* id) noexcept;

// ---- The form of every object ------------------------------------------------------------

// A dual interface over its dispatch table, with ISupportErrorInfo where the
// class table says so (S_OK for its own interface only).
template <class Dual, const plat::DispatchTable& (*Table)(), const CLSID& Clsid>
class AutomationObject : public plat::DualDispatch<Dual, Table>, public plat::ISupportErrorInfo {
public:
    void* findInterface(REFIID iid) noexcept
    {
        if (iid == plat::InterfaceId<Dual>::value || iid == plat::IID_IDispatch)
            return static_cast<Dual*>(this);
        if (iid == plat::IID_ISupportErrorInfo && supportsErrorInfo())
            return static_cast<plat::ISupportErrorInfo*>(this);
        return nullptr;
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override
    {
        return iid == plat::InterfaceId<Dual>::value ? S_OK : S_FALSE;
    }
    static bool supportsErrorInfo() noexcept
    {
        const ClassInfo* c = classInfo(Clsid);
        return c && c->errorInfo;
    }
    HRESULT report(HRESULT code, const VyxErrorBlock* record = nullptr) const noexcept
    {
        return reportResult(Clsid, code, record);
    }
    HRESULT reportCommand(HRESULT code, const DmCmd* cmd, const ClientLib* lib) const noexcept
    {
        return reportCommandResult(Clsid, code, cmd, lib);
    }
};

// A new object of class T asked for interface I.
template <class T, class I>
HRESULT createObject(I** out) noexcept
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    return plat::ComObject<T>::create(nullptr, plat::InterfaceId<I>::value, reinterpret_cast<void**>(out));
}

// The implementation object behind one of our own interfaces.
template <class T, class I>
T* implementationOf(I* object) noexcept
{
    return object ? static_cast<T*>(object) : nullptr;
}

// ---- The collection pattern -------------------------------------------------------------

// An index as a 1-based position of a list of count elements; the conversion's
// code, or DISP_E_BADINDEX outside 1..count.
HRESULT collectionIndex(const VARIANT& index, std::size_t count, std::size_t* position) noexcept;
// A new enumerator over a copy of the objects (each asked for IDispatch).
HRESULT newVariantEnumerator(const std::vector<IUnknown*>& objects, IUnknown** out) noexcept;

inline constexpr DISPID kDispidNewEnum = -4;

template <class Collection, class Element>
const plat::DispatchTable& collectionTable()
{
    using T = plat::DispatchTableOf<Collection>;
    using Base = IDMCollectionOf<Element>;
    static const plat::DispatchTable table(plat::InterfaceId<Collection>::value, {
        T::template propget<&Base::get_Item>("Item", 0),
        T::template propget<&Base::get_Count>("Count", 1),
        T::template propget<&Base::get__NewEnum>("_NewEnum", kDispidNewEnum),
        T::template method<&Base::Add>("Add", 2),
        T::template method<&Base::Remove>("Remove", 3),
        T::template method<&Base::Clear>("Clear", 4),
    });
    return table;
}

// The counted elements of a collection, in order: what every collection
// class of the server holds and how its members answer.
template <class Element>
class ElementList {
public:
    ElementList() = default;
    ~ElementList() { clear(); }
    ElementList(const ElementList&) = delete;
    ElementList& operator=(const ElementList&) = delete;

    HRESULT item(const VARIANT& index, Element** element) const
    {
        if (element == nullptr)
            return E_POINTER;
        *element = nullptr;
        std::size_t at = 0;
        if (const HRESULT hr = collectionIndex(index, elements_.size(), &at); FAILED(hr))
            return hr;
        return elements_[at]->QueryInterface(plat::InterfaceId<Element>::value, reinterpret_cast<void**>(element));
    }
    HRESULT count(LONG* count) const
    {
        if (count == nullptr)
            return E_POINTER;
        *count = static_cast<LONG>(elements_.size());
        return S_OK;
    }
    HRESULT newEnum(IUnknown** enumerator) const
    {
        if (enumerator == nullptr)
            return E_POINTER;
        std::vector<IUnknown*> objects(elements_.begin(), elements_.end());
        return newVariantEnumerator(objects, enumerator);
    }
    // Appends the element's own interface, asked for by QueryInterface.
    HRESULT add(Element* element)
    {
        if (element == nullptr)
            return E_POINTER;
        Element* held = nullptr;
        if (const HRESULT hr = element->QueryInterface(plat::InterfaceId<Element>::value,
                                                       reinterpret_cast<void**>(&held));
            FAILED(hr) || held == nullptr)
            return FAILED(hr) ? hr : E_NOINTERFACE;
        try {
            elements_.push_back(held);
        } catch (...) {
            held->Release();
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    HRESULT remove(const VARIANT& index)
    {
        std::size_t at = 0;
        if (const HRESULT hr = collectionIndex(index, elements_.size(), &at); FAILED(hr))
            return hr;
        Element* gone = elements_[at];
        elements_.erase(elements_.begin() + static_cast<std::ptrdiff_t>(at));
        gone->Release();
        return S_OK;
    }
    void clear() noexcept
    {
        std::vector<Element*> gone;
        gone.swap(elements_);
        for (Element* e : gone)
            e->Release();
    }
    std::size_t size() const noexcept { return elements_.size(); }
    Element* at(std::size_t i) const noexcept { return elements_[i]; }

private:
    std::vector<Element*> elements_;
};

template <class Collection, class Element, const CLSID& Clsid>
class CollectionObject : public AutomationObject<Collection, &collectionTable<Collection, Element>, Clsid> {
public:
    HRESULT get_Item(VARIANT index, Element** element) override { return elements_.item(index, element); }
    HRESULT get_Count(LONG* count) override { return elements_.count(count); }
    HRESULT get__NewEnum(IUnknown** enumerator) override { return elements_.newEnum(enumerator); }
    HRESULT Add(Element* element) override { return elements_.add(element); }
    HRESULT Remove(VARIANT index) override { return elements_.remove(index); }
    HRESULT Clear() override
    {
        elements_.clear();
        return S_OK;
    }

private:
    ElementList<Element> elements_;
};

template <class Collection, class Element>
const plat::DispatchTable& readOnlyCollectionTable()
{
    using T = plat::DispatchTableOf<Collection>;
    using Base = IDMReadOnlyCollectionOf<Element>;
    static const plat::DispatchTable table(plat::InterfaceId<Collection>::value, {
        T::template propget<&Base::get_Item>("Item", 0),
        T::template propget<&Base::get_Count>("Count", 1),
        T::template propget<&Base::get__NewEnum>("_NewEnum", kDispidNewEnum),
    });
    return table;
}

// A collection that its maker fills and a script only reads.
template <class Collection, class Element, const CLSID& Clsid>
class ReadOnlyCollectionObject
    : public AutomationObject<Collection, &readOnlyCollectionTable<Collection, Element>, Clsid> {
public:
    HRESULT get_Item(VARIANT index, Element** element) override { return elements_.item(index, element); }
    HRESULT get_Count(LONG* count) override { return elements_.count(count); }
    HRESULT get__NewEnum(IUnknown** enumerator) override { return elements_.newEnum(enumerator); }
    // The maker's appending step.
    HRESULT append(Element* element) { return elements_.add(element); }

private:
    ElementList<Element> elements_;
};

} // namespace qanapi
