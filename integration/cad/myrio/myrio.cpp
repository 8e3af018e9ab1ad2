// integration/cad/myrio/myrio.cpp — QanMyrIO: the raster viewer's
// file-interface library. The viewer asks it for file names to open and
// save; it answers from the library through the desktop and falls back to
// the standard file dialogs whenever the suite cannot help.

#include "integration/cad/myrio/vyxmyrio.h"

#include "integration/cad/common/cadbind.h"
#include "integration/cad/myrio/myrionames.h"

#include "core/objects/session/docid.h"
#include "core/util/file.h"
#include "core/util/filepath.h"
#include "platform/file.h"
#include "platform/filedialog.h"
#include "platform/messagebox.h"
#include "platform/profile.h"
#include "platform/tracelog.h"
#include "platform/winuser.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// Answers a viewer's requests for file names by sending requests to the suite's desktop, with the
// standard dialogs as the other source of names. One static Bridge, built while the library loads,
// binds the suite's functions and holds the state the exported functions share: the settings
// object, the images whose titles were asked for and the markup counter. An exported call checks
// that the Bridge loaded, then mostly whether the desktop runs, sends a MyrRequest and writes the
// answer into the viewer's buffer. getImageTitle must have seen an image before getOpenMarkupName
// can match it, and doneWithDocument forgets it again.
struct DmObj;

namespace {

constexpr int32_t kAppType = vyxAppIntAppTypeMyriad;
constexpr const char* kAppName = "Myriad";
constexpr const char* kSection = "QanControl";
constexpr const char* kKey = "QanPath";
constexpr std::size_t kPathLongest = 261;
constexpr int32_t kCfgKind = 33;
// An offset into the settings object, not a count: cfgWord reads the document limit from there.
constexpr std::size_t kCfgMaxDocs = cadbind::kViewerMaxDocs;
constexpr int32_t kOpNewMarkup = 27;
constexpr const char* kMarkupExtension = "MRK";
constexpr const char* kSeveralFoldersText =
    "The documents chosen lie in more than one folder. Choose documents of one folder to open them together.";

// Pointers start out null, and the Bridge puts them back to null when binding fails, so they may
// be called only while Bridge::loaded is true.
struct Calls : cadbind::ViewerApiCalls {
    decltype(&vyxutil_fileMakeRedlineNameUnique) uniqueMarkupName = nullptr;
    decltype(&vyxutil_fileCopyFile) copyFile = nullptr;
    decltype(&vyxutil_fileDeleteFile) deleteFile = nullptr;
    decltype(&vyxutil_utlParseFileName) parseFileName = nullptr;
    decltype(&vyxutil_fileDoesFileExist) fileExists = nullptr;
    decltype(&vyxdmobj_DocIdListAddObject) idListAdd = nullptr;
    decltype(&vyxdmobj_DocIdListDeleteObject) idListDelete = nullptr;
    decltype(&vyxdmobj_DocIdListFree) idListFree = nullptr;
    void (*docFree)(VyxAppIntDoc*) = nullptr;
    cadbind::RequestCalls request;
};

struct Bridge {
    Bridge();
    ~Bridge();
    bool loaded = false;
    bool firstCall = true;
    std::string folder;        // the module's
    std::string suiteFolder;
    plat::WindowHandle viewer;
    cadbind::Libraries libraries;
    plat::ModuleHandle util, obj, apint;
    Calls calls;
    DmObj* cfg = nullptr;
    // An image whose title is asked for twice stands here twice, and each doneWithDocument takes
    // out one entry.
    std::vector<std::string> openImages;   // the images whose titles were asked for
    short markupCounter = 1;
};

// Only its address matters: it lies inside this library, so moduleFolder finds this library's
// folder and not that of the viewer's program.
const char kAnchor = 0;

QanTraceLog& trace()
{
    static QanTraceLog log("QanMyrIO");
    return log;
}

void failed(int line, const char* what)
{
    plat::tracef(trace(), plat::kTraceError, "%s(%d) - %s", "QanMyrIO", line, what);
}

template <class Function>
bool bindTo(plat::ModuleHandle module, const char* name, Function& out)
{
    return cadbind::bind(module, name, out);
}

// Looks for the loader under its Windows or its Linux name, in any letter case, since the file
// system may tell case apart. A folder that cannot be opened sets the error code and gives an
// empty iteration, so it counts as having no loader.
bool hasLoader(const std::string& folder)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (strcasecmp(entry.path().filename().c_str(), "QanApLdr.dll") == 0 ||
            strcasecmp(entry.path().filename().c_str(), "libQanApLdr.so") == 0)
            return true;
    return false;
}

