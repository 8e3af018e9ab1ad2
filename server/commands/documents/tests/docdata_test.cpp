// server/commands/documents/tests/docdata_test.cpp — delete, document data,
// profiles, properties, security actions, password change and document
// information, sent the client's way (driver DocIdCmd → QanCmdS → QanCdTwS
// → the object layer on a scratch repository).

#include "server/commands/documents/tests/cdtwstest.h"
#include "server/commands/documents/tests/fuzz/csvlookup_input.h"

#include "core/objects/commands/dmcmd.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "platform/module.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/session/searchresults.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/encryption.h"
#include "core/util/memory.h"
#include "core/util/safestring.h"
#include "server/commands/dispatch/cfgs/vyxcfgs.h"
#include "server/repository/holdfast/holdfast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

using namespace cdtwstest;
using cmdtest::Call;

namespace {

// A second user besides the one the fixture starts with. Tests add him with this password and log
// in as him where a request has to come from someone who is not the administrator.
inline constexpr const char* kClerk = "clerk";
inline constexpr const char* kClerkPassword = "clerk-secret";

// Passwords travel encrypted in a command, so this gives the text form that the password command's
// fields take. A failed encryption fails the test but does not stop it, and the zeroed buffer
// keeps the returned text terminated.
std::string encrypted(const char* password)
{
    char text[kDocCmdPasswordSize] = {};
    // Goes in as the capacity of the buffer, which has the size of the command's password field,
    // so the result fits there when it is copied.
    DWORD size = sizeof text;
    EXPECT_TRUE(vyxutil_utlStringEncrypt(text, &size, password, static_cast<DWORD>(std::strlen(password)), nullptr, 0));
    return text;
}

// The document command code of a DocCmd call's variant.
LONG docCmdCode(const VARIANT* form)
{
    // Stays null if the variant does not hold a document command. The function then answers 0, and
    // that 0 is what the intercept records.
    DmObj* record = nullptr;
    LONG code = 0;
    if (SUCCEEDED(vyxdmobj_DocCmdAllocCreateFromVariant(&record, form)))
        code = reinterpret_cast<DocCmd*>(record)->docCmd;
    // Runs on both paths, after the code has been copied out of the record.
    vyxdmobj_DocCmdAllocFree(&record);
    return code;
}

// Documents with a document item type, on the real driver (RealDocData) or
// on the double (DocData: the DocCmd codes the object layer is asked for,
// and faults injected into them).
template <class Base>
class DocDataOn : public Base {
protected:
    using Base::driver;
    using Base::setup;

    // The base fixture has to be set up first, because the hooks are installed on its driver.
    void SetUp() override
    {
        Base::SetUp();
        // Decided at compile time: the discarded branch is not instantiated for the real drivers,
        // so their classes need no cfgServer or intercept member.
        if constexpr (std::is_same_v<Base, Documents>) {
            // Configuration commands go to the configuration dispatcher; one
            // without objects (the administrator test) comes without a list.
            d()->cfgServer = [this](::CfgCmd* c, utlVyxList* objects) {
                // An empty list is turned into a null one here, which is how the dispatcher gets a
                // command without objects.
                return VyxCfgServerListCmd(c, objects->dwNumInList ? objects : nullptr, nullptr, nullptr, d());
            };
            // Every DocCmd code the object layer is asked for, in order.
            d()->intercept = [this](Call call, VARIANT* first, VARIANT*) -> std::optional<HRESULT> {
                if (call == Call::DocCmd && first) {
                    // The code is recorded before the faults are looked up, so a command that is
                    // refused by injection still shows up in codes.
                    const LONG code = docCmdCode(first);
                    codes.push_back(code);
                    if (auto it = faults.find(code); it != faults.end())
                        return it->second;
                }
                // No value means that the double handles the call itself. Returning an HRESULT
                // answers the call without it.
                return std::nullopt;
            };
        }
    }
    // Returns the driver under its concrete type, so tests can reach members that only one kind of
    // driver has.
    auto* d() { return driver.get(); }

    // Hides the base method of the same name. The codes are cleared afterwards, so a test sees
    // only the document commands that its own requests cause, not those of storing the document.
    DocId addDocument(const std::string& name)
    {
        const DocId id = Base::addDocument(name, "content of " + name);
        codes.clear();
        return id;
    }

