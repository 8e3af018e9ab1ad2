// server/repository/velcor/tests/library_test.cpp — a document's life in the
// document library, and the library's failures, through calls by name.

#include "server/repository/velcor/tests/vctest.h"

#include <sqlite3.h>

using namespace vctest;

namespace {

// Takes documents through adding, check-out, check-in, search and deletion in the first binder of
// the fixture's library, calling the library objects by name as a client would. Every test begins
// with firstBinder and adds its documents there; a document has to be checked in as new before its
// Id is used to fetch it again. A second SQLite connection, opened by runOnDatabase, reads or
// changes rows beside the running server, so that damaged states can be built. Failures are
// checked by their result and code, because a client sees those and no C++ exception.
Ref firstBinder(Fixture& f)
{
    Ref cabinet = get(f.library, "GetCabinetById", vars(text(f.layout.cabinet.id)));
    return get(get(cabinet, "Binders"), "ItemByIndex", vars(number(0)));
}

std::string propertyText(const Ref& doc, const char* name) { return call(doc, name).text(); }

// Runs sql on the server's database as another tool would, beside the server.
std::string runOnDatabase(const std::string& server, const std::string& sql)
{
    sqlite3* db = nullptr;
    std::string answer;
    // sqlite3_open makes an empty database when the file is missing, so a wrong path shows only
    // when the statement below finds no table.
    EXPECT_EQ(sqlite3_open((velcor::Server::folderOf(server) / "velcor.db").c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    // Called once for each row and keeps the first column, so the last row wins and a NULL becomes
    // the empty text. A statement without rows, such as an UPDATE, leaves the answer empty.
    // Returning 0 lets sqlite3_exec go on.
    const auto keep = [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) = values[0] ? values[0] : "";
        return 0;
    };
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), keep, &answer, &error), SQLITE_OK) << (error ? error : "");
    // The message was allocated by SQLite and has to be released by it; after a success the
    // pointer is null, which sqlite3_free accepts.
    sqlite3_free(error);
    sqlite3_close(db);
    return answer;
}

}  // namespace

