// client/commands/pointerfiles.cpp — what the integrations ask of the client
// beyond document commands: values of a local file's tracking record, a
// library choice, the integration configuration of a library, the desktop's
// selected documents, profiles, compound-document work and plug-ins; and
// pointer files (".Vml"): written for fetched or mailed documents, opened when
// one arrives, with the dialog that shows its documents.

#include "client/commands/macrocmd.h"
#include "client/commands/searchcmd.h"

#include "core/objects/files/ptrfile.h"
#include "core/objects/files/tracking.h"
#include "client/dialogs/clientdlg.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/session/searchresults.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/dutl/dutl.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/sysutil.h"
#include "library/cache/vyxcache.h"
#include "library/plugin/vyxdmplg.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/viewservices.h"

#include <algorithm>
#include <filesystem>

using namespace clcmd;
using namespace clcmd::appint;
using plat::ControlKind;
namespace style = plat::style;
namespace fs = std::filesystem;

namespace {

constexpr LONG kPointerFileKind = 1;
constexpr LONG kFixedViewCmd = 210;
constexpr DWORD kTitleBatch = 1000;
constexpr std::size_t kTitleSize = 257;
constexpr UINT kMultiFileTitle = 1331;
constexpr UINT kMultiFileFilter = 140;
constexpr DWORD kMultiFileBufferSize = 2049;
constexpr std::size_t kCpDocLibraryName = 3556;   // in the compound-document data
constexpr std::size_t kCpDocData = 372;
constexpr std::size_t kCpDocInitValue = 4832;
constexpr std::size_t kCpDocSecondArea = 6280;
constexpr std::size_t kErrorDisplayValue = 1360;
constexpr std::size_t kErrorDisplayLibrary = 1364;


std::string librarySystem(const LibSession& s)
{
    switch (s.hdr.libType) {
    case vyxLibTypeBrixomDS: return fieldText(&s, offsetof(LibSession, brixom.achLibrarySystem), 65);
    case vyxLibTypeVelcorDoc: return fieldText(&s, offsetof(LibSession, velcorDoc.achLibrarySystem), 65);
    case vyxLibTypeHoldfastMgr: return fieldText(&s, offsetof(LibSession, holdfast.achLibrarySystem), 65);
    default: return {};
    }
}

std::string libraryMachine(const LibSession& s)
{
    switch (s.hdr.libType) {
    case vyxLibTypeBrixomDS: return fieldText(&s, offsetof(LibSession, brixom.achLibraryMachine), 65);
    case vyxLibTypeVelcorDoc: return fieldText(&s, offsetof(LibSession, velcorDoc.achLibraryMachine), 65);
    default: return {};
    }
}

// A desktop library is the pointer file's library: same type; for Brixom
// and Velcor libraries also the same machine; for all the same system.
bool sameLibrary(const ClientLib& desktop, const ClientLib& file)
{
    const LibSession& a = desktop.login;
    const LibSession& b = file.login;
    const LONG type = libraryType(&desktop);
    if (type != libraryType(&file) || type < vyxLibTypeVelcorDoc || type > vyxLibTypeHoldfastMgr)
        return false;
    if (type != vyxLibTypeHoldfastMgr && !equalsIgnoringCase(libraryMachine(a), libraryMachine(b)))
        return false;
    return equalsIgnoringCase(librarySystem(a), librarySystem(b));
}

// The titles of the documents, read with the fixed view.
std::vector<std::string> documentTitles(const utlVyxList* docIds, HWND window, ClientLib* lib)
{
    std::vector<std::string> titles;
    CommandRecord cmd(libraryType(lib), kFixedViewCmd);
    if (!cmd)
        return titles;
    setCmdFlags(cmd.get(), flag::kPerDocument | flag::kWholeList | flag::kInteractive | flag::kStatusWindow |
                               flag::kShowErrors,
                flag::kFromMenu | flag::kValidate | flag::kLibraryOption1 | flag::kLibraryOption2 |
                    flag::kLibraryOption3);
    setWordAt(cmd.get(), kCmdDocsPerBatch, kTitleBatch);
    setFieldText(cmd.get(), kCmdViewDataViewName, 65, searchview::kDefaultViewName);
    plat::Variant rows;
    IdList copy;
    vyxdmobj_DocIdListAppend(&copy.list, docIds);
    if (vyxmaincmd_cmdProcess(&copy.list, cmd.get(), &rows, window, lib) != S_OK)
        return titles;
    DocSearchResults results{};
    if (vyxdmobj_DocSearchResultsCreateFromVariant(&results, &rows) == S_OK) {
        const DWORD* offsets = results.pOffsets.get();
        const char* text = results.pText.get();
        // The title is the first field of the view's columns; the fixed
        // columns before them hold the id.
        const DWORD first = results.dwNumColumns > kSearchFixedColumns ? kSearchFixedColumns : 0;
        for (DWORD row = 0; offsets && text && row < results.dwNumRows; ++row) {
            const DWORD at = offsets[static_cast<std::size_t>(row) * results.dwNumColumns + first];
            titles.emplace_back(at < results.dwTextSize ? std::string(text + at, strnlen(text + at, results.dwTextSize - at))
                                                        : std::string());
        }
    }
    vyxdmobj_DocSearchResultsFree(&results);
    return titles;
}

} // namespace

