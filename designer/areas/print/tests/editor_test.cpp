// designer/areas/print/tests/editor_test.cpp — the print configuration
// editor and its method settings: the printer setup over the spooler's
// capabilities, the members of a group of queues, and the editor driven as
// a user drives it over a Holdfast library, with a private CUPS scheduler
// whose printers it sets up.

#include "designer/areas/print/printcfgdlg.h"
#include "designer/areas/print/printmethods.h"

#include "designer/areas/common/tests/areatest.h"
#include "designer/core/tests/holdfastlib.h"
#include "platform/spooler/tests/privatecupsd.h"

#include "platform/module.h"
#include "platform/headless.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace cfgpr;
using V = std::vector<std::string>;

// Tests the method settings twice over. The plain tests call the functions of printmethods.h on a
// blank record in memory and look at its fields; the PrintEditor tests drive the dialogs by script
// and then read the configuration back from the library, so they judge what was stored and not
// what the dialog held. The scheduler behind this pointer is shared by the whole run: the
// environment below starts it before the first test and ends it after the last. A dialog's answer
// must be registered before the dialog opens.
qantest::PrivateCupsd* cups = nullptr;

// gtest calls SetUp before the first test and TearDown after the last. The scheduler is started in
// SetUp and not in a constructor, so registering the environment during static initialisation
// starts nothing yet.
class CupsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { cups = new qantest::PrivateCupsd(QAN_PPD_FOLDER); }
    void TearDown() override
    {
        delete cups;
        cups = nullptr;
    }
};
// The registration has to happen before RUN_ALL_TESTS, which the initialiser of a namespace-scope
// constant does. gtest takes ownership of the environment, so it must not be deleted here.
const auto* const kCupsEnvironment = ::testing::AddGlobalTestEnvironment(new CupsEnvironment);

// Builds a zeroed record and has it initialised as a print configuration of a Holdfast library.
// The name is written last, so the initialisation cannot overwrite it.
std::unique_ptr<PrintCfg> blankConfig(const char* name = "")
{
    auto cfg = std::make_unique<PrintCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(cfg.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypePrintCfg, nullptr);
    vyxutil_utlSafeStrcpy(cfg->hdr.achName, sizeof cfg->hdr.achName, name);
    return cfg;
}

// listedPapers returns indexes into cfg.printers, not names. The names are copied out, so a list
// taken earlier stays valid when the record changes.
V papersOf(const PrintCfg& cfg)
{
    V out;
    for (int i : listedPapers(cfg))
        out.emplace_back(cfg.printers[i].achName);
    return out;
}

// The paper sources named (the stored form keeps the names, not their count).
V binsOf(PrintCfg& cfg)
{
    // PrinterOptions holds references into the record, which is why this helper cannot take cfg as
    // const.
    PrinterOptions o = printerOptions(cfg);
    V out;
    // Reading stops at the first empty name, so a gap would hide the sources behind it. The bound
    // is tested first, which keeps the loop out of an eleventh name when all ten are filled.
    for (int i = 0; i < kMaxBins && o.binNames[i][0]; ++i)
        out.emplace_back(o.binNames[i]);
    return out;
}

// Describes a made-up printer with numbered papers and trays, so an index can be read off a name:
// "paper-5" is entry 5.
plat::PrinterDetails printerWith(int papers, int bins)
{
    plat::PrinterDetails p;
    p.name = "Wide";
    p.driver = "Generic";
    p.port = "file:///dev/null";
    for (int i = 0; i < papers; ++i)
        p.paperNames.push_back("paper-" + std::to_string(i));
    for (int i = 0; i < bins; ++i)
        p.sourceNames.push_back("tray-" + std::to_string(i));
    // A paper is in use only from six papers on, and a tray only from four. With smaller counts
    // none is named, and the setup is expected to fall back to index 0.
    p.paperInUse = papers > 5 ? "paper-5" : "";
    p.sourceInUse = bins > 3 ? "tray-3" : "";
    return p;
}

