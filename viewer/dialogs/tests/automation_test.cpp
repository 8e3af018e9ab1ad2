// viewer/dialogs/tests/automation_test.cpp — the image-fix server client,
// its file selection dialog and the profile server client, calling the
// scripted fakes of those outside servers through the platform's object
// activation and dispatch.
#include "viewer/dialogs/tests/dialogs_fixture.h"

#include "viewer/dialogs/imagefix.h"
#include "viewer/dialogs/imagefixdlg.h"
#include "viewer/dialogs/profileserver.h"

#include "tests/support/ui_script.h"

#include <fstream>
#include <regex>

namespace automation_test {

using namespace dialogstest;
using namespace viewer;

// Runs the image-fix client, its file dialog and the profile server client against fake COM
// servers registered before each test. A test scripts answers or failures into a fake by call
// name, runs the client code, then compares the fake's call log line by line, so the order of
// calls is checked as well as the result. The fixture owns one client, and server() hands out its
// server with the script cleared. The profile tests reuse the registration but create their own
// fakes, since they need two with separate logs.
class Automation : public DialogsTest {
protected:
    void SetUp() override
    {
        DialogsTest::SetUp();
        // Registered anew for each test, because a test may unregister the fakes on its way.
        ASSERT_EQ(fakeRegistration("DllRegisterServer"), plat::S_OK);
        // Availability is remembered beyond a single test, so an answer left by an earlier one
        // would otherwise be used here.
        ResetImageFixAvailability();
    }
    // The client lets go of its server first. Only a library with no live objects can be unloaded
    // by the call after it.
    void TearDown() override
    {
        client.Shutdown();
        plat::CoFreeUnusedLibraries();
        DialogsTest::TearDown();
    }
    // Needs the fakes registered and no remembered "not available", as Server() gives null in that
    // case. The reset drops answers and failures scripted earlier on the same server object, so
    // calling this again within a test starts from the defaults.
    CImageFixServer& server()
    {
        CImageFixServer* s = client.Server();
        EXPECT_NE(s, nullptr);
        script(s->Dispatch(), "ScriptReset");
        return *s;
    }
    ImageFixClient client;
};

TEST_F(Automation, AvailabilityIsAskedOnceAndTheServerIsClosedAtTheEnd)
{
    EXPECT_TRUE(IsImageFixAvailable());
    ASSERT_EQ(fakeRegistration("DllUnregisterServer"), plat::S_OK);
    EXPECT_TRUE(IsImageFixAvailable());   // asked once
    ResetImageFixAvailability();          // as a new start
    EXPECT_FALSE(IsImageFixAvailable());
    EXPECT_EQ(client.Server(), nullptr);
    ASSERT_EQ(fakeRegistration("DllRegisterServer"), plat::S_OK);
    // A negative answer is remembered just like a positive one: registering the server again
    // changes nothing until the reset below, which server() depends on.
    EXPECT_FALSE(IsImageFixAvailable());
    ResetImageFixAvailability();

    CImageFixServer& s = server();
    EXPECT_EQ(client.Server(), &s);   // one per application
    IDispatch* fake = s.Dispatch();
    // The extra reference keeps the fake alive past Shutdown, so that its log can still be read.
    // It is given back at the end of the test.
    fake->AddRef();
    client.Shutdown();
    EXPECT_FALSE(client.HasServer());
    EXPECT_EQ(callLog(fake), "server.CloseObject()\n");
    fake->Release();
}

TEST_F(Automation, ChosenFilesAreConvertedInPlaceAndTheConverterClosedAndReleased)
{
    addFile("scan.tif", 7);
    addFile("notes.txt", 30);
    addFile("fax.tif", 7);
    std::filesystem::create_directories(folder);   // the converted file is made beside the original
    CImageFixServer& s = server();
    IDispatch* fake = s.Dispatch();
    // The key includes the argument, so only type 30 is refused and type 7 keeps the default
    // answer. A key without arguments, as used in a later test, covers the call for every type.
    answer(fake, "server.IsFileTypeSupported(30)", plat::Variant::ofBool(false));
    // FixDocumentFiles leaves the choice to this callback, which runs the real dialog. Returning
    // false stands for a cancelled dialog.
    const auto choose = [&](CImageFixServer& srv, std::vector<DocumentFile*>& chosen) {
        CImageFixFilesDlg dlg(&files, &chosen, &srv, resources);
        return dlg.doModal() == plat::IDOK;
    };

    qantest::UiScript ui;
    ui.answer(kImageFixDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(kImageFixAccepted), (std::vector<std::string>{"scan.tif", "fax.tif"}));
        EXPECT_EQ(d.items(kImageFixRejected), (std::vector<std::string>{"notes.txt"}));
        // Every accepted file starts out selected, so pressing OK at once would convert them all.
        EXPECT_EQ(d.control(kImageFixAccepted)->selectedItems(), (std::vector<int>{0, 1}));
        EXPECT_EQ(d.selection(kImageFixRejected), 0);
        // Index 1 counts within the accepted list, where it is fax.tif. In the document that file
        // is files[2], because notes.txt lies between the two, so the dialog has to map list rows
        // back to documents.
        d.selectItems(kImageFixAccepted, {1});
        d.press(plat::IDOK);
    });
    const std::vector<DocumentFile*> fixed = FixDocumentFiles(s, choose);
    ASSERT_EQ(fixed, (std::vector<DocumentFile*>{files[2]}));
    const std::string fax = files[2]->FilePath();
    // The converter writes a new file beside the original, which takes its place.
    const std::string log = std::regex_replace(callLog(fake), std::regex(R"(\.fix[A-Za-z0-9]{6}\))"), ".fixXXXXXX)");
    // The order matters here: the converter is fetched before any file type is asked about,
    // configured before it gets file names, and closed last. The random six characters of the
    // temporary name were replaced by XXXXXX above to make the text comparable.
    EXPECT_EQ(log, "server.GetFileToFileObject()\n"
                             "server.IsFileTypeSupported(7)\nserver.IsFileTypeSupported(30)\n"
                             "server.IsFileTypeSupported(7)\n"
                             "converter.Configure()\n"
                             "converter.SetInputFileName(" + fax + ")\nconverter.SetOutputFileName(" + fax + ".fixXXXXXX)\n"
                             "converter.Convert()\n"
                             "converter.CloseObject()\n");
    // CloseObject in the log shows only that the converter was told to close. A live count of 0
    // shows that its last reference was released too.
    EXPECT_EQ(script(fake, "LiveConverters").lVal, 0);

    // Every file deselected: nothing converted, the converter closed all the same.
    ui.answer(kImageFixDialog, [&](plat::DialogDriver& d) {
        d.selectItems(kImageFixAccepted, {});
        d.press(plat::IDOK);
    });
    EXPECT_TRUE(FixDocumentFiles(s, choose).empty());
    // Reading the log empties it, so this text holds the second run only and the Convert call of
    // the first cannot appear.
    EXPECT_EQ(callLog(fake).find("converter.Convert"), std::string::npos);
    EXPECT_EQ(script(fake, "LiveConverters").lVal, 0);
}

