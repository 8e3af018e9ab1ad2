// QanPlg's entry points: found by their plain names; nothing of its inner
// layer is exported.

#include "platform/module.h"
#include "tests/support/exports.h"

#include <gtest/gtest.h>

TEST(PluginExports, FoundByPlainNames)
{
    const plat::ModuleHandle module = plat::loadModule("QanPlg.dll");
    ASSERT_TRUE(module) << plat::moduleErrorText();
    for (const char* name :
         {"vyxdmplg_buildLocalIniFileName", "vyxdmplg_readLocalPluginCfgVersion", "vyxdmplg_writeLocalPluginCfgVersion",
          "vyxdmplg_compareLocalPluginCfgVersion", "vyxdmplg_processPluginCommand",
          "vyxdmplg_productGetQuorlInstallRootAndVersion", "vyxdmplg_clientPluginWriteIniFile",
          "vyxdmplg_servicePluginWriteDocIdToIniFile", "vyxdmplg_servicePluginReadDocIdFromIniFile",
          "vyxdmplg_expandCmdLineArgs", "vyxdmplg_servicePluginReadIniFile", "vyxdmplg_clientsideClientLibInfoWriteToFile",
          "vyxdmplg_clientsideExitReturnWriteToFile", "vyxdmplg_clientsideExitReturnReadFromFile",
          "vyxdmplg_clientsideDocProfileWriteToFile", "vyxdmplg_clientsideDocAttrListWriteToFile",
          "vyxdmplg_clientsideDocProfileReadFromFile", "vyxdmplg_productGetFileList", "vyxdmplg_processPluginProduct",
          "vyxdmplg_expandEnvVariablesInPath", "vyxdmplg_buildPluginFilePath", "vyxdmplg_createPluginServerObject",
          "vyxdmplg_processPluginFileEXE", "vyxdmplg_processPluginFileDLL", "vyxdmplg_processPluginCfg",
          "vyxdmplg_servicePluginWriteIniFileAndProcess", "vyxdmplg_clientProcessPluginCfg",
          "vyxdmplg_clientsideProcessPluginCfg", "vyxdmplg_clientsideProcessPluginSet"})
        EXPECT_NE(plat::moduleSymbol(module, name), nullptr) << name;
    plat::unloadModule(module);
    EXPECT_EQ(qantest::cxxExports(qantest::moduleFile("QanPlg"), "qanplg"), std::vector<std::string>{});
}
