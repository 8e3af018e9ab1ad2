// viewer/overlays/tests/ovfile_test.cpp — the overlay file: framing, object
// blocks written, replaced, removed and renamed, the defaults block, the
// raw attribute records, and what a failure leaves on disk.

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovfile.h"
#include "viewer/overlays/tests/ovtest_support.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace qzov;
using ovtest::Host;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A drawn kind of the line's kind byte with two points of class data (or
// as many bytes as asked), standing in for the kinds' own modules.
class PlainDrawn : public COvGraphicBase {
public:
    // Static, so a size set by a test also reaches the objects that the registered maker
    // constructs while a file is read. Tests use 0 for a graphics record without class data and
    // 70000 for one that no two-byte record length can express.
    static int classSize;
    PlainDrawn() { typeCode = kOvLine; }   // the code the attribute record carries
    std::uint16_t GetTypeCode() const override { return kOvLine; }
    std::uint8_t GetObjectKind() const override { return 13; }
    int GetClassDataSize() const override { return classSize; }
    // Two points of 8 bytes each fill the 16 bytes. At any other size the buffer is left as it
    // came, which is enough for the tests that look at lengths and failures and not at the
    // content.
    void WriteClassData(plat::BYTE* out) override
    {
        if (classSize == 16) {
            sf::putPoint(out, {objectRect.left, objectRect.top});
            sf::putPoint(out + 8, {objectRect.right, objectRect.bottom});
        }
    }
    // The size is checked but the points are not taken over, so a rectangle that comes back in
    // these tests was restored from somewhere else in the file than the class data.
    int ReadClassData(const plat::BYTE*, std::size_t size) override { return size == std::size_t(classSize) ? 1 : 0; }
};
int PlainDrawn::classSize = 16;

Bytes of(const plat::BYTE* p, std::size_t n) { return Bytes(p, p + n); }

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// How often a record identifier occurs in a file, walking its records.
int countRecords(const Bytes& file, std::uint16_t id)
{
    // A record starts with a big-endian two-byte length that counts the whole record, then 0xD3
    // and the two-byte identifier. Anything else gives -1, which matches no expected count, so a
    // broken frame fails the caller's check and cannot pass as a low count.
    int n = 0;
    for (std::size_t at = 0; at + 8 <= file.size();) {
        const std::size_t len = sf::getBe16(&file[at]);
        // The header alone takes 8 bytes, so a smaller length is damage; a length of zero would
        // also keep the walk at the same place for ever.
        if (len < 8 || file[at + 2] != 0xD3)
            return -1;
        n += sf::getBe16(&file[at + 3]) == id;
        at += len;
    }
    return n;
}

