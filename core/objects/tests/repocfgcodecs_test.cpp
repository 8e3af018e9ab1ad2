// Stored forms of the repository configuration kinds: property definitions,
// folder configurations, item types, document type definitions and
// components, document numbering, error message and text-filter
// configurations.

#include "core/objects/records/repocfgrecords.h"
#include "core/objects/tests/codectest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace codectest;
using namespace std::string_literals;

DocId docIdFor(LONG libType, const char* id)
{
    DocId doc{};
    vyxdmobj_DocIdSetIdAndVersion(&doc, libType, id, nullptr);
    return doc;
}

// An id text of the widest id field of the library type.
const char* widestId(LONG libType)
{
    switch (libType) {
    case vyxLibTypeVelcorDoc: return "DOC-0000000000000000000000000000000000000000000000000000000000001";
    case vyxLibTypeBrixomDS: return "B00000042";
    default: return "A1001001A21B01B12345678901";
    }
}

struct ListAt {
    std::size_t offset;
    DWORD entrySize;
};

struct KindCase {
    const char* what;
    LONG kind;
    LONG libType;
    std::function<void(DmObj*, LONG libType)> fill;
    std::vector<ListAt> lists = {};
};

// ---- Records filled in every field their keyed text carries ------------------

void fillPropDef(DmObj* obj, DWORD dataType)
{
    auto& def = *reinterpret_cast<DocPropDef*>(obj);
    fillHeader(def.hdr, "InvoiceAmount");
    fillCommon(def.cfg);
    fillText(def.achDisplayName, "Invoice amount ");
    def.dwTypeWord = dataType << kPropDefDataTypeShift;
    if (dataType == 1 || dataType == 2 || dataType == 3 || dataType == 4 || dataType == 6) {
        def.lValue1 = -1;
        def.lValue2 = 0x7FFFFFFF;
    }
    if (dataType == 1 || dataType == 2)
        def.lValue3 = 4000000;
}

void fillFolder(DmObj* obj, LONG libType, DWORD folderType)
{
    auto& cfg = *reinterpret_cast<FolderCfg*>(obj);
    fillHeader(cfg.hdr, "Contracts");
    cfg.hdr.libType = libType;
    fillCommon(cfg.cfg);
    fillDescription(cfg.achDescription);
    fillText(cfg.achText42, "forty-two ");
    fillText(cfg.achText43, "forty-three ");
    cfg.dwFolderWord = folderType | kFolderCfgBit2;
    cfg.dwOptions = 5u << kFolderCfgOptionShift;
    std::memcpy(cfg.achName, cfg.hdr.achName, sizeof cfg.achName);
    cfg.lLibType = libType;
    if (folderType == kFolderCfgTypeDocument) {
        cfg.dwDocFlags = 1;
        cfg.document = docIdFor(libType, widestId(libType));
    }
}

void addProperty(HFItemTypeCfg& cfg, LONG libType, const char* name, const char* text, DWORD flags,
                 DWORD typeBits)
{
    codectest::Record property(vyxDmObjTypeDocPropDef, libType);
    auto& def = property.as<DocPropDef>();
    setText(def.hdr.achName, name);
    if (text)
        setText(def.achText, text);
    else
        fillText(def.achText, name);
    def.dwFlags = flags;
    def.dwTypeWord = typeBits;
    ASSERT_EQ(vyxdmobj_DocPropDefListAddObject(&cfg.properties, property.obj()), S_OK);
}

void fillItemType(DmObj* obj, LONG libType)
{
    auto& cfg = *reinterpret_cast<HFItemTypeCfg*>(obj);
    fillHeader(cfg.hdr, "Drawing");
    fillCommon(cfg.cfg);
    fillDescription(cfg.achDescription);
    fillText(cfg.achText42, "forty-two ");
    cfg.dwFlags2 = 1;
    cfg.dwFlags = 2u | 1u << 2 | 3u << 3 | 1u << 10;
    cfg.sValue71 = -12345;
    cfg.lValue73 = 73;
    cfg.lValue74 = -74;
    fillText(cfg.achText75, "seventy-five ");
    fillText(cfg.achText76, "seventy-six ");
    cfg.lValue78 = 0x7800000;
    fillText(cfg.achText80, "eighty ");
    addProperty(cfg, libType, "Title", nullptr, 1, kPropDefMultiValue | kPropDefTypeBit11 | kPropDefTypeBit12);
    addProperty(cfg, libType, "Sheet", nullptr, 0, kPropDefTypeBit12);
    addProperty(cfg, libType, "Revision", nullptr, 1, kPropDefMultiValue);
}

