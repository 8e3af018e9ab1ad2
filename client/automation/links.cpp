// client/automation/links.cpp — one compound-document link: its ends, its
// relationship, the commands it takes part in, its settings, and the
// operations that store, change or delete it in the library.

#include "client/automation/apiobjects.h"
#include "client/automation/apimodel.h"

#include "core/objects/dmobj.h"
#include "core/objects/records/cmdrecords.h"
#include "library/lbcmd/vyxlbcmd.h"

#include <cstring>
#include <new>

namespace qanapi {

namespace {

constexpr LONG kCmdLinks = 16;
constexpr LONG kOperationAdd = 1;
constexpr LONG kOperationDelete = 2;
constexpr LONG kOperationUpdate = 3;

// The link flags word.
constexpr DWORD kFlagRetrieveCurrent = 1u << 3;
constexpr DWORD kFlagLinkCurrentOnCheckin = 1u << 4;
constexpr DWORD kFlagPrimary = 1u << 7;
// The command word.
constexpr DWORD kCommandsAll = 1u << 0;
constexpr DWORD kCommandBits = 0xFFu;
constexpr DWORD kDefaultCheckout = 1u << 8;

// Fields of the link record that have no name in its layout.
constexpr std::size_t kXmlComponentType = 508;
constexpr std::size_t kXmlComponentName = 512;   // char[65]
constexpr std::size_t kXmlNameSize = 65;
constexpr LONG kXmlRecordClass = 9;

constexpr LONG dmLinkCmdAll = -1;
constexpr LONG dmLinkActionCheckout = 1;
constexpr LONG dmXmlComponentTypeClass = 1;

struct CommandBit {
    DWORD bit;
    LONG command;
};
// The order in which a single command is read from the command word.
constexpr CommandBit kCommandOrder[] = {
    {1u << 1, 2}, {1u << 2, 1}, {1u << 4, 4}, {1u << 5, 8}, {1u << 6, 16}, {1u << 7, 32}, {1u << 3, 64},
};

struct Relationship {
    LONG code;
    LONG type;
};
constexpr Relationship kRelationships[] = {
    {0, 16}, {2, 1}, {3, 4}, {4, 8}, {5, 2}, {6, 256}, {20, 32}, {21, 128}, {25, 64},
};

} // namespace

const plat::DispatchTable& linkTable()
{
    using T = plat::DispatchTableOf<IDMCompoundDocLink>;
    using L = IDMCompoundDocLink;
    static const plat::DispatchTable table(IID_IDMCompoundDocLink, {
        T::propget<&L::get_ChildItemDescriptor>("ChildItemDescriptor", 0),
        T::propget<&L::get_AvailableToCommands>("AvailableToCommands", 1),
        T::propput<&L::put_AvailableToCommands>("AvailableToCommands", 1),
        T::propget<&L::get_DefaultCheckoutAction>("DefaultCheckoutAction", 2),
        T::propput<&L::put_DefaultCheckoutAction>("DefaultCheckoutAction", 2),
        T::propget<&L::get_LinkCurrentChildVersionOnCheckin>("LinkCurrentChildVersionOnCheckin", 3, {.types = {plat::VT_BOOL}}),
        T::propput<&L::put_LinkCurrentChildVersionOnCheckin>("LinkCurrentChildVersionOnCheckin", 3, {.types = {plat::VT_BOOL}}),
        T::propget<&L::get_ParentItemDescriptor>("ParentItemDescriptor", 4),
        T::propget<&L::get_RelationshipType>("RelationshipType", 5),
        T::propget<&L::get_RetrieveCurrentChildVersion>("RetrieveCurrentChildVersion", 6, {.types = {plat::VT_BOOL}}),
        T::propput<&L::put_RetrieveCurrentChildVersion>("RetrieveCurrentChildVersion", 6, {.types = {plat::VT_BOOL}}),
        T::propget<&L::get_IsPrimary>("IsPrimary", 7, {.types = {plat::VT_BOOL}}),
        T::propput<&L::put_IsPrimary>("IsPrimary", 7, {.types = {plat::VT_BOOL}}),
        T::propget<&L::get_Sequence>("Sequence", 8),
        T::propput<&L::put_Sequence>("Sequence", 8),
        T::propget<&L::get_XmlComponentName>("XmlComponentName", 9),
        T::propput<&L::put_XmlComponentName>("XmlComponentName", 9),
        T::propget<&L::get_XmlComponentType>("XmlComponentType", 0xa),
        T::propput<&L::put_XmlComponentType>("XmlComponentType", 0xa),
        T::propget<&L::get_UserData>("UserData", 0xb),
        T::propput<&L::put_UserData>("UserData", 0xb),
        T::propget<&L::get_UserDefinedId>("UserDefinedId", 0xc),
        T::propput<&L::put_UserDefinedId>("UserDefinedId", 0xc),
        T::method<&L::Add>("Add", 0xd),
        T::method<&L::Delete>("Delete", 0xe),
        T::method<&L::Update>("Update", 0xf),
    });
    return table;
}

LinkObject::LinkObject()
{
    DmObj* node = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&node, vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink, nullptr)) || !node)
        throw std::bad_alloc();
    node_ = reinterpret_cast<CpDoc*>(node);
    // A new link starts with every setting clear, whatever a new record of the kind defaults to.
    node_->dwFlags = 0;
    node_->dwAllowedCommands = 0;
}

