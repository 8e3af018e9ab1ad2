// server/repository/holdfast/objhf/tests/propdefs_test.cpp — property
// definitions written into, and deleted from, the repository's attribute
// definitions.

#include "server/repository/holdfast/objhf/tests/objhftest.h"

#include "server/repository/holdfast/objhf/docprops.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/repocfgrecords.h"

#include <string>
#include <vector>

using namespace objhftest;

namespace {

std::vector<char> propDef(const char* name, int type, LONG v1, LONG v2, LONG v3, DWORD extra = 0)
{
    std::vector<char> bytes(kDmObjLargestSize);
    auto* def = reinterpret_cast<DocPropDef*>(bytes.data());
    vyxdmobj_ObjectInitialize(&reinterpret_cast<DmObj&>(*def), vyxLibTypeHoldfastMgr, 2, nullptr);
    objhf::setText(def->hdr.achName, name);
    objhf::setText(def->achDisplayName, std::string("Display ") + name);
    def->dwTypeWord = (static_cast<DWORD>(type) << kPropDefDataTypeShift) | extra;
    def->lValue1 = v1;
    def->lValue2 = v2;
    def->lValue3 = v3;
    return bytes;
}

}  // namespace

class PropDefs : public Layer {
protected:
    void SetUp() override
    {
        Layer::SetUp();
        loginAsAdministrator();
        vyxdmobj_ObjectInitialize(asDmObj(&command), vyxLibTypeHoldfastMgr, vyxDmObjTypeObjectCmd, nullptr);
    }
    HRESULT write(std::vector<char>& def)
    {
        return vyxobjhf_ObjectWrite(&command, reinterpret_cast<DmObj*>(def.data()), user.get());
    }
    HRESULT remove(std::vector<char>& def)
    {
        return vyxobjhf_ObjectDelete(&command, reinterpret_cast<DmObj*>(def.data()), user.get());
    }
    ObjectCmd command{};
};

TEST_F(PropDefs, AttributesAreCreatedUpdatedAndDeletedByType)
{
    struct Case {
        const char* name;
        int type;
        LONG v1, v2, v3;
        void (*check)(const hf::AttributeDef&);
    } cases[] = {
        {"PdText", 1, 0, 2, 40, [](const hf::AttributeDef& a) { EXPECT_EQ(a.minimum, 2); EXPECT_EQ(a.size, 40); }},
        {"PdFixed", 2, 0, 12, 0, [](const hf::AttributeDef& a) { EXPECT_EQ(a.size, 12); }},
        {"PdLong", 4, -5, 500, 0,
         [](const hf::AttributeDef& a) {
             EXPECT_EQ(a.minimum, -5);
             EXPECT_EQ(a.maximum, 500);
         }},
        {"PdDecimal", 6, 12, 3, 0,
         [](const hf::AttributeDef& a) {
             EXPECT_EQ(a.precision, 12);
             EXPECT_EQ(a.scale, 3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto def = propDef(c.name, c.type, c.v1, c.v2, c.v3);
        ASSERT_EQ(write(def), S_OK);
        auto stored = setup.definitions().attribute(c.name);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->type, c.type);
        EXPECT_EQ(stored->description, std::string("Display ") + c.name);
        c.check(*stored);
    }
    auto longer = propDef("PdText", 1, 0, 1, 80);
    objhf::setText(reinterpret_cast<DocPropDef*>(longer.data())->achDisplayName, "Renamed");
    ASSERT_EQ(write(longer), S_OK);
    EXPECT_EQ(setup.definitions().attribute("PdText")->size, 80);
    EXPECT_EQ(setup.definitions().attribute("PdText")->description, "Renamed");

    ASSERT_EQ(remove(longer), S_OK);
    EXPECT_FALSE(setup.definitions().attribute("PdText"));
    EXPECT_EQ(remove(longer), S_OK) << "deleting an attribute that does not exist";
}

TEST_F(PropDefs, FixedSystemPropertiesAreNeverWritten)
{
    auto fixed = propDef("PdSystem", 1, 0, 0, 20, 1u << 15);
    EXPECT_EQ(write(fixed), S_OK);
    EXPECT_FALSE(setup.definitions().attribute("PdSystem"));
}

TEST_F(PropDefs, ItemTypeIsCreatedThenUpdatedAndDeleted)
{
    ASSERT_EQ(vyxobjhf_VyxCreateInitialConfiguration(user.get()), S_OK);
    std::vector<char> bytes(kDmObjLargestSize);
    auto* cfg = reinterpret_cast<HFItemTypeCfg*>(bytes.data());
    DmObj* obj = reinterpret_cast<DmObj*>(bytes.data());
    vyxdmobj_ObjectInitialize(obj, vyxLibTypeHoldfastMgr, 37, nullptr);
    objhf::setText(cfg->hdr.achName, "VyxTestType");
    objhf::setText(cfg->achText42, "First");
    cfg->dwFlags = (1u << 10) | (1u << 2);   // version control 1, item-level access
    cfg->sValue71 = 5;
    for (const char* name : {"VYXText1", "NoSuchAttr"}) {
        auto def = propDef(name, 1, 0, 0, 20);
        reinterpret_cast<DocPropDef*>(def.data())->dwFlags = 1;   // required
        ASSERT_EQ(vyxdmobj_DocPropDefListAddObject(&cfg->properties, reinterpret_cast<DmObj*>(def.data())), S_OK);
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(def.data()));
    }
    auto number = propDef("PdCount", 4, 0, 0, 0);
    ASSERT_EQ(write(number), S_OK);
    auto limited = propDef("PdCount", 4, 1, 99, 0);
    objhf::setText(reinterpret_cast<DocPropDef*>(limited.data())->achText, "7");
    reinterpret_cast<DocPropDef*>(limited.data())->dwTypeWord |= kPropDefFurther;
    ASSERT_EQ(vyxdmobj_DocPropDefListAddObject(&cfg->properties, reinterpret_cast<DmObj*>(limited.data())), S_OK);
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(limited.data()));
    ASSERT_EQ(vyxobjhf_ObjectWrite(&command, obj, user.get()), S_OK);
    auto count = setup.definitions().attribute("PdCount");
    EXPECT_EQ(count->minimum, 1);
    EXPECT_EQ(count->maximum, 99);
    EXPECT_EQ(count->defaultValue.value_or(""), "7") << "limits and default go to the attribute";
    EXPECT_TRUE(count->flag) << "the property's flag goes to the attribute";
    EXPECT_EQ(count->defaultType, 6) << "a default value given";
    auto type = setup.definitions().itemType("VyxTestType");
    ASSERT_TRUE(type);
    EXPECT_EQ(type->description, "First");
    EXPECT_EQ(type->aclName, "PublicReadACL") << "the default list when none is named";
    EXPECT_EQ(type->versionControl, 1);
    EXPECT_EQ(type->maxVersions, 5);
    EXPECT_EQ(type->itemLevelAcl, 1);
    ASSERT_EQ(type->attributes.size(), 2u) << "an attribute the repository does not define is skipped";
    EXPECT_EQ(type->attributes[0].name, "VYXText1");
    EXPECT_FALSE(type->attributes[0].nullable);

    objhf::setText(cfg->achText42, "Second");
    cfg->dwFlags = 2;   // an attempt to change the classification
    ASSERT_EQ(vyxobjhf_ObjectWrite(&command, obj, user.get()), S_OK);
    type = setup.definitions().itemType("VyxTestType");
    EXPECT_EQ(type->description, "Second");
    EXPECT_EQ(type->classification, 0) << "fixed once the type exists";
    EXPECT_EQ(type->maxVersions, 0) << "no version control, no versions kept";

    std::vector<char> backBytes(kDmObjLargestSize);
    auto* back = reinterpret_cast<HFItemTypeCfg*>(backBytes.data());
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(back), vyxLibTypeHoldfastMgr, 37, nullptr);
    objhf::setText(back->hdr.achName, "VyxTestType");
    ASSERT_EQ(vyxobjhf_ObjectRead(&command, reinterpret_cast<DmObj*>(back), user.get()), S_OK);
    EXPECT_STREQ(back->achText42, "Second");
    EXPECT_STREQ(back->achText80, "PublicReadACL");
    EXPECT_EQ(back->dwFlags & 3u, 0u);
    bool flagReadBack = false;
    for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&back->properties, sizeof(DocPropDef)); ++i) {
        const auto* p = static_cast<const DocPropDef*>(vyxutil_utlVyxListItem(&back->properties, i, sizeof(DocPropDef)));
        if (std::string(p->hdr.achName) == "PdCount")
            flagReadBack = (p->dwTypeWord & kPropDefFurther) != 0;
    }
    EXPECT_TRUE(flagReadBack) << "and comes back with the property";

    ASSERT_EQ(vyxobjhf_ObjectDelete(&command, obj, user.get()), S_OK);
    EXPECT_FALSE(setup.definitions().itemType("VyxTestType"));
    EXPECT_TRUE(FAILED(vyxobjhf_ObjectRead(&command, reinterpret_cast<DmObj*>(back), user.get())));
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(back));
    vyxdmobj_ObjectFree(obj);
}

