// client/desktop/tests/dragdrop_test.cpp — files of the file manager dragged
// over the desktop and dropped, as a person does it: the answer under the
// mouse (copy or none) over each part of the window, and a drop that reaches
// the client commands' add.

#include "client/desktop/tests/desktoptest.h"
#include "client/desktop/tests/resultrows.h"
#include "core/objects/lists/dragdrop.h"
#include "platform/dataobject.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace qandsk;
using namespace desktoptest;
namespace fs = std::filesystem;

// These ids tie the scripted answers below to the dialogs they answer. A control id is used with
// the dialog it belongs to, so an id and its controls change together.
constexpr UINT kDropErrorDialog = 13760;
constexpr int kDropErrorDialogMessage = 13764;
constexpr int kDropErrorDialogOk = 13766;
constexpr UINT kNewDocumentDialog = 13650;   // the client dialogs' form of a new document
constexpr UINT kDropActionDialog = 1900;     // the commands' question what a drop on a folder does
constexpr int kDropAsPointer = 1903;
constexpr int kDropActionOk = 1904;

// Data in no format the desktop takes.
class ForeignData final : public plat::IDataObject {
public:
    // No other interface is offered, so whoever holds this object has to work through the data
    // object interface it was given.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The object lives on the test's stack, so the reference count is a fixed 1 and Release
    // deletes nothing. It must therefore outlast every use of it in the drag.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetData(plat::FORMATETC*, plat::STGMEDIUM*) override { return plat::DV_E_FORMATETC; }
};

// Takes over the one reference that createFileDropData hands out, without an AddRef of its own,
// and gives it back at the end of the scope. This also holds when an ASSERT leaves the test early.
struct DataRef {
    explicit DataRef(plat::IDataObject* data) : data(data) {}
    ~DataRef()
    {
        if (data)
            data->Release();
    }
    plat::IDataObject* data;
};

// Starts a desktop that lists two libraries and logs in to Pumps alone. Valves stays logged out,
// so a test can set an accepting node against a refusing one with the same data.
class DesktopDrops : public ::testing::Test {
protected:
    // The order matters: the servers and the dialog answers come first, then the stored menus,
    // lists and settings, and only then the desktop that works from them. Anything written after
    // start could come too late for the tree the tests look at.
    void SetUp() override
    {
        qantest::registerComServer("QanCaMgr");
        qantest::registerComServer("QanDsk");
        ui.answerMessageBoxes(plat::IDOK);
        ui.answer(kDropErrorDialog, [this](plat::DialogDriver& d) {
            // The message is kept before OK closes the dialog. A test can then compare the number
            // of errors before and after a step, and print the texts when the numbers differ.
            errors.push_back(d.text(kDropErrorDialogMessage));
            d.press(kDropErrorDialogOk);
        });
        writeMenuEntries("", "mainmenu", {submenuEntry("&Documents", "documents")});
        writeMenu("", "library", {{"Log &in", 23}, {"Log &out", 24}});
        writeLibraryList("Drops", {{"Pumps"}, {"Valves"}});
        writeLibrarySettings("Pumps");
        // A derived fixture stores its own folders here, after the library's settings are written
        // and before the desktop exists, so the login below already finds them.
        prepareLibrary();
        desktop = std::make_unique<Desktop>();
        plat::holdKey(0x10, true);   // no automatic logins
        ASSERT_EQ(desktop->start("Drops"), S_OK);
        // The key is held around the start alone. It has to be up again before the drags, which
        // would otherwise run with a key held down.
        plat::holdKey(0x10, false);
        ASSERT_EQ(desktop->desktop->SetClientLibrary(loggedIn(desktop->record("Pumps")), plat::VARIANT_TRUE), S_OK);
        // Lets the work that the login left in the message queue finish, so the tests begin with a
        // settled tree and list.
        plat::pumpMessages();
        desktop->window->show();
    }
    // Called from SetUp and not from a constructor, so the call reaches the override of a derived
    // fixture.
    virtual void prepareLibrary() {}
    // The middle of a control, in the window's pixels.
    plat::DropPoint over(int id, plat::TreeItem item = 0, int row = -1)
    {
        // Id 0 stands for the window itself: the point is then 2 pixels in from the right and top
        // edges, clear of the controls. For any other id it is the middle of the control, so one
        // running from 100 to 300 across gives x = 200.
        plat::DropPoint at;
        if (id != 0) {
            const plat::ControlRect* r = desktop->control(id)->placement();
            // An EXPECT, because ASSERT macros need a function that returns void. The check of r
            // below it keeps a control without a placement from being read through null.
            EXPECT_NE(r, nullptr) << id;
            if (r) {
                at.x = (r->left + r->right) / 2;
                at.y = (r->top + r->bottom) / 2;
            }
        } else {
            at.x = desktop->window->rect().width - 2;
            at.y = 2;
        }
        at.controlId = id;
        // Item 0 means no tree node and row -1 means no list row, so the defaults describe a point
        // on the control beside its contents.
        at.treeItem = item;
        at.row = row;
        // With the 16-pixel lines and the 200 × 160 area of scrollTreeTo, 40 lies more than a
        // line's height from each edge. A drag to this point therefore starts no scrolling.
        at.inX = 40;   // inside the rows area, away from its edges
        at.inY = 40;
        return at;
    }
    // A tree of 200 × 160 pixels and 16-pixel lines, scrolled to line top
    // of topMax and left pixels of leftMax.
    void scrollTreeTo(int top, int topMax, int left, int leftMax)
    {
        plat::Control::TreeScroll s;
        // top counts lines while left counts pixels. One step thus changes top by 1 but left by
        // 16, the height of a line.
        s.top = top;
        s.topMax = topMax;
        s.left = left;
        s.leftMax = leftMax;
        s.itemHeight = 16;
        s.width = 200;
        s.height = 160;
        desktop->control(kTree)->noteTreeScroll(s);
    }

