// The transfer component: single-file objects, file lists, and transfers of
// several files between a client object and a server object, file by file
// and as compressed sets.

#include "library/transfer/tests/transfer_test_support.h"

#include "core/util/archive.h"
#include "platform/bytearray.h"
#include "platform/registry.h"
#include "platform/stream.h"
#include "platform/variant.h"

#include <sys/stat.h>

#include <cstring>

using namespace transfertest;
using qantest::Bytes;
using qantest::randomBytes;

namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of other UTF-8 characters stay as
// they are.
std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

class TransferTest : public ::testing::Test {
protected:
    void SetUp() override { registerComponent(); }

    // A server object with a working folder of its own.
    static Ref<IVyxDmsTransferMulti> serverWithWorkingDir()
    {
        // A failure is recorded but the object is still returned, as ASSERT cannot be used in a
        // function that returns a value.
        auto server = newMulti();
        EXPECT_EQ(server->CreateWorkingDir(), S_OK);
        return server;
    }

    // Files of the given sizes in a fresh folder, each with its own last-write time.
    static std::vector<fs::path> makeFiles(const fs::path& folder, const std::vector<std::size_t>& sizes)
    {
        std::vector<fs::path> files;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            // Names follow the index: three sizes give file0.doc, file1.dwg and file2.doc. The
            // seed mixes index and size, so files of equal size get different seeds.
            const fs::path path = folder / ("file" + std::to_string(i) + (i % 2 ? ".dwg" : ".doc"));
            writeFile(path, randomBytes(sizes[i], static_cast<std::uint32_t>(i + sizes[i])));
            // The times lie one hour apart and well in the past, so a copy that merely carries the
            // time of its transfer fails the comparison.
            const FILETIME stamp = plat::fileTimeFromUnix(1200000000 + static_cast<std::int64_t>(i) * 3600, 0);
            plat::File f;
            // The stamp has to follow the write, which would set the last-write time anew; opening
            // the existing file leaves its content alone.
            EXPECT_EQ(f.open(path.string(), plat::File::kWrite, plat::File::kShareRead,
                             plat::File::Disposition::kOpenExisting),
                      0u);
            EXPECT_EQ(f.setTimes(nullptr, nullptr, &stamp), 0u);
            files.push_back(path);
        }
        return files;
    }
};

// Covers the text form in both directions: duplicates, the separator, an unfinished last piece,
// the working folder taken from a path, and an empty list.
TEST_F(TransferTest, FileListStringRoundTrips)
{
    auto first = newMulti();
    for (const char* path : {"C:\\a.doc", "C:\\b.dwg", "C:\\a.doc"})
        EXPECT_EQ(first->AddFile(bstr(path).get()), S_OK);
    plat::Bstr text;
    ASSERT_EQ(first->GetStringFromFileList(text.out()), S_OK);
    // The path added twice is listed once although both AddFile calls succeed, and the separator
    // also follows the last path.
    EXPECT_EQ(text.utf8(), "C:\\a.doc|C:\\b.dwg|");

    auto second = newMulti();
    ASSERT_EQ(second->SetFileListFromString(text.get()), S_OK);
    EXPECT_EQ(listOf(second.p), (std::vector<std::string>{"C:\\a.doc", "C:\\b.dwg"}));
    // A folder that is not one of the component's working folders is never
    // taken as this object's own.
    EXPECT_EQ(workingDirOf(second.p), "");

    // Paths in a working folder: the folder of the first becomes the working folder.
    auto server = serverWithWorkingDir();
    const std::string dir = workingDirOf(server.p);
    ASSERT_FALSE(dir.empty());
    auto third = newMulti();
    // "trailing" has no separator after it and is dropped, so two paths remain. dir already ends
    // in a separator, and neither file has to exist.
    ASSERT_EQ(third->SetFileListFromString(bstr(dir + "x.doc|" + dir + "y.doc|trailing").get()), S_OK);
    EXPECT_EQ(listOf(third.p), (std::vector<std::string>{dir + "x.doc", dir + "y.doc"}));
    // third never called CreateWorkingDir; the folder comes from the listed paths alone.
    EXPECT_EQ(workingDirOf(third.p), dir);

    plat::Bstr empty;
    auto none = newMulti();
    // An empty list is no error: it gives S_OK and an empty string.
    ASSERT_EQ(none->GetStringFromFileList(empty.out()), S_OK);
    EXPECT_EQ(empty.utf8(), "");
}

