// integration/cad/ustn/ustn.cpp — QanUstn: the CAD editor's module. Its MDL
// application calls these exports from the editor's file commands; each
// becomes a request to the running desktop. The suite's libraries and the
// editor's MDL library are all bound by name at run time, so that the module
// loads (and stays inert) wherever one of them is missing.

#include "integration/cad/ustn/vyx3ustn.h"

#include "integration/cad/common/cadbind.h"
#include "integration/cad/ustn/mdl.h"
#include "integration/cad/ustn/ustnini.h"

#include "core/util/file.h"
#include "core/util/filepath.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/textutil.h"
#include "platform/langlib.h"
#include "platform/messagebox.h"
#include "platform/profile.h"
#include "platform/slot.h"
#include "platform/winerror.h"
#include "platform/windowlist.h"
#include "platform/winuser.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Turns the editor's file commands into requests to the desktop and exchanges property values
// between a design file and a library profile. vyx3ustn_dlmLoadLibraryCalls comes first and fills
// the single Module record that mod() hands to the rest of the code. Commands pass through
// commandMayRun or handOver, which try to start the desktop once, check the settings and then
// process a UstnRequest. Property exchange walks configurations, their entries and the matching
// text nodes or cells. Values read from the design stay in the profile as pending until a later
// request takes them along.
struct DmObj;

