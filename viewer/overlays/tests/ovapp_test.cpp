// viewer/overlays/tests/ovapp_test.cpp — the library state: defaults and
// stamps for a new manager, versions, the factory, the settings of
// "lumoview.ini", the language library and the defaults file.

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovstorage.h"
#include "viewer/overlays/tests/ovtest_support.h"

#include "tests/support/testing.h"

#include "platform/headless.h"
#include "platform/profile.h"
#include "platform/winuser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qzov;
using ovtest::Host;

namespace {

// A state with no defaults, stamps or colours and the English texts.
class OverlayLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ovApp() is the one library state that these tests share, so what an earlier test left
        // behind is dropped before the next begins. The texts are loaded here because several
        // tests compare messages with ovApp().String().
        ovApp().ForgetDefaults();
        ASSERT_TRUE(ovApp().LoadResources("ENU"));
    }
    void TearDown() override { ovApp().ForgetDefaults(); }
};

std::string profileValue(const char* section, const char* key)
{
    char out[64] = {};
    plat::profileGetString(section, key, "<none>", out, sizeof out, "lumoview.ini");
    return out;
}

} // namespace

// The stored type code is checked against the position: index 0 holds code 1 and index 9 holds
// code 10. GetStoredTypeCode is used because GetTypeCode would not give every kind its own number.
TEST_F(OverlayLibrary, TheFirstManagerMakesTenDefaultsAndOneStampAndTheNextNone)
{
    Host first(800, 600);
    ASSERT_TRUE(ovApp().PrepareForManager(&first));
    ASSERT_EQ(ovApp().defaults().size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(ovApp().defaults()[i]->GetStoredTypeCode(), i + 1);   // a hyperlink area's type query answers 4
        // The defaults belong to no manager, although a manager's arrival made them. They outlive
        // that manager, so a pointer to it would be left dangling.
        EXPECT_EQ(ovApp().defaults()[i]->manager, nullptr);
    }
    ASSERT_EQ(ovApp().stamps().size(), 1u);
    EXPECT_EQ(ovApp().stamps()[0]->GetTypeCode(), kOvStamp);
    // The kinds' own defaults, not the base class's.
    EXPECT_EQ(ovApp().FindDefault(kOvHighlight)->fillColor, 0x00FFFFu);
    EXPECT_EQ(ovApp().FindDefault(kOvArrow)->headLength, 25);

    // The address is kept because the sizes alone could not show the difference between a list
    // left as it was and one rebuilt with ten new objects.
    const CqzOvBase* kept = ovApp().defaults()[0].get();
    Host second(100, 100);
    ASSERT_TRUE(ovApp().PrepareForManager(&second));
    EXPECT_EQ(ovApp().defaults().size(), 10u);
    EXPECT_EQ(ovApp().stamps().size(), 1u);
    EXPECT_EQ(ovApp().defaults()[0].get(), kept);
}

TEST_F(OverlayLibrary, OnlyTheThreeDataVersionsCanBeSet)
{
    // The write version belongs to the shared state and decides the format of later saves, so it
    // is put back at the end.
    const std::uint32_t kept = ovApp().writeVersion();
    struct Case {
        std::uint32_t version;
        bool taken;
    } cases[] = {{0x20002, true}, {0x20021, true}, {0x20022, true}, {0x20020, false}, {0, false}, {0x30022, false}};
    for (const Case& c : cases) {
        // A refused version must leave the last accepted one in place. After 0x20022 is taken, the
        // cases 0x20020, 0 and 0x30022 all still find 0x20022.
        const std::uint32_t before = ovApp().writeVersion();
        // Without this, the code 34 of one refused case would still stand in the record and could
        // pass for the result of the next.
        ovApp().errors.clear(nullptr);
        EXPECT_EQ(ovApp().SetVersion(c.version), c.taken) << std::hex << c.version;
        EXPECT_EQ(ovApp().writeVersion(), c.taken ? c.version : before) << std::hex << c.version;
        EXPECT_EQ(ovApp().errors.libraryRecord().code, c.taken ? 0 : 34) << std::hex << c.version;
    }
    ovApp().SetVersion(kept);
}

