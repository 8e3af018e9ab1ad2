// Validation: command × the class's bit × the user's roles in the document's
// state, from configuration in the client cache, with the messages of each
// refusal.

#include "client/commands/tests/clcmdtest.h"

#include "tests/support/ui_script.h"

#include <map>

using namespace clcmdtest;

namespace {

// Positions of fields within the class, state and role configuration records, as setWord and
// setText take them; they are not bit masks.
constexpr std::size_t kClassBits = 2424;
constexpr std::size_t kClassNoValidation = 2428;
constexpr std::size_t kStateName = 3804;
constexpr std::size_t kRoleRights = 760;

// Fills the client cache with the small configuration the tests below share: two classes, two
// states and two roles, tied together by links. The flag is static, so the first test to run
// stores it and later calls return at once; each test calls it so that it can also run alone.
void storeConfiguration()
{
    static bool stored = false;
    if (stored)
        return;
    stored = true;
    Object cls(vyxDmObjTypeClassCfg, "Spec");
    cls.setWord(kClassBits, 0x10 | 0x8);   // check out and check in
    cls.store();
    Object loose(vyxDmObjTypeClassCfg, "Loose");
    // Marks Loose as a class without validation. It gets no states and no roles, yet a check out
    // in it succeeds even for a user unknown to the configuration.
    loose.setWord(kClassNoValidation, 0x2);
    loose.store();
    // A state has a key, S-Work, which the links use, and a name, In Work, which documents carry.
    // Validation must go from the name to the key; the table below also expects "in work" to
    // match.
    Object work(vyxDmObjTypeStateCfg, "S-Work");
    work.setText(kStateName, 65, "In Work");
    work.store();
    Object released(vyxDmObjTypeStateCfg, "S-Released");
    released.setText(kStateName, 65, "Released");
    released.store();
    storeLinks({{vyxDmObjTypeClassCfg, "Spec"}}, vyxDmObjTypeStateCfg, nullptr,
               {partial(10, "S-Work"), partial(10, "S-Released")});
    Object author(vyxDmObjTypeRole, "Author");
    // Neither role carries a right for copy, which is why command 13 is refused even to a user who
    // has both.
    author.setWord(kRoleRights, 0x2 | 0x1);   // check out, add
    author.store();
    Object reader(vyxDmObjTypeRole, "Reader");
    reader.setWord(kRoleRights, 0x200);   // view
    reader.store();
    // Reader is listed before Author, so a check out by jsmith succeeds only if the search goes on
    // past the first role that does not grant it.
    storeLinks({{vyxDmObjTypeClassCfg, "Spec"}, {vyxDmObjTypeStateCfg, "S-Work"}, {vyxDmObjTypeRole, nullptr}},
               vyxDmObjTypeUserCfg, "jsmith", {partial(8, "Reader"), partial(8, "Author")});
    // In Released the role hangs on the group eng and not on the user, and it is Reader alone:
    // members may view there but not check out.
    storeLinks({{vyxDmObjTypeClassCfg, "Spec"}, {vyxDmObjTypeStateCfg, "S-Released"}, {vyxDmObjTypeRole, nullptr}},
               vyxDmObjTypeGroupCfg, "eng", {partial(8, "Reader")});
}

} // namespace

