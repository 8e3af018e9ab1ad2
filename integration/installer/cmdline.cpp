// integration/installer/cmdline.cpp — reading the installer's command line.

#include "integration/installer/cmdline.h"

#include <vector>

namespace integ {

namespace {

constexpr std::string_view kRootOption = "--root";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Takes "--root <folder>" out of the text; false when the option has no
// folder or is given twice.
bool takeRoot(std::string& text, std::string& root)
{
    bool taken = false;
    for (std::size_t at = 0; (at = lowerCase(text).find(kRootOption, at)) != std::string::npos;) {
        const bool starts = at == 0 || isBlank(text[at - 1]);
        const std::size_t after = at + kRootOption.size();
        if (!starts || (after < text.size() && !isBlank(text[after]))) {
            at = after;
            continue;
        }
        if (taken)
            return false;
        std::size_t from = after;
        while (from < text.size() && isBlank(text[from]))
            ++from;
        std::size_t end = from;
        if (from < text.size() && text[from] == '"') {
            end = text.find('"', from + 1);
            if (end == std::string::npos)
                return false;
            root = text.substr(from + 1, end - from - 1);
            ++end;
        } else {
            while (end < text.size() && !isBlank(text[end]))
                ++end;
            root = text.substr(from, end - from);
        }
        if (root.empty())
            return false;
        text.erase(at, end - at);
        taken = true;
    }
    return true;
}

// The words: cut at the first blank, or at the first comma when the rest
// holds no blank, again and again. Runs of blanks give no empty words.
std::vector<std::string> words(std::string_view text)
{
    std::vector<std::string> out;
    while (!text.empty()) {
        std::size_t cut = text.find_first_of(" \t");
        if (cut == std::string_view::npos)
            cut = text.find(',');
        const std::string_view word = text.substr(0, cut);
        if (!word.empty())
            out.emplace_back(word);
        text = cut == std::string_view::npos ? std::string_view{} : text.substr(cut + 1);
    }
    return out;
}

RunMode modeOf(const std::string& word)
{
    if (word.find("-i") != std::string::npos)
        return RunMode::Install;
    if (word.find("-u") != std::string::npos)
        return RunMode::Remove;
    return RunMode::Usage;
}

} // namespace

CommandLine readCommandLine(std::string_view given)
{
    CommandLine line;
    line.actions.fill(kActionNothing);
    std::string text(given);
    if (!takeRoot(text, line.root)) {
        line.mode = RunMode::Usage;
        line.error = "--root needs one folder";
        return line;
    }
    const std::string rest = lowerCase(trim(text));
    if (rest.empty())
        return line;   // the dialog
    const std::vector<std::string> parts = words(rest);
    if (parts.empty()) {
        line.mode = RunMode::Usage;   // commas alone: no word to run
        return line;
    }
    line.mode = modeOf(parts.front());
    if (line.mode == RunMode::Usage)
        return line;
    const auto action = static_cast<std::int16_t>(line.mode == RunMode::Install ? kActionInstall : kActionRemove);
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (parts[i] == "all") {
            line.allTargets = true;
            continue;
        }
        for (std::size_t t = 0; t < kTargetCount; ++t)
            if (parts[i] == lowerCase(kTargets[t].exeName))
                line.actions[t] = action;
        line.allTargets = false;
    }
    return line;
}

} // namespace integ