TEST(PrinterSetup, PapersAndSourcesAreCutToWhatTheRecordHolds)
{
    // The first row goes over both limits: 250 papers become 200 and 12 sources become 10, while
    // the entries in use, 5 and 3, lie inside the cut and stay the defaults. The other rows leave
    // one of the two lists empty.
    struct Case { int papers, bins; std::size_t listed, sources; LONG defaultPaper, defaultBin; } cases[] = {
        {250, 12, 200, 10, 5, 3},
        {2, 0, 2, 0, 0, 0},
        {0, 2, 0, 2, 0, 0},
    };
    for (const Case& c : cases) {
        auto cfg = blankConfig("Queue");
        // Cutting the lists is no error: the result is kStored even with 250 papers. Only names
        // that are too long make the setup refuse.
        ASSERT_EQ(applyPrinterSetup(*cfg, printerWith(c.papers, c.bins)), SetupResult::kStored);
        EXPECT_EQ(papersOf(*cfg).size(), c.listed) << c.papers;
        EXPECT_EQ(binsOf(*cfg).size(), c.sources) << c.bins;
        PrinterOptions o = printerOptions(*cfg);
        EXPECT_EQ(cfg->lValue, c.defaultPaper);
        EXPECT_EQ(o.defaultBin, c.defaultBin);
        // With no papers the default index is 0 as well but points at no paper, so the offered
        // flag is checked only when something is listed.
        if (c.listed) {
            EXPECT_EQ(cfg->printers[cfg->lValue].dwFlags & 1u, 1u) << "the default paper is offered";
        }
        // The allowed options and the device fields must agree: an empty paper list clears the
        // paper bit in both.
        EXPECT_EQ((o.allowed & kAllowPaper) != 0, c.listed > 0);
        EXPECT_EQ((o.allowed & kAllowSource) != 0, c.sources > 0);
        EXPECT_EQ((o.deviceFields & kDmPaperSize) != 0, c.listed > 0);
    }
}

TEST(PrinterSetup, NamesThatDoNotFitAreRefusedBeforeAnythingIsCleared)
{
    const std::string tooLong(300, 'x');
    // A pointer to member selects the name to spoil, so one loop covers all three results.
    struct Case { const char* what; std::string plat::PrinterDetails::*field; SetupResult result; } cases[] = {
        {"device", &plat::PrinterDetails::name, SetupResult::kDeviceTooLong},
        {"driver", &plat::PrinterDetails::driver, SetupResult::kDriverTooLong},
        {"port", &plat::PrinterDetails::port, SetupResult::kPortTooLong},
    };
    for (const Case& c : cases) {
        auto cfg = blankConfig("Queue");
        ASSERT_EQ(applyPrinterSetup(*cfg, printerWith(3, 2)), SetupResult::kStored);
        // The second printer has one paper and one tray against three and two before. Had the
        // setup cleared or refilled the lists before checking the names, the counts below would
        // show it.
        plat::PrinterDetails next = printerWith(1, 1);
        next.*c.field = tooLong;
        EXPECT_EQ(applyPrinterSetup(*cfg, next), c.result) << c.what;
        EXPECT_EQ(papersOf(*cfg), (V{"paper-0", "paper-1", "paper-2"})) << c.what << ": the papers stay";
        EXPECT_EQ(binsOf(*cfg).size(), 2u) << c.what;
        EXPECT_STREQ(cfg->print.type2.achText1, "Wide") << c.what;
    }
    // Names at or over a field's width end with their terminator inside it.
    auto cfg = blankConfig("Queue");
    plat::PrinterDetails wide = printerWith(0, 0);
    // A paper name of 90 characters is cut to 63 and a source name of 40 to 32, since the fields
    // are 64 and 33 characters wide and the terminator needs one.
    wide.paperNames = {std::string(90, 'p')};
    wide.sourceNames = {std::string(40, 's')};
    ASSERT_EQ(applyPrinterSetup(*cfg, wide), SetupResult::kStored);
    EXPECT_EQ(std::string(cfg->printers[0].achName).size(), kPaperNameWidth - 1);
    EXPECT_EQ(binsOf(*cfg).front().size(), 32u);
}

// Allowed options and defaults are packed differently: bit 8 means copies in the first and collate
// in the second, where collate is bit 9 in the first. For a printer that can do everything the
// values are 0x3FF and 0x189.
TEST(PrinterSetup, TheOptionsFollowWhatThePrinterSupports)
{
    // Options the printer lacks still get a usable default where one is needed: without colour,
    // the colour field at bits 6 and 7 holds 1 for monochrome, while the duplex default stays 0.
    struct Case { bool duplex, colour, copies, collate; DWORD allowed, defaults; } cases[] = {
        {false, false, false, false, kAllowOrientation, 1u | (1u << 6)},
        {true, true, true, true, kAllowOrientation | kAllowDuplex | kAllowColour | kAllowCopies | kAllowCollate,
         1u | (1u << 3) | (2u << 6) | kDefaultCollate},
        {false, true, true, false, kAllowOrientation | kAllowColour | kAllowCopies, 1u | (2u << 6)},
    };
    for (const Case& c : cases) {
        auto cfg = blankConfig("Queue");
        // No papers and no sources, so their bits stay out of the allowed mask and it can be
        // compared as a whole.
        plat::PrinterDetails p = printerWith(0, 0);
        p.duplex = c.duplex;
        p.colour = c.colour;
        p.copies = c.copies;
        p.collate = c.collate;
        ASSERT_EQ(applyPrinterSetup(*cfg, p), SetupResult::kStored);
        PrinterOptions o = printerOptions(*cfg);
        EXPECT_EQ(o.allowed, c.allowed) << c.duplex << c.colour << c.copies << c.collate;
        EXPECT_EQ(o.defaults, c.defaults);
        // One copy is the default even for a printer that does not support a number of copies.
        EXPECT_EQ(o.copies, 1);
    }
}

