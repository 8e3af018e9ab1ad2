// server/host/libraryusers.cpp — qanserver's administration of a library's
// users (libraryusers.h).
//
// It logs on to the Holdfast repository as its owner (the data home is its
// user's alone), the administrator the changes are made as, and changes
// the users through the repository's own user administration: the same
// transactions, locks and password hash as every other program of the
// repository, so that a server serving it meanwhile logs the new user in
// at its next login. A new user reads, adds, changes, deletes and checks
// out documents (the privilege set "ClientUserEdit").

#include "server/host/libraryusers.h"

#include "core/objects/session/session.h"
#include "core/util/vyxlist.h"
#include "library/libmg.h"
#include "platform/module.h"
#include "platform/service.h"
#include "server/host/passwordline.h"
#include "server/repository/holdfast/holdfast.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace qanhost {
namespace {

constexpr const char* kDefaultLibrary = "Default";
constexpr const char* kNewUsersPrivileges = "ClientUserEdit";
constexpr std::size_t kMaxUserName = 128;   // the repository's longest name

enum class Change { Add, SetPassword, Remove };

struct Asked {
    Change change = Change::Add;
    const char* option = "";
    std::string user;
    std::string library = kDefaultLibrary;
};

void say(const std::string& line) { std::printf("qanserver: %s\n", line.c_str()); }

int refuse(const std::string& line, int code = kUserRefused)
{
    std::fprintf(stderr, "qanserver: %s\n", line.c_str());
    return code;
}

// A name a person can type at the login: no spaces, no control characters.
bool usableName(const std::string& name)
{
    return !name.empty() && name.size() <= kMaxUserName &&
           std::none_of(name.begin(), name.end(), [](char c) {
               const auto byte = static_cast<unsigned char>(c);
               return byte <= 0x20 || byte == 0x7F;
           });
}

struct ChangeOption {
    std::string_view option;
    Change change;
};

constexpr ChangeOption kChangeOptions[] = {
    {"--add-user", Change::Add},
    {"--set-password", Change::SetPassword},
    {"--remove-user", Change::Remove},
};

// The option's change, or nothing when it names none.
std::optional<Change> changeOf(std::string_view option)
{
    for (const ChangeOption& known : kChangeOptions)
        if (known.option == option)
            return known.change;
    return std::nullopt;
}

// The command line read into *asked; the exit code when it cannot be.
std::optional<int> readCommandLine(int argc, char** argv, Asked* asked)
{
    asked->change = *changeOf(argv[1]);
    asked->option = argv[1];
    if (argc < 3 || argv[2][0] == '-')
        return refuse(std::string(argv[1]) + " needs the user's name, as in: qanserver " + argv[1] + " bob",
                      kUserBadCommandLine);
    asked->user = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--library" && i + 1 < argc) {
            asked->library = argv[++i];
        } else if (argument == "--library") {
            return refuse("--library needs the library's name, as in: --library Default", kUserBadCommandLine);
        } else if (!argument.empty() && argument[0] == '-') {
            return refuse("unknown option " + argument + " (qanserver --help lists the options)", kUserBadCommandLine);
        } else {
            return refuse(std::string(argv[1]) + " takes one user's name, and " + argument + " was given too",
                          kUserBadCommandLine);
        }
    }
    if (!usableName(asked->user))
        return refuse("not a usable user name: \"" + asked->user + "\" (1 to " + std::to_string(kMaxUserName) +
                          " characters, no spaces or control characters)",
                      kUserBadCommandLine);
    return std::nullopt;
}

// The password, the first line of standard input; asked for without echo
// when that is a terminal.
PasswordLine readPassword(const std::string& user)
{
    termios shown{};
    const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &shown) == 0;
    if (terminal) {
        std::fprintf(stderr, "qanserver: the password of %s (not shown): ", user.c_str());
        std::fflush(stderr);
        termios hidden = shown;
        hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
    }
    PasswordLine line = readPasswordLine(std::cin);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &shown);
        std::fputc('\n', stderr);
    }
    return line;
}

std::string libraryWords(const Asked& asked) { return "the library \"" + asked.library + "\""; }

