// The document list view over an owner-data list control: loading with skip
// and update, the three-state sort, relation trees opened by the box, the
// view's format rules, the selection rules and the ids read back; and the
// list as people see it.

#include "client/commands/tests/clcmdtest.h"
#include "client/commands/tests/doclibrary.h"

#include "client/commands/vyxdoclistview.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/tests/resultset_builder.h"
#include "core/util/vyxtime.h"
#include "platform/gui/qtview.h"
#include "platform/module.h"
#include "tests/support/hostdesktop.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"

#include <QBuffer>
#include <QImage>
#include <QTimer>

#include <fstream>
#include <set>

using namespace clcmdtest;

namespace {

using qantest::Row;

// A row of a document: item id, version, the fixed columns, then the view's values.
Row documentRow(const std::string& item, std::initializer_list<std::string> values, const std::string& version = "1",
                const std::string& cls = "Drawing")
{
    // The seven leading cells are the same for each row: documentRow("D1", {"pump"}) gives "D1",
    // "1", "", kLibrary, "Drawing", "", "D1.dwg" and then "pump". The view's values therefore
    // start at index 7, the class is at index 4 and the file name at index 6. A test that needs
    // another file type overwrites cell 6.
    Row row{item, version, "", kLibrary, cls, "", item + ".dwg"};
    row.insert(row.end(), values);
    return row;
}

// ---- Pictures among the library's support files ----------------------------------------------

constexpr std::uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu, kGreen = 0xFF00FF00u;

// The bytes go out with write and an explicit length, because bitmaps and icons contain zero bytes
// that would end a C string. Opening the stream truncates, so a file of the same name left by
// another test is replaced as a whole.
void writeSupportFile(const std::string& name, const std::string& bytes)
{
    const auto support = qantest::dataHome() / "zevozizi" / "support";
    std::filesystem::create_directories(support);
    std::ofstream(support / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A 16 x 16 bitmap of 24 bits: the upper-left pixel in one colour, the rest
// in another.
std::string bitmapBytes(std::uint32_t corner, std::uint32_t rest)
{
    constexpr int kSide = 16;
    std::string bmp = "BM";
    // Appends the low n bytes of v, lowest first, as the BMP format stores its numbers: le(54, 4)
    // adds the bytes 54, 0, 0, 0. For a colour, three bytes come out as blue, green, red.
    const auto le = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            bmp.push_back(static_cast<char>(v >> (8 * i)));
    };
    // File header and the start of the info header. The size is 54 bytes of headers plus 16 * 16 *
    // 3 = 768 bytes of pixels, 822 in all; then the reserved word, the pixel offset 54, the info
    // header's size 40, width, height, one plane and 24 bits. The positive height is what makes
    // the rows run bottom up.
    le(54 + kSide * kSide * 3, 4), le(0, 4), le(54, 4), le(40, 4), le(kSide, 4), le(kSide, 4), le(1, 2), le(24, 2);
    // The six remaining words of the info header stay zero (no compression, no palette). They
    // bring the headers to 54 bytes, 30 + 24, which has to agree with the pixel offset written
    // above.
    for (int i = 0; i < 6; ++i)
        le(0, 4);
    // The upper-left pixel is the first one of the last row written. A row takes 16 * 3 = 48
    // bytes, already a multiple of four, so no padding is written; another side length could need
    // some.
    for (int y = kSide - 1; y >= 0; --y)   // bottom up
        for (int x = 0; x < kSide; ++x)
            le((x == 0 && y == 0 ? corner : rest) & 0xFFFFFFu, 3);
    return bmp;
}

// An icon file of one 16 x 16 picture in one colour, as Qt writes it.
std::string iconBytes(std::uint32_t colour)
{
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(colour);
    QByteArray bytes;
    // The buffer writes into bytes, so it has to be open before save is called. An image format Qt
    // cannot write makes save return false, which shows up here as a failed expectation and not
    // later as a picture that does not load.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, "ICO"));
    return bytes.toStdString();
}

// The desktop hands out the test library, whose configuration is in the
// server cache.
void useTestLibrary(DesktopStandIn& desktop)
{
    auto lib = libraryRecord(true);
    // What the desktop's record holds is freed before the copy, because memcpy overwrites its
    // pointers without releasing anything. After the copy both records hold the same pointer
    // values.
    vyxdmobj_ClientLibFree(&desktop.library);
    std::memcpy(static_cast<void*>(&desktop.library), lib.get(), sizeof *lib);
}

// The colour of a pixel of a list's image; 0 for none.
std::uint32_t pixelOf(plat::ImageListHandle list, int image, int x, int y)
{
    const std::optional<plat::Image> picture = plat::imageListImage(list, image);
    // Zero has two meanings here: no such image, or a fully transparent black pixel. Tests that
    // expect a transparent corner therefore check first that the row has an image index of 0 or
    // more.
    return picture ? picture->pixel(x, y) : 0;
}

// A window holding a document list with the view's columns.
class ListWindow {
public:
    // Builds the state by hand. The column names go both into the view configuration, which says
    // what the view asks for, and into the display columns, which say what the list shows. The
    // view is called "Engineering" until a test renames it with nameView.
    explicit ListWindow(std::vector<std::string> columns, DWORD viewFlags = 0, DWORD options = 0)
        : columns_(std::move(columns))
    {
        window_.setTitle("Documents");
        list_ = window_.addControl({70, plat::ControlKind::kListView, {}, plat::style::kOwnerData});
        EXPECT_TRUE(window_.create());
        // The state is a plain member without an initializer, so its bytes are undefined until
        // they are cleared here. This has to come before the view configuration inside it is
        // initialized, or that would be wiped again.
        std::memset(static_cast<void*>(&state), 0, sizeof state);
        auto* view = reinterpret_cast<ViewCfg*>(state.viewCfg);
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(view), vyxLibTypeHoldfastMgr, vyxDmObjTypeViewCfg, nullptr);
        vyxutil_utlSafeStrcpy(view->hdr.achName, sizeof view->hdr.achName, "Engineering");
        view->dwFlags = viewFlags;
        // Both counts come from the same vector and have to agree: entry i of the view's texts and
        // display column i describe the same column.
        view->lTextCount = static_cast<LONG>(columns_.size());
        state.display.dwCount = static_cast<DWORD>(columns_.size());
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            vyxutil_utlSafeStrcpy(view->achTexts[i], 65, columns_[i].c_str());
            vyxutil_utlSafeStrcpy(state.display.columns[i].achDisplayName, 65, columns_[i].c_str());
        }
        state.dwOptions = options;
        // The option bits were stored in the state just before and are passed again as three
        // separate switches: state images, relation images and a flat list. A test chooses them
        // through the constructor's options argument alone.
        EXPECT_EQ(vyxdoclistview_Initialize(&state, "Engineering", list_->handle(), 1,
                                            (options & kDocListStateImages) != 0,
                                            (options & kDocListRelationImages) != 0, (options & kDocListFlat) != 0),
                  S_OK);
        vyxdoclistview_InsertDocListColumns(&state);
    }
    ~ListWindow()
    {
        // The state is freed while the control still exists, since Initialize was given the
        // control's handle. The window goes afterwards.
        vyxdoclistview_Free(&state);
        window_.destroy();
    }

    // Loads rows as a result set of the view's columns.
    void load(const std::vector<Row>& rows, BOOL skip = 0, BOOL update = 0, const std::vector<DWORD>& settings = {},
              BOOL matchVersion = 0)
    {
        // Rows must carry the seven leading cells and then one value per name in columns_. A
        // further load adds to what is shown, unless skip or update says otherwise; nothing is
        // cleared in between.
        qantest::ResultSet set;
        qantest::buildResults(set.get(), vyxLibTypeHoldfastMgr, columns_, rows);
        // Settings may be shorter than the rows: the rows beyond them keep the value the result
        // set was built with. A setting of 0x1 marks the row as checked out.
        for (std::size_t r = 0; r < settings.size() && r < rows.size(); ++r)
            set->pRowValues.get()[r] = settings[r];
        // A failed ASSERT leaves just this helper, not the test that called it, so the caller goes
        // on and its own expectations on the columns fail as well.
        ASSERT_EQ(vyxdoclistview_LoadDocList(&state, set.get(), skip, update, 1, matchVersion, nullptr, {}), S_OK);
    }
    // The text of one column, row by row, as the list shows it.
    std::vector<std::string> column(int c = 0)
    {
        // Reads through the same function that supplies the cells' text, by row position and not
        // by load order. After a sort the result is in sorted order, and rows of opened relations
        // are included where they stand. Text beyond 255 characters does not fit the buffer.
        std::vector<std::string> out;
        for (int row = 0; row < list_->itemCount(); ++row) {
            char text[256] = {};
            vyxdoclistview_GetDispInfo(text, sizeof text, row, c, &state);
            out.emplace_back(text);
        }
        return out;
    }
    void addRule(DWORD action, DWORD condition, const char* property, const char* value, DWORD colour = 0,
                 const char* imageFile = "")
    {
        ViewColumn rule{};
        // The action sits in the low four bits and the condition above them: addRule(3, 8, ...)
        // gives 0x83. The tests here use action 0 for a colour, 1 for an image, 2 for bold and 3
        // for italic. Rules are added in call order, and that order matters: the first colour that
        // applies is kept.
        rule.dwFlags = action | (condition << 4);
        vyxutil_utlSafeStrcpy(rule.achName, sizeof rule.achName, property);
        vyxutil_utlSafeStrcpy(rule.achText, sizeof rule.achText, value);
        vyxutil_utlSafeStrcpy(rule.achText2, sizeof rule.achText2, imageFile);
        rule.lValue = static_cast<LONG>(colour);
        vyxutil_utlVyxListAdd(&reinterpret_cast<ViewCfg*>(state.viewCfg)->columns, &rule, sizeof rule);
    }

