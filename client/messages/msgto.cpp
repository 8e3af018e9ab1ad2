// client/messages/msgto.cpp — QanMsgTo, the message sender: the notification
// service starts it with the path of a notification request file (its
// control file) to send one instant message through the messenger
// component. It reports each step to the status window the file names
// ("ExternalMsgs") and, with "Debug" on, to its debug file.
//
// The messenger component is not part of this installation: until it is,
// the sender stops where the component is created, reports that it could
// not be created, leaves the control file in place and ends with E_FAIL.
//
//   QanMsgTo <control file>   exit status 0 when the run succeeded; E_FAIL
//                             otherwise (the status keeps its low byte, 5)
//   QanMsgTo --set-password   reads the messenger password from standard
//                             input and stores it encrypted in QANMSGTO.INI

#include "core/util/encryption.h"
#include "core/util/formatmsg.h"
#include "core/util/langdll.h"
#include "core/util/safestring.h"
#include "platform/com.h"
#include "platform/guid.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/statuswindow.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <strings.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kSettingsFile = "QANMSGTO.INI";
constexpr const char* kDebugFile = "QANMSGTO.DBG";
constexpr const char* kControl = "Control";
constexpr std::size_t kSettingSize = 261;
constexpr std::size_t kFlagSize = 33;
constexpr std::size_t kWindowSize = 64;
constexpr std::size_t kStatusTextSize = 512;
constexpr std::size_t kPasswordLimit = 1024;
constexpr DWORD kStatusHandledWithinMs = 5 * 60 * 1000;
constexpr std::int32_t kStatusIndent = 1;

constexpr plat::CLSID kMessengerClass = plat::guidLiteral("{51414E51-524B-11D3-A495-00104BF94A28}");

enum Level : std::int32_t { kFailure = 1, kProgress = 2 };

enum Message : unsigned {
    kMsgComFailed = 12853,
    kMsgEventsFailed = 12854,
    kMsgMessengerFailed = 12855,
};

// The status record of the service framework's status window.
struct StatusRecord {
    char text[kStatusTextSize];
    std::int32_t indent;
    std::int32_t level;
};
static_assert(sizeof(StatusRecord) == 520);

struct Settings {
    std::string profile;
    std::string password;
    std::string server;
    std::string addressFile;
    std::string archiveFolder;
    bool debug = false;
    std::string debugFile;
};

struct Run {
    std::string controlFile;
    std::string statusWindow;
    Settings settings;
};

std::string settingsPath() { return plat::dataHome() + "/" + kSettingsFile; }

std::string iniValue(const std::string& file, const char* section, const char* key, std::size_t size)
{
    std::vector<char> out(size, '\0');
    plat::profileGetString(section, key, "", out.data(), static_cast<DWORD>(out.size()), file.c_str());
    return out.data();
}

void wipe(std::string* s)
{
    std::fill(s->begin(), s->end(), '\0');
    s->clear();
}

// The password as the file holds it: the encrypted form that --set-password
// writes, or the text as it stands.
std::string passwordOf(std::string stored)
{
    std::string plain(kPasswordLimit, '\0');
    DWORD size = static_cast<DWORD>(plain.size());
    if (!stored.empty() && vyxutil_utlStringDecrypt(plain.data(), &size, stored.c_str(), nullptr, 0)) {
        plain.resize(size);
        wipe(&stored);
        return plain;
    }
    wipe(&plain);
    return stored;
}

Settings readSettings()
{
    const std::string file = settingsPath();
    Settings s;
    s.profile = iniValue(file, kControl, "Profile", kSettingSize);
    if (!s.profile.empty())
        s.password = passwordOf(iniValue(file, kControl, "Password", kSettingSize));
    s.server = iniValue(file, kControl, "Server", kSettingSize);
    s.addressFile = iniValue(file, kControl, "AddressControlFile", kSettingSize);
    if (s.addressFile.empty())
        s.addressFile = file;
    s.archiveFolder = iniValue(file, kControl, "MoveControlFileToDir", kSettingSize);
    const std::string debug = iniValue(file, kControl, "Debug", kFlagSize);
    s.debug = strcasecmp(debug.c_str(), "TRUE") == 0 || strcasecmp(debug.c_str(), "YES") == 0;
    if (s.debug) {
        s.debugFile = iniValue(file, kControl, "DebugFile", kSettingSize);
        if (s.debugFile.empty())
            s.debugFile = plat::moduleFolder() + "/" + kDebugFile;
    }
    return s;
}