TEST(VelcorLibrary, DocumentLivesThroughAddCheckOutCheckInVersionsAndDelete)
{
    Fixture f;
    const auto folder = qantest::freshFolder();
    writeFile(folder / "plan.dwg", "first content");
    writeFile(folder / "plan2.dwg", "second content");

    // Add: a new document of the binder, stored as draft 0.1.
    Ref binder = firstBinder(f);
    Ref doc = get(get(binder, "Documents"), "Add");
    ASSERT_TRUE(put(doc, "Title", text("Plan \"A\" [rev] @If(1)")).ok());
    // The Name of a profile cannot be set. A document gets its type when the name of the type is
    // put into the document's own Profile, as in the next line.
    ASSERT_TRUE(put(get(doc, "Profile"), "Name", text("x")).hr == DISP_E_MEMBERNOTFOUND);
    ASSERT_TRUE(put(doc, "Profile", text("Drawing")).ok());
    Ref fields = get(get(doc, "Profile"), "Fields");
    ASSERT_TRUE(put(get(fields, "ItemByName", vars(text("Sheet_Number"))), "Value", text("12")).ok());
    // Sheet_Number takes numbers only. The refused value must not disturb the 12 set before, which
    // is read back from the newest revision further down.
    EXPECT_FALSE(put(get(fields, "ItemByName", vars(text("Sheet_Number"))), "Value", text("12a")).ok());
    ASSERT_TRUE(call(doc, "SetContents", vars(text((folder / "plan.dwg").string()))).ok());
    // The first argument picks the kind of revision: 2 stores a draft, here 0.1, and 1 stores a
    // version, which the other tests use to begin at 1.0.
    ASSERT_TRUE(call(doc, "SaveAndCheckInNew", vars(number(2), text("first"))).ok());
    const std::string id = propertyText(doc, "Id");
    // An id is the 32 characters of the cabinet followed by the 32 of the document. The views of
    // the binder's database know the document by the second half alone.
    ASSERT_EQ(id.size(), 64u);
    EXPECT_EQ(id.substr(0, 32), f.layout.cabinet.id);
    EXPECT_EQ(call(doc, "VersionNumber").number(), 0);
    EXPECT_EQ(call(doc, "DraftNumber").number(), 1);
    EXPECT_EQ(propertyText(doc, "FileName"), "plan.dwg");
    EXPECT_EQ(propertyText(doc, "CheckedOutUserName"), "");

    // Check-out: the working copy belongs to the user; content comes back.
    Ref latest = get(f.library, "GetDocumentById", vars(text(id)));
    ASSERT_TRUE(call(latest, "SetToWorkingCopy").ok());
    // The user logged in by a short name, but the check-out is recorded under the canonical one.
    EXPECT_EQ(propertyText(latest, "CheckedOutUserName"), kCanonical);
    EXPECT_EQ(call(get(f.library, "CheckedOutDocuments"), "Count").number(), 1);
    ASSERT_TRUE(call(latest, "GetContents", vars(text((folder / "out1.dwg").string()))).ok());
    EXPECT_EQ(readFile(folder / "out1.dwg"), "first content");

    // Check-in as a new version with new content.
    ASSERT_TRUE(call(latest, "SetContents", vars(text((folder / "plan2.dwg").string()))).ok());
    ASSERT_TRUE(put(latest, "Description", text("second")).ok());
    ASSERT_TRUE(call(latest, "Save").ok());
    // A first argument of 1 makes a version: draft 0.1 is followed by 1.0, the draft number goes
    // back to 0 and the check-out ends.
    ASSERT_TRUE(call(latest, "CheckIn", vars(number(1), number(2), boolean(false), text("v1"))).ok());
    EXPECT_EQ(call(latest, "VersionNumber").number(), 1);
    EXPECT_EQ(call(latest, "DraftNumber").number(), 0);
    EXPECT_EQ(propertyText(latest, "CheckedOutUserName"), "");
    EXPECT_EQ(call(get(f.library, "CheckedOutDocuments"), "Count").number(), 0);

    // Each revision keeps its own content and properties.
    Ref old = get(f.library, "GetDocumentByIdAndRevision", vars(text(id), number(0), number(1)));
    ASSERT_TRUE(call(old, "GetContents", vars(text((folder / "old.dwg").string()))).ok());
    EXPECT_EQ(readFile(folder / "old.dwg"), "first content");
    // The description was set on the working copy after 0.1 was stored, so it must appear in 1.0
    // alone.
    EXPECT_EQ(propertyText(old, "Description"), "");
    Ref newest = get(f.library, "GetDocumentById", vars(text(id)));
    ASSERT_TRUE(call(newest, "GetContents", vars(text((folder / "new.dwg").string()))).ok());
    EXPECT_EQ(readFile(folder / "new.dwg"), "second content");
    EXPECT_EQ(propertyText(newest, "Title"), "Plan \"A\" [rev] @If(1)");
    EXPECT_EQ(call(get(get(newest, "Profile"), "Fields"), "Count").number(), 3);
    EXPECT_EQ(call(get(get(get(newest, "Profile"), "Fields"), "ItemByName", vars(text("Sheet_Number"))), "Value").number(), 12);

    // The binder's database: the version view walks newest first; the
    // document view has one entry per document.
    Ref db = get(get(f.session, "getDbDirectory", vars(text(""))), "openDatabaseByReplicaID",
                 vars(text(call(binder, "DocumentDatabase").text())));
    Ref versions = get(db, "getView", vars(text("(Versions)")));
    // A key of several columns is a vector, and a shorter one matches all entries that begin with
    // it. The document's half of the id alone finds both revisions; with 0 and 1 added below, the
    // same vector names revision 0.1 only.
    Ref key = get(f.bridge, "newVector");
    ASSERT_TRUE(call(key, "addElement", vars(text(id.substr(32)))).ok());
    Ref walk = get(versions, "getAllEntriesByKey", vars(object(key), boolean(true)));
    ASSERT_EQ(call(walk, "getCount").number(), 2);
    Ref first = get(walk, "getFirstEntry");
    Ref values = get(first, "getColumnValues");
    // Column 1 of this view is the version number. The first entry answers 1, so 1.0 stands before
    // 0.1.
    EXPECT_EQ(call(get(values, "elementAt", vars(number(1))), "intValue").number(), 1);
    ASSERT_TRUE(call(key, "addElement", vars(number(0))).ok());
    ASSERT_TRUE(call(key, "addElement", vars(number(1))).ok());
    Ref draftEntry = get(versions, "getEntryByKey", vars(object(key), boolean(true)));
    EXPECT_EQ(call(get(draftEntry, "getDocument"), "getItemValueString", vars(text("Comment"))).text(), "first");
    Ref documents = get(db, "getView", vars(text("Quorl View")));
    Ref row = get(documents, "getEntryByKey", vars(text(id.substr(32)), boolean(true)));
    Ref cells = get(row, "getColumnValues");
    EXPECT_EQ(call(f.bridge, "objectToVariant", vars(object(get(cells, "elementAt", vars(number(1)))))).text(), "1.0");
    // Two revisions are stored, but the document has a single row, which shows the newest one as
    // 1.0.
    EXPECT_EQ(call(documents, "getTopLevelEntryCount").number(), 1);

    // Delete: every revision and file goes; the id is then missing.
    ASSERT_TRUE(call(newest, "DeleteAllRevisions").ok());
    Result gone = call(f.library, "GetDocumentById", vars(text(id)));
    EXPECT_LT(gone.hr, 0);
    EXPECT_EQ(gone.code, velcor::kErrDocumentMissing);
    // Both revisions had a file of their own, so zero shows that the older one's content went too.
    EXPECT_EQ(contentFileCount(f.server), 0u);
}

