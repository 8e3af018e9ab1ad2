// services/lifecycle/tests/wprules_test.cpp — the fixed rules of a
// lifecycle request: what a plug-in's return code does to the request, the
// commands a class watches, how the options of a state reach the library's
// commands, the records class a declaration sends and the paper names of a
// print request.

#include "services/lifecycle/wpprc.h"

#include <gtest/gtest.h>

#include <memory>

using namespace wp;

// Checks the request rules as plain functions, without a library, a login or a running service.
// Most tests walk a table of cases and attach the case's code or description to each expectation,
// so that a failure names its row. The records tests build zeroed configurations in memory and
// compare the returned pointers with addresses inside them. The cases pair each accepted input
// with near misses, such as a missing gate bit or an index one past the end.
TEST(LifecycleRules, APluginsReturnCodeDecidesWhatBecomesOfTheRequest)
{
    struct Case {
        LONG code;
        bool deleted;
        bool updated;
        LONG state;
        // 0 stands for no message, as expected for codes without a meaning of their own.
        unsigned message;
    } cases[] = {
        {1, true, false, 0, 11586},  {2, false, true, 0, 11619}, {3, false, true, 2, 11615},
        {4, false, true, 4, 11616},  {5, false, true, 5, 11617}, {6, false, true, 6, 11618},
        {-1, false, true, 1, 11614}, {7, false, true, 0, 0},     {-5, false, true, 0, 0},
    };
    // Only code 1 deletes the request; the others update it. The unlisted codes 7 and -5 still ask
    // for an update, but with state 0 and no message.
    for (const Case& c : cases) {
        const CallbackOutcome o = callbackOutcome(c.code);
        EXPECT_EQ(o.deleteRequest, c.deleted) << c.code;
        EXPECT_EQ(o.update, c.updated) << c.code;
        EXPECT_EQ(o.newState, c.state) << c.code;
        EXPECT_EQ(o.message, c.message) << c.code;
    }
}

TEST(LifecycleRules, AClassWatchesTheCommandsItsActionOptionsName)
{
    // Several commands may share one bit: 4, 202, 203 and 204 all depend on bit 11, and 62 and 65
    // on bit 16.
    struct Case {
        LONG command;
        unsigned bit;
    } cases[] = {{4, 11},  {202, 11}, {203, 11}, {204, 11}, {10, 3},  {11, 4},  {13, 5},  {42, 6}, {30, 7},
                 {18, 8},  {28, 9},   {212, 10}, {40, 12},  {37, 13}, {50, 14}, {35, 15}, {62, 16}, {65, 16}};
    for (const Case& c : cases) {
        EXPECT_TRUE(commandWatched(c.command, 1u << c.bit)) << c.command;
        // Sets all bits but the right one, which shows that no other option can switch the command
        // on.
        EXPECT_FALSE(commandWatched(c.command, ~(1u << c.bit))) << c.command << ": every other bit";
    }
    for (LONG unlisted : {1, 16, 216, 255})
        EXPECT_TRUE(commandWatched(unlisted, 0)) << unlisted << ": a command not in the table is always watched";

    bool attributeCommand = false;
    EXPECT_TRUE(attributeCommandAsked(30, 1u << 7, &attributeCommand));
    EXPECT_TRUE(attributeCommand);
    EXPECT_FALSE(attributeCommandAsked(50, 1u << 7, &attributeCommand)) << "update library asks with bit 14";
    // All bits are set, so the refusal comes from the command itself and not from a missing
    // option. The flag was true after command 30, so finding it false below shows that a refused
    // call clears it.
    EXPECT_FALSE(attributeCommandAsked(42, ~0u, &attributeCommand));
    EXPECT_FALSE(attributeCommand) << "view has no attribute bit of its own";
}

TEST(LifecycleRules, PreviousVersionOptionsAreCopiedIntoTheCommands)
{
    // Turns bit numbers into a word: bits({5, 7, 12}) = 32 + 128 + 4096 = 4256.
    const auto bits = [](std::initializer_list<unsigned> list) {
        DWORD w = 0;
        for (unsigned b : list)
            w |= 1u << b;
        return w;
    };
    // For the first command a state bit moves down by two, 5 to 3 and 12 to 10, but only if bit 5
    // is set, and bits 8 to 11 need bit 6 as well. For the second, bits 2, 3 and 4 become 0, 1 and
    // 2, and bit 1 is dropped.
    struct Case {
        const char* what;
        DWORD state;
        DWORD command221;
        DWORD command222;
    } cases[] = {
        {"nothing", 0, 0, 0},
        {"single previous check alone", bits({5}), bits({3}), 0},
        {"bits 7 and 12 go with bit 5", bits({5, 7, 12}), bits({3, 5, 10}), 0},
        {"without bit 5, bits 6 to 12 stay behind", bits({6, 7, 8, 9, 10, 11, 12}), 0, 0},
        {"bits 8 to 11 need bits 5 and 6", bits({5, 6, 8, 9, 10, 11}), bits({3, 4, 6, 7, 8, 9}), 0},
        {"bits 8 to 11 without bit 6", bits({5, 8, 11}), bits({3}), 0},
        {"requests-to-state options", bits({1, 2, 4}), 0, bits({0, 2})},
        {"all three", bits({2, 3, 4}), 0, 7},
    };
    // Each row goes through both functions, so it also shows that options meant for one command do
    // not leak into the other.
    for (const Case& c : cases) {
        EXPECT_EQ(previousVersionsCommandOptions(c.state), c.command221) << c.what;
        EXPECT_EQ(wipsToStateCommandOptions(c.state), c.command222) << c.what;
    }
    EXPECT_EQ(revisionCommandOptions(1u << 6), 2u);
    EXPECT_EQ(revisionCommandOptions(1u << 7), 4u);
    // 64 + 128 + 1 goes in; bits 6 and 7 move down by five to give 2 + 4 = 6.
    EXPECT_EQ(revisionCommandOptions((1u << 6) | (1u << 7) | 1u), 6u) << "bit 0 is never sent";
}

