// designer/areas/library/tests/editors_test.cpp — the library area's
// editors of property modifications driven headless over a Holdfast
// library on disk: composition entries kept in their positions, number
// fields held in range, the fields each kind shows, what is stored and read
// back, and the link list a dropped modification joins.

#include "designer/areas/library/cfglbarea.h"
#include "designer/areas/library/doctemplatedlg.h"
#include "designer/areas/library/msgdlgs.h"
#include "designer/areas/library/namedtextdlg.h"
#include "designer/areas/library/notifydlg.h"
#include "designer/areas/library/notifymonitor.h"
#include "designer/areas/library/plugindlgs.h"
#include "designer/areas/library/servicedlg.h"
#include "designer/areas/library/propmoddlg.h"

#include "designer/core/tests/holdfastlib.h"

#include "core/objects/errors/dmerror.h"
#include "core/objects/session/session.h"
#include "core/objects/lists/typedlists.h"
#include "tests/support/testing.h"

#include "core/objects/records/repocfgrecords.h"
#include "core/objects/records/requestrecords.h"
#include "core/util/vyxtime.h"
#include "platform/mapi/mapi.h"
#include "platform/module.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

// The area's entry for the service manager console, as it finds it by name.
extern "C" int VyxCfgServiceAdvanced(utlVyxList* processes, int objectType, void* serviceLibrary, plat::HWND parent);

namespace {

using namespace cfglb;

// A library node with one folder below it, over a Holdfast library whose
// two document properties the editors offer.
class LibraryEditors : public ::testing::Test {
protected:
    // Builds the smallest tree the editors need: a root, a library node with administrator status
    // and one area below it. The folders of the editors are left out; each test has them made by
    // the expand functions it is testing.
    void SetUp() override
    {
        // Counts across the tests of the run, so they work in "editors_repository_1",
        // "editors_repository_2" and so on. Objects stored by one test therefore never turn up in
        // the listings of the next.
        static int repositories = 0;
        static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
        ASSERT_TRUE(pinned);
        designertest::holdfastLibrary(libraries, "editors_repository_" + std::to_string(++repositories));
        lib = libraries.at(0);
        // Stored before any editor opens, because the editors offer the properties they find in
        // the library.
        for (const char* name : {"Title", "Customer"})
            addProperty(name);
        // The record stays in the libraries list. The slot only lends it to the nodes, and
        // TearDown releases it again.
        slot = plat::Slot<ClientLib>::adopt(lib);
        CfgNode library{};
        library.nodeType = kNodeLibrary;
        library.library = slot;
        library.adminStatus = 1;
        vyxcfgutil_cfgobjAddToList(&library, &root);
        libraryNode = vyxcfgNodeChild(&root, 0);
        CfgNode area{};
        area.nodeType = kNodeLibraryArea;
        area.adminStatus = 1;
        vyxcfgutil_cfgobjAddToList(&area, libraryNode);
        areaNode = vyxcfgNodeChild(libraryNode, 0);
        // Records each message box and replies with the value that answer has at that moment, not
        // the one it had here. A test can thus change the reply between two steps by setting the
        // member.
        ui.answerMessageBox([&](const plat::SeenMessageBox& box) {
            messages.push_back(box.text);
            return answer;
        });
    }
    void TearDown() override
    {
        // The nodes are freed while the slot they refer to still holds the record; only then is
        // the slot let go.
        vyxcfgutil_cfgobjFree(&root);
        slot.release();
    }

    // The name and the display name differ on purpose of the checks: "Title" is shown as "Title
    // shown", so a test can tell which of the two an editor lists and which it stores.
    void addProperty(const char* name)
    {
        DmObj* def = nullptr;
        ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&def, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocPropDef, nullptr), S_OK);
        vyxutil_utlSafeStrcpy(def->hdr.achName, sizeof def->hdr.achName, name);
        auto* d = reinterpret_cast<DocPropDef*>(def);
        vyxutil_utlSafeStrcpy(d->achDisplayName, sizeof d->achDisplayName, (std::string(name) + " shown").c_str());
        d->dwTypeWord = 1u << 3;
        d->lValue1 = 2;
        d->lValue3 = 100;
        ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(def, nullptr, 3, lib, {}), S_OK);
        vyxdmobj_ObjectAllocFree(&def);
    }

    CfgNode* folder()
    {
        // Expands only while the area has no children at all. A test that hangs other nodes below
        // the area must call folder() first, or the folder is never made and the result is null.
        // Once made, the folder is kept with the nodes added to it.
        if (areaNode->childCount == 0)
            propModExpand(areaNode);
        CfgNode* found = nullptr;
        vyxcfgutil_cfgobjGetChildNodeByType(&found, areaNode, kNodePropModFolder);
        return found;
    }

    // Fetches the object from the library by its name into a new record, so it shows what was
    // stored and not what a dialog still holds. When the retrieval fails, the failure is recorded
    // and a record with little more than the name comes back.
    PropModCfg readBack(const char* name)
    {
        PropModCfg back{};
        DmObj* object = nullptr;
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypePropMod, nullptr);
        vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, name);
        EXPECT_EQ(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(object, lib, {}, 0), S_OK) << name;
        // The bytes are copied out before the object is freed, so the result does not depend on
        // it.
        std::memcpy(&back, object, sizeof back);
        vyxdmobj_ObjectAllocFree(&object);
        return back;
    }

    // The kind is chosen before the source because the kind decides what the source list offers:
    // request fields for kind 1, properties for the others used here. Texts that belong to an
    // entry must be typed before the call, since Add is pressed at its end.
    static void addEntry(plat::DialogDriver& d, const char* name, int kind, const char* source)
    {
        ASSERT_TRUE(d.type(kPmEntryName, name));
        ASSERT_TRUE(d.select(kPmEntryKind, kind));
        ASSERT_TRUE(d.selectText(kPmEntrySource, source));
        ASSERT_TRUE(d.press(kPmAdd));
    }

    // One script per test. Handlers given to it run later, inside the editor call that opens the
    // dialog, so they must be registered before that call.
    qantest::UiScript ui;
    designertest::LibraryList libraries;
    ClientLib* lib = nullptr;
    plat::Slot<ClientLib> slot;
    CfgNode root{};
    CfgNode* libraryNode = nullptr;
    CfgNode* areaNode = nullptr;
    std::vector<std::string> messages;
    // The reply to the next message box; IDOK unless a test sets something else.
    int answer = plat::IDOK;
};

TEST_F(LibraryEditors, TheModificationFolderSitsInTheLibraryArea)
{
    // The folder comes from propModExpand, not from SetUp, so these checks describe what the
    // expansion makes.
    CfgNode* f = folder();
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->header.achName, "Property Modifications");
    EXPECT_EQ(f->header.objType, vyxDmObjTypePropMod);
    EXPECT_EQ(f->editable, 1);
    EXPECT_EQ(f->refreshAnchor, 1);
}

// Add keeps names unique ignoring case, in their positions; five at most;
// Remove closes the gap and frees a position; what is stored is what the
// list showed.
TEST_F(LibraryEditors, CompositionEntriesKeepTheirPositions)
{
    ui.answer(kPropModDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.caption(), "New Property Modification");
        const auto offered = d.items(kPmProperty);
        EXPECT_NE(std::find(offered.begin(), offered.end(), "Customer shown"), offered.end())
            << "properties by their display names";
        // Typed with spaces on both sides; the object is read back below as "Stamp".
        ASSERT_TRUE(d.type(kPmName, "  Stamp  "));
        ASSERT_TRUE(d.select(kPmKind, 0));
        ASSERT_TRUE(d.selectText(kPmProperty, "Customer shown"));
        ASSERT_TRUE(d.type(kPmValue0, "fixed"));
        addEntry(d, "A", 0, "Title shown");
        addEntry(d, "B", 1, "Queued Date");
        // The entry text is shown for entry kind 2 only, so the kind is set first. The "-" then
        // stays in its field until addEntry presses Add for C.
        ASSERT_TRUE(d.select(kPmEntryKind, 2));
        ASSERT_TRUE(d.type(kPmEntryText, "-"));
        addEntry(d, "C", 2, "Customer shown");
        // "b" and "B" count as one name, so position 1 is rewritten and the list still has three
        // rows. An added fourth row would push C out of the place the next checks expect.
        addEntry(d, "b", 1, "Processed Time");   // replaces B in its place
        const plat::Control* list = d.control(kPmEntries);
        ASSERT_EQ(d.items(kPmEntries), (std::vector<std::string>{"A", "b", "C"}));
        EXPECT_EQ(list->itemText(1, 2), "Processed Time");
        EXPECT_EQ(list->itemText(2, 2), "Customer shown");
        EXPECT_EQ(list->itemText(0, 5), " ") << "text columns only for entries with text";
        EXPECT_EQ(list->itemText(2, 5), "-");
        EXPECT_EQ(list->itemText(2, 7), "2");
        addEntry(d, "D", 0, "Title shown");
        addEntry(d, "E", 0, "Customer shown");
        EXPECT_FALSE(d.enabled(kPmAdd)) << "five entries fill the list";
        EXPECT_EQ(list->itemCount(), 5);

        // Nothing is selected yet, so there is nothing that Remove could act on.
        EXPECT_FALSE(d.enabled(kPmRemove));
        ASSERT_TRUE(d.select(kPmEntries, 0));
        EXPECT_TRUE(d.enabled(kPmRemove));
        ASSERT_TRUE(d.press(kPmRemove));
        EXPECT_TRUE(d.enabled(kPmAdd));
        // Read from the dialog's record, because the visible list cannot show a gap. With A
        // removed from A, b, C, D, E the others each move up by one, and an empty name marks the
        // fifth position as free.
        const PropModEntry* e = d.as<PropModDialog>()->entries();
        const char* expected[] = {"b", "C", "D", "E", ""};
        for (int i = 0; i < kPropModEntryCount; ++i)
            EXPECT_STREQ(e[i].achName, expected[i]) << i;
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    // The handler above runs inside this call. The result is 1 because a new object was stored.
    ASSERT_EQ(runPropModEditor(lib, folder(), kModeNew, {}), 1);
    const PropModCfg back = readBack("Stamp");
    EXPECT_STREQ(back.hdr.achName, "Stamp") << "surrounding spaces are trimmed";
    EXPECT_STREQ(back.achText761, "Customer") << "the property's name, not its display name";
    EXPECT_STREQ(back.achText1018, "fixed");
    // The first entry is now b. Its flags hold the entry kind 1 in the low bits and, shifted above
    // them, the index 6 of "Processed Time", the last of the seven request fields counted from 0.
    EXPECT_EQ(back.aEntries[0].dwFlags, 1u | (6u << kPropModRequestFieldShift));
    // C sits at index 1. Its source, chosen as "Customer shown", is stored as the property's name,
    // with the typed text beside it.
    EXPECT_STREQ(back.aEntries[1].achText33, "Customer");
    EXPECT_STREQ(back.aEntries[1].achText290, "-");
    EXPECT_EQ(back.aEntries[4].achName[0], '\0');
}

