// viewer/document/tests/pagestorage_test.cpp — the document summary and the
// page thumbnail stream: written, read back, read by other readers, and
// damaged streams refused.
#include "viewer/document/pagestorage.h"
#include "viewer/document/storagetree.h"
#include "viewer/document/summary.h"

#include "platform/comref.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace pagestorage_test {

// Streams and substorages of a compound file must be opened with exclusive sharing, so these modes
// serve for children; streamBytes opens the root file itself with a mode of its own.
constexpr DWORD kRead = plat::STGM_READ | plat::STGM_SHARE_EXCLUSIVE;
constexpr DWORD kWrite = plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE;

// Little-endian, and anything above the low 16 bits is dropped: 0x041B becomes 1B 04.
void put16(Bytes& b, std::uint32_t v)
{
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void put32(Bytes& b, std::uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A metafile of one rectangle: the 18-byte header, the record, the end.
Bytes rectangleMetafile(std::int16_t right, std::int16_t bottom)
{
    Bytes b;
    // Type 1, a header of 9 words, version 0x0300.
    put16(b, 1), put16(b, 9), put16(b, 0x0300);
    // Sizes in a metafile count 16-bit words: header 9 + rectangle 7 + end record 3 = 19 words, so
    // the result has 38 bytes.
    put32(b, 19);                 // words
    // No objects, the largest record is 7 words, and the last header field is unused.
    put16(b, 0), put32(b, 7), put16(b, 0);
    put32(b, 7), put16(b, 0x041B);
    // Metafile records store their parameters in reverse, hence bottom, right, top, left.
    put16(b, std::uint16_t(bottom)), put16(b, std::uint16_t(right)), put16(b, 0), put16(b, 0);
    put32(b, 3), put16(b, 0);
    return b;
}

// Owns the handle for the length of a scope. The pointer stays null if the bits are not accepted,
// which the destructor allows for.
struct OwnedMetafile {
    plat::gdi::Metafile* p;
    explicit OwnedMetafile(const Bytes& bits) : p(plat::gdi::setMetaFileBitsEx(std::uint32_t(bits.size()), bits.data())) {}
    ~OwnedMetafile()
    {
        if (p)
            plat::gdi::deleteMetaFile(p);
    }
};

// The bytes of a stream in a storage path below the root of a file.
Bytes streamBytes(const std::string& file, const std::u16string& storage, const std::u16string& stream)
{
    plat::ComRef<IStorage> root, sub;
    plat::ComRef<plat::IStream> s;
    // A missing file, storage or stream yields the same empty result as an empty stream; the check
    // that no thumbnail was kept for page 2 relies on that.
    if (FAILED(plat::openDocfile(file.c_str(), plat::STGM_READ | plat::STGM_SHARE_DENY_WRITE, &root.p)))
        return {};
    IStorage* parent = root.p;
    // An empty storage name means that the stream lies directly in the root.
    if (!storage.empty()) {
        if (FAILED(root->OpenStorage(storage.c_str(), nullptr, kRead, nullptr, 0, &sub.p)))
            return {};
        parent = sub.p;
    }
    if (FAILED(parent->OpenStream(stream.c_str(), nullptr, kRead, 0, &s.p)))
        return {};
    // Reads at most 65536 bytes, so a longer stream would come back cut. The count starts at 0, so
    // a read that delivers nothing gives an empty result.
    Bytes out(1 << 16);
    ULONG done = 0;
    s->Read(out.data(), ULONG(out.size()), &done);
    out.resize(done);
    return out;
}

// A memory-backed stream made in a temporary compound file, holding bytes.
struct StreamOf {
    // Declared before the stream, so the stream is let go first and the storage after it.
    plat::ComRef<IStorage> root;
    plat::ComRef<plat::IStream> stream;
    explicit StreamOf(const Bytes& bytes)
    {
        // Without a name the compound file is a temporary one, so no test folder is needed.
        plat::StgCreateDocfile(nullptr, kWrite | plat::STGM_CREATE, 0, &root.p);
        root->CreateStream(u"ThumbNail", kWrite, 0, 0, &stream.p);
        stream->Write(bytes.data(), ULONG(bytes.size()), nullptr);
        // Writing leaves the position behind the last byte; without the seek a reader would start
        // at the end and find nothing.
        stream->Seek(0, plat::STREAM_SEEK_SET, nullptr);
    }
};

TEST(PageThumbnail, IsWrittenIntoItsPageStorageAndReadBackByUsAndByLibwmf)
{
    const std::string comment = (qantest::freshFolder() / "thumbs.cmt").string();
    const Bytes bits = rectangleMetafile(96, 124);
    OwnedMetafile picture(bits);
    ASSERT_NE(picture.p, nullptr);
    // The page number is taken modulo 65536: page 70000 is "Page4464".
    ASSERT_TRUE(viewer::WriteThumbnail(comment, 70000, 1, 96, 124, picture.p));
    const Bytes stored = streamBytes(comment, u"Page4464", u"ThumbNail");
    // 16 bytes of header and 38 of metafile make 54.
    ASSERT_EQ(stored.size(), 16 + bits.size());
    // Format 3 and the count take four bytes apiece, then come map mode 1, the extents 96 and 124
    // and a zero word. The count covers the last 8 header bytes as well as the bits: 38 + 8 = 46.
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 16),
              (Bytes{3, 0, 0, 0, std::uint8_t(bits.size() + 8), 0, 0, 0, 1, 0, 96, 0, 124, 0, 0, 0}));
    EXPECT_EQ(Bytes(stored.begin() + 16, stored.end()), bits);

    // What follows the 16 bytes must be a complete metafile by itself, so it is saved alone and
    // given to a converter that shares no code with the viewer.
    const fs::path wmf = fs::path(comment).replace_extension(".wmf");
    std::ofstream(wmf, std::ios::binary).write(reinterpret_cast<const char*>(stored.data() + 16), std::streamsize(bits.size()));
    const std::string svg = qantest::commandOutput("wmf2svg '" + wmf.string() + "' 2>&1");
    EXPECT_NE(svg.find("<svg"), std::string::npos) << svg.substr(0, 400);

    // A second, smaller picture of the same page is what reads back.
    OwnedMetafile smaller(rectangleMetafile(10, 20));
    // The extents 48 and 62 differ from the 10 by 20 of the rectangle, so the checks below tell
    // the stored extents from the picture's own size.
    ASSERT_TRUE(viewer::WriteThumbnail(comment, 70000, 1, 48, 62, smaller.p));
    StreamOf again(streamBytes(comment, u"Page4464", u"ThumbNail"));
    viewer::PageThumbnail read;
    ASSERT_TRUE(viewer::ReadThumbnail(again.stream.p, read));
    EXPECT_EQ(read.mapMode, 1);
    EXPECT_EQ(read.xExtent, 48);
    EXPECT_EQ(read.yExtent, 62);
    EXPECT_EQ(plat::gdi::metafileBytes(read.metafile), rectangleMetafile(10, 20));
    // A successful read hands the metafile to the caller, who must delete it.
    plat::gdi::deleteMetaFile(read.metafile);

    EXPECT_FALSE(viewer::WriteThumbnail(comment, 2, 1, 96, 124, nullptr)) << "no picture";
    EXPECT_TRUE(streamBytes(comment, u"Page2", u"ThumbNail").empty()) << "nothing of it kept";
}

