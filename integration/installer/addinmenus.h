// integration/installer/addinmenus.h — the groupware client's list of
// menu add-ins ([Kesto] "AddInMenus" of its settings file): the suite's
// entry put in and taken out, the other add-ins' entries kept.
#pragma once

#include <string>
#include <string_view>

namespace integ {

// The value with the entry added after the others (comma-separated); the
// value as it is when it holds the entry already. Case is ignored.
std::string addInMenusWith(std::string_view value, std::string_view entry);
// The value with every occurrence of the entry cut out with one comma: the
// one after it when it starts the value, else the one before it.
std::string addInMenusWithout(std::string_view value, std::string_view entry);

} // namespace integ
