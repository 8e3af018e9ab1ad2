// server/repository/common/failure.cpp — handing failures to the store.

#include "server/repository/common/failure.h"

#include <stdexcept>

namespace repo {

void report(FailureHandler handler, Failure failure)
{
    if (handler)
        handler(failure);
    throw std::runtime_error(failure.message);
}

}  // namespace repo
