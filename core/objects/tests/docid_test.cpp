/*
 * Tests the ids of documents and folders: turning them into text and back, comparing them, naming
 * files after them and keeping them in lists. Small builders fill ids for the three repository
 * types directly, and idAndVersion turns a result back into one short text for comparison. Most
 * tests walk a table of cases and check the buffer limits, what a failed call leaves behind and
 * which arguments are changed in place. The list tests also follow ids through search results,
 * variants and application documents, freeing each list before it is used again.
 */
#include "core/objects/session/clientlib.h"
#include "core/objects/session/docid.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/vyxutil.h"
#include "tests/support/testing.h"

#include "resultset_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

DocId velcorId(const char* docId, const char* version, const char* draft)
{
    // Fills the fields directly rather than through vyxdmobj_DocIdSetIdAndVersion, so the tests
    // that use it do not depend on how that call splits a version.
    DocId id{};
    id.lLibType = vyxLibTypeVelcorDoc;
    vyxutil_utlSafeStrcpy(id.id.velcor.achDocId, docId);
    vyxutil_utlSafeStrcpy(id.id.velcor.achVersion, version);
    vyxutil_utlSafeStrcpy(id.id.velcor.achDraft, draft);
    return id;
}

DocId brixomId(const char* item, const char* version)
{
    DocId id{};
    id.lLibType = vyxLibTypeBrixomDS;
    vyxutil_utlSafeStrcpy(id.id.brixom.achItemId, item);
    vyxutil_utlSafeStrcpy(id.id.brixom.achVersionId, version);
    return id;
}

DocId holdfastId(const char* item, const char* version)
{
    DocId id{};
    id.lLibType = vyxLibTypeHoldfastMgr;
    vyxutil_utlSafeStrcpy(id.id.holdfast.achItemId, item);
    vyxutil_utlSafeStrcpy(id.id.holdfast.achVersion, version);
    return id;
}

std::string idAndVersion(const DocId& id)
{
    // Joins both texts with '|' for a single comparison. For a Velcor id the version text is
    // version, dot and draft, so an id without either gives "A1|.". A type the library call
    // refuses gives "<failed>".
    char text[100];
    char version[100];
    if (FAILED(vyxdmobj_DocIdGetIdAndVersion(text, sizeof text, version, sizeof version, &id)))
        return "<failed>";
    return std::string(text) + "|" + version;
}

TEST(DocIdText, FromStringCutsAtTheSeparatorAndRefusesWhatItCannotRead)
{
    // Far longer than an id field; the case using it expects nine characters to remain of each
    // part.
    const std::string longPart(80, 'x');
    // The literals are split after "\x07" because a hex escape takes in every hex digit that
    // follows, so "\x073" would be one character. A Brixom text has two parts: in "ITEM", empty,
    // "9" the version is the empty second part and the "9" is dropped.
    const struct {
        const char* what;
        LONG type;
        std::string text;
        HRESULT result;
        const char* expected;   // id and version as vyxdmobj_DocIdGetIdAndVersion gives them
    } cases[] = {
        {"document library", 1, "A1\x07" "3\x07" "2", S_OK, "A1|3.2"},
        {"Brixom", 2, "ITEM7\x07" "12", S_OK, "ITEM7|12"},
        {"Holdfast", 3, "A1001001A24\x07" "4", S_OK, "A1001001A24|4"},
        {"no separator: only the id", 1, "A1", S_OK, "A1|."},
        {"a fourth part is dropped", 1, "A\x07" "1\x07" "2\x07" "junk", S_OK, "A|1.2"},
        {"empty middle part", 2, "ITEM\x07\x07" "9", S_OK, "ITEM|"},
        {"parts cut to their fields", 2, longPart + "\x07" + longPart, S_OK, "xxxxxxxxx|xxxxxxxxx"},
        {"unknown type", 4, "A1\x07" "3", E_FAIL, "<failed>"},
    };
    for (const auto& c : cases) {
        // Starts from an id that already has a version and a draft. The case without a separator
        // expects "A1|.", so parts missing from the text must be cleared and not kept from before.
        DocId id = velcorId("old", "9", "9");
        std::memset(id.achDisplay1, 'k', 10);
        EXPECT_EQ(vyxdmobj_DocIdFromString(c.type, &id, c.text.c_str(), 0x07), c.result) << c.what;
        // The type is stored even when the call fails, so after E_FAIL the id no longer has its
        // old type.
        EXPECT_EQ(id.lLibType, c.type) << c.what << ": the type is stored";
        EXPECT_EQ(idAndVersion(id), c.expected) << c.what;
        EXPECT_EQ(std::string(id.achDisplay1, 10), std::string(10, 'k')) << c.what << ": the rest stays";
    }
    DocId id{};
    EXPECT_EQ(vyxdmobj_DocIdFromString(1, &id, nullptr, 0x07), E_FAIL);
    EXPECT_EQ(vyxdmobj_DocIdFromString(1, nullptr, "A", 0x07), E_FAIL);
}

