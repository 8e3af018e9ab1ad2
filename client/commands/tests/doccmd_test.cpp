// The commands that put, change and remove documents, end to end against a
// Holdfast library on disk (real driver, command runner, transfer
// component, server commands): add, create, delete, update library,
// properties, revise and compound-document links; their dialogs driven
// headless and rendered by the Qt view.

#include "client/commands/doccmd.h"
#include "client/commands/dropcmd.h"
#include "client/commands/optiondlg.h"
#include "client/commands/reportcmd.h"
#include "client/commands/tests/clcmdtest.h"

#include "core/objects/files/tracking.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/util/msg/dmmsg.h"
#include "library/cadf/extfile.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/file.h"
#include "platform/filedialog.h"
#include "platform/module.h"
#include "server/commands/documents/tests/cdtwstest.h"
#include "client/commands/tests/clscreen.h"
#include "tests/support/ui_script.h"

#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using namespace clcmdtest;
using clcmd::flag::kInteractive;
using clcmd::flag::kPerDocument;
using clcmd::flag::kWholeList;

namespace {

constexpr const char* kSheet = "Sheet";     // class of Drawing documents (with a file)
constexpr const char* kNotes = "Notes";   // class of Note items (no file)

// Opened in binary so that the bytes compare as they were written. A file that cannot be opened
// gives an empty string and no error, so a test that expects text fails on the comparison.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A Holdfast repository with the item types Drawing and Note, the classes
// Sheet and Notes in the library and in the client cache, and the library
// record logged in as the administrator with its driver active.
class DocLibrary {
public:
    // The steps build on each other: the driver module is loaded, the item types are defined over
    // the direct connection, the record logs in, the library is activated, and only then are
    // configuration objects written, since write() goes through the active driver. The checks here
    // are expectations because a constructor cannot return from a fatal assertion, so a test goes
    // on after a failure here.
    explicit DocLibrary(const std::string& repository, bool sessionLog = false) : name(repository)
    {
        // Static, so the module is loaded by the first DocLibrary of the process and the handle is
        // kept for those that follow.
        static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
        EXPECT_TRUE(pinned) << plat::moduleErrorText();
        lib = holdfastLibrary(repository);
        // A second way into the repository beside the record in lib. The checks of exists(),
        // count() and title() go through it, so they see what is stored and not what a command
        // reports.
        repo.connect(repository, kAdmin, kAdminPassword);
        cdtwstest::defineDrawings(repo);
        hf::ItemTypeDef note;
        note.name = "Note";
        note.attributes = {{"DcTitle"}};
        repo.definitions().addItemType(note);

        vyxdmobj_SessionSetUserGroupPassword(&lib->login, kAdmin, nullptr, kAdminPassword, 0);
        clcmd::CommandRecord login(vyxLibTypeHoldfastMgr, 23);
        clcmd::setWordAt(login.get(), clcmd::kCmdData1, 6);
        EXPECT_EQ(vyxlogincmd_cmdLogin(login.get(), {}, lib.get()), S_OK);
        if (sessionLog) {
            // The log is named after the repository, so logFile() finds it again: delete_many
            // writes delete_many.log. A log left by an earlier run is removed, because
            // countLines() would count its lines too.
            lib->session.lSessionLog = 1;
            vyxutil_utlSafeStrcpy(lib->session.achSessionLogFile, sizeof lib->session.achSessionLogFile,
                                  (repository + ".log").c_str());
            fs::remove(logFile());
        }
        EXPECT_EQ(vyxlibmg_libraryObjectActivate(lib.get(), 0, {}), S_OK);

        // The configuration: in the library and in the client cache.
        Object library(vyxDmObjTypeLibCfg, "Library Configuration");
        write(library.object);
        for (auto [cls, itemType] : {std::pair{kSheet, "Drawing"}, std::pair{kNotes, "Note"}}) {
            Object c(vyxDmObjTypeClassCfg, cls);
            // Ties the class to its item type: documents of class Sheet become Drawing items and
            // those of class Notes become Note items. That is why the tests add by class and count
            // by item type.
            vyxutil_utlSafeStrcpy(c.as<ClassCfg>()->lib.achHoldfast, 256, itemType);
            c.as<ClassCfg>()->dwMode = 2;
            write(c.object);
        }
        utlVyxList definitions{};
        // Two attributes of the item types and the repository's version number.
        struct Property {
            const char* name;
            const char* shown;
            DWORD word;   // bit 15: a property of the repository itself; bits 3-10: the data type
        };
        // The data type starts at bit 3, so the type number is shifted by three: a type of 5 would
        // be stored as 40. VERSIONID adds bit 15 on top of the same type.
        const DWORD text = static_cast<DWORD>(hf::kAttrVarChar) << 3;
        for (const Property& p : {Property{"DcTitle", "Title", text}, Property{"FileName", "File name", text},
                                  Property{"VERSIONID", "Version", text | (1u << 15)}}) {
            Object def(vyxDmObjTypeDocPropDef, p.name);
            def.setText(kPropDefDisplayName, 65, p.shown);
            def.setWord(kPropDefValueSize, 64);
            def.setWord(kPropDefLibTypeWord, p.word);
            vyxdmobj_ObjectListAddObject(&definitions, def.object);
        }
        EXPECT_EQ(vyxcache_serverWriteObjectList(&definitions, name.c_str(), vyxDmObjTypeDocPropDef, nullptr,
                                                 &kNeverCheck, 0),
                  S_OK);
        vyxdmobj_ObjectListFree(&definitions);
    }
    ~DocLibrary()
    {
        // Undoes the constructor backwards: the driver that was activated after the login is
        // released before the logout. ClientLibFree comes last while the record still exists; the
        // unique_ptr deletes the record itself afterwards.
        vyxlibmg_libraryObjectRelease(lib.get());
        vyxlibmg_libraryLogout(lib.get());
        vyxdmobj_ClientLibFree(lib.get());
    }

    fs::path logFile() const { return qantest::dataHome() / "log" / (name + ".log"); }

    // Writes a configuration object through the driver and into the cache.
    void write(DmObj* object)
    {
        cdtwstest::writeObject(lib->pIVyxDmsLibrary.get(), object);
        ASSERT_EQ(vyxcache_serverWriteObject(object, name.c_str(), &kNeverCheck, 0), S_OK);
    }

    // A document of the class through the command runner: with the file
    // when one is given, else a Note item.
    DocId add(const std::string& title, const fs::path& file = {})
    {
        // The presence of a file decides three things together: the command (4 adds a file, 6
        // creates without one), the class, and the class text written into the id at the end. The
        // three have to agree, or the id would name another class than the one the document went
        // into.
        clcmd::CommandRecord add(vyxLibTypeHoldfastMgr, file.empty() ? 6 : 4);
        clcmd::setFieldText(add.get(), clcmd::kCmdClassName, 65, file.empty() ? kNotes : kSheet);
        clcmd::setFieldText(add.get(), kDmCmdLocalFile, 261, file.string());
        DmObj* profile = profileWithTitle(title);
        // The slot only borrows the profile. It is released after the command and before the
        // profile is freed, so the record holds no pointer to it when it ends; the tests below
        // that attach a profile keep the same order.
        add.get()->pProfile = plat::Slot<DmObj>::adopt(profile);
        EXPECT_EQ(vyxlbcmd_cmdProcessDocumentCmd(nullptr, add.get(), nullptr, 0, {}, lib.get()), S_OK)
            << title;
        add.get()->pProfile.release();
        vyxdmobj_ObjectAllocFree(&profile);
        // The class goes with the id, as in the desktop's rows.
        DocId id = *reinterpret_cast<const DocId*>(clcmd::textAt(add.get(), kDmCmdDocId));
        vyxutil_utlSafeStrcpy(id.achDisplay2, sizeof id.achDisplay2, file.empty() ? kNotes : kSheet);
        return id;
    }

    // The caller owns the result and frees it with vyxdmobj_ObjectAllocFree. It starts as a blank
    // profile for this library, and the title is the one value set here.
    DmObj* profileWithTitle(const std::string& title) const
    {
        DmObj* profile = nullptr;
        vyxdmobj_ObjectAllocInitialize(&profile, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocProfile, nullptr);
        vyxcache_clientCreateBlankDocProfile(profile, 0, lib.get());
        vyxdmobj_DocProfileSetAttrValue(title.c_str(), "DcTitle", profile);
        return profile;
    }

    // Asks by item id without a version, for example /Drawing[@ITEMID = "X"]. The type is part of
    // the question: the id of a Note is found only when "Note" is passed as itemType.
    bool exists(const DocId& id, const char* itemType = "Drawing")
    {
        return !repo.evaluate(std::string("/") + itemType + "[@ITEMID = \"" + id.id.holdfast.achItemId + "\"]",
                              hf::kQueryLanguage, {})
                    .empty();
    }
    std::size_t count(const char* itemType)
    {
        return repo.evaluate(std::string("/") + itemType, hf::kQueryLanguage, {}).size();
    }
    std::string title(const DocId& id)
    {
        auto item = repo.itemFromPid(id.id.holdfast.achItemId, id.id.holdfast.achVersion);
        item->retrieve(hf::kRetrieveAttributes);
        return item->attribute("DcTitle").asText();
    }
    // What a copy (13) of the document brings into a fresh folder.
    std::string content(const DocId& id)
    {
        // Fetches the content through a real copy command, so the result is what a user would get.
        // The file is looked up under the name in the id, in a folder made for this call, so an
        // earlier copy cannot stand in for it; when nothing arrives the result is empty.
        clcmd::CommandRecord copy(vyxLibTypeHoldfastMgr, 13);
        std::memcpy(clcmd::textAt(copy.get(), kDmCmdDocId), &id, sizeof id);
        const fs::path into = qantest::freshFolder("copy");
        clcmd::setFieldText(copy.get(), kDmCmdWorkingFolder, 261, into.string());
        EXPECT_EQ(vyxlbcmd_cmdProcessDocumentCmd(nullptr, copy.get(), nullptr, 0, {}, lib.get()), S_OK);
        return readFile(into / id.achFileName);
    }

