// server/commands/documents/tests/checkin_test.cpp — add, check-out,
// check-in, rename and revise the client's way (driver → QanCmdS → QanCdTwS
// → the Holdfast object layer on a scratch repository), each result read back
// from the repository; client paths that are not the command's own are
// refused.

#include "server/commands/documents/tests/lnktest.h"
#include "server/commands/documents/tests/storetest.h"

#include "core/objects/errors/dmerror.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/util/memory.h"
#include "platform/bstr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;
using namespace cmdtest;
using namespace cdtwstest;

namespace {

constexpr LONG kAddCmd = 4, kCheckinCmd = 10, kCheckoutCmd = 11, kRenameCmd = 34, kReviseCmd = 37;
constexpr const char* kSheetItemType = "Sheet";
constexpr const char* kCheckinClass = "Spec";

constexpr std::size_t kNewFileBase = 3494;
constexpr std::size_t kRenameFile = 3764;
constexpr std::size_t kArguments = 3828;
constexpr std::size_t kCheckUnique = 3772;

// Sends the command through the driver with the upload (or none); the result.
HRESULT sendCommand(IVyxDmsLibrary* driver, Command& command, IVyxDmsTransferMulti* upload = nullptr)
{
    return sendWithUpload(driver, command, upload);
}

// The class Spec keeps its documents in the item type Sheet.
class StoringDocuments : public RealClassDocuments {
protected:
    StoringDocuments() : RealClassDocuments(kCheckinClass, kSheetItemType) {}

    // Adds a document of the class from an uploaded file; its id.
    DocId add(const std::string& name, const std::string& content)
    {
        Upload upload(name, content);
        Command add(kAddCmd);
        std::strcpy(add.text(kClassField), kCheckinClass);
        TitleProfile profile(add, "first");
        EXPECT_EQ(sendCommand(d(), add, upload.transfer), S_OK);
        EXPECT_EQ(add.failure(), S_OK);
        return add.docId();
    }
};

} // namespace

TEST_F(StoringDocuments, AddCheckInRenameAndReviseReachTheRepository)
{
    // Add from the uploaded file: the item type of the profile's class.
    DocId id = add("plan.dwg", "version one");
    ASSERT_NE(id.id.holdfast.achItemId[0], '\0');
    EXPECT_STREQ(id.achFileName, "plan.dwg");
    EXPECT_EQ(stored(id)->itemTypeName(), kSheetItemType);
    EXPECT_EQ(stored(id)->attribute("DcTitle").asText(), "first");
    EXPECT_EQ(content(id), "version one");

    // Check-out, then check-in of the edited file uploaded again.
    EXPECT_EQ(fetch(kCheckoutCmd, id), (std::map<std::string, std::string>{{"plan.dwg", "version one"}}));
    EXPECT_TRUE(stored(id)->isCheckedOut());
    {
        Upload upload("plan.dwg", "version two");
        Command checkin(kCheckinCmd);
        checkin.docId() = id;
        std::strcpy(checkin.text(kLocalFile), "C:/client/plan.dwg");
        ASSERT_EQ(sendCommand(d(), checkin, upload.transfer), S_OK);
        EXPECT_EQ(checkin.failure(), S_OK);
        EXPECT_STREQ(checkin.text(kLocalFile), "C:/client/plan.dwg") << "the client's path is put back";
        EXPECT_STRNE(checkin.docId().id.holdfast.achVersion, id.id.holdfast.achVersion) << "a new version";
        id = checkin.docId();
    }
    EXPECT_EQ(content(id), "version two");
    EXPECT_FALSE(stored(id)->isCheckedOut());

    // Rename: stored again under the new name; the record ends as a check-in.
    {
        Command rename(kRenameCmd);
        rename.docId() = id;
        std::strcpy(rename.text(kArguments), "sub/../layout.dwg");
        ASSERT_EQ(sendCommand(d(), rename), S_OK);
        EXPECT_EQ(rename.cmd()->cmdId, kCheckinCmd);
        EXPECT_STREQ(rename.docId().achFileName, "layout.dwg") << "only the name's own file name counts";
        EXPECT_STRNE(rename.docId().id.holdfast.achVersion, id.id.holdfast.achVersion);
        id = rename.docId();
    }
    EXPECT_EQ(stored(id)->attribute("FileName").asText(), "layout.dwg");
    EXPECT_EQ(content(id), "version two");
    EXPECT_FALSE(stored(id)->isCheckedOut());

    // Revise: a new document, the next revision, with the same content.
    {
        Command revise(kReviseCmd);
        revise.docId() = id;
        std::strcpy(revise.docId().achDisplay2, kCheckinClass);
        TitleProfile reviseProfile(revise, "revised");
        ASSERT_EQ(sendCommand(d(), revise), S_OK);
        EXPECT_EQ(revise.failure(), S_OK);
        const DocId revision = revise.docId();
        EXPECT_STRNE(revision.id.holdfast.achItemId, id.id.holdfast.achItemId);
        EXPECT_EQ(stored(revision)->attribute("DcTitle").asText(), "revised");
        EXPECT_EQ(content(revision), "version two");
        EXPECT_EQ(stored(id)->attribute("DcTitle").asText(), "first") << "the old document stays as it was";
    }
}

