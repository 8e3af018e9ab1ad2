// server/commands/areas/cflbs/tests/cflbs_test.cpp — the library domain's
// configuration server through the configuration dispatcher, over the real
// object layer: the request protocol on notification requests (also between
// processes), folders and their links, value lists.

#include "server/commands/areas/cflbs/vyxcflbs.h"
#include "server/commands/dispatch/cfgs/vyxcfgs.h"
#include "server/commands/tests/support/cfgtesting.h"
#include "server/commands/tests/support/brixomdriver.h"
#include "server/commands/tests/support/velcordriver.h"
#include "server/commands/tests/support/holdfastdriver.h"
#include "server/repository/holdfast/holdfast.h"
#include "server/commands/utilities/cfuts/vyxcfreq.h"
#include "server/commands/utilities/cfuts/vyxcfuts.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/session/foldersecurity.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace cmdtest;

namespace {

// Builds a bare command that carries just a code and sends it with the object to the object entry.
// The object goes in by pointer, so what the server writes, such as a new short id, is in the
// caller's record afterwards. A command that needs more fields, such as a parent path, is built
// with folderCommand instead.
HRESULT run(LONG code, const Object& object, IVyxDmsLibrary* driver)
{
    Object c = command(code);
    return VyxCfgServerObjectCmd(as<CfgCmd>(c), object.get(), driver);
}

// Gives a test one driver of the chosen type. The tests reach it through d(), which is usable once
// SetUp has run, as the pointer is null before that.
template <class Driver>
class CfLbSOn : public ::testing::Test {
protected:
    void SetUp() override
    {
        driver = std::make_unique<Ref<Driver>>(Driver::create());
        // The branch is compiled for the double alone, so the other driver types need no cfgServer
        // member. The callback sends list commands that reach the driver back into the dispatcher
        // with the same driver. It captures the fixture, which owns the driver.
        if constexpr (std::is_same_v<Driver, HoldfastDriver>)
            (*driver)->cfgServer = [this](::CfgCmd* c, utlVyxList* objects) {
                return VyxCfgServerListCmd(c, objects, nullptr, nullptr, d());
            };
    }
    Driver* d() { return driver->get(); }

    std::unique_ptr<Ref<Driver>> driver;
};

// On the double for the tests that inject faults or count calls, and on the
// real drivers of the library types for the others.
using CfLbS = CfLbSOn<HoldfastDriver>;
// The base depends on the type parameter, so typed tests must write this->d(); a plain d() would
// not be looked up in the base.
template <class Driver>
class RealCfLbS : public CfLbSOn<Driver> {};
TYPED_TEST_SUITE(RealCfLbS, cmdtest::AllRealDrivers, cmdtest::RealDriverNames);

// ---- Notification requests ----------------------------------------------------------

NotifyRequest* notify(const Object& o) { return as<NotifyRequest>(o); }

// Leaving shortId empty makes the new command draw an id. A given id is a wish: when it is taken,
// the server picks another and writes it into the record, so tests must read the id back from the
// record.
Object notificationRequest(const char* item, const char* shortId = "")
{
    Object r = make(vyxDmObjTypeNotificationRequest);
    notify(r)->docId.lLibType = vyxLibTypeHoldfastMgr;
    vyxutil_utlSafeStrcpy(notify(r)->docId.id.holdfast.achItemId, sizeof notify(r)->docId.id.holdfast.achItemId, item);
    vyxutil_utlSafeStrcpy(notify(r)->docId.id.holdfast.achVersion, sizeof notify(r)->docId.id.holdfast.achVersion, "1");
    vyxutil_utlSafeStrcpy(r->hdr.achShortId, sizeof r->hdr.achShortId, shortId);
    return r;
}

// A copy of a stored request, to ask the lock as a processor would.
Object asProcessor(const Object& request, const char* owner, LONG status)
{
    // The record is copied byte for byte, which relies on NotifyRequest owning no memory: an owned
    // part would end up in two records and be freed twice.
    Object r = make(vyxDmObjTypeNotificationRequest);
    std::memcpy(r.get(), request.get(), sizeof(NotifyRequest));
    // The status is the low four bits of dwFlags, and the bits above are kept. Flags 0x15 with
    // status 3 become 0x13. A status above 15 would spill into the higher bits, where 0x10 is the
    // retry flag.
    notify(r)->dwFlags = (notify(r)->dwFlags & ~0xFu) | static_cast<DWORD>(status);
    vyxutil_utlSafeStrcpy(notify(r)->achText2, sizeof notify(r)->achText2, owner);
    return r;
}

// Reads into a copy, so the caller's record keeps what it had and can be compared with the stored
// one. A failed read is reported as a test failure, but the caller still gets a record back. To
// ask whether something is stored at all, use the overload that returns bool.
Object stored(const Object& request, ScratchLibrary* driver)
{
    Object r = make(vyxDmObjTypeNotificationRequest);
    std::memcpy(r.get(), request.get(), sizeof(NotifyRequest));
    EXPECT_EQ(driver->readObject(r.get()), S_OK);
    return r;
}

TYPED_TEST(RealCfLbS, NotificationRequestsFollowTheRequestProtocol)
{
    Object request = notificationRequest("A1001");
    vyxutil_utlSafeStrcpy(notify(request)->achTextA, sizeof notify(request)->achTextA, "kept text");
    ASSERT_EQ(run(vyxDmCfgCmdNew, request, this->d()), S_OK);
    ASSERT_NE(request->hdr.achShortId[0], '\0') << "a fresh short id";
    EXPECT_STREQ(notify(stored(request, this->d()))->achTextA, "kept text");

    // A second request drawn at once never takes the first one's id.
    Object second = notificationRequest("A1001", request->hdr.achShortId);
    // The second request asks for the very id the first one holds, so the new command has to
    // notice the clash and move on.
    ASSERT_EQ(run(vyxDmCfgCmdNew, second, this->d()), S_OK);
    EXPECT_STRNE(second->hdr.achShortId, request->hdr.achShortId);

    // Locks: the first owner wins; another owner is refused without a write.
    struct Step {
        // The rows run in order against one stored request, and each relies on the state the row
        // before it left. Owners are compared without regard to case, yet the new spelling is
        // stored: "PROC-a" passes as "proc-A" and replaces it. The last row shows that a lock
        // write asking for status 1 goes through even while proc-B holds the request at status 3.
        const char* what;
        LONG code;
        const char* owner;
        LONG status;
        HRESULT result;
        const char* storedOwner;
        LONG storedStatus;
    } steps[] = {
        {"lock by A", kCfgCmdRequestLock, "proc-A", 3, S_OK, "proc-A", 3},
        {"A again", kCfgCmdRequestLock, "PROC-a", 3, S_OK, "PROC-a", 3},
        {"lock by B", kCfgCmdRequestLock, "proc-B", 3, kCfRequestLockedByAnother, "PROC-a", 3},
        {"status by A releases", vyxDmCfgCmdSetStatus, "", 5, S_OK, "", 5},
        {"lock by B", kCfgCmdRequestLock, "proc-B", 3, S_OK, "proc-B", 3},
        {"write without the locked status", kCfgCmdRequestLock, "proc-C", 1, S_OK, "proc-C", 1},
    };
    for (const Step& s : steps) {
        // The copy comes from the record as it was when created, not from the store, so it knows
        // nothing of the current owner. The refusal of proc-B can therefore come only from what
        // the server reads back.
        Object asked = asProcessor(request, s.owner, s.status);
        // Lock writes touch only the lock fields.
        vyxutil_utlSafeStrcpy(notify(asked)->achTextA, sizeof notify(asked)->achTextA, "client's own text");
        EXPECT_EQ(run(s.code, asked, this->d()), s.result) << s.what;
        Object now = stored(request, this->d());
        EXPECT_STREQ(notify(now)->achText2, s.storedOwner) << s.what;
        EXPECT_EQ(static_cast<LONG>(notify(now)->dwFlags & 0xF), s.storedStatus) << s.what;
        EXPECT_STREQ(notify(now)->achTextA, "kept text") << s.what;
    }

    // The retry field and its flag.
    Object before = stored(request, this->d());
    // The flag is set through the driver, past the server, so that the command below has something
    // to clear. The stored status is still 1 from the last lock step.
    notify(before)->dwFlags |= 0x10;
    ASSERT_EQ(this->d()->writeObject(before.get()), S_OK);
    Object retry = asProcessor(request, "", 1);
    // The command must store the value, drop the 0x10 flag and leave the status in the low four
    // bits, all in one write. The checks after it cover the three separately.
    notify(retry)->lValue2 = 42;
    EXPECT_EQ(run(vyxDmCfgCmdCopyField, retry, this->d()), S_OK);
    Object after = stored(request, this->d());
    EXPECT_EQ(notify(after)->lValue2, 42);
    EXPECT_EQ(notify(after)->dwFlags & 0x10, 0u);
    EXPECT_EQ(notify(after)->dwFlags & 0xF, 1u);

    // The call-back, codes without meaning, a request that is not stored.
    Object callback = command(20);
    // The field starts at 7 so that a zero afterwards proves the server wrote it.
    setLong(callback.get(), 1044, 7);
    EXPECT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(callback), request.get(), this->d()), S_OK);
    EXPECT_EQ(getLong(callback.get(), 1044), 0);
    // The request is stored and readable here, so these two failures come from the codes
    // themselves, which have no meaning for a notification request.
    EXPECT_EQ(run(vyxDmCfgCmdSetField, request, this->d()), E_FAIL);
    EXPECT_EQ(run(kCfgCmdRequestUnlock, request, this->d()), E_FAIL);
    // No request was created under this id, so the commands must fail instead of creating one. For
    // the lock the check asks just for a failure code, since which one comes back is left open.
    Object missing = notificationRequest("A1001", "999");
    EXPECT_EQ(run(vyxDmCfgCmdSetStatus, missing, this->d()), E_FAIL);
    EXPECT_EQ(run(vyxDmCfgCmdCopyField, missing, this->d()), E_FAIL);
    EXPECT_LT(run(kCfgCmdRequestLock, missing, this->d()), 0);
}