// The helpers open the file anew for every call, so what they return comes from the disk and not
// from the state of a handle that wrote it.
class OverlayFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ovApp().ForgetDefaults();
        // registerOvKind hands back the maker it replaces. TearDown needs that one to give the
        // line kind back to the other tests in the same program.
        before_ = registerOvKind(kOvLine, [] { return static_cast<CqzOvBase*>(new PlainDrawn); });
        PlainDrawn::classSize = 16;
        folder_ = qantest::freshFolder("ovfile");
        path_ = (folder_ / "page.ovl").string();
    }
    void TearDown() override
    {
        registerOvKind(kOvLine, before_);
        // A test that stops at a failed ASSERT while its folder is read-only skips its own
        // restore, and nothing inside such a folder can be deleted.
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
    }

    Bytes bytes() const
    {
        const std::string s = qantest::fileContent(path_);
        return Bytes(s.begin(), s.end());
    }

    // Writes one line annotation per name on image 1.
    void writeLines(std::initializer_list<std::pair<const char*, OvRect>> lines, std::int32_t dpi = 200)
    {
        // Mode 0 opens for writing and frames a file that is missing or holds something else. Mode
        // 1, which the reading helpers use, returns 0 for both of those.
        TLFILE_HANDLE f = TLFileOpen(path_.c_str(), 0);
        ASSERT_NE(f, 0u);
        CFileObject* file = CFileObject::fromHandle(f);
        ASSERT_EQ(TLFileBeginImage(f, 1, 800, 600, 0, dpi, dpi), 1);
        for (const auto& [name, rect] : lines) {
            PlainDrawn line;
            line.objectRect = rect;
            // A 1 from WriteObject does not yet mean that the object is on disk: records that
            // cannot be made show up as a 0 from TLFileEndObject. That is why both results are
            // asserted.
            ASSERT_EQ(file->WriteObject(name, &line), 1) << name;
            ASSERT_EQ(TLFileEndObject(f, 1), 1) << name;
        }
        EXPECT_EQ(TLFileEndImage(f, 0), 1);
        EXPECT_EQ(TLFileClose(f), 1);
        TLFileDelete(f);
    }

    // Names are joined with '|', in file order. With withImages a name is followed by its image,
    // as in "00010001|1".
    std::string names(bool withImages = false)
    {
        TLFILE_HANDLE f = TLFileOpen(path_.c_str(), 1);
        if (!f)
            return "<no file>";
        std::string list;
        CFileObject::fromHandle(f)->ListNames(withImages, list);
        TLFileDelete(f);
        return list;
    }

    // Null when the file does not open or holds no object of that name. The dpi has to be the one
    // used for writing, because the file keeps sizes in units of 1/1440 inch: 200 pixels at 200
    // dpi are stored as 1440 units and must be turned back into 200.
    std::unique_ptr<CqzOvBase> readBack(const char* name, std::int32_t dpi = 200)
    {
        TLFILE_HANDLE f = TLFileOpen(path_.c_str(), 1);
        if (!f)
            return nullptr;
        TLFileBeginImage(f, 1, 0, 0, 0, dpi, dpi);
        std::unique_ptr<CqzOvBase> a(CFileObject::fromHandle(f)->ReadObject(name, nullptr));
        TLFileEndObject(f, 1);
        TLFileDelete(f);
        return a;
    }

    OvKindMaker before_ = nullptr;
    std::filesystem::path folder_;
    std::string path_;
};

} // namespace

TEST_F(OverlayFile, ANewFileHoldsBeginAndEndDocumentOnly)
{
    TLFILE_HANDLE f = TLFileOpen(path_.c_str(), 0);
    ASSERT_NE(f, 0u);
    // The Begin Document record is 29 bytes long, so the handle stands right behind it, where the
    // first object goes.
    EXPECT_EQ(TLFileGetPointer(f), 29);
    EXPECT_EQ(TLFileClose(f), 1);
    // Closing and deleting are separate steps. A closed handle still exists but has no position
    // and cannot be closed twice; after TLFileDelete the value is no longer a handle at all.
    EXPECT_EQ(TLFileClose(f), 0) << "closed already";
    EXPECT_EQ(TLFileGetPointer(f), -1);
    EXPECT_EQ(TLFileDelete(f), 1);
    EXPECT_EQ(TLFileClose(f), 0) << "a freed handle names nothing";
    EXPECT_EQ(bytes(), join({of(sf::kBeginDocumentRecord, 29), of(sf::kEndDocumentRecord, 8)}));

    // A file of something else is refused for reading and framed for writing.
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << std::string(40, 'x');
    EXPECT_EQ(TLFileOpen(path_.c_str(), 1), 0u);
    f = TLFileOpen(path_.c_str(), 0);
    ASSERT_NE(f, 0u);
    // There is no Close before this Delete, and the file must still end in End Document. The
    // checks below look at the first 29 and the last 8 bytes and leave open what lies between.
    TLFileDelete(f);
    const Bytes framed = bytes();
    EXPECT_EQ(of(framed.data(), 29), of(sf::kBeginDocumentRecord, 29));
    EXPECT_EQ(of(framed.data() + framed.size() - 8, 8), of(sf::kEndDocumentRecord, 8));
    EXPECT_EQ(TLFileOpen((folder_ / "missing.ovl").c_str(), 1), 0u);
    EXPECT_EQ(TLFileOpen(nullptr, 0), 0u);
}