    // Members are destroyed in reverse order, so the desktop goes first, while the script and the
    // error list are still there for a dialog that its closing might open. Keep the desktop last.
    qantest::UiScript ui;
    std::vector<std::string> errors;
    std::unique_ptr<Desktop> desktop;   // made once the classes are registered
};

TEST_F(DesktopDrops, TheAnswerUnderTheMouseFollowsTheAcceptanceRules)
{
    const fs::path folder = qantest::freshFolder("dropped");
    std::ofstream(folder / "pump.txt") << "pump";
    DataRef files(plat::createFileDropData({(folder / "pump.txt").string()}));
    plat::Control* tree = desktop->control(kTree);
    const plat::TreeItem root = tree->treeRoot();
    const plat::TreeItem pumps = desktop->libraryNode("Pumps");
    const plat::TreeItem valves = desktop->libraryNode("Valves");
    // A node that is not found is 0, which over() takes as the place beside the nodes. Without
    // these two checks the library cases would quietly test another spot.
    ASSERT_NE(pumps, 0u);
    ASSERT_NE(valves, 0u);

    const struct {
        const char* where;
        plat::DropPoint at;
        DWORD effect;
    } cases[] = {
        {"the tree's root", over(kTree, root), plat::DROPEFFECT_NONE},
        {"a logged-in library", over(kTree, pumps), plat::DROPEFFECT_COPY},
        {"a library not logged in", over(kTree, valves), plat::DROPEFFECT_NONE},
        {"the tree beside its nodes", over(kTree), plat::DROPEFFECT_NONE},
        {"the list of a logged-in library", over(kDocList), plat::DROPEFFECT_COPY},
        {"the status bar", over(statusPaneId(1)), plat::DROPEFFECT_COPY},
        {"the window's own background", over(0), plat::DROPEFFECT_COPY},
    };
    plat::UserInput in(*desktop->window);
    const std::size_t errorsBefore = errors.size();   // the library's configuration is not to be had here
    for (const auto& c : cases) {
        // 99 is none of the effects the table expects, so a call that leaves the answer unwritten
        // fails the comparison instead of passing on a leftover value.
        DWORD effect = 99;
        ASSERT_TRUE(in.dragDataOver(files.data, c.at, &effect)) << c.where << ": " << in.error();
        EXPECT_EQ(effect, c.effect) << c.where;
    }
    ForeignData foreign;
    DWORD effect = 99;
    // The same node has just accepted files, so the refusal here can come only from the format of
    // the data and not from the place.
    ASSERT_TRUE(in.dragDataOver(&foreign, over(kTree, pumps), &effect));
    EXPECT_EQ(effect, plat::DROPEFFECT_NONE) << "data in no format the desktop takes";
    EXPECT_TRUE(in.dragDataLeave());

    // Refused drops run nothing.
    ASSERT_TRUE(in.dropData(files.data, over(kTree, valves), &effect));
    // The drop as an input step succeeds even when it is refused. The refusal shows in the effect,
    // and in the lack of any new error dialog or message box.
    EXPECT_EQ(effect, plat::DROPEFFECT_NONE);
    EXPECT_EQ(errors.size(), errorsBefore) << ::testing::PrintToString(errors);
    EXPECT_TRUE(ui.messageBoxes().empty());
}

