// server/repository/holdfast/objhf/tests/doccmd_test.cpp — document commands
// through vyxobjhf_DocCmd against a repository on disk: a document's life
// (add, check-out, check-in keeping and making versions, cancel, copy) read
// back from the repository, a check-in whose file is missing, the annotation
// file beside the content, the content part an add chooses, and the
// dispatcher's answers to unknown commands and documents, and the file a
// working folder takes for the content.

#include "server/repository/holdfast/objhf/doccmd.h"
#include "server/repository/holdfast/objhf/docprops.h"
#include "server/repository/holdfast/objhf/itemguard.h"
#include "server/repository/holdfast/objhf/tests/objhftest.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/session/docprofile.h"
#include "platform/keptfiles.h"
#include "platform/workfolder.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace objhftest;
using objhf::datastoreOf;
namespace fs = std::filesystem;

namespace {

constexpr LONG kKeepVersion = 1;
constexpr const char* kMissingItem = "A1001001A20L01B12345F67890";

// A zeroed document command record of one command code.
class Command {
public:
    explicit Command(LONG code)
    {
        vyxdmobj_ObjectInitialize(asDmObj(record()), vyxLibTypeHoldfastMgr, vyxDmObjTypeDocCmd, nullptr);
        record()->docCmd = code;
    }
    ~Command()
    {
        record()->pProfile.release();
        record()->pSecurity.release();
    }
    DocCmd* record() { return reinterpret_cast<DocCmd*>(bytes_.data()); }
    DocCmd* operator->() { return record(); }

    Command& document(const std::string& itemId, const std::string& versionId = {})
    {
        record()->docId.lLibType = vyxLibTypeHoldfastMgr;
        objhf::setText(record()->docId.id.holdfast.achItemId, itemId);
        objhf::setText(record()->docId.id.holdfast.achVersion, versionId);
        return *this;
    }
    Command& file(const fs::path& folder, const std::string& name)
    {
        objhf::setText(record()->achWorkingFolder, folder.string());
        objhf::setText(record()->achFileName, name);
        objhf::setText(record()->achFullFileSpec, name.empty() ? std::string() : (folder / name).string());
        return *this;
    }
    VyxErrorBlock& error() { return *objhf::commandErrorBlock(record()); }
    std::string itemId() { return record()->docId.id.holdfast.achItemId; }
    std::string versionId() { return record()->docId.id.holdfast.achVersion; }

private:
    std::vector<char> bytes_ = std::vector<char>(sizeof(DocCmd));
};

// A type-3 profile record.
struct Profile {
    std::vector<char> bytes = std::vector<char>(kDmObjLargestSize);
    DmObj* obj() { return reinterpret_cast<DmObj*>(bytes.data()); }
    DocProfileHoldfast* fields() { return reinterpret_cast<DocProfileHoldfast*>(obj()); }
    ~Profile() { vyxdmobj_ObjectFree(obj()); }
};

// A security list of one user entry with a privilege set.
struct SecurityList {
    utlVyxList list{};
    SecurityList(const char* user, const char* privilegeSet)
    {
        AccessEntry entry{};
        objhf::setText(entry.achName, user);
        std::strcpy(entry.achName + kAclEntryNameSize, privilegeSet);
        entry.dwAccess = kAclPatronUser;
        vyxutil_utlVyxListAdd(&list, &entry, sizeof entry);
    }
    ~SecurityList() { vyxutil_utlVyxListFree(&list, nullptr, sizeof(AccessEntry)); }
};

std::string contentOf(const hf::ItemPtr& holder, const fs::path& scratch)
{
    const fs::path out = scratch / "content.out";
    holder->writeContentToFile(out);
    return hftest::readFile(out);
}

std::vector<hf::ItemPtr> partsOf(const hf::ItemPtr& item)
{
    const std::int16_t id = item->dataId(hf::kNameSpaceAttr, hf::kPartsAttribute);
    auto list = id ? item->value(id).asItems() : nullptr;
    return list ? list->items() : std::vector<hf::ItemPtr>{};
}

}  // namespace

