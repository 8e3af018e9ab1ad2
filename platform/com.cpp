// platform/com.cpp — activation by class id and ProgID, the modules it
// loaded, and the registrations it reads and writes.

#include "platform/com.h"

#include "platform/asciitext.h"
#include "platform/classobject_internal.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/utf16.h"
#include "platform/winerror.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

namespace plat {
namespace {

// ---- modules loaded for activation ------------------------------------------

// A module loaded for activation, with the entry points found when it was
// loaded: it stays loaded while it is in the table, so they stay good.
struct ServerModule {
    ModuleHandle handle;
    // Null when the module does not export it; CoFreeUnusedLibraries then never unloads the
    // module.
    DllCanUnloadNowFunction canUnloadNow = nullptr;
    DllGetClassObjectFunction getClassObject = nullptr;
};

// Guards servers() and keptClassServers(). It must be recursive because modules are loaded and
// their DllGetClassObject is called while it is held, and either may activate further classes on
// the same thread.
std::recursive_mutex& serversLock()
{
    static auto* lock = new std::recursive_mutex();   // kept for the life of the process
    return *lock;
}

// Keyed by module path. KeptClassServer points at the values in here, which works because a
// std::map never moves its elements; only erasing one ends such a pointer, and unloadServer clears
// those first.
std::map<std::string, ServerModule>& servers()
{
    static auto* table = new std::map<std::string, ServerModule>();
    return *table;
}

// Balances CoInitializeEx and CoUninitialize for this thread alone.
thread_local int threadInitialisations = 0;
thread_local ActivationRecord threadLastActivation;

std::string classKeyName(REFCLSID clsid) { return "CLSID\\" + guidToString(clsid); }

// A class's module path as read a moment ago, and the loaded module it led
// to. Every activation would otherwise read the registry store, in a
// transaction under the one lock of the process, which a server's workers
// would queue on, and look the module's entry point up again. What this
// process changed in the store is read again at once; what another process
// changed, within kKeptPathMs. The module is dropped here when it is unloaded.
struct KeptClassServer {
    std::string path;
    std::uint64_t changes = 0;   // regChangeCount() when read
    std::chrono::steady_clock::time_point read;
    const ServerModule* server = nullptr;   // in servers(), or none loaded yet
};
constexpr int kKeptPathMs = 2000;

struct ClassIdOrder {
    // The map needs just some consistent order. Comparing the raw bytes gives one, though not the
    // order of the GUIDs' text forms.
    bool operator()(const GUID& a, const GUID& b) const noexcept { return std::memcmp(&a, &b, sizeof a) < 0; }
};

// Under serversLock().
std::map<GUID, KeptClassServer, ClassIdOrder>& keptClassServers()
{
    static auto* table = new std::map<GUID, KeptClassServer, ClassIdOrder>();
    return *table;
}

// Both tests must hold: an entry read 1999 ms ago still serves and one read 2000 ms ago does not,
// while a changed count discards it whatever its age.
bool stillCurrent(const KeptClassServer& kept, std::uint64_t changes, std::chrono::steady_clock::time_point now)
{
    return kept.changes == changes && now - kept.read < std::chrono::milliseconds(kKeptPathMs);
}

// The module path the class's InprocServer32 key names.
std::optional<std::string> readInprocServerPath(REFCLSID clsid)
{
    auto path = regReadText(HKEY_CLASSES_ROOT, (classKeyName(clsid) + "\\InprocServer32").c_str(), nullptr);
    // An empty path cannot be loaded, so it counts as no registration, and the caller may go on to
    // LocalServer32.
    if (path && path->empty())
        path = std::nullopt;
    return path;
}

// When the loader left no code, a fixed one stands in, since converting code 0 would make the
// failure look like S_OK.
HRESULT loaderFailure()
{
    const DWORD code = moduleErrorCode();
    return hresultFromWin32(code ? code : ERROR_MOD_NOT_FOUND);
}

// Unloads a module of the table; no kept class leads to it any more. Under serversLock().
std::map<std::string, ServerModule>::iterator unloadServer(std::map<std::string, ServerModule>::iterator server)
{
    // This comes before the erase, which ends the entry these pointers lead to. The kept paths
    // stay, so a later activation can load the module again without reading the registry while
    // they are current.
    for (auto& [clsid, kept] : keptClassServers())
        if (kept.server == &server->second)
            kept.server = nullptr;
    unloadModule(server->second.handle);
    return servers().erase(server);
}

// The loaded module at path, loading it first when needed. Under serversLock().
HRESULT serverModule(const std::string& path, const ServerModule** server)
{
    auto found = servers().find(path);
    if (found == servers().end()) {
        // Runs the module's start-up code with serversLock() held.
        const ModuleHandle handle = loadModule(path.c_str());
        if (!handle)
            return loaderFailure();
        const ServerModule loaded{handle, moduleFunction<DllCanUnloadNowFunction>(handle, "DllCanUnloadNow"),
                                  moduleFunction<DllGetClassObjectFunction>(handle, "DllGetClassObject")};
        if (loaded.getClassObject == nullptr) {
            // Not a server: nothing of it can be alive, so it is not kept.
            unloadModule(handle);
            return CO_E_ERRORINDLL;
        }
        found = servers().emplace(path, loaded).first;
    }
    *server = &found->second;
    return S_OK;
}

// Works in two rounds under the lock. The first uses what is kept: a loaded module answers at
// once, and a path alone saves the registry read. Otherwise the path is read with the lock
// released, and the second round records it, loads the module if needed and asks it for the class
// object.
HRESULT classObjectOnThisMachine(REFCLSID clsid, DWORD context, REFIID iid, void** object)
{
    if ((context & CLSCTX_SERVER) == 0)
        return REGDB_E_CLASSNOTREG;
    const auto now = std::chrono::steady_clock::now();
    // Taken before the store is read. If a change slips in during the read, the kept entry carries
    // the older count and is dropped at the next activation; a count taken afterwards would pass
    // an old path off as new.
    const std::uint64_t changes = regChangeCount();
    std::optional<std::string> path;
    {
        std::lock_guard<std::recursive_mutex> guard(serversLock());
        const auto kept = keptClassServers().find(clsid);
        if (kept != keptClassServers().end() && stillCurrent(kept->second, changes, now)) {
            // The call stays under the lock, so another thread's CoFreeUnusedLibraries cannot
            // unload the module between finding it and entering it.
            if (kept->second.server)
                return kept->second.server->getClassObject(&clsid, &iid, object);
            path = kept->second.path;
        }
    }
    const bool readNow = !path;
    if (readNow)
        path = readInprocServerPath(clsid);   // outside the lock: the store may keep a caller waiting

    std::lock_guard<std::recursive_mutex> guard(serversLock());
    if (!path) {
        // Drops an outdated entry for a class that is no longer registered.
        keptClassServers().erase(clsid);
        return REGDB_E_CLASSNOTREG;
    }
    // Kept before loading and with no module yet. If the load fails, the path remains, so the next
    // attempt tries to load again without going back to the registry.
    if (readNow)
        keptClassServers().insert_or_assign(clsid, KeptClassServer{*path, changes, now, nullptr});
    const ServerModule* server = nullptr;
    const HRESULT loaded = serverModule(*path, &server);
    if (FAILED(loaded))
        return loaded;
    // Loading ran the module's own start-up, which may have activated classes too.
    const auto kept = keptClassServers().find(clsid);
    // The entry is looked up afresh and its path compared, because a nested activation may have
    // erased it or stored a different path, which this module must not be tied to.
    if (kept != keptClassServers().end() && kept->second.path == *path)
        kept->second.server = server;
    return server->getClassObject(&clsid, &iid, object);
}

// Accepts numeric addresses only and resolves no names. Brackets are stripped first, so "[::1]" is
// read as "::1".
bool isLoopbackAddress(const std::string& name)
{
    std::string address = name;
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// Resolves the machine of an activation: S_OK for this machine,
// RPC_E_SERVER_UNAVAILABLE for any other; records what was asked.
HRESULT checkMachine(REFCLSID clsid, const COSERVERINFO* serverInfo)
{
    // With no server information this machine is meant, and the record of the thread's previous
    // activation stays as it was.
    if (serverInfo == nullptr)
        return S_OK;
    ActivationRecord record;
    record.clsid = clsid;
    if (serverInfo->pwszName)
        record.serverName = toUtf8(std::u16string_view(serverInfo->pwszName));
    if (serverInfo->pAuthInfo) {
        record.authInfoGiven = true;
        record.authInfo = *serverInfo->pAuthInfo;
        // The record outlives this call, while these two point at memory of the caller, so they
        // are not kept. The remaining fields are copied.
        record.authInfo.pwszServerPrincName = nullptr;
        record.authInfo.pAuthIdentityData = nullptr;
    }
    // Decided before record is moved from. A missing name is left empty, which isLocalMachineName
    // takes for this machine.
    const bool local = isLocalMachineName(record.serverName);
    threadLastActivation = std::move(record);
    return local ? S_OK : RPC_E_SERVER_UNAVAILABLE;
}

// A key that is already gone is the state wanted, so unregistering twice succeeds.
DWORD deleteTreeIfThere(const std::string& subKey)
{
    const DWORD result = regDeleteTree(HKEY_CLASSES_ROOT, subKey.c_str());
    return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
}

// Deletes the key when its value (default or named) still names the class.
DWORD deleteIfItNames(const std::string& subKey, const std::string& valueKey, const char* valueName,
                      const std::string& clsidText)
{
    // Another class may have taken over the ProgID or module entry since; its registration is then
    // left alone and this counts as success. Case is ignored because GUID text may be written
    // either way.
    const auto named = regReadText(HKEY_CLASSES_ROOT, valueKey.c_str(), valueName);
    if (!named || !equalsIgnoringCase(*named, clsidText))
        return ERROR_SUCCESS;
    return deleteTreeIfThere(subKey);
}

// "QanThing.dll" for ".../libQanThing.so": the module's Windows file name.
std::string windowsModuleName(const std::string& modulePath)
{
    // For "/opt/libQanThing.so" the leaf has 14 characters; dropping "lib" and ".so" leaves 8, and
    // the result is "qanthing.dll", lower-cased below. Without a slash, npos + 1 wraps to 0 and
    // the whole text is the leaf. A bare "lib.so" has nothing between the two and keeps its name.
    std::string leaf = modulePath.substr(modulePath.find_last_of('/') + 1);
    if (leaf.size() > 6 && leaf.compare(0, 3, "lib") == 0 && endsWithIgnoringCase(leaf, ".so"))
        leaf = leaf.substr(3, leaf.size() - 6) + ".dll";
    for (char& c : leaf)
        c = asciiLower(c);
    return leaf;
}

} // namespace

// ---- threads and task memory ------------------------------------------------

HRESULT CoInitializeEx(void*, DWORD) noexcept { return threadInitialisations++ == 0 ? S_OK : S_FALSE; }

HRESULT CoInitialize(void* reserved) noexcept { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

// Surplus calls are ignored, so the count never drops below zero. Two initialisations need two
// calls before the sweep runs, and that sweep covers the modules of the whole process, not just
// this thread's.
void CoUninitialize() noexcept
{
    if (threadInitialisations > 0 && --threadInitialisations == 0)
        CoFreeUnusedLibraries();
}

// malloc(0) may return null, so one byte is requested instead and null can only mean out of
// memory.
void* CoTaskMemAlloc(std::size_t size) noexcept { return std::malloc(size ? size : 1); }

void CoTaskMemFree(void* memory) noexcept { std::free(memory); }

// ---- activation -------------------------------------------------------------

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, COSERVERINFO* serverInfo, REFIID iid, void** object) noexcept
{
    if (object == nullptr)
        return E_INVALIDARG;
    *object = nullptr;
    try {
        const HRESULT machine = checkMachine(clsid, serverInfo);
        if (FAILED(machine))
            return machine;
        // The in-process module comes first. Only "not registered" leads on to a program: a module
        // that is registered but fails to load reports its own error.
        const HRESULT inProcess = classObjectOnThisMachine(clsid, context, iid, object);
        // A class with no module of its own may be served by a program.
        if (inProcess == REGDB_E_CLASSNOTREG && (context & CLSCTX_LOCAL_SERVER))
            return localServerClassObject(clsid, iid, object);
        return inProcess;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) noexcept
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    // An outer object must get the inner object's own IUnknown to control its lifetime, so
    // aggregation allows no other first interface.
    if (outer && iid != IID_IUnknown)
        return CLASS_E_NOAGGREGATION;
    IClassFactory* factory = nullptr;
    // Passing no server information keeps the record that CoCreateInstanceEx may just have made
    // for lastActivation().
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    hr = factory->CreateInstance(outer, iid, object);
    factory->Release();
    return hr;
}

// Creates one object and asks it for several interfaces, saving the caller one activation for
// each. The arguments are checked in full before results is written; from then on every entry gets
// a pointer or null and its own HRESULT.
HRESULT CoCreateInstanceEx(REFCLSID clsid, IUnknown* outer, DWORD context, COSERVERINFO* serverInfo, DWORD count,
                           MULTI_QI* results) noexcept
{
    if (results == nullptr || count == 0)
        return E_INVALIDARG;
    for (DWORD i = 0; i < count; ++i)
        if (results[i].pIID == nullptr)
            return E_INVALIDARG;
    if (outer && (count != 1 || *results[0].pIID != IID_IUnknown))
        return CLASS_E_NOAGGREGATION;
    // Callers may look at the entries rather than the return value, so a failure of the whole call
    // is written into each of them.
    auto failAll = [&](HRESULT hr) {
        for (DWORD i = 0; i < count; ++i)
            results[i].pItf = nullptr, results[i].hr = hr;
        return hr;
    };
    HRESULT hr;
    try {
        hr = checkMachine(clsid, serverInfo);
    } catch (...) {
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr))
        return failAll(hr);

