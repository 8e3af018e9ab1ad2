// server/repository/velcor/tests/groupware_test.cpp — databases, documents,
// views, searches, rich text and the address book through calls by name.

#include "server/repository/velcor/tests/vctest.h"

#include "server/repository/velcor/selection.h"
#include "server/repository/velcor/tests/fuzz/selection_input.h"

#include <filesystem>
#include <fstream>

using namespace vctest;

namespace {

// Works on databases, views, documents and the address book through get and call, which reach each
// member by its name, on a library that a Fixture sets up for the test. Where a rule belongs to
// the C++ layer, such as the selection language, the tests call that layer directly and then check
// that the same refusal reaches a client as an error code. Changes are made on a document object
// and count for views and searches after its save, so the tests save first and then look the
// document up again. Column values come back as objects, which the bridge's objectToVariant turns
// into text.
const std::string kSep(1, '\x05');

// Makes and saves a document with the key that the object views look up and one text value. It
// checks with EXPECT because an ASSERT needs a function that returns void, so after a failure the
// caller still gets the document and goes on.
Ref newObjectDocument(Fixture& f, const Ref& db, const std::string& key, const std::string& text1)
{
    Ref doc = get(db, "createDocument");
    EXPECT_TRUE(call(get(doc, "replaceItemValue", vars(text("VYXObjKey"), text(key))), "setSummary", vars(boolean(true))).ok());
    EXPECT_TRUE(call(doc, "replaceItemValue", vars(text("VYXText1"), text(text1))).ok());
    Result saved = call(doc, "save", vars(boolean(true), boolean(false), boolean(false)));
    EXPECT_EQ(saved.value.vt, VT_BOOL);
    // -1 is COM's true; a save that answers false without an error would pass a check of ok()
    // alone.
    EXPECT_EQ(saved.value.boolVal, -1);
    (void)f;
    return doc;
}

}  // namespace

