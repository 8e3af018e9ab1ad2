// client/automation/library.cpp — the library object: one library record
// with its login session, logging in and out, the session's user, groups and
// servers, and the items made from it; the record helpers of the commands.

#include "client/automation/apiobjects.h"
#include "client/automation/apimodel.h"

#include "client/commands/vyxclcmd.h"
#include "core/objects/dmobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cmdrecords.h"
#include "core/util/encryption.h"
#include "core/util/safestring.h"
#include "interfaces/libmgexports.h"
#include "library/cache/vyxcache.h"
#include "platform/environment.h"
#include "platform/safearray.h"

#include <cstring>
#include <strings.h>

namespace qanapi {

// ---- Record fields and command records ------------------------------------------------------

DWORD wordAt(const void* record, std::size_t offset) noexcept
{
    DWORD value = 0;
    std::memcpy(&value, static_cast<const BYTE*>(record) + offset, sizeof value);
    return value;
}
void setWordAt(void* record, std::size_t offset, DWORD value) noexcept
{
    std::memcpy(static_cast<BYTE*>(record) + offset, &value, sizeof value);
}
char* textAt(void* record, std::size_t offset) noexcept { return static_cast<char*>(record) + offset; }
void setText(void* record, std::size_t offset, std::size_t size, const char* text) noexcept
{
    vyxutil_utlSafeStrcpy(textAt(record, offset), size, text ? text : "");
}

Command::Command(LONG libType, LONG cmdId) noexcept
{
    DmObj* object = nullptr;
    if (SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&object, libType, vyxDmObjTypeDmCmd, nullptr)) && object) {
        cmd_ = reinterpret_cast<DmCmd*>(object);
        cmd_->cmdId = cmdId;
    }
}
Command::~Command() { reset(nullptr); }
void Command::reset(DmCmd* cmd) noexcept
{
    if (cmd_ && cmd_ != cmd) {
        detachBorrowed(cmd_);
        DmObj* object = reinterpret_cast<DmObj*>(cmd_);
        vyxdmobj_ObjectAllocFree(&object);
    }
    cmd_ = cmd;
}
DmCmd* Command::release() noexcept { return std::exchange(cmd_, nullptr); }

void detachBorrowed(DmCmd* cmd) noexcept
{
    if (!cmd)
        return;
    cmd->pProfile.release();
    cmd->pSecurity.release();
    cmd->pCpDoc.release();
    cmd->pVyxSearch.release();
    cmd->pResults.release();
    cmd->pBlock.release();
}

LONG commandLibType(const ClientLib* lib) noexcept
{
    if (lib && lib->session.hdr.libType)
        return lib->session.hdr.libType;
    if (lib && lib->login.hdr.libType)
        return lib->login.hdr.libType;
    return vyxLibTypeHoldfastMgr;
}

DmCmd* newQuietCommand(const ClientLib* lib, LONG cmdId) noexcept
{
    Command cmd(commandLibType(lib), cmdId);
    if (!cmd)
        return nullptr;
    setWordAt(cmd.get(), kCmdOptions, wordAt(cmd.get(), kCmdOptions) & ~opt::kQuietCleared);
    setWordAt(cmd.get(), kCmdDocsPerBatch, 0);
    setWordAt(cmd.get(), kCmdData, 0);   // the sub-operation: a plain login
    return cmd.release();
}