class DocCommands : public ObjectLayer {
protected:
    void SetUp() override
    {
        ObjectLayer::SetUp();
        auto defs = setup.definitions();
        defs.addAttribute({"FileName", "File name", hf::kAttrVarChar, 254});
        defs.addAttribute({"DcTitle", "Title", hf::kAttrVarChar, 64});
        hf::ItemTypeDef drawing;
        drawing.name = "Drawing";
        drawing.classification = objhf::kClassDocument;
        drawing.attributes = {{"FileName"}, {"DcTitle"}};
        defs.addItemType(drawing);
        hf::ItemTypeDef indexed = drawing;
        indexed.name = "Indexed";
        indexed.textSearchable = 1;
        defs.addItemType(indexed);
        hf::ItemTypeDef sheet;
        sheet.name = "Sheet";
        sheet.classification = objhf::kClassResource;
        sheet.attributes = {{"FileName"}};
        defs.addItemType(sheet);
        hf::ItemTypeDef note;
        note.name = "Note";
        note.attributes = {{"DcTitle"}};
        defs.addItemType(note);
        scratch = qantest::freshFolder();
    }

    HRESULT run(Command& command, VARIANT* data = nullptr)
    {
        return vyxobjhf_DocCmd(asDmObj(command.record()), data, user.get());
    }

    // A file of the given content in a folder of its own.
    fs::path folderWith(const std::string& folder, const std::string& name, const std::string& content)
    {
        fs::create_directories(scratch / folder);
        hftest::writeFile(scratch / folder / name, content);
        return scratch / folder;
    }

    // Adds a document of the type with one file; its item id.
    std::string addDocument(const char* type, const std::string& name, const std::string& content)
    {
        Command add(vyxDmDocCmdAdd);
        objhf::setText(add->args.achItemType, type);
        add.file(folderWith("in-" + name, name, content), name);
        EXPECT_EQ(run(add), S_OK);
        return add.itemId();
    }

    hf::ItemPtr stored(const std::string& itemId, const std::string& versionId = {})
    {
        return setup.itemFromPid(itemId, versionId);
    }

    fs::path scratch;
};