namespace {

constexpr int32_t kAppType = vyxAppIntAppTypeCadEditor;
constexpr const char* kAppName = "MicroStation";
constexpr const char* kEditorWindowClass = "MstnTop";
constexpr const char* kSettingsFile = "qanustn.ini";
constexpr const char* kTrackedLibrary = "VYXLibraryName";

// The settings record of the current library (application integration,
// kind 33): its size and the flag words this module reads.
constexpr int32_t kCfgKind = 33;
// Byte offsets into the kind 33 record. The exchange configuration below is another kind of
// object, so its equal offset 504 names a different field.
constexpr std::size_t kCfgCmdFlags = 504;
constexpr std::size_t kCfgOptFlags = 508;
// Bits of the word at kCfgCmdFlags, tested by commandMayRun. A word of 5 (1 + 4) refuses placing a
// cell and copying from the library but lets attaching a reference and updating through.
constexpr uint32_t kRefusePlaceCell = 1, kRefuseAttachReference = 2, kRefuseCopy = 4, kRefuseUpdate = 8;
// Bits of the word at kCfgOptFlags, a separate word from the refusals above, so the equal values
// do not clash.
constexpr uint32_t kOptNoLibraryOpen = 1, kOptAskCheckout = 2, kOptNoHandOver = 4;

// A property-exchange configuration (kind 6): its mode word and ten
// mapping entries of 204 bytes.
constexpr int32_t kExchangeCfgKind = 6;
constexpr int32_t kProfileKind = 73;
// An entry of the list of configurations: a summary that starts with the
// object header, whose name is at 12.
constexpr uint32_t kPartialObjectSize = 752;
constexpr std::size_t kObjectName = 12;
constexpr std::size_t kExchangeMode = 500;
// The entries lie back to back: entry 3 starts at 504 + 3 * 204 = 1116, and the last one ends at
// 504 + 10 * 204 = 2544.
constexpr std::size_t kExchangeEntries = 504;
constexpr std::size_t kExchangeEntryCount = 10;
constexpr std::size_t kExchangeEntrySize = 204;
// The three texts follow two flag words without gaps: 8 + 65 = 73, 73 + 65 = 138, and 138 + 65 =
// 203, which stays inside the 204 bytes of an entry.
constexpr std::size_t kEntryValueSpec = 8, kEntryCellName = 73, kEntryTagSpec = 138, kEntryTextSize = 65;
// Direction bits that can be combined; 3 means the entry works both ways, which entryCovers tests
// for.
constexpr uint32_t kEntryToLibrary = 1, kEntryToDesign = 2;
constexpr uint32_t kValueReplace = 0, kValueAppend = 1, kValueEmpty = 2;
constexpr uint32_t kExchangeAsk = 1;

// Texts of QanRscs.
constexpr UINT kCaptionText = 100, kPromptCaption = 102, kPromptText = 16500;
constexpr UINT kNotRunningText = 16450, kRefusedText = 16451, kNotTrackedText = 16452;
constexpr UINT kStatusExchange = 1334, kStatusConfiguration = 1335, kStatusCells = 1336;
constexpr UINT kAskCellWrite = 1338, kAskCellRead = 1340, kAskNodeWrite = 1342, kAskNodeRead = 1343;
// askFirst singles out these three answers; another answer lets the current element go ahead and
// keeps asking on.
constexpr int kAnswerYesToAll = 1303, kAnswerNone = 2, kAnswerNo = 7;

constexpr int kScanBatch = 50;
constexpr int32_t kActiveFile = 0;
constexpr std::size_t kNodeTextSize = 2500;

// The calls bound from the suite, by library.
struct SuiteCalls {
    decltype(&vyxutil_utilGetLanguageDllHandle) languageHandle = nullptr;
    decltype(&vyxutil_fileDoesFileExist) fileExists = nullptr;
    decltype(&vyxutil_utlParseFileName) parseFileName = nullptr;
    decltype(&vyxutil_utlStricmp) stricmp = nullptr;
    decltype(&vyxutil_utlAttrUpdateExtractSpecStringByIndex) specByIndex = nullptr;
    decltype(&vyxutil_utlAttrUpdateGetSpecIndexByTagName) specIndex = nullptr;
    decltype(&vyxutil_utlAttrUpdateReplaceSpecWithValue) specReplace = nullptr;
    decltype(&vyxdmmsg_dialogsStatusMsgDisplay) status = nullptr;
    decltype(&vyxdmmsg_dialogsStatusMsgSetCancelOption) statusCancel = nullptr;
    decltype(&vyxdmmsg_dialogsYesAllNoneQuestion) question = nullptr;
    decltype(&vyxdmmsg_dialogsDisplayMsg) message = nullptr;
    VYXAPINT_FN_desktopIsRunning isRunning = nullptr;
    int32_t (*desktopStart)(VyxHandle) = nullptr;
    // Filled from two libraries: listItem comes from QanUtil.dll, the other three calls from
    // QanApInt.dll. It is therefore complete only once bindSuite has returned S_OK.
    cadbind::RequestCalls request;
    int32_t (*exchangeList)(VyxList*, const char*, int32_t) = nullptr;
    int32_t (*exchangeCfg)(DmObj*, const char*, const char*) = nullptr;
    int32_t (*integrationCfg)(DmObj*, const char*, const char*, int32_t) = nullptr;
    void (*partialListFree)(VyxList*) = nullptr;
    void (*profileFree)(DmObj*) = nullptr;
    int32_t (*assignValue)(int32_t*, DmObj*, const void*, int32_t, const char*) = nullptr;
    void (*buildValue)(char*, const DmObj*) = nullptr;
    int32_t (*objectAlloc)(DmObj**, int32_t, int32_t, void*) = nullptr;
    void (*objectFree)(DmObj**) = nullptr;
};

// The calls of the editor's MDL library.
struct MdlCalls {
    MDL_FN_scanInitScanlist initScanlist = nullptr;
    MDL_FN_scanNoRangeCheck noRangeCheck = nullptr;
    MDL_FN_scanInitialize scanInitialize = nullptr;
    MDL_FN_scanFile scanFile = nullptr;
    MDL_FN_elmdscrReadToMaster readToMaster = nullptr;
    MDL_FN_textNodeExtract nodeExtract = nullptr;
    MDL_FN_textExtractStringsFromDscr extractStrings = nullptr;
    MDL_FN_elementGetSymbology getSymbology = nullptr;
    MDL_FN_elementGetProperties getProperties = nullptr;
    MDL_FN_elmdscrElement descrElement = nullptr;
    MDL_FN_textNodeCreate nodeCreate = nullptr;
    MDL_FN_elementSetSymbology setSymbology = nullptr;
    MDL_FN_elementSetProperties setProperties = nullptr;
    MDL_FN_elmdscrNew descrNew = nullptr;
    MDL_FN_textAddStringsToNodeDscr addStrings = nullptr;
    MDL_FN_elmdscrValidate validate = nullptr;
    MDL_FN_elmdscrDisplay descrDisplay = nullptr;
    MDL_FN_elmdscrRewrite descrRewrite = nullptr;
    MDL_FN_elmdscrFreeAll descrFree = nullptr;
    MDL_FN_cnvFromAsciiToR50 toR50 = nullptr;
    MDL_FN_elementRead elementRead = nullptr;
    MDL_FN_elementType elementType = nullptr;
    MDL_FN_sharedCellExtract sharedCellExtract = nullptr;
    MDL_FN_tagGetElementTags getTags = nullptr;
    MDL_FN_tagExtract tagExtract = nullptr;
    MDL_FN_tagCreate tagCreate = nullptr;
    MDL_FN_elementDisplay elementDisplay = nullptr;
    MDL_FN_elementRewrite elementRewrite = nullptr;
    MDL_FN_tagFreeElementTags freeTags = nullptr;
    MDL_FN_systemGetCurrMdlDesc currentDescriptor = nullptr;
    MDL_FN_systemCallMdlFunction callFunction = nullptr;
};

// The module's whole state. The handles, call tables and the two objects live from load to unload;
// the exchange fields below them are reset at the start of each property exchange, except the
// profile and pending, which can carry values over from one exchange to a later request.
struct Module {
    cadbind::Libraries libraries;
    plat::ModuleHandle util, msg, apint, mdl;
    // Set only after the suite's calls and both objects are in place, so a true value means that
    // suite, profile and cfg can be used without further checks.
    bool bound = false;
    // May be false while bound is true: the file commands still work then, and
    // vyx3ustn_dlmPropertyExchange returns at once.
    bool mdlBound = false;
    SuiteCalls suite;
    MdlCalls mdlCalls;
    plat::ModuleHandle rscs;
    plat::WindowHandle editor;
    // True until the first start-up prompt after binding, which clears it before it tries to start
    // the desktop.
    bool startUp = true;
    DmObj* cfg = nullptr;           // the integration settings (kind 33)
    // Property exchange.
    DmObj* profile = nullptr;       // the module's profile buffer
    plat::Slot<DmObj> profileSlot;  // its handle in requests
    // True only while a property exchange runs; fetchProfile does nothing outside of one.
    bool profileNeeded = false;
    // Keeps the profile request to one per exchange, however many elements match.
    bool profileFetched = false;
    // Whether askFirst puts its question. It starts true in each exchange, and once it is cleared
    // nothing turns it on again before the next exchange.
    bool ask = false;
    // The common stop switch of the nested loops over configurations, entries and elements, read
    // through goOn.
    bool carryOn = false;
    // The status window is given this field's address through statusCancel, so it can change
    // during an exchange without any assignment here. goOn polls it.
    SHORT cancelled = 0;
    // Either null or the same pointer as profile, so it is a mark and not a second object.
    // Emptying one empties the other, and it must not be freed as an object of its own.
    DmObj* pending = nullptr;       // filled from the design file, not yet handed over
};

// The record is built on the first call and shared by the exports and helpers alike, so each
// caller sees the same bindings and the same pending profile.
Module& mod()
{
    static Module m;
    return m;
}

// Only its address counts: moduleFolder takes it to find the folder of this module. It therefore
// has to be an object that lives inside this module.
const char kAnchor = 0;

std::string settingsFile() { return cadbind::moduleFolder(&kAnchor) + kSettingsFile; }

uint32_t cfgWord(std::size_t offset)
{
    return cadbind::cfgWord(mod().cfg, offset);
}

// The handle is kept between calls but checked before each use, since the window can close and
// open again under another handle. The search for the window class runs only when the kept handle
// is no longer a window.
VyxHandle editorWindow()
{
    Module& m = mod();
    if (!plat::isWindow(m.editor))
        m.editor = cadbind::findTopWindow(kEditorWindowClass);
    return m.editor.id;
}

// Three answers count as not running: the plain one, a failed query and a timeout. A desktop that
// does not answer is thus treated like an absent one, and the commands do not go on to send it
// requests.
bool running()
{
    const Module& m = mod();
    if (!m.bound)
        return false;
    const int32_t state = m.suite.isRunning();
    return state != vyxAppIntOpStatusNotRunning && state != vyxAppIntOpStatusFailed &&
           state != vyxAppIntOpStatusTimeOut;
}

// Refills the one settings record in place. Later calls of cfgWord see the flags of the library
// that belongs to file or library, so the record has to be read again when another document is
// opened.
void readSettings(const char* file, const char* library)
{
    Module& m = mod();
    if (m.cfg)
        m.suite.integrationCfg(m.cfg, file, library, kAppType);
}

// Returns the answer of the message box, or 0 when the suite is not bound. Without the binding
// there is neither a message call nor a text resource to show.
int showMessage(UINT textId, UINT type = plat::MB_ICONERROR)
{
    const Module& m = mod();
    if (!m.bound)
        return 0;
    return m.suite.message(plat::WindowHandle{editorWindow()}, m.rscs, type, kCaptionText, textId);
}

std::string rscText(UINT id)
{
    std::string text;
    plat::loadString(mod().rscs, id, text);
    return text;
}

// Gives requests the profile's handle only when it holds values from the design file. The value 0
// stands for no profile, so that an empty buffer is not handed over as if it had been filled.
VyxHandle pendingHandle()
{
    Module& m = mod();
    return m.pending ? m.profileSlot.id() : 0;
}

// Empties the profile's contents but keeps the object and its slot for the next exchange. It runs
// after a request has taken the values, so that they are not sent again with another document.
void forgetPending()
{
    Module& m = mod();
    if (m.pending)
        m.suite.profileFree(m.pending);
    m.pending = nullptr;
}

// One request with the module's fields; the entry takes the pending profile
// when asked to.
struct UstnRequest : cadbind::Request {
    // Evaluates editorWindow for each request, so the request's owner is the window of the moment.
    // The suite's calls must be bound before one is built.
    UstnRequest(int32_t opCmd) : Request(mod().suite.request, opCmd, kAppType, kAppName, editorWindow()) {}
};

// Empty when the request came back without documents, which callers take as nothing chosen.
std::string firstLocalPath(const cadbind::Request& r)
{
    const VyxAppIntDoc* first = r.documentCount() ? r.document(0) : nullptr;
    return first ? cadbind::fieldText(first->achFileSpec) : std::string();
}

// ---- binding --------------------------------------------------------------------------

template <class Function>
bool bindTo(plat::ModuleHandle module, const char* name, Function& out)
{
    return cadbind::bind(module, name, out);
}

// Loads the libraries in a fixed order, the loader first and then utilities, messages and
// requests, and stops at the first failure. What was bound up to then stays in m, so the caller
// has to run unbindAll on any result other than S_OK.
HRESULT bindSuite(Module& m, const std::string& folder)
{
    SuiteCalls& s = m.suite;
    if (const HRESULT hr = m.libraries.loadLoader(folder); hr != S_OK)
        return hr;
    if (const HRESULT hr = m.libraries.load(m.util, folder, "QanUtil.dll"); hr != S_OK)
        return hr;
    if (!bindTo(m.util, "vyxutil_utilGetLanguageDllHandle", s.languageHandle) ||
        !bindTo(m.util, "vyxutil_fileDoesFileExist", s.fileExists) ||
        !bindTo(m.util, "vyxutil_utlParseFileName", s.parseFileName) ||
        !bindTo(m.util, "vyxutil_utlStricmp", s.stricmp) ||
        !bindTo(m.util, "vyxutil_utlAttrUpdateExtractSpecStringByIndex", s.specByIndex) ||
        !bindTo(m.util, "vyxutil_utlAttrUpdateGetSpecIndexByTagName", s.specIndex) ||
        !bindTo(m.util, "vyxutil_utlAttrUpdateReplaceSpecWithValue", s.specReplace) ||
        // Lists of a request are read through their handle.
        !bindTo(m.util, "vyxutil_utlVyxListItem", s.request.listItem))
        return E_FAIL;
    // Needs only the utility library. The texts of messages, questions and the status window are
    // read through this handle later on.
    m.rscs = s.languageHandle("QanRscs");
    if (const HRESULT hr = m.libraries.load(m.msg, folder, "QanMsg.dll"); hr != S_OK)
        return hr;
    if (!bindTo(m.msg, "vyxdmmsg_dialogsStatusMsgDisplay", s.status) ||
        !bindTo(m.msg, "vyxdmmsg_dialogsStatusMsgSetCancelOption", s.statusCancel) ||
        !bindTo(m.msg, "vyxdmmsg_dialogsYesAllNoneQuestion", s.question) ||
        !bindTo(m.msg, "vyxdmmsg_dialogsDisplayMsg", s.message))
        return E_FAIL;
    if (const HRESULT hr = m.libraries.load(m.apint, folder, "QanApInt.dll"); hr != S_OK)
        return hr;
    if (!bindTo(m.apint, "vyxapint_desktopIsRunning", s.isRunning) ||
        !bindTo(m.apint, "vyxapint_desktopStart", s.desktopStart) ||
        !bindTo(m.apint, "vyxapint_appIntOperationProcess", s.request.process) ||
        !bindTo(m.apint, "vyxapint_appIntOperationFree", s.request.free) ||
        !bindTo(m.apint, "vyxapint_appIntDocListAddDoc", s.request.addDoc) ||
        !bindTo(m.apint, "vyxapint_PropertyExchangeGetListByLibraryAndAppType", s.exchangeList) ||
        !bindTo(m.apint, "vyxapint_PropertyExchangeGetCfg", s.exchangeCfg) ||
        !bindTo(m.apint, "vyxapint_AppIntegrationGetCfg", s.integrationCfg) ||
        !bindTo(m.apint, "vyxapint_PartialObjectListFree", s.partialListFree) ||
        !bindTo(m.apint, "vyxapint_ProfileFree", s.profileFree) ||
        !bindTo(m.apint, "vyxapint_AssignValueToProfile", s.assignValue) ||
        !bindTo(m.apint, "vyxapint_BuildValueFromProfile", s.buildValue) ||
        // The profile buffer is an object of the suite, made and ended by it.
        !bindTo(m.apint, "vyxapint_objectAllocInitialize", s.objectAlloc) ||
        !bindTo(m.apint, "vyxapint_objectAllocFree", s.objectFree))
        return E_FAIL;
    return S_OK;
}

// The editor's MDL library: property exchange needs it; the commands do not.
bool bindMdl(Module& m, const std::string& folder)
{
    m.mdl = cadbind::loadLibrary(folder, "USTATION.dll");
    if (!m.mdl)
        return false;
    MdlCalls& c = m.mdlCalls;
    // The chain stops at the first name that cannot be bound. A partly filled table is of no use,
    // because the exchange code calls these pointers without testing them.
    const bool all = bindTo(m.mdl, "mdlScan_initScanlist", c.initScanlist) &&
                     bindTo(m.mdl, "mdlScan_noRangeCheck", c.noRangeCheck) &&
                     bindTo(m.mdl, "mdlScan_initialize", c.scanInitialize) &&
                     bindTo(m.mdl, "mdlScan_file", c.scanFile) &&
                     bindTo(m.mdl, "mdlElmdscr_readToMaster", c.readToMaster) &&
                     bindTo(m.mdl, "mdlTextNode_extract", c.nodeExtract) &&
                     bindTo(m.mdl, "mdlText_extractStringsFromDscr", c.extractStrings) &&
                     bindTo(m.mdl, "mdlElement_getSymbology", c.getSymbology) &&
                     bindTo(m.mdl, "mdlElement_getProperties", c.getProperties) &&
                     bindTo(m.mdl, "mdlElmdscr_element", c.descrElement) &&
                     bindTo(m.mdl, "mdlTextNode_create", c.nodeCreate) &&
                     bindTo(m.mdl, "mdlElement_setSymbology", c.setSymbology) &&
                     bindTo(m.mdl, "mdlElement_setProperties", c.setProperties) &&
                     bindTo(m.mdl, "mdlElmdscr_new", c.descrNew) &&
                     bindTo(m.mdl, "mdlText_addStringsToNodeDscr", c.addStrings) &&
                     bindTo(m.mdl, "mdlElmdscr_validate", c.validate) &&
                     bindTo(m.mdl, "mdlElmdscr_display", c.descrDisplay) &&
                     bindTo(m.mdl, "mdlElmdscr_rewrite", c.descrRewrite) &&
                     bindTo(m.mdl, "mdlElmdscr_freeAll", c.descrFree) &&
                     bindTo(m.mdl, "mdlCnv_fromAsciiToR50", c.toR50) &&
                     bindTo(m.mdl, "mdlElement_read", c.elementRead) &&
                     bindTo(m.mdl, "mdlElement_getType", c.elementType) &&
                     bindTo(m.mdl, "mdlSharedCell_extract", c.sharedCellExtract) &&
                     bindTo(m.mdl, "mdlTag_getElementTags", c.getTags) &&
                     bindTo(m.mdl, "mdlTag_extract", c.tagExtract) &&
                     bindTo(m.mdl, "mdlTag_create", c.tagCreate) &&
                     bindTo(m.mdl, "mdlElement_display", c.elementDisplay) &&
                     bindTo(m.mdl, "mdlElement_rewrite", c.elementRewrite) &&
                     bindTo(m.mdl, "mdlTag_freeElementTags", c.freeTags) &&
                     bindTo(m.mdl, "mdlSystem_getCurrMdlDesc", c.currentDescriptor) &&
                     bindTo(m.mdl, "dlmSystem_callMdlFunction", c.callFunction);
    if (!all) {
        // All or nothing: the library is unloaded and the table cleared, so no pointer into the
        // unloaded code remains.
        plat::unloadModule(m.mdl);
        m.mdl = {};
        m.mdlCalls = {};
    }
    return all;
}

// Serves both the unload and a load that failed halfway, so each step allows for things that were
// not made yet. The order matters: the profile and the settings are ended by calls inside the
// suite's libraries and must go before those are released.
void unbindAll(Module& m)
{
    forgetPending();
    if (m.profile && m.suite.objectFree) {
        // The slot gives up the profile before the object is freed, so no handle in a request can
        // lead to it afterwards.
        m.profileSlot.release();
        m.suite.objectFree(&m.profile);
    }
    m.profile = nullptr;
    if (m.cfg && m.suite.objectFree)
        m.suite.objectFree(&m.cfg);
    m.cfg = nullptr;
    // From here on the function pointers in m.suite lead into released code, which is why the
    // tables are cleared below and the bound flags dropped.
    m.libraries.releaseAll();
    // The editor's library was loaded outside m.libraries, so releaseAll does not cover it and it
    // is unloaded here.
    if (m.mdl)
        plat::unloadModule(m.mdl);
    m.mdl = {};
    m.util = m.msg = m.apint = {};
    m.suite = {};
    m.mdlCalls = {};
    m.bound = m.mdlBound = false;
}

// ---- library open and hand-over ---------------------------------------------------------------

int libraryOpen(char* buffer)
{
    // Lets the user check out a document and puts its local path into buffer, which is both input
    // and output with VYX3USTN_PATH_SIZE bytes. NOT_HANDLED covers a desktop that is not running,
    // a setting that turns this off, a request for the host's own dialog and a path that cannot be
    // used.
    Module& m = mod();
    if (!running() || (cfgWord(kCfgOptFlags) & kOptNoLibraryOpen))
        return VYX3USTN_NOT_HANDLED;
    int32_t status = 0;
    std::string path;
    // A chosen file of the wrong type brings the request up again. The request is built anew in
    // each round, so nothing of the refused choice is left in it.
    do {
        UstnRequest r(vyxAppIntOpCmdCheckout);
        r.op().u.doc.opFlags = 0x0b | ((cfgWord(kCfgOptFlags) & kOptAskCheckout) ? VYXAPPINT_OP_ASK_COPY : 0);
        r.op().u.doc.maxDocs = 1;
        status = r.process();
        path = firstLocalPath(r);
    } while (status == vyxAppIntOpStatusBadFileType);
    if (status == vyxAppIntOpStatusUseHostOpen || status == vyxAppIntOpStatusFailed)
        return VYX3USTN_NOT_HANDLED;
    // Nothing was chosen in the library. The path the caller passed in still counts if that file
    // exists, and the answer then is to open it locally.
    if (path.empty()) {
        const std::string given = buffer ? cadbind::fieldText(buffer, VYX3USTN_PATH_SIZE) : std::string();
        return !given.empty() && m.suite.fileExists(given.c_str()) ? VYX3USTN_OPEN_LOCAL
                                                                   : VYX3USTN_NOTHING_TO_OPEN;
    }
    // The path must be shorter than the buffer, since the terminator needs the last byte. On this
    // exit the caller's buffer is still as it was.
    if (!buffer || !m.suite.fileExists(path.c_str()) || path.size() >= VYX3USTN_PATH_SIZE)
        return VYX3USTN_NOT_HANDLED;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    // The settings follow the document just fetched, so the refusals and options that apply from
    // here on are those of its library.
    readSettings(path.c_str(), nullptr);
    return VYX3USTN_OPEN_FETCHED;
}

// The library name goes along only when a document is added; a checkin passes null. Pending
// profile values travel with the document and are dropped after the request, whatever its status.
void handOverRequest(int32_t opCmd, const char* file, const std::string& library)
{
    UstnRequest r(opCmd);
    r.addDocument(file, opCmd == vyxAppIntOpCmdAddDocument ? library.c_str() : nullptr, vyxAppIntHostDocCadEditor,
                  pendingHandle());
    r.op().u.doc.opFlags = opCmd == vyxAppIntOpCmdCheckin ? VYXAPPINT_OP_CHECKIN_OPTIONS : VYXAPPINT_OP_ASK_COPY;
    r.process();
    forgetPending();
}

// Offers the file being closed to the library, in one of three ways: a tracked file is checked in,
// a file with a given library is added there, and for the rest the user is asked. It returns the
// desktop's state when that is not running and 0 otherwise.
int handOver(const char* file, const char* library)
{
    // Has to come before the running test, because this call is what starts the desktop the first
    // time.
    vyx3ustn_dlmProcessStartUpPrompt();
    if (!running())
        return vyx3ustn_dlmIsRunning();
    if ((cfgWord(kCfgOptFlags) & kOptNoHandOver) || !file || !*file)
        return 0;
    // vyx3ustn_dlmDocIsTracked copies up to 101 bytes with the terminator and takes no size, so
    // its callers need a buffer of this length.
    char tracked[101] = {};
    if (vyx3ustn_dlmDocIsTracked(tracked, file)) {
        handOverRequest(vyxAppIntOpCmdCheckin, file, {});
    } else if (library && *library) {
        handOverRequest(vyxAppIntOpCmdAddDocument, file, library);
    } else {
        char chosen[VYX3USTN_PATH_SIZE] = {};
        const int option = vyx3ustn_dlmDocAskCloseOption(file, 1);
        if (option == VYXAPPINT_CLOSE_ADD)
            vyx3ustn_dlmLibrarySelect(chosen);
        else if (option == VYXAPPINT_CLOSE_DELETE)
            vyx3ustn_dlmDeleteFile(file);
        handOverRequest(vyxAppIntOpCmdAddDocument, file, chosen);
    }
    return 0;
}

// The shared opening of every command: 1 when the command may go on.
bool commandMayRun(const char* file, uint32_t refusedBit = 0)
{
    // An empty file name ends the command silently, before the desktop is started for it.
    if (!file || !*file)
        return false;
    // Starts the desktop if this is the first command, and reads the settings that the refusal
    // test below depends on.
    vyx3ustn_dlmProcessStartUpPrompt();
    if (!running()) {
        showMessage(kNotRunningText);
        return false;
    }
    // A refusedBit of 0 means that the command cannot be refused by the settings.
    if (refusedBit && (cfgWord(kCfgCmdFlags) & refusedBit)) {
        showMessage(kRefusedText);
        return false;
    }
    return true;
}

// Shared by placing a cell and attaching a reference: the user picks one document to copy out, and
// its path is written to outPath. The return value is the desktop's state and does not say whether
// a file was chosen; callers see that from outPath.
int copyOne(char* outPath, const char* given, uint32_t refusedBit, const char* extensions)
{
    // Cleared before the first exit, so a refused, cancelled or failed command leaves an empty
    // path and not the caller's old bytes.
    if (outPath)
        outPath[0] = '\0';
    if (!commandMayRun(given, refusedBit))
        return 0;
    UstnRequest r(vyxAppIntOpCmdCopy);
    r.op().u.doc.opFlags = 0x0e;
    cadbind::setField(r.op().u.doc.achFileSpec, extensions ? extensions : "");
    cadbind::setField(r.op().u.doc.achPrompt, cadbind::folderPart(given));
    r.op().u.doc.maxDocs = 1;
    r.process();
    const std::string path = firstLocalPath(r);
    if (outPath && !path.empty() && path.size() < VYX3USTN_PATH_SIZE && mod().suite.fileExists(path.c_str()))
        std::memcpy(outPath, path.c_str(), path.size() + 1);
    return vyx3ustn_dlmIsRunning();
}

// ---- property exchange -------------------------------------------------------------------------

struct Entry {
    // The strings are copies, but raw points into the configuration object. An Entry is therefore
    // good only until that object is filled with the next configuration or freed.
    uint32_t direction;
    uint32_t valueMode;
    bool textNodes;
    std::string valueSpec, cellName, tagSpec;
    const unsigned char* raw;
};

// Takes an entry apart from its bytes. The low three bits of the first word are the direction and
// the next three the value mode: a word of 10 (binary 001 010) gives direction 2, to the design,
// and mode 1, append. Bit 0 of the second word chooses text nodes over cells. The index must be
// below kExchangeEntryCount.
Entry entryAt(const DmObj* cfg, std::size_t i)
{
    const unsigned char* e = reinterpret_cast<const unsigned char*>(cfg) + kExchangeEntries + i * kExchangeEntrySize;
    uint32_t flags = 0, flags2 = 0;
    // The words are copied out byte by byte because the record is only a byte block here, with no
    // type that would allow reading them directly.
    std::memcpy(&flags, e, 4);
    std::memcpy(&flags2, e + 4, 4);
    auto text = [&](std::size_t at) { return cadbind::fieldText(reinterpret_cast<const char*>(e + at), kEntryTextSize); };
    return Entry{flags & 7, (flags >> 3) & 7, (flags2 & 1) != 0, text(kEntryValueSpec), text(kEntryCellName),
                 text(kEntryTagSpec), e};
}

// Direction 1 writes into the design and any other value reads from it. An entry with direction 3
// serves both, while one with neither bit, such as an unused entry of 0, serves none.
bool entryCovers(const Entry& e, int direction)
{
    if (direction == 1)
        return e.direction == kEntryToDesign || e.direction == (kEntryToDesign | kEntryToLibrary);
    return e.direction == kEntryToLibrary || e.direction == (kEntryToDesign | kEntryToLibrary);
}

// Called by the element visitors just before they need values, so an exchange that meets no
// matching element sends no request at all. The request is given the slot of the module's own
// profile buffer.
void fetchProfile(const char* file, const char* library)
{
    Module& m = mod();
    if (!m.profileNeeded || m.profileFetched)
        return;
    // Set before the request is made, so a request that fails is not repeated for each further
    // element.
    m.profileFetched = true;
    UstnRequest r(vyxAppIntOpCmdGetProfile);
    r.addDocument(file, library, vyxAppIntHostDocCadEditor, m.profileSlot.id());
    r.process();
}

// The value of the entry built from the profile and composed with present.
std::string composedValue(const Entry& e, const std::string& present)
{
    // One buffer serves both ways: the entry's specification goes in and buildValue replaces it
    // with the finished text. The profile must have been fetched before this point.
    char built[VYXAPINT_SPEC_TEXT_SIZE] = {};
    cadbind::setField(built, sizeof built, e.valueSpec);
    mod().suite.buildValue(built, mod().profile);
    switch (e.valueMode) {
    // The text already in the element comes first: with "A" present and "B" built the result is
    // "AB". Running the same exchange again appends once more.
    case kValueAppend: return present + built;
    // The result is an empty text whatever the profile holds, which clears the element.
    case kValueEmpty: return std::string();
    case kValueReplace:
    default: return built;
    }
}

// Asks the question when asking is on: false when the element is to be left.
bool askFirst(UINT textId, const char* first, const char* second = nullptr)
{
    Module& m = mod();
    if (!m.ask)
        return true;
    const int answer = second ? m.suite.question(plat::WindowHandle{editorWindow()}, m.rscs, textId, first, second)
                              : m.suite.question(plat::WindowHandle{editorWindow()}, m.rscs, textId, first);
    // Ends the questions for the rest of the exchange, not just for this entry, and this element
    // goes ahead.
    if (answer == kAnswerYesToAll)
        m.ask = false;
    if (answer == kAnswerNone) {
        // Stops the whole exchange, since goOn reads this flag in each of the nested loops; a
        // plain no only returns false to the caller.
        m.carryOn = false;
        return false;
    }
    return answer != kAnswerNo;
}

bool goOn()
{
    Module& m = mod();
    // A cancel in the status window is turned into the lasting stop flag here, at the next loop
    // step. An element already in work is finished first.
    if (m.cancelled)
        m.carryOn = false;
    return m.carryOn;
}

// Callbacks belong to the editor's MDL application and cannot be called like C functions, so they
// go through the editor with the current descriptor. A null callback is simply skipped.
void callMdl(void* function, intptr_t first, intptr_t second)
{
    const MdlCalls& c = mod().mdlCalls;
    if (function)
        c.callFunction(c.currentDescriptor(), function, first, second);
}

// The positions the scan gives in batches of at most 50; visit returns false
// to end the batch.
template <class Visit>
void scanBatches(MdlScanList& list, Visit visit)
{
    const MdlCalls& c = mod().mdlCalls;
    uint32_t positions[kScanBatch];
    int more = 0;
    do {
        int32_t count = 0;
        // The list carries the resume position from one call to the next, so the same object has
        // to be used for the whole scan and must not be set up again in between.
        more = c.scanFile(positions, &count, kScanBatch, &list);
        for (int32_t i = 0; i < count && i < kScanBatch && goOn(); ++i)
            if (!visit(positions[i]))
                break;
    } while (more == MDL_SCAN_BUFFER_FULL && goOn());
}

MdlScanList scanFor(uint8_t type)
{
    const MdlCalls& c = mod().mdlCalls;
    MdlScanList list{};
    c.initScanlist(&list);
    c.noRangeCheck(&list);
    // The type mask is four words of 32 bits. Text nodes are type 7, so 7 / 32 = 0 and 7 % 32 = 7
    // set bit 7 of the first word.
    list.typeMask[type / 32] |= 1u << (type % 32);
    c.scanInitialize(kActiveFile, &list);
    return list;
}

// Replaces the text of the nodes an entry names with values from the profile. The text is not
// edited in place: a new node is built from the old one's template, placement, symbology and
// properties, filled with the composed text and then written over the old position.
void writeTextNodes(const Entry& e, const char* file, const char* library, void* textCallback)
{
    Module& m = mod();
    const MdlCalls& c = m.mdlCalls;
    MdlScanList list = scanFor(MDL_TYPE_TEXT_NODE);
    scanBatches(list, [&](uint32_t position) {
        MdlDescr* old = nullptr;
        if (c.readToMaster(&old, position, kActiveFile) <= 0 || !old)
            return false;
        MdlTextNodeInfo info{};
        c.nodeExtract(&info, old);
        char number[16];
        // The entry's specification names nodes by number in the place where a cell entry has tag
        // names, so node 12 is looked up as the text "12".
        std::snprintf(number, sizeof number, "%d", info.nodeNumber);
        int index = 0;
        if (FAILED(m.suite.specIndex(&index, e.tagSpec.c_str(), number))) {
            c.descrFree(&old);
            return true;   // not one of the entry's nodes: the batch goes on
        }
        if (!askFirst(kAskNodeWrite, number)) {
            c.descrFree(&old);
            return false;
        }
        std::vector<char> strings(kNodeTextSize, '\0');
        c.extractStrings(strings.data(), static_cast<int32_t>(strings.size()), old);
        MdlSymbology symbology{};
        MdlProperties properties{};
        // Read from the old element and set again on the new one below, so that colour, weight,
        // style, level and graphic group stay as they were.
        c.getSymbology(&symbology, c.descrElement(old));
        c.getProperties(&properties, c.descrElement(old));
        // Done only now, after the node has matched and the user has agreed, and before
        // composedValue, which reads the profile.
        fetchProfile(file, library);
        const std::string text = composedValue(e, cadbind::fieldText(strings.data(), strings.size()));

        std::vector<unsigned char> element(MDL_ELEMENT_BYTES, 0);
        MdlDescr* replacement = nullptr;
        callMdl(textCallback, reinterpret_cast<intptr_t>(&info), 1);
        // These calls return 0 on success and the chain stops at the first failure. The old node
        // is then neither erased nor rewritten, and the file keeps its text.
        if (c.nodeCreate(element.data(), c.descrElement(old), &info) == 0 &&
            c.setSymbology(element.data(), &symbology) == 0 && c.setProperties(element.data(), &properties) == 0 &&
            c.descrNew(&replacement, nullptr, element.data()) == 0) {
            callMdl(textCallback, info.nodeNumber, 0);
            if (c.addStrings(replacement, text.c_str(), &info) == 0 && c.validate(replacement, kActiveFile) == 0) {
                // Drawing and rewriting start only when the replacement is filled and valid, so a
                // failure up to here changes nothing on screen or in the file.
                c.descrDisplay(old, kActiveFile, MDL_DRAW_ERASE);
                c.descrDisplay(replacement, kActiveFile, MDL_DRAW_NORMAL);
                c.descrRewrite(replacement, old, position);
            }
        }
        // Runs whether or not the replacement worked, so the callback gets its closing call after
        // each opening one.
        callMdl(textCallback, reinterpret_cast<intptr_t>(&info), 0);
        c.descrFree(&replacement);
        c.descrFree(&old);
        return true;
    });
}

void assignToProfile(const Entry& e, const std::string& filled)
{
    Module& m = mod();
    int32_t changed = 0;
    m.suite.assignValue(&changed, m.profile, e.raw, kAppType, filled.c_str());
    // The profile counts as pending only when the assignment reports a change. Otherwise later
    // requests carry no profile on account of this entry.
    if (changed == 1)
        m.pending = m.profile;
}

// Collects the texts of an entry's nodes into one specification and assigns it to the profile
// once, after the scan. A single value can thus be put together from several nodes.
void readTextNodes(const Entry& e, const char* file, const char* library)
{
    Module& m = mod();
    const MdlCalls& c = m.mdlCalls;
    // The working copy is shared by the whole scan, and each matching node replaces its own part
    // of it. Parts whose node was not found keep their specification text.
    char working[VYXAPINT_SPEC_TEXT_SIZE] = {};
    cadbind::setField(working, sizeof working, e.tagSpec);
    bool read = false;
    MdlScanList list = scanFor(MDL_TYPE_TEXT_NODE);
    scanBatches(list, [&](uint32_t position) {
        MdlDescr* node = nullptr;
        if (c.readToMaster(&node, position, kActiveFile) <= 0 || !node)
            return false;
        std::vector<char> strings(kNodeTextSize, '\0');
        c.extractStrings(strings.data(), static_cast<int32_t>(strings.size()), node);
        MdlTextNodeInfo info{};
        c.nodeExtract(&info, node);
        c.descrFree(&node);
        char number[16];
        std::snprintf(number, sizeof number, "%d", info.nodeNumber);
        int index = 0, start = 0, length = 0;
        char tag[VYXAPINT_SPEC_TEXT_SIZE] = {};
        // Index and place are looked up in the working copy and not in the entry, because earlier
        // replacements can have changed its length and moved the parts that follow.
        if (FAILED(m.suite.specIndex(&index, working, number)) ||
            FAILED(m.suite.specByIndex(tag, sizeof tag, &start, &length, working, index)))
            return true;
        if (!askFirst(kAskNodeRead, e.tagSpec.c_str()))
            return false;
        m.suite.specReplace(working, sizeof working, cadbind::fieldText(strings.data(), strings.size()).c_str(),
                            tag, start, length);
        read = true;
        return true;
    });
    // Without a matching node there is nothing to assign, so neither the profile request nor the
    // assignment is made.
    if (read) {
        fetchProfile(file, library);
        assignToProfile(e, working);
    }
}

// The string belongs to the MDL library and is released by the application's callback, which gets
// the address of the pointer. The pointer is cleared afterwards, so a second call does nothing.
void releaseTagString(MdlTag& tag, void* tagCallback)
{
    if (tag.string)
        callMdl(tagCallback, reinterpret_cast<intptr_t>(&tag.string), 0);
    tag.string = nullptr;
}

// Handles the entries that name a cell. The scan finds cells and shared cells of that name; with
// direction 1 their string tags get composed values, otherwise the tag values are gathered and
// assigned to the profile.
void exchangeCells(const Entry& e, int direction, const char* file, const char* library, void* tagCallback)
{
    Module& m = mod();
    const MdlCalls& c = m.mdlCalls;
    // An entry without a cell name selects nothing, so no scan is started for it.
    if (e.cellName.empty())
        return;
    LONG opened = 1;
    m.suite.status(plat::WindowHandle{editorWindow()}, &opened, m.rscs, kVyxStatusSetText, 0, kStatusCells,
                   e.cellName.c_str());
    std::string upper = e.cellName;
    for (char& ch : upper)
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
    char padded[8];
    // Pads or cuts the name to exactly six characters: "AB" becomes "AB" and four blanks, and
    // "ABCDEFGH" becomes "ABCDEF". Radix-50 packs three characters into 16 bits, so six fill the
    // two words of r50Name.
    std::snprintf(padded, sizeof padded, "%-6.6s", upper.c_str());
    MdlScanList list{};
    c.initScanlist(&list);
    c.noRangeCheck(&list);
    // Cells are type 2, bit 2 of the first word. Shared cells are type 35, and 35 / 32 = 1 and 35
    // % 32 = 3 put them at bit 3 of the second word.
    list.typeMask[MDL_TYPE_CELL / 32] |= 1u << MDL_TYPE_CELL;
    list.typeMask[MDL_TYPE_SHARED_CELL / 32] |= 1u << (MDL_TYPE_SHARED_CELL % 32);
    list.byName = 1;
    c.toR50(6, padded, list.r50Name);
    c.scanInitialize(kActiveFile, &list);

    // Returning false ends only the current batch. This flag makes the later batches end at their
    // first position too, so the user is not asked again for this entry.
    bool finished = false;
    char working[VYXAPINT_SPEC_TEXT_SIZE] = {};
    scanBatches(list, [&](uint32_t position) {
        if (finished)
            return false;
        std::vector<unsigned char> element(MDL_ELEMENT_BYTES, 0);
        if (c.elementRead(element.data(), kActiveFile, position) != 0)
            return true;
        // Shared cells carry a name of their own that can be longer than six characters, so it is
        // compared in full, without regard to case.
        if (c.elementType(element.data()) == MDL_TYPE_SHARED_CELL) {
            char name[65] = {};
            c.sharedCellExtract(name, sizeof name, element.data());
            if (m.suite.stricmp(name, upper.c_str()) != 0)
                return true;
        }
        if (!askFirst(direction == 1 ? kAskCellWrite : kAskCellRead, e.cellName.c_str(), e.tagSpec.c_str())) {
            finished = true;
            return false;
        }
        fetchProfile(file, library);
        MdlTagList* tags = nullptr;
        int32_t count = 0;
        if (c.getTags(&tags, &count, position, kActiveFile) != 0)
            return true;
        // Each cell starts again from the entry's specification, so values of one cell do not slip
        // into the text assigned for the next.
        cadbind::setField(working, sizeof working, e.tagSpec);
        bool changed = false;
        for (int32_t i = 0; i < count; ++i) {
            MdlTag tag{};
            if (c.tagExtract(&tag, tags, i) != 0)
                continue;
            int index = 0, start = 0, length = 0;
            char field[VYXAPINT_SPEC_TEXT_SIZE] = {};
            // Only string tags whose name occurs in the entry take part; tags of other types are
            // passed over in both directions.
            const bool named = tag.valueType == MDL_TAG_STRING &&
                               SUCCEEDED(m.suite.specIndex(&index, e.tagSpec.c_str(), tag.name));
            if (named && direction == 1) {
                const std::string present = tag.string ? tag.string : "";
                const std::string value = composedValue(e, present);
                // A tag that already has the wanted value is left alone, which spares the redraw
                // and the rewrite.
                if (value != present) {
                    std::vector<unsigned char> tagElement(MDL_ELEMENT_BYTES, 0);
                    std::vector<unsigned char> oldElement(MDL_ELEMENT_BYTES, 0);
                    // Both the old element and the new one must be at hand before anything is
                    // erased or written, so a failure leaves the tag as it is.
                    if (c.elementRead(oldElement.data(), kActiveFile, tag.tagPosition) == 0 &&
                        c.tagCreate(tagElement.data(), &tag, value.c_str()) == 0) {
                        c.elementDisplay(oldElement.data(), MDL_DRAW_ERASE);
                        c.elementDisplay(tagElement.data(), MDL_DRAW_NORMAL);
                        c.elementRewrite(tagElement.data(), oldElement.data(), tag.tagPosition);
                    }
                }
            } else if (named && SUCCEEDED(m.suite.specIndex(&index, working, tag.name)) &&
                       SUCCEEDED(m.suite.specByIndex(field, sizeof field, &start, &length, working, index))) {
                m.suite.specReplace(working, sizeof working, tag.string ? tag.string : "", field, start, length);
                changed = true;
            }
            if (tag.string || tag.valueType == MDL_TAG_BINARY)
                releaseTagString(tag, tagCallback);
        }
        c.freeTags(&tags);
        // Assigned once for each cell, after its tags have been gone through, and only if at least
        // one of them filled a part.
        if (direction == 0 && changed)
            assignToProfile(e, working);
        return true;
    });
}

} // namespace

