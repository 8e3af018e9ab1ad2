// viewer/overlays/tests/ovpersist_test.cpp — a manager's annotations in the
// overlay object file: name lists, load and save of pages, and cycles.

#include "viewer/overlays/manager.h"
#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovfile.h"
#include "viewer/overlays/ovstamp.h"
#include "viewer/overlays/qzoverlay.h"

#include "tests/support/childprocess.h"
#include "tests/support/testing.h"
#include "tests/support/this_program.h"

#include "platform/storage.h"
#include "platform/stream.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <filesystem>

using namespace qzov;

namespace {

// A drawn kind standing in for the kinds' own modules; a negative class
// data size makes its write fail.
class Stored : public COvGraphicBase {
public:
    // Shared by every Stored, including those the registered maker creates during a load. The
    // starting value matches no rectangle used here, so writes go through until a test sets it to
    // the left edge of the annotation that must fail.
    static int failingLeft;
    Stored() { typeCode = kOvLine; }
    std::uint16_t GetTypeCode() const override { return kOvLine; }
    std::uint8_t GetObjectKind() const override { return 13; }
    int GetClassDataSize() const override { return objectRect.left == failingLeft ? -1 : 0; }
};
int Stored::failingLeft = -12345;

class Persistence : public ::testing::Test {
protected:
    // Kind maker and object file name are settings of the whole process, so both are set before
    // the manager exists and undone in TearDown. The former kOvLine maker is kept for that; from
    // here on a line read from a file comes back as a Stored.
    void SetUp() override
    {
        before_ = registerOvKind(kOvLine, [] { return static_cast<CqzOvBase*>(new Stored); });
        path_ = (qantest::freshFolder("ovpersist") / "pages.ovl").string();
        ASSERT_EQ(qzOvTLSetObjFileName(path_.c_str()), 1);
        handle_ = qzOverlayInitImage(800, 600);
        ASSERT_NE(handle_, 0u);
        manager_ = CqzOvManager::fromHandle(handle_);
        // The saves put this number beside each name in the file, and made names start with it: 12
        // gives the prefix 0012.
        manager_->imageNumber = 12;
        manager_->xResolution = manager_->yResolution = 200;
    }
    // The file name, the kind maker and failingLeft outlive the fixture, so each is put back;
    // otherwise the next test in the same process would start with this one's settings.
    void TearDown() override
    {
        qzOverlayDeInitImage(handle_);
        qzOvTLSetObjFileName("");
        registerOvKind(kOvLine, before_);
        Stored::failingLeft = -12345;
    }

    // Builds an annotation by hand and gives it to the manager. Nothing here deletes it after
    // append.
    void add(const char* name, OvRect rect)
    {
        auto* a = new Stored;
        a->Attach(manager_);
        a->objectRect = rect;
        a->SetName(name);
        manager_->append(a);
        // Relies on append having added an entry to names for the new annotation. That entry is
        // overwritten with the name as the annotation reports it: SetName("A") reads back as
        // A0000000, the padded form that the file lists.
        manager_->names.back() = a->GetName();
    }

    // Returns the file's blocks in file order as name|image pairs joined by more bars. A file that
    // cannot be opened gives an empty string, so a missing file and an empty list look the same to
    // the caller.
    std::string fileNames()
    {
        TLFILE_HANDLE f = TLFileOpen(path_.c_str(), 1);
        std::string list;
        if (f)
            CFileObject::fromHandle(f)->ListNames(true, list);
        TLFileDelete(f);
        return list;
    }

    // Annotations go first, then the page. A failed first call skips the second and the result is
    // 0, so the error left behind belongs to the call that failed.
    std::int32_t saveAll() { return qzOverlayObjSave(handle_, 1, 12, nullptr, nullptr) && qzOverlaySave(handle_, 1, 12, nullptr); }
    std::int32_t loadAll(std::int32_t image = 12)
    {
        // The reverse order of saveAll: the page load fills the manager's name list, and the
        // annotations are read after it.
        return qzOverlayLoad(handle_, 1, image, nullptr) && qzOverlayObjLoad(handle_, 1, image, nullptr, nullptr, nullptr);
    }

