// server/commands/areas/tests/requests_test.cpp — the process, print and
// rendition configuration servers and the print, rendition and hold command
// servers over the real object layer: each reached through its dispatcher
// (QanCfgS, QanCmdS) as a library driver reaches it.

#include "server/commands/areas/cdreqs/vyxcdreqs.h"
#include "server/commands/areas/cfpcs/vyxcfpcs.h"
#include "server/commands/dispatch/cfgs/vyxcfgs.h"
#include "server/commands/tests/support/brixomdriver.h"
#include "server/commands/tests/support/velcordriver.h"
#include "server/commands/tests/support/cfgtesting.h"
#include "server/commands/tests/support/contention.h"
#include "server/commands/tests/support/holdfastdriver.h"
#include "server/commands/utilities/cfuts/vyxcfreq.h"
#include "server/commands/utilities/cfuts/vyxcfuts.h"
#include "server/repository/holdfast/holdfast.h"
#include "server/repository/holdfast/tests/countedlogsyncs.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"
#include "platform/module.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <strings.h>
#include <thread>
#include <type_traits>
#include <vector>

using namespace cmdtest;

namespace {

void setText(void* record, std::size_t offset, const char* value, std::size_t size = 65)
{
    vyxutil_utlSafeStrcpy(static_cast<char*>(record) + offset, size, value);
}
std::string textAt(const void* record, std::size_t offset)
{
    return static_cast<const char*>(record) + offset;
}

// The id of a document of a library of the type, first version.
DocId document(const char* item, const char* className = "", LONG libType = vyxLibTypeHoldfastMgr)
{
    DocId id{};
    id.lLibType = libType;
    if (libType == vyxLibTypeBrixomDS) {
        vyxutil_utlSafeStrcpy(id.id.brixom.achItemId, sizeof id.id.brixom.achItemId, item);
        vyxutil_utlSafeStrcpy(id.id.brixom.achVersionId, sizeof id.id.brixom.achVersionId, "1");
    } else if (libType == vyxLibTypeVelcorDoc) {
        vyxutil_utlSafeStrcpy(id.id.velcor.achDocId, sizeof id.id.velcor.achDocId, item);
        vyxutil_utlSafeStrcpy(id.id.velcor.achVersion, sizeof id.id.velcor.achVersion, "1");
        vyxutil_utlSafeStrcpy(id.id.velcor.achDraft, sizeof id.id.velcor.achDraft, "1");
    } else {
        vyxutil_utlSafeStrcpy(id.id.holdfast.achItemId, sizeof id.id.holdfast.achItemId, item);
        vyxutil_utlSafeStrcpy(id.id.holdfast.achVersion, sizeof id.id.holdfast.achVersion, "1");
    }
    vyxutil_utlSafeStrcpy(id.achDisplay2, sizeof id.achDisplay2, className);
    return id;
}
HRESULT resultOf(const DocId& id)
{
    HRESULT hr;
    std::memcpy(&hr, id.reserved, sizeof hr);
    return hr;
}

// Where the request searches keep their parameters.
constexpr std::size_t kResultKind = 504;
constexpr std::size_t kMember = 1840;
constexpr std::size_t kState = 1844;
constexpr std::size_t kSearchDocument = 1920;

struct QueueSearch {
    LONG kind;
    LONG resultKind;
    LONG member;
    LONG allState;   // a selector every request passes
    DWORD entrySize;
};
constexpr QueueSearch kPrintQueue{vyxDmObjTypePrintRequest, 5, 2, 3, 980};
constexpr QueueSearch kRendQueue{vyxDmObjTypeRendRequest, 6, 3, 3, 912};
constexpr QueueSearch kAlarmQueue{vyxDmObjTypeAlarmRequest, 8, 4, 4, 288};
constexpr QueueSearch kHoldQueue{vyxDmObjTypeHoldRequest, 7, 7, 0, 920};

template <class Driver>
class AreasOn : public ::testing::Test {
protected:
    void SetUp() override
    {
        qantest::registerComServer("QanTrans");
        driver = std::make_unique<Ref<Driver>>(Driver::create());
        if constexpr (std::is_same_v<Driver, HoldfastDriver>)
            d()->cfgServer = [this](::CfgCmd* c, utlVyxList* objects) {
                return VyxCfgServerListCmd(c, objects, nullptr, nullptr, d());
            };
    }
    Driver* d() { return driver->get(); }

    static constexpr LONG kLibType = std::is_same_v<Driver, BrixomDriver>   ? vyxLibTypeBrixomDS
                                     : std::is_same_v<Driver, VelcorDriver> ? vyxLibTypeVelcorDoc
                                                                            : vyxLibTypeHoldfastMgr;
    // A document id of the driver's library type.
    static DocId doc(const char* item, const char* className = "") { return document(item, className, kLibType); }

    std::function<HRESULT(LONG, DmObj*)> runner()
    {
        return [this](LONG code, DmObj* object) { return run(code, object); };
    }
    HRESULT run(LONG code, DmObj* object)
    {
        Object c = command(code);
        return VyxCfgServerObjectCmd(as<CfgCmd>(c), object, d());
    }

    // The entries of a request search through the configuration dispatcher.
    std::vector<std::vector<BYTE>> queue(const QueueSearch& q, const DocId* byDocument = nullptr)
    {
        Object s = make(vyxDmObjTypeVyxSearch);
        auto* search = as<VyxSearch>(s);
        search->lSearchType = 1;
        search->lObjKind = q.kind;
        search->lLimit2 = 100;
        setLong(search, kResultKind, q.resultKind);
        setLong(search, kMember, q.member);
        setLong(search, kState, byDocument ? 4 : q.allState);
        if (byDocument)
            std::memcpy(reinterpret_cast<BYTE*>(search) + kSearchDocument, byDocument, sizeof(DocId));
        utlVyxList found{};
        EXPECT_EQ(VyxCfgServerSearchCmd(search, &found, d()), S_OK) << q.kind;
        std::vector<std::vector<BYTE>> entries;
        for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&found, q.entrySize); ++i) {
            const auto* entry = static_cast<const BYTE*>(vyxutil_utlVyxListItem(&found, i, q.entrySize));
            entries.emplace_back(entry, entry + q.entrySize);
        }
        vyxdmobj_HoldRequestObjectListFree(&found);   // a flat list of any entry size
        return entries;
    }

    // A document command through the driver and the command dispatcher; the
    // documents come back with their results.
    HRESULT docIdCommand(const Object& cmd, std::vector<DocId>& ids)
    {
        utlVyxList list{};
        for (const DocId& id : ids)
            vyxdmobj_DocIdListAddObject(&list, &id);
        plat::Variant cmdForm;
        plat::Variant idsForm;
        EXPECT_EQ(vyxdmobj_ObjectWriteToVariant(&cmdForm, cmd.get()), S_OK);
        EXPECT_EQ(vyxdmobj_DocIdListWriteToVariant(&idsForm, &list), S_OK);
        vyxdmobj_DocIdListFree(&list);
        IUnknown* download = nullptr;   // the driver always has a transfer slot to fill
        const HRESULT hr = d()->DocIdCmd(&cmdForm, &idsForm, nullptr, &download, nullptr);
        if (download)
            download->Release();
        utlVyxList back{};
        EXPECT_EQ(vyxdmobj_DocIdListCreateFromVariant(&back, &idsForm), S_OK);
        for (DWORD i = 0; i < back.dwNumInList && i < ids.size(); ++i)
            ids[i] = static_cast<const DocId*>(back.pArray.get())[i];
        vyxdmobj_DocIdListFree(&back);
        return hr;
    }

    // A document of the scratch repository (a Holdfast one) whose class a
    // property keeps, as the library configuration names it; one that is
    // guarded only the administrator may read.
    DocId storedDocument(const char* className, bool guarded = false)
    {
        constexpr const char* kClassProperty = "DocClass";
        hf::Connection repository;
        repository.connect(d()->repository(), kAdminUser, kAdminPassword);
        if (!classesKept) {
            auto defs = repository.definitions();
            defs.addAttribute({kClassProperty, "Class", hf::kAttrVarChar, 64});
            hf::ItemTypeDef type;
            type.name = "Classed";
            type.classification = 2;
            type.attributes = {{kClassProperty}};
            defs.addItemType(type);
            repository.authorization().addAcl({0, "AdminOnlyACL", "", {{kAdminUser, hf::kPatronUser, "AllPrivs"}}});
            Object library = make(vyxDmObjTypeLibCfg, "Library Configuration");
            setText(&as<LibCfg>(library)->properties.achClass, 0, kClassProperty, sizeof LibCfgProperties::achClass);
            EXPECT_EQ(d()->writeObject(library.get()), S_OK);
            classesKept = true;
        }
        auto item = repository.createItem("Classed", hf::kSemanticDocument);
        if (className[0])
            item->setAttribute(kClassProperty, hf::Value::text(className));
        item->add();
        if (guarded) {
            item->setProperty(hf::kAclCodeProperty, hf::Value::text("AdminOnlyACL"));
            item->update();
        }
        DocId id = document(item->pid().itemId.c_str());
        id.id.holdfast.achVersion[0] = '\0';
        return id;
    }
    bool classesKept = false;

    static Object docCommand(LONG cmdId)
    {
        Object c = make(vyxDmObjTypeDmCmd);
        as<DmCmd>(c)->cmdId = cmdId;
        return c;
    }

    std::unique_ptr<Ref<Driver>> driver;
};

