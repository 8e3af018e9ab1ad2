// integration/office/tests/calc_impress_test.cpp — the spreadsheet's and the
// presentation program's objects on a real Calc and Impress: one headless
// office of the suite's own, reached over UNO's remote bridge, the client
// scripted; what the office saved is read by Python UNO, openpyxl and xmllint.

#include "integration/office/excel/excel9.h"
#include "integration/office/powerpoint/ppnt9.h"
#include "integration/office/tests/fakehost.h"
#include "integration/office/tests/officeprocess.h"
#include "integration/office/tests/officethreads.h"
#include "integration/office/tests/officewait.h"
#include "integration/office/unohost/unohost.h"

#include "platform/filedialog.h"
#include "platform/headless.h"
#include "platform/winuser.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#ifndef QAN_OFFICE_TEST_DATA
#define QAN_OFFICE_TEST_DATA ""
#endif

namespace {

namespace fs = std::filesystem;
using namespace fake;
using qantest::keyValues;
using qantest::run;

struct OfficeOfTheSuite {
    qantest::OfficeProcess process;
    std::shared_ptr<office::Application> calc, impress;
    fs::path folder;
    std::string skipReason;
};

OfficeOfTheSuite* office_ = nullptr;

std::string valueOf(const std::map<std::string, std::string>& values, const std::string& key)
{
    const auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

class CalcImpressOverUno : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        // A bridge that writes to the office after it ended gets an error,
        // not the signal that would end the test program.
        std::signal(SIGPIPE, SIG_IGN);
        office_ = new OfficeOfTheSuite;
        if (qantest::OfficeProcess::program().empty()) {
            office_->skipReason = "LibreOffice (soffice) is not installed: the tests against Calc and Impress are skipped";
            return;
        }
        office_->folder = qantest::freshFolder("calc-impress");
        if (!office_->process.start((office_->folder / "profile").string())) {
            ADD_FAILURE() << "the office did not start: " << office_->process.error();
            return;
        }
        std::string error;
        office_->calc = qantest::reachHost(unohost::Host::Calc, office_->process.port(), &error);
        if (office_->calc)
            office_->impress = qantest::reachHost(unohost::Host::Impress, office_->process.port(), &error);
        if (!office_->calc || !office_->impress)
            ADD_FAILURE() << "the office could not be reached: " << error;
    }
    static void TearDownTestSuite()
    {
        // The second bridge goes while the office still answers; the first
        // asks it to end.
        office_->impress.reset();
        const bool asked = office_->calc && unohost::terminateOffice(*office_->calc);
        office_->calc.reset();
        office_->process.stop(asked);
        delete office_;
        office_ = nullptr;
    }

protected:
    plat::HeadlessUi ui;
    FakeClient client;
    std::unique_ptr<office::AppResponse> response;
    office::Application* host = nullptr;
    fs::path folder;

