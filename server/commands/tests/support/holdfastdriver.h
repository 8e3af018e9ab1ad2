// server/commands/tests/support/holdfastdriver.h — a library driver for the
// tests of the server command and configuration libraries.
//
// HoldfastDriver implements IVyxDmsLibrary for library type 3 by forwarding:
// its object, document, folder, name-list and search calls go to the real
// repository object layer QanObjHf (loaded by name, as the driver loads it)
// on a scratch repository made for the object; its document and search
// commands go to the command dispatcher QanCmdS (loaded by name); its
// configuration commands go to `cfgServer`, which by default runs get, new,
// update, delete and exists straight on the object layer (a test of the
// configuration dispatcher points it at that dispatcher).
//
// The driver keeps the two connection records of the Holdfast driver: the
// user's and the administrator's. put_AdminEnabled(true) makes the following
// calls, SessionLogin included, use the administrator's record.
//
// Hooks for tests: `intercept` sees every call first (with the call's VARIANT
// arguments, null where the call has none) and may answer it itself, which
// serves both to inject a fault and to stand in for a part of the object
// layer that is not built; `calls` counts every call by kind.
//
// In a test (link QanServerTestDriver):
//     cmdtest::DriverRef driver(cmdtest::HoldfastDriver::create("MyLib"));
//     driver->writeObject(record);                  // setup through the object layer
//     driver->intercept = [](cmdtest::Call c, VARIANT*, VARIANT*) -> std::optional<HRESULT> {
//         if (c == cmdtest::Call::DocCmd) return E_ACCESSDENIED;   // a fault
//         return std::nullopt;                      // everything else forwarded
//     };
//     vyxcduts_cfgRead(object, driver.get(), 2);    // the code under test, given the driver
// The library name keys the server cache ("daveruva/") that cache-first reads
// use; give each test its own name when it writes cache files.
#pragma once

#include "server/drivers/vyxdms.h"
#include "server/repository/holdfast/objhf/objhf.h"

#include "core/objects/records/records.h"
#include "core/objects/session/session.h"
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

class HoldfastDriver final : public IVyxDmsLibrary {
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

    int calls(Call call) const { return counts_[static_cast<std::size_t>(call)]; }
    int totalCalls() const;
    void resetCalls() { counts_.fill(0); }

    // The repository's name and the session of the record in use.
    const std::string& repository() const { return repository_; }
    LibSession& session();
    // The connection record in use (the administrator's while enabled).
    HfConnection* connection();

    // A user of the repository with the privilege set "ClientUserEdit".
    void addUser(const std::string& user, const std::string& password);
    // Logs the user's record in as this user (through SessionLogin).
    HRESULT loginAs(const std::string& user, const std::string& password);

    // Writes, reads or deletes one object through the object layer (setup
    // and checks of tests).
    HRESULT writeObject(DmObj* object);
    HRESULT readObject(DmObj* object);
    HRESULT deleteObject(DmObj* object);
    // The direct mapping of configuration commands onto the object layer
    // (the default cfgServer).
    HRESULT objectLayerCfgCmd(::CfgCmd* command, utlVyxList* objects);

private:
    HoldfastDriver(std::string library, std::string repository);
    ~HoldfastDriver();

    std::optional<HRESULT> enter(Call call, VARIANT* first = nullptr, VARIANT* second = nullptr);
    HRESULT objectList(LONG operation, ::ObjectCmd* command, utlVyxList* objects);

    struct Layer;
    ULONG refs_ = 1;
    std::string library_;
    std::string repository_;
    std::unique_ptr<Layer> layer_;
    std::unique_ptr<HfConnection> user_;
    std::unique_ptr<HfConnection> admin_;
    bool adminEnabled_ = false;
    std::array<int, static_cast<std::size_t>(Call::Count)> counts_{};
};

// The command dispatcher that DocIdCmd and VyxSearchCmd call: "QanCmdS" of
// the module folder, unless a test names another path before the first call.
void setDispatcherModule(const std::string& nameOrPath);

// Owns one reference to a driver.
struct DriverRef {
    HoldfastDriver* driver;
    explicit DriverRef(HoldfastDriver* d) : driver(d) {}
    DriverRef(const DriverRef&) = delete;
    DriverRef& operator=(const DriverRef&) = delete;
    ~DriverRef() { if (driver) driver->Release(); }
    HoldfastDriver* operator->() const { return driver; }
    HoldfastDriver* get() const { return driver; }
};

} // namespace cmdtest
