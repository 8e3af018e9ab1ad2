// platform/tests/filedialog_test.cpp — the file dialog, the folder browser
// and the system's error texts, driven through the headless view.

#include "platform/environment.h"
#include "platform/filedialog.h"
#include "platform/file.h"
#include "platform/folderbrowser.h"
#include "platform/headless.h"
#include "platform/systemtext.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace plat;
namespace fs = std::filesystem;

// docs/ holds a.txt, b.txt, c.doc, .hidden and the folder sub/ with d.txt.
fs::path makeTree()
{
    const fs::path root = qantest::freshFolder();
    fs::create_directories(root / "sub");
    for (const char* name : {"a.txt", "b.txt", "c.doc", ".hidden", "sub/d.txt"})
        std::ofstream(root / name) << "x";
    return root;
}

FileDialogRequest openRequest(const fs::path& folder, DWORD flags = OFN_EXPLORER | OFN_FILEMUSTEXIST)
{
    FileDialogRequest r;
    r.flags = flags;
    r.folder = folder.string();
    r.filters = {{"Text", "*.txt"}, {"All files", "*.*"}};
    return r;
}

TEST(FileDialog, ListsTheFolderByFilterAndNavigates)
{
    const fs::path root = makeTree();
    qantest::UiScript ui;
    ui.answer(kFileDialogTemplate, [&](DialogDriver& d) {
        EXPECT_EQ(d.caption(), "Open");
        EXPECT_EQ(d.text(kFileDialogFolder), root.string());
        EXPECT_EQ(d.items(kFileDialogFolders), (std::vector<std::string>{"..", "sub"}));
        EXPECT_EQ(d.items(kFileDialogFiles), (std::vector<std::string>{"a.txt", "b.txt"}));
        EXPECT_TRUE(d.select(kFileDialogTypes, 1));   // all files; hidden ones stay hidden
        EXPECT_EQ(d.items(kFileDialogFiles), (std::vector<std::string>{"a.txt", "b.txt", "c.doc"}));
        EXPECT_TRUE(d.type(kFileDialogName, "*.doc"));   // a typed pattern filters the list
        EXPECT_TRUE(d.press(IDOK));
        EXPECT_EQ(d.items(kFileDialogFiles), (std::vector<std::string>{"c.doc"}));
        EXPECT_TRUE(d.select(kFileDialogTypes, 0));   // a filter replaces the typed pattern
        EXPECT_TRUE(d.type(kFileDialogName, "sub"));   // a typed folder is opened
        EXPECT_TRUE(d.press(IDOK));
        EXPECT_EQ(d.text(kFileDialogFolder), (root / "sub").string());
        EXPECT_EQ(d.text(kFileDialogName), "");
        EXPECT_TRUE(d.doubleClick(kFileDialogFolders, 0));   // ".."
        EXPECT_EQ(d.text(kFileDialogFolder), root.string());
        EXPECT_TRUE(d.doubleClick(kFileDialogFolders, 1));
        EXPECT_TRUE(d.doubleClick(kFileDialogFiles, 0));   // chooses d.txt
    });
    FileDialogResult result;
    ASSERT_TRUE(showFileDialog({}, openRequest(root), result));
    EXPECT_EQ(result.paths, (std::vector<std::string>{(root / "sub" / "d.txt").string()}));
    EXPECT_EQ(result.fileOffset, (root / "sub").string().size() + 1);
    EXPECT_EQ(result.filterIndex, 1);
}

// A pattern typed after a folder filters that folder's list: the folder is
// opened and the name field keeps the pattern alone. The whole text taken as
// the pattern matched nothing, and the list went empty without a word; a
// folder that is not there is told, and the dialog stays where it was.
TEST(FileDialog, APatternTypedAfterAFolderListsThatFolder)
{
    const fs::path root = makeTree();
    struct Case {
        const char* what;
        std::string typed;
        std::string folder;                  // shown after OK
        std::vector<std::string> files;
        std::string name;                    // left in the name field
        bool warned;
    } cases[] = {
        {"relative folder", "sub/*.txt", (root / "sub").string(), {"d.txt"}, "*.txt", false},
        {"absolute folder", (root / "sub" / "d*").string(), (root / "sub").string(), {"d.txt"}, "d*", false},
        {"pattern alone", "?.doc", root.string(), {"c.doc"}, "?.doc", false},
        {"no such folder", "nowhere/*.txt", root.string(), {"a.txt", "b.txt"}, "nowhere/*.txt", true},
    };
    for (const Case& c : cases) {
        qantest::UiScript ui;
        ui.answerMessageBoxes(IDOK);
        ui.answer(kFileDialogTemplate, [&](DialogDriver& d) {
            EXPECT_TRUE(d.type(kFileDialogName, c.typed)) << c.what;
            EXPECT_TRUE(d.press(IDOK)) << c.what;
            EXPECT_FALSE(d.as<FileDialog>()->isEnded()) << c.what;
            EXPECT_EQ(d.text(kFileDialogFolder), c.folder) << c.what;
            EXPECT_EQ(d.items(kFileDialogFiles), c.files) << c.what;
            EXPECT_EQ(d.text(kFileDialogName), c.name) << c.what;
            d.press(IDCANCEL);
        });
        FileDialogRequest request = openRequest(root);
        request.save = true;
        FileDialogResult result;
        EXPECT_FALSE(showFileDialog({}, request, result)) << c.what;
        EXPECT_EQ(ui.messageBoxes().size(), c.warned ? 1u : 0u) << c.what;
    }
}

