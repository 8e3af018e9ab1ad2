// server/soap/tests/vyxsoap_test.cpp — byte arrays, file pairs and the SOAP
// client transfer.
#include "server/soap/vyxsoap.h"
#include "server/soap/tests/filepairfuzzing.h"
#include "server/soap/tests/sentattachments.h"

#include "core/objects/tests/fake_driver.h"
#include "core/util/archive.h"
#include "core/util/file.h"
#include "core/util/zipvariant.h"
#include "platform/bytearray.h"
#include "platform/com.h"
#include "platform/comref.h"
#include "platform/file.h"
#include "platform/safearray.h"
#include "platform/asciitext.h"
#include "platform/system.h"
#include "platform/registry.h"
#include "platform/variant.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using namespace plat;
using namespace plat::soap;
namespace fs = std::filesystem;

// Tests that create transfers through CoCreateInstance call this first, because the class must be
// registered by then.
void registerAll()
{
    qantest::registerComServer("QanTrans");
    qantest::registerComServer("QanPlatformSoap");
}

// A missing file reads as an empty string, so a comparison with text that is not empty also proves
// that the file exists.
std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An existing file is emptied and written again under the same inode, which matters to the tests
// that compare file ids.
fs::path writeFile(const fs::path& path, const std::string& contents)
{
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

// Some helpers return a Ref on the heap, which the tests put into a unique_ptr: deleting the Ref
// then gives up its COM reference.
template <class I>
using Ref = plat::ComRef<I>;

// Random contents hardly shrink when packed, so the size chosen here is roughly the size that a
// set of them has.
std::string randomText(std::size_t size, std::uint32_t seed)
{
    const qantest::Bytes bytes = qantest::randomBytes(size, seed);
    return std::string(bytes.begin(), bytes.end());
}

// The caller owns the reference returned. The tests store it straight in the p of an empty Ref,
// without adding another.
ISoapSentAttachments* newSent()
{
    ISoapSentAttachments* sent = nullptr;
    EXPECT_EQ(createSentAttachments(IID_ISoapSentAttachments, reinterpret_cast<void**>(&sent)), S_OK);
    return sent;
}

// What a receiver gets of a sent collection; files marked for it are removed
// as sending would.
std::vector<std::string> send(ISoapSentAttachments* sent) { return soaptest::sentAttachmentBytes(sent); }

// The strings become attachments 0, 1, 2 and so on in their order. The caller must delete the Ref,
// which the tests do through a unique_ptr.
Ref<ISoapReceivedAttachments>* received(const std::vector<std::string>& contents)
{
    auto* r = new Ref<ISoapReceivedAttachments>;
    EXPECT_EQ(createReceivedAttachments(contents, &r->p), S_OK);
    return r;
}

// The expanded SoapFileHeader record of an attachment's bytes.
std::string expandedHeader(const std::string& attachment)
{
    Variant packed = byteArrayVariant({reinterpret_cast<const BYTE*>(attachment.data()), attachment.size()});
    Variant record;
    EXPECT_EQ(vyxutil_zipExpandVariantSafearray(&record, &packed), S_OK);
    // The raw bytes are returned rather than a SoapFileHeader, so that a test can see the length:
    // 288 for a bare record, 292 with a form word.
    const auto b = bytesOf(&record);
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// The bytes in the compressed byte-array form.
std::string packed(const std::string& bytes)
{
    Variant record = byteArrayVariant({reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()});
    // Compression replaces the array inside the same variant, so the bytes must be fetched after
    // the call and not before.
    EXPECT_EQ(vyxutil_zipCompressVariantSafearray(&record), S_OK);
    const auto b = bytesOf(&record);
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// A compressed header record naming name, as a sender would make it.
std::string packedHeader(const std::string& name)
{
    // Zeroing the header first leaves the times and the unused part of the name zero; strncpy
    // copies at most one byte less than the field, so the name stays terminated.
    SoapFileHeader header{};
    std::strncpy(header.szFileName, name.c_str(), sizeof header.szFileName - 1);
    return packed(std::string(reinterpret_cast<const char*>(&header), sizeof header));
}

// Each name is a new BSTR that must be freed; it is copied into a std::string first. A failing
// count leaves n at 0 and gives an empty list.
std::vector<std::string> filesOf(IVyxDmsTransferMulti* transfer)
{
    SHORT n = 0;
    transfer->get_NumFiles(&n);
    std::vector<std::string> out;
    for (SHORT i = 0; i < n; ++i) {
        BSTR name = nullptr;
        transfer->GetFileName(&name, i);
        out.push_back(bstrToUtf8(name));
        SysFreeString(name);
    }
    return out;
}

// Gives an empty string for a transfer that has no working folder yet.
std::string workingDirOf(IVyxDmsTransferMulti* transfer)
{
    BSTR folder = nullptr;
    transfer->get_WorkingDir(&folder);
    std::string out = bstrToUtf8(folder);
    SysFreeString(folder);
    return out;
}

// Follows one byte array through a reference, a copy, an update in place and an attachment, with
// the cases of no array and no bytes beside each.
TEST(SoapVariants, ByteArraysBetweenVariantsArraysAndAttachments)
{
    registerAll();
    Variant source = byteArrayVariant(std::vector<BYTE>{1, 2, 3});
    VARIANT ref{};
    // The result is the address of the source's own array pointer: ref refers to source and copies
    // nothing, so source must outlive it.
    EXPECT_EQ(vyxsoap_CreateRefVariant(&ref, &source), static_cast<void*>(&source.parray));
    EXPECT_EQ(ref.vt, VT_BYREF | VT_ARRAY | VT_UI1);

    Variant copy;
    ASSERT_EQ(vyxsoap_VariantFromSafeArray(&copy, source.parray), S_OK);
    // Different array pointers with equal bytes show a real copy, which stays valid when the
    // source goes.
    EXPECT_NE(copy.parray, source.parray);
    EXPECT_EQ(std::vector<BYTE>(bytesOf(&copy).begin(), bytesOf(&copy).end()), (std::vector<BYTE>{1, 2, 3}));
    Variant none;
    // A null array is accepted and gives a typed byte-array variant without an array, not an empty
    // variant.
    ASSERT_EQ(vyxsoap_VariantFromSafeArray(&none, nullptr), S_OK);
    EXPECT_EQ(none.vt, VT_ARRAY | VT_UI1);
    EXPECT_EQ(none.parray, nullptr);

    // Nine elements at the start make the later count of 3 proof that the old array was replaced
    // or resized, not just written into.
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 9);
    ASSERT_EQ(vyxsoap_UpdateSafeArrayFromVariant(&array, &ref), S_OK);   // by reference counts too
    // The view borrows the array. A plain VARIANT has no destructor, so SafeArrayDestroy below is
    // the one place that frees it.
    VARIANT view{};
    view.vt = VT_ARRAY | VT_UI1;
    view.parray = array;
    EXPECT_EQ(bytesOf(&view).size(), 3u);
    SafeArrayDestroy(array);

    Ref<ISoapSentAttachments> sent;
    sent.p = newSent();
    // Every call adds exactly one attachment, even when there are no bytes to send. Receivers find
    // attachments by index, so a skipped one would shift all that follow.
    ASSERT_EQ(vyxsoap_AddByteArrayAttachment(sent.p, &source), S_OK);
    ASSERT_EQ(vyxsoap_AddByteArrayAttachment(sent.p, &none), S_OK);   // no array: empty
    Variant text = Variant::ofText("no bytes");
    ASSERT_EQ(vyxsoap_AddByteArrayAttachment(sent.p, &text), S_OK);
    ASSERT_EQ(vyxsoap_AddByteArrayAttachment(sent.p, nullptr), S_OK);
    const std::vector<std::string> wire = send(sent.p);
    EXPECT_EQ(wire, (std::vector<std::string>{std::string("\1\2\3", 3), "", "", ""}));

    std::unique_ptr<Ref<ISoapReceivedAttachments>> got(received(wire));
    Variant out;
    ASSERT_EQ(vyxsoap_GetByteArrayAttachment(&out, got->p, 0), S_OK);
    EXPECT_EQ(bytesOf(&out).size(), 3u);
    // Four attachments have the indexes 0 to 3, so 4 is the first one out of range.
    EXPECT_EQ(vyxsoap_GetByteArrayAttachment(&out, got->p, 4), E_INVALIDARG);
}

// Checks how the "|" list becomes header and content attachments, then the layout of the header
// record, and last the lists that send nothing or fail.
TEST(SoapFilePairs, ClientListGivesOnePairPerTerminatedName)
{
    registerAll();
    const fs::path folder = qantest::freshFolder();
    const fs::path a = writeFile(folder / "a.vpx", "first set");
    const fs::path b = writeFile(folder / "b.vpx", "second");

    Ref<ISoapSentAttachments> sent;
    sent.p = newSent();
    Ref<IVyxDmsTransferMulti> transfer;
    Bstr list(bstrFromUtf8(a.string() + "|" + b.string() + "|"));
    ASSERT_EQ(vyxsoap_ClientStoreTransferFileListInAttachments(sent.p, &transfer.p, list.get()), S_OK);
    ASSERT_NE(transfer.p, nullptr);
    EXPECT_EQ(filesOf(transfer.p).size(), 2u);
    const std::vector<std::string> wire = send(sent.p);
    // Two names give four attachments: headers at 0 and 2, contents at 1 and 3.
    ASSERT_EQ(wire.size(), 4u);
    EXPECT_TRUE(fs::exists(a)) << "client files are not deleted after sending";
    EXPECT_EQ(wire[1], "first set");
    EXPECT_EQ(wire[3], "second");

    // The header record, byte for byte: name, zero fill, the three times.
    const std::string record = expandedHeader(wire[0]);
    ASSERT_EQ(record.size(), 288u);
    EXPECT_EQ(std::string(record.c_str()), "a.vpx");
    // The name takes bytes 0 to 4, and the rest of the name area up to 264 must be zero, so
    // nothing left over in memory is sent along.
    EXPECT_EQ(record.substr(5, 264 - 5), std::string(264 - 5, '\0'));
    // Three times of 8 bytes follow the name area: creation at 264, last access at 272, last write
    // at 280, ending at 288.
    FILETIME times[3];
    ASSERT_EQ(vyxutil_fileGetFileAccessTimes(&times[0], &times[1], &times[2], a.string().c_str()), 0u);
    // (the last access moved when the file was read for sending)
    EXPECT_EQ(std::memcmp(record.data() + 264, &times[0], 8), 0);
    EXPECT_EQ(std::memcmp(record.data() + 280, &times[2], 8), 0);

    // A name without its "|" is not sent; no list sends nothing.
    Ref<ISoapSentAttachments> none;
    none.p = newSent();
    Ref<IVyxDmsTransferMulti> t2;
    // The call still succeeds for a name without its end mark: the name is dropped without an
    // error.
    Bstr unterminated(bstrFromUtf8(a.string()));
    ASSERT_EQ(vyxsoap_ClientStoreTransferFileListInAttachments(none.p, &t2.p, unterminated.get()), S_OK);
    EXPECT_TRUE(send(none.p).empty());
    Ref<IVyxDmsTransferMulti> t3;
    EXPECT_EQ(vyxsoap_ClientStoreTransferFileListInAttachments(none.p, &t3.p, nullptr), S_OK);
    EXPECT_EQ(t3.p, nullptr);
    // A file whose times cannot be read: the Windows error as an HRESULT.
    Ref<IVyxDmsTransferMulti> t4;
    Bstr missing(bstrFromUtf8((folder / "gone.vpx").string() + "|"));
    // Only the facility part is compared, since the exact Win32 code is not what matters here:
    // 0x80070002 and 0x80070003 both pass.
    EXPECT_EQ(vyxsoap_ClientStoreTransferFileListInAttachments(none.p, &t4.p, missing.get()) & 0xFFFF0000u,
              0x80070000u);
}

// A transfer of the component listing the files.
Ref<IVyxDmsTransferMulti>* transferOf(const std::vector<fs::path>& files)
{
    // The caller owns the Ref. The files are listed in the order given, which is also the order in
    // which they are sent.
    auto* t = new Ref<IVyxDmsTransferMulti>;
    EXPECT_EQ(CoCreateInstance(CLSID_VyxDmsTransferMulti, nullptr, CLSCTX_INPROC_SERVER, IID_IVyxDmsTransferMulti,
                               t->out()),
              S_OK);
    for (const fs::path& f : files) {
        Bstr name(bstrFromUtf8(f.string()));
        EXPECT_EQ((*t)->AddFile(name.get()), S_OK);
    }
    return t;
}

// The full way from service to client: files are packed into one pair, sent, received and expanded
// into a working folder that lives as long as the transfer.
TEST(SoapFilePairs, ServiceSetReachesTheClientExpandedWithItsTimes)
{
    registerAll();
    const fs::path folder = qantest::freshFolder();
    const fs::path a = writeFile(folder / "one.txt", "one");
    // The length is given because the text starts with a zero byte; without it the string would be
    // empty.
    const fs::path b = writeFile(folder / "two.bin", std::string("\0\1two", 5));
    const FILETIME old{0xD53E8000u, 0x01D5A1B2u};
    ASSERT_EQ(vyxutil_fileSetFileAccessTimes(b.string().c_str(), &old, &old, &old), 0u);

    std::unique_ptr<Ref<IVyxDmsTransferMulti>> source(transferOf({a, b}));
    // With a null pointer the call creates the collection, and the test then owns a reference that
    // it must release.
    ISoapSentAttachments* sent = nullptr;   // made by the call
    ASSERT_EQ(vyxsoap_ServerStoreTransferInAttachments(&sent, source->p, "LOCALHOST"), S_OK);
    ASSERT_NE(sent, nullptr);
    const std::vector<std::string> wire = send(sent);
    sent->Release();
    ASSERT_EQ(wire.size(), 2u) << "one pair holding both files";

    std::unique_ptr<Ref<ISoapReceivedAttachments>> got(received(wire));
    Ref<IUnknown> object;
    // The last two arguments are the first index and the end, which is not included: 0 and 2 cover
    // one pair.
    ASSERT_EQ(vyxsoap_CreateClientTransferFromReceivedAttachments(&object.p, got->p, 0, 2), S_OK);
    Ref<IVyxDmsTransferMulti> transfer;
    ASSERT_EQ(object->QueryInterface(IID_IVyxDmsTransferMulti, transfer.out()), S_OK);
    VARIANT_BOOL local = VARIANT_FALSE;
    EXPECT_EQ(transfer->get_IsLocal(&local), S_OK);
    EXPECT_EQ(local, VARIANT_TRUE);
    const std::vector<std::string> files = filesOf(transfer.p);
    ASSERT_EQ(files.size(), 2u);
    const std::string dir = workingDirOf(transfer.p);
    for (const std::string& f : files)
        EXPECT_EQ(f.rfind(dir, 0), 0u) << f << " inside " << dir;
    EXPECT_EQ(slurp(files[1]), std::string("\0\1two", 5));
    FILETIME write{};
    ASSERT_EQ(vyxutil_fileGetFileAccessTimes(nullptr, nullptr, &write, files[1].c_str()), 0u);
    // Only the high half is compared. One step of it is about 429 seconds, so this shows that the
    // old time came through without asking for the exact value.
    EXPECT_EQ(write.dwHighDateTime, old.dwHighDateTime);

    // The list string, and the folder going with the last reference.
    BSTR list = nullptr;
    ASSERT_EQ(transfer->GetStringFromFileList(&list), S_OK);
    EXPECT_EQ(bstrToUtf8(list), files[0] + "|" + files[1] + "|");
    SysFreeString(list);
    Bstr expandMissing(bstrFromUtf8(dir + "nothing.vpx"));
    EXPECT_EQ(transfer->CompressedFileSetExpand(expandMissing.get()), E_FAIL);
    EXPECT_EQ(transfer->CompressedFileSetExpand(nullptr), E_POINTER);
    EXPECT_EQ(transfer->UploadFiles(nullptr), E_NOTIMPL);
    // Both pointers refer to the same transfer, so both must go before the folder does. Each is
    // set to null after its release, or the Ref would release it a second time.
    transfer.p->Release();
    transfer.p = nullptr;
    object.p->Release();
    object.p = nullptr;
    EXPECT_FALSE(fs::exists(dir));
}

// Covers what the service does with a list: one ready set passes through, an ordinary file is
// packed, and an empty list sends nothing.
TEST(SoapFilePairs, OnlySetGoesUnchangedOtherFilesArePacked)
{
    registerAll();
    const fs::path folder = qantest::freshFolder();
    // The extension is in capitals, so it must be recognised as a set's whatever its case;
    // otherwise the set would be packed again.
    const fs::path set = writeFile(folder / "ready.VPX", "already a set");
    std::unique_ptr<Ref<IVyxDmsTransferMulti>> one(transferOf({set}));
    ISoapSentAttachments* sent = nullptr;
    ASSERT_EQ(vyxsoap_ServerStoreTransferInAttachments(&sent, one->p, "127.0.0.1"), S_OK);
    std::vector<std::string> wire = send(sent);
    sent->Release();
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(wire[1], "already a set");

    const fs::path plain = writeFile(folder / "plain.txt", "plain");
    std::unique_ptr<Ref<IVyxDmsTransferMulti>> other(transferOf({plain}));
    // The pointer still holds the collection released above. It must be null again, or the next
    // call would use an object that has been given up.
    sent = nullptr;
    ASSERT_EQ(vyxsoap_ServerStoreTransferInAttachments(&sent, other->p, "localhost"), S_OK);
    wire = send(sent);
    sent->Release();
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_NE(wire[1], "plain") << "packed into a new set";

    // No files: nothing appended.
    std::unique_ptr<Ref<IVyxDmsTransferMulti>> empty(transferOf({}));
    sent = nullptr;
    // The call succeeds and still makes a collection, so sent can be read and released as in the
    // other cases.
    ASSERT_EQ(vyxsoap_ServerStoreTransferInAttachments(&sent, empty->p, "localhost"), S_OK);
    EXPECT_TRUE(send(sent).empty());
    sent->Release();
}

TEST(SoapFilePairs, ASetSentFromMemoryHoldsTheBytesOfOnePackedInAFile)
{
    registerAll();
    const fs::path folder = qantest::freshFolder();
    // One file that packs well and one that hardly packs at all, so the comparison covers both
    // kinds of content.
    const fs::path a = writeFile(folder / "one.txt", std::string(3000, 'o'));
    const fs::path b = writeFile(folder / "two.bin", randomText(2000, 3));
    // Reading a file may move its access time; one in the future stays, so
    // that both sets take the same.
    const FILETIME later = fileTimeFromUnix(4102444800, 0);
    for (const fs::path& path : {a, b})
        ASSERT_EQ(vyxutil_fileSetFileAccessTimes(path.string().c_str(), nullptr, &later, nullptr), 0u);
    std::unique_ptr<Ref<IVyxDmsTransferMulti>> source(transferOf({a, b}));
    ISoapSentAttachments* sent = nullptr;
    ASSERT_EQ(vyxsoap_ServerStoreTransferInAttachments(&sent, source->p, "localhost"), S_OK);
    const std::vector<std::string> wire = send(sent);
    sent->Release();
    ASSERT_EQ(wire.size(), 2u);

    const fs::path set = folder / "set.tmp";
    // The files are added in the order in which the transfer lists them, as the comparison is byte
    // for byte.
    ASSERT_EQ(vyxutil_zipAddFileSpec(set.string().c_str(), a.string().c_str(), 1), S_OK);
    ASSERT_EQ(vyxutil_zipAddFileSpec(set.string().c_str(), b.string().c_str(), 0), S_OK);
    EXPECT_EQ(wire[1], slurp(set));
    // Named as a temporary set is, with the times of the last file.
    const std::string header = expandedHeader(wire[0]);
    ASSERT_EQ(header.size(), sizeof(SoapFileHeader));
    SoapFileHeader record;
    std::memcpy(&record, header.data(), sizeof record);
    const std::string name = record.szFileName;
    // The name is "vyx", then one to four capital hexadecimal digits, then ".tmp", so 8 to 11
    // characters. In vyx1A.tmp the first character that is no digit is the dot at 5, which equals
    // the length 9 less 4.
    EXPECT_TRUE(name.size() >= 8 && name.size() <= 11 && name.rfind("vyx", 0) == 0 &&
                name.find_first_not_of("0123456789ABCDEF", 3) == name.size() - 4 && name.ends_with(".tmp"))
        << name;
    FILETIME write{};
    ASSERT_EQ(vyxutil_fileGetFileAccessTimes(nullptr, nullptr, &write, b.string().c_str()), 0u);
    EXPECT_EQ(record.ftLastWriteTime.dwLowDateTime, write.dwLowDateTime);
}

// A set above the memory limit is sent from a file. It must arrive whole on both receiving sides
// and leave nothing behind but the file it held.
TEST(SoapFilePairs, LargeSetsTravelThroughFilesBothWays)
{
    registerAll();
    const fs::path folder = qantest::freshFolder();
    // This is 1572864 bytes, one and a half MiB, and random, so packing cannot bring it below one
    // MiB.
    const std::string content = randomText((3u << 20) / 2, 9);   // packs to more than a MiB
    const fs::path big = writeFile(folder / "big.bin", content);
    std::unique_ptr<Ref<IVyxDmsTransferMulti>> source(transferOf({big}));
    ISoapSentAttachments* sent = nullptr;
    ASSERT_EQ(vyxsoap_ServerStoreTransferInAttachments(&sent, source->p, "localhost"), S_OK);
    Ref<IUnknown> item;
    // Item 0 is the header and item 1 the contents. Only an attachment read from a file answers to
    // the file interface.
    ASSERT_EQ(sent->get_Item(1, &item.p), S_OK);
    Ref<ISoapFileAttachment> file;
    EXPECT_EQ(item->QueryInterface(IID_ISoapFileAttachment, file.out()), S_OK) << "sent from its file";
    const std::vector<std::string> wire = send(sent);
    sent->Release();
    ASSERT_EQ(wire.size(), 2u);
    ASSERT_GT(wire[1].size(), 1u << 20);

    std::unique_ptr<Ref<ISoapReceivedAttachments>> got(received(wire));
    Ref<IUnknown> object;
    ASSERT_EQ(vyxsoap_CreateClientTransferFromReceivedAttachments(&object.p, got->p, 0, 2), S_OK);
    Ref<IVyxDmsTransferMulti> client;
    ASSERT_EQ(object->QueryInterface(IID_IVyxDmsTransferMulti, client.out()), S_OK);
    Ref<IVyxDmsTransferMulti> staged;
    BSTR list = nullptr;
    // The same received collection is unpacked a second time, now as a service would, so the first
    // unpacking must not have used it up.
    ASSERT_EQ(vyxsoap_ServerCreateTransferFromAttachments(&staged.p, &list, got->p, 0, 2, nullptr, "localhost"), S_OK);
    SysFreeString(list);
    for (IVyxDmsTransferMulti* transfer : {client.p, staged.p}) {
        const std::vector<std::string> files = filesOf(transfer);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(slurp(files[0]), content);
        // The received set is gone once expanded: only the file stays.
        std::vector<std::string> left;
        // Listing the folder itself, and not the transfer's files, is what would show a set that
        // was left behind.
        for (const auto& entry : fs::directory_iterator(workingDirOf(transfer)))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"big.bin"});
    }
}

