// viewer/docauto/tests/docauto_test.cpp — the viewer document and its page
// view as automation objects, over documents of real TIFF files read by the
// MO:DCA engine: the members by their ids, pages by file, the hook, saving
// annotations, the open-in-program command, and a Python script driving a
// document of this process from its own.
#include "viewer/docauto/doccommands.h"
#include "viewer/docauto/docauto.h"
#include "viewer/docauto/oleview.h"
#include "viewer/dialogs/profileserver.h"
#include "viewer/document/docapp.h"
#include "viewer/document/dochost.h"
#include "viewer/document/pageobj.h"
#include "viewer/document/viewdoc.h"
#include "viewer/document/viewfileobject.h"

#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/dispatchdriver.h"
#include "platform/module.h"
#include "platform/rot.h"
#include "platform/utf16.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"
#include "viewer/document/tests/engines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace viewer;
namespace fs = std::filesystem;

// A page view as the document and its automation object see one. The real
// page view needs the program's windows; this one opens pages in the
// engine, borrows their annotation managers and answers the automation's
// questions from its fields.
class AutoView : public CDocView, public ViewAutomation {
public:
    // Keeps a plain reference, so the document must outlive the last page closed here: ClosePage,
    // which the destructor also runs, calls back into it.
    explicit AutoView(CViewDoc& document) : doc_(document) {}
    ~AutoView() override { ClosePage(); }

    void ViewPage(std::uint16_t page) override
    {
        // Page 0, a page past the end and the page already shown change nothing. With 7 pages,
        // asking for 8 keeps the present page and its manager.
        if (page == current_ || page == 0 || page > doc_.TotalPages())
            return;
        // Must come before current_ changes, because the release names the page by current_.
        ClosePage();
        current_ = page;
        // The manager is borrowed from the document for this view and given back in ClosePage. The
        // size is the one OpenPageSize reports.
        manager = doc_.GetPageOverlay(this, page, 1700, 2200);
    }
    std::uint16_t CurrentPage() const override { return current_; }
    void ClosePage() override
    {
        // Released only if one was obtained. Clearing both fields makes a second call harmless, so
        // ~Window and the destructor can both close the page.
        if (manager)
            doc_.ReleasePageOverlay(current_);
        manager = 0;
        current_ = 0;
    }
    bool OpenPageSize(std::int32_t& width, std::int32_t& height) const override
    {
        // The size is filled in even when no page is open; the result says whether it means
        // anything.
        width = 1700, height = 2200;
        return current_ != 0;
    }
    void SetPageNotify(bool) override {}

    std::int32_t Scale() const override { return scale; }
    void SetScale(std::int32_t s) override { scale = s; }
    bool Enhance() const override { return enhance; }
    bool Invert() const override { return false; }
    void SetEnhance(bool on) override { enhance = on; }
    void SetInvert(bool) override {}
    // Painting and window calls leave a word in log, each followed by a space, so a test can
    // compare the whole sequence and notice a missing, extra or misplaced call.
    void InvalidateWindow(bool erase) override { log += erase ? "invalidate-erase " : "invalidate "; }
    void SetRedraw(bool on) override { log += on ? "redraw-on " : "redraw-off "; }
    void LockWindow(bool lock) override { log += lock ? "lock " : "unlock "; }
    bool HasFrame() const override { return true; }
    bool FrameMaximized() const override { return maximized; }
    void ShowFrame(int how) override
    {
        log += "show" + std::to_string(how) + " ";
        // Remembered so that a second Maximize finds the frame maximized and is dropped by the
        // automation object before it reaches the log.
        maximized = how == kShowMaximized;
    }
    void FocusFrame() override { log += "focus "; }
    bool OpenPage(std::uint16_t page) override
    {
        ViewPage(page);
        // ViewPage has no result, so success is read from the page now shown: a refused page
        // leaves current_ at its old value.
        return current_ == page;
    }
    void Command(unsigned id) override { log += std::to_string(id) + " "; }
    bool ZoomToRect(const Rect&) override { return true; }
    // Through ClientToPage this becomes left 10, top 20, right 810, bottom 620, the numbers the
    // tests expect from the zoom rectangle members.
    Rect VisibleRect() const override { return {0, 0, 400, 300}; }
    // Page units at half the window's scale, shifted by the scroll position.
    Rect ClientToPage(const Rect& r) const override { return {r[0] * 2 + 10, r[1] * 2 + 20, r[2] * 2 + 10, r[3] * 2 + 20}; }
    // Four different values, so an edge read from the wrong index would show.
    Rect SelectionRect() const override { return {5, 6, 7, 8}; }
    QZOV_HANDLE AnnotationManager() const override { return manager; }

