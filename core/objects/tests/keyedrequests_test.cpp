// Stored forms of the queued requests and the document life cycle: every
// field round-trips through the DataObj, fields sit at their fixed places,
// and damaged stored forms are read within their places.

#include "core/objects/records/requestrecords.h"
#include "core/objects/tests/codectest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace codectest;
using namespace std::string_literals;

// A document id of the library type with every field the block carries.
void fillDocId(DocId& id, LONG libType)
{
    id.lLibType = libType;
    fill(id.achDisplay2, "D2-");
    fill(id.achDisplay3, "D3-");
    switch (libType) {
    case vyxLibTypeVelcorDoc:
        fill(id.id.velcor.achDocId, "Doc-");
        fill(id.id.velcor.achVersion, "V");
        fill(id.id.velcor.achDraft, "R");
        break;
    case vyxLibTypeBrixomDS:
        fill(id.id.brixom.achItemId, "I");
        fill(id.id.brixom.achVersionId, "V");
        break;
    default:
        fill(id.id.holdfast.achItemId, "Item-");
        fill(id.id.holdfast.achVersion, "V");
        break;
    }
}

// The keyed texts of a request carry at most 8000 characters: the long
// texts fill their fields, the others stay short enough for all to fit.
void fillPublish(PublishRequest& r, LONG libType)
{
    fillDocId(r.docId, libType);
    r.dwFlags = 0xF00D0001;
    fill(r.achTextA, "A-");
    fill(r.achTextB, "B-");
    fill(r.achText1, "T1-");
    r.lValue2 = -2;
    r.lValue1 = 0x7FFFFFFF;
    fill(r.achLongText, "Long-");
    fill(r.achText2, "T2-");
    fill(r.achText3, "T3-");
}

void fillWip(WipRequest& r, LONG libType, DWORD subType)
{
    fillDocId(r.docId, libType);
    r.dwFlags = 0x1F | (subType << kWipSubTypeShift);
    fill(r.achTextA, "A-");
    fill(r.achTextB, "B-");
    fill(r.achTextC, "C-");
    fill(r.achText1, "T1-");
    r.lValue2 = 77;
    r.lValue1 = -77;
    fill(r.achLongText, "Long-");
    if (subType <= 1)
        fill(r.achSubText1, "Sub1-");
    if (subType == 0) {
        fill(r.achSubText2, "Sub2-");
        fill(r.achSubText3, "Sub3-");
    }
    fill(r.achText2, "T2-");
    fill(r.achText3, "T3-");
}

void fillNotify(NotifyRequest& r, LONG libType, LONG type)
{
    fillDocId(r.docId, libType);
    r.dwFlags = 0x12345678;
    fill(r.achTextA, "A-");
    fill(r.achTextB, "B-");
    fill(r.achText1, "T1-");
    r.lValue2 = 5;
    r.lValue1 = 6;
    fill(r.achLongText, "Long-");
    r.lNotifyType = type;
    NotifyArea& a = r.area;
    if (type == 2) {
        fill(a.type2.achText1, "N1-");
        fill(a.type2.achText2, "N2-");
        fill(a.type2.achText3, "N3-");
        fill(a.type2.achText4, "N4-");
        fill(a.type2.achText5, "N5-");
        fill(a.type2.achLongText, "NL-");
        fill(a.type2.achText6, "N6-");
        for (int i = 0; i < 4; ++i)
            a.type2.alValues[i] = -100 - i;
    } else if (type == 6) {
        fill(a.type6.achText1, "N1-");
        fill(a.type6.achLongText, "NL-");
        fill(a.type6.achText2, "N2-");
        for (int i = 0; i < 4; ++i)
            a.type6.alValues[i] = 600 + i;
    } else if (type == 0 || type == 1 || type == 4 || type == 7) {
        fill(a.common.achText1, "N1-");
        fill(a.common.achText2, "N2-");
        fill(a.common.achText3, "N3-");
        fill(a.common.achLongText, "NL-");
        fill(a.common.achText4, "N4-");
        for (int i = 0; i < 4; ++i)
            a.common.alValues[i] = type * 1000 + i;
    }
    fill(r.achText2, "T2-");
    fill(r.achText3, "T3-");
}