TEST(PrinterSetup, TheOptionsDialogOffersWhatThePrinterSupports)
{
    qantest::UiScript ui;
    auto cfg = blankConfig("Queue");
    plat::PrinterDetails p = printerWith(2, 2);
    p.colour = true;
    p.copies = true;
    ASSERT_EQ(applyPrinterSetup(*cfg, p), SetupResult::kStored);
    // Registered before editPrinterOptions opens the dialog. The checks in it follow the lists
    // while the boxes are changed, before OK writes anything back.
    ui.answerOnce(kPrinterOptionsDialog, [&](plat::DialogDriver& d) {
        for (int id : {kPoDuplex1, kPoDuplex2, kPoDuplex3, kPoDuplex})
            EXPECT_FALSE(d.control(id)->isEnabled()) << "no duplex on this printer";
        EXPECT_FALSE(d.control(kPoCollate)->isEnabled());
        EXPECT_FALSE(d.control(kPoFixed)->isEnabled()) << "never the user's";
        EXPECT_TRUE(d.control(kPoColour2)->isEnabled());
        EXPECT_EQ(d.items(kPoOrientation), (V{"The printer's own", "Portrait", "Landscape", "Rotated landscape"}));
        // Taking away an allowed orientation removes it from the list of defaults at once. In the
        // record it clears the middle of the three bits, so 7 becomes 5 below.
        ASSERT_TRUE(d.setCheck(kPoOrientation2, false));
        EXPECT_EQ(d.items(kPoOrientation), (V{"The printer's own", "Portrait", "Rotated landscape"}));
        // Colour was the default here, as the printer supports it. When it is no longer allowed,
        // the default has to move to what is left: the field at bits 6 and 7 goes from 2 to 1.
        ASSERT_TRUE(d.setCheck(kPoColour2, false));
        EXPECT_EQ(d.items(kPoColour), (V{"Monochrome"})) << "the colour default gave way";
        // More than the limit is accepted in the field and cut when stored: 20000 becomes 9999.
        ASSERT_TRUE(d.type(kPoCopiesCount, "20000"));
        ASSERT_TRUE(d.selectText(kPoSourceList, "tray-1"));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    ASSERT_TRUE(editPrinterOptions({}, *cfg));
    PrinterOptions o = printerOptions(*cfg);
    EXPECT_EQ(o.allowed & kAllowOrientation, 0x5u);
    EXPECT_EQ(o.allowed & kAllowColour, 1u << 6);
    EXPECT_EQ(o.allowed & kAllowDuplex, 0u);
    EXPECT_EQ((o.defaults >> 6) & 3u, 1u) << "monochrome";
    EXPECT_EQ(o.copies, 9999);
    EXPECT_EQ(o.defaultBin, 1);
}

TEST(GroupOfQueues, RemovingMembersKeepsTheDefaultOnItsQueue)
{
    auto cfg = blankConfig("Group");
    // -1 means that no entry is the default. It is set before the first member is added, so that
    // the mark on C alone decides.
    cfg->print.type4.lValue = -1;
    for (const char* q : {"A", "B", "C", "D"})
        ASSERT_TRUE(addGroupMember(*cfg, {q, "Type", "x", 0, std::string(q) == "C"}));
    ASSERT_EQ(cfg->print.type4.lValue, 2);
    // A, B, C, D with default 2 become B, C, D with default 1: the index has to drop by one when
    // an entry before the default goes, or D would become the default.
    ASSERT_TRUE(removeGroupMember(*cfg, 0));
    EXPECT_EQ(cfg->print.type4.lValue, 1);
    EXPECT_STREQ(cfg->print.type4.entries[1].achText1, "C") << "the same queue stays the default";
    EXPECT_FALSE(removeGroupMember(*cfg, 1)) << "the default goes only when it is alone";
    // D lies behind the default, so the index stays 1; removing B afterwards moves C to entry 0. C
    // is then alone and may go, which puts the index back to -1.
    ASSERT_TRUE(removeGroupMember(*cfg, 2));
    ASSERT_TRUE(removeGroupMember(*cfg, 0));
    ASSERT_EQ(groupMembers(*cfg).size(), 1u);
    EXPECT_TRUE(removeGroupMember(*cfg, 0));
    EXPECT_EQ(cfg->print.type4.lValue, -1);

    // All twenty places must be free again, so this also shows that the removals left no entry
    // behind.
    for (int i = 0; i < kMaxMembers; ++i)
        ASSERT_TRUE(addGroupMember(*cfg, {"Q" + std::to_string(i), "Type", "", 0, false}));
    EXPECT_FALSE(addGroupMember(*cfg, {"One more", "Type", "", 0, false})) << "twenty at most";
}

TEST(GroupOfQueues, AGroupThatReachesItselfIsFound)
{
    using Groups = std::map<std::string, V>;
    // Self is not in any of the maps, so it has to be recognised by its name, without regard to
    // case, and not by reading it. The last row is a ring of Mid and Deep that never comes back to
    // Self: a search that did not remember the groups it had visited would not end.
    struct Case { const char* what; Groups groups; V members; bool loops; } cases[] = {
        {"itself", {}, {"Self"}, true},
        {"itself in another case", {}, {"SELF"}, true},
        {"through another group", {{"Mid", {"Self"}}}, {"Plain", "Mid"}, true},
        {"two groups deep", {{"Mid", {"Deep"}}, {"Deep", {"self"}}}, {"Mid"}, true},
        {"a chain that ends", {{"Mid", {"Deep"}}, {"Deep", {"Plain"}}}, {"Mid"}, false},
        {"two groups in a ring that leave it out", {{"Mid", {"Deep"}}, {"Deep", {"Mid"}}}, {"Mid"}, false},
    };
    for (const Case& c : cases) {
        auto cfg = blankConfig("Self");
        setPrintMethod(*cfg, kMethodGroup);
        for (const std::string& m : c.members)
            addGroupMember(*cfg, {m, "Type", "", 0, false});
        // The lambda captures nothing, because QueueReader is a plain function pointer; the groups
        // reach it through the context argument.
        auto read = [](void* p, const std::string& name, PrintCfg& out) {
            const Groups& g = *static_cast<const Groups*>(p);
            const auto it = g.find(name);
            // A queue without an entry, such as Plain, is reported as not stored, and the chain
            // ends there.
            if (it == g.end())
                return false;
            // The record is cleared first, so members left from an earlier read cannot be taken
            // for members of this queue. Its name stays empty; the search has to go by the name it
            // asked for.
            out = PrintCfg{};
            setPrintMethod(out, kMethodGroup);
            for (const std::string& m : it->second)
                addGroupMember(out, {m, "Type", "", 0, false});
            return true;
        };
        // The context is a pointer to non-const and the case is const, so the map is copied.
        Groups groups = c.groups;
        EXPECT_EQ(groupReachesItself(*cfg, read, &groups), c.loops) << c.what;
    }
}

TEST(PlotMethod, TheDefaultsKeepTheBitsAboveTheirField)
{
    auto cfg = blankConfig("Plot");
    // Sets exactly the bits outside kPlotFlagBits, 25 to 31. After the defaults are applied the
    // value has to be 0xFEA756C9, which a plain assignment of the defaults would not give.
    cfg->print.type0.dwOptions = 0xFE000000u;
    applyPlotDefaults(*cfg);
    EXPECT_EQ(cfg->print.type0.dwOptions, 0xFE000000u | kPlotDefaultFlags);
    EXPECT_STREQ(cfg->print.type0.achPath3, "%filename%.plt");
}

// Gives each test a fresh library and the helpers that store, edit and read back a configuration.
// The repository prefix differs from that of the area tests, so the folders of the two fixtures do
// not meet.
class PrintEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int repositories = 0;
        // The library's command server stays loaded for the whole run.
        static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
        ASSERT_TRUE(pinned);
        designertest::holdfastLibrary(libraries, "cfgpr_editor_repository_" + std::to_string(++repositories));
        lib = libraries.at(0);
        // Errors are acknowledged; a question whether to replace is declined.
        ui.answerMessageBox([](const plat::SeenMessageBox& box) {
            // The buttons of a message box are in the low four bits of its type; the mask removes
            // the icon and the other flags before the comparison.
            return (box.type & 0xF) == plat::MB_YESNO ? plat::IDNO : plat::IDOK;
        });
    }
    // The editor in a mode, answered by body; the record it worked on.
    std::unique_ptr<PrintCfg> edit(LONG mode, const char* name, const std::function<void(plat::DialogDriver&)>& body,
                                   bool* stored = nullptr, long long (*clock)() = nullptr)
    {
        // Must come before doModal, which returns only when body has closed the dialog.
        ui.answerOnce(kPrintCfgDialog, body);
        // For a configuration that exists, the record carries just its name and the dialog fetches
        // the rest from the library. In new mode the name is left out, so body has to type one.
        auto record = blankConfig(mode == cfgarea::kModeNew ? "" : name);
        PrintCfgDialog dialog(lib, record.get(), mode, "");
        // The clock has to be in place before the dialog runs, since the last run is worked out
        // from it when the configuration is stored.
        if (clock)
            dialog.setClock(clock);
        dialog.doModal();
        if (stored)
            *stored = dialog.stored();
        return record;
    }
    // Reads a fresh copy by name. A failed read is reported but does not end the test, and the
    // caller then goes on with a blank record.
    std::unique_ptr<PrintCfg> read(const char* name)
    {
        auto record = blankConfig(name);
        EXPECT_EQ(vyxcfgutil_cfgobjRetrieveCfg(reinterpret_cast<DmObj*>(record.get()), lib, {}), S_OK) << name;
        return record;
    }
    // Returns void because gtest's ASSERT macros can be used only in functions that do. A failure
    // ends this helper, not the test that called it.
    void store(const PrintCfg& cfg)
    {
        ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<const DmObj*>(&cfg), nullptr, cfgarea::kModeNew,
                                                   lib, {}),
                  S_OK);
    }
    static V tabs(plat::DialogDriver& d)
    {
        V out;
        for (int i = 0; i < d.control(cfgarea::kQdTabs)->itemCount(); ++i)
            out.push_back(d.control(cfgarea::kQdTabs)->itemText(i));
        return out;
    }
    // Collects the texts of the boxes the script has recorded, so the tests compare the whole list
    // and not just the latest box.
    V messages()
    {
        V texts;
        for (const auto& box : ui.messageBoxes())
            texts.push_back(box.text);
        return texts;
    }

    qantest::UiScript ui;
    designertest::LibraryList libraries;
    ClientLib* lib = nullptr;
};