    // Public, so that tests can create and count annotations with the library directly. It is 0
    // while no page is open.
    QZOV_HANDLE manager = 0;
    std::int32_t scale = 1000;
    bool enhance = false, maximized = false;
    std::string log;

private:
    CViewDoc& doc_;
    std::uint16_t current_ = 0;
};

// A document with one view attached. doc is declared before view because the view is built from
// it.
struct Window {
    CViewDoc doc;
    std::shared_ptr<AutoView> view = std::make_shared<AutoView>(doc);
    Window() { doc.AddView(view); }
    ~Window()
    {
        // The page is given back while doc is still whole, as members are destroyed only after
        // this body. The test for null is for tests that drop the view themselves.
        if (view)
            view->ClosePage();
    }
};

// Calls a member by name with arguments in their natural order.
plat::HRESULT call(IDispatch* object, const char* name, plat::WORD kind, std::vector<plat::Variant> arguments,
                   plat::Variant* result = nullptr, plat::EXCEPINFO* exception = nullptr)
{
    // A named, writable string, since GetIDsOfNames takes non-const name pointers.
    std::u16string wide = plat::toUtf16(name);
    plat::LPOLESTR names[] = {wide.data()};
    plat::DISPID id = 0;
    if (const plat::HRESULT hr = object->GetIDsOfNames(plat::GUID_NULL, names, 1, 0, &id); FAILED(hr))
        return hr;
    // DISPPARAMS wants the last argument first. These are plain VARIANT copies that free nothing;
    // arguments keeps ownership of the strings until the call is over.
    std::vector<plat::VARIANT> reversed;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it)
        reversed.push_back(*it);
    // A property put must pass its value as a named argument with this special id; every other
    // kind of call here has no named arguments.
    plat::DISPID put = plat::DISPID_PROPERTYPUT;
    plat::DISPPARAMS params{reversed.data(), kind == plat::DISPATCH_PROPERTYPUT ? &put : nullptr,
                            plat::UINT(reversed.size()), kind == plat::DISPATCH_PROPERTYPUT ? 1u : 0u};
    plat::Variant out;
    plat::EXCEPINFO info{};
    const plat::HRESULT hr =
        object->Invoke(id, plat::GUID_NULL, 0, kind, &params, &out, exception ? exception : &info, nullptr);
    // Without an exception argument the error strings belong to nobody else and are freed here. A
    // test that passes its own EXCEPINFO frees them itself.
    if (!exception) {
        plat::SysFreeString(info.bstrSource);
        plat::SysFreeString(info.bstrDescription);
        plat::SysFreeString(info.bstrHelpFile);
    }
    if (result)
        *result = std::move(out);
    return hr;
}

// For calls that must succeed. A failure is recorded with the member's name and the test goes on
// with the result left empty.
plat::Variant method(IDispatch* object, const char* name, std::vector<plat::Variant> arguments = {})
{
    plat::Variant result;
    EXPECT_EQ(call(object, name, plat::DISPATCH_METHOD, std::move(arguments), &result), plat::S_OK) << name;
    return result;
}

// Gives back the single reference that the create functions and GetView hand out. unique_ptr does
// not call it for a null pointer, so a failed creation can be held and then asserted on.
struct Releaser {
    void operator()(IDispatch* p) const { p->Release(); }
};
using Held = std::unique_ptr<IDispatch, Releaser>;

// The type is checked too, so a member that answered 1 as an integer would not pass for true.
bool isTrue(const plat::Variant& v) { return v.vt == plat::VT_BOOL && v.boolVal != plat::VARIANT_FALSE; }

class DocumentAutomation : public ::testing::Test {
protected:
    // The engines are started once for the whole suite and shut down after its last test.
    static void SetUpTestSuite() { qantest::startDocumentEngines({QAN_ORVBR_ENGINE}); }
    static void TearDownTestSuite() { documentApp().ShutDownEngines(); }