// A list string can name paths outside the working folders. Such a path may be listed, but freeing
// the list must leave the file and its folder on disk.
TEST_F(TransferTest, FileListFromPeerNeverDeletesForeignFolders)
{
    const fs::path foreign = qantest::freshFolder();
    writeFile(foreign / "keep.doc", {1, 2, 3});
    const fs::path sibling = qantest::dataHome() / "daveruva" / "tmp" / "..";

    struct Case {
        const char* what;
        std::string list;
        // An ordinary foreign path is accepted, whereas a ".." part is refused with either kind of
        // slash, even below daveruva/tmp.
        HRESULT result;
    } cases[] = {
        {"a folder of the peer's choosing", foreign.string() + "/keep.doc|", S_OK},
        {"a climb out of the working folders", (sibling / "keep.doc").string() + "|", E_INVALIDARG},
        {"a climb with backslashes", "C:\\srv\\daveruva\\tmp\\..\\..\\x.doc|", E_INVALIDARG},
    };
    for (const Case& c : cases) {
        auto multi = newMulti();
        EXPECT_EQ(multi->SetFileListFromString(bstr(c.list).get()), c.result) << c.what;
        // FreeAll is expected to succeed after a refused list as well, when there is nothing to
        // free.
        EXPECT_EQ(multi->FreeAll(), S_OK) << c.what;
        EXPECT_TRUE(fs::exists(foreign / "keep.doc")) << c.what;
    }
    auto multi = newMulti();
    ASSERT_EQ(multi->SetFileListFromString(bstr(foreign.string() + "/keep.doc|").get()), S_OK);
    // The name matches although its case differs. This frees the last entry, the very step that
    // deletes the folder when it is the object's own, as the next test shows.
    EXPECT_EQ(multi->FreeFileName(bstr("KEEP.DOC").get()), S_OK);
    EXPECT_TRUE(fs::exists(foreign / "keep.doc"));
}

TEST_F(TransferTest, FreeingTheLastFileDeletesTheOwnWorkingFolder)
{
    auto server = serverWithWorkingDir();
    const std::string dir = workingDirOf(server.p);
    Ref<IUnknown> upload;
    // Only the name part of the peer's path counts: "/anywhere/DRAWING.DWG" is listed as
    // DRAWING.DWG in the working folder.
    ASSERT_EQ(server->CreateUpload(bstr("/anywhere/DRAWING.DWG").get(), &upload.p), S_OK);
    writeFile(dir + "DRAWING.DWG", {1});
    // This file is never listed, yet it has to go with the folder at the end.
    writeFile(dir + "other.txt", {2});
    EXPECT_EQ(listOf(server.p), std::vector<std::string>{dir + "DRAWING.DWG"});

    Ref<IUnknown> byName;
    plat::Variant name;
    name.vt = VT_BSTR;
    name.bstrVal = plat::bstrFromUtf8("drawing.dwg");
    EXPECT_EQ(server->CreateDownload(name, &byName.p), S_OK);
    plat::Variant badIndex;
    badIndex.vt = VT_I4;
    // Indexes start at 0, so with one listed file 1 is the first index out of range.
    badIndex.lVal = 1;
    Ref<IUnknown> none;
    EXPECT_EQ(server->CreateDownload(badIndex, &none.p), E_INVALIDARG);
    plat::Variant wrongType;
    wrongType.vt = VT_R8;
    EXPECT_EQ(server->CreateDownload(wrongType, &none.p), E_INVALIDARG);

    // Frees the one listed file, whereupon the whole folder goes, other.txt included, and the
    // object no longer reports a working folder.
    EXPECT_EQ(server->FreeFileName(bstr("drawing.DWG").get()), S_OK);
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_EQ(workingDirOf(server.p), "");
    // A name that is not found gives E_FAIL, unlike the bad index and the wrong variant type
    // above, which give E_INVALIDARG.
    EXPECT_EQ(server->CreateDownload(name, &none.p), E_FAIL);
}

