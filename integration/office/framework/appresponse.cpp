// integration/office/framework/appresponse.cpp — connection, the decision to
// integrate, the operation records and the document flows.

#include "integration/office/framework/appresponse.h"

#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/file.h"
#include "integration/office/framework/comface.h"
#include "integration/office/framework/filename.h"
#include "platform/errorinfo.h"
#include "platform/langlib.h"
#include "platform/messagebox.h"
#include "platform/msgformat.h"
#include "platform/slot.h"
#include "platform/tracelog.h"
#include "platform/window.h"
#include "platform/winuser.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace office {

namespace {

// The tracking value that decides whether a file counts as the library's: appIntDocUtilIsTracked
// takes any non-empty answer as yes, and the answer itself is the library's name.
constexpr const char* kTrackingLibrary = "VYXLibraryName";
constexpr int32_t kCloseReasonAsk = 11;
// How long the desktop's login question waits for the person to log in.
constexpr int kLoginWaitSeconds = 45;

// Text too long for the field is cut, never run over, and the result is terminated: "abcdef" into
// a char[4] becomes "abc". size must be that of the array itself, so callers pass sizeof of the
// field and not of a pointer.
void copyText(char* out, std::size_t size, const std::string& text)
{
    std::snprintf(out, size, "%s", text.c_str());
}

// A record filled as every helper starts one.
struct Operation {
    VyxAppIntOperation record;
    // Held by reference, so the ClientApi must outlive the Operation: the destructor still calls
    // it.
    const ClientApi& api;
    bool processed = false;
    // The whole record starts as zero bytes, so a field a helper leaves alone reaches the client
    // as 0 or an empty string, and the flag fields can be built up with |=.
    explicit Operation(const ClientApi& a) : record(), api(a) { std::memset(&record, 0, sizeof record); }
    ~Operation()
    {
        // A record that never reached the client is not handed to operationFree. Results such as
        // the document list must be copied out before the Operation leaves its scope.
        if (processed)
            api.operationFree(&record);
    }
    int32_t process()
    {
        // Set before the call, so that a record whose processing fails is freed too.
        processed = true;
        return api.operationProcess(&record);
    }
};

} // namespace

AppResponse::AppResponse(const HostTraits& traits, const ClientApi& api)
    // A menu's entries are made when the menu is read: a mail host holds
    // one table per window.
    : traits_(traits), api_(api), menus_(kMenuCount),
      exchanges_(kExchangeCount), cfg_(std::make_unique<AppIntegrationCfg>()),
      log_(traits.traces ? std::make_unique<QanTraceLog>("AppResponse") : nullptr)
{
    // The configuration is a plain record, cleared as bytes; it stays zero until fileOpen fills it
    // for the file being opened.
    std::memset(static_cast<void*>(cfg_.get()), 0, sizeof *cfg_);
}

AppResponse::~AppResponse() = default;

// ---- messages and traces ------------------------------------------------------

void AppResponse::trace(int level, const char* format, ...) const
{
    // Checked before the text is formatted, so a level that is switched off costs no formatting.
    // log_ is null for a host whose traits ask for no traces.
    if (!log_ || !log_->isLogging(level))
        return;
    // A longer trace is cut at 1023 characters.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    log_->logMessage(line, level);
}

void AppResponse::traceError(int line, const char* text) const
{
    // Unlike trace(), this asks for no level: an error is written whenever there is a log.
    if (log_)
        plat::traceError(*log_, "AppResponse", line, text);
}

std::string AppResponse::text(UINT id) const
{
    std::string out;
    // loadString returns 0 on success. A text that cannot be loaded becomes an empty string, so a
    // message box still appears, only without its words.
    if (plat::loadString(vyxutil_utilGetLanguageDllHandle("QanRscs"), id, out) != 0)
        out.clear();
    return out;
}

// Returns the button the person chose, as the message box gives it. The inserts fill the places in
// the loaded text, in their order.
int AppResponse::ask(UINT textId, UINT captionId, UINT type, const std::vector<std::string>& inserts)
{
    std::vector<plat::MessageInsert> args(inserts.begin(), inserts.end());
    std::string message = text(textId);
    std::string formatted;
    // When formatting fails the unformatted text is shown, so the person is still asked and the
    // caller still gets an answer.
    if (!args.empty() && plat::formatMessage(formatted, message.c_str(), args) == 0)
        message = formatted;
    return plat::messageBox(plat::activeWindow(), message, text(captionId), type);
}

int AppResponse::askYesAllNone(UINT textId, const std::string& insert)
{
    return vyxdmmsg_dialogsYesAllNoneQuestion(plat::activeWindow(), vyxutil_utilGetLanguageDllHandle("QanRscs"),
                                              textId, insert.c_str());
}

