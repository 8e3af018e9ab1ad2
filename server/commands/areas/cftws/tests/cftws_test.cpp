// server/commands/areas/cftws/tests/cftws_test.cpp — the general-domain
// configuration server through the configuration dispatcher over the real
// object layer: document lifecycles (events, workflow, votes), lifecycle
// maps, classes with what follows them, item types.

#include "server/commands/areas/cftws/vyxcftws.h"
#include "server/commands/dispatch/cfgs/vyxcfgs.h"
#include "server/commands/tests/support/cfgtesting.h"
#include "server/commands/tests/support/brixomdriver.h"
#include "server/commands/tests/support/velcordriver.h"
#include "server/commands/tests/support/holdfastdriver.h"
#include "server/commands/utilities/cfuts/vyxcfreq.h"
#include "server/commands/utilities/cfuts/vyxcfuts.h"
#include "server/repository/holdfast/holdfast.h"

#include "core/objects/files/dochistory.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/records/wfpublishrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/memory.h"
#include "core/util/safestring.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <thread>
#include <vector>

using namespace cmdtest;

namespace {

// Copies a text to a byte offset of a record, for fields the tests reach by position and not by
// member name. The size is that of the target field with its terminator, 65 unless given, so the
// offset must be the start of a text field at least that long.
void setText(void* record, std::size_t offset, const char* value, std::size_t size = 65)
{
    vyxutil_utlSafeStrcpy(static_cast<char*>(record) + offset, size, value);
}

// Seconds since the epoch, the unit in which the event times and the compression period of a map
// are compared.
LONG now() { return static_cast<LONG>(std::time(nullptr)); }

// Makes only an id: nothing is added to the repository, so tests on the double can use it for
// documents that do not exist there. The version is always "1", which the event and profile checks
// rely on.
DocId document(const char* item, const char* klass = "Drawing")
{
    // Zeroed first, because the whole struct is later copied byte by byte into the command.
    DocId id{};
    id.lLibType = vyxLibTypeHoldfastMgr;
    vyxutil_utlSafeStrcpy(id.achDisplay2, sizeof id.achDisplay2, klass);
    vyxutil_utlSafeStrcpy(id.id.holdfast.achItemId, sizeof id.id.holdfast.achItemId, item);
    vyxutil_utlSafeStrcpy(id.id.holdfast.achVersion, sizeof id.id.holdfast.achVersion, "1");
    return id;
}

// The lifecycle command (code 22) for a document and a sub-command.
Object lifecycleCommand(const DocId& doc, LONG sub)
{
    // The document id goes in at offset 1040 as raw bytes. The sub-command picks the action: 1
    // replaces the workflow, 2 adds an event, 3 casts a vote, and 4 is used as one the server
    // refuses.
    Object c = command(22);
    std::memcpy(reinterpret_cast<BYTE*>(c.get()) + 1040, &doc, sizeof doc);
    setLong(c.get(), kCfgCmdMode2, sub);
    return c;
}

// A state at the fixed position 10, 20, so that a test can tell a state kept from a stored map
// from one the server added, which comes back at -1, -1.
WorkflowState state(const char* name)
{
    WorkflowState s{};
    vyxutil_utlSafeStrcpy(s.achName, sizeof s.achName, name);
    s.lX = 10;
    s.lY = 20;
    return s;
}

// A voter of a route with the answer already stored for him: 0 is not voted yet, 1 approves, 2
// rejects.
struct Voter {
    const char* name;
    LONG vote;
};

// A vote route "Review": approve to Approved, reject to Rejected.
WorkflowRoute voteRoute(LONG rule, LONG required, std::initializer_list<Voter> voters)
{
    WorkflowRoute r{};
    r.dwFlags = vyxWFMapRouteTypeVote | (5u << 3);
    vyxutil_utlSafeStrcpy(r.achPrompt, sizeof r.achPrompt, "Review");
    // On a vote route the source state holds the target of an approval and the backward state that
    // of a rejection. The destination state stays empty, unlike on the routes transition() makes.
    vyxutil_utlSafeStrcpy(r.achSourceState, sizeof r.achSourceState, "Approved");
    vyxutil_utlSafeStrcpy(r.achBackwardState, sizeof r.achBackwardState, "Rejected");
    vyxutil_utlSafeStrcpy(r.achElapsedTimeState, sizeof r.achElapsedTimeState, "InWork");
    // The rule starts at bit 3 and the required count at bit 6, so a rule must stay below 8 to
    // keep out of the count. Rule 2 with 3 votes required gives 16 | 192 = 208.
    r.dwVote = static_cast<DWORD>(rule << 3) | static_cast<DWORD>(required << 6);
    std::size_t i = 0;
    // Voters take the roles from index 0 in the order given, so tests can address the first voter
    // as roles[0]. The list must not be longer than the roles array.
    for (const Voter& v : voters) {
        vyxutil_utlSafeStrcpy(r.roles[i].achName, sizeof r.roles[i].achName, v.name);
        r.roles[i].lVoteAnswer = v.vote;
        // A stored answer gets a non-zero time and an open one gets 0, so that answer and time
        // agree.
        r.roles[i].lVoteTime = v.vote ? 1000 : 0;
        ++i;
    }
    return r;
}

// A plain route between two states. The type becomes the whole flags value, so 0 means no flags at
// all.
WorkflowRoute transition(const char* from, const char* to, DWORD type = 0)
{
    WorkflowRoute r{};
    r.dwFlags = type;
    vyxutil_utlSafeStrcpy(r.achPrompt, sizeof r.achPrompt, "Move");
    vyxutil_utlSafeStrcpy(r.achSourceState, sizeof r.achSourceState, from);
    vyxutil_utlSafeStrcpy(r.achDestState, sizeof r.achDestState, to);
    return r;
}

// Builds a map in memory only; a test has to put() it before the server can find it. The name is
// that of the class whose documents the map governs. States and routes keep the order of the
// lists, which the index checks depend on.
Object wfMap(const char* name, std::initializer_list<const char*> states, std::initializer_list<WorkflowRoute> routes)
{
    Object m = make(vyxDmObjTypeWFMapCfg, name);
    for (const char* s : states) {
        WorkflowState st = state(s);
        vyxutil_utlVyxListAdd(&as<WFMapCfg>(m)->states, &st, sizeof st);
    }
    for (const WorkflowRoute& r : routes)
        vyxutil_utlVyxListAdd(&as<WFMapCfg>(m)->routes, &r, sizeof r);
    return m;
}

// Names in list order, so that comparing the result with a vector checks both the set of states
// and their sequence.
std::vector<std::string> stateNames(const WFMapCfg* map)
{
    std::vector<std::string> names;
    for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&map->states, sizeof(WorkflowState)); ++i)
        names.emplace_back(static_cast<const WorkflowState*>(vyxutil_utlVyxListItem(&map->states, i, sizeof(WorkflowState)))->achName);
    return names;
}

// The pointer leads into the map's own list, so the map object must stay alive while it is used.
const WorkflowRoute* routeAt(const WFMapCfg* map, DWORD i)
{
    return static_cast<const WorkflowRoute*>(vyxutil_utlVyxListItem(&map->routes, i, sizeof(WorkflowRoute)));
}
DWORD routeCount(const WFMapCfg* map) { return vyxutil_utlVyxListHeldCount(&map->routes, sizeof(WorkflowRoute)); }