TEST(DocIdText, ToStringNeedsRoomForEveryPart)
{
    const DocId velcor = velcorId("A1", "3", "2");
    char text[32] = "unchanged";
    // The text has six characters, two for the id, two separators, one for the version and one for
    // the draft, and needs a seventh byte for the terminator. Size 7 is thus the smallest that
    // works.
    EXPECT_EQ(vyxdmobj_DocIdToString(&velcor, text, 7, 0x07), S_OK);
    EXPECT_STREQ(text, "A1\x07" "3\x07" "2");
    EXPECT_EQ(vyxdmobj_DocIdToString(&velcor, text, 6, 0x07), E_FAIL) << "one byte short";

    const DocId brixom = brixomId("ITEM", "5");
    EXPECT_EQ(vyxdmobj_DocIdToString(&brixom, text, sizeof text, '|'), S_OK);
    EXPECT_STREQ(text, "ITEM|5");
    // "ITEM|5" is six characters long, so with the terminator it misses this buffer by one byte.
    EXPECT_EQ(vyxdmobj_DocIdToString(&brixom, text, 6, '|'), E_FAIL);

    DocId none{};
    // The buffer is filled beforehand because an id of type 0 returns S_OK without touching it. A
    // caller has to set the buffer itself if it may pass such an id.
    std::strcpy(text, "unchanged");
    EXPECT_EQ(vyxdmobj_DocIdToString(&none, text, sizeof text, '|'), S_OK);
    EXPECT_STREQ(text, "unchanged") << "an id of no type writes nothing";

    DocId back{};
    ASSERT_EQ(vyxdmobj_DocIdToString(&velcor, text, sizeof text, 0x07), S_OK);
    ASSERT_EQ(vyxdmobj_DocIdFromString(1, &back, text, 0x07), S_OK);
    EXPECT_TRUE(vyxdmobj_DocIdsAreSame(&back, &velcor));
    EXPECT_EQ(idAndVersion(back), "A1|3.2");
}

TEST(DocIdText, LibraryAndIdNameString)
{
    // The prefix is built from the session: its type number, the system name and the machine name,
    // joined by ':' and closed by '-'. Type 2, "SYS" and "server1" therefore give "2:SYS:server1-"
    // in front of the id.
    ClientLib library{};
    library.session.hdr.libType = vyxLibTypeBrixomDS;
    std::strcpy(libSessionText(&library.session, kSessionBrixomSystem), "SYS");
    std::strcpy(libSessionText(&library.session, kSessionBrixomMachine), "server1");
    // The version follows a ':' and is left out together with it when empty. A Velcor id with
    // draft 2 but no version gives just "A1", so the draft is never shown alone.
    const struct {
        const char* what;
        DocId id;
        const ClientLib* library;
        const char* expected;
    } cases[] = {
        {"Brixom with version", brixomId("ITEM", "3"), nullptr, "ITEM:3"},
        {"Brixom without version", brixomId("ITEM", ""), nullptr, "ITEM"},
        {"document library", velcorId("A1", "3", "2"), nullptr, "A1:3.2"},
        {"document library without version", velcorId("A1", "", "2"), nullptr, "A1"},
        {"Holdfast", holdfastId("H1", "4"), nullptr, "H1:4"},
        {"with the library", brixomId("ITEM", "3"), &library, "2:SYS:server1-ITEM:3"},
    };
    for (const auto& c : cases) {
        char text[kLibraryAndIdNameSize];
        ASSERT_EQ(vyxdmobj_DocIdBuildLibraryAndIdNameString(text, &c.id, c.library), S_OK) << c.what;
        EXPECT_STREQ(text, c.expected) << c.what;
    }
}

