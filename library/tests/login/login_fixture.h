// The login tests' stand-ins: a library driver that logs in "alice" with
// "secret", the client cache's library configuration and desktop values,
// the clocks, and the recording error display. Installed per test by
// LoginFixture and put back after.
#pragma once

#include "core/objects/errors/dmerror.h"
#include "core/objects/variants/objvariant.h"
#include "core/objects/tests/fake_driver.h"
#include "core/util/vyxutil.h"
#include "library/libmg.h"
#include "library/libmginternal.h"
#include "platform/module.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace logintest {

// What the test driver is made to do, and what it saw.
struct DriverScript {
    // Only the first three numbers are compared, by versionMatches below: {8, 3, 62, 0} is
    // refused, while {8, 3, 61, 7} passes.
    LONG version[4] = {8, 3, 61, 0};
    bool versionFails = false;
    std::string password = "secret";
    // Only grows, whereas alive falls again in the destructor. A created count above zero with
    // alive at zero shows that the drivers were released.
    int created = 0;
    int alive = 0;
    // Counts attempts, refused ones included, so an unchanged count proves that the driver was not
    // asked at all.
    int logins = 0;
    int logouts = 0;
    int sessionsPut = 0;
};

inline constexpr HRESULT kBadPassword = plat::hresult(0x80044818);

// Made with new in the fixture's createDriver. The private destructor rules out a local object or
// a direct delete, so its life ends through the base class. It keeps a reference to the fixture's
// script and must not outlive the fixture.
class TestDriver final : public objtest::FakeDriver {
public:
    explicit TestDriver(DriverScript& script) : script_(script)
    {
        ++script_.created;
        ++script_.alive;
    }

    HRESULT put_Session(const VARIANT*) override
    {
        ++script_.sessionsPut;
        return plat::S_OK;
    }
    HRESULT GetVersion(LONG* a, LONG* b, LONG* c, LONG* d) override
    {
        // Fails before anything is written, so the caller's four numbers stay as they were.
        if (script_.versionFails)
            return plat::E_FAIL;
        *a = script_.version[0];
        *b = script_.version[1];
        *c = script_.version[2];
        *d = script_.version[3];
        return plat::S_OK;
    }
    // Logs in a user whose password is the script's (or any network login);
    // otherwise the session comes back with its error record filled.
    HRESULT SessionLogin(VARIANT* v) override
    {
        ++script_.logins;
        auto s = std::make_unique<LibSession>();
        // Takes a working copy of the caller's session out of the variant. On failure the variant
        // is left as it came.
        if (FAILED(vyxdmobj_ObjectCreateFromVariant(reinterpret_cast<DmObj*>(s.get()), v)))
            return plat::E_FAIL;
        char clear[64] = {};
        DWORD size = sizeof clear;
        // A type other than the two named here is read as Holdfast.
        const char* stored = s->hdr.libType == vyxLibTypeBrixomDS    ? s->brixom.achPassword
                             : s->hdr.libType == vyxLibTypeVelcorDoc ? s->velcorDoc.achPassword
                                                                     : s->holdfast.achPassword;
        // A network login passes without a password. Otherwise an empty stored password is refused
        // before decryption, and the clear text must equal the script's password exactly, case
        // included.
        const bool ok = s->lNetworkLogin ||
                        (stored[0] && vyxutil_utlStringDecrypt(clear, &size, stored, nullptr, 0) &&
                         script_.password == clear);
        HRESULT hr = plat::S_OK;
        if (ok) {
            s->lLoggedIn = 1;
            if (s->hdr.libType == vyxLibTypeVelcorDoc)   // the user as the library knows it
                std::memcpy(s->velcorDoc.achLibraryUser, s->velcorDoc.achUser, sizeof s->velcorDoc.achUser);
        } else {
            vyxdmerror_formatArgs(reinterpret_cast<VyxErrorBlock*>(s->errorDesc), kBadPassword);
            hr = kBadPassword;
        }
        // The copy was taken above, so the incoming value can be dropped before the answer goes
        // into the same variant; overwriting it uncleared would leak what it holds. Accepted and
        // refused logins both pass here, so the caller gets a session back either way.
        plat::VariantClear(v);
        vyxdmobj_ObjectWriteToVariant(v, reinterpret_cast<DmObj*>(s.get()));
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(s.get()));
        return hr;
    }

    HRESULT SessionLogout() override
    {
        ++script_.logouts;
        return plat::S_OK;
    }

private:
    ~TestDriver() override { --script_.alive; }
    DriverScript& script_;
};