TEST(PageThumbnail, DamagedStreamsAreRefused)
{
    const Bytes bits = rectangleMetafile(96, 124);
    // Takes the count apart from the body, so that a case can state a count that does not fit the
    // bytes behind it.
    auto record = [&](std::uint32_t format, std::uint32_t count, const Bytes& body) {
        Bytes b;
        put32(b, format), put32(b, count);
        put16(b, 1), put16(b, 96), put16(b, 124), put16(b, 0);
        b.insert(b.end(), body.begin(), body.end());
        return b;
    };
    // With 38 bytes of bits the right count is 46. A count of 47 is one too many, and 15 leaves 7
    // bytes for a metafile whose header alone needs 18. The row with 20 letters has a fitting
    // count, so there the content itself must be refused.
    struct Case {
        const char* what;
        Bytes stream;
        bool read;
    } cases[] = {
        {"a metafile picture", record(3, std::uint32_t(bits.size() + 8), bits), true},
        {"an enhanced metafile", record(8, std::uint32_t(bits.size() + 8), bits), false},
        {"a count of 15", record(3, 15, bits), false},
        {"a count past the stream's end", record(3, std::uint32_t(bits.size() + 9), bits), false},
        {"a count of four gigabytes", record(3, 0xFFFFFFFF, bits), false},
        {"bytes that are no metafile", record(3, 8 + 20, Bytes(20, 0x41)), false},
        {"a header cut short", Bytes{3, 0, 0, 0, 40, 0}, false},
        {"nothing", Bytes{}, false},
    };
    for (const Case& c : cases) {
        // Stream and result are new for each case, so a metafile from an earlier one cannot pass
        // for the result of this one.
        StreamOf s(c.stream);
        viewer::PageThumbnail read;
        EXPECT_EQ(viewer::ReadThumbnail(s.stream.p, read), c.read) << c.what;
        EXPECT_EQ(read.metafile != nullptr, c.read) << c.what;
        if (read.metafile)
            plat::gdi::deleteMetaFile(read.metafile);
    }
}

