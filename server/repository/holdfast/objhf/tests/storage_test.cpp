// server/repository/holdfast/objhf/tests/storage_test.cpp — configuration
// objects and links in VYXCfg items, long texts in stored packages, and the
// resource items that hold the files of objects.

#include "server/repository/holdfast/objhf/tests/objhftest.h"

#include "server/repository/holdfast/objhf/storage.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/encryption.h"
#include "platform/tracelog.h"
#include "tests/support/testing.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

using namespace objhftest;
namespace fs = std::filesystem;

namespace {

// A record of any kind, initialised for library type 3.
class Record {
public:
    explicit Record(LONG kind, const char* name = nullptr) : bytes_(kDmObjLargestSize)
    {
        vyxdmobj_ObjectInitialize(obj(), vyxLibTypeHoldfastMgr, kind, nullptr);
        if (name)
            objhf::setText(obj()->hdr.achName, name);
    }
    ~Record() { vyxdmobj_ObjectFree(obj()); }
    DmObj* obj() { return reinterpret_cast<DmObj*>(bytes_.data()); }
    template <class T>
    T* as() { return reinterpret_cast<T*>(bytes_.data()); }

private:
    std::vector<char> bytes_;
};

// The keyed text of an object: what the layer stores of its fields; none
// when the kind refuses to store the record.
std::optional<std::string> storedText(DmObj* obj)
{
    DataObj* data = nullptr;
    vyxdataobj_DataObjAlloc(&data);
    std::optional<std::string> text;
    if (SUCCEEDED(vyxdataobj_DataObjFromDmObj(data, obj, vyxLibTypeHoldfastMgr)))
        text = data->pchText.get() ? data->pchText.get() : "";
    vyxdataobj_DataObjAllocFree(&data);
    return text;
}

std::string keyedText(DmObj* obj) { return storedText(obj).value_or(""); }

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A search configuration whose keyed text is long: every field named and
// described.
void fillSearch(SearchCfg* search, char letter)
{
    for (int i = 0; i < kSearchFieldCount; ++i) {
        PropertyEntry& f = search->aFields[i];
        f.lType = 1;
        f.lNumber = i;
        std::string name = "Field" + std::to_string(i) + std::string(20, letter);
        objhf::setText(f.achName, name);
        objhf::setText(f.achText, std::string(60, letter) + std::to_string(i));
    }
    objhf::setText(search->achDescription, std::string(200, letter));
}

constexpr LONG kCfgKinds[] = {1,  5,  6,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                              25, 27, 30, 32, 33, 34, 35, 36, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48,
                              49, 50, 53, 60, 65, 66, 67, 69, 70, 71, 72};

}  // namespace

class Storage : public ObjectLayer {
protected:
    void SetUp() override
    {
        ObjectLayer::SetUp();
        work = fs::path(plat::dataHome()) / ("files-" + name);
        fs::create_directories(work);
    }

    // The VYXCfg or VYXResource items whose VYXObjKey starts with prefix.
    std::vector<hf::ItemPtr> items(const char* type, const std::string& prefix = {})
    {
        std::vector<hf::ItemPtr> out;
        for (auto& item : setup.evaluate(std::string("/") + type, hf::kQueryLanguage, {})) {
            const hf::Value key = item->attribute("VYXObjKey");
            if (!key.isNull() && key.asText().rfind(prefix, 0) == 0)
                out.push_back(item);
        }
        return out;
    }

    // Asks the object command for stored files into folder.
    void askForFiles(const fs::path& folder)
    {
        auto* flags = reinterpret_cast<DWORD*>(command.reserved);
        *flags = 1;
        objhf::setText(*reinterpret_cast<char(*)[261]>(command.reserved + 4), folder.string() + "/");
    }

