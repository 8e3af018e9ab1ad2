// Stored forms of the output kinds: rendition output, rendition and print
// configurations, print and rendition requests, alarm configurations.

#include "core/objects/tests/codectest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace codectest;
using namespace std::string_literals;

template <std::size_t N>
void fillNames(char (&names)[N][65], Filler& fill, std::size_t count = N)
{
    for (std::size_t i = 0; i < count; ++i)
        fill(names[i]);
}

void fillRendPrintSteps(StepEntry (&steps)[kStepEntryCount], Filler& fill)
{
    for (std::size_t i = 0; i < kStepEntryCount; ++i) {
        fill(steps[i].achName, 6);
        fill(steps[i].achText, 5);
        steps[i].dwFlags = 0x7FFu - static_cast<DWORD>(i);
    }
}

// ---- Rendition output (kind 15) -------------------------------------------------------------

std::unique_ptr<RenditionOutputCfg> renditionOutput(DWORD type, LONG destinationKind)
{
    Filler fill;
    auto cfg = newRecord<RenditionOutputCfg>(vyxDmObjTypeRenditionOutputCfg);
    fillBlocks(*cfg, fill);
    twoLines(cfg->achDescription);
    cfg->dwFlags = type;
    if (type == 2) {
        fill(cfg->output.achPath);
        return cfg;
    }
    auto& t = cfg->output.type1;
    t.dwOptions = 0xFFF;
    t.lDestinationKind = destinationKind;
    fill(t.achName);
    fill(t.achText);
    auto& d = t.destination;
    switch (destinationKind) {
    case 1:
        fill(d.kind1.achText1);
        fill(d.kind1.achText2);
        fill(d.kind1.achText3);
        fill(d.kind1.achName1);
        fill(d.kind1.achName2);
        break;
    case 2:
        fill(d.kind2.achText1);
        fill(d.kind2.achText2);
        fill(d.kind2.achText3);
        fill(d.kind2.achName1);
        fill(d.kind2.achName2);
        fill(d.kind2.achText4);
        break;
    default:
        fill(d.kind3.achText1);
        fill(d.kind3.achText2);
        fill(d.kind3.achText3);
        fill(d.kind3.achName1);
        break;
    }
    t.dwStepFlags = 1;
    fillRendPrintSteps(t.steps, fill);
    t.dwGroupFlags = 1;
    for (std::size_t g = 0; g < kGroupEntryCount; ++g) {
        GroupEntry& group = t.groups[g];
        group.dwFlags = g == 3 ? 0x12 : static_cast<DWORD>(g % 16);
        fill(group.achId, 4);
        fill(group.achText, 6);
        if (g == 3)
            fillRendPrintSteps(group.steps, fill);
    }
    fill(cfg->achName1);
    fill(cfg->achName2);
    fill(cfg->achName3);
    fill(cfg->achText);
    return cfg;
}

// ---- Rendition configuration (kind 25) ---------------------------------------------------------

