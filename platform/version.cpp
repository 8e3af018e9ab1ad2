// platform/version.cpp — the version record read from a module file's ELF
// section table. Every offset and size read from the file is checked against
// the file before it is used.

#include "platform/version.h"
#include "platform/asciitext.h"
#include "platform/peversion.h"

#include "platform/file.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <cstdio>
#include <cstring>
#include <elf.h>
#include <vector>

namespace plat {
namespace {

constexpr const char kSectionName[] = "qan_version";

bool readAt(File& f, std::uint64_t fileSize, std::uint64_t offset, void* out, std::size_t size)
{
    if (offset > fileSize || size > fileSize - offset)
        return false;
    if (f.seek(offset) != ERROR_SUCCESS)
        return false;
    auto* p = static_cast<unsigned char*>(out);
    while (size > 0) {
        std::size_t got = 0;
        if (f.read(p, size, &got) != ERROR_SUCCESS || got == 0)
            return false;
        p += got;
        size -= got;
    }
    return true;
}

// Finds the version section of an ELF64 little-endian file.
bool findRecord(File& f, ModuleVersionRecord* record)
{
    std::uint64_t fileSize = 0;
    if (f.size(&fileSize) != ERROR_SUCCESS)
        return false;
    Elf64_Ehdr eh{};
    if (!readAt(f, fileSize, 0, &eh, sizeof eh))
        return false;
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shoff == 0)
        return false;

    std::uint64_t count = eh.e_shnum;
    std::uint64_t namesIndex = eh.e_shstrndx;
    if (count == 0 || namesIndex == SHN_XINDEX) {   // large tables keep these in section 0
        Elf64_Shdr first{};
        if (!readAt(f, fileSize, eh.e_shoff, &first, sizeof first))
            return false;
        if (count == 0)
            count = first.sh_size;
        if (namesIndex == SHN_XINDEX)
            namesIndex = first.sh_link;
    }
    if (count == 0 || count > (fileSize - std::min(fileSize, eh.e_shoff)) / sizeof(Elf64_Shdr) ||
        namesIndex >= count)
        return false;

    std::vector<Elf64_Shdr> sections(count);
    if (!readAt(f, fileSize, eh.e_shoff, sections.data(), count * sizeof(Elf64_Shdr)))
        return false;
    const Elf64_Shdr& names = sections[namesIndex];
    if (names.sh_type != SHT_STRTAB || names.sh_size > fileSize)
        return false;
    std::vector<char> nameTable(names.sh_size + 1, '\0');
    if (!readAt(f, fileSize, names.sh_offset, nameTable.data(), names.sh_size))
        return false;

    for (const Elf64_Shdr& s : sections) {
        if (s.sh_name >= names.sh_size || std::strcmp(&nameTable[s.sh_name], kSectionName) != 0)
            continue;
        if (s.sh_type != SHT_PROGBITS || s.sh_size < sizeof(ModuleVersionRecord))
            return false;
        if (!readAt(f, fileSize, s.sh_offset, record, sizeof *record))
            return false;
        return std::memcmp(record->magic, "QANVER1", 8) == 0 && record->fixed.signature == kFixedFileInfoSignature;
    }
    return false;
}


bool answerText(const char* text, std::size_t capacity, const void** data, UINT* length)
{
    const std::size_t n = strnlen(text, capacity);
    if (n == capacity)   // an unterminated text is no text
        return false;
    if (data)
        *data = text;
    if (length)
        *length = static_cast<UINT>(n + 1);
    return true;
}

// A module made for Windows is read whole; one larger than this is taken for
// no module.
constexpr std::uint64_t kWindowsModuleLargest = 64u << 20;

std::optional<PeVersionInfo> windowsResourceOf(File& f)
{
    std::uint64_t size = 0;
    unsigned char start[2] = {};
    if (f.size(&size) != ERROR_SUCCESS || size > kWindowsModuleLargest || !readAt(f, size, 0, start, 2) ||
        start[0] != 'M' || start[1] != 'Z')
        return std::nullopt;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    if (!readAt(f, size, 0, bytes.data(), bytes.size()))
        return std::nullopt;
    return readPeVersionResource(bytes.data(), bytes.size());
}

} // namespace