namespace {

constexpr std::size_t kPasswordChars = 63;
constexpr std::size_t kPasswordBlock = 64;
constexpr std::size_t kEncryptedPasswordSize = 145;
constexpr std::size_t kGroupChars = 32;
constexpr const char* kKeepSessionVariable = "ZEVOZIZIAPI_KEEPSESSION";
constexpr std::size_t kKeepSessionChars = 31;
constexpr LONG kCmdLogin = 23;
constexpr LONG kCmdLogout = 24;
constexpr LONG kValidateAdd = 4;


// The login fields of the record's settings for its library type.
struct LoginFields {
    char* user;
    std::size_t userSize;
    char* password;
    char* group;
    std::size_t groupSize;
    char* system;
    std::size_t systemSize;
    utlVyxList* groups;
};

LoginFields loginFields(LibSession& s) noexcept
{
    switch (s.hdr.libType) {
    case vyxLibTypeBrixomDS:
        return {s.brixom.achUser, sizeof s.brixom.achUser, s.brixom.achPassword, s.brixom.achGroup,
                sizeof s.brixom.achGroup, s.brixom.achLibrarySystem, sizeof s.brixom.achLibrarySystem,
                &s.brixom.groups};
    case vyxLibTypeVelcorDoc:
        return {s.velcorDoc.achLoginUser, sizeof s.velcorDoc.achLoginUser, s.velcorDoc.achPassword,
                s.velcorDoc.achGroup, sizeof s.velcorDoc.achGroup, s.velcorDoc.achLibrarySystem,
                sizeof s.velcorDoc.achLibrarySystem, &s.velcorDoc.groups};
    default:
        return {s.holdfast.achUser, sizeof s.holdfast.achUser, s.holdfast.achPassword, s.holdfast.achGroup,
                sizeof s.holdfast.achGroup, s.holdfast.achLibrarySystem, sizeof s.holdfast.achLibrarySystem,
                &s.holdfast.groups};
    }
}

// Clears a secret from memory in a way the compiler keeps.
void wipe(void* memory, std::size_t size) noexcept
{
    volatile BYTE* p = static_cast<volatile BYTE*>(memory);
    while (size--)
        *p++ = 0;
}

// The library part of a fresh record: a session record of the Holdfast type.
void initialiseRecord(ClientLib& lib) noexcept
{
    std::memset(static_cast<void*>(&lib), 0, sizeof lib);
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&lib.login), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession,
                              nullptr);
}

} // namespace

DmCmd* prepareLoginCommand(ClientLib* lib, const std::string& user, const std::string& password) noexcept
{
    if (!lib)
        return nullptr;
    LoginFields f = loginFields(lib->login);
    vyxutil_utlSafeStrcpy(f.user, f.userSize, user.c_str());
    char block[kPasswordBlock] = {};
    std::memcpy(block, password.data(), std::min(password.size(), kPasswordChars));
    char encrypted[kEncryptedPasswordSize] = {};
    DWORD size = sizeof encrypted;
    const BOOL done = vyxutil_utlStringEncrypt(encrypted, &size, block, sizeof block, nullptr, 0);
    wipe(block, sizeof block);
    if (!done)
        return nullptr;
    vyxutil_utlSafeStrcpy(f.password, kEncryptedPasswordSize, encrypted);
    wipe(encrypted, sizeof encrypted);
    return newQuietCommand(lib, kCmdLogin);
}

bool keepSessionRequested()
{
    const auto value = plat::environmentVariable(kKeepSessionVariable);
    if (!value)
        return false;
    const std::string text = value->substr(0, kKeepSessionChars);
    return strcasecmp(text.c_str(), "true") == 0;
}

// ---- The dispatch table ---------------------------------------------------------------------

