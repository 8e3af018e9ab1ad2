// server/repository/holdfast/objhf/tests/requests_test.cpp — queued requests
// written to their VYXQueue items and read back.

#include "server/repository/holdfast/objhf/tests/objhftest.h"

#include "server/repository/holdfast/objhf/requests.h"

#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/records/wfpublishrecords.h"
#include "platform/tracelog.h"
#include "tests/support/testing.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

using namespace objhftest;

namespace {

constexpr const char* kItemId = "A1001001A21L01B12345678901";

template <std::size_t N>
void put(char (&field)[N], char letter, std::size_t length = N - 1)
{
    objhf::setText(field, std::string(length, letter));
}

struct Case {
    const char* what;
    LONG kind;
    std::size_t size;
    std::function<void(DmObj*)> fill;
};

template <class R>
R& as(DmObj* obj) { return *reinterpret_cast<R*>(obj); }

void docId(DocId& id) { vyxdmobj_DocIdSetIdAndVersion(&id, vyxLibTypeHoldfastMgr, kItemId, "1"); }

// Every field that the kind's stored form carries, with values of their own.
void fillPublishLike(DmObj* obj)
{
    auto& r = as<PublishRequest>(obj);
    docId(r.docId);
    r.dwFlags = 0x15;
    put(r.achTextA, 'a', 64);
    put(r.achTextB, 'b', 64);
    put(r.achText1, 'c', 64);
    put(r.achLongText, 'd', 500);
    put(r.achText2, 'e', 64);
    put(r.achText3, 'f', 200);
    r.lValue1 = 1700000001;
    r.lValue2 = 1700000500;
}

const Case kCases[] = {
    {"print", 24, sizeof(PrintRequest),
     [](DmObj* obj) {
         auto& r = as<PrintRequest>(obj);
         docId(r.docId);
         r.dwOptions = (7u << 9) | (1u << 13) | 0x1A5u;
         put(r.achName1, 'u', 10);
         put(r.achName2, 'g', 64);
         put(r.achName3, 'c', 64);
         put(r.achName4, 'p', 64);
         put(r.achName5, 's', 64);
         put(r.achName6, 'x', 64);
         put(r.achText, 't', 500);
         put(r.achText2, 'y', 200);
         r.lValue1 = 1700000002;
         r.lValue2 = -5;   // kept negative
         r.lValue3 = 3;
     }},
    {"rendition", 26, sizeof(RendRequest),
     [](DmObj* obj) {
         auto& r = as<RendRequest>(obj);
         docId(r.docId);
         r.lValue3 = 0x2B;
         put(r.achName1, 'a', 64);
         put(r.achName2, 'b', 64);
         put(r.achName3, 'c', 64);
         put(r.achName4, 'd', 64);
         put(r.achText, 'e', 512);
         put(r.achText2, 'f', 200);
         r.lValue1 = 1700000003;
         r.lValue2 = 1700000300;
     }},
    {"lifecycle", 28, sizeof(WipRequest),
     [](DmObj* obj) {
         auto& r = as<WipRequest>(obj);
         docId(r.docId);
         r.dwFlags = 0x00AB0033;   // sub-type 1; bits beyond 0-4 survive through VYXNumber2
         put(r.achTextA, 'a', 64);
         put(r.achTextB, 'b', 64);
         put(r.achTextC, 'c', 32);
         put(r.achText1, 'd', 64);
         put(r.achLongText, 'e', 500);
         put(r.achSubText1, 'f', 64);
         put(r.achText2, 'i', 64);
         put(r.achText3, 'j', 200);
         r.lValue1 = 1700000004;
         r.lValue2 = 1700000400;
     }},
    {"notification", 29, sizeof(NotifyRequest),
     [](DmObj* obj) {
         auto& r = as<NotifyRequest>(obj);
         docId(r.docId);
         r.dwFlags = 0x1C;
         put(r.achTextA, 'a', 64);
         put(r.achTextB, 'b', 64);
         put(r.achText1, 'c', 64);
         put(r.achLongText, 'd', 500);
         r.lNotifyType = 2;
         put(r.area.type2.achText1, 'e', 64);
         put(r.area.type2.achText5, 'f', 64);
         put(r.area.type2.achLongText, 'g', 250);
         put(r.area.type2.achText6, 'h', 64);
         r.area.type2.alValues[2] = -77;
         put(r.achText2, 'i', 64);
         put(r.achText3, 'j', 200);
         r.lValue1 = 1700000005;
         r.lValue2 = 1700000500;
     }},
    {"publish request", 52, sizeof(PublishRequest), fillPublishLike},
    {"text filter", 68, sizeof(TxtFltRequest), fillPublishLike},
    {"alarm", 61, sizeof(AlarmRequest),
     [](DmObj* obj) {
         auto& r = as<AlarmRequest>(obj);
         r.lValue3 = 9;
         put(r.achAlarmName, 'n', 20);
         r.lValue4 = 41;
         r.lValue5 = -42;
         r.lValue6 = 43;
         put(r.achText1, 'a', 64);
         put(r.achText2, 'b', 64);
         put(r.achText3, 'c', 200);
         r.lValue1 = 1700000006;
         r.lValue2 = 1700000600;
     }},
    {"approval", 63, sizeof(ApprovalRequest),
     [](DmObj* obj) {
         auto& r = as<ApprovalRequest>(obj);
         r.dwFlags = 0x7F7;
         r.lKeyNumber = 12;
         put(r.achKeyText, 'k', 200);
         r.lValue3 = 31;
         r.lValue4 = -32;
         put(r.achText4, 'i', 150);
         put(r.achText1, 'j', 64);
         r.alKeyed[0] = 1;
         r.alKeyed[2] = 3;
         put(r.achText2, 'b', 64);
         put(r.achText3, 'c', 200);
         r.lValue1 = 1700000007;
         r.lValue2 = 1700000700;
     }},
    {"process", 62, sizeof(ProcessRequest),
     [](DmObj* obj) {
         auto& r = as<ProcessRequest>(obj);
         r.lValue3 = 0x3F5;
         r.lKeyNumber = 21;
         put(r.achKeyText, 'k', 200);
         r.lValue5 = 22;
         put(r.achText4, 'f', 64);
         put(r.achText5, 'g', 200);
         put(r.achText6, 'h', 200);
         r.lValue6 = 23;
         r.lValue7 = -24;
         put(r.achText7, 'i', 150);
         put(r.achText1, 'j', 64);
         r.alKeyed[1] = 5;
         put(r.achText2, 'b', 64);
         put(r.achText3, 'c', 200);
         r.lValue1 = 1700000008;
         r.lValue2 = 1700000800;
     }},
    {"hold of kind 4", 64, sizeof(HoldRequest),
     [](DmObj* obj) {
         auto& r = as<HoldRequest>(obj);
         docId(r.docId);
         r.lHoldType = 4;
         put(r.achHoldText4, 'o', 64);
         put(r.achHoldName, 'n', 10);
         put(r.achText2, 'b', 64);
         put(r.achText3, 'c', 200);
         r.lValue1 = 1700000009;
         r.lValue2 = 1700000900;
     }},
    {"hold of kind 5", 64, sizeof(HoldRequest),
     [](DmObj* obj) {
         auto& r = as<HoldRequest>(obj);
         docId(r.docId);
         r.lHoldType = 5;
         put(r.achHoldText5, 'p', 64);
         put(r.achHoldName, 'm', 10);
         r.lValue1 = 1700000010;
     }},
};

class RequestRecord {
public:
    explicit RequestRecord(LONG kind) : bytes_(kDmObjLargestSize)
    {
        vyxdmobj_ObjectInitialize(obj(), vyxLibTypeHoldfastMgr, kind, nullptr);
    }
    ~RequestRecord() { vyxdmobj_ObjectFree(obj()); }
    DmObj* obj() { return reinterpret_cast<DmObj*>(bytes_.data()); }
    const char* bytes() const { return bytes_.data(); }

private:
    std::vector<char> bytes_;
};

// The first offset at which two records differ, or -1. Bytes after the end
// of the request id do not count: a hold request's parser leaves there what
// its key put first.
long firstDifference(const char* a, const char* b, std::size_t size)
{
    const auto tail = [](const char* record) {
        const char* id = record + offsetof(DmObjHeader, achShortId);
        const std::size_t used = ::strnlen(id, sizeof(DmObjHeader::achShortId));
        return std::string(id, used);
    };
    if (tail(a) != tail(b))
        return static_cast<long>(offsetof(DmObjHeader, achShortId));
    const std::size_t from = offsetof(DmObjHeader, achShortId), to = from + sizeof(DmObjHeader::achShortId);
    for (std::size_t i = 0; i < size; ++i)
        if ((i < from || i >= to) && a[i] != b[i])
            return static_cast<long>(i);
    return -1;
}

}  // namespace