TEST_F(DesktopDrops, ADroppedFileGoesToTheAddCommandAndAPathWithDotDotIsRefused)
{
    const fs::path folder = qantest::freshFolder("dropped");
    std::ofstream(folder / "pump.txt") << "pump";
    plat::UserInput in(*desktop->window);
    const plat::TreeItem pumps = desktop->libraryNode("Pumps");

    // A path that climbs out of the user's folders: the commands refuse
    // the drop whole and say so; no document is started.
    int newDocuments = 0;
    ui.answer(kNewDocumentDialog, [&](plat::DialogDriver& d) {
        // Each form that opens is counted and closed at once, so the number of forms tells how
        // many files got as far as the add command.
        ++newDocuments;
        d.close();
    });
    // Joining paths does not resolve the dots, so the text handed over still holds each \"..\" and
    // the message can be searched for exactly this string.
    const std::string climbing = (folder / ".." / ".." / ".." / "etc" / "passwd").string();
    // The good file stands first in the list on purpose. If the paths were checked one at a time
    // while adding, its form would open before the bad path was reached, and newDocuments would be
    // 1.
    DataRef bad(plat::createFileDropData({(folder / "pump.txt").string(), climbing}));
    DWORD effect = 0;
    ASSERT_TRUE(in.dragDataOver(bad.data, over(kTree, pumps), &effect));
    // While the mouse hovers the answer is still copy: the paths are judged at the drop, not
    // during the drag.
    ASSERT_EQ(effect, plat::DROPEFFECT_COPY);
    ASSERT_TRUE(in.dropData(bad.data, over(kTree, pumps), &effect)) << in.error();
    // The boxes and forms are counted after the queue is empty, so work that the drop has posted
    // is included.
    plat::pumpMessages();
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_NE(ui.messageBoxes()[0].text.find(climbing), std::string::npos) << ui.messageBoxes()[0].text;
    EXPECT_EQ(newDocuments, 0) << "refused before any file is added";

    // A file of the user's dropped on the library: the add command starts
    // a new document of that library for it (its form, cancelled here).
    DataRef good(plat::createFileDropData({(folder / "pump.txt").string()}));
    ASSERT_TRUE(in.dropData(good.data, over(kTree, pumps), &effect)) << in.error();
    plat::pumpMessages();
    EXPECT_EQ(effect, plat::DROPEFFECT_COPY);
    // The script keeps all boxes since the start of the test. The count of 1 is still the refusal
    // from above, and a second refusal would make it 2.
    EXPECT_EQ(ui.messageBoxes().size(), 1u) << "no refusal for a file of the user's";
    EXPECT_EQ(newDocuments, 1);
}

TEST_F(DesktopDrops, ACollapsedNodeHeldUnderTheDragForASecondOpens)
{
    const fs::path folder = qantest::freshFolder("dropped");
    std::ofstream(folder / "pump.txt") << "pump";
    DataRef files(plat::createFileDropData({(folder / "pump.txt").string()}));
    plat::Control* tree = desktop->control(kTree);
    const plat::TreeItem pumps = desktop->libraryNode("Pumps");
    const plat::TreeItem valves = desktop->libraryNode("Valves");
    // The node is closed by hand and marked as having children, so there is something to open
    // whatever the login has done to the tree.
    tree->expandTreeItem(pumps, false);
    tree->setTreeItemHasChildren(pumps, true);
    plat::UserInput in(*desktop->window);
    // The driver fires the timer itself, so the test does not wait a real second and can look at
    // the tree just before and just after the step.
    plat::DialogDriver driver(*desktop->window);

    ASSERT_TRUE(in.dragDataOver(files.data, over(kTree, valves)));
    EXPECT_FALSE(desktop->window->hasTimer(kDropStepTimer)) << "a library not logged in stays closed";
    ASSERT_TRUE(in.dragDataOver(files.data, over(kTree, pumps)));
    ASSERT_TRUE(desktop->window->hasTimer(kDropStepTimer));
    EXPECT_FALSE(tree->treeItemExpanded(pumps)) << "not before the second is up";
    ASSERT_TRUE(driver.fireTimer(kDropStepTimer));
    EXPECT_TRUE(tree->treeItemExpanded(pumps));
    // Once the node is open there is nothing left to wait for, so the timer must not stay behind
    // and fire again.
    EXPECT_FALSE(desktop->window->hasTimer(kDropStepTimer));

    // Leaving the window gives up what waits.
    tree->expandTreeItem(pumps, false);
    // The mouse goes off the node and comes back, which makes this a new hover over the node that
    // was just closed again. Only then is there a wait to give up.
    ASSERT_TRUE(in.dragDataOver(files.data, over(kDocList)));
    ASSERT_TRUE(in.dragDataOver(files.data, over(kTree, pumps)));
    ASSERT_TRUE(in.dragDataLeave());
    EXPECT_FALSE(desktop->window->hasTimer(kDropStepTimer));
    EXPECT_FALSE(tree->treeItemExpanded(pumps));
}