// ---- Lookups ------------------------------------------------------------------------------------

int vyxmacrocmd_appintegrationGetCfg(DmObj* appIntCfg, const char* fileSpec, const char* library, LONG appType)
{
    if (!appIntCfg)
        return E_FAIL;
    char tracked[257] = {};
    const char* name = library && *library ? library : nullptr;
    if (!name && fileSpec && *fileSpec &&
        vyxtracking_objectGetValueByFileSpec(tracked, sizeof tracked, "VYXLibraryName", fileSpec) == S_OK &&
        tracked[0])
        name = tracked;
    return vyxdsktpcmd_appintegrationGetByLibAndAppType(appIntCfg, name, nullptr, nullptr, appType);
}

int vyxmacrocmd_desktopGetDocList(utlVyxList* documents)
{
    if (!documents)
        return S_OK;
    IdList selected;
    if (vyxdsktpcmd_documentGetDesktopDocList(&selected.list, 2, nullptr, 0, nullptr, nullptr) != S_OK)
        return S_OK;
    utlVyxList built{};
    if (vyxdmobj_AppIntDocListFromDocIdList(&built, &selected.list, 0) == S_OK) {
        vyxdmobj_AppIntDocListFree(documents);
        *documents = built;
    }
    return S_OK;
}

// ---- Pointer files --------------------------------------------------------------------------------

int vyxmacrocmd_writePointerFile(char* path, const char* folder, const utlVyxList* docIds, HWND parent,
                                 ClientLib* lib)
{
    if (!path || !lib || !docIds || docIds->dwNumInList == 0 || !docIds->pArray.get())
        return E_FAIL;
    path[0] = '\0';
    const std::string where = folder && *folder ? folder : plat::tempFolder();
    const std::vector<std::string> titles = documentTitles(docIds, ownerOr(parent), lib);
    const auto* ids = static_cast<const DocId*>(docIds->pArray.get());
    char file[kPathSize] = {};
    for (DWORD i = 0; i < docIds->dwNumInList; ++i) {
        const std::string title = i < titles.size() ? titles[i] : std::string();
        if (i == 0) {
            const bool byTitle = docIds->dwNumInList == 1 && !title.empty();
            if (vyxdmobj_PtrFileBuildFileName(file, sizeof file, where.c_str(), byTitle ? title.c_str() : nullptr,
                                              nullptr, lib) != S_OK)
                return E_FAIL;
            vyxdmobj_PtrFileWriteLibrary(lib, file);
            vyxdmobj_PtrFileWriteDocReferenceCount(static_cast<LONG>(docIds->dwNumInList), file);
        }
        vyxdmobj_PtrFileWriteDocReference(&ids[i], title.empty() ? nullptr : title.c_str(), static_cast<LONG>(i), lib,
                                          file);
    }
    if (!file[0] || !fs::exists(file))
        return E_FAIL;
    vyxutil_utlSafeStrcpy(path, kPathSize, file);
    return S_OK;
}

