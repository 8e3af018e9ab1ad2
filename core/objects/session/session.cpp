// core/objects/session/session.cpp — library sessions (kind 74), their object form,
// and the library record: copy, free, transport form and lists.

#include "core/objects/session/session.h"
#include "core/objects/records/cfgrecords2.h"

#include "core/objects/variants/kindforms.h"
#include "core/objects/lists/listcore.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/vyxutil.h"

#include <cstring>
#include <new>

using namespace typedlists;

namespace {

// ---- Login fields by library type

template <std::size_t N>
void copyField(char* out, std::size_t size, const char (&field)[N])
{
    if (out && size)
        vyxutil_utlSafeStrncpy(out, size, field, N);
}

void clearBuffer(char* out, std::size_t size)
{
    if (out && size)
        std::memset(out, 0, size);
}

HRESULT getUserAndGroup(char* user, std::size_t userSize, char* group, std::size_t groupSize,
                        const LibSession* session, bool folderUser)
{
    switch (session ? session->hdr.libType : vyxLibTypeNone) {
    case vyxLibTypeBrixomDS:
        copyField(user, userSize, session->brixom.achUser);
        copyField(group, groupSize, session->brixom.achGroup);
        break;
    case vyxLibTypeVelcorDoc:
        if (folderUser)
            copyField(user, userSize, session->velcorDoc.achLoginUser);
        else
            copyField(user, userSize, session->velcorDoc.achLibraryUser);
        copyField(group, groupSize, session->velcorDoc.achGroup);
        break;
    case vyxLibTypeHoldfastMgr:
        copyField(user, userSize, session->holdfast.achUser);
        copyField(group, groupSize, session->holdfast.achGroup);
        break;
    default:
        clearBuffer(user, userSize);
        clearBuffer(group, groupSize);
        break;
    }
    return S_OK;
}

// A password is encrypted as a 64-byte field: its text form then fills the
// 145-byte password field exactly, and decrypts into the 64-byte buffer the
// drivers use.
constexpr DWORD kClearPasswordSize = 64;

template <std::size_t N>
void putPassword(char (&field)[N], const char* password, BOOL copyPassword)
{
    static_assert(N == 2 * (kClearPasswordSize + kEncryptionSaltSize) + 1);
    if (copyPassword) {
        vyxutil_utlSafeStrcpy(field, password);
        return;
    }
    char clear[kClearPasswordSize] = {};
    vyxutil_utlSafeStrcpy(clear, password);
    DWORD size = N;
    if (!vyxutil_utlStringEncrypt(field, &size, clear, sizeof clear, nullptr, 0))
        std::memset(field, 0, N);   // never a clear or half-written password
    std::memset(clear, 0, sizeof clear);
}

// ---- Library records

constexpr std::size_t kClientLibHeadSize = offsetof(ClientLib, session);   // login, flags, log size
constexpr std::size_t kSlotSize = sizeof(VyxDmsLibrarySlot);

void releaseClientLib(void* entry) { vyxdmobj_ClientLibFree(static_cast<ClientLib*>(entry)); }

constexpr ListFamily kClientLibs{sizeof(ClientLib), releaseClientLib};

DmObj* asObj(LibSession* session) { return reinterpret_cast<DmObj*>(session); }
const DmObj* asObj(const LibSession* session) { return reinterpret_cast<const DmObj*>(session); }

// A session area holds a session or nothing yet; any other kind there would
// make the kind functions treat the record as a larger one.
bool isSessionArea(const LibSession& session)
{
    return session.hdr.objType == vyxDmObjTypeSession || session.hdr.objType == vyxDmObjTypeNone;
}

DWORD transportSize(const ClientLib* lib)
{
    return static_cast<DWORD>(kClientLibHeadSize + kindforms::sessionSize(asObj(&lib->session)) + kSlotSize);
}

HRESULT transportWrite(DmObjStreamOut& out, const ClientLib* lib)
{
    BYTE* start = out.at;
    if (!out.put(lib, kClientLibHeadSize))
        return E_FAIL;
    // The login record never owns a list; a handle in it means nothing elsewhere.
    if (const utlVyxList* groups = vyxdmobj_SessionGroupList(&lib->login)) {
        const std::size_t at = reinterpret_cast<const BYTE*>(groups) - reinterpret_cast<const BYTE*>(lib);
        std::memset(start + at + offsetof(utlVyxList, pArray), 0, sizeof(plat::Slot<void>));
    }
    HRESULT hr = kindforms::sessionWrite(out, asObj(&lib->session));
    if (FAILED(hr))
        return hr;
    return out.put(&lib->pIVyxDmsLibrary, kSlotSize) ? S_OK : E_FAIL;
}

HRESULT transportRead(ClientLib* lib, DmObjStreamIn& in)
{
    std::memset(static_cast<void*>(lib), 0, sizeof *lib);
    if (!in.take(lib, kClientLibHeadSize))
        return E_FAIL;
    if (!isSessionArea(lib->login)) {
        std::memset(static_cast<void*>(lib), 0, sizeof *lib);
        return E_FAIL;
    }
    if (utlVyxList* groups = vyxdmobj_SessionGroupList(&lib->login))
        *groups = {};
    HRESULT hr = kindforms::sessionRead(asObj(&lib->session), in);
    VyxDmsLibrarySlot carried;
    if (SUCCEEDED(hr) && !in.take(&carried, kSlotSize))
        hr = E_FAIL;
    // A driver slot from another process names nothing here.
    lib->pIVyxDmsLibrary = {};
    if (FAILED(hr))
        vyxdmobj_ClientLibFree(lib);
    return hr;
}

} // namespace

