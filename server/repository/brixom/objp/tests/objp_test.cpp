// server/repository/brixom/objp/tests/objp_test.cpp — the object layer of
// library type 2 against a real repository on disk: session login and its
// refusals, configuration objects in chunks of custom objects, their rewrite
// and delete, and the storage table's answers by kind.

#include "server/repository/brixom/objp/tests/objptest.h"
#include "server/repository/holdfast/objhf/searchrecord.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/session/docid.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/util/encryption.h"
#include "core/util/safestring.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace brxtest;
using namespace objptest;

namespace {

// Runs each login against the same context and checks the result together with the state left
// behind: user name and library after success, error code and an empty library after a refusal.
TEST_F(ObjectLayerP, SessionLoginAnswersByUserPasswordAndGroup)
{
    struct Case {
        const char* what;
        std::string user, password, group;
        HRESULT result;
    };
    // The order of the rows matters a little. The wrong password comes right after a successful
    // login of the same user, so the empty library expected there cannot simply be what the
    // context started with.
    const Case cases[] = {
        {"the administrator", kAdmin, kAdminPassword, "", S_OK},
        {"a user in the group he names", kClerk, kClerkPassword, "Users", S_OK},
        {"a wrong password", kClerk, "wrong", "", kObjpLogonRefused},
        {"an unknown user", "nobody", "x", "", kObjpLogonRefused},
        // The group restriction holds: no second try without the group.
        {"a group he is not in", kClerk, kClerkPassword, "Administrators", kObjpLogonRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VyxErrorBlock error{};
        EXPECT_EQ(login(c.user, c.password, c.group, &error), c.result);
        if (c.result == S_OK) {
            EXPECT_STREQ(context->achUserName, c.user.c_str());
            ASSERT_NE(context->library, nullptr);
        } else {
            // A wrong password, an unknown user and a foreign group give the same code, so a
            // caller cannot tell from it which of them was the reason.
            EXPECT_EQ(error.hrCode, kObjpLogonRefused);
            EXPECT_EQ(context->library, nullptr) << "a failed login leaves the context logged out";
        }
    }
}

// Covers the error block in three states: untouched when the login has nothing to work with,
// filled with result and text after a repository failure, and filled with the result alone when
// there is no text. Repeated login and logout follow.
TEST_F(ObjectLayerP, SessionLoginRefusalsAndLogout)
{
    // Neither a user nor impersonation: E_FAIL, the error block untouched.
    VyxErrorBlock error{};
    // User, password and group are empty, and no buffer is given for the user name. The block was
    // cleared above, so an hrCode of S_OK means nobody wrote to it.
    EXPECT_EQ(vyxobjp_SessionLogin(context.get(), "", "", "", name.c_str(), 0, nullptr, 0, &error), E_FAIL);
    EXPECT_EQ(error.hrCode, S_OK);

    // A repository failure with its text: the block takes both, and the
    // thread keeps its error information for the caller.
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    plat::ComRef<plat::IDispatch> none;
    // Asks for an object that does not exist, to get a real failure whose text names the id. The
    // text belongs to the thread, so vyxobjp_SetVyxError has to come before another repository
    // call could replace it.
    const HRESULT notFound = context->library->GetObject(brx::kTypeCustomObject, text("VYXCO^no^such"), missing(),
                                                         missing(), &none.p);
    ASSERT_EQ(notFound, brx::BRX_E_NOT_FOUND);
    error = {};
    // Hands back the result it was given, so a caller can fill the block and return the code in
    // one statement.
    EXPECT_EQ(vyxobjp_SetVyxError(&error, notFound, context.get()), notFound);
    EXPECT_EQ(error.hrCode, notFound);
    EXPECT_EQ(error.lNativeCode, notFound);
    EXPECT_EQ(error.dwSource, 2u);
    EXPECT_NE(std::string(error.achText).find("VYXCO^no^such"), std::string::npos) << error.achText;
    EXPECT_NE(lastError(), "") << "the error information stays with the thread";
    // Without error information only the result changes.
    error = {};
    EXPECT_EQ(vyxobjp_SetVyxError(&error, E_FAIL, context.get()), E_FAIL);
    EXPECT_EQ(error.hrCode, E_FAIL);
    // The source stays 0 here, while it was 2 above. It thus tells a block with the repository's
    // own text from one that carries only a result.
    EXPECT_EQ(error.dwSource, 0u);

    // Logged on twice in a row, then out; logout of a logged-out context is 0.
    ASSERT_EQ(login(kClerk, kClerkPassword), S_OK);
    // Logs in again without a logout in between. The context must then belong to the second user.
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    EXPECT_STREQ(context->achUserName, kAdmin);
    EXPECT_EQ(vyxobjp_SessionLogout(context.get()), S_OK);
    EXPECT_EQ(context->library, nullptr);
    EXPECT_EQ(vyxobjp_SessionLogout(context.get()), S_OK);
}

// Follows one object name through its life: written long in three chunks, read back, rewritten in
// a single chunk, written long again and deleted. At each step the stored chunks are examined
// directly, beside what the layer itself reads.
TEST_F(ObjectLayerP, LongConfigurationTextGoesInChunksAndARewriteLeavesNoTraceOfIt)
{
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    Record written(vyxDmObjTypeActionCfg, "Wide action");
    fillAction(written.as<ActionCfg>(), 56, 'a');
    // Taken before the write and used for its key to the end of the test. The later records have
    // the same type and name and so lead to the same chunks.
    const Stored s = stored(written.obj());
    // Guards the test itself. With a shorter text there would be no chunks 1 and 2, and the checks
    // for their removal would prove nothing.
    ASSERT_GE(s.text.size(), 6000u);
    ASSERT_EQ(run(1, written.obj()), S_OK);

    // The last value of a chunk is its mark: "1" when another chunk follows and empty on the final
    // one. Of three chunks, 0 and 1 carry the mark.
    for (long n : {0L, 1L}) {
        auto values = chunk(s, n);
        ASSERT_TRUE(values) << "chunk " << n;
        EXPECT_EQ(values->back(), "1") << "chunk " << n << " says that more follow";
    }
    auto last = chunk(s, 2);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->back(), "");
    // The chunks are counted from 0, so three chunks end at number 2.
    EXPECT_FALSE(chunk(s, 3));

    // Carries only type and name, so whatever else it holds afterwards came from the repository.
    Record read(vyxDmObjTypeActionCfg, "Wide action");
    ASSERT_EQ(run(2, read.obj()), S_OK);
    // The write stamped the object; that stamp is part of its text.
    EXPECT_TRUE(stored(read.obj()).text == stored(written.obj()).text);

    // Rewritten shorter, and with other letters: nothing of the old text
    // comes back, no chunk of it stays.
    Record shorter(vyxDmObjTypeActionCfg, "Wide action");
    // Three entries fit in one chunk, so the rewrite has to remove chunks 1 and 2 of the old text
    // and clear the mark on chunk 0.
    fillAction(shorter.as<ActionCfg>(), 3, 'b');
    ASSERT_EQ(run(1, shorter.obj()), S_OK);
    const std::string shortText = stored(shorter.obj()).text;
    EXPECT_FALSE(chunk(s, 1));
    EXPECT_FALSE(chunk(s, 2));
    // A mark left at "1" would promise a chunk 1 that is no longer there.
    EXPECT_EQ(chunk(s, 0)->back(), "") << "no stale mark of a further chunk";

    Record again(vyxDmObjTypeActionCfg, "Wide action");
    ASSERT_EQ(run(2, again.obj()), S_OK);
    const std::string back = stored(again.obj()).text;
    EXPECT_TRUE(back == shortText);
    // Looks for a run of sixty letters, because a single "a" can occur in ordinary text such as
    // the object's name.
    EXPECT_EQ(back.find(std::string(60, 'a')), std::string::npos);

    // Deleting removes every chunk; a read then fails.
    Record longAgain(vyxDmObjTypeActionCfg, "Wide action");
    fillAction(longAgain.as<ActionCfg>(), 56, 'c');
    ASSERT_EQ(run(1, longAgain.obj()), S_OK);
    // Makes sure the long text is stored in three chunks again, as the delete would otherwise have
    // only chunk 0 to remove.
    ASSERT_TRUE(chunk(s, 2));
    EXPECT_EQ(run(3, longAgain.obj()), S_OK);
    for (long n : {0L, 1L, 2L})
        EXPECT_FALSE(chunk(s, n)) << "chunk " << n;
    Record gone(vyxDmObjTypeActionCfg, "Wide action");
    EXPECT_TRUE(FAILED(run(2, gone.obj())));
}

TEST_F(ObjectLayerP, ObjectsWithAnEmptyTextFormAreKept)
{
    // Groups have no fields of their own: their chunk 0 is written all the
    // same, so that a read finds them and a delete takes them.
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    // The loop leaves room for further kinds whose text form is empty. Each one added must pass
    // the check on the empty text below.
    for (LONG kind : {LONG{vyxDmObjTypeGroupCfg}}) {
        SCOPED_TRACE(kind);
        Record written(kind, "Without fields");
        const Stored s = stored(written.obj());
        // If groups ever get fields of their own, this fails and says that the test no longer
        // covers the empty case.
        ASSERT_EQ(s.text, "");
        ASSERT_EQ(run(1, written.obj()), S_OK);
        auto first = chunk(s, 0);
        ASSERT_TRUE(first);
        // The first value holds the text and the last one the mark. Both are empty here, yet the
        // chunk itself must exist, since its presence is what tells a stored group from a missing
        // one.
        EXPECT_EQ(first->front(), "");
        EXPECT_EQ(first->back(), "") << "nothing follows";
        EXPECT_FALSE(chunk(s, 1));

        Record read(kind, "Without fields");
        EXPECT_EQ(run(2, read.obj()), S_OK);
        EXPECT_STREQ(read.obj()->hdr.achName, "Without fields");
        EXPECT_EQ(run(3, read.obj()), S_OK);
        Record gone(kind, "Without fields");
        // The delete must have taken chunk 0 along, as the empty text gives a read nothing else to
        // go by.
        EXPECT_TRUE(FAILED(run(2, gone.obj())));
    }
}

// A status message carries its text in its stored form.
TEST_F(ObjectLayerP, AStatusMessageKeepsItsText)
{
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    Record written(vyxDmObjTypeStatusMsgCfg, "Waiting");
    vyxutil_utlSafeStrcpy(written.as<StatusMsgCfg>()->achText, sizeof(StatusMsgCfg::achText), "Waiting for approval");
    ASSERT_EQ(run(1, written.obj()), S_OK);
    // Only the name is set here, so the text compared below can come from nowhere but the stored
    // object.
    Record read(vyxDmObjTypeStatusMsgCfg, "Waiting");
    ASSERT_EQ(run(2, read.obj()), S_OK);
    EXPECT_STREQ(read.as<StatusMsgCfg>()->achText, "Waiting for approval");
}

// Checks the ids first as plain strings and then in the repository, where two keys with one id
// would overwrite each other.
TEST_F(ObjectLayerP, KeysTooLongForTheRepositoryIdStayApart)
{
    // The common part is 150 characters long, so the two keys differ only in their tails. An id
    // simply cut to the limit could lose that difference.
    const std::string head(150, 'k');
    const std::string a = objp::customRepositoryId("VYXSearch", head + "-first");
    const std::string b = objp::customRepositoryId("VYXSearch", head + "-second");
    EXPECT_LE(a.size(), objp::kRepositoryIdLimit);
    EXPECT_LE(b.size(), objp::kRepositoryIdLimit);
    EXPECT_NE(a, b);
    // A short key goes into the id unchanged, behind the prefix and the type, with "^" between the
    // parts.
    EXPECT_EQ(objp::customRepositoryId("VYXSearch", "short"), "VYXCO^VYXSearch^short");

    // Two custom objects whose keys differ only behind the cut are both
    // kept, each found again under its own key.
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    for (const char* tail : {"-first", "-second"}) {
        plat::ComRef<brx::IBrxCustomObject> object;
        plat::ComRef<brx::IBrxProperties> props;
        ASSERT_EQ(objp::vyxobjp_CustomObjectOpen(&object.p, &props.p, context->library, "VYXSearch",
                                                 (head + tail).c_str(), true),
                  S_OK);
        // Each object stores its own tail. If both keys led to the same object, the second round
        // would overwrite the first and "-first" would read back as "-second".
        ASSERT_EQ(objp::vyxobjp_PropertySetText("brxCustObjString1", tail, props.p), S_OK);
        // No separate Save follows in this loop, yet the next loop opens the objects anew and
        // finds the text. The calls made here are enough to store them.
        ASSERT_EQ(objp::vyxobjp_CustomObjectSetDefaultAccess(object.p, context->library), S_OK) << lastError();
    }
    for (const char* tail : {"-first", "-second"}) {
        plat::ComRef<brx::IBrxCustomObject> object;
        plat::ComRef<brx::IBrxProperties> props;
        // The last argument is false now, so the call has to find an existing object and must not
        // create one. With true, a lost object would come back as a fresh one.
        ASSERT_EQ(objp::vyxobjp_CustomObjectOpen(&object.p, &props.p, context->library, "VYXSearch",
                                                 (head + tail).c_str(), false),
                  S_OK);
        EXPECT_EQ(propertyText(props.p, "brxCustObjString1"), tail);
    }
}

TEST_F(ObjectLayerP, TheStorageTableAnswersByKind)
{
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    // Made with a valid kind and then given the others by hand, so the record itself is sound and
    // only its kind is put to the test.
    Record folder(7, "A folder");
    struct Case {
        LONG kind;
        HRESULT result;
    };
    // Kinds 0, 85 and -1 are refused as invalid arguments. Kinds 54 and 80 are accepted as kinds
    // but cannot be read, written or deleted, which gives E_FAIL.
    for (const Case& c : {Case{0, E_INVALIDARG}, Case{85, E_INVALIDARG}, Case{-1, E_INVALIDARG},
                          Case{54, E_FAIL}, Case{80, E_FAIL}}) {
        SCOPED_TRACE(c.kind);
        folder.obj()->hdr.objType = c.kind;
        EXPECT_EQ(objp::vyxobjp_ObjectRead(nullptr, folder.obj(), context.get()), c.result);
        EXPECT_EQ(objp::vyxobjp_ObjectWrite(nullptr, folder.obj(), context.get()), c.result);
        EXPECT_EQ(objp::vyxobjp_ObjectDelete(nullptr, folder.obj(), context.get()), c.result);
    }
    // Gives the record back the kind it was made with, so that nothing after the loop meets it
    // under a foreign one.
    folder.obj()->hdr.objType = 7;
    // The table is indexed by kind, so row n must describe kind n. One row missing or out of place
    // would send later kinds to the wrong functions. Row 0 exists as well, although calls with
    // kind 0 are refused.
    for (LONG kind = 0; kind <= kObjpLastKind; ++kind)
        EXPECT_EQ(objp::storageTable()[kind].kind, kind);

    // A list stops at its first failure; a delete list always answers 0.
    utlVyxList empty{};
    EXPECT_EQ(vyxobjp_ObjectListRead(nullptr, &empty, context.get()), S_OK);
    Record missingObject(vyxDmObjTypeSearchCfg, "Never written");
    EXPECT_TRUE(FAILED(run(2, missingObject.obj())));
    // The object was not there, as the failed read has just shown. The result of a delete
    // therefore does not tell whether anything was removed.
    EXPECT_EQ(run(3, missingObject.obj()), S_OK);
}

}  // namespace

