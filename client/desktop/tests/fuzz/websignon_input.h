// client/desktop/tests/fuzz/websignon_input.h — one input as the document a
// library's single sign-on address answers: the user name it gives lands in
// the record's 64-byte sign-on user name, ended by a zero byte, the name's
// own start cut at most before its last character that would not fit
// whole, and the automatic-login flag set exactly when a name landed.
// Shared by websignon_fuzzer and client_desktop_signon_tests.
#pragma once

#include "client/desktop/websignon.h"
#include "platform/utf8check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace websignonfuzz {

[[noreturn]] inline void wrong(const char* what)
{
    std::fprintf(stderr, "web sign-on: %s\n", what);
    std::abort();
}

// The name the record took from the document.
inline std::string takeAnswer(const std::uint8_t* data, std::size_t size)
{
    const std::string document(reinterpret_cast<const char*>(data), size);
    const std::string name = qandsk::credentialsUserName(document);
    auto lib = std::make_unique<ClientLib>();
    std::memset(lib->login.achSignOnUser, 'x', sizeof lib->login.achSignOnUser);
    qandsk::takeSignOnUser(*lib, document);
    const char* field = lib->login.achSignOnUser;
    const std::size_t length = strnlen(field, sizeof lib->login.achSignOnUser);
    if (length == sizeof lib->login.achSignOnUser)
        wrong("the sign-on user name has no end");
    const std::string taken(field, length);
    if (name.compare(0, taken.size(), taken) != 0)
        wrong("the record names somebody the document does not");
    // Only the end of a name that does not fit is left out, and no more
    // than one character of up to four bytes.
    if (taken.size() < name.size() && taken.size() + 4 <= sizeof lib->login.achSignOnUser - 1)
        wrong("the name was cut short of its field");
    if (plat::firstMalformedUtf8(name) == std::string::npos &&
        plat::firstMalformedUtf8(taken) != std::string::npos)
        wrong("a character was cut in half");
    if (((lib->dwFlags & kClientLibAutoLogin) != 0) != !taken.empty())
        wrong("automatic login does not follow the name");
    return taken;
}

} // namespace websignonfuzz