// ---- binding and life --------------------------------------------------------------------------

int32_t vyx3ustn_dlmLoadLibraryCalls(void)
{
    // A second call while bound returns S_OK and changes nothing. After a failure everything done
    // so far is undone, so the call can be repeated later.
    Module& m = mod();
    if (m.bound)
        return S_OK;
    const std::string folder = cadbind::moduleFolder(&kAnchor);
    if (const HRESULT hr = bindSuite(m, folder); hr != S_OK) {
        unbindAll(m);
        return hr;
    }
    // Both objects are made by the suite and ended by it in unbindAll. Null pointers are tested
    // too, because the code further on uses the profile without checking it.
    if (m.suite.objectAlloc(&m.profile, 0, kProfileKind, nullptr) != S_OK || !m.profile ||
        m.suite.objectAlloc(&m.cfg, 0, kCfgKind, nullptr) != S_OK || !m.cfg) {
        unbindAll(m);
        return E_OUTOFMEMORY;
    }
    // Gives the profile the handle by which requests refer to it, through pendingHandle and
    // fetchProfile.
    m.profileSlot = plat::Slot<DmObj>::adopt(m.profile);
    m.bound = true;
    // The result is only noted and does not fail the load: without the editor's library the file
    // commands still work, and just the property exchange stays off.
    m.mdlBound = bindMdl(m, folder);
    m.startUp = true;
    return S_OK;
}

