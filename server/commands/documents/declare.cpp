// server/commands/documents/declare.cpp — command 65: documents declared as
// records in the records-management system through its client library
// QanTer, loaded by name for the command. Automatic declaration asks the
// records server to declare each document; manual declaration builds one
// request of record elements and their items and sends it. The declaration
// is written into the documents' lifecycle history, and a PDF that the class
// requires and a document lacks is queued as a rendition.

#include "server/commands/documents/declare.h"

#include "server/commands/utilities/cduts.h"
#include "server/drivers/librarylog.h"
#include "library/ter/kwendo.h"

#include "core/objects/session/docprofile.h"
#include "core/util/safestring.h"
#include "platform/bstr.h"
#include "platform/module.h"

#include <memory>
#include <new>
#include <type_traits>
#include <string>
#include <vector>

namespace {

using namespace declare;

constexpr char kRecordsClientFile[] = "QanTeR.dll";

// The argument area of the command.
constexpr std::size_t kArgMode = 0;
constexpr std::size_t kArgOneRecord = 4;       // non-zero: one record holds every document
constexpr std::size_t kArgFirstText = 8;       // char[261]
constexpr std::size_t kArgSecondText = 265;    // char[257]
constexpr std::size_t kArgParentId = 524;
constexpr std::size_t kArgRecordTypeId = 528;  // a record element is made only when above 0
constexpr std::size_t kPropertyValueSize = 2049;

// QanTer, bound for the command and unloaded with it.
struct RecordsClient {
    plat::ModuleHandle module;
    decltype(&kwendo_InitDeclareXML) initDeclareXml = nullptr;
    decltype(&kwendo_TerminateXML) terminateXml = nullptr;
    decltype(&kwendo_ConvertXMLtoBSTR) convertXmlToBstr = nullptr;
    decltype(&kwendo_CreateRecord) createRecord = nullptr;
    decltype(&kwendo_CreateRecordByProp) createRecordByProp = nullptr;
    decltype(&kwendo_AddRecordItems) addRecordItems = nullptr;
    decltype(&kwendo_Declare) declare = nullptr;
    decltype(&kwendo_AutoDeclare) autoDeclare = nullptr;

    RecordsClient() = default;
    RecordsClient(const RecordsClient&) = delete;
    RecordsClient& operator=(const RecordsClient&) = delete;
    ~RecordsClient()
    {
        if (module)
            plat::unloadModule(module);
    }
};

// The first failure of the command with its error block.
struct Failures {
    HRESULT first = S_OK;
    VyxErrorBlock block{};
    void record(HRESULT code, const void* arg1 = nullptr, const void* arg2 = nullptr)
    {
        if (first != S_OK || code == S_OK)
            return;
        first = code;
        vyxdmerror_formatArgs(&block, code, arg1, arg2);
    }
};

// An answer of the records server as text (empty for none).
std::string answerText(BSTR answer)
{
    try {
        return answer ? plat::bstrToUtf8(answer) : std::string();
    } catch (...) {
        return {};
    }
}

// Failures whose argument is the records server's text.
bool carriesServerText(HRESULT code) { return code == kErrServer || code == kErrRefused; }

HRESULT bindRecordsClient(RecordsClient& client, Failures& failures)
{
    client.module = plat::loadModule(kRecordsClientFile);
    if (!client.module)
        client.module = plat::loadModuleBeside(reinterpret_cast<const void*>(&bindRecordsClient), kRecordsClientFile);
    if (!client.module) {
        CDTWS_ERROR("The records-management library cannot be loaded");
        failures.record(kErrLoad, kRecordsClientFile);
        return kErrLoad;
    }
    const char* missing = nullptr;
    auto bind = [&]<class Function>(Function& function, plat::ExportName<Function> name) {
        if (missing)
            return;
        function = plat::moduleFunction(client.module, name);
        if (!function)
            missing = name.name;
    };
    bind(client.initDeclareXml, QAN_EXPORT_NAME(kwendo_InitDeclareXML));
    bind(client.terminateXml, QAN_EXPORT_NAME(kwendo_TerminateXML));
    bind(client.convertXmlToBstr, QAN_EXPORT_NAME(kwendo_ConvertXMLtoBSTR));
    bind(client.createRecord, QAN_EXPORT_NAME(kwendo_CreateRecord));
    bind(client.createRecordByProp, QAN_EXPORT_NAME(kwendo_CreateRecordByProp));
    bind(client.addRecordItems, QAN_EXPORT_NAME(kwendo_AddRecordItems));
    bind(client.declare, QAN_EXPORT_NAME(kwendo_Declare));
    bind(client.autoDeclare, QAN_EXPORT_NAME(kwendo_AutoDeclare));
    if (missing) {
        CDTWS_ERROR("An export of the records-management library is missing");
        failures.record(kErrExport, missing, kRecordsClientFile);
        return kErrExport;
    }
    return S_OK;
}

// The work records of the command's documents, freed with what they hold.
class WorkRecords {
public:
    WorkRecords(DWORD count, LONG libType) : records_(new (std::nothrow) WorkRecord[count ? count : 1]()), count_(count)
    {
        for (DWORD i = 0; records_ && i < count_; ++i)
            vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&records_[i].settings), libType, vyxDmObjTypeClassCfg,
                                      nullptr);
    }
    ~WorkRecords()
    {
        for (DWORD i = 0; records_ && i < count_; ++i) {
            vyxdmobj_DocIdListFree(&records_[i].items);
            vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&records_[i].settings));
        }
    }
    WorkRecords(const WorkRecords&) = delete;
    WorkRecords& operator=(const WorkRecords&) = delete;
    explicit operator bool() const { return records_ != nullptr; }
    WorkRecord& operator[](DWORD i) { return records_[i]; }

