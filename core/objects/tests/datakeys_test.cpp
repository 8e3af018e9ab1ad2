// Storage keys and search patterns of the kinds with a key builder of their own.

#include "core/objects/keyed/dataobj.h"
#include "core/util/vyxutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// A zeroed record of a kind, written field by field at the kind's offsets.
class KeyRecord {
public:
    // The size must cover the offsets a test writes, since the setters take the offset as given.
    // Zeroed bytes make a field that is not written read as 0 or as an empty text.
    KeyRecord(LONG kind, std::size_t size, LONG libType = 0) : bytes_(size, 0)
    {
        obj()->hdr.objType = kind;
        obj()->hdr.libType = libType;
    }
    DmObj* obj() { return reinterpret_cast<DmObj*>(bytes_.data()); }
    // The terminator is copied too, so writing "" over an earlier text empties it; the bytes
    // behind it stay.
    KeyRecord& text(std::size_t offset, const std::string& value)
    {
        std::memcpy(bytes_.data() + offset, value.c_str(), value.size() + 1);
        return *this;
    }
    KeyRecord& number(std::size_t offset, LONG value)
    {
        // Copying bytes works at offsets that are not aligned for a LONG; the same goes for
        // numberAt.
        std::memcpy(bytes_.data() + offset, &value, sizeof value);
        return *this;
    }
    LONG numberAt(std::size_t offset) const
    {
        LONG value;
        std::memcpy(&value, bytes_.data() + offset, sizeof value);
        return value;
    }
    std::string textAt(std::size_t offset) const { return reinterpret_cast<const char*>(bytes_.data() + offset); }
    // A configuration-link node: kind and name at the node's header places.
    KeyRecord& cfgNode(int index, LONG kind, const std::string& name)
    {
        // Nodes start at 768 and are 424 bytes apart, so node 1 is at 1192 with its name at 1204.
        // Five of them end at 2888, the size the tests use for this kind.
        number(768 + 424 * index, kind);
        text(768 + 424 * index + 12, name);
        // The count at 764 becomes index + 1, so nodes have to be written in ascending order;
        // writing node 0 last would hide the others.
        return number(764, index + 1);
    }
    // A folder-link node: the local folder id of the index-th folder id.
    KeyRecord& folderNode(int index, const std::string& name)
    {
        // Nodes start at 572 and are 488 bytes apart, so node 1 is at 1060 with its id at 1068.
        // Fifteen of them end at 7892. The count at 568 follows the last index written, as in
        // cfgNode.
        text(572 + 488 * index + 8, name);
        return number(568, index + 1);
    }

private:
    std::vector<BYTE> bytes_;
};

std::string key(DmObj* obj, LONG kind, LONG mode)
{
    char out[kDataObjNameSize];
    // The buffer starts full of x, so a key that is not written cannot pass for an empty one.
    std::memset(out, 'x', sizeof out);
    // Number 0 and letter D are the same for every key built through this helper; only record,
    // kind and mode vary.
    const HRESULT hr = vyxdataobj_DataObjBuildKeyFromDmObj(out, obj, 0, kind, 'D', mode);
    if (FAILED(hr))
        return "E_FAIL" + std::string(out);   // the key must be empty as well
    return out;
}

constexpr LONG kFull = vyxDataObjKeyFull, kPattern = vyxDataObjKeyPattern, kPartial = vyxDataObjKeyPartial,
               kParent = vyxDataObjKeyParent, kChild = vyxDataObjKeyChild;

