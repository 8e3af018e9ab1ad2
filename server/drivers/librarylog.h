// server/drivers/librarylog.h — the timing lines that a server routine
// writes into its driver's library log: message 0x2C00 with the routine's
// name when it starts, 0x2C01 with the name, its result and the elapsed
// milliseconds when it ends. Nothing is written unless the driver says that
// library logging is on.
#pragma once

#include "core/objects/files/tracelogfile.h"
#include "interfaces/vyxdms.h"

#include <chrono>
#include <string>

namespace qan {

inline constexpr UINT kLibraryLogStart = 0x2C00;   // name
inline constexpr UINT kLibraryLogEnd = 0x2C01;     // name, result, milliseconds

class LibraryLogTiming {
public:
    LibraryLogTiming(IVyxDmsLibrary* driver, const char* name) noexcept
        : name_(name), start_(std::chrono::steady_clock::now())
    {
        VARIANT_BOOL enabled = VARIANT_FALSE;
        if (!driver || driver->get_LoggingEnabled(&enabled) < 0 || enabled != VARIANT_TRUE)
            return;
        BSTR file = nullptr;
        if (driver->get_LogFileName(&file) >= 0 && file) {
            try {
                logFile_ = plat::bstrToUtf8(file);
            } catch (...) {
                logFile_.clear();
            }
            if (logFile_.size() > 260)
                logFile_.resize(260);
        }
        plat::SysFreeString(file);
        if (!logFile_.empty())
            vyxdmobj_TraceLogRscFormatMsg(1, 1, logFile_.c_str(), 0, plat::ModuleHandle{}, kLibraryLogStart, name_);
    }
    LibraryLogTiming(const LibraryLogTiming&) = delete;
    LibraryLogTiming& operator=(const LibraryLogTiming&) = delete;

    void end(HRESULT result) noexcept
    {
        if (logFile_.empty())
            return;
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
        vyxdmobj_TraceLogRscFormatMsg(1, 1, logFile_.c_str(), 0, plat::ModuleHandle{}, kLibraryLogEnd, name_,
                                      static_cast<int>(result), static_cast<int>(elapsed.count()));
        logFile_.clear();
    }

private:
    const char* name_;
    std::chrono::steady_clock::time_point start_;
    std::string logFile_;
};

}  // namespace qan
