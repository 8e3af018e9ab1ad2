// core/objects/tests/fuzz/dropfiles_input.h — one input through the reader of
// what a drop from another program brings the desktop and the message view:
// the files it names (CF_HDROP), read into drag-and-drop items. The first
// byte picks the form (even: the rest is the dropped paths, one a line, as
// the window takes them from a drag's URI list, a "$" at a path's start
// standing for the folder of the run, which holds a file "file" and a
// folder "sub"; odd: the rest is the CF_HDROP block as it stands). A drop
// read gives every file it names, in order, each item naming its file whole
// and marked a folder exactly when it is one; a drop that cannot be read so
// gives no items. Shared by dropfiles_fuzzer and the seed replay of
// core_objects_tests.
#pragma once

#include "core/objects/lists/dragdrop.h"
#include "platform/dataobject.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace dropfilesfuzz {

// A drop's source offering one CF_HDROP block, handed out as copies.
class DropSource : public plat::IDataObject {
public:
    explicit DropSource(std::vector<BYTE> block) : block_(std::move(block)) {}
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetData(plat::FORMATETC* format, plat::STGMEDIUM* medium) override
    {
        if (format->cfFormat != plat::CF_HDROP)
            return plat::DV_E_FORMATETC;
        const plat::HGLOBAL copy = plat::GlobalAlloc(plat::GMEM_MOVEABLE, block_.size());
        if (!copy)
            return E_OUTOFMEMORY;
        if (!block_.empty()) {
            std::memcpy(plat::GlobalLock(copy), block_.data(), block_.size());
            plat::GlobalUnlock(copy);
        }
        *medium = {plat::TYMED_HGLOBAL, copy, nullptr};
        return S_OK;
    }

private:
    std::vector<BYTE> block_;
};

inline void expect(bool holds)
{
    if (!holds)
        std::abort();
}

inline std::vector<BYTE> blockBytes(plat::HGLOBAL block)
{
    const auto* bytes = static_cast<const BYTE*>(plat::GlobalLock(block));
    std::vector<BYTE> copy(bytes, bytes + plat::GlobalSize(block));
    plat::GlobalUnlock(block);
    return copy;
}

// The paths of the input's lines; an empty line, which no drop names, and
// zero bytes, which no path holds, are left out.
inline std::vector<std::string> pathsOf(const std::uint8_t* data, std::size_t size, const std::filesystem::path& folder)
{
    std::vector<std::string> paths;
    std::string line;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n') {
            if (!line.empty())
                paths.push_back(line[0] == '$' ? folder.string() + line.substr(1) : line);
            line.clear();
        } else if (data[i] != 0) {
            line.push_back(static_cast<char>(data[i]));
        }
    }
    return paths;
}

inline void readInput(const std::filesystem::path& folder, const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    static const bool made = [&] {
        std::filesystem::create_directories(folder / "sub");
        std::ofstream(folder / "file") << "dropped";
        return true;
    }();
    (void)made;
    std::vector<BYTE> block;
    if (data[0] & 1) {
        block.assign(data + 1, data + size);
    } else {
        const plat::HGLOBAL drop = plat::makeDropFiles(pathsOf(data + 1, size - 1, folder));
        expect(static_cast<bool>(drop));
        block = blockBytes(drop);
        plat::GlobalFree(drop);
    }
    // The names the block holds, as the platform reads them.
    const plat::HGLOBAL held = plat::GlobalAlloc(plat::GMEM_MOVEABLE, block.size());
    if (!block.empty()) {
        std::memcpy(plat::GlobalLock(held), block.data(), block.size());
        plat::GlobalUnlock(held);
    }
    const std::vector<std::string> names = plat::dropFileNames(held);
    plat::GlobalFree(held);

    DropSource source(block);
    utlVyxList items{};
    const HRESULT read = vyxdmobj_DragDropItemListCreateFromDropSourceData(&items, &source, 0);
    if (FAILED(read)) {
        expect(items.dwNumInList == 0);
        return;
    }
    expect(items.dwNumInList == names.size());
    const auto* item = static_cast<const DragDropItem*>(items.pArray.get());
    for (std::size_t i = 0; i < names.size(); ++i) {
        expect(std::memchr(item[i].achPath, 0, sizeof item[i].achPath) != nullptr);
        expect(item[i].achPath == names[i]);
        // The suite's paths take a backslash as a separator too.
        std::string slashed = names[i];
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        std::error_code ec;
        const bool folderNamed = std::filesystem::is_directory(slashed, ec);
        expect(((item[i].dwKind & kDragDropIsFolder) != 0) == folderNamed);
        expect((item[i].dwFlags & kDragDropFileMask) == kDragDropFromFile);
    }
    vyxdmobj_DragDropItemListFree(&items);
}

} // namespace dropfilesfuzz
