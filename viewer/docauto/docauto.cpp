// viewer/docauto/docauto.cpp — the viewer document's automation object.
#include "viewer/docauto/docauto.h"

#include "viewer/docauto/doccommands.h"
#include "viewer/docauto/oleview.h"
#include "viewer/document/docapp.h"
#include "viewer/document/dochost.h"
#include "viewer/document/pageobj.h"
#include "viewer/document/viewdoc.h"
#include "viewer/document/viewfileobject.h"

#include "platform/bstr.h"
#include "platform/comserver.h"
#include "platform/guid.h"
#include "platform/rot.h"
#include "viewer/overlays/qzoverlay.h"

namespace viewer {

namespace docauto_impl {

// Lets scripts drive a viewer document through IDispatch or the IViewerDocument interface.
// createDocumentAutomation binds a DocumentObject to a document without owning it, and the
// dispatch table leads calls by name or id to its methods. A method that needs the document first
// checks that it still lives, then works on it directly or passes the request to the current
// automation host, which all the objects share. Results go out through give and giveText; a
// request that was refused or failed mostly shows in the returned boolean, not in the HRESULT.
DocumentAutomationHost gDefaultHost;
// Not null at any time: setDocumentAutomationHost puts the default back when it is given null.
DocumentAutomationHost* gHost = &gDefaultHost;

constexpr plat::IID kIidViewerDocument = plat::guidLiteral("{7E34F621-26F9-101B-818D-04021C009402}");

// VARIANT_TRUE is -1, so a plain cast of a C++ true, which gives 1, would fail a caller's
// comparison with it.
plat::VARIANT_BOOL boolOf(bool value) { return value ? plat::VARIANT_TRUE : plat::VARIANT_FALSE; }

// Sets *out and answers S_OK, or E_POINTER for no out.
template <class T, class V>
plat::HRESULT give(T* out, V value)
{
    // The value is worked out before this test, so a call with a null out has already done its
    // work when it answers E_POINTER.
    if (!out)
        return plat::E_POINTER;
    *out = static_cast<T>(value);
    return plat::S_OK;
}

// The caller owns the string and frees it. When the allocation fails, *out is left null and the
// answer is E_OUTOFMEMORY.
plat::HRESULT giveText(plat::BSTR* out, const std::string& text)
{
    if (!out)
        return plat::E_POINTER;
    *out = plat::bstrFromUtf8(text);
    return *out ? plat::S_OK : plat::E_OUTOFMEMORY;
}

std::string text(plat::BSTR value) { return plat::bstrToUtf8(value); }

// The message boxes of the documents are shown nowhere while it lives.
class QuietMessages {
public:
    // Takes the current handler out and puts one that does nothing in its place, so code that
    // calls the handler still finds one. Nested objects work too: the inner one keeps the silent
    // handler and hands it back to the outer one.
    QuietMessages() : kept_(std::move(documentHost().message))
    {
        documentHost().message = [](const std::string&, plat::UINT) {};
    }
    // Runs on every way out of the scope, exceptions included, so the handler is not lost.
    ~QuietMessages() { documentHost().message = std::move(kept_); }
    // A copy would put the handler back a second time, from a kept_ that may already have been
    // moved from.
    QuietMessages(const QuietMessages&) = delete;
    QuietMessages& operator=(const QuietMessages&) = delete;

private:
    std::function<void(const std::string&, plat::UINT)> kept_;
};

// Declared ahead because the class below takes the function as a template argument.
const plat::DispatchTable& documentTable();

// The object may outlive its document, since a script can hold a reference for as long as it
// likes. Calls that need the document then answer RPC_E_DISCONNECTED.
class DocumentObject : public plat::DualDispatch<IViewerDocument, documentTable> {
public:
    explicit DocumentObject(CViewDoc& document) : doc_(&document), life_(document.LifeToken()) {}

