// viewer/document/tests/storagetree_test.cpp — the storage of an embedded
// document written and read back, its temporary files, and the test that
// tells a comment file.
#include "viewer/document/dochost.h"
#include "viewer/document/storagetree.h"
#include "viewer/document/summary.h"

#include "platform/comref.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace storagetree_test {

// Exercises saving an embedded document into structured storage and loading it back, then the
// choice of the temporary folder and the test for comment files. Small helpers write and read
// streams and plain files, and a fixture gives its tests a fresh folder that TEMP points to. The
// embedding tests save through a callback that fills one storage per file and load through another
// that takes files out to that folder. Checks look at raw stream bytes, at the values handed back
// and at what lies on the disk afterwards.
constexpr DWORD kWrite = plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE;

void writeFile(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// Reads at most 65536 bytes in a single call, so a longer stream would come back cut. A stream
// that cannot be opened yields "(none)", which keeps it apart from one that exists but is empty.
std::string streamText(IStorage* storage, const char16_t* name)
{
    plat::ComRef<plat::IStream> s;
    if (FAILED(storage->OpenStream(name, nullptr, plat::STGM_READ | plat::STGM_SHARE_EXCLUSIVE, 0, &s.p)))
        return "(none)";
    std::string text(1 << 16, '\0');
    ULONG done = 0;
    s->Read(text.data(), ULONG(text.size()), &done);
    text.resize(done);
    return text;
}

// The ASSERT macros need a void function, and a failure here leaves only this helper: the calling
// code goes on with the failure recorded.
void writeStream(IStorage* storage, const char16_t* name, const std::string& text)
{
    plat::ComRef<plat::IStream> s;
    ASSERT_EQ(storage->CreateStream(name, kWrite | plat::STGM_CREATE, 0, 0, &s.p), S_OK);
    ASSERT_EQ(s->Write(text.data(), ULONG(text.size()), nullptr), S_OK);
}

// Gives lower-case pairs with single spaces between them: a byte of value 26 becomes "1a", since
// 26 >> 4 is 1 and 26 & 15 is 10.
std::string hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Plain char may be signed; unsigned char keeps a byte from 0x80 up from giving a negative
    // index into the digits.
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// googletest builds a new fixture object for every test, so the folder is asked for anew each
// time. It must stay declared before the variable: members are initialized in this order, and the
// variable takes its value from the folder's path.
struct Temp : ::testing::Test {
    fs::path temp = qantest::freshFolder("temp");
    qantest::ScopedEnvironment tempVariable{"TEMP", temp.string()};
};

using EmbeddedDocument = Temp;

// The callback reports a failure for each file, yet the save must still succeed, call it once per
// file and make the numbered storages.
TEST_F(EmbeddedDocument, FileInfoCountsTheFiles)
{
    for (const std::uint32_t files : {0u, 3u}) {
        plat::ComRef<IStorage> root;
        ASSERT_EQ(plat::StgCreateDocfile(nullptr, kWrite | plat::STGM_CREATE | plat::STGM_TRANSACTED, 0, &root.p), S_OK);
        std::uint32_t saved = 0;
        ASSERT_EQ(viewer::SaveDocumentStorage(root.p, files,
                                              [&](std::uint32_t, IStorage*) {
                                                  ++saved;
                                                  return viewer::SavedFile::failed;   // still counted
                                              }),
                  S_OK);
        EXPECT_EQ(saved, files);
        // The count starts at the fifth byte, lowest byte first: three files give 03 00 00 00
        // there. The first four bytes are the same in both runs.
        const std::string expected = files ? "00 00 01 00 03 00 00 00" : "00 00 01 00 00 00 00 00";
        EXPECT_EQ(hex(streamText(root.p, u"FILEINFO")), expected);
        plat::ComRef<IStorage> last;
        // Storages are numbered from zero, so "File 2" is the last of three and must be absent
        // when no file was saved.
        const HRESULT hr = root->OpenStorage(u"File 2", nullptr, kWrite, nullptr, 0, &last.p);
        EXPECT_EQ(hr, files ? S_OK : plat::STG_E_FILENOTFOUND) << files;
    }
}

// Folds each loaded file's content and page notes into one string, so that a mixed-up file or page
// shows in a single comparison. The page counts differ, two and one, to tell the files' page
// storages apart.
TEST_F(EmbeddedDocument, FilesTravelInsideTheStorageWithTheirPages)
{
    const fs::path originals = qantest::freshFolder("originals");
    const std::string big(70000, 'b');   // more than three copy chunks
    writeFile(originals / "letter.tif", "TIFF bytes");
    writeFile(originals / "plan.afp", big);
    struct Stored {
        std::string path, title;
        std::uint32_t pages;
    } files[] = {{(originals / "letter.tif").string(), "letter.tif", 2},
                 {(originals / "plan.afp").string(), "plan.afp", 1}};

    plat::ComRef<IStorage> root;
    ASSERT_EQ(plat::StgCreateDocfile(nullptr, kWrite | plat::STGM_CREATE | plat::STGM_TRANSACTED, 0, &root.p), S_OK);
    ASSERT_EQ(viewer::SaveDocumentStorage(root.p, 2,
                                          [&](std::uint32_t n, IStorage* storage) {
                                              // The file number counts from zero and indexes the
                                              // array directly, while the page number given to the
                                              // inner callback starts at one, as the expected
                                              // notes "page 1" and "page 2" show.
                                              const Stored& f = files[n];
                                              return viewer::SaveFileToStorage(
                                                         storage, f.path, f.title, f.pages,
                                                         [&](std::uint32_t page, IStorage* pageStorage) {
                                                             writeStream(pageStorage, u"Notes",
                                                                         f.title + " page " + std::to_string(page));
                                                             return true;
                                                         })
                                                         ? viewer::SavedFile::saved
                                                         : viewer::SavedFile::failed;
                                          }),
              S_OK);

    std::map<std::string, std::string> loaded;   // title: contents, then each page's notes
    std::uint32_t count = 0;
    bool complete = false;
    ASSERT_EQ(viewer::LoadDocumentStorage(root.p,
                                          [&](std::uint32_t n, IStorage* storage) {
                                              std::string path, title;
                                              if (!viewer::LoadFileFromStorage(storage, path, title))
                                                  return false;
                                              // The path handed back must name a copy in the
                                              // temporary folder, not the place the file was saved
                                              // from.
                                              EXPECT_EQ(fs::path(path).parent_path(), temp) << path;
                                              std::string& text = loaded[title];
                                              text = qantest::fileContent(path);
                                              // Pages are read from their own storages.
                                              for (std::uint32_t page = 1; page <= files[n].pages; ++page) {
                                                  plat::ComRef<IStorage> pageStorage;
                                                  EXPECT_EQ(viewer::openPageStorage(storage, page, false, &pageStorage.p), S_OK);
                                                  // EXPECT_EQ goes on after a failure, so the pointer
                                                  // is tested before a stream is read through it.
                                                  if (pageStorage.p)
                                                      text += "|" + streamText(pageStorage.p, u"Notes");
                                              }
                                              return true;
                                          },
                                          count, complete),
              S_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(complete);
    EXPECT_EQ(loaded["letter.tif"], "TIFF bytes|letter.tif page 1|letter.tif page 2");
    EXPECT_EQ(loaded["plan.afp"], big + "|plan.afp page 1");
}

// The first of two files gets a "FILEINFO" with another leading byte, and loading has to stop
// there: the callback runs once and the second file is not tried. The call still returns S_OK;
// only the count and the flag tell that loading ended early.
TEST_F(EmbeddedDocument, AFileOfAnotherVersionEndsTheLoading)
{
    plat::ComRef<IStorage> root;
    ASSERT_EQ(plat::StgCreateDocfile(nullptr, kWrite | plat::STGM_CREATE | plat::STGM_TRANSACTED, 0, &root.p), S_OK);
    const fs::path original = qantest::freshFolder("originals") / "a.txt";
    writeFile(original, "a");
    ASSERT_EQ(viewer::SaveDocumentStorage(root.p, 2,
                                          [&](std::uint32_t, IStorage* s) {
                                              viewer::SaveFileToStorage(s, original.string(), "a.txt", 0, {});
                                              return viewer::SavedFile::saved;
                                          }),
              S_OK);
    {
        // The inner block releases this storage before loading starts. It is opened for exclusive
        // access, so a reference still held would stand in the loader's way.
        plat::ComRef<IStorage> first;
        ASSERT_EQ(root->OpenStorage(u"File 0", nullptr, kWrite, nullptr, 0, &first.p), S_OK);
        // The length is given because the text holds zero bytes; without it the string would end
        // after the first byte.
        writeStream(first.p, u"FILEINFO", std::string("\x01\x00\x01\x00\x00\x00\x00\x00", 8));
    }
    // Both start at values the call has to change, so results left unset would fail the checks
    // below.
    std::uint32_t count = 9;
    bool complete = true;
    int asked = 0;
    ASSERT_EQ(viewer::LoadDocumentStorage(root.p,
                                          [&](std::uint32_t, IStorage* s) {
                                              ++asked;
                                              std::string path, title;
                                              return viewer::LoadFileFromStorage(s, path, title);
                                          },
                                          count, complete),
              S_OK);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(complete);
    EXPECT_TRUE(fs::is_empty(temp)) << "no file was taken out";

    // A storage without "FILEINFO" is an empty document.
    plat::ComRef<IStorage> empty;
    ASSERT_EQ(plat::StgCreateDocfile(nullptr, kWrite | plat::STGM_CREATE, 0, &empty.p), S_OK);
    EXPECT_EQ(viewer::LoadDocumentStorage(empty.p, [](std::uint32_t, IStorage*) { return true; }, count, complete), S_OK);
    EXPECT_EQ(count, 0u);
}

// Whatever folders a title names, its file must land directly in the temporary folder. A title
// whose name is taken, or that leaves no name at all, gets a made-up one starting with QZC, and
// nothing already there is replaced.
TEST_F(EmbeddedDocument, TakenOutFilesStayInTheTemporaryFolderUnderAFreeName)
{
    writeFile(temp / "taken.pdf", "already here");
    struct Case {
        const char* what;
        std::string title;
        std::string expected;   // the name made, "QZC*.ext" for a temporary name
    } cases[] = {
        {"a plain title", "fresh.tif", "fresh.tif"},
        {"a title that exists", "taken.pdf", "QZC*.pdf"},
        {"a title naming the folder above", "../escape.txt", "escape.txt"},
        {"a title with a backslash folder", "..\\..\\win.txt", "win.txt"},
        {"a title that is only a folder", "..", "QZC*"},
        {"an absolute title", "/etc/passwd", "passwd"},
        {"a title of 300 characters", std::string(296, 'n') + ".txt", std::string(255, 'n')},
    };
    const fs::path original = qantest::freshFolder("originals") / "content.bin";
    writeFile(original, "content");
    for (const Case& c : cases) {
        plat::ComRef<IStorage> storage;
        ASSERT_EQ(plat::StgCreateDocfile(nullptr, kWrite | plat::STGM_CREATE, 0, &storage.p), S_OK);
        ASSERT_TRUE(viewer::SaveFileToStorage(storage.p, original.string(), c.title, 1, {})) << c.what;
        std::string path, title;
        ASSERT_TRUE(viewer::LoadFileFromStorage(storage.p, path, title)) << c.what;
        // The title comes back as it was saved, folders included, but cut at 255 characters. The
        // long case has 296 letters plus ".txt", so the cut takes the extension too and leaves 255
        // letters.
        EXPECT_EQ(title, c.title.substr(0, 255)) << c.what;
        EXPECT_EQ(fs::path(path).parent_path(), temp) << c.what << ": " << path;
        const std::string name = fs::path(path).filename().string();
        // Searching backwards from position 0 is a test for a prefix. For "QZC*.pdf" the expected
        // extension is what follows the first four characters, ".pdf"; for "QZC*" it is empty.
        if (c.expected.rfind("QZC*", 0) == 0) {
            EXPECT_EQ(name.rfind("QZC", 0), 0u) << c.what << ": " << name;
            EXPECT_EQ(fs::path(name).extension().string(), c.expected.substr(4)) << c.what << ": " << name;
        } else {
            // On POSIX systems std::filesystem does not split at backslashes, so the parent folder
            // check alone would accept "..\..\win.txt" as one odd name. Comparing the name catches
            // that.
            EXPECT_EQ(name, c.expected) << c.what;
        }
        EXPECT_EQ(qantest::fileContent(path), "content") << c.what;
        fs::remove(path);
    }
    EXPECT_EQ(qantest::fileContent(temp / "taken.pdf"), "already here");
    EXPECT_FALSE(fs::exists(temp.parent_path() / "escape.txt"));
}

// A TEMP that names a folder wins although TMP is good too, a TEMP naming a plain file is passed
// over for TMP, and when neither serves, some existing folder must still come back.
TEST_F(EmbeddedDocument, TheTemporaryFolderIsTempThenTmpThenTheSystemOne)
{
    const fs::path tmp = qantest::freshFolder("tmp");
    const fs::path notAFolder = temp / "file";
    writeFile(notAFolder, "x");
    struct Case {
        const char* what;
        std::optional<std::string> tempValue, tmpValue;
        // An empty string marks the case whose folder depends on the machine; there only its
        // existence is tested.
        std::string expected;
    } cases[] = {
        {"TEMP", temp.string(), tmp.string(), temp.string()},
        {"TEMP is a file", notAFolder.string(), tmp.string(), tmp.string()},
        {"neither", std::nullopt, (temp / "missing").string(), ""},
    };
    for (const Case& c : cases) {
        qantest::ScopedEnvironment a("TEMP", c.tempValue), b("TMP", c.tmpValue);
        std::string folder;
        viewer::GetTempFolder(folder);
        EXPECT_FALSE(folder.empty()) << c.what;
        if (!c.expected.empty())
            EXPECT_EQ(folder, c.expected) << c.what;
        else
            EXPECT_TRUE(viewer::FolderExists(folder)) << c.what << ": " << folder;
    }
}

// Either mark is enough: the viewer's class with a foreign application name, or the viewer's name
// without the class.
TEST(CommentFileTest, TellsTheViewersCompoundFilesAndChangesNone)
{
    // The host settings outlive a single test, so they are put back to their defaults before
    // anything depends on them.
    viewer::documentHost() = viewer::DocumentHost{};
    const fs::path folder = qantest::freshFolder();
    // Returns the path of the file it writes, so the case table below makes its files while it is
    // being initialized, and they exist before the loop starts.
    auto summaryFile = [&](const char* name, const char* application, bool viewerClass) {
        viewer::SummaryInfo s;
        s.text(viewer::SummaryInfo::application) = application;
        if (viewerClass)
            s.classId = viewer::classIdBytes(viewer::kViewerDocumentClassId);
        const std::string path = (folder / name).string();
        EXPECT_EQ(s.WriteToFile(path.c_str()), S_OK);
        return path;
    };
    writeFile(folder / "plain.txt", "not a compound file");
    plat::ComRef<IStorage> bare;
    ASSERT_EQ(plat::createDocfile((folder / "bare.stg").string().c_str(), kWrite, &bare.p), S_OK);
    // Gives up the reference held here, so that the file is not kept open with exclusive access
    // while the loop reads it.
    bare.release()->Release();
    struct Case {
        const char* what;
        std::string path;
        bool comment;
    } cases[] = {
        {"the viewer's class", summaryFile("class.cmt", "Other", true), true},
        {"the viewer's name, another class", summaryFile("name.cmt", "LUMOVIEW", false), true},
        {"another program's", summaryFile("other.cmt", "Other", false), false},
        {"no summary", (folder / "bare.stg").string(), false},
        {"no compound file", (folder / "plain.txt").string(), false},
        {"no file", (folder / "missing.cmt").string(), false},
    };
    for (const Case& c : cases) {
        const std::string before = qantest::fileContent(c.path);
        EXPECT_EQ(viewer::IsCommentFile(c.path), c.comment) << c.what;
        EXPECT_EQ(qantest::fileContent(c.path), before) << c.what << ": the file is only read";
    }
}

} // namespace storagetree_test
