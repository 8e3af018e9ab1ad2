// server/repository/brixom/tests/api_test.cpp — the document API through the
// COM classes: logons, documents and versions, folders, custom objects,
// users and groups, property descriptions, permissions and rights.

#include "server/repository/brixom/tests/brxtest.h"

#include <cstring>
#include <set>

using namespace brxtest;
using namespace brx;

namespace {

// Returns null when GetObject fails, so tests that expect a refusal pass result and check the
// code, which is written on success as well. The reference in found is handed on to as, and
// callers put the pointer they get straight into a ComRef's p.
template <class I>
I* getObject(IBrxLibrary* lib, LONG type, const std::string& id, const IID& iid, HRESULT* result = nullptr)
{
    plat::IDispatch* found = nullptr;
    const HRESULT hr = lib->GetObject(type, text(id), missing(), missing(), &found);
    if (result)
        *result = hr;
    return SUCCEEDED(hr) ? as<I>(found, iid) : nullptr;
}

// Reads the id back through the property collection. The string has the form GetObject takes, so a
// test can fetch the same document again as a second object and see what was really stored.
std::string documentId(IBrxDocument* doc)
{
    plat::ComRef<IBrxProperties> props;
    doc->get_Properties(&props.p);
    return propertyText(props.p, "brxId");
}

// The count starts at -1 so that a failed get_Count can't pass for an empty collection. The check
// is an EXPECT because the ASSERT macros need a function that returns void.
LONG countOf(IBrxCollection* c)
{
    LONG n = -1;
    EXPECT_EQ(c->get_Count(&n), S_OK);
    return n;
}

class BrixomApi : public Repository {};

}  // namespace

// A plain TEST without the fixture, because creating the repository is itself what is checked
// here.
TEST(BrixomRepository, IsCreatedWholeOnceWithItsAdministrator)
{
    const std::string name = freshRepositoryName();
    struct Case {
        const char* what;
        std::string name;
        CreateSettings settings;
        HRESULT expected;
    } cases[] = {
        {"no password", name, {"admin", ""}, E_INVALIDARG},
        {"no administrator", name, {"", "secret"}, E_INVALIDARG},
        {"a name with a slash", "a/b", {"admin", "secret"}, E_INVALIDARG},
        {"a name starting with a dot", ".hidden", {"admin", "secret"}, E_INVALIDARG},
        {"a good one", name, {"admin", "secret"}, S_OK},
        {"the same again", name, {"admin", "other"}, BRX_E_EXISTS},
    };
    // The order of the rows matters. The first two refusals use the same name as the good row, so
    // its S_OK also shows that a refused creation leaves nothing behind that would count as
    // existing. The last row needs the good one before it.
    for (const auto& c : cases)
        EXPECT_EQ(createRepository(c.name, c.settings), c.expected) << c.what;
    EXPECT_EQ(logon(name, "admin", "secret").result, S_OK) << "the first administrator is kept";
    // "other" is the password given in the refused second creation; it must not have replaced the
    // first one.
    EXPECT_EQ(logon(name, "admin", "other").result, BRX_E_LOGON_REFUSED);
    qantest::ScopedEnvironment user("QAN_BRIXOM_ADMIN_USER", "boss");
    qantest::ScopedEnvironment password("QAN_BRIXOM_ADMIN_PASSWORD", "from-settings");
    const auto settings = CreateSettings::fromEnvironment();
    EXPECT_EQ(settings.adminUser, "boss");
    EXPECT_EQ(settings.adminPassword, "from-settings");
    const auto database = qantest::dataHome() / "repositories" / name / "repository.db";
    // With SQLite's write-ahead log, recently committed pages can still be in the -wal file and
    // not yet in the database itself, so looking at the main file alone could miss a stored
    // password.
    for (const char* suffix : {"", "-wal"})
        EXPECT_EQ(readFile(database.string() + suffix).find("secret"), std::string::npos) << "no password in the clear";
}

TEST_F(BrixomApi, LogonsAreJudgedByTheRepository)
{
    addUser("ann", "ann-secret");
    // The refused rows each change one thing against a row that works. A wrong password, an
    // unknown user and an unknown repository give the same code, so the caller can't tell which
    // part was wrong. A group is reported separately, here with a correct password.
    struct Case {
        const char* what;
        std::string repository, user, password, group;
        HRESULT expected;
    } cases[] = {
        {"right password", name, "ann", "ann-secret", "", S_OK},
        {"wrong password", name, "ann", "wrong", "", BRX_E_LOGON_REFUSED},
        {"unknown user", name, "nobody", "ann-secret", "", BRX_E_LOGON_REFUSED},
        {"empty password", name, "ann", "", "", BRX_E_LOGON_REFUSED},
        {"a group he is in", name, "ann", "ann-secret", "Users", S_OK},
        {"a group he is not in", name, "ann", "ann-secret", "Administrators", BRX_E_GROUP_REFUSED},
        {"a group that does not exist", name, "ann", "ann-secret", "Ghosts", BRX_E_GROUP_REFUSED},
        {"no such repository", "NoSuchRepository", "ann", "ann-secret", "", BRX_E_LOGON_REFUSED},
        {"a name that is no repository", "../etc", "ann", "ann-secret", "", BRX_E_LOGON_REFUSED},
    };
    for (const auto& c : cases) {
        auto l = logon(c.repository, c.user, c.password, c.group);
        EXPECT_EQ(l.result, c.expected) << c.what;
        // Read before GetState is called, so that the description belongs to the logon. Rows that
        // succeed have no error to look at.
        if (FAILED(c.expected)) {
            EXPECT_FALSE(lastError().empty()) << c.what << ": an error object with a description";
        }
        // Starts as true so that after a refused logon the false must really have been written.
        // GetState has to answer on a library that is not logged on, too.
        VARIANT_BOOL on = VARIANT_TRUE;
        EXPECT_EQ(l->GetState(kStateLoggedOn, &on), S_OK) << c.what;
        EXPECT_EQ(on, SUCCEEDED(c.expected) ? VARIANT_TRUE : VARIANT_FALSE) << c.what;
    }
    // The process's own account logs on without a password only when the
    // repository allows it; no account is allowed by default.
    auto caller = logon(name, "", "");
    VARIANT_BOOL on = VARIANT_FALSE;
    // The logon with empty names above only supplies a library object, and its own result is not
    // looked at. This call leaves out user, password and group and relies on the flag alone.
    EXPECT_EQ(caller->Logon(missing(), missing(), missing(), kLogonAsCaller, &on), BRX_E_LOGON_REFUSED);
}

