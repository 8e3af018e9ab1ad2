// The stored form through its exported calls: type names, generic keys, the
// conversions with the service configuration as the sample text kind, the
// small parsers, and records and lists.

#include "core/objects/keyed/dataobj.h"
#include "core/objects/variants/objvariant.h"
#include "core/objects/records/records.h"
#include "core/objects/tests/codectest.h"
#include "core/objects/tests/fuzz/storedform_input.h"
#include "core/util/vyxutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Where the stored form's own fields begin, after the text buffer's handle.
constexpr std::size_t kDataObjTextOffsetEnd = offsetof(DataObj, lTextSize);

using namespace std::string_literals;
using codectest::StoredForm;

// Makes a record with library type 0 and an empty short id and second name, so a test sees only
// the values it sets.
ServiceCfg serviceCfg(const char* name, LONG type, DWORD flags)
{
    ServiceCfg cfg{};
    cfg.hdr.objType = vyxDmObjTypeServiceCfg;
    vyxutil_utlSafeStrcpy(cfg.hdr.achName, name);
    cfg.lServiceType = type;
    // The flags are kept in the first four bytes of reserved; the round-trip test reads them back
    // from there.
    std::memcpy(cfg.reserved, &flags, sizeof flags);
    return cfg;
}

DmObj* obj(ServiceCfg& cfg) { return asDmObj(&cfg); }

// Mode comes before letter and number, unlike in the call itself, so that most tests can leave out
// the last two. An expected "failed:" matches only if the call failed and also emptied the key.
std::string key(DmObj* object, LONG kind, LONG mode, char letter = 'D', LONG number = 0)
{
    char out[kDataObjNameSize];
    std::memset(out, 'x', sizeof out);
    const HRESULT hr = vyxdataobj_DataObjBuildKeyFromDmObj(out, object, number, kind, letter, mode);
    return SUCCEEDED(hr) ? std::string(out) : "failed:" + std::string(out);
}

// ---- Type names -------------------------------------------------------------

TEST(DataObjTypeNames, KindToNameAndBack)
{
    struct Case {
        LONG kind;
        const char* name;
    } cases[] = {{1, "VYXLibCfg"}, {2, ""}, {9, "VYXClassCfg"}, {36, "VYXAdminCfg"}, {55, "VYXPropModificationCfg"},
                 {72, "VYXXMLExportCfg"}, {84, ""}};
    for (const auto& c : cases) {
        // Kinds 2 and 84 have an empty name but are valid, so the call must succeed and replace
        // "junk" with "". Kinds 0 and 85 lie outside the range and fail.
        char name[kDataObjNameSize] = "junk";
        ASSERT_EQ(vyxdataobj_DmObjTypeStringFromDmObjType(name, c.kind), S_OK) << c.kind;
        EXPECT_STREQ(name, c.name) << c.kind;
    }
    char name[kDataObjNameSize];
    EXPECT_EQ(vyxdataobj_DmObjTypeStringFromDmObjType(name, 0), E_FAIL);
    EXPECT_EQ(vyxdataobj_DmObjTypeStringFromDmObjType(name, 85), E_FAIL);

    struct Back {
        const char* name;
        // The way back is not one to one: kind 55 has the name VYXPropModificationCfg, which reads
        // back as 12, and the name of 36 reads back as 35. Unknown, empty and null names succeed
        // with kind 0.
        LONG kind;
    } back[] = {{"vyxclasscfg", 9}, {"VYXPropModificationCfg", 12}, {"VYXAdminCfg", 35}, {"VYXNoSuchCfg", 0},
                {"", 0}, {nullptr, 0}};
    for (const auto& b : back) {
        // Starting from -5 shows that the 0 for an unknown name was really written.
        LONG kind = -5;
        EXPECT_EQ(vyxdataobj_DmObjTypeFromDmObjTypeString(b.name, &kind), S_OK);
        // A null name may not be streamed as text, so the message replaces it.
        EXPECT_EQ(kind, b.kind) << (b.name ? b.name : "(null)");
    }
}

// ---- Generic keys ------------------------------------------------------------

