// designer/areas/print/printcfgdlg.cpp — the print configuration editor's
// method pages and its printer setup.

#include "designer/areas/print/printcfgdlg.h"

#include "designer/areas/common/runeditor.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/asciitext.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace cfgpr {
using cfgarea::areaString;
using cfgarea::fieldText;
using cfgarea::setBit;
using cfgarea::setBits;
using cfgarea::putField;
namespace {

using plat::ControlKind;
namespace st = plat::style;

constexpr UINT kMsgGroupLoops = 41120, kMsgDefaultMemberKept = 41121, kMsgPrinterNameTooLong = 41122,
               kMsgNoPrinters = 41123;
const char* const kScales[] = {"0.25", "0.50", "0.75", "1.00", "1.50", "2.00", "4.00", "10.00"};


const cfgarea::QueueTexts kTexts{kPrintCfgDialog, "Print Configuration", {26510, 26511, 26512, 26513},
                                 26520, 26521, 26522, 26523, 26525, 26530,
                                 {kMethodPlot, kMethodPrinter, kMethodSubmit, kMethodGroup}, kMethodPrinter,
                                 26570, 26580, 26591, 26610, 26620, 26624, 26600, "Print method:"};

// The plot settings' single bits, in the order of their check boxes.
const unsigned kPlotBits[] = {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 21, 22, 23, 24};
const char* const kPlotBitTexts[] = {"Plot the hidden lines", "Plot in colour", "Fit to the paper",
                                     "Plot the lineweights", "Centre the plot", "Use a settings file",
                                     "Plot the paper space last", "Plot the objects' styles", "Use the layout's pens",
                                     "Scale the lineweights", "Stamp the plot", "Add a header",
                                     "Write a plot file", "Name the plot file"};

std::vector<plat::ControlTemplate> methodControls()
{
    std::vector<plat::ControlTemplate> bits;
    for (int i = 0; i < 14; ++i)
        bits.push_back({kPcPlotBit8 + i, ControlKind::kCheckBox, kPlotBitTexts[i]});
    std::vector<plat::ControlTemplate> c = {{kPcPlotOutputLabel, ControlKind::kStatic, "Output file:"},
            {kPcPlotOutput, ControlKind::kEdit},
            {kPcPlotScaleLabel, ControlKind::kStatic, "Scale:"},
            {kPcPlotScale, ControlKind::kCombo},
            {kPcPlotFormLabel, ControlKind::kStatic, "Plot from:"},
            {kPcPlotForm, ControlKind::kCombo},
            {kPcPlotPlain, ControlKind::kCheckBox, "The plot module's own settings"},
            {kPcPlotSourceLabel, ControlKind::kStatic, "Source:"},
            {kPcPlotSource, ControlKind::kEdit},
            {kPcPlotALabel, ControlKind::kStatic, "Area:"},
            {kPcPlotA, ControlKind::kCombo},
            {kPcPlotAText, ControlKind::kEdit},
            {kPcPlotBLabel, ControlKind::kStatic, "Pen table:"},
            {kPcPlotB, ControlKind::kCombo},
            {kPcPlotBText, ControlKind::kEdit},
            {kPcPlotCLabel, ControlKind::kStatic, "Paper size:"},
            {kPcPlotC, ControlKind::kCombo},
            {kPcPlotValue2a, ControlKind::kEdit},
            {kPcPlotValue2b, ControlKind::kEdit},
            {kPcPlotValue3a, ControlKind::kEdit},
            {kPcPlotValue3b, ControlKind::kEdit},
            {kPcPlotValue3c, ControlKind::kEdit},
            {kPcPlotValue3d, ControlKind::kEdit},
            {kPcPlotText5Label, ControlKind::kStatic, "Layout:"},
            {kPcPlotText5, ControlKind::kEdit},
            {kPcPlotText6a, ControlKind::kEdit},
            {kPcPlotText6b, ControlKind::kEdit},
            {kPcPlotFileLabel, ControlKind::kStatic, "Settings file:"},
            {kPcPlotFile, ControlKind::kEdit},
            {kPcPlotOutput2Label, ControlKind::kStatic, "Second output:"},
            {kPcPlotOutput2, ControlKind::kEdit},
            {kPcShellPrint, ControlKind::kCheckBox, "Print with the program registered for the file type"},
            {kPcApplicationLabel, ControlKind::kStatic, "Program:"},
            {kPcApplication, ControlKind::kEdit},
            {kPcArgumentsLabel, ControlKind::kStatic, "Arguments:"},
            {kPcArguments, ControlKind::kEdit},
            {kPcPrinterLabel, ControlKind::kStatic, "Printer:"},
            {kPcPrinter, ControlKind::kEdit, "", st::kReadOnly},
            {kPcSetup, ControlKind::kButton, "Printer..."},
            {kPcOptions, ControlKind::kButton, "Options..."},
            {kPcPapers, ControlKind::kListView, "", st::kMultiSelect},
            {kPcPaperFlag1, ControlKind::kCheckBox, "Offered"},
            {kPcPaperFlag2, ControlKind::kCheckBox, "Landscape"},
            {kPcPaperDefault, ControlKind::kCheckBox, "Default"},
            {kPcCommandLabel, ControlKind::kStatic, "Submit command:"},
            {kPcCommand, ControlKind::kEdit},
            {kPcMemberLabel, ControlKind::kStatic, "Queue:"},
            {kPcMember, ControlKind::kCombo},
            {kPcPropertyLabel, ControlKind::kStatic, "Property:"},
            {kPcProperty, ControlKind::kCombo},
            {kPcValueLabel, ControlKind::kStatic, "Value:"},
            {kPcValue, ControlKind::kEdit},
            {kPcCompare, ControlKind::kCombo},
            {kPcMemberDefault, ControlKind::kCheckBox, "Default queue"},
            {kPcAdd, ControlKind::kButton, "Add"},
            {kPcRemove, ControlKind::kButton, "Remove"},
            {kPcMembers, ControlKind::kListView, "", st::kMultiSelect}};
    // The bit check boxes belong to the plot page, before the printer's.
    const auto at = std::find_if(c.begin(), c.end(), [](const plat::ControlTemplate& t) { return t.id == kPcShellPrint; });
    c.insert(at, bits.begin(), bits.end());
    return c;
}

cfgarea::QueueRecord queueRecord(PrintCfg* r)
{
    return {reinterpret_cast<DmObj*>(r), &r->dwFlags1, &r->dwFlags2, &r->dwFlags3, &r->dwFlags4, r->alValues,
            {&r->names1, &r->names2, &r->names3, &r->names4}, r->achDescription, &r->dwType};
}

} // namespace

