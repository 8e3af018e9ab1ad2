// The printing set-up against a private CUPS scheduler: the current printer
// chosen by name or by a client's device mode, the device-mode and
// device-names records, the options a job on a file: queue gets, the page a
// queue's printer device context measures, and the n-up layout and page
// range rules.

#include "viewer/print/printcaps.h"
#include "viewer/print/printsetup.h"

#include "platform/spooler/tests/privatecupsd.h"

#include "platform/bstr.h"
#include "platform/gui/qtview.h"
#include "platform/safearray.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

namespace fs = std::filesystem;
using namespace viewer;
using namespace std::chrono_literals;

namespace {

// Owned by the environment below: set before the first test and null again after the last, so it
// may be used only inside a test.
qantest::PrivateCupsd* cups = nullptr;

// GoogleTest runs SetUp once before all tests and TearDown once after them, so the tests share one
// scheduler and its queues. Jobs left by one test are still there for the next.
class CupsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { cups = new qantest::PrivateCupsd(QAN_PPD_FOLDER); }
    void TearDown() override
    {
        delete cups;
        cups = nullptr;
    }
};
// The constant exists so that the registration runs during static initialisation, before the tests
// start. GoogleTest takes ownership of the environment and deletes it.
const auto* const kCupsEnvironment = ::testing::AddGlobalTestEnvironment(new CupsEnvironment);

std::vector<std::uint8_t> bytesOf(const DEVMODEA& mode, std::size_t extra = 0)
{
    // The extra bytes stand for driver data following the fixed record. They are filled with a
    // non-zero pattern; with an extra of 44 the result is 156 + 44 = 200 bytes.
    std::vector<std::uint8_t> out(sizeof mode + extra, 0xA5);
    std::memcpy(out.data(), &mode, sizeof mode);
    return out;
}

// Builds a record for the named printer with scale 100 and one copy. It is returned by value, so
// each test can overwrite the fields it is about.
DEVMODEA clientMode(const char* device)
{
    DevMode mode;
    mode.setDeviceName(device);
    DEVMODEA r = mode.record();
    r.dmScale = 100;
    r.dmCopies = 1;
    return r;
}

// The job's attributes as the scheduler keeps them, by name, as text.
std::map<std::string, std::string> jobAttributes(int job)
{
    std::map<std::string, std::string> out;
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
    // Without a connection the map stays empty, and the callers' text comparisons then fail on
    // empty strings.
    if (!http)
        return out;
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const std::string uri = "ipp://localhost/jobs/" + std::to_string(job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    // cupsDoRequest frees the request, so only the answer is deleted below. The answer may be
    // null, which the loop allows for.
    ipp_t* answer = cupsDoRequest(http, request, "/");
    for (ipp_attribute_t* a = answer ? ippFirstAttribute(answer) : nullptr; a; a = ippNextAttribute(answer)) {
        // Separators between attribute groups have no name and cannot be a map key.
        if (!ippGetName(a))
            continue;
        char text[1024];
        // Enumerated values are written as words, which is why the tests compare
        // orientation-requested with "landscape" and not with a number. Longer text is cut to the
        // buffer.
        ippAttributeString(a, text, sizeof text);
        out[ippGetName(a)] = text;
    }
    ippDelete(answer);
    httpClose(http);
    return out;
}

} // namespace

