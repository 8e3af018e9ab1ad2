// platform/soap/tests/soapmessage_test.cpp — messages in their XML and MIME
// forms: round trips, and damaged messages read without harm.
#include "platform/soap/soapinternal.h"

#include "platform/bstr.h"
#include "platform/bytearray.h"
#include "platform/variant.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

using namespace plat::soap::detail;

// The order matters: the tests below reach the attachments as parts[3] and compare parts by index
// with those of sample(), which lists them in the same order.
const std::vector<Part> kParts = {
    {"Data", PartType::kBytes}, {"Name", PartType::kString}, {"Count", PartType::kInt}, {"Files", PartType::kAttachments}};

// Builds the valid message the tests start from, with a fresh copy for each call, so a test can
// enlarge the attachments without touching the others.
Message sample()
{
    Message m;
    m.operation = "Store";
    m.ns = "urn:test";
    // The length is given because the bytes start with a NUL, which would end the text at once if
    // it were taken as a C string. The 8 bytes also hold two dashes and a line break, the marks of
    // a MIME delimiter; the second attachment holds them too, and the third is empty.
    m.parts = {{"Data", PartType::kBytes, false, std::string("\0\1\2--x\r\n", 8), {}, {}, {}},
               {"Name", PartType::kString, false, "a < b & \"c\"", {}, {}, {}},
               {"Count", PartType::kInt, false, "-17", {}, {}, {}},
               {"Files", PartType::kAttachments, false, "", {"one", std::string("\r\n--", 4), ""}, {}, {}}};
    return m;
}

// Gives the reader the parts of a body element by its name. Names other than Store get null, so
// the element is unknown; the pointer to kParts stays valid as long as the program runs.
const PartsOf kPartsOf = [](std::string_view element) -> const std::vector<Part>* {
    return element == "Store" ? &kParts : nullptr;
};

TEST(SoapMessage, RoundTripsEveryPartType)
{
    const HttpBody body = writeMessage(sample());
    ASSERT_TRUE(body.contentType.starts_with("multipart/related"));
    Message read;
    ASSERT_EQ(readMessage(body.contentType, body.bytes, kPartsOf, &read), S_OK);
    EXPECT_EQ(read.operation, "Store");
    EXPECT_EQ(read.ns, "urn:test");
    ASSERT_EQ(read.parts.size(), 4u);
    // A second sample() serves as the expected message, which works because it builds the same
    // values on each call. Parts are compared by position, in text and in attachments.
    const Message expected = sample();
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(read.parts[i].text, expected.parts[i].text) << i;
        EXPECT_EQ(read.parts[i].attachments, expected.parts[i].attachments) << i;
    }
}