    std::string name;
    std::unique_ptr<ClientLib> lib;
    hf::Connection repo;
};

// Replaces the whole flag word, it does not add to it. The flags stay in the record after the
// call: a test that later passes the same record with get() still runs with them.
DmCmd* flags(clcmd::CommandRecord& record, DWORD set)
{
    clcmd::setWordAt(record.get(), clcmd::kCmdFlags, set);
    return record.get();
}

// Counts lines and not occurrences: a line with the text twice counts once. A file that is missing
// counts as 0.
std::size_t countLines(const fs::path& file, const std::string& text)
{
    std::ifstream in(file);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);)
        n += line.find(text) != std::string::npos;
    return n;
}

} // namespace

// ---- Add ------------------------------------------------------------------------------------

TEST(AddCommand, AFileGoesIntoTheLibraryAndLeavesTheWorkingFolder)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    DocLibrary library("add_file");
    const fs::path work = qantest::freshFolder("add-work");
    const fs::path file = work / "pump.dwg";
    std::ofstream(file, std::ios::binary) << "pump drawing";

    clcmd::CommandRecord add(vyxLibTypeHoldfastMgr, 4);
    clcmd::setFieldText(add.get(), kDmCmdLocalFile, 261, file.string());
    clcmd::setFieldText(add.get(), clcmd::kCmdClassName, 65, kSheet);
    DmObj* profile = library.profileWithTitle("pump layout");
    add.get()->pProfile = plat::Slot<DmObj>::adopt(profile);
    // Sent through the general command processor with no documents handed in: the record itself
    // carries the file, the class and the profile.
    ASSERT_EQ(vyxmaincmd_cmdProcess(nullptr, flags(add, kWholeList), nullptr, {}, library.lib.get()), S_OK);
    add.get()->pProfile.release();
    vyxdmobj_ObjectAllocFree(&profile);

    // The command writes the id of the new document back into its own record, and the checks below
    // depend on it.
    const DocId id = *reinterpret_cast<const DocId*>(clcmd::textAt(add.get(), kDmCmdDocId));
    ASSERT_TRUE(library.exists(id));
    EXPECT_EQ(library.title(id), "pump layout");
    EXPECT_STREQ(id.achFileName, "pump.dwg");
    EXPECT_EQ(library.content(id), "pump drawing");
    EXPECT_FALSE(fs::exists(file)) << "the added file leaves the working folder";
}

TEST(AddCommand, ABadFileChangesNothing)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    DocLibrary library("add_bad");
    const fs::path work = qantest::freshFolder("add-bad");
    const std::size_t before = library.count("Drawing");

    // A local file that is not there: said so, nothing added.
    clcmd::CommandRecord missing(vyxLibTypeHoldfastMgr, 4);
    clcmd::setFieldText(missing.get(), kDmCmdLocalFile, 261, (work / "gone.dwg").string());
    clcmd::setFieldText(missing.get(), clcmd::kCmdClassName, 65, kSheet);
    EXPECT_NE(vyxmaincmd_cmdProcess(nullptr, flags(missing, kWholeList), nullptr, {}, library.lib.get()), S_OK);
    EXPECT_EQ(ui.windows().size(), 1u) << "one error shown";

    // A new file name that names folders or leaves the working folder.
    for (const char* name : {"../outside.dwg", "sub/inner.dwg", ".."}) {
        const fs::path file = work / "plan.dwg";
        std::ofstream(file) << "plan";
        // A script of its own for each name, so the one-time answer to the rename dialog is set
        // anew and cannot be used up by the name before.
        qantest::UiScript named;
        answerErrors(named);
        named.answerOnce(clcmd::kRenameDialog, [&](plat::DialogDriver& d) {
            d.type(clcmd::kRenameNew, name);
            d.press(clcmd::kRenameApply);
        });
        clcmd::CommandRecord add(vyxLibTypeHoldfastMgr, 4);
        clcmd::setFieldText(add.get(), kDmCmdLocalFile, 261, file.string());
        clcmd::setFieldText(add.get(), clcmd::kCmdClassName, 65, kSheet);
        clcmd::setWordAt(add.get(), clcmd::kCmdActionOptions, clcmd::action::kAskNewFileName);
        EXPECT_EQ(vyxaddcmd_cmdAddFile(nullptr, flags(add, clcmd::flag::kSilent), {}, library.lib.get()),
                  plat::hresult(0x80044A2C))
            << name;
        EXPECT_TRUE(fs::exists(file)) << name << ": the local file stays";
        // Seen from the working folder, ../outside.dwg is outside.dwg in its parent, so this is
        // where a file would turn up if that name were followed.
        EXPECT_FALSE(fs::exists(work.parent_path() / "outside.dwg")) << name;
    }
    EXPECT_EQ(library.count("Drawing"), before) << "nothing was added";
}

TEST(CreateCommand, ADocumentWithoutContentFromTheClass)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DocLibrary library("create_note");
    clcmd::CommandRecord create(vyxLibTypeHoldfastMgr, 6);
    DmObj* profile = library.profileWithTitle("meeting");
    create.get()->pProfile = plat::Slot<DmObj>::adopt(profile);
    utlVyxList refresh{};
    // No class is preset, so the create fails although a profile with a title is attached. The
    // refresh list is used again for the second create, so the count of 1 below also says that the
    // failed one left no entry.
    EXPECT_NE(vyxaddcmd_cmdCreate(&refresh, create.get(), nullptr, {}, library.lib.get()), S_OK);
    create.get()->pProfile.release();
    vyxdmobj_ObjectAllocFree(&profile);
    // Without a class the library has nowhere to put it; with the preset class it does.
    EXPECT_EQ(library.count("Note"), 0u);
    clcmd::CommandRecord second(vyxLibTypeHoldfastMgr, 6);
    clcmd::setFieldText(second.get(), clcmd::kCmdClassName, 65, kNotes);
    profile = library.profileWithTitle("minutes");
    second.get()->pProfile = plat::Slot<DmObj>::adopt(profile);
    EXPECT_EQ(vyxaddcmd_cmdCreate(&refresh, second.get(), nullptr, {}, library.lib.get()), S_OK);
    second.get()->pProfile.release();
    vyxdmobj_ObjectAllocFree(&profile);
    EXPECT_EQ(library.count("Note"), 1u);
    ASSERT_EQ(refresh.dwNumInList, 1u);
    EXPECT_EQ(library.title(static_cast<const DocId*>(refresh.pArray.get())[0]), "minutes");
    vyxdmobj_DocIdListFree(&refresh);
}

namespace {

// Records the follow-up commands that reach the processor, in order.
struct FollowUpRecorder {
    std::vector<LONG> seen;
    std::vector<DWORD> flags;
    // Takes over the handlers of the four follow-up commands: 20 is the folder assignment, 39
    // security, 28 and 35 are print and rendition. The commands are only noted and answered with
    // S_OK, so the command under test sees each follow-up succeed and nothing stops it from going
    // on to the next.
    FollowUpRecorder()
    {
        for (LONG id : {20, 28, 35, 39})
            clcmd::setHandler(id, [this](const clcmd::HandlerCall& c) {
                seen.push_back(c.cmd->cmdId);
                flags.push_back(clcmd::cmdFlags(c.cmd));
                return S_OK;
            }, clcmd::Needs::kDocuments);
    }
    // The handlers capture this recorder, so they have to be taken off before it ends. An empty
    // handler does that, also when an assertion leaves the test early.
    ~FollowUpRecorder()
    {
        for (LONG id : {20, 28, 35, 39})
            clcmd::setHandler(id, {});
    }
};

} // namespace

TEST(AddCommand, FollowUpsRunInOrderAndOnlyForContentWherePrintAndRenditionNeedIt)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    DocLibrary library("add_followups");
    const DWORD all = clcmd::action::kFolderAssign | clcmd::action::kSecurity | clcmd::action::kPrint |
                      clcmd::action::kRendition | clcmd::action::kKeepLocalFile;
    {
        FollowUpRecorder recorder;
        const fs::path file = qantest::freshFolder("followups") / "frame.dwg";
        std::ofstream(file) << "frame";
        clcmd::CommandRecord add(vyxLibTypeHoldfastMgr, 4);
        clcmd::setFieldText(add.get(), kDmCmdLocalFile, 261, file.string());
        clcmd::setFieldText(add.get(), clcmd::kCmdClassName, 65, kSheet);
        clcmd::setWordAt(add.get(), clcmd::kCmdActionOptions, all);
        ASSERT_EQ(vyxaddcmd_cmdAddFile(nullptr, flags(add, clcmd::flag::kSilent), {}, library.lib.get()), S_OK);
        // The order is part of the check: folders, security, then the two that need content. The
        // order of the ids in the recorder's loop has no effect on it, since the list grows as the
        // commands arrive.
        EXPECT_EQ(recorder.seen, (std::vector<LONG>{20, 39, 28, 35}));
        ASSERT_EQ(recorder.flags.size(), 4u);
        // Only these four bits are compared; others may be set. The add itself runs silent, yet
        // both follow-ups are interactive: the folder assignment comes with the whole-list bit,
        // the security command with the menu bit instead.
        EXPECT_EQ(recorder.flags[0] & (kPerDocument | kWholeList | kInteractive | clcmd::flag::kFromMenu),
                  kPerDocument | kWholeList | kInteractive)
            << "folder assignment";
        EXPECT_EQ(recorder.flags[1] & (kPerDocument | kWholeList | kInteractive | clcmd::flag::kFromMenu),
                  kPerDocument | kInteractive | clcmd::flag::kFromMenu)
            << "security";
        EXPECT_TRUE(fs::exists(file)) << "the action keeps the local file";
    }
    {
        FollowUpRecorder recorder;
        clcmd::CommandRecord create(vyxLibTypeHoldfastMgr, 6);
        clcmd::setFieldText(create.get(), clcmd::kCmdClassName, 65, kNotes);
        clcmd::setWordAt(create.get(), clcmd::kCmdActionOptions, all);
        ASSERT_EQ(vyxaddcmd_cmdCreate(nullptr, create.get(), nullptr, {}, library.lib.get()), S_OK);
        EXPECT_EQ(recorder.seen, (std::vector<LONG>{20, 39})) << "no print or rendition without content";
    }
}