TEST_F(CfLbS, NewRequestGivesUpWhenEveryIdIsTaken)
{
    int reads = 0;
    int writes = 0;
    // Returning nullopt lets the double handle the call as usual, while a result replaces its
    // answer. Here a read is answered with success at once, which to the server means that the id
    // is taken.
    d()->intercept = [&](Call call, VARIANT* cmd, VARIANT*) -> std::optional<HRESULT> {
        if (call != Call::ObjectCmd)
            return std::nullopt;
        Object c = make(vyxDmObjTypeObjectCmd);
        // The operation travels packed in a variant, so it has to be unpacked before it can be
        // told apart. Operation 2 is counted as a read and anything else as a write.
        vyxdmobj_ObjectCreateFromVariant(c.get(), cmd);
        if (as<ObjectCmd>(c)->lOperation == 2) {
            ++reads;
            return S_OK;   // found: the objects sent come back as they were
        }
        ++writes;
        return std::nullopt;
    };
    Object request = notificationRequest("A1002");
    EXPECT_EQ(run(vyxDmCfgCmdNew, request, d()), E_FAIL);
    // Twenty ids are tried before the command gives up with E_FAIL. The write count shows that it
    // stores nothing under an id it could not prove free.
    EXPECT_EQ(reads, 20);
    EXPECT_EQ(writes, 0);
}

TYPED_TEST(RealCfLbS, RequestsAreFiledUnderTheSessionsUser)
{
    this->d()->addUser("bob", "bob-secret");
    ASSERT_EQ(this->d()->loginAs("bob", "bob-secret"), S_OK);
    // The three kinds keep the user's name at the same offset, 1144, in a field of 65 bytes with
    // its end mark, which is why one loop can serve them. The name put in beforehand must be
    // replaced by that of the logged-in user, whatever the client sent.
    for (LONG kind : {vyxDmObjTypePrintRequest, vyxDmObjTypeRendRequest, vyxDmObjTypeHoldRequest}) {
        Object request = make(kind);
        char* user = reinterpret_cast<char*>(request.get()) + 1144;
        vyxutil_utlSafeStrcpy(user, 65, "mallory");
        EXPECT_EQ(vyxcfuts_requestSetSessionUser(request.get(), this->d()), S_OK) << kind;
        EXPECT_EQ(user, cmdtest::userNameOn<TypeParam>("bob")) << kind;
    }
    // A record of another kind has no such user field at that place, so the call must refuse it
    // and not write at the offset.
    Object other = make(vyxDmObjTypeStateCfg);
    EXPECT_EQ(vyxcfuts_requestSetSessionUser(other.get(), this->d()), E_INVALIDARG);
}

