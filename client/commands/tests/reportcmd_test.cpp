// The report of a list: the file format read back by Python's csv module,
// the folder asked for a bare name, the clipboard's tab-separated text, the
// rows printed into a PDF file read back by pdftotext, the dialog's and its
// folder picker's titles on the screen, and a window printed.

#include "client/commands/reportcmd.h"
#include "client/commands/tests/clcmdtest.h"

#include "platform/file.h"
#include "platform/folderbrowser.h"
#include "platform/gui/qtview.h"
#include "platform/printing.h"
#include "platform/process.h"
#include "platform/viewservices.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"

#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

using namespace clcmdtest;
using namespace clcmd;
namespace fs = std::filesystem;

namespace {

constexpr UINT kOpenReportText = 4096;
constexpr UINT kReplaceReportText = 10240;

// A list window with three columns and rows that try the format.
struct ListWindow {
    plat::Window window;
    plat::Control* list = nullptr;
    ListWindow()
    {
        list = window.addControl({100, plat::ControlKind::kListView, {}, plat::style::kMultiSelect});
        for (const char* title : {"Name", "Title", "Note"})
            list->addColumn(title, 120);
        window.create();
        add({"A-100", "Pump, main", "ok"});
        add({"A-101", "Valve \"B\"", "two\twords"});
        add({"A-102", "Quote, \"and\" comma", "line\nbreak"});
    }
    void add(const std::vector<std::string>& cells)
    {
        const int row = list->addItem(cells[0]);
        for (std::size_t c = 1; c < cells.size(); ++c)
            list->setItemText(row, static_cast<int>(c), cells[c]);
    }
};



std::size_t reportFilesIn(const fs::path& folder)
{
    std::size_t n = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        n += entry.path().extension() == ".rep" ? 1 : 0;
    return n;
}

} // namespace

TEST(Report, FileReportReadsBackWithPythonsCsv)
{
    qantest::UiScript ui;
    answerErrors(ui);
    auto lib = libraryRecord(true);
    ListWindow w;
    const fs::path folder = qantest::freshFolder("reports");
    ReportDialog dialog(w.list->handle(), 0, lib.get());
    ui.answerOnce(kReportDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.checked(kReportToClipboard), 1);
        EXPECT_EQ(d.checked(kReportAllRows), 1);
        EXPECT_FALSE(d.enabled(kReportSelectedRows)) << "nothing selected";
        EXPECT_FALSE(d.enabled(kReportPath));
        d.press(kReportToFile);
        EXPECT_TRUE(d.enabled(kReportPath));
        EXPECT_EQ(d.text(kReportSeparator), ",");
        d.setCheck(kReportTitles, true);
        d.type(kReportPath, "numbers");   // no folder, no extension
        d.press(kReportButton);
        EXPECT_EQ(d.text(kReportPath), (folder / "numbers.csv").string());
        d.press(kReportButton);   // again: the file exists, and is kept
        d.press(plat::IDCANCEL);
    });
    ui.answerOnce(plat::kFolderBrowserTemplate, [&](plat::DialogDriver& d) {
        d.type(plat::kFolderBrowserEdit, folder.string());
        d.press(plat::IDOK);
    });
    ui.answerMessageBoxes(plat::IDNO);
    dialog.doModal();
    EXPECT_EQ(dialog.lastResult, E_FAIL) << "the second report was refused at the question";
    ASSERT_EQ(ui.messageBoxes().size(), 2u);
    EXPECT_NE(ui.messageBoxes()[0].text.find("numbers.csv"), std::string::npos) << "open the report?";
    EXPECT_EQ(ui.messageBoxes()[0].text, rscText(kOpenReportText, {(folder / "numbers.csv").c_str()}));
    EXPECT_EQ(ui.messageBoxes()[1].text, rscText(kReplaceReportText, {(folder / "numbers.csv").c_str()}));

    const fs::path report = folder / "numbers.csv";
    const std::string raw = fileText(report);
    EXPECT_NE(raw.find("A-101,Valve \"B\",two words\r\n"), std::string::npos)
        << "quotes without the separator stay as they are; whitespace becomes blanks:\n"
        << raw;
    const std::string parsed = toolOutput("/usr/bin/python3 -c \"import csv,sys; [print('|'.join(r)) for r in "
                                   "csv.reader(open(sys.argv[1], newline=''))]\" '" +
                                   report.string() + "'");
    EXPECT_EQ(parsed, "Name|Title|Note\n"
                      "A-100|Pump, main|ok\n"
                      "A-101|Valve \"B\"|two words\n"
                      "A-102|Quote, \"and\" comma|line break\n");
}