    std::string makeFile(const char* fileName, const std::string& content)
    {
        const fs::path path = work / fileName;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    fs::path work;
};

TEST_F(Storage, EveryConfigurationKindIsWrittenAndReadBackEqual)
{
    for (LONG kind : kCfgKinds) {
        SCOPED_TRACE(kind);
        const std::string name = kind == 1 ? "Library Configuration" : "Object " + std::to_string(kind);
        Record written(kind, name.c_str());
        objhf::setText(written.obj()->hdr.achName2, kind % 2 ? "Second" : "");
        if (!storedText(written.obj())) {
            EXPECT_TRUE(FAILED(write(written.obj()))) << "a record its kind refuses is not stored";
            continue;
        }
        ASSERT_EQ(write(written.obj()), S_OK);
        Record back(kind, name.c_str());
        objhf::setText(back.obj()->hdr.achName2, kind % 2 ? "Second" : "");
        ASSERT_EQ(read(back.obj()), S_OK);
        EXPECT_EQ(keyedText(back.obj()), keyedText(written.obj()));
        EXPECT_STREQ(back.obj()->hdr.achName, name.c_str());
    }
    // Written again, each kind still has one item.
    Record again(18, "Object 18");
    ASSERT_EQ(write(again.obj()), S_OK);
    char typeName[kDataObjNameSize] = {};
    vyxdataobj_DmObjTypeStringFromDmObjType(typeName, 18);
    EXPECT_EQ(items("VYXCfg", std::string(typeName) + "\x05").size(), 1u);
}

TEST_F(Storage, ReadFindsAnyLetterCaseAndMissingObjectsFail)
{
    Record written(18, "Mixed Case");
    fillSearch(written.as<SearchCfg>(), 'm');
    objhf::setText(written.as<SearchCfg>()->achDescription, "short");
    ASSERT_EQ(write(written.obj()), S_OK);
    Record back(18, "MIXED CASE");
    ASSERT_EQ(read(back.obj()), S_OK);
    EXPECT_STREQ(back.obj()->hdr.achName, "MIXED CASE");
    EXPECT_EQ(std::string(back.as<SearchCfg>()->achDescription), "short");

    Record missing(18, "Nobody");
    EXPECT_TRUE(FAILED(read(missing.obj())));
}

// A read of an object that is not stored answers "not there" with the code
// it always had and leaves no error line in the layer's log (a new library's
// starter import asks it of every item it brings); a read that fails for
// another reason is logged as an error still.
TEST_F(Storage, AnObjectNotStoredIsNoErrorInTheLogAndAReadThatFailsIs)
{
    Record stored(18, "Stored");
    ASSERT_EQ(write(stored.obj()), S_OK);
    const fs::path log = qantest::dataHome() / "logs" / "QanObjHf.log";
    const auto logSize = [&] { return fs::exists(log) ? readFile(log.string()).size() : std::size_t{0}; };
    const struct {
        LONG kind;
        const char* name;
        bool loggedIn;   // else on a connection that has no repository to look in
        bool errorLogged;
    } cases[] = {
        {18, "Nobody", true, false},   // a search configuration not stored
        {22, "Nobody", true, false},   // another kind of configuration
        {18, "Stored", false, true},   // the lookup itself fails
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " \"" + c.name + "\"" + (c.loggedIn ? "" : " not logged in"));
        Record asked(c.kind, c.name);
        utlVyxList one{};
        ASSERT_EQ(vyxdmobj_ObjectListCreate(&one, 0), S_OK);
        ASSERT_EQ(vyxdmobj_ObjectListAddObject(&one, asked.obj()), S_OK);
        const std::size_t before = logSize();
        EXPECT_EQ(vyxobjhf_ObjectListRead(&command, &one, c.loggedIn ? user.get() : admin.get()), E_FAIL);
        vyxdmobj_ObjectListFree(&one);
        const std::string text = readFile(log.string());
        const std::string logged = text.substr(std::min(before, text.size()));
        if (plat::traceLevel() >= plat::kTraceError) {
            EXPECT_EQ(logged.find(" L1 ") != std::string::npos, c.errorLogged) << logged;
        }
    }
    // The stored one is read as before.
    Record back(18, "Stored");
    EXPECT_EQ(read(back.obj()), S_OK);
}