// An error goes to the trace and to the error object in every case, and to a message box only with
// show set, so a caller can fail without interrupting the person.
void AppResponse::reportError(UINT textId, HRESULT hr, bool show)
{
    trace(plat::kTraceError, "ReportError %u [HRESULT: 0x%X]", textId, static_cast<unsigned>(hr));
    // The caller of IAppResponse reads what went wrong from the error object.
    plat::reportError(IID_IAppResponse, traits_.hostWord, text(textId).c_str(), hr);
    if (show)
        plat::messageBox(plat::activeWindow(), text(textId), text(13101), plat::MB_OK | plat::MB_ICONSTOP);
}

void AppResponse::showHostError(const HostError& error)
{
    // "0x" and eight hex digits with the terminator take 11 of the 16 characters; E_FAIL reads
    // 0x80004005. The code is the first insert of the text and the host's description the second.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(error.hr));
    ask(13145, 13146, plat::MB_OK | traits_.errorBoxStyle, {code, error.description});
}

HRESULT AppResponse::displayMessage(const std::string& message)
{
    // For a right-to-left language the text is aligned and read from the right. The button pressed
    // is not looked at: the result is S_OK in every case.
    UINT style = plat::MB_SETFOREGROUND;
    if (vyxutil_utilIsCurrentLanguageRTL())
        style |= plat::MB_RIGHT | plat::MB_RTLREADING;
    plat::messageBox(plat::activeWindow(), message, text(13101), style);
    return S_OK;
}

// ---- connection -------------------------------------------------------------------

HRESULT AppResponse::doBehavior(Application* application, int eventMap)
{
    // Event 0 connects to the host and event 4 disconnects; another number, or a disconnect before
    // any connect, does nothing and returns S_OK. A HostError goes no further than this method: it
    // is shown and becomes E_UNEXPECTED.
    try {
        if (eventMap == 0) {
            if (!application)
                return E_POINTER;
            // Set first, because integrate() and handlePreIntegrationDocs() below work through the
            // application. The flags and the prompt count are then reset, so that a second connect
            // starts afresh.
            app_ = application;
            const int documents = app_->documents().count();
            trace(plat::kTraceDetail, "Doc count [%d].", documents);
            integrated_ = false;
            integratePromptCnt_ = 0;
            closingInProgress_ = false;
            fileOpenRedirected_ = false;
            // Asked with a wait of 0 seconds and nothing shown, so that connecting does not hold
            // up the host with a login.
            if (appIntHasActiveLib(0, false) && integratesAtConnect(documents)) {
                integrate(true);
                // Documents open before the connect are taken through openExchange here, as
                // documentOpen does for those opened later.
                handlePreIntegrationDocs();
            }
            // Last of the steps, so that the host's events find the state above already set.
            app_->advise(this);
        } else if (eventMap == 4 && app_) {
            // The menus are taken back while the host is still advised, and only then is the
            // connection to its events given up.
            if (integrated_)
                integrate(false);
            app_->advise(nullptr);
        }
        return S_OK;
    } catch (const HostError& e) {
        showHostError(e);
        return E_UNEXPECTED;
    }
}

bool AppResponse::appIntIsRunning()
{
    const int32_t running = api_.desktopIsRunning();
    // A time-out counts as running here: the desktop may just be slow to answer. desktopDown() is
    // stricter and counts it as down.
    return running != vyxAppIntOpStatusFailed && running != vyxAppIntOpStatusNotRunning;
}

bool AppResponse::appIntHasActiveLib(int seconds, bool show)
{
    // seconds limits the wait for a login and show says whether the desktop may ask for one. Any
    // status other than the three below counts as a library at hand.
    const int32_t status = api_.desktopWaitForLogin(0, seconds, show ? 1 : 0);
    return status != vyxAppIntOpStatusTimeOut && status != vyxAppIntOpStatusNotRunning &&
           status != vyxAppIntOpStatusFailed;
}