    void SetUp() override
    {
        folder_ = qantest::freshFolder();
        // Messages are collected instead of shown. The callback captures this fixture, so TearDown
        // has to clear it before the fixture is destroyed.
        documentHost().message = [this](const std::string& text, plat::UINT) { messages.push_back(text); };
    }
    void TearDown() override
    {
        documentHost().message = nullptr;
        plat::CoFreeUnusedLibraries();
    }
    // Builds a TIFF by repeating one sample page. For 3 pages the command names the sample three
    // times before the output path; the ",0" picks the first image of the sample. tiffcp must
    // print nothing, and errors are sent to the same output so that they fail the check.
    std::string tiff(const std::string& name, int pages)
    {
        const fs::path path = folder_ / name;
        std::string command = "tiffcp";
        for (int i = 0; i < pages; ++i)
            command += std::string(" ") + QAN_TIFF_PAGE + ",0";
        command += " " + path.string() + " 2>&1";
        EXPECT_EQ(qantest::commandOutput(command), "");
        return path.string();
    }
    // A window whose document holds a file of 3 pages, then one of 4.
    void fill(Window& w)
    {
        // Gives document pages 1 to 3 to the first file and 4 to 7 to the second, which the page
        // numbers in the tests rely on. A failed ASSERT leaves only this helper, not the test that
        // called it.
        ASSERT_TRUE(w.doc.AddFileToDocument(tiff("three.tif", 3).c_str(), nullptr));
        ASSERT_TRUE(w.doc.AddFileToDocument(tiff("four.tif", 4).c_str(), nullptr));
    }

    fs::path folder_;
    std::vector<std::string> messages;
};

TEST_F(DocumentAutomation, MembersAreNumberedInTheirOrder)
{
    // The position in this list plus one is the expected id. Scripts may hold on to ids, so moving
    // an entry would break them.
    static const char* const kMembers[] = {
        "TotalPages", "DocModifiedFlag", "DocBrowseMode", "AddFile", "ShowPage", "TotalFiles", "GetCommentFileName",
        "GetPrintErrorStr", "UserSelectFiles", "GetFileName", "CloseObject", "GetView", "SetProperty",
        "SetContainer", "PutDocInDB", "ShowFilePage", "PrintPages", "SaveOverlays", "RemoveAllFiles",
        "SaveDocument", "SetDocTitle", "GetActivePageNum", "SetOvTLFileName", "PrintSetup1", "PrintSetup2",
        "PageSetup", "BuildThumbnails", "PrintConfigure", "AddPrintHeader", "AddPrintTopMargin", "HookThumbNails",
        "RebuildThumbNails", "PrintNPages"};
    CViewDoc doc;
    Held object(createDocumentAutomation(doc));
    ASSERT_NE(object.get(), nullptr);
    for (std::size_t i = 0; i < std::size(kMembers); ++i) {
        std::u16string wide = plat::toUtf16(kMembers[i]);
        plat::LPOLESTR names[] = {wide.data()};
        plat::DISPID id = 0;
        ASSERT_EQ(object.get()->GetIDsOfNames(plat::GUID_NULL, names, 1, 0, &id), plat::S_OK) << kMembers[i];
        EXPECT_EQ(id, plat::DISPID(i + 1)) << kMembers[i];
    }
    plat::EXCEPINFO info{};
    std::vector<plat::Variant> value;
    value.push_back(plat::Variant::ofI2(3));
    // Invoke reports a member's own failure as DISP_E_EXCEPTION; the real error code travels in
    // scode.
    EXPECT_EQ(call(object.get(), "TotalPages", plat::DISPATCH_PROPERTYPUT, std::move(value), nullptr, &info),
              plat::DISP_E_EXCEPTION);
    EXPECT_EQ(info.scode, CTL_E_SETNOTSUPPORTED);
    plat::SysFreeString(info.bstrDescription);
    plat::SysFreeString(info.bstrSource);
}