int32_t vyx3ustn_dlmUnloadLibraryCalls(void)
{
    unbindAll(mod());
    return 0;
}

int initialize(const char*, const char*, void*, uint32_t version)
{
    // Versions up to and including 0x700 are accepted. This check needs no bound library, as it
    // shows its message through the platform and not through the suite.
    if (version > 0x700) {
        plat::messageBox(plat::focusWindow(), "vyx3ustn lib: version must be 7.0.0", "ERROR", plat::MB_ICONERROR);
        return -1;
    }
    return 0;
}

// Posts the close message and returns without waiting, so the window is still open when the caller
// goes on.
void vyx3ustn_dlmShutdown(void)
{
    // The editor's message loop ends with its main window.
    if (const VyxHandle window = editorWindow())
        plat::postMessage(plat::WindowHandle{window}, plat::WM_CLOSE);
}

// Returns the suite's own status value, not a yes or no; running() turns it into one and also
// counts failures and timeouts as not running.
int vyx3ustn_dlmIsRunning(void)
{
    return mod().bound ? mod().suite.isRunning() : vyxAppIntOpStatusNotRunning;
}

int vyx3ustn_dlmGetMessage(char* buffer, int size, int type)
{
    if (!buffer || size <= 0)
        return 0;
    // Types 1 to 3 map to the texts 16501 to 16503. Another type gives an empty text, and the
    // return value is 0 in either case.
    const std::string text = type >= 1 && type <= 3 ? rscText(16500 + static_cast<UINT>(type)) : std::string();
    cadbind::setField(buffer, static_cast<std::size_t>(size), text);
    return 0;
}

