// core/util/msg/msginternal.h — what the units of QanMsg share: the message
// module, loading and formatting its texts, the right-to-left flags and the
// trace log. Not part of the library's interface.
#pragma once

#include "platform/module.h"
#include "platform/msgformat.h"
#include "platform/tracelog.h"
#include "platform/types.h"

#include <cstdarg>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qanmsg {

// QanMsgs when it is loaded, else this library (which holds no strings).
plat::ModuleHandle messageModule() noexcept;
// The module a caller names: its own, or the message module for the empty handle.
plat::ModuleHandle moduleOrMessages(plat::ModuleHandle module) noexcept;

// The text cut to at most maxBytes bytes without splitting a character.
std::string cutText(std::string text, std::size_t maxBytes);

// A string of a module, cut to maxBytes; empty when the module has none.
std::string loadText(plat::ModuleHandle module, UINT id, std::size_t maxBytes);

// A string of a module formatted with a caller's inserts, cut to maxBytes.
// When that fails and the module is not the message module, the message
// module is tried. 0, or the formatter's or loader's error (out is then empty).
DWORD formatText(std::string& out, plat::ModuleHandle module, UINT id, va_list arguments, std::size_t maxBytes);
// The same without the retry.
DWORD formatTextFrom(std::string& out, plat::ModuleHandle module, UINT id, va_list arguments, std::size_t maxBytes);

// A string of the message module formatted with this library's own inserts;
// empty when the string is missing.
std::string formatOwn(UINT id, std::initializer_list<plat::MessageInsert> inserts);

// MB_RIGHT | MB_RTLREADING when the user interface reads right to left.
UINT rightToLeftFlags() noexcept;

// Shows the text in the running desktop's status bar; nothing without one.
void postDesktopStatus(std::string_view text) noexcept;

QanTraceLog& msgTrace() noexcept;

} // namespace qanmsg