// The uploaded file is the server's own and goes with its transfer: the
// library takes it instead of copying it, so nothing written later at its
// path reaches the stored document. An upload that carries other files too
// is copied, as those may name the same file.
TEST_F(StoringDocuments, AnUploadIsTakenIntoTheLibraryWhenNothingElseReadsIt)
{
    DocId id;
    {
        Upload upload("plan.dwg", "version one");
        Command add(kAddCmd);
        std::strcpy(add.text(kClassField), kCheckinClass);
        TitleProfile profile(add, "first");
        ASSERT_EQ(sendCommand(d(), add, upload.transfer), S_OK);
        EXPECT_EQ(add.failure(), S_OK);
        id = add.docId();
        EXPECT_FALSE(fs::exists(upload.file)) << "the upload was copied, not taken";
        writeFile(upload.file, "written at the upload's path afterwards");
    }
    EXPECT_EQ(content(id), "version one");

    EXPECT_EQ(fetch(kCheckoutCmd, id), (std::map<std::string, std::string>{{"plan.dwg", "version one"}}));
    {
        Upload upload("plan.dwg", "version two");
        writeFile(upload.file.parent_path() / "notes.txt", "a second file");
        const plat::Bstr second = plat::Bstr::fromUtf8((upload.file.parent_path() / "notes.txt").string());
        ASSERT_EQ(upload.transfer->AddFile(second.get()), S_OK);
        Command checkin(kCheckinCmd);
        checkin.docId() = id;
        ASSERT_EQ(sendCommand(d(), checkin, upload.transfer), S_OK);
        EXPECT_EQ(checkin.failure(), S_OK);
        id = checkin.docId();
        EXPECT_TRUE(fs::exists(upload.file)) << "an upload of several files is copied";
        writeFile(upload.file, "written afterwards");
    }
    EXPECT_EQ(content(id), "version two");
}

// A check-in whose command names no compound-document children looks up no
// stored links: there is nothing to compare them with.
class StoringThroughTheDouble : public ClassDocuments {
protected:
    StoringThroughTheDouble() : ClassDocuments(kCheckinClass, kSheetItemType) {}
};