// Fixture shared by all suites here, with the driver type as its parameter. SetUp makes one
// driver, and the helpers below prepare objects, send commands through the dispatcher and read
// back what the library stored. Most helpers act as whoever is logged in on that driver at the
// time, so the login order in a test matters.
template <class Driver>
class CfTwSOn : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registered before the driver is created, and serve() comes last because it needs the
        // finished driver.
        qantest::registerComServer("QanTrans");
        driver = std::make_unique<Ref<Driver>>(Driver::create());
        serve(d());
    }
    // On the double: configuration commands through the dispatcher, files
    // travelling; the document data command answers with a profile of one
    // property, "Reviewers". The real driver sends both where they go.
    void serve(Driver* through)
    {
        // The hooks set here are members of the double alone. For other driver types this branch
        // is discarded at compile time, so serve() does nothing for them.
        if constexpr (std::is_same_v<Driver, HoldfastDriver>) {
            // The dispatcher takes the download and upload arguments in another order than the
            // hook and the driver last, hence the wrapper. It holds a plain pointer to the driver
            // it is stored in, so it must not be used beyond that driver.
            through->cfgServerWithFiles = [through](::CfgCmd* c, utlVyxList* objects, IUnknown** download,
                                                    const char16_t* upload) {
                return VyxCfgServerListCmd(c, objects, download, upload, through);
            };
            // A returned value answers the call in place of the double, and nullopt lets the call
            // go on. There is one such hook: a test that sets its own replaces this one, and
            // calling serve() again brings it back.
            through->intercept = [this](Call call, VARIANT* first, VARIANT*) -> std::optional<HRESULT> {
                if (call == Call::DocIdCmd)
                    return answerProfile(first);
                return std::nullopt;
            };
        }
    }
    // Unpacks the command from the variant, adds the property to its profile and writes the
    // command back into the same variant, which then serves as the answer.
    HRESULT answerProfile(VARIANT* form)
    {
        Object cmd = make(vyxDmObjTypeDmCmd);
        vyxdmobj_ObjectFree(cmd.get());
        if (FAILED(vyxdmobj_ObjectCreateFromVariant(cmd.get(), form)))
            return E_FAIL;
        auto* c = as<DmCmd>(cmd);
        // An empty profile travels as none.
        if (!c->pProfile && SUCCEEDED(vyxutil_utlMemAlloc(&c->pProfile, 1, 1, sizeof(DocProfile))))
            vyxdmobj_ObjectInitialize(c->pProfile.get(), vyxLibTypeHoldfastMgr, vyxDmObjTypeDocProfile, nullptr);
        // The attribute has to exist before it can get a value, so it is added from a definition
        // first and then set by the same name.
        Object definition = make(vyxDmObjTypeDocPropDef, "Reviewers");
        as<DocPropDef>(definition)->lValueSize = 2048;
        vyxdmobj_DocProfileAddAttrFromDefinition(c->pProfile.get(), definition.get());
        vyxdmobj_DocProfileSetAttrValue(reviewers.c_str(), "Reviewers", c->pProfile.get());
        return vyxdmobj_ObjectWriteToVariant(form, cmd.get());
    }
    // Read anew at each profile request, so a test can change the voters between two votes. The
    // default names nobody the tests use as a voter.
    std::string reviewers = "nobody";
    Driver* d() { return driver->get(); }

    // Sends an object command straight to the dispatcher with default fields. Commands that need
    // more, such as a copy source or a sub-command, are built by hand in the tests.
    HRESULT run(LONG code, DmObj* object)
    {
        Object c = command(code);
        return VyxCfgServerObjectCmd(as<CfgCmd>(c), object, d());
    }
    HRESULT put(DmObj* object) { return d()->writeObject(object); }
    // The document's map replaced from a history file of the client's with
    // a map of the states (its first author named), sent with the command
    // (withFiles 1) or not; the file names the creator.
    HRESULT replaceWorkflow(const DocId& doc, std::initializer_list<const char*> states, LONG withFiles = 1,
                            const char* creator = "alice", const char* author = "")
    {
        // A folder of its own for each call, so the client's file of one replacement cannot be
        // mixed up with that of another.
        const std::string folder = qantest::freshFolder().string();
        char path[261] = {};
        // This creates the file, names its creator and fills in the path, so it must run before
        // the workflow is written to that path.
        EXPECT_EQ(vyxdochistory_initializeFile(path, folder.c_str(), &doc, creator), S_OK);
        // The route A to B is sent whatever the states are, so a map of state C alone still
        // carries it.
        Object map = wfMap("Drawing", states, {transition("A", "B")});
        vyxutil_utlSafeStrcpy(as<WFMapCfg>(map)->authors[0].achName, 65, author);
        EXPECT_EQ(vyxdochistory_writeWorkflow(as<WFMapCfg>(map), path), S_OK);
        Object lc = make(vyxDmObjTypeDocLifeCycle);
        as<DocLifeCycle>(lc)->docId = doc;
        // The flag and the path say that the object has a file; the transfer field of the command
        // says whether the file is sent along. Setting only the first two is how withFiles 0 makes
        // a file that did not travel.
        lc->hdr.dwFlags |= kDmObjFlagHasFile;
        vyxutil_utlSafeStrcpy(lc->hdr.achFilePath, sizeof lc->hdr.achFilePath, path);
        Object c = lifecycleCommand(doc, 1);
        setLong(c.get(), kCfgCmdFileTransfer, withFiles);
        // Goes through the client library's command function and not directly to the dispatcher,
        // because that is the side that sends the file.
        return vyxlbcmd_cmdProcessServiceCfgCmd(lc.get(), as<CfgCmd>(c), d());
    }
    // The state names of the document's stored map.
    std::vector<std::string> storedStates(const DocId& doc)
    {
        // The result of the read is not checked here: a history that cannot be read shows as state
        // names other than the expected ones.
        Object workflow = make(vyxDmObjTypeWFMapCfg);
        vyxdochistory_readWorkflow(as<WFMapCfg>(workflow), history(doc).c_str());
        return stateNames(as<WFMapCfg>(workflow));
    }
    // Any failed read counts as absent, so this does not tell a missing object from one that could
    // not be read.
    bool exists(LONG kind, const char* name)
    {
        Object o = make(kind, name);
        return SUCCEEDED(d()->readObject(o.get()));
    }
    // Stores the link that puts a state below a class: node 0 is the class and node 1 the state. A
    // failed assertion leaves only this helper, and the calling test goes on with its failure
    // recorded.
    void link(const char* klass, const char* stateName)
    {
        Object l = make(vyxDmObjTypeCfgLink);
        auto* cl = as<CfgLink>(l);
        cl->aNodes[0].objType = vyxDmObjTypeClassCfg;
        cl->aNodes[0].libType = vyxLibTypeHoldfastMgr;
        vyxutil_utlSafeStrcpy(cl->aNodes[0].achName, sizeof cl->aNodes[0].achName, klass);
        cl->aNodes[1].objType = vyxDmObjTypeStateCfg;
        cl->aNodes[1].libType = vyxLibTypeHoldfastMgr;
        vyxutil_utlSafeStrcpy(cl->aNodes[1].achName, sizeof cl->aNodes[1].achName, stateName);
        cl->lNodeCount = 2;
        ASSERT_EQ(put(l.get()), S_OK);
    }

    // The document's stored history file, fetched as a client would.
    std::string history(const DocId& doc)
    {
        // Each call fetches the file again into a new folder and returns its path. The result is a
        // snapshot, so a test must call this again after a change to see it.
        Object lc = make(vyxDmObjTypeDocLifeCycle);
        as<DocLifeCycle>(lc)->docId = doc;
        Object get = command(vyxDmCfgCmdGet);
        setLong(get.get(), kCfgCmdFileTransfer, 1);
        const std::string folder = qantest::freshFolder().string();
        setText(get.get(), kCfgCmdWorkingFolder, folder.c_str(), 261);
        // An empty path stands for a history that could not be fetched; tests compare with "" to
        // show that a refused command left none behind.
        if (FAILED(vyxlbcmd_cmdProcessServiceCfgCmd(lc.get(), as<CfgCmd>(get), d())))
            return {};
        return lc->hdr.achFilePath;
    }
    std::vector<DocHistoryEvent> events(const std::string& file)
    {
        std::vector<DocHistoryEvent> all;
        // The number read is that of the next event to be written, so events run from 1 to next -
        // 1: a file with two events gives 3, and the loop reads 1 and 2. Starting at 1 means no
        // events if the read leaves the value alone.
        LONG next = 1;
        vyxdochistory_readNextEventNumber(&next, file.c_str());
        for (LONG i = 1; i < next; ++i) {
            DocHistoryEvent e{};
            vyxdochistory_readEventByNumber(&e, i, file.c_str());
            all.push_back(e);
        }
        return all;
    }
    // Adds an event with sub-command 2 as the current login. No file travels with it, so it goes
    // to the dispatcher directly.
    HRESULT addEvent(const DocId& doc, LONG code, LONG time)
    {
        Object c = lifecycleCommand(doc, 2);
        DocHistoryEvent e{};
        e.lCmdId = code;
        e.lTime = time;
        vyxutil_utlSafeStrcpy(e.achUser, sizeof e.achUser, "alice");
        // The event is copied whole to offset 1680 of the command, with the fields left at zero
        // included.
        std::memcpy(reinterpret_cast<BYTE*>(c.get()) + 1680, &e, sizeof e);
        Object lc = make(vyxDmObjTypeDocLifeCycle);
        return VyxCfgServerObjectCmd(as<CfgCmd>(c), lc.get(), d());
    }
    // Casts a vote with sub-command 3. The session behind the driver decides whose vote it is,
    // whatever name is sent, so a second driver can be passed to vote as another user at the same
    // time.
    HRESULT vote(const DocId& doc, const char* voterNamed, LONG answer, ScratchLibrary* through = nullptr)
    {
        Object c = lifecycleCommand(doc, 3);
        BYTE* raw = reinterpret_cast<BYTE*>(c.get());
        setText(raw, 2524, voterNamed);
        // The answer lies 72 bytes after the start of the voter's name, at 2596: 1 approves, 2
        // rejects.
        setLong(raw, 2524 + 72, answer);
        // A name no route has. The tests expect the session's user in the request and the event,
        // so this text must not turn up there.
        setText(raw, 2604, "someone else");
        // The prompt and the two target states repeat those of voteRoute(), so that the vote names
        // that route. Change them together.
        setText(raw, 2740, "Review");
        setText(raw, 2805, "Approved");
        setText(raw, 2996, "Rejected");
        Object lc = make(vyxDmObjTypeDocLifeCycle);
        return VyxCfgServerObjectCmd(as<CfgCmd>(c), lc.get(), through ? through : d());
    }
    // A document the repository holds, of the class Drawing (its item type
    // of the same name made on first use), added through the driver where
    // the library has its own types.
    DocId storedDocument()
    {
        // The code after this branch is not in an else, so it is compiled for these drivers too
        // and must stay valid for them although it never runs there.
        if constexpr (kIsBrixom<Driver> || kIsVelcor<Driver>)
            return d()->addDocument();   // of the repository's own class, or in the library's binder
        // A connection of its own as the administrator, so that set-up does not depend on who is
        // logged in on the driver.
        hf::Connection setup;
        setup.connect(d()->repository(), kAdminUser, kAdminPassword);
        auto defs = setup.definitions();
        // A second document in the same test finds the type already defined, and it must not be
        // added twice.
        if (!defs.itemType("Drawing")) {
            hf::ItemTypeDef type;
            type.name = "Drawing";
            type.classification = 2;   // a document
            defs.addItemType(type);
        }
        auto item = setup.createItem("Drawing", hf::kSemanticDocument);
        item->add();
        // The empty id supplies the library type and the class; the item id and version then come
        // from the stored item, which is why it is added first.
        DocId id = document("");
        vyxdmobj_DocIdSetIdAndVersion(&id, vyxLibTypeHoldfastMgr, item->pid().itemId.c_str(),
                                      item->pid().versionId.c_str());
        return id;
    }
    // A stored document as the client lists it, of the class Drawing, that
    // the login of the driver may read (and so change the lifecycle of): in
    // a Brixom library a document is its adder's and the administrators'
    // alone, so it is added through that login there.
    DocId storedDrawing(Driver* through)
    {
        DocId id;
        if constexpr (kIsBrixom<Driver>)
            id = through->addDocument();
        else
            id = storedDocument();
        // Brixom's added document comes with another class. The tests link their states and store
        // their map under "Drawing", so the id has to name that class for the server to find them.
        vyxutil_utlSafeStrcpy(id.achDisplay2, sizeof id.achDisplay2, "Drawing");
        return id;
    }
    // The id of a document named by the text, of the library's type; the
    // library need not hold it.
    DocId documentNamed(const char* item)
    {
        // As in storedDocument(), the lines below are compiled for every driver, though they run
        // only for the Velcor one.
        if constexpr (!kIsVelcor<Driver>)
            return document(item);
        DocId id{};
        id.lLibType = vyxLibTypeVelcorDoc;
        std::string key(item);
        // Brings the key to exactly 64 characters: "V1" becomes "V1" followed by 62 zeros. A
        // longer name would be cut.
        key.resize(64, '0');
        vyxutil_utlSafeStrcpy(id.achDisplay2, sizeof id.achDisplay2, "Drawing");
        vyxutil_utlSafeStrcpy(id.id.velcor.achDocId, sizeof id.id.velcor.achDocId, key.c_str());
        vyxutil_utlSafeStrcpy(id.id.velcor.achVersion, sizeof id.id.velcor.achVersion, "1");
        // Version 1 and draft 0 are what the voting test expects joined as "1.0" in the request.
        vyxutil_utlSafeStrcpy(id.id.velcor.achDraft, sizeof id.id.velcor.achDraft, "0");
        return id;
    }
    // The work-in-progress request of the document, if any.
    Object wipRequest(const DocId& doc)
    {
        // The request is looked up by its document id alone. Any failed read gives null, which the
        // tests take as no request filed.
        Object r = make(vyxDmObjTypeWipRequest);
        as<WipRequest>(r)->docId = doc;
        return SUCCEEDED(d()->readObject(r.get())) ? std::move(r) : nullptr;
    }

    // The item type search of the layer without second names, with "only
    // configured item types" on or off; each entry as "name:kind".
    HRESULT itemTypeSearch(LONG onlyConfigured, std::vector<std::string>& found)
    {
        Object s = make(vyxDmObjTypeVyxSearch);
        auto* rec = as<VyxSearch>(s);
        rec->lSearchType = 1;
        rec->lSubType = 2;
        rec->lObjKind = vyxDmObjTypeHFItemTypeCfg;
        setLong(rec, 1848, 1);   // the layer: objects without a second name
        setLong(rec, 1860, onlyConfigured);
        utlVyxList results{};
        const HRESULT hr = VyxCfgServerSearchCmd(rec, &results, d());
        // Entries are appended, so the caller passes an empty vector. The texts are copied out
        // before the list is freed below.
        for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&results, sizeof(PartialObject)); ++i) {
            const auto* e = static_cast<const PartialObject*>(vyxutil_utlVyxListItem(&results, i, sizeof(PartialObject)));
            // The kind is written as its number, so an item type named Part reads "Part:37".
            found.push_back(std::string(e->hdr.achName) + ":" + std::to_string(e->hdr.objType));
        }
        vyxdmobj_PartialObjectListFree(&results);
        return hr;
    }

    // Created in SetUp and not with the fixture, since the registration there has to come first.
    // Declared after the reviewers text and so destroyed before it, which keeps that text alive as
    // long as the hook that reads it.
    std::unique_ptr<Ref<Driver>> driver;
};

