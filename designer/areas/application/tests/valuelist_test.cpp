// designer/areas/application/tests/valuelist_test.cpp — the value-list
// editor over a Holdfast library on disk: typed values and their import and
// export files, the literals that stand for whole sets, duplicates ignoring
// case, and the kinds each library type offers.

#include "designer/areas/application/tests/editors_fixture.h"
#include "designer/areas/application/tests/fuzz/valuelist_input.h"
#include "designer/areas/application/valuelistdlg.h"

#include "core/objects/lists/typedlists.h"
#include "platform/filedialog.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace cfgtw;

// Traced by line: the blanks and the carriage return around Alpha go, the empty and the blank line
// give nothing, Beta falls to the "beta" the list holds, ALPHA to the Alpha taken earlier from the
// same file, and Gamma counts although no newline ends it.
TEST(ValueListRules, ImportCutsTrimsAndSkipsWhatTheListHolds)
{
    const auto folder = qantest::freshFolder();
    const std::string in = (folder / "values.txt").string();
    {
        // Binary mode, so that the carriage return and the bare newlines reach the import just as
        // they are written here.
        std::ofstream f(in, std::ios::binary);
        f << "  Alpha \r\n\n   \nBeta\nALPHA\n" << std::string(300, 'x') << "\nGamma";
    }
    const auto added = importedValues(in, {"beta"});
    ASSERT_EQ(added.size(), 4u) << ::testing::PrintToString(added);
    EXPECT_EQ(added[0], "Alpha");
    // A value holds at most 255 bytes, so the line of 300 gives one of 255 and one of the
    // remaining 45.
    EXPECT_EQ(added[1], std::string(255, 'x')) << "a long line gives several values";
    EXPECT_EQ(added[2], std::string(45, 'x'));
    EXPECT_EQ(added[3], "Gamma");
    // A file that cannot be opened gives an empty result, the same as a file without values.
    EXPECT_TRUE(importedValues((folder / "missing.txt").string(), {}).empty());

    const std::string out = (folder / "out.txt").string();
    // The export trims as well: " Red " is written as Red, the empty value gets no line, and the
    // last value ends in a newline like the others.
    ASSERT_TRUE(exportValues(out, {" Red ", "", "Green"}));
    std::ifstream f(out, std::ios::binary);
    std::stringstream text;
    text << f.rdbuf();
    EXPECT_EQ(text.str(), "Red\nGreen\n");
}

// A value cut from a long line ends on a whole character, and a file of
// many thousand lines is taken whole, in the order of its lines, without a
// look through every value for each line.
TEST(ValueListRules, ImportCutsAtWholeCharactersAndTakesLargeFiles)
{
    const auto folder = qantest::freshFolder();
    const std::string in = (folder / "values.txt").string();
    // Three bytes in UTF-8. After 254 letters it would end at byte 257, past the limit of 255, so
    // the cut falls before it and the first value stays one byte short of the limit.
    const std::string euro = "\xE2\x82\xAC";
    constexpr int kLines = 60000;
    {
        std::ofstream f(in, std::ios::binary);
        // The second line tests the other side of the limit: 253 letters and one two-byte
        // character make exactly 255 bytes and stay together, and the second such character starts
        // the next value.
        f << std::string(254, 'a') << euro << "b\n" << std::string(253, 'c') << "\xC3\xA9\xC3\xA9\n";
        for (int i = 0; i < kLines; ++i)
            f << "Value " << i << "\nvalue " << i << '\n';
    }
    const auto added = importedValues(in, {"value 7"});
    ASSERT_GE(added.size(), 4u);
    EXPECT_EQ(added[0], std::string(254, 'a')) << "the euro sign is not halved";
    EXPECT_EQ(added[1], euro + "b");
    EXPECT_EQ(added[2], std::string(253, 'c') + "\xC3\xA9");
    EXPECT_EQ(added[3], "\xC3\xA9");
    ASSERT_EQ(added.size(), 4u + kLines - 1) << "one of each pair, the one the list holds left out";
    EXPECT_EQ(added[4], "Value 0");
    // Up to number 6 a value stands at 4 plus its number; from 8 on it stands one place earlier,
    // since 7 is missing.
    EXPECT_EQ(added[4 + 7], "Value 8");
    EXPECT_EQ(added.back(), "Value " + std::to_string(kLines - 1));
}