TEST_F(PrintEditor, ANewConfigurationStartsWithTheDefaultsAndTheMethodDecidesTheTabs)
{
    bool stored = false;
    auto record = edit(cfgarea::kModeNew, "", [&](plat::DialogDriver& d) {
        // Gives the value behind the chosen entry, not its position. The two differ for the
        // method: the old method is not in the list, so Printer is at position 1 with value 2, and
        // Group of Queues at position 3 with value 4.
        auto selected = [&](int id) { return d.control(id)->itemData(d.control(id)->selection()); };
        EXPECT_EQ(d.items(cfgarea::kQdType), (V{"Plot", "Printer", "Submit Command", "Group of Queues"}));
        EXPECT_EQ(selected(cfgarea::kQdType), static_cast<DWORD>(kMethodPrinter));
        EXPECT_EQ(selected(cfgarea::kQdState), 0u);
        EXPECT_EQ(selected(cfgarea::kQdPriority), 5u);
        EXPECT_EQ(selected(cfgarea::kQdKind), 0u);
        EXPECT_EQ(selected(cfgarea::kQdUnit), 2u) << "hours";
        EXPECT_EQ(d.control(cfgarea::kQdCount)->text(), "30");
        EXPECT_EQ(d.control(cfgarea::kQdHour)->text(), "1:00 am");
        EXPECT_EQ(tabs(d), (V{"General", "Schedule", "Print Method", "Callbacks"}));
        EXPECT_EQ(d.items(cfgarea::kQdState), (V{"Active", "Held", "Inactive"}));

        ASSERT_TRUE(d.select(cfgarea::kQdType, 3));
        EXPECT_EQ(tabs(d), (V{"General", "Schedule", "Print Method"})) << "a group has no callbacks";
        // Besides the callbacks a group also loses the state Held, and the list of states must be
        // refilled when the method changes.
        EXPECT_EQ(d.items(cfgarea::kQdState), (V{"Active", "Inactive"}));
        ASSERT_TRUE(d.select(cfgarea::kQdType, 0));
        EXPECT_EQ(tabs(d), (V{"General", "Schedule", "Print Method", "Callbacks"}));
        // The controls of the method are visible only on their own tab, so the tab is chosen
        // before visibility is checked.
        ASSERT_TRUE(d.select(cfgarea::kQdTabs, 2));
        EXPECT_EQ(d.control(kPcPlotOutput)->text(), "%filename%.plt");
        EXPECT_TRUE(d.control(kPcPlotOutput)->isVisible());
        EXPECT_FALSE(d.control(kPcPapers)->isVisible());

        // OK without a name shows the message and leaves the dialog open, so the same callback can
        // type the name and press OK again.
        ASSERT_TRUE(d.press(plat::IDOK));
        EXPECT_EQ(messages(), (V{"Please enter a name."})) << "nothing without a name";
        // The spaces around the name are dropped when storing; otherwise the read of "Plotter"
        // below would find nothing.
        ASSERT_TRUE(d.type(cfgarea::kQdName, "  Plotter  "));
        ASSERT_TRUE(d.press(plat::IDOK));
    }, &stored);
    EXPECT_TRUE(stored);
    auto back = read("Plotter");
    EXPECT_EQ(printMethodOf(*back), kMethodPlot);
    EXPECT_EQ(back->print.type0.dwOptions, kPlotDefaultFlags);
    // The priority is in the low four bits of dwFlags3; the rest is masked out.
    EXPECT_EQ(back->dwFlags3 & 0xF, 5u);
}