    OvKindMaker before_ = nullptr;
    std::string path_;
    QZOV_HANDLE handle_ = 0;
    // Looked up from handle_ and not owned here; it must not be used once TearDown has given the
    // handle up.
    CqzOvManager* manager_ = nullptr;
};

} // namespace

TEST_F(Persistence, APageRoundTripsAndCyclesLeaveOneBlockPerAnnotation)
{
    add("00120001", {0, 0, 100, 50});
    add("00120002", {10, 20, 300, 200});
    ASSERT_EQ(saveAll(), 1);
    const std::string written = fileNames();
    EXPECT_EQ(written, "00120001|12|00120002|12");
    // One save came before the loop and ten follow in it. If a save added blocks instead of
    // replacing them, the file would end with 22 names rather than 2.
    for (int cycle = 0; cycle < 10; ++cycle) {
        ASSERT_EQ(loadAll(), 1) << cycle;
        ASSERT_EQ(saveAll(), 1) << cycle;
    }
    EXPECT_EQ(fileNames(), written);
    ASSERT_EQ(loadAll(), 1);
    // Each load ran on a manager that already held both annotations, so a count of 2 shows that
    // loading replaces them and does not add to them.
    ASSERT_EQ(manager_->count(), 2);
    EXPECT_EQ(manager_->names, (std::vector<std::string>{"00120001", "00120002"}));
    EXPECT_EQ(manager_->at(1)->objectRect, (OvRect{10, 20, 300, 200}));
    EXPECT_EQ(manager_->at(1)->GetName(), "00120002");
}

TEST_F(Persistence, TheNameListTakesTheImagesNamesOnceInFileOrder)
{
    TLFILE_HANDLE f = TLFileOpen(path_.c_str(), 0);
    // Blocks are written through the file layer, past the manager, so the test controls order and
    // spelling. Q belongs to image 13 and is passed over; p differs from P only by case and counts
    // as the same name.
    for (auto [name, image] : {std::pair{"P", 12}, {"Q", 13}, {"R", 12}, {"p", 12}}) {
        TLFileBeginImage(f, image, 0, 0, 0, 200, 200);
        Stored a;
        a.objectRect = {0, 0, 10, 10};
        ASSERT_EQ(CFileObject::fromHandle(f)->WriteObject(name, &a), 1);
        ASSERT_EQ(TLFileEndObject(f, 1), 1);
        TLFileEndImage(f, 0);
    }
    // The writing handle is given up before the load below goes to the same file.
    TLFileDelete(f);
    ASSERT_EQ(qzOverlayLoad(handle_, 1, 12, nullptr), 1);
    EXPECT_EQ(manager_->names, (std::vector<std::string>{"P0000000", "R0000000"})) << "p0000000 is P's duplicate";
    EXPECT_EQ(manager_->width, 800) << "the manager keeps its own size";

    // Names made for the image: the lowest free sequence number.
    manager_->names = {"00120001", "00120003", "notmine"};
    // Sequence numbers 1 and 3 are taken and notmine does not fit the pattern, so the gap at 2 is
    // used rather than the next number after the highest.
    EXPECT_EQ(generateOvName(*manager_), "00120002");
    // 123456 - 65536 = 57920. That prefix uses five of the eight characters, so 57920001 is
    // sequence 001 and the next free name ends in 002.
    manager_->imageNumber = 123456 & 0xFFFF;   // five digits leave three
    manager_->names = {"57920001"};
    EXPECT_EQ(generateOvName(*manager_), "57920002");
    manager_->imageNumber = 7;
    manager_->names.clear();
    EXPECT_EQ(generateOvName(*manager_), "00070001");
}

