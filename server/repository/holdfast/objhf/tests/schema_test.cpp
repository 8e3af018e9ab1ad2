// server/repository/holdfast/objhf/tests/schema_test.cpp — the initial
// configuration against a fresh repository, the item lookups and the keys and
// rows of the object-type table.

#include "server/repository/holdfast/objhf/tests/objhftest.h"

#include "core/objects/records/cfgrecords.h"
#include "core/util/fileini.h"

#include <algorithm>
#include <filesystem>

using namespace objhftest;

namespace {

struct SchemaCounts {
    std::size_t attributes = 0, acls = 0, itemTypes = 0, linkTypes = 0, indexes = 0;
    bool operator==(const SchemaCounts&) const = default;
};

SchemaCounts countSchema(hf::Connection& c)
{
    SchemaCounts n;
    auto defs = c.definitions();
    n.attributes = defs.attributes().size();
    n.acls = c.authorization().aclNames().size();
    n.itemTypes = defs.itemTypeNames().size();
    n.linkTypes = defs.linkTypes().size();
    for (const auto& t : defs.itemTypeNames())
        n.indexes += defs.indexes(t).size();
    return n;
}

}  // namespace

class Schema : public Layer {};

TEST_F(Schema, InitialConfigurationCreatesTheSchemaOnce)
{
    loginAsAdministrator();
    const SchemaCounts before = countSchema(setup);
    ASSERT_EQ(vyxobjhf_VyxCreateInitialConfiguration(user.get()), S_OK);
    const SchemaCounts after = countSchema(setup);
    EXPECT_EQ(after.attributes, before.attributes + 23);
    EXPECT_EQ(after.acls, before.acls + 2);
    EXPECT_EQ(after.itemTypes, before.itemTypes + 5);
    EXPECT_EQ(after.linkTypes, before.linkTypes + 1);
    EXPECT_EQ(after.indexes, before.indexes + 6);

    auto defs = setup.definitions();
    auto cfg = defs.itemType("VYXCfg");
    ASSERT_TRUE(cfg);
    EXPECT_EQ(cfg->description, "VYX Configuration");
    EXPECT_EQ(cfg->aclName, "VYXPublicEditACL");
    ASSERT_EQ(cfg->attributes.size(), 23u);
    EXPECT_EQ(cfg->attributes.front().name, "VYXObjKey");
    EXPECT_FALSE(cfg->attributes.front().nullable);
    EXPECT_TRUE(cfg->attributes.front().unique);
    auto folder = defs.itemType("VYXFolder");
    ASSERT_TRUE(folder);
    std::vector<std::string> folderFields;
    for (const auto& a : folder->attributes)
        folderFields.push_back(a.name);
    EXPECT_EQ(folderFields, (std::vector<std::string>{"VYXObjKey", "VYXObjName", "VYXText1", "VYXNumber8",
                                                      "VYXTextData"}));
    auto resource = defs.itemType("VYXResource");
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->classification, 1);
    EXPECT_EQ(resource->aclName, "VYXServiceACL");
    EXPECT_NE(resource->contentClassId, 0);
    auto objName = defs.attribute("VYXObjName");
    ASSERT_TRUE(objName);
    EXPECT_EQ(objName->charClass, 4);
    EXPECT_EQ(objName->size, 254);
    auto queueIndex = defs.index("VYXQUEUENORMIDX");
    ASSERT_TRUE(queueIndex);
    EXPECT_EQ(queueIndex->attributes,
              (std::vector<std::pair<std::string, int>>{{"VYXObjKey", 0}, {"VYXNumber1", 1}, {"VYXNumber2", 0}}));
    auto publicEdit = setup.authorization().acl("VYXPublicEditACL");
    ASSERT_TRUE(publicEdit);
    ASSERT_EQ(publicEdit->rules.size(), 1u);
    EXPECT_EQ(publicEdit->rules[0].patron, hf::kPublicPatron);
    EXPECT_EQ(publicEdit->rules[0].privilegeSet, "ClientUserEdit");
    EXPECT_TRUE(defs.linkType("VYXAccess"));

    ASSERT_EQ(vyxobjhf_VyxCreateInitialConfiguration(user.get()), S_OK);
    EXPECT_EQ(countSchema(setup), after) << "a second run creates nothing";
    EXPECT_EQ(setup.authorization().acl("VYXPublicEditACL")->rules.size(), 1u);
    EXPECT_EQ(setup.authorization().acl("VYXServiceACL")->rules.size(), 1u) << "no service account configured";

    setup.definitions().deleteIndex("VYXQUEUENORMIDX");
    EXPECT_EQ(vyxobjhf_VyxCreateIndexes(user.get()), S_OK);
    EXPECT_TRUE(setup.definitions().index("VYXQUEUENORMIDX")) << "a dropped index comes back";
}

