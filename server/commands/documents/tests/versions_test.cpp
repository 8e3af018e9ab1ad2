// server/commands/documents/tests/versions_test.cpp — the version commands
// through the dispatcher: the document command and options each sends, how
// the documents' results combine, and the version history over the real
// object layer.

#include "server/commands/documents/tests/cdtwstest.h"

#include "core/objects/errors/dmerror.h"
#include "server/repository/holdfast/holdfast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

using namespace cdtwstest;
using cmdtest::Call;
using cmdtest::DriverRef;
using cmdtest::HoldfastDriver;

namespace {

// Byte offsets into two different records: the argument words are adjacent LONGs of the client's
// command, while kFourthOption lies in the DocCmd sent on to the driver.
constexpr std::size_t kArgumentWord0 = 3828;
constexpr std::size_t kArgumentWord1 = 3832;
constexpr std::size_t kFourthOption = 1948;
constexpr HRESULT kRefused = static_cast<HRESULT>(0x80040123);

// Filled by position, so the order matters: docCmd, lUseIndex, lIndex, args.lCmdFlags, the LONG at
// kFourthOption, then the item id. Tables of expected values leave item empty where the test
// checks it separately.
struct Sent {
    LONG code, first, second, third, fourth;
    std::string item;
};

// What each document command carried; answer decides the reply (S_OK by
// default, without reaching the object layer).
struct Recorder {
    std::vector<Sent> sent;
    // Receives the zero-based position in sent, which restarts when a test clears the list, and
    // the unpacked command. Changes made to the command, such as a filled error block, travel back
    // to the sender.
    std::function<HRESULT(std::size_t index, DocCmd* command)> answer;

    // The hook captures this recorder by pointer, so the recorder must stay alive and in place
    // while commands go through the driver.
    void attach(HoldfastDriver* driver)
    {
        driver->intercept = [this](Call call, VARIANT* command, VARIANT*) -> std::optional<HRESULT> {
            if (call != Call::DocCmd)
                return std::nullopt;
            DmObj* object = nullptr;
            vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocCmd, nullptr);
            vyxdmobj_ObjectCreateFromVariant(object, command);
            auto* c = reinterpret_cast<DocCmd*>(object);
            LONG fourth = 0;
            // The option is read by byte offset; copying it avoids reading through a LONG pointer
            // into raw storage.
            std::memcpy(&fourth, reinterpret_cast<BYTE*>(c) + kFourthOption, sizeof fourth);
            // Recorded before the answer is chosen, so that sent.size() - 1 below is the position
            // of this very command, and refused commands are listed too.
            sent.push_back({c->docCmd, c->lUseIndex, c->lIndex, c->args.lCmdFlags, fourth,
                            c->docId.id.holdfast.achItemId});
            const HRESULT hr = answer ? answer(sent.size() - 1, c) : S_OK;
            // The variant is emptied and then rewritten from the object, which is how an error
            // block set by answer reaches the caller. The object may be freed only after that.
            plat::VariantClear(command);
            vyxdmobj_ObjectWriteToVariant(command, object);
            vyxdmobj_ObjectAllocFree(&object);
            return hr;
        };
    }
};

DocId docId(const char* item)
{
    DocId id{};
    vyxdmobj_DocIdSetIdAndVersion(&id, vyxLibTypeHoldfastMgr, item, "1");
    return id;
}

} // namespace

