// Stored forms of links and folder entries.

#include "core/objects/tests/codectest.h"

#include <gtest/gtest.h>

namespace {

using namespace codectest;
using namespace std::string_literals;

// Offsets of the data-object fields, as the repositories read them.
constexpr std::size_t kLinkParent = 940, kLinkChild = 1197;

std::unique_ptr<CfgLink> cfgLink(std::initializer_list<std::pair<LONG, const char*>> nodes)
{
    auto link = newRecord<CfgLink>(vyxDmObjTypeCfgLink, 2, "Link");
    for (const auto& [kind, name] : nodes) {
        link->aNodes[link->lNodeCount].objType = kind;
        vyxutil_utlSafeStrcpy(link->aNodes[link->lNodeCount].achName, name);
        ++link->lNodeCount;
    }
    link->lNumber = -42;
    fill(link->achText, "Text");
    return link;
}

TEST(CfgLinkStoredForm, StoresParentAndChildApartAndReadsThemBack)
{
    auto link = cfgLink({{9, "Classes"}, {21, "Admins"}});
    StoredForm form;
    auto back = storeAndRead(form, *link, 2);
    EXPECT_EQ(form.textAt(kLinkParent, 257), "9\x04" "Classes");
    EXPECT_EQ(form.textAt(kLinkChild, 257), "21\x04" "Admins");
    EXPECT_EQ(form.longAt(1456), -42);
    EXPECT_EQ(firstDifference(link.get(), back.get(), sizeof(CfgLink)), -1);

    auto full = cfgLink({{9, "A"}, {10, std::string(64, 'b').c_str()}, {11, "C"}, {12, "D"}, {13, "E"}});
    expectRoundTrip(*full, 1, "five nodes");
}

TEST(CfgLinkStoredForm, ReadsAtMostFourParentsAndSkipsBrokenChildren)
{
    struct Case {
        const char* what;
        std::string parent, child;
        std::vector<std::pair<LONG, std::string>> nodes;
    } cases[] = {
        {"six parents", "1\x04" "a\x05" "2\x04" "b\x05" "3\x04" "c\x05" "4\x04" "d\x05" "5\x04" "e\x05" "6\x04" "f",
         "9\x04" "z", {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {9, "z"}}},
        {"a piece without its mark ends the parents", "1\x04" "a\x05" "2b\x05" "3\x04" "c", "",
         {{1, "a"}}},
        {"empty kind or name ends the parents", "1\x04" "a\x05\x04" "b", "", {{1, "a"}}},
        {"child without a name", "", "21\x04", {}},
        {"child cut at its first 0x05", "", "21\x04" "Admins\x05" "junk", {{21, "Admins"}}},
        {"parent text without a terminator", std::string(257, 'x'), std::string(257, 'y'), {}},
    };
    for (const auto& c : cases) {
        StoredForm form;
        form.data->hdr.objType = vyxDmObjTypeCfgLink;
        auto* bytes = reinterpret_cast<char*>(form.data);
        std::memcpy(bytes + kLinkParent, c.parent.data(), std::min<std::size_t>(c.parent.size(), 257));
        std::memcpy(bytes + kLinkChild, c.child.data(), std::min<std::size_t>(c.child.size(), 257));
        auto back = zeroed<CfgLink>();
        back->lNodeCount = 3;
        ASSERT_EQ(vyxdataobj_DmObjFromDataObj(asDmObj(back.get()), form.data, 2), S_OK) << c.what;
        ASSERT_EQ(back->lNodeCount, static_cast<LONG>(c.nodes.size())) << c.what;
        for (std::size_t i = 0; i < c.nodes.size(); ++i) {
            EXPECT_EQ(back->aNodes[i].objType, c.nodes[i].first) << c.what << " node " << i;
            EXPECT_EQ(std::string(back->aNodes[i].achName), c.nodes[i].second) << c.what << " node " << i;
        }
    }
}

TEST(CfgLinkStoredForm, NamesAdministrationNodesAdmin)
{
    auto link = cfgLink({{9, "Classes"}, {35, "Whatever"}});
    StoredForm form;
    ASSERT_EQ(vyxdataobj_DataObjFromDmObj(form.data, asDmObj(link.get()), 2), S_OK);
    EXPECT_EQ(form.textAt(kLinkChild, 257), "35\x04" "Admin");
}

TEST(CfgLinkStoredForm, RefusesControlBytesInNodeNames)
{
    auto link = cfgLink({{9, "Cla\x05sses"}, {21, "Admins"}});
    StoredForm form;
    EXPECT_EQ(vyxdataobj_DataObjFromDmObj(form.data, asDmObj(link.get()), 2), kDataObjControlCharRefused);
}

// ---- Compound-document links -----------------------------------------------------

// Parent and child document ids of the library type, without '-' in their parts.
void fillDocId(DocId& id, LONG libType, const char* seed)
{
    id.lLibType = libType;
    switch (libType) {
    case 1:
        fill(id.id.velcor.achDocId, seed);
        fill(id.id.velcor.achVersion, "V");
        fill(id.id.velcor.achDraft, "D");
        break;
    case 2:
        fill(id.id.brixom.achItemId, seed);
        fill(id.id.brixom.achVersionId, "V");
        break;
    case 3:
        fill(id.id.holdfast.achItemId, seed);
        fill(id.id.holdfast.achVersion, "V");
        break;
    }
}

std::unique_ptr<CpDoc> cpDocLink(LONG libType, LONG command, LONG relationFromFlag, bool alt = false)
{
    auto link = newRecord<CpDoc>(vyxDmObjTypeCpDocLink, libType, "CpLink");
    link->dwFlags = bitsPattern(0xFF, alt);
    link->dwAllowedCommands = bitsPattern(0x1FF, alt);
    link->lCommandId = command;
    link->lRelationFromFlag = relationFromFlag;
    link->lSequence = 7;
    link->lInitMark = -5;
    fill(link->achFolder11, "Folder11");
    fill(link->achFolder13, "Folder13");
    fill(link->achFolder42, "Folder42");
    fillDocId(link->parent, libType, "P");
    if (relationFromFlag == 0)
        fillDocId(link->child, libType, "C");
    else
        link->child.lLibType = libType;   // the child is found by its tick count
    return link;
}

TEST(CpDocLinkStoredForm, RoundTripsEveryCarriedField)
{
    for (LONG libType : {1, 2, 3}) {
        auto other = cpDocLink(libType, 3, 0, true);
        expectRoundTrip(*other, libType, numbered("other bits, type ", libType).c_str());

        // Command 4: the relation type and link property travel in their own field.
        auto relation = cpDocLink(libType, 4, 0);
        fill(relation->achRelationType, "Relation");
        fill(relation->achLinkProperty, "WORDMLURI_");
        expectRoundTrip(*relation, libType, numbered("relation link, type ", libType).c_str());

        // Keyed by the tick count: the child's id is not stored, the text keeps its lines.
        auto ticked = cpDocLink(libType, 2, 1);
        ticked->lTick = -123456;
        vyxutil_utlSafeStrcpy(ticked->achTickText, "line one\r\nline two");
        expectRoundTrip(*ticked, libType, numbered("ticked link, type ", libType).c_str());

        // Command 6 without the flag: tick and a text of at most 64 characters.
        auto command6 = cpDocLink(libType, 6, 0);
        command6->lTick = 99;
        fill(command6->achTickText, "Six", 64);
        expectRoundTrip(*command6, libType, numbered("command 6 link, type ", libType).c_str());
    }
}

TEST(CpDocLinkStoredForm, StoresKeyPartsNumbersAndText)
{
    auto link = cpDocLink(2, 4, 1);
    vyxutil_utlSafeStrcpy(link->parent.id.brixom.achItemId, "1234");
    vyxutil_utlSafeStrcpy(link->parent.id.brixom.achVersionId, "5");
    link->lTick = 777;
    vyxutil_utlSafeStrcpy(link->achRelationType, "ref");
    vyxutil_utlSafeStrcpy(link->achLinkProperty, "value");
    StoredForm form;
    auto back = storeAndRead(form, *link, 2);
    EXPECT_EQ(form.textAt(12990, 257), "1234-5");
    EXPECT_EQ(form.textAt(13247, 257), "777-_0");
    EXPECT_EQ(form.textAt(10941, 2049), "ref\x05value");
    EXPECT_EQ(form.longAt(13504), 4);
    EXPECT_EQ(form.longAt(13508), 7);
    EXPECT_EQ(form.longAt(13512), 1);
    EXPECT_EQ(form.longAt(13516), 777);
    EXPECT_EQ(back->lTick, 777);
    const std::string text = form.textAt(940, 10001);
    EXPECT_EQ(tagsOf(text), (std::vector<LONG>{40, 41, 43, 50, 51, 52, 53, 54, 55, 56, 57, 58, 70, 71, 72, 75, 76, 77,
                                               80, 81, 84, 85, 82, 83, 100, 101, 150, 151}));
    EXPECT_EQ(text.substr(0, 15), "40\x05" "4\x04" "41\x05" "1\x04" "43\x05" "7\x04"s);
}

TEST(CpDocLinkStoredForm, ReadsDamagedFieldsWithinBounds)
{
    StoredForm form;
    form.data->hdr.objType = vyxDmObjTypeCpDocLink;
    form.data->hdr.libType = 1;
    auto* bytes = reinterpret_cast<char*>(form.data);
    std::memset(bytes + 940, '7', 10001);     // a keyed text without terminator or separator
    std::memset(bytes + 10941, 'r', 2049);    // no 0x05: both texts emptied
    std::memset(bytes + 12990, 'p', 257);     // no '-': only the first part
    std::memset(bytes + 13247, 'c', 257);
    auto back = zeroed<CpDoc>();
    back->hdr.libType = 1;
    vyxutil_utlSafeStrcpy(back->achRelationType, "old");
    ASSERT_EQ(vyxdataobj_DmObjFromDataObj(asDmObj(back.get()), form.data, 1), S_OK);
    EXPECT_STREQ(back->achRelationType, "");
    EXPECT_EQ(std::string(back->parent.id.velcor.achDocId), std::string(64, 'p'));
    EXPECT_STREQ(back->parent.id.velcor.achVersion, "");
    EXPECT_EQ(back->dwFlags, 0u);
}

// ---- Folder entries ---------------------------------------------------------------------

std::unique_ptr<FolderLink> folderLink(int nodes)
{
    auto link = newRecord<FolderLink>(vyxDmObjTypeFolderLink, 2, "FolderLink");
    for (int i = 0; i < nodes; ++i)
        fill(link->aNodes[i].achLocalId, numbered("F", i));
    link->lNodeCount = nodes;
    fill(link->achText, "Text");
    return link;
}

TEST(FolderLinkStoredForm, RoundTripsThePath)
{
    for (int nodes : {1, 3, 15}) {
        auto link = folderLink(nodes);
        expectRoundTrip(*link, 2, numbered("nodes: ", nodes).c_str());
    }
    auto link = folderLink(3);
    StoredForm form;
    storeAndRead(form, *link, 2);
    EXPECT_EQ(form.textAt(kLinkParent, 257), "F0abcdefgh\x05" "F1abcdefgh");
    EXPECT_EQ(form.textAt(kLinkChild, 257), "F2abcdefgh");
}

TEST(FolderLinkStoredForm, ReadsAChildWithoutParents)
{
    StoredForm form;
    form.data->hdr.objType = vyxDmObjTypeFolderLink;
    std::memcpy(reinterpret_cast<char*>(form.data) + kLinkChild, "Child12345678\x05x", 15);
    auto back = zeroed<FolderLink>();
    ASSERT_EQ(vyxdataobj_DmObjFromDataObj(asDmObj(back.get()), form.data, 2), S_OK);
    EXPECT_EQ(back->lNodeCount, 1);
    EXPECT_STREQ(back->aNodes[0].achLocalId, "Child12345");

    StoredForm empty;
    empty.data->hdr.objType = vyxDmObjTypeFolderLink;
    back->lNodeCount = 4;
    ASSERT_EQ(vyxdataobj_DmObjFromDataObj(asDmObj(back.get()), empty.data, 2), S_OK);
    EXPECT_EQ(back->lNodeCount, 0);
}

TEST(FolderAccessStoredForm, StoresFolderEntryAndValue)
{
    auto access = newRecord<FolderAccess>(vyxDmObjTypeFolderAccess, 2, "Access");
    vyxutil_utlSafeStrcpy(access->folder.achLocalId, "F1");
    access->lNumber = 3;
    vyxutil_utlSafeStrcpy(access->achName, "Editors");
    access->lValue = -9;
    StoredForm form;
    auto back = storeAndRead(form, *access, 2);
    EXPECT_EQ(form.textAt(940, 11), "F1");
    EXPECT_EQ(form.textAt(951, 33), "03\x05" "Editors");
    EXPECT_EQ(form.longAt(984), -9);
    EXPECT_EQ(firstDifference(access.get(), back.get(), sizeof(FolderAccess)), -1);

    // Names are cut to what the field keeps.
    fill(access->folder.achLocalId, "Folder");
    access->lNumber = 12;
    fill(access->achName, "Group", 29);
    expectRoundTrip(*access, 2, "widest entry");
}

TEST(FolderAccessStoredForm, AnEntryWithoutSeparatorSetsTheNumberOnly)
{
    StoredForm form;
    form.data->hdr.objType = vyxDmObjTypeFolderAccess;
    std::memcpy(reinterpret_cast<char*>(form.data) + 951, "42", 2);
    auto back = zeroed<FolderAccess>();
    vyxutil_utlSafeStrcpy(back->achName, "Kept");
    ASSERT_EQ(vyxdataobj_DmObjFromDataObj(asDmObj(back.get()), form.data, 2), S_OK);
    EXPECT_EQ(back->lNumber, 42);
    EXPECT_STREQ(back->achName, "Kept");
}

TEST(FolderMemberStoredForm, StoresItemIdAndFolder)
{
    for (LONG libType : {1, 2, 3}) {
        auto member = newRecord<FolderMember>(vyxDmObjTypeFolderMember, libType, "Member");
        vyxdmobj_DocIdSetIdAndVersion(&member->member, libType, "ITEM42", nullptr);
        vyxutil_utlSafeStrcpy(member->folder.achLocalId, "F1");
        member->folder.lLibType = libType;
        StoredForm form;
        auto back = storeAndRead(form, *member, libType);
        EXPECT_EQ(form.textAt(951, 65), "ITEM42") << libType;
        EXPECT_EQ(form.textAt(940, 11), "F1") << libType;
        EXPECT_EQ(firstDifference(member.get(), back.get(), sizeof(FolderMember)), -1) << libType;
    }
}

} // namespace