TEST(DataObjGenericKey, KeysAndPatterns)
{
    ServiceCfg invoice = serviceCfg("Invoice", 0, 0);
    // The short id appears only in the key with letter H; with letter D the key ends at the name.
    vyxutil_utlSafeStrcpy(invoice.hdr.achShortId, "77");
    struct Case {
        const char* what;
        DmObj* object;
        // The kind argument decides the key, not the kind in the record: the record is a service
        // configuration throughout. For the library configuration the type name stands in place of
        // "Invoice".
        LONG kind;
        LONG mode;
        char letter;
        LONG number;
        std::string expected;
    } cases[] = {
        {"class configuration", obj(invoice), vyxDmObjTypeClassCfg, 0, 'D', 0, "D\x06" "00\x05Invoice"},
        {"pattern of all", nullptr, vyxDmObjTypeClassCfg, 1, 'D', 0, "D\x06" "00%"},
        {"pattern by name", obj(invoice), vyxDmObjTypeClassCfg, 1, 'D', 7, "D\x06" "00\x05Invoice%"},
        {"library configuration", obj(invoice), vyxDmObjTypeLibCfg, 0, 'D', 0, "D\x06" "00\x05VYXLibCfg"},
        {"number", obj(invoice), vyxDmObjTypeClassCfg, 2, 'D', 7, "D\x06" "07\x05Invoice"},
        {"letter H", obj(invoice), vyxDmObjTypeClassCfg, 0, 'H', 12, "H\x06" "12\x05Invoice\x05" "77"},
        {"no object", nullptr, vyxDmObjTypeClassCfg, 0, 'D', 0, "failed:"},
        {"kind 0", obj(invoice), 0, 0, 'D', 0, "failed:"},
        {"kind 85", obj(invoice), 85, 0, 'D', 0, "failed:"},
    };
    // The number counts only in some forms: mode 2 turns 7 into "07", while the pattern by name
    // keeps "00" although 7 is passed.
    for (const auto& c : cases)
        EXPECT_EQ(key(c.object, c.kind, c.mode, c.letter, c.number), c.expected) << c.what;

    // A null output is reported as a failure and not ignored.
    EXPECT_EQ(vyxdataobj_DataObjBuildKeyFromDmObj(nullptr, obj(invoice), 0, 9, 'D', 0), E_FAIL);

    ServiceCfg broken = serviceCfg("In\x06voice", 0, 0);
    char out[kDataObjNameSize] = "junk";
    EXPECT_EQ(vyxdataobj_DataObjBuildKeyFromDmObj(out, obj(broken), 0, 9, 'D', 0), kDataObjControlCharRefused);
    EXPECT_STREQ(out, "");
}

TEST(DataObjGenericKey, LongNamesAreCutTo256)
{
    ServiceCfg cfg = serviceCfg(std::string(64, 'n').c_str(), 0, 0);
    vyxutil_utlSafeStrcpy(cfg.hdr.achShortId, "1234567890");
    // The parts add up to 2 + 10 + 1 + 64 + 1 + 10 = 88 characters, and all of them must be in the
    // key.
    const std::string k = key(obj(cfg), 9, 0, 'H', 0x7FFFFFFF);
    EXPECT_EQ(k, "H\x06" "2147483647\x05" + std::string(64, 'n') + "\x05" "1234567890");
}

// ---- Conversions ---------------------------------------------------------------

// The sample of a text kind: a service configuration named Svc1 with the
// number 5 and bit 0 set, everything else empty, is twelve fields.
TEST(DataObjConversion, ServiceConfigurationIsStoredByteForByte)
{
    ServiceCfg cfg = serviceCfg("Svc1", 5, 1);
    StoredForm form;
    ASSERT_EQ(vyxdataobj_DataObjFromDmObj(form.data, obj(cfg), vyxLibTypeBrixomDS), S_OK);

    // Each field is a tag, \x05, the value and \x04. An empty text is stored as one blank, as in
    // tag 2, and an empty number as 0. The type 5 ends up under tag 40 and the flags under 41.
    EXPECT_EQ(form.text(), "1\x05Svc1\x04" "2\x05 \x04" "9\x05 \x04" "10\x05" "0\x04" "11\x05" "0\x04"
                           "12\x05" "0\x04" "13\x05" "0\x04" "14\x05" "0\x04" "20\x05 \x04" "21\x05" "0\x04"
                           "40\x05" "5\x04" "41\x05" "1\x04"s);
    EXPECT_STREQ(form.data->achTypeName, "VYXServiceCfg");
    EXPECT_EQ(std::string(form.data->achKey), "D\x06" "00\x05Svc1");
    // This is the size of the buffer, not the length of the text in it.
    EXPECT_EQ(form.data->lTextSize, kDataObjTextBufferSize);
    EXPECT_EQ(form.data->hdr.objType, vyxDmObjTypeServiceCfg);
    EXPECT_EQ(cfg.hdr.libType, vyxLibTypeBrixomDS);   // the conversion stores the library type

    const std::string first = form.text();
    // If the second conversion appended to the old text, the result would be twice as long.
    ASSERT_EQ(vyxdataobj_DataObjFromDmObj(form.data, obj(cfg), vyxLibTypeBrixomDS), S_OK);
    EXPECT_EQ(form.text(), first) << "a data object used again starts from an empty text";
}