class LoginFixture : public ::testing::Test {
public:
    // The services are shared by the whole process, so they are saved before the body replaces
    // them. The lambdas capture this fixture, hence the destructor must put the old ones back.
    LoginFixture() : saved_(libmg::services())
    {
        auto& s = libmg::services();
        s.readLibraryConfiguration = [this](LibCfg& c, const LibSession&) {
            if (!haveConfig)
                return plat::E_FAIL;
            c = config;
            return plat::S_OK;
        };
        // Section and key are joined with a slash, as in "Library/LastGroup_Lib1_alice". A missing
        // value reads as an empty string.
        s.desktopIniValue = [this](const char* section, const char* key) {
            auto it = desktop.find(std::string(section) + "/" + key);
            return it == desktop.end() ? std::string() : it->second;
        };
        s.tickCount = [this] { return tick; };
        s.secondsNow = [this] { return seconds; };
        // The request is recorded before either refusal, so creations also lists attempts that
        // gave no driver. A refused attempt leaves *driver null.
        s.createDriver = [this](const CLSID& clsid, libmg::DriverCreation how, const char* machine,
                                IVyxDmsLibrary** driver) {
            creations.push_back({clsid, how, machine ? machine : ""});
            *driver = nullptr;
            if (how == libmg::DriverCreation::kImpersonated && !impersonationWorks)
                return plat::hresult(0x80070005);
            if (creationFails)
                return plat::REGDB_E_CLASSNOTREG;
            *driver = new TestDriver(driverScript);
            return plat::S_OK;
        };
        s.versionMatches = [](LONG a, LONG b, LONG c) { return a == 8 && b == 3 && c == 61; };
        s.clientDialogsModule = "QanLibMgTestDialogs";
        s.clientCommandsModule = "QanLibMgNoSuchModule";
        // The same module the services name for their dialogs, loaded here so that shown() can
        // fetch its export.
        dialogs_ = plat::loadModule("QanLibMgTestDialogs");
        // A zeroed configuration has no login flags, so login security, inactivity checks and
        // session logs are off until a test sets them.
        std::memset(static_cast<void*>(&config), 0, sizeof config);
        // Failure counts live in the registry store and outlast a fixture; a lock left by an
        // earlier test would otherwise block "Lib1" here.
        vyxlibmg_loginsecurityClearAllFailedLoginAttempts("Lib1");
        // The result is dropped on purpose: the call empties the display of text from earlier
        // tests. It needs dialogs_, so it follows the load.
        shown();
    }
    ~LoginFixture() override
    {
        libmg::services() = saved_;
        plat::unloadModule(dialogs_);
    }

    // What the error display was asked to show since the last call.
    std::string shown()
    {
        // Without the export a fixed text comes back, so even a test that expects no error text
        // fails instead of passing unnoticed.
        auto take = plat::moduleFunction<void (*)(char*, DWORD)>(dialogs_, "testdialogs_take");
        if (!take)
            return "no error display";
        std::vector<char> text(8192);
        take(text.data(), static_cast<DWORD>(text.size()));
        return text.data();
    }

    struct Creation {
        CLSID clsid;
        libmg::DriverCreation how;
        std::string machine;
    };

    LibCfg config;
    bool haveConfig = true;
    std::map<std::string, std::string> desktop;
    // Milliseconds, used for inactivity, while the lock-out counts in seconds below. Tests move
    // either clock by assignment and never wait.
    DWORD tick = 1000;
    std::int64_t seconds = 1'800'000'000;
    bool impersonationWorks = true;
    bool creationFails = false;
    DriverScript driverScript;
    std::vector<Creation> creations;

private:
    libmg::Services saved_;
    plat::ModuleHandle dialogs_;
};

// A library record of a type with login settings: library "Lib1" on
// "libhost", user "alice" with the given password stored encrypted.
inline void makeLibrary(ClientLib* lib, LONG type, const char* password = "")
{
    // Wipes flags, session and driver pointer too, so anything special to a test has to be set
    // after this call.
    std::memset(static_cast<void*>(lib), 0, sizeof *lib);
    LibSession& s = lib->login;
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&s), type, vyxDmObjTypeSession, nullptr);
    vyxutil_utlSafeStrcpy(s.hdr.achName, "Lib1");
    vyxutil_utlSafeStrcpy(s.achVyxLibraryMachine, "libhost");
    vyxdmobj_SessionSetUserGroupPassword(&s, "alice", nullptr, password, 0);
    vyxdmobj_ObjectCopy(reinterpret_cast<DmObj*>(&lib->session), reinterpret_cast<const DmObj*>(&s));
    // The copy brought the login's user and password along. They are blanked so that the session
    // starts with no user, while its library name and machine remain.
    vyxdmobj_SessionSetUserGroupPassword(&lib->session, "", nullptr, "", 0);
}

// Owns one record for the length of a scope. The destructor lets ClientLibFree release what the
// record holds, and then the unique_ptr frees the record itself.
struct Library {
    explicit Library(LONG type, const char* password = "") : lib(std::make_unique<ClientLib>())
    {
        makeLibrary(lib.get(), type, password);
    }
    ~Library() { vyxdmobj_ClientLibFree(lib.get()); }
    ClientLib* get() { return lib.get(); }
    ClientLib* operator->() { return lib.get(); }
    std::unique_ptr<ClientLib> lib;
};

} // namespace logintest
