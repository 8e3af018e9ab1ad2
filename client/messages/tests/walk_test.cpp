// client/messages/tests/walk_test.cpp — the message pane on the suite as
// `make run` starts it, on a virtual display: the person logs in on the
// desktop, gives the pane its login in the options dialog opened from the
// pane's menu and starts the session by clicks and keys; a message that a
// second session sends through the community server then shows as a row;
// a new message written in the message window reaches another session.

#include "client/messages/tests/community.h"
#include "messaging/toolkit/tests/proxyprogram.h"
#include "platform/module.h"
#include "tests/support/make_run_walk.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using qantest::MakeRunWalk;

constexpr const char* kAdmin = "admin";
constexpr const char* kWalkPassword = "message-walk-secret";
constexpr const char* kDesktop = "Desktop";
constexpr const char* kOptions = "Message options";
constexpr const char* kNewMessage = "New message";
constexpr const char* kSendReport = "Send report";

// The accounts of the community server, made on the data home before the
// script starts the server on it.
void addAccounts(const fs::path& home)
{
    for (const char* user : {"alice", "notices"})
        qantest::commandOutput("printf '%s\\n' '" + std::string(msgtest::kPassword) + "' | QAN_HOME='" + home.string() +
                               "' QAN_PASSWORD_HASH_COST=minimal '" + plat::moduleFolder() + "/qancommunity' --add-user " +
                               user);
}

// The share of a part of a picture of the screen that is not the light
// background: it rises as rows are drawn there.
double inkIn(const std::string& picture, int x, int y, int width, int height)
{
    const std::string out = qantest::commandOutput(
        qantest::VirtualScreen::kLook + "convert '" QAN_SCREENSHOT_DIR "/" + picture + ".png' -crop " +
        std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y) +
        " -colorspace Gray -threshold 60% -format '%[fx:1-mean]' info: 2>&1");
    return out.empty() ? -1 : std::atof(out.c_str());
}

// The field under the point emptied and the text typed into it.
void typeInto(const MakeRunWalk& walk, const std::string& title, int x, int y, const std::string& text)
{
    ASSERT_TRUE(walk.clickIn(title, x, y));
    walk.screen.press(MakeRunWalk::kEnd);
    for (int i = 0; i < 32; ++i)
        walk.screen.press(MakeRunWalk::kBackSpace);
    walk.type(text);
}

// The window of the title lies on the screen whole.
void onTheScreen(const MakeRunWalk& walk, const std::string& title)
{
    const auto [left, top, width, height] = walk.shown(title);
    EXPECT_GT(width, 0) << title;
    EXPECT_GE(left, 0) << title;
    EXPECT_GE(top, 0) << title;
    EXPECT_LE(left + width, qantest::VirtualDisplay::kWidth) << title;
    EXPECT_LE(top + height, qantest::VirtualDisplay::kHeight) << title;
}

