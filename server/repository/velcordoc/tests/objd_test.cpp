// server/repository/velcordoc/tests/objd_test.cpp — the object layer of
// library type 1 on a fresh groupware server: document commands, stored
// objects by kind, attachments and thumbnails.

#include "server/repository/velcordoc/tests/objdtest.h"

#include "server/repository/velcor/tests/vctest.h"

#include "core/objects/compound/cpdoctree.h"
#include "core/objects/errors/dmerror.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/records/wfpublishrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/session/foldersecurity.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/encryption.h"
#include "core/util/vyxlist.h"
#include "platform/file.h"

#include "tests/support/cpdoc_search_cases.h"
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace {

using vctest::Fixture;

using objdtest::addDocument;
using objdtest::binderIdOf;
using objdtest::docCmd;
using objdtest::idOf;
using objdtest::Layer;
using objdtest::Profile;
using objdtest::run;

// Takes one document through add, check-out, check-in, copy, version history and profile. The
// stages depend on each other: check-out needs the id that the add returned, and the later
// commands take their whole id from the check-in record, which the layer fills with library type,
// version and draft.
TEST(ObjdDocuments, AddCheckOutCheckInAndVersionHistory)
{
    Layer l;
    const auto folder = qantest::freshFolder();
    vctest::writeFile(folder / "plan.dwg", "first content");
    const std::string id = addDocument(l, folder / "plan.dwg", "Plan");
    // The id fills all 64 characters, so the strncpy calls below, limited to 64, write no
    // terminator for it. They rely on the byte after it being zero already in the fresh command
    // record.
    ASSERT_EQ(id.size(), 64u);

    auto out = docCmd(vyxDmDocCmdCheckout);
    std::strncpy(out->docId.id.velcor.achDocId, id.c_str(), 64);
    std::strncpy(out->achWorkingFolder, (folder / "work").c_str(), 260);
    // The working folder is made before the command runs, and the changed file is later written
    // into the same folder, as a user would edit the checked-out copy in place.
    std::filesystem::create_directories(folder / "work");
    ASSERT_EQ(run(l, *out), S_OK);
    // The command reports where it put the file by writing the full path into achFullFileSpec. The
    // test reads through that path rather than building one, so a wrong path fails here as surely
    // as wrong content.
    EXPECT_EQ(vctest::readFile(out->achFullFileSpec), "first content");

    vctest::writeFile(folder / "work" / "plan.dwg", "second content");
    auto in = docCmd(vyxDmDocCmdCheckin);
    std::strncpy(in->docId.id.velcor.achDocId, id.c_str(), 64);
    std::strncpy(in->achFullFileSpec, (folder / "work" / "plan.dwg").c_str(), 260);
    in->args.lCmdFlags = 1;   // a version
    ASSERT_EQ(run(l, *in), S_OK);
    EXPECT_EQ(in->docId.lLibType, vyxLibTypeVelcorDoc) << "an id others can key objects by";
    EXPECT_STREQ(in->docId.id.velcor.achDocId, id.c_str());
    // A document just added is addressed as version 0, draft 1 elsewhere in these tests. Checking
    // it in as a version moves it to version 1, draft 0, and both numbers come back as text.
    EXPECT_STREQ(in->docId.id.velcor.achVersion, "1");
    EXPECT_STREQ(in->docId.id.velcor.achDraft, "0");

    auto copy = docCmd(vyxDmDocCmdCopy);
    // The whole id is taken over, not just the 64 characters, so the copy asks for the version and
    // draft that the check-in produced and must deliver the second content.
    copy->docId = in->docId;
    std::strncpy(copy->achWorkingFolder, (folder / "copy").c_str(), 260);
    std::filesystem::create_directories(folder / "copy");
    ASSERT_EQ(run(l, *copy), S_OK);
    EXPECT_EQ(vctest::readFile(copy->achFullFileSpec), "second content");

    auto history = docCmd(vyxDmDocCmdVersionHistory);
    history->docId = in->docId;
    history->args.lCmdFlags = 10;
    plat::Variant list;
    ASSERT_EQ(run(l, *history, &list), S_OK);
    utlVyxList ids{};
    ASSERT_EQ(vyxdmobj_DocIdListCreateFromVariant(&ids, &list), S_OK);
    // One add and one check-in leave two entries. The newest comes first, so entry 0 has to carry
    // the version that the check-in reported.
    ASSERT_EQ(ids.dwNumInList, 2u);
    const auto* entries = static_cast<const DocId*>(ids.pArray.get());
    EXPECT_STREQ(entries[0].id.velcor.achDocId, id.c_str());
    EXPECT_STREQ(entries[0].id.velcor.achVersion, in->docId.id.velcor.achVersion);
    vyxdmobj_DocIdListFree(&ids);

    // The profile as read back names the document and its title.
    Profile profile;
    auto get = docCmd(vyxDmDocCmdGetProfile);
    get->docId = in->docId;
    // The command works on a profile that stays with the test: adopt puts its pointer into the
    // slot, and release takes it out again once the command has run. Without the release both the
    // slot and the Profile would hold the same object when they go out of scope.
    get->pProfile = plat::Slot<DmObj>::adopt(profile.get());
    ASSERT_EQ(run(l, *get), S_OK);
    get->pProfile.release();
    EXPECT_EQ(profile.value("Title"), "Plan");
    EXPECT_EQ(profile.value("FileName"), "plan.dwg");
    EXPECT_EQ(profile.value("LifeCycleState"), "-None-");
}

// A check-in of a document that nobody has checked out is harmless without a file and refused with
// one. Both attempts run before the copy at the end, so the copy shows that neither of them
// changed the stored content.
TEST(ObjdDocuments, CheckInOfADocumentNotCheckedOut)
{
    Layer l;
    const auto folder = qantest::freshFolder();
    vctest::writeFile(folder / "a.txt", "kept");
    const std::string id = addDocument(l, folder / "a.txt", "A");
    vctest::writeFile(folder / "b.txt", "would be lost");

    // Without content nothing changes and the command succeeds.
    auto plain = docCmd(vyxDmDocCmdCheckin);
    std::strncpy(plain->docId.id.velcor.achDocId, id.c_str(), 64);
    plain->args.lCmdFlags = 1 << 3;
    EXPECT_EQ(run(l, *plain), S_OK);

    // With uploaded content it fails: the content would be dropped unseen.
    auto withFile = docCmd(vyxDmDocCmdCheckin);
    std::strncpy(withFile->docId.id.velcor.achDocId, id.c_str(), 64);
    std::strncpy(withFile->achFullFileSpec, (folder / "b.txt").c_str(), 260);
    EXPECT_EQ(run(l, *withFile), E_FAIL);
    // The bytes of errorDesc are laid out as a VyxErrorBlock, and its hrCode repeats the code the
    // command returned, so a caller that sees just the record can still tell that it failed.
    EXPECT_EQ(reinterpret_cast<VyxErrorBlock*>(withFile->errorDesc)->hrCode, E_FAIL);

    auto copy = docCmd(vyxDmDocCmdCopy);
    std::strncpy(copy->docId.id.velcor.achDocId, id.c_str(), 64);
    std::strncpy(copy->achWorkingFolder, folder.c_str(), 260);
    // A given file name replaces the stored one: the document was added as a.txt but is delivered
    // as back.txt. That keeps the copy apart from the a.txt still lying in the same folder, which
    // holds the same text and would hide a copy that delivered nothing.
    std::strncpy(copy->achFileName, "back.txt", 260);
    ASSERT_EQ(run(l, *copy), S_OK);
    EXPECT_EQ(vctest::readFile(folder / "back.txt"), "kept");
}

// Asking for information about a deleted document is no failure. The command returns S_OK both
// times, and bit 0 of lCmdFlags tells the two cases apart: 0 while the document exists, 1 once it
// is gone. A caller that looks at the result code alone would miss the deletion.
TEST(ObjdDocuments, InformationSetsTheMissingBitForADeletedDocument)
{
    Layer l;
    const auto folder = qantest::freshFolder();
    vctest::writeFile(folder / "a.txt", "x");
    const std::string id = addDocument(l, folder / "a.txt", "A");

    auto info = docCmd(vyxDmDocCmdGetInfo);
    std::strncpy(info->docId.id.velcor.achDocId, id.c_str(), 64);
    ASSERT_EQ(run(l, *info), S_OK);
    EXPECT_EQ(info->args.lCmdFlags & 1, 0);
    // The command also writes into the id it was given: the row flags of docId come back with the
    // online bit set for a document that exists.
    EXPECT_TRUE(info->docId.dwRowFlags & kDocIdSettingAvailableOnline);

    auto del = docCmd(vyxDmDocCmdDelete);
    std::strncpy(del->docId.id.velcor.achDocId, id.c_str(), 64);
    ASSERT_EQ(run(l, *del), S_OK);
    // A second command record is used instead of the first, so the bit tested below can't be a
    // leftover of the earlier answer.
    auto again = docCmd(vyxDmDocCmdGetInfo);
    std::strncpy(again->docId.id.velcor.achDocId, id.c_str(), 64);
    ASSERT_EQ(run(l, *again), S_OK);
    EXPECT_EQ(again->args.lCmdFlags & 1, 1);
}

// The first half checks how attributes of a blank profile are found and flagged, the second that a
// description survives being written and read. Both halves lend their profiles to the command with
// adopt and release.
TEST(ObjdDocuments, BlankProfileAndProfileWrittenToTheGroupwareDocuments)
{
    Layer l;
    Profile blank;
    auto make = docCmd(vyxDmDocCmdCreateBlankProfile);
    make->pProfile = plat::Slot<DmObj>::adopt(blank.get());
    ASSERT_EQ(run(l, *make), S_OK);
    make->pProfile.release();
    ProfileAttr* attr = nullptr;
    // The attribute is asked for by its display name, with a space, and found under its stored
    // name, with an underscore. The next look-up uses the stored form Issue_Date directly, so both
    // spellings have to work.
    ASSERT_EQ(vyxdmobj_DocProfileGetAttrPtr(&attr, "Sheet Number", blank.get()), S_OK);
    EXPECT_STREQ(attr->achName, "Sheet_Number");
    EXPECT_EQ(attr->dwLibTypeBits & 1, 1u);                 // a field of a document type
    ASSERT_EQ(vyxdmobj_DocProfileGetAttrPtr(&attr, "Issue_Date", blank.get()), S_OK);
    // The type is a three-bit number in bits 2 to 4 of the flags. A date has type 2, which stands
    // in the word as 2 << 2 = 8; shifting right by two and masking with 7 gives the 2 back.
    EXPECT_EQ((attr->dwFlags >> 2) & 7, 2u);                // a date
    ASSERT_EQ(vyxdmobj_DocProfileGetAttrPtr(&attr, "FileName", blank.get()), S_OK);
    EXPECT_TRUE(attr->dwFlags & kProfileAttrReadOnly);

    const auto folder = qantest::freshFolder();
    vctest::writeFile(folder / "a.txt", "x");
    const std::string id = addDocument(l, folder / "a.txt", "A");
    Profile change;
    // The text holds quotes, brackets and something that looks like a formula call. It must be
    // stored as plain characters: if it were put unquoted into a formula, it would be evaluated or
    // break the expression, and the comparison at the end would fail.
    change.set("Description", "a [\"quoted\"] @Formula(1) description");
    auto set = docCmd(vyxDmDocCmdSetProfile);
    std::strncpy(set->docId.id.velcor.achDocId, id.c_str(), 64);
    // The document was added but not checked in as a version, so it is addressed as version 0,
    // draft 1.
    std::strncpy(set->docId.id.velcor.achVersion, "0", 9);
    std::strncpy(set->docId.id.velcor.achDraft, "1", 9);
    set->pProfile = plat::Slot<DmObj>::adopt(change.get());
    ASSERT_EQ(run(l, *set), S_OK);
    set->pProfile.release();

    Profile back;
    auto get = docCmd(vyxDmDocCmdGetProfile);
    get->docId = set->docId;
    get->pProfile = plat::Slot<DmObj>::adopt(back.get());
    ASSERT_EQ(run(l, *get), S_OK);
    get->pProfile.release();
    EXPECT_EQ(back.value("Description"), "a [\"quoted\"] @Formula(1) description");
}

// Builds a change-password command without running it, so that the tests can try wrong, empty and
// unknown values. Both passwords go into the record encrypted; the user name goes in as plain
// text.
std::unique_ptr<DocCmd> passwordChange(const char* user, const std::string& oldPassword, const std::string& newPassword)
{
    auto cmd = docCmd(vyxDmDocCmdChangePassword);
    // For this command the argument area begins with the user name, so it is written at the first
    // byte of args. At most 63 characters are copied, which leaves the last byte of a 64-byte
    // field untouched as the terminator.
    std::strncpy(reinterpret_cast<char*>(&cmd->args), user, 63);
    DWORD size = sizeof cmd->args.achOldPassword;
    EXPECT_TRUE(vyxutil_utlStringEncrypt(cmd->args.achOldPassword, &size, oldPassword.data(),
                                         static_cast<DWORD>(oldPassword.size()), nullptr, 0));
    // The size is passed by pointer: it goes in as the capacity of the buffer and may come back
    // changed. It is therefore set again from the second buffer before the second call.
    size = sizeof cmd->args.achNewPassword;
    EXPECT_TRUE(vyxutil_utlStringEncrypt(cmd->args.achNewPassword, &size, newPassword.data(),
                                         static_cast<DWORD>(newPassword.size()), nullptr, 0));
    return cmd;
}

// Tries a fresh login through the bridge, apart from the session the layer itself holds, so it
// shows which password the server accepts at this moment. Both a successful call and a returned
// object are required.
bool logsIn(Layer& l, const char* password)
{
    vctest::Result r = vctest::call(l.bridge, "getSession", vctest::vars(vctest::text(l.server), vctest::text(vctest::kUser),
                                                                          vctest::text(password)));
    return r.ok() && r.object();
}

// The steps build on one another, since a successful change is kept on the server: after the
// second step the password is new-secret-2, and the later attempts have to give that as the old
// one. Each refused change of the known user is followed by a login that proves the password in
// force is still the same.
TEST(ObjdDocuments, WebPasswordChangesOnlyWithTheOldPassword)
{
    Layer l;
    auto wrong = passwordChange(vctest::kUser, "not-it", "new-secret-2");
    EXPECT_EQ(run(l, *wrong), E_FAIL);
    EXPECT_TRUE(logsIn(l, vctest::kPassword));

    auto right = passwordChange("ALEE", vctest::kPassword, "new-secret-2");   // any case of the name
    ASSERT_EQ(run(l, *right), S_OK);
    EXPECT_TRUE(logsIn(l, "new-secret-2"));
    // The new password has to replace the old one, not stand beside it.
    EXPECT_FALSE(logsIn(l, vctest::kPassword));

    // Here the old password is right, so the refusal can only come from the empty new one.
    auto empty = passwordChange(vctest::kUser, "new-secret-2", "");
    EXPECT_EQ(run(l, *empty), E_FAIL);
    EXPECT_TRUE(logsIn(l, "new-secret-2"));
    auto nobody = passwordChange("nobody", "x", "y");
    EXPECT_TRUE(FAILED(run(l, *nobody)));
}

// Shows which code a caller gets for which mistake. A command that lacks something it needs, such
// as the profile to fill or the document id, returns E_INVALIDARG; an unknown command number, and
// an add whose profile names a title but no binder, return E_FAIL.
TEST(ObjdDocuments, FailuresOfSingleCommands)
{
    Layer l;
    Profile noBinder;
    noBinder.set("Title", "T");
    auto add = docCmd(vyxDmDocCmdAdd);
    add->pProfile = plat::Slot<DmObj>::adopt(noBinder.get());
    EXPECT_EQ(run(l, *add), E_FAIL);
    // The profile is taken back after a failed command too, for the same reason as after a
    // successful one.
    add->pProfile.release();

    auto profileless = docCmd(vyxDmDocCmdGetProfile);
    EXPECT_EQ(run(l, *profileless), E_INVALIDARG);
    auto unknown = docCmd(42);
    EXPECT_EQ(run(l, *unknown), E_FAIL);
    auto emptyId = docCmd(vyxDmDocCmdDelete);
    EXPECT_EQ(run(l, *emptyId), E_INVALIDARG);
}

// ---- Stored objects ---------------------------------------------------------------------

struct ObjectList {
    // The raw list that the object layer takes. Its elements are slots of one fixed size, whatever
    // kinds of object they hold.
    utlVyxList list{};
    // Makes n slots of kDmObjLargestSize bytes, so that objects of different kinds can lie in one
    // list and a slot can be reused for another kind. With n = 0 the list is empty, which the
    // tests use for the rules on empty lists.
    explicit ObjectList(DWORD n) { vyxutil_utlVyxListCreate(&list, n, kDmObjLargestSize); }
    // Frees the content of the objects first and the array second. The order matters because at()
    // computes addresses inside the array, which must still be there while the objects are freed.
    ~ObjectList()
    {
        for (DWORD i = 0; i < list.dwNumInList; ++i)
            vyxdmobj_ObjectFree(at(i));
        vyxutil_utlVyxListFree(&list, nullptr, kDmObjLargestSize);
    }
    // Element i begins at byte i * kDmObjLargestSize, not at i * sizeof of the kind stored there.
    // The index isn't checked, so callers keep it below the count the list was made with.
    DmObj* at(DWORD i) { return reinterpret_cast<DmObj*>(static_cast<BYTE*>(list.pArray.get()) + i * kDmObjLargestSize); }
    template <class R>
    R* init(DWORD i, LONG kind, const char* name)
    {
        // The slot is initialized before the name is copied in, so that the set-up can't wipe the
        // name. R is chosen by the caller and must be the record that belongs to the kind, as the
        // slot is simply cast to it.
        vyxdmobj_ObjectInitialize(at(i), vyxLibTypeVelcorDoc, kind, nullptr);
        std::strncpy(at(i)->hdr.achName, name, 64);
        return reinterpret_cast<R*>(at(i));
    }
};

// The request record that goes with a list of objects. In these tests operation 1 accompanies a
// write, 2 a read and 3 a delete, and one request is reused for several lists.
struct Request {
    ObjectCmd record{};
    explicit Request(LONG operation, LONG options = 0, const std::string& folder = {})
    {
        record.hdr.objType = vyxDmObjTypeObjectCmd;
        record.lOperation = operation;
        // Options and file folder have no named field here and are placed by their byte offsets in
        // the record. The options are copied with memcpy, so the offset needs no particular
        // alignment.
        std::memcpy(reinterpret_cast<char*>(&record) + kObjdRequestOptions, &options, sizeof options);
        std::strncpy(reinterpret_cast<char*>(&record) + kObjdRequestFileFolder, folder.c_str(), 260);
    }
};

// The items of an object's stored document, read as the layer reads them.
std::string storedItem(Layer& l, DmObj* object, int database, const char* item)
{
    objd::DataObjPtr data;
    objd::Disp db, document;
    // The object is turned into its stored form just to learn the type name and the key. Using the
    // layer's own derivation makes sure that the document looked up below is the one the write
    // made.
    EXPECT_EQ(objd::storedFormOf(&data, object), S_OK);
    EXPECT_EQ(objd::openDatabase(&db, database, &l.context), S_OK);
    // The last argument says whether a missing document is to be created. With false the look-up
    // must find what the layer stored, so this helper can't make the document it is meant to
    // check.
    EXPECT_EQ(objd::findDocument(&document, db, data->achTypeName, data->achKey, false), S_OK);
    std::string value;
    objd::readTextItem(&value, document, item);
    return value;
}

// Follows two service objects through write, read and delete, and fixes the rules for lists: a
// read stops at the first object it can't find, reading or writing an empty list fails, and
// deleting an empty list succeeds.
TEST(ObjdStoredObjects, GenericObjectsRoundTripAndListRules)
{
    Layer l;
    ObjectList objects(2);
    objects.init<ServiceCfg>(0, vyxDmObjTypeServiceCfg, "Print service")->lServiceType = vyxServiceTypePrint;
    std::strncpy(objects.at(0)->hdr.achName2, "second", 64);
    // The name contains quotes, brackets and formula text. As it is also what the object is found
    // by, the read below only works if the name is treated as plain characters in the look-up.
    objects.init<ServiceCfg>(1, vyxDmObjTypeServiceCfg, "Alarm [\"x\"] @If(1)")->lServiceType = vyxServiceTypeAlarm;
    Request write(1);
    ASSERT_EQ(vyxobjd_ObjectListWrite(&write.record, &objects.list, &l.context), S_OK);
    // The two names of an object share one item, joined by the character 5. Here "Print service"
    // and "second" become one text with that character between them.
    EXPECT_EQ(storedItem(l, objects.at(0), kObjdCfgDatabase, "VYXObjName"), std::string("Print service\x05second"));

    // The missing object stands in the middle on purpose. The entry before it must be filled
    // although the call as a whole fails, and the one after it must keep the zero it was
    // initialized with.
    ObjectList back(3);
    back.init<ServiceCfg>(0, vyxDmObjTypeServiceCfg, "Alarm [\"x\"] @If(1)");
    back.init<ServiceCfg>(1, vyxDmObjTypeServiceCfg, "missing");
    back.init<ServiceCfg>(2, vyxDmObjTypeServiceCfg, "Print service");
    Request read(2);
    EXPECT_EQ(vyxobjd_ObjectListRead(&read.record, &back.list, &l.context), E_FAIL);
    EXPECT_EQ(reinterpret_cast<ServiceCfg*>(back.at(0))->lServiceType, vyxServiceTypeAlarm);
    EXPECT_EQ(reinterpret_cast<ServiceCfg*>(back.at(2))->lServiceType, 0);   // not touched after the failure

    ObjectList empty(0);
    EXPECT_EQ(vyxobjd_ObjectListRead(&read.record, &empty.list, &l.context), E_FAIL);
    EXPECT_EQ(vyxobjd_ObjectListWrite(&write.record, &empty.list, &l.context), E_FAIL);
    EXPECT_EQ(vyxobjd_ObjectListDelete(&write.record, &empty.list, &l.context), S_OK);

    // Two object kinds are tried in the same slot and refused with different codes: 54 with E_FAIL
    // and 85 with E_INVALIDARG. Just the kind in the header is changed in between.
    ObjectList odd(1);
    odd.init<DmObj>(0, 54, "x");
    EXPECT_EQ(vyxobjd_ObjectListRead(&read.record, &odd.list, &l.context), E_FAIL);
    odd.at(0)->hdr.objType = 85;
    EXPECT_EQ(vyxobjd_ObjectListRead(&read.record, &odd.list, &l.context), E_INVALIDARG);

    Request del(3);
    ASSERT_EQ(vyxobjd_ObjectListDelete(&del.record, &objects.list, &l.context), S_OK);
    ObjectList gone(1);
    gone.init<ServiceCfg>(0, vyxDmObjTypeServiceCfg, "Print service");
    EXPECT_EQ(vyxobjd_ObjectListRead(&read.record, &gone.list, &l.context), E_FAIL);
}

// Hold requests are keyed by the document they hold.
void heldDocument(DocId& id)
{
    // Gives one fixed identity, C1K1 at version 1, draft 0. The search for hold requests uses the
    // same function to fill its filter, so the written requests and the question asked about them
    // can't drift apart.
    id.lLibType = vyxLibTypeVelcorDoc;
    std::strncpy(id.id.velcor.achDocId, "C1K1", 64);
    std::strncpy(id.id.velcor.achVersion, "1", 9);
    std::strncpy(id.id.velcor.achDraft, "0", 9);
}

// Checks that fields packed into one word in the record are stored as separate items and put
// together again on reading. The items are looked at directly first, because a round trip alone
// wouldn't show how the values are kept.
TEST(ObjdStoredObjects, RequestsKeepTheirCodeWordFieldsInItems)
{
    Layer l;
    ObjectList objects(3);
    auto* print = objects.init<PrintRequest>(0, vyxDmObjTypePrintRequest, "p1");
    // The state 9 lies in bits 9 to 12 and a flag in bit 13, which makes 4608 + 8192 = 12800. In
    // the stored document they are two items: VYXNumber1 holds 9 and VYXNumber2 holds 1.
    print->dwOptions = (9u << 9) | (1u << 13);
    print->lValue1 = 1234;
    std::strncpy(print->achName3, "printer \"A\"", 64);
    auto* holdA = objects.init<HoldRequest>(1, vyxDmObjTypeHoldRequest, "h1");
    // The hold type decides which text field of the record counts: type 4 uses achHoldText4, type
    // 5 uses achHoldText5. Both end up in the same item, VYXText5, as the type, the character 4
    // and the text, and the type in front tells the reader which field to fill.
    holdA->lHoldType = 4;
    std::strncpy(holdA->achHoldText4, "text A", 64);
    std::strncpy(holdA->achHoldName, "h1", 64);
    heldDocument(holdA->docId);
    auto* holdB = objects.init<HoldRequest>(2, vyxDmObjTypeHoldRequest, "h2");
    holdB->lHoldType = 5;
    std::strncpy(holdB->achHoldText5, "text B", 64);
    std::strncpy(holdB->achHoldName, "h2", 64);
    heldDocument(holdB->docId);
    Request write(1);
    ASSERT_EQ(vyxobjd_ObjectListWrite(&write.record, &objects.list, &l.context), S_OK);

    EXPECT_EQ(storedItem(l, objects.at(0), kObjdQueueDatabase, "VYXNumber1"), "9");
    EXPECT_EQ(storedItem(l, objects.at(0), kObjdQueueDatabase, "VYXNumber2"), "1");
    EXPECT_EQ(storedItem(l, objects.at(1), kObjdQueueDatabase, "VYXText5"), std::string("4\x04text A"));
    EXPECT_EQ(storedItem(l, objects.at(2), kObjdQueueDatabase, "VYXText5"), std::string("5\x04text B"));

    ObjectList back(3);
    // The records are copied whole so that the fields which make up their keys are certain to
    // match the stored documents.
    std::memcpy(back.at(0), objects.at(0), sizeof(PrintRequest));
    std::memcpy(back.at(1), objects.at(1), sizeof(HoldRequest));
    std::memcpy(back.at(2), objects.at(2), sizeof(HoldRequest));
    // The key fields select the documents; the rest comes from the items.
    auto* printAsked = reinterpret_cast<PrintRequest*>(back.at(0));
    // The values compared below are cleared in the copy first. Otherwise the check on the print
    // request would pass on the copied bytes even if the read filled in nothing.
    printAsked->dwOptions = 0;
    printAsked->lValue1 = 0;
    std::memset(printAsked->achName3, 0, sizeof printAsked->achName3);
    Request read(2);
    ASSERT_EQ(vyxobjd_ObjectListRead(&read.record, &back.list, &l.context), S_OK);
    const auto* printBack = reinterpret_cast<PrintRequest*>(back.at(0));
    EXPECT_EQ(printBack->dwOptions, print->dwOptions);
    EXPECT_EQ(printBack->lValue1, 1234);
    EXPECT_STREQ(printBack->achName3, "printer \"A\"");
    EXPECT_EQ(reinterpret_cast<HoldRequest*>(back.at(1))->lHoldType, 4);
    EXPECT_STREQ(reinterpret_cast<HoldRequest*>(back.at(1))->achHoldText4, "text A");
    EXPECT_STREQ(reinterpret_cast<HoldRequest*>(back.at(2))->achHoldText5, "text B");
}

// The server is fresh and no link has been written, yet the read succeeds: the link whose path is
// the root folder alone is created when it is first asked for. The stored item and the store time
// show that a real document was made, not just an answer in memory.
TEST(ObjdStoredObjects, RootFolderLinkIsMadeOnItsFirstRead)
{
    Layer l;
    ObjectList links(1);
    auto* link = links.init<FolderLink>(0, vyxDmObjTypeFolderLink, "");
    // A link is described by its path of folders, and the count says how many nodes are used. The
    // root link has the path of length one.
    link->lNodeCount = 1;
    std::strncpy(link->aNodes[0].achLocalId, kFolderRootId, 10);
    Request read(2);
    ASSERT_EQ(vyxobjd_ObjectListRead(&read.record, &links.list, &l.context), S_OK);
    EXPECT_EQ(storedItem(l, links.at(0), kObjdCfgDatabase, "VYXText2"), kFolderRootId);
    EXPECT_GT(links.at(0)->hdr.lStoreTime, 0);
}

// A thumbnail key is built from document id, version and draft, and what is missing widens it to a
// pattern ending in %. Without a draft it covers the thumbnails of that version. Without a version
// it covers the whole document, and a draft given alone is ignored, as the last case shows.
TEST(ObjdThumbnails, KeysOfAVersionOrOfEveryThumbnail)
{
    struct Case {
        const char* version;
        const char* draft;
        const char* key;
    } cases[] = {{"2", "1", "ID-2-1:2"}, {"2", "", "ID-2-%"}, {"", "", "ID-%"}, {"", "1", "ID-%"}};
    for (const Case& c : cases) {
        char key[64] = {};
        // The draft is passed before the version, the reverse of the order in the case table. Both
        // are text, so swapping them would compile and give keys such as ID-1-2:1.
        EXPECT_EQ(vyxobjd_ThumbnailBuildKey(key, sizeof key, "ID", c.draft, c.version), S_OK) << c.key;
        EXPECT_STREQ(key, c.key);
    }
    // The full key ID-2-1:2 has 8 characters and needs 9 bytes with its terminator. The 6-byte
    // buffer is too small, and the call has to fail rather than hand out a shortened key that
    // could belong to something else.
    char small[6] = {};
    EXPECT_EQ(vyxobjd_ThumbnailBuildKey(small, sizeof small, "ID", "1", "2"), E_FAIL);
    EXPECT_EQ(vyxobjd_ThumbnailBuildKey(small, sizeof small, "", "1", "2"), E_FAIL);
}

// A document key is limited to 260 characters, but objects can have longer ones. Cutting them off
// would make two objects share a document, so that one would overwrite the other. The test checks
// the key text first and then the behaviour of the database.
TEST(ObjdStoredObjects, LongKeysNeverShareADocument)
{
    // The two keys agree in their first 300 characters and differ in the last one, well behind the
    // limit of 260. A key that was merely cut would be the same for both.
    const std::string head(300, 'k');
    const std::string a = objd::documentKey("VYXCfgLink", head + "a");
    const std::string b = objd::documentKey("VYXCfgLink", head + "b");
    EXPECT_LE(a.size(), 260u);
    EXPECT_NE(a, b);
    // A key that fits is kept readable: type name, the character 5, then the key itself.
    EXPECT_EQ(objd::documentKey("VYXCfgLink", "short"), std::string("VYXCfgLink\x05short"));

    Layer l;
    objd::Disp db, first, second, found;
    ASSERT_EQ(objd::openDatabase(&db, kObjdCfgDatabase, &l.context), S_OK);
    // The document for the first key is created here, since the last argument is true. It has to
    // be saved before the look-ups below can be expected to find it.
    ASSERT_EQ(objd::findDocument(&first, db, "VYXCfgLink", head + "a", true), S_OK);
    ASSERT_EQ(objd::writeTextItem(first, "VYXText1", "first"), S_OK);
    ASSERT_EQ(objd::saveDocument(first), S_OK);
    // The second key must not lead to the document of the first, even though their beginnings
    // agree for 300 characters.
    EXPECT_EQ(objd::findDocument(&found, db, "VYXCfgLink", head + "b", false), E_FAIL);
    ASSERT_EQ(objd::findDocument(&found, db, "VYXCfgLink", head + "a", false), S_OK);
    std::string value;
    objd::readTextItem(&value, found, "VYXText1");
    EXPECT_EQ(value, "first");
}

// The publish configuration has both a time stamp and packed bits to store. They must go to
// different items, VYXText2 and VYXNumber8, because a shared one would lose whichever was written
// first.
TEST(ObjdStoredObjects, PublishConfigurationKeepsTimeStampAndCodeBitsApart)
{
    Layer l;
    ObjectList objects(1);
    auto* cfg = objects.init<PublishCfg>(0, vyxDmObjTypePublishCfg, "Publish");
    // The value 9 is placed in bits 3 to 6 of the local word, which makes 72. Stored by itself it
    // reads 9, and the last check shifts it back in the same way: 72 >> 3 & 0xF is 9.
    cfg->dwLocal = 9u << 3;   // code-word bits 18-21
    // The mask has bits 0 and 6 set, 65 in all, and is written at byte 2540 of the record. The
    // record used for reading back gets the same mask at the same place.
    const LONG mask = (1 << 0) | (1 << 6);
    std::memcpy(reinterpret_cast<char*>(cfg) + 2540, &mask, sizeof mask);
    Request write(1);
    ASSERT_EQ(vyxobjd_ObjectListWrite(&write.record, &objects.list, &l.context), S_OK);
    // The write puts the time of storing into the caller's object. The stored item must show the
    // same number, so it is taken from the object after the write.
    const LONG written = objects.at(0)->hdr.lStoreTime;
    EXPECT_EQ(storedItem(l, objects.at(0), kObjdCfgDatabase, "VYXNumber8"), "9");
    EXPECT_EQ(std::atol(storedItem(l, objects.at(0), kObjdCfgDatabase, "VYXText2").c_str()), written);

    ObjectList back(1);
    auto* again = back.init<PublishCfg>(0, vyxDmObjTypePublishCfg, "Publish");
    std::memcpy(reinterpret_cast<char*>(again) + 2540, &mask, sizeof mask);
    Request read(2);
    ASSERT_EQ(vyxobjd_ObjectListRead(&read.record, &back.list, &l.context), S_OK);
    EXPECT_EQ(reinterpret_cast<PublishCfg*>(back.at(0))->dwLocal >> 3 & 0xF, 9u);
}

// ---- Name lists -----------------------------------------------------------------------------

std::vector<std::string> namesOf(Layer& l, LONG kind, DWORD mode, const std::string& name, HRESULT* hr)
{
    // Runs one name search and returns its rows as "name|display name". The kind of names goes
    // into the search type and the mode into the criteria flags; the name to search by is placed
    // at byte 1844. The result code goes out through hr, so that callers can test searches that
    // are meant to fail.
    VyxSearch search{};
    search.hdr.objType = vyxDmObjTypeVyxSearch;
    search.lSearchType = kind;
    search.dwCriteriaFlags = mode;
    std::strncpy(reinterpret_cast<char*>(&search) + 1844, name.c_str(), 132);
    utlVyxList list{};
    *hr = vyxobjd_NameListRead(reinterpret_cast<DmObj*>(&search), &list, &l.context);
    std::vector<std::string> out;
    const auto* entries = static_cast<const NameEntry*>(list.pArray.get());
    // The array may be null when nothing was found or the search failed, so it is tested along
    // with the count. The function then returns an empty vector.
    for (DWORD i = 0; entries && i < list.dwNumInList; ++i)
        out.push_back(std::string(entries[i].achName) + "|" + entries[i].achDisplayName);
    vyxdmobj_NameListFree(&list);
    return out;
}

// Kind 2 lists users, 3 groups, 4 properties and 13 document types. Mode 0 lists them all; mode 1
// narrows users to the members of a group and groups to those a user belongs to. A kind or mode
// that isn't supported makes the search fail.
TEST(ObjdNameLists, UsersGroupsPropertiesAndTypes)
{
    Layer l;
    {
        velcor::Server s(l.server);
        velcor::addGroup(s, "Team", {vctest::kCanonical});
        // Dept contains Team and also itself. Resolving its members therefore has to follow nested
        // groups and still come to an end.
        velcor::addGroup(s, "Dept", {"Team", "Dept"});   // holds itself too
    }
    using V = std::vector<std::string>;
    HRESULT hr = E_FAIL;
    const std::string ann = std::string(vctest::kCanonical) + "|Ann Lee/Acme";
    EXPECT_EQ(namesOf(l, 2, 0, "", &hr), V{ann});
    EXPECT_EQ(hr, S_OK);
    // The user is a member of Dept just through Team, and must be listed once although Dept can be
    // reached again through itself.
    EXPECT_EQ(namesOf(l, 2, 1, "Dept", &hr), V{ann});
    // The opposite direction: Team holds the user directly, Dept through Team, and both are
    // reported.
    EXPECT_EQ(namesOf(l, 3, 1, vctest::kCanonical, &hr), (V{"Team|Team", "Dept|Dept"}));
    const V groups = namesOf(l, 3, 0, "", &hr);
    EXPECT_EQ(groups.size(), 2u);
    const V properties = namesOf(l, 4, 1, "", &hr);
    ASSERT_GE(properties.size(), 19u);
    EXPECT_EQ(properties[0], "Author|Author");
    // A property's row shows both spellings, the stored name with an underscore and the display
    // name with a space.
    EXPECT_NE(std::find(properties.begin(), properties.end(), "Sheet_Number|Sheet Number"), properties.end());
    const V types = namesOf(l, 13, 0, "", &hr);
    EXPECT_NE(std::find(types.begin(), types.end(), "Drawing|Drawing"), types.end());
    // The rows are ignored here, because the result code alone is of interest: first for an
    // unknown kind, then for a known kind with an unknown mode.
    namesOf(l, 5, 0, "", &hr);
    EXPECT_EQ(hr, E_FAIL);
    namesOf(l, 2, 2, "", &hr);
    EXPECT_EQ(hr, E_FAIL);
}

// A folder id sent with the search limits the document types to one cabinet. When the id doesn't
// lead to a cabinet of this library, the search doesn't fail but falls back to the types of all
// cabinets.
TEST(ObjdNameLists, DocumentTypesOfTheCabinetAFolderIdNames)
{
    Layer l;
    // Declared outside the block below because its id is needed after the server and library
    // objects used for the set-up are gone.
    velcor::BinderRecord sheets;
    {
        velcor::Server s(l.server);
        velcor::Library library(s, vctest::kCanonical);
        const velcor::CabinetRecord other = library.createCabinet(library.rooms().front().id, "Specs");
        // The second cabinet gets a type of its own, Sheet, which the first one lacks. That makes
        // the three possible answers, first cabinet, second cabinet and all, differ from each
        // other.
        library.createProfile(other.id, "Sheet", {});
        sheets = library.createBinder(other.id, "Current");
    }
    // Asks for the types with one folder id and returns the names as a set, so neither order nor
    // repeated names affect the comparison.
    auto typesFor = [&](LONG libType, DWORD kind, const std::string& id) {
        VyxSearch search{};
        search.hdr.objType = vyxDmObjTypeVyxSearch;
        search.lSearchType = 13;
        FolderId folder{};
        folder.dwFlags = kFolderIdRepository;
        folder.lLibType = libType;
        folder.dwKind = kind;
        std::strncpy(folder.achRepositoryId, id.c_str(), 64);
        // The folder id is laid over the record from the mode word on, so its own flags take the
        // place of the mode. Search type and header were set before and must stay as they are, and
        // no field is written afterwards that could damage the id.
        std::memcpy(&search.dwCriteriaFlags, &folder, sizeof folder);   // from the mode word on
        utlVyxList list{};
        EXPECT_EQ(vyxobjd_NameListRead(reinterpret_cast<DmObj*>(&search), &list, &l.context), S_OK);
        std::set<std::string> names;
        const auto* entries = static_cast<const NameEntry*>(list.pArray.get());
        for (DWORD i = 0; entries && i < list.dwNumInList; ++i)
            names.insert(entries[i].achName);
        vyxdmobj_NameListFree(&list);
        return names;
    };
    using S = std::set<std::string>;
    const S first{"-No Type-", "Drawing"};
    const S all{"-No Type-", "Drawing", "Sheet"};
    EXPECT_EQ(typesFor(vyxLibTypeVelcorDoc, 1, l.layout.cabinet.id), first) << "a cabinet";
    // A binder has no types itself, so the search goes up to the cabinet it lies in. This binder
    // is in Specs, and Sheet is the answer.
    EXPECT_EQ(typesFor(vyxLibTypeVelcorDoc, 2, sheets.id), S{"Sheet"}) << "a binder's cabinet";
    EXPECT_EQ(typesFor(vyxLibTypeVelcorDoc, 0, "Library"), all) << "a room names no cabinet";
    EXPECT_EQ(typesFor(vyxLibTypeHoldfastMgr, 1, l.layout.cabinet.id), all) << "another library type";
    EXPECT_EQ(typesFor(vyxLibTypeVelcorDoc, 1, ""), all) << "no id";
    EXPECT_EQ(typesFor(vyxLibTypeVelcorDoc, 1, std::string(32, 'F')), all) << "a cabinet the library lacks";
}

// ---- Folders ---------------------------------------------------------------------------------

struct Folders {
    // Starts as a failure, so a step that didn't set it couldn't pass for a success.
    HRESULT hr = E_FAIL;
    std::vector<std::string> rows;   // "kind id name count" per entry
};

// Runs one folder command on one folder and turns the result into lines of text that can be
// compared as a whole. The folder is described by library type, kind, id and name, each of which
// the tests vary to get refusals.
Folders folderStep(Layer& l, LONG operation, LONG libType, DWORD kind, const std::string& id, const std::string& name)
{
    FolderCmd cmd{};
    cmd.hdr.objType = vyxDmObjTypeFolderCmd;
    cmd.lOperation = operation;
    // The command record holds the folder id as raw bytes, so it is filled through a cast to
    // FolderId.
    auto& folder = *reinterpret_cast<FolderId*>(cmd.folderId);
    folder.dwFlags = kFolderIdRepository;
    folder.lLibType = libType;
    folder.dwKind = kind;
    std::strncpy(folder.achRepositoryId, id.c_str(), 64);
    std::strncpy(folder.achName, name.c_str(), 64);
    plat::Variant result;
    Folders out;
    out.hr = vyxobjd_FolderCmd(reinterpret_cast<DmObj*>(&cmd), &result, &l.context);
    utlVyxList list{};
    // The result is unpacked only if it holds a folder list. After a refused command the rows stay
    // empty, and the caller looks at hr.
    if (SUCCEEDED(vyxdmobj_CacheFolderListCreateFromVariant(&list, &result))) {
        const auto* entries = static_cast<const CacheFolder*>(list.pArray.get());
        for (DWORD i = 0; entries && i < list.dwNumInList; ++i) {
            // The count is optional: bit 0 of the access word tells whether the entry has one, at
            // byte 816. Without that bit the row shows -1, which keeps "no count given" apart from
            // a count of 0.
            LONG count = -1;
            if (entries[i].desktop.dwAccess & 1)
                std::memcpy(&count, reinterpret_cast<const BYTE*>(&entries[i]) + 816, sizeof count);
            out.rows.push_back(std::to_string(entries[i].desktop.folder.dwKind) + " " +
                               entries[i].desktop.folder.achRepositoryId + " " + entries[i].desktop.folder.achName + " " +
                               std::to_string(count));
        }
        vyxdmobj_CacheFolderListFree(&list);
    }
    return out;
}

// Goes down from the root to the room, the cabinet and the binder, using the id found at one level
// to ask for the next. A row such as "0 Library Library 1" reads: kind 0, id, name, count 1. A
// room's id is its name, while cabinets and binders have ids of their own.
TEST(ObjdFolders, RoomsCabinetsAndBindersStepByStep)
{
    Layer l;
    using V = std::vector<std::string>;
    Folders rooms = folderStep(l, 2, vyxLibTypeVelcorDoc, 0, kFolderRootId, "");
    EXPECT_EQ(rooms.hr, S_OK);
    EXPECT_EQ(rooms.rows, V{"0 Library Library 1"});
    Folders cabinets = folderStep(l, 2, vyxLibTypeVelcorDoc, 0, "Library", "Library");
    EXPECT_EQ(cabinets.rows, V{"1 " + l.layout.cabinet.id + " Documents 1"});
    Folders binders = folderStep(l, 2, vyxLibTypeVelcorDoc, 1, l.layout.cabinet.id, "Documents");
    EXPECT_EQ(binders.rows, V{"2 " + l.layout.binder.id + " General 0"});
    // A binder is the lowest level, so asking for the folders below it fails instead of giving an
    // empty list.
    EXPECT_EQ(folderStep(l, 2, vyxLibTypeVelcorDoc, 2, l.layout.binder.id, "General").hr, E_FAIL);
    // The last three refusals differ in their codes: an operation that isn't supported gives
    // E_FAIL, whereas a foreign library type or an empty folder id gives E_INVALIDARG.
    EXPECT_EQ(folderStep(l, 3, vyxLibTypeVelcorDoc, 0, kFolderRootId, "").hr, E_FAIL);
    EXPECT_EQ(folderStep(l, 2, vyxLibTypeHoldfastMgr, 0, kFolderRootId, "").hr, E_INVALIDARG);
    EXPECT_EQ(folderStep(l, 2, vyxLibTypeVelcorDoc, 0, "", "").hr, E_INVALIDARG);
}

// ---- Attachments ---------------------------------------------------------------------------

std::string runBase64Decode(const std::string& encoded, const std::filesystem::path& folder)
{
    // Decodes with the system's base64 tool instead of the layer's own code. An error made in the
    // same way by encoding and decoding would go unnoticed in a round trip, but not here. The tool
    // must be installed where the test runs.
    vctest::writeFile(folder / "payload.b64", encoded);
    const std::string out = (folder / "payload.bin").string();
    // The paths are put in single quotes, so that blanks in the folder name don't split the
    // command.
    const std::string command = "base64 -d '" + (folder / "payload.b64").string() + "' > '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return vctest::readFile(out);
}

// Follows a file through storing and fetching in text form. The stored text is examined between
// the two steps, and the file's name, time and content are compared after it has been fetched into
// another folder.
TEST(ObjdAttachments, TextFormRestoresNameTimeAndContent)
{
    Layer l;   // the server is not this computer: the text form
    const auto folder = qantest::freshFolder();
    std::string content;
    // The bytes run 3, 10, 17 and so on, modulo 256. As 7 and 256 have no common factor, any 256
    // bytes in a row contain each byte value once, including zero and line breaks, which a text
    // form could easily damage.
    for (int i = 0; i < 40000; ++i)
        content += static_cast<char>(i * 7 + 3);
    vctest::writeFile(folder / "plan.dwg", content);
    plat::File f;
    ASSERT_EQ(f.open((folder / "plan.dwg").string(), plat::File::kWrite, plat::File::kShareNone,
                     plat::File::Disposition::kOpenExisting), 0u);
    // A time with different low and high halves shows whether they are stored and restored in the
    // right order. In the stored text they appear as "123,30000000".
    FILETIME stamp{123, 30000000};
    ASSERT_EQ(f.setTimes(nullptr, nullptr, &stamp), 0u);
    f.close();

    objd::Disp db, document;
    ASSERT_EQ(objd::openDatabase(&db, kObjdCfgDatabase, &l.context), S_OK);
    ASSERT_EQ(objd::findDocument(&document, db, "VYXTest", "one", true), S_OK);
    ASSERT_EQ(objd::attachmentStore(document, (folder / "plan.dwg").string(), &l.context), S_OK);
    ASSERT_EQ(objd::attachmentStore(document, (folder / "plan.dwg").string(), &l.context), S_OK);   // replaced, not added
    // The text form goes through a file with the ending V64 beside the original. It must be gone
    // when the call returns; the same is checked after fetching.
    EXPECT_FALSE(std::filesystem::exists(folder / "plan.V64"));

    objd::Disp item = objd::Disp();
    ASSERT_EQ(objd::callObject(&item, document, "getFirstItem", objd::args(objd::text(objd::kFileItem))), S_OK);
    std::string stored;
    ASSERT_EQ(objd::callText(&stored, item, "getValueString"), S_OK);
    // The stored text is the file name, the two halves of the time and then the encoded content,
    // separated by semicolons. The prefix is compared exactly because its length tells where the
    // encoded part begins.
    const std::string prefix = "plan.dwg;123,30000000;";
    ASSERT_EQ(stored.substr(0, prefix.size()), prefix);
    EXPECT_EQ(runBase64Decode(stored.substr(prefix.size()), folder), content);

    const auto target = folder / "out";
    std::filesystem::create_directories(target);
    std::string path;
    ASSERT_EQ(objd::attachmentFetch(&path, target.string(), true, document, &l.context), S_OK);
    EXPECT_EQ(path, (target / "plan.dwg").string());
    EXPECT_EQ(vctest::readFile(path), content);
    plat::FileStatus status;
    ASSERT_EQ(plat::fileStatus(path, &status), 0u);
    EXPECT_EQ(status.lastWriteTime.dwLowDateTime, 123u);
    EXPECT_EQ(status.lastWriteTime.dwHighDateTime, 30000000u);
    EXPECT_FALSE(std::filesystem::exists(target / "plan.V64"));
}

// The name in the stored text comes from the document, not from the caller. A name containing a
// path must be refused, since joining it to the target folder would put the file somewhere else.
TEST(ObjdAttachments, StoredNamesThatAreNotPlainFileNamesAreRefused)
{
    Layer l;
    const auto folder = qantest::freshFolder();
    objd::Disp db, document, rich;
    ASSERT_EQ(objd::openDatabase(&db, kObjdCfgDatabase, &l.context), S_OK);
    ASSERT_EQ(objd::findDocument(&document, db, "VYXTest", "evil", true), S_OK);
    ASSERT_EQ(objd::callObject(&rich, document, "createRichTextItem", objd::args(objd::text(objd::kFileItem))), S_OK);
    // The text is written straight into the item, in the form name, time, content, because storing
    // a real file would give a plain name.
    ASSERT_EQ(objd::callVoid(rich, "appendText", objd::args(objd::text("../escape.txt;1,2;eA=="))), S_OK);
    ASSERT_EQ(objd::saveDocument(document), S_OK);
    // The target is a folder inside the test folder, so that "../escape.txt" would land in the
    // test folder itself. That is the place checked after the fetch.
    std::filesystem::create_directories(folder / "in");
    std::string path;
    EXPECT_EQ(objd::attachmentFetch(&path, (folder / "in").string(), true, document, &l.context), E_FAIL);
    EXPECT_FALSE(std::filesystem::exists(folder / "escape.txt"));
}

// With a server on this computer the attachment takes the embedded way instead of the text form.
// The test adds a thumbnail, asks whether it exists, fetches it, deletes it and asks again, so the
// steps depend on their order.
TEST(ObjdAttachments, OnTheServerItselfTheFileIsEmbedded)
{
    Layer l("LOCALHOST");
    EXPECT_TRUE(objd::serverIsLocal(&l.context));
    const auto folder = qantest::freshFolder();
    vctest::writeFile(folder / "thumb.png", "picture");
    auto add = docCmd(vyxDmDocCmdDocRendition);
    add->rendition.lRenditionType = kDocRenditionThumbnail;
    add->rendition.lRenditionOp = kDocRenditionAdd;
    std::snprintf(add->docId.id.velcor.achDocId, sizeof add->docId.id.velcor.achDocId, "%s",
                  "C0000000000000000000000000000001K0000000000000000000000000000001");
    std::strncpy(add->docId.id.velcor.achVersion, "1", 9);
    std::strncpy(add->docId.id.velcor.achDraft, "0", 9);
    std::strncpy(add->achFullFileSpec, (folder / "thumb.png").c_str(), 260);
    ASSERT_EQ(run(l, *add), S_OK);

    auto exists = docCmd(vyxDmDocCmdDocRendition);
    exists->docId = add->docId;
    exists->rendition.lRenditionType = kDocRenditionThumbnail;
    exists->rendition.lRenditionOp = kDocRenditionGetId;
    ASSERT_EQ(run(l, *exists), S_OK);
    // The answer to "is there a thumbnail" is an id made of 64 ones, not the id of the document
    // itself. The failing call after the deletion is the other answer.
    EXPECT_EQ(std::string(exists->rendition.renditionDocId.id.velcor.achDocId), std::string(64, '1'));

    auto fetch = docCmd(vyxDmDocCmdDocRendition);
    fetch->docId = add->docId;
    fetch->rendition.lRenditionType = kDocRenditionThumbnail;
    fetch->rendition.lRenditionOp = kDocRenditionGetWithFile;
    std::filesystem::create_directories(folder / "got");
    std::strncpy(fetch->achWorkingFolder, (folder / "got").c_str(), 260);
    ASSERT_EQ(run(l, *fetch), S_OK);
    EXPECT_EQ(vctest::readFile(folder / "got" / "thumb.png"), "picture");

    // Deleting every thumbnail of the document (no version given).
    auto del = docCmd(vyxDmDocCmdDocRendition);
    del->rendition.lRenditionType = kDocRenditionThumbnail;
    del->rendition.lRenditionOp = kDocRenditionDelete;
    // Copies 65 bytes, the 64 characters and the terminator. Version and draft are deliberately
    // left empty, which is the case where vyxobjd_ThumbnailBuildKey gives a pattern for the whole
    // document.
    std::memcpy(del->docId.id.velcor.achDocId, add->docId.id.velcor.achDocId, 65);
    ASSERT_EQ(run(l, *del), S_OK);
    auto after = docCmd(vyxDmDocCmdDocRendition);
    // Asks with version and draft again, as before the deletion. The failure shows that the
    // thumbnail of this version went along with the rest.
    after->docId = add->docId;
    after->rendition.lRenditionType = kDocRenditionThumbnail;
    after->rendition.lRenditionOp = kDocRenditionGetId;
    EXPECT_EQ(run(l, *after), E_FAIL);

    auto none = docCmd(vyxDmDocCmdDocRendition);
    none->rendition.lRenditionType = kDocRenditionThumbnail;
    none->rendition.lRenditionOp = kDocRenditionGetWithFile;
    none->docId = add->docId;
    EXPECT_EQ(run(l, *none), E_FAIL);   // no folder
}

}  // namespace

