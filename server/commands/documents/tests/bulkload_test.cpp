// server/commands/documents/tests/bulkload_test.cpp — the bulk load (63) the
// client's way (driver → QanCmdS → QanCdTwS → the Holdfast object layer on a
// scratch repository): what each existing-document policy makes of the
// documents that share the item's key property, and the load's refusals.

#include "server/commands/documents/tests/storetest.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/session/docprofile.h"
#include "server/commands/dispatch/cfgs/vyxcfgs.h"
#include "core/util/safestring.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace cdtwstest;

namespace {

constexpr LONG kCmdBulkLoad = 63;
constexpr DWORD kAdded = 1u << 12;
constexpr HRESULT kNoCommandRecord = plat::hresult(0x80044807);
constexpr HRESULT kNoCriteria = plat::hresult(0x80044803);
constexpr HRESULT kNoMatch = plat::hresult(0x8004480B);
constexpr HRESULT kMatches = plat::hresult(0x8004480C);
constexpr const char* kLoadedClass = "Loaded";
constexpr const char* kLoadedItemType = "LoadedDoc";

struct Loaded {
    HRESULT hr = E_FAIL;
    DocId id{};
    DWORD options = 0;
};

class BulkLoad : public RealClassDocuments {
protected:
    BulkLoad() : RealClassDocuments(kLoadedClass, kLoadedItemType) {}

    // Loads one item: the file uploaded, the title its key property.
    // Without a client path the item is its profile alone.
    Loaded load(DWORD policy, const std::string& title, const std::string& content, bool upload = true,
                const char* clientPath = "C:/items/item.dwg", DWORD options = 0)
    {
        Command command(kCmdBulkLoad);
        command.at<DWORD>(kArgs) = (policy << 5) | options;
        std::strcpy(command.text(kArgs + 252), "RenderAll");
        std::strcpy(command.text(kArgs + 317), "PrintAll");
        command.at<LONG>(kArgs + 4) = 1;
        std::strcpy(command.text(kArgs + 16), "DcTitle");
        std::strcpy(command.text(kLocalFile), clientPath);
        TitleProfile profile(command, title);
        addClassValue(command);
        Upload file("item.dwg", content);
        Loaded out;
        out.hr = sendWithUpload(d(), command, upload ? file.transfer : nullptr);
        out.id = command.docId();
        out.options = command.at<DWORD>(kArgs);
        EXPECT_EQ(command.failure(), out.hr) << title;
        if (out.hr == S_OK) {
            EXPECT_STREQ(command.text(kLocalFile), clientPath) << "the client's path comes back";
        }
        return out;
    }

    // The requests of the kind in the library's queue (a request search
    // through the configuration dispatcher, every state).
    std::size_t queued(LONG kind, LONG resultKind, LONG member, DWORD entrySize)
    {
        DmObj* object = nullptr;
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr);
        auto* search = reinterpret_cast<VyxSearch*>(object);
        search->lSearchType = 1;
        search->lObjKind = kind;
        search->lLimit2 = 100;
        search->lSubType = resultKind;
        const LONG everyState = 3;
        std::memcpy(reinterpret_cast<BYTE*>(search) + 1840, &member, sizeof member);
        std::memcpy(reinterpret_cast<BYTE*>(search) + 1844, &everyState, sizeof everyState);
        utlVyxList found{};
        EXPECT_EQ(VyxCfgServerSearchCmd(search, &found, d()), S_OK) << kind;
        const std::size_t count = vyxutil_utlVyxListHeldCount(&found, entrySize);
        vyxdmobj_HoldRequestObjectListFree(&found);   // a flat list of any entry size
        vyxdmobj_ObjectAllocFree(&object);
        return count;
    }

    // The content of the document as a copy delivers it.
    std::string content(const DocId& id)
    {
        Command copy(13);
        Reply reply;
        sendFor(d(), copy, id, reply);
        const auto files = download(reply.transfer);
        return files.size() == 1 ? files.begin()->second : "<" + std::to_string(files.size()) + " files>";
    }

    // The documents (not their versions) with the title.
    std::size_t documentsTitled(const std::string& title)
    {
        std::set<std::string> items;
        for (const auto& item :
             setup.evaluate("/" + std::string(kLoadedItemType) + "[@DcTitle = \"" + title + "\"]",
                            hf::kQueryLanguage, {}))
            items.insert(item->pid().itemId);
        return items.size();
    }
};

} // namespace

