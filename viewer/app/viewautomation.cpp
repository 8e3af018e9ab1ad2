// viewer/app/viewautomation.cpp — the viewer's automation object as other
// processes reach it: registered in the running-object table under its
// class, its calls carried to the user-interface thread, and the host that
// lets it work on the application.

#include "viewer/app/viewapp.h"
#include "viewer/app/viewparts.h"
#include "viewer/app/viewtrace.h"
#include "viewer/automation/dbclient.h"
#include "viewer/automation/oleauto.h"
#include "viewer/docauto/docauto.h"
#include "viewer/dialogs/profileserver.h"
#include "viewer/document/commentfile.h"
#include "viewer/document/docapp.h"
#include "viewer/document/dochost.h"
#include "viewer/document/filetitle.h"
#include "viewer/document/repodoc.h"
#include "viewer/document/viewfileobject.h"
#include "viewer/engines/manager/lumoieng.h"
#include "viewer/frames/embedding.h"
#include "viewer/frames/mainframe.h"
#include "viewer/frames/thumbbar.h"
#include "viewer/overlays/qzoverlay.h"
#include "viewer/view/viewframe.h"
#include "viewer/view/viewprint.h"
#include "viewer/view/viewview.h"

#include "platform/com.h"
#include "platform/comserver.h"
#include "platform/file.h"
#include "platform/langlib.h"
#include "platform/rot.h"
#include "platform/slot.h"
#include "platform/window.h"
#include "platform/winuser.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>
#include <vector>

