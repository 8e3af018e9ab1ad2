// server/commands/documents/tests/folders_test.cpp — folder assignment
// (commands 19 and 20) and folder actions over the real object layer:
// folder paths made on demand from a document's profile, memberships put,
// removed and copied, empty folders deleted.
//
// Configuration commands run through the configuration dispatcher and its
// folder server into the object layer.

#include "server/commands/documents/folderactions.h"
#include "server/commands/documents/tests/cdtwstest.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/util/safestring.h"
#include "platform/module.h"
#include "server/commands/dispatch/cfgs/vyxcfgs.h"
#include "server/repository/holdfast/holdfast.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

using namespace cdtwstest;
using cmdtest::Call;
using cmdtest::HoldfastDriver;

namespace {

// Byte offsets into the configuration command: a LONG that counts the parent folders, and right
// behind it (1612 + 4 = 1616) the array of their FolderIds, outermost first.
constexpr std::size_t kCfgCmdParentDepth = 1612;
constexpr std::size_t kCfgCmdParentPath = 1616;

// Reads or writes a record field by its byte offset. Nothing checks the offset or the type, so
// both must match the record's layout.
template <class T>
T& at(void* record, std::size_t offset)
{
    return *reinterpret_cast<T*>(static_cast<BYTE*>(record) + offset);
}

using ProcessFolderActionFn = HRESULT (*)(const FolderAction*, DocId*, DmObj*, IVyxDmsLibrary*);
using ProcessFolderActionCreateFn = HRESULT (*)(FolderId*, const FolderAction*, DmObj*, IVyxDmsLibrary*);
using FolderAssignFn = HRESULT (*)(DmCmd*, utlVyxList*, VARIANT*, IVyxDmsLibrary*);

// A Holdfast profile with one attribute and its value, of its own (not attached).
struct FreeProfile {
    // Owned by this struct and freed in the destructor; tests lend the pointer to the calls and
    // must keep the struct alive meanwhile.
    DmObj* object = nullptr;
    FreeProfile(const char* name, const char* value)
    {
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocProfile, nullptr);
        ProfileAttr attr{};
        vyxutil_utlSafeStrcpy(attr.achName, sizeof attr.achName, name);
        attr.lValueSize = 64;
        // The value is allocated with the size set just before, so lValueSize has to be filled in
        // first.
        vyxdmobj_ProfileAttrAllocAndAssignString(&attr.pchValue, attr.lValueSize, value);
        vyxdmobj_ProfileAttrListAddAttr(&at<utlVyxList>(object, 696), &attr);
    }
    ~FreeProfile() { vyxdmobj_ObjectAllocFree(&object); }
};

// Folder commands on the real drivers (RealFolderCommands), or on the double
// whose configuration commands are watched for the folders made
// (FolderCommands).
template <class Driver>
class FolderCommandsOn : public ::testing::Test {
protected:
    void SetUp() override
    {
        driver = std::make_unique<cmdtest::Ref<Driver>>(Driver::create());
        // Only the double has this hook. On the real drivers configure does not run, so made stays
        // 0 and parentOf stays empty; tests that read them must use FolderCommands.
        if constexpr (std::is_same_v<Driver, HoldfastDriver>)
            d()->cfgServer = [this](::CfgCmd* c, utlVyxList* objects) { return configure(c, objects); };
        // A Brixom repository has its document class from the start, a
        // document library its types.
        if constexpr (!kBrixom && !kVelcor) {
            setup.connect(d()->repository(), cmdtest::kAdminUser, cmdtest::kAdminPassword);
            // The attribute has to exist before the item type can name it, and it is added only
            // when the repository does not have it yet.
            auto defs = setup.definitions();
            if (!defs.attribute("FileName"))
                defs.addAttribute({"FileName", "FileName", hf::kAttrVarChar, 260});
            hf::ItemTypeDef type;
            type.name = kDocType;
            type.classification = 2;
            type.attributes = {{"FileName"}};
            defs.addItemType(type);
        }
        // The function's address only tells which module to look beside; QanCdTwS is loaded from
        // there, and its exports are fetched by name, so a renamed export shows up as a null
        // pointer in the assertion below.
        library = plat::loadModuleBeside(reinterpret_cast<const void*>(&vyxcfgs_LibraryOfKind), "QanCdTwS");
        processFolderAction = plat::moduleFunction<ProcessFolderActionFn>(library, "vyxcdtws_processFolderAction");
        createPath = plat::moduleFunction<ProcessFolderActionCreateFn>(library, "vyxcdtws_processFolderActionCreate");
        folderAssign = plat::moduleFunction<FolderAssignFn>(library, "vyxcdtws_folderassignDocIdList");
        ASSERT_TRUE(processFolderAction && createPath && folderAssign) << "the exports are found by name";
    }
    // The three function pointers lead into this module and must not be called after it is
    // unloaded.
    void TearDown() override { plat::unloadModule(library); }