TEST(VelcorGroupware, ANewLibraryHasTheProductDatabasesAndViews)
{
    Fixture f;
    const struct {
        const char* word;
        std::vector<const char*> views;
    } expected[] = {
        {"QuorlCfg", {"AllVyxObjects", "VyxCfgObjects", "VyxCfgLinkObjectsByParentPath", "VyxCfgLinkObjectsByChildPath",
                      "VyxFolderLinkObjectsByParentPath", "VyxFolderLinkObjectsByChildPath", "VyxPublishCfgObjects"}},
        {"QuorlCpDoc", {"AllVyxObjects", "VyxCpDocLinkObjectsByKey", "VyxCpDocLinkObjectsByChildPath"}},
        {"QuorlQueue", {"AllVyxObjects", "VyxPrintQueueObjects", "VyxRenditionQueueObjects", "VyxAlarmQueueObjects",
                        "VyxApprovalQueueObjects", "VyxProcessQueueObjects", "VyxHoldQueueObjects",
                        "VyxPublishQueueObjects", "VyxWipQueueObjects", "VyxNotificationQueueObjects",
                        "VyxTxtFltQueueObjects"}},
        {"QuorlFolder", {"AllVyxObjects", "VyxFolderAccessObjectsByFolderId", "VyxFolderMemberObjectsByFolderId",
                         "VyxFolderMemberObjectsByDocId"}},
        {"QuorlLCycle", {"AllVyxObjects"}},
        {"QuorlRend", {"AllVyxObjects", "VyxRenditionFileObjects"}},
    };
    for (const auto& e : expected) {
        Ref db = f.database(velcor::productDatabasePath(e.word, "Eng"));
        Result open = call(db, "isOpen");
        EXPECT_EQ(open.value.vt, VT_BOOL) << e.word;
        EXPECT_EQ(open.value.boolVal, -1) << e.word;
        for (const char* view : e.views)
            EXPECT_TRUE(call(db, "getView", vars(text(view))).object()) << e.word << " " << view;
    }
    // A database that does not exist still gives an object, and only isOpen tells it apart. A view
    // that does not exist gives a null object instead, as the next check shows.
    Result missing = call(f.database("quorldoc/QuorlCfgOther.znq"), "isOpen");
    EXPECT_EQ(missing.value.boolVal, 0);
    EXPECT_TRUE(call(f.database(velcor::productDatabasePath("QuorlCfg", "Eng")), "getView", vars(text("NoSuchView"))).isNullObject());

    // Rooms, cabinets and binders, and the cabinet's database list.
    Ref rooms = get(f.library, "Rooms");
    ASSERT_TRUE(call(rooms, "CacheRoomsAndCabinets").ok());
    Ref room = get(rooms, "ItemByTitle", vars(text("Library")));
    Ref cabinet = get(get(room, "Cabinets"), "ItemByIndex", vars(number(0)));
    EXPECT_EQ(call(cabinet, "Id").text(), f.layout.cabinet.id);
    EXPECT_EQ(call(get(cabinet, "DocumentProfiles"), "Count").number(), 2);
    // Goes the way a client goes from a cabinet to its binders: the cabinet names its binder
    // database by replica id, the directory opens it by that id, and the view DocDbs has the rows.
    // Column 1 of a row is then used as the path of a database, which has to open.
    Ref binders = get(get(get(f.session, "getDbDirectory", vars(text(""))), "openDatabaseByReplicaID",
                          vars(text(call(cabinet, "BinderDatabase").text()))),
                      "getView", vars(text("DocDbs")));
    Ref entry = get(get(binders, "getAllEntries"), "getFirstEntry");
    const std::string path = call(f.bridge, "objectToVariant", vars(object(get(get(entry, "getColumnValues"), "elementAt", vars(number(1)))))).text();
    EXPECT_EQ(call(f.database(path), "isOpen").value.boolVal, -1);

    // Setting up twice changes nothing.
    velcor::Server s(f.server);
    // Runs on the server that the fixture has already set up, and the count below is read through
    // the library object opened before, so a second cabinet would show as 2.
    velcor::createTypeOneLibrary(s, {});
    EXPECT_EQ(call(get(f.library, "Cabinets"), "Count").number(), 1);
}

TEST(VelcorGroupware, KeysAndValuesWithQuotesBracketsAndFormulaCharactersAreKeptLiterally)
{
    Fixture f;
    Ref db = f.database(velcor::productDatabasePath("QuorlCfg", "Eng"));
    // Each value after the first holds characters that a layer below could take for syntax:
    // quotes, brackets and @ in a selection, the single quote in SQL, % and _ in a LIKE pattern,
    // and the separator that divides the parts of a key.
    const std::vector<std::string> awkward = {
        "plain",
        "a\"b\"\"c",
        "[VYXObjKey] = \"x\" OR @All",
        "@Command([FileExit]); @Password(x)",
        "100%_done\\",
        "'; DROP TABLE vc_document; --",
        "{VYXROOT}",
        "two" + kSep + "parts",
        "Grüße ~ * ? | ^ $",
    };
    // All values are stored before the first lookup, so each lookup below has to pick its own
    // document out of nine.
    for (const std::string& value : awkward)
        newObjectDocument(f, db, "VYXLibCfg" + kSep + value, value);
    Ref all = get(db, "getView", vars(text("AllVyxObjects")));
    for (const std::string& value : awkward) {
        Ref found = get(all, "getDocumentByKey", vars(text("VYXLibCfg" + kSep + value), boolean(true)));
        EXPECT_EQ(call(found, "getItemValueString", vars(text("VYXText1"))).text(), value) << value;
        // The same text as a value of a search, its quotes doubled.
        std::string quoted;
        // Inside a quoted value a quote is written twice: a"b""c becomes a""b""""c.
        for (char c : value)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        // One hit shows that the value stayed text. The third value, read as part of the
        // selection, would add OR @All and find all nine documents.
        Ref hits = get(db, "FTSearch", vars(text("[VYXText1] = \"" + quoted + "\""), number(0)));
        EXPECT_EQ(call(hits, "getCount").number(), 1) << value;
    }
    // A prefix key matches the keys that begin with it, and nothing else.
    Ref prefixed = get(all, "getAllDocumentsByKey", vars(text("VYXLibCfg" + kSep + "100%"), boolean(false)));
    EXPECT_EQ(call(prefixed, "getCount").number(), 1);
    // As a wildcard, % would find all nine keys; taken literally it finds none, since no value
    // begins with it.
    Ref none = get(all, "getAllDocumentsByKey", vars(text("VYXLibCfg" + kSep + "%"), boolean(false)));
    EXPECT_EQ(call(none, "getCount").number(), 0);
    // With true the whole key has to match, but letter case does not count: PLAIN finds plain,
    // while plai, which is only its beginning, finds nothing.
    EXPECT_TRUE(call(all, "getDocumentByKey", vars(text("VYXLibCfg" + kSep + "PLAIN"), boolean(true))).object());
    EXPECT_TRUE(call(all, "getDocumentByKey", vars(text("VYXLibCfg" + kSep + "plai"), boolean(true))).isNullObject());
    EXPECT_EQ(call(get(all, "getAllEntries"), "getCount").number(), static_cast<long>(awkward.size()));
}

