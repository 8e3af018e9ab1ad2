// Copy, designer and monitor commands.

#include "client/commands/copycmd.h"
#include "client/commands/tests/clcmdtest.h"

#include "tests/support/ui_script.h"

#include <filesystem>

using namespace clcmdtest;
using namespace clcmd;
namespace fs = std::filesystem;

// Flag 0x2 in the row flags alone makes the copy fail, with exactly one message box showing text
// 8136. The null document comes last, after the boxes are counted, so the test fixes its E_FAIL
// but not whether it shows a message.
TEST(CopyCommand, AProfileOnlyDocumentIsNotCopied)
{
    auto lib = libraryRecord(true);
    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDOK);
    DocId doc = docId("C1");
    doc.dwRowFlags = 0x2;
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 13);
    EXPECT_EQ(vyxcopycmd_cmdCopy(&doc, cmd.get(), {}, lib.get()), E_FAIL);
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].text, rscText(8136));
    EXPECT_EQ(vyxcopycmd_cmdCopy(nullptr, cmd.get(), {}, lib.get()), E_FAIL);
}

TEST(CopyCommand, ASilentSaveAsTakesItsTargetFromTheCommand)
{
    auto lib = libraryRecord(true);   // no driver: the download itself fails
    Object library(vyxDmObjTypeLibCfg, "Library Configuration");   // no records management
    library.store();
    Object client(vyxDmObjTypeClientCfg, "Copy Client");
    client.store();
    // The null name is stored as an empty node name, and "eng" is the group libraryRecord gives
    // its user by default, so the link leads from that group to "Copy Client".
    storeLinks({{vyxDmObjTypeClientCfg, nullptr}}, vyxDmObjTypeGroupCfg, "eng", {partial(21, "Copy Client")});
    qantest::UiScript ui;
    answerErrors(ui);
    const fs::path target = qantest::freshFolder("save-as") / "renamed.dwg";
    DocId doc = docId("C2");
    vyxutil_utlSafeStrcpy(doc.achFileName, sizeof doc.achFileName, "plan.dwg");
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 13);
    setWordAt(cmd.get(), 2244, 0x100);
    setFieldText(cmd.get(), kDmCmdLocalFile, kPathSize, target.string());
    EXPECT_NE(vyxcopycmd_cmdCopy(&doc, cmd.get(), {}, lib.get()), S_OK);
    // The target path is split in two even though the command fails: "renamed.dwg" replaces
    // "plan.dwg" in the document id, and the folder before it becomes the command's working
    // folder.
    EXPECT_STREQ(doc.achFileName, "renamed.dwg");
    EXPECT_EQ(fieldText(cmd.get(), kDmCmdWorkingFolder, kPathSize), target.parent_path().string());
    EXPECT_FALSE(fs::exists(target));
}

// Command 16 must give exactly E_FAIL; for 15 any result but S_OK passes.
TEST(ConfigureCommand, OnlyTheDesignerAndTheMonitors)
{
    auto lib = libraryRecord(true);
    qantest::UiScript ui;
    answerErrors(ui);
    CommandRecord other(vyxLibTypeHoldfastMgr, 16);
    EXPECT_EQ(vyxconfigcmd_cmdConfigure(other.get(), {}, lib.get()), E_FAIL);
    // Without the product files (no driver to fetch them) nothing is loaded.
    CommandRecord designer(vyxLibTypeHoldfastMgr, 15);
    EXPECT_NE(vyxconfigcmd_cmdConfigure(designer.get(), {}, lib.get()), S_OK);
}
