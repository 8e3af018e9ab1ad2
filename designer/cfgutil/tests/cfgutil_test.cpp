// designer/cfgutil/tests/cfgutil_test.cpp — the configuration utilities
// without a library: node records and their handles, lookups, the node-type
// table, name lengths, link paths built from nodes and parsed back, the
// destination rule, paste enabling, and the small dialogs' checks.

#include "designer/cfgutil/vyxcfgutil.h"

#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "platform/menu.h"
#include "platform/colordialog.h"
#include "platform/filedialog.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Starts from an all-zero record, so the node has no parent, no children and no library. Leaving
// parent empty lets vyxcfgutil_cfgobjAddToList fill it in.
CfgNode node(SHORT type, const char* name, bool stored = false)
{
    CfgNode n{};
    n.nodeType = type;
    vyxutil_utlSafeStrcpy(n.header.achName, sizeof n.header.achName, name);
    n.stored = stored ? 1 : 0;
    return n;
}

// Adds a child and returns where it lives now.
CfgNode* add(CfgNode* parent, const CfgNode& child)
{
    EXPECT_GE(vyxcfgutil_cfgobjAddToList(&child, parent), 0);
    // The record is looked up again because the add works on a copy and may have moved the array.
    // The pointer returned is good until the same parent gets or loses a child.
    for (DWORD i = 0; i < parent->childCount; ++i)
        if (std::strcmp(vyxcfgNodeChild(parent, i)->header.achName, child.header.achName) == 0)
            return vyxcfgNodeChild(parent, i);
    return nullptr;
}

// The root is a plain member and lies in no child array, so the destructor has to free only what
// hangs below it.
struct Tree {
    CfgNode root{};
    ~Tree() { vyxcfgutil_cfgobjFree(&root); }
};

// Stands in for an open library: a zeroed client record with just a type and a name, reachable
// through a slot as library nodes expect. It must outlive the nodes made from it, which is why
// tests declare it before their tree.
struct Library {
    Library(LONG type, const char* name) : lib(std::make_unique<ClientLib>())
    {
        // The cast to void pointer tells the compiler that clearing the whole object byte by byte
        // is intended.
        std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
        lib->session.hdr.libType = type;
        vyxutil_utlSafeStrcpy(lib->session.hdr.achName, sizeof lib->session.hdr.achName, name);
        slot = plat::Slot<ClientLib>::adopt(lib.get());
    }
    // The body runs before the members are destroyed, so the slot is let go while the client
    // record still exists.
    ~Library() { slot.release(); }
    CfgNode node(const char* name) const
    {
        CfgNode n = ::node(kCfgNodeLibrary, name);
        n.library = slot;
        // Grants admin rights at library level, which the rights check in the lookup test relies
        // on.
        n.adminStatus = 1;
        return n;
    }
    std::unique_ptr<ClientLib> lib;
    plat::Slot<ClientLib> slot;
};

