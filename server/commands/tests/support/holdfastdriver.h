// server/commands/tests/support/holdfastdriver.h — library drivers for the
// tests of the server command and configuration libraries, each on a scratch
// repository made for it and logged in as its administrator.
//
// RealDriver is the Holdfast driver itself: QanLibHf made through the COM
// stand-in by its class id, the session handed over (put_Session) so that
// its connection stays open between calls. Tests whose checks the real
// driver can serve use it.
//
// HoldfastDriver is a double for the tests that need what the real driver
// cannot give: a fault injected into one call, a count of the calls the code
// under test makes, or an answer standing in for a part. It wraps a real
// driver (RealDriver) logged in alike, which serves its object, document,
// folder and search calls and its uploads. Its document and search commands
// go to the command dispatcher QanCmdS (loaded by name) with the double as
// the driver the commands call back, so that their calls back pass through
// the double too; its configuration commands go to `cfgServer`, which by
// default runs get, new, update, delete and exists straight on the
// repository object layer QanObjHf (a test of the configuration dispatcher
// points it at that dispatcher).
//
// The double keeps the two connection records of the Holdfast driver, the
// user's and the administrator's, logged in on the object layer: they give
// the session it shows (session(), get_Session, the library log settings)
// and serve tests that call the object layer themselves (connection()).
// put_AdminEnabled(VARIANT_TRUE) makes the following calls, SessionLogin
// included, use the administrator's record (and the real driver's
// administrator state) until as many switches back have followed.
//
// Hooks of the double: `intercept` sees every call first (with the call's
// VARIANT arguments, null where the call has none) and may answer it itself,
// which serves to inject a fault; `calls` counts every call by kind.
//
// In a test (link QanServerTestDriver):
//     cmdtest::LibraryRef driver(cmdtest::RealDriver::create("MyLib"));
//     driver->writeObject(record);                  // setup through the driver
//     vyxcduts_cfgRead(object, driver.get(), 2);    // the code under test, given the driver
// and with a fault:
//     cmdtest::DriverRef driver(cmdtest::HoldfastDriver::create("MyLib"));
//     driver->intercept = [](cmdtest::Call c, VARIANT*, VARIANT*) -> std::optional<HRESULT> {
//         if (c == cmdtest::Call::DocCmd) return E_ACCESSDENIED;   // a fault
//         return std::nullopt;                      // everything else forwarded
//     };
// The library name keys the server cache ("daveruva/") that cache-first reads
// use; give each test its own name when it writes cache files.
#pragma once

#include "interfaces/vyxdms.h"
#include "server/repository/holdfast/objhf/objhf.h"

#include "core/objects/records/records.h"
#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "platform/module.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace cmdtest {

// The repository's first administrator, made with every scratch repository.
inline constexpr const char* kAdminUser = "admin";
inline constexpr const char* kAdminPassword = "first-admin-secret";
// The library name that sessions carry (the name cache reads go by).
inline constexpr const char* kLibraryName = "CmdTestLib";

enum class Call {
    GetSession, PutSession, GetLibraryType, GetVersion, SessionLogin, SessionLogout, ObjectCmd,
    SearchForObjects, CfgCmd, VyxSearch, CfgArchive, DocIdCmd, CfgReplicate, DocCmd, FolderCmd,
    VyxSearchCmd, CreateUpload, GetAdminEnabled, PutAdminEnabled, GetLoggingEnabled, GetLogFileName,
    Count
};

// What every scratch-repository driver of the tests offers besides the
// driver's interface.
class ScratchLibrary : public IVyxDmsLibrary {
public:
    // The repository's name.
    virtual const std::string& repository() const = 0;
    // The session of the record in use (the administrator's while enabled).
    virtual LibSession& session() = 0;
    // A user of the repository with the privilege set "ClientUserEdit".
    virtual void addUser(const std::string& user, const std::string& password) = 0;
    // Logs the record in use in as this user (through SessionLogin).
    virtual HRESULT loginAs(const std::string& user, const std::string& password) = 0;

    // Writes, reads or deletes one object through ObjectCmd (setup and
    // checks of tests).
    HRESULT writeObject(DmObj* object);
    HRESULT readObject(DmObj* object);
    HRESULT deleteObject(DmObj* object);

protected:
    virtual ~ScratchLibrary() = default;
};

// The real driver (see above). Its IVyxDmsLibrary methods pass each call
// unchanged to the driver object; library() is that object itself. The
// Brixom driver of the tests (brixomdriver.h) is one too, on its own kind
// of repository.
class RealDriver : public ScratchLibrary {
public:
    static constexpr const char* kTypeName = "Holdfast";

