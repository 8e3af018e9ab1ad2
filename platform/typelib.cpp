// platform/typelib.cpp — type-library registrations in the registry store.

#include "platform/typelib.h"

#include "platform/registry.h"
#include "platform/winerror.h"

#include <vector>

namespace plat {

namespace {

// The class that marshals dual and dispatch interfaces.
constexpr const char* kAutomationMarshaller = "{00020424-0000-0000-C000-000000000046}";

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

HRESULT registerTypeLibrary(const std::string& modulePath, const TypeLibraryRegistration& library) noexcept
{
    try {
        const std::string id = guidToString(library.libid);
        const std::string versionKey = "TypeLib\\" + id + "\\" + library.version;
        struct Value {
            std::string key;
            const char* name;
            std::string text;
        };
        std::vector<Value> values = {
            {versionKey, nullptr, library.helpString ? library.helpString : ""},
            {versionKey + "\\FLAGS", nullptr, "0"},
            {versionKey + "\\0\\win32", nullptr, modulePath},
            {versionKey + "\\HELPDIR", nullptr, folderOf(modulePath)},
        };
        for (std::size_t i = 0; i < library.interfaceCount; ++i) {
            const std::string key = "Interface\\" + guidToString(library.interfaces[i].iid);
            values.push_back({key, nullptr, library.interfaces[i].name});
            values.push_back({key + "\\ProxyStubClsid32", nullptr, kAutomationMarshaller});
            values.push_back({key + "\\TypeLib", nullptr, id});
            values.push_back({key + "\\TypeLib", "Version", library.version});
        }
        for (const Value& v : values)
            if (const DWORD result = regWriteText(HKEY_CLASSES_ROOT, v.key.c_str(), v.name, v.text);
                result != ERROR_SUCCESS)
                return hresultFromWin32(result);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT unregisterTypeLibrary(const TypeLibraryRegistration& library) noexcept
{
    try {
        const std::string id = guidToString(library.libid);
        bool refused = false;
        auto remove = [&refused](const std::string& key) {
            const DWORD result = regDeleteTree(HKEY_CLASSES_ROOT, key.c_str());
            if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND)
                refused = true;
        };
        for (std::size_t i = 0; i < library.interfaceCount; ++i) {
            const std::string key = "Interface\\" + guidToString(library.interfaces[i].iid);
            if (regReadText(HKEY_CLASSES_ROOT, (key + "\\TypeLib").c_str(), nullptr) == id)
                remove(key);
        }
        const std::string libraryKey = "TypeLib\\" + id;
        remove(libraryKey + "\\" + library.version);
        RegistryKey key;
        if (regOpenKey(HKEY_CLASSES_ROOT, libraryKey.c_str(), KEY_READ, &key) == ERROR_SUCCESS) {
            char name[256];
            DWORD size = sizeof name;
            const bool empty = regEnumKey(key, 0, name, &size) != ERROR_SUCCESS;
            regCloseKey(key);
            if (empty)
                remove(libraryKey);
        }
        return refused ? TYPE_E_REGISTRYACCESS : S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

} // namespace plat