// Deleting a stored file that is not there (a document without a thumbnail,
// a lifecycle without a history file, as every document delete meets) leaves
// nothing to do and no error line; a lookup that fails is an error still.
TEST_F(Storage, DeletingAStoredFileThatIsNotThereIsNoErrorInTheLog)
{
    const fs::path log = qantest::dataHome() / "logs" / "QanObjHf.log";
    const auto logged = [&] { return fs::exists(log) ? readFile(log.string()) : std::string(); };
    for (const bool loggedIn : {true, false}) {
        SCOPED_TRACE(loggedIn ? "logged in" : "no repository to look in");
        const std::size_t before = logged().size();
        EXPECT_TRUE(FAILED(vyxobjhf_VyxResourceDeleteFileByTitleKey("VyxObjectDocThumbnailNone",
                                                                    loggedIn ? user.get() : admin.get())));
        const std::string text = logged();
        // (The fixture's library has no record of the administrator's
        // login, which the delete asks for first and logs on its own line.)
        const std::string since = text.substr(std::min(before, text.size()));
        if (plat::traceLevel() >= plat::kTraceError) {
            EXPECT_EQ(since.find(" - Error getting resource\n") != std::string::npos, !loggedIn) << since;
        }
    }
}

TEST_F(Storage, LongTextsSpillIntoAPackageAndComeBack)
{
    struct Case {
        const char* what;
        LONG kind;
        bool withFile;
    };
    const Case cases[] = {{"plain object", 18, false}, {"object with an associated file", 18, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string("Long ") + (c.withFile ? "F" : "P");
        Record written(c.kind, name.c_str());
        fillSearch(written.as<SearchCfg>(), c.withFile ? 'f' : 'p');
        const std::string fileContent = "the attached file\n";
        if (c.withFile) {
            written.obj()->hdr.dwFlags |= kHfFlagAssociatedFile;
            objhf::setText(written.obj()->hdr.achFilePath, makeFile("attached.txt", fileContent));
            askForFiles(work / "unused");
        }
        ASSERT_GE(keyedText(written.obj()).size() + 1, 3975u) << "the fixture must spill";
        ASSERT_EQ(write(written.obj()), S_OK);
        const std::string text = keyedText(written.obj());

        auto stored = items("VYXCfg", std::string("VYXSearchCfg"));
        hf::ItemPtr item;
        for (auto& i : stored)
            if (i->attribute("VYXObjName").asText() == name)
                item = i;
        ASSERT_TRUE(item);
        EXPECT_TRUE(std::stol(item->attribute("VYXText1").asText()) & kHfFlagTextInFile);
        EXPECT_TRUE(item->attribute("VYXTextData").isNull() || item->attribute("VYXTextData").asText().empty());

        const fs::path target = work / (std::string("out-") + (c.withFile ? "f" : "p"));
        fs::create_directories(target);
        askForFiles(target);
        Record back(c.kind, name.c_str());
        ASSERT_EQ(read(back.obj()), S_OK);
        EXPECT_EQ(keyedText(back.obj()), text);
        if (c.withFile) {
            ASSERT_TRUE(back.obj()->hdr.dwFlags & kHfFlagAssociatedFile);
            EXPECT_EQ(fs::path(back.obj()->hdr.achFilePath).parent_path(), target);
            EXPECT_EQ(readFile(back.obj()->hdr.achFilePath), fileContent);
        }

        // Short again: the text returns to the item and the package goes.
        const std::size_t resourcesBefore = items("VYXResource").size();
        Record shortOne(c.kind, name.c_str());
        objhf::setText(shortOne.as<SearchCfg>()->achDescription, "short");
        shortOne.obj()->hdr.dwFlags = written.obj()->hdr.dwFlags & ~kHfFlagTextInFile;
        std::memcpy(shortOne.obj()->hdr.achFilePath, written.obj()->hdr.achFilePath, 261);
        ASSERT_EQ(write(shortOne.obj()), S_OK);
        EXPECT_EQ(items("VYXResource").size(), resourcesBefore - 1);
        Record shortBack(c.kind, name.c_str());
        ASSERT_EQ(read(shortBack.obj()), S_OK);
        EXPECT_EQ(shortBack.as<SearchCfg>()->aFields[0].lType, 0);
        EXPECT_STREQ(shortBack.as<SearchCfg>()->achDescription, "short");

        // Deleting the object removes its item and every stored file.
        ASSERT_EQ(vyxobjhf_ObjectDelete(&command, written.obj(), user.get()), S_OK);
        EXPECT_EQ(items("VYXResource").size(), 0u);
        Record gone(c.kind, name.c_str());
        EXPECT_TRUE(FAILED(read(gone.obj())));
    }
}

TEST_F(Storage, ConfigurationLinksKeepTheirFieldsAndExactKeys)
{
    auto makeLink = [](Record& r, const char* child) {
        auto* link = r.as<CfgLink>();
        link->lNodeCount = 2;
        for (int i = 0; i < 2; ++i) {
            link->aNodes[i].objType = i == 0 ? 9 : 18;
            objhf::setText(link->aNodes[i].achName, i == 0 ? "Parent Class" : child);
        }
    };
    Record link(3);
    makeLink(link, "Child Search");
    link.as<CfgLink>()->lNumber = 42;
    objhf::setText(link.as<CfgLink>()->achText, "user data");
    ASSERT_EQ(write(link.obj()), S_OK);

    Record back(3);
    makeLink(back, "Child Search");
    ASSERT_EQ(read(back.obj()), S_OK);
    EXPECT_EQ(back.as<CfgLink>()->lNumber, 42);
    EXPECT_STREQ(back.as<CfgLink>()->achText, "user data");
    ASSERT_EQ(back.as<CfgLink>()->lNodeCount, 2);
    EXPECT_STREQ(back.as<CfgLink>()->aNodes[1].achName, "Child Search");

    Record otherCase(3);
    makeLink(otherCase, "CHILD SEARCH");
    EXPECT_TRUE(FAILED(read(otherCase.obj()))) << "links are found by their exact key only";
}

TEST_F(Storage, TitleKeyLookupsKeepResourcesThatDifferInCase)
{
    auto makeResource = [&](const char* key) {
        auto item = setup.createItem("VYXResource", hf::kSemanticItem);
        item->setAttribute("VYXObjKey", hf::Value::text(key));
        item->add();
    };
    makeResource("VyxObject\x05Key");
    makeResource("VyxObject\x05KEY");
    hf::ItemPtr found;
    ASSERT_EQ(vyxobjhf_VyxResourceGetByTitleKey(&found, nullptr, "VyxObject\x05KEY", false, false, user.get()), S_OK);
    EXPECT_EQ(found->attribute("VYXObjKey").asText(), "VyxObject\x05KEY");
    ASSERT_EQ(vyxobjhf_VyxResourceGetByTitleKey(&found, nullptr, "VyxObject\x05Key", false, false, user.get()), S_OK);
    EXPECT_EQ(found->attribute("VYXObjKey").asText(), "VyxObject\x05Key");
    EXPECT_EQ(items("VYXResource").size(), 2u) << "other letter cases are other resources";
    ASSERT_EQ(vyxobjhf_VyxResourceGetByTitleKey(&found, nullptr, "VYXOBJECT\x05kEy", false, false, user.get()), S_OK)
        << "found without regard to case";
    EXPECT_EQ(vyxobjhf_VyxResourceGetByTitleKey(&found, nullptr, "VyxObject\x05None", false, false, user.get()),
              E_FAIL);
    EXPECT_EQ(vyxobjhf_VyxResourceGetByTitleKey(&found, nullptr, "", true, false, user.get()), E_FAIL);
}

TEST_F(Storage, StoredFilesAreSavedReplacedFetchedAndConfined)
{
    const char* key = "VyxObject\x05" "Files";
    EXPECT_EQ(vyxobjhf_VyxResourceSaveFileByTitleKey((work / "absent.txt").string().c_str(), key, user.get()),
              E_INVALIDARG);
    EXPECT_EQ(vyxobjhf_VyxResourceSaveFileByTitleKey("", key, user.get()), E_INVALIDARG);
    EXPECT_TRUE(items("VYXResource").empty());

    ASSERT_EQ(vyxobjhf_VyxResourceSaveFileByTitleKey(makeFile("first.txt", "one").c_str(), key, user.get()), S_OK);
    ASSERT_EQ(vyxobjhf_VyxResourceSaveFileByTitleKey(makeFile("second.bin", "two").c_str(), "VYXOBJECT\x05" "FILES",
                                                     user.get()),
              S_OK);
    auto stored = items("VYXResource");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->attribute("VYXObjKey").asText(), key) << "the first letter case stays";
    EXPECT_EQ(stored[0]->attribute("VYXText1").asText(), "second.bin");

    hf::ItemPtr item;
    ASSERT_EQ(vyxobjhf_VyxResourceGetByTitleKey(&item, nullptr, key, false, true, user.get()), S_OK);
    EXPECT_EQ(item->mimeType(), "application/octet-stream");
    const fs::path out = work / "out";
    fs::create_directories(out);
    char path[261] = {};
    ASSERT_EQ(vyxobjhf_VyxResourceGetFile(path, sizeof path, out.string().c_str(), item, user.get()), S_OK);
    EXPECT_EQ(fs::path(path), out / "second.bin");
    EXPECT_EQ(readFile(path), "two");

    // A stored name that would leave the folder is refused; so is none.
    for (const char* bad : {"../escaped.txt", "/tmp/escaped.txt", ""}) {
        SCOPED_TRACE(bad);
        auto raw = setup.itemFromPid(item->pid().itemId);
        raw->retrieve(0x4002);
        raw->setAttribute("VYXText1", hf::Value::text(bad));
        raw->update(0x2000);
        ASSERT_EQ(vyxobjhf_VyxResourceGetByTitleKey(&item, nullptr, key, false, true, user.get()), S_OK);
        EXPECT_EQ(vyxobjhf_VyxResourceGetFile(path, sizeof path, out.string().c_str(), item, user.get()), E_FAIL);
    }
    EXPECT_FALSE(fs::exists(work / "escaped.txt"));

    EXPECT_EQ(vyxobjhf_VyxResourceDeleteFileByTitleKey(key, user.get()), S_OK);
    EXPECT_TRUE(items("VYXResource").empty());
    EXPECT_TRUE(FAILED(vyxobjhf_VyxResourceDeleteFileByTitleKey(key, user.get())));
}