LinkObject::~LinkObject()
{
    DmObj* node = reinterpret_cast<DmObj*>(node_);
    vyxdmobj_ObjectAllocFree(&node);
    if (library_)
        library_->Release();
}

void LinkObject::setLibrary(IDMLibrary* library) noexcept
{
    if (library)
        library->AddRef();
    if (library_)
        library_->Release();
    library_ = library;
}

HRESULT LinkObject::setRelationshipType(LONG type) noexcept
{
    for (const Relationship& r : kRelationships)
        if (r.type == type) {
            node_->lCommandId = r.code;
            return S_OK;
        }
    return E_INVALIDARG;
}

HRESULT LinkObject::get_ChildItemDescriptor(IDMItemDescriptor** descriptor)
{
    if (descriptor == nullptr)
        return E_POINTER;
    *descriptor = nullptr;
    return library_ ? makeItemDescriptor(node_->child, library_, descriptor) : E_UNEXPECTED;
}
HRESULT LinkObject::get_ParentItemDescriptor(IDMItemDescriptor** descriptor)
{
    if (descriptor == nullptr)
        return E_POINTER;
    *descriptor = nullptr;
    return library_ ? makeItemDescriptor(node_->parent, library_, descriptor) : E_UNEXPECTED;
}

HRESULT LinkObject::get_AvailableToCommands(LONG* commands)
{
    if (commands == nullptr)
        return E_POINTER;
    const DWORD word = node_->dwAllowedCommands;
    *commands = 0;
    if (word & kCommandsAll) {
        *commands = dmLinkCmdAll;
        return S_OK;
    }
    for (const CommandBit& c : kCommandOrder)
        if (word & c.bit) {
            *commands = c.command;
            break;
        }
    return S_OK;
}
HRESULT LinkObject::put_AvailableToCommands(LONG commands)
{
    node_->dwAllowedCommands &= ~kCommandBits;
    if (commands != 0)
        node_->dwAllowedCommands |= kCommandsAll;
    return S_OK;
}

HRESULT LinkObject::get_DefaultCheckoutAction(LONG* action)
{
    if (action == nullptr)
        return E_POINTER;
    *action = (node_->dwAllowedCommands & kDefaultCheckout) ? dmLinkActionCheckout : 0;
    return S_OK;
}
HRESULT LinkObject::put_DefaultCheckoutAction(LONG action)
{
    if (action != 0 && action != dmLinkActionCheckout)
        return E_INVALIDARG;
    node_->dwAllowedCommands = action ? node_->dwAllowedCommands | kDefaultCheckout
                                     : node_->dwAllowedCommands & ~kDefaultCheckout;
    return S_OK;
}

HRESULT LinkObject::getFlag(DWORD bit, VARIANT_BOOL* on) const noexcept
{
    if (on == nullptr)
        return E_POINTER;
    *on = (node_->dwFlags & bit) ? plat::VARIANT_TRUE : plat::VARIANT_FALSE;
    return S_OK;
}
void LinkObject::putFlag(DWORD bit, VARIANT_BOOL on) noexcept
{
    node_->dwFlags = on == plat::VARIANT_TRUE ? node_->dwFlags | bit : node_->dwFlags & ~bit;
}
HRESULT LinkObject::get_LinkCurrentChildVersionOnCheckin(VARIANT_BOOL* on)
{
    return getFlag(kFlagLinkCurrentOnCheckin, on);
}
HRESULT LinkObject::put_LinkCurrentChildVersionOnCheckin(VARIANT_BOOL on)
{
    putFlag(kFlagLinkCurrentOnCheckin, on);
    return S_OK;
}
HRESULT LinkObject::get_RetrieveCurrentChildVersion(VARIANT_BOOL* on) { return getFlag(kFlagRetrieveCurrent, on); }
HRESULT LinkObject::put_RetrieveCurrentChildVersion(VARIANT_BOOL on)
{
    putFlag(kFlagRetrieveCurrent, on);
    return S_OK;
}
HRESULT LinkObject::get_IsPrimary(VARIANT_BOOL* on) { return getFlag(kFlagPrimary, on); }
HRESULT LinkObject::put_IsPrimary(VARIANT_BOOL on)
{
    putFlag(kFlagPrimary, on);
    return S_OK;
}