TEST(FileDialog, ChecksTheChoiceAsTheFlagsAsk)
{
    const fs::path root = makeTree();
    struct Case {
        const char* what;
        bool save;
        DWORD flags;
        const char* typed;
        int boxAnswer;
        bool chosen;        // the dialog ended with the name
        bool warned;        // a message box was shown
    } cases[] = {
        {"open, must exist, missing", false, OFN_FILEMUSTEXIST, "none.txt", IDOK, false, true},
        {"open, any name", false, 0, "none.txt", IDOK, true, false},
        {"open, folder must exist", false, OFN_PATHMUSTEXIST, "nowhere/x.txt", IDOK, false, true},
        {"save, overwrite refused", true, OFN_OVERWRITEPROMPT, "a.txt", IDNO, false, true},
        {"save, overwrite accepted", true, OFN_OVERWRITEPROMPT, "a.txt", IDYES, true, true},
        {"save, no prompt", true, 0, "a.txt", IDOK, true, false},
    };
    for (const Case& c : cases) {
        qantest::UiScript ui;
        ui.answerMessageBoxes(c.boxAnswer);
        ui.answer(kFileDialogTemplate, [&](DialogDriver& d) {
            d.type(kFileDialogName, c.typed);
            d.press(IDOK);
            if (!d.as<FileDialog>()->isEnded())
                d.press(IDCANCEL);
        });
        FileDialogRequest request = openRequest(root, c.flags);
        request.save = c.save;
        FileDialogResult result;
        EXPECT_EQ(showFileDialog({}, request, result), c.chosen) << c.what;
        EXPECT_EQ(ui.messageBoxes().size(), c.warned ? 1u : 0u) << c.what;
        if (c.chosen) {
            EXPECT_EQ(result.paths.at(0), (root / c.typed).lexically_normal().string()) << c.what;
        }
    }
}

// A path longer than the caller keeps is refused where it is chosen, with
// its length and the most the caller takes, and the dialog stays with the
// name typed; one that fits is taken.
TEST(FileDialog, APathLongerThanTheCallerKeepsIsRefusedAndTheDialogStays)
{
    const fs::path root = makeTree();
    std::ofstream(root / "longer.txt") << "x";
    FileDialogRequest request = openRequest(root);
    request.longestPath = (root / "a.txt").string().size();
    qantest::UiScript ui;
    ui.answerMessageBoxes(IDOK);
    ui.answer(kFileDialogTemplate, [&](DialogDriver& d) {
        d.type(kFileDialogName, "longer.txt");
        d.press(IDOK);
        EXPECT_FALSE(d.as<FileDialog>()->isEnded());
        EXPECT_EQ(d.text(kFileDialogName), "longer.txt");
        d.type(kFileDialogName, "a.txt");
        d.press(IDOK);
    });
    FileDialogResult result;
    ASSERT_TRUE(showFileDialog({}, request, result));
    EXPECT_EQ(result.paths, (std::vector<std::string>{(root / "a.txt").string()}));
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    const std::string told = ui.messageBoxes()[0].text;
    EXPECT_NE(told.find("longer.txt"), std::string::npos) << told;
    EXPECT_NE(told.find(std::to_string((root / "longer.txt").string().size()) + " characters"), std::string::npos)
        << told;
    EXPECT_NE(told.find("at most " + std::to_string(request.longestPath)), std::string::npos) << told;
}