TEST_F(OverlayLibrary, TheFactoryCountsTheLowSixteenBitsAndRefusesOtherCodes)
{
    // The host is declared before the annotations, so it is destroyed after them and their manager
    // pointer stays valid for their whole life.
    Host host(800, 600);
    // Gives the host an error record of its own. The refusal below is looked up there with
    // select(&host), not in the library's record.
    ovApp().errors.add(&host);
    // Starts at -1, a value neither kind answers, so that the 0 for a text shows that the factory
    // wrote it.
    int drag = -1;
    // 0x10001 has the low sixteen bits 0x0001, which is the text kind; the bit above them does not
    // make the code unknown.
    std::unique_ptr<CqzOvBase> text(ovApp().MakeAnnotation(&host, 0x10001, 815, &drag));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->GetTypeCode(), kOvText);
    EXPECT_EQ(text->manager, &host);
    EXPECT_EQ(drag, 0);
    std::unique_ptr<CqzOvBase> line(ovApp().MakeAnnotation(&host, kOvLine, 815, &drag));
    EXPECT_EQ(drag, 1);

    // The kinds run from 1 to 10, so 11 is the first code past them. The 815 passed here is a
    // string id: it comes back in parentheses below the text of error 3.
    EXPECT_EQ(ovApp().MakeAnnotation(&host, 11, 815, &drag), nullptr);
    EXPECT_EQ(ovApp().errors.select(&host).code, 3);
    const std::string shown = ovApp().errors.errorString(&host, 3);
    EXPECT_EQ(shown, ovApp().String(3) + "\r\n\r\n(" + ovApp().String(815) + ")");

    // A manager that is gone: the annotation cannot attach, error 6 in the library's record.
    std::unique_ptr<Host> gone = std::make_unique<Host>(10, 10);
    // Only the address is kept, and the object behind it is destroyed on the next line.
    // MakeAnnotation has to find out that it names no live manager, and the error goes to the
    // library's record.
    COvHost* stale = gone.get();
    gone.reset();
    ovApp().errors.clear(nullptr);
    EXPECT_EQ(ovApp().MakeAnnotation(stale, kOvRectangle, 0, nullptr), nullptr);
    EXPECT_EQ(ovApp().errors.libraryRecord().code, 6);
    ovApp().errors.remove(&host);
}

TEST_F(OverlayLibrary, TheProfileGainsItsMissingKeysAndTheNoteMinimumFollowsTheSize)
{
    const std::string ini = plat::profilePath("lumoview.ini");
    // Starts from no file at all, so both keys are missing when the settings are read. The "0"
    // values found afterwards were therefore written by ReadSettings itself.
    std::filesystem::remove(ini);
    ovApp().ReadSettings();
    EXPECT_EQ(profileValue("PRINT", "MakeTransparent white"), "0");
    EXPECT_EQ(profileValue("View Options", "Transparent Sticky Notes"), "0");
    EXPECT_EQ(ovApp().makeTransparentWhite, 99);   // behaves as 0: only 1 counts
    EXPECT_EQ(ovApp().transparentStickyNotes, 0);

    struct Case {
        const char* size;
        std::int32_t height;
    } cases[] = {{"8", -11000}, {"9", 0}, {"10", -13000}, {"12", -16000}, {"x", 0}};
    // The height is not worked out for just any number: 9 ends at 0 just as the unreadable "x"
    // does, while 8, 10 and 12 have heights of their own. Each round writes the key first, since
    // ReadSettings takes the size from the file.
    for (const Case& c : cases) {
        plat::profileWriteString("View Options", "MinimumNoteFontSize", c.size, "lumoview.ini");
        ovApp().ReadSettings();
        EXPECT_EQ(ovApp().minimumNoteFontHeight, c.height) << c.size;
    }
    // The file is removed so that no later test reads the last size written here. The state itself
    // is not read again and keeps the result for "x", a height of 0.
    std::filesystem::remove(ini);
}

