// server/commands/documents/tests/checkin_test.cpp — add, check-in, rename
// and revise through the dispatcher, this library and the Holdfast object
// layer on a scratch repository, each result read back from the repository;
// client paths that are not the command's own are refused.

#include "server/commands/documents/tests/cdtwstest.h"

#include "server/drivers/vyxtransfer.h"
#include "server/repository/holdfast/holdfast.h"

#include "core/objects/commands/dmcmd.h"
#include "core/objects/errors/dmerror.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/memory.h"
#include "platform/bstr.h"
#include "platform/com.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace cmdtest;
using cdtwstest::Command;
using cdtwstest::Reply;

namespace {

constexpr HRESULT kLocalFileMissing = plat::hresult(0x80044B01);
constexpr const char* kItemType = "Drawing";
constexpr const char* kClass = "Spec";
constexpr const char* kClassProperty = "DocClass";

constexpr std::size_t kDocIdOffset = 2328;
constexpr std::size_t kLocalFile = 2972;
constexpr std::size_t kNewFileBase = 3494;
constexpr std::size_t kRenameFile = 3764;
constexpr std::size_t kArguments = 3828;
constexpr std::size_t kFailure = 10556;

void writeFile(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A server transfer holding one file, as an upload leaves it.
struct Upload {
    IVyxDmsTransferMulti* transfer = nullptr;
    fs::path file;
    Upload(const std::string& name, const std::string& content)
    {
        qantest::registerComServer("QanTrans");
        EXPECT_EQ(plat::CoCreateInstance(CLSID_VyxDmsTransferMulti, nullptr, plat::CLSCTX_INPROC_SERVER,
                                         IID_IVyxDmsTransferMulti, reinterpret_cast<void**>(&transfer)),
                  S_OK);
        EXPECT_EQ(transfer->CreateWorkingDir(), S_OK);
        BSTR folder = nullptr;
        EXPECT_EQ(transfer->get_WorkingDir(&folder), S_OK);
        file = fs::path(plat::bstrToUtf8(folder)) / name;
        plat::SysFreeString(folder);
        writeFile(file, content);
        const plat::Bstr path = plat::Bstr::fromUtf8(file.string());
        EXPECT_EQ(transfer->AddFile(path.get()), S_OK);
    }
    ~Upload()
    {
        if (transfer)
            transfer->Release();
    }
};

// A profile holding the class and a title, attached to the command for the
// life of the object.
class Profile {
public:
    Profile(Command& command, const std::string& title) : command_(command)
    {
        void* block = nullptr;
        EXPECT_EQ(vyxutil_utlMemAlloc(&block, 1, 1, sizeof(DocProfile)), S_OK);
        profile_ = static_cast<DmObj*>(block);
        vyxdmobj_ObjectInitialize(profile_, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocProfile, nullptr);
        auto* hf = reinterpret_cast<DocProfileHoldfast*>(profile_);
        for (auto [name, value] : {std::pair<const char*, std::string>{kClassProperty, kClass}, {"Title", title},
                                   {"FileName", ""}}) {
            ProfileAttr attr{};
            std::strncpy(attr.achName, name, sizeof attr.achName - 1);
            attr.lValueSize = 64;
            attr.dwLibTypeBits = static_cast<DWORD>(hf::kAttrVarChar) << 1;   // data type: text
            vyxdmobj_ProfileAttrAllocAndAssignString(&attr.pchValue, 64, value.c_str());
            vyxdmobj_ProfileAttrListAddAttr(&hf->attributes, &attr);
        }
        command.cmd()->pProfile = plat::Slot<DmObj>::adopt(profile_);
    }
    ~Profile()
    {
        command_.cmd()->pProfile.release();
        vyxdmobj_ObjectFree(profile_);
        void* block = profile_;
        vyxutil_utlMemFree(&block);
    }
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

private:
    Command& command_;
    DmObj* profile_ = nullptr;
};

// Sends the command through the driver with the upload (or none); the result.
HRESULT send(HoldfastDriver* driver, Command& command, IVyxDmsTransferMulti* upload = nullptr)
{
    Reply reply;
    reply.transfer = upload;
    if (upload)
        upload->AddRef();   // the command's reference, released with the command
    cdtwstest::send(driver, command, nullptr, reply);
    return reply.hr;
}

class StoringDocuments : public ::testing::Test {
protected:
    void SetUp() override
    {
        static std::atomic<int> next{0};
        driver = std::make_unique<DriverRef>(HoldfastDriver::create("StoreLib" + std::to_string(next++)));
        repository.connect((*driver)->repository(), kAdminUser, kAdminPassword);
        auto defs = repository.definitions();
        for (const char* name : {"Title", "FileName", kClassProperty})
            if (!defs.attribute(name))
                defs.addAttribute({name, name, hf::kAttrVarChar, 260});
        hf::ItemTypeDef type;
        type.name = kItemType;
        type.classification = 2;
        type.attributes = {{"Title"}, {"FileName"}, {kClassProperty}};
        defs.addItemType(type);

        DmObj* library = nullptr;
        ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&library, vyxLibTypeHoldfastMgr, vyxDmObjTypeLibCfg, nullptr), S_OK);
        std::strcpy(reinterpret_cast<LibCfg*>(library)->properties.achClass, kClassProperty);
        ASSERT_EQ((*driver)->writeObject(library), S_OK);
        vyxdmobj_ObjectAllocFree(&library);
        DmObj* cls = nullptr;
        ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&cls, vyxLibTypeHoldfastMgr, vyxDmObjTypeClassCfg, nullptr), S_OK);
        std::strcpy(cls->hdr.achName, kClass);
        std::strcpy(reinterpret_cast<ClassCfg*>(cls)->lib.achHoldfast, kItemType);
        reinterpret_cast<ClassCfg*>(cls)->dwMode = 2;   // a class kind without lifecycle control
        ASSERT_EQ((*driver)->writeObject(cls), S_OK);
        vyxdmobj_ObjectAllocFree(&cls);
    }

    HoldfastDriver* d() { return driver->get(); }

    // Adds a document from an uploaded file; its id.
    DocId add(const std::string& name, const std::string& content)
    {
        Upload upload(name, content);
        Command add(4);
        Profile addProfile(add, "first");
        EXPECT_EQ(send(d(), add, upload.transfer), S_OK);
        EXPECT_EQ(add.failure(), S_OK);
        return add.docId();
    }

    // The document fetched through the object layer into a fresh folder
    // (check-out or copy); the file's path.
    fs::path fetch(const DocId& id, LONG code)
    {
        const fs::path folder = qantest::freshFolder("fetch" + std::to_string(fetches++));
        DmObj* object = nullptr;
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocCmd, nullptr);
        auto* doc = reinterpret_cast<DocCmd*>(object);
        doc->docCmd = code;
        doc->docId = id;
        std::strcpy(doc->achWorkingFolder, (folder.string() + "/").c_str());
        plat::Variant form;
        plat::Variant second;
        EXPECT_EQ(vyxdmobj_ObjectWriteToVariant(&form, object), S_OK);
        EXPECT_EQ(d()->DocCmd(&form, &second), S_OK);
        EXPECT_EQ(vyxdmobj_ObjectCreateFromVariant(object, &form), S_OK);
        const fs::path file = doc->achFullFileSpec;
        vyxdmobj_ObjectAllocFree(&object);
        return file;
    }
    fs::path checkOut(const DocId& id) { return fetch(id, vyxDmDocCmdCheckout); }
    std::string content(const DocId& id) { return readFile(fetch(id, vyxDmDocCmdCopy)); }

    hf::ItemPtr stored(const DocId& id)
    {
        auto item = repository.itemFromPid(id.id.holdfast.achItemId, id.id.holdfast.achVersion);
        item->retrieve(hf::kRetrieveAttributes);
        return item;
    }

    std::unique_ptr<DriverRef> driver;
    hf::Connection repository;
    int fetches = 0;
};

} // namespace