TEST_F(BrixomApi, TheLibraryTellsItsUserGroupsAndSettings)
{
    BSTR user = nullptr;
    ASSERT_EQ(admin->get_UserName(&user), S_OK);
    EXPECT_EQ(str(user), kAdmin);
    BSTR group = nullptr;
    ASSERT_EQ(admin->get_CurrentGroupName(&group), S_OK);
    EXPECT_EQ(str(group), "Administrators");
    VARIANT_BOOL set = VARIANT_FALSE;
    EXPECT_EQ(admin->GetState(kStateAdministrator, &set), S_OK);
    EXPECT_EQ(set, VARIANT_TRUE);
    // The values are compared as strings, the access domain's 0 included.
    for (auto [property, value] : {std::pair{"brxLibAdminGroup", "Administrators"}, std::pair{"brxLibGeneralGroup", "Users"},
                                   std::pair{"brxLibAccessDomain", "0"}}) {
        plat::ComRef<IBrxProperty> p;
        BSTR n = bstr(property);
        ASSERT_EQ(admin->GetProperty(n, &p.p), S_OK) << property;
        plat::SysFreeString(n);
        plat::Variant v;
        ASSERT_EQ(p->get_Value(&v), S_OK);
        EXPECT_EQ(plat::bstrToUtf8(v.bstrVal), value) << property;
    }
    // Added before the collection is fetched, so the count of 2 is the administrator and bob.
    addUser("bob", "bob-secret");
    plat::ComRef<IBrxCollection> users;
    ASSERT_EQ(admin->get_Users(&users.p), S_OK);
    EXPECT_EQ(countOf(users.p), 2);
    plat::IDispatch* byKey = nullptr;
    // Collections take either a text key or a number as the item; here the user's name is the key.
    ASSERT_EQ(users->get_Item(text("bob"), &byKey), S_OK);
    plat::ComRef<IBrxUser> bob;
    bob.p = as<IBrxUser>(byKey, IID_IBrxUser);
    plat::ComRef<IBrxCollection> bobGroups;
    ASSERT_EQ(bob->get_Groups(&bobGroups.p), S_OK);
    EXPECT_EQ(countOf(bobGroups.p), 1) << "a new user is in the general group";
    // Numbers count from 1, so with two users 0 and 3 lie just outside the range on either side.
    // The entry that starts with n is passed as a text key, the others as integers.
    for (const char* bad : {"0", "3", "nobody"}) {
        plat::IDispatch* none = nullptr;
        plat::Variant key = bad[0] == 'n' ? text(bad) : plat::Variant::ofI4(std::atoi(bad));
        EXPECT_TRUE(FAILED(users->get_Item(key, &none))) << bad;
    }
}

