// core/util/guarded.h — the exception fence of QanUtil's exported functions,
// shared by its text and file units. Not offered to other modules.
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
