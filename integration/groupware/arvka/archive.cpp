// integration/groupware/arvka/archive.cpp — the archive store's job
// documents: rule selection per document, the options dialog, and the jobs
// of archiving, retrieving, deleting and updating.

#include "integration/groupware/arvka/archive.h"

#include "core/objects/records/clientcfgrecords.h"
#include "core/util/formatmsg.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/sysutil.h"
#include "platform/messagebox.h"
#include "platform/safearray.h"
#include "platform/tracelog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace arvka {

using namespace kestoi;

namespace {

constexpr UINT kJobErrorText = 14501, kAppName = 14520,
               kLocalServer = 14524, kFormItem = 14525, kYesText = 14530, kNoText = 14531;
constexpr UINT kNotArchived = 14540, kNotArchivedN = 14541, kArchivedAlready = 14542, kArchivedAlreadyN = 14543,
               kNoRule = 14544;
constexpr UINT kCallFailed[] = {14551, 14552, 14553, 14554};
constexpr UINT kNoSession = 14555, kNoJobDatabase = 14556, kNoJobDocument = 14557, kItemsFailed = 14558,
               kDeleteItemsFailed = 14560, kUpdateItemsFailed = 14561, kSaveFailed = 14562;
constexpr UINT kStatusDocument = 14570, kStatusRule = 14571, kStatusJob = 14572;
constexpr UINT kTitles[] = {14600, 14601, 14602, 14603}, kTitlesSeveral[] = {14604, 14605, 14606, 14607};
constexpr UINT kJobForm = 18220, kJobReaders = 18221;
constexpr int kStatusClose = 0, kStatusTop = 2, kStatusHeading = 3, kStatusText = 4;
constexpr int32_t kRetrieveRequest = 50, kDeleteRequest = 6;

// An option field of the rule into the slot: width bits from the rule's
// word at from, to the job flags or option flags at to.
struct OptionMove {
    int from;
    int width;
    bool job;
    int to;
};
constexpr OptionMove kArchiveMoves[] = {
    {0, 2, true, 2},   {2, 2, false, 0},  {4, 2, false, 2},  {6, 2, false, 4},  {8, 2, false, 6},
    {10, 2, false, 8}, {12, 1, true, 4},  {13, 1, false, 11}, {14, 1, false, 12}, {15, 1, false, 13},
};
constexpr OptionMove kRetrieveMoves[] = {
    {0, 2, true, 2}, {2, 2, false, 0}, {4, 2, false, 2}, {6, 1, false, 4}, {7, 1, false, 5},
};
constexpr OptionMove kDeleteMoves[] = {{0, 2, true, 2}, {2, 2, false, 0}};

template <std::size_t N>
void move(RequestSlot& slot, DWORD word, const OptionMove (&moves)[N])
{
    for (const OptionMove& m : moves) {
        const DWORD value = (word >> m.from) & ((1u << m.width) - 1);
        (m.job ? slot.jobFlags : slot.optionFlags) |= value << m.to;
    }
}

HRESULT itemText(IDispatch* document, const std::string& item, std::string* out, std::size_t most)
{
    Dispatch i;
    std::vector<plat::Variant> a;
    a.push_back(textArg(item));
    HRESULT hr = callObject(document, "GetFirstItem", &i, std::move(a));
    if (SUCCEEDED(hr) && i.get() == nullptr)
        hr = E_FAIL;   // no such item
    return SUCCEEDED(hr) ? getText(i.get(), "Text", out, most) : hr;
}

// Whether the document matches a rule or slot of this kind and names.
HRESULT matches(IDispatch* document, const std::string& formName, DWORD kind, const std::string& name,
                const std::string& value, bool* match)
{
    *match = false;
    if ((kind & 3) == 0) {
        *match = mappingCoversForm(name, formName);
        return S_OK;
    }
    if ((kind & 3) != 1 || name.empty())
        return S_OK;
    std::string itemValue;
    const HRESULT hr = itemText(document, name, &itemValue, kItemValueSize);
    if (SUCCEEDED(hr))
        *match = sameTextIgnoringCase(itemValue, value);
    return hr;
}

void message(HWND window, UINT caption, UINT id, UINT icon, int n = -1)
{
    char body[512] = {};
    if (n >= 0)
        vyxutil_utlRscFormatMsg(body, sizeof body, resources(), id, n);
    else
        vyxutil_utlRscFormatMsg(body, sizeof body, resources(), id);
    plat::messageBox(window, body, rscText(caption), plat::MB_OK | icon);
}

std::string jobErrorText(UINT id, HRESULT hr, const std::string& a = {}, const std::string& b = {})
{
    char t[256] = {};
    vyxutil_utlRscFormatMsg(t, sizeof t, resources(), id, static_cast<unsigned>(hr), a.c_str(), b.c_str());
    return t;
}

std::string yesNo(DWORD field, std::size_t most)
{
    return rscText(field == 2 ? kYesText : kNoText, most);
}

}  // namespace