// Each of two processes tries to lock every request for itself at the same
// moment; the exit status says which it won.
TYPED_TEST(RealCfLbS, TwoProcessesNeverBothHoldOneRequest)
{
    // Six is close to the upper limit. The wins come back as one bit per request in the exit
    // status, so six give at most 63, below the failure codes 100 and 101. Seven would reach 127
    // and could be mistaken for them, and an exit status carries just eight bits.
    constexpr int kRequests = 6;
    std::vector<Object> requests;
    for (int i = 0; i < kRequests; ++i) {
        requests.push_back(notificationRequest("A2000", std::to_string(100 + i).c_str()));
        ASSERT_EQ(run(vyxDmCfgCmdNew, requests.back(), this->d()), S_OK);
    }
    // The pipe is the starting gate. Each child blocks in read until the parent writes, so that
    // both begin locking at nearly the same moment.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const char* owners[] = {"proc-A", "proc-B"};
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        children[p] = fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            // The child gives up its copy of the write end. Otherwise its own open end would keep
            // the read below waiting for ever if the parent went away before writing.
            close(go[1]);
            int wins = 0;
            {
                // Each child opens a driver of its own on the same repository, so no connection is
                // shared across the fork. The inner block releases it before the exit below,
                // because _exit runs no destructors.
                Ref<TypeParam> own(TypeParam::open(this->d()->repository()));
                char start;
                // A result other than one byte means the parent closed the pipe without giving the
                // start.
                if (read(go[0], &start, 1) != 1)
                    _exit(100);
                for (int i = 0; i < kRequests; ++i) {
                    // Both children ask for the same requests in the same order, so they meet on
                    // each one. Being refused because the other holds it is a normal outcome; any
                    // other failure ends the child with 101.
                    Object asked = asProcessor(requests[i], owners[p], 3);
                    const HRESULT hr = run(kCfgCmdRequestLock, asked, own.get());
                    if (hr == S_OK)
                        wins |= 1 << i;
                    else if (hr != kCfRequestLockedByAnother)
                        _exit(101);
                }
            }
            // _exit is used so that the child does not return into the test runner or run the exit
            // handlers and buffered output it inherited from the parent.
            _exit(wins);
        }
    }
    close(go[0]);
    // One byte for each child, as each reads exactly one. A child that is still opening its driver
    // finds its byte waiting in the pipe.
    ASSERT_EQ(write(go[1], "gg", 2), 2);
    close(go[1]);
    int wins[2];
    for (int p = 0; p < 2; ++p) {
        int status = 0;
        ASSERT_EQ(waitpid(children[p], &status, 0), children[p]);
        ASSERT_TRUE(WIFEXITED(status));
        wins[p] = WEXITSTATUS(status);
        // A status of 64 or more is one of the failure codes and not a set of wins.
        ASSERT_LT(wins[p], 1 << kRequests) << "process " << p << " failed";
    }
    // If the first process wins requests 0, 1 and 3, its mask is 11 and the other's must be 52.
    // The two have no bit in common, and together they make 63, so each request has exactly one
    // holder.
    EXPECT_EQ(wins[0] & wins[1], 0) << "both held one request";
    EXPECT_EQ(wins[0] | wins[1], (1 << kRequests) - 1) << "a request nobody held";
    // The store must agree with what the processes reported. With a first mask of 11, bit 0 is set
    // and request 0 must name proc-A; bit 2 is clear, so request 2 must name proc-B.
    for (int i = 0; i < kRequests; ++i)
        EXPECT_STREQ(notify(stored(requests[i], this->d()))->achText2, owners[(wins[0] >> i) & 1 ? 0 : 1]) << i;
}

// ---- Folders --------------------------------------------------------------------------------

FolderId rootId()
{
    // The other fields start as zero, so the root names no parent.
    FolderId root{};
    root.dwFlags = 1;
    vyxutil_utlSafeStrcpy(root.achLocalId, sizeof root.achLocalId, kFolderRootId);
    return root;
}

// Returns a reference into the record, where the folder's id starts at offset 500. Writing through
// it changes the folder even though the handle is const, and the reference is good only while the
// record lives. Take a copy to keep an id longer.
FolderId& idOf(const Object& folder) { return *reinterpret_cast<FolderId*>(reinterpret_cast<BYTE*>(folder.get()) + 500); }
// The parent's id lies 19 bytes into the folder id. The pointer leads into the argument, so it
// must not be taken from a temporary.
const char* parentOf(const FolderId& id) { return reinterpret_cast<const char*>(&id) + 19; }

// A folder command of a code with a parent path.
Object folderCommand(LONG code, std::initializer_list<FolderId> path)
{
    // The path goes root first and ends with the folder that becomes the parent. Its length is at
    // 1612 and the nodes follow from 1616 in steps of 488 bytes, so the second node starts at
    // 2104. There is room for fifteen; a longer list would run into the fields behind them.
    Object c = command(code);
    setLong(c.get(), 1612, static_cast<LONG>(path.size()));
    std::size_t i = 0;
    for (const FolderId& f : path)
        std::memcpy(reinterpret_cast<BYTE*>(c.get()) + 1616 + 488 * i++, &f, sizeof f);
    return c;
}

// The server completes the record in place, so the returned folder has its final short id and its
// parent. The path must not contain the new folder itself. A failure is reported, but the test
// goes on with the record.
Object newFolder(ScratchLibrary* d, std::initializer_list<FolderId> path, const char* display, const char* shortId = "")
{
    Object folder = make(vyxDmObjTypeFolder);
    vyxutil_utlSafeStrcpy(idOf(folder).achLocalId, sizeof idOf(folder).achLocalId, shortId);
    vyxutil_utlSafeStrcpy(idOf(folder).achName, sizeof idOf(folder).achName, display);
    Object c = folderCommand(vyxDmCfgCmdNew, path);
    EXPECT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(c), folder.get(), d), S_OK) << display;
    return folder;
}

Object linkTo(std::initializer_list<FolderId> path)
{
    // Nodes are appended root first, and the last one is the folder being linked. The loop checks
    // no limit, so the path must fit the node array.
    Object l = make(vyxDmObjTypeFolderLink);
    for (const FolderId& f : path)
        as<FolderLink>(l)->aNodes[as<FolderLink>(l)->lNodeCount++] = f;
    return l;
}

Object accessEntry(const FolderId& folder, LONG kind, const char* name)
{
    // The kind tells whether the name is that of a user or a group. The level is not set here, so
    // a test that needs one sets lValue before writing the entry.
    Object a = make(vyxDmObjTypeFolderAccess);
    as<FolderAccess>(a)->folder = folder;
    as<FolderAccess>(a)->lNumber = kind;
    vyxutil_utlSafeStrcpy(as<FolderAccess>(a)->achName, sizeof as<FolderAccess>(a)->achName, name);
    return a;
}