    Driver* d() { return driver->get(); }

    static constexpr bool kBrixom = cmdtest::kIsBrixom<Driver>;
    static constexpr bool kVelcor = cmdtest::kIsVelcor<Driver>;
    static constexpr LONG kLibType =
        kBrixom ? vyxLibTypeBrixomDS : kVelcor ? vyxLibTypeVelcorDoc : vyxLibTypeHoldfastMgr;

    DocId addDoc()
    {
        if constexpr (kBrixom || kVelcor)
            return d()->addDocument();
        // For Holdfast the document is made through the set-up connection, not through the driver
        // under test, and its item and version ids are then packed into a DocId.
        auto item = setup.createItem(kDocType, hf::kSemanticDocument);
        item->add();
        DocId id{};
        vyxdmobj_DocIdSetIdAndVersion(&id, vyxLibTypeHoldfastMgr, item->pid().itemId.c_str(),
                                      item->pid().versionId.c_str());
        return id;
    }

    // The configuration dispatcher, counting the folders it makes and noting
    // each new folder's parent.
    HRESULT configure(::CfgCmd* c, utlVyxList* objects)
    {
        auto* object = static_cast<DmObj*>(vyxutil_utlVyxListItem(objects, 0, kDmObjLargestSize));
        // Decided before the call, from the request as it came in: operation 3 on a folder object.
        const bool newFolder =
            object && object->hdr.objType == vyxDmObjTypeFolder && at<LONG>(c, kCfgCmdOperation) == 3;
        const HRESULT hr = VyxCfgServerListCmd(c, objects, nullptr, nullptr, d());
        if (newFolder && SUCCEEDED(hr)) {
            // The entry is fetched again because the new folder's id is read from what the command
            // left in the list. Failed calls do not get here, so a refused folder is not counted.
            object = static_cast<DmObj*>(vyxutil_utlVyxListItem(objects, 0, kDmObjLargestSize));
            const LONG depth = at<LONG>(c, kCfgCmdParentDepth);
            const auto* parents = reinterpret_cast<const FolderId*>(&at<BYTE>(c, kCfgCmdParentPath));
            ++made;
            // The last entry of the parent path is the direct parent: with depth 2 it is
            // parents[1]. A depth of 0 is noted as an empty parent id.
            parentOf[at<FolderId>(object, 500).achLocalId] = depth > 0 ? parents[depth - 1].achLocalId : "";
        }
        return hr;
    }

    // The library folder ids that hold the document, through the search command.
    std::set<std::string> foldersOf(const DocId& document)
    {
        DmObj* object = nullptr;
        vyxdmobj_ObjectAllocInitialize(&object, kLibType, vyxDmObjTypeVyxSearch, nullptr);
        auto* s = reinterpret_cast<VyxSearch*>(object);
        s->lSearchType = 11;
        s->dwCriteriaFlags = 1;
        if constexpr (kBrixom)
            at<DocId>(s, 1844) = document;   // a Brixom library takes the document itself
        else
            vyxdmobj_DocIdGetIdAndVersion(&at<char>(s, 1909), 65, nullptr, 0, &document);
        plat::Variant form, result;
        vyxdmobj_ObjectWriteToVariant(&form, object);
        // The search works from the variant, so the object can go before the command runs.
        vyxdmobj_ObjectAllocFree(&object);
        std::set<std::string> folders;
        // An EXPECT, because ASSERT cannot be used in a function that returns a value. After a
        // failed search the test is marked failed and runs on with whatever set comes back.
        EXPECT_EQ(d()->VyxSearchCmd(&form, &result), S_OK);
        utlVyxList list{};
        // A result that cannot be read as a member list gives an empty set. Being a set, it also
        // hides a folder that is listed twice for the document.
        if (SUCCEEDED(vyxdmobj_FolderMemberListCreateFromVariant(&list, &result)))
            for (DWORD i = 0; i < list.dwNumInList; ++i)
                folders.insert(static_cast<FolderMemberEntry*>(list.pArray.get())[i].achLocalFolderId);
        vyxdmobj_FolderMemberListFree(&list);
        return folders;
    }