// ---------------------------------------------------------------------------
// The object form of kind 74: the record with the group list's handle
// written as 0, then the entries of the group list of its library type.

namespace kindforms {

DWORD sessionSize(const DmObj* obj)
{
    const utlVyxList* groups = vyxdmobj_SessionGroupList(reinterpret_cast<const LibSession*>(obj));
    return static_cast<DWORD>(sizeof(LibSession) + (groups ? groups->dwNumInList * sizeof(NameEntry) : 0));
}

HRESULT sessionWrite(DmObjStreamOut& out, const DmObj* obj)
{
    const auto* session = reinterpret_cast<const LibSession*>(obj);
    BYTE* start = out.at;
    if (!out.put(session, sizeof *session))
        return E_FAIL;
    const utlVyxList* groups = vyxdmobj_SessionGroupList(session);
    if (!groups)
        return S_OK;
    const std::size_t at = reinterpret_cast<const BYTE*>(groups) - reinterpret_cast<const BYTE*>(session);
    std::memset(start + at + offsetof(utlVyxList, pArray), 0, sizeof(plat::Slot<void>));
    const DWORD count = groups->dwNumInList;
    if (count == 0)
        return S_OK;
    if (vyxutil_utlVyxListHeldCount(groups, sizeof(NameEntry)) < count)
        return E_FAIL;   // a count the list does not hold is not sent
    return out.put(groups->pArray.get(), std::size_t{count} * sizeof(NameEntry)) ? S_OK : E_FAIL;
}

HRESULT sessionRead(DmObj* obj, DmObjStreamIn& in)
{
    auto* session = reinterpret_cast<LibSession*>(obj);
    std::memset(static_cast<void*>(session), 0, sizeof *session);
    LibSession read;
    if (!in.take(&read, sizeof read) || !isSessionArea(read))
        return E_FAIL;
    utlVyxList* groups = vyxdmobj_SessionGroupList(&read);
    const DWORD count = groups ? groups->dwNumInList : 0;
    if (groups)
        *groups = {};   // handles from elsewhere name nothing here
    if (count && (read.hdr.objType != vyxDmObjTypeSession || !in.canHold(count, sizeof(NameEntry))))
        return E_FAIL;
    std::memcpy(static_cast<void*>(session), &read, sizeof read);
    if (count == 0)
        return S_OK;
    groups = vyxdmobj_SessionGroupList(session);
    if (FAILED(vyxutil_utlVyxListCreate(groups, count, sizeof(NameEntry))))
        return E_OUTOFMEMORY;
    return in.take(groups->pArray.get(), std::size_t{count} * sizeof(NameEntry)) ? S_OK : E_FAIL;
}

void sessionFree(DmObj* obj)
{
    auto* session = reinterpret_cast<LibSession*>(obj);
    if (utlVyxList* groups = vyxdmobj_SessionGroupList(session))
        vyxdmobj_NameListFree(groups);
    std::memset(static_cast<void*>(session), 0, sizeof *session);
}

} // namespace kindforms

// ---------------------------------------------------------------------------
// Sessions

const utlVyxList* vyxdmobj_SessionGroupList(const LibSession* session) noexcept
{
    switch (session ? session->hdr.libType : vyxLibTypeNone) {
    case vyxLibTypeBrixomDS: return &session->brixom.groups;
    case vyxLibTypeVelcorDoc: return &session->velcorDoc.groups;
    case vyxLibTypeHoldfastMgr: return &session->holdfast.groups;
    default: return nullptr;
    }
}

