#include "library/libmg.h"
#include "tests/support/exports.h"

#include <gtest/gtest.h>

namespace {

TEST(LibraryManagerExports, FoundByTheirPlainNames)
{
    qantest::expectFoundByPlainName(
        "QanLibMg.dll",
        {QAN_ENTRY_POINT(vyxlibmg_libraryRead), QAN_ENTRY_POINT(vyxlibmg_libraryCopy),
         QAN_ENTRY_POINT(vyxlibmg_libraryListGetLibByName), QAN_ENTRY_POINT(vyxlibmg_libraryListReadFromIni),
         QAN_ENTRY_POINT(vyxlibmg_librarySessionWriteToIni), QAN_ENTRY_POINT(vyxlibmg_libraryListReadFromRegistry),
         QAN_ENTRY_POINT(vyxlibmg_serviceLibReadFromRegistry), QAN_ENTRY_POINT(vyxlibmg_libraryObjectActivate),
         QAN_ENTRY_POINT(vyxlibmg_libraryLogin), QAN_ENTRY_POINT(vyxlibmg_libraryLogout),
         QAN_ENTRY_POINT(vyxlibmg_libraryListAutoLoginLibraries),
         QAN_ENTRY_POINT(vyxlibmg_loginsecurityGetLoginStatus),
         QAN_ENTRY_POINT(vyxlibmg_loginsecurityIncrementFailedLoginStatus),
         QAN_ENTRY_POINT(vyxlibmg_loginsecurityClearAllFailedLoginAttempts), QAN_ENTRY_POINT(vyxlibmg_DisplayError),
         QAN_ENTRY_POINT(vyxlibmg_FillOutAndDisplayError), QAN_ENTRY_POINT(vyxlibmg_libraryListConfigureDialog),
         QAN_ENTRY_POINT(vyxlibmg_libraryConfigureDialog)});

    const plat::ModuleHandle module = plat::loadModule("qanlibmg");
    const auto verify = plat::moduleFunction<HRESULT (*)(const ClientLib*)>(module, "vyxlibmg_libraryVerify");
    ASSERT_NE(verify, nullptr);
    EXPECT_EQ(verify(nullptr), E_FAIL);
    plat::unloadModule(module);
}

TEST(LibraryManagerExports, NoneUnderACxxName)
{
    EXPECT_EQ(qantest::cxxExports(qantest::moduleFile("QanLibMg"), "vyx"), std::vector<std::string>{});
}

} // namespace
