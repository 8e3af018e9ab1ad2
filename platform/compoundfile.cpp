// platform/compoundfile.cpp — reading and writing the compound-file format.
//
// A file is read whole into a tree of elements, with every sector chain
// checked against the file's size and against the sectors other chains use,
// so that no input makes the reader loop, read past the end or grow without
// bound. Writing lays the tree out afresh: FAT, DIFAT, directory, mini FAT,
// mini stream and large streams, each in consecutive sectors.

#include "platform/compoundfile_internal.h"

#include "platform/storage.h"

#include <algorithm>
#include <cstring>

namespace plat::cfb {
namespace {

constexpr std::uint8_t kMagic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::uint32_t kFreeSector = 0xFFFFFFFFu;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr std::uint32_t kFatSector = 0xFFFFFFFDu;
constexpr std::uint32_t kDifatSector = 0xFFFFFFFCu;
constexpr std::uint32_t kNoStream = 0xFFFFFFFFu;
constexpr std::size_t kHeaderDifatEntries = 109;
constexpr std::size_t kEntrySize = 128;
constexpr std::uint8_t kTypeEmpty = 0, kTypeStorage = 1, kTypeStream = 2, kTypeRoot = 5;
constexpr std::uint8_t kRed = 0, kBlack = 1;

// Header offsets.
constexpr std::size_t kMinorVersionAt = 0x18, kMajorVersionAt = 0x1A, kByteOrderAt = 0x1C, kSectorShiftAt = 0x1E,
                      kMiniShiftAt = 0x20, kFatCountAt = 0x2C, kFirstDirAt = 0x30, kCutoffAt = 0x38,
                      kFirstMiniFatAt = 0x3C, kMiniFatCountAt = 0x40, kFirstDifatAt = 0x44, kDifatCountAt = 0x48,
                      kDifatAt = 0x4C;
// Directory entry offsets.
constexpr std::size_t kNameLengthAt = 64, kTypeAt = 66, kColourAt = 67, kLeftAt = 68, kRightAt = 72, kChildAt = 76,
                      kClsidAt = 80, kStateAt = 96, kCreatedAt = 100, kModifiedAt = 108, kStartAt = 116,
                      kSizeAt = 120;

std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
void put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}
FILETIME readTime(const std::uint8_t* p) { return FILETIME{le32(p), le32(p + 4)}; }
void putTime(std::uint8_t* p, const FILETIME& t)
{
    put32(p, t.dwLowDateTime);
    put32(p + 4, t.dwHighDateTime);
}

char16_t upper(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return char16_t(c - 0x20);
    return c;
}

// The file's sectors, each of sectorSize bytes (a last partial one reads
// zeros beyond the end).
struct Sectors {
    const std::uint8_t* bytes;
    std::size_t size;
    std::uint32_t sectorSize;
    std::uint32_t count;

    void copy(std::uint32_t sector, std::size_t offset, std::size_t length, std::uint8_t* out) const
    {
        const std::size_t at = (std::size_t(sector) + 1) * sectorSize + offset;
        std::memset(out, 0, length);
        if (at < size)
            std::memcpy(out, bytes + at, std::min(length, size - at));
    }
    std::uint32_t word(std::uint32_t sector, std::size_t index) const
    {
        std::uint8_t b[4];
        copy(sector, index * 4, 4, b);
        return le32(b);
    }
};

// Follows a chain through the table; each link must lie inside the table and
// the area and be used by no other chain. Empty on a fault (ok false).
bool followChain(std::uint32_t start, const std::vector<std::uint32_t>& table, std::uint32_t limit,
                 std::vector<bool>& used, std::vector<std::uint32_t>& chain)
{
    chain.clear();
    for (std::uint32_t at = start; at != kEndOfChain; at = table[at]) {
        if (at >= table.size() || at >= limit || used[at])
            return false;
        used[at] = true;
        chain.push_back(at);
    }
    return true;
}

struct RawEntry {
    std::u16string name;
    std::uint8_t type;
    std::uint32_t left, right, child, start;
    std::uint64_t size;
    CLSID clsid;
    DWORD state;
    FILETIME created, modified;
};

struct Reader {
    Sectors sectors{};
    bool wide = false;   // version 4: 64-bit stream sizes
    std::vector<std::uint32_t> fat, miniFat;
    std::vector<bool> used, miniUsed;
    std::vector<RawEntry> entries;
    std::vector<std::uint8_t> miniStream;