TEST(Report, ClipboardGetsTabSeparatedSelectedRowsAndNoFileStays)
{
    qantest::UiScript ui;
    answerErrors(ui);
    auto lib = libraryRecord(true);
    ListWindow w;
    w.list->setItemSelected(0, true);
    w.list->setItemSelected(2, true);
    const std::size_t before = reportFilesIn(plat::tempFolder());
    ReportDialog dialog(w.list->handle(), 0, lib.get());
    ui.answerOnce(kReportDialog, [&](plat::DialogDriver& d) {
        EXPECT_TRUE(d.enabled(kReportSelectedRows));
        d.press(kReportSelectedRows);
        d.press(kReportButton);
        d.press(plat::IDCANCEL);
    });
    dialog.doModal();
    EXPECT_EQ(dialog.lastResult, S_OK);
    ASSERT_TRUE(ui.clipboard());
    EXPECT_EQ(*ui.clipboard(), "A-100\tPump, main\tok\nA-102\tQuote, \"and\" comma\tline break\n");
    EXPECT_EQ(reportFilesIn(plat::tempFolder()), before);
    EXPECT_EQ(vyxreportcmd_cmdReport(w.list->handle(), 0, {}, nullptr), E_FAIL) << "no library";
}

namespace {

// Runs body with the Qt view, answering the model dialogs of the Qt view as
// they come up with the given steps, one per dialog, in order.
void withQtView(const std::function<void()>& body, std::vector<std::function<void(plat::DialogDriver&)>> steps)
{
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)";
    struct State {
        std::vector<std::function<void(plat::DialogDriver&)>> steps;
        std::size_t next = 0;
        bool stopped = false;
        plat::WindowHandle answered;
    };
    auto state = std::make_shared<State>();
    state->steps = std::move(steps);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [state, weak = std::weak_ptr<std::function<void()>>(poll)] {
        if (state->stopped || state->next >= state->steps.size())
            return;
        // The next look is due before a step opens a dialog of its own.
        if (auto again = weak.lock())
            QTimer::singleShot(20, *again);
        const plat::WindowHandle handle = plat::activeWindow();
        auto* dialog = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(handle));
        if (dialog && dialog->isModal() && !dialog->isEnded() && !(handle == state->answered)) {
            state->answered = handle;
            auto step = state->steps[state->next++];
            plat::DialogDriver d(*dialog);
            step(d);
            state->answered = {};
        }
    };
    QTimer::singleShot(0, *poll);
    body();
    state->stopped = true;
    plat::setWindowView(nullptr);
    EXPECT_EQ(state->next, state->steps.size()) << "dialogs answered";
}

} // namespace