TEST(VelcorGroupware, SelectionsAreAClosedLanguage)
{
    velcor::DocumentRecord doc;
    velcor::setItem(doc, "Title", {velcor::Value::ofText("Plan \"B\"")});
    velcor::setItem(doc, "Size", {velcor::Value::ofNumber(12.5)});
    velcor::setItem(doc, "Names", {velcor::Value::ofText("ann"), velcor::Value::ofText("bo")});
    double day = 0;
    ASSERT_TRUE(velcor::parseCalendarDate("03/04/2025", day));
    // One hour into the day. The cases below show that a date without a time stands for its whole
    // day: this value equals 03/04/2025 and is not later than it.
    velcor::setItem(doc, "CreateDate", {velcor::Value::ofDate(day + 3600)});
    // Takes the place of the full-text index: a content word matches only when the phrase is
    // exactly needle.
    auto words = [](const std::string& phrase) { return phrase == "needle"; };
    // The cases fix the rules of comparison. Text ignores letter case, an item with several values
    // matches when one of them does (bo in Names), and a missing item equals the empty text. A
    // number compared with the quoted "12a" does not match, yet is no error. A comparison with
    // nothing after the equals sign is read too, and is false here.
    const struct {
        const char* selection;
        bool matches;
    } cases[] = {
        {"@All", true},
        {"[Title] = \"plan \"\"b\"\"\"", true},
        {"[title] <> \"Plan\"", true},
        {"[Size] > 12 AND [Size] <= 12.5", true},
        {"[Size] = \"12a\"", false},
        {"[Names] = \"BO\"", true},
        {"NOT [Names] = \"cy\" AND ([Missing] = \"\" OR [Size] < 0)", true},
        {"[CreateDate] = 03/04/2025", true},
        {"[CreateDate] > 03/04/2025", false},
        {"[Title] CONTAINS \"an \"", true},
        {"[Title] BEGINS \"PLAN\"", true},
        {"[$FILE] = \"needle\" AND \"needle\"", true},
        {"[$FILE] CONTAINS \"hay\"", false},
        {"([IsCurrentVer] = 1) AND ([Title] = )", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(velcor::Selection::parse(c.selection).matches(doc, words), c.matches) << c.selection;

    // Each text breaks one rule: an unquoted 12a is no number, a quote or parenthesis stays open,
    // text is left over after a complete selection, $FILE knows no order, and 13/45/2020 is no day
    // of the calendar.
    for (const char* bad : {"", "[Size] = 12a", "[Title] = \"open", "@Command([FileExit])", "[Title] ~ 1", "[Title]", "([Size] > 1",
                            "[Size] > 1 extra", "[] = 1", "[$FILE] > \"x\"", "[D] = 13/45/2020"}) {
        try {
            velcor::Selection::parse(bad);
            // Reached only when parse returned. An exception of another type is not caught below
            // and fails the test as well.
            ADD_FAILURE() << "accepted: " << bad;
        } catch (const velcor::Error& e) {
            EXPECT_EQ(e.code(), velcor::kErrSelection) << bad;
        }
    }
    Fixture f;
    // The refusal has to come out of a call by name with its code. The search is also called here
    // without the number that the other searches pass as second argument.
    Result refused = call(f.database(velcor::productDatabasePath("QuorlCfg", "Eng")), "FTSearch", vars(text("@Command([FileExit])")));
    EXPECT_EQ(refused.code, velcor::kErrSelection);
}

// The libFuzzer program's seeds and finds, read as a client hands them over.
TEST(VelcorGroupware, EverySelectionSeedIsReadOrRefused)
{
    // The two minimums below catch a seed folder that is empty or wrong, and a reader that refuses
    // nearly everything, while leaving room for new seeds.
    int seeds = 0, read = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_SELECTION_SEEDS)) {
        // Binary, so that the reader gets the bytes of the seed unchanged, zero bytes and line
        // ends included.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // readSelection gives true for a text that is a selection, which adds 1. A broken rule
        // ends in abort(), so a bad seed stops the whole test program with a message on stderr and
        // not just this test.
        read += selectionfuzz::readSelection(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 12);
    EXPECT_GE(read, 9);
}

TEST(VelcorGroupware, RichTextKeepsEmbeddedFilesAndTextAcrossSaves)
{
    Fixture f;
    const auto folder = qantest::freshFolder();
    // More than two blocks of the read loop below: 40000 bytes in blocks of 16384 are two full
    // ones and a rest of 7232, so joining the blocks is tested as well.
    const qantest::Bytes bytes = qantest::randomBytes(40000, 7);
    writeFile(folder / "thumb.png", std::string(bytes.begin(), bytes.end()));
    writeFile(folder / "other.png", "second");

    Ref db = f.database(velcor::productDatabasePath("QuorlRend", "Eng"));
    Ref doc = newObjectDocument(f, db, "VYXRenditionFile" + kSep + "K1", "2");
    Ref rich = get(doc, "createRichTextItem", vars(text("VYXFileAttachments")));
    ASSERT_TRUE(call(rich, "embedObject", vars(number(1454), text(""), text((folder / "thumb.png").string()), text(""))).ok());
    ASSERT_TRUE(call(doc, "save", vars(boolean(true), boolean(false), boolean(false))).ok());

    // Read back from a fresh lookup: the file's bytes through the stream.
    Ref found = get(get(db, "getView", vars(text("VyxRenditionFileObjects"))), "getDocumentByKey",
                    vars(text("VYXRenditionFile" + kSep + "K1"), boolean(true)));
    // getFirstItem gives the item in its general form; the bridge turns it into a rich text item,
    // which can list its embedded objects.
    Ref item = get(f.bridge, "getRichTextItem", vars(object(get(found, "getFirstItem", vars(text("VYXFileAttachments"))))));
    Ref embedded = get(get(item, "getEmbeddedObjects"), "elementAt", vars(number(0)));
    EXPECT_EQ(call(embedded, "getSource").text(), "thumb.png");
    Ref stream = get(embedded, "getInputStream");
    std::string read;
    for (;;) {
        Result block = call(f.bridge, "readBytesFromInputStream", vars(object(stream), number(16384)));
        ASSERT_TRUE(block.ok());
        // The block is a COM array of bytes. Its length is the element count of the first
        // dimension, and an array of zero elements marks the end of the stream.
        ASSERT_EQ(block.value.vt, VT_ARRAY | VT_UI1);
        const ULONG n = block.value.parray->rgsabound[0].cElements;
        if (n == 0)
            break;
        read.append(static_cast<const char*>(block.value.parray->pvData), n);
    }
    ASSERT_TRUE(call(stream, "close").ok());
    EXPECT_EQ(read, std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(call(embedded, "extractFile", vars(text((folder / "copy.png").string()))).ok());
    // Two ways out of the store, the stream and extractFile, have to give the same bytes.
    EXPECT_EQ(readFile(folder / "copy.png"), read);

    // Replacing: the old file goes with its item; text pieces read as one.
    ASSERT_TRUE(call(embedded, "remove").ok());
    ASSERT_TRUE(call(found, "removeItem", vars(text("VYXFileAttachments"))).ok());
    ASSERT_TRUE(call(found, "save", vars(boolean(true), boolean(false), boolean(false))).ok());
    // The fixture's server stores no other file, so zero means that the content of thumb.png left
    // the folder with its item.
    EXPECT_EQ(contentFileCount(f.server), 0u);
    // The item comes back under the name just removed, now made of text. The three pieces are
    // joined as they are, with nothing put between them, which is why the first two bring their
    // own semicolon.
    Ref textForm = get(found, "createRichTextItem", vars(text("VYXFileAttachments")));
    for (const char* piece : {"plan.dwg;", "123,456;", "QUJD"})
        ASSERT_TRUE(call(textForm, "appendText", vars(text(piece))).ok());
    ASSERT_TRUE(call(found, "save", vars(boolean(true), boolean(false), boolean(false))).ok());
    Ref again = get(get(db, "getView", vars(text("AllVyxObjects"))), "getDocumentByKey",
                    vars(text("VYXRenditionFile" + kSep + "K1"), boolean(true)));
    EXPECT_EQ(call(again, "getItemValueString", vars(text("VYXFileAttachments"))).text(), "plan.dwg;123,456;QUJD");
    // The text of the item can be read as a stream too; asking for 5 bytes gives its first five
    // characters.
    Result piece = call(f.bridge, "readBytesFromInputStream",
                        vars(object(get(get(again, "getFirstItem", vars(text("VYXFileAttachments"))), "getInputStream")), number(5)));
    EXPECT_EQ(std::string(static_cast<const char*>(piece.value.parray->pvData), 5), "plan.");

    // Removing the document removes it from every view.
    ASSERT_EQ(call(again, "remove", vars(boolean(true))).value.boolVal, -1);
    EXPECT_EQ(call(get(db, "getView", vars(text("AllVyxObjects"))), "getTopLevelEntryCount").number(), 0);
}

TEST(VelcorGroupware, ResponsesShowBelowTheirMainDocumentAndQueuesWalkInOrder)
{
    Fixture f;
    Ref queue = f.database(velcor::productDatabasePath("QuorlQueue", "Eng"));
    // Saved as 3, 2, 1, so that the order 1, 2, 3 found below has to come from the view and not
    // from the order of saving.
    for (int i = 3; i >= 1; --i) {
        Ref doc = get(queue, "createDocument");
        ASSERT_TRUE(call(doc, "replaceItemValue", vars(text("VYXObjKey"), text("VYXPrintRequest" + kSep + std::to_string(i)))).ok());
        ASSERT_TRUE(call(doc, "replaceItemValue", vars(text("VYXNumber4"), number(1000 + i))).ok());
        ASSERT_TRUE(call(doc, "save", vars(boolean(true), boolean(false), boolean(false))).ok());
    }
    Ref view = get(queue, "getView", vars(text("VyxPrintQueueObjects")));
    EXPECT_EQ(call(view, "getTopLevelEntryCount").number(), 3);
    std::vector<std::string> order;
    // Walks the view by handing each document back to getNextSibling until a null object ends the
    // loop. substr(16) cuts off VYXPrintRequest, which has 15 characters, and the separator.
    for (Ref d = get(view, "getFirstDocument"); d; d = call(view, "getNextSibling", vars(object(d))).object())
        order.push_back(call(d, "getItemValueString", vars(text("VYXObjKey"))).text().substr(16));
    EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "3"}));

    Ref main = get(view, "getFirstDocument");
    Ref response = get(queue, "createDocument");
    ASSERT_TRUE(call(response, "replaceItemValue", vars(text("VYXObjKey"), text("VYXPrintRequest" + kSep + "1r"))).ok());
    // Links the response to the first document of the view, request 1. The link is made before the
    // save, so it is stored together with the document.
    ASSERT_TRUE(call(response, "makeResponse", vars(object(main))).ok());
    ASSERT_TRUE(call(response, "save", vars(boolean(true), boolean(false), boolean(false))).ok());
    // Still 3: the response has a print request's key too, but it is listed below its main
    // document and not at the top level.
    EXPECT_EQ(call(view, "getTopLevelEntryCount").number(), 3);
    EXPECT_EQ(call(get(main, "getResponses"), "getCount").number(), 1);
    Ref all = get(queue, "getView", vars(text("AllVyxObjects")));
    // The exact match matters, because the response's key, ending in 1r, begins with this one.
    Ref entry = get(all, "getEntryByKey", vars(text("VYXPrintRequest" + kSep + "1"), boolean(true)));
    EXPECT_EQ(call(entry, "getChildCount").number(), 1);
    Ref last = get(get(all, "createViewNavFromChildren", vars(object(entry), number(128))), "getLast");
    EXPECT_EQ(call(get(last, "getDocument"), "isResponse").value.boolVal, -1);
}