// On the double for the tests that inject faults or need its answer of the
// document data command (documents the repository does not hold, read as if
// they were there), and on the real drivers of the library types for the
// others.
using CfTwS = CfTwSOn<HoldfastDriver>;
// On the real driver of a Holdfast library alone.
using HoldfastCfTwS = CfTwSOn<RealDriver>;
// A class template of its own, so that it can have its own list of driver types. Its base depends
// on the type parameter, so the tests must reach the helpers through this->.
template <class Driver>
class RealCfTwS : public CfTwSOn<Driver> {};
TYPED_TEST_SUITE(RealCfTwS, cmdtest::AllRealDrivers, cmdtest::RealDriverNames);
// On the repository libraries (Holdfast, Brixom) only: the document
// library's answers are not those these tests set up (its classes have no
// item types; the other vote tests name documents by repository ids).
template <class Driver>
class RepositoryCfTwS : public CfTwSOn<Driver> {};
TYPED_TEST_SUITE(RepositoryCfTwS, RealDrivers, RealDriverNames);

}  // namespace

// Runs every row on a document without a history, so that the class's map supplies the votes cast
// so far and the session's user adds the last one. Then it checks the answer, the request filed on
// a decision, and the stored history.
TYPED_TEST(RealCfTwS, VotesAreDecidedByTheRoutesRule)
{
    // The session's user as the library knows it.
    const std::string me = userNameOn<TypeParam>("admin");
    const char* admin = me.c_str();
    // A map read through the server keeps only the states linked below its class, so the three
    // states the route leads to are linked before a map is stored.
    for (const char* s : {"InWork", "Approved", "Rejected"})
        this->link("Drawing", s);
    // Each row gives the votes already stored, and the session's vote is added to them. In the
    // first, v1 and v2 approve and admin makes it 3 of 4, a majority; in the second it only brings
    // the count to 2 against 2, so the vote stays open.
    struct Case {
        const char* what;
        // The rows show rule 0 as all voters, 1 as a majority and 2 as a fixed count of equal
        // answers; under rule 0 one rejection is enough to reject.
        LONG rule;
        // Only the rows of rule 2 set it: with 3 required, v1, v2 and admin rejecting decides,
        // while v1 and admin alone leaves the vote open.
        LONG required;
        std::initializer_list<Voter> voters;
        const char* named;   // the voter the record names; the session's user is admin
        LONG answer;
        HRESULT expected;
    } cases[] = {
        {"majority, 3 of 4 approve", 1, 0, {{admin, 0}, {"v1", 1}, {"v2", 1}, {"v3", 0}}, admin, 1, kVyxVoteApproved},
        {"majority, 2 to 2 stays open", 1, 0, {{admin, 0}, {"v1", 1}, {"v2", 2}, {"v3", 2}}, admin, 1, kVyxVoteRecorded},
        {"count 3 of 5, 3 rejections", 2, 3, {{admin, 0}, {"v1", 2}, {"v2", 2}, {"v3", 0}, {"v4", 0}}, admin, 2,
         kVyxVoteRejected},
        {"count 3 of 5, 2 rejections", 2, 3, {{admin, 0}, {"v1", 2}, {"v2", 0}, {"v3", 0}, {"v4", 0}}, admin, 2,
         kVyxVoteRecorded},
        {"all 3 approve", 0, 0, {{admin, 0}, {"v1", 1}, {"v2", 1}}, admin, 1, kVyxVoteApproved},
        {"all, one rejection", 0, 0, {{admin, 0}, {"v1", 1}, {"v2", 1}}, admin, 2, kVyxVoteRejected},
        {"rule 3 never decides", 3, 0, {{admin, 0}}, admin, 1, kVyxVoteRecorded},
        {"the voter is the session's user", 0, 0, {{admin, 1}, {"v1", 0}}, "v1", 1, kVyxVoteRecorded},
        {"a vote names no voter", 0, 0, {{admin, 0}}, "", 1, E_FAIL},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object map = wfMap("Drawing", {"InWork", "Approved", "Rejected"}, {voteRoute(c.rule, c.required, c.voters)});
        ASSERT_EQ(this->put(map.get()), S_OK);
        // A new document for each row, V1, V2 and so on, since votes kept in a history would
        // otherwise count in the next row.
        const DocId doc = this->documentNamed(("V" + std::to_string(++n)).c_str());
        EXPECT_EQ(this->vote(doc, c.named, c.answer), c.expected);
        if (c.expected == E_FAIL) {
            // A refused vote must not even start a history for the document.
            EXPECT_EQ(this->history(doc), "");
            continue;
        }
        const bool decided = c.expected != kVyxVoteRecorded;
        Object request = this->wipRequest(doc);
        // A request exists exactly when the vote was decided; an open vote must not file one.
        ASSERT_EQ(request != nullptr, decided);
        if (decided) {
            const auto* r = as<WipRequest>(request);
            EXPECT_STREQ(r->achSubText1, "Review");
            EXPECT_STREQ(r->achSubText2, c.expected == kVyxVoteApproved ? "Approved" : "Rejected");
            EXPECT_STREQ(r->achSubText3, admin);
            EXPECT_STREQ(r->achTextA, admin) << "filed under the session's user";
            EXPECT_STREQ(r->achText1, "Drawing");
            EXPECT_STREQ(r->achTextC, kIsVelcor<TypeParam> ? "1.0" : "1") << "the version (and draft)";
            EXPECT_EQ(r->dwFlags & 0xFFFFu, 0x2805u);
        }
        // The history keeps the workflow with the votes, cleared by a decision,
        // and the vote's event.
        const std::string file = this->history(doc);
        ASSERT_NE(file, "");
        Object workflow = make(vyxDmObjTypeWFMapCfg);
        ASSERT_EQ(vyxdochistory_readWorkflow(as<WFMapCfg>(workflow), file.c_str()), S_OK);
        ASSERT_EQ(routeCount(as<WFMapCfg>(workflow)), 1u);
        const WorkflowRoute* route = routeAt(as<WFMapCfg>(workflow), 0);
        // A decision resets all answers, so the route can be voted on again, while an open vote
        // keeps the answer just given. The session's user is the first voter of every row, hence
        // index 0.
        EXPECT_EQ(route->roles[0].lVoteAnswer, decided ? 0 : c.answer);
        if (decided) {
            for (const WorkflowRole& role : route->roles)
                EXPECT_EQ(role.lVoteAnswer, 0) << role.achName;
        }
        if (!std::strcmp(c.named, "v1")) {
            EXPECT_EQ(route->roles[1].lVoteAnswer, 0) << "the named voter did not vote";
        }
        const auto all = this->events(file);
        // The vote is the only event, also where it decided: the decision adds none of its own.
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].lCmdId, 200);
        EXPECT_STREQ(all[0].achRoleName, admin);
        EXPECT_STREQ(all[0].fields.transition.achSourceState, "Review");
        // The event names the state this voter's answer leads to and not the outcome: in the 2 to
        // 2 row it says Approved although nothing was decided.
        EXPECT_STREQ(all[0].fields.transition.achDestinationState, c.answer == 1 ? "Approved" : "Rejected");
    }
}