namespace clcmd {

bool isUserFile(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    const fs::path given(path);
    if (!given.is_absolute())
        return false;
    for (const auto& part : given)
        if (part == "..")
            return false;
    std::error_code error;
    const fs::path real = fs::weakly_canonical(given, error);
    if (error)
        return false;
    std::vector<std::string> roots{plat::tempFolder(), plat::dataHome()};
    if (const char* home = std::getenv("HOME"); home && *home)
        roots.emplace_back(home);
    for (const std::string& root : roots) {
        if (root.empty())
            continue;
        const fs::path base = fs::weakly_canonical(root, error);
        if (error)
            continue;
        const auto mismatch = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
        if (mismatch.first == base.end())
            return true;
    }
    return false;
}

int opFetchAsPointerFile(AppIntOperation* op)
{
    bool done = false;
    int result = fetchSelection(op, &done);
    if (done)
        return result;
    if (result == S_OK)
        result = E_FAIL;   // until a run of entries has its library
    const HWND window = operationParent(op);
    OperationLibrary library;
    // One pointer file per run of a library: each comes back as an entry of
    // its own, the last one written first, as a caller that reads one entry
    // expects it.
    std::vector<std::string> written;
    DWORD i = 0;
    while (i < op->documents.dwNumInList) {
        const std::string name = entryLibrary(entryAt(op, i));
        if (name.empty()) {
            ++i;
            continue;
        }
        IdList run;
        DWORD j = i;
        for (; j < op->documents.dwNumInList && equalsIgnoringCase(entryLibrary(entryAt(op, j)), name); ++j)
            vyxdmobj_DocIdListAddObject(&run.list, entryDocId(entryAt(op, j)));
        i = j;
        if (const HRESULT hr = library.change(name, false, window); hr != S_OK)
            return hr;
        result = S_OK;
        char file[kPathSize] = {};
        if (vyxmacrocmd_writePointerFile(file, nullptr, &run.list, window, library.get()) == S_OK && fs::exists(file))
            written.emplace_back(file);
    }
    if (!written.empty()) {
        vyxdmobj_AppIntDocListFree(&op->documents);
        std::rotate(written.begin(), written.end() - 1, written.end());
        for (const std::string& file : written) {
            AppIntDoc entry{};
            setFieldText(&entry, kDocFileSpec, kPathSize, file);
            vyxdmobj_AppIntDocListAddDoc(&op->documents, &entry);
        }
    }
    return result;
}

int opGetTrackingValue(AppIntOperation* op)
{
    char value[kTrackValueSize] = {};
    const HRESULT hr = vyxtracking_objectGetValueByFileSpec(value, sizeof value,
                                                            opText(op, kTrackKey, kTrackKeySize).c_str(),
                                                            opText(op, kTrackFile, kPathSize).c_str());
    setFieldText(op, kTrackValue, kTrackValueSize, value);
    return hr;
}

int opSetTrackingValue(AppIntOperation* op)
{
    return vyxtracking_objectSetValueByFileSpec(opText(op, kTrackValue, kTrackValueSize).c_str(),
                                                opText(op, kTrackKey, kTrackKeySize).c_str(),
                                                opText(op, kTrackFile, kPathSize).c_str());
}

int opSelectLibrary(AppIntOperation* op)
{
    char chosen[kLibraryNameSize] = {};
    const HRESULT hr = vyxutilcmd_librarySelect(chosen, nullptr, 0, operationParent(op));
    setFieldText(op, kSelectedLibrary, kLibraryNameSize, chosen);
    return hr;
}

int opOpenPointerFile(AppIntOperation* op)
{
    if (opWord(op, kFileKind) != kPointerFileKind)
        return E_FAIL;
    const std::string file = opText(op, kFileSpec, kPathSize);
    // A pointer file comes from outside: only one in the user's own folders
    // is read.
    if (!isUserFile(file)) {
        plat::tracef(trace(), plat::kTraceError, "pointer file outside the user's folders refused");
        return E_FAIL;
    }
    if (!fs::is_regular_file(file))
        return S_OK;
    IdList ids;
    auto named = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(named.get()), 0, sizeof *named);
    if (vyxdmobj_PtrFileReadDocIdListAndLibrary(&ids.list, named.get(), file.c_str()) != S_OK) {
        vyxdmobj_ClientLibFree(named.get());
        return S_OK;
    }
    utlVyxList libraries{};
    vyxdsktpcmd_libraryGetList(&libraries, 0, nullptr);
    auto lib = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    bool found = false;
    const auto* records = static_cast<const ClientLib*>(libraries.pArray.get());
    for (DWORD i = 0; records && i < libraries.dwNumInList && !found; ++i) {
        if (sameLibrary(records[i], *named) &&
            vyxdsktpcmd_libraryGetClientLib(lib.get(), records[i].login.hdr.achName, nullptr) == S_OK)
            found = true;
    }
    vyxdmobj_ClientLibListFree(&libraries);
    vyxdmobj_ClientLibFree(named.get());
    if (!found)
        return S_OK;
    HWND desktop{};
    vyxdsktpcmd_getDesktopWindow(&desktop);
    if (logInWhenNeeded(lib.get(), desktop) == S_OK) {
        vyxdsktpcmd_librarySetClientLib(lib.get(), 1, nullptr);
        vyxutilcmd_cmdFullyValidateDocIdList(&ids.list, desktop, lib.get());
        PtrFileDocsDialog dialog(&ids.list, lib.get());
        dialog.doModal(ownerOr(desktop));
    }
    vyxdmobj_ClientLibFree(lib.get());
    return S_OK;
}