    // A fresh repository named after the running test, the driver logged in
    // as its administrator. Starts with one reference, the caller's.
    static RealDriver* create(const std::string& library = kLibraryName);
    // A driver on an existing scratch repository (another process's, say),
    // logged in as its administrator.
    // Without `logIn` the driver is made but not logged in.
    static RealDriver* open(const std::string& repository, const std::string& library = kLibraryName,
                            bool logIn = true);

    IVyxDmsLibrary* library() const { return driver_; }

    // IUnknown (interfaces are the driver's own), IDispatch.
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT index, plat::LCID lcid, plat::ITypeInfo** info) override;
    HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, plat::LCID lcid, DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID iid, plat::LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argError) override;

    // IVyxDmsLibrary.
    HRESULT get_Session(VARIANT* session) override;
    HRESULT put_Session(const VARIANT* session) override;
    HRESULT get_LibraryType(LONG* libraryType) override;
    HRESULT GetVersion(LONG* major, LONG* minor, LONG* build, LONG* revision) override;
    HRESULT SessionLogin(VARIANT* session) override;
    HRESULT SessionLogout() override;
    HRESULT ObjectCmd(VARIANT* command, VARIANT* objects) override;
    HRESULT SearchForObjects(VARIANT* search, VARIANT* result) override;
    HRESULT CfgCmd(VARIANT* command, VARIANT* objects, IUnknown** download, BSTR uploadFiles) override;
    HRESULT VyxSearch(VARIANT* search, VARIANT* result) override;
    HRESULT CfgArchive(VARIANT* command, VARIANT* objects) override;
    HRESULT DocIdCmd(VARIANT* command, VARIANT* docIds, VARIANT* extra, IUnknown** transfer,
                     BSTR uploadFiles) override;
    HRESULT CfgReplicate(VARIANT* command, VARIANT* objects, IVyxDmsLibrary* destination) override;
    HRESULT DocCmd(VARIANT* command, VARIANT* second) override;
    HRESULT FolderCmd(VARIANT* command, VARIANT* result) override;
    HRESULT VyxSearchCmd(VARIANT* search, VARIANT* results) override;
    HRESULT CreateUpload(IUnknown** upload) override;
    HRESULT get_AdminEnabled(VARIANT_BOOL* enabled) override;
    HRESULT put_AdminEnabled(VARIANT_BOOL enabled) override;
    HRESULT get_LoggingEnabled(VARIANT_BOOL* enabled) override;
    HRESULT get_LogFileName(BSTR* fileName) override;

    const std::string& repository() const override { return repository_; }
    // A copy of the session in use as the driver gives it, taken anew on
    // each call; changes to it reach the driver through applySession().
    LibSession& session() override;
    // Logs the record in use in again with the session as changed.
    HRESULT applySession();
    void addUser(const std::string& user, const std::string& password) override;
    // Hands the session of the user over (put_Session), so that the
    // connection stays open between calls, and logs it in.
    HRESULT loginAs(const std::string& user, const std::string& password) override;

protected:
    RealDriver(std::string library, std::string repository);
    ~RealDriver() override;

    // The session a client of the driver's library type logs in with.
    virtual HRESULT loginSession(VARIANT* session, const std::string& user, const std::string& password);
    // Makes the driver object of the class through the COM stand-in and, when
    // asked, logs the administrator in.
    void make(const CLSID& driverClass, bool logIn);

    ULONG refs_ = 1;
    IVyxDmsLibrary* driver_ = nullptr;
    std::string library_;
    std::string repository_;
    std::unique_ptr<LibSession> session_;
};

class HoldfastDriver final : public ScratchLibrary {
    friend class RealDriver;

public:
    // A fresh repository named after the running test, the driver logged in
    // as its administrator. Starts with one reference, the caller's.
    static HoldfastDriver* create(const std::string& library = kLibraryName);
    // A driver on an existing scratch repository (another process's, say),
    // logged in as its administrator.
    static HoldfastDriver* open(const std::string& repository, const std::string& library = kLibraryName);