const plat::DispatchTable& libraryTable()
{
    using T = plat::DispatchTableOf<IDMLibrary>;
    static const plat::DispatchTable table(IID_IDMLibrary, {
        T::propget<&IDMLibrary::get_DisplayName>("DisplayName", 0),
        T::propget<&IDMLibrary::get_ActiveGroup>("ActiveGroup", 1),
        T::propput<&IDMLibrary::put_ActiveGroup>("ActiveGroup", 1),
        T::propget<&IDMLibrary::get_Configuration>("Configuration", 2),
        T::propget<&IDMLibrary::get_DMLibraryServerName>("DMLibraryServerName", 3),
        T::propget<&IDMLibrary::get_ZEVoziziCacheServerName>("ZEVoziziCacheServerName", 4),
        T::propget<&IDMLibrary::get_DAVeruvaCacheServerName>("DAVeruvaCacheServerName", 5),
        T::propput<&IDMLibrary::put_DAVeruvaCacheServerName>("DAVeruvaCacheServerName", 5),
        T::propget<&IDMLibrary::get_DMSOAPServerURL>("DMSOAPServerURL", 6),
        T::propput<&IDMLibrary::put_DMSOAPServerURL>("DMSOAPServerURL", 6),
        T::propget<&IDMLibrary::get_Groups>("Groups", 7),
        T::propget<&IDMLibrary::get_IsLoggedIn>("IsLoggedIn", 8, {.types = {plat::VT_BOOL}}),
        T::propget<&IDMLibrary::get_SystemName>("SystemName", 9),
        T::propget<&IDMLibrary::get_UserName>("UserName", 0xa),
        T::method<&IDMLibrary::CreateItem>("CreateItem", 0xc, {.optional = 1, .result = true}),
        T::method<&IDMLibrary::CreateCompoundDocLink>("CreateCompoundDocLink", 0xd, {.result = true}),
        T::method<&IDMLibrary::CreateSearch>("CreateSearch", 0xe, {.result = true}),
        T::method<&IDMLibrary::LoadSearch>("LoadSearch", 0xf, {.result = true}),
        T::method<&IDMLibrary::Login>("Login", 0x10),
        T::method<&IDMLibrary::Logout>("Logout", 0x11),
        T::method<&IDMLibrary::RetrieveItemById>("RetrieveItemById", 0x13, {.optional = 1, .result = true}),
        T::method<&IDMLibrary::RetrieveItemByPid>("RetrieveItemByPid", 0x14, {.result = true}),
        T::method<&IDMLibrary::RetrieveItem>("RetrieveItem", 0x15, {.result = true}),
    });
    return table;
}

// ---- The object -------------------------------------------------------------------------------

LibraryObject::LibraryObject() { initialiseRecord(lib_); }

LibraryObject::~LibraryObject() { vyxdmobj_ClientLibFree(&lib_); }

HRESULT LibraryObject::copyRecord(const ClientLib& source) noexcept
{
    vyxdmobj_ClientLibFree(&lib_);
    return vyxdmobj_ClientLibCopy(&lib_, &source);
}

HRESULT LibraryObject::get_DisplayName(BSTR* name)
{
    return giveText(name, lib_.login.hdr.achName, sizeof lib_.login.hdr.achName);
}
HRESULT LibraryObject::get_ActiveGroup(BSTR* group)
{
    const LoginFields f = loginFields(lib_.login);
    return giveText(group, f.group, f.groupSize);
}
HRESULT LibraryObject::put_ActiveGroup(BSTR group)
{
    if (group == nullptr)
        return E_INVALIDARG;
    const LoginFields f = loginFields(lib_.login);
    copyToField(f.group, std::min(f.groupSize, kGroupChars + 1), group);
    return S_OK;
}
HRESULT LibraryObject::get_Configuration(IDMConfiguration** configuration)
{
    if (configuration == nullptr)
        return E_POINTER;
    *configuration = nullptr;
    return newConfiguration(this, configuration);
}
HRESULT LibraryObject::get_DMLibraryServerName(BSTR* name)
{
    return giveText(name, lib_.login.achVyxLibraryMachine, sizeof lib_.login.achVyxLibraryMachine);
}
HRESULT LibraryObject::get_ZEVoziziCacheServerName(BSTR* name)
{
    return giveText(name, lib_.login.achClientCacheServer, sizeof lib_.login.achClientCacheServer);
}
HRESULT LibraryObject::get_DAVeruvaCacheServerName(BSTR* name)
{
    return giveText(name, lib_.login.achServerCacheMachine, sizeof lib_.login.achServerCacheMachine);
}
HRESULT LibraryObject::put_DAVeruvaCacheServerName(BSTR name)
{
    if (name == nullptr)
        return E_INVALIDARG;
    copyToField(lib_.login.achServerCacheMachine, sizeof lib_.login.achServerCacheMachine, name);
    return S_OK;
}
HRESULT LibraryObject::get_DMSOAPServerURL(BSTR* url)
{
    return giveText(url, lib_.login.achSOAPServerURL, sizeof lib_.login.achSOAPServerURL);
}
HRESULT LibraryObject::put_DMSOAPServerURL(BSTR url)
{
    if (url == nullptr)
        return E_INVALIDARG;
    copyToField(lib_.login.achSOAPServerURL, sizeof lib_.login.achSOAPServerURL, url);
    return S_OK;
}