// On the double for the tests that inject faults or count calls, and on the
// real drivers of the library types for the others.
using Areas = AreasOn<HoldfastDriver>;
template <class Driver>
class RealAreas : public AreasOn<Driver> {};
TYPED_TEST_SUITE(RealAreas, AllRealDrivers, RealDriverNames);
// On the repository libraries (Holdfast, Brixom) only: a document library's
// alarm and hold queue searches give summaries of another layout.
template <class Driver>
class RepositoryAreas : public AreasOn<Driver> {};
TYPED_TEST_SUITE(RepositoryAreas, RealDrivers, RealDriverNames);

// ---- Routing inside the libraries ------------------------------------------------------

TEST(AreaLibraries, KindsCodesAndSearchTypesOutsideALibraryFail)
{
    struct Case {
        const char* library;
        LONG kind;
        LONG code;   // 0: a search of the kind
    } cases[] = {
        {"QanCfPcS", 51, 0},  {"QanCfPcS", 43, 0},  {"QanCfPcS", 24, vyxDmCfgCmdGet},
        {"QanCfPcS", 50, vyxDmCfgCmdSetStatus}, {"QanCfPcS", 44, vyxDmCfgCmdCfgLink},
        {"QanCfPcS", 61, vyxDmCfgCmdCopy},      {"QanCfPcS", 64, vyxDmCfgCmdReplicate},
        {"QanCfPrS", 26, vyxDmCfgCmdGet},       {"QanCfPrS", 25, 0},
        {"QanCfPrS", 23, vyxDmCfgCmdSetStatus}, {"QanCfPrS", 24, vyxDmCfgCmdSetField},
        {"QanCfPrS", 24, 19},                   {"QanCfRnS", 24, 0},
        {"QanCfRnS", 23, vyxDmCfgCmdGet},       {"QanCfRnS", 26, vyxDmCfgCmdCopy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + std::to_string(c.kind) + " " + std::to_string(c.code));
        plat::ModuleHandle module = plat::loadModule(c.library);
        ASSERT_TRUE(module) << plat::moduleErrorText();
        if (c.code == 0) {
            auto search = plat::moduleFunction<VyxCfgServerSearchCmdFn>(module, "VyxCfgServerSearchCmd");
            Object s = make(vyxDmObjTypeVyxSearch);
            as<VyxSearch>(s)->lObjKind = c.kind;
            utlVyxList results{};
            EXPECT_EQ(search(as<VyxSearch>(s), &results, nullptr), E_FAIL);
        } else {
            auto objectCmd = plat::moduleFunction<VyxCfgServerObjectCmdFn>(module, "VyxCfgServerObjectCmd");
            Object o = make(c.kind, "x");
            Object cmd = command(c.code);
            EXPECT_EQ(objectCmd(as<CfgCmd>(cmd), o.get(), nullptr), E_FAIL);
        }
        plat::unloadModule(module);
    }
}

TYPED_TEST(RealAreas, ConfigurationsOfEachAreaRoundTripThroughTheDispatcher)
{
    for (LONG kind : {23, 25, 15, 44, 45, 46, 47, 48, 49}) {
        SCOPED_TRACE(kind);
        const std::string name = "Cfg" + std::to_string(kind);
        Object written = make(kind, name.c_str());
        ASSERT_EQ(this->run(vyxDmCfgCmdPut, written.get()), S_OK);
        Object read = make(kind, name.c_str());
        EXPECT_EQ(this->run(vyxDmCfgCmdGet, read.get()), S_OK);
        EXPECT_EQ(textAt(read.get(), offsetof(DmObjHeader, achName)), name);
        EXPECT_EQ(this->run(vyxDmCfgCmdExists, read.get()), S_OK);
        EXPECT_EQ(this->run(vyxDmCfgCmdDelete, read.get()), S_OK);
        EXPECT_LT(this->run(vyxDmCfgCmdExists, read.get()), 0);
    }
}

// ---- The request protocol of the area libraries ------------------------------------------

TYPED_TEST(RealAreas, RequestCodesReachTheProtocolForEachRequestKind)
{
    // A print request's status: only its status bits go over, and it is released.
    Object print = make(vyxDmObjTypePrintRequest);
    as<PrintRequest>(print)->docId = this->doc("P1");
    ASSERT_EQ(this->run(vyxDmCfgCmdNew, print.get()), S_OK);
    ASSERT_NE(print->hdr.achShortId[0], '\0');
    setText(print.get(), 1997, "printer-service");
    ASSERT_EQ(this->run(vyxDmCfgCmdModify, print.get()), S_OK);
    Object status = make(vyxDmObjTypePrintRequest);
    std::memcpy(status.get(), print.get(), sizeof(PrintRequest));
    as<PrintRequest>(status)->dwOptions = 0x1A00 | 0x7;
    setText(status.get(), 1997, "printer-service");
    EXPECT_EQ(this->run(vyxDmCfgCmdSetStatus, status.get()), S_OK);
    Object stored = make(vyxDmObjTypePrintRequest);
    std::memcpy(stored.get(), print.get(), sizeof(PrintRequest));
    ASSERT_EQ(this->run(vyxDmCfgCmdGet, stored.get()), S_OK);
    EXPECT_EQ(as<PrintRequest>(stored)->dwOptions & 0x1E00, 0x1A00u);
    EXPECT_EQ(as<PrintRequest>(stored)->dwOptions & 0x7, 0u);
    EXPECT_EQ(textAt(stored.get(), 1997), "");

    // A hold request's code 7 is its field copy; it has no lock.
    Object hold = make(vyxDmObjTypeHoldRequest);
    auto* h = as<HoldRequest>(hold);
    h->docId = this->doc("P1");
    h->lHoldType = 4;
    setText(hold.get(), 1144, cmdtest::userNameOn<TypeParam>(kAdminUser).c_str());
    setText(hold.get(), 1280, "Audit");
    h->dwFlags = 0x10;
    ASSERT_EQ(this->run(vyxDmCfgCmdNew, hold.get()), S_OK);
    h->lValue2 = 42;
    EXPECT_EQ(this->run(vyxDmCfgCmdSetField, hold.get()), S_OK);
    Object holdBack = make(vyxDmObjTypeHoldRequest);
    std::memcpy(holdBack.get(), hold.get(), sizeof(HoldRequest));
    as<HoldRequest>(holdBack)->lValue2 = 0;
    ASSERT_EQ(this->run(vyxDmCfgCmdGet, holdBack.get()), S_OK);
    EXPECT_EQ(as<HoldRequest>(holdBack)->lValue2, 42);
    EXPECT_EQ(as<HoldRequest>(holdBack)->dwFlags & 0x10, 0u);
    EXPECT_EQ(this->run(18, hold.get()), E_FAIL);
    EXPECT_EQ(this->run(19, hold.get()), E_FAIL);

    // An alarm request is held by one owner between lock and unlock.
    Object alarm = make(vyxDmObjTypeAlarmRequest);
    setText(alarm.get(), offsetof(AlarmRequest, achAlarmName), "Hourly");
    ASSERT_EQ(this->run(vyxDmCfgCmdNew, alarm.get()), S_OK);
    auto asOwner = [&](LONG code, const char* owner) {
        Object request = make(vyxDmObjTypeAlarmRequest);
        std::memcpy(request.get(), alarm.get(), sizeof(AlarmRequest));
        setText(request.get(), offsetof(AlarmRequest, achText2), owner);
        return this->run(code, request.get());
    };
    struct Step {
        LONG code;
        const char* owner;
        HRESULT result;
    } steps[] = {
        {18, "service-a", S_OK}, {18, "SERVICE-A", S_OK}, {18, "service-b", E_FAIL},
        {19, "service-b", E_FAIL}, {19, "service-a", S_OK}, {18, "service-b", S_OK},
    };
    for (const Step& s : steps)
        EXPECT_EQ(asOwner(s.code, s.owner), s.result) << s.code << " " << s.owner;
}

