// The module files of a product as the nodes of a compound-document node.

#include "library/plugin/plginternal.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "platform/module.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// The child nodes' file names after filling a fresh product node.
std::vector<std::string> productFiles(LONG productId, LONG cfgFiles, std::vector<CpDoc>* nodes = nullptr)
{
    auto root = std::make_unique<CpDoc>();
    root->hdr.objType = vyxDmObjTypeCpDocLink;
    root->hdr.libType = 3;
    EXPECT_EQ(vyxdmplg_productGetFileList(reinterpret_cast<DmObj*>(root.get()), nullptr, cfgFiles, productId), S_OK);
    std::vector<std::string> names;
    for (DWORD i = 0; i < root->children.dwNumInList; ++i) {
        const auto* node = static_cast<const CpDoc*>(vyxutil_utlVyxListItem(&root->children, i, sizeof(CpDoc)));
        names.emplace_back(node->child.achFileName);
        if (nodes)
            nodes->push_back(*node);
    }
    vyxdmobj_CpDocListFree(&root->children);
    return names;
}

TEST(PluginProducts, FilesByProduct)
{
    EXPECT_EQ(productFiles(8, 0), std::vector<std::string>{});
    EXPECT_EQ(productFiles(8, 1), (std::vector<std::string>{"QanCnfg.dll", "QanCfgUt.dll", "QanCfgPc.dll"}));
    EXPECT_EQ(productFiles(4, 1), std::vector<std::string>{});
    EXPECT_EQ(productFiles(10, 0).size(), 16u);
    EXPECT_FALSE(productFiles(32, 0).empty());

    std::vector<CpDoc> nodes;
    ASSERT_EQ(productFiles(11, 0, &nodes), (std::vector<std::string>{"QanAcRen.arx", "QanAcRen4.arx", "QanAcRen.Ini"}));
    std::string folder = plat::moduleFolder();
    if (folder.back() != '/')
        folder += '/';
    const CpDoc& first = nodes.front();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.processText)), folder + "QanAcRen.arx");
    EXPECT_STREQ(reinterpret_cast<const char*>(first.processText + 261), "QanAcRen.arx");
    EXPECT_EQ(std::string(first.achFolder13), folder);
    EXPECT_EQ(first.lOperation, 2);
    EXPECT_EQ(first.hdr.objType, vyxDmObjTypeCpDocLink);
    EXPECT_EQ(first.hdr.libType, 3);

    EXPECT_EQ(vyxdmplg_productGetFileList(nullptr, nullptr, 1, 8), E_FAIL);
}

// A product node whose children name the given files of a folder.
struct ProductNode {
    std::unique_ptr<CpDoc> root = std::make_unique<CpDoc>();
    ProductNode(const std::filesystem::path& folder, std::initializer_list<const char*> names)
    {
        root->hdr.objType = vyxDmObjTypeCpDocLink;
        for (const char* name : names) {
            auto node = std::make_unique<CpDoc>();
            node->hdr.objType = vyxDmObjTypeCpDocLink;
            std::snprintf(reinterpret_cast<char*>(node->processText), 261, "%s", (folder / name).string().c_str());
            std::snprintf(reinterpret_cast<char*>(node->processText + 261), 261, "%s", name);
            EXPECT_EQ(vyxdmobj_CpDocListAddObject(&root->children, reinterpret_cast<DmObj*>(node.get())), S_OK);
        }
    }
    ~ProductNode() { vyxdmobj_CpDocListFree(&root->children); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (DWORD i = 0; i < root->children.dwNumInList; ++i)
            out.emplace_back(reinterpret_cast<const char*>(
                static_cast<const CpDoc*>(vyxutil_utlVyxListItem(&root->children, i, sizeof(CpDoc)))->processText +
                261));
        return out;
    }
};

TEST(PluginProducts, OnlyMissingAndOtherVersionsAreFetchedAndCheckedAfter)
{
    namespace fs = std::filesystem;
    const fs::path folder = qantest::freshFolder();
    const fs::path bin = plat::moduleFolder();
    fs::copy_file(bin / "libQanObj.so", folder / "Current.dll");
    fs::copy_file(bin / "libQanUtilTestVersion.so", folder / "Older.dll");
    fs::copy_file(bin / "libQanUtilTestVersion.so", folder / "pancore.dll");
    std::ofstream(folder / "NoVersion.ini") << "x";

    qanplg::ModuleVersion version;
    vyxdmplg_productGetQuorlInstallRootAndVersion(nullptr, &version.major, &version.minor, &version.build);
    ASSERT_NE(version.major, 0u);

    ProductNode product(folder, {"Current.dll", "Older.dll", "Missing.dll", "pancore.dll", "NoVersion.ini"});
    ASSERT_EQ(qanplg::dropCurrentProductFiles(product.root.get(), version), S_OK);
    EXPECT_EQ(product.names(), (std::vector<std::string>{"Older.dll", "Missing.dll"}));

    // After the download: the first file still missing or of another version fails.
    EXPECT_EQ(qanplg::checkDownloadedProductFiles(product.root.get(), 11, version), qanplg::kProductFileWrongVersion);
    fs::copy_file(bin / "libQanObj.so", folder / "Older.dll", fs::copy_options::overwrite_existing);
    EXPECT_EQ(qanplg::checkDownloadedProductFiles(product.root.get(), 11, version), qanplg::kProductFileMissing);
    EXPECT_EQ(qanplg::checkDownloadedProductFiles(product.root.get(), 32, version), qanplg::kLanguageFileMissing);
    fs::copy_file(bin / "libQanObj.so", folder / "Missing.dll");
    EXPECT_EQ(qanplg::checkDownloadedProductFiles(product.root.get(), 11, version), S_OK);
}

} // namespace
