// viewer/app/viewdocwire.cpp — the document's commands as the program runs
// them: the items on a page (insert, paste, copy, clear, open, properties),
// rebuilding the thumbnails of chosen files, the image fix with its reload,
// the file summary and closing the active document, with their enable rules.
#include "viewer/app/insertobjectdlg.h"
#include "viewer/app/viewtrace.h"
#include "viewer/app/viewapp.h"
#include "viewer/app/viewparts.h"
#include "viewer/dialogs/documentfile.h"
#include "viewer/dialogs/imagefixdlg.h"
#include "viewer/dialogs/objectdisplaydlg.h"
#include "viewer/dialogs/summarydlg.h"
#include "viewer/docauto/doccommands.h"
#include "viewer/docauto/docauto.h"
#include "viewer/document/docapp.h"
#include "viewer/document/dochost.h"
#include "viewer/document/viewfileobject.h"
#include "viewer/print/printdlgs.h"
#include "viewer/view/itemclipboard.h"
#include "viewer/view/viewpress.h"
#include "viewer/view/viewitems.h"
#include "viewer/view/viewview.h"

#include "platform/langlib.h"
#include "platform/messagebox.h"
#include "platform/viewservices.h"

#include <cerrno>
#include <memory>

#include <unistd.h>

namespace viewer {
namespace {

enum : std::uint32_t {
    kDocCmdImageFix = 32852,
    kDocCmdSummary = 32878,
    kDocCmdRebuildThumbnails = 32884,
    kDocCmdFileClose = 57602,
};
constexpr plat::UINT kStrImageFixFailed = 514;
constexpr const char* kImageFixStartError = "Error starting the Image Fix Server.";

// ---- Saving the annotations
constexpr std::uint32_t kDocCmdSave = 57603;
constexpr plat::UINT kStrNotSaved = 702;

bool commentReadOnly(const CViewDoc& document);

// Save is offered for a changed document whose comment file may be written,
// not while it is shown for browsing.
bool saveEnabled(const CViewDoc& document)
{
    return !commentReadOnly(document) && !document.automation.browseMode && document.IsModified();
}
// ---- end of saving

bool isItemCommand(std::uint32_t id) noexcept
{
    switch (id) {
    case kCmdInsertObject:
    case kCmdPaste:
    case kCmdCopy:
    case kCmdClearItem:
    case kCmdOpenItem:
    case kCmdItemProperties: return true;
    default: return false;
    }
}

// The registered file object of the document's file has its comment file
// read-only (no such object: not read-only).
bool commentReadOnly(const CViewDoc& document)
{
    CViewFileObject* file = CViewFileObject::FindFileObject(document.CurrentFile());
    return file && file->CommentFile().IsReadOnly();
}

} // namespace

void CViewApp::fillItemHost()
{
    connectItemTools();
    useQtClipboardForItems();
    ItemHost& host = itemHost();
    host.noteClassId = noteClassId_;
    host.insertObject = [this](const std::vector<InsertableClass>& classes) {
        return askInsertObject(parts_->frame ? parts_->frame->handle() : plat::WindowHandle{}, classes,
                               documentString(kStrNoteType), resources_);
    };
    host.displayDialog = [this](CViewerCntrItem& item) {
        CObjectDisplayDlg dialog(resources_);
        dialog.m_pItem = &item;
        return dialog.doModal(parts_->frame ? parts_->frame->handle() : plat::WindowHandle{}) == plat::IDOK;
    };
    host.documentChanged = [](CViewView& view) {
        if (CViewDoc* document = view.GetDocument())
            document->SetModifiedFlag(true);
    };
    host.ctrlDown = [] { return plat::keyHeld(plat::VK_CONTROL); };
    // An item running in place hides the main frame's toolbar and comment
    // bar and gives back those their switches keep on. The toolbar shows
    // from the start whatever its switch says (the switch is not read from
    // the settings file), so the toolbar the item hid comes back too.
    ItemFrameBars& bars = itemFrameBars();
    auto toolbarHidden = std::make_shared<bool>(false);
    bars.shownSwitch = [this, toolbarHidden](int id) {
        const ViewSettings& set = parts_->settings;
        if (id == kToolbarId)
            return set.documentToolbarShown != 0 || *toolbarHidden;
        return set.commentToolbarShown != 0;
    };
    bars.visible = [this](int id) { return parts_->frame && parts_->frame->barVisible(id); };
    bars.show = [this, toolbarHidden](int id, bool show) {
        if (!parts_->frame)
            return;
        if (id == kToolbarId) {
            *toolbarHidden = !show;
            parts_->frame->showToolbar(show);
        } else {
            parts_->frame->showCommentBar(show);
        }
    };
}

bool CViewApp::documentCommandState(std::uint32_t id, bool& enabled)
{
    CViewDoc* document = activeDocument();
    const CViewView* view = activeViewOf(document);
    const bool menu = !parts_->menus || parts_->menus->IsMenuIDEnabled(static_cast<std::int16_t>(id));
    if (isItemCommand(id)) {
        enabled = menu && view && itemCommandEnabled(*view, id);
        return true;
    }
    if (id == kDocCmdSave) {
        enabled = menu && document && saveEnabled(*document);
        return true;
    }
    switch (id) {
    case kDocCmdSummary:
    case kDocCmdRebuildThumbnails:
        enabled = menu && document && document->TotalFiles() > 0 && !commentReadOnly(*document);
        return true;
    case kDocCmdImageFix:
        enabled = menu && document && document->TotalFiles() > 0 && IsImageFixAvailable();
        return true;
    case kDocCmdFileClose:
        enabled = document != nullptr;
        return true;
    default: return documentFileCommandState(id, menu, enabled);
    }
}

bool CViewApp::runDocumentCommand(std::uint32_t id)
{
    bool enabled = false;
    if (!documentCommandState(id, enabled))
        return false;
    if (!enabled)
        return true;
    CViewDoc* document = activeDocument();
    if (isItemCommand(id)) {
        if (CViewView* view = activeViewOf(document)) {
            runItemCommand(*view, id);
            // The document's window shows at once what the command changed:
            // its panes take the views' new pictures.
            showPicturesOf(document);
        }
        return true;
    }
    switch (id) {
    case kDocCmdSummary: runSummary(); break;
    case kDocCmdRebuildThumbnails: rebuildChosenThumbnails(*document); break;
    case kDocCmdImageFix: runImageFix(*document); break;
    case kDocCmdFileClose: closeActiveDocument(); break;
    case kDocCmdSave: saveAnnotations(*document); break;
    default: runDocumentFileCommand(id, *document); break;
    }
    return true;
}

void CViewApp::rebuildChosenThumbnails(CViewDoc& document)
{
    const plat::WindowHandle owner = parts_->frame->handle();
    const plat::ModuleHandle resources = resources_;
    auto choose = [owner, resources](const std::vector<CViewFileObject*>& files) {
        std::vector<FileChoice> choices;
        for (CViewFileObject* file : files)
            choices.push_back({file->GetTitle(), file->CommentFile().IsReadOnly(), file});
        CFileSelectDialog dialog(std::move(choices), resources);
        std::vector<CViewFileObject*> chosen;
        if (dialog.doModal(owner) == plat::IDOK)
            for (void* file : dialog.chosen)
                chosen.push_back(static_cast<CViewFileObject*>(file));
        return chosen;
    };
    document.RebuildChosenThumbnails(choose, [this](const std::string& text) { setStatusText(text); });
    if (parts_->frame->thumbnailBarVisible())
        parts_->frame->refreshThumbnails(true);
}

void CViewApp::runImageFix(CViewDoc& document)
{
    CImageFixServer* server = nullptr;
    try {
        server = parts_->imageFix.Server();
    } catch (const plat::DispatchError&) {
        server = nullptr;
    }
    if (!server) {
        viewerMessageBox(kImageFixStartError, plat::MB_OK | plat::MB_ICONERROR);
        return;
    }
    std::vector<ViewFileRef> refs = viewFileRefs(document.Files());
    std::vector<DocumentFile*> files = documentFiles(refs);
    auto choose = [this, &files](CImageFixServer& fixer, std::vector<DocumentFile*>& chosen) {
        CImageFixFilesDlg dialog(&files, &chosen, &fixer, resources_);
        return dialog.doModal(parts_->frame->handle()) == plat::IDOK && !chosen.empty();
    };
    DocumentFile* failed = nullptr;
    std::vector<DocumentFile*> fixed;
    try {
        fixed = FixDocumentFiles(*server, choose, &failed);
    } catch (const plat::DispatchError&) {
        viewerMessageBox(kImageFixStartError, plat::MB_OK | plat::MB_ICONERROR);
        return;
    }
    // The files converted are read again: pages come and go in every
    // document that shows them.
    for (DocumentFile* file : fixed)
        if (CViewFileObject* object = file->FileObject()) {
            const std::uint16_t pages = object->GetPageCount();
            object->RebuildThumbnailsIfSet();
            object->Reload(pages);
        }
    if (failed) {
        std::string text = "The file could not be fixed: ";
        plat::loadString(resources_, kStrImageFixFailed, text);
        viewerMessageBox(text + failed->FilePath(), plat::MB_OK | plat::MB_ICONERROR);
    }
    updateAllViews(&document, nullptr, kHintRepaint, nullptr);
    if (parts_->frame->thumbnailBarVisible())
        parts_->frame->refreshThumbnails(true);
}

// ---- the document's file: into the repository, opened in its program, the
// toggle, and closing it ----

namespace {

enum : std::uint32_t {
    kDocCmdPutInRepository = 32780,
    kDocCmdToggle = 32855,
    kDocCmdOpenInProgram = 32888,
};
constexpr const char* kCloseModule = ".\\viewer\\docclose";

} // namespace

bool CViewApp::documentFileCommandState(std::uint32_t id, bool menu, bool& enabled)
{
    CViewDoc* document = activeDocument();
    switch (id) {
    case kDocCmdPutInRepository:
        enabled = menu && document && !documentAutomationHost().ProfileServers().empty();
        return true;
    case kDocCmdOpenInProgram:
        enabled = menu && document;
        return true;
    case kDocCmdToggle: {
        const CViewView* view = activeViewOf(document);
        enabled = menu && view && view->CurrentPage() > 0;
        return true;
    }
    default: return false;
    }
}

bool CViewApp::documentCommandChecked(std::uint32_t id)
{
    const CViewDoc* document = activeDocument();
    return id == kDocCmdToggle && document && document->automation.toggle32855;
}

void CViewApp::runDocumentFileCommand(std::uint32_t id, CViewDoc& document)
{
    switch (id) {
    case kDocCmdPutInRepository: PutDocumentInRepository(document); break;
    case kDocCmdOpenInProgram: OpenInAssociatedProgram(document); break;
    case kDocCmdToggle: document.automation.toggle32855 = !document.automation.toggle32855; break;
    default: break;
    }
}

// The active document's window closes. Its view stops being the program's
// active one first (the annotations it worked on are let go); when the
// window refuses to close, its view is active again.
void CViewApp::closeActiveDocument()
{
    CMainFrame* main = parts_->frame.get();
    CViewDoc* document = activeDocument();
    if (!main || !main->exists()) {
        traceLine(kCloseModule, __LINE__, "Invalid mainframe");
        return;
    }
    // Asked during a drag on a page: once the drawing has counted.
    if (postAfterPress(main->handle(), plat::WM_COMMAND, kDocCmdFileClose))
        return;
    DocumentWindow* window = nullptr;
    for (const auto& open : parts_->documents)
        if (open->document.get() == document && open->window->exists())
            window = open.get();
    if (!window) {
        traceLine(kCloseModule, __LINE__, "Invalid viewer frame");
        return;
    }
    CViewView* view = window->window->GetActiveView();
    if (view && documentApp().currentDocument == document) {
        parts_->activeDocument = nullptr;
        documentApp().currentDocument = nullptr;
        viewActivated(nullptr);
    }
    plat::sendMessage(window->window->handle(), plat::WM_CLOSE, 0, 0);
    if (window->window->exists() && !parts_->activeDocument && view)
        viewActivated(view);
    // The main window is painted again where the window was.
    main->invalidate();
}

// ---- Saving the annotations, and the question on closing a changed document

bool CViewApp::saveAnnotations(CViewDoc& document)
{
    const std::string& path = document.CurrentFile();
    std::string text = "The annotations of %s could not be saved.";
    plat::loadString(resources_, kStrNotSaved, text);
    const std::size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, path);
    // A comment file that is there but may not be written is not tried.
    const std::string comment = CViewFileObject::MakeCommentName(path);
    if (::access(comment.c_str(), R_OK | W_OK) != 0 && errno != ENOENT) {
        viewerMessageBox(text, plat::MB_OK | plat::MB_ICONERROR);
        return false;
    }
    // The save turns each view to the last page it loaded: the window
    // shows that page, as its page indicator says.
    const bool saved = document.OnSaveDocument(path.c_str());
    showPicturesOf(&document);
    if (!saved)
        viewerMessageBox(text, plat::MB_OK | plat::MB_ICONERROR);
    return saved;
}

bool CViewApp::mayCloseDocument(CViewDoc& document, std::vector<CViewDoc*>* dropped)
{
    if (!document.IsModified() || commentReadOnly(document) || document.automation.browseMode)
        return true;
    const std::string name = document.GetTitle().empty() ? document.CurrentFile() : document.GetTitle();
    switch (viewerMessageBox("Save changes to " + name + "?", plat::MB_YESNOCANCEL | plat::MB_ICONQUESTION)) {
    case plat::IDYES: return saveAnnotations(document);
    case plat::IDNO:
        if (dropped)
            dropped->push_back(&document);
        else
            document.SetModifiedFlag(false);
        return true;
    default: return false;
    }
}

} // namespace viewer