bool AppResponse::libraryForCommand()
{
    // Tried quietly first, so a person already logged in sees no question; only then does a
    // running desktop get 45 seconds to show its login.
    if (appIntHasActiveLib(0, false))
        return true;
    if (appIntIsRunning() && appIntHasActiveLib(kLoginWaitSeconds, true))
        return true;
    // Asked anew, since the desktop may have ended during the wait: one text is for a desktop
    // without a login, the other for no desktop at all.
    ask(appIntIsRunning() ? 13172 : 13173, 13101, plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return false;
}

void AppResponse::queryIntegrate()
{
    // Once the limit is reached nothing more happens, not even afterQueryIntegrate(), so the
    // person is not asked at every document.
    if (integratePromptCnt_ >= kMaxIntegratePrompts)
        return;
    bool ready = false;
    if (appIntIsRunning()) {
        // A running desktop is joined only if the person says yes; then the quiet check comes
        // before the one that shows the login.
        if (ask(traits_.integrateQuestion, 13101, integrateQuestionStyle()) == plat::IDYES)
            ready = appIntHasActiveLib(0, false) || appIntHasActiveLib(kLoginWaitSeconds, true);
    } else {
        // With no desktop running there is no question here: it is started, and its login takes
        // the place of one. If the start fails, ready stays false.
        if (!appIntIsRunning())
            api_.desktopStart(0);
        if (appIntIsRunning())
            ready = appIntHasActiveLib(kLoginWaitSeconds, true);
    }
    // Counted whatever the outcome, a no and a failed start included; otherwise the limit above
    // would never be reached.
    ++integratePromptCnt_;
    if (ready && appIntIsRunning())
        integrate(true);
    afterQueryIntegrate();
}

UINT AppResponse::integrateQuestionStyle() const
{
    return plat::MB_YESNO;
}

void AppResponse::integrate(bool on)
{
    if (on) {
        // The menus are fetched before anything is changed in the host. If that fails, the error
        // is shown and integrated_ keeps its value, so a later queryIntegrate() can try again.
        if (HRESULT hr = getMenus(); FAILED(hr)) {
            trace(plat::kTraceError, "Failed to retrieve menues. [HRESULT: 0x%X]", static_cast<unsigned>(hr));
            reportError(13147, hr, true);
            return;
        }
        trace(plat::kTraceDetail, "Invoking ConfigureMenus.");
        configureMenus(true);
        integrated_ = true;
    } else if (app_) {
        // Needs the application, so without a connect switching off does nothing.
        configureMenus(false);
        integrated_ = false;
    }
}

void AppResponse::handlePreIntegrationDocs()
{
    Documents& documents = app().documents();
    // The host counts its documents from 1, so the last index is count() itself.
    for (int i = 1; i <= documents.count(); ++i)
        openExchange(documents.item(i));
}

HRESULT AppResponse::getLibAndAppIntg(LibraryNames* names, AppIntegrationCfg* cfg)
{
    // Takes the names when the caller wants only the configuration, as documentBeforeClose does,
    // so the client is never given a null for them.
    LibraryNames own;
    const int32_t hr = api_.libAndAppIntg(names ? names : &own, cfg, traits_.appType);
    if (FAILED(hr))
        traceError(__LINE__, "Failed to get client library.");
    return hr;
}

// ---- record helpers --------------------------------------------------------------

namespace {
// Run right after the record is made, since it fills the part common to the operations. Without an
// application the name stays empty, as the record started.
void setAppInfo(VyxAppIntOperation& record, Application* app, int32_t appType)
{
    record.callFlags |= VYXAPPINT_CALL_SET;
    if (app)
        copyText(record.achAppName, sizeof record.achAppName, app->name());
    record.appType = appType;
    record.hWndParent = 0;
}
} // namespace

int32_t AppResponse::appIntLibrarySelect(std::string& library)
{
    // library is changed only on success; after a cancel or a failure the caller still has what it
    // passed in.
    Operation op(api_);
    setAppInfo(op.record, app_, traits_.appType);
    op.record.opCmd = vyxAppIntOpCmdLibrarySelect;
    const int32_t hr = op.process();
    // The client's text is read up to 65 characters at most, so a field filled to the end without
    // a terminator is not read past.
    if (SUCCEEDED(hr) && op.record.opStatus == vyxAppIntOpStatusSuccess)
        library.assign(op.record.u.library.achLibrary, strnlen(op.record.u.library.achLibrary, 65));
    // The result is of two kinds: the failure code if the call failed, else the operation's
    // status. Callers therefore compare it with vyxAppIntOpStatusSuccess and do not merely test
    // for failure.
    return SUCCEEDED(hr) ? op.record.opStatus : hr;
}

std::string AppResponse::appIntDocUtilGetTrackingValueByFileName(const char* name, const std::string& file)
{
    Operation op(api_);
    setAppInfo(op.record, app_, traits_.appType);
    op.record.opCmd = vyxAppIntOpCmdGetTrackingValue;
    copyText(op.record.u.tracking.achFileSpec, sizeof op.record.u.tracking.achFileSpec, file);
    copyText(op.record.u.tracking.achValueName, sizeof op.record.u.tracking.achValueName, name);
    // A failed call and a file without the value both give an empty string; the caller cannot tell
    // them apart.
    if (FAILED(op.process()))
        return {};
    return std::string(op.record.u.tracking.achValue, strnlen(op.record.u.tracking.achValue, 513));
}

bool AppResponse::appIntDocUtilIsTracked(std::string* library, const std::string& file)
{
    const std::string value = appIntDocUtilGetTrackingValueByFileName(kTrackingLibrary, file);
    // Written in either case: for an untracked file the caller's string becomes empty. A client
    // that fails to answer also makes the file look untracked.
    if (library)
        *library = value;
    return !value.empty();
}

int32_t AppResponse::appIntDocUtilAskCloseOption(const std::string& file, bool ask)
{
    Operation op(api_);
    setAppInfo(op.record, app_, traits_.appType);
    op.record.opCmd = vyxAppIntOpCmdAskAddOption;
    copyText(op.record.u.doc.achFileSpec, sizeof op.record.u.doc.achFileSpec, file);
    if (ask)
        op.record.u.doc.opFlags |= VYXAPPINT_OP_OTHER_FILES;
    op.record.u.doc.closeReason = kCloseReasonAsk;
    // If the question cannot be put, the answer is to do nothing, so a failure adds no document to
    // the library.
    if (FAILED(op.process()))
        return VYXAPPINT_CLOSE_NOTHING;
    return op.record.u.doc.closeChoice;
}

int32_t AppResponse::appIntDocUtilGetProfile(VyxAppIntDoc& entry, DmObj* profile)
{
    // An entry that already has a profile keeps it, and the profile argument is then not used.
    // Otherwise the entry carries the slot's id in place of a pointer.
    if (!entry.pProfile)
        entry.pProfile = plat::Slot<DmObj>::adopt(profile).id();
    Operation op(api_);
    setAppInfo(op.record, app_, traits_.appType);
    op.record.opCmd = vyxAppIntOpCmdGetProfile;
    op.record.callFlags |= VYXAPPINT_CALL_DOCS_GIVEN;
    // Without its document the operation has nothing to fill, so it is not sent.
    if (FAILED(api_.docListAddDoc(&op.record.docList, &entry)))
        return vyxAppIntOpStatusFailed;
    // The client fills the lent profile; the record's copy of the entry
    // gives it back before the record is freed.
    const int32_t hr = op.process();
    if (auto* copy = static_cast<VyxAppIntDoc*>(api_.listItem(&op.record.docList, 0, sizeof(VyxAppIntDoc))))
        copy->pProfile = 0;
    return FAILED(hr) ? vyxAppIntOpStatusFailed : op.record.opStatus;
}

HRESULT AppResponse::appIntDocUtilSetFileData(VyxAppIntDoc& entry, const std::string& file)
{
    // The path and the document code are filled in before the library is looked for, so they stand
    // even when this fails; appIntDocClose goes on with such an entry.
    copyText(entry.achFileSpec, sizeof entry.achFileSpec, file);
    entry.hostDocCode = traits_.hostDocCode;
    std::string library;
    // A tracked file goes to the library it came from without a question; only an untracked one
    // makes the person choose.
    if (!appIntDocUtilIsTracked(&library, file)) {
        if (appIntLibrarySelect(library) != vyxAppIntOpStatusSuccess) {
            // An empty library is how callers that ignore the result recognise a cancelled choice.
            entry.achLibrary[0] = 0;
            return E_FAIL;
        }
    }
    copyText(entry.achLibrary, sizeof entry.achLibrary, library);
    return S_OK;
}

// file works both ways: on entry it may name a path whose folder goes along with the request, on
// return it holds the chosen file or is empty. The result is the operation's status.
int32_t AppResponse::appIntDocOpen(std::string& file, int op, bool otherFiles, bool askCopy)
{
    Operation record(api_);
    setAppInfo(record.record, app_, traits_.appType);
    record.record.callFlags = VYXAPPINT_CALL_SET;
    record.record.opCmd = op;
    record.record.u.doc.maxDocs = 1;
    record.record.u.doc.opFlags = VYXAPPINT_OP_OPEN | VYXAPPINT_OP_SELECT;
    if (otherFiles)
        record.record.u.doc.opFlags |= VYXAPPINT_OP_OTHER_FILES;
    if (askCopy)
        record.record.u.doc.opFlags |= VYXAPPINT_OP_ASK_COPY;
    if (!file.empty()) {
        // Only the folder is passed: "/home/a/x.odt" gives "/home/a", while a bare "x.odt" has no
        // slash and leaves the field empty.
        const std::size_t slash = file.find_last_of("/\\");
        if (slash != std::string::npos)
            copyText(record.record.u.doc.achPrompt, sizeof record.record.u.doc.achPrompt, file.substr(0, slash));
    }
    const int32_t hr = record.process();
    // Emptied before the list is read, so the path passed in cannot be taken for the person's
    // choice after a cancel.
    file.clear();
    if (auto* first =
            static_cast<VyxAppIntDoc*>(api_.listItem(&record.record.docList, 0, sizeof(VyxAppIntDoc))))
        file.assign(first->achFileSpec, strnlen(first->achFileSpec, sizeof first->achFileSpec));
    // A failed call that left no status is reported as vyxAppIntOpStatusFailed; if the client did
    // set one, such as a cancel, that one is kept even though the call failed.
    return FAILED(hr) && record.record.opStatus == 0 ? vyxAppIntOpStatusFailed : record.record.opStatus;
}

AppResponse::InsertCopy AppResponse::chooseInsertCopy(const std::string& pathBuffer, std::string& file)
{
    for (;;) {
        // Set again in each round, because appIntDocOpen replaces it with the choice or empties
        // it. A file of the wrong type brings the question back until the person picks another or
        // cancels.
        file = pathBuffer;
        trace(plat::kTraceDetail, "document name [%s].", file.c_str());
        const int32_t status = appIntDocOpen(file, vyxAppIntOpCmdCopy, false, false);
        if (status == vyxAppIntOpStatusCancel) {
            trace(plat::kTraceDetail, "Staus equals vyxAppIntOpStatusCancel.");
            return InsertCopy::kCancelled;
        }
        if (status == vyxAppIntOpStatusUseHostOpen || status == vyxAppIntOpStatusFailed)
            return InsertCopy::kNotHandled;
        if (status != vyxAppIntOpStatusBadFileType)
            break;
    }
    // A choice counts only if the file is really there on disk.
    return file.empty() || !vyxutil_fileDoesFileExist(file.c_str()) ? InsertCopy::kNotHandled : InsertCopy::kChosen;
}

int32_t AppResponse::appIntVyxCmdFunc(Document* document, const CommandData& command)
{
    if (!document)
        return E_FAIL;
    Operation op(api_);
    setAppInfo(op.record, app_, traits_.appType);
    op.record.opCmd = vyxAppIntOpCmdRunCommand;
    op.record.u.menuItem.cmdId = command.cmdId;
    // The sizes are those of the command's own buffers, copied whole, so the record's fields must
    // be at least as large.
    std::memcpy(op.record.u.menuItem.achText1, command.text1, sizeof command.text1);
    std::memcpy(op.record.u.menuItem.achText2, command.text2, sizeof command.text2);
    std::string fullName;
    try {
        // A document whose name cannot be read does not stop the command: it is sent without a
        // document in its list.
        fullName = document->fullName();
    } catch (const HostError&) {
        traceError(__LINE__, "Failed to get Doc full name.");
    }
    if (!fullName.empty()) {
        VyxAppIntDoc entry{};
        // For an untracked document this opens the library choice before the command runs; its
        // result does not hold the command back.
        appIntDocUtilSetFileData(entry, fullName);
        op.record.callFlags |= VYXAPPINT_CALL_DOCS_GIVEN;
        api_.docListAddDoc(&op.record.docList, &entry);
    }
    return op.process();
}

int32_t AppResponse::appIntDocOperation(VyxAppIntDoc& entry, int op, Document& document, bool showOptions)
{
    // The hand-over's result is dropped and 0 returned, so fileClose goes on to close a document
    // still open. A HostError from the host still passes through. appIntDocAddOrCheckin calls
    // handOver itself because it needs the result.
    handOver(entry, op, document, showOptions);
    return 0;
}

int32_t AppResponse::handOver(VyxAppIntDoc& entry, int op, Document& document, bool showOptions)
{
    // The document is closed by this code below, and the host may report that through
    // documentBeforeClose; with the flag set, that handler returns at once and does not start a
    // second add or check-in.
    closingInProgress_ = true;
    Operation record(api_);
    setAppInfo(record.record, app_, traits_.appType);
    if (showOptions)
        record.record.u.doc.opFlags |= VYXAPPINT_OP_CHECKIN_OPTIONS;
    record.record.u.doc.opFlags |= extraOperationFlags(op);
    record.record.opCmd = op;
    try {
        if (op == vyxAppIntOpCmdAddDocument || op == vyxAppIntOpCmdCheckin) {
            trace(plat::kTraceDetail, "CmdId is vyxAppIntOpCmdAddDocument or vyxAppIntOpCmdCheckin.");
            // The property exchange comes before the save, so what it puts into the document is in
            // the file the client takes.
            queryExchanges(2, entry.achLibrary);
            exchangeProperties(2, document, entry);
            // Marked as changed so that the save writes the file even when the person changed
            // nothing since the last one.
            document.setSaved(false);
            trace(plat::kTraceWarning, "Invoking save document.");
            document.save();
            trace(plat::kTraceWarning, "Finished invoking save document.");
        }
        // The client needs the file closed.
        document.close();
    } catch (...) {
        // Left set, the flag would make documentBeforeClose pass over every later document, so it
        // is cleared before the error goes on.
        closingInProgress_ = false;
        throw;
    }
    record.record.callFlags |= VYXAPPINT_CALL_DOCS_GIVEN;
    api_.docListAddDoc(&record.record.docList, &entry);
    // The client runs only after the document is saved and closed, with the flag still set until
    // it returns.
    const int32_t hr = record.process();
    closingInProgress_ = false;
    return hr;
}

void AppResponse::reopenAfterUnfinishedHandOver(const std::string& file)
{
    // The document was saved and closed for the client, which then did not
    // take it: the person cancelled its form, the library refused it or
    // could not be reached. The saved file is all the person has of his work, and he
    // left it open: it is shown again, as he saved it.
    if (!vyxutil_fileDoesFileExist(file.c_str()))
        return;
    trace(plat::kTraceWarning, "The library did not take [%s]: opened again.", file.c_str());
    try {
        // A failure here is shown and goes no further, so the caller ends as it would have without
        // the reopening.
        app().documents().open(file);
    } catch (const HostError& e) {
        traceError(__LINE__, "Failed to open the document again.");
        showHostError(e);
    }
}

namespace {
// The desktop's state when it cannot take an operation (-3 to -1), else 0.
int32_t desktopDown(const ClientApi& api)
{
    // The state is returned as it came, so callers can pass it straight on as their own result; 0
    // means go on.
    const int32_t running = api.desktopIsRunning();
    return running == vyxAppIntOpStatusTimeOut || running == vyxAppIntOpStatusNotRunning ||
                   running == vyxAppIntOpStatusFailed
               ? running
               : 0;
}
} // namespace

namespace {
// The file's own name (after its folder), with what the library does not
// keep in a name (a line break, a tab or another control character) shown
// as a space; empty when it holds none. The person saved the file under
// that name: it is refused, never changed behind them.
std::string nameTheLibraryCannotKeep(const std::string& file)
{
    // Only the part after the last slash is judged: for "/home/a/my<tab>file.odt" the result is
    // "my file.odt", and a tab in a folder's name does not matter. A path without a slash is
    // judged whole.
    const std::size_t slash = file.find_last_of('/');
    const std::string_view name = std::string_view(file).substr(slash == std::string::npos ? 0 : slash + 1);
    return libraryCarriesName(name) ? std::string() : replaceUncarriedCharacters(name, " ");
}
} // namespace

bool AppResponse::refusedName(const std::string& file)
{
    // The shown form serves as the verdict too: empty means the name can be kept, anything else is
    // put into the message and the name is refused.
    const std::string shown = nameTheLibraryCannotKeep(file);
    if (!shown.empty())
        ask(13174, 13101, plat::MB_OK | plat::MB_ICONEXCLAMATION, {shown});
    return !shown.empty();
}

bool AppResponse::libraryTakesAdds(const std::string& library)
{
    // The client answers 0 for a library that takes the add. It is given the active window along
    // with the library's name.
    return api_.libraryTakesAdds(library.c_str(), plat::activeWindow().id) == 0;
}

int32_t AppResponse::appIntDocAddOrCheckin(Document& document, const std::string& file, int op,
                                           const std::string* library)
{
    // Comes before anything touches the document: with the desktop down, it is neither saved nor
    // closed, and the desktop's state is the result.
    if (const int32_t down = desktopDown(api_))
        return down;
    if (file.empty())
        return 0;
    // A name with a line break would be the library document's file name
    // and come back so in every list, path and mail: a new document's name
    // is refused, and the person told how to go on.
    if (op == vyxAppIntOpCmdAddDocument && refusedName(file))
        return E_FAIL;
    trace(plat::kTraceDetail, op == vyxAppIntOpCmdAddDocument ? "vyxAppIntOpCmdAddDocument" : "vyxAppIntOpCmdCheckin");
    VyxAppIntDoc entry{};
    // A library passed in was already chosen and checked by fileSave, so the person is neither
    // asked for it nor is it checked a second time.
    if (library) {
        copyText(entry.achFileSpec, sizeof entry.achFileSpec, file);
        entry.hostDocCode = traits_.hostDocCode;
        copyText(entry.achLibrary, sizeof entry.achLibrary, *library);
    } else if (FAILED(appIntDocUtilSetFileData(entry, file))) {
        // A cancelled library choice: the add fails, the check-in does nothing.
        return op == vyxAppIntOpCmdAddDocument ? E_FAIL : 0;
    }
    // A library that takes no add from this person refuses it now, with
    // the reason, before the document is saved and closed for the form.
    if (op == vyxAppIntOpCmdAddDocument && !library && !libraryTakesAdds(entry.achLibrary))
        return E_FAIL;
    // Asked for from the menu, the add or check-in that does not go through
    // leaves the document open; at the office's close it stays closed.
    if (handOver(entry, op, document, false) != S_OK)
        reopenAfterUnfinishedHandOver(file);
    // 0 also stands for a hand-over the client did not finish, since the document was opened again
    // above. It does not prove that the library has the document.
    return 0;
}

int32_t AppResponse::appIntDocAdd(Document& document, const std::string& file, const std::string* library)
{
    return appIntDocAddOrCheckin(document, file, vyxAppIntOpCmdAddDocument, library);
}

int32_t AppResponse::appIntDocCheckin(Document& document, const std::string& file)
{
    return appIntDocAddOrCheckin(document, file, vyxAppIntOpCmdCheckin);
}

int32_t AppResponse::appIntDocClose(const std::string& file, Document& document)
{
    // The result steers fileClose: on 0 it closes a document that is still open, on any other
    // value it leaves that step out.
    if (const int32_t down = desktopDown(api_))
        return down;
    if (file.empty())
        return 0;
    VyxAppIntDoc entry{};
    if (appIntDocUtilIsTracked(nullptr, file)) {
        // A tracked file is checked in without the add question; the last argument of the next
        // call adds the flag for the check-in options.
        appIntDocUtilSetFileData(entry, file);
        return appIntDocOperation(entry, vyxAppIntOpCmdCheckin, document, true);
    }
    // An untracked file is added only if the person picks just that; any other choice ends in the
    // 0 below, with nothing handed over.
    if (appIntDocUtilAskCloseOption(file, true) == VYXAPPINT_CLOSE_ADD) {
        if (refusedName(file))
            return E_FAIL;
        // A cancelled library choice still saves and closes the document;
        // the add operation passes over an entry without a library. A
        // library that takes no add from this person refuses it with the
        // reason, and the document stays open as it was.
        appIntDocUtilSetFileData(entry, file);
        if (entry.achLibrary[0] && !libraryTakesAdds(entry.achLibrary))
            return E_FAIL;
        return appIntDocOperation(entry, vyxAppIntOpCmdAddDocument, document, true);
    }
    return 0;
}

// ---- document flows ---------------------------------------------------------------

bool AppResponse::fileOpen(int op, bool otherFiles, bool askCopy)
{
    // True means the request is dealt with, which includes a cancel by the person; false means no
    // document was opened here, as with no desktop, a wish for the host's own open, or a missing
    // file.
    if (!appIntIsRunning())
        return false;
    std::string file;
    int32_t status;
    for (;;) {
        // Emptied in each round, so no folder is passed on and a rejected file does not carry over
        // into the next question.
        file.clear();
        trace(plat::kTraceDetail, "Invoking APPIntDocOpen");
        status = appIntDocOpen(file, op, otherFiles, askCopy);
        if (status == vyxAppIntOpStatusCancel)
            return true;
        if (status == vyxAppIntOpStatusUseHostOpen || status == vyxAppIntOpStatusFailed)
            return false;
        if (status != vyxAppIntOpStatusBadFileType)
            break;
        trace(plat::kTraceDetail, "The result of AppIntDocOpen was vyxAppIntOpStatusBadFileType.");
    }
    if (file.empty() || !vyxutil_fileDoesFileExist(file.c_str()))
        return false;
    // Filled before the open, so that code run while the document opens finds this file's settings
    // in cfg_.
    api_.appIntegrationGetCfg(reinterpret_cast<DmObj*>(cfg_.get()), file.c_str(), nullptr, traits_.appType);
    try {
        app().documents().open(file);
        return true;
    } catch (const HostError&) {
        traceError(__LINE__, "Failed to get Documents");
        return false;
    }
}

bool AppResponse::fileSave(Document& document, int op)
{
    // A document the library does not hold is added: the library it goes
    // to is chosen, and one that takes no add from the person refuses it,
    // before the document is saved (a document never saved asks where).
    std::string library;
    // Says that library was chosen and checked here and can be passed on to the add. Take a new
    // document "Untitled 1": its full name equals its name, so the library is chosen first, the
    // save then gives it "/home/a/x.odt", and the add takes that path with the chosen library.
    bool chosen = false;
    try {
        // A document never saved has no file for the library to take, even
        // unchanged: it is saved first (the person chooses where), so that
        // the add takes the file the save made, not the window's name.
        const bool neverSaved = document.fullName() == document.name();
        if (neverSaved || !appIntDocUtilIsTracked(nullptr, document.fullName())) {
            // The order spares the person needless questions: a refused name ends it before the
            // library choice, a cancelled choice before the check for adds. A document never saved
            // has no file name to judge yet; appIntDocAdd judges the one the save gives it. Each
            // refusal returns true, with nothing saved.
            if ((!neverSaved && refusedName(document.fullName())) ||
                appIntLibrarySelect(library) != vyxAppIntOpStatusSuccess || !libraryTakesAdds(library))
                return true;
            chosen = true;
        }
        if (!document.saved() || neverSaved)
            document.save();
    } catch (const HostError&) {
        return false;
    }
    // Read again, because the save may have given the document its first path.
    std::string file = document.fullName();
    if (file.empty())
        return false;
    if (!appIntDocUtilIsTracked(nullptr, file)) {
        // Without a chosen library the null makes appIntDocAddOrCheckin find or ask for one
        // itself.
        appIntDocAdd(document, file, chosen ? &library : nullptr);
        return true;
    }
    if (op == vyxAppIntOpCmdCheckin) {
        appIntDocCheckin(document, file);
        return true;
    }
    // A tracked document with an operation other than check-in: after a yes it is saved under
    // another name and that file is added. A no, or a failed save, returns false.
    if (ask(13150, traits_.saveCloseCaption, plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES)
        return false;
    try {
        document.saveAs();
    } catch (const HostError&) {
        return false;
    }
    // saveAs changes the path, so the add must take the new one and not the file that is already
    // tracked.
    file = document.fullName();
    if (!file.empty())
        appIntDocAdd(document, file);
    return true;
}

bool AppResponse::fileClose(Document& document, bool closing)
{
    std::string name = document.name(), fullName = document.fullName();
    trace(plat::kTraceDetail, "File name [%s]", name.c_str());
    trace(plat::kTraceDetail, "Full File name [%s]", fullName.c_str());
    // A name equal to the full name means the document has no file yet. One that has a file skips
    // this question, even with unsaved changes.
    if (!document.saved() && name == fullName) {
        // A name with a space gets its own text: "Untitled 1" asks with 13160, "Untitled1" with
        // 13161.
        const UINT question = name.find(' ') != std::string::npos ? 13160 : 13161;
        const int answer = ask(question, traits_.saveCloseCaption, plat::MB_YESNO | plat::MB_ICONEXCLAMATION, {name});
        if (answer == plat::IDYES) {
            try {
                document.save();
            } catch (const HostError&) {
                // The only false of this method: the save the person asked for failed, and
                // documentBeforeClose then cancels the close so the work is not lost.
                return false;
            }
            // After the save the two names differ, and that lets the document go on to
            // appIntDocClose below.
            name = document.name();
            fullName = document.fullName();
        } else if (answer == plat::IDNO) {
            // The person gave up the changes; marked as saved, the document does not look unsaved
            // to the host when it closes.
            document.setSaved(true);
            if (closing)
                closeSelf(document, false);
            return true;
        }
    }
    // The order counts: a document without a file never reaches the library, and it is closed here
    // only when appIntDocClose returned 0 and the host is closing it.
    if (fullName != name && appIntDocClose(fullName, document) == 0 && closing)
        closeLeftOpen(document);
    return true;
}

void AppResponse::closeSelf(Document& document, std::optional<bool> saveChanges)
{
    // Tells documentBeforeClose that this close is the code's own. It is cleared on both ways out,
    // because a flag left set would switch off the handling of later closes.
    closingInProgress_ = true;
    try {
        document.close(saveChanges);
    } catch (...) {
        closingInProgress_ = false;
        throw;
    }
    closingInProgress_ = false;
}

void AppResponse::closeLeftOpen(Document& document)
{
    try {
        // No answer about unsaved changes is passed, unlike in fileClose, where the person has
        // already said no.
        closeSelf(document, std::nullopt);
    } catch (const HostError&) {
        // The operation closed it already.
    }
}

bool AppResponse::oleInsert(Document&, bool)
{
    return false;
}

int AppResponse::hostMajorVersion()
{
    int major = 0;
    // Reads the digits before the first dot: "7.6.4" gives 7. A version that does not begin with a
    // number leaves 0.
    std::sscanf(app().version().c_str(), "%d", &major);
    return major;
}

// ---- host events ------------------------------------------------------------------

void AppResponse::documentBeforeClose(Document& document, bool& cancel)
{
    try {
        // Each check from here to fileClose that returns leaves cancel as it was, so the host's
        // close goes on without the library.
        if (skipClose(document))
            return;
        if (!integrated_ && integratePromptCnt_ >= kMaxIntegratePrompts) {
            trace(plat::kTraceDetail, "VYX is not integrated and the max integrated prompts was exceeded.");
            return;
        }
        if (closingInProgress_)
            return;
        // Stricter than appIntIsRunning(): any status but success, a time-out included, leaves the
        // close to the host, so closing does not wait on a desktop that is not answering.
        if (api_.desktopIsRunning() != vyxAppIntOpStatusSuccess) {
            trace(plat::kTraceDetail, "vyxapint_desktopIsRunning() != vyxAppIntOpStatusSuccess");
            return;
        }
        // A configuration of its own, so cfg_, filled by fileOpen, is not overwritten by a close.
        auto cfg = std::make_unique<AppIntegrationCfg>();
        if (FAILED(getLibAndAppIntg(nullptr, cfg.get())) || (cfg->area.linked.dwFlags2 & kOptionNoCloseHandling))
            return;
        if (!fileClose(document, true))
            cancel = true;
        // Asked only after the document is dealt with, so the question about integrating does not
        // come between the person and the save.
        if (!integrated_)
            queryIntegrate();
    } catch (const HostError& e) {
        // cancel keeps its value, so an error in the host does not by itself keep the document
        // open.
        showHostError(e);
    }
}

void AppResponse::documentOpen(Document& document)
{
    try {
        // The offer to integrate comes first, but openExchange runs whatever the person answers.
        if (!integrated_)
            queryIntegrate();
        openExchange(document);
    } catch (const HostError& e) {
        showHostError(e);
    }
}

void AppResponse::windowBeforeRightClick(bool& cancel)
{
    if (!integrated_ || !popupBar_)
        return;
    // Set before the popup is shown: if showing it fails, the person gets the error message and
    // not the host's own menu as well.
    cancel = true;
    try {
        popupBar_->showPopup();
    } catch (const HostError& e) {
        trace(plat::kTraceError, "Right click popup menu failed. [HRESULT: 0x%X]", static_cast<unsigned>(e.hr));
        reportError(13141, e.hr, true);
    }
}

} // namespace office