void fillHold(HoldRequest& r, LONG libType)
{
    fillDocId(r.docId, libType);
    r.dwFlags = 0x80000001;
    fill(r.achHoldText4, "H4-");
    fill(r.achHoldText5, "H5-");
    r.lHoldType = kHoldTypeText5;
    fill(r.achHoldName, "Z-");
    r.lValue2 = 12;
    r.lValue1 = -12;
    fill(r.achText2, "T2-");
    fill(r.achText3, "T3-");
}

void fillAlarm(AlarmRequest& r)
{
    r.lValue3 = 3;
    fill(r.achAlarmName, "Alarm-");
    r.lValue4 = -4;
    r.lValue5 = 5;
    r.lValue6 = -6;
    fill(r.achText1, "T1-");
    r.lValue2 = 2;
    r.lValue1 = 1;
    fill(r.achText2, "T2-");
    fill(r.achText3, "T3-");
}

void fillProcess(ProcessRequest& r)
{
    r.lValue3 = 3;
    r.lValue4 = 4;
    r.lKeyNumber = 42;
    fill(r.achKeyText, "X-");
    r.lValue5 = 5;
    fill(r.achText4, "T4-");
    fill(r.achText5, "T5-");
    fill(r.achText6, "T6-");
    r.lValue6 = 6;
    r.lValue2 = 2;
    r.lValue1 = 1;
    r.lValue7 = -7;
    fill(r.achText7, "T7-");
    fill(r.achText1, "T1-");
    r.alKeyed[0] = 90;
    r.alKeyed[1] = -91;
    r.alKeyed[2] = static_cast<LONG>(0xFFFFFFFF);
    fill(r.achText2, "T2-");
    fill(r.achText3, "T3-");
}

void fillApproval(ApprovalRequest& r)
{
    r.dwFlags = 0xABCD0080;
    r.lKeyNumber = 63;
    fill(r.achKeyText, "X-");
    r.lValue3 = 3;
    r.lValue2 = 2;
    r.lValue1 = 1;
    r.lValue4 = 4;
    fill(r.achText4, "T4-");
    fill(r.achText1, "T1-");
    r.alKeyed[0] = 1;
    r.alKeyed[1] = 2;
    r.alKeyed[2] = -3;
    fill(r.achText2, "T2-");
    fill(r.achText3, "T3-");
}