TEST(AddCommand, ADropListGoesToTheDropHandling)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    DocLibrary library("add_dropped");
    const fs::path folder = qantest::freshFolder("add-dropped");
    for (const char* name : {"gear.dwg", "shaft.dwg"})
        std::ofstream(folder / name, std::ios::binary) << name;
    const std::size_t before = library.count("Drawing");

    // A folder dropped on the library.
    VyxDragDropEvent drop{};
    // The event has two sides: its own item is the target, here the library, and the items list
    // holds what is dropped on it. The dropped item names a folder, and the add takes the files
    // inside it.
    drop.item.dwFlags = clcmd::drop::kItemLibrary;
    clcmd::setFieldText(&drop.item, clcmd::drop::kItemLibraryName, 65, library.name);
    DragDropItem dropped{};
    dropped.dwFlags = clcmd::drop::kItemFileSystem;
    dropped.dwKind = 1;
    clcmd::setFieldText(&dropped, clcmd::drop::kItemLibraryName, 65, library.name);
    clcmd::setFieldText(&dropped, offsetof(DragDropItem, achPath), 261, folder.string());
    ASSERT_EQ(vyxdmobj_DragDropItemListAddItem(&drop.items, &dropped), S_OK);

    clcmd::CommandRecord add(vyxLibTypeHoldfastMgr, 4);
    clcmd::setFieldText(add.get(), clcmd::kCmdClassName, 65, kSheet);
    // The field holds the event as a slot. It points to the local drop, so it is released further
    // down before the record ends, and the items are freed by the test.
    auto* list = reinterpret_cast<plat::Slot<VyxDragDropEvent>*>(clcmd::textAt(add.get(), clcmd::kCmdDropItems));
    *list = plat::Slot<VyxDragDropEvent>::adopt(&drop);
    EXPECT_EQ(vyxmaincmd_cmdProcess(nullptr, flags(add, kWholeList), nullptr, {}, library.lib.get()), S_OK);
    EXPECT_EQ(library.count("Drawing"), before + 2) << "both files of the folder were added";
    EXPECT_FALSE(fs::exists(folder / "gear.dwg"));

    // A list that is gone: nothing is added.
    list->release();
    // After the release the field gets a value that no event was stored under. The command has to
    // fail, and the count stays at before + 2 from the first run.
    clcmd::setWordAt(add.get(), clcmd::kCmdDropItems, 0xFFFFFF);
    EXPECT_NE(vyxmaincmd_cmdProcess(nullptr, flags(add, kWholeList), nullptr, {}, library.lib.get()), S_OK);
    EXPECT_EQ(library.count("Drawing"), before + 2);
    vyxdmobj_DragDropItemListFree(&drop.items);
}

TEST(AddByClass, TheChosenClassDecidesWhetherAFileComesAlong)
{
    // Two classes are stored that differ in what matters to the dialog: Plain leads to an item
    // type without content, while Cycled has a mode that needs a start state and names none.
    Object plain(vyxDmObjTypeClassCfg, "Plain");
    plain.setText(1412, 65, "PlainItems");
    plain.store();
    Object items(vyxDmObjTypeHFItemTypeCfg, "PlainItems");
    items.setWord(500, 0);   // items without content
    items.store();
    Object cycled(vyxDmObjTypeClassCfg, "Cycled");
    cycled.as<ClassCfg>()->dwMode = 1;   // a lifecycle, but no state documents may start in
    cycled.store();
    // Both names are listed, so Cycled is left out of the dialog because of its mode and not
    // because its name is unknown. A fatal assertion ends only the function it stands in; the
    // macro passes the failure on and ends this test as well.
    ASSERT_NO_FATAL_FAILURE(storeNames(vyxDmObjTypeClassCfg, {"Plain", "Cycled"}));
    auto lib = libraryRecord(true);
    qantest::UiScript ui;
    ui.answerOnce(clcmd::kAddClassSelectDialog, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(clcmd::addclass::kClass), std::vector<std::string>{"Plain"});
        EXPECT_EQ(d.text(clcmd::addclass::kClass), "Plain") << "the one class offered comes chosen";
        EXPECT_TRUE(d.enabled(clcmd::addclass::kOk));
        EXPECT_FALSE(d.visible(clcmd::addclass::kNoFile)) << "Brixom only";
        d.select(clcmd::addclass::kClass, 0);
        EXPECT_TRUE(d.press(clcmd::addclass::kOk));
    });
    clcmd::AddClassSelectDialog dialog(lib.get());
    ASSERT_EQ(dialog.doModal(), plat::IDOK);
    EXPECT_EQ(dialog.className, "Plain");
    // The user is not asked about this: the flag follows from the item type of the class,
    // PlainItems, whose word was stored as 0.
    EXPECT_TRUE(dialog.withoutFile);

    // Cancelled: nothing is added.
    ui.answerOnce(clcmd::kAddClassSelectDialog, [](plat::DialogDriver& d) { d.press(plat::IDCANCEL); });
    clcmd::CommandRecord byClass(vyxLibTypeHoldfastMgr, 66);
    EXPECT_EQ(vyxaddcmd_cmdAddByClass(nullptr, byClass.get(), {}, lib.get()), E_FAIL);
}

// ---- Delete ------------------------------------------------------------------------------------

TEST(DeleteCommand, HundredAndTwentyDocumentsGoInThreeCalls)
{
    qantest::UiScript ui;
    DesktopStandIn desktop;
    // The session log is on because the test reads the number of server calls from it; the
    // repository shows only that the documents are gone.
    DocLibrary library("delete_many", /*sessionLog*/ true);
    std::vector<DocId> ids;
    for (int i = 0; i < 120; ++i)
        ids.push_back(library.add("note " + std::to_string(i)));
    ASSERT_EQ(library.count("Note"), 120u);
    DocList list(ids);

    // Declined: nothing goes.
    ui.answerMessageBoxes(plat::IDNO);
    clcmd::CommandRecord declined(vyxLibTypeHoldfastMgr, 18);
    // Saying No is not a failure: the command answers S_OK as after a real delete, so only the
    // count tells the two apart.
    EXPECT_EQ(vyxdeletecmd_cmdDelete(nullptr, &list.list, declined.get(), {}, library.lib.get()), S_OK);
    EXPECT_EQ(library.count("Note"), 120u);

    ui.answerMessageBoxes(plat::IDYES);
    clcmd::CommandRecord remove(vyxLibTypeHoldfastMgr, 18);
    EXPECT_EQ(vyxdeletecmd_cmdDelete(nullptr, &list.list, remove.get(), {}, library.lib.get()), S_OK);
    EXPECT_EQ(library.count("Note"), 0u);
    // 120 documents make 50 + 50 + 20, three calls. The log also covers the declined command,
    // which therefore made no such call.
    EXPECT_EQ(countLines(library.logFile(), "vyxcdtws_deleteDocIdList - start"), 3u) << "batches of 50, 50 and 20";
    EXPECT_EQ(ui.messageBoxes().size(), 2u);

    // Silent without the confirmation bit: no question.
    const std::size_t boxes = ui.messageBoxes().size();
    DocList one({library.add("last")});
    clcmd::CommandRecord silent(vyxLibTypeHoldfastMgr, 18);
    EXPECT_EQ(vyxdeletecmd_cmdDelete(nullptr, &one.list, flags(silent, clcmd::flag::kSilent), {}, library.lib.get()),
              S_OK);
    EXPECT_EQ(ui.messageBoxes().size(), boxes);
    EXPECT_EQ(library.count("Note"), 0u);
    DocList empty;
    // The record still carries the silent flag from the call before. An empty list is an error and
    // not a successful delete of nothing.
    EXPECT_EQ(vyxdeletecmd_cmdDelete(nullptr, &empty.list, silent.get(), {}, library.lib.get()), E_FAIL);
}

// The question names what it deletes, by the file names the rows show,
// and keeps them unless Yes is chosen: No is its default button.
TEST(DeleteCommand, TheQuestionNamesTheDocumentsItDeletes)
{
    qantest::UiScript ui;
    DesktopStandIn desktop;
    DocLibrary library("delete_named");
    // The file name is written only into the local id; the Note in the library has no file. A name
    // in the question therefore comes from the rows handed in and not from the repository.
    const auto named = [&](const std::string& title, const char* file) {
        DocId id = library.add(title);
        vyxutil_utlSafeStrcpy(id.achFileName, sizeof id.achFileName, file);
        return id;
    };
    std::vector<DocId> seven;
    for (int i = 1; i <= 7; ++i)
        seven.push_back(named("part " + std::to_string(i), ("part" + std::to_string(i) + ".dwg").c_str()));
    // With seven documents five are named and the other 7 - 5 = 2 become "and 2 more". Without a
    // file name the question falls back to a sentence without name or number, even for one
    // document.
    const struct {
        const char* what;
        std::vector<DocId> ids;
        const char* asked;
    } cases[] = {
        {"one", {named("plan", "plan.dwg")}, "Delete the document plan.dwg from the library?"},
        {"two", {seven[0], seven[1]}, "Delete the 2 selected documents from the library: part1.dwg, part2.dwg?"},
        {"seven", seven,
         "Delete the 7 selected documents from the library: part1.dwg, part2.dwg, part3.dwg, part4.dwg, part5.dwg "
         "and 2 more?"},
        {"one without a file name", {named("profile", "")}, "Delete the selected documents from the library?"},
    };
    ui.answerMessageBoxes(plat::IDNO);
    for (const auto& c : cases) {
        DocList list(c.ids);
        // The script keeps the boxes of the whole test, so the question of this case is the one
        // box added since.
        const std::size_t before = ui.messageBoxes().size();
        clcmd::CommandRecord remove(vyxLibTypeHoldfastMgr, 18);
        EXPECT_EQ(vyxdeletecmd_cmdDelete(nullptr, &list.list, remove.get(), {}, library.lib.get()), S_OK) << c.what;
        ASSERT_EQ(ui.messageBoxes().size(), before + 1) << c.what;
        EXPECT_EQ(ui.messageBoxes().back().text, c.asked) << c.what;
        // MB_DEFMASK cuts the default button out of the box type, so the icon and the set of
        // buttons in the other bits do not matter.
        EXPECT_EQ(ui.messageBoxes().back().type & plat::MB_DEFMASK, plat::MB_DEFBUTTON2) << c.what << ": No by default";
    }
    // Seven parts, the plan and the profile: 7 + 1 + 1 = 9 Notes were added. The first two parts
    // appear in two cases but are stored once.
    EXPECT_EQ(library.count("Note"), 9u) << "each answered No: nothing went";
}