// Two users vote one after the other on the same driver. The second vote decides only if the
// server takes the first from the document's history, because the class's map still shows both as
// open.
TYPED_TEST(RepositoryCfTwS, VotesAccumulateInTheHistoryUntilDecided)
{
    if constexpr (kIsBrixom<TypeParam>)
        this->d()->allowAdministratorConnection();   // the history is everyone's
    for (const char* s : {"InWork", "Approved", "Rejected"})
        this->link("Drawing", s);
    Object map = wfMap("Drawing", {"InWork", "Approved", "Rejected"},
                       {voteRoute(0, 0, {{"admin", 0}, {"bob", 0}})});
    ASSERT_EQ(this->put(map.get()), S_OK);
    this->d()->addUser("bob", "bob-secret");
    // The document is added under bob's login, so that he can vote on it later even where
    // documents belong to their adder.
    ASSERT_EQ(this->d()->loginAs("bob", "bob-secret"), S_OK);
    const DocId doc = this->storedDrawing(this->d());
    ASSERT_EQ(this->d()->loginAs(kAdminUser, kAdminPassword), S_OK);
    EXPECT_EQ(this->vote(doc, "admin", 1), kVyxVoteRecorded);
    EXPECT_EQ(this->wipRequest(doc), nullptr);
    ASSERT_EQ(this->d()->loginAs("bob", "bob-secret"), S_OK);
    // The record names admin although bob is logged in. Were it counted for admin, bob would still
    // be open and the answer would be "recorded".
    EXPECT_EQ(this->vote(doc, "admin", 1), kVyxVoteApproved) << "bob's vote, read on top of admin's from the history";
    EXPECT_NE(this->wipRequest(doc), nullptr);
}