TEST_F(Storage, ResourcesUseTheAdministratorOnlyForUsersWithTheRight)
{
    // The library configuration names the administrator for server work.
    Record libCfg(1, "Library Configuration");
    auto* cfg = libCfg.as<LibCfg>();
    cfg->dwAdminLoginOptions = 1;
    objhf::setText(cfg->achAdminUserId, hftest::kAdmin);
    DWORD size = sizeof cfg->achAdminPassword;
    ASSERT_TRUE(vyxutil_utlStringEncrypt(cfg->achAdminPassword, &size, hftest::kAdminPassword,
                                         static_cast<DWORD>(std::strlen(hftest::kAdminPassword)), nullptr, 0));
    ASSERT_EQ(write(libCfg.obj()), S_OK);
    vyxobjhf_ConnectionLogout(user.get());
    setup.users().addUser({"reader", "Reads only", "", "", "ClientUserRead"}, "reader-secret-1");

    struct Case {
        const char* userId;
        const char* password;
        const char* key;
        bool byAdministrator;
    };
    const Case cases[] = {{kClerk, kClerkPassword, "VyxObject\x05" "Clerk", true},
                          {"reader", "reader-secret-1", "VyxObject\x05" "Reader", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userId);
        setLogin(user.get(), c.userId, c.password);
        ASSERT_EQ(vyxobjhf_ConnectionLogin(user.get()), S_OK);
        const HRESULT hr = vyxobjhf_VyxResourceSaveFileByTitleKey(makeFile("r.txt", "r").c_str(), c.key, user.get());
        auto stored = items("VYXResource", c.key);
        if (c.byAdministrator) {
            ASSERT_EQ(hr, S_OK);
            ASSERT_EQ(stored.size(), 1u);
            stored[0]->retrieve();
            EXPECT_EQ(stored[0]->property("SYSROOTATTRS.CREATEUSERID").asText(), hftest::kAdmin);
        } else {
            for (auto& s : stored) {
                s->retrieve();
                EXPECT_NE(s->property("SYSROOTATTRS.CREATEUSERID").asText(), hftest::kAdmin);
            }
        }
        vyxobjhf_ConnectionLogout(user.get());
        vyxobjhf_ConnectionLogout(admin.get());
    }
}