TEST(RequestStoredForm, EveryCarriedFieldRoundTrips)
{
    const RoundTrip cases[] = {
        {"publishing, type 2", vyxDmObjTypePublishRequest, 2, [](RecordBytes& r) { fillPublish(r.as<PublishRequest>(), 2); }},
        {"publishing, type 1", vyxDmObjTypePublishRequest, 1, [](RecordBytes& r) { fillPublish(r.as<PublishRequest>(), 1); }},
        {"publishing, type 3", vyxDmObjTypePublishRequest, 3, [](RecordBytes& r) { fillPublish(r.as<PublishRequest>(), 3); }},
        {"text filter", vyxDmObjTypeTxtFltRequest, 3, [](RecordBytes& r) { fillPublish(r.as<TxtFltRequest>(), 3); }},
        {"work in progress, sub-type 0", vyxDmObjTypeWipRequest, 2, [](RecordBytes& r) { fillWip(r.as<WipRequest>(), 2, 0); }},
        {"work in progress, sub-type 1", vyxDmObjTypeWipRequest, 1, [](RecordBytes& r) { fillWip(r.as<WipRequest>(), 1, 1); }},
        {"work in progress, sub-type 2", vyxDmObjTypeWipRequest, 3, [](RecordBytes& r) { fillWip(r.as<WipRequest>(), 3, 2); }},
        {"notification, type 0", vyxDmObjTypeNotificationRequest, 2,
         [](RecordBytes& r) { fillNotify(r.as<NotifyRequest>(), 2, 0); }},
        {"notification, type 7", vyxDmObjTypeNotificationRequest, 2,
         [](RecordBytes& r) { fillNotify(r.as<NotifyRequest>(), 2, 7); }},
        {"notification, type 2", vyxDmObjTypeNotificationRequest, 1,
         [](RecordBytes& r) { fillNotify(r.as<NotifyRequest>(), 1, 2); }},
        {"notification, type 6", vyxDmObjTypeNotificationRequest, 3,
         [](RecordBytes& r) { fillNotify(r.as<NotifyRequest>(), 3, 6); }},
        {"notification, type 3", vyxDmObjTypeNotificationRequest, 3,
         [](RecordBytes& r) { fillNotify(r.as<NotifyRequest>(), 3, 3); }},
        {"hold", vyxDmObjTypeHoldRequest, 2, [](RecordBytes& r) { fillHold(r.as<HoldRequest>(), 2); }},
        {"alarm", vyxDmObjTypeAlarmRequest, 2, [](RecordBytes& r) { fillAlarm(r.as<AlarmRequest>()); }},
        {"process", vyxDmObjTypeProcessRequest, 3, [](RecordBytes& r) { fillProcess(r.as<ProcessRequest>()); }},
        {"approval", vyxDmObjTypeApprovalRequest, 1, [](RecordBytes& r) { fillApproval(r.as<ApprovalRequest>()); }},
        {"life cycle, type 1", vyxDmObjTypeDocLifeCycle, 1,
         [](RecordBytes& r) {
             auto& c = r.as<DocLifeCycle>();
             c.docId.lLibType = 1;
             fill(c.docId.id.velcor.achDocId, "Doc-");
             c.lValue = -56;
         }},
        {"life cycle, type 3", vyxDmObjTypeDocLifeCycle, 3,
         [](RecordBytes& r) {
             auto& c = r.as<DocLifeCycle>();
             c.docId.lLibType = 3;
             fill(c.docId.id.holdfast.achItemId, "Item-");
             c.lValue = 56;
         }},
    };
    for (const auto& c : cases) {
        StoredForm form;
        expectRoundTrip(form, c);
    }
}

// The places of a document request in its DataObj, byte for byte.
TEST(RequestStoredForm, PublishingRequestPlaces)
{
    RecordBytes record = newRecordBytes(vyxDmObjTypePublishRequest, 2);
    auto& r = record.as<PublishRequest>();
    fill(r.hdr.achName, "Pub", 3);
    fill(r.hdr.achShortId, "77", 2);
    std::strcpy(r.docId.id.brixom.achItemId, "1234");
    std::strcpy(r.docId.id.brixom.achVersionId, "5");
    r.dwFlags = 0x30;
    r.lValue2 = 44;
    r.lValue1 = 40;
    std::strcpy(r.achTextA, "alpha");
    std::strcpy(r.achText1, "one");
    std::strcpy(r.achText2, "two");
    std::strcpy(r.achText3, "three");
    StoredForm form;
    ASSERT_EQ(vyxdataobj_DataObjFromDmObj(form.data, record.obj(), 2), S_OK);

    EXPECT_EQ(form.textAt(681, 257), "R\x05" "52\x06" "00\x05" "1234\x05" "5\x05" "77");
    EXPECT_EQ(form.longAt(940), 40);
    EXPECT_EQ(form.longAt(944), 44);
    EXPECT_EQ(form.longAt(948), 0x30);
    EXPECT_EQ(form.textAt(952, 256), "30\x05" "2\x04" "31\x05 \x04" "32\x05 \x04" "41\x05" "1234\x04" "42\x05" "5\x04");
    EXPECT_EQ(form.textAt(1208, 8001),
              "1\x05Pub\x04" "2\x05" "77\x04" "9\x05 \x04" "10\x05" "0\x04" "11\x05" "0\x04" "12\x05" "0\x04"
              "13\x05" "0\x04" "14\x05" "0\x04" "20\x05 \x04" "21\x05" "0\x04" "80\x05" "alpha\x04" "81\x05 \x04"
              "100\x05 \x04");
    EXPECT_EQ(form.textAt(9209, 65), "one");
    EXPECT_EQ(form.textAt(9274, 65), "two");
    EXPECT_EQ(form.textAt(9339, 256), "three");
}

