// viewer/view/tests/items/items_test.cpp — objects on a page: their stored
// form, their place, the note server's items inserted, drawn, hit, opened
// and cleared in a page view, pictures pasted from and copied to Qt's
// clipboard, and a container that embeds a viewer document, stores it in
// its compound file and draws it again after loading.

#include "viewer/view/itemclipboard.h"
#include "viewer/view/viewinput.h"
#include "viewer/view/viewitems.h"
#include "viewer/view/viewscroll.h"
#include "viewer/view/viewtools.h"
#include "viewer/view/tests/viewtest.h"

#include "viewer/document/dochost.h"
#include "viewer/document/pageobj.h"
#include "viewer/document/srvritem.h"
#include "viewer/document/viewfileobject.h"

#include "platform/com.h"
#include "platform/gdiimage.h"
#include "platform/gui/qtview.h"
#include "platform/headless.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/viewservices.h"
#include "tests/support/screen_check.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

namespace {

using namespace viewer;
using plat::gdi::RECT;
namespace fs = std::filesystem;

constexpr plat::CLSID kUnknownClass = plat::guidLiteral("{11111111-2222-3333-4444-555555555555}");

plat::Image checkerImage(int w, int h)
{
    plat::Image image;
    image.width = w, image.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.pixels.push_back(((x / 4 + y / 4) % 2) ? 0xFFCC2040u : 0xFF2040CCu);
    return image;
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

TEST(ItemStore, ItemsRoundTripWithTheirPlaceAndEveryShortStreamFailsToLoad)
{
    PageItems items;
    items.push_back(std::make_unique<CViewerCntrItem>());
    ASSERT_TRUE(items.back()->CreateFromImage(checkerImage(6, 5)));
    items.back()->position = {-7, 20, 300, 2147483647};
    items.back()->extent = {159, 132};
    items.push_back(std::make_unique<CViewerCntrItem>());   // blank: neither counted nor written
    // An item whose server is not there keeps its data as stored.
    std::vector<std::uint8_t> foreign{0x10, 0x01, 0x00, 0x00, 0x00};
    const std::vector<std::uint8_t> first = writePageItems(items);

    EXPECT_EQ(le32(first, 0), 1u);
    EXPECT_EQ(first[4], 0xFF);
    EXPECT_EQ(first[5], 0xFF);
    EXPECT_EQ(std::string(first.begin() + 10, first.begin() + 10 + 15), kCntrItemClassName);
    const std::size_t place = first.size() - kItemPlaceSize;
    EXPECT_EQ(std::int32_t(le32(first, place)), -7);
    EXPECT_EQ(le32(first, place + 12), 2147483647u);
    EXPECT_EQ(le32(first, place + 16), 159u);
    EXPECT_EQ(le32(first, place + 20), 132u);

    PageItems read;
    ASSERT_TRUE(readPageItems(first.data(), first.size(), nullptr, read));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->position.right, 300);
    EXPECT_EQ(read[0]->extent, (ItemSize{159, 132}));
    EXPECT_EQ(writePageItems(read), first);

    // A second item of another class: its data is carried through, and the
    // later item uses the class tag of the first.
    std::vector<std::uint8_t> two = first;
    two[0] = 2;
    two.push_back(0x01), two.push_back(0x80);
    const std::uint8_t id[16] = {0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
    two.insert(two.end(), id, id + 16);
    for (std::uint32_t v : {1u, std::uint32_t(foreign.size())})
        for (int i = 0; i < 4; ++i)
            two.push_back(std::uint8_t(v >> (8 * i)));
    two.insert(two.end(), foreign.begin(), foreign.end());
    two.insert(two.end(), kItemPlaceSize, 0x05);
    ASSERT_TRUE(readPageItems(two.data(), two.size(), nullptr, read));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1]->ClassId(), kUnknownClass);
    EXPECT_EQ(read[1]->Object(), nullptr);
    EXPECT_EQ(writePageItems(read), two);