// Two sessions vote on one document in parallel. Each vote reads the history, changes it and
// writes it back, so without a guard between them the later write would drop the earlier vote.
TYPED_TEST(RepositoryCfTwS, VotesCastAtTheSameTimeAreAllKept)
{
    if constexpr (kIsBrixom<TypeParam>)
        this->d()->allowAdministratorConnection();   // the history is everyone's
    for (const char* s : {"InWork", "Approved", "Rejected"})
        this->link("Drawing", s);
    // Carol never votes, so neither vote can decide. A decision would clear the answers and hide
    // whether both were kept.
    Object map = wfMap("Drawing", {"InWork", "Approved", "Rejected"},
                       {voteRoute(0, 0, {{"admin", 0}, {"bob", 0}, {"carol", 0}})});
    ASSERT_EQ(this->put(map.get()), S_OK);
    this->d()->addUser("bob", "bob-secret");
    // A second driver on the same repository gives bob a session of his own; one driver has only
    // one login at a time.
    Ref<TypeParam> other(TypeParam::open(this->d()->repository()));
    this->serve(other.get());
    ASSERT_EQ(other->loginAs("bob", "bob-secret"), S_OK);
    // Repeated with a new document each time, to give the two votes more chances to overlap.
    for (int round = 0; round < 3; ++round) {
        const DocId doc = this->storedDrawing(other.get());
        // Starts as a failure, so it cannot pass for a recorded vote. The thread writes it, and it
        // is read only after the join.
        HRESULT bobs = E_FAIL;
        std::thread bob([&] { bobs = this->vote(doc, "bob", 1, other.get()); });
        const HRESULT admins = this->vote(doc, "admin", 1);
        bob.join();
        EXPECT_EQ(admins, kVyxVoteRecorded);
        EXPECT_EQ(bobs, kVyxVoteRecorded);
        Object workflow = make(vyxDmObjTypeWFMapCfg);
        ASSERT_EQ(vyxdochistory_readWorkflow(as<WFMapCfg>(workflow), this->history(doc).c_str()), S_OK);
        const WorkflowRoute* route = routeAt(as<WFMapCfg>(workflow), 0);
        // A lost update would show here as an answer of 0, or below as one event in place of two.
        EXPECT_EQ(route->roles[0].lVoteAnswer, 1) << round;
        EXPECT_EQ(route->roles[1].lVoteAnswer, 1) << round;
        EXPECT_EQ(this->events(this->history(doc)).size(), 2u) << round;
    }
}

TEST_F(CfTwS, EventsAreAppendedAndTheHistoryCompressedByAge)
{
    // A period below one day compresses by 90 days.
    Object map = wfMap("Drawing", {}, {});
    as<WFMapCfg>(map)->dwOptions = kWFMapCompressEvents;
    // 3600 seconds is below one day, so the 90 day period applies and not the value itself.
    as<WFMapCfg>(map)->lCompressTime = 3600;
    ASSERT_EQ(put(map.get()), S_OK);
    const DocId doc = document("EV1");
    constexpr LONG kDay = 86400;
    // Fetches the history anew at each call, so the codes are those stored at that moment.
    auto codes = [&] {
        std::vector<LONG> c;
        for (const auto& e : events(history(doc)))
            c.push_back(e.lCmdId);
        return c;
    };
    // Already 200 days old when it is added, yet it stays: the age check drops earlier events, not
    // the one being written. It goes when the next event arrives.
    ASSERT_EQ(addEvent(doc, 50, now() - 200 * kDay), S_OK);
    EXPECT_EQ(codes(), std::vector<LONG>{50});
    const std::string file = history(doc);
    EXPECT_STREQ(events(file)[0].achUser, "alice");
    EXPECT_STREQ(events(file)[0].achDocVersion, "1");
    EXPECT_EQ(vyxdochistory_verifyVersionProfileExists(&doc, "1", file.c_str()), 1);

    // Ten days is within the 90, so this event survives the next addition, while code 50 is
    // dropped now.
    ASSERT_EQ(addEvent(doc, 51, now() - 10 * kDay), S_OK);
    EXPECT_EQ(codes(), std::vector<LONG>{51}) << "the event older than 90 days is dropped";
    ASSERT_EQ(addEvent(doc, 52, now()), S_OK);
    EXPECT_EQ(codes(), (std::vector<LONG>{51, 52})) << "newer events stay";

    // A stored history that cannot be read is not replaced by a new one.
    d()->intercept = [](Call call, VARIANT* first, VARIANT*) -> std::optional<HRESULT> {
        if (call != Call::CfgCmd)
            return std::nullopt;
        Object c = make(vyxDmObjTypeCfgCmd);
        vyxdmobj_ObjectCreateFromVariant(c.get(), first);
        // Fails only the fetch of a file, which is how the stored history is read; all other
        // configuration commands go on as usual.
        if (getLong(c.get(), kCfgCmdOperation) == vyxDmCfgCmdGet && getLong(c.get(), kCfgCmdFileTransfer) == 1)
            return E_FAIL;
        return std::nullopt;
    };
    EXPECT_EQ(addEvent(doc, 53, now()), E_FAIL);
    // Must come before the next check, since codes() fetches the history with the very command
    // made to fail.
    serve(d());
    EXPECT_EQ(codes(), (std::vector<LONG>{51, 52}));

    // Without the option nothing is dropped.
    as<WFMapCfg>(map)->dwOptions = 0;
    ASSERT_EQ(put(map.get()), S_OK);
    // An event 400 days old stays after a second one is added, where the option would have dropped
    // it. A new document keeps the count apart from the events above.
    ASSERT_EQ(addEvent(document("EV2"), 60, now() - 400 * kDay), S_OK);
    ASSERT_EQ(addEvent(document("EV2"), 61, now()), S_OK);
    EXPECT_EQ(events(history(document("EV2"))).size(), 2u);
}