namespace {

// A configuration search record: its kind, selector and result kind.
struct CfgSearch {
    // The search record, used for both the question and the answer: the search writes counters
    // back into it, which the tests read with word().
    std::unique_ptr<VyxSearch> record = std::make_unique<VyxSearch>();
    // The found entries. They aren't freed with the struct, because the right way to free them
    // depends on the result kind; the tests do it with the matching function.
    utlVyxList found{};
    // Mind the order of the arguments: the selector goes into the criteria flags and the result
    // kind into the sub-type. The record is cleared completely first, so filter bytes a test
    // doesn't set count as zero.
    CfgSearch(LONG kind, LONG selector, LONG resultKind)
    {
        std::memset(static_cast<void*>(record.get()), 0, sizeof *record);
        record->hdr.objType = vyxDmObjTypeVyxSearch;
        record->lSearchType = kind;
        record->lSubType = resultKind;
        record->dwCriteriaFlags = static_cast<DWORD>(selector);
    }
    // Filters and counters without a named field are reached by their byte offset from the start
    // of the record.
    BYTE* at(std::size_t offset) { return reinterpret_cast<BYTE*>(record.get()) + offset; }
    LONG word(std::size_t offset) { return *reinterpret_cast<LONG*>(at(offset)); }
};

// Covers three ways of asking: for whole objects of a kind, for short entries chosen by a key
// pattern, and for the members of a folder with an upper limit.
TEST(ObjdCfgSearch, ObjectsByKeyAndFolderMembersUpToTheMaximum)
{
    Layer l;
    ObjectList objects(3);
    objects.init<ServiceCfg>(0, vyxDmObjTypeServiceCfg, "Print A")->lServiceType = vyxServiceTypePrint;
    objects.init<ServiceCfg>(1, vyxDmObjTypeServiceCfg, "Print B")->lServiceType = vyxServiceTypePrint;
    std::strncpy(objects.at(1)->hdr.achName2, "second", 64);
    objects.init<ServiceCfg>(2, vyxDmObjTypeServiceCfg, "Alarm")->lServiceType = vyxServiceTypeAlarm;
    Request write(1);
    ASSERT_EQ(vyxobjd_ObjectListWrite(&write.record, &objects.list, &l.context), S_OK);

    {   // every object of the kind, whole, read in place
        // With result kind 1 the list holds complete objects in slots of the largest size, so the
        // entries are stepped through with that size. With kind 2, below, they are PartialObject
        // entries.
        CfgSearch s(1, 0, 1);
        s.record->lObjKind = vyxDmObjTypeServiceCfg;
        *reinterpret_cast<LONG*>(s.at(1856)) = 1;   // include all
        ASSERT_EQ(vyxobjd_CfgSearch(asDmObj(s.record.get()), &s.found, &l.context), S_OK);
        ASSERT_EQ(s.found.dwNumInList, 3u);
        std::vector<std::pair<std::string, LONG>> got;
        for (DWORD i = 0; i < 3; ++i) {
            auto* o = reinterpret_cast<ServiceCfg*>(static_cast<BYTE*>(s.found.pArray.get()) + i * kDmObjLargestSize);
            got.emplace_back(o->hdr.achName, o->lServiceType);
        }
        // Sorted before comparing, so the test doesn't depend on the order in which the search
        // returns them.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, (std::vector<std::pair<std::string, LONG>>{
                           {"Alarm", vyxServiceTypeAlarm}, {"Print A", vyxServiceTypePrint}, {"Print B", vyxServiceTypePrint}}));
        vyxdmobj_ObjectListFree(&s.found);
    }
    {   // a key ending in % matches by prefix; only the unnamed ones are taken
        CfgSearch s(1, 0, 2);
        s.record->lObjKind = vyxDmObjTypeServiceCfg;
        objd::DataObjPtr stored;
        ASSERT_EQ(objd::storedFormOf(&stored, objects.at(0)), S_OK);
        const std::string key = stored->achKey;   // ends in the name "Print A"
        // The final "A" of the key is replaced by %, so the pattern fits both "Print A" and "Print
        // B". Print B has a second name and isn't included, so one entry remains.
        std::strcpy(reinterpret_cast<char*>(s.at(508)), (key.substr(0, key.size() - 1) + "%").c_str());
        *reinterpret_cast<LONG*>(s.at(1848)) = 1;   // include unnamed
        ASSERT_EQ(vyxobjd_CfgSearch(asDmObj(s.record.get()), &s.found, &l.context), S_OK);
        ASSERT_EQ(s.found.dwNumInList, 1u);
        EXPECT_STREQ(static_cast<PartialObject*>(s.found.pArray.get())->hdr.achName, "Print A");
        vyxdmobj_PartialObjectListFree(&s.found);
    }
    {   // selector 12 answers nothing; unknown kinds fail
        CfgSearch nothing(1, 12, 2), unknown(5, 0, 2);
        EXPECT_EQ(vyxobjd_CfgSearch(asDmObj(nothing.record.get()), &nothing.found, &l.context), S_OK);
        EXPECT_EQ(nothing.found.dwNumInList, 0u);
        EXPECT_EQ(vyxobjd_CfgSearch(asDmObj(unknown.record.get()), &unknown.found, &l.context), E_FAIL);
    }

    // Twelve members of one folder, five at most.
    ObjectList members(12);
    for (DWORD i = 0; i < 12; ++i) {
        auto* m = members.init<FolderMember>(i, vyxDmObjTypeFolderMember, "");
        m->folder.lLibType = vyxLibTypeVelcorDoc;
        std::strncpy(m->folder.achLocalId, "F0001", 10);
        m->member.lLibType = vyxLibTypeVelcorDoc;
        // The id is always 64 characters long: 56 letters, then seven zeros and one digit, or six
        // zeros and two digits from 10 on. That gives twelve different members of equal key
        // length.
        std::strncpy(m->member.id.velcor.achDocId, (std::string(56, 'A') + (i < 10 ? "0000000" : "000000") + std::to_string(i)).c_str(), 64);
    }
    ASSERT_EQ(vyxobjd_ObjectListWrite(&write.record, &members.list, &l.context), S_OK);
    CfgSearch s(11, 0, 2);
    std::strcpy(reinterpret_cast<char*>(s.at(1844)), "F0001");
    *reinterpret_cast<DWORD*>(s.at(1556)) = 5;
    ASSERT_EQ(vyxobjd_CfgSearch(asDmObj(s.record.get()), &s.found, &l.context), S_OK);
    // The limit cuts the list to five, while the counters still tell the caller that there is more
    // and that the total is 12.
    EXPECT_EQ(s.found.dwNumInList, 5u);
    EXPECT_EQ(s.word(1544), 1);    // more
    EXPECT_EQ(s.word(1564), 12);   // total
    EXPECT_STREQ(static_cast<FolderMemberEntry*>(s.found.pArray.get())->achLocalFolderId, "F0001");
    vyxdmobj_FolderMemberListFree(&s.found);
}

}  // namespace