TEST(CfgNodes, SameNameInAnyCaseReplacesTheChildAndHandlesFollowMovesAndDieWithTheRecord)
{
    Tree tree;
    CfgNode* first = add(&tree.root, node(1000, "Alpha"));
    // The handle is taken while the pointer is still good; after the loop below, first may point
    // into an array that no longer exists.
    const DWORD alpha = vyxcfgutil_cfgobjNodeHandle(first);
    for (int i = 0; i < 40; ++i)   // the array grows and moves
        add(&tree.root, node(1000, ("Node" + std::to_string(i)).c_str()));
    // Alpha and the 40 numbered nodes make 41, all with different names, so none has replaced
    // another.
    ASSERT_EQ(tree.root.childCount, 41u);
    CfgNode* moved = vyxcfgutil_cfgobjNodeFromHandle(alpha);
    ASSERT_NE(moved, nullptr);
    EXPECT_STREQ(moved->header.achName, "Alpha");
    EXPECT_EQ(moved->parent.get(), &tree.root);

    CfgNode replacement = node(2000, "ALPHA");
    ASSERT_EQ(vyxcfgutil_cfgobjAddToList(&replacement, &tree.root), S_OK);
    EXPECT_EQ(tree.root.childCount, 41u) << "replaced, not added";
    // The type changes from 1000 to 2000 behind the same handle, which shows that matching goes by
    // name alone and that the record is overwritten in place.
    EXPECT_EQ(vyxcfgutil_cfgobjNodeFromHandle(alpha)->nodeType, 2000);
    EXPECT_EQ(vyxcfgutil_cfgobjNodeFromHandle(alpha)->parent.get(), &tree.root)
        << "a replacing record without a parent keeps its place in the tree";

    // Removing a child moves the later ones down; their handles follow.
    CfgNode* last = vyxcfgNodeChild(&tree.root, 40);
    // Index 40 is the last of the 41 children; once the child at index 0 is gone, the same record
    // must be found at 39.
    const DWORD lastHandle = vyxcfgutil_cfgobjNodeHandle(last);
    ASSERT_EQ(vyxcfgutil_cfgobjDeleteFromList(0, vyxcfgNodeChildList(&tree.root)), S_OK);
    EXPECT_EQ(vyxcfgutil_cfgobjNodeFromHandle(alpha), nullptr) << "the removed record's handle is dead";
    EXPECT_EQ(vyxcfgutil_cfgobjNodeFromHandle(lastHandle), vyxcfgNodeChild(&tree.root, 39));
    // With 40 children left, index 40 is one past the end and is refused.
    EXPECT_EQ(vyxcfgutil_cfgobjDeleteFromList(40, vyxcfgNodeChildList(&tree.root)), E_FAIL);

    CfgNode* some = vyxcfgNodeChild(&tree.root, 3);
    add(some, node(1000, "Grandchild"));
    // Set by hand so that the check further down can tell that freeing the node clears it.
    some->expanded = 1;
    const DWORD grandchild = vyxcfgutil_cfgobjNodeHandle(vyxcfgNodeChild(some, 0));
    ASSERT_EQ(vyxcfgutil_cfgobjFree(some), S_OK);
    // The freed node can still be read, because vyxcfgutil_cfgobjFree empties a record without
    // removing it from its parent's array.
    EXPECT_EQ(some->childCount, 0u);
    EXPECT_EQ(some->expanded, 0);
    EXPECT_EQ(vyxcfgutil_cfgobjNodeFromHandle(grandchild), nullptr);
}

// Builds one chain of library, item type, class and state. Each parent gets a single child, so no
// add moves a record that the test still points to.
TEST(CfgNodes, LookupsUpAndDownTheTree)
{
    Library lib(vyxLibTypeHoldfastMgr, "Lib");
    Tree tree;
    CfgNode* library = add(&tree.root, lib.node("Lib"));
    CfgNode* itemType = add(library, node(kCfgNodeItemType, "Drawing", true));
    CfgNode* cls = add(itemType, node(kCfgNodeItemTypeClass, "Spec", true));
    CfgNode* state = add(cls, node(5121, "Draft", true));

    CfgNode* found = nullptr;
    EXPECT_EQ(vyxcfgutil_cfgobjGetParentNodeByType(&found, library, kCfgNodeLibrary), E_FAIL)
        << "a library node is not its own parent";
    EXPECT_EQ(found, nullptr);
    ClientLib* client = nullptr;
    EXPECT_EQ(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&client, library), S_OK) << "but it is its own library";
    EXPECT_EQ(client, lib.lib.get());
    EXPECT_EQ(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&client, state), S_OK);
    // The state lies three levels below the library, so this passes only if the search goes deeper
    // than direct children.
    EXPECT_EQ(vyxcfgutil_cfgobjGetChildNodeByType(&found, library, 5121), S_OK);
    EXPECT_EQ(found, state);
    // The search starts at the state but finds the class above it, because it climbs to the
    // library first and searches down from there. The capitals check that case is ignored.
    EXPECT_EQ(vyxcfgutil_cfgobjFindNodeByTypeAndName(&found, state, "SPEC", kCfgNodeItemTypeClass), S_OK);
    EXPECT_EQ(found, cls);

    char name[65] = {};
    ASSERT_EQ(vyxcfgutil_cfgobjGetPathName(name, cls), S_OK);
    EXPECT_STREQ(name, "Drawing") << "a Holdfast class is named by its item type";
    // The node refers to this same client record through its slot, so changing the type here
    // changes the library the node sees without rebuilding the tree.
    lib.lib->session.hdr.libType = vyxLibTypeBrixomDS;
    vyxcfgutil_cfgobjGetPathName(name, cls);
    EXPECT_STREQ(name, "Spec");

    // Any value that is no real result would do; it must survive the failed call unchanged.
    LONG type = 77;
    EXPECT_EQ(vyxcfgutil_cfgobjGetDmObjectTypeFromCfgObjType(&type, 4242), E_FAIL);
    EXPECT_EQ(type, 77) << "left untouched";
    EXPECT_EQ(vyxcfgutil_cfgobjGetDmObjectTypeFromCfgObjType(&type, 5011), S_OK);
    EXPECT_EQ(type, 9);

    // Scope 35 asks the library node, which has admin status. Scope 36 asks for an area, and this
    // chain has none.
    EXPECT_EQ(vyxcfgutil_cfgobjVerifyAdminRights(state, 35, {}, 0), S_OK);
    EXPECT_EQ(vyxcfgutil_cfgobjVerifyAdminRights(state, 36, {}, 0), E_FAIL) << "no administration area above";
}