// The fuzzer's seeds and finds, read as the editor's Import reads a file
// (tests/fuzz/valuelist_input.h aborts on a wrong answer).
TEST(ValueListRules, EverySeedIsImportedAsItsLinesSay)
{
    const auto folder = qantest::freshFolder();
    std::size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(QAN_CFGTW_TEST_DATA) / "valuelist-seeds")) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream f(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        valuelistfuzz::importFile(folder, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    // Without a lower bound an empty seed folder would pass with nothing checked.
    EXPECT_GE(seeds, 6u);
}

// Runs the value-list dialog on the fixture's library and reads back what it stored. A test calls
// editor() first, which sets stored, then storedValues(), which sets kind as a side effect; kind
// says nothing about a list until that call.
class ValueListEditors : public cfgtwtest::ApplicationEditors {
protected:
    // Opens the dialog in the given mode and runs body while it is up. The name is used when the
    // mode is not kModeNew. An ASSERT that fails inside body leaves just the lambda, so the test
    // carries on after editor() returns.
    void editor(LONG mode, const char* name, const std::function<void(plat::DialogDriver&)>& body)
    {
        // Registered before doModal(), which does not return until the dialog has closed.
        ui.answerOnce(kValueListDialog, body);
        auto record = std::make_unique<CvlListCfg>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), lib->session.hdr.libType,
                                  vyxDmObjTypeCvlListCfg, nullptr);
        if (mode != kModeNew)
            vyxutil_utlSafeStrcpy(record->hdr.achName, sizeof record->hdr.achName, name);
        {
            // The dialog works on the record through a plain pointer, so this inner scope ends its
            // life before the record is freed below.
            ValueListDialog dialog(lib, record.get(), mode, "");
            dialog.doModal();
            stored = dialog.stored();
        }
        // Must come before the unique_ptr deletes the structure, which is the memory this call
        // works on.
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(record.get()));
    }
    // Reads the list back from the library by name, so that the tests compare what was stored and
    // not what the dialog showed. The texts are copied into strings before the object that holds
    // them is freed.
    std::vector<std::string> storedValues(const char* name)
    {
        auto l = read<CvlListCfg>(vyxDmObjTypeCvlListCfg, name);
        std::vector<std::string> out;
        const auto* texts = static_cast<const plat::Slot<char>*>(l->values.pArray.get());
        // The null check lets a list without an array come out empty, whatever its count says; a
        // null slot becomes an empty string and keeps its place.
        for (DWORD i = 0; texts && i < l->values.dwNumInList; ++i)
            out.emplace_back(texts[i].get() ? texts[i].get() : "");
        kind = static_cast<int>(l->dwFlags & kVlKindMask);
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(l.get()));
        return out;
    }
    bool stored = false;
    // No list read yet; 0 would not do, as it is a real kind, that of a list of typed values.
    int kind = -1;
};

TEST_F(ValueListEditors, TypedValuesKeepTheirOrderAndAValueDifferingInCaseIsRefused)
{
    ui.answerMessageBoxes(plat::IDOK);
    editor(kModeNew, "", [&](plat::DialogDriver& d) {
        d.type(kVlName, "Colours");
        // A name but no values yet: OK has to leave the dialog open.
        d.press(plat::IDOK);
        EXPECT_TRUE(d.visible(kVlName)) << "a list of nothing is not stored";
        for (const char* v : {"Red", "Green", "Blue", "red"}) {
            d.type(kVlValue, v);
            d.press(kVlAdd);
        }
        EXPECT_EQ(d.items(kVlValues), (std::vector<std::string>{"Red", "Green", "Blue"}));
        EXPECT_FALSE(d.enabled(kVlUp));
        // Blue is picked once, at index 2, and the selection moves with it: the next press takes
        // it from 1 to 0 without picking it again, and the third finds it at the top.
        d.selectItems(kVlValues, {2});
        d.press(kVlUp);
        EXPECT_EQ(d.items(kVlValues), (std::vector<std::string>{"Red", "Blue", "Green"}));
        d.press(kVlUp);
        d.press(kVlUp);   // at the top nothing happens
        EXPECT_EQ(d.items(kVlValues), (std::vector<std::string>{"Blue", "Red", "Green"}));
        d.press(plat::IDOK);
    });
    ASSERT_TRUE(stored);
    // One box in all also shows that OK on the empty list and Up at the top brought up none.
    ASSERT_EQ(ui.messageBoxes().size(), 1u) << "only the value differing in case";
    EXPECT_EQ(ui.messageBoxes()[0].text, "The value red is in the list already.");
    EXPECT_EQ(storedValues("Colours"), (std::vector<std::string>{"Blue", "Red", "Green"}));
    EXPECT_EQ(kind, 0);
}