class Requests : public ObjectLayer {
protected:
    // The request's item, found by its VYXObjKey.
    hf::ItemPtr itemOf(DmObj* obj)
    {
        char key[kDataObjNameSize] = {};
        char typeName[kDataObjNameSize] = {};
        EXPECT_EQ(vyxdataobj_DataObjBuildKeyFromDmObj(key, obj, 0, obj->hdr.objType, 'R', vyxDataObjKeyFull), S_OK);
        vyxdataobj_DmObjTypeStringFromDmObjType(typeName, obj->hdr.objType);
        const std::string itemKey = std::string(typeName) + '\x05' + key;
        hf::ItemPtr found;
        for (auto& item : setup.evaluate("/VYXQueue", hf::kQueryLanguage, {}))
            if (item->attribute("VYXObjKey").asText() == itemKey)
                found = item;
        return found;
    }

};

TEST_F(Requests, EveryKindIsWrittenAndReadBackEqual)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        RequestRecord written(c.kind);
        c.fill(written.obj());
        ASSERT_EQ(write(written.obj()), S_OK);
        if (c.kind == vyxDmObjTypePrintRequest)   // the user who made the item, whatever the record said
            objhf::setText(as<PrintRequest>(written.obj()).achName1, hftest::kAdmin);

        // Through the read of the object-type table, the key taken from the record.
        RequestRecord back(c.kind);
        std::memcpy(back.obj(), written.obj(), sizeof(DmObjHeader));
        std::memcpy(reinterpret_cast<char*>(back.obj()) + 424, reinterpret_cast<char*>(written.obj()) + 424,
                    c.size - 424);
        ASSERT_EQ(read(back.obj()), S_OK);
        EXPECT_EQ(firstDifference(back.bytes(), written.bytes(), c.size), -1);

        // Through the converter, from nothing but the item.
        hf::ItemPtr item = itemOf(written.obj());
        ASSERT_TRUE(item);
        RequestRecord fresh(c.kind);
        ASSERT_EQ(vyxobjhf_RequestObjReadFromVyxObj(fresh.obj(), item, user.get()), S_OK);
        EXPECT_EQ(firstDifference(fresh.bytes(), written.bytes(), c.size), -1);
    }
    EXPECT_EQ(setup.evaluate("/VYXQueue", hf::kQueryLanguage, {}).size(), std::size(kCases));
}