TEST(VelcorLibrary, CancelledCheckOutKeepsTheRevisionAndAnotherUserIsRefused)
{
    Fixture f;
    Ref doc = get(get(firstBinder(f), "Documents"), "Add");
    ASSERT_TRUE(put(doc, "Title", text("T")).ok());
    ASSERT_TRUE(call(doc, "SaveAndCheckInNew", vars(number(1), text(""))).ok());
    const std::string id = propertyText(doc, "Id");

    {
        // The second person is added while the first user's library is open; the login below works
        // without opening that one again.
        velcor::Server s(f.server);
        velcor::addPerson(s, {"CN=Bo Ek/O=Acme"}, "boek", "other-secret");
    }
    // An API object carries its own login, so a second one lets two users work on the same server
    // inside one process.
    Ref otherApi(velcor::com::makeLibraryApiObject());
    ASSERT_TRUE(call(otherApi, "SetHttpLogin", vars(text("boek"), text("other-secret"))).ok());
    Ref other = get(otherApi, "GetLibrary", vars(text("http://" + f.server + "/veldoc/EngLib.znq")));

    Ref mine = get(f.library, "GetDocumentById", vars(text(id)));
    ASSERT_TRUE(call(mine, "SetToWorkingCopy").ok());
    Result refused = call(get(other, "GetDocumentById", vars(text(id))), "SetToWorkingCopy");
    EXPECT_EQ(refused.code, velcor::kErrCheckedOutByOther);

    ASSERT_TRUE(put(mine, "Title", text("changed")).ok());
    // A first argument of 0 gives up the check-out. The new title is dropped, no revision is
    // added, so the version stays 1, and the document is free for the other user, who checks it
    // out in the last line.
    ASSERT_TRUE(call(mine, "CheckIn", vars(number(0), number(0), boolean(false), text(""))).ok());
    Ref again = get(f.library, "GetDocumentById", vars(text(id)));
    EXPECT_EQ(propertyText(again, "Title"), "T");
    EXPECT_EQ(propertyText(again, "CheckedOutUserName"), "");
    EXPECT_EQ(call(again, "VersionNumber").number(), 1);
    EXPECT_TRUE(call(get(other, "GetDocumentById", vars(text(id))), "SetToWorkingCopy").ok());
}

