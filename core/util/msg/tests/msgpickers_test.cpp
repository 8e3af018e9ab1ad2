// core/util/msg/tests/msgpickers_test.cpp — the folder picker and the single
// and multi-select file pickers.

#include "core/util/msg/dmmsg.h"
#include "platform/filedialog.h"
#include "platform/folderbrowser.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

namespace fs = std::filesystem;
using plat::DialogDriver;

// Formatted with one string insert, this text stands in the picker as its prompt.
constexpr UINT kPickersFileNotFoundText = 19201;   // "The file %1!s! could not be found."

TEST(FolderPicker, TitledByTheFormattedTextAndStartingAtThePath)
{
    const fs::path folder = qantest::freshFolderWith({});
    qantest::UiScript ui;
    // The answer is registered before the picker is called, because the call returns only when its
    // dialog has ended.
    ui.answerOnce(plat::kFolderBrowserTemplate, [](DialogDriver& d) {
        EXPECT_EQ(d.text(plat::kFolderBrowserText), "The file t could not be found.");
        EXPECT_TRUE(d.visible(plat::kFolderBrowserEdit));
        // A relative name is typed on purpose: the result can be folder/sub only if the picker
        // started at the path passed in.
        EXPECT_TRUE(d.type(plat::kFolderBrowserEdit, "sub"));
        EXPECT_TRUE(d.press(plat::IDOK));
    });
    char path[261];
    // The buffer carries the starting folder in and the chosen one out. No size is passed with it,
    // so the caller must provide enough room.
    std::strcpy(path, folder.c_str());
    ASSERT_EQ(vyxdmmsg_dialogsPickDirectory(path, {}, {}, kPickersFileNotFoundText, "t"), S_OK);
    EXPECT_EQ(std::string(path), (folder / "sub").string());

    ui.answerOnce(plat::kFolderBrowserTemplate, [](DialogDriver& d) {
        EXPECT_EQ(d.text(plat::kFolderBrowserText), "Select a folder");   // string 2051
        EXPECT_TRUE(d.press(plat::IDCANCEL));
    });
    // Text id 0 selects the default prompt. Cancel is reported as E_FAIL, and unlike the file
    // pickers this one leaves the path alone.
    EXPECT_EQ(vyxdmmsg_dialogsPickDirectory(path, {}, {}, 0), E_FAIL);
    EXPECT_EQ(std::string(path), (folder / "sub").string());   // unchanged
}

TEST(FilePicker, OneExistingFileFromTheFolderOfThePath)
{
    const fs::path folder = qantest::freshFolderWith({"a.txt"});
    qantest::UiScript ui;
    // The refused name below raises a message box, which needs an answer before the dialog can go
    // on.
    ui.answerMessageBoxes(plat::IDOK);
    ui.answerOnce(plat::kFileDialogTemplate, [&](DialogDriver& d) {
        EXPECT_EQ(d.caption(), "Select a file");                                        // string 2052
        EXPECT_EQ(d.items(plat::kFileDialogTypes), (std::vector<std::string>{"All files (*.*)"}));   // 2068
        // Only the folder part of the path is used; old.txt is dropped and the name field starts
        // empty.
        EXPECT_EQ(d.text(plat::kFileDialogFolder), folder.string());
        EXPECT_EQ(d.text(plat::kFileDialogName), "");
        EXPECT_TRUE(d.type(plat::kFileDialogName, "missing.txt"));
        EXPECT_TRUE(d.press(plat::IDOK));   // must exist: refused
        EXPECT_TRUE(d.select(plat::kFileDialogFiles, 0));
        EXPECT_TRUE(d.press(plat::IDOK));
    });
    char path[261];
    std::strcpy(path, (folder / "old.txt").c_str());
    ASSERT_EQ(vyxdmmsg_dialogsFileSelect(path, nullptr, nullptr, 0, {}), S_OK);
    EXPECT_EQ(std::string(path), (folder / "a.txt").string());
    // The single box is the refusal of missing.txt; choosing a.txt raised none.
    EXPECT_EQ(ui.messageBoxes().size(), 1u);

    ui.answerOnce(plat::kFileDialogTemplate, [](DialogDriver& d) {
        EXPECT_EQ(d.caption(), "Documents");
        EXPECT_TRUE(d.press(plat::IDCANCEL));
    });
    EXPECT_EQ(vyxdmmsg_dialogsFileSelect(path, "Documents", "Text|*.txt|", 0, {}), E_FAIL);
    EXPECT_STREQ(path, "");   // emptied before the dialog
}

TEST(FilePicker, SeveralFilesJoinedBySeparatorAsFarAsTheyFit)
{
    const fs::path folder = qantest::freshFolderWith({"a.txt", "b.txt", "c.txt"});
    const std::string a = (folder / "a.txt").string(), b = (folder / "b.txt").string(), c = (folder / "c.txt").string();
    // One handler serves each case, so only the buffer size and the separator make the results
    // differ.
    const auto chooseAll = [](DialogDriver& d) {
        EXPECT_EQ(d.selection(plat::kFileDialogTypes), 1);   // filter index 2
        EXPECT_TRUE(d.selectItems(plat::kFileDialogFiles, {0, 1, 2}));
        EXPECT_TRUE(d.press(plat::IDOK));
    };
    struct Case {
        const char* what;
        // In the third case the size covers the three paths and two separators but not the
        // terminator. One byte short, the last path is left out whole instead of being cut.
        DWORD size;
        const char* separator;
        std::string joined;
        // Counts the paths that were stored, not the files selected: three are selected each time,
        // yet two or one may be returned.
        int count;
    } cases[] = {
        {"all three", 1024, "|", a + "|" + b + "|" + c, 3},
        {"a longer separator", 1024, " ; ", a + " ; " + b + " ; " + c, 3},
        {"the third does not fit", static_cast<DWORD>(a.size() + b.size() + c.size() + 2), "|", a + "|" + b, 2},
        {"no separator: the first only", 1024, "", a, 1},
    };
    for (const Case& k : cases) {
        qantest::UiScript ui;
        ui.answer(plat::kFileDialogTemplate, chooseAll);
        std::string buffer = (folder / "start.txt").string();
        // Growing the string fills it with zeros, so the starting path stays terminated and the
        // whole size may be written.
        buffer.resize(k.size);
        // The filter index counts from 1, so 2 is the entry at position 1 that the handler checks.
        EXPECT_EQ(vyxdmmsg_dialogsMultiFileOpen(buffer.data(), k.size, "Pick", "Text|*.txt|All|*.*", 1, 2,
                                                k.separator, {}),
                  k.count)
            << k.what;
        // Compared as C strings, because the buffer keeps its full size beyond the terminator.
        EXPECT_STREQ(buffer.c_str(), k.joined.c_str()) << k.what;
    }

    qantest::UiScript ui;
    ui.answer(plat::kFileDialogTemplate, [](DialogDriver& d) { EXPECT_TRUE(d.press(plat::IDCANCEL)); });
    char buffer[64] = "/x/y.txt";
    // Cancel returns a count of 0 here, not E_FAIL, and the starting path is erased.
    EXPECT_EQ(vyxdmmsg_dialogsMultiFileOpen(buffer, sizeof buffer, nullptr, nullptr, 1, 1, "|", {}), 0);
    EXPECT_STREQ(buffer, "");
}

} // namespace