// Leaving a number field, or stepping its up-down control, holds the value
// inside the field's range.
TEST_F(LibraryEditors, NumberFieldsAreHeldInsideTheirRanges)
{
    // The rows reach both ends of the number's range and one end of each of the others: -5000
    // becomes -1000 and 5000 becomes 1000, while -7 is in range and stays as typed.
    struct Case {
        int kind;   // the modification kind that shows the field
        int field;
        const char* typed;
        const char* shown;
    } cases[] = {
        {2, kPmNumber, "-5000", "-1000"}, {2, kPmNumber, "5000", "1000"},     {2, kPmNumber, "-7", "-7"},
        {0, kPmStart, "0", "1"},          {0, kPmLength, "20000", "10000"}, {1, kPmFirst, "-3", "1"},
        {1, kPmSecond, "10001", "10000"}, {1, kPmSecond, "500", "500"},
    };
    ui.answer(kPropModDialog, [&](plat::DialogDriver& d) {
        // Entry kind 2 is chosen first because it is the one that shows the start, length, first
        // and second fields. The values checked next are the defaults of a new entry.
        ASSERT_TRUE(d.select(kPmEntryKind, 2));
        EXPECT_EQ(d.text(kPmNumber), "1");
        EXPECT_EQ(d.text(kPmLength), "10000");
        EXPECT_EQ(d.text(kPmSecond), "2");
        for (const Case& c : cases) {
            // A field can be focused only while its modification kind shows it, so the kind comes
            // first in each round.
            ASSERT_TRUE(d.select(kPmKind, c.kind));
            ASSERT_TRUE(d.focus(c.field));
            ASSERT_TRUE(d.type(c.field, c.typed));
            // Moving to the name field makes the number field lose the focus, and that is when the
            // value is corrected. Without this step the text would still read as typed.
            ASSERT_TRUE(d.focus(kPmName));
            EXPECT_EQ(d.text(c.field), c.shown) << c.field << " typed " << c.typed;
        }
        ASSERT_TRUE(d.select(kPmKind, 2));
        ASSERT_TRUE(d.setValue(kPmNumberSpin, 999));
        EXPECT_EQ(d.text(kPmNumber), "999");
        ASSERT_TRUE(d.type(kPmName, "Counter"));
        // OK follows at once, with no change of focus that would correct the field. The stored
        // 1000 shows that saving holds the value in range on its own.
        ASSERT_TRUE(d.type(kPmNumber, "4000"));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    ASSERT_EQ(runPropModEditor(lib, folder(), kModeNew, {}), 1);
    EXPECT_EQ(readBack("Counter").lValue1276, 1000) << "a value typed out of range is stored clamped";
}

// Each modification kind shows its own value field; the composition area
// belongs to kinds 0 and 1, the entry text and numbers to entry kind 2.
TEST_F(LibraryEditors, EachKindShowsItsOwnFields)
{
    // The row for kind 2 keeps entry kind 2 and still expects no entry text: the composition area
    // is hidden as a whole, whatever entry kind was chosen in it.
    struct Case {
        int kind, entryKind;
        bool value0, value1, number, entries, entryText;
    } cases[] = {
        {0, 0, true, false, false, true, false},  {1, 2, false, true, false, true, true},
        {2, 2, false, false, true, false, false}, {3, 0, false, false, false, false, false},
    };
    ui.answer(kPropModDialog, [&](plat::DialogDriver& d) {
        for (const Case& c : cases) {
            // Kind 0 comes first in each round because it shows the composition area, where the
            // entry kind is set. Only then does the dialog switch to the kind being tested, so the
            // fields have to follow both choices.
            ASSERT_TRUE(d.select(kPmKind, 0));
            ASSERT_TRUE(d.select(kPmEntryKind, c.entryKind));
            ASSERT_TRUE(d.select(kPmKind, c.kind));
            EXPECT_EQ(d.visible(kPmValue0), c.value0) << c.kind;
            EXPECT_EQ(d.visible(kPmValue1), c.value1) << c.kind;
            EXPECT_EQ(d.visible(kPmNumberSpin), c.number) << c.kind;
            EXPECT_EQ(d.visible(kPmEntries), c.entries) << c.kind;
            EXPECT_EQ(d.visible(kPmAdd), c.entries) << c.kind;
            EXPECT_EQ(d.visible(kPmEntryText), c.entryText) << c.kind;
            EXPECT_EQ(d.visible(kPmSecondSpin), c.entryText) << c.kind;
        }
        // The last row left the dialog at kind 3, which has no composition area, so kind 0 brings
        // it back.
        ASSERT_TRUE(d.select(kPmKind, 0));
        ASSERT_TRUE(d.select(kPmEntryKind, 1));
        EXPECT_EQ(d.items(kPmEntrySource).size(), 7u) << "the request fields";
        EXPECT_EQ(d.items(kPmEntrySource)[0], "Queue Name");
        // Cancel without an Apply before it: the editor returns 0 and stores nothing.
        ASSERT_TRUE(d.press(kPmCancel));
    });
    EXPECT_EQ(runPropModEditor(lib, folder(), kModeNew, {}), 0);
}

// An empty name is refused with a message and the dialog stays; Modify
// shows what was stored with the name fixed; View changes nothing.
TEST_F(LibraryEditors, TheEditorRefusesAnEmptyNameAndShowsWhatIsStored)
{
    ui.answer(kPropModDialog, [&](plat::DialogDriver& d) {
        // Three spaces count as no name, because the name is trimmed before it is tested. The
        // steps after the refusal work on the same dialog, which shows that it stayed open.
        ASSERT_TRUE(d.type(kPmName, "   "));
        ASSERT_TRUE(d.press(plat::IDOK));
        EXPECT_FALSE(d.as<PropModDialog>()->stored());
        ASSERT_TRUE(d.type(kPmName, "Suffix"));
        ASSERT_TRUE(d.type(kPmDescription, "adds a suffix"));
        ASSERT_TRUE(d.select(kPmChoice, 1));
        ASSERT_TRUE(d.select(kPmKind, 1));
        ASSERT_TRUE(d.type(kPmValue1, "-final"));
        addEntry(d, "Who", 1, "Queued By User");
        // Apply stores the object and leaves the dialog open. Cancel then only closes it, and the
        // editor still reports 1 for the new object.
        ASSERT_TRUE(d.press(kPmApply));
        EXPECT_TRUE(d.as<PropModDialog>()->stored());
        ASSERT_TRUE(d.press(kPmCancel));
    });
    ASSERT_EQ(runPropModEditor(lib, folder(), kModeNew, {}), 1) << "Apply then Cancel keeps the result";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Please enter a name.");
    // The mask takes the low six bits. They hold the choice 1 and, above it, the modification kind
    // 1 moved up by kPropModKindShift.
    EXPECT_EQ(readBack("Suffix").dwFlags & 0x3Fu, 1u | (1u << kPropModKindShift));

    // The node carries a type, a name and the stored mark, nothing else. The texts that the dialog
    // shows below must therefore come from the library.
    CfgNode object{};
    object.nodeType = kNodePropMod;
    object.stored = 1;
    vyxutil_utlSafeStrcpy(object.header.achName, sizeof object.header.achName, "Suffix");
    vyxcfgutil_cfgobjAddToList(&object, folder());
    CfgNode* stored = vyxcfgNodeChild(folder(), folder()->childCount - 1);
    for (LONG mode : {kModeModify, kModeView}) {
        ui.answer(kPropModDialog, [&](plat::DialogDriver& d) {
            EXPECT_EQ(d.text(kPmDescription), "adds a suffix");
            EXPECT_EQ(d.selection(kPmChoice), 1);
            EXPECT_EQ(d.selection(kPmKind), 1);
            EXPECT_EQ(d.text(kPmValue1), "-final");
            EXPECT_EQ(d.items(kPmEntries), (std::vector<std::string>{"Who"}));
            // The name is fixed in both modes, as it is what the stored object is found by; the
            // description follows the mode.
            EXPECT_FALSE(d.enabled(kPmName));
            EXPECT_EQ(d.enabled(kPmDescription), mode == kModeModify);
            EXPECT_EQ(d.enabled(kPmApply), mode == kModeModify);
            EXPECT_TRUE(d.enabled(kPmEntries));
            ASSERT_TRUE(d.press(plat::IDOK));
        });
        // Both modes return 0 although OK was pressed. The result says whether a new object was
        // made, not whether the dialog was confirmed.
        EXPECT_EQ(runPropModEditor(lib, stored, mode, {}), 0) << mode;
    }
}

// Within one library a dropped modification joins a link list of the
// object it lands on: an action's second list without a question; a
// lifecycle state asks which one, and a cancelled question links nothing.
TEST_F(LibraryEditors, ADroppedModificationJoinsTheLinkListItsOwnerTakes)
{
    // The objects are stored first, since the nodes built below carry no more than their names.
    // Type 13 is the action "Approve" and type 10 the state "Review".
    const std::pair<LONG, const char*> objects[] = {{vyxDmObjTypePropMod, "Stamp"}, {13, "Approve"}, {10, "Review"}};
    for (auto [kind, name] : objects) {
        DmObj* object = nullptr;
        ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, kind, nullptr), S_OK);
        vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, name);
        ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(object, nullptr, 3, lib, {}), S_OK) << name;
        vyxdmobj_ObjectAllocFree(&object);
    }
    auto child = [](CfgNode* parent, SHORT type, const char* name, bool stored) {
        CfgNode node{};
        node.nodeType = type;
        node.stored = stored ? 1 : 0;
        vyxutil_utlSafeStrcpy(node.header.achName, sizeof node.header.achName, name);
        vyxcfgutil_cfgobjAddToList(&node, parent);
        return vyxcfgNodeChild(parent, parent->childCount - 1);
    };
    // folder() has to run before the next two lines: it expands the area only while that has no
    // children, and the action and the state are children of the area.
    CfgNode* dragged = child(folder(), kNodePropMod, "Stamp", true);
    CfgNode* action = child(areaNode, 5141, "Approve", true);
    CfgNode* state = child(areaNode, 5121, "Review", true);
    // Adds a new links folder below the owner and expands it, so the names are read from the
    // library again on each call. The folder is marked as not stored because it exists only in the
    // tree.
    auto linked = [&](CfgNode* owner, SHORT folderType) {
        CfgNode* links = child(owner, folderType, "links", false);
        propModExpand(links);
        std::vector<std::string> names;
        for (DWORD i = 0; i < links->childCount; ++i)
            names.push_back(vyxcfgNodeChild(links, i)->header.achName);
        return names;
    };
    // The order of the cases counts for the state: the cancelled one runs first and must leave
    // both lists empty, so that "Stamp" in the first list can come only from the last case, where
    // No picks that list.
    struct Case {
        CfgNode* target;
        int answer;
        int questions;
        std::vector<std::string> first, second;
    } cases[] = {
        {action, plat::IDOK, 0, {}, {"Stamp"}},
        {state, plat::IDCANCEL, 1, {}, {}},
        {state, plat::IDNO, 1, {"Stamp"}, {}},
    };
    for (const Case& c : cases) {
        messages.clear();
        // The handler set in SetUp reads this member when the question opens.
        answer = c.answer;
        // A cancelled question also returns 0, so the result alone does not tell whether a link
        // was made. The lists are read for that.
        const int result = propModDrop(nullptr, dragged, c.target);
        EXPECT_EQ(result, 0) << c.target->header.achName << " " << c.answer;
        EXPECT_EQ(messages.size(), static_cast<std::size_t>(c.questions)) << c.target->header.achName;
        EXPECT_EQ(linked(c.target, kNodePropModFirstLinks), c.first) << c.target->header.achName << " " << c.answer;
        EXPECT_EQ(linked(c.target, kNodePropModSecondLinks), c.second) << c.target->header.achName << " " << c.answer;
    }
}

