// server/repository/holdfast/password.cpp — users' passwords as salted hashes.

#include "server/repository/holdfast/password.h"

#include "server/repository/common/passwords.h"
#include "server/repository/holdfast/exception.h"

namespace hf::detail {
namespace {

[[noreturn]] void hfPasswordFailure(const repo::Failure& failure)
{
    throw Exception(kErrStorage, failure.message, failure.errorNumber, "password");
}

}  // namespace

std::string hashPassword(std::string_view password)
{
    return repo::hashPassword(password, hfPasswordFailure);
}

bool verifyPassword(const std::string& hash, std::string_view password)
{
    repo::requirePasswordLibrary(hfPasswordFailure);
    return repo::verifyPassword(hash, password);
}

bool verifyLoginPassword(const std::string& hash, std::string_view password, std::string_view repository)
{
    repo::requirePasswordLibrary(hfPasswordFailure);
    const repo::PasswordCheck found = repo::checkLoginPassword(hash, password, "Holdfast " + std::string(repository));
    if (found == repo::PasswordCheck::busy)
        throw Exception(kErrConnectRefused, repo::kPasswordChecksBusy, 0, "Connection");
    return found == repo::PasswordCheck::good;
}

const std::string& dummyHash()
{
    return repo::dummyPasswordHash(hfPasswordFailure);
}

}  // namespace hf::detail