// Setting a request's status and copying its retry field change those
// fields alone: every other text the request keeps stays as stored, whatever
// the caller's copy holds; the status also releases the holder of the kinds
// whose status does so, and the field copy clears the kind's flag.
TYPED_TEST(RealAreas, StatusAndFieldCodesKeepTheRequestsOtherTexts)
{
    const struct Kind {
        LONG kind;
        std::size_t size;
        std::vector<std::pair<std::size_t, std::size_t>> texts;   // offset, width
        std::size_t owner;
        bool statusReleases;
        DWORD status;          // a status in the kind's status bits
        std::size_t field;     // copied by code 8
        DWORD flag;            // cleared by code 8
    } kinds[] = {
        {vyxDmObjTypeRendRequest, sizeof(RendRequest), {{1274, 65}, {1348, 513}, {1926, 256}}, 1861, true,
         0x2, 1340, 0x10},
        {vyxDmObjTypePrintRequest, sizeof(PrintRequest),
         {{1274, 65}, {1339, 65}, {1404, 65}, {1484, 513}, {2062, 256}}, 1997, true, 0x400, 1472, 0x2000},
        {vyxDmObjTypeWipRequest, sizeof(WipRequest),
         {{1274, 33}, {1307, 65}, {1380, 513}, {1893, 65}, {1958, 65}, {2023, 65}, {2153, 256}}, 2088, false,
         0x2, 1372, 0x10},
        {vyxDmObjTypeNotificationRequest, 2856, {{1274, 65}, {1348, 513}, {1868, 65}, {2597, 256}}, 2532,
         true, 0x2, 1340, 0x10},
    };
    const auto fillTexts = [](DmObj* r, const Kind& k, const std::string& mark) {
        for (const auto& [at, width] : k.texts)
            setText(r, at, (mark + std::to_string(at)).c_str(), width);
        setText(r, k.owner, (mark + "holder").c_str());
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.kind);
        Object stored = make(k.kind);
        const DocId document = this->doc("S1");
        std::memcpy(reinterpret_cast<BYTE*>(stored.get()) + 500, &document, sizeof document);
        fillTexts(stored.get(), k, "kept ");
        setLong(stored.get(), 1140, static_cast<LONG>(k.flag));
        ASSERT_EQ(this->run(vyxDmCfgCmdNew, stored.get()), S_OK);

        // The caller's copy: the same key, other texts, a status and a field.
        Object caller = make(k.kind);
        std::memcpy(caller.get(), stored.get(), k.size);
        fillTexts(caller.get(), k, "caller ");
        setLong(caller.get(), 1140, static_cast<LONG>(k.status));
        setLong(caller.get(), k.field, 77);
        ASSERT_EQ(this->run(vyxDmCfgCmdSetStatus, caller.get()), S_OK);
        ASSERT_EQ(this->run(vyxDmCfgCmdCopyField, caller.get()), S_OK);

        Object back = make(k.kind);
        std::memcpy(back.get(), stored.get(), k.size);
        fillTexts(back.get(), k, "");
        ASSERT_EQ(this->run(vyxDmCfgCmdGet, back.get()), S_OK);
        for (const auto& [at, width] : k.texts)
            EXPECT_EQ(textAt(back.get(), at), "kept " + std::to_string(at)) << "text at " << at;
        EXPECT_EQ(textAt(back.get(), k.owner), k.statusReleases ? "" : "kept holder");
        EXPECT_EQ(static_cast<DWORD>(getLong(back.get(), 1140)), k.status) << "the status set, the flag cleared";
        EXPECT_EQ(getLong(back.get(), k.field), 77);
    }
}

TEST_F(Areas, APrintRequestOfAMissingDocumentIsNotLocked)
{
    Object print = make(vyxDmObjTypePrintRequest);
    as<PrintRequest>(print)->docId = document("Gone");
    ASSERT_EQ(run(vyxDmCfgCmdNew, print.get()), S_OK);
    // The library answers the document-information command: no such document.
    d()->intercept = [](Call call, VARIANT* command, VARIANT*) -> std::optional<HRESULT> {
        if (call != Call::DocIdCmd)
            return std::nullopt;
        Object cmd = make(vyxDmObjTypeDmCmd);
        EXPECT_EQ(vyxdmobj_ObjectCreateFromVariant(cmd.get(), command), S_OK);
        EXPECT_EQ(as<DmCmd>(cmd)->cmdId, 228);
        setLong(cmd.get(), offsetof(DmCmd, commandData), getLong(cmd.get(), offsetof(DmCmd, commandData)) | 0x2);
        plat::VariantClear(command);
        EXPECT_EQ(vyxdmobj_ObjectWriteToVariant(command, cmd.get()), S_OK);
        return S_OK;
    };
    as<PrintRequest>(print)->dwOptions = 0x600;   // locked
    setText(print.get(), 1997, "printer-service");
    d()->resetCalls();
    EXPECT_EQ(run(18, print.get()), static_cast<HRESULT>(0x8004481A));
    EXPECT_EQ(d()->calls(Call::DocIdCmd), 1);
    EXPECT_EQ(d()->calls(Call::ObjectCmd), 0) << "the stored request is neither read nor written";
}

// A lock asked to store the request stores the holder's whole record (its
// lease stamp, its notes) in the lock's own write and says so; a plain lock
// keeps the stored fields beside the state and the holder.
TYPED_TEST(RepositoryAreas, ALockAskedToStoreTheRequestStoresItWithTheLock)
{
    constexpr std::size_t kState = 1140, kHolder = 2532, kProcessAfter = 1340, kNote = 2597;
    for (const bool whole : {true, false}) {
        Object request = make(vyxDmObjTypeNotificationRequest);
        setLong(request.get(), kState, 5);
        setLong(request.get(), kProcessAfter, 100);
        ASSERT_EQ(this->run(vyxDmCfgCmdNew, request.get()), S_OK) << whole;
        setLong(request.get(), kState, 3);
        setText(request.get(), kHolder, "MACHINE_1");
        setLong(request.get(), kProcessAfter, 1234567);
        setText(request.get(), kNote, "job to come", 256);
        Object lock = command(kCfgCmdRequestLock);
        setLong(lock.get(), kCfgCmdLockStoresRequest, whole ? 1 : 0);
        ASSERT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(lock), request.get(), this->d()), S_OK) << whole;
        EXPECT_EQ(getLong(lock.get(), kCfgCmdLockStoredRequest), whole ? 1 : 0) << whole;

        Object stored = make(vyxDmObjTypeNotificationRequest);
        std::memcpy(&stored.get()->hdr, &request.get()->hdr, sizeof(DmObjHeader));
        ASSERT_EQ(this->run(vyxDmCfgCmdGet, stored.get()), S_OK) << whole;
        EXPECT_EQ(getLong(stored.get(), kState) & 0xF, 3) << whole;
        EXPECT_EQ(textAt(stored.get(), kHolder), "MACHINE_1") << whole;
        EXPECT_EQ(getLong(stored.get(), kProcessAfter), whole ? 1234567 : 100) << whole;
        EXPECT_EQ(textAt(stored.get(), kNote), whole ? "job to come" : "") << whole;
    }
}