// Values are kept by property name, one per property, packed at the
// front; a value of a property the library no longer has shows no row but
// is neither lost nor overwritten, and sixty values fill the template.
TEST_F(LibraryEditors, TemplateValuesAreKeptByPropertyNameAndNoneIsLost)
{
    CfgNode* templates = nullptr;
    docTemplateExpand(areaNode);
    ASSERT_EQ(vyxcfgutil_cfgobjGetChildNodeByType(&templates, areaNode, kNodeDocTemplateFolder), S_OK);
    ASSERT_NE(templates, nullptr);
    EXPECT_STREQ(templates->header.achName, "Document Templates");
    ui.answer(kDocTemplateDialog, [&](plat::DialogDriver& d) {
        // The typed pointer gives access to the dialog's record, where values without a row can be
        // seen too.
        auto* dialog = d.as<DocTemplateDialog>();
        using P = DocTemplateDialog;
        EXPECT_EQ(dialog->pages(), (std::vector<P::Page>{P::kValuesPage, P::kSecurityPage, P::kFoldersPage}))
            << "no filing folder page on a Holdfast library, no replication page for a new template";
        ASSERT_TRUE(d.type(kDtName, "Letter"));
        // Title is added twice, so the three rounds leave two values: "Dear" at position 0 is
        // replaced by "Hello", and Customer stays at position 1.
        for (auto [property, value] : {std::pair{"Title shown", "Dear"}, {"Customer shown", "ACME"},
                                        {"Title shown", "Hello"}}) {
            ASSERT_TRUE(d.selectText(kDtProperty, property));
            ASSERT_TRUE(d.type(kDtValue, value));
            ASSERT_TRUE(d.press(kDtAdd));
        }
        EXPECT_EQ(d.items(kDtValues), (std::vector<std::string>{"Title shown", "Customer shown"}));
        EXPECT_EQ(d.control(kDtValues)->itemText(0, 1), "Hello") << "the second value replaced the first";
        ASSERT_TRUE(d.select(kDtValues, 0));
        // Removes Title at position 0. Customer moves from pair 1 to pair 0, and the empty first
        // text of pair 1 marks the end of the values.
        ASSERT_TRUE(d.press(kDtRemove));
        EXPECT_STREQ(dialog->record().pairs[0].achFirst, "Customer") << "the rest moved up";
        EXPECT_EQ(dialog->record().pairs[1].achFirst[0], '\0');
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    ASSERT_EQ(runDocTemplateEditor(lib, templates, kModeNew, {}), 1);

    // Fifty-nine values of properties that are gone, then Modify.
    DmObj* object = nullptr;
    // Stored without the editor, which offers only properties that the library has and so could
    // not make these values.
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocTemplateCfg, nullptr), S_OK);
    vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, "Crowded");
    auto* crowded = reinterpret_cast<DocTemplateCfg*>(object);
    // The names run from "Gone0" to "Gone58" and fill pairs 0 to 58. Of the sixty pairs only
    // number 59 is left free.
    for (int i = 0; i < 59; ++i) {
        vyxutil_utlSafeStrcpy(crowded->pairs[i].achFirst, sizeof crowded->pairs[i].achFirst,
                              ("Gone" + std::to_string(i)).c_str());
        vyxutil_utlSafeStrcpy(crowded->pairs[i].achSecond, sizeof crowded->pairs[i].achSecond, "kept");
    }
    ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(object, nullptr, 3, lib, {}), S_OK);
    vyxdmobj_ObjectAllocFree(&object);
    CfgNode node{};
    node.nodeType = kNodeDocTemplate;
    node.stored = 1;
    vyxutil_utlSafeStrcpy(node.header.achName, sizeof node.header.achName, "Crowded");
    vyxcfgutil_cfgobjAddToList(&node, templates);
    ui.answer(kDocTemplateDialog, [&](plat::DialogDriver& d) {
        // Rows and pairs are not the same count: the list is empty while 59 pairs are in use. A
        // row number must therefore never be taken for an index into the pairs.
        EXPECT_TRUE(d.items(kDtValues).empty()) << "no row for a property the library does not have";
        ASSERT_TRUE(d.selectText(kDtProperty, "Title shown"));
        ASSERT_TRUE(d.type(kDtValue, "last"));
        // The value goes into the first free pair, 59. Add is then disabled because the pairs are
        // full, although the list shows a single row.
        ASSERT_TRUE(d.press(kDtAdd));
        EXPECT_FALSE(d.enabled(kDtAdd)) << "sixty values fill the template";
        const DocTemplateCfg& r = d.as<DocTemplateDialog>()->record();
        EXPECT_STREQ(r.pairs[58].achFirst, "Gone58");
        EXPECT_STREQ(r.pairs[59].achFirst, "Title");
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    EXPECT_EQ(runDocTemplateEditor(lib, vyxcfgNodeChild(templates, templates->childCount - 1), kModeModify, {}), 0);
    DmObj* back = nullptr;
    vyxdmobj_ObjectAllocInitialize(&back, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocTemplateCfg, nullptr);
    vyxutil_utlSafeStrcpy(back->hdr.achName, sizeof back->hdr.achName, "Crowded");
    ASSERT_EQ(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(back, lib, {}, 0), S_OK);
    const auto* stored = reinterpret_cast<const DocTemplateCfg*>(back);
    // The first and the last pair stand for the rest: the old values came through the save in
    // their places, and the new one joined behind them.
    EXPECT_STREQ(stored->pairs[0].achFirst, "Gone0");
    EXPECT_STREQ(stored->pairs[0].achSecond, "kept");
    EXPECT_STREQ(stored->pairs[59].achSecond, "last");
    vyxdmobj_ObjectAllocFree(&back);
}

// What Python's configparser reads from an error message file: the
// [Dialog] section and the [Error Messages] keys, one "key=value" a line
// (a line break inside a value shown as <LB>), sections apart by "--".
std::string parsedByPython(const std::string& file)
{
    // Setting optionxform to str keeps the case of the keys, which configparser would otherwise
    // turn to lower case, and without interpolation a percent sign in a text is plain text. Both
    // headings are printed even when a section is missing.
    const std::string command =
        "python3 -c \"import configparser,sys\n"
        "c=configparser.RawConfigParser(interpolation=None)\nc.optionxform=str\n"
        "c.read(sys.argv[1],encoding='utf-8')\n"
        "for s in ('Dialog','Error Messages'):\n"
        " print('--'+s)\n"
        " if c.has_section(s):\n"
        "  [print(k+'='+v.replace(chr(4),'<LB>')) for k,v in c.items(s)]\" '" + file + "'";
    // Stays empty when the command cannot be run or prints nothing to its standard output; the
    // searches of the callers then fail.
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[512];
        // A line longer than the buffer arrives in several pieces, and appending them joins it
        // again.
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        ::pclose(p);
    }
    return out;
}

TEST(ErrorHelpAddress, TakesOnlyAHexadecimalNumber)
{
    // The accepted forms are normalized to "0x" and eight lower-case digits: "1F" becomes
    // 0x0000001f. Nothing typed, a bare "0x", nine digits or any other character gives no address,
    // and neither does an empty root.
    struct Case {
        const char* root;
        const char* typed;
        const char* address;   // null: nothing is opened
    } cases[] = {
        {"https://help.example", "0x80044818", "https://help.example/support/errcodes.html#0x80044818"},
        {"https://help.example", "80044E02", "https://help.example/support/errcodes.html#0x80044e02"},
        {"https://help.example", "1F", "https://help.example/support/errcodes.html#0x0000001f"},
        {"https://help.example", "", nullptr},
        {"https://help.example", "0x", nullptr},
        {"https://help.example", "123456789", nullptr},
        {"https://help.example", "12 & calc", nullptr},
        {"https://help.example", "1f#x?y=../", nullptr},
        {"", "0x80044818", nullptr},
    };
    for (const Case& c : cases) {
        const auto address = cfglb::errorHelpAddress(c.root, c.typed);
        // A missing address is compared as "(none)", so a failure prints something readable. In
        // the other branch the address is dereferenced only when the expectation fails, which is
        // when there is one.
        if (c.address)
            EXPECT_EQ(address.value_or("(none)"), c.address) << c.typed;
        else
            EXPECT_FALSE(address) << c.typed << " gave " << *address;
    }
}

class MessageEditors : public LibraryEditors {
protected:
    // The folders lie two levels down: expanding the area makes the messages folder, and expanding
    // that makes the folders by type. This happens on the first call only, so nodes that
    // objectNode added stay in place. The local variable hides the fixture's list of message
    // texts.
    CfgNode* messageFolder(SHORT type)
    {
        CfgNode* messages = nullptr;
        if (FAILED(vyxcfgutil_cfgobjGetChildNodeByType(&messages, areaNode, kNodeMessagesFolder)) || !messages) {
            messagesExpand(areaNode);
            vyxcfgutil_cfgobjGetChildNodeByType(&messages, areaNode, kNodeMessagesFolder);
            messagesExpand(messages);
        }
        CfgNode* found = nullptr;
        vyxcfgutil_cfgobjGetChildNodeByType(&found, messages, type);
        return found;
    }
    // Adds a further node on each call, even for a name that is already there, and returns that
    // last one.
    CfgNode* objectNode(SHORT folderType, SHORT type, const char* name)
    {
        CfgNode node{};
        node.nodeType = type;
        node.stored = 1;
        vyxutil_utlSafeStrcpy(node.header.achName, sizeof node.header.achName, name);
        CfgNode* folder = messageFolder(folderType);
        vyxcfgutil_cfgobjAddToList(&node, folder);
        return vyxcfgNodeChild(folder, folder->childCount - 1);
    }
    // The stored file as configparser reads it, through a View of the object.
    std::string storedFile(const char* name)
    {
        // Opens the object in View and parses the file from the dialog's own folder, inside the
        // handler, while the dialog is still open. It registers an answer for the same dialog, so
        // a caller sets its own answer after this call.
        std::string parsed;
        ui.answer(kErrorMsgDialog, [&](plat::DialogDriver& d) {
            parsed = parsedByPython(d.as<ErrorMsgDialog>()->folder() + "/" + name + ".Ver");
            ASSERT_TRUE(d.press(kEmCancel));
        });
        runMessageEditor(objectNode(kNodeErrorMsgFolder, kNodeErrorMsg, name), kModeView);
        return parsed;
    }
    // Turns an editor mode into the menu command, so the tests go the way of the tree's menu. A
    // mode other than new, copy or modify runs View.
    int runMessageEditor(CfgNode* node, LONG mode)
    {
        return messagesCommand(nullptr, node, mode == kModeNew ? kAreaCmdNew : mode == kModeCopy ? kAreaCmdCopy
                                                                : mode == kModeModify ? kAreaCmdModify
                                                                                      : kAreaCmdView);
    }
};

