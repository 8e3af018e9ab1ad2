// server/host/passwordline.h — the password line qanserver's user
// administration reads from standard input.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

namespace qanhost {

// The longest password a login carries: the session record holds 63
// characters of it in the clear before it encrypts them, and cuts a longer
// one, so a longer password set here would never log in.
inline constexpr std::size_t kLongestPassword = 63;

struct PasswordLine {
    std::string password;   // the first line without its line end (CR LF or LF)
    bool tooLong = false;   // longer than the longest: password is empty
};

// Reads the first line of in, taking no more of it than the longest
// password and its line end, however long the line.
PasswordLine readPasswordLine(std::istream& in, std::size_t longest = kLongestPassword);

}  // namespace qanhost