// Tries each limit at its last accepted length and one beyond: 28 and 29 for type 2, 65 and 66 for
// type 3.
TEST(CfgNodes, NameLengthsFollowTheLibraryType)
{
    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDOK);
    struct Case {
        LONG libType;
        std::size_t length;
        HRESULT expected;
    } cases[] = {{2, 28, S_OK}, {2, 29, E_FAIL}, {3, 65, S_OK}, {3, 66, E_FAIL}, {1, 65, S_OK}};
    std::size_t refused = 0;
    for (const Case& c : cases) {
        const std::string name(c.length, 'n');
        EXPECT_EQ(vyxcfgutil_verifyNameLengthByLibraryType(name.c_str(), c.libType), c.expected)
            << "type " << c.libType << ", " << c.length << " characters";
        // The comparison adds 1 for each case expected to fail, so two message boxes are due for
        // these five cases.
        refused += c.expected == E_FAIL;
    }
    EXPECT_EQ(ui.messageBoxes().size(), refused) << "each refusal says why";
}

// Goes round in a circle: nodes to link, link to text, text to link. The text is put together by
// hand here, so the parser is checked against the format itself.
TEST(CfgLinks, APathBuiltFromANodeParsesBackFromItsText)
{
    Library lib(vyxLibTypeHoldfastMgr, "Lib");
    Tree tree;
    CfgNode* library = add(&tree.root, lib.node("Lib"));
    CfgNode* itemType = add(library, node(kCfgNodeItemType, "Drawing", true));
    CfgNode* cls = add(itemType, node(5011, "Spec", true));
    CfgNode* group = add(cls, node(5120, "States"));   // groups stand for no object
    CfgNode* state = add(group, node(5121, "Draft", true));
    CfgNode* role = add(state, node(5131, "Author", true));
    CfgNode* user = add(role, node(1231, "ann", true));

    CfgLink link{};
    ASSERT_EQ(vyxcfgutil_cfgobjBuildCfgLinkPath(&link, user), S_OK);
    ASSERT_EQ(link.lNodeCount, 4) << "the item type ends the path";
    // The object types follow from the node types through the table: 5011 gives 9, 5121 gives 10,
    // 5131 gives 8 and 1231 gives 31. The group adds no entry, so four remain, ordered from the
    // class down to the user.
    const std::pair<LONG, std::string> expected[] = {{9, "Spec"}, {10, "Draft"}, {8, "Author"}, {31, "ann"}};
    std::string text;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(link.aNodes[i].objType, expected[i].first) << i;
        EXPECT_EQ(link.aNodes[i].achName, expected[i].second) << i;
        // Character 4 separates type from name and character 5 separates one element from the
        // next, so the text begins with 9, character 4, Spec, character 5, 10.
        text += (i ? "\5" : "") + std::to_string(link.aNodes[i].objType) + "\4" + link.aNodes[i].achName;
    }
    CfgLink parsed{};
    // The parser takes a writable buffer, so the text is copied into a vector and terminated by
    // hand.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    vyxcfgutil_BuildCfgLinkFromParentPath(&parsed, buffer.data());
    ASSERT_EQ(parsed.lNodeCount, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(parsed.aNodes[i].objType, link.aNodes[i].objType);
        EXPECT_STREQ(parsed.aNodes[i].achName, link.aNodes[i].achName);
    }

    // An administration environment is part of a user's path (and ends it),
    // and ends any other node's path without being part of it.
    CfgNode* environment = add(library, node(kCfgNodeAdminArea, "Plant", true));
    CfgNode* admin = add(environment, node(21, "Admins", true));
    CfgNode* member = add(admin, node(1231, "bob", true));
    vyxcfgutil_cfgobjBuildCfgLinkPath(&link, member);
    // The three entries are the environment, the group of type 21 and the user. The same link
    // still held four from the call before, so the count also shows that building starts afresh.
    ASSERT_EQ(link.lNodeCount, 3);
    EXPECT_EQ(link.aNodes[0].objType, 69);
    vyxcfgutil_cfgobjBuildCfgLinkPath(&link, admin);
    ASSERT_EQ(link.lNodeCount, 1);
    EXPECT_EQ(link.aNodes[0].objType, 35);
}

