// core/util/dutl/tests/dutl_test.cpp — joined name buffers, the file pickers
// and the directory chooser.

#include "core/util/dutl/dutl.h"
#include "platform/filedialog.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using plat::DialogDriver;

TEST(JoinedNames, ByIndex)
{
    struct Case {
        const char* buffer;
        int index;
        int result;
        const char* name;
    } cases[] = {
        {"a|b|c", -1, 3, ""},  {"a|b|c", 1, 1, "b"},   {"a|b|c", 0, 0, "a"},      {"a|b|c", 2, 2, "c"},
        {"a|b|c", 3, 0, ""},   {"  a|b  ", 1, 1, "b"}, {"abc", -1, 1, ""},       {"abc", 0, 1, "abc"},
        {"", -1, 0, ""},       {"   ", -1, 0, ""},     {"a||c", 1, 1, ""},       {"a|b|c", -5, 0, ""},
    };
    for (const Case& c : cases) {
        char buffer[64];
        std::strcpy(buffer, c.buffer);
        char name[261] = "previous";
        EXPECT_EQ(vyxdutl_fileGetFileFromBufferByIndex(c.index == -1 ? nullptr : name, c.index, buffer, 0, "|"),
                  c.result)
            << c.buffer << " " << c.index;
        if (c.index != -1 && *c.buffer && std::strspn(c.buffer, " ") != std::strlen(c.buffer)) {
            EXPECT_STREQ(name, c.name) << c.buffer << " " << c.index;
        }
    }
    char trimmed[] = "  a|b  ";
    vyxdutl_fileGetFileFromBufferByIndex(nullptr, -1, trimmed, 0, "|");
    EXPECT_STREQ(trimmed, "a|b");   // trimmed in place
    char many[] = "a<->b<->c";
    EXPECT_EQ(vyxdutl_fileGetFileFromBufferByIndex(nullptr, -1, many, 0, "<->"), 3);
}

TEST(JoinedNames, IntoPointers)
{
    char buffer[] = "a|b|c";
    char* names[3] = {};
    EXPECT_EQ(vyxdutl_fileGetFileNamesFromBuffer(names, 2, buffer, "|"), 2);
    EXPECT_STREQ(names[0], "a");
    EXPECT_STREQ(names[1], "b");   // c is not returned
    EXPECT_EQ(names[2], nullptr);

    char again[] = "a|b|c";
    ASSERT_EQ(vyxdutl_fileGetFileNamesFromBuffer(names, 3, again, "|"), 3);
    EXPECT_STREQ(names[2], "c");
    char whole[] = "a|b";
    EXPECT_EQ(vyxdutl_fileGetFileNamesFromBuffer(names, 3, whole, nullptr), 1);
    EXPECT_STREQ(names[0], "a|b");
    char empty[] = "";
    EXPECT_EQ(vyxdutl_fileGetFileNamesFromBuffer(names, 3, empty, "|"), 0);
}

TEST(FilePickers, ModesOfTheSingleDialog)
{
    const fs::path folder = qantest::freshFolderWith({"a.txt"});
    struct Case {
        int mode;
        bool save;
        bool accepted;   // a name that does not exist
    } cases[] = {{0, true, true}, {1, false, false}, {2, false, true}};
    for (const Case& c : cases) {
        qantest::UiScript ui;
        ui.answerMessageBoxes(plat::IDOK);
        ui.answer(plat::kFileDialogTemplate, [&](DialogDriver& d) {
            EXPECT_EQ(d.as<plat::FileDialog>()->request().save, c.save) << c.mode;
            EXPECT_EQ(d.items(plat::kFileDialogTypes), (std::vector<std::string>{"Text", "All"}));
            EXPECT_EQ(d.caption(), "Choose");
            d.type(plat::kFileDialogName, "new.txt");
            d.press(plat::IDOK);
            if (!d.as<plat::Dialog>()->isEnded())
                d.press(plat::IDCANCEL);
        });
        char path[261];
        std::strcpy(path, (folder / "a.txt").c_str());
        const HRESULT hr = vyxdutl_fileFileSelect(path, "Choose", "Text|*.txt|All|*.*", c.mode, {});
        EXPECT_EQ(hr, c.accepted ? S_OK : E_FAIL) << c.mode;
        EXPECT_EQ(std::string(path), c.accepted ? (folder / "new.txt").string() : "") << c.mode;
    }
}

