// The module files of a product as the nodes of a compound-document node.

#include "library/plugin/vyxdmplg.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "platform/module.h"

#include <gtest/gtest.h>

#include <cstring>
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

} // namespace