struct VersionResource::Windows {
    PeVersionInfo info;
};

VersionResource::VersionResource() = default;
VersionResource::~VersionResource() = default;
VersionResource::VersionResource(VersionResource&&) noexcept = default;
VersionResource& VersionResource::operator=(VersionResource&&) noexcept = default;

DWORD VersionResource::load(std::string_view file) noexcept
{
    loaded_ = false;
    windows_.reset();
    File f;
    const DWORD e = f.open(file, File::kRead, File::kShareRead | File::kShareWrite, File::Disposition::kOpenExisting);
    if (e != ERROR_SUCCESS)
        return e;
    try {
        if (!findRecord(f, &record_)) {
            std::optional<PeVersionInfo> windows = windowsResourceOf(f);
            if (!windows)
                return ERROR_RESOURCE_TYPE_NOT_FOUND;
            windows_ = std::make_unique<Windows>();
            windows_->info = std::move(*windows);
            loaded_ = true;
            return ERROR_SUCCESS;
        }
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    translation_ = (DWORD{record_.codePage} << 16) | record_.language;
    loaded_ = true;
    return ERROR_SUCCESS;
}

bool VersionResource::queryWindows(std::string_view path, const void** data, UINT* length) const noexcept
{
    const PeVersionInfo& info = windows_->info;
    auto answer = [&](const void* p, std::size_t n) {
        if (data)
            *data = p;
        if (length)
            *length = static_cast<UINT>(n);
        return true;
    };
    if (path == "\\" || path == "/")
        return info.fixed && answer(&*info.fixed, sizeof *info.fixed);
    if (equalsIgnoringCase(path, "\\VarFileInfo\\Translation"))
        return !info.translation.empty() && answer(info.translation.data(), info.translation.size());
    constexpr std::string_view kStrings = "\\StringFileInfo\\";
    if (path.size() < kStrings.size() + 9 || !equalsIgnoringCase(path.substr(0, kStrings.size()), kStrings) ||
        path[kStrings.size() + 8] != '\\')
        return false;
    try {
        std::string block(path.substr(kStrings.size(), 8)), name(path.substr(kStrings.size() + 9));
        for (std::string* s : {&block, &name})
            for (char& c : *s)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto table = info.strings.find(block);
        if (table == info.strings.end())
            return false;
        const auto value = table->second.find(name);
        if (value == table->second.end())
            return false;
        return answer(value->second.c_str(), value->second.size() + 1);
    } catch (...) {
        return false;
    }
}

bool VersionResource::query(std::string_view path, const void** data, UINT* length) const noexcept
{
    if (!loaded_)
        return false;
    if (windows_)
        return queryWindows(path, data, length);
    if (path == "\\" || path == "/") {
        if (data)
            *data = &record_.fixed;
        if (length)
            *length = sizeof record_.fixed;
        return true;
    }
    if (equalsIgnoringCase(path, "\\VarFileInfo\\Translation")) {
        if (data)
            *data = &translation_;
        if (length)
            *length = sizeof translation_;
        return true;
    }
    constexpr std::string_view kStrings = "\\StringFileInfo\\";
    if (path.size() < kStrings.size() + 9 || !equalsIgnoringCase(path.substr(0, kStrings.size()), kStrings) ||
        path[kStrings.size() + 8] != '\\')
        return false;
    char block[9];
    std::snprintf(block, sizeof block, "%04x%04x", record_.language, record_.codePage);
    if (!equalsIgnoringCase(path.substr(kStrings.size(), 8), block))
        return false;
    const std::string_view name = path.substr(kStrings.size() + 9);
    if (equalsIgnoringCase(name, "FileVersion"))
        return answerText(record_.fileVersion, sizeof record_.fileVersion, data, length);
    if (equalsIgnoringCase(name, "ProductVersion"))
        return answerText(record_.productVersion, sizeof record_.productVersion, data, length);
    if (equalsIgnoringCase(name, "FileDescription"))
        return answerText(record_.fileDescription, sizeof record_.fileDescription, data, length);
    return false;
}

} // namespace plat
