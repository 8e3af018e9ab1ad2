// messaging/toolkit/tests/support.h — what the toolkit's tests share: hex
// text of bytes, and running another program for a cross-check.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace prly::test {

inline std::string hex(const std::uint8_t* p, std::size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(digits[p[i] >> 4]);
        out.push_back(digits[p[i] & 15]);
    }
    return out;
}

inline std::string hex(const std::vector<std::uint8_t>& b) { return hex(b.data(), b.size()); }

inline std::vector<std::uint8_t> unhex(const std::string& text)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return out;
}

// What a command prints, its trailing white space dropped.
inline std::string output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
        out.pop_back();
    return out;
}

// The Debian interpreter, which has the packages the cross-checks use.
inline std::string python() { return "/usr/bin/python3"; }

} // namespace prly::test