TEST_F(DocumentAutomation, PagesOfAFileAndTheFilesByPosition)
{
    Window w;
    fill(w);
    Held doc(createDocumentAutomation(w.doc));
    // Page 1 of file 2 is document page 3 + 1 = 4, and its page 4 is 7. Page 4 of file 1 is
    // refused although the document has a page 4, because that file ends at 3. The refused cases
    // leave the view on 7.
    struct Case {
        std::int16_t file, page;
        bool shown;
        std::uint16_t at;   // the page the view shows after
    } cases[] = {
        {2, 1, true, 4}, {1, 3, true, 3}, {2, 4, true, 7}, {1, 4, false, 7},
        {0, 1, false, 7}, {1, 0, false, 7}, {3, 1, false, 7}, {-1, 2, false, 7},
    };
    for (const Case& c : cases) {
        std::vector<plat::Variant> args;
        args.push_back(plat::Variant::ofI2(c.file));
        args.push_back(plat::Variant::ofI2(c.page));
        EXPECT_EQ(isTrue(method(doc.get(), "ShowFilePage", std::move(args))), c.shown) << c.file << "," << c.page;
        EXPECT_EQ(w.view->CurrentPage(), c.at) << c.file << "," << c.page;
    }
    EXPECT_EQ(method(doc.get(), "TotalFiles").lVal, 2);
    EXPECT_EQ(method(doc.get(), "GetActivePageNum").iVal, 7);

    // A BSTR may be null and still count as empty text, so the helper keeps the two apart: nullopt
    // for null, an empty string for an allocated one.
    const auto text = [&](const char* name, plat::LONG index) {
        std::vector<plat::Variant> args;
        args.push_back(plat::Variant::ofI4(index));
        plat::Variant v = method(doc.get(), name, std::move(args));
        EXPECT_EQ(v.vt, plat::VT_BSTR);
        return v.bstrVal ? std::optional<std::string>(plat::bstrToUtf8(v.bstrVal)) : std::nullopt;
    };
    // Files count from 1, so with two files both 0 and 3 lie outside.
    EXPECT_EQ(text("GetFileName", 0), std::optional<std::string>(""));
    EXPECT_EQ(text("GetFileName", 2), (folder_ / "four.tif").string());
    EXPECT_EQ(text("GetFileName", 3), std::optional<std::string>(""));
    EXPECT_EQ(text("GetCommentFileName", 0), std::nullopt) << "a null string";
    // The comment file lies beside its image, with the extension replaced.
    EXPECT_EQ(text("GetCommentFileName", 1), (folder_ / "three.qzc").string());

    // The object outlives neither the document nor the view.
    Held view(method(doc.get(), "GetView").detach().pdispVal);
    ASSERT_NE(view.get(), nullptr);
    // The visible right edge of 400 becomes 400 * 2 + 10 = 810.
    EXPECT_EQ(method(view.get(), "GetZoomRectRight").lVal, 810);
    // The view must be taken off the document and dropped by the window before the weak reference
    // can expire.
    w.doc.RemoveView(w.view.get());
    w.view.reset();
    // Still S_OK, which method() checks, with 0 as the value.
    EXPECT_EQ(method(view.get(), "GetZoomRectRight").lVal, 0);
    {
        auto gone = std::make_unique<CViewDoc>();
        Held orphan(createDocumentAutomation(*gone));
        gone.reset();
        plat::Variant v;
        // Unlike the view's object, the document's object fails once its target is gone.
        EXPECT_EQ(call(orphan.get(), "TotalFiles", plat::DISPATCH_METHOD, {}, &v), plat::DISP_E_EXCEPTION);
    }
}

