// server/commands/areas/cflbs/cflbsinternal.h — what the modules of QanCfLbS
// share: the trace, raw fields by offset, command codes, and the handlers of
// folders and value lists that the object command entry routes to.
#pragma once

#include "server/commands/areas/cflbs/vyxcflbs.h"
#include "server/commands/utilities/cfuts/vyxcfuts.h"

#include "platform/tracelog.h"

#include <cstring>
#include <memory>

namespace cflbs {

QanTraceLog& traceLog();

inline LONG longAt(const void* record, std::size_t offset)
{
    LONG value;
    std::memcpy(&value, static_cast<const BYTE*>(record) + offset, sizeof value);
    return value;
}
inline void setLongAt(void* record, std::size_t offset, LONG value)
{
    std::memcpy(static_cast<BYTE*>(record) + offset, &value, sizeof value);
}
inline char* textAt(void* record, std::size_t offset) { return static_cast<char*>(record) + offset; }
inline const char* textAt(const void* record, std::size_t offset) { return static_cast<const char*>(record) + offset; }

inline LONG codeOf(const CfgCmd* command) { return longAt(command, kCfgCmdOperation); }
inline void setCode(CfgCmd* command, LONG code) { setLongAt(command, kCfgCmdOperation, code); }

inline constexpr std::size_t kSubCommand = 1040;   // codes 11 and 12
// The code a command stands for: code 12 stands for its sub-command.
inline LONG folderCodeOf(const CfgCmd* command)
{
    const LONG code = codeOf(command);
    return code == vyxDmCfgCmdFolder ? longAt(command, kSubCommand) : code;
}

// The library type of the driver (none when it cannot say).
LONG libraryTypeOf(IVyxDmsLibrary* driver);

// A record made for one call, freed with its owned parts.
struct ObjectFree {
    void operator()(DmObj* obj) const noexcept { vyxdmobj_ObjectAllocFree(&obj); }
};
using ObjectPtr = std::unique_ptr<DmObj, ObjectFree>;
// A new record of a kind for the driver's library type; null on failure.
inline ObjectPtr makeObject(LONG kind, IVyxDmsLibrary* driver)
{
    DmObj* obj = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&obj, libraryTypeOf(driver), kind, nullptr)))
        return nullptr;
    return ObjectPtr(obj);
}

// Folders and folder links (kinds 7 and 57).
HRESULT VyxCfgServerFolderCmd(CfgCmd* command, DmObj* folder, IVyxDmsLibrary* driver);
HRESULT VyxCfgServerFolderLinkCmd(CfgCmd* command, DmObj* link, IVyxDmsLibrary* driver);
// Value lists (kind 16), command 21.
HRESULT VyxCfgCvlListExpandCmd(DmObj* list, IVyxDmsLibrary* driver);

}  // namespace cflbs