// A message kept in a file reads as from memory, its attachments left in the
// file and read from it when asked for, also where a MIME delimiter falls
// across two of the blocks the file is read in; its XML is bounded.
TEST(SoapMessage, ReadsFromAFileAsFromMemory)
{
    constexpr std::size_t kBlock = 1u << 20;
    // The probe measures how long the headers of the big attachment are. It is given a full block
    // of bytes so that a length declared in those headers has seven digits, as it will for the
    // slightly shorter attachments written below; with fewer digits the measured headers would be
    // shorter and the delimiter would miss its place.
    Message sized = sample();
    sized.parts[3].attachments[1] = std::string(kBlock, 'M');
    const std::string probe = writeMessage(sized).bytes;
    // The file is searched for a part's end from the start of its headers.
    const std::size_t start = probe.find(std::string(64, 'M'));
    ASSERT_NE(start, std::string::npos);
    // Searching backwards from the attachment's first byte finds the headers of this attachment
    // and not those of an earlier part.
    const std::size_t headers = probe.rfind("Content-Type", start);
    const std::filesystem::path file = qantest::freshFolder() / "body";
    // At 0 the delimiter starts exactly on the block boundary. With the others its first 1, 5, 20
    // or 40 bytes lie in the first block, so a longer delimiter is split at different points.
    for (const std::size_t before : {0u, 1u, 5u, 20u, 40u}) {
        SCOPED_TRACE(before);
        Message message = sample();
        std::string& big = message.parts[3].attachments[1];
        // Headers and bytes together come to one block less `before`. With headers of 100 bytes
        // and `before` 5, that is 1048576 - 100 - 5 - 4 = 1048467 times x, then 4 bytes of tail,
        // ending at 1048571, five short of the block.
        big.assign(kBlock - (start - headers) - before - 4, 'x');
        big += "tail";   // the delimiter after it starts `before` bytes ahead of the first block's end
        const HttpBody body = writeMessage(message);
        // The stream is a temporary, closed at the end of this statement, so the whole body is on
        // disk before it is read. The file is emptied first because every round writes the same
        // one.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << body.bytes;

        Message read;
        // The limit of 1 MiB bounds the XML only; the body with its big attachment is larger than
        // that and must still be read.
        ASSERT_EQ(readMessageFile(body.contentType, file.string(), 1u << 20, kPartsOf, &read), S_OK);
        ASSERT_EQ(read.parts.size(), 4u);
        EXPECT_EQ(read.parts[0].text, message.parts[0].text);
        const PartValue& files = read.parts[3];
        // Read from a file, attachments come back as spans, places in the file, and not as bytes
        // in memory.
        EXPECT_TRUE(files.attachments.empty());
        ASSERT_EQ(files.attachmentSpans.size(), 3u);

        plat::Variant collection;
        ASSERT_EQ(variantFromPart(files, &collection), S_OK);
        plat::soap::ISoapReceivedAttachments* received = nullptr;
        ASSERT_EQ(collection.punkVal->QueryInterface(plat::soap::IID_ISoapReceivedAttachments,
                                                     reinterpret_cast<void**>(&received)),
                  S_OK);
        // The collection counts from 0. Each item is a reference of its own and is released at the
        // end of its round, before the collection.
        for (LONG i = 0; i < 3; ++i) {
            plat::soap::ISoapReceivedAttachment* item = nullptr;
            ASSERT_EQ(received->get_Item(plat::Variant::ofI4(i), &item), S_OK);
            plat::Variant bytes;
            ASSERT_EQ(item->get_Contents(&bytes), S_OK);
            const auto view = plat::bytesOf(&bytes);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.data()), view.size()),
                      message.parts[3].attachments[static_cast<std::size_t>(i)])
                << i;
            const std::filesystem::path saved = file.parent_path() / ("saved" + std::to_string(i));
            plat::Bstr target(plat::bstrFromUtf8(saved.string()));
            // Overwriting has to be allowed: the folder is made once, so from the second round on
            // the saved files of the round before are still there.
            EXPECT_EQ(item->SaveToFile(target.get(), VARIANT_TRUE), S_OK);
            std::ifstream in(saved, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
                      message.parts[3].attachments[static_cast<std::size_t>(i)])
                << i;
            item->Release();
        }
        received->Release();
        EXPECT_EQ(readMessageFile(body.contentType, file.string(), 100, kPartsOf, &read), E_INVALIDARG)
            << "the XML is larger than allowed";
    }
}

// The files of a body written as the listener writes them: a new file at
// every cut.
std::vector<std::string> writeCutBody(const std::filesystem::path& folder, std::string_view body,
                                      const std::vector<AttachmentCutter::Cut>& cuts)
{
    std::vector<std::string> paths;
    std::size_t from = 0;
    // Writes the bytes from the last cut up to this one and moves on. Cuts must come in ascending
    // order, or the length to - from would wrap around.
    const auto put = [&](std::size_t to) {
        paths.push_back((folder / ("body." + std::to_string(paths.size()))).string());
        std::ofstream(paths.back(), std::ios::binary) << body.substr(from, to - from);
        from = to;
    };
    for (const AttachmentCutter::Cut& cut : cuts)
        put(static_cast<std::size_t>(cut.at));
    // The rest after the last cut is a file too, so n cuts give n + 1 files. With one attachment
    // cut out, file 0 holds what comes before it, file 1 exactly its bytes and file 2 what
    // follows.
    put(body.size());
    return paths;
}