TEST(UserDefinedEntry, WithoutAPluginNameNothingRuns)
{
    MenuItem entry{};
    entry.lType = vyxMenuItemTypeUserDefined;
    auto lib = libraryRecord(true);
    EXPECT_EQ(vyxusercmd_cmdUserDefined(&entry, nullptr, {}, nullptr, lib.get(), nullptr), E_FAIL);
    vyxutil_utlSafeStrcpy(entry.area.achText65, 65, "Stamp");
    EXPECT_EQ(vyxusercmd_cmdUserDefined(&entry, nullptr, {}, nullptr, nullptr, nullptr), E_FAIL)
        << "neither a library nor a desktop";
}

// ---- Compound-document links ------------------------------------------------------------------

namespace {

// The children a document has in the library, as command 16 lists them.
std::vector<std::string> childrenOf(const DocId& parent, ClientLib* lib)
{
    // Asks the library through the command itself: the held link is the root, the command hangs
    // the children it finds below it, and they are read back from there. Operation 5 in the first
    // data field lists; the markups test passes 1 there to add.
    clcmd::HeldLink held(clcmd::newLink(&parent, vyxLibTypeHoldfastMgr), vyxLibTypeHoldfastMgr);
    clcmd::CommandBlock filter;
    clcmd::setWordAt(filter.get(), 8, 1);
    clcmd::setWordAt(filter.get(), 288, 16);
    clcmd::setWordAt(filter.get(), 292, 1);
    clcmd::setWordAt(filter.get(), 296, 1);
    clcmd::CommandRecord list(vyxLibTypeHoldfastMgr, 16);
    clcmd::setWordAt(list.get(), clcmd::kCmdData1, 5);
    // Both slots borrow objects that held and filter own, so they are released as soon as the
    // command is done and before the record ends.
    list.get()->pCpDoc = plat::Slot<DmObj>::adopt(held.object());
    list.get()->pBlock = plat::Slot<BYTE>::adopt(filter.get());
    DocList one({parent});
    EXPECT_EQ(vyxcpdoccmd_cmdCpDocManager(nullptr, &one.list, list.get(), {}, lib), S_OK);
    list.get()->pCpDoc.release();
    list.get()->pBlock.release();
    std::vector<std::string> out;
    const CpDoc& root = *held.get();
    for (DWORD i = 0; i < root.children.dwNumInList; ++i) {
        const CpDoc& child = static_cast<const CpDoc*>(root.children.pArray.get())[i];
        out.push_back(child.child.id.holdfast.achItemId);
    }
    // The order in which the library lists links is not part of what the tests check, so the ids
    // are sorted; an expected list of several ids goes through sorted() for the same reason.
    std::sort(out.begin(), out.end());
    return out;
}

std::string item(const DocId& id)
{
    return id.id.holdfast.achItemId;
}

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

TEST(LinkManager, AddedLinksNeverLinkTheDocumentToItselfAndDeleteTakesThemAway)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    DocLibrary library("links_manager");
    const DocId a = library.add("assembly"), b = library.add("bolt");
    desktop.selected.assign({a, b});   // the user picks the document itself too

    ui.answer(clcmd::kLinkPropsDialog, [](plat::DialogDriver& d) { d.press(clcmd::linkprops::kOk); });
    bool reportOffered = false;
    ui.answerOnce(clcmd::kReportDialog, [&](plat::DialogDriver& d) {
        reportOffered = d.checked(clcmd::kReportAllRows) == 1;   // the list's rows, all of them
        d.press(plat::IDCANCEL);
    });
    ui.answerOnce(clcmd::kCpDocManagerDialog, [&](plat::DialogDriver& d) {
        EXPECT_TRUE(d.enabled(clcmd::cpdocmgr::kAdd));
        EXPECT_FALSE(d.enabled(clcmd::cpdocmgr::kDelete)) << "nothing selected";
        EXPECT_EQ(d.items(clcmd::cpdocmgr::kDepth).size(), 2u);
        // The two picked documents are the assembly and the bolt. The assembly is the parent here,
        // so the link to itself is dropped and one row is left.
        EXPECT_TRUE(d.press(clcmd::cpdocmgr::kAdd));
        // Listed again after the add: the one link to the bolt.
        EXPECT_EQ(d.items(clcmd::cpdocmgr::kList), std::vector<std::string>{item(b)});
        // The report command takes the list.
        EXPECT_TRUE(d.press(clcmd::cpdocmgr::kReport));
        EXPECT_TRUE(reportOffered);
        // The parents direction offers one level and no add or delete.
        EXPECT_TRUE(d.select(clcmd::cpdocmgr::kDirection, 1));
        EXPECT_EQ(d.items(clcmd::cpdocmgr::kDepth).size(), 1u);
        EXPECT_FALSE(d.enabled(clcmd::cpdocmgr::kAdd));
        // Back to the children, and listed again, so that there is a row to select: the delete
        // button was disabled at the start and comes on with a selection.
        EXPECT_TRUE(d.select(clcmd::cpdocmgr::kDirection, 0));
        EXPECT_TRUE(d.press(clcmd::cpdocmgr::kListLinks));
        ASSERT_TRUE(d.select(clcmd::cpdocmgr::kList, 0));
        EXPECT_TRUE(d.enabled(clcmd::cpdocmgr::kDelete));
        d.press(clcmd::cpdocmgr::kClose);
    });
    clcmd::CommandRecord manage(vyxLibTypeHoldfastMgr, 16);
    DocList one({a});
    utlVyxList refresh{};
    EXPECT_EQ(vyxcpdoccmd_cmdCpDocManager(&refresh, &one.list, flags(manage, kInteractive), {}, library.lib.get()),
              S_OK);
    EXPECT_EQ(refresh.dwNumInList, 1u);
    vyxdmobj_DocIdListFree(&refresh);
    EXPECT_EQ(childrenOf(a, library.lib.get()), std::vector<std::string>{item(b)});
    EXPECT_TRUE(childrenOf(b, library.lib.get()).empty());

    // Deleting asks nothing and takes the selected link away.
    ui.answerOnce(clcmd::kCpDocManagerDialog, [&](plat::DialogDriver& d) {
        d.press(clcmd::cpdocmgr::kListLinks);
        ASSERT_TRUE(d.select(clcmd::cpdocmgr::kList, 0));
        EXPECT_TRUE(d.press(clcmd::cpdocmgr::kDelete));
        EXPECT_TRUE(d.items(clcmd::cpdocmgr::kList).empty());
        d.press(clcmd::cpdocmgr::kClose);
    });
    // The record is passed without flags(), but it is still interactive from the first call, so
    // the dialog opens again.
    EXPECT_EQ(vyxcpdoccmd_cmdCpDocManager(nullptr, &one.list, manage.get(), {}, library.lib.get()), S_OK);
    EXPECT_TRUE(childrenOf(a, library.lib.get()).empty());
    EXPECT_TRUE(ui.messageBoxes().empty());
}

TEST(LinkManager, SeveralDocumentsLinkEachToTheChosenOnesButNeverBackToAnEarlierParent)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    DocLibrary library("links_multi");
    const DocId a = library.add("a"), b = library.add("b"), c = library.add("c");
    desktop.selected.assign({a, b, c});
    ui.answer(clcmd::kLinkPropsDialog, [](plat::DialogDriver& d) { d.press(clcmd::linkprops::kOk); });
    ui.answerOnce(clcmd::kCpDocMultiDialog, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(clcmd::cpdocmulti::kList).size(), 3u);
        d.press(clcmd::cpdocmulti::kAdd);
        d.press(plat::IDCANCEL);
    });
    DocList all({a, b, c});
    clcmd::CommandRecord manage(vyxLibTypeHoldfastMgr, 16);
    EXPECT_EQ(vyxcpdoccmd_cmdCpDocManager(nullptr, &all.list, flags(manage, kInteractive), {}, library.lib.get()),
              S_OK);
    // All three were picked for all three. For a, itself is dropped and b and c stay. For b, a is
    // already its parent, so only c is left. For c, both a and b are parents, so nothing is
    // linked.
    EXPECT_EQ(childrenOf(a, library.lib.get()), sorted({item(b), item(c)}));
    EXPECT_EQ(childrenOf(b, library.lib.get()), std::vector<std::string>{item(c)});
    EXPECT_TRUE(childrenOf(c, library.lib.get()).empty());

    // Removing the links of relation type 0 from the chosen documents.
    desktop.selected.assign({c});
    // Pressing Remove brings up the choice of the relation type as well, so both answers are
    // needed. It is confirmed with the type it opens on.
    ui.answerOnce(clcmd::kRelTypeDialog, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(clcmd::reltype::kCombo).size(), 8u);
        d.press(clcmd::reltype::kOk);
    });
    ui.answerOnce(clcmd::kCpDocMultiDialog, [](plat::DialogDriver& d) {
        d.press(clcmd::cpdocmulti::kRemove);
        d.press(plat::IDCANCEL);
    });
    EXPECT_EQ(vyxcpdoccmd_cmdCpDocManager(nullptr, &all.list, manage.get(), {}, library.lib.get()), S_OK);
    // Only c was picked: the links from a to c and from b to c go, the link from a to b stays.
    EXPECT_EQ(childrenOf(a, library.lib.get()), std::vector<std::string>{item(b)});
    EXPECT_TRUE(childrenOf(b, library.lib.get()).empty());
}