TEST_F(BrixomApi, ADocumentLivesThroughCheckOutCheckInAndVersions)
{
    plat::ComRef<IBrxDocument> doc;
    doc.p = newDocument(admin.get(), "Spec", "first text");
    ASSERT_TRUE(doc.p);
    const std::string id = documentId(doc.p);
    ASSERT_FALSE(id.empty());

    plat::ComRef<IBrxDocument> again;
    // Fetched again by id, so the properties below come from the repository and not from the
    // object that was just saved.
    again.p = getObject<IBrxDocument>(admin.get(), kTypeDocument, id, IID_IBrxDocument);
    ASSERT_TRUE(again.p);
    plat::ComRef<IBrxProperties> props;
    again->get_Properties(&props.p);
    EXPECT_EQ(propertyText(props.p, "brxName"), "Spec");
    EXPECT_EQ(propertyText(props.p, "brxDocCurVerNum"), "1");
    EXPECT_EQ(propertyText(props.p, "brxVerFileName"), "Spec.txt");
    EXPECT_EQ(propertyText(props.p, "brxDocCurVerCheckedOut"), "0");

    const auto out = qantest::freshFolder("checkout");
    plat::ComRef<IBrxVersion> version;
    ASSERT_EQ(again->get_CurrentVersion(&version.p), S_OK);
    BSTR folder = bstr(out.string());
    BSTR leaf = bstr("work.txt");
    BSTR path = nullptr;
    // Checks the document out and writes its content to the given folder and file name. The path
    // that comes back is the full one, and the file is the one the check-in below reads.
    ASSERT_EQ(version->CheckOutCopy(folder, leaf, 4, &path), S_OK) << lastError();
    EXPECT_EQ(str(path), (out / "work.txt").string());
    EXPECT_EQ(readFile(out / "work.txt"), "first text");
    // Checked out, the document refuses a second check-out by another user.
    addUser("ann", "ann-secret");
    auto ann = logon(name, "ann", "ann-secret");
    {
        plat::ComRef<IBrxDocument> hers;
        HRESULT hr = S_OK;
        // Without a permission ann is stopped at GetObject already and never gets an object on
        // which she could try a check-out.
        hers.p = getObject<IBrxDocument>(ann.get(), kTypeDocument, id, IID_IBrxDocument, &hr);
        EXPECT_EQ(hr, E_ACCESSDENIED) << "no permission for ann yet";
    }

    // The edit is made in the checked-out file itself; CheckIn gets the same folder and leaf and
    // takes the new content from there.
    writeFile(out / "work.txt", "second text");
    ASSERT_EQ(version->CheckIn(folder, leaf, kSaveWithContent | kSaveNewVersion), S_OK) << lastError();
    // A fresh object again, since the earlier ones were fetched while version 1 was current. The
    // check-in must have raised the number to 2 and ended the check-out.
    plat::ComRef<IBrxDocument> latest;
    latest.p = getObject<IBrxDocument>(admin.get(), kTypeDocument, id, IID_IBrxDocument);
    plat::ComRef<IBrxProperties> latestProps;
    latest->get_Properties(&latestProps.p);
    EXPECT_EQ(propertyText(latestProps.p, "brxDocCurVerNum"), "2");
    EXPECT_EQ(propertyText(latestProps.p, "brxDocCurVerCheckedOut"), "0");

    plat::ComRef<IBrxVersion> current;
    latest->get_CurrentVersion(&current.p);
    plat::ComRef<IBrxCollection> versions;
    ASSERT_EQ(current->get_Versions(&versions.p), S_OK);
    ASSERT_EQ(countOf(versions.p), 2);
    const auto copies = qantest::freshFolder("copies");
    BSTR copyFolder = bstr(copies.string());
    // Items count from 1 with the oldest version first. Each item is a document whose current
    // version is the version it stands for, so its content is reached through get_CurrentVersion.
    // The copies get their own names, v1.txt and v2.txt, so neither overwrites the other.
    for (LONG i = 1; i <= 2; ++i) {
        plat::IDispatch* item = nullptr;
        ASSERT_EQ(versions->get_Item(plat::Variant::ofI4(i), &item), S_OK);
        plat::ComRef<IBrxDocument> v;
        v.p = as<IBrxDocument>(item, IID_IBrxDocument);
        plat::ComRef<IBrxVersion> vv;
        v->get_CurrentVersion(&vv.p);
        BSTR copyLeaf = bstr("v" + std::to_string(i) + ".txt");
        BSTR copied = nullptr;
        ASSERT_EQ(vv->Copy(copyFolder, copyLeaf, 4, &copied), S_OK) << lastError();
        EXPECT_EQ(readFile(str(copied)), i == 1 ? "first text" : "second text");
        plat::SysFreeString(copyLeaf);
    }

    // Cancel: only a checked-out document, and state 6 says so.
    VARIANT_BOOL may = VARIANT_TRUE;
    // The variable holds true beforehand, so the false must come from the call.
    EXPECT_EQ(latest->GetState(kStateCancelAllowed, &may), S_OK);
    EXPECT_EQ(may, VARIANT_FALSE);
    EXPECT_EQ(current->CancelCheckOut(1), BRX_E_NOT_CHECKED_OUT);
    EXPECT_EQ(current->CheckOut(0), S_OK);
    plat::ComRef<IBrxDocument> checkedOut;
    // The check-out was made through the version object, and a newly fetched document must show
    // it.
    checkedOut.p = getObject<IBrxDocument>(admin.get(), kTypeDocument, id, IID_IBrxDocument);
    EXPECT_EQ(checkedOut->GetState(kStateCancelAllowed, &may), S_OK);
    EXPECT_EQ(may, VARIANT_TRUE);
    EXPECT_EQ(current->CancelCheckOut(1), S_OK);

    // Bad targets never write outside the folder.
    for (const char* bad : {"../escape.txt", "", "a/b.txt", ".."}) {
        BSTR badLeaf = bstr(bad);
        BSTR none = nullptr;
        // The empty name is the one entry that is accepted; the names with a slash or with dots
        // for the parent folder are refused.
        EXPECT_EQ(current->Copy(copyFolder, badLeaf, 4, &none), bad[0] ? E_INVALIDARG : S_OK) << bad;
        plat::SysFreeString(none);
        plat::SysFreeString(badLeaf);
    }
    // "../escape.txt" joined to the copies folder would land beside that folder, so that is where
    // to look for a stray file.
    EXPECT_FALSE(std::filesystem::exists(copies.parent_path() / "escape.txt"));
    plat::SysFreeString(copyFolder);
    plat::SysFreeString(folder);
    plat::SysFreeString(leaf);

    // After the delete the same id must give "not found", even to the administrator.
    ASSERT_EQ(latest->Delete(), S_OK);
    HRESULT hr = S_OK;
    plat::ComRef<IBrxDocument> gone;
    gone.p = getObject<IBrxDocument>(admin.get(), kTypeDocument, id, IID_IBrxDocument, &hr);
    EXPECT_EQ(hr, BRX_E_NOT_FOUND);
}