// The access entries of a folder as "name:level", found by the access search.
std::vector<std::string> accessOf(ScratchLibrary* d, const FolderId& folder)
{
    Object search = make(vyxDmObjTypeVyxSearch);
    setLong(search.get(), 500, 10);
    setLong(search.get(), 504, 17);
    setLong(search.get(), 1280, vyxDmObjTypeFolderAccess);
    setLong(search.get(), 1556, 2000);
    // The folder whose entries are wanted goes into the search record as a whole id, placed after
    // the general search fields.
    std::memcpy(reinterpret_cast<BYTE*>(search.get()) + 1840, &folder, sizeof folder);
    utlVyxList found{};
    EXPECT_EQ(VyxCfgServerSearchCmd(as<VyxSearch>(search), &found, d), S_OK);
    std::vector<std::string> entries;
    for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&found, sizeof(FolderAccessEntry)); ++i) {
        const auto* e = static_cast<const FolderAccessEntry*>(vyxutil_utlVyxListItem(&found, i, sizeof(FolderAccessEntry)));
        entries.push_back(std::string(e->hdr.achName) + ":" + std::to_string(e->lLevel));
    }
    // In name order: the library types list a folder's access in orders of their own.
    std::sort(entries.begin(), entries.end());
    // The list belongs to the caller, and the strings were copied out of it before it is freed.
    vyxdmobj_FolderAccessListFree(&found);
    return entries;
}

bool stored(ScratchLibrary* d, const Object& o)
{
    Object copy = make(o->hdr.objType);
    // For most kinds the header bytes are enough to find the record. A folder link is found by its
    // path, so the whole struct is copied for it. A failed read is an ordinary answer here and
    // does not fail the test by itself.
    std::memcpy(copy.get(), o.get(), 424);
    if (o->hdr.objType == vyxDmObjTypeFolderLink)
        std::memcpy(copy.get(), o.get(), sizeof(FolderLink));
    return SUCCEEDED(d->readObject(copy.get()));
}

TEST_F(CfLbS, FoldersAreCreatedLinkedAndDeletedWithWhatHangsBelow)
{
    const FolderId root = rootId();
    Object a = newFolder(d(), {root}, "Projects");
    // A copy and not a reference, so that the id stays as created whatever later commands do to
    // the record.
    const FolderId idA = idOf(a);
    ASSERT_NE(idA.achLocalId[0], '\0') << "a fresh short id";
    EXPECT_STREQ(a->hdr.achName, idA.achLocalId);
    EXPECT_STREQ(parentOf(idA), kFolderRootId);
    Object b = newFolder(d(), {root, idA}, "Drawings");
    const FolderId idB = idOf(b);
    EXPECT_STREQ(parentOf(idB), idA.achLocalId);

    // Every new folder has its creator's access and its link.
    for (const FolderId& id : {idA, idB})
        EXPECT_EQ(accessOf(d(), id), std::vector<std::string>{"admin:3"}) << id.achLocalId;
    EXPECT_TRUE(stored(d(), linkTo({root, idA})));
    EXPECT_TRUE(stored(d(), linkTo({root, idA, idB})));

    Object elsewhere = newFolder(d(), {root}, "Elsewhere");

    // Reading a link shows each folder's display name with its short id.
    Object get = command(vyxDmCfgCmdGet);
    Object link = linkTo({root, idA, idB});
    EXPECT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(get), link.get(), d()), S_OK);
    // Node 0 is the root, so node 1 is the first real folder of the path. The link was built from
    // ids that hold the plain display name, so the added short id comes from the server.
    EXPECT_EQ(std::string(as<FolderLink>(link)->aNodes[1].achName), std::string("Projects [") + idA.achLocalId + "]");

    // The folders below a folder, found by the exported search.
    utlVyxList below{};
    ASSERT_EQ(vyxcflbs_GetVyxFolderIdList(&below, &idA, d()), S_OK);
    ASSERT_EQ(vyxutil_utlVyxListHeldCount(&below, sizeof(FolderId)), 1u);
    EXPECT_STREQ(static_cast<FolderId*>(vyxutil_utlVyxListItem(&below, 0, sizeof(FolderId)))->achLocalId, idB.achLocalId);
    vyxdmobj_FolderIdListFree(&below);

    // A document filed in B.
    hf::Connection repository;
    // The document is created straight in the repository, past the server under test, because the
    // member record below needs the id of an item that exists.
    repository.connect(d()->repository(), kAdminUser, kAdminPassword);
    auto document = repository.createItem("VYXResource", hf::kSemanticDocument);
    document->setAttribute("VYXObjKey", hf::Value::text("VyxObject\x05filed"));
    document->add();
    const std::string itemId = document->pid().itemId;
    Object member = make(vyxDmObjTypeFolderMember);
    as<FolderMember>(member)->folder = idB;
    as<FolderMember>(member)->member.lLibType = vyxLibTypeHoldfastMgr;
    vyxutil_utlSafeStrcpy(as<FolderMember>(member)->member.id.holdfast.achItemId,
                          sizeof as<FolderMember>(member)->member.id.holdfast.achItemId, itemId.c_str());
    ASSERT_EQ(d()->writeObject(member.get()), S_OK);
    std::vector<std::string> deleted;
    // Installed after the member is written, so it records deletions alone. It returns nullopt
    // throughout, so the deletes still take place and can be checked in the store afterwards.
    d()->intercept = [&](Call call, VARIANT* cmd, VARIANT* objects) -> std::optional<HRESULT> {
        if (call != Call::ObjectCmd)
            return std::nullopt;
        Object c = make(vyxDmObjTypeObjectCmd);
        vyxdmobj_ObjectCreateFromVariant(c.get(), cmd);
        List sent{};
        vyxdmobj_ObjectListCreateFromVariant(&sent.list, objects);
        // Operation 3 is the delete, and the first object sent tells its kind. Folder, link and
        // access deletions pass by unrecorded.
        if (as<ObjectCmd>(c)->lOperation == 3 && sent.at(0)->hdr.objType == vyxDmObjTypeFolderMember) {
            const auto* m = reinterpret_cast<FolderMember*>(sent.at(0));
            deleted.push_back(std::string(m->folder.achLocalId) + "/" + m->member.id.holdfast.achItemId);
        }
        return std::nullopt;
    };

    // Deleting A takes B (linked nowhere else), their links, access entries and members.
    Object del = command(vyxDmCfgCmdDelete);
    // The command names only A. The server has to find B through the links, see that no other
    // place holds it, and remove what belongs to both.
    EXPECT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(del), a.get(), d()), S_OK);
    for (const Object* gone : {&a, &b})
        EXPECT_FALSE(stored(d(), *gone)) << (*gone)->hdr.achName;
    EXPECT_FALSE(stored(d(), linkTo({root, idA})));
    EXPECT_FALSE(stored(d(), linkTo({root, idA, idB})));
    EXPECT_TRUE(accessOf(d(), idB).empty());
    EXPECT_EQ(deleted, std::vector<std::string>{std::string(idB.achLocalId) + "/" + itemId});
    // The interceptor refers to locals of this test, while the driver belongs to the fixture and
    // outlives them. It must be gone before the test body ends.
    d()->intercept = nullptr;
    EXPECT_TRUE(stored(d(), elsewhere)) << "folders elsewhere stay";
}

