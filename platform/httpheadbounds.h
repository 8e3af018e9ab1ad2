// platform/httpheadbounds.h — how long an answer's head, and each of its
// lines, may be before the suite's HTTP client connections give the answer
// up (platform/httpclient.h).
#pragma once

#include <cstddef>

namespace plat {

// The longest line of an answer's head taken (the library itself refuses a
// header line longer than this), and the longest head. A status line, which
// the library's match takes some hundreds of bytes of stack a character
// for, is held shorter, so that a thread of a small stack takes it too.
inline constexpr std::size_t kLongestHeadLine = 8 * 1024;
inline constexpr std::size_t kLongestStatusLine = 2 * 1024;
inline constexpr std::size_t kLongestHead = 64 * 1024;

} // namespace plat