namespace {

// Runs as an ordinary user and not as the administrator, so the lists must be readable without
// special rights.
TEST_F(ObjectLayerP, NameListsByScope)
{
    ASSERT_EQ(login(kClerk, kClerkPassword), S_OK);
    struct Case {
        LONG command, scope;
        std::string container;
        HRESULT result;
        std::vector<std::string> names;   // second texts, in any order; empty: only a count above 0
    };
    // Scope 0 lists everything. Scope 1 limits the list by the container: the users of a group,
    // the groups of a user, the properties of a class. Scope 2 and command 5 are refused.
    const Case cases[] = {
        {kNameCmdUsers, 0, "", S_OK, {kAdmin, kClerk}},
        {kNameCmdUsers, 1, "Administrators", S_OK, {kAdmin}},
        {kNameCmdGroups, 0, "", S_OK, {"Administrators", "Users"}},
        {kNameCmdGroups, 1, kClerk, S_OK, {"Users"}},
        {kNameCmdProperties, 0, "", S_OK, {}},
        {kNameCmdProperties, 1, "Document", S_OK, {}},
        {kNameCmdUsers, 2, "", E_FAIL, {}},
        {kNameCmdGroups, 2, "", E_FAIL, {}},
        {kNameCmdProperties, 2, "", E_FAIL, {}},
        {5, 0, "", E_FAIL, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + "/" + std::to_string(c.scope));
        Record command(76);
        reinterpret_cast<DmCmd*>(command.obj())->cmdId = c.command;
        auto* bytes = reinterpret_cast<BYTE*>(command.obj());
        std::memcpy(bytes + kNameCmdScope, &c.scope, sizeof c.scope);
        // The container's place in the command depends on what is asked. A user list reads it from
        // the group name field; group and property lists read it from the user name field, so the
        // class name "Document" goes there too.
        const std::size_t containerAt = c.command == kNameCmdUsers ? kNameCmdGroupName : kNameCmdUserName;
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(bytes + containerAt), 65, c.container.c_str());
        utlVyxList names{};
        EXPECT_EQ(vyxobjp_NameListRead(command.obj(), &names, context.get()), c.result);
        LONG count = -1;
        std::memcpy(&count, bytes + kNameCmdCount, sizeof count);
        std::vector<std::string> got;
        for (DWORD i = 0; i < names.dwNumInList; ++i) {
            const NameEntry& e = static_cast<NameEntry*>(names.pArray.get())[i];
            // Each entry has two texts: an id, which must not be empty, and the display name,
            // which is compared with the table.
            EXPECT_NE(e.achName[0], 0) << "every name has its id";
            got.push_back(e.achDisplayName);
        }
        vyxdmobj_NameListFree(&names);
        // A refused command promises nothing about the count, so only its result is checked. The
        // list is freed before this point, so the refused rows release theirs too.
        if (c.result != S_OK)
            continue;
        // The number of names is reported twice, in the command and in the list, and both must
        // agree.
        EXPECT_EQ(count, static_cast<LONG>(got.size()));
        if (c.names.empty()) {
            EXPECT_GT(got.size(), 0u);
        } else {
            // Only the result is sorted. The names in the table must therefore already stand in
            // byte order, as "Administrators" before "Users" does.
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, c.names);
        }
    }
}

}  // namespace