// A print request's group is its requester's: the group his login was
// active in when it made the request, whatever the record names, and kept
// through the writes that move the request on. A record naming another
// group put that group into the print's history event and notification.
TEST_F(Requests, APrintRequestsGroupIsTheRequestersLoginsNotTheRecords)
{
    setText(user->session.holdfast.achGroup, "Drafting");
    RequestRecord request(vyxDmObjTypePrintRequest);
    auto& written = as<PrintRequest>(request.obj());
    docId(written.docId);
    setText(written.achName2, "Administrators");
    ASSERT_EQ(write(request.obj()), S_OK);
    EXPECT_STREQ(written.achName2, "Drafting");   // the caller's record holds what was stored

    const auto stored = [&] {
        RequestRecord back(vyxDmObjTypePrintRequest);
        std::memcpy(back.obj(), request.obj(), sizeof(PrintRequest));
        EXPECT_EQ(read(back.obj()), S_OK);
        RequestRecord fresh(vyxDmObjTypePrintRequest);
        EXPECT_EQ(vyxobjhf_RequestObjReadFromVyxObj(fresh.obj(), itemOf(request.obj()), user.get()), S_OK);
        EXPECT_STREQ(as<PrintRequest>(fresh.obj()).achName2, as<PrintRequest>(back.obj()).achName2);
        return std::string(as<PrintRequest>(back.obj()).achName2);
    };
    EXPECT_EQ(stored(), "Drafting");

    // Moved on by a login of another group, with a record naming a third.
    setText(user->session.holdfast.achGroup, "Records");
    setText(written.achName2, "Administrators");
    written.dwOptions ^= 1u << 9;
    ASSERT_EQ(write(request.obj()), S_OK);
    EXPECT_EQ(stored(), "Drafting");

    // A login active in no group makes a request of no group.
    setText(user->session.holdfast.achGroup, "");
    RequestRecord other(vyxDmObjTypePrintRequest);
    docId(as<PrintRequest>(other.obj()).docId);
    setText(as<PrintRequest>(other.obj()).achName2, "Administrators");
    ASSERT_EQ(write(other.obj()), S_OK);
    EXPECT_STREQ(as<PrintRequest>(other.obj()).achName2, "");
}