// A service that ends its work on a request changes it with a modify. A
// request that a user deleted meanwhile is not made again by it: the modify
// fails with the library's own "not found", and nothing is stored, listed
// or set afterwards, on every library type.
TYPED_TEST(RealAreas, AModifyOfARequestDeletedMeanwhileFailsAndStoresNothing)
{
    struct Case {
        LONG kind;
        QueueSearch queue;
    } cases[] = {
        {vyxDmObjTypePrintRequest, kPrintQueue},
        {vyxDmObjTypeRendRequest, kRendQueue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Object request = make(c.kind);
        as<RendRequest>(request)->docId = this->doc("Modified");
        ASSERT_EQ(this->run(vyxDmCfgCmdNew, request.get()), S_OK);
        ASSERT_TRUE(request.get()->hdr.achShortId[0]);
        EXPECT_EQ(this->run(vyxDmCfgCmdModify, request.get()), S_OK) << "stored: changed";
        ASSERT_EQ(this->queue(c.queue).size(), 1u);

        ASSERT_EQ(this->run(vyxDmCfgCmdDelete, request.get()), S_OK);
        Object late = make(c.kind);
        ASSERT_EQ(vyxdmobj_ObjectCopy(late.get(), request.get()), S_OK);
        const HRESULT modified = this->run(vyxDmCfgCmdModify, late.get());
        EXPECT_TRUE(FAILED(modified)) << std::hex << modified;
        if constexpr (std::is_same_v<TypeParam, HoldfastDriver>) {
            EXPECT_EQ(modified, static_cast<HRESULT>(0x8004106A)) << "the repository's own \"no such item\"";
        }
        Object stored = make(c.kind);
        std::memcpy(&stored.get()->hdr, &request.get()->hdr, sizeof(DmObjHeader));
        EXPECT_TRUE(FAILED(this->run(vyxDmCfgCmdGet, stored.get()))) << "not made again";
        EXPECT_TRUE(this->queue(c.queue).empty());
        EXPECT_TRUE(FAILED(this->run(vyxDmCfgCmdSetStatus, late.get())));
        EXPECT_TRUE(FAILED(this->run(vyxDmCfgCmdGet, stored.get())));
    }
}

// Two processes try to take each of a few alarm requests at the same moment
// through the process library; the exit status says which ones each won.
TYPED_TEST(RealAreas, TwoProcessesNeverOwnOneAlarmRequest)
{
    constexpr int kRequests = 4;
    std::vector<Object> requests;
    for (int i = 0; i < kRequests; ++i) {
        requests.push_back(make(vyxDmObjTypeAlarmRequest));
        setText(requests.back().get(), offsetof(AlarmRequest, achAlarmName), ("Alarm" + std::to_string(i)).c_str());
        ASSERT_EQ(this->run(vyxDmCfgCmdNew, requests.back().get()), S_OK);
    }
    const char* owners[] = {"proc-A", "proc-B"};
    auto lockAs = [&](int process, int i, IVyxDmsLibrary* own) {
        Object asked = make(vyxDmObjTypeAlarmRequest);
        std::memcpy(asked.get(), requests[i].get(), sizeof(AlarmRequest));
        setText(asked.get(), offsetof(AlarmRequest, achText2), owners[process]);
        Object lock = command(18);
        return VyxCfgServerObjectCmd(as<CfgCmd>(lock), asked.get(), own);
    };
    const auto wins = contend<TypeParam>(this->d()->repository(), kRequests, lockAs, E_FAIL);
    ASSERT_GE(wins[0], 0);
    ASSERT_GE(wins[1], 0);
    EXPECT_EQ(wins[0] & wins[1], 0) << "both owned one request";
    EXPECT_EQ(wins[0] | wins[1], (1 << kRequests) - 1) << "a request nobody owned";
    for (int i = 0; i < kRequests; ++i) {
        Object stored = make(vyxDmObjTypeAlarmRequest);
        std::memcpy(stored.get(), requests[i].get(), sizeof(AlarmRequest));
        ASSERT_EQ(this->run(vyxDmCfgCmdGet, stored.get()), S_OK);
        EXPECT_EQ(textAt(stored.get(), offsetof(AlarmRequest, achText2)), owners[(wins[0] >> i) & 1 ? 0 : 1]) << i;
    }
}

// A step under the lock of a request kind holds that lock for its read and
// its write, not while its commit is synced: another request's step of the
// kind writes while the first one's sync is under way, and the syncs of the
// two can be one. Each is reported done only once it is on the disk: a step
// whose sync fails is not.
TEST(RequestKindSteps, AStepsSyncIsWaitedForOutsideTheKindsLock)
{
    qantest::registerComServer("QanTrans");
    hftest::CountedLogSyncs counted;   // before the repository, whose connections go through it
    Ref<RealDriver> first(RealDriver::create());
    Ref<RealDriver> second(RealDriver::open(first->repository()));
    std::vector<Object> alarms;
    for (const char* name : {"Hourly", "Daily"}) {
        alarms.push_back(make(vyxDmObjTypeAlarmRequest));
        setText(alarms.back().get(), offsetof(AlarmRequest, achAlarmName), name);
        Object add = command(vyxDmCfgCmdNew);
        ASSERT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(add), alarms.back().get(), first.get()), S_OK) << name;
    }
    auto step = [&](LONG code, std::size_t i, RealDriver* driver, const char* owner) {
        Object request = make(vyxDmObjTypeAlarmRequest);
        std::memcpy(request.get(), alarms[i].get(), sizeof(AlarmRequest));
        setText(request.get(), offsetof(AlarmRequest, achText2), owner);
        Object c = command(code);
        return VyxCfgServerObjectCmd(as<CfgCmd>(c), request.get(), driver);
    };

    std::thread other;
    HRESULT otherLock = E_FAIL;
    std::atomic<bool> wroteMeanwhile{false};
    counted.beforeNextSync([&] {
        // The first lock's sync: the second lock's step runs now, and writes
        // unless it waits for the kind's lock.
        const int writes = counted.writes();
        other = std::thread([&] { otherLock = step(18, 1, second.get(), "service-b"); });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!(wroteMeanwhile = counted.writes() > writes) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    EXPECT_EQ(step(18, 0, first.get(), "service-a"), S_OK);
    ASSERT_TRUE(other.joinable()) << "the lock's commit was not synced";
    other.join();
    EXPECT_EQ(otherLock, S_OK);
    EXPECT_TRUE(wroteMeanwhile) << "the second step waited for the first one's sync under the kind's lock";
    for (std::size_t i = 0; i < alarms.size(); ++i) {
        Object stored = make(vyxDmObjTypeAlarmRequest);
        std::memcpy(stored.get(), alarms[i].get(), sizeof(AlarmRequest));
        Object get = command(vyxDmCfgCmdGet);
        ASSERT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(get), stored.get(), first.get()), S_OK);
        EXPECT_EQ(textAt(stored.get(), offsetof(AlarmRequest, achText2)), i == 0 ? "service-a" : "service-b");
    }

    counted.failSyncs(true);
    EXPECT_FALSE(SUCCEEDED(step(19, 0, first.get(), "service-a"))) << "an unlock not on the disk was reported done";
    counted.failSyncs(false);
}

// ---- Jobs and their alarm requests ----------------------------------------------------------

TYPED_TEST(RepositoryAreas, AJobKeepsOneAlarmRequestWhileItWantsOne)
{
    Object alarm = make(vyxDmObjTypeAlarmCfg, "Nightly");
    as<AlarmCfg>(alarm)->lAlarmType = 3;   // due at once
    ASSERT_EQ(this->run(vyxDmCfgCmdPut, alarm.get()), S_OK);
    auto writeJob = [&](const char* name, LONG noAlarm) {
        Object job = make(vyxDmObjTypeJobCfg, name);
        as<JobCfg>(job)->alValues[0] = noAlarm;
        vyxutil_utlSafeStrcpy(as<JobCfg>(job)->achName5, 65, "Nightly");
        return this->run(vyxDmCfgCmdPut, job.get());
    };
    auto alarmsOf = [&](const char* job) {
        std::vector<Object> found;
        for (const auto& entry : this->queue(kAlarmQueue)) {
            Object request = make(vyxDmObjTypeAlarmRequest);
            auto* a = as<AlarmRequest>(request);
            vyxutil_utlSafeStrcpy(a->achAlarmName, 65, reinterpret_cast<const char*>(entry.data()));
            vyxutil_utlSafeStrcpy(a->hdr.achShortId, 11, reinterpret_cast<const char*>(entry.data()) + 65);
            EXPECT_EQ(this->run(vyxDmCfgCmdGet, request.get()), S_OK);
            if (textAt(a, offsetof(AlarmRequest, achText1)) == job)
                found.push_back(std::move(request));
        }
        return found;
    };

    const LONG before = static_cast<LONG>(std::time(nullptr));
    ASSERT_EQ(writeJob("Backup", 0), S_OK);
    ASSERT_EQ(writeJob("Backup", 0), S_OK);   // the first alarm request is replaced
    ASSERT_EQ(writeJob("Report", 0), S_OK);
    auto backup = alarmsOf("Backup");
    ASSERT_EQ(backup.size(), 1u);
    const auto* a = as<AlarmRequest>(backup[0]);
    EXPECT_EQ(textAt(a, offsetof(AlarmRequest, achAlarmName)), "Nightly");
    EXPECT_EQ(a->lValue3 & 0xF, 0x5);
    EXPECT_EQ(a->lValue4, 1);
    EXPECT_EQ(a->lValue5, kCfPcsJobAlarmAction);
    EXPECT_EQ(a->lValue6, vyxDmObjTypeJobCfg);
    EXPECT_GE(a->lValue2, before) << "due at once";
    EXPECT_GE(a->lValue1, before);

    ASSERT_EQ(writeJob("Backup", 1), S_OK);   // wants no alarm: the old one goes
    EXPECT_TRUE(alarmsOf("Backup").empty());
    EXPECT_EQ(alarmsOf("Report").size(), 1u) << "another job's alarm stays";

    ASSERT_EQ(writeJob("Backup", 0), S_OK);
    Object job = make(vyxDmObjTypeJobCfg, "Backup");
    vyxutil_utlSafeStrcpy(as<JobCfg>(job)->achName5, 65, "Nightly");
    ASSERT_EQ(this->run(vyxDmCfgCmdDelete, job.get()), S_OK);
    EXPECT_TRUE(alarmsOf("Backup").empty()) << "a deleted job keeps no alarm";
    EXPECT_EQ(alarmsOf("Report").size(), 1u);

    // Deleting the alarm configuration takes the requests that name it.
    ASSERT_EQ(this->run(vyxDmCfgCmdDelete, alarm.get()), S_OK);
    EXPECT_TRUE(alarmsOf("Report").empty());
}

// ---- The print, rendition and hold command servers ----------------------------------------