TEST_F(Schema, FirstLookupCreatesTheSchemaAndFindsNothing)
{
    loginAsAdministrator();
    const HfObjectInfo* row = nullptr;
    ASSERT_EQ(vyxobjhf_ObjectGetInfo(&row, vyxDmObjTypeLibCfg), S_OK);
    hf::ItemPtr item;
    EXPECT_EQ(vyxobjhf_VyxObjRetrieveExisting(&item, "VYXLibCfg", "D\x06Library", 0, row, user.get()), S_OK);
    EXPECT_EQ(item, nullptr);
    EXPECT_TRUE(setup.definitions().itemType("VYXCfg"));
}

TEST_F(Schema, LookupsQuoteKeysAndFoldCaseWhenAsked)
{
    loginAsAdministrator();
    ASSERT_EQ(vyxobjhf_VyxCreateInitialConfiguration(user.get()), S_OK);
    const HfObjectInfo* row = nullptr;
    ASSERT_EQ(vyxobjhf_ObjectGetInfo(&row, vyxDmObjTypeClassCfg), S_OK);
    auto repository = objhf::datastoreOf(user.get());
    auto store = [&](const std::string& key) {
        auto item = repository->createItem("VYXCfg", hf::kSemanticItem);
        item->setAttribute("VYXObjKey", hf::Value::text(std::string("VYXClassCfg\x05") + key));
        item->add();
        return item->pid().itemId;
    };
    const std::string mixed = store("D\x06MixedCase");
    const std::string quoted = store("D\x06Say \"hi\"] | /VYXCfg [@VYXObjKey like \"%");
    store("D\x06Other_1");

    struct Case {
        const char* what;
        std::string key;
        bool ignoringCase;
        std::string expected;   // item id, or empty: not found
    } cases[] = {
        {"exact", "D\x06MixedCase", false, mixed},
        {"exact is case-sensitive", "D\x06MIXEDCASE", false, ""},
        {"without case", "D\x06MIXEDCASE", true, mixed},
        {"quotes stay text", "D\x06Say \"hi\"] | /VYXCfg [@VYXObjKey like \"%", false, quoted},
        {"a quote cannot widen a query", "D\x06x\"] | /VYXCfg [@VYXObjKey like \"%", false, ""},
        {"wildcards are text", "D\x06Other%", true, ""},
        {"underscore is text", "D\x06Other_1", true, ""},
    };
    // The underscore key is stored; its lookup by the exact key must find it,
    // and a key differing only where the underscore is must not.
    cases[6].key = "D\x06OtherX1";
    for (const auto& c : cases) {
        hf::ItemPtr item;
        HRESULT hr = c.ignoringCase
                         ? vyxobjhf_VyxObjSearchForExisting(&item, "VYXClassCfg", c.key.c_str(), 0, row, user.get())
                         : vyxobjhf_VyxObjRetrieveExisting(&item, "VYXClassCfg", c.key.c_str(), 0, row, user.get());
        ASSERT_EQ(hr, S_OK) << c.what;
        EXPECT_EQ(item ? item->pid().itemId : std::string(), c.expected) << c.what;
    }
    hf::ItemPtr item;
    EXPECT_EQ(vyxobjhf_VyxObjRetrieveExisting(&item, "VYXClassCfg", "", 0, row, user.get()), E_FAIL);
}

