// Stored forms of the workflow map and of the publish configuration.

#include "core/objects/tests/codectest.h"
#include "core/objects/records/wfpublishrecords.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace codectest;

WorkflowState state(const char* name, LONG colour, LONG x, LONG y, LONG z)
{
    WorkflowState s{};
    setText(s.achName, name);
    s.lColor = colour;
    s.lX = x;
    s.lY = y;
    s.lZ = z;
    return s;
}

void fillPoints(WorkflowPoint* points, LONG base)
{
    for (std::size_t p = 0; p < kWorkflowPointCount; ++p)
        points[p] = {base + static_cast<LONG>(p), -(base + static_cast<LONG>(p)), base * 10 + static_cast<LONG>(p)};
}

// A transition with three roles, every field it carries set.
WorkflowRoute transition()
{
    WorkflowRoute r{};
    r.dwFlags = 0u | 9u << 3 | 1u << 7;
    fillText(r.achPrompt, "Approve? ");
    fillText(r.achSourceState, "Draft ");
    fillText(r.achDestState, "Approved ");
    r.lColor = 0xFF00;
    r.lStyle = 2;
    r.lWidth = -3;
    fillPoints(r.points, 100);
    for (int i = 0; i < 3; ++i) {
        fillText(r.roles[i].achName, ("Role " + std::to_string(i) + " ").c_str());
        r.roles[i].lObjType = 8 + i;
        r.roles[i].lVoteAnswer = i;
        r.roles[i].lVoteTime = 1700000000 + i;
    }
    return r;
}

// A vote with all 25 roles and every vote field set.
WorkflowRoute vote()
{
    WorkflowRoute r{};
    r.dwFlags = 1u | 15u << 3;
    fillText(r.achPrompt, "Review ");
    fillText(r.achSourceState, "Accepted ");
    fillText(r.achDestState, "Accept? ");
    fillText(r.achBackwardState, "Rejected ");
    fillText(r.achBackwardPrompt, "Reject? ");
    fillText(r.achElapsedTimeState, "Expired ");
    fillText(r.achCvlList, "Answers ");
    r.lElapsedTime = 86400;
    r.dwVote = 5u | 6u << 3 | 31u << 6;
    r.lColor = -1;
    r.lStyle = 1;
    r.lWidth = 4;
    fillPoints(r.points, 200);
    r.lBackwardColor = 7;
    r.lBackwardStyle = 8;
    r.lBackwardWidth = 9;
    fillPoints(r.backwardPoints, -300);
    for (std::size_t i = 0; i < kWorkflowRoleCount; ++i) {
        setText(r.roles[i].achName, ("Voter" + std::to_string(i)).c_str());
        r.roles[i].lObjType = 31;
        r.roles[i].lVoteAnswer = static_cast<LONG>(i % 3);
        r.roles[i].lVoteTime = static_cast<LONG>(i) * 60;
    }
    return r;
}

void fillMap(WFMapCfg& map)
{
    fillHeader(map.hdr, "Contract review");
    fillCommon(map.cfg);
    map.lHighlightTextColor = 0x00FF0000;
    map.lHighlightRouteColor = -16;
    map.lHighlightRouteStyle = 3;
    map.lHighlightRouteWidth = 5;
    map.dwOptions = 0x7F;
    map.lCompressTime = 3600;
    for (std::size_t i = 0; i < kWFMapAuthorCount; ++i) {
        fillText(map.authors[i].achName, ("Author " + std::to_string(i) + " ").c_str());
        map.authors[i].lObjType = static_cast<LONG>(i % 2 ? 30 : 31);
    }
    for (const auto& s : {state("Draft", 0xFF, 10, 20, 0), state("Accepted", -5, -10, 2000000000, 1),
                          state("Approved", 0, 0, 0, -1)})
        ASSERT_EQ(vyxutil_utlVyxListAdd(&map.states, &s, sizeof s), S_OK);
    for (const auto& r : {transition(), vote()})
        ASSERT_EQ(vyxutil_utlVyxListAdd(&map.routes, &r, sizeof r), S_OK);
}