    // The image of a row as drawn, and the list it is drawn from.
    int image(int row)
    {
        // The format starts zeroed and is filled by the drawing code itself, so a test sees the
        // index that a real drawing would use. An index of -1 means that the row has no picture.
        DocListRowFormat format{};
        EXPECT_EQ(vyxdoclistview_CustomDraw(&format, row, &state), S_OK) << row;
        return format.image;
    }
    DocListRowFormat format(int row)
    {
        // Gives the whole format, for tests that also need the image list, the level, the indent
        // or the connector lines. A failed draw is reported with the row number and the partly
        // filled format is still returned.
        DocListRowFormat format{};
        EXPECT_EQ(vyxdoclistview_CustomDraw(&format, row, &state), S_OK) << row;
        return format;
    }

    // Public because the tests hand it straight to the view's functions and read its sort, display
    // and image cache. It stays bound to the list of this window, so it must not be used after the
    // ListWindow is gone.
    DocListViewState state;
    plat::Control* list() const { return list_; }
    plat::Window& window() { return window_; }

private:
    // Kept for load, which builds each result set with these names. Changing the display columns
    // of the state later does not change them.
    std::vector<std::string> columns_;
    plat::Window window_;
    plat::Control* list_ = nullptr;
};

} // namespace

TEST(DocListView, AColumnClickCyclesAscendingDescendingAndBackToTheLoadOrder)
{
    qantest::UiScript ui;
    ListWindow w({"Title", "Changed"});
    w.load({documentRow("D1", {"pump", "2004-01-02"}), documentRow("D2", {"Valve", "2003-05-06"}),
            documentRow("D3", {"axle", "2005-07-08"})});
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"pump", "Valve", "axle"}));
    // The same column is clicked three times: direction 1 is ascending, the next click turns it to
    // descending, and the third sets it to 0, which brings back the load order. Lower-case "pump"
    // stands before "Valve" although a byte comparison would put the capital first.
    vyxdoclistview_UserSortHandleColumnClick(&w.state, 0, {});
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"axle", "pump", "Valve"})) << "ascending, ignoring case";
    vyxdoclistview_UserSortHandleColumnClick(&w.state, 0, {});
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"Valve", "pump", "axle"})) << "descending";
    vyxdoclistview_UserSortHandleColumnClick(&w.state, 0, {});
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"pump", "Valve", "axle"})) << "unsorted: the load order again";
    EXPECT_EQ(w.state.userSort.lDirection, 0);

    // One click leaves column 0 ascending. If the direction simply advanced with each click, the
    // click on column 1 would give descending; it has to start afresh at 1.
    vyxdoclistview_UserSortHandleColumnClick(&w.state, 0, {});
    vyxdoclistview_UserSortHandleColumnClick(&w.state, 1, {});
    EXPECT_EQ(w.state.userSort.lColumn, 1);
    EXPECT_EQ(w.state.userSort.lDirection, 1) << "another column starts ascending";
    // Ascending by the dates of column 1, read through the titles of column 0: 2003-05-06,
    // 2004-01-02, 2005-07-08.
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"Valve", "pump", "axle"}));
    // Rows loaded later take their place in the sort.
    w.load({documentRow("D4", {"bolt", "2004-06-01"})});
    // The new row's date, 2004-06-01, lies between 2004-01-02 and 2005-07-08, so "bolt" lands
    // third. Appended without regard to the sort, it would stand last.
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"Valve", "pump", "bolt", "axle"}));
}

TEST(DocListView, SkipShowsEachDocumentOnceAndUpdateNeverAddsARow)
{
    qantest::UiScript ui;
    ListWindow w({"Title"});
    const std::vector<Row> rows{documentRow("D1", {"first"}), documentRow("D2", {"second"})};
    w.load(rows);
    // The same two rows again with skip set: both documents are already shown, so neither adds a
    // row.
    w.load(rows, 1);
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"first", "second"})) << "loaded twice with skip existing";

    // With update set, D2 is found and its text replaced in place, while D3 matches no shown row
    // and is dropped. An update must not make a list grow.
    w.load({documentRow("D2", {"second, revised"}), documentRow("D3", {"never shown"})}, 0, 1);
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"first", "second, revised"}));
    // The shown row is version 1 and the loaded one version 2. Because matchVersion is 0, the item
    // id alone decides and the row takes the new text.
    w.load({documentRow("D1", {"other version"}, "2")}, 0, 1);
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"other version", "second, revised"}))
        << "without matching versions any version updates";
}

// A load that skips or updates what is shown matches each row to the first
// shown row of its document (and version, when asked), the rows of the same
// load among them.
TEST(DocListView, SkipAndUpdateMatchTheFirstShownRowOfTheDocument)
{
    qantest::UiScript ui;
    // One call of ListWindow::load with its three switches. The braces in the table below give
    // them in the order skip, update, matchVersion, so 1, 0, 1 is a skipping load that tells
    // versions apart.
    struct Load {
        std::vector<Row> rows;
        BOOL skip, update, matchVersion;
    };
    struct Case {
        const char* what;
        std::vector<Load> loads;
        std::vector<std::string> shown;
    } cases[] = {
        {"a document twice in one skipping load",
         {{{documentRow("D1", {"one"}), documentRow("D2", {"two"}), documentRow("D1", {"again"})}, 1, 0, 0}},
         {"one", "two"}},
        {"versions told apart",
         {{{documentRow("D1", {"one"})}, 0, 0, 0},
          {{documentRow("D1", {"two"}, "2"), documentRow("D1", {"again"}), documentRow("D1", {"two again"}, "2")}, 1, 0, 1}},
         {"one", "two"}},
        {"the version's row updated",
         {{{documentRow("D1", {"one"}), documentRow("D1", {"two"}, "2")}, 0, 0, 0},
          {{documentRow("D1", {"two, revised"}, "2"), documentRow("D1", {"three"}, "3")}, 0, 1, 1}},
         {"one", "two, revised"}},
        {"any version updates the first",
         {{{documentRow("D1", {"one"}), documentRow("D1", {"two"}, "2")}, 0, 0, 0},
          {{documentRow("D1", {"three"}, "3")}, 0, 1, 0}},
         {"three", "two"}},
        {"an updated row matched again",
         {{{documentRow("D1", {"one"}), documentRow("D2", {"two"})}, 0, 0, 0},
          {{documentRow("D2", {"two, revised"}, "2")}, 0, 1, 0},
          {{documentRow("D2", {"two, twice"}, "2"), documentRow("D3", {"three"})}, 1, 0, 1}},
         {"one", "two, revised", "three"}},
    };
    // Each case gets a list of its own, since loads build on the rows already there. In "versions
    // told apart" the second load adds version 2, skips version 1 and then also skips "two again",
    // which matches the row that the same load has just added. In "an updated row matched again"
    // the update turns D2's row into version 2, so the following load must find it under its new
    // version and add just D3.
    for (const Case& c : cases) {
        ListWindow w({"Title"});
        for (const Load& load : c.loads)
            w.load(load.rows, load.skip, load.update, {}, load.matchVersion);
        EXPECT_EQ(w.column(0), c.shown) << c.what;
    }
}

