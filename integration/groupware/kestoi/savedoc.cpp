// integration/groupware/kestoi/savedoc.cpp — SaveDoc: groupware documents and
// their attachments into a library, with names, formats, the text files of
// the item kinds, the add and link operations and the delete afterwards.

#include "integration/groupware/kestoi/savedoc.h"

#include "core/objects/lists/dragdrop.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/session/docid.h"
#include "core/util/filedir.h"
#include "core/util/memory.h"
#include "core/util/msg/dmmsg.h"
#include "platform/profile.h"
#include "platform/safearray.h"
#include "platform/slot.h"
#include "platform/utf8check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>

namespace kestoi {
namespace {

namespace fs = std::filesystem;

constexpr UINT kNoAttachments = 14121;
constexpr UINT kStatusSaving = 14131, kStatusExtracting = 14132, kStatusProperties = 14133, kStatusAddDocument = 14134,
               kStatusAddAttachment = 14135, kStatusHeading = 14138, kStatusLinking = 14140;
constexpr UINT kSaveFailed = 14152, kContentFailed = 14164;
constexpr std::size_t kNameSize = 255, kPathSize = 260;
constexpr std::size_t kNumberRoom = 8;              // " (1234)" of a name taken twice
constexpr std::size_t kLongestKeptExtension = 16;   // a longer "extension" is part of the name
constexpr int32_t kHostDocGroupware = 14;
constexpr uint32_t kAddAskCopy = 0x20;
constexpr int32_t kCpDocInitialise = 9, kCpDocLink = 1, kCpDocInitValue = 5;
constexpr std::size_t kNodeParent = 3180, kNodeChild = 3820, kNodeInitValue = 4460;

// A text file written as text mode writes it: each line end as CR LF.
class TextFile {
public:
    explicit TextFile(const char* path) : f_(std::fopen(path, "wb")) {}
    ~TextFile()
    {
        if (f_)
            std::fclose(f_);
    }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    bool open() const { return f_ != nullptr; }
    void write(const std::string& text)
    {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
                std::fputc('\r', f_);
            std::fputc(text[i], f_);
        }
    }

private:
    std::FILE* f_;
};

struct LineSpec {
    UINT item;
    UINT label;
    bool names;
    bool always;
    bool blankAfter;
};

constexpr LineSpec kMemoLines[] = {
    {18041, 18160, true, true, false},  {18046, 18161, false, true, false}, {18043, 18162, true, true, false},
    {18047, 18163, true, false, false}, {18048, 18164, true, false, false}, {18040, 18165, false, true, false},
};
constexpr LineSpec kCalendarLines[] = {
    {18050, 18165, false, true, false},  {18053, 18173, false, false, false}, {18051, 18171, false, true, false},
    {18052, 18172, false, true, false},  {18054, 18174, false, false, false}, {18056, 18175, true, false, false},
    {18057, 18163, true, false, false},  {18058, 18164, true, false, false},  {18059, 18176, false, false, false},
    {18060, 18177, false, false, false}, {18055, 18178, false, false, false},
};
constexpr LineSpec kToDoLines[] = {
    {18070, 18165, false, true, false},  {18071, 18171, false, true, false}, {18072, 18179, false, true, false},
    {18073, 18180, false, false, false}, {18074, 18181, false, false, false}, {18075, 18178, false, false, false},
};
constexpr LineSpec kContactLines[] = {
    {18081, 18183, false, true, false},  {18082, 18184, false, true, false},  {18083, 18185, false, false, false},
    {18084, 18186, false, false, false}, {18085, 18187, false, false, true},  {18086, 18188, false, false, false},
    {18087, 18189, false, false, true},  {18088, 18190, false, false, false}, {18089, 18191, false, false, false},
    {18090, 18192, false, false, false}, {18091, 18193, false, false, false}, {18092, 18194, false, false, false},
    {18093, 18195, false, false, false}, {18094, 18196, false, false, false}, {18095, 18197, false, false, true},
    {18096, 18198, false, false, false}, {18097, 18199, false, false, false}, {18098, 18200, false, false, false},
    {18099, 18173, false, false, false}, {18100, 18201, false, false, false}, {18101, 18202, false, false, false},
    {18102, 18203, false, false, true},  {18103, 18204, false, false, false}, {18104, 18205, false, false, false},
    {18105, 18206, false, false, false}, {18106, 18207, false, false, false}, {18107, 18208, false, false, false},
    {18108, 18209, false, false, true},  {18110, 18210, false, false, false}, {18111, 18211, false, false, false},
    {18112, 18212, false, false, false}, {18113, 18213, false, false, false},
};

struct KindText {
    int kind;
    const LineSpec* lines;
    std::size_t count;
    UINT body;
};
constexpr KindText kKinds[] = {
    {1, kMemoLines, std::size(kMemoLines), 18049},
    {5, kMemoLines, std::size(kMemoLines), 18049},
    {2, kCalendarLines, std::size(kCalendarLines), 18065},
    {4, kToDoLines, std::size(kToDoLines), 18076},
    {3, kContactLines, std::size(kContactLines), 18109},
};

void writeItemToFile(TextFile& file, const LineSpec& line, IDispatch* document, IDispatch* session)
{
    char value[kItemValueSize + 1] = {};
    if (FAILED(getItemValue(value, sizeof value, rscText(line.item, 63).c_str(), document)) || value[0] == '\0')
        getItemValue(value, sizeof value, rscText(line.item + 100, 63).c_str(), document);
    std::string text = value;
    if (line.names && !text.empty()) {
        std::string joined;
        std::size_t at = 0;
        while (at <= text.size()) {
            const std::size_t end = std::min(text.find(',', at), text.size());
            std::string part = text.substr(at, end - at);
            const std::size_t first = part.find_first_not_of(' ');
            part = first == std::string::npos ? std::string() : part.substr(first);
            Dispatch name;
            std::vector<plat::Variant> a;
            a.push_back(missingArg());
            a.push_back(textArg(part));
            std::string common;
            if (SUCCEEDED(callObject(session, "CreateName", &name, std::move(a))) &&
                SUCCEEDED(getText(name.get(), "Common", &common, kItemValueSize)))
                part = common;
            joined += (joined.empty() ? "" : ", ") + part;
            at = end + 1;
        }
        text = joined;
    }
    if (!text.empty() || line.always)
        file.write(rscText(line.label) + ": " + text + "\n");
    if (line.blankAfter)
        file.write("\n");
}

// The body item's name: its string, or the key of that name in the section
// of the item kind in QanKestoI.ini beside the module.
std::string bodyItemName(int kind, UINT body)
{
    const std::string name = rscText(body, 63);
    const std::string ini = moduleFolder() + "QanKestoI.ini";
    std::error_code ec;
    if (!fs::exists(ini, ec))
        return name;
    char value[64] = {};
    plat::profileGetString(std::to_string(kind).c_str(), name.c_str(), name.c_str(), value, sizeof value, ini.c_str());
    return value;
}

HRESULT writeRichItemToFile(TextFile& file, int kind, UINT body, IDispatch* document)
{
    Dispatch item;
    std::vector<plat::Variant> a;
    a.push_back(textArg(bodyItemName(kind, body)));
    HRESULT hr = callObject(document, "GetFirstItem", &item, std::move(a));
    if (FAILED(hr))
        return hr;
    std::string text;
    if (FAILED(hr = getText(item.get(), "Text", &text, std::string::npos - 1)))
        return hr;
    file.write(text.empty() ? std::string("\n") : "\n" + text + "\n");
    return S_OK;
}

bool fileExists(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace

Operation::Operation(int32_t cmd, HWND window)
{
    std::memset(&op, 0, sizeof op);
    op.opCmd = cmd;
    op.callFlags = VYXAPPINT_CALL_SET;
    op.appType = kAppTypeGroupware;
    op.hWndParent = window.id;
    std::snprintf(op.achAppName, sizeof op.achAppName, "%s", rscText(kAppNameString, 260).c_str());
}

Operation::~Operation()
{
    if (lent_)
        for (uint32_t i = 0; VyxAppIntDoc* e = entry(i); ++i)
            reinterpret_cast<AppIntDoc*>(e)->profile.release();
    api().operationFree(&op);
}

void Operation::add(VyxAppIntDoc& e, DmObj* lentProfile)
{
    if (lentProfile) {
        reinterpret_cast<AppIntDoc*>(&e)->profile = plat::Slot<DmObj>::adopt(lentProfile);
        lent_ = true;
    }
    // The list's copy holds the profile's handle from here on.
    api().docListAddDoc(&op.docList, &e);
}

VyxAppIntDoc* Operation::entry(uint32_t i)
{
    auto* list = reinterpret_cast<AppIntOperation*>(&op);
    if (i >= list->documents.dwNumInList)
        return nullptr;
    return static_cast<VyxAppIntDoc*>(list->documents.pArray.get()) + i;
}

HRESULT Operation::run()
{
    const int32_t r = api().operationProcess(&op);
    return r != 0 ? r : op.opStatus;
}

// ---- Names and formats ---------------------------------------------------------------------

std::string saveFileName(const SaveOptions& options, IDispatch* document, HRESULT* hr)
{
    *hr = S_OK;
    std::string name;
    const DWORD naming = field(options.flags, kNaming);
    if (naming == kNamingGiven) {
        name = options.nameText;
    } else if (naming == kNamingTemplate) {
        char expanded[kNameSize + 2] = {};
        *hr = translateDocName(expanded, sizeof expanded, options.nameText.c_str(), document);
        if (FAILED(*hr))
            return {};
        name = expanded;
    }
    // A name that is only "." or ".." (a mail's subject may be) names the
    // folder itself, where no file can be written: such a name is no name.
    if (name == "." || name == "..")
        name.clear();
    if (name.empty()) {
        name = std::to_string(static_cast<long long>(std::time(nullptr)));
    } else {
        for (char& c : name)
            if (std::strchr("/\\:*?\"<>", c))
                c = '_';
        if (name.size() > kNameSize)
            name.resize(plat::wholeUtf8Prefix(name, kNameSize));   // never half a character
    }
    const DWORD format = field(options.flags, kFormat);
    if (format == kFormatText && name.find('.') == std::string::npos)
        name += ".txt";
    else if (format == kFormatNoWriter && name.find('.') == std::string::npos)
        name += ".pdf";
    else if (format == kFormatWhole)
        name = name.substr(0, name.rfind('.')) + ".Vnd";
    return name;
}

HRESULT saveItemKindAsText(int kind, const char* target, IDispatch* document)
{
    const KindText* k = nullptr;
    for (const KindText& candidate : kKinds)
        if (candidate.kind == kind)
            k = &candidate;
    if (k == nullptr)
        return S_OK;   // no writer: nothing is written
    TextFile file(target);
    if (!file.open())
        return E_FAIL;
    Dispatch session;
    HRESULT hr = getDispatchFromProgId(session.out(), "Kesto.KestoSession");
    if (FAILED(hr))
        return hr;
    for (std::size_t i = 0; i < k->count; ++i)
        writeItemToFile(file, k->lines[i], document, session.get());
    return writeRichItemToFile(file, kind, k->body, document);
}

std::string safeAttachmentName(const std::string& source, const std::string& folder)
{
    // A name from outside mail: its last part only, never a path.
    std::string name = source.substr(source.find_last_of("/\\") == std::string::npos ? 0 : source.find_last_of("/\\") + 1);
    if (name.empty() || name == "." || name == "..")
        name = "attachment";
    const std::size_t dot = name.rfind('.');
    std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    // A name longer than a folder takes one, or than the add's file field
    // takes with the folder, is cut on a whole character before its
    // extension, leaving room for a number: cut by the field, it would name
    // another file.
    const std::size_t fieldRoom = kPathSize > folder.size() + 1 ? kPathSize - folder.size() - 1 : 0;
    const std::size_t room = std::min(kNameSize, fieldRoom);
    if (stem.size() + ext.size() > room && room > kNumberRoom + kLongestKeptExtension) {
        if (ext.size() > kLongestKeptExtension) {
            stem += ext;
            ext.clear();
        }
        stem.resize(plat::wholeUtf8Prefix(stem, room - kNumberRoom - ext.size()));
        name = stem + ext;
    }
    std::string candidate = name;
    for (int n = 2; fileExists(folder + "/" + candidate); ++n)
        candidate = stem + " (" + std::to_string(n) + ")" + ext;
    return candidate;
}

// ---- Library operations ------------------------------------------------------------------------

HRESULT selectLibrary(std::string* library, HWND window)
{
    return selectLibraryNamed(kAppNameString, window, library);
}

HRESULT addDocument(DocId* docId, const std::string& path, DmObj* profile, SaveOptions& options, HWND window)
{
    if (path.empty())
        return S_OK;
    const int32_t running = api().desktopIsRunning();
    if (running >= -3 && running <= -1)
        return running;
    if (options.library.empty())
        if (const HRESULT hr = selectLibrary(&options.library, window); hr != 0)
            return hr;
    Operation op(vyxAppIntOpCmdAddDocument, window);
    op.op.u.doc.opFlags = field(options.flags, kItemKind) | kAddAskCopy;
    putText(op.op.u.doc.achFileSpec, options.mappingName);
    VyxAppIntDoc entry;
    std::memset(&entry, 0, sizeof entry);
    putText(entry.achFileSpec, path);
    putText(entry.achLibrary, options.library);
    entry.hostDocCode = kHostDocGroupware;
    op.add(entry, profile);
    const HRESULT hr = op.run();
    if (VyxAppIntDoc* first = op.entry(0); first && hr == 0)
        std::memcpy(docId, first->docId, sizeof *docId);
    return hr;
}

HRESULT linkDocuments(const DocId& parentId, const DocId& childId, const std::string& library, HWND window)
{
    Operation op(vyxAppIntOpCmdCpDoc, window);
    op.op.u.cpdoc.cpdocOp = kCpDocInitialise;
    const int32_t init = kCpDocInitValue;
    std::memcpy(op.op.u.cpdoc.cpDoc + kNodeInitValue, &init, sizeof init);
    int32_t r = api().operationProcess(&op.op);
    if (r != 0)
        return r;
    DocId parent = parentId, child = childId;
    putText(parent.achDisplay1, library);
    putText(child.achDisplay1, library);
    std::memcpy(op.op.u.cpdoc.cpDoc + kNodeParent, &parent, sizeof parent);
    std::memcpy(op.op.u.cpdoc.cpDoc + kNodeChild, &child, sizeof child);
    op.op.u.cpdoc.cpdocOp = kCpDocLink;
    return api().operationProcess(&op.op);
}

// ---- Saving ------------------------------------------------------------------------------------

namespace {

// The profile of one document: 860 zeroed bytes the desktop fills.
struct Profile {
    DmObj* p = nullptr;
    ~Profile()
    {
        if (p) {
            api().profileFree(p);
            void* block = p;
            vyxutil_utlMemFree(&block);
        }
    }
};

// An add or link result: a user's cancel, or a failure the API has shown.
HRESULT asFailure(HRESULT r)
{
    if (r != 0 && r != kUserCancelled)
        markFailureShown();
    return r == kUserCancelled ? r : asHresult(r);
}

}  // namespace

HRESULT saveNote(SaveOptions& options, IDispatch* document, IDispatch* workspace, HWND window, const VARIANT& fieldName,
                 bool* cancelled, DocId* documentId)
{
    std::memset(documentId, 0, sizeof *documentId);
    *cancelled = false;
    char folder[kPathSize + 1] = {};
    HRESULT hr = vyxutil_fileCreateUniqueTempDir(folder, sizeof folder, nullptr);
    if (FAILED(hr))
        return hr;
    std::string base = folder;
    while (!base.empty() && (base.back() == '/' || base.back() == '\\'))
        base.pop_back();
    Status status(window);
    Profile profile;
    char helperText[kErrorTextSize] = {};
    const DWORD saveType = field(options.flags, kSaveType);

    const auto documentStep = [&]() -> HRESULT {
        status.text(kStatusSaving);
        HRESULT r = S_OK;
        const std::string name = saveFileName(options, document, &r);
        if (FAILED(r))
            return r;
        const std::string path = (base + "/" + name).substr(0, kPathSize);
        const DWORD format = field(options.flags, kFormat);
        if (format >= 4 && format <= 11) {
            Dispatch item;
            std::vector<plat::Variant> a;
            plat::Variant f;
            plat::VariantCopy(&f, &fieldName);
            a.push_back(std::move(f));
            if (FAILED(r = callObject(document, "GetFirstItem", &item, std::move(a))))
                return r;
            r = exportDocField(path.c_str(), supportDatabasePath().c_str(), item.get(), static_cast<int>(format), workspace);
        } else if (format == kFormatWhole) {
            r = saveKestoDocument(helperText, sizeof helperText, path.c_str(), document,
                                  field(options.flags, kWholeDocument) == kYes, workspace, window);
        } else if (format == kFormatText) {
            r = saveItemKindAsText(static_cast<int>(field(options.flags, kItemKind)), path.c_str(), document);
        }
        if (FAILED(r))
            return r;
        // A save that wrote no file stored nothing: it fails, so that the
        // document is never deleted for it.
        if (!fileExists(path))
            return plat::hresult(0x80070002);
        status.text(kStatusProperties);
        if (FAILED(r = exchangeProperties(&profile.p, document, options.library, window)))
            return r;
        status.text(kStatusAddDocument, name.c_str(), options.library.c_str());
        r = addDocument(documentId, path, profile.p, options, window);
        if (r == kUserCancelled)
            *cancelled = true;
        return r == kUserCancelled ? S_OK : asFailure(r);
    };

    const auto attachmentStep = [&]() -> HRESULT {
        if (options.attachments.empty()) {
            vyxdmmsg_dialogsDisplayMsg(window, resources(), 0, kCaption, kNoAttachments);
            return S_OK;
        }
        HRESULT kept = S_OK;
        for (AttachmentEntry& a : options.attachments) {
            if (!a.selected)
                continue;
            status.text(kStatusExtracting, a.source.c_str());
            const std::string path = base + "/" + safeAttachmentName(a.source, base);
            std::vector<plat::Variant> args;
            args.push_back(textArg(path));
            HRESULT r = callObject(a.object, "ExtractFile", nullptr, std::move(args));
            if (FAILED(r))
                return r;
            if (!fileExists(path))
                continue;
            status.text(kStatusProperties);
            if (profile.p == nullptr && FAILED(r = exchangeProperties(&profile.p, document, options.library, window)))
                return r;
            status.text(kStatusAddAttachment, a.source.c_str(), options.library.c_str());
            r = addDocument(&a.docId, path, profile.p, options, window);
            if (r == 0 && saveType == kSaveAsChildren) {
                status.text(kStatusLinking, a.source.c_str());
                r = linkDocuments(*documentId, a.docId, options.library, window);
            }
            if (r == kUserCancelled) {
                *cancelled = true;
                return S_OK;
            }
            if (r != 0 && kept == S_OK)
                kept = asFailure(r);
        }
        return kept;
    };

    if (saveType != kSaveAttachmentsOnly)
        hr = documentStep();
    if (SUCCEEDED(hr) && !*cancelled && saveType != kSaveDocumentOnly)
        hr = attachmentStep();
    vyxutil_fileDeleteDirAndAllFiles(base.c_str());
    if (FAILED(hr) && !failureShown())
        showError(window, hr, helperText[0] ? kHelperText : kContentFailed, helperText);
    return hr;
}

HRESULT saveOneDoc(OptionsArray& options, const AppIntegrationCfg& cfg, const std::string& library, IDispatch* workspace,
                   IDispatch* document, const VARIANT& fieldName, bool several, bool fieldGiven, HWND window)
{
    int index = -1;
    bool cancelled = false;
    HRESULT hr = getSaveOpts(&index, options, cfg, document, kModeSave, window, fieldName, several, fieldGiven, &cancelled);
    if (FAILED(hr) || index < 0 || cancelled)
        return hr;
    SaveOptions& o = options[static_cast<std::size_t>(index)];
    o.library = library;
    DocId saved{};
    hr = saveNote(o, document, workspace, window, fieldName, &cancelled, &saved);
    char helperText[kErrorTextSize] = {};
    if (SUCCEEDED(hr) && !cancelled && field(o.flags, kDeleteAfter) == kYes) {
        Status status(window);
        status.text(kStatusDeleting);
        hr = deleteKestoDocument(helperText, sizeof helperText, document, workspace, nullptr, window);
    }
    if (FAILED(hr) && !failureShown())
        showError(window, hr, helperText[0] ? kHelperText : kSaveFailed, helperText);
    return hr;
}

HRESULT idsOf(const VARIANT& ids, std::vector<uint32_t>* out)
{
    out->clear();
    if (!(ids.vt & VT_ARRAY) || ids.parray == nullptr || plat::SafeArrayGetDim(ids.parray) != 1)
        return E_INVALIDARG;
    LONG low = 0, high = -1;
    plat::SafeArrayGetLBound(ids.parray, 1, &low);
    plat::SafeArrayGetUBound(ids.parray, 1, &high);
    for (LONG i = low; i <= high; ++i) {
        uint32_t id = 0;
        if (SUCCEEDED(plat::SafeArrayGetElement(ids.parray, &i, &id)))
            out->push_back(id);
    }
    return S_OK;
}

HRESULT currentDatabase(IDispatch* workspace, Dispatch* database)
{
    Dispatch uiDb;
    HRESULT hr = getObject(workspace, "CurrentDatabase", &uiDb);
    if (SUCCEEDED(hr) && uiDb.get() == nullptr)
        hr = E_POINTER;
    return SUCCEEDED(hr) ? getObject(uiDb.get(), "Database", database) : hr;
}

HRESULT documentById(IDispatch* database, uint32_t id, Dispatch* document)
{
    plat::Variant found;
    std::vector<plat::Variant> a;
    a.push_back(textArg(noteIdText(id)));
    const HRESULT hr = callMethod(database, "GetDocumentByID", &found, 1, a.data());
    if (FAILED(hr))
        return hr;
    if (FAILED(getDispatchFromVariant(document->out(), &found)))
        document->reset();
    return S_OK;
}

HRESULT beginCall(HWND window, const VARIANT& ids, CallSetup* setup, bool* proceed)
{
    *proceed = false;
    clearFailureShown();
    if (!desktopReady(window))
        return S_OK;
    // An empty list of documents asks for nothing: not even a library.
    if (isGiven(ids) && (ids.vt & VT_ARRAY) && ids.parray && plat::SafeArrayGetDim(ids.parray) == 1) {
        LONG low = 0, high = -1;
        plat::SafeArrayGetLBound(ids.parray, 1, &low);
        plat::SafeArrayGetUBound(ids.parray, 1, &high);
        if (high < low)
            return S_OK;
    }
    HRESULT hr = selectLibrary(&setup->library, window);
    if (hr == kUserCancelled)
        return S_OK;
    if (hr != 0)
        return asHresult(hr);
    setup->cfg = std::make_unique<AppIntegrationCfg>();
    if (const int32_t r = readConfiguration(setup->cfg.get(), setup->library.c_str()); r != 0)
        return asHresult(r);
    if (FAILED(hr = getDispatchFromProgId(setup->workspace.out(), "Kesto.KestoUIWorkspace"))) {
        showError(window, hr, kSaveFailed);
        return hr;
    }
    *proceed = true;
    return S_OK;
}

CallSetup::CallSetup() = default;
CallSetup::~CallSetup()
{
    for (SaveOptions& o : options)
        if (!o.mappingName.empty())
            o.releaseAttachments();
}

HRESULT saveDoc(HWND window, const VARIANT& ids, const VARIANT& fieldName)
{
    CallSetup setup;
    bool proceed = false;
    HRESULT hr = beginCall(window, ids, &setup, &proceed);
    if (!proceed)
        return hr;
    OptionsArray& options = setup.options;
    Dispatch& workspace = setup.workspace;
    const std::string& library = setup.library;
    const auto& cfg = setup.cfg;
    const bool fieldGiven = fieldName.vt == VT_BSTR;
    Status status(window);
    if (isGiven(ids)) {
        std::vector<uint32_t> list;
        hr = idsOf(ids, &list);
        Dispatch db;
        if (SUCCEEDED(hr) && !list.empty())
            hr = currentDatabase(workspace.get(), &db);
        const bool several = list.size() > 1;
        for (std::size_t n = 0; SUCCEEDED(hr) && n < list.size(); ++n) {
            Dispatch document;
            if (FAILED(hr = documentById(db.get(), list[n], &document)))
                break;
            if (document.get() == nullptr)
                continue;
            status.heading(kStatusHeading, static_cast<int>(n));
            hr = saveOneDoc(options, *cfg, library, workspace.get(), document.get(), fieldName, several, fieldGiven, window);
        }
    } else {
        Dispatch uiDoc, document;
        plat::Variant isNew;
        if (SUCCEEDED(hr = getObject(workspace.get(), "CurrentDocument", &uiDoc)) &&
            SUCCEEDED(hr = getProperty(uiDoc.get(), "IsNewDoc", &isNew))) {
            if (isNew.vt == VT_BOOL && isNew.boolVal != 0) {
                vyxdmmsg_dialogsDisplayMsg(window, resources(), 0, kCaption, kNotSavedYet);
                return S_OK;
            }
            if (SUCCEEDED(hr = getObject(uiDoc.get(), "Document", &document))) {
                plat::Variant field;
                if (isGiven(fieldName))
                    plat::VariantCopy(&field, &fieldName);
                else
                    hr = getProperty(uiDoc.get(), "CurrentField", &field);
                if (SUCCEEDED(hr)) {
                    status.heading(kStatusHeading, 1);
                    hr = saveOneDoc(options, *cfg, library, workspace.get(), document.get(), field, false, fieldGiven, window);
                }
            }
        }
    }
    if (FAILED(hr) && !failureShown())
        showError(window, hr, kSaveFailed);
    return hr;
}

}  // namespace kestoi