TEST_F(StoringThroughTheDouble, ACheckInWithoutChildrenLooksUpNoLinks)
{
    constexpr LONG kLinkSearchScope = 20;
    DocId id;
    {
        Upload upload("plan.dwg", "version one");
        Command add(kAddCmd);
        std::strcpy(add.text(kClassField), kCheckinClass);
        TitleProfile profile(add, "first");
        ASSERT_EQ(sendCommand(d(), add, upload.transfer), S_OK);
        id = add.docId();
    }
    EXPECT_EQ(fetch(kCheckoutCmd, id), (std::map<std::string, std::string>{{"plan.dwg", "version one"}}));
    int linkSearches = 0;
    d()->intercept = [&](Call call, VARIANT* search, VARIANT*) -> std::optional<HRESULT> {
        if (call != Call::SearchForObjects || !search)
            return std::nullopt;
        DmObj* object = nullptr;
        if (SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr)) &&
            SUCCEEDED(vyxdmobj_ObjectCreateFromVariant(object, search)) &&
            reinterpret_cast<VyxSearch*>(object)->lSubType == kLinkSearchScope)
            ++linkSearches;
        vyxdmobj_ObjectAllocFree(&object);
        return std::nullopt;
    };
    Upload upload("plan.dwg", "version two");
    Command checkin(kCheckinCmd);
    checkin.docId() = id;
    EXPECT_EQ(sendCommand(d(), checkin, upload.transfer), S_OK);
    d()->intercept = nullptr;
    EXPECT_EQ(checkin.failure(), S_OK);
    EXPECT_EQ(content(checkin.docId()), "version two");
    EXPECT_EQ(linkSearches, 0);
}

TEST_F(StoringDocuments, AddFromALibraryDocumentCopiesItsContent)
{
    const DocId source = add("plan.dwg", "the source");
    Command copy(5);
    std::strcpy(copy.text(kClassField), kCheckinClass);
    copy.at<DocId>(kArguments + 8) = source;
    TitleProfile profile(copy, "copied");
    ASSERT_EQ(sendCommand(d(), copy), S_OK);
    EXPECT_EQ(copy.failure(), S_OK);
    const DocId added = copy.docId();
    EXPECT_STRNE(added.id.holdfast.achItemId, source.id.holdfast.achItemId);
    EXPECT_STREQ(added.achFileName, "plan.dwg");
    EXPECT_EQ(stored(added)->attribute("DcTitle").asText(), "copied");
    EXPECT_EQ(content(added), "the source");
    EXPECT_FALSE(stored(source)->isCheckedOut()) << "the source is copied, not checked out";
}

TEST_F(StoringDocuments, AddRenamesTheFileToTheNewBase)
{
    struct Case {
        const char* base;
        const char* expected;
    } cases[] = {
        {"Drawing-7", "Drawing-7.dwg"},
        {"Drawing-7.pdf", "Drawing-7.pdf"},
        {"../../escape", "escape.dwg"},
    };
    for (const Case& c : cases) {
        Upload upload("part.dwg", "part");
        Command add(kAddCmd);
        std::strcpy(add.text(kClassField), kCheckinClass);
        TitleProfile addProfile(add, "renamed");
        add.at<LONG>(kRenameFile) = 1;
        std::strcpy(add.text(kNewFileBase), c.base);
        ASSERT_EQ(sendCommand(d(), add, upload.transfer), S_OK) << c.base;
        EXPECT_STREQ(add.docId().achFileName, c.expected) << c.base;
        EXPECT_EQ(stored(add.docId())->attribute("FileName").asText(), c.expected) << c.base;
        EXPECT_EQ(content(add.docId()), "part") << c.base;
    }
}

TEST_F(StoringDocuments, ClientPathsAreNeverReadAsServerPaths)
{
    DocId id = add("plan.dwg", "original");
    ASSERT_EQ(fetch(kCheckoutCmd, id).size(), 1u);

    // A file on the server that the client names, without a transfer.
    const fs::path secret = qantest::freshFolder() / "secret.txt";
    writeFile(secret, "not the client's");
    Command checkin(kCheckinCmd);
    checkin.docId() = id;
    std::strcpy(checkin.text(kLocalFile), secret.c_str());
    EXPECT_EQ(sendCommand(d(), checkin), E_ACCESSDENIED);
    EXPECT_EQ(checkin.failure(), E_ACCESSDENIED);
    EXPECT_EQ(content(id), "original");
    EXPECT_TRUE(stored(id)->isCheckedOut()) << "nothing was checked in";

    Command add(kAddCmd);

    std::strcpy(add.text(kClassField), kCheckinClass);
    TitleProfile addProfile(add, "stolen");
    std::strcpy(add.text(kLocalFile), secret.c_str());
    EXPECT_EQ(sendCommand(d(), add), E_ACCESSDENIED);
    EXPECT_EQ(add.docId().id.holdfast.achItemId[0], '\0');

    // A new name that gives no file name is refused before anything is checked out.
    const DocId other = this->add("note.txt", "n");
    Command rename(kRenameCmd);
    rename.docId() = other;
    std::strcpy(rename.text(kArguments), "sub/..");
    EXPECT_EQ(sendCommand(d(), rename), E_INVALIDARG);
    EXPECT_FALSE(stored(other)->isCheckedOut());
}

