// designer/areas/application/tests/screen/configured_client_test.cpp — what
// an administrator sets in the application editors reaches the client, over
// the library "Default" that the program's qanserver serves: the editors
// store their configurations (driven headless), the cache settings ask for
// every cache item at once and the cache-manager's build pass puts them into
// the server cache, and the client commands run against the served library
// read them from there as a desktop's do: an action's follow-up after a
// check-in, a numbering scheme's numbers for the documents added, a
// dependent value list in the properties form.

#include "client/desktop/tests/screen/screen_session.h"

#include "designer/areas/application/actiondlg.h"
#include "designer/areas/application/cachedlg.h"
#include "designer/areas/application/cfgtwarea.h"
#include "designer/areas/application/classdlg.h"
#include "designer/areas/application/editorrun.h"
#include "designer/areas/application/listlinkdlg.h"
#include "designer/areas/application/numberdlg.h"
#include "designer/areas/application/valuelistdlg.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "services/cache/caprc.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docid.h"
#include "core/util/sysutil.h"
#include "interfaces/clcmdexports.h"
#include "platform/module.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace cfgtw;
using screentest::kAdmin;
using screentest::kLibrary;

constexpr LONG kClassKind = vyxDmObjTypeClassCfg;
constexpr const char* kClass = "Document";   // the starter's class
constexpr UINT kFolderDialog = 2320;         // the folder selection library's dialog
constexpr int kFolderDialogOk = 2328;

// Command record fields a command builder fills.
constexpr std::size_t kCmdFlags = 504;
constexpr std::size_t kCmdLocalFolder = 3233;
// What a menu entry's command gets: per document, refresh, interactive,
// from a menu, validated, status window, errors shown.
constexpr DWORD kMenuFlags = 0x1 | 0x10 | 0x20 | 0x40 | 0x80 | 0x800 | 0x1000;

void setWord(void* record, std::size_t offset, DWORD value)
{
    std::memcpy(static_cast<BYTE*>(record) + offset, &value, sizeof value);
}

int itemWithData(const plat::DialogDriver& d, int combo, DWORD value);
int tabNamed(const plat::DialogDriver& d, int tabs, const char* text);