    for (std::size_t cut = 0; cut < two.size(); ++cut)
        EXPECT_FALSE(readPageItems(two.data(), cut, nullptr, read)) << cut;
    EXPECT_TRUE(read.empty());
    // A count beyond what the bytes can hold, a length past the end.
    std::vector<std::uint8_t> bad = two;
    bad[0] = 0xFF, bad[3] = 0x7F;
    EXPECT_FALSE(readPageItems(bad.data(), bad.size(), nullptr, read));
    bad = first;
    bad[4 + 6 + 15 + 16 + 4 + 3] = 0x7F;   // the data length's high byte
    EXPECT_FALSE(readPageItems(bad.data(), bad.size(), nullptr, read));
}

TEST(ItemStore, TheServerItemHasItsExtentAndKeepsItThroughItsBytes)
{
    CViewerSrvrItem item(nullptr);
    ItemSize size;
    ASSERT_TRUE(item.OnGetExtent(kAspectContent, size));
    EXPECT_EQ(size, (ItemSize{3000, 3000}));
    EXPECT_FALSE(item.OnGetExtent(kAspectIcon, size));
    plat::gdi::Window surface(10, 10, plat::gdi::DeviceKind::trueColour);
    EXPECT_FALSE(item.OnDraw(surface.dc(), size));

    CViewerSrvrItem other(nullptr);
    other.extent = {1234, -5};
    const std::vector<std::uint8_t> bytes = other.Serialize();
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xD2, 0x04, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF}));
    EXPECT_FALSE(item.Deserialize(bytes.data(), 7));
    EXPECT_EQ(item.extent.cx, 3000);
    ASSERT_TRUE(item.Deserialize(bytes.data(), bytes.size()));
    EXPECT_EQ(item.extent, (ItemSize{1234, -5}));

}

class PageItemsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start";
        viewtest::startEngines();
    }
    static void TearDownTestSuite()
    {
        documentApp().ShutDownEngines();
        plat::setWindowView(nullptr);
    }
    void SetUp() override
    {
        folder_ = qantest::freshFolder();
        documentHost().profile = (folder_ / "lumoview.ini").string();
        plat::profileWriteString("View Options", "Initial Fit", "NONE", documentHost().profile.c_str());
        viewHost().messageBox = [this](const std::string& text, plat::UINT) {
            messages.push_back(text);
            return 1;
        };
        ASSERT_EQ(plat::registerModuleClasses({"QanViewerTestNote"}), 1);
        ASSERT_EQ(plat::clsidFromProgId("Varnholme.Note.1", &itemHost().noteClassId), plat::S_OK);
        useQtClipboardForItems();
        page_ = (folder_ / "colour.bmp").string();
        fs::copy_file(QAN_COLOUR_PAGE, page_);
    }
    void TearDown() override
    {
        itemHost() = {};
        viewHost() = {};
        documentHost().profile = "lumoview.ini";
        plat::CoFreeUnusedLibraries();
        EXPECT_TRUE(CViewFileObject::Registry().empty());
    }

    // A document of the colour page in a view of w x h at 100 %.
    struct Pane {
        CViewDoc doc;
        std::shared_ptr<CViewView> view;
        Pane(const std::string& path, int w, int h)
        {
            view = std::make_shared<CViewView>(&doc);
            EXPECT_TRUE(view->create());
            view->move({0, 0, w, h});
            doc.AddView(view);
            EXPECT_TRUE(doc.AddFileToDocument(path.c_str(), nullptr));
            view->OnInitialUpdate();
        }
        ~Pane() { view->ClosePage(); }
        CPageObj& page() { return *doc.GetPage(1); }
    };

    fs::path folder_;
    std::string page_;
    std::vector<std::string> messages;
};

