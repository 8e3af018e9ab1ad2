// The export frame, the return-code tables, handles and notifiers.

#include "imaging/api/export.h"
#include "imaging/api/frame.h"
#include "imaging/foundation/str.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace vexa;

// Runs a small export through the frame and checks what it returns and what it leaves in the
// return record, then tests what lies beneath: how error chains become return codes, how chains
// grow and are read back, which kinds count as which, and how notifiers reach a client. Doc and
// Page are minimal exported objects with real handles, and queryPages is the export called on
// them. The notifier tests share gCalls, which both callbacks write and which has to be cleared
// before its count means anything.
constexpr const char* kUnit = "frametest";

class Doc : public ExportNfy {
public:
    Doc() : ExportNfy(kSimKindDocument) {}
    Error pages(std::int32_t& out)
    {
        // The count is written whatever failWith holds, so a test can tell a run that ended in a
        // warning from one that never happened.
        out = pageCount;
        return failWith;
    }
    std::int32_t pageCount = 3;
    Error failWith = 0;
};

// A live object of the wrong kind: its handle is real, so only the kind check can refuse it.
class Page : public ExportNfy {
public:
    Page() : ExportNfy(kSimKindPage) {}
};

// An export built on the frame, as the toolkit's are: a document handle, an
// output, one internal operation.
std::int32_t queryPages(SimHandle document, std::int32_t* count, rcStruct* rc)
{
    ExportFrame call("simtdoc", 0x70411, rc);
    Doc* doc = nullptr;
    // The order matters twice: a bad handle is reported even when the output is null too, and doc
    // is dereferenced only after handle() has filled it in.
    if (call.handle(document, kSimKindDocument, doc) && call.output(count))
        call.run(doc->pages(*count), __LINE__);
    // Reached on every path, so refused calls and completed ones deliver their code in the same
    // way.
    return call.finish();
}

TEST(ExportFrame, ChecksInOrderAndStoresTheReturnCode)
{
    auto doc = std::unique_ptr<Doc>(new Doc);
    auto page = std::unique_ptr<Page>(new Page);
    std::int32_t count = -1;
    // The 77 is a return code no case expects, so a record the export failed to write shows up.
    rcStruct rc{44, 77};

    EXPECT_EQ(queryPages(doc->handle(), &count, nullptr), kSimNoReturnRecord);
    EXPECT_EQ(count, -1) << "nothing runs without a return record";

    struct Case {
        const char* what;
        SimHandle handle;
        std::int32_t* out;
        std::int32_t code;
    } cases[] = {
        {"a page where a document is expected", page->handle(), &count, kSimBadHandle},
        {"a null handle", 0, &count, kSimBadHandle},
        {"a made-up handle", 0x12345678, &count, kSimBadHandle},
        {"the handle is checked before the output", 0, nullptr, kSimBadHandle},
        {"a null output after a good handle", doc->handle(), nullptr, kSimNoOutput},
    };
    for (const Case& c : cases) {
        // Four cases in a row expect kSimBadHandle; without this reset the code left by one would
        // satisfy the check of the next.
        rc.returnCode = 77;
        EXPECT_EQ(queryPages(c.handle, c.out, &rc), c.code) << c.what;
        EXPECT_EQ(rc.returnCode, c.code) << c.what;
        EXPECT_EQ(rc.size, 44u) << c.what;
        // Still -1 means that Doc::pages was not entered, since it writes the count before
        // anything else.
        EXPECT_EQ(count, -1) << c.what;
    }

    EXPECT_EQ(queryPages(doc->handle(), &count, &rc), 0);
    // The zero has to be stored as well: the record still holds kSimNoOutput from the last refused
    // case.
    EXPECT_EQ(rc.returnCode, 0);
    EXPECT_EQ(count, 3);

    // failWith stays set until it is assigned again, so each step below replaces it before
    // calling.
    doc->failWith = makeError(515, kUnit, __LINE__);
    EXPECT_EQ(queryPages(doc->handle(), &count, &rc), 3072) << "file not found";
    EXPECT_EQ(rc.returnCode, 3072);

    doc->failWith = makeWarning(4, kUnit, __LINE__);
    // The earlier runs left 3 here; only a fresh -1 proves that the run with a warning wrote its
    // output.
    count = -1;
    EXPECT_EQ(queryPages(doc->handle(), &count, &rc), 3401) << "a warning still lets the export run";
    EXPECT_EQ(count, 3);

    // The handle is taken while the object lives, because afterwards there is nothing left to ask
    // for it.
    const SimHandle gone = doc->handle();
    doc.reset();
    EXPECT_EQ(queryPages(gone, &count, &rc), kSimBadHandle) << "a destroyed object's handle";
}

