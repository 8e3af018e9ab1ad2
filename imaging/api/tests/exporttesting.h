// imaging/api/tests/exporttesting.h — what the tests of the exports share:
// the caller's return record and a toolkit started for each test.
#pragma once

#include "imaging/api/vexaapi.h"

#include <gtest/gtest.h>

namespace vexa::test {

inline rcStruct rcRecord() { return rcStruct{44, -1}; }

struct StartedToolkit : ::testing::Test {
    void SetUp() override
    {
        rcStruct rc = rcRecord();
        ASSERT_EQ(SimTbsInitialize(0, nullptr, &rc), 0);
    }
    void TearDown() override
    {
        rcStruct rc = rcRecord();
        SimTbsTerminate(&rc);
    }
};

} // namespace vexa::test