namespace {

// Packs kind and level into one word: the kind in the low bits, the level shifted above it. The
// functions under test unpack it the same way, and so does describe.
AccessEntry securityEntry(const std::string& name, DWORD kind, DWORD level)
{
    AccessEntry e{};
    vyxutil_utlSafeStrcpy(e.achName, 65, name.c_str());
    e.dwAccess = kind | (level << kAccessEntryLevelShift);
    return e;
}

// The list's entries as "name/kind/level/applied".
std::vector<std::string> describe(utlVyxList* list)
{
    std::vector<std::string> out;
    for (DWORD i = 0; i < list->dwNumInList; ++i) {
        const AccessEntry& e = static_cast<AccessEntry*>(list->pArray.get())[i];
        out.push_back(std::string(e.achName) + "/" + std::to_string(e.dwAccess & kAccessEntryKindMask) + "/" +
                      std::to_string((e.dwAccess & kAccessEntryLevelMask) >> kAccessEntryLevelShift) +
                      ((e.dwAccess & objp::kAccessEntryApplied) ? "/applied" : ""));
    }
    // Sorting makes the result independent of the list's order. Capital letters sort before small
    // ones, which is why "Users" stands before "clerk" in the expected lists.
    std::sort(out.begin(), out.end());
    return out;
}

// A write either replaces the permissions with the given list or changes nothing. The test writes
// a good list, tries three bad ones against it, and then checks what the saved object keeps.
TEST_F(ObjectLayerP, AccessListsAreWrittenWholeOrNotAtAll)
{
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    plat::ComRef<brx::IBrxCustomObject> object;
    ASSERT_EQ(objp::vyxobjp_CustomObjectOpen(&object.p, nullptr, context->library, "VYXTest", "guarded", true), S_OK);
    plat::ComRef<brx::IBrxPermissions> permissions;
    ASSERT_EQ(object->get_Permissions(&permissions.p), S_OK);

    // The entries are described after the write and before the list is freed, because the write
    // marks the entries it has applied in the caller's own list.
    const auto write = [&](std::vector<AccessEntry> entries, std::vector<std::string>* written) {
        utlVyxList list{};
        for (const AccessEntry& e : entries)
            vyxdmobj_SecurityListAddObject(&list, &e);
        const HRESULT hr = objp::vyxobjp_SecurityListWrite(permissions.p, &list);
        *written = describe(&list);
        vyxdmobj_SecurityListFree(&list);
        return hr;
    };
    // Reads the permissions of the open object, so it shows at once whether a refused write has
    // left something behind.
    const auto current = [&] {
        utlVyxList list{};
        EXPECT_EQ(objp::vyxobjp_SecurityListRead(&list, permissions.p), S_OK);
        auto out = describe(&list);
        vyxdmobj_SecurityListFree(&list);
        return out;
    };

    std::vector<std::string> written;
    ASSERT_EQ(write({securityEntry(kClerk, kAccessEntryKindUser, 2), securityEntry("Users", kAccessEntryKindGroup, 3)},
                    &written),
              S_OK);
    EXPECT_EQ(written, (std::vector<std::string>{"Users/2/3/applied", "clerk/1/2/applied"}));
    // The same two entries without "applied". That mark belongs to the list handed to the write
    // and is not part of what a read returns.
    const std::vector<std::string> good = {"Users/2/3", "clerk/1/2"};
    EXPECT_EQ(current(), good);

    struct Case {
        const char* what;
        std::vector<AccessEntry> entries;
        HRESULT result;
    };
    // In the first two rows a valid entry for the administrator comes before the bad one. A writer
    // that worked entry by entry would already have granted it before reaching the failure.
    const Case cases[] = {
        {"a grantee the repository does not know",
         {securityEntry(kAdmin, kAccessEntryKindUser, 4), securityEntry("ghost", kAccessEntryKindUser, 1)},
         brx::BRX_E_NOT_FOUND},
        {"a grantee of type 3", {securityEntry(kAdmin, kAccessEntryKindUser, 4), securityEntry("x", 3, 1)}, E_FAIL},
        {"a level above 4", {securityEntry(kAdmin, kAccessEntryKindUser, 5)}, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(write(c.entries, &written), c.result);
        // After a refusal even the valid entries stay unmarked, so a caller can rely on the mark.
        for (const std::string& w : written)
            EXPECT_EQ(w.find("applied"), std::string::npos) << w;
        EXPECT_EQ(current(), good) << "the permissions stay as they were";
    }

    // What was written is what the saved object keeps.
    ASSERT_EQ(object->Save(), S_OK) << lastError();
    plat::ComRef<brx::IBrxCustomObject> again;
    ASSERT_EQ(objp::vyxobjp_CustomObjectOpen(&again.p, nullptr, context->library, "VYXTest", "guarded", false), S_OK);
    plat::ComRef<brx::IBrxPermissions> stored;
    ASSERT_EQ(again->get_Permissions(&stored.p), S_OK);
    utlVyxList list{};
    EXPECT_EQ(objp::vyxobjp_SecurityListRead(&list, stored.p), S_OK);
    EXPECT_EQ(describe(&list), good);
    vyxdmobj_SecurityListFree(&list);
}

// Adds one permission at a time and turns it into an access entry, with users and groups mixed and
// the levels 0, 2, 3 and 4. Level 0 must come through as a value like the others.
TEST_F(ObjectLayerP, FolderAccessEntriesFromPermissions)
{
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    plat::ComRef<brx::IBrxCustomObject> object;
    ASSERT_EQ(objp::vyxobjp_CustomObjectOpen(&object.p, nullptr, context->library, "VYXTest", "entries", true), S_OK);
    plat::ComRef<brx::IBrxPermissions> permissions;
    ASSERT_EQ(object->get_Permissions(&permissions.p), S_OK);
    // Starts from an empty set, so that permissions the new object may already have cannot get in
    // the way of those added below.
    ASSERT_EQ(objp::vyxobjp_PermissionsRemoveAll(permissions.p), S_OK);

    struct Case {
        std::string grantee;
        LONG type, level;
        LONG kind;
        std::string name;
    };
    const Case cases[] = {
        {kClerk, brx::kTypeUser, 0, objp::kGranteeKindUser, kClerk},
        {"Users", brx::kTypeGroup, 4, objp::kGranteeKindGroup, "Users"},
        {kAdmin, brx::kTypeUser, 2, objp::kGranteeKindUser, kAdmin},
        {"Administrators", brx::kTypeGroup, 3, objp::kGranteeKindGroup, "Administrators"},
    };
    for (const Case& c : cases) {
        BSTR grantee = bstr(c.grantee);
        plat::ComRef<brx::IBrxPermission> added;
        // The result is kept and the string freed before the check, because a failing ASSERT
        // leaves the function at once and would skip the release.
        const HRESULT hr = permissions->Add(grantee, c.type, c.level, &added.p);
        plat::SysFreeString(grantee);
        ASSERT_EQ(hr, S_OK) << lastError();

        SCOPED_TRACE(c.name);
        objp::ObjpAccessEntry entry;
        // Fills the entry with a pattern that is not zero, so a field the function forgets to set
        // becomes visible. libType shows this below: it must be 0.
        std::memset(&entry, 0xA5, sizeof entry);
        ASSERT_EQ(objp::vyxobjp_AccessEntryFromPermission(&entry, added.p), S_OK);
        EXPECT_EQ(entry.grantee.objType, c.kind);
        EXPECT_EQ(std::string(entry.grantee.achName), c.name);
        EXPECT_EQ(entry.lLevel, c.level);
        EXPECT_EQ(entry.grantee.libType, 0) << "the entry is cleared before it is filled";
    }
}

}  // namespace

namespace {

// A configuration link under three parents with long names, to the child.
void makeLink(Record& r, const std::string& child)
{
    auto* link = r.as<CfgLink>();
    link->lNodeCount = 4;
    for (int i = 0; i < 4; ++i) {
        link->aNodes[i].objType = i < 3 ? 9 : 18;
        // "Parent class 0" has 14 characters and the 50 letters bring it to 64, which with the end
        // just fills the 65 of achName. The key becomes as long as three parents can make it.
        const std::string name = i < 3 ? "Parent class " + std::to_string(i) + std::string(50, 'p') : child;
        vyxutil_utlSafeStrcpy(link->aNodes[i].achName, 65, name.c_str());
    }
}

// Both links have the same three parents and differ only in their fourth node. They must be
// stored, read and deleted apart although their keys exceed the limit for an id.
TEST_F(ObjectLayerP, ConfigurationLinksWithLongKeysStayApart)
{
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    Record first(3), second(3);
    makeLink(first, "Child search one");
    makeLink(second, "Child search two");
    // Number and text differ between the links, so a read that ended at the wrong one would show
    // in both.
    first.as<CfgLink>()->lNumber = 7;
    second.as<CfgLink>()->lNumber = 8;
    vyxutil_utlSafeStrcpy(first.as<CfgLink>()->achText, 257, "first link");
    vyxutil_utlSafeStrcpy(second.as<CfgLink>()->achText, 257, "second link");
    const Stored key = stored(first.obj());
    // Checks that the full id really is too long. With shorter names the test would pass without
    // touching the case it is meant for.
    ASSERT_GT(("VYXCO^" + key.type + "^" + key.key).size(), objp::kRepositoryIdLimit);
    ASSERT_EQ(run(1, first.obj()), S_OK);
    ASSERT_EQ(run(1, second.obj()), S_OK);

    for (auto [child, number, text] : {std::tuple{"Child search one", 7, "first link"},
                                        std::tuple{"Child search two", 8, "second link"}}) {
        SCOPED_TRACE(child);
        Record back(3);
        // Fills only the nodes, which form the key. Number and text are left for the read to
        // supply.
        makeLink(back, child);
        ASSERT_EQ(run(2, back.obj()), S_OK);
        EXPECT_EQ(back.as<CfgLink>()->lNumber, number);
        EXPECT_STREQ(back.as<CfgLink>()->achText, text);
        EXPECT_STREQ(back.as<CfgLink>()->aNodes[3].achName, child);
    }

    // Deleted, it is gone; a read of a missing link fails.
    EXPECT_EQ(run(3, first.obj()), S_OK);
    Record gone(3);
    // A record of its own is used, because the first one still holds its old contents after the
    // delete.
    makeLink(gone, "Child search one");
    EXPECT_TRUE(FAILED(run(2, gone.obj())));
}

}  // namespace

namespace {

TEST_F(ObjectLayerP, TheLibraryLogTimesEachOperationAndNeverShowsThePassword)
{
    // Logging is switched on before the login, since the login's own steps are among the lines
    // looked for.
    context->session.lSessionLog = 1;
    vyxutil_utlSafeStrcpy(context->session.achSessionLogFile, sizeof context->session.achSessionLogFile,
                          "objp_session.log");
    ASSERT_EQ(login(kClerk, kClerkPassword), S_OK);
    ASSERT_EQ(vyxobjp_SessionLogout(context.get()), S_OK);
    // The refused password is long and unusual, so that finding it in the log could not be chance.
    // A refusal takes another path than a success and must keep the password out as well.
    EXPECT_EQ(login(kClerk, "wrong-password-here"), kObjpLogonRefused);

    const std::string log = readFile(qantest::dataHome() / "log" / "objp_session.log");
    // The expected lines cover the login and the catalog login within it, the user's name and the
    // time of the whole session. A failed check prints the complete log.
    for (const char* line : {"vyxobjp_SessionLogin - start", "vyxobjp_CatalogLogin - start", "vyxobjp_SessionLogin",
                             "Connecting as: clerk", "vyxobjp_SessionLogout", "Total session time:"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log.find(kClerkPassword), std::string::npos);
    EXPECT_EQ(log.find("wrong-password-here"), std::string::npos);
}

}  // namespace

namespace {

// Builds a property with 2500 choices and two documents, then reads value lists in three ways:
// complete, cut to a maximum, and for a property without choices, whose values are the documents'
// names.
TEST_F(ObjectLayerP, ValueListsComeWholeByPagesWithoutStoredFileNames)
{
    plat::IDispatch* made = nullptr;
    ASSERT_EQ(admin->CreateObject(brx::kTypePropertyDescription, text("Status"), missing(), &made), S_OK);
    plat::ComRef<brx::IBrxPropertyDescription> d;
    d.p = as<brx::IBrxPropertyDescription>(made, brx::IID_IBrxPropertyDescription);
    ASSERT_EQ(d->put_Size(12), S_OK);
    ASSERT_EQ(d->SetState(3, VARIANT_TRUE), S_OK);
    ASSERT_EQ(d->SetState(14, VARIANT_TRUE), S_OK);
    // Large enough to need several pages, so an error at a page border would show as a missing or
    // repeated value.
    constexpr int kChoices = 2500;
    for (int i = 0; i < kChoices; ++i) {
        char value[16], shown[16];
        // Value and display text differ on purpose: "c0000" against "C-0000". The list must return
        // the display text, as the check on its first entry shows.
        std::snprintf(value, sizeof value, "c%04d", i);
        std::snprintf(shown, sizeof shown, "C-%04d", i);
        BSTR v = bstr(value), s = bstr(shown);
        ASSERT_EQ(d->AddChoice(v, s), S_OK);
        plat::SysFreeString(v);
        plat::SysFreeString(s);
    }
    ASSERT_EQ(d->Save(), S_OK);
    plat::ComRef<brx::IBrxDocument> plain, stored;
    plain.p = newDocument(admin.get(), "Plain", "x");
    // The literal is split after \x05 because a hex escape takes in every hex digit that follows.
    // Written in one piece, the "13" would become part of the escape.
    stored.p = newDocument(admin.get(), "VyxObject\x05" "13\x05" "Kept", "y");
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);