void fillDTD(DmObj* obj, LONG)
{
    auto& cfg = *reinterpret_cast<DTDCfg*>(obj);
    fillHeader(cfg.hdr, "Manual");
    fillCommon(cfg.cfg);
    fillDescription(cfg.achDescription);
    for (const auto& [name, flag] : {std::pair{"Chapter", 1u}, {"Section", 0u}, {"Figure", 1u}}) {
        DTDComponentEntry entry{};
        fillText(entry.achName, name);
        entry.dwFlags = flag;
        ASSERT_EQ(vyxutil_utlVyxListAdd(&cfg.components, &entry, sizeof entry), S_OK);
    }
}

void fillDTDComponent(DmObj* obj, LONG libType)
{
    auto& cfg = *reinterpret_cast<DTDCompCfg*>(obj);
    fillHeader(cfg.hdr, "Chapter");
    fillCommon(cfg.cfg);
    fillDescription(cfg.achDescription);
    cfg.lValue100 = 100;
    fillText(cfg.achText101, "t101 ");
    cfg.lValue110 = -110;
    cfg.lValue111 = 111;
    cfg.lValue113 = 0x11300000;
    cfg.document = docIdFor(libType, widestId(libType));
    for (auto* text : {&cfg.achText150, &cfg.achText151, &cfg.achText155, &cfg.achText156, &cfg.achText157,
                       &cfg.achText158, &cfg.achText185, &cfg.achText186, &cfg.achText187, &cfg.achText181,
                       &cfg.achText193, &cfg.achText203})
        fillText(*text, std::to_string(reinterpret_cast<char*>(text) - reinterpret_cast<char*>(&cfg)).c_str());
    cfg.dwFlags = 0x1FF;   // bits 0 to 8
    cfg.lValue154 = 154;
    cfg.lValue192 = -192;
    cfg.lValue202 = 202;
}

void fillDocNumber(DmObj* obj, LONG libType)
{
    auto& cfg = *reinterpret_cast<DocNumberCfg*>(obj);
    fillHeader(cfg.hdr, "Invoices");
    fillCommon(cfg.cfg);
    fillDescription(cfg.achDescription);
    fillText(cfg.achText61, "sixty-one ");
    fillText(cfg.achText62, "sixty-two ");
    cfg.dwFlags = 0xB | 0x15u << 4 | 1u << 9;
    fillText(cfg.achText70, "seventy ");
    fillText(cfg.achText71, "seventy-one ");
    cfg.dwBits = 0x2A5;
    cfg.lValue120 = -120;
    cfg.document = docIdFor(libType, widestId(libType));
    fillText(cfg.document.achFileName, "/numbers/invoice-counter.txt ");
    fillText(cfg.achText150, "one-fifty ");
    fillText(cfg.achText151, "one-fifty-one ");
    cfg.lValue152 = 152;
    cfg.lValue153 = -153;
    cfg.lValue154 = 0x15400000;
    cfg.dwFlags160 = 1;
    fillText(cfg.achText161, "one-sixty-one ");
}

void fillErrorMsg(DmObj* obj, LONG)
{
    auto& cfg = *reinterpret_cast<ErrorMsgCfg*>(obj);
    fillHeader(cfg.hdr, "Errors");
    setText(cfg.hdr.achFilePath, "/cfg/errors.Ver");
    fillCommon(cfg.cfg);
    fillDescription(cfg.achDescription);
}

void fillTextFilter(DmObj* obj, LONG)
{
    auto& cfg = *reinterpret_cast<TxtFltCfg*>(obj);
    fillHeader(cfg.hdr, "Office filter");
    fillCommon(cfg.cfg);
    fillDescription(cfg.achDescription);
    cfg.lValue21 = -21;
    for (std::size_t i = 0; i < kTxtFltValueCount; ++i)
        cfg.alValues[i] = static_cast<LONG>(22 + i) * (i % 2 ? -1 : 1);
    fillText(cfg.aachList29[0], ".doc ");
    fillText(cfg.aachList29[1], ".docx ");
    fillText(cfg.aachList29[2], ".rtf ");
    setText(cfg.aachList30[0], "text/plain");
    setText(cfg.aachList30[1], "text/html");
    setText(cfg.aachList31[0], "only one");
}