    // Looks the folder up by its short id in the name field, not by its display name. Any failed
    // read counts as not existing.
    bool folderExists(const std::string& shortId)
    {
        FolderCfg folder{};
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&folder), kLibType, vyxDmObjTypeFolder, nullptr);
        vyxutil_utlSafeStrcpy(folder.hdr.achName, sizeof folder.hdr.achName, shortId.c_str());
        return SUCCEEDED(d()->readObject(reinterpret_cast<DmObj*>(&folder)));
    }

    static FolderAction action(DWORD what, const char* folderId, const char* path = "")
    {
        // Zeroed first, so the fields that are not set here are 0. An empty folder id leaves the
        // path to name the folder.
        FolderAction a{};
        a.dwAction = what;
        vyxutil_utlSafeStrcpy(a.achFolderId, sizeof a.achFolderId, folderId);
        vyxutil_utlSafeStrcpy(a.achFolderPath, sizeof a.achFolderPath, path);
        return a;
    }

    // Command 20 of the mode through the dispatcher for the documents.
    HRESULT assign(LONG mode, DWORD flags, const void* folder, std::size_t size, std::vector<DocId> documents)
    {
        Command command(20);
        command.at<DWORD>(kFolderAssignFlags) = flags;
        command.at<LONG>(kFolderAssignMode) = mode;
        // The same place in the record holds a FolderAction or a plain FolderId, depending on mode
        // and flags, so the caller passes the size that goes with its type.
        if (folder)
            std::memcpy(&command.at<BYTE>(kFolderAssignFolder), folder, size);
        DocIds ids;
        for (const DocId& id : documents)
            ids.add(id);
        Reply reply;
        send(d(), command, &ids, reply);
        return reply.hr;
    }

    std::unique_ptr<cmdtest::Ref<Driver>> driver;
    hf::Connection setup;
    plat::ModuleHandle library;
    ProcessFolderActionFn processFolderAction = nullptr;
    ProcessFolderActionCreateFn createPath = nullptr;
    FolderAssignFn folderAssign = nullptr;
    // Counts over the whole test and is not reset between calls, so the expectations are running
    // totals.
    int made = 0;
    // From a new folder's local id to its parent's; following it repeatedly climbs from a folder
    // towards the root.
    std::map<std::string, std::string> parentOf;
};

using FolderCommands = FolderCommandsOn<HoldfastDriver>;
template <class Driver>
class RealFolderCommands : public FolderCommandsOn<Driver> {};
TYPED_TEST_SUITE(RealFolderCommands, cmdtest::AllRealDrivers, cmdtest::RealDriverNames);

} // namespace