PrintCfgDialog::PrintCfgDialog(ClientLib* lib, PrintCfg* record, LONG mode, std::string oldName)
    : QueueCfgDialog(kTexts, methodControls(), kPcLast, lib, queueRecord(record), mode, std::move(oldName)),
      cfg_(record)
{
}

std::vector<std::pair<int, int>> PrintCfgDialog::typeControls(LONG method) const
{
    switch (method) {
    case kMethodPlot: return {{kPcPlotOutputLabel, kPcPlotBitLast}};
    case kMethodPrinter: return {{kPcShellPrint, kPcPaperDefault}};
    case kMethodSubmit: return {{kPcCommandLabel, kPcCommand}};
    case kMethodGroup: return {{kPcMemberLabel, kPcMembers}};
    default: return {};
    }
}

void PrintCfgDialog::initPages()
{
    for (std::size_t i = 0; i < propertyTexts_.size(); ++i)
        control(kPcProperty)->addItem(propertyTexts_[i], static_cast<DWORD>(i));
    if (control(kPcProperty)->itemCount() > 0)
        control(kPcProperty)->setSelection(0);
    const std::string area = fieldText(cfg_->hdr.achName2);
    queues_ = cfgarea::configurationNames(lib_, vyxDmObjTypePrintCfg, area);
    control(kPcCompare)->addItem(areaString(26560), 0);
    control(kPcCompare)->addItem(areaString(26561), 1);
    control(kPcCompare)->setSelection(0);
    for (UINT c = 26550; c <= 26554; ++c)
        control(kPcMembers)->addColumn(areaString(c), 90);
    for (UINT c = 26540; c <= 26543; ++c)
        control(kPcPapers)->addColumn(areaString(c), 90);
    control(kPcPlotForm)->addItem("A drawing file", 0);
    control(kPcPlotForm)->addItem("The plot module's settings", 1);
    for (int id : {kPcPlotA, kPcPlotB})
        for (DWORD v = 0; v < 4; ++v)
            control(id)->addItem(v == 3 ? "Its own value" : "Choice " + std::to_string(v + 1), v);
    for (DWORD v : {1u, 0u, 2u})
        control(kPcPlotC)->addItem(v == 1 ? "The drawing's" : v == 0 ? "Given sizes" : "A named size", v);
    for (const char* scale : kScales)
        control(kPcPlotScale)->addItem(scale);
    control(kPcPlotScale)->setSelection(3);
    control(kPcApplication)->setTextLimit(260);
    control(kPcArguments)->setTextLimit(260);
    control(kPcCommand)->setTextLimit(256);
    fillMembers();
}