    void SetUp() override
    {
        if (!office_->skipReason.empty())
            GTEST_SKIP() << office_->skipReason;
        ASSERT_TRUE(office_->calc && office_->impress) << "no office";
        folder = qantest::freshFolder("calc-impress-case");
    }
    void TearDown() override
    {
        if (response)
            response->doBehavior(nullptr, 4);
        for (office::Application* app : {office_->calc.get(), office_->impress.get()}) {
            if (app)
                qantest::closeEveryDocument(*app);   // nothing is left open for the next case
        }
    }
    void useCalc()
    {
        host = office_->calc.get();
        client.cfg->dwType = vyxAppIntAppTypeSpreadsheet;
        response = std::make_unique<office::ExcelResponse>(client.api());
    }
    void useImpress()
    {
        host = office_->impress.get();
        client.cfg->dwType = vyxAppIntAppTypePresentation;
        response = std::make_unique<office::PowerPointResponse>(client.api());
    }
    std::string fixture(const std::string& name)
    {
        const std::string path = (folder / name).string();
        run("/usr/bin/python3 " QAN_OFFICE_TEST_DATA "/make_sheet_deck.py '" + path + "'");
        return path;
    }
    // Waits for the office's events that an action of the test raised.
    void waitForEvents(int before, int count = 1)
    {
        ASSERT_TRUE(qantest::waitForOfficeEvents(*host, before + count)) << "the office's event did not come";
    }
    office::Document& open(const std::string& file)
    {
        office::Document* d = nullptr;
        EXPECT_TRUE(qantest::openInOffice(*host, file, d)) << "the office's open event did not come: " << file;
        return *d;
    }
    // Integrated, whatever the host's rule at connection.
    void integrate()
    {
        ASSERT_EQ(response->doBehavior(host, 0), S_OK);
        if (!response->integrated()) {
            ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDYES; });
            response->queryIntegrate();
        }
        ASSERT_TRUE(response->integrated());
    }
    std::string readByUno(const std::string& file)
    {
        return run("/usr/bin/python3 " QAN_OFFICE_TEST_DATA "/read_document.py " +
                   std::to_string(office_->process.port()) + " '" + file + "'");
    }
    // The hrefs of the saved file's objects, through xmllint.
    std::string objectLinks(const std::string& file)
    {
        const fs::path content = folder / "content.xml";
        run("unzip -p '" + file + "' content.xml > '" + content.string() + "'");
        std::string links = run(
            "xmllint --xpath \"//*[local-name()='frame']/*[local-name()='object']/@*[local-name()='href']\" '" +
            content.string() + "' 2>/dev/null");
        while (!links.empty() && links.back() == '\n')
            links.pop_back();
        return links;
    }
    std::string frameCorners(const std::string& file)
    {
        const fs::path content = folder / "content.xml";
        run("unzip -p '" + file + "' content.xml > '" + content.string() + "'");
        return run("xmllint --xpath \"//*[local-name()='page'][1]/*[local-name()='frame'][*[local-name()='object']]/"
                   "@*[local-name()='x' or local-name()='y']\" '" +
                   content.string() + "' 2>/dev/null");
    }
};

TEST_F(CalcImpressOverUno, EachHostSeesItsOwnDocumentsUnderItsName)
{
    EXPECT_EQ(office_->calc->name(), "LibreOffice Calc");
    EXPECT_EQ(office_->impress->name(), "LibreOffice Impress");
    useCalc();
    open(fixture("book.ods"));
    EXPECT_EQ(office_->calc->documents().count(), 1);
    EXPECT_EQ(office_->impress->documents().count(), 0) << "a workbook is not a presentation";
    ASSERT_NE(office_->calc->activeDocument(), nullptr);
    EXPECT_EQ(office_->impress->activeDocument(), nullptr);
    EXPECT_FALSE(office_->calc->activeDocument()->isAddin()) << "no Calc document is an add-in";
}

TEST_F(CalcImpressOverUno, ALibraryWorkbookTakesItsAttributesAndIsCheckedInWithThem)
{
    useCalc();
    for (const char* name : {"lib.ods", "lib.xlsx"}) {
        client.seen.clear();
        const std::string file = fixture(name);
        client.tracked = {{file, "Default"}};
        client.profileValues = {{"Title", "Pump"}, {"Project", "P-7"}};
        client.exchanges.clear();
        ProfUpdateCfg& x = client.exchange("CalcIn", kExchangeModeAlways);
        x.dwFlags = vyxAppIntAppTypeSpreadsheet | (kExchangeModeAlways << 5);
        client.addExchangeEntry(x, 2, 0, 2, "%Title%", "%Title%");
        client.addExchangeEntry(x, 2, 0, 2, "%Project%", "%Project%");
        // Opened from the library: the workbook shows in Calc with its attributes.
        open(fixture("other.ods"));
        integrate();
        client.openAnswers = {{vyxAppIntOpStatusSuccess, file}};
        const int before = unohost::eventsDelivered(*host);
        ASSERT_TRUE(response->fileOpen(vyxAppIntOpCmdCheckout, false, false)) << name;
        waitForEvents(before);
        office::Document* book = host->activeDocument();
        ASSERT_NE(book, nullptr) << name;
        ASSERT_EQ(book->fullName(), file) << name;
        EXPECT_EQ(book->builtinProperties().find("Title")->value().text, "Pump") << name;

        // Checked in: saved with the properties and closed before the client takes it.
        book->setSaved(false);
        bool closedFirst = false;
        client.onFlow = [&](const SeenOperation& op) {
            if (op.opCmd == vyxAppIntOpCmdCheckin)
                closedFirst = host->documents().count() == 1;
        };
        EXPECT_TRUE(response->fileSave(*book, vyxAppIntOpCmdCheckin)) << name;
        client.onFlow = nullptr;
        EXPECT_TRUE(closedFirst) << name;
        const auto flows = client.flows();
        ASSERT_FALSE(flows.empty()) << name;
        EXPECT_EQ(flows.back().opCmd, vyxAppIntOpCmdCheckin) << name;
        EXPECT_EQ(flows.back().docs.at(0).hostDocCode, vyxAppIntHostDocSpreadsheet) << name;
        EXPECT_EQ(flows.back().appName, "LibreOffice Calc") << name;

        const auto saved = keyValues(std::string(name).find(".xlsx") != std::string::npos
                                         ? run("/usr/bin/python3 " QAN_OFFICE_TEST_DATA "/read_document.py xlsx '" +
                                               file + "'")
                                         : readByUno(file));
        EXPECT_EQ(valueOf(saved, "title"), "Pump") << name;
        EXPECT_EQ(valueOf(saved, "custom.Project"), "P-7") << name;
        response->doBehavior(nullptr, 4);
        TearDown();
    }
}

