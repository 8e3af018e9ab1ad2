// integration/cad/tests/myrio_test.cpp — the raster viewer's file-interface
// library in the viewer's folder, with its settings file naming a suite
// folder; called as the viewer calls it.

#include "integration/cad/myrio/myrionames.h"
#include "integration/cad/myrio/vyxmyrio.h"
#include "integration/cad/tests/cadhost.h"

#include "core/util/safestring.h"
#include "platform/filedialog.h"
#include "platform/winuser.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using cadtest::touch;

enum class MyrioSettings { kNone, kWrongFolder, kSuite };

// The viewer's folder with the library as the installer leaves it, and a
// suite folder of the loader and the scripted integration API.
struct RasterViewer {
    explicit RasterViewer(MyrioSettings settings = MyrioSettings::kSuite)
        : folder(qantest::freshFolder("myriad")), suite(qantest::freshFolder("suite"))
    {
        fs::copy_file(cadtest::built("libQanMyrIO.so"), folder / "libQanMyrIO.so");
        fs::copy_file(cadtest::built("libQanApLdr.so"), suite / "libQanApLdr.so");
        fs::copy_file(cadtest::fake("libQanApInt.so"), suite / "libQanApInt.so");
        if (settings != MyrioSettings::kNone)
            std::ofstream(folder / "QanMyrio.ini")
                << "[QanControl]\r\nQanPath=" << (settings == MyrioSettings::kSuite ? suite : folder).string() << "\r\n";
        ui.answerMessageBoxes(plat::IDOK);
        module = plat::loadModule((folder / "libQanMyrIO.so").c_str());
        EXPECT_TRUE(module) << plat::moduleErrorText();
        apiModule = plat::loadModule((suite / "libQanApInt.so").c_str());
        api = plat::moduleFunction<FakeApiState>(apiModule, "fakeapint_state")();
        replace = plat::moduleFunction<FakeApiReplace>(apiModule, "fakeapint_replaceDocuments");
        api->running = api->runningAfterStart = 0;
    }
    ~RasterViewer()
    {
        plat::unloadModule(module);
        plat::unloadModule(apiModule);
    }
    template <class Function>
    Function call(const char* name) const
    {
        return plat::moduleFunction<Function>(module, name);
    }
    const FakeApiRequest* last(int32_t opCmd) const { return cadtest::lastRequest(api, opCmd); }

    qantest::UiScript ui;
    cadtest::MainWindow window{VYXMYRIO_MAIN_WINDOW};
    fs::path folder, suite;
    plat::ModuleHandle module, apiModule;
    FakeApi* api = nullptr;
    FakeApiReplace replace = nullptr;
};

#define MYR_CALL(viewer, function) ((viewer).call<decltype(&function)>(#function))

// A description of the open dialog over a buffer with guard bytes behind it.
struct OpenDescription {
    explicit OpenDescription(uint32_t size, const char* first = "") : buffer(size + 16, '#')
    {
        std::memcpy(buffer.data(), first, std::strlen(first) + 1);
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFile = buffer.data();
        ofn.nMaxFile = size;
        ofn.Flags = plat::OFN_EXPLORER;
    }
    bool guardsIntact() const
    {
        return std::all_of(buffer.end() - 16, buffer.end(), [](char c) { return c == '#'; });
    }
    std::vector<char> buffer;
    VyxOpenFileName ofn{};
};

TEST(MyrioBridge, WithoutItsSettingsEveryExportIsTheStandardDialog)
{
    const fs::path images = qantest::freshFolder("images");
    touch(images / "scan.tif");
    for (MyrioSettings s : {MyrioSettings::kNone, MyrioSettings::kWrongFolder}) {
        RasterViewer v(s);
        ASSERT_EQ(v.ui.messageBoxes().size(), 1u);
        if (s == MyrioSettings::kNone) {
            EXPECT_EQ(v.ui.messageBoxes()[0].text,
                      "ERROR: reading ini file \"" + (v.folder / "QanMyrio.ini").string() + "\".");
        } else {
            EXPECT_EQ(v.ui.messageBoxes()[0].text, "Invalid VYX Quorl path. Please verify the \"QanPath=\"\nsetting "
                                                   "in the \"QanControl\"section of \"QanMyrio.ini\".");
        }
        EXPECT_EQ(v.ui.messageBoxes()[0].caption, "ERROR");
        int shown = 0;
        v.ui.answer(plat::kFileDialogTemplate, [&](plat::DialogDriver& d) {
            ++shown;
            d.type(plat::kFileDialogName, (images / "scan.tif").string());
            d.press(plat::IDOK);
        });
        OpenDescription open(261);
        EXPECT_EQ(MYR_CALL(v, getOpenImageName)(&open.ofn), 1);
        EXPECT_STREQ(open.buffer.data(), (images / "scan.tif").c_str());
        OpenDescription save(261);
        EXPECT_EQ(MYR_CALL(v, getSaveMarkupName)(&save.ofn, "/img/scan.tif"), 1);
        OpenDescription markup(261);
        EXPECT_EQ(MYR_CALL(v, getOpenMarkupName)(&markup.ofn), 1);
        EXPECT_EQ(shown, 3);
        char title[64] = "kept";
        MYR_CALL(v, getImageTitle)("/img/scan.tif", title, sizeof title);
        EXPECT_STREQ(title, "kept");
        EXPECT_TRUE(v.api->requests.empty());
        EXPECT_EQ(v.api->starts, 0);
    }
}