TEST(DocIdVersions, LaterVersionWinsAndATieKeepsTheFirst)
{
    // Versions are compared as numbers, since 10 beats 9 and 11 beats 2, where a text comparison
    // would choose the opposite. The draft counts only between equal versions, so 4.0 beats 3.9.
    // Ids match without regard to case, and the result keeps the spelling of the winner, as in
    // "a|3.2".
    const struct {
        DocId a, b;
        const char* expected;
    } cases[] = {
        {velcorId("A", "3", "1"), velcorId("a", "3", "2"), "a|3.2"},
        {velcorId("A", "4", "0"), velcorId("A", "3", "9"), "A|4.0"},
        {velcorId("A", "3", "1"), velcorId("a", "3", "1"), "A|3.1"},
        {brixomId("I", "10"), brixomId("I", "9"), "I|10"},
        {holdfastId("H", "2"), holdfastId("H", "11"), "H|11"},
    };
    for (const auto& c : cases) {
        DocId latest{};
        ASSERT_EQ(vyxdmobj_IfDocIdsAreSameGetLatestVersion(&latest, &c.a, &c.b), 1) << c.expected;
        EXPECT_EQ(idAndVersion(latest), c.expected);
    }
    const DocId a = velcorId("A", "1", "0");
    const DocId other = velcorId("B", "1", "0");
    const DocId otherType = holdfastId("A", "1");
    // Holds a recognisable id to show that the output is not written when the two ids differ in
    // text or in type.
    DocId untouched = brixomId("X", "1");
    EXPECT_EQ(vyxdmobj_IfDocIdsAreSameGetLatestVersion(&untouched, &a, &other), 0);
    EXPECT_EQ(vyxdmobj_IfDocIdsAreSameGetLatestVersion(&untouched, &a, &otherType), 0);
    EXPECT_EQ(idAndVersion(untouched), "X|1");
    EXPECT_EQ(vyxdmobj_IfDocIdsAreSameGetLatestVersion(nullptr, &a, &a), 1) << "a null out only tests sameness";
}