TEST(CfgLinks, ParentPathTextsStopAtTheFirstBadElement)
{
    // The texts are split into adjacent literals on purpose: written in one piece, character 5
    // followed by the digits 10 would be read as a single octal escape. The cases cover a zero
    // type, an empty name, a missing type, a missing separator and a sixth element where five fit.
    struct Case {
        std::string text;
        LONG count;
    } cases[] = {
        {"9\4Spec\5" "10\4Draft", 2},
        {"9\4Spec\5" "0\4Draft\5" "8\4Author", 1},
        {"9\4Spec\5" "10\4", 1},
        {"9\4Spec\5" "\4Draft", 1},
        {"9Spec", 0},
        {"1\4a\5" "2\4b\5" "3\4c\5" "4\4d\5" "5\4e\5" "6\4f", 5},
    };
    for (const Case& c : cases) {
        CfgLink link{};
        // A leftover count makes sure the parser resets it; otherwise the case that expects 0
        // could not tell a reset from an untouched link.
        link.lNodeCount = 3;
        std::vector<char> buffer(c.text.begin(), c.text.end());
        buffer.push_back('\0');
        vyxcfgutil_BuildCfgLinkFromParentPath(&link, buffer.data());
        EXPECT_EQ(link.lNodeCount, c.count) << c.text;
    }
    CfgLink empty{};
    empty.lNodeCount = 2;
    // A null text is taken as an empty path and clears the count too.
    vyxcfgutil_BuildCfgLinkFromParentPath(&empty, nullptr);
    EXPECT_EQ(empty.lNodeCount, 0);
}

TEST(CfgLinks, TheDestinationRuleTrimsThePathToAnAcceptingParent)
{
    // Builds a new link for each check, because the rule shortens the link it is given.
    auto classAndState = [] {
        CfgLink link{};
        link.lNodeCount = 2;
        link.aNodes[0].objType = 9;
        std::strcpy(link.aNodes[0].achName, "Spec");
        link.aNodes[1].objType = 10;
        std::strcpy(link.aNodes[1].achName, "Draft");
        return link;
    };
    CfgLink link = classAndState();
    EXPECT_EQ(vyxcfgutil_verifyCorrectDestType(&link, 8), S_OK) << "a role goes below a state";
    EXPECT_EQ(link.lNodeCount, 2);
    link = classAndState();
    EXPECT_EQ(vyxcfgutil_verifyCorrectDestType(&link, 13), S_OK) << "an action goes below the class";
    // The state does not accept an action, so it is cut off and the class becomes the end of the
    // path. The entry dropped is also cleared, not just left outside the count.
    EXPECT_EQ(link.lNodeCount, 1);
    EXPECT_EQ(link.aNodes[1].objType, 0);
    link = classAndState();
    EXPECT_EQ(vyxcfgutil_verifyCorrectDestType(&link, 20), E_FAIL) << "a menu is never linked";
    // No element of the path accepts a menu, so trimming goes on until nothing is left and the
    // call fails.
    EXPECT_EQ(link.lNodeCount, 0);
}

