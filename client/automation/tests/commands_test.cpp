// The library's login session and the item's command records: the login
// command with its encrypted password and quiet options, the session kept or
// released by ZEVOZIZIAPI_KEEPSESSION against a Holdfast library on disk, the
// fields each item command sets, and the lifecycle routes that make a
// transition or a vote.

#include "client/automation/apiobjects.h"

#include "core/objects/dmobj.h"
#include "core/objects/records/cmdrecords.h"
#include "core/util/encryption.h"
#include "core/util/safestring.h"
#include "platform/safearray.h"
#include "platform/system.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace qanapi;

namespace {

// The same pair creates the repository in libraryOnDisk and signs in to it in the session test, so
// the two uses have to change together.
constexpr const char* kDiskAdmin = "admin";
constexpr const char* kDiskAdminPassword = "automation-admin-secret";

// Reads a fixed-size text field straight out of a record by its byte offset. strnlen stops at the
// field's size, so a field filled to its last byte does not run on into the next one. Fields of
// another length, such as the 65-byte names, must pass their own size.
std::string recordText(const void* record, std::size_t offset, std::size_t size = 261)
{
    const char* text = static_cast<const char*>(record) + offset;
    return std::string(text, strnlen(text, size));
}

// Automation passes a left-out optional argument as an error variant holding this code, not as an
// empty variant, so the tests build the same form.
plat::Variant omitted()
{
    plat::Variant v;
    v.vt = plat::VT_ERROR;
    v.scode = plat::DISP_E_PARAMNOTFOUND;
    return v;
}

// Deleter for built commands. unique_ptr does not call it for null, so a build that made no
// command needs no special handling.
struct FreeCommand {
    void operator()(DmCmd* cmd) const
    {
        // This has to come before the free: a command may point at the item's own profile, as the
        // pProfile checks below show, and freeing the command must leave that profile alone.
        detachBorrowed(cmd);
        DmObj* object = reinterpret_cast<DmObj*>(cmd);
        vyxdmobj_ObjectAllocFree(&object);
    }
};
using CommandPtr = std::unique_ptr<DmCmd, FreeCommand>;

// A library object whose record reaches a Holdfast library of its own on
// disk through the real driver.
IDMLibrary* libraryOnDisk(const std::string& name, LibraryObject** object)
{
    qantest::registerComServer("QanTrans");
    qantest::registerComServer("QanLibHf");
    hf::Connection::createRepository(name, {kDiskAdmin, kDiskAdminPassword});
    IDMLibrary* library = nullptr;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that has to return one.
    EXPECT_EQ(newLibrary(object, &library), S_OK);
    // The repository's name goes into both the header and the Holdfast fields, and the machine is
    // this computer, so that a later login is directed to the repository just created here.
    LibSession& s = (*object)->libraryRecord()->login;
    vyxutil_utlSafeStrcpy(s.hdr.achName, sizeof s.hdr.achName, name.c_str());
    vyxutil_utlSafeStrcpy(s.holdfast.achLibrarySystem, sizeof s.holdfast.achLibrarySystem, name.c_str());
    vyxutil_utlSafeStrcpy(s.achVyxLibraryMachine, sizeof s.achVyxLibraryMachine, plat::computerName().c_str());
    // Callers release only this interface. The LibraryObject pointer is a second view of the same
    // object and carries no reference to give back.
    return library;
}

HRESULT login(IDMLibrary* library, const char* user, const char* password)
{
    // Both strings belong to this function and are freed when it returns, which is after Login has
    // finished with them.
    plat::Bstr u = plat::Bstr::fromUtf8(user), p = plat::Bstr::fromUtf8(password);
    return library->Login(u.get(), p.get());
}

bool loggedIn(IDMLibrary* library)
{
    // Starting from 0 makes a getter that fails without writing read as not logged in. Only
    // VARIANT_TRUE, which is -1, counts as logged in.
    VARIANT_BOOL on = 0;
    library->get_IsLoggedIn(&on);
    return on == plat::VARIANT_TRUE;
}

} // namespace

