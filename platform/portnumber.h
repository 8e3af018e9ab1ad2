// platform/portnumber.h — the TCP port a setting's or an address's text
// names. The resolver takes a number past 65535 modulo 65536, which is
// another port: a reader of a port from outside goes through this.
#pragma once

#include <charconv>
#include <string_view>
#include <system_error>

namespace plat {

// The port: a whole decimal number from 1 to 65535; 0 when the text is none.
inline int portNumber(std::string_view text) noexcept
{
    int port = 0;
    const char* last = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), last, port);
    return ec == std::errc() && at == last && port >= 1 && port <= 65535 ? port : 0;
}

} // namespace plat