int opGetProfiles(AppIntOperation* op)
{
    const HWND window = operationParent(op);
    for (DWORD i = 0; i < op->documents.dwNumInList; ++i) {
        AppIntDoc* entry = entryAt(op, i);
        startEntry(entry);
        OperationLibrary library;   // read afresh for every entry
        DmObj* profile = entry->profile.get();
        if (!profile || library.change(entryLibrary(entry), true, window) != S_OK)
            continue;
        ClientLib* lib = library.get();
        vyxdmobj_ObjectFree(profile);
        vyxdmobj_ObjectInitialize(profile, libraryType(lib), vyxDmObjTypeDocProfile, nullptr);
        vyxcache_clientCreateBlankDocProfile(profile, 0, lib);
        if (hasDocumentId(entryDocId(entry)))
            vyxutilcmd_getDocumentData(entryDocId(entry), nullptr, nullptr, profile, nullptr, window, lib);
    }
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
    return S_OK;
}

int opMultiFileOpen(AppIntOperation* op)
{
    const HWND window = operationParent(op);
    const bool addFiles = opWord(op, kAddFiles) != 0;
    for (DWORD i = 0; i < op->documents.dwNumInList; ++i) {
        AppIntDoc* entry = entryAt(op, i);
        startEntry(entry);
        const bool tracked = hasDocumentId(entryDocId(entry));
        if (entryFile(entry).empty() && !tracked)
            continue;
        if (tracked) {
            OperationLibrary library;
            if (library.change(entryLibrary(entry), false, window) != S_OK)
                break;
            attachRecordedMarkups(entry);
            continue;
        }
        if (!addFiles)
            break;
        std::string buffer(kMultiFileBufferSize, '\0');
        const std::string filter = rscText(kMultiFileFilter);
        if (vyxdutl_fileMultiFileOpen(buffer.data(), kMultiFileBufferSize, rscText(kMultiFileTitle).c_str(),
                                      filter.c_str(), 0, 0, "|", window) == 0)
            continue;
        for (int n = 0;; ++n) {
            char name[kPathSize] = {};
            vyxdutl_fileGetFileFromBufferByIndex(name, n, buffer.data(), 0, "|");
            if (!name[0])
                break;
            AppIntDoc child{};
            setFieldText(&child, kDocFileSpec, kPathSize, name);
            vyxdmobj_AppIntDocListAddDoc(&entry->children, &child);
        }
    }
    return S_OK;
}

