// server/repository/holdfast/objhf/tests/itemaccess_test.cpp — typed reads
// and writes of item attributes, fields, links, saving, the cached item and
// two-part configuration values.

#include "server/repository/holdfast/objhf/tests/objhftest.h"

using namespace objhftest;

namespace {

// Wraps a C string as a text variant, the form in which the tests hand over most values, numbers
// and times included.
plat::Variant text(const char* t) { return plat::Variant::ofText(t); }

}  // namespace

// Fixture for typed access to one item. SetUp defines the "Sample" type with one attribute for
// each kind of value under test, and the link type "Related". The item is created but not added,
// so a test that needs it in the repository adds or saves it first.
class ItemAccess : public Layer {
protected:
    void SetUp() override
    {
        Layer::SetUp();
        auto defs = setup.definitions();
        defs.addAttribute({"Day", "Day", hf::kAttrDate});
        defs.addAttribute({"Clock", "Clock", hf::kAttrTime});
        defs.addAttribute({"Stamp", "Stamp", hf::kAttrTimestamp});
        // Precision and scale are set by name here, while the other attributes are given in one
        // braced list.
        hf::AttributeDef amount{"Amount", "Amount", hf::kAttrDecimal};
        amount.precision = 12;
        amount.scale = 3;
        defs.addAttribute(amount);
        defs.addAttribute({"Count", "Count", hf::kAttrLong, 0, 0, -1000000, 1000000});
        defs.addAttribute({"Title", "Title", hf::kAttrVarChar, 64});
        hf::ItemTypeDef type;
        type.name = "Sample";
        type.attributes = {{"Day"}, {"Clock"}, {"Stamp"}, {"Amount"}, {"Count"}, {"Title"}};
        defs.addItemType(type);
        defs.addLinkType({"Related", "Related items"});
        // The login must come before createItem, which reaches the datastore through the logged-in
        // user.
        loginAsAdministrator();
        item = objhf::datastoreOf(user.get())->createItem("Sample", hf::kSemanticItem);
    }

    // Reads a value as text from the current item. A failed call is reported but does not stop the
    // test; the buffer starts zeroed, so a call that writes nothing gives an empty string.
    // Expected values must fit 127 bytes and the terminator.
    std::string read(const char* name)
    {
        char value[128] = {};
        EXPECT_EQ(vyxobjhf_DdoPropGetStringValue(name, value, sizeof value, item, user.get()), S_OK) << name;
        return value;
    }

    // Hands back the result unchecked, so that callers can expect refusals as well as success. The
    // type is the caller's claim about the value and may differ from the attribute's own, as the
    // test with value type 5 relies on.
    HRESULT write(const char* name, LONG type, const VARIANT& value)
    {
        return vyxobjhf_DdoPropSetValue(name, type, &value, item, user.get());
    }

    // The item that read() and write() work on. A test may replace it to point both at another
    // copy.
    hf::ItemPtr item;
};