TEST_F(DocumentAutomation, TheViewObjectActsOnItsView)
{
    Window w;
    fill(w);
    Held doc(createDocumentAutomation(w.doc));
    Held view(method(doc.get(), "GetView").detach().pdispVal);
    ASSERT_NE(view.get(), nullptr);
    method(view.get(), "Maximize");
    method(view.get(), "Maximize");   // already maximized: nothing
    method(view.get(), "FitWidth");
    std::vector<plat::Variant> off;
    off.push_back(plat::Variant::ofBool(false));
    method(view.get(), "EnableRedraw", std::move(off));
    std::vector<plat::Variant> on;
    on.push_back(plat::Variant::ofBool(true));
    method(view.get(), "EnableRedraw", std::move(on));
    // Each word matches one call above: a single show3 for two Maximize calls, the fit width
    // command's number, then redraw off without a repaint and on with an erasing one.
    EXPECT_EQ(w.view->log, "show3 32817 redraw-off redraw-on invalidate-erase ");
    EXPECT_EQ(method(view.get(), "GetSelectRectBottom").lVal, 8);

    // A highlight over window pixels (10, 20)-(30, 40) lies over page
    // units (30, 60)-(70, 100); its record is the library's attributes.
    std::vector<plat::Variant> args;
    // The arguments keep the member's own order, since call() reverses them, and the types of its
    // signature: SHORT for the edges and the width, LONG for the colour.
    for (plat::SHORT v : {10, 20, 30, 40})
        args.push_back(plat::Variant::ofI2(v));
    args.push_back(plat::Variant::ofBool(true));
    args.push_back(plat::Variant::ofBool(false));
    args.push_back(plat::Variant::ofText("marked"));
    args.push_back(plat::Variant::ofI2(3));
    args.push_back(plat::Variant::ofI4(0x00FFFF));
    // The highlight goes to the manager of the open page, so a page has to be shown before the
    // call.
    w.view->ViewPage(1);
    ASSERT_NE(w.view->manager, 0u);
    const std::int32_t before = qzOverlayGetNumTotal(w.view->manager);
    EXPECT_EQ(method(view.get(), "CreateHighLight", std::move(args)).lVal, 1);
    EXPECT_EQ(qzOverlayGetNumTotal(w.view->manager), before + 1);
    qzov::QzOvAttributes stored{};
    // Read back by the name given above, which shows that the name reached the library along with
    // the converted rectangle.
    ASSERT_EQ(qzOverlayObjGetData(w.view->manager, "marked", &stored), 1);
    EXPECT_EQ(stored.objectRect.left, 30);
    EXPECT_EQ(stored.objectRect.bottom, 100);
    std::vector<plat::Variant> gone;
    gone.push_back(plat::Variant::ofText(""));
    EXPECT_EQ(method(view.get(), "DeleteHighLight", std::move(gone)).lVal, 1);
    EXPECT_EQ(qzOverlayGetNumTotal(w.view->manager), 0) << "an empty name deletes every annotation";

    // Distinct arguments, both flags on, so that each value can be recognised at its place in the
    // raw bytes.
    const qzov::QzOvAttributes record = HighlightRecord({1, 2, 3, 4}, true, true, 5, 0x123456);
    std::uint8_t bytes[200];
    std::memcpy(bytes, &record, sizeof bytes);
    // Reads four bytes at an offset. The checks below tie the record to a fixed layout, so a field
    // added or moved in the structure fails here.
    const auto at = [&](std::size_t offset) {
        std::uint32_t v = 0;
        std::memcpy(&v, bytes + offset, 4);
        return v;
    };
    EXPECT_EQ(at(0), 6u);
    // The rectangle's four values follow the type code, at 4, 8, 12 and 16, so the bottom edge is
    // the last.
    EXPECT_EQ(at(16), 4u);
    EXPECT_EQ(at(36), 1u);
    // Fields that are 1 whatever the arguments were.
    for (std::size_t o : {40, 44, 48, 52, 56, 68})
        EXPECT_EQ(at(o), 1u) << o;
    EXPECT_EQ(at(60), 0u);
    EXPECT_EQ(at(64), 1u);
    EXPECT_EQ(at(76), 0x123456u);
    // The line width has only 16 bits, so the upper half of the word is masked off.
    EXPECT_EQ(at(84) & 0xFFFF, 5u);
    // Nothing is assigned from here on, so these zeros come from clearing the whole record first.
    for (std::size_t o = 88; o < 200; o += 4)
        EXPECT_EQ(at(o), 0u) << o;
}