TEST(RequestStoredForm, HoldAndProcessPlaces)
{
    RecordBytes hold = newRecordBytes(vyxDmObjTypeHoldRequest, 3);
    auto& h = hold.as<HoldRequest>();
    fill(h.hdr.achShortId, "9", 1);
    std::strcpy(h.docId.id.holdfast.achItemId, "Item");
    std::strcpy(h.docId.id.holdfast.achVersion, "2");
    h.lHoldType = kHoldTypeText4;
    std::strcpy(h.achHoldText4, "legal");
    std::strcpy(h.achHoldText5, "other");
    std::strcpy(h.achHoldName, "Z1");
    std::strcpy(h.achText2, "t2");
    std::strcpy(h.achText3, "t3");
    StoredForm holdForm;
    ASSERT_EQ(vyxdataobj_DataObjFromDmObj(holdForm.data, hold.obj(), 3), S_OK);
    EXPECT_EQ(holdForm.textAt(681, 257), "R\x05" "64\x06" "00\x05" "4\x05legal\x05Item\x05" "2\x05Z1");
    EXPECT_EQ(holdForm.textAt(1208, 65), "legal");
    EXPECT_EQ(holdForm.textAt(1273, 65), "other");
    EXPECT_EQ(holdForm.longAt(1340), kHoldTypeText4);
    EXPECT_EQ(holdForm.textAt(1344, 8001).substr(0, 10), "1\x05 \x04" "2\x05" "9\x04" "9\x05");
    EXPECT_EQ(holdForm.textAt(9345, 65), "Z1");
    EXPECT_EQ(holdForm.textAt(9410, 65), "t2");
    EXPECT_EQ(holdForm.textAt(9475, 256), "t3");

    RecordBytes process = newRecordBytes(vyxDmObjTypeProcessRequest, 2);
    auto& p = process.as<ProcessRequest>();
    fill(p.hdr.achShortId, "8", 1);
    p.lKeyNumber = 12;
    std::strcpy(p.achKeyText, "X");
    std::strcpy(p.achText1, "t1");
    p.alKeyed[0] = 7;
    p.alKeyed[2] = -1;
    StoredForm processForm;
    ASSERT_EQ(vyxdataobj_DataObjFromDmObj(processForm.data, process.obj(), 2), S_OK);
    EXPECT_EQ(processForm.textAt(681, 257), "R\x05" "62\x06" "00\x05" "12\x05X\x05" "8");
    EXPECT_EQ(processForm.longAt(956), 12);
    EXPECT_EQ(processForm.textAt(960, 257), "X");
    EXPECT_EQ(processForm.textAt(2069, 65), "t1");
    const std::string text = processForm.textAt(2134, 8001);
    EXPECT_EQ(ownTagsOf(text), (std::vector<LONG>{90, 91, 92}));
    EXPECT_EQ(valueOf(text, 90), "7");
    EXPECT_EQ(valueOf(text, 92), "4294967295");
}