TEST(MyrioBridge, ChosenDocumentsOfOneFolderComeInTheMultipleSelectionForm)
{
    RasterViewer v;
    const fs::path dir = qantest::freshFolder("dir");
    const std::vector<std::string> docs{touch(dir / "a.tif").string(), touch(dir / "b.tif").string()};
    v.api->answer = [&](VyxAppIntOperation& op) {
        if (op.opCmd == vyxAppIntOpCmdView2)
            v.replace(&op, &docs, nullptr);
    };
    OpenDescription open(261);
    EXPECT_EQ(MYR_CALL(v, getOpenImageName)(&open.ofn), 1);
    const std::string expected = dir.string() + std::string("\0a.tif\0b.tif\0\0", 14);
    EXPECT_EQ(std::string(open.buffer.data(), expected.size()), expected);
    const FakeApiRequest* view = v.last(vyxAppIntOpCmdView2);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->op.u.doc.maxDocs, 30u);
    EXPECT_EQ(view->op.u.doc.opFlags, 0x0fu);
    EXPECT_EQ(view->op.appType, 9);
    EXPECT_STREQ(view->op.achAppName, "Myriad");
    EXPECT_EQ(view->op.hWndParent, v.window.handle().id);
    EXPECT_EQ(myrio::readSelection(open.buffer.data(), 261),
              (std::vector<std::string>{dir.string(), "a.tif", "b.tif"}));
}

TEST(MyrioBridge, ABufferTooSmallOrFilesOfSeveralFoldersAreNotNamedWrongly)
{
    const fs::path one = qantest::freshFolder("one"), two = qantest::freshFolder("two");
    const std::vector<std::string> sameFolder{touch(one / "a.tif").string(), touch(one / "b.tif").string()};
    const std::vector<std::string> twoFolders{touch(one / "c.tif").string(), touch(two / "d.tif").string()};
    const std::size_t needed = one.string().size() + 14;
    const struct Case {
        const char* what;
        const std::vector<std::string>* docs;
        uint32_t size;
        int32_t result;
        bool told;
    } cases[] = {
        {"exactly fits", &sameFolder, static_cast<uint32_t>(needed), 1, false},
        {"one byte short", &sameFolder, static_cast<uint32_t>(needed - 1), 0, false},
        {"two folders", &twoFolders, 261, 0, true},
    };
    for (const Case& c : cases) {
        RasterViewer v;
        v.api->answer = [&](VyxAppIntOperation& op) {
            if (op.opCmd == vyxAppIntOpCmdView2)
                v.replace(&op, c.docs, nullptr);
        };
        const std::size_t boxes = v.ui.messageBoxes().size();
        OpenDescription open(c.size);
        EXPECT_EQ(MYR_CALL(v, getOpenImageName)(&open.ofn), c.result) << c.what;
        EXPECT_TRUE(open.guardsIntact()) << c.what << ": nothing written past the buffer";
        EXPECT_EQ(v.ui.messageBoxes().size() - boxes, c.told ? 1u : 0u) << c.what;
        if (c.result == 0 && !c.told) {
            EXPECT_EQ(static_cast<unsigned char>(open.buffer[0]) | static_cast<unsigned char>(open.buffer[1]) << 8,
                      static_cast<int>(needed))
                << c.what << ": the size it needs, as the system's dialog tells it";
        }
        if (c.told) {
            EXPECT_EQ(open.buffer[0], '\0') << c.what;
        }
    }
}

