// Seeded mutations of what a peer sends the transfer component: file-list
// strings and compressed file sets. Each must be read or refused with the
// component's own errors, never list a path that climbs out, never write
// outside the receiving working folder and never grow past its bounds.
// QAN_FUZZ_ITERATIONS runs more mutations.

#include "library/transfer/tests/transfer_test_support.h"

#include <cstdlib>
#include <cstring>
#include <random>

using namespace transfertest;
using qantest::Bytes;

namespace {

int iterations()
{
    const char* text = std::getenv("QAN_FUZZ_ITERATIONS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 300;
}

bool climbs(const std::string& path)
{
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
        if (path.compare(start, end - start, "..") == 0 && end - start == 2)
            return true;
        start = end + 1;
    }
    return false;
}

// One mutation of the text: a flipped, inserted or removed byte, a cut, or a
// piece that matters to the reader.
template <class Sequence>
void mutate(Sequence& data, std::mt19937& random)
{
    static const std::string pieces[] = {"|", "..", "/", "\\", "../", "..\\", "||", std::string(1, '\0')};
    std::uniform_int_distribution<int> kind(0, 4);
    const std::size_t at = data.empty() ? 0 : random() % (data.size() + 1);
    switch (kind(random)) {
    case 0:
        if (!data.empty())
            data[at % data.size()] ^= static_cast<typename Sequence::value_type>(1u << (random() % 8));
        break;
    case 1:
        data.insert(data.begin() + static_cast<std::ptrdiff_t>(at), static_cast<typename Sequence::value_type>(random()));
        break;
    case 2:
        if (!data.empty())
            data.erase(data.begin() + static_cast<std::ptrdiff_t>(at % data.size()));
        break;
    case 3:
        data.resize(at);
        break;
    default: {
        const std::string& piece = pieces[random() % std::size(pieces)];
        data.insert(data.begin() + static_cast<std::ptrdiff_t>(at), piece.begin(), piece.end());
    }
    }
}

class TransferFuzzTest : public ::testing::Test {
protected:
    void SetUp() override { registerComponent(); }
};

TEST_F(TransferFuzzTest, FileListStrings)
{
    std::mt19937 random(1800);
    const std::string valid = "/srv/a.doc|C:\\b\\c.dwg|rel/d.txt|/srv/a.doc|";
    for (int i = 0; i < iterations(); ++i) {
        std::string text = valid;
        for (int m = 1 + static_cast<int>(random() % 4); m > 0; --m)
            mutate(text, random);
        auto multi = newMulti();
        const HRESULT hr = multi->SetFileListFromString(bstr(text).get());
        ASSERT_TRUE(hr == S_OK || hr == E_INVALIDARG || hr == E_FAIL) << i << " " << text;
        const auto files = listOf(multi.p);
        for (const auto& f : files)
            ASSERT_FALSE(climbs(f)) << i << " " << text;
        // What was taken reads back as the same list.
        plat::Bstr back;
        ASSERT_EQ(multi->GetStringFromFileList(back.out()), S_OK);
        auto again = newMulti();
        ASSERT_EQ(again->SetFileListFromString(back.get()), S_OK) << i;
        ASSERT_EQ(listOf(again.p), files) << i;
    }

    // More paths than a list counts are refused, not wrapped.
    std::string many;
    for (int i = 0; i < 40000; ++i)
        many += "/f" + std::to_string(i) + "|";
    auto multi = newMulti();
    EXPECT_EQ(multi->SetFileListFromString(bstr(many).get()), E_FAIL);
    SHORT count = -1;
    EXPECT_EQ(multi->get_NumFiles(&count), S_OK);
    EXPECT_GE(count, 0);
}

// A valid compressed set of three small files, as a server hands it out.
Bytes validSet(const fs::path& folder)
{
    auto sender = newMulti();
    for (int i = 0; i < 3; ++i) {
        const fs::path file = folder / ("part" + std::to_string(i) + ".txt");
        writeFile(file, qantest::randomBytes(200 + 300 * static_cast<std::size_t>(i), static_cast<std::uint32_t>(i)));
        EXPECT_EQ(sender->AddFile(bstr(file.string()).get()), S_OK);
    }
    Ref<IUnknown> set;
    EXPECT_EQ(sender->CreateCompressedFileSetDownload(&set.p), S_OK);
    Ref<IVyxDmsTransfer> single;
    EXPECT_EQ(set->QueryInterface(IID_IVyxDmsTransfer, single.out()), S_OK);
    plat::Bstr name;
    EXPECT_EQ(single->get_FileName(name.out()), S_OK);
    return readFile(name.utf8());
}

// Expands the bytes as a set received into a fresh server object: the files
// listed lie in its working folder and nothing appears beside it.
void expectConfinedExpansion(const Bytes& bytes, const std::string& what)
{
    auto receiver = newMulti();
    ASSERT_EQ(receiver->CreateWorkingDir(), S_OK);
    const std::string dir = workingDirOf(receiver.p);
    const fs::path outside = fs::path(dir).parent_path().parent_path();
    const auto before = std::distance(fs::directory_iterator(outside), fs::directory_iterator());
    Ref<IUnknown> upload;
    plat::Bstr setName;
    ASSERT_EQ(receiver->CreateCompressedFileSetUpload(&upload.p, setName.out()), S_OK);
    writeFile(setName.utf8(), bytes);
    const HRESULT hr = receiver->CompressedFileSetExpand(setName.get());
    (void)hr;   // damaged sets fail; what matters is where their files go
    for (const auto& f : listOf(receiver.p)) {
        ASSERT_EQ(f.compare(0, dir.size(), dir), 0) << what << " " << f;
        ASSERT_FALSE(climbs(f)) << what << " " << f;
    }
    EXPECT_FALSE(fs::exists(setName.utf8())) << what;
    ASSERT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), before) << what;
}

TEST_F(TransferFuzzTest, CompressedFileSets)
{
    const Bytes valid = validSet(qantest::freshFolder());
    ASSERT_GT(valid.size(), 324u);

    // Entry names that would leave the folder.
    constexpr std::size_t kNameOffset = 24, kNameSize = 264;
    for (const char* name : {"../escaped.txt", "/tmp/escaped.txt", "sub/escaped.txt", "..", ""}) {
        Bytes bytes = valid;
        std::memset(bytes.data() + kNameOffset, 0, kNameSize);
        std::memcpy(bytes.data() + kNameOffset, name, std::strlen(name));
        expectConfinedExpansion(bytes, name);
    }

    std::mt19937 random(1801);
    for (int i = 0; i < iterations() / 3; ++i) {
        Bytes bytes = valid;
        for (int m = 1 + static_cast<int>(random() % 3); m > 0; --m)
            mutate(bytes, random);
        expectConfinedExpansion(bytes, "mutation " + std::to_string(i));
    }
}

} // namespace

#include "library/transfer/tests/fuzz/filelist_input.h"

namespace {

// The libFuzzer program's seeds and the inputs it found wrong: each list is
// taken or refused by the rules of filelist_input.h, which aborts otherwise.
TEST_F(TransferFuzzTest, EveryFileListSeedIsTakenOrRefused)
{
    int files = 0;
    for (const auto& entry : fs::directory_iterator(QAN_FILELIST_SEEDS)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(file), {});
        const HRESULT hr = filelistfuzz::readList(bytes.data(), bytes.size());
        EXPECT_TRUE(hr == S_OK || hr == E_INVALIDARG || hr == E_FAIL) << entry.path();
        ++files;
    }
    EXPECT_GE(files, 7);
}

} // namespace
