// viewer/app/viewapp.h — what the viewer's start-up reads and sets before it
// makes a window, and the application-wide answers other parts rely on: the
// message-box answer while boxes are switched off and the exception texts.
#pragma once

#include "viewer/automation/handover.h"

#include "platform/module.h"
#include "platform/guid.h"
#include "platform/types.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qzov {
struct OvException;
struct QzOvRepaint;
}

namespace viewer {

class CMainFrame;
struct ThumbBarHost;
struct FrameHost;
class CMenuManager;
class CViewDoc;
class CViewView;
struct PrintOptions;
class CPrinterSetup;

// The print switches of section PRINT, in this order.
inline constexpr const char* kPrintSwitches[] = {"NEW_OVERLAY_PRINT", "NEW_DOCUMENT_PROPERTIES",
                                                 "ALTERNATE_ROTATED_PRINTING", "USE_DEVICE_PAGE_SIZE"};
using PrintSwitches = std::array<std::int32_t, 4>;

// Reads the four switches; a missing key or the value 99 is written back as 0.
PrintSwitches readPrintSwitches(const char* profile);

// VEX_AFP_ROTATE of section Settings (a missing value is written back as
// "FALSE"): "TRUE" in any letter case sets the variable of that name for the
// engines, anything else removes it. Returns the value the engines see.
std::string applyAfpRotate(const char* profile);

// The viewer's folder from the program path VUZOZARO names: the text before
// its last slash or backslash (one in the first position does not count),
// the whole text when it has none, empty when the variable is not set.
std::string viewerFolderOf(const std::string& programPath);

// The answer of a message box that is not shown: its default button's.
int silentMessageBoxAnswer(plat::UINT style) noexcept;

// Every message box of the viewer: shown while message boxes are enabled,
// else answered with its default button without appearing (an automation
// client switches them off, and so do adding files and silent printing).
int viewerMessageBox(std::string_view text, plat::UINT style);
void enableMessageBoxes(bool on) noexcept;
bool messageBoxesEnabled() noexcept;

// The command line's switches: "/INSTALL" (the whole line, any case), and
// Automation and Embedding after a slash or a hyphen, taken off the line.
bool isInstallCommand(std::string_view commandLine) noexcept;
bool takeSwitch(std::string& commandLine, std::string_view name);

// The text of the resource library that tells of a caught exception; when the
// library cannot give it, the fixed text with reboot advice.
std::string exceptionText(plat::ModuleHandle resources, const qzov::OvException* exception);
inline constexpr const char* kExceptionTextLost =
    "An Exception occurred and could not access the resource to display a meaningful error.  "
    "System might be unstable.  Please reboot as soon as possible.";

// The help file: string 1165 in the folder ZUVROOT names when it is there,
// else in the folder ZUVHELP names when that is set, else the bare name.
std::string helpFilePath(plat::ModuleHandle resources);

// The viewer's application object: start-up, the services every other part
// of the viewer reaches through it, and shut-down in a fixed order.
class CViewApp {
public:
    CViewApp();
    ~CViewApp();
    CViewApp(const CViewApp&) = delete;
    CViewApp& operator=(const CViewApp&) = delete;

    // Start-up; false ends the program (no resources, "/INSTALL", no frame).
    bool InitInstance(std::string commandLine);
    // Shut-down; the program's exit code.
    int ExitInstance();
    // The main frame's life: until the user closes it.
    void Run();

    // The engine manager's server, made on first use with the form lookup
    // handed to its engines; 0 while the manager refuses (asked again next time).
    std::uint32_t engineServer();
    // The last engine error, in a box (error icon for a critical one); one
    // box at a time.
    void showEngineError();
    // The overlay library's last error for a manager (0: the library).
    void showOverlayError(std::uint32_t manager);
    // One box with the text the resource library has for the exception.
    void showException(const qzov::OvException* exception);
    void setStatusText(const std::string& text);
    // The application's commands (Exit); false for one it does not carry.
    bool OnCommand(std::uint32_t id);
    // Idle time: the frame's idle update runs; the viewer always asks for more.
    bool OnIdle(long count);

    // The annotations of the page the active view shows (0: none) and how
    // that view repaints what changed. Closing the main window while one of
    // them is being drawn or typed ends that first.
    void setActiveAnnotations(std::uint32_t manager, std::function<void(const qzov::QzOvRepaint&)> repaint = {});
    std::uint32_t activeAnnotations() const noexcept { return activeAnnotations_; }

    // A new document of the file in a window of its own over the main
    // frame's documents' area, made the active one; null when the file does
    // not open (also when it is open already, it opens again).
    CViewDoc* OpenDocumentFile(const std::string& path);
    // File > New: an empty, untitled document ("Untitled1", ...) in a window
    // of its own as OpenDocumentFile makes one; the engine error box and null
    // while no engine is loaded.
    CViewDoc* NewDocument();
    // The file of the command line: added to the active document when there
    // is one, else opened as a new document. False when it did not open.
    bool openCommandFile(const std::string& path);
    // File > Open: the dialog of the engines' file types, then the chosen
    // files into target (null: the first becomes a new document). The
    // document that received them, null when none did.
    CViewDoc* openFiles(CViewDoc* target);
    // The document whose window is active (null: none) and the open ones.
    CViewDoc* activeDocument() noexcept;
    std::size_t documentCount() const noexcept;
    // The page view of a document's window that is active in it.
    CViewView* activeViewOf(const CViewDoc* document) noexcept;
    // The document's window shows its views' pictures as they are now.
    void showPicturesOf(const CViewDoc* document);
    // Closes the windows the user closed; every window when all is set.
    void closeDocumentWindows(bool all);
    // The printing set-up the print commands share.
    PrintOptions& printOptions() noexcept;
    CPrinterSetup& printerSetup() noexcept;