// A file larger than a set's files may be travels as it is, both ways: the
// service sends it from its file without packing it, each run of the other
// files as a set, in their order; the header says so after its record; the
// receiving side saves it under its name with its times.
TEST(SoapFilePairs, LargeFilesTravelAsTheyAreInTheirOrder)
{
    registerAll();
    const fs::path folder = qantest::freshFolder();
    // Above the limit by 4096 bytes, so this file must travel unpacked while the two small ones
    // are packed.
    const std::string content = randomText(kSoapPlainFileBytes + 4096, 41);
    const fs::path large = writeFile(folder / "survey.dwg", content);
    const FILETIME old{0xD53E8000u, 0x01D5A1B2u};
    ASSERT_EQ(vyxutil_fileSetFileAccessTimes(large.string().c_str(), &old, &old, &old), 0u);
    const fs::path before = writeFile(folder / "before.txt", "before");
    const fs::path after = writeFile(folder / "after.txt", "after");
    std::unique_ptr<Ref<IVyxDmsTransferMulti>> source(transferOf({before, large, after}));
    ISoapSentAttachments* sent = nullptr;
    ASSERT_EQ(vyxsoap_ServerStoreTransferInAttachments(&sent, source->p, "localhost"), S_OK);
    Ref<IUnknown> item;
    // Index 3 is the contents of the second pair, the large file between the two sets.
    ASSERT_EQ(sent->get_Item(3, &item.p), S_OK);
    Ref<ISoapFileAttachment> file;
    EXPECT_EQ(item->QueryInterface(IID_ISoapFileAttachment, file.out()), S_OK) << "sent from a file";
    const std::vector<std::string> wire = send(sent);
    sent->Release();
    ASSERT_EQ(wire.size(), 6u) << "a set, the file, a set";
    EXPECT_EQ(expandedHeader(wire[0]).size(), sizeof(SoapFileHeader)) << "a set's header has no form word";
    const std::string header = expandedHeader(wire[2]);
    // The form word follows the record directly, so a plain file's header is 292 bytes long and
    // the word is read at 288.
    ASSERT_EQ(header.size(), sizeof(SoapFileHeader) + 4);
    SoapFileHeader record;
    std::memcpy(&record, header.data(), sizeof record);
    EXPECT_STREQ(record.szFileName, "survey.dwg");
    std::uint32_t form = 0;
    std::memcpy(&form, header.data() + sizeof record, sizeof form);
    EXPECT_EQ(form, kSoapFilePlain);
    EXPECT_TRUE(wire[3] == content) << "not packed";
    EXPECT_EQ(slurp(large), content) << "the sent file stays as it was";

    std::unique_ptr<Ref<ISoapReceivedAttachments>> got(received(wire));
    Ref<IUnknown> object;
    // The end index 6 takes in all three pairs. Each set holds one file here, so three files come
    // out.
    ASSERT_EQ(vyxsoap_CreateClientTransferFromReceivedAttachments(&object.p, got->p, 0, 6), S_OK);
    Ref<IVyxDmsTransferMulti> client;
    ASSERT_EQ(object->QueryInterface(IID_IVyxDmsTransferMulti, client.out()), S_OK);
    Ref<IVyxDmsTransferMulti> staged;
    BSTR list = nullptr;
    ASSERT_EQ(vyxsoap_ServerCreateTransferFromAttachments(&staged.p, &list, got->p, 0, 6, nullptr, "localhost"), S_OK);
    SysFreeString(list);
    for (IVyxDmsTransferMulti* transfer : {client.p, staged.p}) {
        const std::vector<std::string> files = filesOf(transfer);
        ASSERT_EQ(files.size(), 3u);
        EXPECT_EQ(fs::path(files[0]).filename(), "before.txt");
        EXPECT_EQ(fs::path(files[1]).filename(), "survey.dwg");
        EXPECT_EQ(fs::path(files[2]).filename(), "after.txt");
        EXPECT_EQ(slurp(files[0]), "before");
        EXPECT_TRUE(slurp(files[1]) == content);
        EXPECT_EQ(slurp(files[2]), "after");
        FILETIME write{};
        ASSERT_EQ(vyxutil_fileGetFileAccessTimes(nullptr, nullptr, &write, files[1].c_str()), 0u);
        // Both halves are compared: a plain file has to keep its write time exactly.
        EXPECT_EQ(write.dwHighDateTime, old.dwHighDateTime);
        EXPECT_EQ(write.dwLowDateTime, old.dwLowDateTime);
    }

    // A form this side does not know is refused, and nothing of it is made.
    std::string unknown(reinterpret_cast<const char*>(&record), sizeof record);
    // The length is needed because the word contains zero bytes. In little-endian order these four
    // bytes are the number 7.
    unknown.append("\x07\0\0\0", 4);
    std::unique_ptr<Ref<ISoapReceivedAttachments>> odd(received({packed(unknown), "bytes"}));
    Ref<IUnknown> oddObject;
    // The client's call succeeds although it refuses the pair, so the refusal shows only in the
    // empty list checked below.
    ASSERT_EQ(vyxsoap_CreateClientTransferFromReceivedAttachments(&oddObject.p, odd->p, 0, 2), S_OK);
    Ref<IVyxDmsTransferMulti> oddClient;
    ASSERT_EQ(oddObject->QueryInterface(IID_IVyxDmsTransferMulti, oddClient.out()), S_OK);
    EXPECT_TRUE(filesOf(oddClient.p).empty());
}

