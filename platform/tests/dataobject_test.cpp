// Global memory blocks, storage media, clipboard format names and the
// dropped-files block.

#include "platform/dataobject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace plat;

TEST(GlobalMemory, BlocksLiveUntilFreedAndStaleHandlesAreRefused)
{
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 10);
    ASSERT_TRUE(block);
    EXPECT_EQ(GlobalSize(block), 10u);
    auto* bytes = static_cast<BYTE*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::vector<BYTE>(bytes, bytes + 10), std::vector<BYTE>(10, 0));
    // Locks nest: this second lock returns the same address and makes the count two. The first
    // unlock leaves one and returns true, the next reaches zero and returns false, and an extra
    // unlock still returns false.
    EXPECT_EQ(GlobalLock(block), bytes);
    EXPECT_TRUE(GlobalUnlock(block)) << "one lock left";
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_FALSE(GlobalUnlock(block));
    // A null handle means success here; on failure GlobalFree hands back the handle it was given.
    EXPECT_FALSE(GlobalFree(block));
    EXPECT_EQ(GlobalFree(block), block) << "a freed handle is refused";
    EXPECT_EQ(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalSize(block), 0u);
    EXPECT_EQ(GlobalLock(HGLOBAL{}), nullptr);
}

TEST(ClipboardFormats, OneNumberPerNameIgnoringCase)
{
    const UINT format = RegisterClipboardFormat("SuiteTestFormat");
    // Registered formats start at 0xC000, clear of the predefined ones, which leaves 0 to report a
    // refused name.
    EXPECT_GE(format, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormat("suitetestformat"), format);
    EXPECT_NE(RegisterClipboardFormat("SuiteTestFormat2"), format);
    EXPECT_EQ(RegisterClipboardFormat(""), 0u);
    EXPECT_EQ(RegisterClipboardFormat(nullptr), 0u);
}

// An object that counts its releases, as the owner of a medium's block.
struct Owner : IUnknown {
    // Release only counts and never deletes, so an Owner can live on the stack and be read after
    // its last release.
    ULONG refs = 1;
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
};

TEST(StorageMedium, ReleaseFreesTheBlockOrReleasesItsOwner)
{
    STGMEDIUM medium{TYMED_HGLOBAL, GlobalAlloc(GMEM_MOVEABLE, 4), nullptr};
    // Kept apart because ReleaseStgMedium clears the handle in the medium.
    const HGLOBAL block = medium.hGlobal;
    ReleaseStgMedium(&medium);
    EXPECT_EQ(GlobalSize(block), 0u);
    EXPECT_FALSE(medium.hGlobal);

    Owner owner;
    const HGLOBAL owned = GlobalAlloc(GMEM_MOVEABLE, 4);
    // With an owner set, releasing the medium calls the owner's Release, taking refs from 1 to 0,
    // and leaves the block allocated. The test must therefore free it itself.
    medium = {TYMED_HGLOBAL, owned, &owner};
    ReleaseStgMedium(&medium);
    EXPECT_EQ(owner.refs, 0u);
    EXPECT_EQ(GlobalSize(owned), 4u) << "the block is its owner's";
    GlobalFree(owned);
    ReleaseStgMedium(nullptr);
}

TEST(DroppedFiles, NamesReadBackNarrowAndWide)
{
    const std::vector<std::string> paths{"/tmp/a.txt", "/tmp/sub dir", "/tmp/\xC3\xA9t\xC3\xA9.doc"};
    for (bool wide : {false, true}) {
        const HGLOBAL drop = makeDropFiles(paths, wide);
        EXPECT_EQ(DragQueryFile(drop, kDragQueryCount, nullptr, 0), 3u) << wide;
        EXPECT_EQ(dropFileNames(drop), paths) << wide;
        // Seven bytes hold six characters and a null. "/tmp/" takes five, and the next character
        // needs two bytes in UTF-8, so it is dropped whole. The return value is still the full
        // length, 14.
        char name[7];
        EXPECT_EQ(DragQueryFile(drop, 2, name, sizeof name), paths[2].size()) << wide;
        EXPECT_STREQ(name, "/tmp/") << "cut on a whole character";
        EXPECT_EQ(DragQueryFile(drop, 3, name, sizeof name), 0u);
        GlobalFree(drop);
    }
}

TEST(DroppedFiles, DamagedBlocksEndTheListWhereTheyStopMakingSense)
{
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        std::size_t expected;
    };
    // Builds a 20-byte header with the names' offset in its first four bytes and the rest zero,
    // which marks the names as narrow. The names are passed with explicit lengths because they
    // contain nulls.
    const auto block = [](DWORD offset, std::string names) {
        std::vector<BYTE> bytes(20);
        std::memcpy(bytes.data(), &offset, 4);
        bytes.insert(bytes.end(), names.begin(), names.end());
        return bytes;
    };
    // A name counts only if its own null lies inside the block: "a\0bc" gives one, while "a\0b\0"
    // gives two even without the closing empty name. An offset of 4 or 4000 gives none.
    const Case cases[] = {
        {"shorter than the header", std::vector<BYTE>(19, 0), 0},
        {"offset beyond the block", block(4000, std::string("a\0\0", 3)), 0},
        {"offset inside the header", block(4, std::string("a\0\0", 3)), 0},
        {"last name not ended", block(20, std::string("a\0bc", 4)), 1},
        {"no closing empty name", block(20, std::string("a\0b\0", 4)), 2},
        {"empty list", block(20, std::string("\0", 1)), 0},
    };
    for (const Case& c : cases) {
        // Sized exactly to the case's bytes, since several cases depend on where the block ends.
        const HGLOBAL drop = GlobalAlloc(GMEM_MOVEABLE, c.bytes.size());
        std::memcpy(GlobalLock(drop), c.bytes.data(), c.bytes.size());
        GlobalUnlock(drop);
        EXPECT_EQ(DragQueryFile(drop, kDragQueryCount, nullptr, 0), c.expected) << c.what;
        GlobalFree(drop);
    }
    EXPECT_EQ(DragQueryFile(HGLOBAL{}, kDragQueryCount, nullptr, 0), 0u);
}

} // namespace