// The hook is an automation object made by its ProgID; the scripted profile
// server of the dialogs' tests records the calls it gets.
TEST_F(DocumentAutomation, TheHookIsCalledOnlyWithTheIdsItWasGiven)
{
    const plat::ModuleHandle fakes = plat::loadModule("QanTestAutomationFakes");
    ASSERT_TRUE(fakes);
    auto registration = plat::moduleFunction<plat::DllRegisterServerFunction>(fakes, "DllRegisterServer");
    // Registering the module's classes is what lets the hook find its server by ProgID.
    ASSERT_TRUE(registration && registration() == plat::S_OK);
    std::vector<std::pair<unsigned, std::uintptr_t>> sent;
    // Stands in for the parent window. It captures a local by reference and is therefore cleared
    // before the test ends.
    documentHost().sendToParent = [&](unsigned message, std::uintptr_t page) { sent.emplace_back(message, page); };

    Window w;
    fill(w);
    // A ProgID that cannot be created leaves the document without a hook.
    w.doc.HookThumbNails("QanTest.NoSuchServer.1", "form", 5, 6);
    EXPECT_FALSE(w.doc.IsHooked());
    // The thumbnail event gets member id 3 and the page event -1, meaning no call for it.
    w.doc.HookThumbNails("QanTest.ProfileServer.1", "form 7", 3, -1);
    ASSERT_TRUE(w.doc.IsHooked());
    w.doc.NotifyPageShown(2);
    w.doc.NotifyThumbnailBuilt(4);
    EXPECT_TRUE(sent.empty()) << "a hook takes the place of the messages";
    plat::DispatchDriver log(w.doc.HookDispatch(), false);
    plat::Variant calls = log.Invoke(log.IdOfName("CallLog"));
    // One line for two notifications: the thumbnail of page 4 called member 3 with the text and a
    // page number of type 2, which is VT_I2, and the page event called nothing.
    EXPECT_EQ(plat::bstrToUtf8(calls.bstrVal), "profile.AddFileToList(form 7,vt2)\n");

    w.doc.HookThumbNails("", "", 0, 0);   // unhooks
    EXPECT_FALSE(w.doc.IsHooked());
    w.doc.NotifyPageShown(2);
    // With the hook gone, the same notification goes to the parent again.
    EXPECT_EQ(sent, (std::vector<std::pair<unsigned, std::uintptr_t>>{{kMsgPageShown, 2}}));
    w.doc.HookThumbNails("", "", 0, 0);   // no hook: an object of no class is tried
    EXPECT_FALSE(w.doc.IsHooked());
    documentHost().sendToParent = nullptr;
    plat::unloadModule(fakes);
}

TEST_F(DocumentAutomation, SavingAnnotationsStopsAtTheFirstPageThatCannotBeSaved)
{
    Window w;
    fill(w);
    // Pages 1 and 3 have a highlight each; page 2 was never shown.
    const qzov::QzOvAttributes mark = HighlightRecord({10, 10, 200, 100}, false, false, 1, 0xFF);
    const qzov::QzOvDisplayInfo display{};
    // Showing page 3 closes page 1 in the view, yet page 1 keeps its manager in the document, as
    // the check below confirms.
    for (std::uint16_t p : {1, 3}) {
        w.view->ViewPage(p);
        ASSERT_EQ(qzOverlayObjCreate(w.view->manager, "mark", &mark, &display), 1) << p;
    }
    ASSERT_NE(w.doc.GetPage(1)->OverlayManager(), 0u);
    // This is the page that cannot be saved: it was never shown, so it has no manager.
    ASSERT_EQ(w.doc.GetPage(2)->OverlayManager(), 0u);
    const std::string overlays = (folder_ / "saved.ovl").string();
    Held doc(createDocumentAutomation(w.doc));
    std::vector<plat::Variant> args;
    args.push_back(plat::Variant::ofText(overlays));
    EXPECT_FALSE(isTrue(method(doc.get(), "SaveOverlays", std::move(args))));
    std::int32_t width = 0, height = 0;
    // The pages are looked up in the file itself: 1 was written before the stop at 2, and 3 lies
    // after it.
    EXPECT_EQ(qzOverlayGetImageSize(1, overlays.c_str(), &width, &height), 1) << "page 1 was saved";
    EXPECT_EQ(qzOverlayGetImageSize(3, overlays.c_str(), &width, &height), 0) << "page 3 was not";
    // The object file name is set without any handle, so it is the library's own state; it is
    // cleared to keep later tests off this file.
    qzOvTLSetObjFileName(nullptr);
}