// Every large attachment of a body is cut out where its bytes begin and
// end, however the body arrives, and its file becomes the file it is saved
// to (moved once, read from where it went after that); a body whose
// declared lengths lie is cut elsewhere and still reads as from memory.
TEST(SoapMessage, ALargeAttachmentIsCutIntoAFileOfItsOwn)
{
    Message message = sample();
    std::vector<std::string>& files = message.parts[3].attachments;
    std::mt19937 random(7);
    // Cut from 64 KiB on, so that the body is small enough to go through a byte at a time.
    constexpr std::uint64_t kCutFrom = 64u << 10;
    // Two attachments reach the threshold, one of 200 KiB and one of exactly 64 KiB, which shows
    // that the threshold itself counts as large. The other three are below it and must not be cut
    // out.
    files = {"small", std::string(200u << 10, '\0'), "", std::string(kCutFrom, '\0'), "last"};
    for (std::size_t big : {1u, 3u})
        for (char& c : files[big])
            c = static_cast<char>(random());
    const HttpBody body = writeMessage(message);

    // A chunk of one byte splits every header and delimiter, and the last size hands over the
    // whole body at once. The cuts must not depend on it.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{1} << 18, body.bytes.size()}) {
        SCOPED_TRACE(chunk);
        AttachmentCutter cutter(body.contentType, kCutFrom, 8);
        // The list is shared by all calls of take, which append to it; positions count from the
        // start of the body, not of the chunk.
        std::vector<AttachmentCutter::Cut> cuts;
        for (std::size_t at = 0; at < body.bytes.size(); at += chunk)
            cutter.take(std::string_view(body.bytes).substr(at, chunk), &cuts);
        ASSERT_EQ(cuts.size(), 4u);
        // Cuts come in pairs, an opening one and an ending one: cuts 0 and 1 enclose files[1],
        // cuts 2 and 3 enclose files[3].
        for (std::size_t i = 0; i < 4; i += 2) {
            EXPECT_TRUE(cuts[i].opensAttachment && !cuts[i + 1].opensAttachment);
            EXPECT_TRUE(body.bytes.compare(cuts[i].at, cuts[i + 1].at - cuts[i].at, files[i == 0 ? 1 : 3]) == 0) << i;
        }
    }

    const std::filesystem::path folder = qantest::freshFolder();
    // With at most one attachment to cut out, the 200 KiB one gets its own file and the 64 KiB one
    // stays among the remaining bytes, so both ways of saving can be tried below.
    AttachmentCutter cutter(body.contentType, kCutFrom, 1);
    std::vector<AttachmentCutter::Cut> cuts;
    cutter.take(body.bytes, &cuts);
    ASSERT_EQ(cuts.size(), 2u) << "no more attachments than asked for";
    const std::vector<std::string> paths = writeCutBody(folder, body.bytes, cuts);
    Message read;
    ASSERT_EQ(readMessageFiles(body.contentType, paths, true, 1u << 20, kPartsOf, &read), S_OK);
    plat::Variant collection;
    ASSERT_EQ(variantFromPart(read.parts[3], &collection), S_OK);
    plat::soap::ISoapReceivedAttachments* received = nullptr;
    ASSERT_EQ(collection.punkVal->QueryInterface(plat::soap::IID_ISoapReceivedAttachments,
                                                 reinterpret_cast<void**>(&received)),
              S_OK);
    // Fetches the item anew for each save and releases it afterwards, so where a moved file went
    // has to be remembered beyond the caller's hold on an item. Returns the result of the save
    // with what the target file then holds.
    const auto saveAndRead = [&](LONG index, const std::string& name, VARIANT_BOOL overwrite = VARIANT_TRUE) {
        plat::soap::ISoapReceivedAttachment* item = nullptr;
        EXPECT_EQ(received->get_Item(plat::Variant::ofI4(index), &item), S_OK);
        plat::Bstr target(plat::bstrFromUtf8((folder / name).string()));
        const HRESULT hr = item->SaveToFile(target.get(), overwrite);
        item->Release();
        std::ifstream in(folder / name, std::ios::binary);
        return std::make_pair(hr, std::string(std::istreambuf_iterator<char>(in), {}));
    };
    // The inode is noted before anything is saved: a rename within one file system keeps it, while
    // a copy would have another.
    struct stat cutOut{};
    ASSERT_EQ(::stat(paths[1].c_str(), &cutOut), 0);
    std::ofstream(folder / "there") << "kept";
    EXPECT_EQ(saveAndRead(1, "there", VARIANT_FALSE).second, "kept") << "an existing file stays";
    // A save that is turned down must leave the attachment's file in place, since the next save
    // still needs it.
    EXPECT_TRUE(std::filesystem::exists(paths[1]));
    EXPECT_EQ(saveAndRead(1, "first"), std::make_pair(S_OK, files[1]));
    struct stat saved{};
    ASSERT_EQ(::stat((folder / "first").c_str(), &saved), 0);
    EXPECT_EQ(saved.st_ino, cutOut.st_ino) << "the attachment's own file, moved";
    EXPECT_FALSE(std::filesystem::exists(paths[1]));
    EXPECT_EQ(saveAndRead(1, "second"), std::make_pair(S_OK, files[1])) << "read from where it went";
    // These bytes share a file with the rest of the body, so that file cannot be moved to the
    // target.
    EXPECT_EQ(saveAndRead(3, "third"), std::make_pair(S_OK, files[3])) << "not cut out: copied";
    received->Release();

    // Declared lengths one byte short and one long: the cuts fall inside
    // the bytes or past them, the reader finds each part by its delimiter.
    for (const int lie : {-1, 1}) {
        SCOPED_TRACE(lie);
        std::string lying = body.bytes;
        const std::string declared = "Content-Length: " + std::to_string(files[1].size()) + "\r\n";
        const std::size_t at = lying.find(declared);
        ASSERT_NE(at, std::string::npos);
        // The lengths become 204799 and 204801 in place of 204800. The digits stay six, so the
        // body keeps its size and only the declared length is wrong. Adding -1 to the unsigned
        // size wraps around to the right value.
        lying.replace(at, declared.size(), "Content-Length: " + std::to_string(files[1].size() + lie) + "\r\n");
        AttachmentCutter liar(body.contentType, kCutFrom, 8);
        std::vector<AttachmentCutter::Cut> lyingCuts;
        liar.take(lying, &lyingCuts);
        const std::filesystem::path lyingFolder = qantest::freshFolder();
        Message fromFiles, fromMemory;
        // The reading from memory is the yardstick for the one from files, and its second
        // attachment is checked below against the bytes that were sent.
        ASSERT_EQ(readMessage(body.contentType, lying, kPartsOf, &fromMemory), S_OK);
        ASSERT_EQ(readMessageFiles(body.contentType, writeCutBody(lyingFolder, lying, lyingCuts), true, 1u << 20,
                                   kPartsOf, &fromFiles),
                  S_OK);
        ASSERT_EQ(fromFiles.parts[3].attachmentSpans.size(), files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(fromFiles.parts[3].attachmentSpans[i].length, fromMemory.parts[3].attachments[i].size()) << i;
        }
        EXPECT_EQ(fromMemory.parts[3].attachments[1], files[1]);
    }
}