TEST(TreeCommands, PasteIsOfferedWhereTheCopiedNodeFits)
{
    Library one(vyxLibTypeHoldfastMgr, "One");
    Library two(vyxLibTypeHoldfastMgr, "Two");
    Tree tree;
    CfgNode* libOne = add(&tree.root, one.node("One"));
    CfgNode* libTwo = add(&tree.root, two.node("Two"));
    CfgNode* cls = add(libOne, node(5011, "Spec", true));
    CfgNode* menuNode = add(libOne, node(5151, "Main", true));
    CfgNode state = node(5121, "Draft", true);
    // Marks the state as a node that can be copied; the paste entry appears on it even before
    // anything has been copied.
    state.draggable = 1;
    CfgNode* copied = add(libOne, state);
    CfgNode* other = add(libTwo, node(5151, "Other", true));

    // Builds the popup menu for a node and reduces it to three outcomes: no paste entry, a grayed
    // one or an enabled one.
    auto paste = [](CfgNode* target) {
        plat::Menu menu;
        vyxcfgutil_popupmenuCommon(&menu, target);
        const plat::Menu::Item* entry = menu.find(kCfgCmdPasteNode);
        return entry ? (entry->isEnabled() ? "enabled" : "grayed") : "none";
    };
    EXPECT_STREQ(paste(copied), "grayed") << "nothing copied yet";
    // The class is not marked draggable, so without a copied node its menu leaves the entry out
    // altogether.
    EXPECT_STREQ(paste(cls), "none");
    ASSERT_EQ(vyxcfgutil_CmdProcess({}, copied, kCfgCmdCopyNode), S_OK);
    EXPECT_STREQ(paste(cls), "enabled") << "a state goes below a class";
    EXPECT_STREQ(paste(menuNode), "grayed") << "but not below a menu";
    EXPECT_STREQ(paste(other), "enabled") << "any node of another library";

    // The copied record freed by a reload is never pasted.
    vyxcfgutil_cfgobjFree(libOne);
    // Freeing the library's children ended the handle of the copied state, so the command finds no
    // record to paste.
    EXPECT_EQ(vyxcfgutil_CmdProcess({}, other, kCfgCmdPasteNode), E_FAIL);
}

TEST(SelectionDialogs, CallbackNamesAreCheckedCharacterByCharacterAndByLength)
{
    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDOK);
    // Runs the dialog once with the given texts and returns both buffers joined by a bar. The
    // buffers start with old values, so a refused entry shows up as "old|old.dll".
    auto attempt = [&](const std::string& name, const std::string& file) {
        ui.answerOnce(30600, [&](plat::DialogDriver& d) {
            d.type(30601, name);
            d.type(30602, file);
            d.press(plat::IDOK);
            // A refused entry leaves the dialog open, and without this cancel the call would not
            // return.
            if (!d.as<plat::Dialog>()->isEnded())
                d.press(plat::IDCANCEL);
        });
        char n[256] = "old";
        char f[256] = "old.dll";
        vyxcfgutil_callbackSelect(n, f, nullptr, {});
        return std::string(n) + "|" + f;
    };
    // The blanks around the name are trimmed before it is checked, or they would count as bad
    // characters.
    EXPECT_EQ(attempt(" Notify_1 ", "hook.dll"), "Notify_1|hook.dll");
    EXPECT_EQ(attempt("a-b", "hook.dll"), "old|old.dll");
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_NE(ui.messageBoxes().back().text.find("a-"), std::string::npos);
    EXPECT_EQ(ui.messageBoxes().back().text.find("a-b"), std::string::npos) << "up to the bad character";
    // Name and file are limited together: 4 and 122 make 126 and are refused, while 4 and 121 make
    // exactly 125 and pass.
    EXPECT_EQ(attempt("name", std::string(122, 'f')), "old|old.dll");
    EXPECT_NE(ui.messageBoxes().back().text.find("125"), std::string::npos);
    EXPECT_EQ(attempt("name", std::string(121, 'f')), "name|" + std::string(121, 'f'));
    // This is accepted and not refused: both buffers are emptied, so the file name given is
    // dropped along with the missing name.
    EXPECT_EQ(attempt("", "hook.dll"), "|") << "half a callback is none";
}

TEST(SelectionDialogs, YesToAllAsksOnceForAMultipleDelete)
{
    qantest::UiScript ui;
    // One answer is prepared for one question; the count at the end shows that the second delete
    // did not open the dialog again.
    ui.answerOnce(30670, [](plat::DialogDriver& d) { d.press(30673); });
    Tree tree;
    CfgNode* first = add(&tree.root, node(5131, "One", true));
    CfgNode* second = add(&tree.root, node(5131, "Two", true));
    // Passed to both deletes and changed by the first: 1 asks for confirmation, and the answer for
    // all sets it to 0.
    LONG confirmAgain = 1;
    vyxcfgutil_cfgobjHandleGenericDelete({}, first, 8, &confirmAgain, 0, 0);
    EXPECT_EQ(confirmAgain, 0);
    vyxcfgutil_cfgobjHandleGenericDelete({}, second, 8, &confirmAgain, 0, 0);
    std::size_t asked = 0;
    for (const plat::SeenWindow& w : ui.windows())
        asked += w.templateId == 30670;
    EXPECT_EQ(asked, 1u);
}