    void* findInterface(plat::REFIID iid) noexcept
    {
        // Both ids give the same pointer, as the dual interface is itself an IDispatch.
        // createDocumentAutomation relies on the second entry giving an IViewerDocument pointer.
        return plat::interfaceOf(iid, {{&plat::IID_IDispatch, static_cast<IViewerDocument*>(this)},
                                       {&kIidViewerDocument, static_cast<IViewerDocument*>(this)}});
    }

// A macro, because it has to declare d in the calling method and return from it. It goes first in
// a method, before any use of d.
#define QAN_DOCUMENT_OR_GONE        \
    CViewDoc* const d = document(); \
    if (!d)                         \
        return plat::RPC_E_DISCONNECTED;

    plat::HRESULT get_TotalPages(plat::SHORT* pages) override
    {
        QAN_DOCUMENT_OR_GONE
        return give(pages, d->TotalPages());
    }
    // Refused whether or not the document lives. The table still lists the setter, so an
    // assignment by name gets this error.
    plat::HRESULT put_TotalPages(plat::SHORT) override { return CTL_E_SETNOTSUPPORTED; }
    plat::HRESULT get_DocModifiedFlag(plat::VARIANT_BOOL* modified) override
    {
        QAN_DOCUMENT_OR_GONE
        return give(modified, boolOf(d->IsModified()));
    }
    // Any value but zero counts as true, so a caller that passes 1 is understood as well as one
    // that passes -1.
    plat::HRESULT put_DocModifiedFlag(plat::VARIANT_BOOL modified) override
    {
        QAN_DOCUMENT_OR_GONE
        d->SetDocModifiedFlag(modified != plat::VARIANT_FALSE);
        return plat::S_OK;
    }
    // The flag is kept in the document, not in this object, so all automation objects of one
    // document see the same value.
    plat::HRESULT get_DocBrowseMode(plat::VARIANT_BOOL* browse) override
    {
        QAN_DOCUMENT_OR_GONE
        return give(browse, boolOf(d->automation.browseMode));
    }
    plat::HRESULT put_DocBrowseMode(plat::VARIANT_BOOL browse) override
    {
        QAN_DOCUMENT_OR_GONE
        d->automation.browseMode = browse != plat::VARIANT_FALSE;
        return plat::S_OK;
    }
    plat::HRESULT AddFile(plat::BSTR path, plat::VARIANT_BOOL* ok) override
    {
        QAN_DOCUMENT_OR_GONE
        bool added = false;
        {
            // A script is never held up by a box it cannot see.
            QuietMessages quiet;
            // The inner scope ends before the host is told, so messages are silenced for the
            // adding alone and the host's own can be shown.
            added = d->AddFileToDocument(text(path).c_str(), nullptr);
        }
        // The host hears only of a file that was really added, and not while the document is in
        // place.
        if (added && !documentHost().inPlace)
            documentAutomationHost().DocumentFilled(*d);
        return give(ok, boolOf(added));
    }
    // The cast brings back page numbers above 32767, which a SHORT carries as negatives: -25536
    // becomes page 40000.
    plat::HRESULT ShowPage(plat::SHORT page, plat::VARIANT_BOOL* ok) override
    {
        QAN_DOCUMENT_OR_GONE
        return give(ok, boolOf(showPage(*d, std::uint16_t(page))));
    }
    plat::HRESULT TotalFiles(plat::LONG* files) override
    {
        QAN_DOCUMENT_OR_GONE
        return give(files, d->TotalFiles());
    }
    // An index outside the list gives a null string here but an empty one in GetFileName; both
    // answer S_OK.
    plat::HRESULT GetCommentFileName(plat::LONG index, plat::BSTR* name) override
    {
        QAN_DOCUMENT_OR_GONE
        const CViewFileObject* file = fileAt(*d, index);
        if (!file)
            return give(name, nullptr);   // a null string
        return giveText(name, CViewFileObject::MakeCommentName(file->Path()));
    }
    plat::HRESULT GetPrintErrorStr(plat::BSTR* text) override
    {
        QAN_DOCUMENT_OR_GONE
        return giveText(text, documentAutomationHost().GetPrintErrorStr(*d));
    }
    // The answer is the document's total afterwards, not the number chosen: a document of 2 files
    // that gains 3 answers 5.
    plat::HRESULT UserSelectFiles(plat::LONG* files) override
    {
        QAN_DOCUMENT_OR_GONE
        documentAutomationHost().OpenFilesInto(*d);
        return give(files, d->TotalFiles());
    }
    plat::HRESULT GetFileName(plat::LONG index, plat::BSTR* name) override
    {
        QAN_DOCUMENT_OR_GONE
        const CViewFileObject* file = fileAt(*d, index);
        return giveText(name, file ? file->Path() : std::string());
    }
    // Leaves the document alone and does not look for it, so it answers true even after the
    // document has gone.
    plat::HRESULT CloseObject(plat::VARIANT_BOOL* ok) override { return give(ok, plat::VARIANT_TRUE); }
    // The pointer is tested before the view object is made; otherwise a null would leave an object
    // that nobody could release.
    plat::HRESULT GetView(plat::IDispatch** view) override
    {
        QAN_DOCUMENT_OR_GONE
        if (!view)
            return plat::E_POINTER;
        *view = createViewAutomation(d->GetPageView());
        return plat::S_OK;
    }
    // Names and values go into one flat list, each name followed by its value. Setting a name
    // again adds another pair and keeps the earlier one.
    plat::HRESULT SetProperty(plat::BSTR name, plat::BSTR value, plat::VARIANT_BOOL* ok) override
    {
        QAN_DOCUMENT_OR_GONE
        d->automation.properties.push_back(text(name));
        d->automation.properties.push_back(text(value));
        return give(ok, plat::VARIANT_TRUE);
    }
    plat::HRESULT SetContainer(plat::LONG value, plat::VARIANT_BOOL* ok) override
    {
        QAN_DOCUMENT_OR_GONE
        d->automation.container = value;
        return give(ok, plat::VARIANT_TRUE);
    }
    plat::HRESULT PutDocInDB(plat::VARIANT_BOOL, plat::LONG* result) override;
    plat::HRESULT ShowFilePage(plat::SHORT file, plat::SHORT page, plat::VARIANT_BOOL* ok) override
    {
        QAN_DOCUMENT_OR_GONE
        const std::uint16_t at = DocumentPageOfFilePage(*d, file, page);
        // Zero means that there is no such page, and the view is then not asked to move.
        return give(ok, boolOf(at != 0 && showPage(*d, at)));
    }
    plat::HRESULT PrintPages(plat::SHORT from, plat::SHORT to, plat::VARIANT_BOOL* ok) override
    {
        QAN_DOCUMENT_OR_GONE
        return give(ok, boolOf(documentAutomationHost().PrintPages(*d, from, to)));
    }
    // The viewer:: is needed because this method hides the free function of the same name.
    plat::HRESULT SaveOverlays(plat::BSTR file, plat::VARIANT_BOOL* ok) override
    {
        QAN_DOCUMENT_OR_GONE
        return give(ok, boolOf(viewer::SaveOverlays(*d, text(file))));
    }
    plat::HRESULT RemoveAllFiles(plat::VARIANT_BOOL* ok) override
    {
        QAN_DOCUMENT_OR_GONE
        return give(ok, boolOf(d->RemoveAllFiles()));
    }
    plat::HRESULT SaveDocument(plat::VARIANT_BOOL* ok) override
    {
        QAN_DOCUMENT_OR_GONE
        return give(ok, boolOf(d->OnSaveDocument("")));
    }
    plat::HRESULT SetDocTitle(plat::BSTR title, plat::VARIANT_BOOL* ok) override
    {
        QAN_DOCUMENT_OR_GONE
        d->SetDocTitle(text(title));
        return give(ok, plat::VARIANT_TRUE);
    }
    // Answers 0 when the document has no page view.
    plat::HRESULT GetActivePageNum(plat::SHORT* page) override
    {
        QAN_DOCUMENT_OR_GONE
        const auto view = d->GetPageView();
        return give(page, view ? view->CurrentPage() : 0);
    }
    plat::HRESULT SetOvTLFileName(plat::BSTR file, plat::VARIANT_BOOL* ok) override
    {
        QAN_DOCUMENT_OR_GONE
        return give(ok, boolOf(d->SetOvTLFileName(text(file).c_str())));
    }
    plat::HRESULT PrintSetup1(plat::SHORT orientation, plat::SHORT paper, plat::BSTR printer,
                              plat::VARIANT_BOOL* ok) override
    {
        QAN_DOCUMENT_OR_GONE
        return give(ok, boolOf(documentAutomationHost().PrintSetup1(*d, orientation, paper, text(printer))));
    }
    plat::HRESULT PrintSetup2(plat::VARIANT deviceMode, plat::VARIANT printer, plat::VARIANT_BOOL* ok) override
    {
        QAN_DOCUMENT_OR_GONE
        return give(ok, boolOf(documentAutomationHost().PrintSetup2(*d, deviceMode, printer)));
    }
    plat::HRESULT PageSetup(plat::SHORT top, plat::SHORT bottom, plat::SHORT left, plat::SHORT right,
                            plat::VARIANT_BOOL* ok) override
    {
        QAN_DOCUMENT_OR_GONE
        return give(ok, boolOf(documentAutomationHost().PageSetup(*d, top, bottom, left, right)));
    }
    plat::HRESULT BuildThumbnails(plat::VARIANT_BOOL* ok) override
    {
        QAN_DOCUMENT_OR_GONE
        return give(ok, boolOf(d->BuildThumbnails()));
    }
    // No parameter may be called d, as the macro declares a local of that name.
    plat::HRESULT PrintConfigure(plat::VARIANT_BOOL a, plat::VARIANT_BOOL b, plat::VARIANT_BOOL c,
                                 plat::VARIANT_BOOL e, plat::VARIANT_BOOL f, plat::SHORT g, plat::SHORT h,
                                 plat::VARIANT_BOOL* ok) override
    {
        QAN_DOCUMENT_OR_GONE
        const bool flags[5] = {a != 0, b != 0, c != 0, e != 0, f != 0};
        return give(ok, boolOf(documentAutomationHost().PrintConfigure(*d, flags, g, h)));
    }
    plat::HRESULT AddPrintHeader(plat::BSTR header, plat::LONG a, plat::LONG b, plat::BSTR font, plat::LONG c,
                                 plat::LONG e, plat::VARIANT_BOOL* ok) override
    {
        QAN_DOCUMENT_OR_GONE
        return give(ok, boolOf(documentAutomationHost().AddPrintHeader(*d, text(header), a, b, text(font), c, e)));
    }
    plat::HRESULT AddPrintTopMargin(plat::LONG margin, plat::VARIANT_BOOL* ok) override
    {
        QAN_DOCUMENT_OR_GONE
        return give(ok, boolOf(documentAutomationHost().AddPrintTopMargin(*d, margin)));
    }
    plat::HRESULT HookThumbNails(plat::BSTR progId, plat::BSTR arg, plat::SHORT thumbDispid,
                                 plat::SHORT pageDispid) override
    {
        QAN_DOCUMENT_OR_GONE
        d->HookThumbNails(text(progId).c_str(), text(arg).c_str(), thumbDispid, pageDispid);
        return plat::S_OK;
    }
    plat::HRESULT RebuildThumbNails(plat::BSTR) override { return plat::S_OK; }
    plat::HRESULT PrintNPages(plat::SHORT from, plat::SHORT to, plat::SHORT copies, plat::VARIANT_BOOL* ok) override
    {
        QAN_DOCUMENT_OR_GONE
        return give(ok, boolOf(documentAutomationHost().PrintNPages(*d, from, to, copies)));
    }
#undef QAN_DOCUMENT_OR_GONE

private:
    // The pointer is handed out only while the document's life token exists. The weak reference
    // does not prolong the token's life.
    CViewDoc* document() const noexcept { return life_.expired() ? nullptr : doc_; }
    // Callers count files from 1: of three files, 3 is the last, at position 2, while 0 and 4 give
    // null.
    static const CViewFileObject* fileAt(const CViewDoc& d, plat::LONG index)
    {
        if (index < 1 || static_cast<std::size_t>(index) > d.Files().size())
            return nullptr;
        return d.Files()[static_cast<std::size_t>(index - 1)];
    }
    // Shows the page without telling a hook (unlike ShowDocPage).
    static bool showPage(CViewDoc& d, std::uint16_t page)
    {
        const auto view = d.GetPageView();
        if (!view)
            return false;
        // True tells that there was a view to ask; the page number is not checked here.
        view->ViewPage(page);
        return true;
    }