namespace {

// The i-th request of writeQueue, of one document of its own.
void fillQueued(RendRequest* r, DWORD i, LONG kind, DWORD status)
{
    // Short id, document id, time and text are all derived from i, so a request can be rebuilt
    // later from its number alone. For i = 7 the ids are T0007 and D0007.
    std::snprintf(r->hdr.achShortId, sizeof r->hdr.achShortId, "T%04u", static_cast<unsigned>(i));
    r->docId.lLibType = vyxLibTypeVelcorDoc;
    std::snprintf(r->docId.id.velcor.achDocId, 64, "D%04u", static_cast<unsigned>(i));
    std::strncpy(r->docId.id.velcor.achVersion, "1", 9);
    std::strncpy(r->docId.id.velcor.achDraft, "0", 9);
    // A print request keeps its state in the options word, a rendition request in lValue3. The
    // record is the same memory for both, header and document id are filled in common, and the
    // cast must match the kind the slot was initialized with.
    if (kind == vyxDmObjTypePrintRequest) {
        auto* p = reinterpret_cast<PrintRequest*>(r);
        p->dwOptions = status;
        // The time rises with i from 1000 on, which fixes the order in which the queue is walked.
        p->lValue1 = 1000 + static_cast<LONG>(i);
        std::snprintf(p->achName3, 64, "print %u", static_cast<unsigned>(i));
    } else {
        r->lValue3 = static_cast<LONG>(status);
        r->lValue1 = 1000 + static_cast<LONG>(i);
        r->lValue2 = 77;
        std::snprintf(r->achName3, 64, "key %u", static_cast<unsigned>(i));
        std::strncpy(r->achName4, "second", 64);
    }
}

// Rendition and print requests of one document each, in the order of their times.
void writeQueue(Layer& l, const std::vector<std::pair<LONG, DWORD>>& requests)
{
    ObjectList objects(static_cast<DWORD>(requests.size()));
    for (DWORD i = 0; i < requests.size(); ++i) {
        const auto [kind, status] = requests[i];
        // The slots are handled as RendRequest for both kinds. That works because a slot is as
        // large as the largest object, and fillQueued casts to the print record itself.
        fillQueued(objects.init<RendRequest>(i, kind, ""), i, kind, status);
    }
    Request write(1);
    ASSERT_EQ(vyxobjd_ObjectListWrite(&write.record, &objects.list, &l.context), S_OK);
}

// The short id writeQueue gives its n-th request.
std::string requestId(int n)
{
    // Must give the same text as the short id in fillQueued, since the walk test recognizes a
    // document by these five characters at the end of its key.
    char id[16] = {};
    std::snprintf(id, sizeof id, "T%04d", n);
    return id;
}

// The stored document of writeQueue's n-th request of the kind.
objd::Disp requestDocument(Layer& l, LONG kind, int n)
{
    ObjectList objects(1);
    // Rebuilds the request from its number and takes the key from its stored form, so the document
    // is found without keeping anything from writeQueue. The status 4 is the one the tests calling
    // this have queued.
    fillQueued(objects.init<RendRequest>(0, kind, ""), static_cast<DWORD>(n), kind, 4);
    objd::DataObjPtr data;
    objd::Disp db, document;
    EXPECT_EQ(objd::storedFormOf(&data, objects.at(0)), S_OK);
    EXPECT_EQ(objd::openDatabase(&db, kObjdQueueDatabase, &l.context), S_OK);
    EXPECT_EQ(objd::findDocument(&document, db, data->achTypeName, data->achKey, false), S_OK) << n;
    return document;
}

// Removes it, as another session's delete does.
void removeRequest(Layer& l, LONG kind, int n)
{
    bool done = false;
    // Opens the document afresh and removes it through that handle. A handle the caller opened
    // earlier isn't told, which is just the situation of a second session.
    EXPECT_EQ(objd::callBool(&done, requestDocument(l, kind, n), "remove", objd::args(objd::boolean(true))), S_OK) << n;
}

// The same two queues are searched with different modes. A rendition status has its state in the
// low bits and the hold in bit 4: 20 is 16 + 4, and 18 is 16 + 2. A print status has its state
// from bit 9 on: 2048 >> 9 is 4, 512 >> 9 is 1, and 8192 is the hold bit.
TEST(ObjdCfgSearch, RequestQueuesFilterTheirStatusWords)
{
    Layer l;
    writeQueue(l, {{vyxDmObjTypeRendRequest, 4}, {vyxDmObjTypeRendRequest, 20}, {vyxDmObjTypeRendRequest, 3},
                   {vyxDmObjTypeRendRequest, 18}, {vyxDmObjTypePrintRequest, 512}, {vyxDmObjTypePrintRequest, 2048},
                   {vyxDmObjTypePrintRequest, 2048 | 8192}});
    struct Case {
        LONG selector;
        LONG mode;
        DWORD state;
        std::vector<std::string> keys;   // of the requests taken, in view order
    };
    const Case cases[] = {
        {3, 0, 0, {"key 0"}},                       // state 4 taken; the hold bit (20) and state 3 are not
        {3, 1, 3, {"key 2"}},
        {3, 4, 0, {"key 3"}},                       // 18: state 2, held
        {3, 9, 0, {"key 0", "key 1", "key 2", "key 3"}},
        {2, 0, 0, {"print 5"}},                     // 2048 is state 4; 512 is state 1; bit 13 holds
        {2, 1, 1, {"print 4"}},
        {2, 4, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "selector " << c.selector << " mode " << c.mode);
        CfgSearch s(1, c.selector, 2);
        *reinterpret_cast<LONG*>(s.at(1844)) = c.mode;
        *reinterpret_cast<DWORD*>(s.at(1848)) = c.state;
        ASSERT_EQ(vyxobjd_CfgSearch(asDmObj(s.record.get()), &s.found, &l.context), S_OK);
        // Print and rendition summaries have different sizes, 980 and 912 bytes. The size is
        // needed both to step through the entries and to free the list.
        const std::size_t size = c.selector == 2 ? 980 : 912;
        std::vector<std::string> keys;
        for (DWORD i = 0; i < s.found.dwNumInList; ++i)
            keys.emplace_back(reinterpret_cast<const char*>(static_cast<BYTE*>(s.found.pArray.get()) + i * size));
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(s.word(1564), c.selector == 2 ? 3 : 4);   // every request of the queue is a candidate
        // Two counters are kept apart: the one at 1564 counts what was looked at, whatever the
        // filter, and the one at 1576 counts what passed it. For selector 3 and mode 0 they are 4
        // and 1.
        EXPECT_EQ(s.word(1576), static_cast<LONG>(keys.size()));
        vyxutil_utlVyxListFree(&s.found, nullptr, static_cast<DWORD>(size));
    }

    // The summary of a rendition request, byte for byte.
    CfgSearch s(1, 3, 2);
    ASSERT_EQ(vyxobjd_CfgSearch(asDmObj(s.record.get()), &s.found, &l.context), S_OK);
    ASSERT_EQ(s.found.dwNumInList, 1u);
    // The summary is checked at fixed byte offsets, not through a struct, because the layout
    // itself is what callers rely on. The values are those fillQueued gives request 0.
    const BYTE* e = static_cast<BYTE*>(s.found.pArray.get());
    auto word = [&](std::size_t at) { return *reinterpret_cast<const LONG*>(e + at); };
    EXPECT_STREQ(reinterpret_cast<const char*>(e), "key 0");
    EXPECT_STREQ(reinterpret_cast<const char*>(e + 65), "T0000");
    EXPECT_EQ(word(144), 1000);
    EXPECT_EQ(word(148), 77);
    EXPECT_EQ(word(152), 4);
    EXPECT_EQ(word(156), 0);
    EXPECT_STREQ(reinterpret_cast<const DocId*>(e + 160)->id.velcor.achDocId, "D0000");
    EXPECT_STREQ(reinterpret_cast<const char*>(e + 800), "second");
    vyxdmobj_RendRequestObjectListFree(&s.found);
}

// Requests removed from the queue while the walk stands on one: the view no
// longer knows the removed document's place, and the walk once ended there,
// a part of the queue answered as the whole. It goes on with the documents
// it has not been through; a removed one not yet reached is not listed.
TEST(ObjdCfgSearch, RequestsRemovedDuringTheWalkEndNoQueueEarly)
{
    // Says at which request the walk stands when others vanish, which ones vanish, and what must
    // still be listed. In the second case request 1 has already been reached and stays listed,
    // request 2 goes before its turn and is missing, and the walk must still arrive at 3.
    struct Case {
        const char* what;
        int standingOn;
        std::vector<int> removed;
        std::vector<std::string> keys;
    } cases[] = {
        {"the one the walk stands on", 1, {1}, {"key 0", "key 1", "key 2", "key 3"}},
        {"that one and the next", 1, {1, 2}, {"key 0", "key 1", "key 3"}},
        {"the next only", 1, {2}, {"key 0", "key 1", "key 3"}},
        {"the last, while on it", 3, {3}, {"key 0", "key 1", "key 2", "key 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh layer and queue, because the removals change what is stored.
        Layer l;
        writeQueue(l, {{vyxDmObjTypeRendRequest, 4}, {vyxDmObjTypeRendRequest, 4}, {vyxDmObjTypeRendRequest, 4},
                       {vyxDmObjTypeRendRequest, 4}});
        // The hook is called with the document the walk is on. It does nothing until the key ends
        // in the wanted short id, and then removes the requests at precisely that point of the
        // walk.
        objd::queueWalkHook() = [&](const objd::Disp& document) {
            std::string key;
            objd::readTextItem(&key, document, objd::kKeyItem);
            // The length is tested first: for a key shorter than five characters, size() - 5 would
            // wrap round to a huge position.
            if (key.size() < 5 || key.compare(key.size() - 5, 5, requestId(c.standingOn)) != 0)
                return;
            for (int removed : c.removed)
                removeRequest(l, vyxDmObjTypeRendRequest, removed);
        };
        CfgSearch s(1, 3, 2);
        *reinterpret_cast<LONG*>(s.at(1844)) = 9;   // every state
        const HRESULT hr = vyxobjd_CfgSearch(asDmObj(s.record.get()), &s.found, &l.context);
        // The hook is taken away before the result is checked. A failing ASSERT leaves the test at
        // once, and the hook would stay behind with references to variables that no longer exist.
        objd::queueWalkHook() = nullptr;
        ASSERT_EQ(hr, S_OK);
        std::vector<std::string> keys;
        for (DWORD i = 0; i < s.found.dwNumInList; ++i)
            keys.emplace_back(reinterpret_cast<const char*>(static_cast<BYTE*>(s.found.pArray.get()) + i * 912));
        EXPECT_EQ(keys, c.keys);
        vyxdmobj_RendRequestObjectListFree(&s.found);
    }
}

// A change of a request only (a modify) that another session removed since
// it was read: before the change looked it up, or between the look-up and
// the save. Both fail with the library's "no such document"; nothing is
// written, where the save once wrote the items of a document no longer
// there and answered success.
TEST(ObjdStoredObjects, AChangeOfARequestRemovedMeanwhileFailsAndWritesNothing)
{
    Layer l;
    writeQueue(l, {{vyxDmObjTypeRendRequest, 4}});
    ObjectList objects(1);
    // The object is first rebuilt with the fields that make up its key and then read, so the
    // change is based on what is stored, as in a real session.
    fillQueued(objects.init<RendRequest>(0, vyxDmObjTypeRendRequest, ""), 0, vyxDmObjTypeRendRequest, 4);
    Request read(2);
    ASSERT_EQ(vyxobjd_ObjectListRead(&read.record, &objects.list, &l.context), S_OK);
    // This option restricts the write to documents that exist. The write without it, as in
    // writeQueue, creates them.
    Request change(1, static_cast<LONG>(kObjectCmdStoredOnly));
    ASSERT_EQ(vyxobjd_ObjectListWrite(&change.record, &objects.list, &l.context), S_OK) << "stored: changed";

    // Removed between the change's look-up and its save.
    objd::Disp opened = requestDocument(l, vyxDmObjTypeRendRequest, 0);
    removeRequest(l, vyxDmObjTypeRendRequest, 0);
    ASSERT_EQ(objd::writeTextItem(opened, "VYXText2", "changed"), S_OK);
    // Writing the item still succeeds, as it changes just the opened document. The loss is noticed
    // when saving, which is why the result of the save must be passed on.
    EXPECT_EQ(objd::saveDocument(opened), objd::kObjdDocumentMissing);
    EXPECT_TRUE(FAILED(vyxobjd_ObjectListRead(&read.record, &objects.list, &l.context))) << "not made again";

    // Removed before the change: not made again either.
    EXPECT_EQ(vyxobjd_ObjectListWrite(&change.record, &objects.list, &l.context), objd::kObjdDocumentMissing);
    EXPECT_TRUE(FAILED(vyxobjd_ObjectListRead(&read.record, &objects.list, &l.context)));
    CfgSearch s(1, 3, 2);
    *reinterpret_cast<LONG*>(s.at(1844)) = 9;
    // Looks at the queue as a whole: mode 9 takes every state, so a request made again under any
    // status would show up here.
    ASSERT_EQ(vyxobjd_CfgSearch(asDmObj(s.record.get()), &s.found, &l.context), S_OK);
    EXPECT_EQ(s.found.dwNumInList, 0u);
    vyxdmobj_RendRequestObjectListFree(&s.found);
}

// Checks paging, counting without entries, and the counters of an empty queue. Of the 50 requests
// the 25 with odd numbers have state 4 and pass the default mode.
TEST(ObjdCfgSearch, RequestQueuePagesAndCountsOnly)
{
    Layer l;
    std::vector<std::pair<LONG, DWORD>> requests;
    for (int i = 0; i < 50; ++i)
        requests.push_back({vyxDmObjTypeRendRequest, i % 2 ? 4u : 3u});
    writeQueue(l, requests);

    CfgSearch s(1, 3, 2);
    *reinterpret_cast<DWORD*>(s.at(1556)) = 10;
    *reinterpret_cast<LONG*>(s.at(1572)) = 5;   // rows returned by earlier pages
    ASSERT_EQ(vyxobjd_CfgSearch(asDmObj(s.record.get()), &s.found, &l.context), S_OK);
    ASSERT_EQ(s.found.dwNumInList, 10u);
    EXPECT_EQ(s.word(1544), 1);
    EXPECT_EQ(s.word(1564), 50);
    // The 5 given as rows already returned is added to, not skipped: 5 + 10 makes 15. The page
    // itself starts at the first match, so its tenth entry is the tenth odd request, number 19.
    EXPECT_EQ(s.word(1572), 15);
    // Only state-4 requests pass mode 0: the odd ones, in time order.
    EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<BYTE*>(s.found.pArray.get()) + 9 * 912), "key 19");
    vyxdmobj_RendRequestObjectListFree(&s.found);

    // With the word at 1548 set, the search fills in the total but returns no entries, and the
    // array isn't even allocated.
    CfgSearch count(1, 3, 2);
    *reinterpret_cast<LONG*>(count.at(1548)) = 1;
    ASSERT_EQ(vyxobjd_CfgSearch(asDmObj(count.record.get()), &count.found, &l.context), S_OK);
    EXPECT_EQ(count.word(1564), 50);
    EXPECT_EQ(count.found.dwNumInList, 0u);
    EXPECT_EQ(count.found.pArray.get(), nullptr);

    CfgSearch empty(1, 11, 2);
    *reinterpret_cast<LONG*>(empty.at(1572)) = 9;
    ASSERT_EQ(vyxobjd_CfgSearch(asDmObj(empty.record.get()), &empty.found, &l.context), S_OK);
    // With nothing to return, the running number of rows is set back to 0, although the caller
    // passed 9.
    EXPECT_EQ(empty.word(1572), 0);
    EXPECT_EQ(empty.found.dwNumInList, 0u);
}

// Two holds of the same type are written, one on the document C1K1 and one on another. The search
// names both type and document, so just the document tells them apart and the "audit" hold is the
// answer.
TEST(ObjdCfgSearch, HoldRequestsOfADocument)
{
    Layer l;
    ObjectList objects(2);
    for (DWORD i = 0; i < 2; ++i) {
        auto* h = objects.init<HoldRequest>(i, vyxDmObjTypeHoldRequest, i ? "h2" : "h1");
        h->lHoldType = 4;
        std::strncpy(h->achHoldText4, i ? "legal" : "audit", 64);
        std::strncpy(h->achHoldName, i ? "h2" : "h1", 64);
        heldDocument(h->docId);
        if (i)
            std::strncpy(h->docId.id.velcor.achDocId, "OTHER", 64);
    }
    Request write(1);
    ASSERT_EQ(vyxobjd_ObjectListWrite(&write.record, &objects.list, &l.context), S_OK);
    CfgSearch s(1, 7, 7);
    *reinterpret_cast<LONG*>(s.at(1844)) = 4;
    // The document id of the filter begins 76 bytes after the hold type. It is filled by the same
    // function as the written request, so library type, version and draft agree as well.
    heldDocument(*reinterpret_cast<DocId*>(s.at(1844 + 76)));
    ASSERT_EQ(vyxobjd_CfgSearch(asDmObj(s.record.get()), &s.found, &l.context), S_OK);
    ASSERT_EQ(s.found.dwNumInList, 1u);
    const BYTE* e = static_cast<BYTE*>(s.found.pArray.get());
    EXPECT_EQ(*reinterpret_cast<const LONG*>(e + 88), 4);
    EXPECT_STREQ(reinterpret_cast<const char*>(e + 92), "audit");
    EXPECT_STREQ(reinterpret_cast<const DocId*>(e + 224)->id.velcor.achDocId, "C1K1");
    vyxdmobj_HoldRequestObjectListFree(&s.found);
}

// The first half searches folder links for the children of a path, the second the access entries
// of one folder.
TEST(ObjdCfgSearch, FolderLinksAndFolderAccess)
{
    Layer l;
    auto folder = [](FolderId& f, const char* id) {
        f.lLibType = vyxLibTypeVelcorDoc;
        std::strncpy(f.achLocalId, id, 10);
    };
    ObjectList links(3);
    // A link holds the whole path from the root, and its last node is the child. F3 therefore
    // appears below F1, with a path of three nodes.
    const std::vector<std::vector<const char*>> paths = {{kFolderRootId, "F1"}, {kFolderRootId, "F2"},
                                                         {kFolderRootId, "F1", "F3"}};
    for (DWORD i = 0; i < 3; ++i) {
        auto* link = links.init<FolderLink>(i, vyxDmObjTypeFolderLink, "");
        link->lNodeCount = static_cast<LONG>(paths[i].size());
        for (std::size_t n = 0; n < paths[i].size(); ++n)
            folder(link->aNodes[n], paths[i][n]);
    }
    Request write(1);
    ASSERT_EQ(vyxobjd_ObjectListWrite(&write.record, &links.list, &l.context), S_OK);

    // Returns the ids of the folders directly below a path. The number of nodes goes in front and
    // the nodes follow as an array of folder ids; the result is sorted so that the order found
    // doesn't matter.
    auto children = [&](std::vector<const char*> path) {
        CfgSearch s(8, 1, 2);
        *reinterpret_cast<LONG*>(s.at(1844)) = static_cast<LONG>(path.size());
        for (std::size_t n = 0; n < path.size(); ++n)
            folder(reinterpret_cast<FolderId*>(s.at(1848))[n], path[n]);
        EXPECT_EQ(vyxobjd_CfgSearch(asDmObj(s.record.get()), &s.found, &l.context), S_OK);
        std::vector<std::string> ids;
        for (DWORD i = 0; i < s.found.dwNumInList; ++i)
            ids.emplace_back(static_cast<FolderId*>(s.found.pArray.get())[i].achLocalId);
        std::sort(ids.begin(), ids.end());
        vyxdmobj_FolderIdListFree(&s.found);
        return ids;
    };
    // F3 lies two levels below the root and must not be listed here, although its path begins with
    // the root as well.
    EXPECT_EQ(children({kFolderRootId}), (std::vector<std::string>{"F1", "F2"}));
    EXPECT_EQ(children({kFolderRootId, "F1"}), (std::vector<std::string>{"F3"}));
    EXPECT_EQ(children({kFolderRootId, "F2"}), std::vector<std::string>{});

    ObjectList access(3);
    const std::tuple<LONG, const char*, LONG> grants[] = {{31, "ann", 5}, {30, "staff", 2}, {31, "bob", 7}};
    for (DWORD i = 0; i < 3; ++i) {
        auto* a = access.init<FolderAccess>(i, vyxDmObjTypeFolderAccess, "");
        // The first two grants belong to F1 and the third to F2, so a search for F1 that ignored
        // the folder would return bob too.
        folder(a->folder, i < 2 ? "F1" : "F2");
        a->lNumber = std::get<0>(grants[i]);
        std::strncpy(a->achName, std::get<1>(grants[i]), 64);
        a->lValue = std::get<2>(grants[i]);
    }
    ASSERT_EQ(vyxobjd_ObjectListWrite(&write.record, &access.list, &l.context), S_OK);
    CfgSearch s(10, 0, 2);
    std::strcpy(reinterpret_cast<char*>(s.at(1848)), "F1");
    ASSERT_EQ(vyxobjd_CfgSearch(asDmObj(s.record.get()), &s.found, &l.context), S_OK);
    std::vector<std::tuple<LONG, std::string, LONG>> got;
    for (DWORD i = 0; i < s.found.dwNumInList; ++i) {
        const auto& e = static_cast<FolderAccessEntry*>(s.found.pArray.get())[i];
        // The fields change place on the way out: lNumber of the stored object comes back as the
        // object kind in the entry's header, and lValue as its level.
        got.emplace_back(e.hdr.objType, e.hdr.achName, e.lLevel);
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::tuple<LONG, std::string, LONG>>{{30, "staff", 2}, {31, "ann", 5}}));
    vyxutil_utlVyxListFree(&s.found, nullptr, sizeof(FolderAccessEntry));
}

}  // namespace