int opCompoundDocument(AppIntOperation* op)
{
    const HWND window = operationParent(op);
    BYTE* data = reinterpret_cast<BYTE*>(op) + kCpDocData;
    const std::string named = fieldText(data, kCpDocLibraryName - kCpDocData, kLibraryNameSize);
    OperationLibrary library;
    HRESULT hr = library.change(named, false, window);
    if (hr != S_OK && !named.empty())
        hr = library.change({}, false, window);
    if (hr == S_OK)
        hr = logInWhenNeeded(library.get(), window);
    if (hr == S_OK) {
        const LONG sub = opWord(op, kOpFlags);
        ClientLib* lib = library.get();
        if (sub >= 1 && sub <= 4) {
            CommandRecord cmd(libraryType(lib), 16);
            if (!cmd) {
                hr = E_OUTOFMEMORY;
            } else {
                setWordAt(cmd.get(), kCmdData1, static_cast<DWORD>(sub));
                cmd.get()->pCpDoc = plat::Slot<DmObj>::adopt(reinterpret_cast<DmObj*>(data));
                cmd.get()->pBlock = plat::Slot<BYTE>::adopt(reinterpret_cast<BYTE*>(op) + kCpDocSecondArea);
                hr = runHandler(16, {nullptr, nullptr, 0, cmd.get(), nullptr, window, lib});
                cmd.get()->pCpDoc.release();
                cmd.get()->pBlock.release();
            }
        } else if (sub == 9) {
            hr = vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(data), libraryType(lib), vyxDmObjTypeCpDocLink,
                                           reinterpret_cast<void*>(static_cast<std::uintptr_t>(
                                               wordAt(op, kCpDocInitValue))));
        } else {
            hr = E_FAIL;
        }
    }
    setWordAt(op, kResult, hr == S_OK ? 0 : static_cast<DWORD>(-1));
    return hr;
}

int opPlugin(AppIntOperation* op)
{
    constexpr std::size_t kMode = 368, kProduct = 372, kOption = 376, kProductId = 380, kCfgName = 384;
    const HWND window = operationParent(op);
    const std::string cfgName = opText(op, kCfgName, 65);
    const auto call = [&](ClientLib* lib, const utlVyxList* docs) -> HRESULT {
        if (opWord(op, kProduct) == 1)
            return vyxdmplg_processPluginProduct(opWord(op, kProductId), lib, 1, 1, opWord(op, kMode), 0,
                                                 opWord(op, kOption), window);
        return vyxdmplg_clientProcessPluginCfg(cfgName.c_str(), docs, opWord(op, kMode), window, lib);
    };
    HRESULT result = S_OK;
    OperationLibrary library;
    if (op->documents.dwNumInList == 0) {
        result = library.change({}, true, window);
        if (result == S_OK)
            result = call(library.get(), nullptr);
    }
    for (DWORD i = 0; i < op->documents.dwNumInList; ++i) {
        vyxutil_utlPeekMessage();
        AppIntDoc* entry = entryAt(op, i);
        if (!entryFile(entry).empty() && !hasDocumentId(entryDocId(entry)))
            entryFromTracking(entry);
        if (entryFile(entry).empty() && !hasDocumentId(entryDocId(entry)) && entryLibrary(entry).empty())
            continue;
        if (const HRESULT hr = library.change(entryLibrary(entry), false, window); hr != S_OK) {
            result = hr;
            break;
        }
        if (logInWhenNeeded(library.get(), window) != S_OK)
            continue;
        IdList one;
        vyxdmobj_DocIdListAddObject(&one.list, entryDocId(entry));
        result = call(library.get(), &one.list);
    }
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
    setWordAt(op, kResult, result == S_OK ? 0 : static_cast<DWORD>(-1));
    return result;
}

// ---- The documents of a pointer file ---------------------------------------------------------------

