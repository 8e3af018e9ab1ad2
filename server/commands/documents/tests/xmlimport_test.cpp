// server/commands/documents/tests/xmlimport_test.cpp — the XML import command
// (68) by mode and the export command (69), the client's way (driver →
// QanCmdS → QanCdTwS → the Holdfast object layer on a scratch repository),
// each outcome read back from the repository.

#include "server/commands/documents/tests/xmltest.h"

#include "core/objects/errors/dmerror.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using namespace cdtwstest;
using namespace xmltest;

namespace {

constexpr HRESULT kUnknownMode = plat::hresult(0x8004530B);

// Offsets within the command's argument area: the options word is at kArgs itself, the mode four
// bytes after it, and the name of the number property further on as text.
constexpr std::size_t kArgMode = kArgs + 4;
constexpr std::size_t kArgNumberProperty = kArgs + 138;

// Used only as text: the test never creates a file there, and expects to find the same string in
// the command after the import.
constexpr const char* kClientPath = "C:/client/plan.dwg";

// What the import did to the command's current document, judged by comparing its item id and
// version with those of the original.
enum class Outcome { NewDocument, NewVersion, SameVersion, Nothing };

struct ImportCase {
    const char* name;
    LONG cmdId;
    LONG mode;
    DWORD options;
    const char* upload;          // content of the uploaded file; null: none
    bool serverPathWithoutUpload;   // the local path names a server file, no transfer
    HRESULT expected;
    Outcome outcome;
    const char* content;         // content of the resulting current document
    const char* title;           // its title
};

const ImportCase kCases[] = {
    {"AddsANewDocument", 68, 1, 0, "imported", false, S_OK, Outcome::NewDocument, "imported", "from xml"},
    {"ChecksInANewVersionOfTheCurrentDocument", 68, 2, 0, "second", false, S_OK, Outcome::NewVersion, "second",
     "from xml"},
    {"UpdatesOnlyTheDataOfTheCurrentDocument", 68, 3, 0, nullptr, false, S_OK, Outcome::SameVersion, "original",
     "from xml"},
    // The number property (the title here) already holds a value: no number
    // is drawn, and the add goes on.
    {"DrawsNoNumberForAProfileThatHasOne", 68, 1, 1, "numbered", false, S_OK, Outcome::NewDocument, "numbered",
     "from xml"},
    {"RefusesAnUnknownModeWithAFailure", 68, 7, 0, "ignored", false, kUnknownMode, Outcome::Nothing, "original",
     "original"},
    {"NeverReadsAServerPathTheClientNames", 68, 1, 0, nullptr, true, kLocalFileMissing, Outcome::Nothing, "original",
     "original"},
    {"ExportDoesNothing", 69, 1, 0, nullptr, false, S_OK, Outcome::Nothing, "original", "original"},
};

class XmlImport : public RealSpecDocuments, public ::testing::WithParamInterface<ImportCase> {};

} // namespace

TEST_P(XmlImport, StoresTheDocumentByMode)
{
    const ImportCase& c = GetParam();
    // The current document of modes 2 and 3, added the client's way.
    DocId original{};
    {
        // The block ends the add command and releases its upload before the import starts, so the
        // import has only its own transfer to work with.
        Upload upload("plan.dwg", "original");
        Command add(4);
        std::strcpy(add.text(4545), kClass);
        Profile profile(add, {{"FileName", ""}, {"DcTitle", "original"}, {"DocClass", kClass}});
        ASSERT_EQ(send(driver.get(), add, upload.transfer), S_OK);
        original = add.docId();
        // An empty id here would let the later "differs from the original" check pass without
        // proving anything.
        ASSERT_NE(original.id.holdfast.achItemId[0], '\0');
    }

    // The original is the current document in every case, even for mode 1, so a new document shows
    // as a changed item id and a refused import as an unchanged one.
    Command import(c.cmdId);
    import.docId() = original;
    import.at<LONG>(kArgMode) = c.mode;
    import.at<DWORD>(kArgs) = c.options;
    // The profile below gives this property the value "from xml"; a drawn number would replace it
    // and fail the title check at the end.
    std::strcpy(import.text(kArgNumberProperty), "DcTitle");
    Profile profile(import, {{"FileName", ""}, {"DcTitle", "from xml"}, {"DocClass", kClass}});
    // Declared outside the branch so that the transfer lives until the command has been sent; it
    // stays null in cases without an upload.
    std::unique_ptr<Upload> upload;
    if (c.upload) {
        upload = std::make_unique<Upload>("plan.dwg", c.upload);
        std::strcpy(import.text(kLocalFile), kClientPath);
    }
    // The file really exists and is readable by the test, so the expected kLocalFileMissing cannot
    // come from a wrong path. Had it been read, its text could appear as document content.
    const fs::path secret = scratch / "secret.txt";
    if (c.serverPathWithoutUpload) {
        writeFile(secret, "not the client's");
        std::strcpy(import.text(kLocalFile), secret.c_str());
    }

    EXPECT_EQ(send(driver.get(), import, upload ? upload->transfer : nullptr), c.expected);
    // Refers to the id inside the command, so it shows whatever the import left there as current
    // document.
    const DocId& current = import.docId();
    switch (c.outcome) {
    case Outcome::NewDocument:
        EXPECT_STRNE(current.id.holdfast.achItemId, original.id.holdfast.achItemId);
        EXPECT_EQ(stored(current)->itemTypeName(), kItemType);
        break;
    case Outcome::NewVersion:
        EXPECT_STREQ(current.id.holdfast.achItemId, original.id.holdfast.achItemId);
        EXPECT_STRNE(current.id.holdfast.achVersion, original.id.holdfast.achVersion);
        EXPECT_FALSE(stored(current)->isCheckedOut());
        break;
    // Both outcomes keep id and version. The title checked below tells them apart: "from xml"
    // after a data update, "original" when nothing was done.
    case Outcome::SameVersion:
    case Outcome::Nothing:
        EXPECT_STREQ(current.id.holdfast.achItemId, original.id.holdfast.achItemId);
        EXPECT_STREQ(current.id.holdfast.achVersion, original.id.holdfast.achVersion);
        break;
    }
    EXPECT_EQ(content(current), c.content);
    EXPECT_EQ(stored(current)->attribute("DcTitle").asText(), c.title);
    if (c.cmdId == 68 && c.expected == S_OK) {
        EXPECT_EQ(import.failure(), S_OK);
        if (c.upload) {
            EXPECT_STREQ(import.text(kLocalFile), kClientPath) << "the client's path is put back";
        }
    }
    if (c.serverPathWithoutUpload) {
        const auto* error = reinterpret_cast<const VyxErrorBlock*>(import.text(10552));
        EXPECT_EQ(error->hrCode, kLocalFileMissing);
        // Tests that the real path begins with the reported one, so a path cut short to fit the
        // error's argument still matches.
        EXPECT_EQ(secret.string().rfind(error->achArgs[0], 0), 0u) << "the error names the path: " << error->achArgs[0];
    }
}

// The name column becomes part of the test name, so it must be unique and made of letters, digits
// or underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, XmlImport, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ImportCase>& info) { return std::string(info.param.name); });