TEST(SelectionDialogs, RequestTimesAndDisplayNames)
{
    qantest::UiScript ui;
    ui.answerOnce(30700, [](plat::DialogDriver& d) { d.press(plat::IDOK); });
    LONG time = 12345;
    EXPECT_EQ(vyxcfgutil_requestProcessTimeGet(&time, nullptr, {}), plat::IDOK);
    // Confirming without choosing a time gives 0, which stands for at once and replaces the value
    // passed in.
    EXPECT_EQ(time, 0) << "now";
    ui.answerOnce(30700, [](plat::DialogDriver& d) {
        // The spin fields become usable only after the choice for a delayed start is pressed.
        EXPECT_FALSE(d.enabled(30704));
        d.press(30702);
        d.stepSpin(30704, -1);
        EXPECT_EQ(d.control(30704)->value(), -1);
        d.setValue(30704, 10000);
        d.stepSpin(30704, 1);
        EXPECT_EQ(d.control(30704)->value(), -10000) << "a step past the end wraps";
        d.setValue(30704, 5);
        d.stepSpin(30706, -1);
        EXPECT_EQ(d.control(30706)->value(), 10000) << "and past the start too";
        d.setValue(30706, 1);
        d.press(plat::IDOK);
    });
    // The clock runs on while the dialog is open, so the result is held between times read before
    // and after the call. The 5 set in one field counts as minutes, giving 300 seconds, and the 1
    // in the other as a day, giving 86400.
    const std::time_t before = std::time(nullptr);
    EXPECT_EQ(vyxcfgutil_requestProcessTimeGet(&time, "When", {}), plat::IDOK);
    EXPECT_GE(time, before + 300 + 86400);
    EXPECT_LE(time, std::time(nullptr) + 300 + 86400);

    char text[256] = {};
    vyxcfgutil_objtypeGetDisplayName(text, 9);
    EXPECT_STREQ(text, "Document Class");
    vyxcfgutil_objtypeGetDisplayName(text, 4000);
    EXPECT_STREQ(text, "") << "a type without a name";
}

}  // namespace

namespace {

// Refuses a range whose two positions are equal and accepts it once the second is larger, all
// within one run of the dialog.
TEST(SelectionDialogs, APropertyReferenceNeedsItsFirstPositionBelowItsSecond)
{
    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDOK);
    auto lib = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    ui.answerOnce(30720, [&](plat::DialogDriver& d) {
        EXPECT_FALSE(d.enabled(30721)) << "nothing chosen yet";
        ASSERT_GE(d.items(30729).size(), 3u);
        // The last three rows are the extra ones, so counting back from the end finds the first of
        // them however many rows come before.
        d.select(30729, static_cast<int>(d.items(30729).size()) - 3);   // the first extra row
        d.stepSpin(30727, 1);
        EXPECT_EQ(d.control(30727)->value(), 1) << "2056 steps round to 1";
        EXPECT_EQ(d.text(30726), "1");
        d.setValue(30724, 5);
        d.setValue(30727, 5);
        // The count is taken just before the button is pressed, so only the refusal of 5 and 5 can
        // raise it.
        const std::size_t boxes = ui.messageBoxes().size();
        d.press(30721);
        EXPECT_EQ(ui.messageBoxes().size(), boxes + 1) << "5 and 5 are refused";
        EXPECT_FALSE(d.as<plat::Dialog>()->isEnded());
        d.setValue(30727, 6);
        d.press(30721);
    });
    char spec[256] = "Rev ";
    ASSERT_EQ(vyxcfgutil_libpropertySelectUpdateSpec(spec, lib.get(), {}, 1), S_OK);
    // The reference is appended to the text already in the buffer, with the two accepted positions
    // in brackets.
    EXPECT_STREQ(spec, "Rev %Document file name[5,6]%");
}