TEST(PrintRange, AllPagesOrARangeWithinTheDocument)
{
    // For a document of five pages, 0 and 0 together mean all pages. Otherwise both ends must lie
    // in 1 to 5: a single 0, a negative number or a 6 is refused, but 3 to 2 passes.
    const struct {
        std::int16_t from, to;
        bool accepted;
    } cases[] = {
        {0, 0, true}, {1, 5, true}, {3, 2, true}, {5, 5, true},   // a descending range is passed on
        {0, 3, false}, {2, 0, false}, {-1, 2, false}, {2, -1, false},
        {1, 6, false}, {6, 6, false}, {-32768, -32768, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printRangeAccepted(c.from, c.to, 5), c.accepted) << c.from << ".." << c.to;
}

TEST(PrintOptions, LayoutsASheetCanHoldAndNothingElse)
{
    PrintOptions options;
    EXPECT_EQ(options, (PrintOptions{1, 1, 1, 1, 1, 2, 2}));   // as the program starts
    // One page per sheet is on at the start, so the count is 1 although rows and columns are 2 by
    // 2.
    EXPECT_EQ(cellsPerSheet(options), 1u);
    const struct {
        std::int16_t rows, columns;
        bool accepted;
        std::uint32_t cells;
    } cases[] = {
        {3, 1, true, 3},
        {255, 257, true, 65535},
        {-1, 1, true, 65535},    // 16-bit values read unsigned
        {256, 256, false, 0},    // 65536 cells: a 16-bit count would be 0
        {0, 2, false, 0},
        {2, 0, false, 0},
        {-1, -1, false, 0},
    };
    // The product is judged, not only its factors. A row count of -1 reads as 65535, which fits
    // with one column but not with 65535 columns.
    for (const auto& c : cases) {
        PrintOptions o;
        const bool stored = configurePrintOptions(o, 0, 1, 0, 1, 0, c.rows, c.columns);
        EXPECT_EQ(stored, c.accepted) << c.rows << "x" << c.columns;
        if (stored)
            EXPECT_EQ(cellsPerSheet(o), c.cells);
        else
            EXPECT_EQ(o, PrintOptions{});   // nothing changed
    }
}

TEST(DeviceNames, LaidOutByteForByteAndReadBackWithinTheBlock)
{
    const std::vector<std::uint8_t> block = devNamesBytes({"Drv", "QanPdf", "file:/x"});
    // Four little-endian 16-bit words come first: the offsets of driver, device and port, then 0.
    // The strings follow the 8-byte header, so "Drv" with its zero puts the device at 8 + 4 = 12
    // and "QanPdf" puts the port at 12 + 7 = 19.
    const std::uint8_t expected[] = {8, 0, 12, 0, 19, 0, 0, 0, 'D', 'r', 'v', 0, 'Q', 'a', 'n', 'P', 'd', 'f', 0,
                                     'f', 'i', 'l', 'e', ':', '/', 'x', 0};
    // The 11 is the 8-byte header plus one ending zero for each of the three strings, 27 bytes in
    // all.
    ASSERT_EQ(block.size(), 3u + 6 + 7 + 11);
    EXPECT_EQ(0, std::memcmp(block.data(), expected, sizeof expected));
    const auto back = readDevNames(block);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->device, "QanPdf");
    EXPECT_EQ(back->port, "file:/x");

    std::vector<std::uint8_t> bad = block;
    // Byte 4 is the low byte of the port's offset, so 19 becomes 200 in a block of 27 bytes.
    bad[4] = 200;   // the port past the end
    EXPECT_FALSE(readDevNames(bad));
    bad = block;
    bad.pop_back();   // the port without its ending zero
    EXPECT_FALSE(readDevNames(bad));
    // Seven bytes do not even hold the four offsets, so the reader has to check the length before
    // it reads them.
    EXPECT_FALSE(readDevNames(std::span(block).first(7)));
}

TEST(DeviceMode, AClientRecordIsKeptNoLongerThanWhatCame)
{
    DEVMODEA r = clientMode("QanPdf");
    r.dmDriverExtra = 4000;   // claims far more than it sends
    DevMode kept = DevMode::fromBytes(bytesOf(r, 44));
    // 156 bytes of record and 44 of driver data came. The claimed 4000 is cut to those 44, so the
    // lengths in the record never point past the kept bytes.
    EXPECT_EQ(kept.bytes().size(), 200u);
    EXPECT_EQ(kept.record().dmSize, 156);
    EXPECT_EQ(kept.record().dmDriverExtra, 44);

    r.dmSize = 4000;
    r.dmDriverExtra = 0;
    auto shortRecord = bytesOf(r);
    shortRecord.resize(100);   // not even the fixed fields
    kept = DevMode::fromBytes(shortRecord);
    // The claimed 4000 is cut to the 100 bytes received. record() still gives a whole structure,
    // with zeros for the fields after them.
    EXPECT_EQ(kept.record().dmSize, 100);
    EXPECT_EQ(kept.bytes().size(), 100u);
    EXPECT_EQ(kept.record().dmCollate, 0);   // past what came: zeros
    EXPECT_EQ(kept.deviceName(), "QanPdf");
    // Kept short of its own driver-data length (38 of 156 bytes): the
    // lengths still say what is kept.
    r.dmSize = 30;
    r.dmDriverExtra = 8;
    kept = DevMode::fromBytes(bytesOf(r));
    EXPECT_EQ(kept.record().dmSize, 30);
    // dmDriverExtra itself lies at offset 38, just past the 38 bytes kept, so this 8 cannot be
    // read back from bytes().
    EXPECT_EQ(kept.record().dmDriverExtra, 8);
    EXPECT_EQ(kept.bytes().size(), 38u);

    // Through the automation arguments, the stored record is what came.
    CPrinterSetup setup;
    r = clientMode("QanPdf");
    r.dmDriverExtra = 60000;
    const auto sent = bytesOf(r, 10);
    SAFEARRAY* array = plat::SafeArrayCreateVector(plat::VT_UI1, 0, static_cast<plat::ULONG>(sent.size()));
    void* data = nullptr;
    // The data pointer is valid only until the matching unaccess call, which also releases the
    // lock that would keep the array from being destroyed.
    ASSERT_EQ(plat::SafeArrayAccessData(array, &data), plat::S_OK);
    std::memcpy(data, sent.data(), sent.size());
    plat::SafeArrayUnaccessData(array);
    // Zeroed variants are VT_EMPTY, so name passes no printer name at all.
    plat::VARIANT mode{}, name{};
    mode.vt = plat::VT_ARRAY | plat::VT_UI1;
    mode.parray = array;
    ViewPrintRequest view;
    ASSERT_TRUE(setup.printSetup2(mode, name, true, &view));   // no name given: the record's own
    EXPECT_EQ(setup.devMode().bytes().size(), sent.size());
    EXPECT_EQ(setup.printer().name, "QanPdf");
    // With VT_BYREF the variant points to the caller's array variable instead of the array. The
    // array remains the test's own and is destroyed after this last use.
    mode.vt = plat::VT_ARRAY | plat::VT_UI1 | plat::VT_BYREF;   // as a script passes its variable
    mode.pparray = &array;
    EXPECT_TRUE(setup.printSetup2(mode, name, true, &view));
    plat::SafeArrayDestroy(array);
    // The type must change along with the destroyed array: under VT_I4 the pointer left in the
    // union no longer counts as one.
    mode.vt = plat::VT_I4;   // no array
    EXPECT_FALSE(setup.printSetup2(mode, name, true, &view));
}