// Enter where a value is being typed adds it, emptying the field for the
// next, and the editor stays open; Enter with the field empty stores the
// list. It stored the list without the value typed and closed the editor.
TEST_F(ValueListEditors, EnterInTheValueFieldAddsWhatWasTypedAndOnAnEmptyFieldStores)
{
    ui.answerMessageBoxes(plat::IDOK);
    editor(kModeNew, "", [&](plat::DialogDriver& d) {
        d.type(kVlName, "Sizes");
        for (const std::string v : {"A4", "A3", "a3"}) {
            d.type(kVlValue, v);
            EXPECT_TRUE(d.pressEnter()) << v;
            ASSERT_TRUE(d.visible(kVlName)) << v << ": Enter closed the editor";
            // The third value differs from A3 in case alone, so it is refused and its text is left
            // in the field, as checked after the loop.
            if (v != "a3") {
                EXPECT_EQ(d.text(kVlValue), "") << v;
            }
        }
        EXPECT_EQ(d.text(kVlValue), "a3") << "a value refused stays to be mended";
        // The refused text has to go first, or Enter would try to add it again instead of storing
        // the list.
        d.type(kVlValue, "");
        d.pressEnter();
    });
    ASSERT_TRUE(stored);
    ASSERT_EQ(ui.messageBoxes().size(), 1u) << "only the value differing in case";
    EXPECT_EQ(storedValues("Sizes"), (std::vector<std::string>{"A4", "A3"}));
}

// Import takes a long file's values after those typed, in the file's order,
// without a look through the whole list for each of them.
TEST_F(ValueListEditors, ImportAddsALongFilesValuesInItsOrder)
{
    const std::string in = (qantest::freshFolder() / "values.txt").string();
    constexpr int kLines = 6000;
    {
        std::ofstream f(in, std::ios::binary);
        for (int i = 0; i < kLines; ++i)
            f << "Value " << i << "\nvalue " << i << '\n';
    }
    editor(kModeNew, "", [&](plat::DialogDriver& d) {
        d.type(kVlName, "Long");
        // Typed in lower case before the import, so it keeps its own spelling and both lines of
        // pair 7 in the file are skipped: 1 typed and 5999 imported make 6000.
        d.type(kVlValue, "value 7");
        d.press(kVlAdd);
        // The answer has to be in place before Import is pressed, because the file dialog opens
        // during that press.
        ui.answerOnce(plat::kFileDialogTemplate, [&](plat::DialogDriver& files) {
            EXPECT_TRUE(files.type(plat::kFileDialogName, in));
            EXPECT_TRUE(files.press(plat::IDOK));
        });
        d.press(kVlImport);
        const std::vector<std::string> items = d.items(kVlValues);
        ASSERT_EQ(items.size(), static_cast<std::size_t>(kLines));
        EXPECT_EQ(items[0], "value 7");
        EXPECT_EQ(items[1], "Value 0");
        // Index 0 is the typed value and 1 to 7 are Value 0 to Value 6, so Value 8 follows
        // directly.
        EXPECT_EQ(items[8], "Value 8");
        EXPECT_EQ(items.back(), "Value " + std::to_string(kLines - 1));
        d.press(plat::IDOK);
    });
    ASSERT_TRUE(stored);
    EXPECT_EQ(storedValues("Long").size(), static_cast<std::size_t>(kLines));
}

