// services/rendition/tests/rendition_pictures_test.cpp — the renditions that
// make pictures and PDF files, with the rendition service running on a
// library that qanserver serves: thumbnails of a PDF, a PNG and a text
// document and TIF pictures of the first two through the snapshot
// renderer (an AFP document's drawn by the viewer's MO:DCA engine), and the
// PDF of a text document printed through a private CUPS
// scheduler, watermarked on every page by the watermark driver, and of a
// PostScript document printed on a PostScript printer and made PDF by the
// distiller.

#include "services/rendition/tests/renditionlibrary.h"

#include "services/engines/pdf/vyxpdfmerge.h"

#include "core/util/archive.h"
#include "platform/gdisurface.h"
#include "platform/profile.h"
#include "platform/slot.h"
#include "platform/spooler/tests/privatecupsd.h"
#include "tests/support/dibpicture.h"
#include "viewer/engines/manager/imageeng.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

using namespace rendtest;
using qantest::drawnShare;
using qantest::le32;

namespace {

std::string bytesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The thumbnail set stored with the document, expanded into a folder: the
// names of its pictures.
std::vector<fs::path> storedThumbnails(XmlLibrary& l, const DocId& id)
{
    const fs::path folder = qantest::freshFolder("thumbnails-" + std::string(id.id.holdfast.achItemId));
    cdtwstest::Command get(52);
    const LONG kind = 20, fetch = 2;
    std::memcpy(get.text(kArgs), &kind, sizeof kind);
    std::memcpy(get.text(kArgs + 4), &fetch, sizeof fetch);
    vyxutil_utlSafeStrcpy(get.text(kDmCmdWorkingFolder), 261, folder.c_str());
    utlVyxList ids{};
    vyxdmobj_DocIdListAddObject(&ids, &id);
    runCmd(l, get, &ids);
    vyxdmobj_DocIdListFree(&ids);
    std::vector<fs::path> pictures;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".Dix") {
            EXPECT_EQ(vyxutil_zipExpand(entry.path().c_str(), folder.c_str(), nullptr), S_OK);
            fs::remove(entry.path());
        }
    for (const auto& entry : fs::directory_iterator(folder))
        pictures.push_back(entry.path());
    std::sort(pictures.begin(), pictures.end());
    return pictures;
}

// A picture's grey levels, row after row from the top.
struct Grey {
    int width = 0, height = 0;
    std::vector<int> level;
    int at(int x, int y) const { return level[std::size_t(y) * width + x]; }
};

// An 8-bit DIB's pixels through its colour table.
Grey dibGrey(const std::string& dib)
{
    Grey g{int(le32(dib, 18)), int(le32(dib, 22)), {}};
    const std::size_t palette = 14 + le32(dib, 14), pixels = le32(dib, 10), stride = (g.width + 3) / 4 * 4;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            const std::size_t entry = palette + 4 * std::uint8_t(dib[pixels + (g.height - 1 - y) * stride + x]);
            g.level.push_back((std::uint8_t(dib[entry]) + std::uint8_t(dib[entry + 1]) + std::uint8_t(dib[entry + 2])) / 3);
        }
    return g;
}