    // An id of the right library type that names no stored document, so requests fail at the
    // lookup and not on a malformed id.
    static DocId unknownId()
    {
        if constexpr (Base::kBrixom || Base::kVelcor)
            return Base::missingDocument();
        DocId id{};
        vyxdmobj_DocIdSetIdAndVersion(&id, vyxLibTypeHoldfastMgr, "NOSUCHITEM0000000000000000", "1");
        return id;
    }
    // The version an id names; in a document library its version and draft.
    static std::string versionOf(const DocId& id)
    {
        // A version alone does not tell two drafts apart here, so both go into the text: version
        // "2" with draft "1" gives "2.1".
        if constexpr (Base::kVelcor)
            return std::string(id.id.velcor.achVersion) + "." + id.id.velcor.achDraft;
        return Base::kBrixom ? id.id.brixom.achVersionId : id.id.holdfast.achVersion;
    }

    // The profile of a document, through command 231.
    std::string title(const DocId& id)
    {
        Command command(231);
        DocIds ids;
        ids.add(id);
        Reply reply;
        send(d(), command, &ids, reply);
        EXPECT_EQ(reply.hr, S_OK);
        // Has to start zeroed, as the next call fills it from the reply's variant. The list is
        // freed again below, after the title has been copied into a string.
        utlVyxList profiles{};
        EXPECT_EQ(vyxdmobj_DocProfileListCreateFromVariant(&profiles, &reply.extra), S_OK);
        // The two texts in parentheses keep a missing profile and an unreadable title apart from a
        // title that is really empty, which comes back as "".
        std::string value = "(no profile)";
        // One id was sent, so exactly one profile is expected. Any other count leaves "(no
        // profile)" as the answer and the comparison in the test fails.
        if (profiles.dwNumInList == 1) {
            char text[128] = {};
            auto* profile = static_cast<DmObj*>(profiles.pArray.get());
            value = SUCCEEDED(vyxdmobj_DocProfileGetAttrValue(text, sizeof text, "DcTitle", profile)) ? text
                                                                                                    : "(no title)";
        }
        vyxdmobj_DocProfileListFree(&profiles);
        return value;
    }

    // Looks into the repository directly instead of sending a command, so the answer does not
    // depend on the command code under test.
    bool exists(const DocId& id)
    {
        if constexpr (Base::kVelcor)
            return driver->holdsDocument(id.id.velcor.achDocId);
        if constexpr (Base::kBrixom) {
            // A separate administrator logon, so the rights of the user the test is logged in as
            // cannot hide a document.
            brxtest::Logon admin = brxtest::logon(driver->repository(), cmdtest::kAdminUser, cmdtest::kAdminPassword);
            plat::ComRef<plat::IDispatch> found;
            // The logon result is checked first, and the short circuit keeps a failed logon from
            // being used for the lookup.
            return admin.result == S_OK && admin->GetObject(brx::kTypeDocument, brxtest::text(id.id.brixom.achItemId),
                                                            brxtest::missing(), brxtest::missing(), &found.p) == S_OK;
        }
        // The query names the item id without a version, so the document counts as present while
        // some version of it is found.
        return !setup.evaluate("/" + std::string(kDocType) + "[@ITEMID = \"" + id.id.holdfast.achItemId + "\"]",
                               hf::kQueryLanguage, {})
                    .empty();
    }

