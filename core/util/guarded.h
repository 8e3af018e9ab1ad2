// core/util/guarded.h — the exception fence of exported functions: QanUtil's
// text and file units, the cache and the plug-in library run their bodies in
// it.
#pragma once

namespace vyxutil_internal {

// Runs the body of an exported function: no exception leaves the library;
// running out of memory gives the function's failure value instead.
template <class Result, class Body>
Result guarded(Result onFailure, Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return onFailure;
    }
}

template <class Body>
void guardedVoid(Body&& body) noexcept
{
    try {
        body();
    } catch (...) {
    }
}

} // namespace vyxutil_internal