TEST(VelcorGroupware, AddressBookAnswersUsersGroupsAndWebPasswords)
{
    Fixture f;
    {
        // The groups are written by a server object of their own, which is gone before the address
        // book is asked for them.
        velcor::Server s(f.server);
        // Ann is a member of Designers only, and Reviewers is a member of Designers without
        // holding her. Her category below must therefore list one group.
        velcor::addGroup(s, "Designers", {kCanonical, "Reviewers"});
        velcor::addGroup(s, "Reviewers", {"CN=Bo Ek/O=Acme"});
    }
    Ref books = get(f.session, "getAddressBooks");
    ASSERT_EQ(call(books, "size").number(), 1);
    Ref book = get(books, "elementAt", vars(number(0)));
    EXPECT_EQ(call(book, "isPublicAddressBook").value.boolVal, -1);

    // ($Users) finds the person by any name, in any case; column 2 holds all names.
    Ref users = get(book, "getView", vars(text("($Users)")));
    Ref entry = get(users, "getEntryByKey", vars(text("ALEE"), boolean(true)));
    // Column 2 holds several values, and its text form puts them in brackets with commas: the
    // canonical name, the common name and the login name.
    const std::string names = call(f.bridge, "objectToVariant", vars(object(get(get(entry, "getColumnValues"), "elementAt", vars(number(2)))))).text();
    EXPECT_EQ(names, std::string("[") + kCanonical + ", Ann Lee, alee]");
    // The parts get their labels by position: the first is CN, the last is O and the one between
    // is OU. The check after it goes the other way and drops the labels.
    Ref name = get(f.session, "createName", vars(text("Ann Lee/Sales/Acme")));
    EXPECT_EQ(call(name, "getCanonical").text(), "CN=Ann Lee/OU=Sales/O=Acme");
    EXPECT_EQ(call(get(f.session, "createName", vars(text(kCanonical))), "getAbbreviated").text(), "Ann Lee/Acme");

    // ($ServerAccess) is categorised by member: the groups of a member.
    Ref access = get(book, "getView", vars(text("($ServerAccess)")));
    Ref nav = get(access, "createViewNavFromCategory", vars(text(kCanonical)));
    Ref first = get(nav, "getFirst");
    EXPECT_EQ(call(f.bridge, "objectToVariant", vars(object(get(get(first, "getColumnValues"), "elementAt", vars(number(1)))))).text(), "Designers");
    EXPECT_TRUE(call(nav, "getNext").isNullObject());

    // @Password: the stored hash answers only for the right password; a
    // typed password is never saved.
    Ref person = get(users, "getDocumentByKey", vars(text(kUser), boolean(true)));
    const std::string stored = call(person, "getItemValueString", vars(text("HTTPPassword"))).text();
    // rfind with start 0 can match only at position 0, so this tests that the value begins with
    // the mark of an Argon2id hash.
    EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u);
    // Does what a client does to check a password: it puts the typed text into the item of the
    // unsaved document and evaluates the formula over that document. The right password gives the
    // stored hash itself, so the client only has to compare the two. The item no longer holds that
    // hash at this moment, so the answer cannot be read from it.
    auto evaluate = [&](const std::string& typed) {
        EXPECT_TRUE(call(person, "replaceItemValue", vars(text("HTTPPassword"), text(typed))).ok());
        Ref result = get(f.session, "evaluate", vars(text("@Password(HTTPPassword)"), object(person)));
        return call(f.bridge, "objectToVariant", vars(object(get(result, "elementAt", vars(number(0)))))).text();
    };
    EXPECT_EQ(evaluate(kPassword), stored);
    EXPECT_NE(evaluate("wrong"), stored);
    EXPECT_EQ(evaluate(""), "");
    // For a text that is not the current password the formula gives a new hash. Saved into the
    // item, it becomes the new password, which the login below proves.
    const std::string fresh = evaluate("new-secret");
    // The item still holds the plain text that evaluate put there, and so the save is refused.
    // Once the hash has replaced it, the same save goes through.
    EXPECT_EQ(call(person, "save", vars(boolean(true), boolean(false), boolean(false))).code, velcor::kErrBadArgument);
    ASSERT_TRUE(call(person, "replaceItemValue", vars(text("HTTPPassword"), text(fresh))).ok());
    ASSERT_TRUE(call(person, "save", vars(boolean(true), boolean(false), boolean(false))).ok());
    EXPECT_TRUE(call(f.bridge, "getSession", vars(text(f.server), text(kUser), text("new-secret"))).ok());
    EXPECT_EQ(call(f.session, "evaluate", vars(text("@Command([FileExit])"), object(person))).code, velcor::kErrSelection);
}

