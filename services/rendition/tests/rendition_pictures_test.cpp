// services/rendition/tests/rendition_pictures_test.cpp — the renditions that
// make pictures and PDF files, with the rendition service running on a
// library that qanserver serves: thumbnails of a PDF, a PNG and a text
// document and TIF pictures of the first two through the snapshot
// renderer, and the PDF of a text document printed through a private CUPS
// scheduler, watermarked on every page by the watermark driver, and of a
// PostScript document printed on a PostScript printer and made PDF by the
// distiller.

#include "services/rendition/tests/renditionlibrary.h"

#include "services/engines/pdf/vyxpdfmerge.h"

#include "core/util/archive.h"
#include "platform/profile.h"
#include "platform/spooler/tests/privatecupsd.h"
#include "tests/support/dibpicture.h"

#include <fstream>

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
    ASSERT_EQ(render(lib, text, "Pdf"), S_OK);
    const DocId drawing = lib.add("Spec", {{"DcTitle", "drawing"}}, "drawing.ps",
                                  "%!PS\n/Helvetica findfont 48 scalefont setfont 72 500 moveto (Distilled drawing) show "
                                  "showpage\n");
    ASSERT_EQ(render(lib, drawing, "Distilled"), S_OK);
    ASSERT_TRUE(eventually([&] { return queuedRequests(lib) == 0; }, 90s)) << log();

    // Thumbnails: one set each, with the whole picture and the section, each
    // with something drawn.
    for (const DocId& id : {sheet, photo, text}) {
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
        }
    }
    // TIF pictures at the configured size, as tiffinfo reads them.
    for (const char* name : {"sheet.TIF", "photo.TIF"}) {
        const std::string info = qantest::commandOutput("tiffinfo '" + (out / "tif" / name).string() + "' 2>&1");
        EXPECT_NE(info.find("Image Width: 640 Image Length: 480"), std::string::npos) << name << info << log();
        EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos) << name << info;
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
