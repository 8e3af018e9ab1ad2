// Helpers of the tests that use the COM test module: its registration, its
// presence in the process, and a calculator made from it.
#pragma once

#include "platform/com.h"
#include "platform/module.h"
#include "platform/tests/test_com_interface.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace plattest {

// Runs one of the module's registration entry points, as a setup program does.
inline HRESULT runRegistrationEntry(const char* entry)
{
    const plat::ModuleHandle module = plat::loadModule("QanTestComModule");
    if (!module)
        return plat::E_FAIL;
    auto function = plat::moduleFunction<plat::DllRegisterServerFunction>(module, entry);
    const HRESULT hr = function ? function() : plat::E_FAIL;
    plat::unloadModule(module);
    return hr;
}

inline bool comModuleIsLoaded()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libQanTestComModule.so") != std::string::npos)
            return true;
    return false;
}

// The test module registered for the length of a test.
class RegisteredCalc : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(runRegistrationEntry("DllRegisterServer"), plat::S_OK); }
    void TearDown() override
    {
        EXPECT_EQ(runRegistrationEntry("DllUnregisterServer"), plat::S_OK);
        plat::CoFreeUnusedLibraries();
    }

    static ITestCalc* createCalc()
    {
        ITestCalc* calc = nullptr;
        EXPECT_EQ(plat::CoCreateInstance(CLSID_TestCalc, nullptr, plat::CLSCTX_INPROC_SERVER, IID_ITestCalc,
                                         reinterpret_cast<void**>(&calc)),
                  plat::S_OK);
        return calc;
    }
};

} // namespace plattest
