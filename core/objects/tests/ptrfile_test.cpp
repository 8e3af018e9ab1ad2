/*
 * Exercises pointer files, INI-style text files that name a library and its document references,
 * by writing them with the vyxdmobj_PtrFile functions and reading them back. The helpers derive a
 * library record and a document id from small numbers, so a test can build the expected id a
 * second time and compare it byte by byte. A read takes the library first, because the record it
 * fills is then passed to the read of each reference. References are addressed by a zero-based
 * index that also appears in their section names.
 */
#include "core/objects/files/ptrfile.h"
#include "core/objects/tests/fuzz/objfiles_input.h"
#include "core/util/vyxutil.h"
#include "platform/profile.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Fills the session half and leaves login zeroed. The checks use EXPECT because the ASSERT macros
// need a function returning void.
ClientLib makeLibrary(LONG type, const char* name)
{
    ClientLib library{};
    EXPECT_EQ(vyxdmobj_ObjectInitialize(asDmObj(&library.session), type, vyxDmObjTypeSession, nullptr), S_OK);
    vyxutil_utlSafeStrcpy(library.session.hdr.achName, name);
    // The field descriptor gives both the place of the text inside the session and the limit for
    // the copy, so one lambda serves whichever field is named.
    auto set = [&](const LibSessionField& field, const char* text) {
        vyxutil_utlSafeStrcpy(libSessionText(&library.session, field), field.size, text);
    };
    set(kSessionBrixomSystem, type == 2 ? "SYS2" : "");
    set(kSessionBrixomMachine, type == 2 ? "host2" : "");
    if (type == 1) {
        set(kSessionVelcorSystem, "docs.nsf");
        set(kSessionVelcorMachine, "host1");
    }
    // Type 0 matches none of these branches and yields a library with just a name, which the test
    // of unknown types uses.
    if (type == 3)
        set(kSessionHoldfastSystem, "HFDB");
    return library;
}

// The number drives the whole id: 0 gives ITEM0, version 0 and file0.doc, while 1 leaves the
// version empty. Type 1 takes version 3.1 whatever the number. Starting from a cleared record
// matters, because callers compare the full record with memcmp.
DocId makeId(LONG type, int n)
{
    DocId id{};
    const std::string item = "ITEM" + std::to_string(n);
    const std::string version = n == 1 ? "" : std::to_string(n);
    EXPECT_EQ(vyxdmobj_DocIdSetIdAndVersion(&id, type, item.c_str(), type == 1 ? "3.1" : version.c_str()), S_OK);
    vyxutil_utlSafeStrcpy(id.achFileName, ("file" + std::to_string(n) + ".doc").c_str());
    return id;
}

