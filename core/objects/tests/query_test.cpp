// core/objects/tests/query_test.cpp — joined condition lists, session
// parameters in criteria values, saved search files.

#include "core/objects/queries/query.h"
#include "core/objects/session/session.h"
#include "core/util/vyxutil.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

VyxCriteria condition(const char* name, const char* value, const char* connector = "or")
{
    VyxCriteria c{};
    vyxutil_utlSafeStrcpy(c.achPropertyName, name);
    vyxutil_utlSafeStrcpy(c.achSearchOp, "=");
    vyxutil_utlSafeStrcpy(c.achValue, value);
    vyxutil_utlSafeStrcpy(c.achLogical1, connector);
    return c;
}

const VyxCriteria& at(const utlVyxList& list, DWORD i)
{
    return *static_cast<const VyxCriteria*>(vyxutil_utlVyxListItem(&list, i, sizeof(VyxCriteria)));
}

TEST(CriteriaLists, JoiningPutsEachSideInParentheses)
{
    utlVyxList a{}, b{};
    for (const VyxCriteria& c : {condition("Title", "x"), condition("Owner", "jo", "")})
        ASSERT_EQ(vyxdmobj_VyxQueryCriteriaListAdd(&a, &c), S_OK);
    const VyxCriteria single = condition("State", "Released", "");
    ASSERT_EQ(vyxdmobj_VyxQueryCriteriaListAdd(&b, &single), S_OK);

    ASSERT_EQ(vyxdmobj_VyxQueryCriteriaListAppendList(&a, &b), S_OK);
    ASSERT_EQ(a.dwNumInList, 3u);
    EXPECT_EQ(at(a, 0).lOpenParens, 1);
    EXPECT_EQ(at(a, 1).lCloseParens, 1);
    EXPECT_STREQ(at(a, 1).achLogical1, "and");
    EXPECT_EQ(std::memcmp(&at(a, 2), &single, sizeof single), 0);

    // A list joined with itself; an empty destination becomes a copy.
    ASSERT_EQ(vyxdmobj_VyxQueryCriteriaListAppendList(&b, &b), S_OK);
    ASSERT_EQ(b.dwNumInList, 2u);
    EXPECT_STREQ(at(b, 0).achLogical1, "and");
    utlVyxList empty{};
    ASSERT_EQ(vyxdmobj_VyxQueryCriteriaListAppendList(&empty, &a), S_OK);
    EXPECT_EQ(empty.dwNumInList, 3u);
    EXPECT_NE(empty.pArray.get(), a.pArray.get());
    for (utlVyxList* l : {&a, &b, &empty})
        vyxdmobj_VyxQueryCriteriaListFree(l);

    VyxQuery query{};
    ASSERT_EQ(vyxdmobj_VyxQueryFieldListAdd(&query.fields, "Title"), S_OK);
    ASSERT_EQ(vyxdmobj_VyxQuerySortFieldListAdd(&query.sortFields, std::string(100, 'n').c_str(), 1), S_OK);
    EXPECT_EQ(std::strlen(static_cast<VyxQuerySortField*>(query.sortFields.pArray.get())->achName), 64u);
    ASSERT_EQ(vyxdmobj_VyxQueryFree(&query), S_OK);
    EXPECT_EQ(query.fields.dwNumInList, 0u);
}

TEST(SessionParameters, ValuesComeFromTheSessionAndAreNotReadAgain)
{
    LibSession velcor{};
    velcor.hdr.libType = vyxLibTypeVelcorDoc;
    vyxutil_utlSafeStrcpy(velcor.velcorDoc.achLibraryUser, "CN=Jo Smith");
    vyxutil_utlSafeStrcpy(velcor.velcorDoc.achLoginUser, "jsmith");
    vyxutil_utlSafeStrcpy(velcor.velcorDoc.achGroup, "Design");
    LibSession holdfast{};
    holdfast.hdr.libType = vyxLibTypeHoldfastMgr;
    vyxutil_utlSafeStrcpy(holdfast.holdfast.achUser, "50%GroupName%");   // a name with percent signs
    vyxutil_utlSafeStrcpy(holdfast.holdfast.achGroup, "QA");
    vyxutil_utlSafeStrcpy(holdfast.holdfast.achUserDescription, "Quality");

    struct Case {
        const char* text;
        const LibSession* session;
        const char* expected;
    } cases[] = {
        {"%UserName%", &velcor, "CN=Jo Smith"},
        {"by %userdescription% in %GroupDescription%", &velcor, "by jsmith in Design"},
        {"%UserName[4,2]%-%Other%-100%%", &velcor, "Jo-%Other%-100%%"},
        {"%UserName% and %GroupName%", &holdfast, "50%GroupName% and QA"},
        {"%UserDescription", &holdfast, "%UserDescription"},
    };
    for (const Case& c : cases) {
        char text[128];
        vyxutil_utlSafeStrcpy(text, c.text);
        EXPECT_EQ(vyxdmobj_VyxQueryStringSubstituteParams(text, sizeof text, c.session), S_OK) << c.text;
        EXPECT_STREQ(text, c.expected) << c.text;
    }

    char date[64] = "%Date%";
    ASSERT_EQ(vyxdmobj_VyxQueryStringSubstituteParams(date, sizeof date, nullptr), S_OK);
    EXPECT_TRUE(vyxutil_timeStringIsVyxTimeString(date)) << date;
    char tight[8] = "%Time%";
    EXPECT_EQ(vyxdmobj_VyxQueryStringSubstituteParams(tight, sizeof tight, nullptr), STRSAFE_E_INSUFFICIENT_BUFFER);
    char noSession[32] = "%GroupName%";
    EXPECT_EQ(vyxdmobj_VyxQueryStringSubstituteParams(noSession, sizeof noSession, nullptr), E_FAIL);
    EXPECT_STREQ(noSession, "%GroupName%");
    EXPECT_EQ(vyxdmobj_VyxQueryStringSubstituteParams(nullptr, 10, &velcor), S_OK);
}