std::unique_ptr<RenditionCfg> rendition(DWORD type)
{
    Filler fill;
    auto cfg = newRecord<RenditionCfg>(vyxDmObjTypeRenditionCfg);
    fillBlocks(*cfg, fill);
    twoLines(cfg->achDescription);
    cfg->dwType = type | 0xA0;
    cfg->dwFlags1 = 0x3F;
    cfg->dwFlags2 = 1;
    cfg->dwFlags3 = 0x3F;
    cfg->dwFlags4 = 0x7FF;
    for (LONG& v : cfg->alValues)
        v = fill.number();
    fillNames(cfg->names1, fill);
    fillNames(cfg->names2, fill, 1);
    fillNames(cfg->names4, fill, 2);
    auto& r = cfg->rendition;
    switch (type) {
    case 0:
        r.type0.dwOptions = 0x3F;
        for (auto* path : {&r.type0.achPath1, &r.type0.achPath2, &r.type0.achPath3, &r.type0.achPath4,
                           &r.type0.achPath5, &r.type0.achPath6})
            fill(*path, 200);
        fill(r.type0.achName);
        for (RendChannel& c : r.type0.channels) {
            c.dwFlags = 0xF;
            fill(c.achName1);
            fill(c.achName2);
            for (LONG* v : {&c.lValue1, &c.lValue2, &c.lValue3, &c.lValue4, &c.lValue5, &c.lValue6, &c.lValue7,
                            &c.lValue8})
                *v = fill.number();
        }
        break;
    case 1:
        r.type1.dwOptions = 0x7F;
        for (RendFileEntry& e : r.type1.entries) {
            fill(e.achText1, 200);
            fill(e.achText2);
            e.lValue1 = fill.number();
            e.lValue2 = fill.number();
            e.lValue3 = -3;
        }
        r.type1.lValue1 = fill.number();
        r.type1.lValue2 = fill.number();
        fill(r.type1.achText);
        break;
    case 2:
        r.type2.dwOptions = 0xFFF;
        r.type2.dwFlags = 0x1FFFF;
        break;
    case 4: fill(r.achText); break;
    case 5:
        r.type5.lValue = fill.number();
        for (RendMapEntry& e : r.type5.entries) {
            fill(e.achName1, 30);
            fill(e.achText, 40);
            fill(e.achName2, 30);
            e.lValue = fill.number();
        }
        break;
    case 6: r.dwType6Flags = 1; break;
    case 7:
        r.type7.dwOptions = 0x1F;
        fill(r.type7.achName1);
        fill(r.type7.achName2);
        fill(r.type7.achName3);
        fill(r.type7.achName4);
        r.type7.docId.lLibType = vyxLibTypeBrixomDS;
        fill(r.type7.docId.id.brixom.achItemId);
        break;
    default: break;
    }
    return cfg;
}

// ---- Print configuration (kind 23) -------------------------------------------------------------

std::unique_ptr<PrintCfg> printCfg(DWORD type)
{
    Filler fill;
    auto cfg = newRecord<PrintCfg>(vyxDmObjTypePrintCfg);
    fillBlocks(*cfg, fill);
    twoLines(cfg->achDescription);
    cfg->dwType = type | 0x50;
    cfg->dwFlags1 = 1;
    cfg->dwFlags2 = 1;
    cfg->dwFlags3 = 0x3F;
    cfg->dwFlags4 = 0x7FF;
    for (LONG& v : cfg->alValues)
        v = fill.number();
    fillNames(cfg->names1, fill);
    fillNames(cfg->names3, fill, 2);
    cfg->lValue = fill.number();
    for (int i = 0; i < 3; ++i) {
        fill(cfg->printers[i].achName);
        cfg->printers[i].dwFlags = static_cast<DWORD>(i + 1);
    }
    cfg->lNextPrinter = 3;   // the reader's count of printers
    auto& p = cfg->print;
    switch (type) {
    case 0: {
        p.type0.dwOptions = 0x1FFFFFF;
        for (auto* text : {&p.type0.achPath1, &p.type0.achPath2, &p.type0.achPath3, &p.type0.achPath4})
            fill(*text);
        for (auto* text : {&p.type0.achName1, &p.type0.achName2, &p.type0.achName3})
            fill(*text);
        for (auto* text : {&p.type0.achText1, &p.type0.achText2, &p.type0.achText3})
            fill(*text);
        for (auto& text : p.type0.aachShort)
            fill(text);
        fill(p.type0.achShort6);
        const double real = -12345.625;
        std::memcpy(p.type0.realValue, &real, sizeof real);
        break;
    }
    case 2:
        p.type2.dwFlag = 1;
        for (auto* text : {&p.type2.achPath1, &p.type2.achPath2})
            fill(*text);
        for (auto* text : {&p.type2.achText1, &p.type2.achText2, &p.type2.achText3})
            fill(*text);
        p.type2.lValue1 = fill.number();
        p.type2.lValue2 = fill.number();
        p.type2.lValue3 = fill.number();
        p.type2.dwOptions1 = 0x1FFF;
        p.type2.dwOptions2 = 0x7FF;
        for (auto& name : p.type2.aachNames)
            fill(name);
        break;
    case 3: fill(p.type3.achText); break;
    case 4:
        p.type4.lValue = fill.number();
        for (PrintMapEntry& e : p.type4.entries) {
            fill(e.achText1, 20);
            fill(e.achText2, 30);
            fill(e.achText3, 20);
            e.lValue = fill.number();
        }
        break;
    default: break;
    }
    return cfg;
}

