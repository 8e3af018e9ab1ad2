// services/lifecycle/tests/wprules_test.cpp — placeholder until the tables' tests land.
#include <gtest/gtest.h>