TEST_F(BrixomApi, DocumentsWithoutContentAndTheirStates)
{
    plat::IDispatch* made = nullptr;
    ASSERT_EQ(admin->CreateObject(kTypeDocument, text("Document"), plat::Variant::ofI4(1), &made), S_OK);
    plat::ComRef<IBrxDocument> doc;
    doc.p = as<IBrxDocument>(made, IID_IBrxDocument);
    // An empty path stores the document without a file. The table below then expects it to be
    // without content and yet online.
    ASSERT_EQ(doc->SaveWithContent(text(""), kSaveWithContent), S_OK) << lastError();
    struct Case {
        LONG state;
        VARIANT_BOOL expected;
    } cases[] = {{kStateWithoutContent, VARIANT_TRUE}, {kStateOnline, VARIANT_TRUE}, {kStateArchived, VARIANT_FALSE},
                 {kStatePermanent, VARIANT_FALSE}, {kStateCancelAllowed, VARIANT_FALSE}};
    for (const auto& c : cases) {
        // 99 is neither VARIANT_TRUE, which is -1, nor VARIANT_FALSE, which is 0, so a call that
        // returns S_OK without writing the state fails in either case.
        VARIANT_BOOL set = 99;
        EXPECT_EQ(doc->GetState(c.state, &set), S_OK) << c.state;
        EXPECT_EQ(set, c.expected) << c.state;
    }
    VARIANT_BOOL set = 0;
    // A state number that is not known is an error, not a plain false.
    EXPECT_EQ(doc->GetState(99, &set), E_INVALIDARG);
    plat::ComRef<IBrxVersion> v;
    doc->get_CurrentVersion(&v.p);
    // Neither setter is followed by a Save. The document fetched next must show both changes, so
    // they have to reach the repository at once. Taking a version offline is what turns the
    // archived state from false to true.
    EXPECT_EQ(v->put_Online(VARIANT_FALSE), S_OK);
    EXPECT_EQ(v->put_Permanent(VARIANT_TRUE), S_OK);
    plat::ComRef<IBrxDocument> again;
    again.p = getObject<IBrxDocument>(admin.get(), kTypeDocument, documentId(doc.p), IID_IBrxDocument);
    EXPECT_EQ(again->GetState(kStateArchived, &set), S_OK);
    EXPECT_EQ(set, VARIANT_TRUE);
    EXPECT_EQ(again->GetState(kStatePermanent, &set), S_OK);
    EXPECT_EQ(set, VARIANT_TRUE);

    // A class that does not exist is refused; the default class exists.
    plat::IDispatch* none = nullptr;
    EXPECT_EQ(admin->CreateObject(kTypeDocument, text("NoSuchClass"), missing(), &none), BRX_E_NOT_FOUND);
    plat::ComRef<IBrxCustomObject> control;
    // The test makes no such object: a new repository has to bring it along. The id is built as in
    // the custom object test, from class name, type and key joined by ^, and the text names the
    // default class Document.
    control.p = getObject<IBrxCustomObject>(admin.get(), kTypeCustomObject, "KELDROPG^DOCTYPE^DOCTYPE_CONTROL_OBJECT",
                                            IID_IBrxCustomObject);
    ASSERT_TRUE(control.p);
    plat::ComRef<IBrxProperties> props;
    control->get_Properties(&props.p);
    EXPECT_EQ(propertyText(props.p, "brxCustObjText1"), "DOCTYPE:CONTROL:Document");
}

TEST_F(BrixomApi, PermissionsKeysLevelsAndRights)
{
    addUser("ann", "ann-secret");
    plat::ComRef<IBrxDocument> doc;
    doc.p = newDocument(admin.get(), "Plan", "plan text");
    const std::string id = documentId(doc.p);
    plat::ComRef<IBrxPermissions> perms;
    ASSERT_EQ(doc->get_Permissions(&perms.p), S_OK);
    plat::ComRef<IBrxPermission> added;
    BSTR users = bstr("Users");
    // Add changes only the permission list held by this document object; the repository gets it
    // with doc->Save further down.
    ASSERT_EQ(perms->Add(users, kTypeGroup, kLevelView, &added.p), S_OK);
    BSTR key = nullptr;
    added->get_Key(&key);
    // The key starts with the grantee's name and does not contain the level: the same key still
    // finds the permission after its level is raised to edit below.
    EXPECT_EQ(str(key), "Users^1536");
    BSTR annName = bstr("ann");
    // "twice" relies on the Users permission added above. The other rows name ann, who exists, so
    // the bad type or level is the only reason to refuse them. Level 4 is the one needed to change
    // permissions, and 5 is just past it.
    struct Bad {
        const char* what;
        LONG type, level;
        HRESULT expected;
    } bad[] = {{"grantee type 3", 3, 1, E_INVALIDARG}, {"level 5", kTypeUser, 5, E_INVALIDARG},
               {"level -1", kTypeUser, -1, E_INVALIDARG}, {"twice", kTypeGroup, 1, BRX_E_EXISTS}};
    for (const auto& b : bad) {
        plat::ComRef<IBrxPermission> none;
        EXPECT_EQ(perms->Add(b.type == kTypeGroup ? users : annName, b.type, b.level, &none.p), b.expected) << b.what;
    }
    BSTR ghost = bstr("ghost");
    plat::ComRef<IBrxPermission> none;
    // Type and level are good here, so the refusal is about the name alone. The Save that follows
    // must still succeed, so refused additions may leave nothing behind in the list.
    EXPECT_EQ(perms->Add(ghost, kTypeUser, 1, &none.p), BRX_E_NOT_FOUND) << "a grantee the repository lacks";
    ASSERT_EQ(doc->Save(missing()), S_OK) << lastError();

    // Ann (in Users) may read it now but not change it.
    plat::ComRef<IBrxDocument> hers;
    // Ann was given no permission of her own; as a new user she is in Users and gets her rights
    // through that group.
    auto ann = logon(name, "ann", "ann-secret");
    hers.p = getObject<IBrxDocument>(ann.get(), kTypeDocument, id, IID_IBrxDocument);
    ASSERT_TRUE(hers.p);
    plat::ComRef<IBrxProperties> props;
    hers->get_Properties(&props.p);
    // Refused at the moment of setting, before any Save.
    EXPECT_EQ(setProperty(props.p, "brxName", text("Hers")), E_ACCESSDENIED);
    plat::ComRef<IBrxVersion> v;
    hers->get_CurrentVersion(&v.p);
    EXPECT_EQ(v->CheckOut(0), E_ACCESSDENIED);
    EXPECT_EQ(hers->Delete(), E_ACCESSDENIED);

    // At level 3 she edits and checks out, but her own permission change is refused.
    plat::ComRef<IBrxPermission> byKey;
    plat::IDispatch* item = nullptr;
    ASSERT_EQ(perms->get_Item(text("Users^1536"), &item), S_OK);
    byKey.p = as<IBrxPermission>(item, IID_IBrxPermission);
    // Again nothing changes for ann until the document is saved.
    ASSERT_EQ(byKey->put_Level(kLevelEdit), S_OK);
    ASSERT_EQ(doc->Save(missing()), S_OK);
    plat::ComRef<IBrxDocument> edit;
    // Fetched anew, because hers was obtained while the group had only the view level.
    edit.p = getObject<IBrxDocument>(ann.get(), kTypeDocument, id, IID_IBrxDocument);
    plat::ComRef<IBrxProperties> editProps;
    edit->get_Properties(&editProps.p);
    EXPECT_EQ(setProperty(editProps.p, "brxName", text("Hers")), S_OK);
    plat::ComRef<IBrxPermissions> herPerms;
    edit->get_Permissions(&herPerms.p);
    // Removing works on her own copy of the list, so it succeeds; the right to change permissions
    // is judged when she saves.
    EXPECT_EQ(herPerms->Remove(text("Users^1536")), S_OK);
    EXPECT_EQ(edit->Save(missing()), E_ACCESSDENIED) << "changing permissions takes level 4";
    // Puts back the same grantee at the same level as stored, so the list no longer differs from
    // the repository's and the Save needs only the edit right. The null last argument shows that
    // the caller need not take the new permission.
    EXPECT_EQ(herPerms->Add(users, kTypeGroup, kLevelEdit, nullptr), S_OK);
    EXPECT_EQ(edit->Save(missing()), S_OK) << "the same permissions and a new name: " << lastError();
    plat::ComRef<IBrxDocument> seen;
    seen.p = getObject<IBrxDocument>(admin.get(), kTypeDocument, id, IID_IBrxDocument);
    plat::ComRef<IBrxProperties> seenProps;
    seen->get_Properties(&seenProps.p);
    // The new name was set before the refused Save and must survive it: it is still pending and
    // goes in with the second one.
    EXPECT_EQ(propertyText(seenProps.p, "brxName"), "Hers");
    EXPECT_EQ(perms->Remove(text("Nobody^1792")), BRX_E_NOT_FOUND);
    // An unknown key and a number outside the list are told apart by their codes.
    EXPECT_EQ(perms->Remove(plat::Variant::ofI4(9)), E_INVALIDARG);
    plat::SysFreeString(users);
    plat::SysFreeString(annName);
    plat::SysFreeString(ghost);
}