    // May dangle once life_ has expired, so methods reach it through document().
    CViewDoc* doc_;
    std::weak_ptr<void> life_;
};

// The table is built at the first call and shared by all document objects. A property's getter and
// setter have the same id and are told apart by the kind of access. Callers may keep an id instead
// of the name, so the numbers must stay as they are.
const plat::DispatchTable& documentTable()
{
    using T = plat::DispatchTableOf<IViewerDocument>;
    using I = IViewerDocument;
    // A VARIANT_BOOL is a short in COM, so the C++ type alone does not tell a boolean from a
    // number. The types lists mark the booleans in parameter order with the result last: AddFile's
    // {0, B} is an unmarked path and a boolean ok.
    constexpr plat::VARTYPE B = plat::VT_BOOL;
    static const plat::DispatchTable table(kIidViewerDocument, {
        T::propget<&I::get_TotalPages>("TotalPages", 1),
        T::propput<&I::put_TotalPages>("TotalPages", 1),
        T::propget<&I::get_DocModifiedFlag>("DocModifiedFlag", 2, {.types = {B}}),
        T::propput<&I::put_DocModifiedFlag>("DocModifiedFlag", 2, {.types = {B}}),
        T::propget<&I::get_DocBrowseMode>("DocBrowseMode", 3, {.types = {B}}),
        T::propput<&I::put_DocBrowseMode>("DocBrowseMode", 3, {.types = {B}}),
        T::method<&I::AddFile>("AddFile", 4, {.result = true, .types = {0, B}}),
        T::method<&I::ShowPage>("ShowPage", 5, {.result = true, .types = {0, B}}),
        T::method<&I::TotalFiles>("TotalFiles", 6, {.result = true}),
        T::method<&I::GetCommentFileName>("GetCommentFileName", 7, {.result = true}),
        T::method<&I::GetPrintErrorStr>("GetPrintErrorStr", 8, {.result = true}),
        T::method<&I::UserSelectFiles>("UserSelectFiles", 9, {.result = true}),
        T::method<&I::GetFileName>("GetFileName", 10, {.result = true}),
        T::method<&I::CloseObject>("CloseObject", 11, {.result = true, .types = {B}}),
        T::method<&I::GetView>("GetView", 12, {.result = true}),
        T::method<&I::SetProperty>("SetProperty", 13, {.result = true, .types = {0, 0, B}}),
        T::method<&I::SetContainer>("SetContainer", 14, {.result = true, .types = {0, B}}),
        T::method<&I::PutDocInDB>("PutDocInDB", 15, {.result = true, .types = {B, 0}}),
        T::method<&I::ShowFilePage>("ShowFilePage", 16, {.result = true, .types = {0, 0, B}}),
        T::method<&I::PrintPages>("PrintPages", 17, {.result = true, .types = {0, 0, B}}),
        T::method<&I::SaveOverlays>("SaveOverlays", 18, {.result = true, .types = {0, B}}),
        T::method<&I::RemoveAllFiles>("RemoveAllFiles", 19, {.result = true, .types = {B}}),
        T::method<&I::SaveDocument>("SaveDocument", 20, {.result = true, .types = {B}}),
        T::method<&I::SetDocTitle>("SetDocTitle", 21, {.result = true, .types = {0, B}}),
        T::method<&I::GetActivePageNum>("GetActivePageNum", 22, {.result = true}),
        T::method<&I::SetOvTLFileName>("SetOvTLFileName", 23, {.result = true, .types = {0, B}}),
        T::method<&I::PrintSetup1>("PrintSetup1", 24, {.result = true, .types = {0, 0, 0, B}}),
        T::method<&I::PrintSetup2>("PrintSetup2", 25, {.result = true, .types = {0, 0, B}}),
        T::method<&I::PageSetup>("PageSetup", 26, {.result = true, .types = {0, 0, 0, 0, B}}),
        T::method<&I::BuildThumbnails>("BuildThumbnails", 27, {.result = true, .types = {B}}),
        T::method<&I::PrintConfigure>("PrintConfigure", 28, {.result = true, .types = {B, B, B, B, B, 0, 0, B}}),
        T::method<&I::AddPrintHeader>("AddPrintHeader", 29, {.result = true, .types = {0, 0, 0, 0, 0, 0, B}}),
        T::method<&I::AddPrintTopMargin>("AddPrintTopMargin", 30, {.result = true, .types = {0, B}}),
        T::method<&I::HookThumbNails>("HookThumbNails", 31),
        T::method<&I::RebuildThumbNails>("RebuildThumbNails", 32),
        T::method<&I::PrintNPages>("PrintNPages", 33, {.result = true, .types = {0, 0, 0, B}}),
    });
    return table;
}

// Defined after the macro has been undefined, so the check for the document is written out. The
// flag is ignored, and the result is 0 whenever the document lives.
plat::HRESULT DocumentObject::PutDocInDB(plat::VARIANT_BOOL, plat::LONG* result)
{
    CViewDoc* const d = document();
    if (!d)
        return plat::RPC_E_DISCONNECTED;
    PutDocumentInRepository(*d);
    return give(result, 0);
}

} // namespace docauto_impl

using namespace docauto_impl;

// Asked anew at each use, so a change of host also reaches objects made earlier.
DocumentAutomationHost& documentAutomationHost() noexcept { return *gHost; }

// The host is not owned: it must live until another one, or null for the default, is set.
void setDocumentAutomationHost(DocumentAutomationHost* host) noexcept { gHost = host ? host : &gDefaultHost; }

// The caller gets a reference to release, or null when the object could not be made.
plat::IDispatch* createDocumentAutomation(CViewDoc& document)
{
    void* made = nullptr;
    if (FAILED(plat::ComObject<DocumentObject>::create(nullptr, kIidViewerDocument, &made, document)))
        return nullptr;
    // The cast must name the interface asked for above, since a void pointer carries no type to
    // adjust from.
    return static_cast<IViewerDocument*>(made);
}

// Turns a page of a file into a page of the whole document, both counted from 1, with 0 for none.
// With files of 3, 5 and 2 pages, page 4 of file 2 is 3 + 4 = 7.
std::uint16_t DocumentPageOfFilePage(const CViewDoc& document, std::int16_t file, std::int16_t page)
{
    const auto& files = document.Files();
    if (file <= 0 || page <= 0 || static_cast<std::size_t>(file) > files.size())
        return 0;
    std::uint32_t before = 0;
    // Adds up the files before the wanted one; for file 1 the loop does not run.
    for (std::size_t i = 0; i + 1 < static_cast<std::size_t>(file); ++i)
        before += files[i]->GetPageCount();
    // Without this test a page past the file's end would land in the next file: page 6 of that
    // 5-page file would come out as 9.
    if (files[static_cast<std::size_t>(file - 1)]->GetPageCount() < static_cast<std::uint32_t>(page))
        return 0;
    const std::uint32_t at = before + static_cast<std::uint32_t>(page);
    // The sum is kept in 32 bits so that this test sees it whole; cut to 16 bits, 65537 would pass
    // for page 1.
    return at > 0xFFFF ? 0 : static_cast<std::uint16_t>(at);
}

// Saves page by page and stops at the first failure, with no undoing of the pages saved before it.
// A document without pages answers true.
bool SaveOverlays(CViewDoc& document, const std::string& file)
{
    if (!qzOverlayCanUseOLEStorage())
        qzOvTLSetObjFileName(file.c_str());
    // The counter is wider than a page number: a 16-bit one would go from 65535 back to 0 and
    // never end the loop for 65535 pages.
    for (std::uint32_t i = 1; i <= document.TotalPages(); ++i) {
        CPageObj* page = document.GetPage(std::uint16_t(i));
        if (!page)
            return false;
        const QZOV_HANDLE manager = page->OverlayManager();
        const auto n = std::int32_t(i);
        // Both calls get the range n to n, a single page. If the first fails the second is not
        // made, and the error shown is that of this page's manager.
        if (!qzOverlayObjSave(manager, n, n, file.c_str(), 0) || !qzOverlaySave(manager, n, n, file.c_str())) {
            showOverlayError(manager);
            return false;
        }
    }
    return true;
}

} // namespace viewer
