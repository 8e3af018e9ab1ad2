// viewer/app/viewapp.cpp — start-up settings and application-wide answers.
#include "viewer/app/viewapp.h"

#include "viewer/app/locateform.h"
#include "viewer/app/menumanager.h"
#include "viewer/app/viewparts.h"
#include "viewer/view/viewitems.h"
#include "viewer/app/viewregistry.h"
#include "viewer/app/viewsettings.h"
#include "viewer/app/viewtrace.h"
#include "viewer/automation/oleauto.h"
#include "viewer/document/docapp.h"
#include "viewer/document/dochost.h"
#include "viewer/document/pageobj.h"
#include "viewer/document/viewfileobject.h"
#include "viewer/engines/manager/lumoieng.h"
#include "viewer/frames/inplaceframe.h"
#include "viewer/frames/mainframe.h"
#include "viewer/dialogs/documentfile.h"
#include "viewer/dialogs/optionsdlg.h"
#include "viewer/dialogs/summarydlg.h"
#include "viewer/frames/menuitemsdlg.h"
#include "viewer/overlays/qzoverlay.h"
#include "viewer/print/printdlgs.h"
#include "viewer/view/viewprint.h"
#include "viewer/view/viewview.h"

#include "platform/com.h"
#include "platform/environment.h"
#include "platform/filedialog.h"
#include "platform/file.h"
#include "platform/langlib.h"
#include "platform/menu.h"
#include "platform/namedlock.h"
#include "platform/messagebox.h"
#include "platform/profile.h"
#include "platform/sharedsyncs.h"
#include "platform/stopsignals.h"
#include "platform/winerror.h"
#include "platform/winuser.h"
#include "viewer/overlays/ovarchive.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace viewer {
namespace {

// Doubles as the mark for a missing print switch: readPrintSwitches treats a stored 99 exactly
// like an absent key, so 99 cannot be used as a real setting.
constexpr std::int32_t kUnsetSwitch = 99;
constexpr const char* kModule = ".\\viewer";
constexpr const char* kResourceLibrary = "lumovire.dll";
constexpr const char* kLanguage = "ire";
constexpr const char* kSyncLockName = "Viewer_Sync";
constexpr const char* kProgramVariable = "VUZOZARO";
constexpr const char* kStartSignature = "BOOL CViewApp::InitInstance";
constexpr const char* kExitSignature = "int CViewApp::ExitInstance";
constexpr unsigned kStringHelpFile = 1165;
constexpr const char* kDefaultNoteServer = "Varnholme.Note.1";
// Upper bound on the table size engineExtensions will allocate from an engine's reported count; an
// engine that reports more is passed over.
constexpr std::intptr_t kMostFileTypes = 4096;
constexpr std::uint32_t kCmdAppExit = 57665;
constexpr std::uint32_t kCmdAppOpen = 57601;
constexpr std::uint32_t kCmdPrintOptions = 32880;
constexpr std::uint32_t kCmdFilePrint = 57607;
constexpr std::uint32_t kCmdFilePrintPreview = 57609;
constexpr std::uint32_t kCmdViewerOptions = 32850;
constexpr std::uint32_t kCmdSummaryInfo = 32878;
constexpr std::uint32_t kCmdFileNew = 57600;
constexpr std::uint32_t kCmdAbout = 57664;
constexpr std::uint32_t kCmdConfigureEngines = 32848;
constexpr plat::UINT kAboutDialog = 100;
constexpr auto kFrameWait = std::chrono::milliseconds(50);
// Set by the constructor and cleared by the destructor of the same object; current() hands it out,
// so it is null while no application object exists.
CViewApp* gApp = nullptr;
constexpr const char* kMessageCaption = "Tq5 Corvane Viewer";
// Process-wide switch read by viewerMessageBox. Boxes raised directly through plat::messageBox,
// such as the one for a resource library that will not load, do not look at it.
bool gMessageBoxesEnabled = true;

// Folds just the letters a to z, independent of the locale; other bytes must match exactly. Both
// the command-line switches and the AFP rotation value are compared this way.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (up(a[i]) != up(b[i]))
            return false;
    }
    return true;
}

} // namespace

// Returns one number per name in kPrintSwitches, in that order, so callers rely on positions:
// copySettingsToDocuments reads index 2. Absent switches become 0 and are also written to the
// profile, which then lists them all.
PrintSwitches readPrintSwitches(const char* profile)
{
    PrintSwitches values{};
    std::vector<plat::ProfileWrite> writes;
    const plat::ProfileSection section("PRINT", profile);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string* text = section.find(kPrintSwitches[i]);
        // strtol gives 0 for text that does not start with a number, so such an entry reads as 0
        // but is left as it stands in the profile.
        std::int32_t value = text ? static_cast<std::int32_t>(std::strtol(text->c_str(), nullptr, 10)) : kUnsetSwitch;
        if (value == kUnsetSwitch) {
            value = 0;
            writes.push_back({"PRINT", kPrintSwitches[i], "0"});
        }
        values[i] = value;
    }
    // The missing switches are collected and written in one call, and a profile that already has
    // them all is not written to.
    if (!writes.empty())
        plat::profileWriteStrings(writes, profile);
    return values;
}

