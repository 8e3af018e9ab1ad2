// services/engines/print/cadplot.h — what the print engine hands the CAD
// program's windows: the load command for the main window, the plot job
// record and the busy and cancel questions for the plot engine window.
//
// Each goes as one record of a fixed size to the window's endpoint
// (platform/statuswindow.h: "<pid>.<class name>" of the window the window
// list shows), which answers as the window procedure would.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cadplot {

inline constexpr const char* kPlotWindowClass = "VyxAutoCADPlotEngineWindow";

inline constexpr std::uint32_t kMsgCopyData = 0x004A;   // WM_COPYDATA
inline constexpr std::uint32_t kLoadCommandData = 1;    // its dwData: a command line for the program
inline constexpr std::uint32_t kPlotJobData = 1224;     // its dwData: the plot job record
inline constexpr std::uint32_t kMsgPlotBusy = 1225;     // answers 1 while the plot runs
inline constexpr std::uint32_t kMsgPlotCancel = 1226;   // cancels the plot

// The plot job record.
inline constexpr std::size_t kPlotJobSize = 29520;
inline constexpr std::size_t kJobDocument = 0;          // char[261]
inline constexpr std::size_t kJobPlotFile = 261;        // char[261]
inline constexpr std::size_t kJobConfig = 528;          // the print configuration (26408 bytes)
inline constexpr std::size_t kJobRequest = 26936;       // the print request (2576 bytes)
inline constexpr std::size_t kJobStatusWindow = 29512;  // 32-bit: the session's status window
inline constexpr std::size_t kPathSize = 261;

// One message to a window of another program.
struct WindowRecord {
    std::uint32_t message;
    std::uint32_t data;   // WM_COPYDATA's dwData
    std::uint32_t size;   // WM_COPYDATA's cbData
    unsigned char bytes[kPlotJobSize];
};

} // namespace cadplot
