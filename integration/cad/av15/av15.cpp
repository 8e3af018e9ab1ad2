// integration/cad/av15/av15.cpp — QanAv15: the CAD viewer's document-
// management library. The viewer calls these entry points when files are
// opened, saved, closed, selected and titled; the bridge answers through the
// desktop and drives the viewer's window with text commands. A hidden window
// takes the desktop's requests to show a file.

#include "integration/cad/av15/vyxav15.h"

#include "integration/cad/av15/avnames.h"
#include "integration/cad/common/cadbind.h"

#include "core/util/file.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "platform/com.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/windowlist.h"
#include "platform/winerror.h"
#include "platform/winuser.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>

// Everything hangs on the one Bridge from bridge(): AvRegisterProc binds the suite's libraries
// into it, creates the hidden window and notes the viewer's window, and AvUnRegisterProc takes the
// bindings and the window down again. Between the two, an entry point with a question for the
// desktop checks running(), puts the question in an AvRequest and turns the reply into a return
// code, a filled buffer or commands to the viewer. Files to be shown, chosen in AvSelectProc or
// queued by the hidden window, go through viewStep. A command can bring the viewer back into these
// entry points, so shared state is set before it is sent.
struct DmObj;

namespace {

constexpr int32_t kAppType = vyxAppIntAppTypeAutoVue;
constexpr const char* kAppName = "AutoVUE";
// Return codes the viewer gets. 2 is the common way out: foreign handle, desktop not running, or a
// request kind the entry point does not serve.
constexpr int32_t kNotHandled = 2;
constexpr int32_t kRegistered = 3;
constexpr int32_t kMarkupsListed = 7;
constexpr int32_t kOpNewMarkup = 27;   // refused by the client; sent as the viewer's own protocol has it

constexpr int32_t kCfgKind = 33;
constexpr std::size_t kCfgOptFlags = 508, kCfgMaxDocs = cadbind::kViewerMaxDocs;
// Bits of the word at kCfgOptFlags, each switching something off: the selection in AvSelectProc,
// the markups in several entry points, and the ViewerClose request in AvCloseProc.
constexpr uint32_t kOptNoSelection = 1, kOptNoMarkups = 2, kOptNoCloseNotice = 4;

// Texts of the message library.
constexpr UINT kNoDocumentCaption = 16300, kNoDocumentText = 16302;
constexpr UINT kMarkupsCaption = 16310, kMarkupsOffText = 16311;
constexpr UINT kSaveAsCaption = 16315, kSaveAsText = 16316;

constexpr std::size_t kCommandLongest = 800;
constexpr int kQueueRun = 50;
constexpr std::size_t kDocumentPathBuffer = 560, kDocumentPathAt = 4;
constexpr UINT kShowQueued = plat::WM_USER + 1;
constexpr const char* kDocumentWindowClass = "CtlChildWndClass";
constexpr const char* kMarkupPrefix = "::ODMA";
constexpr const char* kMarkupExtension = "VRK";

// Pointers into the loaded libraries, null until bindAll fills them and null again after
// unbindAll. Callers test Bridge::bound or running() first; clearMarkups and unbindAll test the
// single pointer, because they also run after a bindAll that stopped halfway.
struct Calls : cadbind::ViewerApiCalls {
    decltype(&vyxutil_fileMakeRedlineNameUnique) uniqueMarkupName = nullptr;
    decltype(&vyxutil_fileCopyFile) copyFile = nullptr;
    decltype(&vyxutil_fileDeleteFile) deleteFile = nullptr;
    decltype(&vyxdmmsg_dialogsDisplayMsg) message = nullptr;
    cadbind::RequestCalls request;
};

class HiddenWindow;

// State shared by all entry points. cfg and the array behind markups come from the suite's
// libraries and must be given back through calls while those libraries are still loaded.
struct Bridge {
    cadbind::Libraries libraries;
    plat::ModuleHandle util, apint, msg;
    bool bound = false;
    bool comInitialised = false;
    Calls calls;
    plat::WindowHandle viewer;
    std::unique_ptr<HiddenWindow> hidden;
    DmObj* cfg = nullptr;
    // True until a document has been opened, by the viewer (AvOpenProc, kind 1) or by viewStep;
    // from then on viewStep asks for a new child window first.
    bool firstOpen = true;
    bool firstSelect = true;
    VyxList markups{};            // the current markup list
    // True only while sendMarkups has a filled list in hand; AvGetDocInfoProc then reads titles
    // from that list instead of asking the desktop again.
    bool markupsCurrent = false;
    std::string title;
    short markupCounter = 1;
};

Bridge& bridge()
{
    static Bridge b;
    return b;
}

// Only its address matters: bindAll passes it to cadbind::moduleFolder to get the folder the
// libraries are loaded from.
const char kAnchor = 0;

bool exists(const std::string& path) { return cadbind::fileExists(path); }

uint32_t cfgWord(std::size_t offset) { return cadbind::cfgWord(bridge().cfg, offset); }

// Refills the shared cfg. AvSelectProc is the only caller, so open, close and new requests go by
// whatever settings it read last.
void readSettings(const char* file)
{
    cadbind::readViewerSettings(bridge().calls.integrationCfg, bridge().cfg, file, kAppType);
}

// The test of bound must come first, since isRunning is a null pointer until the libraries are
// bound.
bool running()
{
    const Bridge& b = bridge();
    return b.bound && b.calls.isRunning() == vyxAppIntOpStatusSuccess;
}

void say(UINT captionId, UINT textId, UINT type)
{
    const Bridge& b = bridge();
    if (b.bound)
        b.calls.message(plat::focusWindow(), {}, type, captionId, textId);
}

// Takes the call table and the viewer's window at construction, so it may only be built once the
// libraries are bound; the entry points make sure of that before they get here.
struct AvRequest : cadbind::Request {
    explicit AvRequest(int32_t opCmd) : Request(bridge().calls.request, opCmd, kAppType, kAppName, bridge().viewer.id) {}
};

// ---- driving the viewer ---------------------------------------------------------------------

void command(const std::string& text)
{
    // A longer text is dropped whole, not cut, as a cut command would lose its closing quote. The
    // message carries a bare pointer to the text, so it has to be sent and not posted: the string
    // lives only as long as the call.
    if (text.size() > kCommandLongest)
        return;
    plat::sendMessage(bridge().viewer, VYXAV15_COMMAND, 0, reinterpret_cast<plat::LPARAM>(text.c_str()));
}

void letQueueRun()
{
    // Stops when the queue is empty, or after 50 rounds so that messages which keep producing new
    // ones cannot hold the caller here for good.
    for (int i = 0; i < kQueueRun && plat::pumpMessages() > 0; ++i) {
    }
}

void toFront() { plat::bringWindowForward(bridge().viewer); }

void clearMarkups()
{
    Bridge& b = bridge();
    if (b.calls.docListFree)
        b.calls.docListFree(&b.markups);
    b.markups = {};
    b.markupsCurrent = false;
}

// The listed file wins if it exists; otherwise the markup is looked for beside the document. With
// a listed file that is gone, the name m.VRK and the document /w/p.dwg, the result is /w/m.VRK.
// That path may not exist either, so callers check it.
std::string markupPath(const VyxAppIntDoc& entry, const std::string& document)
{
    const std::string spec = cadbind::fieldText(entry.achFileSpec);
    return exists(spec) ? spec : cadbind::folderPart(document) + cadbind::fieldText(entry.achFileName);
}

void sendMarkups(const std::string& document)
{
    Bridge& b = bridge();
    // Set before the first command, so that a title the viewer asks for while it handles MARKUP is
    // found in this list.
    b.markupsCurrent = b.markups.dwNumInList > 0;
    if (!b.markupsCurrent)
        return;
    if (cfgWord(kCfgOptFlags) & kOptNoMarkups) {
        say(kMarkupsCaption, kMarkupsOffText, plat::MB_ICONINFORMATION);
        return;
    }
    for (uint32_t i = 0; i < b.markups.dwNumInList; ++i) {
        const auto* entry =
            static_cast<const VyxAppIntDoc*>(b.calls.request.listItem(&b.markups, i, sizeof(VyxAppIntDoc)));
        if (!entry)
            break;
        const std::string path = markupPath(*entry, document);
        // The path stands between quotes in the command, so one that cannot be quoted is skipped.
        // For /w/m.VRK the text sent is MARKUP "::ODMA/w/m.VRK".
        if (exists(path) && av15::isQuotablePath(path))
            command("MARKUP \"" + std::string(kMarkupPrefix) + path + "\"");
    }
}

// Markups of a document into the current list (when asked) and names (a
// buffer of VYXAV15_NAMES_SIZE bytes, when given): 7 when a name was written.
int32_t getMarkups(bool intoList, char* names, const std::string& document, int32_t pickMode)
{
    Bridge& b = bridge();
    AvRequest r(vyxAppIntOpCmdGetChildren);
    r.op().u.children.pickMode = pickMode;
    r.addDocument(av15::rasterToDrawing(document, exists).c_str());
    r.process();
    std::size_t used = 0;
    bool named = false;
    // Two zeros make an empty list, so the buffer is well formed even when no name follows.
    if (names)
        std::memset(names, 0, 2);
    const VyxAppIntDoc* first = r.documentCount() ? r.document(0) : nullptr;
    for (uint32_t i = 0; first && i < first->children.dwNumInList; ++i) {
        const VyxAppIntDoc* child = r.child(*first, i);
        if (!child || !child->achFileSpec[0])
            continue;
        if (intoList) {
            // The copy gives up the child list and the profile, which still belong to the
            // request's own entry; otherwise freeing the request and freeing the markup list would
            // both reach them.
            VyxAppIntDoc copy = *child;
            copy.children = {};
            copy.pProfile = 0;
            b.calls.request.addDoc(&b.markups, &copy);
        }
        const std::string path = markupPath(*child, document);
        // Each name with its zero, and room for the closing zero.
        if (names && exists(path) && used + path.size() + 2 <= VYXAV15_NAMES_SIZE) {
            // Each name overwrites the closing zero of the list so far. The 8 characters of
            // /w/a.VRK fill bytes 0 to 7, their zero is byte 8 and the closing zero byte 9, which
            // is where the next name starts. A name that does not fit is left out, and a shorter
            // one after it may still get in.
            std::memcpy(names + used, path.c_str(), path.size() + 1);
            used += path.size() + 1;
            names[used] = '\0';
            named = true;
        }
    }
    return named ? kMarkupsListed : 1;
}

void viewStep(const std::string& path, const std::string& title)
{
    Bridge& b = bridge();
    if (!av15::isQuotablePath(path))
        return;
    if (b.firstOpen)
        letQueueRun();
    plat::bringWindowForward(b.viewer);
    // Stored before the VIEW command, because AvGetDocInfoProc answers from it when the viewer
    // asks for the window's title.
    b.title = title;
    // The first document uses the window the viewer already has; later ones get a child window of
    // their own. The flag is cleared before any command is sent.
    if (b.firstOpen) {
        b.firstOpen = false;
    } else {
        command("CHILD NEW");
        command("WINDOW CASCADE");
    }
    command("VIEW \"" + path + "\"");
    command("WINDOW SHOW");
    letQueueRun();
    toFront();
}

// ---- the hidden window ------------------------------------------------------------------------

class HiddenWindow : public plat::Window {
public:
    HiddenWindow()
    {
        setClassName(VYXAV15_WINDOW);
        setTitle(VYXAV15_WINDOW);
    }
    ~HiddenWindow() override { destroy(); }

protected:
    plat::LRESULT onMessage(UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override
    {
        if (message == kShowQueued) {
            // One message empties the whole queue, so a later kShowQueued may find nothing to do.
            // The path is copied and removed before viewStep, which pumps messages itself: a
            // nested kShowQueued then goes on with the next path and does not show this one twice.
            while (!queued_.empty()) {
                const std::string path = queued_.front();
                queued_.pop_front();
                clearMarkups();
                viewStep(path, path);
            }
            return 0;
        }
        if (message != plat::WM_COPYDATA)
            return Window::onMessage(message, wParam, lParam);
        const auto* data = reinterpret_cast<const plat::COPYDATASTRUCT*>(lParam);
        if (!data || data->dwData != VYXAV15_VIEW_DATA || data->cbData == 0 || !data->lpData)
            return 0;
        // A sender's window, when it names one, must be of this process.
        const plat::WindowHandle sender{static_cast<std::uint32_t>(wParam)};
        if (sender.id && plat::isWindow(sender) && plat::windowProcessId(sender) != static_cast<uint32_t>(getpid()))
            return 0;
        std::string path;
        // The sender's block is only valid during this message, so the path is copied out of it
        // now. Requests that cannot be read or name no existing file get the same answer, 0, as
        // accepted ones.
        if (!av15::readViewRequest(data->lpData, data->cbData, path) || !cadbind::fileExists(path))
            return 0;
        // The sender is answered first; the view starts when the queue runs.
        queued_.push_back(path);
        plat::postMessage(handle(), kShowQueued);
        return 0;
    }

private:
    std::deque<std::string> queued_;
};

// ---- binding ------------------------------------------------------------------------------------

template <class Function>
bool bindTo(plat::ModuleHandle module, const char* name, Function& out)
{
    return cadbind::bind(module, name, out);
}

// Stops at the first library or export that is missing and leaves what it has done so far in
// place; AvRegisterProc then calls unbindAll to take it back.
HRESULT bindAll(Bridge& b)
{
    const std::string folder = cadbind::moduleFolder(&kAnchor);
    Calls& c = b.calls;
    if (const HRESULT hr = b.libraries.loadLoader(folder); hr != S_OK)
        return hr;
    decltype(&vyxutil_utilGetLanguageDllHandle) languageHandle = nullptr;
    if (b.libraries.load(b.util, folder, "QanUtil.dll") != S_OK ||
        !bindTo(b.util, "vyxutil_utilGetLanguageDllHandle", languageHandle) ||
        !bindTo(b.util, "vyxutil_fileCopyFile", c.copyFile) || !bindTo(b.util, "vyxutil_fileDeleteFile", c.deleteFile) ||
        !bindTo(b.util, "vyxutil_fileMakeRedlineNameUnique", c.uniqueMarkupName) ||
        !bindTo(b.util, "vyxutil_utlVyxListItem", c.request.listItem))
        return E_FAIL;
    languageHandle("QanRscs");
    if (b.libraries.load(b.apint, folder, "QanApInt.dll") != S_OK || !cadbind::bindViewerApi(b.apint, c.request, c))
        return E_FAIL;
    if (b.libraries.load(b.msg, folder, "QanMsg.dll") != S_OK || !bindTo(b.msg, "vyxdmmsg_dialogsDisplayMsg", c.message))
        return E_FAIL;
    if (c.objectAlloc(&b.cfg, 0, kCfgKind, nullptr) != S_OK || !b.cfg)
        return E_OUTOFMEMORY;
    return S_OK;
}

// The order matters: the markup list and cfg are freed by functions inside the libraries, so this
// comes before releaseAll, and the table is emptied afterwards so that no pointer into an unloaded
// library stays. Works on a half-bound bridge too.
void unbindAll(Bridge& b)
{
    clearMarkups();
    if (b.cfg && b.calls.objectFree)
        b.calls.objectFree(&b.cfg);
    b.cfg = nullptr;
    b.libraries.releaseAll();
    b.calls = {};
    b.bound = false;
}

// The markup moved beside the document under a free "VRK" name.
std::string newMarkupName(const std::string& document, const std::string& markup)
{
    Bridge& b = bridge();
    char name[VYXAV15_PATH_SIZE] = {};
    const std::string proposed = cadbind::withExtension(document, kMarkupExtension);
    // Keeps four bytes of the buffer spare for uniqueMarkupName, which changes the name in place.
    // If the proposed name is too long for that, the markup stays where it is under its own name.
    if (proposed.size() >= sizeof name - 4)
        return markup;
    std::memcpy(name, proposed.c_str(), proposed.size() + 1);
    if (exists(name))
        b.calls.uniqueMarkupName(name, 0);
    const std::string unique = name;
    // The old file is deleted only after the copy has succeeded, so a failed copy does not lose
    // the markup. A markup that is not on disk yet just gets its new name.
    if (strcasecmp(unique.c_str(), markup.c_str()) != 0 && exists(markup) &&
        b.calls.copyFile(unique.c_str(), markup.c_str()) == S_OK)
        b.calls.deleteFile(markup.c_str());
    return unique;
}

// Leaves the buffer untouched and returns false when there is none or when the path and its
// closing zero do not fit.
bool putPath(char* out, const std::string& path)
{
    if (!out || path.size() >= VYXAV15_PATH_SIZE)
        return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

// A markup counts as the library's when the document has a child with the same file name, ignoring
// case, that also has a local file and a title.
bool libraryMarkup(const std::string& document, const std::string& markup)
{
    AvRequest r(vyxAppIntOpCmdGetChildren);
    r.addDocument(av15::rasterToDrawing(document, exists).c_str());
    r.process();
    const VyxAppIntDoc* first = r.documentCount() ? r.document(0) : nullptr;
    const std::string name = cadbind::fileNamePart(markup);
    for (uint32_t i = 0; first && i < first->children.dwNumInList; ++i) {
        const VyxAppIntDoc* child = r.child(*first, i);
        if (child && strcasecmp(cadbind::fieldText(child->achFileName).c_str(), name.c_str()) == 0 &&
            child->achFileSpec[0] && child->achTitle[0])
            return true;
    }
    return false;
}

// Whether a document window is among the viewer window's own (owned at any depth).
bool ownedByViewer(plat::WindowHandle window)
{
    // Climbs the owner chain: for a document window owned by a frame that the viewer owns, the
    // second step finds the viewer. The bound of 16 ends the climb even if the chain never does.
    // The viewer's own window does not count.
    for (int depth = 0; depth < 16; ++depth) {
        const plat::Window* w = plat::windowFromHandle(window);
        if (!w)
            return false;
        if (w->owner() == bridge().viewer)
            return true;
        window = w->owner();
    }
    return false;
}

} // namespace

// ---- entry points --------------------------------------------------------------------------------

int32_t AvRegisterProc(int32_t* handle, uint32_t viewerWindow, intptr_t)
{
    Bridge& b = bridge();
    b.comInitialised = plat::CoInitialize(nullptr) == S_OK;
    // Registration succeeds even if binding fails. bound then stays false, so entry points that
    // need the desktop answer "not handled", and the next registration tries again.
    if (!b.bound) {
        if (bindAll(b) == S_OK)
            b.bound = true;
        else
            unbindAll(b);
    }
    if (!b.hidden) {
        b.hidden = std::make_unique<HiddenWindow>();
        b.hidden->create();
    }
    b.viewer = plat::WindowHandle{viewerWindow};
    if (handle)
        *handle = VYXAV15_HANDLE;
    return kRegistered;
}

int32_t AvUnRegisterProc(int32_t handle)
{
    Bridge& b = bridge();
    if (handle != VYXAV15_HANDLE)
        return kNotHandled;
    // The window goes first, because its queued requests lead to viewStep and clearMarkups, which
    // use what unbindAll removes.
    b.hidden.reset();
    unbindAll(b);
    if (b.comInitialised)
        plat::CoUninitialize();
    b.comInitialised = false;
    return 0;
}

int32_t AvSelectProc(int32_t handle, intptr_t, uint32_t request, intptr_t, const char* document, char* names)
{
    Bridge& b = bridge();
    if (handle != VYXAV15_HANDLE)
        return kNotHandled;
    const uint32_t kind = av15::requestKind(request);
    // The desktop is started at most once, on the first request of kind 1. The call does not wait
    // for it: this request is still left to the viewer, and later ones are served once the desktop
    // runs.
    if (kind == 1 && b.firstSelect) {
        b.firstSelect = false;
        if (!running()) {
            if (b.bound)
                b.calls.desktopStart(b.viewer.id);
            toFront();
            return kNotHandled;
        }
    } else if (!running()) {
        toFront();
        return kNotHandled;
    }
    readSettings(nullptr);
    int32_t result = kNotHandled;
    if (kind == 6) {
        if (cfgWord(kCfgOptFlags) & kOptNoMarkups) {
            say(kMarkupsCaption, kMarkupsOffText, plat::MB_ICONINFORMATION);
            result = 1;
        } else {
            result = getMarkups(false, names, document ? document : "", 1);
        }
    } else if (kind != 0 && !(cfgWord(kCfgOptFlags) & kOptNoSelection)) {
        if (names)
            names[0] = '\0';
        AvRequest r(vyxAppIntOpCmdView2);
        r.op().u.doc.maxDocs = cfgWord(kCfgMaxDocs);
        // 0x0b is 1 + 2 + 8: VYXAPPINT_OP_OPEN, VYXAPPINT_OP_OTHER_FILES and VYXAPPINT_OP_SELECT.
        r.op().u.doc.opFlags = 0x0b;
        const int32_t status = r.process();
        // A local code, not the viewer's: 2 is a cancelled choice, 3 means nothing was chosen
        // here, 0 that documents were shown. Only 3 goes back as "not handled"; a cancel returns
        // 1, so the viewer takes it as dealt with.
        int32_t outcome = status == vyxAppIntOpStatusCancel ? status : 3;
        if (status != vyxAppIntOpStatusUseHostOpen && r.documentCount() > 0) {
            for (uint32_t i = 0; i < r.documentCount(); ++i) {
                VyxAppIntDoc* doc = r.document(i);
                const std::string path = doc ? cadbind::fieldText(doc->achFileSpec) : std::string();
                if (path.empty())
                    continue;
                // Only the path and title are needed. The list is zeroed after it is freed so that
                // the entry no longer points at the old array when the request is released.
                b.calls.docListFree(&doc->children);
                doc->children = {};
                readSettings(path.c_str());
                viewStep(path, cadbind::fieldText(doc->achTitle));
            }
            outcome = 0;
        }
        result = outcome == 3 ? kNotHandled : 1;
    }
    toFront();
    return result;
}

int32_t AvOpenProc(int32_t handle, intptr_t, uint32_t request, intptr_t, intptr_t, char* fileName, char* outPath)
{
    Bridge& b = bridge();
    if (handle != VYXAV15_HANDLE)
        return kNotHandled;
    const uint32_t kind = av15::requestKind(request);
    // Noted even when the desktop is not running, since the viewer goes on to open the file itself
    // and its first window is then in use.
    if (kind == 1)
        b.firstOpen = false;
    if (!running())
        return kNotHandled;
    std::string name = fileName ? cadbind::fieldText(fileName, VYXAV15_PATH_SIZE) : std::string();
    if (name.empty())
        return 1;
    if (kind == 1) {
        // The viewer may be given another file than it asked for. When the two names differ, the
        // view is also fitted to the window.
        const std::string mapped = av15::drawingToRaster(name, exists);
        if (mapped != name)
            command("ZOOM-FIT");
        if (!putPath(outPath, mapped))
            return kNotHandled;
        // getMarkups only appends, so the list must be empty before it. It is emptied again after
        // sending, which also ends the time in which AvGetDocInfoProc may read from it.
        clearMarkups();
        getMarkups(true, nullptr, mapped, 0);
        sendMarkups(mapped);
        clearMarkups();
    } else {
        if (kind == 6) {
            name = av15::withoutDocumentPrefix(name);
            std::memcpy(fileName, name.c_str(), name.size() + 1);   // never longer than it was
        }
        if (!putPath(outPath, name))
            return kNotHandled;
    }
    toFront();
    return 0;
}

int32_t AvSaveProc(int32_t handle, intptr_t, uint32_t request, const char* document, const char* markup, intptr_t,
                   char* outMarkup, char* outMarkup2)
{
    Bridge& b = bridge();
    if (handle != VYXAV15_HANDLE || av15::requestKind(request) != 6 || !running() || !document || !markup)
        return kNotHandled;
    std::string saved = markup;
    // A markup the library already holds keeps its path. Any other is moved beside the document,
    // and the viewer gets the new path in both buffers.
    if (!libraryMarkup(document, markup)) {
        saved = newMarkupName(document, markup);
        AvRequest r(kOpNewMarkup);
        r.addDocument(document);
        cadbind::setField(r.op().u.doc.achFileSpec, saved);
        char title[64];
        // The counter runs on for the life of the process: the first new markup is "New Markup -
        // 1", the next "New Markup - 2".
        std::snprintf(title, sizeof title, "New Markup - %hd", b.markupCounter++);
        cadbind::setField(r.op().u.doc.achPrompt, title);
        r.process();   // the client refuses it; nothing depends on its answer
    }
    putPath(outMarkup, saved);
    putPath(outMarkup2, saved);
    return 0;
}

int32_t AvSaveAsProc(int32_t handle, intptr_t, uint32_t request, const char* document, const char* markup, intptr_t,
                     char* outMarkup, char* outMarkup2)
{
    Bridge& b = bridge();
    if (handle != VYXAV15_HANDLE || av15::requestKind(request) != 6 || !running() || !document || !markup)
        return kNotHandled;
    const int answer =
        b.calls.message(plat::focusWindow(), {}, plat::MB_YESNO | plat::MB_ICONQUESTION, kSaveAsCaption, kSaveAsText);
    // 6 is the answer when the user does not say yes; both output buffers are then left as they
    // were.
    int32_t result = 6;
    if (answer == plat::IDYES) {
        const std::string saved = newMarkupName(document, markup);
        putPath(outMarkup, saved);
        putPath(outMarkup2, saved);
        result = 0;
    }
    toFront();
    return result;
}

int32_t AvCloseProc(int32_t handle, intptr_t, uint32_t request, intptr_t, intptr_t, const char* file, intptr_t)
{
    const uint32_t kind = av15::requestKind(request);
    if (handle != VYXAV15_HANDLE || !file || !*file || !running() || (kind != 0 && kind != 1))
        return kNotHandled;
    if (cfgWord(kCfgOptFlags) & kOptNoCloseNotice)
        return kNotHandled;
    if (!exists(file))
        return E_FAIL;
    AvRequest r(vyxAppIntOpCmdViewerClose);
    r.op().u.doc.opFlags = VYXAPPINT_OP_CHECKIN_OPTIONS;
    r.addDocument(av15::rasterToDrawing(file, exists).c_str());
    // The viewed file's folder must not be held while the client works on it.
    std::error_code error;
    // The error_code form does not throw, so a folder that cannot be entered does not stop the
    // request.
    std::filesystem::current_path(plat::tempFolder(), error);
    r.process();
    return 0;
}

int32_t AvNewProc(int32_t handle, intptr_t, uint32_t request, intptr_t, intptr_t, intptr_t, intptr_t)
{
    if (handle != VYXAV15_HANDLE)
        return kNotHandled;
    if (av15::requestKind(request) == 6 && (cfgWord(kCfgOptFlags) & kOptNoMarkups)) {
        say(kMarkupsCaption, kMarkupsOffText, plat::MB_ICONINFORMATION);
        return 1;
    }
    return 0;
}

int32_t AvDMActionProc(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) { return kNotHandled; }
int32_t AvSetDocInfoProc(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) { return kNotHandled; }

int32_t AvGetDocInfoProc(int32_t handle, intptr_t, uint32_t request, int32_t subRequest, const char* document,
                         const char* file, char* outText, int32_t outSize)
{
    Bridge& b = bridge();
    if (handle != VYXAV15_HANDLE || subRequest != 0)
        return kNotHandled;
    if (!outText || outSize <= 0 || !file)
        return kNotHandled;   // nowhere to answer
    const std::size_t size = static_cast<std::size_t>(outSize);
    const std::string path = file;
    // The full path is written first as the fallback: it is what the caller finds if the desktop
    // is not running or a markup has no title.
    cadbind::setField(outText, size, path);
    const uint32_t kind = av15::requestKind(request);
    if (kind == 0 || kind == 1) {
        if (b.title.empty()) {
            if (!running())
                return kNotHandled;
            AvRequest r(vyxAppIntOpCmdGetTrackingValue);
            cadbind::setField(r.op().u.tracking.achValueName, "VYXTitle");
            cadbind::setField(r.op().u.tracking.achFileSpec, av15::rasterToDrawing(path, exists));
            r.process();
            b.title = cadbind::fieldText(r.op().u.tracking.achValue);
        }
        const std::string name = cadbind::fileNamePart(path);
        // For the title Pump and the file /w/p.dwg this gives "Pump [p.dwg]"; without a title it
        // is just "p.dwg".
        const std::string text = b.title.empty() ? name : b.title + " [" + name + "]";
        cadbind::setField(outText, size, text);   // whole characters removed from the end until it fits
        return 0;
    }
    if (kind == 6) {
        if (!running())
            return kNotHandled;
        const std::string name = cadbind::fileNamePart(path);
        // Looks for the entry with the asked file name, ignoring case, and writes its title. With
        // a request the entries are the children of its first document, read through the request;
        // without one they are in the bridge's own list. If none matches, the path written above
        // stays.
        auto search = [&](const cadbind::Request* r, const VyxList& list) {
            for (uint32_t i = 0; i < list.dwNumInList; ++i) {
                const auto* entry = static_cast<const VyxAppIntDoc*>(
                    r ? r->child(*r->document(0), i) : b.calls.request.listItem(&list, i, sizeof(VyxAppIntDoc)));
                if (entry && entry->achFileName[0] &&
                    strcasecmp(cadbind::fieldText(entry->achFileName).c_str(), name.c_str()) == 0 &&
                    entry->achTitle[0]) {
                    cadbind::setField(outText, size, cadbind::fieldText(entry->achTitle));
                    return;
                }
            }
        };
        if (b.markupsCurrent) {
            search(nullptr, b.markups);
        } else {
            AvRequest r(vyxAppIntOpCmdGetChildren);
            r.addDocument(av15::rasterToDrawing(document ? document : "", exists).c_str());
            r.process();
            if (r.documentCount() && r.document(0))
                search(&r, r.document(0)->children);
        }
        return 0;
    }
    return kNotHandled;
}

void VyxCmdFunc(void)
{
    Bridge& b = bridge();
    if (!b.bound)
        return;
    std::string path;
    bool found = false;
    for (const plat::TopLevelWindow& w : plat::listTopLevelWindows()) {
        // The message below passes the address of a local buffer, which means something only
        // inside this process, so windows of other processes are passed over.
        if (!w.local || w.className != kDocumentWindowClass || !ownedByViewer(w.handle))
            continue;
        found = true;
        char buffer[kDocumentPathBuffer] = {};
        // 0 means the window has filled the buffer. The text starts at byte 4, which leaves 556 of
        // the 560 bytes, and the read is bounded by that size. On another answer the path stays
        // empty.
        if (plat::sendMessage(w.handle, VYXAV15_DOC_PATH, 0, reinterpret_cast<plat::LPARAM>(buffer)) == 0)
            path = cadbind::fieldText(buffer + kDocumentPathAt, sizeof buffer - kDocumentPathAt);
        break;
    }
    if (!found)
        say(kNoDocumentCaption, kNoDocumentText, plat::MB_ICONERROR);
    // Runs even after the message that no document window was found; the user then chooses a
    // command without a document.
    AvRequest r(vyxAppIntOpCmdChooseCommand);
    if (!path.empty())
        r.addDocument(path.c_str());
    r.process();
}
