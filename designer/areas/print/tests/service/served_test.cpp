// designer/areas/print/tests/service/served_test.cpp — a print
// configuration made in the editor on a library that qanserver serves takes
// the papers and paper sources of a printer of the private CUPS scheduler.

#include "services/rendition/tests/renditionlibrary.h"

#include "designer/areas/common/queuedlg.h"
#include "designer/areas/print/printcfgdlg.h"
#include "designer/areas/print/printmethods.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/spooler/tests/privatecupsd.h"
#include "tests/support/ui_script.h"

#include <algorithm>

using namespace rendtest;

namespace {

using V = std::vector<std::string>;

TEST(PrintEditorServed, AConfigurationMadeInTheEditorListsTheCupsPrintersPapersAndBins)
{
    // The scheduler is declared before the server and the library, so it is up when they start
    // and, by reverse destruction, goes down last.
    qantest::PrivateCupsd cups(QAN_PPD_FOLDER);
    Server server;
    ASSERT_FALSE(server.url().empty()) << server.output();
    XmlLibrary library("PrintEdited", server.url());
    ASSERT_NE(library.driver(), nullptr);

    // Both answers must be in place before doModal, which does not return until the dialog closes.
    // The setup dialog opens from inside the other answer, when that one presses kPcSetup, so the
    // two run nested.
    qantest::UiScript ui;
    ui.answerOnce(cfgpr::kPrinterSetupDialog, [](plat::DialogDriver& d) {
        ASSERT_TRUE(d.selectText(cfgpr::kPsPrinter, "QanPdf"));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    ui.answerOnce(cfgpr::kPrintCfgDialog, [](plat::DialogDriver& d) {
        ASSERT_TRUE(d.type(cfgarea::kQdName, "Served Office"));
        // Tab 2 is the print method page, where the setup button lies.
        ASSERT_TRUE(d.select(cfgarea::kQdTabs, 2));
        ASSERT_TRUE(d.press(cfgpr::kPcSetup));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    // Builds an initialized record holding just a name: empty for the new configuration, and the
    // name to look up for the one read back.
    auto make = [](const char* name) {
        auto record = std::make_unique<PrintCfg>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), vyxLibTypeHoldfastMgr,
                                  vyxDmObjTypePrintCfg, nullptr);
        vyxutil_utlSafeStrcpy(record->hdr.achName, sizeof record->hdr.achName, name);
        return record;
    };
    {
        // The inner block ends the dialog and its record before the read, so what is checked
        // afterwards can come only from the library.
        auto record = make("");
        cfgpr::PrintCfgDialog dialog(library.lib(), record.get(), cfgarea::kModeNew, "");
        dialog.doModal();
        ASSERT_TRUE(dialog.stored());
    }

    // Read back through the library server, as the print service reads it.
    auto back = make("Served Office");
    ASSERT_EQ(vyxcfgutil_cfgobjRetrieveCfg(reinterpret_cast<DmObj*>(back.get()), library.lib(), {}), S_OK);
    EXPECT_STREQ(back->print.type2.achText1, "QanPdf");
    // listedPapers yields indexes into the record's printers array, and each paper's name is the
    // achName of that entry.
    V papers;
    for (int i : cfgpr::listedPapers(*back))
        papers.emplace_back(back->printers[i].achName);
    // Both papers must be present, but others may be listed beside them.
    for (const char* paper : {"iso_a4_210x297mm", "na_letter_8.5x11in"})
        EXPECT_NE(std::find(papers.begin(), papers.end(), paper), papers.end()) << paper;
    const cfgpr::PrinterOptions options = cfgpr::printerOptions(*back);
    int bins = 0;
    // The bound is tested before the name, so a full table is not read past its end. Names fill
    // the table from the front: with two trays the entry at index 2 is empty and the count stops
    // at 2.
    while (bins < cfgpr::kMaxBins && options.binNames[bins][0])
        ++bins;
    EXPECT_EQ(bins, 2) << "the two trays of the queue";
}

} // namespace