TEST_F(Persistence, SavingAllWritesWhatItCanAndReportsTheFirstFailure)
{
    add("A", {0, 0, 10, 10});
    add("B", {5, 0, 10, 10});
    add("C", {0, 0, 30, 30});
    // B has its left edge at 5 and now fails; A and C start at 0 and are still written. The call
    // returns 0, yet the block after the failed one reaches the file.
    Stored::failingLeft = 5;
    EXPECT_EQ(qzOverlayObjSave(handle_, 1, 12, nullptr, nullptr), 0);
    EXPECT_EQ(qzOverlayGetLastError(handle_, nullptr), 14);
    EXPECT_EQ(fileNames(), "A0000000|12|C0000000|12");

    // A name the manager no longer holds is removed from the file.
    EXPECT_EQ(qzOverlayObjSave(handle_, 1, 12, nullptr, "A0000000"), 1) << "held: written";
    // Only the name list changes; the annotation itself stays with the manager. The list decides
    // whether a name is held, so saving the old name now deletes its block and still returns 1.
    manager_->names[0] = "GONE";
    EXPECT_EQ(qzOverlayObjSave(handle_, 1, 12, nullptr, "A0000000"), 1);
    EXPECT_EQ(fileNames(), "C0000000|12");
    // The name is now in neither the manager nor the file, so there is nothing to write or remove
    // and the call fails.
    EXPECT_EQ(qzOverlayObjSave(handle_, 1, 12, nullptr, "A0000000"), 0);
    EXPECT_EQ(qzOverlayGetLastError(handle_, nullptr), 25);
}

// A stamp read back keeps the place it was saved at: the load made it live
// as if the user had just placed it, at the display's working point, and
// it came back in the image's corner.
TEST_F(Persistence, AStampComesBackWhereItWasSaved)
{
    ASSERT_TRUE(ovApp().LoadResources("ENU"));
    auto* stamp = new CqzOvObjStamp;
    ASSERT_EQ(stamp->Attach(manager_), 1);
    stamp->SetText("PAID");
    stamp->textRect = stamp->objectRect = {420, 300, 620, 348};
    stamp->GetUpdateRect(nullptr);
    // Taken after GetUpdateRect, so the comparison uses whatever rectangle that call leaves, not
    // the one assigned above.
    const OvRect saved = stamp->objectRect;
    manager_->append(stamp);
    manager_->names.back() = stamp->GetName();
    ASSERT_EQ(saveAll(), 1);
    ASSERT_EQ(loadAll(), 1);
    ASSERT_EQ(manager_->count(), 1);
    // Guards the static_cast below. The fixture replaces the maker for kOvLine alone, so a stamp
    // must come back as its own class.
    ASSERT_TRUE(manager_->at(0)->IsKindOf(&CqzOvObjStamp::kClass));
    EXPECT_EQ(manager_->at(0)->objectRect, saved);
    EXPECT_EQ(static_cast<CqzOvObjStamp*>(manager_->at(0))->textRect.left, 420);
}

TEST_F(Persistence, ASaveWritesTheImageItIsGivenAndTheManagerKeepsItsOwn)
{
    // The manager holds image 12; each row saves one annotation and names
    // the image its block goes to.
    const struct {
        // 15 is used as given. 0, -3 and 0x10000, one more than 16 bits can hold, fall back to the
        // manager's 12.
        std::int32_t image;
        const char* names;
    } cases[] = {{15, "A0000000|15"}, {0, "A0000000|12"}, {-3, "A0000000|12"}, {0x10000, "A0000000|12"}};
    add("A", {0, 0, 10, 10});
    for (const auto& c : cases) {
        // Each row starts without a file; otherwise the block written for image 15 would still be
        // listed in the rows that expect image 12.
        std::filesystem::remove(path_);
        ASSERT_EQ(qzOverlayObjSave(handle_, 1, c.image, nullptr, nullptr), 1) << c.image;
        ASSERT_EQ(qzOverlaySave(handle_, 1, c.image, nullptr), 1) << c.image;
        EXPECT_EQ(fileNames(), c.names) << c.image;
        EXPECT_EQ(manager_->imageNumber, 12) << c.image;
    }
}

