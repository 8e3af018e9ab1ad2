// platform/gui/qtfont_internal.h — the Qt font that stands for a GDI font
// request, shared by the memory text context and the device contexts.
#pragma once

#include "platform/textdc.h"

#include <QFont>

#include <cstdint>

namespace plat {

// The font asked for, its height (cell height when the asked height is
// positive, character height when negative) and average width in pixels
// (0: the face's own).
QFont qtGdiFont(const TextFont& asked, std::int64_t heightPixels, std::int64_t widthPixels);

} // namespace plat