    bool readChainBytes(std::uint32_t start, std::uint64_t size, std::vector<std::uint8_t>& out)
    {
        std::vector<std::uint32_t> chain;
        if (!followChain(start, fat, sectors.count, used, chain))
            return false;
        if (std::uint64_t(chain.size()) * sectors.sectorSize < size)
            return false;
        out.resize(size);
        std::size_t done = 0;
        for (std::uint32_t s : chain) {
            if (done >= size)
                break;
            const std::size_t n = std::min<std::size_t>(sectors.sectorSize, size - done);
            sectors.copy(s, 0, n, out.data() + done);
            done += n;
        }
        return true;
    }

    bool readMiniBytes(std::uint32_t start, std::uint64_t size, std::vector<std::uint8_t>& out)
    {
        std::vector<std::uint32_t> chain;
        const auto limit = std::uint32_t(miniStream.size() / kMiniSectorSize);
        if (!followChain(start, miniFat, limit, miniUsed, chain))
            return false;
        if (std::uint64_t(chain.size()) * kMiniSectorSize < size)
            return false;
        out.resize(size);
        std::size_t done = 0;
        for (std::uint32_t s : chain) {
            if (done >= size)
                break;
            const std::size_t n = std::min<std::size_t>(kMiniSectorSize, size - done);
            std::memcpy(out.data() + done, miniStream.data() + std::size_t(s) * kMiniSectorSize, n);
            done += n;
        }
        return true;
    }

    bool readTable(const std::vector<std::uint32_t>& chainSectors, std::vector<std::uint32_t>& table) const
    {
        const std::size_t per = sectors.sectorSize / 4;
        table.resize(chainSectors.size() * per);
        for (std::size_t i = 0; i < chainSectors.size(); ++i)
            for (std::size_t k = 0; k < per; ++k)
                table[i * per + k] = sectors.word(chainSectors[i], k);
        return true;
    }

    bool parseEntry(const std::uint8_t* e, RawEntry& out) const
    {
        out.type = e[kTypeAt];
        if (out.type == kTypeEmpty)
            return true;
        const std::uint16_t nameBytes = le16(e + kNameLengthAt);
        if (nameBytes < 2 || nameBytes > 64 || nameBytes % 2)
            return false;
        out.name.clear();
        for (std::size_t i = 0; i + 1 < nameBytes / 2u; ++i)
            out.name.push_back(char16_t(le16(e + 2 * i)));
        out.left = le32(e + kLeftAt);
        out.right = le32(e + kRightAt);
        out.child = le32(e + kChildAt);
        std::memcpy(&out.clsid, e + kClsidAt, sizeof(CLSID));
        out.state = le32(e + kStateAt);
        out.created = readTime(e + kCreatedAt);
        out.modified = readTime(e + kModifiedAt);
        out.start = le32(e + kStartAt);
        out.size = le32(e + kSizeAt);
        if (wide)
            out.size |= std::uint64_t(le32(e + kSizeAt + 4)) << 32;
        return true;
    }
};

// The members of one storage: the entries of the sibling tree below child.
bool siblingsOf(std::uint32_t child, const std::vector<RawEntry>& entries, std::vector<bool>& seen,
                std::vector<std::uint32_t>& out)
{
    out.clear();
    std::vector<std::uint32_t> stack;
    if (child != kNoStream)
        stack.push_back(child);
    while (!stack.empty()) {
        const std::uint32_t id = stack.back();
        stack.pop_back();
        if (id >= entries.size() || seen[id] || entries[id].type == kTypeEmpty || entries[id].type == kTypeRoot)
            return false;
        seen[id] = true;
        out.push_back(id);
        if (entries[id].left != kNoStream)
            stack.push_back(entries[id].left);
        if (entries[id].right != kNoStream)
            stack.push_back(entries[id].right);
    }
    return true;
}

} // namespace

bool nameLess(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return a.size() < b.size();
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return upper(a[i]) < upper(b[i]);
    return false;
}

bool sameName(const std::u16string& a, const std::u16string& b) { return !nameLess(a, b) && !nameLess(b, a); }

bool validName(const std::u16string& name)
{
    if (name.empty() || name.size() > kMaxNameLength)
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](char16_t c) { return c == u'/' || c == u'\\' || c == u':' || c == u'!' || c == 0; });
}