TEST(PrinterSetup, ScaleCarriesThePrintFlagAndCopiesGoToTheView)
{
    // A scale of 3 is taken as the print flag and 100 is stored in its place, while 0 and -2 are
    // passed on as the flag and also stored as they came.
    const struct {
        std::int16_t scale, copies;
        std::int32_t flags;
        std::int16_t storedScale;
    } cases[] = {
        {0, 1, 0, 0},
        {3, 4, 3, 100},
        {-2, 2, -2, -2},
    };
    for (const auto& c : cases) {
        CPrinterSetup setup;
        DEVMODEA r = clientMode("QanPdf");
        r.dmScale = c.scale;
        r.dmCopies = c.copies;
        const auto bytes = bytesOf(r);
        ViewPrintRequest view;
        ASSERT_TRUE(setup.printSetup2(std::span(bytes), std::string("QanPdf"), true, &view)) << c.scale;
        EXPECT_EQ(view.printFlags, c.flags) << c.scale;
        EXPECT_EQ(view.copies, c.copies) << c.scale;
        EXPECT_EQ(setup.devMode().record().dmScale, c.storedScale) << c.scale;
        // The stored mode holds one copy whatever the client sent, because the count travels in
        // the view's request. In the second case the view gets 4 and the mode 1.
        EXPECT_EQ(setup.devMode().record().dmCopies, 1) << c.scale;
    }
    // Without a view or a name nothing is taken.
    CPrinterSetup setup;
    const auto bytes = bytesOf(clientMode(""));
    ViewPrintRequest view;
    EXPECT_FALSE(setup.printSetup2(std::span(bytes), std::string("QanPdf"), false, &view));
    // No name is passed and the record's own name is empty too, so there is nothing to fall back
    // on.
    EXPECT_FALSE(setup.printSetup2(std::span(bytes), std::nullopt, true, &view));
    EXPECT_FALSE(setup.hasPrinter());
}