// Saved without the messages tab ever shown: the dialog texts and no
// error texts. The tree offers the two folders under the messages folder.
TEST_F(MessageEditors, ANewObjectCarriesItsDialogTextsAlone)
{
    ASSERT_NE(messageFolder(kNodeErrorMsgFolder), nullptr);
    ASSERT_NE(messageFolder(kNodeStatusMsgFolder), nullptr);
    EXPECT_EQ(messageFolder(kNodeErrorMsgFolder)->editable, 1);
    ui.answer(kErrorMsgDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.caption(), "New Error Messages");
        ASSERT_TRUE(d.type(kEmName, "Plain"));
        ASSERT_TRUE(d.type(kEmTitle, "Trouble"));
        ASSERT_TRUE(d.type(kEmOk, "Fine"));
        // OK is pressed with the second tab never turned to. The messages are loaded only for that
        // tab, so at this point none have been read.
        ASSERT_TRUE(d.press(plat::IDOK));
        EXPECT_FALSE(d.as<ErrorMsgDialog>()->messagesLoaded());
    });
    ASSERT_EQ(runMessageEditor(messageFolder(kNodeErrorMsgFolder), kModeNew), 1);
    const std::string parsed = storedFile("Plain");
    // The heading and the first key are searched as one text, which also checks that ShowDetails
    // directly follows the heading.
    EXPECT_NE(parsed.find("--Dialog\nShowDetails=0\n"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("DlgTitle=Trouble\n"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("OKBtnLabel=Fine\n"), std::string::npos) << parsed;
    // Takes everything from the last heading to the end. Since the heading is printed in any case,
    // equality with the bare heading means that the section has no keys.
    EXPECT_EQ(parsed.substr(parsed.find("--Error Messages")), "--Error Messages\n") << parsed;
}

// On the messages tab: two cleared rows are written with empty texts, an
// applied text keeps its line break (character 4 in the file); a stored
// ShowDetails 1 survives the save; View disables everything but Cancel.
TEST_F(MessageEditors, UserTextsAreWrittenByNumberAndShowDetailsIsKept)
{
    // An object whose file asks for the details, stored as another tool would.
    const std::string folder = qantest::freshFolder().string();
    DmObj* object = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeErrorMsgCfg, nullptr), S_OK);
    vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, "Detailed");
    auto* cfg = reinterpret_cast<ErrorMsgCfg*>(object);
    // The dialog offers no step in this test that sets the flag, so it is put into the record
    // directly.
    cfg->dialog.dwFlags = kVyxErrorDialogShowDetails;
    // Sets up the object's file in the folder, with its path in the header. It has to come before
    // writeDialog, which writes to that path.
    ASSERT_EQ(vyxdmerror_initializeFile(object->hdr.achFilePath, object, folder.c_str()), S_OK);
    vyxdmerror_writeDialog(&cfg->dialog, object->hdr.achFilePath);
    // Marks the record as having a file. It is set before the object is added, so that the add
    // sees it.
    object->hdr.dwFlags |= kDmObjFlagHasFile;
    ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(object, nullptr, 3, lib, {}), S_OK);
    vyxdmobj_ObjectAllocFree(&object);
    // Makes sure the stored file starts out with 1; otherwise the check after the save would prove
    // nothing.
    ASSERT_NE(storedFile("Detailed").find("ShowDetails=1"), std::string::npos);

    // Declared outside the handler because the numbers of the rows are needed after the dialog has
    // closed, as the keys to look for in the file.
    std::string first, second, third;
    ui.answer(kErrorMsgDialog, [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.select(kEmTabs, 1));
        const plat::Control* list = d.control(kEmList);
        ASSERT_GT(list->itemCount(), 3);
        first = list->itemText(0, 0);
        second = list->itemText(1, 0);
        third = list->itemText(2, 0);
        EXPECT_EQ(first.size(), 10u) << first;
        EXPECT_FALSE(list->itemText(0, 2).empty()) << "the product's text";
        // One row is selected: its text can be edited and applied, but Clear stays off. Two
        // selected rows turn this round, as the steps below show.
        ASSERT_TRUE(d.select(kEmList, 2));
        EXPECT_FALSE(d.enabled(kEmClear)) << "clear wants several rows";
        // The line break is typed as a carriage return and a line feed. In the file it is the
        // single character 4, which parsedByPython prints as <LB>.
        ASSERT_TRUE(d.type(kEmText, "First line\r\nsecond line"));
        ASSERT_TRUE(d.press(kEmApply));
        ASSERT_TRUE(d.selectItems(kEmList, {0, 1}));
        EXPECT_FALSE(d.enabled(kEmApply));
        ASSERT_TRUE(d.press(kEmClear));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    EXPECT_EQ(runMessageEditor(objectNode(kNodeErrorMsgFolder, kNodeErrorMsg, "Detailed"), kModeModify), 0);
    const std::string parsed = storedFile("Detailed");
    EXPECT_NE(parsed.find("ShowDetails=1\n"), std::string::npos) << "a stored 1 is kept\n" << parsed;
    // The leading line break ties the match to the start of a line, and the one after the equals
    // sign demands an empty value. A cleared row is thus written with no text, not left out of the
    // file.
    EXPECT_NE(parsed.find("\n" + first + "=\n"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("\n" + second + "=\n"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("\n" + third + "=First line<LB>second line\n"), std::string::npos) << parsed;

    ui.answer(kErrorMsgDialog, [&](plat::DialogDriver& d) {
        // The braces turn ids of different types into int, because a braced list in a loop needs
        // one common type.
        for (int id : {int{kEmName}, int{kEmTitle}, int{kEmNo}, plat::IDOK, int{kEmSave}})
            EXPECT_FALSE(d.enabled(id)) << id;
        // The tabs still work in View, so the second page can be checked as well.
        ASSERT_TRUE(d.select(kEmTabs, 1));
        for (int id : {kEmList, kEmText, kEmApply, kEmHelp, kEmPreview})
            EXPECT_FALSE(d.enabled(id)) << id;
        EXPECT_TRUE(d.enabled(kEmCancel));
        ASSERT_TRUE(d.press(kEmCancel));
    });
    EXPECT_EQ(runMessageEditor(objectNode(kNodeErrorMsgFolder, kNodeErrorMsg, "Detailed"), kModeView), 0);
}

TEST_F(MessageEditors, AStatusMessageIsStoredAndReadBack)
{
    ui.answer(kStatusMsgDialog, [&](plat::DialogDriver& d) {
        // Status messages and administration areas share one dialog class. Each has its own
        // specification, and a control's id is the base id of that plus the number of the field.
        ASSERT_TRUE(d.type(statusMessageSpec().baseId + kNtText, "Waiting for approval"));
        ASSERT_TRUE(d.press(plat::IDOK));
        EXPECT_FALSE(d.as<NamedTextDialog>()->stored()) << "no name";
        // The text typed before the refusal is still in the dialog. The name is given with spaces
        // around it and found below as "Waiting".
        ASSERT_TRUE(d.type(statusMessageSpec().baseId + kNtName, " Waiting "));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    ASSERT_EQ(runMessageEditor(messageFolder(kNodeStatusMsgFolder), kModeNew), 1);
    EXPECT_EQ(messages, (std::vector<std::string>{"Please enter a name."}));
    ui.answer(kStatusMsgDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.caption(), "Modify Status Message");
        EXPECT_FALSE(d.enabled(statusMessageSpec().baseId + kNtName));
        EXPECT_EQ(d.text(statusMessageSpec().baseId + kNtText), "Waiting for approval");
        ASSERT_TRUE(d.press(statusMessageSpec().cancelId));
    });
    EXPECT_EQ(runMessageEditor(objectNode(kNodeStatusMsgFolder, kNodeStatusMsg, "Waiting"), kModeModify), 0);
}

// The administrators node shows its groups and users folders, in this
// order; a user dropped onto it from the same library is linked and listed,
// one from another library is refused and links nothing.
TEST_F(LibraryEditors, AUserDroppedOnTheAdministratorsIsLinkedOnlyWithinItsLibrary)
{
    CfgNode admins{};
    admins.nodeType = kNodeAdministrators;
    admins.header.objType = vyxDmObjTypeAdminLibCfg;
    admins.stored = 1;
    vyxutil_utlSafeStrcpy(admins.header.achName, sizeof admins.header.achName, "Library Administrators");
    vyxcfgutil_cfgobjAddToList(&admins, areaNode);
    CfgNode* adminsNode = vyxcfgNodeChild(areaNode, areaNode->childCount - 1);
    administratorsExpand(adminsNode);
    ASSERT_EQ(adminsNode->childCount, 2u);
    EXPECT_STREQ(vyxcfgNodeChild(adminsNode, 0)->header.achName, "Groups");
    EXPECT_STREQ(vyxcfgNodeChild(adminsNode, 1)->header.achName, "Users");
    // Empties the users folder and expands it again, so the names are those the library holds at
    // that moment. The folder is looked up on each call and its count and children are reset by
    // hand before the expansion.
    auto listedUsers = [&] {
        CfgNode* users = vyxcfgNodeChild(adminsNode, 1);
        vyxcfgutil_cfgobjFree(users);
        users->childCount = 0;
        users->children = {};
        administratorsExpand(users);
        std::vector<std::string> names;
        for (DWORD i = 0; i < users->childCount; ++i)
            names.push_back(vyxcfgNodeChild(users, i)->header.achName);
        return names;
    };
    // The user must not be listed beforehand, or the last check would pass without the drop having
    // linked anybody.
    const auto before = listedUsers();
    ASSERT_EQ(std::find(before.begin(), before.end(), designertest::kAdmin), before.end())
        << ::testing::PrintToString(before);

    // A user node of this library, and one of another library.
    auto userUnder = [](CfgNode* parent, const char* name) {
        CfgNode folder{};
        folder.nodeType = kNodeAdminUsers;
        vyxutil_utlSafeStrcpy(folder.header.achName, sizeof folder.header.achName, "all users");
        vyxcfgutil_cfgobjAddToList(&folder, parent);
        CfgNode* f = vyxcfgNodeChild(parent, parent->childCount - 1);
        CfgNode user{};
        user.nodeType = kNodeAdminUser;
        user.header.objType = 31;
        user.stored = 1;
        vyxutil_utlSafeStrcpy(user.header.achName, sizeof user.header.achName, name);
        vyxcfgutil_cfgobjAddToList(&user, f);
        return vyxcfgNodeChild(f, 0);
    };
    // A second library with its own repository and its own tree, which lives only in this test.
    designertest::LibraryList others;
    designertest::holdfastLibrary(others, "editors_other_repository");
    plat::Slot<ClientLib> otherSlot = plat::Slot<ClientLib>::adopt(others.at(0));
    CfgNode otherRoot{};
    CfgNode otherLibrary{};
    otherLibrary.nodeType = kNodeLibrary;
    otherLibrary.library = otherSlot;
    otherLibrary.adminStatus = 1;
    vyxcfgutil_cfgobjAddToList(&otherLibrary, &otherRoot);
    // The name is the same as that of the user dropped later from this library, so the refusal can
    // rest only on the library and not on the name.
    CfgNode* stranger = userUnder(vyxcfgNodeChild(&otherRoot, 0), designertest::kAdmin);
    EXPECT_EQ(administratorsDrop(nullptr, stranger, adminsNode), E_FAIL);
    EXPECT_EQ(listedUsers(), before);

    // This folder hangs below the area that also holds the administrators node, so both belong to
    // one library and the link is made.
    CfgNode* own = userUnder(areaNode, designertest::kAdmin);
    EXPECT_EQ(administratorsDrop(nullptr, own, adminsNode), S_OK) << ::testing::PrintToString(messages);
    auto after = listedUsers();
    EXPECT_NE(std::find(after.begin(), after.end(), designertest::kAdmin), after.end())
        << ::testing::PrintToString(after);
    // The same order as in TearDown: first the nodes, then the slot they refer to. TearDown itself
    // knows only the tree of the fixture.
    vyxcfgutil_cfgobjFree(&otherRoot);
    otherSlot.release();
}

// The file dialog's entry bits, and its refusals, as a table.
TEST_F(LibraryEditors, APluginFileEntryKeepsWhatItsChecksSay)
{
    // The flags add up from the checks: download 0x1, execute 0x2, program 0x4 and no waiting
    // 0x10, so the first case gives 0x17. A library function has 0x2 alone, and a file that is
    // only listed has 0.
    struct Case {
        const char* what;
        const char* file;
        bool download;
        const char *server, *local;
        bool execute, program, noWait;
        DWORD flags;           // when stored
        const char* refusal;   // the message instead
    } cases[] = {
        {"copied program, not waited for", "run.sh", true, "/srv/p", "/opt/p", true, true, true, 0x1u | 0x2u | 0x4u | 0x10u,
         nullptr},
        {"library function", "lib.so", false, "", "", true, false, false, 0x2u, nullptr},
        {"plain file", "notes.txt", false, "", "", false, false, false, 0u, nullptr},
        {"no file", "", false, "", "", false, false, false, 0, "Enter the file."},
        {"no server folder", "a", true, "", "/opt", false, false, false, 0,
         "Enter the server folder of a file that is downloaded."},
        {"no local folder", "a", true, "/srv", "", false, false, false, 0,
         "Enter the local folder of a file that is downloaded."},
    };
    for (const Case& c : cases) {
        messages.clear();
        ui.answer(kPluginFileDialog, [&](plat::DialogDriver& d) {
            ASSERT_TRUE(d.type(kPfFile, c.file));
            ASSERT_TRUE(d.setCheck(kPfDownload, c.download));
            // The two folders matter only for a file that is downloaded; the refusals for missing
            // folders both belong to that case.
            if (c.download) {
                ASSERT_TRUE(d.type(kPfServer, c.server));
                ASSERT_TRUE(d.type(kPfLocal, c.local));
            }
            ASSERT_TRUE(d.setCheck(kPfExecute, c.execute));
            if (c.execute) {
                // A function name is asked for a library and not for a program. The choice whether
                // to wait is made only for a program.
                ASSERT_TRUE(d.press(c.program ? kPfProgram : kPfLibrary));
                EXPECT_EQ(d.enabled(kPfFunction), !c.program) << c.what;
                if (c.program) {
                    ASSERT_TRUE(d.setCheck(kPfNoWait, c.noWait));
                }
            }
            ASSERT_TRUE(d.press(plat::IDOK));
            // A refused OK leaves the dialog open, so the handler has to cancel it; doModal would
            // not return otherwise.
            if (c.refusal) {
                ASSERT_TRUE(d.press(plat::IDCANCEL));
            }
        });
        // The dialog is run directly on an empty entry. It returns the entry to its caller and
        // stores nothing itself.
        PluginFileDialog dialog(PluginFileEntry{});
        const int answer = dialog.doModal();
        if (c.refusal) {
            EXPECT_EQ(messages, (std::vector<std::string>{c.refusal})) << c.what;
            EXPECT_EQ(answer, plat::IDCANCEL) << c.what;
        } else {
            EXPECT_EQ(answer, plat::IDOK) << c.what;
            EXPECT_EQ(dialog.entry().dwFlags, c.flags) << c.what;
        }
    }
}

// A menu action with an address stores its texts; an edited file entry
// that changes its name replaces itself; a version out of range is refused;
// plug-ins are a library's, never an administration area's.
TEST_F(LibraryEditors, APluginKeepsItsAddressFilesAndVersion)
{
    // A node on its own, outside the tree. Only its type matters, since pluginsExpand must add
    // nothing below an administration area.
    CfgNode area{};
    area.nodeType = kNodeAdminArea;
    pluginsExpand(&area);
    EXPECT_EQ(area.childCount, 0u) << "no plug-ins under an administration area";
    pluginsExpand(areaNode);
    CfgNode* plugins = nullptr;
    ASSERT_EQ(vyxcfgutil_cfgobjGetChildNodeByType(&plugins, areaNode, kNodePluginFolder), S_OK);
    EXPECT_STREQ(plugins->header.achName, "Plug-ins");

    // The file dialog opens inside the press on Add, so its answer is registered just before. The
    // handler keeps its own copy of the file pointer, because it runs after addFile has handed it
    // over.
    auto addFile = [&](plat::DialogDriver& d, const char* file) {
        ui.answer(kPluginFileDialog, [file](plat::DialogDriver& f) {
            ASSERT_TRUE(f.type(kPfFile, file));
            ASSERT_TRUE(f.press(plat::IDOK));
        });
        ASSERT_TRUE(d.press(kPgAdd));
    };
    ui.answer(kPluginDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.text(kPgVersion), "1");
        ASSERT_TRUE(d.type(kPgName, "Open Portal"));
        ASSERT_TRUE(d.select(kPgType, 1));   // a file set
        addFile(d, "first.sh");
        addFile(d, "second.sh");
        // With a row selected, Add edits that entry: "first.sh" becomes "renamed.sh" in its place
        // and no third row appears.
        ASSERT_TRUE(d.select(kPgFiles, 0));
        addFile(d, "renamed.sh");             // the selected entry, renamed
        EXPECT_EQ(d.items(kPgFiles), (std::vector<std::string>{"renamed.sh", "second.sh"}));
        // Clears the selection, so the next Add does not edit a row. "SECOND.sh" then matches
        // "second.sh" ignoring case and replaces it, and the list stays at two.
        ASSERT_TRUE(d.select(kPgFiles, -1));
        addFile(d, "SECOND.sh");              // the same file again
        EXPECT_EQ(d.items(kPgFiles), (std::vector<std::string>{"renamed.sh", "SECOND.sh"}));
        // Changing the type hides the file list but does not drop the files; both entries are
        // still counted in the stored record below.
        ASSERT_TRUE(d.select(kPgType, 0));   // a menu action with an address
        ASSERT_TRUE(d.press(kPgUrlOption));
        EXPECT_TRUE(d.visible(kPgUrl));
        EXPECT_FALSE(d.visible(kPgFiles));
        ASSERT_TRUE(d.type(kPgUrl, "https://portal.example/doc"));
        ASSERT_TRUE(d.type(kPgUrlArguments, "%DOCID%"));
        // One value below the range, one above it and one that is no number. The dialog stays open
        // after each refusal, so the loop can go on typing.
        for (const char* bad : {"0", "1001", "x"}) {
            ASSERT_TRUE(d.type(kPgVersion, bad));
            ASSERT_TRUE(d.press(plat::IDOK));
            EXPECT_FALSE(d.as<PluginDialog>()->stored()) << bad;
        }
        ASSERT_TRUE(d.type(kPgVersion, "7"));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    ASSERT_EQ(pluginsCommand(nullptr, plugins, kAreaCmdNew), 1);
    EXPECT_EQ(messages.size(), 3u) << "each bad version was refused with a message";

    DmObj* back = nullptr;
    // Type 14 is a plug-in, the same number that NotifyEditor::storePlugin uses.
    vyxdmobj_ObjectAllocInitialize(&back, vyxLibTypeHoldfastMgr, 14, nullptr);
    vyxutil_utlSafeStrcpy(back->hdr.achName, sizeof back->hdr.achName, "Open Portal");
    ASSERT_EQ(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(back, lib, {}, 0), S_OK);
    const auto* p = reinterpret_cast<const PluginCfg*>(back);
    // The first type in the dialog's list, index 0, is stored as 1 in the low four bits. The low
    // three bits of the second flag word hold the choice of an address.
    EXPECT_EQ(p->dwFlags & 0xFu, 1u);
    EXPECT_EQ(p->dwSubFlags & 0x7u, 1u);
    EXPECT_STREQ(p->achText1, "https://portal.example/doc");
    // This field takes the arguments of the address. The plug-in's own name is the one in the
    // header, by which the object was retrieved above.
    EXPECT_STREQ(p->achName, "%DOCID%");
    EXPECT_EQ(p->dwValue, 7u);
    EXPECT_EQ(p->files.dwNumInList, 2u);
    vyxdmobj_ObjectAllocFree(&back);
}

// A library administrator makes an area in the editor and sees it under
// the areas folder; the area shows the families' folders to him.
TEST_F(LibraryEditors, AnAreaMadeInTheEditorIsListedForTheLibraryAdministrator)
{
    CfgNode areas{};
    areas.nodeType = kNodeAdminAreas;
    areas.editable = 1;
    vyxutil_utlSafeStrcpy(areas.header.achName, sizeof areas.header.achName, "Administration Areas");
    vyxcfgutil_cfgobjAddToList(&areas, libraryNode);
    // The folder sits below the library node, beside the area made in SetUp, and is the last child
    // there.
    CfgNode* folder = vyxcfgNodeChild(libraryNode, libraryNode->childCount - 1);
    const NamedTextSpec& spec = adminAreaSpec();
    ui.answer(kAdminAreaDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.caption(), "New Administration Area");
        ASSERT_TRUE(d.type(spec.baseId + kNtName, "Sales"));
        // The text has an apostrophe, and it must come back unchanged in the Modify dialog below.
        ASSERT_TRUE(d.type(spec.baseId + kNtText, "the sales office's configuration"));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    ASSERT_EQ(adminAreasCommand(nullptr, folder, kAreaCmdNew), 1);
    // The command stores the area, but the checks read the tree, so the folder is expanded to list
    // what the library now has.
    adminAreasExpand(folder);
    ASSERT_EQ(folder->childCount, 1u);
    CfgNode* sales = vyxcfgNodeChild(folder, 0);
    EXPECT_STREQ(sales->header.achName, "Sales");
    EXPECT_EQ(sales->nodeType, kNodeAdminArea);
    ui.answer(kAdminAreaDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.text(spec.baseId + kNtText), "the sales office's configuration");
        // As in the other editors, a stored object keeps its name. The dialog is cancelled, so the
        // command returns 0.
        EXPECT_FALSE(d.enabled(spec.baseId + kNtName));
        ASSERT_TRUE(d.press(spec.cancelId));
    });
    EXPECT_EQ(adminAreasCommand(nullptr, sales, kAreaCmdModify), 0);
}

