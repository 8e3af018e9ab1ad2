// core/objects/tests/objvariant_fuzz_test.cpp — the readers of object
// variants fed with damaged forms.
//
// A seeded mutation loop: valid forms of every kind that owns lists or
// embedded records are damaged (words set to kinds, counts and the handle of
// a list of the caller's; bytes flipped; forms cut or shifted), read by the
// reader of their family, and freed. The sanitizers catch any read or write
// out of bounds; the test checks that no handle word from a stream reached
// the caller's list and that everything read was released.
//
// QAN_FUZZ_ITERATIONS runs the loop longer; QAN_FUZZ_LAST_INPUT names a file
// that holds the input being read, so that an input that crashes the
// program is on disk when it stops; QAN_FUZZ_SEED_DIR names a folder that
// receives the valid forms, a corpus for tests/fuzz/objvariant_fuzzer. Inputs found that way are kept in
// tests/data/ and read by FuzzFoundInputsAreRefusedSafely.

#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/tests/objvariant_readers.h"
#include "core/util/vyxutil.h"
#include "core/util/zipvariant.h"
#include "platform/bytearray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace objreaders;

// The bytes of a variant form before compression.
Bytes expanded(const VARIANT* v)
{
    plat::Variant out;
    EXPECT_EQ(vyxutil_zipExpandVariantSafearray(&out, v), S_OK);
    auto span = plat::bytesOf(&out);
    return Bytes(span.begin(), span.end());
}

utlVyxList* listAt(DmObj* obj, std::size_t offset)
{
    return reinterpret_cast<utlVyxList*>(reinterpret_cast<BYTE*>(obj) + offset);
}

DmObj* newRecord(LONG kind, LONG libType = vyxLibTypeHoldfastMgr)
{
    DmObj* obj = nullptr;
    EXPECT_EQ(vyxdmobj_ObjectAllocInitialize(&obj, libType, kind, nullptr), S_OK);
    vyxutil_utlSafeSNPrintf(obj->hdr.achName, sizeof obj->hdr.achName, "record of kind %d", kind);
    return obj;
}

// Count entries of entrySize bytes, each of the given kind when it is a
// record (kind 0: plain bytes).
void fill(utlVyxList* list, DWORD count, DWORD entrySize, LONG kind = vyxDmObjTypeNone)
{
    ASSERT_EQ(vyxutil_utlVyxListCreate(list, count, entrySize), S_OK);
    for (DWORD i = 0; i < count; ++i) {
        auto* entry = static_cast<BYTE*>(vyxutil_utlVyxListItem(list, i, entrySize));
        if (kind != vyxDmObjTypeNone)
            ASSERT_EQ(vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(entry), 3, kind, nullptr), S_OK);
        else
            std::memset(entry, 'a' + static_cast<int>(i), entrySize);
    }
}

void addAttr(utlVyxList* list, const char* name, const char* value)
{
    ProfileAttr attr{};
    vyxutil_utlSafeStrcpy(attr.achName, name);
    attr.lValueSize = 16;
    if (value) {
        ASSERT_EQ(vyxutil_utlMemAlloc(&attr.pchValue, 17, 1, 1), S_OK);
        vyxutil_utlSafeStrcpy(attr.pchValue.get(), 17, value);
    }
    ASSERT_EQ(vyxutil_utlVyxListAdd(list, &attr, sizeof attr), S_OK);
}

struct Seed {
    Reader reader;
    Bytes form;
};

