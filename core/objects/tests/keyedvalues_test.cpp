// Stored forms of the controlled value lists and their links, plug-in,
// administration-environment and XML configurations.

#include "core/objects/tests/codectest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace codectest;
using namespace std::string_literals;

// ---- Lists the records own ------------------------------------------------------

void setValues(CvlListCfg& cfg, const std::vector<std::string>& values)
{
    ASSERT_EQ(vyxutil_utlVyxListCreate(&cfg.values, static_cast<DWORD>(values.size()), sizeof(plat::Slot<char>)), S_OK);
    auto* slots = static_cast<plat::Slot<char>*>(cfg.values.pArray.get());
    for (std::size_t i = 0; i < values.size(); ++i) {
        char* copy = nullptr;
        ASSERT_EQ(vyxutil_utlStrdup(&copy, values[i].c_str()), S_OK);
        slots[i] = plat::Slot<char>::adopt(copy);
    }
}

std::vector<std::string> valuesOf(const CvlListCfg& cfg)
{
    std::vector<std::string> values;
    const auto* slots = static_cast<const plat::Slot<char>*>(cfg.values.pArray.get());
    for (DWORD i = 0; i < cfg.values.dwNumInList; ++i)
        values.emplace_back(slots[i].get() ? slots[i].get() : "(null)");
    return values;
}

template <class Entry>
std::vector<Entry> entriesOf(const utlVyxList& list)
{
    const auto* items = static_cast<const Entry*>(list.pArray.get());
    return items ? std::vector<Entry>(items, items + list.dwNumInList) : std::vector<Entry>();
}

template <class Entry>
void setEntries(utlVyxList& list, const std::vector<Entry>& entries)
{
    for (const Entry& e : entries)
        ASSERT_EQ(vyxutil_utlVyxListAdd(&list, &e, sizeof e), S_OK);
}

// Records equal apart from the list head at member.
template <class Record>
void expectSameApartFrom(const Record& a, const Record& b, utlVyxList Record::*list, const std::string& what)
{
    auto x = std::make_unique<Record>(a);
    auto y = std::make_unique<Record>(b);
    (*x).*list = {};
    (*y).*list = {};
    EXPECT_EQ(firstDifference(x.get(), y.get(), sizeof(Record)), -1) << what;
}

// The same, and the entries of that list equal.
template <class Record, class Entry>
void expectSameWithList(const Record& a, const Record& b, utlVyxList Record::*list, const std::string& what)
{
    const auto ea = entriesOf<Entry>(a.*list);
    const auto eb = entriesOf<Entry>(b.*list);
    ASSERT_EQ(ea.size(), eb.size()) << what;
    for (std::size_t i = 0; i < ea.size(); ++i)
        EXPECT_EQ(firstDifference(&ea[i], &eb[i], sizeof(Entry)), -1) << what << ", entry " << i;
    expectSameApartFrom(a, b, list, what);
}

template <class Record>
struct Owned {
    std::unique_ptr<Record> record;
    ~Owned()
    {
        if (record)
            vyxdmobj_ObjectFree(asDmObj(record.get()));
    }
};

// ---- Round trips ------------------------------------------------------------------------

TEST(KeyedValues, ValueListsRoundTripByListType)
{
    for (DWORD type = 1; type <= 4; ++type) {
        SCOPED_TRACE(type);
        Filler fill;
        Owned<CvlListCfg> cfg{newRecord<CvlListCfg>(vyxDmObjTypeCvlListCfg)};
        fillBlocks(*cfg.record, fill);
        twoLines(cfg.record->achDescription);
        cfg.record->dwFlags = type | 0x10;
        setValues(*cfg.record, {"First value", "x", "Dritter \xC3\xA9"});
        if (type == 4) {
            fill(cfg.record->limit.achText);
            cfg.record->docId.lLibType = vyxLibTypeBrixomDS;
            fill(cfg.record->docId.id.brixom.achItemId);
        } else {
            cfg.record->limit.lNumber = fill.number();
        }
        StoredForm form;
        Owned<CvlListCfg> back{storeAndRead(form, *cfg.record, vyxLibTypeBrixomDS)};
        EXPECT_EQ(valuesOf(*back.record), valuesOf(*cfg.record));
        expectSameApartFrom(*cfg.record, *back.record, &CvlListCfg::values, "value list");
    }
}

