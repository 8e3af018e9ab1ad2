// services/engines/pdf/tests/fuzz/sequence_input.h — one input through the
// batch sequence reader and the scripts it hands on. The first byte picks
// the way in: even, the rest is a sequence file, read as the application
// reads one, and the script of every JavaScript command it gives is run
// under tight limits; odd, the rest is a script, which the signing job's
// sequence must give back unchanged and which is run the same way. Shared by
// sequence_fuzzer and the seed replay of services_engines_pdf_tests.
#pragma once

#include "services/engines/pdf/batch.h"
#include "services/engines/pdf/vyxpdfmerge.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace sequencefuzz {

// The document a script runs over: it answers every read and call with the
// defaults, as an object with nothing of its own.
struct Blank : batch::Native {};

inline void runScript(const std::string& script)
{
    std::vector<std::string> console;
    const std::map<std::string, batch::Value> globals = {{"app", batch::Value::of(std::make_shared<Blank>())}};
    batch::Limits limits;
    limits.heapBytes = 8u << 20;
    limits.cpuMilliseconds = 20;
    (void)batch::run(script, globals, batch::Value::of(std::make_shared<Blank>()), console, limits);
}

inline void readSequence(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 1) == 0) {
        const std::optional<batch::Sequence> sequence = batch::parseSequence(text);
        if (!sequence)
            return;
        for (const batch::Command& command : sequence->commands)
            if (command.handler == "JavaScript")
                runScript(command.script);
        return;
    }
    const std::optional<batch::Sequence> sequence = batch::parseSequence(pdfjob::signingSequence(text));
    if (!sequence || sequence->commands.size() != 1 || sequence->commands[0].script != text)
        std::abort();   // the signing job's script is not the one its sequence runs
    runScript(text);
}

} // namespace sequencefuzz
