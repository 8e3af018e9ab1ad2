// platform/peversion.cpp — the version resource of a Windows module image.
//
// The image: the DOS header's e_lfanew leads to "PE\0\0", the file header and
// the optional header, whose third data directory is the resource table;
// the section table maps its address to the file. The resource table is
// three levels of directories (type, name, language) down to a data entry.
// The version resource is a tree of blocks: length, value length, type, a
// UTF-16 key, the value and the children, each part on a 4-byte boundary.

#include "platform/peversion.h"

#include "platform/utf16.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace plat {
namespace {

constexpr std::uint32_t kPeSignature = 0x00004550;   // "PE\0\0"
constexpr std::uint16_t kPe32 = 0x10b, kPe32Plus = 0x20b;
constexpr std::size_t kFileHeaderSize = 20, kSectionSize = 40, kDirectoryHeaderSize = 16, kEntrySize = 8;
constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::uint32_t kVersionResourceType = 16;
constexpr std::uint32_t kSubdirectoryBit = 0x80000000u;
constexpr std::size_t kBlockHeaderSize = 6;

class PeBytes {
public:
    PeBytes(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t size() const { return size_; }
    bool holds(std::size_t offset, std::size_t length) const { return offset <= size_ && length <= size_ - offset; }
    std::uint16_t word(std::size_t at) const { return static_cast<std::uint16_t>(data_[at] | data_[at + 1] << 8); }
    std::uint32_t dword(std::size_t at) const
    {
        return std::uint32_t{data_[at]} | std::uint32_t{data_[at + 1]} << 8 | std::uint32_t{data_[at + 2]} << 16 |
               std::uint32_t{data_[at + 3]} << 24;
    }
    const unsigned char* at(std::size_t offset) const { return data_ + offset; }

private:
    const unsigned char* data_;
    std::size_t size_;
};

struct PeSection {
    std::uint32_t address, virtualSize, rawSize, rawOffset;
};

// The file offset of an address, when a section's file data holds length bytes there.
std::optional<std::size_t> peFileOffsetOf(const PeBytes& image, const std::vector<PeSection>& sections, std::uint32_t rva,
                                        std::uint32_t length)
{
    for (const PeSection& s : sections) {
        if (rva < s.address)
            continue;
        const std::uint64_t into = rva - s.address;
        if (into + length > s.rawSize)
            continue;
        const std::uint64_t offset = std::uint64_t{s.rawOffset} + into;
        if (offset > image.size() || !image.holds(static_cast<std::size_t>(offset), length))
            continue;
        return static_cast<std::size_t>(offset);
    }
    return std::nullopt;
}

// The first entry of a directory at offset (from the table's start): its
// name or id and its target (an offset from the table's start).
struct PeDirectoryEntry {
    std::uint32_t name, target;
};
std::vector<PeDirectoryEntry> peEntriesOf(const PeBytes& table, std::uint32_t offset)
{
    std::vector<PeDirectoryEntry> out;
    if (!table.holds(offset, kDirectoryHeaderSize))
        return out;
    const std::size_t count = std::size_t{table.word(offset + 12)} + table.word(offset + 14);
    const std::size_t first = offset + kDirectoryHeaderSize;
    for (std::size_t i = 0; i < count && table.holds(first + i * kEntrySize, kEntrySize); ++i)
        out.push_back({table.dword(first + i * kEntrySize), table.dword(first + i * kEntrySize + 4)});
    return out;
}

// The version resource's bytes, as a file offset and a length.
std::optional<std::pair<std::size_t, std::size_t>> peVersionData(const PeBytes& image)
{
    if (!image.holds(0, 0x40) || image.word(0) != 0x5A4D)   // "MZ"
        return std::nullopt;
    const std::size_t pe = image.dword(0x3C);
    if (!image.holds(pe, 4 + kFileHeaderSize) || image.dword(pe) != kPeSignature)
        return std::nullopt;
    const std::size_t fileHeader = pe + 4;
    const std::size_t sectionCount = image.word(fileHeader + 2);
    const std::size_t optionalSize = image.word(fileHeader + 16);
    const std::size_t optional = fileHeader + kFileHeaderSize;
    if (!image.holds(optional, optionalSize) || optionalSize < 2)
        return std::nullopt;
    const std::uint16_t magic = image.word(optional);
    const std::size_t countAt = magic == kPe32 ? 92 : magic == kPe32Plus ? 108 : 0;
    if (countAt == 0 || optionalSize < countAt + 4)
        return std::nullopt;
    const std::uint32_t directories = image.dword(optional + countAt);
    const std::size_t resourceAt = countAt + 4 + kResourceDirectoryIndex * 8;
    if (directories <= kResourceDirectoryIndex || optionalSize < resourceAt + 8)
        return std::nullopt;
    const std::uint32_t tableRva = image.dword(optional + resourceAt);
    const std::uint32_t tableSize = image.dword(optional + resourceAt + 4);

    std::vector<PeSection> sections;
    const std::size_t table = optional + optionalSize;
    for (std::size_t i = 0; i < sectionCount && image.holds(table + i * kSectionSize, kSectionSize); ++i) {
        const std::size_t s = table + i * kSectionSize;
        sections.push_back({image.dword(s + 12), image.dword(s + 8), image.dword(s + 16), image.dword(s + 20)});
    }
    if (tableRva == 0 || tableSize < kDirectoryHeaderSize)
        return std::nullopt;
    // The resource table's bytes: from its address to the end of its
    // section's data in the file.
    std::optional<std::size_t> tableOffset;
    std::size_t held = 0;
    for (const PeSection& s : sections)
        if (tableRva >= s.address && tableRva - s.address < s.rawSize && s.rawOffset < image.size()) {
            const std::size_t into = tableRva - s.address;
            const std::size_t end = std::min<std::size_t>(std::size_t{s.rawOffset} + s.rawSize, image.size());
            if (std::size_t{s.rawOffset} + into < end) {
                tableOffset = s.rawOffset + into;
                held = std::min<std::size_t>(end - *tableOffset, tableSize);
                break;
            }
        }
    if (!tableOffset)
        return std::nullopt;
    const PeBytes resources(image.at(*tableOffset), held);

    // Type 16, then the first name and the first language: every step goes
    // down into a directory, the last one to a data entry.
    std::uint32_t at = 0;
    for (int level = 0; level < 3; ++level) {
        const std::vector<PeDirectoryEntry> entries = peEntriesOf(resources, at);
        auto chosen = entries.begin();
        if (level == 0)
            chosen = std::find_if(entries.begin(), entries.end(),
                                  [](const PeDirectoryEntry& e) { return e.name == kVersionResourceType; });
        if (chosen == entries.end())
            return std::nullopt;
        const bool subdirectory = (chosen->target & kSubdirectoryBit) != 0;
        if (subdirectory != (level < 2))
            return std::nullopt;
        at = chosen->target & ~kSubdirectoryBit;
    }
    if (!resources.holds(at, 16))
        return std::nullopt;
    const std::uint32_t dataRva = resources.dword(at), dataSize = resources.dword(at + 4);
    const std::optional<std::size_t> data = peFileOffsetOf(image, sections, dataRva, dataSize);
    if (!data || dataSize < kBlockHeaderSize)
        return std::nullopt;
    return std::pair{*data, static_cast<std::size_t>(dataSize)};
}

std::string peLower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::size_t peAligned(std::size_t offset) { return (offset + 3) & ~std::size_t{3}; }

// UTF-16 text of at most `units` code units from offset, up to its first zero.
std::u16string peTextAt(const PeBytes& b, std::size_t offset, std::size_t units)
{
    std::u16string out;
    for (std::size_t i = 0; i < units && b.holds(offset + 2 * i, 2); ++i) {
        const char16_t c = b.word(offset + 2 * i);
        if (c == 0)
            break;
        out.push_back(c);
    }
    return out;
}

struct PeVersionBlock {
    std::string key;
    std::size_t valueOffset = 0, valueBytes = 0;
    std::uint16_t type = 0;
    std::size_t childrenOffset = 0, end = 0;
};

// The block at offset, inside [0, end) of the version data.
std::optional<PeVersionBlock> peBlockAt(const PeBytes& v, std::size_t offset, std::size_t end)
{
    if (offset > end || end - offset < kBlockHeaderSize)
        return std::nullopt;
    const std::size_t length = v.word(offset);
    if (length < kBlockHeaderSize || length > end - offset)
        return std::nullopt;
    PeVersionBlock b;
    b.end = offset + length;
    const std::size_t valueLength = v.word(offset + 2);
    b.type = v.word(offset + 4);
    // The key: UTF-16 up to its zero, which must lie inside the block.
    std::size_t keyEnd = offset + kBlockHeaderSize;
    std::u16string key;
    for (;; keyEnd += 2) {
        if (keyEnd + 2 > b.end)
            return std::nullopt;
        const char16_t c = v.word(keyEnd);
        if (c == 0)
            break;
        key.push_back(c);
    }
    b.key = toUtf8(key);
    b.valueOffset = std::min(peAligned(keyEnd + 2), b.end);
    // Text values count their length in characters, binary ones in bytes.
    const std::size_t valueBytes = b.type == 1 ? valueLength * 2 : valueLength;
    b.valueBytes = std::min(valueBytes, b.end - b.valueOffset);
    b.childrenOffset = std::min(peAligned(b.valueOffset + b.valueBytes), b.end);
    return b;
}

std::vector<PeVersionBlock> peChildrenOf(const PeBytes& v, const PeVersionBlock& parent)
{
    std::vector<PeVersionBlock> out;
    for (std::size_t at = parent.childrenOffset; at < parent.end;) {
        const std::optional<PeVersionBlock> child = peBlockAt(v, at, parent.end);
        if (!child)
            break;
        out.push_back(*child);
        at = peAligned(child->end);
    }
    return out;
}

} // namespace

std::optional<PeVersionInfo> readPeVersionResource(const unsigned char* bytes, std::size_t size) noexcept
{
    if (bytes == nullptr)
        return std::nullopt;
    try {
        const PeBytes image(bytes, size);
        const auto where = peVersionData(image);
        if (!where)
            return std::nullopt;
        const PeBytes v(image.at(where->first), where->second);
        const std::optional<PeVersionBlock> root = peBlockAt(v, 0, v.size());
        if (!root || root->key != "VS_VERSION_INFO")
            return std::nullopt;
        PeVersionInfo info;
        if (root->valueBytes >= sizeof(FixedFileInfo)) {
            FixedFileInfo fixed;
            std::memcpy(&fixed, v.at(root->valueOffset), sizeof fixed);
            if (fixed.signature == kFixedFileInfoSignature)
                info.fixed = fixed;
        }
        for (const PeVersionBlock& group : peChildrenOf(v, *root)) {
            if (group.key == "VarFileInfo") {
                for (const PeVersionBlock& var : peChildrenOf(v, group))
                    if (var.key == "Translation" && info.translation.empty())
                        info.translation.assign(v.at(var.valueOffset), v.at(var.valueOffset) + var.valueBytes);
            } else if (group.key == "StringFileInfo") {
                for (const PeVersionBlock& table : peChildrenOf(v, group)) {
                    auto& values = info.strings[peLower(table.key)];
                    for (const PeVersionBlock& value : peChildrenOf(v, table))
                        values.emplace(peLower(value.key), toUtf8(peTextAt(v, value.valueOffset, value.valueBytes / 2)));
                }
            }
        }
        return info;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace plat