TEST_F(Storage, ThumbnailsAddedReplacedAndDeletedByItemId)
{
    const char* itemId = "A1001001A24L01B12345F12345";
    EXPECT_EQ(vyxobjhf_ThumbnailAdd((work / "none.png").string().c_str(), itemId, user.get()), E_INVALIDARG);
    EXPECT_TRUE(items("VYXResource").empty());
    ASSERT_EQ(vyxobjhf_ThumbnailAdd(makeFile("thumb.png", "one").c_str(), itemId, user.get()), S_OK);
    ASSERT_EQ(vyxobjhf_ThumbnailAdd(makeFile("thumb2.png", "two").c_str(), itemId, user.get()), S_OK);
    char key[261] = {};
    vyxobjhf_ThumbnailBuildKey(key, sizeof key, itemId);
    auto stored = items("VYXResource", key);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->attribute("VYXText1").asText(), "thumb2.png");
    EXPECT_EQ(vyxobjhf_ThumbnailDelete(itemId, user.get()), S_OK);
    EXPECT_TRUE(items("VYXResource").empty());
    EXPECT_EQ(vyxobjhf_ThumbnailDelete(itemId, user.get()), S_OK) << "nothing to delete is no failure";
}

TEST_F(Storage, ThumbnailFetchedWithItsFileOrAsItsIdOnly)
{
    const char* itemId = "A1001001A24L01B12345F12345";
    std::vector<char> bytes(sizeof(DocCmd));
    auto* command = reinterpret_cast<DocCmd*>(bytes.data());
    vyxdmobj_ObjectInitialize(asDmObj(command), vyxLibTypeHoldfastMgr, vyxDmObjTypeDocCmd, nullptr);
    setText(command->docId.id.holdfast.achItemId, itemId);
    const std::filesystem::path folder = work / "thumbs";
    std::filesystem::create_directories(folder);
    setText(command->achWorkingFolder, folder.string());
    setText(command->rendition.renditionDocId.id.holdfast.achVersion, "7");
    command->rendition.lRenditionOp = kDocRenditionGetId;
    EXPECT_EQ(vyxobjhf_ThumbnailGet(command, user.get()), E_FAIL) << "no thumbnail yet";

    ASSERT_EQ(vyxobjhf_ThumbnailAdd(makeFile("thumb.png", "pixels").c_str(), itemId, user.get()), S_OK);
    char key[261] = {};
    vyxobjhf_ThumbnailBuildKey(key, sizeof key, itemId);
    const std::string thumbnailId = items("VYXResource", key).at(0)->pid().itemId;
    struct Case {
        LONG operation;
        bool file;
    } cases[] = {{kDocRenditionGetId, false}, {kDocRenditionGetWithFile, true}};
    for (const Case& c : cases) {
        std::filesystem::remove(folder / "thumb.png");
        command->achFullFileSpec[0] = '\0';
        command->rendition.lRenditionOp = c.operation;
        ASSERT_EQ(vyxobjhf_ThumbnailGet(command, user.get()), S_OK) << c.operation;
        const DocId& rendition = command->rendition.renditionDocId;
        EXPECT_EQ(rendition.lLibType, vyxLibTypeHoldfastMgr);
        EXPECT_EQ(std::string(rendition.id.holdfast.achItemId), thumbnailId) << c.operation;
        EXPECT_STREQ(rendition.id.holdfast.achVersion, "") << c.operation;
        EXPECT_EQ(std::filesystem::exists(folder / "thumb.png"), c.file) << c.operation;
        EXPECT_EQ(std::string(command->achFullFileSpec), c.file ? (folder / "thumb.png").string() : "");
    }
    std::ifstream in(folder / "thumb.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "pixels");
}

TEST_F(Storage, StoredFilesOfObjectsAreFoundFetchedAndDeleted)
{
    const HfObjectInfo* row = nullptr;
    ASSERT_EQ(vyxobjhf_ObjectGetInfo(&row, 18), S_OK);
    Record object(18, "With File");
    DataObj* stored = nullptr;
    vyxdataobj_DataObjAlloc(&stored);
    ASSERT_EQ(vyxdataobj_DataObjFromDmObj(stored, object.obj(), vyxLibTypeHoldfastMgr), S_OK);

    const fs::path out = work / "fetched";
    fs::create_directories(out);
    object.obj()->hdr.dwFlags |= kHfFlagAssociatedFile;
    EXPECT_TRUE(FAILED(vyxobjhf_VyxObjFileGet(object.obj(), out.string().c_str(), stored, user.get())));
    EXPECT_FALSE(object.obj()->hdr.dwFlags & kHfFlagAssociatedFile) << "no stored file clears the flag";

    EXPECT_EQ(vyxobjhf_VyxObjFileSave("", stored, row, user.get()), E_INVALIDARG);
    ASSERT_EQ(vyxobjhf_VyxObjFileSave(makeFile("drawing.dwg", "lines").c_str(), stored, row, user.get()), S_OK);
    bool found = true;
    char path[261] = "x";
    ASSERT_EQ(vyxobjhf_VyxObjFileFind(&found, path, sizeof path, out.string().c_str(), stored, false, user.get()),
              S_OK);
    EXPECT_FALSE(found) << "without fetch nothing lies at a path";
    EXPECT_STREQ(path, "");
    ASSERT_EQ(vyxobjhf_VyxObjFileGet(object.obj(), out.string().c_str(), stored, user.get()), S_OK);
    EXPECT_TRUE(object.obj()->hdr.dwFlags & kHfFlagAssociatedFile);
    EXPECT_EQ(readFile(object.obj()->hdr.achFilePath), "lines");

    EXPECT_EQ(vyxobjhf_VyxObjFileDelete(stored, row, user.get()), S_OK);
    EXPECT_TRUE(items("VYXResource").empty());
    EXPECT_EQ(vyxobjhf_VyxObjFileDelete(stored, row, user.get()), S_OK);
    vyxdataobj_DataObjAllocFree(&stored);
}

TEST_F(Storage, TheTextLimitSeparatesItemFromPackage)
{
    for (std::size_t length : {std::size_t{3973}, std::size_t{3974}}) {
        SCOPED_TRACE(length);
        const std::string name = "Limit " + std::to_string(length);
        Record r(18, name.c_str());
        r.obj()->hdr.lStoreTime = 1700000000;   // the write stamps a time of as many digits
        // Field texts are trimmed to fit, so the fixed part is tuned first.
        bool made = false;
        for (int fields = 12; fields <= kSearchFieldCount && !made; ++fields) {
            fillSearch(r.as<SearchCfg>(), 'b');
            for (int i = fields; i < kSearchFieldCount; ++i)
                std::memset(&r.as<SearchCfg>()->aFields[i], 0, sizeof(PropertyEntry));
            objhf::setText(r.as<SearchCfg>()->achDescription, "d");
            const std::size_t base = keyedText(r.obj()).size();   // with one character
            if (length >= base && length - base <= 250) {
                objhf::setText(r.as<SearchCfg>()->achDescription, std::string(length - base + 1, 'd'));
                made = keyedText(r.obj()).size() == length;
            }
        }
        ASSERT_TRUE(made) << "fixture " << keyedText(r.obj()).size();
        ASSERT_EQ(write(r.obj()), S_OK);
        hf::ItemPtr item;
        for (auto& i : items("VYXCfg", "VYXSearchCfg"))
            if (i->attribute("VYXObjName").asText() == name)
                item = i;
        ASSERT_TRUE(item);
        const bool packaged = std::stol(item->attribute("VYXText1").asText()) & kHfFlagTextInFile;
        EXPECT_EQ(packaged, length == 3974);
        Record back(18, name.c_str());
        ASSERT_EQ(read(back.obj()), S_OK);
        back.obj()->hdr.lStoreTime = r.obj()->hdr.lStoreTime;
        EXPECT_EQ(keyedText(back.obj()), keyedText(r.obj()));
    }
}

TEST_F(Storage, LibraryCfgMendsIndexesAndTellsRecordsAttribute)
{
    auto defs = setup.definitions();
    defs.deleteIndex("VYXCFGCHILDRNIDX");
    Record libCfg(1, "Library Configuration");
    ASSERT_EQ(write(libCfg.obj()), S_OK);
    EXPECT_TRUE(defs.index("VYXCFGCHILDRNIDX").has_value()) << "the write re-creates a dropped index";

    Record plain(1, "Library Configuration");
    ASSERT_EQ(read(plain.obj()), S_OK);
    EXPECT_STREQ(plain.as<LibCfg>()->properties.achRecordIndicator, "");
    defs.addAttribute({"eKastel", "Records", hf::kAttrVarChar, 32});
    Record records(1, "Library Configuration");
    ASSERT_EQ(read(records.obj()), S_OK);
    EXPECT_STREQ(records.as<LibCfg>()->properties.achRecordIndicator, "eKastel");
}