private:
    std::unique_ptr<WorkRecord[]> records_;
    DWORD count_;
};

// A configuration record of the driver's type, freed when it goes.
struct OwnRecord {
    DmObj* object = nullptr;
    OwnRecord(IVyxDmsLibrary* driver, LONG kind)
    {
        if (FAILED(vyxdmobj_ObjectAllocInitialize(&object, cdtws::libraryType(driver), kind, nullptr)))
            vyxdmobj_ObjectAllocFree(&object);
    }
    ~OwnRecord() { vyxdmobj_ObjectAllocFree(&object); }
    OwnRecord(const OwnRecord&) = delete;
    OwnRecord& operator=(const OwnRecord&) = delete;
};

// The session record of the driver, freed when it goes.
struct DriverSession {
    LibSession record;
    bool read = false;
    explicit DriverSession(IVyxDmsLibrary* driver) { read = readSession(record, driver); }
    ~DriverSession() { vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&record)); }
    DriverSession(const DriverSession&) = delete;
    DriverSession& operator=(const DriverSession&) = delete;
};

// A record element of the request, released when it goes.
struct RecordElement {
    plat::IUnknown* handle = nullptr;
    ~RecordElement()
    {
        if (handle)
            handle->Release();
    }
};

// Everything one declaration works with.
struct Declaration {
    DmCmd* cmd;
    utlVyxList* list;
    DocId* ids;
    DWORD count;
    LONG mode;
    bool oneRecord;
    IVyxDmsLibrary* driver;
    RecordsClient& client;
    WorkRecords& work;
    LibSession& session;
    LibCfg& libCfg;
    Failures& failures;

    const char* classProperty() const { return libCfg.properties.achClass; }

    // Reads the document's profile (into read) and its class into the work record.
    HRESULT readDocument(DWORD i, docdata::Command& read)
    {
        const HRESULT hr = readProfile(read, ids[i], driver);
        if (FAILED(hr))
            return hr;
        // A document without a class has no declaration settings.
        readClass(&work[i].settings, read->pProfile.get(), classProperty(), driver);
        return S_OK;
    }
};

void runAutomatic(Declaration& d)
{
    for (DWORD i = 0; i < d.count; ++i) {
        DocId* id = &d.ids[i];
        docdata::Command read(d.driver, 216);
        HRESULT hr = d.readDocument(i, read);
        if (FAILED(hr)) {
            resultOf(id) = hr;
            d.failures.record(hr);
            continue;
        }
        BSTR answer = nullptr;
        hr = d.client.autoDeclare(d.driver, &d.session, &d.libCfg, id, &answer);
        const std::string text = answerText(answer);
        plat::SysFreeString(answer);
        if (hr != S_OK) {
            resultOf(id) = hr;
            d.failures.record(hr, carriesServerText(hr) ? text.c_str() : nullptr);
            continue;
        }
        resultOf(id) = S_OK;
        if (keepsHistory(d.work[i].settings) &&
            FAILED(vyxcdtws_declareUpdateLifeCycle(id, d.mode, nullptr, nullptr, nullptr, d.driver))) {
            resultOf(id) = kErrLifecycle;
            d.failures.record(kErrLifecycle);
        }
    }
}

