// client/automation/descriptors.cpp — item descriptors: a snapshot of one
// document's identity with the library it belongs to, read by its flag word
// and the class configuration; and the collections of descriptors and items.

#include "client/automation/apimodel.h"
#include "client/automation/apiobjects.h"

#include "core/objects/dmobj.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "library/cache/vyxcache.h"

#include <cstring>

namespace qanapi {

namespace {

// Bits of the document id's flag word.
constexpr DWORD kCheckedOut = 1u << 0;
constexpr DWORD kNoContent = 1u << 1;
constexpr DWORD kCompoundParent = 1u << 3;
constexpr DWORD kCompoundChildren = 1u << 10;
constexpr DWORD kCompoundLinked = 1u << 11;
constexpr DWORD kItemOfRecord = 1u << 12;

// Either of the two low bits of an item type's dwFlags is enough: 1, 2 and 3 give true, 4 gives
// false.
constexpr DWORD kContentBits = 0x3;

// An allocated record freed with the scope.
class OwnedRecord {
public:
    // object_ is null before the constructor body runs and the result of the allocation is not
    // kept, so a caller must test get() before using the record.
    OwnedRecord(LONG libType, LONG kind) noexcept { vyxdmobj_ObjectAllocInitialize(&object_, libType, kind, nullptr); }
    ~OwnedRecord()
    {
        if (object_)
            vyxdmobj_ObjectAllocFree(&object_);
    }
    // A copy would hold the same pointer, and both destructors would free it.
    OwnedRecord(const OwnedRecord&) = delete;
    OwnedRecord& operator=(const OwnedRecord&) = delete;
    DmObj* get() const noexcept { return object_; }

private:
    DmObj* object_ = nullptr;
};

} // namespace

// Gets the id through the object's IQanDocumentId interface, so an object of another kind ends in
// E_INVALIDARG. The record is copied out before Release, since the pointer belongs to the object;
// on failure the caller's id is left untouched.
HRESULT documentIdOf(IUnknown* object, DocId* id) noexcept
{
    if (object == nullptr || id == nullptr)
        return E_POINTER;
    IQanDocumentId* access = nullptr;
    if (FAILED(object->QueryInterface(IID_IQanDocumentId, reinterpret_cast<void**>(&access))) || !access)
        return E_INVALIDARG;
    *id = *access->documentId();
    access->Release();
    return S_OK;
}

// Built on the first call and shared by later ones. VARIANT_BOOL is a plain short in C++, so the
// boolean members name VT_BOOL themselves.
const plat::DispatchTable& descriptorTable()
{
    using T = plat::DispatchTableOf<IDMItemDescriptor>;
    using D = IDMItemDescriptor;
    static const plat::DispatchTable table(IID_IDMItemDescriptor, {
        T::propget<&D::get_Id>("Id", 0),
        T::propget<&D::get_Class>("Class", 1),
        T::propget<&D::get_ExistsInLibrary>("ExistsInLibrary", 2, {.types = {plat::VT_BOOL}}),
        T::propget<&D::get_FileName>("FileName", 3),
        T::propget<&D::get_HasContent>("HasContent", 4, {.types = {plat::VT_BOOL}}),
        T::propget<&D::get_HasCompoundDocChildren>("HasCompoundDocChildren", 5, {.types = {plat::VT_BOOL}}),
        T::propget<&D::get_HasCompoundDocLinks>("HasCompoundDocLinks", 6, {.types = {plat::VT_BOOL}}),
        T::propget<&D::get_IsCheckedOut>("IsCheckedOut", 7, {.types = {plat::VT_BOOL}}),
        T::propget<&D::get_IsControlled>("IsControlled", 8, {.types = {plat::VT_BOOL}}),
        T::propget<&D::get_IsItemOfRecord>("IsItemOfRecord", 9, {.types = {plat::VT_BOOL}}),
        T::propget<&D::get_Library>("Library", 10),
        T::propget<&D::get_PID>("PID", 11),
        T::propget<&D::get_State>("State", 12),
        T::propget<&D::get_SupportsContent>("SupportsContent", 13, {.types = {plat::VT_BOOL}}),
        T::propget<&D::get_Version>("Version", 14),
    });
    return table;
}

DescriptorObject::~DescriptorObject()
{
    if (library_)
        library_->Release();
}

// Takes a copy of the id, so the descriptor goes on showing the document as it was at this moment.
// The new library gets its reference before the old one loses its own; if both are the same
// object, the reverse order could destroy it in between.
void DescriptorObject::set(const DocId& id, IDMLibrary* library) noexcept
{
    docId_ = id;
    if (library)
        library->AddRef();
    if (library_)
        library_->Release();
    library_ = library;
}

HRESULT DescriptorObject::get_Id(BSTR* id)
{
    const TextField f = itemIdField(docId_);
    return giveText(id, f.text, f.size);
}
HRESULT DescriptorObject::get_Class(BSTR* name)
{
    return giveText(name, docId_.achDisplay2, sizeof docId_.achDisplay2);
}
// An item id that starts with a null character means that the document is not in a library;
// ItemObject::Delete blanks the id this way.
HRESULT DescriptorObject::get_ExistsInLibrary(VARIANT_BOOL* on)
{
    const TextField f = itemIdField(docId_);
    return giveBool(on, f.text[0] != '\0');
}
HRESULT DescriptorObject::get_FileName(BSTR* name)
{
    return giveText(name, docId_.achFileName, sizeof docId_.achFileName);
}
// The bit says that content is missing, so the answer is its inverse: flags 0 give true, flags 2
// give false.
HRESULT DescriptorObject::get_HasContent(VARIANT_BOOL* on) { return giveBool(on, !(docId_.dwRowFlags & kNoContent)); }
HRESULT DescriptorObject::get_HasCompoundDocChildren(VARIANT_BOOL* on)
{
    return giveBool(on, (docId_.dwRowFlags & kCompoundChildren) != 0);
}
// Wider than HasCompoundDocChildren, as bit 3, 10 or 11 will do. A flag word of 0x800 gives true
// here and false there.
HRESULT DescriptorObject::get_HasCompoundDocLinks(VARIANT_BOOL* on)
{
    return giveBool(on, (docId_.dwRowFlags & (kCompoundChildren | kCompoundLinked | kCompoundParent)) != 0);
}
HRESULT DescriptorObject::get_IsCheckedOut(VARIANT_BOOL* on) { return giveBool(on, docId_.dwRowFlags & kCheckedOut); }
HRESULT DescriptorObject::get_IsItemOfRecord(VARIANT_BOOL* on)
{
    return giveBool(on, (docId_.dwRowFlags & kItemOfRecord) != 0);
}
HRESULT DescriptorObject::get_PID(BSTR* pid)
{
    // The text comes from the holdfast part of the id. Other library types lay the id out
    // differently, so they get an empty string. Type 0 counts as holdfast, as it does in
    // itemIdField's default case.
    if (docId_.lLibType != vyxLibTypeHoldfastMgr && docId_.lLibType != 0)
        return giveText(pid, "", 1);
    return giveText(pid, docId_.id.holdfast.achIdentity, sizeof docId_.id.holdfast.achIdentity);
}
HRESULT DescriptorObject::get_State(BSTR* name)
{
    return giveText(name, docId_.achDisplay3, sizeof docId_.achDisplay3);
}
HRESULT DescriptorObject::get_Version(BSTR* version)
{
    const TextField f = versionField(docId_);
    return giveText(version, f.text, f.size);
}

HRESULT DescriptorObject::get_Library(IDMLibrary** library) { return giveLibrary(library_, library); }

// Reads the configuration of the class named in achDisplay2 through the client cache on each call;
// the descriptor keeps nothing of it. On S_OK the caller owns *cls and must free it, while a
// failed read frees it here.
HRESULT DescriptorObject::readClass(DmObj** cls)
{
    ClientLib* lib = libraryRecordOf(library_);
    if (!lib)
        return E_UNEXPECTED;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(cls, commandLibType(lib), vyxDmObjTypeClassCfg, nullptr)) || !*cls)
        return E_OUTOFMEMORY;
    const HRESULT hr = vyxcache_clientReadObject(*cls, lib->session.hdr.achName, lib->session.achClientCacheServer,
                                                 lib->session.achSOAPServerURL, vyxDmObjTypeClassCfg,
                                                 docId_.achDisplay2);
    if (FAILED(hr)) {
        vyxdmobj_ObjectAllocFree(cls);
        return report(hr);
    }
    return S_OK;
}