TYPED_TEST(RealCfLbS, NewFoldersTakeAFreeShortIdBelowAPathOfFewerThanFifteen)
{
    const FolderId root = rootId();
    // Both folders ask for the id 500. The first gets it, and the second finds it taken and moves
    // on to 501.
    Object first = newFolder(this->d(), {root}, "First", "500");
    Object second = newFolder(this->d(), {root}, "Second", "500");
    // A Brixom folder takes the id its repository gives it.
    if constexpr (!kIsBrixom<TypeParam>) {
        EXPECT_STREQ(idOf(second).achLocalId, "501");
    }

    // The root is never deleted; a path of fifteen refuses new folders.
    Object del = command(vyxDmCfgCmdDelete);
    Object rootFolder = make(vyxDmObjTypeFolder, kFolderRootId);
    idOf(rootFolder) = root;
    EXPECT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(del), rootFolder.get(), this->d()), E_FAIL);
    Object deep = make(vyxDmObjTypeFolder);
    // The path is passed empty and the count is then set by hand, so the nodes stay blank. With
    // fifteen parents the new folder would be the sixteenth node of its link, one more than a path
    // can hold.
    Object tooDeep = folderCommand(vyxDmCfgCmdNew, {});
    setLong(tooDeep.get(), 1612, 15);
    EXPECT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(tooDeep), deep.get(), this->d()), E_FAIL);
}

TYPED_TEST(RealCfLbS, CopiesTakeSourceAccessOneLevelDeeper)
{
    const FolderId root = rootId();
    Object a = newFolder(this->d(), {root}, "A");
    Object source = newFolder(this->d(), {root}, "Source");
    // On this library type the group is added first, so that the access entry below names one that
    // exists.
    if constexpr (kIsBrixom<TypeParam>)
        this->d()->addGroup("Readers");
    Object reader = accessEntry(idOf(source), vyxDmObjTypeGroupCfg, "Readers");
    as<FolderAccess>(reader)->lValue = 1;
    ASSERT_EQ(this->d()->writeObject(reader.get()), S_OK);

    Object copy = folderCommand(vyxDmCfgCmdCopy, {root, idOf(a)});
    // The source folder follows the path table: 1616 plus fifteen nodes of 488 bytes is 8936.
    std::memcpy(reinterpret_cast<BYTE*>(copy.get()) + 8936, &idOf(source), sizeof(FolderId));
    Object one = make(vyxDmObjTypeFolder);
    Object two = make(vyxDmObjTypeFolder);
    vyxutil_utlSafeStrcpy(idOf(one).achLocalId, sizeof idOf(one).achLocalId, "700");
    vyxutil_utlSafeStrcpy(idOf(two).achLocalId, sizeof idOf(two).achLocalId, "800");
    // Named: a Brixom repository keeps no folder without a name.
    vyxutil_utlSafeStrcpy(idOf(one).achName, sizeof idOf(one).achName, "One");
    vyxutil_utlSafeStrcpy(idOf(two).achName, sizeof idOf(two).achName, "Two");
    // The order in the list matters. The first folder is placed directly below the last folder of
    // the path, and the second below the source's place in that path, as the two links checked
    // further down show.
    List folders{one.get(), two.get()};
    ASSERT_EQ(VyxCfgServerListCmd(as<CfgCmd>(copy), &folders.list, nullptr, nullptr, this->d()), S_OK);
    // The ids are read from the list that was passed, after the command, because the wished ids
    // 700 and 800 need not be the ones given.
    const FolderId first = *reinterpret_cast<FolderId*>(reinterpret_cast<BYTE*>(folders.at(0)) + 500);
    const FolderId second = *reinterpret_cast<FolderId*>(reinterpret_cast<BYTE*>(folders.at(1)) + 500);
    EXPECT_TRUE(stored(this->d(), linkTo({root, idOf(a), first})));
    EXPECT_TRUE(stored(this->d(), linkTo({root, idOf(a), idOf(source), second}))) << "one level deeper";
    // The copy gets its creator's entry at level 3 as any new folder does, plus the source's entry
    // for Readers at level 1. The user's name differs between library types, so the expected list
    // is sorted the same way as accessOf sorts the found one.
    std::vector<std::string> expected{cmdtest::userNameOn<TypeParam>(cmdtest::kAdminUser) + ":3", "Readers:1"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(accessOf(this->d(), first), expected);
}

TYPED_TEST(RealCfLbS, AFolderLinkedTwiceOutlivesOneOfItsPlaces)
{
    const FolderId root = rootId();
    Object a = newFolder(this->d(), {root}, "A");
    Object b = newFolder(this->d(), {root}, "B");
    Object shared = newFolder(this->d(), {root, idOf(a)}, "Shared");
    // The shared folder placed below B too.
    Object place = linkTo({root, idOf(b), idOf(shared)});
    ASSERT_EQ(run(vyxDmCfgCmdNew, place, this->d()), S_OK);

    // This deletes A's link, not the shared folder. The link that leads through A to the shared
    // folder goes with it, but the folder itself stays because B still holds it.
    Object belowA = linkTo({root, idOf(a)});
    ASSERT_EQ(run(vyxDmCfgCmdDelete, belowA, this->d()), S_OK);
    EXPECT_FALSE(stored(this->d(), linkTo({root, idOf(a), idOf(shared)})));
    EXPECT_TRUE(stored(this->d(), shared)) << "still linked below B";
    ASSERT_EQ(run(vyxDmCfgCmdDelete, place, this->d()), S_OK);
    EXPECT_TRUE(stored(this->d(), shared)) << "deleting a link deletes only the folders below it";
}

TYPED_TEST(RealCfLbS, FolderSearchesApplyTheUsersLevel)
{
    const FolderId root = rootId();
    Object low = newFolder(this->d(), {root}, "Low");          // bob's entry: level 1
    Object open = newFolder(this->d(), {root}, "Open");        // no entry, default level 2
    Object shut = newFolder(this->d(), {root}, "Shut");        // no entry, default level 1
    auto setDefault = [&](Object& folder, DWORD level) {
        // The default level sits in the flags from bit 1 up, so level 2 adds 0x4 and level 1 adds
        // 0x2. The bits are only added, never cleared: setting 2 over an earlier 1 would give 3.
        idOf(folder).dwFlags |= level << 1;
        ASSERT_EQ(this->d()->writeObject(folder.get()), S_OK);
    };
    setDefault(open, 2);
    setDefault(shut, 1);
    this->d()->addUser("bob", "bob-secret");
    Object entry = accessEntry(idOf(low), vyxDmObjTypeUserCfg, "bob");
    as<FolderAccess>(entry)->lValue = 1;
    ASSERT_EQ(this->d()->writeObject(entry.get()), S_OK);
    // The folders, defaults and access entry are written before this login, with the first user's
    // rights. From here on the driver acts as bob, which is what the searches are about.
    ASSERT_EQ(this->d()->loginAs("bob", "bob-secret"), S_OK);

    Object search = make(vyxDmObjTypeVyxSearch);
    setLong(search.get(), 500, 8);
    setLong(search.get(), 504, 16);
    setLong(search.get(), 1280, vyxDmObjTypeFolderLink);
    setLong(search.get(), 1556, 2000);
    setLong(search.get(), 1840, 0x20 | 0x1 | 0x200);
    setLong(search.get(), 1844, 1);
    // A path of one node: the count of 1 is at 1844 and the nodes start at 1848.
    std::memcpy(reinterpret_cast<BYTE*>(search.get()) + 1848, &root, sizeof root);
    setLong(search.get(), 9172, 2);
    utlVyxList found{};
    ASSERT_EQ(VyxCfgServerSearchCmd(as<VyxSearch>(search), &found, this->d()), S_OK);
    std::vector<std::string> names;
    for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&found, sizeof(FolderId)); ++i)
        names.push_back(static_cast<FolderId*>(vyxutil_utlVyxListItem(&found, i, sizeof(FolderId)))->achName);
    vyxdmobj_FolderIdListFree(&found);
    // With 2 asked for at offset 9172, Open passes through its default level of 2. Low stops at
    // bob's own entry of 1 and Shut at its default of 1.
    EXPECT_EQ(names, std::vector<std::string>{"Open"});

    // bob's own record handed to another driver, with the full-access word
    // set by him, gives him no higher level: the driver reads his rights
    // for its own login.
    LibSession forged = this->d()->session();
    if constexpr (kIsBrixom<TypeParam>)
        forged.brixom.lFullAccess = 1;
    else
        forged.holdfast.lFullAccess = 1;
    plat::Variant form;
    ASSERT_EQ(vyxdmobj_ObjectWriteToVariant(&form, asDmObj(&forged)), S_OK);
    Ref<TypeParam> other(TypeParam::open(this->d()->repository(), kLibraryName, false));
    ASSERT_EQ(other->library()->put_Session(&form), S_OK);
    utlVyxList again{};
    ASSERT_EQ(VyxCfgServerSearchCmd(as<VyxSearch>(search), &again, other.get()), S_OK);
    // Cleared so that the names of the first search cannot satisfy the second check.
    names.clear();
    for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&again, sizeof(FolderId)); ++i)
        names.push_back(static_cast<FolderId*>(vyxutil_utlVyxListItem(&again, i, sizeof(FolderId)))->achName);
    vyxdmobj_FolderIdListFree(&again);
    EXPECT_EQ(names, std::vector<std::string>{"Open"}) << "the forged full-access word counted";
}

