// server/repository/holdfast/objhf/tests/mimemap_test.cpp — the MIME map in
// the data home, filled from the repository's MIME type definitions.
//
// Most tests give the layer a list of definitions of their own; the last
// uses the repository's.

#include "server/repository/holdfast/objhf/tests/objhftest.h"

#include "server/repository/holdfast/objhf/mimemap.h"
#include "server/repository/holdfast/objhf/storage.h"
#include "server/repository/holdfast/objhf/tests/fuzz/mimemap_input.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace objhftest;
namespace fs = std::filesystem;

namespace {

class Definitions : public HfMimeTypeManagement {
public:
    std::vector<HfMimeTypeDef> all() override
    {
        ++listed;
        return defs;
    }
    std::optional<HfMimeTypeDef> find(const std::string& name) override
    {
        for (const auto& d : defs)
            if (d.name == name)
                return d;
        return std::nullopt;
    }
    std::vector<HfMimeTypeDef> defs{{"application/pdf", "pdf"},
                                    {"image/tiff", "tif tiff"},
                                    {"image/x-tiff", "tif"},
                                    {"text/plain", "  "}};
    int listed = 0;
};

}  // namespace

class MimeMap : public Layer {
protected:
    void SetUp() override
    {
        Layer::SetUp();
        loginAsAdministrator();
        mapFile = fs::path(plat::dataHome()) / kMimeMapFile;
        fs::remove(mapFile);
        vyxdocumenthf_SetMimeTypeProvider([this](HfConnection*) { return &definitions; });
    }
    void TearDown() override
    {
        vyxdocumenthf_SetMimeTypeProvider({});
        fs::remove(mapFile);
        Layer::TearDown();
    }

    std::string typeOf(const char* file, HRESULT expected = S_OK)
    {
        char type[128] = {};
        EXPECT_EQ(vyxdocumenthf_GetValidMimeTypeFromExtension(type, sizeof type, file, user.get()), expected) << file;
        return type;
    }
    std::string extensionOf(const char* type, HRESULT expected = S_OK)
    {
        char extension[64] = {};
        EXPECT_EQ(vyxdocumenthf_GetExtensionFromMimeType(extension, sizeof extension, type, user.get()), expected)
            << type;
        return extension;
    }
    // Ages the map past the time after which a miss may rebuild it.
    void ageMap()
    {
        fs::last_write_time(mapFile, fs::last_write_time(mapFile) - std::chrono::seconds(kMimeMapMinimumAge + 1));
    }

    Definitions definitions;
    fs::path mapFile;
};

TEST_F(MimeMap, TypesOfFilesComeFromTheMapMadeOnTheFirstLookup)
{
    EXPECT_EQ(typeOf("/work/report.final.pdf"), "application/pdf");
    EXPECT_TRUE(fs::exists(mapFile)) << "the map lies in the data home";
    EXPECT_EQ(definitions.listed, 1);
    EXPECT_EQ(typeOf("scan.tif"), "image/x-tiff") << "the type listed last keeps a shared suffix";
    EXPECT_EQ(typeOf("scan.tiff"), "image/tiff");
    EXPECT_EQ(definitions.listed, 1) << "hits read the map alone";

    // Misses do not rebuild a fresh map each time.
    EXPECT_EQ(typeOf("notes.xyz", E_FAIL), "");
    EXPECT_EQ(typeOf("no-extension", E_FAIL), "");
    EXPECT_EQ(definitions.listed, 1);
    // An old map is rebuilt on a miss and finds what the repository added.
    definitions.defs.push_back({"text/xyz", "xyz"});
    ageMap();
    EXPECT_EQ(typeOf("notes.xyz"), "text/xyz");
    EXPECT_EQ(definitions.listed, 2);

    // A type the repository no longer knows makes the map stale at once.
    definitions.defs.erase(definitions.defs.begin());
    definitions.defs.push_back({"application/x-pdf", "pdf"});
    EXPECT_EQ(typeOf("report.pdf"), "application/x-pdf");
    EXPECT_EQ(definitions.listed, 3);
}

TEST_F(MimeMap, ExtensionsAndNamesFromTypes)
{
    EXPECT_EQ(extensionOf("image/tiff"), "tif");
    EXPECT_EQ(definitions.listed, 0) << "a type missing from the map is asked of the repository alone";
    EXPECT_EQ(extensionOf("text/plain", E_FAIL), "") << "a blank suffix list gives nothing";
    EXPECT_EQ(extensionOf("", E_FAIL), "");
    EXPECT_EQ(extensionOf("image/tiff"), "tif");

    char name[64] = {};
    ASSERT_EQ(vyxdocumenthf_CreateFileNameFromMimeType(name, sizeof name, false, "image/tiff", user.get()), S_OK);
    EXPECT_STREQ(name, "") << "no content, no name";
    ASSERT_EQ(vyxdocumenthf_CreateFileNameFromMimeType(name, sizeof name, true, "image/tiff", user.get()), S_OK);
    EXPECT_EQ(fs::path(name).extension(), ".tif");
    ASSERT_EQ(vyxdocumenthf_CreateFileNameFromMimeType(name, sizeof name, true, "application/octet-stream",
                                                       user.get()),
              S_OK);
    EXPECT_EQ(fs::path(name).extension(), ".bin");
    const std::string stem = fs::path(name).stem().string();
    EXPECT_TRUE(!stem.empty() && std::all_of(stem.begin(), stem.end(), [](char c) { return std::isxdigit(c); }));
}

