// integration/groupware/kaddin/menuconfig.h — the add-in's item table and the
// readers of what reaches it from outside: the menu configuration string and
// the client's records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kaddin {

inline constexpr std::size_t kItemCount = 7;
inline constexpr std::size_t kNameSize = 65;

struct MenuItem {
    std::uint16_t id = 0;
    std::uint16_t action = 0;   // 0: unused, ends the list
    char name[kNameSize] = {};
};
using ItemTable = std::array<MenuItem, kItemCount>;

// The entries of a configuration string (action, 0x04, name, 0x04, ...);
// names beyond 64 bytes are cut at a whole character.
ItemTable readMenuConfig(std::string_view text);

struct PrepareRecord {
    std::uint32_t menu = 0;
    std::uint32_t context = 0;
    std::uint16_t state = 0;
};
struct CommandRecord {
    std::uint32_t parent = 0;
    std::uint16_t itemId = 0;
    std::uint32_t context = 0;
    std::uint32_t selection = 0;
    std::uint32_t idTable = 0;
};
// False when the record is shorter than its fields.
bool readPrepareRecord(const std::uint8_t* bytes, std::size_t size, PrepareRecord* out);
bool readCommandRecord(const std::uint8_t* bytes, std::size_t size, CommandRecord* out);

// Whether an item of the action is enabled for the context; none for
// actions outside 1 to 7.
bool enabledFor(std::uint16_t action, std::uint32_t context, std::uint16_t state, bool* known);

}  // namespace kaddin