// ---- Requests (kinds 24, 26) -------------------------------------------------------------------------

template <class Request>
void fillRequest(Request& r, LONG libType, Filler& fill)
{
    fillBlocks(r, fill);
    DocId& id = r.docId;
    id.lLibType = libType;
    fill(id.achDisplay2);
    fill(id.achDisplay3);
    switch (libType) {
    case vyxLibTypeVelcorDoc:
        fill(id.id.velcor.achDocId);
        fill(id.id.velcor.achVersion);
        fill(id.id.velcor.achDraft);
        break;
    case vyxLibTypeBrixomDS:
        fill(id.id.brixom.achItemId);
        fill(id.id.brixom.achVersionId);
        break;
    default:
        fill(id.id.holdfast.achItemId);
        fill(id.id.holdfast.achVersion);
        break;
    }
    fill(r.achName1);
    fill(r.achName2);
    fill(r.achName3);
    fill(r.achText);
    fill(r.achText2);
    r.lValue1 = fill.number();
    r.lValue2 = fill.number();
}

// ---- Alarm configuration (kind 44) ---------------------------------------------------------------------

// Words of an alarm record by offset.
using Words = std::vector<std::pair<std::size_t, LONG>>;

std::unique_ptr<AlarmCfg> alarm(LONG type, const Words& words)
{
    Filler fill;
    auto cfg = newRecord<AlarmCfg>(vyxDmObjTypeAlarmCfg);
    fillBlocks(*cfg, fill);
    twoLines(cfg->achDescription);
    cfg->lAlarmType = type;
    for (const auto& [offset, value] : words)
        std::memcpy(reinterpret_cast<BYTE*>(cfg.get()) + offset, &value, sizeof value);
    return cfg;
}

