// services/common/recordsdecl.h — what a records declaration (document
// command 65) sends for a document: the classify type and the 532-byte
// records-management block, taken from the class configuration's records
// settings or given by the caller. Shared by the services that declare
// documents as records.
#pragma once

#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"

#include <cstddef>
#include <cstring>

namespace recordsdecl {

inline constexpr LONG kDocCmdDeclare = 65;
inline constexpr std::size_t kBlockSize = 532;
inline constexpr LONG kClassifySelect = 1;
// Bit 17 of the class's action options: the class carries records-management settings.
inline constexpr DWORD kClassRecordsSettings = 1u << 17;
// The command's argument area: the classify type, then the block.
inline constexpr std::size_t kArgClassifyType = 3828;
inline constexpr std::size_t kArgBlock = kArgClassifyType + 8;
static_assert(kArgBlock + kBlockSize <= offsetof(DmCmd, errorDesc));

// What the declaration sends, or why nothing suitable was found.
enum class RecordsChoice { kStateBlock, kClassType, kClassEntry, kNoSettings, kNoneSelected };
struct RecordsDeclaration {
    RecordsChoice choice;
    LONG classifyType;
    const BYTE* block;   // kBlockSize bytes, or null
};
static_assert(sizeof(ClassMapEntry) == kBlockSize);

// The class's settings: its classify type and, for a selection, the first
// selected of its record classes (the table ends before the first entry
// with a negative index).
inline RecordsDeclaration classDeclaration(const ClassCfg* cls)
{
    if (!(cls->dwLifeCycle & kClassRecordsSettings))
        return {RecordsChoice::kNoSettings, 0, nullptr};
    const LONG type = cls->lMapMode;
    if (type != kClassifySelect)
        return {RecordsChoice::kClassType, type, nullptr};
    for (int i = 0; i < kClassMapCount; ++i) {
        const ClassMapEntry& entry = cls->map.aMap[i];
        if (entry.lValue1 < 0)
            break;
        if (entry.lValue2)
            return {RecordsChoice::kClassEntry, type, reinterpret_cast<const BYTE*>(&entry)};
    }
    return {RecordsChoice::kNoneSelected, type, nullptr};
}

// A block given in full (by a state or an action): a selection with it.
inline RecordsDeclaration givenDeclaration(const BYTE* block)
{
    return {RecordsChoice::kStateBlock, kClassifySelect, block};
}

// Writes the declaration into a document command record of command 65.
inline void fillCommand(BYTE* cmd, const RecordsDeclaration& d)
{
    const DWORD type = static_cast<DWORD>(d.classifyType);
    std::memcpy(cmd + kArgClassifyType, &type, sizeof type);
    if (d.block)
        std::memcpy(cmd + kArgBlock, d.block, kBlockSize);
}

} // namespace recordsdecl