TEST(PrinterSetup, AnUnknownPrinterIsRefusedAndChangesNothing)
{
    CPrinterSetup setup;
    ASSERT_TRUE(setup.selectPrinterByName("QanPdf"));
    // An empty name keeps the current printer and changes only orientation and paper. This gives
    // the set-up a state unlike the defaults, so an unwanted change would show.
    ASSERT_TRUE(setup.printSetup1(DMORIENT_LANDSCAPE, DMPAPER_LETTER, ""));
    const auto modeBefore = setup.devMode().bytes();
    const auto namesBefore = setup.devNames();
    ASSERT_EQ(readDevNames(namesBefore)->device, "QanPdf");

    // The record names an unknown queue as well. Otherwise the fallback to the record's own name
    // would let printSetup2 succeed.
    DEVMODEA r = clientMode("NoSuchQueue");
    r.dmOrientation = DMORIENT_PORTRAIT;
    const auto bytes = bytesOf(r);
    for (const char* name : {"NoSuchQueue", "QanP", "QanPdfX", "qanpdf"}) {   // names match whole
        // The sevens are marks: a refused call must leave the caller's request as it was.
        ViewPrintRequest view{7, 7};
        EXPECT_FALSE(setup.printSetup2(std::span(bytes), std::string(name), true, &view)) << name;
        EXPECT_FALSE(setup.printSetup1(DMORIENT_PORTRAIT, DMPAPER_A4, name)) << name;
        EXPECT_FALSE(setup.selectPrinterByName(name)) << name;
        EXPECT_EQ(view.copies, 7) << name;
        EXPECT_EQ(setup.devMode().bytes(), modeBefore) << name;
        EXPECT_EQ(setup.devNames(), namesBefore) << name;
    }
    // A passed name that is no printer falls back to the record's own.
    DEVMODEA own = clientMode("QanRaw");
    const auto ownBytes = bytesOf(own);
    ViewPrintRequest view;
    EXPECT_TRUE(setup.printSetup2(std::span(ownBytes), std::string("NoSuchQueue"), true, &view));
    EXPECT_EQ(setup.printer().name, "QanRaw");
}

TEST(PrinterSetup, TheQueuesDefaultsFillTheDeviceMode)
{
    CPrinterSetup setup;
    ASSERT_TRUE(setup.selectPrinterByName("QanPdf"));
    const DEVMODEA& r = setup.devMode().record();
    EXPECT_EQ(setup.devMode().deviceName(), "QanPdf");
    EXPECT_EQ(r.dmSize, sizeof(DEVMODEA));
    EXPECT_EQ(r.dmPaperSize, DMPAPER_A4);
    // Paper sizes in a device mode are in tenths of a millimetre, so 2100 is the 210 mm width of
    // A4.
    EXPECT_EQ(r.dmPaperWidth, 2100);
    EXPECT_EQ(r.dmOrientation, DMORIENT_PORTRAIT);
    EXPECT_EQ(r.dmCopies, 1);
    EXPECT_EQ(r.dmScale, 100);
    // dmFields tells which members hold a value. The mask tests these three bits and lets the
    // queue set others as well.
    EXPECT_EQ(r.dmFields & (DM_PAPERSIZE | DM_ORIENTATION | DM_COPIES), DM_PAPERSIZE | DM_ORIENTATION | DM_COPIES);
    const auto names = readDevNames(setup.devNames());
    ASSERT_TRUE(names);
    EXPECT_EQ(names->device, "QanPdf");
    EXPECT_EQ(names->port, "file://" + cups->pdfOutput().string());
    EXPECT_EQ(names->driver, setup.printer().driver);
}