// A row is judged on four outcomes: the result, the message box, the flags of the document row and
// its status word. The class bit is settled apart from the roles, so a refused check out can still
// have it set, as in the Frozen row.
TEST(Validation, CommandClassBitAndRoleTable)
{
    storeConfiguration();
    auto lib = libraryRecord(true, "jsmith", "eng");
    auto stranger = libraryRecord(true, "guest", "visitors");
    struct Case {
        const char* what;
        LONG cmdId;
        const char* cls;
        const char* state;
        const ClientLib* lib;
        HRESULT result;
        UINT message;   // 0: none
        bool classBit;
    } cases[] = {
        {"check out, granted by the second role", 11, "Spec", "in work", lib.get(), S_OK, 0, true},
        {"view, granted", 42, "Spec", "In Work", lib.get(), S_OK, 0, false},
        {"copy, no role grants it", 13, "Spec", "In Work", lib.get(), E_FAIL, 10123, false},
        {"a state the class does not know", 11, "Spec", "Frozen", lib.get(), E_FAIL, 10121, true},
        {"a user without roles in the state", 11, "Spec", "In Work", stranger.get(), E_FAIL, 10124, true},
        {"check in needs no role", 10, "Spec", "Frozen", stranger.get(), S_OK, 0, true},
        {"add from template clears the bit", 59, "Spec", "In Work", lib.get(), S_OK, 0, false},
        {"a class that is not validated", 11, "Loose", "Anything", stranger.get(), S_OK, 0, false},
        {"a class that cannot be read", 11, "Missing", "Anything", stranger.get(), S_OK, 0, false},
        {"cancel check-out is not validated", 8, "Spec", "Frozen", stranger.get(), S_OK, 0, false},
    };
    for (const Case& c : cases) {
        qantest::UiScript ui;
        answerErrors(ui);
        DocId doc = docId("D1", c.cls, c.state);
        // Bits 4 and 5 start set, so that clearing them is visible. For a check out in Spec bit 4
        // stays, bit 5 goes and bit 7 comes; for view or copy bit 4 must go.
        doc.dwRowFlags = 0x1 | (1u << 4) | (1u << 5);
        EXPECT_EQ(vyxvalidatecmd_wipcmdValidate(&doc, c.cmdId, 1, {}, const_cast<ClientLib*>(c.lib)), c.result)
            << c.what;
        const auto boxes = ui.messageBoxes();
        EXPECT_EQ(boxes.size(), c.message ? 1u : 0u) << c.what;
        // Fragments of the texts by message number. The lookup uses at(), which throws for an
        // unknown number, so a new refusal in the table needs its entry here.
        const std::map<UINT, std::string> words{{10121, "is not a state of the document class Spec"},
                                                {10123, "allows this command"},
                                                {10124, "User guest (group visitors) has no role"}};
        if (c.message && !boxes.empty()) {
            EXPECT_NE(boxes[0].text.find(words.at(c.message)), std::string::npos) << c.what << ": " << boxes[0].text;
        }
        // Cancel check-out bypasses validation, so nothing is expected of the flags or the status
        // for it.
        if (c.cmdId != 8) {
            EXPECT_EQ((doc.dwRowFlags & (1u << 4)) != 0, c.classBit) << c.what;
            // The result is also written into the document, where later steps such as the result
            // text can read it.
            EXPECT_EQ(clcmd::wordAt(&doc, clcmd::kDocStatus), static_cast<DWORD>(c.result)) << c.what;
        }
        if (c.classBit) {
            EXPECT_EQ(doc.dwRowFlags & ((1u << 5) | (1u << 7)), 1u << 7) << c.what;
        }
    }
}

// A user of no group (the administrator the first start makes) is refused
// in words that name no empty group.
TEST(Validation, RefusalsOfAUserWithoutAGroupNameNoEmptyGroup)
{
    storeConfiguration();
    struct Case {
        const char* what;
        const char* user;
        LONG cmdId;
        const char* says;
    } cases[] = {
        {"roles, none grants it", "jsmith", 13,
         "None of the roles of user jsmith in document class Spec, state In Work, allows this command."},
        {"no role at all", "admin", 11,
         "User admin has no role in document class Spec, state In Work. Ask the library's administrator for one, "
         "then log in again."},
    };
    // The script is new for each case, so the count of one box below belongs to this refusal
    // alone.
    for (const Case& c : cases) {
        qantest::UiScript ui;
        answerErrors(ui);
        auto lib = libraryRecord(true, c.user, "");
        DocId doc = docId("D1", "Spec", "In Work");
        EXPECT_EQ(vyxvalidatecmd_wipcmdValidate(&doc, c.cmdId, 1, {}, lib.get()), E_FAIL) << c.what;
        const auto boxes = ui.messageBoxes();
        // Stops here if no box came, because the next line reads the first one.
        ASSERT_EQ(boxes.size(), 1u) << c.what;
        EXPECT_EQ(boxes[0].text, c.says) << c.what;
    }
}

// The third argument decides whether refusals are shown: 0 here, 1 in the tests above. In
// Released, jsmith has a role only through the group eng, so view (42) passes and check out (11)
// fails, both without a box or window.
TEST(Validation, SilentCommandsGetTheSameAnswersWithoutMessages)
{
    storeConfiguration();
    qantest::UiScript ui;
    auto lib = libraryRecord(true, "jsmith", "eng");
    DocId doc = docId("D1", "Spec", "Released");
    EXPECT_EQ(vyxvalidatecmd_wipcmdValidate(&doc, 11, 0, {}, lib.get()), E_FAIL);
    EXPECT_EQ(vyxvalidatecmd_wipcmdValidate(&doc, 42, 0, {}, lib.get()), S_OK) << "the group's role";
    EXPECT_TRUE(ui.messageBoxes().empty());
    EXPECT_TRUE(ui.windows().empty());
    EXPECT_EQ(vyxvalidatecmd_wipcmdValidate(nullptr, 11, 0, {}, lib.get()), E_FAIL);
}