// Each document gets a request of its own unless the login's roles refuse
// the print in the document's stored state or the login may not read it:
// the service prints and renders as the library's administrator.
TEST_F(Areas, PrintAndRenderQueueARequestPerAllowedDocument)
{
    const DocId plain = storedDocument(""), unreadableClass = storedDocument("Unreadable"),
                guarded = storedDocument("", /*guarded*/ true), other = storedDocument("");
    d()->addUser("alice", "alice-secret");
    ASSERT_EQ(d()->loginAs("alice", "alice-secret"), S_OK);
    constexpr HRESULT kClassNotRead = static_cast<HRESULT>(0x8004510A);
    struct Case {
        LONG cmdId;
        QueueSearch queue;
        std::size_t templateSize;
        std::vector<HRESULT> results;
    } cases[] = {
        {28, kPrintQueue, sizeof(PrintRequest), {S_OK, kClassNotRead, E_ACCESSDENIED, S_OK}},
        {35, kRendQueue, sizeof(RendRequest), {S_OK, S_OK, E_ACCESSDENIED, S_OK}},
    };
    int reads = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmdId);
        Object cmd = docCommand(c.cmdId);
        BYTE* arguments = reinterpret_cast<BYTE*>(cmd.get()) + offsetof(DmCmd, commandData);
        auto* request = reinterpret_cast<DmObj*>(arguments);
        request->hdr.objType = vyxDmObjTypeJobCfg;   // the server decides what it stores
        setText(request, 1144, "mallory");           // and under whom
        setText(request, 1274, "A4 duplex");
        setLong(arguments, c.templateSize, 0);       // asks to skip the roles: not honoured
        // The ids name no class: the stored one judges.
        std::vector<DocId> ids{plain, unreadableClass, guarded, other};
        ASSERT_EQ(docIdCommand(cmd, ids), S_OK);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(resultOf(ids[i]), c.results[i]) << i;
            reads += resultOf(ids[i]) != kClassNotRead;   // the read right asked of the library
        }
        reads += c.cmdId == 28;   // the classes of the list, read for the role check

        std::set<std::string> allowed;
        for (const DocId& id : ids)
            if (resultOf(id) == S_OK)
                allowed.insert(id.id.holdfast.achItemId);
        const auto entries = queue(c.queue);
        ASSERT_EQ(entries.size(), allowed.size());
        std::set<std::string> shortIds;
        std::set<std::string> requested;
        for (const auto& entry : entries) {
            Object stored = make(c.queue.kind);
            std::memcpy(reinterpret_cast<BYTE*>(stored.get()) + 500, entry.data() + 160, sizeof(DocId));
            vyxutil_utlSafeStrcpy(stored->hdr.achShortId, 11, reinterpret_cast<const char*>(entry.data()) + 65);
            shortIds.insert(stored->hdr.achShortId);
            ASSERT_EQ(run(vyxDmCfgCmdGet, stored.get()), S_OK);
            EXPECT_EQ(textAt(stored.get(), 1144), "alice");
            EXPECT_EQ(textAt(stored.get(), 1274), "A4 duplex");
            requested.insert(textAt(stored.get(), 500 + offsetof(DocId, id)));
        }
        EXPECT_EQ(requested, allowed);
        EXPECT_EQ(shortIds.size(), entries.size()) << "each request has an id of its own";
    }
    // The two commands, and the library's reads for them: nothing else
    // goes back through the document commands.
    EXPECT_EQ(d()->calls(Call::DocIdCmd), 2 + reads);
}

// A print, rendition or notification request that a user creates himself,
// without the submitting commands, is filed under his name and group too,
// whoever the request names (a notification's requester went into the
// document's history as the one who asked, and the user its origin names
// into its mail as the one who queued the print); an administrator's login
// (the services, queueing the requests of a user whose work they carry out)
// names the requester.
TEST_F(Areas, ARequestAUserCreatesIsFiledUnderHisName)
{
    d()->addUser("alice", "alice-secret");
    const struct Case {
        LONG kind;
        const char* login;   // null: the administrator
        const char* filed;
    } cases[] = {
        {vyxDmObjTypePrintRequest, "alice", "alice"},
        {vyxDmObjTypeRendRequest, "alice", "alice"},
        {vyxDmObjTypeRendRequest, nullptr, "requester"},
        {vyxDmObjTypeNotificationRequest, "alice", "alice"},
        {vyxDmObjTypeNotificationRequest, nullptr, "requester"},
    };
    // Documents the user may read, one for each request.
    std::vector<DocId> ids;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        ids.push_back(storedDocument(""));
    std::size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.login ? " by a user" : " by the administrator"));
        if (c.login) {
            ASSERT_EQ(d()->loginAs(c.login, "alice-secret"), S_OK);
        }
        char group[257] = {};
        vyxdmobj_SessionGetUserAndGroup(nullptr, 0, group, sizeof group, &d()->session());
        Object request = make(c.kind);
        const DocId id = ids[n++];
        std::memcpy(reinterpret_cast<BYTE*>(request.get()) + 500, &id, sizeof id);
        setText(request.get(), 1144, c.login ? "mallory" : "requester");
        setText(request.get(), 1209, c.login ? "Admins" : "office");
        const bool notification = c.kind == vyxDmObjTypeNotificationRequest;
        if (notification) {
            constexpr LONG kFromAPrint = 0;
            as<NotifyRequest>(request)->lNotifyType = kFromAPrint;
            setText(request.get(), 1868, c.login ? "mallory" : "requester");
            setText(request.get(), 1933, c.login ? "Admins" : "office");
        }
        ASSERT_EQ(run(vyxDmCfgCmdNew, request.get()), S_OK);

        Object stored = make(c.kind);
        std::memcpy(stored.get(), request.get(), sizeof(DmObjHeader));
        std::memcpy(reinterpret_cast<BYTE*>(stored.get()) + 500, &id, sizeof id);
        ASSERT_EQ(run(vyxDmCfgCmdGet, stored.get()), S_OK);
        for (const std::size_t at : notification ? std::vector<std::size_t>{1144, 1868} : std::vector<std::size_t>{1144}) {
            EXPECT_EQ(textAt(stored.get(), at), c.filed) << at;
            EXPECT_EQ(textAt(stored.get(), at + 65), c.login ? std::string(group) : std::string("office")) << at;
        }
        if (c.login) {
            ASSERT_EQ(d()->loginAs(kAdminUser, kAdminPassword), S_OK);
        }
    }
}