TEST(DocIdVersions, SettingSplitsTheVersionAndTheTestsTrimInPlace)
{
    DocId id{};
    // For a Velcor id the version text is split at the dot into version and draft.
    ASSERT_EQ(vyxdmobj_DocIdSetIdAndVersion(&id, 1, "A1", "3.2"), S_OK);
    EXPECT_STREQ(id.id.velcor.achVersion, "3");
    EXPECT_STREQ(id.id.velcor.achDraft, "2");
    ASSERT_EQ(vyxdmobj_DocIdSetIdAndVersion(&id, 1, nullptr, "7"), S_OK);
    EXPECT_STREQ(id.id.velcor.achDocId, "A1") << "a null id text leaves the id";
    EXPECT_STREQ(id.id.velcor.achVersion, "7");
    EXPECT_STREQ(id.id.velcor.achDraft, "") << "both are cleared first";
    ASSERT_EQ(vyxdmobj_DocIdSetIdAndVersion(&id, 1, nullptr, "12345678901234.5"), S_OK);
    EXPECT_STREQ(id.id.velcor.achVersion, "123456789") << "cut to its field";
    // An unknown type is refused, but it has already been stored in the id by then.
    EXPECT_EQ(vyxdmobj_DocIdSetIdAndVersion(&id, 9, "A", "1"), E_FAIL);
    EXPECT_EQ(id.lLibType, 9);

    // These tests are not read-only: they strip the blanks from the caller's id, so the item id
    // has become "ITEM" after the first call. The version, a single blank, counts as empty.
    DocId padded = brixomId("  ITEM ", " ");
    EXPECT_EQ(vyxdmobj_DocIdIsEmpty(&padded), 0);
    EXPECT_STREQ(padded.id.brixom.achItemId, "ITEM");
    EXPECT_EQ(vyxdmobj_DocIdVersionIsEmpty(&padded), 1);
    DocId holdfast = holdfastId("  H1", "7");
    EXPECT_EQ(vyxdmobj_DocIdIsEmpty(&holdfast), 0);
    EXPECT_STREQ(holdfast.id.holdfast.achItemId, "H1");
    EXPECT_STREQ(holdfast.id.holdfast.achVersion, "7") << "trimming stays within the item id";
    DocId blank = holdfastId("   ", "1");
    EXPECT_EQ(vyxdmobj_DocIdIsEmpty(&blank), 1);
    DocId noType{};
    EXPECT_EQ(vyxdmobj_DocIdIsEmpty(&noType), 1);
    EXPECT_EQ(vyxdmobj_DocIdIsEmpty(nullptr), 1);
    // A draft alone is enough for the version not to be empty.
    DocId draftOnly = velcorId("A", "", "1");
    EXPECT_EQ(vyxdmobj_DocIdVersionIsEmpty(&draftOnly), 0);

    char part[8];
    const DocId velcor = velcorId("A1", "3", "2");
    EXPECT_EQ(vyxdmobj_DocIdGetPart(part, sizeof part, &velcor, 3), S_OK);
    EXPECT_STREQ(part, "2");
    // "A1" needs three bytes with its terminator, so a size of 2 is refused rather than cut. Part
    // 1 is the id and part 3 the draft, which only the Velcor ids in these tests have.
    EXPECT_EQ(vyxdmobj_DocIdGetPart(part, 2, &velcor, 1), E_FAIL) << "does not fit";
    const DocId brixom = brixomId("I", "1");
    EXPECT_EQ(vyxdmobj_DocIdGetPart(part, sizeof part, &brixom, 3), E_FAIL) << "no draft";
    EXPECT_EQ(vyxdmobj_DocIdGetPart(part, sizeof part, &brixom, 4), E_FAIL);
}