// Valid forms of every reader family and of every kind with a form of its own.
std::vector<Seed> makeSeeds()
{
    std::vector<Seed> seeds;
    auto objectForm = [&](DmObj* obj) {
        plat::Variant v;
        EXPECT_EQ(vyxdmobj_ObjectWriteToVariant(&v, obj), S_OK);
        seeds.push_back({Reader::Object, expanded(&v)});
    };
    std::vector<DmObj*> records;
    auto keep = [&](DmObj* obj) { records.push_back(obj); return obj; };

    DmObj* tree = keep(newRecord(vyxDmObjTypeCpDocLink));
    fill(listAt(tree, 5900), 2, 5908, vyxDmObjTypeCpDocLink);
    fill(listAt(static_cast<DmObj*>(vyxutil_utlVyxListItem(listAt(tree, 5900), 0, 5908)), 5900), 1, 5908,
         vyxDmObjTypeCpDocLink);
    objectForm(tree);
    DmObj* plugin = keep(newRecord(vyxDmObjTypePluginCfg));
    fill(listAt(plugin, 768), 2, 920);
    objectForm(plugin);
    DmObj* cvl = keep(newRecord(vyxDmObjTypeCvlListCfg));
    fill(listAt(cvl, 504), 3, sizeof(plat::Slot<char>));
    std::memset(listAt(cvl, 504)->pArray.get(), 0, 3 * sizeof(plat::Slot<char>));
    for (DWORD i : {0u, 2u}) {
        char* text = nullptr;
        EXPECT_EQ(vyxutil_utlStrdup(&text, i ? "second value" : "A"), S_OK);
        static_cast<plat::Slot<char>*>(listAt(cvl, 504)->pArray.get())[i] = plat::Slot<char>::adopt(text);
    }
    objectForm(cvl);
    DmObj* prefs = keep(newRecord(vyxDmObjTypeClientPrefsCfg));
    fill(listAt(prefs, 1356), 2, 640);
    fill(listAt(prefs, 1448), 1, 752);
    objectForm(prefs);
    DmObj* map = keep(newRecord(vyxDmObjTypeWFMapCfg));
    fill(listAt(map, 1608), 2, 88);
    fill(listAt(map, 1616), 1, 2592);
    objectForm(map);
    DmObj* user = keep(newRecord(vyxDmObjTypeUserCfg));
    addAttr(listAt(user, 500), "Title", "Drawing 12");
    addAttr(listAt(user, 500), "Owner", nullptr);
    objectForm(user);
    DmObj* itemType = keep(newRecord(vyxDmObjTypeHFItemTypeCfg));
    fill(listAt(itemType, 1100), 2, 1616, vyxDmObjTypeDocPropDef);
    objectForm(itemType);
    DmObj* publish = keep(newRecord(vyxDmObjTypePublishCfg));
    fill(listAt(publish, 1908), 1, 932);
    fill(listAt(publish, 1932), 1, 1148);
    objectForm(publish);
    DmObj* profile = keep(newRecord(vyxDmObjTypeDocProfile, vyxLibTypeBrixomDS));
    addAttr(listAt(profile, 536), "A", "1");
    addAttr(listAt(profile, 552), "C", nullptr);
    objectForm(profile);
    auto* session = reinterpret_cast<LibSession*>(keep(newRecord(vyxDmObjTypeSession)));
    fill(vyxdmobj_SessionGroupList(session), 2, sizeof(NameEntry));
    objectForm(asDmObj(session));
    for (LONG kind : {vyxDmObjTypeViewCfg, vyxDmObjTypeDTDCfg, vyxDmObjTypeXMLMapCfg, vyxDmObjTypeCvlLinkCfg,
                      vyxDmObjTypeRole}) {
        DmObj* plain = keep(newRecord(kind));
        objectForm(plain);
    }

    utlVyxList mixed{};
    for (DmObj* obj : {user, itemType, plugin})
        EXPECT_EQ(vyxdmobj_ObjectListAddObject(&mixed, obj), S_OK);
    plat::Variant mixedForm;
    EXPECT_EQ(vyxdmobj_ObjectListWriteToVariant(&mixedForm, &mixed), S_OK);
    seeds.push_back({Reader::ObjectList, expanded(&mixedForm)});
    seeds.push_back({Reader::ObjectList, Bytes(plat::bytesOf(&mixedForm).begin(), plat::bytesOf(&mixedForm).end())});
    vyxdmobj_ObjectListFree(&mixed);

    utlVyxList profiles{};
    EXPECT_EQ(vyxdmobj_DocProfileListCreate(&profiles, 2), S_OK);
    vyxdmobj_ObjectCopy(static_cast<DmObj*>(vyxutil_utlVyxListItem(&profiles, 0, sizeof(DocProfile))), profile);
    plat::Variant profilesForm;
    EXPECT_EQ(vyxdmobj_DocProfileListWriteToVariant(&profilesForm, &profiles), S_OK);
    seeds.push_back({Reader::ProfileList, expanded(&profilesForm)});
    vyxdmobj_DocProfileListFree(&profiles);

    ClientLib lib{};
    std::memcpy(static_cast<void*>(&lib.login), session, sizeof(LibSession));
    *vyxdmobj_SessionGroupList(&lib.login) = {};
    vyxdmobj_ObjectCopy(asDmObj(&lib.session), asDmObj(session));
    plat::Variant libForm;
    EXPECT_EQ(vyxdmobj_ClientLibWriteToVariant(&libForm, &lib), S_OK);
    seeds.push_back({Reader::ClientLib, expanded(&libForm)});
    utlVyxList libs{};
    EXPECT_EQ(vyxdmobj_ClientLibListAddLib(&libs, &lib), S_OK);
    EXPECT_EQ(vyxdmobj_ClientLibListAddLib(&libs, &lib), S_OK);
    plat::Variant libsForm;
    EXPECT_EQ(vyxdmobj_ClientLibListWriteToVariant(&libsForm, &libs), S_OK);
    seeds.push_back({Reader::ClientLibList, expanded(&libsForm)});
    vyxdmobj_ClientLibListFree(&libs);
    vyxdmobj_ClientLibFree(&lib);

    DocSearchResults results{};
    results.lLibType = vyxLibTypeHoldfastMgr;
    results.dwNumColumns = kSearchFixedColumns;
    results.dwNumRows = 1;
    results.dwNumItems = 2;
    results.dwTextSize = 16;
    EXPECT_EQ(vyxdmobj_DocSearchResultsAlloc(&results), S_OK);
    fill(&results.pItems.get()[1].indexes, 2, sizeof(DWORD));
    plat::Variant resultsForm;
    EXPECT_EQ(vyxdmobj_DocSearchResultsWriteToVariant(&resultsForm, &results), S_OK);
    seeds.push_back({Reader::SearchResults, expanded(&resultsForm)});

    // A command with every kind of attached block, and a document command.
    DmObj* command = keep(newRecord(vyxDmObjTypeDmCmd));
    auto* cmd = reinterpret_cast<DmCmd*>(command);
    auto attachBlock = [](auto* slot, DWORD size) {
        EXPECT_EQ(vyxutil_utlMemAlloc(slot, 1, 1, size), S_OK);
        return slot->get();
    };
    vyxdmobj_ObjectCopy(attachBlock(&cmd->pCpDoc, 5908), tree);
    std::memset(attachBlock(&cmd->pBlock, kCmdBlockSize), 'b', kCmdBlockSize);
    utlVyxList* files = listAt(reinterpret_cast<DmObj*>(attachBlock(&cmd->pExternalFiles, kExternalFileSize)), 804);
    fill(files, 2, kExternalFileSize);
    for (DWORD i = 0; i < 2; ++i)   // each file's own child list: the second has one child
        *listAt(static_cast<DmObj*>(vyxutil_utlVyxListItem(files, i, kExternalFileSize)), 804) = {};
    fill(listAt(static_cast<DmObj*>(vyxutil_utlVyxListItem(files, 1, kExternalFileSize)), 804), 1, kExternalFileSize);
    *listAt(static_cast<DmObj*>(vyxutil_utlVyxListItem(
                listAt(static_cast<DmObj*>(vyxutil_utlVyxListItem(files, 1, kExternalFileSize)), 804), 0,
                kExternalFileSize)),
            804) = {};
    vyxdmobj_ObjectCopy(attachBlock(&cmd->pProfile, 860), profile);
    fill(attachBlock(&cmd->pSecurity, 8), 2, sizeof(AccessEntry));
    fill(attachBlock(&cmd->pFolderActions, 8), 1, kFolderActionSize);
    auto* search = reinterpret_cast<VyxSearch*>(attachBlock(&cmd->pVyxSearch, sizeof(VyxSearch)));
    EXPECT_EQ(vyxdmobj_ObjectInitialize(asDmObj(search), 3, vyxDmObjTypeVyxSearch, nullptr), S_OK);
    search->lSearchType = kVyxSearchByCriteria;
    search->dwCriteriaFlags = kVyxSearchCriteriaFlags;
    fill(&search->criteria, 2, sizeof(VyxCriteria));
    fill(&search->contents, 1, sizeof(VyxCriteria));
    objectForm(asDmObj(search));
    vyxdmobj_DocSearchResultsCopy(attachBlock(&cmd->pResults, sizeof(DocSearchResults)), &results);
    plat::Variant commandForm;
    EXPECT_EQ(vyxdmobj_ObjectWriteToVariant(&commandForm, command), S_OK);
    seeds.push_back({Reader::DmCmd, expanded(&commandForm)});
    seeds.push_back({Reader::Object, expanded(&commandForm)});
    DmObj* docCommand = keep(newRecord(vyxDmObjTypeDocCmd));
    auto* docCmd = reinterpret_cast<DocCmd*>(docCommand);
    vyxdmobj_ObjectCopy(attachBlock(&docCmd->pProfile, 860), profile);
    fill(attachBlock(&docCmd->pSecurity, 8), 1, sizeof(AccessEntry));
    plat::Variant docCommandForm;
    EXPECT_EQ(vyxdmobj_ObjectWriteToVariant(&docCommandForm, docCommand), S_OK);
    seeds.push_back({Reader::DocCmd, expanded(&docCommandForm)});
    vyxdmobj_DocSearchResultsFree(&results);
    vyxdmobj_DmCmdAllocFree(&command);
    vyxdmobj_DocCmdAllocFree(&docCommand);
    records.resize(records.size() - 2);

    for (DmObj* obj : records)
        vyxdmobj_ObjectAllocFree(&obj);
    return seeds;
}