void vyx3ustn_dlmProcessStartUpPrompt(void)
{
    Module& m = mod();
    if (!m.bound || !m.startUp)
        return;
    // Cleared before the start is tried, so a desktop that does not come up is not started again
    // by each further command. Loading the libraries anew sets it again.
    m.startUp = false;
    m.suite.desktopStart(editorWindow());
    if (running()) {
        // The settings can be read only through a running desktop, so this first reading happens
        // here and not when the libraries are bound.
        readSettings(nullptr, nullptr);
        plat::bringWindowForward(plat::WindowHandle{editorWindow()});
    }
}

int vyx3ustn_dlmStartUpDo(char* buffer)
{
    vyx3ustn_dlmProcessStartUpPrompt();
    return running() ? libraryOpen(buffer) : VYX3USTN_NOT_HANDLED;
}

int vyx3ustn_dlmCmdPlantDesignPromptForOpenDlg(void)
{
    Module& m = mod();
    if (!running())
        return 0;
    return m.suite.message(plat::WindowHandle{editorWindow()}, m.rscs, plat::MB_YESNO | plat::MB_ICONINFORMATION,
                           kPromptCaption, kPromptText) == plat::IDYES
               ? 1
               : 0;
}

// ---- commands ----------------------------------------------------------------------------------