// A file's inode number: which file a path names, whatever it holds.
ino_t fileId(const std::string& path)
{
    // Two paths with the same number, on one file system, are the same file. After a failed stat
    // the zeroed structure gives 0.
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

// Follows one file by its inode: sent as part of an answer, kept by the server, then written over
// by the next upload received there. Files elsewhere, or with a second name, must come through
// untouched.
TEST(SoapFilePairs, FilesOfASentAnswerAreWrittenOverByLaterUploads)
{
    registerAll();
    // An answer's transfer: a file in its own working folder, one elsewhere.
    std::unique_ptr<Ref<IVyxDmsTransferMulti>> answer(transferOf({}));
    // The folder is made first, because whether a sent file may be kept depends on its lying in
    // the transfer's own working folder.
    ASSERT_EQ((*answer)->CreateWorkingDir(), S_OK);
    const std::string dir = workingDirOf(answer->p);
    const fs::path own = writeFile(fs::path(dir) / "plan.dwg", randomText(5000, 21));
    const fs::path elsewhere = writeFile(qantest::freshFolder() / "other.txt", "other");
    // A file with a second name elsewhere is someone else's too: never emptied.
    const fs::path linked = writeFile(fs::path(dir) / "linked.bin", "shared");
    const fs::path otherName = qantest::freshFolder() / "shared.bin";
    // The hard link gives the file two names with one content, so emptying it under either name
    // would destroy the other's too.
    fs::create_hard_link(linked, otherName);
    for (const fs::path& f : {own, elsewhere, linked}) {
        Bstr name(bstrFromUtf8(f.string()));
        ASSERT_EQ((*answer)->AddFile(name.get()), S_OK);
    }
    // The number is taken while the file still lies at this path; keeping it removes it from
    // there.
    const ino_t ownId = fileId(own.string());
    ISoapSentAttachments* sent = nullptr;
    ASSERT_EQ(vyxsoap_ServerStoreTransferInAttachments(&sent, answer->p, "localhost"), S_OK);
    const std::vector<std::string> wire = send(sent);
    sent->Release();

    // Files of another machine, or of none, stay; on this one the working
    // folder's file leaves it, the other stays.
    for (const char* machine : {"faraway.example", ""})
        vyxsoap_ServerKeepSentFiles(answer->p, machine);
    EXPECT_TRUE(fs::exists(own));
    vyxsoap_ServerKeepSentFiles(answer->p, "localhost");
    // The sent file has left its folder but has not been deleted: its inode turns up again below.
    EXPECT_FALSE(fs::exists(own));
    EXPECT_EQ(slurp(elsewhere), "other");
    EXPECT_EQ(slurp(linked), "shared");
    EXPECT_EQ(slurp(otherName), "shared");

    // A client's received files are its own new ones; an upload received next
    // on the server is written into the kept file, as a new file would be.
    const std::string content = randomText(70000, 22);
    const fs::path upload = writeFile(qantest::freshFolder() / "upload.bin", content);
    std::unique_ptr<Ref<IVyxDmsTransferMulti>> uploading(transferOf({upload}));
    sent = nullptr;
    ASSERT_EQ(vyxsoap_ServerStoreTransferInAttachments(&sent, uploading->p, "localhost"), S_OK);
    std::unique_ptr<Ref<ISoapReceivedAttachments>> got(received(send(sent)));
    sent->Release();
    Ref<IUnknown> object;
    // The client unpacks first, while the kept file is still free to be taken, so a different
    // inode shows that it leaves the server's file alone.
    ASSERT_EQ(vyxsoap_CreateClientTransferFromReceivedAttachments(&object.p, got->p, 0, 2), S_OK);
    Ref<IVyxDmsTransferMulti> client;
    ASSERT_EQ(object->QueryInterface(IID_IVyxDmsTransferMulti, client.out()), S_OK);
    ASSERT_EQ(filesOf(client.p).size(), 1u);
    EXPECT_NE(fileId(filesOf(client.p)[0]), ownId);

    Ref<IVyxDmsTransferMulti> staged;
    BSTR list = nullptr;
    ASSERT_EQ(vyxsoap_ServerCreateTransferFromAttachments(&staged.p, &list, got->p, 0, 2, nullptr, "localhost"), S_OK);
    SysFreeString(list);
    const std::vector<std::string> files = filesOf(staged.p);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(fs::path(files[0]).filename(), "upload.bin");
    // The same inode under a new name and with new contents: the kept file was used again, not
    // replaced by a new one.
    EXPECT_EQ(fileId(files[0]), ownId);
    EXPECT_EQ(slurp(files[0]), content);
    // A file made here and now shows the permissions that a new file gets in this folder, which
    // the reused one must match.
    const fs::path fresh = writeFile(fs::path(workingDirOf(staged.p)) / "fresh.txt", "");
    EXPECT_EQ(fs::status(files[0]).permissions(), fs::status(fresh).permissions());
    FILETIME sentWrite{}, madeWrite{};
    ASSERT_EQ(vyxutil_fileGetFileAccessTimes(nullptr, nullptr, &sentWrite, upload.string().c_str()), 0u);
    ASSERT_EQ(vyxutil_fileGetFileAccessTimes(nullptr, nullptr, &madeWrite, files[0].c_str()), 0u);
    // The reused file must carry the upload's write time and not the time at which it was written
    // over.
    EXPECT_EQ(madeWrite.dwHighDateTime, sentWrite.dwHighDateTime);
    EXPECT_EQ(madeWrite.dwLowDateTime, sentWrite.dwLowDateTime);
}

// A file a client received, once copied into the caller's folder, is not
// deleted but takes the next file the client receives, and only that: the
// caller's copy stays his own, and a service's received files are made anew.
TEST(SoapFilePairs, AReceivedFileCopiedOutTakesTheNextFileReceived)
{
    registerAll();
    // A data home of its own: no file kept by the tests before.
    const qantest::ScopedEnvironment home("QAN_HOME", qantest::freshFolder().string());
    // Builds a service's answer of one pair holding plan.dwg. The source transfer ends with the
    // call; what is returned depends only on the received bytes.
    const auto answerWith = [](const std::string& content) {
        const fs::path file = writeFile(qantest::freshFolder() / "plan.dwg", content);
        std::unique_ptr<Ref<IVyxDmsTransferMulti>> source(transferOf({file}));
        ISoapSentAttachments* sent = nullptr;
        EXPECT_EQ(vyxsoap_ServerStoreTransferInAttachments(&sent, source->p, "localhost"), S_OK);
        std::unique_ptr<Ref<ISoapReceivedAttachments>> got(received(send(sent)));
        sent->Release();
        return got;
    };
    // Unpacks the pair at 0 and 1 as a client. The first reference goes at the end of the call, so
    // the returned one alone keeps the transfer and its folder.
    const auto clientReceives = [](ISoapReceivedAttachments* answer) {
        Ref<IUnknown> object;
        EXPECT_EQ(vyxsoap_CreateClientTransferFromReceivedAttachments(&object.p, answer, 0, 2), S_OK);
        auto client = std::make_unique<Ref<IVyxDmsTransferMulti>>();
        EXPECT_EQ(object->QueryInterface(IID_IVyxDmsTransferMulti, client->out()), S_OK);
        return client;
    };

    const std::string first = randomText(70000, 31);
    std::unique_ptr<Ref<ISoapReceivedAttachments>> answer(answerWith(first));
    const auto client = clientReceives(answer->p);
    ASSERT_EQ(filesOf(client->p).size(), 1u);
    const std::string receivedFile = filesOf(client->p)[0];
    // Noted before the download, since the received file is gone from its path afterwards.
    const ino_t receivedId = fileId(receivedFile);
    const fs::path target = qantest::freshFolder();
    // The caller already has a file of this name. Its inode shows later that the download wrote
    // into that file instead of putting another in its place.
    const ino_t callersId = fileId(writeFile(target / "plan.dwg", "the caller's").string());
    std::unique_ptr<Ref<IVyxDmsTransferMulti>> caller(transferOf({}));
    Bstr into(bstrFromUtf8(target.string()));
    ASSERT_EQ((*caller)->DownloadFiles(client->p, into.get()), S_OK);
    EXPECT_EQ(slurp(target / "plan.dwg"), first);
    EXPECT_EQ(fileId((target / "plan.dwg").string()), callersId);
    EXPECT_FALSE(fs::exists(receivedFile));

    Ref<IVyxDmsTransferMulti> staged;
    BSTR list = nullptr;
    // The service unpacks between the two client receipts, while the kept file is there to be
    // taken, and must not take it.
    ASSERT_EQ(vyxsoap_ServerCreateTransferFromAttachments(&staged.p, &list, answer->p, 0, 2, nullptr, "localhost"),
              S_OK);
    SysFreeString(list);
    ASSERT_EQ(filesOf(staged.p).size(), 1u);
    EXPECT_NE(fileId(filesOf(staged.p)[0]), receivedId) << "a service's file is made anew";

    // This answer is shorter than the file it goes into, 5000 bytes against 70000, so equal
    // contents also prove that no tail of the first file remains.
    const std::string second = randomText(5000, 32);
    std::unique_ptr<Ref<ISoapReceivedAttachments>> next(answerWith(second));
    const auto again = clientReceives(next->p);
    ASSERT_EQ(filesOf(again->p).size(), 1u);
    EXPECT_EQ(fileId(filesOf(again->p)[0]), receivedId);
    EXPECT_EQ(slurp(filesOf(again->p)[0]), second);
    // If the kept file and the caller's copy shared their storage, the second answer would show up
    // here.
    EXPECT_EQ(slurp(target / "plan.dwg"), first) << "the caller's copy is his own";
}

// Mixes a valid pair with headers that are incomplete, malformed or name a path outside, and
// unpacks each mix as client and as service.
TEST(SoapFilePairs, ReceivedNamesStayInTheirFolderAndBadPairsStop)
{
    registerAll();
    const fs::path folder = qantest::freshFolder();
    const fs::path a = writeFile(folder / "a.txt", "aaa");
    std::unique_ptr<Ref<IVyxDmsTransferMulti>> source(transferOf({a}));
    ISoapSentAttachments* sent = nullptr;
    ASSERT_EQ(vyxsoap_ServerStoreTransferInAttachments(&sent, source->p, "localhost"), S_OK);
    const std::vector<std::string> pair = send(sent);
    sent->Release();
    ASSERT_EQ(pair.size(), 2u);

    struct Case {
        const char* what;
        std::vector<std::string> attachments;
        std::size_t filesKept;   // by the client transfer
        // The client's call succeeds for every case, while the service reports the bad pair. Both
        // keep the files of the good pairs that came before it.
        HRESULT service;         // of the service's unpacking
    } cases[] = {
        {"a pair, then a header without file", {pair[0], pair[1], pair[0]}, 1, E_INVALIDARG},
        {"a header naming \"..\"", {packedHeader(".."), pair[1]}, 0, E_INVALIDARG},
        {"an empty name", {packedHeader(""), pair[1]}, 0, E_INVALIDARG},
        {"a header too short", {std::string("\1\2\3"), pair[1]}, 0, E_INVALIDARG},
        {"a climbing name keeps only its last part", {packedHeader("../../escaped.vpx"), pair[1]}, 1, S_OK},
        {"a Windows-style climbing name", {packedHeader("..\\..\\escaped.vpx"), pair[1]}, 1, S_OK},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Ref<ISoapReceivedAttachments>> got(received(c.attachments));
        // The end covers all attachments. In the first case it is 3, an odd number, so the last
        // header has no contents to go with.
        const LONG end = static_cast<LONG>(c.attachments.size());
        Ref<IUnknown> object;
        ASSERT_EQ(vyxsoap_CreateClientTransferFromReceivedAttachments(&object.p, got->p, 0, end), S_OK) << c.what;
        Ref<IVyxDmsTransferMulti> transfer;
        ASSERT_EQ(object->QueryInterface(IID_IVyxDmsTransferMulti, transfer.out()), S_OK);
        const std::vector<std::string> files = filesOf(transfer.p);
        EXPECT_EQ(files.size(), c.filesKept) << c.what;
        // Names that climb, with either kind of slash, must end up inside the working folder under
        // their last part, here escaped.vpx.
        for (const std::string& f : files)
            EXPECT_EQ(f.rfind(workingDirOf(transfer.p), 0), 0u) << c.what << ": " << f;

        Ref<IVyxDmsTransferMulti> staged;
        BSTR list = nullptr;
        EXPECT_EQ(vyxsoap_ServerCreateTransferFromAttachments(&staged.p, &list, got->p, 0, end, nullptr, "localhost"),
                  c.service)
            << c.what;
        // A failing call may leave no transfer at all, which counts as no files.
        EXPECT_EQ(staged.p != nullptr ? filesOf(staged.p).size() : 0u, c.filesKept) << c.what;
        SysFreeString(list);
    }
    EXPECT_FALSE(fs::exists(qantest::dataHome() / "daveruva" / "escaped.vpx"));
    EXPECT_FALSE(fs::exists(qantest::dataHome() / "daveruva" / "a.txt"));

    // The service's own machine: local; another (or none) needs the driver.
    std::unique_ptr<Ref<ISoapReceivedAttachments>> got(received(pair));
    Ref<IVyxDmsTransferMulti> staged;
    BSTR list = nullptr;
    EXPECT_EQ(vyxsoap_ServerCreateTransferFromAttachments(&staged.p, &list, got->p, 0, 2, nullptr, ""), E_POINTER);
    SysFreeString(list);
}

// strtol gives 0 for text without a number, so such text, 0 and negative values all fall back to
// the test's own count.
long fuzzIterations(long fallback)
{
    const char* text = std::getenv("QAN_FUZZ_ITERATIONS");
    const long n = text ? std::strtol(text, nullptr, 10) : 0;
    return n > 0 ? n : fallback;
}

// One change to received pairs: a header's record given another name, time
// or length; an attachment's bytes damaged; an attachment dropped, repeated
// or moved; other indexes.
void damagePairs(filepairfuzz::Received& input, std::mt19937& random)
{
    // Gives 0 to n - 1, and 0 for n = 0, where n - 1 would wrap to a huge bound. The list itself
    // must not be empty, as its elements are picked by this index.
    auto pick = [&](std::size_t n) { return n ? std::uniform_int_distribution<std::size_t>(0, n - 1)(random) : 0; };
    std::vector<std::string>& list = input.attachments;
    const std::size_t n = list.size();
    switch (pick(6)) {
    case 0: {
        const std::string names[] = {"..", ".", "", "../up.vpx", "..\\up.vpx", "/abs/x.vpx", "dir/", "dir\\",
                                     std::string(263, 'n'), "tab\tand\x01.vpx", "\xFF\xFE.vpx", "CON"};
        // Clearing the lowest bit rounds down to an even index, where a header lies: 3 becomes 2.
        // After an earlier drop or insertion it may be another attachment.
        std::string& header = list[pick(n) & ~std::size_t(1)];
        Variant packedRecord = byteArrayVariant({reinterpret_cast<const BYTE*>(header.data()), header.size()});
        Variant expanded;
        std::string record = header;   // damaged past expanding: its bytes
        if (SUCCEEDED(vyxutil_zipExpandVariantSafearray(&expanded, &packedRecord)))
            record.assign(reinterpret_cast<const char*>(bytesOf(&expanded).data()), bytesOf(&expanded).size());
        switch (pick(3)) {
        case 0: {
            const std::string& name = names[pick(std::size(names))];
            // The record grows to the full name area first, so that even a record cut short can
            // take a name. The 263-character name fills all but one byte.
            record.resize(std::max<std::size_t>(record.size(), 264));
            std::memset(record.data(), 0, 264);
            std::memcpy(record.data(), name.data(), std::min<std::size_t>(264, name.size()));
            break;
        }
        case 1: {
            const std::uint32_t words[] = {0, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu};
            // Picks one of the six words of the three times, at 264, 268 and so on to 284, and
            // writes an extreme value there if the record reaches that far.
            const std::size_t at = 264 + 4 * pick(6);
            if (record.size() >= at + 4)
                std::memcpy(record.data() + at, &words[pick(std::size(words))], 4);
            break;
        }
        // Any length from 0 to seven more than before: a 288-byte record is cut or grows to at
        // most 295, so a form word of zeros may appear, whole or in part.
        default: record.resize(pick(record.size() + 8)); break;
        }
        // The record is packed again, so the damage lies in the header itself and not in its
        // compression. An empty record is sent as no bytes.
        header = record.empty() ? record : packed(record);
        break;
    }
    case 1: {
        std::string& bytes = list[pick(n)];
        // The position may equal the size, which suits cutting and inserting.
        const std::size_t at = pick(bytes.size() + 1);
        switch (pick(3)) {
        case 0:
            // Flips one bit. The remainder brings a position at the very end back into range, and
            // an empty attachment is left alone.
            if (!bytes.empty())
                bytes[at % bytes.size()] ^= static_cast<char>(1u << pick(8));
            break;
        case 1: bytes.resize(at); break;
        default: bytes.insert(at, 1 + pick(8), static_cast<char>(random()));
        }
        break;
    }
    case 2: list.erase(list.begin() + static_cast<std::ptrdiff_t>(pick(n))); break;
    // n + 1 places allow an insertion at the end too. The value is an element of the same vector,
    // which insert copes with.
    case 3: list.insert(list.begin() + static_cast<std::ptrdiff_t>(pick(n + 1)), list[pick(n)]); break;
    case 4: std::swap(list[pick(n)], list[pick(n)]); break;
    default:
        // Indexes reach past both ends: with two attachments, first runs from -2 to 4 and end from
        // -2 to 5, so end may also come before first.
        input.first = static_cast<LONG>(pick(n + 5)) - 2;
        input.end = static_cast<LONG>(pick(n + 6)) - 2;
    }
}

// Pairs a peer might send, damaged: unpacked by the client and by the
// service, every file stays in the transfer's working folder and goes with
// it, whatever the header names.
TEST(SoapFilePairs, DamagedPairsStayInTheirWorkingFolders)
{
    registerAll();
    const fs::path folder = qantest::freshFolder();
    // Temporary files then land under the data home, the root that checkFilePairs is given.
    const qantest::ScopedEnvironment temp("TMPDIR", (qantest::dataHome() / "tmp").string());
    fs::create_directories(qantest::dataHome() / "tmp");
    std::unique_ptr<Ref<IVyxDmsTransferMulti>> two(
        transferOf({writeFile(folder / "one.txt", "one"), writeFile(folder / "two.bin", std::string("\0\1two", 5))}));
    ISoapSentAttachments* sent = nullptr;
    ASSERT_EQ(vyxsoap_ServerStoreTransferInAttachments(&sent, two->p, "localhost"), S_OK);
    const std::vector<std::string> service = send(sent);
    sent->Release();
    // The bytes of the service's set are stored as a .vpx file, so the client's pair below holds a
    // set that can really be expanded.
    const fs::path set = writeFile(folder / "set.vpx", service.at(1));
    Ref<ISoapSentAttachments> clientSent;
    clientSent.p = newSent();
    Ref<IVyxDmsTransferMulti> listed;
    Bstr list(bstrFromUtf8(set.string() + "|"));
    ASSERT_EQ(vyxsoap_ClientStoreTransferFileListInAttachments(clientSent.p, &listed.p, list.get()), S_OK);
    const std::vector<std::string> client = send(clientSent.p);

    // The start seeds: one pair, two pairs from different senders, and a pair followed by a header
    // without contents.
    const filepairfuzz::Received seeds[] = {
        {0, 2, service},
        {0, 4, {service[0], service[1], client.at(0), client.at(1)}},
        {0, 3, {client[0], client[1], service[0]}},
    };
    const fs::path root = qantest::dataHome();
    for (std::size_t i = 0; i < std::size(seeds); ++i) {
        // With this variable set, the seeds are also written out in encoded form as a starting
        // corpus for the fuzzer.
        if (const char* corpus = std::getenv("QAN_FUZZ_SEED_DIR"))
            writeFile(fs::path(corpus) / ("filepair-" + std::to_string(i)), filepairfuzz::encode(seeds[i]));
        // The seeds must pass undamaged first; an empty text means that nothing was found. A later
        // failure then comes from the damage.
        ASSERT_EQ(filepairfuzz::checkFilePairs(seeds[i], root), "") << "seed " << i;
    }
    for (long i = 0, n = fuzzIterations(100); i < n; ++i) {
        // The iteration's number seeds the generator, so a reported iteration can be repeated with
        // the same damage.
        std::mt19937 random(static_cast<std::uint32_t>(i));
        filepairfuzz::Received input = seeds[static_cast<std::size_t>(i) % std::size(seeds)];
        // One to three changes are stacked. A change may remove the last attachment, and
        // damagePairs needs at least one, so the loop stops there.
        for (int changes = 1 + static_cast<int>(random() % 3); changes > 0 && !input.attachments.empty(); --changes)
            damagePairs(input, random);
        ASSERT_EQ(filepairfuzz::checkFilePairs(input, root), "") << "iteration " << i;
    }
}

// The file-pair fuzzer's seeds and finds (tests/data/filepair-seeds/, in
// filepairfuzzing.h's form) unpack as the damaged pairs above must.
TEST(SoapFilePairs, EverySeedStaysInItsWorkingFolders)
{
    registerAll();
    const qantest::ScopedEnvironment temp("TMPDIR", (qantest::dataHome() / "tmp").string());
    fs::create_directories(qantest::dataHome() / "tmp");
    std::size_t found = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(QAN_SOURCE_DIR) / "server/soap/tests/data/filepair-seeds")) {
        const std::string bytes = slurp(entry.path());
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        EXPECT_EQ(filepairfuzz::checkFilePairs(filepairfuzz::decode(data, bytes.size()), qantest::dataHome()), "")
            << entry.path().filename();
        ++found;
    }
    // Without this count, a folder that was empty would pass with nothing checked.
    EXPECT_GE(found, 3u);
}