TEST(KeyedRendPrint, DistinctiveRecordsRoundTrip)
{
    for (LONG kind : {1, 2, 3}) {
        auto cfg = renditionOutput(1, kind);
        expectRoundTrip(*cfg, 2, "rendition output, destination kind " + std::to_string(kind));
    }
    auto path = renditionOutput(2, 0);
    expectRoundTrip(*path, 2, "rendition output, type 2");

    for (DWORD type : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u}) {
        auto cfg = rendition(type);
        expectRoundTrip(*cfg, 2, "rendition type " + std::to_string(type));
    }
    for (DWORD type : {0u, 1u, 2u, 3u, 4u}) {
        auto cfg = printCfg(type);
        expectRoundTrip(*cfg, 2, "print type " + std::to_string(type));
    }
    for (LONG lib : {1, 2, 3}) {
        Filler fill;
        auto rend = newRecord<RendRequest>(vyxDmObjTypeRendRequest, lib);
        fillRequest(*rend, lib, fill);
        fill(rend->achName4);
        rend->lValue3 = fill.number();
        expectRoundTrip(*rend, lib, "rendition request, library type " + std::to_string(lib));

        auto print = newRecord<PrintRequest>(vyxDmObjTypePrintRequest, lib);
        fillRequest(*print, lib, fill);
        fill(print->achName4);
        fill(print->achName5);
        fill(print->achName6);
        print->dwOptions = 0x1FF;
        print->lValue3 = fill.number();
        expectRoundTrip(*print, lib, "print request, library type " + std::to_string(lib));
    }

    // Alarms: the words the type writes, with the unit codes reading sets.
    struct AlarmCase {
        const char* what;
        LONG type;
        Words words;
    } alarms[] = {
        {"relative, repeated", 1,
         {{580, 6}, {500, -1}, {504, 3}, {508, 11}, {512, 2}, {516, 12}, {520, 6}, {524, 13}, {528, 4}, {532, 14},
          {536, 7}, {540, 15}, {544, 3}, {548, 16}, {552, 2}, {556, 17}, {560, 6}, {564, 18}, {568, 4}, {572, 19},
          {576, 7}}},
        {"relative, once", 1, {{580, 5}, {516, 12}, {520, 6}, {524, 13}, {528, 4}, {532, 14}, {536, 7}}},
        {"scheduled 1", 2, {{540, 1}, {584, 1}, {588, 6}, {532, 21}, {528, 2}, {576, 22}, {572, 2}}},
        {"scheduled 2", 2, {{540, 2}, {584, 2}, {588, 6}, {524, 23}, {532, 21}, {528, 2}, {568, 24}, {576, 22}, {572, 2}}},
        {"scheduled 3", 2, {{540, 3}, {584, 3}, {588, 6}, {500, 25}, {544, 26}}},
        {"scheduled 4, once", 2, {{540, 4}, {584, 4}, {588, 5}, {500, 27}}},
        {"scheduled 5", 2,
         {{540, 5}, {584, 5}, {588, 6}, {500, 28}, {504, 6}, {508, 29}, {512, 4}, {516, 2001}, {520, 7}, {544, 30},
          {548, 6}, {552, 31}, {556, 4}, {560, 2001}, {564, 7}}},
        {"fixed", 3, {{500, 32}, {504, -33}}},
    };
    for (const auto& a : alarms) {
        auto cfg = alarm(a.type, a.words);
        expectRoundTrip(*cfg, 2, a.what);
    }
}

TEST(KeyedRendPrint, WrittenForms)
{
    // A rendition output of type 2 stores only its path beside the blocks.
    auto output = newRecord<RenditionOutputCfg>(vyxDmObjTypeRenditionOutputCfg);
    output->dwFlags = 2;
    vyxutil_utlSafeStrcpy(output->output.achPath, "/out");
    vyxutil_utlSafeStrcpy(output->achName1, "not of type 2");
    EXPECT_EQ(ownFieldsOf(storedText(*output)), (std::vector<std::string>{"30= ", "40=2", "100=/out"}));

    // A rendition configuration of type 3 stores only what every type does.
    auto rend = newRecord<RenditionCfg>(vyxDmObjTypeRenditionCfg);
    rend->dwType = 3;
    rend->rendition.type0.dwOptions = 1;
    EXPECT_EQ(ownTagsOf(storedText(*rend)), (std::vector<LONG>{30, 40, 41, 50, 51, 52, 60, 70, 71, 72, 80, 81, 82,
                                                                83, 90, 91, 92, 93, 94}));
    // Type 1 joins its entries in one field, up to the first without a text.
    rend->dwType = 1;
    RendFileEntry& file = rend->rendition.type1.entries[0];
    vyxutil_utlSafeStrcpy(file.achText1, "in");
    vyxutil_utlSafeStrcpy(file.achText2, "out");
    file.lValue1 = -1;
    file.lValue2 = -1;
    file.lValue3 = 2;
    EXPECT_EQ(ownFieldsOf(storedText(*rend)).back(), "230={in|out|-1|4294967295|2|");

    // A print configuration of type 0 writes its real number with six decimals.
    auto print = newRecord<PrintCfg>(vyxDmObjTypePrintCfg);
    const double real = 1.5;
    std::memcpy(print->print.type0.realValue, &real, sizeof real);
    const std::string text = storedText(*print);
    EXPECT_EQ(ownFieldsOf(text).back(), "547=1.500000");
    EXPECT_EQ(text.find("\x04" "150\x05"), std::string::npos) << "no printers, no field";
    auto back = readText<PrintCfg>(vyxDmObjTypePrintCfg, text);
    double read = 0;
    std::memcpy(&read, back->print.type0.realValue, sizeof read);
    EXPECT_EQ(read, 1.5);

    print->dwType = 2;
    vyxutil_utlSafeStrcpy(print->print.type2.aachNames[0], "A4");
    vyxutil_utlSafeStrcpy(print->print.type2.aachNames[1], "Letter");
    vyxutil_utlSafeStrcpy(print->printers[0].achName, "Laser");
    print->printers[0].dwFlags = 2;
    const auto fields = ownFieldsOf(storedText(*print));
    EXPECT_EQ(fields.back(), "331=A4{Letter{");
    EXPECT_NE(std::find(fields.begin(), fields.end(), "150={Laser|0|1|"), fields.end());

    // An alarm of type 1 without a unit at 504 has no tag 51; the numbers of
    // a group are signed and joined with 0x07.
    auto a = alarm(1, {{500, 5}, {508, 6}, {524, -7}});
    // Tag 90, last, carries every word of the schedule area.
    EXPECT_EQ(ownFieldsOf(storedText(*a)),
              (std::vector<std::string>{"30=First line{second line", "40=1", "50=0", "52=-7|0|0",
                                        "90=5|0|6|0|0|0|-7|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0"}));
}