TEST_F(BrixomApi, FoldersFilingAndTheirCustomObjects)
{
    plat::IDispatch* made = nullptr;
    ASSERT_EQ(admin->CreateObject(kTypeFolder, text(""), missing(), &made), S_OK);
    plat::ComRef<IBrxFolder> top;
    top.p = as<IBrxFolder>(made, IID_IBrxFolder);
    BSTR topName = bstr("Projects");
    // The folder is created without a name, so it is named before its first Save.
    ASSERT_EQ(top->put_Name(topName), S_OK);
    ASSERT_EQ(top->Save(missing()), S_OK) << lastError();
    plat::ComRef<IBrxFolder> sub;
    BSTR subName = bstr("Bridge");
    ASSERT_EQ(top->CreateSubFolder(subName, &sub.p), S_OK);
    // CreateSubFolder only returns the object; it is saved separately, after its parent.
    ASSERT_EQ(sub->Save(missing()), S_OK) << lastError();
    BSTR path = nullptr;
    ASSERT_EQ(sub->get_Path(&path), S_OK);
    EXPECT_EQ(str(path), "/Projects/Bridge");
    plat::Variant subId;
    ASSERT_EQ(sub->get_Id(&subId), S_OK);
    // Kept as a string for the whole test, because the custom object's id is formed from it and is
    // looked up once more after the folder is gone.
    const std::string folderId = plat::bstrToUtf8(subId.bstrVal);

    // Its custom object is there, for the layer's folder configuration.
    plat::ComRef<IBrxCustomObject> custom;
    custom.p = getObject<IBrxCustomObject>(admin.get(), kTypeCustomObject, "KELDROPG^VAZUDE^" + folderId,
                                           IID_IBrxCustomObject);
    ASSERT_TRUE(custom.p);

    plat::ComRef<IBrxDocument> doc;
    doc.p = newDocument(admin.get(), "Drawing", "lines");
    EXPECT_EQ(sub->File(doc.p), S_OK);
    // Filing twice is reported and adds no second entry, as the counts of 1 below confirm, seen
    // both from the document and from the folder.
    EXPECT_EQ(sub->File(doc.p), BRX_E_ALREADY_FILED);
    plat::ComRef<IBrxCollection> filedIn;
    ASSERT_EQ(doc->get_Folders(&filedIn.p), S_OK);
    EXPECT_EQ(countOf(filedIn.p), 1);
    plat::ComRef<IBrxCollection> contents;
    ASSERT_EQ(sub->GetContents(1, &contents.p), S_OK);
    EXPECT_EQ(countOf(contents.p), 1);
    // Bridge must appear under Projects and not among the top folders, so both counts are 1.
    plat::ComRef<IBrxCollection> subs, tops;
    ASSERT_EQ(top->get_SubFolders(&subs.p), S_OK);
    EXPECT_EQ(countOf(subs.p), 1);
    ASSERT_EQ(admin->get_TopFolders(&tops.p), S_OK);
    EXPECT_EQ(countOf(tops.p), 1);

    // Projects still holds Bridge. The subfolder has to go first, after its document is taken out.
    EXPECT_EQ(top->Delete(), BRX_E_NOT_EMPTY);
    EXPECT_EQ(sub->Unfile(doc.p), S_OK);
    EXPECT_EQ(sub->Unfile(doc.p), BRX_E_NOT_FILED);
    EXPECT_EQ(sub->Delete(), S_OK);
    HRESULT hr = S_OK;
    plat::ComRef<IBrxCustomObject> gone;
    // The folder's custom object is deleted together with the folder, with no call of its own.
    gone.p = getObject<IBrxCustomObject>(admin.get(), kTypeCustomObject, "KELDROPG^VAZUDE^" + folderId,
                                         IID_IBrxCustomObject, &hr);
    EXPECT_EQ(hr, BRX_E_NOT_FOUND);
    BSTR bad = bstr("a/b");
    // A slash separates the names in a path such as /Projects/Bridge, so a folder called a/b would
    // read as two.
    EXPECT_EQ(top->put_Name(bad), E_INVALIDARG);
    plat::SysFreeString(bad);
    plat::SysFreeString(topName);
    plat::SysFreeString(subName);
}