TEST_F(PrintEditor, ThePlotPageShowsItsDefaultsAndStoresEveryChoice)
{
    edit(cfgarea::kModeNew, "", [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.type(cfgarea::kQdName, "Plotter"));
        ASSERT_TRUE(d.select(cfgarea::kQdType, 0));
        ASSERT_TRUE(d.select(cfgarea::kQdTabs, 2));
        // The control numbers run on without gaps but the bits do not: 18 to 20 form a three-bit
        // choice of their own and have no check box. Control 9 is therefore bit 17, and control 10
        // is bit 21.
        const unsigned bits[] = {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 21, 22, 23, 24};
        for (int i = 0; i < 14; ++i)
            EXPECT_EQ(d.control(kPcPlotBit8 + i)->checked(), static_cast<int>((kPlotDefaultFlags >> bits[i]) & 1u))
                << "bit " << bits[i];
        // Three fields are changed from their defaults: bits 0 to 2 go from 1 to 3, bit 16 from 1
        // to 0, and bits 18 to 20 from 1 to 2.
        ASSERT_TRUE(d.select(kPcPlotA, 3));
        ASSERT_TRUE(d.type(kPcPlotAText, "Extents"));
        ASSERT_TRUE(d.setCheck(kPcPlotBit8 + 8, false));   // bit 16: the two short values count
        ASSERT_TRUE(d.type(kPcPlotValue2a, "0.5"));
        ASSERT_TRUE(d.selectText(kPcPlotC, "A named size"));
        ASSERT_TRUE(d.type(kPcPlotValue3c, "ISO A1"));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    auto back = read("Plotter");
    const DWORD f = back->print.type0.dwOptions;
    EXPECT_EQ(f & 7u, 3u);
    EXPECT_EQ(f & (1u << 16), 0u);
    EXPECT_EQ((f >> 18) & 7u, 2u);
    // Masks out the three changed fields and compares all remaining bits, so a page that writes
    // into a neighbouring field is caught.
    EXPECT_EQ(f & ~(7u | (1u << 16) | (7u << 18)), kPlotDefaultFlags & ~(7u | (1u << 16) | (7u << 18)))
        << "the other defaults as they were";
    EXPECT_STREQ(back->print.type0.achText1, "Extents");
    EXPECT_STREQ(back->print.type0.aachShort[0], "0.5");
    EXPECT_STREQ(back->print.type0.achName3, "ISO A1");
}

TEST_F(PrintEditor, AnIntervalMovesTheLastRunBackByTheWholeIntervalAndOnlyWhenItChanges)
{
    // Static, so the lambda can use it without a capture and still convert to the plain function
    // pointer that setClock takes.
    static constexpr long long kNow = 1'800'000'000;
    auto clock = []() { return kNow; };
    edit(cfgarea::kModeNew, "", [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.type(cfgarea::kQdName, "Nightly"));
        ASSERT_TRUE(d.select(cfgarea::kQdTabs, 1));
        ASSERT_TRUE(d.select(cfgarea::kQdKind, 1));
        EXPECT_TRUE(d.control(cfgarea::kQdCount)->isVisible());
        ASSERT_TRUE(d.type(cfgarea::kQdCount, "5000"));
        // The count is checked when its field loses the focus, so the focus has to be moved before
        // the corrected text can be read.
        ASSERT_TRUE(d.focus(cfgarea::kQdUnit));
        EXPECT_EQ(d.control(cfgarea::kQdCount)->text(), "1000") << "cut to the range when the field is left";
        ASSERT_TRUE(d.type(cfgarea::kQdCount, "30"));
        ASSERT_TRUE(d.press(plat::IDOK));
    }, nullptr, clock);
    auto back = read("Nightly");
    // The unit was left at hours, so 30 means 108000 seconds and the last run becomes 1799892000:
    // the first run is then due at once, not after a full interval.
    EXPECT_EQ(back->alValues[0], 30);
    EXPECT_EQ(back->alValues[1], kNow - 30 * 3600) << "thirty hours, not thirty seconds";

    // Modify without touching the interval keeps the service's last run.
    back->alValues[1] = 12345;
    // Stored in edit mode because the name exists by now. The value 12345 plays the part of a run
    // recorded since, and differs plainly from anything the clock would give.
    ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<DmObj*>(back.get()), nullptr, cfgarea::kModeEdit, lib,
                                               {}),
              S_OK);
    edit(cfgarea::kModeEdit, "Nightly", [&](plat::DialogDriver& d) {
        EXPECT_FALSE(d.control(cfgarea::kQdName)->isEnabled());
        EXPECT_FALSE(d.control(cfgarea::kQdType)->isEnabled());
        ASSERT_TRUE(d.press(plat::IDOK));
    }, nullptr, clock);
    EXPECT_EQ(read("Nightly")->alValues[1], 12345);
}

