// server/repository/holdfast/objhf/tests/search_test.cpp — configuration,
// request and folder searches against a repository on disk.

#include "server/repository/holdfast/objhf/tests/objhftest.h"

#include "server/repository/holdfast/objhf/search.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/variants/objvariant.h"

#include <string>
#include <vector>

using namespace objhftest;
using namespace objhf;

namespace {

// A search record (kind 77) for library type 3.
struct Search {
    std::vector<BYTE> bytes = std::vector<BYTE>(sizeof(VyxSearch));
    Search(LONG kind, LONG mode = 0, LONG objType = 0)
    {
        vyxdmobj_ObjectInitialize(obj(), vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr);
        head()->lSearchKind = kind;
        head()->lSearchMode = mode;
        head()->lObjType = objType;
    }
    DmObj* obj() { return reinterpret_cast<DmObj*>(bytes.data()); }
    SearchHead* head() { return searchHead(obj()); }
    template <class T>
    T* params() { return searchParameters<T>(obj()); }
};

// A result list freed as a flat list.
struct Results {
    utlVyxList list{};
    ~Results() { vyxutil_utlVyxListFree(&list, nullptr, 0); }
    template <class T>
    const T& at(DWORD i) const { return static_cast<const T*>(list.pArray.get())[i]; }
};


// A failure of the search, whichever code the read gave.
constexpr HRESULT kFailure = E_FAIL;

// A print request's queue entry (980 bytes), as the list holds it.
struct PrintQueueEntry : QueueEntry {
    BYTE rest[980 - sizeof(QueueEntry)];
};
static_assert(sizeof(PrintQueueEntry) == 980);

std::string typeName(LONG kind)
{
    char name[kDataObjNameSize] = {};
    vyxdataobj_DmObjTypeStringFromDmObjType(name, kind);
    return name;
}

}  // namespace

class Searches : public ObjectLayer {
protected:
    HRESULT run(Search& s, Results& r) { return vyxsearchhf_CfgSearchExec(s.obj(), &r.list, user.get()); }

    // A queued request of a kind as its item holds it.
    void putRequest(LONG kind, const std::string& keyText, LONG status, LONG number2 = 0, LONG number4 = 100)
    {
        auto item = setup.createItem("VYXQueue", hf::kSemanticItem);
        const std::string key = typeName(kind) + "\x05R" + std::to_string(++requests_);
        item->setAttribute("VYXObjKey", hf::Value::text(key));
        item->setAttribute("VYXText2", hf::Value::text(keyText));
        item->setAttribute("VYXText5", hf::Value::text(keyText));
        item->setAttribute("VYXNumber1", hf::Value::longInt(status));
        item->setAttribute("VYXNumber2", hf::Value::longInt(number2));
        item->setAttribute("VYXNumber4", hf::Value::longInt(number4));
        item->setAttribute("VYXTextData", hf::Value::text(""));
        item->add();
    }

    int requests_ = 0;
};