TEST_F(Persistence, StorageIsRefusedAndImageSizesNeedABlock)
{
    EXPECT_EQ(qzOverlayLoadFromStorage(handle_, nullptr), 0);
    EXPECT_EQ(qzOverlayGetLastError(handle_, nullptr), 43);
    EXPECT_EQ(qzOverlayObjSaveToStorage(handle_, nullptr, "X"), 0);
    EXPECT_EQ(qzOverlayGetLastError(handle_, nullptr), 43);
    EXPECT_EQ(qzOverlayCanUseOLEStorage(), 0);
    // With no manager to hold the error, it is read back through handle 0. The calls below that
    // take no handle report there too.
    EXPECT_EQ(qzOverlayLoad(0, 1, 12, nullptr), 0);
    EXPECT_EQ(qzOverlayGetLastError(0, nullptr), 1);

    add("A", {0, 0, 10, 10});
    ASSERT_EQ(saveAll(), 1);
    // Preset to -1 so that the zeros checked below prove that a refused call still writes both
    // sizes.
    std::int32_t w = -1, h = -1;
    // The file was saved for image 12 only, so asking for 13 finds no block.
    EXPECT_EQ(qzOverlayGetImageSize(13, path_.c_str(), &w, &h), 0);
    EXPECT_EQ(qzOverlayGetLastError(0, nullptr), 18);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(qzOverlayGetImageSize(12, path_.c_str(), &w, &h), 1);
    EXPECT_EQ(qzOverlayLoad(handle_, 1, 12, "/no/such/folder/x.ovl"), 1) << "the object file name holds";
    // Clearing the name makes the path argument count: the same call that just succeeded now fails
    // on the missing folder.
    qzOvTLSetObjFileName("");
    EXPECT_EQ(qzOverlayLoad(handle_, 1, 12, "/no/such/folder/x.ovl"), 0);
    EXPECT_EQ(qzOverlayGetLastError(handle_, nullptr), 44);
}