// The library configured and read back as its administrator, and run by
// the client commands as a desktop's user does.
class ConfiguredClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!screentest::session().unavailable().empty())
            GTEST_SKIP() << screentest::session().unavailable();
        ASSERT_EQ(screentest::session().failure(), "");
        for (const char* module : {"QanPlatformSoap", "QanTrans", "QanLbSpC", "QanCaMgr", "QanCaSpC"})
            qantest::registerComServer(module);
        admin_ = std::make_unique<screentest::AdminLogin>(screentest::session().url());
        lib = admin_->lib();
        commands_ = plat::loadModule("QanClCmd");
        ASSERT_TRUE(commands_) << plat::moduleErrorText();
        process_ = QAN_MODULE_FUNCTION(commands_, vyxmaincmd_cmdProcess);
        ASSERT_NE(process_, nullptr);
    }
    // The client commands stay loaded to the program's end, as in a desktop.
    void TearDown() override { admin_.reset(); }

    // A configuration link along the path of kinds and names.
    void link(std::initializer_list<std::pair<LONG, const char*>> path)
    {
        CfgLink l{};
        l.hdr.objType = vyxDmObjTypeCfgLink;
        for (const auto& [kind, name] : path) {
            l.aNodes[l.lNodeCount].objType = kind;
            vyxutil_utlSafeStrcpy(l.aNodes[l.lNodeCount].achName, 65, name);
            ++l.lNodeCount;
        }
        ASSERT_EQ(vyxcfgutil_cfgobjProcessCfgLinkCmd(&l, nullptr, lib, {}, kCfgLinkAdd), S_OK);
    }

    // Every cache item asked to be rebuilt at once in the cache settings of
    // the machine, and the cache-manager's pass that follows.
    void rebuildCache()
    {
        char machine[65] = {};
        vyxutil_utlGetLocalMachineName(machine, sizeof machine);
        ASSERT_TRUE((newConfiguration<CacheDialog, CacheCfg>(kCacheDialog, vyxDmObjTypeCacheCfg,
                                                               [&](plat::DialogDriver& d) {
            d.type(kCaName, machine);
            std::vector<int> every(d.items(kCaRebuildList).size());
            for (std::size_t i = 0; i < every.size(); ++i)
                every[i] = static_cast<int>(i);
            d.selectItems(kCaRebuildList, every);
            d.press(kCaRebuildNow);
            d.press(plat::IDOK);
        })));
        auto settings = std::make_unique<casrv::LibraryCacheSettings>();
        std::memset(static_cast<void*>(settings.get()), 0, sizeof *settings);
        casrv::libraryCacheCfgRead(&settings->cfg, lib, false);
        ASSERT_STREQ(settings->cfg.hdr.achName, machine);
        ASSERT_EQ(casrv::cacheFilesBuild(lib, settings.get()), S_OK);
    }

    // A document of the class with one file, added through the driver; its
    // id as the desktop's list hands it, with its class and state.
    DocId addDocument(const std::string& fileName, const std::string& content)
    {
        const fs::path folder = qantest::freshFolder("added");
        std::ofstream(folder / fileName, std::ios::binary) << content;
        DmObj* object = screentest::newObject(vyxDmObjTypeDocCmd);
        auto* add = reinterpret_cast<DocCmd*>(object);
        add->docCmd = vyxDmDocCmdAdd;
        vyxutil_utlSafeStrcpy(add->args.achItemType, sizeof add->args.achItemType, "Document");
        vyxutil_utlSafeStrcpy(add->achWorkingFolder, sizeof add->achWorkingFolder, folder.c_str());
        vyxutil_utlSafeStrcpy(add->achFileName, sizeof add->achFileName, fileName.c_str());
        vyxutil_utlSafeStrcpy(add->achFullFileSpec, sizeof add->achFullFileSpec, (folder / fileName).c_str());
        plat::Variant command, second;
        vyxdmobj_ObjectWriteToVariant(&command, object);
        EXPECT_EQ(admin_->driver()->DocCmd(&command, &second), S_OK) << fileName;
        vyxdmobj_ObjectCreateFromVariant(object, &command);
        DocId id = add->docId;
        vyxdmobj_ObjectAllocFree(&object);
        // Its class and the first state of the class's lifecycle, as a new
        // document of the class starts.
        try {
            hf::Connection repository;
            repository.connect(kLibrary, kAdmin, screentest::kPassword);
            hf::ItemPtr item = repository.itemFromPid(id.id.holdfast.achItemId);
            item->retrieveToCheckOut(hf::kRetrieveAttributes);
            item->setAttribute("DocClass", hf::Value::text(kClass));
            item->setAttribute("State", hf::Value::text("Draft"));
            item->update();
            item->checkIn();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the document's class: " << e.what();
        }
        vyxutil_utlSafeStrcpy(id.achDisplay2, sizeof id.achDisplay2, kClass);
        vyxutil_utlSafeStrcpy(id.achDisplay3, sizeof id.achDisplay3, "Draft");
        return id;
    }

    // The command through the client's processor; its result.
    int process(utlVyxList* docs, DmCmd* cmd) { return process_(docs, cmd, nullptr, {}, lib); }
    // Runs a command on the document as a menu entry does; the processor's
    // result. The document's id comes back as the command left it.
    int run(LONG cmdId, DocId& doc, const fs::path& folder = {})
    {
        DmObj* object = screentest::newObject(vyxDmObjTypeDmCmd);
        auto* cmd = reinterpret_cast<DmCmd*>(object);
        cmd->cmdId = cmdId;
        setWord(cmd, kCmdFlags, kMenuFlags);
        if (!folder.empty())
            vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(cmd) + kCmdLocalFolder, 261, folder.c_str());
        utlVyxList docs{};
        vyxdmobj_DocIdListAddObject(&docs, &doc);
        const int result = process(&docs, cmd);
        doc = static_cast<const DocId*>(docs.pArray.get())[0];
        vyxdmobj_DocIdListFree(&docs);
        vyxdmobj_ObjectAllocFree(&object);
        return result;
    }

    // Opens the editor on a new record of its kind (or on the stored one of
    // the name), answered by body; true when it stored.
    template <class Dialog, class Record>
    bool editConfiguration(UINT templateId, LONG kind, const std::function<void(plat::DialogDriver&)>& body,
                           const char* stored = nullptr)
    {
        ui.answerOnce(templateId, body);
        OwnedRecord<Record> record(vyxLibTypeHoldfastMgr, kind);
        if (stored)
            vyxutil_utlSafeStrcpy(record.get()->hdr.achName, sizeof record.get()->hdr.achName, stored);
        Dialog dialog(lib, record.get(), stored ? kModeEdit : kModeNew, "");
        dialog.doModal();
        return dialog.stored();
    }
    template <class Dialog, class Record>
    bool newConfiguration(UINT templateId, LONG kind, const std::function<void(plat::DialogDriver&)>& body)
    {
        return editConfiguration<Dialog, Record>(templateId, kind, body);
    }

    // The option (word and bit) of the command set in an action: a new one
    // of the name, or the one of that name opened from its node.
    void setActionOption(const char* name, LONG command, int word, DWORD bit, bool opened)
    {
        ASSERT_TRUE((editConfiguration<ActionDialog, ActionCfg>(kActionDialog, vyxDmObjTypeActionCfg,
                                                                  [&](plat::DialogDriver& d) {
            if (!opened) {
                d.type(kAcName, name);
                ASSERT_TRUE(d.select(kAcCommand, itemWithData(d, kAcCommand, command)));
            }
            EXPECT_EQ(d.control(kAcCommand)->itemData(d.selection(kAcCommand)), static_cast<DWORD>(command));
            ASSERT_TRUE(d.select(kAcTabs, tabNamed(d, kAcTabs, "Options")));
            const auto rows = optionRows(command, d.as<ActionDialog>()->masks());
            const auto row = std::find_if(rows.begin(), rows.end(), [&](const OptionRow& r) {
                return r.word == word && r.mask == bit;
            });
            ASSERT_NE(row, rows.end());
            d.selectItems(kAcOptions, {static_cast<int>(row - rows.begin())});
            d.setCheck(kAcFlag, true);
            d.press(kAcApply);
            d.press(plat::IDOK);
        }, opened ? name : nullptr)));
    }
    // A new action of the command whose option is set, given to the
    // administrator for the class.
    void actionWithOption(const char* name, LONG command, int word, DWORD bit)
    {
        setActionOption(name, command, word, bit, false);
        // Dropped on the class's actions, and given to the administrator.
        link({{kClassKind, kClass}, {vyxDmObjTypeActionCfg, name}});
        link({{kClassKind, kClass}, {vyxDmObjTypeActionCfg, name}, {vyxDmObjTypeUserCfg, kAdmin}});
    }

    // The attribute of the library's latest version of the document.
    static std::string attributeOf(const DocId& doc, const char* attribute)
    {
        hf::Connection repository;
        repository.connect(kLibrary, kAdmin, screentest::kPassword);
        hf::ItemPtr item = repository.itemFromPid(doc.id.holdfast.achItemId);
        item->retrieve(hf::kRetrieveAttributes);
        return item->attribute(attribute).asText();
    }

    std::vector<UINT> shown() const
    {
        std::vector<UINT> templates;
        for (const auto& w : ui.windows())
            templates.push_back(w.templateId);
        return templates;
    }

    qantest::UiScript ui;
    ClientLib* lib = nullptr;

