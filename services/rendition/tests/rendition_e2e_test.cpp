// services/rendition/tests/rendition_e2e_test.cpp — the rendition service
// at work on libraries that qanserver serves, under the suite's supervisor:
// a checked-in document rendered as its own rendition, into a folder and
// into a second library as a new document, with the notifications of each
// output; a group configuration that queues its member's request; a request
// whose document was deleted; a rendition filed in its source's folders.

#include "services/rendition/tests/renditionlibrary.h"

#include "core/objects/records/cmdrecords.h"
#include "server/commands/documents/folderactions.h"

#include <set>

using namespace rendtest;

TEST(RenditionService, RendersStoresAndQueuesWhatFollows)
{
    Server server;
    ASSERT_FALSE(server.url().empty()) << server.output();
    XmlLibrary from("RendFrom", server.url());
    XmlLibrary into("RendInto", server.url());
    ASSERT_NE(from.driver(), nullptr);
    ASSERT_NE(into.driver(), nullptr);
    from.addClass("Spec");
    into.addClass("Spec");

    // A native rendition stored as the document's own rendition, into a
    // folder by its title, and into the second library, each output with
    // the two notifications of the configuration (the cache holds the last
    // without its login's password); a group whose rule routes stations to a
    // member configuration.
    const fs::path out = qantest::freshFolder("rendition-out");
    addRendition(from, "Native", 6);
    addLibraryOutput(from, "AsRendition");
    addFolderOutput(from, "ByTitle", (out / "%DcTitle%").string());
    addLibraryOutput(from, "ToOther", into.name());
    for (const char* output : {"AsRendition", "ByTitle", "ToOther"})
        link(from, vyxDmObjTypeRenditionCfg, "Native", vyxDmObjTypeRenditionOutputCfg, output);
    // A property modification before the rendition: the source's Code.
    {
        Cfg modification(vyxDmObjTypePropMod, "SetCode");
        put(modification.as<PropModCfg>().achText761, "Code");
        put(modification.as<PropModCfg>().achText1018, "rendered");
        from.store(modification);
        link(from, vyxDmObjTypeRenditionCfg, "Native", vyxDmObjTypePropMod2, "SetCode");
    }
    addRendition(from, "Member", 6);
    addFolderOutput(from, "MemberFolder", (out / "member").string());
    addFolderOutput(from, "MemberCopy", (out / "member-copy").string());
    for (const char* output : {"MemberFolder", "MemberCopy"})
        link(from, vyxDmObjTypeRenditionCfg, "Member", vyxDmObjTypeRenditionOutputCfg, output);
    for (const char* notice : {"Tell owner", "Tell archive"}) {
        Cfg n(vyxDmObjTypeNotification, notice);
        n.as<NotifyCfg>().dwFlags1152 = 5;
        from.store(n);
        link(from, vyxDmObjTypeRenditionCfg, "Member", vyxDmObjTypeNotification, notice);
    }
    addRendition(from, "Group", 5, {}, [](RenditionCfg& r) {
        r.rendition.type5.lValue = -1;
        put(r.rendition.type5.entries[0].achName1, "Member");
        put(r.rendition.type5.entries[0].achText, "DcTitle");
        put(r.rendition.type5.entries[0].achName2, "STATION");
        r.rendition.type5.entries[0].lValue = 1;   // contains
    });
    serveLibrary(from, server.url());
    Supervised::install();
    Supervised service;
    ASSERT_NE(service.pid(), 0) << service.output();

    // A document checked out and in, whose check-in renders it.
    DocId id = from.add("Spec", {{"DcTitle", "pump layout"}}, "plan.dwg", "version one");
    const fs::path work = qantest::freshFolder("rendition-work");
    {
        cdtwstest::Command checkout(kCheckout);
        checkout.docId() = id;
        vyxutil_utlSafeStrcpy(checkout.text(kDmCmdWorkingFolder), 261, work.c_str());
        ASSERT_EQ(runCmd(from, checkout), S_OK);
        writeText(work / "plan.dwg", "version two");
        cdtwstest::Command checkin(kCheckin);
        checkin.docId() = id;
        vyxutil_utlSafeStrcpy(checkin.text(kDmCmdLocalFile), 261, (work / "plan.dwg").c_str());
        ASSERT_EQ(runCmd(from, checkin), S_OK);
        id = checkin.docId();
    }
    ASSERT_EQ(render(from, id, "Native"), S_OK);
    const auto log = [&] { return sessionLog(from.name()) + service.output(); };
    ASSERT_TRUE(eventually([&] { return fileText(out / "pump layout" / "plan.dwg") == "version two"; })) << log();
    ASSERT_TRUE(eventually([&] { return into.titled("pump layout").size() == 1; })) << log();
    EXPECT_EQ(into.content(into.titled("pump layout")[0]), "version two");
    // The rendition in the document's own library: a document of its own
    // with the source's profile and content.
    ASSERT_TRUE(eventually([&] { return from.titled("pump layout").size() == 2; })) << log();
    for (const DocId& found : from.titled("pump layout"))
        EXPECT_EQ(from.content(found), "version two");
    ASSERT_TRUE(eventually([&] { return queuedRequests(from) == 0; })) << log();
    EXPECT_EQ(from.value(id, "Code"), "rendered") << "the modification before the rendition";
    EXPECT_EQ(sessionLog(from.name()).find("could not be logged in"), std::string::npos);
    EXPECT_EQ(log().find(kPassword), std::string::npos) << "the other library's password is never shown";

    // A group configuration queues its member's request, which renders
    // into both member outputs; two notifications for each of them.
    const DocId station = from.add("Spec", {{"DcTitle", "Pump Station"}}, "station.dwg", "station");
    ASSERT_EQ(render(from, station, "Group"), S_OK);
    ASSERT_TRUE(eventually([&] {
        return fileText(out / "member" / "station.dwg") == "station" &&
               fileText(out / "member-copy" / "station.dwg") == "station";
    })) << log();
    ASSERT_TRUE(eventually([&] { return requestsOf(from, vyxDmObjTypeNotificationRequest, 11, 11) == 4; }))
        << requestsOf(from, vyxDmObjTypeNotificationRequest, 11, 11) << log();
    std::multiset<std::string> notices;
    for (const auto& bytes : storedRequestsOf(from, vyxDmObjTypeNotificationRequest, sizeof(NotifyRequest), 11, 11)) {
        const auto& n = *reinterpret_cast<const NotifyRequest*>(bytes.data());
        notices.insert(n.achText1);
        EXPECT_EQ(n.lNotifyType, 1) << "from a rendition";
        EXPECT_STREQ(n.area.common.achText3, "Member") << "the rendition's configuration";
        EXPECT_EQ(n.dwFlags & 0xF, 5u);
        EXPECT_STREQ(n.achText2, "") << "no holder: the notification service takes it";
        EXPECT_STREQ(n.docId.id.holdfast.achItemId, station.id.holdfast.achItemId) << "the rendered document";
    }
    EXPECT_EQ(notices, (std::multiset<std::string>{"Tell archive", "Tell archive", "Tell owner", "Tell owner"}));

    // A request whose document is deleted before the service takes it is
    // removed without a rendition.
    {
        DocId gone = from.add("Spec", {{"DcTitle", "gone"}}, "gone.dwg", "gone");
        ASSERT_EQ(render(from, gone, "Member", static_cast<LONG>(std::time(nullptr)) + 2), S_OK);
        cdtwstest::Command remove(kDelete);
        utlVyxList ids{};
        vyxdmobj_DocIdListAddObject(&ids, &gone);
        EXPECT_EQ(runCmd(from, remove, &ids), S_OK);
        vyxdmobj_DocIdListFree(&ids);
        ASSERT_TRUE(eventually([&] {
            return sessionLog(from.name()).find("The document of the request is no longer in the library.") != std::string::npos;
        })) << log();
        ASSERT_TRUE(eventually([&] { return queuedRequests(from) == 0; })) << log();
        EXPECT_FALSE(fs::exists(out / "member" / "gone.dwg"));
    }
}

