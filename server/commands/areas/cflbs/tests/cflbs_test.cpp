// server/commands/areas/cflbs/tests/cflbs_test.cpp — the library domain's
// configuration server through the configuration dispatcher, over the real
// object layer: the request protocol on notification requests (also between
// processes), folders and their links, value lists.

#include "server/commands/areas/cflbs/vyxcflbs.h"
#include "server/commands/dispatch/cfgs/vyxcfgs.h"
#include "server/commands/tests/support/cfgtesting.h"
#include "server/commands/tests/support/holdfastdriver.h"
#include "server/commands/utilities/cfuts/vyxcfreq.h"
#include "server/commands/utilities/cfuts/vyxcfuts.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace cmdtest;

namespace {

HRESULT run(LONG code, const Object& object, IVyxDmsLibrary* driver)
{
    Object c = command(code);
    return VyxCfgServerObjectCmd(as<CfgCmd>(c), object.get(), driver);
}

class CfLbS : public ::testing::Test {
protected:
    void SetUp() override
    {
        driver = std::make_unique<DriverRef>(HoldfastDriver::create());
        (*driver)->cfgServer = [this](::CfgCmd* c, utlVyxList* objects) {
            return VyxCfgServerListCmd(c, objects, nullptr, nullptr, d());
        };
    }
    HoldfastDriver* d() { return driver->get(); }

    std::unique_ptr<DriverRef> driver;
};

// ---- Notification requests ----------------------------------------------------------

NotifyRequest* notify(const Object& o) { return as<NotifyRequest>(o); }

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
    Object r = make(vyxDmObjTypeNotificationRequest);
    std::memcpy(r.get(), request.get(), sizeof(NotifyRequest));
    notify(r)->dwFlags = (notify(r)->dwFlags & ~0xFu) | static_cast<DWORD>(status);
    vyxutil_utlSafeStrcpy(notify(r)->achText2, sizeof notify(r)->achText2, owner);
    return r;
}

Object stored(const Object& request, HoldfastDriver* driver)
{
    Object r = make(vyxDmObjTypeNotificationRequest);
    std::memcpy(r.get(), request.get(), sizeof(NotifyRequest));
    EXPECT_EQ(driver->readObject(r.get()), S_OK);
    return r;
}

TEST_F(CfLbS, NotificationRequestsFollowTheRequestProtocol)
{
    Object request = notificationRequest("A1001");
    vyxutil_utlSafeStrcpy(notify(request)->achTextA, sizeof notify(request)->achTextA, "kept text");
    ASSERT_EQ(run(vyxDmCfgCmdNew, request, d()), S_OK);
    ASSERT_NE(request->hdr.achShortId[0], '\0') << "a fresh short id";
    EXPECT_STREQ(notify(stored(request, d()))->achTextA, "kept text");

    // A second request drawn at once never takes the first one's id.
    Object second = notificationRequest("A1001", request->hdr.achShortId);
    ASSERT_EQ(run(vyxDmCfgCmdNew, second, d()), S_OK);
    EXPECT_STRNE(second->hdr.achShortId, request->hdr.achShortId);

    // Locks: the first owner wins; another owner is refused without a write.
    struct Step {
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
        Object asked = asProcessor(request, s.owner, s.status);
        // Lock writes touch only the lock fields.
        vyxutil_utlSafeStrcpy(notify(asked)->achTextA, sizeof notify(asked)->achTextA, "client's own text");
        EXPECT_EQ(run(s.code, asked, d()), s.result) << s.what;
        Object now = stored(request, d());
        EXPECT_STREQ(notify(now)->achText2, s.storedOwner) << s.what;
        EXPECT_EQ(static_cast<LONG>(notify(now)->dwFlags & 0xF), s.storedStatus) << s.what;
        EXPECT_STREQ(notify(now)->achTextA, "kept text") << s.what;
    }

    // The retry field and its flag.
    Object before = stored(request, d());
    notify(before)->dwFlags |= 0x10;
    ASSERT_EQ(d()->writeObject(before.get()), S_OK);
    Object retry = asProcessor(request, "", 1);
    notify(retry)->lValue2 = 42;
    EXPECT_EQ(run(vyxDmCfgCmdCopyField, retry, d()), S_OK);
    Object after = stored(request, d());
    EXPECT_EQ(notify(after)->lValue2, 42);
    EXPECT_EQ(notify(after)->dwFlags & 0x10, 0u);
    EXPECT_EQ(notify(after)->dwFlags & 0xF, 1u);

    // The call-back, codes without meaning, a request that is not stored.
    Object callback = command(20);
    setLong(callback.get(), 1044, 7);
    EXPECT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(callback), request.get(), d()), S_OK);
    EXPECT_EQ(getLong(callback.get(), 1044), 0);
    EXPECT_EQ(run(vyxDmCfgCmdSetField, request, d()), E_FAIL);
    EXPECT_EQ(run(kCfgCmdRequestUnlock, request, d()), E_FAIL);
    Object missing = notificationRequest("A1001", "999");
    EXPECT_EQ(run(vyxDmCfgCmdSetStatus, missing, d()), E_FAIL);
    EXPECT_EQ(run(vyxDmCfgCmdCopyField, missing, d()), E_FAIL);
    EXPECT_LT(run(kCfgCmdRequestLock, missing, d()), 0);
}