TEST_F(OverlayFile, AMinimalLineFileHasTheExpectedBytesAndReadsBack)
{
    // 200 x 100 pixels at 200 dpi: an object area of 1440 x 720 units.
    writeLines({{"00010001", {0, 0, 200, 100}}});
    // One record of 0x0020 = 32 bytes whose payload carries a length of its own: 0x0018 = 24, the
    // 32 less the outer 8.
    const Bytes header = {0x00, 0x20, 0xD3, 0xEE, 0xEE, 0x00, 0x00, 0x00, 0x00, 0x18, 0xD3, 0xAF, 0xD8, 0x00, 0x00, 0x01,
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x01};
    // The size here is the annotation's: 0x0005A0 is 1440 and 0x0002D0 is 720. The 800 x 600 given
    // for the image has no part in it. The same two values end the object area record below.
    const Bytes page = {0x00, 0x17, 0xD3, 0xA6, 0xAF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x38, 0x40,
                        0x38, 0x40, 0x00, 0x05, 0xA0, 0x00, 0x02, 0xD0, 0x00, 0x00, 0x00};
    const Bytes area = {0x00, 0x1C, 0xD3, 0xA6, 0x6B, 0x00, 0x00, 0x00, 0x03, 0x43, 0x01, 0x08, 0x4B, 0x00,
                        0x00, 0x38, 0x40, 0x38, 0x40, 0x09, 0x4C, 0x02, 0x00, 0x05, 0xA0, 0x00, 0x02, 0xD0};
    // 0x004F is 79, the 63 bytes of a graphics record without class data and the 16 of PlainDrawn.
    // These 14 bytes are the part of the record compared byte by byte.
    const Bytes graphicsStart = {0x00, 0x4F, 0xD3, 0xEE, 0xBB, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x70, 0x0C};
    const Bytes before = join({of(sf::kBeginDocumentRecord, 29),
                               {0x00, 0x10, 0xD3, 0xA8, 0xAF, 0x00, 0x00, 0x00, '0', '0', '0', '1', '0', '0', '0', '1'},
                               header, of(sf::kBeginActiveEnvGroupRecord, 8), page,
                               of(sf::kEndActiveEnvGroupRecord, 8), of(sf::kBeginGraphicsRecord, 8),
                               of(sf::kBeginObjectEnvGroupRecord, 8), area, of(sf::kObjectAreaPositionRecord, 32),
                               of(sf::kMapGraphicsObjectRecord, 13), of(sf::kGraphicsDescriptorShort, 22),
                               of(sf::kEndObjectEnvGroupRecord, 8), graphicsStart});
    const Bytes after = join({of(sf::kEndGraphicsRecord, 8), of(sf::kEndPageRecord, 8), of(sf::kEndDocumentRecord, 8)});
    const Bytes file = bytes();
    // The 79 - 14 = 65 bytes between the two compared stretches count through the total size
    // alone, so a change in them that keeps the length does not fail this test.
    ASSERT_EQ(file.size(), before.size() + (79 - graphicsStart.size()) + after.size());
    EXPECT_EQ(of(file.data(), before.size()), before);
    EXPECT_EQ(of(file.data() + file.size() - after.size(), after.size()), after);

    auto back = readBack("00010001");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetTypeCode(), kOvLine);
    EXPECT_EQ(back->objectRect, (OvRect{0, 0, 200, 100}));
    EXPECT_EQ(back->name, "00010001");
    EXPECT_EQ(names(true), "00010001|1");
}

