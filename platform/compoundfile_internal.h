// platform/compoundfile_internal.h — the compound-file format under the
// storage objects: the element tree in memory, and its reading from and
// writing to the bytes of a file.
#pragma once

#include "platform/export.h"
#include "platform/guid.h"
#include "platform/types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat::cfb {

inline constexpr std::uint32_t kSectorSize = 512;
inline constexpr std::uint32_t kMiniSectorSize = 64;
inline constexpr std::uint32_t kMiniStreamCutoff = 4096;
inline constexpr std::size_t kMaxNameLength = 31;   // UTF-16 units, without the terminating zero
// Larger files are refused rather than read into memory whole.
inline constexpr std::uint64_t kLargestFile = std::uint64_t(1) << 30;
// Offset of the header's transaction signature, which each commit advances.
inline constexpr std::size_t kSignatureOffset = 0x34;

struct Node {
    std::u16string name;
    bool storage = false;
    CLSID clsid{};
    DWORD stateBits = 0;
    FILETIME created{};
    FILETIME modified{};
    std::vector<std::uint8_t> data;                 // streams
    std::vector<std::shared_ptr<Node>> children;    // storages
    // Set when the element was destroyed or its transaction dropped: the
    // objects still showing it answer STG_E_REVERTED.
    bool gone = false;
    int openCount = 0;
};
using NodePtr = std::shared_ptr<Node>;

// Names compare as the format orders them: shorter first, then by upper case.
QAN_EXPORT bool nameLess(const std::u16string& a, const std::u16string& b);
QAN_EXPORT bool sameName(const std::u16string& a, const std::u16string& b);
QAN_EXPORT bool validName(const std::u16string& name);

QAN_EXPORT NodePtr deepCopy(const Node& node);
QAN_EXPORT void markGone(Node& node);

// The tree of the file's bytes: S_OK; STG_E_FILEALREADYEXISTS for bytes that
// are no compound file; STG_E_DOCFILECORRUPT for a damaged one (chains that
// loop, leave the file or share sectors, sizes their chains cannot hold,
// directory trees that loop).
QAN_EXPORT HRESULT readCompoundFile(const std::uint8_t* bytes, std::size_t size, NodePtr& root,
                                    std::uint32_t& signature);
// The bytes of a version-3 file holding the tree.
QAN_EXPORT std::vector<std::uint8_t> writeCompoundFile(const Node& root, std::uint32_t signature);

} // namespace plat::cfb