void PrintCfgDialog::typeShown(LONG method)
{
    if (method == kMethodPlot)
        loadPlotPage();
}

void PrintCfgDialog::loadPages()
{
    PrintCfg& r = *cfg_;
    switch (chosenType()) {
    case kMethodPrinter:
        setChecked(kPcShellPrint, r.print.type2.dwFlag & 1u);
        setItemText(kPcApplication, fieldText(r.print.type2.achPath1));
        setItemText(kPcArguments, fieldText(r.print.type2.achPath2));
        setItemText(kPcPrinter, fieldText(r.print.type2.achText1));
        fillPapers();
        break;
    case kMethodSubmit: setItemText(kPcCommand, fieldText(r.print.type3.achText)); break;
    case kMethodGroup: fillMembers(); break;
    default: break;
    }
}

void PrintCfgDialog::loadPlotPage()
{
    PrintCfg& r = *cfg_;
    if (mode_ == cfgarea::kModeNew && firstFill_) {
        firstFill_ = false;
        applyPlotDefaults(r);
    }
    const PrintType0& p = r.print.type0;
    const DWORD f = p.dwOptions;
    setItemText(kPcPlotOutput, fieldText(p.achPath3));
    selectData(kPcPlotForm, (f >> 6) & 1u);
    setChecked(kPcPlotPlain, (f >> 7) & 1u);
    setItemText(kPcPlotSource, fieldText(p.achPath1));
    selectData(kPcPlotA, f & 7u);
    selectData(kPcPlotB, (f >> 3) & 7u);
    selectData(kPcPlotC, (f >> 18) & 7u);
    setItemText(kPcPlotAText, fieldText(p.achText1));
    setItemText(kPcPlotBText, fieldText(p.achName1));
    setItemText(kPcPlotValue2a, fieldText(p.aachShort[0]));
    setItemText(kPcPlotValue2b, fieldText(p.aachShort[1]));
    setItemText(kPcPlotValue3a, fieldText(p.aachShort[3]));
    setItemText(kPcPlotValue3b, fieldText(p.aachShort[4]));
    setItemText(kPcPlotValue3c, fieldText(p.achName3));
    setItemText(kPcPlotValue3d, fieldText(p.achShort6));
    setItemText(kPcPlotText5, fieldText(p.achName2));
    setItemText(kPcPlotText6a, fieldText(p.achText3));
    setItemText(kPcPlotText6b, fieldText(p.achText2));
    setItemText(kPcPlotFile, fieldText(p.achPath2));
    setItemText(kPcPlotOutput2, fieldText(p.achPath4));
    for (int i = 0; i < 14; ++i)
        setChecked(kPcPlotBit8 + i, (f >> kPlotBits[i]) & 1u);
    double scale = 0;
    std::memcpy(&scale, r.print.type0.realValue, sizeof scale);
    if (scale <= 0)
        scale = 1;
    for (int i = 0; i < static_cast<int>(std::size(kScales)); ++i)
        if (std::atof(kScales[i]) == scale)
            control(kPcPlotScale)->setSelection(i);
}

void PrintCfgDialog::fillPapers()
{
    plat::Control* list = control(kPcPapers);
    list->clearItems();
    PrintCfg& r = *cfg_;
    const std::string on = areaString(26544), off = areaString(26545);
    for (int i : listedPapers(r)) {
        if (i == r.lValue)
            r.printers[i].dwFlags |= 1u;
        const int row = list->addItem(fieldText(r.printers[i].achName), static_cast<DWORD>(i));
        list->setItemText(row, 1, (r.printers[i].dwFlags & 1u) ? on : off);
        list->setItemText(row, 2, (r.printers[i].dwFlags & 2u) ? on : off);
        list->setItemText(row, 3, i == r.lValue ? on : off);
    }
}