// The first page of a file as the MO:DCA engine draws it at the page's own
// resolution, called as the engine manager calls it.
Grey enginePage(const fs::path& file)
{
    Grey g;
    void* library = dlopen(QAN_ORVBR_ENGINE, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return g;
    auto fn = [&](const char* name) { return dlsym(library, name); };
    const auto instance = reinterpret_cast<std::uint32_t (*)(std::uint32_t)>(fn("ImageEngInit"))(qzimg::kEngineVersion);
    const auto doc = reinterpret_cast<std::uint32_t (*)(std::uint32_t)>(fn("ImageEngInitDocument"))(instance);
    const auto source = reinterpret_cast<std::uint32_t (*)(std::uint32_t, const char*, const char*)>(
        fn("ImageEngInitFile"))(instance, file.c_str(), nullptr);
    reinterpret_cast<std::int32_t (*)(std::uint32_t, std::uint32_t)>(fn("ImageEngAddFileToDocument"))(doc, source);
    const auto page = reinterpret_cast<std::uint32_t (*)(std::uint32_t, std::uint16_t)>(fn("ImageEngInitPage"))(doc, 1);
    const auto size = reinterpret_cast<QzSizeRecord (*)(std::uint32_t)>(fn("ImageEngGetPageSize"))(page);
    const auto id = reinterpret_cast<std::uint32_t (*)(std::uint32_t, QzRect*, QzSizeRecord)>(
        fn("ImageEngRectOfPageToBitmap"))(page, nullptr, size);
    if (plat::gdi::Bitmap* bitmap = plat::Slot<plat::gdi::Bitmap>::fromId(id).release()) {
        plat::gdi::bitmapSize(bitmap, g.width, g.height);
        std::unique_ptr<plat::gdi::Dc> dc(plat::gdi::Dc::createMemory(plat::gdi::DeviceKind::trueColour));
        dc->select(bitmap);
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                const std::uint32_t c = dc->pixel(x, y);
                g.level.push_back(int(((c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF)) / 3));
            }
        dc->select(nullptr);
        plat::gdi::deleteObject(bitmap);
    }
    reinterpret_cast<std::int32_t (*)(std::uint32_t)>(fn("ImageEngDeInitPage"))(page);
    reinterpret_cast<std::int32_t (*)(std::uint32_t)>(fn("ImageEngDeInitDocument"))(doc);
    reinterpret_cast<std::int32_t (*)(std::uint32_t)>(fn("ImageEngDeInitFile"))(source);
    reinterpret_cast<std::int32_t (*)(std::uint32_t)>(fn("ImageEngDeInit"))(instance);
    // Left loaded: what the toolkit keeps for the process stays reachable.
    return g;
}

// How far a whole-picture thumbnail lies from the page: the page, with its
// margin of 1 % of its width, fitted and centred, each thumbnail pixel
// against the mean of the page's pixels under it. The mean difference in
// grey over the pixels inside the page and over those drawn on (dark in
// either), and the share of dark pixels in each.
struct Likeness {
    double meanDifference = 255, inkDifference = 255;
    double thumbnailInk = 0, pageInk = 0;
};
Likeness likeness(const Grey& thumbnail, const Grey& page)
{
    Likeness l;
    if (page.width <= 0 || thumbnail.width <= 0)
        return l;
    const double margin = page.width * 0.01, spanX = page.width + 2 * margin, spanY = page.height + 2 * margin;
    const double scale = std::min(thumbnail.width / spanX, thumbnail.height / spanY);
    const double left = (thumbnail.width - spanX * scale) / 2 + margin * scale;
    const double top = (thumbnail.height - spanY * scale) / 2 + margin * scale;
    long sum = 0, count = 0, thumbnailInk = 0, pageInk = 0, inkSum = 0, inked = 0;
    // Pixels wholly inside the page only: the edges blend with the background.
    for (int y = int(std::ceil(top)) + 1; y + 2 < top + page.height * scale; ++y)
        for (int x = int(std::ceil(left)) + 1; x + 2 < left + page.width * scale; ++x) {
            const int x0 = int((x - left) / scale), x1 = std::min(page.width, int((x + 1 - left) / scale));
            const int y0 = int((y - top) / scale), y1 = std::min(page.height, int((y + 1 - top) / scale));
            long under = 0, n = 0;
            for (int py = y0; py < y1; ++py)
                for (int px = x0; px < x1; ++px, ++n)
                    under += page.at(px, py);
            const int mean = n ? int(under / n) : 255;
            const int difference = std::abs(thumbnail.at(x, y) - mean);
            sum += difference;
            if (thumbnail.at(x, y) < 200 || mean < 200) {
                inkSum += difference;
                ++inked;
            }
            thumbnailInk += thumbnail.at(x, y) < 160;
            pageInk += mean < 160;
            ++count;
        }
    if (count) {
        l.meanDifference = double(sum) / count;
        l.inkDifference = inked ? double(inkSum) / inked : 0;
        l.thumbnailInk = double(thumbnailInk) / count;
        l.pageInk = double(pageInk) / count;
    }
    return l;
}

} // namespace

