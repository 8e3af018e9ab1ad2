// services/registration/qanreg.cpp — the server registration tool: the
// service account step, its removal, and the server libraries registered in
// their fixed order, each through its own DllRegisterServer.

#include "services/registration/qanreg.h"

#include "core/util/cperm.h"
#include "core/util/formatmsg.h"
#include "core/util/langdll.h"
#include "platform/environment.h"
#include "platform/module.h"
#include "platform/registry.h"

#include <cstdarg>
#include <cstring>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace qanreg {

namespace {

constexpr const char* kAccountSetting = "QAN_SERVICE_ACCOUNT";
constexpr const char* kAccountRecords = "SAM\\Accounts\\";
constexpr const char* kComPlusApplications = "SOFTWARE\\COMPlus\\Applications\\";
constexpr const char* kSuiteApplication = "{51414EB0-524B-11D3-A495-00104BF94A28}";
// The rights the server components' run-as identity needs, the ones the COM
// security helper grants it too. The account is never put among the
// administrators.
constexpr const char* kAccountRights[] = {"SeBatchLogonRight", "SeTakeOwnershipPrivilege"};

enum : UINT {
    kMsgAccountReady = 13421,
    kMsgRegistered = 13422,
    kMsgCaption = 13423,
    kMsgNotRegistered = 13424,
};

struct ServerLibrary {
    const char* file;
    bool accountStepFirst;
};
constexpr ServerLibrary kLibraries[] = {
    {"qantrans.dll", true}, {"qancamgt.dll", false}, {"qancamgr.dll", true}, {"qanlib.dll", false},
    {"qanjnfct.dll", false}, {"qanlibdt.dll", false}, {"qanlibd.dll", true}, {"qanlibpt.dll", false},
    {"qanlibp.dll", true},  {"qanlibht.dll", false}, {"qanlibhf.dll", true},
};

plat::ModuleHandle messageModule()
{
    if (plat::ModuleHandle messages = vyxutil_utilGetLanguageDllHandle("QanMsgs"))
        return messages;
    return plat::moduleOfAddress(reinterpret_cast<const void*>(&messageModule));
}

std::string message(UINT id, ...)
{
    char text[1024] = {};
    va_list arguments;
    va_start(arguments, id);
    vyxutil_utlRscVFormatMsg(text, sizeof text, messageModule(), id, arguments);
    va_end(arguments);
    return text;
}

// Appends a line, taking at most the room left.
void append(std::string* result, const std::string& line)
{
    const std::size_t room = kResultSize - 1 - std::min(result->size(), kResultSize - 1);
    result->append((line + "\n").substr(0, room));
}

std::optional<uid_t> userId(const std::string& name)
{
    std::vector<char> buffer(16384);
    passwd entry{}, *found = nullptr;
    if (name.empty() || getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return found->pw_uid;
}

// The folder of the first library's registered server: its application id,
// then the path its class names.
std::string serverFolder()
{
    const auto appId = plat::regReadText(HKEY_CLASSES_ROOT, (std::string("AppID\\") + kLibraries[0].file).c_str(), "AppId");
    if (!appId || appId->empty())
        return {};
    const auto path = plat::regReadText(HKEY_CLASSES_ROOT, ("CLSID\\" + *appId + "\\InprocServer32").c_str(), nullptr);
    if (!path)
        return {};
    // The folder keeps its case: file names on this system are told apart by it.
    std::size_t cut = path->rfind('\\');
    if (cut == std::string::npos)
        cut = path->rfind('/');
    return cut == std::string::npos ? std::string() : path->substr(0, cut + 1);
}

} // namespace

std::string serviceAccountUser() { return plat::environmentVariable(kAccountSetting).value_or(kAccountName); }

bool accountStep()
{
    const std::string user = serviceAccountUser();
    const auto uid = userId(user);
    if (!uid)
        return false;
    const std::string record = std::string(kAccountRecords) + kAccountName;
    if (user != kAccountName) {
        if (plat::regWriteText(HKEY_LOCAL_MACHINE, record.c_str(), "SID", "S-1-22-1-" + std::to_string(*uid)) != 0)
            return false;
        plat::regWriteText(HKEY_LOCAL_MACHINE, record.c_str(), "User", user);
    }
    for (const char* right : kAccountRights)
        if (vyxutil_cpermSetAccountRights(kAccountName, right) != 0)
            return false;
    return true;
}

void accountRemovalStep()
{
    // While the suite's COM+ application is there, its identity stays.
    HKEY application{};
    if (plat::regOpenKey(HKEY_LOCAL_MACHINE, (std::string(kComPlusApplications) + kSuiteApplication).c_str(),
                         plat::KEY_READ, &application)
        == 0) {
        plat::regCloseKey(application);
        return;
    }
    plat::regDeleteTree(HKEY_LOCAL_MACHINE, (std::string(kAccountRecords) + kAccountName).c_str());
}

std::string registerServerLibraries()
{
    std::string result;
    const std::string folder = serverFolder();
    if (folder.empty())
        return result;
    bool first = true;
    for (const ServerLibrary& library : kLibraries) {
        if (first || library.accountStepFirst)
            if (accountStep())
                append(&result, message(kMsgAccountReady, kAccountName));
        first = false;
        const plat::ModuleHandle module = plat::loadModule((folder + library.file).c_str());
        if (!module)
            continue;
        using RegisterFunction = HRESULT (*)();
        const auto reg = plat::moduleFunction<RegisterFunction>(module, "DllRegisterServer");
        const HRESULT hr = reg ? reg() : E_FAIL;
        // Each line names its library: five alike would not tell which one failed.
        append(&result,
               std::string(library.file) + ": " + message(hr >= 0 ? kMsgRegistered : kMsgNotRegistered, kAccountName));
        plat::unloadModule(module);
    }
    return result;
}

std::string resultCaption()
{
    std::string caption = message(kMsgCaption);
    if (caption.size() > 127)
        caption.resize(127);
    return caption;
}

Action actionOf(const std::string& commandLine)
{
    if (commandLine.find("-a") != std::string::npos)
        return Action::kAccount;
    if (commandLine.find("-d") != std::string::npos)
        return Action::kRemoveAccount;
    return Action::kRegister;
}

} // namespace qanreg