    // Filled by the intercept only, so it stays empty on the real drivers.
    std::vector<LONG> codes;
    // Result to answer with, by DocCmd code. An entry holds for every later command with that code
    // until it is removed.
    std::map<LONG, HRESULT> faults;
};

using DocData = DocDataOn<Documents>;
// The real drivers of the library types; the properties tests on the
// Holdfast one, whose item type has the title property they set.
template <class Driver>
class RealDocData : public DocDataOn<DocumentsWith<Driver>> {};
// Each TYPED_TEST below runs once per driver in this list. The fixture is a dependent base there,
// which is why those tests reach its members through this->.
TYPED_TEST_SUITE(RealDocData, cmdtest::AllRealDrivers, cmdtest::RealDriverNames);
using RealHoldfastDocData = DocDataOn<RealDocuments>;

// One assignment entry of the properties command.
void assign(Command& command, int index, const char* property, const char* value, LONG mode, LONG scope = 0,
            const char* n = "")
{
    // Entries lie back to back, 536 bytes each: value (256), property (260), mode at 516, scope at
    // 520 and a 12-byte text at 524. Entry 1 therefore starts at kArgs + 536.
    const std::size_t at = kArgs + static_cast<std::size_t>(index) * 536;
    // The value comes before the property in the record, the reverse of the parameter order.
    vyxutil_utlSafeStrcpy(command.text(at), 256, value);
    vyxutil_utlSafeStrcpy(command.text(at + 256), 260, property);
    // The tests use 0 to replace the value, 1 to append to it and 3 to empty it.
    command.at<LONG>(at + 516) = mode;
    // Scope 0 changes the version the document id names, 2 the version whose number is given in n,
    // and 3 each version up to the current one. Only scope 2 needs n.
    command.at<LONG>(at + 520) = scope;
    vyxutil_utlSafeStrcpy(command.text(at + 524), 12, n);
}

// Builds an access entry whose name field holds two texts of 65 bytes each: the user's name at 0
// and the privilege set at 65.
AccessEntry entry(const char* name, DWORD kind, DWORD level, DWORD action)
{
    AccessEntry e{};
    vyxutil_utlSafeStrcpy(e.achName, 65, name);
    vyxutil_utlSafeStrcpy(e.achName + 65, 65, "ClientUserEdit");   // the repository's privilege set of the entry
    // Three values share one word: the kind in the lowest bits, the level above it and the action
    // from bit 6 up, so action 1 adds 64.
    e.dwAccess = kind | (level << kAccessEntryLevelShift) | (action << 6);
    return e;
}

// A command record carrying a security list of its own.
struct SecurityCommand : Command {
    // The list is allocated even when no entries are given. A reading command needs that empty
    // list as the place where the server puts what it finds.
    explicit SecurityCommand(LONG cmdId, std::initializer_list<AccessEntry> entries) : Command(cmdId)
    {
        vyxutil_utlMemAlloc(&cmd()->pSecurity, 1, 1, sizeof(utlVyxList));
        for (const AccessEntry& e : entries)
            vyxdmobj_SecurityListAddObject(cmd()->pSecurity.get(), &e);
    }
    // Releases the record together with the list hung on it. Tests that hang a profile on a plain
    // Command make this call themselves.
    ~SecurityCommand() { vyxdmobj_DmCmdAllocFree(&object); }
    // Copies the entries out, so the result may outlive the command. A null list gives an empty
    // vector.
    std::vector<AccessEntry> entries()
    {
        std::vector<AccessEntry> out;
        utlVyxList* list = cmd()->pSecurity.get();
        for (DWORD i = 0; list && i < list->dwNumInList; ++i)
            out.push_back(static_cast<AccessEntry*>(list->pArray.get())[i]);
        return out;
    }
};

}  // namespace

// ---- Properties and profiles ------------------------------------------------------------

TEST_F(RealHoldfastDocData, PropertiesAreAssignedInOrderAndReadBackThroughTheProfiles)
{
    const DocId id = addDocument("plan.txt");
    struct Case {
        const char* value;
        LONG mode;
        const char* expected;
    } cases[] = {
        {"Plan", 0, "Plan"},                             // replace
        {"-A", 1, "Plan-A"},                             // append
        {"0123456789012345678901234567890123456789012345678901234567890123456789", 0,
         "0123456789012345678901234567890123456789012345678901234567890123"},   // cut to the attribute's 64 bytes
        {"ignored", 3, ""},                              // emptied
    };
    // The cases share one document and build on each other: "-A" gives "Plan-A" only because
    // "Plan" was set just before. The 70-character value comes back as its first 64 characters,
    // and mode 3 ignores the value it is given.
    for (const Case& c : cases) {
        Command command(30);
        assign(command, 0, "DcTitle", c.value, c.mode);
        DocIds ids;
        ids.add(id);
        Reply reply;
        send(d(), command, &ids, reply);
        EXPECT_EQ(reply.hr, S_OK) << c.value;
        EXPECT_EQ(title(id), c.expected) << c.value;
    }
    // Two entries apply in order; an unknown property or document changes nothing and still answers 0.
    Command command(30);
    // "X" replaces and "Y" is appended, which gives "XY". Applied the other way round, the
    // replacement would come last and leave "X".
    assign(command, 0, "DcTitle", "X", 0);
    assign(command, 1, "DcTitle", "Y", 1);
    assign(command, 2, "NoSuchProperty", "Z", 0);
    DocIds ids;
    // The unknown document goes first, so the title check also shows that the command carries on
    // to the next id.
    ids.add(unknownId());
    ids.add(id);
    Reply reply;
    send(d(), command, &ids, reply);
    EXPECT_EQ(reply.hr, S_OK);
    EXPECT_EQ(title(id), "XY");
}

