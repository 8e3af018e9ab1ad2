// Stored forms of the library and cache configurations.

#include "core/objects/tests/codectest.h"

#include <gtest/gtest.h>

namespace {

using namespace codectest;
using namespace std::string_literals;

std::unique_ptr<LibCfg> filledLibCfg(bool alt)
{
    auto cfg = newRecord<LibCfg>(vyxDmObjTypeLibCfg, 3, "Library Configuration");
    fill(cfg->properties.achClass, "Class");
    fill(cfg->properties.achState, "State");
    fill(cfg->properties.achCompoundRelation, "Compound");
    fill(cfg->properties.achRecordIndicator, "Record");
    cfg->dwLibOptions = bitsPattern(0xF, alt);
    cfg->dwItemOptions = 0x1;
    cfg->dwAdminLoginOptions = bitsPattern(0x1, alt);
    fill(cfg->achAdminUserId, "admin");
    fill(cfg->achAdminPassword, "0A1B2C");
    cfg->dwLoginFlags = bitsPattern(0x7F, alt);
    cfg->lFailedLoginLimit = 5;
    cfg->lLockMinutes = -30;
    cfg->lInactivityMinutes = 0x7FFFFFFF;
    cfg->lLoginValue4 = -1;
    cfg->dwRecordsFlags = bitsPattern(0x1, !alt);
    fill(cfg->achRecordsServletUrl, "http://records/");
    fill(cfg->achRecordsText2, "two");
    fill(cfg->achRecordsText3, "three");
    return cfg;
}

TEST(LibCfgStoredForm, RoundTripsEveryCarriedField)
{
    for (bool alt : {false, true}) {
        auto cfg = filledLibCfg(alt);
        expectRoundTrip(*cfg, vyxLibTypeHoldfastMgr, alt ? "Holdfast library, other bits" : "Holdfast library");
    }
    auto cfg = filledLibCfg(false);

    // Elsewhere the item option is not stored: it reads back clear.
    StoredForm form;
    auto back = storeAndRead(form, *cfg, vyxLibTypeVelcorDoc);
    EXPECT_EQ(countTag(form.text(), 44), 0);
    EXPECT_EQ(back->dwItemOptions, 0u);
    back->dwItemOptions = cfg->dwItemOptions;
    EXPECT_EQ(firstDifference(cfg.get(), back.get(), sizeof(LibCfg)), -1);
}

TEST(LibCfgStoredForm, WritesNoBlocksAndInItsOrder)
{
    auto cfg = newRecord<LibCfg>(vyxDmObjTypeLibCfg, 3, "Library Configuration");
    vyxutil_utlSafeStrcpy(cfg->properties.achClass, "DocClass");
    cfg->lFailedLoginLimit = 3;
    StoredForm form;
    storeAndRead(form, *cfg, vyxLibTypeHoldfastMgr);
    EXPECT_EQ(tagsOf(form.text()), (std::vector<LONG>{51, 52, 54, 55, 40, 41, 44, 62, 60, 61, 80, 81, 82, 83, 84,
                                                     85, 86, 87, 88, 100, 101, 102, 103}));
    EXPECT_EQ(form.text().substr(0, 12), "51\x05" "DocClass\x04"s);
    EXPECT_EQ(std::string(form.data->achKey), "D\x06" "00\x05VYXLibCfg");
}

TEST(LibCfgStoredForm, CutsLongValuesAndSkipsUnknownTags)
{
    const std::string text =
        "51\x05"s + std::string(40, 'c') + "\x04" "999\x05x\x04" "1\x05NotAName\x04" "83\x05" "7\x04";
    auto back = readText<LibCfg>(vyxDmObjTypeLibCfg, 3, text);
    EXPECT_EQ(std::string(back->properties.achClass), std::string(32, 'c'));
    EXPECT_EQ(back->lFailedLoginLimit, 7);
    EXPECT_STREQ(back->hdr.achName, "");   // tag 1 is no field of this kind
}

// A cache configuration as initialised, then every carried field set.
std::unique_ptr<CacheCfg> filledCacheCfg(LONG mode, bool alt = false)
{
    auto cfg = zeroed<CacheCfg>();
    vyxdmobj_ObjectInitialize(asDmObj(cfg.get()), 2, vyxDmObjTypeCacheCfg, nullptr);
    fillHeaderBlock(*cfg);
    fillCommonBlock(*cfg);
    vyxutil_utlSafeStrcpy(cfg->achDescription, "first line\r\nsecond line");
    cfg->purge.lGeneration = -5;
    cfg->purge.lLastPurgeTime = 1700000000;
    cfg->purge.schedule.mode = mode;
    cfg->purge.schedule.dwParameter = mode == 3 ? 0xFFFFFFF0u : mode == 4 ? bitsPattern(0x7F, alt) : 0;
    for (int i = 0; i < kCacheScheduleCount; ++i) {
        CacheScheduleEntry& e = cfg->aSchedule[i];
        e.check.lDropAfterRead = i % 2;
        e.lValue28 = 1000 + i;
        e.lValue36 = -i;
        e.lValue32 = 36 * i;
        e.lValue8 = 8 + i;
        e.lValue12 = 12 - i;
        e.check.mode = i % 5;
        e.check.dwParameter = e.check.mode == 3   ? 4000000000u - i
                              : e.check.mode == 4 ? bitsPattern(0x7F, (i % 2) != alt)
                                                  : 0;
    }
    return cfg;
}

TEST(CacheCfgStoredForm, RoundTripsEveryCarriedField)
{
    for (LONG mode : {0, 2, 3, 4}) {
        for (bool alt : {false, true}) {
            auto cfg = filledCacheCfg(mode, alt);
            expectRoundTrip(*cfg, 2, numbered("purge mode ", mode).c_str());
        }
    }
}

TEST(CacheCfgStoredForm, WritesEveryEntryAndTheModeFields)
{
    auto cfg = zeroed<CacheCfg>();
    vyxdmobj_ObjectInitialize(asDmObj(cfg.get()), 2, vyxDmObjTypeCacheCfg, nullptr);
    vyxutil_utlSafeStrcpy(cfg->hdr.achName, "Cache");
    cfg->purge.schedule.mode = 3;
    cfg->purge.schedule.dwParameter = 86400;
    cfg->aSchedule[7].check.mode = 3;
    cfg->aSchedule[7].check.dwParameter = 3600;
    StoredForm form;
    storeAndRead(form, *cfg, 2);
    const auto fields = fieldsOf(form.text());
    EXPECT_EQ(countTag(form.text(), 50), 30);
    EXPECT_EQ(countTag(form.text(), 34), 1);
    EXPECT_EQ(countTag(form.text(), 35), 0);
    // Eight elements, then the interval.
    EXPECT_NE(std::find(fields.begin(), fields.end(), "50={7|0|0|0|0|1|4|3|3600|"), fields.end());
    // An initialised entry: mode 2, nothing after it.
    EXPECT_NE(std::find(fields.begin(), fields.end(), "50={0|0|0|0|0|1|4|2|"), fields.end());

    cfg->purge.schedule.mode = 4;
    StoredForm scheduled;
    storeAndRead(scheduled, *cfg, 2);
    EXPECT_EQ(countTag(scheduled.text(), 34), 0);
    EXPECT_EQ(countTag(scheduled.text(), 35), 1);
    EXPECT_EQ(countTag(scheduled.text(), 36), 1);
}

TEST(CacheCfgStoredForm, ReadsLineBreaksOfEveryFormAsCrLf)
{
    for (const char* breaks : {"\r\n", "\n", "\r", "\n\r"}) {
        auto cfg = filledCacheCfg(0);
        vyxutil_utlSafeStrcpy(cfg->achDescription, ("one"s + breaks + "two").c_str());
        StoredForm form;
        auto back = storeAndRead(form, *cfg, 2);
        EXPECT_STREQ(back->achDescription, "one\r\ntwo") << fieldsOf(form.text())[0];
    }
}

TEST(CacheCfgStoredForm, ScheduleEntriesWithoutAValidSlotChangeNothing)
{
    auto start = zeroed<CacheCfg>();
    vyxdmobj_ObjectInitialize(asDmObj(start.get()), 2, vyxDmObjTypeCacheCfg, nullptr);
    struct Case {
        const char* what;
        std::string value;
        int slot;                       // -1: nothing changes
        LONG value28, mode;
        DWORD parameter;
    } cases[] = {
        {"index 30", "\x06" "30\x07" "1\x07" "2\x07", -1, 0, 0, 0},
        {"index -1", "\x06-1\x07" "1\x07" "2\x07", -1, 0, 0, 0},
        {"index without its end", "\x06" "5", -1, 0, 0, 0},
        {"second entry names the slot", "\x06" "30\x07" "9\x07\x06" "5\x07" "1\x07" "77\x07", 5, 77, 2, 0},
        {"cut after the value at 28", "\x06" "5\x07" "1\x07" "77\x07" "3", 5, 77, 2, 0},
        {"mode 4 schedule",
         "\x06" "6\x07" "0\x07" "1\x07" "2\x07" "3\x07" "4\x07" "5\x07" "4\x07" "2\x07" "9\x07", 6, 1,
         4, 2 | 9 << 2},
        {"mode 1 takes no parameter",
         "\x06" "6\x07" "0\x07" "1\x07" "2\x07" "3\x07" "4\x07" "5\x07" "1\x07" "99\x07", 6,
         1, 1, 0},
    };
    for (const auto& c : cases) {
        auto back = readText<CacheCfg>(vyxDmObjTypeCacheCfg, 2, "1\x05" "Cache\x04" "50\x05"s + c.value + "\x04");
        EXPECT_STREQ(back->hdr.achName, "Cache") << c.what;
        auto expected = zeroed<CacheCfg>();
        std::memcpy(static_cast<void*>(expected.get()), start.get(), sizeof(CacheCfg));
        vyxutil_utlSafeStrcpy(expected->hdr.achName, "Cache");
        if (c.slot >= 0) {
            expected->aSchedule[c.slot].lValue28 = c.value28;
            expected->aSchedule[c.slot].check.mode = c.mode;
            expected->aSchedule[c.slot].check.dwParameter = c.parameter;
            expected->aSchedule[c.slot].check.lDropAfterRead = 1;
            if (c.mode == 4 || c.mode == 1) {
                expected->aSchedule[c.slot].check.lDropAfterRead = 0;
                expected->aSchedule[c.slot].lValue36 = 2;
                expected->aSchedule[c.slot].lValue32 = 3;
                expected->aSchedule[c.slot].lValue8 = 4;
                expected->aSchedule[c.slot].lValue12 = 5;
            }
        }
        EXPECT_EQ(firstDifference(expected.get(), back.get(), sizeof(CacheCfg)), -1) << c.what;
    }
}

TEST(CacheCfgStoredForm, RefusesControlBytesInTexts)
{
    auto cfg = filledCacheCfg(0);
    vyxutil_utlSafeStrcpy(cfg->achDescription, "tab\x07" "bed");
    StoredForm form;
    EXPECT_EQ(vyxdataobj_DataObjFromDmObj(form.data, asDmObj(cfg.get()), 2), kDataObjControlCharRefused);
    EXPECT_EQ(countTag(form.text(), 30), 0);
    EXPECT_EQ(countTag(form.text(), 50), 30);
}

} // namespace