// The background services of this machine that keep a login of the user to
// the library (the first start gives each its administrator's) are given
// the new password with the user: each would otherwise be refused at every
// look from now on. A running service's session takes its saved login
// again once the library refuses the one it holds, so a service that runs
// takes the password at the try after its next login, which the old one
// fails. The services given it, and the words for those whose record could
// not be written.
struct ServiceLogins {
    std::vector<std::string> given;
    std::vector<std::string> failed;
};
ServiceLogins renewServiceLogins(const Asked& asked, const std::string& password)
{
    constexpr const char* kServicesRoot = "SOFTWARE\\ORV\\Tq5 Corvane\\";
    ServiceLogins logins;
    for (const std::string& service : plat::serviceNames()) {
        const std::string key = kServicesRoot + service;
        utlVyxList list{};
        if (FAILED(vyxlibmg_libraryListReadFromRegistry(&list, HKEY_LOCAL_MACHINE, key.c_str()))) {
            vyxdmobj_ClientLibListFree(&list);
            continue;
        }
        bool kept = false;
        for (DWORD i = 0; i < list.dwNumInList; ++i) {
            ClientLib& lib = vyxutil_utlVyxListItems<ClientLib>(list)[i];
            const std::string library(lib.login.hdr.achName, strnlen(lib.login.hdr.achName, sizeof lib.login.hdr.achName));
            if (library != asked.library || !(lib.dwFlags & kClientLibSaveLogin)
                || !vyxdmobj_SessionCompareUser(asked.user.c_str(), &lib.login))
                continue;
            vyxdmobj_SessionSetUserGroupPassword(&lib.login, nullptr, nullptr, password.c_str(), 0);
            kept = true;
        }
        if (kept) {
            const HRESULT hr = vyxlibmg_libraryListWriteToRegistry(HKEY_LOCAL_MACHINE, key.c_str(), &list);
            if (SUCCEEDED(hr))
                logins.given.push_back(service);
            else {
                char code[16];
                std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
                logins.failed.push_back(service + " (error " + code + ")");
            }
        }
        vyxdmobj_ClientLibListFree(&list);
    }
    return logins;
}

std::string listed(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The change made on the library the owner is logged on to.
int change(hf::Connection& owner, const Asked& asked)
{
    hf::UserManagement users = owner.users();
    const bool known = users.user(asked.user).has_value();
    if (asked.change == Change::Add && known)
        return refuse(libraryWords(asked) + " has a user " + asked.user + " already: qanserver --set-password " +
                      asked.user + " gives it a new password");
    if (asked.change != Change::Add && !known)
        return refuse(libraryWords(asked) + " has no user " + asked.user +
                      (asked.change == Change::SetPassword ? ": qanserver --add-user " + asked.user + " adds it"
                                                           : std::string()));
    if (asked.change == Change::Remove) {
        if (asked.user == owner.userName())
            return refuse(asked.user + " is the administrator of " + libraryWords(asked) +
                          ", whom the services and the designer log in as: it is not removed");
        users.deleteUser(asked.user);
        say("user " + asked.user + " removed from " + libraryWords(asked));
        return kUserDone;
    }
    PasswordLine line = readPassword(asked.user);
    if (line.tooLong)
        return refuse("the password on standard input is longer than the " + std::to_string(kLongestPassword) +
                          " characters a login carries: give a shorter one",
                      kUserBadCommandLine);
    std::string& password = line.password;
    if (password.empty())
        return refuse("no password on standard input: give it as its first line, as in: printf '%s\\n' PASSWORD | "
                      "qanserver " + std::string(asked.option) + " " + asked.user,
                      kUserBadCommandLine);
    if (asked.change == Change::Add) {
        users.addUser({asked.user, asked.user, "", "", kNewUsersPrivileges}, password);
        std::fill(password.begin(), password.end(), '\0');
        say("user " + asked.user + " added to " + libraryWords(asked) + ": it logs in at once");
        return kUserDone;
    }
    users.setPassword(asked.user, password);
    const ServiceLogins logins = renewServiceLogins(asked, password);
    std::fill(password.begin(), password.end(), '\0');
    say("user " + asked.user + " of " + libraryWords(asked) + " has its new password");
    if (!logins.given.empty())
        say("the services " + listed(logins.given) + " log in as " + asked.user +
            " and are given it; the running ones take it once the library refuses the old one");
    if (!logins.failed.empty())
        return refuse("the services " + listed(logins.failed) + " log in as " + asked.user +
                      " and could not be given the new password: the service manager console (QanSvMgr, Libraries) "
                      "sets it");
    return kUserDone;
}

}  // namespace

std::optional<int> administerLibraryUser(int argc, char** argv)
{
    if (argc < 2 || !changeOf(argv[1]))
        return std::nullopt;
    Asked asked;
    if (const std::optional<int> code = readCommandLine(argc, argv, &asked))
        return code;
    ::umask(077);   // what the repository makes is its user's only, as the server's is
    hf::Connection owner;
    try {
        owner.connectAsOwner(asked.library);
    } catch (const hf::Exception& e) {
        if (e.errorId() == hf::kErrConnectRefused && e.returnCode() == hf::kRcNoRepository)
            return refuse("there is no Holdfast library \"" + asked.library + "\" in the data home " +
                          plat::dataHome() + " (QAN_HOME; the first start of qanserver makes \"" + kDefaultLibrary +
                          "\")");
        return refuse(libraryWords(asked) + " cannot be opened: " + e.what());
    }
    try {
        return change(owner, asked);
    } catch (const hf::Exception& e) {
        if (e.errorId() == hf::kErrDefinitionExists)   // added meanwhile by another program
            return refuse(libraryWords(asked) + " has a user " + asked.user + " already");
        if (e.errorId() == hf::kErrDefinitionInUse)
            return refuse("user " + asked.user + " holds documents of " + libraryWords(asked) +
                          " checked out: it is removed once they are checked in");
        return refuse("user " + asked.user + " of " + libraryWords(asked) + ": " + e.what());
    }
}

}  // namespace qanhost
