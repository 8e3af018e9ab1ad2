// messaging/agent/systemproxy.h — the proxy the system's settings name for
// a server, as other Linux programs read them: https_proxy, else all_proxy
// (http://, socks4://, socks4a://, socks5://, socks5h://, user and password
// before an "@", a port after the last ":"), unless no_proxy lists the
// server's name or a domain of it ("*" for all). The lower-case names come
// first, the upper-case ones when those are unset or empty.
#pragma once

#include "messaging/toolkit/exrmtcp.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

namespace prly {

// A setting's value by its name; null when it is not set.
using SettingLookup = std::function<const char*(const char*)>;

// The proxy record for a connection to the server: no proxy when none is
// set or the server is bypassed. A port that is no number from 1 to 65535
// leaves the record's proxy without a name, which no connection reaches.
// The settings are the process's environment unless variable says others.
ExrmProxyData systemProxy(const std::string& serverHost, std::uint16_t serverPort,
                          const SettingLookup& variable = [](const char* name) { return std::getenv(name); });

} // namespace prly