int vyx3ustn_dlmCmdFileOpen(char* buffer, const char* library)
{
    // The buffer names the design being left on entry and the one to open on return. It is copied
    // first because the hand-over must be finished before libraryOpen writes the new path into it.
    const std::string current = buffer ? cadbind::fieldText(buffer, VYX3USTN_PATH_SIZE) : std::string();
    handOver(current.c_str(), library);
    return running() ? libraryOpen(buffer) : VYX3USTN_NOT_HANDLED;
}

int vyx3ustn_dlmCmdCloseDesign(char* buffer, const char* library) { return vyx3ustn_dlmCmdFileOpen(buffer, library); }

int vyx3ustn_dlmCmdNewFile(const char* file, const char* library) { return handOver(file, library); }

int vyx3ustn_dlmCmdExit(const char* file, const char* library)
{
    handOver(file, library);
    // The answer is the same whether or not the file was handed over, so a missing desktop does
    // not hold up the exit.
    return VYX3USTN_NOTHING_TO_OPEN;
}

int vyx3ustn_dlmCmdPlaceCell(char* outPath, const char* cellLibrary)
{
    return copyOne(outPath, cellLibrary, kRefusePlaceCell, "CEL!");
}

int vyx3ustn_dlmCmdAttachReference(char* outPath, const char* referenceFile)
{
    return copyOne(outPath, referenceFile, kRefuseAttachReference, nullptr);
}