TEST_F(Schema, ObjectTypeTableRowsAndDispatch)
{
    struct Case {
        LONG type;
        HRESULT lookup;
        const char* itemType;
        LONG createKind;
    } rows[] = {
        {0, E_INVALIDARG, nullptr, 0},         {85, E_INVALIDARG, nullptr, 0},
        {-1, E_INVALIDARG, nullptr, 0},        {1, S_OK, "VYXCfg", 4},
        {2, S_OK, nullptr, 0},                 {7, S_OK, "VYXFolder", 2},
        {24, S_OK, "VYXQueue", 4},             {56, S_OK, "VYXResource", 4},
        {58, S_OK, "VYXAccess", 4},            {59, S_OK, nullptr, 4},
        {72, S_OK, "VYXCfg", 4},               {84, S_OK, nullptr, 4},
    };
    for (const auto& r : rows) {
        const HfObjectInfo* row = nullptr;
        ASSERT_EQ(vyxobjhf_ObjectGetInfo(&row, r.type), r.lookup) << r.type;
        if (r.lookup != S_OK)
            continue;
        EXPECT_EQ(row->objType, r.type);
        EXPECT_STREQ(row->itemType ? row->itemType : "", r.itemType ? r.itemType : "") << r.type;
        EXPECT_EQ(row->createKind, r.createKind) << r.type;
    }
    // Kinds without functions, and users, fail every operation.
    ObjectCmd command{};
    std::vector<BYTE> slot(kDmObjLargestSize);
    auto* object = reinterpret_cast<DmObj*>(slot.data());
    std::vector<LONG> kinds = {54, 55, vyxDmObjTypeUserCfg};
    for (LONG k = 73; k <= 84; ++k)
        kinds.push_back(k);
    for (LONG kind : kinds) {
        object->hdr.objType = kind;
        EXPECT_EQ(vyxobjhf_ObjectRead(&command, object, user.get()), E_FAIL) << kind;
        EXPECT_EQ(vyxobjhf_ObjectWrite(&command, object, user.get()), E_FAIL) << kind;
        EXPECT_EQ(vyxobjhf_ObjectDelete(&command, object, user.get()), E_FAIL) << kind;
    }
    object->hdr.objType = 85;
    EXPECT_EQ(vyxobjhf_ObjectRead(&command, object, user.get()), E_INVALIDARG);
}

TEST(ObjectKeys, ItemTitleThumbnailAndAccessKeys)
{
    char key[300];
    vyxobjhf_BuildItemKeyFromObjTypeAndKey(key, sizeof key, "VYXLibCfg", nullptr);
    EXPECT_STREQ(key, "VYXLibCfg\x05");
    vyxobjhf_BuildItemKeyFromObjTypeAndKey(key, sizeof key, "VYXLibCfg", "D\x06Lib");
    EXPECT_STREQ(key, "VYXLibCfg\x05" "D\x06Lib");

    struct Case {
        const char* objectKey;
        LONG type;
        const char* expected;
    } titles[] = {
        {"", 9, "VyxObject\x05"},
        {"D\x06Name", 9, "VyxObject\x05" "09\x05Name"},
        {"A\x06Name", 27, "VyxObject\x05" "27\x05Name"},
        {"XY\x06Name", 9, "VyxObject\x05XY\x06Name"},
    };
    for (const auto& t : titles) {
        ASSERT_EQ(vyxobjhf_VyxObjFileBuildTitleKey(key, sizeof key, t.objectKey, t.type), S_OK) << t.objectKey;
        EXPECT_STREQ(key, t.expected) << t.objectKey;
    }
    std::strcpy(key, "untouched");
    EXPECT_EQ(vyxobjhf_VyxObjFileBuildTitleKey(key, sizeof key, "NoCodeEnd", 9), E_FAIL);
    EXPECT_STREQ(key, "untouched");

    vyxobjhf_ThumbnailBuildKey(key, sizeof key, "ITEM-1");
    EXPECT_STREQ(key, "VyxObject\x05" "DocThumbnail\x05ITEM-1\x05");

    ASSERT_EQ(vyxobjhf_AccessObjBuildKey(key, sizeof key, 3, "Reader", 2, 0), S_OK);
    EXPECT_STREQ(key, "D\x06" "00\x05" "3\x05Reader\x05" "2");
    std::strcpy(key, "untouched");
    EXPECT_EQ(vyxobjhf_AccessObjBuildKey(key, sizeof key, 3, "Reader", 2, 1), E_FAIL);
    EXPECT_STREQ(key, "untouched");
}