TEST(WorkflowMapCodec, ReadsBackWhatItWrote)
{
    for (LONG libType : {1, 2, 3}) {
        SCOPED_TRACE(libType);
        Record record(vyxDmObjTypeWFMapCfg, libType);
        auto& map = record.as<WFMapCfg>();
        fillMap(map);
        const std::vector<std::size_t> lists = {offsetof(WFMapCfg, states), offsetof(WFMapCfg, routes)};
        const auto written = recordBytes(record.obj(), sizeof(WFMapCfg), lists);

        StoredForm form;
        ASSERT_EQ(vyxdataobj_DataObjFromDmObj(form.data, record.obj(), libType), S_OK);
        EXPECT_EQ(recordBytes(record.obj(), sizeof(WFMapCfg), lists), written);
        Record back;
        ASSERT_EQ(vyxdataobj_DmObjFromDataObj(back.obj(), form.data, libType), S_OK);
        EXPECT_EQ(recordBytes(back.obj(), sizeof(WFMapCfg), lists), written);
        EXPECT_EQ(listBytes(back.as<WFMapCfg>().states, sizeof(WorkflowState)),
                  listBytes(map.states, sizeof(WorkflowState)));
        EXPECT_EQ(listBytes(back.as<WFMapCfg>().routes, sizeof(WorkflowRoute)),
                  listBytes(map.routes, sizeof(WorkflowRoute)));
        EXPECT_EQ(back.as<WFMapCfg>().routes.dwNumInList, 2u);
    }
}

TEST(WorkflowMapCodec, WritesTheExampleText)
{
    Record record(vyxDmObjTypeWFMapCfg, 1);
    auto& map = record.as<WFMapCfg>();
    setText(map.hdr.achName, "Map");
    map.dwOptions = kWFMapCompressEvents | 1u << 3;
    setText(map.authors[0].achName, "Alice");
    map.authors[0].lObjType = 31;
    setText(map.authors[2].achName, "Carol");   // after an empty author: not written
    const auto s = state("Draft", 255, 10, -20, 0);
    ASSERT_EQ(vyxutil_utlVyxListAdd(&map.states, &s, sizeof s), S_OK);
    WorkflowRoute r{};
    r.dwFlags = 0u | 2u << 3;
    setText(r.achPrompt, "Go?");
    setText(r.achSourceState, "Draft");
    setText(r.achDestState, "Done");
    setText(r.roles[0].achName, "Editor");
    r.roles[0].lObjType = 8;
    ASSERT_EQ(vyxutil_utlVyxListAdd(&map.routes, &r, sizeof r), S_OK);

    StoredForm form;
    ASSERT_EQ(vyxdataobj_DataObjFromDmObj(form.data, record.obj(), 1), S_OK);
    EXPECT_EQ(form.text(),
              keyed({{1, "Map"}, {2, ""}, {9, ""}, {10, "0"}, {11, "0"}, {12, "0"}, {13, "0"}, {14, "0"}, {20, ""},
                     {21, "0"}, {43, "0"}, {44, "0"}, {45, "0"}, {46, "0"}, {80, "7776000"}, {67, "1"}, {61, "0"},
                     {62, "0"}, {63, "1"}, {64, "0"}, {65, "0"}, {66, "0"}, {100, "Alice\x07" "31\x07"},
                     {200, "\x06" "Draft\x07" "255\x07" "10\x07" "-20\x07" "0\x07"},
                     {300, "\x06" "0\x07" "2\x07" "0\x07" "Draft\x07" "Done\x07" "Go?\x07" "0\x07" "0\x07" "0\x07"
                           "0\x07" "0\x07" "0\x07" "0\x07" "0\x07" "0\x07" "0\x07" "0\x07" "0\x07" "0\x07" "0\x07"
                           "0\x07" "Editor\x07" "8\x07" "0\x07" "0\x07"}}));
}