// Sorting a long list with many rows selected: the selected documents stay
// selected at their new rows, the others do not become so.
TEST(DocListView, ASortKeepsTheSelectedDocumentsSelectedAtTheirNewRows)
{
    qantest::UiScript ui;
    ListWindow w({"Title"});
    constexpr int kRows = 3000;
    std::vector<Row> rows;
    // The factor 7919 is prime and does not divide 3000, so the remainders run through 0 to 2999
    // without repeating: each title occurs once and identifies its document. Row 0 is "title 0"
    // and row 1 is "title 1919", as 7919 - 2 * 3000 = 1919.
    for (int r = 0; r < kRows; ++r)
        rows.push_back(documentRow("D" + std::to_string(r), {"title " + std::to_string((r * 7919) % kRows)}));
    w.load(rows);
    std::set<std::string> chosen;
    // Selects rows 0, 3, 6 and so on, 1000 in all, and remembers their titles. Row numbers would
    // be of no use for the comparison, because each sort changes them.
    for (int r = 0; r < kRows; r += 3) {
        w.list()->setItemSelected(r, true);
        chosen.insert(w.column(0)[static_cast<std::size_t>(r)]);
    }
    // Translates the selected row numbers back into titles by way of the order shown at this
    // moment. It has to be called again after each sort, or the numbers would be looked up in an
    // old order.
    const auto selectedTitles = [&] {
        std::set<std::string> titles;
        const std::vector<std::string> shown = w.column(0);
        for (int row : w.list()->selectedItems())
            titles.insert(shown[static_cast<std::size_t>(row)]);
        return titles;
    };
    // Three clicks on one column pass through all three states, so the selection has to survive
    // the way back to the load order too.
    for (const char* order : {"ascending", "descending", "as loaded"}) {
        vyxdoclistview_UserSortHandleColumnClick(&w.state, 0, {});
        EXPECT_EQ(selectedTitles(), chosen) << order;
        // The control's own count is compared as well. A selection left behind at an old row would
        // make it larger than the 1000 chosen titles.
        EXPECT_EQ(w.list()->selectedCount(), static_cast<int>(chosen.size())) << order;
    }
    EXPECT_EQ(w.column(0)[1], "title 1919") << "the load order again";
}

TEST(DocListView, FormatRulesWithConditionsAndEmptyValues)
{
    qantest::UiScript ui;
    ListWindow w({"Title", "State"});
    // This local constant hides the pixel colour of the same name above: it is a rule's colour
    // without the opaque alpha byte of the image pixels.
    constexpr DWORD kGreen = 0x00FF00;
    w.addRule(0, 1, "state", "Released", kGreen);   // colour where the state is Released
    w.addRule(2, 1, "State", "");                   // bold where the state is empty
    w.addRule(3, 8, "State", "");                   // italic where the state is not empty
    w.addRule(0, 2, "Title", "zzz", 0x0000FF);      // applies everywhere, but a colour is set first
    w.addRule(2, 5, "State", "Released");           // condition 5 is no condition: ignored
    w.load({documentRow("D1", {"a", "RELEASED"}), documentRow("D2", {"b", ""}), documentRow("D3", {"c", "Draft"})});
    struct Expect {
        bool bold, italic;
        DWORD colour;
    } expected[] = {{false, true, kGreen}, {true, false, 0x0000FF}, {false, true, 0x0000FF}};
    // Row 0, "RELEASED", matches the first rule although both the property name and the value
    // differ in case; green is set first, so the "zzz" rule cannot replace it, and the state not
    // being empty makes it italic. Row 1 has an empty state: bold, with the later colour. Row 2,
    // "Draft", is italic with the later colour. Were condition 5 taken for a match, row 0 would be
    // bold too.
    for (int row = 0; row < 3; ++row) {
        DocListRowFormat format{};
        ASSERT_EQ(vyxdoclistview_CustomDraw(&format, row, &w.state), S_OK);
        EXPECT_EQ(format.bold != 0, expected[row].bold) << row;
        EXPECT_EQ(format.italic != 0, expected[row].italic) << row;
        EXPECT_TRUE(format.colourSet) << row;
        EXPECT_EQ(format.colour, expected[row].colour) << row;
    }
}

TEST(DocListView, RowsOpenIntoTheirRelationsAndTheSelectionKeepsToOneKindAndParent)
{
    qantest::UiScript ui;
    DesktopStandIn desktop;
    ListWindow w({"Title"}, 0x10 | 0x20);
    w.load({documentRow("P1", {"assembly"}), documentRow("P2", {"frame"}), documentRow("P3", {"empty"})});

    // The library's relations: a group node with two documents under P1,
    // nothing under P3.
    auto relations = [](const clcmd::HandlerCall& c) -> HRESULT {
        // Answers for the row being opened: the document id is read out of the command. P1 gets
        // two documents in a group; for any other document the result set is written back empty.
        const DocId* asked = reinterpret_cast<const DocId*>(clcmd::textAt(c.cmd, clcmd::kCmdDocArea));
        qantest::ResultSet set;
        if (std::string(asked->id.holdfast.achItemId) == "P1") {
            qantest::buildResults(set.get(), vyxLibTypeHoldfastMgr, {"Title"},
                                  {documentRow("C1", {"bolt"}), documentRow("C2", {"nut"})});
            // Rows 0 and 1 already have items 0 and 1. The extra item for the group is appended
            // behind them, and the items pointer is taken only after the extension, because a
            // pointer from before it could refer to the old array.
            DocSearchResults& s = set.set;
            // Item 2: the group node (kind 2) holding both documents.
            vyxdmobj_DocSearchResultsExtend(&s, 1, 0);
            // The row count stays at two although there are three items: the group has no row of
            // its own, which its lRow of -1 says. Its lParent of -1 puts it at the top of this
            // result.
            s.dwNumRows = 2;
            DocSearchResultItem* items = s.pItems.get();
            items[2] = DocSearchResultItem{};
            items[2].dwState = 2;
            items[2].lParent = -1;
            items[2].lRow = -1;
            // The link is stored in both directions, the child naming item 2 as its parent and
            // item 2 listing the child's index. The tree needs the two to agree.
            for (DWORD child : {0u, 1u}) {
                items[child].lParent = 2;
                vyxutil_utlVyxListAdd(&items[2].indexes, &child, sizeof child);
            }
        }
        return vyxdmobj_DocSearchResultsWriteToVariant(c.extra, set.get());
    };
    // Takes command 228 for the rest of the test; the destructor then sets an empty handler for
    // that number, so no later test is answered by this lambda.
    HandlerOverride fetch(228, relations);
    // The desktop's session has to look logged in and carry the same name and type as the library
    // named in the rows' fourth cell, kLibrary.
    vyxdmobj_SessionSetUserGroupPassword(&desktop.library.session, "jsmith", "eng", nullptr, 0);
    desktop.library.session.lLoggedIn = 1;
    vyxutil_utlSafeStrcpy(desktop.library.session.hdr.achName, sizeof desktop.library.session.hdr.achName, kLibrary);
    desktop.library.session.hdr.libType = vyxLibTypeHoldfastMgr;

    // Clicks are given in pixels: y selects the row, 17 per row, and x the box, moved right by 18
    // per level. So (4, 2) hits the box of row 0, and (22, 19) the box of row 1, one level in.
    constexpr int kRowHeight = 17;
    EXPECT_EQ(vyxdoclistview_HandleLButtonDown(&w.state, 200, 2), 0) << "outside the box";
    ASSERT_EQ(vyxdoclistview_HandleLButtonDown(&w.state, 4, 2), 1);
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"assembly", "Children", "frame", "empty"}));
    ASSERT_EQ(vyxdoclistview_HandleLButtonDown(&w.state, 18 + 4, kRowHeight + 2), 1) << "the group's box, one level in";
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"assembly", "Children", "bolt", "nut", "frame", "empty"}));
    // Opening a row whose relations are empty removes its box.
    EXPECT_EQ(vyxdoclistview_HandleLButtonDown(&w.state, 4, 5 * kRowHeight + 2), 1);
    EXPECT_EQ(w.list()->itemCount(), 6) << "nothing opened";
    // Before the first click the row had a box and the click was taken, with 1 as the answer. The
    // empty answer from the library removed the box, so the same place now gives 0.
    EXPECT_EQ(vyxdoclistview_HandleLButtonDown(&w.state, 4, 5 * kRowHeight + 2), 0) << "no box any more";

    plat::Control* list = w.list();
    list->setStyle(plat::style::kMultiSelect, true);
    // Asks the selection rule about a change without making it, where an answer of 1 means
    // refused. The selection itself therefore stays as setSelection left it through all the
    // checks. A maximum of 0 sets no limit.
    const auto refused = [&](int row, LONG maximum, bool extending) {
        const DocListItemChanging change{row, 1, extending ? 1 : 0};
        return vyxdoclistview_HandleItemChanging(&w.state, maximum, &change) == 1;
    };
    // The rows at this point are 0 assembly, 1 Children, 2 bolt, 3 nut, 4 frame, 5 empty. With row
    // 0 selected, row 4 may join it, being a document at the same level; row 2 may not, as its
    // parent is the group.
    list->setSelection(0);
    EXPECT_TRUE(refused(1, 0, true)) << "a group node beside a document";
    EXPECT_TRUE(refused(2, 0, true)) << "a row of another parent";
    EXPECT_FALSE(refused(4, 0, true)) << "another top-level document";
    EXPECT_TRUE(refused(4, 1, true)) << "with at most one selected";
    EXPECT_FALSE(refused(2, 0, false)) << "a plain click starts a new selection";
    // Selects row 4 directly in the control, so that two documents are selected when the ids are
    // read back.
    list->setItemSelected(4, true);
    DocList selected, all;
    // The third argument chooses the documents: 0x2 takes the selected rows and 0x1 all of them.
    // With 0x1 the documents inside the opened group are included, in the order shown.
    vyxdoclistview_GetDocIds(&selected.list, &w.state, 0x2, nullptr, 0, nullptr);
    vyxdoclistview_GetDocIds(&all.list, &w.state, 0x1, nullptr, 0, nullptr);
    EXPECT_EQ(selected.items(), (std::vector<std::string>{"P1", "P2"}));
    EXPECT_EQ(all.items(), (std::vector<std::string>{"P1", "C1", "C2", "P2", "P3"})) << "group nodes give no id";
    DocList members;
    const DocId parent = docId("P1");
    // With 0x4 and a parent id the members of that document are read. C1 and C2 lie under the
    // group node and not directly under P1, so the group has to be looked through.
    vyxdoclistview_GetDocIds(&members.list, &w.state, 0x4, &parent, 0x4, nullptr);
    EXPECT_EQ(members.items(), (std::vector<std::string>{"C1", "C2"}));

    // Closing takes the rows below away; the sort keeps the trees together.
    ASSERT_EQ(vyxdoclistview_HandleLButtonDown(&w.state, 4, 2), 1);
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"assembly", "frame", "empty"}));
    // One click is enough to show the whole tree again: the group was open when P1 was closed and
    // is still open now, as the expected rows after the sort show.
    ASSERT_EQ(vyxdoclistview_HandleLButtonDown(&w.state, 4, 2), 1);
    // The first click sorts ascending and the second descending. The top-level rows become frame,
    // empty, assembly, and the rows under assembly move with it.
    vyxdoclistview_UserSortHandleColumnClick(&w.state, 0, {});
    vyxdoclistview_UserSortHandleColumnClick(&w.state, 0, {});
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"frame", "empty", "assembly", "Children", "nut", "bolt"}))
        << "descending: the group's documents sort among themselves under their row";
}

