// integration/groupware/kaddin/menuconfig.cpp — the menu configuration and
// the client's records, read with no trust in what they hold.

#include "integration/groupware/kaddin/menuconfig.h"

#include <cstring>

namespace kaddin {
namespace {

constexpr char kSeparator = '\x04';

std::uint16_t leadingNumber(std::string_view part)
{
    // A decimal number; what is not one reads 0.
    std::uint32_t n = 0;
    std::size_t i = 0;
    while (i < part.size() && (part[i] == ' ' || part[i] == '\t'))
        ++i;
    bool digits = false;
    for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i) {
        digits = true;
        n = n * 10 + static_cast<std::uint32_t>(part[i] - '0');
        if (n > 0xFFFF)
            n = 0xFFFF;
    }
    return digits ? static_cast<std::uint16_t>(n) : 0;
}

template <class T>
T at(const std::uint8_t* bytes, std::size_t offset)
{
    T v;
    std::memcpy(&v, bytes + offset, sizeof v);
    return v;
}

}  // namespace

ItemTable readMenuConfig(std::string_view text)
{
    ItemTable table{};
    std::string_view rest = text;
    for (std::size_t k = 0; !rest.empty() && k < kItemCount; ++k) {
        const std::size_t cut = rest.find(kSeparator);
        table[k].action = leadingNumber(rest.substr(0, cut));
        if (cut == std::string_view::npos)
            break;
        rest.remove_prefix(cut + 1);
        const std::size_t end = rest.find(kSeparator);
        std::string_view name = rest.substr(0, end);
        std::size_t n = std::min(name.size(), kNameSize - 1);
        while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
            --n;
        std::memcpy(table[k].name, name.data(), n);
        table[k].id = static_cast<std::uint16_t>(k);
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return table;
}

bool readPrepareRecord(const std::uint8_t* bytes, std::size_t size, PrepareRecord* out)
{
    if (bytes == nullptr || out == nullptr || size < 882)
        return false;
    out->menu = at<std::uint32_t>(bytes, 0);
    out->context = at<std::uint32_t>(bytes, 4);
    out->state = at<std::uint16_t>(bytes, 880);
    return true;
}

bool readCommandRecord(const std::uint8_t* bytes, std::size_t size, CommandRecord* out)
{
    if (bytes == nullptr || out == nullptr || size < 64)
        return false;
    out->parent = at<std::uint32_t>(bytes, 0);
    out->itemId = at<std::uint16_t>(bytes, 4);
    out->context = at<std::uint32_t>(bytes, 6);
    out->selection = at<std::uint32_t>(bytes, 18);
    out->idTable = at<std::uint32_t>(bytes, 60);
    return true;
}

bool enabledFor(std::uint16_t action, std::uint32_t context, std::uint16_t state, bool* known)
{
    const std::uint32_t kind = context & 0x7;
    const bool bit3 = (context & 0x8) != 0, bit4 = (context & 0x10) != 0;
    *known = action >= 1 && action <= 7;
    switch (action) {
    case 1: return bit4 && (kind == 1 || (kind == 4 && state == 3));
    case 2:
    case 3: return bit3 && (kind == 1 || kind == 4);
    case 4:
    case 5:
    case 6:
    case 7: return kind == 1 || kind == 3 || kind == 4;
    default: return false;
    }
}

}  // namespace kaddin
