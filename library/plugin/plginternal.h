// library/plugin/plginternal.h — what QanPlg's modules share.
#pragma once

#include "library/plugin/vyxdmplg.h"
#include "platform/tracelog.h"

#include <string>
#include <vector>

namespace qanplg {

QanTraceLog& trace() noexcept;

// Runs an exported function's body; nothing thrown leaves it.
template <class Result, class Body>
Result guarded(Result failure, Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

// What the names of a command line expand to.
struct CommandLineContext {
    const PluginCfg* cfg = nullptr;
    const utlVyxList* docIds = nullptr;
    ClientLib* lib = nullptr;
};

// The template expanded as text, as vyxdmplg_expandCmdLineArgs gives it.
std::string expandCommandLine(const std::string& templateText, const CommandLineContext& context);
// The template as the argument vector of the program it starts: split at
// blanks outside double quotes first, then each argument expanded on its own,
// so that what a name expands to (document ids, environment values) stays
// inside its argument and can never add one.
std::vector<std::string> expandCommandLineArguments(const std::string& templateText,
                                                    const CommandLineContext& context);

} // namespace qanplg

#define PLG_ERROR(text) QAN_TRACE_ERROR(::qanplg::trace(), (text))