TEST(ExportFrame, ReturnCodeTables)
{
    struct Case {
        Error chain;
        std::int32_t code;
    } cases[] = {
        {0, 0},
        {makeError(1, kUnit, __LINE__), 5001},
        {makeError(515, kUnit, __LINE__), 3072},
        {makeError(516, kUnit, __LINE__), 3070},
        {makeError(1105, kUnit, __LINE__), 3400},
        {makeError(2, kUnit, __LINE__), 6307},
        {makeError(0x250, kUnit, __LINE__), 6307},
        {makeError(9999, kUnit, __LINE__), 6307},
        {makeWarning(4, kUnit, __LINE__), 3401},
        {makeWarning(12, kUnit, __LINE__), 3400},
        {makeWarning(1027, kUnit, __LINE__), 6338},
        {makeWarning(1313, kUnit, __LINE__), 0},
        {makeWarning(9999, kUnit, __LINE__), 0},
    };
    // Severity takes part in the choice, not just the code: 9999 gives 6307 as an error but 0 as a
    // warning. Codes without an entry of their own are therefore still reported when they are
    // errors.
    for (const Case& c : cases)
        EXPECT_EQ(ReturnCodeFromError(c.chain), c.code) << std::hex << c.chain;
}

TEST(ErrorRecords, CarrySeverityCodeAndTheCallSitesTheyPassed)
{
    const Error origin = makeError(515, "file", 212, 2);
    EXPECT_TRUE(isError(origin));
    EXPECT_EQ(codeOf(origin), 515);
    Error chain = 0;
    // A true result tells the caller to stop. The record added here names the call site but keeps
    // the code 515 of the failure it passes on.
    EXPECT_TRUE(passOn(chain, origin, "simtsrc", 88));
    EXPECT_EQ(codeOf(chain), 515);
    EXPECT_TRUE(isError(chain));
    char text[200];
    vexamem_DescribeError(chain, text, sizeof text);
    // The newest site comes first and the origin last, with the detail given to makeError.
    EXPECT_STREQ(text, "error 515 at simtsrc:88 <- file:212 (detail 2)");

    Error kept = 0;
    // False does not mean the warning was dropped: it has joined the chain, as the code 0x251
    // below shows.
    EXPECT_FALSE(passOn(kept, makeWarning(0x251, "list", 5), "strlist", 9)) << "a warning lets the caller go on";
    EXPECT_FALSE(isError(kept));
    EXPECT_EQ(codeOf(kept), 0x251);
    EXPECT_FALSE(passOn(kept, 0, "strlist", 10));
    EXPECT_EQ(codeOf(kept), 0x251) << "a 0 handle leaves the chain";

    EXPECT_NE(vexamem_CreateError(kVexaSeverityWarning, 0, 0, 0, 1, "x"), 0u) << "every record is a handle";
    // The fourth argument links the new record to an earlier one. Having code 0 itself, it reports
    // the 515 and the error severity of that origin, although it was created as a warning.
    EXPECT_EQ(codeOf(vexamem_CreateError(kVexaSeverityWarning, 0, 0, origin, 1, "x")), 515);
    EXPECT_TRUE(isError(vexamem_CreateError(kVexaSeverityWarning, 0, 0, origin, 1, "x")))
        << "a record of code 0 stands for the earlier failure";
}