TEST_F(OverlayLibrary, OnlyLettersReachTheLanguageLibrarysName)
{
    struct Case {
        const char* tag;
        bool usable;
    } cases[] = {{"ENU", true}, {"deu", true}, {"ABCDEFGH", true}, {"", false}, {"ABCDEFGHI", false},
                 {"../x", false}, {"EN1", false}, {"EN U", false}};
    // A tag is one to eight letters of either case: eight pass and nine do not. It becomes part of
    // a file name, as in lumovXYZ.dll, so dots, slashes, digits and spaces are refused.
    for (const Case& c : cases)
        EXPECT_EQ(isOvLanguageTag(c.tag), c.usable) << c.tag;

    plat::HeadlessUi ui;
    // A failed load puts up a message box, so an answer must be ready before the two calls below.
    ui.answerMessageBoxes(plat::IDOK);
    const plat::ModuleHandle kept = ovApp().resources();
    // The two loads fail for different reasons: the first tag contains characters that are not
    // letters, while "XYZ" is a usable tag for which no library is found. Both show a box, hence
    // the count of two.
    EXPECT_FALSE(ovApp().LoadResources("../../lumovENU"));
    EXPECT_FALSE(ovApp().LoadResources("XYZ"));
    EXPECT_EQ(ovApp().resources(), kept);   // the previous texts stay
    ASSERT_EQ(ui.messageBoxes().size(), 2u);
    EXPECT_EQ(ui.messageBoxes()[1].text, "Unable to road resources: lumovXYZ.dll");
}

TEST_F(OverlayLibrary, TheDefaultsFileIsACompoundFileThatRoundTrips)
{
    Host host(800, 600);
    ASSERT_TRUE(ovApp().PrepareForManager(&host));
    // The colour, the user data and the custom colours are changed from what a new state holds, so
    // that finding them after the load proves they came from the file and not from freshly made
    // defaults.
    ovApp().FindDefault(kOvRectangle)->fillColor = 0x123456;
    const plat::BYTE data[] = {1, 2, 3, 4};
    ovApp().FindDefault(kOvPen)->SetUserData(data, 4);
    ovApp().customColours() = {0x00AA00};
    const std::string file = (qantest::freshFolder() / "defaults.ovd").string();
    ASSERT_EQ(ovApp().SaveDefaults(file.c_str()), 1);

    // Another reader of the format finds the stream, led by the version.
    const std::string listing = qantest::commandOutput(
        "/usr/bin/python3 -c \"import olefile,sys\n"
        "o=olefile.OleFileIO(sys.argv[1],raise_defects=olefile.DEFECT_INCORRECT)\n"
        "d=o.openstream('OverlayDefaults/AnnotationDefaults').read()\n"
        "print(o.listdir(), d[:4].hex(), int.from_bytes(d[4:6],'little'))\" '" + file + "' 2>&1");
    // 22000200 is the version 0x20022 with its low byte first, and 10 is the 16-bit count of
    // defaults behind it. The command's error output is captured too, so a failure in Python shows
    // up in this comparison.
    EXPECT_EQ(listing, "[['OverlayDefaults', 'AnnotationDefaults']] 22000200 10\n");

    // Empties the state between saving and loading; otherwise the checks below would pass on the
    // objects still in memory.
    ovApp().ForgetDefaults();
    ASSERT_EQ(ovApp().LoadDefaults(file.c_str(), "ENU"), 1);
    ASSERT_EQ(ovApp().defaults().size(), 10u);
    EXPECT_EQ(ovApp().stamps().size(), 1u);
    EXPECT_EQ(ovApp().FindDefault(kOvRectangle)->fillColor, 0x123456u);
    EXPECT_EQ(ovApp().FindDefault(kOvPen)->userData, (std::vector<plat::BYTE>{1, 2, 3, 4}));
    EXPECT_EQ(ovApp().customColours(), (std::vector<COLORREF>{0x00AA00}));
}