TEST(DataObjConversion, DistinctiveValuesRoundTrip)
{
    // The values are chosen to show losses: characters not allowed in file names, a negative
    // number and a full set of flag bits.
    ServiceCfg cfg = serviceCfg("Print: A/B", -1, 0xFFFFFFFFu);
    vyxutil_utlSafeStrcpy(cfg.hdr.achShortId, "  padded ");
    // Bytes above 0x7F must come back unchanged, here the two UTF-8 bytes of one letter.
    vyxutil_utlSafeStrcpy(cfg.hdr.achName2, "Zweiter Name \xC3\xA9");
    cfg.hdr.dwFlags = kDmObjFlagStored | kDmObjFlagHasFile | kDmObjFlagFileKind | kDmObjFlagBit4 | (1u << 1);
    cfg.hdr.lStoreTime = -1;
    vyxutil_utlSafeStrcpy(cfg.cfg.achReplicatedFrom, "Library 2");
    cfg.cfg.lReplicatedTime = 1700000000;

    StoredForm form;
    ASSERT_EQ(vyxdataobj_DataObjFromDmObj(form.data, obj(cfg), vyxLibTypeHoldfastMgr), S_OK);
    EXPECT_STREQ(cfg.hdr.achName, "Print_ A_B");   // made a valid file name in the caller's record

    // The target is only zeroed and names no kind, so the reader has to learn the kind from the
    // stored form.
    ServiceCfg back{};
    ASSERT_EQ(vyxdataobj_DmObjFromDataObj(obj(back), form.data, vyxLibTypeHoldfastMgr), S_OK);
    EXPECT_STREQ(back.hdr.achName, "Print_ A_B");
    EXPECT_STREQ(back.hdr.achShortId, "padded");   // values are trimmed
    EXPECT_STREQ(back.hdr.achName2, "Zweiter Name \xC3\xA9");
    // Bit 1 is not carried and the parser starts from an initialised record.
    EXPECT_EQ(back.hdr.dwFlags, kDmObjFlagStored | kDmObjFlagHasFile | kDmObjFlagFileKind | kDmObjFlagBit4);
    EXPECT_EQ(back.hdr.lStoreTime, -1);
    EXPECT_EQ(back.hdr.libType, vyxLibTypeHoldfastMgr);
    EXPECT_STREQ(back.cfg.achReplicatedFrom, "Library 2");
    EXPECT_EQ(back.cfg.lReplicatedTime, 1700000000);
    EXPECT_EQ(back.lServiceType, -1);
    DWORD flags;
    std::memcpy(&flags, back.reserved, sizeof flags);
    // All 32 bits were set before storing, and only bit 0 comes back.
    EXPECT_EQ(flags, 1u);
}