// The service's process list keeps the inactive configurations only: a
// name it held that is gone keeps its row and is stored again, an active
// one leaves the list.
TEST_F(LibraryEditors, TheServiceListsOnlyTheInactiveNotifications)
{
    for (const char* name : {"Approved", "Rejected", "Overdue"}) {
        DmObj* object = nullptr;
        ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeNotification, nullptr),
                  S_OK);
        vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, name);
        ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(object, nullptr, 3, lib, {}), S_OK) << name;
        vyxdmobj_ObjectAllocFree(&object);
    }
    // Writes each process as its name with "+" for active or "-" for inactive, so one comparison
    // covers both.
    auto names = [](utlVyxList& list) {
        std::vector<std::string> out;
        for (DWORD i = 0; i < list.dwNumInList; ++i) {
            const auto* p = static_cast<const ServiceProcess*>(vyxutil_utlVyxListItem(&list, i, sizeof(ServiceProcess)));
            out.push_back(std::string(p->achName) + (p->lActive ? "+" : "-"));
        }
        return out;
    };
    // Starts empty, as for a service that has never been configured. The dialog still shows three
    // rows, one for each notification in the library, and these count as active.
    utlVyxList processes{};
    vyxdmobj_ServiceProcessListCreate(&processes, 0);
    ui.answer(kServiceAdvancedDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.control(kSaList)->itemCount(), 3);
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    EXPECT_EQ(VyxCfgServiceAdvanced(&processes, vyxDmObjTypeNotification, lib, {}), 0);
    EXPECT_TRUE(names(processes).empty()) << "nothing changed, nothing listed";

    // "Overdue" is in the library and held as active; "Retired" is held as inactive but is not in
    // the library.
    for (auto [name, active] : {std::pair{"Overdue", 1}, {"Retired", 0}}) {
        ServiceProcess p{};
        vyxutil_utlSafeStrcpy(p.achName, sizeof p.achName, name);
        p.lActive = active;
        vyxdmobj_ServiceProcessListAdd(&processes, &p);
    }
    ui.answer(kServiceAdvancedDialog, [&](plat::DialogDriver& d) {
        const plat::Control* list = d.control(kSaList);
        // Three notifications of the library and "Retired" make four rows. "Overdue" is in both
        // lists and gets one row.
        ASSERT_EQ(list->itemCount(), 4);
        const int retired = list->findItemText("Retired");
        ASSERT_GE(retired, 0);
        EXPECT_EQ(list->itemText(retired, 1), "Inactive");
        EXPECT_EQ(list->itemText(list->findItemText("Overdue"), 1), "Active");
        // Both rows are set in one step, with the active check cleared. The two rows left alone
        // keep their states.
        ASSERT_TRUE(d.selectItems(kSaList, {list->findItemText("Approved"), list->findItemText("Rejected")}));
        ASSERT_TRUE(d.setCheck(kSaActive, false));
        ASSERT_TRUE(d.press(kSaSet));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    EXPECT_EQ(VyxCfgServiceAdvanced(&processes, vyxDmObjTypeNotification, lib, {}), 0);
    auto stored = names(processes);
    // Sorted because only the membership matters. "Overdue" was on the list before and is gone, as
    // an active process is not kept.
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (std::vector<std::string>{"Approved-", "Rejected-", "Retired-"}));
    vyxdmobj_ServiceProcessListFree(&processes);
}

// The start hour as the clock has it: noon is 12 pm, midnight 12 am; a
// text that is no such time leaves the hour as it was.
TEST(NotifyHour, ShownAndReadAsTheClockHasIt)
{
    // The hours run from 1 to 24, not from 0: midnight is 24 and noon is 12. The table is checked
    // in both directions, from hour to text and back.
    const std::pair<int, const char*> hours[] = {{1, "1:00 am"},  {11, "11:00 am"}, {12, "12:00 pm"},
                                                 {13, "1:00 pm"}, {15, "3:00 pm"},  {23, "11:00 pm"},
                                                 {24, "12:00 am"}};
    for (auto [hour, text] : hours) {
        EXPECT_EQ(notifyHourText(hour), text) << hour;
        int back = 0;
        EXPECT_TRUE(parseNotifyHour(text, back)) << text;
        EXPECT_EQ(back, hour) << text;
    }
    // Starts at 3, so the expected 15 can come only from reading the upper-case PM.
    int back = 3;
    EXPECT_TRUE(parseNotifyHour("3:00 PM", back));
    EXPECT_EQ(back, 15);
    for (const char* bad : {"", "noon", "13:00 pm", "0:00 am", "3:00 xm", "3:30 pm"}) {
        // A value that none of the texts stands for, so a refused text that still wrote an hour
        // would be noticed. Minutes other than 00 are refused too, as "3:30 pm" shows.
        int hour = 7;
        EXPECT_FALSE(parseNotifyHour(bad, hour)) << bad;
        EXPECT_EQ(hour, 7) << bad;
    }
}

class NotifyEditor : public LibraryEditors {
protected:
    // A clock that stands still, so the stored times can be compared exactly and not within a
    // margin.
    static std::time_t fixedClock() { return 1'700'000'000; }

    // Expands the area only when the folder is missing. It looks for the folder itself, so unlike
    // folder() it also works when the area already has other children.
    CfgNode* notifications()
    {
        CfgNode* found = nullptr;
        if (FAILED(vyxcfgutil_cfgobjGetChildNodeByType(&found, areaNode, kNodeNotificationFolder))) {
            notificationsExpand(areaNode);
            vyxcfgutil_cfgobjGetChildNodeByType(&found, areaNode, kNodeNotificationFolder);
        }
        return found;
    }
    // The folder listed afresh; its node of the name.
    CfgNode* node(const char* name)
    {
        CfgNode* folder = notifications();
        vyxcfgutil_cfgobjFree(folder);
        notificationsExpand(folder);
        for (DWORD i = 0; i < folder->childCount; ++i)
            if (std::string(vyxcfgNodeChild(folder, i)->header.achName) == name)
                return vyxcfgNodeChild(folder, i);
        return nullptr;
    }
    // Hides the method of the base class, which reads property modifications; in these tests
    // readBack means a notification.
    NotifyCfg readBack(const char* name)
    {
        NotifyCfg back{};
        DmObj* object = nullptr;
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeNotification, nullptr);
        vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, name);
        EXPECT_EQ(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(object, lib, {}, 0), S_OK) << name;
        std::memcpy(&back, object, sizeof back);
        vyxdmobj_ObjectAllocFree(&object);
        return back;
    }
    // Writes a record past the editor, so a test can plant values that the editor would not make.
    // The cast is needed because the command takes a pointer that is not const.
    void store(const NotifyCfg& record, LONG mode)
    {
        EXPECT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<DmObj*>(const_cast<NotifyCfg*>(&record)),
                                                   nullptr, mode, lib, {}),
                  S_OK);
    }
    // The type goes into the flags and decides who is offered the plug-in. The value 1 is its
    // version.
    void storePlugin(const char* name, DWORD type)
    {
        DmObj* object = nullptr;
        ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, 14, nullptr), S_OK);
        vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, name);
        reinterpret_cast<PluginCfg*>(object)->dwFlags = type;
        reinterpret_cast<PluginCfg*>(object)->dwValue = 1;
        ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(object, nullptr, 3, lib, {}), S_OK) << name;
        vyxdmobj_ObjectAllocFree(&object);
    }
};