// Nothing is sent to a server here. The command is only prepared, and the test then looks at two
// places: the command itself, and the login session inside the library's record, where the user
// and password are put.
TEST(AutomationLogin, TheLoginCommandCarriesTheEncryptedPasswordAndQuietOptions)
{
    IDMLibrary* library = nullptr;
    LibraryObject* object = nullptr;
    ASSERT_EQ(newLibrary(&object, &library), S_OK);
    const std::string password(70, 'p');   // more than the 63 characters kept
    CommandPtr cmd(prepareLoginCommand(object->libraryRecord(), "jsmith", password));
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->cmdId, 23);
    // The mask holds several options, and comparing the masked word with 0 demands that every one
    // of them is off.
    EXPECT_EQ(wordAt(cmd.get(), kCmdOptions) & opt::kQuietCleared, 0u);
    // A login handles no documents, so its batch size is 0, where the item commands further down
    // carry 1.
    EXPECT_EQ(wordAt(cmd.get(), kCmdDocsPerBatch), 0u);
    EXPECT_EQ(wordAt(cmd.get(), kCmdData), 0u) << "a plain login";

    const LibSession& s = object->libraryRecord()->login;
    EXPECT_STREQ(s.holdfast.achUser, "jsmith");
    const std::string hex = s.holdfast.achPassword;
    // Two digits stand for one byte, so 144 digits are 72 bytes: the 64 of the password field and
    // 8 more for the salt.
    EXPECT_EQ(hex.size(), 144u) << "64 bytes and their salt as hexadecimal digits";
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEFabcdef"), std::string::npos);
    EXPECT_EQ(hex.find(password.substr(0, 8)), std::string::npos) << "never in the clear";
    BYTE clear[80] = {};
    // The size goes in as the room in the buffer, 80, and comes back as the number of bytes
    // decrypted. That is 64 here: the 63 characters kept and their terminator.
    DWORD size = sizeof clear;
    ASSERT_TRUE(vyxutil_utlStringDecrypt(clear, &size, hex.c_str(), nullptr, 0));
    EXPECT_EQ(size, 64u);
    // The string is built up to the first zero byte, so this also shows that the terminator sits
    // right after the 63rd character.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(clear)), password.substr(0, 63));

    CommandPtr logout(newQuietCommand(object->libraryRecord(), 24));
    EXPECT_EQ(logout->cmdId, 24);
    EXPECT_EQ(wordAt(logout.get(), kCmdOptions) & opt::kQuietCleared, 0u);

    plat::Bstr longGroup = plat::Bstr::fromUtf8(std::string(40, 'g'));
    // A group name that is too long is not an error: 40 characters go in, the call succeeds, and
    // 32 are kept. Only the null pointer further down is refused.
    EXPECT_EQ(library->put_ActiveGroup(longGroup.get()), S_OK);
    BSTR group = nullptr;
    library->get_ActiveGroup(&group);
    EXPECT_EQ(plat::bstrToUtf8(group), std::string(32, 'g'));
    plat::SysFreeString(group);
    EXPECT_EQ(library->put_ActiveGroup(nullptr), E_INVALIDARG);
    library->Release();
}