TEST(SoapMessage, Base64OfEveryShortLength)
{
    // Lengths 0 to 11 cover each remainder by three, so no padding, one and two signs all occur.
    // The empty text must decode as well, to no bytes.
    for (std::size_t n = 0; n < 12; ++n) {
        std::string bytes;
        for (std::size_t i = 0; i < n; ++i)
            bytes += static_cast<char>(0xF0 + i);
        std::string back;
        ASSERT_TRUE(plat::soap::detail::base64Decode(plat::soap::detail::base64Encode(bytes), &back)) << n;
        EXPECT_EQ(back, bytes) << n;
    }
    std::string out;
    // In turn: an incomplete group, a symbol after padding, a group with one symbol, which cannot
    // fill a byte, signs outside the alphabet, and more text after the padding that ends it.
    for (const char* bad : {"A", "AB=C", "A===", "!!!!", "QQ==QQ=="})
        EXPECT_FALSE(plat::soap::detail::base64Decode(bad, &out)) << bad;
}

// The texts of every length up to a few blocks are OpenSSL's, and read back
// whatever blanks break their lines.
TEST(SoapMessage, Base64IsOpenSslsAndReadsThroughLineBreaks)
{
    std::mt19937 random(99);
    for (std::size_t n = 0; n < 200; ++n) {
        std::string bytes(n, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        // Every three bytes or part of them become four symbols, and EVP_EncodeBlock adds a NUL.
        // For 4 bytes that is 6 / 3 * 4 + 1 = 9. Its return value leaves out the NUL, so the
        // resize drops it.
        std::string expected((n + 2) / 3 * 4 + 1, '\0');
        expected.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(expected.data()),
                                                                 reinterpret_cast<const unsigned char*>(bytes.data()),
                                                                 static_cast<int>(n))));
        const std::string text = plat::soap::detail::base64Encode(bytes);
        ASSERT_EQ(text, expected) << n;
        std::string broken;
        // The blanks also fall inside groups of four: the first space and tab follow symbol 4, the
        // first of the second group, and the first line break comes before symbol 75, the last of
        // its group.
        for (std::size_t i = 0; i < text.size(); ++i)
            broken += (i % 76 == 75 ? "\r\n" : "") + text.substr(i, 1) + (i % 9 == 4 ? " \t" : "");
        std::string back;
        ASSERT_TRUE(plat::soap::detail::base64Decode(broken, &back)) << n;
        EXPECT_EQ(back, bytes) << n;
    }
}