HRESULT vyxdmobj_SessionGetUserAndGroup(char* user, std::size_t userSize, char* group, std::size_t groupSize,
                                        const LibSession* session)
{
    return getUserAndGroup(user, userSize, group, groupSize, session, false);
}

HRESULT vyxdmobj_SessionGetFolderUserAndGroup(char* user, std::size_t userSize, char* group,
                                              std::size_t groupSize, const LibSession* session)
{
    return getUserAndGroup(user, userSize, group, groupSize, session, true);
}

HRESULT vyxdmobj_SessionSetUserGroupPassword(LibSession* session, const char* user, const char* group,
                                             const char* password, BOOL copyPassword)
{
    if (!session)
        return E_FAIL;
    switch (session->hdr.libType) {
    case vyxLibTypeBrixomDS: {
        auto& f = session->brixom;
        if (user)
            vyxutil_utlSafeStrcpy(f.achUser, user);
        if (group)
            vyxutil_utlSafeStrcpy(f.achGroup, group);
        if (password)
            putPassword(f.achPassword, password, copyPassword);
        return S_OK;
    }
    case vyxLibTypeVelcorDoc: {
        auto& f = session->velcorDoc;
        if (user)
            vyxutil_utlSafeStrcpy(f.achLoginUser, user);
        if (group)
            vyxutil_utlSafeStrcpy(f.achGroup, group);
        if (password)
            putPassword(f.achPassword, password, copyPassword);
        return S_OK;
    }
    case vyxLibTypeHoldfastMgr: {
        auto& f = session->holdfast;
        if (user)
            vyxutil_utlSafeStrcpy(f.achUser, user);
        if (group)
            vyxutil_utlSafeStrcpy(f.achGroup, group);
        if (password)
            putPassword(f.achPassword, password, copyPassword);
        return S_OK;
    }
    default:
        return E_FAIL;
    }
}

int vyxdmobj_SessionCompareUser(const char* name, const LibSession* session)
{
    if (!session || !name || !*name)
        return 0;
    auto is = [name](const auto& field) { return fieldEqualsIgnoringCase(field, sizeof field, name); };
    switch (session->hdr.libType) {
    case vyxLibTypeVelcorDoc: {
        const auto& f = session->velcorDoc;
        return is(f.achLibraryUser) || is(f.achLoginUser) || is(f.achUser) ? 1 : 0;
    }
    case vyxLibTypeBrixomDS: return is(session->brixom.achUser) ? 1 : 0;
    case vyxLibTypeHoldfastMgr: return is(session->holdfast.achUser) ? 1 : 0;
    default: return 0;
    }
}

HRESULT vyxdmobj_SessionLogout(LibSession* session)
{
    if (!session)
        return E_FAIL;
    const LONG libType = session->hdr.libType;
    vyxdmobj_ObjectFree(asObj(session));
    return vyxdmobj_ObjectInitialize(asObj(session), libType, vyxDmObjTypeSession, nullptr);
}

// ---------------------------------------------------------------------------
// Library type words

namespace {

constexpr const char* kLibTypeWords[] = {nullptr, "Velcor.Doc", "BrixomDS", "HoldfastMgr"};

} // namespace

HRESULT vyxdmobj_LibraryGetTypeFromString(LONG* type, const char* text)
{
    if (!type)
        return E_FAIL;
    *type = vyxLibTypeNone;
    if (!text)
        return E_FAIL;
    for (LONG t = vyxLibTypeVelcorDoc; t <= vyxLibTypeHoldfastMgr; ++t) {
        if (vyxutil_utlStricmp(text, kLibTypeWords[t]) == 0) {
            *type = t;
            return S_OK;
        }
    }
    return E_FAIL;
}

HRESULT vyxdmobj_LibraryGetStringFromType(char* text, std::size_t size, LONG type)
{
    if (!text)
        return E_FAIL;
    if (size)
        text[0] = '\0';
    if (type < vyxLibTypeVelcorDoc || type > vyxLibTypeHoldfastMgr)
        return E_FAIL;
    if (size)
        vyxutil_utlSafeStrcpy(text, size, kLibTypeWords[type]);
    return S_OK;
}

// ---------------------------------------------------------------------------
// Library records