// One library object goes through every step, so each step must leave it logged out for the next:
// the quiet logout, the refused login, then the rounds of login and logout.
TEST(AutomationLogin, TheSessionOfALibraryOnDiskWithAndWithoutKeepSession)
{
    LibraryObject* object = nullptr;
    IDMLibrary* library = libraryOnDisk("AutoSession", &object);
    ASSERT_TRUE(library);

    EXPECT_EQ(library->Logout(), S_OK) << "a library that is not logged in logs out quietly";
    plat::Variant groups;
    ASSERT_EQ(library->get_Groups(&groups), S_OK);
    ASSERT_EQ(groups.vt, plat::VT_ARRAY | plat::VT_VARIANT);
    // The start values differ from the expected 0 and -1, so a bound that was never written fails
    // the checks. An empty array has its upper bound one below its lower: -1 - 0 + 1 gives 0
    // elements.
    LONG lower = -1, upper = 0;
    plat::SafeArrayGetLBound(groups.parray, 1, &lower);
    plat::SafeArrayGetUBound(groups.parray, 1, &upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, -1) << "no group before a login";

    const HRESULT refused = login(library, kDiskAdmin, "not-the-password");
    EXPECT_TRUE(FAILED(refused));
    // A plain E_FAIL would hide the reason from a script, so the refusal has to arrive with a more
    // specific code.
    EXPECT_NE(refused, E_FAIL) << "the library's own code";
    EXPECT_FALSE(loggedIn(library));

    // The word TRUE in either case keeps the driver, while 1 or no variable does not. A round that
    // keeps the driver comes before one that does not, so a driver left over from the first would
    // show up in the second.
    struct Case {
        const char* keep;   // ZEVOZIZIAPI_KEEPSESSION, or null for unset
        bool driverKept;
    } cases[] = {{"TRUE", true}, {nullptr, false}, {"1", false}, {"true", true}};
    for (const Case& c : cases) {
        // The setting lasts until the end of the loop body, so it is in force for both the login
        // and the logout of its round.
        qantest::ScopedEnvironment keep("ZEVOZIZIAPI_KEEPSESSION",
                                        c.keep ? std::optional<std::string>(c.keep) : std::nullopt);
        ASSERT_EQ(login(library, kDiskAdmin, kDiskAdminPassword), S_OK) << (c.keep ? c.keep : "unset");
        EXPECT_TRUE(loggedIn(library));
        // Being logged in and holding the driver are separate things: the line above expects a
        // login in every round, while the record's driver pointer is set only in the rounds that
        // keep the session.
        EXPECT_EQ(object->libraryRecord()->pIVyxDmsLibrary.get() != nullptr, c.driverKept)
            << (c.keep ? c.keep : "unset");
        plat::Variant after;
        library->get_Groups(&after);
        // Only the lower bound is checked, since the number of groups after a login depends on the
        // repository.
        plat::SafeArrayGetLBound(after.parray, 1, &lower);
        EXPECT_EQ(lower, 0);
        EXPECT_EQ(library->Logout(), S_OK);
        EXPECT_FALSE(loggedIn(library));
        // This must hold in the keeping rounds too: the setting keeps the driver between calls,
        // not beyond a logout.
        EXPECT_EQ(object->libraryRecord()->pIVyxDmsLibrary.get(), nullptr) << "Logout releases the driver";
    }
    library->Release();
}

namespace {

// An item of a library that is not logged in, with one document id.
struct ItemFixture {
    IDMLibrary* library = nullptr;
    LibraryObject* libraryObject = nullptr;
    IDMItem* item = nullptr;
    ItemObject* object = nullptr;
    utlVyxList list{};

    ItemFixture()
    {
        newLibrary(&libraryObject, &library);
        newItem(&object, &item);
        object->setLibrary(library);
        DocId& id = object->docId();
        // The library type decides which member of the id is read, as the identity test further
        // down shows, so it has to agree with the Holdfast field filled below.
        id.lLibType = vyxLibTypeHoldfastMgr;
        vyxutil_utlSafeStrcpy(id.achFileName, sizeof id.achFileName, "a.txt");
        vyxutil_utlSafeStrcpy(id.id.holdfast.achItemId, sizeof id.id.holdfast.achItemId, "A1");
        vyxdmobj_DocIdListAddObject(&list, &id);
    }
    ~ItemFixture()
    {
        // Taken apart in the reverse order of the set-up: the list first, then the item, and last
        // the library the item was attached to.
        vyxdmobj_DocIdListFree(&list);
        item->Release();
        library->Release();
    }
    // The list's array holds DocId records themselves, not pointers to them, so its start is the
    // first and only entry. Building a command reads and changes this entry, which is why tests
    // set and check it here.
    DocId& listed() { return *static_cast<DocId*>(list.pArray.get()); }
    // The meaning of the texts depends on the command. The first is a folder for check-in,
    // check-out, copy and replace, but the new name for a rename; the second is a file name. A
    // refused build leaves cmd null and so returns an empty pointer.
    CommandPtr build(LONG id, const char* text1 = nullptr, const char* text2 = nullptr, HRESULT* hr = nullptr)
    {
        DmCmd* cmd = nullptr;
        const HRESULT got = object->buildCommand(libraryObject->libraryRecord(), id, &list, text1, text2, &cmd);
        if (hr)
            *hr = got;
        return CommandPtr(cmd);
    }
};

} // namespace