TEST_F(OverlayLibrary, AnOlderDefaultsFileIsReadAndTheWriteVersionStays)
{
    Host host(800, 600);
    ASSERT_TRUE(ovApp().PrepareForManager(&host));
    const std::string file = (qantest::freshFolder() / "old.ovd").string();
    {
        // The guard covers just this block, so the file is written as 0x20021 while the version
        // read after the block is the usual one. Loading must not carry the file's older version
        // into later saves.
        ovtest::VersionGuard older(kOvVersion20021);
        ASSERT_EQ(ovApp().SaveDefaults(file.c_str()), 1);
    }
    const std::uint32_t before = ovApp().writeVersion();
    ovApp().ForgetDefaults();
    ASSERT_EQ(ovApp().LoadDefaults(file.c_str(), "ENU"), 1);
    EXPECT_EQ(ovApp().defaults().size(), 10u);
    EXPECT_EQ(ovApp().writeVersion(), before);
}

TEST_F(OverlayLibrary, DefaultsFailuresAreInformationInTheLibraryRecord)
{
    const std::filesystem::path folder = qantest::freshFolder();
    // A file that is not there is made, empty; its stream then cannot be read.
    const std::string missing = (folder / "none.ovd").string();
    EXPECT_EQ(ovApp().LoadDefaults(missing.c_str(), "ENU"), 0);
    EXPECT_TRUE(std::filesystem::exists(missing));
    EXPECT_EQ(ovApp().errors.libraryRecord().code, 17);
    EXPECT_EQ(ovApp().errors.libraryRecord().severity, kSeverityInformation);

    // A stream of an unknown version.
    const std::string odd = (folder / "odd.ovd").string();
    {
        // Builds a proper compound file with the expected storage and stream names, so that the
        // version 0x20020 is what makes the load fail. Archive, sub-storage and root are closed in
        // that order, the root by leaving the block, before LoadDefaults opens the file again.
        COvRootStorage root;
        root.Open(odd.c_str(), false, false);
        std::unique_ptr<COvStorage> sub = root.OpenSubStorage("OverlayDefaults", false);
        std::unique_ptr<OvArchive> ar = sub->OpenArchive("AnnotationDefaults");
        ar->writeU32(0x20020);
        ASSERT_TRUE(COvStorage::CloseArchive(std::move(ar)));
        closeOvStorage(std::move(sub), true);
    }
    EXPECT_EQ(ovApp().LoadDefaults(odd.c_str(), "ENU"), 0);
    EXPECT_EQ(ovApp().errors.libraryRecord().code, 31);
    EXPECT_NE(std::string(ovApp().errors.errorString(nullptr, 31)).find(ovApp().String(834)), std::string::npos);

    // A file that is no compound file at all.
    const std::string text = (folder / "text.ovd").string();
    // The temporary stream is destroyed at the end of this statement, which writes out and closes
    // the file before it is loaded. The error is 15, distinct from 17 for the unreadable stream
    // and 31 for the unknown version.
    std::ofstream(text) << "not a compound file";
    EXPECT_EQ(ovApp().LoadDefaults(text.c_str(), "ENU"), 0);
    EXPECT_EQ(ovApp().errors.libraryRecord().code, 15);
}

TEST(OverlayMessages, ExceptionsTurnIntoTheirStringIds)
{
    struct Case {
        OvException e;
        int id;
    } cases[] = {
        {{OvException::file, 3, 0}, 2403},
        {{OvException::ole, 0, plat::hresult(0x80030002)}, 2402},
        {{OvException::ole, 0, plat::hresult(0x80004005)}, 1276},
        {{OvException::archive, 5, 0}, 2305},
        {{OvException::memory, 0, 0}, 1273},
        {{OvException::notSupported, 0, 0}, 1274},
        {{OvException::resource, 0, 0}, 1275},
        {{OvException::other, 0, 0}, 1277},
    };
    // In these cases the cause is added to a base for its kind: file cause 3 gives 2400 + 3 and
    // archive cause 5 gives 2300 + 5. Of the two OLE results, the storage code 0x80030002 has a
    // string of its own, while the general 0x80004005 gets 1276.
    for (const Case& c : cases)
        EXPECT_EQ(ovExceptionStringId(&c.e), c.id) << c.id;
    // A null exception is answered like one of the kind other.
    EXPECT_EQ(ovExceptionStringId(nullptr), 1277);

    // This test does not use the fixture, so it loads the texts it compares with.
    ASSERT_TRUE(ovApp().LoadResources("ENU"));
    std::string text = "kept";
    const OvException file{OvException::file, 3, 0};
    ovExceptionMessage(&file, text);
    EXPECT_EQ(text, ovApp().String(2403));
}