TEST(DocIdFiles, ThumbnailNamesAndSearchFiles)
{
    // Without a section the name is just the id, and the archive flag chooses .Dix over .Dib. With
    // a section, the layout and the section are appended and the extension is .Dib even when the
    // archive flag is set. Layout 2 appears as 9 and layout 3 as 16, so ITEM version 4 with layout
    // 2 and section 3 gives "ITEM_4_9_3.Dib". The Holdfast name carries no version.
    const struct {
        DocId id;
        const char* folder;
        LONG archive, layout, section;
        const char* expected;
    } thumbnails[] = {
        {velcorId("A1", "1", "0"), "/cache", 0, 0, 0, "/cache/A1.Dib"},
        {velcorId("A1", "1", "0"), "/cache/", 1, 0, 0, "/cache/A1.Dix"},
        {brixomId("ITEM", "4"), nullptr, 0, 2, 3, "ITEM_4_9_3.Dib"},
        {holdfastId("H1", "1"), "", 1, 3, 1, "H1_16_1.Dib"},
        {holdfastId("H1", "1"), "", 1, 3, 0, "H1.Dix"},
        {holdfastId("../up", "1"), "/cache", 0, 0, 0, "/cache/.._up.Dib"},
    };
    for (const auto& t : thumbnails) {
        char name[300];
        ASSERT_EQ(vyxdmobj_DocIdBuildThumbnailFileName(name, sizeof name, t.folder, t.archive, t.layout, t.section,
                                                       &t.id),
                  S_OK);
        EXPECT_STREQ(name, t.expected);
    }

    // Only the text after the last dot decides, without regard to case: "my.query.VXL" is a saved
    // search, while "Vxl" without a dot is none. Of the numbered extensions, 3 and 4 count as
    // stored searches and 5 does not.
    const struct {
        const char* fileName;
        BOOL saved, stored;
    } searches[] = {
        {"query.Vxl", 1, 0}, {"my.query.VXL", 1, 0}, {"stored.VX3", 0, 1}, {"stored.vx4", 0, 1},
        {"stored.Vx5", 0, 0}, {"plain.doc", 0, 0},  {"noextension", 0, 0}, {"Vxl", 0, 0},
    };
    for (const auto& s : searches) {
        // The id has no type here, so the file name alone must settle the answer.
        DocId id{};
        vyxutil_utlSafeStrcpy(id.achFileName, s.fileName);
        EXPECT_EQ(vyxdmobj_DocIdIsVyxSavedSearch(&id), s.saved) << s.fileName;
        EXPECT_EQ(vyxdmobj_DocIdIsBrixomStoredSearch(&id), s.stored) << s.fileName;
        EXPECT_EQ(vyxdmobj_DocIdIsSearch(&id), s.saved || s.stored) << s.fileName;
    }
    // Blanks at the end would hide the extension, so the test trims the file name first, and the
    // caller's id stays trimmed.
    DocId padded{};
    vyxutil_utlSafeStrcpy(padded.achFileName, "query.Vxl  ");
    EXPECT_EQ(vyxdmobj_DocIdIsSearch(&padded), 1);
    EXPECT_STREQ(padded.achFileName, "query.Vxl");
}

// An owner is stored as a kind number, a separator and a name. The writer accepts kinds 4 and 5
// here and refuses 3. The reader takes no separator argument and splits at 0x04, so text meant for
// it has to be written with that character.
TEST(OwnerText, RoundTripsAndRefusesWhatDoesNotFit)
{
    char text[16];
    ASSERT_EQ(vyxdmobj_OwnerToString(4, "N", text, sizeof text, 0x04), S_OK);
    EXPECT_STREQ(text, "4\x04N");
    LONG kind = 0;
    char name[8];
    ASSERT_EQ(vyxdmobj_OwnerFromString(&kind, name, sizeof name, text), S_OK);
    EXPECT_EQ(kind, 4);
    EXPECT_STREQ(name, "N");

    // "4", the separator and "N" need four bytes with the terminator.
    EXPECT_EQ(vyxdmobj_OwnerToString(4, "N", text, 3, 0x04), E_FAIL) << "one byte too small";
    EXPECT_EQ(vyxdmobj_OwnerToString(3, "N", text, sizeof text, 0x04), E_FAIL);
    EXPECT_EQ(vyxdmobj_OwnerToString(5, "", text, sizeof text, 0x04), E_FAIL);
    EXPECT_EQ(vyxdmobj_OwnerToString(5, "N", text, 0, 0x04), E_FAIL);

    // Reading is more lenient than writing: a missing name reads as empty, a third part is dropped
    // and a kind that is no number reads as 0. A name that does not fit is an error and is not
    // cut, yet the kind has been stored by then.
    const struct {
        const char* text;
        HRESULT result;
        LONG kind;
        const char* name;
    } readings[] = {
        {"5\x04Group A\x04rest", S_OK, 5, "Group A"},
        {"5", S_OK, 5, ""},
        {"x\x04N", S_OK, 0, "N"},
        {"4\x04" "ABCDEFGH", E_FAIL, 4, ""},   // name one byte too long for 8
    };
    for (const auto& r : readings) {
        // Resets both outputs before each reading, so that a value left from the previous case
        // cannot pass for a result.
        kind = -1;
        std::strcpy(name, "");
        EXPECT_EQ(vyxdmobj_OwnerFromString(&kind, name, sizeof name, r.text), r.result) << r.text;
        EXPECT_EQ(kind, r.kind) << r.text;
        EXPECT_STREQ(name, r.name) << r.text;
    }
    EXPECT_EQ(vyxdmobj_OwnerFromString(&kind, name, 0, "4\x04N"), E_FAIL);
    EXPECT_EQ(vyxdmobj_OwnerFromString(&kind, name, sizeof name, nullptr), E_FAIL);
}

