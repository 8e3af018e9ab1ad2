// designer/areas/common/grouplist.h — the members of a group configuration
// (a group of print queues, a group rendition): entries filled from the
// first up to the first without a target name, one of them the default,
// and the check that a group never reaches itself through its members.
#pragma once

#include "platform/asciitext.h"
#include "platform/types.h"

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace plat {
class Control;
}

namespace cfgarea {

// One entry of a group as its editor shows it: the configuration it routes
// to, the document property and value compared (equals 0, contains 1,
// ignoring case), and whether it is the default.
struct GroupRow {
    std::string target, property, value;
    LONG compare = 0;
    bool isDefault = false;
};
// The rows in a list view of five columns; texts of the two comparisons and
// of the default mark.
void showGroupRows(plat::Control* list, const std::vector<GroupRow>& rows, UINT equals, UINT contains, UINT mark);

// name(entry) gives the entry's target, the configuration it routes to.
template <class Entry, class Name> int groupCount(const Entry* entries, int max, Name name)
{
    int n = 0;
    while (n < max && name(entries[n])[0])
        ++n;
    return n;
}

// Appends an entry; false when the list is full or the target is empty.
template <class Entry, class Name>
bool groupAdd(LONG& defaultIndex, Entry* entries, int max, Name name, const Entry& entry, bool isDefault)
{
    const int at = groupCount(entries, max, name);
    if (at >= max || !name(entry)[0])
        return false;
    entries[at] = entry;
    if (isDefault)
        defaultIndex = at;
    else if (defaultIndex == at)
        defaultIndex = -1;
    return true;
}

// Removes the entry at index; later entries move up and the default
// follows its entry. With keepDefault the default itself is not removed
// while other entries remain (false).
template <class Entry, class Name>
bool groupRemove(LONG& defaultIndex, Entry* entries, int max, Name name, int index, bool keepDefault)
{
    const int count = groupCount(entries, max, name);
    if (index < 0 || index >= count)
        return false;
    if (keepDefault && index == defaultIndex && count > 1)
        return false;
    std::memmove(&entries[index], &entries[index + 1], sizeof(Entry) * static_cast<std::size_t>(max - index - 1));
    entries[max - 1] = Entry{};
    if (index == defaultIndex)
        defaultIndex = -1;
    else if (index < defaultIndex)
        --defaultIndex;
    return true;
}

// True when the group named self reaches itself: through its own targets
// or those of the groups they name (members(name, out) gives a stored
// group's targets and false for a configuration that is no group). Names
// compare ignoring case, as the services find their configurations.
inline bool groupReaches(const std::string& self, std::vector<std::string> pending,
                         const std::function<bool(const std::string&, std::vector<std::string>&)>& members)
{
    auto lower = [](std::string s) {
        for (char& c : s)
            c = plat::asciiLower(c);
        return s;
    };
    std::set<std::string> seen{lower(self)};
    while (!pending.empty()) {
        const std::string name = pending.back();
        pending.pop_back();
        if (lower(name) == lower(self))
            return true;
        if (!seen.insert(lower(name)).second)
            continue;
        std::vector<std::string> next;
        if (members(name, next))
            pending.insert(pending.end(), next.begin(), next.end());
    }
    return false;
}

} // namespace cfgarea