TEST(KeyedRendPrint, RequestsUseTheirFixedPlaces)
{
    auto rend = newRecord<RendRequest>(vyxDmObjTypeRendRequest, vyxLibTypeBrixomDS);
    vyxutil_utlSafeStrcpy(rend->hdr.achName, "Q");
    vyxutil_utlSafeStrcpy(rend->hdr.achShortId, "777");
    rend->docId.lLibType = 2;
    vyxutil_utlSafeStrcpy(rend->docId.id.brixom.achItemId, "1234");
    vyxutil_utlSafeStrcpy(rend->docId.id.brixom.achVersionId, "5");
    rend->lValue1 = 11;
    rend->lValue2 = 22;
    rend->lValue3 = 33;
    vyxutil_utlSafeStrcpy(rend->achName1, "pdf");
    vyxutil_utlSafeStrcpy(rend->achName3, "to 9209");
    vyxutil_utlSafeStrcpy(rend->achName4, "to 9274");
    vyxutil_utlSafeStrcpy(rend->achText2, "to 9339");
    StoredForm form;
    ASSERT_EQ(vyxdataobj_DataObjFromDmObj(form.data, asDmObj(rend.get()), 2), S_OK);
    const DataObjRequest& req = *asDataObjRequest(form.data);
    EXPECT_EQ(req.lValue1, 11);
    EXPECT_EQ(req.lValue2, 22);
    EXPECT_EQ(req.lValue3, 33);
    EXPECT_EQ(std::string(req.achDocIdText),
              "30\x05" "2\x04" "31\x05 \x04" "32\x05 \x04" "41\x05" "1234\x04" "42\x05" "5\x04");
    EXPECT_EQ(ownFieldsOf(req.achText), (std::vector<std::string>{"80=pdf", "81= ", "100= "}));
    EXPECT_STREQ(req.achText1, "to 9209");
    EXPECT_STREQ(req.achText2, "to 9274");
    EXPECT_STREQ(req.achText3, "to 9339");
    EXPECT_EQ(std::string(req.achKey), "R\x05" "26\x06" "00\x05" "1234\x05" "5\x05" "777");

    // Read back, the tick count that ends the key is the short identifier
    // again, also when neither the header nor the text carries it.
    DataObjRequest& stored = *asDataObjRequest(form.data);
    vyxutil_utlSafeStrcpy(stored.achText, "80\x05pdf\x04");
    std::memset(stored.hdr.achShortId, 0, sizeof stored.hdr.achShortId);
    auto back = std::make_unique<RendRequest>();
    std::memset(static_cast<void*>(back.get()), 0, sizeof *back);
    ASSERT_EQ(vyxdataobj_DmObjFromDataObj(asDmObj(back.get()), form.data, 2), S_OK);
    EXPECT_STREQ(back->hdr.achShortId, "777");
    EXPECT_STREQ(back->achName1, "pdf");

    // Damaged fixed places are read within their bounds.
    std::memset(stored.achDocIdText, 'd', sizeof stored.achDocIdText);
    std::memcpy(stored.achDocIdText, "41\x05", 3);
    std::memset(stored.achText1, 'x', sizeof stored.achText1 + sizeof stored.achText2 + sizeof stored.achText3);
    vyxutil_utlSafeStrcpy(stored.achKey, "no separator");
    std::memset(static_cast<void*>(back.get()), 0, sizeof *back);
    ASSERT_EQ(vyxdataobj_DmObjFromDataObj(asDmObj(back.get()), form.data, 2), S_OK);
    EXPECT_EQ(std::string(back->docId.id.brixom.achItemId), std::string(9, 'd'));
    EXPECT_EQ(std::string(back->achName3), std::string(64, 'x'));
    EXPECT_EQ(std::string(back->achText2), std::string(255, 'x'));
    EXPECT_STREQ(back->hdr.achShortId, "");
}