TEST(FolderIds, SetGetCompareAndFindInPaths)
{
    FolderId local{};
    // The second argument chooses between a local and a repository id, and so which text field is
    // filled. Blanks around the text are removed before it is stored.
    ASSERT_EQ(vyxdmobj_FolderIdSet(&local, 0, 0, 0, "  {vyxroot}  "), S_OK);
    EXPECT_EQ(local.dwFlags & kFolderIdRepository, 0u);
    EXPECT_STREQ(local.achLocalId, "{vyxroot}");
    EXPECT_EQ(vyxdmobj_FolderIdIsRoot(&local), 1) << "the root token ignores case";

    FolderId repository{};
    // Only two bits are kept for the kind, so 7, binary 111, is stored as 3.
    ASSERT_EQ(vyxdmobj_FolderIdSet(&repository, 1, 1, 7, "F-100"), S_OK);
    EXPECT_EQ(repository.dwFlags & kFolderIdRepository, kFolderIdRepository);
    EXPECT_EQ(repository.dwKind, 3u) << "the kind's low two bits";
    char text[70];
    ASSERT_EQ(vyxdmobj_FolderIdGet(text, sizeof text, &repository), S_OK);
    EXPECT_STREQ(text, "F-100");
    EXPECT_EQ(vyxdmobj_FolderIdIsRoot(&repository), 0);

    FolderId same = repository;
    std::strcpy(same.achRepositoryId, "f-100");
    EXPECT_EQ(vyxdmobj_FolderIdsAreSame(&repository, &same), 1);
    same.lLibType = 3;
    EXPECT_EQ(vyxdmobj_FolderIdsAreSame(&repository, &same), 0) << "another type";

    FolderId unknown{};
    // A repository id of an unknown type keeps that type but no text. It therefore counts as
    // empty, cannot be read and does not even equal its own copy, so a caller cannot use the
    // comparison to recognise it.
    EXPECT_EQ(vyxdmobj_FolderIdSet(&unknown, 1, 7, 0, "X"), E_FAIL);
    EXPECT_EQ(unknown.lLibType, 7);
    EXPECT_EQ(vyxdmobj_FolderIdGet(text, sizeof text, &unknown), E_FAIL);
    EXPECT_EQ(vyxdmobj_FolderIdIsEmpty(&unknown), 1);
    FolderId unknownCopy = unknown;
    EXPECT_EQ(vyxdmobj_FolderIdsAreSame(&unknown, &unknownCopy), 0) << "never the same";

    FolderId blank{};
    std::strcpy(blank.achLocalId, "   ");
    EXPECT_EQ(vyxdmobj_FolderIdIsEmpty(&blank), 1);

    // A path is a run of folder ids of ten characters, each led by the character 0x05. The id
    // looked for is cut to ten characters as well, so a longer text with the same beginning is
    // found. An empty id is not found, although a plain substring search would match it anywhere.
    const std::string path = std::string("\x05") + "AAAA000001" + "\x05" + "BBBB000002";
    EXPECT_EQ(vyxdmobj_FolderIdInFolderPath(path.c_str(), "BBBB000002"), 1);
    EXPECT_EQ(vyxdmobj_FolderIdInFolderPath(path.c_str(), "BBBB000002-and-more"), 1) << "cut to 10";
    EXPECT_EQ(vyxdmobj_FolderIdInFolderPath(path.c_str(), "CCCC000003"), 0);
    EXPECT_EQ(vyxdmobj_FolderIdInFolderPath(path.c_str(), ""), 0);
    EXPECT_EQ(vyxdmobj_FolderIdInFolderPath(nullptr, "A"), 0);
}