TEST(ErrorRecords, AStatusJoinsTheCallersChainAndItsRecordsCanBeRead)
{
    // A warning of an earlier step, then a callee's error: the chain is an
    // error of the newest code and still reaches the warning.
    Error chain = 0;
    passOn(chain, makeWarning(1027, "dsmgr", 40, 7), "simtenv", 1);
    EXPECT_TRUE(passOn(chain, makeError(1104, "dsmodule", 50, 3), "dsmgr", 2));
    EXPECT_TRUE(isError(chain));
    EXPECT_EQ(codeOf(chain), 1104);
    VexaErrorRecord warned{}, failed{};
    ASSERT_TRUE(vexamem_FindError(chain, 1027, &warned));
    EXPECT_EQ(warned.detail, 7u);
    EXPECT_EQ(warned.line, 40);
    EXPECT_STREQ(warned.source, "dsmgr");
    EXPECT_EQ(warned.severity, std::uint32_t{kVexaSeverityWarning});
    ASSERT_TRUE(vexamem_FindError(chain, 1104, &failed));
    EXPECT_EQ(failed.detail, 3u);
    EXPECT_EQ(failed.severity, std::uint32_t{kVexaSeverityError});

    // A warning passed on after an error leaves the chain an error.
    passOn(chain, makeWarning(0x251, "list", 5), "dsmgr", 3);
    // Severity and code follow different rules: an error anywhere in the chain keeps it an error,
    // while the code is that of the newest status, here the warning's 0x251.
    EXPECT_TRUE(isError(chain));
    EXPECT_EQ(codeOf(chain), 0x251);
    VexaErrorRecord site{};
    // Only the newest record is read, so the line is 3, where passOn was called, and not 5, where
    // the warning was made.
    ASSERT_TRUE(vexamem_QueryError(chain, &site));
    EXPECT_EQ(site.line, 3);
    EXPECT_NE(site.earlier, 0u);
    // A code that is not in the chain gives false, and the output may be null when only the answer
    // matters.
    EXPECT_FALSE(vexamem_FindError(chain, 515, nullptr));
    EXPECT_FALSE(vexamem_QueryError(0, &site));
}

TEST(ExportedObjects, KindsAndTheirParents)
{
    struct Case {
        std::uint32_t own, asked;
        bool is;
    } cases[] = {
        {kSimKindBufferSourceWithCompletion, kSimKindBufferSource, true},
        {kSimKindBufferSourceWithCompletion, kSimKindByteSource, true},
        {kSimKindBufferSourceWithCompletion, kSimKindSource, true},
        {kSimKindPage, kSimKindResource, true},
        {kSimKindPage, kSimKindPresObject, false},
        {kSimKindImage, kSimKindPresObject, true},
        {kSimKindImage, kSimKindResource, true},
        {kSimKindResourceRef, kSimKindPresObject, true},
        {kSimKindFileSource, kSimKindBufferSource, false},
        {kSimKindDSManager, kSimKindDSManager, true},
        {kSimKindDSManager, kSimKindDocument, false},
        {kSimKindDisplay, kSimKindSource, false},
        {300, 300, true},
        {300, kSimKindSource, false},
    };
    // The relation holds across several levels and in one direction: a buffer source with
    // completion is also a byte source and a source. Kind 300 matches itself and nothing else
    // asked here.
    for (const Case& c : cases)
        EXPECT_EQ(Export::kindIsKindOf(c.own, c.asked), c.is) << c.own << " as " << c.asked;
    EXPECT_FALSE(Export::isKindOf(nullptr, kSimKindDocument));
}

struct Calls {
    int count = 0;
    std::uintptr_t first = 0, second = 0, user = 0;
    std::string name;
    std::uint32_t length = 0, codePage = 0;
};
// Each callback overwrites the values of the call before, while count goes on adding up until a
// test assigns an empty Calls.
Calls gCalls;

void pairCallback(std::uintptr_t first, std::uintptr_t second, std::uintptr_t user)
{
    ++gCalls.count;
    gCalls.first = first;
    gCalls.second = second;
    gCalls.user = user;
}