TEST_F(BulkLoad, EachPolicyAddsVersionsUpdatesOrRefusesByTheMatchesFound)
{
    enum class Then { Added, NewVersion, Updated, Refused };
    struct Case {
        DWORD policy;
        int existing;        // documents that share the item's title before the load
        HRESULT hr;
        Then then;
    } cases[] = {
        {0, 1, S_OK, Then::Added},    // no search at all
        {1, 0, S_OK, Then::Added},
        {1, 1, kMatches, Then::Refused},
        {2, 1, S_OK, Then::Added},
        {3, 0, S_OK, Then::Added},
        {3, 1, S_OK, Then::NewVersion},
        {3, 2, kMatches, Then::Refused},
        {4, 0, kNoMatch, Then::Refused},
        {4, 1, S_OK, Then::Updated},
        {4, 2, kMatches, Then::Refused},
        {5, 1, S_OK, Then::Added},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string title = "item-" + std::to_string(n++);
        const std::string what = "policy " + std::to_string(c.policy) + ", " + std::to_string(c.existing) + " existing";
        DocId first{};
        for (int i = 0; i < c.existing; ++i) {
            const Loaded before = load(0, title, "before");
            ASSERT_EQ(before.hr, S_OK) << what;
            first = before.id;
        }
        const Loaded loaded = load(c.policy, title, "loaded");
        EXPECT_EQ(loaded.hr, c.hr) << what;
        const std::size_t after = documentsTitled(title);
        switch (c.then) {
        case Then::Added:
            EXPECT_EQ(after, static_cast<std::size_t>(c.existing + 1)) << what;
            EXPECT_TRUE(loaded.options & kAdded) << what;
            EXPECT_STRNE(loaded.id.id.holdfast.achItemId, first.id.holdfast.achItemId) << what;
            break;
        case Then::NewVersion:
            EXPECT_EQ(after, 1u) << what;
            EXPECT_FALSE(loaded.options & kAdded) << what;
            EXPECT_STREQ(loaded.id.id.holdfast.achItemId, first.id.holdfast.achItemId) << what;
            EXPECT_STRNE(loaded.id.id.holdfast.achVersion, first.id.holdfast.achVersion) << what;
            EXPECT_EQ(content(loaded.id), "loaded") << what;
            break;
        case Then::Updated:
            EXPECT_EQ(after, 1u) << what;
            EXPECT_FALSE(loaded.options & kAdded) << what;
            EXPECT_STREQ(loaded.id.id.holdfast.achItemId, first.id.holdfast.achItemId) << what;
            break;
        case Then::Refused: EXPECT_EQ(after, static_cast<std::size_t>(c.existing)) << what; break;
        }
    }
}

TEST_F(BulkLoad, ItemsWithoutAFileOrAKeyValueAreRefused)
{
    EXPECT_EQ(load(1, "", "no key").hr, kNoCriteria) << "an empty key property gives no criterion";
    EXPECT_EQ(load(0, "no-file", "lost", false).hr, kLocalFileMissing) << "a client path without its upload";
    EXPECT_EQ(documentsTitled("no-file"), 0u);

    // Follow-up requests alone need a document.
    Command submit(kCmdBulkLoad);
    submit.at<LONG>(kArgs + 4) = 2;
    EXPECT_EQ(sendWithUpload(d(), submit), kNoCommandRecord);
}

TEST_F(BulkLoad, AnItemWithoutAFileBecomesANewVersionOfItsProfile)
{
    const Loaded before = load(0, "profile-only", "content");
    ASSERT_EQ(before.hr, S_OK);
    const Loaded loaded = load(3, "profile-only", "", false, "");
    ASSERT_EQ(loaded.hr, S_OK);
    EXPECT_STREQ(loaded.id.id.holdfast.achItemId, before.id.id.holdfast.achItemId);
    EXPECT_STRNE(loaded.id.id.holdfast.achVersion, before.id.id.holdfast.achVersion);
    EXPECT_EQ(documentsTitled("profile-only"), 1u);
}

TEST_F(BulkLoad, AnAddedItemQueuesThePrintAndRenditionRequestsItAsksFor)
{
    constexpr DWORD kPrint = 1u << 2, kRender = 1u << 1;
    ASSERT_EQ(load(0, "plain", "content").hr, S_OK);
    EXPECT_EQ(queued(vyxDmObjTypePrintRequest, 5, 2, 980), 0u);
    EXPECT_EQ(queued(vyxDmObjTypeRendRequest, 6, 3, 912), 0u);
    ASSERT_EQ(load(0, "asked", "content", true, "C:/items/item.dwg", kPrint | kRender).hr, S_OK);
    EXPECT_EQ(queued(vyxDmObjTypePrintRequest, 5, 2, 980), 1u);
    EXPECT_EQ(queued(vyxDmObjTypeRendRequest, 6, 3, 912), 1u);
}