TEST(AddCommand, HandedInReferencesAndAssociatedFilesBecomeLinksOfTheNewDocument)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    DocLibrary library("add_links");
    // The add action lists pdf files beside a document as associated files.
    Object action(vyxDmObjTypeActionCfg, "RZ - Add");
    action.setWord(48684, 1);
    action.setText(48684 + 4, 24, "pdf");
    library.write(action.object);
    // The class travels in the profile, which the children copy: the library
    // names the title as its class attribute.
    Object configuration(vyxDmObjTypeLibCfg, "Library Configuration");
    vyxutil_utlSafeStrcpy(configuration.as<LibCfg>()->properties.achClass,
                          sizeof configuration.as<LibCfg>()->properties.achClass, "DcTitle");
    // Same type and name as the object the constructor wrote, now with the class attribute filled
    // in. It has to be in place before the add command runs.
    library.write(configuration.object);

    const fs::path work = qantest::freshFolder("add-links");
    // The two children come in by different ways: bolt.dwg is handed over as a reference below,
    // while pump.pdf lies beside pump.dwg under the same base name and has the extension the
    // action lists.
    std::ofstream(work / "pump.dwg", std::ios::binary) << "pump drawing";
    std::ofstream(work / "bolt.dwg", std::ios::binary) << "bolt drawing";
    std::ofstream(work / "pump.pdf", std::ios::binary) << "pump plot";
    const std::size_t before = library.count("Drawing");

    std::vector<std::string> offered;
    ui.answer(clcmd::kLinkDialog, [&](plat::DialogDriver& d) {
        offered.push_back(fs::path(d.text(clcmd::kLinkPath)).filename().string());
        d.press(clcmd::kLinkAdd);
    });

    clcmd::CommandRecord add(vyxLibTypeHoldfastMgr, 4);
    clcmd::setFieldText(add.get(), kDmCmdLocalFile, 261, (work / "pump.dwg").string());
    clcmd::setFieldText(add.get(), clcmd::kCmdClassName, 65, kSheet);
    // Unknown references are looked up on this machine only; the children
    // take a copy of the parent's profile.
    clcmd::setWordAt(add.get(), clcmd::kCmdActionOptions3, 0x1 | 0x2);
    // The title has to be the name of the class here. The title was made the class attribute above
    // and the children copy this profile, so this text is what puts them into the class Sheet as
    // well.
    DmObj* profile = library.profileWithTitle(kSheet);
    add.get()->pProfile = plat::Slot<DmObj>::adopt(profile);
    // The caller read the references already: the drawing references bolt.dwg.
    ASSERT_EQ(vyxutil_utlMemAlloc(&add.get()->pExternalFiles, 1, 1, sizeof(ExternalFileEntry)), S_OK);
    // The allocated block holds one entry, the drawing itself; what it references hangs in that
    // entry's children list.
    auto* context = reinterpret_cast<ExternalFileEntry*>(add.get()->pExternalFiles.get());
    vyxutil_utlSafeStrcpy(context->fullPath, sizeof context->fullPath, (work / "pump.dwg").c_str());
    ExternalFileEntry bolt{};
    vyxutil_utlSafeStrcpy(bolt.fileName, sizeof bolt.fileName, "bolt.dwg");
    vyxutil_utlSafeStrcpy(bolt.fullPath, sizeof bolt.fullPath, (work / "bolt.dwg").c_str());
    bolt.fileType = 1;
    ASSERT_EQ(vyxdmobj_ExternalFileListAddObject(&context->children, &bolt), S_OK);
    // The list header is copied before the command runs. The command takes the context over and
    // clears the field, so without this copy the test would have no way left to the entries.
    const utlVyxList references = context->children;

    ASSERT_EQ(vyxmaincmd_cmdProcess(nullptr, flags(add, kWholeList), nullptr, {}, library.lib.get()), S_OK);
    add.get()->pProfile.release();
    vyxdmobj_ObjectAllocFree(&profile);
    EXPECT_EQ(add.get()->pExternalFiles.get(), nullptr) << "the handed-in context was taken over";
    utlVyxList left = references;
    vyxdmobj_ExternalFileListFree(&left);

    EXPECT_EQ(offered, (std::vector<std::string>{"bolt.dwg", "pump.pdf"})) << "the reference, then the associated file";
    EXPECT_EQ(library.count("Drawing"), before + 3) << "the drawing and its two children";
    const DocId pump = *reinterpret_cast<const DocId*>(clcmd::textAt(add.get(), kDmCmdDocId));
    ASSERT_TRUE(library.exists(pump));
    const std::vector<std::string> children = childrenOf(pump, library.lib.get());
    ASSERT_EQ(children.size(), 2u) << "the reference and the associated file are linked to the new document";
    for (const std::string& child : children)
        EXPECT_NE(child, item(pump));
    EXPECT_FALSE(fs::exists(work / "pump.dwg"));
}

TEST(LinkProperties, RelationTypesEnableTheFlagsByTheTable)
{
    auto lib = libraryRecord(true);
    using namespace clcmd::linkprops;
    // One row for each relation type. In these rows the flags are off for types 3 and 21, and the
    // carry-on box is cleared with them; for the others it is checked but locked. The last two
    // columns are false throughout, so those fields have to stay hidden for the types listed here.
    struct Case {
        LONG type;
        bool flagsEnabled;    // 3334, 3335, 3336
        int carryOn;          // 3339 checked
        bool carryOnEnabled;
        bool typeTenFields;   // 3350 to 3356 shown
        bool typeSixOption;   // 3445 shown
    } cases[] = {
        {0, true, 1, false, false, false}, {1, true, 1, false, false, false}, {2, true, 1, false, false, false},
        {3, false, 0, false, false, false}, {4, true, 1, false, false, false}, {21, false, 0, false, false, false},
    };
    for (const Case& c : cases) {
        qantest::UiScript ui;
        ui.answerOnce(clcmd::kLinkPropsDialog, [&](plat::DialogDriver& d) {
            // The type number is the data of a combo row and not its position, so the row is
            // looked up first; a type such as 21 need not stand at position 21.
            const int index = d.as<clcmd::LinkPropertiesDialog>()->control(kRelationType)->findItemData(c.type);
            ASSERT_GE(index, 0) << c.type;
            d.select(kRelationType, index);
            for (int id : {kLinkFlag, kFollowLatest})
                EXPECT_EQ(d.enabled(id), c.flagsEnabled) << c.type << " " << id;
            EXPECT_EQ(d.checked(kCarryOn), c.carryOn) << c.type;
            EXPECT_EQ(d.enabled(kCarryOn), c.carryOnEnabled) << c.type;
            EXPECT_EQ(d.visible(kTypeText), c.typeTenFields) << c.type;
            EXPECT_EQ(d.visible(kTypeSixFlag), c.typeSixOption) << c.type;
            EXPECT_FALSE(d.visible(kKeepOnline)) << "no versions online on Holdfast";
            d.press(plat::IDCANCEL);
        });
        clcmd::LinkPropertiesDialog dialog(lib.get(), clcmd::LinkPropertiesDialog::kNew);
        dialog.link = clcmd::newLink(nullptr, vyxLibTypeHoldfastMgr);
        dialog.doModal();
    }
}

TEST(LinkProperties, StoredFlagsScopeAndModes)
{
    auto lib = libraryRecord(true);
    using namespace clcmd::linkprops;
    qantest::UiScript ui;
    // A new link: "every command" stores the whole scope; the versions-online
    // bit of a Holdfast link is stored clear.
    ui.answerOnce(clcmd::kLinkPropsDialog, [&](plat::DialogDriver& d) {
        // Tab 1 swaps the controls: the command scope comes and the relation type goes. The single
        // commands are locked while every command is chosen, because the one choice stands for
        // them all.
        d.select(kTabs, 1);
        EXPECT_TRUE(d.visible(kAllCommands));
        EXPECT_FALSE(d.visible(kRelationType));
        d.setCheck(kAllCommands, true);
        EXPECT_FALSE(d.enabled(kWithView)) << "the single commands follow";
        EXPECT_EQ(d.items(kFolderList).size(), 3u);
        d.press(kOk);
    });
    clcmd::LinkPropertiesDialog dialog(lib.get(), clcmd::LinkPropertiesDialog::kNew);
    dialog.link = clcmd::newLink(nullptr, vyxLibTypeHoldfastMgr);
    // The bit is set by hand before the dialog opens; otherwise finding it clear afterwards would
    // prove nothing.
    clcmd::setWordAt(&dialog.link, clcmd::kLinkFlags, clcmd::wordAt(&dialog.link, clcmd::kLinkFlags) | (1u << 5));
    ASSERT_EQ(dialog.doModal(), plat::IDOK);
    // Only the low byte is compared: 0xFF means that its eight bits are set, the whole scope.
    EXPECT_EQ(clcmd::wordAt(&dialog.link, clcmd::kLinkScope) & 0xFF, 0xFFu);
    EXPECT_EQ(clcmd::wordAt(&dialog.link, clcmd::kLinkFlags) & (1u << 5), 0u);

    // Read only: everything disabled.
    ui.answerOnce(clcmd::kLinkPropsDialog, [&](plat::DialogDriver& d) {
        for (int id : {kRelationType, kTargetKind, kLinkFlag, kCarryOn})
            EXPECT_FALSE(d.enabled(id)) << id;
        d.press(plat::IDCANCEL);
    });
    clcmd::LinkPropertiesDialog readOnly(lib.get(), clcmd::LinkPropertiesDialog::kReadOnly);
    readOnly.link = dialog.link;
    readOnly.doModal();
    // An existing link keeps its relation type.
    ui.answerOnce(clcmd::kLinkPropsDialog, [&](plat::DialogDriver& d) {
        EXPECT_FALSE(d.enabled(kRelationType));
        EXPECT_TRUE(d.enabled(kLinkFlag));
        d.press(plat::IDCANCEL);
    });
    clcmd::LinkPropertiesDialog existing(lib.get(), clcmd::LinkPropertiesDialog::kExisting);
    existing.link = dialog.link;
    existing.doModal();
}