    // Puts the property's name and the maximum at their offsets in the command. A maximum of 0
    // sets no limit. The list object comes back under the property's name.
    const auto read = [&](const std::string& property, LONG maximum, std::vector<std::string>* values) {
        Record command(76);
        auto* bytes = reinterpret_cast<BYTE*>(command.obj());
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(bytes + kNameCmdCvlProperty), 65, property.c_str());
        std::memcpy(bytes + kNameCmdCvlMaximum, &maximum, sizeof maximum);
        Record list(16);
        const HRESULT hr = vyxobjp_LibPropCvlListRead(command.obj(), list.obj(), context.get());
        auto* cvl = list.as<CvlListCfg>();
        for (DWORD i = 0; i < cvl->values.dwNumInList; ++i)
            values->push_back(static_cast<plat::Slot<char>*>(cvl->values.pArray.get())[i].get());
        EXPECT_STREQ(cvl->hdr.achName, property.c_str());
        return hr;
    };
    std::vector<std::string> all;
    ASSERT_EQ(read("Status", 0, &all), S_OK);
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kChoices)) << "three pages, no value twice";
    // The count alone could be right even with one value repeated and another lost, so the
    // distinct values are counted too.
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
    EXPECT_EQ(all.front(), "C-0000");
    std::vector<std::string> few;
    ASSERT_EQ(read("Status", 100, &few), S_OK);
    EXPECT_EQ(few.size(), 100u);

    std::vector<std::string> names;
    // The list must contain the ordinary document's name and leave out any that begins with the
    // stored file prefix. Other names may be in it.
    ASSERT_EQ(read("brxName", 0, &names), S_OK);
    EXPECT_NE(std::find(names.begin(), names.end(), "Plain"), names.end());
    for (const std::string& n : names)
        EXPECT_NE(n.rfind("VyxObject\x05", 0), 0u) << "a stored file's name is no value";

    LONG valueSize = 0, oneValue = 0;
    EXPECT_EQ(objp::vyxobjp_PropertyValueSizes(&valueSize, &oneValue, d.p), S_OK);
    EXPECT_EQ(valueSize, 12000);
    // "C-0000" has six characters, and one more for the end makes 7.
    EXPECT_EQ(oneValue, 7) << "the longest display text and its end";
}