TEST(StorageKeys, ConfigurationLinks)
{
    KeyRecord two(3, 2888);
    two.cfgNode(0, 9, "Classes").cfgNode(1, 21, "Admins");
    KeyRecord one(3, 2888);
    one.cfgNode(0, 9, "Classes");
    KeyRecord admin(3, 2888);
    // The second node of this record is not part of the parent key. The test is about the first
    // name, which becomes "Admin" both in the key and in the record.
    admin.cfgNode(0, 35, "Library admin").cfgNode(1, 21, "Admins");

    struct Case {
        const char* what;
        // The rows refer to shared records, so a change that one key build makes to a record is
        // there for later rows.
        KeyRecord& link;
        LONG mode;
        // The expected literals are split after a control byte because a hex escape takes every
        // hex digit that follows: without the split, \x06 and 00 would read as one character, and
        // the C of Classes would be swallowed too.
        std::string expected;
    } cases[] = {
        {"two nodes", two, kFull, "D\x06" "00\x05" "9\x04" "Classes\x05" "21\x04" "Admins"},
        {"two nodes, mode 5", two, vyxDataObjKeyFullToo, "D\x06" "00\x05" "9\x04" "Classes\x05" "21\x04" "Admins"},
        {"parent", two, kParent, "9\x04" "Classes"},
        {"child", two, kChild, "21\x04" "Admins"},
        {"by child kind", two, kPattern, "21\x04%"},
        {"below the parent", two, kPartial, "D\x06" "00\x05" "9\x04" "Classes\x05%"},
        {"one node", one, kFull, "D\x06" "00\x05" "9\x04" "Classes"},
        {"one node has no parent", one, kParent, "E_FAIL"},
        {"administration node", admin, kParent, "35\x04" "Admin"},
        {"unknown mode", two, 6, "E_FAIL"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(key(c.link.obj(), 3, c.mode), c.expected) << c.what;
    EXPECT_EQ(admin.textAt(768 + 12), "Admin") << "the caller's node is renamed";

    // Without a record the pattern matches everything, while a record with no nodes has no full
    // key.
    EXPECT_EQ(key(nullptr, 3, kPattern), "%");
    KeyRecord none(3, 2888);
    EXPECT_EQ(key(none.obj(), 3, kFull), "E_FAIL");
    KeyRecord huge(3, 2888);
    // Slots 1 to 4 are still zeroed, so the key must be the same as for one node in spite of the
    // count.
    huge.cfgNode(0, 9, "Classes").number(764, 1000);   // a count beyond the five node slots
    EXPECT_EQ(key(huge.obj(), 3, kFull), "D\x06" "00\x05" "9\x04" "Classes");
}

TEST(StorageKeys, CompoundDocumentLinks)
{
    // Parent 100/2, child 200/3 in a type 2 library; command 7.
    auto link = [](LONG relation, LONG tick) {
        KeyRecord r(4, 5908, 2);
        // The parent id starts at 3180 and the child id at 3820. In a type 2 library the item is
        // 472 bytes in and its version 482, which gives "100-2" and "200-3"; the command at 4460
        // ends the full key.
        r.number(3180, 2).text(3180 + 472, "100").text(3180 + 482, "2");
        r.number(3820, 2).text(3820 + 472, "200").text(3820 + 482, "3");
        // number() returns a reference to the local record, but the lambda's deduced return type
        // is a plain KeyRecord, so the caller gets a copy with its own bytes.
        return r.number(4460, 7).number(4464, relation).number(864, tick);
    };
    KeyRecord plain = link(0, 0);
    // With a relation at 4464 the child's place in the key is taken by the tick at 864 and "_0":
    // 200-3 becomes 4242-_0.
    KeyRecord related = link(1, 4242);
    KeyRecord noVersion = link(0, 0);
    // A parent without a version gives the pattern "100-%", which leaves the version open.
    noVersion.text(3180 + 482, "").text(3820 + 482, "");
    KeyRecord velcor(4, 5908, 1);
    velcor.text(3180 + 468, "P").text(3180 + 533, "1").text(3180 + 543, "0").text(3820 + 468, "C");
    // The command stays 0 and closes the key as ":0". The child's "C" does not appear, because the
    // relation puts the tick 9 in its place.
    velcor.number(4464, 1).number(864, 9);

    struct Case {
        const char* what;
        KeyRecord& link;
        LONG mode;
        std::string expected;
    } cases[] = {
        {"full", plain, kFull, "100-2:200-3:7"},
        {"full by relation", related, kFull, "100-2:4242-_0:7"},
        {"full by relation, type 1", velcor, kFull, "P-1-0:9-_0-_0:0"},
        {"children of the parent", plain, kPattern, "100-2:%"},
        {"parent without version", noVersion, kPattern, "100-%"},
        {"child", plain, kPartial, "200-3"},
        {"child without version", noVersion, kPartial, "200-%"},
        {"child by relation", related, kPartial, "4242-_0"},
        {"parent part", plain, kParent, "100-2"},
        {"child part by relation", related, kChild, "4242-_0"},
        {"unknown mode", plain, 9, ""},
    };
    // The helper adds "E_FAIL" on failure, so the bare "" expected for mode 9 means success with
    // an empty key. Configuration links fail on an unknown mode instead.
    for (const auto& c : cases)
        EXPECT_EQ(key(c.link.obj(), 4, c.mode), c.expected) << c.what;

    // With a relation but tick 0 the first build has to make a tick and store it in the record.
    // The second build reads it from there, which keeps the key the same.
    KeyRecord fresh = link(1, 0);
    const std::string first = key(fresh.obj(), 4, kChild);
    EXPECT_NE(fresh.numberAt(864), 0) << "the tick count is kept in the record";
    // The tick appears in the key as an unsigned number. Read as a LONG, a stored 0x80000000 would
    // print with a minus sign instead of as 2147483648.
    EXPECT_EQ(first, std::to_string(static_cast<DWORD>(fresh.numberAt(864))) + "-_0");
    EXPECT_EQ(key(fresh.obj(), 4, kChild), first);
}

TEST(StorageKeys, RenditionRequestGetsItsTickOnce)
{
    KeyRecord request(26, 2184, 2);
    request.number(500, 2).text(500 + 472, "1234").text(500 + 482, "5");
    const std::string k = key(request.obj(), 26, kFull);
    // The first build leaves its tick in the record's short id. It is copied here so that the
    // expected key does not follow later changes to the record.
    const std::string tick = request.obj()->hdr.achShortId;
    ASSERT_FALSE(tick.empty());
    EXPECT_EQ(k, "R\x05" "26\x06" "00\x05" "1234\x05" "5\x05" + tick);
    EXPECT_EQ(key(request.obj(), 26, kFull), k) << "the key stays the same";
    // With a record the pattern is its full key and a percent sign; without one it covers every
    // request of the kind, and the full key fails.
    EXPECT_EQ(key(request.obj(), 26, kPattern), k + "%");
    EXPECT_EQ(key(nullptr, 26, kPattern), "R\x05" "26\x06" "00%");
    EXPECT_EQ(key(nullptr, 26, kFull), "E_FAIL");

    // A record of library type 0 with no document id has no full key, but its pattern falls back
    // to the one for all requests of the kind.
    KeyRecord outside(24, 2576, 0);
    EXPECT_EQ(key(outside.obj(), 24, kFull), "E_FAIL");
    EXPECT_EQ(key(outside.obj(), 24, kPattern), "R\x05" "24\x06" "00%");
}

TEST(StorageKeys, RequestsMadeInTheSameMillisecondGetDistinctTicks)
{
    std::vector<std::string> keys;
    // Fifty builds in a tight loop can easily fall within one millisecond. Item and version are
    // the same each time, so only the tick can tell the keys apart.
    for (int i = 0; i < 50; ++i) {
        KeyRecord request(26, 2184, 2);
        request.number(500, 2).text(500 + 472, "1234").text(500 + 482, "5");
        keys.push_back(key(request.obj(), 26, kFull));
    }
    // adjacent_find compares neighbours only, so equal keys have to be brought together first.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << "no two requests share a key";
}

TEST(StorageKeys, OtherRequests)
{
    KeyRecord wip1(28, 2412, 3);
    // Bit 5 at 1140 turns the key's "00" after the kind into "01". The text at 77 is the last part
    // of the key, here "55".
    wip1.number(1140, 1 << 5).number(500, 3).text(500 + 468, "ITEM9").text(77, "55");
    KeyRecord wip0(28, 2412, 3);
    wip0.number(500, 3).text(500 + 468, "ITEM9");
    KeyRecord wipNoItem(28, 2412, 3);
    KeyRecord life(56, 1148, 2);
    life.number(500, 2).text(500 + 472, "77");
    KeyRecord alarm(61, 1624);
    alarm.text(634, "Alarm1").text(77, "99");
    KeyRecord process(62, 2680);
    process.number(640, 12).text(644, "Step").text(77, "3");
    KeyRecord approval(63, 2092);
    approval.number(636, 4).text(77, "3");
    KeyRecord ofDocument(63, 2092);
    // The byte \x04 is accepted inside this name and appears in the key, while \x05 in the same
    // place makes the next record fail.
    ofDocument.number(636, 5).text(640, "DOC7\x04" "1").text(77, "3");
    KeyRecord badName(62, 2680);
    badName.number(640, 5).text(644, "DOC7\x05" "1").text(77, "3");
    KeyRecord hold(64, 2192, 2);
    hold.number(1276, 4).text(1144, "Legal").text(1280, "Case").text(77, "8");
    // The document gives the "1" and "2" in the key. The "8" at 77 does not appear in it, unlike
    // in the process and approval records above.
    hold.number(500, 2).text(500 + 472, "1").text(500 + 482, "2");
    KeyRecord holdNoVersion(64, 2192, 2);
    holdNoVersion.number(1276, 5).text(1209, "Audit").text(1280, "Case").text(500 + 472, "1");

    struct Case {
        const char* what;
        // Rows without a record ask for the pattern of all requests of a kind, so null is an
        // expected input in pattern mode.
        DmObj* obj;
        LONG kind;
        LONG mode;
        std::string expected;
    } cases[] = {
        {"work in progress", wip1.obj(), 28, kFull, "R\x05" "28\x05" "01\x06" "00\x05ITEM9\x05" "55"},
        {"work in progress, pattern", wip1.obj(), 28, kPattern, "R\x05" "28\x05" "01\x06" "00\x05ITEM9\x05%"},
        {"work done", wip0.obj(), 28, kFull, "R\x05" "28\x05" "00\x06" "00\x05ITEM9"},
        {"work done, no pattern by item", wip0.obj(), 28, kPattern, ""},
        {"work done, pattern", wipNoItem.obj(), 28, kPattern, "R\x05" "28\x05" "00\x06" "00\x05%"},
        {"all work requests", nullptr, 28, kPattern, "R\x05" "28%"},
        {"life cycle", life.obj(), 56, kFull, "56\x06" "00\x05" "77\x05"},
        {"life cycle, pattern", life.obj(), 56, kPattern, "56\x06" "00\x05" "77\x05%"},
        {"all life cycles", nullptr, 56, kPattern, "56\x06" "00%"},
        {"alarm", alarm.obj(), 61, kFull, "R\x05" "61\x06" "00\x05" "Alarm1\x05" "99"},
        {"process", process.obj(), 62, kFull, "R\x05" "62\x06" "00\x05" "12\x05Step\x05" "3"},
        {"approval without text", approval.obj(), 63, kFull, "E_FAIL"},
        {"approval of a document", ofDocument.obj(), 63, kFull, "R\x05" "63\x06" "00\x05" "5\x05" "DOC7\x04" "1\x05" "3"},
        {"another control byte in the name", badName.obj(), 62, kFull, "E_FAIL"},
        {"hold", hold.obj(), 64, kFull, "R\x05" "64\x06" "00\x05" "4\x05Legal\x05" "1\x05" "2\x05" "Case"},
        {"hold, pattern", hold.obj(), 64, kPattern, "R\x05" "64\x06" "00\x05" "4\x05Legal%"},
        {"hold without version", holdNoVersion.obj(), 64, kFull, "E_FAIL"},
        {"hold, other mode", hold.obj(), 64, kPartial, "E_FAIL"},
        {"all holds", nullptr, 64, kPattern, "R\x05" "64\x06" "00%"},
    };
    // Work that is done has no pattern once an item is set: the call succeeds with an empty key.
    // Without the item it gives the pattern for the whole group.
    for (const auto& c : cases)
        EXPECT_EQ(key(c.obj, c.kind, c.mode), c.expected) << c.what;
}

TEST(StorageKeys, NamedRequestKeysGainTheTickAfterTheFirstBuild)
{
    KeyRecord alarm(61, 1624);
    alarm.text(634, "Alarm1");
    // The first key ends at the name, but the build leaves a tick in the short id, so the second
    // build appends it. Two builds from one record therefore give different keys.
    EXPECT_EQ(key(alarm.obj(), 61, kFull), "R\x05" "61\x06" "00\x05" "Alarm1");
    const std::string tick = alarm.obj()->hdr.achShortId;
    ASSERT_FALSE(tick.empty());
    EXPECT_EQ(key(alarm.obj(), 61, kFull), "R\x05" "61\x06" "00\x05" "Alarm1\x05" + tick);

    KeyRecord process(62, 2680);
    process.number(640, 12);
    // With no name the key ends after the number 12, without a trailing separator.
    EXPECT_EQ(key(process.obj(), 62, kFull), "R\x05" "62\x06" "00\x05" "12");
}

TEST(StorageKeys, FolderEntries)
{
    KeyRecord access(58, 1416);
    // The number 3 at 988 appears as "03" before the name at 1000. This pair is the entry part,
    // and the full key puts the folder "F1" in front of it.
    access.text(508, "F1").number(988, 3).text(1000, "Editors");
    KeyRecord member(59, 1628, 2);
    member.text(1148, "F2").number(500, 2).text(500 + 472, "4711");
    KeyRecord link(57, 7892);
    // The full key joins all three ids, the parent key leaves out the last one and the child key
    // is the last one alone. A link with a single folder therefore has no parent key.
    link.folderNode(0, "{VYXROOT}").folderNode(1, "A").folderNode(2, "B");
    KeyRecord top(57, 7892);
    top.folderNode(0, "A");

    struct Case {
        const char* what;
        DmObj* obj;
        LONG kind;
        LONG mode;
        std::string expected;
    } cases[] = {
        {"access", access.obj(), 58, kFull, "D\x06" "00\x05" "07\x05" "F1\x05" "03\x05" "Editors"},
        {"access entry", access.obj(), 58, kChild, "03\x05" "Editors"},
        {"access pattern", access.obj(), 58, kPattern, "03\x05" "Editors"},
        {"accesses of the folder", access.obj(), 58, kPartial, "D\x06" "00\x05" "07\x05" "F1\x05%"},
        {"access, other mode", access.obj(), 58, kParent, "E_FAIL"},
        {"access without record", nullptr, 58, kPattern, "E_FAIL"},
        {"member", member.obj(), 59, kFull, "D\x06" "00\x05" "07\x05" "F2\x05" "05\x05" "4711"},
        {"member entry", member.obj(), 59, kChild, "05\x05" "4711"},
        {"folder link", link.obj(), 57, kFull, "D\x06" "00\x05{VYXROOT}\x05" "A\x05" "B"},
        {"folder link parent", link.obj(), 57, kParent, "{VYXROOT}\x05" "A"},
        {"folder link pattern", link.obj(), 57, kPattern, "{VYXROOT}\x05" "A\x05" "B"},
        {"folder link child", link.obj(), 57, kChild, "B"},
        {"top folder", top.obj(), 57, kFull, "D\x06" "00\x05" "A"},
        {"top folder parent", top.obj(), 57, kParent, "E_FAIL"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(key(c.obj, c.kind, c.mode), c.expected) << c.what;
}

TEST(StorageKeys, ControlBytesInKeyPartsAreRefused)
{
    KeyRecord access(58, 1416);
    access.text(508, "F\x05" "1").number(988, 3).text(1000, "Editors");
    char out[kDataObjNameSize] = "junk";
    // Called directly because the key helper reports each failure as E_FAIL, and the point here is
    // the separate result for a control byte. The buffer starts as "junk" to show that it is
    // emptied.
    EXPECT_EQ(vyxdataobj_DataObjBuildKeyFromDmObj(out, access.obj(), 0, 58, 'D', kFull), kDataObjControlCharRefused);
    EXPECT_STREQ(out, "");
}

TEST(StorageKeys, FolderLinkParentText)
{
    std::string text;
    // Joins twenty ids with \x05, each at least fifteen characters long, to exceed both the number
    // of folders and the length of an id.
    for (int i = 0; i < 20; ++i)
        text += (i ? "\x05" : "") + std::string("Folder") + std::to_string(i) + "xxxxxxxx";
    KeyRecord link(57, 7892);
    ASSERT_EQ(vyxdataobj_folderlinkParseParentIntoLink(link.obj(), text.c_str()), S_OK);
    // Fourteen of the twenty ids are kept, although the record has fifteen slots. Each is cut to
    // ten characters, so "Folder13xxxxxxxx" becomes "Folder13xx".
    EXPECT_EQ(link.numberAt(568), 14);
    EXPECT_EQ(link.textAt(572 + 8), "Folder0xxx");
    EXPECT_EQ(link.textAt(572 + 488 * 13 + 8), "Folder13xx");

    // The record still holds fourteen folders from the call before, so the count must be replaced
    // and not added to.
    ASSERT_EQ(vyxdataobj_folderlinkParseParentIntoLink(link.obj(), "A\x05\x05" "B"), S_OK);
    EXPECT_EQ(link.numberAt(568), 1) << "an empty part ends the path";
    EXPECT_EQ(vyxdataobj_folderlinkParseParentIntoLink(link.obj(), ""), E_FAIL);
    EXPECT_EQ(vyxdataobj_folderlinkParseParentIntoLink(nullptr, "A"), E_FAIL);
}

} // namespace
