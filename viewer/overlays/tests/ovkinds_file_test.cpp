// viewer/overlays/tests/ovkinds_file_test.cpp — the drawn kinds in the
// overlay file: the size of each one's graphics record and what comes back;
// the note's presentation text and the text's rows.

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovboxes.h"
#include "viewer/overlays/ovfile.h"
#include "viewer/overlays/ovlines.h"
#include "viewer/overlays/ovnote.h"
#include "viewer/overlays/ovpen.h"
#include "viewer/overlays/ovsfields.h"
#include "viewer/overlays/ovtext.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ovkinds_file_tests {

using namespace qzov;
using Bytes = std::vector<std::uint8_t>;

// The lengths of the graphics data records of a file, in order.
std::vector<std::size_t> graphicsRecordLengths(const Bytes& file)
{
    // A length below 8 ends the walk, and the lengths found so far are returned. A damaged file
    // therefore shows as a list that is too short.
    std::vector<std::size_t> out;
    for (std::size_t at = 0; at + 8 <= file.size();) {
        const std::size_t len = sf::getBe16(&file[at]);
        if (len < 8)
            break;
        if (sf::getBe16(&file[at + 3]) == sf::kGraphicsDataId)
            out.push_back(len);
        at += len;
    }
    return out;
}

// Here the kinds' own makers stay registered, so what readBack returns is a real annotation of the
// class that was written.
class KindsInTheFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ovApp().ForgetDefaults();
        path_ = (qantest::freshFolder("ovkinds") / "page.ovl").string();
    }

    // Writes the annotation alone on image 1; the file's bytes, empty on failure.
    Bytes write(CqzOvBase& a)
    {
        // All writes of a test go to the same file under the same name, so each replaces the one
        // before it. That is why the length checks can expect exactly one graphics record.
        TLFILE_HANDLE f = TLFileOpen(path_.c_str(), 0);
        CFileObject* file = CFileObject::fromHandle(f);
        // The order matters: the image is opened before the object, and the object is ended before
        // the image and the file. The chain stops at the first failure, but the handle is deleted
        // either way.
        bool ok = file && TLFileBeginImage(f, 1, 800, 600, 0, 200, 200) == 1 && file->WriteObject("K0000001", &a) == 1 &&
                  TLFileEndObject(f, 1) == 1 && TLFileEndImage(f, 0) == 1 && TLFileClose(f) == 1;
        TLFileDelete(f);
        if (!ok)
            return {};
        const std::string s = qantest::fileContent(path_);
        return Bytes(s.begin(), s.end());
    }

    // Reads at the 200 dpi that write uses, so pixels come back unchanged: 10 pixels are 72 units
    // of 1/1440 inch and 10 pixels again. The caller owns the result; null means that nothing
    // could be read.
    std::unique_ptr<CqzOvBase> readBack()
    {
        TLFILE_HANDLE f = TLFileOpen(path_.c_str(), 1);
        if (!f)
            return nullptr;
        TLFileBeginImage(f, 1, 0, 0, 0, 200, 200);
        std::unique_ptr<CqzOvBase> a(CFileObject::fromHandle(f)->ReadObject("K0000001", nullptr));
        TLFileEndObject(f, 1);
        TLFileDelete(f);
        return a;
    }

    std::string path_;
};

TEST_F(KindsInTheFile, EachDrawnKindWritesItsClassDataAndReadsBack)
{
    CqzOvObjLine line;
    line.start = {10, 20};
    line.end = {60, 40};
    CqzOvObjArrow arrow;
    arrow.headLength = 30;
    arrow.tip = {60, 40};
    CqzOvObjRect rect;
    CqzOvObjCircle ellipse;
    CqzOvObjPen pen;
    pen.strokes.push_back(std::make_unique<CStroke>());
    pen.strokes.back()->points = {{10, 20}, {40, 30}, {60, 40}};
    // The bounds are worked out from the points, so this call has to follow every change to them.
    pen.strokes.back()->ComputeBounds();
    struct Case {
        CqzOvBase* kind;
        // A rectangle and an ellipse need no class data. For the pen, 24 is three points of 8
        // bytes, which makes its record 63 + 2 + 18 + 24 = 107 bytes.
        std::size_t record;   // 63 bytes and the class data
    } cases[] = {{&line, 63 + 16}, {&arrow, 63 + 34}, {&rect, 63}, {&ellipse, 63}, {&pen, 63 + 2 + 18 + 24}};
    for (const Case& c : cases) {
        const char* name = c.kind->GetRuntimeClass()->name;
        c.kind->objectRect = {10, 20, 60, 40};
        const Bytes file = write(*c.kind);
        ASSERT_FALSE(file.empty()) << name;
        EXPECT_EQ(graphicsRecordLengths(file), std::vector<std::size_t>{c.record}) << name;
        auto back = readBack();
        ASSERT_TRUE(back) << name;
        // The read has to construct the same class again, which shows that the file itself tells
        // the kinds apart; the reader is given nothing but the name.
        EXPECT_STREQ(back->GetRuntimeClass()->name, name);
        EXPECT_EQ(back->objectRect, (OvRect{10, 20, 60, 40})) << name;
    }
}