private:
    std::unique_ptr<screentest::AdminLogin> admin_;
    plat::ModuleHandle commands_{};
    decltype(&vyxmaincmd_cmdProcess) process_ = nullptr;
};

// The index of the combo's item whose data is the value; -1 when none.
int itemWithData(const plat::DialogDriver& d, int combo, DWORD value)
{
    const plat::Control* c = d.control(combo);
    for (int i = 0; c && i < c->itemCount(); ++i)
        if (c->itemData(i) == value)
            return i;
    return -1;
}

int tabNamed(const plat::DialogDriver& d, int tabs, const char* text)
{
    const auto items = d.items(tabs);
    const auto at = std::find(items.begin(), items.end(), text);
    return at == items.end() ? -1 : static_cast<int>(at - items.begin());
}

// Actions of the check-in whose follow-up is the folder assignment.
class ActionFollowUp : public ConfiguredClient {
protected:
    static constexpr LONG kCheckIn = 10;
    static constexpr DWORD kFolderAssignment = 1u << 6;   // of the first option word

    // A new document of the class checked out, changed and checked in by
    // the client; how often the folder assignment was asked for afterwards.
    long foldersAskedAfterACheckIn(const std::string& fileName)
    {
        DocId doc = addDocument(fileName, "checked");
        const fs::path work = qantest::freshFolder("work");
        EXPECT_EQ(run(11, doc, work), S_OK) << ::testing::PrintToString(ui.failures());
        EXPECT_TRUE(fs::exists(work / fileName));
        std::ofstream(work / fileName, std::ios::binary | std::ios::app) << " again";
        ui.answer(kFolderDialog, [](plat::DialogDriver& d) { d.press(kFolderDialogOk); });
        EXPECT_EQ(run(kCheckIn, doc), S_OK) << ::testing::PrintToString(ui.failures());
        EXPECT_FALSE(fs::exists(work / fileName)) << "the check-in took the local copy";
        hf::Connection repository;
        repository.connect(kLibrary, kAdmin, screentest::kPassword);
        EXPECT_FALSE(repository.itemFromPid(doc.id.holdfast.achItemId)->isCheckedOut());
        const auto seen = shown();
        return std::count(seen.begin(), seen.end(), kFolderDialog);
    }
};