NodePtr deepCopy(const Node& node)
{
    auto copy = std::make_shared<Node>();
    copy->name = node.name;
    copy->storage = node.storage;
    copy->clsid = node.clsid;
    copy->stateBits = node.stateBits;
    copy->created = node.created;
    copy->modified = node.modified;
    copy->data = node.data;
    copy->children.reserve(node.children.size());
    for (const NodePtr& child : node.children)
        copy->children.push_back(deepCopy(*child));
    return copy;
}

void markGone(Node& node)
{
    std::vector<Node*> stack{&node};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        n->gone = true;
        for (const NodePtr& child : n->children)
            stack.push_back(child.get());
    }
}

HRESULT readCompoundFile(const std::uint8_t* bytes, std::size_t size, NodePtr& root, std::uint32_t& signature)
{
    if (size < kSectorSize || std::memcmp(bytes, kMagic, sizeof kMagic) != 0)
        return STG_E_FILEALREADYEXISTS;
    if (size > kLargestFile)
        return STG_E_INSUFFICIENTMEMORY;
    Reader r;
    const std::uint16_t major = le16(bytes + kMajorVersionAt);
    const std::uint16_t shift = le16(bytes + kSectorShiftAt);
    if (le16(bytes + kByteOrderAt) != 0xFFFE || le16(bytes + kMiniShiftAt) != 6 ||
        le32(bytes + kCutoffAt) != kMiniStreamCutoff || !((major == 3 && shift == 9) || (major == 4 && shift == 12)))
        return STG_E_DOCFILECORRUPT;
    r.wide = major == 4;
    const std::uint32_t sectorSize = 1u << shift;
    r.sectors = Sectors{bytes, size, sectorSize,
                        std::uint32_t((size - std::min<std::size_t>(size, sectorSize) + sectorSize - 1) / sectorSize)};
    r.used.assign(r.sectors.count, false);

    // The FAT's sectors: the header's list, then the DIFAT chain.
    const std::uint32_t fatCount = le32(bytes + kFatCountAt);
    if (fatCount > r.sectors.count)
        return STG_E_DOCFILECORRUPT;
    std::vector<std::uint32_t> fatSectors;
    for (std::size_t i = 0; i < kHeaderDifatEntries && fatSectors.size() < fatCount; ++i)
        fatSectors.push_back(le32(bytes + kDifatAt + 4 * i));
    std::uint32_t difat = le32(bytes + kFirstDifatAt);
    const std::uint32_t perDifat = sectorSize / 4 - 1;
    for (std::uint32_t hops = 0; fatSectors.size() < fatCount; ++hops) {
        if (difat >= r.sectors.count || hops > le32(bytes + kDifatCountAt) || r.used[difat])
            return STG_E_DOCFILECORRUPT;
        r.used[difat] = true;
        for (std::uint32_t k = 0; k < perDifat && fatSectors.size() < fatCount; ++k)
            fatSectors.push_back(r.sectors.word(difat, k));
        difat = r.sectors.word(difat, perDifat);
    }
    for (std::uint32_t s : fatSectors) {
        if (s >= r.sectors.count || r.used[s])
            return STG_E_DOCFILECORRUPT;
        r.used[s] = true;
    }
    r.readTable(fatSectors, r.fat);

    // The directory.
    std::vector<std::uint8_t> directory;
    {
        std::vector<std::uint32_t> chain;
        if (!followChain(le32(bytes + kFirstDirAt), r.fat, r.sectors.count, r.used, chain) || chain.empty())
            return STG_E_DOCFILECORRUPT;
        directory.resize(chain.size() * sectorSize);
        for (std::size_t i = 0; i < chain.size(); ++i)
            r.sectors.copy(chain[i], 0, sectorSize, directory.data() + i * sectorSize);
    }
    r.entries.resize(directory.size() / kEntrySize);
    for (std::size_t i = 0; i < r.entries.size(); ++i)
        if (!r.parseEntry(directory.data() + i * kEntrySize, r.entries[i]))
            return STG_E_DOCFILECORRUPT;
    const RawEntry& rootEntry = r.entries[0];
    if (rootEntry.type != kTypeRoot)
        return STG_E_DOCFILECORRUPT;

    // The mini FAT and the mini stream (the root's stream).
    if (le32(bytes + kMiniFatCountAt) > 0 || le32(bytes + kFirstMiniFatAt) != kEndOfChain) {
        std::vector<std::uint32_t> chain;
        if (le32(bytes + kFirstMiniFatAt) != kEndOfChain &&
            !followChain(le32(bytes + kFirstMiniFatAt), r.fat, r.sectors.count, r.used, chain))
            return STG_E_DOCFILECORRUPT;
        r.readTable(chain, r.miniFat);
    }
    if (rootEntry.size > 0) {
        if (rootEntry.size > size || !r.readChainBytes(rootEntry.start, rootEntry.size, r.miniStream))
            return STG_E_DOCFILECORRUPT;
    }
    r.miniUsed.assign(r.miniStream.size() / kMiniSectorSize, false);

    // The tree, storage by storage.
    root = std::make_shared<Node>();
    root->name = u"Root Entry";
    root->storage = true;
    root->clsid = rootEntry.clsid;
    root->stateBits = rootEntry.state;
    root->created = rootEntry.created;
    root->modified = rootEntry.modified;
    std::vector<bool> seen(r.entries.size(), false);
    seen[0] = true;
    std::vector<std::pair<std::uint32_t, Node*>> pending{{rootEntry.child, root.get()}};
    std::vector<std::uint32_t> members;
    while (!pending.empty()) {
        auto [child, parent] = pending.back();
        pending.pop_back();
        if (!siblingsOf(child, r.entries, seen, members))
            return STG_E_DOCFILECORRUPT;
        // One storage never holds two elements of the same name.
        std::vector<const std::u16string*> names;
        for (std::uint32_t id : members)
            names.push_back(&r.entries[id].name);
        std::sort(names.begin(), names.end(), [](auto* a, auto* b) { return nameLess(*a, *b); });
        for (std::size_t i = 1; i < names.size(); ++i)
            if (sameName(*names[i - 1], *names[i]))
                return STG_E_DOCFILECORRUPT;
        for (std::uint32_t id : members) {
            const RawEntry& e = r.entries[id];
            auto node = std::make_shared<Node>();
            node->name = e.name;
            node->storage = e.type == kTypeStorage;
            node->clsid = e.clsid;
            node->stateBits = e.state;
            node->created = e.created;
            node->modified = e.modified;
            if (e.type == kTypeStorage) {
                pending.emplace_back(e.child, node.get());
            } else if (e.type == kTypeStream) {
                if (e.size > size)
                    return STG_E_DOCFILECORRUPT;
                const bool ok = e.size == 0 ||
                                (e.size < kMiniStreamCutoff ? r.readMiniBytes(e.start, e.size, node->data)
                                                            : r.readChainBytes(e.start, e.size, node->data));
                if (!ok)
                    return STG_E_DOCFILECORRUPT;
            } else {
                return STG_E_DOCFILECORRUPT;
            }
            parent->children.push_back(std::move(node));
        }
    }
    signature = le32(bytes + kSignatureOffset);
    return S_OK;
}