namespace viewer {

namespace {

constexpr const char* kAutomationModule = "viewautomation";
// A call brought to the user-interface thread: lParam is its slot id.
constexpr plat::UINT kMsgRunCall = plat::WM_USER + 201;
constexpr plat::WPARAM kFileCloseCommand = 57602;   // File > Close

using Call = std::function<void()>;

// A window that is never shown: other threads' calls run in its handler.
class CallWindow final : public plat::Window {
protected:
    plat::LRESULT onMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override
    {
        if (message != kMsgRunCall)
            return Window::onMessage(message, wParam, lParam);
        if (const Call* call = plat::Slot<const Call>::fromId(static_cast<std::uint32_t>(lParam)).get())
            (*call)();
        return 1;
    }
};

std::string textOf(const char* text) { return text ? text : ""; }

// The repository client's objects as the repository document reads them.
class ClientItem final : public RepoItem {
public:
    explicit ClientItem(std::unique_ptr<automation::CDBItem> item) : item_(std::move(item)) {}
    std::string GetProperty(const std::string& name) override { return textOf(item_->GetProperty(name)); }
    int CanLaunch() override { return item_->CanLaunch() ? 1 : 0; }
    bool CanEdit() override { return item_->CanEdit(); }
    std::string GetCommentFile(bool readOnly) override { return textOf(item_->GetCommentFile(readOnly)); }
    std::string GetFileName(bool readOnly) override { return textOf(item_->GetFileName(readOnly)); }
    bool ReleaseFile(bool changesWritten) override { return item_->ReleaseFile(changesWritten); }
    int CanAddCommentFile() override { return item_->CanAddCommentFile() ? 1 : 0; }
    bool AddCommentFile(const std::string& path) override { return item_->AddCommentFile(path); }
    bool ReleaseCommentFile(bool changesWritten) override { return item_->ReleaseCommentFile(changesWritten); }
    std::int32_t GetError() override { return item_->GetError(); }
    std::string GetErrorString(std::int32_t code) override { return textOf(item_->GetErrorString(code)); }

private:
    std::unique_ptr<automation::CDBItem> item_;
};

class ClientList final : public RepoList {
public:
    explicit ClientList(std::unique_ptr<automation::CDBObjectList> list) : list_(std::move(list)) {}
    bool GetListOfObjects(std::vector<RepoNode>& nodes) override;

private:
    std::unique_ptr<automation::CDBObjectList> list_;
};

class ClientFolder final : public RepoFolder {
public:
    explicit ClientFolder(std::unique_ptr<automation::CDBContainer> folder) : folder_(std::move(folder)) {}
    bool HasChildren() override { return folder_->HasChildren(false); }
    std::unique_ptr<RepoList> GetChildren() override
    {
        automation::CDBObjectList* children = folder_->GetChildren(false);
        return children ? std::make_unique<ClientList>(std::unique_ptr<automation::CDBObjectList>(children)) : nullptr;
    }

private:
    std::unique_ptr<automation::CDBContainer> folder_;
};

bool ClientList::GetListOfObjects(std::vector<RepoNode>& nodes)
{
    std::vector<automation::CDBNode*> raw;
    const bool read = list_->GetListOfObjects(0, -1, raw);
    for (automation::CDBNode* node : raw) {
        std::unique_ptr<automation::CDBNode> owned(node);
        RepoNode entry;
        if (auto* item = dynamic_cast<automation::CDBItem*>(node)) {
            owned.release();
            entry.item = std::make_unique<ClientItem>(std::unique_ptr<automation::CDBItem>(item));
        } else if (auto* folder = dynamic_cast<automation::CDBContainer*>(node)) {
            owned.release();
            entry.folder = std::make_unique<ClientFolder>(std::unique_ptr<automation::CDBContainer>(folder));
        } else {
            continue;
        }
        nodes.push_back(std::move(entry));
    }
    return read;
}

// The viewer's document class for containers: each object is an embedded
// document made, called and destroyed on the user-interface thread.
class DocumentClassFactory : public plat::IClassFactory {
public:
    DocumentClassFactory(automation::ThreadRunner run, std::function<InPlaceFrameHost()> frameHost,
                         std::function<void()> lastGone)
        : run_(std::move(run)), frameHost_(std::move(frameHost)), lastGone_(std::move(lastGone))
    {
    }
    void* findInterface(plat::REFIID iid) noexcept
    {
        return iid == plat::IID_IClassFactory ? static_cast<plat::IClassFactory*>(this) : nullptr;
    }
    plat::HRESULT CreateInstance(plat::IUnknown* outer, plat::REFIID iid, void** object) override
    {
        if (object == nullptr)
            return plat::E_POINTER;
        *object = nullptr;
        if (outer)
            return plat::CLASS_E_NOAGGREGATION;
        plat::IDispatch* made = nullptr;
        const automation::ThreadRunner run = run_;
        const auto destroyOnThread = [run](const std::function<void()>& destroy) { run(destroy); };
        if (!run_([&] { made = createEmbeddedDocument(frameHost_(), destroyOnThread, lastGone_); }) || !made)
            return plat::E_OUTOFMEMORY;
        plat::IDispatch* shared = automation::dispatchOnThread(made, run_);
        made->Release();
        const plat::HRESULT hr = shared->QueryInterface(iid, object);
        shared->Release();
        return hr;
    }
    plat::HRESULT LockServer(plat::BOOL) override { return plat::S_OK; }

private:
    automation::ThreadRunner run_;
    std::function<InPlaceFrameHost()> frameHost_;
    std::function<void()> lastGone_;
};

} // namespace

// Creates the comment file of a data file without opening the data file in
// the engines; its path, or empty when it could not be written (a file made
// here is then removed again).
std::string createCommentFileFor(const std::string& dataFile, const std::string& text)
{
    if (dataFile.empty())
        return {};
    const std::string path = CViewFileObject::MakeCommentName(dataFile);
    std::error_code error;
    const bool existed = std::filesystem::exists(path, error);
    bool saved = false;
    {
        CCommentFile comment;
        comment.SetFileName(path);
        const CommentSave save(comment);   // made, filled and closed: one save
        if (comment.OpenCommentStorage(true)) {
            SummaryInfo& summary = comment.Summary();
            summary.text(SummaryInfo::title) = fileTitle(dataFile);
            summary.text(SummaryInfo::author) = text;
            summary.classId = classIdBytes(kViewerDocumentClassId);
            summary.text(SummaryInfo::application) = documentHost().applicationName;
            summary.modified = true;
            comment.SetChanged(true);
            saved = comment.CloseCommentStorage(true);
        }
    }
    if (saved)
        return path;
    if (!existed)
        std::filesystem::remove(path, error);
    return {};
}

// The automation object's state in the program, and what the documents'
// automation objects ask of the program: printing with its printer and
// options, the open-file command, the profile servers and closing.
struct CViewApp::Automation final : DocumentAutomationHost {
    explicit Automation(CViewApp& owner) : app(owner) {}

