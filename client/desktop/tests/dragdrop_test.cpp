// client/desktop/tests/dragdrop_test.cpp — files of the file manager dragged
// over the desktop and dropped, as a person does it: the answer under the
// mouse (copy or none) over each part of the window, and a drop that reaches
// the client commands' add.

#include "client/desktop/tests/desktoptest.h"
#include "platform/dataobject.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace qandsk;
using namespace desktoptest;
namespace fs = std::filesystem;

constexpr UINT kErrorDialog = 13760;
constexpr int kErrorDialogMessage = 13764;
constexpr int kErrorDialogOk = 13766;
constexpr UINT kNewDocumentDialog = 13650;   // the client dialogs' form of a new document

plat::Variant loggedIn(Record lib)
{
    LibSession& s = lib->session;
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
    setText(s.hdr.achName, lib->login.hdr.achName);
    setText(s.holdfast.achUser, "jsmith");
    s.lLoggedIn = 1;
    plat::Variant v;
    vyxdmobj_ClientLibWriteToVariant(&v, lib.get());
    return v;
}

// Data in no format the desktop takes.
class ForeignData final : public plat::IDataObject {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetData(plat::FORMATETC*, plat::STGMEDIUM*) override { return plat::DV_E_FORMATETC; }
};

struct DataRef {
    explicit DataRef(plat::IDataObject* data) : data(data) {}
    ~DataRef()
    {
        if (data)
            data->Release();
    }
    plat::IDataObject* data;
};

class DesktopDrops : public ::testing::Test {
protected:
    void SetUp() override
    {
        qantest::registerComServer("QanCaMgr");
        qantest::registerComServer("QanDsk");
        ui.answerMessageBoxes(plat::IDOK);
        ui.answer(kErrorDialog, [this](plat::DialogDriver& d) {
            errors.push_back(d.text(kErrorDialogMessage));
            d.press(kErrorDialogOk);
        });
        writeMenuEntries("", "mainmenu", {submenuEntry("&Documents", "documents")});
        writeMenu("", "library", {{"Log &in", 23}, {"Log &out", 24}});
        writeLibraryList("Drops", {{"Pumps"}, {"Valves"}});
        desktop = std::make_unique<Desktop>();
        plat::holdKey(0x10, true);   // no automatic logins
        ASSERT_EQ(desktop->start("Drops"), S_OK);
        plat::holdKey(0x10, false);
        ASSERT_EQ(desktop->desktop->SetClientLibrary(loggedIn(desktop->record("Pumps")), plat::VARIANT_TRUE), S_OK);
        plat::pumpMessages();
        desktop->window->show();
    }
    // The middle of a control, in the window's pixels.
    plat::DropPoint over(int id, plat::TreeItem item = 0, int row = -1)
    {
        plat::DropPoint at;
        if (id != 0) {
            const plat::ControlRect* r = desktop->control(id)->placement();
            EXPECT_NE(r, nullptr) << id;
            if (r) {
                at.x = (r->left + r->right) / 2;
                at.y = (r->top + r->bottom) / 2;
            }
        } else {
            at.x = desktop->window->rect().width - 2;
            at.y = 2;
        }
        at.controlId = id;
        at.treeItem = item;
        at.row = row;
        return at;
    }

    qantest::UiScript ui;
    std::vector<std::string> errors;
    std::unique_ptr<Desktop> desktop;   // made once the classes are registered
};