// The folder ids that hold a document of a Holdfast library, as the
// library's member search lists them.
std::set<std::string> foldersOf(XmlLibrary& l, const DocId& document)
{
    Cfg search(vyxDmObjTypeVyxSearch, "");
    auto& s = search.as<VyxSearch>();
    s.lSearchType = kVyxSearchFolderMembers;
    s.lSubType = 19;
    s.lLimit2 = 100;
    s.lObjKind = vyxDmObjTypeFolderMember;
    s.dwCriteriaFlags = 1;
    vyxdmobj_DocIdGetIdAndVersion(reinterpret_cast<char*>(&s) + kVyxSearchMemberItemId, kVyxSearchMemberTextSize,
                                  nullptr, 0, &document);
    utlVyxList members{};
    std::set<std::string> folders;
    EXPECT_EQ(vyxlbcmd_cmdProcessCfgSearch(&members, &s, {}, l.lib()), S_OK);
    for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&members, sizeof(FolderMemberEntry)); ++i)
        folders.insert(static_cast<const FolderMemberEntry*>(vyxutil_utlVyxListItem(&members, i, sizeof(FolderMemberEntry)))
                           ->achLocalFolderId);
    vyxutil_utlVyxListFree(&members, nullptr, sizeof(FolderMemberEntry));
    return folders;
}