TEST_F(RealHoldfastDocData, PropertiesReachTheVersionTheScopeNames)
{
    const DocId first = addDocument("versions.txt");
    {
        auto item = setup.evaluate("/" + std::string(kDocType) + "[@ITEMID = \"" + first.id.holdfast.achItemId + "\"]",
                                   hf::kQueryLanguage, {})
                        .front();
        // The second version is made in the repository itself, not by a command. The item is
        // checked out before it is updated, and the update checks it in again.
        item->checkOut();
        item->update(hf::kUpdateNewVersion | hf::kUpdateCheckIn);
    }
    DocId latest = first;
    // Both versions share the item id, so changing the version number in a copy is enough to name
    // the second one.
    std::strcpy(latest.id.holdfast.achVersion, "2");

    Command older(30);
    assign(older, 0, "DcTitle", "Old", 0, 2, "1");   // version 1 by number
    DocIds ids;
    ids.add(first);
    Reply reply;
    send(d(), older, &ids, reply);
    EXPECT_EQ(reply.hr, S_OK);
    EXPECT_EQ(title(first), "Old");
    // Version 2 was made before a title was set, so it stays empty unless the command strayed
    // beyond version 1.
    EXPECT_EQ(title(latest), "");

    Command every(30);
    // The id sent with this command names version 2, yet version 1 changes from "Old" to "All" as
    // well: the scope decides, not the id.
    assign(every, 0, "DcTitle", "All", 0, 3);   // versions 1 to the current one
    DocIds again;
    again.add(latest);
    Reply second;
    send(d(), every, &again, second);
    EXPECT_EQ(title(first), "All");
    EXPECT_EQ(title(latest), "All");
}

TYPED_TEST(RealDocData, DocumentDataReadsTheLatestVersionAndStopsAtTheFirstFailure)
{
    const DocId id = this->addDocument("data.txt");
    Command command(216);
    command.at<LONG>(kArgs) = 1;
    // The bits select what is read: 2 for the profile plus 16 for the latest version, 18 together.
    // The security test below asks for bit 2 of the same word instead.
    command.at<DWORD>(kArgs + 4) = (1u << 1) | (1u << 4);   // profile, latest version
    // The caller provides the profile to be filled. It belongs to the command record and is freed
    // with it after the checks.
    vyxutil_utlMemAlloc(&command.cmd()->pProfile, 1, 1, sizeof(DocProfile));
    vyxdmobj_ObjectInitialize(command.cmd()->pProfile.get(), this->kLibType, vyxDmObjTypeDocProfile, nullptr);
    command.docId() = id;
    if constexpr (TestFixture::kVelcor) {
        // The version is blanked in each library's own field, so the comparison below passes only
        // if the server has written the latest version back into the command's id.
        command.docId().id.velcor.achVersion[0] = '\0';
        command.docId().id.velcor.achDraft[0] = '\0';
    } else if constexpr (TestFixture::kBrixom)
        command.docId().id.brixom.achVersionId[0] = '\0';
    else
        command.docId().id.holdfast.achVersion[0] = '\0';
    Reply reply;
    send(this->d(), command, nullptr, reply);
    EXPECT_EQ(reply.hr, S_OK);
    EXPECT_EQ(this->versionOf(command.docId()), this->versionOf(id)) << "the latest version's id";
    EXPECT_EQ(this->itemOf(command.docId()), this->itemOf(id));
    vyxdmobj_DmCmdAllocFree(&command.object);

    Command missing(216);
    missing.at<LONG>(kArgs) = 1;
    missing.at<DWORD>(kArgs + 4) = 1u << 1;
    vyxutil_utlMemAlloc(&missing.cmd()->pProfile, 1, 1, sizeof(DocProfile));
    missing.docId() = this->unknownId();
    Reply failed;
    send(this->d(), missing, nullptr, failed);
    // The error code differs between libraries, so only failure is checked here. The next line
    // ties it to the command's own error block.
    EXPECT_TRUE(FAILED(failed.hr));
    EXPECT_EQ(missing.failure(), failed.hr) << "the object layer's error block reaches the client";
    vyxdmobj_DmCmdAllocFree(&missing.object);
}

// ---- Delete ---------------------------------------------------------------------------------

TYPED_TEST(RealDocData, DeleteReportsTheFirstFailure)
{
    const DocId a = this->addDocument("a.txt");
    const DocId b = this->addDocument("b.txt");
    Command command(18);
    command.at<LONG>(kArgs + 12) = 1;   // the administrator's "also documents on hold"
    DocIds ids;
    ids.add(a);
    // The unknown document stands between two real ones, so the checks cover a document before the
    // failure and one after it.
    ids.add(this->unknownId());
    ids.add(b);
    Reply reply;
    send(this->d(), command, &ids, reply);
    EXPECT_TRUE(FAILED(reply.hr));
    EXPECT_EQ(command.failure(), reply.hr);
    EXPECT_EQ(ids[1].lLibType, this->kLibType);
    // Each id in the list carries its own result at byte 464 of its entry. The failed one must
    // hold the same error as the reply.
    EXPECT_EQ(*reinterpret_cast<HRESULT*>(reinterpret_cast<BYTE*>(&ids[1]) + 464), reply.hr);
    EXPECT_FALSE(this->exists(a));
    EXPECT_FALSE(this->exists(b)) << "the documents after a failure are deleted";
}