// An added item's upload is the server's own and nothing reads it after the
// add: the library takes it instead of copying it, as the add command does,
// so nothing written later at its path reaches the stored document.
TEST_F(BulkLoad, AnAddedItemsUploadIsTakenIntoTheLibrary)
{
    Upload upload("item.dwg", "loaded");
    Command command(kCmdBulkLoad);
    command.at<LONG>(kArgs + 4) = 1;
    std::strcpy(command.text(kLocalFile), "C:/items/item.dwg");
    TitleProfile profile(command, "taken");
    addClassValue(command);
    ASSERT_EQ(sendWithUpload(d(), command, upload.transfer), S_OK);
    EXPECT_FALSE(std::filesystem::exists(upload.file)) << "the upload was copied, not taken";
    writeFile(upload.file, "written at the upload's path afterwards");
    EXPECT_EQ(content(command.docId()), "loaded");
    EXPECT_STREQ(command.text(kLocalFile), "C:/items/item.dwg") << "the client's path comes back";
}

// A loader sends every property its library defines, most of them empty. An
// empty value on a new document stores what no value stores; on a document
// that holds a value, loaded again as an update or a new version, it still
// clears it.
TEST_F(BulkLoad, AnEmptyValueStoresWhatNoValueDoesAndClearsAStoredOne)
{
    auto defs = setup.definitions();
    defs.addAttribute({"Remark", "Remark", hf::kAttrVarChar, 64});
    hf::ItemTypeDef type;
    type.name = "RemarkedDoc";
    type.classification = 2;
    type.attributes = {{"FileName"}, {"DcTitle"}, {"DocClass"}, {"Remark"}};
    defs.addItemType(type);
    writeDocumentClass(d(), "Remarked", "RemarkedDoc");

    // A profile-only item (no file) with the values given and the class.
    const auto loadValues = [&](DWORD options, std::vector<std::pair<std::string, std::string>> values) {
        Command command(kCmdBulkLoad);
        command.at<DWORD>(kArgs) = options;
        command.at<LONG>(kArgs + 4) = 1;
        std::strcpy(command.text(kArgs + 16), "DcTitle");
        values.emplace_back("DocClass", "Remarked");
        Profile profile(command, values);
        Loaded out;
        out.hr = sendWithUpload(d(), command);
        out.id = command.docId();
        return out;
    };
    const auto storedValues = [&](const DocId& id) {
        std::map<std::string, std::string> out;
        const hf::ItemPtr item = stored(id);
        for (const char* name : {"FileName", "DcTitle", "DocClass", "Remark"}) {
            const hf::Value v = item->attribute(name);
            out[name] = v.isNull() ? "<null>" : "'" + v.asText() + "'";
        }
        return out;
    };

    const Loaded sparse = loadValues(0, {{"DcTitle", "item"}});
    const Loaded whole = loadValues(0, {{"DcTitle", "item"}, {"Remark", ""}, {"FileName", ""}, {"NoSuchProperty", ""}});
    ASSERT_EQ(sparse.hr, S_OK);
    ASSERT_EQ(whole.hr, S_OK);
    EXPECT_EQ(storedValues(whole.id), storedValues(sparse.id));
    EXPECT_EQ(storedValues(whole.id)["Remark"], "<null>");

    constexpr DWORD kUpdate = 4u << 5, kNewVersionWithProfile = (3u << 5) | (1u << 8);
    for (const DWORD policy : {kUpdate, kNewVersionWithProfile}) {
        const std::string title = "remarked-" + std::to_string(policy);
        ASSERT_EQ(loadValues(0, {{"DcTitle", title}, {"Remark", "a remark"}}).hr, S_OK);
        const Loaded again = loadValues(policy, {{"DcTitle", title}, {"Remark", ""}});
        ASSERT_EQ(again.hr, S_OK) << policy;
        EXPECT_EQ(storedValues(again.id)["Remark"], "<null>") << "policy bits " << policy;
        EXPECT_EQ(storedValues(again.id)["DcTitle"], "'" + title + "'") << policy;
    }
}