TEST_F(KindsInTheFile, WhatEachKindAddsComesBack)
{
    CqzOvObjArrow arrow;
    arrow.objectRect = {10, 20, 60, 40};
    arrow.headLength = 30;
    // A negative coordinate shows that the sign survives the way through the file.
    arrow.barb1 = {-5, 7};
    ASSERT_FALSE(write(arrow).empty());
    auto back = readBack();
    // The class is asserted before the static_casts below, which would be undefined on another
    // kind.
    ASSERT_TRUE(back && back->IsKindOf(&CqzOvObjArrow::kClass));
    EXPECT_EQ(static_cast<CqzOvObjArrow&>(*back).headLength, 30);
    EXPECT_EQ(static_cast<CqzOvObjArrow&>(*back).barb1, (OvPoint{-5, 7}));

    CqzOvObjPen pen;
    pen.objectRect = {10, 20, 60, 40};
    // Two strokes of different length make sure that the second is found behind the first and that
    // points are not shared out wrongly between them.
    for (auto points : {std::vector<OvPoint>{{10, 20}, {60, 40}}, std::vector<OvPoint>{{30, 25}, {31, 26}, {32, 40}}}) {
        pen.strokes.push_back(std::make_unique<CStroke>());
        pen.strokes.back()->points = points;
        pen.strokes.back()->ComputeBounds();
    }
    ASSERT_FALSE(write(pen).empty());
    back = readBack();
    ASSERT_TRUE(back && back->IsKindOf(&CqzOvObjPen::kClass));
    const auto& strokes = static_cast<CqzOvObjPen&>(*back).strokes;
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_EQ(strokes[1]->points, pen.strokes[1]->points);
    // The smallest and largest coordinates of the three points: x from 30 to 32 and y from 25 to
    // 40. The right and bottom edges are the points themselves, not one beyond.
    EXPECT_EQ(strokes[1]->bounds, (OvRect{30, 25, 32, 40}));

    // The highlight writes its own long form and comes back with its rectangle and colour.
    CqzOvObjHiLite highlight;
    highlight.ApplyClassDefaults();
    highlight.objectRect = {10, 20, 60, 40};
    const Bytes file = write(highlight);
    ASSERT_FALSE(file.empty());
    back = readBack();
    ASSERT_TRUE(back && back->IsKindOf(&CqzOvObjHiLite::kClass));
    EXPECT_EQ(back->objectRect, (OvRect{10, 20, 60, 40}));
    // The test sets no colour, so this one comes from ApplyClassDefaults. In a COLORREF red is the
    // lowest byte, which makes 0x00FFFF yellow.
    EXPECT_EQ(back->fillColor, 0x00FFFFu);

    // A hyperlink area never reaches the file.
    CqzOvObjHyperLink link;
    link.objectRect = {10, 20, 60, 40};
    EXPECT_TRUE(write(link).empty());
}

TEST_F(KindsInTheFile, NoteTextGoesAsPresentationTextAndTextRowsAsClassData)
{
    CqzOvObjNote note;
    note.ApplyClassDefaults();
    note.objectRect = {20, 30, 220, 130};
    // The rows of the note are given empty rectangles on purpose, to see what the read puts there.
    note.m_oText = {CNoteLineInfo{"First", {}}, CNoteLineInfo{"Second line, a little longer", {}}};
    const Bytes file = write(note);
    const std::string line = "Second line";
    EXPECT_NE(std::search(file.begin(), file.end(), line.begin(), line.end()), file.end())
        << "the text is in the file as text";
    auto back = readBack();
    ASSERT_TRUE(back && back->IsKindOf(&CqzOvObjNote::kClass));
    const auto& n = static_cast<CqzOvObjNote&>(*back);
    EXPECT_EQ(n.m_oText.size(), 2u);
    EXPECT_EQ(n.m_oText[1].text, note.m_oText[1].text);
    EXPECT_EQ(n.objectRect, note.objectRect);
    // A note's row comes back with the rectangle of the whole note. The rows of a text, further
    // down, keep a rectangle of their own.
    EXPECT_EQ(n.m_oText[1].rect, note.objectRect);
    EXPECT_EQ(n.lineWidth, 1);
    EXPECT_EQ(n.transparent, 0);

    CqzOvObjText text;
    text.ApplyClassDefaults();
    text.objectRect = {20, 30, 220, 130};
    text.m_oText = {CTextLineInfo{"one", {20, 30, 80, 50}}, CTextLineInfo{"two rows", {20, 50, 120, 70}}};
    ASSERT_FALSE(write(text).empty());
    // This destroys the note that n refers to, so n must not be used from here on.
    back = readBack();
    ASSERT_TRUE(back && back->IsKindOf(&CqzOvObjText::kClass));
    const auto& t = static_cast<CqzOvObjText&>(*back);
    ASSERT_EQ(t.m_oText.size(), 2u);
    EXPECT_EQ(t.m_oText[1].text, "two rows");
    EXPECT_EQ(t.m_oText[1].rect, (OvRect{20, 50, 120, 70}));
    // Compares the two fonts by value; the annotation read back has a font object of its own.
    EXPECT_EQ(*t.font, *text.font);
}

} // namespace ovkinds_file_tests
