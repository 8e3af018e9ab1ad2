// server/repository/holdfast/objhf/tests/folders_test.cpp — folders, the root
// of the folder tree, access entries shared between folders, folder members
// and document lifecycles, against a repository on disk.

#include "server/repository/holdfast/objhf/tests/objhftest.h"

#include "server/repository/holdfast/objhf/objstore.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/records/requestrecords.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

using namespace objhftest;
namespace fs = std::filesystem;

namespace {

// A record of one kind, for library type 3, freed when it goes.
template <class T>
struct Rec {
    // The buffer is zero-filled and has the size of the largest record, so one template fits every
    // kind. T only sets how the bytes are viewed, so the kind number passed here must match it.
    explicit Rec(LONG kind) : bytes(kDmObjLargestSize)
    {
        vyxdmobj_ObjectInitialize(obj(), vyxLibTypeHoldfastMgr, kind, nullptr);
    }
    // The destructor frees what the record holds before the vector releases the bytes. A copied
    // Rec would free the same contents twice, so pass it by reference or pointer.
    ~Rec() { vyxdmobj_ObjectFree(obj()); }
    DmObj* obj() { return reinterpret_cast<DmObj*>(bytes.data()); }
    T* operator->() { return reinterpret_cast<T*>(bytes.data()); }
    std::vector<char> bytes;
};

// Turns a record into its data object text, so that two records can be compared as one string. A
// failed conversion or a null text gives an empty string.
std::string keyedTextOf(DmObj* obj)
{
    DataObj* data = nullptr;
    vyxdataobj_DataObjAlloc(&data);
    std::string text;
    if (SUCCEEDED(vyxdataobj_DataObjFromDmObj(data, obj, vyxLibTypeHoldfastMgr)) && data->pchText.get())
        text = data->pchText.get();
    // The text has been copied into a std::string by now, since the data object is freed here on
    // success and failure alike.
    vyxdataobj_DataObjAllocFree(&data);
    return text;
}

}  // namespace

// Fixture for the folder tests. It adds a work folder on disk to the base fixture, plus helpers
// that build records for the inherited read, write and remove. It also queries stored items
// directly, so a test can check what is really in the repository and not just the returned status.
class Folders : public ObjectLayer {
protected:
    void SetUp() override
    {
        ObjectLayer::SetUp();
        work = fs::path(plat::dataHome()) / ("folders-" + name);
        fs::create_directories(work);
    }

    // Sets, in the reserved area of the shared command, whether later calls should deliver files
    // and into which folder. The setting lasts until the next call of this helper, so a test has
    // to switch it back itself.
    void askForFiles(bool ask)
    {
        auto* files = reinterpret_cast<objhf::ObjectCmdFiles*>(command.reserved);
        files->dwFlags = ask ? 1 : 0;
        // The folder is passed with a trailing slash, and as an empty text when no files are
        // wanted.
        objhf::setText(files->achFolder, ask ? (work / "out").string() + "/" : std::string());
        fs::create_directories(work / "out");
    }

    std::vector<hf::ItemPtr> items(const char* type)
    {
        return setup.evaluate(std::string("/") + type, hf::kQueryLanguage, {});
    }

    HRESULT writeFolder(const char* folderName)
    {
        Rec<FolderCfg> folder(7);
        objhf::setText(folder->hdr.achName, folderName);
        return write(folder.obj());
    }

    // The access entry (first, name, second) of a folder.
    static void fillAccess(Rec<FolderAccess>& access, const char* folderName, LONG first, const char* entry,
                           LONG second)
    {
        objhf::setText(access->folder.achLocalId, folderName);
        access->lNumber = first;
        objhf::setText(access->achName, entry);
        access->lValue = second;
    }
    // Runs one operation on a newly built record, so nothing a former call left in a record can
    // influence the next result. The operation is a member pointer, which lets read, write and
    // remove share the same setup.
    HRESULT accessOp(HRESULT (Folders::*op)(DmObj*), const char* folderName, LONG first, const char* entry,
                     LONG second)
    {
        Rec<FolderAccess> access(58);
        fillAccess(access, folderName, first, entry, second);
        return (this->*op)(access.obj());
    }