TEST(DocIdLists, FromSearchResultsAndLookups)
{
    qantest::ResultSet results;
    qantest::buildResults(results.get(), vyxLibTypeVelcorDoc, {"Title"},
                          {{"A1", "3.2", "", "First", "Second", "Third", "a1.doc", "T1"},
                           {"B2", "1", "", "", "", "", "b2.doc", "T2"}});
    utlVyxList list{};
    // The return value is the number of ids added, not S_OK. The version column is split on the
    // way, so "3.2" gives version 3 with draft 2, and "1" leaves the draft empty.
    ASSERT_EQ(vyxdmobj_DocIdListFromDocSearchResults(&list, results.get()), 2);
    ASSERT_EQ(list.dwNumInList, 2u);
    const auto* ids = vyxutil_utlVyxListItems<DocId>(list);
    EXPECT_EQ(idAndVersion(ids[0]), "A1|3.2");
    EXPECT_STREQ(ids[0].achDisplay1, "First");
    EXPECT_STREQ(ids[0].achDisplay3, "Third");
    EXPECT_STREQ(ids[0].achFileName, "a1.doc");
    EXPECT_EQ(ids[0].dwRowFlags, 100u);
    EXPECT_EQ(idAndVersion(ids[1]), "B2|1.");

    // The lookup compares the ids without regard to case and ignores the version, since B2 is
    // stored with version 1. A failed lookup returns E_FAIL, which is not zero, so the result must
    // not be used as a plain truth value.
    const DocId b2 = velcorId("b2", "", "");
    EXPECT_EQ(vyxdmobj_DocIdListInList(&list, &b2), 1);
    const DocId absent = velcorId("C3", "", "");
    EXPECT_EQ(vyxdmobj_DocIdListInList(&list, &absent), E_FAIL);

    DocId id{};
    // Rows count from 0, so 2 is the first number past the two rows.
    EXPECT_EQ(vyxdmobj_DocIdGetFromDocSearchResults(&id, results.get(), 2), E_FAIL) << "beyond the rows";

    // Lists round-trip through their variant form, and append and delete.
    plat::Variant form;
    ASSERT_EQ(vyxdmobj_DocIdListWriteToVariant(&form, &list), S_OK);
    utlVyxList back{};
    ASSERT_EQ(vyxdmobj_DocIdListCreateFromVariant(&back, &form), S_OK);
    ASSERT_EQ(vyxdmobj_DocIdListAppend(&back, &list), S_OK);
    ASSERT_EQ(back.dwNumInList, 4u);
    // After the append the order is A1, B2, A1, B2. Deleting index 0 moves the rest up, so index 1
    // is now the second A1.
    ASSERT_EQ(vyxdmobj_DocIdListDeleteObject(&back, 0), S_OK);
    EXPECT_EQ(idAndVersion(vyxutil_utlVyxListItems<DocId>(back)[1]), "A1|3.2");
    vyxdmobj_DocIdListFree(&back);
    // Freeing also sets the count to 0, which lets the same list be filled again further down.
    vyxdmobj_DocIdListFree(&list);
    EXPECT_EQ(list.dwNumInList, 0u);

    utlVyxList documents{};
    AppIntDoc document{};
    const DocId h = holdfastId("H9", "2");
    // The application document keeps its id as raw bytes, so the whole struct is copied in, not
    // just its texts.
    std::memcpy(document.docId, &h, sizeof h);
    ASSERT_EQ(vyxdmobj_AppIntDocListAddDoc(&documents, &document), S_OK);
    ASSERT_EQ(vyxdmobj_DocIdListFromAppIntDocList(&list, &documents), 1);
    EXPECT_EQ(idAndVersion(vyxutil_utlVyxListItems<DocId>(list)[0]), "H9|2");
    vyxdmobj_DocIdListFree(&list);
    vyxdmobj_AppIntDocListFree(&documents);
    // An empty source gives 0, not an error, and no array is allocated.
    EXPECT_EQ(vyxdmobj_DocIdListFromAppIntDocList(&list, &documents), 0);
    EXPECT_TRUE(list.pArray.empty());
}