void RequestSlot::clear()
{
    const Operation o = operation;
    std::string server = sourceServer, path = sourcePath;
    *this = RequestSlot();
    operation = o;
    sourceServer = std::move(server);
    sourcePath = std::move(path);
}

bool takeRuleOptions(RequestSlot& s, const ArchiveRule& rule)
{
    s.matchName = rule.matchName;
    s.matchValue = rule.matchValue;
    s.jobServer = rule.jobServer;
    s.jobDatabase = rule.jobDatabase;
    s.matchKind = rule.matchKind;
    const auto asks = [&](DWORD word, std::initializer_list<int> shifts) {
        for (int shift : shifts)
            if (twoBits(word, shift) == 1)
                return true;
        return false;
    };
    switch (s.operation) {
    case Operation::kArchive:
        s.requestType = rule.requestType;
        s.rasterOption = rule.rasterOption;
        s.rasterFormat = rule.rasterFormat;
        s.rasterFlags = rule.rasterFlags;
        move(s, rule.archiveOptions, kArchiveMoves);
        return asks(s.jobFlags, {2}) || asks(s.optionFlags, {0, 2, 4, 6, 8}) || (s.optionFlags & (7u << 11)) != 0;
    case Operation::kRetrieve:
        s.requestType = kRetrieveRequest;
        s.targetFolder = rule.targetFolder;
        s.targetField = rule.targetField;
        move(s, rule.retrieveOptions, kRetrieveMoves);
        return asks(s.jobFlags, {2}) || asks(s.optionFlags, {0, 2}) || (s.optionFlags & (3u << 4)) != 0;
    case Operation::kDelete:
        s.requestType = kDeleteRequest;
        move(s, rule.deleteOptions, kDeleteMoves);
        return asks(s.jobFlags, {2}) || asks(s.optionFlags, {0});
    case Operation::kUpdate:
        s.requestType = 0;
        return false;
    }
    return false;
}

HRESULT selectRule(Slots& slots, const Rules& rules, IDispatch* document, bool several, HWND window,
                   RequestSlot** chosen, bool* cancelled)
{
    *chosen = nullptr;
    *cancelled = false;
    std::string formName;
    HRESULT hr = itemText(document, rscText(kFormItem, 63), &formName, 256);
    if (FAILED(hr))
        return hr;
    std::size_t at = 0;
    for (; at < kRuleCount && !slots[at].matchName.empty() && (slots[at].jobFlags & kJobReuse); ++at) {
        bool match = false;
        if (FAILED(hr = matches(document, formName, slots[at].matchKind, slots[at].matchName, slots[at].matchValue, &match)))
            return hr;
        if (match) {
            *chosen = &slots[at];
            return S_OK;
        }
    }
    RequestSlot& slot = slots[at == kRuleCount ? 0 : at];
    slot.clear();
    const ArchiveRule* rule = nullptr;
    for (const ArchiveRule& r : rules) {
        bool match = false;
        const HRESULT read = matches(document, formName, r.matchKind, r.matchName, r.matchValue, &match);
        if (FAILED(read)) {
            // A document without the rule's item is not of this rule: the
            // next rules may still take it.
            plat::tracef(traceLog(), plat::kTraceWarning, "The item %s of an archive rule cannot be read. [HRESULT: 0x%X]",
                         r.matchName.c_str(), static_cast<unsigned>(read));
            continue;
        }
        if (match) {
            rule = &r;
            break;
        }
    }
    if (rule == nullptr) {
        char body[512] = {};
        vyxutil_utlRscFormatMsg(body, sizeof body, resources(), kNoRule, formName.c_str());
        plat::messageBox(window, body, rscText(kInfoCaption), plat::MB_OK | plat::MB_ICONINFORMATION);
        *cancelled = true;
        return S_OK;
    }
    if (takeRuleOptions(slot, *rule)) {
        HCURSOR saved{};
        vyxutil_utlSetWaitCursor(0, window, &saved);
        ArchiveOptionsDialog dialog(slot, several);
        const int result = dialog.doModal(plat::activeWindow());
        vyxutil_utlSetWaitCursor(1, window, &saved);
        if (result != kOptionsOk) {
            *cancelled = true;
            return S_OK;
        }
    }
    *chosen = &slot;
    return S_OK;
}

