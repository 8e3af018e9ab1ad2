// services/engines/mail/tests/fuzz/delivered_input.h — one input through the
// mail sender's delivered log, the record of who took which message that
// keeps a request tried again from mailing anyone twice. The input's first
// line is the message's Message-ID, its second the recipients' addresses
// (separated by '|'), the rest the log as the data home holds it. Both the
// Message-ID and the addresses are values of an INI file as the sender reads
// them: no line breaks or zero bytes, no blanks at either end of the
// Message-ID. The log is read for that message, the recipients are asked
// about, the sender records them as taken, and the log read again has every
// one of them, and still has whoever it had.
//
// The sender is the program itself, compiled in with its main renamed.
// Include once per program.
#pragma once

#include "services/engines/mail/tests/fuzz/qansmtp_program.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace deliveredfuzz {

[[noreturn]] inline void wrong(const char* what, const std::string& address)
{
    std::fprintf(stderr, "delivered log: %s (%s)\n", what, address.c_str());
    std::abort();
}

// A value as the INI reader gives one: no line break or zero byte, and with
// the blanks at its ends gone.
inline std::string iniText(std::string text)
{
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

inline std::string lineAt(const std::uint8_t* data, std::size_t size, std::size_t* at)
{
    std::string line;
    while (*at < size && data[*at] != '\n')
        line += static_cast<char>(data[(*at)++]);
    if (*at < size)
        ++*at;
    return line;
}

// The log read for the message (the data home is folder), as sendFile reads
// it.
template <class Look>
inline void withLogOf(const std::filesystem::path& folder, const std::string& messageId, Look look)
{
    const char* was = std::getenv("QAN_HOME");
    const std::optional<std::string> before = was ? std::optional<std::string>(was) : std::nullopt;
    setenv("QAN_HOME", folder.c_str(), 1);
    {
        const DeliveredLog log(messageId);
        look(log);
    }
    if (before)
        setenv("QAN_HOME", before->c_str(), 1);
    else
        unsetenv("QAN_HOME");
}

inline void readLog(const std::filesystem::path& folder, const std::uint8_t* data, std::size_t size)
{
    std::size_t at = 0;
    const std::string messageId = iniText(lineAt(data, size, &at));
    std::vector<std::string> addresses;
    {
        const std::string list = lineAt(data, size, &at);
        std::size_t start = 0;
        for (std::size_t bar = list.find('|'); start <= list.size(); bar = list.find('|', start)) {
            // A recipient's value up to its ';', as sendFile takes it.
            const std::string value = iniText(list.substr(start, bar == std::string::npos ? bar : bar - start));
            if (!value.empty() && value.front() != ';')
                addresses.push_back(value.substr(0, value.find(';')));
            start = bar == std::string::npos ? list.size() + 1 : bar + 1;
        }
    }
    std::filesystem::create_directories(folder / "mail");
    {
        std::ofstream out(folder / "mail" / "delivered.log", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + at), static_cast<std::streamsize>(size - at));
    }

    std::vector<bool> hadBefore;
    withLogOf(folder, messageId, [&](const DeliveredLog& log) {
        for (const std::string& a : addresses)
            hadBefore.push_back(log.has(a));
        log.add(addresses);
    });
    withLogOf(folder, messageId, [&](const DeliveredLog& log) {
        for (std::size_t k = 0; k < addresses.size(); ++k) {
            if (messageId.empty()) {
                if (log.has(addresses[k]))
                    wrong("a message without Message-ID had a recipient", addresses[k]);
                continue;
            }
            if (hadBefore[k] && !log.has(addresses[k]))
                wrong("a recipient that had the message lost it", addresses[k]);
            if (!log.has(addresses[k]))
                wrong("a recipient recorded as taken would be mailed again", addresses[k]);
        }
    });
}

} // namespace deliveredfuzz