// An input as the fuzzer and the kept findings hold it: the reader family's
// number, then the form.
void writeInput(const std::string& path, Reader reader, const Bytes& form)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.put(static_cast<char>(reader));
    out.write(reinterpret_cast<const char*>(form.data()), static_cast<std::streamsize>(form.size()));
}

// Damages a form: one to three changes, chosen by the generator.
Bytes mutate(const Bytes& seed, std::mt19937& random, std::uint32_t callersHandle)
{
    // Words that steer readers: kinds with and without forms of their own,
    // library types, small and huge counts, and the handle of a live list.
    const DWORD words[] = {0,  1,  2,  3,  4,  10, 14, 16, 31, 37, 53, 73, 74, 76, 77, 78, 84, 85,
                           7,  0x7FFFFFFF, 0xFFFFFFFF, 0x10000, callersHandle};
    Bytes form = seed;
    auto pick = [&](std::size_t n) { return n ? std::uniform_int_distribution<std::size_t>(0, n - 1)(random) : 0; };
    const int changes = 1 + static_cast<int>(pick(3));
    for (int c = 0; c < changes && !form.empty(); ++c) {
        switch (pick(7)) {
        case 0: {   // a word that reads like a kind (or a library type) set to another
            std::vector<std::size_t> kindWords;
            for (std::size_t at = 0; at + 4 <= form.size(); at += 4) {
                LONG word;
                std::memcpy(&word, form.data() + at, 4);
                if (word >= vyxDmObjTypeFirst && word <= vyxDmObjTypeLast)
                    kindWords.push_back(at);
            }
            if (kindWords.empty())
                break;
            const DWORD word = words[pick(std::size(words))];
            std::memcpy(form.data() + kindWords[pick(kindWords.size())], &word, 4);
            break;
        }
        case 1: {   // a word, on a word boundary
            const std::size_t at = pick(form.size() / 4) * 4;
            const DWORD word = words[pick(std::size(words))];
            std::memcpy(form.data() + at, &word, std::min<std::size_t>(4, form.size() - at));
            break;
        }
        case 2:
            form[pick(form.size())] ^= static_cast<BYTE>(1u << pick(8));
            break;
        case 3:
            form.resize(pick(form.size()));
            break;
        case 4: {   // a word taken out: everything after it shifts
            const std::size_t at = pick(form.size() / 4) * 4;
            form.erase(form.begin() + static_cast<std::ptrdiff_t>(at),
                       form.begin() + static_cast<std::ptrdiff_t>(std::min(at + 4, form.size())));
            break;
        }
        default: {   // a word put in
            const std::size_t at = pick(form.size() / 4) * 4;
            const DWORD word = words[pick(std::size(words))];
            const auto* bytes = reinterpret_cast<const BYTE*>(&word);
            form.insert(form.begin() + static_cast<std::ptrdiff_t>(at), bytes, bytes + 4);
            break;
        }
        }
    }
    return form;
}