TEST_F(OverlayFile, ReplacingKeepsTheOrderAndOneEndDocumentAndRemoveAndRenameWork)
{
    writeLines({{"A", {0, 0, 10, 10}}, {"B", {0, 0, 20, 20}}, {"C", {0, 0, 30, 30}}});
    // A name shorter than eight characters is filled up with '0' when it is written. Later calls
    // have to use the filled form, as the look-up does not fill.
    EXPECT_EQ(names(), "A0000000|B0000000|C0000000");
    writeLines({{"B0000000", {5, 5, 50, 60}}, {"D", {1, 1, 2, 2}}});
    // The second B takes the place of the first, between A and C, while the unknown D goes to the
    // end. Four Begin Page records for four names show that the old B block is gone and not just
    // hidden behind the new one.
    EXPECT_EQ(names(), "A0000000|B0000000|C0000000|D0000000");
    EXPECT_EQ(countRecords(bytes(), sf::kEndDocument), 1);
    EXPECT_EQ(countRecords(bytes(), sf::kBeginPage), 4);
    ASSERT_NE(readBack("b0000000"), nullptr) << "names compare ignoring case";
    EXPECT_EQ(readBack("B0000000")->objectRect, (OvRect{5, 5, 50, 60}));
    EXPECT_EQ(readBack("B"), nullptr) << "a short name is not its padded form";

    TLFILE_HANDLE f = TLFileOpen(path_.c_str(), 0);
    // Objects are removed and renamed on the image opened here. Neither step converts pixels, so
    // size and dpi can be zero.
    ASSERT_EQ(TLFileBeginImage(f, 1, 0, 0, 1, 0, 0), 1);
    EXPECT_EQ(TLFileRemoveObject(f, "B0000000"), 1);
    EXPECT_EQ(TLFileRemoveObject(f, "B0000000"), 0) << "gone";
    EXPECT_EQ(TLFileRenameObject(f, "C0000000", "NEWNAME"), 1);
    // Nine characters do not fit the eight of a name. The rename is refused and A keeps its old
    // name, which the list below confirms.
    EXPECT_EQ(TLFileRenameObject(f, "A0000000", "NINECHARS"), 0);
    EXPECT_EQ(TLFileRenameObject(f, "MISSING", "X"), 0);
    TLFileDelete(f);
    // A rename leaves the block where it was, and the new name is filled up like a written one:
    // NEWNAME has seven characters and gets one '0'.
    EXPECT_EQ(names(), "A0000000|NEWNAME0|D0000000");
    EXPECT_EQ(readBack("NEWNAME0")->objectRect, (OvRect{0, 0, 30, 30}));
    EXPECT_EQ(countRecords(bytes(), sf::kEndDocument), 1);
}

TEST_F(OverlayFile, AFailingWriteLeavesTheOldBytes)
{
    writeLines({{"A", {0, 0, 10, 10}}, {"B", {0, 0, 20, 20}}});
    const Bytes kept = bytes();

    // The annotation's records fail part-way through a replace.
    PlainDrawn::classSize = 70000;
    TLFILE_HANDLE f = TLFileOpen(path_.c_str(), 0);
    CFileObject* file = CFileObject::fromHandle(f);
    ASSERT_EQ(TLFileBeginImage(f, 1, 0, 0, 0, 200, 200), 1);
    PlainDrawn big;
    big.objectRect = {0, 0, 5, 5};
    ASSERT_EQ(file->WriteObject("A0000000", &big), 1);
    // The 70000 bytes of class data exceed the 65535 that a two-byte length can hold. WriteObject
    // accepted the object above, so this is the call that has to report the failure, and the old A
    // must still be in the file afterwards.
    EXPECT_EQ(TLFileEndObject(f, 1), 0);
    EXPECT_EQ(bytes(), kept);
    // A hyperlink area is never written.
    std::unique_ptr<CqzOvBase> link(constructOvKind(kOvHyperlink));
    ASSERT_NE(link, nullptr);
    link->objectRect = {0, 0, 50, 50};
    // Unlike the oversized line, a hyperlink is turned down by WriteObject itself. The same handle
    // is used again after the failed TLFileEndObject.
    EXPECT_EQ(file->WriteObject("L", link.get()), 0);
    TLFileDelete(f);
    EXPECT_EQ(bytes(), kept);
    PlainDrawn::classSize = 16;

    // A folder that takes no new file: the replacement cannot be made.
    if (::geteuid() != 0) {
        // Opening the existing file for writing needs no write permission on its folder, so the
        // open below succeeds and it is the removal that fails. Permission bits do not bind root,
        // hence the check of the user before this.
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        f = TLFileOpen(path_.c_str(), 0);
        ASSERT_NE(f, 0u);
        TLFileBeginImage(f, 1, 0, 0, 1, 0, 0);
        EXPECT_EQ(TLFileRemoveObject(f, "A0000000"), 0);
        TLFileDelete(f);
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
        EXPECT_EQ(bytes(), kept);
    }
}

