// client/commands/printcmd.cpp — the print command (28). The client builds a
// print request (kind 24) from a print configuration and sends it inside the
// command record to the library, batch by batch; the library queues one
// request per document for the print service. Interactively the print
// dialog lets the user pick the configuration, set what it leaves open and
// schedule the print, and lists the result of each document.

#include "client/commands/printcmd.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/records.h"
#include "core/util/msg/dmmsg.h"
#include "library/cache/vyxcache.h"
#include "platform/windowfit.h"

#include <algorithm>

using namespace clcmd;

namespace {

using plat::ControlKind;
namespace style = plat::style;

// Print configuration (kind 23) fields.
constexpr std::size_t kPcPriority = 508;
// Any of the low three bits set here makes fillRequest raise bit 13 of the request options; the
// user has no control for it in the dialog.
constexpr std::size_t kPcDelayed = 512;
// A stored 0 counts as one copy, so the range of the copies spin control is never empty.
constexpr std::size_t kPcMaxCopies = 1836;
// Bit mask of what the user may change: bits 0-2 orientation, 3-5 sides, 6-7 colour, 8 copies, 9
// collating, 10 page range, 11 paper size, 12 paper source. Bits 8 to 12 count only while the
// priority word is open as well; see showOptions.
constexpr std::size_t kPcAllowed = 1844;
// Unlike the allowed mask, this word packs numbers: bits 0-2 hold an orientation from 1 to 3, bits
// 3-5 the sides, bits 6-7 the colour, and bit 8 is the collate default. An orientation of 0 means
// that the paper decides.
constexpr std::size_t kPcDefaults = 1848;
// A configuration of the printer method names one printer (its device name
// in the method's area) and lists what that printer takes: up to 200 sizes
// of paper at 11744, each with its flags (bit 0 offered, bit 1 a landscape
// paper), and up to ten paper sources at 1860. The print engine and service
// read them so, and the configuration editor writes them so: the request
// carries the chosen size at 1339 and the chosen source at 1404. The dialog
// names them as they are, so that a person does not read a size of paper as
// the name of a printer.
constexpr std::size_t kPcDefaultSource = 1856;
constexpr std::size_t kPcSources = 1860;
constexpr std::size_t kPcSourceSize = 33;
constexpr int kPcSourceCount = 10;
// The low four bits are the type that printType returns. A value in the next four bits keeps the
// configuration out of the list of all configurations.
constexpr std::size_t kPcType = 11728;
constexpr std::size_t kPcDefaultPaper = 11740;
// Entry i starts at 11744 + 72 * i, so entry 2 is at 11888; its name fills at most the first 65
// bytes and its flags byte is at 68.
constexpr std::size_t kPcPapers = 11744;
constexpr std::size_t kPcPaperEntrySize = 72;
constexpr std::size_t kPcPaperFlags = 68;
constexpr int kPcPaperCount = 200;
constexpr BYTE kPaperOffered = 0x1, kPaperLandscape = 0x2;

constexpr DWORD kPrintTypePrinter = 2;
// For this type the request carries just the configuration name, priority, delay bit, one copy and
// the time; paper, orientation, sides and colour are left out.
constexpr DWORD kPrintTypeNoOptions = 3;

constexpr UINT kPrintStatusText = 4020;   // 4020 one document, 4021 one of, 4022 range
constexpr UINT kPriorityText = 4010;      // 4010, 4011, 4012 for 4, 5, 6
constexpr UINT kConfigHeading = 4000;
constexpr UINT kNoVersionText = 8223;
constexpr int kMinuteRange = 10000;
constexpr int kDayRange = 10000;
constexpr int kMaxCopies = 2000;

DWORD printType(const DmObj* cfg) noexcept { return wordAt(cfg, kPcType) & 0xF; }
// Does no range check. An index that comes from a record, such as the default paper, has to be
// checked by the caller, as paperName and paperLandscape do.
const BYTE* paperEntry(const DmObj* cfg, int index) noexcept
{
    return reinterpret_cast<const BYTE*>(cfg) + kPcPapers + kPcPaperEntrySize * static_cast<std::size_t>(index);
}
std::string paperName(const DmObj* cfg, int index)
{
    return index >= 0 && index < kPcPaperCount ? fieldText(paperEntry(cfg, index), 0, 65) : std::string();
}
// Unchecked as well: the caller keeps index within 0 to kPcPaperCount - 1, as the loop in
// showOptions does.
bool paperOffered(const DmObj* cfg, int index) noexcept { return paperEntry(cfg, index)[kPcPaperFlags] & kPaperOffered; }
bool paperLandscape(const DmObj* cfg, int index) noexcept
{
    return index >= 0 && index < kPcPaperCount && (paperEntry(cfg, index)[kPcPaperFlags] & kPaperLandscape);
}
// The stored value may lie outside the table. A word of 0xFFFFFFFF becomes -1 here, for which
// paperName gives an empty name and paperLandscape gives false.
int defaultPaper(const DmObj* cfg) noexcept { return static_cast<int>(wordAt(cfg, kPcDefaultPaper)); }

// The checked, enabled button among ids first.. first + count - 1: 1-based, 0 when none.
int checkedMode(const plat::Window& w, int first, int count)
{
    for (int i = 0; i < count; ++i) {
        const plat::Control* c = w.control(first + i);
        // A checked button that is disabled does not count, so a mode the configuration forbids is
        // never sent even when it is shown as the default.
        if (c && c->isEnabled() && c->checked())
            return i + 1;
    }
    return 0;
}

} // namespace