// ---- Properties -----------------------------------------------------------------------------------

namespace {

// Property definitions of the cache library of the record.
void storeProperties(const std::string& library, int count)
{
    utlVyxList definitions{};
    for (int i = 1; i <= count; ++i) {
        // The internal name and the shown name differ, P1 and Property 1, so a test can tell which
        // of the two a dialog uses. The word below has the type alone, without bit 15.
        Object def(vyxDmObjTypeDocPropDef, "P" + std::to_string(i));
        def.setText(kPropDefDisplayName, 65, "Property " + std::to_string(i));
        def.setWord(kPropDefValueSize, 64);
        def.setWord(kPropDefLibTypeWord, static_cast<DWORD>(hf::kAttrVarChar) << 3);
        vyxdmobj_ObjectListAddObject(&definitions, def.object);
    }
    ASSERT_EQ(vyxcache_serverWriteObjectList(&definitions, library.c_str(), vyxDmObjTypeDocPropDef, nullptr,
                                             &kNeverCheck, 0),
              S_OK);
    vyxdmobj_ObjectListFree(&definitions);
}

} // namespace

TEST(PropertyUpdate, TheSamePropertyIsReplacedAndTenAreTheMost)
{
    storeProperties(kLibrary, 12);
    auto lib = libraryRecord(true);
    DocList docs3(docs(3));
    clcmd::CommandRecord cmd(vyxLibTypeHoldfastMgr, 54);
    using namespace clcmd::propupd;
    qantest::UiScript ui;
    std::vector<clcmd::PropertyChange> entries;
    ui.answerOnce(clcmd::kPropertyUpdateDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(kProperty).size(), 12u);
        EXPECT_FALSE(d.visible(kVersionChoice)) << "Brixom only";
        EXPECT_FALSE(d.enabled(kRemove));
        d.selectText(kProperty, "Property 1");
        d.type(kValue, "first");
        d.press(kAdd);
        // Property 1 is still selected, so the second Add meets an entry for it and replaces the
        // value; column 1 of the list holds the value.
        d.type(kValue, "second");
        d.press(kAdd);
        EXPECT_EQ(d.items(kEntries), std::vector<std::string>{"Property 1"}) << "one entry for the property";
        EXPECT_EQ(d.as<clcmd::PropertyUpdateDialog>()->control(kEntries)->itemText(0, 1), "second");
        // Clearing sends no value.
        d.selectText(kProperty, "Property 2");
        // The operation is picked by the text of its third row, position 2; it is stored as 3, as
        // the check of entries[0] shows.
        d.selectText(kOperation, d.as<clcmd::PropertyUpdateDialog>()->control(kOperation)->itemText(2));
        d.press(kAdd);
        EXPECT_EQ(d.as<clcmd::PropertyUpdateDialog>()->control(kEntries)->itemText(1, 1), "");
        d.select(kOperation, 0);
        // Properties 3 to 10 are eight more entries; with the two already there that makes ten,
        // and the Add button goes off.
        for (int i = 3; i <= 10; ++i) {
            d.selectText(kProperty, "Property " + std::to_string(i));
            d.press(kAdd);
        }
        EXPECT_EQ(d.items(kEntries).size(), 10u);
        EXPECT_FALSE(d.enabled(kAdd)) << "ten entries are the most";
        // Removing one moves the later entries up.
        d.select(kEntries, 0);
        // Row 0 is Property 1. Without it Property 2 moves to index 0 and Property 10 to index 8,
        // which is what the checks after the dialog rely on.
        d.press(kRemove);
        EXPECT_TRUE(d.enabled(kAdd));
        // Copied while the dialog is alive; the command creates and ends it, so nothing can be
        // asked of it afterwards.
        entries = d.as<clcmd::PropertyUpdateDialog>()->entries();
        d.press(plat::IDCANCEL);
    });
    EXPECT_EQ(vyxpropertiescmd_cmdMultiProperties(nullptr, &docs3.list, flags(cmd, kInteractive), {}, lib.get()),
              S_OK);
    ASSERT_EQ(entries.size(), 9u);
    // The entry carries the shown name, Property 2, and not the internal P2.
    EXPECT_STREQ(entries[0].achName, "Property 2");
    EXPECT_EQ(entries[0].lOperation, 3);
    EXPECT_STREQ(entries[0].achValue, "");
    EXPECT_STREQ(entries[8].achName, "Property 10");

    // Without the interactive flag nothing is shown.
    EXPECT_EQ(vyxpropertiescmd_cmdMultiProperties(nullptr, &docs3.list, flags(cmd, 0), {}, lib.get()), S_OK);
}

TEST(PropertyUpdate, ApplyReplacesTheTitleOfEveryDocumentInTheLibrary)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    DocLibrary library("properties_apply");
    DocList three({library.add("one"), library.add("two"), library.add("three")});
    using namespace clcmd::propupd;
    ui.answerOnce(clcmd::kPropertyUpdateDialog, [&](plat::DialogDriver& d) {
        d.selectText(kProperty, "Title");
        d.type(kValue, "renamed");
        d.press(kAdd);
        d.press(kApply);
        // The rows are there when press() returns, so the update has run by then. The Cancel after
        // it only closes the dialog: the new titles stay and the three documents are still handed
        // back for a refresh.
        EXPECT_EQ(d.items(kStatus).size(), 3u) << "a status row per document";
        d.press(plat::IDCANCEL);
    });
    clcmd::CommandRecord cmd(vyxLibTypeHoldfastMgr, 54);
    utlVyxList refresh{};
    EXPECT_EQ(vyxpropertiescmd_cmdMultiProperties(&refresh, &three.list, flags(cmd, kInteractive), {},
                                                  library.lib.get()),
              S_OK);
    EXPECT_EQ(refresh.dwNumInList, 3u);
    vyxdmobj_DocIdListFree(&refresh);
    for (DWORD i = 0; i < 3; ++i)
        EXPECT_EQ(library.title(three[i]), "renamed") << i;
}

// ---- Update library ----------------------------------------------------------------------------

namespace {

// Checks the document out into the folder through the command runner and
// records the check-out as the check-out command does; the local path.
fs::path checkOut(DocLibrary& library, DocId& id, const fs::path& work)
{
    // The command fills in the local path, which is read back from the record. The id is only read
    // here, so its row flags do not change: a test that needs them set does it itself, as the
    // revise test does.
    clcmd::CommandRecord out(vyxLibTypeHoldfastMgr, 11);
    std::memcpy(clcmd::textAt(out.get(), kDmCmdDocId), &id, sizeof id);
    clcmd::setFieldText(out.get(), kDmCmdWorkingFolder, 261, work.string());
    EXPECT_EQ(vyxlbcmd_cmdProcessDocumentCmd(nullptr, out.get(), nullptr, 0, {}, library.lib.get()), S_OK);
    const fs::path local = clcmd::fieldText(out.get(), kDmCmdLocalFile, 261);
    EXPECT_EQ(vyxtracking_objectAdd(local.c_str(), "title", &id, library.name.c_str(), 11), S_OK);
    return local;
}

bool checkedOut(DocLibrary& library, const DocId& id)
{
    // Asks the item in the repository and not the tracking on this machine, so the two can be
    // checked apart from each other.
    auto item = library.repo.itemFromPid(id.id.holdfast.achItemId, id.id.holdfast.achVersion);
    item->retrieve(hf::kRetrieveAttributes);
    return item->isCheckedOut();
}

} // namespace

TEST(UpdateLibrary, TheLocalCopyBecomesTheLibrarysContentAndStaysCheckedOutAndTracked)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    DocLibrary library("update_library");
    const fs::path in = qantest::freshFolder("update-in") / "valve.dwg";
    std::ofstream(in, std::ios::binary) << "first";
    DocId id = library.add("valve", in);
    const fs::path work = qantest::freshFolder("update-work");

    // Not checked out: nothing is sent.
    clcmd::CommandRecord early(vyxLibTypeHoldfastMgr, 50);
    // Answers S_OK although the document is not checked out, so the result alone does not say that
    // something was sent; the content does.
    EXPECT_EQ(vyxupdatelcmd_cmdUpdateLibrary(nullptr, &id, early.get(), {}, library.lib.get()), S_OK);
    EXPECT_EQ(library.content(id), "first");

    const fs::path local = checkOut(library, id, work);
    ASSERT_EQ(readFile(local), "first");
    std::ofstream(local, std::ios::binary | std::ios::trunc) << "second";
    clcmd::CommandRecord update(vyxLibTypeHoldfastMgr, 50);
    utlVyxList refresh{};
    // The command can write to the id it gets, so it works on a copy, and the checks below follow
    // that copy.
    DocId updated = id;
    ASSERT_EQ(vyxupdatelcmd_cmdUpdateLibrary(&refresh, &updated, update.get(), {}, library.lib.get()), S_OK);
    EXPECT_EQ(refresh.dwNumInList, 1u);
    vyxdmobj_DocIdListFree(&refresh);
    EXPECT_EQ(library.content(updated), "second");
    EXPECT_TRUE(checkedOut(library, updated)) << "the document stays checked out";
    EXPECT_EQ(readFile(local), "second") << "the local copy stays";
    // Cleared first, so that a lookup that writes nothing leaves an empty text and fails the
    // comparison. The tracked path is turned into the native form before it is compared.
    char tracked[261] = {};
    vyxtracking_objectGetValueByDocId(tracked, sizeof tracked, "VYXFileSpec", &updated, 11);
    EXPECT_EQ(plat::nativePath(tracked), local.string()) << "and tracked";
}