// A request's VYXText1 names its document, and a suite's document reference
// begins with digits: deleting a request once read them as a flags word that
// said "stored file", looked for one, and logged an error for every request
// a service had done. Every kind goes without an error line now.
TEST_F(Requests, DeletingARequestOfAnyKindLogsNoError)
{
    const std::filesystem::path log = qantest::dataHome() / "logs" / "QanObjHf.log";
    const auto logged = [&] { return std::filesystem::exists(log) ? qantest::fileContent(log) : std::string(); };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        RequestRecord written(c.kind);
        c.fill(written.obj());
        ASSERT_EQ(write(written.obj()), S_OK);
        const std::size_t before = logged().size();
        ASSERT_EQ(vyxobjhf_ObjectDelete(&command, written.obj(), user.get()), S_OK);
        EXPECT_FALSE(itemOf(written.obj()));
        if (plat::traceLevel() >= plat::kTraceError) {
            const std::string text = logged();
            EXPECT_EQ(text.find(" L1 ", std::min(before, text.size())), std::string::npos) << text.substr(before);
        }
    }
}

// A write that may only change a stored request (a modify) changes one that
// is stored; one that another session deleted since it was read fails as
// not found and is not made again.
TEST_F(Requests, AChangeOfARequestDeletedMeanwhileFailsAndWritesNothing)
{
    ObjectCmd change = command;
    reinterpret_cast<objhf::ObjectCmdFiles*>(change.reserved)->dwFlags |= kObjectCmdStoredOnly;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        RequestRecord request(c.kind);
        c.fill(request.obj());
        ASSERT_EQ(write(request.obj()), S_OK);
        EXPECT_EQ(vyxobjhf_ObjectWrite(&change, request.obj(), user.get()), S_OK) << "still stored";

        hf::ItemPtr stored = itemOf(request.obj());
        ASSERT_TRUE(stored);
        setup.itemFromPid(stored->pid().itemId)->del();   // by another session
        EXPECT_EQ(vyxobjhf_ObjectWrite(&change, request.obj(), user.get()), objhf::kItemNotStored);
        EXPECT_FALSE(itemOf(request.obj()));
        EXPECT_TRUE(FAILED(read(request.obj())));

        // A plain write makes it anew, as a new request is made.
        ASSERT_EQ(write(request.obj()), S_OK);
        EXPECT_TRUE(itemOf(request.obj()));
    }
}