// A list whose tips are answered as the desktop's list answers them.
class TipListWindow final : public plat::Window {
public:
    // The list is owner-data: it stores no rows, just the count of three, and asks the tip source
    // for its text. Rows 0 to 2 and columns 0 and 1 exist, which the refusals at the end of the
    // test rely on.
    TipListWindow()
    {
        list = addControl({70, plat::ControlKind::kListView, {}, plat::style::kOwnerData});
        list->addColumn("Title", 100);
        list->addColumn("State", 100);
        list->setInfoTipSource([](plat::InfoTipRequest& tip) { tip.text = "tip " + std::to_string(tip.row); });
        list->setVirtualItemCount(3);
        EXPECT_TRUE(create());
        show();
    }

    plat::Control* list = nullptr;
    std::vector<plat::LRESULT> answers;   // each notification's result, as it returned

protected:
    void onEvent(const plat::ControlEvent& e) override
    {
        if (e.kind != plat::ControlEvent::kTipShowing)
            return;
        // The answer is a local of each notification and is pushed only after the call has
        // returned. If the call itself causes another notification, that inner answer is recorded
        // before the outer one, which is the order the test compares.
        plat::LRESULT answer = 0;
        EXPECT_EQ(vyxdoclistview_ShowToolTip(control(e.controlId)->handle(), 0, &answer), 0);
        answers.push_back(answer);
    }
};

TEST(DocListView, ATipIsNarrowedToTheRoomBesideItsCellAndItsUpdateAnswers)
{
    TipListWindow w;
    plat::UserInput in(w);
    struct Case {
        int cellLeft;
        int screenRight;
        int width;
    };
    // The width is the room from the cell's left edge to the right edge of the screen, less 12:
    // 1280 - 1000 - 12 = 268 and 1920 - 0 - 12 = 1908. For 1275 the sum is 1280 - 1275 - 12 = -7,
    // which is raised to 1 so that the width stays positive.
    for (const Case& c : {Case{1000, 1280, 268}, Case{0, 1920, 1908}, Case{1275, 1280, 1}}) {
        // Cleared for each case, so that the expected pair of answers belongs to this showing
        // alone.
        w.answers.clear();
        std::string tip;
        ASSERT_TRUE(in.showListTip(70, {1, 1, c.cellLeft, c.screenRight}, &tip));
        EXPECT_EQ(w.list->tipMaxWidth(), c.width) << c.cellLeft;
        EXPECT_EQ(w.answers, (std::vector<plat::LRESULT>{1, 0})) << "the update's notification answers";
        EXPECT_EQ(tip, "tip 1");
    }
    // Called outside a showing, nothing comes back; the next showing is whole.
    plat::LRESULT answer = 0;
    // No tip is being shown, so the call must neither answer nor leave anything behind. A leftover
    // would change the pair of answers of the showing that follows.
    EXPECT_EQ(vyxdoclistview_ShowToolTip(w.list->handle(), 0, &answer), 0);
    EXPECT_EQ(answer, 0);
    w.answers.clear();
    ASSERT_TRUE(in.showListTip(70, {2, 0, 0, 1280}));
    EXPECT_EQ(w.answers, (std::vector<plat::LRESULT>{1, 0}));
    EXPECT_FALSE(in.showListTip(70, {3, 0, 0, 1280})) << "no such row";
    EXPECT_FALSE(in.showListTip(70, {0, 2, 0, 1280})) << "no such column";
}

TEST(DocListView, HiddenGroupNodesShowTheirMembersInTheirPlace)
{
    qantest::UiScript ui;
    DesktopStandIn desktop;
    // The same kind of tree as in the test above, with the option that hides group nodes. The
    // library still sends a group; it is the list that leaves it out.
    ListWindow w({"Title"}, 0x10 | 0x20, kDocListHideGroups);
    w.load({documentRow("P1", {"assembly"})});
    HandlerOverride fetch(228, [](const clcmd::HandlerCall& c) -> HRESULT {
        qantest::ResultSet set;
        qantest::buildResults(set.get(), vyxLibTypeHoldfastMgr, {"Title"}, {documentRow("C1", {"bolt"})});
        DocSearchResults& s = set.set;
        vyxdmobj_DocSearchResultsExtend(&s, 1, 0);
        s.dwNumRows = 1;
        DocSearchResultItem* items = s.pItems.get();
        items[1] = DocSearchResultItem{};
        // Here the group has kind 3, where the test above uses 2. Its one member, item 0, points
        // to it as parent in the same two-way link.
        items[1].dwState = 3;
        items[1].lParent = -1;
        items[1].lRow = -1;
        items[0].lParent = 1;
        const DWORD member = 0;
        vyxutil_utlVyxListAdd(&items[1].indexes, &member, sizeof member);
        return vyxdmobj_DocSearchResultsWriteToVariant(c.extra, set.get());
    });
    desktop.library.session.lLoggedIn = 1;
    vyxutil_utlSafeStrcpy(desktop.library.session.hdr.achName, sizeof desktop.library.session.hdr.achName, kLibrary);
    desktop.library.session.hdr.libType = vyxLibTypeHoldfastMgr;
    ASSERT_EQ(vyxdoclistview_HandleLButtonDown(&w.state, 4, 2), 1);
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"assembly", "bolt"}));
    // Drawn one level in, joined to the document by its line: the hidden
    // group has neither a row nor a line.
    const DocListRowFormat member = w.format(1);
    // The document's level counts visible ancestors, so it is 1 although a hidden group lies
    // between. The indent follows as 1 * 18 + 19 = 37, and with no sibling after it the row is the
    // last child and no line passes through.
    EXPECT_EQ(member.level, 1);
    EXPECT_EQ(member.indent, 18 + 19);
    EXPECT_EQ(member.lineColour, kDocListLineColour);
    EXPECT_TRUE(member.lastChild);
    EXPECT_EQ(member.linesThrough, 0u);
    // Closes the row and opens it again, since a group left out at the first opening could come
    // back when the rows already fetched are shown a second time.
    ASSERT_EQ(vyxdoclistview_HandleLButtonDown(&w.state, 4, 2), 1);
    ASSERT_EQ(vyxdoclistview_HandleLButtonDown(&w.state, 4, 2), 1);
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"assembly", "bolt"})) << "on every opening";
}