TEST_F(DocData, DocumentsOnHoldAreKeptUnlessAnAdministratorSaysOtherwise)
{
    // The library answers every search for hold requests with one request.
    auto record = d()->intercept;
    // Wraps the fixture's intercept instead of replacing it. Calls other than these searches still
    // go to the saved one, so codes keeps being recorded.
    d()->intercept = [&](Call call, VARIANT* first, VARIANT* second) -> std::optional<HRESULT> {
        if (call == Call::SearchForObjects && second) {
            DmObj* hold = nullptr;
            vyxdmobj_ObjectAllocInitialize(&hold, vyxLibTypeHoldfastMgr, vyxDmObjTypeHoldRequest, nullptr);
            vyxutil_utlSafeStrcpy(hold->hdr.achName, sizeof hold->hdr.achName, "HOLD1");
            utlVyxList list{};
            vyxdmobj_ObjectListAddObject(&list, hold);
            // The variant's former content is released before it is overwritten. The list is
            // written into it before list and hold are freed, so the answer does not depend on
            // them.
            plat::VariantClear(second);
            vyxdmobj_ObjectListWriteToVariant(second, &list);
            vyxdmobj_ObjectListFree(&list);
            vyxdmobj_ObjectAllocFree(&hold);
            return S_OK;
        }
        return record(call, first, second);
    };
    const DocId released = addDocument("released.txt");
    const DocId doc = addDocument("held.txt");
    auto remove = [&](const DocId& id, LONG override) {
        Command command(18);
        command.at<LONG>(kArgs + 12) = override;   // "also documents on hold"
        DocIds ids;
        ids.add(id);
        Reply reply;
        send(d(), command, &ids, reply);
        return reply.hr;
    };
    // The repository's administrator may pass over the holds.
    EXPECT_EQ(remove(released, 1), S_OK);
    // This deletion has to come before the login below, because from there on the session is the
    // clerk's.
    EXPECT_FALSE(exists(released));
    // A clerk's request to pass over holds counts for nothing.
    d()->addUser(kClerk, kClerkPassword);
    ASSERT_EQ(d()->loginAs(kClerk, kClerkPassword), S_OK);
    for (LONG override : {0, 1}) {
        // Cleared on each pass, so the count of delete commands belongs to this request alone.
        codes.clear();
        EXPECT_EQ(remove(doc, override), kOnHold) << override;
        EXPECT_TRUE(exists(doc)) << override;
        // The refusal has to come before the object layer is asked to delete, not as the answer to
        // an attempt.
        EXPECT_EQ(std::count(codes.begin(), codes.end(), vyxDmDocCmdDelete), 0) << override;
    }
    EXPECT_GT(d()->calls(Call::SearchForObjects), 0) << "the holds were looked for";
}

TEST_F(DocData, ARefusedDeleteLeavesEverythingElseInPlace)
{
    const DocId doc = addDocument("kept.txt");
    // Makes the object layer refuse the deletion while everything before it runs normally.
    faults[vyxDmDocCmdDelete] = E_ACCESSDENIED;
    Command command(18);
    // Passes over holds, so the request gets as far as the deletion that is to be refused.
    command.at<LONG>(kArgs + 12) = 1;
    DocIds ids;
    ids.add(doc);
    Reply reply;
    send(d(), command, &ids, reply);
    EXPECT_EQ(reply.hr, E_ACCESSDENIED);
    EXPECT_TRUE(exists(doc));
    // Only the read of the document's class and state for the role check
    // goes before it (one more document-id command), and nothing follows the
    // refused delete: no folder removal, no hold service.
    EXPECT_EQ(codes, (std::vector<LONG>{vyxDmDocCmdGetProfile, vyxDmDocCmdDelete}));
    EXPECT_EQ(d()->calls(Call::DocIdCmd), 2);
}

// ---- Security ------------------------------------------------------------------------------