TEST(KeyedValues, ValueListsSizeTheirOwnBuffer)
{
    // No values: still the smallest buffer.
    Owned<CvlListCfg> empty{newRecord<CvlListCfg>(vyxDmObjTypeCvlListCfg)};
    StoredForm form;
    ASSERT_EQ(vyxdataobj_DataObjFromDmObj(form.data, asDmObj(empty.record.get()), 2), S_OK);
    EXPECT_EQ(form.data->lTextSize, 50005);
    EXPECT_GE(vyxutil_utlMemSize(form.data->pchText.get()), 50005u);

    // More than that holds: every value is written and read back.
    Owned<CvlListCfg> big{newRecord<CvlListCfg>(vyxDmObjTypeCvlListCfg)};
    std::vector<std::string> values;
    for (int i = 0; i < 300; ++i)
        values.push_back(std::to_string(i) + std::string(250, 'v'));
    setValues(*big.record, values);
    StoredForm bigForm;
    Owned<CvlListCfg> back{storeAndRead(bigForm, *big.record, 2)};
    EXPECT_GT(bigForm.data->lTextSize, 50005);
    EXPECT_EQ(valuesOf(*back.record), values);

    // So do value-list links, however long their entries.
    Owned<CvlLinkCfg> links{newRecord<CvlLinkCfg>(vyxDmObjTypeCvlLinkCfg)};
    std::vector<CvlLinkEntry> entries(120);
    Filler fill;
    for (auto& e : entries) {
        fill(e.achText1);
        fill(e.achName);
        fill(e.achText2);
    }
    setEntries(links.record->links, entries);
    StoredForm linkForm;
    Owned<CvlLinkCfg> linksBack{storeAndRead(linkForm, *links.record, 2)};
    expectSameWithList<CvlLinkCfg, CvlLinkEntry>(*links.record, *linksBack.record, &CvlLinkCfg::links, "120 links");
}