TEST(KeyedRendPrint, TypeDependentFieldsNeedTheirType)
{
    // Rendition output: fields of type 1 before the type, and destination
    // fields of another destination kind, are not taken.
    auto output = readText<RenditionOutputCfg>(vyxDmObjTypeRenditionOutputCfg,
                                               "251\x05" "early\x04" "40\x05" "1\x04" "270\x05" "no kind yet\x04"
                                               "250\x05" "2\x04" "280\x05" "kind 1\x04" "270\x05" "kind 2\x04"
                                               "100\x05" "type 2\x04" "251\x05" "late\x04");
    EXPECT_STREQ(output->output.type1.achName, "late");
    EXPECT_STREQ(output->output.type1.destination.kind2.achText1, "kind 2");
    EXPECT_EQ(output->output.type1.destination.kind2.achText2[0], '\0');

    // Print configuration: entries and names are bounded by their arrays.
    std::string printers = "40\x05" "2\x04";
    for (int i = 0; i < 205; ++i)
        printers += "150\x05\x06P" + std::to_string(i) + "\x07" "1\x07" "1\x07\x04";
    printers += "331\x05";
    for (int i = 0; i < 12; ++i)
        printers += "N" + std::string(40, char('a' + i)) + "\x06";
    printers += "\x04" "530\x05" "type 0 only\x04";
    auto print = readText<PrintCfg>(vyxDmObjTypePrintCfg, printers);
    EXPECT_EQ(print->lNextPrinter, kPrinterEntryCount);
    EXPECT_STREQ(print->printers[199].achName, "P199");
    EXPECT_EQ(print->printers[199].dwFlags, 3u);
    std::string tenth(32, 'j');
    tenth[0] = 'N';
    EXPECT_EQ(std::string(print->print.type2.aachNames[9]), tenth);
    EXPECT_EQ(print->print.type0.achPath1[0], '\0') << "tag 530 is not of type 2";

    // Rendition configuration: at most ten joined entries.
    std::string files = "40\x05" "1\x04" "230\x05";
    for (int i = 0; i < 12; ++i)
        files += "\x06" "F" + std::to_string(i) + "\x07" "t\x07" "1\x07" "2\x07" "3\x07";
    auto rend = readText<RenditionCfg>(vyxDmObjTypeRenditionCfg, files + "\x04");
    EXPECT_STREQ(rend->rendition.type1.entries[9].achText1, "F9");
    EXPECT_EQ(rend->rendition.type1.lValue1, 0) << "the eleventh entry is not read past the array";
}