TEST_F(CalcImpressOverUno, ANeverSavedWorkbookIsSavedBeforeItIsAdded)
{
    useCalc();
    open(fixture("other.ods"));
    integrate();
    struct Case {
        const char* what;
        bool chooseFile;
    } cases[] = {{"the file choice is cancelled: nothing added", false}, {"saved to a file, then added", true}};
    for (const Case& c : cases) {
        client.seen.clear();
        office::Document& book = open("private:factory/scalc");
        book.builtinProperties().find("Title")->setValue(office::PropValue::ofText("Plan"));
        book.setSaved(false);
        const std::string saveAs = (folder / "Book.xlsx").string();
        ui.answerOnce(plat::kFileDialogTemplate, [&](plat::DialogDriver& dlg) {
            if (c.chooseFile)
                dlg.type(plat::kFileDialogName, saveAs);
            dlg.press(c.chooseFile ? plat::IDOK : plat::IDCANCEL);
        });
        EXPECT_EQ(response->fileSave(book, vyxAppIntOpCmdAddDocument), c.chooseFile) << c.what;
        bool added = false;
        for (const SeenOperation& op : client.flows())
            added = added || (op.opCmd == vyxAppIntOpCmdAddDocument && op.docs.at(0).file == saveAs);
        EXPECT_EQ(added, c.chooseFile) << c.what;
        EXPECT_EQ(fs::exists(saveAs), c.chooseFile) << c.what;
        if (c.chooseFile) {
            EXPECT_EQ(valueOf(keyValues(run("/usr/bin/python3 " QAN_OFFICE_TEST_DATA "/read_document.py xlsx '" +
                                            saveAs + "'")),
                              "title"),
                      "Plan")
                << "a real .xlsx that openpyxl reads";
        }
    }
}

TEST_F(CalcImpressOverUno, TheSheetInsertIsEmbeddedOrLinkedInTheSavedFile)
{
    useCalc();
    const std::string chosen = fixture("part.ods");
    struct Case {
        bool link;
        std::string href;   // of the one object the saved workbook holds
    } cases[] = {{false, "./Object 1"}, {true, "../part.ods"}};
    for (const Case& c : cases) {
        const std::string file = fixture(c.link ? "linked.ods" : "embedded.ods");
        office::Document& book = open(file);
        integrate();
        client.openAnswers = {{vyxAppIntOpStatusSuccess, chosen}};
        EXPECT_TRUE(response->oleInsert(book, c.link));
        book.save();
        const std::string links = objectLinks(file);
        EXPECT_EQ(links, " xlink:href=\"" + c.href + "\"") << (c.link ? "linked" : "embedded")
                                                            << ": one object, the embedded one gone: " << links;
        response->doBehavior(nullptr, 4);
        TearDown();
    }
}