TEST_F(BrixomApi, CustomObjectsKeepNumberedProperties)
{
    plat::IDispatch* made = nullptr;
    ASSERT_EQ(admin->CreateObject(kTypeCustomObject, text("VYXCO"), missing(), &made), S_OK);
    plat::ComRef<IBrxCustomObject> obj;
    obj.p = as<IBrxCustomObject>(made, IID_IBrxCustomObject);
    plat::ComRef<IBrxProperties> props;
    obj->get_Properties(&props.p);
    struct Case {
        const char* property;
        plat::Variant value;
        HRESULT expected;
        const char* readBack;
    } cases[] = {
        {"brxCustObjType", text("VYXLibCfg"), S_OK, "VYXLibCfg"},
        {"brxCustObjKey", text("A\x06" "00\x05Library"), S_OK, "A\x06" "00\x05Library"},
        {"brxCustObjString3", text("17"), S_OK, "17"},
        {"brxCustObjLongString5", text(std::string(256, 'l')), S_OK, nullptr},
        {"brxCustObjLongString4", text(std::string(257, 'l')), BRX_E_INVALID_VALUE, ""},
        {"brxCustObjText1", text(std::string(6000, 't')), S_OK, nullptr},
        {"brxCustObjInteger10", text("1"), S_OK, "1"},
        {"brxCustObjInteger2", text("one"), BRX_E_INVALID_VALUE, ""},
        {"brxCustObjDate1", text("20050902T135525Z"), S_OK, nullptr},
        {"brxCustObjDate2", text("2005-09-02"), BRX_E_INVALID_VALUE, ""},
        {"brxCustObjString11", text("x"), BRX_E_NOT_FOUND, "<none>"},
        {"brxCustObjClassName", text("Other"), E_ACCESSDENIED, "VYXCO"},
    };
    // The refused values go to other properties than the accepted ones, so an empty read-back
    // proves that nothing was stored. The long strings mark the limit: 256 characters are taken,
    // 257 are not. A number may come as text if it is one, a date only in the compact form, and
    // the class name stays as given at creation.
    for (const auto& c : cases) {
        EXPECT_EQ(setProperty(props.p, c.property, c.value), c.expected) << c.property;
        if (c.readBack) {
            EXPECT_EQ(propertyText(props.p, c.property), c.readBack) << c.property;
        }
    }
    ASSERT_EQ(obj->Save(), S_OK) << lastError();
    // The id is class name, type and key joined by ^. The literal is split after \x06 because a
    // hex escape takes in the hex digits that follow it: unsplit, \x0600 would be read as one
    // character code.
    const std::string id = std::string("VYXCO^VYXLibCfg^A\x06" "00\x05Library");
    plat::ComRef<IBrxCustomObject> again;
    again.p = getObject<IBrxCustomObject>(admin.get(), kTypeCustomObject, id, IID_IBrxCustomObject);
    ASSERT_TRUE(again.p);
    plat::ComRef<IBrxProperties> againProps;
    again->get_Properties(&againProps.p);
    EXPECT_EQ(propertyText(againProps.p, "brxCustObjText1"), std::string(6000, 't'));
    EXPECT_EQ(propertyText(againProps.p, "brxCustObjInteger10"), "1");
    // The key could be set while the object was new. Once saved it is part of the id the object is
    // found by, so it is fixed.
    EXPECT_EQ(setProperty(againProps.p, "brxCustObjKey", text("other")), E_ACCESSDENIED) << "the key stays";

    // A second object of the same repository id is refused.
    ASSERT_EQ(admin->CreateObject(kTypeCustomObject, text("VYXCO"), missing(), &made), S_OK);
    plat::ComRef<IBrxCustomObject> twin;
    twin.p = as<IBrxCustomObject>(made, IID_IBrxCustomObject);
    plat::ComRef<IBrxProperties> twinProps;
    twin->get_Properties(&twinProps.p);
    setProperty(twinProps.p, "brxCustObjType", text("VYXLibCfg"));
    setProperty(twinProps.p, "brxCustObjKey", text("A\x06" "00\x05Library"));
    // The twin's type and key can be set like those of any new object; the clash shows only on
    // Save, when its id meets the stored one.
    EXPECT_EQ(twin->Save(), BRX_E_EXISTS);

    ASSERT_EQ(again->Delete(), S_OK);
    HRESULT hr = S_OK;
    plat::ComRef<IBrxCustomObject> gone;
    gone.p = getObject<IBrxCustomObject>(admin.get(), kTypeCustomObject, id, IID_IBrxCustomObject, &hr);
    EXPECT_EQ(hr, BRX_E_NOT_FOUND);
}