const plat::DialogTemplate& ptrFileDocsTemplate()
{
    static const plat::DialogTemplate tpl{
        kPtrFileDocsDialog,
        "Documents",
        {
            {kPtrFileDocsList, ControlKind::kListView, {}, style::kOwnerData | style::kMultiSelect},
            {kPtrFileDocsView, ControlKind::kButton, "View"},
            {plat::IDCANCEL, ControlKind::kButton, "Close"},
        }};
    return tpl;
}

PtrFileDocsDialog::PtrFileDocsDialog(const utlVyxList* docIds, ClientLib* lib)
    : Dialog(ptrFileDocsTemplate(), resources()), docIds_(docIds), lib_(lib)
{
}

bool PtrFileDocsDialog::onInitDialog()
{
    centerOn(owner());
    if (lib_) {
        sessionUserAndGroup(lib_, 64, user_, group_);
        libraryName_ = fieldText(&lib_->session.hdr, offsetof(DmObjHeader, achName), sizeof(DmObjHeader::achName));
        ObjectRecord client(libraryType(lib_), vyxDmObjTypeClientCfg);
        if (client && vyxdsktpcmd_clientLibraryGetLibAndClientCfg(nullptr, client.get(), lib_, nullptr) == S_OK)
            menuName_ = fieldText(client.get(), kClientDocumentMenu, 65);
    }
    list_.attach(control(kPtrFileDocsList), true, true, true, false);
    list_.show(docIds_, handle(), lib_);
    list_.selectAll();
    return true;
}

void PtrFileDocsDialog::onEvent(const plat::ControlEvent& event)
{
    if (list_.handle(event))
        return;
    if (event.controlId == kPtrFileDocsList && event.kind == plat::ControlEvent::kRightClicked) {
        int x = 0, y = 0;
        plat::cursorPosition(&x, &y);
        popupMenu(x, y);
        return;
    }
    Dialog::onEvent(event);
}

void PtrFileDocsDialog::onContextMenu(int x, int y)
{
    popupMenu(x, y);
}

// The document popup menu of the library over the chosen documents.
void PtrFileDocsDialog::popupMenu(int x, int y)
{
    IdList chosen;
    list_.ids(&chosen.list, 0x2);
    if (chosen.list.dwNumInList == 0 || menuName_.empty())
        return;
    const VyxPoint point{x, y};
    vyxDmDialogPopupMenu(&point, menuName_.c_str(), 0, &chosen.list, handle(), lib_);
}

void PtrFileDocsDialog::onCommand(UINT id)
{
    if (id != kPtrFileDocsView) {
        Dialog::onCommand(id);
        return;
    }
    IdList chosen;
    list_.ids(&chosen.list, 0x2);
    if (chosen.list.dwNumInList == 0)
        return;
    CommandRecord cmd(libraryType(lib_), 42);
    if (!cmd)
        return;
    setIntegrationOptions(cmd.get(), true);
    setWordAt(cmd.get(), kCmdData2, static_cast<DWORD>(-2));
    setWordAt(cmd.get(), kCmdData1, 1);
    setWordAt(cmd.get(), kCmdData3, chosen.list.dwNumInList);
    viewed += static_cast<int>(chosen.list.dwNumInList);
    vyxmaincmd_cmdProcess(&chosen.list, cmd.get(), nullptr, handle(), lib_);
}

} // namespace clcmd

// ---- Property exchange and errors -------------------------------------------------------------------

