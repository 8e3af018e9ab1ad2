// viewer/automation/oleauto.h — the viewer's application automation object,
// the one a script gets by the ProgID "qzViewer": it opens documents, parses
// file lists, hands out the menu manager, drives the thumbnail bar and page
// capture, and registers the profile server and the forms application.
//
// Scripts bind by name; each member's dispatch id is its position in the
// table (1 to 47). The object works on the running application through a
// host the application fills at start-up; a member whose part of the host is
// missing answers as when the application has none (0, FALSE, null).
#pragma once

#include "platform/dispatch.h"
#include "platform/guid.h"
#include "platform/unknown.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace viewer::automation {

// {D22C7EE0-6B43-101B-818D-04021C009402}
inline constexpr plat::CLSID kViewerAutomationClsid = {
    0xD22C7EE0, 0x6B43, 0x101B, {0x81, 0x8D, 0x04, 0x02, 0x1C, 0x00, 0x94, 0x02}};
inline constexpr int kViewerAutomationMembers = 47;
// The main window's message that opens a repository document later.
inline constexpr plat::UINT kMsgAsyncRepositoryDocument = 1124;
inline constexpr std::uint32_t kCmdScan = 32786;
// The string ids of GetErrorString.
inline constexpr plat::UINT kNoErrorString = 159;
inline constexpr plat::UINT kUnknownErrorString = 160;

// What the object reaches of the application. Objects it hands out come
// with the reference the caller owns.
struct ViewerAutomationHost {
    std::function<std::string(plat::UINT id)> loadString;
    std::function<std::uint32_t()> mainWindow;
    std::function<bool(plat::UINT message, std::uint32_t wParam, std::uint32_t lParam)> postToMainWindow;
    std::function<void()> showMainWindow;   // when it is not in place
    // The thumbnail bar: rows (0 while hidden), large thumbnails, showing;
    // the setters do what the menu's commands do.
    std::function<std::int16_t()> thumbnailRows;
    std::function<void(std::int16_t)> setThumbnailRows;
    std::function<int()> largeThumbnails;   // -1: no bar
    std::function<void(bool)> setLargeThumbnails;
    std::function<int()> thumbnailsShowing;   // -1: no bar
    std::function<void(bool)> showThumbnails;
    std::function<plat::IDispatch*(bool hidden)> createDocument;
    std::function<plat::IDispatch*(plat::IDispatch* objectList)> createRepositoryDocument;
    std::function<void()> unloadRepositoryDocuments;
    std::function<plat::IDispatch*()> menuManager;   // no reference added
    // The comment file's path, empty on failure.
    std::function<std::string(const std::string& dataFile, const std::string& text)> createCommentFile;
    std::function<bool(plat::IDispatch*)> registerProfileServer;
    std::function<std::size_t()> profileServerCount;
    std::function<void()> clearProfileServers;
    std::function<void(bool)> enableMessageBoxes;
    std::function<bool(const std::string&)> setAnnotationDefaults;
    // The forms application: the lookup's driver and its method number.
    std::function<void(plat::IDispatch*, std::int16_t method)> setFormsApplication;
    // The engine manager's get and do calls on its server handle (0: none).
    std::function<std::intptr_t(std::uint32_t code, std::intptr_t value, void* data)> engineGet;
    std::function<std::intptr_t(std::uint32_t code, std::intptr_t value, void* data)> engineDo;
    // What a capture into a new document needs of the application.
    std::function<std::uint32_t(std::uint16_t* pages)> newCaptureDocument;   // 0: none
    std::function<void(bool)> setScanFlag;
    std::function<void(std::string_view)> trace;
};

// The host every object of the process works through.
void setViewerAutomationHost(ViewerAutomationHost host);
const ViewerAutomationHost& viewerAutomationHost() noexcept;