TEST(FileDialog, MultipleSelectionAndTheCallersBuffer)
{
    const fs::path root = makeTree();
    const auto chooseAll = [](DialogDriver& d) {
        EXPECT_TRUE(d.selectItems(kFileDialogFiles, {0, 1}));
        EXPECT_EQ(d.text(kFileDialogName), "\"a.txt\" \"b.txt\"");
        EXPECT_TRUE(d.press(IDOK));
    };
    FileDialogRequest request = openRequest(root, OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST);
    {
        qantest::UiScript ui;
        ui.answer(kFileDialogTemplate, chooseAll);
        FileDialogResult result;
        ASSERT_TRUE(showFileDialog({}, request, result));
        EXPECT_EQ(result.paths, (std::vector<std::string>{(root / "a.txt").string(), (root / "b.txt").string()}));
    }
    {
        // The folder, two names and three terminators do not fit one byte less.
        request.bufferSize = root.string().size() + 1 + 6 + 6;
        qantest::UiScript ui;
        ui.answer(kFileDialogTemplate, chooseAll);
        FileDialogResult result;
        EXPECT_FALSE(showFileDialog({}, request, result));
        EXPECT_EQ(result.error, FNERR_BUFFERTOOSMALL);
        EXPECT_TRUE(result.paths.empty());
    }
}

TEST(FolderBrowser, StartsAtTheSelectionAndTakesATypedFolder)
{
    const fs::path root = makeTree();
    qantest::UiScript ui;
    ui.answerMessageBoxes(IDOK);
    ui.answer(kFolderBrowserTemplate, [&](DialogDriver& d) {
        EXPECT_EQ(d.text(kFolderBrowserText), "Pick one");
        EXPECT_EQ(d.text(kFolderBrowserEdit), root.filename().string());
        EXPECT_EQ(d.as<FolderBrowser>()->selectedFolder(), root.string());
        EXPECT_TRUE(d.type(kFolderBrowserEdit, "missing"));
        EXPECT_TRUE(d.press(IDOK));   // refused with a message box
        EXPECT_TRUE(d.type(kFolderBrowserEdit, "sub"));
        EXPECT_TRUE(d.press(IDOK));
    });
    FolderBrowserResult result;
    ASSERT_TRUE(browseForFolder({}, {"Pick one", BIF_EDITBOX, root.string()}, result));
    EXPECT_EQ(result.path, (root / "sub").string());
    EXPECT_EQ(result.displayName, "sub");
    EXPECT_EQ(ui.messageBoxes().size(), 1u);

    // Picking in the tree: the path from the root, opened as far as the start.
    std::vector<std::string> path{"/"};
    for (const fs::path& part : (root / "sub").relative_path())
        path.push_back(part.string());
    ui.answer(kFolderBrowserTemplate, [&](DialogDriver& d) {
        const TreeItem start = d.treeItem(kFolderBrowserTree, {path.begin(), path.end() - 1});
        EXPECT_TRUE(d.expandTreeItem(kFolderBrowserTree, start));   // reads its sub-folders
        const TreeItem sub = d.treeItem(kFolderBrowserTree, path);
        ASSERT_NE(sub, 0u);
        EXPECT_TRUE(d.selectTreeItem(kFolderBrowserTree, sub));
        EXPECT_EQ(d.text(kFolderBrowserEdit), "sub");
        EXPECT_TRUE(d.press(IDOK));
    });
    ASSERT_TRUE(browseForFolder({}, {"", BIF_EDITBOX, root.string()}, result));
    EXPECT_EQ(result.path, (root / "sub").string());

    ui.answer(kFolderBrowserTemplate, [](DialogDriver& d) { EXPECT_TRUE(d.press(IDCANCEL)); });
    EXPECT_FALSE(browseForFolder({}, {"", 0, root.string()}, result));
    EXPECT_TRUE(result.path.empty());

    // Without a start, or with one that is gone, OK takes the user's folder, never the root.
    std::string home = environmentVariable("HOME").value_or("");
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    ASSERT_TRUE(fs::is_directory(home));
    for (const std::string& start : {std::string(), (root / "gone").string()}) {
        ui.answer(kFolderBrowserTemplate, [](DialogDriver& d) { EXPECT_TRUE(d.press(IDOK)); });
        ASSERT_TRUE(browseForFolder({}, {"", BIF_EDITBOX, start}, result)) << start;
        EXPECT_EQ(result.path, home) << start;
    }
}

TEST(SystemErrorText, WindowsErrorsAndComFailures)
{
    EXPECT_EQ(systemErrorText(5), "Access is denied.\r\n");
    EXPECT_EQ(systemErrorText(0x80070005u), "Access is denied.\r\n");
    EXPECT_EQ(systemErrorText(0x80004005u), "Unspecified error\r\n");
    EXPECT_EQ(systemErrorText(0x80044801u), "");
    EXPECT_EQ(systemErrorText(0x80075400u), "");
}

} // namespace