TEST(MyrioBridge, TitlesMarkupsAndTheEndOfADocument)
{
    RasterViewer v;
    const fs::path img = qantest::freshFolder("img");
    const std::string plan = touch(img / "plan.tif").string();
    std::string title = "Site plan";
    v.api->answer = [&](VyxAppIntOperation& op) {
        if (op.opCmd == vyxAppIntOpCmdGetTrackingValue)
            vyxutil_utlSafeStrcpy(op.u.tracking.achValue, sizeof op.u.tracking.achValue, title.c_str());
        if (op.opCmd == vyxAppIntOpCmdGetChildren) {
            const std::vector<std::string> docs{plan};
            const std::vector<std::vector<std::string>> children{{"plan.MRK|" + (img / "plan.MRK").string() + "|R"}};
            v.replace(&op, &docs, &children);
        }
    };
    char out[64];
    MYR_CALL(v, getImageTitle)(plan.c_str(), out, sizeof out);
    EXPECT_STREQ(out, "Site plan [plan.tif]");
    MYR_CALL(v, getImageTitle)(plan.c_str(), out, 12);
    EXPECT_STREQ(out, "Site plan [");
    title.clear();
    MYR_CALL(v, getImageTitle)(plan.c_str(), out, sizeof out);
    EXPECT_STREQ(out, "plan.tif");

    OpenDescription markup(261, "PLAN.mrk");
    EXPECT_EQ(MYR_CALL(v, getOpenMarkupName)(&markup.ofn), 1);
    EXPECT_EQ(std::string(markup.buffer.data()), (img / "plan.MRK").string());
    EXPECT_EQ(v.last(vyxAppIntOpCmdGetChildren)->op.u.children.pickMode, 1);

    std::vector<std::string> saved;
    for (int i = 0; i < 2; ++i) {
        OpenDescription save(261);
        EXPECT_EQ(MYR_CALL(v, getSaveMarkupName)(&save.ofn, plan.c_str()), 1);
        saved.emplace_back(save.buffer.data());
        EXPECT_STREQ(v.last(27)->op.u.doc.achPrompt, ("New Markup - " + std::to_string(i + 1)).c_str());
        touch(saved.back());
    }
    EXPECT_EQ(saved[0], (img / "plan.MRK").string());
    EXPECT_NE(saved[1], saved[0]) << "the next free numbered name";
    OpenDescription none(261);
    EXPECT_EQ(MYR_CALL(v, getSaveMarkupName)(&none.ofn, ""), 0);

    for (int i = 0; i < 3; ++i)
        MYR_CALL(v, doneWithDocument)(plan.c_str());
    const FakeApiRequest* close = v.last(vyxAppIntOpCmdViewerClose);
    ASSERT_TRUE(close);
    EXPECT_STREQ(close->documents.at(0).achFileSpec, plan.c_str());
    EXPECT_EQ(close->op.u.doc.opFlags, 0x10u);
    int dialogs = 0;
    v.ui.answer(plat::kFileDialogTemplate, [&](plat::DialogDriver& d) {
        ++dialogs;
        d.press(plat::IDCANCEL);
    });
    OpenDescription after(261, "plan.mrk");
    EXPECT_EQ(MYR_CALL(v, getOpenMarkupName)(&after.ofn), 0);
    EXPECT_EQ(dialogs, 1) << "the image is no longer open: the standard dialog";
    EXPECT_EQ(MYR_CALL(v, getLinkedMarkupInfo)(), 0);
    EXPECT_EQ(MYR_CALL(v, getSaveMVSName)(), 0);
}

TEST(MyrioBridge, TheFirstOpenStartsTheDesktopAndFallsBackToTheDialog)
{
    RasterViewer v;
    v.api->running = v.api->runningAfterStart = -2;
    int dialogs = 0;
    v.ui.answer(plat::kFileDialogTemplate, [&](plat::DialogDriver& d) {
        ++dialogs;
        d.press(plat::IDCANCEL);
    });
    OpenDescription open(261);
    EXPECT_EQ(MYR_CALL(v, getOpenImageName)(&open.ofn), 0);
    EXPECT_EQ(MYR_CALL(v, getOpenImageName)(&open.ofn), 0);
    EXPECT_EQ(v.api->starts, 1);
    EXPECT_EQ(dialogs, 2);
}

TEST(MyrioNames, SelectionFormsAndTitles)
{
    char small[8];
    std::memset(small, '#', sizeof small);
    EXPECT_EQ(myrio::writeSelection(small, sizeof small, {"/d/a.tif"}), myrio::Selection::kTooSmall);
    EXPECT_EQ(myrio::writeSelection(small, sizeof small, {}), myrio::Selection::kNothing);
    EXPECT_EQ(myrio::writeSelection(small, sizeof small, {"/d/a", "/e/b"}), myrio::Selection::kSeveralFolders);
    EXPECT_TRUE(myrio::readSelection("dir\0a", 5).empty()) << "not ended inside the buffer";
    EXPECT_EQ(myrio::readSelection("dir\0a.tif\0b.tif\0\0", 17), (std::vector<std::string>{"dir", "a.tif", "b.tif"}));
    EXPECT_EQ(myrio::imageTitle("Plän", "C:\\img\\plan.tif", 4), "Pl") << "a character is never cut";
    EXPECT_EQ(myrio::imageTitle("", "C:\\img\\plan.tif", 261), "plan.tif");
}

// A path ending in a separator names no file: its empty name would end the
// form early and hide every file after it from the viewer.
TEST(MyrioNames, APathWithoutAFileNameIsLeftOutOfTheSelection)
{
    char buffer[64];
    ASSERT_EQ(myrio::writeSelection(buffer, sizeof buffer, {"/d/a.tif", "/d/", "/d/b.tif"}),
              myrio::Selection::kWritten);
    EXPECT_EQ(myrio::readSelection(buffer, sizeof buffer), (std::vector<std::string>{"/d", "a.tif", "b.tif"}));
    EXPECT_EQ(myrio::writeSelection(buffer, sizeof buffer, {"/d/"}), myrio::Selection::kNothing);
}

} // namespace