TEST_F(DocCommands, ADocumentsLifeIsReadBackFromTheRepository)
{
    // Add, with a profile value and the file.
    Profile profile;
    objhf::setText(profile.fields()->achItemType, "Drawing");
    ASSERT_EQ(vyxdocumenthf_ProfileCreateBlankProfile(profile.obj(), 0, nullptr, user.get()), S_OK);
    vyxdmobj_ProfileAttrListSetAttrValue("Ground floor", "DcTitle", vyxdocumenthf_ProfileAttrList(profile.obj()), 1, 1);
    Command add(vyxDmDocCmdAdd);
    objhf::setText(add->args.achItemType, "Drawing");
    add.file(folderWith("in", "plan.dwg", "first"), "plan.dwg");
    add->pProfile = plat::Slot<DmObj>::adopt(profile.obj());
    ASSERT_EQ(run(add), S_OK);
    const std::string id = add.itemId();
    ASSERT_EQ(id.size(), 26u);
    EXPECT_EQ(add.versionId(), "1");
    EXPECT_STREQ(profile.fields()->achItemId, id.c_str());
    auto item = stored(id);
    EXPECT_EQ(item->attribute("FileName").asText(), "plan.dwg");
    EXPECT_EQ(item->attribute("DcTitle").asText(), "Ground floor");
    ASSERT_EQ(partsOf(item).size(), 1u);
    EXPECT_EQ(partsOf(item)[0]->itemTypeName(), "TLXBASE");
    EXPECT_EQ(partsOf(item)[0]->originalName(), "plan.dwg");
    EXPECT_EQ(contentOf(partsOf(item)[0], scratch), "first");
    EXPECT_FALSE(item->isCheckedOut());
    EXPECT_STREQ(user->achCachedItemId, id.c_str());

    // Check-out writes the content into the working folder.
    const fs::path work = scratch / "work";
    fs::create_directories(work);
    auto checkOut = [&] {
        Command out(vyxDmDocCmdCheckout);
        out.document(id, stored(id)->pid().versionId).file(work, "");
        EXPECT_EQ(run(out), S_OK);
        EXPECT_STREQ(out->achFileName, "plan.dwg");
        EXPECT_EQ(fs::path(out->achFullFileSpec), work / "plan.dwg");
    };
    checkOut();
    EXPECT_EQ(hftest::readFile(work / "plan.dwg"), "first");
    EXPECT_EQ(stored(id)->checkedOutBy(), std::optional<std::string>(hftest::kAdmin));
    Command again(vyxDmDocCmdCheckout);
    again.document(id, "1").file(scratch / "elsewhere", "");
    EXPECT_EQ(run(again), E_FAIL);
    EXPECT_EQ(again.error().dwSource, static_cast<DWORD>(kVyxErrorSourceComponent3));
    EXPECT_NE(std::string(again.error().achText).find("Checked out to admin"), std::string::npos)
        << "the holder named: " << again.error().achText;

    // Check-in keeping the version.
    hftest::writeFile(work / "plan.dwg", "second");
    Command keep(vyxDmDocCmdCheckin);
    keep.document(id, "1").file(work, "plan.dwg");
    keep->args.lCmdFlags = kKeepVersion;
    ASSERT_EQ(run(keep), S_OK);
    EXPECT_EQ(keep.versionId(), "1");
    EXPECT_FALSE(stored(id)->isCheckedOut());
    EXPECT_EQ(contentOf(partsOf(stored(id, "1"))[0], scratch), "second");
    EXPECT_EQ(stored(id)->pid().versionId, "1");

    // Check-in as a new version.
    checkOut();
    hftest::writeFile(work / "plan.dwg", "third");
    Command next(vyxDmDocCmdCheckin);
    next.document(id, "1").file(work, "plan.dwg");
    ASSERT_EQ(run(next), S_OK);
    EXPECT_EQ(next.versionId(), "2");
    EXPECT_EQ(contentOf(partsOf(stored(id, "1"))[0], scratch), "second");
    EXPECT_EQ(contentOf(partsOf(stored(id, "2"))[0], scratch), "third");
    EXPECT_FALSE(stored(id)->isCheckedOut());

    // Cancel check-out drops the mark and stores nothing; a second cancel changes nothing.
    checkOut();
    hftest::writeFile(work / "plan.dwg", "discarded");
    for (int round = 0; round < 2; ++round) {
        Command cancel(vyxDmDocCmdCancelCheckout);
        cancel.document(id, "2").file(work, "plan.dwg");
        EXPECT_EQ(run(cancel), S_OK) << round;
        EXPECT_FALSE(stored(id)->isCheckedOut()) << round;
        EXPECT_EQ(stored(id)->pid().versionId, "2") << round;
        EXPECT_EQ(contentOf(partsOf(stored(id))[0], scratch), "third") << round;
    }
    Command notOut(vyxDmDocCmdCheckin);
    notOut.document(id, "2").file(work, "plan.dwg");
    EXPECT_EQ(run(notOut), E_FAIL);
    EXPECT_EQ(stored(id)->pid().versionId, "2");

    // Copy writes the content of the version asked for and checks nothing out.
    Command copy(vyxDmDocCmdCopy);
    copy.document(id, "1").file(scratch / "copy", "");
    fs::create_directories(scratch / "copy");
    ASSERT_EQ(run(copy), S_OK);
    EXPECT_EQ(hftest::readFile(scratch / "copy" / "plan.dwg"), "second");
    EXPECT_EQ(fs::path(copy->achFullFileSpec), scratch / "copy" / "plan.dwg");
    EXPECT_FALSE(stored(id)->isCheckedOut());

    add->pProfile.release();
}

TEST_F(DocCommands, CheckInThatCannotStoreWhatItWasGivenKeepsTheCheckOut)
{
    const std::string id = addDocument("Drawing", "plan.dwg", "first");
    const fs::path work = scratch / "work";
    fs::create_directories(work);
    Command out(vyxDmDocCmdCheckout);
    out.document(id, "1").file(work, "");
    ASSERT_EQ(run(out), S_OK);

    // The named file is gone: no version without the edits.
    Command missing(vyxDmDocCmdCheckin);
    missing.document(id, "1").file(work, "gone.dwg");
    const HRESULT hr = run(missing);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(missing.error().hrCode, hr);
    EXPECT_TRUE(stored(id)->isCheckedOut());
    EXPECT_EQ(stored(id)->pid().versionId, "1");

    // A security list that cannot be applied fails the check-in.
    SecurityList security("nobody-here", "ClientUserEdit");
    hftest::writeFile(work / "plan.dwg", "edited");
    Command secured(vyxDmDocCmdCheckin);
    secured.document(id, "1").file(work, "plan.dwg");
    secured->pSecurity = plat::Slot<utlVyxList>::adopt(&security.list);
    EXPECT_TRUE(FAILED(run(secured)));
    EXPECT_NE(std::string(secured.error().achText).find("nobody-here"), std::string::npos) << secured.error().achText;
    EXPECT_TRUE(stored(id)->isCheckedOut());
    EXPECT_EQ(stored(id)->pid().versionId, "1");

    // The edits are still there to check in.
    Command retry(vyxDmDocCmdCheckin);
    retry.document(id, "1").file(work, "plan.dwg");
    ASSERT_EQ(run(retry), S_OK);
    EXPECT_EQ(contentOf(partsOf(stored(id))[0], scratch), "edited");
}

