// library/transfer/tests/register_transfer.h — registers the transfer
// component's classes once for a test program that creates them by class id.
#pragma once

#include "platform/module.h"

#include <gtest/gtest.h>

namespace transfertest {

inline void registerTransfer()
{
    static const bool done = [] {
        const plat::ModuleHandle module = plat::loadModule("QanTrans");
        auto registerServer = module ? plat::moduleFunction<HRESULT (*)()>(module, "DllRegisterServer") : nullptr;
        return registerServer && registerServer() == S_OK;
    }();
    ASSERT_TRUE(done) << "QanTrans registers";
}

} // namespace transfertest