void PrintCfgDialog::paperFlag(int id)
{
    PrintCfg& r = *cfg_;
    const std::vector<int> rows = control(kPcPapers)->selectedItems();
    const bool set = isChecked(id) == 1;
    if (id == kPcPaperDefault) {
        if (rows.empty())
            return;
        const int entry = static_cast<int>(control(kPcPapers)->itemData(rows.front()));
        if (set) {
            r.lValue = entry;
            r.printers[entry].dwFlags |= 1u;
        } else {
            r.lValue = -1;
        }
    } else {
        const DWORD bit = id == kPcPaperFlag1 ? 1u : 2u;
        for (int row : rows) {
            const int entry = static_cast<int>(control(kPcPapers)->itemData(row));
            r.printers[entry].dwFlags = set ? (r.printers[entry].dwFlags | bit) : (r.printers[entry].dwFlags & ~bit);
        }
    }
    fillPapers();
}

bool PrintCfgDialog::takePrinter(const plat::PrinterDetails& printer)
{
    if (applyPrinterSetup(*cfg_, printer) != SetupResult::kStored) {
        refuse(kMsgPrinterNameTooLong);
        return false;
    }
    setItemText(kPcPrinter, fieldText(cfg_->print.type2.achText1));
    fillPapers();
    return true;
}

void PrintCfgDialog::fillMembers()
{
    plat::Control* list = control(kPcMembers);
    list->clearItems();
    plat::Control* queue = control(kPcMember);
    queue->clearItems();
    const std::string self = fieldText(cfg_->hdr.achName);
    for (const std::string& q : queues_)
        if (!q.empty() && !(mode_ == cfgarea::kModeEdit && plat::equalsIgnoringCase(q, self)))
            queue->addItem(q);
    if (queue->itemCount() > 0)
        queue->setSelection(0);
    cfgarea::showGroupRows(list, groupMembers(*cfg_), 26560, 26561, 26555);
    enableControl(kPcAdd, list->itemCount() < kMaxMembers && !viewMode());
}

void PrintCfgDialog::addMember()
{
    GroupMember m;
    const plat::Control* queue = control(kPcMember);
    if (queue->selection() < 0)
        return;
    m.target = queue->itemText(queue->selection()).substr(0, 127);
    const plat::Control* property = control(kPcProperty);
    if (property->selection() >= 0)
        m.property = propertyNames_[property->itemData(property->selection())].substr(0, 256);
    m.value = itemText(kPcValue).substr(0, 127);
    m.compare = static_cast<LONG>(selectedData(kPcCompare, 0));
    m.isDefault = isChecked(kPcMemberDefault) == 1;
    if (addGroupMember(*cfg_, m))
        fillMembers();
}

void PrintCfgDialog::removeMembers()
{
    std::vector<int> rows = control(kPcMembers)->selectedItems();
    std::sort(rows.rbegin(), rows.rend());
    bool kept = false;
    for (int row : rows)
        kept |= !removeGroupMember(*cfg_, row);
    if (kept)
        refuse(kMsgDefaultMemberKept);
    fillMembers();
}

