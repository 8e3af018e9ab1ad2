// server/commands/areas/cftws/cftwsinternal.h — what the modules of QanCfTwS
// share: records made for one call, raw fields by offset, traces.
#pragma once

#include "server/commands/areas/cftws/vyxcftws.h"

#include "core/objects/dmobj.h"
#include "core/objects/records/records.h"
#include "core/objects/session/session.h"
#include "platform/tracelog.h"
#include "server/commands/utilities/cfuts/vyxcfuts.h"
#include "interfaces/vyxdms.h"

#include <cstring>
#include <memory>
#include <string>

namespace cftws {

QanTraceLog& trace() noexcept;
inline void error(int line, const char* text) { plat::traceError(trace(), "QanCfTwS", line, text); }
#define CFTWS_ERROR(text) ::cftws::error(__LINE__, (text))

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
// Copies a text into a field of size bytes, cut and ended.
void setText(void* record, std::size_t offset, std::size_t size, const char* value);

inline LONG codeOf(const CfgCmd* command) { return longAt(command, kCfgCmdOperation); }
inline void setCode(CfgCmd* command, LONG code) { setLongAt(command, kCfgCmdOperation, code); }

struct ObjectDeleter {
    void operator()(DmObj* obj) const noexcept { vyxdmobj_ObjectAllocFree(&obj); }
};
using ObjectPtr = std::unique_ptr<DmObj, ObjectDeleter>;
template <class Record>
Record* as(const ObjectPtr& p)
{
    return reinterpret_cast<Record*>(p.get());
}

LONG libraryType(IVyxDmsLibrary* driver);
// A new record of the kind for the driver's library type, with a name; null on failure.
ObjectPtr makeObject(LONG kind, IVyxDmsLibrary* driver, const char* name = "");
// A configuration command of the code for the driver.
ObjectPtr makeCommand(LONG code, IVyxDmsLibrary* driver);
// The session's user and group ("" when the session cannot be read).
void sessionUser(IVyxDmsLibrary* driver, std::string& user, std::string& group);
// The session's library name ("" when the session cannot be read).
std::string sessionLibrary(IVyxDmsLibrary* driver);

// The document lifecycle command (kind 56).
HRESULT lifeCycleCmd(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver);

}  // namespace cftws