TEST(DocumentSummary, RoundTripsWithItsThumbnailAndOtherReadersReadTheRest)
{
    const std::string file = (qantest::freshFolder() / "summary.cmt").string();
    viewer::SummaryInfo written;
    written.text(viewer::SummaryInfo::title) = "A TITLE";
    written.text(viewer::SummaryInfo::revision) = "7";
    written.text(viewer::SummaryInfo::application) = "lumoview";
    written.counts[viewer::SummaryInfo::pages] = 12;
    written.times[viewer::SummaryInfo::created] = 0x01D5000000000000ull;
    written.mapMode = 1, written.xExtent = 96, written.yExtent = 124;
    written.metafile = rectangleMetafile(96, 124);
    written.classId = viewer::classIdBytes(viewer::kViewerDocumentClassId);
    ASSERT_EQ(written.WriteToFile(file.c_str()), S_OK);

    viewer::SummaryInfo read;
    // Set beforehand so that the check below proves that reading clears the flag.
    read.modified = true;
    ASSERT_EQ(read.ReadFromFile(file.c_str()), S_OK);
    EXPECT_FALSE(read.modified);
    EXPECT_EQ(read.strings, written.strings);
    EXPECT_EQ(read.counts, written.counts);
    EXPECT_EQ(read.times[viewer::SummaryInfo::created], written.times[viewer::SummaryInfo::created]);
    EXPECT_EQ(read.metafile, written.metafile);
    EXPECT_TRUE(read.HasClassId(viewer::classIdBytes(viewer::kViewerDocumentClassId)));
    // Stored as "lumoview": the application name is compared without regard to case.
    EXPECT_TRUE(read.IsApplication("LumoView"));

    // The script is passed inside double quotes and so must contain none. The lowered defect level
    // makes olefile raise an error on incorrect structures it would otherwise tolerate, and the
    // traceback then spoils the expected output.
    const std::string script =
        "import olefile,sys\n"
        "o=olefile.OleFileIO(sys.argv[1],raise_defects=olefile.DEFECT_INCORRECT)\n"
        "m=o.get_metadata()\n"
        "print(m.title.decode(), m.revision_number.decode(), m.num_pages)\n";
    // The thumbnail keeps the engines' layout (format before size), which
    // olefile does not take apart; the values around it it reads.
    EXPECT_EQ(qantest::commandOutput("/usr/bin/python3 -c \"" + script + "\" '" + file + "' 2>&1"), "A TITLE 7 12\n");
}

TEST(DocumentSummary, AThumbnailCountBeyondTheStreamIsLeftOutAndAMissingStreamChangesNothing)
{
    viewer::SummaryInfo written;
    written.text(viewer::SummaryInfo::title) = "T";
    written.metafile = rectangleMetafile(96, 124);
    Bytes bytes = written.encode();
    // The thumbnail is the last value: its byte count sits 8 bytes before its header.
    const std::size_t count = bytes.size() - written.metafile.size() - 8 - 4;
    // Makes sure the computed offset really hits the count, whose low byte is 38 + 8 = 46, before
    // it is damaged.
    ASSERT_EQ(bytes[count], written.metafile.size() + 8);
    // Byte 2 of a little-endian count weighs 65536, so 46 becomes 46 + 0x100000 = 1048622.
    bytes[count + 2] = 0x10;   // a million bytes more than there are

    plat::ComRef<IStorage> root;
    ASSERT_EQ(plat::StgCreateDocfile(nullptr, kWrite | plat::STGM_CREATE, 0, &root.p), S_OK);
    viewer::SummaryInfo read;
    read.text(viewer::SummaryInfo::title) = "kept";
    // The storage has no summary stream yet. S_FALSE counts as success for the usual macros, so a
    // caller must compare the exact value to notice this.
    EXPECT_EQ(read.ReadFromStorage(root.p), S_FALSE);
    EXPECT_EQ(read.text(viewer::SummaryInfo::title), "kept");

    plat::ComRef<plat::IStream> stream;
    ASSERT_EQ(root->CreateStream(u"\u0005SummaryInformation", kWrite, 0, 0, &stream.p), S_OK);
    ASSERT_EQ(stream->Write(bytes.data(), ULONG(bytes.size()), nullptr), S_OK);
    // The stream is open exclusively and must be closed before the summary can be read from the
    // same storage; taking the pointer out first keeps the reference from being released twice.
    stream.release()->Release();
    ASSERT_EQ(read.ReadFromStorage(root.p), S_OK);
    EXPECT_EQ(read.text(viewer::SummaryInfo::title), "T");
    // The damaged thumbnail is dropped alone: reading still succeeds and the title arrives.
    EXPECT_TRUE(read.metafile.empty());
    EXPECT_NE(read.times[viewer::SummaryInfo::created], 0u) << "a created time of 0 reads as now";
}

} // namespace pagestorage_test
