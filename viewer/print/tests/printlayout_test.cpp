// The sheet arithmetic of printing and a document's print state.

#include "viewer/print/printlayout.h"

#include <gtest/gtest.h>

using namespace viewer;

TEST(PrintLayout, SheetsOfARangeAndOfADocument)
{
    const struct {
        std::uint32_t from, to, cells, sheets;
    } ranges[] = {
        {1, 4, 4, 1}, {1, 5, 4, 2}, {2, 9, 3, 3}, {1, 1, 65535, 1},
        {1, 65535, 65535, 1},   // a 16-bit count of these cells would be 0
        {1, 65535, 1, 65535}, {1, 3, 0, 0}, {3, 2, 1, 0},
    };
    for (const auto& c : ranges)
        EXPECT_EQ(sheetsForRange(c.from, c.to, c.cells), c.sheets) << c.from << ".." << c.to << "/" << c.cells;
    EXPECT_EQ(sheetsForPages(9, 4), 3u);
    EXPECT_EQ(sheetsForPages(65535, 65535), 1u);
    EXPECT_EQ(sheetsForPages(5, 0), 0u);
}

TEST(PrintLayout, ThePageSetUpCutToThePaperAndMovedByTheOffsets)
{
    PrinterCaps caps;
    caps.horzSize = 200;
    caps.vertSize = 287;
    caps.horzRes = 4000;   // 20 pixels a millimetre
    caps.vertRes = 5740;
    caps.physicalOffsetX = 100;
    caps.physicalOffsetY = 100;

    DocumentPrintState doc;
    EXPECT_EQ(doc.printFlags, 1);
    doc.setPageSetup(10, 280, 15, 200);
    EXPECT_EQ(doc.pageSetup, (PageSetupRect{10, 15, 200, 280}));
    EXPECT_EQ(pageSetupRect(doc.pageSetup, caps), (DeviceRect{200, 100, 4000, 5600}));

    doc.setPageSetup(2, 400, 3, 250);   // wider and longer than the printable area
    EXPECT_EQ(pageSetupRect(doc.pageSetup, caps), (DeviceRect{0, 0, 4000, 5740}));
    EXPECT_EQ(doc.pageSetup.right, 200);   // stored so
    EXPECT_EQ(doc.pageSetup.bottom, 287);

    doc.setPageSetup(10, 280, 15, 0);   // not set
    EXPECT_FALSE(pageSetupRect(doc.pageSetup, caps));
    doc.setPageSetup(-1, -1, -1, -1);   // sign-extended
    EXPECT_EQ(doc.pageSetup, (PageSetupRect{-1, -1, -1, -1}));
    EXPECT_FALSE(pageSetupRect(doc.pageSetup, PrinterCaps{}));   // a printer that tells no size

    EXPECT_TRUE(doc.addHeader({"Confidential", 10, 20, "Arial", 12, 1}));
    EXPECT_TRUE(doc.addHeader({"Second", 0, 0, "", 0, 2}));
    ASSERT_EQ(doc.headers.size(), 2u);
    EXPECT_EQ(doc.headers[0].text, "Confidential");
}