// The file manager's side of a drag out of the document list.
TEST_F(DesktopDrops, RowsDraggedOutFetchTheirFilesOnlyOnceDroppedAndOnlyOnce)
{
    plat::Variant search;
    DmObj* object = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr), S_OK);
    vyxdmobj_ObjectWriteToVariant(&search, object);
    vyxdmobj_ObjectAllocFree(&object);
    plat::Variant rows;
    writeRows(&rows, {"P-100", "P-200", "P-300"});
    ASSERT_EQ(desktop->desktop->LoadSearchAndResults(&search, &rows), S_OK);
    int asked = 0;
    ui.answer(kDropActionDialog, [&](plat::DialogDriver& d) {
        // The question belongs to fetching the files, so this counter tells how often a fetch was
        // made. Choosing the pointer is also why two rows later give one file.
        ++asked;
        d.press(kDropAsPointer);
        d.press(kDropActionOk);
    });
    // Registering a name that is already known returns the same number again, so the test reads
    // the desktop's own format without sharing a constant with it.
    const UINT ownFormat = plat::RegisterClipboardFormat("QuorlDragDrop");
    plat::FORMATETC asFiles{plat::CF_HDROP, nullptr, plat::DVASPECT_CONTENT, -1, plat::TYMED_HGLOBAL};
    // Asks for the file names as a drop target does. An answer without a block and a block without
    // names both come out as an empty list, which is what the test expects during the drag.
    const auto filesOf = [&](plat::IDataObject* data) {
        plat::STGMEDIUM medium{};
        EXPECT_EQ(data->GetData(&asFiles, &medium), S_OK);
        std::vector<std::string> names = medium.hGlobal ? plat::dropFileNames(medium.hGlobal) : std::vector<std::string>{};
        if (medium.hGlobal) {
            // The block as the file manager reads it: a 20-byte header (names
            // from offset 20, point 0, 8-bit names), each name and its zero,
            // and one more zero.
            const std::size_t size = plat::GlobalSize(medium.hGlobal);
            const auto* bytes = static_cast<const BYTE*>(plat::GlobalLock(medium.hGlobal));
            // The header is all zero but for its first byte, the offset of the names. One name of
            // 30 characters gives 20 + 30 + 1 + 1 = 52 bytes to compare.
            std::string expected(sizeof(plat::DROPFILES), '\0');
            expected[0] = 20;
            for (const std::string& name : names)
                expected += name + '\0';
            expected += '\0';
            // GlobalSize may report more than was asked for, so the block may be larger than the
            // expected bytes but not smaller. The min in the comparison keeps a block that is too
            // short from being read past its end.
            EXPECT_GE(size, expected.size());
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), std::min(size, expected.size())), expected);
            plat::GlobalUnlock(medium.hGlobal);
        }
        // Frees the block, so it has to come after the unlock and after the names were copied into
        // strings.
        plat::ReleaseStgMedium(&medium);
        return names;
    };
    plat::UserInput in(*desktop->window);

    // Given up with Esc over the file manager: nothing is fetched.
    plat::setDragHandler([&](plat::IDataObject* data, plat::IDropSource* source, DWORD, DWORD*) {
        EXPECT_TRUE(filesOf(data).empty()) << "a look during the drag fetches nothing";
        // The arguments are the Esc state and the keys held. With the button down the drag goes
        // on, and with Esc it is cancelled even though the button is still down.
        EXPECT_EQ(source->QueryContinueDrag(0, plat::MK_LBUTTON), S_OK);
        EXPECT_EQ(source->QueryContinueDrag(1, plat::MK_LBUTTON), plat::DRAGDROP_S_CANCEL);
        return plat::DRAGDROP_S_CANCEL;
    });
    ASSERT_TRUE(in.beginListDrag(kDocList, 1)) << in.error();
    // beginListDrag returns after the handler has run, so the counter can be checked right away.
    EXPECT_EQ(asked, 0);

    // Released over the file manager: the files are fetched once, into a
    // folder of their own, which goes when the file manager lets go.
    plat::IDataObject* kept = nullptr;
    std::vector<std::string> first;
    std::vector<std::string> again;
    plat::setDragHandler([&](plat::IDataObject* data, plat::IDropSource* source, DWORD okEffects, DWORD* effect) {
        EXPECT_EQ(okEffects, plat::DROPEFFECT_COPY | plat::DROPEFFECT_MOVE);
        utlVyxList items{};
        EXPECT_EQ(vyxdmobj_DragDropItemListCreateFromDropSourceData(&items, data, ownFormat), S_OK);
        EXPECT_EQ(items.dwNumInList, 2u) << "the selected rows";
        // A failed EXPECT above does not stop the handler, so this keeps an empty list from being
        // read.
        if (items.dwNumInList > 0) {
            const auto* item = static_cast<const DragDropItem*>(items.pArray.get());
            EXPECT_EQ(item->dwFlags & 0x7, 1u) << "a library document";
            EXPECT_STREQ(reinterpret_cast<const char*>(item) + 4, "Pumps");
        }
        vyxdmobj_DragDropItemListFree(&items);
        // The desktop's own rows are refused on its own list and library.
        DWORD answer = 99;
        // The drag comes back over the window it started from. Files of the file manager are
        // accepted on this list and this library, so here the refusal comes from where the rows
        // belong.
        EXPECT_TRUE(in.dragDataOver(data, over(kDocList), &answer));
        EXPECT_EQ(answer, plat::DROPEFFECT_NONE) << "on their own list";
        EXPECT_TRUE(in.dragDataOver(data, over(kTree, desktop->libraryNode("Pumps")), &answer));
        EXPECT_EQ(answer, plat::DROPEFFECT_NONE) << "on their own library";
        in.dragDataLeave();
        // With no button held and no Esc the source answers drop. This answer has to come before
        // the names are asked for, since a look made earlier in the drag gets none.
        EXPECT_EQ(source->QueryContinueDrag(0, 0), plat::DRAGDROP_S_DROP);
        first = filesOf(data);
        // The second request must be met from the first fetch: the same names, and no second
        // question to the user.
        again = filesOf(data);
        // An own reference keeps the data, and with it the temporary folder, beyond the end of the
        // drag, as a target does that copies the files later. It is given back below.
        data->AddRef();
        kept = data;
        *effect = plat::DROPEFFECT_COPY;
        return plat::DRAGDROP_S_DROP;
    });
    ASSERT_TRUE(in.selectItems(kDocList, {0, 2}));
    // The drag starts on row 2, which belongs to the selection, so rows 0 and 2 both go along.
    ASSERT_TRUE(in.beginListDrag(kDocList, 2)) << in.error();
    // The handler refers to local variables of this test, so it is taken out before they go.
    plat::setDragHandler({});
    EXPECT_EQ(asked, 1) << "fetched once";
    ASSERT_EQ(first.size(), 1u) << "one pointer file for the two documents";
    EXPECT_EQ(again, first);
    // The folder's path is worked out while the data is still held. The file has to exist up to
    // the Release, and the folder has to be gone straight after it.
    const fs::path fetched = fs::path(first[0]).parent_path();
    EXPECT_TRUE(fs::exists(first[0]));
    ASSERT_NE(kept, nullptr);
    kept->Release();
    EXPECT_FALSE(fs::exists(fetched)) << "the temporary folder goes with the data";
}

