// core/util/tests/fuzz/archive_input.h — one input of the readers of
// compressed bytes that arrive from outside: a peer's or a stored product
// archive, a ZIP archive a person hands the suite, a compressed record
// variant and a bare implode stream. The same bytes go through all four.
//
// What must hold whatever the bytes: no reader steps outside them or takes
// memory in proportion to a length they state, every file an expansion makes
// (and every name it reports) lies inside the folder it was given, and
// nothing is made beside that folder. A breach aborts, so libFuzzer and the
// seed replay of core_util_tests report it the same way.
#pragma once

#include "core/util/archive.h"
#include "core/util/filelist.h"
#include "core/util/tests/implodeio.h"
#include "core/util/zipvariant.h"
#include "platform/bytearray.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <system_error>

namespace archivefuzz {

namespace fs = std::filesystem;

// Inputs larger than this say nothing the smaller ones do not, and only slow
// the search down.
inline constexpr std::size_t kLargestInput = 1u << 20;

// An expansion makes no more bytes than its streams can stand for: deflate,
// the most compact of the three methods, gives at most 1032 bytes a byte.
// More means bytes made from a length the input states.
inline constexpr std::size_t kMostOutPerInByte = 1040;

inline bool isInside(const fs::path& folder, const fs::path& path)
{
    const fs::path relative = fs::weakly_canonical(path).lexically_relative(fs::weakly_canonical(folder));
    return !relative.empty() && *relative.begin() != ".." && !relative.is_absolute();
}

// Aborts unless every reported name and every file below `around` lies in
// `folder`, and the files made there are of a size the input can give.
inline void checkConfined(const fs::path& around, const fs::path& folder, utlVyxList& names, std::size_t inputSize)
{
    for (DWORD i = 0; i < names.dwNumInList; ++i)
        if (!isInside(folder, vyxutil_fileFileNameListEntry(&names, i)))
            std::abort();
    vyxutil_fileFileNameListFree(&names);
    std::error_code ec;
    std::uintmax_t made = 0;
    for (const auto& entry : fs::recursive_directory_iterator(around, ec)) {
        if (entry.path() == folder || isInside(folder, entry.path())) {
            if (entry.is_regular_file(ec))
                made += entry.file_size(ec);
            continue;
        }
        if (entry.path().filename() != "input.zip")
            std::abort();
    }
    if (made > inputSize * kMostOutPerInByte + 4096)
        std::abort();
}

// The length a compressed value's header states (bytes 28 to 31), or
// nothing where the bytes are too few to hold one.
inline std::optional<std::uint32_t> statedLength(std::span<const BYTE> stream)
{
    if (stream.size() < 36)
        return std::nullopt;
    std::uint32_t stated;
    std::memcpy(&stated, stream.data() + 28, sizeof stated);
    return stated;
}

// Expanded for a kind that holds fewer bytes than it states, it is refused;
// for one that holds them, and under a thread's budget, it makes no more than
// it states, and the budget pays what it states.
inline void checkBoundedExpansion(const plat::Variant& source)
{
    const std::optional<std::uint32_t> stated = statedLength(plat::bytesOf(&source));
    if (!stated)
        return;
    plat::Variant expanded;
    if (*stated > 0 && vyxutil_zipExpandVariantSafearrayAtMost(&expanded, &source, *stated - 1) == S_OK)
        std::abort();
    const std::size_t budget = std::size_t{*stated} + 7;
    ZipExpansionBudget within(budget);
    if (vyxutil_zipExpandVariantSafearrayAtMost(&expanded, &source, *stated) != S_OK)
        return;
    if (plat::bytesOf(&expanded).size() > *stated || within.left() != budget - *stated)
        std::abort();
    // The budget has room for no second such value.
    if (*stated > 7 && vyxutil_zipExpandVariantSafearrayAtMost(&expanded, &source, *stated) == S_OK)
        std::abort();
}

// Runs the readers on one input inside `work`, an empty folder the caller
// owns; the folder is left empty again.
inline void readAll(const std::uint8_t* data, std::size_t size, const fs::path& work)
{
    if (size > kLargestInput)
        return;
    std::error_code ec;

    // The product archive, as a peer's compressed file set is expanded.
    {
        const fs::path out = work / "set";
        fs::create_directories(out, ec);
        utlVyxList names{};
        (void)archive::expandInMemory(data, size, out.c_str(), &names);
        checkConfined(work, out, names, size);
        fs::remove_all(out, ec);
    }

    // A ZIP archive, from its file.
    {
        const fs::path zip = work / "input.zip", out = work / "zip";
        std::ofstream(zip, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        fs::create_directories(out, ec);
        utlVyxList names{};
        (void)vyxutil_zipNativeExpand(zip.c_str(), out.c_str(), &names);
        checkConfined(work, out, names, size);
        fs::remove_all(out, ec);
        fs::remove(zip, ec);
    }

    // A compressed record variant, and the bytes as a bare implode stream.
    plat::Variant source = plat::byteArrayVariant({data, size}), expanded;
    (void)vyxutil_zipExpandVariantSafearray(&expanded, &source);
    checkBoundedExpansion(source);
    implodeio::Bytes out;
    (void)implodeio::expand(implodeio::Bytes(data, data + size), out, SIZE_MAX, size * kMostOutPerInByte + 4096);
}

} // namespace archivefuzz