TEST_F(OverlayFile, AReadOnlyFileOpensForReading)
{
    writeLines({{"A", {0, 0, 10, 10}}});
    const Bytes kept = bytes();
    ::chmod(path_.c_str(), 0444);
    EXPECT_NE(readBack("A0000000"), nullptr);
    EXPECT_EQ(names(), "A0000000");
    if (::geteuid() != 0) {
        EXPECT_EQ(TLFileOpen(path_.c_str(), 0), 0u);
        TLFILE_HANDLE f = TLFileOpen(path_.c_str(), 1);
        TLFileBeginImage(f, 1, 0, 0, 1, 0, 0);
        // The folder is still writable here, and on POSIX that alone is enough to put a new file
        // in the place of a read-only one. The refusal therefore cannot be left to the file
        // system.
        EXPECT_EQ(TLFileRemoveObject(f, "A0000000"), 0) << "not changed behind its owner's back";
        TLFileDelete(f);
    }
    ::chmod(path_.c_str(), 0644);
    EXPECT_EQ(bytes(), kept);
}

TEST_F(OverlayFile, TheDefaultsBlockIsOneBlockWithItsLength)
{
    // Returns what TLFileEndDefaults says. With commit false the block is given up, and an empty
    // payload means that no data call is made between begin and end.
    auto writeDefaults = [&](Bytes payload, bool commit) {
        TLFILE_HANDLE f = TLFileOpen(path_.c_str(), 0);
        EXPECT_EQ(TLFileBeginDefaults(f), 1);
        if (!payload.empty()) {
            EXPECT_EQ(TLFileSeqData(f, payload.data(), std::int32_t(payload.size())), 1);
        }
        const int ended = TLFileEndDefaults(f, commit);
        TLFileDelete(f);
        return ended;
    };
    // TLFileSeqData goes the other way on a handle opened for reading and fills the buffer. A
    // failed step gives an empty vector, so n has to be at least 1 for the two outcomes to differ.
    auto readDefaults = [&](std::size_t n) {
        TLFILE_HANDLE f = TLFileOpen(path_.c_str(), 1);
        Bytes out(n);
        const bool ok = TLFileBeginDefaults(f) == 1 && TLFileSeqData(f, out.data(), std::int32_t(n)) == 1;
        TLFileDelete(f);
        return ok ? out : Bytes{};
    };
    writeLines({{"A", {0, 0, 10, 10}}});
    EXPECT_EQ(writeDefaults({1, 2, 3}, true), 1);
    EXPECT_EQ(writeDefaults({4, 5, 6, 7}, true), 1);
    EXPECT_EQ(readDefaults(4), (Bytes{4, 5, 6, 7}));
    EXPECT_EQ(countRecords(bytes(), sf::kNoOperation), 2) << "the object header and one defaults block";
    EXPECT_EQ(names(), "A0000000");

    // A block that would not be found again, one whose length does not fit
    // its field, and one given up are not left in the file.
    EXPECT_EQ(writeDefaults({}, true), 0);
    EXPECT_EQ(countRecords(bytes(), sf::kNoOperation), 1);
    EXPECT_EQ(writeDefaults(Bytes(70000, 1), true), 0);
    EXPECT_EQ(countRecords(bytes(), sf::kNoOperation), 1);
    // Giving up is not a failure, so the result is 1 although nothing is stored.
    EXPECT_EQ(writeDefaults({9}, false), 1);
    EXPECT_EQ(countRecords(bytes(), sf::kNoOperation), 1);
    EXPECT_TRUE(readDefaults(1).empty());
    EXPECT_EQ(countRecords(bytes(), sf::kEndDocument), 1);
}

