// platform/tests/fuzz/procstat_input.h — one input as a process's line in
// /proc/<pid>/stat. The first byte picks: odd, the rest up to 15 bytes is a
// command name, any bytes a process may call itself, in a line written as
// the kernel writes one, whose fields must read back whatever the name
// holds; even, the rest is read as a stat text, which reads or is refused.
// Shared by procstat_fuzzer and the seed replay of platform_tests
// (ProcStatLines.EverySeedReadsItsFields).
#pragma once

#include "platform/procstat.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace procstatfuzz {

[[noreturn]] inline void wrong(const char* what, const std::string& line)
{
    std::fprintf(stderr, "stat line: %s (%zu bytes)\n", what, line.size());
    std::abort();
}

inline void readLine(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        (void)plat::parseProcStat(rest);
        return;
    }
    std::string name;
    for (const char c : rest.substr(0, 15))
        if (c != '\0')
            name += c;
    std::uint64_t mix = 1469598103934665603u;
    for (const std::uint8_t b : rest)
        mix = (mix ^ b) * 1099511628211u;
    const char states[] = "RSDZTtXI";
    plat::ProcStat expected;
    expected.state = states[mix % 8];
    expected.parent = static_cast<long>(mix >> 8 & 0x3FFFFF);
    expected.group = static_cast<long>(mix >> 30 & 0x3FFFFF);
    expected.start = mix >> 12;
    std::string line = "4242 (" + name + ") " + expected.state + " " + std::to_string(expected.parent) + " " +
                       std::to_string(expected.group);
    for (int field = 6; field <= 52; ++field)
        line += " " + (field == 22 ? std::to_string(expected.start) : std::to_string(field * 3));
    line += "\n";
    const std::optional<plat::ProcStat> read = plat::parseProcStat(line);
    if (!read)
        wrong("a line the kernel writes refused", line);
    if (read->state != expected.state || read->parent != expected.parent || read->group != expected.group ||
        read->start != expected.start)
        wrong("fields read otherwise than written", line);
}

} // namespace procstatfuzz
