// client/desktop/tests/fuzz/websignon_input.h — one input as the document a
// library's single sign-on address answers: the user name it gives lands in
// the record's 64-byte sign-on user name, ended by a zero byte, the name's
// own start cut at most before its last character that would not fit
// whole, and the automatic-login flag set exactly when a name landed.
//
// The whole answer, status line and headers included, as the sign-on's
// request gets it from a loopback server (takeServedAnswer, "$LENGTH" in the
// head standing for the number of bytes after it, "$FLOOD" for 16 MiB of
// letters): the record changes only for an answer whose status is 200, and
// then only in its name and automatic-login flag as above; a head that a
// flood makes longer than the connection's bound changes nothing.
// So does a head with a line, or as a whole, past the connection's bounds.
// Shared by websignon_fuzzer, signonanswer_fuzzer and
// client_desktop_signon_tests.
#pragma once

#include "client/desktop/websignon.h"
#include "platform/utf8check.h"
#include "tests/support/answer_server.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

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

// What a flood in a served answer stands for: far past the bound the sign-on's
// connection keeps on a head (a megabyte), so that the watch, looking every
// few milliseconds, has stopped the exchange long before the flood ends.
inline constexpr std::size_t kFloodBytes = 16u << 20;

inline qantest::AnswerServer& server()
{
    static qantest::AnswerServer* running = new qantest::AnswerServer;   // its thread outlives every input
    return *running;
}

// The name the record took from the served answer.
inline std::string takeServedAnswer(const std::uint8_t* data, std::size_t size)
{
    std::string answer = qantest::withLengths({reinterpret_cast<const char*>(data), size});
    const std::size_t flood = answer.find("$FLOOD");
    if (flood != std::string::npos)
        answer.replace(flood, 6, std::string(kFloodBytes, 'a'));
    // Where the head ends, at the earliest a line may end it.
    const std::size_t headEnd = std::min(answer.find("\n\n"), answer.find("\n\r\n"));
    const bool floodedHead = (flood != std::string::npos && flood < headEnd) || qantest::headRunsPastItsBound(answer);
    const bool ok = qantest::saysOk(answer);
    server().answer(std::move(answer));

    auto lib = std::make_unique<ClientLib>();
    std::memset(lib->login.achSignOnUser, 'x', sizeof lib->login.achSignOnUser);
    std::snprintf(lib->login.holdfast.achSSOCredentialsURL, sizeof lib->login.holdfast.achSSOCredentialsURL,
                  "http://127.0.0.1:%d/credentials", server().port());
    const auto before = std::make_unique<ClientLib>(*lib);
    qandsk::signOnWithWeb(*lib, u"session=1", true);

    const char* field = lib->login.achSignOnUser;
    const std::size_t length = strnlen(field, sizeof lib->login.achSignOnUser);
    if (std::memcmp(lib.get(), before.get(), sizeof *lib) == 0)
        return {};
    if (!ok)
        wrong("an answer without status 200 changed the record");
    if (floodedHead)
        wrong("an answer whose head went past its bound changed the record");
    if (length == sizeof lib->login.achSignOnUser)
        wrong("the sign-on user name has no end");
    // Nothing else of the record moves.
    auto rest = std::make_unique<ClientLib>(*lib);
    std::memcpy(rest->login.achSignOnUser, before->login.achSignOnUser, sizeof rest->login.achSignOnUser);
    rest->dwFlags &= ~kClientLibAutoLogin;
    if (std::memcmp(rest.get(), before.get(), sizeof *rest) != 0)
        wrong("the answer changed more of the record than the sign-on user");
    const std::string taken(field, length);
    if (((lib->dwFlags & kClientLibAutoLogin) != 0) != !taken.empty())
        wrong("automatic login does not follow the name");
    return taken;
}

} // namespace websignonfuzz