TEST(VersionCommands, EachCommandSendsItsDocumentCommandAndOptions)
{
    DriverRef driver(HoldfastDriver::create());
    Recorder recorder;
    recorder.attach(driver.get());
    const struct {
        LONG cmdId;
        Sent expected;   // code, first, second, third, fourth
    } cases[] = {
        {45, {vyxDmDocCmdIndex, 1, 0, 0, 0, ""}},
        {47, {vyxDmDocCmdIndex, 1, 1, 0, 0, ""}},
        {44, {vyxDmDocCmdArchive, 0, 0, 1, 0, ""}},
        {49, {vyxDmDocCmdArchive, 0, 0, 0, 0, ""}},
        {48, {vyxDmDocCmdMakePermanent, 0, 0, 1, 0, ""}},
        {61, {vyxDmDocCmdMakePermanent, 0, 0, 0, 0, ""}},
        {223, {vyxDmDocCmdIndex, 0, 0, 0, 0, ""}},
        {227, {vyxDmDocCmdOnlineLimit, 0, 0, 7, 9, ""}},
        {46, {vyxDmDocCmdVersionHistory, 0, 0, 7, 0, ""}},
    };
    for (const auto& c : cases) {
        recorder.sent.clear();
        Command command(c.cmdId);
        // Two distinct values show where each word ends up: 227 passes 7 as third and 9 as fourth
        // option, 46 passes on only the 7, and the other commands send fixed options whatever the
        // words hold.
        command.at<LONG>(kArgumentWord0) = 7;
        command.at<LONG>(kArgumentWord1) = 9;
        // The command's own document and the listed one differ, so the recorded item tells which
        // of them was used: the history (46) takes the current document, the others take the list.
        command.docId() = docId("CURRENT");
        DocIds ids;
        ids.add(docId("LISTED"));
        Reply reply;
        send(driver.get(), command, &ids, reply);
        EXPECT_EQ(reply.hr, S_OK) << c.cmdId;
        ASSERT_EQ(recorder.sent.size(), 1u) << c.cmdId;
        const Sent& s = recorder.sent[0];
        EXPECT_EQ(s.code, c.expected.code) << c.cmdId;
        EXPECT_EQ(s.first, c.expected.first) << c.cmdId;
        EXPECT_EQ(s.second, c.expected.second) << c.cmdId;
        EXPECT_EQ(s.third, c.expected.third) << c.cmdId;
        EXPECT_EQ(s.fourth, c.expected.fourth) << c.cmdId;
        EXPECT_EQ(s.item, c.cmdId == 46 ? "CURRENT" : "LISTED") << c.cmdId;
    }
}

TEST(VersionCommands, FirstFailureWinsAndTheRestAreTried)
{
    DriverRef driver(HoldfastDriver::create());
    Recorder recorder;
    recorder.attach(driver.get());
    // The second document fails with kRefused and the third with E_FAIL. Two different codes are
    // needed to tell a kept first failure from one overwritten by the last.
    recorder.answer = [](std::size_t index, DocCmd* c) {
        if (index == 0)
            return S_OK;
        auto* error = reinterpret_cast<VyxErrorBlock*>(c->errorDesc);
        error->hrCode = index == 1 ? kRefused : E_FAIL;
        return error->hrCode;
    };
    for (LONG cmdId : {44, 45, 48}) {
        recorder.sent.clear();
        Command command(cmdId);
        DocIds ids;
        for (const char* item : {"ONE", "TWO", "THREE"})
            ids.add(docId(item));
        Reply reply;
        send(driver.get(), command, &ids, reply);
        EXPECT_EQ(reply.hr, kRefused) << cmdId;
        EXPECT_EQ(command.failure(), kRefused) << cmdId << ": the object layer's error block";
        EXPECT_EQ(recorder.sent.size(), 3u) << cmdId << ": the third document is still tried";
    }
    // Content index and online limit report no failure.
    for (LONG cmdId : {223, 227}) {
        // The failing answer is still installed and sent is not cleared, so positions go on from
        // 3, after the three documents of command 48. Every document here, even the first, is
        // therefore answered with E_FAIL, and the command must still return S_OK.
        Command command(cmdId);
        DocIds ids;
        ids.add(docId("ONE"));
        ids.add(docId("TWO"));
        Reply reply;
        send(driver.get(), command, &ids, reply);
        EXPECT_EQ(reply.hr, S_OK) << cmdId;
    }
}