TEST_F(StoringDocuments, MissingFilesAndRefusalsAreReported)
{
    // The transfer names a file that is not there.
    DocId id = add("plan.dwg", "original");
    ASSERT_EQ(fetch(kCheckoutCmd, id).size(), 1u);
    Upload upload("plan.dwg", "edited");
    fs::remove(upload.file);
    Command checkin(kCheckinCmd);
    checkin.docId() = id;
    EXPECT_EQ(sendCommand(d(), checkin, upload.transfer), kLocalFileMissing);
    EXPECT_EQ(checkin.failure(), kLocalFileMissing);
    const auto* error = reinterpret_cast<const VyxErrorBlock*>(checkin.cmd()->errorDesc);
    EXPECT_EQ(error->hrCode, kLocalFileMissing);

    // A document that is not checked out: the object layer's refusal.
    Upload again("plan.dwg", "edited");
    Command second(kCheckinCmd);
    second.docId() = checkin.docId();
    ASSERT_EQ(sendCommand(d(), second, again.transfer), S_OK);
    Upload third("plan.dwg", "edited twice");
    Command notCheckedOut(kCheckinCmd);
    notCheckedOut.docId() = second.docId();
    EXPECT_LT(sendCommand(d(), notCheckedOut, third.transfer), 0);
    EXPECT_LT(notCheckedOut.failure(), 0);

    // An add asking for the uniqueness check is not stored unchecked.
    Upload unique("other.dwg", "x");
    Command add(kAddCmd);
    std::strcpy(add.text(kClassField), kCheckinClass);
    TitleProfile addProfile(add, "unique");
    add.at<LONG>(kCheckUnique) = 1;
    EXPECT_LT(sendCommand(d(), add, unique.transfer), 0);
    EXPECT_EQ(add.docId().id.holdfast.achItemId[0], '\0');
}

TEST_F(StoringDocuments, ARevisionKeepsEveryChildOfItsCompoundDocument)
{
    constexpr LONG kComponent = 6;   // a relation the revision gathers
    const DocId parent = add("assembly.dwg", "assembly");
    const DocId wheel = add("wheel.dwg", "wheel");
    const DocId axle = add("axle.dwg", "axle");
    for (const DocId& child : {wheel, axle}) {
        lnktest::Link link(parent, child, kComponent);
        ASSERT_EQ(lnktest::sendLink(d(), lnktest::kLinkManager, 1, link), S_OK);
    }

    Command revise(kReviseCmd);
    revise.docId() = parent;
    std::strcpy(revise.docId().achDisplay2, kCheckinClass);
    TitleProfile reviseProfile(revise, "revised");
    ASSERT_EQ(sendCommand(d(), revise), S_OK);
    EXPECT_EQ(revise.failure(), S_OK);
    const DocId revision = revise.docId();
    ASSERT_STRNE(revision.id.holdfast.achItemId, parent.id.holdfast.achItemId);
    const lnktest::Stored expected = [&] {
        lnktest::Stored both{{wheel.id.holdfast.achItemId, kComponent}, {axle.id.holdfast.achItemId, kComponent}};
        std::sort(both.begin(), both.end());
        return both;
    }();
    EXPECT_EQ(lnktest::storedLinks(d(), revision), expected) << "both children linked to the new revision";
    EXPECT_EQ(lnktest::storedLinks(d(), parent), expected) << "the old document keeps its links";
}