TEST_F(ActionFollowUp, SetInTheActionEditorItRunsAfterACheckIn)
{
    actionWithOption("Filed Check In", kCheckIn, 0, kFolderAssignment);
    rebuildCache();
    EXPECT_EQ(foldersAskedAfterACheckIn("pump-log.txt"), 1) << ::testing::PrintToString(shown());
}

class DefaultAction : public ActionFollowUp {};

// The check-in's default action, opened from its node and changed, is the
// one every check-in of a class without an action of its own runs by.
TEST_F(DefaultAction, ChangedInTheEditorItDrivesEveryCheckInOfAClassWithoutItsOwn)
{
    const std::string name = areaString(defaultActionName(kCheckIn));
    ui.answerMessageBoxes(plat::IDOK);   // not stored yet: the read says so
    setActionOption(name.c_str(), kCheckIn, 0, kFolderAssignment, true);
    rebuildCache();
    EXPECT_EQ(foldersAskedAfterACheckIn("valve-log.txt"), 1) << ::testing::PrintToString(shown());
}

class DocumentNumbering : public ConfiguredClient {
protected:
    // A file added as a desktop's user adds it: the new-document form asks
    // for the class. The new document's id.
    DocId addThroughTheClient(const std::string& fileName)
    {
        const fs::path folder = qantest::freshFolder("to-add");
        std::ofstream(folder / fileName, std::ios::binary) << "an invoice";
        ui.answerOnce(kNewDocForm, [](plat::DialogDriver& d) {
            EXPECT_TRUE(d.selectText(kNewDocClassField, kClass));
            d.press(kNewDocOk);
        });
        DmObj* object = screentest::newObject(vyxDmObjTypeDmCmd);
        auto* cmd = reinterpret_cast<DmCmd*>(object);
        cmd->cmdId = 4;
        setWord(cmd, kCmdFlags, kMenuFlags);
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(cmd) + kDmCmdLocalFile, 261, (folder / fileName).c_str());
        EXPECT_EQ(process(nullptr, cmd), S_OK) << ::testing::PrintToString(ui.failures());
        const DocId made = *reinterpret_cast<const DocId*>(reinterpret_cast<const BYTE*>(cmd) + kCmdDocArea);
        vyxdmobj_ObjectAllocFree(&object);
        return made;
    }
    static constexpr UINT kNewDocForm = 13650;
    static constexpr int kNewDocOk = 13651;
    static constexpr int kNewDocClassField = 13691;
    static constexpr std::size_t kCmdDocArea = 2328;
};

TEST_F(DocumentNumbering, ASchemeMadeInTheEditorNumbersTheNextDocumentsAdded)
{
    constexpr const char* kScheme = "Invoice Numbers";
    ASSERT_TRUE((newConfiguration<NumberingDialog, DocNumberCfg>(kNumberingDialog, vyxDmObjTypeDocNumberCfg,
                                                                   [&](plat::DialogDriver& d) {
        d.type(kNmName, kScheme);
        ASSERT_TRUE(d.select(kNmTabs, 1));
        ASSERT_TRUE(d.select(kNmKind, itemWithData(d, kNmKind, 1)));     // numeric
        ASSERT_TRUE(d.select(kNmLength, itemWithData(d, kNmLength, 6)));
        EXPECT_EQ(d.text(kNmSample), "000001");
        d.press(plat::IDOK);
    })));
    // The class numbers its documents by the scheme into their description.
    ASSERT_TRUE((editConfiguration<ClassDialog, ClassCfg>(kClassDialog, vyxDmObjTypeClassCfg,
                                                            [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.select(kClTabs, tabNamed(d, kClTabs, "Numbering")));
        d.setCheck(kClNumberingOn, true);
        EXPECT_TRUE(d.selectText(kClNumberProperty, "Description"));
        EXPECT_TRUE(d.selectText(kClNumberScheme, kScheme));
        d.press(plat::IDOK);
    }, kClass)));
    // Its add asks for the number.
    constexpr DWORD kDrawNumber = 1u << 6;   // of the second option word
    actionWithOption("Numbered Add", 4, 1, kDrawNumber);
    rebuildCache();

    const DocId first = addThroughTheClient("invoice-a.txt");
    const DocId second = addThroughTheClient("invoice-b.txt");
    ASSERT_NE(first.id.holdfast.achItemId[0], '\0') << ::testing::PrintToString(shown());
    ASSERT_NE(second.id.holdfast.achItemId[0], '\0');
    EXPECT_EQ(attributeOf(first, "Description"), "000001");
    EXPECT_EQ(attributeOf(second, "Description"), "000002") << "the next number";
}

