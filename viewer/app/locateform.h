// viewer/app/locateform.h — the viewer's form lookup, handed to the engines
// through the engine manager: which file holds a named form or overlay.
#pragma once

#include "platform/export.h"

#include <cstdint>
#include <functional>
#include <string>

namespace viewer {

// The size of the path buffer an engine hands over.
inline constexpr std::uint32_t kFormPathSize = 260;

// Asks the application's form lookup (when an application runs), then looks
// the form up in the forms folder (<data home>/forms): the file whose
// name, without its extension, is the form's name (case ignored). Non-zero
// with its path in path (zero-terminated, within size); 0 with an empty text
// when there is none or its path does not fit.
std::int32_t LocateForm(const char* name, char* path, std::uint32_t size);

// The running application's own lookup (its pool, the forms application, the
// embedding window), asked first while set: an empty answer is no form.
// An empty function takes it away.
void setApplicationFormLookup(std::function<std::string(const std::string&)> lookup);

} // namespace viewer

// The same lookup exported under its own name: the viewer finds it by name
// in its own module and hands its address to the engines.
extern "C" QAN_EXPORT std::int32_t LocateForm(const char* name, char* path, std::uint32_t size);