TEST_F(Requests, TimesIdsAndTextsThatDoNotFit)
{
    // No request time: the time of the write is stored and read back; a
    // negative due time of an alarm is stored as 0.
    const LONG before = static_cast<LONG>(std::time(nullptr));
    RequestRecord alarm(vyxDmObjTypeAlarmRequest);
    objhf::setText(as<AlarmRequest>(alarm.obj()).achAlarmName, "Nightly");
    as<AlarmRequest>(alarm.obj()).lValue2 = -30;
    ASSERT_EQ(write(alarm.obj()), S_OK);
    hf::ItemPtr item = itemOf(alarm.obj());
    ASSERT_TRUE(item);
    EXPECT_GE(item->attribute("VYXNumber4").asLong(), before);
    EXPECT_EQ(item->attribute("VYXNumber3").asLong(), 0);
    RequestRecord fresh(vyxDmObjTypeAlarmRequest);
    ASSERT_EQ(vyxobjhf_RequestObjReadFromVyxObj(fresh.obj(), item, user.get()), S_OK);
    EXPECT_EQ(as<AlarmRequest>(fresh.obj()).lValue1, item->attribute("VYXNumber4").asLong());

    // A second alarm of the same name, made at once, is a request of its own;
    // a rewrite of the first changes its item.
    RequestRecord second(vyxDmObjTypeAlarmRequest);
    objhf::setText(as<AlarmRequest>(second.obj()).achAlarmName, "Nightly");
    ASSERT_EQ(write(second.obj()), S_OK);
    EXPECT_STRNE(second.obj()->hdr.achShortId, alarm.obj()->hdr.achShortId);
    as<AlarmRequest>(alarm.obj()).lValue3 = 4;
    ASSERT_EQ(write(alarm.obj()), S_OK);
    EXPECT_EQ(setup.evaluate("/VYXQueue", hf::kQueryLanguage, {}).size(), 2u);
    EXPECT_EQ(itemOf(alarm.obj())->attribute("VYXNumber1").asLong(), 4);

    // A text longer than its attribute is refused, and a new request that
    // was refused does not exist.
    RequestRecord process(vyxDmObjTypeProcessRequest);
    auto& p = as<ProcessRequest>(process.obj());
    p.lKeyNumber = 5;
    put(p.achKeyText, 'k', 10);
    put(p.achText5, 'x', 256);
    EXPECT_EQ(write(process.obj()), kRequestTextTooLong);
    EXPECT_EQ(setup.evaluate("/VYXQueue", hf::kQueryLanguage, {}).size(), 2u);

    // Quotes and brackets in a key are found as they stand, never read as
    // part of the query.
    RequestRecord quoted(vyxDmObjTypeAlarmRequest);
    objhf::setText(as<AlarmRequest>(quoted.obj()).achAlarmName, "a\"b' ] or \"\"=\"");
    objhf::setText(as<AlarmRequest>(quoted.obj()).achText1, "quoted");
    ASSERT_EQ(write(quoted.obj()), S_OK);
    RequestRecord quotedBack(vyxDmObjTypeAlarmRequest);
    std::memcpy(quotedBack.obj(), quoted.obj(), sizeof(AlarmRequest));
    std::memset(as<AlarmRequest>(quotedBack.obj()).achText1, 0, 65);
    ASSERT_EQ(read(quotedBack.obj()), S_OK);
    EXPECT_STREQ(as<AlarmRequest>(quotedBack.obj()).achText1, "quoted");
    ASSERT_EQ(vyxobjhf_ObjectDelete(&command, quoted.obj(), user.get()), S_OK);
    EXPECT_EQ(setup.evaluate("/VYXQueue", hf::kQueryLanguage, {}).size(), 2u);

    // Deleted through the object-type table.
    ASSERT_EQ(vyxobjhf_ObjectDelete(&command, second.obj(), user.get()), S_OK);
    EXPECT_FALSE(itemOf(second.obj()));
    EXPECT_TRUE(FAILED(read(second.obj())));
}