TEST(VelcorLibrary, FailuresAnswerNegativeResultsWithTheirCodes)
{
    Fixture f;
    Ref doc = get(get(firstBinder(f), "Documents"), "Add");
    ASSERT_TRUE(put(doc, "Title", text("T")).ok());
    ASSERT_TRUE(call(doc, "SaveAndCheckInNew", vars(number(1), text(""))).ok());
    const std::string id = propertyText(doc, "Id");
    // Has the length of a cabinet id but belongs to no cabinet. Joined to the second half of a
    // real id it must find nothing, so both halves of an id have to count.
    const std::string otherCabinet(32, 'A');

    // The calls run while the array is filled, from top to bottom, and the loop below only
    // compares. The check-in case needs the document not to be checked out, which holds because
    // SaveAndCheckInNew has just stored it.
    struct Case {
        const char* what;
        Result result;
        WORD code;
    } cases[] = {
        {"unknown document", call(f.library, "GetDocumentById", vars(text(std::string(64, '0')))), velcor::kErrDocumentMissing},
        {"id of another cabinet", call(f.library, "GetDocumentById", vars(text(otherCabinet + id.substr(32)))), velcor::kErrDocumentMissing},
        {"short id", call(f.library, "GetDocumentById", vars(text("12"))), velcor::kErrDocumentMissing},
        {"missing revision", call(f.library, "GetDocumentByIdAndRevision", vars(text(id), number(7), number(0))), velcor::kErrRevisionMissing},
        {"unknown cabinet", call(f.library, "GetCabinetById", vars(text(otherCabinet))), velcor::kErrContainerMissing},
        {"unknown binder", call(f.library, "GetBinderById", vars(text(otherCabinet))), velcor::kErrContainerMissing},
        {"check-in without check-out", call(doc, "CheckIn", vars(number(1), number(1), boolean(false), text(""))), velcor::kErrNotCheckedOut},
        {"read-only property", put(doc, "FileName", text("x.dwg")), velcor::kErrBadArgument},
        {"missing content file", call(doc, "SetContents", vars(text("/no/such/file"))), velcor::kErrBadArgument},
        {"unknown document type", put(get(f.library, "GetDocumentById", vars(text(id))), "Profile", text("Nope")), velcor::kErrBadArgument},
    };
    for (const Case& c : cases) {
        EXPECT_LT(c.result.hr, 0) << c.what;
        // A failure inside a method comes as DISP_E_EXCEPTION with the library's own code beside
        // it. The calls after this loop fail on the name or the number of arguments, and there the
        // result itself tells the reason.
        EXPECT_EQ(c.result.hr, DISP_E_EXCEPTION) << c.what;
        EXPECT_EQ(c.result.code, c.code) << c.what;
    }

    // Names the objects do not have, and arguments they do not take.
    EXPECT_EQ(call(f.library, "FormatDisk").hr, DISP_E_UNKNOWNNAME);
    EXPECT_EQ(call(f.session, "getDatabase\"; DROP").hr, DISP_E_UNKNOWNNAME);
    EXPECT_EQ(call(f.library, "GetDocumentById").hr, DISP_E_PARAMNOTFOUND);
    EXPECT_EQ(call(f.library, "GetDocumentById", vars(text(id), text(id))).hr, DISP_E_BADPARAMCOUNT);

    // Logins are checked against the address book.
    Ref api(velcor::com::makeLibraryApiObject());
    // Setting a login succeeds even with a wrong password; the check comes when GetLibrary opens
    // the library.
    ASSERT_TRUE(call(api, "SetHttpLogin", vars(text(kUser), text("wrong"))).ok());
    EXPECT_EQ(call(api, "GetLibrary", vars(text("http://" + f.server + "/veldoc/EngLib.znq"))).code, velcor::kErrLogin);
    Result refused = call(f.bridge, "getSession", vars(text(f.server), text("nobody"), text(kPassword)));
    EXPECT_LT(refused.hr, 0);
    // After a refused getSession the reason is kept on the bridge, and a client fetches it with
    // this second call.
    Ref exception = get(f.bridge, "getSessionKestoException");
    EXPECT_EQ(call(exception, "id").number(), 4486);
    // The server's name leads to its folder, so a name that climbs out with ../ has to be refused,
    // even with a good login.
    EXPECT_EQ(call(f.bridge, "getSession", vars(text("../elsewhere"), text(kUser), text(kPassword))).hr, DISP_E_EXCEPTION);
}

