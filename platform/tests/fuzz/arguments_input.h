// platform/tests/fuzz/arguments_input.h — one input through the readers of
// what starts a program: the first line is the name of an environment
// setting, the rest a configured command text (an action file's arguments,
// a service's command, a class's start command) as splitArguments cuts it
// into a program's arguments. The setting is read as the programs read
// theirs: nothing for a name that cannot be one, else the value set. The
// arguments hold no quote, and written back as a command text (each with a
// blank in it quoted) they cut into the same arguments again. Shared by
// arguments_fuzzer and the seed replay of platform_tests.
#pragma once

#include "platform/environment.h"
#include "platform/process.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace argumentsfuzz {

[[noreturn]] inline void wrong(const char* what)
{
    std::fprintf(stderr, "arguments: %s\n", what);
    std::abort();
}

inline std::string commandTextOf(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const std::string& a : arguments) {
        if (!text.empty())
            text += ' ';
        const bool quoted = a.empty() || a.find_first_of(" \t") != std::string::npos;
        text += quoted ? "\"" + a + "\"" : a;
    }
    return text;
}

inline void readSetting(const std::string& name)
{
    if (name.empty() || name.find_first_of(std::string("=\0", 2)) != std::string::npos) {
        if (plat::environmentVariable(name))
            wrong("a name that cannot be a setting has a value");
        return;
    }
    // The process's own setting of that name (PATH, say) is put back after.
    const char* was = std::getenv(name.c_str());
    const std::optional<std::string> before = was ? std::optional<std::string>(was) : std::nullopt;
    const std::string value = "value of " + name;
    if (setenv(name.c_str(), value.c_str(), 1) != 0)
        return;
    const std::optional<std::string> read = plat::environmentVariable(name);
    unsetenv(name.c_str());
    const bool removed = !plat::environmentVariable(name);
    if (before)
        setenv(name.c_str(), before->c_str(), 1);
    if (read != value)
        wrong("a setting reads back otherwise");
    if (!removed)
        wrong("a setting removed still has a value");
}

inline void readArguments(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t end = input.find('\n');
    const std::string name(input.substr(0, end));
    const std::string_view text = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    readSetting(name);

    const std::vector<std::string> arguments = plat::splitArguments(text);
    for (const std::string& a : arguments)
        if (a.find('"') != std::string::npos)
            wrong("an argument kept a quote");
    if (plat::splitArguments(commandTextOf(arguments)) != arguments)
        wrong("the arguments written back cut otherwise");
}

} // namespace argumentsfuzz
