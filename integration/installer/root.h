// integration/installer/root.h — the target root: every folder and file
// the installer reaches lies under it, never elsewhere on the system.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace integ {

// Where a path as the applications' settings name it ("/apps/acad.exe",
// "C:\Program Files\AutoCAD\acad.exe") lies under the root; none when it
// would leave the root, by ".." or by a link that points out of it.
std::optional<std::filesystem::path> underRoot(const std::filesystem::path& root, std::string_view path);

} // namespace integ
