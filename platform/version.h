// platform/version.h — the version record every module of the suite carries,
// and reading it back from a module file.
//
// Each deliverable holds one ModuleVersionRecord in its "qan_version" ELF
// section (the build adds it through QAN_MODULE_VERSION; see
// cmake/QanDeliverable.cmake). VersionResource reads that section from a file
// on disk, without loading it, and answers queries with the paths of the
// original system's version resources:
//
//   "\"                                     the 52-byte FixedFileInfo
//   "\VarFileInfo\Translation"              language and code page, two words
//   "\StringFileInfo\<lang><cp>\<name>"     FileVersion, ProductVersion,
//                                           FileDescription (lang and cp as
//                                           four hexadecimal digits each)
//
// Files without the section (other programs, libraries of the system) have no
// version resource here.
#pragma once

#include "platform/export.h"
#include "platform/types.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// The fixed version block, laid out as the original's 52-byte block.
struct FixedFileInfo {
    DWORD signature;          // kFixedFileInfoSignature
    DWORD structVersion;      // 0x00010000
    DWORD fileVersionMS;      // major << 16 | minor
    DWORD fileVersionLS;      // build << 16 | revision
    DWORD productVersionMS;
    DWORD productVersionLS;
    DWORD fileFlagsMask;
    DWORD fileFlags;
    DWORD fileOS;
    DWORD fileType;
    DWORD fileSubtype;
    DWORD fileDateMS;
    DWORD fileDateLS;
};
static_assert(sizeof(FixedFileInfo) == 52);

inline constexpr DWORD kFixedFileInfoSignature = 0xFEEF04BD;
inline constexpr WORD kVersionLanguage = 0x0409;    // English (United States)
inline constexpr WORD kVersionCodePage = 1200;      // the strings' code page

inline constexpr std::size_t kVersionTextSize = 64;

struct ModuleVersionRecord {
    char magic[8];   // "QANVER1"
    FixedFileInfo fixed;
    WORD language;
    WORD codePage;
    char fileVersion[kVersionTextSize];
    char productVersion[kVersionTextSize];
    char fileDescription[kVersionTextSize];
};

constexpr ModuleVersionRecord makeModuleVersionRecord(WORD major, WORD minor, WORD build, WORD revision,
                                                      const char* text, const char* description)
{
    ModuleVersionRecord r{};
    const char magic[] = "QANVER1";
    for (std::size_t i = 0; i < sizeof magic; ++i)
        r.magic[i] = magic[i];
    r.fixed.signature = kFixedFileInfoSignature;
    r.fixed.structVersion = 0x00010000;
    r.fixed.fileVersionMS = r.fixed.productVersionMS = (DWORD{major} << 16) | minor;
    r.fixed.fileVersionLS = r.fixed.productVersionLS = (DWORD{build} << 16) | revision;
    r.fixed.fileFlagsMask = 0x3F;
    r.fixed.fileOS = 0x00040004;   // the original's 32-bit Windows NT value
    r.fixed.fileType = 2;          // a library
    r.language = kVersionLanguage;
    r.codePage = kVersionCodePage;
    for (std::size_t i = 0; text[i] && i + 1 < kVersionTextSize; ++i)
        r.fileVersion[i] = r.productVersion[i] = text[i];
    for (std::size_t i = 0; description[i] && i + 1 < kVersionTextSize; ++i)
        r.fileDescription[i] = description[i];
    return r;
}

// Placed once in each module; text is the version as "8.3.61.0".
#define QAN_MODULE_VERSION(major, minor, build, revision, text, description)                                \
    __attribute__((used, section("qan_version"))) static constexpr ::plat::ModuleVersionRecord               \
        qanModuleVersionRecord = ::plat::makeModuleVersionRecord(major, minor, build, revision, text, description)

class QAN_EXPORT VersionResource {
public:
    // Reads the record of a module file. 0; ERROR_FILE_NOT_FOUND for a file
    // that is not there; ERROR_RESOURCE_TYPE_NOT_FOUND for a file without one.
    DWORD load(std::string_view file) noexcept;

    // Looks up a value by its path (above); false when there is none. The
    // data stays valid as long as this object.
    bool query(std::string_view path, const void** data, UINT* length) const noexcept;

    bool loaded() const noexcept { return loaded_; }

private:
    bool loaded_ = false;
    ModuleVersionRecord record_{};
    DWORD translation_ = 0;
};

} // namespace plat