// The members, in dispatch order; each returns S_OK.
struct IViewerAutomation : plat::IDispatch {
    virtual plat::HRESULT get_ThumbnailRows(plat::SHORT* rows) = 0;
    virtual plat::HRESULT put_ThumbnailRows(plat::SHORT rows) = 0;
    virtual plat::HRESULT get_LargeThumbnails(plat::VARIANT_BOOL* on) = 0;
    virtual plat::HRESULT put_LargeThumbnails(plat::VARIANT_BOOL on) = 0;
    virtual plat::HRESULT get_ThumbnailsShowing(plat::VARIANT_BOOL* on) = 0;
    virtual plat::HRESULT put_ThumbnailsShowing(plat::VARIANT_BOOL on) = 0;
    virtual plat::HRESULT GetErrorString(plat::LONG error, plat::BSTR* text) = 0;
    virtual plat::HRESULT GethWnd(plat::LONG* window) = 0;
    virtual plat::HRESULT CreateDocument(plat::IDispatch** document) = 0;
    virtual plat::HRESULT GetLastErrorNumber(plat::LONG* error) = 0;
    virtual plat::HRESULT CreateCommentFile(plat::BSTR dataFile, plat::BSTR text, plat::BSTR* path) = 0;
    virtual plat::HRESULT CreateFileNameParser(plat::BSTR list, plat::IDispatch** parser) = 0;
    virtual plat::HRESULT RegisterProfileServer(plat::IDispatch* server, plat::VARIANT_BOOL* done) = 0;
    virtual plat::HRESULT UnregisterProfileServer(plat::IDispatch* server, plat::VARIANT_BOOL* done) = 0;
    virtual plat::HRESULT GetMenuManager(plat::IDispatch** manager) = 0;
    virtual plat::HRESULT CreateDBDocument(plat::IDispatch* list, plat::IDispatch** document) = 0;
    virtual plat::HRESULT AsyncCreateDBDocument(plat::IDispatch* list) = 0;
    virtual plat::HRESULT UnloadDBDocuments(plat::VARIANT_BOOL* done) = 0;
    virtual plat::HRESULT Scan(plat::VARIANT_BOOL* done) = 0;
    virtual plat::HRESULT ScnGetFileName(plat::BSTR* name) = 0;
    virtual plat::HRESULT ScnSetFileName(plat::BSTR name, plat::VARIANT_BOOL* done) = 0;
    virtual plat::HRESULT ScnGetDeviceID(plat::SHORT* device) = 0;
    virtual plat::HRESULT ScnSetDeviceID(plat::SHORT device, plat::VARIANT_BOOL* done) = 0;
    virtual plat::HRESULT ScnGetNumPages(plat::SHORT* pages) = 0;
    virtual plat::HRESULT ScnSetNumPages(plat::SHORT pages, plat::VARIANT_BOOL* done) = 0;
    virtual plat::HRESULT ScnGetFileNameIncMode(plat::SHORT* mode) = 0;
    virtual plat::HRESULT ScnSetFileNameIncMode(plat::SHORT mode, plat::VARIANT_BOOL* done) = 0;
    virtual plat::HRESULT ScnGetFileType(plat::LONG* type) = 0;
    virtual plat::HRESULT ScnSetFileType(plat::LONG type, plat::VARIANT_BOOL* done) = 0;
    virtual plat::HRESULT ScnGetNumFileTypes(plat::SHORT* count) = 0;
    virtual plat::HRESULT ScnGetEnumFileType(plat::SHORT index, plat::LONG* type) = 0;
    virtual plat::HRESULT ScnGetEnumFileTypeTitle(plat::SHORT index, plat::BSTR* title) = 0;
    virtual plat::HRESULT ScnGetNumDevices(plat::SHORT* count) = 0;
    virtual plat::HRESULT ScnGetDeviceTitle(plat::SHORT device, plat::BSTR* title) = 0;
    virtual plat::HRESULT ScnSetupDevice(plat::SHORT device, plat::VARIANT_BOOL* done) = 0;
    virtual plat::HRESULT ScnGetNewDocFlag(plat::VARIANT_BOOL* on) = 0;
    virtual plat::HRESULT ScnSetNewDocFlag(plat::VARIANT_BOOL on) = 0;
    virtual plat::HRESULT ScnGetSingleFileFlag(plat::VARIANT_BOOL* on) = 0;
    virtual plat::HRESULT ScnSetSingleFileFlag(plat::VARIANT_BOOL on) = 0;
    virtual plat::HRESULT ScnGetAppendFileFlag(plat::VARIANT_BOOL* on) = 0;
    virtual plat::HRESULT ScnSetAppendFileFlag(plat::VARIANT_BOOL on) = 0;
    virtual plat::HRESULT ScnGetDetectBatchesFlag(plat::VARIANT_BOOL* on) = 0;
    virtual plat::HRESULT ScnSetDetectBatchesFlag(plat::VARIANT_BOOL on) = 0;
    virtual plat::HRESULT ScnGetStopOnBatchFlag(plat::VARIANT_BOOL* on) = 0;
    virtual plat::HRESULT ScnSetStopOnBatchFlag(plat::VARIANT_BOOL on) = 0;
    virtual plat::HRESULT ScnExecute(plat::VARIANT_BOOL* done) = 0;
    virtual plat::HRESULT EnableMessageBoxes(plat::VARIANT_BOOL on) = 0;
    virtual plat::HRESULT OvTLSetDefFileName(plat::BSTR name, plat::VARIANT_BOOL* done) = 0;
    virtual plat::HRESULT CreateHiddenDocument(plat::IDispatch** document) = 0;
    virtual plat::HRESULT HookForms(plat::BSTR progId, plat::SHORT method) = 0;
};

// The capture request handed to the engine manager, 44 bytes little-endian;
// the document, file name and notification travel as slot ids.
struct CaptureRequest {
    std::uint16_t device = 0;
    std::uint16_t reserved = 0;
    std::int32_t singleFile = 0;
    std::int32_t appendFile = 0;
    std::int32_t detectBatches = 0;
    std::int32_t stopOnBatch = 0;
    std::int32_t handedOver = 0;
    std::int32_t fileType = 0;
    std::int16_t pages = 0;
    std::int16_t incrementMode = 0;
    std::uint32_t document = 0;
    std::uint32_t fileName = 0;
    std::uint32_t notification = 0;
};
static_assert(sizeof(CaptureRequest) == 44);

// A new automation object with one reference, for the caller.
plat::IDispatch* createViewerAutomation();

// Runs a call on the user-interface thread and waits for it; false when the
// call could not be brought there (the thread is gone).
using ThreadRunner = std::function<bool(const std::function<void()>&)>;
// An object for other threads (the running-object table's server thread):
// every call of inner runs through run, and so do the calls of the objects
// its calls give back. Takes its own reference on inner; null for null.
plat::IDispatch* dispatchOnThread(plat::IDispatch* inner, ThreadRunner run);

// The forms registration count, for the start-up and the tests.
int formsRegistrationCount() noexcept;
void resetFormsRegistration() noexcept;

// Message 1124's work on the main window's thread, for the list the message's
// slot names: a temporary object makes the document; then the reference and
// slot AsyncCreateDBDocument held for the list are let go.
void runAsyncRepositoryDocument(plat::IDispatch* list);
// Lists posted and not yet handled.
std::size_t pendingRepositoryLists() noexcept;

} // namespace viewer::automation
