// server/host/tests/fuzz/hostsettings_input.h — one input as qanserver's
// environment: each line sets one of its settings, the line's first byte
// choosing which (or, past the table, leaving it set but empty), the rest
// its value. The settings are read as the server reads them at its start:
// either all of them, each number inside its range and each name one the
// server can use, or a message saying why not and the caller's settings left
// as they were. Shared by hostsettings_fuzzer and the seed replay of
// server_host_tests.
#pragma once

#include "server/host/hostsettings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace hostsettingsfuzz {

inline constexpr const char* kNames[] = {
    "QAN_LISTENER_ADDRESS",        "QAN_LISTENER_PORT",          "QAN_LISTENER_CERTIFICATE",
    "QAN_LISTENER_PRIVATE_KEY",    "QAN_LISTENER_HEADER_TIMEOUT", "QAN_LISTENER_BODY_TIMEOUT",
    "QAN_LISTENER_MIN_BODY_RATE",  "QAN_LISTENER_IDLE_TIMEOUT",  "QAN_LISTENER_MAX_CONNECTIONS",
    "QAN_LISTENER_SPOOL_THRESHOLD", "QAN_HOLDFAST_ADMIN_USER",   "QAN_HOLDFAST_ADMIN_PASSWORD",
    "QAN_VELCOR_SERVER",           "QAN_BRIXOM_LIBRARY",         "QAN_BRIXOM_ADMIN_USER",
    "QAN_BRIXOM_ADMIN_PASSWORD",   "QAN_LISTENER_REQUEST_MEMORY_MB"};
inline constexpr std::size_t kNameCount = std::size(kNames);

[[noreturn]] inline void wrong(const char* what)
{
    std::fprintf(stderr, "host settings: %s\n", what);
    std::abort();
}

inline bool inside(int value, int low, int high) { return value >= low && value <= high; }

// The input's settings as the process's environment while they are read: an
// environment of the input's own in place of the process's, its entries of
// other names kept, and the process's put back after. Setting them with
// setenv would grow the process by every value it was ever given, which the
// C library keeps for good.
class InputEnvironment {
public:
    InputEnvironment() : processes_(environ) {}
    ~InputEnvironment() { environ = processes_; }
    InputEnvironment(const InputEnvironment&) = delete;
    InputEnvironment& operator=(const InputEnvironment&) = delete;

    void set(std::size_t index, std::string value) { values_[index] = std::move(value); }

    void putInPlace()
    {
        for (char** entry = processes_; entry && *entry; ++entry)
            if (!namesASetting(*entry))
                entries_.push_back(*entry);
        for (std::size_t k = 0; k < kNameCount; ++k)
            if (values_[k]) {
                lines_[k] = std::string(kNames[k]) + "=" + *values_[k];
                entries_.push_back(lines_[k].data());
            }
        entries_.push_back(nullptr);
        environ = entries_.data();
    }

private:
    static bool namesASetting(const char* entry)
    {
        for (const char* name : kNames) {
            const std::size_t length = std::strlen(name);
            if (std::strncmp(entry, name, length) == 0 && entry[length] == '=')
                return true;
        }
        return false;
    }

    char** processes_;
    std::optional<std::string> values_[kNameCount];
    std::string lines_[kNameCount];
    std::vector<char*> entries_;
};

inline void readSettings(const std::uint8_t* data, std::size_t size)
{
    InputEnvironment environment;
    for (std::size_t at = 0; at < size;) {
        const std::size_t index = data[at++] % (kNameCount + 1);
        std::string value;
        while (at < size && data[at] != '\n') {
            if (data[at] != '\0')
                value += static_cast<char>(data[at]);
            ++at;
        }
        ++at;
        if (index < kNameCount)
            environment.set(index, std::move(value));
    }
    environment.putInPlace();

    qanhost::HostSettings settings;
    settings.address = "untouched";
    std::string error;
    if (!qanhost::readHostSettings(&settings, &error)) {
        if (error.empty())
            wrong("settings refused without a message");
        if (settings.address != "untouched")
            wrong("refused settings changed the caller's");
    } else {
        if (!inside(settings.port, 0, 65535) || !inside(settings.headerTimeoutSeconds, 1, 3600) ||
            !inside(settings.bodyTimeoutSeconds, 1, 3600) || !inside(settings.idleTimeoutSeconds, 1, 3600) ||
            !inside(settings.maxConnections, 1, 65536) || !inside(settings.requestMemoryMegabytes, 1, 1 << 20) ||
            settings.minBodyBytesPerSecond < 0 ||
            settings.spoolThresholdBytes < 0)
            wrong("a number outside its range");
        if (settings.address.empty())
            wrong("an empty address to serve on");
        if (!settings.brixomLibrary.empty() && !qanhost::validBrixomLibraryName(settings.brixomLibrary))
            wrong("a library name the server cannot use");
        if (settings.velcorServer == "." || settings.velcorServer == ".." ||
            settings.velcorServer.find_first_of("/\\") != std::string::npos)
            wrong("a groupware server folder outside the data home");
        if (!settings.privateKeyFile.empty() && settings.certificateFile.empty())
            wrong("a private key without its certificate");
    }
}

} // namespace hostsettingsfuzz