// Carries the profile's rotation setting over to the process environment. Returns "TRUE" when the
// variable was set and an empty string when it was removed, so a value inherited from the parent
// process never outlives a profile that says otherwise.
std::string applyAfpRotate(const char* profile)
{
    char value[64];
    plat::profileGetString("Settings", "VEX_AFP_ROTATE", "NULL", value, sizeof value, profile);
    // "NULL" is the default passed to the read, so it stands for a missing key; a key that
    // literally holds NULL is handled the same way. FALSE is then stored in the profile, and the
    // buffer is changed to match so that the test below sees the same value.
    if (std::string_view(value) == "NULL") {
        plat::profileWriteString("Settings", "VEX_AFP_ROTATE", "FALSE", profile);
        std::string_view("FALSE").copy(value, 5);
        value[5] = 0;
    }
    if (equalsIgnoringCase(value, "TRUE")) {
        setenv("VEX_AFP_ROTATE", "TRUE", 1);
        return "TRUE";
    }
    unsetenv("VEX_AFP_ROTATE");
    return {};
}

// Cuts at the last slash or backslash: "/opt/viewer/prog" gives "/opt/viewer". A path without a
// separator, or whose last one is its first character, comes back unchanged.
std::string viewerFolderOf(const std::string& programPath)
{
    const std::size_t cut = programPath.find_last_of("/\\");
    if (cut == std::string::npos || cut == 0)
        return programPath;
    return programPath.substr(0, cut);
}

// Gives the answer a box would have had from its default button, without showing one. The catch is
// needed because the function is noexcept: an exception leaving it would end the process.
int silentMessageBoxAnswer(plat::UINT style) noexcept
{
    // Types beyond Retry/Cancel answer OK, as a box of one button would.
    if ((style & plat::MB_TYPEMASK) > plat::MB_RETRYCANCEL)
        return plat::IDOK;
    try {
        return plat::messageBoxDefaultButton(style);
    } catch (...) {
        return plat::IDOK;
    }
}

// The common way to show a message: with boxes switched off it still returns a button id, so
// callers that branch on the answer keep working unattended.
int viewerMessageBox(std::string_view text, plat::UINT style)
{
    if (!gMessageBoxesEnabled)
        return silentMessageBoxAnswer(style);
    return plat::messageBox({}, text, kMessageCaption, style);
}

void enableMessageBoxes(bool on) noexcept { gMessageBoxesEnabled = on; }
bool messageBoxesEnabled() noexcept { return gMessageBoxesEnabled; }

// The whole command line has to be the switch, in any letter case; with a file name or an extra
// blank beside it, the start is treated as an ordinary one.
bool isInstallCommand(std::string_view commandLine) noexcept { return equalsIgnoringCase(commandLine, "/INSTALL"); }

// Removes the first whole-word match of the switch and tells whether there was one. The slash form
// is searched through the entire line before the dash form is tried; a second occurrence stays in
// the line.
bool takeSwitch(std::string& commandLine, std::string_view name)
{
    for (char lead : {'/', '-'}) {
        const std::string flag = std::string(1, lead) + std::string(name);
        for (std::size_t at = 0; at + flag.size() <= commandLine.size(); ++at) {
            // The switch must be bounded by blanks or the ends of the line, so a file name that
            // merely contains it is not touched.
            const bool starts = at == 0 || commandLine[at - 1] == ' ';
            const std::size_t end = at + flag.size();
            const bool ends = end == commandLine.size() || commandLine[end] == ' ';
            if (!starts || !ends || !equalsIgnoringCase(std::string_view(commandLine).substr(at, flag.size()), flag))
                continue;
            // One neighbouring blank goes with the switch, so what remains is still a plain file
            // name. "/Automation a.tif" matches at 0 to 11 and loses 0 to 12, leaving "a.tif";
            // "a.tif /Embedding" matches at 6 to 16, the end, and loses 5 to 16, again leaving
            // "a.tif".
            std::size_t from = at, to = end;
            if (to < commandLine.size())
                ++to;   // the blank after it
            else if (from > 0)
                --from;   // the blank before it
            commandLine.erase(from, to - from);
            return true;
        }
    }
    return false;
}

// An empty result means the string could not be loaded and the user has already been told so here;
// showException therefore shows nothing further for it.
std::string exceptionText(plat::ModuleHandle resources, const qzov::OvException* exception)
{
    std::string text;
    const auto id = static_cast<plat::UINT>(qzov::ovExceptionStringId(exception));
    if (plat::loadString(resources, id, text) != plat::ERROR_SUCCESS) {
        plat::messageBox({}, kExceptionTextLost, "", plat::MB_OK | plat::MB_ICONERROR);
        return {};
    }
    return text;
}

// Picks the help file in order of preference. The ZUVROOT candidate counts only if the file
// exists, the ZUVHELP one is taken without looking, and with neither the bare name is returned. An
// unset variable and an empty one are treated alike.
std::string helpFilePath(plat::ModuleHandle resources)
{
    const std::string name = resourceString(resources, kStringHelpFile);
    auto in = [&](const char* variable) -> std::string {
        const std::string folder = plat::environmentVariable(variable).value_or("");
        return folder.empty() ? std::string() : folder + "/" + name;
    };
    if (const std::string root = in("ZUVROOT"); !root.empty() && std::filesystem::is_regular_file(root))
        return root;
    if (const std::string help = in("ZUVHELP"); !help.empty())
        return help;
    return name;
}

