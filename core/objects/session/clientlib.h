// core/objects/session/clientlib.h — text fields of a library session reached by
// offset, for code that handles the library part of every library type alike
// (document ids, pointer files). The session and library records themselves
// are in core/objects/session.h.
#pragma once

#include "core/objects/session/session.h"

#include <cstddef>

// A text field of the session's login fields: its offset in the record and
// its size with the terminator.
struct LibSessionField {
    std::size_t offset;
    std::size_t size;
};

// Library system and library machine of a Brixom repository (type 2).
inline constexpr LibSessionField kSessionBrixomSystem{offsetof(LibSession, brixom.achLibrarySystem), 65};
inline constexpr LibSessionField kSessionBrixomMachine{offsetof(LibSession, brixom.achLibraryMachine), 65};
// Library database and server of a document library (type 1).
inline constexpr LibSessionField kSessionVelcorSystem{offsetof(LibSession, velcorDoc.achLibrarySystem), 65};
inline constexpr LibSessionField kSessionVelcorMachine{offsetof(LibSession, velcorDoc.achLibraryMachine), 65};
// Database of a Holdfast repository (type 3).
inline constexpr LibSessionField kSessionHoldfastSystem{offsetof(LibSession, holdfast.achLibrarySystem), 65};
static_assert(kSessionBrixomSystem.offset == 1759 && kSessionBrixomMachine.offset == 1824);
static_assert(kSessionVelcorSystem.offset == 2417 && kSessionVelcorMachine.offset == 2352);
static_assert(kSessionHoldfastSystem.offset == 2274);

inline char* libSessionText(LibSession* session, const LibSessionField& field)
{
    return reinterpret_cast<char*>(session) + field.offset;
}
inline const char* libSessionText(const LibSession* session, const LibSessionField& field)
{
    return reinterpret_cast<const char*>(session) + field.offset;
}