TEST(DocListView, AsPeopleSeeIt)
{
    // Without a started Qt nothing could be drawn, so the test stops here before any window
    // exists.
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)";
    DesktopStandIn desktop;
    useTestLibrary(desktop);
    writeSupportFile("valve.bmp", bitmapBytes(kWhite, kGreen));
    Object valve(vyxDmObjTypeClassCfg, "ShownValve");
    // The icon is named in one field and switched on by this mode bit. Both are needed: a class
    // that names an icon without the bit shows none.
    valve.as<ClassCfg>()->dwMode = 0x800;   // the class shows its icon
    valve.setText(offsetof(ClassCfg, achText8529), 65, "valve.bmp");
    valve.store();
    Object drawing(vyxDmObjTypeClassCfg, "Drawing");   // a class without an icon
    drawing.store();
    ListWindow w({"Title", "State", "Changed"}, 0, kDocListStateImages);
    std::vector<Row> rows;
    std::vector<DWORD> settings;
    // Odd rows have the class with an icon, even rows the class without one, and each third row is
    // checked out. Rows 0 to 3 thus cover all four combinations: row 0 just checked out, row 1
    // just the icon, row 2 neither, row 3 both.
    for (int i = 0; i < 200; ++i) {
        rows.push_back(documentRow("D" + std::to_string(i), {"Document " + std::to_string(i), "Draft", "2004-01-02"},
                                   "1", i % 2 ? "ShownValve" : "Drawing"));
        settings.push_back(i % 3 == 0 ? 0x1 : 0);   // every third row checked out
    }
    w.load(rows, 0, 0, settings);
    w.window().move({0, 0, 520, 320});
    w.window().show();
    EXPECT_GE(qantest::checkWindowOnScreen(w.window(), QString(qantest::screenshotFolder()), "doclistview.png"), 1);
    EXPECT_EQ(w.list()->itemText(150, 0), "Document 150") << "rows come from the list's owner";

    // The list's own rows (as a dialog's list shows them) carry the class's
    // icon and the check-out state, as the desktop's do.
    const plat::ImageListHandle states = w.format(0).states;
    for (int row : {0, 1, 2, 3}) {
        const plat::VirtualCell first = w.list()->virtualCell(row, 0);
        // The slot for the check-out state is always counted, even in a row that is not checked
        // out; its index is then -1. The first columns of all rows so keep their text at the same
        // place.
        ASSERT_EQ(first.pictureCount, 2) << row << ": the icon and the check-out slot";
        if (row % 2) {
            EXPECT_EQ(first.pictures[0].list, w.state.imageList) << row;
            // The pixel in the middle is read because the bitmap's upper-left pixel has a
            // different colour.
            EXPECT_EQ(pixelOf(first.pictures[0].list, first.pictures[0].index, 8, 8), kGreen) << row;
        }
        EXPECT_EQ(first.pictures[1].list, states) << row;
        EXPECT_EQ(first.pictures[1].index, row % 3 == 0 ? 1 : -1) << row;
        EXPECT_EQ(first.text, "Document " + std::to_string(row));
        EXPECT_EQ(w.list()->virtualCell(row, 1).pictureCount, 0) << "pictures only in the first column";
    }
}

// A document row without a picture of its own shows the desktop's picture
// for the kind of its file, asked of the desktop once per extension.
TEST(DocListView, RowsWithoutAPictureShowTheirFileTypesOnceAskedPerExtension)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    useTestLibrary(desktop);
    qantest::HostDesktop host;
    // Ties each extension to a file type of the host desktop. Just image/vnd.dwg gets a picture
    // below; application/pdf is known but has none.
    host.addGlob(50, "image/vnd.dwg", "*.dwg");
    host.addGlob(50, "application/pdf", "*.pdf");
    const std::filesystem::path hicolor = host.shared() / "icons" / "hicolor";
    std::filesystem::create_directories(hicolor / "16x16" / "mimetypes");
    std::ofstream(hicolor / "index.theme")
        << "[Icon Theme]\nName=Hicolor\nDirectories=16x16/mimetypes\n\n[16x16/mimetypes]\nSize=16\nType=Fixed\n";
    QImage drawing(16, 16, QImage::Format_ARGB32);
    drawing.fill(kRed);
    // Icon themes name a file type's picture after the type with the slash turned into a hyphen,
    // so image/vnd.dwg becomes image-vnd.dwg. It must lie in the directory that index.theme lists,
    // or it is not found.
    const std::filesystem::path picture = hicolor / "16x16" / "mimetypes" / "image-vnd.dwg.png";
    ASSERT_TRUE(drawing.save(QString::fromStdString(picture.string()), "PNG"));

    ListWindow w({"Title"});
    std::vector<Row> rows{documentRow("A", {"first"}), documentRow("B", {"second"}), documentRow("C", {"manual"})};
    // Cell 6 is the file name, so the third row has another extension than the first two while its
    // class stays the same.
    rows[2][6] = "C.pdf";   // a type the desktop has no picture for
    w.load(rows);
    const DocListRowFormat first = w.format(0);
    ASSERT_GE(first.image, 0);
    EXPECT_EQ(first.icons, w.state.imageList);
    EXPECT_EQ(pixelOf(first.icons, first.image, 8, 8), kRed);

    // The desktop loses the picture: the list, which has it, does not ask again.
    std::filesystem::remove(picture);
    std::ofstream(hicolor / "index.theme", std::ios::app) << "\n";
    EXPECT_EQ(w.format(1).image, first.image) << "the second row of the extension";
    EXPECT_EQ(w.format(2).image, -1) << "no picture for its type";
    EXPECT_EQ(plat::imageListCount(w.state.imageList), 1);
    // Entry 0 is for the class the three rows share, entry 1 for .dwg and entry 2 for .pdf. The
    // second row adds none, as its class and extension are already there.
    ASSERT_EQ(w.state.imageCache.dwNumInList, 3u) << "the rows' class, and an entry per extension";
    const auto* entries = static_cast<const DocListImageCacheEntry*>(w.state.imageCache.pArray.get());
    // The key is the byte 4, the letter F, the byte 4 and the extension. Nothing stands before the
    // first separator, where a class's key has the library's name: a file type's picture does not
    // depend on the library.
    EXPECT_EQ(std::string(entries[1].achKey), "\4F\4.dwg");
    EXPECT_EQ(entries[1].dwFlags & kDocListImageLoaded, kDocListImageLoaded);
    EXPECT_EQ(std::string(entries[2].achKey), "\4F\4.pdf");
    // An entry without the loaded flag records that there is no picture. Without such entries each
    // drawing of a .pdf row would ask the desktop again.
    EXPECT_EQ(entries[2].dwFlags & kDocListImageLoaded, 0u) << "a type without a picture is not asked again";
}