// The literal for all users closes the list to further values until it is removed, whereas a
// group's entry leaves Add enabled. The group is stored as the prefix "[Group]:" with the name
// straight after the colon.
TEST_F(ValueListEditors, LiteralsStandForTheWholeSetAndAGroupIsNamedWithoutABlank)
{
    editor(kModeNew, "", [&](plat::DialogDriver& d) {
        d.type(kVlName, "Reviewers");
        d.selectText(kVlKind, "Users");
        EXPECT_TRUE(d.visible(kVlAddUsers));
        EXPECT_TRUE(d.visible(kVlUserForm)) << "a library of type 3 offers the name forms";
        EXPECT_FALSE(d.enabled(kVlGroupName));
        d.press(kVlAddUsers);
        EXPECT_EQ(d.items(kVlValues), std::vector<std::string>{kAllUsersLiteral});
        EXPECT_FALSE(d.enabled(kVlAddUsers));
        d.selectItems(kVlValues, {0});
        d.press(kVlRemove);
        EXPECT_TRUE(d.enabled(kVlAddUsers)) << "an empty list may take values again";
        d.press(kVlGroupUsers);
        EXPECT_TRUE(d.enabled(kVlGroupName));
        d.type(kVlGroupName, "Editors");
        d.press(kVlAddUsers);
        EXPECT_EQ(d.items(kVlValues), std::vector<std::string>{"[Group]:Editors"});
        EXPECT_TRUE(d.enabled(kVlAddUsers));
        d.press(plat::IDOK);
    });
    ASSERT_TRUE(stored) << ::testing::PrintToString(messages());
    EXPECT_EQ(storedValues("Reviewers"), std::vector<std::string>{"[Group]:Editors"});
    EXPECT_EQ(kind, 1);
    // The list's limit number carries the chosen name form for users: 0 here, and 1 once display
    // names are picked, as the next test shows.
    EXPECT_EQ(read<CvlListCfg>(vyxDmObjTypeCvlListCfg, "Reviewers")->limit.lNumber, 0) << "user names by default";
}