TYPED_TEST(RepositoryAreas, HoldsArePlacedForTheSessionUserAndRemoved)
{
    this->d()->addUser("alice", "alice-secret");
    ASSERT_EQ(this->d()->loginAs("alice", "alice-secret"), S_OK);
    auto holdCommand = [&](LONG cmdId, LONG action, std::vector<DocId>& ids) {
        Object cmd = this->docCommand(cmdId);
        setText(cmd.get(), 508, "mallory");   // the client's record names someone else
        BYTE* arguments = reinterpret_cast<BYTE*>(cmd.get()) + offsetof(DmCmd, commandData);
        setText(arguments, kCdPcsHoldName, "Litigation");
        setLong(arguments, kCdPcsHoldAction, action);
        return this->docIdCommand(cmd, ids);
    };
    DocId first = this->doc("H1");
    DocId second = this->doc("H2");
    // A document without an id cannot be held: the command reports that
    // failure, and the documents after it are still held.
    std::vector<DocId> three{first, this->doc(""), second};
    const HRESULT placed = holdCommand(62, kCdPcsHoldPlace, three);
    EXPECT_LT(placed, 0);
    EXPECT_EQ(resultOf(three[0]), S_OK);
    EXPECT_EQ(resultOf(three[1]), placed);
    EXPECT_EQ(resultOf(three[2]), S_OK);
    auto holds = this->queue(kHoldQueue, &first);
    ASSERT_EQ(holds.size(), 1u);
    EXPECT_EQ(textAt(holds[0].data(), 0), "alice");
    EXPECT_EQ(getLong(holds[0].data(), 132), 4);
    EXPECT_EQ(textAt(holds[0].data(), 136), "Litigation");

    // A hold is removed by the user who placed it (or an administrator):
    // another user's removal keeps it, and says so.
    this->d()->addUser("bob", "bob-secret");
    struct Step {
        const char* what;
        const char* who;
        LONG cmdId;
        LONG action;
        HRESULT result;
        std::size_t firstHolds, secondHolds;
    } steps[] = {
        {"another command id", "alice", 58, kCdPcsHoldPlace, E_FAIL, 1, 1},
        {"an unknown action", "alice", 62, 5, S_OK, 1, 1},
        {"another user removes the first document's holds", "bob", 62, kCdPcsHoldRemove, E_ACCESSDENIED, 1, 1},
        {"remove the first document's holds", "alice", 62, kCdPcsHoldRemove, S_OK, 0, 1},
        {"nothing left to remove", "alice", 62, kCdPcsHoldRemove, S_OK, 0, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_EQ(this->d()->loginAs(s.who, std::string(s.who) + "-secret"), S_OK);
        std::vector<DocId> one{first};
        EXPECT_EQ(holdCommand(s.cmdId, s.action, one), s.result);
        if (s.result == S_OK || s.result == E_ACCESSDENIED) {
            EXPECT_EQ(resultOf(one[0]), s.result);
        }
        EXPECT_EQ(this->queue(kHoldQueue, &first).size(), s.firstHolds);
        EXPECT_EQ(this->queue(kHoldQueue, &second).size(), s.secondHolds);
    }
}

// ---- Counters and decisions of process and approval requests --------------------------------

// Places of the counters and the approval fields.
constexpr std::size_t kApprovalStatus = 900;
constexpr std::size_t kApprovalKeyKind = 636, kApprovalKeyName = 640;
constexpr std::size_t kApprovalParentKind = 1428, kApprovalParentName = 1432, kApprovalParentId = 1689;
constexpr std::size_t kApprovalsNeeded = 1756, kApproved = 1760, kApprovalsRemoved = 1764;
constexpr std::size_t kChildCount = 2344, kChildrenDone = 2348, kChildrenRemoved = 2352;

Object copyOf(const DmObj* obj)
{
    Object c = make(obj->hdr.objType);
    EXPECT_EQ(vyxdmobj_ObjectCopy(c.get(), obj), S_OK);
    return c;
}

TYPED_TEST(RepositoryAreas, CountersChangeInTheStoredRequest)
{
    // Code 20 adds and writes; 21 deletes the request once its counters
    // reach the count they belong to.
    struct Case {
        const char* what;
        LONG kind;
        LONG code;
        LONG needed, counted, removed;   // stored
        LONG addCounted, addRemoved;
        HRESULT result;
        LONG countedAfter, removedAfter;   // -1: deleted
    } cases[] = {
        {"approval, one more approved", 63, 20, 3, 1, 0, 1, 0, S_OK, 2, 0},
        {"approval, one removed, not yet complete", 63, 21, 3, 1, 0, 0, 1, S_OK, 1, 1},
        {"approval, the last one removed", 63, 21, 3, 1, 1, 0, 1, S_FALSE, -1, -1},
        {"approval, complete but only counted", 63, 20, 2, 1, 0, 0, 1, S_OK, 1, 1},
        {"process request, the last child removed", 62, 21, 2, 1, 0, 0, 1, S_FALSE, -1, -1},
        {"process request, a child done", 62, 21, 3, 0, 1, 1, 0, S_OK, 1, 1},
    };
    for (const Case& c : cases) {
        const bool approval = c.kind == vyxDmObjTypeApprovalRequest;
        const std::size_t needed = approval ? kApprovalsNeeded : kChildCount;
        const std::size_t counted = approval ? kApproved : kChildrenDone;
        const std::size_t removed = approval ? kApprovalsRemoved : kChildrenRemoved;
        Object request = make(c.kind);
        setLong(request.get(), approval ? kApprovalKeyKind : 640, 50);
        setText(request.get(), approval ? kApprovalKeyName : 644, "Job");
        setLong(request.get(), needed, c.needed);
        setLong(request.get(), counted, c.counted);
        setLong(request.get(), removed, c.removed);
        ASSERT_EQ(this->run(vyxDmCfgCmdNew, request.get()), S_OK) << c.what;

        Object change = copyOf(request.get());
        setLong(change.get(), counted, c.addCounted);
        setLong(change.get(), removed, c.addRemoved);
        EXPECT_EQ(this->run(c.code, change.get()), c.result) << c.what;
        Object stored = copyOf(request.get());
        const HRESULT read = this->run(vyxDmCfgCmdGet, stored.get());
        if (c.countedAfter < 0) {
            EXPECT_TRUE(FAILED(read)) << c.what << ": deleted";
            continue;
        }
        ASSERT_EQ(read, S_OK) << c.what;
        EXPECT_EQ(getLong(stored.get(), counted), c.countedAfter) << c.what;
        EXPECT_EQ(getLong(stored.get(), removed), c.removedAfter) << c.what;
        EXPECT_EQ(getLong(change.get(), counted), c.countedAfter) << c.what << ": the caller's record";
    }
    Object missing = make(vyxDmObjTypeApprovalRequest);
    setLong(missing.get(), kApprovalKeyKind, 50);
    setText(missing.get(), kApprovalKeyName, "No such job");
    EXPECT_TRUE(FAILED(this->run(20, missing.get())));
}

// A collective approval needing `needed` approvals and its children, one per
// document, open.
using Run = std::function<HRESULT(LONG, DmObj*)>;
std::pair<Object, std::vector<Object>> collectiveApproval(const Run& run, LONG needed, int children)
{
    Object collective = make(vyxDmObjTypeApprovalRequest);
    setLong(collective.get(), kApprovalKeyKind, vyxDmObjTypeApprovalRequest);
    setText(collective.get(), kApprovalKeyName, "Review");
    setLong(collective.get(), kApprovalsNeeded, needed);
    EXPECT_EQ(run(vyxDmCfgCmdNew, collective.get()), S_OK);
    std::vector<Object> list;
    for (int i = 0; i < children; ++i) {
        Object child = make(vyxDmObjTypeApprovalRequest);
        setLong(child.get(), kApprovalKeyKind, 5);
        setText(child.get(), kApprovalKeyName, ("doc" + std::to_string(i)).c_str());
        setLong(child.get(), kApprovalParentKind, vyxDmObjTypeApprovalRequest);
        setText(child.get(), kApprovalParentName, "Review");
        setText(child.get(), kApprovalParentId, collective->hdr.achShortId);
        EXPECT_EQ(run(vyxDmCfgCmdNew, child.get()), S_OK);
        list.push_back(std::move(child));
    }
    return {std::move(collective), std::move(list)};
}

TYPED_TEST(RepositoryAreas, ADecisionCountsOnce)
{
    auto approval = collectiveApproval(this->runner(), 5, 1);
    Object& collective = approval.first;
    Object& child = approval.second[0];
    auto approvedNow = [&] {
        Object stored = copyOf(collective.get());
        EXPECT_EQ(this->run(vyxDmCfgCmdGet, stored.get()), S_OK);
        return getLong(stored.get(), kApproved);
    };
    // Decisions in turn on one approval: status, result, approvals counted.
    struct Step {
        LONG decided;
        HRESULT result;
        LONG approved;
    } steps[] = {{2, S_FALSE, 0}, {1, S_OK, 1}, {1, S_FALSE, 1}, {0, S_OK, 0}, {1, S_OK, 1}, {2, S_OK, 0}};
    for (const Step& s : steps) {
        Object decide = copyOf(child.get());
        setLong(decide.get(), kApprovalStatus, s.decided);
        EXPECT_EQ(this->run(22, decide.get()), s.result) << s.decided;
        EXPECT_EQ(approvedNow(), s.approved) << s.decided;
        Object stored = copyOf(child.get());
        ASSERT_EQ(this->run(vyxDmCfgCmdGet, stored.get()), S_OK);
        EXPECT_EQ(getLong(stored.get(), kApprovalStatus), s.decided);
    }
    // The approval it belongs to is the one its stored parent reference
    // names, whatever the caller's record says; when that one is gone, a
    // decision that needs counting changes nothing.
    Object elsewhere = copyOf(child.get());
    setText(elsewhere.get(), kApprovalParentId, "0");
    setLong(elsewhere.get(), kApprovalStatus, 1);
    EXPECT_EQ(this->run(22, elsewhere.get()), S_OK);
    EXPECT_EQ(approvedNow(), 1);
    Object gone = copyOf(collective.get());
    ASSERT_EQ(this->run(vyxDmCfgCmdDelete, gone.get()), S_OK);
    Object orphan = copyOf(child.get());
    setLong(orphan.get(), kApprovalStatus, 0);
    EXPECT_TRUE(FAILED(this->run(22, orphan.get())));
    Object stored = copyOf(child.get());
    ASSERT_EQ(this->run(vyxDmCfgCmdGet, stored.get()), S_OK);
    EXPECT_EQ(getLong(stored.get(), kApprovalStatus), 1) << "left as it was";
}

TYPED_TEST(RepositoryAreas, TwoUsersDecidingOneApprovalAtOnceCountEachOnce)
{
    constexpr int kChildren = 6;
    auto approval = collectiveApproval(this->runner(), 10, kChildren);
    Object& collective = approval.first;
    std::vector<Object>& children = approval.second;
    auto approve = [&](int, int i, IVyxDmsLibrary* own) {
        Object decide = copyOf(children[i].get());
        setLong(decide.get(), kApprovalStatus, 1);
        Object code = command(22);
        return VyxCfgServerObjectCmd(as<CfgCmd>(code), decide.get(), own);
    };
    const auto wins = contend<TypeParam>(this->d()->repository(), kChildren, approve, S_FALSE);
    ASSERT_GE(wins[0], 0);
    ASSERT_GE(wins[1], 0);
    EXPECT_EQ(wins[0] & wins[1], 0) << "one approval counted by both";
    EXPECT_EQ(wins[0] | wins[1], (1 << kChildren) - 1) << "an approval counted by neither";
    Object stored = copyOf(collective.get());
    ASSERT_EQ(this->run(vyxDmCfgCmdGet, stored.get()), S_OK);
    EXPECT_EQ(getLong(stored.get(), kApproved), kChildren);
}

}  // namespace

