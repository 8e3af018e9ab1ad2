// platform/servercall.cpp — see servercall.h.

#include "platform/servercall.h"

namespace plat {
namespace {
// Keeps two marks per thread, the depth of nested server commands and the uploaded file on offer,
// which scope objects set and put back.
thread_local int depth = 0;
thread_local std::string handedOver;   // empty: none
}

ServerCommandScope::ServerCommandScope() noexcept { ++depth; }
ServerCommandScope::~ServerCommandScope() { --depth; }
bool insideServerCommand() noexcept { return depth > 0; }

UploadHandOver::UploadHandOver(const char* path) noexcept
{
    try {
        outer_ = handedOver;
        handedOver = path ? path : "";
    } catch (...) {
        handedOver.clear();   // nothing handed over: the store copies
    }
}

// Swapping restores the outer scope's path without allocating, so it can't throw; scopes must end
// in reverse order.
UploadHandOver::~UploadHandOver() { handedOver.swap(outer_); }

bool isUploadHandedOver(const char* path) noexcept
{
    return path && *path && !handedOver.empty() && handedOver == path;
}

}  // namespace plat