TYPED_TEST(RealCfLbS, ADesktopListOfAFolderTwoLevelsDownFindsItsChildren)
{
    const FolderId root = rootId();
    Object a = newFolder(this->d(), {root}, "A");
    Object b = newFolder(this->d(), {root, idOf(a)}, "B");
    newFolder(this->d(), {root, idOf(a), idOf(b)}, "C");

    // The desktop's list below a folder, with the folders read (bit 3).
    auto listBelow = [&](const FolderId& folder) {
        // The folder id starts at 1844 and takes 488 bytes, so the next field is at 2332. This
        // differs from the link search, which has a count in front of its nodes.
        Object search = make(vyxDmObjTypeVyxSearch);
        setLong(search.get(), 500, 9);
        setLong(search.get(), 504, 18);
        setLong(search.get(), 1280, vyxDmObjTypeFolder);
        setLong(search.get(), 1556, 2000);
        setLong(search.get(), 1840, 0x8);
        std::memcpy(reinterpret_cast<BYTE*>(search.get()) + 1844, &folder, sizeof folder);
        setLong(search.get(), 2332, 1);
        utlVyxList found{};
        EXPECT_EQ(VyxCfgServerSearchCmd(as<VyxSearch>(search), &found, this->d()), S_OK);
        std::vector<DesktopFolder> out;
        // Copied by value, since the found list is freed before the function returns.
        for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&found, sizeof(DesktopFolder)); ++i)
            out.push_back(*static_cast<DesktopFolder*>(vyxutil_utlVyxListItem(&found, i, sizeof(DesktopFolder))));
        vyxdmobj_DesktopFolderListFree(&found);
        return out;
    };
    FolderId placedA = idOf(a);
    // The list needs to know where the folder is placed, so the parent is written into the copy of
    // A's id. The cast is sound because placedA itself is not const. The parent field holds 257
    // bytes with its end mark.
    vyxutil_utlSafeStrcpy(const_cast<char*>(parentOf(placedA)), 257, kFolderRootId);
    const std::vector<DesktopFolder> belowA = listBelow(placedA);
    ASSERT_EQ(belowA.size(), 1u);
    EXPECT_STREQ(belowA[0].folder.achName, "B");
    // B, as listed, names its place: its own list holds C.
    const std::vector<DesktopFolder> belowB = listBelow(belowA[0].folder);
    ASSERT_EQ(belowB.size(), 1u);
    EXPECT_STREQ(belowB[0].folder.achName, "C");
}

