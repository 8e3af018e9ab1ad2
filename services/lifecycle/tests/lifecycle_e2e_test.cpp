// services/lifecycle/tests/lifecycle_e2e_test.cpp — the lifecycle service
// on a library that qanserver serves: a document's transition sent through
// the client's transition command over SOAP, carried out by the service
// program (the document's state, its number, the print and notification
// requests it queues).

#include "services/lifecycle/tests/lifecycleserved.h"

using namespace lifetest;

TEST(LifecycleOverTheServer, AClientTransitionIsCarriedOutByTheService)
{
    Server server;
    ASSERT_FALSE(server.url().empty()) << server.output();
    XmlLibrary l("LifeServed", server.url());
    ASSERT_NE(l.driver(), nullptr);
    configureLifecycle(l);
    serveLibrary(l, server.url(), kLifecycle);
    const DocId id = l.add("Drawing", {{"DcTitle", "pump"}, {kStateProperty, "InWork"}}, "pump.dwg", "pump");

    ASSERT_EQ(transition(l, id, "InWork", "Released"), S_OK);
    ASSERT_EQ(lifecycleRequests(l), 1) << "queued by the server";
    EXPECT_EQ(l.value(id, kStateProperty), "InWork") << "the service moves it, not the command";

    qantest::Child service({plat::moduleFolder() + "/QanWpSrv"},
                           qantest::environmentWith({{"QAN_SERVICE_NAME", kLifecycle}}));
    const auto log = [&] { return sessionLog(l.name(), kLifecycle) + service.output(); };
    ASSERT_TRUE(eventually([&] { return lifecycleRequests(l) == 0; }, 60s)) << log();
    EXPECT_EQ(service.end(SIGTERM), 0);

    EXPECT_EQ(l.value(id, kStateProperty), "Released");
    EXPECT_EQ(l.value(id, kNumberProperty), "0100");
    EXPECT_EQ(requestsFor(l, vyxDmObjTypePrintRequest, 980, 5, 2, id), 1) << log();
    EXPECT_EQ(requestsFor(l, vyxDmObjTypeNotificationRequest, 912, 11, 11, id), 1) << log();
}