HRESULT LibraryObject::get_Groups(VARIANT* groups)
{
    if (groups == nullptr)
        return E_POINTER;
    plat::VariantClear(groups);
    const bool loggedIn = lib_.session.lLoggedIn == 1;
    const utlVyxList* list = loggedIn ? loginFields(lib_.session).groups : nullptr;
    const DWORD count = list && list->pArray.get() ? list->dwNumInList : 0;
    plat::SAFEARRAY* array = plat::SafeArrayCreateVector(plat::VT_VARIANT, 0, count);
    if (array == nullptr)
        return E_OUTOFMEMORY;
    const auto* names = count ? static_cast<const NameEntry*>(list->pArray.get()) : nullptr;
    for (DWORD i = 0; i < count; ++i) {
        plat::Variant name;
        name.vt = plat::VT_BSTR;
        name.bstrVal = newBstr(names[i].achName, sizeof names[i].achName);
        const LONG at = static_cast<LONG>(i);
        if (FAILED(plat::SafeArrayPutElement(array, &at, &name))) {
            plat::SafeArrayDestroy(array);
            return E_OUTOFMEMORY;
        }
    }
    groups->vt = plat::VT_ARRAY | plat::VT_VARIANT;
    groups->parray = array;
    return S_OK;
}

HRESULT LibraryObject::get_IsLoggedIn(VARIANT_BOOL* loggedIn)
{
    if (loggedIn == nullptr)
        return E_POINTER;
    *loggedIn = lib_.session.lLoggedIn == 1 ? plat::VARIANT_TRUE : plat::VARIANT_FALSE;
    return S_OK;
}
HRESULT LibraryObject::get_SystemName(BSTR* name)
{
    const LoginFields f = loginFields(lib_.login);
    return giveText(name, f.system, f.systemSize);
}
HRESULT LibraryObject::get_UserName(BSTR* name)
{
    const LoginFields f = loginFields(lib_.login);
    return giveText(name, f.user, f.userSize);
}

HRESULT LibraryObject::CreateItem(BSTR className, VARIANT stateName, IDMItem** item)
{
    if (item == nullptr)
        return E_POINTER;
    *item = nullptr;
    char state[65] = {};
    int stateGiven = 0;
    if (const HRESULT hr = getOptionalString(state, sizeof state, stateName, &stateGiven); FAILED(hr))
        return hr;
    DocId id{};
    id.lLibType = commandLibType(&lib_);
    copyToField(id.achDisplay2, sizeof id.achDisplay2, className);
    if (stateGiven) {
        // The state's display name, when the library has a state of that name.
        DmObj* stateCfg = nullptr;
        if (SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&stateCfg, commandLibType(&lib_), vyxDmObjTypeStateCfg,
                                                     nullptr)) &&
            stateCfg) {
            if (SUCCEEDED(vyxcache_clientReadObject(stateCfg, lib_.session.hdr.achName,
                                                    lib_.session.achClientCacheServer,
                                                    lib_.session.achSOAPServerURL, vyxDmObjTypeStateCfg, state)) &&
                stateCfg->hdr.achName2[0])
                vyxutil_utlSafeStrcpy(state, sizeof state, stateCfg->hdr.achName2);
            vyxdmobj_ObjectAllocFree(&stateCfg);
        }
        vyxutil_utlSafeStrcpy(id.achDisplay3, sizeof id.achDisplay3, state);
    }
    if (vyxvalidatecmd_wipcmdValidate(&id, kValidateAdd, 0, {}, &lib_) != 0)
        return E_INVALIDARG;

    ItemObject* created = nullptr;
    IDMItem* made = nullptr;
    if (const HRESULT hr = newItem(&created, &made); FAILED(hr))
        return hr;
    created->setLibrary(this);
    const std::string cls = ansiOf(className);
    if (const HRESULT hr = created->setClassAndState(cls.c_str(), stateGiven ? state : nullptr); FAILED(hr)) {
        made->Release();
        return hr;
    }
    *item = made;
    return S_OK;
}