TEST_F(DesktopDrops, TheAnswerUnderTheMouseFollowsTheAcceptanceRules)
{
    const fs::path folder = qantest::freshFolder("dropped");
    std::ofstream(folder / "pump.txt") << "pump";
    DataRef files(plat::createFileDropData({(folder / "pump.txt").string()}));
    plat::Control* tree = desktop->control(kTree);
    const plat::TreeItem root = tree->treeRoot();
    const plat::TreeItem pumps = desktop->libraryNode("Pumps");
    const plat::TreeItem valves = desktop->libraryNode("Valves");
    ASSERT_NE(pumps, 0u);
    ASSERT_NE(valves, 0u);

    const struct {
        const char* where;
        plat::DropPoint at;
        DWORD effect;
    } cases[] = {
        {"the tree's root", over(kTree, root), plat::DROPEFFECT_NONE},
        {"a logged-in library", over(kTree, pumps), plat::DROPEFFECT_COPY},
        {"a library not logged in", over(kTree, valves), plat::DROPEFFECT_NONE},
        {"the tree beside its nodes", over(kTree), plat::DROPEFFECT_NONE},
        {"the list of a logged-in library", over(kDocList), plat::DROPEFFECT_COPY},
        {"the status bar", over(statusPaneId(1)), plat::DROPEFFECT_COPY},
        {"the window's own background", over(0), plat::DROPEFFECT_COPY},
    };
    plat::UserInput in(*desktop->window);
    const std::size_t errorsBefore = errors.size();   // the library's configuration is not to be had here
    for (const auto& c : cases) {
        DWORD effect = 99;
        ASSERT_TRUE(in.dragDataOver(files.data, c.at, &effect)) << c.where << ": " << in.error();
        EXPECT_EQ(effect, c.effect) << c.where;
    }
    ForeignData foreign;
    DWORD effect = 99;
    ASSERT_TRUE(in.dragDataOver(&foreign, over(kTree, pumps), &effect));
    EXPECT_EQ(effect, plat::DROPEFFECT_NONE) << "data in no format the desktop takes";
    EXPECT_TRUE(in.dragDataLeave());

    // Refused drops run nothing.
    ASSERT_TRUE(in.dropData(files.data, over(kTree, valves), &effect));
    EXPECT_EQ(effect, plat::DROPEFFECT_NONE);
    EXPECT_EQ(errors.size(), errorsBefore) << ::testing::PrintToString(errors);
    EXPECT_TRUE(ui.messageBoxes().empty());
}

TEST_F(DesktopDrops, ADroppedFileGoesToTheAddCommandAndAPathWithDotDotIsRefused)
{
    const fs::path folder = qantest::freshFolder("dropped");
    std::ofstream(folder / "pump.txt") << "pump";
    plat::UserInput in(*desktop->window);
    const plat::TreeItem pumps = desktop->libraryNode("Pumps");

    // A path that climbs out of the user's folders: the commands refuse
    // the drop whole and say so; no document is started.
    int newDocuments = 0;
    ui.answer(kNewDocumentDialog, [&](plat::DialogDriver& d) {
        ++newDocuments;
        d.close();
    });
    const std::string climbing = (folder / ".." / ".." / ".." / "etc" / "passwd").string();
    DataRef bad(plat::createFileDropData({(folder / "pump.txt").string(), climbing}));
    DWORD effect = 0;
    ASSERT_TRUE(in.dragDataOver(bad.data, over(kTree, pumps), &effect));
    ASSERT_EQ(effect, plat::DROPEFFECT_COPY);
    ASSERT_TRUE(in.dropData(bad.data, over(kTree, pumps), &effect)) << in.error();
    plat::pumpMessages();
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_NE(ui.messageBoxes()[0].text.find(climbing), std::string::npos) << ui.messageBoxes()[0].text;
    EXPECT_EQ(newDocuments, 0) << "refused before any file is added";

    // A file of the user's dropped on the library: the add command starts
    // a new document of that library for it (its form, cancelled here).
    DataRef good(plat::createFileDropData({(folder / "pump.txt").string()}));
    ASSERT_TRUE(in.dropData(good.data, over(kTree, pumps), &effect)) << in.error();
    plat::pumpMessages();
    EXPECT_EQ(effect, plat::DROPEFFECT_COPY);
    EXPECT_EQ(ui.messageBoxes().size(), 1u) << "no refusal for a file of the user's";
    EXPECT_EQ(newDocuments, 1);
}

} // namespace
