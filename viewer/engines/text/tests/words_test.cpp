// Search words: split from the caller's text, found in each piece of text
// the viewer reports while it draws, and highlighted there.

#include "viewer/engines/text/tests/text_fixture.h"

#include "platform/gdisurface.h"
#include "platform/slot.h"

using namespace texttest;

namespace {

// The highlight requests of a log, in order.
std::string highlights(const std::string& log)
{
    std::string out;
    for (std::size_t at = log.find("highlight "); at != std::string::npos; at = log.find("highlight ", at + 1))
        out += log.substr(at + 10, log.find(';', at) - at - 10) + ";";
    return out;
}

} // namespace

TEST_F(TextEngineTest, EveryOccurrenceOfEveryWordIsHighlightedWhereTheViewerShowsIt)
{
    struct Case {
        const char* words;
        const char* piece;
        const char* expected;   // position (piece base 1000 + start) and length of each
    } cases[] = {
        {"cat|dog", "cat and dog", "1000 3;1008 3;"},
        {"|cat||dog|", "cat and dog", "1000 3;1008 3;"},
        {"", "cat and dog", ""},
        {nullptr, "cat and dog", ""},
        {"cat", "The Cat sat", "1004 3;"},
        {"aa", "aaaa", "1000 2;1002 2;"},
        {"ab", "aab", "1001 2;"},   // a partial match that breaks is tried again one further on
        {"a b", "xA Bx", "1001 3;"},
        {"[x", "{X [X", "1003 2;"},   // only a to z change case
        {"cat|at", "cat", "1000 3;1001 2;"},
        {"dog", "cat", ""},
    };
    auto toBitmap = fn<std::int32_t (*)(std::uint32_t, QzRect*, QzSizeRecord)>("ImageEngRectOfPageToBitmap");
    for (const Case& c : cases) {
        const std::uint32_t file = openFile(script("piece.txt", std::string("text=") + c.piece + "\n"), c.words);
        ASSERT_NE(file, 0u);
        const std::uint32_t doc = newDocument();
        addFile(doc, file);
        const std::uint32_t page = initPage(doc, 1);
        viewerLog();
        QzRect whole{0, 0, 792, 1024};
        const std::int32_t bitmap = toBitmap(page, &whole, {10, 10});
        ASSERT_NE(bitmap, 0);
        plat::gdi::deleteObject(plat::Slot<plat::gdi::Bitmap>::fromId(static_cast<std::uint32_t>(bitmap)).release());
        EXPECT_EQ(highlights(viewerLog()), c.expected) << (c.words ? c.words : "(none)") << " in " << c.piece;
        deInitPage(page);
        deInitDocument(doc);
        closeFile(file);
    }
}