// What a drop would hit is shown as drop target while the mouse is there,
// and nothing stays shown after the drag.
TEST_F(DesktopDrops, TheNodeOrRowUnderTheMouseIsShownAsDropTargetUntilTheDragEnds)
{
    plat::Variant search;
    DmObj* object = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr), S_OK);
    vyxdmobj_ObjectWriteToVariant(&search, object);
    vyxdmobj_ObjectAllocFree(&object);
    plat::Variant rows;
    writeRows(&rows, {"P-100", "P-200", "P-300"});
    ASSERT_EQ(desktop->desktop->LoadSearchAndResults(&search, &rows), S_OK);
    const fs::path folder = qantest::freshFolder("dropped");
    std::ofstream(folder / "pump.txt") << "pump";
    DataRef files(plat::createFileDropData({(folder / "pump.txt").string()}));
    plat::Control* tree = desktop->control(kTree);
    plat::Control* list = desktop->control(kDocList);
    const plat::TreeItem pumps = desktop->libraryNode("Pumps");
    const plat::TreeItem valves = desktop->libraryNode("Valves");
    plat::UserInput in(*desktop->window);

    ASSERT_TRUE(in.dragDataOver(files.data, over(kTree, pumps)));
    EXPECT_EQ(tree->treeDropTarget(), pumps);
    ASSERT_TRUE(in.dragDataOver(files.data, over(kTree, valves)));
    EXPECT_EQ(tree->treeDropTarget(), 0u) << "a node that refuses the drop is not shown as target";
    ASSERT_TRUE(in.dragDataOver(files.data, over(kTree, pumps)));
    // The mouse goes straight from an accepting node to a row with no leave in between, so the
    // desktop itself has to clear the mark in the tree as it sets the one in the list.
    ASSERT_TRUE(in.dragDataOver(files.data, over(kDocList, 0, 1)));
    EXPECT_EQ(tree->treeDropTarget(), 0u) << "off the tree";
    EXPECT_EQ(list->listDropRow(), 1);
    ASSERT_TRUE(in.dragDataOver(files.data, over(kTree, pumps)));
    EXPECT_EQ(list->listDropRow(), -1);
    EXPECT_EQ(tree->treeDropTarget(), pumps);
    ASSERT_TRUE(in.dragDataLeave());
    EXPECT_EQ(tree->treeDropTarget(), 0u) << "not after the drag left";

    ASSERT_TRUE(in.dragDataOver(files.data, over(kDocList, 0, 2)));
    EXPECT_EQ(list->listDropRow(), 2);
    // Whichever of the two dialogs the drop brings up is closed, so the drop ends without a
    // document and only the marks are left to check.
    ui.answer(kDropActionDialog, [](plat::DialogDriver& d) { d.close(); });
    ui.answer(kNewDocumentDialog, [](plat::DialogDriver& d) { d.close(); });
    ASSERT_TRUE(in.dropData(files.data, over(kDocList, 0, 2)));
    plat::pumpMessages();
    EXPECT_EQ(list->listDropRow(), -1) << "not after the drop";
    EXPECT_EQ(tree->treeDropTarget(), 0u);
}

