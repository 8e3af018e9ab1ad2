// viewer/document/tests/commentfile_test.cpp — comment files as the viewer
// makes, opens, commits and reverts them, and as other readers see them.
#include "viewer/document/commentfile.h"
#include "viewer/document/storagetree.h"

#include "platform/comref.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The host every test here starts from: the viewer's resources, messages
// kept instead of shown, a profile of the test's own.
struct HostFixture : ::testing::Test {
    std::vector<std::string> messages;
    fs::path folder;
    void SetUp() override
    {
        folder = qantest::freshFolder();
        viewer::DocumentHost& host = viewer::documentHost();
        host = viewer::DocumentHost{};
        host.resources = plat::loadModule("lumovire.dll");
        host.profile = (folder / "lumoview.ini").string();
        host.message = [this](const std::string& text) { messages.push_back(text); };
        viewer::commentStorageCalls() = viewer::CommentStorageCalls{};
        viewer::CCommentFile::resetTraceSwitch();
    }
    void TearDown() override
    {
        viewer::commentStorageCalls() = viewer::CommentStorageCalls{};
        viewer::documentHost() = viewer::DocumentHost{};
    }
    std::string path(const char* name) const { return (folder / name).string(); }
    // The text the viewer shows for a message id.
    std::string message(plat::UINT id, const std::string& name, const char* code = nullptr) const
    {
        std::string text = viewer::documentString(id);
        if (const std::size_t at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, name);
        if (const std::size_t at = text.find("%lx"); code && at != std::string::npos)
            text.replace(at, 3, code);
        return text;
    }
};

// A file object as far as the comment file asks it.
struct Owner : viewer::CommentOwner {
    std::string path;
    bool readOnly = false;
    std::string FilePath() const override { return path; }
    bool ReadOnlyComment() const override { return readOnly; }
    bool HasEngineFile() const override { return false; }
    bool BuildEngineThumbnails(const std::string&) override { return false; }
};

std::string olefileMetadata(const std::string& path)
{
    const std::string script =
        "import olefile,sys\n"
        "o=olefile.OleFileIO(sys.argv[1],raise_defects=olefile.DEFECT_INCORRECT)\n"
        "m=o.get_metadata()\n"
        "print(m.title.decode(), m.revision_number.decode(), m.num_pages, m.creating_application.decode(),"
        " m.create_time is not None, m.last_saved_time is not None)\n";
    return qantest::commandOutput("/usr/bin/python3 -c \"" + script + "\" '" + path + "' 2>&1");
}

using CommentFile = HostFixture;

TEST_F(CommentFile, NewFileHasRevisionOneItsTitleAndPageCountAsOtherReadersSeeThem)
{
    Owner owner;
    owner.path = "/docs/Letter.tif";
    const std::string comment = path("Letter.cmt");
    {
        viewer::CCommentFile file(&owner);
        file.SetFileName(comment);
        file.SetBeingAdded(true, 1);
        ASSERT_TRUE(file.OpenCommentStorage(true));
        EXPECT_TRUE(file.Created());
        EXPECT_TRUE(file.IsWritable());
        EXPECT_EQ(file.Summary().text(viewer::SummaryInfo::revision), "1");
        EXPECT_TRUE(file.CloseCommentStorage(true));
    }
    EXPECT_EQ(olefileMetadata(comment), "LETTER.TIF 1 1 lumoview True True\n");
    EXPECT_EQ(qantest::commandOutput("gsf props '" + comment +
                                     "' dc:title meta:editing-cycles gsf:page-count meta:generator 2>&1"),
              "dc:title: \t= \"LETTER.TIF\"\nmeta:editing-cycles: \t= \"1\"\ngsf:page-count: \t= 1\n"
              "meta:generator: \t= \"lumoview\"\n");
    EXPECT_TRUE(viewer::IsCommentFile(comment));
    EXPECT_TRUE(messages.empty());
}

} // namespace