HRESULT DescriptorObject::get_IsControlled(VARIANT_BOOL* on)
{
    if (on == nullptr)
        return E_POINTER;
    DmObj* cls = nullptr;
    if (const HRESULT hr = readClass(&cls); FAILED(hr))
        return hr;
    // The class counts as controlled when no bit of the mask is set; a single set bit gives false.
    const bool controlled = (reinterpret_cast<const ClassCfg*>(cls)->dwMode & kClassControlModeMask) == 0;
    vyxdmobj_ObjectAllocFree(&cls);
    return giveBool(on, controlled);
}

// Takes two reads: the class configuration names an item type, and that type's configuration holds
// the content flags.
HRESULT DescriptorObject::get_SupportsContent(VARIANT_BOOL* on)
{
    if (on == nullptr)
        return E_POINTER;
    DmObj* cls = nullptr;
    if (const HRESULT hr = readClass(&cls); FAILED(hr))
        return hr;
    ClientLib* lib = libraryRecordOf(library_);
    const ClassCfg* c = reinterpret_cast<const ClassCfg*>(cls);
    // The item type's name lives inside the class record, so it is copied out before that record
    // is freed. strnlen keeps the read inside the field if it has no terminator.
    const std::string itemType(c->lib.achHoldfast, strnlen(c->lib.achHoldfast, sizeof c->lib.achHoldfast));
    vyxdmobj_ObjectAllocFree(&cls);
    OwnedRecord type(commandLibType(lib), vyxDmObjTypeHFItemTypeCfg);
    if (!type.get())
        return E_OUTOFMEMORY;
    if (const HRESULT hr = vyxcache_clientReadObject(type.get(), lib->session.hdr.achName,
                                                      lib->session.achClientCacheServer,
                                                      lib->session.achSOAPServerURL, vyxDmObjTypeHFItemTypeCfg,
                                                      itemType.c_str());
        FAILED(hr))
        return report(hr);
    return giveBool(on, (reinterpret_cast<const HFItemTypeCfg*>(type.get())->dwFlags & kContentBits) != 0);
}

HRESULT makeItemDescriptor(const DocId& id, IDMLibrary* library, IDMItemDescriptor** out) noexcept
{
    if (out == nullptr)
        return E_POINTER;
    if (const HRESULT hr = createObject<DescriptorObject>(out); FAILED(hr))
        return hr;
    static_cast<DescriptorObject*>(*out)->set(id, library);
    return S_OK;
}

} // namespace qanapi