HRESULT writeJob(const RequestSlot& slot, IDispatch* document, int n, HWND window, std::string* jobError)
{
    Dispatch session, db, job;
    HRESULT hr = getDispatchFromProgId(session.out(), "Kesto.KestoSession");
    if (FAILED(hr)) {
        *jobError = jobErrorText(kNoSession, hr);
        return hr;
    }
    const std::string server = slot.jobServer == rscText(kLocalServer, 256) ? std::string() : slot.jobServer;
    std::vector<plat::Variant> open;
    open.push_back(plat::Variant::ofBool(false));
    open.push_back(textArg(slot.jobDatabase));
    open.push_back(textArg(server));
    if (SUCCEEDED(hr = callObject(session.get(), "GetDatabase", &db, std::move(open))) && db.get() == nullptr)
        hr = E_FAIL;
    if (FAILED(hr)) {
        *jobError = jobErrorText(kNoJobDatabase, hr);
        return hr;
    }
    if (FAILED(hr = callObject(db.get(), "CreateDocument", &job, {}))) {
        *jobError = jobErrorText(kNoJobDocument, hr, slot.jobDatabase, slot.jobServer);
        return hr;
    }
    std::string archiveIds;
    const bool archived = SUCCEEDED(itemText(document, "HXKQArchiveID", &archiveIds, kItemValueSize)) && !archiveIds.empty();
    const auto skip = [&](UINT plain, UINT numbered) {
        message(window, kInfoCaption, n ? numbered : plain, plat::MB_ICONINFORMATION, n ? n : -1);
        return S_OK;
    };
    std::vector<std::pair<std::string, plat::Variant>> items;
    const auto add = [&](const char* name, plat::Variant v) { items.emplace_back(name, std::move(v)); };
    const auto addText = [&](const char* name, const std::string& t) { add(name, textArg(t)); };
    const auto addNumber = [&](const char* name, int32_t v) { add(name, plat::Variant::ofI4(v)); };
    std::string unid;
    if (FAILED(hr = getText(document, "UniversalID", &unid, 36)))
        return hr;
    const auto ids = [&](plat::Variant* out) {
        std::vector<plat::Variant> a;
        a.push_back(textArg("HXKQArchiveID"));
        return callMethod(document, "GetItemValue", out, 1, a.data());
    };
    UINT itemsError = kItemsFailed;
    switch (slot.operation) {
    case Operation::kArchive:
        if (archived && twoBits(slot.optionFlags, 6) == 0)
            return skip(kArchivedAlready, kArchivedAlreadyN);
        addText("sourceSrv", slot.sourceServer);
        addText("sourceDB", slot.sourcePath);
        addText("docUNID", unid);
        addText("deleteOriginal", yesNo(twoBits(slot.optionFlags, 0), 9));
        addText("deleteAttachments", yesNo(twoBits(slot.optionFlags, 2), 9));
        addText("createDocumentStub", yesNo(twoBits(slot.optionFlags, 4), 9));
        addText("checkArchIntegrity", yesNo(twoBits(slot.optionFlags, 8), 9));
        if (slot.requestType == 3 || slot.requestType == 10)
            addNumber("rasterOptions", slot.rasterOption);
        if (slot.requestType == 10) {
            addNumber("HXKRasterFormat", slot.rasterFormat);
            addNumber("HXKRasterFlags", slot.rasterFlags);
        }
        break;
    case Operation::kRetrieve: {
        if (!archived)
            return skip(kNotArchived, kNotArchivedN);
        plat::Variant archiveList;
        if (FAILED(hr = ids(&archiveList)))
            return hr;
        std::string requestType, targetDocument, targetField = slot.targetField;
        itemText(document, "HXKQRequestType", &requestType, 15);
        if (std::atoi(requestType.c_str()) == 1)
            targetDocument = unid;
        else
            targetField.clear();
        add("archID", std::move(archiveList));
        addText("targetSrv", slot.sourceServer);
        addText("targetDB", slot.sourcePath);
        if (!targetDocument.empty() && !targetField.empty()) {
            addText("targetDocUNID", targetDocument);
            addText("targetField", targetField);
        }
        if (!slot.targetFolder.empty())
            addText("targetFolder", slot.targetFolder);
        addNumber("treatNativeAsNew", twoBits(slot.optionFlags, 0) == 2 ? 1 : 0);
        addText("HXKHandlePlaceholders", twoBits(slot.optionFlags, 2) == 2 ? "1" : "0");
        break;
    }
    case Operation::kDelete: {
        if (!archived)
            return skip(kNotArchived, kNotArchivedN);
        plat::Variant archiveList;
        if (FAILED(hr = ids(&archiveList)))
            return hr;
        add("deletionIDs", std::move(archiveList));
        addText("sourceSrv", slot.sourceServer);
        addText("sourceDB", slot.sourcePath);
        addText("docUNID", unid);
        addText("deleteSourceDoc", yesNo(twoBits(slot.optionFlags, 0), 9));
        itemsError = kDeleteItemsFailed;
        break;
    }
    case Operation::kUpdate:
        if (!archived)
            return skip(kNotArchived, kNotArchivedN);
        addText("docUNID", unid);
        addText("sourceSrv", slot.sourceServer);
        addText("sourceDB", slot.sourcePath);
        itemsError = kUpdateItemsFailed;
        break;
    }
    const auto appendAll = [&](UINT errorId) {
        for (auto& [name, value] : items) {
            std::vector<plat::Variant> a;
            a.push_back(std::move(value));
            a.push_back(textArg(name));
            if (const HRESULT r = callObject(job.get(), "AppendItemValue", nullptr, std::move(a)); FAILED(r)) {
                *jobError = jobErrorText(errorId, r);
                return r;
            }
        }
        items.clear();
        return S_OK;
    };
    if (FAILED(hr = appendAll(itemsError)))
        return hr;
    std::string user;
    getText(session.get(), "UserName", &user, 256);
    addNumber("requestType", slot.requestType);
    addText("deleteJob", yesNo(twoBits(slot.jobFlags, 2), 5));
    addNumber("jobState", 1);
    addText("Form", rscText(kJobForm, 63));
    {
        SAFEARRAY* readers = plat::SafeArrayCreateVector(VT_VARIANT, 0, 2);
        for (LONG i = 0; i < 2; ++i) {
            plat::Variant v = textArg(i == 0 ? rscText(kJobReaders, 63) : user);
            plat::SafeArrayPutElement(readers, &i, &v);
        }
        plat::Variant list;
        list.vt = VT_ARRAY | VT_VARIANT;
        list.parray = readers;
        add("HXKQReaders", std::move(list));
    }
    if (FAILED(hr = appendAll(kSaveFailed)))
        return hr;
    std::vector<plat::Variant> save;
    save.push_back(plat::Variant::ofBool(false));
    save.push_back(plat::Variant::ofBool(false));
    save.push_back(plat::Variant::ofBool(true));
    if (FAILED(hr = callObject(job.get(), "Sign", nullptr, {})) || FAILED(hr = callObject(job.get(), "Save", nullptr, std::move(save))))
        *jobError = jobErrorText(kSaveFailed, hr);
    return hr;
}

