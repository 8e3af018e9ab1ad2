// server/repository/holdfast/objhf/bench/whereused_bench.cpp — the documents
// that use a part (the link search in the parent direction, as the link
// commands ask for it), on a library of 1,000 documents beside one of
// 100,000.
//
// Each library is a repository of its own in the run's data home (SQLite, or
// a schema of the cluster that scripts/with-postgres.sh names in
// QAN_TEST_HOLDFAST_DATABASE); its documents are written straight into the
// repository by eight writers, and the first 100, 500 and 2,000 of them
// (as far as the library goes) each link to a part of their own. A third
// library of 100,000 documents has a link from every document besides (to
// one of 50 other parts), so that its links outnumber those the cases
// search by a hundred to one. A case lists one part's users, the first
// level only or every level, and prints the users listed.

#include "server/repository/holdfast/objhf/docsearch.h"
#include "server/repository/holdfast/objhf/objhfinternal.h"
#include "server/repository/holdfast/objhf/tests/connectionpair.h"

#include "core/objects/compound/cpdoctree.h"
#include "core/objects/records/cfgrecords.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr const char* kAdmin = "admin";
constexpr const char* kPassword = "whereused-bench-secret";
constexpr const char* kDocType = "Drawing";
constexpr int kSmallLibrary = 1000;
constexpr int kLargeLibrary = 100000;
constexpr DWORD kLinkSearchMaximum = 2000;   // what the link commands ask for
constexpr int kFillerParts = 50;             // the parts of the library of many links
// The link filter follows the copy of the node after the record's head.
constexpr std::size_t kCpDocSettings = offsetof(objhf::SearchHead, lSearchMode) + sizeof(CpDoc);

// A library: its name and, by their users' count, the parts its first
// documents use.
struct Library {
    std::string name;
    std::map<int, std::string> parts;
};

using Pid = std::pair<std::string, std::string>;   // item id, version id

// Documents written straight into the repository by writers of their own;
// their ids in the order of their numbers.
std::vector<Pid> addDocuments(const std::string& repository, int count)
{
    constexpr int kWriters = 8;
    std::vector<Pid> pids(static_cast<std::size_t>(count));
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([=, &pids] {
            hf::Connection c;
            c.connect(repository, kAdmin, kPassword);
            for (int i = w; i < count; i += kWriters) {
                auto item = c.createItem(kDocType, hf::kSemanticDocument);
                item->setAttribute("Title", hf::Value::text("Assembly " + std::to_string(i)));
                item->add();
                pids[static_cast<std::size_t>(i)] = {item->pid().itemId, item->pid().versionId};
            }
        });
    for (std::thread& writer : writers)
        writer.join();
    return pids;
}

// The layer's connection records, logged in as the administrator.
struct Layer {
    std::unique_ptr<HfConnection> user = std::make_unique<HfConnection>();
    std::unique_ptr<HfConnection> admin = std::make_unique<HfConnection>();
    bool ok = false;

    explicit Layer(const std::string& repository)
    {
        objhftest::linkConnectionRecords(user.get(), admin.get());
        objhf::setText(user->session.holdfast.achLibrarySystem, repository);
        objhf::setText(user->session.holdfast.achUser, kAdmin);
        std::strncpy(user->achClearPassword, kPassword, sizeof user->achClearPassword - 1);
        ok = SUCCEEDED(vyxobjhf_ConnectionLogin(user.get()));
    }
    ~Layer() { objhftest::releaseConnectionRecords(user.get(), admin.get()); }
};

void setDocId(DocId* id, const std::string& item, const std::string& version)
{
    *id = DocId{};
    vyxdmobj_DocIdSetIdAndVersion(id, vyxLibTypeHoldfastMgr, item.c_str(), version.c_str());
}

// A link from the user to the part, written through the layer.
void writeLink(Layer& layer, ObjectCmd& command, const Pid& user, const Pid& part)
{
    std::vector<BYTE> bytes(kDmObjLargestSize);
    auto* link = reinterpret_cast<CpDoc*>(bytes.data());
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(link), vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink, nullptr);
    setDocId(&link->parent, user.first, user.second);
    setDocId(&link->child, part.first, part.second);
    link->lSequence = 1;
    const HRESULT hr = vyxobjhf_ObjectWrite(&command, reinterpret_cast<DmObj*>(link), layer.user.get());
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(link));
    if (FAILED(hr))
        std::abort();
}

