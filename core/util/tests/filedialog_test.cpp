// core/util/tests/filedialog_test.cpp — the open and save-as dialogs.

#include "core/util/filedialog.h"
#include "platform/file.h"
#include "platform/filedialog.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using plat::DialogDriver;

// Makes a new folder on each call and puts the named files into it, each with one character of
// content. The dialogs list these files.
fs::path folderWith(std::initializer_list<const char*> files)
{
    const fs::path folder = qantest::freshFolder();
    for (const char* f : files)
        std::ofstream(folder / f) << "x";
    return folder;
}

// Makes a folder the current one for a test.
class CurrentFolder {
public:
    // previous_ is initialized before the body runs, so it holds the folder that was current
    // before the change.
    explicit CurrentFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    // Goes back in the destructor so that the old folder is also restored when a failed ASSERT
    // leaves the test early.
    ~CurrentFolder() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

TEST(FileOpenDialog, FiltersTitleAndTheMustExistFlag)
{
    const fs::path folder = folderWith({"a.txt", "b.doc"});
    const CurrentFolder here(folder);   // the open dialog starts in the current folder
    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDOK);
    // The answer is registered before the call that opens the dialog, because that call does not
    // return until the dialog is closed. The checks inside run while it is open.
    ui.answerOnce(plat::kFileDialogTemplate, [](DialogDriver& d) {
        EXPECT_EQ(d.caption(), "Pick a document");
        EXPECT_EQ(d.items(plat::kFileDialogTypes), (std::vector<std::string>{"Text", "Word"}));
        // The filter index counts from 1 and the selection in the list from 0, so index 2 is entry
        // 1.
        EXPECT_EQ(d.selection(plat::kFileDialogTypes), 1);   // filter index 2
        // The chosen type filters the list: a.txt lies in the same folder but does not match
        // *.doc.
        EXPECT_EQ(d.items(plat::kFileDialogFiles), (std::vector<std::string>{"b.doc"}));
        EXPECT_TRUE(d.select(plat::kFileDialogFiles, 0));
        EXPECT_TRUE(d.press(plat::IDOK));
    });
    char path[261] = "untouched";
    // The filter string is pairs of label and pattern, each part ended by a bar. The last two
    // arguments are the must-exist flag and the filter index.
    ASSERT_EQ(vyxutil_fileFileOpen(path, "Text|*.txt|Word|*.doc|", "Pick a document", 1, 2), S_OK);
    EXPECT_EQ(std::string(path), (folder / "b.doc").string());

    // A missing file is refused while it must exist; cancelling leaves the output alone.
    ui.answerOnce(plat::kFileDialogTemplate, [](DialogDriver& d) {
        EXPECT_TRUE(d.type(plat::kFileDialogName, "missing.txt"));
        // The refusal shows a message box and leaves the dialog open, which is why the script can
        // still press cancel afterwards.
        EXPECT_TRUE(d.press(plat::IDOK));
        EXPECT_TRUE(d.press(plat::IDCANCEL));
    });
    std::strcpy(path, "untouched");
    EXPECT_EQ(vyxutil_fileFileOpen(path, nullptr, nullptr, 1, 0), E_FAIL);
    EXPECT_STREQ(path, "untouched");
    EXPECT_EQ(ui.messageBoxes().size(), 1u);

    ui.answerOnce(plat::kFileDialogTemplate, [](DialogDriver& d) {
        EXPECT_EQ(d.caption(), "Open");
        EXPECT_EQ(d.items(plat::kFileDialogTypes), (std::vector<std::string>{"All files (*.*)"}));
        EXPECT_TRUE(d.type(plat::kFileDialogName, "new.txt"));
        EXPECT_TRUE(d.press(plat::IDOK));
    });
    // With the flag at 0 a name that does not exist is accepted. An empty filter string gives the
    // single type for all files, and a null title gives the standard caption.
    ASSERT_EQ(vyxutil_fileFileOpen(path, "", nullptr, 0, 0), S_OK);
    EXPECT_EQ(std::string(path), (folder / "new.txt").string());
}

TEST(FileSaveAsDialog, StartsFromTheDefaultPathAndRefusesReadOnlyFiles)
{
    const fs::path folder = folderWith({"locked.txt"});
    const fs::path other = qantest::freshFolder();
    ASSERT_EQ(plat::setReadOnly((folder / "locked.txt").string(), true), 0u);
    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDOK);
    ui.answerOnce(plat::kFileDialogTemplate, [&](DialogDriver& d) {
        EXPECT_EQ(d.caption(), "Save As");
        EXPECT_EQ(d.text(plat::kFileDialogFolder), folder.string());
        EXPECT_EQ(d.text(plat::kFileDialogName), "report.txt");
        // The first name is refused with one message box and the dialog stays, so a second name
        // can be typed into it. The count of message boxes below confirms that the second went
        // through without another.
        EXPECT_TRUE(d.type(plat::kFileDialogName, "locked.txt"));
        EXPECT_TRUE(d.press(plat::IDOK));   // refused: read-only
        EXPECT_TRUE(d.type(plat::kFileDialogName, "report.txt"));
        EXPECT_TRUE(d.press(plat::IDOK));
    });
    char path[261] = "";
    const std::string defaultPath = (folder / "report.txt").string();
    // The default path is taken apart: its folder becomes the starting folder and its last part
    // the suggested name.
    ASSERT_EQ(vyxutil_fileFileSaveAs(path, defaultPath.c_str(), nullptr, nullptr, nullptr, {}), S_OK);
    EXPECT_EQ(std::string(path), (folder / "report.txt").string());
    EXPECT_EQ(ui.messageBoxes().size(), 1u);

    // An initial folder replaces the default path's folder, trailing separator and all.
    ui.answerOnce(plat::kFileDialogTemplate, [&](DialogDriver& d) {
        EXPECT_EQ(d.text(plat::kFileDialogFolder), other.string());
        EXPECT_TRUE(d.press(plat::IDOK));
    });
    // The separator at the end is deliberate: the folder field has to show the name without it.
    const std::string initial = other.string() + "/";
    ASSERT_EQ(vyxutil_fileFileSaveAs(path, defaultPath.c_str(), "Text|*.txt|", initial.c_str(), "Save", {}), S_OK);
    // The result joins the initial folder with the file name of the default path.
    EXPECT_EQ(std::string(path), (other / "report.txt").string());
    plat::setReadOnly((folder / "locked.txt").string(), false);
}

} // namespace