TEST(RenditionService, MakesThumbnailsTifPicturesAndWatermarkedPdfs)
{
    qantest::PrivateCupsd cups(QAN_PPD_FOLDER);
    // A PDF printer whose device writes the print output file of PDF printers.
    const fs::path device = cups.pdfOutput().parent_path() / "QanPrint.pdf";
    ASSERT_EQ(cups.tool({"lpadmin", "-p", "QanPrintPdf", "-E", "-v", "file://" + device.string(), "-P",
                         (fs::path(QAN_PPD_FOLDER) / "QanPdf.ppd").string()}),
              0);
    // A PostScript printer, whose output the distiller makes a PDF.
    const fs::path psDevice = cups.pdfOutput().parent_path() / "QanPrint.ps";
    ASSERT_EQ(cups.tool({"lpadmin", "-p", "QanPrintPs", "-E", "-v", "file://" + psDevice.string(), "-P",
                         (fs::path(QAN_PPD_FOLDER) / "QanRaw.ppd").string()}),
              0);
    Server server;
    ASSERT_FALSE(server.url().empty()) << server.output();
    XmlLibrary lib("RendPictures", server.url());
    ASSERT_NE(lib.driver(), nullptr);
    lib.addClass("Spec");
    const fs::path out = qantest::freshFolder("rendition-pictures");

    // Thumbnails of 128 × 128 at 8 bits: the whole picture and section 1 of
    // a 2 × 2 grid. TIF pictures of 640 × 480 in Group 4. A PDF printed on
    // the PDF printer with a watermark naming the document's title.
    addRendition(lib, "Thumb", 2, {}, [](RenditionCfg& r) {
        r.rendition.type2.dwOptions = 1 | (3u << 3) | (1u << 9);
        r.rendition.type2.dwFlags = 0x1 | 0x2;
    });
    addRendition(lib, "Tif", 1, {}, [](RenditionCfg& r) {
        r.rendition.type1.dwOptions = 3 | (1u << 4);
        r.rendition.type1.lValue1 = 640;
        r.rendition.type1.lValue2 = 480;
    });
    addRendition(lib, "Pdf", 0, {}, [](RenditionCfg& r) {
        auto& pdf = r.rendition.type0;
        pdf.dwOptions = 1u | (1u << 2) | (1u << 5);   // to a file, by the print system, a PDF printer
        put(pdf.achPath3, "QanPrintPdf");
        put(pdf.channels[0].achName1, "DRAFT %DcTitle%");
        pdf.channels[0].lValue8 = 40;    // font size
        pdf.channels[0].lValue7 = 30;    // angle
        pdf.channels[0].lValue6 = 50;    // opacity
        pdf.channels[0].lValue4 = 50;    // x
        pdf.channels[0].lValue5 = 50;    // y
        pdf.channels[0].lValue1 = 0x0000FF;
    });
    // The distiller's job options, from a folder with a blank in its name,
    // ask for PDF 1.3.
    const fs::path jobOptions = out / "job options" / "PDF 1.3.joboptions";
    fs::create_directories(jobOptions.parent_path());
    std::ofstream(jobOptions) << "<< /CompatibilityLevel 1.3 >> setdistillerparams\n";
    addRendition(lib, "Distilled", 0, {}, [&](RenditionCfg& r) {
        r.rendition.type0.dwOptions = 1u | (1u << 1) | (1u << 2);   // to a file, made PDF, by the print system
        put(r.rendition.type0.achPath3, "QanPrintPs");
        put(r.rendition.type0.achPath6, jobOptions.string());
    });
    addFolderOutput(lib, "DistilledFolder", (out / "distilled").string());
    link(lib, vyxDmObjTypeRenditionCfg, "Distilled", vyxDmObjTypeRenditionOutputCfg, "DistilledFolder");
    addFolderOutput(lib, "TifFolder", (out / "tif").string());
    addFolderOutput(lib, "PdfFolder", (out / "pdf").string());
    link(lib, vyxDmObjTypeRenditionCfg, "Tif", vyxDmObjTypeRenditionOutputCfg, "TifFolder");
    link(lib, vyxDmObjTypeRenditionCfg, "Pdf", vyxDmObjTypeRenditionOutputCfg, "PdfFolder");
    serveLibrary(lib, server.url());
    Supervised::install();
    Supervised service;
    ASSERT_NE(service.pid(), 0) << service.output();
    const auto log = [&] { return sessionLog(lib.name()) + service.output(); };

    const fs::path made = qantest::freshFolder("rendition-sources");
    ASSERT_EQ(std::system(("gs -q -sDEVICE=pdfwrite -o '" + (made / "sheet.pdf").string() +
                           "' -c '/Helvetica findfont 60 scalefont setfont 72 400 moveto (Sheet) show showpage'")
                              .c_str()),
              0);
    ASSERT_EQ(std::system(("/usr/bin/python3 -c \"from PIL import Image; im = Image.new('RGB', (320, 240), 'white'); "
                           "im.paste((0, 0, 255), (0, 0, 160, 120)); im.save('" + (made / "photo.png").string() + "')\"")
                              .c_str()),
              0);
    std::string notes;
    for (int line = 1; line <= 90; ++line)
        notes += "Line " + std::to_string(line) + " of the pump station notes.\n";
    const DocId sheet = lib.add("Spec", {{"DcTitle", "sheet"}}, "sheet.pdf", bytesOf(made / "sheet.pdf"));
    const DocId photo = lib.add("Spec", {{"DcTitle", "photo"}}, "photo.png", bytesOf(made / "photo.png"));
    const DocId text = lib.add("Spec", {{"DcTitle", "pump notes"}}, "notes.txt", notes);
    for (const DocId& id : {sheet, photo}) {
        ASSERT_EQ(render(lib, id, "Thumb"), S_OK);
        ASSERT_EQ(render(lib, id, "Tif"), S_OK);
    }
    ASSERT_EQ(render(lib, text, "Thumb"), S_OK);
    // Pages FOP made: text and images that only the viewer's engine reads.
    const fs::path afp = fs::path(QAN_MODCA_SEEDS) / "fop-pages.afp";
    const DocId fopPages = lib.add("Spec", {{"DcTitle", "pages"}}, "pages.afp", bytesOf(afp));
    ASSERT_EQ(render(lib, fopPages, "Thumb"), S_OK);
    ASSERT_EQ(render(lib, text, "Pdf"), S_OK);
    const DocId drawing = lib.add("Spec", {{"DcTitle", "drawing"}}, "drawing.ps",
                                  "%!PS\n/Helvetica findfont 48 scalefont setfont 72 500 moveto (Distilled drawing) show "
                                  "showpage\n");
    ASSERT_EQ(render(lib, drawing, "Distilled"), S_OK);
    ASSERT_TRUE(eventually([&] { return queuedRequests(lib) == 0; }, 90s)) << log();
    // The print engine that distilled and printed to files kept its job's
    // record in the request the service made up for it, and queued no print
    // request of its own.
    EXPECT_EQ(requestsOf(lib, vyxDmObjTypePrintRequest, 5, 2), 0u);

    // Thumbnails: one set each, with the whole picture and the section, each
    // with something drawn.
    std::string afpThumbnail;
    for (const DocId& id : {sheet, photo, text, fopPages}) {
        const std::vector<fs::path> pictures = storedThumbnails(lib, id);
        ASSERT_EQ(pictures.size(), 2u) << id.id.holdfast.achItemId << log();
        EXPECT_NE(pictures[1].filename().string().find("_4_1.Dib"), std::string::npos) << pictures[1];
        for (const fs::path& p : pictures) {
            const std::string dib = bytesOf(p);
            ASSERT_GT(dib.size(), 54u) << p;
            EXPECT_EQ(dib.substr(0, 2), "BM") << p;
            EXPECT_EQ(le32(dib, 18), 128u) << p;
            EXPECT_EQ(le32(dib, 22), 128u) << p;
            EXPECT_EQ(std::uint8_t(dib[28]), 8) << p;
            EXPECT_GT(drawnShare(dib), 0.001) << p << " " << drawnShare(dib);
            if (std::string(id.id.holdfast.achItemId) == fopPages.id.holdfast.achItemId && p == pictures[0])
                afpThumbnail = dib;
        }
    }
    // The AFP document's whole-page thumbnail is the engine's page, scaled.
    ASSERT_FALSE(afpThumbnail.empty());
    const Likeness afpLikeness = likeness(dibGrey(afpThumbnail), enginePage(afp));
    EXPECT_LT(afpLikeness.meanDifference, 2) << afpLikeness.meanDifference;
    EXPECT_LT(afpLikeness.inkDifference, 50) << afpLikeness.inkDifference;
    EXPECT_GT(afpLikeness.pageInk, 0.0005);
    EXPECT_NEAR(afpLikeness.thumbnailInk, afpLikeness.pageInk, afpLikeness.pageInk / 2)
        << afpLikeness.thumbnailInk << " " << afpLikeness.pageInk;
    // TIF pictures at the configured size, as tiffinfo reads them.
    for (const char* name : {"sheet.TIF", "photo.TIF"}) {
        const std::string info = qantest::commandOutput("tiffinfo '" + (out / "tif" / name).string() + "' 2>&1");
        EXPECT_NE(info.find("Image Width: 640 Image Length: 480"), std::string::npos) << name << info << log();
        EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos) << name << info;
    }
    // The watermark driver's status records are taken while it runs (it
    // waits on each until the session has taken it): they follow its start
    // in the session's log, before the session's own next step.
    {
        std::istringstream lines(sessionLog(lib.name()));
        std::vector<std::string> texts;
        for (std::string line; std::getline(lines, line);)
            if (const std::size_t comma = line.find(", "); comma != std::string::npos)
                texts.push_back(line.substr(comma + 2));
        const auto started = std::find_if(texts.begin(), texts.end(), [](const std::string& t) {
            return t.rfind("Starting ", 0) == 0 && t.find("QanAdobeDriver") != std::string::npos;
        });
        ASSERT_NE(started, texts.end()) << log();
        ASSERT_GE(texts.end() - started, 3) << log();
        EXPECT_EQ(started[1], "     The PDF document was saved and closed.") << log();
        EXPECT_EQ(started[2], "     The PDF application was closed.") << log();
    }
    // The PDF: every page printed and watermarked with the title.
    const fs::path pdf = out / "pdf" / "notes.PDF";
    ASSERT_TRUE(fs::exists(pdf)) << log();
    EXPECT_EQ(std::system(("qpdf --check '" + pdf.string() + "' >/dev/null").c_str()), 0);
    const int pages = std::atoi(qantest::commandOutput("qpdf --show-npages '" + pdf.string() + "'").c_str());
    ASSERT_GE(pages, 2);
    for (int page = 1; page <= pages; ++page) {
        const std::string p = std::to_string(page);
        const std::string onPage = qantest::commandOutput("pdftotext -raw -f " + p + " -l " + p + " '" + pdf.string() + "' -");
        EXPECT_NE(onPage.find("DRAFT pump notes"), std::string::npos) << page << onPage;
    }
    EXPECT_FALSE(fs::exists(device)) << "the printer's output was moved to the document";

    // The PostScript printer's output made a PDF by the distiller, under the
    // document's base name.
    const fs::path distilled = out / "distilled" / "drawing.PDF";
    ASSERT_TRUE(fs::exists(distilled)) << log();
    EXPECT_EQ(std::system(("qpdf --check '" + distilled.string() + "' >/dev/null").c_str()), 0);
    EXPECT_NE(qantest::commandOutput("pdftotext '" + distilled.string() + "' -").find("Distilled drawing"),
              std::string::npos);
    EXPECT_EQ(qantest::commandOutput("head -c 8 '" + distilled.string() + "'"), "%PDF-1.3");
    EXPECT_FALSE(fs::exists(psDevice));

    // Merged as one section, the rendition gets its two bookmarks.
    const fs::path job = out / "merge.ini";
    const fs::path merged = out / "merged.pdf";
    plat::profileWriteString("AdobeAPIMergeParams", "NumFiles", "1", job.c_str());
    plat::profileWriteString("AdobeAPIMergeParams", "TargetFileName", merged.c_str(), job.c_str());
    plat::profileWriteString("AdobeAPIMergeParams", "File1", pdf.c_str(), job.c_str());
    plat::profileWriteString("AdobeAPIMergeParams", "File1BMarkTitle", "Notes", job.c_str());
    const auto merge = plat::moduleFunction<decltype(&vyxpdfmerge_MergePDFFiles)>(plat::loadModule("QanPdfMerge"),
                                                                                 "vyxpdfmerge_MergePDFFiles");
    ASSERT_NE(merge, nullptr);
    ASSERT_EQ(merge(job.c_str()), 0);
    const std::string outlines = qantest::commandOutput("qpdf --json --json-key=outlines '" + merged.string() + "'");
    EXPECT_NE(outlines.find("\"title\": \"Start - Notes\""), std::string::npos) << outlines;
    EXPECT_NE(outlines.find("\"title\": \"End - Notes\""), std::string::npos) << outlines;
    EXPECT_NE(outlines.find("\"destpageposfrom1\": " + std::to_string(pages)), std::string::npos) << outlines;
}
