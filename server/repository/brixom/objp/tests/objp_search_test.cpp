// server/repository/brixom/objp/tests/objp_search_test.cpp — configuration
// searches over the custom objects of a real repository: objects by key,
// each once though stored in chunks, and configuration links by child.

#include "server/repository/brixom/objp/tests/objptest.h"
#include "server/repository/brixom/objp/objpsearch.h"

#include "core/objects/variants/objvariant.h"

using namespace brxtest;
using namespace objptest;

namespace {

class SearchesP : public ObjectLayerP {
protected:
    void openConnection()
    {
        ASSERT_EQ(vyxobjp_SearchConnectionOpen(&context->searchConnection, vyxLibTypeBrixomDS, name.c_str(),
                                               context->achUserName),
                  S_OK);
    }
    void TearDown() override
    {
        if (context)
            vyxobjp_SearchConnectionClose(&context->searchConnection);
        ObjectLayerP::TearDown();
    }
};

TEST_F(SearchesP, ConfigurationObjectsAreFoundOnceByKey)
{
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    openConnection();
    Record wide(vyxDmObjTypeActionCfg, "Wide action");
    fillAction(wide.as<ActionCfg>(), 56, 'a');   // three chunks
    Record small(vyxDmObjTypeActionCfg, "Small action");
    fillAction(small.as<ActionCfg>(), 2, 'b');
    Record owned(vyxDmObjTypeActionCfg, "Owned action");
    vyxutil_utlSafeStrcpy(owned.obj()->hdr.achName2, 65, "clerk");
    ASSERT_EQ(run(1, wide.obj()), S_OK);
    ASSERT_EQ(run(1, small.obj()), S_OK);
    ASSERT_EQ(run(1, owned.obj()), S_OK);

    struct Case {
        const char* what;
        LONG all, unnamed, matching;
        std::set<std::string> names;
    };
    const Case cases[] = {
        {"every object", 1, 0, 0, {"Wide action", "Small action", "Owned action"}},
        {"objects of no owner", 0, 1, 0, {"Wide action", "Small action"}},
        {"the clerk's objects", 0, 0, 1, {"Owned action"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Record search(vyxDmObjTypeVyxSearch);
        auto* head = objhf::searchHead(search.obj());
        head->lSearchKind = objhf::kSearchKindConfiguration;
        head->lObjType = vyxDmObjTypeActionCfg;
        head->lResultKind = 1;
        auto* p = objhf::searchParameters<objhf::CfgObjectSearchParams>(search.obj());
        p->lIncludeAll = c.all;
        p->lIncludeUnnamed = c.unnamed;
        p->lIncludeMatching = c.matching;
        p->lSortByName = 1;
        vyxutil_utlSafeStrcpy(p->achName2, 65, "CLERK");
        utlVyxList found{};
        ASSERT_EQ(vyxobjp_CfgSearch(search.obj(), &found, context.get()), S_OK);
        std::set<std::string> names;
        for (DWORD i = 0; i < found.dwNumInList; ++i)
            names.insert(static_cast<DmObj*>(vyxutil_utlVyxListItem(&found, i, kDmObjLargestSize))->hdr.achName);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(found.dwNumInList, c.names.size()) << "each object once, whatever its chunks";
        if (c.all) {
            // The full records found read back whole.
            ObjectCmd request{};
            vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&request), vyxLibTypeBrixomDS, 80, nullptr);
            ASSERT_EQ(vyxobjp_ObjectListRead(&request, &found, context.get()), S_OK);
        }
        vyxdmobj_ObjectListFree(&found);
    }

    Record nothing(vyxDmObjTypeVyxSearch);
    objhf::searchHead(nothing.obj())->lSearchKind = 10;
    utlVyxList none{};
    EXPECT_EQ(vyxobjp_CfgSearch(nothing.obj(), &none, context.get()), S_OK);
    EXPECT_EQ(none.dwNumInList, 0u);
}

TEST_F(SearchesP, ConfigurationLinksAreFoundByTheirChild)
{
    ASSERT_EQ(login(kAdmin, kAdminPassword), S_OK);
    openConnection();
    const auto link = [](Record& r, const char* parent, const char* child) {
        auto* l = r.as<CfgLink>();
        l->lNodeCount = 2;
        l->aNodes[0].objType = vyxDmObjTypeClassCfg;
        vyxutil_utlSafeStrcpy(l->aNodes[0].achName, 65, parent);
        l->aNodes[1].objType = vyxDmObjTypeActionCfg;
        vyxutil_utlSafeStrcpy(l->aNodes[1].achName, 65, child);
    };
    Record a(vyxDmObjTypeCfgLink), b(vyxDmObjTypeCfgLink), c(vyxDmObjTypeCfgLink);
    link(a, "Drawings", "Plot");
    link(b, "Sheets", "Plot");
    link(c, "Drawings", "Print");
    for (Record* r : {&a, &b, &c})
        ASSERT_EQ(run(1, r->obj()), S_OK);

    Record search(vyxDmObjTypeVyxSearch);
    auto* head = objhf::searchHead(search.obj());
    head->lSearchKind = objhf::kSearchKindConfiguration;
    head->lSearchMode = 1;
    head->lObjType = vyxDmObjTypeCfgLink;
    auto* p = objhf::searchParameters<objhf::CfgLinkSearchParams>(search.obj());
    p->lNodeCount = 2;
    p->aNodes[1].objType = vyxDmObjTypeActionCfg;
    vyxutil_utlSafeStrcpy(p->aNodes[1].achName, 65, "Plot");
    p->lMode = 1;
    p->lSortFlag = 1;
    utlVyxList found{};
    ASSERT_EQ(vyxobjp_CfgSearch(search.obj(), &found, context.get()), S_OK);
    ASSERT_EQ(found.dwNumInList, 2u) << "the two parents of Plot";
    std::set<std::string> parents;
    for (DWORD i = 0; i < found.dwNumInList; ++i)
        parents.insert(reinterpret_cast<const char*>(
            static_cast<PartialObject*>(vyxutil_utlVyxListItem(&found, i, sizeof(PartialObject)))->summary));
    EXPECT_EQ(parents.size(), 2u);
    for (const std::string& parent : parents)
        EXPECT_TRUE(parent.find("Drawings") != std::string::npos || parent.find("Sheets") != std::string::npos)
            << parent;
    vyxdmobj_PartialObjectListFree(&found);
}

}  // namespace