void nameCallback(std::uintptr_t name, std::uintptr_t slot, std::uintptr_t user)
{
    const auto* n = reinterpret_cast<const SIMNLSNAME*>(name);
    ++gCalls.count;
    // The copy goes by length because the text has no terminating zero, and it lets the test
    // compare the name after notify has returned.
    gCalls.name.assign(n->text, n->length);
    gCalls.length = n->length;
    gCalls.codePage = n->codePage;
    gCalls.second = slot;
    gCalls.user = user;
}

TEST(Notifiers, CallTheClientForTheirOwnEventOnly)
{
    gCalls = {};
    std::unique_ptr<Notifier> pageAdded(
        Notifier::fromDocumentRecord(SimNotificationRecord{0, pairCallback, 42, 0}));
    ASSERT_TRUE(pageAdded);
    // The record's number is not the event: number 0 makes a notifier for event 2.
    EXPECT_EQ(pageAdded->event(), 2u);
    EXPECT_EQ(pageAdded->kind(), kSimKindNotifier);
    // The objects told of reach the client as their handles.
    Notifier document(1, nullptr, 0, false), page(2, nullptr, 0, false);
    // The pair holds addresses of objects, while the callback is expected to see handles, so
    // notify does the conversion. Passing false as its last argument keeps this stack pair from
    // being released.
    NotifyPair pair{reinterpret_cast<std::uintptr_t>(&document), reinterpret_cast<std::uintptr_t>(&page)};
    EXPECT_TRUE(isError(pageAdded->notify(3, &pair, false))) << "another event is refused";
    EXPECT_EQ(gCalls.count, 0);
    EXPECT_EQ(pageAdded->notify(2, &pair, false), 0u);
    EXPECT_EQ(gCalls.count, 1);
    EXPECT_EQ(gCalls.first, document.handle());
    EXPECT_EQ(gCalls.second, page.handle());
    EXPECT_EQ(gCalls.user, 42u);
    // A number without a notifier yields null, so callers have to test the result before using it.
    EXPECT_EQ(Notifier::fromDocumentRecord(SimNotificationRecord{2, pairCallback, 0, 0}), nullptr);
    EXPECT_EQ(Notifier::forPageEvent(7, pairCallback, 0, false), nullptr);

    // Event 5 hands the name's text, length and code page apart, the text
    // without a terminating zero.
    std::unique_ptr<Notifier> locate(Notifier::fromDocumentRecord(SimNotificationRecord{5, nameCallback, 5, 0}));
    NLStr name("C0H200A0", 500);
    Resource* slot = nullptr;
    NotifyNameRequest request{&name, &slot};
    EXPECT_EQ(locate->notify(5, &request, false), 0u);
    EXPECT_EQ(gCalls.name, "C0H200A0");
    EXPECT_EQ(gCalls.length, 8u);
    EXPECT_EQ(gCalls.codePage, 500u);
    // The client answers in a place for a handle, never in the model's slot.
    EXPECT_NE(gCalls.second, 0u);
    EXPECT_NE(gCalls.second, reinterpret_cast<std::uintptr_t>(&slot));
    EXPECT_EQ(slot, nullptr) << "no answer, nothing found";
}

TEST(Notifiers, FreeTheUserDataTheyOwnOnce)
{
    // The sanitizer's leak and double-free checks watch the block.
    void* block = nullptr;
    ASSERT_EQ(vexamem_Allocate(64, &block, __LINE__, kUnit), 0u);
    // The true hands the block to the notifier; from here on the test must not free it.
    auto* owning = Notifier::forPageEvent(4, pairCallback, reinterpret_cast<std::uintptr_t>(block), true);
    ASSERT_TRUE(owning);
    // Data handed over with the flag is released after the call.
    auto* data = static_cast<NotifyPair*>(vexamem_ObjectMemory(sizeof(NotifyPair)));
    Notifier page(4, nullptr, 0, false);
    *data = NotifyPair{reinterpret_cast<std::uintptr_t>(&page), 0};
    // The flag gives the pair away, so data must not be touched after this call. It covers the
    // pair alone; the user block lives until the notifier is deleted.
    EXPECT_EQ(owning->notify(4, data, true), 0u);
    delete owning;
}

} // namespace