// A list of the caller's, filled with a pattern, whose handle the mutations
// plant in the forms: no reader may free it or write through it.
struct CallersList {
    static constexpr DWORD kEntrySize = 920;
    utlVyxList list{};
    CallersList()
    {
        fill(&list, 3, kEntrySize);
    }
    ~CallersList() { vyxutil_utlVyxListFree(&list, nullptr, kEntrySize); }
    bool intact() const
    {
        const auto* bytes = static_cast<const BYTE*>(list.pArray.get());
        if (!bytes)
            return false;
        for (DWORD i = 0; i < 3; ++i)
            for (DWORD b = 0; b < kEntrySize; ++b)
                if (bytes[i * kEntrySize + b] != 'a' + i)
                    return false;
        return true;
    }
};

long settingOr(const char* name, long fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::strtol(value, nullptr, 10) : fallback;
}

TEST(ObjectVariantFuzz, DamagedFormsAreReadAndFreedSafely)
{
    CallersList callers;
    const std::vector<Seed> seeds = makeSeeds();
    ASSERT_FALSE(seeds.empty());
    Places places;
    const auto liveBefore = plat::slots::liveCount();
    const long iterations = settingOr("QAN_FUZZ_ITERATIONS", 3000);
    const char* lastInput = std::getenv("QAN_FUZZ_LAST_INPUT");
    if (const char* seedDir = std::getenv("QAN_FUZZ_SEED_DIR"))
        for (std::size_t i = 0; i < seeds.size(); ++i)
            writeInput(std::string(seedDir) + "/seed-" + std::to_string(i), seeds[i].reader, seeds[i].form);

    for (long i = 0; i < iterations; ++i) {
        std::mt19937 random(static_cast<std::uint32_t>(i));
        const Seed& seed = seeds[static_cast<std::size_t>(i) % seeds.size()];
        const Bytes form = mutate(seed.form, random, callers.list.pArray.id());
        // Mostly the seed's own reader; now and then another family's.
        const Reader reader = random() % 8 ? seed.reader : kReaders[random() % std::size(kReaders)];
        if (lastInput)
            writeInput(lastInput, reader, form);
        readThenFree(reader, form, places);
        ASSERT_TRUE(callers.intact()) << "iteration " << i;
        ASSERT_EQ(plat::slots::liveCount(), liveBefore) << "iteration " << i;
    }
}

// Inputs the loop found when the readers still trusted the kind words of
// embedded records: the reader family in the first byte, then the form.
TEST(ObjectVariantFuzz, FuzzFoundInputsAreRefusedSafely)
{
    CallersList callers;
    Places places;
    const auto liveBefore = plat::slots::liveCount();
    for (const char* name : {"objectlist-itemtype-entry-of-kind3.bin", "object-cpdoc-child-of-kind76.bin"}) {
        SCOPED_TRACE(name);
        std::ifstream in(std::string(QAN_OBJECTS_TEST_DATA) + "/" + name, std::ios::binary);
        ASSERT_TRUE(in) << "fixture missing";
        const Bytes input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(readInput(input.data(), input.size(), places), E_FAIL);
        EXPECT_TRUE(callers.intact());
        EXPECT_EQ(plat::slots::liveCount(), liveBefore);
    }
}

} // namespace