TEST(ReportOnScreen, PrintedRowsLandInAPdfFile)
{
    auto lib = libraryRecord(true);
    const fs::path pdf = qantest::freshFolder("printed") / "report.pdf";
    std::unique_ptr<ListWindow> w;
    withQtView(
        [&] {
            w = std::make_unique<ListWindow>();
            ReportDialog dialog(w->list->handle(), 0, lib.get());
            dialog.doModal();
            EXPECT_EQ(dialog.lastResult, S_OK);
        },
        {
            [&](plat::DialogDriver& d) {
                EXPECT_GT(qantest::checkWindowOnScreen(d.window(), QString(qantest::screenshotFolder()), "report.png"),
                          1);
                d.press(kReportToPrinter);
                d.setCheck(kReportTitles, true);
                d.press(kReportButton);
            },
            [&](plat::DialogDriver& d) {
                EXPECT_EQ(d.window().templateId(), plat::kPrintDialogTemplate);
                d.selectText(plat::kPrintDialogPrinter, plat::kPrintToPdf);
                d.type(plat::kPrintDialogFile, pdf.string());
                d.press(plat::IDOK);
            },
            [&](plat::DialogDriver& d) {
                EXPECT_EQ(d.window().templateId(), kReportDialog) << "the dialog stays after a report";
                d.press(plat::IDCANCEL);
            },
        });
    w.reset();
    ASSERT_TRUE(fs::exists(pdf));
    const std::string text = toolOutput("pdftotext -layout '" + pdf.string() + "' -");
    for (const char* expected : {"Name", "A-100", "Pump, main", "A-101", "Valve \"B\"", "A-102"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in:\n" << text;
}

// The caption and the folder picker's title are the report's: the picker's
// string is shared with the number list's export, and the dialog once took
// it for its caption ("Choose a folder for the number list" over a report
// of History's versions, and again above the folders).
TEST(ReportOnScreen, NeitherTheDialogNorItsFolderPickerNamesTheNumberList)
{
    constexpr UINT kPickFolderTitle = 2000;
    auto lib = libraryRecord(true);
    std::unique_ptr<ListWindow> w;
    HRESULT reported = S_OK;
    withQtView(
        [&] {
            w = std::make_unique<ListWindow>();
            ReportDialog dialog(w->list->handle(), 0, lib.get());
            dialog.doModal();
            reported = dialog.lastResult;
        },
        {
            [&](plat::DialogDriver& d) {
                EXPECT_EQ(d.caption(), "Report");
                EXPECT_GT(qantest::checkWindowOnScreen(d.window(), QString(qantest::screenshotFolder()),
                                                       "report-to-file.png"),
                          1);
                d.press(kReportToFile);
                d.type(kReportPath, "versions");   // a bare name: the folder is asked for
                d.press(kReportButton);
            },
            [&](plat::DialogDriver& d) {
                ASSERT_EQ(d.window().templateId(), plat::kFolderBrowserTemplate);
                const std::string title = d.text(plat::kFolderBrowserText);
                EXPECT_EQ(title, rscText(kPickFolderTitle));
                EXPECT_EQ(title.find("number"), std::string::npos) << title;
                d.press(plat::IDCANCEL);
            },
            [&](plat::DialogDriver& d) {
                EXPECT_EQ(d.window().templateId(), kReportDialog) << "the dialog stays once the folder is not given";
                EXPECT_EQ(d.caption(), "Report");
                d.press(plat::IDCANCEL);
            },
        });
    w.reset();
    EXPECT_EQ(reported, E_FAIL) << "no folder, no report";
}

TEST(ReportOnScreen, AWindowIsPrintedAsOnePicture)
{
    const fs::path pdf = qantest::freshFolder("window") / "window.pdf";
    std::unique_ptr<ListWindow> w;
    withQtView(
        [&] {
            w = std::make_unique<ListWindow>();
            w->window.show();
            const VyxRect area{10, 10, 200, 120};   // a corner other than 0, 0 still starts at the corner
            EXPECT_EQ(vyxreportcmd_processPrintWnd(w->window.handle(), &area), S_OK);
            EXPECT_EQ(vyxreportcmd_processPrintWnd({}, nullptr), S_OK);
        },
        {[&](plat::DialogDriver& d) {
            d.selectText(plat::kPrintDialogPrinter, plat::kPrintToPdf);
            d.type(plat::kPrintDialogFile, pdf.string());
            d.press(plat::IDOK);
        }});
    w.reset();
    ASSERT_TRUE(fs::exists(pdf));
    const std::string images = toolOutput("pdfimages -list '" + pdf.string() + "'");
    EXPECT_NE(images.find(" 200   120 "), std::string::npos) << images;
}