TEST(VelcorLibrary, SearchDocumentsTakesQueryTextsOfPropertiesDatesAndContentWords)
{
    Fixture f;
    const auto folder = qantest::freshFolder();
    writeFile(folder / "plan.txt", "alpha beta \"quoted\" words");
    writeFile(folder / "other.txt", "gamma delta");
    Ref documents = get(firstBinder(f), "Documents");
    for (const auto& [title, file] : {std::pair{"Plan", "plan.txt"}, std::pair{"Other", "other.txt"}}) {
        Ref doc = get(documents, "Add");
        ASSERT_TRUE(put(doc, "Title", text(title)).ok());
        ASSERT_TRUE(call(doc, "SetContents", vars(text((folder / file).string()))).ok());
        ASSERT_TRUE(call(doc, "SaveAndCheckInNew", vars(number(1), text(""))).ok());
    }
    // A checked-out document is found once, by its revision, not its working copy.
    Ref plan = get(get(f.library, "SearchDocuments", vars(text("[Title] = \"Plan\""), number(0), number(8), number(0))),
                   "ItemByIndex", vars(number(0)));
    ASSERT_TRUE(call(plan, "SetToWorkingCopy").ok());

    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char today[48];
    // Month, day and year, the way the query language writes a date. tm counts months from 0 and
    // years from 1900, so tm_mon 2 and tm_year 125 give 03 and 2025. The day is taken in UTC.
    std::snprintf(today, sizeof today, "%02d/%02d/%04d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
    // Both documents are current versions, so the counts come from the criteria. The phrase beta
    // gamma finds nothing because its words stand in different files. In the last query the
    // doubled quotes keep OR inside one long title that no document has; read as syntax, it would
    // find both documents.
    const struct {
        std::string query;
        long found;
    } cases[] = {
        {"([IsCurrentVer] = 1) AND ([Title] = \"Plan\")", 1},
        {"([IsCurrentVer] = 1) AND (([Title] = \"plan\") OR ([Title] = \"Other\"))", 2},
        {"([IsCurrentVer] = 1) AND (NOT [Title] = \"Plan\")", 1},
        {"([IsCurrentVer] = 1) AND ([$FILE] = \"beta\")", 1},
        {"([$FILE] = \"\"\"quoted\"\" words\")", 1},
        {"([$FILE] = \"beta gamma\")", 0},
        {std::string("([CreateDate] = ") + today + ")", 2},
        {"([Title] = \"Plan\"\" OR [Title] = \"\"Other\")", 0},
    };
    for (const auto& c : cases) {
        Result r = call(f.library, "SearchDocuments", vars(text(c.query), number(0), number(8), number(0)));
        ASSERT_TRUE(r.ok()) << c.query << " " << std::hex << r.hr;
        EXPECT_EQ(call(r.object(), "Count").number(), c.found) << c.query;
    }
    Ref cabinet = get(f.library, "GetCabinetById", vars(text(f.layout.cabinet.id)));
    // The number after the query limits the hits: 1 gives one of the two current documents, while
    // the 0 of the searches above lets both through.
    EXPECT_EQ(call(get(cabinet, "SearchDocuments", vars(text("[IsCurrentVer] = 1"), number(1), number(8), number(0))), "Count").number(), 1);
    EXPECT_EQ(call(f.library, "SearchDocuments", vars(text("[Title] = Plan"), number(0), number(8), number(0))).code,
              velcor::kErrSelection);
}

TEST(VelcorLibrary, LongChainsOfCriteriaAreSearchedAndTooLongOnesRefused)
{
    Fixture f;
    Ref documents = get(firstBinder(f), "Documents");
    for (const char* title : {"Plan", "Other"}) {
        Ref doc = get(documents, "Add");
        ASSERT_TRUE(put(doc, "Title", text(title)).ok());
        ASSERT_TRUE(call(doc, "SaveAndCheckInNew", vars(number(1), text(""))).ok());
    }
    // criteria - 1 criteria that every document passes (or fails), joined
    // by the connector, then the one that picks a document.
    auto chain = [](std::size_t criteria, const char* connector, const char* each, const char* last) {
        std::string query;
        // Three criteria with AND, <> and Plan give ([Title] <> "x0") AND ([Title] <> "x1") AND
        // ([Title] = "Plan"). Writing i + 1 < criteria keeps a count of 0 from wrapping around, as
        // the type is unsigned.
        for (std::size_t i = 0; i + 1 < criteria; ++i)
            query.append("([Title] ").append(each).append(" \"x").append(std::to_string(i)).append("\") ")
                .append(connector).append(" ");
        return query.append("([Title] = \"").append(last).append("\")");
    };
    // Gives the number of hits, or -1 when the query is refused, and checks that the first hit is
    // Plan. Both returns are of type long because the lambda's return type is deduced and they
    // have to agree.
    auto found = [&](const std::string& query) {
        Result r = call(f.library, "SearchDocuments", vars(text(query), number(0), number(8), number(0)));
        if (!r.ok())
            return -1L;
        Ref first = get(r.object(), "ItemByIndex", vars(number(0)));
        EXPECT_EQ(propertyText(first, "Title"), "Plan");
        return static_cast<long>(call(r.object(), "Count").number());
    };
    // Other fails only at the last criterion, so the whole chain has to be evaluated. The text is
    // about 5.3 million characters long, below the length refused further down.
    EXPECT_EQ(found(chain(200000, "AND", "<>", "Plan")), 1);
    // Other meets the last criterion, so NOT rules it out; Plan meets none of the 30000 and is the
    // one hit.
    EXPECT_EQ(found("NOT (" + chain(30000, "OR", "=", "Other") + ")"), 1);

    std::string tooMany = "@All";
    // 250001 criteria in about 2 million characters, less text than the accepted AND chain, so it
    // is their number that is refused here.
    for (int i = 0; i < 250000; ++i)
        tooMany += " OR @All";
    EXPECT_EQ(call(f.library, "SearchDocuments", vars(text(tooMany), number(0), number(8), number(0))).code,
              velcor::kErrSelection);
    // The opposite case: a single criterion whose value alone is 8 MiB, so the length is what gets
    // refused.
    const std::string tooLong = "[Title] = \"" + std::string(8u << 20, 'a') + "\"";
    EXPECT_EQ(call(f.library, "SearchDocuments", vars(text(tooLong), number(0), number(8), number(0))).code,
              velcor::kErrSelection);
}

// A database that names an attachment file beyond the content folder (damaged,
// or written by another tool): its document reads and checks out as one whose
// file is missing, and its deletion leaves that file where it is.
TEST(VelcorLibrary, ANameBeyondTheContentFolderReadsAsMissingAndStays)
{
    Fixture f;
    const auto folder = qantest::freshFolder();
    writeFile(folder / "plan.dwg", "library content");
    // Adds a checked-in document with a file of its own and gives its id. It uses EXPECT because
    // it returns a value.
    const auto add = [&] {
        Ref doc = get(get(firstBinder(f), "Documents"), "Add");
        EXPECT_TRUE(put(doc, "Profile", text("Drawing")).ok());
        EXPECT_TRUE(call(doc, "SetContents", vars(text((folder / "plan.dwg").string()))).ok());
        EXPECT_TRUE(call(doc, "SaveAndCheckInNew", vars(number(2), text("first"))).ok());
        return propertyText(doc, "Id");
    };
    const auto content = velcor::Server::folderOf(f.server) / "attachments";
    const std::string missing = add();
    // The table holds a single row at this point, so the answer is the file name of the document
    // just added.
    const std::string missingFile = runOnDatabase(f.server, "SELECT file FROM vc_attachment");
    std::filesystem::remove(content / missingFile);
    // With its file removed, this document gives the model answer. The damaged names below have to
    // give the same result and code, whatever these are, so a client cannot tell the cases apart.
    const Result missingRead =
        call(get(f.library, "GetDocumentById", vars(text(missing))), "GetContents", vars(text((folder / "m").string())));
    ASSERT_FALSE(missingRead.ok());

    const auto beside = velcor::Server::folderOf(f.server) / "beside.dwg";
    writeFile(beside, "beside the content folder");
    writeFile(folder / "elsewhere.dwg", "anywhere on the machine");
    // One name climbs out of the folder, the other is absolute. Joining an absolute path to a
    // folder with std::filesystem drops the folder, so both forms would lead outside.
    for (const std::string& hostile : {std::string("../beside.dwg"), (folder / "elsewhere.dwg").string()}) {
        SCOPED_TRACE(hostile);
        const std::string id = add();
        // Leaves the row of the first document as it is. The document of the round before has been
        // deleted, so only the new one gets the name.
        runOnDatabase(f.server, "UPDATE vc_attachment SET file = '" + hostile + "' WHERE file <> '" + missingFile + "'");
        Ref doc = get(f.library, "GetDocumentById", vars(text(id)));
        const Result read = call(doc, "GetContents", vars(text((folder / "out.dwg").string())));
        EXPECT_EQ(read.hr, missingRead.hr);
        EXPECT_EQ(read.code, missingRead.code);
        EXPECT_FALSE(std::filesystem::exists(folder / "out.dwg"));
        EXPECT_FALSE(call(doc, "SetToWorkingCopy").ok());   // a check-out copies the file into the library
        // The deletion has to succeed although the file it names is not one of the library's. The
        // last two checks then read both outside files and find them unchanged.
        EXPECT_TRUE(call(get(f.library, "GetDocumentById", vars(text(id))), "DeleteAllRevisions").ok());
    }
    EXPECT_EQ(readFile(beside), "beside the content folder");
    EXPECT_EQ(readFile(folder / "elsewhere.dwg"), "anywhere on the machine");
}

// A document's attachment file cut short on disk is refused with its path
// and what is wrong, and no copy is written as the document.
TEST(VelcorLibrary, ACutShortAttachmentIsNamedAndNotCopiedOut)
{
    Fixture f;
    const auto folder = qantest::freshFolder();
    writeFile(folder / "plan.dwg", std::string(3000, 'd'));
    Ref doc = get(get(firstBinder(f), "Documents"), "Add");
    ASSERT_TRUE(put(doc, "Profile", text("Drawing")).ok());
    ASSERT_TRUE(call(doc, "SetContents", vars(text((folder / "plan.dwg").string()))).ok());
    ASSERT_TRUE(call(doc, "SaveAndCheckInNew", vars(number(2), text("first"))).ok());
    const std::string id = propertyText(doc, "Id");
    // The database has one attachment, so its file name leads straight to the stored copy of
    // plan.dwg.
    const auto stored =
        velcor::Server::folderOf(f.server) / "attachments" / runOnDatabase(f.server, "SELECT file FROM vc_attachment");
    // Cuts the file behind the library's back: the database still has 3000 as its size, and the
    // comparison with the 100 bytes on disk is what reveals the damage.
    std::filesystem::resize_file(stored, 100);
    const Result read =
        call(get(f.library, "GetDocumentById", vars(text(id))), "GetContents", vars(text((folder / "out.dwg").string())));
    EXPECT_FALSE(read.ok());
    EXPECT_NE(read.description.find(stored.string() + " is damaged: it holds 100 bytes where 3000 were stored"),
              std::string::npos)
        << read.description;
    // The refusal has to leave nothing at the target, not even the 100 bytes that could still be
    // read.
    EXPECT_FALSE(std::filesystem::exists(folder / "out.dwg"));
}