TEST(WorkflowMapCodec, AuthorsAreBoundedAndCounted)
{
    std::string text;
    for (int i = 1; i <= 16; ++i)
        text += keyed({{100, "A" + std::to_string(i) + "\x07" + std::to_string(i) + "\x07"}});
    text += keyed({{100, std::string(500, 'n') + "\x07" "5\x07"}});
    StoredForm form;
    form.setText(vyxDmObjTypeWFMapCfg, keyed({{100, std::string(500, 'n') + "\x07" "5\x07"}, {100, "no type"}}) + text);
    Record back;
    ASSERT_EQ(vyxdataobj_DmObjFromDataObj(back.obj(), form.data, 1), S_OK);
    const auto& map = back.as<WFMapCfg>();
    EXPECT_EQ(std::string(map.authors[0].achName), std::string(64, 'n'));
    EXPECT_EQ(map.authors[0].lObjType, 5);
    EXPECT_STREQ(map.authors[1].achName, "no type");
    EXPECT_EQ(map.authors[1].lObjType, 0);
    EXPECT_STREQ(map.authors[2].achName, "A1");
    EXPECT_STREQ(map.authors[14].achName, "A13") << "the sixteenth author and later ones are ignored";
    EXPECT_EQ(map.authors[14].lObjType, 13);
    EXPECT_EQ(map.lCompressTime, kWFMapDefaultCompressTime) << "a text without tag 80 keeps the default";
}

