// server/repository/holdfast/objhf/tests/compound_test.cpp — compound-document
// links as rows of the parent's compound-document component.

#include "server/repository/holdfast/objhf/tests/docfixture.h"

#include "server/repository/holdfast/objhf/compound.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace objhftest;

namespace {

// A link record (kind 4) between two documents.
struct LinkRecord {
    LinkRecord() : link(std::make_unique<CpDoc>())
    {
        vyxdmobj_ObjectInitialize(obj(), vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink, nullptr);
    }
    ~LinkRecord() { vyxdmobj_ObjectFree(obj()); }
    DmObj* obj() { return reinterpret_cast<DmObj*>(link.get()); }
    std::unique_ptr<CpDoc> link;
};

}  // namespace

class CompoundLinks : public Documents {
protected:
    void SetUp() override
    {
        Documents::SetUp();
        parent = addDoc("assembly");
        child = addDoc("part");
    }

    // A link record from parent to a child version with the three numbers.
    std::unique_ptr<LinkRecord> link(const hf::ItemPtr& from, const hf::ItemPtr& to, LONG sequence,
                                     const std::string& toVersion = {}, LONG relation = 0)
    {
        auto r = std::make_unique<LinkRecord>();
        setDocId(&r->link->parent, from);
        setDocId(&r->link->child, to, toVersion);
        r->link->lSequence = sequence;
        r->link->lCommandId = relation;
        return r;
    }

    // The parent's rows of the component, read afresh.
    std::size_t rowCount()
    {
        auto item = setup.itemFromPid(parent->pid().itemId);
        item->retrieve();
        auto type = setup.definitions().itemType(kDocType);
        const std::int16_t id = item->dataId(hf::kNameSpaceChild, "VYXCpDocs" + std::to_string(type->id));
        auto rows = id ? item->value(id).asItems() : nullptr;
        return rows ? rows->size() : 0;
    }

    std::string componentName() { return "VYXCpDocs" + std::to_string(setup.definitions().itemType(kDocType)->id); }

    hf::ItemPtr parent, child;
};

// The first link adds the component (with its six members, numbers 32-bit)
// to the item type; the link reads back; rewriting it updates it in place.
TEST_F(CompoundLinks, FirstLinkCreatesTheComponentAndLinksReadBack)
{
    EXPECT_TRUE(setup.definitions().itemType(kDocType)->components.empty());
    auto first = link(parent, child, 2, {}, 70000);
    ASSERT_EQ(write(first->obj()), S_OK);

    auto type = setup.definitions().itemType(kDocType);
    ASSERT_EQ(type->components, std::vector<std::string>{componentName()});
    auto component = setup.definitions().componentType(componentName());
    ASSERT_TRUE(component);
    std::vector<std::string> members;
    for (const auto& a : component->attributes)
        members.push_back(a.name);
    EXPECT_EQ(members, (std::vector<std::string>{"VYXCpDocData", "VYXCpDocUsrData", "VYXCpDocRelType", "VYXCpDocSeqNum",
                                                 "VYXCpDocLnkType", "VYXCpDocRef"}));
    EXPECT_EQ(setup.definitions().attribute("VYXCpDocRelType")->type, hf::kAttrLong);

    auto back = link(parent, child, 0);
    ASSERT_EQ(read(back->obj()), S_OK);
    EXPECT_EQ(back->link->lSequence, 2);
    EXPECT_EQ(back->link->lCommandId, 70000) << "a relation type beyond 16 bits";
    EXPECT_STREQ(back->link->parent.id.holdfast.achItemId, parent->pid().itemId.c_str());
    EXPECT_STREQ(back->link->child.id.holdfast.achItemId, child->pid().itemId.c_str());
    EXPECT_STREQ(back->link->child.id.holdfast.achVersion, "1");

    auto again = link(parent, child, 5);
    ASSERT_EQ(write(again->obj()), S_OK);
    EXPECT_EQ(rowCount(), 1u) << "the same link, updated";
    ASSERT_EQ(read(back->obj()), S_OK);
    EXPECT_EQ(back->link->lSequence, 5);

    auto other = addDoc("second part");
    ASSERT_EQ(write(link(parent, other, 1)->obj()), S_OK);
    EXPECT_EQ(rowCount(), 2u);
    EXPECT_EQ(setup.definitions().itemType(kDocType)->components.size(), 1u) << "the later link finds the component";
    EXPECT_FALSE(setup.itemFromPid(parent->pid().itemId)->isCheckedOut()) << "the write's own check-out is released";
}