// Within a line's height of an edge the tree scrolls that way a line (or,
// sideways, a line's height) every quarter second while the mouse stays.
TEST_F(DesktopDrops, TheTreeScrollsByItselfNearItsEdges)
{
    const fs::path folder = qantest::freshFolder("dropped");
    std::ofstream(folder / "pump.txt") << "pump";
    DataRef files(plat::createFileDropData({(folder / "pump.txt").string()}));
    plat::Control* tree = desktop->control(kTree);
    plat::UserInput in(*desktop->window);
    plat::DialogDriver driver(*desktop->window);
    // Gives a point inside the tree and shifts the window point along with it, so (40, 3) moves it
    // by 5 and 3. No node is named, so a waiting timer can only mean scrolling and not a node
    // about to open.
    const auto at = [&](int x, int y) {
        plat::DropPoint p = over(kTree);
        p.x += x % 7;   // another point of the window: a move
        p.y += y % 7;
        p.inX = x;
        p.inY = y;
        return p;
    };
    const struct {
        const char* where;
        int x, y;
        int top, left;              // scrolled to before
        int topAfter, leftAfter;    // after each of two steps
        int topAfter2, leftAfter2;
    } cases[] = {
        {"near the top", 40, 3, 5, 8, 4, 8, 3, 8},
        {"near the bottom", 40, 150, 18, 8, 19, 8, 20, 8},
        {"near the left edge", 3, 40, 5, 20, 5, 4, 5, 0},
        {"near the right edge", 190, 40, 5, 20, 5, 36, 5, 40},
    };
    for (const auto& c : cases) {
        scrollTreeTo(c.top, 20, c.left, 40);
        ASSERT_TRUE(in.dragDataOver(files.data, at(c.x, c.y))) << c.where;
        ASSERT_TRUE(driver.fireTimer(kDropStepTimer)) << c.where;
        EXPECT_EQ(tree->treeScroll().top, c.topAfter) << c.where;
        EXPECT_EQ(tree->treeScroll().left, c.leftAfter) << c.where;
        // The mouse has not moved since the first step, so the timer must still be running for
        // this one to fire.
        ASSERT_TRUE(driver.fireTimer(kDropStepTimer)) << c.where << ": the mouse still there";
        EXPECT_EQ(tree->treeScroll().top, c.topAfter2) << c.where;
        EXPECT_EQ(tree->treeScroll().left, c.leftAfter2) << c.where;
        ASSERT_TRUE(in.dragDataLeave());
    }
    // At the end it goes no further; away from the edges nothing waits.
    scrollTreeTo(0, 20, 0, 40);
    ASSERT_TRUE(in.dragDataOver(files.data, at(3, 3)));
    EXPECT_FALSE(desktop->window->hasTimer(kDropStepTimer)) << "at the top and the left end";
    ASSERT_TRUE(in.dragDataOver(files.data, at(40, 40)));
    EXPECT_FALSE(desktop->window->hasTimer(kDropStepTimer)) << "in the middle";
    // Both limits are 0, so nothing can scroll, although the position of 5 lines alone would
    // suggest room above.
    scrollTreeTo(5, 0, 0, 0);
    ASSERT_TRUE(in.dragDataOver(files.data, at(3, 3)));
    EXPECT_FALSE(desktop->window->hasTimer(kDropStepTimer)) << "a tree that cannot scroll";
    ASSERT_TRUE(in.dragDataLeave());
}