// A property description saved with type, size, states, choices and default.
struct DescriptionSpec {
    const char* name;
    const char* label;
    LONG type, size;
    std::vector<LONG> states;
    std::vector<std::pair<const char*, const char*>> choices;
    // Null means that no default is set, which is not the same as an empty one.
    const char* defaultValue;
};

// Shared by the rows of the test below. Its ASSERTs leave only this function, so a description
// that could not be saved shows up again there as a failed read.
void saveDescription(brx::IBrxLibrary* library, const DescriptionSpec& spec)
{
    plat::IDispatch* made = nullptr;
    ASSERT_EQ(library->CreateObject(brx::kTypePropertyDescription, text(spec.name), missing(), &made), S_OK);
    plat::ComRef<brx::IBrxPropertyDescription> d;
    d.p = as<brx::IBrxPropertyDescription>(made, brx::IID_IBrxPropertyDescription);
    BSTR label = bstr(spec.label);
    EXPECT_EQ(d->put_Label(label), S_OK);
    plat::SysFreeString(label);
    ASSERT_EQ(d->put_Type(spec.type), S_OK);
    ASSERT_EQ(d->put_Size(spec.size), S_OK);
    for (LONG state : spec.states)
        ASSERT_EQ(d->SetState(state, VARIANT_TRUE), S_OK);
    for (auto [value, shown] : spec.choices) {
        BSTR v = bstr(value), s = bstr(shown);
        ASSERT_EQ(d->AddChoice(v, s), S_OK);
        plat::SysFreeString(v);
        plat::SysFreeString(s);
    }
    if (spec.defaultValue) {
        ASSERT_EQ(d->put_DefaultValue(text(spec.defaultValue)), S_OK);
    }
    ASSERT_EQ(d->Save(), S_OK) << lastError();
}