// Every control of the plot page into the record; a choice with no entry
// selected keeps its stored value (the first becomes 0), and the texts of
// choices not taken keep theirs too.
void PrintCfgDialog::savePlotPage()
{
    PrintType0& p = cfg_->print.type0;
    DWORD& f = p.dwOptions;
    auto chosen = [this](int combo, DWORD otherwise) { return selectedData(combo, otherwise); };
    f = (f & ~7u) | (chosen(kPcPlotA, 0) & 7u);
    f = (f & ~(7u << 3)) | ((chosen(kPcPlotB, (f >> 3) & 7u) & 7u) << 3);
    f = (f & ~(7u << 18)) | ((chosen(kPcPlotC, (f >> 18) & 7u) & 7u) << 18);
    setBit(f, 1u << 6, chosen(kPcPlotForm, 0) == 1);
    setBit(f, 1u << 7, isChecked(kPcPlotPlain) == 1);
    for (int i = 0; i < 14; ++i)
        setBit(f, 1u << kPlotBits[i], isChecked(kPcPlotBit8 + i) == 1);
    putField(p.achPath1, itemText(kPcPlotSource));
    putField(p.achPath3, itemText(kPcPlotOutput));
    putField(p.achPath4, itemText(kPcPlotOutput2));
    putField(p.achPath2, itemText(kPcPlotFile));
    putField(p.achName2, itemText(kPcPlotText5));
    putField(p.achText3, itemText(kPcPlotText6a));
    putField(p.achText2, itemText(kPcPlotText6b));
    if ((f & 7u) == 3)
        putField(p.achText1, itemText(kPcPlotAText));
    if (((f >> 3) & 7u) == 3)
        putField(p.achName1, itemText(kPcPlotBText));
    if (!(f & (1u << 16))) {
        putField(p.aachShort[0], itemText(kPcPlotValue2a));
        putField(p.aachShort[1], itemText(kPcPlotValue2b));
    }
    const DWORD c = (f >> 18) & 7u;
    if (c == 0) {
        putField(p.aachShort[3], itemText(kPcPlotValue3a));
        putField(p.aachShort[4], itemText(kPcPlotValue3b));
    } else if (c == 2) {
        putField(p.achName3, itemText(kPcPlotValue3c));
        putField(p.achShort6, itemText(kPcPlotValue3d));
    }
}

bool PrintCfgDialog::savePages(LONG method)
{
    PrintCfg& r = *cfg_;
    switch (method) {
    case kMethodPlot: {
        if (firstFill_ && mode_ == cfgarea::kModeNew)
            loadPlotPage();
        savePlotPage();
        const plat::Control* scales = control(kPcPlotScale);
        double scale = scales->selection() >= 0 ? std::atof(scales->itemText(scales->selection()).c_str()) : 1;
        if (scale <= 0)
            scale = 1;
        std::memcpy(r.print.type0.realValue, &scale, sizeof scale);
        return true;
    }
    case kMethodOld: return true;   // kept as it was stored
    case kMethodPrinter:
        r.print.type2.dwFlag = isChecked(kPcShellPrint) == 1 ? (r.print.type2.dwFlag | 1u) : (r.print.type2.dwFlag & ~1u);
        putField(r.print.type2.achPath1, itemText(kPcApplication));
        putField(r.print.type2.achPath2, itemText(kPcArguments));
        return true;
    case kMethodSubmit: putField(r.print.type3.achText, itemText(kPcCommand).substr(0, 256)); return true;
    case kMethodGroup:
        if (groupReachesItself(r, lib_)) {
            refuse(kMsgGroupLoops);
            return false;
        }
        return true;
    default: return false;
    }
}

// The selected member in the entry controls: the first queue that begins
// with its name, its property, value and comparison, and whether it is the
// default.
void PrintCfgDialog::showMember(int row)
{
    const std::vector<GroupMember> members = groupMembers(*cfg_);
    if (row < 0 || row >= static_cast<int>(members.size()))
        return;
    const GroupMember& m = members[static_cast<std::size_t>(row)];
    plat::Control* queue = control(kPcMember);
    for (int i = 0; i < queue->itemCount(); ++i)
        if (plat::asciiLowered(queue->itemText(i)).rfind(plat::asciiLowered(m.target), 0) == 0) {
            queue->setSelection(i);
            break;
        }
    for (std::size_t i = 0; i < propertyNames_.size(); ++i)
        if (propertyNames_[i] == m.property)
            control(kPcProperty)->setSelection(control(kPcProperty)->findItemData(static_cast<DWORD>(i)));
    setItemText(kPcValue, m.value);
    selectData(kPcCompare, static_cast<DWORD>(m.compare));
    setChecked(kPcMemberDefault, m.isDefault ? 1 : 0);
}

void PrintCfgDialog::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kSelectionChanged && e.controlId == kPcMembers) {
        const std::vector<int> rows = control(kPcMembers)->selectedItems();
        if (!rows.empty())
            showMember(rows.front());
        return;
    }
    QueueCfgDialog::onEvent(e);
}