// Sequence -1 removes a link and never creates one; removing a link that is
// not there succeeds; a document is never its own child.
TEST_F(CompoundLinks, SequenceMinusOneRemovesAndSelfLinksAreRefused)
{
    ASSERT_EQ(write(link(parent, child, kCpDocRemoveSequence)->obj()), S_OK) << "nothing to remove";
    EXPECT_TRUE(setup.definitions().itemType(kDocType)->components.empty()) << "a removal creates nothing";

    ASSERT_EQ(write(link(parent, child, 1)->obj()), S_OK);
    ASSERT_EQ(rowCount(), 1u);
    ASSERT_EQ(write(link(parent, child, kCpDocRemoveSequence)->obj()), S_OK);
    EXPECT_EQ(rowCount(), 0u);
    EXPECT_NE(read(link(parent, child, 0)->obj()), S_OK) << "the link is gone";
    EXPECT_EQ(remove(link(parent, child, 1)->obj()), S_OK) << "a delete of a missing link succeeds";

    EXPECT_EQ(write(link(parent, parent, 1)->obj()), E_INVALIDARG);
    newVersion(parent);
    EXPECT_EQ(write(link(parent, parent, 1, "1")->obj()), E_INVALIDARG) << "nor its earlier version's";
    EXPECT_EQ(rowCount(), 0u);

    // A parent that is already checked out stays so.
    parent->checkOut();
    ASSERT_EQ(write(link(parent, child, 1)->obj()), S_OK);
    EXPECT_TRUE(parent->isCheckedOut());
}

// A write that fails once it holds the parent (its child is gone) leaves the
// parent checked in and without the row.
TEST_F(CompoundLinks, AFailedWriteLeavesTheParentCheckedIn)
{
    auto gone = addDoc("withdrawn part");
    auto failing = link(parent, gone, 1);
    gone->del();
    EXPECT_NE(write(failing->obj()), S_OK);
    EXPECT_FALSE(setup.itemFromPid(parent->pid().itemId)->isCheckedOut());
    EXPECT_EQ(rowCount(), 0u);
}

// Two versions of one child are two links; reads, rewrites and deletes each
// match item id and version together.
TEST_F(CompoundLinks, VersionsOfOneChildAreSeparateLinks)
{
    ASSERT_EQ(write(link(parent, child, 1, "1")->obj()), S_OK);
    newVersion(child);
    ASSERT_EQ(write(link(parent, child, 2, "2")->obj()), S_OK);
    EXPECT_EQ(rowCount(), 2u) << "the second version's link does not overwrite the first";

    auto second = link(parent, child, 0, "2");
    ASSERT_EQ(read(second->obj()), S_OK);
    EXPECT_EQ(second->link->lSequence, 2);
    EXPECT_STREQ(second->link->child.id.holdfast.achVersion, "2");

    ASSERT_EQ(remove(link(parent, child, 0, "1")->obj()), S_OK);
    EXPECT_EQ(rowCount(), 1u);
    EXPECT_NE(read(link(parent, child, 0, "1")->obj()), S_OK);
    EXPECT_EQ(read(link(parent, child, 0, "2")->obj()), S_OK) << "the other version's link stays";
}

// A parent with many children: links written one after another, one
// rewritten and one removed in the middle, keep every other link with its
// own numbers, and the parent is left checked in.
TEST_F(CompoundLinks, ManyChildrenKeepEveryLink)
{
    constexpr int kChildren = 24;
    std::vector<hf::ItemPtr> children{child};
    for (int i = 1; i < kChildren; ++i)
        children.push_back(addDoc("part " + std::to_string(i)));
    for (int i = 0; i < kChildren; ++i)
        ASSERT_EQ(write(link(parent, children[i], i + 1, {}, 6)->obj()), S_OK) << i;
    ASSERT_EQ(write(link(parent, children[10], 100, {}, 6)->obj()), S_OK);
    ASSERT_EQ(remove(link(parent, children[20], 0, "1")->obj()), S_OK);

    EXPECT_EQ(rowCount(), static_cast<std::size_t>(kChildren - 1));
    for (int i = 0; i < kChildren; ++i) {
        auto back = link(parent, children[i], 0);
        if (i == 20) {
            EXPECT_NE(read(back->obj()), S_OK) << "the removed link";
            continue;
        }
        ASSERT_EQ(read(back->obj()), S_OK) << i;
        EXPECT_EQ(back->link->lSequence, i == 10 ? 100 : i + 1) << i;
        EXPECT_EQ(back->link->lCommandId, 6) << i;
        EXPECT_STREQ(back->link->child.id.holdfast.achItemId, children[i]->pid().itemId.c_str()) << i;
    }
    EXPECT_FALSE(setup.itemFromPid(parent->pid().itemId)->isCheckedOut());
}

// A parent that another user has checked out is not changed, and his
// check-out stays.
TEST_F(CompoundLinks, AParentCheckedOutByAnotherUserIsNotChanged)
{
    ASSERT_EQ(write(link(parent, child, 1)->obj()), S_OK);
    hf::Connection clerk;
    clerk.connect(name, kClerk, kClerkPassword);
    clerk.itemFromPid(parent->pid().itemId)->checkOut();

    EXPECT_NE(write(link(parent, addDoc("late part"), 2)->obj()), S_OK);
    EXPECT_NE(remove(link(parent, child, 0, "1")->obj()), S_OK);
    EXPECT_EQ(rowCount(), 1u);
    EXPECT_EQ(setup.itemFromPid(parent->pid().itemId)->checkedOutBy(), std::optional<std::string>(kClerk));
}