TEST(DocListView, ImageRulesShowTheirPictureFromTheLibrarysSupportFiles)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    useTestLibrary(desktop);
    writeSupportFile("released.bmp", bitmapBytes(kWhite, kRed));
    // The upper-case extension is deliberate test input: the icon has to be recognised regardless
    // of the case of its extension.
    writeSupportFile("draft.ICO", iconBytes(kBlue));
    const qantest::HostDesktop host;   // no pictures for kinds of files
    ListWindow w({"Title", "State"}, 0x10);
    // Both rules have action 1, an image, and carry a file name. The rows below use a class with
    // no stored configuration, so a picture can come just from a rule.
    w.addRule(1, 1, "State", "Released", 0, "released.bmp");
    w.addRule(1, 7, "State", "draft", 0, "draft.ICO");
    w.load({documentRow("R1", {"a", "Released"}, "1", "RuleOnly"), documentRow("R2", {"b", "Draft"}, "1", "RuleOnly"),
            documentRow("R3", {"c", "released"}, "1", "RuleOnly"), documentRow("R4", {"d", "Other"}, "1", "RuleOnly")});
    struct Case {
        int row;
        std::uint32_t middle;   // 0: no picture
        std::uint32_t corner;
    } cases[] = {
        {0, kRed, 0},           // the bitmap with its upper-left colour transparent
        {1, kBlue, kBlue},      // the icon as it is
        {2, kRed, 0},           // the same rule's picture, not loaded again
        {3, 0, 0},              // no rule, the class names no icon, the desktop has none for the file
    };
    for (const Case& c : cases) {
        const DocListRowFormat format = w.format(c.row);
        if (!c.middle) {
            EXPECT_EQ(format.image, -1) << c.row;
            continue;
        }
        ASSERT_GE(format.image, 0) << c.row;
        EXPECT_EQ(format.icons, w.state.imageList) << c.row;
        EXPECT_EQ(pixelOf(format.icons, format.image, 8, 8), c.middle) << c.row;
        EXPECT_EQ(pixelOf(format.icons, format.image, 0, 0), c.corner) << c.row;
    }
    EXPECT_EQ(w.image(0), w.image(2));
    // Three rows show a picture but two files were loaded: rows 0 and 2 share an index, "released"
    // matching "Released" without regard to case.
    EXPECT_EQ(plat::imageListCount(w.state.imageList), 2) << "each picture loaded once";
}

TEST(DocListView, AClassIconIsLoadedOnceAndKeptInTheImageCache)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    useTestLibrary(desktop);
    writeSupportFile("valve.bmp", bitmapBytes(kWhite, kGreen));
    writeSupportFile("other.bmp", bitmapBytes(kWhite, kBlue));
    constexpr DWORD kShowIcon = 0x800;   // the class's mode word, second byte, value 8
    Object valve(vyxDmObjTypeClassCfg, "IconValve");
    // IconValve gets the mode 0x802 and IconBare just 2. The bit 0x800 is the one difference that
    // matters, since both name the same file.
    valve.as<ClassCfg>()->dwMode = kShowIcon | 2;
    valve.setText(offsetof(ClassCfg, achText8529), 65, "valve.bmp");
    valve.store();
    Object bare(vyxDmObjTypeClassCfg, "IconBare");
    bare.as<ClassCfg>()->dwMode = 2;   // an icon named but not shown
    bare.setText(offsetof(ClassCfg, achText8529), 65, "valve.bmp");
    bare.store();

    const qantest::HostDesktop host;   // no pictures for kinds of files
    ListWindow w({"Title"});
    w.load({documentRow("V1", {"first valve"}, "1", "IconValve"), documentRow("B1", {"bare"}, "1", "IconBare"),
            documentRow("V2", {"second valve"}, "1", "IconValve")});
    ASSERT_EQ(w.image(0), 0);
    EXPECT_EQ(pixelOf(w.state.imageList, 0, 8, 8), kGreen);
    EXPECT_EQ(w.image(1), -1);
    // The class's configuration changes; the list keeps what it read.
    valve.setText(offsetof(ClassCfg, achText8529), 65, "other.bmp");
    valve.store();
    EXPECT_EQ(w.image(2), 0) << "the second row of the class takes the cached icon";
    EXPECT_EQ(plat::imageListCount(w.state.imageList), 1);
    // The entries are IconValve, IconBare and the .dwg file type. The file type is looked up just
    // for the bare row, because a class icon that loads ends the search; the second valve adds
    // nothing.
    ASSERT_EQ(w.state.imageCache.dwNumInList, 3u) << "one entry per library and class, one for the bare row's file";
    const auto* entries = static_cast<const DocListImageCacheEntry*>(w.state.imageCache.pArray.get());
    // The library's name leads the key, so classes of the same name in two libraries do not share
    // an icon. The letter between the separators tells a class, C, from a file type, F.
    EXPECT_EQ(std::string(entries[0].achKey), std::string(kLibrary) + "\4C\4IconValve");
    EXPECT_EQ(entries[0].dwFlags & kDocListImageLoaded, kDocListImageLoaded);
    EXPECT_EQ(entries[1].dwFlags & kDocListImageLoaded, 0u) << "a class without an icon is not asked again";
    EXPECT_EQ(std::string(entries[2].achKey), "\4F\4.dwg");

    // Cleared, the list starts its pictures afresh.
    vyxdoclistview_ClearResults(&w.state);
    EXPECT_EQ(w.state.imageCache.dwNumInList, 0u);
    EXPECT_FALSE(plat::isImageList(w.state.imageList));
}

TEST(DocListView, AComponentGroupShowsItsComponentsIconInATreeWithConnectorLines)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    useTestLibrary(desktop);
    writeSupportFile("chapter.ico", iconBytes(kRed));
    // The icon comes from the component's own configuration, found by the name "Chapter" that the
    // group node carries, not from the class of the documents inside.
    Object chapter(vyxDmObjTypeDTDCompCfg, "Chapter");
    chapter.setText(offsetof(DTDCompCfg, achText151), 65, "chapter.ico");
    chapter.store();

    // A document whose relations are a component group with two documents,
    // then another document.
    ListWindow w({"Title"}, 0x10 | 0x20);
    w.load({documentRow("M1", {"manual"}, "1", "NoIcon"), documentRow("M2", {"memo"}, "1", "NoIcon")});
    HandlerOverride fetch(228, [](const clcmd::HandlerCall& c) -> HRESULT {
        qantest::ResultSet set;
        qantest::buildResults(set.get(), vyxLibTypeHoldfastMgr, {"Title"},
                              {documentRow("S1", {"section one"}, "1", "NoIcon"),
                               documentRow("S2", {"section two"}, "1", "NoIcon")});
        DocSearchResults& s = set.set;
        vyxdmobj_DocSearchResultsExtend(&s, 1, 0);
        s.dwNumRows = 2;
        DocSearchResultItem* items = s.pItems.get();
        items[2] = DocSearchResultItem{};
        items[2].dwState = 4;
        items[2].lParent = -1;
        items[2].lRow = -1;
        // Two neighbouring text fields of 65 bytes, at 36 and at 36 + 65 = 101. The name finds the
        // configuration and the label is what the row shows, which is why the list reads
        // "Chapters" and the cache key "Chapter".
        clcmd::setFieldText(&items[2], 36, 65, "Chapter");    // the component's name
        clcmd::setFieldText(&items[2], 101, 65, "Chapters");  // the node's label
        for (DWORD member : {0u, 1u}) {
            items[member].lParent = 2;
            vyxutil_utlVyxListAdd(&items[2].indexes, &member, sizeof member);
        }
        return vyxdmobj_DocSearchResultsWriteToVariant(c.extra, set.get());
    });
    ASSERT_EQ(vyxdoclistview_HandleLButtonDown(&w.state, 4, 2), 1);
    // The group is row 1 and one level in, so its box is at 18 + 4 across and 17 + 2 down. It can
    // be clicked only after the first click has opened the document above it.
    ASSERT_EQ(vyxdoclistview_HandleLButtonDown(&w.state, 18 + 4, 17 + 2), 1);
    ASSERT_EQ(w.column(0), (std::vector<std::string>{"manual", "Chapters", "section one", "section two", "memo"}));

    const DocListRowFormat node = w.format(1);
    ASSERT_GE(node.image, 0);
    EXPECT_EQ(node.icons, w.state.imageList) << "the component's own icon, not the node icons";
    EXPECT_EQ(pixelOf(node.icons, node.image, 8, 8), kRed);
    // One cache entry for the component, beside those of the documents'
    // class and file type.
    const auto* entries = static_cast<const DocListImageCacheEntry*>(w.state.imageCache.pArray.get());
    std::vector<std::string> components;
    // Keeps just the keys with the letter D between the separators, which mark components. The
    // order of the other entries does not matter to the test.
    for (DWORD i = 0; i < w.state.imageCache.dwNumInList; ++i)
        if (std::string key = entries[i].achKey; key.find("\4D\4") != std::string::npos)
            components.push_back(key);
    EXPECT_EQ(components, std::vector<std::string>{std::string(kLibrary) + "\4D\4Chapter"});

    // The connector lines the rows are drawn with.
    struct Lines {
        LONG level;
        DWORD through;
        bool lastChild;
        bool drawn;
    } expected[] = {{0, 0, false, false}, {1, 0, true, true}, {2, 0, false, true}, {2, 0, true, true},
                    {0, 0, true, false}};
    for (int row = 0; row < 5; ++row) {
        const DocListRowFormat f = w.format(row);
        EXPECT_EQ(f.level, expected[row].level) << row;
        EXPECT_EQ(f.indent, expected[row].level * 18 + 19) << row;
        EXPECT_EQ(f.lineColour, expected[row].drawn ? kDocListLineColour : kDocListNoColour) << row;
        if (!expected[row].drawn)
            continue;
        EXPECT_EQ(f.linesThrough, expected[row].through) << row;
        EXPECT_EQ(f.lastChild != 0, expected[row].lastChild) << row;
    }
}

