// server/repository/brixom/tests/parser_test.cpp — placeholder replaced below.
#include "server/repository/brixom/searchtext.h"
#include <gtest/gtest.h>
TEST(BrixomSearchParser, Placeholder) { EXPECT_NO_THROW(brx::search::parseSearch("SELECT brxId FROM Document")); }