// An output into the source's own library that asks for the source's
// folders files the rendition in each folder the source is in.
TEST(RenditionService, ARenditionIsFiledInTheFoldersOfItsSource)
{
    Server server;
    ASSERT_FALSE(server.url().empty()) << server.output();
    XmlLibrary from("RendFolders", server.url());
    ASSERT_NE(from.driver(), nullptr);
    from.addClass("Spec");
    addRendition(from, "Native", 6);
    addLibraryOutput(from, "InItsFolders", {}, [](RenditionOutputCfg& o) { o.output.type1.dwGroupFlags = 1; });
    link(from, vyxDmObjTypeRenditionCfg, "Native", vyxDmObjTypeRenditionOutputCfg, "InItsFolders");
    serveLibrary(from, server.url());

    // The source filed in two folders made by their paths.
    const DocId source = from.add("Spec", {{"DcTitle", "valve chart"}}, "valve.dwg", "valves");
    for (const char* path : {"Valves", "Charts"}) {
        cdtwstest::Command file(20);
        file.at<DWORD>(kFolderAssignFlags) = 1;
        file.at<LONG>(kFolderAssignMode) = kFolderAssignModeAssign;
        FolderAction action{};
        vyxutil_utlSafeStrcpy(action.achFolderPath, sizeof action.achFolderPath, path);
        std::memcpy(&file.at<BYTE>(kFolderAssignFolder), &action, sizeof action);
        utlVyxList ids{};
        vyxdmobj_DocIdListAddObject(&ids, &source);
        EXPECT_EQ(runCmd(from, file, &ids), S_OK) << path;
        vyxdmobj_DocIdListFree(&ids);
    }
    const std::set<std::string> folders = foldersOf(from, source);
    ASSERT_EQ(folders.size(), 2u);

    Supervised::install();
    Supervised service;
    ASSERT_NE(service.pid(), 0) << service.output();
    ASSERT_EQ(render(from, source, "Native"), S_OK);
    const auto log = [&] { return sessionLog(from.name()) + service.output(); };
    ASSERT_TRUE(eventually([&] { return from.titled("valve chart").size() == 2; })) << log();
    ASSERT_TRUE(eventually([&] { return queuedRequests(from) == 0; })) << log();
    for (const DocId& found : from.titled("valve chart"))
        EXPECT_EQ(foldersOf(from, found), folders) << found.id.holdfast.achItemId << log();
}
