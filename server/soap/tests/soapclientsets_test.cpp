// server/soap/tests/soapclientsets_test.cpp — small file sets that an
// uploading transfer packs in memory for the SOAP client transfer, and how
// they go out.
#include "server/soap/support/soapclienttransfer.h"
#include "server/soap/vyxsoap.h"
#include "server/soap/tests/sentattachments.h"

#include "core/util/archive.h"
#include "core/util/file.h"
#include "core/util/zipvariant.h"
#include "library/transfer/filesetholder.h"
#include "platform/bytearray.h"
#include "platform/com.h"
#include "platform/comref.h"
#include "platform/file.h"
#include "platform/variant.h"
#include "platform/winerror.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace clientsets_test {

using namespace plat;
using namespace plat::soap;
namespace fs = std::filesystem;

// Factories here fill a raw pointer through &ref.p, which overwrites whatever was there without
// releasing it, so a Ref must still be empty when it is handed over.
template <class I>
using Ref = plat::ComRef<I>;

// Reads bytes without newline translation. A file that cannot be opened gives an empty string, so
// an empty result alone does not tell a missing file from an empty one.
std::string contentsOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The unnamed stream closes at the end of its statement, so the contents are written out before
// the path is returned and used.
fs::path fileWith(const fs::path& path, const std::string& contents)
{
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

// The calls' results are not looked at: n stays 0 when get_NumFiles fails, and the list comes back
// empty.
std::vector<std::string> listOf(IVyxDmsTransferMulti* transfer)
{
    SHORT n = 0;
    transfer->get_NumFiles(&n);
    std::vector<std::string> out;
    for (SHORT i = 0; i < n; ++i) {
        Bstr name;
        transfer->GetFileName(name.out(), i);
        out.push_back(name.utf8());
    }
    return out;
}

// The folder comes back with its closing separator, which is why the tests append a bare name, as
// in dir + "survey.dwg".
std::string folderOf(IVyxDmsTransferMulti* transfer)
{
    Bstr folder;
    transfer->get_WorkingDir(folder.out());
    return folder.utf8();
}

// Each name in the string is ended, not just separated, by "|". This is the form that sendList
// takes, so a path passed by hand needs its own closing "|".
std::string listString(IVyxDmsTransferMulti* transfer)
{
    Bstr list;
    EXPECT_EQ(transfer->GetStringFromFileList(list.out()), S_OK);
    return list.utf8();
}

// What storeUploadListInAttachments sends of a list: the result and the bytes.
HRESULT sendList(const std::string& list, std::vector<std::string>* wire)
{
    Ref<ISoapSentAttachments> sent;
    EXPECT_EQ(createSentAttachments(IID_ISoapSentAttachments, reinterpret_cast<void**>(&sent.p)), S_OK);
    Bstr text(bstrFromUtf8(list));
    // The result is kept while the bytes are read, so *wire is replaced after a refused list too
    // and holds nothing of the caller's previous list.
    const HRESULT hr = qansoap::storeUploadListInAttachments(sent.p, text.get());
    *wire = soaptest::sentAttachmentBytes(sent.p);
    return hr;
}

// The header record of a pair, and the form word after it (none: a set).
SoapFileHeader headerOf(const std::string& attachment, std::uint32_t* form = nullptr)
{
    // The record travels compressed. Its length, which tells a bare record from one with a form
    // word, is known only after expanding.
    Variant packed = byteArrayVariant({reinterpret_cast<const BYTE*>(attachment.data()), attachment.size()});
    Variant record;
    EXPECT_EQ(vyxutil_zipExpandVariantSafearray(&record, &packed), S_OK);
    SoapFileHeader header{};
    const auto b = bytesOf(&record);
    EXPECT_TRUE(b.size() == sizeof header || b.size() == sizeof header + 4) << b.size();
    // The smaller size bounds the copy: a short record leaves the rest of the header zero, and a
    // form word behind the record is not copied into it.
    std::memcpy(&header, b.data(), std::min(b.size(), sizeof header));
    if (form) {
        *form = kSoapFileSet;
        if (b.size() >= sizeof header + 4)
            std::memcpy(form, b.data() + sizeof header, 4);
    }
    // A caller that asks for no form states that it expects a set, so an extra word in the record
    // is then a failure.
    if (!form) {
        EXPECT_EQ(b.size(), sizeof header) << "a set's header";
    }
    return header;
}

// A set's bytes with each entry's last access time cleared: reading a file
// to pack it may move that time on, so two packings of one file can differ
// there and nowhere else.
std::string withoutAccessTimes(std::string set)
{
    // Offsets within an entry's fixed header, whose packed data follows it directly. An entry at 0
    // with a compressed length of 100 has its access time cleared in bytes 308 to 315, and the
    // next entry starts at 424.
    constexpr std::size_t kHeaderSize = 324, kCompressedLength = 288, kAccessTime = 308;
    // Each turn moves on by at least one header, so the loop ends for any stored length; a tail
    // shorter than a header is left as it is.
    for (std::size_t at = 0; at + kHeaderSize <= set.size();) {
        std::uint32_t length = 0;
        std::memcpy(&length, set.data() + at + kCompressedLength, sizeof length);
        std::fill_n(set.begin() + static_cast<std::ptrdiff_t>(at + kAccessTime), 8, '\0');
        at += kHeaderSize + length;
    }
    return set;
}

// Joins the two ends of an upload: files are listed in local, and UploadFiles hands them to soap,
// whose list the tests then inspect and send. Both stay alive with the Uploader, and so do the
// sets held in memory.
struct Uploader {
    Ref<IVyxDmsTransferMulti> soap;
    Ref<IVyxDmsTransferMulti> local;

    // The servers are registered before anything is created. The receiving transfer gets its
    // working folder before an upload, because held sets are listed under that folder and are
    // refused without one.
    Uploader()
    {
        qantest::registerComServer("QanTrans");
        qantest::registerComServer("QanPlatformSoap");
        EXPECT_EQ(vyxsoap_CreateSoapClientTransfer(&soap.p), S_OK);
        EXPECT_EQ(soap->CreateWorkingDir(), S_OK);
        EXPECT_EQ(CoCreateInstance(CLSID_VyxDmsTransferMulti, nullptr, CLSCTX_INPROC_SERVER, IID_IVyxDmsTransferMulti,
                                   local.out()),
                  S_OK);
    }
    // The order of files is the order of the resulting list. An empty vector still reaches
    // UploadFiles, and its refusal is returned for the caller to check.
    HRESULT upload(const std::vector<fs::path>& files)
    {
        for (const fs::path& f : files) {
            Bstr name(bstrFromUtf8(f.string()));
            EXPECT_EQ(local->AddFile(name.get()), S_OK);
        }
        return local->UploadFiles(soap.p);
    }
};

// A FILETIME counts units of 100 nanoseconds in two 32-bit halves, so they are joined before
// dividing. A high half of 1 and a low half of 0 give 429 seconds.
std::uint64_t secondsOf(const FILETIME& t)
{
    return ((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000000u;
}

// Uploads two small files, checks that no set appears on disk, then compares the bytes sent with a
// reference set packed into a real file.
TEST(SoapClientSets, ASmallSetGoesFromMemoryAsItsFileWould)
{
    const fs::path folder = qantest::freshFolder();
    const qantest::Bytes random = qantest::randomBytes(20000, 7);
    const fs::path plan = fileWith(folder / "plan.dwg", std::string(64 << 10, 'a'));
    const fs::path notes = fileWith(folder / "notes.bin", std::string(random.begin(), random.end()));
    // An old time on the last file makes the later check meaningful: a header that took this
    // file's time would be far more than 60 seconds from now.
    const FILETIME old{0xD53E8000u, 0x01D5A1B2u};
    ASSERT_EQ(vyxutil_fileSetFileAccessTimes(notes.string().c_str(), &old, &old, &old), 0u);

    Uploader u;
    ASSERT_EQ(u.upload({plan, notes}), S_OK);
    const std::vector<std::string> listed = listOf(u.soap.p);
    ASSERT_EQ(listed.size(), 1u);
    const std::string dir = folderOf(u.soap.p);
    // rfind with position 0 can match only at the start, so a result of 0 means that the path
    // begins with the working folder.
    EXPECT_EQ(listed[0].rfind(dir, 0), 0u) << listed[0];
    EXPECT_EQ(listed[0].substr(listed[0].size() - 4), ".vpx");
    EXPECT_FALSE(fs::exists(listed[0])) << "held in memory, not made";
    const std::string localDir = folderOf(u.local.p);
    EXPECT_TRUE(localDir.empty() || fs::is_empty(localDir)) << "no set file made or left beside";

    // The pair: the header naming the set, with the times of a set made now,
    // and the bytes a set file of the same files holds.
    std::vector<std::string> wire;
    ASSERT_EQ(sendList(listString(u.soap.p), &wire), S_OK);
    ASSERT_EQ(wire.size(), 2u);
    const fs::path reference = folder / "reference.vpx";
    // The reference takes the files in upload order, since the two sets are compared byte by byte.
    ASSERT_EQ(vyxutil_zipAddFileSpec(reference.string().c_str(), plan.string().c_str(), 1), S_OK);
    ASSERT_EQ(vyxutil_zipAddFileSpec(reference.string().c_str(), notes.string().c_str(), 0), S_OK);
    EXPECT_TRUE(withoutAccessTimes(wire[1]) == withoutAccessTimes(contentsOf(reference)));
    const SoapFileHeader header = headerOf(wire[0]);
    EXPECT_EQ(std::string(header.szFileName), fs::path(listed[0]).filename().string());
    FILETIME now{};
    // A file written now supplies the current time in the same FILETIME form as the header's
    // times.
    const fs::path stamp = fileWith(folder / "now", "");
    ASSERT_EQ(vyxutil_fileGetFileAccessTimes(nullptr, nullptr, &now, stamp.string().c_str()), 0u);
    // The subtraction is unsigned, so a header time later than now fails as well: 100 - 101 wraps
    // to a huge number, not to -1.
    for (const FILETIME& t : {header.ftCreationTime, header.ftLastAccessTime, header.ftLastWriteTime})
        EXPECT_LE(secondsOf(now) - secondsOf(t), 60u);

    // Gone with the transfer's list: the path then names no file to send.
    ASSERT_EQ(u.soap->FreeAll(), S_OK);
    // The mask keeps severity and facility and drops the error code, so any Win32 error passes:
    // 0x80070002 becomes 0x80070000.
    EXPECT_EQ(sendList(listed[0] + "|", &wire) & 0xFFFF0000u, 0x80070000u);
}

TEST(SoapClientSets, LargeSetsAndOtherListsGoAsFiles)
{
    const fs::path folder = qantest::freshFolder();
    // Random bytes hardly shrink when packed, so two files of 600 KiB make a set of about 1.2 MiB,
    // above what is kept in memory.
    const qantest::Bytes random = qantest::randomBytes(600u << 10, 8);
    const fs::path first = fileWith(folder / "first.bin", std::string(random.begin(), random.end()));
    const fs::path second = fileWith(folder / "second.bin", std::string(random.rbegin(), random.rend()));
    Uploader u;
    ASSERT_EQ(u.upload({first, second}), S_OK);
    const std::vector<std::string> listed = listOf(u.soap.p);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(fs::is_regular_file(listed[0])) << "a set above the limit is a file";

    // A list of files only is sent as the file pairs' call sends it.
    const fs::path small = fileWith(folder / "small.vpx", "packed elsewhere");
    std::vector<std::string> wire;
    ASSERT_EQ(sendList(small.string() + "|", &wire), S_OK);
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(wire[1], "packed elsewhere");
    EXPECT_EQ(std::string(headerOf(wire[0]).szFileName), "small.vpx");
    // An empty list succeeds and sends nothing. The vector still held the last pair, so its being
    // empty also shows that it was replaced.
    EXPECT_EQ(sendList("", &wire), S_OK);
    EXPECT_TRUE(wire.empty());

    // Nothing to pack: no set is made, so none can be handed over.
    Uploader empty;
    EXPECT_EQ(empty.upload({}) & 0xFFFF0000u, 0x80070000u);
    EXPECT_TRUE(listOf(empty.soap.p).empty());
}

// A file larger than a set's files may be goes as it is, from where it
// lies: neither packed (packing runs far slower than a disk or a network)
// nor copied; the files of a list keep their order, each run of small ones
// in a set of its own.
TEST(SoapClientSets, LargeFilesGoAsTheyAreFromWhereTheyLie)
{
    const fs::path folder = qantest::freshFolder();
    // One byte over the limit is the smallest size that must go unpacked.
    const qantest::Bytes random = qantest::randomBytes(kSoapPlainFileBytes + 1, 9);
    const std::string content(random.begin(), random.end());
    const fs::path large = fileWith(folder / "survey.dwg", content);
    const FILETIME old{0xD53E8000u, 0x01D5A1B2u};
    ASSERT_EQ(vyxutil_fileSetFileAccessTimes(large.string().c_str(), &old, &old, &old), 0u);
    const fs::path notes = fileWith(folder / "notes.txt", "notes");
    const fs::path index = fileWith(folder / "index.txt", "index");

    Uploader u;
    // The large file stands between two small ones, so the small ones cannot share a set without
    // changing the order: three entries result.
    ASSERT_EQ(u.upload({notes, large, index}), S_OK);
    const std::vector<std::string> listed = listOf(u.soap.p);
    ASSERT_EQ(listed.size(), 3u);
    const std::string dir = folderOf(u.soap.p);
    EXPECT_EQ(listed[1], dir + "survey.dwg") << "listed where a copy of it would be";
    for (const std::string& path : listed)
        EXPECT_FALSE(fs::exists(path)) << path << ": nothing is made for the list";
    const std::string localDir = folderOf(u.local.p);
    // A file of no bytes may lie in the local folder; one with contents would mean that something
    // was packed or copied there.
    EXPECT_TRUE(localDir.empty() || fs::is_empty(localDir) ||
                std::all_of(fs::directory_iterator(localDir), fs::directory_iterator(),
                            [](const fs::directory_entry& e) { return e.file_size() == 0; }))
        << "no set file packed beside";

    std::vector<std::string> wire;
    ASSERT_EQ(sendList(listString(u.soap.p), &wire), S_OK);
    ASSERT_EQ(wire.size(), 6u) << "a set, the file itself, a set";
    std::uint32_t form = 99;
    // Pairs lie at 0 and 1, 2 and 3, 4 and 5, the header always first, so the plain file's header
    // is at 2 and its bytes at 3.
    headerOf(wire[0], &form);
    EXPECT_EQ(form, kSoapFileSet);
    const SoapFileHeader header = headerOf(wire[2], &form);
    EXPECT_EQ(form, kSoapFilePlain);
    EXPECT_EQ(std::string(header.szFileName), "survey.dwg");
    // A plain file carries its own write time, where a set made for sending carries the time of
    // its making.
    EXPECT_EQ(header.ftLastWriteTime.dwHighDateTime, old.dwHighDateTime);
    EXPECT_EQ(header.ftLastWriteTime.dwLowDateTime, old.dwLowDateTime);
    EXPECT_TRUE(wire[3] == content) << "the file's own bytes, " << wire[3].size() << " of them";
    headerOf(wire[4], &form);
    EXPECT_EQ(form, kSoapFileSet);
    EXPECT_TRUE(fs::exists(large)) << "the caller's file stays";

    // A file that is not there is not listed.
    Ref<IVyxFileSetHolder> holder;
    ASSERT_EQ(u.soap->QueryInterface(IID_IVyxFileSetHolder, reinterpret_cast<void**>(&holder.p)), S_OK);
    Bstr missing(bstrFromUtf8((folder / "missing.dwg").string()));
    EXPECT_EQ(holder->AddPlainFile(missing.get()), hresultFromWin32(ERROR_FILE_NOT_FOUND));
    Bstr again(bstrFromUtf8(large.string()));
    // The name clashes with the entry already listed, although no file of that name exists in the
    // working folder.
    EXPECT_EQ(holder->AddPlainFile(again.get()), hresultFromWin32(ERROR_FILE_EXISTS));
    EXPECT_EQ(listOf(u.soap.p).size(), 3u);
}

TEST(SoapClientSets, AHeldSetIsListedAsAFileOfTheFolderWouldBe)
{
    Uploader u;
    Ref<IVyxFileSetHolder> holder;
    ASSERT_EQ(u.soap->QueryInterface(IID_IVyxFileSetHolder, reinterpret_cast<void**>(&holder.p)), S_OK);
    const std::string dir = folderOf(u.soap.p);
    const BYTE bytes[] = {1, 2, 3};
    Bstr taken(bstrFromUtf8("/elsewhere/taken.vpx"));
    // A real file in the working folder blocks the name although the transfer does not list it.
    fileWith(dir + "taken.vpx", "already there");
    EXPECT_EQ(holder->AddPackedFileSet(taken.get(), bytes, 3), hresultFromWin32(ERROR_FILE_EXISTS));
    // Only the last part of the path counts. The folder /elsewhere is never read, and the set is
    // listed as dir + "First.vpx".
    Bstr first(bstrFromUtf8("/elsewhere/First.vpx"));
    Bstr second(bstrFromUtf8("/elsewhere/second.vpx"));
    ASSERT_EQ(holder->AddPackedFileSet(first.get(), bytes, 3), S_OK);
    EXPECT_EQ(holder->AddPackedFileSet(first.get(), bytes, 3), hresultFromWin32(ERROR_FILE_EXISTS));
    ASSERT_EQ(holder->AddPackedFileSet(second.get(), bytes, 3), S_OK);
    EXPECT_EQ(listOf(u.soap.p), (std::vector<std::string>{dir + "First.vpx", dir + "second.vpx"}));

    // Freed by name (ignoring case), the set is no longer sent.
    Bstr freed(bstrFromUtf8("first.vpx"));
    ASSERT_EQ(u.soap->FreeFileName(freed.get()), S_OK);
    std::vector<std::string> wire;
    ASSERT_EQ(sendList(dir + "second.vpx|", &wire), S_OK);
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(wire[1], std::string("\1\2\3"));
    // With the held set gone, the path has no file behind it either, so sending must fail.
    EXPECT_NE(sendList(dir + "First.vpx|", &wire), S_OK);

    // Without a working folder the caller hands over a file.
    Ref<IVyxDmsTransferMulti> bare;
    ASSERT_EQ(vyxsoap_CreateSoapClientTransfer(&bare.p), S_OK);
    Ref<IVyxFileSetHolder> bareHolder;
    ASSERT_EQ(bare->QueryInterface(IID_IVyxFileSetHolder, reinterpret_cast<void**>(&bareHolder.p)), S_OK);
    EXPECT_EQ(bareHolder->AddPackedFileSet(second.get(), bytes, 3), E_NOTIMPL);
}

} // namespace clientsets_test