TEST_F(FolderCommands, ProfilePathMakesOnlyMissingFolders)
{
    ASSERT_NE(processFolderAction, nullptr) << "found by name in the library file";
    // The middle level is filled from the profile's Project attribute, so with P-17 the path reads
    // Projects, P-17, Drawings.
    const FolderAction create = action(kFolderActionCreateAndAssign, "", "Projects>%Project%>Drawings");
    const DocId first = addDoc(), second = addDoc(), third = addDoc();
    FreeProfile p17("Project", "P-17"), p18("Project", "P-18");

    EXPECT_EQ(processFolderAction(&create, const_cast<DocId*>(&first), p17.object, d()), S_OK);
    EXPECT_EQ(made, 3) << "Projects, P-17 and Drawings";
    const auto drawings = foldersOf(first);
    ASSERT_EQ(drawings.size(), 1u);
    // The document's only folder is the innermost level; from there two steps through parentOf
    // give P-17 and then Projects, whose parent must be the root.
    const std::string drawings17 = *drawings.begin();
    const std::string p17Folder = parentOf[drawings17];
    const std::string projects = parentOf[p17Folder];
    EXPECT_EQ(parentOf[projects], kFolderRootId);

    EXPECT_EQ(processFolderAction(&create, const_cast<DocId*>(&second), p17.object, d()), S_OK);
    EXPECT_EQ(made, 3) << "the existing folders are found by their display names";
    EXPECT_EQ(foldersOf(second), drawings);

    EXPECT_EQ(processFolderAction(&create, const_cast<DocId*>(&third), p18.object, d()), S_OK);
    EXPECT_EQ(made, 5) << "P-18 and its Drawings below the existing Projects";
    // Both folders are displayed as Drawings but have different parents, so they must be different
    // folders. Existing folders are matched level by level below their parent, not by display name
    // across the tree.
    const auto drawings18 = foldersOf(third);
    ASSERT_EQ(drawings18.size(), 1u);
    EXPECT_NE(*drawings18.begin(), drawings17);
    EXPECT_EQ(parentOf[parentOf[*drawings18.begin()]], projects);
}

TEST_F(FolderCommands, PathsEndAtAnEmptyOrUnmadeLevel)
{
    // Joins numbered names: levels(1, 3) gives "L1 > L2 > L3". The blanks around the separator are
    // part of the test, since they must not turn into folder names.
    const auto levels = [](int from, int to) {
        std::string path;
        for (int level = from; level <= to; ++level)
            path += (level > from ? " > L" : "L") + std::to_string(level);
        return path;
    };
    FolderId last{};
    // After L14 comes a level holding only a blank. It ends the path, so L16 is not made, and the
    // call still succeeds with the folder reached so far. No profile is needed, because the path
    // has no attribute in it.
    const FolderAction fourteen = action(kFolderActionCreateAndAssign, "", (levels(1, 14) + "> >L16").c_str());
    EXPECT_EQ(createPath(&last, &fourteen, nullptr, d()), S_OK);
    EXPECT_EQ(made, 14) << "the empty level ends the path";
    EXPECT_NE(parentOf.find(last.achLocalId), parentOf.end());

    // The tree takes no fifteenth level below the root: the path ends without a folder there.
    const FolderAction sixteen = action(kFolderActionCreateAndAssign, "", levels(1, 16).c_str());
    // Unlike the empty level above, a level that cannot be made fails the call, although the
    // fourteen folders before it were found.
    EXPECT_EQ(createPath(&last, &sixteen, nullptr, d()), E_FAIL);
    EXPECT_EQ(made, 14) << "fourteen levels found, the fifteenth refused, the sixteenth never asked for";

    // Here the blank comes first, so there is no earlier folder to return and the call fails
    // instead of ending early with success.
    const FolderAction empty = action(kFolderActionCreateAndAssign, "", " > Skipped");
    EXPECT_EQ(createPath(&last, &empty, nullptr, d()), E_FAIL) << "an empty first level";

    const DocId document = addDoc();
    // With the root's id each of these actions succeeds without effect. Even the creating one
    // ignores its path: the count stays 14, no folder "Never" appears, and the document ends up in
    // no folder.
    for (DWORD what : {kFolderActionAssign, kFolderActionRemoveFromAll, kFolderActionCreateAndAssign}) {
        const FolderAction root = action(what, "{vyxroot}", "Never");
        EXPECT_EQ(processFolderAction(&root, const_cast<DocId*>(&document), nullptr, d()), S_OK);
    }
    EXPECT_EQ(made, 14);
    EXPECT_TRUE(foldersOf(document).empty());
}