namespace {

// A neutral starting point: each case makes a new one and sets only the fields it is about, so no
// setting carries over from the case before.
struct Configs {
    std::unique_ptr<StateCfg> state = std::make_unique<StateCfg>();
    std::unique_ptr<ClassCfg> cls = std::make_unique<ClassCfg>();
    Configs()
    {
        std::memset(static_cast<void*>(state.get()), 0, sizeof *state);
        std::memset(static_cast<void*>(cls.get()), 0, sizeof *cls);
        // Zero would be a valid index, so after the clearing each entry is marked as unused. A
        // negative index ends the entries, which makes the map empty until a case fills it.
        for (ClassMapEntry& e : cls->map.aMap)
            e.lValue1 = -1;
    }
};

} // namespace

TEST(LifecycleRules, ARecordsDeclarationSendsTheClassOrStateSettings)
{
    {
        Configs c;
        // This one value is enough to select the state's own block; the class is left without
        // settings.
        c.state->lValue64440 = 1;
        const RecordsDeclaration d = recordsDeclaration(c.state.get(), c.cls.get());
        EXPECT_EQ(d.choice, RecordsChoice::kStateBlock);
        EXPECT_EQ(d.classifyType, 1);
        EXPECT_EQ(d.block, reinterpret_cast<const BYTE*>(c.state->achText64444));
    }
    {
        Configs c;
        EXPECT_EQ(recordsDeclaration(c.state.get(), c.cls.get()).choice, RecordsChoice::kNoSettings);
    }
    {
        Configs c;
        c.cls->dwLifeCycle = kClassRecordsSettings;
        c.cls->lMapMode = 2;
        const RecordsDeclaration d = recordsDeclaration(c.state.get(), c.cls.get());
        EXPECT_EQ(d.choice, RecordsChoice::kClassType);
        EXPECT_EQ(d.classifyType, 2);
        EXPECT_EQ(d.block, nullptr);
    }
    // With map mode 1 the class's entries are searched in order. In the second row entry 0 is not
    // selected and entry 1 has index -1, so the search stops there and the selected entry 2 is not
    // reached.
    struct Selected {
        const char* what;
        std::vector<std::pair<LONG, LONG>> entries;   // index, selected
        int chosen;                                   // -1: none selected
    } cases[] = {
        {"the first selected entry", {{0, 0}, {1, 1}, {2, 1}}, 1},
        {"a negative index ends the entries", {{0, 0}, {-1, 1}, {2, 1}}, -1},
        {"nothing selected", {{0, 0}, {1, 0}}, -1},
        {"the tenth entry", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 1}}, 9},
    };
    for (const Selected& s : cases) {
        Configs c;
        c.cls->dwLifeCycle = kClassRecordsSettings;
        c.cls->lMapMode = 1;
        // Slots beyond the listed ones keep their -1 and so end the search.
        for (std::size_t i = 0; i < s.entries.size(); ++i) {
            c.cls->map.aMap[i].lValue1 = s.entries[i].first;
            c.cls->map.aMap[i].lValue2 = s.entries[i].second;
        }
        const RecordsDeclaration d = recordsDeclaration(c.state.get(), c.cls.get());
        if (s.chosen < 0) {
            EXPECT_EQ(d.choice, RecordsChoice::kNoneSelected) << s.what;
            EXPECT_EQ(d.block, nullptr) << s.what;
        } else {
            EXPECT_EQ(d.choice, RecordsChoice::kClassEntry) << s.what;
            // Compares addresses, not contents: the block points into the class configuration,
            // which therefore has to outlive the declaration.
            EXPECT_EQ(d.block, reinterpret_cast<const BYTE*>(&c.cls->map.aMap[s.chosen])) << s.what;
        }
    }
}

TEST(LifecycleRules, AnIndexOutsideItsTableTakesTheFirstName)
{
    char papers[10][33] = {};
    for (int i = 0; i < 10; ++i)
        std::snprintf(papers[i], sizeof papers[i], "paper%d", i);
    // The arguments are the first name, the distance between names, the width of a name, the
    // number of entries and the index. Here distance and width are both 33, as the names lie back
    // to back.
    const auto paper = [&](LONG index) { return nameByIndex(papers[0], 33, 33, 10, index); };
    EXPECT_EQ(paper(3), "paper3") << "index 3 takes the fourth name";
    EXPECT_EQ(paper(9), "paper9");
    // Ten entries allow 0 to 9, so 10 is the first index that falls back.
    EXPECT_EQ(paper(10), "paper0");
    EXPECT_EQ(paper(12), "paper0");
    EXPECT_EQ(paper(-1), "paper0");
    // A table of 200 entries of 72 bytes, names of 65: each index is bounded
    // by its own table (index 150 lies in it; 200 does not).
    std::vector<char> sources(200 * 72, '\0');
    // Entry 150 starts at byte 150 * 72 = 10800. Distance and name width differ here, 72 against
    // 65, so mixing them up would read the wrong place.
    std::snprintf(&sources[150 * 72], 65, "tray150");
    std::snprintf(&sources[0], 65, "tray0");
    EXPECT_EQ(nameByIndex(sources.data(), 72, 65, 200, 150), "tray150");
    EXPECT_EQ(nameByIndex(sources.data(), 72, 65, 200, 200), "tray0");
}