TEST_F(Searches, EveryRequestMemberFindsItsOwnKindWhateverTheSelector)
{
    struct Case {
        LONG cfgKind;
        LONG objType;
        LONG matchAll;   // a selector that every request of the kind passes
        DWORD entrySize;
    } cases[] = {
        {2, 24, 3, 980}, {3, 26, 3, 912}, {4, 61, 4, 288},  {5, 63, 4, 480},  {6, 62, 4, 484},
        {7, 64, 0, 920}, {8, 52, 3, 912}, {10, 28, 3, 912}, {11, 29, 3, 912}, {13, 68, 3, 912},
    };
    for (const Case& c : cases) {
        putRequest(c.objType, "k" + std::to_string(c.cfgKind), 5);
        putRequest(c.objType, "k" + std::to_string(c.cfgKind), 6);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cfgKind);
        // An unlisted selector adds no criterion: the key criterion alone decides.
        for (LONG selector : {c.matchAll, LONG{42}}) {
            Search s(kSearchKindConfiguration, c.cfgKind, c.objType);
            s.params<RequestSearchParams>()->lState = selector;
            Results r;
            ASSERT_EQ(run(s, r), S_OK) << selector;
            ASSERT_EQ(r.list.dwNumInList, 2u) << selector;
            EXPECT_EQ(s.head()->lReturned, 2);
            EXPECT_EQ(s.head()->lFound, 2);
            EXPECT_STREQ(s.head()->achObjTypeName, typeName(c.objType).c_str()) << "filled in";
            const auto* entries = static_cast<const BYTE*>(r.list.pArray.get());
            if (c.objType == 64) {
                // A hold entry names its holder and hold configuration first.
                const auto* hold = reinterpret_cast<const HoldQueueEntry*>(entries + c.entrySize);
                EXPECT_EQ(hold->lStatus, 6);
                EXPECT_EQ(std::string(hold->achHoldName), "k" + std::to_string(c.cfgKind));
                continue;
            }
            const auto* second = reinterpret_cast<const QueueEntry*>(entries + c.entrySize);
            EXPECT_EQ(second->lStatus, 6);
            EXPECT_EQ(std::string(second->achKeyText), "k" + std::to_string(c.cfgKind));
            EXPECT_EQ(std::string(second->achUser), hftest::kAdmin);
        }
    }
}