// Takes the Bridge as a parameter because it runs inside the Bridge's constructor: a call to
// bridge() from here would enter the static's unfinished initialization again. It stops at the
// first failure and leaves what is already loaded for the constructor to release.
HRESULT bindAll(Bridge& b)
{
    Calls& c = b.calls;
    const std::string& folder = b.suiteFolder;
    // The loader comes first, before the libraries that are loaded through the same Libraries
    // object.
    if (const HRESULT hr = b.libraries.loadLoader(folder); hr != S_OK)
        return hr;
    if (b.libraries.load(b.util, folder, "QanUtil.dll") != S_OK ||
        !bindTo(b.util, "vyxutil_fileCopyFile", c.copyFile) || !bindTo(b.util, "vyxutil_fileDeleteFile", c.deleteFile) ||
        !bindTo(b.util, "vyxutil_utlParseFileName", c.parseFileName) ||
        !bindTo(b.util, "vyxutil_fileMakeRedlineNameUnique", c.uniqueMarkupName) ||
        !bindTo(b.util, "vyxutil_fileDoesFileExist", c.fileExists) ||
        !bindTo(b.util, "vyxutil_utlVyxListItem", c.request.listItem))
        return E_FAIL;
    if (b.libraries.load(b.obj, folder, "QanObj.dll") != S_OK ||
        !bindTo(b.obj, "vyxdmobj_DocIdListAddObject", c.idListAdd) ||
        !bindTo(b.obj, "vyxdmobj_DocIdListDeleteObject", c.idListDelete) ||
        !bindTo(b.obj, "vyxdmobj_DocIdListFree", c.idListFree))
        return E_FAIL;
    if (b.libraries.load(b.apint, folder, "QanApInt.dll") != S_OK || !cadbind::bindViewerApi(b.apint, c.request, c) ||
        !bindTo(b.apint, "vyxapint_appIntDocFree", c.docFree))
        return E_FAIL;
    // Comes last because it already calls a suite function. A success code with a null object is
    // taken as a failure too, as the settings are later read from this object without another
    // check.
    if (c.objectAlloc(&b.cfg, 0, kCfgKind, nullptr) != S_OK || !b.cfg)
        return E_OUTOFMEMORY;
    return S_OK;
}

void settingsMessage(const std::string& text) { plat::messageBox(plat::focusWindow(), text, "ERROR", plat::MB_ICONERROR); }

// Each early return leaves loaded false, which sends the open and save functions to the standard
// dialogs for as long as the library stays loaded; the settings are not tried again.
Bridge::Bridge()
{
    viewer = cadbind::findTopWindow(VYXMYRIO_MAIN_WINDOW);
    folder = cadbind::moduleFolder(&kAnchor);
    const std::string settings = folder + VYXMYRIO_SETTINGS;
    // One byte larger than the size passed on and zeroed beforehand, so the text is ended in any
    // case. A missing key gives the empty default and so the same message as a missing file.
    char value[kPathLongest + 1] = {};
    plat::profileGetString(kSection, kKey, "", value, kPathLongest, settings.c_str());
    if (!value[0]) {
        char text[600];
        std::snprintf(text, sizeof text, "ERROR: reading ini file \"%s\".", settings.c_str());
        settingsMessage(text);
        return;
    }
    suiteFolder = value;
    // Brings the folder to one form for the file names appended later: "C:\Quorl\Bin" becomes
    // "C:/Quorl/Bin/". Calling back() is allowed because an empty value has returned above.
    std::replace(suiteFolder.begin(), suiteFolder.end(), '\\', '/');
    if (suiteFolder.back() != '/')
        suiteFolder.push_back('/');
    if (!hasLoader(suiteFolder)) {
        char text[600];
        std::snprintf(text, sizeof text,
                      "Invalid VYX Quorl path. Please verify the \"%s=\"\nsetting in the \"%s\"section of \"%s\".", kKey,
                      kSection, VYXMYRIO_SETTINGS);
        settingsMessage(text);
        return;
    }
    openImages.clear();
    viewer = cadbind::findTopWindow(VYXMYRIO_MAIN_WINDOW);
    if (bindAll(*this) != S_OK) {
        failed(__LINE__, "the suite's libraries could not be bound");
        // The object is freed before the libraries are released, since objectFree points into one
        // of them. Binding may have stopped before objectFree was found, hence the check of both.
        if (cfg && calls.objectFree)
            calls.objectFree(&cfg);
        libraries.releaseAll();
        // Leaves no pointer into a released library. With objectFree null again, the destructor
        // does not free the settings object a second time.
        calls = {};
        return;
    }
    loaded = true;
}