TEST_F(ItemAccess, TimesKeepTheirMicrosecondsBothWays)
{
    // A date attribute keeps the day and zeroes the clock; a time attribute keeps the clock and
    // puts it on 1997-01-01. Text made of digits alone counts as seconds in UTC: 1078492029 is
    // 1078444800, the midnight that starts 2004-03-05, plus 47229 seconds, which is 13:07:09.
    struct Case {
        const char* what;
        const char* attribute;
        LONG type;
        const char* written;
        const char* readBack;
    } cases[] = {
        {"timestamp", "Stamp", hf::kAttrTimestamp, "2004-03-05-13.07.09.000000", "2004-03-05-13.07.09.000000"},
        {"timestamp microseconds", "Stamp", hf::kAttrTimestamp, "2004-03-05-13.07.09.123456",
         "2004-03-05-13.07.09.123456"},
        {"timestamp milliseconds", "Stamp", hf::kAttrTimestamp, "2004-03-05-13.07.09.123000",
         "2004-03-05-13.07.09.123000"},
        {"timestamp from seconds since 1970", "Stamp", hf::kAttrTimestamp, "1078492029",
         "2004-03-05-13.07.09.000000"},
        {"date", "Day", hf::kAttrDate, "2004-03-05-13.07.09.000000", "2004-03-05-00.00.00.000000"},
        {"time", "Clock", hf::kAttrTime, "2004-03-05-13.07.09.000000", "1997-01-01-13.07.09.000000"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(write(c.attribute, c.type, text(c.written)), S_OK) << c.what;
        EXPECT_EQ(read(c.attribute), c.readBack) << c.what;
    }
    // The loop above reads back from the same item object. This part sends microseconds through
    // the repository and back.
    ASSERT_EQ(write("Stamp", hf::kAttrTimestamp, text("2004-03-05-13.07.09.654321")), S_OK);
    vyxobjhf_VyxObjSave(item, true, user.get());
    // A second item is fetched by id and retrieved, then takes the place of the fixture's item,
    // because read() looks only there. Without the swap the value would come from the object just
    // written.
    auto stored = objhf::datastoreOf(user.get())->itemFromPid(item->pid().itemId);
    stored->retrieve();
    item = stored;
    EXPECT_EQ(read("Stamp"), "2004-03-05-13.07.09.654321") << "stored and read again";
    // The text "1078492029" is accepted above, but an integer variant is refused for a timestamp
    // whatever its value.
    EXPECT_EQ(write("Stamp", hf::kAttrTimestamp, plat::Variant::ofI4(5)), E_INVALIDARG) << "a time must be text";
}

TEST_F(ItemAccess, DecimalsTravelInOneFixedForm)
{
    struct Case {
        const char* what;
        plat::Variant value;
        HRESULT result;
        const char* readBack;
    };
    // A comma is refused in both roles, so "2,25" is an error and is not read as 2.25 or 225.
    Case cases[] = {
        {"text", text("-1234.5"), S_OK, nullptr},
        {"double", plat::Variant::ofR8(2.25), S_OK, nullptr},
        {"grouping is refused", text("1,234.5"), E_INVALIDARG, nullptr},
        {"a comma as the point is refused", text("2,25"), E_INVALIDARG, nullptr},
    };
    for (auto& c : cases) {
        ASSERT_EQ(write("Amount", hf::kAttrDecimal, c.value), c.result) << c.what;
        // A refused value has nothing to read back, so the remaining checks are for accepted ones.
        if (c.result != S_OK)
            continue;
        std::string back = read("Amount");
        EXPECT_EQ(back.find(','), std::string::npos) << c.what << ": " << back;
        // The comparison is by number, so trailing zeros in the text do not matter. The expected
        // -1234.5 belongs to the one accepted text case; another accepted text would need its own
        // expected number here.
        EXPECT_DOUBLE_EQ(std::stod(back), c.value.vt == plat::VT_R8 ? c.value.dblVal : -1234.5) << c.what;
    }
}

TEST_F(ItemAccess, NumbersNullsAndRefusedValues)
{
    ASSERT_EQ(write("Count", hf::kAttrLong, text("42")), S_OK);
    LONG number = -1;
    SHORT small = -1;
    EXPECT_EQ(vyxobjhf_DdoPropGetLongValue("Count", &number, item, user.get()), S_OK);
    EXPECT_EQ(number, 42);
    EXPECT_EQ(vyxobjhf_DdoPropGetShortValue("Count", &small, item, user.get()), S_OK);
    EXPECT_EQ(small, 42);

    // Null reads as S_OK with 0 through the long getter, replacing the 42 left in number. Only the
    // text getter shows it as empty.
    EXPECT_EQ(write("Count", hf::kAttrLong, text("")), S_OK) << "empty text sets null";
    EXPECT_EQ(vyxobjhf_DdoPropGetLongValue("Count", &number, item, user.get()), S_OK);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(read("Count"), "");

    // The whole text must be a number: the leading 12 does not save "12a".
    EXPECT_EQ(write("Count", hf::kAttrLong, text("12a")), E_INVALIDARG);
    EXPECT_EQ(write("Count", 5, plat::Variant::ofI4(1)), E_INVALIDARG) << "value type 5 is refused";
    EXPECT_EQ(write("Nothing", hf::kAttrLong, plat::Variant::ofI4(1)), S_OK) << "missing attribute: nothing set";

    item->setProperty("OnlyProperty", hf::Value::longInt(9));
    EXPECT_EQ(vyxobjhf_DdoPropGetLongValue("OnlyProperty", &number, item, user.get()), S_OK);
    EXPECT_EQ(number, 0) << "numbers come from attributes only";
    EXPECT_EQ(read("OnlyProperty"), "9") << "texts also from properties";
    EXPECT_EQ(vyxobjhf_DdoPropGetLongValue("Count", nullptr, item, user.get()), E_INVALIDARG);

    // Blanks at both ends are gone by the time the value is read back.
    ASSERT_EQ(write("Title", hf::kAttrVarChar, text("  padded  ")), S_OK);
    EXPECT_EQ(read("Title"), "padded");
}

TEST_F(ItemAccess, FieldsByNumber)
{
    const HfFieldInfo* row = nullptr;
    // Field numbers start at 1 and end at 34, so 0 and 35 are the nearest numbers outside the
    // table.
    for (LONG bad : {0, 35, -1})
        EXPECT_EQ(vyxobjhf_VyxObjGetFieldInfo(&row, bad), E_FAIL) << bad;
    ASSERT_EQ(vyxobjhf_VyxObjGetFieldInfo(&row, 12), S_OK);
    EXPECT_STREQ(row->name, "VYXObjKey");
    ASSERT_EQ(vyxobjhf_VyxObjGetFieldInfo(&row, 34), S_OK);
    EXPECT_STREQ(row->name, "VYXTextData");
    EXPECT_EQ(row->maximum, 3975);

    // "VYXCfg" is not a type the fixture defines, so the initial configuration is created before
    // an item of that type.
    ASSERT_EQ(vyxobjhf_VyxCreateInitialConfiguration(user.get()), S_OK);
    auto cfg = objhf::datastoreOf(user.get())->createItem("VYXCfg", hf::kSemanticItem);
    // The key has two parts with a byte of value 5 between them. The escape ends at "K" because
    // that is no hexadecimal digit; a second part starting with A to F or a digit would be
    // swallowed by it and would need a split literal.
    auto key = text("VYXLibCfg\x05Key");
    // 12 is the number of the "VYXObjKey" row checked above: the item calls take the same field
    // numbers as the table lookup.
    ASSERT_EQ(vyxobjhf_VyxObjPropSetValue(12, &key, cfg, user.get()), S_OK);
    auto seven = plat::Variant::ofI4(7);
    ASSERT_EQ(vyxobjhf_VyxObjPropSetValue(25, &seven, cfg, user.get()), S_OK);
    char value[64];
    LONG number = 0;
    EXPECT_EQ(vyxobjhf_VyxObjGetPropStringValue(12, value, sizeof value, cfg, user.get()), S_OK);
    EXPECT_STREQ(value, "VYXLibCfg\x05Key");
    EXPECT_EQ(vyxobjhf_VyxObjGetPropLongValue(25, &number, cfg, user.get()), S_OK);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(vyxobjhf_VyxObjGetPropLongValue(35, &number, cfg, user.get()), E_FAIL);
    EXPECT_EQ(vyxobjhf_VyxObjSave(cfg, true, user.get()), S_OK);
    // The same item is saved as new once more. The repository's own error code comes back in the
    // low bits of an HRESULT based on 0x80040000.
    EXPECT_EQ(vyxobjhf_VyxObjSave(cfg, true, user.get()), plat::hresult(0x80040000 | hf::kErrInvalidArgument))
        << "added twice: the repository's error";
}

TEST_F(ItemAccess, LinksAddAndRemove)
{
    auto repository = objhf::datastoreOf(user.get());
    auto other = repository->createItem("Sample", hf::kSemanticItem);
    other->add();
    auto third = repository->createItem("Sample", hf::kSemanticItem);
    third->add();
    item->add();
    auto link = std::make_shared<hf::Link>("Related", item, other);
    // Same type and source as the other link but a different target. It is never added, so it can
    // stand for a link the collection does not hold.
    auto stranger = std::make_shared<hf::Link>("Related", item, third);

    // This must run before any link is added: with no collection, removal succeeds, whereas
    // removing an unknown link from an existing collection fails further down.
    EXPECT_EQ(vyxobjhf_DdoRemoveLink(item, link, user.get()), S_OK) << "no links: removal succeeds";
    std::int16_t id = 0;
    EXPECT_EQ(vyxobjhf_DdoGetLinkCollection(&id, item, "Related", false, user.get()), E_FAIL);
    ASSERT_EQ(vyxobjhf_DdoAddLink(item, link, user.get()), S_OK);
    EXPECT_TRUE(item->hasProperty("islinked"));
    id = item->dataId(hf::kNameSpaceLink, "Related");
    ASSERT_NE(id, 0);
    EXPECT_EQ(item->dataProperty(id, "type").asLong(), 1071);
    EXPECT_EQ(item->value(id).asLinks()->size(), 1u);
    EXPECT_EQ(vyxobjhf_DdoRemoveLink(item, stranger, user.get()), E_FAIL) << "not in the collection";
    EXPECT_EQ(vyxobjhf_DdoRemoveLink(item, link, user.get()), S_OK);
    // Removing the last link leaves an empty collection under the same data id; the collection
    // itself stays.
    EXPECT_EQ(item->value(id).asLinks()->size(), 0u);
}

TEST_F(ItemAccess, CachedItemMatchesItsExactIdentity)
{
    item->add();
    hf::ItemPtr found;
    // Nothing is cached yet, so this is a miss. The match call answers 1 or 0, not an HRESULT.
    EXPECT_EQ(vyxobjhf_ConnectionCachedYrDdoMatch(&found, "x", "1", user.get()), 0);
    vyxobjhf_ConnectionCachedYrDdoSet(item, user.get());
    const std::string id = item->pid().itemId, version = item->pid().versionId;
    EXPECT_EQ(vyxobjhf_ConnectionCachedYrDdoMatch(&found, id.c_str(), version.c_str(), user.get()), 1);
    EXPECT_EQ(found, item);
    std::string lower = id;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // An id without capital letters is unchanged by folding and would rightly match, so the case
    // check applies only when the two differ.
    if (lower != id) {
        EXPECT_EQ(vyxobjhf_ConnectionCachedYrDdoMatch(&found, lower.c_str(), version.c_str(), user.get()), 0);
    }
    EXPECT_EQ(vyxobjhf_ConnectionCachedYrDdoMatch(&found, id.c_str(), "999", user.get()), 0);
    // Freeing clears both the item pointer and the id text kept beside it.
    vyxobjhf_ConnectionCachedYrDdoFree(user.get());
    EXPECT_EQ(user->cachedItem, nullptr);
    EXPECT_STREQ(user->achCachedItemId, "");
}

// Needs no login or repository, so it does without the fixture.
TEST(ConfigValue, SplitsAtTheFirstSeparator)
{
    const std::string longFirst(257, 'n'), longSecond(2049, 'v');
    struct Case {
        std::string value;
        HRESULT result;
        const char* first;
        const char* second;
    } cases[] = {
        {"server#@#", S_OK, "server", ""},
        {"#@#x", S_OK, "", "x"},
        {"URL#@#http://a#@#b", S_OK, "URL", "http://a#@#b"},
        {"no separator", E_FAIL, "old", "old"},
        {"", E_FAIL, "old", "old"},
        {longFirst + "#@#x", E_FAIL, "old", "old"},
        {"name#@#" + longSecond, E_FAIL, "name", "old"},
    };
    // The first part is 6 bytes and the buffer holds 4 and the terminator, so "ab" and one
    // two-byte character remain. A short buffer cuts the text and still gives S_OK.
    char small[5] = {};
    char rest[8] = {};
    EXPECT_EQ(vyxobjhf_OstraObjParseConfigVal("ab\xC3\xA9\xC3\xA9#@#x", small, sizeof small, rest, sizeof rest), S_OK);
    EXPECT_STREQ(small, "ab\xC3\xA9") << "a character is not split";
    for (const auto& c : cases) {
        // Both buffers start as "old" for each case, which shows what a failing call leaves
        // untouched. An overlong first part changes neither; an overlong second part is refused
        // after "name" has been written.
        char first[257] = "old", second[2049] = "old";
        EXPECT_EQ(vyxobjhf_OstraObjParseConfigVal(c.value.c_str(), first, sizeof first, second, sizeof second),
                  c.result)
            << c.value.substr(0, 20);
        EXPECT_STREQ(first, c.first) << c.value.substr(0, 20);
        EXPECT_STREQ(second, c.second) << c.value.substr(0, 20);
    }
}