// Follows one object through its rules: the name is set once, Receive accepts paths of the
// working-folder form only, and FileData has a fixed size and type.
TEST_F(TransferTest, SingleFileObjectRules)
{
    auto single = newSingle();
    EXPECT_EQ(single->put_FileName(bstr("/tmp/x.doc").get()), S_OK);
    EXPECT_EQ(single->put_FileName(bstr("/tmp/y.doc").get()), E_FAIL);
    Ref<IUnknown> stream;
    // The name was accepted, but /tmp/x.doc has no daveruva/tmp folder in it, so Receive refuses
    // it.
    EXPECT_EQ(single->Receive(&stream.p), E_FAIL);

    auto climbing = newSingle();
    // The path contains the expected folders but resolves to /srv/daveruva/x.doc. put_FileName
    // takes it; the refusal comes from Receive.
    ASSERT_EQ(climbing->put_FileName(bstr("/srv/daveruva/tmp/1A2B/../../x.doc").get()), S_OK);
    EXPECT_EQ(climbing->Receive(&stream.p), E_FAIL);

    // The test creates none of daveruva/tmp/1A2B, so Receive has to make the missing folders. It
    // goes by the form of the path, as no CreateWorkingDir made this one.
    const fs::path inside = qantest::freshFolder() / "daveruva" / "tmp" / "1A2B" / "x.doc";
    auto receiving = newSingle();
    ASSERT_EQ(receiving->put_FileName(bstr(inside.string()).get()), S_OK);
    Ref<IUnknown> received;
    EXPECT_EQ(receiving->Receive(&received.p), S_OK);
    EXPECT_TRUE(fs::exists(inside));
    EXPECT_EQ(receiving->Close(), S_OK);

    // A file already at the name is received anew: what it held goes.
    writeFile(inside, Bytes(100, 9));
    auto again = newSingle();
    ASSERT_EQ(again->put_FileName(bstr(inside.string()).get()), S_OK);
    Ref<IUnknown> rewritten;
    ASSERT_EQ(again->Receive(&rewritten.p), S_OK);
    Ref<IStream> into;
    ASSERT_EQ(rewritten->QueryInterface(plat::IID_IStream, reinterpret_cast<void**>(&into.p)), S_OK);
    ULONG written = 0;
    // Three bytes go over a file of 100. If the old content were not cut off, 97 bytes of it would
    // follow "new".
    EXPECT_EQ(into->Write("new", 3, &written), S_OK);
    EXPECT_EQ(again->Close(), S_OK);
    EXPECT_EQ(readFile(inside), (Bytes{'n', 'e', 'w'}));

    // FileData is exactly the three times.
    for (std::size_t size : {0u, 23u, 25u}) {
        plat::Variant data = plat::byteArrayVariant(Bytes(size, 7));
        EXPECT_EQ(receiving->put_FileData(data), E_INVALIDARG) << size;
    }
    plat::Variant text;
    text.vt = VT_BSTR;
    // The text is 24 characters long, so it is the type and not the length that gets it refused.
    text.bstrVal = plat::bstrFromUtf8("24 bytes of text please!");
    EXPECT_EQ(receiving->put_FileData(text), E_INVALIDARG);
    // Random bytes are accepted and come back unchanged: the content is not examined as dates.
    Bytes times = randomBytes(24, 5);
    plat::Variant good = plat::byteArrayVariant(times);
    EXPECT_EQ(receiving->put_FileData(good), S_OK);
    plat::Variant back;
    ASSERT_EQ(receiving->get_FileData(&back), S_OK);
    const auto bytes = plat::bytesOf(&back);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), times);

    auto unnamed = newSingle();
    Ref<IUnknown> unsent;
    EXPECT_EQ(unnamed->Send(&unsent.p), E_FAIL);
    // The null pointer is reported even though the object has no name either, so the argument is
    // judged first.
    EXPECT_EQ(unnamed->Send(nullptr), E_POINTER);
}

// The folder holds copies of the files, with their last-write times (to the
// second), and nothing else.
void expectCopies(const fs::path& folder, const std::vector<fs::path>& files, const char* what)
{
    for (const auto& f : files) {
        const fs::path got = folder / f.filename();
        EXPECT_EQ(readFile(got), readFile(f)) << what << " " << f;
        std::int64_t gotSeconds = 0, wantSeconds = 0;
        std::uint32_t ns = 0;
        // Both nanosecond parts go into the same variable and are ignored; only whole seconds are
        // compared.
        plat::unixFromFileTime(lastWrite(got), &gotSeconds, &ns);
        plat::unixFromFileTime(lastWrite(f), &wantSeconds, &ns);
        EXPECT_EQ(gotSeconds, wantSeconds) << what << " " << f;
    }
    // Equal counts, together with the name checks above, mean that a set file or other leftover in
    // the folder fails the test.
    EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator())),
              files.size())
        << what;
}