// ---- The call ----------------------------------------------------------------------------------

namespace {

void statusLine(HWND window, LONG* opened, int operation, UINT id, int n = -1)
{
    if (n >= 0)
        vyxdmmsg_dialogsStatusMsgDisplay(window, opened, resources(), operation, 0, id, n);
    else
        vyxdmmsg_dialogsStatusMsgDisplay(window, opened, resources(), operation, 0, id);
}

}  // namespace

HRESULT documentCall(HWND window, const VARIANT& ids, Operation operation)
{
    Dispatch workspace, uiDb, db, session, name;
    HRESULT hr = getDispatchFromProgId(workspace.out(), "Kesto.KestoUIWorkspace");
    if (SUCCEEDED(hr) && SUCCEEDED(hr = getObject(workspace.get(), "CurrentDatabase", &uiDb)) && uiDb.get() == nullptr)
        hr = E_POINTER;
    if (SUCCEEDED(hr))
        hr = getObject(uiDb.get(), "Database", &db);
    std::string server, path, abbreviated;
    if (SUCCEEDED(hr) && SUCCEEDED(hr = getText(db.get(), "Server", &server, 256)) &&
        SUCCEEDED(hr = getText(db.get(), "FilePath", &path, 511)) &&
        SUCCEEDED(hr = getDispatchFromProgId(session.out(), "Kesto.KestoSession"))) {
        std::vector<plat::Variant> a;
        a.push_back(missingArg());
        a.push_back(textArg(server));
        if (SUCCEEDED(hr = callObject(session.get(), "CreateName", &name, std::move(a))))
            hr = getText(name.get(), "Abbreviated", &abbreviated, 256);
    }
    std::string jobError;
    // A failure is told once, at the end: the job's own text when it has one.
    const auto failed = [&](HRESULT result) {
        char body[512] = {};
        if (!jobError.empty())
            vyxutil_utlRscFormatMsg(body, sizeof body, resources(), kJobErrorText, jobError.c_str());
        else
            vyxutil_utlRscFormatMsg(body, sizeof body, resources(), kCallFailed[static_cast<int>(operation)],
                                    static_cast<unsigned>(result));
        plat::messageBox(window, body, rscText(kErrorCaption), plat::MB_OK | plat::MB_ICONERROR);
        return result;
    };
    if (FAILED(hr))
        return failed(hr);
    Slots slots;
    for (RequestSlot& s : slots) {
        s.operation = operation;
        s.sourceServer = abbreviated;
        s.sourcePath = path;
    }
    std::string library;
    if (const int32_t r = selectLibraryNamed(kAppName, window, &library); r != 0)
        return asHresult(r);
    HCURSOR saved{};
    vyxutil_utlSetWaitCursor(1, window, &saved);
    struct CursorBack {
        HWND window;
        HCURSOR* saved;
        ~CursorBack() { vyxutil_utlSetWaitCursor(0, window, saved); }
    } cursorBack{window, &saved};
    auto cfg = std::make_unique<AppIntegrationCfg>();
    if (const int32_t r = readConfiguration(cfg.get(), library.c_str()); r != 0)
        return asHresult(r);
    Rules rules;
    readArchiveRules(cfg.get(), sizeof *cfg, &rules);
    if (ids.vt == VT_EMPTY) {
        Dispatch uiDoc, document;
        RequestSlot* slot = nullptr;
        bool cancelled = false;
        if (SUCCEEDED(hr = getObject(workspace.get(), "CurrentDocument", &uiDoc)) && uiDoc.get() &&
            SUCCEEDED(hr = getObject(uiDoc.get(), "Document", &document)) &&
            SUCCEEDED(hr = selectRule(slots, rules, document.get(), false, window, &slot, &cancelled)) && slot && !cancelled)
            hr = writeJob(*slot, document.get(), 0, window, &jobError);
        else if (SUCCEEDED(hr) && uiDoc.get() == nullptr)
            hr = E_POINTER;
    } else {
        std::vector<uint32_t> list;
        if ((ids.vt & VT_ARRAY) && ids.parray && plat::SafeArrayGetDim(ids.parray) == 1) {
            LONG low = 0, high = -1;
            plat::SafeArrayGetLBound(ids.parray, 1, &low);
            plat::SafeArrayGetUBound(ids.parray, 1, &high);
            for (LONG i = low; i <= high; ++i) {
                uint32_t id = 0;
                if (SUCCEEDED(plat::SafeArrayGetElement(ids.parray, &i, &id)))
                    list.push_back(id);
            }
        } else {
            hr = E_INVALIDARG;
        }
        const bool several = list.size() > 1;
        static SHORT pressed;
        pressed = 0;
        vyxdmmsg_dialogsStatusMsgSetCancelOption(&pressed, 1);
        LONG opened = 0;
        for (std::size_t i = 0; SUCCEEDED(hr) && i < list.size(); ++i) {
            statusLine(window, &opened, kStatusHeading, kStatusDocument, static_cast<int>(i));
            statusLine(window, &opened, kStatusTop, 0);
            plat::Variant found;
            std::vector<plat::Variant> a;
            a.push_back(textArg(noteIdText(list[i])));
            Dispatch document;
            if (FAILED(hr = callMethod(db.get(), "GetDocumentByID", &found, 1, a.data())) ||
                FAILED(hr = getDispatchFromVariant(document.out(), &found)))
                break;
            statusLine(window, &opened, kStatusText, kStatusRule);
            RequestSlot* slot = nullptr;
            bool cancelled = false;
            if (FAILED(hr = selectRule(slots, rules, document.get(), several, window, &slot, &cancelled)) || !slot || cancelled)
                break;
            statusLine(window, &opened, kStatusText, kStatusJob);
            if (FAILED(hr = writeJob(*slot, document.get(), static_cast<int>(i) + 1, window, &jobError)) || pressed)
                break;
        }
        vyxdmmsg_dialogsStatusMsgSetCancelOption(nullptr, 0);
        statusLine(window, &opened, kStatusClose, 0);
    }
    return FAILED(hr) ? failed(hr) : hr;
}