TEST_F(OverlayFile, RawAttributeRecordsRoundTripByKind)
{
    struct Case {
        std::uint16_t type;
        std::size_t size;   // of the raw form
    } cases[] = {{kOvLine, 16}, {kOvArrow, 20}, {kOvStamp, 18 + 2 + 5 + 60}, {kOvNote, 16 + 4 + 60}};
    // One buffer serves both directions, as out and in are given the same pointer. Eight bytes
    // hold seven characters and the terminating null.
    plat::Slot<char> stamp = plat::Slot<char>::adopt(new char[8]);
    for (const Case& c : cases) {
        QzOvAttributes out{};
        out.typeCode = c.type;
        out.movable = 1;
        out.insertMode = 7;   // counts as set
        out.fillColor = 0x123456;
        out.lineColor = 0xABCDEF;
        out.lineWidth = 3;
        out.headLength = 25;
        out.headAngle = 40;
        out.caretRow = 1;
        std::strcpy(out.font.faceName, "Arial");
        std::strcpy(stamp.get(), "Hello");
        out.stampText = stamp;
        out.stampTextLength = 5;
        out.objectRect = {1, 2, 3, 4};

        // With a new file for every kind the position after the write is 29 plus the raw size, for
        // a stamp 29 + 85 = 114.
        std::filesystem::remove(path_);
        TLFILE_HANDLE f = TLFileOpen(path_.c_str(), 0);
        ASSERT_EQ(TLFileObjData(f, &out, 1), 1) << c.type;
        EXPECT_EQ(TLFileGetPointer(f), std::int32_t(29 + c.size)) << c.type;
        TLFileDelete(f);

        f = TLFileOpen(path_.c_str(), 1);
        // All fields start at zero, the type code too, so the kind that comes back was read from
        // the record and not supplied by the caller.
        QzOvAttributes in{};
        in.stampText = stamp;
        in.stampTextLength = 7;
        // Without this the "Hello" left over from writing would satisfy the stamp's check even if
        // no text were read.
        std::memset(stamp.get(), 0, 8);
        ASSERT_EQ(TLFileObjData(f, &in, 1), 1) << c.type;
        TLFileDelete(f);
        EXPECT_EQ(in.typeCode, c.type);
        EXPECT_EQ(in.movable, 1);
        EXPECT_EQ(in.insertMode, 1);
        EXPECT_EQ(in.fillColor, out.fillColor);
        EXPECT_EQ(in.lineColor, out.lineColor);
        EXPECT_EQ(in.lineWidth, 3);
        EXPECT_EQ(in.objectRect, OvRect{}) << "cleared, not read";
        // The head length belongs to the arrow's raw form; the other kinds drop the 25 that was
        // set above and read back 0.
        EXPECT_EQ(in.headLength, c.type == kOvArrow ? 25 : 0) << c.type;
        if (c.type == kOvStamp) {
            EXPECT_STREQ(stamp.get(), "Hello");
        }
        if (c.type == kOvNote) {
            EXPECT_EQ(in.caretRow, 1);
        }
        if (c.type != kOvLine && c.type != kOvArrow) {
            EXPECT_STREQ(in.font.faceName, "Arial") << c.type;
        }
    }
    // The memory came from new char[8], so it is taken out of the slot and freed with the array
    // form of delete.
    delete[] stamp.release();
}

TEST_F(OverlayFile, NameListsAreBoundedByTheCallersSize)
{
    writeLines({{"A", {0, 0, 10, 10}}, {"B", {0, 0, 10, 10}}});
    TLFILE_HANDLE f = TLFileOpen(path_.c_str(), 1);
    std::uint32_t size = 0;
    ASSERT_EQ(TLFileEnumObjects(f, nullptr, &size), 1);
    // Without a buffer the call reports the size needed: two names of eight characters, the '|'
    // between them and the terminating null make 18.
    EXPECT_EQ(size, 18u);
    char small[10] = {};
    std::uint32_t smallSize = sizeof small;
    // A list that does not fit is refused and not cut short: 10 bytes are offered for 18.
    EXPECT_EQ(TLFileEnumObjects(f, small, &smallSize), 0);
    EXPECT_EQ(TLFileEnumObjects(f, small, nullptr), 0) << "no size, no copy";
    char buffer[18];
    EXPECT_EQ(TLFileEnumObjects(f, buffer, &size), 1);
    EXPECT_STREQ(buffer, "A0000000|B0000000");
    EXPECT_EQ(TLFileImgListNames(f, nullptr, &size), 0) << "no image open";
    ASSERT_EQ(TLFileBeginImage(f, 1, 0, 0, 1, 0, 0), 1);
    ASSERT_EQ(TLFileImgListNames(f, nullptr, &size), 1);
    // This list takes two characters more for each of the two objects, 18 + 4 = 22.
    EXPECT_EQ(size, 22u);
    std::uint32_t version = 0;
    EXPECT_EQ(TLFileImgVersion(f, &version), 1);
    EXPECT_EQ(version, kOvVersion20022);
    TLFileDelete(f);
}