    // IUnknown, IDispatch (no dispatch by name: E_NOTIMPL).
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetTypeInfoCount(UINT*) override;
    HRESULT GetTypeInfo(UINT, plat::LCID, plat::ITypeInfo**) override;
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, plat::LCID, DISPID*) override;
    HRESULT Invoke(DISPID, REFIID, plat::LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;

    // IVyxDmsLibrary.
    HRESULT get_Session(VARIANT* session) override;
    HRESULT put_Session(const VARIANT* session) override;
    HRESULT get_LibraryType(LONG* libraryType) override;
    HRESULT GetVersion(LONG* major, LONG* minor, LONG* build, LONG* revision) override;
    HRESULT SessionLogin(VARIANT* session) override;
    HRESULT SessionLogout() override;
    HRESULT ObjectCmd(VARIANT* command, VARIANT* objects) override;
    HRESULT SearchForObjects(VARIANT* search, VARIANT* result) override;
    HRESULT CfgCmd(VARIANT* command, VARIANT* objects, IUnknown** download, BSTR uploadFiles) override;
    HRESULT VyxSearch(VARIANT* search, VARIANT* result) override;
    HRESULT CfgArchive(VARIANT* command, VARIANT* objects) override;
    HRESULT DocIdCmd(VARIANT* command, VARIANT* docIds, VARIANT* extra, IUnknown** transfer,
                     BSTR uploadFiles) override;
    HRESULT CfgReplicate(VARIANT* command, VARIANT* objects, IVyxDmsLibrary* destination) override;
    HRESULT DocCmd(VARIANT* command, VARIANT* second) override;
    HRESULT FolderCmd(VARIANT* command, VARIANT* result) override;
    HRESULT VyxSearchCmd(VARIANT* search, VARIANT* results) override;
    HRESULT CreateUpload(IUnknown** upload) override;
    HRESULT get_AdminEnabled(VARIANT_BOOL* enabled) override;
    HRESULT put_AdminEnabled(VARIANT_BOOL enabled) override;
    HRESULT get_LoggingEnabled(VARIANT_BOOL* enabled) override;
    HRESULT get_LogFileName(BSTR* fileName) override;

    // ---- for tests -------------------------------------------------------------

    // Sees every call first; an answer ends the call with it, nullopt lets
    // the driver go on.
    std::function<std::optional<HRESULT>(Call call, VARIANT* first, VARIANT* second)> intercept;
    // Carries out a configuration command (kind 75) on its object list, in
    // the records the driver rebuilt from the variants.
    std::function<HRESULT(::CfgCmd* command, utlVyxList* objects)> cfgServer;
    // The same with the files that travel (the client's download slot and
    // upload list); used in place of cfgServer when set.
    std::function<HRESULT(::CfgCmd* command, utlVyxList* objects, IUnknown** download, const char16_t* uploadFiles)>
        cfgServerWithFiles;

    int calls(Call call) const { return counts_[static_cast<std::size_t>(call)]; }
    int totalCalls() const;
    void resetCalls() { counts_.fill(0); }

    const std::string& repository() const override { return repository_; }
    LibSession& session() override;
    // The connection record in use (the administrator's while enabled).
    HfConnection* connection();
    void addUser(const std::string& user, const std::string& password) override;
    HRESULT loginAs(const std::string& user, const std::string& password) override;
    // The direct mapping of configuration commands onto the object layer
    // (the default cfgServer).
    HRESULT objectLayerCfgCmd(::CfgCmd* command, utlVyxList* objects);

private:
    HoldfastDriver(std::string library, std::string repository);
    ~HoldfastDriver() override;

    std::optional<HRESULT> enter(Call call, VARIANT* first = nullptr, VARIANT* second = nullptr);
    HRESULT objectList(LONG operation, ::ObjectCmd* command, utlVyxList* objects);

    struct Layer;
    ULONG refs_ = 1;
    std::string library_;
    std::string repository_;
    std::unique_ptr<Layer> layer_;
    std::unique_ptr<HfConnection> user_;
    std::unique_ptr<HfConnection> admin_;
    // The real driver that serves the calls the double does not carry out
    // itself, logged in alike.
    RealDriver* real_;
    // The administrator switch, counted as the real driver counts it: the
    // flag of the last switch, and the switches on not yet switched off.
    LONG adminFlag_ = 0;
    LONG adminCount_ = 0;
    std::array<int, static_cast<std::size_t>(Call::Count)> counts_{};
};

// Copies the text into a record's field, cut to fit.
template <std::size_t N>
void putText(char (&field)[N], const std::string& text)
{
    vyxutil_utlSafeStrcpy(field, N, text.c_str());
}

// A name for a scratch repository or server: the prefix, the running test's
// name (cut, so that the name stays within the length a name may have) and
// a counter, so that two of one test stay apart.
std::string scratchName(const std::string& prefix);
// Writes the login session into the variant with the password as the client
// keeps it (encrypted with the configured key); frees the session.
HRESULT writeLoginSession(VARIANT* variant, LibSession* session, char* passwordField, DWORD fieldSize,
                          const std::string& password);

// The command dispatcher that DocIdCmd and VyxSearchCmd call: "QanCmdS" of
// the module folder, unless a test names another path before the first call.
void setDispatcherModule(const std::string& nameOrPath);

// Owns one reference to a driver.
template <class Driver>
struct Ref {
    Driver* driver;
    explicit Ref(Driver* d) : driver(d) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { if (driver) driver->Release(); }
    Driver* operator->() const { return driver; }
    Driver* get() const { return driver; }
};
using DriverRef = Ref<HoldfastDriver>;
using LibraryRef = Ref<RealDriver>;

} // namespace cmdtest