// ---- The options dialog ----------------------------------------------------------------------

namespace {

using plat::ControlKind;
constexpr int kLeft = 12, kLabelWidth = 150, kFieldLeft = 170, kFieldWidth = 240, kPitch = 30, kTop = 12, kHeight = 24;

const plat::DialogTemplate& archiveOptionsTemplate()
{
    static const plat::DialogTemplate t{
        kOptionsDialog,
        "Archive Options",
        {
            {kRowMarker1, ControlKind::kStatic, ""},
            {kRowMarker2, ControlKind::kStatic, ""},
            {kDeleteJobCheck, ControlKind::kCheckBox, "Delete the job when it is done"},
            {kRequestTypeLabel, ControlKind::kStatic, "Archive as:"},
            {kRequestTypeList, ControlKind::kCombo},
            {kDeleteOriginalCheck, ControlKind::kCheckBox, "Delete the original"},
            {kDeleteAttachmentsCheck, ControlKind::kCheckBox, "Delete the attachments"},
            {kStubCheck, ControlKind::kCheckBox, "Leave a document stub"},
            {kArchiveAgainCheck, ControlKind::kCheckBox, "Archive again when archived already"},
            {kIntegrityCheck, ControlKind::kCheckBox, "Check the archive's integrity"},
            {kRasterLabel, ControlKind::kStatic, "Raster image:"},
            {kRasterList, ControlKind::kCombo},
            {kFormatLabel, ControlKind::kStatic, "Raster format:"},
            {kFormatEdit, ControlKind::kEdit},
            {kFlagsLabel, ControlKind::kStatic, "Raster flags:"},
            {kFlagsEdit, ControlKind::kEdit},
            {kPlaceholdersCheck, ControlKind::kCheckBox, "Handle placeholders"},
            {kNativeAsNewCheck, ControlKind::kCheckBox, "Treat native content as new"},
            {kTargetFieldLabel, ControlKind::kStatic, "Target field:"},
            {kTargetFieldEdit, ControlKind::kEdit},
            {kTargetFolderLabel, ControlKind::kStatic, "Target folder:"},
            {kTargetFolderEdit, ControlKind::kEdit},
            {kDeleteSourceCheck, ControlKind::kCheckBox, "Delete the source document"},
            {kReuseCheck, ControlKind::kCheckBox, "Use these answers for the following documents"},
            {kOptionsOk, ControlKind::kButton, "OK", plat::style::kDefaultButton},
            {kOptionsCancel, ControlKind::kButton, "Cancel"},
        },
        kOptionsDialog};
    return t;
}

struct ListEntry {
    UINT text;
    int32_t value;
};
constexpr ListEntry kRequestTypes[] = {{14580, 1}, {14581, 2}, {14582, 4}, {14583, 5}, {14584, 3}, {14585, 10}};
constexpr ListEntry kRasterOptions[] = {{14596, 100}, {14597, 101}, {14598, 102}};

// The check boxes of two-bit option fields, with the field each sets.
struct CheckRow {
    int id;
    Operation operation;
    bool job;
    int shift;
};
constexpr CheckRow kChecks[] = {
    {kDeleteOriginalCheck, Operation::kArchive, false, 0}, {kDeleteAttachmentsCheck, Operation::kArchive, false, 2},
    {kStubCheck, Operation::kArchive, false, 4},           {kArchiveAgainCheck, Operation::kArchive, false, 6},
    {kIntegrityCheck, Operation::kArchive, false, 8},      {kPlaceholdersCheck, Operation::kRetrieve, false, 2},
    {kNativeAsNewCheck, Operation::kRetrieve, false, 0},   {kDeleteSourceCheck, Operation::kDelete, false, 0},
};

}  // namespace