TEST_F(OverlayFile, TheLibraryDefaultsGoToTheDefaultsObjectFile)
{
    Host host(800, 600);
    ASSERT_TRUE(ovApp().PrepareForManager(&host));
    ASSERT_EQ(ovApp().BindObjectFileFunctions(), 1) << "every TLFile function is found by name";
    ASSERT_TRUE(ovApp().SetDefaultsFileName(path_.c_str()));
    ovApp().FindDefault(kOvArrow)->lineColor = 0x0000FF;
    ovApp().customColours() = {0x112233, 0x445566};
    ASSERT_EQ(ovApp().SaveDefaults(path_.c_str()), 1);
    // This file holds no object and so no object header, which leaves the defaults block as its
    // single No Operation record.
    EXPECT_EQ(countRecords(bytes(), sf::kNoOperation), 1);

    // Dropping the values in memory first means that the colours checked below can come from
    // nowhere but the file.
    ovApp().ForgetDefaults();
    ASSERT_EQ(ovApp().LoadDefaults(path_.c_str(), "ENU"), 1);
    ASSERT_EQ(ovApp().defaults().size(), 10u);
    EXPECT_EQ(ovApp().FindDefault(kOvArrow)->lineColor, 0x0000FFu);
    EXPECT_EQ(ovApp().stamps().size(), 1u);
    EXPECT_EQ(ovApp().customColours(), (std::vector<COLORREF>{0x112233, 0x445566}));

    // A file without a defaults block fails the read with the library's error.
    std::filesystem::remove(path_);
    writeLines({{"A", {0, 0, 10, 10}}});
    EXPECT_EQ(ovApp().LoadDefaults(path_.c_str(), "ENU"), 0);
    EXPECT_EQ(ovApp().errors.libraryRecord().code, kErrDefaultsRead);
    // The application object outlives the test and SetUp does not reset this name, so a path into
    // this test's folder must not stay behind.
    ovApp().SetDefaultsFileName("");
    ovApp().ForgetDefaults();
}

TEST_F(OverlayFile, DescriptorsCarryTheObjectAreaAndDrawnDataItsClassData)
{
    // 5000 x 7000 pixels at 1440 dpi are 5000 x 7000 units.
    writeLines({{"A", {0, 0, 5000, 7000}}}, 1440);
    const Bytes file = bytes();
    const Bytes size = {0x00, 0x13, 0x88, 0x00, 0x1B, 0x58};
    // Begin Document, Begin Page with its name, the object header and Begin Active Environment
    // Group come first: 29 + 16 + 32 + 8 = 85. The two sizes follow as three bytes each, 0x1388
    // being 5000 and 0x1B58 being 7000.
    const std::size_t page = 29 + 16 + 32 + 8;
    ASSERT_EQ(sf::recordIdOf(&file[page]), sf::kPageDescriptorId);
    EXPECT_EQ(Bytes(file.begin() + page + 14, file.begin() + page + 20), size);
    // Past the 23 bytes of the page descriptor lie three records of 8 bytes: the end of one group,
    // Begin Graphics and the start of the next group.
    const std::size_t area = page + 23 + 8 + 8 + 8;
    ASSERT_EQ(sf::recordIdOf(&file[area]), sf::kObjectAreaDescriptorId);
    EXPECT_EQ(Bytes(file.begin() + area + 22, file.begin() + area + 28), size);

    // Without class data the Graphics Data record is 63 bytes.
    PlainDrawn::classSize = 0;
    writeLines({{"B", {0, 0, 10, 10}}});
    const Bytes again = bytes();
    // B is the last object, so its graphics record is found from the end of the file, in front of
    // End Graphics, End Page and End Document with 8 bytes each.
    const std::size_t graphics = again.size() - 8 - 8 - 8 - 63;
    EXPECT_EQ(sf::recordIdOf(&again[graphics]), sf::kGraphicsDataId);
    EXPECT_EQ(sf::getBe16(&again[graphics]), 63);
    EXPECT_NE(readBack("B0000000"), nullptr);
}
