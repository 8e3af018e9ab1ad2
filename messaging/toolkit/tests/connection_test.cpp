// The connection against the community server stand-in on loopback: the
// handshake with servers of several versions, the protected login, fast
// reconnect, logout, address fall-back, and the receive dispatcher.

#include "messaging/toolkit/tests/community.h"
#include "messaging/toolkit/tests/support.h"
#include "tests/support/childprocess.h"
#include "tests/support/textmatch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <ctime>

namespace {

using namespace prly;
using prly::test::Community;
using prly::test::Session;
using prly::test::kPassword;

TEST(Connection, LogsInWithAProtectedPasswordAndOut)
{
    Community server;
    ASSERT_NE(server.port(), 0);
    const prly::test::ClientSettings settings(server.port());
    ExrmCommMngr manager;
    Session session(manager);
    ASSERT_TRUE(session.login("127.0.0.1", kPassword));
    EXPECT_EQ(session.state(), ConnectionState::LoggedIn);
    EXPECT_EQ(session.ownLogin().loginId.left(3), "@L ");
    EXPECT_EQ(session.ownLogin().userId, "alice");
    EXPECT_EQ(session.ownLogin().community, "main");
    EXPECT_EQ(session.serverVersion(), 0x1E001Eu);
    EXPECT_EQ(session.serverSeenAddress(), dottedAddress("127.0.0.1"));
    EXPECT_EQ(session.authentication().authType, 4);   // key exchange: the password never crossed in the clear
    EXPECT_EQ(session.sessionKey().size(), WdqkDiffieHellman::kKeySize);
    EXPECT_EQ(session.tokenLifetime(), 3600u);
    EXPECT_TRUE(server.says("logged in: alice"));
    EXPECT_TRUE(session.logoutAndWait());
    EXPECT_EQ(session.loggedOut, std::vector<std::uint32_t>{0});   // a logout of our own has no reason
    EXPECT_EQ(session.state(), ConnectionState::Idle);
    EXPECT_TRUE(server.says("logged out: @L "));
}

TEST(Connection, WrongPasswordEndsTheSessionWithTheServersReason)
{
    Community server;
    const prly::test::ClientSettings settings(server.port());
    ExrmCommMngr manager;
    Session session(manager);
    EXPECT_FALSE(session.login("127.0.0.1", "not it"));
    EXPECT_EQ(session.loggedOut, std::vector<std::uint32_t>{0x80000211u});
    EXPECT_EQ(session.state(), ConnectionState::Idle);
    EXPECT_TRUE(server.says("login refused: alice"));
}

TEST(Connection, ServerVersions)
{
    struct Case {
        const char* minor;
        bool allowTimeKeyed;
        bool logsIn;
        std::uint16_t authType;   // as sent in LOGIN
    } cases[] = {
        {"23", false, false, 0},
        {"24", false, false, 0},   // the time-keyed login is refused unless a setting allows it
        {"24", true, true, 2},
        {"25", true, true, 2},
        {"26", false, true, 4},
    };
    for (const auto& c : cases) {
        Community server({"--minor", c.minor});
        const prly::test::ClientSettings settings(server.port(),
                                        c.allowTimeKeyed ? "[Config]\r\nWDQK_ALLOW_TIME_KEYED_LOGIN=1\r\n" : "");
        ExrmCommMngr manager;
        Session session(manager);
        EXPECT_EQ(session.login("127.0.0.1", kPassword), c.logsIn) << c.minor;
        if (c.logsIn) {
            EXPECT_EQ(session.authentication().authType, c.authType) << c.minor;
            EXPECT_EQ(session.serverVersion(), 0x1E0000u + std::stoul(c.minor)) << c.minor;
            EXPECT_TRUE(session.logoutAndWait()) << c.minor;
        } else {
            EXPECT_EQ(session.loggedOut, std::vector<std::uint32_t>{0x80000010u}) << c.minor;
            EXPECT_EQ(server.output().find("login"), std::string::npos) << c.minor;   // no LOGIN went out
        }
    }
}

TEST(Connection, FastReconnectResumesTheSessionOnceAndOnlyWithinTheTokensLifetime)
{
    Community server;
    const prly::test::ClientSettings settings(server.port());
    ExrmCommMngr manager;
    Session session(manager);
    ASSERT_TRUE(session.login("127.0.0.1", kPassword));
    const OzmiRcString first = session.ownLogin().loginId;
    ASSERT_TRUE(session.hasReconnectCache());
    ASSERT_TRUE(session.logoutAndWait());

    // Within the lifetime the handshake carries the block: the same login comes back.
    EXPECT_EQ(session.loginByPassword("127.0.0.1", kLoginUserClient, prly::test::kUser, kPassword, 0, UserStatus(),
                                      ExrmProxyData::none(0), "main"),
              0u);
    manager.runUntil([&] { return session.state() == ConnectionState::LoggingIn || session.isLoggedIn(); }, 20000);
    EXPECT_FALSE(session.hasReconnectCache());   // used once: cleared as the handshake went
    manager.runUntil([&] { return session.isLoggedIn(); }, 20000);
    ASSERT_TRUE(session.isLoggedIn());
    EXPECT_EQ(session.ownLogin().loginId, first);
    EXPECT_TRUE(server.says("\\(resumed\\)"));
    ASSERT_TRUE(session.logoutAndWait());

    // Past the lifetime the handshake is plain: a new login.
    session.setDisconnectTime(static_cast<std::uint32_t>(std::time(nullptr)) - 7200);
    ASSERT_TRUE(session.login("127.0.0.1", kPassword));
    EXPECT_NE(session.ownLogin().loginId, first);
}

TEST(Connection, TheNextAddressIsTriedWhenTheFirstRefuses)
{
    Community server;
    const prly::test::ClientSettings settings(server.port());
    struct Case {
        const char* what;
        std::vector<const char*> addresses;
        bool logsIn;
    } cases[] = {
        {"first refuses", {"127.0.0.2", "127.0.0.1"}, true},
        {"both refuse", {"127.0.0.2", "127.0.0.3"}, false},
    };
    for (const auto& c : cases) {
        ExrmCommMngr manager;
        Session session(manager);
        // A name is looked up on the lookup thread; its addresses are given
        // here before the loop hears the lookup's own answer.
        ASSERT_EQ(session.loginByPassword("localhost", kLoginUserClient, prly::test::kUser, kPassword, 0,
                                          UserStatus(), ExrmProxyData::none(0), "main"),
                  0u);
        ASSERT_EQ(session.state(), ConnectionState::ResolvingServer) << c.what;
        std::vector<std::uint32_t> addresses;
        for (const char* a : c.addresses)
            addresses.push_back(dottedAddress(a));
        session.onResolved(addresses);
        manager.runUntil([&] { return session.loggedIn > 0 || !session.loggedOut.empty(); }, 20000);
        EXPECT_EQ(session.loggedIn > 0, c.logsIn) << c.what;
        if (c.logsIn) {
            EXPECT_TRUE(session.logoutAndWait()) << c.what;
        } else {
            EXPECT_EQ(session.loggedOut, std::vector<std::uint32_t>{transportResultCode(kTcpRefused)}) << c.what;
        }
    }
}

TEST(Connection, ReceiveDispatcherAndRequestIds)
{
    ExrmCommMngr manager;
    Session session(manager);
    const auto message = [](std::uint16_t type) {
        WdqkMsg m(type, 0);
        return std::vector<std::uint8_t>(m.data(), m.data() + m.offset());
    };
    const std::pair<std::uint16_t, bool> types[] = {{13, false}, {40, false}, {14, true}, {15, true}, {2, true}};
    for (const auto& [type, known] : types) {
        const auto bytes = message(type);
        EXPECT_EQ(session.processMessage(static_cast<std::uint32_t>(bytes.size()), bytes.data()), known) << type;
    }
    const auto header = message(14);
    EXPECT_FALSE(session.processMessage(7, header.data()));
    EXPECT_EQ(session.state(), ConnectionState::Idle);
    // An answer nobody asked for changes nothing.
    WdqkMsgLoginAck stray(0, LoginAckBody{});
    EXPECT_TRUE(session.processMessage(stray.offset(), stray.data()));
    session.setRequestCounter(0xFFFFFFFEu);
    EXPECT_EQ(session.nextRequestId(), 0xFFFFFFFFu);
    EXPECT_EQ(session.nextRequestId(), 1u);
    EXPECT_EQ(session.loginByPassword("127.0.0.1", kLoginServer, "x", "y", 0, UserStatus(), ExrmProxyData::none(0), ""),
              0x80000001u);
}

} // namespace