// Byte arrays taken from what a peer sent arrive whole, and only from an
// attachment that is there.
TEST(SoapVariants, ByteArraysOfAPeerAreCopiedWhole)
{
    registerAll();
    for (long i = 0, n = fuzzIterations(300); i < n; ++i) {
        std::mt19937 random(static_cast<std::uint32_t>(i));
        std::vector<std::string> contents(random() % 4);
        // The size, 0 to 299, is drawn once per attachment, in the loop's first part; drawing it
        // in the condition would change the target at every byte.
        for (std::string& c : contents)
            for (std::size_t size = random() % 300; c.size() < size;)
                c += static_cast<char>(random());
        std::unique_ptr<Ref<ISoapReceivedAttachments>> got(received(contents));
        // Runs from -2 to one past the first invalid index: with three attachments, from -2 to 4.
        const LONG index = static_cast<LONG>(random() % (contents.size() + 4)) - 2;
        const bool there = index >= 0 && index < static_cast<LONG>(contents.size());
        Variant out;
        ASSERT_EQ(vyxsoap_GetByteArrayAttachment(&out, got->p, index), there ? S_OK : E_INVALIDARG) << i;
        const std::string expected = there ? contents[static_cast<std::size_t>(index)] : "";
        Variant copy;
        // When the attachment is not there, the null array takes its place, and both results below
        // must then be empty.
        ASSERT_EQ(vyxsoap_VariantFromSafeArray(&copy, there ? out.parray : nullptr), S_OK) << i;
        // The array to update starts with 0 to 4 elements, so old contents shorter, longer or
        // equal in length must all give way.
        SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(random() % 5));
        ASSERT_EQ(vyxsoap_UpdateSafeArrayFromVariant(&array, &copy), S_OK) << i;
        VARIANT view{};
        view.vt = VT_ARRAY | VT_UI1;
        view.parray = array;
        for (const VARIANT* v : {static_cast<const VARIANT*>(&copy), static_cast<const VARIANT*>(&view)})
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytesOf(v).data()), bytesOf(v).size()), expected) << i;
        SafeArrayDestroy(array);
    }
}