// threshold is in KB, with 0 for never and -1 for always; compressed says which of the two ways
// the transfer must take.
struct ThresholdCase {
    const char* what;
    LONG threshold;
    std::vector<std::size_t> sizes;
    bool compressed;
};

// In the last case the sizes add up to 103376 bytes, more than 100 KB. Each file is rounded down
// first, though, giving 60 + 39 = 99, which stays below the threshold. The "always" case includes
// an empty file, which must arrive too.
const ThresholdCase kThresholds[] = {
    {"never compress", 0, {60 * 1024, 50 * 1024, 10}, false},
    {"always compress", -1, {100, 2000, 0}, true},
    {"110 KB reaches 100", 100, {60 * 1024, 50 * 1024}, true},
    {"99 KB (rounded per file) stays below 100", 100, {60 * 1024 + 1000, 39 * 1024 + 1000}, false},
};

// The client sends to a server object with a working folder, and the recorded calls show whether
// the files went singly or as a set.
TEST_F(TransferTest, UploadsAcrossThresholdsKeepBytesAndTimes)
{
    for (const ThresholdCase& c : kThresholds) {
        const auto files = makeFiles(qantest::freshFolder(), c.sizes);
        auto client = newMulti();
        for (const auto& f : files)
            ASSERT_EQ(client->AddFile(bstr(f.string()).get()), S_OK);
        ASSERT_EQ(client->put_AutoCompressThreshold(c.threshold), S_OK);

        auto server = serverWithWorkingDir();
        RecordingPeer peer(server.p);
        ASSERT_EQ(client->UploadFiles(&peer), S_OK) << c.what;
        // Taken together, the two checks demand one way and exclude the other, so a transfer that
        // mixes them fails.
        EXPECT_EQ(peer.called("CreateCompressedFileSetUpload"), c.compressed) << c.what;
        EXPECT_EQ(peer.called("CreateUpload"), !c.compressed) << c.what;

        const std::string dir = workingDirOf(server.p);
        const auto listed = listOf(server.p);
        EXPECT_EQ(listed.size(), files.size()) << c.what;
        // Nothing but the received files is left in the peer's folder.
        expectCopies(dir, files, c.what);
    }
}

TEST_F(TransferTest, DownloadsAcrossThresholdsKeepBytesAndTimes)
{
    for (const ThresholdCase& c : kThresholds) {
        const auto files = makeFiles(qantest::freshFolder(), c.sizes);
        auto server = serverWithWorkingDir();
        // Read before the download, because the FreeAll at its end deletes the folder and the
        // object then reports none.
        const std::string serverDir = workingDirOf(server.p);
        for (const auto& f : files)
            ASSERT_EQ(server->AddFile(bstr(f.string()).get()), S_OK);

        auto client = newMulti();
        ASSERT_EQ(client->put_AutoCompressThreshold(c.threshold), S_OK);
        const fs::path target = qantest::freshFolder();
        RecordingPeer peer(server.p);
        ASSERT_EQ(client->DownloadFiles(&peer, bstr(target.string()).get()), S_OK) << c.what;
        EXPECT_EQ(peer.called("CreateCompressedFileSetDownload"), c.compressed) << c.what;
        EXPECT_EQ(peer.called("CreateDownload"), !c.compressed) << c.what;
        // The client itself tells the peer to free its list. The files listed here lie outside the
        // peer's folder and have to survive, since expectCopies reads them afterwards.
        EXPECT_TRUE(peer.called("FreeAll")) << c.what;
        EXPECT_FALSE(fs::exists(serverDir)) << c.what;

        EXPECT_EQ(listOf(client.p).size(), files.size()) << c.what;
        expectCopies(target, files, c.what);
    }
}

// Never (0) and always (-1) need not know how large the peer's files are:
// asking opens every one of them.
TEST_F(TransferTest, OnlyAThresholdOfKilobytesAsksForTheFilesSize)
{
    for (const LONG threshold : {0, -1, 100}) {
        const auto files = makeFiles(qantest::freshFolder(), {1000});
        auto server = serverWithWorkingDir();
        ASSERT_EQ(server->AddFile(bstr(files.front().string()).get()), S_OK);
        auto client = newMulti();
        ASSERT_EQ(client->put_AutoCompressThreshold(threshold), S_OK);
        RecordingPeer peer(server.p);
        ASSERT_EQ(client->DownloadFiles(&peer, bstr(qantest::freshFolder().string()).get()), S_OK) << threshold;
        // Of the three thresholds only 100 needs the total, so the size call must be recorded for
        // it and be absent for the other two.
        EXPECT_EQ(peer.called("get_TotalFileListSize"), threshold == 100) << threshold;
    }
}