TEST_F(RealHoldfastDocData, SecurityActionsChangeTheDocumentsList)
{
    d()->addUser(kClerk, kClerkPassword);
    const DocId doc = addDocument("secured.txt");
    // Reads the list back through command 216. The entries are copied out because the command and
    // its list are gone when the lambda returns.
    auto securityOf = [&]() {
        SecurityCommand read(216, {});
        read.at<LONG>(kArgs) = 1;
        // Bit 2, value 4, asks for the security list only.
        read.at<DWORD>(kArgs + 4) = 1u << 2;
        read.docId() = doc;
        Reply reply;
        send(d(), read, nullptr, reply);
        EXPECT_EQ(reply.hr, S_OK);
        return read.entries();
    };
    SecurityCommand add(39, {entry(kClerk, kAccessEntryKindUser, 3, 1)});
    DocIds ids;
    ids.add(doc);
    Reply reply;
    send(d(), add, &ids, reply);
    ASSERT_EQ(reply.hr, S_OK);
    std::vector<AccessEntry> now = securityOf();
    // Captures the vector by reference, so after the list is read again the same lambda searches
    // the new entries. Iterators from before that assignment must not be kept.
    auto find = [&](const char* name) {
        return std::find_if(now.begin(), now.end(), [&](const AccessEntry& e) { return std::strcmp(e.achName, name) == 0; });
    };
    // Stops the test if the entry is absent, since the next line dereferences the result.
    ASSERT_NE(find(kClerk), now.end());
    EXPECT_STREQ(find(kClerk)->achName + 65, "ClientUserEdit");

    // Adding the user again replaces his entry (here: another privilege set) instead of adding a second.
    AccessEntry reader = entry(kClerk, kAccessEntryKindUser, 3, 1);
    // Overwrites the privilege set that entry() has filled in. The user and access bits stay
    // equal, so the two entries differ only in this text.
    vyxutil_utlSafeStrcpy(reader.achName + 65, 65, "ClientUserRead");
    SecurityCommand replace(39, {reader});
    DocIds again;
    again.add(doc);
    Reply second;
    send(d(), replace, &again, second);
    ASSERT_EQ(second.hr, S_OK);
    now = securityOf();
    EXPECT_EQ(std::count_if(now.begin(), now.end(), [](const AccessEntry& e) { return std::strcmp(e.achName, kClerk) == 0; }),
              1);
    ASSERT_NE(find(kClerk), now.end());
    EXPECT_STREQ(find(kClerk)->achName + 65, "ClientUserRead");
}

// ---- Password and document information -----------------------------------------------------

TYPED_TEST(RealDocData, PasswordChangeNeedsTheOldPassword)
{
    this->d()->addUser(kClerk, kClerkPassword);
    // The command carries no user name, only the two passwords, so it acts on the user who is
    // logged in.
    ASSERT_EQ(this->d()->loginAs(kClerk, kClerkPassword), S_OK);
    auto change = [&](const char* old) {
        Command command(9);
        // The two fields follow each other, the old password first and the new one right behind
        // it, both encrypted.
        vyxutil_utlSafeStrcpy(command.text(kArgs), kDocCmdPasswordSize, encrypted(old).c_str());
        vyxutil_utlSafeStrcpy(command.text(kArgs + kDocCmdPasswordSize), kDocCmdPasswordSize,
                              encrypted("clerk-new-secret").c_str());
        Reply reply;
        send(this->d(), command, nullptr, reply);
        return reply.hr;
    };
    // The wrong password is tried first. The success after it then also shows that the refused
    // attempt left the old password in force.
    EXPECT_TRUE(FAILED(change("wrong-password")));
    EXPECT_EQ(change(kClerkPassword), S_OK);
    EXPECT_EQ(this->d()->loginAs(kClerk, "clerk-new-secret"), S_OK) << "the new password logs in";
}

TYPED_TEST(RealDocData, DocumentInformationSaysWhetherTheDocumentWasFound)
{
    const DocId doc = this->addDocument("info.txt");
    for (bool known : {true, false}) {
        Command command(228);
        command.at<DWORD>(kArgs) = 1u | 4u;   // get info, lifecycle group
        command.docId() = known ? doc : this->unknownId();
        Reply reply;
        send(this->d(), command, nullptr, reply);
        // A document that is not found is no error for this command: the reply is S_OK both times,
        // and the answer lies in a flag.
        EXPECT_EQ(reply.hr, S_OK) << known;
        // Bit 1 (value 2) is clear in the request, which sends 1 | 4 = 5. The server sets it in
        // the same word when the document was not found.
        EXPECT_EQ((command.at<DWORD>(kArgs) & 2u) != 0, !known) << known;
        DocSearchResults results{};
        // The reply must hold a readable result set even when it has no rows, and for an unknown
        // document too.
        EXPECT_EQ(vyxdmobj_DocSearchResultsCreateFromVariant(&results, &reply.extra), S_OK);
        EXPECT_EQ(results.dwNumRows, 0u);
        vyxdmobj_DocSearchResultsFree(&results);
    }
}

// ---- Library update ---------------------------------------------------------------------

TEST_F(DocData, LibraryUpdateWithoutATransferRefusesAClientsPath)
{
    const DocId doc = addDocument("update.txt");
    Command command(50);
    command.docId() = doc;
    // The command names a file by path while the reply carries no transfer. A path alone must not
    // make the server read that file.
    vyxutil_utlSafeStrcpy(command.text(kDmCmdLocalFile), 261, (scratch / "update.txt").c_str());
    Reply reply;
    send(d(), command, nullptr, reply);
    EXPECT_EQ(reply.hr, E_ACCESSDENIED);
    // Adding the document cleared the list, so an empty one means that the request was refused
    // before a document command was issued.
    EXPECT_TRUE(codes.empty()) << "nothing reaches the repository";
}

