// services/lifecycle/tests/lifecycle_test.cpp — the lifecycle service over
// a real Holdfast library: transitions queued the way the library's
// transition command queues them, carried out by the service program (the
// document's state, its number, the print and notification requests it
// queues), the failures that mark a request errored, and a service killed
// in the middle of a transition and started again.

#include "services/lifecycle/tests/lifecyclelibrary.h"

#include "tests/support/childprocess.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace lifecycletest;

namespace {

template <class Condition> bool eventually(Condition condition, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

Library* library = nullptr;

class LifecycleService : public ::testing::Test {
protected:
    static void SetUpTestSuite() { library = new Library(qantest::dataHome() / "in"); }
    static void TearDownTestSuite()
    {
        delete library;
        library = nullptr;
    }

    static std::vector<std::string> environment()
    {
        return qantest::environmentWith({{"QAN_SERVICE_NAME", kService}, {"QAN_TRACE_LEVEL", std::getenv("QAN_TRACE_LEVEL") ? std::getenv("QAN_TRACE_LEVEL") : "1"}});
    }
    // The service's logs: its session's and its event log.
    static std::string log()
    {
        std::string text;
        std::error_code ignored;
        for (const auto& file : fs::directory_iterator(qantest::dataHome() / "logs", ignored)) {
            if (file.path().filename().string().rfind(kService, 0) != 0)
                continue;
            std::ifstream in(file.path());
            text += file.path().filename().string() + ":\n" +
                    std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
        return text;
    }
    static std::string sessionLog()
    {
        std::ifstream in(qantest::dataHome() / "logs" / (std::string(kService) + "_" + kLibrary + "_1.log"));
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(LifecycleService, CarriesOutTransitionsAndMarksTheFailedOnesErrored)
{
    const DocId released = library->add("pump");
    const DocId noNumbering = library->add("sketch", "Sketch");
    const DocId unknownClass = library->add("stray");
    library->transition(released, kClass, "InWork", "Released");
    library->transition(noNumbering, "Sketch", "InWork", "Released");
    library->transition(unknownClass, "NoSuchClass", "InWork", "Released");
    ASSERT_EQ(library->lifecycleRequests().size(), 3u);

    qantest::Child service({QAN_LIFECYCLE_SERVICE}, environment());
    // An errored request goes back into the queue at every errored pass:
    // its text is taken while it stands errored.
    std::string numberingError, classError;
    const auto errored = [&](const DocId& id, std::string* text) {
        Record r(vyxDmObjTypeWipRequest);
        if (text->empty() && library->readRequest(id, &r) && (r.as<WipRequest>()->dwFlags & 0xF) == 1)
            *text = r.as<WipRequest>()->achText3;
        return !text->empty();
    };
    const auto finished = [&] {
        const bool a = errored(noNumbering, &numberingError);
        const bool b = errored(unknownClass, &classError);
        return a && b && !library->lifecycleRequestOf(released);
    };
    ASSERT_TRUE(eventually(finished, 60s)) << log();
    EXPECT_EQ(service.end(SIGTERM), 0);

    // Done: in its new state, numbered, one print and one notification queued.
    EXPECT_EQ(library->attribute(released, "State"), "Released");
    EXPECT_EQ(library->attribute(released, "DocNumber"), "0100");
    EXPECT_EQ(library->prints(released), 1);
    EXPECT_EQ(library->notices(released), 1);

    // Numbering on a class without a numbering: errored, nothing changed.
    EXPECT_EQ(library->attribute(noNumbering, "State"), "InWork");
    EXPECT_EQ(library->prints(noNumbering), 0);
    EXPECT_EQ(numberingError, "Numbering the document.") << "the last status before the failure";
    // A class that cannot be read: errored with the text of its status.
    EXPECT_EQ(classError.rfind("Reading the class failed", 0), 0u) << classError;
    const std::string text = sessionLog();
    for (const char* line : {"Reading the library configuration.", "Queuing the print request Plotter.",
                             "Notification ReleaseNotice queued.", "The request is deleted.",
                             "The request is marked as errored."})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // Both failures are told in the service's event log with their reasons,
    // which is written whether or not the library's session log is on.
    std::ifstream in(qantest::dataHome() / "logs" / (std::string(kService) + ".events.log"));
    const std::string events((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(events.find("A lifecycle transition by Sketch failed: Numbering the document."), std::string::npos)
        << events;
    EXPECT_NE(events.find("A lifecycle transition by NoSuchClass failed: " + classError), std::string::npos) << events;
}

TEST_F(LifecycleService, AServiceKilledInATransitionFinishesItOnceWhenStartedAgain)
{
    const DocId id = library->add("valve");
    library->transition(id, kClass, "InWork", "Released");
    std::string numberAtKill;
    {
        qantest::Child service({QAN_LIFECYCLE_SERVICE}, environment());
        // Killed as soon as the request says it wrote the document's profile.
        ASSERT_TRUE(eventually([&] {
            Record r(vyxDmObjTypeWipRequest);
            return library->readRequest(id, &r) && (r.as<WipRequest>()->dwFlags >> 24) >= 9;
        }, 60s)) << log();
        service.end(SIGKILL);
    }
    ASSERT_TRUE(library->lifecycleRequestOf(id).has_value()) << "killed before the request was done";
    EXPECT_EQ(library->attribute(id, "State"), "Released");
    numberAtKill = library->attribute(id, "DocNumber");
    EXPECT_FALSE(numberAtKill.empty());

    qantest::Child again({QAN_LIFECYCLE_SERVICE}, environment());
    ASSERT_TRUE(eventually([&] { return !library->lifecycleRequestOf(id); }, 60s)) << log();
    EXPECT_EQ(again.end(SIGTERM), 0);
    EXPECT_EQ(library->attribute(id, "State"), "Released");
    EXPECT_EQ(library->attribute(id, "DocNumber"), numberAtKill) << "numbered once";
    EXPECT_EQ(library->prints(id), 1) << "one print request";
    EXPECT_EQ(library->notices(id), 1) << "one notification";
}

} // namespace