// A record as a client makes it, stored at once, must read back, and the
// record read must store as the same form.
TEST(DataObjConversion, InitialisedRecordsOfEveryKindReadBack)
{
    for (LONG kind = vyxDmObjTypeFirst; kind <= vyxDmObjTypeLast; ++kind) {
        if (kind == vyxDmObjTypeReplCfg)   // reserved: no record of it is ever made
            continue;
        // Each kind runs under all three library types because the form is written and read for a
        // given type, which is passed to both conversions.
        for (LONG libType : {vyxLibTypeVelcorDoc, vyxLibTypeBrixomDS, vyxLibTypeHoldfastMgr}) {
            // The trace names kind and library type in every failure below, which the checks
            // themselves do not.
            SCOPED_TRACE("kind " + std::to_string(kind) + ", library type " + std::to_string(libType));
            DmObj* record = nullptr;
            ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&record, libType, kind, nullptr), S_OK);
            StoredForm form;
            // A client configuration is not stored without its main tool,
            // which a new one does not have yet.
            if (kind == vyxDmObjTypeClientCfg) {
                EXPECT_EQ(vyxdataobj_DataObjFromDmObj(form.data, record, libType), E_FAIL);
                vyxdmobj_ObjectAllocFree(&record);
                // The record is released before moving on, since the calls at the end of the loop
                // body are skipped.
                continue;
            }
            // EXPECT lets the loop go on to the remaining kinds and still reach the two release
            // calls.
            EXPECT_EQ(vyxdataobj_DataObjFromDmObj(form.data, record, libType), S_OK);
            codectest::RecordBytes back(kind);
            EXPECT_EQ(vyxdataobj_DmObjFromDataObj(back.obj(), form.data, libType), S_OK);
            StoredForm again;
            EXPECT_EQ(vyxdataobj_DataObjFromDmObj(again.data, back.obj(), libType), S_OK);
            EXPECT_EQ(again.text(), form.text());
            // The comparison starts behind the text buffer's handle, because each form has a
            // buffer of its own and the handles differ. The texts were compared just before.
            EXPECT_EQ(std::memcmp(again.at(kDataObjTextOffsetEnd), form.at(kDataObjTextOffsetEnd),
                                  kDataObjSize - kDataObjTextOffsetEnd), 0);
            // Releases only what reading put into the record; the bytes themselves belong to back.
            // The other record was allocated by the library and is released together with its
            // memory.
            vyxdmobj_ObjectFree(back.obj());
            vyxdmobj_ObjectAllocFree(&record);
        }
    }
}

TEST(DataObjConversion, ControlBytesInValuesAreRefused)
{
    for (char control : {'\x04', '\x05', '\x06', '\x07'}) {
        ServiceCfg cfg = serviceCfg("Svc", 5, 0);
        cfg.hdr.achName2[0] = 'a';
        cfg.hdr.achName2[1] = control;
        // The conversion stores the library type in the record. Setting the same type before the
        // copy is made keeps that from showing up as a difference.
        cfg.hdr.libType = 2;
        const ServiceCfg before = cfg;
        StoredForm form;
        EXPECT_EQ(vyxdataobj_DataObjFromDmObj(form.data, obj(cfg), 2), kDataObjControlCharRefused) << int(control);
        EXPECT_EQ(std::memcmp(&cfg, &before, sizeof cfg), 0) << "the record is left as it was";
        // Tag 9 holds the second name. No other tag in this kind's form ends in 9, so finding
        // "9\x05" would mean this field.
        EXPECT_EQ(form.text().find("9\x05"), std::string::npos) << "the field is left out";
        EXPECT_NE(form.text().find("40\x05"), std::string::npos) << "the other fields are written";
    }
    // In the name the byte also reaches the key.
    ServiceCfg cfg = serviceCfg("Sv\x05" "c", 5, 0);
    StoredForm form;
    EXPECT_EQ(vyxdataobj_DataObjFromDmObj(form.data, obj(cfg), 2), kDataObjControlCharRefused);
}