// Folders of the library's desktop: Alpha (holding Inner) and Beta may be
// linked elsewhere; Fixed comes from the cache, Plain may not be linked.
class FolderLinks : public DesktopDrops {
protected:
    // A folder needs both bits to be dragged. Fixed carries only 0x4 and Plain only 0x1, so each
    // of them lacks one and shows that neither bit is enough.
    static constexpr DWORD kLinkable = 0x1 | 0x4;
    void prepareLibrary() override
    {
        writeFolders("Pumps", "{VYXROOT}",
                     {{"Alpha", 2, "L_ALPHA", kLinkable}, {"Beta", 2, "L_BETA", kLinkable}, {"Fixed", 2, "", 0x4},
                      {"Plain", 2, "", 0x1}});
        // The id in Alpha's own entry is the key under which its children are stored. Beta gets a
        // child too, so that a link put at the end can be told from one put at the front.
        writeFolders("Pumps", "L_ALPHA", {{"Inner", 2, "", kLinkable}});
        writeFolders("Pumps", "L_BETA", {{"Sub"}});
        DmObj* object = listObject(vyxDmObjTypeClientCfg, "Default Template");
        reinterpret_cast<ClientCfg*>(object)->dwFlags3 = 1u << 2;   // desktop folders from the cache
        storeObject(object, "Pumps");
    }
    plat::TreeItem child(plat::TreeItem item, const std::string& name)
    {
        // Looks at direct children only and returns the first with this text, or 0. That keeps the
        // folder Alpha under the library apart from the link Alpha under Beta.
        plat::Control* tree = desktop->control(kTree);
        for (plat::TreeItem c : tree->treeChildren(item))
            if (tree->treeItemText(c) == name)
                return c;
        return 0;
    }
    // Returns the names along the selected folder's link from the library's root down to the
    // folder, which tells a folder from a link to it with the same name.
    std::vector<std::string> selectedLink()
    {
        plat::Variant v;
        EXPECT_EQ(desktop->desktop->GetSelectedFolderLink(&v), S_OK);
        DmObj* object = listObject(vyxDmObjTypeFolderLink, "");
        EXPECT_EQ(vyxdmobj_ObjectCreateFromVariant(object, &v), S_OK);
        const auto* link = reinterpret_cast<const FolderLink*>(object);
        std::vector<std::string> names;
        for (LONG i = 0; i < link->lNodeCount; ++i)
            names.push_back(link->aNodes[i].achName);
        vyxdmobj_ObjectAllocFree(&object);
        return names;
    }
};