HRESULT vyxdmobj_ClientLibSetDriver(ClientLib* lib, IVyxDmsLibrary* driver) noexcept
{
    if (!lib) {
        if (driver)
            driver->Release();
        return E_FAIL;
    }
    vyxdmobj_ClientLibReleaseDriver(lib);
    if (!driver)
        return S_OK;
    try {
        lib->pIVyxDmsLibrary = VyxDmsLibrarySlot::adopt(driver);
    } catch (...) {
        lib->pIVyxDmsLibrary = {};
    }
    if (lib->pIVyxDmsLibrary.empty()) {
        driver->Release();
        return E_FAIL;
    }
    return S_OK;
}

void vyxdmobj_ClientLibReleaseDriver(ClientLib* lib) noexcept
{
    if (!lib)
        return;
    if (IVyxDmsLibrary* driver = lib->pIVyxDmsLibrary.release())
        driver->Release();
}

HRESULT vyxdmobj_ClientLibCopy(ClientLib* destination, const ClientLib* source)
{
    if (!destination || !source || destination == source)
        return E_FAIL;
    std::memcpy(static_cast<void*>(destination), source, sizeof *destination);
    std::memset(static_cast<void*>(&destination->session), 0, sizeof destination->session);
    vyxdmobj_ObjectCopy(asObj(&destination->session), asObj(&source->session));
    destination->pIVyxDmsLibrary = {};
    if (IVyxDmsLibrary* driver = source->pIVyxDmsLibrary.get()) {
        driver->AddRef();
        return vyxdmobj_ClientLibSetDriver(destination, driver);
    }
    return S_OK;
}

void vyxdmobj_ClientLibFree(ClientLib* lib)
{
    if (!lib)
        return;
    if (isSessionArea(lib->session))
        vyxdmobj_ObjectFree(asObj(&lib->session));
    vyxdmobj_ClientLibReleaseDriver(lib);
    std::memset(static_cast<void*>(lib), 0, sizeof *lib);
}

HRESULT vyxdmobj_ClientLibWriteToVariant(VARIANT* variant, const ClientLib* lib)
{
    if (!lib)
        return E_FAIL;
    return vyxdmobj_WriteVariantForm(variant, transportSize(lib),
                                     [&](DmObjStreamOut& out) { return transportWrite(out, lib); });
}

HRESULT vyxdmobj_ClientLibCreateFromVariant(ClientLib* lib, const VARIANT* variant)
{
    if (!lib)
        return E_INVALIDARG;
    return vyxdmobj_ReadVariantForm(variant, [&](DmObjStreamIn& in) { return transportRead(lib, in); });
}

HRESULT vyxdmobj_ClientLibListCreate(utlVyxList* list, DWORD count) { return create(list, count, kClientLibs); }
HRESULT vyxdmobj_ClientLibListExtend(utlVyxList* list, DWORD n) { return extend(list, n, kClientLibs); }

HRESULT vyxdmobj_ClientLibListAddLib(utlVyxList* list, const ClientLib* lib)
{
    if (!list || !lib)
        return E_FAIL;
    auto* copy = new (std::nothrow) ClientLib{};
    if (!copy)
        return E_OUTOFMEMORY;
    HRESULT hr = vyxdmobj_ClientLibCopy(copy, lib);
    if (SUCCEEDED(hr))
        hr = add(list, copy, kClientLibs);
    if (FAILED(hr))
        vyxdmobj_ClientLibFree(copy);   // the list did not take it over
    delete copy;
    return hr;
}

HRESULT vyxdmobj_ClientLibListFree(utlVyxList* list) { return release(list, kClientLibs); }