namespace {

// A configuration link joins a parent and a child, each given by kind and name. The three modes
// ask for the children of a parent, the parents of a child, and the links whose text names an
// object.
TEST(ObjdCfgSearch, ConfigurationLinksByParentChildAndText)
{
    Layer l;
    const LONG group = vyxDmObjTypeGroupCfg, user = vyxDmObjTypeUserCfg;
    const std::vector<std::pair<std::pair<LONG, const char*>, std::pair<LONG, const char*>>> pairs = {
        {{group, "Eng"}, {user, "ann"}}, {{group, "Eng"}, {user, "bob"}}, {{group, "Eng"}, {group, "Sub"}},
        {{group, "Ops"}, {user, "ann"}}};
    ObjectList links(static_cast<DWORD>(pairs.size()));
    for (DWORD i = 0; i < pairs.size(); ++i) {
        auto* link = links.init<CfgLink>(i, vyxDmObjTypeCfgLink, "");
        link->lNodeCount = 2;
        link->aNodes[0].objType = pairs[i].first.first;
        std::strncpy(link->aNodes[0].achName, pairs[i].first.second, 64);
        link->aNodes[1].objType = pairs[i].second.first;
        std::strncpy(link->aNodes[1].achName, pairs[i].second.second, 64);
    }
    Request write(1);
    ASSERT_EQ(vyxobjd_ObjectListWrite(&write.record, &links.list, &l.context), S_OK);

    // A search path of headers and a link mode; the found objects' names
    // (mode 0) or key texts.
    auto found = [&](LONG mode, std::vector<std::pair<LONG, const char*>> path) {
        CfgSearch s(1, 1, 2);
        *reinterpret_cast<LONG*>(s.at(1844)) = static_cast<LONG>(path.size());
        // The path always occupies room for kCfgLinkMaxNodes headers, however many are used. The
        // mode comes after that whole room, not directly after the last node filled in.
        auto* nodes = reinterpret_cast<DmObjHeader*>(s.at(1848));
        for (std::size_t n = 0; n < path.size(); ++n) {
            nodes[n].objType = path[n].first;
            std::strncpy(nodes[n].achName, path[n].second, 64);
        }
        *reinterpret_cast<LONG*>(s.at(1848 + kCfgLinkMaxNodes * sizeof(DmObjHeader))) = mode;
        EXPECT_EQ(vyxobjd_CfgSearch(asDmObj(s.record.get()), &s.found, &l.context), S_OK);
        std::vector<std::string> out;
        for (DWORD i = 0; i < s.found.dwNumInList; ++i) {
            const auto& p = static_cast<PartialObject*>(s.found.pArray.get())[i];
            EXPECT_EQ(p.hdr.libType, vyxLibTypeVelcorDoc);
            if (mode == 0)
                out.push_back(std::to_string(p.hdr.objType) + ":" + p.hdr.achName);
            else
                out.emplace_back(reinterpret_cast<const char*>(p.summary));
        }
        std::sort(out.begin(), out.end());
        vyxdmobj_PartialObjectListFree(&s.found);
        return out;
    };
    const std::string u = std::to_string(user), g = std::to_string(group);
    // In the last node an empty name matches any object of the kind, so the two users are found
    // but not the group Sub. In the next search the kind 0 matches any kind, and Sub is found too.
    EXPECT_EQ(found(0, {{group, "Eng"}, {user, ""}}), (std::vector<std::string>{u + ":ann", u + ":bob"}));
    EXPECT_EQ(found(0, {{group, "Eng"}, {0, ""}}), (std::vector<std::string>{g + ":Sub", u + ":ann", u + ":bob"}));
    // An unknown parent is no failure: the search returns S_OK, as found() expects of each search
    // it runs, and an empty list. The same holds for the unknown mode 7 at the end.
    EXPECT_EQ(found(0, {{group, "Nobody"}, {0, ""}}), std::vector<std::string>{});
    // By child: the parent paths of the links to ann.
    const std::vector<std::string> parents = found(1, {{user, "ann"}});
    ASSERT_EQ(parents.size(), 2u);
    // The results are sorted and the texts differ in the parent's name, so the link from Eng comes
    // before the one from Ops.
    EXPECT_NE(parents[0].find("Eng"), std::string::npos);
    EXPECT_NE(parents[1].find("Ops"), std::string::npos);
    // By text: parent and child parts of every link that names ann.
    const std::vector<std::string> texts = found(2, {{user, "ann"}});
    ASSERT_EQ(texts.size(), 2u);
    for (const std::string& t : texts)
        EXPECT_NE(t.find(std::string("\x05") + u), std::string::npos) << t;
    EXPECT_EQ(found(7, {{user, "ann"}}), std::vector<std::string>{});
}

}  // namespace

