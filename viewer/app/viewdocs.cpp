// viewer/app/viewdocs.cpp — the viewer's open documents: each in a child
// window inside the main frame's documents' area, the active one the
// documents and the commands work on; what the page views ask of the
// program; the print options command.
#include "viewer/app/viewapp.h"

#include "viewer/app/viewparts.h"
#include "viewer/app/viewtrace.h"
#include "viewer/document/docapp.h"
#include "viewer/document/dochost.h"
#include "viewer/document/pageobj.h"
#include "viewer/print/printdlgs.h"
#include "viewer/view/gotopagedlg.h"
#include "viewer/view/viewmenu.h"
#include "viewer/view/viewview.h"

#include "platform/filedialog.h"
#include "platform/viewservices.h"
#include "platform/winuser.h"

#include <algorithm>

namespace viewer {
namespace {

constexpr const char* kDocsModule = ".\\viewer\\documents";
// A new document window lies this far right of and below the one before.
constexpr int kCascade = 24;
constexpr int kMostCascades = 8;

} // namespace

PrintOptions& CViewApp::printOptions() noexcept { return parts_->printOptions; }
CPrinterSetup& CViewApp::printerSetup() noexcept { return parts_->printer; }
std::size_t CViewApp::documentCount() const noexcept { return parts_->documents.size(); }

CViewDoc* CViewApp::activeDocument() noexcept
{
    CViewDoc* active = parts_->activeDocument;
    for (const auto& open : parts_->documents)
        if (open->document.get() == active && open->window->exists())
            return active;
    return nullptr;
}

void CViewApp::fillThumbnailHost(ThumbBarHost& host)
{
    host.pageCount = [this] {
        const CViewDoc* document = activeDocument();
        return document ? static_cast<int>(document->TotalPages()) : 0;
    };
    host.currentPage = [this] {
        CViewDoc* document = activeDocument();
        return document ? static_cast<int>(document->GetActivePageNum()) : 0;
    };
    host.drawPage = [this](int page, plat::gdi::Dc& dc, const plat::gdi::RECT& into) {
        const CViewDoc* document = activeDocument();
        const CPageObj* shown = document && page > 0 && page <= 0xFFFF
                                    ? document->GetPage(static_cast<std::uint16_t>(page))
                                    : nullptr;
        return shown && shown->DrawPicture(dc, into);
    };
    // The document's window shows the page chosen at once, not at its pane's
    // next repaint.
    host.openPage = [this](int page) {
        const CViewDoc* document = activeDocument();
        CViewView* view = activeViewOf(document);
        if (!view || page <= 0 || page > 0xFFFF)
            return;
        view->ViewPage(static_cast<std::uint16_t>(page));
        showPicturesOf(document);
    };
}

void CViewApp::fillPageCommands(FrameHost& host)
{
    // A changed document asks to be saved before its window or the program closes.
    viewHost().mayCloseDocument = [this](CViewDoc& document) { return mayCloseDocument(document); };
    // Changes the user drops are dropped only once every document has
    // answered: a Cancel on a later one keeps the program open with all of
    // them still changed.
    host.mayCloseDocuments = [this] {
        std::vector<CViewDoc*> dropped;
        for (const auto& open : parts_->documents)
            if (!mayCloseDocument(*open->document, &dropped))
                return false;
        for (CViewDoc* document : dropped)
            document->SetModifiedFlag(false);
        return true;
    };
    host.pageCommandState = [this](std::uint32_t id, bool& enabled, bool& checked) {
        if (documentCommandState(id, enabled)) {
            checked = documentCommandChecked(id);
            return true;
        }
        CViewDoc* document = activeDocument();
        // The annotation bar's commands ask the menu manager first.
        if (annotationCommandState(activeViewOf(document), id, document && document->automation.browseMode, enabled,
                                   checked)) {
            if (parts_->menus && !parts_->menus->IsMenuIDEnabled(static_cast<std::int16_t>(id)))
                enabled = checked = false;
            return true;
        }
        return pageCommandState(activeViewOf(document), id, enabled, checked);
    };
    // The command goes to the document's frame, which runs it on its active
    // pane and shows the panes anew.
    host.pageCommand = [this](std::uint32_t id) {
        const CViewDoc* document = activeDocument();
        if (CViewView* view = activeViewOf(document); view && runAnnotationCommand(*view, id, plat::keyHeld(plat::VK_CONTROL))) {
            showPicturesOf(document);
            return true;
        }
        if (!isPageCommand(id))
            return false;
        for (const auto& open : parts_->documents)
            if (open->document.get() == document && open->window->exists())
                plat::sendMessage(open->window->handle(), plat::WM_COMMAND, id, 0);
        return true;
    };
}

void CViewApp::showPicturesOf(const CViewDoc* document)
{
    for (const auto& open : parts_->documents)
        if (open->document.get() == document && open->window->exists())
            open->window->showPanePictures();
}

CViewView* CViewApp::activeViewOf(const CViewDoc* document) noexcept
{
    for (const auto& open : parts_->documents)
        if (open->document.get() == document)
            return open->window->GetActiveView();
    return nullptr;
}

CViewDoc* CViewApp::OpenDocumentFile(const std::string& path)
{
    if (path.empty())
        return nullptr;
    return documentInWindow(&path);
}

CViewDoc* CViewApp::NewDocument() { return documentInWindow(nullptr); }

CViewDoc* CViewApp::documentInWindow(const std::string* path)
{
    CMainFrame* main = parts_->frame.get();
    if (!main || !main->exists())
        return nullptr;
    if (!documentApp().EngineServer()) {
        showEngineError();
        return nullptr;
    }
    const std::string named = path ? *path : std::string("a new document");
    // The new window's view takes the activation as it is made.
    CViewDoc* before = activeDocument();
    auto open = std::make_unique<DocumentWindow>();
    open->document = std::make_unique<CViewDoc>();
    open->window = std::make_unique<CViewFrame>(open->document.get());
    // Inside the documents' area, each new window a step down and right,
    // its caption band inside the area too.
    int width = main->rect().width, height = main->rect().height;
    if (const plat::Control* area = main->control(kDocumentAreaId); area && area->placement()) {
        const plat::ControlRect* a = area->placement();
        width = a->right - a->left;
        height = a->bottom - a->top;
    }
    const int step = kCascade * static_cast<int>(parts_->documents.size() % kMostCascades);
    const int band = plat::kChildCaptionHeight;
    open->window->setChildOf(main->handle(), kDocumentAreaId);
    open->window->move({step, step + band, std::max(width - step, 100), std::max(height - step - band, 100)});
    if (!open->window->create(main->handle()) || !open->window->GetActiveView()) {
        traceLine(kDocsModule, __LINE__, "The document window could not be made for " + named);
        return nullptr;
    }
    CViewDoc* document = open->document.get();
    parts_->activeDocument = document;
    documentApp().currentDocument = document;
    const bool made = path ? document->OnOpenDocument(path->c_str()) : document->OnNewDocument();
    if (!made) {
        // The document that was active stays so.
        traceLine(kDocsModule, __LINE__, "The file did not open: " + named);
        open.reset();
        parts_->activeDocument = before;
        documentApp().currentDocument = before;
        if (CViewView* view = activeViewOf(before))
            viewActivated(view);
        else
            setActiveAnnotations(0);
        return nullptr;
    }
    // A new document is untitled until a file joins it, numbered as the
    // untitled ones before it.
    if (!path)
        document->SetTitle("Untitled" + std::to_string(++untitled_));
    open->window->setTitle(document->GetTitle());
    open->window->show();
    CViewView* view = open->window->GetActiveView();
    view->OnInitialUpdate();
    view->ActivateView(true);
    open->window->showPanePictures();
    parts_->documents.push_back(std::move(open));
    // The thumbnail bar asked for the pages before the document was listed
    // among the open ones: it shows them now.
    if (main->thumbnailBarVisible())
        main->refreshThumbnails(false);
    traceLine(kDocsModule, __LINE__, "Opened " + named);
    return document;
}

bool CViewApp::openCommandFile(const std::string& path)
{
    if (path.empty())
        return true;
    if (CViewDoc* active = activeDocument()) {
        if (!active->AddFileToDocument(path.c_str(), nullptr))
            return false;
        if (CViewView* view = activeViewOf(active))
            view->Invalidate(true);
        return true;
    }
    return OpenDocumentFile(path) != nullptr;
}

void CViewApp::closeDocumentWindows(bool all)
{
    auto& open = parts_->documents;
    for (auto it = open.begin(); it != open.end();) {
        // A document a print job still holds goes once the job ends.
        if (!all && ((*it)->window->exists() || (*it)->document->printJobs > 0)) {
            ++it;
            continue;
        }
        CViewDoc* document = (*it)->document.get();
        if (parts_->activeDocument == document)
            parts_->activeDocument = nullptr;
        if (documentApp().currentDocument == document) {
            documentApp().currentDocument = nullptr;
            setActiveAnnotations(0);
        }
        it = open.erase(it);
    }
    // The window left on top becomes the active one.
    if (!parts_->activeDocument && !open.empty()) {
        parts_->activeDocument = open.back()->document.get();
        documentApp().currentDocument = parts_->activeDocument;
        if (CViewView* view = open.back()->window->GetActiveView())
            viewActivated(view);
    }
}

void CViewApp::viewActivated(CViewView* view)
{
    if (!view) {
        setActiveAnnotations(0);
        return;
    }
    parts_->activeDocument = view->GetDocument();
    documentApp().currentDocument = view->GetDocument();
    // The annotations of the page it shows, repainted in that view.
    setActiveAnnotations(view->overlay, [view](const qzov::QzOvRepaint&) { view->Invalidate(false); });
}

void CViewApp::fillViewHost()
{
    ViewHost& host = viewHost();
    host.statusText = [this](const std::string& text) { setStatusText(text); };
    host.pageIndicator = [this](unsigned page, unsigned count) {
        if (parts_->frame && parts_->frame->exists())
            parts_->frame->setPageIndicator(page, count);
    };
    host.fileIndicator = [this](bool on) {
        if (parts_->frame && parts_->frame->exists())
            parts_->frame->setFileIndicator(on);
    };
    host.messageBox = [](const std::string& text, plat::UINT style) { return viewerMessageBox(text, style); };
    host.beep = [] { plat::messageBeep(); };
    host.zoomBoxRefresh = [this] {
        if (parts_->frame)
            parts_->frame->refreshZoomBox();
    };
    host.activePane = [this](CViewView* pane) {
        if (pane)
            viewActivated(pane);
    };
    host.pageShown = [this](CViewView* view) {
        if (view->active && view->GetDocument() == parts_->activeDocument)
            viewActivated(view);
    };
    host.goToPage = [this](std::uint16_t current, std::uint16_t count) {
        return askGotoPage(parts_->frame ? parts_->frame->handle() : plat::WindowHandle{}, current, count, resources_);
    };
    host.annotationsHidden = parts_->settings.annotationsHidden != 0;
    host.thumbnailBarShown = [this] { return parts_->frame && parts_->frame->thumbnailBarVisible(); };
    host.frameCommand = [this](std::uint32_t id) {
        if (parts_->frame && parts_->frame->exists())
            plat::sendMessage(parts_->frame->handle(), plat::WM_COMMAND, id, 0);
    };
    // Every rule of the views' commands asks the menu manager first.
    commandAvailable() = [this](std::uint32_t id) {
        return !parts_->menus || parts_->menus->IsMenuIDEnabled(static_cast<std::int16_t>(id));
    };
    host.trace = [](bool entering, const char* operation) {
        if (entering)
            traceEntry(kDocsModule, 0, operation);
        else
            traceExit(kDocsModule, 0, operation);
    };
}

} // namespace viewer
