// server/repository/holdfast/tests/logins_test.cpp — the logins of the
// library service kept in the repository, and the log-on by a token.

#include "server/repository/holdfast/tests/hftest.h"

#include "server/repository/holdfast/sqlschema.h"

#include "platform/servingthreads.h"

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

using namespace hftest;

namespace {

constexpr std::chrono::seconds kHour{3600};
const std::string kToken = "a1b2c3-the-login-token";
// A session's bytes hold zero bytes and every other value.
const std::string kSession = std::string("\0\x01\xff session", 11);

}  // namespace

class Logins : public Repository {
protected:
    bool logsOn(const std::string& user, const std::string& token)
    {
        hf::Connection other;
        try {
            other.connectWithLoginToken(name, user, token);
        } catch (const hf::Exception& e) {
            EXPECT_EQ(e.errorId(), hf::kErrConnectRefused);
            EXPECT_EQ(e.returnCode(), hf::kRcBadUserOrPassword);
            return false;
        }
        EXPECT_EQ(other.userName(), user);
        return true;
    }
};

// A login kept by one server's logins is found by another's, and its token
// opens a connection of its user and no other; the token itself is nowhere
// in the database.
TEST_F(Logins, ALoginIsKeptByTheHashOfItsTokenAndOpensItsUsersConnection)
{
    hf::ServiceLogins first(name), second(name);
    first.add(kToken, {kAdmin, kSession}, kHour);
    const auto found = second.use(kToken, kHour);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->user, kAdmin);
    EXPECT_EQ(found->session, kSession);
    EXPECT_FALSE(second.use(kToken + "x", kHour));

    const auto rows = sqlRows(name, "SELECT token_hash, user_name, session FROM hf_login");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text(0).size(), 64u) << "SHA-256 in hex";
    for (std::size_t i = 0; i < rows[0].size(); ++i)
        EXPECT_EQ(rows[0].text(i).find(kToken), std::string::npos);

    EXPECT_TRUE(logsOn(kAdmin, kToken));
    EXPECT_FALSE(logsOn(kAdmin, kToken + "x"));
    connection.users().addUser({"ann", "Ann", "", "", "ClientUserEdit"}, "ann-secret");
    EXPECT_FALSE(logsOn("ann", kToken)) << "the token is the administrator's";

    second.remove(kToken);
    EXPECT_FALSE(first.use(kToken, kHour));
    EXPECT_FALSE(logsOn(kAdmin, kToken));
}

// A login unused for its lifetime ends: it opens nothing and its row goes.
TEST_F(Logins, ALoginEndsOnceUnusedForItsLifetime)
{
    hf::ServiceLogins logins(name);
    logins.add(kToken, {kAdmin, kSession}, std::chrono::seconds(0));
    EXPECT_FALSE(logsOn(kAdmin, kToken));
    EXPECT_FALSE(logins.use(kToken, kHour));
    EXPECT_TRUE(sqlRows(name, "SELECT token_hash FROM hf_login").empty());

    // Using a live login moves its end on.
    logins.add("other-token", {kAdmin, kSession}, std::chrono::seconds(100));
    ASSERT_TRUE(logins.use("other-token", kHour));
    const auto end = sqlRows(name, "SELECT expires_at FROM hf_login");
    ASSERT_EQ(end.size(), 1u);
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    EXPECT_GT(end[0].integer(0), now + 3000);
}

// Whether a login lives, asked without its session, is answered as a use
// answers it, and moves its end on as a use does.
TEST_F(Logins, ARenewalAnswersAsAUseWithoutReadingTheSession)
{
    hf::ServiceLogins first(name), second(name);
    first.add("ended-token", {kAdmin, kSession}, std::chrono::seconds(0));
    first.add(kToken, {kAdmin, kSession}, std::chrono::seconds(100));
    EXPECT_TRUE(second.renew(kToken, kHour));
    const auto end = sqlRows(name, "SELECT expires_at FROM hf_login WHERE user_name = '" + std::string(kAdmin) + "'");
    ASSERT_EQ(end.size(), 1u) << "the ended login is removed by the next login kept";
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    EXPECT_GT(end[0].integer(0), now + 3000);

    EXPECT_FALSE(second.renew(kToken + "x", kHour));
    first.add("ending-token", {kAdmin, kSession}, std::chrono::seconds(0));
    EXPECT_FALSE(second.renew("ending-token", kHour));
    EXPECT_EQ(sqlRows(name, "SELECT token_hash FROM hf_login").size(), 1u) << "an ended login goes when asked for";
    first.remove(kToken);
    EXPECT_FALSE(second.renew(kToken, kHour)) << "ended through the other";
}