// ---- Who may change a request -----------------------------------------------------------------

constexpr std::size_t kProcessKeyKind = 640, kProcessKeyName = 644, kProcessLockOwner = 2356;
constexpr std::size_t kProcessParentKind = 2016, kProcessParentName = 2020, kProcessParentId = 2277;

// A link from the first object to the second, stored by the administrator.
void giveTo(ScratchLibrary* d, const char* job, LONG holderKind, const std::string& holder)
{
    Object l = make(vyxDmObjTypeCfgLink);
    auto* path = as<CfgLink>(l);
    for (auto [kind, name] : {std::pair<LONG, std::string>{vyxDmObjTypeJobCfg, job}, {holderKind, holder}}) {
        DmObjHeader& node = path->aNodes[path->lNodeCount++];
        node.objType = kind;
        node.libType = d->session().hdr.libType;
        vyxutil_utlSafeStrcpy(node.achName, sizeof node.achName, name.c_str());
    }
    ASSERT_EQ(d->writeObject(l.get()), S_OK) << job;
}

// A request of the kind keyed (parent kind, parent name) and, when given,
// belonging to (kind, name, id); unsaved, then stored.
Object requestRecord(LONG kind, LONG keyKind, const char* keyName, LONG refKind = 0, const char* refName = "",
                     const char* refId = "")
{
    const bool approval = kind == vyxDmObjTypeApprovalRequest;
    Object r = make(kind);
    if (kind == vyxDmObjTypeAlarmRequest) {
        setText(r.get(), offsetof(AlarmRequest, achAlarmName), "Hourly");
        setLong(r.get(), offsetof(AlarmRequest, lValue6), keyKind);
        setText(r.get(), offsetof(AlarmRequest, achText1), keyName);
    } else {
        setLong(r.get(), approval ? kApprovalKeyKind : kProcessKeyKind, keyKind);
        setText(r.get(), approval ? kApprovalKeyName : kProcessKeyName, keyName, 257);
        setLong(r.get(), approval ? kApprovalParentKind : kProcessParentKind, refKind);
        setText(r.get(), approval ? kApprovalParentName : kProcessParentName, refName, 257);
        setText(r.get(), approval ? kApprovalParentId : kProcessParentId, refId);
    }
    return r;
}
Object request(const Run& run, LONG kind, LONG keyKind, const char* keyName, LONG refKind = 0,
               const char* refName = "", const char* refId = "")
{
    Object r = requestRecord(kind, keyKind, keyName, refKind, refName, refId);
    EXPECT_EQ(run(vyxDmCfgCmdNew, r.get()), S_OK) << keyName;
    return r;
}

// A lock of a process request asked to store the holder's lease stores its
// lease stamp in the lock's own write and says so, and nothing else of the
// caller's record; a plain lock leaves the stored stamp as it was.
TYPED_TEST(RepositoryAreas, ALockAskedToStoreItsLeaseStoresItWithTheLock)
{
    constexpr std::size_t kHolder = 2356, kLease = 1492, kTaskName = 908;
    for (const bool lease : {true, false}) {
        Object r = requestRecord(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, lease ? "Leased" : "Plain");
        setLong(r.get(), kLease, 100);
        ASSERT_EQ(this->run(vyxDmCfgCmdNew, r.get()), S_OK) << lease;
        setText(r.get(), kHolder, "autobox_1");
        setLong(r.get(), kLease, 1234567);
        setText(r.get(), kTaskName, "not the lock's");
        Object lock = command(kCfgCmdRequestLock);
        setLong(lock.get(), kCfgCmdLockStoresRequest, lease ? kCfgCmdLockStoresLease : 0);
        ASSERT_EQ(VyxCfgServerObjectCmd(as<CfgCmd>(lock), r.get(), this->d()), S_OK) << lease;
        EXPECT_EQ(getLong(lock.get(), kCfgCmdLockStoredRequest), lease ? 1 : 0) << lease;

        Object stored = requestRecord(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, lease ? "Leased" : "Plain");
        std::memcpy(&stored.get()->hdr, &r.get()->hdr, sizeof(DmObjHeader));
        ASSERT_EQ(this->run(vyxDmCfgCmdGet, stored.get()), S_OK) << lease;
        EXPECT_EQ(textAt(stored.get(), kHolder), "autobox_1") << lease;
        EXPECT_EQ(getLong(stored.get(), kLease), lease ? 1234567 : 100) << lease;
        EXPECT_EQ(textAt(stored.get(), kTaskName), "") << lease;
    }
}