TEST_F(PageItemsTest, ANoteLandsAtTheTopLeftTakesItsServersSizeAndIsDrawnHitOpenedAndCleared)
{
    Pane pane(page_, 300, 200);
    CViewView& view = *pane.view;
    ASSERT_NE(view.pageHandle, 0u);
    // Without a marked rectangle: 200 by 200 page units from the top-left,
    // 100 by 100 pixels.
    CViewerCntrItem placed(&pane.page());
    EXPECT_EQ(placed.position.left, 0);
    EXPECT_EQ(placed.position.right, 200);
    EXPECT_EQ(placed.position.bottom, 200);
    EXPECT_EQ(placed.extent, (ItemSize{2646, 2646}));

    ASSERT_TRUE(InsertNote(view));
    ASSERT_EQ(pane.page().Items().size(), 1u);
    CViewerCntrItem* note = pane.page().Items()[0].get();
    EXPECT_TRUE(IsSelected(view, note));
    EXPECT_EQ(note->extent, (ItemSize{5000, 3000}));   // the server's
    RECT r{};
    note->OnGetItemPosition(r);
    EXPECT_EQ(r.right - r.left, himetricToPixels(5000));
    const plat::Image shown = view.Picture();
    EXPECT_EQ(shown.pixel(r.left + 10, r.top + 10) & 0xFFFFFFu, 0xFFFF80u);   // the note's yellow

    EXPECT_EQ(ItemAtPoint(view, r.left + 5, r.top + 5), note);
    EXPECT_EQ(ItemAtPoint(view, r.right + 5, r.top + 5), nullptr);
    const TrackerLook look = SetupTracker(view, *note);
    EXPECT_FALSE(look.hatched);
    EXPECT_FALSE(look.dotted);

    // Opening with Ctrl held opens the item in its own window.
    itemHost().ctrlDown = [] { return true; };
    OpenItem(view);
    EXPECT_TRUE(note->IsOpen());
    EXPECT_TRUE(SetupTracker(view, *note).hatched);

    runItemCommand(view, kCmdClearItem);
    EXPECT_TRUE(pane.page().Items().empty());
    EXPECT_EQ(view.selectedItem, nullptr);
    EXPECT_NE(view.Picture().pixel(r.left + 10, r.top + 10) & 0xFFFFFFu, 0xFFFF80u);

    // A class that is not registered leaves no item and says so.
    EXPECT_FALSE(InsertItem(view, kUnknownClass, true));
    EXPECT_TRUE(pane.page().Items().empty());
    ASSERT_EQ(messages.size(), 1u);
}

// Opened without Ctrl, a note runs in place in the view and the main
// window's bars go; selecting nothing ends it, marks the page changed when
// the note changed, and brings back only the bars whose switch is on. The
// viewer running in place itself opens the note in its own way instead.
TEST_F(PageItemsTest, ANoteRunsInPlaceWithoutTheMainBarsAndGivesBackOnlyTheSwitchedOnOnes)
{
    std::map<int, bool> visible{{59392, true}, {32766, true}};
    const std::map<int, bool> switches{{59392, false}, {32766, true}};
    std::vector<plat::CursorHandle> cursors;
    itemFrameBars().visible = [&](int id) { return visible[id]; };
    itemFrameBars().shownSwitch = [&](int id) { return switches.at(id); };
    itemFrameBars().show = [&](int id, bool show) {
        visible[id] = show;
        cursors.push_back(plat::currentCursor());
    };
    Pane pane(page_, 300, 200);
    CViewView& view = *pane.view;
    ASSERT_TRUE(InsertNote(view));
    CViewerCntrItem* note = pane.page().Items()[0].get();
    EXPECT_EQ(note->GetItemState(), kItemLoadedState);
    pane.page().SetModifiedFlag(false);

    OpenItem(view);
    EXPECT_EQ(note->GetItemState(), kItemActiveUIState);
    EXPECT_EQ(note->InPlaceView(), &view);
    EXPECT_EQ(note->View(), &view);
    EXPECT_FALSE(visible[59392]);
    EXPECT_FALSE(visible[32766]);
    EXPECT_FALSE(note->OnShowControlBars(false));   // nothing left to hide
    EXPECT_EQ(plat::currentCursor(), plat::kArrowCursor);

    note->OnChange(kItemChanged);
    SetSelection(view, nullptr);
    EXPECT_EQ(note->GetItemState(), kItemLoadedState);
    EXPECT_EQ(note->InPlaceView(), nullptr);
    EXPECT_FALSE(note->activationFlag);
    EXPECT_FALSE(visible[59392]);
    EXPECT_TRUE(visible[32766]);
    EXPECT_TRUE(pane.page().IsModified());
    ASSERT_EQ(cursors.size(), 3u);
    EXPECT_EQ(cursors[2], plat::kWaitCursor);   // closed with the wait cursor
    EXPECT_EQ(plat::currentCursor(), plat::kArrowCursor);

    // Inside another container the viewer's own items do not run in place.
    documentHost().inPlace = true;
    EXPECT_FALSE(note->CanActivate());
    SetSelection(view, note);
    OpenItem(view);
    documentHost().inPlace = false;
    EXPECT_EQ(note->GetItemState(), kItemLoadedState);
    EXPECT_FALSE(note->ActivateInPlace(nullptr));
    note->SetDrawAspect(kAspectIcon);
    EXPECT_FALSE(note->CanActivate());
    itemFrameBars() = {};
}