    IUnknown* object = nullptr;
    hr = CoCreateInstance(clsid, outer, context & ~CLSCTX_INPROC_HANDLER, IID_IUnknown, reinterpret_cast<void**>(&object));
    if (FAILED(hr))
        return failAll(hr);
    DWORD obtained = 0;
    // One refusal does not stop the rest. Of three interfaces asked for, three obtained give S_OK,
    // one or two give CO_S_NOTALLINTERFACES, and none gives E_NOINTERFACE.
    for (DWORD i = 0; i < count; ++i) {
        results[i].pItf = nullptr;
        results[i].hr = object->QueryInterface(*results[i].pIID, reinterpret_cast<void**>(&results[i].pItf));
        if (SUCCEEDED(results[i].hr))
            ++obtained;
    }
    // The interfaces obtained hold their own references; if there are none, this lets the object
    // go.
    object->Release();
    if (obtained == count)
        return S_OK;
    return obtained ? CO_S_NOTALLINTERFACES : E_NOINTERFACE;
}

// Asks each module whether it can go and unloads those answering S_OK. The lock keeps activations
// from entering a module meanwhile, and unloadServer returns the next position because the erased
// iterator is no longer usable.
void CoFreeUnusedLibraries() noexcept
{
    std::lock_guard<std::recursive_mutex> guard(serversLock());
    for (auto it = servers().begin(); it != servers().end();) {
        if (it->second.canUnloadNow && it->second.canUnloadNow() == S_OK)
            it = unloadServer(it);
        else
            ++it;
    }
}

HRESULT clsidFromProgId(const char* progId, CLSID* clsid) noexcept
{
    if (progId == nullptr || clsid == nullptr)
        return E_INVALIDARG;
    try {
        const std::string name(progId);
        // The name becomes part of a key path, where a backslash would reach into some other key.
        if (name.empty() || name.find('\\') != std::string::npos)
            return CO_E_CLASSSTRING;
        auto text = regReadText(HKEY_CLASSES_ROOT, (name + "\\CLSID").c_str(), nullptr);
        if (!text) {
            // A version-independent ProgID may name only its current version.
            const auto current = regReadText(HKEY_CLASSES_ROOT, (name + "\\CurVer").c_str(), nullptr);
            // The current version's name gets the same checks, and a name that points to itself is
            // skipped. Only one step is followed: the CurVer of the current version is not read.
            if (current && !current->empty() && current->find('\\') == std::string::npos &&
                !equalsIgnoringCase(*current, name))
                text = regReadText(HKEY_CLASSES_ROOT, (*current + "\\CLSID").c_str(), nullptr);
        }
        return text && guidParse(*text, clsid) ? S_OK : CO_E_CLASSSTRING;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) noexcept
{
    if (progId == nullptr)
        return E_INVALIDARG;
    try {
        return clsidFromProgId(toUtf8(std::u16string_view(progId)).c_str(), clsid);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) noexcept
{
    if (text == nullptr || clsid == nullptr)
        return E_INVALIDARG;
    try {
        const std::string utf8 = toUtf8(std::u16string_view(text));
        // A brace marks a class id, and a malformed one fails here without being tried as a
        // ProgID. Anything else, a GUID without braces included, is looked up as a ProgID.
        if (!utf8.empty() && utf8.front() == '{')
            return guidParse(utf8, clsid) ? S_OK : CO_E_CLASSSTRING;
        return clsidFromProgId(utf8.c_str(), clsid);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// Tries the empty name and "localhost", then the computer name, the host name and last a loopback
// address. Names are compared without regard to case, and an exception counts as not local.
bool isLocalMachineName(std::string_view name) noexcept
{
    try {
        if (name.empty() || equalsIgnoringCase(name, "localhost"))
            return true;
        const std::string computer = computerName();
        if (!computer.empty() && equalsIgnoringCase(name, computer))
            return true;
        // gethostname may leave a cut name without a NUL; the last byte is withheld from it and
        // stays zero.
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) == 0 && host[0] && equalsIgnoringCase(name, host))
            return true;
        return isLoopbackAddress(std::string(name));
    } catch (...) {
        return false;
    }
}

ActivationRecord lastActivation() { return threadLastActivation; }

// ---- registration -----------------------------------------------------------

std::string comModulePath(const void* addressInModule)
{
    // The address of any function or static object in a module identifies it, so a module can find
    // its own path for registerComClass.
    const ModuleHandle module = moduleOfAddress(addressInModule);
    return module ? plat::moduleFileName(module) : std::string();
}

// Gathers the texts to write from the fields that are given, then writes them in order. The first
// failure ends the call, and what was written before it stays in the registry.
HRESULT registerComClass(const std::string& modulePath, const ComClassRegistration& c) noexcept
{
    try {
        if (modulePath.empty())
            return hresultFromWin32(ERROR_MOD_NOT_FOUND);
        const std::string id = guidToString(c.clsid);
        const std::string classKey = classKeyName(c.clsid);
        const std::string description = c.description ? c.description : "";
        struct Value {
            std::string key;
            // Null stands for the key's default value.
            const char* name;
            std::string text;
        };
        std::vector<Value> values = {
            {classKey, nullptr, description},
            {classKey + "\\InprocServer32", nullptr, modulePath},
        };
        if (c.threadingModel)
            values.push_back({classKey + "\\InprocServer32", "ThreadingModel", c.threadingModel});
        if (c.progId) {
            values.push_back({classKey + "\\ProgID", nullptr, c.progId});
            values.push_back({c.progId, nullptr, description});
            // The link back from ProgID to class id: clsidFromProgId reads it, and
            // unregisterComClass checks it before deleting the ProgID.
            values.push_back({std::string(c.progId) + "\\CLSID", nullptr, id});
        }
        if (c.versionIndependentProgId) {
            values.push_back({classKey + "\\VersionIndependentProgID", nullptr, c.versionIndependentProgId});
            values.push_back({c.versionIndependentProgId, nullptr, description});
            values.push_back({std::string(c.versionIndependentProgId) + "\\CLSID", nullptr, id});
            if (c.progId)
                values.push_back({std::string(c.versionIndependentProgId) + "\\CurVer", nullptr, c.progId});
        }
        if (c.typeLibrary)
            values.push_back({classKey + "\\TypeLib", nullptr, c.typeLibrary});
        if (c.appId) {
            // The class id doubles as the application id, so unregisterComClass can find the AppID
            // key from the class alone.
            values.push_back({classKey, "AppID", id});
            values.push_back({"AppID\\" + id, nullptr, description});
            values.push_back({"AppID\\" + windowsModuleName(modulePath), "AppID", id});
        }
        for (const Value& v : values) {
            const DWORD result = regWriteText(HKEY_CLASSES_ROOT, v.key.c_str(), v.name, v.text);
            if (result != ERROR_SUCCESS)
                return hresultFromWin32(result);
        }
        // This key has no value and matters by being there, so it is created rather than written
        // with the texts above.
        if (c.programmable) {
            RegistryKey key;
            const DWORD result =
                regCreateKey(HKEY_CLASSES_ROOT, (classKey + "\\Programmable").c_str(), KEY_WRITE, &key, nullptr);
            if (result != ERROR_SUCCESS)
                return hresultFromWin32(result);
            regCloseKey(key);
        }
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT unregisterComClass(const std::string& modulePath, const ComClassRegistration& c) noexcept
{
    try {
        const std::string id = guidToString(c.clsid);
        DWORD result = ERROR_SUCCESS;
        // Keeps the first error but lets the remaining deletions run, so one stubborn key does not
        // leave all the others behind.
        auto keep = [&result](DWORD r) {
            if (result == ERROR_SUCCESS)
                result = r;
        };
        // An empty ProgID or one with a backslash does not name a top-level key of its own, and
        // deleting a tree by it could take away other entries.
        for (const char* progId : {c.progId, c.versionIndependentProgId})
            if (progId && *progId && std::string_view(progId).find('\\') == std::string_view::npos)
                keep(deleteIfItNames(progId, std::string(progId) + "\\CLSID", nullptr, id));
        keep(deleteTreeIfThere(classKeyName(c.clsid)));
        if (c.appId) {
            keep(deleteTreeIfThere("AppID\\" + id));
            // Classes of one module share this key, and the last one registered is named in it. It
            // goes only while it still names this class.
            const std::string moduleKey = "AppID\\" + windowsModuleName(modulePath);
            keep(deleteIfItNames(moduleKey, moduleKey, "AppID", id));
        }
        return hresultFromWin32(result);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// Returns how many modules registered successfully, not how many classes; a module that fails does
// not stop those after it.
int registerModuleClasses(std::initializer_list<const char*> modules) noexcept
{
    int registered = 0;
    for (const char* name : modules) {
        const ModuleHandle module = loadModule(name);
        if (auto registerServer = moduleFunction<DllRegisterServerFunction>(module, "DllRegisterServer"))
            registered += SUCCEEDED(registerServer()) ? 1 : 0;
        // Registering keeps nothing loaded: the module comes afresh, with its
        // own state, when an object of it is first made.
        if (module)
            unloadModule(module);
    }
    return registered;
}

} // namespace plat