void PrintCfgDialog::onCommand(UINT id)
{
    switch (id) {
    case kPcSetup: {
        const std::vector<std::string> printers = plat::spoolerPrinterNames();
        if (printers.empty()) {
            refuse(kMsgNoPrinters);
            return;
        }
        std::string chosen = fieldText(cfg_->print.type2.achText1);
        if (!choosePrinter(handle(), printers, chosen))
            return;
        plat::PrinterDetails details;
        if (plat::spoolerPrinterDetails(chosen, &details) == 0)
            takePrinter(details);
        return;
    }
    case kPcOptions: editPrinterOptions(handle(), *cfg_); return;
    case kPcPaperFlag1:
    case kPcPaperFlag2:
    case kPcPaperDefault: paperFlag(static_cast<int>(id)); return;
    case kPcAdd: addMember(); return;
    case kPcRemove: removeMembers(); return;
    default: QueueCfgDialog::onCommand(id);
    }
}

// ---- Printer options ----------------------------------------------------------------------

namespace {

struct OptionGroup {
    LONG supportedField;
    int firstAllowed;
    int values;            // allowed values 1..values
    unsigned allowedShift, defaultShift;
    DWORD defaultMask;
    int list;
    bool printerDefault;   // 0 may be the default (the printer's own)
};

const OptionGroup kGroups[] = {
    {kDmOrientation, kPoOrientation1, 3, 0, 0, 0x7, kPoOrientation, true},
    {kDmDuplex, kPoDuplex1, 3, 3, 3, 0x7u << 3, kPoDuplex, false},
    {kDmColour, kPoColour1, 2, 6, 6, 0x3u << 6, kPoColour, false},
};

class PrinterOptionsDialog : public plat::Dialog {
public:
    explicit PrinterOptionsDialog(PrintCfg& cfg)
        : plat::Dialog(optionsTemplate(), cfgarea::areaResources()), cfg_(cfg), copy_(cfg)
    {
    }

protected:
    bool onInitDialog() override
    {
        PrinterOptions o = printerOptions(copy_);
        if (o.copies == 0)
            o.copies = 1;
        for (const OptionGroup& g : kGroups) {
            const bool supported = (o.deviceFields & g.supportedField) != 0;
            for (int v = 0; v < g.values; ++v) {
                setChecked(g.firstAllowed + v, (o.allowed >> (g.allowedShift + v)) & 1u);
                enableControl(g.firstAllowed + v, supported);
            }
            enableControl(g.list, supported);
            // A supported group without a default starts from the first value.
            if (supported && !g.printerDefault && !((o.defaults & g.defaultMask) >> g.defaultShift))
                o.defaults = (o.defaults & ~g.defaultMask) | (1u << g.defaultShift);
            fillDefaults(g, (o.defaults & g.defaultMask) >> g.defaultShift);
        }
        const bool copies = (o.deviceFields & kDmCopies) != 0, collate = (o.deviceFields & kDmCollate) != 0;
        setChecked(kPoCopies, (o.allowed & kAllowCopies) ? 1 : 0);
        enableControl(kPoCopies, copies);
        setItemText(kPoCopiesCount, std::to_string(std::clamp<LONG>(o.copies, 1, 9999)));
        enableControl(kPoCopiesCount, copies);
        setChecked(kPoCollate, (o.allowed & kAllowCollate) ? 1 : 0);
        setChecked(kPoCollateDefault, (o.defaults & kDefaultCollate) ? 1 : 0);
        enableControl(kPoCollate, collate);
        enableControl(kPoCollateDefault, collate);
        setChecked(kPoFixed, (o.allowed & kAllowFixed) ? 1 : 0);
        enableControl(kPoFixed, false);
        setChecked(kPoPaper, (o.allowed & kAllowPaper) ? 1 : 0);
        enableControl(kPoPaper, (o.deviceFields & kDmPaperSize) != 0);
        setChecked(kPoSource, (o.allowed & kAllowSource) ? 1 : 0);
        const bool sources = (o.deviceFields & kDmDefaultSource) != 0;
        enableControl(kPoSource, sources);
        enableControl(kPoSourceList, sources);
        for (int i = 0; i < kMaxBins && o.binNames[i][0]; ++i)
            control(kPoSourceList)->addItem(fieldText(o.binNames[i]), static_cast<DWORD>(i));
        const int bin = control(kPoSourceList)->findItemData(static_cast<DWORD>(o.defaultBin));
        if (bin >= 0)
            control(kPoSourceList)->setSelection(bin);
        return true;
    }
    void onCommand(UINT id) override
    {
        for (const OptionGroup& g : kGroups)
            if (static_cast<int>(id) >= g.firstAllowed && static_cast<int>(id) < g.firstAllowed + g.values) {
                fillDefaults(g, selectedDefault(g));
                return;
            }
        if (id == kPoStore) {
            store();
            return;
        }
        plat::Dialog::onCommand(id);
    }
    void onOK() override
    {
        store();
        cfg_ = copy_;
        endDialog(plat::IDOK);
    }

private:
    static const plat::DialogTemplate& optionsTemplate()
    {
        static const plat::DialogTemplate tpl{
            kPrinterOptionsDialog, "Printer Options",
            {{kPoOrientation1, ControlKind::kCheckBox, "Portrait may be chosen"},
             {kPoOrientation2, ControlKind::kCheckBox, "Landscape may be chosen"},
             {kPoOrientation3, ControlKind::kCheckBox, "Rotated landscape may be chosen"},
             {kPoOrientationLabel, ControlKind::kStatic, "Orientation:"},
             {kPoOrientation, ControlKind::kCombo},
             {kPoDuplex1, ControlKind::kCheckBox, "One-sided may be chosen"},
             {kPoDuplex2, ControlKind::kCheckBox, "Two-sided, short edge, may be chosen"},
             {kPoDuplex3, ControlKind::kCheckBox, "Two-sided, long edge, may be chosen"},
             {kPoDuplexLabel, ControlKind::kStatic, "Sides:"},
             {kPoDuplex, ControlKind::kCombo},
             {kPoColour1, ControlKind::kCheckBox, "Monochrome may be chosen"},
             {kPoColour2, ControlKind::kCheckBox, "Colour may be chosen"},
             {kPoColourLabel, ControlKind::kStatic, "Colour:"},
             {kPoColour, ControlKind::kCombo},
             {kPoCopies, ControlKind::kCheckBox, "The number of copies may be chosen"},
             {kPoCopiesCountLabel, ControlKind::kStatic, "Copies:"},
             {kPoCopiesCount, ControlKind::kEdit, "", st::kNumber},
             {kPoCollate, ControlKind::kCheckBox, "Collation may be chosen"},
             {kPoCollateDefault, ControlKind::kCheckBox, "Collate copies"},
             {kPoFixed, ControlKind::kCheckBox, "Fixed by the printer"},
             {kPoPaper, ControlKind::kCheckBox, "The paper may be chosen"},
             {kPoSource, ControlKind::kCheckBox, "The paper source may be chosen"},
             {kPoSourceLabel, ControlKind::kStatic, "Paper source:"},
             {kPoSourceList, ControlKind::kCombo},
             {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
             {kPoStore, ControlKind::kButton, "Apply"},
             {plat::IDCANCEL, ControlKind::kButton, "Cancel"}}};
        return tpl;
    }
    DWORD selectedDefault(const OptionGroup& g) const
    {
        const plat::Control* c = control(g.list);
        return c->selection() >= 0 ? c->itemData(c->selection()) : 0;
    }
    // The defaults offered: the allowed values (all when none is allowed);
    // a default no longer allowed gives way to the first allowed value.
    void fillDefaults(const OptionGroup& g, DWORD current)
    {
        static const char* const kNames[3][4] = {{"The printer's own", "Portrait", "Landscape", "Rotated landscape"},
                                                {"", "One-sided", "Short edge", "Long edge"},
                                                {"", "Monochrome", "Colour", ""}};
        const int group = static_cast<int>(&g - kGroups);
        plat::Control* c = control(g.list);
        c->clearItems();
        if (g.printerDefault)
            c->addItem(kNames[group][0], 0);
        bool any = false;
        for (int v = 1; v <= g.values; ++v)
            any |= isChecked(g.firstAllowed + v - 1) == 1;
        for (int v = 1; v <= g.values; ++v)
            if (!any || isChecked(g.firstAllowed + v - 1) == 1)
                c->addItem(kNames[group][v], static_cast<DWORD>(v));
        int at = c->findItemData(current);
        if (at < 0 && !(g.printerDefault && current == 0))
            at = g.printerDefault && c->itemCount() > 1 ? 1 : 0;
        c->setSelection(at < 0 ? 0 : at);
    }
    void store()
    {
        PrinterOptions o = printerOptions(copy_);
        DWORD allowed = o.allowed & ~(kAllowOrientation | kAllowDuplex | kAllowColour | kAllowCopies | kAllowCollate |
                                      kAllowPaper | kAllowSource);
        DWORD defaults = o.defaults & ~(0x7u | (0x7u << 3) | (0x3u << 6) | kDefaultCollate);
        for (const OptionGroup& g : kGroups) {
            for (int v = 0; v < g.values; ++v)
                if (isChecked(g.firstAllowed + v) == 1)
                    allowed |= 1u << (g.allowedShift + v);
            defaults |= (selectedDefault(g) << g.defaultShift) & g.defaultMask;
        }
        cfgarea::setBit(allowed, kAllowCopies, isChecked(kPoCopies) == 1);
        cfgarea::setBit(allowed, kAllowCollate, isChecked(kPoCollate) == 1);
        cfgarea::setBit(allowed, kAllowPaper, isChecked(kPoPaper) == 1);
        cfgarea::setBit(allowed, kAllowSource, isChecked(kPoSource) == 1);
        cfgarea::setBit(defaults, kDefaultCollate, isChecked(kPoCollateDefault) == 1);
        o.allowed = allowed;
        o.defaults = defaults;
        o.copies = std::clamp<LONG>(std::atoi(itemText(kPoCopiesCount).c_str()), 1, 9999);
        const plat::Control* bins = control(kPoSourceList);
        if (bins->selection() >= 0)
            o.defaultBin = static_cast<LONG>(bins->itemData(bins->selection()));
    }

    PrintCfg& cfg_;
    PrintCfg copy_;
};

} // namespace

bool editPrinterOptions(plat::HWND owner, PrintCfg& cfg)
{
    auto dialog = std::make_unique<PrinterOptionsDialog>(cfg);
    return dialog->doModal(owner) == plat::IDOK;
}

// ---- Printer setup ------------------------------------------------------------------------

namespace {

class PrinterSetupDialog : public plat::Dialog {
public:
    PrinterSetupDialog(const std::vector<std::string>& printers, std::string& chosen)
        : plat::Dialog(setupTemplate(), cfgarea::areaResources()), printers_(printers), chosen_(chosen)
    {
    }

protected:
    bool onInitDialog() override
    {
        plat::Control* list = control(kPsPrinter);
        for (const std::string& p : printers_)
            list->addItem(p);
        const int at = list->findItemText(chosen_);
        list->setSelection(at >= 0 ? at : 0);
        return true;
    }
    void onOK() override
    {
        const plat::Control* list = control(kPsPrinter);
        if (list->selection() < 0)
            return;
        chosen_ = list->itemText(list->selection());
        endDialog(plat::IDOK);
    }

private:
    static const plat::DialogTemplate& setupTemplate()
    {
        static const plat::DialogTemplate tpl{kPrinterSetupDialog, "Printer Setup",
                                              {{kPsPrinterLabel, ControlKind::kStatic, "Printer:"},
                                               {kPsPrinter, ControlKind::kCombo},
                                               {plat::IDOK, ControlKind::kButton, "OK", st::kDefaultButton},
                                               {plat::IDCANCEL, ControlKind::kButton, "Cancel"}}};
        return tpl;
    }
    const std::vector<std::string>& printers_;
    std::string& chosen_;
};

} // namespace

bool choosePrinter(plat::HWND owner, const std::vector<std::string>& printers, std::string& chosen)
{
    PrinterSetupDialog dialog(printers, chosen);
    return dialog.doModal(owner) == plat::IDOK;
}

int runPrintEditor(ClientLib* lib, const char* name, const char* oldName, const char* adminArea, LONG mode, plat::HWND owner)
{
    return cfgarea::runEditorOn<PrintCfg, PrintCfgDialog>(vyxDmObjTypePrintCfg, lib, name, oldName, adminArea, mode, owner);
}

} // namespace cfgpr
