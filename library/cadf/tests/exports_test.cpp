// library/cadf/tests/exports_test.cpp — QanCadF's entry points by their plain names.

#include "library/cadf/vyxcadf.h"

#include "platform/module.h"
#include "tests/support/exports.h"

#include <gtest/gtest.h>

TEST(DesignFileExports, FoundByTheirPlainNamesAndNoneUnderACxxName) {
    const plat::ModuleHandle module = plat::loadModule("QanCadF.dll");
    ASSERT_TRUE(module) << plat::moduleErrorText();
    for (const char* name : {"vyxcadf_ustnGetFileFormat", "vyxcadf_ustnGetFile3dStatus", "vyxcadf_rutlMallocFileBuffer",
                             "vyxcadf_rutlReadFileIntoBuffer", "vyxcadf_ustnExtractReferenceFileList",
                             "vyxcadf_reffVerifyFileIsCADFile", "vyxcadf_acadIsAcadFileType", "vyxcadf_reffExtract",
                             "vyxcadf_reffAttach", "vyxcadf_reffAttachById", "vyxcadf_reffRasterAttach", "vyxcadf_reffDetach",
                             "vyxcadf_reffSmartTextGet", "vyxcadf_reffSmartTextSet", "vyxcadf_reffSmartTextDelete"})
        EXPECT_NE(plat::moduleSymbol(module, name), nullptr) << name;
    const auto format = plat::moduleFunction<HRESULT (*)(int*, const char*)>(module, "vyxcadf_ustnGetFileFormat");
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format(nullptr, "a.dgn"), VYXCADF_E_NOARGUMENT);
    const auto malloc = plat::moduleFunction<HRESULT (*)(void**, DWORD*, DWORD*, VyxCadfHandle)>(
        module, "vyxcadf_rutlMallocFileBuffer");
    ASSERT_NE(malloc, nullptr);
    void* buffer = nullptr;
    DWORD size = 0, fileSize = 0;
    EXPECT_EQ(malloc(&buffer, &size, &fileSize, 0x7777), -1);   // a handle nobody opened
    plat::unloadModule(module);
    EXPECT_EQ(qantest::cxxExports(qantest::moduleFile("QanCadF"), "vyx"), std::vector<std::string>{});
}