TEST_F(BrixomApi, PropertyDescriptionsStatesAndPagedChoices)
{
    addUser("ann", "ann-secret");
    auto ann = logon(name, "ann", "ann-secret");
    plat::IDispatch* refused = nullptr;
    // An ordinary user is stopped when creating the description, not only when saving it.
    EXPECT_EQ(ann->CreateObject(kTypePropertyDescription, text("Status"), missing(), &refused), E_ACCESSDENIED);

    plat::IDispatch* made = nullptr;
    ASSERT_EQ(admin->CreateObject(kTypePropertyDescription, text("Status"), missing(), &made), S_OK);
    plat::ComRef<IBrxPropertyDescription> d;
    d.p = as<IBrxPropertyDescription>(made, IID_IBrxPropertyDescription);
    // This limit is what later refuses a value of 13 characters.
    ASSERT_EQ(d->put_Size(12), S_OK);
    ASSERT_EQ(d->SetState(3, VARIANT_TRUE), S_OK);
    ASSERT_EQ(d->SetState(14, VARIANT_TRUE), S_OK);
    // The default is accepted before the choice c0000 exists; the choices are added only
    // afterwards.
    ASSERT_EQ(d->put_DefaultValue(text("c0000")), S_OK);
    constexpr int kChoices = 2500;
    for (int i = 0; i < kChoices; ++i) {
        char value[16], shown[16];
        // Four padded digits make text order and number order the same. Value and display text
        // differ (c0042 against C-0042), so the checks can tell which of the two comes back.
        std::snprintf(value, sizeof value, "c%04d", i);
        std::snprintf(shown, sizeof shown, "C-%04d", i);
        BSTR v = bstr(value), s = bstr(shown);
        ASSERT_EQ(d->AddChoice(v, s), S_OK);
        plat::SysFreeString(v);
        plat::SysFreeString(s);
    }
    ASSERT_EQ(d->Save(), S_OK);
    // The test sets only states 3 and 14 itself; 1 and 7 must read true without having been set
    // through SetState.
    for (auto [state, expected] : {std::pair{1, VARIANT_TRUE}, std::pair{3, VARIANT_TRUE}, std::pair{7, VARIANT_TRUE},
                                   std::pair{14, VARIANT_TRUE}, std::pair{13, VARIANT_FALSE}}) {
        VARIANT_BOOL set = 0;
        EXPECT_EQ(d->GetState(state, &set), S_OK);
        EXPECT_EQ(set, expected) << state;
    }
    plat::ComRef<IBrxChoiceList> list;
    ASSERT_EQ(d->get_ChoiceList(&list.p), S_OK);
    ASSERT_EQ(list->put_PageSize(1000), S_OK);
    std::string start;
    std::vector<std::string> seen;
    int pages = 0;
    // Asks for page after page, each time passing the last text seen as the start. If each page
    // begins with that text, the 2500 choices come as 0 to 999, 999 to 1998 and 1998 to 2499:
    // 1000, 999 and 501 new ones on 3 pages.
    for (;;) {
        plat::ComRef<IBrxValues> page;
        BSTR s = bstr(start);
        ASSERT_EQ(list->GetPage(s, &page.p), S_OK);
        plat::SysFreeString(s);
        ++pages;
        LONG n = 0;
        page->get_Count(&n);
        for (LONG i = 1; i <= n; ++i) {
            plat::Variant v;
            page->get_Item(i, &v);
            const std::string t = plat::bstrToUtf8(v.bstrVal);
            // Drops the entry that repeats the end of the page before; without this the count and
            // the check for duplicates would fail.
            if (i == 1 && pages > 1 && t == start)
                continue;
            seen.push_back(t);
        }
        // A page that isn't full is the last one. Leaving here also keeps get_Item below from
        // being called with 0 on an empty page.
        if (n < 1000)
            break;
        plat::Variant last;
        page->get_Item(n, &last);
        start = plat::bstrToUtf8(last.bstrVal);
    }
    EXPECT_EQ(pages, 3);
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kChoices));
    EXPECT_EQ(seen.front(), "C-0000") << "display texts in their order";
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), seen.size()) << "no choice twice";
    BSTR shown = nullptr;
    ASSERT_EQ(d->GetDisplayText(text("c0042"), &shown), S_OK);
    EXPECT_EQ(str(shown), "C-0042");

    // A multi-valued property of a document: its value is a collection of values.
    plat::ComRef<IBrxDocument> doc;
    // Created after the description was saved, so the document already has the Status property.
    doc.p = newDocument(admin.get(), "Tagged", "tags");
    plat::ComRef<IBrxProperty> status;
    BSTR statusName = bstr("Status");
    ASSERT_EQ(doc->GetProperty(statusName, &status.p), S_OK);
    plat::SysFreeString(statusName);
    plat::Variant values;
    ASSERT_EQ(status->get_Value(&values), S_OK);
    ASSERT_EQ(values.vt, plat::VT_DISPATCH);
    plat::ComRef<IBrxValues> list2;
    list2.p = as<IBrxValues>(values.pdispVal, IID_IBrxValues);
    // The reference now belongs to list2. Marking the variant empty keeps it from releasing the
    // same object a second time.
    values.vt = plat::VT_EMPTY;
    EXPECT_EQ(list2->Add(text("c0001")), S_OK);
    EXPECT_EQ(list2->Add(text("c0002")), S_OK);
    // 13 characters against the size of 12 set above. The refused value is not added, so the list
    // holds two values and position 3 in the next call is outside it.
    EXPECT_EQ(list2->Add(text(std::string(13, 'x'))), BRX_E_INVALID_VALUE);
    EXPECT_EQ(list2->Remove(3), E_INVALIDARG);
    ASSERT_EQ(doc->Save(missing()), S_OK) << lastError();
    plat::ComRef<IBrxDocument> again;
    again.p = getObject<IBrxDocument>(admin.get(), kTypeDocument, documentId(doc.p), IID_IBrxDocument);
    plat::ComRef<IBrxProperty> againStatus;
    statusName = bstr("Status");
    ASSERT_EQ(again->GetProperty(statusName, &againStatus.p), S_OK);
    plat::SysFreeString(statusName);
    BSTR joined = nullptr;
    ASSERT_EQ(againStatus->get_DisplayText(&joined), S_OK);
    // The values are joined in the order they were added. The default c0000 is not among them, and
    // the text shows the values themselves, not the choices' C- forms.
    EXPECT_EQ(str(joined), "c0001, c0002");
}