TYPED_TEST(RepositoryAreas, AUserChangesOnlyTheRequestsOfJobsGivenToHim)
{
    const std::string alice = cmdtest::userNameOn<TypeParam>("alice");
    this->d()->addUser("alice", "alice-secret");
    giveTo(this->d(), "Mine", vyxDmObjTypeUserCfg, alice);
    const ::Run run = this->runner();
    Object mine = request(run, vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Mine");
    Object theirs = request(run, vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Theirs");
    Object mineChild = request(run, vyxDmObjTypeProcessRequest, 5, "doc-m", vyxDmObjTypeJobCfg, "Mine",
                               mine->hdr.achShortId);
    Object theirsChild = request(run, vyxDmObjTypeProcessRequest, 5, "doc-t", vyxDmObjTypeJobCfg, "Theirs",
                                 theirs->hdr.achShortId);
    Object collective = request(run, vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest, "Theirs",
                                vyxDmObjTypeProcessRequest, "Theirs", theirs->hdr.achShortId);
    Object approval = request(run, vyxDmObjTypeApprovalRequest, 5, "doc-t", vyxDmObjTypeApprovalRequest, "Theirs",
                              collective->hdr.achShortId);
    Object mineAlarm = request(run, vyxDmObjTypeAlarmRequest, vyxDmObjTypeJobCfg, "Mine");
    Object theirsAlarm = request(run, vyxDmObjTypeAlarmRequest, vyxDmObjTypeJobCfg, "Theirs");

    // An approval that names the user's job but belongs to another job's
    // collective approval.
    Object forged = request(run, vyxDmObjTypeApprovalRequest, 5, "doc-f", vyxDmObjTypeApprovalRequest, "Mine",
                            collective->hdr.achShortId);

    ASSERT_EQ(this->d()->loginAs("alice", "alice-secret"), S_OK);
    // A child whose record claims the user's job: the stored one says otherwise.
    Object claimed = copyOf(theirsChild.get());
    setText(claimed.get(), kProcessParentName, "Mine", 257);
    setText(claimed.get(), kProcessParentId, mine->hdr.achShortId);
    // The user's own document request written into another job.
    Object moved = copyOf(mineChild.get());
    setText(moved.get(), kProcessParentName, "Theirs", 257);
    setText(moved.get(), kProcessParentId, theirs->hdr.achShortId);

    struct Case {
        const char* what;
        const Object* request;
        LONG code;
        bool allowed;
    } cases[] = {
        {"the job's own request: lock", &mine, kCfgCmdRequestLock, true},
        {"and unlock", &mine, kCfgCmdRequestUnlock, true},
        {"its document request: count", &mineChild, kCfPcsCountRequest, true},
        {"written into another job", &moved, vyxDmCfgCmdModify, false},
        {"written as it is", &mineChild, vyxDmCfgCmdModify, true},
        {"the job's alarm: lock", &mineAlarm, kCfgCmdRequestLock, true},
        {"another job's request: read", &theirs, vyxDmCfgCmdGet, true},
        {"lock", &theirs, kCfgCmdRequestLock, false},
        {"priority", &theirs, vyxDmCfgCmdSetStatus, false},
        {"status", &theirs, vyxDmCfgCmdSetField, false},
        {"write", &theirs, vyxDmCfgCmdModify, false},
        {"delete", &theirs, vyxDmCfgCmdDelete, false},
        {"its document request: write", &theirsChild, vyxDmCfgCmdModify, false},
        {"claimed for the user's job", &claimed, vyxDmCfgCmdDelete, false},
        {"its collective approval: count", &collective, kCfPcsCountRequestOrDelete, false},
        {"its approval: decide", &approval, kCfPcsDecideApproval, false},
        {"an approval naming the user's job that belongs to it: decide", &forged, kCfPcsDecideApproval, false},
        {"its alarm: delete", &theirsAlarm, vyxDmCfgCmdDelete, false},
    };
    for (const Case& c : cases) {
        Object r = copyOf(c.request->get());
        if (r->hdr.objType == vyxDmObjTypeApprovalRequest)
            setLong(r.get(), kApprovalStatus, 1);
        else
            setText(r.get(), r->hdr.objType == vyxDmObjTypeAlarmRequest ? offsetof(AlarmRequest, achText2)
                                                                           : kProcessLockOwner,
                    alice.c_str());
        const HRESULT hr = this->run(c.code, r.get());
        EXPECT_EQ(hr, c.allowed ? S_OK : E_ACCESSDENIED) << c.what;
    }

    // A new request is judged as a write: by the job it names or by the
    // stored request it belongs to.
    struct NewCase {
        const char* what;
        LONG kind, keyKind;
        const char* keyName;
        LONG refKind;
        const char* refName;
        const char* refId;
        bool allowed;
    } created[] = {
        {"the user's job's request", vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Mine", 0, "", "", true},
        {"another job's request", vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Theirs", 0, "", "", false},
        {"a document request of the user's job", vyxDmObjTypeProcessRequest, 5, "doc-n", vyxDmObjTypeJobCfg, "Mine",
         mine->hdr.achShortId, true},
        {"of another job", vyxDmObjTypeProcessRequest, 5, "doc-n", vyxDmObjTypeJobCfg, "Theirs",
         theirs->hdr.achShortId, false},
        {"naming the user's job with another job's request id", vyxDmObjTypeProcessRequest, 5, "doc-n",
         vyxDmObjTypeJobCfg, "Mine", theirs->hdr.achShortId, false},
        {"an approval of the user's job", vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest, "Mine",
         vyxDmObjTypeProcessRequest, "Mine", mine->hdr.achShortId, true},
        {"an approval of another job's collective approval", vyxDmObjTypeApprovalRequest, 5, "doc-n",
         vyxDmObjTypeApprovalRequest, "Theirs", collective->hdr.achShortId, false},
        {"the user's job's alarm", vyxDmObjTypeAlarmRequest, vyxDmObjTypeJobCfg, "Mine", 0, "", "", true},
        {"another job's alarm", vyxDmObjTypeAlarmRequest, vyxDmObjTypeJobCfg, "Theirs", 0, "", "", false},
        {"an alarm of no job", vyxDmObjTypeAlarmRequest, 0, "", 0, "", "", false},
    };
    for (const NewCase& c : created) {
        Object made = requestRecord(c.kind, c.keyKind, c.keyName, c.refKind, c.refName, c.refId);
        EXPECT_EQ(run(vyxDmCfgCmdNew, made.get()), c.allowed ? S_OK : E_ACCESSDENIED) << c.what;
    }
    // Nothing refused was changed; the administrator may change them all.
    ASSERT_EQ(this->d()->loginAs(kAdminUser, kAdminPassword), S_OK);
    Object stored = copyOf(collective.get());
    ASSERT_EQ(this->run(vyxDmCfgCmdGet, stored.get()), S_OK);
    EXPECT_EQ(getLong(stored.get(), kApproved), 0);
    for (const Object* r : {&theirsChild, &approval, &collective, &theirs, &theirsAlarm}) {
        Object gone = copyOf(r->get());
        EXPECT_EQ(this->run(vyxDmCfgCmdDelete, gone.get()), S_OK) << r->get()->hdr.objType;
    }
}

// A user who is no administrator locks and unlocks a request in his own
// name, whatever holder his record names: naming the service's session he
// neither took a request from under it nor gave up its lock. The services'
// administrator login locks under the holder it names.
TYPED_TEST(RepositoryAreas, AUserLocksAndUnlocksInHisOwnNameOnly)
{
    constexpr const char* kService = "autobox_1";
    const std::string alice = cmdtest::userNameOn<TypeParam>("alice");
    this->d()->addUser("alice", "alice-secret");
    giveTo(this->d(), "Mine", vyxDmObjTypeUserCfg, alice);
    Object r = request(this->runner(), vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Mine");
    const auto holder = [&] {
        Object stored = copyOf(r.get());
        EXPECT_EQ(this->run(vyxDmCfgCmdGet, stored.get()), S_OK);
        return textAt(stored.get(), kProcessLockOwner);
    };
    // The step's command by alice or by the service, its record naming the
    // service's session as the holder.
    const auto by = [&](bool alice, LONG code) {
        EXPECT_EQ(alice ? this->d()->loginAs("alice", "alice-secret") : this->d()->loginAs(kAdminUser, kAdminPassword),
                  S_OK);
        Object named = copyOf(r.get());
        setText(named.get(), kProcessLockOwner, kService);
        return this->run(code, named.get());
    };
    char user[257] = {};
    ASSERT_EQ(this->d()->loginAs("alice", "alice-secret"), S_OK);
    vyxdmobj_SessionGetUserAndGroup(user, sizeof user, nullptr, 0, &this->d()->session());

    const struct Step {
        const char* what;
        bool byAlice;
        LONG code;
        HRESULT result;
        std::string holderAfter;
    } steps[] = {
        {"alice locks naming the service", true, kCfgCmdRequestLock, S_OK, user},
        {"the service cannot take it", false, kCfgCmdRequestLock, E_FAIL, user},
        {"alice unlocks naming the service", true, kCfgCmdRequestUnlock, S_OK, ""},
        {"the service locks", false, kCfgCmdRequestLock, S_OK, kService},
        {"alice cannot unlock it naming the service", true, kCfgCmdRequestUnlock, E_FAIL, kService},
        {"nor lock it so", true, kCfgCmdRequestLock, E_FAIL, kService},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(by(s.byAlice, s.code), s.result) << s.what;
        ASSERT_EQ(this->d()->loginAs(kAdminUser, kAdminPassword), S_OK);
        EXPECT_TRUE(strcasecmp(holder().c_str(), s.holderAfter.c_str()) == 0) << s.what << ": " << holder();
    }
}

TEST(RequestRights, EveryGroupOfTheUserGivesHimTheJobsLinkedToIt)
{
    qantest::registerComServer("QanTrans");
    Ref<RealDriver> driver(RealDriver::create());
    RealDriver* d = driver.get();
    d->addUser("alice", "alice-secret");
    {
        hf::Connection administrator;
        administrator.connect(d->repository(), kAdminUser, kAdminPassword);
        administrator.users().addGroup({"Alpha", "", {"alice"}});
        administrator.users().addGroup({"Crew", "", {"alice"}});
        administrator.users().addGroup({"Others", "", {}});
    }
    giveTo(d, "Alpha job", vyxDmObjTypeGroupCfg, "Alpha");
    giveTo(d, "Crew job", vyxDmObjTypeGroupCfg, "Crew");
    giveTo(d, "Others job", vyxDmObjTypeGroupCfg, "Others");
    const ::Run run = [&](LONG code, DmObj* object) {
        Object c = command(code);
        return VyxCfgServerObjectCmd(as<CfgCmd>(c), object, d);
    };
    struct Case {
        const char* job;
        bool allowed;
    } cases[] = {{"Alpha job", true}, {"Crew job", true}, {"Others job", false}};
    std::vector<Object> requests;
    for (const Case& c : cases)
        requests.push_back(request(run, vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, c.job));
    ASSERT_EQ(d->loginAs("alice", "alice-secret"), S_OK);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        setText(requests[i].get(), kProcessLockOwner, "alice");
        const HRESULT hr = run(kCfgCmdRequestLock, requests[i].get());
        EXPECT_EQ(hr, cases[i].allowed ? S_OK : E_ACCESSDENIED) << cases[i].job;
    }
}

// A document's requests are keyed by its id text, 0x04 between its parts;
// each is stored, read back whole and found by its parent reference.
TYPED_TEST(RepositoryAreas, DocumentRequestsKeyedByADocumentIdText)
{
    const ::Run run = this->runner();
    Object job = request(run, vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Job");
    const std::string docText = "DOC7\x04" "1";
    struct Case {
        LONG kind;
        std::size_t keyName;
    } cases[] = {{vyxDmObjTypeProcessRequest, kProcessKeyName}, {vyxDmObjTypeApprovalRequest, kApprovalKeyName}};
    for (const Case& c : cases) {
        Object made = request(run, c.kind, 5, docText.c_str(), vyxDmObjTypeProcessRequest, "Job", job->hdr.achShortId);
        Object stored = make(c.kind);
        stored->hdr.objType = c.kind;
        setLong(stored.get(), c.keyName - 4, 5);
        setText(stored.get(), c.keyName, docText.c_str(), 257);
        vyxutil_utlSafeStrcpy(stored->hdr.achShortId, sizeof stored->hdr.achShortId, made->hdr.achShortId);
        ASSERT_EQ(run(vyxDmCfgCmdGet, stored.get()), S_OK) << c.kind;
        EXPECT_EQ(textAt(stored.get(), c.keyName), docText) << c.kind;
        EXPECT_EQ(textAt(stored.get(), c.kind == vyxDmObjTypeApprovalRequest ? kApprovalParentId : kProcessParentId),
                  job->hdr.achShortId) << c.kind;
        EXPECT_EQ(run(vyxDmCfgCmdDelete, stored.get()), S_OK) << c.kind;
    }
    // Another control byte in the name is still refused.
    Object bad = make(vyxDmObjTypeProcessRequest);
    setLong(bad.get(), kProcessKeyKind, 5);
    setText(bad.get(), kProcessKeyName, "DOC7\x05" "1", 257);
    EXPECT_TRUE(FAILED(run(vyxDmCfgCmdNew, bad.get())));
}