namespace {

// A client written from the wire description alone, in Python: an
// independent check of the stand-in and of the toolkit's reading of the wire.
TEST(Connection, AnIndependentPythonClientLogsIn)
{
    if (prly::test::output(prly::test::python() + " -c 'import Cryptodome.Cipher.ARC2; print(1)' 2>/dev/null") != "1")
        GTEST_SKIP() << "python3-pycryptodome is not installed";
    Community server;
    ASSERT_NE(server.port(), 0);
    // The deployment's shared constants: the group's prime and RC2's first chain value.
    const std::string command = prly::test::python() + " " QAN_PRLY_TEST_DATA "/community_login.py 127.0.0.1 " +
                                std::to_string(server.port()) + " alice '" + kPassword + "' " +
                                WdqkDiffieHellman::primeText() + " BF95D666AAF40E94 2>&1";
    const std::string out = prly::test::output(command);
    EXPECT_TRUE(qantest::containsPattern(out, "^logged in @L [0-9a-f]{8} [0-9a-f]{8} token 16\nlogged out$"))
        << out;
    EXPECT_TRUE(server.says("logged in: alice @L "));
    EXPECT_TRUE(server.says("logged out: @L "));
}

} // namespace

namespace {

TEST(Connection, LogsInWithTheTokenOfTheLastSession)
{
    Community server;
    const prly::test::ClientSettings settings(server.port());
    ExrmCommMngr manager;
    Session session(manager);
    ASSERT_TRUE(session.login("127.0.0.1", kPassword));
    OzmiOpaque token;
    ASSERT_EQ(EncMngr::instance().decryptWithKey(session.sessionKey(), session.serverToken(), token, 1), kEncOk);
    ASSERT_EQ(token.length(), 16u);
    ASSERT_TRUE(session.logoutAndWait());
    const std::string text = prly::test::hex(token.data(), token.length());
    const std::size_t out = session.loggedOut.size();
    ASSERT_EQ(session.loginByToken("127.0.0.1", kLoginUserClient, prly::test::kUser, text.c_str(), 0, UserStatus(),
                                   ExrmProxyData::none(0), "main"),
              0u);
    manager.runUntil([&] { return session.isLoggedIn() || session.loggedOut.size() > out; }, 20000);
    ASSERT_TRUE(session.isLoggedIn());
    EXPECT_EQ(session.authentication().authType, 5);   // the token too went under the agreed key
    EXPECT_TRUE(session.logoutAndWait());
}

// A token is good while the account keeps the password it was given under:
// one given before the password was replaced logged in after it, and each
// such login gave a new token, so a session taken with a leaked password
// outlived the new one for as long as it came back.
TEST(Connection, ATokenGivenBeforeThePasswordWasReplacedLogsInNoMore)
{
    Community server;
    const prly::test::ClientSettings settings(server.port());
    ExrmCommMngr manager;
    Session session(manager);
    ASSERT_TRUE(session.login("127.0.0.1", kPassword));
    OzmiOpaque token;
    ASSERT_EQ(EncMngr::instance().decryptWithKey(session.sessionKey(), session.serverToken(), token, 1), kEncOk);
    ASSERT_TRUE(session.logoutAndWait());
    const std::string text = prly::test::hex(token.data(), token.length());

    const std::string replaced = "printf 'another secret\\n' | QAN_HOME='" + server.home().string() +
                                 "' QAN_PASSWORD_HASH_COST=minimal " QAN_COMMUNITY_PROGRAM " --add-user ALICE";
    ASSERT_EQ(qantest::commandOutput(replaced), "user alice was there already: its password is replaced\n");
    const std::size_t out = session.loggedOut.size();
    ASSERT_EQ(session.loginByToken("127.0.0.1", kLoginUserClient, prly::test::kUser, text.c_str(), 0, UserStatus(),
                                   ExrmProxyData::none(0), "main"),
              0u);
    manager.runUntil([&] { return session.isLoggedIn() || session.loggedOut.size() > out; }, 20000);
    EXPECT_FALSE(session.isLoggedIn());
    EXPECT_EQ(std::vector<std::uint32_t>(session.loggedOut.begin() + out, session.loggedOut.end()),
              std::vector<std::uint32_t>{0x80000211u});
    EXPECT_TRUE(server.says("login refused: alice"));
    EXPECT_TRUE(session.login("127.0.0.1", "another secret"));   // the new password's session
}

// Every login gives a token, so one account logging in over and over kept
// a token for each until they expired, and each token login scanned them
// all. An account keeps its latest eight: the ninth login ends the first
// one's token, while the eight after it still log in.
TEST(Connection, AnAccountKeepsItsLatestTokensOnly)
{
    Community server;
    const prly::test::ClientSettings settings(server.port());
    ExrmCommMngr manager;
    std::vector<std::string> tokens;
    for (int i = 0; i < 9; ++i) {   // each a client of its own, as many machines or programs would be
        Session client(manager);
        ASSERT_TRUE(client.login("127.0.0.1", kPassword)) << i;
        OzmiOpaque token;
        ASSERT_EQ(EncMngr::instance().decryptWithKey(client.sessionKey(), client.serverToken(), token, 1), kEncOk);
        tokens.push_back(prly::test::hex(token.data(), token.length()));
        ASSERT_TRUE(client.logoutAndWait()) << i;
    }
    Session session(manager);
    const auto logsInWith = [&](const std::string& text) {
        const std::size_t out = session.loggedOut.size();
        EXPECT_EQ(session.loginByToken("127.0.0.1", kLoginUserClient, prly::test::kUser, text.c_str(), 0,
                                       UserStatus(), ExrmProxyData::none(0), "main"),
                  0u);
        manager.runUntil([&] { return session.isLoggedIn() || session.loggedOut.size() > out; }, 20000);
        const bool in = session.isLoggedIn();
        if (in) {
            EXPECT_TRUE(session.logoutAndWait());
        }
        return in;
    };
    EXPECT_TRUE(logsInWith(tokens[1]));   // the oldest kept
    EXPECT_TRUE(logsInWith(tokens.back()));
    EXPECT_FALSE(logsInWith(tokens.front()));
}

TEST(Connection, AFirstStartMakesTheAdministratorAndShowsItsPasswordOnce)
{
    const std::filesystem::path home = qantest::freshFolder("first-start");
    const std::vector<std::string> environment{"QAN_HOME=" + home.string(), "QAN_PASSWORD_HASH_COST=minimal",
                                               "ASAN_OPTIONS=detect_leaks=0"};
    std::string password;
    {
        // A start that cannot listen (its port held here) shows no password
        // and makes no account, so that the start that serves shows it.
        sockaddr_in address{};
        const int holder = qantest::loopbackListener(address);
        ASSERT_GE(holder, 0);
        qantest::Child failing({QAN_COMMUNITY_PROGRAM, "--port", std::to_string(ntohs(address.sin_port))},
                               environment);
        EXPECT_EQ(failing.endWithin(30, SIGKILL), 1);
        ::close(holder);
        EXPECT_NE(failing.output().find("cannot listen"), std::string::npos) << failing.output();
        EXPECT_EQ(failing.output().find("password"), std::string::npos) << failing.output();
        EXPECT_FALSE(std::filesystem::exists(home / "community" / "accounts"));
    }
    {
        qantest::Child first({QAN_COMMUNITY_PROGRAM, "--port", "0"}, environment);
        password = first.waitFor("created user admin with password (\\S+) ", 30);
        ASSERT_FALSE(password.empty()) << first.output();
        const std::string port = first.waitFor("listening on 127\\.0\\.0\\.1:(\\d+)", 30);
        const prly::test::ClientSettings settings(static_cast<std::uint16_t>(std::stoi(port)));
        ExrmCommMngr manager;
        Session session(manager);
        EXPECT_EQ(session.loginByPassword("127.0.0.1", kLoginUserClient, "admin", password.c_str(), 0, UserStatus(),
                                          ExrmProxyData::none(0), "main"),
                  0u);
        manager.runUntil([&] { return session.isLoggedIn() || !session.loggedOut.empty(); }, 20000);
        EXPECT_TRUE(session.isLoggedIn());
        struct stat info {};
        ASSERT_EQ(::stat((home / "community" / "accounts").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    qantest::Child again({QAN_COMMUNITY_PROGRAM, "--port", "0"}, environment);
    ASSERT_FALSE(again.waitFor("listening on", 30).empty());
    EXPECT_EQ(again.output().find("password"), std::string::npos);
}

// A value that is no number, or none its setting holds, stops the start with
// a message naming it, where it once ended the program on an exception nobody
// caught, listened on a port of the system's choosing, or was cut to fit.
TEST(Connection, AStartWithAValueThatIsNoNumberIsRefusedByName)
{
    const std::filesystem::path home = qantest::freshFolder("bad-values");
    const std::vector<std::string> environment{"QAN_HOME=" + home.string(), "QAN_PASSWORD_HASH_COST=minimal",
                                               "ASAN_OPTIONS=detect_leaks=0"};
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"--port", "abc"}, "qancommunity: not a number after --port: abc"},
        {{"--port", "70000"}, "qancommunity: not a port: 70000"},
        {{"--port", "-1"}, "qancommunity: not a number after --port: -1"},
        {{"--service", "x17"}, "qancommunity: not a number after --service: x17"},
        {{"--max-strangers", "99999999999999999999999"},
         "qancommunity: not a number after --max-strangers: 99999999999999999999999"},
        {{"--token-lifetime", "1h"}, "qancommunity: not a number after --token-lifetime: 1h"},
        {{"--minor", "65536"}, "qancommunity: not a number from 0 to 65535 after --minor: 65536"},
        {{"--token-lifetime", "4294967296"},
         "qancommunity: not a number from 0 to 4294967295 after --token-lifetime: 4294967296"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{QAN_COMMUNITY_PROGRAM};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        qantest::Child start(arguments, environment);
        EXPECT_EQ(start.endWithin(30, SIGKILL), 1) << c.message;
        EXPECT_NE(start.output().find(c.message), std::string::npos) << start.output();
    }
}

} // namespace

namespace {

TEST(Connection, AuthPassedContinuesTheLoginAtTheHomeServersName)
{
    Community server({"--home-server", "home.example"});
    const prly::test::ClientSettings settings(server.port());
    ExrmCommMngr manager;
    Session session(manager);
    ASSERT_TRUE(session.login("127.0.0.1", kPassword));
    EXPECT_EQ(session.serverHost(), "home.example");
    EXPECT_EQ(session.ownLogin().userId, "alice");
    EXPECT_TRUE(session.logoutAndWait());
}

} // namespace

namespace {

TEST(Connection, OneCountedConnectionPerProcess)
{
    PLYNConnection* first = PLYNConnection::instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(PLYNConnection::instance(), first);
    EXPECT_EQ(PLYNConnection::references(), 2u);
    EXPECT_EQ(first->state(), ConnectionState::Idle);
    PLYNConnection::release();
    EXPECT_EQ(PLYNConnection::references(), 1u);
    PLYNConnection::release();
    EXPECT_EQ(PLYNConnection::references(), 0u);
    PLYNConnection::release();   // one release too many changes nothing
    EXPECT_EQ(PLYNConnection::references(), 0u);
    PLYNConnection* again = PLYNConnection::instance();
    EXPECT_EQ(again->state(), ConnectionState::Idle);
    PLYNConnection::release();
}

} // namespace