TEST_F(BrixomApi, PasswordsChangeOnlyWithTheOldOne)
{
    addUser("ann", "ann-secret");
    auto ann = logon(name, "ann", "ann-secret");
    BSTR wrong = bstr("guess"), old = bstr("ann-secret"), next = bstr("ann-new-secret");
    // A refused change must leave the old password in force, which the successful change on the
    // next line depends on.
    EXPECT_EQ(ann->ChangePassword(wrong, next, 0), BRX_E_LOGON_REFUSED);
    EXPECT_EQ(ann->ChangePassword(old, next, 0), S_OK);
    // Checked with new logons, because ann's own session goes on after the change and is used once
    // more below.
    EXPECT_EQ(logon(name, "ann", "ann-secret").result, BRX_E_LOGON_REFUSED);
    EXPECT_EQ(logon(name, "ann", "ann-new-secret").result, S_OK);
    // Only administrators make users and set their passwords.
    plat::IDispatch* none = nullptr;
    EXPECT_EQ(ann->CreateObject(kTypeUser, text("eve"), missing(), &none), E_ACCESSDENIED);
    plat::SysFreeString(wrong);
    plat::SysFreeString(old);
    plat::SysFreeString(next);
}

// The dual interfaces answer calls by name as well: the names an automation
// client would use.
TEST_F(BrixomApi, ObjectsAnswerCallsByName)
{
    // Goes the way of a late-bound client: the name is turned into a DISPID, then Invoke is called
    // with it. If the name is unknown, the lookup's error is returned and nothing is invoked.
    auto call = [](plat::IDispatch* object, const char* member, WORD flags, std::vector<plat::Variant> args,
                   plat::Variant* result) {
        // Widens character by character, which is enough for ASCII member names. The string is a
        // local variable because names points into its buffer.
        std::u16string wide(member, member + std::strlen(member));
        plat::LPOLESTR names[] = {wide.data()};
        DISPID id = 0;
        HRESULT hr = object->GetIDsOfNames(plat::GUID_NULL, names, 1, 0, &id);
        if (FAILED(hr))
            return hr;
        // Invoke expects the arguments last to first, so GetObject(type, id) is passed as id,
        // type. The entries are plain VARIANTs that share their strings with args, which still
        // owns them and lives until the call is over.
        std::vector<VARIANT> reversed;
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            reversed.push_back(*it);
        // No named arguments are passed, hence the null pointer and the final 0.
        DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        return object->Invoke(id, plat::GUID_NULL, 0, flags, &params, result, nullptr, nullptr);
    };
    plat::Variant userName;
    ASSERT_EQ(call(admin.get(), "UserName", plat::DISPATCH_PROPERTYGET, {}, &userName), S_OK);
    EXPECT_EQ(plat::bstrToUtf8(userName.bstrVal), kAdmin);
    plat::Variant loggedOn;
    std::vector<plat::Variant> state;
    // Added with push_back and then moved, because a braced list would have to copy the variants.
    state.push_back(plat::Variant::ofI4(kStateLoggedOn));
    ASSERT_EQ(call(admin.get(), "GetState", plat::DISPATCH_METHOD, std::move(state), &loggedOn), S_OK);
    // Called by name, the method's out parameter comes back as the result, with its type kept as a
    // boolean.
    EXPECT_EQ(loggedOn.vt, plat::VT_BOOL);
    EXPECT_EQ(loggedOn.boolVal, VARIANT_TRUE);
    plat::Variant groups;
    ASSERT_EQ(call(admin.get(), "Groups", plat::DISPATCH_PROPERTYGET, {}, &groups), S_OK);
    ASSERT_EQ(groups.vt, plat::VT_UNKNOWN);
    plat::ComRef<plat::IDispatch> groupList;
    // The collection arrives as a bare IUnknown, so it has to be asked for IDispatch before it can
    // be called by name itself.
    ASSERT_EQ(groups.punkVal->QueryInterface(plat::IID_IDispatch, groupList.out()), S_OK);
    plat::Variant count;
    ASSERT_EQ(call(groupList.p, "Count", plat::DISPATCH_PROPERTYGET, {}, &count), S_OK);
    EXPECT_EQ(count.lVal, 2);
    plat::Variant none;
    std::vector<plat::Variant> badObject;
    badObject.push_back(plat::Variant::ofI4(kTypeDocument));
    // An id no document has. The two optional arguments of GetObject are simply left out here,
    // where a direct call has to pass missing().
    badObject.push_back(text("999999"));
    EXPECT_EQ(call(admin.get(), "GetObject", plat::DISPATCH_METHOD, std::move(badObject), &none), BRX_E_NOT_FOUND)
        << "without an exception record the method's own result";
}