TEST(KeyedValues, LinksPluginsAndXmlRoundTrip)
{
    {
        Filler fill;
        Owned<CvlLinkCfg> cfg{newRecord<CvlLinkCfg>(vyxDmObjTypeCvlLinkCfg)};
        fillBlocks(*cfg.record, fill);
        twoLines(cfg.record->achDescription);
        fill(cfg.record->achText1);
        fill(cfg.record->achText2);
        fill(cfg.record->achText3);
        fill(cfg.record->achName);
        std::vector<CvlLinkEntry> entries(2);
        for (auto& e : entries) {
            fill(e.achText1);
            fill(e.achName);
            fill(e.achText2);
        }
        setEntries(cfg.record->links, entries);
        StoredForm form;
        Owned<CvlLinkCfg> back{storeAndRead(form, *cfg.record, 1)};
        expectSameWithList<CvlLinkCfg, CvlLinkEntry>(*cfg.record, *back.record, &CvlLinkCfg::links, "links");
    }
    for (DWORD subType : {1u, 2u, 0u}) {
        Filler fill;
        Owned<PluginCfg> cfg{newRecord<PluginCfg>(vyxDmObjTypePluginCfg)};
        fillBlocks(*cfg.record, fill);
        twoLines(cfg.record->achDescription);
        cfg.record->dwFlags = subType == 0 ? 7 : 1;   // the sub-type belongs to plug-in type 1
        cfg.record->dwValue = 0xFEDCBA98u;
        if (subType != 0) {
            cfg.record->dwSubFlags = subType;
            fill(cfg.record->achText1);
            fill(cfg.record->achText2);
            fill(cfg.record->achName);
        }
        std::vector<PluginFileEntry> files(2);
        for (auto& f : files) {
            f.dwFlags = 0x1F;
            fill(f.achText1);
            fill(f.achText2);
            fill(f.achText3);
            fill(f.achName1);
            fill(f.achName2);
        }
        files[1].dwFlags = 0x08;
        setEntries(cfg.record->files, files);
        StoredForm form;
        Owned<PluginCfg> back{storeAndRead(form, *cfg.record, 2)};
        expectSameWithList<PluginCfg, PluginFileEntry>(*cfg.record, *back.record, &PluginCfg::files,
                                                       "plug-in, sub-type " + std::to_string(subType));
    }
    {
        Filler fill;
        auto cfg = newRecord<AdminEnvCfg>(vyxDmObjTypeAdminEnvCfg);
        fillBlocks(*cfg, fill);
        fill(cfg->achDescription);
        expectRoundTrip(*cfg, 3, "administration environment");
    }
    {
        Filler fill;
        auto cfg = newRecord<XMLImportCfg>(vyxDmObjTypeXMLImportCfg);
        fillBlocks(*cfg, fill);
        twoLines(cfg->achDescription);
        for (int g = 0; g < kXmlImportGroupCount; ++g) {
            XmlImportGroup& group = g < 3 ? cfg->groups[g].group : cfg->lastGroup;
            group.dwFlags = 1;
            fill(group.achName);
            for (auto& name : group.names1)
                fill(name);
            fill(group.names2[0]);
            fill(group.names2[1]);
        }
        cfg->groups[0].lValue = fill.number();
        fill(cfg->achName);
        cfg->lValue = fill.number();
        expectRoundTrip(*cfg, 2, "XML import");
    }
    {
        Filler fill;
        Owned<XMLMapCfg> cfg{newRecord<XMLMapCfg>(vyxDmObjTypeXMLMapCfg)};
        fillBlocks(*cfg.record, fill);
        twoLines(cfg.record->achDescription);
        std::vector<XmlMapEntry> maps(2);
        for (auto& m : maps) {
            for (auto* text : {&m.achName, &m.achText1, &m.achText2, &m.achText3, &m.achText4})
                fill(*text);
            m.lValue1 = fill.number();
            m.lValue2 = fill.number();
        }
        setEntries(cfg.record->maps, maps);
        StoredForm form;
        Owned<XMLMapCfg> back{storeAndRead(form, *cfg.record, 2)};
        expectSameWithList<XMLMapCfg, XmlMapEntry>(*cfg.record, *back.record, &XMLMapCfg::maps, "XML mapping");
        EXPECT_EQ(back.record->maps.dwNumInList, 2u);
    }
    {
        Filler fill;
        auto cfg = newRecord<XMLExportCfg>(vyxDmObjTypeXMLExportCfg);
        fillBlocks(*cfg, fill);
        twoLines(cfg->achDescription);
        fill(cfg->achText);
        fill(cfg->achName);
        for (auto& name : cfg->names1)
            fill(name);
        fill(cfg->names2[0]);
        expectRoundTrip(*cfg, 2, "XML export");
    }
}

// ---- Written forms ----------------------------------------------------------------------------

