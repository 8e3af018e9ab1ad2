// platform/windowclass.h — window classes: windows made by a class name.
//
// A module that offers a kind of window to others (a viewer library whose
// window a host creates inside its own) registers a class under a name when
// it is loaded, with a function that makes the window object. A host then
// creates a window of that class by its name alone, talks to it with
// sendMessage (platform/window.h) and destroys it by its handle; it never
// sees the module's C++ type. Class names match ignoring ASCII case.
//
// The registry owns the window objects it made: destroyWindowOfClass ends the
// window and deletes its object. A window of a class that ends otherwise (its
// owner destroyed, the module destroying it itself) has its object deleted at
// the registry's next call. Unregistering a class destroys and deletes the
// windows of it that are left, so a module that goes away takes its windows
// with it.
//
// Windows belong to the thread that creates them (platform/window.h); the
// registry itself may be called from any thread.
#pragma once

#include "platform/export.h"
#include "platform/window.h"

#include <string_view>

namespace plat {

// Makes a new window object of the class (not created yet); null on failure.
using WindowClassFactory = Window* (*)();

// False when the name is empty, the factory null, or the name taken.
QAN_EXPORT bool registerWindowClass(std::string_view name, WindowClassFactory make) noexcept;
// Destroys and deletes the class's windows that are left, then forgets the
// class. False when no such class is registered.
QAN_EXPORT bool unregisterWindowClass(std::string_view name) noexcept;
QAN_EXPORT bool isWindowClassRegistered(std::string_view name) noexcept;

// Makes a window of the class: the class name and title set, placed at rect,
// owned by parent (when that names a live window), then created (onCreate
// runs) and shown when visible is set. A child is seen only inside its
// parent: with a parent that is hidden (a host's hidden window) it is not
// shown, whatever visible says. The empty handle when the class is not
// registered, the factory fails or the window cannot be created. childId is
// kept for the host (windowChildId).
QAN_EXPORT WindowHandle createWindowOfClass(std::string_view className, std::string_view title, WindowHandle parent,
                                            const Rect& rect, int childId = 0, bool visible = false) noexcept;
// The child identifier given at creation; 0 for a handle the registry did
// not make.
QAN_EXPORT int windowChildId(WindowHandle window) noexcept;
// Destroys a window that createWindowOfClass made, on its own thread, and
// deletes its object. False for any other or a stale handle.
QAN_EXPORT bool destroyWindowOfClass(WindowHandle window) noexcept;

} // namespace plat
