// client/mailattach/mdblk.cpp — the mail attachment handler's work.

#include "client/mailattach/mdblk.h"

#include "client/commands/macrocmd.h"
#include "core/util/safestring.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/winerror.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace mdblk {

namespace {

constexpr const char* kExtensionKey = ".Vml";
constexpr const char* kTypeKey = "vmlfile";
constexpr const char* kIconKey = "vmlfile\\DefaultIcon";
constexpr const char* kCommandKey = "vmlfile\\shell\\open\\command";
constexpr const char* kUserChoiceKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.VML";
constexpr const char* kTypeName = "vmlfile";
constexpr LONG kOpenPointerFile = 26;
constexpr LONG kPointerFileKind = 1;
constexpr std::size_t kPathChars = 260;

DWORD setDefault(plat::RegistryKey key, const std::string& value)
{
    return plat::regSetValue(key, "", plat::REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

// A freedesktop base folder: the variable, or the default below the home.
fs::path baseFolder(const char* variable, const char* belowHome)
{
    if (auto value = plat::environmentVariable(variable); value && !value->empty())
        return *value;
    return fs::path(plat::environmentVariable("HOME").value_or("/tmp")) / belowHome;
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& parameters)
{
    CommandLine out;
    for (const std::string& p : parameters) {
        if (!p.empty() && (p[0] == '-' || p[0] == '/') && p.size() > 1 && p.find('/', 1) == std::string::npos) {
            const std::string flag = p.substr(1);
            if (vyxutil_utlStricmp(flag.c_str(), "i") == 0 || vyxutil_utlStricmp(flag.c_str(), "install") == 0)
                out.mode = Mode::Install;
            else if (vyxutil_utlStricmp(flag.c_str(), "u") == 0 || vyxutil_utlStricmp(flag.c_str(), "uninstall") == 0)
                out.mode = Mode::Uninstall;
            continue;
        }
        out.mode = Mode::Open;
        out.file = p;
    }
    return out;
}

DWORD deleteRegistryTree(plat::RegistryKey root, const char* subKey)
{
    plat::RegistryKey key{};
    DWORD rc = plat::regOpenKey(root, subKey, plat::KEY_ALL_ACCESS, &key);
    if (rc == plat::ERROR_FILE_NOT_FOUND)
        return 0;
    if (rc != 0)
        return rc;
    while (true) {
        char name[256] = {};
        DWORD size = sizeof name;
        rc = plat::regEnumKey(key, 0, name, &size);
        if (rc == plat::ERROR_NO_MORE_ITEMS) {
            rc = 0;
            break;
        }
        if (rc != 0)
            break;
        rc = deleteRegistryTree(key, name);
        if (rc != 0)
            break;
    }
    plat::regCloseKey(key);
    return rc == 0 ? plat::regDeleteKey(root, subKey) : rc;
}

DWORD install(const std::string& modulePath)
{
    plat::RegistryKey keys[3] = {};
    const char* names[3] = {kExtensionKey, kIconKey, kCommandKey};
    DWORD rc = 0;
    int opened = 0;
    for (; opened < 3 && rc == 0; ++opened)
        rc = plat::regCreateKey(HKEY_CLASSES_ROOT, names[opened], plat::KEY_ALL_ACCESS, &keys[opened], nullptr);
    if (rc == 0) {
        deleteRegistryTree(HKEY_CURRENT_USER, kUserChoiceKey);
        const std::string program =
            modulePath.find(' ') != std::string::npos ? "\"" + modulePath + "\"" : modulePath;
        const std::string values[3] = {kTypeName, modulePath + ",0", program + " %1"};
        for (int i = 0; i < 3 && rc == 0; ++i)
            rc = setDefault(keys[i], values[i]);
    }
    for (int i = 0; i < 3; ++i)
        if (keys[i])
            plat::regCloseKey(keys[i]);
    return rc;
}

DWORD uninstall()
{
    DWORD rc = deleteRegistryTree(HKEY_CLASSES_ROOT, kExtensionKey);
    if (rc == 0)
        rc = deleteRegistryTree(HKEY_CLASSES_ROOT, kTypeKey);
    return rc;
}

bool installDesktopEntry(const std::string& modulePath)
{
    std::error_code ec;
    const fs::path data = baseFolder("XDG_DATA_HOME", ".local/share");
    const fs::path config = baseFolder("XDG_CONFIG_HOME", ".config");
    fs::create_directories(data / "mime" / "packages", ec);
    fs::create_directories(data / "applications", ec);
    fs::create_directories(config, ec);
    std::ofstream(data / "mime" / "packages" / "qan-pointer.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\""
        << kMimeType
        << "\">\n"
           "    <comment>Document pointer file</comment>\n"
           "    <glob pattern=\"*.vml\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
    // The program's path is quoted in the entry's Exec key, whose %f is the one file.
    std::string quoted;
    for (const char c : modulePath) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    std::ofstream(data / "applications" / kDesktopEntry)
        << "[Desktop Entry]\nType=Application\nName=Document pointer file\nNoDisplay=true\n"
        << "Exec=\"" << quoted << "\" %f\nMimeType=" << kMimeType << ";\n";
    // The type's default application.
    const fs::path list = config / "mimeapps.list";
    std::string existing;
    {
        std::ifstream in(list);
        std::string line;
        bool inDefaults = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] == '[')
                inDefaults = line == "[Default Applications]";
            if (inDefaults && line.rfind(std::string(kMimeType) + "=", 0) == 0)
                continue;
            existing += line + "\n";
        }
    }
    const std::string entry = std::string(kMimeType) + "=" + kDesktopEntry + "\n";
    const auto at = existing.find("[Default Applications]\n");
    if (at == std::string::npos)
        existing += "[Default Applications]\n" + entry;
    else
        existing.insert(at + std::strlen("[Default Applications]\n"), entry);
    std::ofstream(list) << existing;
    // The MIME database is compiled from its packages by the host's tool;
    // without it the one glob is added to the compiled list itself.
    std::string tool = plat::searchPath("update-mime-database");
    if (tool.empty() && fs::exists("/usr/bin/update-mime-database", ec))
        tool = "/usr/bin/update-mime-database";
    bool compiled = false;
    if (!tool.empty()) {
        plat::Process update;
        compiled = update.start({tool, (data / "mime").string()}) == 0 && update.wait(30000);
    }
    const std::string glob = std::string("50:") + kMimeType + ":*.vml";
    if (!compiled || !fs::exists(data / "mime" / "globs2", ec)) {
        std::ifstream in(data / "mime" / "globs2");
        std::string all, line;
        bool present = false;
        while (std::getline(in, line)) {
            present = present || line == glob;
            all += line + "\n";
        }
        if (!present)
            std::ofstream(data / "mime" / "globs2") << all << glob << "\n";
    }
    return fs::exists(data / "applications" / kDesktopEntry, ec);
}

void uninstallDesktopEntry()
{
    std::error_code ec;
    const fs::path data = baseFolder("XDG_DATA_HOME", ".local/share");
    fs::remove(data / "mime" / "packages" / "qan-pointer.xml", ec);
    fs::remove(data / "applications" / kDesktopEntry, ec);
}

void fillOpenOperation(AppIntOperation* operation, const std::string& file)
{
    std::memset(static_cast<void*>(operation), 0, sizeof *operation);
    std::string name = file;
    if (!name.empty() && name.front() == '"')
        name.erase(0, 1);
    if (!name.empty() && name.back() == '"')
        name.pop_back();
    name = name.substr(0, kPathChars);
    auto* bytes = reinterpret_cast<BYTE*>(operation);
    std::memcpy(bytes + clcmd::appint::kOpId, &kOpenPointerFile, sizeof kOpenPointerFile);
    std::memcpy(bytes + clcmd::appint::kFileKind, &kPointerFileKind, sizeof kPointerFileKind);
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(bytes + clcmd::appint::kFileSpec), kPathChars + 1, name.c_str());
}

int openPointerFile(const std::string& file)
{
    if (vyxmacrocmd_desktopIsRunning() != 0) {
        vyxmacrocmd_desktopStart({});
        if (vyxmacrocmd_desktopIsRunning() != 0)
            return E_FAIL;
    }
    AppIntOperation operation;
    fillOpenOperation(&operation, file);
    const int result = vyxmacrocmd_appIntOpProcess(&operation);
    vyxdmobj_AppIntOperationFree(&operation);
    return result;
}

int run(const std::vector<std::string>& parameters, const std::string& modulePath)
{
    const CommandLine line = parseCommandLine(parameters);
    switch (line.mode) {
    case Mode::Install: {
        const DWORD rc = install(modulePath);
        if (rc == 0)
            installDesktopEntry(modulePath);
        return rc == 0 ? 0 : 1;
    }
    case Mode::Uninstall: {
        const DWORD rc = uninstall();
        uninstallDesktopEntry();
        return rc == 0 ? 0 : 1;
    }
    case Mode::Open:
        // The one argument is the file; the result is the desktop's to show.
        if (!line.file.empty())
            openPointerFile(line.file);
        return 0;
    default: return 0;
    }
}

} // namespace mdblk