// Machine names and tokens a request carries, damaged: a machine is taken
// only when the setting names it and never written past the caller's buffer;
// a login is found only by its own token.
TEST(SoapServiceTexts, MachineNamesAndTokensAreMatchedWhole)
{
    // The list has blanks around a name, an empty entry and mixed case, which the matching has to
    // cope with.
    ASSERT_EQ(regWriteText(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORV\\TLXQAN\\SOAP", "FuzzMachines",
                           " alpha.example ;localhost;;Beta"),
              0u);
    const std::string token = "fuzz-login-token-0123456789";
    const ServiceLogin administrator{1, "Lib", "admin"};
    ASSERT_EQ(vyxsoap_ServiceSessionAdd(token.c_str(), &administrator, nullptr), S_OK);
    const std::string computer = computerName();
    // What the setting amounts to, in its order: the blanks are gone, "localhost" has become this
    // computer's name, and the empty entry names no machine.
    const std::string configured[] = {"alpha.example", computer, "Beta"};
    const std::string seeds[] = {"alpha.example", "localhost", "", "BETA", computer, token, std::string(80, 'a')};
    for (long i = 0, n = fuzzIterations(500); i < n; ++i) {
        std::mt19937 random(static_cast<std::uint32_t>(i));
        std::string text = seeds[static_cast<std::size_t>(i) % std::size(seeds)];
        // About one text in four stays as it is, so exact matches keep occurring beside the
        // damaged ones.
        if (random() % 4) {
            const std::size_t at = random() % (text.size() + 1);
            const char* pieces[] = {";", " ", "x", "\xC3\xA9", "localhost"};
            switch (random() % 3) {
            case 0: text.resize(at); break;
            case 1: text.insert(at, pieces[random() % std::size(pieces)]); break;
            default: text += text;
            }
        }
        char buffer[96];
        // The filler marks every byte. The size told to the call is at most 64 of the 96, so at
        // least 32 bytes behind it must keep their mark.
        std::memset(buffer, 0x5A, sizeof buffer);
        const DWORD size = 1 + random() % 64;
        const int taken = vyxsoap_ConfiguredMachine(buffer, size, "FuzzMachines", text.c_str());
        // An empty name and "localhost" in any case both ask for this computer, so either matches
        // the setting's second entry.
        const std::string wanted = text.empty() || equalsIgnoringCase(text, "localhost") ? computer : text;
        const std::string* match = nullptr;
        for (const std::string& name : configured)
            if (!match && equalsIgnoringCase(name, wanted))
                match = &name;
        // The size must leave room for the closing zero: alpha.example has 13 characters and is
        // taken only with a size of 14 or more.
        ASSERT_EQ(taken, match && match->size() < size ? 1 : 0) << i << " " << text;
        if (taken) {
            // The result has the setting's spelling and not the request's: BETA gives Beta.
            EXPECT_EQ(std::string(buffer), *match) << i;
        }
        EXPECT_EQ(std::string(buffer + size, sizeof buffer - size), std::string(sizeof buffer - size, 0x5A)) << i;
        // The 7 shows that a failed look-up sets the access to 0 and does not leave the caller's
        // value standing.
        LONG access = 7;
        // Tokens are compared whole and with their case, unlike machine names, so a shortened or
        // doubled token finds nothing.
        EXPECT_EQ(vyxsoap_ServiceSessionFind(text.c_str(), &access), text == token ? S_OK : E_ACCESSDENIED) << i;
        EXPECT_EQ(access, text == token ? 1 : 0) << i;
    }
    vyxsoap_ServiceSessionEnd(token.c_str());
}