TEST(KeyedValues, WrittenFormsByteForByte)
{
    Owned<CvlListCfg> list{newRecord<CvlListCfg>(vyxDmObjTypeCvlListCfg)};
    list.record->dwFlags = 2;
    list.record->limit.lNumber = 9;
    setValues(*list.record, {"Red", "Green"});
    EXPECT_EQ(ownFieldsOf(storedText(*list.record)),
              (std::vector<std::string>{"30= ", "40=2", "41=0", "50=2", "51=Red", "51=Green", "300=9"}));

    Owned<CvlLinkCfg> links{newRecord<CvlLinkCfg>(vyxDmObjTypeCvlLinkCfg)};
    CvlLinkEntry used{}, unused{};
    vyxutil_utlSafeStrcpy(used.achText1, "Country");
    vyxutil_utlSafeStrcpy(used.achText2, "Region");
    vyxutil_utlSafeStrcpy(unused.achName, "lost without a first text");
    setEntries(links.record->links, std::vector<CvlLinkEntry>{used, unused});
    const std::string linkText = storedText(*links.record);
    EXPECT_NE(linkText.find("60\x05\x06" "Country\x07\x07Region\x07\x04" "60\x05 \x04"), std::string::npos);

    Owned<PluginCfg> plugin{newRecord<PluginCfg>(vyxDmObjTypePluginCfg)};
    plugin.record->dwFlags = 1;
    plugin.record->dwSubFlags = 2;
    vyxutil_utlSafeStrcpy(plugin.record->achText1, "a.dll");
    PluginFileEntry file{};
    file.dwFlags = 0x1D;   // bit 0, bits 2-3 = 3, bit 4
    vyxutil_utlSafeStrcpy(file.achText1, "t1");
    vyxutil_utlSafeStrcpy(file.achName2, "n2");
    setEntries(plugin.record->files, std::vector<PluginFileEntry>{file});
    EXPECT_EQ(ownFieldsOf(storedText(*plugin.record)),
              (std::vector<std::string>{"30= ", "40=1", "41=0", "100=2", "111=a.dll", "112= ", "123= ",
                                        "50=t1||||n2|1|0|3|1|"}));

    // Empty group names are still written, as blanks.
    auto import = newRecord<XMLImportCfg>(vyxDmObjTypeXMLImportCfg);
    vyxutil_utlSafeStrcpy(import->groups[1].group.names1[0], "Only");
    EXPECT_EQ(ownFieldsOf(storedText(*import)),
              (std::vector<std::string>{"30= ", "100=0", "101= ", "104=0", "120=0", "121= ", "122=Only", "140=0",
                                        "141= ", "160=0", "161= ", "164= ", "165=0"}));

    Owned<XMLMapCfg> map{newRecord<XMLMapCfg>(vyxDmObjTypeXMLMapCfg)};
    XmlMapEntry entry{};
    vyxutil_utlSafeStrcpy(entry.achName, "Title");
    entry.lValue1 = 1;
    entry.lValue2 = -1;
    setEntries(map.record->maps, std::vector<XmlMapEntry>{entry});
    EXPECT_EQ(ownFieldsOf(storedText(*map.record)), (std::vector<std::string>{"30= ", "100=Title", "101= ", "102= ",
                                                                               "105=1", "103= ", "104= ",
                                                                               "106=4294967295"}));
}

// ---- Reading what the text says, and no more ---------------------------------------------------------

TEST(KeyedValues, ValueCountsAreBoundedByTheValuesRead)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> values;
        LONG number;
    } cases[] = {
        {"count 3, five values", "40\x05" "1\x04" "50\x05" "3\x04" "51\x05" "a\x04" "51\x05" "b\x04" "51\x05" "c\x04"
                                 "51\x05" "d\x04" "51\x05" "e\x04", {"a", "b", "c"}, 0},
        {"count 5, two values", "50\x05" "5\x04" "51\x05" "a\x04" "51\x05" "b\x04", {"a", "b"}, 0},
        {"a count no memory holds", "50\x05" "4294967295\x04" "51\x05" "a\x04" "51\x05" "b\x04", {"a", "b"}, 0},
        {"values before the count are dropped", "51\x05" "a\x04" "50\x05" "1\x04" "51\x05" "b\x04", {"b"}, 0},
        {"type 2 without its number", "40\x05" "2\x04" "50\x05" "0\x04", {}, 1},
    };
    for (const auto& c : cases) {
        Owned<CvlListCfg> back{readText<CvlListCfg>(vyxDmObjTypeCvlListCfg, c.text)};
        EXPECT_EQ(valuesOf(*back.record), c.values) << c.what;
        EXPECT_EQ(back.record->limit.lNumber, c.number) << c.what;
    }

    // A record read twice holds the second list; the first is released.
    StoredForm form;
    form.data->hdr.objType = vyxDmObjTypeCvlListCfg;
    Owned<CvlListCfg> twice{std::make_unique<CvlListCfg>()};
    for (const char* value : {"first", "second"}) {
        form.setText("50\x05" "1\x04" "51\x05"s + value + "\x04");
        ASSERT_EQ(vyxdataobj_DmObjFromDataObj(asDmObj(twice.record.get()), form.data, 2), S_OK);
    }
    EXPECT_EQ(valuesOf(*twice.record), std::vector<std::string>{"second"});
}