TEST(DataObjConversion, DamagedTextIsReadAsFarAsItGoes)
{
    const std::string longName(20000, 'L');
    struct Case {
        const char* what;
        std::string text;
        // The expected name and type show how far the reader got: a field that was not reached
        // stays empty or 0.
        std::string name;
        LONG type;
    } cases[] = {
        {"no final field end", "1\x05Svc1\x04" "40\x05" "7", "Svc1", 7},
        {"cut after the tag", "1\x05Svc1\x04" "40\x05", "Svc1", 0},
        {"tag 0 ends the text", "1\x05Svc1\x04" "0\x05x\x04" "40\x05" "7\x04", "Svc1", 0},
        {"negative tag ends the text", "1\x05Svc1\x04" "-40\x05" "7\x04" "41\x05" "1\x04", "Svc1", 0},
        {"no separator at all", "1 Svc1 40 7", "", 0},
        {"over-long value is cut", "1\x05" + longName.substr(0, 9000) + "\x04" "40\x05" "3\x04", longName.substr(0, 64), 3},
        {"fields in any order, unknown tags skipped", "40\x05" "9\x04" "999\x05?\x04" "1\x05Z\x04", "Z", 9},
        {"white space only", "1\x05   \x04" "40\x05 12 \x04", "", 12},
    };
    for (const auto& c : cases) {
        ServiceCfg cfg = serviceCfg("Svc1", 0, 0);
        StoredForm form;
        // A proper conversion comes first so that kind, type name and key are in place; only the
        // text is then replaced by the damaged one.
        ASSERT_EQ(vyxdataobj_DataObjFromDmObj(form.data, obj(cfg), 2), S_OK);
        ASSERT_NE(form.data->pchText.get(), nullptr);
        form.setText(c.text);
        ServiceCfg back{};
        ASSERT_EQ(vyxdataobj_DmObjFromDataObj(obj(back), form.data, 2), S_OK) << c.what;
        EXPECT_EQ(std::string(back.hdr.achName), c.name) << c.what;
        EXPECT_EQ(back.lServiceType, c.type) << c.what;
        // The reader must not put terminators into the text while it splits the fields, or the
        // same form could not be read again.
        EXPECT_EQ(form.text(), c.text) << c.what << ": reading leaves the text as it was";
    }
}

TEST(DataObjConversion, ReaderStaysInsideTheBuffer)
{
    ServiceCfg cfg = serviceCfg("Svc1", 0, 0);
    StoredForm form;
    ASSERT_EQ(vyxdataobj_DataObjFromDmObj(form.data, obj(cfg), 2), S_OK);
    char* buffer = form.data->pchText.get();
    // The size actually allocated, which is what the reader has to go by, and not the number in
    // the record.
    const std::size_t held = vyxutil_utlMemSize(buffer);
    // A buffer without terminator, and a size at 944 that claims far more.
    const std::string head = "40\x05" "8\x04" "1\x05";
    std::memcpy(buffer, head.data(), head.size());
    // Fills the buffer to its last byte, so no terminator is left in it to stop the reading.
    std::memset(buffer + head.size(), 'N', held - head.size());
    form.data->lTextSize = 1 << 30;
    ServiceCfg back{};
    ASSERT_EQ(vyxdataobj_DmObjFromDataObj(obj(back), form.data, 2), S_OK);
    // The complete field in front is still read, and the name without an end gives the 64
    // characters that fit.
    EXPECT_EQ(back.lServiceType, 8);
    EXPECT_EQ(std::string(back.hdr.achName), std::string(64, 'N'));
}

TEST(DataObjConversion, KindsWithoutCodecCarryTheHeaderOnly)
{
    DmObjPlainCfg group{};
    group.hdr.objType = vyxDmObjTypeGroupCfg;
    vyxutil_utlSafeStrcpy(group.hdr.achName, "Editors");
    StoredForm form;
    ASSERT_EQ(vyxdataobj_DataObjFromDmObj(form.data, asDmObj(&group), 1), S_OK);
    EXPECT_STREQ(form.data->achTypeName, "VYXGroupCfg");
    // Without a codec there is no text, yet the type name and the key are still made from the
    // header.
    EXPECT_EQ(form.text(), "");
    EXPECT_EQ(std::string(form.data->achKey), "D\x06" "00\x05" "Editors");

    DmObjPlainCfg back{};
    ASSERT_EQ(vyxdataobj_DmObjFromDataObj(asDmObj(&back), form.data, 1), S_OK);
    // The text is empty, so the whole header, byte for byte, must have travelled in the data
    // object itself.
    EXPECT_EQ(std::memcmp(&back.hdr, &group.hdr, sizeof back.hdr), 0);

    DmObjPlainCfg unknown{};
    // One past the last kind: both directions must refuse it.
    unknown.hdr.objType = 85;
    StoredForm other;
    EXPECT_EQ(vyxdataobj_DataObjFromDmObj(other.data, asDmObj(&unknown), 1), E_FAIL);
    EXPECT_EQ(vyxdataobj_DmObjFromDataObj(asDmObj(&unknown), other.data, 1), E_FAIL);
}

// ---- Records and lists ------------------------------------------------------------