ArchiveOptionsDialog::ArchiveOptionsDialog(RequestSlot& slot, bool several)
    : Dialog(archiveOptionsTemplate(), resources()), slot_(slot), several_(several)
{
    setPlacesControls(true);
}

bool ArchiveOptionsDialog::onInitDialog()
{
    const int index = static_cast<int>(slot_.operation);
    char title[512] = {};
    vyxutil_utlRscFormatMsg(title, sizeof title, resources(), several_ ? kTitlesSeveral[index] : kTitles[index],
                            slot_.matchName.c_str());
    if (title[0])
        setTitle(title);
    for (int id = kDeleteJobCheck; id <= kOptionsCancel; ++id)
        showControl(id, false);
    const DWORD of = slot_.optionFlags;
    const bool archive = slot_.operation == Operation::kArchive, retrieve = slot_.operation == Operation::kRetrieve;
    std::vector<std::vector<int>> rows;
    if (twoBits(slot_.jobFlags, 2) == 1)
        rows.push_back({kDeleteJobCheck});
    if (archive) {
        if (slot_.jobFlags & kJobAskRequestType)
            rows.push_back({kRequestTypeLabel, kRequestTypeList});
        const int checks[] = {kDeleteOriginalCheck, kDeleteAttachmentsCheck, kStubCheck, kArchiveAgainCheck, kIntegrityCheck};
        for (int i = 0; i < 5; ++i)
            if (twoBits(of, 2 * i) == 1)
                rows.push_back({checks[i]});
        if (of & (1u << 11))
            rows.push_back({kRasterLabel, kRasterList});
        if (of & (1u << 12))
            rows.push_back({kFormatLabel, kFormatEdit});
        if (of & (1u << 13))
            rows.push_back({kFlagsLabel, kFlagsEdit});
    } else if (retrieve) {
        if (twoBits(of, 2) == 1)
            rows.push_back({kPlaceholdersCheck});
        if (twoBits(of, 0) == 1)
            rows.push_back({kNativeAsNewCheck});
        if (of & (1u << 4))
            rows.push_back({kTargetFieldLabel, kTargetFieldEdit});
        if (of & (1u << 5))
            rows.push_back({kTargetFolderLabel, kTargetFolderEdit});
    } else if (slot_.operation == Operation::kDelete && twoBits(of, 0) == 1) {
        rows.push_back({kDeleteSourceCheck});
    }
    if (several_)
        rows.push_back({kReuseCheck});
    const auto place = [&](int id, int row, int left, int width) {
        if (plat::Control* c = control(id)) {
            const int top = kTop + row * kPitch;
            c->setPlacement({left, top, left + width, top + kHeight});
            c->setVisible(true);
            shown_.push_back(id);
        }
    };
    int row = 0;
    for (const std::vector<int>& r : rows) {
        if (r.size() == 1) {
            place(r[0], row, kLeft, kFieldLeft + kFieldWidth - kLeft);
        } else {
            place(r[0], row, kLeft, kLabelWidth);
            place(r[1], row, kFieldLeft, kFieldWidth);
        }
        ++row;
    }
    place(kOptionsOk, row, kFieldLeft + kFieldWidth - 190, 90);
    place(kOptionsCancel, row, kFieldLeft + kFieldWidth - 90, 90);
    plat::Rect r = rect();
    r.width = kFieldLeft + kFieldWidth + kLeft;
    r.height = kTop + (row + 1) * kPitch + kTop;
    move(r);

    const auto fill = [&](int id, const ListEntry* entries, std::size_t count) {
        plat::Control* c = control(id);
        c->clearItems();
        for (std::size_t i = 0; i < count; ++i)
            c->addItem(rscText(entries[i].text, 127), static_cast<DWORD>(entries[i].value));
        c->setSelection(0);
    };
    fill(kRequestTypeList, kRequestTypes, std::size(kRequestTypes));
    fill(kRasterList, kRasterOptions, std::size(kRasterOptions));
    for (const auto& [id, most] : {std::pair{kFormatEdit, 9}, std::pair{kFlagsEdit, 9}, std::pair{kTargetFieldEdit, 257},
                                   std::pair{kTargetFolderEdit, 257}})
        if (plat::Control* c = control(id))
            c->setTextLimit(most);
    setChecked(kReuseCheck, 1);
    enableRows();
    centerOn(owner());
    return true;
}

