// viewer/docauto/docauto.h — the viewer document as an automation object:
// outside programs add files, show pages, print, save annotations and hook
// the page pictures through it. Members are numbered 1 to 33 in the order of
// IViewerDocument. The object holds its document weakly: once the document
// is gone every member fails with RPC_E_DISCONNECTED.
#pragma once

#include "platform/dispatch.h"
#include "platform/unknown.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace viewer {

class CViewDoc;
class CProfileServer;

// What the document's automation and commands ask of the program: printing
// (the print settings are the program's), its open-file command, its window
// set-up and the profile servers registered with it. Without a program the
// defaults answer: printing fails, nothing is opened or shown.
class DocumentAutomationHost {
public:
    virtual ~DocumentAutomationHost() = default;
    virtual std::string GetPrintErrorStr(CViewDoc&) { return {}; }
    virtual bool PrintPages(CViewDoc&, std::int16_t, std::int16_t) { return false; }
    virtual bool PrintNPages(CViewDoc&, std::int16_t, std::int16_t, std::int16_t) { return false; }
    virtual bool PrintSetup1(CViewDoc&, std::int16_t, std::int16_t, const std::string&) { return false; }
    virtual bool PrintSetup2(CViewDoc&, const plat::VARIANT&, const plat::VARIANT&) { return false; }
    virtual bool PageSetup(CViewDoc&, std::int16_t, std::int16_t, std::int16_t, std::int16_t) { return false; }
    virtual bool PrintConfigure(CViewDoc&, const bool (&)[5], std::int16_t, std::int16_t) { return false; }
    virtual bool AddPrintHeader(CViewDoc&, const std::string&, std::int32_t, std::int32_t, const std::string&,
                                std::int32_t, std::int32_t)
    {
        return false;
    }
    virtual bool AddPrintTopMargin(CViewDoc&, std::int32_t) { return false; }
    // The open-file command with document as its target: the files chosen
    // are added to it.
    virtual void OpenFilesInto(CViewDoc&) {}
    // A file was added outside in-place: the main window's first update for
    // the document (not shown) and a refresh of the thumbnail bar.
    virtual void DocumentFilled(CViewDoc&) {}
    virtual std::vector<CProfileServer*> ProfileServers() { return {}; }
    // Closes the document's window later (the close command posted).
    virtual void PostClose(CViewDoc&) {}
};

// The program's host; a default one until it sets its own (which it keeps).
DocumentAutomationHost& documentAutomationHost() noexcept;
void setDocumentAutomationHost(DocumentAutomationHost* host) noexcept;

