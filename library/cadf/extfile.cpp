// library/cadf/extfile.cpp — the duplicate check of external file entries.

#include "library/cadf/extfile.h"

#include "library/cadf/cadfinternal.h"

#include "core/util/memory.h"
#include "platform/asciitext.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Deeper trees than this are not made by the listings; a list that names
// itself as a child ends here rather than overflowing the stack.
constexpr int kMaxDepth = 256;

// Finds out whether a file already occurs in a tree of entries by comparing name parts, and links
// a repeat to its first occurrence. An entry is tested before its children, and the search stops
// at the first match. A separate walk over the tree releases the links again.
std::string_view namePart(const char* path)
{
    return cadf::namePart(std::string_view(path, strnlen(path, sizeof ExternalFileEntry::fullPath)));
}

std::size_t childrenOf(const ExternalFileEntry* entry, ExternalFileEntry** children)
{
    std::size_t count = 0;
    *children = cadf::childrenOf(entry, &count);
    return count;
}

void releaseLinks(ExternalFileEntry* entry, int depth)
{
    if (!entry || depth > kMaxDepth)
        return;
    entry->firstEntry.release();
    ExternalFileEntry* children = nullptr;
    const std::size_t count = childrenOf(entry, &children);
    for (std::size_t i = 0; i < count; ++i)
        releaseLinks(&children[i], depth + 1);
}

bool markRepeat(ExternalFileEntry* entry, std::string_view name, ExternalFileEntry* tree, int depth)
{
    if (!tree || depth > kMaxDepth)
        return false;
    if (tree->fileName[0] == '\0') {
        std::string_view own = namePart(tree->fullPath);
        // At most 260 characters are copied, so the terminator always fits.
        const std::size_t n = std::min(own.size(), sizeof tree->fileName - 1);
        std::memcpy(tree->fileName, own.data(), n);
        tree->fileName[n] = '\0';
    }
    if (plat::equalsIgnoringCase(name, std::string_view(tree->fileName, strnlen(tree->fileName, sizeof tree->fileName)))) {
        // A match that is itself a repeat hands on its own link, so links lead to the first
        // occurrence instead of forming a chain.
        entry->firstEntry = tree->firstEntry ? tree->firstEntry : plat::Slot<ExternalFileEntry>::adopt(tree);
        entry->repeat = 1;
        entry->firstOccurrence = 0;
        return true;
    }
    ExternalFileEntry* children = nullptr;
    const std::size_t count = childrenOf(tree, &children);
    for (std::size_t i = 0; i < count; ++i)
        if (markRepeat(entry, name, &children[i], depth + 1))
            return true;
    return false;
}

} // namespace

void vyxcadf_extFileCheckDuplicate(ExternalFileEntry* newEntry, const char* fullPath, ExternalFileEntry* tree)
{
    if (!newEntry || !fullPath)
        return;
    // The entry counts as a first occurrence until markRepeat finds a match and sets this back to
    // 0. An entry already reachable in tree would be compared with itself.
    newEntry->firstOccurrence = 1;
    newEntry->reserved2 = 0;
    markRepeat(newEntry, namePart(fullPath), tree, 0);
}

void vyxcadf_extFileReleaseLinks(ExternalFileEntry* tree)
{
    releaseLinks(tree, 0);
}