TEST_F(MimeMap, StoredFilesCarryTheirTypeAndWithoutTheServicePlainBytes)
{
    ASSERT_EQ(vyxobjhf_VyxCreateInitialConfiguration(user.get()), S_OK);
    const fs::path file = fs::path(plat::dataHome()) / ("mime-" + name + ".pdf");
    std::ofstream(file) << "%PDF";
    ASSERT_EQ(vyxobjhf_VyxResourceSaveFileByTitleKey(file.string().c_str(), "VyxObject\x05Pdf", user.get()), S_OK);
    hf::ItemPtr item;
    ASSERT_EQ(vyxobjhf_VyxResourceGetByTitleKey(&item, nullptr, "VyxObject\x05Pdf", false, true, user.get()), S_OK);
    EXPECT_EQ(item->mimeType(), "application/pdf");

    vyxdocumenthf_SetMimeTypeProvider([](HfConnection*) -> HfMimeTypeManagement* { return nullptr; });
    char type[64] = {};
    EXPECT_EQ(vyxdocumenthf_GetValidMimeTypeFromExtension(type, sizeof type, "a.pdf", user.get()), E_FAIL);
    ASSERT_EQ(vyxobjhf_VyxResourceSaveFileByTitleKey(file.string().c_str(), "VyxObject\x05Pdf", user.get()), S_OK);
    ASSERT_EQ(vyxobjhf_VyxResourceGetByTitleKey(&item, nullptr, "VyxObject\x05Pdf", false, true, user.get()), S_OK);
    EXPECT_EQ(item->mimeType(), "application/octet-stream");
    fs::remove(file);
}

TEST_F(MimeMap, WithoutAProviderTheRepositorysOwnDefinitionsAnswer)
{
    vyxdocumenthf_SetMimeTypeProvider({});
    EXPECT_EQ(typeOf("/work/drawing.DGN"), "image/vnd.dgn") << "keys of the map ignore case";
    EXPECT_EQ(typeOf("scan.tiff"), "image/tiff");
    EXPECT_EQ(extensionOf("image/tiff"), "tif");
    EXPECT_EQ(extensionOf("model/x-unknown", E_FAIL), "");
}

TEST_F(MimeMap, AMapFileChangedByAnotherWriterIsReadAgain)
{
    definitions.defs.push_back({"application/pdg", "pdg"});
    EXPECT_EQ(typeOf("a.pdf"), "application/pdf");
    ageMap();   // an old map: its reading is kept for the lookups after
    EXPECT_EQ(typeOf("b.pdf"), "application/pdf");
    EXPECT_EQ(typeOf("c.pdf"), "application/pdf");

    // Rewritten in place to the same size and given back its old time: only
    // the change time tells.
    const auto stamp = fs::last_write_time(mapFile);
    std::string text;
    {
        std::ifstream in(mapFile, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto at = text.find("pdf=application/pdf");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 19, "pdf=application/pdg");
    {
        std::ofstream out(mapFile, std::ios::binary | std::ios::trunc);
        out << text;
    }
    fs::last_write_time(mapFile, stamp);
    EXPECT_EQ(typeOf("d.pdf"), "application/pdg");

    fs::remove(mapFile);   // gone: made again from the definitions
    EXPECT_EQ(typeOf("e.pdf"), "application/pdf");
    EXPECT_EQ(definitions.listed, 2);
}

TEST_F(MimeMap, AMapJustWrittenIsReadAgainOnceAnotherWriterChangesIt)
{
    // A map younger than the file times can be trusted is kept too, and
    // rewritten in place to the same size and time it is still read again.
    definitions.defs.push_back({"application/pdg", "pdg"});
    const auto rewrite = [&](const char* from, const char* to) {
        const auto stamp = fs::last_write_time(mapFile);
        std::string text;
        {
            std::ifstream in(mapFile, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, std::strlen(from), to);
        {
            std::ofstream out(mapFile, std::ios::binary | std::ios::trunc);
            out << text;
        }
        fs::last_write_time(mapFile, stamp);
    };
    EXPECT_EQ(typeOf("a.pdf"), "application/pdf");   // the map is made now
    EXPECT_EQ(typeOf("b.pdf"), "application/pdf");
    rewrite("pdf=application/pdf", "pdf=application/pdg");
    EXPECT_EQ(typeOf("c.pdf"), "application/pdg");
    rewrite("pdf=application/pdg", "pdf=application/pdf");
    EXPECT_EQ(typeOf("d.pdf"), "application/pdf");
    EXPECT_EQ(definitions.listed, 1);
}

// The fuzzer's seeds and finds, each the map file of the data home as
// lookups read it (tests/fuzz/mimemap_input.h aborts on a wrong answer).
TEST(MimeMapFile, EverySeedIsLookedUpAsItsLinesSay)
{
    const fs::path home = plat::dataHome();
    std::size_t seeds = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(QAN_OBJHF_TEST_DATA) / "mimemap-seeds")) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream f(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        mimemapfuzz::lookUp(home, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    fs::remove(home / kMimeMapFile);
    EXPECT_GE(seeds, 5u);
}