// A server's request that runs on a login reads whether it lives in its
// first transaction, whatever kind that is: on a login ended through
// another server's logins (or by its lifetime) nothing of the request
// begins, and what it would have written is not there.
TEST_F(Logins, ARequestsFirstTransactionBeginsOnlyOnALoginThatLives)
{
    defineSchema();
    const hf::PersistentId stored = addDoc("stored")->pid();
    using State = hf::ServerRequest::LoginState;
    const auto rows = [&](const char* table) { return sqlRows(name, std::string("SELECT 1 FROM ") + table).size(); };
    struct Case {
        const char* what;
        std::function<void()> firstTransaction;
        const char* writes;   // the table it writes to; null: a reader
    };
    int added = 0;
    const std::vector<Case> cases{
        {"a reader", [&] { connection.itemFromPid(stored.itemId)->retrieve(); }, nullptr},
        // Its version named: the reader is the request's first look at the
        // database, its login read with its first statement.
        {"a reader of a version", [&] { connection.itemFromPid(stored.itemId, stored.versionId)->retrieve(); },
         nullptr},
        {"a writer of items", [&] { addDoc("added " + std::to_string(++added)); }, "hf_item"},
        // The login read with the request's look at the definitions, the
        // add's begin sent with its rows.
        {"a writer of items after the request's look",
         [&] {
             connection.changeStamp("Doc");
             addDoc("added " + std::to_string(++added));
         },
         "hf_item"},
        // The login read with the item's latest version.
        {"a check-out after the item's latest version",
         [&] {
             EXPECT_EQ(connection.latestVersionId(stored.itemId), stored.versionId);
             const hf::ItemPtr item = connection.itemFromPid(stored.itemId);
             item->checkOut();
             item->checkIn();
         },
         "hf_item"},
        {"a plain writer",
         [&] { connection.users().addUser({"ann" + std::to_string(++added), "Ann", "", "", "ClientUserEdit"}, "secret"); },
         "hf_user"},
    };
    hf::ServiceLogins first(name), second(name);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        first.add(kToken, {kAdmin, kSession}, kHour);
        {
            hf::ServerRequest request;
            request.checkLogin(name, kToken);
            EXPECT_EQ(request.loginState(), State::Unchecked);
            c.firstTransaction();
            EXPECT_EQ(request.loginState(), State::Live);
            EXPECT_GT(request.loginEnd(), 0);
        }
        second.remove(kToken);   // a logout through another server
        for (const bool byLifetime : {false, true}) {
            if (byLifetime)
                first.add(kToken, {kAdmin, kSession}, std::chrono::seconds(0));
            const std::size_t before = c.writes ? rows(c.writes) : 0;
            hf::ServerRequest request;
            request.checkLogin(name, kToken);
            for (const char* attempt : {"the first transaction", "a later one"}) {
                try {
                    c.firstTransaction();
                    ADD_FAILURE() << attempt << " ran on an ended login";
                } catch (const hf::Exception& e) {
                    EXPECT_EQ(e.errorId(), hf::kErrConnectRefused) << attempt;
                }
            }
            EXPECT_EQ(request.loginState(), State::Ended);
            if (c.writes) {
                EXPECT_EQ(rows(c.writes), before) << "nothing of it is written";
            }
            second.remove(kToken);
        }
    }
    // Without a login to read, a request reads none.
    hf::ServerRequest request;
    connection.itemFromPid(stored.itemId)->retrieve();
    EXPECT_EQ(request.loginState(), State::Unchecked);
}

// Where each statement is a round trip, a request's first transaction that
// only reads sends its begin and the login's read with its first
// statement: it waits for no more answers on a login than without one, and
// still hands nothing on for an ended login
// (ARequestsFirstTransactionBeginsOnlyOnALoginThatLives).
TEST_F(Logins, ARequestsFirstReaderReadsItsLoginWithItsFirstStatement)
{
    if (!onPostgres())
        GTEST_SKIP() << "PostgreSQL only: a SQLite statement costs no round trip";
    defineSchema();
    const hf::PersistentId stored = addDoc("stored")->pid();
    hf::ServiceLogins logins(name);
    logins.add(kToken, {kAdmin, kSession}, kHour);
    hf::sql::Backend& backend = connection.session()->store().backend();
    const auto answersWaitedFor = [&](bool onLogin) {
        hf::ServerRequest request;
        if (onLogin)
            request.checkLogin(name, kToken);
        const std::uint64_t before = backend.roundTrips();
        const hf::ItemPtr item = connection.itemFromPid(stored.itemId, stored.versionId);
        item->retrieve();
        EXPECT_EQ(item->attribute("Title").asText(), "stored");
        EXPECT_EQ(request.loginState(), onLogin ? hf::ServerRequest::LoginState::Live
                                                : hf::ServerRequest::LoginState::Unchecked);
        return backend.roundTrips() - before;
    };
    answersWaitedFor(true);   // its statements prepared
    EXPECT_EQ(answersWaitedFor(true), answersWaitedFor(false));
}