// The record element of document i and its texts in the work record.
HRESULT createRecord(Declaration& d, DWORD i, plat::IUnknown* request, const DmObj* profile, RecordElement& record)
{
    WorkRecord& w = d.work[i];
    if (d.mode == kModeGiven) {
        vyxutil_utlSafeStrncpy(w.result.achFirstText, sizeof w.result.achFirstText,
                               docdata::textAt(d.cmd->commandData, kArgFirstText), 261);
        vyxutil_utlSafeStrncpy(w.result.achSecondText, sizeof w.result.achSecondText,
                               docdata::textAt(d.cmd->commandData, kArgSecondText), 257);
        const LONG typeId = docdata::get<LONG>(d.cmd->commandData, kArgRecordTypeId);
        if (typeId <= 0)
            return S_OK;
        return d.client.createRecord(d.driver, request, &record.handle, typeId,
                                     docdata::get<LONG>(d.cmd->commandData, kArgParentId));
    }
    std::vector<char> first(kPropertyValueSize), second(kPropertyValueSize);
    const ClassCfg& settings = w.settings;
    if (firstTextProperty(settings)[0])
        vyxdmobj_DocProfileGetAttrValue(first.data(), first.size(), firstTextProperty(settings), profile);
    if (secondTextProperty(settings)[0])
        vyxdmobj_DocProfileGetAttrValue(second.data(), second.size(), secondTextProperty(settings), profile);
    vyxutil_utlSafeStrcpy(w.result.achFirstText, sizeof w.result.achFirstText, first.data());
    vyxutil_utlSafeStrcpy(w.result.achSecondText, sizeof w.result.achSecondText, second.data());
    return d.client.createRecordByProp(d.driver, request, &record.handle, second.data(), first.data());
}

// Builds the request: the items of every document, in one record or one per
// document. False when building failed (the failure is recorded).
bool buildRequest(Declaration& d, plat::IUnknown* request)
{
    RecordElement shared;
    for (DWORD i = 0; i < d.count; ++i) {
        DocId* id = &d.ids[i];
        WorkRecord& own = d.work[i];
        WorkRecord& holder = d.oneRecord ? d.work[0] : own;
        docdata::Command read(d.driver, 216);
        HRESULT hr = d.readDocument(i, read);
        if (SUCCEEDED(hr))
            hr = vyxcdtws_declareAddItem(1, 1, &own.lPdfMissing, &own.settings, &holder.items, id, d.driver);
        if (FAILED(hr)) {
            resultOf(id) = E_FAIL;
            d.failures.record(E_FAIL);
            return false;
        }
        if (d.oneRecord && i > 0)
            continue;
        RecordElement single;
        RecordElement& record = d.oneRecord ? shared : single;
        hr = createRecord(d, i, request, read->pProfile.get(), record);
        // One record for all takes its items once every document is in it.
        if (SUCCEEDED(hr) && !d.oneRecord)
            hr = d.client.addRecordItems(d.driver, request, record.handle, &own.items);
        if (FAILED(hr)) {
            resultOf(id) = kErrRequest;
            d.failures.record(kErrRequest);
            return false;
        }
    }
    if (d.oneRecord && d.count && FAILED(d.client.addRecordItems(d.driver, request, shared.handle, &d.work[0].items))) {
        resultOf(&d.ids[0]) = kErrRequest;
        d.failures.record(kErrRequest);
        return false;
    }
    return true;
}

// Sends the request and takes the documents' results from the answer.
void sendRequest(Declaration& d, plat::IUnknown* request)
{
    BSTR text = nullptr;
    if (FAILED(d.client.convertXmlToBstr(d.driver, request, &text))) {
        plat::SysFreeString(text);
        d.failures.record(kErrRequest);
        for (DWORD i = 0; i < d.count; ++i)
            resultOf(&d.ids[i]) = kErrRequest;
        return;
    }
    BSTR answer = nullptr;
    const HRESULT hr = d.client.declare(d.driver, &d.session, &d.libCfg, text, &answer);
    plat::SysFreeString(text);
    const std::string answered = answerText(answer);
    if (hr != S_OK)
        d.failures.record(hr, carriesServerText(hr) ? answered.c_str() : nullptr);
    if (hr == S_OK || hr == kErrServer) {
        DeclarationResult parsed{};
        vyxcdtws_declareParseResults(d.list, answer, &parsed);
        // An error answer leaves no document it does not name declared.
        for (DWORD i = 0; hr == kErrServer && i < d.count; ++i)
            if (resultOf(&d.ids[i]) == kNotProcessed)
                resultOf(&d.ids[i]) = kErrServer;
        // One record holds every document: the record the reply names last.
        // One record per document: each document's own piece names its record.
        const std::vector<std::string> pieces = replyPieces(answer);
        for (DWORD i = 0; i < d.count; ++i) {
            const bool own = !d.oneRecord && i < pieces.size() && !isServerError(pieces[i]);
            vyxutil_utlSafeStrcpy(d.work[i].result.achRecordId, sizeof d.work[i].result.achRecordId,
                                  own ? pieces[i].c_str() : parsed.achRecordId);
        }
    } else {
        // The answer concerns the whole request: no document was declared.
        for (DWORD i = 0; i < d.count; ++i)
            resultOf(&d.ids[i]) = hr;
    }
    plat::SysFreeString(answer);
}