// Copies several documents out of the library and returns their paths in one text. The function is
// not told the size of list, so the caller must size it for most.
int vyx3ustn_dlmCmdFileCopyFromLibrary(const char* file, char* list, int most)
{
    if (list)
        list[0] = '\0';
    if (!commandMayRun(file, kRefuseCopy))
        return 0;
    UstnRequest r(vyxAppIntOpCmdCopy);
    r.op().u.doc.opFlags = VYXAPPINT_OP_SELECT;
    cadbind::setField(r.op().u.doc.achPrompt, cadbind::folderPart(file));
    r.op().u.doc.maxDocs = most > 0 ? static_cast<uint32_t>(most) : 0;
    r.process();
    // The list holds at most `most` paths of 261 bytes, each with its mark.
    std::string out;
    // The loop counts documents, not written paths: one whose file does not exist is left out and
    // still uses up a place. With most at 0 or below the list stays empty.
    for (uint32_t i = 0; list && i < r.documentCount() && static_cast<int>(i) < most; ++i) {
        const VyxAppIntDoc* doc = r.document(i);
        const std::string path = doc ? cadbind::fieldText(doc->achFileSpec) : std::string();
        if (!path.empty() && mod().suite.fileExists(path.c_str()))
            out += path + '\x03';
    }
    if (list)
        std::memcpy(list, out.c_str(), out.size() + 1);
    return vyx3ustn_dlmIsRunning();
}

int vyx3ustn_dlmCmdVyxCommand(const char* file)
{
    if (!commandMayRun(file))
        return 0;
    {
        UstnRequest r(vyxAppIntOpCmdChooseCommand);
        r.addDocument(file, nullptr, vyxAppIntHostDocCadEditor, pendingHandle());
        r.op().u.doc.maxDocs = 1;
        // Cleared after addDocument, so that a value that call may leave in the flag does not
        // reach the request.
        r.op().callFlags &= ~VYXAPPINT_CALL_DOCS_GIVEN;
        r.process();
    }
    // The inner block has ended the request by now. The profile is emptied only when no request
    // object refers to it any more.
    forgetPending();
    return vyx3ustn_dlmIsRunning();
}

int vyx3ustn_dlmCmdVyxUpdate(const char* file)
{
    if (!commandMayRun(file, kRefuseUpdate))
        return 0;
    char library[101] = {};
    // Only a document that carries a library name can be updated; the others get a message and no
    // request is sent.
    if (!vyx3ustn_dlmDocIsTracked(library, file)) {
        showMessage(kNotTrackedText);
        return vyx3ustn_dlmIsRunning();
    }
    {
        UstnRequest r(vyxAppIntOpCmdUpdateLibrary);
        r.addDocument(file, nullptr, vyxAppIntHostDocCadEditor, pendingHandle());
        r.process();
    }
    forgetPending();
    return vyx3ustn_dlmIsRunning();
}

// ---- document services -------------------------------------------------------------------------