TEST(UpdateLibrary, AMissingCopyOrALibraryNameThatLeavesTheFolderIsRefused)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    DocLibrary library("update_refused");
    const fs::path in = qantest::freshFolder("refused-in") / "gate.dwg";
    std::ofstream(in, std::ios::binary) << "gate";
    DocId id = library.add("gate", in);
    // The folder lies one level down, so ../gate.dwg would land in refused-work, where the test
    // can look for it at the end.
    const fs::path work = qantest::freshFolder("refused-work") / "inner";
    fs::create_directories(work);
    const fs::path local = checkOut(library, id, work);
    // The local copy and its tracking entry both go, so the command has to work out the path from
    // a folder and the name in the library.
    fs::remove(local);
    vyxtracking_objectDeleteByDocId(&id, 11);

    // The library names the file so that it would leave the default folder.
    {
        auto item = library.repo.itemFromPid(id.id.holdfast.achItemId, id.id.holdfast.achVersion);
        item->retrieve(hf::kRetrieveAttributes);
        // Written straight into the repository: the id was taken before this change, so the name
        // that leads out of the folder is the library's own.
        item->setAttribute("FileName", hf::Value::text("../gate.dwg"));
        item->update();
    }
    for (const char* folder : {"", "default"}) {
        clcmd::CommandRecord update(vyxLibTypeHoldfastMgr, 50);
        if (folder[0])
            clcmd::setFieldText(update.get(), clcmd::kCmdData3, 256, work.string());
        DocId doc = id;
        EXPECT_EQ(vyxupdatelcmd_cmdUpdateLibrary(nullptr, &doc, flags(update, clcmd::flag::kSilent), {},
                                                 library.lib.get()),
                  plat::hresult(0x80044A01))
            << folder;
    }
    EXPECT_FALSE(fs::exists(work.parent_path() / "gate.dwg"));
    EXPECT_TRUE(checkedOut(library, id)) << "nothing was sent";
}

// ---- Revise and properties -------------------------------------------------------------------------

TEST(ReviseCommand, ANewRevisionOfADocumentThatIsNotCheckedOut)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    DocLibrary library("revise");
    const fs::path in = qantest::freshFolder("revise-in") / "shaft.dwg";
    std::ofstream(in, std::ios::binary) << "shaft";
    DocId id = library.add("shaft", in);

    clcmd::CommandRecord quiet(vyxLibTypeHoldfastMgr, 37);
    DocId untouched = id;
    EXPECT_EQ(vyxrevisecmd_cmdRevise(nullptr, &untouched, quiet.get(), {}, library.lib.get()), S_OK);
    EXPECT_STREQ(untouched.id.holdfast.achItemId, id.id.holdfast.achItemId) << "not interactive: nothing";
    EXPECT_EQ(library.count("Drawing"), 1u);

    clcmd::CommandRecord revise(vyxLibTypeHoldfastMgr, 37);
    DocId revised = id;
    utlVyxList refresh{};
    // The command writes the id of the new revision into revised, while id goes on naming the
    // first. This is why the two can be compared and both looked up.
    ASSERT_EQ(vyxrevisecmd_cmdRevise(&refresh, &revised, flags(revise, kInteractive), {}, library.lib.get()), S_OK);
    EXPECT_EQ(refresh.dwNumInList, 1u);
    vyxdmobj_DocIdListFree(&refresh);
    // A revision is a document of its own in the library, with the content of the first.
    EXPECT_STRNE(revised.id.holdfast.achItemId, id.id.holdfast.achItemId) << "a new revision";
    EXPECT_TRUE(library.exists(revised));
    EXPECT_TRUE(library.exists(id)) << "the first revision stays";
    EXPECT_EQ(library.content(revised), "shaft");

    // A checked-out document is asked again and refused.
    const fs::path work = qantest::freshFolder("revise-work");
    checkOut(library, revised, work);
    // checkOut() leaves the id alone, so the row's checked-out bit is set by hand before the id
    // goes in again.
    revised.dwRowFlags |= 0x1;
    clcmd::CommandRecord again(vyxLibTypeHoldfastMgr, 37);
    EXPECT_EQ(vyxrevisecmd_cmdRevise(nullptr, &revised, flags(again, kInteractive), {}, library.lib.get()), E_FAIL);
}

// The revise's follow-up asks the person (the folders the revision goes
// in): the revise's status window is closed before it, so that nothing of
// the revise lies over that dialog (left open, it came over the folders with
// the assignment's text, and the assignment could not close it).
TEST(ReviseCommand, ItsFollowUpAsksWithTheRevisesStatusWindowClosed)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    DocLibrary library("revise_followup");
    plat::Window parent;
    parent.create();
    parent.show();
    const fs::path in = qantest::freshFolder("revise-followup") / "gear.dwg";
    std::ofstream(in, std::ios::binary) << "gear";
    const DocId id = library.add("gear", in);
    int asked = 0;
    bool statusOpen = false;
    // The handler takes the place of the folder dialog and looks at the moment that matters:
    // whether the status window is alive when the follow-up starts. A look after the command alone
    // would not show the order.
    clcmd::setHandler(20, [&](const clcmd::HandlerCall&) {
        ++asked;
        statusOpen = static_cast<bool>(ui.liveWindow(VYXDMMSG_IDD_STATUS));
        return S_OK;
    }, clcmd::Needs::kDocuments);
    clcmd::CommandRecord revise(vyxLibTypeHoldfastMgr, 37);
    clcmd::setWordAt(revise.get(), clcmd::kCmdActionOptions, clcmd::action::kFolderAssign);
    DocId revised = id;
    EXPECT_EQ(vyxrevisecmd_cmdRevise(nullptr, &revised, flags(revise, kInteractive), parent.handle(), library.lib.get()),
              S_OK);
    // Taken off at once, because it refers to asked and statusOpen, which end with this test.
    clcmd::setHandler(20, {});
    EXPECT_EQ(asked, 1) << "the folder assignment follows the revise";
    EXPECT_FALSE(statusOpen) << "the revise's status window is open over the folder assignment";
    EXPECT_FALSE(ui.liveWindow(VYXDMMSG_IDD_STATUS));
}

TEST(PropertiesCommand, WithoutTheInteractiveFlagTheAttachedProfileIsWritten)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    DocLibrary library("properties_one");
    DocId id = library.add("before");
    clcmd::CommandRecord write(vyxLibTypeHoldfastMgr, 30);
    DmObj* profile = library.profileWithTitle("after");
    write.get()->pProfile = plat::Slot<DmObj>::adopt(profile);
    // The mode is passed twice, in the call and as the number of the record, and both say 30.
    // Without flags the attached profile is written as it is and no form is needed.
    EXPECT_EQ(vyxpropertiescmd_cmdProperties(nullptr, &id, 30, write.get(), {}, library.lib.get()), S_OK);
    write.get()->pProfile.release();
    vyxdmobj_ObjectAllocFree(&profile);
    EXPECT_EQ(library.title(id), "after");

    // Interactive without the profile form: read and written back unchanged;
    // viewing (42) writes nothing.
    for (LONG mode : {30, 42}) {
        clcmd::CommandRecord show(vyxLibTypeHoldfastMgr, mode);
        utlVyxList refresh{};
        EXPECT_EQ(vyxpropertiescmd_cmdProperties(&refresh, &id, mode, flags(show, kInteractive), {},
                                                 library.lib.get()),
                  S_OK);
        // Mode 30 writes, if only the old values, and hands the document back for a refresh; 42
        // only views and hands back none.
        EXPECT_EQ(refresh.dwNumInList, mode == 30 ? 1u : 0u) << mode;
        vyxdmobj_DocIdListFree(&refresh);
        EXPECT_EQ(library.title(id), "after");
    }
}

// The user who chooses Properties is shown the form, whatever flags the
// action carries, or told why there is none; nothing is written without it.
TEST(PropertiesCommand, ChosenByTheUserTheFormShowsOrAMessageSaysWhyNot)
{
    qantest::UiScript ui;
    DesktopStandIn desktop;
    DocLibrary library("properties_menu");
    DocId id = library.add("before");
    // Runs Properties as from the menu with the given action name and returns how many documents
    // are to be refreshed: 0 when only the message came, 1 after the form was confirmed.
    const auto properties = [&](const char* action) {
        clcmd::CommandRecord cmd(vyxLibTypeHoldfastMgr, 30);
        clcmd::setFieldText(cmd.get(), clcmd::kCmdActionName, 65, action);
        utlVyxList refresh{};
        EXPECT_EQ(vyxpropertiescmd_cmdProperties(&refresh, &id, 30, flags(cmd, kInteractive | clcmd::flag::kFromMenu),
                                                 {}, library.lib.get()),
                  S_OK);
        const DWORD refreshed = refresh.dwNumInList;
        vyxdmobj_DocIdListFree(&refresh);
        return refreshed;
    };

    // No action for the class: a message names the document and its class.
    ui.answerMessageBoxes(plat::IDOK);
    EXPECT_EQ(properties(""), 0u);
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    const std::string said = ui.messageBoxes()[0].text;
    EXPECT_NE(said.find(kNotes), std::string::npos) << said;
    EXPECT_NE(said.find(id.id.holdfast.achItemId), std::string::npos) << said;
    EXPECT_EQ(library.title(id), "before");

    // An action whose profile-form bit is clear: the form shows all the same.
    Object action(vyxDmObjTypeActionCfg, "Notes - Properties");
    // The action is stored without setting any of its words, so the bit for the form is clear.
    library.write(action.object);
    constexpr UINT kProfileForm = 13600;
    constexpr int kProfileFormOk = 13601;
    int shown = 0;
    ui.answer(kProfileForm, [&](plat::DialogDriver& d) {
        ++shown;
        d.press(kProfileFormOk);
    });
    EXPECT_EQ(properties("Notes - Properties"), 1u);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(ui.messageBoxes().size(), 1u) << "no further message";
    EXPECT_EQ(library.title(id), "before");
}