TEST(DataObjRecords, FreeReleasesTheTextBufferAndClears)
{
    // Counts are compared with a starting value and not with 0, since other live buffers in the
    // process do not matter here.
    const auto liveBefore = plat::slots::liveCount();
    ServiceCfg cfg = serviceCfg("Svc1", 5, 1);
    DataObj* data = nullptr;
    ASSERT_EQ(vyxdataobj_DataObjAlloc(&data), S_OK);
    ASSERT_EQ(vyxdataobj_DataObjFromDmObj(data, obj(cfg), 2), S_OK);
    EXPECT_GT(plat::slots::liveCount(), liveBefore);
    // Frees the text buffer and zeroes the record but keeps its memory, so the record can still be
    // compared below. DataObjAllocFree then releases the memory and sets the pointer to null.
    vyxdataobj_DataObjFree(data);
    EXPECT_EQ(plat::slots::liveCount(), liveBefore);
    const DataObj zero{};
    EXPECT_EQ(std::memcmp(data, &zero, sizeof zero), 0);
    vyxdataobj_DataObjAllocFree(&data);
    EXPECT_EQ(data, nullptr);
    // Null is accepted by these three calls, so callers need no check of their own.
    EXPECT_EQ(vyxdataobj_DataObjAlloc(nullptr), S_OK);
    vyxdataobj_DataObjFree(nullptr);
    vyxdataobj_DataObjAllocFree(nullptr);
}

TEST(DataObjRecords, ListsConvertElementByElement)
{
    const auto liveBefore = plat::slots::liveCount();
    utlVyxList objects{};
    ASSERT_EQ(vyxdmobj_ObjectListCreate(&objects, 2), S_OK);
    for (DWORD i = 0; i < 2; ++i) {
        ServiceCfg cfg = serviceCfg(i == 0 ? "First" : "Second", LONG(i) + 1, 0);
        // Every slot is kDmObjLargestSize wide so that it can hold a record of any kind. The same
        // size must be used in each access, or the second element would be looked for in the wrong
        // place.
        std::memcpy(vyxutil_utlVyxListItem(&objects, i, kDmObjLargestSize), &cfg, sizeof cfg);
    }
    utlVyxList stored{};
    ASSERT_EQ(vyxdataobj_DataObjListFromDmObjList(&stored, &objects, 2), S_OK);
    ASSERT_EQ(stored.dwNumInList, 2u);

    // An output list longer than the input is filled as far as the input goes.
    utlVyxList back{};
    ASSERT_EQ(vyxdmobj_ObjectListCreate(&back, 3), S_OK);
    ASSERT_EQ(vyxdataobj_DmObjListFromDataObjList(&back, &stored, 2), S_OK);
    auto* second = static_cast<ServiceCfg*>(vyxutil_utlVyxListItem(&back, 1, kDmObjLargestSize));
    EXPECT_STREQ(second->hdr.achName, "Second");
    EXPECT_EQ(second->lServiceType, 2);
    // The third slot has no input and must be left alone, which its kind 0 shows.
    EXPECT_EQ(static_cast<DmObj*>(vyxutil_utlVyxListItem(&back, 2, kDmObjLargestSize))->hdr.objType, 0);

    utlVyxList empty{};
    // An output list with no room converts nothing and still succeeds: the shorter list sets the
    // number of elements.
    EXPECT_EQ(vyxdataobj_DmObjListFromDataObjList(&empty, &stored, 2), S_OK);

    EXPECT_EQ(vyxdataobj_DataObjListFree(&stored), S_OK);
    EXPECT_EQ(stored.dwNumInList, 0u);
    EXPECT_TRUE(stored.pArray.empty());
    vyxdmobj_ObjectListFree(&objects);
    vyxdmobj_ObjectListFree(&back);
    // The starting count was taken before the first list was made, so text buffers still held by a
    // list would show here.
    EXPECT_EQ(plat::slots::liveCount(), liveBefore);
}

// ---- Small parsers ----------------------------------------------------------------------

LONG cfgLinkCount(const BYTE* link)
{
    LONG count;
    // The same place that KeyRecord::cfgNode writes: the node count at 764, in front of the first
    // node at 768.
    std::memcpy(&count, link + 764, sizeof count);
    return count;
}