TEST_F(StoringDocuments, AddCheckInRenameAndReviseReachTheRepository)
{
    // Add from the uploaded file: the item type of the profile's class.
    DocId id = add("plan.dwg", "version one");
    ASSERT_NE(id.id.holdfast.achItemId[0], '\0');
    EXPECT_STREQ(id.achFileName, "plan.dwg");
    EXPECT_EQ(stored(id)->itemTypeName(), kItemType);
    EXPECT_EQ(stored(id)->attribute("Title").asText(), "first");
    EXPECT_EQ(content(id), "version one");

    // Check-out, then check-in of the edited file uploaded again.
    ASSERT_FALSE(checkOut(id).empty());
    EXPECT_TRUE(stored(id)->isCheckedOut());
    {
        Upload upload("plan.dwg", "version two");
        Command checkin(10);
        checkin.docId() = id;
        std::strcpy(checkin.text(kLocalFile), std::string("C:/client/plan.dwg").c_str());
        ASSERT_EQ(send(d(), checkin, upload.transfer), S_OK);
        EXPECT_EQ(checkin.failure(), S_OK);
        EXPECT_STREQ(checkin.text(kLocalFile), "C:/client/plan.dwg") << "the client's path is put back";
        EXPECT_STRNE(checkin.docId().id.holdfast.achVersion, id.id.holdfast.achVersion) << "a new version";
        id = checkin.docId();
    }
    EXPECT_EQ(content(id), "version two");
    EXPECT_FALSE(stored(id)->isCheckedOut());

    // Rename: stored again under the new name; the record ends as a check-in.
    {
        Command rename(34);
        rename.docId() = id;
        std::strcpy(rename.text(kArguments), std::string("sub/../layout.dwg").c_str());
        ASSERT_EQ(send(d(), rename), S_OK);
        EXPECT_EQ(rename.cmd()->cmdId, 10);
        EXPECT_STREQ(rename.docId().achFileName, "layout.dwg") << "only the name's own file name counts";
        EXPECT_STRNE(rename.docId().id.holdfast.achVersion, id.id.holdfast.achVersion);
        id = rename.docId();
    }
    EXPECT_EQ(stored(id)->attribute("FileName").asText(), "layout.dwg");
    EXPECT_EQ(content(id), "version two");
    EXPECT_FALSE(stored(id)->isCheckedOut());

    // Revise: a new document, the next revision, with the same content.
    {
        Command revise(37);
        revise.docId() = id;
        std::strcpy(revise.docId().achDisplay2, kClass);
        Profile reviseProfile(revise, "revised");
        ASSERT_EQ(send(d(), revise), S_OK);
        EXPECT_EQ(revise.failure(), S_OK);
        const DocId revision = revise.docId();
        EXPECT_STRNE(revision.id.holdfast.achItemId, id.id.holdfast.achItemId);
        EXPECT_EQ(stored(revision)->attribute("Title").asText(), "revised");
        EXPECT_EQ(content(revision), "version two");
        EXPECT_EQ(stored(id)->attribute("Title").asText(), "first") << "the old document stays as it was";
    }
}