TEST_F(FolderLinks, AFolderDroppedOnAnotherFolderIsLinkedThereOnceAndNeverBelowItself)
{
    plat::Control* tree = desktop->control(kTree);
    plat::UserInput in(*desktop->window);
    const plat::TreeItem pumps = desktop->libraryNode("Pumps");
    const plat::TreeItem alpha = child(pumps, "Alpha");
    const plat::TreeItem beta = child(pumps, "Beta");
    ASSERT_NE(alpha, 0u) << ::testing::PrintToString(tree->treeChildren(pumps));
    ASSERT_NE(beta, 0u);
    // Inner is looked up after its parent is opened, because a folder's children need not be in
    // the tree before that.
    ASSERT_TRUE(in.expandTreeItem(kTree, alpha));
    ASSERT_TRUE(in.expandTreeItem(kTree, beta));
    const plat::TreeItem inner = child(alpha, "Inner");
    ASSERT_NE(inner, 0u);

    // Only a linkable desktop folder of the library moves.
    for (const char* name : {"Fixed", "Plain"})
        EXPECT_FALSE(in.beginTreeDrag(kTree, child(pumps, name))) << name;
    EXPECT_FALSE(in.beginTreeDrag(kTree, pumps)) << "a library";

    ASSERT_TRUE(in.beginTreeDrag(kTree, alpha)) << in.error();
    // One drag visits all the targets in turn. The accepting one comes first, so the refusals
    // after it also show that its mark is taken away.
    const struct {
        const char* what;
        plat::TreeItem over;
        bool taken;
    } targets[] = {
        {"another folder", beta, true},
        {"itself", alpha, false},
        {"a folder below it", inner, false},
        {"its library", pumps, false},
        {"another library", desktop->libraryNode("Valves"), false},
        {"the root", tree->treeRoot(), false},
    };
    for (const auto& t : targets) {
        ASSERT_TRUE(in.dragTreeItemOver(kTree, t.over, 40, 40)) << t.what;
        EXPECT_EQ(tree->treeDropTarget(), t.taken ? t.over : 0u) << t.what;
    }
    // Released over a folder that refuses it: nothing changes.
    ASSERT_TRUE(in.dropTreeItem(kTree, inner));
    EXPECT_EQ(tree->treeChildren(inner).size(), 0u);

    // Released over Beta: a link to Alpha as Beta's last child, shown
    // opened and selected, with Alpha's picture; its folder link runs
    // through Beta.
    ASSERT_TRUE(in.beginTreeDrag(kTree, alpha));
    ASSERT_TRUE(in.dragTreeItemOver(kTree, beta, 40, 40));
    ASSERT_TRUE(in.dropTreeItem(kTree, beta));
    plat::pumpMessages();
    const plat::TreeItem link = child(beta, "Alpha");
    ASSERT_NE(link, 0u);
    EXPECT_EQ(tree->treeChildren(beta).back(), link);
    EXPECT_TRUE(tree->treeItemExpanded(beta));
    EXPECT_EQ(tree->treeSelection(), link);
    // The link is selected and shows the picture after the plain one, while Alpha itself is not
    // selected: picture n there means n + 1 here.
    EXPECT_EQ(tree->treeItemImage(alpha), tree->treeItemImage(link) - 1) << "the same folder picture, selected";
    EXPECT_EQ(tree->treeDropTarget(), 0u);
    EXPECT_EQ(tree->treeDragItem(), 0u);
    const std::vector<std::string> path = selectedLink();
    ASSERT_EQ(path.size(), 3u) << "the library's root, Beta, the link";
    EXPECT_EQ(std::vector<std::string>(path.begin() + 1, path.end()), (std::vector<std::string>{"Beta", "Alpha"}));

    // Beta holds the link now: not twice. Beta cannot go below its link.
    ASSERT_TRUE(in.beginTreeDrag(kTree, alpha));
    ASSERT_TRUE(in.dragTreeItemOver(kTree, beta, 40, 40));
    EXPECT_EQ(tree->treeDropTarget(), 0u) << "a second link in the same folder";
    ASSERT_TRUE(in.cancelTreeDrag(kTree));
    ASSERT_TRUE(in.beginTreeDrag(kTree, beta));
    // Dropping Beta here would put it inside itself by way of its own child. Alpha's node under
    // the library lies outside Beta, so the same drag is accepted there.
    ASSERT_TRUE(in.dragTreeItemOver(kTree, link, 40, 40));
    EXPECT_EQ(tree->treeDropTarget(), 0u) << "the link lies below Beta";
    ASSERT_TRUE(in.dragTreeItemOver(kTree, alpha, 40, 40));
    EXPECT_EQ(tree->treeDropTarget(), alpha);
    ASSERT_TRUE(in.cancelTreeDrag(kTree));
    // Inner is still the one child, so showing a target during the drag has added nothing.
    EXPECT_EQ(tree->treeChildren(alpha).size(), 1u) << "cancelled: nothing linked";
}

// While a folder is dragged the tree's own timer scrolls and opens it.
TEST_F(FolderLinks, TheTreeTimerScrollsAndOpensTheTreeUnderADraggedFolder)
{
    plat::Control* tree = desktop->control(kTree);
    plat::UserInput in(*desktop->window);
    plat::DialogDriver driver(*desktop->window);
    const plat::TreeItem pumps = desktop->libraryNode("Pumps");
    const plat::TreeItem alpha = child(pumps, "Alpha");
    const plat::TreeItem beta = child(pumps, "Beta");
    tree->setTreeItemHasChildren(beta, true);
    ASSERT_FALSE(tree->treeItemExpanded(beta));
    ASSERT_TRUE(in.beginTreeDrag(kTree, alpha));

    scrollTreeTo(3, 10, 0, 0);
    // y = 2 lies within a line's height of the top, and there are 3 lines above to scroll to. The
    // next tick therefore scrolls from 3 to 2, though the mouse is also over a folder that could
    // open.
    ASSERT_TRUE(in.dragTreeItemOver(kTree, beta, 40, 2));
    ASSERT_TRUE(driver.fireTimer(kTreeTimer));
    EXPECT_EQ(tree->treeScroll().top, 2);
    EXPECT_TRUE(desktop->window->hasTimer(kTreeTimer)) << "the next step waits";
    EXPECT_FALSE(tree->treeItemExpanded(beta)) << "scrolling comes first";

    // Away from the edge there is nothing to scroll, so the next tick goes to opening the folder.
    ASSERT_TRUE(in.dragTreeItemOver(kTree, beta, 40, 40));
    ASSERT_TRUE(driver.fireTimer(kTreeTimer));
    EXPECT_TRUE(tree->treeItemExpanded(beta)) << "held over a collapsed folder, it opens";
    EXPECT_EQ(tree->treeDropTarget(), beta);
    // Released over no node, the drag ends without making a link, and its timer has to end with
    // it.
    ASSERT_TRUE(in.dropTreeItem(kTree, 0));
    EXPECT_FALSE(desktop->window->hasTimer(kTreeTimer)) << "the drag is over";
}

} // namespace
