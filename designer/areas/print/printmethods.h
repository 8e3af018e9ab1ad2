// designer/areas/print/printmethods.h — the settings of the print methods
// as the print configuration editor builds them: the plot defaults, the
// printer setup of the printer method (papers, paper sources and the
// options the printer supports), and the members of a group of queues.
#pragma once

#include "core/objects/records/cfgrecords2.h"
#include "designer/areas/common/grouplist.h"
#include "platform/spooler/spooler.h"

#include <string>
#include <vector>

struct ClientLib;

namespace cfgpr {

enum PrintMethod : LONG { kMethodPlot = 0, kMethodOld = 1, kMethodPrinter = 2, kMethodSubmit = 3, kMethodGroup = 4 };
inline constexpr DWORD kMethodMask = 0xF;
inline constexpr unsigned kStateShift = 4;

LONG printMethodOf(const PrintCfg& cfg);
LONG queueStateOf(const PrintCfg& cfg);
void setPrintMethod(PrintCfg& cfg, LONG method);
void setQueueState(PrintCfg& cfg, LONG state);

// ---- Plot (method 0) --------------------------------------------------------------------

inline constexpr DWORD kPlotDefaultFlags = 0x00A756C9;
inline constexpr DWORD kPlotFlagBits = 0x01FFFFFF;   // bits 0-24; the rest is not written
void applyPlotDefaults(PrintCfg& cfg);

// ---- Printer (method 2) -----------------------------------------------------------------

// The printer options block of the printer method.
struct PrinterOptions {
    LONG& copies;
    LONG& deviceFields;
    DWORD& allowed;
    DWORD& defaults;
    LONG& binCount;
    LONG& defaultBin;
    char (&binNames)[kPrintType2NameCount][33];
};
PrinterOptions printerOptions(PrintCfg& cfg);

// The device fields a printer reports (the driver's field mask).
inline constexpr LONG kDmOrientation = 0x1, kDmPaperSize = 0x2, kDmCopies = 0x100, kDmDefaultSource = 0x200,
                      kDmColour = 0x800, kDmDuplex = 0x1000, kDmCollate = 0x8000;
// Allowed-option bits.
inline constexpr DWORD kAllowOrientation = 0x7, kAllowDuplex = 0x7u << 3, kAllowColour = 0x3u << 6,
                       kAllowCopies = 1u << 8, kAllowCollate = 1u << 9, kAllowFixed = 1u << 10,
                       kAllowPaper = 1u << 11, kAllowSource = 1u << 12;
inline constexpr DWORD kDefaultCollate = 1u << 8;
inline constexpr int kMaxPapers = kPrinterEntryCount;    // 200
inline constexpr int kMaxBins = kPrintType2NameCount;    // 10
inline constexpr std::size_t kPaperNameWidth = 64;      // 63 characters and the terminator
inline constexpr std::size_t kPrinterNameLimit = 256;

enum class SetupResult { kStored, kDeviceTooLong, kDriverTooLong, kPortTooLong };
// Takes the chosen printer into the configuration: its device, driver and
// port names, its papers (at most 200; the one in use the default, with its
// first flag), its paper sources (at most 10; the one in use chosen) and
// the options it supports. Names that do not fit are refused before
// anything changes.
SetupResult applyPrinterSetup(PrintCfg& cfg, const plat::PrinterDetails& printer);

// The papers of the list: the non-empty entries up to the count.
std::vector<int> listedPapers(const PrintCfg& cfg);

// ---- Group of queues (method 4) ---------------------------------------------------------

inline constexpr int kMaxMembers = kPrintMapEntryCount;   // 20
enum class MemberCompare : LONG { kEquals = 0, kContains = 1 };
using GroupMember = cfgarea::GroupRow;   // target: the member queue
// The members in entry order up to the first entry without a queue name
// (where the service stops reading), the default marked.
std::vector<GroupMember> groupMembers(const PrintCfg& cfg);
int memberCount(const PrintCfg& cfg);
// Appends a member; false at 20 members.
bool addGroupMember(PrintCfg& cfg, const GroupMember& member);
// Removes the entry at index; the entries after it move up and the default
// follows its member. The default itself is kept (false) while other
// members remain: unmatched documents would go nowhere; another member is
// made the default first.
bool removeGroupMember(PrintCfg& cfg, int index);
// Makes the entry at index the default.
void setDefaultMember(PrintCfg& cfg, int index);
// True when the group reaches itself through its members (directly or
// through other groups of the library); the service would recurse. read
// gives a queue's stored configuration (false when there is none).
using QueueReader = bool (*)(void* context, const std::string& name, PrintCfg& out);
bool groupReachesItself(const PrintCfg& cfg, QueueReader read, void* context);
// The same with the library's stored configurations.
bool groupReachesItself(const PrintCfg& cfg, ClientLib* lib);

} // namespace cfgpr
