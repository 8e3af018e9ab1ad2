// server/host/libraryusers.h — qanserver's administration of the users of a
// library of its data home: a user added, given a new password or removed
// from the command line, the password read from standard input.
//
//   qanserver --add-user NAME [--library NAME]
//   qanserver --set-password NAME [--library NAME]
//   qanserver --remove-user NAME [--library NAME]
//
// It works on the library's repository as the server does, beside a server
// serving it: what it changes the next login reads.
#pragma once

#include <optional>

namespace qanhost {

// The exit codes of a user's administration.
enum UserExitCode { kUserDone = 0, kUserRefused = 1, kUserBadCommandLine = 2 };

// The exit code once the user is administered as the command line asks, or
// nothing when its first argument asks for no user's administration.
std::optional<int> administerLibraryUser(int argc, char** argv);

}  // namespace qanhost