TYPED_TEST(RealDocData, LibraryUpdateStoresANewVersionAndKeepsTheDocumentCheckedOut)
{
    const DocId doc = this->addDocument("update.txt");
    Command checkout(11);
    Reply out;
    sendFor(this->d(), checkout, doc, out);
    ASSERT_EQ(out.hr, S_OK);
    // Stops here without a transfer, since the update below hands this very one back.
    ASSERT_NE(out.transfer, nullptr);
    // The file comes back in the transfer it went out in.
    Command update(50);
    // Taken from the checkout's answer and not from doc, so the update refers to the document as
    // it was checked out.
    update.docId() = checkout.docId();
    Reply reply;
    reply.transfer = out.transfer;
    // The transfer passes to the second reply. Clearing the pointer leaves only one of the two
    // replies referring to it.
    out.transfer = nullptr;
    send(this->d(), update, nullptr, reply);
    EXPECT_EQ(reply.hr, S_OK);
    EXPECT_NE(this->versionOf(update.docId()), this->versionOf(doc)) << "a new version";
    EXPECT_TRUE(this->checkedOut(update.docId())) << "still checked out to go on working";
}

// ---- Attribute modification -----------------------------------------------------------

namespace {

// A property-modification configuration of one segment, stored in the library.
void storeModification(cmdtest::ScratchLibrary* driver, const char* name, DWORD operation, const char* templateText,
                       const PropModEntry& segment, LONG increment = 0)
{
    DmObj* object = nullptr;
    vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypePropMod, nullptr);
    vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, name);
    auto* cfg = reinterpret_cast<PropModCfg*>(object);
    // The operation is stored from bit 2 up, so operation 2 becomes 8. The tests use 0 to build
    // text from the template and 2 to add the increment to a number.
    cfg->dwFlags = operation << 2;
    // The property that is changed, and the one title() reads back.
    vyxutil_utlSafeStrcpy(cfg->achText761, sizeof cfg->achText761, "DcTitle");
    vyxutil_utlSafeStrcpy(cfg->achText1018, sizeof cfg->achText1018, templateText);
    cfg->lValue1276 = increment;
    // Only the first segment is set, so a template may refer to no other.
    cfg->aEntries[0] = segment;
    // Written by the driver itself, without a command. Storing under a name already used replaces
    // the configuration, which later tests rely on.
    EXPECT_EQ(driver->writeObject(object), S_OK);
    vyxdmobj_ObjectAllocFree(&object);
}

// The token ties a segment to the template: "Seg1" fills the place of %Seg1%. Start counts from 1,
// so start 1 and count 4 take the first four characters.
PropModEntry segmentOf(const char* token, DWORD kind, const char* property, LONG start, LONG count)
{
    PropModEntry e{};
    vyxutil_utlSafeStrcpy(e.achName, sizeof e.achName, token);
    e.dwFlags = kind;
    vyxutil_utlSafeStrcpy(e.achText33, sizeof e.achText33, property);
    e.lValue556 = start;
    e.lValue560 = count;
    return e;
}

}  // namespace