TEST(DocListView, AMissingOrDamagedPictureGivesNoImage)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    useTestLibrary(desktop);
    const std::string icon = iconBytes(kBlue);
    const std::string bitmap = bitmapBytes(kWhite, kRed);
    // The loop below does not write this file, so a copy left in the support folder has to go
    // first, or the case would load it.
    std::filesystem::remove(qantest::dataHome() / "zevozizi" / "support" / "absent.bmp");
    // The damaged files are cut at telling places: 6 bytes are just an icon file's header with no
    // entry, 30 bytes end shortly after the first entry, and 60 bytes of the bitmap hold its 54
    // bytes of headers and two pixels. Two further cases put good content under the other format's
    // extension, which must not load either.
    const struct {
        const char* file;
        std::string bytes;   // none: the file is not there
        bool loads;
    } cases[] = {
        {"good.ico", icon, true},
        {"good.bmp", bitmap, true},
        {"absent.bmp", {}, false},
        {"empty.ico", "", false},
        {"text.ico", "just some text, not an icon", false},
        {"truncated.ico", icon.substr(0, 30), false},
        {"header.ico", icon.substr(0, 6), false},
        {"bitmap.ico", bitmap, false},
        {"icon.bmp", icon, false},
        {"truncated.bmp", bitmap.substr(0, 60), false},
        {"picture.gif", "GIF89a", false},
    };
    auto lib = libraryRecord(true);
    for (const auto& c : cases) {
        if (std::string(c.file) != "absent.bmp")
            writeSupportFile(c.file, c.bytes);
        // A fresh zeroed state for each file, so the count afterwards shows whether this file
        // alone was added. A failed load must leave no empty image behind.
        DocListViewState state{};
        const LONG image = vyxdoclistview_LoadImage(&state, c.file, lib.get());
        EXPECT_EQ(image >= 0, c.loads) << c.file;
        EXPECT_EQ(plat::imageListCount(state.imageList), c.loads ? 1 : 0) << c.file;
        vyxdoclistview_Free(&state);
    }
    // Without a state there is no list to add to: the answer is -1 even for a file that loaded
    // above.
    EXPECT_EQ(vyxdoclistview_LoadImage(nullptr, "good.ico", lib.get()), -1);

    // A rule whose picture does not load leaves the row without one (and
    // this desktop has none for its file).
    const qantest::HostDesktop host;
    ListWindow w({"State"});
    // Uses the truncated icon that the loop has just written, so this part has to stay after it.
    w.addRule(1, 1, "State", "Broken", 0, "truncated.ico");
    w.load({documentRow("X1", {"Broken"}, "1", "NoIcon")});
    EXPECT_EQ(w.image(0), -1);
}


TEST(DocListView, ColumnsTakeTheUsersDateFormatsAndDefinitionsMatchedIgnoringCase)
{
    qantest::UiScript ui;
    // A library of its own, so that no other list takes its formats.
    constexpr const char* kDated = "Dated";
    auto lib = libraryRecord(true);
    // Both sessions of the record are renamed together, so the configurations stored under this
    // name are found whichever of the two is used for the lookup.
    for (LibSession* s : {&lib->login, &lib->session})
        vyxutil_utlSafeStrcpy(s->hdr.achName, sizeof s->hdr.achName, kDated);
    Object client(vyxDmObjTypeClientCfg, "Dotted Dates");
    client.setText(offsetof(ClientCfg, achText301), 65, "dd.MM.yyyy");
    client.setText(offsetof(ClientCfg, achText304), 65, "HH:mm");
    client.store(kDated);
    // The formats reach the user through the group "eng": the client configuration with the two
    // formats is linked to it by name. Stored without the link, the configuration would belong to
    // nobody.
    storeLinks({{vyxDmObjTypeClientCfg, nullptr}}, vyxDmObjTypeGroupCfg, "eng", {partial(21, "Dotted Dates")}, kDated);
    // The column's type is packed into the definition's flags from bit 2 upwards, hence the shift.
    // It comes back unshifted as the display column's lDataType.
    utlVyxList definitions{};
    for (const auto& [name, shown, flags] : {std::tuple{"Title", "Document Title", 0u},
                                             std::tuple{"Changed", "Last Change", DWORD{kColumnTypeDateTime} << 2}}) {
        Object def(vyxDmObjTypeDocPropDef, name);
        def.setText(offsetof(DocPropDef, achDisplayName), 65, shown);
        def.as<DocPropDef>()->lValueSize = 80;
        def.as<DocPropDef>()->dwFlags = flags;
        vyxdmobj_ObjectListAddObject(&definitions, def.object);
    }
    ASSERT_EQ(vyxcache_serverWriteObjectList(&definitions, kDated, vyxDmObjTypeDocPropDef, nullptr, &kNeverCheck, 0),
              S_OK);
    vyxdmobj_ObjectListFree(&definitions);

    ViewPropertyList properties{};
    // The names differ from the definitions in case, and the last one has no definition at all.
    // The count grows with each name copied, so the order here is the order of the display
    // columns.
    for (const char* name : {"title", "CHANGED", "Unknown"})
        vyxutil_utlSafeStrcpy(properties.achNames[properties.dwCount++], 65, name);
    ListWindow w({"title", "CHANGED", "Unknown"});
    // Replaces the display columns that the ListWindow constructor filled with the bare names.
    // Column i still belongs to value i of a row, since both lists name the same three columns in
    // the same order.
    ASSERT_EQ(vyxdoclistview_GetDisplayPropertiesFromViewProperties(&w.state.display, &properties, {}, 0, lib.get()),
              S_OK);
    ASSERT_EQ(w.state.display.dwCount, 3u);
    EXPECT_STREQ(w.state.display.columns[0].achDisplayName, "Document Title");
    EXPECT_STREQ(w.state.display.columns[1].achDisplayName, "Last Change");
    EXPECT_STREQ(w.state.display.columns[2].achDisplayName, "Unknown") << "no definition: kept as named";
    EXPECT_EQ(w.state.display.columns[1].lDataType, kColumnTypeDateTime);
    EXPECT_EQ(w.state.display.columns[2].lMaxLength, 0);
    EXPECT_STREQ(w.state.display.achDateFormat, "dd.MM.yyyy");
    EXPECT_STREQ(w.state.display.achTimeFormat, "HH:mm");

    // Noon of a day in June: the same date in every time zone of the test machines.
    SYSTEMTIME noon{};
    noon.wYear = 2026, noon.wMonth = 6, noon.wDay = 15, noon.wHour = 12;
    char when[64] = {};
    ASSERT_EQ(vyxutil_timeGetVyxTimeStringFromSystemTime(when, sizeof when, &noon), S_OK);
    w.load({documentRow("D1", {"pump", when, "x"})});
    const std::string shown = w.column(1).at(0);
    // "15.06.2026 " takes 11 characters and HH:mm another 5, 16 in all. The hour itself is not
    // compared, because it depends on the time zone of the machine.
    EXPECT_EQ(shown.substr(0, 11), "15.06.2026 ") << shown;
    EXPECT_EQ(shown.size(), 16u) << shown;   // the time as HH:mm

    // Without readable definitions nothing is built.
    for (LibSession* s : {&lib->login, &lib->session})
        vyxutil_utlSafeStrcpy(s->hdr.achName, sizeof s->hdr.achName, "Undefined");
    EXPECT_EQ(vyxdoclistview_GetDisplayPropertiesFromViewProperties(&w.state.display, &properties, {}, 0, lib.get()),
              E_FAIL);
}