const KindCase kCases[] = {
    {"property definition, data type 1", vyxDmObjTypeDocPropDef, vyxLibTypeHoldfastMgr,
     [](DmObj* o, LONG) { fillPropDef(o, 1); }},
    {"property definition, data type 4", vyxDmObjTypeDocPropDef, vyxLibTypeHoldfastMgr,
     [](DmObj* o, LONG) { fillPropDef(o, 4); }},
    {"property definition, data type 6", vyxDmObjTypeDocPropDef, vyxLibTypeHoldfastMgr,
     [](DmObj* o, LONG) { fillPropDef(o, 6); }},
    {"property definition, data type 255", vyxDmObjTypeDocPropDef, vyxLibTypeHoldfastMgr,
     [](DmObj* o, LONG) { fillPropDef(o, 255); }},
    {"folder of type 1, library type 1", vyxDmObjTypeFolder, vyxLibTypeVelcorDoc,
     [](DmObj* o, LONG lib) { fillFolder(o, lib, 1); }},
    {"folder of type 1, library type 2", vyxDmObjTypeFolder, vyxLibTypeBrixomDS,
     [](DmObj* o, LONG lib) { fillFolder(o, lib, 1); }},
    {"folder of type 3, library type 3", vyxDmObjTypeFolder, vyxLibTypeHoldfastMgr,
     [](DmObj* o, LONG lib) { fillFolder(o, lib, 3); }},
    {"item type", vyxDmObjTypeHFItemTypeCfg, vyxLibTypeHoldfastMgr, fillItemType,
     {{offsetof(HFItemTypeCfg, properties), sizeof(DocPropDef)}}},
    {"document type definition", vyxDmObjTypeDTDCfg, vyxLibTypeBrixomDS, fillDTD,
     {{offsetof(DTDCfg, components), sizeof(DTDComponentEntry)}}},
    {"document type definition component", vyxDmObjTypeDTDCompCfg, vyxLibTypeVelcorDoc, fillDTDComponent},
    {"document numbering", vyxDmObjTypeDocNumberCfg, vyxLibTypeBrixomDS, fillDocNumber},
    {"error message configuration", vyxDmObjTypeErrorMsgCfg, vyxLibTypeVelcorDoc, fillErrorMsg},
    {"text-filter configuration", vyxDmObjTypeTxtFltCfg, vyxLibTypeHoldfastMgr, fillTextFilter},
};

std::size_t recordSize(LONG kind)
{
    const DmObjKind* row = nullptr;
    EXPECT_EQ(vyxdmobj_ObjectKindLookup(&row, kind), S_OK);
    return row ? static_cast<std::size_t>(row->size) : 0;
}

TEST(RepositoryCfgCodecs, EveryKindReadsBackWhatItWrote)
{
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Record record(c.kind, c.libType);
        c.fill(record.obj(), c.libType);
        const std::size_t size = recordSize(c.kind);
        std::vector<std::size_t> listOffsets;
        for (const auto& l : c.lists)
            listOffsets.push_back(l.offset);
        auto bytesOf = [&](const DmObj* obj) { return recordBytes(obj, size, listOffsets); };
        const auto written = bytesOf(record.obj());

        StoredForm form;
        ASSERT_EQ(vyxdataobj_DataObjFromDmObj(form.data, record.obj(), c.libType), S_OK);
        EXPECT_EQ(bytesOf(record.obj()), written) << "the formatter changed the record";

        Record back;
        ASSERT_EQ(vyxdataobj_DmObjFromDataObj(back.obj(), form.data, c.libType), S_OK);
        EXPECT_EQ(bytesOf(back.obj()), written) << form.text();
        for (const auto& l : c.lists) {
            const auto& original = *reinterpret_cast<const utlVyxList*>(reinterpret_cast<BYTE*>(record.obj()) + l.offset);
            const auto& read = *reinterpret_cast<const utlVyxList*>(reinterpret_cast<BYTE*>(back.obj()) + l.offset);
            EXPECT_GT(original.dwNumInList, 0u);
            EXPECT_EQ(listBytes(read, l.entrySize), listBytes(original, l.entrySize)) << "list at " << l.offset;
        }
    }
}

// ---- Texts as the stored form has them -----------------------------------------

std::string plainHeader(const char* name)
{
    return keyed({{1, name}, {2, ""}, {9, ""}, {10, "0"}, {11, "0"}, {12, "0"}, {13, "0"}, {14, "0"}, {20, ""},
                  {21, "0"}});
}