TEST(RequestStoredForm, WorkInProgressTextsFollowTheSubType)
{
    struct Case {
        DWORD subType;
        std::vector<LONG> tags;
    } cases[] = {
        {0, {30, 31, 32, 41, 42, 80, 81, 82, 83, 100, 120, 121, 122}},
        {1, {30, 31, 32, 41, 42, 80, 81, 82, 83, 100, 110}},
        {2, {30, 31, 32, 41, 42, 80, 81, 82, 83, 100}},
    };
    for (const auto& c : cases) {
        RecordBytes record = newRecordBytes(vyxDmObjTypeWipRequest, 2);
        fillBlocks(record.obj());
        auto& r = record.as<WipRequest>();
        fillWip(r, 2, c.subType);
        // Texts the sub-type does not carry are not stored.
        fill(r.achSubText1, "x");
        fill(r.achSubText2, "y");
        fill(r.achSubText3, "z");
        StoredForm form;
        RecordBytes back = storeAndRead(form, record, 2);
        std::vector<LONG> tags = ownTagsOf(form.textAt(952, 256));
        for (LONG tag : ownTagsOf(form.textAt(1208, 8001)))
            tags.push_back(tag);
        EXPECT_EQ(tags, c.tags) << c.subType;
        const auto& b = back.as<WipRequest>();
        EXPECT_EQ(std::string(b.achSubText1).empty(), c.subType > 1) << c.subType;
        EXPECT_EQ(std::string(b.achSubText2).empty(), c.subType > 0) << c.subType;
        EXPECT_EQ(std::string(b.achSubText3).empty(), c.subType > 0) << c.subType;
    }

    // The text at 1893 comes from tag 110 or 120 alike; tag 82 is not read
    // (the text is at its fixed place).
    RecordBytes record = newRecordBytes(vyxDmObjTypeWipRequest, 2);
    StoredForm form;
    ASSERT_EQ(vyxdataobj_DataObjFromDmObj(form.data, record.obj(), 2), S_OK);
    std::strcpy(reinterpret_cast<char*>(form.at(1208)), "110\x05" "first\x04" "82\x05ignored\x04");
    std::strcpy(reinterpret_cast<char*>(form.at(9209)), "fixed");
    RecordBytes back(vyxDmObjTypeWipRequest);
    ASSERT_EQ(vyxdataobj_DmObjFromDataObj(back.obj(), form.data, 2), S_OK);
    EXPECT_STREQ(back.as<WipRequest>().achSubText1, "first");
    EXPECT_STREQ(back.as<WipRequest>().achText1, "fixed");
    EXPECT_EQ(back.as<WipRequest>().docId.lLibType, 2) << "set from the conversion";
}

TEST(RequestStoredForm, NotificationReadsEveryGroupWhateverTheType)
{
    RecordBytes record = newRecordBytes(vyxDmObjTypeNotificationRequest, 2);
    StoredForm form;
    ASSERT_EQ(vyxdataobj_DataObjFromDmObj(form.data, record.obj(), 2), S_OK);
    std::strcpy(reinterpret_cast<char*>(form.at(1208)),
                "199\x05" "2\x04" "602\x05six\x04" "703\x05" "33\x04" "409\x05long\x04" "208\x05" "eight\x04");
    RecordBytes back(vyxDmObjTypeNotificationRequest);
    ASSERT_EQ(vyxdataobj_DmObjFromDataObj(back.obj(), form.data, 2), S_OK);
    const auto& n = back.as<NotifyRequest>();
    EXPECT_EQ(n.lNotifyType, 2);
    EXPECT_STREQ(n.area.type6.achText1, "six");
    EXPECT_EQ(n.area.common.alValues[0], 33);
    EXPECT_STREQ(n.area.type2.achLongText, "long");
    EXPECT_STREQ(n.area.common.achText4, "eight");
}

TEST(RequestStoredForm, ApprovalFlagBitSevenComesFromItsTag)
{
    RecordBytes record = newRecordBytes(vyxDmObjTypeApprovalRequest, 2);
    auto& r = record.as<ApprovalRequest>();
    r.dwFlags = 0x85;
    r.lKeyNumber = 1;
    std::strcpy(r.achKeyText, "x");
    StoredForm form;
    ASSERT_EQ(vyxdataobj_DataObjFromDmObj(form.data, record.obj(), 2), S_OK);
    const std::string text = form.textAt(1546, 8001);
    EXPECT_EQ(ownTagsOf(text), (std::vector<LONG>{90, 91, 92, 70}));
    EXPECT_EQ(valueOf(text, 70), "1");
    EXPECT_EQ(form.longAt(948), 0x85);

    // The word comes from its place, then bit 7 from the tag.
    form.setLongAt(948, 0x03);
    RecordBytes back(vyxDmObjTypeApprovalRequest);
    ASSERT_EQ(vyxdataobj_DmObjFromDataObj(back.obj(), form.data, 2), S_OK);
    EXPECT_EQ(back.as<ApprovalRequest>().dwFlags, 0x83u);
}