namespace {

// The property definitions and the library configuration of a library in
// the server cache, as the search views read them.
void storeViewDefinitions(const char* library, std::initializer_list<std::pair<const char*, const char*>> shown)
{
    // The library's configuration is stored beside the property definitions under the same name.
    // Call this before the first view of that library is built, since the columns' display names
    // come from here.
    Object configuration(vyxDmObjTypeLibCfg, "Library Configuration");
    configuration.store(library);
    utlVyxList definitions{};
    for (const auto& [name, display] : shown) {
        Object def(vyxDmObjTypeDocPropDef, name);
        def.setText(offsetof(DocPropDef, achDisplayName), 65, display);
        def.as<DocPropDef>()->lValueSize = 64;
        vyxdmobj_ObjectListAddObject(&definitions, def.object);
    }
    ASSERT_EQ(vyxcache_serverWriteObjectList(&definitions, library, vyxDmObjTypeDocPropDef, nullptr, &kNeverCheck, 0),
              S_OK);
    vyxdmobj_ObjectListFree(&definitions);
}

void nameView(DocListViewState& state, const char* name)
{
    // Overwrites the name set by the ListWindow constructor and nothing else, so the columns in
    // the list's own view configuration stay. Tests use this to give a list a saved view's name
    // together with columns that differ from it.
    auto* view = reinterpret_cast<ViewCfg*>(state.viewCfg);
    vyxutil_utlSafeStrcpy(view->hdr.achName, sizeof view->hdr.achName, name);
}

std::vector<std::string> propertyColumns(const DocSearchResults& rows)
{
    std::vector<std::string> names;
    // The column descriptions lie one after another in a byte block, each kSearchColumnDescSize
    // long, and the first 65 bytes of each are read. Just the view's properties are counted here,
    // not the leading columns of a row.
    for (DWORD c = 0; c < rows.dwNumPropColumns; ++c)
        names.push_back(clcmd::fieldText(rows.achPropColumns, c * kSearchColumnDescSize, 65));
    return names;
}

} // namespace

// The fixed view's columns are kept in the list's own view configuration and
// saved nowhere: the library is handed them, where a named view is read by
// its name from the saved views. The library once got the fixed view's name
// as a saved view's and answered in its default columns, and a named view's
// name where it never looked.
TEST(DocListView, RowsOfDocumentsComeInTheColumnsOfTheListsView)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DocumentLibrary library("doclist_view_columns");
    const char* name = library.lib->session.hdr.achName;
    storeViewDefinitions(name, {{"FileName", "File name"}, {"DcTitle", "Document title"}, {"ITEMID", "Item"}});
    // The saved view deliberately differs from the case below that has its name: it holds DcTitle
    // and FileName, while that list's own configuration holds ITEMID. The columns of the answer so
    // tell which of the two was used.
    Object saved(vyxDmObjTypeViewCfg, "Engineering");
    saved.as<ViewCfg>()->lTextCount = 2;
    vyxutil_utlSafeStrcpy(saved.as<ViewCfg>()->achTexts[0], 65, "DcTitle");
    vyxutil_utlSafeStrcpy(saved.as<ViewCfg>()->achTexts[1], 65, "FileName");
    saved.store(name);
    DocList docs({library.add("plan.txt", "plan"), library.add("pump.txt", "pump")});

    struct Case {
        const char* view;                  // the list's view
        std::vector<std::string> own;      // the columns of its view configuration
        std::vector<std::string> asked;    // the columns the rows come in
    } cases[] = {
        {"<Fixed View>", {"FileName"}, {"File name"}},
        {"<fixed view>", {"ITEMID", "FileName"}, {"Item", "File name"}},
        {"Engineering", {"ITEMID"}, {"Document title", "File name"}},
    };
    // The first two cases take the list's own columns, the second one with the view's name in
    // lower case. The third ignores its own ITEMID and comes back in the two saved columns.
    for (const Case& c : cases) {
        ListWindow w(c.own);
        nameView(w.state, c.view);
        DocSearchResults rows{};
        ASSERT_EQ(vyxdoclistview_GetDocIdListResults(&rows, &w.state, &docs.list, {}, library.lib.get()), S_OK)
            << c.view;
        EXPECT_EQ(propertyColumns(rows), c.asked) << c.view;
        EXPECT_EQ(rows.dwNumRows, 2u) << c.view;
        if (c.asked.back() == "File name" && rows.dwNumRows == 2) {
            std::vector<std::string> files;
            for (DWORD r = 0; r < rows.dwNumRows; ++r) {
                // The offsets form one table, row after row, with dwNumColumns entries each, and
                // point into a common text block. The last entry of row r is r * n + n - 1, which
                // is the file name in each of the cases.
                const DWORD at = rows.pOffsets.get()[r * rows.dwNumColumns + rows.dwNumColumns - 1];
                files.emplace_back(rows.pText.get() + at);
            }
            // Sorted before the comparison, because the order in which the documents come back is
            // not part of what is tested.
            std::sort(files.begin(), files.end());
            EXPECT_EQ(files, (std::vector<std::string>{"plan.txt", "pump.txt"})) << c.view;
        }
        vyxdmobj_DocSearchResultsFree(&rows);
    }
    EXPECT_TRUE(ui.messageBoxes().empty());
    ui.takeFailures();
}

// The relations of a row are asked for in the list's columns too: the fixed
// view's own, or the named view's.
TEST(DocListView, RelationsAreAskedForInTheColumnsOfTheListsView)
{
    qantest::UiScript ui;
    DesktopStandIn desktop;
    useTestLibrary(desktop);
    storeViewDefinitions(kLibrary, {{"Title", "Document Title"}, {"Owner", "Owner"}});
    Object saved(vyxDmObjTypeViewCfg, "Relations View");
    saved.as<ViewCfg>()->lTextCount = 1;
    vyxutil_utlSafeStrcpy(saved.as<ViewCfg>()->achTexts[0], 65, "Owner");
    saved.store();
    std::vector<std::string> asked;
    HandlerOverride fetch(228, [&](const clcmd::HandlerCall& c) -> HRESULT {
        // Reads the view settings carried by the command: a count, then after its 4 bytes one name
        // of 65 bytes per property. Returning S_OK without any rows is enough, as the test looks
        // at the question and not at the answer.
        const auto* view = reinterpret_cast<const BYTE*>(clcmd::textAt(c.cmd, clcmd::kCmdRelationsSearchView));
        asked.clear();
        for (DWORD i = 0; i < clcmd::wordAt(view, viewsettings::kPropertyList); ++i)
            asked.push_back(clcmd::fieldText(view, viewsettings::kPropertyList + 4 + i * 65, 65));
        return S_OK;
    });
    for (const auto& [view, expected] : {std::pair{"<Fixed View>", std::vector<std::string>{"Title", "Owner"}},
                                         std::pair{"Relations View", std::vector<std::string>{"Owner"}}}) {
        ListWindow w({"Title", "Owner"}, 0x10 | 0x20);
        nameView(w.state, view);
        w.load({documentRow("P1", {"assembly", "jsmith"})});
        // A value that matches neither expectation. If the click did not reach the library, the
        // result of the round before, or an empty list, could not be mistaken for an answer.
        asked = {"not asked"};
        vyxdoclistview_HandleLButtonDown(&w.state, 4, 2);
        EXPECT_EQ(asked, expected) << view;
    }
    ui.takeFailures();
}

// The desktop and the dialogs bind the document list's functions by name.
TEST(DocListView, TheListsFunctionsAreExportedByTheirPlainNames)
{
    // Lists the dynamic symbols that the built library defines, since a lookup by name at run time
    // sees exactly those. The check for an empty output tells a failed run of the tool from a
    // function that is not exported.
    const std::string exported =
        toolOutput("nm -D --defined-only '" + plat::moduleFolder() + "/libQanClCmd.so'");
    ASSERT_FALSE(exported.empty());
    // The search text is " T ", the name and a line end. The line end keeps
    // vyxdoclistview_Initialize from being found inside vyxdoclistview_InitializeCtrl, and the " T
    // " right before the name rejects C++ mangled names, which have a prefix.
    for (const char* name :
         {"vyxdoclistview_InitializeCtrl", "vyxdoclistview_Initialize", "vyxdoclistview_LoadViewFromDesktopLib",
          "vyxdoclistview_InsertDocListColumns", "vyxdoclistview_GetDisplayPropertiesFromViewProperties",
          "vyxdoclistview_GetDocPropDefList", "vyxdoclistview_LoadDocList", "vyxdoclistview_GetDocIdListResults",
          "vyxdoclistview_LoadDocIdListResults", "vyxdoclistview_RefreshDocIdListResults",
          "vyxdoclistview_ClearResults", "vyxdoclistview_Free", "vyxdoclistview_GetDispInfo",
          "vyxdoclistview_CustomDraw", "vyxdoclistview_HandleItemChanging", "vyxdoclistview_HandleLButtonDown",
          "vyxdoclistview_UserSortHandleColumnClick", "vyxdoclistview_GetDocIds", "vyxdoclistview_GetDocIdResults",
          "vyxdoclistview_LoadImage", "vyxdoclistview_GetCheckoutStateImageMask"})
        EXPECT_NE(exported.find(std::string(" T ") + name + "\n"), std::string::npos) << name;
}
