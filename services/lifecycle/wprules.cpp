// services/lifecycle/wprules.cpp — the fixed rules of a lifecycle request as
// tables: what a plug-in's return code does to the request, which commands a
// class watches, how a state's options become the options of the library
// commands, and which records class a declaration sends.

#include "services/lifecycle/wpprc.h"

#include <strings.h>

namespace wp {

namespace {

enum : unsigned {
    kMsgDeleted = 11586,
    kMsgErrored = 11614,
    kMsgInactive = 11615,
    kMsgLow = 11616,
    kMsgNormal = 11617,
    kMsgHigh = 11618,
    kMsgUpdated = 11619,
};

struct OutcomeRow {
    LONG returnCode;
    CallbackOutcome outcome;
};

constexpr OutcomeRow kOutcomes[] = {
    {1, {true, false, 0, kMsgDeleted}},
    {2, {false, true, 0, kMsgUpdated}},
    {3, {false, true, 2, kMsgInactive}},
    {4, {false, true, 4, kMsgLow}},
    {5, {false, true, 5, kMsgNormal}},
    {6, {false, true, 6, kMsgHigh}},
    {-1, {false, true, 1, kMsgErrored}},
};

// The commands a class watches only when an action-options bit says so; a
// command not listed is always watched.
struct WatchRow {
    LONG command;
    unsigned bit;
};

constexpr WatchRow kWatched[] = {
    {4, 11},  {202, 11}, {203, 11}, {204, 11}, {10, 3}, {11, 4},  {13, 5},  {42, 6},  {30, 7},
    {18, 8},  {28, 9},   {212, 10}, {40, 12},  {37, 13}, {50, 14}, {35, 15}, {62, 16}, {65, 16},
};

// The commands whose attribute work the class asks for by a bit of its own.
constexpr WatchRow kAttributeWork[] = {{10, 3}, {11, 4}, {30, 7}, {50, 14}};

DWORD bit(DWORD word, unsigned n) { return (word >> n) & 1u; }

} // namespace

bool sameIgnoringCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

CallbackOutcome callbackOutcome(LONG returnCode)
{
    for (const OutcomeRow& row : kOutcomes)
        if (row.returnCode == returnCode)
            return row.outcome;
    return {false, true, 0, 0};   // any other code: written back, nothing said
}

bool commandWatched(LONG actionCmdId, DWORD actionOptions)
{
    for (const WatchRow& row : kWatched)
        if (row.command == actionCmdId)
            return bit(actionOptions, row.bit) != 0;
    return true;
}

bool attributeCommandAsked(LONG actionCmdId, DWORD actionOptions, bool* isAttributeCommand)
{
    for (const WatchRow& row : kAttributeWork)
        if (row.command == actionCmdId) {
            if (isAttributeCommand)
                *isAttributeCommand = true;
            return bit(actionOptions, row.bit) != 0;
        }
    if (isAttributeCommand)
        *isAttributeCommand = false;
    return false;
}

DWORD previousVersionsCommandOptions(DWORD pv)
{
    DWORD out = bit(pv, 5) << 3;
    if (bit(pv, 5)) {
        out |= bit(pv, 6) << 4;
        out |= bit(pv, 7) << 5;
        out |= bit(pv, 12) << 10;
        if (bit(pv, 6))
            for (unsigned n = 8; n <= 11; ++n)
                out |= bit(pv, n) << (n - 2);
    }
    return out;
}

DWORD wipsToStateCommandOptions(DWORD pv) { return (pv >> 2) & 0x7u; }

DWORD revisionCommandOptions(DWORD transitionOptions)
{
    return (bit(transitionOptions, 6) << 1) | (bit(transitionOptions, 7) << 2);
}

int revisionPropertyRole(const ClassCfg* cls)
{
    for (int i = 0; i < kClassKeyPropertyCount; ++i)
        if (cls->aKeyProperties[i].dwFlags & kRoleRevision)
            return i;
    return -1;
}

RecordsDeclaration recordsDeclaration(StateCfg* state, ClassCfg* cls)
{
    if (recordsClassSpecific(state))
        return recordsdecl::givenDeclaration(recordsBlock(state));
    return recordsdecl::classDeclaration(cls);
}

std::string nameByIndex(const char* table, std::size_t entrySize, std::size_t nameSize, std::size_t count, LONG index)
{
    const std::size_t at = index >= 0 && static_cast<std::size_t>(index) < count ? static_cast<std::size_t>(index) : 0;
    const char* name = table + at * entrySize;
    return std::string(name, strnlen(name, nameSize));
}

} // namespace wp