// Three parts: a table with one build per command, an id that has no command, and then the print
// and rendition requests, which fillRequest writes into a command already built.
TEST(AutomationItemCommand, EachMethodFillsItsCommandRecord)
{
    constexpr DWORD kSet = opt::kPerDocument | opt::kWholeList | opt::kOption6 | opt::kOption7 | opt::kSilent;
    constexpr DWORD kClear = opt::kRefreshAll | opt::kActionConfig | opt::kLibraryOptions | opt::kStatusWindow |
                             opt::kOption12;
    // Bit 1 of the flags in the document's list entry, not of the command. The add command keeps
    // its own mark for a missing file in bit 0 of kCmdData.
    constexpr DWORD kNoContent = 1u << 1;
    // The request starts 3828 bytes into the command and its flag word lies 1140 bytes further on,
    // at 4968. A transition's request has its flags at the same 1140, but starts at 3836.
    constexpr std::size_t kPrintFlags = 3828 + 1140;

    struct Case {
        const char* what;
        LONG id;
        const char* text1;
        const char* text2;
        // The check gets the fixture as well as the command because a build writes to both. The
        // lambdas capture nothing, since a constexpr local such as kNoContent can be read without
        // it.
        std::function<void(const DmCmd*, ItemFixture&)> check;
    } cases[] = {
        {"cancel check-out", 8, nullptr, nullptr,
         [](const DmCmd* c, ItemFixture& f) {
             // The command holds the item's own profile and no copy of it, so the item has to
             // outlive the command.
             EXPECT_EQ(c->pProfile.get(), f.object->profile());
             EXPECT_EQ(wordAt(c, kCmdPromptOptions) & 1u, 0u);
         }},
        {"check-in from a folder", 10, "/work", nullptr,
         [](const DmCmd* c, ItemFixture& f) {
             // No file name was given, so the one in the list entry is used, and a separator is
             // put between it and the folder: "/work" and "a.txt" give "/work/a.txt".
             EXPECT_EQ(recordText(c, kCmdLocalPath), "/work/a.txt");
             EXPECT_EQ(f.listed().dwRowFlags & kNoContent, 0u);
             EXPECT_EQ(wordAt(c, kCmdCopyOptions) & (0x7u << 3), 0u);
         }},
        {"check-in of another name", 10, "C:\\work\\", "b.txt",
         [](const DmCmd* c, ItemFixture&) { EXPECT_EQ(recordText(c, kCmdLocalPath), "C:\\work\\b.txt"); }},
        {"check-in without a file", 10, nullptr, nullptr,
         [](const DmCmd*, ItemFixture& f) {
             // Without a folder there is no local file to send, so the list entry is marked as
             // having no content and its file name is emptied.
             EXPECT_NE(f.listed().dwRowFlags & kNoContent, 0u);
             EXPECT_STREQ(f.listed().achFileName, "");
         }},
        {"check-out to a folder", 11, "/work", nullptr,
         [](const DmCmd* c, ItemFixture& f) {
             EXPECT_EQ(recordText(c, kCmdTargetFolder, 256), "/work");
             EXPECT_EQ(wordAt(c, kCmdData), 0u);
             EXPECT_EQ(wordAt(c, kCmdData2), static_cast<DWORD>(-2));
             EXPECT_EQ(wordAt(c, kCmdData3), 1u);
             EXPECT_EQ(f.listed().dwRowFlags & kNoContent, 0u);
         }},
        {"check-out without a folder", 11, nullptr, nullptr,
         [](const DmCmd*, ItemFixture& f) { EXPECT_NE(f.listed().dwRowFlags & kNoContent, 0u); }},
        {"copy", 13, "/copies", nullptr,
         [](const DmCmd* c, ItemFixture&) {
             // A copy carries its folder twice, in the general target field and in its own one,
             // and both must agree.
             EXPECT_EQ(recordText(c, kCmdTargetFolder, 256), "/copies");
             EXPECT_EQ(recordText(c, kCmdCopyFolder), "/copies");
         }},
        {"delete", 18, nullptr, nullptr, [](const DmCmd* c, ItemFixture&) { EXPECT_FALSE(c->pProfile.get()); }},
        {"print", 28, nullptr, nullptr,
         [](const DmCmd* c, ItemFixture&) {
             // What lies at kCmdData depends on the command: an object type for print and render,
             // the new name as text for a rename, and flag bits for write security.
             EXPECT_EQ(static_cast<LONG>(wordAt(c, kCmdData)), vyxDmObjTypePrintRequest);
         }},
        {"rename", 34, "new.txt", nullptr,
         [](const DmCmd* c, ItemFixture&) { EXPECT_EQ(recordText(c, kCmdData), "new.txt"); }},
        {"render", 35, nullptr, nullptr,
         [](const DmCmd* c, ItemFixture&) {
             EXPECT_EQ(static_cast<LONG>(wordAt(c, kCmdData)), vyxDmObjTypeRendRequest);
         }},
        {"write security", 39, nullptr, nullptr,
         [](const DmCmd* c, ItemFixture&) { EXPECT_EQ(wordAt(c, kCmdData) & 0x3u, 0x2u); }},
        {"replace content", 50, "/work/", "b.txt",
         [](const DmCmd* c, ItemFixture&) {
             // The folder already ends in a separator, so none is added: "/work/" and "b.txt" give
             // "/work/b.txt".
             EXPECT_EQ(recordText(c, kCmdLocalPath), "/work/b.txt");
             EXPECT_EQ(wordAt(c, kCmdData2), 0u);
         }},
    };
    for (const Case& c : cases) {
        // Each case needs a fixture of its own, because a build changes the list entry. After the
        // check-in without a file, for instance, its name is empty.
        ItemFixture f;
        // Starts as a failure so that success has to be written by the call. The cases that expect
        // a refusal start from S_OK for the same reason.
        HRESULT hr = E_FAIL;
        CommandPtr cmd = f.build(c.id, c.text1, c.text2, &hr);
        ASSERT_EQ(hr, S_OK) << c.what;
        ASSERT_TRUE(cmd) << c.what;
        EXPECT_EQ(cmd->cmdId, c.id) << c.what;
        const DWORD options = wordAt(cmd.get(), kCmdOptions);
        // Comparing with the whole mask demands every option in it; comparing with 0, as on the
        // next line, demands that none is on.
        EXPECT_EQ(options & kSet, kSet) << c.what;
        EXPECT_EQ(options & kClear, 0u) << c.what;
        EXPECT_EQ(wordAt(cmd.get(), kCmdDocsPerBatch), 1u) << c.what;
        // The checks inside the lambdas do not name their case, so this adds it to any failure
        // they report.
        SCOPED_TRACE(c.what);
        c.check(cmd.get(), f);
    }

    ItemFixture f;
    HRESULT hr = S_OK;
    EXPECT_FALSE(f.build(99, nullptr, nullptr, &hr));
    EXPECT_EQ(hr, E_UNEXPECTED);

    // The print and rendition requests: priority, schedule.
    CommandPtr print = f.build(28);
    plat::Bstr config = plat::Bstr::fromUtf8("Plotter A0");
    // The flag picks a print request over a rendition, 1 is the priority, and -1 is VARIANT_TRUE
    // for processing at once, which is why the time may be left out.
    ASSERT_EQ(f.object->fillRequest(print.get(), true, config.get(), 1, -1, omitted()), S_OK);
    // A print keeps its priority in the four bits from bit 9 up, a rendition in the lowest four.
    // In both the stored number is four above the argument: 1 becomes 5 here, and 2 becomes 6 at
    // the end of the test.
    EXPECT_EQ((wordAt(print.get(), kPrintFlags) >> 9) & 0xFu, 5u);
    EXPECT_EQ(wordAt(print.get(), kPrintFlags) & (1u << 13), 0u) << "processed at once";
    EXPECT_EQ(recordText(print.get(), 3828 + 1274, 65), "Plotter A0");
    EXPECT_EQ(f.object->fillRequest(print.get(), true, config.get(), 1, 0, omitted()), E_INVALIDARG)
        << "a scheduled request needs its time";
    EXPECT_EQ(f.object->fillRequest(print.get(), true, config.get(), 3, -1, omitted()), E_INVALIDARG);
    plat::Variant when;
    when.vt = plat::VT_DATE;
    // Automation dates count days, and 25569 is 1 January 1970. One day more is 86400 seconds, the
    // value expected in the request, with no time zone shift.
    when.date = 25570.0;   // 2 January 1970
    ASSERT_EQ(f.object->fillRequest(print.get(), true, config.get(), 0, 1, when), S_OK) << "1 is not TRUE";
    EXPECT_NE(wordAt(print.get(), kPrintFlags) & (1u << 13), 0u);
    EXPECT_EQ(wordAt(print.get(), 3828 + 1472), 86400u);
    CommandPtr render = f.build(35);
    ASSERT_EQ(f.object->fillRequest(render.get(), false, config.get(), 2, -1, omitted()), S_OK);
    EXPECT_EQ(wordAt(render.get(), kPrintFlags) & 0xFu, 6u);
}