TEST_F(RealHoldfastDocData, AttributeModification)
{
    const DocId doc = addDocument("drawing.txt");
    auto modify = [&](const char* name) {
        Command command(217);
        vyxutil_utlSafeStrcpy(command.text(kArgs), 65, name);
        // Has the result written to the document. The lambda depends on it, because it returns the
        // stored title.
        command.at<LONG>(kArgs + 264) = 1;   // save
        command.docId() = doc;
        Reply reply;
        send(d(), command, nullptr, reply);
        EXPECT_EQ(reply.hr, S_OK) << name;
        return title(doc);
    };
    // A property segment cut to its character range ("drawing.txt" from 1, 4 characters).
    storeModification(d(), "Build", 0, "R-%Seg1%", segmentOf("Seg1", 0, "FileName", 1, 4));
    // The template's "R-" stays as it is, and characters 1 to 4 of "drawing.txt" replace the
    // token.
    EXPECT_EQ(modify("Build"), "R-draw");
    storeModification(d(), "Bump", 2, "", PropModEntry{}, 5);
    Command set(30);
    assign(set, 0, "DcTitle", "007", 0);
    DocIds ids;
    ids.add(doc);
    Reply reply;
    send(d(), set, &ids, reply);
    // The title is taken as a number: "007" is 7, plus the increment 5 is 12, and the leading
    // zeros are not kept.
    EXPECT_EQ(modify("Bump"), "12");

    // A CSV lookup by the file name: from the configured folder of the data
    // home, never from a path outside it.
    const std::filesystem::path csvFolder = std::filesystem::path(plat::dataHome()) / "csv";
    std::filesystem::create_directories(csvFolder);
    // The first row has another key, so the right value shows that the row was found by its key.
    // The second row has quoted fields, one with a comma that must not split it.
    std::ofstream(csvFolder / "parts.csv") << "other.txt,No\r\n\"drawing.txt\",\"Part, 1\"\r\n";
    // Holds a row with the matching key, so if this file were read, "Leaked" would appear in the
    // title.
    std::ofstream(scratch / "outside.csv") << "drawing.txt,Leaked\r\n";
    // The count of 20 exceeds both the 11-character file name and the 7-character value, so
    // nothing is cut.
    PropModEntry lookup = segmentOf("Seg1", 2, "FileName", 1, 20);
    // The key is looked for in column 1 and the value is taken from column 2, both counted from 1.
    lookup.lValue564 = 1;
    lookup.lValue568 = 2;
    vyxutil_utlSafeStrcpy(lookup.achText290, sizeof lookup.achText290, "parts.csv");
    storeModification(d(), "Lookup", 0, "%Seg1%", lookup);
    EXPECT_EQ(modify("Lookup"), "Part, 1");
    vyxutil_utlSafeStrcpy(lookup.achText290, sizeof lookup.achText290, (scratch / "outside.csv").c_str());
    storeModification(d(), "Outside", 0, "<%Seg1%>", lookup);
    // The brackets in the template show that a value was built and saved with nothing in it.
    // Without them, an empty result would be harder to tell from other outcomes.
    EXPECT_EQ(modify("Outside"), "<>");
    // Nor through a link in the folder that leads out, named plainly or
    // behind a missing folder and "..".
    std::filesystem::create_symlink(scratch / "outside.csv", csvFolder / "link.csv");
    // The second name is an absolute path that leads back into the folder once ".." is applied,
    // though the folder before it does not exist.
    for (const std::filesystem::path& named : {std::filesystem::path("link.csv"), csvFolder / "missing" / ".." / "link.csv"}) {
        SCOPED_TRACE(named.string());
        vyxutil_utlSafeStrcpy(lookup.achText290, sizeof lookup.achText290, named.c_str());
        storeModification(d(), "Linked", 0, "<%Seg1%>", lookup);
        EXPECT_EQ(modify("Linked"), "<>");
    }
    // The folder lies in the data home, not in the scratch folder, so the test removes it itself.
    std::filesystem::remove_all(csvFolder);
}

// The CSV lookup fuzzer's seeds and finds, sent as commands: the title is
// set to the seed's key, then built from the seed's file
// (tests/fuzz/csvlookup_input.h aborts on a wrong value).
TEST_F(RealHoldfastDocData, EveryCsvSeedBuildsAValueOfItsFile)
{
    const DocId doc = addDocument("drawing.txt");
    int seeds = 0;
    // Files come in no fixed order. That does not matter, as each pass writes its own file,
    // configuration and title.
    for (const auto& entry : std::filesystem::directory_iterator(QAN_CDTWS_CSV_SEEDS)) {
        SCOPED_TRACE(entry.path().filename().string());
        // Read as binary so that line ends and zero bytes in a seed reach the parser unchanged.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const csvlookupfuzz::Lookup lookup =
            csvlookupfuzz::lookupOf(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        csvlookupfuzz::writeFile(plat::dataHome(), lookup);
        storeModification(d(), "Lookup", 0, csvlookupfuzz::kTemplate, csvlookupfuzz::segmentOf(lookup, "DcTitle"));
        Command set(30);
        // The lookup takes its key from the title and then overwrites the title with the result,
        // so the key has to be set anew on each pass before the modification runs.
        assign(set, 0, "DcTitle", lookup.key.c_str(), 0);
        DocIds ids;
        ids.add(doc);
        Reply reply;
        send(d(), set, &ids, reply);
        Command modify(217);
        vyxutil_utlSafeStrcpy(modify.text(kArgs), 65, "Lookup");
        modify.at<LONG>(kArgs + 264) = 1;   // save
        modify.docId() = doc;
        send(d(), modify, nullptr, reply);
        EXPECT_EQ(reply.hr, S_OK);
        const std::string built = title(doc);
        csvlookupfuzz::checkBuilt(lookup, built);
        if (entry.path().filename() == "quoted-value-with-comma.bin") {
            EXPECT_EQ(built, "<Part, 1>");   // the lookup reaches the file's values
        }
        ++seeds;
    }
    // Without this, an empty or half-filled seed folder would let the test pass with little or
    // nothing checked.
    EXPECT_GE(seeds, 6);
    std::filesystem::remove_all(std::filesystem::path(plat::dataHome()) / "csv");
}

