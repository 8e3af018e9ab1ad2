// The form lookup: its pool, the forms application, and the embedding window
// asked through the shared-memory request block by another process.
#include "viewer/automation/formlookup.h"

#include "viewer/automation/tests/scripted_server.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>

namespace {

using viewer::automation::FormLookup;
using viewer::automation::FormRequestBlock;

// The embedding window, played by another process that answers the block.
struct Parent {
    // The form names the other process read from the block, in the order they were asked.
    std::vector<std::string> asked;
    std::string file = "/forms/f1.ovl";
    FormLookup::ParentRequest request()
    {
        // The closure keeps a pointer to this Parent, so the Parent must stay in place for as long
        // as the lookup may call it. Only the number crosses over: the peer opens the block by it,
        // prints the name it finds and puts the file in its place.
        return [this](long number) -> long {
            const std::string out = qantest::commandOutput(std::string(QAN_HANDOVER_PEER) + " answer-form " +
                                                           std::to_string(number) + " '" + file + "'");
            // The peer prints nothing when it cannot open the block, and that counts as no answer.
            if (out.empty())
                return 0;
            // The peer ends the name with a newline, which is cut off here.
            asked.push_back(out.substr(0, out.size() - 1));
            return file.empty() ? 0 : 1;
        };
    }
};

TEST(FormLookup, EmbeddingWindowAnswersThroughTheBlockAndThePoolKeepsIt)
{
    FormLookup lookup;
    EXPECT_EQ(lookup.GetForm("F1"), "") << "no source: no answer";
    Parent parent;
    lookup.setParent(parent.request());
    EXPECT_EQ(lookup.GetForm("F1"), "/forms/f1.ovl");
    EXPECT_EQ(lookup.GetForm("F1"), "/forms/f1.ovl");
    EXPECT_EQ(parent.asked, std::vector<std::string>{"F1"}) << "the second answer is the pool's";
    // A new file shows where an answer comes from: "f1" gets the new path, so it was asked for and
    // not taken from the entry for "F1".
    parent.file = "/forms/lower.ovl";
    EXPECT_EQ(lookup.GetForm("f1"), "/forms/lower.ovl") << "names differ by case";
    EXPECT_EQ(lookup.pooled(), 2u);

    // A name the block cannot hold with its terminator is not asked for.
    EXPECT_EQ(lookup.GetForm(std::string(FormRequestBlock::kSize, 'N')), "");
    // One character less leaves just enough room for the terminator, so this name is asked for.
    // With "F1" and "f1" that makes three requests; the longer name made none.
    EXPECT_EQ(lookup.GetForm(std::string(FormRequestBlock::kSize - 1, 'N')), "/forms/lower.ovl");
    EXPECT_EQ(parent.asked.size(), 3u);
}

TEST(FormLookup, BlockTrustsNothingTheOtherSideLeaves)
{
    // The optional lets the test end the asker at a chosen point, while the other end is still
    // open.
    std::optional<FormRequestBlock> asker;
    FormRequestBlock& mine = asker.emplace();
    ASSERT_TRUE(mine.create());
    EXPECT_TRUE(mine.put("F1"));
    FormRequestBlock theirs;
    // Both ends are in this process, but they share the block through its number as two processes
    // would.
    ASSERT_TRUE(theirs.open(mine.number()));
    EXPECT_EQ(theirs.text(), "F1");
    // A text of the full size has no room for its terminator, and one with a zero inside would be
    // read back as just "a", so put refuses both.
    EXPECT_FALSE(theirs.put(std::string(FormRequestBlock::kSize, 'x')));
    EXPECT_FALSE(theirs.put(std::string_view("a\0b", 3)));
    EXPECT_EQ(mine.text(), "F1") << "a refused answer changes nothing";

    // An answer written past the end (no terminator) reads as none.
    const std::string shm = "/dev/shm" + FormRequestBlock::nameOf(mine.number());
    {
        // The block is written through its file because put would never leave it without a
        // terminator. The mapping is shared, so mine sees the bytes, and it outlasts the closed
        // descriptor.
        const int fd = ::open(shm.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        void* data = ::mmap(nullptr, FormRequestBlock::kSize, PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        ASSERT_NE(data, MAP_FAILED);
        std::memset(data, 'x', FormRequestBlock::kSize);
        ::munmap(data, FormRequestBlock::kSize);
    }
    EXPECT_EQ(mine.text(), "");

    // Only this user's own block, closed to others and of the block's size.
    struct Case {
        const char* what;
        // The cases build on each other and must run in this order: each first undoes what the one
        // before it spoiled, so that only one property is wrong when open is tried.
        std::function<void()> spoil;
    } cases[] = {
        {"open to others", [&] { ::chmod(shm.c_str(), 0644); }},
        {"of another size", [&] { ::chmod(shm.c_str(), 0600), ::truncate(shm.c_str(), 4096); }},
        {"another user's", [&] { ::truncate(shm.c_str(), FormRequestBlock::kSize), ::chown(shm.c_str(), 65534, 65534); }},
    };
    for (const Case& c : cases) {
        // Giving a file to another user takes root, so the last case is left out for anyone else.
        if (std::strcmp(c.what, "another user's") == 0 && ::geteuid() != 0)
            continue;
        c.spoil();
        FormRequestBlock other;
        EXPECT_FALSE(other.open(mine.number())) << c.what;
    }
    EXPECT_FALSE(theirs.open(-1));
    // The number is read before the reset, because mine refers to the object that the reset
    // destroys.
    const long number = mine.number();
    asker.reset();
    EXPECT_FALSE(std::filesystem::exists("/dev/shm" + FormRequestBlock::nameOf(number))) << "the asker removes it";
}

TEST(FormLookup, FormsApplicationComesBeforeTheParentAndEmptyAnswersAreNotKept)
{
    auto* forms = new automationtest::ScriptedServer;
    forms->on("Lookup", [](std::vector<VARIANT*>& args, VARIANT* result) {
        const std::string name = plat::bstrToUtf8(args.at(0)->bstrVal);
        // Three outcomes are scripted: a path for F1, an error for BROKEN, and success with an
        // empty text for other names.
        if (name == "BROKEN")
            return plat::DISP_E_EXCEPTION;
        result->vt = plat::VT_BSTR;
        result->bstrVal = plat::bstrFromUtf8(name == "F1" ? "/forms/app-f1.ovl" : "");
        return plat::S_OK;
    });
    forms->failure = std::string(1000, 'e');
    // Declared before the lookup, whose trace callback refers to it, so it is destroyed after the
    // lookup. The callback stores a copy of each line.
    std::vector<std::string> trace;
    FormLookup lookup;
    lookup.setTrace([&](std::string_view line) { trace.emplace_back(line); });
    Parent parent;
    lookup.setParent(parent.request());
    lookup.setFormsApplication(forms, forms->idOf("Lookup"));

    EXPECT_EQ(lookup.GetForm("F1"), "/forms/app-f1.ovl");
    EXPECT_EQ(lookup.GetForm("F1"), "/forms/app-f1.ovl");
    EXPECT_EQ(lookup.GetForm("UNKNOWN"), "");
    EXPECT_EQ(lookup.GetForm("UNKNOWN"), "");
    EXPECT_EQ(lookup.GetForm("BROKEN"), "");
    // F1 counts once, UNKNOWN twice and BROKEN once. Neither an empty answer nor a failure enters
    // the pool.
    EXPECT_EQ(forms->calls("Lookup"), 4) << "pooled once, unknown asked each time";
    EXPECT_TRUE(parent.asked.empty()) << "the parent is not asked while a forms application is there";
    EXPECT_NE(std::find(trace.begin(), trace.end(), std::string(399, 'e')), trace.end())
        << "the failure's text is traced, cut short";

    // Null takes the application out and releases the reference the lookup held, which leaves the
    // test's own.
    lookup.setFormsApplication(nullptr, -1);
    EXPECT_EQ(lookup.GetForm("UNKNOWN"), "/forms/f1.ovl") << "without it, the parent answers";
    EXPECT_EQ(forms->refs(), 1u) << "the lookup let its reference go";
    forms->Release();
}

} // namespace