TEST(KeyedValues, DamagedEntriesAreBoundedOrSkipped)
{
    // A plug-in file entry needs its texts and first three flag fields.
    Owned<PluginCfg> plugin{readText<PluginCfg>(vyxDmObjTypePluginCfg,
                                                "50\x05" "a\x07" "b\x07" "c\x07" "d\x07" "e\x07" "1\x07" "1\x07\x04"
                                                "50\x05" "a\x07" "b\x07" "c\x07" "d\x07" "e\x07" "1\x07" "0\x07" "2\x07\x04"
                                                "50\x05" + std::string(300, 'x') + "\x07\x07\x07\x07\x07" "0\x07" "0\x07" "0\x07" "1\x07\x04")};
    const auto files = entriesOf<PluginFileEntry>(plugin.record->files);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].dwFlags, 0x9u);
    EXPECT_EQ(std::string(files[1].achText1), std::string(260, 'x'));
    EXPECT_EQ(files[1].dwFlags, 0x10u);

    // Link entries are kept as far as they go; names are cut to their field.
    Owned<CvlLinkCfg> links{readText<CvlLinkCfg>(vyxDmObjTypeCvlLinkCfg,
                                                 "60\x05\x06" "a\x07" + std::string(100, 'n') + "\x07" "c\x04"
                                                 "60\x05 \x04")};
    const auto entries = entriesOf<CvlLinkEntry>(links.record->links);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_STREQ(entries[0].achText1, "a");
    EXPECT_EQ(std::string(entries[0].achName), std::string(64, 'n'));
    EXPECT_STREQ(entries[0].achText2, "");
    EXPECT_STREQ(entries[1].achText1, "");

    // XML mapping: a value for an entry not yet appended is dropped; a list
    // the record held is released first.
    Owned<XMLMapCfg> map{newRecord<XMLMapCfg>(vyxDmObjTypeXMLMapCfg)};
    setEntries(map.record->maps, std::vector<XmlMapEntry>(3));
    StoredForm form;
    form.data->hdr.objType = vyxDmObjTypeXMLMapCfg;
    form.setText("106\x05" "5\x04" "100\x05" "A\x04" "104\x05" "a\x04" "106\x05" "6\x04" "100\x05" "B\x04" "101\x05" "b\x04");
    ASSERT_EQ(vyxdataobj_DmObjFromDataObj(asDmObj(map.record.get()), form.data, 2), S_OK);
    const auto maps = entriesOf<XmlMapEntry>(map.record->maps);
    ASSERT_EQ(maps.size(), 1u) << "an entry without tag 104 is not appended";
    EXPECT_STREQ(maps[0].achName, "A");
    EXPECT_EQ(maps[0].lValue2, 6);

    // Name lists take three names at most.
    auto exported = readText<XMLExportCfg>(vyxDmObjTypeXMLExportCfg,
                                           "101\x05" "a\x04" "101\x05" "b\x06\x04" "101\x05" "c\x04" "101\x05" "d\x04");
    EXPECT_STREQ(exported->names1[1], "b");
    EXPECT_STREQ(exported->names1[2], "c");
}

TEST(KeyedValues, ControlBytesInValuesAreRefused)
{
    Owned<CvlListCfg> list{newRecord<CvlListCfg>(vyxDmObjTypeCvlListCfg)};
    setValues(*list.record, {"ok", "bro\x05ken", "fine"});
    StoredForm form;
    Owned<CvlListCfg> back{storeAndRead(form, *list.record, 2, kDataObjControlCharRefused)};
    EXPECT_EQ(valuesOf(*back.record), (std::vector<std::string>{"ok", "fine"}));

    Owned<CvlLinkCfg> links{newRecord<CvlLinkCfg>(vyxDmObjTypeCvlLinkCfg)};
    CvlLinkEntry entry{};
    vyxutil_utlSafeStrcpy(entry.achText1, "a\x07" "b");
    setEntries(links.record->links, std::vector<CvlLinkEntry>{entry});
    storedText(*links.record, 2, kDataObjControlCharRefused);
}

} // namespace