// Lifecycle history and missing PDFs of the declared documents.
void afterDeclaration(Declaration& d)
{
    for (DWORD i = 0; i < d.count; ++i) {
        DocId* id = &d.ids[i];
        if (d.oneRecord && i > 0)
            break;
        if (resultOf(id) != S_OK)
            continue;
        WorkRecord& w = d.work[i];
        if (FAILED(vyxcdtws_declareUpdateLifeCycleList(&w.items, d.mode, &w.result, &d.libCfg, d.driver))) {
            resultOf(id) = kErrLifecycle;
            d.failures.record(kErrLifecycle);
        }
        // One record for all: every document of it that lacks its PDF.
        const DWORD last = d.oneRecord ? d.count : i + 1;
        for (DWORD k = i; k < last; ++k) {
            WorkRecord& owner = d.work[k];
            if (owner.lPdfMissing != 1)
                continue;
            if (FAILED(vyxcdtws_cmdManualDeclareQueueRendition(&owner.settings, &d.ids[k], &d.libCfg, d.driver))) {
                resultOf(&d.ids[k]) = kErrRendition;
                d.failures.record(kErrRendition, renditionName(owner.settings));
            }
        }
    }
}

void runManual(Declaration& d)
{
    if (d.count == 0)
        return;   // nothing to declare: no request is sent
    plat::IUnknown* request = nullptr;
    if (FAILED(d.client.initDeclareXml(d.driver, &request)) || !request) {
        d.failures.record(kErrRequest);
        return;
    }
    if (buildRequest(d, request)) {
        sendRequest(d, request);
        afterDeclaration(d);
    }
    d.client.terminateXml(d.driver, &request);
}

HRESULT declareList(DmCmd* cmd, utlVyxList* docIds, IVyxDmsLibrary* driver)
{
    if (!cmd)
        return cdtws::kNoCommandRecord;
    if (!docIds)
        return cdtws::kNoIdList;
    Failures failures;
    const DWORD count = docIds->dwNumInList;
    DocId* ids = static_cast<DocId*>(docIds->pArray.get());
    if (count && !ids)
        return cdtws::kNoIdList;
    const LONG libType = cdtws::libraryType(driver);
    WorkRecords work(count, libType);
    if (!work) {
        failures.record(kErrWorkRecords);
    } else {
        RecordsClient client;
        if (SUCCEEDED(bindRecordsClient(client, failures))) {
            DriverSession session(driver);
            OwnRecord libCfg(driver, vyxDmObjTypeLibCfg);
            if (!session.read || !libCfg.object) {
                failures.record(E_FAIL);
            } else {
                for (DWORD i = 0; i < count; ++i)
                    resultOf(&ids[i]) = kNotProcessed;
                auto* cfg = reinterpret_cast<LibCfg*>(libCfg.object);
                vyxcduts_cfgRead(libCfg.object, driver, kCfgReadCacheFirst);
                const LONG mode = docdata::get<LONG>(cmd->commandData, kArgMode);
                if (!cfg->properties.achClass[0]) {
                    CDTWS_ERROR("The library configuration names no class property");
                    failures.record(E_FAIL);
                } else {
                    const bool oneRecord = docdata::get<LONG>(cmd->commandData, kArgOneRecord) != 0;
                    Declaration d{cmd,  docIds, ids,  count,          mode, oneRecord,
                                  driver, client, work, session.record, *cfg, failures};
                    switch (mode) {
                    case kModeAutomatic: runAutomatic(d); break;
                    case kModeGiven:
                    case kModeByProperty: runManual(d); break;
                    default: failures.record(E_FAIL); break;
                    }
                }
            }
        }
    }
    if (failures.first != S_OK)
        std::memcpy(cmd->errorDesc, &failures.block, sizeof cmd->errorDesc);
    return failures.first;
}

} // namespace

static_assert(sizeof(VyxErrorBlock) == sizeof(DmCmd::errorDesc));

HRESULT vyxcdtws_declareDORDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT*, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_declareDORDocIdList");
    HRESULT hr = E_FAIL;
    try {
        hr = declareList(cmd, docIds, driver);
    } catch (...) {
        CDTWS_ERROR("The declaration failed unexpectedly");
        hr = E_FAIL;
    }
    timing.end(hr);
    return hr;
}