// The desktop's list below a folder says of each folder how many folders it
// holds and what its description is, in the record's own fields: the
// desktop's and the designer's trees show a folder's expander by that count
// and its tip by that description. The count went into the record's list
// name, where the desktop read nothing, so a folder moved into another
// showed no expander.
TYPED_TEST(RealCfLbS, ADesktopListCountsEachFoldersFoldersWhereTheTreesReadThem)
{
    const FolderId root = rootId();
    Object a = newFolder(this->d(), {root}, "A");
    // B is built by hand because newFolder has no way to pass a description, which must be in the
    // record before the new command stores it.
    Object b = make(vyxDmObjTypeFolder);
    vyxutil_utlSafeStrcpy(idOf(b).achName, sizeof idOf(b).achName, "B");
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(b.get()) + 7080, 257, "drawings of the pump");
    Object c = folderCommand(vyxDmCfgCmdNew, {root, idOf(a)});
    ASSERT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(c), b.get(), this->d()), S_OK);
    newFolder(this->d(), {root, idOf(a), idOf(b)}, "B1");
    newFolder(this->d(), {root, idOf(a), idOf(b)}, "B2");
    newFolder(this->d(), {root, idOf(a)}, "D");

    Object search = make(vyxDmObjTypeVyxSearch);
    setLong(search.get(), 500, 9);
    setLong(search.get(), 504, 18);
    setLong(search.get(), 1280, vyxDmObjTypeFolder);
    setLong(search.get(), 1556, 2000);
    setLong(search.get(), 1840, 0x20 | 0x100);   // descriptions, counted as the desktop asks
    FolderId placedA = idOf(a);
    vyxutil_utlSafeStrcpy(const_cast<char*>(parentOf(placedA)), 257, kFolderRootId);
    std::memcpy(reinterpret_cast<BYTE*>(search.get()) + 1844, &placedA, sizeof placedA);
    setLong(search.get(), 2332, 1);
    utlVyxList found{};
    ASSERT_EQ(VyxCfgServerSearchCmd(as<VyxSearch>(search), &found, this->d()), S_OK);
    // Keeps copies of the checked fields, so the found list can be freed before the comparison.
    struct Seen { std::string name; bool counted; LONG subfolders; std::string description, listName; };
    std::vector<Seen> seen;
    for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&found, sizeof(DesktopFolder)); ++i) {
        const auto* f = static_cast<const DesktopFolder*>(vyxutil_utlVyxListItem(&found, i, sizeof(DesktopFolder)));
        // The flag in dwAccess tells a count of zero from no count at all. The texts are read with
        // a bound, so a field filled to its end without an end mark is not read past.
        seen.push_back({f->folder.achName, (f->dwAccess & kDesktopFolderCounted) != 0, f->lSubfolders,
                        std::string(f->achDescription, strnlen(f->achDescription, sizeof f->achDescription)),
                        std::string(f->achListName, strnlen(f->achListName, sizeof f->achListName))});
    }
    vyxdmobj_DesktopFolderListFree(&found);
    std::sort(seen.begin(), seen.end(), [](const Seen& x, const Seen& y) { return x.name < y.name; });
    ASSERT_EQ(seen.size(), 2u);
    // B holds B1 and B2, and D holds nothing but must still be marked as counted. The empty list
    // name checks that no count is written there.
    const Seen expected[] = {{"B", true, 2, "drawings of the pump", ""}, {"D", true, 0, "", ""}};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].name, expected[i].name);
        EXPECT_EQ(seen[i].counted, expected[i].counted) << expected[i].name;
        EXPECT_EQ(seen[i].subfolders, expected[i].subfolders) << expected[i].name;
        EXPECT_EQ(seen[i].description, expected[i].description) << expected[i].name;
        EXPECT_EQ(seen[i].listName, expected[i].listName) << expected[i].name;
    }
}

TEST_F(CfLbS, ADesktopListBelowTheRootAsksTheRepository)
{
    d()->intercept = [](Call call, VARIANT*, VARIANT* result) -> std::optional<HRESULT> {
        if (call != Call::FolderCmd)
            return std::nullopt;
        utlVyxList cached{};
        // The list is made with one entry already in it, which is then filled in place. It is
        // packed into the result before it is freed, as the caller sees only the variant.
        vyxdmobj_CacheFolderListCreate(&cached, 1);
        auto* f = static_cast<CacheFolder*>(vyxutil_utlVyxListItem(&cached, 0, sizeof(CacheFolder)));
        vyxutil_utlSafeStrcpy(f->desktop.folder.achLocalId, sizeof f->desktop.folder.achLocalId, "R1");
        // The same layout as in the folder flags elsewhere: bit 0 plus level 3 shifted by one,
        // which gives 7.
        f->desktop.folder.dwFlags = 1 | (3u << 1);
        vyxdmobj_CacheFolderListWriteToVariant(result, &cached);
        vyxdmobj_CacheFolderListFree(&cached);
        return S_OK;
    };
    const FolderId root = rootId();
    Object search = make(vyxDmObjTypeVyxSearch);
    setLong(search.get(), 500, 8);
    setLong(search.get(), 504, 18);
    setLong(search.get(), 1280, vyxDmObjTypeFolder);
    std::memcpy(reinterpret_cast<BYTE*>(search.get()) + 1844, &root, sizeof root);
    utlVyxList found{};
    EXPECT_EQ(VyxCfgServerSearchCmd(as<VyxSearch>(search), &found, d()), S_OK);
    // Exactly one folder command reaches the driver, and the folder it answered with is the one
    // found, so the list comes from the repository.
    EXPECT_EQ(d()->calls(Call::FolderCmd), 1);
    ASSERT_EQ(vyxutil_utlVyxListHeldCount(&found, sizeof(DesktopFolder)), 1u);
    EXPECT_STREQ(static_cast<DesktopFolder*>(vyxutil_utlVyxListItem(&found, 0, sizeof(DesktopFolder)))->folder.achLocalId, "R1");
    vyxdmobj_DesktopFolderListFree(&found);

    // Two refused forms of the same search. The 5 stays in the record when the other field changes
    // to 17, so the second check runs with both values set.
    setLong(search.get(), 1840, 5);
    EXPECT_EQ(VyxCfgServerSearchCmd(as<VyxSearch>(search), &found, d()), E_FAIL);
    setLong(search.get(), 504, 17);
    EXPECT_EQ(VyxCfgServerSearchCmd(as<VyxSearch>(search), &found, d()), E_FAIL);
}

// ---- Value lists ------------------------------------------------------------------------------

struct ValueList {
    // The list record owns the values filled in below.
    Object list = make(vyxDmObjTypeCvlListCfg, "Choices");
    ValueList(LONG source, LONG parameter, std::initializer_list<const char*> values)
    {
        auto* l = as<CvlListCfg>(list);
        // The source of the values is kept in the flags and its parameter in the limit's number.
        // What the parameter means depends on the source: for names it picks the second name when
        // it is 1, and for configuration objects it is their kind.
        l->dwFlags = static_cast<DWORD>(source);
        l->limit.lNumber = parameter;
        vyxutil_utlVyxListCreate(&l->values, static_cast<DWORD>(values.size()), sizeof(plat::Slot<char>));
        DWORD i = 0;
        for (const char* v : values) {
            auto* slot = static_cast<plat::Slot<char>*>(vyxutil_utlVyxListItem(&l->values, i++, sizeof(plat::Slot<char>)));
            // Each value gets a block of its own, with one byte more for the end mark. The server
            // may then drop or replace values without touching the literals of the test.
            vyxutil_utlMemAlloc(slot, static_cast<DWORD>(std::strlen(v) + 1), 1, 1);
            std::memcpy(slot->get(), v, std::strlen(v) + 1);
        }
    }
    // Returns copies, so a result stays good when the list is expanded again. A list whose values
    // were dropped gives an empty result.
    std::vector<std::string> values() const
    {
        std::vector<std::string> out;
        auto* l = as<CvlListCfg>(list);
        for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&l->values, sizeof(plat::Slot<char>)); ++i)
            out.emplace_back(static_cast<plat::Slot<char>*>(vyxutil_utlVyxListItem(&l->values, i, sizeof(plat::Slot<char>)))->get());
        return out;
    }
};