namespace {

struct OutEntry {
    const Node* node;
    std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    std::uint8_t colour = kBlack;
    std::uint32_t start = kEndOfChain;
    std::uint64_t size = 0;
};

// A balanced tree over ids[from, to): the middle one is the root. Nodes on
// the deepest level of a tree whose last level is not full are red, which
// keeps the number of black nodes on every path the same.
std::uint32_t buildTree(std::vector<OutEntry>& out, const std::vector<std::uint32_t>& ids, std::size_t from,
                        std::size_t to, int depth, int redDepth)
{
    if (from >= to)
        return kNoStream;
    const std::size_t mid = from + (to - from) / 2;
    OutEntry& e = out[ids[mid]];
    e.colour = depth == redDepth ? kRed : kBlack;
    const std::uint32_t left = buildTree(out, ids, from, mid, depth + 1, redDepth);
    const std::uint32_t right = buildTree(out, ids, mid + 1, to, depth + 1, redDepth);
    out[ids[mid]].left = left;
    out[ids[mid]].right = right;
    return ids[mid];
}

std::uint32_t sectorsFor(std::uint64_t bytes, std::uint32_t unit) { return std::uint32_t((bytes + unit - 1) / unit); }

} // namespace

std::vector<std::uint8_t> writeCompoundFile(const Node& root, std::uint32_t signature)
{
    // Entries: the root first, then each storage's members together.
    std::vector<OutEntry> entries{OutEntry{&root}};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Node* storage = entries[i].node;
        if (!storage->storage || storage->children.empty())
            continue;
        std::vector<const Node*> members;
        for (const NodePtr& c : storage->children)
            members.push_back(c.get());
        std::sort(members.begin(), members.end(),
                  [](const Node* a, const Node* b) { return nameLess(a->name, b->name); });
        std::vector<std::uint32_t> ids;
        for (const Node* m : members) {
            ids.push_back(std::uint32_t(entries.size()));
            entries.push_back(OutEntry{m});
        }
        int height = 0;
        while ((std::size_t(1) << height) - 1 < ids.size())
            ++height;
        const bool full = (std::size_t(1) << height) - 1 == ids.size();
        entries[i].child = buildTree(entries, ids, 0, ids.size(), 0, full ? -1 : height - 1);
    }

    // Small streams into the mini stream, the others into sectors of their own.
    std::vector<std::uint32_t> miniFat;
    std::vector<std::uint8_t> miniStream;
    std::vector<OutEntry*> large;
    std::uint32_t largeSectors = 0;
    for (OutEntry& e : entries) {
        if (e.node->storage || e.node->data.empty())
            continue;
        e.size = e.node->data.size();
        if (e.size < kMiniStreamCutoff) {
            const std::uint32_t first = std::uint32_t(miniFat.size());
            const std::uint32_t n = sectorsFor(e.size, kMiniSectorSize);
            for (std::uint32_t k = 0; k < n; ++k)
                miniFat.push_back(k + 1 < n ? first + k + 1 : kEndOfChain);
            e.start = first;
            miniStream.insert(miniStream.end(), e.node->data.begin(), e.node->data.end());
            miniStream.resize(miniFat.size() * kMiniSectorSize, 0);
        } else {
            large.push_back(&e);
            largeSectors += sectorsFor(e.size, kSectorSize);
        }
    }
    const std::uint32_t dirSectors = sectorsFor(entries.size() * kEntrySize, kSectorSize);
    const std::uint32_t miniFatSectors = sectorsFor(miniFat.size() * 4, kSectorSize);
    const std::uint32_t miniStreamSectors = sectorsFor(miniStream.size(), kSectorSize);
    const std::uint32_t dataSectors = dirSectors + miniFatSectors + miniStreamSectors + largeSectors;
    const std::uint32_t perSector = kSectorSize / 4;
    std::uint32_t fatSectors = 1, difatSectors = 0;
    for (;;) {
        difatSectors = fatSectors > kHeaderDifatEntries ? sectorsFor(fatSectors - kHeaderDifatEntries, perSector - 1) : 0;
        if (std::uint64_t(fatSectors) * perSector >= std::uint64_t(dataSectors) + fatSectors + difatSectors)
            break;
        ++fatSectors;
    }
    const std::uint32_t total = fatSectors + difatSectors + dataSectors;
    std::vector<std::uint32_t> fat(std::size_t(fatSectors) * perSector, kFreeSector);
    std::uint32_t next = 0;
    auto region = [&](std::uint32_t count, std::uint32_t mark) {
        const std::uint32_t first = next;
        for (std::uint32_t k = 0; k < count; ++k)
            fat[first + k] = mark != kFreeSector ? mark : (k + 1 < count ? first + k + 1 : kEndOfChain);
        next += count;
        return count ? first : kEndOfChain;
    };
    const std::uint32_t fatStart = region(fatSectors, kFatSector);
    const std::uint32_t difatStart = region(difatSectors, kDifatSector);
    const std::uint32_t dirStart = region(dirSectors, kFreeSector);
    const std::uint32_t miniFatStart = region(miniFatSectors, kFreeSector);
    entries[0].start = region(miniStreamSectors, kFreeSector);
    entries[0].size = miniStream.size();
    for (OutEntry* e : large)
        e->start = region(sectorsFor(e->size, kSectorSize), kFreeSector);

    std::vector<std::uint8_t> out((std::size_t(total) + 1) * kSectorSize, 0);
    std::uint8_t* h = out.data();
    std::memcpy(h, kMagic, sizeof kMagic);
    put16(h + kMinorVersionAt, 0x003E);
    put16(h + kMajorVersionAt, 3);
    put16(h + kByteOrderAt, 0xFFFE);
    put16(h + kSectorShiftAt, 9);
    put16(h + kMiniShiftAt, 6);
    put32(h + kFatCountAt, fatSectors);
    put32(h + kFirstDirAt, dirStart);
    put32(h + kSignatureOffset, signature);
    put32(h + kCutoffAt, kMiniStreamCutoff);
    put32(h + kFirstMiniFatAt, miniFatStart);
    put32(h + kMiniFatCountAt, miniFatSectors);
    put32(h + kFirstDifatAt, difatSectors ? difatStart : kEndOfChain);
    put32(h + kDifatCountAt, difatSectors);
    auto sectorAt = [&](std::uint32_t s) { return out.data() + (std::size_t(s) + 1) * kSectorSize; };
    // The FAT sectors' numbers: 109 in the header, the rest in DIFAT sectors.
    for (std::uint32_t k = 0; k < kHeaderDifatEntries; ++k)
        put32(h + kDifatAt + 4 * k, k < fatSectors ? fatStart + k : kFreeSector);
    for (std::uint32_t k = kHeaderDifatEntries; k < fatSectors; ++k) {
        const std::uint32_t i = k - std::uint32_t(kHeaderDifatEntries);
        put32(sectorAt(difatStart + i / (perSector - 1)) + 4 * (i % (perSector - 1)), fatStart + k);
    }
    for (std::uint32_t d = 0; d < difatSectors; ++d) {
        std::uint8_t* s = sectorAt(difatStart + d);
        const std::uint32_t used = fatSectors - std::uint32_t(kHeaderDifatEntries) - d * (perSector - 1);
        for (std::uint32_t k = std::min(used, perSector - 1); k < perSector - 1; ++k)
            put32(s + 4 * k, kFreeSector);
        put32(s + 4 * (perSector - 1), d + 1 < difatSectors ? difatStart + d + 1 : kEndOfChain);
    }
    for (std::size_t k = 0; k < fat.size(); ++k)
        put32(sectorAt(fatStart) + 4 * k, fat[k]);

    // Directory: the entries, then empty ones to the end of the sector.
    std::uint8_t* dir = sectorAt(dirStart);
    for (std::size_t i = 0; i < std::size_t(dirSectors) * kSectorSize / kEntrySize; ++i) {
        std::uint8_t* e = dir + i * kEntrySize;
        if (i >= entries.size()) {
            put32(e + kLeftAt, kNoStream);
            put32(e + kRightAt, kNoStream);
            put32(e + kChildAt, kNoStream);
            continue;
        }
        const OutEntry& o = entries[i];
        const std::u16string& name = i == 0 ? std::u16string(u"Root Entry") : o.node->name;
        for (std::size_t c = 0; c < name.size() && c < kMaxNameLength; ++c)
            put16(e + 2 * c, name[c]);
        put16(e + kNameLengthAt, std::uint16_t((std::min(name.size(), kMaxNameLength) + 1) * 2));
        e[kTypeAt] = i == 0 ? kTypeRoot : (o.node->storage ? kTypeStorage : kTypeStream);
        e[kColourAt] = i == 0 ? kBlack : o.colour;
        put32(e + kLeftAt, o.left);
        put32(e + kRightAt, o.right);
        put32(e + kChildAt, o.child);
        std::memcpy(e + kClsidAt, &o.node->clsid, sizeof(CLSID));
        put32(e + kStateAt, o.node->stateBits);
        if (o.node->storage) {
            if (i != 0)
                putTime(e + kCreatedAt, o.node->created);
            putTime(e + kModifiedAt, o.node->modified);
        }
        put32(e + kStartAt, o.node->storage && i != 0 ? 0 : o.start);
        put32(e + kSizeAt, std::uint32_t(o.size));
    }
    for (std::size_t k = 0; k < miniFat.size(); ++k)
        put32(sectorAt(miniFatStart) + 4 * k, miniFat[k]);
    for (std::size_t k = miniFat.size(); k < std::size_t(miniFatSectors) * perSector; ++k)
        put32(sectorAt(miniFatStart) + 4 * k, kFreeSector);
    if (!miniStream.empty())
        std::memcpy(sectorAt(entries[0].start), miniStream.data(), miniStream.size());
    for (const OutEntry* e : large)
        std::memcpy(sectorAt(e->start), e->node->data.data(), e->node->data.size());
    return out;
}

} // namespace plat::cfb