class DependentList : public ConfiguredClient {
protected:
    void valueList(const char* name, std::initializer_list<const char*> values)
    {
        ASSERT_TRUE((newConfiguration<ValueListDialog, CvlListCfg>(kValueListDialog, vyxDmObjTypeCvlListCfg,
                                                                     [&](plat::DialogDriver& d) {
            d.type(kVlName, name);
            for (const char* value : values) {
                d.type(kVlValue, value);
                d.press(kVlAdd);
            }
            d.press(plat::IDOK);
        }))) << name;
    }
    // The starter's properties form: the title, the author, the description.
    static constexpr UINT kProfileForm = 13600;
    static constexpr int kProfileOk = 13601;
    static constexpr int kTitleField = 12000;
    static constexpr int kAuthorField = 12006;
    static constexpr int kDescriptionField = 12012;
    static constexpr const char* kPropertiesAction = "RZ - Modify";
};

TEST_F(DependentList, AListLinkMadeInTheEditorsDrivesTheDependentFieldOfThePropertiesForm)
{
    valueList("Teams", {"Pumps team", "Valves team"});
    valueList("Pump Parts", {"Impeller", "Casing"});
    valueList("Valve Parts", {"Gate", "Ball"});
    // The author is chosen from the teams; the description from the parts
    // of the team chosen.
    ASSERT_TRUE((newConfiguration<ListLinkDialog, CvlLinkCfg>(kListLinkDialog, vyxDmObjTypeCvlLinkCfg,
                                                                [&](plat::DialogDriver& d) {
        d.type(kLlName, "Team Link");
        EXPECT_TRUE(d.selectText(kLlProperty, "Author"));
        EXPECT_TRUE(d.selectText(kLlValueList, "Teams"));
        d.press(plat::IDOK);
    })));
    ASSERT_TRUE((newConfiguration<ListLinkDialog, CvlLinkCfg>(kListLinkDialog, vyxDmObjTypeCvlLinkCfg,
                                                                [&](plat::DialogDriver& d) {
        d.type(kLlName, "Part Link");
        EXPECT_TRUE(d.selectText(kLlProperty, "Description"));
        d.press(kLlDependent);
        EXPECT_TRUE(d.selectText(kLlParent, "Author"));
        const std::pair<const char*, const char*> mappings[] = {{"Pumps team", "Pump Parts"},
                                                                {"Valves team", "Valve Parts"}};
        for (const auto& [team, parts] : mappings) {
            d.type(kLlParentValue, team);
            EXPECT_TRUE(d.selectText(kLlValueList, parts));
            d.press(kLlAddMapping);
        }
        EXPECT_EQ(d.items(kLlTable).size(), 2u);
        d.press(plat::IDOK);
    })));
    // The class's properties action, with both dropped on its value-list links.
    link({{kClassKind, kClass}, {vyxDmObjTypeActionCfg, kPropertiesAction}});
    for (const char* listLink : {"Team Link", "Part Link"})
        link({{kClassKind, kClass}, {vyxDmObjTypeActionCfg, kPropertiesAction}, {vyxDmObjTypeCvlLinkCfg, listLink}});
    rebuildCache();

    DocId doc = addDocument("pump-report.txt", "a report");
    std::vector<std::string> authors, pumpParts, valveParts;
    ui.answerOnce(kProfileForm, [&](plat::DialogDriver& d) {
        d.type(kTitleField, "Pump report");
        authors = d.items(kAuthorField);
        EXPECT_TRUE(d.selectText(kAuthorField, "Pumps team"));
        pumpParts = d.items(kDescriptionField);
        EXPECT_TRUE(d.selectText(kAuthorField, "Valves team"));
        valveParts = d.items(kDescriptionField);
        EXPECT_TRUE(d.selectText(kDescriptionField, "Ball"));
        d.press(kProfileOk);
    });
    EXPECT_EQ(run(30, doc), S_OK) << ::testing::PrintToString(ui.failures());
    EXPECT_EQ(authors, (std::vector<std::string>{"Pumps team", "Valves team"}));
    EXPECT_EQ(pumpParts, (std::vector<std::string>{"Impeller", "Casing"}));
    EXPECT_EQ(valveParts, (std::vector<std::string>{"Gate", "Ball"})) << "the list follows the author chosen";
    EXPECT_EQ(attributeOf(doc, "Author"), "Valves team");
    EXPECT_EQ(attributeOf(doc, "Description"), "Ball");
}

} // namespace