HRESULT LibraryObject::CreateCompoundDocLink(IDMItemDescriptor* parent, IDMItemDescriptor* child,
                                             LONG relationshipType, IDMCompoundDocLink** link)
{
    if (parent == nullptr || child == nullptr || link == nullptr)
        return E_POINTER;
    *link = nullptr;
    DocId parentId{}, childId{};
    if (const HRESULT hr = documentIdOf(parent, &parentId); FAILED(hr))
        return hr;
    if (const HRESULT hr = documentIdOf(child, &childId); FAILED(hr))
        return hr;
    LinkObject* object = nullptr;
    IDMCompoundDocLink* made = nullptr;
    if (const HRESULT hr = newLink(&object, &made); FAILED(hr))
        return hr;
    object->node().parent = parentId;
    object->node().child = childId;
    if (const HRESULT hr = object->setRelationshipType(relationshipType); FAILED(hr)) {
        made->Release();
        return hr;
    }
    object->setLibrary(this);
    *link = made;
    return S_OK;
}

HRESULT LibraryObject::CreateSearch(LONG searchType, IDMSearch** search)
{
    if (search == nullptr)
        return E_POINTER;
    *search = nullptr;
    SearchObject* object = nullptr;
    IDMSearch* made = nullptr;
    if (const HRESULT hr = newSearch(&object, &made); FAILED(hr))
        return hr;
    HRESULT hr = object->setSearchType(searchType);
    if (SUCCEEDED(hr))
        hr = object->setLibrary(this);
    if (FAILED(hr)) {
        made->Release();
        return hr;
    }
    *search = made;
    return S_OK;
}

HRESULT LibraryObject::LoadSearch(IDMItemDescriptor* savedSearch, IDMSearch** search)
{
    if (savedSearch == nullptr || search == nullptr)
        return E_POINTER;
    *search = nullptr;
    DocId saved{};
    if (const HRESULT hr = documentIdOf(savedSearch, &saved); FAILED(hr))
        return hr;
    DmObj* record = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&record, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr)) ||
        !record)
        return E_OUTOFMEMORY;
    struct RecordScope {
        DmObj* record;
        ~RecordScope() { vyxdmobj_ObjectAllocFree(&record); }
    } recordScope{record};
    std::memcpy(reinterpret_cast<BYTE*>(record) + kSearchSavedDocument, &saved, sizeof saved);
    Command cmd(commandLibType(&lib_), kCmdSearch);
    if (!cmd)
        return E_OUTOFMEMORY;
    DmCmd* c = cmd.get();
    setWordAt(c, kCmdOptions, (wordAt(c, kCmdOptions) & ~(opt::kSilent - 1)) | opt::kSilent);   // bits 0 to 12 clear
    setWordAt(c, kCmdData, kSearchActionLoad);
    c->pVyxSearch = plat::Slot<DmObj>::adopt(record);
    utlVyxList none{};
    if (const int answer = vyxmaincmd_cmdProcess(&none, c, nullptr, {}, &lib_); answer != 0)
        return reportCommand(answer, c, &lib_);
    cmd.reset(nullptr);
    SearchObject* object = nullptr;
    IDMSearch* made = nullptr;
    if (const HRESULT hr = newSearch(&object, &made); FAILED(hr))
        return hr;
    HRESULT hr = object->setLibrary(this);
    if (SUCCEEDED(hr))
        hr = object->setSearchRecord(record);
    if (FAILED(hr)) {
        made->Release();
        return hr;
    }
    *search = made;
    return S_OK;
}