TYPED_TEST(RealFolderCommands, AssignRemoveAndCopyThroughTheDispatcher)
{
    const DocId a = this->addDoc(), b = this->addDoc(), revision = this->addDoc();
    // Mode 3 with bit 0: the folder comes from a folder action's path.
    const FolderAction shared = this->action(0, "", "Shared");
    // Both documents go in one command, and the searches below must give the same single folder
    // for them.
    ASSERT_EQ(this->assign(kFolderAssignModeAssign, 1, &shared, sizeof shared, {a, b}), S_OK);
    const auto folders = this->foldersOf(a);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(this->foldersOf(b), folders);
    FolderId sharedId{};
    // The id found by the search is what the later actions and mode 9 use to name the folder.
    vyxutil_utlSafeStrcpy(sharedId.achLocalId, sizeof sharedId.achLocalId, folders.begin()->c_str());

    // Actions 1 and 3 put a document into a folder named by its id and take it out again.
    DocId passing = this->addDoc();
    const FolderAction put = this->action(kFolderActionAssign, sharedId.achLocalId);
    EXPECT_EQ(this->processFolderAction(&put, &passing, nullptr, this->d()), S_OK);
    EXPECT_EQ(this->foldersOf(passing), folders);
    const FolderAction take = this->action(kFolderActionRemove, sharedId.achLocalId);
    EXPECT_EQ(this->processFolderAction(&take, &passing, nullptr, this->d()), S_OK);
    EXPECT_TRUE(this->foldersOf(passing).empty());

    // Two more folders for a; mode 11 copies a's memberships to its revision.
    for (const char* name : {"Second", "Third"}) {
        const FolderAction more = this->action(kFolderActionCreateAndAssign, "", name);
        // The result is not looked at here; the count after the loop covers both calls: Shared,
        // Second and Third make 3.
        this->processFolderAction(&more, const_cast<DocId*>(&a), nullptr, this->d());
    }
    ASSERT_EQ(this->foldersOf(a).size(), 3u);
    {
        // Unlike command 20, this one carries both document ids in its own record, so no id list
        // is sent.
        Command command(19);
        command.at<LONG>(kFolderAssignMode) = kFolderAssignModeCopyToRevision;
        command.at<DocId>(kFolderAssignOldDocId) = a;
        command.at<DocId>(kFolderAssignNewDocId) = revision;
        Reply reply;
        send(this->d(), command, nullptr, reply);
        EXPECT_EQ(reply.hr, S_OK);
    }
    EXPECT_EQ(this->foldersOf(revision), this->foldersOf(a));

    // Mode 10 takes the revision out of every folder.
    EXPECT_EQ(this->assign(kFolderAssignModeRemoveFromAll, 0, nullptr, 0, {revision}), S_OK);
    EXPECT_TRUE(this->foldersOf(revision).empty());

    // Mode 9 with bit 0 deletes the folder only once its last member goes.
    EXPECT_EQ(this->assign(kFolderAssignModeRemove, 1, &sharedId, sizeof sharedId, {a}), S_OK);
    EXPECT_EQ(this->foldersOf(a).size(), 2u);
    EXPECT_TRUE(this->folderExists(sharedId.achLocalId)) << "b is still in it";
    // By now passing, the revision and a have left Shared, so b is the last member and its removal
    // must delete the folder. Adding a document to Shared earlier in this test without taking it
    // out again would break this step.
    const FolderAction removeLast = this->action(kFolderActionRemoveAndDeleteEmpty, sharedId.achLocalId);
    EXPECT_EQ(this->processFolderAction(&removeLast, const_cast<DocId*>(&b), nullptr, this->d()), S_OK);
    EXPECT_TRUE(this->foldersOf(b).empty());
    EXPECT_FALSE(this->folderExists(sharedId.achLocalId));

    // Other modes do nothing; a missing command record is refused.
    EXPECT_EQ(this->assign(4, 0, nullptr, 0, {a}), S_OK);
    EXPECT_EQ(this->foldersOf(a).size(), 2u);
    // Called through the export directly, because the assign helper always supplies a command
    // record.
    EXPECT_EQ(this->folderAssign(nullptr, nullptr, nullptr, this->d()), static_cast<HRESULT>(0x80044807));
}