// A new interval schedule sets the last run back by the whole interval;
// saving again with the interval unchanged keeps it; numbers out of range
// come back into it; the subject is for mail only.
TEST_F(NotifyEditor, AnIntervalMovesTheLastRunOnlyWhenItChanges)
{
    CfgNode* folder = notifications();
    ASSERT_NE(folder, nullptr);
    EXPECT_STREQ(folder->header.achName, "Notifications");
    EXPECT_EQ(folder->editable, 1);
    ui.answer(kNotifyDialog, [&](plat::DialogDriver& d) {
        // The clock is replaced before anything is saved, because the last run is worked out from
        // it on saving.
        d.as<NotifyDialog>()->setClock(fixedClock);
        EXPECT_EQ(d.items(kNfTabs),
                  (std::vector<std::string>{"Schedule", "Message", "Recipients", "Sender", "Plug-ins"}));
        ASSERT_TRUE(d.type(kNfName, "Overdue"));
        ASSERT_TRUE(d.selectText(kNfKind, "Interval"));
        EXPECT_TRUE(d.visible(kNfCount));
        EXPECT_FALSE(d.visible(kNfHour));
        // The count is corrected when the focus moves to the unit: 0 becomes 1 and 5000 becomes
        // 1000. The last round leaves 30, which the rest of the test builds on.
        for (auto [typed, shown] : {std::pair{"0", "1"}, {"5000", "1000"}, {"30", "30"}}) {
            ASSERT_TRUE(d.type(kNfCount, typed));
            ASSERT_TRUE(d.focus(kNfUnit));
            EXPECT_EQ(d.text(kNfCount), shown) << typed;
        }
        ASSERT_TRUE(d.selectText(kNfUnit, "Minutes"));
        ASSERT_TRUE(d.select(kNfTabs, 1));
        EXPECT_TRUE(d.visible(kNfSubject));
        EXPECT_FALSE(d.visible(kNfCount));
        // The list ends with mail, so the subject is enabled when it is typed below and the
        // notification is stored as a mail.
        for (auto [type, subject] : {std::pair{"Instant message", false}, {"Groupware mail", true}, {"Mail", true}}) {
            ASSERT_TRUE(d.selectText(kNfType, type));
            EXPECT_EQ(d.enabled(kNfSubject), subject) << type;
        }
        ASSERT_TRUE(d.type(kNfSubject, "Overdue: %TITLE%"));
        ASSERT_TRUE(d.type(kNfText, "The document is overdue."));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    ASSERT_EQ(notificationsCommand(nullptr, folder, kAreaCmdNew), 1);
    NotifyCfg back = readBack("Overdue");
    // The low three bits hold the schedule, 1 for an interval, and the four bits from bit 4 hold
    // the unit, 1 for minutes.
    EXPECT_EQ(back.dwFlags1156 & 0x7u, 1u);
    EXPECT_EQ((back.dwFlags1156 >> 4) & 0xFu, 1u);
    EXPECT_EQ(back.alValues[0], 30);
    // Thirty minutes are 1800 seconds, so the last run is 1,699,998,200. Set back this far, the
    // first run is due at once.
    EXPECT_EQ(back.alValues[1], fixedClock() - 30 * 60);
    EXPECT_EQ(back.dwFlags1152 & 0xFu, 5u);
    EXPECT_EQ(back.dwMessageFlags & 0x180u, 0x80u) << "the message is the text itself";
    EXPECT_STREQ(back.achSubject, "Overdue: %TITLE%");
    EXPECT_STREQ(back.achMessage, "The document is overdue.");

    // Saved again without a change to the interval: the last run stays.
    back.alValues[1] = 12345;
    store(back, kModeModify);
    // Typing 30 over 30 is no change and keeps 12345. Typing 2 is one, and gives the clock's time
    // less 120 seconds, 1,699,999,880.
    for (auto [count, lastRun] : {std::pair{"30", 12345L}, {"2", long(fixedClock() - 2 * 60)}}) {
        // The count is copied under its own name because a name from a structured binding could
        // not be captured by reference before C++20.
        ui.answer(kNotifyDialog, [&, count = count](plat::DialogDriver& d) {
            d.as<NotifyDialog>()->setClock(fixedClock);
            EXPECT_FALSE(d.enabled(kNfName));
            EXPECT_EQ(d.text(kNfCount), "30");
            ASSERT_TRUE(d.type(kNfCount, count));
            ASSERT_TRUE(d.press(plat::IDOK));
        });
        EXPECT_EQ(notificationsCommand(nullptr, node("Overdue"), kAreaCmdModify), 0);
        EXPECT_EQ(readBack("Overdue").alValues[1], lastRun) << count;
        back = readBack("Overdue");
        // Plants the marker again, for the next round and for the check after the View.
        back.alValues[1] = 12345;
        store(back, kModeModify);
    }
    // View: every field read only, the pages still to be turned, nothing stored.
    ui.answer(kNotifyDialog, [&](plat::DialogDriver& d) {
        EXPECT_FALSE(d.enabled(kNfCount));
        EXPECT_FALSE(d.enabled(kNfApply));
        ASSERT_TRUE(d.select(kNfTabs, 1));
        EXPECT_FALSE(d.enabled(kNfText));
        ASSERT_TRUE(d.select(kNfTabs, 2));
        EXPECT_TRUE(d.enabled(kNfRecipients)) << "the recipients can still be looked through";
        for (int id : {kNfRecipientKind, kNfAddress, kNfAddressSource, kNfAdd, kNfRemove})
            EXPECT_FALSE(d.enabled(id)) << id;
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    EXPECT_EQ(notificationsCommand(nullptr, node("Overdue"), kAreaCmdView), 0);
    // OK was pressed in View as well, and the marker shows that nothing was written.
    EXPECT_EQ(readBack("Overdue").alValues[1], 12345);
}

// A calendar schedule: the weekly day by its name, the hour as the clock
// has it, and a replicated configuration shows its replication page.
TEST_F(NotifyEditor, ACalendarKeepsItsDayAndHour)
{
    // The record starts as a copy of an initialized object, so its header is valid before the test
    // fills in the schedule.
    NotifyCfg stored{};
    DmObj* object = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeNotification, nullptr), S_OK);
    std::memcpy(&stored, object, sizeof stored);
    vyxdmobj_ObjectAllocFree(&object);
    vyxutil_utlSafeStrcpy(stored.hdr.achName, sizeof stored.hdr.achName, "Weekly");
    stored.hdr.dwFlags |= kDmObjFlagStored;
    // Gives 0x202. Of the values below, number 2 is the day, 3 the hour with 24 for midnight, and
    // 4 the duration, as the dialog's fields then show.
    stored.dwFlags1156 = 2u | (2u << 8);   // calendar, monthly
    stored.alValues[2] = 20;
    stored.alValues[3] = 24;
    stored.alValues[4] = 3;
    store(stored, kModeNew);
    ui.answer(kNotifyDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(kNfTabs).size(), 6u) << "the replication page too";
        EXPECT_EQ(d.text(kNfDay), "20");
        EXPECT_EQ(d.text(kNfHour), "12:00 am") << "midnight";
        EXPECT_EQ(d.text(kNfDuration), "3");
        // The old day 20 means nothing in a week, so the change of frequency sets the day to 1,
        // which is shown as Monday.
        ASSERT_TRUE(d.selectText(kNfFrequency, "Weekly"));
        EXPECT_EQ(d.text(kNfDay), "Monday") << "a new frequency starts on day 1";
        // Two steps from day 1 lead to day 3, shown as Wednesday and stored as 3.
        ASSERT_TRUE(d.stepSpin(kNfDaySpin, 2));
        EXPECT_EQ(d.text(kNfDay), "Wednesday");
        // The hour is at 24, so one step up goes round to 1 and not to 25.
        ASSERT_TRUE(d.stepSpin(kNfHourSpin, 1));
        EXPECT_EQ(d.text(kNfHour), "1:00 am") << "the hour wraps round";
        // The text replaces the stepped hour. Moving the focus to the duration leaves the field,
        // and the save below stores 15.
        ASSERT_TRUE(d.type(kNfHour, "3:00 pm"));
        ASSERT_TRUE(d.focus(kNfDuration));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    EXPECT_EQ(notificationsCommand(nullptr, node("Weekly"), kAreaCmdModify), 0);
    const NotifyCfg back = readBack("Weekly");
    // The three bits from bit 8 hold the frequency: 1 for weekly, where the record began with 2
    // for monthly.
    EXPECT_EQ((back.dwFlags1156 >> 8) & 0x7u, 1u);
    EXPECT_EQ(back.alValues[2], 3);
    EXPECT_EQ(back.alValues[3], 15);
    EXPECT_EQ(back.alValues[4], 3);
}

// Browsing for the message's document without a desktop to choose from:
// the editor says the documents could not be chosen and keeps the reference.
TEST_F(NotifyEditor, ABrowseThatChoosesNothingKeepsTheReference)
{
    ui.answer(kNotifyDialog, [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.select(kNfTabs, 1));
        // Taking the message from a document swaps the fields: the reference and its browse button
        // appear and the text is hidden.
        ASSERT_TRUE(d.press(kNfFromDocument));
        EXPECT_TRUE(d.visible(kNfBrowse));
        EXPECT_FALSE(d.visible(kNfText));
        ASSERT_TRUE(d.type(kNfReference, "/srv/notices/overdue.txt"));
        ASSERT_TRUE(d.press(kNfBrowse));
        EXPECT_EQ(d.text(kNfReference), "/srv/notices/overdue.txt");
        // Closed without a save, so the command returns 0 and no notification is made.
        ASSERT_TRUE(d.press(kNfClose));
    });
    ASSERT_EQ(notificationsCommand(nullptr, notifications(), kAreaCmdNew), 0);
    EXPECT_EQ(messages, (std::vector<std::string>{"The documents of the library could not be chosen."}));
}

// Only notification plug-ins are offered; the chosen ones are packed to the
// front; a stored name selects only the entry of exactly that name.
TEST_F(NotifyEditor, PluginsArePackedAndFoundByTheirWholeName)
{
    // The number is the plug-in's type. The two of type 3 are offered by the editor, and "Portal"
    // of type 1 is not.
    storePlugin("Stamp", 3);
    storePlugin("Stamp Extra", 3);
    storePlugin("Portal", 1);
    ui.answer(kNotifyDialog, [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.type(kNfName, "Stamped"));
        EXPECT_EQ(d.control(kNfPre1)->itemCount(), 3) << "none and the two notification plug-ins";
        EXPECT_LT(d.control(kNfPre1)->findItemText("Portal"), 0);
        ASSERT_TRUE(d.select(kNfTabs, 4));
        // The names are chosen in the third and the second field, with empty ones before them.
        // Saving moves both to the first place of their lists, so no gap is stored.
        ASSERT_TRUE(d.selectText(kNfPre3, "Stamp Extra"));
        ASSERT_TRUE(d.selectText(kNfPost2, "Stamp"));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    ASSERT_EQ(notificationsCommand(nullptr, notifications(), kAreaCmdNew), 1);
    NotifyCfg back = readBack("Stamped");
    EXPECT_STREQ(back.aachNames761[0], "Stamp Extra");
    EXPECT_STREQ(back.aachNames761[2], "");
    EXPECT_STREQ(back.aachNames956[0], "Stamp");
    EXPECT_STREQ(back.aachNames956[1], "");

    // A name the list does not hold is not taken for another that begins with it.
    vyxutil_utlSafeStrcpy(back.aachNames761[0], 65, "Stam");
    vyxutil_utlSafeStrcpy(back.aachNames956[0], 65, "STAMP");
    store(back, kModeModify);
    ui.answer(kNotifyDialog, [&](plat::DialogDriver& d) {
        // Row 0 is the entry for none. Saving in this state empties the unknown name, while
        // "STAMP" is stored again in the spelling of the list.
        EXPECT_EQ(d.control(kNfPre1)->selection(), 0);
        EXPECT_EQ(d.control(kNfPost1)->itemText(d.control(kNfPost1)->selection()), "Stamp");
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    EXPECT_EQ(notificationsCommand(nullptr, node("Stamped"), kAreaCmdModify), 0);
    back = readBack("Stamped");
    EXPECT_STREQ(back.aachNames761[0], "");
    EXPECT_STREQ(back.aachNames956[0], "Stamp");
}

// The recipient kinds a notification type offers and the address
// sources of each kind.
TEST(NotifyRecipients, EachKindOffersTheSourcesItsTypeCanResolve)
{
    // The order of the sources is compared too. The cases for kinds 2 and 3, a user and a group,
    // leave out source 0, which takes the name itself as the address.
    struct Case {
        int kind, type;
        std::vector<int> sources;
    };
    const Case cases[] = {
        {0, 0, {0, 1, 2, 3}}, {0, 1, {0, 1, 4}}, {0, 3, {0, 1, 3}}, {1, 0, {0, 1, 2, 3}},
        {2, 1, {1, 4}},       {3, 3, {1, 3}},    {4, 0, {0, 2, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(notifyAddressSources(c.kind, c.type), c.sources) << "kind " << c.kind << ", type " << c.type;
}

class NotifyRecipientsEditor : public NotifyEditor {
protected:
    void SetUp() override
    {
        // The base setup has to run first, because the connection below needs the library it
        // makes.
        NotifyEditor::SetUp();
        hf::Connection connection;
        connection.connect(lib->session.holdfast.achLibrarySystem, designertest::kAdmin, designertest::kPassword);
        connection.users().addUser({"carol", "Carol", "", "", "ClientUserEdit"}, "carol-secret");
        connection.users().addUser({"dave", "Dave", "", "", "ClientUserEdit"}, "dave-secret");
        connection.users().addUser({"erin", "Erin", "", "", "ClientUserEdit"}, "erin-secret");
        // The group comes after the users it names. Display names differ from the names, "Carol"
        // from "carol", so the tests can tell which is shown and which is stored.
        connection.users().addGroup({"Reviewers", "The reviewers", {"carol", "dave"}});
    }
    // The page of recipients turned to, with the kind and its source chosen.
    static void choose(plat::DialogDriver& d, const char* kind, const char* source)
    {
        ASSERT_TRUE(d.selectText(kNfRecipientKind, kind));
        if (source) {
            ASSERT_TRUE(d.selectText(kNfAddressSource, source));
        }
    }
    // Joins the two columns of each row, so a test can compare the whole list at once and in
    // order.
    static std::vector<std::string> rows(plat::DialogDriver& d)
    {
        std::vector<std::string> shown;
        const plat::Control* list = d.control(kNfRecipients);
        for (int i = 0; i < list->itemCount(); ++i)
            shown.push_back(list->itemText(i, 0) + " | " + list->itemText(i, 1));
        return shown;
    }
};

// Typed addresses, a property, a user and a group: the property's row shows
// its display name while the entry keeps its name; a user added again
// replaces its entry; removing the first row moves the others up.
TEST_F(NotifyRecipientsEditor, RecipientsAreKeptPackedAndOncePerName)
{
    ui.answer(kNotifyDialog, [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.type(kNfName, "Reviewed"));
        ASSERT_TRUE(d.select(kNfTabs, 2));
        EXPECT_EQ(d.items(kNfRecipientKind).size(), 5u) << "mail offers the address book";
        EXPECT_TRUE(d.visible(kNfAddress));
        EXPECT_FALSE(d.visible(kNfUserList));
        EXPECT_FALSE(d.enabled(kNfRemove));
        choose(d, "Address", "The name is the address");
        ASSERT_TRUE(d.type(kNfAddress, "desk@example.org"));
        ASSERT_TRUE(d.press(kNfAdd));
        // The field is emptied while the kind still is "Address". Add can be pressed, but the rows
        // compared below hold no empty entry.
        ASSERT_TRUE(d.type(kNfAddress, ""));
        ASSERT_TRUE(d.press(kNfAdd)) << "an empty name adds nothing";
        choose(d, "Document property", "Address file");
        EXPECT_TRUE(d.visible(kNfPropertyList));
        EXPECT_FALSE(d.visible(kNfAddress));
        ASSERT_TRUE(d.selectText(kNfPropertyList, "Customer shown"));
        ASSERT_TRUE(d.press(kNfAdd));
        choose(d, "Library user", "Address file");
        EXPECT_EQ(d.items(kNfAddressSource),
                  (std::vector<std::string>{"Address file", "Address book", "The user's mail address"}));
        ASSERT_GE(d.control(kNfUserList)->findItemText("Carol"), 0) << ::testing::PrintToString(d.items(kNfUserList));
        ASSERT_TRUE(d.selectText(kNfUserList, "Carol"));
        // Carol is added here and again after the source is changed. The name is there already, so
        // the second Add replaces the source of her entry and makes no second row.
        ASSERT_TRUE(d.press(kNfAdd));
        ASSERT_TRUE(d.selectText(kNfAddressSource, "The user's mail address"));
        ASSERT_TRUE(d.press(kNfAdd));
        EXPECT_EQ(rows(d), (std::vector<std::string>{"Address: desk@example.org | The name is the address",
                                                     "Property: Customer shown | Address file",
                                                     "User: carol | The user's mail address"}));
        // No source is given, so the group keeps the first one of its list, the address file.
        choose(d, "Library group", nullptr);
        ASSERT_TRUE(d.selectText(kNfGroupList, "The reviewers"));
        ASSERT_TRUE(d.press(kNfAdd));
        ASSERT_TRUE(d.selectItems(kNfRecipients, {0}));
        EXPECT_TRUE(d.enabled(kNfRemove));
        // Rows 0 and 2 together disable Remove. The single row is then selected again, and
        // removing it leaves three.
        ASSERT_TRUE(d.selectItems(kNfRecipients, {0, 2}));
        EXPECT_FALSE(d.enabled(kNfRemove)) << "only while one row is selected";
        ASSERT_TRUE(d.selectItems(kNfRecipients, {0}));
        ASSERT_TRUE(d.press(kNfRemove));
        EXPECT_EQ(d.control(kNfRecipients)->itemCount(), 3);
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    ASSERT_EQ(notificationsCommand(nullptr, notifications(), kAreaCmdNew), 1);
    const NotifyCfg back = readBack("Reviewed");
    struct Entry {
        DWORD flags;
        const char* name;
    };
    // The flags are the recipient's kind with the source moved up by four bits: carol is kind 2
    // with source 3, 0x32. The last row is the position freed by the removal, which must be empty.
    const Entry expected[] = {{1u | (1u << 4), "Customer"}, {2u | (3u << 4), "carol"}, {3u | (1u << 4), "Reviewers"},
                              {0, ""}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(back.aRecipients[i].dwFlags, expected[i].flags) << i;
        EXPECT_STREQ(back.aRecipients[i].achName, expected[i].name) << i;
    }

    // Loaded again: one row per entry, the property still by its display name.
    ui.answer(kNotifyDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(rows(d), (std::vector<std::string>{"Property: Customer shown | Address file",
                                                     "User: carol | The user's mail address",
                                                     "Group: Reviewers | Address file"}));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    EXPECT_EQ(notificationsCommand(nullptr, node("Reviewed"), kAreaCmdModify), 0);
}

// Instant messages: four kinds, no address book; the address book of mail
// stores display names with its own source and addresses (the library's
// names) with another;
// at 25 recipients neither Add nor the address book adds any more.
TEST_F(NotifyRecipientsEditor, TheAddressBookAddsUntilTheTableIsFull)
{
    int booksShown = 0;
    // This answer serves more than one opening of the address book, so it counts them and picks
    // other names the second time. The count also shows whether the book was opened at all.
    ui.answer(plat::mapi::kAddressDialog, [&](plat::DialogDriver& d) {
        ++booksShown;
        const plat::Control* list = d.control(plat::mapi::kAddressList);
        std::vector<int> picked;
        const std::vector<const char*> names = booksShown == 1 ? std::vector<const char*>{"Carol", "Dave"}
                                                               : std::vector<const char*>{"Erin", "The reviewers"};
        for (const char* name : names)
            for (int i = 0; i < list->itemCount(); ++i)
                if (list->itemText(i, 0) == name)
                    picked.push_back(i);
        // Each name has to match exactly one row; a missing or doubled one would spoil the
        // positions checked later.
        ASSERT_EQ(picked.size(), 2u);
        ASSERT_TRUE(d.selectItems(plat::mapi::kAddressList, picked));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    ui.answer(kNotifyDialog, [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.type(kNfName, "Booked"));
        ASSERT_TRUE(d.selectText(kNfType, "Instant message"));
        ASSERT_TRUE(d.select(kNfTabs, 2));
        EXPECT_EQ(d.items(kNfRecipientKind).size(), 4u);
        EXPECT_EQ(d.items(kNfAddressSource),
                  (std::vector<std::string>{"The name is the address", "Address file", "Messaging directory"}));
        ASSERT_TRUE(d.selectText(kNfType, "Mail"));
        choose(d, "Address book", "Address book");
        EXPECT_TRUE(d.visible(kNfAddressBook));
        EXPECT_FALSE(d.visible(kNfAddress));
        // For this kind the names come from the address book, so Add is off and the button for the
        // book takes its place.
        EXPECT_FALSE(d.enabled(kNfAdd));
        // Opened twice, once for each source, with two names picked each time. That makes the
        // first four recipients.
        ASSERT_TRUE(d.press(kNfAddressBook));
        ASSERT_TRUE(d.selectText(kNfAddressSource, "The name is the address"));
        ASSERT_TRUE(d.press(kNfAddressBook));
        EXPECT_EQ(d.control(kNfRecipients)->itemCount(), 4);
        choose(d, "Address", "The name is the address");
        // Starts at 4, the number of recipients already there, so the number in each address
        // equals its position. The 21 rounds fill the table up to position 24.
        for (int i = 4; i < 25; ++i) {
            ASSERT_TRUE(d.type(kNfAddress, "r" + std::to_string(i) + "@example.org"));
            ASSERT_TRUE(d.press(kNfAdd));
        }
        EXPECT_EQ(d.control(kNfRecipients)->itemCount(), 25);
        EXPECT_FALSE(d.enabled(kNfAdd));
        // Going back to the address book kind makes its button available again. With 25 recipients
        // a press opens nothing, and the count of openings stays at 2.
        choose(d, "Address book", nullptr);
        ASSERT_TRUE(d.press(kNfAddressBook));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    ASSERT_EQ(notificationsCommand(nullptr, notifications(), kAreaCmdNew), 1);
    EXPECT_EQ(booksShown, 2) << "a full table does not open the address book";
    const NotifyCfg back = readBack("Booked");
    // The first two are kind 4 with source 2, 0x24, and keep display names. The other two were
    // picked with the name as the address: they are stored as plain addresses, flags 0, under the
    // library's own names.
    const std::pair<DWORD, const char*> firstFour[] = {
        {4u | (2u << 4), "Carol"}, {4u | (2u << 4), "Dave"}, {0u, "erin"}, {0u, "Reviewers"}};
    for (std::size_t i = 0; i < std::size(firstFour); ++i) {
        EXPECT_EQ(back.aRecipients[i].dwFlags, firstFour[i].first) << i;
        EXPECT_STREQ(back.aRecipients[i].achName, firstFour[i].second) << i;
    }
    EXPECT_STREQ(back.aRecipients[24].achName, "r24@example.org");
}

// A request's row: its state by name, the delayed text in place of a
// time, the current time for a request due now, and the document's id
// parts of the library type.
TEST(NotifyQueueRows, EachLibraryTypeShowsItsOwnDocumentColumns)
{
    // One row is used for all cases; the state set here is overwritten in the loop.
    NotifyQueueRow row;
    row.configuration = "Overdue";
    row.user = "carol";
    row.queued = 1'700'000'000;
    row.state = 5;
    vyxutil_utlSafeStrcpy(row.document.id.holdfast.achItemId, sizeof row.document.id.holdfast.achItemId, "item-7");
    vyxutil_utlSafeStrcpy(row.document.id.holdfast.achVersion, sizeof row.document.id.holdfast.achVersion, "2");
    const LONG now = 1'700'000'600;
    char nowText[128] = {};
    // The expected time is made with the same formatting function as the rest of the program uses,
    // so the test does not depend on the time zone or the form of dates.
    vyxutil_timeFormatDateTimeStringFromTime(nowText, sizeof nowText, nullptr, nullptr, 1, 1, now);
    struct Case {
        LONG libType;
        DWORD state;
        std::size_t columns;
        const char* stateText;
        std::string processAfter;
    };
    // The state is in the low bits, and 0x10 marks a delayed request: 5 with 0x10 is still
    // "Normal", but "Delayed" stands where the time would be. A state without a name, such as 9,
    // gives an empty text and is no error.
    const Case cases[] = {
        {vyxLibTypeVelcorDoc, 4, 7, "Low", nowText},
        {vyxLibTypeBrixomDS, 1, 8, "Errored", nowText},
        {vyxLibTypeHoldfastMgr, 5 | 0x10, 8, "Normal", "Delayed"},
        {vyxLibTypeHoldfastMgr, 9, 8, "", nowText},
    };
    for (const Case& c : cases) {
        row.state = c.state;
        const std::vector<std::string> cells = notifyQueueCells(row, 3, c.libType, now);
        ASSERT_EQ(cells.size(), c.columns) << c.libType;
        EXPECT_EQ(cells[0], "3");
        EXPECT_EQ(cells[1], c.stateText) << c.state;
        EXPECT_EQ(cells[2], "Overdue");
        EXPECT_EQ(cells[3], "carol");
        EXPECT_EQ(cells[5], c.processAfter) << c.state;
    }
    const std::vector<std::string> holdfast = notifyQueueCells(row, 1, vyxLibTypeHoldfastMgr, now);
    EXPECT_EQ(holdfast[6], "item-7");
    EXPECT_EQ(holdfast[7], "2");
}

class NotifyQueueMonitor : public NotifyEditor {
protected:
    // Adds a new monitors folder on each call. The result is null unless the expansion made
    // exactly one node, so a caller checks it before use.
    CfgNode* monitorNode()
    {
        CfgNode monitors{};
        monitors.nodeType = kNodeMonitors;
        vyxcfgutil_cfgobjAddToList(&monitors, libraryNode);
        CfgNode* folder = vyxcfgNodeChild(libraryNode, libraryNode->childCount - 1);
        notificationsExpand(folder);
        return folder->childCount == 1 ? vyxcfgNodeChild(folder, 0) : nullptr;
    }
    NotifyMonitor* openMonitor(CfgNode* node)
    {
        // The command does not wait for the window to close. The count before and after shows that
        // it opened one more, even when others are already open.
        const std::size_t before = NotifyMonitor::openCount();
        EXPECT_EQ(notificationsCommand(nullptr, node, kAreaCmdView), 0);
        EXPECT_EQ(NotifyMonitor::openCount(), before + 1);
        const std::vector<plat::SeenWindow> seen = ui.windows();
        // Searched from the newest window back, because an older monitor has the same template and
        // would be found first the other way. The pointer is good only until that window is
        // closed.
        for (auto it = seen.rbegin(); it != seen.rend(); ++it)
            if (it->templateId == kNotifyMonitorWindow)
                return dynamic_cast<NotifyMonitor*>(plat::windowFromHandle(it->handle));
        return nullptr;
    }
    // Puts a request straight into the library's queue, in state 5, which the monitor shows as
    // "Normal". The user given here appears in the details of the request, while the list shows
    // the one who stored it.
    std::string queue(const char* configuration, const char* user)
    {
        DmObj* request = nullptr;
        EXPECT_EQ(vyxdmobj_ObjectAllocInitialize(&request, vyxLibTypeHoldfastMgr, vyxDmObjTypeNotificationRequest, nullptr),
                  S_OK);
        auto* r = reinterpret_cast<NotifyRequest*>(request);
        vyxutil_utlSafeStrcpy(r->achText1, sizeof r->achText1, configuration);
        vyxutil_utlSafeStrcpy(r->achTextA, sizeof r->achTextA, user);
        vyxutil_utlSafeStrcpy(r->docId.id.holdfast.achItemId, sizeof r->docId.id.holdfast.achItemId, "item-1");
        r->dwFlags = 5;
        r->lValue1 = 1'700'000'000;
        EXPECT_EQ(command(request, 3), S_OK) << configuration;
        // The key is filled in by the command, so it is read afterwards, and copied before the
        // object is freed.
        const std::string key = request->hdr.achShortId;
        vyxdmobj_ObjectAllocFree(&request);
        return key;
    }
    HRESULT command(DmObj* object, LONG code)
    {
        DmObj* cmd = nullptr;
        vyxdmobj_ObjectAllocInitialize(&cmd, vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd, nullptr);
        // The command's code is set by its offset in the record, copied byte by byte so that
        // alignment does not matter.
        std::memcpy(reinterpret_cast<BYTE*>(cmd) + kCfgCmdCode, &code, sizeof code);
        const HRESULT hr = vyxcfgutil_cfgobjCmd(nullptr, object, reinterpret_cast<CfgCmd*>(cmd), lib, {});
        vyxdmobj_ObjectAllocFree(&cmd);
        return hr;
    }
    void storeNotification(const char* name)
    {
        DmObj* object = nullptr;
        ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeNotification, nullptr), S_OK);
        vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, name);
        ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(object, nullptr, 3, lib, {}), S_OK) << name;
        vyxdmobj_ObjectAllocFree(&object);
    }
    static std::vector<std::string> column(const plat::DialogDriver& d, int c)
    {
        std::vector<std::string> texts;
        const plat::Control* list = d.control(kNmList);
        for (int i = 0; i < list->itemCount(); ++i)
            texts.push_back(list->itemText(i, c));
        return texts;
    }
};

// The monitor of a library's queue: filters, the operations on selected
// requests, the queue's start and stop, and the timer that refreshes only
// while nobody works with the list.
TEST_F(NotifyQueueMonitor, ListsFiltersAndChangesTheWaitingRequests)
{
    CfgNode* node = monitorNode();
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->header.achName, "Notification Queue");
    EXPECT_EQ(node->nodeType, kNodeNotificationMonitor);

    // No configuration yet: the filter by configuration lists nothing.
    NotifyMonitor* empty = openMonitor(node);
    ASSERT_NE(empty, nullptr);
    {
        plat::DialogDriver d(*empty);
        EXPECT_EQ(d.control(kNmList)->columnCount(), 8);
        ASSERT_TRUE(d.selectText(kNmFilterKind, "Requests of one notification"));
        EXPECT_TRUE(d.visible(kNmConfigFilter));
        EXPECT_FALSE(d.visible(kNmStateFilter));
        ASSERT_TRUE(d.press(kNmRefresh));
        EXPECT_EQ(d.control(kNmList)->itemCount(), 0);
    }

    // The notifications are stored before their requests, and before the second monitor opens, so
    // that its filter by notification can offer them.
    storeNotification("Overdue");
    storeNotification("Released");
    queue("Overdue", "carol");
    queue("Released", "dave");
    queue("Overdue", "erin");
    NotifyMonitor* monitor = openMonitor(node);
    ASSERT_NE(monitor, nullptr);
    plat::DialogDriver d(*monitor);
    EXPECT_NE(d.caption().find(designertest::kLibraryName), std::string::npos) << d.caption();
    // Choosing a filter does not change the list by itself in these steps; Refresh lists again
    // with the filter that is set.
    ASSERT_TRUE(d.selectText(kNmFilterKind, "All requests, due or not"));
    ASSERT_TRUE(d.press(kNmRefresh));
    ASSERT_EQ(d.control(kNmList)->itemCount(), 3) << ::testing::PrintToString(column(d, 2));
    EXPECT_EQ(column(d, 0), (std::vector<std::string>{"1", "2", "3"}));
    ASSERT_TRUE(d.selectText(kNmFilterKind, "Requests of one notification"));
    ASSERT_TRUE(d.selectText(kNmConfigFilter, "Overdue"));
    ASSERT_TRUE(d.press(kNmRefresh));
    EXPECT_EQ(column(d, 2), (std::vector<std::string>{"Overdue", "Overdue"}));
    EXPECT_EQ(column(d, 3), (std::vector<std::string>{"admin", "admin"})) << "the user who stored them";

    // A selected row: the operations on it, no automatic refresh.
    ASSERT_TRUE(d.selectItems(kNmList, {0}));
    EXPECT_TRUE(d.enabled(kNmDetails));
    EXPECT_FALSE(d.enabled(kNmAutoRefresh));
    // Either of the two users is accepted, because the order of the two "Overdue" requests is not
    // fixed.
    ui.answerOnce(kRequestDetailsDialog, [&](plat::DialogDriver& details) {
        EXPECT_TRUE(details.text(kRdUser) == "carol" || details.text(kRdUser) == "erin") << details.text(kRdUser);
        ASSERT_TRUE(details.press(plat::IDOK));
    });
    ASSERT_TRUE(d.press(kNmDetails));
    ui.answerOnce(kRequestStateDialog, [&](plat::DialogDriver& state) {
        EXPECT_EQ(state.text(kRsState), "Normal") << "the row's state";
        ASSERT_TRUE(state.selectText(kRsState, "Inactive"));
        ASSERT_TRUE(state.press(plat::IDOK));
    });
    ASSERT_TRUE(d.press(kNmChangeState));
    // The filter by state finds the one request just changed, which shows that the new state
    // reached the library and not only the row.
    ASSERT_TRUE(d.selectText(kNmFilterKind, "Requests in one state"));
    ASSERT_TRUE(d.selectText(kNmStateFilter, "Inactive"));
    ASSERT_TRUE(d.press(kNmRefresh));
    EXPECT_EQ(column(d, 1), (std::vector<std::string>{"Inactive"}));
    ASSERT_TRUE(d.selectItems(kNmList, {0}));
    // The keys are given as virtual key codes: 0x2E is Delete, and 0x74 below is F5, which lists
    // again like the Refresh button.
    ASSERT_TRUE(d.pressKey(0x2E));
    ASSERT_TRUE(d.selectText(kNmFilterKind, "All requests, due or not"));
    ASSERT_TRUE(d.pressKey(0x74));
    EXPECT_EQ(d.control(kNmList)->itemCount(), 2) << "Delete took the inactive request";
    ASSERT_TRUE(d.pressKey('A', plat::kAcceleratorControl));
    EXPECT_EQ(d.control(kNmList)->selectedItems().size(), 2u);
    EXPECT_FALSE(d.enabled(kNmDetails)) << "details for one request only";

    // The queue started: automatic refresh may be chosen and runs its timer.
    ASSERT_TRUE(d.selectItems(kNmList, {}));
    EXPECT_FALSE(d.enabled(kNmAutoRefresh)) << "a stopped queue is not refreshed";
    ASSERT_TRUE(d.press(kNmStart));
    EXPECT_TRUE(monitor->queueStarted());
    EXPECT_FALSE(d.enabled(kNmStart));
    ASSERT_TRUE(d.press(kNmAutoRefresh));
    EXPECT_TRUE(monitor->timerRunning());
    EXPECT_TRUE(d.enabled(kNmInterval));
    // Below the smallest interval. The value is corrected to 5 when the focus moves on, as with
    // the number fields of the other editors.
    ASSERT_TRUE(d.type(kNmInterval, "2"));
    ASSERT_TRUE(d.focus(kNmCount));
    EXPECT_EQ(d.text(kNmInterval), "5") << "held inside 5 to 1000";

    // A tick refreshes while no row is selected, and not while one is.
    const int listed = d.control(kNmList)->itemCount();
    queue("Released", "carol");
    // The timer is fired by hand, so the test need not wait for the interval. The pump then lets
    // the window deal with it before the rows are counted.
    ASSERT_TRUE(d.fireTimer(kNotifyMonitorRefresh));
    d.pump();
    EXPECT_EQ(d.control(kNmList)->itemCount(), listed + 1);
    // The library now gets one request more than the list shows. The tick comes, but with a row
    // selected the list stays as it is.
    ASSERT_TRUE(d.selectItems(kNmList, {0}));
    queue("Released", "dave");
    ASSERT_TRUE(d.fireTimer(kNotifyMonitorRefresh));
    d.pump();
    EXPECT_EQ(d.control(kNmList)->itemCount(), listed + 1) << "a selected row holds the list";

    // The list's menu: the entries the selection and the queue allow.
    std::vector<std::pair<std::string, bool>> entries;
    // Notes the text and state of each entry and returns 0, which chooses none of them. One row is
    // selected and the queue is running, so only "Start Queue" is off.
    ui.answerMenuOnce([&](const plat::Menu& menu) {
        for (int i = 0; i < menu.count(); ++i)
            entries.emplace_back(menu.item(i).text, menu.item(i).isEnabled());
        return 0u;
    });
    ASSERT_TRUE(d.rightClick(kNmList, 0));
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, bool>>{{"Delete", true},
                                                                   {"Change State...", true},
                                                                   {"Process Time...", true},
                                                                   {"Details...", true},
                                                                   {"Refresh", true},
                                                                   {"Select All", true},
                                                                   {"Start Queue", false},
                                                                   {"Stop Queue", true}}));
    ASSERT_TRUE(d.selectItems(kNmList, {}));
    EXPECT_EQ(plat::DialogDriver(*empty).control(kNmAutoRefresh)->checked(), 0) << "each window its own timer";

    // Closing one window leaves the other.
    ASSERT_TRUE(plat::DialogDriver(*empty).press(plat::IDOK));
    EXPECT_TRUE(monitor->exists());
    EXPECT_TRUE(monitor->timerRunning());
    ASSERT_TRUE(d.press(kNmStop));
    EXPECT_FALSE(monitor->queueStarted());
    // Closes the last monitor, so the open count is back at 0 and no window is left over for
    // another test.
    ASSERT_TRUE(d.press(plat::IDOK));
    EXPECT_EQ(NotifyMonitor::openCount(), 0u);
}

} // namespace