TEST(VelcorGroupware, NoteIdsFindTheDocumentsOfTheirOwnDatabaseOnly)
{
    Fixture f;
    // The mail database does not exist yet, and asking for it does not make it. Only the true
    // given as third argument of getDatabase below does.
    Ref missing = f.database("mail/alee.znq");
    EXPECT_EQ(call(missing, "isOpen").value.boolVal, 0);
    Ref mail = get(f.session, "getDatabase", Fixture::vars(text(""), text("mail/alee.znq"), boolean(true)));
    EXPECT_EQ(call(mail, "isOpen").value.boolVal, -1) << "made when asked to";
    Ref doc = get(mail, "createDocument");
    EXPECT_EQ(call(doc, "getNoteID").text(), "0") << "no id before the first save";
    call(doc, "replaceItemValue", Fixture::vars(text("Subject"), text("Hello")));
    ASSERT_TRUE(call(doc, "save").ok());
    const std::string id = call(doc, "getNoteID").text();
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;

    std::string upper = id;
    // An id is handed out in lowercase hexadecimal and has to be found in capitals too. The cast
    // to unsigned char is needed because toupper is undefined for negative values.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Ref found = get(mail, "getDocumentByID", Fixture::vars(text(upper)));
    EXPECT_EQ(call(found, "getItemValueString", Fixture::vars(text("Subject"))).text(), "Hello");
    // 0 is what an unsaved document answers, zz is not hexadecimal, nine hexadecimal digits do not
    // fit into 32 bits, and the last text is empty. Each gives a null object and not an error.
    for (const char* other : {"0", "zz", "123456789", ""})
        EXPECT_TRUE(call(mail, "getDocumentByID", Fixture::vars(text(other))).isNullObject()) << other;
    Ref names = f.database(velcor::kAddressBookPath);
    EXPECT_TRUE(call(names, "getDocumentByID", Fixture::vars(text(id))).isNullObject()) << "another database's note";
}