Bridge::~Bridge()
{
    // Same order as after a failed binding: the settings object goes while the library holding
    // objectFree is still loaded.
    openImages.clear();
    if (cfg && calls.objectFree)
        calls.objectFree(&cfg);
    libraries.releaseAll();
}

// Made when the library is loaded into the viewer, ended when it is unloaded.
Bridge& bridge()
{
    static Bridge b;
    return b;
}
// Its initializer calls bridge(), so the settings are read and the libraries bound when the
// library is loaded and not at the viewer's first call.
[[maybe_unused]] const bool kLoadedAtAttach = (bridge(), true);

// The order of the two tests matters: isRunning is a null pointer unless the Bridge loaded.
bool running() { return bridge().loaded && bridge().calls.isRunning() == vyxAppIntOpStatusSuccess; }

uint32_t cfgWord(std::size_t offset) { return cadbind::cfgWord(bridge().cfg, offset); }

void readSettings(const char* file)
{
    cadbind::readViewerSettings(bridge().calls.integrationCfg, bridge().cfg, file, kAppType);
}

// A request that carries this viewer's application type, name and window. Make one only after
// checking loaded, because it uses the bound request calls.
struct MyrRequest : cadbind::Request {
    explicit MyrRequest(int32_t opCmd)
        : Request(bridge().calls.request, opCmd, kAppType, kAppName, bridge().viewer.id)
    {
    }
};

std::string bufferText(const VyxOpenFileName* ofn)
{
    return ofn && ofn->lpstrFile && ofn->nMaxFile ? cadbind::fieldText(ofn->lpstrFile, ofn->nMaxFile) : std::string();
}

void clearBuffer(VyxOpenFileName* ofn)
{
    if (ofn && ofn->lpstrFile && ofn->nMaxFile)
        ofn->lpstrFile[0] = '\0';
}

// Needs room for the closing zero: a buffer of 8 bytes takes a path of 7. On failure the buffer
// keeps its content, so callers that clear it first can tell by its being empty.
bool putBuffer(VyxOpenFileName* ofn, const std::string& path)
{
    if (!ofn || !ofn->lpstrFile || path.size() >= ofn->nMaxFile)
        return false;
    std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
    return true;
}

// The standard dialogs, on the description the viewer gave.
int32_t standardDialog(VyxOpenFileName* ofn, bool save)
{
    if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0)
        return 0;
    plat::FileDialogRequest request;
    request.save = save;
    request.flags = ofn->Flags;
    request.title = ofn->lpstrTitle ? ofn->lpstrTitle : "";
    if (ofn->lpstrFilter) {
        // A zero-separated list ends with two zeros; it is read only that far.
        std::size_t n = 0;
        while (n < 65536 && (ofn->lpstrFilter[n] || ofn->lpstrFilter[n + 1]))
            ++n;
        // n stops on the first of the two closing zeros and n + 2 counts both: for "A", zero,
        // "*.a", zero, zero it stops at 5 and passes 7 bytes.
        request.filters = plat::fileFiltersFromList(ofn->lpstrFilter, n + 2);
    }
    request.filterIndex = static_cast<int>(ofn->nFilterIndex);
    request.folder = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
    request.fileName = bufferText(ofn);
    request.bufferSize = ofn->nMaxFile;
    plat::FileDialogResult result;
    if (!plat::showFileDialog(plat::WindowHandle{ofn->hwndOwner}, request, result) || result.paths.empty()) {
        // writeSelection is called here for its side effect, the needed size in the buffer's first
        // two bytes. The answer is 0 whatever it returns.
        if (result.error == plat::FNERR_BUFFERTOOSMALL)
            myrio::writeSelection(ofn->lpstrFile, ofn->nMaxFile, result.paths);
        return 0;
    }
    // One file is given as a whole path with the offset of its name; several are given as the
    // folder followed by the names.
    if (result.paths.size() == 1) {
        if (!putBuffer(ofn, result.paths[0]))
            return 0;
        ofn->nFileOffset = static_cast<uint16_t>(result.fileOffset);
    } else if (myrio::writeSelection(ofn->lpstrFile, ofn->nMaxFile, result.paths) != myrio::Selection::kWritten) {
        return 0;
    }
    ofn->nFilterIndex = static_cast<uint32_t>(result.filterIndex);
    return 1;
}