namespace {

// The defaults' object file, the written version and the image size of a
// storage, with their refusals.
TEST_F(Persistence, TheDefaultsFileTheVersionAndTheStoragesImageSizeAnswerAndRefuse)
{
    const std::string defaults = (std::filesystem::path(path_).parent_path() / "defaults.ovl").string();
    EXPECT_EQ(qzOvTLSetDefFileName(nullptr), 0);
    EXPECT_EQ(qzOverlayGetLastError(0, nullptr), 8);
    ASSERT_EQ(qzOvTLSetDefFileName(defaults.c_str()), 1);
    EXPECT_EQ(qzOvTLSetDefFileName(nullptr), 0);
    EXPECT_EQ(ovApp().defaultsFileName, defaults) << "a refused name keeps the one before";
    const std::string settings = (std::filesystem::path(path_).parent_path() / "settings.stg").string();
    EXPECT_EQ(qzOverlaySaveDefaults(settings.c_str()), 1);
    EXPECT_TRUE(std::filesystem::exists(defaults)) << "the defaults go to the object file named";
    EXPECT_FALSE(std::filesystem::exists(settings));
    // An empty string is accepted where null is refused. It clears the process-wide name, so later
    // tests do not write defaults into this folder.
    ASSERT_EQ(qzOvTLSetDefFileName(""), 1);

    EXPECT_EQ(qzOverlayGetVersion(), 0x20022u);
    // 0x20020 and 0x20023 lie just outside the accepted pair 0x20021 and 0x20022, and 0x20001 just
    // below the accepted 0x20002. A refusal leaves the current version as it was.
    for (std::uint32_t refused : {0u, 0x20020u, 0x20023u, 0x20001u}) {
        EXPECT_EQ(qzOverlaySetVersion(refused), 0) << std::hex << refused;
        EXPECT_EQ(qzOverlayGetLastError(0, nullptr), 34);
        EXPECT_EQ(qzOverlayGetVersion(), 0x20022u);
    }
    // 0x20022 comes last so that the process-wide version ends where it began. A success also
    // resets the error, which the refusals above left at 34.
    for (std::uint32_t version : {0x20002u, 0x20021u, 0x20022u}) {
        EXPECT_EQ(qzOverlaySetVersion(version), 1);
        EXPECT_EQ(qzOverlayGetLastError(0, nullptr), 0);
        EXPECT_EQ(qzOverlayGetVersion(), version);
    }

    // Once the library works on object files (this manager bound them), a
    // storage's image size is refused.
    std::int32_t w = -1, h = -1;
    EXPECT_EQ(qzOverlayGetImageSizeFromStorage(nullptr, &w, &h), 0);
    EXPECT_EQ(qzOverlayGetLastError(0, nullptr), 18);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

// Run on its own by the test below: a process whose library has never bound
// its object-file functions reads the size from the storage's header stream.
TEST(OverlayStorageMode, DISABLED_ReadsTheImageSizeOfAStorage)
{
    ASSERT_TRUE(ovApp().LoadResources("ENU"));
    // This holds only in a process where no earlier test has switched the library to object files,
    // which is why the test is not run with the others.
    ASSERT_FALSE(ovApp().objectFileMode());
    plat::IStorage* root = nullptr;
    ASSERT_EQ(plat::StgCreateDocfile(nullptr, plat::STGM_CREATE | plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE, 0,
                                     &root),
              plat::S_OK);
    std::int32_t w = -1, h = -1;
    EXPECT_EQ(qzOverlayGetImageSizeFromStorage(root, &w, &h), 0);
    EXPECT_EQ(qzOverlayGetLastError(0, nullptr), 17) << "no header stream";
    EXPECT_EQ(qzOverlayGetImageSizeFromStorage(root, nullptr, &h), 0);
    EXPECT_EQ(qzOverlayGetLastError(0, nullptr), 8);
    plat::IStream* stream = nullptr;
    const std::u16string name = u"OverlayHeader";
    ASSERT_EQ(root->CreateStream(name.c_str(), plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE, 0, 0, &stream),
              plat::S_OK);
    const plat::BYTE header[12] = {0x22, 0x00, 0x02, 0x00, 0x20, 0x03, 0x00, 0x00, 0x58, 0x02, 0x00, 0x00};
    plat::ULONG written = 0;
    // Eight of the twelve bytes, to leave a header that exists but is too short. That reports 18,
    // while a missing stream reports 17.
    ASSERT_EQ(stream->Write(header, 8, &written), plat::S_OK);
    // The stream was opened for exclusive use, so it is released before the query has to open it.
    stream->Release();
    EXPECT_EQ(qzOverlayGetImageSizeFromStorage(root, &w, &h), 0) << "a stream cut short";
    EXPECT_EQ(qzOverlayGetLastError(0, nullptr), 18);
    ASSERT_EQ(root->OpenStream(name.c_str(), nullptr, plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE, 0, &stream),
              plat::S_OK);
    // A freshly opened stream starts at position 0, so this overwrites the eight bytes with the
    // full twelve instead of adding to them.
    ASSERT_EQ(stream->Write(header, 12, &written), plat::S_OK);
    stream->Release();
    EXPECT_EQ(qzOverlayGetImageSizeFromStorage(root, &w, &h), 1);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_FALSE(ovApp().objectFileMode()) << "the query binds nothing";
    root->Release();
    // Reached only if no ASSERT above returned early; the parent process looks for this text.
    std::printf("storage mode done\n");
}

TEST(OverlayStorageMode, AProcessThatNeverBoundReadsAStoragesImageSize)
{
    // Tests with the DISABLED_ prefix are skipped unless the extra flag is given, and the filter
    // keeps the other tests from running first and binding the object-file functions.
    qantest::Child child({qantest::thisProgram(), "--gtest_also_run_disabled_tests",
                          "--gtest_filter=OverlayStorageMode.DISABLED_ReadsTheImageSizeOfAStorage"},
                         qantest::environmentWith({}));
    EXPECT_EQ(child.endWithin(60, SIGKILL), 0) << child.output();
    // Exit code 0 is not enough: a filter that matches no test also ends with 0. The printed text
    // proves that the body ran to its end.
    EXPECT_NE(child.output().find("storage mode done"), std::string::npos) << child.output();
}

} // namespace