// The object registers itself as the current application at once, before InitInstance runs; a
// later object would take its place.
CViewApp::CViewApp() : parts_(std::make_unique<Parts>())
{
    gApp = this;
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

CViewApp::~CViewApp()
{
    // An object that has been replaced as the current one must leave the global hooks alone, since
    // they may by then belong to its successor.
    if (gApp != this)
        return;
    gApp = nullptr;
    // The form lookup and the engine-server callback set at start-up both capture this object, so
    // they are emptied before it goes away.
    setApplicationFormLookup({});
    documentApp().programServer = nullptr;
}

CMainFrame* CViewApp::frame() noexcept { return parts_->frame.get(); }
CMenuManager* CViewApp::menus() noexcept { return parts_->menus.get(); }

CViewApp* CViewApp::current() noexcept { return gApp; }

// Brings the application up in dependent steps: profile, program path, resource library,
// command-line switches, hand-over, menus, overlay defaults, frame, documents, then the file to
// open. False means there is nothing to run, which is not always a failure: an installation and a
// start handed to a running viewer end this way too.
bool CViewApp::InitInstance(std::string commandLine)
{
    traceInit();
    traceEntry(kModule, __LINE__, kStartSignature);
    printSwitches_ = readPrintSwitches(kViewerProfile);

    // The program's path: the one its starter gave, else its own, so that
    // the engines' folder and the engine manager's search agree.
    std::string program = plat::environmentVariable(kProgramVariable).value_or("");
    if (program.empty()) {
        program = plat::moduleFileName(plat::moduleOfAddress(reinterpret_cast<const void*>(&helpFilePath)));
        // Written just when the starter left the variable empty, so a given path is kept.
        // install() reads the variable again later and depends on it being filled by now.
        setenv(kProgramVariable, program.c_str(), 1);
    }
    const std::string folder = viewerFolderOf(program);
    traceLine(kModule, __LINE__, std::string("Trying to load the resource file: ") + kResourceLibrary);
    // The folder is taken from the program path: "/opt/viewer/prog" makes this "/opt/viewer/DLL".
    setenv("VADI", (folder + "/DLL").c_str(), 1);
    resources_ = plat::loadModule(kResourceLibrary);
    if (!resources_) {
        plat::messageBox({}, std::string("Unable to load resources - ") + kResourceLibrary, "", plat::MB_OK);
        traceLine(kModule, __LINE__, "Unable to load the resource DLL");
        return false;
    }
    traceLine(kModule, __LINE__, std::string("Loaded the resource file successfully: ") + kResourceLibrary);
    applyAfpRotate(kViewerProfile);
    plat::namedLockOpen(kSyncLockName, &syncLock_);
    helpPath_ = helpFilePath(resources_);

    if (isInstallCommand(commandLine)) {
        installing_ = true;
        // The registrations are made durable together, by one sync.
        plat::SharedSyncs registering;
        installSucceeded_ = install();
        // sync() stands first in the condition so that it runs even when install() failed; with
        // the operands swapped, a failed install would skip it.
        installSucceeded_ = registering.sync() == 0 && installSucceeded_;
        traceLine(kModule, __LINE__, "Exiting due to Install command-line option");
        // False ends the start for a successful installation as well; the outcome is kept in
        // installSucceeded_.
        return false;
    }
    // Both switches are cut out before the hand-over, so what is passed on, and later opened as
    // commandFile_, no longer contains them.
    automated_ = takeSwitch(commandLine, "Automation");
    embedded_ = takeSwitch(commandLine, "Embedding");
    // One viewer per user: a second start hands its command line over and ends.
    std::string why;
    // Commands from later starts come in through runHandedCommand. The last argument is true just
    // for a start with neither switch.
    switch (automation::handOverOrServe(commandLine, kViewerProfile, handOver_,
                                        [this](std::uint32_t id) { return runHandedCommand(id); }, &why,
                                        !automated_ && !embedded_)) {
    case automation::StartRole::kHandedOver:
        handedOver_ = true;
        traceLine(kModule, __LINE__, "The command line went to the running viewer: " + commandLine);
        return false;
    // Failing to reach or become the single viewer is not fatal: the reason is traced and the
    // start continues as a viewer of its own.
    case automation::StartRole::kFailed:
        traceLine(kModule, __LINE__, "Going on without the hand-over: " + why);
        break;
    case automation::StartRole::kFirst:
        break;
    }

    Parts& p = *parts_;
    p.formLookup.setTrace([](std::string_view line) { traceLine(kModule, __LINE__, line); });
    // Goes through parts_ on each call; ExitInstance withdraws this function before it clears the
    // lookup behind it.
    setApplicationFormLookup([this](const std::string& name) { return parts_->formLookup.GetForm(name); });
    MenuHost menuHost;
    // The menus are built before the frame exists, so these callbacks look the frame up when
    // called; a command posted too early is reported as not posted.
    menuHost.postCommand = [this](std::uint32_t id) {
        return parts_->frame && plat::postMessage(parts_->frame->handle(), plat::WM_COMMAND, id, 0);
    };
    // The main window's system menu; it is the active frame's too while no
    // document has a window of its own.
    menuHost.mainSystemMenu = [this]() -> plat::Menu* { return parts_->frame ? parts_->frame->systemMenu() : nullptr; };
    menuHost.frameSystemMenu = menuHost.mainSystemMenu;
    menuHost.message = [](const std::string& text) { viewerMessageBox(text, plat::MB_OK); };
    p.menus = std::make_unique<CMenuManager>(menuHost, &p.frameMenu);
    p.menuAutomation = makeMenuAutomation(*p.menus);

    // Sticky notes are annotations unless the profile names a note server
    // that is registered.
    char stickyNotes[32];
    plat::profileGetString("NOTES", "qzOverlay Sticky Notes", "0", stickyNotes, sizeof stickyNotes, kViewerProfile);
    // Any non-zero number makes sticky notes annotations at once, and the note server is then not
    // looked up. A missing entry reads as 0.
    notesAreAnnotations_ = std::strtol(stickyNotes, nullptr, 10) != 0;
    if (!notesAreAnnotations_) {
        char server[256];
        plat::profileGetString("NOTES", "OLE OBJECT", kDefaultNoteServer, server, sizeof server, kViewerProfile);
        plat::CLSID clsid{};
        // If the configured name has no registered class, noteServerFound_ is false and
        // notesAreAnnotations_ becomes true; if it has one, its class id is kept and notes are not
        // annotations.
        noteServerFound_ = plat::clsidFromProgId(server, &clsid) == plat::S_OK;
        if (noteServerFound_)
            noteClassId_ = clsid;
        notesAreAnnotations_ = !noteServerFound_;
    }

    SettingsHost settingsHost;
    settingsHost.resources = resources_;
    settingsHost.message = [](const std::string& text) { viewerMessageBox(text, plat::MB_OK); };
    settingsPath_ = settingsFilePath(settingsHost, restricted_);
    qzOverlayLoadDefaults(settingsPath_.c_str(), kLanguage);
    // ExitInstance saves the overlay defaults only when this is set, so a start that ended earlier
    // cannot overwrite the settings file with defaults it never read.
    overlayDefaultsLoaded_ = true;
    qzImgInitResource(kLanguage);
    // An automated or embedded start does not launch the engines here; engineServer() does so when
    // they are first asked for.
    if (!automated_ && !embedded_ && engineServer())
        registerFormLookup();

    // Gathers what the frame may ask of the application. It has to be complete before CMainFrame
    // is constructed from it below.
    FrameHost host;
    host.settings = &p.settings;
    host.menus = p.menus.get();
    host.settingsHost = settingsHost;
    host.hasActiveView = [this] { return activeDocument() != nullptr; };
    host.openDocumentFile = [this](const std::string& path) {
        // The frame knows a document by its address as a plain number; addFileToDocument below
        // turns it back by comparing it with the open documents.
        return reinterpret_cast<std::uintptr_t>(OpenDocumentFile(path));
    };
    // The number is compared and never dereferenced, so one that matches no open document simply
    // adds nothing and gives false.
    host.addFileToDocument = [this](std::uintptr_t document, const std::string& path) {
        for (const auto& open : parts_->documents)
            if (reinterpret_cast<std::uintptr_t>(open->document.get()) == document)
                return open->document->AddFileToDocument(path.c_str(), nullptr);
        return false;
    };
    host.updateAllDocuments = [this](bool) { redrawDocuments(); };
    fillThumbnailHost(host.thumbnails);
    // A file opened while the bar was hidden has no engine thumbnails yet: it
    // gets them once the bar shows, as it would have had on opening then.
    host.thumbnailBarShowing = [this] {
        if (parts_->settings.plainThumbnails)
            return;
        // A file is rebuilt as soon as one of its pages lacks a picture; files whose pages all
        // have one are left alone.
        for (const auto& open : parts_->documents)
            for (CViewFileObject* file : open->document->Files())
                if (std::any_of(file->Pages().begin(), file->Pages().end(),
                                [](const auto& page) { return !page->Picture(); }))
                    file->RebuildThumbnailsIfSet();
    };
    fillPageCommands(host);
    host.showMenuItems = [this] {
        CMenuItemsDialog dialog(*parts_->menus);
        dialog.doModal(parts_->frame ? parts_->frame->handle() : plat::WindowHandle{});
    };
    host.applicationCommand = [this](std::uint32_t id) { return OnCommand(id); };
    // A bar shown or hidden moves the documents' area: the windows over it follow.
    host.documentAreaMoved = [this](const plat::ControlRect& before, const plat::ControlRect& after) {
        // Example: the area goes from top 80, height 600 to top 110, height 570. Then down is 30
        // and taller is -30, so each window moves 30 lower and loses 30 of its height. The lower
        // limit of 100 keeps a window from shrinking away.
        const int down = after.top - before.top, taller = after.height() - before.height();
        for (const auto& open : parts_->documents)
            if (open->window && open->window->exists()) {
                const plat::Rect r = open->window->rect();
                open->window->move({r.x, r.y + down, r.width, std::max(r.height + taller, 100)});
            }
    };
    host.createRepositoryDocument = [](plat::IDispatch* list) { automation::runAsyncRepositoryDocument(list); };
    host.annotationBeingEdited = [this] { return annotationBeingEdited(); };
    host.endAnnotationEditing = [this] { endAnnotationEditing(); };
    p.frame = std::make_unique<CMainFrame>(host);
    if (!p.frame->create()) {
        traceLine(kModule, __LINE__, "Exiting due to a FALSE return from LoadFrame");
        return false;
    }
    p.frame->setTitle(kViewerTitle);
    // Ends the wait in runHandedCommand: from here on, commands from other starts can reach the
    // frame.
    frameWindow_ = p.frame->handle().id;
    startAutomation();
    shareWithDocuments();   // the frame has read the settings
    fillViewHost();
    fillItemHost();
    // A purely embedded viewer stops here: no registrations are refreshed, the frame is not shown
    // and no command-line file is opened.
    if (embedded_ && !automated_)
        return true;   // the container shows the viewer

    if (!restricted_) {
        std::string error;
        // server_ is read directly rather than through engineServer(), so refreshing the
        // registrations does not start the engines; while they are not running, the list of types
        // is empty. A failure is traced and start-up goes on.
        writeRegistrations(program, server_ ? engineExtensions() : std::vector<std::string>{}, &error);
        if (!error.empty())
            traceLine(kModule, __LINE__, "The registrations were not refreshed: " + error);
    }
    // The file named on the command line, in a window over the shown frame;
    // start-up goes on whether or not it opened.
    commandFile_ = commandLine;
    p.frame->show();
    if (!openCommandFile(commandFile_))
        traceLine(kModule, __LINE__, "The file of the command line did not open: " + commandFile_);
    p.menus->MergeWindowMenu(p.frame->menu());
    traceExit(kModule, __LINE__, kStartSignature);
    return true;
}

// Returns true in either case, including when the viewer is ending and the command was not run.
bool CViewApp::runHandedCommand(std::uint32_t id)
{
    // The server's thread: the command runs on the user-interface thread,
    // once the frame is there, and this waits for it.
    while (!frameWindow_ && !ending_)
        std::this_thread::sleep_for(kFrameWait);
    // Reads the handle once into a local, so the value tested is the one used. sendMessage returns
    // after the frame has handled the command, which makes the calling thread wait for it.
    if (const std::uint32_t window = frameWindow_)
        plat::sendMessage(plat::WindowHandle{window}, plat::WM_COMMAND, id, 0);
    return true;
}

// The view host's flag is brought up to date first, so that the repaint already follows the
// current setting for hidden annotations.
void CViewApp::redrawDocuments()
{
    viewHost().annotationsHidden = parts_->settings.annotationsHidden != 0;
    for (const auto& open : parts_->documents)
        updateAllViews(open->document.get(), nullptr, kHintRepaint, nullptr);
}

// The dialog edits copies of the settings, so leaving it with anything but OK changes nothing. A
// new option has to be copied both into the dialog and back out of it.
void CViewApp::runOptions()
{
    ViewSettings& set = parts_->settings;
    CMainFrame& frame = *parts_->frame;
    COptionsDlg dialog(resources_);
    dialog.thumbnailsShown = frame.thumbnailBarVisible() ? 1 : 0;
    dialog.largeThumbnails = set.largeThumbnails;
    dialog.thumbnailRows = set.thumbnailRows;
    dialog.thumbnailAnnotations = set.thumbnailAnnotations;
    dialog.annotationsHidden = set.annotationsHidden;
    dialog.thumbnailBuilding = set.thumbnailBuilding;
    dialog.plainThumbnails = set.plainThumbnails;
    dialog.keepTool = set.keepTool;
    if (dialog.doModal(frame.handle()) != plat::IDOK)
        return;
    set.largeThumbnails = dialog.largeThumbnails;
    set.thumbnailRows = dialog.thumbnailRows;
    set.thumbnailAnnotations = dialog.thumbnailAnnotations;
    set.annotationsHidden = dialog.annotationsHidden;
    set.thumbnailBuilding = dialog.thumbnailBuilding;
    set.plainThumbnails = dialog.plainThumbnails;
    set.keepTool = dialog.keepTool;
    // The bar is switched before the settings are copied, because copySettingsToDocuments asks the
    // frame whether the bar is visible.
    frame.showThumbnailBar(dialog.thumbnailsShown != 0);
    copySettingsToDocuments();
    // The bar's cells read their pages again, as its own commands do.
    frame.refreshThumbnails(true);
    redrawDocuments();
}

// Does nothing without an active document, or when the comment file of the shown page's file is
// read-only. Without a view or page no file counts as shown, and the dialog starts on the first
// one.
void CViewApp::runSummary()
{
    CViewDoc* document = activeDocument();
    if (!document)
        return;
    // The file of the page shown; its summary cannot change while its
    // comment file is read-only.
    const CViewView* view = activeViewOf(document);
    const CPageObj* page = view ? document->GetPage(view->CurrentPage()) : nullptr;
    CViewFileObject* shown = page ? page->FileObject() : nullptr;
    if (shown && shown->CommentFile().IsReadOnly())
        return;
    std::vector<ViewFileRef> refs = viewFileRefs(document->Files());
    std::vector<DocumentFile*> files = documentFiles(refs);
    CSummaryDlg dialog(resources_);
    dialog.files = &files;
    // The first file is the fallback, null if there is none; the loop below replaces it with the
    // file whose page is on screen.
    dialog.preselect = files.empty() ? nullptr : files.front();
    for (DocumentFile* file : files)
        if (file->FileObject() == shown)
            dialog.preselect = file;
    dialog.doModal(parts_->frame->handle());
    // Only an actual change marks the document as modified; just looking at the summary does not.
    if (dialog.AnyChanged())
        document->SetModifiedFlag(true);
}

// Starts an engine server of its own for as long as it takes to read the file types, then writes
// the registrations. It runs before any frame exists, so an error goes to the trace and to
// standard error.
bool CViewApp::install()
{
    // The file types come from the engines, started without questions: an
    // installation shows no window.
    qzImgInitResource(kLanguage);
    server_ = qzImgInit(0, 1);
    // Has to come before the server is ended, as the tables are read from it. If the server did
    // not start, the list is empty and the registrations are still written.
    const std::vector<std::string> extensions = engineExtensions();
    if (server_)
        qzImgDeInit(server_);
    server_ = 0;
    std::string error;
    const std::vector<std::string> registered =
        writeRegistrations(plat::environmentVariable(kProgramVariable).value_or(""), extensions, &error);
    if (!error.empty()) {
        traceLine(kModule, __LINE__, "The registrations could not be written: " + error);
        std::fprintf(stderr, "lumoview: %s\n", error.c_str());
        return false;
    }
    std::string list;
    for (const std::string& e : registered)
        list += (list.empty() ? "" : " ") + e;
    traceLine(kModule, __LINE__, "Registered the automation object, the document and the file types: " + list);
    return true;
}

// Asks each engine for its count first and then for a table of that size. An engine without a
// usable count or table is skipped, and the names found go through viewerFileTypes at the end.
// Without a running server the result is empty.
std::vector<std::string> CViewApp::engineExtensions()
{
    // The file-type tables of the engines that keep one: the types they own
    // whose pages the viewer shows, and the other names of those.
    std::vector<std::string> found;
    if (!server_)
        return found;
    const std::intptr_t engines = qzImgGet(server_, qzimg::QZIMG_GET_NUM_ENGINES, 0, nullptr);
    // Engines are numbered from 1 up to and including the reported number.
    for (std::intptr_t k = 1; k <= engines; ++k) {
        const std::intptr_t count = qzImgGet(server_, qzimg::QZCPT_GET_NUM_FILE_TYPES, k, nullptr);
        if (count <= 0 || count > kMostFileTypes)
            continue;
        std::vector<QzFileTypeEntry> table(static_cast<std::size_t>(count));
        if (!qzImgGet(server_, qzimg::QZCPT_GET_FILE_TYPES, k, table.data()))
            continue;
        for (const QzFileTypeEntry& entry : table) {
            // The name sits in a fixed-size field that may be filled to its last byte with no
            // terminator, so its length is limited to the field.
            const std::string extension =
                registrableExtension(std::string_view(entry.extension, ::strnlen(entry.extension, sizeof entry.extension)));
            if (!extension.empty())
                found.push_back(extension);
        }
    }
    return viewerFileTypes(found);
}

// Starts the engines on first use and returns the same server afterwards. A failed start gives 0
// and is tried again on the next call, so callers have to check for 0.
std::uint32_t CViewApp::engineServer()
{
    if (!server_) {
        server_ = qzImgInit(0, 0);
        // registerFormLookup works on server_, so the member must be set before this call.
        if (server_)
            registerFormLookup();
    }
    return server_;
}

// Connects the document layer to this application. It runs after the frame is created, as the
// settings and the bar's visibility copied at the end come from there.
void CViewApp::shareWithDocuments()
{
    DocumentHost& host = documentHost();
    host.resources = resources_;
    host.profile = kViewerProfile;
    host.inPlace = false;
    host.message = [](const std::string& text, plat::UINT icon) { viewerMessageBox(text, plat::MB_OK | icon); };
    // One engine server in the process, made on first use with the form lookup.
    documentApp().programServer = [this] { return engineServer(); };
    documentApp().currentDocument = nullptr;   // no document has a view yet
    copySettingsToDocuments();
}

// Pushes the current switches to the document layer. It runs at start-up, after the options dialog
// and in each enabled idle pass, so a setting changed elsewhere reaches the documents without a
// call of its own.
void CViewApp::copySettingsToDocuments()
{
    const ViewSettings& set = parts_->settings;
    documentHost().buildThumbnails = set.thumbnailBuilding != 0;
    DocumentApp& docs = documentApp();
    docs.fileObjectSwitch = set.fileObjectSwitch != 0;
    docs.createCommentFile = set.createCommentFile != 0;
    docs.plainThumbnails = set.plainThumbnails != 0;
    // Counts as hidden while there is no frame.
    docs.thumbnailBarVisible = parts_->frame && parts_->frame->thumbnailBarVisible();
    docs.alternateRotatedPrinting = printSwitches_[2] != 0;
}

// Records the annotation manager now in use and how to repaint after it; a manager of 0 means
// none, as annotationBeingEdited reads it.
void CViewApp::setActiveAnnotations(std::uint32_t manager, std::function<void(const qzov::QzOvRepaint&)> repaint)
{
    activeAnnotations_ = manager;
    repaintAnnotations_ = std::move(repaint);
}

// 0xFFFF is the answer when no annotation manager is active.
std::uint16_t CViewApp::annotationBeingEdited()
{
    return activeAnnotations_ ? qzOverlayGetBeingEditedType(activeAnnotations_) : 0xFFFF;
}

void CViewApp::endAnnotationEditing()
{
    // What was drawn or typed so far is kept.
    qzov::QzOvRepaint repaint{};
    // A result other than 1 is a failure and is shown; on success the area reported in repaint is
    // passed on, provided a repaint function was set.
    if (qzOverlayStopEdit(activeAnnotations_, 1, &repaint) != 1)
        showOverlayError(activeAnnotations_);
    else if (repaintAnnotations_)
        repaintAnnotations_(repaint);
}

// Needs a started server in server_. The address of a function in this module serves to find the
// module itself, whatever its file is called; if the symbol is not exported, that is traced and
// the engines run without the lookup.
void CViewApp::registerFormLookup()
{
    // The exported lookup, found by name in the viewer's own module.
    const plat::ModuleHandle self = plat::moduleOfAddress(reinterpret_cast<const void*>(&helpFilePath));
    if (auto* lookup = reinterpret_cast<QzFormCallback>(plat::moduleSymbol(self, "LocateForm")))
        qzImgRegFormCallback(server_, lookup);
    else
        traceLine(kModule, __LINE__, "The form lookup LocateForm is not exported");
}

void CViewApp::runAbout()
{
    using plat::ControlKind;
    static const plat::DialogTemplate about{
        kAboutDialog,
        "About Tq5 Corvane Viewer",
        {
            {1001, ControlKind::kStatic, "Tq5 Corvane Viewer"},
            {1002, ControlKind::kStatic, "Shows MO:DCA, TIFF, GIF and text documents with their annotations."},
            {plat::IDOK, ControlKind::kButton, "OK", plat::style::kDefaultButton},
        }};
    plat::Dialog box(about, resources_);
    box.doModal(parts_->frame->handle());
}

void CViewApp::configureEngines()
{
    const std::uint32_t server = engineServer();
    if (!server) {
        showEngineError();
        return;
    }
    // The dialog may load other engines: each is told where forms are found.
    qzImgDo(server, qzimg::QZIMG_DO_CONFIGURE, static_cast<std::intptr_t>(parts_->frame->handle().id), nullptr);
    registerFormLookup();
}

// Shows the engine server's last error, if there is one with a text.
void CViewApp::showEngineError()
{
    if (engineErrorShowing_ || !server_)
        return;
    std::uint16_t level = 0;
    const std::int32_t code = qzImgGetLastError(server_, &level);
    if (code == 0)
        return;
    const char* text = qzImgGetErrorString(server_, code);
    if (!text || !*text)
        return;
    // A message box handles messages while it is open, so another engine error could arrive
    // meanwhile; the flag drops that one instead of stacking a second box.
    engineErrorShowing_ = true;
    viewerMessageBox(text, plat::MB_OK | (level == 1 ? plat::MB_ICONERROR : plat::MB_ICONINFORMATION));
    engineErrorShowing_ = false;
}

// Level 0 means there is nothing to report. Level 1 gets the information icon here and other
// levels the error icon, the opposite of showEngineError, so the two cannot share that choice.
void CViewApp::showOverlayError(std::uint32_t manager)
{
    std::uint16_t level = 0;
    const std::int32_t code = qzOverlayGetLastError(manager, &level);
    if (level == 0)
        return;
    const char* text = qzOverlayGetErrorString(manager, code);
    viewerMessageBox(text ? text : "", plat::MB_OK | (level == 1 ? plat::MB_ICONINFORMATION : plat::MB_ICONERROR));
}

void CViewApp::showException(const qzov::OvException* exception)
{
    const std::string text = exceptionText(resources_, exception);
    if (!text.empty())
        viewerMessageBox(text, plat::MB_OK);
}

// True means the command was dealt with, which includes one that was swallowed because its menu
// item is disabled; false leaves it to others. Without a menu manager, items count as enabled.
bool CViewApp::OnCommand(std::uint32_t id)
{
    if (!parts_->frame)
        return false;
    if (id == kCmdPrintOptions) {
        // Menu ids are checked as signed 16-bit numbers, so ids above 32767 go in as negative
        // ones: 57607 becomes -7929. The cast has to be the same wherever an id is checked.
        if (!parts_->menus || parts_->menus->IsMenuIDEnabled(static_cast<std::int16_t>(id)))
            runPrintOptions(parts_->printOptions, parts_->frame->handle(), resources_, &parts_->printer);
        return true;
    }
    if (id == kCmdFilePrint || id == kCmdFilePrintPreview) {
        CViewView* view = activeViewOf(activeDocument());
        if (view && (!parts_->menus || parts_->menus->IsMenuIDEnabled(static_cast<std::int16_t>(id)))) {
            // Options and printer are shared by the whole application, while the print state
            // belongs to the view's document.
            const ViewPrintRequestArgs args{&parts_->printOptions, &parts_->printer, &view->GetDocument()->printState};
            CMainFrame& frame = *parts_->frame;
            CMainFrame::PreviewBars hidden;
            // Called with false it hides the bars and remembers which; called with true it brings
            // those back. The remembered state lives in this function, so it is valid just for the
            // length of the preview call.
            const auto bars = [&frame, &hidden](bool shown) {
                if (shown)
                    frame.showBarsAfterPreview(hidden);
                else
                    hidden = frame.hideBarsForPreview();
            };
            const PrintOutcome outcome = id == kCmdFilePrint
                                             ? OnFilePrint(*view, args, parts_->frame->handle())
                                             : OnFilePrintPreview(*view, args, parts_->frame->handle(), resources_, bars);
            // Other outcomes end without a message.
            if (outcome == PrintOutcome::failed)
                viewerMessageBox(printErrorString(), plat::MB_OK | plat::MB_ICONERROR);
        }
        return true;
    }
    if (id == kCmdViewerOptions) {
        if (!parts_->menus || parts_->menus->IsMenuIDEnabled(static_cast<std::int16_t>(id)))
            runOptions();
        return true;
    }
    if (id == kCmdFileNew || id == kCmdAbout || id == kCmdConfigureEngines) {
        if (parts_->menus && !parts_->menus->IsMenuIDEnabled(static_cast<std::int16_t>(id)))
            return true;
        if (id == kCmdFileNew) {
            const std::uint32_t server = engineServer();
            // A new document needs at least one engine; a server without any is reported in the
            // same way as one that did not start.
            if (!server || qzImgGet(server, qzimg::QZENG_GET_FIRST_ENGINE, 0, nullptr) == 0)
                showEngineError();
            else
                NewDocument();
        } else if (id == kCmdAbout) {
            runAbout();
        } else {
            configureEngines();
        }
        return true;
    }
    if (runDocumentCommand(id))
        return true;
    if (id == kCmdAppOpen) {
        if (!parts_->menus || parts_->menus->IsMenuIDEnabled(static_cast<std::int16_t>(id)))
            openFiles(nullptr);
        return true;
    }
    // Exit closes the main frame as its close box does.
    if (id != kCmdAppExit)
        return false;
    if (parts_->menus && !parts_->menus->IsMenuIDEnabled(static_cast<std::int16_t>(id)))
        return true;
    // Posted rather than sent, so this function returns before the frame is closed.
    plat::postMessage(parts_->frame->handle(), plat::WM_CLOSE);
    return true;
}

void CViewApp::setStatusText(const std::string& text)
{
    // The frame object can outlast its window, so both are checked before the text is set.
    if (parts_->frame && parts_->frame->exists())
        parts_->frame->setStatusText(text);
}

// Called by Run after each round of messages. It returns true in both cases, so the result does
// not tell whether work was done.
bool CViewApp::OnIdle(long count)
{
    if (!idleEnabled_)
        return true;
    // The idle work: the frame brings its bars and panes up to date and runs
    // a layout it put off; the documents see the switches as they now stand.
    if (parts_->frame && parts_->frame->exists())
        plat::sendMessage(parts_->frame->handle(), kMsgIdleUpdate, 1, 0);
    idleUpdateInPlaceFrames();   // the bars of documents active in a container
    closeDocumentWindows(false);
    copySettingsToDocuments();
    viewHost().annotationsHidden = parts_->settings.annotationsHidden != 0;
    const bool frameWantsMore = parts_->frame && parts_->frame->onIdleHook(count);
    (void)frameWantsMore;
    return true;   // the frame's hook always asks for more
}

// Alternates between handling messages and idle work until the frame's window is gone or a stop is
// asked for. With no frame it returns at once.
void CViewApp::Run()
{
    CMainFrame* frame = parts_->frame.get();
    // A stop signal ends it as closing the frame does, with no questions.
    while (frame && frame->exists() && !plat::stopAsked()) {
        plat::pumpMessages();
        OnIdle(0);
        // The messages or the idle work may have closed the window, and waiting then would only
        // delay the end. The wait is limited so that a stop signal is noticed even when no message
        // arrives.
        if (frame->exists())
            plat::waitForMessages(100);
    }
}

// Takes everything down, users before what they use. The checks on server_, syncLock_ and
// resources_ let it follow an InitInstance that stopped early.
int CViewApp::ExitInstance()
{
    traceEntry(kModule, __LINE__, kExitSignature);
    // No handed-over command waits for the frame any more.
    ending_ = true;
    // With ending_ set, a thread still waiting in runHandedCommand leaves its loop at the next
    // check, at most about one kFrameWait later, and finds no window to send to.
    frameWindow_ = 0;
    handOver_.stop();
    stopAutomation();
    traceLine(kModule, __LINE__, "Releasing the forms application driver");
    setApplicationFormLookup({});
    parts_->formLookup.clear();
    traceLine(kModule, __LINE__, "The forms application driver is now null");
    parts_->imageFix.Shutdown();
    // The documents let go of their pages before the engines end.
    closeDocumentWindows(true);
    viewHost() = {};
    itemHost() = {};
    // Skipped after an installation and when the defaults were never loaded. A result of 0 is a
    // failed save and is shown while the resources are still there.
    if (!installing_ && resources_ && overlayDefaultsLoaded_ && qzOverlaySaveDefaults(settingsPath_.c_str()) == 0)
        showOverlayError(0);
    // The documents' engine server is this one: they let go of it, then it ends.
    documentApp().ShutDownEngines();
    if (server_)
        qzImgDeInit(server_);
    server_ = 0;
    activeAnnotations_ = 0;
    repaintAnnotations_ = nullptr;
    // The frame holds a plain pointer to the menu manager, and the menu automation was made from
    // it, so both go before the menus.
    parts_->frame.reset();
    parts_->menuAutomation.reset();
    parts_->menus.reset();
    if (syncLock_)
        plat::namedLockClose(syncLock_);
    syncLock_ = 0;
    documentHost().resources = {};   // the documents' strings go with the library
    // Unloaded this late because the dialogs, messages and documents above take their strings from
    // it.
    if (resources_)
        plat::unloadModule(resources_);
    resources_ = {};
    traceExit(kModule, __LINE__, kExitSignature);
    traceReset();
    // The exit code is the same however the run went; the outcome of an installation has to be
    // read from installSucceeded_.
    return EXIT_SUCCESS;
}

} // namespace viewer