TEST(FilePickers, SeveralFilesJoined)
{
    const fs::path folder = qantest::freshFolderWith({"a.txt", "b.txt", "c.txt"});
    qantest::UiScript ui;
    ui.answer(plat::kFileDialogTemplate, [](DialogDriver& d) {
        EXPECT_TRUE(d.selectItems(plat::kFileDialogFiles, {0, 1, 2}));
        EXPECT_TRUE(d.press(plat::IDOK));
    });
    char buffer[1024];
    std::strcpy(buffer, (folder / "x.txt").c_str());
    EXPECT_EQ(vyxdutl_fileMultiFileOpen(buffer, sizeof buffer, "Files", nullptr, 1, 1, "|", {}), 3);
    EXPECT_EQ(std::string(buffer), (folder / "a.txt").string() + "|" + (folder / "b.txt").string() + "|" +
                                       (folder / "c.txt").string());
    char name[261];
    EXPECT_EQ(vyxdutl_fileGetFileFromBufferByIndex(name, 2, buffer, 0, "|"), 2);
    EXPECT_EQ(std::string(name), (folder / "c.txt").string());
}

// A file whose path is longer than a name of the joined list may be (a
// Linux name of 250 characters, say) is told where it was chosen: the
// dialog once closed as if cancelled, and Documents -> Add did nothing and
// said nothing.
TEST(FilePickers, AFileOfAPathTooLongIsToldWhereItWasChosen)
{
    const fs::path folder = qantest::freshFolderWith({"a.txt"});
    const std::string longName = std::string(250, 'n') + ".txt";
    std::ofstream(folder / longName) << "x";
    ASSERT_GT((folder / longName).string().size(), 260u);
    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDOK);
    ui.answer(plat::kFileDialogTemplate, [&](DialogDriver& d) {
        d.type(plat::kFileDialogName, longName);
        d.press(plat::IDOK);
        if (!d.as<plat::Dialog>()->isEnded())
            d.press(plat::IDCANCEL);
    });
    char buffer[1024];
    std::strcpy(buffer, (folder / "x.txt").c_str());
    EXPECT_EQ(vyxdutl_fileMultiFileOpen(buffer, sizeof buffer, "Files", nullptr, 1, 1, "|", {}), 0);
    ASSERT_EQ(ui.messageBoxes().size(), 1u) << "the path too long was not told";
    EXPECT_NE(ui.messageBoxes()[0].text.find("at most 260"), std::string::npos) << ui.messageBoxes()[0].text;
}

TEST(DirectoryChooser, GivesTheFolderShownWithItsSeparator)
{
    const fs::path folder = qantest::freshFolderWith({});
    qantest::UiScript ui;
    ui.answerOnce(plat::kOldFileDialogTemplate, [&](DialogDriver& d) {
        EXPECT_EQ(d.caption(), "Where to?");
        EXPECT_FALSE(d.visible(plat::kFileDialogName));   // holds "Junk", out of sight
        EXPECT_EQ(d.text(plat::kFileDialogName), "Junk");
        EXPECT_TRUE(d.visible(plat::kFileDialogHelp));
        EXPECT_TRUE(d.doubleClick(plat::kFileDialogFolders, 1));   // sub
        EXPECT_TRUE(d.press(plat::IDOK));
    });
    char path[261];
    std::strcpy(path, folder.c_str());
    ASSERT_EQ(vyxdutl_pickDirectory(path, "Where to?", {}), S_OK);
    EXPECT_EQ(std::string(path), (folder / "sub").string() + "/");

    ui.answerOnce(plat::kOldFileDialogTemplate, [](DialogDriver& d) { EXPECT_TRUE(d.press(plat::IDCANCEL)); });
    EXPECT_EQ(vyxdutl_pickDirectory(path, nullptr, {}), E_FAIL);
    EXPECT_STREQ(path, "");
}

} // namespace
