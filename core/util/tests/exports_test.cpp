/*
 * Checks the names the utility library exports. The first test passes a list of entry points to a
 * helper that looks them up by plain name, then loads the library itself and calls one function
 * through a pointer fetched at run time. The second test asks for exports with C++ names that
 * match "vyx" and expects an empty list.
 */
#include "core/util/vyxutil.h"
#include "core/util/zipvariant.h"
#include "tests/support/exports.h"

#include <gtest/gtest.h>

namespace {

TEST(UtilityExports, FoundByTheirPlainNames)
{
    using ConstPointerByIndex = HRESULT (*)(const char*, int, const char**);
    // The last entry is written out by hand because its static_cast fixes the exact signature,
    // which picks one function should the name be overloaded.
    qantest::expectFoundByPlainName(
        "QanUtil.dll",
        {QAN_ENTRY_POINT(vyxutil_utlVyxListCreate), QAN_ENTRY_POINT(vyxutil_utlVyxListAdd),
         QAN_ENTRY_POINT(vyxutil_utlSafeSNPrintf), QAN_ENTRY_POINT(vyxutil_utlStricmp),
         QAN_ENTRY_POINT(vyxutil_fileDoesFileExist), QAN_ENTRY_POINT(vyxutil_fileGetLock),
         QAN_ENTRY_POINT(vyxutil_utilGetLanguageDllHandle), QAN_ENTRY_POINT(vyxutil_zipCompressVariantSafearray),
         QAN_ENTRY_POINT(vyxutil_timeGetVyxTimeStringFromSystemTime), QAN_ENTRY_POINT(vyxutil_base64DecodeBuffer),
         QAN_ENTRY_POINT(vyxutil_base64AllocateAndEncodeOstraToken), QAN_ENTRY_POINT(vyxutil_zipExpand),
         QAN_ENTRY_POINT(vyxutil_zipVbAddFileSpec), QAN_ENTRY_POINT(vyxutil_zipNativeAddFileSpec),
         {"vyxutil_utlLogicalCharPointerByIndex",
          reinterpret_cast<const void*>(static_cast<ConstPointerByIndex>(&vyxutil_utlLogicalCharPointerByIndex))}});

    // The name differs in case from the one above and has no extension, so this load also depends
    // on the loader matching it to the library.
    const plat::ModuleHandle module = plat::loadModule("qanutil");
    const auto compare = plat::moduleFunction<int (*)(const char*, const char*)>(module, "vyxutil_utlStricmp");
    ASSERT_NE(compare, nullptr);
    EXPECT_EQ(compare("Holdfast", "HOLDFAST"), 0);
    plat::unloadModule(module);
}

TEST(UtilityExports, NoneUnderACxxName)
{
    EXPECT_EQ(qantest::cxxExports(qantest::moduleFile("QanUtil"), "vyx"), std::vector<std::string>{});
}

} // namespace