TEST(KeyedRendPrint, AlarmsKeepEveryScheduleWord)
{
    // Every word from 500 to 588 survives a store and a read, whatever the
    // type: the recurring times with their units, and the bytes a type does
    // not use (left by an earlier type).
    struct Case {
        const char* what;
        LONG type;
        LONG frequency;   // 540 and 584
        LONG condition;   // 580 for type 1, 588 for type 2
    } cases[] = {
        {"one time", 1, 0, 6},   {"hourly", 2, 1, 6},  {"daily", 2, 2, 1},  {"weekly", 2, 3, 6},
        {"monthly", 2, 4, 6},    {"yearly", 2, 5, 6},  {"interval", 3, 0, 0},
    };
    for (const Case& c : cases) {
        Words words;
        for (std::size_t at = 500; at < 592; at += 4)
            words.emplace_back(at, static_cast<LONG>(at) - 537);   // distinct, some negative
        words.emplace_back(c.type == 1 ? 580 : 588, c.condition);
        if (c.type == 2) {
            words.emplace_back(540, c.frequency);
            words.emplace_back(584, c.frequency);
        }
        auto cfg = alarm(c.type, words);
        expectRoundTrip(*cfg, 2, c.what);
    }

    // A text written before tag 90 reads as it always did: a daily 14:05 in
    // the old form leaves the minute's unit where the old form put it.
    auto old = readText<AlarmCfg>(vyxDmObjTypeAlarmCfg, "40\x05" "2\x04" "60\x05" "2\x04" "61\x05" "1\x04"
                                                        "62\x05" "14\x04" "63\x05" "5\x04");
    EXPECT_EQ(old->alTime[6], 14);
    EXPECT_EQ(old->alTime[8], 5);
    EXPECT_EQ(old->alTime[7], 2) << "528, as the old form reads it";
    EXPECT_EQ(old->alTime[9], 0) << "536 untouched";
    EXPECT_EQ(old->lValue2, 2);

    // An incomplete tag 90 changes nothing; a complete one wins over the
    // tags before it.
    auto cut = readText<AlarmCfg>(vyxDmObjTypeAlarmCfg, "62\x05" "14\x04" "90\x05" "1\x07" "2\x04");
    EXPECT_EQ(cut->alTime[0], 0);
    EXPECT_EQ(cut->alTime[6], 14);
    std::string all = "62\x05" "14\x04" "90\x05";
    for (int i = 0; i < 23; ++i)
        all += std::to_string(100 + i) + (i < 22 ? "\x07" : "\x04");
    auto full = readText<AlarmCfg>(vyxDmObjTypeAlarmCfg, all);
    EXPECT_EQ(full->alTime[6], 106);
    EXPECT_EQ(full->lValue3, 122);
}

TEST(KeyedRendPrint, AlarmFieldsSetTheirUnits)
{
    // Reading leaves unit words alone that no tag of the text sets.
    StoredForm form;
    form.data->hdr.objType = vyxDmObjTypeAlarmCfg;
    form.setText("40\x05" "1\x04" "52\x05" "1\x07" "2\x07" "3\x04" "67\x05" "4\x04" "51\x05" "9\x04");
    auto cfg = newRecord<AlarmCfg>(vyxDmObjTypeAlarmCfg);
    cfg->alTime[1] = 99;   // 504
    cfg->alTime[3] = 98;   // 512
    ASSERT_EQ(vyxdataobj_DmObjFromDataObj(asDmObj(cfg.get()), form.data, 2), S_OK);
    EXPECT_EQ(cfg->alTime[1], 99) << "an incomplete tag 51 changes nothing";
    EXPECT_EQ(cfg->alTime[3], 4) << "set by tag 67";
    EXPECT_EQ(cfg->alTime[4], 2001) << "tag 67 sets the year after tag 52 stored 2 there";
    EXPECT_EQ(cfg->alTime[6], 1);
    EXPECT_EQ(cfg->alTime[8], 3);

    // Any one character separates the numbers of a group.
    auto any = readText<AlarmCfg>(vyxDmObjTypeAlarmCfg, "53\x05-4x17\x04");
    EXPECT_EQ(any->alTime[10], -4);
    EXPECT_EQ(any->alTime[12], 17);
    EXPECT_EQ(any->alTime[11], 3);
}

} // namespace