TEST(PrinterSetup, AJobOnTheQueueGetsTheSetUpAndNothingTheQueueRefuses)
{
    plat::PrinterDetails pdf;
    ASSERT_EQ(plat::spoolerPrinterDetails("QanPdf", &pdf), 0u);
    // With fewer than two paper sources there would be none to ask for besides the default.
    ASSERT_GE(pdf.sourceNames.size(), 2u);
    CPrinterSetup setup;
    DEVMODEA r = clientMode("QanPdf");
    r.dmPaperSize = DMPAPER_LETTER;
    r.dmOrientation = DMORIENT_LANDSCAPE;
    r.dmDuplex = DMDUP_VERTICAL;
    r.dmColor = DMCOLOR_MONOCHROME;
    DevMode probe = devModeOfPrinter(pdf);
    // Asks for the tray that is not the queue's default, so the media-source found in the job must
    // come from the set-up and not from the queue.
    r.dmDefaultSource = probe.record().dmDefaultSource == DMBIN_UPPER ? DMBIN_LOWER : DMBIN_UPPER;
    auto bytes = bytesOf(r);
    ViewPrintRequest view;
    ASSERT_TRUE(setup.printSetup2(std::span(bytes), std::string("QanPdf"), true, &view));

    const fs::path text = fs::temp_directory_path() / "qan-printset-note.txt";
    std::ofstream(text) << "a line\n";
    int job = 0;
    std::string why;
    ASSERT_EQ(plat::spoolerSubmitFile("QanPdf", text.string(), setup.jobOptions("set-up"), &job, &why), 0u) << why;
    auto job1 = jobAttributes(job);
    EXPECT_EQ(job1["job-name"], "set-up");
    EXPECT_EQ(job1["media"], "na_letter_8.5x11in");
    EXPECT_EQ(job1["orientation-requested"], "landscape");
    EXPECT_EQ(job1["sides"], "two-sided-long-edge");
    EXPECT_EQ(job1["print-color-mode"], "monochrome");
    EXPECT_EQ(job1["copies"], "1");
    EXPECT_EQ(job1["media-source"], r.dmDefaultSource == DMBIN_UPPER ? "top" : "bottom");

    // Values the queue cannot take stay away from it: its own are used.
    r.dmPaperSize = DMPAPER_A3;   // not among its papers
    r.dmOrientation = 9;
    r.dmDuplex = -3;
    r.dmDefaultSource = 300;
    bytes = bytesOf(r);
    // The set-up accepts these values without complaint. They are dropped later, in jobOptions,
    // which leaves an option empty when the queue does not offer the value.
    ASSERT_TRUE(setup.printSetup2(std::span(bytes), std::string("QanPdf"), true, &view));
    const plat::SpoolerJobOptions options = setup.jobOptions("refused");
    EXPECT_EQ(options.media, "");
    EXPECT_EQ(options.orientation, "");
    EXPECT_EQ(options.sides, "");
    EXPECT_EQ(options.mediaSource, "");
    ASSERT_EQ(plat::spoolerSubmitFile("QanPdf", text.string(), options, &job, &why), 0u) << why;
    auto job2 = jobAttributes(job);
    EXPECT_EQ(job2["job-name"], "refused");
    // The option was not sent, so the attribute must be missing altogether. The paper is only
    // checked not to be A3, since the scheduler may fill in one of its own.
    EXPECT_EQ(job2.count("orientation-requested"), 0u);
    EXPECT_NE(job2["media"], "iso_a3_297x420mm");
    // Looks every 50 ms, for at most 30 seconds, whether the second job has ended before the text
    // file is removed. Running out of time is not counted as a failure.
    for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
        if (plat::spoolerJobEnded(plat::spoolerJobState("QanPdf", job)))
            break;
        std::this_thread::sleep_for(50ms);
    }
    fs::remove(text);
}

TEST(PrinterCaps, TheQueuesPageAsTheDeviceContextTellsIt)
{
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)";
    CPrinterSetup setup;
    ASSERT_TRUE(setup.selectPrinterByName("QanPdf"));
    const auto portrait = printerCaps("QanPdf", setup.devMode().record());
    ASSERT_TRUE(portrait);
    const PrinterCaps& p = *portrait;
    EXPECT_EQ(p.deviceCaps(TECHNOLOGY), 2);
    EXPECT_GT(p.deviceCaps(LOGPIXELSX), 0);
    EXPECT_EQ(p.deviceCaps(LOGPIXELSY), p.deviceCaps(LOGPIXELSX));
    // A4: 210 mm wide, the printable part within it.
    EXPECT_NEAR(p.deviceCaps(PHYSICALWIDTH), 210.0 / 25.4 * p.logPixelsX, p.logPixelsX / 25.4);   // within a millimetre
    EXPECT_GT(p.deviceCaps(HORZRES), 0);
    // The unprintable margin on the near side plus the printable width must fit on the sheet, and
    // the same holds for the height.
    EXPECT_LE(p.deviceCaps(PHYSICALOFFSETX) + p.deviceCaps(HORZRES), p.deviceCaps(PHYSICALWIDTH));
    EXPECT_LE(p.deviceCaps(PHYSICALOFFSETY) + p.deviceCaps(VERTRES), p.deviceCaps(PHYSICALHEIGHT));
    // The size is told in whole millimetres, so it may differ from the exact value by up to one.
    EXPECT_NEAR(p.deviceCaps(HORZSIZE), p.horzRes * 25.4 / p.logPixelsX, 1.0);
    EXPECT_GT(p.deviceCaps(VERTSIZE), p.deviceCaps(HORZSIZE));
    // An index that is not known gives 0 and is no error.
    EXPECT_EQ(p.deviceCaps(12345), 0);

    ASSERT_TRUE(setup.printSetup1(DMORIENT_LANDSCAPE, DMPAPER_LETTER, ""));
    const auto landscape = printerCaps("QanPdf", setup.devMode().record());
    ASSERT_TRUE(landscape);
    // Letter is 279.4 mm long. Turned to landscape, that long side becomes the physical width, so
    // the caps follow the device mode and not only the queue.
    EXPECT_NEAR(landscape->physicalWidth, 279.4 / 25.4 * landscape->logPixelsX, landscape->logPixelsX / 25.4);
    EXPECT_GT(landscape->horzSize, landscape->vertSize);
    EXPECT_FALSE(printerCaps("NoSuchQueue", setup.devMode().record()));
    plat::setWindowView(nullptr);
}