TEST_F(PrintEditor, TheStartHourReadsAsTheClockHasIt)
{
    // Hours count from 1 to 24, so 12 is noon and 24 is midnight. 0 and 25 lie just outside the
    // range and must show an empty field, not a wrapped hour.
    const std::pair<LONG, const char*> hours[] = {{1, "1:00 am"}, {12, "12:00 pm"}, {13, "1:00 pm"},
                                                  {24, "12:00 am"}, {0, ""}, {25, ""}};
    for (const auto& [hour, shown] : hours) {
        auto cfg = blankConfig(("Hour " + std::to_string(hour)).c_str());
        cfg->dwFlags4 = 2;   // calendar, daily
        cfg->alValues[3] = hour;
        store(*cfg);
        // hour and shown are captured by initialisers, because before C++20 a lambda cannot
        // capture structured bindings directly.
        edit(cfgarea::kModeView, cfg->hdr.achName, [&, hour = hour, shown = shown](plat::DialogDriver& d) {
            EXPECT_EQ(d.control(cfgarea::kQdHour)->text(), shown) << hour;
            EXPECT_FALSE(d.control(cfgarea::kQdApply)->isEnabled());
            ASSERT_TRUE(d.press(plat::IDOK));
        });
    }
}

TEST_F(PrintEditor, AWeeklyDayIsChosenByItsNameAndAMonthlyOneByItsNumber)
{
    edit(cfgarea::kModeNew, "", [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.type(cfgarea::kQdName, "Weekly"));
        ASSERT_TRUE(d.select(cfgarea::kQdTabs, 1));
        ASSERT_TRUE(d.select(cfgarea::kQdKind, 2));
        EXPECT_FALSE(d.control(cfgarea::kQdDay)->isEnabled()) << "daily needs no day";
        // Monthly is chosen first, to fill the list with 28 days, a number every month has.
        // Changing to weekly must then replace the entries: Sunday as the last one shows that no
        // numbers were left behind.
        ASSERT_TRUE(d.select(cfgarea::kQdFrequency, 2));
        EXPECT_EQ(d.items(cfgarea::kQdDay).size(), 28u);
        ASSERT_TRUE(d.select(cfgarea::kQdFrequency, 1));
        EXPECT_EQ(d.items(cfgarea::kQdDay).front(), "Monday");
        EXPECT_EQ(d.items(cfgarea::kQdDay).back(), "Sunday");
        ASSERT_TRUE(d.selectText(cfgarea::kQdDay, "Tuesday"));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    auto back = read("Weekly");
    // The frequency takes three bits of dwFlags4 from bit 8. The day itself is stored counting
    // from Monday as 1, so Tuesday is 2.
    EXPECT_EQ((back->dwFlags4 >> 8) & 7u, 1u) << "weekly";
    EXPECT_EQ(back->alValues[2], 2) << "the print service reads 1 as Monday";
}

TEST_F(PrintEditor, AMethodTheListDoesNotOfferIsStoredAgainAsItWas)
{
    auto old = blankConfig("Legacy");
    setPrintMethod(*old, kMethodOld);
    store(*old);
    edit(cfgarea::kModeEdit, "Legacy", [&](plat::DialogDriver& d) {
        // The type list has no entry for the old method and shows Printer in its place. Storing
        // that selection would change the method from 1 to 2 when just the description was edited,
        // which the check after the read rules out.
        EXPECT_EQ(d.control(cfgarea::kQdType)->itemData(d.control(cfgarea::kQdType)->selection()),
                  static_cast<DWORD>(kMethodPrinter));
        ASSERT_TRUE(d.type(cfgarea::kQdDescription, "still the old method"));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    auto back = read("Legacy");
    EXPECT_EQ(printMethodOf(*back), kMethodOld);
    EXPECT_STREQ(back->achDescription, "still the old method");
}

TEST_F(PrintEditor, AGroupThatWouldReachItselfIsNotStored)
{
    // Other already names Loop as its member, so adding Other to Loop closes the ring Loop, Other,
    // Loop. Both are stored before the editor opens because the check reads the members'
    // configurations from the library.
    auto other = blankConfig("Other");
    setPrintMethod(*other, kMethodGroup);
    addGroupMember(*other, {"Loop", "", "", 0, true});
    store(*other);
    auto loop = blankConfig("Loop");
    setPrintMethod(*loop, kMethodGroup);
    store(*loop);
    edit(cfgarea::kModeEdit, "Loop", [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.select(cfgarea::kQdTabs, 2));
        EXPECT_EQ(d.items(kPcMember), (V{"Other"})) << "its own name is not offered";
        ASSERT_TRUE(d.type(kPcValue, "Drawing"));
        ASSERT_TRUE(d.setCheck(kPcMemberDefault, true));
        ASSERT_TRUE(d.press(kPcAdd));
        EXPECT_EQ(d.items(kPcMembers), (V{"Other"}));
        // The fields are emptied before the member is chosen, so that "Drawing" and the check mark
        // can have come only from the entry itself.
        ASSERT_TRUE(d.type(kPcValue, ""));
        ASSERT_TRUE(d.setCheck(kPcMemberDefault, false));
        ASSERT_TRUE(d.selectItems(kPcMembers, {0}));
        EXPECT_EQ(d.control(kPcValue)->text(), "Drawing") << "a chosen member shows its entry";
        EXPECT_EQ(d.control(kPcMemberDefault)->checked(), 1);
        ASSERT_TRUE(d.press(plat::IDOK));
        EXPECT_EQ(messages().size(), 1u) << "refused";
        // The refused OK leaves the dialog open, so it has to be closed explicitly. The read
        // afterwards shows that the stored group is still empty.
        ASSERT_TRUE(d.press(cfgarea::kQdClose));
    });
    EXPECT_TRUE(groupMembers(*read("Loop")).empty());
}

TEST_F(PrintEditor, ApplyTwiceInNewStoresOnce)
{
    bool stored = false;
    edit(cfgarea::kModeNew, "", [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.type(cfgarea::kQdName, "Twice"));
        ASSERT_TRUE(d.select(cfgarea::kQdType, 2));
        ASSERT_TRUE(d.select(cfgarea::kQdTabs, 2));
        ASSERT_TRUE(d.type(kPcCommand, "lp %1"));
        ASSERT_TRUE(d.press(cfgarea::kQdApply));
        EXPECT_TRUE(messages().empty());
        // Apply keeps the dialog in new mode, so the second press tries to add the same name again
        // and is stopped with a message.
        ASSERT_TRUE(d.press(cfgarea::kQdApply));
        ASSERT_EQ(messages().size(), 1u) << "the name now exists";
        EXPECT_NE(messages().front().find("exists already"), std::string::npos);
        ASSERT_TRUE(d.press(cfgarea::kQdClose));
    }, &stored);
    // Stays true although the last attempt failed and the dialog was closed without OK: the first
    // Apply did store the configuration.
    EXPECT_TRUE(stored);
    EXPECT_STREQ(read("Twice")->print.type3.achText, "lp %1");
}

TEST_F(PrintEditor, ThePrinterSetupTakesTheCupsPrintersPapersAndSources)
{
    // The answer for the inner dialog is registered first; it is used when the editor's callback
    // below presses the setup button, while the editor itself is still open.
    ui.answerOnce(kPrinterSetupDialog, [&](plat::DialogDriver& d) {
        const V printers = d.items(kPsPrinter);
        // Looks for the three queues by name and does not compare the whole list, so other
        // printers on the list do no harm.
        for (const char* q : {"QanRaw", "QanPdf", "QanJobs"})
            EXPECT_NE(std::find(printers.begin(), printers.end(), q), printers.end()) << q;
        ASSERT_TRUE(d.selectText(kPsPrinter, "QanPdf"));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    edit(cfgarea::kModeNew, "", [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.type(cfgarea::kQdName, "Office"));
        ASSERT_TRUE(d.select(cfgarea::kQdTabs, 2));
        ASSERT_TRUE(d.press(kPcSetup));
        // The editor has to show the new printer and its papers as soon as the setup closes,
        // before anything is stored.
        EXPECT_EQ(d.control(kPcPrinter)->text(), "QanPdf");
        const V papers = d.items(kPcPapers);
        EXPECT_NE(std::find(papers.begin(), papers.end(), "iso_a4_210x297mm"), papers.end());
        EXPECT_NE(std::find(papers.begin(), papers.end(), "na_letter_8.5x11in"), papers.end());
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    auto back = read("Office");
    EXPECT_EQ(printMethodOf(*back), kMethodPrinter);
    EXPECT_STREQ(back->print.type2.achText1, "QanPdf");
    const V papers = papersOf(*back);
    EXPECT_NE(std::find(papers.begin(), papers.end(), "iso_a4_210x297mm"), papers.end());
    // lValue is the index of the default paper in printers, so this follows the index to a name
    // and does not depend on the order in which CUPS lists the papers.
    EXPECT_STREQ(back->printers[back->lValue].achName, "iso_a4_210x297mm") << "the printer's own paper is the default";
    EXPECT_EQ(binsOf(*back).size(), 2u) << "the two trays of the queue";
    EXPECT_NE(printerOptions(*back).allowed & kAllowDuplex, 0u);
}

} // namespace