// Each file is converted into a new file beside it that replaces it only on
// success: a conversion that fails (the converter having written part of
// its output) leaves the original byte for byte and stops before the files
// after it; a refused configuration converts nothing.
TEST_F(Automation, AFailedConversionLeavesTheOriginalAsItWas)
{
    // The explicit length 4 keeps the zero byte, at which a conversion from a plain C string would
    // stop.
    const std::string original = std::string("II*\0", 4) + " the original image bytes";
    const std::vector<std::string> names{"a.tif", "b.tif", "c.tif"};
    for (const std::string& name : names)
        addFile(name.c_str(), 7);
    // Stands in for the dialog and picks every file, so the cases below depend on the converter
    // alone.
    const auto chooseAll = [&](CImageFixServer&, std::vector<DocumentFile*>& chosen) {
        chosen = files;
        return true;
    };
    const auto read = [&](const std::string& name) {
        std::ifstream in(folder / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // One scripted outcome. As files are converted in order, a count of converted files is enough
    // to tell which ones must have changed.
    struct Case {
        const char* what;
        const char* refused;    // the call scripted to answer false; none: every call succeeds
        std::size_t converted;  // the first files converted
        int failed;             // index of the file reported, -1 for none
    } cases[] = {
        {"all converted", nullptr, 3, -1},
        {"the conversion fails", "converter.Convert", 0, 0},
        {"configuration refused", "converter.Configure", 0, -1},
    };
    for (const Case& c : cases) {
        // Written again for every case, because a successful case has replaced the files with
        // converted ones.
        for (const std::string& name : names)
            std::ofstream(folder / name, std::ios::binary | std::ios::trunc) << original;
        // Fetching the server again also clears the refusal scripted by the case before.
        CImageFixServer& s = server();
        if (c.refused)
            answer(s.Dispatch(), c.refused, plat::Variant::ofBool(false));
        DocumentFile* failed = nullptr;
        // The third argument receives the file whose conversion failed. It stays null when the
        // configuration is refused, since no file had been started by then.
        const std::vector<DocumentFile*> fixed = FixDocumentFiles(s, chooseAll, &failed);
        EXPECT_EQ(fixed, std::vector<DocumentFile*>(files.begin(), files.begin() + long(c.converted))) << c.what;
        EXPECT_EQ(failed, c.failed < 0 ? nullptr : files[std::size_t(c.failed)]) << c.what;
        // The fake converter's output is its input with "fixed" and a line end added, so a
        // converted file differs from an untouched one by exactly that tail.
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(read(names[i]), i < c.converted ? original + "fixed\n" : original) << c.what << " " << names[i];
        // Temporary files carry ".fix" in their names, so finding one here means that a failed or
        // finished conversion did not clear up after itself.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename().string().find(".fix"), std::string::npos)
                << c.what << ": " << entry.path() << " left behind";
        EXPECT_EQ(script(s.Dispatch(), "LiveConverters").lVal, 0) << c.what;
    }
}

TEST_F(Automation, NoConverterIsNoErrorAndAFailingConvertStillClosesTheConverter)
{
    addFile("scan.tif", 7);
    CImageFixServer& s = server();
    IDispatch* fake = s.Dispatch();
    int asked = 0;
    const auto chooseAll = [&](CImageFixServer&, std::vector<DocumentFile*>& chosen) {
        ++asked;
        chosen = files;
        return true;
    };
    // An empty variant in place of an object means that the server has no converter to offer. The
    // chooser is then not even asked.
    answer(fake, "server.GetFileToFileObject", plat::Variant());
    EXPECT_TRUE(FixDocumentFiles(s, chooseAll).empty());
    EXPECT_EQ(asked, 0);

    // Clears the empty answer, so that the server hands out a converter again.
    script(fake, "ScriptReset");
    // ScriptFail makes the call itself fail, which surfaces as a DispatchError. That differs from
    // an answer of false, which FixDocumentFiles handles without throwing.
    scriptKey(fake, "ScriptFail", "converter.Convert");
    EXPECT_THROW(FixDocumentFiles(s, chooseAll), plat::DispatchError);
    const std::string log = callLog(fake);
    // CloseObject directly after the failed Convert shows that the converter is closed while the
    // exception is on its way out.
    EXPECT_NE(log.find("converter.Convert()\nconverter.CloseObject()\n"), std::string::npos) << log;
    EXPECT_EQ(script(fake, "LiveConverters").lVal, 0);
}

TEST_F(Automation, AllFilesRejectedLeaveOkDisabledAndNoServerListsNone)
{
    addFile("a.txt", 30);
    addFile("b.txt", 30);
    CImageFixServer& s = server();
    answer(s.Dispatch(), "server.IsFileTypeSupported", plat::Variant::ofBool(false));
    int helped = 0;
    // Runs the same dialog with a server that refuses every type and with none at all. The cast
    // gives both list elements one type, without which the loop's list could not be deduced.
    for (CImageFixServer* srv : {&s, static_cast<CImageFixServer*>(nullptr)}) {
        std::vector<DocumentFile*> chosen;
        CImageFixFilesDlg dlg(&files, &chosen, srv, resources);
        dlg.showHelp = [&] { ++helped; };
        qantest::UiScript ui;
        ui.answer(kImageFixDialog, [&](plat::DialogDriver& d) {
            // With a server both files land in the rejected list. Without one no file is listed on
            // either side, and OK stays disabled in both cases.
            EXPECT_EQ(d.items(kImageFixRejected).size(), srv ? 2u : 0u);
            EXPECT_TRUE(d.items(kImageFixAccepted).empty());
            EXPECT_FALSE(d.enabled(plat::IDOK));
            // Help must leave the dialog open, as Cancel is pressed in it afterwards.
            d.press(kImageFixHelp);
            d.press(plat::IDCANCEL);
        });
        EXPECT_EQ(dlg.doModal(), plat::IDCANCEL);
        EXPECT_TRUE(chosen.empty());
    }
    EXPECT_EQ(helped, 2);
}

class ProfileServers : public Automation {
protected:
    // Creates a new fake and returns it with one reference, which the caller must release.
    IDispatch* makeFake()
    {
        CLSID clsid{};
        EXPECT_EQ(plat::clsidFromProgId("QanTest.ProfileServer.1", &clsid), plat::S_OK);
        void* object = nullptr;
        EXPECT_EQ(plat::CoCreateInstance(clsid, nullptr, plat::CLSCTX_ALL, IID_IDispatch, &object), plat::S_OK);
        auto* fake = static_cast<IDispatch*>(object);
        script(fake, "ScriptReset");
        return fake;
    }
};

// The last argument of AddFileToList is the file's first page within the whole document, counted
// from 1. With 3, 2 and 4 pages the files start at 1, 1 + 3 = 4 and 4 + 2 = 6.
TEST_F(ProfileServers, EveryFileIsQueuedWithItsCommentFileAndFirstPageInEachServer)
{
    TestFile& plan = addFile("plan.tif", 7, 3);
    addFile("memo.tif", 7, 2);   // no comment file on disk
    addFile("fax.tif", 7, 4);
    // Only plan.tif gets a comment file on disk. The other two are queued with an empty comment
    // name.
    std::ofstream(plan.comment.GetFileName()) << "x";
    IDispatch* empty = makeFake();
    IDispatch* busy = makeFake();
    CProfileServer first(empty), second(busy);
    ASSERT_TRUE(first.ResolveNames());
    ASSERT_TRUE(second.ResolveNames());
    // A queue that already holds files must not be restarted: the busy server gets no
    // StartNewFileList call, while the empty one does.
    answer(busy, "profile.FilesInQueue", plat::Variant::ofI4(5));
    // Read only to empty the log, so that the comparison below sees nothing but the sending.
    callLog(busy);

    SendDocumentToProfileServers({&first, &second}, files);
    const std::string queued = "profile.AddFileToList(" + plan.FilePath() + "," + plan.comment.GetFileName() + ",1)\n"
                               "profile.AddFileToList(" + files[1]->FilePath() + ",,4)\n"
                               "profile.AddFileToList(" + files[2]->FilePath() + ",,6)\n"
                               "profile.OnAddNewFiles()\n";
    EXPECT_EQ(callLog(empty), "profile.FilesInQueue()\nprofile.StartNewFileList()\n" + queued);
    EXPECT_EQ(callLog(busy), "profile.FilesInQueue()\n" + queued);

    scriptKey(busy, "ScriptFail", "profile.AddFileToList");
    EXPECT_THROW(SendDocumentToProfileServers({&second}, files), plat::DispatchError);
    empty->Release();
    busy->Release();
}

TEST_F(ProfileServers, AServerLackingANameIsRefused)
{
    IDispatch* fake = makeFake();
    // ScriptForget makes the fake deny knowing the name, as a server without that member would.
    // One missing name is enough for ResolveNames to fail.
    scriptKey(fake, "ScriptForget", "profile.RegisterDocument");
    {
        CProfileServer lacking(fake);
        EXPECT_FALSE(lacking.ResolveNames());
        EXPECT_TRUE(lacking.OnAddNewFiles());   // its own names are known
    }
    // Adds to the name already forgotten. Now the announcement itself has no known name, so the
    // call must return false without reaching the server.
    scriptKey(fake, "ScriptForget", "profile.OnAddNewFiles");
    CProfileServer noAnnouncement(fake);
    EXPECT_FALSE(noAnnouncement.ResolveNames());
    callLog(fake);
    EXPECT_FALSE(noAnnouncement.OnAddNewFiles());
    EXPECT_EQ(callLog(fake), "");   // not called
    fake->Release();
}

} // namespace automation_test