// Damaged copies of a valid message: each is read or refused, never more.
TEST(SoapMessage, DamagedMessagesAreReadOrRefused)
{
    // Only the body is damaged; the content type stays valid, so the reader always looks for the
    // right delimiter.
    const HttpBody body = writeMessage(sample());
    std::mt19937 random(12345);
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = body.bytes;
        const int edits = 1 + static_cast<int>(random() % 4);
        // A cut can leave nothing, and the remainder by a size of zero just below would be
        // undefined, so the edits stop there.
        for (int e = 0; e < edits && !damaged.empty(); ++e) {
            const std::size_t at = random() % damaged.size();
            switch (random() % 3) {
            case 0: damaged[at] = static_cast<char>(random()); break;
            case 1: damaged.resize(at); break;
            // substr makes a copy first, so a text can be inserted into itself; up to 15 bytes are
            // repeated.
            default: damaged.insert(at, damaged.substr(random() % damaged.size(), random() % 16)); break;
            }
        }
        Message read;
        const HRESULT hr = readMessage(body.contentType, damaged, kPartsOf, &read);
        if (SUCCEEDED(hr)) {
            std::size_t attachments = 0;
            for (const PartValue& p : read.parts)
                attachments += p.attachments.size();
            // This counts attachments, not bytes: three were sent, and damage that repeats text
            // may at most double them.
            EXPECT_LE(attachments, 3u * 2) << round;
        } else {
            // The fixed seed makes a failing round repeat, so its number and the code are enough
            // to find it again.
            EXPECT_TRUE(hr == E_INVALIDARG || hr == E_NOTIMPL) << round << " " << std::hex << hr;
        }
    }
}

} // namespace