int vyx3ustn_dlmDocAskCloseOption(const char* file, int mode)
{
    if (!mod().bound)
        return 0;
    UstnRequest r(vyxAppIntOpCmdAskAddOption);
    cadbind::setField(r.op().u.doc.achFileSpec, file ? file : "");
    r.op().u.doc.closeReason = 1;
    r.op().u.doc.opFlags = (mode & 1) ? VYXAPPINT_OP_OTHER_FILES : 0;
    r.process();
    // The choice comes back in the same record that held the question, so it has to be read before
    // the request object goes out of scope.
    return r.op().u.doc.closeChoice;
}

int vyx3ustn_dlmDocGetTrackingValue(char* out, int size, const char* name, const char* file)
{
    if (out && size > 0)
        out[0] = '\0';
    if (!mod().bound)
        return vyxAppIntOpStatusNotRunning;
    UstnRequest r(vyxAppIntOpCmdGetTrackingValue);
    cadbind::setField(r.op().u.tracking.achValueName, name ? name : "");
    cadbind::setField(r.op().u.tracking.achFileSpec, file ? file : "");
    const int32_t status = r.process();
    // Copied whatever the status is, so a caller that ignores the status has to judge by the text,
    // as vyx3ustn_dlmDocIsTracked does.
    if (out && size > 0)
        cadbind::setField(out, static_cast<std::size_t>(size), cadbind::fieldText(r.op().u.tracking.achValue));
    return status;
}

int vyx3ustn_dlmDocSetTrackingValue(const char* value, const char* name, const char* file)
{
    if (!mod().bound)
        return vyxAppIntOpStatusNotRunning;
    UstnRequest r(vyxAppIntOpCmdSetTrackingValue);
    cadbind::setField(r.op().u.tracking.achValue, value ? value : "");
    cadbind::setField(r.op().u.tracking.achValueName, name ? name : "");
    cadbind::setField(r.op().u.tracking.achFileSpec, file ? file : "");
    return r.process();
}

// A file counts as tracked when its tracking value for the library name is not empty. An unbound
// suite or a failed request also gives an empty value and so reads as not tracked. library may be
// null; otherwise it needs room for 101 bytes.
int vyx3ustn_dlmDocIsTracked(char* library, const char* file)
{
    char value[101] = {};
    vyx3ustn_dlmDocGetTrackingValue(value, sizeof value, kTrackedLibrary, file);
    if (!value[0])
        return 0;
    if (library)
        std::memcpy(library, value, std::strlen(value) + 1);
    return 1;
}

int vyx3ustn_dlmLibrarySelect(char* library)
{
    if (library)
        library[0] = '\0';
    if (!mod().bound)
        return vyxAppIntOpStatusNotRunning;
    UstnRequest r(vyxAppIntOpCmdLibrarySelect);
    const int32_t status = r.process();
    // Writes at most 65 bytes, so the caller's buffer must have at least that size.
    if (library)
        cadbind::setField(library, 65, cadbind::fieldText(r.op().u.library.achLibrary));
    return status;
}

int32_t vyx3ustn_dlmDeleteFile(const char* path)
{
    // The tests run from left to right, so remove is not reached with a null or empty path; both
    // give E_FAIL, like a file that cannot be deleted.
    return path && *path && std::remove(path) == 0 ? S_OK : E_FAIL;
}

// ---- settings file -----------------------------------------------------------------------------

int32_t vyx3ustn_dlmReadAutoCommandFromIni(char* out, int kind, int n)
{
    return ustn::readCommand(out, settingsFile(), "AutoCommands", ustn::autoCommandKey(kind, n));
}

int32_t vyx3ustn_dlmReadMdlAppCommandFromIni(char* out, const char* mdlApplication, const char* key)
{
    // Both names are needed to form the section and the key. If one is missing, out is emptied so
    // that the caller does not run an old command.
    if (!mdlApplication || !key) {
        if (out)
            out[0] = '\0';
        return E_FAIL;
    }
    return ustn::readCommand(out, settingsFile(), ustn::mdlAppSection(mdlApplication), key);
}

// ---- property exchange -------------------------------------------------------------------------

int vyx3ustn_dlmPropertyExchange(int direction, int, const char* file, const char* library, void* tagCallback,
                                 void* textCallback)
{
    Module& m = mod();
    if (!running() || !m.mdlBound || !file || !*file)
        return 0;
    m.profileNeeded = true;
    // The fields are set afresh for each exchange, so a cancel, a yes to all or a fetched profile
    // of the last one has no effect on this one.
    m.profileFetched = false;
    m.ask = true;
    m.cancelled = 0;
    // Values read earlier and not yet handed over are kept, so several readings can add up in one
    // profile; otherwise the exchange starts with an empty one.
    if (!m.pending)
        m.suite.profileFree(m.profile);

    // Zeroed, so that freeing the list at the end is given an empty list when the call below did
    // not fill it.
    VyxList configurations{};
    LONG opened = 0;
    const plat::WindowHandle owner{editorWindow()};
    if (m.suite.exchangeList(&configurations, library, kAppType) == S_OK && configurations.dwNumInList > 0) {
        m.suite.statusCancel(&m.cancelled, 1);
        m.suite.status(owner, &opened, m.rscs, kVyxStatusSetText, 0, kStatusExchange);
        m.suite.status(owner, &opened, m.rscs, kVyxStatusToTop, 0, 0);
        m.carryOn = true;
        // One object serves the whole loop and is refilled for each configuration. If it cannot be
        // made, the loop does not start.
        DmObj* cfg = nullptr;
        m.suite.objectAlloc(&cfg, 0, kExchangeCfgKind, nullptr);
        for (uint32_t i = 0; cfg && i < configurations.dwNumInList && goOn(); ++i) {
            const auto* item =
                static_cast<const char*>(m.suite.request.listItem(&configurations, i, kPartialObjectSize));
            if (!item)
                break;
            const std::string name = cadbind::fieldText(item + kObjectName, 65);
            if (m.suite.exchangeCfg(cfg, library, name.c_str()) != S_OK)
                continue;
            uint32_t mode = 0;
            std::memcpy(&mode, reinterpret_cast<const unsigned char*>(cfg) + kExchangeMode, 4);
            // The low five bits of the mode word are the application type and the next two the
            // exchange mode. A word of 32 plus kAppType gives mode 1, which asks first; mode 0
            // leaves the configuration out.
            const uint32_t exchangeMode = (mode >> 5) & 3;
            if ((mode & 0x1F) != static_cast<uint32_t>(kAppType) || exchangeMode == 0)
                continue;
            m.suite.status(owner, &opened, m.rscs, kVyxStatusSetText, 0, kStatusConfiguration, name.c_str());
            for (std::size_t k = 0; k < kExchangeEntryCount && goOn(); ++k) {
                const Entry e = entryAt(cfg, k);
                if (!entryCovers(e, direction))
                    continue;
                // Switched off by the first entry that applies in a configuration that does not
                // ask, and not switched on again for configurations that follow in this exchange.
                if (m.ask && exchangeMode != kExchangeAsk)
                    m.ask = false;
                if (!e.textNodes)
                    exchangeCells(e, direction, file, library, tagCallback);
                else if (direction == 1)
                    writeTextNodes(e, file, library, textCallback);
                else
                    readTextNodes(e, file, library);
            }
        }
        if (cfg)
            m.suite.objectFree(&cfg);
        // Takes back the address of m.cancelled given above, so the status window has no field to
        // write to once the exchange is over.
        m.suite.statusCancel(nullptr, 0);
    }
    // After a reading that changed something the profile is kept: it is pending now, and the next
    // checkin, add, update or chosen command takes it along.
    if (direction == 1 || !m.pending)
        m.suite.profileFree(m.profile);
    m.suite.partialListFree(&configurations);
    m.suite.status(owner, &opened, m.rscs, kVyxStatusClose, 0, 0);
    m.profileNeeded = false;
    return 0;
}