HRESULT LinkObject::get_RelationshipType(LONG* type)
{
    if (type == nullptr)
        return E_POINTER;
    for (const Relationship& r : kRelationships)
        if (r.code == node_->lCommandId) {
            *type = r.type;
            return S_OK;
        }
    return E_FAIL;
}

HRESULT LinkObject::get_Sequence(LONG* sequence)
{
    if (sequence == nullptr)
        return E_POINTER;
    *sequence = node_->lSequence;
    return S_OK;
}
HRESULT LinkObject::put_Sequence(LONG sequence)
{
    node_->lSequence = sequence;
    return S_OK;
}

HRESULT LinkObject::get_XmlComponentName(BSTR* name)
{
    return giveText(name, textAt(node_, kXmlComponentName), kXmlNameSize);
}
HRESULT LinkObject::put_XmlComponentName(BSTR name)
{
    copyToField(textAt(node_, kXmlComponentName), kXmlNameSize, name);
    return S_OK;
}
HRESULT LinkObject::get_XmlComponentType(LONG* type)
{
    if (type == nullptr)
        return E_POINTER;
    const LONG stored = static_cast<LONG>(wordAt(node_, kXmlComponentType));
    if (stored == kXmlRecordClass)
        *type = dmXmlComponentTypeClass;
    else if (stored == 0)
        *type = 0;
    else
        return E_FAIL;
    return S_OK;
}
HRESULT LinkObject::put_XmlComponentType(LONG type)
{
    if (type != 0)
        return E_INVALIDARG;
    setWordAt(node_, kXmlComponentType, 0);
    return S_OK;
}

HRESULT LinkObject::get_UserData(BSTR* data) { return giveText(data, node_->achLinkProperty, sizeof node_->achLinkProperty); }
HRESULT LinkObject::put_UserData(BSTR data)
{
    copyToField(node_->achLinkProperty, sizeof node_->achLinkProperty, data);
    return S_OK;
}
HRESULT LinkObject::get_UserDefinedId(BSTR* id) { return giveText(id, node_->achTickText, sizeof node_->achTickText); }
HRESULT LinkObject::put_UserDefinedId(BSTR id)
{
    copyToField(node_->achTickText, sizeof node_->achTickText, id);
    return S_OK;
}

HRESULT LinkObject::Add() { return runOperation(kOperationAdd); }
HRESULT LinkObject::Delete() { return runOperation(kOperationDelete); }
HRESULT LinkObject::Update() { return runOperation(kOperationUpdate); }

HRESULT LinkObject::runOperation(LONG operation)
{
    ClientLib* lib = libraryRecordOf(library_);
    if (!lib)
        return E_UNEXPECTED;   // a link made directly by a client belongs to no library
    Command cmd(commandLibType(lib), kCmdLinks);
    if (!cmd)
        return E_OUTOFMEMORY;
    DmCmd* c = cmd.get();
    setWordAt(c, kCmdData, static_cast<DWORD>(operation));
    c->pCpDoc = plat::Slot<DmObj>::adopt(reinterpret_cast<DmObj*>(node_));
    if (node_->lRelationFromFlag != 0)
        return E_NOTIMPL;
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(nullptr, c, nullptr, 0, {}, lib);
    return hr == S_OK ? S_OK : reportCommand(FAILED(hr) ? hr : E_FAIL, c, lib);
}

HRESULT newLink(LinkObject** object, IDMCompoundDocLink** link) noexcept
{
    if (const HRESULT hr = createObject<LinkObject>(link); FAILED(hr))
        return hr;
    if (object)
        *object = static_cast<LinkObject*>(*link);
    return S_OK;
}

} // namespace qanapi