std::string ptrFileText(const fs::path& path)
{
    // Binary mode hands over the line ends as stored, and the callers compare against \r\n.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(PointerFiles, SeveralDocumentsRoundTripForEveryLibraryType)
{
    const fs::path folder = qantest::freshFolder();
    const struct {
        LONG type;
        const char* typeWord;
    } libraries[] = {{1, "VelcorDoc"}, {2, "Brixom"}, {3, "HoldfastMgr"}};
    for (const auto& l : libraries) {
        SCOPED_TRACE(l.typeWord);
        const ClientLib library = makeLibrary(l.type, "Engineering");
        const std::string file = (folder / (std::string(l.typeWord) + ".Vml")).string();
        // The missing title falls on index 1, where makeId also gives types 2 and 3 no version, so
        // that reference has the fewest values to write.
        const char* titles[] = {"First", nullptr, "Third"};
        ASSERT_EQ(vyxdmobj_PtrFileWriteLibrary(&library, file.c_str()), S_OK);
        ASSERT_EQ(vyxdmobj_PtrFileWriteDocReferenceCount(3, file.c_str()), S_OK);
        for (int n = 0; n < 3; ++n) {
            const DocId id = makeId(l.type, n);
            ASSERT_EQ(vyxdmobj_PtrFileWriteDocReference(&id, titles[n], n, &library, file.c_str()), S_OK);
        }

        const std::string text = ptrFileText(file);
        EXPECT_NE(text.find(std::string("[Library]\r\nName=Engineering\r\nType=") + l.typeWord + "\r\n"),
                  std::string::npos)
            << text;
        // Section numbers start at zero, so DocReference_1 is the reference without a title. The
        // slice ends at the next section header to keep the title of the third reference out of
        // the search.
        const auto second = text.find("[DocReference_1]");
        EXPECT_EQ(text.substr(second, text.find("[DocReference_2]") - second).find("Title="), std::string::npos)
            << "no title is written without one";

        ClientLib read;
        // Junk bytes make anything the reader fails to set visible, such as dwFlags below.
        std::memset(static_cast<void*>(&read), 0x5A, sizeof read);
        ASSERT_EQ(vyxdmobj_PtrFileReadLibrary(&read, file.c_str()), S_OK);
        // The file holds one library, and the reader puts it into both halves, although the
        // written record had an empty login.
        for (const LibSession* part : {&read.login, &read.session}) {
            EXPECT_EQ(part->hdr.objType, vyxDmObjTypeSession);
            EXPECT_EQ(part->hdr.libType, l.type);
            EXPECT_STREQ(part->hdr.achName, "Engineering");
            for (const LibSessionField& f : {kSessionBrixomSystem, kSessionBrixomMachine, kSessionVelcorSystem,
                                             kSessionVelcorMachine, kSessionHoldfastSystem})
                EXPECT_STREQ(libSessionText(part, f), libSessionText(&library.session, f)) << f.offset;
        }
        EXPECT_EQ(read.dwFlags, 0u) << "the whole record is cleared first";
        LONG count = 0;
        ASSERT_EQ(vyxdmobj_PtrFileReadDocReferenceCount(&count, file.c_str()), S_OK);
        ASSERT_EQ(count, 3);
        for (int n = 0; n < count; ++n) {
            DocId id;
            // The junk must be gone after the read, since the comparison covers the whole record.
            // The stale title must likewise become an empty string when the section has no Title
            // key.
            std::memset(static_cast<void*>(&id), 0x33, sizeof id);
            char title[64] = "stale";
            ASSERT_EQ(vyxdmobj_PtrFileReadDocReference(&id, title, sizeof title, n, &read, file.c_str()), S_OK);
            const DocId expected = makeId(l.type, n);
            EXPECT_EQ(std::memcmp(&id, &expected, sizeof id), 0) << "reference " << n;
            EXPECT_STREQ(title, titles[n] ? titles[n] : "") << n;
        }
    }
    // Starting from 7 shows that the zero comes from the call. A missing file counts as no
    // references and is not an error.
    LONG count = 7;
    ASSERT_EQ(vyxdmobj_PtrFileReadDocReferenceCount(&count, (folder / "missing.Vml").string().c_str()), S_OK);
    EXPECT_EQ(count, 0);
}

TEST(PointerFiles, NamesFromTitlesAreNumberedAndNamesFromIdsAreNot)
{
    const fs::path folder = qantest::freshFolder();
    const std::string dir = folder.string();
    const ClientLib library = makeLibrary(2, "Lib");
    const DocId id = makeId(2, 1);   // no version id
    std::vector<std::string> names;
    // The same title is used three times. The colon and the slash become underscores and the space
    // stays, giving "Plan_ A_B"; as each file is created, the next name gets _2 and then _3.
    for (int i = 0; i < 3; ++i) {
        char name[300];
        ASSERT_EQ(vyxdmobj_PtrFileCreateFromDocId(name, sizeof name, dir.c_str(), &id, "Plan: A/B", 1, &library), S_OK);
        names.push_back(fs::path(name).filename().string());
        EXPECT_TRUE(fs::exists(name)) << name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Plan_ A_B.Vml", "Plan_ A_B_2.Vml", "Plan_ A_B_3.Vml"}));

    char name[300];
    // Without a title the name is built from the library name and the item id, and the version
    // follows if there is one: ITEM1 has none, ITEM4 gives Lib_ITEM4_4.
    ASSERT_EQ(vyxdmobj_PtrFileBuildFileName(name, sizeof name, dir.c_str(), nullptr, &id, &library), S_OK);
    EXPECT_EQ(std::string(name), dir + "/Lib_ITEM1.Vml");
    const DocId versioned = makeId(2, 4);
    // A folder that already ends in a slash gets no second one, and an empty title works like a
    // null one.
    ASSERT_EQ(vyxdmobj_PtrFileBuildFileName(name, sizeof name, (dir + "/").c_str(), "", &versioned, &library), S_OK);
    EXPECT_EQ(std::string(name), dir + "/Lib_ITEM4_4.Vml");
    // Slashes in the id turn into underscores while dots stay. The id carries version 2, yet the
    // expected name for this library type ends after the item id.
    DocId hostile = makeId(3, 2);
    vyxutil_utlSafeStrcpy(hostile.id.holdfast.achItemId, "../../etc/x");
    const ClientLib holdfast = makeLibrary(3, "HF");
    ASSERT_EQ(vyxdmobj_PtrFileBuildFileName(name, sizeof name, dir.c_str(), nullptr, &hostile, &holdfast), S_OK);
    EXPECT_EQ(std::string(name), dir + "/HF_.._.._etc_x.Vml") << "ids never name a folder";

    ASSERT_EQ(vyxdmobj_PtrFileBuildFileName(name, sizeof name, dir.c_str(), nullptr, nullptr, &library), S_OK);
    EXPECT_EQ(fs::path(name).parent_path(), folder);
    EXPECT_EQ(fs::path(name).extension(), ".Vml");
    // A zeroed library succeeds with an empty name, so a caller has to look at the text as well as
    // the result. A null library fails instead.
    ClientLib none{};
    ASSERT_EQ(vyxdmobj_PtrFileBuildFileName(name, sizeof name, dir.c_str(), nullptr, &id, &none), S_OK);
    EXPECT_STREQ(name, "");
    // Truncation is not reported: size 12 leaves 11 characters plus the terminator, and the result
    // is still S_OK.
    ASSERT_EQ(vyxdmobj_PtrFileBuildFileName(name, 12, dir.c_str(), nullptr, &id, &library), S_OK);
    EXPECT_EQ(std::strlen(name), 11u) << "cut to the size";
    EXPECT_EQ(vyxdmobj_PtrFileBuildFileName(name, sizeof name, dir.c_str(), nullptr, &id, nullptr), E_FAIL);

    DocId back{};
    char title[64];
    ClientLib read{};
    // The title comes back as it was given, with its colon and slash, not as cleaned for the file
    // name.
    ASSERT_EQ(vyxdmobj_PtrFileReadDocId(&back, title, sizeof title, &read, (dir + "/Plan_ A_B_2.Vml").c_str()), S_OK);
    EXPECT_EQ(std::memcmp(&back, &id, sizeof id), 0);
    EXPECT_STREQ(title, "Plan: A/B");
    EXPECT_STREQ(read.session.hdr.achName, "Lib");
}

TEST(PointerFiles, UnknownLibraryTypesAndLineBreaksInValues)
{
    const fs::path folder = qantest::freshFolder();
    const std::string file = (folder / "odd.Vml").string();
    // The type word is written straight through the profile function, since the library writer
    // takes its word from the library type.
    ASSERT_EQ(plat::profileWriteString("Library", "Type", "Other", file.c_str()), 0u);
    ClientLib read;
    std::memset(static_cast<void*>(&read), 0x5A, sizeof read);
    EXPECT_EQ(vyxdmobj_PtrFileReadLibrary(&read, file.c_str()), E_FAIL);
    const ClientLib zero{};
    EXPECT_EQ(std::memcmp(&read, &zero, sizeof read), 0) << "the record is left cleared";

    // A value may not add keys or sections of its own.
    const std::string mailed = (folder / "mailed.Vml").string();
    // Written raw, this name would open another Library section with a different type. The read
    // below must still find the Brixom type.
    const ClientLib library = makeLibrary(2, "Lib\r\n[Library]\r\nType=HoldfastMgr");
    const DocId id = makeId(2, 2);
    ASSERT_EQ(vyxdmobj_PtrFileWriteLibrary(&library, mailed.c_str()), S_OK);
    ASSERT_EQ(vyxdmobj_PtrFileWriteDocReference(&id, "a\nBrixomItemId=EVIL", 0, &library, mailed.c_str()), S_OK);
    ASSERT_EQ(vyxdmobj_PtrFileReadLibrary(&read, mailed.c_str()), S_OK);
    EXPECT_EQ(read.session.hdr.libType, vyxLibTypeBrixomDS);
    DocId back{};
    char title[64];
    // No reference count was written to this file; reading by index does not need one. The line
    // break in the title has become a space, so the item id remains ITEM2.
    ASSERT_EQ(vyxdmobj_PtrFileReadDocReference(&back, title, sizeof title, 0, &read, mailed.c_str()), S_OK);
    EXPECT_STREQ(back.id.brixom.achItemId, "ITEM2");
    EXPECT_STREQ(title, "a BrixomItemId=EVIL");

    // A library without a known type is still written, with its name alone, but reading that file
    // back fails for want of a type.
    ClientLib writeOnlyName = makeLibrary(0, "Plain");
    const std::string plain = (folder / "plain.Vml").string();
    ASSERT_EQ(vyxdmobj_PtrFileWriteLibrary(&writeOnlyName, plain.c_str()), S_OK);
    EXPECT_EQ(ptrFileText(plain), "[Library]\r\nName=Plain\r\n");
    EXPECT_EQ(vyxdmobj_PtrFileReadLibrary(&read, plain.c_str()), E_FAIL);
}

TEST(PointerFiles, WholeFileReadsLibraryAndEveryReference)
{
    const std::string file = (qantest::freshFolder() / "whole.Vml").string();
    const ClientLib library = makeLibrary(2, "Engineering");
    ASSERT_EQ(vyxdmobj_PtrFileWriteLibrary(&library, file.c_str()), S_OK);
    ASSERT_EQ(vyxdmobj_PtrFileWriteDocReferenceCount(2, file.c_str()), S_OK);
    for (int n = 0; n < 2; ++n) {
        const DocId id = makeId(2, n);
        ASSERT_EQ(vyxdmobj_PtrFileWriteDocReference(&id, nullptr, n, &library, file.c_str()), S_OK);
    }
    // The reader allocates the entry block, and the caller frees it through pArray before the list
    // is used again.
    utlVyxList ids{};
    ClientLib read{};
    ASSERT_EQ(vyxdmobj_PtrFileReadDocIdListAndLibrary(&ids, &read, file.c_str()), S_OK);
    EXPECT_STREQ(read.session.hdr.achName, "Engineering");
    ASSERT_EQ(ids.dwNumInList, 2u);
    const DocId second = makeId(2, 1);
    EXPECT_EQ(std::memcmp(static_cast<DocId*>(ids.pArray.get()) + 1, &second, sizeof second), 0);
    vyxutil_utlMemFree(&ids.pArray);

    // A count far beyond the file's sections reads what is there.
    ASSERT_EQ(vyxdmobj_PtrFileWriteDocReferenceCount(2000000000, file.c_str()), S_OK);
    ASSERT_EQ(vyxdmobj_PtrFileReadDocIdListAndLibrary(&ids, &read, file.c_str()), S_OK);
    // Two references were written and up to four entries are accepted, so this pins an upper limit
    // and not an exact number.
    EXPECT_LE(ids.dwNumInList, 4u);
    vyxutil_utlMemFree(&ids.pArray);
    ASSERT_EQ(vyxdmobj_PtrFileWriteDocReferenceCount(0, file.c_str()), S_OK);
    // Here a count of zero is a failure, unlike in the function that reads just the count, and the
    // list length is reset to zero.
    EXPECT_EQ(vyxdmobj_PtrFileReadDocIdListAndLibrary(&ids, &read, file.c_str()), E_FAIL);
    EXPECT_EQ(ids.dwNumInList, 0u);
    EXPECT_EQ(vyxdmobj_PtrFileReadDocIdListAndLibrary(nullptr, &read, file.c_str()), E_FAIL);
}

// The fuzzer's seeds and finds of pointer and history files
// (tests/fuzz/objfiles_input.h aborts on a wrong answer).
TEST(ObjectFiles, EverySeedIsReadOrRefused)
{
    const fs::path folder = qantest::freshFolder("objfiles");
    int seeds = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(QAN_OBJECTS_TEST_DATA) / "objfiles-seeds")) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        objfilesfuzz::readFile(folder, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    // An empty seed folder would let the loop pass without reading anything.
    EXPECT_GE(seeds, 5);
}

} // namespace