// A right click closes the item running in place; on an item it selects it
// and shows the item's menu, whose choice runs on it; off the items the page
// view's menu shows.
TEST_F(PageItemsTest, ARightClickOnAnItemShowsTheItemsMenuAndElsewhereTheViewsMenu)
{
    plat::HeadlessUi ui;
    Pane pane(page_, 300, 200);
    CViewView& view = *pane.view;
    ASSERT_TRUE(InsertNote(view));
    CViewerCntrItem* note = pane.page().Items()[0].get();
    RECT r{};
    note->OnGetItemPosition(r);
    OpenItem(view);
    ASSERT_EQ(note->GetItemState(), kItemActiveUIState);
    const auto rightClick = [&](std::int32_t x, std::int32_t y) {
        viewInputMessage(view, kMsgRButtonDown, 0, static_cast<std::intptr_t>(y) << 16 | x);
    };
    ui.answerMenuOnce([&](const plat::Menu& shown) -> plat::UINT {
        EXPECT_EQ(note->GetItemState(), kItemLoadedState) << "the item still runs in place";
        EXPECT_TRUE(IsSelected(view, note));
        for (const std::uint32_t id : {kCmdOpenItem, kCmdItemProperties, kCmdCopy, kCmdClearItem})
            EXPECT_TRUE(shown.isEnabled(id)) << id;
        EXPECT_EQ(shown.find(kCmdRotate90), nullptr);
        return kCmdClearItem;
    });
    rightClick(r.left + 5, r.top + 5);
    EXPECT_TRUE(pane.page().Items().empty());
    EXPECT_EQ(view.selectedItem, nullptr);

    ui.answerMenuOnce([&](const plat::Menu& shown) -> plat::UINT {
        EXPECT_NE(shown.find(kCmdRotate90), nullptr);
        EXPECT_EQ(shown.find(kCmdOpenItem), nullptr);
        return 0;
    });
    rightClick(r.left + 5, r.top + 5);
    ASSERT_EQ(ui.menus().size(), 2u);
    EXPECT_EQ(ui.menus()[0].owner, view.handle());
    EXPECT_TRUE(ui.failures().empty());
}