// One status message: into the debug file when it is on, and to the status
// window when there is one.
void report(const Run& run, Level level, unsigned id, ...)
{
    char text[kStatusTextSize] = {};
    va_list args;
    va_start(args, id);
    if (plat::ModuleHandle messages = vyxutil_utilGetLanguageDllHandle("QanMsgs"))
        vyxutil_utlRscVFormatMsg(text, sizeof text, messages, id, args);
    va_end(args);
    if (run.settings.debug) {
        if (std::FILE* f = std::fopen(run.settings.debugFile.c_str(), "a")) {
            const std::size_t n = std::strlen(text);
            std::fputs(text, f);
            if (n == 0 || text[n - 1] != '\n')
                std::fputc('\n', f);
            std::fclose(f);
        }
    }
    if (run.statusWindow.empty() || run.statusWindow == "0")
        return;
    StatusRecord record{};
    vyxutil_utlSafeStrcpy(record.text, sizeof record.text, text);
    record.indent = kStatusIndent;
    record.level = level;
    plat::statusWindowSend(run.statusWindow, &record, sizeof record, kStatusHandledWithinMs);
}

// The control file's path: the whole command line after the program's name,
// trimmed of white space; the service passes it unquoted, so a path with
// blanks arrives in pieces.
std::string controlFileOf(int argc, char** argv)
{
    std::string path;
    for (int i = 1; i < argc; ++i)
        path += (i > 1 ? " " : "") + std::string(argv[i]);
    const auto first = path.find_first_not_of(" \t\r\n");
    const auto last = path.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : path.substr(first, last - first + 1);
}

HRESULT send(Run& run)
{
    run.statusWindow = iniValue(run.controlFile, "System", "ExternalMsgs", kWindowSize);
    run.settings = readSettings();
    const HRESULT com = plat::CoInitializeEx(nullptr, 0);
    if (com != S_OK) {
        report(run, kFailure, kMsgComFailed);
        return E_FAIL;
    }
    plat::IUnknown* messenger = nullptr;
    HRESULT hr = plat::CoCreateInstance(kMessengerClass, nullptr, plat::CLSCTX_INPROC_SERVER, plat::IID_IUnknown,
                                        reinterpret_cast<void**>(&messenger));
    if (FAILED(hr) || !messenger) {
        report(run, kFailure, kMsgMessengerFailed, static_cast<unsigned>(FAILED(hr) ? hr : E_FAIL));
        plat::CoUninitialize();
        return E_FAIL;
    }
    // A messenger of another make: its events cannot be connected here.
    messenger->Release();
    report(run, kFailure, kMsgEventsFailed, static_cast<unsigned>(E_NOTIMPL));
    plat::CoUninitialize();
    return E_FAIL;
}

// The password from standard input into the settings file, encrypted.
int setPassword()
{
    std::string password;
    std::getline(std::cin, password);
    std::vector<char> text(2 * (password.size() + kEncryptionSaltSize) + 1, '\0');
    DWORD size = static_cast<DWORD>(text.size());
    const BOOL ok = vyxutil_utlStringEncrypt(text.data(), &size, password.data(), static_cast<DWORD>(password.size()),
                                             nullptr, 0);
    wipe(&password);
    if (!ok || plat::profileWriteString(kControl, "Password", text.data(), settingsPath().c_str()) != 0) {
        std::fprintf(stderr, "QanMsgTo: the password could not be stored\n");
        return 1;
    }
    std::printf("QanMsgTo: the password is stored (encrypted) in %s\n", settingsPath().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--set-password") == 0)
        return setPassword();
    Run run;
    run.controlFile = controlFileOf(argc, argv);
    std::error_code ec;
    if (run.controlFile.empty() || !fs::is_regular_file(run.controlFile, ec))
        return static_cast<int>(E_FAIL);
    return static_cast<int>(send(run));
}