TEST_F(StoringDocuments, AddRenamesTheFileToTheNewBase)
{
    struct Case {
        const char* base;
        const char* expected;
    } cases[] = {
        {"Drawing-7", "Drawing-7.dwg"},
        {"Drawing-7.pdf", "Drawing-7.pdf"},
        {"../../escape", "escape.dwg"},
    };
    for (const Case& c : cases) {
        Upload upload("part.dwg", "part");
        Command add(4);
        Profile addProfile(add, "renamed");
        add.at<LONG>(kRenameFile) = 1;
        std::strcpy(add.text(kNewFileBase), std::string(c.base).c_str());
        ASSERT_EQ(send(d(), add, upload.transfer), S_OK) << c.base;
        EXPECT_STREQ(add.docId().achFileName, c.expected) << c.base;
        EXPECT_EQ(stored(add.docId())->attribute("FileName").asText(), c.expected) << c.base;
        EXPECT_EQ(content(add.docId()), "part") << c.base;
    }
}

TEST_F(StoringDocuments, ClientPathsAreNeverReadAsServerPaths)
{
    DocId id = add("plan.dwg", "original");
    ASSERT_FALSE(checkOut(id).empty());

    // A file on the server that the client names, without a transfer.
    const fs::path secret = qantest::freshFolder() / "secret.txt";
    writeFile(secret, "not the client's");
    Command checkin(10);
    checkin.docId() = id;
    std::strcpy(checkin.text(kLocalFile), std::string(secret.string()).c_str());
    EXPECT_EQ(send(d(), checkin), E_ACCESSDENIED);
    EXPECT_EQ(checkin.failure(), E_ACCESSDENIED);
    EXPECT_EQ(content(id), "original");
    EXPECT_TRUE(stored(id)->isCheckedOut()) << "nothing was checked in";

    Command add(4);
    Profile addProfile(add, "stolen");
    std::strcpy(add.text(kLocalFile), std::string(secret.string()).c_str());
    EXPECT_EQ(send(d(), add), E_ACCESSDENIED);
    EXPECT_EQ(add.docId().id.holdfast.achItemId[0], '\0');

    // A new name that gives no file name is refused before anything is checked out.
    const DocId other = this->add("note.txt", "n");
    Command rename(34);
    rename.docId() = other;
    std::strcpy(rename.text(kArguments), "sub/..");
    EXPECT_EQ(send(d(), rename), E_INVALIDARG);
    EXPECT_FALSE(stored(other)->isCheckedOut());
}

TEST_F(StoringDocuments, MissingFilesAndRefusalsAreReported)
{
    // The transfer names a file that is not there.
    DocId id = add("plan.dwg", "original");
    ASSERT_FALSE(checkOut(id).empty());
    Upload upload("plan.dwg", "edited");
    fs::remove(upload.file);
    Command checkin(10);
    checkin.docId() = id;
    EXPECT_EQ(send(d(), checkin, upload.transfer), kLocalFileMissing);
    EXPECT_EQ(checkin.failure(), kLocalFileMissing);
    const auto* error = reinterpret_cast<const VyxErrorBlock*>(checkin.cmd()->errorDesc);
    EXPECT_EQ(error->hrCode, kLocalFileMissing);

    // A document that is not checked out: the object layer's refusal.
    Upload again("plan.dwg", "edited");
    Command second(10);
    second.docId() = checkin.docId();
    ASSERT_EQ(send(d(), second, again.transfer), S_OK);
    Upload third("plan.dwg", "edited twice");
    Command notCheckedOut(10);
    notCheckedOut.docId() = second.docId();
    EXPECT_LT(send(d(), notCheckedOut, third.transfer), 0);
    EXPECT_LT(notCheckedOut.failure(), 0);

    // An add asking for the uniqueness check is not stored unchecked.
    Upload unique("other.dwg", "x");
    Command add(4);
    Profile addProfile(add, "unique");
    add.at<LONG>(3772) = 1;
    EXPECT_LT(send(d(), add, unique.transfer), 0);
    EXPECT_EQ(add.docId().id.holdfast.achItemId[0], '\0');
}
