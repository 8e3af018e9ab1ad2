// services/print/tests/print_e2e_test.cpp — printing from end to end: the
// library "Default" that qanserver makes on its first start and serves over
// SOAP, the print service installed before that start (so the server gives
// it the library), a private CUPS scheduler, and a print request queued by
// the client's command entry as the desktop runs it. The service takes the
// request, the pages come out of the queue's file device, the request goes
// and a notification request is queued.

#include "services/print/tests/printlibrary.h"
#include "services/print/tests/servedprintlibrary.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/requestrecords.h"
#include "core/util/safestring.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/libmg.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/spooler/tests/privatecupsd.h"
#include "server/commands/documents/tests/cdtwstest.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"
#include "tests/support/textmatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using printtest::Object;

namespace {

constexpr const char* kService = "ORVDMPrintPlotManager";
constexpr const char* kLibrary = "Default";
constexpr const char* kDocumentClass = "Document";
constexpr const char* kPassword = "print-e2e-secret";
constexpr LONG kAdd = 4, kPrint = 28;
constexpr std::size_t kRequestPaperSize = 1339;

template <std::size_t N>
void setText(char (&field)[N], const std::string& text)
{
    vyxutil_utlSafeStrcpy(field, N, text.c_str());
}

std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <class Condition>
bool eventually(Condition condition, std::chrono::seconds limit = 60s)
{
    for (const auto until = std::chrono::steady_clock::now() + limit; !condition();) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

DocId addDocument(ClientLib* lib, const std::string& name, const std::string& content, const std::string& title)
{
    const fs::path file = qantest::freshFolder("in-" + name) / name;
    std::ofstream(file, std::ios::binary) << content;
    cdtwstest::Command add(kAdd);
    vyxutil_utlSafeStrcpy(add.text(cdtwstest::kClassField), 65, kDocumentClass);
    vyxutil_utlSafeStrcpy(add.text(kDmCmdLocalFile), 261, file.c_str());
    cdtwstest::TitleProfile profile(add, title);
    EXPECT_EQ(vyxlbcmd_cmdProcessDocumentCmd(nullptr, add.cmd(), nullptr, 0, {}, lib), S_OK) << name;
    return add.docId();
}

// The client's command entry, found in its module by name as the desktop finds it.
using CommandEntry = int (*)(utlVyxList*, DmCmd*, VARIANT*, plat::HWND, ClientLib*);
CommandEntry clientCommandEntry()
{
    const plat::ModuleHandle module = plat::loadModule("QanClCmd");
    return module ? plat::moduleFunction<CommandEntry>(module, "vyxmaincmd_cmdProcess") : nullptr;
}

// The print command, not interactive, with the request the caller filled in.
HRESULT clientPrint(ClientLib* lib, const std::vector<DocId>& docs, const std::string& config)
{
    const CommandEntry entry = clientCommandEntry();
    if (!entry)
        return E_FAIL;
    cdtwstest::Command print(kPrint);
    auto* request = reinterpret_cast<DmObj*>(print.text(cdtwstest::kArgs));
    vyxdmobj_ObjectInitialize(request, vyxLibTypeHoldfastMgr, vyxDmObjTypePrintRequest, nullptr);
    auto* r = reinterpret_cast<PrintRequest*>(request);
    setText(r->achName3, config);
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(r) + kRequestPaperSize, 65, "iso_a4_210x297mm");
    r->dwOptions = 5u << 9;   // priority 5
    r->lValue3 = 1;           // one copy
    utlVyxList ids{};
    for (const DocId& d : docs)
        vyxdmobj_DocIdListAddObject(&ids, &d);
    const HRESULT hr = entry(&ids, print.cmd(), nullptr, {}, lib);
    vyxdmobj_DocIdListFree(&ids);
    return hr;
}

std::vector<fs::path> jobFiles(const qantest::PrivateCupsd& cups)
{
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(cups.jobsFolder()))
        if (e.path().extension() == ".out")
            out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

std::string pdfInfo(const fs::path& job)
{
    plat::Process pdfinfo;
    const fs::path out = job.string() + ".info";
    if (pdfinfo.start({"/bin/sh", "-c", "pdfinfo \"$0\" > \"$1\"", job.string(), out.string()}, nullptr, true) != 0 ||
        !pdfinfo.wait(30000))
        return {};
    return fileText(out);
}

TEST(PrintEndToEnd, AClientPrintOnAServedLibraryComesOutOfTheQueueAndNotifies)
{
    qantest::PrivateCupsd cups(QAN_PPD_FOLDER);
    const auto serviceEnvironment = qantest::environmentWith({{"QAN_SERVICE_NAME", kService}});
    {
        qantest::Child install({QAN_PRINT_SERVICE, "-i"}, serviceEnvironment);
        ASSERT_EQ(install.end(0), 0) << install.output();
    }
    // The first start makes the library and gives it to the installed service.
    printtest::ServedPrintLibrary served(qantest::freshFolder("in"), kPassword);
    EXPECT_TRUE(qantest::containsPattern(served.serverOutput(), std::string("the services .*") + kService))
        << served.serverOutput();
    ClientLib& lib = *served.lib();

    // The print configuration and its notification, written in the library.
    printtest::writePrinterConfiguration(&lib, "Office", "QanJobs");
    printtest::writeNotificationOfPrints(&lib, "Office", "Printed");
    const DocId pdf = addDocument(&lib, "drawing.pdf", printtest::onePagePdf(), "pump drawing");
    const DocId text = addDocument(&lib, "notes.txt", "Pump notes\nsecond line\n", "pump notes");
    // A scan of three pages: the print system's filters alone print its first.
    const fs::path scan = qantest::freshFolder("scan") / "scan.tif";
    ASSERT_EQ(qantest::commandOutput("convert -size 64x48 xc:white xc:white xc:white -fill black -draw "
                                     "'rectangle 8,8 40,30' -depth 8 -type grayscale '" + scan.string() + "' 2>&1"),
              "");
    const DocId tiff = addDocument(&lib, "scan.tif", fileText(scan), "pump scan");

    ASSERT_EQ(clientPrint(&lib, {pdf, text, tiff}, "Office"), S_OK);
    ASSERT_EQ(printtest::printRequestsOf(&lib).size(), 3u);

    qantest::Child service({QAN_PRINT_SERVICE}, serviceEnvironment);
    const auto log = [&] {
        return fileText(qantest::dataHome() / "logs" / (std::string(kService) + "_" + kLibrary + "_1.log")) +
               service.output();
    };
    ASSERT_TRUE(eventually([&] { return printtest::printRequestsOf(&lib).empty(); })) << log();
    ASSERT_TRUE(eventually([&] { return printtest::notificationRequestsOf(&lib).size() == 3; })) << log();
    EXPECT_EQ(service.end(SIGTERM), 0);

    // The pages CUPS made: a PDF of each document with all its pages (one
    // each, and the scan's three), the text's made by CUPS under its file name.
    const auto jobs = jobFiles(cups);
    ASSERT_EQ(jobs.size(), 3u) << log();
    std::string titles;
    std::vector<int> pages;
    for (const fs::path& job : jobs) {
        EXPECT_EQ(fileText(job).rfind("%PDF-", 0), 0u) << job;
        const std::string info = pdfInfo(job);
        const std::size_t at = info.find("Pages:");
        pages.push_back(at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6));
        titles += info.substr(0, info.find('\n')) + "\n";
    }
    std::sort(pages.begin(), pages.end());
    EXPECT_EQ(pages, (std::vector<int>{1, 1, 3})) << titles;
    EXPECT_NE(titles.find("notes.txt"), std::string::npos) << titles;

    for (const auto& n : printtest::notificationRequestsOf(&lib)) {
        const auto& r = *reinterpret_cast<const NotifyRequest*>(n.data());
        EXPECT_STREQ(r.achText1, "Printed");
        EXPECT_EQ(r.dwFlags & 0xF, 5u);
        EXPECT_STREQ(r.area.common.achText3, "Office");
    }
    EXPECT_EQ(log().find(kPassword), std::string::npos) << "the library's password is never shown";

}

} // namespace