TEST(VersionCommands, ANewVersionWithoutAFileChecksOutThenInWithTheArgumentBits)
{
    DriverRef driver(HoldfastDriver::create());
    Recorder recorder;
    recorder.attach(driver.get());
    const struct {
        // The first word chooses between 0x1 and 0x2, and 0x8 is present in each row. The second
        // word adds 0x4 only together with the first: words 1 and 1 give 13, 1 and 0 give 9, 0 and
        // 1 give 10.
        LONG word0, word1, checkinFlags;
    } cases[] = {{1, 1, 0x1 | 0x4 | 0x8}, {1, 0, 0x1 | 0x8}, {0, 1, 0x2 | 0x8}};
    for (const auto& c : cases) {
        recorder.sent.clear();
        Command command(32);
        command.at<LONG>(kArgumentWord0) = c.word0;
        command.at<LONG>(kArgumentWord1) = c.word1;
        DocIds ids;
        ids.add(docId("ONE"));
        Reply reply;
        send(driver.get(), command, &ids, reply);
        EXPECT_EQ(reply.hr, S_OK);
        ASSERT_EQ(recorder.sent.size(), 2u) << c.word0 << c.word1;
        EXPECT_EQ(recorder.sent[0].code, vyxDmDocCmdCheckout);
        EXPECT_EQ(recorder.sent[0].third, 1);
        EXPECT_EQ(recorder.sent[1].code, vyxDmDocCmdCheckin);
        EXPECT_EQ(recorder.sent[1].third, c.checkinFlags) << c.word0 << c.word1;
    }
    // A failed check-out goes on to the next document without a check-in.
    recorder.sent.clear();
    // Position 0 is the check-out of ONE. Its refusal leaves three commands in all: that
    // check-out, then the check-out and check-in of TWO. The reply is still S_OK.
    recorder.answer = [](std::size_t index, DocCmd*) { return index == 0 ? kRefused : S_OK; };
    Command command(32);
    DocIds ids;
    ids.add(docId("ONE"));
    ids.add(docId("TWO"));
    Reply reply;
    send(driver.get(), command, &ids, reply);
    EXPECT_EQ(reply.hr, S_OK);
    ASSERT_EQ(recorder.sent.size(), 3u);
    EXPECT_EQ(recorder.sent[1].item, "TWO");
}

// The history's rows: each version listed with its own row, though a search
// by the document's id would answer only its current version.
TEST(VersionCommands, TheHistoryOfAStoredDocumentAndOfAMissingOne)
{
    // No recorder is attached here, so the document commands are carried out on the driver's
    // repository, which the setup connection fills directly.
    DriverRef driver(HoldfastDriver::create());
    hf::Connection setup;
    setup.connect(driver->repository(), cmdtest::kAdminUser, cmdtest::kAdminPassword);
    hf::ItemTypeDef type;
    type.name = "Sheet";
    type.classification = 2;
    setup.definitions().addItemType(type);
    auto item = setup.createItem("Sheet", hf::kSemanticDocument);
    item->add();
    item->checkOut();
    // Adding the item made version 1; this update stores version 2 and ends the check-out, which
    // gives the history two versions to list.
    item->update(hf::kUpdateNewVersion | hf::kUpdateCheckIn);

    Command command(46);
    vyxdmobj_DocIdSetIdAndVersion(&command.docId(), vyxLibTypeHoldfastMgr, item->pid().itemId.c_str(), "");
    command.at<LONG>(kArgumentWord0) = 10;   // the versions wanted
    Reply reply;
    send(driver.get(), command, nullptr, reply);
    EXPECT_EQ(reply.hr, S_OK);
    DocSearchResults rows{};
    ASSERT_EQ(vyxdmobj_DocSearchResultsCreateFromVariant(&rows, &reply.extra), S_OK);
    std::vector<std::string> versions;
    for (DWORD row = 0; row < rows.dwNumRows; ++row) {
        DocId id{};
        // A row without a readable id adds nothing to versions, so it would show up as a missing
        // entry in the comparison below.
        if (vyxdmobj_DocIdGetFromDocSearchResults(&id, &rows, row) == S_OK) {
            EXPECT_EQ(std::string(id.id.holdfast.achItemId), item->pid().itemId);
            versions.emplace_back(id.id.holdfast.achVersion);
        }
    }
    vyxdmobj_DocSearchResultsFree(&rows);
    // Sorting leaves the order of the history's rows out of the check.
    std::sort(versions.begin(), versions.end());
    EXPECT_EQ(versions, (std::vector<std::string>{"1", "2"}));
    // Counted before the next command is sent, since the missing document's history would add to
    // the total.
    EXPECT_EQ(driver->calls(Call::DocCmd), 3) << "the history, then each version's row";

    Command missing(46);
    vyxdmobj_DocIdSetIdAndVersion(&missing.docId(), vyxLibTypeHoldfastMgr, "NOSUCHITEM0000000000000000", "");
    Reply refused;
    send(driver.get(), missing, nullptr, refused);
    // A failing HRESULT is negative. The exact code is left open, but the command's own error
    // block must report the same one as the reply.
    EXPECT_LT(refused.hr, 0);
    EXPECT_EQ(missing.failure(), refused.hr);
}