namespace {

// Size of one route in bytes, so route n of the list starts at n * 2592.
constexpr std::size_t kRoute = 2592;

// Writes at most 64 characters and a terminator into a field of the given route. The vector must
// already be large enough, since nothing here makes it grow.
void putText(std::vector<BYTE>& routes, std::size_t route, std::size_t offset, const char* text)
{
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(routes.data() + route * kRoute + offset), 65, text);
}

} // namespace

TEST(AutomationTransition, TheClassMapMakesATransitionOrAVote)
{
    // Route 0: a transition Draft → Review at priority 5; route 1: a vote
    // from Review to Approved or Rejected.
    std::vector<BYTE> routes(2 * kRoute);
    // The type sits in the lowest three bits and the priority above them: type 0 with priority 5
    // gives 40.
    const DWORD transition = 0u | (5u << 3);
    std::memcpy(routes.data(), &transition, 4);
    putText(routes, 0, 2069, "Draft");
    putText(routes, 0, 2134, "Review");
    const DWORD vote = 1u;
    std::memcpy(routes.data() + kRoute, &vote, 4);
    // The offsets mean different things in the two types. A vote has its starting state at 2004
    // and its two outcomes at 2069 and 2260, while a transition starts at 2069 and leads to 2134.
    putText(routes, 1, 2004, "Review");
    putText(routes, 1, 2069, "Approved");
    putText(routes, 1, 2260, "Rejected");
    WFMapCfg map{};
    map.routes.dwNumInList = 2;
    // The slot now points at the vector's storage, which it must not free. The release at the end
    // of the test takes the pointer away before the map is destroyed.
    map.routes.pArray = plat::Slot<void>::adopt(routes.data());

    auto item = [](const char* state) {
        DocId id{};
        vyxutil_utlSafeStrcpy(id.achDisplay2, sizeof id.achDisplay2, "Drawing");
        vyxutil_utlSafeStrcpy(id.achDisplay3, sizeof id.achDisplay3, state);
        return id;
    };
    auto command = [] { return CommandPtr(newQuietCommand(nullptr, 40)); };

    CommandPtr c = command();
    // The states match whatever their case: "draft" finds "Draft" and "REVIEW" finds "Review". The
    // request keeps the spelling of the item and the caller, not that of the map, as the checks
    // below show.
    ASSERT_EQ(applyTransitionRoute(c.get(), map, item("draft"), "REVIEW", "Checker", "jsmith", "eng", 3), S_OK);
    EXPECT_EQ(c->cmdId, 40);
    const BYTE* request = reinterpret_cast<const BYTE*>(c.get()) + 3836;
    EXPECT_EQ(reinterpret_cast<const DmObj*>(request)->hdr.objType, vyxDmObjTypeWipRequest);
    // The priority moves on its way: 5 lies from bit 3 up in the route, but in the lowest four
    // bits of the request.
    EXPECT_EQ(wordAt(request, 1140) & 0xFu, 5u);
    EXPECT_EQ((wordAt(request, 1140) >> 8) & 0xFFu, 40u);
    EXPECT_EQ(recordText(request, 1893, 65), "draft");
    EXPECT_EQ(recordText(request, 1958, 65), "REVIEW");
    EXPECT_EQ(recordText(request, 2023, 65), "Checker");
    EXPECT_EQ(recordText(request, 1307, 65), "Drawing");
    EXPECT_EQ(recordText(request, 1144, 65), "jsmith");
    EXPECT_EQ(recordText(request, 1209, 65), "eng");

    // The number follows the outcome's place in the route: the text at 2069 is choice 1 and the
    // one at 2260 is choice 2. The lower-case "approved" shows that outcomes match without regard
    // to case too.
    for (auto [destination, choice] : {std::pair{"Rejected", 2u}, {"approved", 1u}}) {
        CommandPtr v = command();
        ASSERT_EQ(applyTransitionRoute(v.get(), map, item("Review"), destination, "Approver", "jsmith", "eng", 3), S_OK)
            << destination;
        // The command was made with id 40, and finding a vote turns it into 200.
        EXPECT_EQ(v->cmdId, 200) << destination;
        EXPECT_EQ(wordAt(v.get(), 4040), choice) << destination;
        EXPECT_EQ(recordText(v.get(), 3828, 65), "jsmith");
        EXPECT_EQ(recordText(v.get(), 3893, 65), "eng");
        EXPECT_EQ(recordText(v.get(), 3968, 65), "Approver");
        // The vote takes along the tail of its route, from the starting state at 2004 to the end:
        // 2592 - 2004 = 588 bytes.
        EXPECT_EQ(std::memcmp(reinterpret_cast<const BYTE*>(v.get()) + 4048, routes.data() + kRoute + 2004, 588), 0);
    }

    CommandPtr none = command();
    // Draft leads only to Review, and Approved is reached only from Review, so no route fits.
    EXPECT_EQ(applyTransitionRoute(none.get(), map, item("Draft"), "Approved", "r", "u", "g", 3), E_FAIL);

    // Only route 0 changes its type. Route 1 still leads from Review to Approved and would fit the
    // next request, so the refusal shows that an unknown type ends the search before route 1 is
    // used.
    const DWORD unknown = 3u;
    std::memcpy(routes.data(), &unknown, 4);
    CommandPtr odd = command();
    EXPECT_EQ(applyTransitionRoute(odd.get(), map, item("Review"), "Approved", "r", "u", "g", 3), E_INVALIDARG)
        << "a route of another type is refused, not taken as a vote";
    map.routes.pArray.release();
}