// Where each statement is a round trip, an add after the request's look at
// the definitions and a change count sends its begin with its rows and waits for its commit's
// answer alone, on a login as without one, and an add of a counted type
// with its count. Where another server changed
// the definitions between the look and the add, nothing of that begin is
// kept and the add begins again on them: it is stored once.
TEST_F(Logins, AnAddAfterTheRequestsLookWaitsForItsCommitAlone)
{
    if (!onPostgres())
        GTEST_SKIP() << "PostgreSQL only: a SQLite statement costs no round trip";
    defineSchema();
    connection.definitions().countItemChanges("Res");
    hf::ServiceLogins logins(name);
    logins.add(kToken, {kAdmin, kSession}, kHour);
    hf::Connection other;
    other.connect(name, kAdmin, kAdminPassword);
    hf::sql::Backend& backend = connection.session()->store().backend();
    int added = 0;
    const auto addAfterTheLook = [&](bool onLogin, const std::function<void()>& between, const char* type = "Paper") {
        hf::ServerRequest request;
        if (onLogin)
            request.checkLogin(name, kToken);
        connection.changeStamp("Res");
        between();
        const std::uint64_t before = backend.roundTrips();
        const hf::ItemPtr item = connection.createItem(type, hf::kSemanticItem);
        item->setAttribute("Title", hf::Value::text("added " + std::to_string(++added)));
        item->add();
        const hf::PersistentId pid = item->pid();
        EXPECT_EQ(request.loginState(), onLogin ? hf::ServerRequest::LoginState::Live
                                                : hf::ServerRequest::LoginState::Unchecked);
        const std::uint64_t answers = backend.roundTrips() - before;
        const hf::ItemPtr stored = other.itemFromPid(pid.itemId);
        EXPECT_EQ(stored->attribute("Title").asText(), "added " + std::to_string(added));
        return answers;
    };
    addAfterTheLook(true, [] {});   // its statements prepared
    EXPECT_EQ(addAfterTheLook(false, [] {}), 1u);
    EXPECT_EQ(addAfterTheLook(true, [] {}), 1u);
    const auto count = [&] { return sqlRows(name, "SELECT value FROM hf_meta WHERE name = 'changes:Res'"); };
    addAfterTheLook(true, [] {}, "Res");   // its count's statement prepared
    const std::string counted = count().at(0).text(0);
    EXPECT_EQ(addAfterTheLook(true, [] {}, "Res"), 1u) << "a counted type's add";
    EXPECT_EQ(count().at(0).text(0), std::to_string(std::stoll(counted) + 1));

    const std::size_t items = sqlRows(name, "SELECT 1 FROM hf_item").size();
    // The request's look before the other server's change, the add after it.
    EXPECT_GT(addAfterTheLook(true, [&] { other.definitions().addAttribute({"Later", "Later", hf::kAttrLong}); }), 1u);
    EXPECT_EQ(sqlRows(name, "SELECT 1 FROM hf_item").size(), items + 1) << "stored once";
    EXPECT_TRUE(connection.definitions().attribute("Later")) << "the definitions it began again on";
}

// A repository of the version before gains the table when first opened.
TEST_F(Logins, ARepositoryOfTheVersionBeforeGainsTheLoginsWhenOpened)
{
    connection.disconnect();
    sqlScript(name, "DROP TABLE hf_login; UPDATE hf_meta SET value = '4' WHERE name = 'schema_version';");
    hf::ServiceLogins logins(name);
    logins.add(kToken, {kAdmin, kSession}, kHour);
    EXPECT_TRUE(logins.use(kToken, kHour));
    EXPECT_EQ(sqlRows(name, "SELECT value FROM hf_meta WHERE name = 'schema_version'")[0].text(0),
              std::to_string(hf::sql::kSchemaVersion));
}

// A login's password check takes one of the process's turns at costly work,
// which every library module of the process shares: while another library's
// checks hold them all, a login here waits for one and is then checked. With
// turns of its own in each module, a server of three kinds of library ran six
// checks of 64 MiB at once.
TEST_F(Logins, APasswordCheckWaitsForTheProcesssTurnsWhateverLibraryHoldsThem)
{
    std::vector<std::optional<plat::CostlyTurn>> held(plat::costlyTurnsAtOnce());
    for (auto& turn : held)
        turn.emplace("another library", std::nullopt);
    std::atomic<bool> ended{false};
    std::optional<int> refusal;
    std::thread login([&] {
        hf::Connection other;
        try {
            other.connect(name, kAdmin, "a wrong guess");
        } catch (const hf::Exception& e) {
            refusal = e.errorId();
        }
        ended = true;
    });
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !ended && plat::costlyTurnsWaiting() == 0 && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(plat::costlyTurnsWaiting(), 1) << (ended ? "the check ran beside the turns held" : "no check came");
    held.clear();
    login.join();
    EXPECT_EQ(refusal, std::optional<int>(hf::kErrConnectRefused));
    EXPECT_EQ(plat::costlyTurnsRunning(), 0);
}