TEST(WorkflowMapCodec, RefusedEntriesEndTheirList)
{
    struct Case {
        const char* what;
        std::function<void(WFMapCfg&)> spoil;
        HRESULT result;
        DWORD states;
        DWORD routes;
    } cases[] = {
        {"author with a control byte", [](WFMapCfg& m) { setText(m.authors[0].achName, "A\x07" "B"); },
         kDataObjControlCharRefused, 3, 2},
        {"state with a control byte",
         [](WFMapCfg& m) { setText(static_cast<WorkflowState*>(m.states.pArray.get())[1].achName, "x\x06"); },
         kDataObjControlCharRefused, 1, 2},
        {"route of another type",
         [](WFMapCfg& m) { static_cast<WorkflowRoute*>(m.routes.pArray.get())[0].dwFlags = 3; }, S_OK, 3, 0},
        {"route role with a control byte",
         [](WFMapCfg& m) { setText(static_cast<WorkflowRoute*>(m.routes.pArray.get())[1].roles[4].achName, "\x05"); },
         kDataObjControlCharRefused, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Record record(vyxDmObjTypeWFMapCfg, 2);
        fillMap(record.as<WFMapCfg>());
        c.spoil(record.as<WFMapCfg>());
        StoredForm form;
        EXPECT_EQ(vyxdataobj_DataObjFromDmObj(form.data, record.obj(), 2), c.result);
        Record back;
        ASSERT_EQ(vyxdataobj_DmObjFromDataObj(back.obj(), form.data, 2), S_OK);
        EXPECT_EQ(back.as<WFMapCfg>().states.dwNumInList, c.states);
        EXPECT_EQ(back.as<WFMapCfg>().routes.dwNumInList, c.routes);
    }
}

// ---- Publish configuration -------------------------------------------------------

void addEntries(utlVyxList& list, DWORD count, DWORD size)
{
    ASSERT_EQ(vyxutil_utlVyxListCreate(&list, count, size), S_OK);
}

void fillPublish(PublishCfg& cfg, DWORD sourceType)
{
    fillHeader(cfg.hdr, "Web site");
    fillCommon(cfg.cfg);
    fillDescription(cfg.achDescription);
    cfg.dwSource = sourceType | 0xAu << 4 | 1u << 8;
    cfg.dwFlags500 = 0xF | 1u << 4 | 1u << 5;
    cfg.dwFlags504 = 5u | 1u << 3 | 0xCu << 4 | 6u << 8;
    cfg.lValue346 = 346;
    cfg.lValue348 = -348;
    cfg.lValue349 = 349;
    cfg.lValue350 = 0x35000000;
    fillText(cfg.aachList360[0], "360a ");
    fillText(cfg.aachList360[1], "360b ");
    fillText(cfg.aachList360[2], "360c ");
    setText(cfg.aachList361[0], "361");
    setText(cfg.aachList362[0], "362a");
    setText(cfg.aachList362[1], "362b");
    cfg.dwFlags1304 = 3;
    fillText(cfg.achText372, "/publish/out ");
    cfg.lValue373 = 373;
    cfg.dwFlags1576 = 1u | 7u << 1 | 2u << 4 | 1u << 6;
    fillText(cfg.achText384, "/publish/in ");
    fillText(cfg.achText385, "385 ");
    addEntries(cfg.documents, 2, sizeof(PublishDocEntry));
    addEntries(cfg.searches, 1, sizeof(PublishDocEntry));
    addEntries(cfg.folders, 3, sizeof(PublishFolderEntry));
    addEntries(cfg.newDocuments, 4, sizeof(PublishNewDocSetting));
    cfg.dwLocal = 0x7F;
    cfg.lLocal2208 = 2208;
    cfg.lLocal2212 = -2212;
    fillText(cfg.achLocalText2216, "local 2216 ");
    fillText(cfg.achLocalText2281, "local 2281 ");
}

const std::vector<std::size_t> kPublishLists = {offsetof(PublishCfg, documents), offsetof(PublishCfg, searches),
                                                offsetof(PublishCfg, folders), offsetof(PublishCfg, newDocuments)};

TEST(PublishCfgCodec, SourceType4CarriesEveryFieldAndTheEntryCounts)
{
    Record record(vyxDmObjTypePublishCfg, 2);
    auto& cfg = record.as<PublishCfg>();
    fillPublish(cfg, kPublishSourceKeyed);
    const auto written = recordBytes(record.obj(), sizeof(PublishCfg), kPublishLists);

    StoredForm form;
    ASSERT_EQ(vyxdataobj_DataObjFromDmObj(form.data, record.obj(), 2), S_OK);
    EXPECT_EQ(recordBytes(record.obj(), sizeof(PublishCfg), kPublishLists), written);
    Record back;
    ASSERT_EQ(vyxdataobj_DmObjFromDataObj(back.obj(), form.data, 2), S_OK);
    auto expected = written;
    std::memset(expected.data() + offsetof(PublishCfg, lLocal2540), 0, sizeof(LONG));   // not stored
    EXPECT_EQ(recordBytes(back.obj(), sizeof(PublishCfg), kPublishLists), expected);
    const auto& read = back.as<PublishCfg>();
    EXPECT_EQ(read.folders.dwNumInList, 3u);
    EXPECT_TRUE(read.folders.pArray.empty()) << "the entries come from the publish configuration file";
}

TEST(PublishCfgCodec, OtherSourceTypesKeepOnlyTheFixedPlaces)
{
    Record record(vyxDmObjTypePublishCfg, 2);
    fillPublish(record.as<PublishCfg>(), 2);
    StoredForm form;
    ASSERT_EQ(vyxdataobj_DataObjFromDmObj(form.data, record.obj(), 2), S_OK);
    const BYTE* stored = reinterpret_cast<const BYTE*>(form.data);
    EXPECT_EQ(stored[1261], 0) << "no keyed text";
    DWORD packed;
    std::memcpy(&packed, stored + 9272, sizeof packed);
    EXPECT_EQ(packed, 2u | 0xAu << 4 | 0xFu << 8 | 5u << 12 | 7u << 15 | 0xFu << 18);

    Record back;
    ASSERT_EQ(vyxdataobj_DmObjFromDataObj(back.obj(), form.data, 2), S_OK);
    const auto& read = back.as<PublishCfg>();
    EXPECT_EQ(read.dwSource, 2u | 0xAu << 4);
    EXPECT_EQ(read.dwFlags500, 0xFu);
    EXPECT_EQ(read.dwFlags504, 5u);
    EXPECT_EQ(read.dwLocal, 0x7Fu);
    EXPECT_EQ(read.lLocal2208, 2208);
    EXPECT_EQ(read.lLocal2212, -2212);
    EXPECT_STREQ(read.achLocalText2216, record.as<PublishCfg>().achLocalText2216);
    EXPECT_STREQ(read.achLocalText2281, record.as<PublishCfg>().achLocalText2281);
    EXPECT_STREQ(read.achDescription, "");
    EXPECT_EQ(read.lValue346, 0);
    EXPECT_EQ(read.documents.dwNumInList, 0u);
    EXPECT_STREQ(read.hdr.achName, "Web site") << "the header travels as it is";
}

TEST(PublishCfgCodec, ControlBytesAreRefused)
{
    Record record(vyxDmObjTypePublishCfg, 1);
    fillPublish(record.as<PublishCfg>(), kPublishSourceKeyed);
    setText(record.as<PublishCfg>().aachList363[0], "a\x04");
    StoredForm form;
    EXPECT_EQ(vyxdataobj_DataObjFromDmObj(form.data, record.obj(), 1), kDataObjControlCharRefused);
}

} // namespace