// An event a user adds to a document's history names him and his group,
// whoever the event he sends names; the administrator's login (the lifecycle
// service, writing the event of the request it carried out) names the
// request's user, as the test above has it.
TEST_F(CfTwS, AUsersEventNamesHimWhoeverHeSendsInIt)
{
    d()->addUser("bob", "bob-secret");
    const DocId doc = document("EVB");
    ASSERT_EQ(d()->loginAs("bob", "bob-secret"), S_OK);
    char group[257] = {};
    // Taken from the session after the login, so the expected group is bob's own and not a fixed
    // text.
    vyxdmobj_SessionGetUserAndGroup(nullptr, 0, group, sizeof group, &d()->session());

    // Built by hand because addEvent() always sends "alice" and no group; here both are set to
    // those of somebody else.
    Object c = lifecycleCommand(doc, 2);
    DocHistoryEvent forged{};
    forged.lCmdId = 40;
    forged.lTime = now();
    vyxutil_utlSafeStrcpy(forged.achUser, sizeof forged.achUser, "admin");
    vyxutil_utlSafeStrcpy(forged.achGroup, sizeof forged.achGroup, "Admins");
    std::memcpy(reinterpret_cast<BYTE*>(c.get()) + 1680, &forged, sizeof forged);
    Object lc = make(vyxDmObjTypeDocLifeCycle);
    ASSERT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(c), lc.get(), d()), S_OK);

    const std::vector<DocHistoryEvent> written = events(history(doc));
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].lCmdId, 40);
    EXPECT_STREQ(written[0].achUser, "bob");
    EXPECT_STREQ(written[0].achGroup, group);
}

// Each replacement puts the new map in place of the old one but appends to the events, so the
// history goes on across replacements.
TEST_F(CfTwS, TheWorkflowIsReplacedFromTheClientsFile)
{
    const DocId doc = document("WF1");
    ASSERT_EQ(replaceWorkflow(doc, {"A", "B"}), S_OK);
    EXPECT_EQ(storedStates(doc), (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(replaceWorkflow(doc, {"C"}), S_OK);
    EXPECT_EQ(storedStates(doc), std::vector<std::string>{"C"});
    const auto all = events(history(doc));
    // One event for each replacement. The latest has code 201 and names the session's user,
    // although the client's file names alice as creator.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].lCmdId, 201);
    EXPECT_STREQ(all[1].achUser, "admin");

    // A file that did not travel with the command is not taken.
    EXPECT_EQ(replaceWorkflow(doc, {"D"}, 0), E_FAIL);
    EXPECT_EQ(storedStates(doc), std::vector<std::string>{"C"});
}

// A user who is no administrator replaces a document's map (its routes and
// voters) only where the class's map lets its documents' maps change and
// counts him among their authors: the class's authors, the document map's
// or the document's creator, each where the class's map says they count.
// Elsewhere he is refused and the stored map stays.
TEST_F(CfTwS, AUserReplacesADocumentsMapOnlyAsAnAuthorTheClassCounts)
{
    // Short names that keep the rows of the table readable.
    constexpr DWORD kDocumentChanges = kWFMapDocumentChanges, kDocumentAuthors = kWFMapDocumentAuthors,
                    kCreatorIsAuthor = kWFMapCreatorIsAuthor, kClassAuthors = kWFMapClassAuthors;
    d()->addUser("bob", "bob-secret");
    // Each row sets who is named in the three places and which of them the class counts. The first
    // names bob everywhere but lacks the permission to change maps; the third has the permission
    // but counts no place; the last three allow one place each.
    const struct Case {
        const char* what;
        DWORD options;
        const char* classAuthor;
        const char* documentAuthor;
        const char* creator;
        bool replaced;
    } cases[] = {
        {"the class lets no document's map change", kClassAuthors | kDocumentAuthors | kCreatorIsAuthor, "bob", "bob",
         "bob", false},
        {"he is no author", kDocumentChanges | kClassAuthors | kDocumentAuthors | kCreatorIsAuthor, "carol", "carol",
         "carol", false},
        {"the authors he is among do not count", kDocumentChanges, "bob", "bob", "bob", false},
        {"one of the class's authors", kDocumentChanges | kClassAuthors, "bob", "", "", true},
        {"one of the document map's authors", kDocumentChanges | kDocumentAuthors, "", "bob", "", true},
        {"the document's creator", kDocumentChanges | kCreatorIsAuthor, "", "", "bob", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The round before ended with bob logged in, and the set-up below must be the
        // administrator's.
        ASSERT_EQ(d()->loginAs(kAdminUser, kAdminPassword), S_OK);
        Object classMap = wfMap("Drawing", {"A", "B"}, {transition("A", "B")});
        as<WFMapCfg>(classMap)->dwOptions = c.options;
        vyxutil_utlSafeStrcpy(as<WFMapCfg>(classMap)->authors[0].achName, 65, c.classAuthor);
        ASSERT_EQ(put(classMap.get()), S_OK) << c.what;
        // The document's stored history, as the administrator made it: its
        // creator, and its map with its author.
        const std::string item = "WFA" + std::to_string(++n);
        const DocId doc = document(item.c_str());
        // Succeeds in every row, also where the class lets no document's map change: the options
        // do not bind the administrator.
        ASSERT_EQ(replaceWorkflow(doc, {"A", "B"}, 1, c.creator, c.documentAuthor), S_OK) << c.what;

        ASSERT_EQ(d()->loginAs("bob", "bob-secret"), S_OK);
        // The file bob sends names alice as creator and no author, so his right has to come from
        // the stored history or the class's map and not from what he sends.
        EXPECT_EQ(replaceWorkflow(doc, {"A", "Z"}), c.replaced ? S_OK : E_ACCESSDENIED) << c.what;
        const std::vector<std::string> after = c.replaced ? std::vector<std::string>{"A", "Z"}
                                                          : std::vector<std::string>{"A", "B"};
        EXPECT_EQ(storedStates(doc), after) << c.what;
    }
}

TYPED_TEST(RealCfTwS, LifecycleMapFollowsTheStatesLinkedBelowItsClass)
{
    // A vote route whose approval and rejection both lead to S1, which is not linked, and whose
    // elapsed time state S3 is linked but missing from the stored map.
    WorkflowRoute vote = voteRoute(0, 0, {});
    std::strcpy(vote.achSourceState, "S1");
    std::strcpy(vote.achBackwardState, "S1");
    std::strcpy(vote.achElapsedTimeState, "S3");
    Object map = wfMap("X", {"S1", "S2"},
                       {transition("S1", "S2"), transition("S1", "S1"), vote, transition("S2", "S2", 2)});
    ASSERT_EQ(this->put(map.get()), S_OK);
    this->link("X", "S2");
    this->link("X", "S3");

    Object read = make(vyxDmObjTypeWFMapCfg, "X");
    ASSERT_EQ(this->run(vyxDmCfgCmdGet, read.get()), S_OK);
    const auto* m = as<WFMapCfg>(read);
    EXPECT_STREQ(read->hdr.achName, "X");
    // S1 is gone because no link leads to it, S2 stays, and S3 is added because it is linked.
    ASSERT_EQ(stateNames(m), (std::vector<std::string>{"S2", "S3"}));
    const auto* kept = static_cast<const WorkflowState*>(vyxutil_utlVyxListItem(&m->states, 0, sizeof(WorkflowState)));
    const auto* added = static_cast<const WorkflowState*>(vyxutil_utlVyxListItem(&m->states, 1, sizeof(WorkflowState)));
    // The kept state has the position it was stored with, and the added one has -1, -1 for want of
    // a stored position.
    EXPECT_EQ(kept->lX, 10);
    EXPECT_EQ(added->lX, -1);
    EXPECT_EQ(added->lY, -1);
    // Two of the four routes remain. The vote route is one of them: its link to S3 is enough,
    // although its other states are gone.
    ASSERT_EQ(routeCount(m), 2u);
    EXPECT_STREQ(routeAt(m, 0)->achDestState, "S2");
    EXPECT_STREQ(routeAt(m, 1)->achElapsedTimeState, "S3");

    // Codes a map does not take, and unknown lifecycle sub-commands.
    EXPECT_EQ(this->run(vyxDmCfgCmdReplicate, read.get()), E_FAIL);
    Object lc = make(vyxDmObjTypeDocLifeCycle);
    // The sub-commands used above end at 3, so 4 is one the server must refuse.
    Object bad = lifecycleCommand(document("Z"), 4);
    EXPECT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(bad), lc.get(), this->d()), E_FAIL);
}

// A class's map and DTD configuration are separate objects under the class's name. Copying or
// deleting the class has to take them along, without touching those of another class.
TYPED_TEST(RepositoryCfTwS, ClassesCarryTheirMapAndDtdConfiguration)
{
    Object a = make(vyxDmObjTypeClassCfg, "A");
    // The text at 1412 is the name of the class's item type.
    setText(a.get(), 1412, "Part");
    ASSERT_EQ(this->put(a.get()), S_OK);
    for (LONG kind : {vyxDmObjTypeWFMapCfg, vyxDmObjTypeDTDCfg}) {
        Object o = make(kind, "A");
        ASSERT_EQ(this->put(o.get()), S_OK);
    }
    Object copy = command(vyxDmCfgCmdCopy);
    // The command names the source, and the object passed with it is the target, with its own name
    // already set.
    setText(copy.get(), kCfgCmdCopySourceName, "A");
    Object b = make(vyxDmObjTypeClassCfg, "B");
    setText(b.get(), 1412, "Part");
    ASSERT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(copy), b.get(), this->d()), S_OK);
    EXPECT_TRUE(this->exists(vyxDmObjTypeWFMapCfg, "B"));
    EXPECT_TRUE(this->exists(vyxDmObjTypeDTDCfg, "B"));

    // In a Holdfast library a class without an item type counts as missing;
    // a Brixom library has no item types.
    Object bare = make(vyxDmObjTypeClassCfg, "Bare");
    ASSERT_EQ(this->put(bare.get()), S_OK);
    // B was given an item type and exists in either library; Bare has none, which makes the
    // difference below.
    EXPECT_EQ(this->run(vyxDmCfgCmdExists, b.get()), S_OK);
    EXPECT_EQ(this->run(vyxDmCfgCmdExists, bare.get()), kIsBrixom<TypeParam> ? S_OK : E_FAIL);

    ASSERT_EQ(this->run(vyxDmCfgCmdDelete, b.get()), S_OK);
    for (LONG kind : {vyxDmObjTypeClassCfg, vyxDmObjTypeWFMapCfg, vyxDmObjTypeDTDCfg}) {
        // All three objects named B are gone, while those of A, from which they were copied, are
        // still there.
        EXPECT_FALSE(this->exists(kind, "B")) << kind;
        EXPECT_TRUE(this->exists(kind, "A")) << kind;
    }
}