int32_t ArchiveOptionsDialog::selectedRequestType() const
{
    const plat::Control* c = control(kRequestTypeList);
    const int s = c ? c->selection() : -1;
    return static_cast<int32_t>(c->itemData(s < 0 ? 0 : s));
}

void ArchiveOptionsDialog::enableRows()
{
    const int32_t type = selectedRequestType();
    enableControl(kRasterLabel, type > 2);
    enableControl(kRasterList, type > 2);
    for (int id = kFormatLabel; id <= kFlagsEdit; ++id)
        enableControl(id, type == 10);
    enableControl(kIntegrityCheck, isChecked(kArchiveAgainCheck) != 0);
}

void ArchiveOptionsDialog::onEvent(const plat::ControlEvent& e)
{
    if ((e.kind == plat::ControlEvent::kSelectionChanged && e.controlId == kRequestTypeList))
        enableRows();
    Dialog::onEvent(e);
}

void ArchiveOptionsDialog::onCommand(UINT id)
{
    switch (static_cast<int>(id)) {
    case kOptionsOk: ok(); return;
    case kOptionsCancel:
    case plat::IDCANCEL: endDialog(kOptionsCancel); return;
    case kArchiveAgainCheck: Dialog::onCommand(id); enableRows(); return;
    default: Dialog::onCommand(id);
    }
}

