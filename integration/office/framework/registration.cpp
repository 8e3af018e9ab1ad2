// integration/office/framework/registration.cpp — the per-user keys of a host
// library: the host's add-in key and the keys that name its response object
// for each host version, and the installed office's major version.

#include "integration/office/framework/responseobject.h"

#include "platform/environment.h"
#include "platform/registry.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace office {

namespace {

constexpr const char* kAddinName = "ORV TLXQAN Office Addin";
constexpr const char* kHostKeysRoot = "Software\\ORV\\Tq5 Corvane\\Office Addin\\";

std::string addinKey(const char* hostWord)
{
    return std::string("Software\\Microsoft\\Office\\") + hostWord + "\\Addins\\ORV.TLXQAN.Office.Addin";
}

DWORD setDword(plat::RegistryKey key, const char* name, DWORD value)
{
    return plat::regSetValue(key, name, plat::REG_DWORD, &value, sizeof value);
}

DWORD setText(plat::RegistryKey key, const char* name, const char* value)
{
    return plat::regSetValue(key, name, plat::REG_SZ, value, static_cast<DWORD>(std::strlen(value) + 1));
}

HRESULT fromError(DWORD error) { return error == 0 ? S_OK : plat::hresult(0x80070000u | (error & 0xFFFFu)); }

} // namespace

HRESULT registerHostKeys(const char* hostWord, const std::vector<std::string>& hostKeys, const char* progId)
{
    HRESULT result = S_OK;
    auto keep = [&](DWORD error) {
        if (error != 0 && SUCCEEDED(result))
            result = fromError(error);
    };
    const std::string addin = addinKey(hostWord);
    plat::regDeleteTree(plat::HKEY_CURRENT_USER, addin.c_str());
    plat::RegistryKey key{};
    DWORD error = plat::regCreateKey(plat::HKEY_CURRENT_USER, addin.c_str(), plat::KEY_ALL_ACCESS, &key, nullptr);
    keep(error);
    if (error == 0) {
        keep(setDword(key, "CommandLineSafe", 0));
        keep(setText(key, "Description", kAddinName));
        keep(setText(key, "FriendlyName", kAddinName));
        keep(setDword(key, "LoadBehavior", 3));
        plat::regCloseKey(key);
    }
    for (const std::string& host : hostKeys) {
        const std::string path = kHostKeysRoot + host;
        plat::regDeleteTree(plat::HKEY_CURRENT_USER, path.c_str());
        error = plat::regCreateKey(plat::HKEY_CURRENT_USER, path.c_str(), plat::KEY_ALL_ACCESS, &key, nullptr);
        keep(error);
        if (error == 0) {
            keep(setText(key, "ProgID", progId));
            plat::regCloseKey(key);
        }
    }
    return result;
}

HRESULT unregisterHostKeys(const char* hostWord, const std::vector<std::string>& hostKeys)
{
    plat::regDeleteTree(plat::HKEY_CURRENT_USER, addinKey(hostWord).c_str());
    for (const std::string& host : hostKeys)
        plat::regDeleteTree(plat::HKEY_CURRENT_USER, (kHostKeysRoot + host).c_str());
    return S_OK;
}

int installedOfficeMajor()
{
    // The office's program folder (QAN_OFFICE_PROGRAM, else Debian's) names
    // its version in versionrc: "UpdateID=LibreOffice_7_...".
    std::string folder = plat::environmentVariable("QAN_OFFICE_PROGRAM").value_or("/usr/lib/libreoffice/program");
    std::ifstream in(folder + "/versionrc");
    std::string line;
    while (std::getline(in, line)) {
        int major = 0;
        if (std::sscanf(line.c_str(), "UpdateID=LibreOffice_%d", &major) == 1 && major > 0)
            return major;
    }
    return 0;
}

std::vector<std::string> hostVersionKeys(const char* hostWord, const char* officeWord)
{
    std::vector<std::string> keys;
    for (int version = 9; version <= 11; ++version)
        keys.push_back(std::string(hostWord) + ".Application." + std::to_string(version));
    if (const int major = installedOfficeMajor(); major > 0)
        keys.push_back(std::string(officeWord) + ".Application." + std::to_string(major));
    return keys;
}

HRESULT registerHostLibrary(const plat::ComClassEntry* classes, std::size_t count, const char* hostWord,
                            const char* officeWord, const char* progId)
{
    const HRESULT registered = plat::comServerRegister(classes, count);
    const HRESULT keys = registerHostKeys(hostWord, hostVersionKeys(hostWord, officeWord), progId);
    return FAILED(registered) ? registered : keys;
}

HRESULT unregisterHostLibrary(const plat::ComClassEntry* classes, std::size_t count, const char* hostWord,
                              const char* officeWord)
{
    unregisterHostKeys(hostWord, hostVersionKeys(hostWord, officeWord));
    return plat::comServerUnregister(classes, count);
}

} // namespace office