namespace {

// Builds an id from its item name alone, always at version 1, draft 0, so that links and searches
// using the same letter mean the same document.
DocId velcorId(const char* item)
{
    DocId id{};
    id.lLibType = vyxLibTypeVelcorDoc;
    std::strncpy(id.id.velcor.achDocId, item, 64);
    std::strncpy(id.id.velcor.achVersion, "1", 9);
    std::strncpy(id.id.velcor.achDraft, "0", 9);
    return id;
}

// The children found below each node, depth first: "parent>child".
void treeLinks(const CpDoc* node, std::vector<std::string>* out)
{
    // A link is written out before the links below it, and the recursion ends at nodes without
    // children. It relies on the search having returned a finite tree even when the stored links
    // form a loop.
    for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&node->children, sizeof(CpDoc)); ++i) {
        const auto* c = static_cast<const CpDoc*>(vyxutil_utlVyxListItem(&node->children, i, sizeof(CpDoc)));
        out->push_back(std::string(c->parent.id.velcor.achDocId) + ">" + c->child.id.velcor.achDocId);
        treeLinks(c, out);
    }
}

// The links form a loop, A to B to C and back to A, and A is linked to itself as well. The search
// must not follow such links for ever, and lists them only if asked to.
TEST(ObjdCfgSearch, CompoundDocumentLinksBelowADocumentWithoutLoops)
{
    Layer l;
    const std::vector<std::pair<const char*, const char*>> pairs = {{"A", "B"}, {"B", "C"}, {"C", "A"}, {"A", "A"}};
    ObjectList links(static_cast<DWORD>(pairs.size()));
    for (DWORD i = 0; i < pairs.size(); ++i) {
        auto* link = links.init<CpDoc>(i, vyxDmObjTypeCpDocLink, "");
        link->parent = velcorId(pairs[i].first);
        link->child = velcorId(pairs[i].second);
        link->lSequence = static_cast<LONG>(i + 1);
        link->lCommandId = 1;
    }
    Request write(1);
    ASSERT_EQ(vyxobjd_ObjectListWrite(&write.record, &links.list, &l.context), S_OK);

    struct Case {
        LONG direction;
        const char* document;
        LONG loops;
        DWORD depthMode;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {0, "A", 0, 0, {"A>B", "B>C"}},          // C>A and A>A lead back into the tree
        {0, "A", 0, 1, {"A>B"}},                 // one level
        {0, "A", 1, 1, {"A>A", "A>B"}},          // loops asked for
        {1, "A", 0, 1, {"C>A"}},                 // A's parents; A itself is the tree's own document
        {0, "C", 0, 0, {"C>A", "A>B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction << " " << c.document << " " << c.depthMode);
        auto search = std::make_unique<VyxSearch>();
        std::memset(static_cast<void*>(search.get()), 0, sizeof *search);
        search->hdr.objType = vyxDmObjTypeVyxSearch;
        // The settings lie behind the link record inside the search record. Direction is at their
        // start and the loop switch at byte 8; depth and flags are set through CpDocFilter on the
        // same bytes.
        BYTE* settings = reinterpret_cast<BYTE*>(search.get()) + 1840 + sizeof(CpDoc);
        std::memcpy(settings, &c.direction, sizeof(LONG));
        std::memcpy(settings + 8, &c.loops, sizeof(LONG));
        reinterpret_cast<CpDocFilter*>(settings)->dwDepthMode = c.depthMode;
        reinterpret_cast<CpDocFilter*>(settings)->dwFlags = 1u << 4;   // every relation
        // The root of the tree lives in a plain, zeroed byte buffer. The vector frees the bytes
        // but knows nothing of the object in them, so what the search hangs below the root must be
        // freed by ObjectFree first.
        std::vector<BYTE> bytes(sizeof(CpDoc));
        auto* tree = reinterpret_cast<CpDoc*>(bytes.data());
        vyxdmobj_ObjectInitialize(asDmObj(tree), vyxLibTypeVelcorDoc, vyxDmObjTypeCpDocLink, nullptr);
        (c.direction == 0 ? tree->parent : tree->child) = velcorId(c.document);
        // The tree is both question and answer. Searching downwards, the document to start from
        // stands in its parent field, upwards in its child field, and the links found are added as
        // its children.
        ASSERT_EQ(vyxobjd_CpDocListSearch(asDmObj(search.get()), asDmObj(tree), &l.context), S_OK);
        std::vector<std::string> found;
        treeLinks(tree, &found);
        EXPECT_EQ(found, c.found);
        vyxdmobj_ObjectFree(asDmObj(tree));
    }
}

// The shared assembly: each case's tree, entries and order.
TEST(ObjdCfgSearch, EverySwitchListsTheSameTreeInTheSameOrder)
{
    // Uses the links and cases of the shared test support, so the expected trees here are tied to
    // data defined there. The links are written once and searched with every case, as searching
    // doesn't change them.
    Layer l;
    const auto& cases = qantest::cpDocCaseLinks();
    ObjectList links(static_cast<DWORD>(cases.size()));
    for (DWORD i = 0; i < cases.size(); ++i) {
        auto* link = links.init<CpDoc>(i, vyxDmObjTypeCpDocLink, "");
        link->parent = velcorId(cases[i].from);
        link->child = velcorId(cases[i].to);
        // The ids are made at version 1, so just a link to version 2 needs its child's version
        // changed.
        if (cases[i].toVersion == 2)
            std::strncpy(link->child.id.velcor.achVersion, "2", 9);
        link->lSequence = cases[i].sequence;
        link->lRelationFromFlag = cases[i].relationFrom;
        link->lCommandId = 1 + cases[i].relationFrom;   // a reference is a link of its own beside the plain one
    }
    Request write(1);
    ASSERT_EQ(vyxobjd_ObjectListWrite(&write.record, &links.list, &l.context), S_OK);

    // The links come in the order of their keys, the child's name first.
    const std::map<std::string, std::string> trees = {
        {"children, every level", "(asm>part@2)(asm>sub1@1(sub1>screw@1))(asm>sub2@1(sub2>r))"},
        {"children, first level", "(asm>part@2)(asm>sub1@1)(asm>sub2@1)"},
        {"children, every version", "(asm>part@1(part>screw@1))(asm>sub1@1)(asm>sub2@1(sub2>r))"},
        {"children, removed too", "(asm>part@2)(asm>screw@1-)(asm>sub1@1)(asm>sub2@1(sub2>r))"},
        {"children, repeats, first level", "(asm>part@2)(asm>screw@1-)(asm>sub1@1)(asm>sub2@1)"},
        {"children, every version and repeats, first level", "(asm>part@1)(asm>part@2)(asm>sub1@1)(asm>sub2@1)"},
        {"parents of the screw, every level", "(sub1>screw@1(asm>sub1@1))(sub2>screw@1)(part>screw@1)"},
        {"parents of the screw, first level", "(sub1>screw@1)(sub2>screw@1)(part>screw@1)"},
        {"parents of the part, every level", "(asm>part@1)(sub1>part@1(screw>sub1@1))(sub2>part@1)"},
        {"parents of the part, every version", "(asm>part@1)(sub1>part@1(screw>sub1@1))(sub2>part@1)"},
        {"parents of the part, repeats round the loop once",
         "(asm>part@1)(sub1>part@1(asm>sub1@1)(screw>sub1@1(sub1>screw@1)(sub2>screw@1(asm>sub2@1))(part>screw@1)))"
         "(sub2>part@1)"},
        {"parents of the screw, repeats, first level", "(asm>screw@1-)(sub1>screw@1)(sub2>screw@1)(part>screw@1)"},
    };
    // The expected tree is found by the case's description. A case without an entry in the map
    // makes at() throw, so a new or renamed shared case needs its tree added above.
    for (const qantest::CpDocSearchCase& c : qantest::cpDocSearchCases()) {
        SCOPED_TRACE(c.what);
        auto search = std::make_unique<VyxSearch>();
        std::memset(static_cast<void*>(search.get()), 0, sizeof *search);
        search->hdr.objType = vyxDmObjTypeVyxSearch;
        BYTE* settings = reinterpret_cast<BYTE*>(search.get()) + 1840 + sizeof(CpDoc);
        // Each switch is a number at its own offset from the start of the settings. The offsets
        // are the ones this layer reads, while the cases themselves hold plain values.
        for (const auto& [offset, value] : {std::pair{0, c.direction}, {8, c.repeat}, {12, c.versions}, {16, c.removed}})
            std::memcpy(settings + offset, &value, sizeof value);
        reinterpret_cast<CpDocFilter*>(settings)->dwDepthMode = c.depthMode;
        reinterpret_cast<CpDocFilter*>(settings)->dwFlags = 1u << 4;   // every relation
        std::vector<BYTE> bytes(sizeof(CpDoc));
        auto* tree = reinterpret_cast<CpDoc*>(bytes.data());
        vyxdmobj_ObjectInitialize(asDmObj(tree), vyxLibTypeVelcorDoc, vyxDmObjTypeCpDocLink, nullptr);
        (c.direction == 0 ? tree->parent : tree->child) = velcorId(c.document);
        ASSERT_EQ(vyxobjd_CpDocListSearch(asDmObj(search.get()), asDmObj(tree), &l.context), S_OK);
        // The two functions passed in tell the shared code how to read an id of this library type:
        // its name, and whether it is version 2. The root stays in place until the text has been
        // built and is freed afterwards.
        EXPECT_EQ(qantest::cpDocCaseTree(
                      tree, [](const DocId& id) { return std::string(id.id.velcor.achDocId); },
                      [](const DocId& id) { return std::string(id.id.velcor.achVersion) == "2"; }),
                  trees.at(c.what));
        vyxdmobj_ObjectFree(asDmObj(tree));
    }
}

}  // namespace

namespace {

// These kinds aren't read from stored objects. Property definitions come from the document library
// and users from the directory, and users can't be written this way at all.
TEST(ObjdStoredObjects, PropertyDefinitionsAndUsersAreReadFromTheLibraryAndTheDirectory)
{
    Layer l;
    ObjectList definitions(3);
    definitions.init<DocPropDef>(0, vyxDmObjTypeDocPropDef, "Title");
    definitions.init<DocPropDef>(1, vyxDmObjTypeDocPropDef, "Sheet_Number");
    definitions.init<DocPropDef>(2, vyxDmObjTypeDocPropDef, "Nothing_Like_It");
    Request read(2);
    ASSERT_EQ(vyxobjd_ObjectListRead(&read.record, &definitions.list, &l.context), S_OK);
    const auto* title = reinterpret_cast<DocPropDef*>(definitions.at(0));
    EXPECT_STREQ(title->achDisplayName, "Title");
    // The two lowest flag bits are looked at together: bit 0 set means required, bit 1 clear means
    // not read-only, hence the value 1.
    EXPECT_EQ(title->dwFlags & 0x3u, 1u);           // required, not read-only
    EXPECT_EQ(title->lDefinitionWord, 1);           // a system property
    const auto* field = reinterpret_cast<DocPropDef*>(definitions.at(1));
    EXPECT_STREQ(field->hdr.achName, "Sheet_Number");
    EXPECT_STREQ(field->achDisplayName, "Sheet Number");
    EXPECT_EQ(field->lDefinitionWord, 0);
    EXPECT_EQ(field->lValueSize, 257);
    EXPECT_STREQ(reinterpret_cast<const char*>(field) + 1100, "Drawing");   // its document type
    // An unknown property doesn't make the read fail, unlike a missing generic object or an
    // unknown user; its name is emptied instead. Callers have to look at the name to notice it.
    EXPECT_STREQ(definitions.at(2)->hdr.achName, "");   // nothing found: an empty definition

    ObjectList users(1);
    // The name is written in a different case from the stored short name, which comes back as
    // "alee".
    users.init<UserCfg>(0, vyxDmObjTypeUserCfg, "ALee");
    ASSERT_EQ(vyxobjd_ObjectListRead(&read.record, &users.list, &l.context), S_OK);
    const utlVyxList& attributes = reinterpret_cast<UserCfg*>(users.at(0))->attributes;
    // A user is returned as a list of exactly 100 attributes with fixed places, which is why the
    // pager number can be checked by its index below.
    ASSERT_EQ(attributes.dwNumInList, 100u);
    std::map<std::string, std::string> values;
    for (DWORD i = 0; i < attributes.dwNumInList; ++i) {
        const auto& a = static_cast<const ProfileAttr*>(attributes.pArray.get())[i];
        // An attribute without a value has a null pointer. It is turned into an empty text,
        // because a string can't be built from null.
        values[a.achName] = a.pchValue.get() ? a.pchValue.get() : "";
    }
    EXPECT_EQ(values["ShortName"], "alee");
    EXPECT_EQ(values["PasswordDigest"], "");
    EXPECT_STREQ(static_cast<const ProfileAttr*>(attributes.pArray.get())[29].achDisplayName, "Pager number");

    ObjectList stranger(1);
    stranger.init<UserCfg>(0, vyxDmObjTypeUserCfg, "nobody");
    EXPECT_TRUE(FAILED(vyxobjd_ObjectListRead(&read.record, &stranger.list, &l.context)));
    Request write(1);
    EXPECT_EQ(vyxobjd_ObjectListWrite(&write.record, &users.list, &l.context), E_FAIL);
}

}  // namespace

namespace {

// A search of one queue with its filter words set; the summaries' texts at textAt.
std::vector<std::string> queueTexts(Layer& l, LONG selector, std::size_t entrySize, std::size_t textAt,
                                    const std::function<void(BYTE* filter)>& fill)
{
    // Runs a search of one queue and cuts one text out of each summary. Entry size and text
    // position differ between the queues, so the caller gives both.
    CfgSearch s(1, selector, 2);
    // The filter begins at byte 1844 of the record, and the offsets used in fill count from there.
    // Offset 4, for instance, is byte 1848, the state word of the queue tests above.
    fill(s.at(1844));
    EXPECT_EQ(vyxobjd_CfgSearch(asDmObj(s.record.get()), &s.found, &l.context), S_OK);
    std::vector<std::string> texts;
    for (DWORD i = 0; i < s.found.dwNumInList; ++i)
        texts.emplace_back(reinterpret_cast<const char*>(static_cast<BYTE*>(s.found.pArray.get()) + i * entrySize + textAt));
    vyxutil_utlVyxListFree(&s.found, nullptr, static_cast<DWORD>(entrySize));
    return texts;
}

// Writes as many bytes as the type of the value has, so the callers name LONG or DWORD explicitly
// where a plain number is given. Copying with memcpy avoids any demand on alignment.
template <class T>
void put(BYTE* filter, std::size_t offset, T value)
{
    std::memcpy(filter + offset, &value, sizeof value);
}
void putText(BYTE* filter, std::size_t offset, const char* text) { std::strcpy(reinterpret_cast<char*>(filter + offset), text); }

// Writes two alarms, two processes and two renditions in one go and then tries the filter modes of
// each queue. The two entries of a pair differ in every field a mode looks at, so a result of one
// name shows which field decided.
TEST(ObjdCfgSearch, AlarmProcessAndDueRequestFilters)
{
    Layer l;
    // The six slots are used in pairs: 0 and 1 for alarms, 2 and 3 for processes, 4 and 5 for
    // renditions.
    ObjectList objects(6);
    struct Alarm {
        const char* name;
        LONG type, state;
        const char* object;
    };
    // The rows give name, type, state and object. State 4 is what the default mode looks for, so
    // al0 alone passes it.
    const Alarm alarms[] = {{"al0", 1, 4, "doc"}, {"al1", 2, 1, "other"}};
    for (DWORD i = 0; i < 2; ++i) {
        auto* a = objects.init<AlarmRequest>(i, vyxDmObjTypeAlarmRequest, "");
        std::snprintf(a->hdr.achShortId, sizeof a->hdr.achShortId, "A%u", static_cast<unsigned>(i));
        std::strcpy(a->achAlarmName, alarms[i].name);
        a->lValue4 = alarms[i].type;
        a->lValue3 = alarms[i].state;
        a->lValue5 = 7;
        a->lValue6 = 31;
        std::strcpy(a->achText1, alarms[i].object);
        a->lValue1 = 100 + static_cast<LONG>(i);
    }
    struct Process {
        LONG number;
        const char* text;
        LONG type, state, number2;
        const char* text2;
        LONG objectKind;
        const char* object;
    };
    const Process processes[] = {{5, "plan", 1, 4, 9, "x", 0, ""}, {6, "sheet", 2, 2, 0, "", 31, "doc"}};
    for (DWORD i = 0; i < 2; ++i) {
        auto* p = objects.init<ProcessRequest>(2 + i, vyxDmObjTypeProcessRequest, "");
        std::snprintf(p->hdr.achShortId, sizeof p->hdr.achShortId, "P%u", static_cast<unsigned>(i));
        p->lKeyNumber = processes[i].number;
        std::strcpy(p->achKeyText, processes[i].text);
        p->lValue6 = processes[i].type;
        p->lValue3 = processes[i].state;
        p->lValue5 = processes[i].number2;
        std::strcpy(p->achText4, processes[i].text2);
        p->lValue7 = processes[i].objectKind;
        std::strcpy(p->achText7, processes[i].object);
        p->lValue1 = 200 + static_cast<LONG>(i);
    }
    // Two rendition requests of state 4: one due long ago, one due next year.
    for (DWORD i = 0; i < 2; ++i) {
        auto* r = objects.init<RendRequest>(4 + i, vyxDmObjTypeRendRequest, "");
        std::snprintf(r->hdr.achShortId, sizeof r->hdr.achShortId, "R%u", static_cast<unsigned>(i));
        r->docId = velcorId(i ? "LATER" : "NOW");
        r->lValue3 = 4;
        // The due time is in seconds. The first request was due at second 1000, long past; the
        // second is due 365 * 86400 = 31,536,000 seconds from now, so the test gives the same
        // result whenever it is run.
        r->lValue2 = i ? static_cast<LONG>(std::time(nullptr)) + 365 * 86400 : 1000;
        r->lValue1 = 300 + static_cast<LONG>(i);
        std::strcpy(r->achName3, i ? "later" : "now");
    }
    Request write(1);
    ASSERT_EQ(vyxobjd_ObjectListWrite(&write.record, &objects.list, &l.context), S_OK);

    using V = std::vector<std::string>;
    // Sets the mode first and then lets the caller add the fields that mode compares. Without such
    // a function just the mode is set and the rest of the filter stays zero.
    auto alarm = [&](LONG mode, const std::function<void(BYTE*)>& more = {}) {
        return queueTexts(l, 4, 288, 28, [&](BYTE* f) {
            put(f, 0, mode);
            if (more)
                more(f);
        });
    };
    EXPECT_EQ(alarm(0), V{"al0"});
    EXPECT_EQ(alarm(3, [](BYTE* f) { put<LONG>(f, 76, 2); }), V{"al1"});
    EXPECT_EQ(alarm(1, [](BYTE* f) { put<DWORD>(f, 4, 1); }), V{"al1"});
    EXPECT_EQ(alarm(2, [](BYTE* f) { putText(f, 8, "al1"); }), V{"al1"});
    // An object is named by two numbers and a text. Both alarms share the numbers 7 and 31, so the
    // text alone separates "doc" from "other".
    auto sameObject = [](BYTE* f) {
        put<LONG>(f, 80, 7);
        put<LONG>(f, 84, 31);
        putText(f, 88, "doc");
    };
    EXPECT_EQ(alarm(6, sameObject), V{"al0"});
    // Mode 7 requires object and alarm name together. The object belongs to al0 and the name to
    // al1, so no alarm satisfies both.
    EXPECT_EQ(alarm(7, [&](BYTE* f) { sameObject(f); putText(f, 8, "al1"); }), V{});

    auto process = [&](LONG mode, const std::function<void(BYTE*)>& more = {}) {
        return queueTexts(l, 6, 484, 12, [&](BYTE* f) {
            put(f, 0, mode);
            if (more)
                more(f);
        });
    };
    EXPECT_EQ(process(0), V{"plan"});
    // The key number and the key text must both match, and the text is compared without regard to
    // case: "SHEET" finds "sheet".
    EXPECT_EQ(process(2, [](BYTE* f) { put<LONG>(f, 8, 6); putText(f, 12, "SHEET"); }), V{"sheet"});
    EXPECT_EQ(process(3, [](BYTE* f) { put<LONG>(f, 80, 2); }), V{"sheet"});
    // This mode compares the second number and text of the process, although the filter gives them
    // in the same places that mode 2 uses for the key.
    EXPECT_EQ(process(5, [](BYTE* f) { put<LONG>(f, 8, 9); putText(f, 12, "x"); }), V{"plan"});
    EXPECT_EQ(process(6, [](BYTE* f) { put<LONG>(f, 84, 31); putText(f, 88, "doc"); }), V{"sheet"});
    EXPECT_EQ(process(7, [](BYTE* f) { put<LONG>(f, 8, 5); }), V{"plan"});
    // Process 6 exists but has type 2, so asking for number 6 with type 1 finds nothing. The next
    // search asks for the same number with its true state 2 and finds it.
    EXPECT_EQ(process(8, [](BYTE* f) { put<LONG>(f, 8, 6); put<LONG>(f, 80, 1); }), V{});
    EXPECT_EQ(process(9, [](BYTE* f) { put<LONG>(f, 8, 6); put<DWORD>(f, 4, 2); }), V{"sheet"});

    auto renditions = [&](LONG dueOnly) {
        return queueTexts(l, 3, 912, 0, [&](BYTE* f) { put<LONG>(f, 88, dueOnly); });
    };
    // Both requests have state 4 and pass the default mode. Only with the word at offset 88 set is
    // the due time compared with the present.
    EXPECT_EQ(renditions(0), (V{"now", "later"}));
    EXPECT_EQ(renditions(1), V{"now"});   // the other is not due yet
}

}  // namespace