TEST(FolderLists, FlatFamiliesWriteWhatTheirReadersRead)
{
    // The five families have functions of the same shape, so one loop can test them through
    // pointers. The entry size has to equal the size of the family's struct, because it is used to
    // fill and compare the arrays directly.
    const struct {
        const char* name;
        DWORD entrySize;
        HRESULT (*create)(utlVyxList*, DWORD);
        HRESULT (*extend)(utlVyxList*, DWORD);
        HRESULT (*write)(VARIANT*, const utlVyxList*);
        HRESULT (*read)(utlVyxList*, const VARIANT*);
        HRESULT (*free)(utlVyxList*);
    } families[] = {
        {"folder id", 488, vyxdmobj_FolderIdListCreate, vyxdmobj_FolderIdListExtend,
         vyxdmobj_FolderIdListWriteToVariant, vyxdmobj_FolderIdListCreateFromVariant, vyxdmobj_FolderIdListFree},
        {"desktop folder", 828, vyxdmobj_DesktopFolderListCreate, vyxdmobj_DesktopFolderListExtend,
         vyxdmobj_DesktopFolderListWriteToVariant, vyxdmobj_DesktopFolderListCreateFromVariant,
         vyxdmobj_DesktopFolderListFree},
        {"cache folder", 6276, vyxdmobj_CacheFolderListCreate, vyxdmobj_CacheFolderListExtend,
         vyxdmobj_CacheFolderListWriteToVariant, vyxdmobj_CacheFolderListCreateFromVariant,
         vyxdmobj_CacheFolderListFree},
        {"folder access", 428, vyxdmobj_FolderAccessListCreate, vyxdmobj_FolderAccessListExtend,
         vyxdmobj_FolderAccessListWriteToVariant, vyxdmobj_FolderAccessListCreateFromVariant,
         vyxdmobj_FolderAccessListFree},
        {"folder member", 76, vyxdmobj_FolderMemberListCreate, vyxdmobj_FolderMemberListExtend,
         vyxdmobj_FolderMemberListWriteToVariant, vyxdmobj_FolderMemberListCreateFromVariant,
         vyxdmobj_FolderMemberListFree},
    };
    for (const auto& f : families) {
        SCOPED_TRACE(f.name);
        utlVyxList list{};
        ASSERT_EQ(f.create(&list, 1), S_OK);
        // The number passed to extend is how many entries to add, not the new total: 1 + 1 = 2.
        ASSERT_EQ(f.extend(&list, 1), S_OK);
        ASSERT_EQ(list.dwNumInList, 2u);
        // Random bytes in every position make a field that the writer or the reader skips show up
        // in the comparison. This works only for entries without pointers or owned memory; two
        // folder ids, for example, are 976 plain bytes.
        const auto entries = qantest::randomBytes(2 * f.entrySize, f.entrySize);
        std::memcpy(list.pArray.get(), entries.data(), entries.size());
        plat::Variant form;
        ASSERT_EQ(f.write(&form, &list), S_OK);
        utlVyxList back{};
        ASSERT_EQ(f.read(&back, &form), S_OK);
        ASSERT_EQ(back.dwNumInList, 2u);
        EXPECT_EQ(std::memcmp(back.pArray.get(), entries.data(), entries.size()), 0);
        EXPECT_EQ(f.free(&back), S_OK);
        EXPECT_EQ(f.free(&list), S_OK);
        EXPECT_EQ(list.dwNumInList, 0u);
    }
}

} // namespace