// Listing users: every user of the library, or only the members of one
// group, by the name form chosen; a group not named lists nobody.
TEST_F(ValueListEditors, UsersAreListedFromTheLibraryOrFromOneGroup)
{
    {
        // The connection is closed by the end of this block, before the editor opens.
        hf::Connection connection;
        connection.connect(lib->session.holdfast.achLibrarySystem, designertest::kAdmin, designertest::kPassword);
        // Login and display name differ in their first letter's case, which is enough for the
        // exact comparisons below to tell which form was listed. Erin stays out of the group, so
        // that a group's listing can be told from the whole library's.
        for (const auto& [user, shown] : {std::pair{"carol", "Carol"}, {"dave", "Dave"}, {"erin", "Erin"}})
            connection.users().addUser({user, shown, "", "", "ClientUserEdit"}, std::string(user) + "-secret");
        connection.users().addGroup({"Reviewers", "The reviewers", {"carol", "dave"}});
    }
    const auto has = [](const std::vector<std::string>& names, const char* name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    editor(kModeNew, "", [&](plat::DialogDriver& d) {
        d.type(kVlName, "Reviewing users");
        d.selectText(kVlKind, "Users");
        d.press(kVlSelectedUsers);
        d.press(kVlListUsers);
        const auto everyone = d.items(kVlUserPicks);
        // Looks for two names instead of comparing the whole list, since the library has its
        // administrator as well.
        EXPECT_TRUE(has(everyone, "carol") && has(everyone, "erin")) << ::testing::PrintToString(everyone);

        d.press(kVlGroupUsers);
        // The picks still hold everyone from the listing before; an empty result shows that each
        // listing replaces the last.
        d.press(kVlListUsers);
        EXPECT_TRUE(d.items(kVlUserPicks).empty()) << "no group named";
        // The blanks around the name are trimmed before the group is looked up.
        d.type(kVlGroupName, " Reviewers ");
        d.press(kVlListUsers);
        EXPECT_EQ(d.items(kVlUserPicks), (std::vector<std::string>{"carol", "dave"})) << "the group's members only";
        ASSERT_TRUE(d.selectText(kVlUserForm, areaString(23943)));   // display names
        d.press(kVlListUsers);
        EXPECT_EQ(d.items(kVlUserPicks), (std::vector<std::string>{"Carol", "Dave"}));
        // Index 1 is Dave, and the value is added in the form it was listed in, not as the login
        // dave.
        d.selectItems(kVlUserPicks, {1});
        d.press(kVlAddUsers);
        EXPECT_EQ(d.items(kVlValues), std::vector<std::string>{"Dave"});
        d.press(plat::IDOK);
    });
    ASSERT_TRUE(stored) << ::testing::PrintToString(messages());
    EXPECT_EQ(storedValues("Reviewing users"), std::vector<std::string>{"Dave"});
    EXPECT_EQ(read<CvlListCfg>(vyxDmObjTypeCvlListCfg, "Reviewing users")->limit.lNumber, 1);
    // Forms and user classes are not numbered alike: forms 0 and 1 share class 0, and from there
    // the class is one less than the form.
    for (const auto& [form, userClass] : {std::pair{0, 0}, {1, 0}, {2, 1}, {3, 2}})
        EXPECT_EQ(userClassOfForm(form), userClass) << form;
}

TEST_F(ValueListEditors, EachLibraryTypeOffersItsKindsAndAPrivilegeListShowsNoSourcePage)
{
    editor(kModeNew, "", [&](plat::DialogDriver& d) {
        const auto kinds = d.items(kVlKind);
        EXPECT_EQ(kinds.back(), "Access control lists") << "kind 6 in a library of type 3";
        EXPECT_EQ(kinds.size(), 6u);
        // Close leaves the editor without storing, so no list is made here.
        d.press(kVlClose);
    });
    // A Holdfast session told it is of type 2: the library reports that its
    // driver cannot serve it, and the dialog still offers type 2's kinds.
    ui.answer(13760, [](plat::DialogDriver& d) { d.press(13766); });
    // The session is shared with the rest of the test, so the real type is kept here and put back
    // before the privilege list is added to the library.
    const LONG realType = lib->session.hdr.libType;
    lib->session.hdr.libType = vyxLibTypeBrixomDS;
    editor(kModeNew, "", [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(kVlKind).size(), 5u);
        d.selectText(kVlKind, "Users");
        EXPECT_TRUE(d.visible(kVlAddUsers));
        EXPECT_FALSE(d.visible(kVlUserForm)) << "name forms only in libraries of type 3";
        d.press(kVlClose);
    });
    lib->session.hdr.libType = realType;

    // This list is built and added by library calls because the editor does not offer its kind, 7,
    // and so could not make one.
    auto privileges = std::make_unique<CvlListCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(privileges.get()), vyxLibTypeHoldfastMgr,
                              vyxDmObjTypeCvlListCfg, nullptr);
    vyxutil_utlSafeStrcpy(privileges->hdr.achName, sizeof privileges->hdr.achName, "Rights");
    privileges->dwFlags = 7;
    const char* all[] = {kAllPrivilegesLiteral};
    ASSERT_EQ(vyxdmobj_CvlListStoreValues(&privileges->values, all, 1), S_OK);
    ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<DmObj*>(privileges.get()), nullptr, kModeNew, lib, {}),
              S_OK);
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(privileges.get()));
    editor(kModeEdit, "Rights", [&](plat::DialogDriver& d) {
        // The stored kind has no entry to select, so the selection is empty instead of falling
        // back to the first kind, and neither the privileges control nor the list of values is
        // shown.
        EXPECT_EQ(d.selection(kVlKind), -1) << "kind 7 is not offered";
        EXPECT_FALSE(d.visible(kVlAllPrivileges));
        EXPECT_FALSE(d.visible(kVlValues));
        d.press(kVlClose);
    });
}

} // namespace