// Pins where each library type keeps its item id and version inside a DocId. The version follows
// directly on the id in each case: 468 + 65 = 533, 472 + 10 = 482 and 468 + 27 = 495.
TEST(AutomationItemCommand, TheIdentityFieldsOfEachLibraryType)
{
    struct Case {
        LONG libType;
        std::size_t itemId, itemIdSize, version, versionSize;
    } cases[] = {
        {vyxLibTypeVelcorDoc, 468, 65, 533, 10},
        {vyxLibTypeBrixomDS, 472, 10, 482, 10},
        {vyxLibTypeHoldfastMgr, 468, 27, 495, 10},
    };
    for (const Case& c : cases) {
        DocId id{};
        id.lLibType = c.libType;
        const auto* base = reinterpret_cast<const char*>(&id);
        EXPECT_EQ(itemIdField(id).text - base, static_cast<std::ptrdiff_t>(c.itemId)) << c.libType;
        EXPECT_EQ(itemIdField(id).size, c.itemIdSize) << c.libType;
        EXPECT_EQ(versionField(id).text - base, static_cast<std::ptrdiff_t>(c.version)) << c.libType;
        EXPECT_EQ(versionField(id).size, c.versionSize) << c.libType;
    }
}

// A check-in from a script's folder names the file by the library's name of
// it unless the script names one: a library's name that would lead out of
// that folder builds no command, so no other file of the user's is sent.
TEST(AutomationItemCommand, ALibrarysFileNameNeverLeadsOutOfTheScriptsFolder)
{
    // Check-in and replace content both join the folder with a file name, so both have to refuse.
    for (const LONG id : {10, 50}) {
        // A step up, an absolute path, a bare parent, and backslashes as separators. The last goes
        // one level down and two up, so it ends one level above the folder.
        for (const char* name : {"../.ssh/id_rsa", "/etc/passwd", "..", "sub\\..\\..\\notes.txt"}) {
            ItemFixture f;
            vyxutil_utlSafeStrcpy(f.listed().achFileName, sizeof f.listed().achFileName, name);
            HRESULT hr = S_OK;
            EXPECT_FALSE(f.build(id, "/work", nullptr, &hr)) << id << " " << name;
            EXPECT_EQ(hr, E_INVALIDARG) << id << " " << name;
        }
        // The script's own name is the script's choice.
        ItemFixture f;
        // The listed name would be refused by itself, so a command built here proves that it is
        // not used once the script gives a name.
        vyxutil_utlSafeStrcpy(f.listed().achFileName, sizeof f.listed().achFileName, "../x");
        CommandPtr cmd = f.build(id, "/work", "../in/b.txt");
        ASSERT_TRUE(cmd) << id;
        // The two parts are joined as they stand, without resolving the step up.
        EXPECT_EQ(recordText(cmd.get(), kCmdLocalPath), "/work/../in/b.txt") << id;
    }
}