TEST_F(Requests, ACodedTextKeptInAPackageIsReadFromIt)
{
    RequestRecord written(vyxDmObjTypePublishRequest);
    fillPublishLike(written.obj());
    ASSERT_EQ(write(written.obj()), S_OK);
    ASSERT_TRUE(itemOf(written.obj()));
    const std::string coded = itemOf(written.obj())->attribute("VYXTextData").asText();
    DataObj* data = nullptr;
    vyxdataobj_DataObjAlloc(&data);
    ASSERT_EQ(vyxdataobj_DataObjFromDmObj(data, written.obj(), vyxLibTypeHoldfastMgr), S_OK);
    const std::string titleKey = vyxobjhf_VyxObjPackageTitleKey(data, kHfFlagTextInFile);
    vyxdataobj_DataObjAllocFree(&data);

    // The same coded text, kept as the request's package.
    const auto moveToPackage = [&] {
        ASSERT_EQ(vyxobjhf_TextPackageSave("request", coded.c_str(), titleKey, user.get()), S_OK);
        auto raw = setup.itemFromPid(itemOf(written.obj())->pid().itemId);
        raw->retrieve(0x4002);
        raw->setAttribute("VYXTextData", hf::Value::text(kRequestTextInPackage));
        raw->update(0x2000);
    };
    const auto packageExists = [&] {
        hf::ItemPtr resource;
        vyxobjhf_VyxResourceGetByTitleKey(&resource, nullptr, titleKey.c_str(), false, false, user.get());
        return resource != nullptr;
    };
    moveToPackage();
    RequestRecord fresh(vyxDmObjTypePublishRequest);
    ASSERT_EQ(vyxobjhf_RequestObjReadFromVyxObj(fresh.obj(), itemOf(written.obj()), user.get()), S_OK);
    EXPECT_EQ(firstDifference(fresh.bytes(), written.bytes(), sizeof(PublishRequest)), -1);

    // A rewrite with a short text puts it back into the item and drops the package.
    ASSERT_EQ(write(written.obj()), S_OK);
    EXPECT_EQ(itemOf(written.obj())->attribute("VYXTextData").asText(), coded);
    EXPECT_FALSE(packageExists());

    // Deleting the request deletes its package.
    moveToPackage();
    ASSERT_TRUE(packageExists());
    ASSERT_EQ(vyxobjhf_ObjectDelete(&command, written.obj(), user.get()), S_OK);
    EXPECT_FALSE(packageExists());
}