namespace clcmd {

// Splits a priority word: the low four bits are the configured priority, bit 4 opens the lower
// ones and bit 5 the higher ones. 0x25 gives 5 and 6 with 5 selected; 0x35 gives 4, 5 and 6; 0x05
// gives 5 alone and is not open.
PriorityChoices priorityChoices(DWORD word)
{
    PriorityChoices out;
    const int configured = static_cast<int>(word & 0xF);
    out.open = (word & 0x30) != 0;
    // A priority outside 4 to 6, including the 0 that showOptions passes without a configuration,
    // offers the three choices with 5 selected. Whether the list is open still depends on bits 4
    // and 5.
    if (configured < 4 || configured > 6) {
        out.priorities = {4, 5, 6};
        out.selected = 5;
        return out;
    }
    for (int p = 4; p <= 6; ++p) {
        if (p == configured || (p < configured && (word & 0x10)) || (p > configured && (word & 0x20)))
            out.priorities.push_back(p);
    }
    out.selected = configured;
    return out;
}

std::string localTimeText(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    char text[16] = {};
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

std::string localDateText(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    char text[32] = {};
    // The date follows the format of the current C locale, unlike the time, which is fixed to
    // hours and minutes on a 24-hour clock.
    std::strftime(text, sizeof text, "%x", &local);
    return text;
}

const plat::DialogTemplate& printTemplate()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. Several loops walk from one control id to another or add a mode to a group id,
    // so the ids within a group must stay consecutive and in this order.
    static const plat::DialogTemplate tpl{
        kPrintDialog,
        "Print",
        {
            {kPrintOwnConfigs, ControlKind::kRadio, "My print configurations", style::kGroup},
            {kPrintAllConfigs, ControlKind::kRadio, "All print configurations"},
            {kPrintConfigs, ControlKind::kListView},
            {4039, ControlKind::kStatic, "Priority:"},
            {kPrintPriority, ControlKind::kCombo},
            // Labelled, so that the two buttons do not read as two more colours.
            {kPrintWhenLabel, ControlKind::kStatic, "When:"},
            {kPrintNow, ControlKind::kRadio, "Print now", style::kGroup},
            {kPrintLater, ControlKind::kRadio, "Print later"},
            {kPrintTime, ControlKind::kEdit, {}, style::kReadOnly},
            {kPrintMinutes, ControlKind::kSpin},
            {kPrintDate, ControlKind::kEdit, {}, style::kReadOnly},
            {kPrintDays, ControlKind::kSpin},
            {kPrintResults, ControlKind::kListView},
            // The printer's options stand beside the rest, so that the dialog
            // that shows them is wider, not taller than a small screen.
            {kPrintPaperSizeLabel, ControlKind::kStatic, "Paper size:", style::kNewColumn},
            {kPrintPaperSize, ControlKind::kCombo},
            {kPrintSourceLabel, ControlKind::kStatic, "Paper source:"},
            {kPrintSource, ControlKind::kCombo},
            {kPrintCopiesLabel, ControlKind::kStatic, "Copies:"},
            {kPrintCopies, ControlKind::kEdit, {}, style::kNumber | style::kReadOnly},
            {kPrintCopiesSpin, ControlKind::kSpin},
            {kPrintCollate, ControlKind::kCheckBox, "Collate"},
            {kPrintRangeLabel, ControlKind::kStatic, "Pages:"},
            {kPrintAllPages, ControlKind::kRadio, "All pages", style::kGroup},
            {kPrintPageRange, ControlKind::kRadio, "Page range"},
            {kPrintPages, ControlKind::kEdit},
            {kPrintGroupA, ControlKind::kStatic, "Orientation:"},
            {4021, ControlKind::kRadio, "Portrait", style::kGroup},
            {4022, ControlKind::kRadio, "Landscape"},
            {4023, ControlKind::kRadio, "Automatic"},
            {kPrintGroupB, ControlKind::kStatic, "Sides:"},
            {4025, ControlKind::kRadio, "One side", style::kGroup},
            {4026, ControlKind::kRadio, "Both sides, long edge"},
            {4027, ControlKind::kRadio, "Both sides, short edge"},
            {kPrintGroupC, ControlKind::kStatic, "Colour:"},
            {4029, ControlKind::kRadio, "Monochrome", style::kGroup},
            {4030, ControlKind::kRadio, "Colour"},
            {kPrintPrint, ControlKind::kButton, "Print", style::kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Close"},
        }};
    return tpl;
}

// The dialog keeps the pointers to the documents, the command and the library without taking
// ownership; they must outlive it. The three records may be empty after a failed allocation, which
// is why later code tests them before use.
PrintDialog::PrintDialog(utlVyxList* docIds, DmCmd* cmd, ClientLib* lib)
    : Dialog(printTemplate(), resources()), docs_(docIds), cmd_(cmd), lib_(lib),
      cfg_(libraryType(lib), vyxDmObjTypePrintCfg), request_(libraryType(lib), vyxDmObjTypePrintRequest),
      prefs_(libraryType(lib), vyxDmObjTypeClientPrefsCfg)
{
    // The base of the scheduled time. The minute and day offsets count from the opening of the
    // dialog, not from the moment Print is pressed.
    created = std::time(nullptr);
}

// The order matters: the names of the configurations and the user's preferences are read first,
// then the radio button is set from them, and fillConfigs comes last because it depends on both.
bool PrintDialog::onInitDialog()
{
    // The printer's options show only for some configurations: the dialog
    // takes their room while they show and gives it back when they go.
    plat::setWindowFitsContents(handle(), true);
    centerOn(owner());
    control(kPrintConfigs)->addColumn(rscText(kConfigHeading), 60);
    plat::Control* results = control(kPrintResults);
    std::vector<UINT> headings;
    // The number of headings must match the number of cells that addResultRows builds: three for
    // the Brixom type, which has a version column, and two for the others.
    switch (libraryType(lib_)) {
    case vyxLibTypeBrixomDS: headings = {4001, 4002, 4003}; break;
    case vyxLibTypeVelcorDoc: headings = {4005, 4006}; break;
    default: headings = {4007, 4008}; break;
    }
    for (UINT h : headings) {
        const std::string text = rscText(h);
        // Width estimated from the heading: eight units a character plus 16, so ten characters
        // give 96.
        results->addColumn(text, static_cast<int>(text.size()) * 8 + 16);
    }
    columns_ = static_cast<int>(headings.size());

    const CacheKeys keys = cacheKeys(lib_);
    utlVyxList names{};
    vyxcache_clientReadObjectNamesList(&names, keys.library, keys.cacheMachine, keys.soapUrl, vyxDmObjTypePrintCfg);
    const auto* entries = static_cast<const PartialObject*>(names.pArray.get());
    // cfg_ serves as a scratch record while the configurations are checked. Afterwards it holds
    // whichever was read last, so its content means nothing until configChosen reads the selected
    // one.
    for (DWORD i = 0; entries && cfg_ && i < names.dwNumInList; ++i) {
        const std::string name = fieldText(entries[i].hdr.achName, 0, 65);
        // A configuration that cannot be read is left out, and the rest are still offered.
        if (vyxcache_clientReadObject(cfg_.get(), keys.library, keys.cacheMachine, keys.soapUrl,
                                      vyxDmObjTypePrintCfg, name.c_str()) != S_OK)
            continue;
        if (wordAt(cfg_.get(), kPcType) & 0xF0)
            continue;
        offered_.push_back(name);
    }
    // The names were copied into offered_ above; entries points into this list and must not be
    // used after this call.
    vyxdmobj_PartialObjectListFree(&names);
    std::string user, group;
    sessionUserAndGroup(lib_, 64, user, group);
    if (prefs_) {
        vyxcache_clientReadUserPrefs(prefs_.get(), keys.library, keys.cacheMachine, keys.soapUrl, libraryType(lib_),
                                     user.c_str(), 0);
        const auto* p = reinterpret_cast<const ClientPrefsCfg*>(prefs_.get());
        // With no favourites own_ stays empty, and the dialog then starts on the list of all
        // configurations.
        const auto* own = static_cast<const PartialObject*>(p->favouritePrinters.pArray.get());
        // Favourites are taken by name, without the read and the type check made for offered_. One
        // that cannot be read shows up in configChosen, which then leaves Print disabled.
        for (DWORD i = 0; own && i < p->favouritePrinters.dwNumInList; ++i)
            own_.push_back(fieldText(own[i].hdr.achName, 0, 65));
    }
    enableControl(kPrintPrint, false);
    setChecked(own_.empty() ? kPrintAllConfigs : kPrintOwnConfigs, 1);
    control(kPrintCopiesSpin)->setRange(1, kMaxCopies);
    control(kPrintCopiesSpin)->setValue(1);
    setItemText(kPrintCopies, "1");
    setChecked(kPrintAllPages, 1);
    setChecked(kPrintNow, 1);
    // Covers the time and date fields with their spin controls, which are numbered in one run;
    // onCommand enables the same run for printing later.
    for (int id = kPrintTime; id <= kPrintDays; ++id)
        enableControl(id, false);
    showOptions();
    // Minutes may go below zero, so that a later day can be combined with an earlier time of day:
    // one day and -60 minutes is 23 hours after the dialog opened.
    control(kPrintMinutes)->setRange(-kMinuteRange, kMinuteRange);
    control(kPrintMinutes)->setValue(0);
    control(kPrintDays)->setRange(0, kDayRange);
    control(kPrintDays)->setValue(0);
    showTimes();
    fillConfigs();
    // The keyboard starts in the list of configurations, the choice the
    // person makes first, not on the button of a list that may not show.
    setFocus(kPrintConfigs);
    // By the usual dialog convention, false says that the focus has been set here and the default
    // focus is not wanted.
    return false;
}

void PrintDialog::fillConfigs()
{
    plat::Control* list = control(kPrintConfigs);
    list->clearItems();
    // The previous choice is dropped before the list is refilled, so Print cannot send a
    // configuration that is no longer selected, even when the new list is empty.
    chosen_ = false;
    enableControl(kPrintPrint, false);
    const std::vector<std::string>& names = isChecked(kPrintOwnConfigs) ? own_ : offered_;
    for (const std::string& n : names)
        list->addItem(n);
    const std::string preferred =
        prefs_ ? fieldText(reinterpret_cast<const ClientPrefsCfg*>(prefs_.get())->achDefaultPrinter, 0, 65)
               : std::string();
    int pick = -1;
    // The comparison ignores case, and an empty default name matches nothing. If several rows
    // match, the last one is taken.
    for (int i = 0; i < list->itemCount(); ++i)
        if (!preferred.empty() && equalsIgnoringCase(list->itemText(i), preferred))
            pick = i;
    // Without the user's default among them the first is chosen (the only
    // one, or the first of several), so that Print works without a click first.
    if (pick < 0 && list->itemCount() > 0)
        pick = 0;
    if (pick >= 0) {
        list->setSelection(pick);
        configChosen();
    } else {
        // An empty list still needs this call, to hide and disable the options left from the
        // configuration chosen before.
        showOptions();
    }
}

void PrintDialog::configChosen()
{
    const plat::Control* list = control(kPrintConfigs);
    const int row = list->selection();
    if (row < 0 || !cfg_)
        return;
    const CacheKeys keys = cacheKeys(lib_);
    // Replaces the content of cfg_ with the selected configuration. chosen_ records whether the
    // read succeeded; showOptions and print rely on it to know that cfg_ is valid, so it has to be
    // set before showOptions runs.
    chosen_ = vyxcache_clientReadObject(cfg_.get(), keys.library, keys.cacheMachine, keys.soapUrl,
                                        vyxDmObjTypePrintCfg, list->itemText(row).c_str()) == S_OK;
    showOptions();
    enableControl(kPrintPrint, chosen_);
}

// Without an orientation of its own the configuration prints each paper
// the way it lies: portrait, or landscape for a paper flagged so.
void PrintDialog::groupAFromPaper(int paper)
{
    const bool landscape = paperLandscape(cfg_.get(), paper);
    for (int mode = 1; mode <= 3; ++mode) {
        // Just one button stays enabled and checked, portrait or landscape. Automatic is switched
        // off here in either case, so the user cannot override the paper.
        const bool on = mode == (landscape ? 2 : 1);
        enableControl(kPrintGroupA + mode, on);
        setChecked(kPrintGroupA + mode, on);
    }
}

// Rebuilds the option controls from cfg_, or from zeros when no configuration is chosen. Anything
// the user had set is lost, so this belongs after a change of configuration and not after a change
// of a single option.
void PrintDialog::showOptions()
{
    const DmObj* cfg = cfg_.get();
    const bool have = chosen_ && cfg;
    const DWORD type = have ? printType(cfg) : 0;
    const DWORD priority = have ? wordAt(cfg, kPcPriority) : 0;
    const DWORD allowed = have ? wordAt(cfg, kPcAllowed) : 0;
    const DWORD defaults = have ? wordAt(cfg, kPcDefaults) : 0;
    // These two bits open more than the priority: paper size, source, copies, collating and page
    // range also stay disabled without them. Orientation, sides and colour depend on the allowed
    // mask alone.
    const bool open = (priority & 0x30) != 0;
    const bool printer = type == kPrintTypePrinter;

    plat::Control* combo = control(kPrintPriority);
    combo->clearItems();
    const PriorityChoices choices = priorityChoices(priority);
    for (int p : choices.priorities) {
        // The priority travels as item data, because the row does not tell it: with 5 and 6
        // offered, row 0 is priority 5. The texts 4010 to 4012 stand for 4 to 6.
        const int item = combo->addItem(rscText(kPriorityText + static_cast<UINT>(p - 4)), static_cast<DWORD>(p));
        if (p == choices.selected)
            combo->setSelection(item);
    }
    enableControl(kPrintPriority, have && open);

    plat::Control* sizes = control(kPrintPaperSize);
    sizes->clearItems();
    for (int i = 0; have && printer && i < kPcPaperCount; ++i) {
        if (!paperOffered(cfg, i))
            continue;
        // Papers that are not offered are skipped, so row and table index differ; the index is
        // kept as item data. With papers 0 and 3 offered, row 1 carries 3.
        const int item = sizes->addItem(paperName(cfg, i), static_cast<DWORD>(i));
        // A default paper that is not offered leaves the list without a selection. If the list is
        // enabled, fillRequest then refuses until the user picks a size.
        if (i == defaultPaper(cfg))
            sizes->setSelection(item);
    }
    for (int id : {kPrintPaperSizeLabel, kPrintPaperSize}) {
        showControl(id, printer);
        enableControl(id, open && (allowed & (1u << 11)));
    }

    plat::Control* sources = control(kPrintSource);
    sources->clearItems();
    for (int i = 0; have && printer && i < kPcSourceCount; ++i) {
        const std::string source =
            fieldText(cfg, kPcSources + kPcSourceSize * static_cast<std::size_t>(i), kPcSourceSize);
        if (source.empty())
            continue;
        const int item = sources->addItem(source, static_cast<DWORD>(i));
        // The default is compared with the slot number and not with the row, since empty slots get
        // no row.
        if (static_cast<DWORD>(i) == wordAt(cfg, kPcDefaultSource))
            sources->setSelection(item);
    }
    for (int id : {kPrintSourceLabel, kPrintSource}) {
        showControl(id, printer);
        enableControl(id, open && (allowed & (1u << 12)));
    }

    // A configured maximum of 0 becomes 1. The range is set before the value, and the text field
    // is written separately because it is read-only and follows the spin control.
    const int maxCopies = have ? std::max<int>(1, static_cast<int>(wordAt(cfg, kPcMaxCopies))) : kMaxCopies;
    control(kPrintCopiesSpin)->setRange(1, maxCopies);
    control(kPrintCopiesSpin)->setValue(1);
    setItemText(kPrintCopies, "1");
    for (int id : {kPrintCopiesLabel, kPrintCopies, kPrintCopiesSpin}) {
        showControl(id, printer);
        enableControl(id, open && (allowed & (1u << 8)));
    }

    showControl(kPrintCollate, printer);
    // Collating needs its own bit 9 and also bit 8, which lets the user change the number of
    // copies.
    enableControl(kPrintCollate, open && (allowed & 0x300) == 0x300);
    setChecked(kPrintCollate, (defaults & 0x100) ? 1 : 0);

    for (int id = kPrintRangeLabel; id <= kPrintPages; ++id) {
        showControl(id, printer);
        enableControl(id, open && (allowed & (1u << 10)));
    }
    setChecked(kPrintAllPages, 1);
    setChecked(kPrintPageRange, 0);
    // Must come after the loop, which may have enabled this field along with the others. It opens
    // when the user picks the page range; see onCommand.
    enableControl(kPrintPages, false);

    // Group A: orientation.
    const bool groupAShown = have && type != 0 && type != kPrintTypeNoOptions;
    for (int id = kPrintGroupA; id <= kPrintGroupA + 3; ++id)
        showControl(id, groupAShown);
    const DWORD defaultA = defaults & 0x7;
    // The configuration's own orientation counts here for the printer type alone. Other types, and
    // a printer whose default is 0, take the orientation from the default paper below.
    if (groupAShown && printer && defaultA >= 1 && defaultA <= 3) {
        for (int mode = 1; mode <= 3; ++mode) {
            // Mode 1 is bit 0, so an allowed value of 0x5 enables portrait and automatic and
            // leaves landscape disabled.
            enableControl(kPrintGroupA + mode, (allowed >> (mode - 1)) & 1);
            setChecked(kPrintGroupA + mode, static_cast<DWORD>(mode) == defaultA);
        }
        enableControl(kPrintGroupA, (allowed & 0x7) != 0);
    } else if (groupAShown) {
        groupAFromPaper(defaultPaper(cfg));
    }

    // Group B: sides.
    const bool groupBShown = have && type != kPrintTypeNoOptions && (allowed & 0x38);
    // A number and not a mask: defaults of 0x10 give 2, the long edge.
    const DWORD defaultB = (defaults >> 3) & 0x7;
    for (int id = kPrintGroupB; id <= kPrintGroupB + 3; ++id)
        showControl(id, groupBShown);
    for (int mode = 1; groupBShown && mode <= 3; ++mode) {
        // Mode 1 is bit 3 and mode 3 is bit 5. A default that is not allowed appears checked but
        // disabled, and checkedMode then returns 0 for the group.
        enableControl(kPrintGroupB + mode, (allowed >> (2 + mode)) & 1);
        setChecked(kPrintGroupB + mode, static_cast<DWORD>(mode) == defaultB);
    }

    // Group C: colour.
    const bool groupCAllowed = (allowed & 0xC0) != 0;
    const DWORD defaultC = (defaults >> 6) & 0x3;
    for (int id = kPrintGroupC; id <= kPrintGroupC + 2; ++id) {
        showControl(id, printer);
        // The first button tests bit 6 and the second bit 7; the label is enabled as soon as
        // either bit is set.
        enableControl(id, groupCAllowed && (id == kPrintGroupC || ((allowed >> (6 + id - kPrintGroupC - 1)) & 1)));
    }
    for (int mode = 1; printer && groupCAllowed && mode <= 2; ++mode)
        setChecked(kPrintGroupC + mode, static_cast<DWORD>(mode) == defaultC);
}

void PrintDialog::paperChosen()
{
    const plat::Control* sizes = control(kPrintPaperSize);
    const int item = sizes->selection();
    if (item < 0 || !chosen_)
        return;
    const DWORD defaultA = wordAt(cfg_.get(), kPcDefaults) & 0x7;
    // The same condition as in showOptions: where a printer configuration has its own orientation,
    // another paper must not change the user's choice. Otherwise the orientation follows the new
    // paper.
    if (printType(cfg_.get()) == kPrintTypePrinter && defaultA >= 1 && defaultA <= 3)
        return;
    groupAFromPaper(static_cast<int>(sizes->itemData(item)));
}

void PrintDialog::showTimes()
{
    setItemText(kPrintTime, localTimeText(created + minuteOffset_));
    setItemText(kPrintDate, localDateText(created + dayOffset_));
}

void PrintDialog::onEvent(const plat::ControlEvent& event)
{
    using E = plat::ControlEvent;
    if (event.controlId == kPrintConfigs && event.kind == E::kSelectionChanged) {
        // An event without a selected row is ignored, so the options of the last configuration
        // stay as they are.
        if (control(kPrintConfigs)->selection() >= 0)
            configChosen();
        return;
    }
    if (event.controlId == kPrintConfigs && event.kind == E::kDoubleClicked) {
        // Works without checking the Print button, since print itself returns when no
        // configuration has been read.
        print();
        return;
    }
    if (event.controlId == kPrintPaperSize && event.kind == E::kSelectionChanged) {
        paperChosen();
        return;
    }
    if (event.kind == E::kValueChanged) {
        // The offsets are kept in seconds: 30 minutes become 1800 and two days 172800.
        const int value = control(event.controlId) ? control(event.controlId)->value() : 0;
        if (event.controlId == kPrintMinutes)
            minuteOffset_ = value * 60;
        else if (event.controlId == kPrintDays)
            dayOffset_ = value * 86400;
        else if (event.controlId == kPrintCopiesSpin)
            setItemText(kPrintCopies, std::to_string(value));
        showTimes();
        return;
    }
    Dialog::onEvent(event);
}

void PrintDialog::onCommand(UINT id)
{
    switch (id) {
    case kPrintOwnConfigs:
    // Changing the list drops the chosen configuration and its options, and fillConfigs picks a
    // row again.
    case kPrintAllConfigs: fillConfigs(); break;
    case kPrintAllPages:
    case kPrintPageRange: enableControl(kPrintPages, isChecked(kPrintPageRange) != 0); break;
    case kPrintNow:
    case kPrintLater:
        for (int c = kPrintTime; c <= kPrintDays; ++c)
            enableControl(c, isChecked(kPrintLater) != 0);
        break;
    case kPrintPrint: print(); break;
    default: Dialog::onCommand(id);
    }
}

// Turns the state of the controls into the request record. It reads cfg_ and request_ without
// testing them, so chosen_ must be true and request_ present, which print checks. E_FAIL means
// that no usable paper size is selected; the record is then half filled and must not be sent.
HRESULT PrintDialog::fillRequest()
{
    DmObj* req = request_.get();
    const DmObj* cfg = cfg_.get();
    // Initialised again for each print, since fields such as the paper source are written below in
    // some cases only.
    vyxdmobj_ObjectInitialize(req, libraryType(lib_), vyxDmObjTypePrintRequest, nullptr);
    setFieldText(req, kPrintReqCfgName, 65, fieldText(cfg->hdr.achName, 0, 65));
    const plat::Control* combo = control(kPrintPriority);
    const DWORD priority = combo->selection() >= 0 ? combo->itemData(combo->selection()) : 5;
    // The priority takes bits 9 to 12 of the options; 5 becomes 0xA00. Without a selection 5 is
    // used.
    DWORD options = (priority & 0xF) << 9;
    if (wordAt(cfg, kPcDelayed) & 0x7)
        options |= 1u << 13;
    const DWORD type = printType(cfg);
    const DWORD allowed = wordAt(cfg, kPcAllowed);
    // One copy stands unless the copies field is enabled further down.
    setWordAt(req, kPrintReqCopies, 1);
    if (type != kPrintTypeNoOptions) {
        int paper = defaultPaper(cfg);
        std::string paperText = paperName(cfg, paper);
        const plat::Control* sizes = control(kPrintPaperSize);
        // A disabled list means that the configuration decides, and its default paper is sent. An
        // enabled list must have a selected row with a name.
        if (sizes->isEnabled()) {
            if (sizes->selection() < 0)
                return E_FAIL;
            paper = static_cast<int>(sizes->itemData(sizes->selection()));
            paperText = sizes->itemText(sizes->selection());
            if (paperText.empty())
                return E_FAIL;
        }
        setFieldText(req, kPrintReqPaperSize, 65, paperText);
        const plat::Control* sources = control(kPrintSource);
        if (type == kPrintTypePrinter && sources->isEnabled() && sources->selection() >= 0)
            setFieldText(req, kPrintReqSource, kPcSourceSize, sources->itemText(sources->selection()));
        if (control(kPrintCopies)->isEnabled())
            setWordAt(req, kPrintReqCopies, static_cast<DWORD>(control(kPrintCopiesSpin)->value()));
        if (type == kPrintTypePrinter) {
            const plat::Control* collate = control(kPrintCollate);
            if (collate->isVisible() && collate->isEnabled() && collate->checked())
                options |= 1u << 8;
        }
        const DWORD defaultA = wordAt(cfg, kPcDefaults) & 0x7;
        // With no configured orientation the paper in the request decides: 2 for one flagged
        // landscape, otherwise 1. In the other branch the number of the checked button is used, or
        // 0 if none is both enabled and checked.
        if (defaultA == 0)
            options |= paperLandscape(cfg, paper) ? 2u : 1u;
        else
            options |= static_cast<DWORD>(checkedMode(*this, kPrintGroupA + 1, 3));
        if (type == kPrintTypePrinter) {
            if (allowed & 0x38)
                options |= static_cast<DWORD>(checkedMode(*this, kPrintGroupB + 1, 3)) << 3;
            options |= static_cast<DWORD>(checkedMode(*this, kPrintGroupC + 1, 2)) << 6;
        }
    }
    // Example: priority 5, collated, portrait, both sides on the long edge and colour give 0xA00 +
    // 0x100 + 1 + (2 << 3) + (2 << 6) = 0xB91, or 0x2B91 with the delay bit.
    setWordAt(req, kPrintReqOptions, options);
    // Zero stands for printing now. Otherwise both offsets are added to the opening time, so 30
    // minutes and one day give 88200 seconds after it.
    const std::time_t when = isChecked(kPrintLater) ? created + minuteOffset_ + dayOffset_ : 0;
    setWordAt(req, kPrintReqTime, static_cast<DWORD>(when));
    return S_OK;
}

void PrintDialog::print()
{
    if (control(kPrintConfigs)->selection() < 0 || !chosen_ || !request_)
        return;
    // Nothing is sent when the request cannot be filled. The dialog stays open, and lastResult
    // keeps the failure as its result unless a later print replaces it.
    if (fillRequest() != S_OK) {
        lastResult = E_FAIL;
        return;
    }
    DWORD processed = 0;
    lastResult = vyxprintcmd_printBatches(&processed, docs_, request_.get(), cmd_, handle(), lib_);
    // Rows are added whatever lastResult says, so documents handled before a failure still show
    // their status.
    addResultRows(processed);
}

void PrintDialog::addResultRows(DWORD processed)
{
    plat::Control* results = control(kPrintResults);
    const auto* ids = docs_ ? static_cast<const DocId*>(docs_->pArray.get()) : nullptr;
    const bool brixom = libraryType(lib_) == vyxLibTypeBrixomDS;
    // Shows the first processed documents of the list. Both limits apply, so a count larger than
    // the list cannot read past its end. Earlier rows are not cleared here, and a second print
    // adds to them.
    for (DWORD i = 0; ids && i < processed && i < docs_->dwNumInList; ++i) {
        char status[512] = {};
        vyxutilcmd_cmdGetReturnStatusStringForDocId(status, sizeof status, &ids[i]);
        std::vector<std::string> cells;
        if (brixom) {
            // An empty version gets a text of its own, so the column is not left blank.
            std::string version = fieldText(&ids[i], 482, 10);
            if (version.empty())
                version = rscText(kNoVersionText);
            cells = {documentName(ids[i]), version, status};
        } else {
            cells = {documentName(ids[i]), status};
        }
        addResultRow(results, cells, handle());
    }
}

} // namespace clcmd

// ---- The command -----------------------------------------------------------------------------

namespace {

// Context handed through a void pointer to reloadRequest. It owns neither record, and it lives on
// the stack of vyxprintcmd_printBatches, so it must not be kept after the batch call returns.
struct BatchRequest {
    const DmObj* request;
    DmCmd* cmd;
};

// Before every batch the command carries the request, marked as sent.
void loadRequest(const DmObj* request, DmCmd* cmd)
{
    // Copies kPrintReqSize bytes over the command's data area. The request must therefore be a
    // separate record and not that area itself, because memcpy does not allow overlapping blocks.
    std::memcpy(textAt(cmd, kCmdData1), request, kPrintReqSize);
    setWordAt(cmd, kCmdPrintSent, 1);
}

void reloadRequest(utlVyxList*, void* context)
{
    const auto* batch = static_cast<const BatchRequest*>(context);
    loadRequest(batch->request, batch->cmd);
}

} // namespace

// Shared by the dialog and the non-interactive path. processed may be null; otherwise it is zeroed
// before the arguments are checked, so a refused call reports no documents.
HRESULT vyxprintcmd_printBatches(DWORD* processed, utlVyxList* docIds, const DmObj* request, DmCmd* cmd, HWND parent,
                                 ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxprintcmd_printBatches");
    if (processed)
        *processed = 0;
    if (!docIds || !request || !cmd || !lib)
        return E_FAIL;
    cmd->cmdId = 28;
    loadRequest(request, cmd);
    BatchRequest context{request, cmd};
    // A silent command turns the error display of the batch routine off; the outcome still comes
    // back in the result.
    const BOOL showErrors = (cmdFlags(cmd) & flag::kSilent) ? 0 : 1;
    return vyxutilcmd_multidocProcessDocumentCmd(docIds, cmd, parent, lib, kPrintStatusText, showErrors,
                                                 reloadRequest, &context, processed);
}

HRESULT vyxprintcmd_cmdPrint(utlVyxList* docIds, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxprintcmd_cmdPrint");
    // An empty list of documents is a failure here, so the dialog never opens without something to
    // print.
    if (!lib || !cmd || !docIds || docIds->dwNumInList == 0)
        return E_FAIL;
    if (isInteractive(cmd)) {
        vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
        PrintDialog dialog(docIds, cmd, lib);
        dialog.doModal(ownerOr(parent));
        // Returns the outcome of the last print tried in the dialog, not a sum over several
        // prints.
        return dialog.lastResult;
    }
    ObjectRecord request(libraryType(lib), vyxDmObjTypePrintRequest);
    if (!request)
        return E_OUTOFMEMORY;
    // The caller has placed the request in the command's data area. It is copied out first because
    // loadRequest writes to that same area before the batches run.
    std::memcpy(request.get(), textAt(cmd, kCmdData1), kPrintReqSize);
    // Set after the copy, which would overwrite them, so the types do not depend on what the
    // caller put in the header.
    request.get()->hdr.objType = vyxDmObjTypePrintRequest;
    request.get()->hdr.libType = libraryType(lib);
    return vyxprintcmd_printBatches(nullptr, docIds, request.get(), cmd, parent, lib);
}