TEST(DataObjParsers, ConfigurationLinkPath)
{
    // The record starts full of 0xAB, so a library type of 0 afterwards shows that the parser
    // clears it.
    std::vector<BYTE> link(2888, 0xAB);
    auto* record = reinterpret_cast<DmObj*>(link.data());
    ASSERT_EQ(vyxdataobj_CfgLinkFromPath(record, "21\x04" "Admins"), S_OK);
    EXPECT_EQ(record->hdr.objType, vyxDmObjTypeCfgLink);
    EXPECT_EQ(record->hdr.libType, 0);
    ASSERT_EQ(cfgLinkCount(link.data()), 1);
    const auto* node = reinterpret_cast<const DmObjHeader*>(link.data() + 768);
    EXPECT_EQ(node->objType, 21);
    EXPECT_STREQ(node->achName, "Admins");

    // A path without a kind and \x04 is no error: it gives a link with no nodes, and the 1 from
    // the call before is replaced.
    ASSERT_EQ(vyxdataobj_CfgLinkFromPath(record, "Admins"), S_OK);
    EXPECT_EQ(cfgLinkCount(link.data()), 0);
    ASSERT_EQ(vyxdataobj_CfgLinkFromPath(record, ("9\x04" + std::string(300, 'x')).c_str()), S_OK);
    // The node pointer still holds because the vector is never resized. A name of 300 characters
    // is cut to 64.
    EXPECT_EQ(std::string(node->achName), std::string(64, 'x'));
}

TEST(DataObjParsers, DocumentIdFieldsUpToTheFirstOtherField)
{
    DocId id{};
    // Tag 30 gives the library type, 31 the second display text, and 41 and 42 item and version.
    // Tag 1 is not part of a document id and ends the reading, so tag 32 behind it has no effect.
    const std::string text = "30\x05" "2\x04" "31\x05Shown\x04" "41\x05" "1234\x04" "42\x05" "5\x04"
                             "1\x05NotAnId\x04" "32\x05" "After\x04";
    EXPECT_EQ(vyxdataobj_readDmDocIdFromString(&id, text.c_str()), S_OK);
    EXPECT_EQ(id.lLibType, 2);
    EXPECT_STREQ(id.achDisplay2, "Shown");
    EXPECT_STREQ(id.id.brixom.achItemId, "1234");
    EXPECT_STREQ(id.id.brixom.achVersionId, "5");
    EXPECT_STREQ(id.achDisplay3, "");   // after the field that ended the reading

    DocId velcor{};
    // Both values are too long for their fields: 400 characters become 64, and the eleven digits
    // of the version become nine.
    const std::string longId = "45\x05" + std::string(400, 'd') + "\x04" "46\x05" "12345678901\x04";
    EXPECT_EQ(vyxdataobj_readDmDocIdFromString(&velcor, longId.c_str()), S_OK);
    EXPECT_EQ(std::string(velcor.id.velcor.achDocId), std::string(64, 'd'));
    EXPECT_STREQ(velcor.id.velcor.achVersion, "123456789");
    // A null target is accepted and reports success.
    EXPECT_EQ(vyxdataobj_readDmDocIdFromString(nullptr, "30\x05" "1\x04"), S_OK);
}

// The product's own stored form of every kind, and the fuzzer's seeds and
// finds, read as a repository hands them over (tests/fuzz/storedform_input.h
// stops the program on a wrong answer).
TEST(StoredForms, EverySeedIsReadWithinItsRecord)
{
    const std::vector<std::string> forms = storedformfuzz::productForms();
    // A lower limit keeps the test from passing when hardly any forms were made; the seeds have
    // the same check at the end.
    EXPECT_GE(forms.size(), 100u);
    for (const std::string& form : forms)
        storedformfuzz::readForm(reinterpret_cast<const std::uint8_t*>(form.data()), form.size());
    int seeds = 0;
    // The iterator throws if the directory is missing, so wrong test data makes the test fail
    // instead of being skipped.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(QAN_OBJECTS_TEST_DATA) / "storedform-seeds")) {
        SCOPED_TRACE(entry.path().filename().string());
        // Binary mode keeps the control bytes and line ends of a seed as they are in the file.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // The length is passed along because a seed may contain zero bytes or have no terminator
        // of its own.
        storedformfuzz::readForm(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 100);
}

} // namespace
