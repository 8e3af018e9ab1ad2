// integration/groupware/arvka/rules.h — the archive rules of a library's
// groupware configuration, read from the configuration record's bytes.
#pragma once

#include "platform/types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace arvka {

inline constexpr std::size_t kRuleCount = 10;

// One archive rule of the library's groupware configuration.
struct ArchiveRule {
    std::string matchName;     // kind 0: form names, "|" between them; kind 1: an item name
    std::string matchValue;    // kind 1: the item's text
    std::string jobServer;
    std::string jobDatabase;
    DWORD matchKind = 0;
    DWORD archiveOptions = 0;
    int32_t requestType = 0;
    int32_t rasterOption = 0, rasterFormat = 0, rasterFlags = 0;
    DWORD retrieveOptions = 0;
    std::string targetFolder, targetField;
    DWORD deleteOptions = 0;
};
using Rules = std::array<ArchiveRule, kRuleCount>;

// The rules of a configuration record of application type 10 given as its
// bytes; false (and nothing read) when the record is too short to hold them.
bool readArchiveRules(const void* record, std::size_t size, Rules* rules);

}  // namespace arvka