// The server's file of a download is made in its working folder and done
// with once sent: it is not deleted but serves the next file received, and
// what the caller got is a copy of its own.
TEST_F(TransferTest, ADownloadsWorkingFileServesTheNextFileReceived)
{
    // A data home of its own: no file kept by the tests before.
    const qantest::ScopedEnvironment home("QAN_HOME", qantest::freshFolder().string());
    auto server = serverWithWorkingDir();
    const fs::path sent = workingDirOf(server.p) + "plan.dwg";
    const Bytes content = randomBytes(70000, 7);
    writeFile(sent, content);
    struct stat st {};
    ASSERT_EQ(::stat(sent.c_str(), &st), 0);
    // The inode identifies the file itself. Finding it again under another name at the end proves
    // that the file was reused and not made anew.
    const ino_t inode = st.st_ino;
    ASSERT_EQ(server->AddFile(bstr(sent.string()).get()), S_OK);
    // Another transfer's file that the server lists is not the server's to give up.
    auto other = serverWithWorkingDir();
    const fs::path othersFile = workingDirOf(other.p) + "notes.txt";
    writeFile(othersFile, {4, 5, 6});
    ASSERT_EQ(server->AddFile(bstr(othersFile.string()).get()), S_OK);
    const fs::path target = qantest::freshFolder();
    writeFile(target / "plan.dwg", {1, 2, 3});
    // Mode 0604 is unlikely for a newly made file, so a target that was replaced would show by its
    // permissions as well as by its inode.
    fs::permissions(target / "plan.dwg", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    ASSERT_EQ(::stat((target / "plan.dwg").c_str(), &st), 0);
    const ino_t callers = st.st_ino;
    ASSERT_EQ(newMulti()->DownloadFiles(server.p, bstr(target.string()).get()), S_OK);
    EXPECT_EQ(readFile(target / "plan.dwg"), content);
    ASSERT_EQ(::stat((target / "plan.dwg").c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, callers) << "the caller's file is written, not replaced";
    EXPECT_EQ(st.st_mode & 0777, 0604u) << "and keeps its permissions";
    // The server listed this file too, but it lies in the folder of another object, so it must
    // still be there with its content after the download.
    EXPECT_EQ(readFile(othersFile), (Bytes{4, 5, 6}));

    const auto files = makeFiles(qantest::freshFolder(), {100});
    auto client = newMulti();
    ASSERT_EQ(client->AddFile(bstr(files[0].string()).get()), S_OK);
    auto receiver = serverWithWorkingDir();
    // Goes to a different server object and under a different name, yet gets the kept file. That
    // file held 70000 bytes and now takes 100, so the old content must be cut off.
    ASSERT_EQ(client->UploadFiles(receiver.p), S_OK);
    const std::string received = workingDirOf(receiver.p) + files[0].filename().string();
    EXPECT_EQ(readFile(received), readFile(files[0]));
    ASSERT_EQ(::stat(received.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, inode) << "no file was made for it";
    // Had the download linked the server's file into the target instead of copying it, this upload
    // would have overwritten the caller's file as well.
    EXPECT_EQ(readFile(target / "plan.dwg"), content) << "the caller's copy is its own";
}

TEST_F(TransferTest, DownloadOfOneFileAndRefusedNames)
{
    const auto files = makeFiles(qantest::freshFolder(), {10, 20});
    auto server = newMulti();
    for (const auto& f : files)
        ASSERT_EQ(server->AddFile(bstr(f.string()).get()), S_OK);
    const fs::path target = qantest::freshFolder();
    writeFile(target / files[1].filename(), {9, 9, 9});

    auto client = newMulti();
    // An existing target is overwritten; the peer's file is found by its
    // name ignoring case and freed from its list.
    ASSERT_EQ(client->DownloadFile(server.p, bstr(target.string()).get(), bstr(files[1].filename().string()).get()),
              S_OK);
    EXPECT_EQ(readFile(target / files[1].filename()), readFile(files[1]));
    // The file is saved under the name as the caller spelt it: file0.doc on the peer arrives as
    // FILE0.DOC.
    ASSERT_EQ(client->DownloadFile(server.p, bstr(target.string()).get(), bstr(upper(files[0].filename().string())).get()),
              S_OK);
    EXPECT_EQ(readFile(target / upper(files[0].filename().string())), readFile(files[0]));
    // Each download freed its file from the peer's list, and neither file was added to the
    // client's own.
    EXPECT_EQ(listOf(server.p).size(), 0u);
    EXPECT_EQ(listOf(client.p).size(), 0u);

    // The target folder has to exist; it is not created for the caller.
    EXPECT_EQ(client->DownloadFiles(server.p, bstr((target / "missing").string()).get()), E_FAIL);
    EXPECT_EQ(client->DownloadFiles(nullptr, bstr(target.string()).get()), E_POINTER);

    // A listed path whose name part climbs out never lands outside the folder.
    auto hostile = newMulti();
    // AddFile accepts the path, whose last part is "..", so the refusal has to come from the
    // downloading side.
    ASSERT_EQ(hostile->AddFile(bstr(target.string() + "/sub/..").get()), S_OK);
    // The folder does not exist yet, and that is reported before the name is judged. Once it
    // exists, the same call gives E_INVALIDARG.
    EXPECT_EQ(client->DownloadFiles(hostile.p, bstr((target / "in").string()).get()), E_FAIL);
    fs::create_directory(target / "in");
    EXPECT_EQ(client->DownloadFiles(hostile.p, bstr((target / "in").string()).get()), E_INVALIDARG);
    EXPECT_TRUE(fs::is_empty(target / "in"));
}

// A peer on this machine: its listed files are copied or moved from where
// they lie, as the SOAP client's transfer answers.
class LocalPeer : public RecordingPeer {
public:
    using RecordingPeer::RecordingPeer;
    // The one answer that differs from RecordingPeer; it leads the client to take the files
    // straight from their paths.
    HRESULT get_IsLocal(VARIANT_BOOL* isLocal) override
    {
        *isLocal = VARIANT_TRUE;
        return S_OK;
    }
};

// A folder others may write to (the temporary folder) can hold, under the
// name of a file about to be downloaded, a link to a file of the user's or
// a pipe: the download writes through neither, whichever way it goes, and
// the call fails.
TEST_F(TransferTest, ADownloadWritesNoLinkOrPipeInTheFilesPlace)
{
    enum class Way { kFileByFile, kCompressed, kOneFile, kLocalPeer, kLocalPeerOneFile };
    const struct {
        const char* what;
        Way way;
    } ways[] = {{"file by file", Way::kFileByFile},
                {"compressed set", Way::kCompressed},
                {"one file by name", Way::kOneFile},
                {"peer on this machine", Way::kLocalPeer},
                {"one file from a peer on this machine", Way::kLocalPeerOneFile}};
    enum class InPlace { kNothing, kLink, kPipe };
    for (const auto& w : ways) {
        // kNothing is the control: the same set-up without an obstacle must succeed, so a failure
        // in the other two cases comes from the link or the pipe.
        for (const InPlace inPlace : {InPlace::kNothing, InPlace::kLink, InPlace::kPipe}) {
            const std::string what = std::string(w.what) + (inPlace == InPlace::kNothing ? ", nothing in place"
                                                            : inPlace == InPlace::kLink  ? ", link"
                                                                                         : ", pipe");
            const auto files = makeFiles(qantest::freshFolder(), {100});
            const std::string name = files[0].filename().string();
            auto server = serverWithWorkingDir();
            ASSERT_EQ(server->AddFile(bstr(files[0].string()).get()), S_OK) << what;

            // The link points here. Whatever the call returns, these three bytes must not change.
            const fs::path victim = qantest::freshFolder() / "profile.txt";
            writeFile(victim, {7, 7, 7});
            const fs::path target = qantest::freshFolder();
            // No process reads the pipe, so a download that opened it for writing in the ordinary
            // blocking way would hang the test instead of failing.
            if (inPlace == InPlace::kPipe)
                ASSERT_EQ(::mkfifo((target / name).c_str(), 0600), 0) << what;
            else if (inPlace == InPlace::kLink)
                fs::create_symlink(victim, target / name);

            auto client = newMulti();
            // -1 forces a compressed set even for 100 bytes, and 0 rules it out for the other
            // ways.
            ASSERT_EQ(client->put_AutoCompressThreshold(w.way == Way::kCompressed ? -1 : 0), S_OK);
            RecordingPeer remote(server.p);
            LocalPeer local(server.p);
            IVyxDmsTransferMulti* peer =
                w.way == Way::kLocalPeer || w.way == Way::kLocalPeerOneFile ? &local : &remote;
            const bool one = w.way == Way::kOneFile || w.way == Way::kLocalPeerOneFile;
            const HRESULT hr = one ? client->DownloadFile(peer, bstr(target.string()).get(), bstr(name).get())
                                   : client->DownloadFiles(peer, bstr(target.string()).get());
            EXPECT_EQ(readFile(victim), (Bytes{7, 7, 7})) << what;
            std::error_code ec;
            // symlink_status looks at the link itself, where status would follow it to the victim.
            // With an error code it does not throw if the name is missing.
            const fs::file_type found = fs::symlink_status(target / name, ec).type();
            if (inPlace == InPlace::kNothing) {
                EXPECT_EQ(hr, S_OK) << what;
                EXPECT_EQ(readFile(target / name), readFile(files[0])) << what;
            } else {
                EXPECT_TRUE(FAILED(hr)) << what;
                // Failing is not enough: the link or pipe must still be in place, neither removed
                // nor replaced by a file.
                EXPECT_EQ(found, inPlace == InPlace::kPipe ? fs::file_type::fifo : fs::file_type::symlink) << what;
            }
        }
    }
}

// A peer that shows one path for every listed file.
class RenamingPeer : public RecordingPeer {
public:
    RenamingPeer(IVyxDmsTransferMulti* inner, std::string shown) : RecordingPeer(inner), shown_(std::move(shown)) {}
    // The index is ignored, and the name is allocated anew on each call because the caller frees
    // it. Calls not overridden here behave as in RecordingPeer.
    HRESULT GetFileName(BSTR* name, SHORT) override
    {
        *name = plat::bstrFromUtf8(shown_);
        return S_OK;
    }

private:
    std::string shown_;
};

// The paths a file-list string reads back as.
std::vector<std::string> readBack(IVyxDmsTransferMulti* multi)
{
    plat::Bstr text;
    EXPECT_EQ(multi->GetStringFromFileList(text.out()), S_OK);
    auto again = newMulti();
    EXPECT_EQ(again->SetFileListFromString(text.get()), S_OK);
    return listOf(again.p);
}

// Tries each way a name can enter a list: AddFile, CreateUpload, a list string, an expanded set
// and a peer's listing, and then the name of a single-file object.
TEST_F(TransferTest, NamesThatWouldChangeTheFileListAreRefused)
{
    // The list's separator, or a zero byte, in a name of any way into a list.
    const std::string zero("\0", 1);
    // zero is built with an explicit length, since a plain "\0" literal would give an empty
    // string. If accepted, the second path would read back as two, /srv/a and /etc/passwd.
    const std::vector<std::string> paths = {"/srv/report|evil.txt", "/srv/a|/etc/passwd", "/srv/x" + zero + "y"};
    auto client = newMulti();
    ASSERT_EQ(client->AddFile(bstr("/srv/report.txt").get()), S_OK);
    for (const std::string& path : paths)
        EXPECT_EQ(client->AddFile(bstr(path).get()), E_INVALIDARG) << path;
    // The refused calls leave the earlier entry alone.
    EXPECT_EQ(readBack(client.p), std::vector<std::string>{"/srv/report.txt"});

    auto server = serverWithWorkingDir();
    const std::string dir = workingDirOf(server.p);
    // A separator inside the name, one at its very end, and a zero byte.
    const std::vector<std::string> names = {"C:\\in\\report|evil.txt", "/in/a|", "x" + zero + "y"};
    for (const std::string& name : names) {
        Ref<IUnknown> upload;
        EXPECT_EQ(server->CreateUpload(bstr(name).get(), &upload.p), E_INVALIDARG) << name;
        EXPECT_EQ(upload.p, nullptr) << name;
    }
    EXPECT_TRUE(listOf(server.p).empty());
    EXPECT_EQ(newMulti()->SetFileListFromString(bstr("/srv/x" + zero + "/y|").get()), E_INVALIDARG);

    // A compressed set received with an entry named so: the rest is listed,
    // the call fails.
    const fs::path source = qantest::freshFolder();
    writeFile(source / "good.txt", {1});
    writeFile(source / "a|b.txt", {2});
    // The set is put into the server's own working folder, where a received set would lie.
    const std::string set = dir + "set.vpx";
    ASSERT_EQ(vyxutil_zipAddFileSpec(set.c_str(), (source / "good.txt").c_str(), 1), S_OK);
    ASSERT_EQ(vyxutil_zipAddFileSpec(set.c_str(), (source / "a|b.txt").c_str(), 0), S_OK);
    EXPECT_EQ(server->CompressedFileSetExpand(bstr(set).get()), E_INVALIDARG);
    // The good entry stays listed although the call as a whole reports the bad one.
    EXPECT_EQ(readBack(server.p), std::vector<std::string>{dir + "good.txt"});

    // A peer whose listed name would be one: nothing is fetched or listed.
    const fs::path target = qantest::freshFolder();
    auto sender = newMulti();
    ASSERT_EQ(sender->AddFile(bstr((source / "good.txt").string()).get()), S_OK);
    // The sender's real file has a harmless name; only the listed name shown to the receiver
    // carries the separator.
    RenamingPeer peer(sender.p, "/srv/a|b.txt");
    auto receiver = newMulti();
    EXPECT_EQ(receiver->DownloadFiles(&peer, bstr(target.string()).get()), E_INVALIDARG);
    EXPECT_TRUE(listOf(receiver.p).empty());
    EXPECT_TRUE(fs::is_empty(target));

    // A single-file name that would pass the receiving folder's rule as one
    // path and be opened as another.
    const fs::path victim = qantest::freshFolder() / "victim.txt";
    writeFile(victim, {7, 7, 7});
    auto single = newSingle();
    // Read in full, the string ends in a valid working-folder path, but a file call that takes a C
    // string stops at the zero byte and would open victim.txt.
    EXPECT_EQ(single->put_FileName(bstr(victim.string() + zero + "/daveruva/tmp/1A2B/x.doc").get()), E_INVALIDARG);
    Ref<IUnknown> stream;
    // The refused name was not kept, so the object has none and Receive fails.
    EXPECT_EQ(single->Receive(&stream.p), E_FAIL);
    EXPECT_EQ(readFile(victim), (Bytes{7, 7, 7}));
}

// Checks what late-bound callers rely on: names and ids through IDispatch, error info support, the
// ProgIDs and the type library entry.
TEST_F(TransferTest, ReachableByName)
{
    auto multi = newMulti();
    ASSERT_EQ(multi->AddFile(bstr("/x/a.doc").get()), S_OK);
    // Given in lower case although the property is NumFiles, so the lookup has to ignore case.
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"numfiles")};
    DISPID id = 0;
    ASSERT_EQ(multi->GetIDsOfNames(IID_IUnknown, names, 1, 0, &id), S_OK);
    // The id is pinned to its number, because callers bound to it would break if it moved.
    EXPECT_EQ(id, 7);
    DISPPARAMS none{};
    plat::Variant result;
    ASSERT_EQ(multi->Invoke(id, IID_IUnknown, 0, plat::DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    // The count is a SHORT, so the variant must hold VT_I2 and the value is read from iVal.
    EXPECT_EQ(result.vt, VT_I2);
    EXPECT_EQ(result.iVal, 1);

    Ref<plat::ISupportErrorInfo> support;
    ASSERT_EQ(multi->QueryInterface(plat::IID_ISupportErrorInfo, support.out()), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IVyxDmsTransferMulti), S_OK);

    // Registered under both ProgIDs, tied to the type library.
    for (const auto& [progId, clsid] : {std::pair{"ORV.TLXQAN.Transfer.Multi", CLSID_VyxDmsTransferMulti},
                                        std::pair{"ORV.TLXQAN.Transfer.1", CLSID_VyxDmsTransfer}}) {
        CLSID found{};
        EXPECT_EQ(plat::clsidFromProgId(progId, &found), S_OK) << progId;
        EXPECT_TRUE(found == clsid) << progId;
    }
    EXPECT_EQ(plat::regReadText(plat::HKEY_CLASSES_ROOT, "TypeLib\\{51414E10-524B-11D3-A495-00104BF94A28}\\1.0", ""),
              std::optional<std::string>("ORV TLXQAN Transfer Type Library"));

    // Any non-null outer object asks for aggregation, which the class must refuse with its own
    // error code.
    IUnknown* outer = multi.p;
    void* aggregated = nullptr;
    EXPECT_EQ(plat::CoCreateInstance(CLSID_VyxDmsTransfer, outer, plat::CLSCTX_INPROC_SERVER, IID_IUnknown, &aggregated),
              plat::CLASS_E_NOAGGREGATION);
}

} // namespace