// Saves three descriptions through the repository's own interface and reads them through the
// object layer, comparing type, attributes, sizes and default text.
TEST_F(ObjectLayerP, PropertyDefinitionsTakeTheDescriptionsStatesSizesAndDefault)
{
    struct Case {
        DescriptionSpec spec;
        const char* defaultText;
        DWORD typeFlags, attributeFlags;
        LONG valueSize, oneValueSize;
        bool systemSuffix;
    };
    // Sizes 20 and 30 come back as 21 and 31, one more for the end, while "Kinds" with 12 reports
    // 12000. Its longest display text, "Beta-long", gives 9 + 1 = 10, and without choices that
    // size is 0. The attribute bits do not match the states one to one: "Amount" sets four states
    // and shows two bits, "Kinds" sets five and shows six.
    const Case cases[] = {
        {{"Amount", "Amount due", brx::kPropertyInteger, 20, {5, 8, 6, 27}, {}, "42"},
         "42", 0x7, (1u << 0) | (1u << 5), 21, 0, false},
        {{"Kinds", "Kinds", brx::kPropertyText, 12, {3, 14, 13, 26, 9}, {{"a", "Alpha"}, {"bb", "Beta-long"}}, nullptr},
         "", 0x0, (1u << 1) | (1u << 2) | (1u << 3) | (1u << 9) | (1u << 18) | (1u << 19), 12000, 10, true},
        {{"Due", "Due on", brx::kPropertyDate, 30, {12, 2, 28, 19, 10, 4}, {}, nullptr},
         "", 0x8, (1u << 4) | (1u << 6) | (1u << 7) | (1u << 8) | (1u << 10) | (1u << 11), 31, 0, false},
    };
    for (const Case& c : cases)
        saveDescription(admin.get(), c.spec);
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec.name);
        Record r(vyxDmObjTypeDocPropDef, c.spec.name);
        ASSERT_EQ(run(2, r.obj()), S_OK);
        const auto* def = r.as<DocPropDef>();
        EXPECT_EQ(def->hdr.libType, vyxLibTypeBrixomDS);
        EXPECT_EQ(def->hdr.objType, vyxDmObjTypeDocPropDef);
        EXPECT_STREQ(def->hdr.achName, c.spec.name);
        const std::string shown = def->achDisplayName;
        if (c.systemSuffix) {
            // The suffix itself is not compared, only that the label and a space come first.
            EXPECT_EQ(shown.rfind(std::string(c.spec.label) + " ", 0), 0u) << "the label and its suffix: " << shown;
        } else {
            EXPECT_EQ(shown, c.spec.label);
        }
        EXPECT_STREQ(def->achText, c.defaultText);
        EXPECT_EQ(def->dwFlags, c.typeFlags);
        EXPECT_EQ(def->dwTypeWord, c.attributeFlags);
        EXPECT_EQ(def->lValueSize, c.valueSize);
        EXPECT_EQ(def->lDefinitionWord, c.oneValueSize);
    }

    // An unknown property fails and leaves the record as it was; the kind
    // is only read.
    Record unknown(vyxDmObjTypeDocPropDef, "NoSuchProperty");
    // An arbitrary value put in beforehand. If it is still 99 afterwards, the failed read has not
    // cleared or half filled the record.
    unknown.as<DocPropDef>()->lValueSize = 99;
    EXPECT_TRUE(FAILED(run(2, unknown.obj())));
    EXPECT_STREQ(unknown.as<DocPropDef>()->hdr.achName, "NoSuchProperty");
    EXPECT_EQ(unknown.as<DocPropDef>()->lValueSize, 99);
    Record amount(vyxDmObjTypeDocPropDef, "Amount");
    // Even an existing property is refused with E_FAIL, so the refusal comes from the kind and not
    // from a missing object.
    EXPECT_EQ(objp::vyxobjp_ObjectWrite(nullptr, amount.obj(), context.get()), E_FAIL);
    EXPECT_EQ(objp::vyxobjp_ObjectDelete(nullptr, amount.obj(), context.get()), E_FAIL);
}