// Name searches answered from a table: users (all, or a group's members), groups.
std::optional<HRESULT> answerNames(Call call, VARIANT* search, VARIANT* result)
{
    if (call != Call::VyxSearch)
        return std::nullopt;
    Object s = make(vyxDmObjTypeVyxSearch);
    vyxdmobj_ObjectCreateFromVariant(s.get(), search);
    std::vector<std::pair<const char*, const char*>> names;
    const std::string group(reinterpret_cast<const char*>(s.get()) + 516);
    // The field at 500 selects users with 2 and groups with 3. For users, zero at 508 means all of
    // them; otherwise the group at 516 is asked, and only Eng is known. An unknown group fails,
    // which the case of the unreadable group relies on.
    switch (getLong(s.get(), 500)) {
    case 2:
        // The names are deliberately out of order, so a sorted result shows that the server did
        // the sorting.
        if (getLong(s.get(), 508) == 0)
            names = {{"dave", "Dave D"}, {"carol", "Carol C"}, {"erin", "Erin E"}};
        else if (group == "Eng")
            names = {{"carol", "Carol C"}, {"dave", "Dave D"}};
        else
            return E_FAIL;
        break;
    case 3: names = {{"Sales", "The sales team"}, {"Eng", "Engineering"}}; break;
    default: return E_FAIL;
    }
    utlVyxList list{};
    vyxdmobj_NameListCreate(&list, 0);
    for (auto [name, shown] : names) {
        NameEntry e{};
        vyxutil_utlSafeStrcpy(e.achName, sizeof e.achName, name);
        vyxutil_utlSafeStrcpy(e.achDisplayName, sizeof e.achDisplayName, shown);
        vyxutil_utlVyxListAdd(&list, &e, sizeof e);
    }
    vyxdmobj_NameListWriteToVariant(result, &list);
    vyxdmobj_NameListFree(&list);
    return S_OK;
}

TEST_F(CfLbS, ValueListsExpandFromTheirSourceAndSort)
{
    using V = std::vector<std::string>;
    d()->intercept = answerNames;
    // Given values may be plain names or stand for a whole set. "carol" with the group Eng, which
    // holds carol and dave, gives each name once. "Old" is gone once all groups are asked for. An
    // empty list for users or groups means all of them. A result of S_OK does not promise values:
    // a group that cannot be read empties the list, amy included.
    struct Case {
        const char* what;
        LONG source;
        LONG parameter;
        std::initializer_list<const char*> given;
        HRESULT result;
        V expected;
    } cases[] = {
        {"typed-in users only sorted", 1, 0, {"zed", "amy", "kim"}, S_OK, {"amy", "kim", "zed"}},
        {"all groups", 2, 0, {"Old", "[Library]: All Groups"}, S_OK, {"Eng", "Sales"}},
        {"groups by second name", 2, 1, {}, S_OK, {"Engineering", "The sales team"}},
        {"a user and a group", 1, 0, {"carol", "[Group]: Eng"}, S_OK, {"carol", "dave"}},
        {"all users by second name", 1, 1, {}, S_OK, {"Carol C", "Dave D", "Erin E"}},
        {"a group that cannot be read", 1, 0, {"[Group]: Nobody", "amy"}, S_OK, {}},
        {"source 5", 5, 0, {"b", "a"}, E_FAIL, {"a", "b"}},
        {"property values without a name", 4, 0, {"x"}, E_FAIL, {}},
        {"configuration objects of no kind", 3, 0, {"x"}, E_FAIL, {}},
    };
    for (const Case& c : cases) {
        // Each case builds a fresh list, since expanding changes the values in place. The values
        // are checked after failures too: source 5 is refused but its values are still sorted,
        // while sources 3 and 4 lose theirs.
        ValueList list(c.source, c.parameter, c.given);
        EXPECT_EQ(run(21, list.list, d()), c.result) << c.what;
        EXPECT_EQ(list.values(), c.expected) << c.what;
    }
    // The list command goes by the kind of the object, so a state record is refused and not read
    // as a list.
    Object notAList = make(vyxDmObjTypeStateCfg, "Released");
    EXPECT_EQ(run(21, notAList, d()), E_FAIL);
}

TYPED_TEST(RealCfLbS, PropertyValuesNeedASavedSearch)
{
    ValueList list(4, 0, {"old"});
    // The property is named this time, unlike in the table above, so the failure comes from the
    // search that is not there.
    vyxutil_utlSafeStrcpy(as<CvlListCfg>(list.list)->limit.achText, sizeof as<CvlListCfg>(list.list)->limit.achText, "Project");
    EXPECT_EQ(run(21, list.list, this->d()), E_FAIL);
    EXPECT_TRUE(list.values().empty()) << "the values are dropped";
}

TEST_F(CfLbS, ConfigurationObjectListsTakeTheNamesFound)
{
    d()->intercept = [](Call call, VARIANT* search, VARIANT* result) -> std::optional<HRESULT> {
        if (call != Call::VyxSearchCmd)
            return std::nullopt;
        Object s = make(vyxDmObjTypeVyxSearch);
        vyxdmobj_ObjectCreateFromVariant(s.get(), search);
        // For source 3 the list's parameter becomes the kind searched for. A mismatch is reported
        // as a failure, but the search is still answered.
        EXPECT_EQ(getLong(s.get(), 1280), vyxDmObjTypeRole);
        EXPECT_EQ(getLong(s.get(), 504), 2);
        utlVyxList found{};
        vyxdmobj_PartialObjectListCreate(&found, 0);
        // Returned out of order on purpose: the result must be sorted and must no longer hold the
        // old value "stale".
        for (const char* name : {"Reviewer", "Author"}) {
            PartialObject p{};
            p.hdr.objType = vyxDmObjTypeRole;
            vyxutil_utlSafeStrcpy(p.hdr.achName, sizeof p.hdr.achName, name);
            vyxdmobj_PartialObjectListAddObject(&found, &p);
        }
        vyxdmobj_PartialObjectListWriteToVariant(result, &found);
        vyxdmobj_PartialObjectListFree(&found);
        return S_OK;
    };
    ValueList list(3, vyxDmObjTypeRole, {"stale"});
    EXPECT_EQ(run(21, list.list, d()), S_OK);
    EXPECT_EQ(list.values(), (std::vector<std::string>{"Author", "Reviewer"}));
}

}  // namespace
