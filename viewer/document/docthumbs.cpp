// viewer/document/docthumbs.cpp — the document's page pictures, the engine
// thumbnails of chosen files, a new overlay object file, and the hook that
// tells a containing application which page is shown and which picture was
// rebuilt.
#include "viewer/document/viewdoc.h"

#include "viewer/document/docapp.h"
#include "viewer/document/dochost.h"
#include "viewer/document/pageobj.h"
#include "viewer/document/viewfileobject.h"

#include "platform/dispatchdriver.h"

namespace viewer {

// RebuildPicture draws what the page view shows, so each page has to be shown before its picture
// is rebuilt. The page shown at the start is put back at the end.
bool CViewDoc::BuildThumbnails()
{
    const std::shared_ptr<CDocView> view = GetPageView();
    if (!view)
        return false;
    busy_ = true;   // the pages shown on the way tell no one
    const std::uint16_t shown = view->CurrentPage();
    view->SetPageNotify(false);
    // The counter is wider than a page number so that it can pass 65535; a 16-bit one would wrap
    // to 0 there and the loop would not end.
    for (std::uint32_t i = 1; i <= pagesAfter_; ++i) {
        view->ViewPage(std::uint16_t(i));
        if (CPageObj* page = GetPage(std::uint16_t(i)))
            page->RebuildPicture();
    }
    busy_ = false;
    thumbnailsPending_ = false;
    view->SetPageNotify(true);
    view->ViewPage(shown);
    return true;
}

// An empty argument while a hook is set removes the hook. Otherwise a new object is made, and if
// that fails an earlier hook is dropped as well, leaving notify to use the parent window.
void CViewDoc::HookThumbNails(const char* progId, const char* arg, std::int16_t thumbDispid, std::int16_t pageDispid)
{
    const std::string argument = arg ? arg : "";
    if (hook_ && argument.empty()) {
        hook_.reset();   // the driver owns the object and releases it
        hookArg_.clear();
        return;
    }
    auto driver = std::make_unique<plat::DispatchDriver>();
    driver->CreateDispatch(progId ? progId : "");
    if (driver->Dispatch()) {
        hook_ = std::move(driver);
        hookPageDispid_ = pageDispid;
        hookThumbDispid_ = thumbDispid;
        hookArg_ = argument;
    } else {
        hook_.reset();
        hookArg_.clear();
    }
}

plat::IDispatch* CViewDoc::HookDispatch() const noexcept { return hook_ ? hook_->Dispatch() : nullptr; }

// A hook takes the place of the parent window: once one is set, the parent is not told, even when
// the dispid is -1 or the argument is empty and so nothing is invoked.
void CViewDoc::notify(std::int16_t dispid, unsigned message, std::uint16_t page)
{
    if (busy_)
        return;
    if (hook_) {
        if (dispid != -1 && !hookArg_.empty()) {
            std::vector<plat::Variant> arguments;
            arguments.push_back(plat::Variant::ofText(hookArg_));
            arguments.push_back(plat::Variant::ofI2(plat::SHORT(page)));
            try {
                hook_->Invoke(dispid, std::move(arguments));
            } catch (const plat::DispatchError&) {
                // The hooked application's failure is its own; the page stays shown.
            }
        }
        return;
    }
    if (documentHost().sendToParent)
        documentHost().sendToParent(message, page);
}

void CViewDoc::NotifyPageShown(std::uint16_t page) { notify(hookPageDispid_, kMsgPageShown, page); }

void CViewDoc::NotifyThumbnailBuilt(std::uint16_t page) { notify(hookThumbDispid_, kMsgThumbnailBuilt, page); }

bool CViewDoc::SetOvTLFileName(const char* name)
{
    if (!name)
        return false;
    ovTLFile_ = name;
    const std::shared_ptr<CDocView> view = GetPageView();
    // The first name is just recorded. A later one, in place and with a view, takes the files out
    // and adds them again so that they are set up under the new name. The paths are copied
    // beforehand because RemoveAllFiles empties the list they come from.
    if (documentHost().inPlace && view && !firstOvTL_) {
        const std::uint16_t shown = view->CurrentPage();
        std::vector<std::string> paths;
        for (const CViewFileObject* file : files_)
            paths.push_back(file->Path());
        RemoveAllFiles();
        for (const std::string& path : paths)
            AddFileToDocument(path.c_str(), nullptr);
        view->ViewPage(shown);
        BuildThumbnails();
        NotifyThumbnailBuilt(0);
    }
    firstOvTL_ = false;
    return true;
}

// True means that files were chosen; how each rebuild went is not part of the answer. The last
// call of status passes an empty text to clear the line.
bool CViewDoc::RebuildChosenThumbnails(const FileChooser& choose, const std::function<void(const std::string&)>& status)
{
    const std::vector<CViewFileObject*> chosen = choose ? choose(files_) : std::vector<CViewFileObject*>{};
    if (chosen.empty())
        return false;
    const std::string prefix = documentText(522, "Building thumbnails: ");
    for (CViewFileObject* file : chosen) {
        if (status)
            status(prefix + file->Path());
        file->RebuildThumbnails();
    }
    if (status)
        status(std::string());
    return true;
}

} // namespace viewer