HRESULT LibraryObject::Login(BSTR userName, BSTR password)
{
    const std::string user = ansiOf(userName);
    std::string secret = ansiOf(password);
    Command cmd(prepareLoginCommand(&lib_, user, secret));
    wipe(secret.data(), secret.size());
    if (!cmd)
        return E_OUTOFMEMORY;
    utlVyxList none{};
    HRESULT hr = vyxmaincmd_cmdProcess(&none, cmd.get(), nullptr, {}, &lib_);
    hr = hr < 0 ? reportCommand(hr, cmd.get(), &lib_) : S_OK;
    if (keepSessionRequested() && !lib_.pIVyxDmsLibrary.get() &&
        SUCCEEDED(vyxlibmg_libraryObjectActivate(&lib_, 0, {})))
        keepSession_ = 1;
    return hr;
}

HRESULT LibraryObject::Logout()
{
    Command cmd(newQuietCommand(&lib_, kCmdLogout));
    if (!cmd)
        return E_OUTOFMEMORY;
    utlVyxList none{};
    HRESULT hr = vyxmaincmd_cmdProcess(&none, cmd.get(), nullptr, {}, &lib_);
    if (hr != 0)
        hr = reportCommand(hr, cmd.get(), &lib_);
    cmd.reset(nullptr);
    if (keepSession_)
        vyxlibmg_libraryObjectRelease(&lib_);
    return hr;
}

HRESULT LibraryObject::RetrieveItemById(BSTR itemId, VARIANT itemVersion, IDMItem** item)
{
    if (item == nullptr)
        return E_POINTER;
    *item = nullptr;
    if (plat::SysStringLen(itemId) == 0)
        return E_INVALIDARG;
    DocId id{};
    id.lLibType = commandLibType(&lib_);
    const TextField idText = itemIdField(id);
    copyToField(idText.text, idText.size, itemId);
    const TextField versionText = versionField(id);
    char version[kPathSize] = {};
    int given = 0;
    if (const HRESULT hr = getOptionalString(version, versionText.size, itemVersion, &given); FAILED(hr))
        return hr;
    if (given)
        vyxutil_utlSafeStrcpy(versionText.text, versionText.size, version);
    return loadItem(id, item);
}

HRESULT LibraryObject::RetrieveItemByPid(BSTR itemPid, IDMItem** item)
{
    if (item == nullptr)
        return E_POINTER;
    *item = nullptr;
    if (plat::SysStringLen(itemPid) == 0)
        return E_INVALIDARG;
    DocId id{};
    copyToField(id.id.holdfast.achIdentity, sizeof id.id.holdfast.achIdentity, itemPid);
    return loadItem(id, item);
}

HRESULT LibraryObject::RetrieveItem(IDMItemDescriptor* descriptor, IDMItem** item)
{
    if (descriptor == nullptr || item == nullptr)
        return E_POINTER;
    *item = nullptr;
    DocId id{};
    if (const HRESULT hr = documentIdOf(descriptor, &id); FAILED(hr))
        return hr;
    return loadItem(id, item);
}

HRESULT LibraryObject::loadItem(const DocId& id, IDMItem** item)
{
    ItemObject* created = nullptr;
    IDMItem* made = nullptr;
    if (const HRESULT hr = newItem(&created, &made); FAILED(hr))
        return hr;
    created->setLibrary(this);
    created->docId() = id;
    if (created->docId().lLibType == 0)
        created->docId().lLibType = commandLibType(&lib_);
    if (const HRESULT hr = created->refreshFromLibrary(false, true); FAILED(hr)) {
        made->Release();
        return hr;
    }
    *item = made;
    return S_OK;
}

HRESULT newLibrary(LibraryObject** object, IDMLibrary** library) noexcept
{
    if (const HRESULT hr = createObject<LibraryObject>(library); FAILED(hr))
        return hr;
    if (object)
        *object = static_cast<LibraryObject*>(*library);
    return S_OK;
}

} // namespace qanapi