// A driver whose uploads are transfers of the component, as on its machine.
class UploadingDriver : public objtest::FakeDriver {
public:
    // Hands out the reference obtained by QueryInterface and gives up its own at the end, on
    // success or failure. The working folder must exist first, because the unpacked files are put
    // there.
    HRESULT CreateUpload(IUnknown** upload) override
    {
        IVyxDmsTransferMulti* transfer = nullptr;
        HRESULT hr = CoCreateInstance(CLSID_VyxDmsTransferMulti, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IVyxDmsTransferMulti, reinterpret_cast<void**>(&transfer));
        if (SUCCEEDED(hr) && SUCCEEDED(hr = transfer->CreateWorkingDir()))
            hr = transfer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(upload));
        if (transfer)
            transfer->Release();
        return hr;
    }
};

// Sends a file that lies on another machine and unpacks it into a transfer that the driver
// supplies, both under a machine name that is not this one.
TEST(SoapFilePairs, AnotherMachinesFilesGoThroughItsTransfers)
{
    registerAll();
    const fs::path folder = qantest::freshFolder();
    const fs::path a = writeFile(folder / "a.txt", "from afar");
    std::unique_ptr<Ref<IVyxDmsTransferMulti>> source(transferOf({a}));
    ISoapSentAttachments* sent = nullptr;
    // Packing: the files are first copied into a local folder.
    ASSERT_EQ(vyxsoap_ServerStoreTransferInAttachments(&sent, source->p, "faraway.example"), S_OK);
    const std::vector<std::string> pair = send(sent);
    sent->Release();
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_TRUE(fs::exists(a)) << "the source's files stay";

    // Unpacking: into an upload transfer of the driver.
    std::unique_ptr<Ref<ISoapReceivedAttachments>> got(received(pair));
    // Created on the heap with a reference of the test's own, which is released as soon as the
    // call is over; the resulting transfer has to work without it.
    auto* driver = new UploadingDriver;
    Ref<IVyxDmsTransferMulti> result;
    BSTR list = nullptr;
    ASSERT_EQ(vyxsoap_ServerCreateTransferFromAttachments(&result.p, &list, got->p, 0, 2, driver, "faraway.example"),
              S_OK);
    driver->Release();
    const std::vector<std::string> files = filesOf(result.p);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(slurp(files[0]), "from afar");
    // The files lie in the working folder that CreateUpload made, so the result is the driver's
    // transfer.
    EXPECT_EQ(files[0].rfind(workingDirOf(result.p), 0), 0u);
    EXPECT_EQ(bstrToUtf8(list), files[0] + "|");
    SysFreeString(list);
}

