// client/dialogs/tests/doclist_test.cpp — the document-list form of the
// history command: its context menu by options and library type, the count
// of versions, and the commands it runs on the selected versions.

#include "client/dialogs/clientdlg.h"
#include "client/dialogs/doclistform.h"
#include "client/dialogs/tests/dlgtest.h"
#include "platform/winuser.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using namespace cldlg;
using namespace dlgtest;

TEST(DocumentList, ContextMenuByOptionsLibraryTypeAndSelection)
{
    using E = DocListMenuEntry;
    // A separator counts as an entry of its own with id 0. The lists are compared whole, so a
    // missing, extra or misplaced separator fails a case just as a wrong command does.
    const E separator{0, true};
    struct Case {
        const char* what;
        DWORD options;
        LONG libType;
        int selected;
        std::vector<E> entries;
    };
    // Adding 0x0040 brings in 47, which stays enabled for two rows while 42, 13 and 30 turn grey.
    // The last two cases share 0x0800 and 0x0400 but differ in library type, so 48 shows up for
    // one and 18 for the other.
    const Case cases[] = {
        {"no options: no command entries", 0, vyxLibTypeHoldfastMgr, 1, {}},
        {"view, copy and properties, one row", 0x0038, vyxLibTypeHoldfastMgr, 1,
         {{42, true}, {13, true}, {30, true}, separator}},
        {"greyed for several rows", 0x0038 | 0x0040, vyxLibTypeHoldfastMgr, 2,
         {{42, false}, {13, false}, {30, false}, separator, {47, true}, separator}},
        {"version commands and the type-bound ones, type 2", 0x0001 | 0x0100 | 0x0800 | 0x1000 | 0x0400,
         vyxLibTypeBrixomDS, 1, {{65, true}, separator, {44, true}, {48, true}, {61, true}}},
        {"type 1 gets 18 but not 48", 0x0800 | 0x0400 | 0x0200, vyxLibTypeVelcorDoc, 3, {{49, true}, {18, true}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(docListMenuEntries(c.options, c.libType, c.selected), c.entries) << c.what;
    // Zero and text that is no number both fall back to 10, the count the form also opens with
    // below.
    EXPECT_EQ(docListVersionCount("0"), 10);
    EXPECT_EQ(docListVersionCount("many"), 10);
    EXPECT_EQ(docListVersionCount("25"), 25);
}

TEST(DocumentList, CommandsOnTheSelectedVersions)
{
    const fs::path log = qantest::freshFolder() / "clcmd.log";
    // The log is the test's view of what ran: the checks at the end search it for the command
    // numbers.
    qantest::ScopedEnvironment logEnv("QAN_TEST_CLCMD_LOG", log.string());
    setClientCommandsModule(QAN_TEST_CLCMD);
    Library lib("HistoryLib", vyxLibTypeHoldfastMgr);
    Record action(vyxDmObjTypeActionCfg, "History", vyxLibTypeHoldfastMgr);
    // The form below is opened by this record's name, "History", and the body field defined here
    // turns up as list column 1.
    action.as<ActionCfg>()->form.lBodyColumns = 1;
    action.as<ActionCfg>()->form.aBodyFields[0] = fieldDef(kFieldText, "DcTitle", "Title");
    lib.write(action.object);
    DocId doc{};
    doc.lLibType = vyxLibTypeHoldfastMgr;
    std::strcpy(doc.id.holdfast.achItemId, "D1");
    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDOK);
    ui.answer(kDocListTemplate, [&](plat::DialogDriver& d) {
        auto& form = *d.as<DocListForm>();
        EXPECT_EQ(d.text(kDocListCount), "10");
        EXPECT_EQ(d.control(kDocListList)->column(1)->text, "Title");
        d.type(kDocListCount, "500");
        d.setValue(kDocListCountSpin, 501);
        EXPECT_EQ(d.text(kDocListCount), "1") << "stepping up from 500 wraps to 1";
        // The copy differs in its item id alone. Setting both rows by hand keeps the selections
        // below independent of what the version query returned.
        DocId second = doc;
        std::strcpy(second.id.holdfast.achItemId, "D1-2");
        form.setRows({doc, second});
        d.selectItems(kDocListList, {0, 1});
        d.press(kDocListView);   // several rows: message, nothing runs
        d.selectItems(kDocListList, {1});
        d.press(kDocListProperties);   // nothing changed: message
        // Called on the form directly, without a button or menu, while one row is still selected.
        EXPECT_EQ(form.runOnSelection(47), S_OK);
        d.press(kDocListReport);
        d.press(kDocListClose);
    });
    EXPECT_EQ(vyxclientdlg_cmdProcess(&doc, nullptr, 46, nullptr, "History", lib.get(), plat::HWND{}), 2);
    EXPECT_EQ(vyxclientdlg_cmdProcess(&doc, nullptr, 46, nullptr, "", lib.get(), plat::HWND{}), E_FAIL)
        << "the history form needs its action's name";
    // Reset before the ASSERT below, which would leave the test early and let the module setting
    // reach later tests.
    setClientCommandsModule(nullptr);
    // One box comes from View with two rows, the other from Properties with nothing changed.
    ASSERT_EQ(ui.messageBoxes().size(), 2u);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("command 46"), std::string::npos) << "the versions are asked for: " << text.str();
    EXPECT_NE(text.str().find("command 47"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("report 0 of HistoryLib"), std::string::npos)
        << "the report is given the library record: " << text.str();
    EXPECT_EQ(text.str().find("command 42"), std::string::npos) << "view ran for two rows";
    EXPECT_EQ(text.str().find("command 30"), std::string::npos) << "properties ran without a change";
}

} // namespace