TEST_F(CfLbS, NewRequestGivesUpWhenEveryIdIsTaken)
{
    int reads = 0;
    int writes = 0;
    d()->intercept = [&](Call call, VARIANT* cmd, VARIANT*) -> std::optional<HRESULT> {
        if (call != Call::ObjectCmd)
            return std::nullopt;
        Object c = make(vyxDmObjTypeObjectCmd);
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
    EXPECT_EQ(reads, 20);
    EXPECT_EQ(writes, 0);
}

// Each of two processes tries to lock every request for itself at the same
// moment; the exit status says which it won.
TEST_F(CfLbS, TwoProcessesNeverBothHoldOneRequest)
{
    constexpr int kRequests = 6;
    std::vector<Object> requests;
    for (int i = 0; i < kRequests; ++i) {
        requests.push_back(notificationRequest("A2000", std::to_string(100 + i).c_str()));
        ASSERT_EQ(run(vyxDmCfgCmdNew, requests.back(), d()), S_OK);
    }
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const char* owners[] = {"proc-A", "proc-B"};
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        children[p] = fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            close(go[1]);
            int wins = 0;
            {
                DriverRef own(HoldfastDriver::open(d()->repository()));
                char start;
                if (read(go[0], &start, 1) != 1)
                    _exit(100);
                for (int i = 0; i < kRequests; ++i) {
                    Object asked = asProcessor(requests[i], owners[p], 3);
                    const HRESULT hr = run(kCfgCmdRequestLock, asked, own.get());
                    if (hr == S_OK)
                        wins |= 1 << i;
                    else if (hr != kCfRequestLockedByAnother)
                        _exit(101);
                }
            }
            _exit(wins);
        }
    }
    close(go[0]);
    ASSERT_EQ(write(go[1], "gg", 2), 2);
    close(go[1]);
    int wins[2];
    for (int p = 0; p < 2; ++p) {
        int status = 0;
        ASSERT_EQ(waitpid(children[p], &status, 0), children[p]);
        ASSERT_TRUE(WIFEXITED(status));
        wins[p] = WEXITSTATUS(status);
        ASSERT_LT(wins[p], 1 << kRequests) << "process " << p << " failed";
    }
    EXPECT_EQ(wins[0] & wins[1], 0) << "both held one request";
    EXPECT_EQ(wins[0] | wins[1], (1 << kRequests) - 1) << "a request nobody held";
    for (int i = 0; i < kRequests; ++i)
        EXPECT_STREQ(notify(stored(requests[i], d()))->achText2, owners[(wins[0] >> i) & 1 ? 0 : 1]) << i;
}

}  // namespace