// Over the selection's tracker the cursor is the one of the handle under
// the pointer; elsewhere, with another tool, in select mode or with the
// annotations hidden the tracker leaves it alone.
TEST_F(PageItemsTest, TheSelectionsTrackerSetsTheCursorOfTheHandleUnderThePointer)
{
    Pane pane(page_, 300, 200);
    CViewView& view = *pane.view;
    ASSERT_TRUE(InsertNote(view));
    CViewerCntrItem* note = pane.page().Items()[0].get();
    view.active = true;
    RECT r{};
    note->OnGetItemPosition(r);
    const std::int32_t midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2;
    struct Case {
        std::int32_t x, y;
        TrackerHit hit;
        plat::CursorHandle cursor;
    };
    const Case cases[] = {
        {r.left, r.top, kHitTopLeft, plat::kSizeNwseCursor},
        {r.right - 1, r.top + 3, kHitTopRight, plat::kSizeNeswCursor},
        {r.right - 2, r.bottom - 2, kHitBottomRight, plat::kSizeNwseCursor},
        {r.left + 1, r.bottom - 1, kHitBottomLeft, plat::kSizeNeswCursor},
        {midX, r.top + 1, kHitTop, plat::kSizeNsCursor},
        {r.right - 1, midY, kHitRight, plat::kSizeWeCursor},
        {midX, r.bottom - 1, kHitBottom, plat::kSizeNsCursor},
        {r.left, midY, kHitLeft, plat::kSizeWeCursor},
        {midX, midY, kHitMiddle, plat::kSizeAllCursor},
        {r.left + kTrackerHandleSize, r.top + 1, kHitMiddle, plat::kSizeAllCursor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        plat::setCursor(plat::kArrowCursor);
        EXPECT_EQ(TrackerHitTest(SetupTracker(view, *note), c.x, c.y), c.hit);
        EXPECT_TRUE(OnItemSetCursor(view, c.x, c.y));
        EXPECT_EQ(plat::currentCursor(), c.cursor);
    }
    // An inactive view's tracker has no handles.
    view.active = false;
    EXPECT_EQ(TrackerHitTest(SetupTracker(view, *note), r.left, r.top), kHitMiddle);
    view.active = true;
    EXPECT_EQ(TrackerHitTest(SetupTracker(view, *note), r.right, r.bottom), kHitNothing);

    plat::setCursor(plat::kArrowCursor);
    viewTools(view).current = kToolErase;
    EXPECT_FALSE(OnItemSetCursor(view, midX, midY));
    viewTools(view).current = kToolSelect;
    viewTools(view).selectMode = true;
    EXPECT_FALSE(OnItemSetCursor(view, midX, midY));
    viewTools(view).selectMode = false;
    viewHost().annotationsHidden = true;
    EXPECT_FALSE(OnItemSetCursor(view, midX, midY));
    viewHost().annotationsHidden = false;
    EXPECT_EQ(plat::currentCursor(), plat::kArrowCursor);
}

// The view taking the focus becomes its document's last active one and is
// activated, unless the document asks for the activation itself; a note UI
// active in place there takes the focus instead.
TEST_F(PageItemsTest, TheFocusGoesToTheViewOrToTheNoteRunningInPlaceInIt)
{
    Pane pane(page_, 300, 200);
    CViewView& view = *pane.view;
    pane.doc.activateRequest = true;
    OnItemSetFocus(view);
    EXPECT_EQ(pane.doc.lastActiveView, nullptr);
    EXPECT_TRUE(pane.doc.firstActivation);

    pane.doc.activateRequest = false;
    ASSERT_TRUE(InsertNote(view));
    CViewerCntrItem* note = pane.page().Items()[0].get();
    std::vector<CViewerCntrItem*> focused;
    itemHost().focusItemWindow = [&](CViewerCntrItem& item) {
        focused.push_back(&item);
        return true;
    };
    OpenItem(view);
    ASSERT_EQ(note->GetItemState(), kItemActiveUIState);
    OnItemSetFocus(view);
    EXPECT_EQ(pane.doc.lastActiveView, &view);
    EXPECT_EQ(focused, std::vector<CViewerCntrItem*>{note});
    EXPECT_TRUE(pane.doc.firstActivation);

    SetSelection(view, nullptr);
    view.active = false;
    OnItemSetFocus(view);
    EXPECT_EQ(focused.size(), 1u);
    EXPECT_TRUE(view.active);
    EXPECT_FALSE(pane.doc.firstActivation);
}

TEST_F(PageItemsTest, TheInsertListOffersInsertableClassesButNotTheNoteOrTheViewer)
{
    for (const char* key : {"CLSID\\{8D4A51E2-0C7B-4E36-A1F9-6B2E3D7C9A14}\\Insertable",
                            "CLSID\\{7E34F620-26F9-101B-818D-04021C009402}\\Insertable",
                            "CLSID\\{11111111-2222-3333-4444-555555555555}\\Insertable"})
        ASSERT_EQ(plat::regWriteText(plat::HKEY_CLASSES_ROOT, key, "", ""), 0u);
    ASSERT_EQ(plat::regWriteText(plat::HKEY_CLASSES_ROOT, "CLSID\\{11111111-2222-3333-4444-555555555555}", nullptr,
                                 "Drawing"), 0u);
    const std::vector<InsertableClass> classes = insertableClasses("Sticky Note", documentHost().classId);
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_EQ(classes[0].name, "Drawing");
    EXPECT_EQ(classes[0].clsid, kUnknownClass);
}

TEST_F(PageItemsTest, APictureFromQtsClipboardBecomesAnItemAtTheMarkedRectangle)
{
    Pane pane(page_, 300, 200);
    CViewView& view = *pane.view;
    const plat::Image picture = checkerImage(40, 30);
    QImage image(40, 30, QImage::Format_ARGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            image.setPixel(x, y, picture.pixel(x, y));
    QGuiApplication::clipboard()->setImage(image);

    view.markedRect = {50, 60, 130, 120};
    ASSERT_TRUE(runItemCommand(view, kCmdPaste));
    ASSERT_EQ(pane.page().Items().size(), 1u);
    CViewerCntrItem& item = *pane.page().Items()[0];
    EXPECT_TRUE(view.markedRect.right <= view.markedRect.left);   // taken by the item
    EXPECT_EQ(item.position.left, 50);
    EXPECT_EQ(item.position.top, 60);
    // The picture's own size, drawn where it was marked.
    RECT r{};
    item.OnGetItemPosition(r);
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.right - r.left, 40);
    const plat::Image shown = view.Picture();
    for (const auto& [x, y] : {std::pair{0, 0}, {5, 1}, {39, 29}, {20, 17}})
        EXPECT_EQ(shown.pixel(50 + x, 60 + y), picture.pixel(x, y)) << x << "," << y;

    // An empty clipboard pastes nothing.
    QGuiApplication::clipboard()->clear();
    runItemCommand(view, kCmdPaste);
    EXPECT_EQ(pane.page().Items().size(), 1u);
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(PageItemsTest, APageCopiedAsABitmapReadsBackAsThePagesPixels)
{
    Pane pane(page_, 300, 200);
    CViewView& view = *pane.view;
    view.markedRect = {10, 20, 70, 65};
    view.Invalidate(true);
    const plat::Image shown = view.Picture();   // the marked frame as it shows
    ASSERT_TRUE(Copy(view));
    const QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(copied.width(), 60);
    ASSERT_EQ(copied.height(), 45);
    int differing = 0;
    for (int y = 0; y < 45; ++y)
        for (int x = 0; x < 60; ++x)
            differing += (copied.pixel(x, y) | 0xFF000000u) != shown.pixel(10 + x, 20 + y);
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(PageItemsTest, AContainerStoresAnEmbeddedDocumentAndDrawsItsPageAfterLoading)
{
    {
        // A document without a view draws nothing and still answers true.
        CViewDoc empty;
        CViewerSrvrItem embedded(&empty);
        plat::gdi::Window surface(10, 10, plat::gdi::DeviceKind::trueColour);
        surface.dc().fillRect({0, 0, 10, 10}, plat::gdi::WHITE_BRUSH);
        ItemSize size;
        EXPECT_TRUE(embedded.OnDraw(surface.dc(), size));
        EXPECT_EQ(surface.dc().pixel(5, 5), 0xFFFFFFu);
    }
    const std::string store = (folder_ / "container.cfb").string();
    {
        Pane pane(page_, 300, 200);
        ASSERT_TRUE(InsertNote(*pane.view));
        const std::unique_ptr<CViewerSrvrItem> server = pane.doc.OnGetEmbeddedItem();
        server->extent = {4000, 2500};
        IStorage* root = nullptr;
        ASSERT_EQ(plat::createDocfile(store.c_str(), plat::STGM_CREATE | plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE,
                                      &root), plat::S_OK);
        IStorage* object = nullptr;
        ASSERT_EQ(root->CreateStorage(u"Viewer Object", plat::STGM_CREATE | plat::STGM_READWRITE |
                                                            plat::STGM_SHARE_EXCLUSIVE, 0, 0, &object), plat::S_OK);
        ASSERT_TRUE(server->SaveEmbedding(object));
        object->Commit(0);
        object->Release();
        root->Commit(0);
        root->Release();
    }
    std::error_code gone;
    fs::remove(page_, gone);   // the embedding holds the file itself
    IStorage* root = nullptr;
    ASSERT_EQ(plat::openDocfile(store.c_str(), plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE, &root), plat::S_OK);
    IStorage* object = nullptr;
    ASSERT_EQ(root->OpenStorage(u"Viewer Object", nullptr, plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE, nullptr,
                                0, &object), plat::S_OK);
    {
        CViewDoc doc;
        auto view = std::make_shared<CViewView>(&doc);
        ASSERT_TRUE(view->create());
        view->move({0, 0, 300, 200});
        doc.AddView(view);
        const std::unique_ptr<CViewerSrvrItem> server = doc.OnGetEmbeddedItem();
        ASSERT_TRUE(server->LoadEmbedding(object));
        EXPECT_EQ(server->extent, (ItemSize{4000, 2500}));
        ASSERT_EQ(doc.TotalPages(), 1);
        view->OnInitialUpdate();
        ASSERT_NE(view->pageHandle, 0u);
        // The note came back with its page, counted in its "Contents".
        ASSERT_EQ(doc.GetPage(1)->Items().size(), 1u);
        EXPECT_EQ(doc.GetPage(1)->Items()[0]->extent, (ItemSize{5000, 3000}));

        const DrawSize size = doc.GetDrawSize();
        ASSERT_GT(size.cx, 0);
        plat::gdi::Window direct(size.cx, size.cy, plat::gdi::DeviceKind::trueColour);
        ASSERT_TRUE(view->DrawPagePicture(direct.dc(), size.cx, size.cy, true));
        plat::gdi::Metafile* picture = server->Picture();
        ASSERT_NE(picture, nullptr);
        plat::gdi::Window played(size.cx, size.cy, plat::gdi::DeviceKind::trueColour);
        played.dc().fillRect({0, 0, size.cx, size.cy}, plat::gdi::BLACK_BRUSH);
        EXPECT_TRUE(plat::gdi::playMetafile(played.dc(), picture));
        plat::gdi::deleteMetaFile(picture);
        int differing = 0, ink = 0;
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x) {
                differing += played.dc().pixel(x, y) != direct.dc().pixel(x, y);
                ink += direct.dc().pixel(x, y) != 0xFFFFFFu;
            }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(ink, 100);
        view->ClosePage();
    }
    object->Release();
    root->Release();
}

TEST_F(PageItemsTest, APageWithANoteOnScreen)
{
    plat::profileWriteString("View Options", "Initial Fit", "PAGE_WITHIN", documentHost().profile.c_str());
    Pane pane(page_, 320, 220);
    ASSERT_TRUE(InsertNote(*pane.view));
    // The note grows with the zoom: a small one leaves the page in view.
    pane.page().Items()[0]->extent = {250000 / std::int32_t(pane.view->scale), 150000 / std::int32_t(pane.view->scale)};
    pane.view->Invalidate(true);
    pane.view->ActivateView(false);
    pane.view->show();
    pane.view->Picture();
    qantest::checkWindowOnScreen(*pane.view, QString(qantest::screenshotFolder()), "viewer-page-note-item.png");
}

} // namespace