TEST_F(Searches, PrintRequestsByStateAndStatusComeSortedByTheFirstFlag)
{
    putRequest(24, "b", 5, 0);
    putRequest(24, "a", 6, 1);
    putRequest(24, "A", 4, 1);
    putRequest(24, "c", 1, 0);
    putRequest(26, "z", 5, 0);   // another kind

    struct Case {
        const char* what;
        LONG state;
        LONG status;
        LONG byKey, byCreation, byStatus;
        std::vector<std::string> keys;
    } cases[] = {
        {"status 5", 1, 5, 0, 0, 0, {"b"}},
        {"waiting, not flagged", 0, 0, 0, 0, 0, {"b"}},
        {"waiting, flagged, one per key text", 4, 0, 0, 0, 0, {"a"}},
        {"all by key text, the status flag ignored", 3, 0, 1, 1, 1, {"A", "a", "b", "c"}},
        {"all by status, descending", 3, 0, 0, 1, 1, {"a", "b", "A", "c"}},
        {"all by creation", 3, 0, 0, 1, 0, {"b", "a", "A", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Search s(kSearchKindConfiguration, 2, 24);
        auto* p = s.params<RequestSearchParams>();
        p->lState = c.state;
        p->lStatus = c.status;
        p->lSortByKey = c.byKey;
        p->lSortByCreation = c.byCreation;
        p->lSortByStatus = c.byStatus;
        Results r;
        ASSERT_EQ(run(s, r), S_OK);
        std::vector<std::string> keys;
        constexpr std::size_t kPrintEntry = 980;
        for (DWORD i = 0; i < r.list.dwNumInList; ++i)
            keys.push_back(reinterpret_cast<const QueueEntry*>(static_cast<const BYTE*>(r.list.pArray.get()) +
                                                               i * kPrintEntry)->achKeyText);
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(s.head()->lReturned, static_cast<LONG>(c.keys.size()));
    }

    // A selector the member does not know leaves the key criterion last, with
    // no conjunction after it.
    user->session.lSessionLog = 1;
    setText(user->session.achSessionLogFile, "objhf_search.log");
    Search unknown(kSearchKindConfiguration, 2, 24);
    unknown.params<RequestSearchParams>()->lState = 42;
    Results all;
    ASSERT_EQ(run(unknown, all), S_OK);
    EXPECT_EQ(all.list.dwNumInList, 4u);
    const std::string log = hftest::readFile(qantest::dataHome() / "log" / "objhf_search.log");
    const std::size_t at = log.find("/VYXQueue");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string query = log.substr(at, log.find('\n', at) - at);
    EXPECT_NE(query.find("VYXPrintRequest%\")]"), std::string::npos) << query;

    Search due(kSearchKindConfiguration, 2, 24);
    due.params<RequestSearchParams>()->lState = 3;
    due.params<RequestSearchParams>()->lDueTimeOn = 1;   // due by now: none has a due time
    Results none;
    ASSERT_EQ(run(due, none), S_OK);
    EXPECT_EQ(none.list.dwNumInList, 0u);
}

// A request whose text lies in its package, and that package missing, is
// one the converter cannot read. Whether the search lists the others then
// depends on why: a request another session deleted between the query and
// its read is simply not listed; one still stored fails the search, with no
// entries, where it used to end the list there and call the part the whole.
TEST_F(Searches, ARequestThatCannotBeReadFailsTheSearchUnlessItWasDeletedMeanwhile)
{
    struct Case {
        const char* what;
        LONG selector;   // 3: every request stored in the list's own slots; 4: appended once per key text
        bool deletedBeforeItsRead;
        HRESULT expected;
        std::vector<std::string> keys;
    } cases[] = {
        {"deleted before its read", 3, true, S_OK, {"a", "c"}},
        {"deleted before its read, appended list", 4, true, S_OK, {"a", "c"}},
        {"stored, its text unreadable", 3, false, kFailure, {}},
        {"stored, its text unreadable, appended list", 4, false, kFailure, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto& item : setup.evaluate("/VYXQueue", hf::kQueryLanguage, {}))
            item->del();
        putRequest(24, "a", 5, c.selector == 4 ? 1 : 0);
        putRequest(24, "b", 5, c.selector == 4 ? 1 : 0);
        putRequest(24, "c", 5, c.selector == 4 ? 1 : 0);
        hf::ItemPtr unreadable;
        for (auto& item : setup.evaluate("/VYXQueue", hf::kQueryLanguage, {}))
            if (item->attribute("VYXText2").asText() == "b")
                unreadable = setup.itemFromPid(item->pid().itemId);
        ASSERT_TRUE(unreadable);
        unreadable->retrieve(0x4002);
        unreadable->setAttribute("VYXTextData", hf::Value::text(kRequestTextInPackage));
        unreadable->update(0x2000);
        const std::string unreadableId = unreadable->pid().itemId;

        // The second session deletes the request once the query has found it.
        int reads = 0;
        foundItemReadHook() = [&](const hf::ItemPtr& item) {
            ++reads;
            if (c.deletedBeforeItsRead && item->pid().itemId == unreadableId)
                setup.itemFromPid(unreadableId)->del();
        };
        Search s(kSearchKindConfiguration, 2, 24);
        s.params<RequestSearchParams>()->lState = c.selector;
        s.params<RequestSearchParams>()->lSortByKey = 1;
        Results r;
        const HRESULT hr = run(s, r);
        foundItemReadHook() = nullptr;
        EXPECT_EQ(reads, c.expected == S_OK ? 3 : 2) << "every request found is read, up to the failing one";
        if (c.expected == S_OK)
            EXPECT_EQ(hr, S_OK);
        else
            EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
        std::vector<std::string> keys;
        for (DWORD i = 0; i < r.list.dwNumInList; ++i)
            keys.push_back(r.at<PrintQueueEntry>(i).achKeyText);
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(s.head()->lReturned, static_cast<LONG>(c.keys.size()));
    }
}

class CfgAndFolders : public Searches {
protected:
    void SetUp() override
    {
        Searches::SetUp();
        if (HasFatalFailure())
            return;
        for (auto [name, name2] : {std::pair{"Alpha", ""}, std::pair{"Beta", "Second"}}) {
            KindRecord<DmObj> object(18);
            objhf::setText(object->hdr.achName, name);
            objhf::setText(object->hdr.achName2, name2);
            ASSERT_EQ(write(object.obj()), S_OK);
        }
        KindRecord<CfgLink> link(3);
        link->lNodeCount = 2;
        link->aNodes[0].objType = 9;
        objhf::setText(link->aNodes[0].achName, "Parent Class");
        link->aNodes[1].objType = 18;
        objhf::setText(link->aNodes[1].achName, "Alpha");
        ASSERT_EQ(write(link.obj()), S_OK);

        for (const char* folder : {"F1", "F2"}) {
            KindRecord<FolderCfg> f(7);
            objhf::setText(f->hdr.achName, folder);
            ASSERT_EQ(write(f.obj()), S_OK);
        }
        writeFolderLink({"{VYXROOT}", "F1"});
        writeFolderLink({"{VYXROOT}", "F1", "F2"});
        for (auto [first, name, second] : {std::tuple{2, "bob", 4}, std::tuple{1, "alice", 3}}) {
            KindRecord<FolderAccess> access(58);
            objhf::setText(access->folder.achLocalId, "F1");
            access->lNumber = first;
            objhf::setText(access->achName, name);
            access->lValue = second;
            ASSERT_EQ(write(access.obj()), S_OK);
        }
        auto document = setup.createItem("VYXResource", hf::kSemanticDocument);
        document->setAttribute("VYXObjKey", hf::Value::text("VyxObject\x05member"));
        document->add();
        documentId = document->pid().itemId;
        KindRecord<FolderMember> member(59);
        objhf::setText(member->folder.achLocalId, "F1");
        member->member.lLibType = vyxLibTypeHoldfastMgr;
        objhf::setText(member->member.id.holdfast.achItemId, documentId);
        ASSERT_EQ(write(member.obj()), S_OK);
    }

    void writeFolderLink(const std::vector<const char*>& path)
    {
        KindRecord<FolderLink> link(57);
        link->lNodeCount = static_cast<LONG>(path.size());
        for (std::size_t i = 0; i < path.size(); ++i)
            objhf::setText(link->aNodes[i].achLocalId, path[i]);
        ASSERT_EQ(write(link.obj()), S_OK);
    }

    std::string documentId;
};

TEST_F(CfgAndFolders, EverySelectorOfConfigurationAndFolderSearches)
{
    auto names = [](const Results& r, DWORD size, std::size_t offset) {
        std::vector<std::string> out;
        for (DWORD i = 0; i < r.list.dwNumInList; ++i)
            out.push_back(reinterpret_cast<const char*>(static_cast<const BYTE*>(r.list.pArray.get()) + i * size +
                                                        offset));
        return out;
    };
    auto header = [&](const Results& r) { return names(r, sizeof(PartialObject), offsetof(DmObjHeader, achName)); };
    auto summary = [&](const Results& r) { return names(r, sizeof(PartialObject), offsetof(PartialObject, summary)); };
    auto folderIds = [&](const Results& r) { return names(r, sizeof(FolderId), offsetof(FolderId, achLocalId)); };
    auto access = [&](const Results& r) {
        return names(r, sizeof(FolderAccessEntry), offsetof(FolderAccessEntry, achName));
    };
    auto members = [&](const Results& r) {
        std::vector<std::string> out;
        for (DWORD i = 0; i < r.list.dwNumInList; ++i)
            out.push_back(std::string(r.at<FolderMemberEntry>(i).achLocalFolderId) + ":" +
                          r.at<FolderMemberEntry>(i).achItemId);
        return out;
    };
    const std::string memberText = "F1:" + documentId;

    struct Case {
        const char* what;
        LONG kind;
        LONG mode;
        LONG objType;
        std::function<void(Search&)> fill;
        std::function<std::vector<std::string>(const Results&)> read;
        std::vector<std::string> expected;
        HRESULT result = S_OK;
    } cases[] = {
        {"objects: all, sorted", 1, 0, 18,
         [](Search& s) {
             s.params<CfgObjectSearchParams>()->lIncludeAll = 1;
             s.params<CfgObjectSearchParams>()->lSortByName = 1;
         },
         header, {"Alpha", "Beta"}},
        {"objects: unnamed only", 1, 0, 18,
         [](Search& s) { s.params<CfgObjectSearchParams>()->lIncludeUnnamed = 1; }, header, {"Alpha"}},
        {"objects: matching second name", 1, 0, 18,
         [](Search& s) {
             s.params<CfgObjectSearchParams>()->lIncludeMatching = 1;
             objhf::setText(s.params<CfgObjectSearchParams>()->achName2, "SECOND");
         },
         header, {"Beta"}},
        {"objects: a key without wildcards", 1, 0, 18,
         [](Search& s) {
             s.params<CfgObjectSearchParams>()->lIncludeAll = 1;
             char key[kDataObjNameSize] = {};
             KindRecord<DmObj> beta(18);
             objhf::setText(beta->hdr.achName, "Beta");
             objhf::setText(beta->hdr.achName2, "Second");
             vyxdataobj_DataObjBuildKeyFromDmObj(key, beta.obj(), 0, 18, kDataObjKeyLetter, 0);
             objhf::setText(s.head()->achKeyPattern, key);
         },
         header, {"Beta"}},
        {"links below the parent", 1, 1, 3,
         [](Search& s) {
             auto* p = s.params<CfgLinkSearchParams>();
             p->lNodeCount = 2;
             p->aNodes[0].objType = 9;
             objhf::setText(p->aNodes[0].achName, "Parent Class");
             p->aNodes[1].objType = 18;   // the kind of the children asked for
             p->lMode = 0;
         },
         header, {"Alpha"}},
        {"links to an object", 1, 1, 3,
         [](Search& s) {
             auto* p = s.params<CfgLinkSearchParams>();
             p->lNodeCount = 1;
             p->aNodes[0].objType = 18;
             objhf::setText(p->aNodes[0].achName, "Alpha");
             p->lMode = 1;
         },
         summary, {std::string("9") + kKeyedFieldEnd + "Parent Class"}},
        {"lifecycle: nothing", 1, 12, 0, [](Search&) {}, header, {}},
        {"no such configuration kind", 1, 14, 0, [](Search&) {}, header, {}, E_FAIL},
        {"no such search kind", 9, 0, 0, [](Search&) {}, header, {}, E_FAIL},
        {"folders below the root", 8, 1, 57,
         [](Search& s) {
             auto* p = s.params<FolderSearchParams>();
             p->lPathLength = 1;
             objhf::setText(p->aPath[0].achLocalId, "{VYXROOT}");
         },
         folderIds, {"F1"}},
        {"folders below F1", 8, 1, 57,
         [](Search& s) {
             auto* p = s.params<FolderSearchParams>();
             p->lPathLength = 2;
             objhf::setText(p->aPath[0].achLocalId, "{VYXROOT}");
             objhf::setText(p->aPath[1].achLocalId, "F1");
         },
         folderIds, {"F2"}},
        {"a folder by its id", 8, 0, 57,
         [](Search& s) {
             s.params<FolderSearchParams>()->lPathLength = 1;
             objhf::setText(s.params<FolderSearchParams>()->aPath[0].achLocalId, "F2");
         },
         folderIds, {"F2"}},
        {"folders changed since", 8, 2, 57, [](Search& s) { s.params<FolderSearchParams>()->lTime = 1; },
         folderIds, {"F1", "F2"}},
        {"folders changed in the future", 8, 2, 57,
         [](Search& s) { s.params<FolderSearchParams>()->lTime = 2000000000; }, folderIds, {}},
        {"access entries, sorted", 10, 0, 58,
         [](Search& s) {
             s.params<FolderAccessSearchParams>()->lSortFlag = 1;
             objhf::setText(s.params<FolderAccessSearchParams>()->achFolderName, "F1");
         },
         access, {"alice", "bob"}},
        {"access entries of a folder with a quote", 10, 0, 58,
         [](Search& s) { objhf::setText(s.params<FolderAccessSearchParams>()->achFolderName, "F\"1"); }, access,
         {}},
        {"members of a folder", 11, 0, 59,
         [](Search& s) { objhf::setText(s.params<FolderMemberSearchParams>()->achFolderName, "F1"); }, members,
         {memberText}},
        {"folders of a document", 11, 1, 59,
         [&](Search& s) { objhf::setText(s.params<FolderMemberSearchParams>()->achItemId, documentId); }, members,
         {memberText}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Search s(c.kind, c.mode, c.objType);
        s.head()->lMoreResults = 1;
        c.fill(s);
        Results r;
        ASSERT_EQ(run(s, r), c.result);
        EXPECT_EQ(c.read(r), c.expected);
        if (c.result == S_OK && c.kind != 1) {
            EXPECT_EQ(s.head()->lReturned, static_cast<LONG>(c.expected.size()));
            EXPECT_EQ(s.head()->lMoreResults, 0);
        }
    }

    // Access entries carry the three key fields.
    Search s(10, 0, 58);
    s.params<FolderAccessSearchParams>()->lSortFlag = 1;
    objhf::setText(s.params<FolderAccessSearchParams>()->achFolderName, "F1");
    Results r;
    ASSERT_EQ(run(s, r), S_OK);
    ASSERT_EQ(r.list.dwNumInList, 2u);
    EXPECT_EQ(r.at<FolderAccessEntry>(1).lFirst, 2);
    EXPECT_EQ(r.at<FolderAccessEntry>(1).lSecond, 4);
    EXPECT_EQ(r.at<FolderAccessEntry>(1).lLibType, vyxLibTypeHoldfastMgr);
}

TEST_F(CfgAndFolders, ObjectSearchesHandOutPagesOfTheirMaximumUntilNoMoreAreFlagged)
{
    Search s(1, 0, 18);
    s.params<CfgObjectSearchParams>()->lIncludeAll = 1;
    s.params<CfgObjectSearchParams>()->lSortByName = 1;
    s.head()->dwMaxResults = 1;
    std::vector<std::string> seen;
    std::vector<LONG> flags;
    for (int call = 0; call < 4; ++call) {
        Results r;
        ASSERT_EQ(run(s, r), S_OK);
        for (DWORD i = 0; i < r.list.dwNumInList; ++i)
            seen.emplace_back(r.at<PartialObject>(i).hdr.achName);
        flags.push_back(s.head()->lMoreResults);
        if (s.head()->lMoreResults != 1)
            break;
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(flags, (std::vector<LONG>{1, 0}));
    EXPECT_EQ(s.head()->lFound, 2) << "every match is counted";

    // Entries left out by the selector take no room in a page.
    Search unnamed(1, 0, 18);
    unnamed.params<CfgObjectSearchParams>()->lIncludeMatching = 1;
    objhf::setText(unnamed.params<CfgObjectSearchParams>()->achName2, "SECOND");
    unnamed.params<CfgObjectSearchParams>()->lSortByName = 1;
    unnamed.head()->dwMaxResults = 1;
    Results r;
    ASSERT_EQ(run(unnamed, r), S_OK);
    ASSERT_EQ(r.list.dwNumInList, 1u);
    EXPECT_STREQ(r.at<PartialObject>(0).hdr.achName, "Beta");
    EXPECT_EQ(unnamed.head()->lMoreResults, 0);
}

TEST_F(CfgAndFolders, FullObjectsAreReadWholeThroughTheExport)
{
    Search s(1, 0, 18);
    s.head()->lResultKind = 1;
    s.params<CfgObjectSearchParams>()->lIncludeAll = 1;
    Results r;
    ASSERT_EQ(vyxobjhf_CfgSearch(s.obj(), &r.list, user.get()), S_OK);
    ASSERT_EQ(r.list.dwNumInList, 2u);
    const auto* first = static_cast<const DmObj*>(vyxutil_utlVyxListItem(&r.list, 0, kDmObjLargestSize));
    EXPECT_EQ(first->hdr.objType, 18);
    EXPECT_NE(first->hdr.lStoreTime, 0);
    for (DWORD i = 0; i < r.list.dwNumInList; ++i)
        vyxdmobj_ObjectFree(static_cast<DmObj*>(vyxutil_utlVyxListItem(&r.list, i, kDmObjLargestSize)));
}