TEST_F(OverlayLibrary, NewDefaultsComeFromAnAnnotationAndStampsStaySortedByText)
{
    Host host(800, 600);
    ASSERT_TRUE(ovApp().PrepareForManager(&host));
    std::unique_ptr<CqzOvBase> rectangle(ovApp().MakeAnnotation(&host, kOvRectangle, 0, nullptr));
    rectangle->fillColor = 0x0000AA;
    // The rectangle gets a position so that the check below can show that a default takes over the
    // look of an annotation but not its place.
    rectangle->SetRect(1, 2, 3, 4);
    ASSERT_EQ(ovApp().MakeDefaultFrom(&host, rectangle.get()), 1);
    EXPECT_EQ(ovApp().FindDefault(kOvRectangle)->fillColor, 0x0000AAu);
    EXPECT_EQ(ovApp().FindDefault(kOvRectangle)->objectRect, OvRect{});

    // "B" comes twice to show that stamps are added even when their texts are equal, whereas
    // another kind has its one default replaced. FindDefault answers the stamp made last, wherever
    // sorting put it.
    for (const char* text : {"M", "B", "Z", "B"}) {
        std::unique_ptr<CqzOvBase> stamp(ovApp().MakeAnnotation(&host, kOvStamp, 0, nullptr));
        stamp->text = text;
        ASSERT_EQ(ovApp().MakeDefaultFrom(&host, stamp.get()), 1) << text;
        EXPECT_EQ(*ovApp().FindDefault(kOvStamp)->GetText(), text);
    }
    std::vector<std::string> order;
    for (const auto& s : ovApp().stamps())
        order.push_back(s->GetText() ? *s->GetText() : "");
    // The first is the library's own stamp, with the kind's default text.
    EXPECT_EQ(order, (std::vector<std::string>{ovApp().String(865), "B", "B", "M", "Z"}));
    EXPECT_FALSE(host.creating());

    // A plain base object belongs to none of the ten kinds, so there is no default for it to
    // replace, and the answer is 0 as for null.
    CqzOvBase loose;
    EXPECT_EQ(ovApp().MakeDefaultFrom(&host, nullptr), 0);
    EXPECT_EQ(ovApp().MakeDefaultFrom(&host, &loose), 0);   // a type code without a default
}

TEST(OverlayRecordBuffers, EveryCountedPartGetsItsBufferAndFreeingReleasesThemAll)
{
    // Counts are compared with this starting value, so slots that are already in use do not
    // disturb the test.
    const std::uint32_t live = plat::slots::liveCount();
    QzOvAttributes r{};
    r.userDataSize = 3;
    r.rowCount = 2;
    r.longestRow = 5;
    r.stampTextLength = 4;
    r.penPointCount = 6;
    CqzOvApp::AllocateRecordBuffers(r);
    ASSERT_TRUE(r.userData.get() && r.rows.get() && r.rowRects.get() && r.stampText.get() && r.penPoints.get());
    EXPECT_TRUE(r.title.empty());   // a count of 0 gets nothing
    for (int i = 0; i < 2; ++i) {
        // The rows buffer holds slot ids, not pointers, so each row is reached through fromId. A
        // longest row of 5 puts the closing zero at index 5, which means room for at least six
        // characters.
        char* row = plat::Slot<char>::fromId(r.rows.get()[i]).get();
        ASSERT_TRUE(row);
        EXPECT_EQ(row[5], 0);
    }
    r.penPoints.get()[5] = {7, 8};
    // Seven slots: user data, the row list, the row rectangles, the stamp text, the pen points,
    // and one for each of the two rows.
    EXPECT_EQ(plat::slots::liveCount(), live + 7);
    CqzOvApp::FreeRecordBuffers(r);
    EXPECT_TRUE(r.userData.empty() && r.rows.empty() && r.rowRects.empty() && r.stampText.empty() &&
                r.penPoints.empty());
    // The rows' ids are lost once the row list is freed, so this count is what shows that the two
    // row slots were released as well.
    EXPECT_EQ(plat::slots::liveCount(), live);
}