struct SearchRecord {
    VyxSearch search{};
    explicit SearchRecord(LONG libType)
    {
        EXPECT_EQ(vyxdmobj_ObjectInitialize(asDmObj(&search), libType, vyxDmObjTypeVyxSearch, nullptr), S_OK);
    }
    ~SearchRecord()
    {
        vyxdmobj_VyxQueryCriteriaListFree(&search.criteria);
        vyxdmobj_VyxQueryCriteriaListFree(&search.contents);
    }
    DmObj* obj() { return asDmObj(&search); }
};

TEST(SavedSearchFile, RoundTripsConditionsAndLibraryCriteria)
{
    const std::string folder = qantest::freshFolder().string();
    SearchRecord saved(vyxLibTypeHoldfastMgr);
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(&saved.search) + kVyxSearchViewName, 65, "Drawings");
    for (const VyxCriteria& c : {condition("Title", "Gear*", "and"), condition("Owner", "jo", "or")})
        ASSERT_EQ(vyxdmobj_VyxQueryCriteriaListAdd(&saved.search.criteria, &c), S_OK);
    const VyxCriteria phrase = condition("", "bearing housing", "and");
    ASSERT_EQ(vyxdmobj_VyxQueryCriteriaListAdd(&saved.search.contents, &phrase), S_OK);
    saved.search.dwLibCriteriaFlags = kLibCriteriaCaseInsensitive;
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(saved.search.libCriteria), 16, "Drawing");
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(saved.search.libCriteria) + 16, 16, "Part");

    char path[261] = {};
    ASSERT_EQ(vyxdmobj_SavedSearchCreateDataFile(path, "gear.search.txt", folder.c_str(), saved.obj()), S_OK);
    EXPECT_EQ(std::string(path), folder + "/gear.search.Vxl");

    SearchRecord read(vyxLibTypeHoldfastMgr);
    ASSERT_EQ(vyxdmobj_SavedSearchReadDataFile(read.obj(), path), S_OK);
    EXPECT_EQ(read.search.lSearchType, kVyxSearchByCriteria);
    EXPECT_EQ(read.search.lSubType, kVyxSearchSubSaved);
    EXPECT_STREQ(reinterpret_cast<char*>(&read.search) + kVyxSearchViewName, "Drawings");
    ASSERT_EQ(read.search.criteria.dwNumInList, 2u);
    EXPECT_STREQ(at(read.search.criteria, 0).achLogical1, "and");
    EXPECT_STREQ(at(read.search.criteria, 1).achValue, "jo");
    EXPECT_STREQ(at(read.search.criteria, 1).achLogical1, "");   // the last connector is cleared
    ASSERT_EQ(read.search.contents.dwNumInList, 1u);
    EXPECT_STREQ(at(read.search.contents, 0).achValue, "bearing housing");
    EXPECT_EQ(read.search.dwLibCriteriaFlags, kLibCriteriaCaseInsensitive);
    EXPECT_STREQ(reinterpret_cast<char*>(read.search.libCriteria) + 16, "Part");

    EXPECT_EQ(vyxdmobj_SavedSearchCreateDataFile(path, "../escape", folder.c_str(), saved.obj()), E_FAIL);
    EXPECT_EQ(vyxdmobj_SavedSearchReadDataFile(read.obj(), (folder + "/missing.Vxl").c_str()), E_FAIL);
}

TEST(SavedSearchFile, FilesWithoutConditions)
{
    const std::string folder = qantest::freshFolder().string();
    struct Case {
        const char* text;
        LONG libType;
        HRESULT result;
        DWORD criteria, contents;
    } cases[] = {
        {"[Library Criteria]\r\nUseQueryString=1\r\nQueryString=/Part[@x=1]\r\n", vyxLibTypeHoldfastMgr, S_OK, 0, 0},
        {"[Library Criteria]\r\nQueryString=/Part\r\n", vyxLibTypeHoldfastMgr, E_FAIL, 0, 0},
        {"[Criteria_1]\r\nValue=x\r\n[Criteria_2]\r\nPropertyName=Title\r\n[ContentsCriteria_1]\r\nPhrase=gear\r\n",
         vyxLibTypeBrixomDS, S_OK, 0, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = folder + "/case" + std::to_string(n++) + ".Vxl";
        std::ofstream(path, std::ios::binary) << c.text;
        SearchRecord read(c.libType);
        EXPECT_EQ(vyxdmobj_SavedSearchReadDataFile(read.obj(), path.c_str()), c.result) << c.text;
        EXPECT_EQ(read.search.criteria.dwNumInList, c.criteria) << c.text;
        EXPECT_EQ(read.search.contents.dwNumInList, c.contents) << c.text;
    }
}

} // namespace