    // The number of VYXAccess links that the folder's stored item holds.
    std::size_t accessLinks(const char* folderName)
    {
        std::size_t count = 0;
        for (auto& item : items("VYXFolder")) {
            // This is a substring match on the stored key, so the name given must not occur in
            // another folder's key, or the links of both are added up.
            if (item->attribute("VYXObjKey").asText().find(folderName) == std::string::npos)
                continue;
            // Links are asked for explicitly here, before the link attribute is looked up and
            // counted.
            item->retrieve(hf::kRetrieveAttributes | hf::kRetrieveLinks);
            const std::int16_t id = item->dataId(hf::kNameSpaceLink, "VYXAccess");
            // A zero id or a null link collection counts as no links, which is the case for a
            // folder that was never granted an entry.
            if (id && item->value(id).asLinks())
                count += item->value(id).asLinks()->size();
        }
        return count;
    }

    fs::path work;
};

TEST_F(Folders, FolderIsWrittenAndReadBackUnderTheCallersHeader)
{
    Rec<FolderCfg> written(7);
    objhf::setText(written->hdr.achName, "Projects");
    written->dwOptions = 0x6;
    objhf::setText(written->achText43, "Folder text");
    ASSERT_EQ(write(written.obj()), S_OK);
    EXPECT_NE(written->hdr.lStoreTime, 0);

    Rec<FolderCfg> back(7);
    objhf::setText(back->hdr.achName, "PROJECTS");   // found without regard to case
    back->hdr.dwFlags = 0x100;
    ASSERT_EQ(read(back.obj()), S_OK);
    const std::string text = keyedTextOf(back.obj());
    // The records hold the name in different case, so only the text from the first \x04 on is
    // compared. Without that character find returns npos and substr throws, which fails the test.
    EXPECT_EQ(text.substr(text.find('\x04')), keyedTextOf(written.obj()).substr(text.find('\x04')));
    EXPECT_EQ(back->dwOptions, written->dwOptions);
    EXPECT_STREQ(back->achText43, "Folder text");
    EXPECT_STREQ(back->hdr.achName, "PROJECTS") << "the requested name stands";
    EXPECT_EQ(back->hdr.dwFlags & 0x100u, 0x100u) << "the caller's header stands";
    EXPECT_EQ(items("VYXFolder").size(), 1u);

    // The same record is written again, now carrying the store time set by the first write.
    ASSERT_EQ(write(written.obj()), S_OK);
    EXPECT_EQ(items("VYXFolder").size(), 1u) << "a second write updates the one item";
    Rec<FolderCfg> missing(7);
    objhf::setText(missing->hdr.achName, "Nowhere");
    EXPECT_TRUE(FAILED(read(missing.obj())));
    EXPECT_EQ(remove(written.obj()), S_OK);
    EXPECT_TRUE(items("VYXFolder").empty());
}

TEST_F(Folders, RootLinkIsCreatedOnDemandAndOtherLinksRoundTrip)
{
    Rec<FolderLink> root(57);
    // lNodeCount says how many entries of aNodes form the path: one for the root alone, two for a
    // child below it.
    root->lNodeCount = 1;
    objhf::setText(root->aNodes[0].achLocalId, "{VYXROOT}");
    ASSERT_EQ(read(root.obj()), S_OK);
    ASSERT_EQ(items("VYXCfg").size(), 1u);
    EXPECT_EQ(items("VYXCfg")[0]->attribute("VYXText2").asText(), "{VYXROOT}");
    EXPECT_EQ(root->lNodeCount, 1);
    EXPECT_STREQ(root->aNodes[0].achLocalId, "{VYXROOT}");
    EXPECT_NE(root->hdr.lStoreTime, 0);
    ASSERT_EQ(read(root.obj()), S_OK);
    EXPECT_EQ(items("VYXCfg").size(), 1u) << "made once";

    Rec<FolderLink> child(57);
    child->lNodeCount = 2;
    objhf::setText(child->aNodes[0].achLocalId, "{VYXROOT}");
    objhf::setText(child->aNodes[1].achLocalId, "F0001");
    objhf::setText(child->achText, "link text");
    EXPECT_TRUE(FAILED(read(child.obj()))) << "only the root is made on read";
    ASSERT_EQ(write(child.obj()), S_OK);
    Rec<FolderLink> back(57);
    back->lNodeCount = 2;
    objhf::setText(back->aNodes[0].achLocalId, "{VYXROOT}");
    objhf::setText(back->aNodes[1].achLocalId, "F0001");
    ASSERT_EQ(read(back.obj()), S_OK);
    EXPECT_EQ(back->lNodeCount, 2);
    EXPECT_STREQ(back->aNodes[1].achLocalId, "F0001");
    EXPECT_STREQ(back->achText, "link text");
    EXPECT_EQ(remove(back.obj()), S_OK);
    EXPECT_TRUE(FAILED(read(back.obj())));
}

