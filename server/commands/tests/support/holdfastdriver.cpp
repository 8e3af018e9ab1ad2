// server/commands/tests/support/holdfastdriver.cpp — the real Holdfast
// driver on a scratch repository, the double around it, and what every
// scratch-repository driver of the tests offers.

#include "server/commands/tests/support/holdfastdriver.h"

#include "server/commands/dispatch/vyxcmds.h"
#include "interfaces/vyxtransfer.h"
#include "platform/com.h"
#include "server/repository/holdfast/holdfast.h"

#include "core/objects/commands/dmcmd.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/searchresults.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/encryption.h"
#include "core/util/safestring.h"
#include "platform/bstr.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

namespace cmdtest {

namespace {

// The object layer's entry points, bound by name.
struct ObjHf {
    // Null until the HoldfastDriver constructor binds the slots. Taking each type from the
    // declared function keeps the calls through a slot in step with that function's signature.
    decltype(&vyxobjhf_ConnectionLogin) login = nullptr;
    decltype(&vyxobjhf_ConnectionLogout) logout = nullptr;
    decltype(&vyxobjhf_ConnectionGetInfo) getInfo = nullptr;
    decltype(&vyxobjhf_ObjectListRead) read = nullptr;
    decltype(&vyxobjhf_ObjectListWrite) write = nullptr;
    decltype(&vyxobjhf_ObjectListDelete) remove = nullptr;
};

// The session a client of a Holdfast library logs in with: library,
// repository, user and password.
HRESULT loginSession(VARIANT* v, const std::string& library, const std::string& repository, const std::string& user,
                     const std::string& password)
{
    // The session is filled on the stack and has no kind until vyxdmobj_ObjectInitialize runs, so
    // the texts go in after that call.
    LibSession s;
    vyxdmobj_ObjectInitialize(asDmObj(&s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
    putText(s.hdr.achName, library);
    putText(s.holdfast.achLibrarySystem, repository);
    putText(s.holdfast.achUser, user);
    // The password is passed apart from the record because its field takes the encrypted form.
    // writeLoginSession also frees what the session holds, on success and on failure, so nothing
    // is left to clean up here.
    return writeLoginSession(v, &s, s.holdfast.achPassword, sizeof s.holdfast.achPassword, password);
}

void addClientUser(hf::Connection& administrator, const std::string& user, const std::string& password)
{
    // The second value is made from the name: "ann" gives "User ann". The connection has to be
    // logged in already; HoldfastDriver passes the one it keeps, RealDriver one opened for the
    // call.
    administrator.users().addUser({user, "User " + user, "", "", "ClientUserEdit"}, password);
}

// A null pointer counts as empty, so callers can hand on an optional argument unchecked.
bool isEmpty(const VARIANT* v) { return !v || v->vt == plat::VT_EMPTY || v->vt == plat::VT_NULL; }

// A record of a kind rebuilt from its object variant, freed when it goes.
// Command records (kinds 76 and 78) get a block for every attachment their
// variant carries (set, profile, security ...), as the driver attaches them.
struct Record {
    // Owned by the record. It comes from one of three allocators and has to go back to the
    // matching free function.
    DmObj* object = nullptr;
    // Starts as a failure; users test it before they touch the object.
    HRESULT hr = E_FAIL;
    // Picks the allocator in the constructor and the free function in the destructor, so it has to
    // stay the same in between.
    LONG kind;
    Record(LONG kind, const VARIANT* variant) : kind(kind)
    {
        if (kind == vyxDmObjTypeDmCmd) {
            hr = vyxdmobj_DmCmdAllocCreateFromVariant(&object, variant);
            return;
        }
        if (kind == vyxDmObjTypeDocCmd) {
            hr = vyxdmobj_DocCmdAllocCreateFromVariant(&object, variant);
            return;
        }
        // Other kinds take two steps, a blank record and then its contents. If the second step
        // fails, hr tells so, and the destructor still frees the blank record.
        hr = vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, kind, nullptr);
        if (SUCCEEDED(hr))
            hr = vyxdmobj_ObjectCreateFromVariant(object, variant);
    }
    // Runs after a failed rebuild too, and follows the same choice by kind as the constructor.
    ~Record()
    {
        if (kind == vyxDmObjTypeDmCmd)
            vyxdmobj_DmCmdAllocFree(&object);
        else if (kind == vyxDmObjTypeDocCmd)
            vyxdmobj_DocCmdAllocFree(&object);
        else
            vyxdmobj_ObjectAllocFree(&object);
    }
    // An unchecked cast: the caller has to name the structure that belongs to the record's kind.
    template <class T>
    T* as() { return reinterpret_cast<T*>(object); }
    // Replaces the variant's contents with the record as it now stands. The record itself stays
    // owned here and can still be used afterwards.
    HRESULT writeBack(VARIANT* variant) const
    {
        plat::VariantClear(variant);
        return vyxdmobj_ObjectWriteToVariant(variant, object);
    }
};

// Runs fn on the record of the variant and writes the record back.
template <class Fn>
HRESULT onRecord(LONG kind, VARIANT* variant, Fn fn)
{
    // If the record can't be rebuilt, fn isn't called and the variant keeps what the caller put in
    // it.
    Record record(kind, variant);
    if (FAILED(record.hr))
        return E_FAIL;
    const HRESULT hr = fn(record.object);
    // Written back whatever fn answered, so that what it stored in the record on a failure also
    // reaches the caller. The result handed on is fn's own.
    record.writeBack(variant);
    return hr;
}

// An object list rebuilt from its variant (an empty variant: no objects).
struct ObjectList {
    utlVyxList list{};
    // Starts as success, unlike Record::hr, because an empty variant is a valid way to pass no
    // objects and skips the rebuild.
    HRESULT hr = S_OK;
    explicit ObjectList(const VARIANT* variant)
    {
        if (!isEmpty(variant))
            hr = vyxdmobj_ObjectListCreateFromVariant(&list, variant);
    }
    ~ObjectList() { vyxdmobj_ObjectListFree(&list); }
    HRESULT writeBack(VARIANT* variant) const
    {
        plat::VariantClear(variant);
        return vyxdmobj_ObjectListWriteToVariant(variant, &list);
    }
};

std::string& dispatcherName()
{
    // A local static handed out by reference: it exists from the first use, whatever the order in
    // which other globals are set up, and setDispatcherModule can assign to it.
    static std::string name = "QanCmdS";
    return name;
}

// The dispatcher, loaded by name on first use and kept.
struct Dispatcher {
    plat::ModuleHandle module;
    // Both entry points stay null if the module doesn't load, so each command tests its own
    // pointer before the call.
    VyxDmCmdServerDocIdCmdFn docIdCmd = nullptr;
    VyxDmCmdServerVyxSearchCmdFn searchCmd = nullptr;
    static Dispatcher& get()
    {
        // The initializer runs once per process, and its outcome is kept even when the load
        // failed: there is no second try, and later calls get the same null pointers.
        static Dispatcher d = [] {
            Dispatcher x;
            x.module = plat::loadModule(dispatcherName().c_str());
            if (x.module) {
                x.docIdCmd = plat::moduleFunction<VyxDmCmdServerDocIdCmdFn>(x.module, "VyxDmCmdServerDocIdCmd");
                x.searchCmd = plat::moduleFunction<VyxDmCmdServerVyxSearchCmdFn>(x.module, "VyxDmCmdServerVyxSearchCmd");
            }
            return x;
        }();
        return d;
    }
};

void initConnection(HfConnection* c, HfConnection* user, HfConnection* admin, void* driver)
{
    // Zeroing covers the embedded session too, so it has to come before vyxdmobj_ObjectInitialize,
    // which would otherwise be undone. For the same reason this is for a new connection, not one
    // whose session already holds something.
    std::memset(static_cast<void*>(c), 0, sizeof *c);
    vyxdmobj_ObjectInitialize(asDmObj(&c->session), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
    // Each connection gets both pointers, one of them to itself, so the pair can be reached from
    // either one.
    c->userConnection = user;
    c->adminConnection = admin;
    c->driver = driver;
}

} // namespace

std::string scratchName(const std::string& prefix)
{
    // Keeps names apart within the process, also when one test asks for several repositories.
    static int counter = 0;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Only the test's name is cut to 40 characters; prefix and counter stay whole. With the prefix
    // "cmd_", a test named "Reads/0" and a counter of 0, this gives "cmd_Reads/0_0", which the
    // loop below turns into "cmd_Reads_0_0". Outside a running test the middle part is "repo".
    std::string name = prefix + std::string(info ? info->name() : "repo").substr(0, 40) + "_" +
                       std::to_string(counter++);
    // The cast in the test matters: std::isalnum is undefined for negative values, which a plain
    // char can have for bytes above 127.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            c = '_';
    return name;
}

HRESULT writeLoginSession(VARIANT* variant, LibSession* session, char* passwordField, DWORD fieldSize,
                          const std::string& password)
{
    // Goes in as the room in the password field and is passed by address, so a copy is used and
    // the caller's value stays as it was.
    DWORD size = fieldSize;
    const HRESULT hr = vyxutil_utlStringEncrypt(passwordField, &size, password.data(),
                                                static_cast<DWORD>(password.size()), nullptr, 0)
                           ? vyxdmobj_ObjectWriteToVariant(variant, asDmObj(session))
                           : E_FAIL;
    // Reached on both paths. The caller hands over an initialized session and must not use its
    // contents after this call.
    vyxdmobj_ObjectFree(asDmObj(session));
    return hr;
}

// Has an effect only before the first command that reaches Dispatcher::get(), which reads the name
// once and keeps what it loaded.
void setDispatcherModule(const std::string& nameOrPath) { dispatcherName() = nameOrPath; }

// Defined here, so that the header needs no more than the name of this type. The pointers in fn
// are usable only while module stays loaded.
struct HoldfastDriver::Layer {
    plat::ModuleHandle module;
    ObjHf fn;
    hf::Connection setup;   // the administrator's own connection, for users
};

HoldfastDriver* HoldfastDriver::create(const std::string& library)
{
    // The repository has to exist before the constructor runs, because that connects to it as the
    // administrator.
    const std::string repository = scratchName("cmd_");
    hf::Connection::createRepository(repository, {kAdminUser, kAdminPassword});
    auto* driver = new HoldfastDriver(library, repository);
    EXPECT_EQ(driver->loginAs(kAdminUser, kAdminPassword), S_OK) << "log-in of the scratch repository's administrator";
    // The log-in above runs through enter() and is counted like a test's own call; the reset keeps
    // it out of the test's numbers.
    driver->resetCalls();
    return driver;
}

// Differs from create() in that the repository has to be there already, with the administrator
// account the tests use. Several drivers can thus work on one repository.
HoldfastDriver* HoldfastDriver::open(const std::string& repository, const std::string& library)
{
    auto* driver = new HoldfastDriver(library, repository);
    EXPECT_EQ(driver->loginAs(kAdminUser, kAdminPassword), S_OK) << "log-in of the repository's administrator";
    driver->resetCalls();
    return driver;
}

// The parameters are moved from, so real_ is opened with the members library_ and repository_,
// which must be initialized before it. The last argument leaves it logged out: SessionLogin()
// below passes the session on to it.
HoldfastDriver::HoldfastDriver(std::string library, std::string repository)
    : library_(std::move(library)), repository_(std::move(repository)), layer_(std::make_unique<Layer>()),
      user_(std::make_unique<HfConnection>()), admin_(std::make_unique<HfConnection>()),
      real_(RealDriver::open(repository_, library_, false))
{
    layer_->module = plat::loadModule("QanObjHf");
    EXPECT_TRUE(layer_->module) << plat::moduleErrorText();
    // Casts to the slot's own type, so one lambda serves all six signatures. A missing symbol is
    // reported through EXPECT_NE and leaves the slot null, while the constructor carries on with
    // the rest.
    auto bind = [&](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(plat::moduleSymbol(layer_->module, name));
        EXPECT_NE(slot, nullptr) << name;
    };
    bind(layer_->fn.login, "vyxobjhf_ConnectionLogin");
    bind(layer_->fn.logout, "vyxobjhf_ConnectionLogout");
    bind(layer_->fn.getInfo, "vyxobjhf_ConnectionGetInfo");
    bind(layer_->fn.read, "vyxobjhf_ObjectListRead");
    bind(layer_->fn.write, "vyxobjhf_ObjectListWrite");
    bind(layer_->fn.remove, "vyxobjhf_ObjectListDelete");
    layer_->setup.connect(repository_, kAdminUser, kAdminPassword);

    initConnection(user_.get(), user_.get(), admin_.get(), this);
    initConnection(admin_.get(), user_.get(), admin_.get(), this);
    // Both connections are otherwise set up alike; this value is what tells the administrator's
    // record from the user's.
    admin_->lAdminRecord = 1;
    // Both get the names now, because connection() may pick either of them before it has had a
    // log-in of its own.
    for (HfConnection* c : {user_.get(), admin_.get()}) {
        putText(c->session.hdr.achName, library_);
        putText(c->session.holdfast.achLibrarySystem, repository_);
    }
    // The default server for CfgCmd(); a test can put another in its place. The lambda holds this
    // driver's pointer, so a copy of it must not be called after the driver is gone.
    cfgServer = [this](::CfgCmd* command, utlVyxList* objects) { return objectLayerCfgCmd(command, objects); };
}

HoldfastDriver::~HoldfastDriver()
{
    // The order counts: the real driver is let go first, then each connection is logged out before
    // its session is freed, and the module is unloaded last because logout is code inside it. The
    // null test covers a symbol that wasn't bound.
    real_->Release();
    for (HfConnection* c : {user_.get(), admin_.get()}) {
        if (layer_->fn.logout)
            layer_->fn.logout(c);
        vyxdmobj_ObjectFree(asDmObj(&c->session));
    }
    if (layer_->module)
        plat::unloadModule(layer_->module);
}

std::optional<HRESULT> HoldfastDriver::enter(Call call, VARIANT* first, VARIANT* second)
{
    // Counted before the intercept is asked, so a call that a test answers itself still shows up
    // in the counts.
    ++counts_[static_cast<std::size_t>(call)];
    // A value from the intercept becomes the result of the call, and the method does nothing more.
    // If it returns E_FAIL for Call::ObjectCmd, for example, the count goes up by one and the real
    // driver never sees the command. An empty optional lets the call go on.
    if (intercept)
        return intercept(call, first, second);
    return std::nullopt;
}

int HoldfastDriver::totalCalls() const
{
    int n = 0;
    for (int c : counts_)
        n += c;
    return n;
}

// Chosen anew on each call. While the administrator count is above zero, log-ins, log-outs and
// session reads concern the administrator's connection; the user's keeps its own session
// meanwhile.
HfConnection* HoldfastDriver::connection() { return adminCount_ > 0 ? admin_.get() : user_.get(); }
LibSession& HoldfastDriver::session() { return connection()->session; }

void HoldfastDriver::addUser(const std::string& user, const std::string& password)
{
    // Uses the connection set up in the constructor, so it doesn't depend on who is logged in
    // through the driver at the moment.
    addClientUser(layer_->setup, user, password);
}

HRESULT HoldfastDriver::loginAs(const std::string& user, const std::string& password)
{
    plat::Variant v;
    const HRESULT hr = loginSession(&v, library_, repository_, user, password);
    // Takes the same way as a client's log-in, so it is counted and can be intercepted.
    return SUCCEEDED(hr) ? SessionLogin(&v) : hr;
}

// ---- IUnknown, IDispatch ---------------------------------------------------------

HRESULT HoldfastDriver::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid != plat::IID_IUnknown && iid != plat::IID_IDispatch && iid != IID_IVyxDmsLibrary)
        return E_NOINTERFACE;
    *object = static_cast<IVyxDmsLibrary*>(this);
    // The caller gets a reference of its own and has to release it.
    AddRef();
    return S_OK;
}
ULONG HoldfastDriver::AddRef() { return ++refs_; }
ULONG HoldfastDriver::Release()
{
    // The count is copied first, because refs_ no longer exists once the object has deleted
    // itself.
    const ULONG left = --refs_;
    if (left == 0)
        delete this;
    return left;
}
// Calls by name or dispatch id aren't offered by this driver; its users go through the interface's
// methods directly.
HRESULT HoldfastDriver::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }
HRESULT HoldfastDriver::GetTypeInfo(UINT, plat::LCID, plat::ITypeInfo**) { return E_NOTIMPL; }
HRESULT HoldfastDriver::GetIDsOfNames(REFIID, LPOLESTR*, UINT, plat::LCID, DISPID*) { return E_NOTIMPL; }
HRESULT HoldfastDriver::Invoke(DISPID, REFIID, plat::LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
{
    return E_NOTIMPL;
}

// ---- session ---------------------------------------------------------------------------

HRESULT HoldfastDriver::get_Session(VARIANT* s)
{
    if (auto answer = enter(Call::GetSession, s))
        return *answer;
    if (!s)
        return E_POINTER;
    plat::VariantClear(s);
    // Answers from the session of this driver's own connection, not from the real driver's.
    return vyxdmobj_ObjectWriteToVariant(s, asDmObj(&session()));
}

HRESULT HoldfastDriver::put_Session(const VARIANT* s)
{
    // The session is const and enter() takes writable variants, so the intercept gets no arguments
    // for this call.
    if (auto answer = enter(Call::PutSession))
        return *answer;
    if (!s)
        return E_POINTER;
    // The real driver gets the same session, to keep both in step, but its answer isn't passed on:
    // the result is that of rebuilding the session here.
    real_->put_Session(s);
    HfConnection* c = connection();
    // Logging out takes the whole connection, session included, so it comes before the old session
    // is freed and replaced.
    layer_->fn.logout(c);
    vyxdmobj_ObjectFree(asDmObj(&c->session));
    return vyxdmobj_ObjectCreateFromVariant(asDmObj(&c->session), s);
}

HRESULT HoldfastDriver::get_LibraryType(LONG* type)
{
    if (auto answer = enter(Call::GetLibraryType))
        return *answer;
    if (!type)
        return E_POINTER;
    *type = vyxLibTypeHoldfastMgr;
    return S_OK;
}

HRESULT HoldfastDriver::GetVersion(LONG* major, LONG* minor, LONG* build, LONG* revision)
{
    if (auto answer = enter(Call::GetVersion))
        return *answer;
    return real_->GetVersion(major, minor, build, revision);
}

HRESULT HoldfastDriver::SessionLogin(VARIANT* s)
{
    if (auto answer = enter(Call::SessionLogin, s))
        return *answer;
    if (!s)
        return E_POINTER;
    // The real driver logs in with the same session, handed over so that
    // its connection stays open between calls.
    plat::Variant given;
    // The real driver works on a copy, because a log-in may rewrite the variant it is given and
    // the one in s is still needed below. Its outcome doesn't decide the result; the log-in
    // through the object layer does.
    if (SUCCEEDED(plat::VariantCopy(&given, s)) && SUCCEEDED(real_->put_Session(&given)))
        real_->SessionLogin(&given);
    HfConnection* c = connection();
    vyxdmobj_ObjectFree(asDmObj(&c->session));
    HRESULT hr = vyxdmobj_ObjectCreateFromVariant(asDmObj(&c->session), s);
    if (FAILED(hr))
        return hr;
    std::memset(c->achClearPassword, 0, sizeof c->achClearPassword);
    // One less than the buffer, so that the last byte stays the zero written by memset and the
    // text is ended even at full length.
    DWORD size = sizeof c->achClearPassword - 1;
    // A failed decryption may leave part of a text behind, so the buffer is cleared again. The
    // log-in then goes on with an empty password, and the object layer decides on it.
    if (!vyxutil_utlStringDecrypt(c->achClearPassword, &size, c->session.holdfast.achPassword, nullptr, 0))
        std::memset(c->achClearPassword, 0, sizeof c->achClearPassword);
    hr = layer_->fn.login(c);
    // A kept session: the user's groups and rights, once, right after the log-in.
    if (SUCCEEDED(hr)) {
        c->session.holdfast.lKeepSession = 1;
        // A failure here replaces the result of the log-in, so the session counts as logged in
        // only when both calls succeeded.
        hr = layer_->fn.getInfo(c);
    }
    c->session.lLoggedIn = SUCCEEDED(hr) ? 1 : 0;
    // The caller's variant is rewritten after a refused log-in too, with lLoggedIn at 0. Only a
    // session that couldn't be rebuilt returns earlier and leaves the variant alone.
    plat::VariantClear(s);
    vyxdmobj_ObjectWriteToVariant(s, asDmObj(&c->session));
    return hr;
}

HRESULT HoldfastDriver::SessionLogout()
{
    if (auto answer = enter(Call::SessionLogout))
        return *answer;
    real_->SessionLogout();
    HfConnection* c = connection();
    // Only the flag changes; the rest of the session record stays and can still be read through
    // get_Session().
    c->session.lLoggedIn = 0;
    return layer_->fn.logout(c);
}

// ---- objects and searches --------------------------------------------------------------

HRESULT HoldfastDriver::objectList(LONG operation, ::ObjectCmd* command, utlVyxList* objects)
{
    // An empty list is a success with nothing to do, and this is tested before the operation, so
    // even an unknown operation gives S_OK for it.
    if (!objects->dwNumInList)
        return S_OK;
    switch (operation) {
    case kObjCmdWrite: return layer_->fn.write(command, objects, connection());
    case kObjCmdRead: return layer_->fn.read(command, objects, connection());
    case kObjCmdDelete: return layer_->fn.remove(command, objects, connection());
    default: return E_INVALIDARG;
    }
}

HRESULT HoldfastDriver::ObjectCmd(VARIANT* command, VARIANT* objects)
{
    if (auto answer = enter(Call::ObjectCmd, command, objects))
        return *answer;
    // Goes to the real driver and not through objectList(), which works on this driver's own
    // connection.
    return real_->ObjectCmd(command, objects);
}

HRESULT HoldfastDriver::SearchForObjects(VARIANT* search, VARIANT* result)
{
    if (auto answer = enter(Call::SearchForObjects, search, result))
        return *answer;
    return real_->SearchForObjects(search, result);
}

HRESULT HoldfastDriver::CfgCmd(VARIANT* command, VARIANT* objects, IUnknown** download, BSTR uploadFiles)
{
    if (auto answer = enter(Call::CfgCmd, command, objects))
        return *answer;
    // Set before the checks below, so the caller finds null there on each early return that
    // follows.
    if (download)
        *download = nullptr;
    if (!command || !objects)
        return E_POINTER;
    Record cmd(vyxDmObjTypeCfgCmd, command);
    ObjectList list(objects);
    // Both rebuilds have to succeed before a server runs; on a failure the caller's variants stay
    // unchanged.
    if (FAILED(cmd.hr) || FAILED(list.hr))
        return E_FAIL;
    // The server that also takes files comes first. If it is set, cfgServer isn't asked, even when
    // both are there; with neither, the command fails but is still written back.
    const HRESULT hr = cfgServerWithFiles
                           ? cfgServerWithFiles(cmd.as<::CfgCmd>(), &list.list, download,
                                                reinterpret_cast<const char16_t*>(uploadFiles))
                       : cfgServer ? cfgServer(cmd.as<::CfgCmd>(), &list.list)
                                   : E_FAIL;
    // Command and list go back whatever the server answered, so its error details and any changed
    // objects reach the caller.
    cmd.writeBack(command);
    list.writeBack(objects);
    return hr;
}

// The leading :: names the record type, since inside the class CfgCmd is the method. Any code
// outside the five below ends with E_FAIL before the object layer is reached.
HRESULT HoldfastDriver::objectLayerCfgCmd(::CfgCmd* command, utlVyxList* objects)
{
    LONG code = 0;
    // The code is copied out by its byte offset, which needs no named field and makes no demand on
    // alignment.
    std::memcpy(&code, reinterpret_cast<const BYTE*>(command) + kCfgCmdOperation, sizeof code);
    ::ObjectCmd objectCmd{};
    vyxdmobj_ObjectInitialize(asDmObj(&objectCmd), vyxLibTypeHoldfastMgr, vyxDmObjTypeObjectCmd, nullptr);
    LONG operation = 0;
    // Several codes share one operation of the object layer. Code 14 is run as a read, so whether
    // an object exists shows in the outcome of reading it; codes 3 and 5 are both a write.
    switch (code) {
    case 1:    // get
    case 14:   // exists
        operation = kObjCmdRead;
        break;
    case 3:    // new
    case 5:    // update
        operation = kObjCmdWrite;
        break;
    case 9:    // delete
        operation = kObjCmdDelete;
        break;
    default: return E_FAIL;
    }
    objectCmd.lOperation = operation;
    const HRESULT hr = objectList(operation, &objectCmd, objects);
    // The object layer reports into the local command, which the caller never sees, so the
    // description is carried over to the caller's record.
    if (FAILED(hr))
        std::memcpy(&command->errorDesc, &objectCmd.errorDesc, sizeof command->errorDesc);
    return hr;
}

HRESULT HoldfastDriver::VyxSearch(VARIANT* search, VARIANT* result)
{
    if (auto answer = enter(Call::VyxSearch, search, result))
        return *answer;
    return real_->VyxSearch(search, result);
}

HRESULT HoldfastDriver::CfgArchive(VARIANT* command, VARIANT* objects)
{
    if (auto answer = enter(Call::CfgArchive, command, objects))
        return *answer;
    return real_->CfgArchive(command, objects);
}

// ---- commands ----------------------------------------------------------------------------

HRESULT HoldfastDriver::DocIdCmd(VARIANT* command, VARIANT* docIds, VARIANT* extra, IUnknown** transfer, BSTR)
{
    if (auto answer = enter(Call::DocIdCmd, command, docIds))
        return *answer;
    if (!command)
        return E_POINTER;
    const Dispatcher& dispatcher = Dispatcher::get();
    if (!dispatcher.docIdCmd)
        return E_FAIL;
    Record cmd(vyxDmObjTypeDmCmd, command);
    if (FAILED(cmd.hr))
        return E_FAIL;
    // Stays an empty list when the caller passes no ids; the dispatcher gets a list either way and
    // may fill it.
    utlVyxList ids{};
    if (!isEmpty(docIds) && FAILED(vyxdmobj_DocIdListCreateFromVariant(&ids, docIds)))
        return E_FAIL;
    // The transfer slot holds the call's own transfer, never the client's word.
    BYTE* slot = reinterpret_cast<BYTE*>(cmd.object) + kDmCmdTransferSlot;
    const auto lent = plat::Slot<IUnknown>::adopt(transfer ? *transfer : nullptr);
    // The record's slot takes a 32-bit id in place of the pointer, as a pointer of a 64-bit
    // program wouldn't fit into it.
    const std::uint32_t lentId = lent.id();
    std::memcpy(slot, &lentId, sizeof lentId);

    const HRESULT hr = dispatcher.docIdCmd(cmd.as<DmCmd>(), &ids, extra, this);

    // Read again after the call, because the dispatcher may have put another transfer into the
    // slot.
    std::uint32_t backId = 0;
    std::memcpy(&backId, slot, sizeof backId);
    auto back = plat::Slot<IUnknown>::fromId(backId);
    IUnknown* returned = back.get();
    // If the dispatcher swapped the transfer, two ids are in use and the lent one has to be let go
    // on its own. If the id is unchanged, back.release() below covers it, and releasing it here as
    // well would do so twice.
    if (backId != lentId)
        plat::Slot<IUnknown>::fromId(lentId).release();
    back.release();
    if (transfer)
        *transfer = returned;
    // Cleared before the record is written back, so that the id, which has a meaning only during
    // this call, doesn't travel to the client.
    std::memset(slot, 0, sizeof backId);
    cmd.writeBack(command);
    // The list is returned even if the variant came in empty, so ids added by the dispatcher reach
    // the caller. Only a null pointer skips this.
    if (docIds) {
        plat::VariantClear(docIds);
        vyxdmobj_DocIdListWriteToVariant(docIds, &ids);
    }
    vyxdmobj_DocIdListFree(&ids);
    return hr;
}

HRESULT HoldfastDriver::CfgReplicate(VARIANT* command, VARIANT* objects, IVyxDmsLibrary* destination)
{
    if (auto answer = enter(Call::CfgReplicate, command, objects))
        return *answer;
    // The destination is passed as it came; RealDriver::CfgReplicate finds the driver behind a
    // test wrapper.
    return real_->CfgReplicate(command, objects, destination);
}

HRESULT HoldfastDriver::DocCmd(VARIANT* command, VARIANT* second)
{
    if (auto answer = enter(Call::DocCmd, command, second))
        return *answer;
    return real_->DocCmd(command, second);
}

HRESULT HoldfastDriver::FolderCmd(VARIANT* command, VARIANT* result)
{
    if (auto answer = enter(Call::FolderCmd, command, result))
        return *answer;
    return real_->FolderCmd(command, result);
}

HRESULT HoldfastDriver::VyxSearchCmd(VARIANT* search, VARIANT* results)
{
    if (auto answer = enter(Call::VyxSearchCmd, search, results))
        return *answer;
    if (!search)
        return E_POINTER;
    const Dispatcher& dispatcher = Dispatcher::get();
    if (!dispatcher.searchCmd)
        return E_FAIL;
    // Only the search record is rebuilt and written back. The results variant goes straight to the
    // dispatcher, which fills it itself, and this driver is passed along as the library to search
    // in.
    return onRecord(vyxDmObjTypeVyxSearch, search, [&](DmObj* s) {
        return dispatcher.searchCmd(reinterpret_cast<::VyxSearch*>(s), results, this);
    });
}

HRESULT HoldfastDriver::CreateUpload(IUnknown** upload)
{
    if (auto answer = enter(Call::CreateUpload))
        return *answer;
    return real_->CreateUpload(upload);
}

// ---- administrator session and logging ---------------------------------------------------

HRESULT HoldfastDriver::get_AdminEnabled(VARIANT_BOOL* enabled)
{
    if (auto answer = enter(Call::GetAdminEnabled))
        return *answer;
    if (!enabled)
        return E_POINTER;
    *enabled = static_cast<VARIANT_BOOL>(adminFlag_);   // 1, not VARIANT_TRUE, as the driver answers
    return S_OK;
}

HRESULT HoldfastDriver::put_AdminEnabled(VARIANT_BOOL enabled)
{
    if (auto answer = enter(Call::PutAdminEnabled))
        return *answer;
    real_->put_AdminEnabled(enabled);
    // Only VARIANT_TRUE switches on; every other value counts as off, including the 1 that
    // get_AdminEnabled answers.
    adminFlag_ = enabled == VARIANT_TRUE ? 1 : 0;
    // The flag holds the last request, while the count nests. On, on, off leaves the flag at 0 and
    // the count at 1, so connection() still gives the administrator's. An off at count 0 changes
    // nothing, which keeps the count from going negative.
    if (adminFlag_)
        ++adminCount_;
    else if (adminCount_ > 0)
        --adminCount_;
    return S_OK;
}

// Reads the session of the current connection, so the answer can change when the administrator's
// is switched on or off.
HRESULT HoldfastDriver::get_LoggingEnabled(VARIANT_BOOL* enabled)
{
    if (auto answer = enter(Call::GetLoggingEnabled))
        return *answer;
    if (!enabled)
        return E_POINTER;
    *enabled = session().lSessionLog ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT HoldfastDriver::get_LogFileName(BSTR* fileName)
{
    if (auto answer = enter(Call::GetLogFileName))
        return *answer;
    if (!fileName)
        return E_POINTER;
    *fileName = plat::bstrFromUtf8(session().achSessionLogFile);
    // A null string here means that none could be made; otherwise the caller owns the string and
    // frees it.
    return *fileName ? S_OK : E_OUTOFMEMORY;
}

// ---- one object at a time, for tests ---------------------------------------------------------

namespace {

// Sends a single object through ObjectCmd() the way a client would, as a command variant and a
// list of one. Each step runs only if those before it succeeded, and the first failure is the
// result.
HRESULT oneObject(ScratchLibrary& driver, LONG operation, DmObj* object)
{
    DmObj* command = nullptr;
    HRESULT hr = vyxdmobj_ObjectAllocInitialize(&command, vyxLibTypeHoldfastMgr, vyxDmObjTypeObjectCmd, nullptr);
    if (FAILED(hr))
        return hr;
    reinterpret_cast<::ObjectCmd*>(command)->lOperation = operation;
    utlVyxList list{};
    // Made with one entry, so the object can be copied straight into the first place of the array.
    hr = vyxdmobj_ObjectListCreate(&list, 1);
    if (SUCCEEDED(hr))
        hr = vyxdmobj_ObjectCopy(static_cast<DmObj*>(list.pArray.get()), object);
    plat::Variant c, l;
    if (SUCCEEDED(hr))
        hr = vyxdmobj_ObjectWriteToVariant(&c, command);
    if (SUCCEEDED(hr))
        hr = vyxdmobj_ObjectListWriteToVariant(&l, &list);
    // From here on the variants carry the command and the list, so the records can go before the
    // driver is called, on failure as well.
    vyxdmobj_ObjectListFree(&list);
    vyxdmobj_ObjectAllocFree(&command);
    if (SUCCEEDED(hr))
        hr = driver.ObjectCmd(&c, &l);
    // Only a read brings something back. The object is replaced if exactly one came back; with any
    // other count it stays as the caller gave it. Its old contents are freed first, since the copy
    // takes their place.
    if (SUCCEEDED(hr) && operation == kObjCmdRead) {
        utlVyxList back{};
        hr = vyxdmobj_ObjectListCreateFromVariant(&back, &l);
        if (SUCCEEDED(hr) && back.dwNumInList == 1) {
            vyxdmobj_ObjectFree(object);
            hr = vyxdmobj_ObjectCopy(object, static_cast<DmObj*>(back.pArray.get()));
        }
        vyxdmobj_ObjectListFree(&back);
    }
    return hr;
}

} // namespace

// These three call ObjectCmd() on the driver itself, so on a HoldfastDriver they are counted and
// can be intercepted.
HRESULT ScratchLibrary::writeObject(DmObj* object) { return oneObject(*this, kObjCmdWrite, object); }
HRESULT ScratchLibrary::readObject(DmObj* object) { return oneObject(*this, kObjCmdRead, object); }
HRESULT ScratchLibrary::deleteObject(DmObj* object) { return oneObject(*this, kObjCmdDelete, object); }

// ---- the real driver ------------------------------------------------------------------------

RealDriver* RealDriver::create(const std::string& library)
{
    const std::string repository = scratchName("cmd_");
    hf::Connection::createRepository(repository, {kAdminUser, kAdminPassword});
    return open(repository, library);
}

RealDriver* RealDriver::open(const std::string& repository, const std::string& library, bool logIn)
{
    // The driver's module and the modules it links stay loaded for the
    // program: several of them keep trace logs for the life of the process.
    static const plat::ModuleHandle pinned = [] {
        // Both servers have to be registered before make() asks for the driver's class. As part of
        // a static's initializer, this happens once per process, on the first open().
        qantest::registerComServer("QanTrans");
        qantest::registerComServer("QanLibHf");
        return plat::loadModule("QanLibHf");
    }();
    EXPECT_TRUE(pinned) << plat::moduleErrorText();
    auto* driver = new RealDriver(library, repository);
    // A failure in here is recorded for the test but the wrapper is returned all the same, with
    // driver_ possibly null.
    driver->make(CLSID_VyxDmsLibraryHoldfast, logIn);
    return driver;
}

void RealDriver::make(const CLSID& driverClass, bool logIn)
{
    EXPECT_EQ(plat::CoCreateInstance(driverClass, nullptr, plat::CLSCTX_INPROC_SERVER, IID_IVyxDmsLibrary,
                                     reinterpret_cast<void**>(&driver_)),
              S_OK)
        << "the driver made through the COM stand-in";
    // HoldfastDriver opens its real driver without a log-in and later hands it each session
    // through its own SessionLogin().
    if (driver_ && logIn) {
        EXPECT_EQ(loginAs(kAdminUser, kAdminPassword), S_OK) << "log-in of the library's administrator";
    }
}

RealDriver::RealDriver(std::string library, std::string repository)
    : library_(std::move(library)), repository_(std::move(repository)), session_(std::make_unique<LibSession>())
{
    // Initialized at once, so that session() and the destructor can free the record even if no
    // session was ever read.
    vyxdmobj_ObjectInitialize(asDmObj(session_.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
}

RealDriver::~RealDriver()
{
    if (driver_)
        driver_->Release();
    vyxdmobj_ObjectFree(asDmObj(session_.get()));
}

LibSession& RealDriver::session()
{
    // Fetches the driver's session anew on each call and returns a reference to the copy kept
    // here. Changes to that copy reach the driver only through applySession(), and another
    // session() call before that overwrites them. If the driver gives no session, the last copy is
    // returned.
    plat::Variant v;
    if (driver_ && SUCCEEDED(driver_->get_Session(&v))) {
        vyxdmobj_ObjectFree(asDmObj(session_.get()));
        EXPECT_EQ(vyxdmobj_ObjectCreateFromVariant(asDmObj(session_.get()), &v), S_OK);
    }
    return *session_;
}

HRESULT RealDriver::applySession()
{
    if (!driver_)
        return E_FAIL;
    // The edited session goes in as one not yet logged in, and the log-in at the end sets the
    // state again.
    session_->lLoggedIn = 0;
    plat::Variant v;
    // Written before the log-out, so if this fails the driver keeps the session it has.
    HRESULT hr = vyxdmobj_ObjectWriteToVariant(&v, asDmObj(session_.get()));
    if (SUCCEEDED(hr))
        hr = driver_->SessionLogout();
    if (SUCCEEDED(hr))
        hr = driver_->put_Session(&v);
    return SUCCEEDED(hr) ? driver_->SessionLogin(&v) : hr;
}

void RealDriver::addUser(const std::string& user, const std::string& password)
{
    // A connection for this call alone, so the driver's own session and rights play no part.
    hf::Connection administrator;
    administrator.connect(repository_, kAdminUser, kAdminPassword);
    addClientUser(administrator, user, password);
}

HRESULT RealDriver::loginSession(VARIANT* session, const std::string& user, const std::string& password)
{
    // The qualifier is needed: inside the class the plain name means this method, which hides the
    // free function.
    return cmdtest::loginSession(session, library_, repository_, user, password);
}

HRESULT RealDriver::loginAs(const std::string& user, const std::string& password)
{
    if (!driver_)
        return E_FAIL;
    // Handed over first, so that the connection stays open between calls.
    plat::Variant v;
    HRESULT hr = loginSession(&v, user, password);
    if (SUCCEEDED(hr))
        hr = driver_->put_Session(&v);
    return SUCCEEDED(hr) ? driver_->SessionLogin(&v) : hr;
}

// The interface returned belongs to the driver inside, not to this wrapper, and so does the
// reference taken on it. AddRef() and Release() below count the wrapper alone.
HRESULT RealDriver::QueryInterface(REFIID iid, void** object) { return driver_->QueryInterface(iid, object); }
ULONG RealDriver::AddRef() { return ++refs_; }
ULONG RealDriver::Release()
{
    const ULONG left = --refs_;
    if (left == 0)
        delete this;
    return left;
}
HRESULT RealDriver::GetTypeInfoCount(UINT* count) { return driver_->GetTypeInfoCount(count); }
HRESULT RealDriver::GetTypeInfo(UINT index, plat::LCID lcid, plat::ITypeInfo** info)
{
    return driver_->GetTypeInfo(index, lcid, info);
}
HRESULT RealDriver::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, plat::LCID lcid, DISPID* ids)
{
    return driver_->GetIDsOfNames(iid, names, count, lcid, ids);
}
HRESULT RealDriver::Invoke(DISPID id, REFIID iid, plat::LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* exception, UINT* argError)
{
    return driver_->Invoke(id, iid, lcid, flags, params, result, exception, argError);
}
// The methods from here on hand their arguments to the driver as they are, without testing
// driver_, so they need a wrapper whose make() succeeded.
HRESULT RealDriver::get_Session(VARIANT* s) { return driver_->get_Session(s); }
HRESULT RealDriver::put_Session(const VARIANT* s) { return driver_->put_Session(s); }
HRESULT RealDriver::get_LibraryType(LONG* type) { return driver_->get_LibraryType(type); }
HRESULT RealDriver::GetVersion(LONG* major, LONG* minor, LONG* build, LONG* revision)
{
    return driver_->GetVersion(major, minor, build, revision);
}
HRESULT RealDriver::SessionLogin(VARIANT* s) { return driver_->SessionLogin(s); }
HRESULT RealDriver::SessionLogout() { return driver_->SessionLogout(); }
HRESULT RealDriver::ObjectCmd(VARIANT* command, VARIANT* objects) { return driver_->ObjectCmd(command, objects); }
HRESULT RealDriver::SearchForObjects(VARIANT* search, VARIANT* result)
{
    return driver_->SearchForObjects(search, result);
}
HRESULT RealDriver::CfgCmd(VARIANT* command, VARIANT* objects, IUnknown** download, BSTR uploadFiles)
{
    return driver_->CfgCmd(command, objects, download, uploadFiles);
}
HRESULT RealDriver::VyxSearch(VARIANT* search, VARIANT* result) { return driver_->VyxSearch(search, result); }
HRESULT RealDriver::CfgArchive(VARIANT* command, VARIANT* objects) { return driver_->CfgArchive(command, objects); }
HRESULT RealDriver::DocIdCmd(VARIANT* command, VARIANT* docIds, VARIANT* extra, IUnknown** transfer,
                             BSTR uploadFiles)
{
    return driver_->DocIdCmd(command, docIds, extra, transfer, uploadFiles);
}
HRESULT RealDriver::CfgReplicate(VARIANT* command, VARIANT* objects, IVyxDmsLibrary* destination)
{
    // A driver of the tests as the destination means the real driver it
    // passes its calls to.
    if (auto* real = dynamic_cast<RealDriver*>(destination))
        destination = real->library();
    else if (auto* wrapped = dynamic_cast<HoldfastDriver*>(destination))
        destination = wrapped->real_->library();
    // A destination that is neither of the two test drivers, null included, arrives here
    // unchanged.
    return driver_->CfgReplicate(command, objects, destination);
}
HRESULT RealDriver::DocCmd(VARIANT* command, VARIANT* second) { return driver_->DocCmd(command, second); }
HRESULT RealDriver::FolderCmd(VARIANT* command, VARIANT* result) { return driver_->FolderCmd(command, result); }
HRESULT RealDriver::VyxSearchCmd(VARIANT* search, VARIANT* results) { return driver_->VyxSearchCmd(search, results); }
HRESULT RealDriver::CreateUpload(IUnknown** upload) { return driver_->CreateUpload(upload); }
HRESULT RealDriver::get_AdminEnabled(VARIANT_BOOL* enabled) { return driver_->get_AdminEnabled(enabled); }
HRESULT RealDriver::put_AdminEnabled(VARIANT_BOOL enabled) { return driver_->put_AdminEnabled(enabled); }
HRESULT RealDriver::get_LoggingEnabled(VARIANT_BOOL* enabled) { return driver_->get_LoggingEnabled(enabled); }
HRESULT RealDriver::get_LogFileName(BSTR* fileName) { return driver_->get_LogFileName(fileName); }

} // namespace cmdtest