// A check-in asks the repository whether the document is checked out, not
// the item that the connection keeps from an earlier command.
TEST_F(DocCommands, CheckInFollowsACheckOutStateChangedElsewhere)
{
    const fs::path work = scratch / "work";
    fs::create_directories(work);
    struct Case {
        const char* what;
        bool outByCommand;   // else checked out by another connection
        HRESULT result;
        const char* version;
    } cases[] = {
        {"checked out here, checked in elsewhere", true, E_FAIL, "1"},
        {"checked out elsewhere", false, S_OK, "2"},
    };
    for (const auto& c : cases) {
        const std::string id = addDocument("Drawing", "plan.dwg", "first");
        if (c.outByCommand) {
            Command out(vyxDmDocCmdCheckout);
            out.document(id, "1").file(work, "");
            ASSERT_EQ(run(out), S_OK) << c.what;
            stored(id)->checkIn();
        } else {
            stored(id)->checkOut();
        }
        hftest::writeFile(work / "plan.dwg", "second");
        Command in(vyxDmDocCmdCheckin);
        in.document(id, "1").file(work, "plan.dwg");
        EXPECT_EQ(run(in), c.result) << c.what;
        EXPECT_EQ(stored(id)->pid().versionId, c.version) << c.what;
        EXPECT_FALSE(stored(id)->isCheckedOut()) << c.what;
    }
}

TEST_F(DocCommands, AnnotationFileReplacesTheFileNamesExtension)
{
    // A document with a base part and an annotation part.
    const fs::path in = folderWith("in", "base.bin", "drawing");
    hftest::writeFile(in / "notes.bin", "notes");
    auto item = setup.createItem("Drawing", hf::kSemanticDocument);
    auto parts = std::make_shared<hf::ItemList>();
    for (auto [type, file] : {std::pair{"TLXBASE", "base.bin"}, std::pair{"TLXANNOTATION", "notes.bin"}}) {
        auto part = setup.createItem(type, objhf::kSemanticBasePart);
        part->setContentFile(in / file);
        parts->add(part);
    }
    item->setValue(item->dataId(hf::kNameSpaceAttr, hf::kPartsAttribute), hf::Value::parts(parts));
    item->add();

    struct Case {
        const char* fileName;
        const char* annotation;
    } cases[] = {{"plan.dwg", "plan.t_l"}, {"readme", "readme.t_l"}, {"two.dots.x", "two.dots.t_l"}};
    for (const Case& c : cases) {
        const fs::path work = scratch / c.fileName / "w.1";
        fs::create_directories(work);
        Command copy(vyxDmDocCmdCopy);
        copy.document(item->pid().itemId, "1").file(work, c.fileName);
        ASSERT_EQ(run(copy), S_OK) << c.fileName;
        EXPECT_EQ(hftest::readFile(work / c.fileName), "drawing") << c.fileName;
        EXPECT_EQ(hftest::readFile(work / c.annotation), "notes") << c.fileName;
        EXPECT_EQ(copy->docId.id.holdfast.lAnnotation, 1) << c.fileName;
        EXPECT_FALSE(fs::exists(scratch / c.fileName / "w.t_l")) << c.fileName;
    }
}