TEST(RepositoryCfgCodecs, WritesTheTextsOfTheExamples)
{
    struct Case {
        const char* what;
        LONG kind;
        std::function<void(DmObj*)> fill;
        std::string text;
    } cases[] = {
        {"data type 6 writes 67 before 68", vyxDmObjTypeDocPropDef,
         [](DmObj* o) {
             auto& def = *reinterpret_cast<DocPropDef*>(o);
             setText(def.hdr.achName, "Amount");
             setText(def.achDisplayName, "Amount due");
             def.dwTypeWord = 6u << kPropDefDataTypeShift | kPropDefTypeBit11;
             def.lValue1 = 10;
             def.lValue2 = 20;
             def.lValue3 = 30;
         },
         plainHeader("Amount") + keyed({{42, "Amount due"}, {61, "6"}, {67, "20"}, {68, "10"}})},
        {"the document of a folder of type 1 as its id text", vyxDmObjTypeFolder,
         [](DmObj* o) {
             auto& cfg = *reinterpret_cast<FolderCfg*>(o);
             setText(cfg.hdr.achName, "Plans");
             setText(cfg.achDescription, "Site\r\nplans");
             cfg.dwFolderWord = 1;
             cfg.dwOptions = 1u << 1;
             cfg.document = docIdFor(vyxLibTypeVelcorDoc, "D-7");
             setText(cfg.document.id.velcor.achVersion, "3");
         },
         plainHeader("Plans") +
             keyed({{30, "Site\x06plans"}, {42, ""}, {43, ""}, {40, "1"}, {41, "0"}, {44, "1"}, {61, "0"}, {60, "D-7"}})},
        {"an item type with three properties writes three groups", vyxDmObjTypeHFItemTypeCfg,
         [](DmObj* o) {
             auto& cfg = *reinterpret_cast<HFItemTypeCfg*>(o);
             setText(cfg.hdr.achName, "Drawing");
             addProperty(cfg, vyxLibTypeHoldfastMgr, "Title", "The title", 1, kPropDefMultiValue);
             addProperty(cfg, vyxLibTypeHoldfastMgr, "Sheet", "", 0, kPropDefTypeBit11);
             addProperty(cfg, vyxLibTypeHoldfastMgr, "Rev", "Revision", 0, kPropDefTypeBit12);
         },
         plainHeader("Drawing") +
             keyed({{30, ""}, {42, ""}, {61, "0"}, {70, "0"}, {71, "0"}, {72, "0"}, {73, "0"}, {74, "0"}, {75, ""},
                    {76, ""}, {77, "0"}, {78, "0"}, {79, "0"}, {80, ""}}) +
             keyed({{81, "Title"}, {82, "The title"}, {83, "1"}, {84, "0"}, {85, "0"}, {86, "1"}}) +
             keyed({{81, "Sheet"}, {82, ""}, {83, "0"}, {84, "1"}, {85, "0"}, {86, "0"}}) +
             keyed({{81, "Rev"}, {82, "Revision"}, {83, "0"}, {84, "0"}, {85, "1"}, {86, "0"}})},
        {"a text filter's description and value follow the common block under its tags", vyxDmObjTypeTxtFltCfg,
         [](DmObj* o) {
             auto& cfg = *reinterpret_cast<TxtFltCfg*>(o);
             setText(cfg.hdr.achName, "Filter");
             setText(cfg.cfg.achReplicatedFrom, "East");
             cfg.cfg.lReplicatedTime = 5;
             setText(cfg.achDescription, "PDF and\r\nOffice");
             cfg.lValue21 = 7;
             setText(cfg.aachList29[0], ".pdf");
             setText(cfg.aachList29[2], ".doc");   // after an empty item: not written
         },
         keyed({{1, "Filter"}, {2, ""}, {9, ""}, {10, "0"}, {11, "0"}, {12, "0"}, {13, "0"}, {14, "0"}, {20, "East"},
                {21, "5"}, {20, "PDF and\x06Office"}, {21, "7"}, {22, "0"}, {23, "0"}, {24, "0"}, {25, "0"},
                {26, "0"}, {27, "0"}, {28, "0"}, {29, ".pdf"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Record record(c.kind, vyxLibTypeVelcorDoc);
        c.fill(record.obj());
        StoredForm form;
        ASSERT_EQ(vyxdataobj_DataObjFromDmObj(form.data, record.obj(), vyxLibTypeVelcorDoc), S_OK);
        EXPECT_EQ(form.text(), c.text);
    }
}

// ---- Reading texts written elsewhere ----------------------------------------------

TEST(RepositoryCfgCodecs, ReadsWhatTheExamplesSay)
{
    {
        SCOPED_TRACE("data type 6 reads 67 into 1400 and 68 into 1396; any tag of a place is taken");
        StoredForm form;
        form.setText(vyxDmObjTypeDocPropDef, keyed({{61, "6"}, {67, "20"}, {68, "10"}, {64, "4294967295"}}));
        Record back;
        ASSERT_EQ(vyxdataobj_DmObjFromDataObj(back.obj(), form.data, 3), S_OK);
        const auto& def = back.as<DocPropDef>();
        EXPECT_EQ(def.lValue2, 20);
        EXPECT_EQ(def.lValue1, 10);
        EXPECT_EQ(def.lValue3, -1);
    }
    for (LONG libType : {1, 2, 3}) {
        SCOPED_TRACE("folder without tag 44, library type " + std::to_string(libType));
        StoredForm form;
        form.setText(vyxDmObjTypeFolder, keyed({{1, "F"}, {40, "0"}}));
        Record back;
        ASSERT_EQ(vyxdataobj_DmObjFromDataObj(back.obj(), form.data, libType), S_OK);
        EXPECT_EQ(back.as<FolderCfg>().dwOptions, libType == vyxLibTypeBrixomDS ? 0u : 2u);
        EXPECT_STREQ(back.as<FolderCfg>().achName, "F");
    }
    {
        SCOPED_TRACE("a tag 102 before any tag 100 reads as no entries; a later one marks the last entry");
        StoredForm form;
        form.setText(vyxDmObjTypeDTDCfg, keyed({{102, "1"}, {100, "A"}, {100, "B"}, {102, "1"}}));
        Record back;
        ASSERT_EQ(vyxdataobj_DmObjFromDataObj(back.obj(), form.data, 2), S_OK);
        const auto& list = back.as<DTDCfg>().components;
        ASSERT_EQ(list.dwNumInList, 2u);
        const auto* entries = static_cast<const DTDComponentEntry*>(list.pArray.get());
        EXPECT_STREQ(entries[0].achName, "A");
        EXPECT_EQ(entries[0].dwFlags, 0u);
        EXPECT_STREQ(entries[1].achName, "B");
        EXPECT_EQ(entries[1].dwFlags, 1u);

        form.setText(vyxDmObjTypeDTDCfg, keyed({{102, "1"}}));
        Record none;
        ASSERT_EQ(vyxdataobj_DmObjFromDataObj(none.obj(), form.data, 2), S_OK);
        EXPECT_EQ(none.as<DTDCfg>().components.dwNumInList, 0u);
    }
}

// Kind 67 text as an older writer left it: only the common block's tags 20
// and 21, or the own ones too.
TEST(RepositoryCfgCodecs, TextFilterKeepsCommonBlockAndDescriptionApart)
{
    struct Case {
        const char* what;
        std::string text;
        const char* replicatedFrom;
        LONG replicatedTime;
        const char* description;
        LONG value21;
    } cases[] = {
        {"both, in writing order", keyed({{20, "East"}, {21, "5"}, {20, "a\x06" "b"}, {21, "7"}}), "East", 5,
         "a\r\nb", 7},
        {"common block only", keyed({{20, "East"}, {21, "5"}}), "East", 5, "", 0},
        {"a third occurrence goes to the description", keyed({{20, "E"}, {20, "one"}, {20, "two"}}), "E", 0, "two",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StoredForm form;
        form.setText(vyxDmObjTypeTxtFltCfg, c.text);
        Record back;
        ASSERT_EQ(vyxdataobj_DmObjFromDataObj(back.obj(), form.data, 3), S_OK);
        const auto& cfg = back.as<TxtFltCfg>();
        EXPECT_STREQ(cfg.cfg.achReplicatedFrom, c.replicatedFrom);
        EXPECT_EQ(cfg.cfg.lReplicatedTime, c.replicatedTime);
        EXPECT_STREQ(cfg.achDescription, c.description);
        EXPECT_EQ(cfg.lValue21, c.value21);
    }
}

TEST(RepositoryCfgCodecs, DamagedTextsAreBounded)
{
    const std::string longText(3000, 'x');
    {
        SCOPED_TRACE("lists of three texts keep three, each cut at 0x06 or 0x07 and to its width");
        StoredForm form;
        form.setText(vyxDmObjTypeTxtFltCfg, keyed({{29, "\x06\x06one\x07rest"}, {29, "two\x06three"}, {29, longText},
                                                   {29, "four"}, {30, "\x07"}}));
        Record back;
        ASSERT_EQ(vyxdataobj_DmObjFromDataObj(back.obj(), form.data, 3), S_OK);
        const auto& cfg = back.as<TxtFltCfg>();
        EXPECT_STREQ(cfg.aachList29[0], "one");
        EXPECT_STREQ(cfg.aachList29[1], "two");
        EXPECT_EQ(std::string(cfg.aachList29[2]), std::string(64, 'x'));
        EXPECT_STREQ(cfg.aachList30[0], "");
    }
    {
        SCOPED_TRACE("property fields without their tag 81 are dropped, a group without 86 is not added");
        StoredForm form;
        form.setText(vyxDmObjTypeHFItemTypeCfg,
                     keyed({{82, "stray"}, {86, "1"}, {81, longText}, {82, longText}, {86, "1"}, {81, "unfinished"},
                            {82, "text"}, {75, longText}}));
        Record back;
        ASSERT_EQ(vyxdataobj_DmObjFromDataObj(back.obj(), form.data, 3), S_OK);
        const auto& cfg = back.as<HFItemTypeCfg>();
        ASSERT_EQ(cfg.properties.dwNumInList, 1u);
        const auto& def = *static_cast<const DocPropDef*>(cfg.properties.pArray.get());
        EXPECT_EQ(def.hdr.objType, vyxDmObjTypeDocPropDef);
        EXPECT_EQ(std::string(def.hdr.achName), std::string(64, 'x'));
        EXPECT_EQ(std::string(def.achText), std::string(256, 'x'));
        EXPECT_EQ(def.dwTypeWord, kPropDefMultiValue);
        EXPECT_EQ(std::string(cfg.achText75), std::string(127, 'x'));
    }
    {
        SCOPED_TRACE("document ids and descriptions are cut to their fields; a cut text still reads its last field");
        StoredForm form;
        form.setText(vyxDmObjTypeDocNumberCfg,
                     keyed({{30, std::string(200, '\x06')}, {122, longText}, {121, longText}}) + "161\x05" "last");
        Record back;
        ASSERT_EQ(vyxdataobj_DmObjFromDataObj(back.obj(), form.data, 1), S_OK);
        const auto& cfg = back.as<DocNumberCfg>();
        EXPECT_EQ(std::string(cfg.achDescription).size(), 256u);
        EXPECT_EQ(std::string(cfg.document.id.velcor.achDocId), std::string(64, 'x'));
        EXPECT_EQ(std::string(cfg.document.achFileName), std::string(260, 'x'));
        EXPECT_EQ(cfg.document.lLibType, 1);
        EXPECT_STREQ(cfg.achText161, "last");
    }
}

TEST(RepositoryCfgCodecs, ControlBytesInARecordAreRefused)
{
    struct Case {
        const char* what;
        LONG kind;
        std::function<void(DmObj*)> spoil;
    } cases[] = {
        {"description", vyxDmObjTypeFolder,
         [](DmObj* o) { setText(reinterpret_cast<FolderCfg*>(o)->achDescription, "a\x07" "b"); }},
        {"property name of an item type", vyxDmObjTypeHFItemTypeCfg,
         [](DmObj* o) { addProperty(*reinterpret_cast<HFItemTypeCfg*>(o), 3, "bad\x04name", "", 0, 0); }},
        {"component name", vyxDmObjTypeDTDCfg,
         [](DmObj* o) {
             DTDComponentEntry entry{};
             setText(entry.achName, "x\x05y");
             vyxutil_utlVyxListAdd(&reinterpret_cast<DTDCfg*>(o)->components, &entry, sizeof entry);
         }},
        {"item of a text list", vyxDmObjTypeTxtFltCfg,
         [](DmObj* o) { setText(reinterpret_cast<TxtFltCfg*>(o)->aachList31[0], "\x06item"); }},
        {"text of a component", vyxDmObjTypeDTDCompCfg,
         [](DmObj* o) { setText(reinterpret_cast<DTDCompCfg*>(o)->achText193, "t\x06"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Record record(c.kind, vyxLibTypeHoldfastMgr);
        setText(record.obj()->hdr.achName, "Name");
        c.spoil(record.obj());
        StoredForm form;
        EXPECT_EQ(vyxdataobj_DataObjFromDmObj(form.data, record.obj(), vyxLibTypeHoldfastMgr),
                  kDataObjControlCharRefused);
        EXPECT_EQ(form.text().find_first_of("\x06\x07"), std::string::npos) << "nothing of the value is written";
    }
}

} // namespace
