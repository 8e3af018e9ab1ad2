// The folder-and-names list parser, directly and by name as scripts call it.
#include "viewer/automation/filenameparser.h"

#include "platform/bstr.h"
#include "platform/utf16.h"
#include "platform/variant.h"

#include <gtest/gtest.h>

namespace {

using viewer::automation::CFileNameParser;

TEST(FileNameParser, SplitsListsIntoFullPaths)
{
    // The first field is the folder and the rest are names, unless a name is a full path, which
    // then stands alone. In "C:\d|a||b.tif" the doubled bar still counts, giving 3 names, but the
    // empty name is passed over, so index 1 and index 2 both give b.tif.
    struct Case {
        const char* list;
        int count;
        std::vector<const char*> names;   // index 0, 1, ...
    } cases[] = {
        {"C:\\scans|a.tif|b.tif", 2, {"C:\\scans\\a.tif", "C:\\scans\\b.tif"}},
        // The extension of the last name with one goes to a name without;
        // it ends at the bar that follows it.
        {"C:\\scans|a.tif|b", 2, {"C:\\scans\\a.tif", "C:\\scans\\b.tif"}},
        {"C:\\scans\\one.tif", 1, {"C:\\scans\\one.tif"}},
        {"C:\\scans|D:\\other\\x.tif", 1, {"D:\\other\\x.tif"}},
        {"C:\\my.dir|a", 1, {"C:\\my.dir\\a"}},
        {"/home/u/scans|a.tif|b", 2, {"/home/u/scans/a.tif", "/home/u/scans/b.tif"}},
        {"/home/u/scans/|a.tif", 1, {"/home/u/scans/a.tif"}},
        {"/scans|/elsewhere/x.tif", 1, {"/elsewhere/x.tif"}},
        {"C:\\d|a.t f|b", 2, {"C:\\d\\a.t f", "C:\\d\\b.t"}},   // the extension ends at a blank
        {"C:\\d|a||b.tif", 3, {"C:\\d\\a.tif", "C:\\d\\b.tif", "C:\\d\\b.tif"}},
        {"C:\\d|\xC3\xA9t\xC3\xA9.tif|b", 2, {"C:\\d\\\xC3\xA9t\xC3\xA9.tif", "C:\\d\\b.tif"}},
        {"", 1, {"\\"}},
    };
    for (const Case& c : cases) {
        // A new parser for each case keeps the folder and extension of one list out of the next.
        CFileNameParser parser;
        ASSERT_TRUE(parser.Parse(c.list)) << c.list;
        EXPECT_EQ(parser.GetNumFileNames(), c.count) << c.list;
        for (std::size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(parser.GetFileName(static_cast<std::int16_t>(i)), c.names[i]) << c.list << " #" << i;
        // The index equal to the count is the first one past the end. No case has more than 3
        // names, so 5 is outside for all of them.
        for (std::int16_t outside : {std::int16_t(-1), static_cast<std::int16_t>(c.count), std::int16_t(5)})
            EXPECT_EQ(parser.GetFileName(outside), "") << c.list << " #" << outside;
    }
}

TEST(FileNameParser, RefusesTextThatIsNotText)
{
    // The first text is not valid UTF-8. The second needs its length of 8 spelled out, because a
    // plain literal would end at the zero character and look like a good list.
    for (std::string_view bad : {std::string_view("C:\\d|\xFF.tif"), std::string_view("C:\\d|a\0b", 8)}) {
        CFileNameParser parser;
        EXPECT_FALSE(parser.Parse(bad));
        EXPECT_EQ(parser.GetNumFileNames(), 0);
        EXPECT_EQ(parser.GetFileName(0), "");
    }
    // C0 AF is an overlong form of the slash, which UTF-8 forbids. The factory reports refused
    // text as null, where Parse returns false.
    EXPECT_EQ(viewer::automation::createFileNameParser("a\xC0\xAF"), nullptr);
}

// Scripts find the members by name and call them as methods.
TEST(FileNameParser, AnswersScriptsByName)
{
    plat::IDispatch* parser = viewer::automation::createFileNameParser("/scans|a.tif|b");
    ASSERT_NE(parser, nullptr);
    auto idOf = [parser](const char* name) {
        // The names are passed as pointers to writable text, so the wide string needs a variable
        // that lives through the call.
        std::u16string wide = plat::toUtf16(name);
        plat::LPOLESTR names[] = {wide.data()};
        // Starting at -1 keeps a failed lookup from passing for one of the ids checked below.
        plat::DISPID id = -1;
        EXPECT_EQ(parser->GetIDsOfNames(plat::GUID_NULL, names, 1, 0, &id), plat::S_OK) << name;
        return id;
    };
    EXPECT_EQ(idOf("GetNumFileNames"), 1);
    // Lower case finds the member too, so a script need not match the case of the name.
    EXPECT_EQ(idOf("getfilename"), 2);

    plat::DISPPARAMS none{};
    plat::Variant count;
    // The ids 1 and 2 just checked are used directly in the two calls.
    ASSERT_EQ(parser->Invoke(1, plat::GUID_NULL, 0, plat::DISPATCH_METHOD, &none, &count, nullptr, nullptr), plat::S_OK);
    EXPECT_EQ(count.vt, plat::VT_I2);
    EXPECT_EQ(count.iVal, 2);

    // A script passes a 32-bit integer, while the parser counts in 16 bits, so Invoke has to
    // accept the wider type.
    plat::Variant index = plat::Variant::ofI4(1);
    plat::DISPPARAMS one{};
    one.rgvarg = &index;
    one.cArgs = 1;
    plat::Variant path;
    ASSERT_EQ(parser->Invoke(2, plat::GUID_NULL, 0, plat::DISPATCH_METHOD, &one, &path, nullptr, nullptr), plat::S_OK);
    ASSERT_EQ(path.vt, plat::VT_BSTR);
    // Index 1 is "b", which takes the extension of a.tif and the folder /scans.
    EXPECT_EQ(plat::bstrToUtf8(path.bstrVal), "/scans/b.tif");
    // The factory gave one reference, so this release ends the object.
    EXPECT_EQ(parser->Release(), 0u);
}

} // namespace