void ArchiveOptionsDialog::ok()
{
    const auto isShown = [&](int id) { return std::find(shown_.begin(), shown_.end(), id) != shown_.end(); };
    const auto setTwo = [](DWORD& word, int shift, bool on) { word = (word & ~(3u << shift)) | ((on ? 2u : 0u) << shift); };
    if (isShown(kDeleteJobCheck))
        setTwo(slot_.jobFlags, 2, isChecked(kDeleteJobCheck) != 0);
    for (const CheckRow& c : kChecks)
        if (c.operation == slot_.operation && isShown(c.id))
            setTwo(c.job ? slot_.jobFlags : slot_.optionFlags, c.shift, isChecked(c.id) != 0);
    if (isShown(kRequestTypeList))
        slot_.requestType = selectedRequestType();
    if (isShown(kRasterList)) {
        const plat::Control* c = control(kRasterList);
        slot_.rasterOption = static_cast<int32_t>(c->itemData(c->selection() < 0 ? 0 : c->selection()));
    }
    if (isShown(kFormatEdit))
        slot_.rasterFormat = static_cast<int32_t>(std::strtol(trimmed(itemText(kFormatEdit)).c_str(), nullptr, 10));
    if (isShown(kFlagsEdit))
        slot_.rasterFlags = static_cast<int32_t>(std::strtol(trimmed(itemText(kFlagsEdit)).c_str(), nullptr, 10));
    if (isShown(kTargetFieldEdit))
        slot_.targetField = trimmed(itemText(kTargetFieldEdit));
    if (isShown(kTargetFolderEdit))
        slot_.targetFolder = trimmed(itemText(kTargetFolderEdit));
    if (several_) {
        if (isChecked(kReuseCheck))
            slot_.jobFlags |= kJobReuse;
        else
            slot_.jobFlags &= ~kJobReuse;
    }
    endDialog(kOptionsOk);
}

}  // namespace arvka