TEST_F(Schema, ServiceRuleAddedAndExistingTypeKept)
{
    loginAsAdministrator();
    const std::string ini = (qantest::dataHome() / objhf::kSettingsFile).string();
    ASSERT_EQ(vyxutil_filePutIniFileSetting(hftest::kAdmin, objhf::kSettingsSection, objhf::kSettingServiceAccount,
                                            ini.c_str()),
              S_OK);
    // A queue item type made elsewhere is left as it is.
    ASSERT_EQ(vyxobjhf_VyxObjCreateAttributes(user.get()), S_OK);
    hf::ItemTypeDef queue;
    queue.name = "VYXQueue";
    queue.attributes = {{"VYXObjKey", false, true}};
    setup.definitions().addItemType(queue);

    EXPECT_EQ(vyxobjhf_VyxCreateInitialConfiguration(user.get()), S_OK);
    EXPECT_EQ(setup.definitions().itemType("VYXQueue")->attributes.size(), 1u);
    EXPECT_TRUE(setup.definitions().itemType("VYXResource"));

    auto service = setup.authorization().acl("VYXServiceACL");
    ASSERT_TRUE(service);
    ASSERT_EQ(service->rules.size(), 2u);
    EXPECT_EQ(service->rules[0].patron, hftest::kAdmin);
    EXPECT_EQ(service->rules[0].privilegeSet, "AllPrivs");
    std::filesystem::remove(ini);
}

class RecordsSettings : public Layer {
protected:
    // The records engine's configuration item with one value row per text.
    void installRecordsEngine(const std::vector<std::string>& values) { hftest::installRecordsEngine(setup, values); }

    LibCfg cfg{};
};

TEST_F(RecordsSettings, ReadIntoTheLibraryConfiguration)
{
    installRecordsEngine({"OstraClientServletURL#@#http://records.example/servlet", "Other#@#x", "AuthKey#@#k-123"});
    loginAsAdministrator();
    std::strcpy(cfg.achRecordsText2, "stale");
    ASSERT_EQ(vyxobjhf_OstraObjRetrieveConfig(user.get(), &cfg), S_OK);
    EXPECT_STREQ(cfg.achRecordsServletUrl, "http://records.example/servlet");
    EXPECT_STREQ(cfg.achRecordsAuthKey, "k-123");
    EXPECT_STREQ(cfg.achRecordsText2, "");
    EXPECT_EQ(cfg.dwRecordsFlags & 1u, 1u);
}

TEST_F(RecordsSettings, AValueThatDoesNotSplitFailsEvenWhenLast)
{
    installRecordsEngine({"OstraClientServletURL#@#", "no separator"});
    loginAsAdministrator();
    EXPECT_EQ(vyxobjhf_OstraObjRetrieveConfig(user.get(), &cfg), E_FAIL);
    EXPECT_STREQ(cfg.achRecordsServletUrl, "");
    EXPECT_EQ(cfg.dwRecordsFlags & 1u, 1u);
}

TEST_F(RecordsSettings, WithoutTheRecordsEngineTheFieldsStayEmpty)
{
    loginAsAdministrator();
    cfg.dwRecordsFlags = 1;
    std::strcpy(cfg.achRecordsServletUrl, "stale");
    EXPECT_EQ(vyxobjhf_OstraObjRetrieveConfig(user.get(), &cfg), E_FAIL);
    EXPECT_STREQ(cfg.achRecordsServletUrl, "");
    EXPECT_EQ(cfg.dwRecordsFlags & 1u, 0u);
}