// A file made in a working folder of this process may be one kept from an
// earlier working file; written, it is the content's as a new file is, and a
// write that fails leaves nothing at its place.
TEST_F(DocCommands, ContentWrittenIntoAWorkingFolderTakesAKeptFile)
{
    const auto inodeOf = [](const fs::path& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    std::string done, work, failing;
    for (std::string* folder : {&done, &work, &failing})
        ASSERT_EQ(plat::createWorkingFolder(plat::workingFolderRoot(), folder), 0u);
    hftest::writeFile(fs::path(done) / "old.bin", "sent already");
    const ino_t kept = inodeOf(fs::path(done) / "old.bin");
    ASSERT_TRUE(plat::keepFileForReuse((fs::path(done) / "old.bin").string()));

    auto item = setup.createItem("Drawing", hf::kSemanticDocument);
    auto parts = std::make_shared<hf::ItemList>();
    auto part = setup.createItem("TLXBASE", objhf::kSemanticBasePart);
    part->setContentFile(folderWith("in", "plan.dwg", "drawing") / "plan.dwg");
    parts->add(part);
    item->setValue(item->dataId(hf::kNameSpaceAttr, hf::kPartsAttribute), hf::Value::parts(parts));
    item->add();
    const fs::path plain = scratch / "plain";
    fs::create_directories(plain);
    for (const fs::path& folder : {fs::path(work), plain}) {
        Command copy(vyxDmDocCmdCopy);
        copy.document(item->pid().itemId, "1").file(folder, "plan.dwg");
        ASSERT_EQ(run(copy), S_OK) << folder;
        EXPECT_EQ(hftest::readFile(folder / "plan.dwg"), "drawing") << folder;
    }
    EXPECT_EQ(inodeOf(fs::path(work) / "plan.dwg"), kept);
    EXPECT_EQ(fs::status(fs::path(work) / "plan.dwg").permissions(), fs::status(plain / "plan.dwg").permissions());

    ASSERT_TRUE(plat::keepFileForReuse((fs::path(work) / "plan.dwg").string()));
    const auto storedPart = partsOf(stored(item->pid().itemId)).at(0);
    ASSERT_TRUE(storedPart->storedContentFile());
    fs::remove(qantest::dataHome() / "repositories" / name / "content" / *storedPart->storedContentFile());
    Command broken(vyxDmDocCmdCopy);
    broken.document(item->pid().itemId, "1").file(failing, "plan.dwg");
    EXPECT_NE(run(broken), S_OK);
    EXPECT_FALSE(fs::exists(fs::path(failing) / "plan.dwg"));
    const fs::path next = fs::path(failing) / "next.bin";
    ASSERT_TRUE(plat::placeKeptFile(next.string())) << "the kept file waits again";
    EXPECT_EQ(inodeOf(next), kept);
}

TEST_F(DocCommands, AddStoresContentByTheItemTypesClassification)
{
    struct Case {
        const char* type;
        LONG index;
        const char* file;     // "" : no file
        const char* part;     // the content part made; "" : none, "-": the item holds the content
    } cases[] = {
        {"Drawing", 1, "a.dwg", "TLXBASE"},
        {"Indexed", 1, "b.txt", "TLXBASETEXT"},
        {"Indexed", 0, "c.txt", "TLXBASE"},
        {"Drawing", 0, "", ""},
        {"Sheet", 0, "d.xyz", "-"},
        {"Note", 0, "", ""},
    };
    for (const Case& c : cases) {
        Command add(vyxDmDocCmdAdd);
        objhf::setText(add->args.achItemType, c.type);
        add->lIndex = c.index;
        if (c.file[0])
            add.file(folderWith(std::string("in-") + c.file, c.file, c.file), c.file);
        ASSERT_EQ(run(add), S_OK) << c.type << " " << c.file;
        auto item = stored(add.itemId());
        EXPECT_EQ(item->itemTypeName(), c.type);
        const std::string part = c.part;
        if (part == "-") {
            EXPECT_EQ(contentOf(item, scratch), c.file) << c.type;
            EXPECT_EQ(item->mimeType(), "application/octet-stream") << c.type;
            EXPECT_EQ(item->originalName(), c.file) << c.type;
        } else if (part.empty()) {
            EXPECT_TRUE(partsOf(item).empty()) << c.type;
        } else {
            ASSERT_EQ(partsOf(item).size(), 1u) << c.type << " " << c.file;
            EXPECT_EQ(partsOf(item)[0]->itemTypeName(), part) << c.type << " " << c.file;
            EXPECT_EQ(contentOf(partsOf(item)[0], scratch), c.file) << c.type;
        }
    }
}

TEST_F(DocCommands, CheckInWithoutAFileMakesAVersionOnlyOfDocumentsWithParts)
{
    struct Case {
        const char* type;
        const char* file;
        const char* version;   // after a check-in without a file
    } cases[] = {{"Drawing", "a.dwg", "2"}, {"Sheet", "b.dat", "1"}};
    for (const Case& c : cases) {
        const std::string id = addDocument(c.type, c.file, "content");
        Command out(vyxDmDocCmdCheckout);
        out.document(id, "1").file(scratch / c.type, "");
        fs::create_directories(scratch / c.type);
        ASSERT_EQ(run(out), S_OK) << c.type;
        Command in(vyxDmDocCmdCheckin);
        in.document(id, "1");
        ASSERT_EQ(run(in), S_OK) << c.type;
        EXPECT_EQ(in.versionId(), c.version) << c.type;
        EXPECT_EQ(stored(id)->pid().versionId, c.version) << c.type;
        EXPECT_FALSE(stored(id)->isCheckedOut()) << c.type;
    }
}

TEST_F(DocCommands, DispatcherAnswersUnknownCommandsAndDocuments)
{
    // Codes without an operation fail and say so in an untouched error block.
    for (LONG code : std::initializer_list<LONG>{0, vyxDmDocCmdArchive, vyxDmDocCmdMakePermanent, vyxDmDocCmdOnlineLimit, 21, -1}) {
        Command command(code);
        EXPECT_EQ(run(command), E_FAIL) << code;
        EXPECT_EQ(command.error().hrCode, E_FAIL) << code;
    }
    // A block the operation filled keeps its own code.
    Command described(vyxDmDocCmdArchive);
    described.error().dwSource = kVyxErrorSourceComponent3;
    EXPECT_EQ(run(described), E_FAIL);
    EXPECT_EQ(described.error().hrCode, S_OK);

    // A document that does not exist (deleted since the caller listed it):
    // the block says so in words.
    for (LONG code : std::initializer_list<LONG>{vyxDmDocCmdCheckout, vyxDmDocCmdCheckin, vyxDmDocCmdCancelCheckout, vyxDmDocCmdCopy}) {
        Command command(code);
        command.document(kMissingItem, "1").file(scratch, "");
        EXPECT_EQ(run(command), E_FAIL) << code;
        EXPECT_EQ(command.error().dwSource, static_cast<DWORD>(kVyxErrorSourceComponent3)) << code;
        EXPECT_NE(std::string(command.error().achText).find("no longer in the library"), std::string::npos)
            << code << ": " << command.error().achText;
    }
    // The view and the version history hand back their list whatever the result.
    for (LONG code : std::initializer_list<LONG>{vyxDmDocCmdGetView, vyxDmDocCmdVersionHistory}) {
        Command command(code);
        command.document(kMissingItem, "1");
        plat::Variant data;
        run(command, &data);
        EXPECT_NE(data.vt, plat::VT_EMPTY) << code;
    }
    Command info(vyxDmDocCmdGetInfo);
    info.document(kMissingItem, "1");
    EXPECT_EQ(run(info), S_OK);
    EXPECT_EQ(info->args.lCmdFlags & 1, 1);

    // An add needs a known item type.
    for (const char* type : {"", "NoSuchType"}) {
        Command add(vyxDmDocCmdAdd);
        objhf::setText(add->args.achItemType, type);
        EXPECT_EQ(run(add), plat::hresult(0x80044005)) << type;
        EXPECT_EQ(add.error().dwSource, static_cast<DWORD>(kVyxErrorSourceComponent3)) << type;
        EXPECT_NE(std::string(add.error().achText).find("DLG0399A"), std::string::npos) << add.error().achText;
    }

    // Get info of a stored document fills its id and settings.
    const std::string id = addDocument("Drawing", "plan.dwg", "first");
    Command known(vyxDmDocCmdGetInfo);
    known.document(id, "1");
    ASSERT_EQ(run(known), S_OK);
    EXPECT_EQ(known->args.lCmdFlags & 1, 0);
    EXPECT_EQ(known->docId.lLibType, vyxLibTypeHoldfastMgr);
    EXPECT_EQ(known->docId.dwRowFlags & (kDocIdSettingCheckedOut | kDocIdSettingNoContent), 0u);
    EXPECT_NE(known->docId.dwRowFlags & kDocIdSettingAvailableOnline, 0u);
    EXPECT_NE(std::string(known->docId.id.holdfast.achIdentity).find(id), std::string::npos);
}

TEST_F(DocCommands, FileNameFoundInTheContentIsKeptInTheItem)
{
    utlVyxList cache{};
    user->itemTypeCache = &cache;
    const fs::path in = folderWith("in", "bytes.bin", "content");
    auto document = setup.createItem("Drawing", hf::kSemanticDocument);
    auto part = setup.createItem("TLXBASE", objhf::kSemanticBasePart);
    part->setContentFile(in / "bytes.bin");
    part->setOriginalName("C:\\drawings\\orig.dwg");
    auto parts = std::make_shared<hf::ItemList>();
    parts->add(part);
    document->setValue(document->dataId(hf::kNameSpaceAttr, hf::kPartsAttribute), hf::Value::parts(parts));
    document->add();
    auto resource = setup.createItem("Sheet", hf::kSemanticDocument);
    resource->setContentFile(in / "bytes.bin");
    resource->add();

    for (int round = 0; round < 2; ++round) {
        char name[261] = {};
        auto item = datastoreOf(user.get())->itemFromPid(document->pid().itemId);
        ASSERT_EQ(vyxdocumenthf_DocumentGetFileName(name, sizeof name, item, user.get()), S_OK);
        EXPECT_STREQ(name, "orig.dwg");
        EXPECT_EQ(stored(document->pid().itemId)->attribute("FileName").asText(), "orig.dwg");
        item = datastoreOf(user.get())->itemFromPid(resource->pid().itemId);
        ASSERT_EQ(vyxdocumenthf_DocumentGetFileName(name, sizeof name, item, user.get()), S_OK);
        EXPECT_TRUE(std::string(name).ends_with(".bin")) << name;
        EXPECT_TRUE(stored(resource->pid().itemId)->attribute("FileName").isNull()) << "a made-up name is not kept";
        EXPECT_EQ(cache.dwNumInList, 2u) << "one entry per item type, asked once";
    }
    EXPECT_FALSE(stored(document->pid().itemId)->isCheckedOut());
    user->itemTypeCache = nullptr;
    vyxutil_utlVyxListFree(&cache, nullptr, 18);

    // The profile of the document, made afresh for an empty one.
    Profile profile;
    Command get(vyxDmDocCmdGetProfile);
    get.document(document->pid().itemId, "1");
    get->pProfile = plat::Slot<DmObj>::adopt(profile.obj());
    ASSERT_EQ(run(get), S_OK);
    EXPECT_STREQ(profile.fields()->achItemType, "Drawing");
    EXPECT_STREQ(profile.fields()->achItemId, document->pid().itemId.c_str());
    EXPECT_EQ(profile.fields()->dwFlags, kDocProfileAvailableOnline);
    char value[261] = {};
    vyxdmobj_ProfileAttrListGetAttrValue(value, sizeof value, "FileName", vyxdocumenthf_ProfileAttrList(profile.obj()));
    EXPECT_STREQ(value, "orig.dwg");
}

TEST_F(DocCommands, AddGivesTheNewDocumentItsSecurityList)
{
    struct Case {
        const char* user;
        bool applies;
    } cases[] = {{kClerk, true}, {"nobody-here", false}};
    for (const Case& c : cases) {
        SecurityList security(c.user, "ClientUserEdit");
        Command add(vyxDmDocCmdAdd);
        objhf::setText(add->args.achItemType, "Drawing");
        add.file(folderWith("in", "plan.dwg", "first"), "plan.dwg");
        add->pSecurity = plat::Slot<utlVyxList>::adopt(&security.list);
        const HRESULT hr = run(add);
        EXPECT_EQ(SUCCEEDED(hr), c.applies) << c.user;
        // Stored either way, never left checked out.
        auto documents = setup.evaluate("/Drawing", hf::kQueryLanguage, {});
        ASSERT_FALSE(documents.empty()) << c.user;
        auto item = documents.back();
        EXPECT_FALSE(item->isCheckedOut()) << c.user;
        const std::string acl = objhf::itemAclName(item, user.get());
        if (c.applies) {
            auto def = setup.authorization().acl(acl);
            ASSERT_TRUE(def) << acl;
            ASSERT_EQ(def->rules.size(), 1u) << acl;
            EXPECT_EQ(def->rules[0].patron, kClerk);
            EXPECT_EQ(def->rules[0].privilegeSet, "ClientUserEdit");
        }
        setup.evaluate("/Drawing", hf::kQueryLanguage, {}).back()->del();
    }
}