TEST(SoapClientTransfer, AddedFilesStayAsTheyWereWhenAdded)
{
    registerAll();
    Ref<IVyxDmsTransferMulti> transfer;
    ASSERT_EQ(vyxsoap_CreateSoapClientTransfer(&transfer.p), S_OK);
    ASSERT_EQ(transfer->CreateWorkingDir(), S_OK);
    const std::string dir = workingDirOf(transfer.p);

    // A set packed in another transfer's working folder, which goes with that transfer.
    Ref<IVyxDmsTransferMulti> packer;
    ASSERT_EQ(CoCreateInstance(CLSID_VyxDmsTransferMulti, nullptr, CLSCTX_INPROC_SERVER, IID_IVyxDmsTransferMulti,
                               packer.out()),
              S_OK);
    ASSERT_EQ(packer->CreateWorkingDir(), S_OK);
    // This set lies in the packer's folder, so it disappears when the packer is freed; the copy
    // has to be made when the file is added.
    const fs::path packed = writeFile(fs::path(workingDirOf(packer.p)) / "packed.vpx", "a packed set");
    // A user's file, which the user may change after it was added.
    const fs::path own = writeFile(qantest::freshFolder() / "own.txt", "as added");
    for (const fs::path& path : {packed, own}) {
        Bstr name(bstrFromUtf8(path.string()));
        ASSERT_EQ(transfer->AddFile(name.get()), S_OK) << path;
    }
    // The list names the transfer's own folder, not the paths that were added.
    EXPECT_EQ(filesOf(transfer.p), (std::vector<std::string>{dir + "packed.vpx", dir + "own.txt"}));
    // Both sources are spoiled before anything is read back, so the checks below can pass only on
    // independent copies.
    packer->FreeAll();
    // Opening for input as well keeps the file from being emptied, so its eight bytes are
    // overwritten in place. A copy that was only a second link to the file would change too.
    std::ofstream(own, std::ios::binary | std::ios::in) << "CHANGED!";
    EXPECT_EQ(slurp(dir + "packed.vpx"), "a packed set");
    EXPECT_EQ(slurp(dir + "own.txt"), "as added");

    // A name already in the folder is not replaced.
    Bstr again(bstrFromUtf8(own.string()));
    EXPECT_NE(transfer->AddFile(again.get()), S_OK);
    EXPECT_EQ(slurp(dir + "own.txt"), "as added");
}

