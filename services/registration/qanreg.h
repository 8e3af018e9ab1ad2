// services/registration/qanreg.h — the server registration tool QanReg: the
// service account step, its removal, and the registration of the server
// libraries, apart from the program so that each can be tested.
//
// The service account is a system user that the installer names with the
// setting QAN_SERVICE_ACCOUNT (default "RZ_User"); the tool never creates,
// changes or deletes a system user, which needs root and is left to the
// administrator. The account step finds the user (getpwnam), records it as
// the suite's service account "RZ_User" where the installer named another
// user, and grants it the rights to log on as a batch job and to take
// ownership of files, which the server components' run-as identity needs;
// it is never made an administrator. The account's password is the setting
// QAN_SERVICE_ACCOUNT_PASSWORD, read by the COM security helper and never
// written anywhere by this tool.
#pragma once

#include <string>

namespace qanreg {

inline constexpr const char* kAccountName = "RZ_User";
inline constexpr std::size_t kResultSize = 8192;

// The system user that serves as the service account.
std::string serviceAccountUser();

// The account step: true when the account exists and holds its right.
bool accountStep();
// Removes the account's record once the suite's COM+ application is gone.
void accountRemovalStep();
// Registers the server libraries found beside the first one; the result
// text (at most 8192 characters) tells what was done.
std::string registerServerLibraries();
// The message box's caption.
std::string resultCaption();

// What the command line asks for: "-a" first, then "-d", anywhere in it.
enum class Action { kAccount, kRemoveAccount, kRegister };
Action actionOf(const std::string& commandLine);

} // namespace qanreg
