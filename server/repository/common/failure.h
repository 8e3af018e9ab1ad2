// server/repository/common/failure.h — how the shared repository code reports
// a failure: it hands it to the store, which throws its own error.
#pragma once

#include <string>

namespace repo {

enum class Problem {
    file,              // a content file or its lock; message and errno say which
    passwordLibrary,   // libsodium did not start; errorNumber is its result
    passwordMemory,    // no memory to hash a password
};

struct Failure {
    Problem problem;
    std::string message;
    int errorNumber = 0;
};

// Throws the store's own error for the failure; never returns.
using FailureHandler = void (*)(const Failure&);

// Hands the failure to the handler; should the handler return, throws
// std::runtime_error, so that no caller goes on after a failure.
[[noreturn]] void report(FailureHandler handler, Failure failure);

}  // namespace repo