// The document as scripts see it.
struct IViewerDocument : plat::IDispatch {
    virtual plat::HRESULT get_TotalPages(plat::SHORT* pages) = 0;
    virtual plat::HRESULT put_TotalPages(plat::SHORT pages) = 0;
    virtual plat::HRESULT get_DocModifiedFlag(plat::VARIANT_BOOL* modified) = 0;
    virtual plat::HRESULT put_DocModifiedFlag(plat::VARIANT_BOOL modified) = 0;
    virtual plat::HRESULT get_DocBrowseMode(plat::VARIANT_BOOL* browse) = 0;
    virtual plat::HRESULT put_DocBrowseMode(plat::VARIANT_BOOL browse) = 0;
    virtual plat::HRESULT AddFile(plat::BSTR path, plat::VARIANT_BOOL* ok) = 0;
    virtual plat::HRESULT ShowPage(plat::SHORT page, plat::VARIANT_BOOL* ok) = 0;
    virtual plat::HRESULT TotalFiles(plat::LONG* files) = 0;
    virtual plat::HRESULT GetCommentFileName(plat::LONG index, plat::BSTR* name) = 0;
    virtual plat::HRESULT GetPrintErrorStr(plat::BSTR* text) = 0;
    virtual plat::HRESULT UserSelectFiles(plat::LONG* files) = 0;
    virtual plat::HRESULT GetFileName(plat::LONG index, plat::BSTR* name) = 0;
    virtual plat::HRESULT CloseObject(plat::VARIANT_BOOL* ok) = 0;
    virtual plat::HRESULT GetView(plat::IDispatch** view) = 0;
    virtual plat::HRESULT SetProperty(plat::BSTR name, plat::BSTR value, plat::VARIANT_BOOL* ok) = 0;
    virtual plat::HRESULT SetContainer(plat::LONG value, plat::VARIANT_BOOL* ok) = 0;
    virtual plat::HRESULT PutDocInDB(plat::VARIANT_BOOL flag, plat::LONG* result) = 0;
    virtual plat::HRESULT ShowFilePage(plat::SHORT file, plat::SHORT page, plat::VARIANT_BOOL* ok) = 0;
    virtual plat::HRESULT PrintPages(plat::SHORT from, plat::SHORT to, plat::VARIANT_BOOL* ok) = 0;
    virtual plat::HRESULT SaveOverlays(plat::BSTR file, plat::VARIANT_BOOL* ok) = 0;
    virtual plat::HRESULT RemoveAllFiles(plat::VARIANT_BOOL* ok) = 0;
    virtual plat::HRESULT SaveDocument(plat::VARIANT_BOOL* ok) = 0;
    virtual plat::HRESULT SetDocTitle(plat::BSTR title, plat::VARIANT_BOOL* ok) = 0;
    virtual plat::HRESULT GetActivePageNum(plat::SHORT* page) = 0;
    virtual plat::HRESULT SetOvTLFileName(plat::BSTR file, plat::VARIANT_BOOL* ok) = 0;
    virtual plat::HRESULT PrintSetup1(plat::SHORT orientation, plat::SHORT paper, plat::BSTR printer,
                                      plat::VARIANT_BOOL* ok) = 0;
    virtual plat::HRESULT PrintSetup2(plat::VARIANT deviceMode, plat::VARIANT printer, plat::VARIANT_BOOL* ok) = 0;
    virtual plat::HRESULT PageSetup(plat::SHORT top, plat::SHORT bottom, plat::SHORT left, plat::SHORT right,
                                    plat::VARIANT_BOOL* ok) = 0;
    virtual plat::HRESULT BuildThumbnails(plat::VARIANT_BOOL* ok) = 0;
    virtual plat::HRESULT PrintConfigure(plat::VARIANT_BOOL a, plat::VARIANT_BOOL b, plat::VARIANT_BOOL c,
                                         plat::VARIANT_BOOL d, plat::VARIANT_BOOL e, plat::SHORT f, plat::SHORT g,
                                         plat::VARIANT_BOOL* ok) = 0;
    virtual plat::HRESULT AddPrintHeader(plat::BSTR text, plat::LONG a, plat::LONG b, plat::BSTR font, plat::LONG c,
                                         plat::LONG d, plat::VARIANT_BOOL* ok) = 0;
    virtual plat::HRESULT AddPrintTopMargin(plat::LONG margin, plat::VARIANT_BOOL* ok) = 0;
    virtual plat::HRESULT HookThumbNails(plat::BSTR progId, plat::BSTR arg, plat::SHORT thumbDispid,
                                         plat::SHORT pageDispid) = 0;
    virtual plat::HRESULT RebuildThumbNails(plat::BSTR file) = 0;
    virtual plat::HRESULT PrintNPages(plat::SHORT from, plat::SHORT to, plat::SHORT copies, plat::VARIANT_BOOL* ok) = 0;
};

// The error a property that cannot be set answers.
inline constexpr plat::HRESULT CTL_E_SETNOTSUPPORTED = plat::hresult(0x800A017F);

// A new automation object for document with one reference (the caller's).
plat::IDispatch* createDocumentAutomation(CViewDoc& document);

// Document operations the automation members are made of.
// Page page of file (both from 1) as a page of the document, 0 when there is none.
std::uint16_t DocumentPageOfFilePage(const CViewDoc& document, std::int16_t file, std::int16_t page);
// Saves every page's annotations into the overlay object file; stops at the
// first page that cannot be saved (pages after it are not written) and
// shows the failure.
bool SaveOverlays(CViewDoc& document, const std::string& file);

} // namespace viewer