TEST_F(Requests, PublishConfigurationGroupsChosenByTheMask)
{
    const auto setMask = [](DmObj* obj, LONG mask) {
        std::memcpy(reinterpret_cast<char*>(obj) + kPublishPartMaskOffset, &mask, sizeof mask);
    };
    RequestRecord written(vyxDmObjTypePublishCfg);
    objhf::setText(written.obj()->hdr.achName, "Weekly");
    auto& w = as<PublishCfg>(written.obj());
    w.dwSource = 0x54;   // publish type 4: the coded text is kept
    w.dwFlags500 = 0x9;
    w.dwFlags504 = 0x5;
    w.dwLocal = 0x3;
    w.lLocal2208 = 1700000011;
    w.lLocal2212 = 77;
    put(w.achLocalText2216, 's', 64);
    put(w.achLocalText2281, 'l', 200);
    put(w.achDescription, 'd', 100);
    setMask(written.obj(), 0x3F);
    ASSERT_EQ(write(written.obj()), S_OK);

    RequestRecord back(vyxDmObjTypePublishCfg);
    objhf::setText(back.obj()->hdr.achName, "Weekly");
    setMask(back.obj(), 0x3F);
    ASSERT_EQ(read(back.obj()), S_OK);
    auto& b = as<PublishCfg>(back.obj());
    EXPECT_EQ(b.dwSource, w.dwSource);
    EXPECT_EQ(b.dwFlags500, w.dwFlags500);
    EXPECT_EQ(b.dwFlags504, w.dwFlags504);
    EXPECT_EQ(b.dwLocal, w.dwLocal);
    EXPECT_EQ(b.lLocal2208, w.lLocal2208);
    EXPECT_EQ(b.lLocal2212, w.lLocal2212);
    EXPECT_STREQ(b.achLocalText2216, w.achLocalText2216);
    EXPECT_STREQ(b.achLocalText2281, w.achLocalText2281);
    EXPECT_STREQ(b.achDescription, w.achDescription) << "from the coded text";

    // The time alone: only VYXNumber4 changes.
    hf::ItemPtr before;
    for (auto& item : setup.evaluate("/VYXCfg", hf::kQueryLanguage, {}))
        if (item->attribute("VYXObjName").asText() == "Weekly")
            before = item;
    ASSERT_TRUE(before);
    w.lLocal2208 = 1700000999;
    w.lLocal2212 = 1;
    put(w.achLocalText2216, 'z', 10);
    setMask(written.obj(), 0x08);
    ASSERT_EQ(write(written.obj()), S_OK);
    hf::ItemPtr after = setup.itemFromPid(before->pid().itemId);
    after->retrieve(0x4002);
    for (const char* name : {"VYXNumber1", "VYXNumber2", "VYXNumber3", "VYXNumber6", "VYXText3", "VYXText4",
                             "VYXTextData", "VYXObjName"})
        EXPECT_EQ(after->attribute(name).asText(), before->attribute(name).asText()) << name;
    EXPECT_EQ(after->attribute("VYXNumber4").asLong(), 1700000999);

    // Read with the time alone: the other fields come back empty.
    RequestRecord timeOnly(vyxDmObjTypePublishCfg);
    objhf::setText(timeOnly.obj()->hdr.achName, "Weekly");
    setMask(timeOnly.obj(), 0x08);
    ASSERT_EQ(read(timeOnly.obj()), S_OK);
    EXPECT_EQ(as<PublishCfg>(timeOnly.obj()).lLocal2208, 1700000999);
    EXPECT_EQ(as<PublishCfg>(timeOnly.obj()).lLocal2212, 0);
    EXPECT_STREQ(as<PublishCfg>(timeOnly.obj()).achLocalText2281, "");
}

TEST_F(Requests, PublishConfigurationKeepsItsFile)
{
    namespace fs = std::filesystem;
    const fs::path work = fs::path(plat::dataHome()) / ("files-" + name);
    fs::create_directories(work / "out");
    const fs::path source = work / "settings.xml";
    std::ofstream(source, std::ios::binary) << "<publish/>";
    auto* files = reinterpret_cast<objhf::ObjectCmdFiles*>(command.reserved);
    files->dwFlags = 1;
    objhf::setText(files->achFolder, (work / "out").string() + "/");

    const LONG all = 0x3F;
    RequestRecord written(vyxDmObjTypePublishCfg);
    objhf::setText(written.obj()->hdr.achName, "WithFile");
    written.obj()->hdr.dwFlags |= kHfFlagAssociatedFile;
    objhf::setText(written.obj()->hdr.achFilePath, source.string());
    std::memcpy(reinterpret_cast<char*>(written.obj()) + kPublishPartMaskOffset, &all, sizeof all);
    ASSERT_EQ(write(written.obj()), S_OK);

    RequestRecord back(vyxDmObjTypePublishCfg);
    objhf::setText(back.obj()->hdr.achName, "WithFile");
    back.obj()->hdr.dwFlags |= kHfFlagAssociatedFile;
    std::memcpy(reinterpret_cast<char*>(back.obj()) + kPublishPartMaskOffset, &all, sizeof all);
    ASSERT_EQ(read(back.obj()), S_OK);
    ASSERT_TRUE(back.obj()->hdr.dwFlags & kHfFlagAssociatedFile);
    std::ifstream in(back.obj()->hdr.achFilePath, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "<publish/>");
}
