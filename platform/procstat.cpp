// platform/procstat.cpp — a process's line in /proc/<pid>/stat (see procstat.h).

#include "platform/procstat.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

namespace plat {
namespace {

template <typename Number>
bool numberOf(std::string_view field, Number& out)
{
    // from_chars stops at the first character that does not fit, so "12x" would pass as 12 without
    // the comparison with the field's end.
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), out);
    return ec == std::errc() && end == field.data() + field.size();
}

} // namespace

std::optional<ProcStat> parseProcStat(std::string_view text) noexcept
{
    // The program's name stands in parentheses and may itself hold blanks or ')'. Searching from
    // the end skips it whole: "7 (a) b) S 1 7" leaves " S 1 7".
    const std::size_t close = text.rfind(')');
    if (close == std::string_view::npos)
        return std::nullopt;
    ProcStat stat;
    std::string_view rest = text.substr(close + 1);
    // Fields 1 and 2, the id and the name, lie before the cut, so counting starts at 3. A text
    // that ends before field 22 gives nullopt.
    for (int field = 3; field <= 22; ++field) {
        const std::size_t first = rest.find_first_not_of(" \n");
        if (first == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(first);
        const std::string_view value = rest.substr(0, rest.find_first_of(" \n"));
        rest.remove_prefix(value.size());
        bool read = true;
        if (field == 3) {
            read = value.size() == 1;
            // The value has at least one character here, because the search above stopped at a
            // non-blank.
            stat.state = value.front();
        } else if (field == 4) {
            read = numberOf(value, stat.parent);
        } else if (field == 5) {
            read = numberOf(value, stat.group);
        } else if (field == 22) {
            read = numberOf(value, stat.start);
        }
        if (!read)
            return std::nullopt;
    }
    return stat;
}

std::optional<ProcStat> readProcStat(long pid) noexcept
{
    if (pid <= 0)
        return std::nullopt;
    try {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat", std::ios::binary);
        if (!in)
            return std::nullopt;
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return parseProcStat(text);
    } catch (...) {
        return std::nullopt;
    }
}

bool processStillRuns(long pid, unsigned long long start) noexcept
{
    const std::optional<ProcStat> stat = readProcStat(pid);
    // A zombie keeps its stat line and start time until its parent reaps it, so a matching start
    // alone does not show that it still runs.
    return stat && stat->start == start && stat->state != 'Z';
}

} // namespace plat