TEST(MessageWalk, ThePaneLogsInFromItsOptionsAndShowsAMessageOfAnotherSession)
{
    const std::uint16_t port = prly::test::freePort();
    MakeRunWalk walk{"message-walk", kAdmin, kWalkPassword, {{"QAN_COMMUNITY_PORT", std::to_string(port)}}, addAccounts};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    ASSERT_TRUE(walk.logIn(kWalkPassword));
    const auto [left, top, width, height] = walk.shown(kDesktop);
    ASSERT_GT(width, 0);
    walk.shoot("1-desktop");
    // The pane lies below the tree, in the lower third of the window's left side.
    const int paneX = 120, paneY = height - 230;

    EXPECT_EQ(inkIn("message-walk-1-desktop", left + 10, top + height - 265, 300, 40), 0.0) << "an empty list";

    // Its menu at the pointer; Options... opens the options dialog over the
    // desktop, on the screen whole, its tabs along its top.
    ASSERT_TRUE(walk.clickIn(kDesktop, paneX, paneY, 3));
    walk.shoot("2-menu");
    ASSERT_TRUE(walk.clickIn(kDesktop, paneX + 45, paneY + 168));   // Options...
    onTheScreen(walk, kOptions);
    const auto [x, y, w, h] = walk.shown(kOptions);
    EXPECT_TRUE(x + w / 2 > left && x + w / 2 < left + width && y + h / 2 > top && y + h / 2 < top + height)
        << "over the desktop, not at the screen's corner: " << x << "," << y;
    walk.shoot("3-options");
    // The Login and Server tabs: their two fields each at the page's foot,
    // above OK and Cancel.
    const auto fieldsFrom = [&] { return walk.shown(kOptions)[3] - 79; };
    ASSERT_TRUE(walk.clickIn(kOptions, 436, 24));   // Login
    onTheScreen(walk, kOptions);
    ASSERT_NO_FATAL_FAILURE(typeInto(walk, kOptions, 300, fieldsFrom(), "alice"));
    ASSERT_NO_FATAL_FAILURE(typeInto(walk, kOptions, 300, fieldsFrom() + 28, msgtest::kPassword));
    walk.shoot("4-login-tab");
    ASSERT_TRUE(walk.clickIn(kOptions, 496, 24));   // Server
    onTheScreen(walk, kOptions);
    ASSERT_NO_FATAL_FAILURE(typeInto(walk, kOptions, 300, fieldsFrom(), "127.0.0.1"));
    ASSERT_NO_FATAL_FAILURE(typeInto(walk, kOptions, 300, fieldsFrom() + 28, std::to_string(port)));
    walk.shoot("5-server-tab");
    const auto options = walk.shown(kOptions);
    ASSERT_TRUE(walk.clickIn(kOptions, options[2] - 137, options[3] - 23));   // OK
    ASSERT_TRUE(walk.gone(kOptions));

    // Log in from the same menu.
    ASSERT_TRUE(walk.clickIn(kDesktop, paneX, paneY, 3));
    ASSERT_TRUE(walk.clickIn(kDesktop, paneX + 40, paneY + 146));   // Log in
    walk.shoot("6-logged-in");

    // A second session, the message sender logged in as "notices", sends
    // alice a message: it ends with 0 once her pane has confirmed it.
    const fs::path folder = qantest::freshFolder("walk-sender");
    msgtest::writeSenderSettings(walk.home, port);
    int code = 1;
    for (int attempt = 0; attempt < 30 && code != 0; ++attempt) {
        const fs::path control = folder / ("request" + std::to_string(attempt) + ".Ini");
        std::ofstream(control, std::ios::binary)
            << "[Message]\r\nMessage=Plan released\r\nCompId=1\r\nCode=7\r\n[Recipients]\r\n"
               "Recipient_1=alice;Recipient_Specified;Address_None\r\n";
        qantest::Child sender({plat::moduleFolder() + "/QanMsgTo", control.string()},
                              walk.programEnvironment());
        code = sender.endWithin(90, SIGKILL);
        if (code != 0)   // her session is not active yet: the next try a second later
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    EXPECT_EQ(code, 0) << walk.said();

    // The row shows in the pane.
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            walk.shoot("7-message");
            return inkIn("message-walk-7-message", left + 10, top + height - 265, 300, 40) > 0.0;
        },
        std::chrono::seconds(30)))
        << walk.said();

    // A new message from the pane's menu, to "notices", now logged in with a
    // messenger of this program: the recipient typed and added, the text
    // typed, Send; the send report tells the outcome, and notices has it.
    msgtest::Listener notices("notices", port);
    ASSERT_TRUE(notices.receiver && notices.receiver->active);
    ASSERT_TRUE(walk.clickIn(kDesktop, paneX, paneY, 3));
    ASSERT_TRUE(walk.clickIn(kDesktop, paneX + 45, paneY + 12));   // New message...
    onTheScreen(walk, kNewMessage);
    ASSERT_NO_FATAL_FAILURE(typeInto(walk, kNewMessage, 374, 48, "notices"));
    ASSERT_TRUE(walk.clickIn(kNewMessage, 510, 48));   // Add
    ASSERT_TRUE(walk.clickIn(kNewMessage, 280, 290));   // the text
    walk.type("Pump house drawings");
    walk.shoot("8-new-message");
    ASSERT_TRUE(walk.clickIn(kNewMessage, 426, 386));   // Send
    EXPECT_TRUE(notices.pumpUntil(
        [&] {
            std::lock_guard<std::mutex> hold(notices.receiver->lock);
            return !notices.receiver->heard.empty();
        },
        30000))
        << walk.said();
    const std::vector<msgtest::Heard> heard = notices.take();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NE(heard[0].text.find("Pump house drawings"), std::string::npos) << heard[0].text;
    onTheScreen(walk, kSendReport);
    walk.shoot("9-send-report");
    ASSERT_TRUE(walk.clickIn(kSendReport, 274, 196));   // OK
    EXPECT_TRUE(walk.gone(kSendReport));
    EXPECT_TRUE(walk.gone(kNewMessage));
    EXPECT_EQ(walk.end(), 0) << walk.said();
}

} // namespace