TEST_F(CfTwS, DeletingAnItemTypeDeletesTheClassesThatUseIt)
{
    // The class search, answered with every class (the layer's own
    // configuration search reads its parameters elsewhere).
    d()->intercept = [](Call call, VARIANT* search, VARIANT* result) -> std::optional<HRESULT> {
        if (call != Call::SearchForObjects)
            return std::nullopt;
        Object s = make(vyxDmObjTypeVyxSearch);
        vyxdmobj_ObjectCreateFromVariant(s.get(), search);
        if (as<VyxSearch>(s)->lObjKind != vyxDmObjTypeClassCfg)
            return std::nullopt;
        utlVyxList names{};
        // All four classes are returned whatever their item type, so the server has to read each
        // one to find out which use the deleted type.
        for (const char* name : {"C1", "C2", "C3", "C4"}) {
            PartialObject entry{};
            entry.hdr.objType = vyxDmObjTypeClassCfg;
            vyxutil_utlSafeStrcpy(entry.hdr.achName, sizeof entry.hdr.achName, name);
            vyxdmobj_PartialObjectListAddObject(&names, &entry);
        }
        vyxdmobj_PartialObjectListWriteToVariant(result, &names);
        vyxdmobj_PartialObjectListFree(&names);
        return S_OK;
    };
    Object type = make(vyxDmObjTypeHFItemTypeCfg, "Part");
    ASSERT_EQ(put(type.get()), S_OK);
    // C3 differs from the deleted type only in case and must go too; C2 uses another type and C4
    // none.
    for (auto [name, itemType] : {std::pair{"C1", "Part"}, {"C2", "Sheet"}, {"C3", "PART"}, {"C4", ""}}) {
        Object c = make(vyxDmObjTypeClassCfg, name);
        setText(c.get(), 1412, itemType);
        ASSERT_EQ(put(c.get()), S_OK);
    }
    ASSERT_EQ(run(vyxDmCfgCmdDelete, type.get()), S_OK);
    EXPECT_FALSE(exists(vyxDmObjTypeHFItemTypeCfg, "Part"));
    EXPECT_FALSE(exists(vyxDmObjTypeClassCfg, "C1"));
    EXPECT_FALSE(exists(vyxDmObjTypeClassCfg, "C3"));
    EXPECT_TRUE(exists(vyxDmObjTypeClassCfg, "C2"));
    EXPECT_TRUE(exists(vyxDmObjTypeClassCfg, "C4")) << "a class without an item type does not use it";
}

TEST_F(CfTwS, ItemTypeSearchListsTheRepositorysItemTypes)
{
    Object part = make(vyxDmObjTypeHFItemTypeCfg, "Part");
    ASSERT_EQ(put(part.get()), S_OK);
    // The hook holds this by reference, so setting it later in the test makes the same search
    // fail.
    HRESULT namesResult = S_OK;
    d()->intercept = [&](Call call, VARIANT*, VARIANT* result) -> std::optional<HRESULT> {
        if (call != Call::VyxSearchCmd)
            return std::nullopt;
        if (FAILED(namesResult))
            return namesResult;
        utlVyxList names{};
        // "PART" and the configured "Part" are one type to the search: it is listed once, in the
        // configured spelling. "Sheet" has no configuration and appears only when such types are
        // asked for as well.
        for (const char* n : {"PART", "Sheet"}) {
            NameEntry e{};
            vyxutil_utlSafeStrcpy(e.achName, sizeof e.achName, n);
            vyxutil_utlVyxListAdd(&names, &e, sizeof e);
        }
        vyxdmobj_NameListWriteToVariant(result, &names);
        vyxdmobj_NameListFree(&names);
        return S_OK;
    };
    std::vector<std::string> all;
    ASSERT_EQ(itemTypeSearch(0, all), S_OK);
    EXPECT_EQ(all, (std::vector<std::string>{"Part:37", "Sheet:37"}));
    std::vector<std::string> configured;
    ASSERT_EQ(itemTypeSearch(1, configured), S_OK);
    EXPECT_EQ(configured, std::vector<std::string>{"Part:37"});
    // When the repository's types cannot be listed, the search passes that error on and does not
    // answer with the configured types alone.
    namesResult = E_ACCESSDENIED;
    std::vector<std::string> none;
    EXPECT_EQ(itemTypeSearch(0, none), E_ACCESSDENIED);
}