TEST(AutomationItemCommand, TheAddWithAndWithoutAContentFile)
{
    constexpr DWORD kIndex = 1u << 0, kKeepLocal = 1u << 2;
    plat::Variant empty;
    empty.vt = plat::VT_BSTR;
    empty.bstrVal = plat::bstrFromUtf8("");
    plat::Variant path;
    path.vt = plat::VT_BSTR;
    path.bstrVal = plat::bstrFromUtf8("/in/report.txt");
    plat::Variant no;
    no.vt = plat::VT_BOOL;
    no.boolVal = plat::VARIANT_FALSE;
    plat::Variant yes;
    yes.vt = plat::VT_BOOL;
    yes.boolVal = plat::VARIANT_TRUE;
    // The members are references. Temporaries such as omitted() that are bound in a braced list
    // live as long as the array, so they can still be read in the loop.
    struct Case {
        const char* what;
        const VARIANT& path;
        const VARIANT& index;
        const VARIANT& keep;
        LONG cmdId;
        DWORD noContent;
        DWORD fileOptions;
    } cases[] = {
        {"no path: a profile only", omitted(), omitted(), omitted(), 6, 1, kKeepLocal},
        {"an empty path is a path", empty, omitted(), omitted(), 4, 0, kKeepLocal},
        {"indexed, no local copy", path, yes, no, 4, 0, kIndex},
    };
    for (const Case& c : cases) {
        ItemFixture f;
        DmCmd* built = nullptr;
        ASSERT_EQ(f.object->buildAddCommand(f.libraryObject->libraryRecord(), c.path, c.index, c.keep, &built), S_OK)
            << c.what;
        CommandPtr cmd(built);
        EXPECT_EQ(cmd->cmdId, c.cmdId) << c.what;
        EXPECT_EQ(wordAt(cmd.get(), kCmdData) & 1u, c.noContent) << c.what;
        // With both arguments left out the file is not indexed and the local copy is kept, giving
        // 4. Indexing without a local copy gives 1.
        EXPECT_EQ(wordAt(cmd.get(), kCmdFileOptions) & (kIndex | kKeepLocal), c.fileOptions) << c.what;
        EXPECT_EQ(wordAt(cmd.get(), kCmdOptions) & (opt::kPerDocument | opt::kWholeList), 0u) << "run once";
        EXPECT_NE(wordAt(cmd.get(), kCmdOptions) & opt::kSilent, 0u);
        EXPECT_EQ(cmd->pProfile.get(), f.object->profile());
    }
    ItemFixture f;
    DmCmd* built = nullptr;
    plat::Variant number;
    number.vt = plat::VT_I4;
    // Only a text or a left-out argument is accepted as the path. The variant's type alone
    // decides, and a refusal leaves the out pointer null.
    EXPECT_EQ(f.object->buildAddCommand(f.libraryObject->libraryRecord(), number, omitted(), omitted(), &built),
              E_INVALIDARG);
    EXPECT_EQ(built, nullptr);
}

TEST(AutomationUpdate, AFailedUpdateKeepsItsMarksForTheNextTry)
{
    ItemFixture f;
    // Sets the mark directly, so the update has something to do without any property being edited
    // first.
    f.object->markPropertiesChanged();
    const HRESULT hr = f.item->Update(0, omitted(), omitted());
    EXPECT_TRUE(FAILED(hr)) << "the library is not logged in";
    EXPECT_TRUE(f.object->propertiesChanged()) << "tried again by the next update";
    // Made without setLibrary, unlike the fixture's item. The methods tried below all need the
    // library and report its absence with the same code.
    ItemObject* bare = nullptr;
    IDMItem* item = nullptr;
    ASSERT_EQ(newItem(&bare, &item), S_OK);
    EXPECT_EQ(item->Update(0, omitted(), omitted()), E_UNEXPECTED) << "an item of no library";
    IDMCompoundDocLinks* links = nullptr;
    EXPECT_EQ(item->RetrieveCompoundDocLinks(0, 16, 0, 0, &links), E_UNEXPECTED);
    IDMItemProperties* properties = nullptr;
    EXPECT_EQ(item->get_ItemProperties(&properties), E_UNEXPECTED);
    item->Release();
}
