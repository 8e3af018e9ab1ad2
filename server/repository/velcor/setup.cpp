// server/repository/velcor/setup.cpp — a new document library of type 1.

#include "server/repository/velcor/setup.h"

#include "server/repository/velcor/password.h"

namespace velcor {
namespace {

// Builds a document library on a server and adds persons and groups to its address book.
// createTypeOneLibrary first sees to the databases, then to the views listed in productViews, and
// last to the room, cabinet and binder. Each thing is looked up before it is made, so a second run
// adds only what is not there. addPerson and addGroup write into the address book and throw when
// it does not exist, so the library has to be made before them. Two name helpers turn a person's
// name into its labelled spelling and back into the short one.
struct ViewSpec {
    const char* database;   // product database word, or "" for the address book
    const char* name;
    std::string selection;
    std::vector<ViewColumnRecord> columns;
};

// A key column is sorted, and the sorted columns of a view in their order form the key its entries
// are searched by. Moving one before another therefore changes what the first key part of a search
// means.
ViewColumnRecord keyColumn(const char* title, const char* item) { return {title, item, SortOrder::Ascending}; }
ViewColumnRecord plainColumn(const char* title, const char* item) { return {title, item}; }

// The separator closes the type name, so a type whose name merely starts with typeName is not
// taken as well.
std::string typeSelection(const char* typeName)
{
    // Type name and the separator character 5 begin every key of the type.
    return std::string("[VYXObjKey] BEGINS \"") + typeName + "\x05\"";
}

// Column 0 the key; 1 the name; 2 to 10 the texts; 11 to 16 numbers 1 to 6;
// 17 and 18 the link paths, which link searches by text look into.
std::vector<ViewColumnRecord> allObjectColumns()
{
    // Readers find cells by these numbers: 1 key, 1 name, 9 texts, 6 numbers and 2 paths make 19
    // columns, 0 to 18. A new column can only go at the end; one put in between would shift all
    // that follow.
    std::vector<ViewColumnRecord> c = {keyColumn("Key", "VYXObjKey"), plainColumn("Name", "VYXObjName")};
    static const char* const kTexts[] = {"VYXText1", "VYXText2", "VYXText3", "VYXText4", "VYXText5",
                                         "VYXText6", "VYXText7", "VYXText8", "VYXText9"};
    static const char* const kNumbers[] = {"VYXNumber1", "VYXNumber2", "VYXNumber3",
                                           "VYXNumber4", "VYXNumber5", "VYXNumber6"};
    for (const char* t : kTexts)
        c.push_back(plainColumn(t, t));
    for (const char* n : kNumbers)
        c.push_back(plainColumn(n, n));
    // These two repeat the items already held by columns 2 and 3, under titles of their own.
    c.push_back(plainColumn("Parent Path", "VYXText1"));
    c.push_back(plainColumn("Child Path", "VYXText2"));
    return c;
}

// Sorted by time first and by object key second, so requests come in time order and equal times
// fall back to the key. A search in such a view has to give the time as its first key part.
std::vector<ViewColumnRecord> queueColumns()
{
    return {{"Time", "VYXNumber4", SortOrder::Ascending}, keyColumn("Key", "VYXObjKey"), plainColumn("State", "VYXNumber1")};
}

// The table is built once, at the first call, and shared afterwards. Each database word must be
// empty or one of kProductDatabaseWords, since createTypeOneLibrary looks it up with at() and
// would throw otherwise. "VyxCfgObjects" leaves out the three types that have views of their own
// in the same database. An existing view is not altered, so a change to a row here reaches only
// databases that lack that view.
const std::vector<ViewSpec>& productViews()
{
    static const std::vector<ViewSpec> views = {
        {"QuorlCfg", "VyxCfgObjects",
         "NOT ([VYXObjKey] BEGINS \"VYXCfgLink\x05\" OR [VYXObjKey] BEGINS \"VYXFolderLink\x05\""
         " OR [VYXObjKey] BEGINS \"VYXPublishCfg\x05\")",
         {keyColumn("Key", "VYXObjKey"), plainColumn("Name", "VYXObjName"), plainColumn("Time", "VYXNumber8"),
          plainColumn("Flags", "VYXText1")}},
        // Column 2 the child path a found link leads to, column 3 its level.
        {"QuorlCfg", "VyxCfgLinkObjectsByParentPath", typeSelection("VYXCfgLink"),
         {keyColumn("Parent Path", "VYXText1"), plainColumn("Key", "VYXObjKey"), plainColumn("Child Path", "VYXText2"),
          plainColumn("Number", "VYXNumber1")}},
        // Column 2 the parent path of a found link.
        {"QuorlCfg", "VyxCfgLinkObjectsByChildPath", typeSelection("VYXCfgLink"),
         {keyColumn("Child Path", "VYXText2"), plainColumn("Key", "VYXObjKey"), plainColumn("Parent Path", "VYXText1"),
          plainColumn("Number", "VYXNumber1")}},
        // Column 2 the folder's path, column 3 its short id (the child part).
        {"QuorlCfg", "VyxFolderLinkObjectsByParentPath", typeSelection("VYXFolderLink"),
         {keyColumn("Parent Path", "VYXText1"), plainColumn("Name", "VYXText3"), plainColumn("Path", "VYXText1"),
          plainColumn("Short Id", "VYXText2")}},
        {"QuorlCfg", "VyxFolderLinkObjectsByChildPath", typeSelection("VYXFolderLink"),
         {keyColumn("Child Path", "VYXText2"), plainColumn("Name", "VYXText3"), plainColumn("Path", "VYXText1"),
          plainColumn("Short Id", "VYXText2")}},
        {"QuorlCfg", "VyxPublishCfgObjects", typeSelection("VYXPublishCfg"), queueColumns()},
        {"QuorlCpDoc", "VyxCpDocLinkObjectsByKey", typeSelection("VYXCpDocLink"),
         {keyColumn("Key", "VYXObjKey"), plainColumn("Parent Path", "VYXText1"), plainColumn("Child Path", "VYXText2")}},
        {"QuorlCpDoc", "VyxCpDocLinkObjectsByChildPath", typeSelection("VYXCpDocLink"),
         {keyColumn("Child Path", "VYXText2"), plainColumn("Parent Path", "VYXText1"), plainColumn("Key", "VYXObjKey")}},
        {"QuorlQueue", "VyxPrintQueueObjects", typeSelection("VYXPrintRequest"), queueColumns()},
        {"QuorlQueue", "VyxRenditionQueueObjects", typeSelection("VYXRendRequest"), queueColumns()},
        {"QuorlQueue", "VyxAlarmQueueObjects", typeSelection("VYXAlarmRequest"), queueColumns()},
        {"QuorlQueue", "VyxApprovalQueueObjects", typeSelection("VYXApprovalRequest"), queueColumns()},
        {"QuorlQueue", "VyxProcessQueueObjects", typeSelection("VYXProcessRequest"), queueColumns()},
        {"QuorlQueue", "VyxHoldQueueObjects", typeSelection("VYXHoldRequest"), queueColumns()},
        {"QuorlQueue", "VyxPublishQueueObjects", typeSelection("VYXPublishRequest"), queueColumns()},
        {"QuorlQueue", "VyxWipQueueObjects", typeSelection("VYXWipRequest"), queueColumns()},
        {"QuorlQueue", "VyxNotificationQueueObjects", typeSelection("VYXNotifyRequest"), queueColumns()},
        {"QuorlQueue", "VyxTxtFltQueueObjects", typeSelection("VYXTxtFltRequest"), queueColumns()},
        {"QuorlFolder", "VyxFolderAccessObjectsByFolderId", typeSelection("VYXFolderAccess"),
         {keyColumn("Folder", "VYXText1"), plainColumn("Key", "VYXObjKey"), plainColumn("Grantee", "VYXText2"),
          plainColumn("Rights", "VYXNumber1")}},
        {"QuorlFolder", "VyxFolderMemberObjectsByFolderId", typeSelection("VYXFolderMember"),
         {keyColumn("Folder", "VYXText1"), plainColumn("Short Id", "VYXText1"), plainColumn("Document", "VYXText2")}},
        {"QuorlFolder", "VyxFolderMemberObjectsByDocId", typeSelection("VYXFolderMember"),
         {keyColumn("Document", "VYXText2"), plainColumn("Short Id", "VYXText1"), plainColumn("Document", "VYXText2")}},
        {"QuorlRend", "VyxRenditionFileObjects", typeSelection("VYXRenditionFile"), {keyColumn("Key", "VYXObjKey")}},
        {"", "People", "[Form] = \"Person\"", {keyColumn("Name", "FullName"), plainColumn("Short Name", "ShortName")}},
        {"", "Groups", "[Form] = \"Group\"", {keyColumn("Name", "ListName"), plainColumn("Members", "Members")}},
        {"", "($Users)", "[Form] = \"Person\"",
         {{"Name", "FullName", SortOrder::Ascending, true}, plainColumn("Short Name", "ShortName"),
          plainColumn("Names", "FullName")}},
        {"", "($ServerAccess)", "[Form] = \"Group\"",
         {{"Member", "Members", SortOrder::Ascending, true}, plainColumn("Group", "ListName")}},
    };
    return views;
}

// Works byte by byte. The cast to unsigned char is needed because std::tolower is undefined for a
// negative char, which a byte of a UTF-8 letter can be.
std::string lowerText(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// "QuorlCfg" with the base name "Eng" gives "quorldoc/QuorlCfgEng.znq". Another base name
// therefore leads to another set of product databases on the same server.
std::string productDatabasePath(const std::string& word, const std::string& baseName)
{
    return "quorldoc/" + word + baseName + ".znq";
}

// No single transaction spans the whole run, so what earlier steps made stays when a later one
// throws. Room, cabinet and binder are recognised by their exact titles, including case; another
// title in setup makes another one beside those that exist.
LibraryLayout createTypeOneLibrary(Server& server, const LibrarySetup& setup)
{
    // The title and the address book mark count only when the database is made; one found under
    // the path is returned with what it has.
    auto ensureDatabase = [&](const std::string& path, const std::string& title, bool addressBook) {
        if (auto db = server.databaseByPath(path))
            return *db;
        return server.createDatabase(path, title, addressBook);
    };
    std::map<std::string, DatabaseRecord> databases;
    // The empty word stands for the address book, matching the empty database word in the rows of
    // productViews.
    databases[""] = ensureDatabase(kAddressBookPath, "Address book", true);
    for (const char* word : kProductDatabaseWords) {
        databases[word] = ensureDatabase(productDatabasePath(word, setup.baseName), word, false);
        if (!server.view(databases[word].id, "AllVyxObjects"))
            server.createView({0, databases[word].id, "AllVyxObjects", "NOT [VYXObjKey] = \"\"", allObjectColumns()});
    }
    for (const ViewSpec& spec : productViews()) {
        // Each database the table names was entered in the map above, so the views have to come
        // after the databases.
        const DatabaseRecord& db = databases.at(spec.database);
        if (!server.view(db.id, spec.name))
            server.createView({0, db.id, spec.name, spec.selection, spec.columns});
    }

    Library library(server, std::string());
    LibraryLayout layout;
    layout.roomTitle = setup.room;
    std::optional<RoomRecord> room;
    // The loop runs to the end, so of several rooms with the same title the last one listed is
    // used.
    for (const RoomRecord& r : library.rooms())
        if (r.title == setup.room)
            room = r;
    if (!room)
        room = library.createRoom(setup.room);
    for (const CabinetRecord& c : library.cabinets(room->id))
        if (c.title == setup.cabinet)
            layout.cabinet = c;
    // The layout starts with an empty cabinet record, so an empty id means that the search above
    // found none. The types are made only together with a new cabinet; one that exists keeps the
    // types it has.
    if (layout.cabinet.id.empty()) {
        layout.cabinet = library.createCabinet(room->id, setup.cabinet);
        library.createProfile(layout.cabinet.id, kNoType, {});
        // After the name and the default value, the flags mean required, date and number:
        // "Sheet_Number" is a number, "Issue_Date" a date and "Project" must be filled in.
        library.createProfile(layout.cabinet.id, "Drawing",
                              {{"Sheet_Number", "", false, false, true},
                               {"Issue_Date", "", false, true, false},
                               {"Project", "", true, false, false}});
    }
    for (const BinderRecord& b : library.binders(layout.cabinet.id))
        if (b.title == setup.binder)
            layout.binder = b;
    if (layout.binder.id.empty())
        layout.binder = library.createBinder(layout.cabinet.id, setup.binder);
    return layout;
}

// The first part gets CN=, the last O= and those between OU=, so "Ann Lee/Acme" becomes "CN=Ann
// Lee/O=Acme". A name without a slash, or with an equals sign anywhere, is returned unchanged,
// which makes a second call harmless.
std::string canonicalName(const std::string& name)
{
    if (name.find('=') != std::string::npos || name.find('/') == std::string::npos)
        return name;
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (std::size_t slash; (slash = name.find('/', at)) != std::string::npos; at = slash + 1)
        parts.push_back(name.substr(at, slash - at));
    // The loop stops at the last slash, so the text after it is added here; there are at least two
    // parts at this point.
    parts.push_back(name.substr(at));
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const char* label = i == 0 ? "CN=" : i + 1 == parts.size() ? "O=" : "OU=";
        out += (i ? "/" : "") + std::string(label) + parts[i];
    }
    return out;
}

// Takes the label off each part and keeps the slashes. A name without labels comes back as it was.
std::string abbreviatedName(const std::string& name)
{
    std::string out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t slash = name.find('/', at);
        std::string part = name.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        const std::size_t eq = part.find('=');
        // Only an equals sign within the first three characters ends a label: it is at 2 in
        // "CN=Ann Lee" and at 1 in "O=Acme". In "Room=5" it is at 4, so that part stays whole.
        if (eq != std::string::npos && eq <= 2)
            part = part.substr(eq + 1);
        out += (at ? "/" : "") + part;
        if (slash == std::string::npos)
            return out;
        at = slash + 1;
    }
}

// A name already in use is reported as kErrBadArgument, and velcorsetup relies on that code to
// tell a person who is there from a real failure. Another code for this case would make its second
// run fail.
void addPerson(Server& server, const std::vector<std::string>& fullNames, const std::string& shortName,
               const std::string& webPassword)
{
    const auto book = server.databaseByPath(kAddressBookPath);
    if (!book)
        throw Error(kErrStorage, "no address book");
    if (const auto users = server.view(book->id, "($Users)")) {
        for (const std::string& name : fullNames) {
            sql::Store::Transaction tx(server.store(), false);
            // One lookup serves both kinds of name, because the short name is stored among the
            // FullName values below. The comparison is exact apart from ASCII case.
            const bool taken = !server.store().entries(*users, {Value::ofText(name)}, true, false).empty() ||
                               !server.store().entries(*users, {Value::ofText(shortName)}, true, false).empty();
            // The read transaction is ended before the throw and before server.save, which runs a
            // transaction of its own; SQLite does not nest them.
            tx.commit();
            if (taken)
                throw Error(kErrBadArgument, "the address book has a person named " + name + " already");
        }
    }
    DocumentRecord doc = server.newDocument(book->id);
    std::vector<Value> names;
    for (const std::string& n : fullNames)
        names.push_back(Value::ofText(n));
    if (!shortName.empty())
        names.push_back(Value::ofText(lowerText(shortName)));
    setItem(doc, "Form", {Value::ofText("Person")});
    setItem(doc, "FullName", names);
    setItem(doc, "ShortName", {Value::ofText(shortName)});
    // Without a password the item holds an empty text and hashPassword is not called.
    setItem(doc, "HTTPPassword", {Value::ofText(webPassword.empty() ? std::string() : hashPassword(webPassword))});
    server.save(doc);
}

// Each call adds a new document, also when the book has a group of that name already. The members
// are stored as given, so their spelling has to be the one that later lookups use.
void addGroup(Server& server, const std::string& name, const std::vector<std::string>& members)
{
    const auto book = server.databaseByPath(kAddressBookPath);
    if (!book)
        throw Error(kErrStorage, "no address book");
    DocumentRecord doc = server.newDocument(book->id);
    std::vector<Value> values;
    for (const std::string& m : members)
        values.push_back(Value::ofText(m));
    setItem(doc, "Form", {Value::ofText("Group")});
    setItem(doc, "ListName", {Value::ofText(name)});
    setItem(doc, "Members", values);
    server.save(doc);
}

}  // namespace velcor
