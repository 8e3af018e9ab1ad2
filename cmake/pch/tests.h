// cmake/pch/tests.h — the precompiled header of the test programs:
// GoogleTest and the standard headers most of them include. The build adds
// it to every test program (cmake/QanDeliverable.cmake); sources still
// include what they use.
#pragma once

#include "cmake/pch/common.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>