TEST_F(Folders, AccessEntriesAreSharedReplacedAndRemoved)
{
    ASSERT_EQ(writeFolder("F\"A"), S_OK);   // a quote in a name cannot change a query
    ASSERT_EQ(writeFolder("FB"), S_OK);
    // These locals hide the inherited methods of the same name for the rest of the test, so every
    // operation below goes through accessOp.
    auto write = &Folders::write;
    auto read = &Folders::read;
    auto remove = &Folders::remove;

    EXPECT_TRUE(FAILED(accessOp(read, "F\"A", 1, "joe", 3)));
    ASSERT_EQ(accessOp(write, "F\"A", 1, "joe", 3), S_OK);
    ASSERT_EQ(accessOp(write, "F\"A", 1, "joe", 3), S_OK);
    // The quote in the folder name is stored as an underscore in the key, hence the search for
    // F_A.
    EXPECT_EQ(accessLinks("F_A"), 1u) << "written twice, linked once";
    EXPECT_EQ(accessOp(read, "F\"A", 1, "joe", 3), S_OK);
    EXPECT_TRUE(FAILED(accessOp(read, "FB", 1, "joe", 3)));

    ASSERT_EQ(accessOp(write, "FB", 1, "joe", 3), S_OK);
    EXPECT_EQ(items("VYXAccess").size(), 1u) << "one item serves both folders";

    ASSERT_EQ(accessOp(write, "F\"A", 1, "joey", 2), S_OK);
    // Number and name identify an entry within a folder, and the second number is its value. So
    // (1, joe, 5) takes the place of (1, joe, 3) here, while (1, joey, 2) stays beside it.
    ASSERT_EQ(accessOp(write, "F\"A", 1, "joe", 5), S_OK);
    EXPECT_TRUE(FAILED(accessOp(read, "F\"A", 1, "joe", 3))) << "the old second number is replaced";
    EXPECT_EQ(accessOp(read, "F\"A", 1, "joe", 5), S_OK);
    EXPECT_EQ(accessOp(read, "F\"A", 1, "joey", 2), S_OK) << "a longer name is another entry";
    EXPECT_EQ(accessOp(read, "FB", 1, "joe", 3), S_OK) << "the other folder keeps its link";
    EXPECT_EQ(accessLinks("F_A"), 2u);
    // The three items are joe with 3, joey with 2 and joe with 5. F"A links the last two and FB
    // still links the first, so replacing a link must not delete the item behind it.
    EXPECT_EQ(items("VYXAccess").size(), 3u) << "access items stay";

    EXPECT_EQ(accessOp(remove, "F\"A", 1, "joe", 5), S_OK);
    EXPECT_TRUE(FAILED(accessOp(read, "F\"A", 1, "joe", 5)));
    EXPECT_EQ(accessOp(remove, "F\"A", 1, "joe", 5), S_OK) << "no longer granted: nothing to remove";
    EXPECT_EQ(accessOp(remove, "F\"A", 9, "nobody", 1), S_OK) << "an entry no folder grants";
    // Only the joey link is left. Removal takes away the folder's link and leaves the shared item
    // in place.
    EXPECT_EQ(accessLinks("F_A"), 1u);
    EXPECT_EQ(items("VYXAccess").size(), 3u);
    EXPECT_TRUE(FAILED(accessOp(write, "Missing", 1, "joe", 3)));
    for (auto& folder : items("VYXFolder"))
        EXPECT_FALSE(folder->isCheckedOut()) << "checked in again";
}