TEST(TreeItems, ANodeMovesBelowAnotherItemWithItsChildren)
{
    qantest::UiScript ui;
    plat::Window window;
    plat::Control* tree = window.addControl({100, plat::ControlKind::kTree});
    ASSERT_TRUE(window.create());
    // The control is fetched again after the window is created, and the items below are added to
    // that one.
    tree = window.control(100);
    Tree nodes;
    CfgNode* from = add(&nodes.root, node(10, "From"));
    CfgNode* to = add(&nodes.root, node(10, "To"));
    CfgNode* moving = add(from, node(11, "Moving"));
    add(moving, node(12, "Inner"));
    // The adds may have moved records, so all three pointers are read again before handles are
    // taken from them.
    from = vyxcfgNodeChild(&nodes.root, 0);
    to = vyxcfgNodeChild(&nodes.root, 1);
    moving = vyxcfgNodeChild(from, 0);
    const plat::TreeItem fromItem = tree->insertTreeItem(0, plat::kTreeLast, "From", vyxcfgutil_cfgobjNodeHandle(from));
    const plat::TreeItem toItem = tree->insertTreeItem(0, plat::kTreeLast, "To", vyxcfgutil_cfgobjNodeHandle(to));
    const plat::TreeItem movingItem =
        tree->insertTreeItem(fromItem, plat::kTreeLast, "Moving", vyxcfgutil_cfgobjNodeHandle(moving));
    tree->insertTreeItem(movingItem, plat::kTreeLast, "Inner", vyxcfgutil_cfgobjNodeHandle(vyxcfgNodeChild(moving, 0)));

    // The last two arguments ask for the children to be moved too and for the old item to be
    // deleted.
    ASSERT_EQ(vyxcfgutil_cfgobjTransferNodeInTree(window.controlHandle(100), movingItem, toItem, 1, 1), S_OK);
    EXPECT_TRUE(tree->treeChildren(fromItem).empty()) << "the old item is gone";
    ASSERT_EQ(tree->treeChildren(toItem).size(), 1u);
    const plat::TreeItem moved = tree->treeChildren(toItem)[0];
    CfgNode* record = vyxcfgutil_cfgobjNodeFromHandle(tree->treeItemData(moved));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->parent.get(), to);
    ASSERT_EQ(record->childCount, 1u);
    EXPECT_STREQ(vyxcfgNodeChild(record, 0)->header.achName, "Inner");
    EXPECT_EQ(tree->treeItemText(tree->treeChildren(moved).at(0)), "Inner");
    // The old record can still be read, since the move deletes its tree item but not the record.
    // If both shared one child array, freeing either would leave the other with dead children.
    EXPECT_NE(record->children.id(), moving->children.id()) << "the moved record has children of its own";
    window.destroy();
}

}  // namespace

namespace {

TEST(SelectionDialogs, TheIconPickerOpensInTheFileFolderAndColoursComeFromTheColourDialog)
{
    qantest::UiScript ui;
    const std::filesystem::path folder = qantest::freshFolder("icons");
    std::ofstream(folder / "valve.ico") << "icon";
    std::ofstream(folder / "pump.ico") << "icon";
    char file[261] = {};
    vyxutil_utlSafeStrcpy(file, sizeof file, (folder / "valve.ico").string().c_str());
    ui.answerOnce(plat::kFileDialogTemplate, [&](plat::DialogDriver& d) {
        // The folder is taken from the path already in the buffer, so the picker opens where the
        // present icon lies.
        EXPECT_EQ(d.text(plat::kFileDialogFolder), folder.string());
        d.type(plat::kFileDialogName, "pump.ico");
        d.press(plat::IDOK);
    });
    ASSERT_EQ(vyxcfgutil_iconFileSelect(file, {}), S_OK);
    EXPECT_STREQ(file, "pump.ico") << "the name without its folder";

    ui.answerOnce(plat::kColorDialogTemplate, [](plat::DialogDriver& d) {
        // The sample shows the colour passed in: 255, 128 and 0 are FF, 80 and 00 in hexadecimal.
        EXPECT_EQ(d.text(plat::kColorSample), "#FF8000");
        d.setValue(plat::kColorGreen, 0);
        d.press(plat::IDOK);
    });
    DWORD colour = plat::rgb(255, 128, 0);
    ASSERT_EQ(vyxcfgutil_selectColor(&colour), S_OK);
    EXPECT_EQ(colour, plat::rgb(255, 0, 0));
    ui.answerOnce(plat::kColorDialogTemplate, [](plat::DialogDriver& d) { d.press(plat::IDCANCEL); });
    EXPECT_EQ(vyxcfgutil_selectColor(&colour), E_FAIL);
    // Cancelling must leave the caller's colour as the previous call set it.
    EXPECT_EQ(colour, plat::rgb(255, 0, 0));
}

}  // namespace