TEST_F(ObjectLayerP, CheckedOutDocumentsAndTheDefaultClass)
{
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    utlVyxList ids{};
    // An empty answer is reported as E_FAIL here, while vyxobjp_CfgSearch answers S_OK with an
    // empty list. Callers have to treat the two differently.
    EXPECT_EQ(vyxobjp_CheckoutListGet(&ids, nullptr, context.get()), E_FAIL) << "nothing checked out";

    plat::ComRef<brx::IBrxDocument> doc;
    doc.p = newDocument(admin.get(), "Out", "content");
    plat::ComRef<brx::IBrxVersion> version;
    ASSERT_EQ(doc->get_CurrentVersion(&version.p), S_OK);
    ASSERT_EQ(version->CheckOut(0), S_OK) << lastError();
    // The search's view names the title, subtitle and status properties.
    Record search(vyxDmObjTypeVyxSearch);
    // The view definition lies 1844 bytes into the search record. It names the properties that
    // fill the display fields of each id found.
    auto* view = reinterpret_cast<objhf::DocViewDef*>(reinterpret_cast<BYTE*>(search.obj()) + 1844);
    vyxutil_utlSafeStrcpy(view->achName1Prop, 65, "brxName");
    vyxutil_utlSafeStrcpy(view->achName2Prop, 65, "brxDocType");
    vyxutil_utlSafeStrcpy(view->achStateProp, 65, "brxVerId");
    ASSERT_EQ(vyxobjp_CheckoutListGet(&ids, search.obj(), context.get()), S_OK);
    ASSERT_EQ(ids.dwNumInList, 1u);
    const DocId& id = static_cast<DocId*>(ids.pArray.get())[0];
    EXPECT_EQ(id.lLibType, vyxLibTypeBrixomDS);
    EXPECT_NE(id.id.brixom.achItemId[0], 0);
    EXPECT_STREQ(id.achFileName, "Out.txt");
    EXPECT_STREQ(id.achDisplay1, "Out");
    EXPECT_STREQ(id.achDisplay2, "Document");
    // The first version has the id 1, and the status property is set to that id. It is stored in
    // bits 10 and 11, which have room for values from 0 to 3.
    EXPECT_EQ((id.dwRowFlags >> 10) & 3u, 1u) << "the status number's two bits";
    vyxutil_utlVyxListFree(&ids, nullptr, sizeof(DocId));

    char cls[65] = {};
    // A new repository names its own class.
    EXPECT_EQ(objp::vyxobjp_CatalogGetDefaultClass(cls, sizeof cls, context.get()), S_OK);
    EXPECT_STREQ(cls, "Document");
    plat::IDispatch* got = nullptr;
    // The default class is kept in a text property of this custom object. The test rewrites it
    // through the administrator's connection while the layer's session stays logged in.
    ASSERT_EQ(admin->GetObject(brx::kTypeCustomObject, text("KELDROPG^DOCTYPE^DOCTYPE_CONTROL_OBJECT"), missing(),
                               missing(), &got),
              S_OK);
    plat::ComRef<brx::IBrxCustomObject> control;
    control.p = as<brx::IBrxCustomObject>(got, brx::IID_IBrxCustomObject);
    plat::ComRef<brx::IBrxProperties> props;
    ASSERT_EQ(control->get_Properties(&props.p), S_OK);
    // The class is the third part between colons, with or without a fourth behind it. "a:b" has no
    // third part, so the call fails and empties the buffer, which still held "Sheet" from the row
    // before.
    for (auto [stored, expected, result] : {std::tuple{"a:b:Drawing:c", "Drawing", S_OK},
                                            std::tuple{"a:b:Sheet", "Sheet", S_OK}, std::tuple{"a:b", "", E_FAIL}}) {
        SCOPED_TRACE(stored);
        ASSERT_EQ(setProperty(props.p, "brxCustObjText1", text(stored)), S_OK);
        ASSERT_EQ(control->Save(), S_OK) << lastError();
        // Each round expects the value just saved, so the function has to read the object again
        // and may not keep an earlier answer.
        EXPECT_EQ(objp::vyxobjp_CatalogGetDefaultClass(cls, sizeof cls, context.get()), result);
        EXPECT_STREQ(cls, expected);
    }
}

}  // namespace