TEST_F(Folders, MembersAreFiledOnceAndRemoved)
{
    ASSERT_EQ(writeFolder("Inbox"), S_OK);
    ASSERT_EQ(writeFolder("Other"), S_OK);
    // The document is created directly through the repository interface, because filing needs an
    // existing item to point to. Its item id is read only after add.
    auto document = setup.createItem("VYXResource", hf::kSemanticItem);
    document->setAttribute("VYXObjKey", hf::Value::text("VyxObject\x05member"));
    document->add();
    const std::string itemId = document->pid().itemId;

    // Returns the record through a unique_ptr, so it is never copied and is freed once. A
    // temporary made inside a call lives until the end of that full expression, long enough for
    // the read or write using it.
    auto member = [&](const char* folderName, const std::string& id, DWORD folderFlags = 0) {
        auto rec = std::make_unique<Rec<FolderMember>>(59);
        objhf::setText((*rec)->folder.achLocalId, folderName);
        (*rec)->folder.dwFlags = folderFlags;
        (*rec)->member.lLibType = vyxLibTypeHoldfastMgr;
        objhf::setText((*rec)->member.id.holdfast.achItemId, id);
        return rec;
    };
    auto filed = member("Inbox", itemId);
    EXPECT_TRUE(FAILED(read(filed->obj()))) << "not filed yet";
    ASSERT_EQ(write(filed->obj()), S_OK);
    EXPECT_EQ(read(filed->obj()), S_OK);
    ASSERT_EQ(write(filed->obj()), S_OK);
    EXPECT_TRUE(FAILED(read(member("Other", itemId)->obj())));
    auto folders = items("VYXFolder");
    for (auto& folder : folders) {
        folder->retrieve(hf::kRetrieveAttributes | hf::kRetrieveLinks);
        const bool inbox = folder->attribute("VYXObjKey").asText().find("Inbox") != std::string::npos;
        // Inbox was written to twice and must still hold one member. Other must hold none.
        EXPECT_EQ(folder->folderMembers().size(), inbox ? 1u : 0u) << "filed once";
        EXPECT_FALSE(folder->isCheckedOut());
    }

    EXPECT_EQ(remove(filed->obj()), S_OK);
    EXPECT_TRUE(FAILED(read(filed->obj())));
    EXPECT_EQ(remove(filed->obj()), S_OK) << "removing what is not filed";

    EXPECT_TRUE(FAILED(write(member("Missing", itemId)->obj()))) << "no folder to file into";
    EXPECT_TRUE(FAILED(write(member("Inbox", "NOSUCHITEM0000000000000000")->obj()))) << "no document";
    // Put unescaped into a query, the quote and bracket in this id would end the condition and add
    // a second path that selects folders. The read must fail because the whole text is taken as an
    // id.
    EXPECT_TRUE(FAILED(read(member("Inbox", "x\"] | /VYXFolder [@ITEMID = \"y")->obj())));
    EXPECT_EQ(write(member("Inbox", itemId, kFolderIdRepository)->obj()), S_OK) << "native folders pass by";
}

TEST_F(Folders, LifecycleIsItsStoredFile)
{
    Rec<DocLifeCycle> lifecycle(56);
    lifecycle->docId.lLibType = vyxLibTypeHoldfastMgr;
    objhf::setText(lifecycle->docId.id.holdfast.achItemId, "A1001001A20L01B12345F67890");
    const fs::path source = work / "map.wfl";
    // The temporary stream is closed at the end of this statement, so the contents are on disk
    // before write reads the file.
    std::ofstream(source, std::ios::binary) << "states";
    objhf::setText(lifecycle->hdr.achFilePath, source.string());
    lifecycle->hdr.dwFlags |= kHfFlagAssociatedFile;
    ASSERT_EQ(write(lifecycle.obj()), S_OK);

    askForFiles(true);
    // The source path is cleared, so the path opened below can only be one that read filled in.
    objhf::setText(lifecycle->hdr.achFilePath, "");
    ASSERT_EQ(read(lifecycle.obj()), S_OK);
    EXPECT_TRUE(lifecycle->hdr.dwFlags & kHfFlagAssociatedFile);
    std::ifstream in(lifecycle->hdr.achFilePath, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "states");

    askForFiles(false);
    // The flag is still set from the previous read, so this also shows that read clears it when no
    // file is delivered.
    ASSERT_EQ(read(lifecycle.obj()), S_OK);
    EXPECT_FALSE(lifecycle->hdr.dwFlags & kHfFlagAssociatedFile) << "not fetched, not flagged";

    EXPECT_EQ(remove(lifecycle.obj()), S_OK);
    EXPECT_TRUE(items("VYXResource").empty());
    EXPECT_EQ(remove(lifecycle.obj()), S_OK) << "nothing left to delete";
    askForFiles(true);
    // The flag is set by hand so that the check after the failed read proves it was cleared, and
    // not merely never set.
    lifecycle->hdr.dwFlags |= kHfFlagAssociatedFile;
    EXPECT_TRUE(FAILED(read(lifecycle.obj()))) << "no stored file";
    EXPECT_FALSE(lifecycle->hdr.dwFlags & kHfFlagAssociatedFile);
    // Nothing was created at this path, so write has no file to store and must report failure.
    objhf::setText(lifecycle->hdr.achFilePath, (work / "absent").string());
    EXPECT_TRUE(FAILED(write(lifecycle.obj())));
}
