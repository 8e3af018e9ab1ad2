// The cache library's entry points: found by their plain names; its inner
// layer is not exported.

#include "platform/module.h"
#include "tests/support/exports.h"

#include <gtest/gtest.h>

// Loads the library at run time and looks names up in it, one group expected to resolve and the
// other to give null, then compares an export listing taken by module name with an empty list.
TEST(CacheExports, FoundByPlainNamesAndInnerLayerHidden)
{
    const plat::ModuleHandle module = plat::loadModule("QanCache.dll");
    ASSERT_TRUE(module) << plat::moduleErrorText();
    // EXPECT rather than ASSERT lets the loop go on after a missing name, so one run reports every
    // such name.
    for (const char* name :
         {"vyxcache_fileClientGetPluginPath", "vyxcache_fileServerPluginRootGet", "vyxcache_fileCacheFileRead",
          "vyxcache_clientSetLibrarySessionId", "vyxcache_clientCheckForUpdate", "vyxcache_clientPurgeCache",
          "vyxcache_clientGetCacheServerVersion", "vyxcache_serverWriteObject", "vyxcache_serverCleanupLinkLists",
          "vyxcache_serverDoesCacheDirExist", "vyxcache_clientReadObject", "vyxcache_clientReadGetActionCfg",
          "vyxcache_clientReadDesktopFolderList", "vyxcache_clientGetDesktopIniValue"})
        EXPECT_NE(plat::moduleSymbol(module, name), nullptr) << name;
    // The split is by function, not by prefix: vyxcache_fileCacheFileRead must resolve above,
    // vyxcache_fileCacheFileWrite must not here.
    for (const char* name : {"vyxcache_fileCacheFileWrite", "vyxcache_fileClientCacheFileRead",
                             "vyxcache_fileCreateCacheObject", "vyxcache_dirGetObjectPath"})
        EXPECT_EQ(plat::moduleSymbol(module, name), nullptr) << name;
    plat::unloadModule(module);
    EXPECT_EQ(qantest::cxxExports(qantest::moduleFile("QanCache"), "vyx"), std::vector<std::string>{});
}