HRESULT vyxdmobj_ClientLibListWriteToVariant(VARIANT* variant, const utlVyxList* list)
{
    if (!list)
        return E_FAIL;
    const DWORD count = list->dwNumInList;
    if (vyxutil_utlVyxListHeldCount(list, sizeof(ClientLib)) < count)
        return E_FAIL;   // the head counts records its block does not hold
    const auto* libs = vyxutil_utlVyxListItems<ClientLib>(*list);
    DWORD size = 8;
    for (DWORD i = 0; i < count; ++i)
        size += transportSize(&libs[i]);
    return vyxdmobj_WriteVariantForm(variant, size, [&](DmObjStreamOut& out) -> HRESULT {
        if (!out.putListHead(count))
            return E_FAIL;
        for (DWORD i = 0; i < count; ++i) {
            HRESULT hr = transportWrite(out, &libs[i]);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    });
}

HRESULT vyxdmobj_ClientLibListCreateFromVariant(utlVyxList* list, const VARIANT* variant)
{
    if (!list)
        return E_INVALIDARG;
    return vyxdmobj_ReadVariantForm(variant, [&](DmObjStreamIn& in) -> HRESULT {
        DWORD count, ignored;
        if (!in.takeLong(&count) || !in.takeLong(&ignored))
            return E_FAIL;
        if (!in.canHold(count, kClientLibHeadSize + sizeof(LibSession) + kSlotSize))
            return E_FAIL;
        HRESULT hr = vyxdmobj_ClientLibListCreate(list, count);
        if (FAILED(hr))
            return hr;
        auto* libs = vyxutil_utlVyxListItems<ClientLib>(*list);
        for (DWORD i = 0; i < count; ++i) {
            hr = transportRead(&libs[i], in);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    });
}

// ---- The other library of a rendition output --------------------------------------------

namespace {

// Copies a text field into another, cut to fit with its terminator.
template <std::size_t N, std::size_t M> void copyText(char (&to)[N], const char (&from)[M])
{
    const std::size_t n = std::min(::strnlen(from, M), N - 1);
    std::memcpy(to, from, n);
    std::memset(to + n, 0, N - n);
}

// The login fields of each library type, the output's side first.
template <class Output, class Session> void mapLogin(Output& out, Session& s, bool toSession, LONG type)
{
    auto pair = [toSession](auto& outField, auto& sessionField) {
        if (toSession)
            copyText(sessionField, outField);
        else
            copyText(outField, sessionField);
    };
    switch (type) {
    case vyxLibTypeVelcorDoc:
        pair(out.kind1.achText1, s.velcorDoc.achUser);
        pair(out.kind1.achText2, s.velcorDoc.achPassword);
        pair(out.kind1.achText3, s.velcorDoc.achGroup);
        pair(out.kind1.achName1, s.velcorDoc.achLibraryMachine);
        pair(out.kind1.achName2, s.velcorDoc.achLibrarySystem);
        break;
    case vyxLibTypeBrixomDS:
        pair(out.kind2.achText1, s.brixom.achUser);
        pair(out.kind2.achText2, s.brixom.achPassword);
        pair(out.kind2.achText3, s.brixom.achGroup);
        pair(out.kind2.achName1, s.brixom.achLibrarySystem);
        pair(out.kind2.achName2, s.brixom.achLibraryMachine);
        pair(out.kind2.achText4, s.brixom.achSystemAndMachine);
        break;
    case vyxLibTypeHoldfastMgr:
        pair(out.kind3.achText1, s.holdfast.achUser);
        pair(out.kind3.achText2, s.holdfast.achPassword);
        pair(out.kind3.achText3, s.holdfast.achGroup);
        pair(out.kind3.achName1, s.holdfast.achLibrarySystem);
        break;
    default: break;
    }
}

} // namespace

HRESULT vyxdmobj_RendOutputToLibrary(ClientLib* lib, const RendOutputType1* output)
{
    if (!lib || !output)
        return E_POINTER;
    LibSession& session = lib->login;
    const LONG type = output->lDestinationKind;
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&session), type, vyxDmObjTypeSession, nullptr);
    copyText(session.hdr.achName, output->achName);
    copyText(session.achVyxLibraryMachine, output->achText);
    RendDestination destination = output->destination;
    mapLogin(destination, session, true, type);
    vyxdmobj_ObjectCopy(reinterpret_cast<DmObj*>(&lib->session), reinterpret_cast<const DmObj*>(&session));
    lib->dwFlags &= ~kClientLibAllowNetworkLogin;
    lib->dwFlags |= kClientLibAutoLogin;
    return S_OK;
}

HRESULT vyxdmobj_RendOutputFromSession(RendOutputType1* output, const LibSession* session)
{
    if (!session || !output)
        return E_POINTER;
    output->lDestinationKind = session->hdr.libType;
    copyText(output->achName, session->hdr.achName);
    copyText(output->achText, session->achVyxLibraryMachine);
    std::memset(&output->destination, 0, sizeof output->destination);
    LibSession copy = *session;
    mapLogin(output->destination, copy, false, session->hdr.libType);
    return S_OK;
}

void vyxdmobj_RendOutputClearPassword(RendOutputType1* output)
{
    if (!output)
        return;
    switch (output->lDestinationKind) {
    case vyxLibTypeVelcorDoc: std::memset(output->destination.kind1.achText2, 0, sizeof output->destination.kind1.achText2); break;
    case vyxLibTypeBrixomDS: std::memset(output->destination.kind2.achText2, 0, sizeof output->destination.kind2.achText2); break;
    case vyxLibTypeHoldfastMgr: std::memset(output->destination.kind3.achText2, 0, sizeof output->destination.kind3.achText2); break;
    default: break;
    }
}