TEST_F(DocumentAutomation, AnnotationsOfEveryFileSavedIntoOneFileAreReadBackUnderTheirDocumentPages)
{
    // Page 1 of each file is marked: one box on the first file's, two on the
    // second's (document page 4). Every page is shown, so every page saves.
    const std::string overlays = (folder_ / "saved.ovl").string();
    {
        // The inner block destroys this window before the file is read, so the second window can
        // get the marks only from the file.
        Window w;
        fill(w);
        const qzov::QzOvDisplayInfo display{};
        for (std::uint16_t p = 1; p <= w.doc.TotalPages(); ++p) {
            w.view->ViewPage(p);
            // One mark for page 1, two for page 4, none for the others, which are still shown so
            // that the save does not stop at them.
            for (int i = 0; i < (p == 1 ? 1 : p == 4 ? 2 : 0); ++i) {
                // The boxes do not overlap: the first runs from 10 to 50, the second from 70 to
                // 110.
                const qzov::QzOvAttributes mark = HighlightRecord({10 + 60 * i, 10, 50 + 60 * i, 40}, false, false, 1, 0xFF);
                // Page and index make each name unique, giving mark10, mark40 and mark41. A name
                // stands for one object in the file, so a repeated one would lose a mark.
                const std::string name = "mark" + std::to_string(p) + std::to_string(i);
                ASSERT_EQ(qzOverlayObjCreate(w.view->manager, name.c_str(), &mark, &display), 1) << p;
            }
        }
        Held doc(createDocumentAutomation(w.doc));
        std::vector<plat::Variant> args;
        args.push_back(plat::Variant::ofText(overlays));
        EXPECT_TRUE(isTrue(method(doc.get(), "SaveOverlays", std::move(args))));
    }
    Window w;
    // Names the saved file as the source of annotations before the files are added and their pages
    // shown.
    w.doc.SetOverlayObjectFile(overlays);
    ASSERT_TRUE(w.doc.AddFileToDocument((folder_ / "three.tif").c_str(), nullptr));
    ASSERT_TRUE(w.doc.AddFileToDocument((folder_ / "four.tif").c_str(), nullptr));
    // Page 4 is the second file's first page. Had the marks been stored under page numbers within
    // each file, all three would have landed on page 1 and page 4 would have none.
    for (const auto& [page, marks] : std::vector<std::pair<std::uint16_t, int>>{{1, 1}, {2, 0}, {4, 2}, {5, 0}}) {
        w.view->ViewPage(page);
        EXPECT_EQ(qzOverlayGetNumTotal(w.view->manager), marks) << "document page " << page;
    }
    qzOvTLSetObjFileName(nullptr);
}

TEST_F(DocumentAutomation, OpeningInItsProgramAnswersAsTheShellDoes)
{
    struct Case {
        int result;
        // The last two codes have no row of their own and take the general message.
        unsigned message;
    } cases[] = {{0, 62003}, {2, 62004}, {21, 62018}, {31, 62019}, {32, 62020}, {1, 62020}};
    for (const Case& c : cases)
        EXPECT_EQ(ShellOpenMessageId(c.result), c.message) << c.result;

    const fs::path strange = folder_ / "notes.qzunknown";
    // The file has to exist: only then is the missing association the reason, 31, rather than the
    // missing file, 2.
    std::ofstream(strange) << "x";
    EXPECT_EQ(ShellOpenFile(strange.string()), 31);
    EXPECT_EQ(ShellOpenFile((folder_ / "missing.qzunknown").string()), 2);
    // A name that would mean something to a shell is only ever a file name.
    const fs::path quoted = folder_ / "x;touch ran;.qzunknown";
    std::ofstream(quoted) << "x";
    EXPECT_EQ(ShellOpenFile(quoted.string()), 31);
    // Both places are checked, the working folder and the test folder, as a command run by a shell
    // could have left its file in either.
    EXPECT_FALSE(fs::exists("ran"));
    EXPECT_FALSE(fs::exists(folder_ / "ran"));

    Window w;
    EXPECT_FALSE(w.doc.AddFileToDocument(strange.string().c_str(), nullptr)) << "no engine reads it";
    // Clears what the refused add may have shown, so that only the open command's message is
    // compared.
    messages.clear();
    EXPECT_FALSE(OpenInAssociatedProgram(w.doc));
    // This text belongs to result 31 alone; the other failures fall back to a different one.
    EXPECT_EQ(messages, (std::vector<std::string>{"There is no application associated with this file."}));
}

} // namespace