TEST(RequestStoredForm, LifeCycleKeepsOnlyTheDocumentId)
{
    RecordBytes record = newRecordBytes(vyxDmObjTypeDocLifeCycle, 1);
    auto& c = record.as<DocLifeCycle>();
    c.docId.lLibType = 1;
    std::strcpy(c.docId.id.velcor.achDocId, "DOC-9");
    std::strcpy(c.docId.id.velcor.achVersion, "3");
    std::strcpy(c.docId.id.velcor.achDraft, "1");
    fill(c.docId.achDisplay2, "shown");
    StoredForm form;
    RecordBytes back = storeAndRead(form, record, 1);
    EXPECT_EQ(form.textAt(948, 256), "DOC-9");
    const auto& b = back.as<DocLifeCycle>();
    EXPECT_EQ(b.docId.lLibType, 1);
    EXPECT_STREQ(b.docId.id.velcor.achDocId, "DOC-9");
    EXPECT_STREQ(b.docId.id.velcor.achVersion, "");
    EXPECT_STREQ(b.docId.id.velcor.achDraft, "");
    EXPECT_STREQ(b.docId.achDisplay2, "");
}

TEST(RequestStoredForm, ADataObjectUsedTwiceHoldsTheSecondRequest)
{
    RecordBytes first = newRecordBytes(vyxDmObjTypeNotificationRequest, 2);
    fillBlocks(first.obj());
    fillNotify(first.as<NotifyRequest>(), 2, 2);
    RecordBytes second = newRecordBytes(vyxDmObjTypeNotificationRequest, 2);
    fill(second.obj()->hdr.achShortId, "5", 1);
    second.as<NotifyRequest>().lNotifyType = 3;
    second.as<NotifyRequest>().docId.lLibType = 2;   // tag 30 carries the library type
    StoredForm form;
    ASSERT_EQ(vyxdataobj_DataObjFromDmObj(form.data, first.obj(), 2), S_OK);
    RecordBytes back = storeAndRead(form, second, 2);
    EXPECT_EQ(firstDifference(second.bytes, back.bytes), -1);
}

// A stored form from a repository whose texts run to the end of their
// places is read within each place.
TEST(RequestStoredForm, UnterminatedPlacesAreReadWithinTheirWidth)
{
    struct Case {
        const char* what;
        LONG kind;
        std::size_t textPlace;   // keyed text of the kind
        std::size_t fixedText;   // a char[65] place
        std::size_t recordText;  // where that text goes in the record
    } cases[] = {
        {"publishing", vyxDmObjTypePublishRequest, 1208, 9209, offsetof(PublishRequest, achText1)},
        {"hold", vyxDmObjTypeHoldRequest, 1344, 9345, offsetof(HoldRequest, achHoldName)},
        {"alarm", vyxDmObjTypeAlarmRequest, 1097, 952, offsetof(AlarmRequest, achAlarmName)},
        {"process", vyxDmObjTypeProcessRequest, 2134, 1224, offsetof(ProcessRequest, achText4)},
        {"approval", vyxDmObjTypeApprovalRequest, 1546, 1481, offsetof(ApprovalRequest, achText1)},
        {"life cycle", vyxDmObjTypeDocLifeCycle, 1204, 0, 0},
    };
    for (const auto& c : cases) {
        StoredForm form;
        form.data->hdr.objType = c.kind;
        // Every byte after the header is a letter: no place holds a NUL.
        std::memset(form.at(424), 'k', kDataObjSize - 424);
        // A keyed text that starts well, then never ends.
        std::memcpy(form.at(c.textPlace), "1\x05", 2);
        RecordBytes back(c.kind);
        ASSERT_EQ(vyxdataobj_DmObjFromDataObj(back.obj(), form.data, 2), S_OK) << c.what;
        EXPECT_EQ(std::string(back.obj()->hdr.achName), std::string(64, 'k')) << c.what;
        if (c.fixedText) {
            const char* text = reinterpret_cast<const char*>(back.bytes.data() + c.recordText);
            EXPECT_EQ(std::string(text), std::string(64, 'k')) << c.what;
        }
    }
}

} // namespace