// ---- Markups ------------------------------------------------------------------------------------------

namespace {

// A document's entry for the integration operations: its id and local path.
AppIntDoc entryOf(const DocId& id, const fs::path& local)
{
    AppIntDoc entry{};
    std::memcpy(entry.docId, &id, sizeof id);
    // The path starts at byte 1187 of the entry, in a field of size 261; paths() reads with the
    // same two numbers, so they have to change together.
    clcmd::setFieldText(&entry, 1187, 261, local.string());
    return entry;
}

std::vector<std::string> paths(const utlVyxList& list)
{
    std::vector<std::string> out;
    for (DWORD i = 0; i < list.dwNumInList; ++i)
        out.push_back(clcmd::fieldText(static_cast<const AppIntDoc*>(list.pArray.get()) + i, 1187, 261));
    return out;
}

} // namespace

TEST(Markups, TrackedOnesListedChosenOrAddedFromFiles)
{
    const fs::path folder = qantest::freshFolderWith({"plan.dwg", "plan.r01", "plan.r02", "extra.r05"});
    const DocId plan = docId("P1"), first = docId("M1"), second = docId("M2");
    ASSERT_EQ(vyxtracking_objectAdd((folder / "plan.dwg").c_str(), "plan", &plan, kLibrary, 11), S_OK);
    // Each markup is tracked by its parent: the plan's id and the path of the plan's file both go
    // in. extra.r05 gets no entry, so it can come in only through the file dialog.
    for (auto [file, id] : {std::pair{"plan.r01", first}, std::pair{"plan.r02", second}})
        ASSERT_EQ(vyxtracking_markupAddByParentFileSpec((folder / file).c_str(), "markup", &id, &plan, nullptr,
                                                        (folder / "plan.dwg").c_str()),
                  S_OK);
    auto lib = libraryRecord(true);
    const AppIntDoc doc = entryOf(plan, folder / "plan.dwg");
    utlVyxList out{};
    // With 0 as the third argument the tracked markups come back without a dialog; the calls below
    // pass 1 and get one.
    ASSERT_EQ(vyxmaincmd_markupSelect(&out, &doc, 0, 0, {}, lib.get()), S_OK);
    EXPECT_EQ(paths(out), (std::vector<std::string>{(folder / "plan.r01").string(), (folder / "plan.r02").string()}));
    EXPECT_EQ(clcmd::fieldText(static_cast<const AppIntDoc*>(out.pArray.get())[1].docId, 468, 27), "M2");

    qantest::UiScript ui;
    ui.answerOnce(clcmd::kMarkupSelectDialog, [](plat::DialogDriver& d) {
        EXPECT_FALSE(d.enabled(clcmd::markupsel::kSelect));
        EXPECT_EQ(d.items(clcmd::markupsel::kList), (std::vector<std::string>{"plan.r01", "plan.r02"}));
        d.selectItems(clcmd::markupsel::kList, {1});
        EXPECT_TRUE(d.press(clcmd::markupsel::kSelect));
    });
    // The list still has the two entries of the call before. The result is the one chosen markup,
    // so the command replaces the list's contents and does not add to them.
    ASSERT_EQ(vyxmaincmd_markupSelect(&out, &doc, 1, 0, {}, lib.get()), S_OK);
    EXPECT_EQ(paths(out), std::vector<std::string>{(folder / "plan.r02").string()});

    ui.answerOnce(clcmd::kMarkupSelectDialog, [](plat::DialogDriver& d) { d.press(clcmd::markupsel::kAddFiles); });
    ui.answerOnce(plat::kFileDialogTemplate, [](plat::DialogDriver& d) {
        // The position of a file in the dialog depends on what else lies in the folder, so
        // extra.r05 is looked up by name and its distance from the start is used as the row.
        const std::vector<std::string> files = d.items(plat::kFileDialogFiles);
        const auto extra = std::find(files.begin(), files.end(), "extra.r05");
        ASSERT_NE(extra, files.end());
        d.selectItems(plat::kFileDialogFiles, {static_cast<int>(extra - files.begin())});
        d.press(plat::IDOK);
    });
    vyxdmobj_AppIntDocListFree(&out);
    ASSERT_EQ(vyxmaincmd_markupSelect(&out, &doc, 1, 0, {}, lib.get()), S_OK);
    EXPECT_EQ(paths(out), std::vector<std::string>{(folder / "extra.r05").string()});

    // A document without tracked markups has none.
    const AppIntDoc other = entryOf(docId("P2"), folder / "extra.r05");
    // No markup was tracked for P2. Having none is a success with an empty list, not an error.
    ASSERT_EQ(vyxmaincmd_markupListGet(&out, &other, lib.get()), S_OK);
    EXPECT_EQ(out.dwNumInList, 0u);
    vyxdmobj_AppIntDocListFree(&out);
}

TEST(Markups, MarkupsStoredInTheLibraryAreFetchedBesideTheDocumentAndTracked)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    DocLibrary library("markups_fetch");
    const fs::path in = qantest::freshFolder("markups-in");
    std::ofstream(in / "plan.dwg") << "plan";
    std::ofstream(in / "plan.r01") << "redline";
    DocId plan = library.add("plan", in / "plan.dwg");
    const DocId redline = library.add("redline", in / "plan.r01");
    // The link starts from the plan, and relation type 3 is set before HeldLink takes the link;
    // the markup dialog later finds the redline through this link.
    CpDoc link = clcmd::newLink(&plan, vyxLibTypeHoldfastMgr);
    clcmd::setWordAt(&link, clcmd::kLinkRelationType, 3);
    {
        clcmd::HeldLink held(link, vyxLibTypeHoldfastMgr);
        clcmd::CommandRecord add(vyxLibTypeHoldfastMgr, 16);
        // Operation 1 adds the documents of the list as children of the held link. The inner block
        // ends the record and held here, after the slot has let go of the object.
        clcmd::setWordAt(add.get(), clcmd::kCmdData1, 1);
        add.get()->pCpDoc = plat::Slot<DmObj>::adopt(held.object());
        DocList child({redline});
        EXPECT_EQ(vyxcpdocmgrcmd_cmdCpDocMgrProcess(&child.list, add.get(), {}, library.lib.get()), S_OK);
        add.get()->pCpDoc.release();
    }
    const fs::path work = qantest::freshFolder("markups-work");
    const fs::path local = checkOut(library, plan, work);
    const AppIntDoc doc = entryOf(plan, local);

    utlVyxList out{};
    ui.answerOnce(clcmd::kMarkupSelectDialog, [&](plat::DialogDriver& d) {
        // The redline is in the library but nothing about it is tracked on this machine, so the
        // list starts empty. The button for the library fetches it, and only then is there a row
        // to select.
        EXPECT_TRUE(d.items(clcmd::markupsel::kList).empty());
        d.press(clcmd::markupsel::kFromLibrary);
        EXPECT_EQ(d.items(clcmd::markupsel::kList), std::vector<std::string>{"plan.r01"});
        d.selectItems(clcmd::markupsel::kList, {0});
        d.press(clcmd::markupsel::kSelect);
    });
    ASSERT_EQ(vyxmaincmd_markupSelect(&out, &doc, 1, 0, {}, library.lib.get()), S_OK);
    EXPECT_EQ(paths(out), std::vector<std::string>{(work / "plan.r01").string()});
    EXPECT_EQ(readFile(work / "plan.r01"), "redline");
    vyxdmobj_AppIntDocListFree(&out);

    // The fetched markup is tracked beside the document from now on.
    ASSERT_EQ(vyxmaincmd_markupListGet(&out, &doc, library.lib.get()), S_OK);
    EXPECT_EQ(out.dwNumInList, 1u);
    vyxdmobj_AppIntDocListFree(&out);
}

// ---- What people see ----------------------------------------------------------------------------

TEST(DocumentCommandDialogsOnScreen, EveryDialogLaysOutItsControls)
{
    storeProperties(kLibrary, 3);
    auto lib = libraryRecord(true);
    DocList two(docs(2));
    clcmd::CommandRecord cmd(vyxLibTypeHoldfastMgr, 16);
    // Each entry is a function and not a dialog, so a dialog is built just before it is drawn and
    // is gone before the next one. The name is also handed on for its picture.
    std::vector<std::pair<const char*, std::function<std::unique_ptr<plat::Dialog>()>>> dialogs = {
        {"add-class-select.png", [&] { return std::make_unique<clcmd::AddClassSelectDialog>(lib.get()); }},
        {"link-manager.png", [&] { return std::make_unique<clcmd::CpDocManagerDialog>(two[0], cmd.get(), lib.get()); }},
        {"link-several.png", [&] { return std::make_unique<clcmd::CpDocMultiDialog>(&two.list, cmd.get(), lib.get()); }},
        {"link-relation-type.png", [] { return std::make_unique<clcmd::RelationTypeDialog>(); }},
        {"link-properties.png",
         [&] {
             auto d = std::make_unique<clcmd::LinkPropertiesDialog>(lib.get(), clcmd::LinkPropertiesDialog::kNew);
             d->link = clcmd::newLink(&two[0], vyxLibTypeHoldfastMgr);
             return d;
         }},
        {"markup-select.png",
         [&] {
             // Static because the dialog gets their addresses and is used after this function has
             // returned; locals would be gone by then.
             static utlVyxList out{};
             static AppIntDoc doc{};
             return std::make_unique<clcmd::MarkupSelectDialog>(&out, &doc, lib.get());
         }},
        {"property-update.png",
         [&] { return std::make_unique<clcmd::PropertyUpdateDialog>(&two.list, lib.get(), cmd.get()); }},
    };
    for (auto& [name, make] : dialogs) {
        std::unique_ptr<plat::Dialog> dialog = make();
        ASSERT_NE(dialog, nullptr) << name;
        renderAndCheck(*dialog, name);
    }
}