namespace {

// Stores the administrator's credentials in the library configuration, logs in as the clerk and
// asks for an administrator connection, first without the option that allows it and then with it.
TEST_F(ObjectLayerP, TheAdministratorConnectionFollowsTheLibraryConfiguration)
{
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    Record libCfg(vyxDmObjTypeLibCfg, "Library Configuration");
    auto* cfg = libCfg.as<LibCfg>();
    vyxutil_utlSafeStrcpy(cfg->achAdminUserId, sizeof cfg->achAdminUserId, kAdmin);
    // The password is stored in encrypted form, as the login helper's counterpart in the thread
    // test below also passes it.
    vyxutil_utlSafeStrcpy(cfg->achAdminPassword, sizeof cfg->achAdminPassword, encrypted(kAdminPassword).c_str());
    ASSERT_EQ(run(1, libCfg.obj()), S_OK);
    ASSERT_EQ(login(kClerk, kClerkPassword), S_OK);

    const auto connect = [&](std::string* user) {
        ObjpContext admin{};
        const HRESULT hr = objp::vyxobjp_GetAdminConnection(&admin, context.get());
        if (admin.library) {
            BSTR name = nullptr;
            admin.library->get_UserName(&name);
            *user = str(name);
        }
        // Runs whether or not a connection was made, since logging out a context without a library
        // is no error. The caller's context is not touched.
        vyxobjp_SessionLogout(&admin);
        EXPECT_EQ(admin.library, nullptr);
        return hr;
    };
    std::string user;
    // The credentials are already stored at this point. What is missing is only the option, so
    // they alone must not be enough.
    EXPECT_EQ(connect(&user), E_FAIL) << "the configuration does not allow it";
    EXPECT_EQ(user, "");

    cfg->dwAdminLoginOptions = 1;
    // cfg points into libCfg, so the changed option is written together with the credentials set
    // earlier. The next connection must follow it without a new login.
    ASSERT_EQ(run(1, libCfg.obj()), S_OK);
    EXPECT_EQ(connect(&user), S_OK);
    EXPECT_EQ(user, kAdmin);
    EXPECT_STREQ(context->achUserName, kClerk) << "the caller's own session stays";
}

}  // namespace

namespace {

// Two threads log in and out four times each as different users. Every round must succeed and must
// deliver the thread's own user.
TEST_F(ObjectLayerP, LoginsOfSeveralThreadsTakeTurns)
{
    constexpr int kRounds = 4;
    const auto worker = [&](const char* user, const char* password, int* successes) {
        // Each thread has a context of its own. From the fixture they share only the repository's
        // name, which they just read.
        ObjpContext own{};
        // The session record is initialised once before the first login and freed once after the
        // last logout; the rounds in between reuse it.
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&own.session), vyxLibTypeBrixomDS, vyxDmObjTypeSession,
                                  nullptr);
        for (int i = 0; i < kRounds; ++i) {
            VyxErrorBlock error{};
            // The user name is compared as well as the result, because a login that mixed up the
            // threads could succeed with the other one's name.
            if (vyxobjp_SessionLogin(&own, user, encrypted(password).c_str(), "", name.c_str(), 0, own.achUserName,
                                     sizeof own.achUserName, &error) == S_OK &&
                std::string(own.achUserName) == user)
                ++*successes;
            vyxobjp_SessionLogout(&own);
        }
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&own.session));
    };
    int first = 0, second = 0;
    // Each thread counts in its own variable, and both are read only after the joins, so the
    // counters need no lock.
    std::thread a(worker, kAdmin, kAdminPassword, &first);
    std::thread b(worker, kClerk, kClerkPassword, &second);
    a.join();
    b.join();
    EXPECT_EQ(first, kRounds);
    EXPECT_EQ(second, kRounds);
}

}  // namespace