// The office draws an embedded object on its main thread, holding its main
// lock while it takes the object's own; an embedding made on another of its
// threads takes the two the other way round, and now and then both threads
// wait for ever. So every change the embedding makes comes from the main
// thread. (A presentation tells of each change; a workbook does not mark
// itself changed by an object, and its insert is the same code.)
TEST_F(CalcImpressOverUno, ObjectsAreEmbeddedOnTheOfficesMainThread)
{
    useImpress();
    const std::string part = fixture("part.ods"), deck = fixture("deck.odp");
    office::Document& d = open(deck);
    qantest::OfficeChangeWatch watch(office_->process.port(), deck);
    ASSERT_EQ(watch.error(), "");
    d.slides().item(1).shapes().addOLEObject(0, 0, 144, 72, part, false);
    EXPECT_GT(watch.changes(), 0) << "the presentation told of no change";
    EXPECT_EQ(watch.changesOffTheMainThread(), 0)
        << "of " << watch.changes() << " changes, these were made on another of the office's threads";

    // A command of the suite's that the office's main thread dispatches (a
    // person's click in the office) embeds at once: the main thread waits for
    // it and could take no callback before.
    const int before = watch.changes();
    bool embedded = false;
    ASSERT_TRUE(watch.onTheMainThread([&] {
        try {
            d.slides().item(1).shapes().addOLEObject(72, 0, 144, 72, part, false);
            embedded = true;
        } catch (const office::HostError& e) {
            ADD_FAILURE() << e.description;
        }
    }));
    EXPECT_TRUE(embedded) << "the insert waited for the main thread that waited for it";
    EXPECT_GT(watch.changes(), before);
    EXPECT_EQ(watch.changesOffTheMainThread(), 0);
}

TEST_F(CalcImpressOverUno, ANewPresentationIsAddedAndTheSlideInsertGoesToTheFirstSlide)
{
    useImpress();
    // No presentation open: the bars at once.
    ASSERT_EQ(response->doBehavior(host, 0), S_OK);
    EXPECT_TRUE(response->integrated());
    EXPECT_TRUE(ui.messageBoxes().empty());

    // A library document on the first slide of a five-slide deck, at its corner.
    const std::string deck = fixture("deck.odp"), chosen = fixture("part.ods");
    office::Document& d = open(deck);
    ASSERT_EQ(d.slides().count(), 5);
    client.openAnswers = {{vyxAppIntOpStatusSuccess, chosen}};
    EXPECT_TRUE(response->oleInsert(d, false));
    d.save();
    EXPECT_EQ(objectLinks(deck), " xlink:href=\"./Object 1\"");
    const std::string corners = frameCorners(deck);
    EXPECT_NE(corners.find("svg:x=\"0"), std::string::npos) << corners;
    EXPECT_NE(corners.find("svg:y=\"0"), std::string::npos) << corners;

    // A new presentation added from the menu: saved as a file the user names,
    // its properties in it, closed before the client takes it.
    for (const char* name : {"talk.odp", "talk.pptx"}) {
        client.seen.clear();
        client.exchanges.clear();
        ProfUpdateCfg& x = client.exchange("ImpressOut", kExchangeModeAlways);
        x.dwFlags = vyxAppIntAppTypePresentation | (kExchangeModeAlways << 5);
        client.addExchangeEntry(x, 1, 0, 0, "%Owner%", "%Title%");
        office::Document& fresh = open("private:factory/simpress");
        fresh.builtinProperties().find("Title")->setValue(office::PropValue::ofText("Valve"));
        const std::string saveAs = (folder / name).string();
        ui.answerOnce(plat::kFileDialogTemplate, [&](plat::DialogDriver& dlg) {
            dlg.type(plat::kFileDialogName, saveAs);
            dlg.press(plat::IDOK);
        });
        const int open = host->documents().count();
        EXPECT_TRUE(response->fileSave(fresh, vyxAppIntOpCmdAddDocument)) << name;
        EXPECT_EQ(host->documents().count(), open - 1) << name << ": closed in the office";
        const auto flows = client.flows();
        ASSERT_FALSE(flows.empty()) << name;
        EXPECT_EQ(flows.back().opCmd, vyxAppIntOpCmdAddDocument) << name;
        EXPECT_EQ(flows.back().docs.at(0).file, saveAs) << name;
        EXPECT_EQ(flows.back().docs.at(0).hostDocCode, vyxAppIntHostDocPresentation) << name;
        EXPECT_EQ(client.assigned.back(), (std::pair<std::string, std::string>{"%Owner%", "Valve"})) << name;
        EXPECT_EQ(valueOf(keyValues(readByUno(saveAs)), "title"), "Valve") << name;
    }
}

} // namespace