// The repository's item types, configured or not, answer the search through
// the real driver; the suite's own item types are not among them.
TEST_F(HoldfastCfTwS, ItemTypeSearchAnswersTheRepositorysItemTypes)
{
    {
        // The inner block ends this connection before the search runs.
        hf::Connection setup;
        setup.connect(d()->repository(), kAdminUser, kAdminPassword);
        auto defs = setup.definitions();
        hf::ItemTypeDef type;
        type.name = "Drawing";
        type.classification = 2;   // a document
        defs.addItemType(type);
    }
    Object part = make(vyxDmObjTypeHFItemTypeCfg, "Part");
    ASSERT_EQ(put(part.get()), S_OK);
    auto has = [](const std::vector<std::string>& list, const char* entry) {
        return std::find(list.begin(), list.end(), entry) != list.end();
    };
    std::vector<std::string> all;
    ASSERT_EQ(itemTypeSearch(0, all), S_OK);
    // Drawing exists only in the repository and Part only as a configuration, so the list has to
    // join both sources.
    EXPECT_TRUE(has(all, "Drawing:37") && has(all, "Part:37")) << ::testing::PrintToString(all);
    EXPECT_FALSE(has(all, "VYXCfg:37")) << ::testing::PrintToString(all);
    std::vector<std::string> configured;
    ASSERT_EQ(itemTypeSearch(1, configured), S_OK);
    EXPECT_EQ(configured, std::vector<std::string>{"Part:37"});
}

TEST_F(CfTwS, VotersComeFromTheDocumentPropertyTheRouteNames)
{
    for (const char* s : {"InWork", "Approved", "Rejected"})
        link("Drawing", s);
    // Stored voters: admin approved already, carol rejected.
    WorkflowRoute route = voteRoute(0, 0, {{"carol", 2}, {"admin", 1}});
    // With this flag the voters come from the document property named in the route, and the stored
    // voters only supply answers already given.
    route.dwVote |= vyxDynamicUserByDocProperty;
    std::strcpy(route.achCvlList, "Reviewers");
    Object map = wfMap("Drawing", {"InWork", "Approved", "Rejected"}, {route});
    ASSERT_EQ(put(map.get()), S_OK);

    // admin, dave and erin: carol is no longer a voter; admin keeps the vote.
    reviewers = " ADMIN , dave,erin ";
    const DocId doc = document("DYN1");
    EXPECT_EQ(vote(doc, "admin", 1), kVyxVoteRecorded);
    Object workflow = make(vyxDmObjTypeWFMapCfg);
    ASSERT_EQ(vyxdochistory_readWorkflow(as<WFMapCfg>(workflow), history(doc).c_str()), S_OK);
    const WorkflowRoute* stored = routeAt(as<WFMapCfg>(workflow), 0);
    EXPECT_STREQ(stored->roles[0].achName, "admin");
    EXPECT_EQ(stored->roles[0].lVoteAnswer, 1);
    EXPECT_STREQ(stored->roles[1].achName, "dave");
    EXPECT_STREQ(stored->roles[2].achName, "erin");
    // The route has exactly three voters now, so carol's place is not left behind after them.
    EXPECT_EQ(stored->roles[3].achName[0], '\0');

    // An empty element ends the counted voters: admin alone decides.
    reviewers = "admin,,dave";
    // Everything after the empty element is ignored, so the rule that all must approve is met by
    // admin alone. A new document is used, since DYN1 has its voters in its history.
    EXPECT_EQ(vote(document("DYN2"), "admin", 1), kVyxVoteApproved);
}

TYPED_TEST(RealCfTwS, AWorkflowFileMustBeOneTheClientUploaded)
{
    // A file of the server named in the record, not sent with the command.
    const DocId doc = document("WF2");
    const std::string folder = qantest::freshFolder().string();
    char path[261] = {};
    // The file is a proper history, so the refusal below cannot be due to its content.
    ASSERT_EQ(vyxdochistory_initializeFile(path, folder.c_str(), &doc, "mallory"), S_OK);
    Object lc = make(vyxDmObjTypeDocLifeCycle);
    lc->hdr.dwFlags |= kDmObjFlagHasFile;
    vyxutil_utlSafeStrcpy(lc->hdr.achFilePath, sizeof lc->hdr.achFilePath, path);
    Object c = lifecycleCommand(doc, 1);
    // The command claims that the file travels with it, while the call below passes no upload.
    setLong(c.get(), kCfgCmdFileTransfer, 1);
    List objects{lc.get()};
    // Calls the dispatcher directly with null for download and upload, because the client library
    // would send the file. The path in the record alone must not be enough.
    EXPECT_EQ(VyxCfgServerListCmd(as<CfgCmd>(c), &objects.list, nullptr, nullptr, this->d()), E_ACCESSDENIED);
    EXPECT_EQ(this->history(doc), "");
}

TYPED_TEST(RealCfTwS, WorkInProgressRequestsFollowTheRequestProtocol)
{
    const DocId doc = this->storedDocument();
    Object request = make(vyxDmObjTypeWipRequest);
    auto* r = as<WipRequest>(request);
    r->docId = doc;
    // A requester other than the session's user, to show that the stored request does not take the
    // name sent.
    std::strcpy(r->achTextA, "mallory");
    ASSERT_EQ(this->run(vyxDmCfgCmdNew, request.get()), S_OK);
    Object stored = this->wipRequest(doc);
    ASSERT_NE(stored, nullptr);
    const std::string admin = userNameOn<TypeParam>("admin");
    EXPECT_STREQ(as<WipRequest>(stored)->achTextA, admin.c_str()) << "filed under the session's user";

    // The lock owner is the text at 2088; status 3 is the locked status.
    auto lock = [&](const char* owner, DWORD status) {
        r->dwFlags = (r->dwFlags & ~0xFu) | status;
        vyxutil_utlSafeStrcpy(r->achText2, sizeof r->achText2, owner);
        return this->run(kCfgCmdRequestLock, request.get());
    };
    EXPECT_EQ(lock("svc-A", 3), S_OK);
    // A lock held by one owner refuses another. An empty owner with status 0 releases it, and
    // after that svc-B can take it.
    EXPECT_EQ(lock("svc-B", 3), kCfRequestLockedByAnother);
    EXPECT_EQ(lock("", 0), S_OK) << "released";
    EXPECT_EQ(lock("svc-B", 3), S_OK);
    stored = this->wipRequest(doc);
    // Read again from the library, because the record in hand only shows what was sent.
    EXPECT_STREQ(as<WipRequest>(stored)->achText2, "svc-B");
    EXPECT_STREQ(as<WipRequest>(stored)->achTextA, admin.c_str()) << "a lock writes only the lock fields";
    EXPECT_EQ(this->run(vyxDmCfgCmdSetField, request.get()), E_FAIL);
}