TEST_F(PropDefs, DocumentItemTypesGetTheDocumentModelParts)
{
    std::vector<char> bytes(kDmObjLargestSize);
    auto* cfg = reinterpret_cast<HFItemTypeCfg*>(bytes.data());
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(cfg), vyxLibTypeHoldfastMgr, 37, nullptr);
    objhf::setText(cfg->hdr.achName, "VyxDocType");
    cfg->dwFlags = 2;
    ASSERT_EQ(vyxobjhf_ObjectWrite(&command, reinterpret_cast<DmObj*>(cfg), user.get()), S_OK);
    const auto relations = setup.definitions().relations("VyxDocType");
    ASSERT_EQ(relations.size(), 5u);
    const char* parts[] = {"TLXANNOTATION", "TLXBASE", "TLXBASESTREAM", "TLXBASETEXT", "TLXNOTELOG"};
    for (std::size_t i = 0; i < relations.size(); ++i) {
        SCOPED_TRACE(parts[i]);
        EXPECT_EQ(relations[i].targetType, parts[i]);
        EXPECT_EQ(relations[i].versionControl, i < 2 ? 2 : 0);
        EXPECT_EQ(relations[i].aclName, "PublicReadACL");
        EXPECT_EQ(relations[i].rmCode, setup.resources().resourceManager("RMDB")->code);
        EXPECT_EQ(relations[i].collectionCode, 1);
    }
    auto type = setup.definitions().itemType("VyxDocType");
    const std::vector<std::string> component{"VYXCpDocs" + std::to_string(type->id)};
    EXPECT_EQ(type->components, component) << "the compound-document component";
    ASSERT_EQ(vyxobjhf_ObjectWrite(&command, reinterpret_cast<DmObj*>(cfg), user.get()), S_OK);
    EXPECT_EQ(setup.definitions().relations("VyxDocType").size(), 5u) << "added once, when the type is made";
    EXPECT_EQ(setup.definitions().itemType("VyxDocType")->components, component) << "and the component once";
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(cfg));
}
