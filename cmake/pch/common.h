// cmake/pch/common.h — the precompiled header of the suite's modules: the
// standard headers most sources include. The build adds it to every module
// (cmake/QanDeliverable.cmake); sources still include what they use.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
