// platform/servercall.cpp — see servercall.h.

#include "platform/servercall.h"

namespace plat {
namespace {
thread_local int depth = 0;
}

ServerCommandScope::ServerCommandScope() noexcept { ++depth; }
ServerCommandScope::~ServerCommandScope() { --depth; }
bool insideServerCommand() noexcept { return depth > 0; }

}  // namespace plat
