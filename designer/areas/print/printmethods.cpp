// designer/areas/print/printmethods.cpp — the print methods' settings: plot
// defaults, the printer setup, and the members of a group of queues.

#include "designer/areas/print/printmethods.h"

#include "designer/areas/common/queuearea.h"
#include "designer/areas/common/grouplist.h"

#include "core/objects/dmobj.h"
#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <strings.h>

namespace cfgpr {
using cfgarea::fieldText;
using cfgarea::putField;
namespace {

constexpr std::size_t kBinCountOffset = 1852;   // the printer options' paper source count



} // namespace

LONG printMethodOf(const PrintCfg& cfg) { return static_cast<LONG>(cfg.dwType & kMethodMask); }
LONG queueStateOf(const PrintCfg& cfg) { return static_cast<LONG>((cfg.dwType >> kStateShift) & 0xF); }
void setPrintMethod(PrintCfg& cfg, LONG method)
{
    cfg.dwType = (cfg.dwType & ~kMethodMask) | (static_cast<DWORD>(method) & kMethodMask);
}
void setQueueState(PrintCfg& cfg, LONG state)
{
    cfg.dwType = (cfg.dwType & ~(0xFu << kStateShift)) | ((static_cast<DWORD>(state) & 0xF) << kStateShift);
}

void applyPlotDefaults(PrintCfg& cfg)
{
    cfg.print.type0.dwOptions = (cfg.print.type0.dwOptions & ~kPlotFlagBits) | kPlotDefaultFlags;
    char name[sizeof cfg.print.type0.achPath3];
    std::snprintf(name, sizeof name, "%%filename%%.%s", "plt");
    putField(cfg.print.type0.achPath3, name);
}

PrinterOptions printerOptions(PrintCfg& cfg)
{
    auto& t = cfg.print.type2;
    auto* bins = reinterpret_cast<LONG*>(reinterpret_cast<BYTE*>(&cfg) + kBinCountOffset);
    return {t.lValue1, t.lValue2, t.dwOptions1, t.dwOptions2, *bins, t.lValue3, t.aachNames};
}

SetupResult applyPrinterSetup(PrintCfg& cfg, const plat::PrinterDetails& printer)
{
    // Checked before anything is cleared: a name that does not fit would
    // leave a printer without its papers.
    if (printer.name.size() > kPrinterNameLimit)
        return SetupResult::kDeviceTooLong;
    if (printer.driver.size() > kPrinterNameLimit)
        return SetupResult::kDriverTooLong;
    if (printer.port.size() > kPrinterNameLimit)
        return SetupResult::kPortTooLong;
    PrinterOptions o = printerOptions(cfg);
    o.copies = 0;
    o.deviceFields = 0;
    o.allowed = 0;
    o.defaults = 0;
    o.binCount = 0;
    o.defaultBin = 0;
    std::memset(o.binNames, 0, sizeof o.binNames);
    cfg.lNextPrinter = 0;
    cfg.lValue = 0;
    std::memset(cfg.printers, 0, sizeof cfg.printers);
    auto& t = cfg.print.type2;
    putField(t.achText1, printer.name);
    putField(t.achText2, printer.driver);
    putField(t.achText3, printer.port);

    // Orientation is every queue's option.
    LONG fields = kDmOrientation;
    if (!printer.paperNames.empty()) {
        fields |= kDmPaperSize;
        const int n = std::min<int>(static_cast<int>(printer.paperNames.size()), kMaxPapers);
        int chosen = 0;
        for (int i = 0; i < n; ++i) {
            vyxutil_utlSafeStrcpy(cfg.printers[i].achName, kPaperNameWidth, printer.paperNames[i].c_str());
            if (printer.paperNames[i] == printer.paperInUse)
                chosen = i;
        }
        cfg.lNextPrinter = n;
        cfg.lValue = chosen;
        cfg.printers[chosen].dwFlags |= 1u;
    }
    if (!printer.sourceNames.empty()) {
        fields |= kDmDefaultSource;
        const int n = std::min<int>(static_cast<int>(printer.sourceNames.size()), kMaxBins);
        for (int i = 0; i < n; ++i) {
            vyxutil_utlSafeStrcpy(o.binNames[i], sizeof o.binNames[i], printer.sourceNames[i].c_str());
            if (printer.sourceNames[i] == printer.sourceInUse)
                o.defaultBin = i;
        }
        o.binCount = n;
    }
    o.allowed |= kAllowOrientation;
    o.defaults |= 1;   // portrait
    if (printer.duplex) {
        fields |= kDmDuplex;
        o.allowed |= kAllowDuplex;
        o.defaults |= 1u << 3;   // one-sided
    }
    if (printer.colour) {
        fields |= kDmColour;
        o.allowed |= kAllowColour;
        o.defaults |= 2u << 6;
    } else {
        o.defaults |= 1u << 6;
    }
    if (printer.copies) {
        fields |= kDmCopies;
        o.allowed |= kAllowCopies;
        if (printer.collate) {
            fields |= kDmCollate;
            o.allowed |= kAllowCollate;
            o.defaults |= kDefaultCollate;
        }
    }
    o.copies = 1;
    o.allowed &= ~kAllowFixed;
    if (fields & kDmPaperSize)
        o.allowed |= kAllowPaper;
    if (fields & kDmDefaultSource)
        o.allowed |= kAllowSource;
    o.deviceFields = fields;
    return SetupResult::kStored;
}

std::vector<int> listedPapers(const PrintCfg& cfg)
{
    std::vector<int> rows;
    const int count = std::clamp<LONG>(cfg.lNextPrinter, 0, kMaxPapers);
    for (int i = 0; i < count; ++i)
        if (cfg.printers[i].achName[0])
            rows.push_back(i);
    return rows;
}

namespace {

const char* queueOf(const PrintMapEntry& e) { return e.achText1; }

} // namespace

int memberCount(const PrintCfg& cfg) { return cfgarea::groupCount(cfg.print.type4.entries, kMaxMembers, queueOf); }

std::vector<GroupMember> groupMembers(const PrintCfg& cfg)
{
    // The members the service reads: up to the first entry without a queue.
    std::vector<GroupMember> out;
    const PrintType4& g = cfg.print.type4;
    for (int i = 0; i < memberCount(cfg); ++i) {
        const PrintMapEntry& e = g.entries[i];
        out.push_back({fieldText(e.achText1), fieldText(e.achText2), fieldText(e.achText3), e.lValue, g.lValue == i});
    }
    return out;
}

bool addGroupMember(PrintCfg& cfg, const GroupMember& member)
{
    PrintMapEntry e{};
    putField(e.achText1, member.target);
    putField(e.achText2, member.property);
    putField(e.achText3, member.value);
    e.lValue = member.compare;
    return cfgarea::groupAdd(cfg.print.type4.lValue, cfg.print.type4.entries, kMaxMembers, queueOf, e,
                             member.isDefault);
}

bool removeGroupMember(PrintCfg& cfg, int index)
{
    // Unmatched documents go to the default: it stays while others remain.
    return cfgarea::groupRemove(cfg.print.type4.lValue, cfg.print.type4.entries, kMaxMembers, queueOf, index, true);
}

void setDefaultMember(PrintCfg& cfg, int index)
{
    if (index >= 0 && index < memberCount(cfg))
        cfg.print.type4.lValue = index;
}

bool groupReachesItself(const PrintCfg& cfg, QueueReader read, void* context)
{
    std::vector<std::string> first;
    for (const GroupMember& m : groupMembers(cfg))
        first.push_back(m.target);
    auto member = std::make_unique<PrintCfg>();
    return cfgarea::groupReaches(fieldText(cfg.hdr.achName), first,
                                 [&](const std::string& name, std::vector<std::string>& next) {
                                     if (!read(context, name, *member) || printMethodOf(*member) != kMethodGroup)
                                         return false;
                                     for (const GroupMember& m : groupMembers(*member))
                                         next.push_back(m.target);
                                     return true;
                                 });
}

bool groupReachesItself(const PrintCfg& cfg, ClientLib* lib)
{
    struct Context { ClientLib* lib; LONG libType; } c{lib, cfg.hdr.libType};
    return groupReachesItself(
        cfg,
        [](void* p, const std::string& name, PrintCfg& out) {
            auto* ctx = static_cast<Context*>(p);
            std::memset(static_cast<void*>(&out), 0, sizeof out);
            vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&out), ctx->libType, vyxDmObjTypePrintCfg, nullptr);
            vyxutil_utlSafeStrcpy(out.hdr.achName, sizeof out.hdr.achName, name.c_str());
            return SUCCEEDED(vyxcfgutil_cfgRead(reinterpret_cast<DmObj*>(&out), ctx->lib, 0));
        },
        &c);
}

} // namespace cfgpr