namespace {

// A script in another process finds the document in the running-object
// table and drives it: its calls come over the table's socket and act on
// this process's document and view.
TEST_F(DocumentAutomation, AScriptInAnotherProcessDrivesTheDocument)
{
    // The script receives the same id as an argument and looks the document up under it.
    constexpr plat::CLSID kScriptDocument = plat::guidLiteral("{7E34F623-26F9-101B-818D-04021C009402}");
    Window w;
    fill(w);
    const qzov::QzOvAttributes mark = HighlightRecord({10, 10, 200, 100}, false, false, 1, 0xFF);
    const qzov::QzOvDisplayInfo display{};
    // Every page is shown and marked, so each has a manager and the script's save can go through
    // to the end.
    for (std::uint16_t p = 1; p <= 7; ++p) {
        w.view->ViewPage(p);
        ASSERT_EQ(qzOverlayObjCreate(w.view->manager, "mark", &mark, &display), 1) << p;
    }
    // Back to page 1, so that the script's move to another page can be seen afterwards.
    w.view->ViewPage(1);
    Held doc(createDocumentAutomation(w.doc));
    plat::DWORD cookie = 0;
    // A strong registration makes the table hold a reference of its own until it is revoked with
    // the cookie.
    ASSERT_EQ(plat::RegisterActiveObject(doc.get(), kScriptDocument, plat::ACTIVEOBJECT_STRONG, &cookie), plat::S_OK);

    const std::string overlays = (folder_ / "script.ovl").string();
    const std::string modules = plat::moduleFolder();
    // The child gets the test's data and module folders so that it finds the same running-object
    // table and modules. The sanitizer's runtime has to be loaded first in an interpreter that was
    // not built with it, and leak reports are turned off there.
    qantest::Child python({"/usr/bin/python3", QAN_SCRIPT_DIR "/drive_document.py",
                           plat::guidToString(kScriptDocument), overlays},
                          qantest::environmentWith({{"QAN_HOME", qantest::dataHome().string()},
                                                    {"QAN_MODULE_DIR", modules},
                                                    {"PYTHONPATH", QAN_QANCOM_DIR},
                                                    {"PYTHONDONTWRITEBYTECODE", "1"},
                                                    {"LD_PRELOAD", qantest::sanitizerPreload()},
                                                    {"ASAN_OPTIONS", "detect_leaks=0"}}));
    // The script prints END as its last line; an empty result means it never got that far, and its
    // output so far is shown with the failure.
    const std::string done = python.waitFor("(?:^|\n)END\n", 120);
    const std::string out = python.output();
    EXPECT_FALSE(done.empty()) << out;
    EXPECT_NE(out.find("pages 7 files 2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("second file " + (folder_ / "four.tif").string() + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("show file 2 page 1 True active 4\n"), std::string::npos) << out;
    EXPECT_NE(out.find("show file 1 page 4 False\n"), std::string::npos) << out;
    // The same refusal as in the in-process test, now carried across to the script with its error
    // code.
    EXPECT_NE(out.find("pages refused 0x800A017F\n"), std::string::npos) << out;
    // Zoom 1000 is the view's starting scale, and left is 0 * 2 + 10 = 10.
    EXPECT_NE(out.find("zoom 1000 left 10\n"), std::string::npos) << out;
    EXPECT_NE(out.find("save True\n"), std::string::npos) << out;
    python.endWithin(30, 0);
    EXPECT_EQ(plat::RevokeActiveObject(cookie, nullptr), plat::S_OK);
    // The script's last successful move was to page 1 of file 2, document page 4; the refused page
    // of file 1 did not change it.
    EXPECT_EQ(w.view->CurrentPage(), 4u);
    std::int32_t width = 0, height = 0;
    // Every page's mark has one name, and a name is one object in the file:
    // the last page saved holds it, under its document page.
    EXPECT_EQ(qzOverlayGetImageSize(7, overlays.c_str(), &width, &height), 1) << "the last file's last page";
    qzOvTLSetObjFileName(nullptr);
}

} // namespace