    // What start-up found, for the parts that ask.
    bool installing() const noexcept { return installing_; }
    bool installSucceeded() const noexcept { return installSucceeded_; }
    // The command line went to the viewer that runs already.
    bool handedOver() const noexcept { return handedOver_; }
    bool restricted() const noexcept { return restricted_; }
    bool automated() const noexcept { return automated_; }
    bool embedded() const noexcept { return embedded_; }
    bool notesAreAnnotations() const noexcept { return notesAreAnnotations_; }
    bool noteServerFound() const noexcept { return noteServerFound_; }
    const std::string& helpPath() const noexcept { return helpPath_; }
    // The file named on the command line, for the first page view to open:
    // added to the active document when there is one, else opened as a new one.
    const std::string& commandFile() const noexcept { return commandFile_; }
    const std::string& settingsPath() const noexcept { return settingsPath_; }
    const PrintSwitches& printSwitches() const noexcept { return printSwitches_; }
    plat::ModuleHandle resources() const noexcept { return resources_; }
    // The frame, the settings and the menu manager while the viewer runs.
    struct Parts;
    Parts* parts() noexcept { return parts_.get(); }
    CMainFrame* frame() noexcept;
    CMenuManager* menus() noexcept;

    // The application object of the process (null before one is made).
    static CViewApp* current() noexcept;

private:
    bool install();
    CViewDoc* documentInWindow(const std::string* path);   // null path: a new document
    void runAbout();
    void configureEngines();
    void registerFormLookup();
    std::vector<std::string> engineExtensions();
    // What the documents read of the application: its library, its switches
    // and its engine server.
    void shareWithDocuments();
    void copySettingsToDocuments();
    // What the page views ask of the program.
    void fillViewHost();
    void viewActivated(CViewView* view);
    std::uint16_t annotationBeingEdited();
    void endAnnotationEditing();
    // A command the hand-over server received, run on the user-interface thread.
    bool runHandedCommand(std::uint32_t id);
    void redrawDocuments();
    // The thumbnail bar's view of the active document.
    void fillThumbnailHost(ThumbBarHost& host);
    // The View menu's page commands on the active document's page view.
    void fillPageCommands(FrameHost& host);
    void runOptions();
    void runSummary();
    // The document's commands (items, thumbnails, image fix, summary,
    // close): false when id is not one; the state answers whether enabled.
    void fillItemHost();
    bool documentCommandState(std::uint32_t id, bool& enabled);
    bool runDocumentCommand(std::uint32_t id);
    void rebuildChosenThumbnails(CViewDoc& document);
    void runImageFix(CViewDoc& document);
    void closeActiveDocument();
    // The document file's commands (repository, associated program, toggle).
    bool documentFileCommandState(std::uint32_t id, bool menu, bool& enabled);
    bool documentCommandChecked(std::uint32_t id);
    void runDocumentFileCommand(std::uint32_t id, CViewDoc& document);
    // Saving the annotations (File > Save) and the question a changed
    // document asks when it closes: false when it is to stay open. With
    // `dropped`, a document whose changes the user drops is named there and
    // stays changed; without it, it is marked unchanged at once.
    bool saveAnnotations(CViewDoc& document);
    bool mayCloseDocument(CViewDoc& document, std::vector<CViewDoc*>* dropped = nullptr);
    // The automation object in the running-object table, and its end.
    void startAutomation();
    void stopAutomation();
    struct Automation;
    std::shared_ptr<Automation> automation_;   // defined with the automation code

    std::uint32_t syncLock_ = 0;
    std::uint32_t server_ = 0;
    plat::ModuleHandle resources_;
    PrintSwitches printSwitches_{};
    std::string helpPath_;
    std::string commandFile_;
    std::string settingsPath_;
    bool installing_ = false;
    bool installSucceeded_ = false;
    bool restricted_ = false;
    bool automated_ = false;
    bool embedded_ = false;
    bool notesAreAnnotations_ = true;
    bool noteServerFound_ = false;
    plat::CLSID noteClassId_{};
    bool overlayDefaultsLoaded_ = false;
    bool idleEnabled_ = true;
    bool engineErrorShowing_ = false;
    int untitled_ = 0;   // the untitled documents made so far
    std::uint32_t activeAnnotations_ = 0;
    std::function<void(const qzov::QzOvRepaint&)> repaintAnnotations_;
    std::unique_ptr<Parts> parts_;
    bool handedOver_ = false;
    // The main frame's window while commands can reach it (0: not yet, or no more).
    std::atomic<std::uint32_t> frameWindow_{0};
    std::atomic<bool> ending_{false};
    automation::HandOverServer handOver_;
};

} // namespace viewer