// A repository of that many documents with a part for each count of users
// (the first documents link to it), and with many links a link from every
// document to one of the filler parts; made once a run.
const Library& library(int documents, bool manyLinks = false)
{
    static std::map<std::pair<int, bool>, Library> made;
    auto found = made.find({documents, manyLinks});
    if (found != made.end())
        return found->second;
    static int counter = 0;
    Library lib;
    lib.name = "whereused" + std::to_string(counter++);
    hf::CreateSettings settings{kAdmin, kPassword};
    if (const char* database = std::getenv("QAN_TEST_HOLDFAST_DATABASE")) {
        settings.database = database;
        settings.databaseSchema = lib.name + "_" + std::to_string(::getpid());
    }
    hf::Connection::createRepository(lib.name, settings);
    hf::Connection c;
    c.connect(lib.name, kAdmin, kPassword);
    {
        auto defs = c.definitions();
        defs.addAttribute({"Title", "Title", hf::kAttrVarChar, 64});
        defs.addAttribute({"FileName", "FileName", hf::kAttrVarChar, 260});
        hf::ItemTypeDef type;
        type.name = kDocType;
        type.classification = 2;
        type.attributes = {{"Title"}, {"FileName"}};
        defs.addItemType(type);
    }
    Layer layer(lib.name);
    if (!layer.ok || FAILED(vyxobjhf_VyxCreateInitialConfiguration(layer.user.get())))
        std::abort();
    const std::vector<Pid> assemblies = addDocuments(lib.name, documents);

    ObjectCmd command{};
    vyxdmobj_ObjectInitialize(asDmObj(&command), vyxLibTypeHoldfastMgr, vyxDmObjTypeObjectCmd, nullptr);
    for (int users : {100, 500, 2000}) {
        if (users > documents)
            continue;
        auto part = c.createItem(kDocType, hf::kSemanticDocument);
        part->setAttribute("Title", hf::Value::text("Part of " + std::to_string(users)));
        part->add();
        lib.parts[users] = part->pid().itemId;
        for (int i = 0; i < users; ++i)
            writeLink(layer, command, assemblies[static_cast<std::size_t>(i)],
                      {part->pid().itemId, part->pid().versionId});
    }
    if (manyLinks) {
        std::vector<Pid> fillers;
        for (int f = 0; f < kFillerParts; ++f) {
            auto part = c.createItem(kDocType, hf::kSemanticDocument);
            part->setAttribute("Title", hf::Value::text("Filler part " + std::to_string(f)));
            part->add();
            fillers.emplace_back(part->pid().itemId, part->pid().versionId);
        }
        constexpr int kWriters = 8;
        std::vector<std::thread> writers;
        for (int w = 0; w < kWriters; ++w)
            writers.emplace_back([&, w] {
                Layer own(lib.name);
                if (!own.ok)
                    std::abort();
                ObjectCmd write{};
                vyxdmobj_ObjectInitialize(asDmObj(&write), vyxLibTypeHoldfastMgr, vyxDmObjTypeObjectCmd, nullptr);
                for (int i = w; i < documents; i += kWriters)
                    writeLink(own, write, assemblies[static_cast<std::size_t>(i)],
                              fillers[static_cast<std::size_t>(i % kFillerParts)]);
            });
        for (std::thread& writer : writers)
            writer.join();
    }
    return made.emplace(std::pair{documents, manyLinks}, std::move(lib)).first->second;
}

// The users of the part listed, at most the link commands' maximum: the
// first level only, or every level.
void BM_WhereUsed(benchmark::State& state)
{
    const int documents = static_cast<int>(state.range(0));
    const int users = static_cast<int>(state.range(1));
    const bool everyLevel = state.range(2) != 0;
    const bool manyLinks = state.range(3) != 0;
    const Library& lib = library(documents, manyLinks);
    Layer layer(lib.name);
    if (!layer.ok) {
        state.SkipWithError("the library cannot be logged in to");
        return;
    }
    DWORD listed = 0;
    for (auto _ : state) {
        std::vector<BYTE> search(sizeof(VyxSearch));
        DmObj* record = reinterpret_cast<DmObj*>(search.data());
        vyxdmobj_ObjectInitialize(record, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr);
        objhf::searchHead(record)->lSearchKind = 12;
        objhf::searchHead(record)->lObjType = vyxDmObjTypeCpDocLink;
        objhf::searchHead(record)->dwMaxResults = kLinkSearchMaximum;
        auto* filter = reinterpret_cast<CpDocFilter*>(search.data() + kCpDocSettings);
        const LONG parents = 1;
        std::memcpy(filter, &parents, sizeof parents);
        filter->dwDepthMode = everyLevel ? 0 : 1;
        filter->dwFlags = 1u << 4;   // links of every relation

        std::vector<BYTE> bytes(kDmObjLargestSize);
        auto* node = reinterpret_cast<CpDoc*>(bytes.data());
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(node), vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink, nullptr);
        setDocId(&node->child, lib.parts.at(users), {});
        if (FAILED(vyxobjhf_CpDocListSearch(record, reinterpret_cast<DmObj*>(node), layer.user.get()))) {
            state.SkipWithError("the link search failed");
            break;
        }
        listed = vyxutil_utlVyxListHeldCount(&node->children, sizeof(CpDoc));
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(node));
    }
    if (listed != static_cast<DWORD>(users))
        state.SkipWithError(("the part has " + std::to_string(listed) + " users listed").c_str());
    state.counters["users"] = listed;
}
BENCHMARK(BM_WhereUsed)
    ->ArgNames({"documents", "users", "every_level", "links_from_all"})
    ->Args({kSmallLibrary, 500, 0, 0})
    ->Args({kLargeLibrary, 500, 0, 0})
    ->Args({kLargeLibrary, 2000, 0, 0})
    ->Args({kLargeLibrary, 500, 0, 1})
    ->Args({kLargeLibrary, 2000, 0, 1})
    ->Args({kSmallLibrary, 100, 1, 0})
    ->Args({kSmallLibrary, 500, 1, 0})
    ->Args({kLargeLibrary, 100, 1, 0})
    ->Args({kLargeLibrary, 500, 1, 0})
    ->Args({kLargeLibrary, 2000, 1, 0})
    ->Args({kLargeLibrary, 2000, 1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    std::string home = (std::filesystem::temp_directory_path() / "whereused.XXXXXX").string();
    if (!mkdtemp(home.data()))
        return 2;
    setenv("QAN_HOME", home.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(home);
    return 0;
}