    CViewApp& app;
    CallWindow window;
    plat::IDispatch* registered = nullptr;
    DWORD cookie = 0;
    bool inRunningTable = false;
    DWORD documentClassCookie = 0;
    bool documentClassServed = false;
    std::vector<std::unique_ptr<CProfileServer>> profileServers;
    // Copies a client asked for, by document (while it lives), until its
    // next print.
    struct Copies {
        std::weak_ptr<void> life;
        std::int32_t count = 1;
    };
    std::map<const CViewDoc*, Copies> copies;

    // A new untitled document in a window of its own, shown unless hidden
    // (a document for printing); null when no window could be made.
    CViewDoc* newDocument(bool hidden);
    // A repository document of the client's object list in a window of its
    // own, its first page shown; null when the list gives no document.
    CViewDoc* newRepositoryDocument(plat::IDispatch* list);
    // Closes every repository document.
    void unloadRepositoryDocuments();
    CViewDoc* addWindow(std::unique_ptr<CViewDoc> document, bool shown);

    std::string GetPrintErrorStr(CViewDoc&) override { return printErrorString(); }
    bool PrintPages(CViewDoc& document, std::int16_t from, std::int16_t to) override;
    bool PrintNPages(CViewDoc& document, std::int16_t from, std::int16_t to, std::int16_t count) override
    {
        if (!document.GetPageView())
            return false;
        copies[&document] = {document.LifeToken(), count};
        return PrintPages(document, from, to);
    }
    bool PrintSetup1(CViewDoc&, std::int16_t orientation, std::int16_t paper, const std::string& printer) override
    {
        return app.parts_->printer.printSetup1(orientation, paper, printer);
    }
    bool PrintSetup2(CViewDoc& document, const plat::VARIANT& mode, const plat::VARIANT& printer) override
    {
        ViewPrintRequest request;
        if (!app.parts_->printer.printSetup2(mode, printer, document.GetPageView() != nullptr, &request))
            return false;
        document.printState.printFlags = request.printFlags;
        copies[&document] = {document.LifeToken(), request.copies};
        return true;
    }
    bool PageSetup(CViewDoc& document, std::int16_t top, std::int16_t bottom, std::int16_t left,
                   std::int16_t right) override
    {
        document.printState.setPageSetup(top, bottom, left, right);
        traceLine(kAutomationModule, __LINE__, "Left " + std::to_string(left) + ", Right: " + std::to_string(right));
        traceLine(kAutomationModule, __LINE__, "Top " + std::to_string(top) + ", Bottom: " + std::to_string(bottom));
        return true;
    }
    bool PrintConfigure(CViewDoc&, const bool (&flags)[5], std::int16_t rows, std::int16_t columns) override
    {
        PrintOptions& options = app.parts_->printOptions;
        options.printAnnotations = flags[0];
        options.sheetFrames = flags[1];
        options.onePagePerSheet = flags[2];
        options.acrossFirst = flags[3];
        options.pageNumbers = flags[4];
        options.rows = static_cast<std::uint16_t>(rows);
        options.columns = static_cast<std::uint16_t>(columns);
        return true;
    }
    bool AddPrintHeader(CViewDoc& document, const std::string& text, std::int32_t x, std::int32_t y,
                        const std::string& font, std::int32_t height, std::int32_t sheet) override
    {
        return document.printState.addHeader(PrintHeader{text, x, y, font, height, sheet});
    }
    bool AddPrintTopMargin(CViewDoc& document, std::int32_t margin) override
    {
        document.printState.topMargin = margin;
        return true;
    }
    void OpenFilesInto(CViewDoc& document) override { app.openFiles(&document); }
    void DocumentFilled(CViewDoc& document) override;
    std::vector<CProfileServer*> ProfileServers() override
    {
        std::vector<CProfileServer*> servers;
        for (const auto& server : profileServers)
            servers.push_back(server.get());
        return servers;
    }
    // The active document closes as File > Close closes it (its view let go
    // first); any other one has no active view and its window is closed.
    void PostClose(CViewDoc& document) override
    {
        CMainFrame* main = app.parts_->frame.get();
        if (&document == app.activeDocument() && main && main->exists()) {
            plat::postMessage(main->handle(), plat::WM_COMMAND, kFileCloseCommand, 0);
            return;
        }
        for (const auto& open : app.parts_->documents)
            if (open->document.get() == &document && open->window->exists())
                plat::postMessage(open->window->handle(), plat::WM_CLOSE, 0, 0);
    }
};

CViewDoc* CViewApp::Automation::newDocument(bool hidden)
{
    const bool firstShown = !hidden && !app.activeDocument();
    auto document = std::make_unique<CViewDoc>();
    document->SetHidden(hidden);
    CViewDoc* made = document->OnNewDocument() ? addWindow(std::move(document), !hidden) : nullptr;
    // The first document shown merges the main window's menus into the
    // menu manager, as a file opened at start-up does.
    if (made && firstShown && app.parts_->menus && app.parts_->frame)
        app.parts_->menus->MergeWindowMenu(app.parts_->frame->menu());
    return made;
}

CViewDoc* CViewApp::Automation::addWindow(std::unique_ptr<CViewDoc> document, bool shown)
{
    CMainFrame* main = app.parts_->frame.get();
    if (!main || !main->exists())
        return nullptr;
    if (shown && !app.embedded_)
        main->show();
    CViewDoc* const before = app.parts_->activeDocument;
    auto* const beforeCurrent = documentApp().currentDocument;
    auto open = std::make_unique<DocumentWindow>();
    open->document = std::move(document);
    open->window = std::make_unique<CViewFrame>(open->document.get());
    const plat::Rect outer = main->rect();
    open->window->move({outer.x, outer.y, std::max(outer.width / 2, 100), std::max(outer.height / 2, 100)});
    if (!open->window->create(main->handle()) || !open->window->GetActiveView()) {
        traceLine(kAutomationModule, __LINE__, "The window of a new document could not be made");
        return nullptr;
    }
    CViewDoc* made = open->document.get();
    if (shown) {
        app.parts_->activeDocument = made;
        documentApp().currentDocument = made;
        open->window->show();
    }
    open->window->GetActiveView()->OnInitialUpdate();
    if (!shown) {
        // A document made for printing never becomes the one the user works
        // in: the view that was active before (none: no annotations) is again.
        CViewView* previous = nullptr;
        for (const auto& other : app.parts_->documents)
            if (other->document.get() == before && other->window->exists())
                previous = other->window->GetActiveView();
        app.viewActivated(previous);
        app.parts_->activeDocument = before;
        documentApp().currentDocument = beforeCurrent;
    }
    app.parts_->documents.push_back(std::move(open));
    return made;
}

CViewDoc* CViewApp::Automation::newRepositoryDocument(plat::IDispatch* list)
{
    automation::CDBObjectList* wrapped = automation::CreateDBObjectList(list, true, true);
    if (!wrapped)
        return nullptr;
    ClientList objects{std::unique_ptr<automation::CDBObjectList>(wrapped)};
    auto document = std::make_unique<CDBDocument>();
    if (!document->LoadObjectList(objects)) {
        traceLine(kAutomationModule, __LINE__, "The object list gave no repository document");
        return nullptr;
    }
    CDBDocument* repository = document.get();
    if (!addWindow(std::move(document), true))
        return nullptr;
    repository->ShowDocPage(1);
    DocumentFilled(*repository);
    return repository;
}

void CViewApp::Automation::unloadRepositoryDocuments()
{
    for (const auto& open : app.parts_->documents)
        if (dynamic_cast<CDBDocument*>(open->document.get()) && open->window->exists())
            open->window->destroy();
    app.closeDocumentWindows(false);
    if (CThumbBar* bar = app.parts_->frame ? app.parts_->frame->thumbnailBar() : nullptr)
        bar->RefreshPages();
}

void CViewApp::Automation::DocumentFilled(CViewDoc& document)
{
    CViewView* view = app.activeViewOf(&document);
    if (!view)
        return;
    if (view->CurrentPage() == 0 && document.TotalPages() > 0)
        view->ViewPage(1);
    view->Invalidate(true);
    app.showPicturesOf(&document);
    if (CThumbBar* bar = app.parts_->frame ? app.parts_->frame->thumbnailBar() : nullptr)
        bar->RefreshPages();
}

bool CViewApp::Automation::PrintPages(CViewDoc& document, std::int16_t from, std::int16_t to)
{
    traceLine(kAutomationModule, __LINE__, "Printing from: " + std::to_string(from) + " to: " + std::to_string(to));
    const auto total = static_cast<std::int16_t>(document.TotalPages());
    if (from < 0 || to < 0 || (from > 0) != (to > 0) || from > total || to > total)
        return false;
    CViewView* view = dynamic_cast<CViewView*>(document.GetPageView().get());
    if (!view)
        return false;
    if (document.IsHidden() && view->CurrentPage() != 1)
        view->ViewPage(1);
    std::int32_t count = 1;
    if (const auto asked = copies.find(&document); asked != copies.end()) {
        if (!asked->second.life.expired())
            count = asked->second.count;
        copies.erase(asked);
    }
    const ViewPrintRequestArgs args{&app.parts_->printOptions, &app.parts_->printer, &document.printState};
    return OnFilePrintSilent(*view, args, from, to, count);
}

void CViewApp::startAutomation()
{
    automation_ = std::make_shared<Automation>(*this);
    Automation& a = *automation_;
    if (!a.window.create()) {
        traceLine(kAutomationModule, __LINE__, "The automation object's call window could not be made");
        return;
    }
    const plat::WindowHandle callWindow = a.window.handle();

    automation::ViewerAutomationHost host;
    host.loadString = [this](plat::UINT id) {
        std::string text;
        plat::loadString(resources_, id, text);
        return text;
    };
    host.mainWindow = [this] { return frameWindow_.load(); };
    host.postToMainWindow = [this](plat::UINT message, std::uint32_t wParam, std::uint32_t lParam) {
        const std::uint32_t window = frameWindow_;
        return window && plat::postMessage(plat::WindowHandle{window}, message, wParam, lParam);
    };
    host.showMainWindow = [this] {
        if (parts_->frame && parts_->frame->exists() && !embedded_)
            parts_->frame->show();
    };
    host.thumbnailRows = [this]() -> std::int16_t {
        return parts_->frame && parts_->frame->thumbnailBarVisible()
                   ? static_cast<std::int16_t>(parts_->settings.thumbnailRows)
                   : std::int16_t{0};
    };
    // The flag is stored only: the bar lays itself out anew when next shown.
    host.largeThumbnails = [this] {
        CThumbBar* bar = parts_->frame ? parts_->frame->thumbnailBar() : nullptr;
        return bar ? (bar->GetLarge() ? 1 : 0) : -1;
    };
    host.setLargeThumbnails = [this](bool on) {
        if (CThumbBar* bar = parts_->frame ? parts_->frame->thumbnailBar() : nullptr)
            bar->SetLarge(on);
    };
    host.thumbnailsShowing = [this] { return parts_->frame ? (parts_->frame->thumbnailBarVisible() ? 1 : 0) : -1; };
    host.showThumbnails = [this](bool on) {
        if (!parts_->frame)
            return;
        if (on && parts_->settings.thumbnailRows == 0)
            parts_->settings.thumbnailRows = 1;
        parts_->frame->showThumbnailBar(on);
    };
    host.setThumbnailRows = [this](std::int16_t rows) {
        if (!parts_->frame)
            return;
        if (rows > 0) {
            parts_->settings.thumbnailRows = rows;
            if (!parts_->frame->thumbnailBarVisible())
                parts_->frame->showThumbnailBar(true);
        } else {
            parts_->frame->showThumbnailBar(false);
        }
    };
    host.menuManager = [this]() -> plat::IDispatch* {
        return parts_->menuAutomation ? dispatchOf(*parts_->menuAutomation) : nullptr;
    };
    host.createCommentFile = createCommentFileFor;
    host.setAnnotationDefaults = [](const std::string& name) { return qzOvTLSetDefFileName(name.c_str()) != 0; };
    host.registerProfileServer = [this](plat::IDispatch* server) {
        auto& list = automation_->profileServers;
        if (!list.empty())
            return false;
        auto wrapper = std::make_unique<CProfileServer>(server);
        if (!wrapper->ResolveNames())
            return false;
        list.push_back(std::move(wrapper));
        return true;
    };
    host.profileServerCount = [this] { return automation_->profileServers.size(); };
    host.clearProfileServers = [this] { automation_->profileServers.clear(); };
    host.enableMessageBoxes = [](bool on) { enableMessageBoxes(on); };
    host.setFormsApplication = [this](plat::IDispatch* driver, std::int16_t method) {
        parts_->formLookup.setFormsApplication(driver, method);
    };
    host.engineGet = [this](std::uint32_t code, std::intptr_t value, void* data) -> std::intptr_t {
        const std::uint32_t server = engineServer();
        return server ? qzImgGet(server, code, value, data) : 0;
    };
    host.engineDo = [this](std::uint32_t code, std::intptr_t value, void* data) -> std::intptr_t {
        const std::uint32_t server = engineServer();
        return server ? qzImgDo(server, code, value, data) : 0;
    };
    host.trace = [](std::string_view line) { traceLine(kAutomationModule, __LINE__, line); };
    host.createDocument = [this](bool hidden) -> plat::IDispatch* {
        CViewDoc* document = automation_->newDocument(hidden);
        return document ? createDocumentAutomation(*document) : nullptr;
    };
    host.createRepositoryDocument = [this](plat::IDispatch* list) -> plat::IDispatch* {
        CViewDoc* document = automation_->newRepositoryDocument(list);
        return document ? createDocumentAutomation(*document) : nullptr;
    };
    host.unloadRepositoryDocuments = [this] { automation_->unloadRepositoryDocuments(); };
    automation::setViewerAutomationHost(std::move(host));
    setDocumentAutomationHost(&a);

    // Calls from the table's server thread wait for this thread to run them.
    automation::ThreadRunner run = [callWindow](const Call& call) {
        bool ran = false;
        const Call counted = [&] {
            call();
            ran = true;
        };
        plat::Slot<const Call> slot = plat::Slot<const Call>::adopt(&counted);
        plat::sendMessage(callWindow, kMsgRunCall, 0, static_cast<plat::LPARAM>(slot.id()));
        slot.release();
        return ran;
    };
    plat::IDispatch* object = automation::createViewerAutomation();
    a.registered = automation::dispatchOnThread(object, run);
    object->Release();
    const plat::HRESULT hr = plat::RegisterActiveObject(a.registered, automation::kViewerAutomationClsid,
                                                        plat::ACTIVEOBJECT_STRONG, &a.cookie);
    a.inRunningTable = SUCCEEDED(hr);
    traceLine(kAutomationModule, __LINE__,
              a.inRunningTable ? "The automation object is registered as running"
                               : "The automation object could not be registered: " + std::to_string(hr));
    // Containers create the document class here; a viewer started for
    // embedding ends with the last document they held.
    const auto frameHost = [this] {
        // The document bar shows in place as the main frame's toolbar does.
        if (parts_->frame && parts_->frame->barVisible(kToolbarId))
            parts_->settings.documentToolbarShown = 1;
        InPlaceFrameHost frame;
        frame.master = parts_->frame ? &parts_->frame->toolMaster() : nullptr;
        frame.settings = &parts_->settings;
        frame.commandEnabled = [this](std::uint32_t id) {
            return !parts_->menus || parts_->menus->IsMenuIDEnabled(static_cast<std::int16_t>(id));
        };
        return frame;
    };
    const auto lastGone = [this] {
        if (!embedded_ || automated_)
            return;
        if (const std::uint32_t window = frameWindow_)
            plat::postMessage(plat::WindowHandle{window}, plat::WM_CLOSE);
    };
    plat::IUnknown* factory = nullptr;
    a.documentClassServed =
        SUCCEEDED(plat::ComObject<DocumentClassFactory>::create(nullptr, plat::IID_IUnknown,
                                                                reinterpret_cast<void**>(&factory), run, frameHost,
                                                                lastGone)) &&
        SUCCEEDED(plat::CoRegisterClassObject(kViewerDocumentClassId, factory, plat::CLSCTX_LOCAL_SERVER,
                                              plat::REGCLS_MULTIPLEUSE, &a.documentClassCookie));
    if (factory)
        factory->Release();
    traceLine(kAutomationModule, __LINE__,
              a.documentClassServed ? "The document class is served for embedding"
                                    : "The document class could not be served for embedding");
}

void CViewApp::stopAutomation()
{
    if (!automation_)
        return;
    Automation& a = *automation_;
    if (a.inRunningTable)
        plat::RevokeActiveObject(a.cookie, nullptr);
    if (a.documentClassServed)
        plat::CoRevokeClassObject(a.documentClassCookie);
    if (a.registered)
        a.registered->Release();
    a.profileServers.clear();
    automation::setViewerAutomationHost({});
    setDocumentAutomationHost(nullptr);
    automation::resetFormsRegistration();
    a.window.destroy();
    automation_.reset();
}

} // namespace viewer