TEST(SoapClientTransfer, ListsAndIsLocal)
{
    registerAll();
    Ref<IVyxDmsTransferMulti> transfer;
    ASSERT_EQ(vyxsoap_CreateSoapClientTransfer(&transfer.p), S_OK);
    EXPECT_EQ(workingDirOf(transfer.p), "");
    ASSERT_EQ(transfer->CreateWorkingDir(), S_OK);
    const std::string dir = workingDirOf(transfer.p);
    ASSERT_FALSE(dir.empty());
    // A second call succeeds and changes nothing; a new folder here would leave the names already
    // listed pointing at the old one.
    ASSERT_EQ(transfer->CreateWorkingDir(), S_OK);
    EXPECT_EQ(workingDirOf(transfer.p), dir) << "made once";
    Bstr empty(bstrFromUtf8(""));
    EXPECT_EQ(transfer->AddFile(empty.get()), E_INVALIDARG);
    // Four names become two entries: the repeated x.txt is listed once, and the last name has no
    // "|" and is ignored. None of these files has to exist.
    Bstr list(bstrFromUtf8(dir + "x.txt|" + dir + "y.txt|" + dir + "x.txt|" + dir + "dropped"));
    ASSERT_EQ(transfer->SetFileListFromString(list.get()), S_OK);
    EXPECT_EQ(filesOf(transfer.p), (std::vector<std::string>{dir + "x.txt", dir + "y.txt"}));
    LONG threshold = 0;
    ASSERT_EQ(transfer->put_AutoCompressThreshold(77), S_OK);
    ASSERT_EQ(transfer->get_AutoCompressThreshold(&threshold), S_OK);
    EXPECT_EQ(threshold, 77);
    IUnknown* none = nullptr;
    EXPECT_EQ(transfer->CreateCompressedFileSetDownload(&none), E_NOTIMPL);
    // Through dispatch, by name, as the transfer type library describes it.
    std::u16string name = u"IsLocal";
    // The dispatch call wants writable text that lives through the call, so the name is held in a
    // string of its own.
    LPOLESTR names[] = {name.data()};
    DISPID id = 0;
    ASSERT_EQ(transfer->GetIDsOfNames(GUID_NULL, names, 1, 0x400, &id), S_OK);
    Variant result;
    // Reading a property takes no arguments, so the parameters stay zeroed.
    DISPPARAMS params{};
    ASSERT_EQ(transfer->Invoke(id, GUID_NULL, 0x400, DISPATCH_PROPERTYGET, &params, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.boolVal, VARIANT_TRUE);
}

} // namespace

// A keeper of logins beyond the process is asked on every look-up, with the
// kept session: a login it no longer holds ends here too; one it cannot
// tell about fails the look-up and stays.
TEST(SoapServiceTexts, AKeeperOfLoginsEndsThoseItNoLongerHolds)
{
    // Static, because the keeper's lambda captures nothing and could not reach a local variable.
    static std::vector<std::string> asked;
    const ServiceLoginStillLive keeper = [](const char* token, const VARIANT* session) -> HRESULT {
        // Records the token with the size of the session handed over, so "live-login:3" shows that
        // the three bytes kept at login came along.
        asked.push_back(std::string(token) + ":" + std::to_string(plat::isByteArray(session) ? plat::bytesOf(session).size() : 0));
        const std::string t = token;
        return t == "ended-login" ? E_ACCESSDENIED : t == "unreachable-login" ? E_FAIL : S_OK;
    };
    const ServiceLogin user{0, "Lib", "ann"};
    plat::Variant session;
    const BYTE bytes[] = {1, 2, 3};
    ASSERT_EQ(plat::replaceWithByteArray(&session, bytes, sizeof bytes), S_OK);
    for (const char* token : {"live-login", "ended-login", "unreachable-login"})
        ASSERT_EQ(vyxsoap_ServiceSessionAdd(token, &user, &session), S_OK);
    // The keeper is set only after the logins were added, so the calls recorded come from the
    // look-ups alone.
    vyxsoap_ServiceSessionKeeper(keeper);
    LONG access = 0;
    EXPECT_EQ(vyxsoap_ServiceSessionFind("live-login", &access), S_OK);
    EXPECT_EQ(vyxsoap_ServiceSessionFind("ended-login", &access), E_ACCESSDENIED);
    EXPECT_EQ(vyxsoap_ServiceSessionFind("unreachable-login", &access), E_FAIL);
    EXPECT_EQ(asked, (std::vector<std::string>{"live-login:3", "ended-login:3", "unreachable-login:3"}));
    // Without a keeper the look-ups show what this process itself still holds: the ended login is
    // gone, the one that could not be checked is found again.
    vyxsoap_ServiceSessionKeeper(nullptr);
    EXPECT_EQ(vyxsoap_ServiceSessionFind("ended-login", &access), E_ACCESSDENIED) << "it ended here too";
    EXPECT_EQ(vyxsoap_ServiceSessionFind("unreachable-login", &access), S_OK) << "it stays";
    // Only the two logins that are still held have to be ended; the third went during its look-up.
    for (const char* token : {"live-login", "unreachable-login"})
        vyxsoap_ServiceSessionEnd(token);
}
