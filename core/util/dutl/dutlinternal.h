// core/util/dutl/dutlinternal.h — what the units of QanDUtl share. Not part
// of the library's interface.
#pragma once

#include "platform/filedialog.h"

#include <cstddef>
#include <string>
#include <vector>

namespace qandutl {

inline constexpr std::size_t kPathBufferSize = 261;
inline constexpr std::size_t kPathMax = 260;
inline constexpr std::size_t kTitleMax = 99;
inline constexpr std::size_t kFilterMax = 255;

// At most max bytes of a caller's text, not splitting a character; empty for null.
std::string cutText(const char* text, std::size_t max);

// Filters whose descriptions and patterns are separated by '|'; none for null.
std::vector<plat::FileFilter> barSeparatedFilters(const char* filter);

// The text without surrounding blanks.
std::string trimmedText(const std::string& text);

} // namespace qandutl