// Cuts at the last dot, so "plan.v2.tif" gives "plan.v2". Pass a bare file name: a dot in a
// folder's name would otherwise be taken for the extension.
std::string withoutExtension(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace

int32_t getOpenImageName(VyxOpenFileName* ofn)
{
    Bridge& b = bridge();
    if (!b.loaded)
        return standardDialog(ofn, false);
    // An empty buffer is the sign, further down, that the library gave no name, so the viewer's
    // first name must not stay in it.
    clearBuffer(ofn);
    // The desktop is started at most once, on the first call. If it is closed later, the standard
    // dialog answers and it is not started again from here.
    if (b.firstCall && !running())
        b.calls.desktopStart(b.viewer.id);
    b.firstCall = false;
    if (running()) {
        // Must come before the request is filled, because maxDocs is read from the settings object
        // this call loads.
        readSettings(nullptr);
        MyrRequest r(vyxAppIntOpCmdView2);
        r.op().u.doc.maxDocs = cfgWord(kCfgMaxDocs);
        r.op().u.doc.opFlags = 0x0f;
        r.process();
        std::vector<std::string> files;
        for (uint32_t i = 0; i < r.documentCount(); ++i) {
            VyxAppIntDoc* doc = r.document(i);
            const std::string path = doc ? cadbind::fieldText(doc->achFileSpec) : std::string();
            if (path.empty())
                continue;
            // The list is emptied after it is freed, so the document, which still belongs to the
            // request, keeps no pointer to freed children.
            b.calls.docListFree(&doc->children);
            doc->children = {};
            readSettings(path.c_str());
            files.push_back(path);
        }
        // Even a single document is written with its folder first: "/d/a.tif" becomes "/d", zero,
        // "a.tif", zero, zero, 10 bytes in all.
        const myrio::Selection written =
            ofn ? myrio::writeSelection(ofn->lpstrFile, ofn->lpstrFile ? ofn->nMaxFile : 0, files)
                : myrio::Selection::kNothing;
        if (written == myrio::Selection::kSeveralFolders) {
            plat::messageBox(b.viewer, kSeveralFoldersText, kAppName, plat::MB_ICONINFORMATION);
            clearBuffer(ofn);
            return 0;
        }
        if (written == myrio::Selection::kTooSmall)
            return 0;   // the buffer holds the size it needs, as the system's dialog leaves it
    }
    // Reached with an empty buffer when the desktop does not run or no document was chosen;
    // cancelling in the library therefore brings up the standard dialog.
    if (bufferText(ofn).empty())
        return standardDialog(ofn, false);
    return 1;
}

void doneWithDocument(const char* image)
{
    Bridge& b = bridge();
    if (!b.loaded || !image || !*image) {
        plat::tracef(trace(), plat::kTraceDetail, "doneWithDocument: nothing to do");
        return;
    }
    const auto open = std::find_if(b.openImages.begin(), b.openImages.end(),
                                   [&](const std::string& p) { return strcasecmp(p.c_str(), image) == 0; });
    // Forgotten before the file is looked for, so an image deleted in the meantime does not stay
    // in the list and match later markups.
    if (open != b.openImages.end())
        b.openImages.erase(open);
    if (!cadbind::fileExists(image))
        return;
    MyrRequest r(vyxAppIntOpCmdViewerClose);
    r.op().u.doc.opFlags = VYXAPPINT_OP_CHECKIN_OPTIONS;
    r.addDocument(image);
    std::error_code error;
    // Moves the whole process's working directory to the temporary folder before the request goes
    // out, and it is not moved back. If that fails, the error code takes it and the request is
    // still sent.
    std::filesystem::current_path(plat::tempFolder(), error);
    r.process();
}

void getImageTitle(const char* image, char* title, int32_t size)
{
    Bridge& b = bridge();
    if (!b.loaded || !image || !title || size <= 0)
        return;
    // Recorded before the desktop is asked, so markups can be matched later even if it was not
    // running at this moment.
    b.openImages.emplace_back(image);
    // The path stands as the title in case the desktop is not running; otherwise the text below
    // replaces it.
    cadbind::setField(title, static_cast<std::size_t>(size), image);
    if (!running())
        return;
    MyrRequest r(vyxAppIntOpCmdGetTrackingValue);
    cadbind::setField(r.op().u.tracking.achValueName, "VYXTitle");
    cadbind::setField(r.op().u.tracking.achFileSpec, image);
    r.process();
    const std::string text =
        myrio::imageTitle(cadbind::fieldText(r.op().u.tracking.achValue), image, static_cast<std::size_t>(size));
    // imageTitle gives at most size - 1 bytes, so the zero fits as well. The title "Valve" for
    // "/img/plan.tif" gives "Valve [plan.tif]", and with a size of 8 it is cut to "Valve [".
    std::memcpy(title, text.c_str(), text.size() + 1);
}

int32_t getOpenMarkupName(VyxOpenFileName* ofn)
{
    Bridge& b = bridge();
    if (b.loaded) {
        // The viewer's proposed name is tied to an open image by its name alone, without folder,
        // extension or letter case: "PLAN.MRK" matches "/img/plan.tif". Of two images with the
        // same name in different folders, the one recorded first is taken.
        const std::string wanted = withoutExtension(cadbind::fileNamePart(bufferText(ofn)));
        const auto image = std::find_if(b.openImages.begin(), b.openImages.end(), [&](const std::string& p) {
            return strcasecmp(withoutExtension(cadbind::fileNamePart(p)).c_str(), wanted.c_str()) == 0;
        });
        if (image != b.openImages.end() && running()) {
            MyrRequest r(vyxAppIntOpCmdGetChildren);
            r.op().u.children.pickMode = 1;
            r.addDocument(image->c_str());
            r.process();
            // Cleared so that the proposed name is not returned as a choice. With no child, or a
            // path too long for the buffer, it stays empty and the answer is 0 without a standard
            // dialog.
            clearBuffer(ofn);
            const VyxAppIntDoc* first = r.documentCount() ? r.document(0) : nullptr;
            const VyxAppIntDoc* child = first && first->children.dwNumInList ? r.child(*first, 0) : nullptr;
            if (child)
                putBuffer(ofn, cadbind::fieldText(child->achFileSpec));
            return bufferText(ofn).empty() ? 0 : 1;
        }
    }
    return standardDialog(ofn, false);
}

int32_t getSaveMarkupName(VyxOpenFileName* ofn, const char* image)
{
    Bridge& b = bridge();
    if (!b.loaded)
        return standardDialog(ofn, true);
    if (!image || !*image)
        return 0;
    if (running()) {
        char name[kPathLongest] = {};
        const std::string proposed = cadbind::withExtension(image, kMarkupExtension);
        // Takes a name of up to 256 characters, which with its zero leaves four of the 261 bytes
        // free, because uniqueMarkupName changes the name in place.
        if (proposed.size() < sizeof name - 4) {
            std::memcpy(name, proposed.c_str(), proposed.size() + 1);
            if (cadbind::fileExists(name))
                b.calls.uniqueMarkupName(name, 0);
            putBuffer(ofn, name);
        }
        MyrRequest r(kOpNewMarkup);
        r.addDocument(image);
        cadbind::setField(r.op().u.doc.achFileSpec, name);
        char title[64];
        // The number counts the markups proposed since the library was loaded, whatever image they
        // belong to.
        std::snprintf(title, sizeof title, "New Markup - %hd", b.markupCounter++);
        cadbind::setField(r.op().u.doc.achPrompt, title);
        r.process();   // the client refuses it; nothing depends on its answer
    }
    return 1;
}

void doneWithMarkup(void) {}
int32_t getLinkedMarkupInfo(void) { return 0; }
// Stacks and MVS files are never asked of the library; the standard dialogs answer even when the
// suite is loaded.
int32_t getOpenStackName(VyxOpenFileName* ofn) { return standardDialog(ofn, false); }
int32_t getSaveStackName(VyxOpenFileName* ofn) { return standardDialog(ofn, true); }
int32_t getOpenMVSName(VyxOpenFileName* ofn) { return standardDialog(ofn, false); }
int32_t getSaveMVSName(void) { return 0; }
void doneWithMVS(void) {}