int vyxmacrocmd_propertyexchangeGetListByLibraryAndAppType(utlVyxList* list, const char* library, LONG appType)
{
    if (!list)
        return E_FAIL;
    auto lib = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    if (const HRESULT hr = vyxdsktpcmd_libraryGetClientLib(lib.get(), library && *library ? library : nullptr, nullptr);
        hr != S_OK) {
        plat::tracef(trace(), plat::kTraceError, "the property exchanges of %s: no library record (0x%08X)",
                     library && *library ? library : "the current library", static_cast<unsigned>(hr));
        return hr;
    }
    const LONG type = libraryType(lib.get());
    ObjectRecord cfg(type, vyxDmObjTypeAppIntegrationCfg);
    HRESULT hr = cfg ? vyxmacrocmd_appintegrationGetCfg(cfg.get(), nullptr, lib->session.hdr.achName, appType)
                     : E_OUTOFMEMORY;
    // The exchanges read here fill the forms of an add from the document:
    // a read that fails says so in the log, where the form just came empty.
    if (hr != S_OK)
        plat::tracef(trace(), plat::kTraceError,
                     "the application integration configuration of %s for type %d could not be read: 0x%08X",
                     lib->session.hdr.achName, static_cast<int>(appType), static_cast<unsigned>(hr));
    if (hr == S_OK && cfg.get()->hdr.achName[0]) {
        CfgLink link{};
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&link), type, vyxDmObjTypeCfgLink, nullptr);
        link.lNodeCount = 1;
        link.aNodes[0].objType = vyxDmObjTypeAppIntegrationCfg;
        vyxutil_utlSafeStrcpy(link.aNodes[0].achName, sizeof link.aNodes[0].achName, cfg.get()->hdr.achName);
        const CacheKeys keys = cacheKeys(lib.get());
        const HRESULT linked = vyxcache_clientReadCfgLinksList(list, keys.library, keys.cacheMachine, keys.soapUrl,
                                                               reinterpret_cast<const DmObj*>(&link),
                                                               vyxDmObjTypeProfUpdateCfg, nullptr);
        // None linked is no list in the cache; anything else is a failure.
        if (FAILED(linked) && linked != VYXCACHE_E_NOT_AVAILABLE)
            plat::tracef(trace(), plat::kTraceError,
                         "the property exchanges linked to %s of %s could not be read: 0x%08X", cfg.get()->hdr.achName,
                         lib->session.hdr.achName, static_cast<unsigned>(linked));
    } else if (hr == S_OK) {
        plat::tracef(trace(), plat::kTraceDetail, "%s names no application integration configuration for type %d",
                     lib->session.hdr.achName, static_cast<int>(appType));
    }
    vyxdmobj_ClientLibFree(lib.get());
    return hr;
}

int vyxmacrocmd_propertyexchangeGetCfg(DmObj* cfg, const char* library, const char* cfgName)
{
    if (!cfg || !library || !*library || !cfgName || !*cfgName)
        return E_FAIL;
    auto lib = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    HRESULT hr = vyxdsktpcmd_libraryGetClientLib(lib.get(), library, nullptr);
    if (hr != S_OK) {
        vyxclientdlg_FillOutAndDisplayError(hr, 0, nullptr, {}, library, nullptr, nullptr, nullptr, nullptr);
        return hr;
    }
    const CacheKeys keys = cacheKeys(lib.get());
    hr = vyxcache_clientReadObject(cfg, keys.library, keys.cacheMachine, keys.soapUrl, vyxDmObjTypeProfUpdateCfg,
                                   cfgName);
    if (hr != S_OK)
        vyxclientdlg_FillOutAndDisplayError(hr, 0, lib.get(), {}, cfgName, "ProfUpdateCfg", nullptr, nullptr, nullptr);
    vyxdmobj_ClientLibFree(lib.get());
    return hr;
}

int vyxmacrocmd_DisplayError(const void* errorRecord, const char* library, LONG value)
{
    auto lib = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    const HRESULT hr = vyxdsktpcmd_libraryGetClientLib(lib.get(), library && *library ? library : nullptr, nullptr);
    if (hr == S_OK) {
        auto display = std::make_unique<ErrorDisplay>();
        std::memset(static_cast<void*>(display.get()), 0, sizeof *display);
        if (errorRecord)
            std::memcpy(&display->errorDesc, errorRecord, sizeof display->errorDesc);
        setWordAt(display.get(), kErrorDisplayValue, static_cast<DWORD>(value));
        auto* slot = reinterpret_cast<plat::Slot<ClientLib>*>(textAt(display.get(), kErrorDisplayLibrary));
        *slot = plat::Slot<ClientLib>::adopt(lib.get());
        vyxclientdlg_DisplayError(display.get(), nullptr, 0);
        slot->release();
        vyxdmobj_ClientLibFree(lib.get());
    }
    return hr;
}
